#include "qt/dialogs/dialog_preferences_page_tools.h"

#include "core/settings.h"
#include "input/accelerometer_update_proxy.h"
#include "qt/dialogs/dialog_preferences_page_common.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

const int DialogPreferencesPageTools::kLockingAngles[9] = {1, 2, 3, 5, 10, 15, 30, 45, 90};

namespace {

QFrame* tools_page_line(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

DialogPreferencesPageTools::DialogPreferencesPageTools(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    setObjectName("DialogPreferencesPageTools");
    resize(483, 559);
    auto* outer = new QVBoxLayout(this);
    auto* groupMain = new QGroupBox(this);
    groupMain->setObjectName("groupMain");
    outer->addWidget(groupMain);
    auto* main = new QVBoxLayout(groupMain);

    auto* groupBox = new QGroupBox(tr("Brushes"), groupMain);
    groupBox->setObjectName("groupBox");
    auto* brushes = new QVBoxLayout(groupBox);
    checkboxAutomaticBrushSelection =
        new QCheckBox(tr("Select last paint brush when color is picked from palette"), groupBox);
    checkboxAutomaticBrushSelection->setObjectName("checkboxAutomaticBrushSelection");
    checkboxAutoShowWater = new QCheckBox(tr("Show wet layer when using Water or Dry tools"), groupBox);
    checkboxAutoShowWater->setObjectName("checkboxAutoShowWater");
    brushes->addWidget(checkboxAutomaticBrushSelection);
    brushes->addWidget(checkboxAutoShowWater);
    main->addWidget(groupBox);
    main->addWidget(tools_page_line(groupMain, "line"));

    auto* groupLazy = new QGroupBox(tr("Lazy Mouse"), groupMain);
    groupLazy->setObjectName("groupBox_2");
    auto* lazy = new QGridLayout(groupLazy);
    preferences_slider_row(lazy, 0, tr("Strength"), sliderLazyMouseStrength, spinboxLazyMouseStrength, 0, 10,
                           1, groupLazy, 60, "labelLazyMouseStrength");
    sliderLazyMouseStrength->setObjectName("sliderLazyMouseStrength");
    spinboxLazyMouseStrength->setObjectName("spinboxLazyMouseStrength");
    main->addWidget(groupLazy);
    main->addWidget(tools_page_line(groupMain, "line_2"));

    groupBox_accelerometer = new QGroupBox(tr("Accelerometer"), groupMain);
    groupBox_accelerometer->setObjectName("groupBox_accelerometer");
    auto* accel = new QGridLayout(groupBox_accelerometer);
    preferences_slider_row(accel, 0, tr("Sensitivity"), sliderAccelerometerSensitivity,
                           spinboxAccelerometerSensitivity, 1, 10, 1, groupBox_accelerometer, 60,
                           "labeAccelerometerSensitivity");
    sliderAccelerometerSensitivity->setObjectName("sliderAccelerometerSensitivity");
    spinboxAccelerometerSensitivity->setObjectName("spinboxAccelerometerSensitivity");
    main->addWidget(groupBox_accelerometer);
    main->addWidget(tools_page_line(groupMain, "line_7"));

    auto* groupResize = new QGroupBox(tr("Brush Resize"), groupMain);
    groupResize->setObjectName("groupBox_resizeColor");
    auto* resize = new QHBoxLayout(groupResize);
    auto* labelColor = new QLabel(tr("Color"), groupResize);
    labelColor->setObjectName("labelColor");
    labelColor->setMinimumWidth(60);
    buttonResizeColor = new ColorButton(groupResize);
    buttonResizeColor->setObjectName("buttonResizeColor");
    buttonResizeColor->setMaximumSize(20, 20);
    resize->addWidget(labelColor);
    resize->addWidget(buttonResizeColor);
    resize->addStretch(1);
    main->addWidget(groupResize);
    main->addWidget(tools_page_line(groupMain, "line_3"));

    auto* groupTransform = new QGroupBox(tr("Transformation"), groupMain);
    groupTransform->setObjectName("groupBox_transformation");
    auto* transform = new QHBoxLayout(groupTransform);
    auto* labelAngle = new QLabel(tr("Locking angle"), groupTransform);
    labelAngle->setObjectName("labelRotationLockingAngle");
    labelAngle->setMinimumWidth(80);
    sliderRotationLockingAngle = new QSliderClickNGo(Qt::Horizontal, groupTransform);
    sliderRotationLockingAngle->setObjectName("sliderRotationLockingAngle");
    sliderRotationLockingAngle->setRange(0, 8);
    sliderRotationLockingAngle->setPageStep(1);
    labelRotationLockingAngleValue = new QLabel(QString::fromUtf8("15\u00b0"), groupTransform);
    labelRotationLockingAngleValue->setObjectName("labelRotationLockingAngleValue");
    transform->addWidget(labelAngle);
    transform->addWidget(sliderRotationLockingAngle, 1);
    transform->addWidget(labelRotationLockingAngleValue);
    main->addWidget(groupTransform);
    main->addStretch(1);
    connect(sliderRotationLockingAngle, &QSlider::valueChanged, this,
            &DialogPreferencesPageTools::on_sliderRotationLockingAngle_valueChanged);
    sliderRotationLockingAngle->setValue(5);

    // Without a sensor the page keeps the value but offers no control for it.
    if (!AccelerometerUpdateProxy::IsAvailable())
        groupBox_accelerometer->setEnabled(false);
    connect(buttonResizeColor, &QPushButton::pressed, this,
            &DialogPreferencesPageTools::OnColorButtonPressed);
}

DialogPreferencesPageTools::~DialogPreferencesPageTools() = default;

int DialogPreferencesPageTools::LockingAngleForIndex(int index)
{
    return kLockingAngles[std::clamp(index, 0, 8)];
}

int DialogPreferencesPageTools::GetLockingAngle()
{
    Settings settings;
    settings.beginGroup("tools");
    const int index = settings.value("locking_angle_idx").toInt();
    settings.endGroup();
    return LockingAngleForIndex(index);
}

void DialogPreferencesPageTools::Load()
{
    Settings settings;
    settings.beginGroup("tools");
    checkboxAutomaticBrushSelection->setChecked(settings.value("automatic_brush_selection", true).toBool());
    checkboxAutoShowWater->setChecked(settings.value("auto_show_water", true).toBool());
    sliderLazyMouseStrength->setValue(settings.value("lazy_mouse_strength").toInt());
    sliderAccelerometerSensitivity->setValue(settings.value("accelerometer_sensitivity", 4).toInt());
    const QVariant color = settings.value("resize_color");
    buttonResizeColor->SetColor(color.value<QColor>());
    sliderRotationLockingAngle->setValue(settings.value("locking_angle_idx").toInt());
    settings.endGroup();
}

void DialogPreferencesPageTools::Save()
{
    Settings settings;
    settings.beginGroup("tools");
    settings.setValue("automatic_brush_selection", checkboxAutomaticBrushSelection->isChecked() ? "1" : "0");
    settings.setValue("auto_show_water", checkboxAutoShowWater->isChecked() ? "1" : "0");
    settings.setValue("lazy_mouse_strength", sliderLazyMouseStrength->value());
    settings.setValue("accelerometer_sensitivity", sliderAccelerometerSensitivity->value());
    settings.setValue("locking_angle_idx", sliderRotationLockingAngle->value());
    settings.setValue("resize_color", buttonResizeColor->GetColor());
    settings.endGroup();
    settings.sync();
}

void DialogPreferencesPageTools::on_sliderRotationLockingAngle_valueChanged(int index)
{
    labelRotationLockingAngleValue->setText(QString::number(LockingAngleForIndex(index)) + QChar(0x00b0));
}

void DialogPreferencesPageTools::OnColorButtonPressed()
{
    preferences_pick_color(qobject_cast<ColorButton*>(sender()));
}
