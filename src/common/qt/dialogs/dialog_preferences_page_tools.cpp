/*
 * Builds one settings page and carries its values between the widgets and the settings group. The
 * constructor creates the controls from top to bottom, then connects the slots and pairs sliders
 * with spin boxes. Load fills the controls and Save writes them back under the same keys, so a key
 * changed in one must change in the other. The rotation lock is kept as an index into a table of
 * angles, and GetLockingAngle reads it straight from the settings, so its callers need no page.
 */
#include "qt/dialogs/dialog_preferences_page_tools.h"

#include "core/settings.h"
#include "input/accelerometer_update_proxy.h"
#include "qt/dialogs/dialog_preferences_page_common.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/ui_utils.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// The settings hold the index, not the angle, so inserting or reordering entries changes what a
// saved choice means. A new length must also be carried to the clamp in LockingAngleForIndex and
// to the slider range in the constructor, which both end at 8.
const int DialogPreferencesPageTools::kLockingAngles[9] = {1, 2, 3, 5, 10, 15, 30, 45, 90};

DialogPreferencesPageTools::DialogPreferencesPageTools(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    preferences_form_page(this, "DialogPreferencesPageTools", 483, 559);
    QVBoxLayout* verticalLayout = preferences_column("verticalLayout", this);
    auto* groupMain = new QGroupBox(this);
    groupMain->setObjectName("groupMain");
    QSizePolicy mainPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A new QSizePolicy starts without the height-for-width flag, so the box's own setting is
    // copied over before its policy is replaced.
    mainPolicy.setHeightForWidth(groupMain->sizePolicy().hasHeightForWidth());
    groupMain->setSizePolicy(mainPolicy);
    QVBoxLayout* verticalLayout_8 = preferences_column("verticalLayout_8", groupMain);
    verticalLayout_8->setSpacing(4);
    verticalLayout_8->setContentsMargins(0, 0, 0, 0);

    // A titled group with its own column, added to the page's column.
    auto group = [&](const char* name, const QString& title, const char* columnName) {
        // Each call appends to verticalLayout_8, so the order of the calls and of the lines
        // between them is the order on the page.
        auto* box = new QGroupBox(title, groupMain);
        box->setObjectName(name);
        verticalLayout_8->addWidget(box);
        return std::make_pair(box, preferences_column(columnName, box));
    };

    auto [groupBox, verticalLayout_2] = group("groupBox", tr("Brushes"), "verticalLayout_2");
    QVBoxLayout* verticalLayout_1 = preferences_column("verticalLayout_1", nullptr, verticalLayout_2);
    checkboxAutomaticBrushSelection =
        new QCheckBox(tr("Select last paint brush when color is picked from palette"), groupBox);
    checkboxAutomaticBrushSelection->setObjectName("checkboxAutomaticBrushSelection");
    checkboxAutoShowWater = new QCheckBox(tr("Show wet layer when using Water or Dry tools"), groupBox);
    checkboxAutoShowWater->setObjectName("checkboxAutoShowWater");
    verticalLayout_1->addWidget(checkboxAutomaticBrushSelection);
    verticalLayout_1->addWidget(checkboxAutoShowWater);
    verticalLayout_8->addWidget(preferences_line(groupMain, "line"));

    auto [groupBox_2, verticalLayout_3] = group("groupBox_2", tr("Lazy Mouse"), "verticalLayout_3");
    QHBoxLayout* horizontalLayout = preferences_row("horizontalLayout", verticalLayout_3);
    horizontalLayout->addWidget(preferences_label(groupBox_2, "labelLazyMouseStrength", tr("Strength"), 60));
    sliderLazyMouseStrength = preferences_slider(groupBox_2, "sliderLazyMouseStrength", 0, 10, 1);
    horizontalLayout->addWidget(sliderLazyMouseStrength);
    spinboxLazyMouseStrength = preferences_spinbox(groupBox_2, "spinboxLazyMouseStrength", 0, 10);
    fit_box_to_values(spinboxLazyMouseStrength, QSize(36, 22));
    horizontalLayout->addWidget(spinboxLazyMouseStrength);
    horizontalLayout->addItem(preferences_fixed_spacer(94));
    verticalLayout_8->addWidget(preferences_line(groupMain, "line_2"));

    auto [accelerometer, verticalLayout_5] =
        group("groupBox_accelerometer", tr("Accelerometer"), "verticalLayout_5");
    // A structured binding can only introduce new names, so the member is set separately for the
    // sensor check further down.
    groupBox_accelerometer = accelerometer;
    QHBoxLayout* horizontalLayout_2 = preferences_row("horizontalLayout_2", verticalLayout_5);
    horizontalLayout_2->addWidget(
        preferences_label(accelerometer, "labeAccelerometerSensitivity", tr("Sensitivity"), 60));
    sliderAccelerometerSensitivity =
        preferences_slider(accelerometer, "sliderAccelerometerSensitivity", 1, 10, 1);
    horizontalLayout_2->addWidget(sliderAccelerometerSensitivity);
    spinboxAccelerometerSensitivity =
        preferences_spinbox(accelerometer, "spinboxAccelerometerSensitivity", 1, 10);
    horizontalLayout_2->addWidget(spinboxAccelerometerSensitivity);
    horizontalLayout_2->addItem(preferences_fixed_spacer(94));
    verticalLayout_8->addWidget(preferences_line(groupMain, "line_7"));

    auto [groupBox_resizeColor, verticalLayout_6] =
        group("groupBox_resizeColor", tr("Brush Resize"), "verticalLayout_6");
    QHBoxLayout* horizontalLayout_3 = preferences_row("horizontalLayout_3", verticalLayout_6);
    horizontalLayout_3->addWidget(preferences_label(groupBox_resizeColor, "labelColor", tr("Color"), 60));
    buttonResizeColor = new ColorButton(groupBox_resizeColor);
    buttonResizeColor->setObjectName("buttonResizeColor");
    buttonResizeColor->setMaximumSize(20, 20);
    buttonResizeColor->setText(QString());
    horizontalLayout_3->addWidget(buttonResizeColor);
    horizontalLayout_3->addItem(preferences_row_spacer());
    verticalLayout_8->addWidget(preferences_line(groupMain, "line_3"));

    auto [groupBox_transformation, verticalLayout_7] =
        group("groupBox_transformation", tr("Transformation"), "verticalLayout_7");
    QHBoxLayout* horizontalLayout_5 = preferences_row("horizontalLayout_5", verticalLayout_7);
    horizontalLayout_5->addWidget(
        preferences_label(groupBox_transformation, "labelRotationLockingAngle", tr("Locking angle"), 80));
    // The slider moves over table indices, not degrees, so one step can mean 1 degree (1 to 2) or
    // 45 (45 to 90).
    sliderRotationLockingAngle =
        preferences_slider(groupBox_transformation, "sliderRotationLockingAngle", 0, 8, 1);
    sliderRotationLockingAngle->setValue(5);
    horizontalLayout_5->addWidget(sliderRotationLockingAngle);
    // The slider got its value before any slot was connected, so this text is written by hand and
    // has to match index 5, which is 15 degrees. Loading index 5 later emits no valueChanged,
    // since the slider already stands there, and the label keeps this text.
    labelRotationLockingAngleValue = new QLabel(QString::fromUtf8("15\u00b0"), groupBox_transformation);
    labelRotationLockingAngleValue->setObjectName("labelRotationLockingAngleValue");
    horizontalLayout_5->addWidget(labelRotationLockingAngleValue);
    horizontalLayout_5->addItem(preferences_fixed_spacer(94));
    verticalLayout_8->addItem(preferences_column_spacer());
    verticalLayout->addWidget(groupMain);
    // Links on_sliderRotationLockingAngle_valueChanged to the slider by object name, so the slider
    // must exist and be named by now. Renaming only one side breaks the link without a compile
    // error.
    QMetaObject::connectSlotsByName(this);

    groupMain->resize(415, groupMain->height());
    // Load and Save touch only the sliders, so the spin boxes depend on this pairing to show and
    // change the same value.
    setup_slider_spinbox(sliderLazyMouseStrength, spinboxLazyMouseStrength, 0.0f, 10.0f, 1.0f, 1.0f);
    setup_slider_spinbox(sliderAccelerometerSensitivity, spinboxAccelerometerSensitivity,
                         float(spinboxAccelerometerSensitivity->minimum()),
                         float(spinboxAccelerometerSensitivity->maximum()), 1.0f, 1.0f);
    // Without a sensor the page keeps the value but offers no control for it.
    if (!AccelerometerUpdateProxy::IsAvailable())
        groupBox_accelerometer->setEnabled(false);
    connect(buttonResizeColor, &QPushButton::pressed, this,
            &DialogPreferencesPageTools::OnColorButtonPressed);
}

DialogPreferencesPageTools::~DialogPreferencesPageTools() = default;

int DialogPreferencesPageTools::LockingAngleForIndex(int index)
{
    // An index of 12 becomes 8 and gives 90 degrees; -3 becomes 0 and gives 1 degree. A bad
    // setting therefore cannot read outside the table.
    return kLockingAngles[std::clamp(index, 0, 8)];
}

int DialogPreferencesPageTools::GetLockingAngle()
{
    Settings settings;
    settings.beginGroup("tools");
    // toInt gives 0 for text that is not a number, so such a setting selects the first angle, 1
    // degree.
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
    // A stored value that does not convert to a colour arrives here as an invalid QColor.
    buttonResizeColor->SetColor(color.value<QColor>());
    sliderRotationLockingAngle->setValue(settings.value("locking_angle_idx").toInt());
    settings.endGroup();
}

void DialogPreferencesPageTools::Save()
{
    Settings settings;
    settings.beginGroup("tools");
    // QVariant reads the string "0" as false and "1" as true, so toBool in Load gets the same
    // state back.
    settings.setValue("automatic_brush_selection", checkboxAutomaticBrushSelection->isChecked() ? "1" : "0");
    settings.setValue("auto_show_water", checkboxAutoShowWater->isChecked() ? "1" : "0");
    settings.setValue("lazy_mouse_strength", sliderLazyMouseStrength->value());
    settings.setValue("accelerometer_sensitivity", sliderAccelerometerSensitivity->value());
    // This is the table index: 30 degrees is stored as 6.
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
    // sender() is set only while a signal is being delivered, so this slot has to be reached
    // through a connection, not by a plain call.
    preferences_pick_color(qobject_cast<ColorButton*>(sender()));
}
