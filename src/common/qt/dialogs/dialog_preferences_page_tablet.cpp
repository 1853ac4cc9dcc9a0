#include "qt/dialogs/dialog_preferences_page_tablet.h"

#include "core/settings.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/slider_click_n_go.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

DialogPreferencesPageTablet::DialogPreferencesPageTablet(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    setObjectName("DialogPreferencesPageTablet");
    resize(375, 479);
    auto* outer = new QVBoxLayout(this);
    auto* groupBox = new QGroupBox(this);
    groupBox->setObjectName("groupBox");
    outer->addWidget(groupBox);
    groupBoxLayout = new QVBoxLayout(groupBox);

    auto* groupOptions = new QGroupBox(tr("Tablet Options"), groupBox);
    groupOptions->setObjectName("groupBox_7");
    verticalLayoutTablet = new QVBoxLayout(groupOptions);
    verticalLayoutTablet->setObjectName("verticalLayoutTablet");
    verticalLayoutTablet->setContentsMargins(8, 8, 8, 8);
    verticalLayoutTablet->setSpacing(0);
    radiobuttonUseMouse = new QRadioButton(tr("Use mouse position"), groupOptions);
    radiobuttonUseMouse->setObjectName("radiobuttonUseMouse");
    radiobuttonUsePen = new QRadioButton(tr("Use pen position"), groupOptions);
    radiobuttonUsePen->setObjectName("radiobuttonUsePen");
    auto* position = new QButtonGroup(this);
    position->setObjectName("buttonGroup");
    position->addButton(radiobuttonUseMouse);
    position->addButton(radiobuttonUsePen);
    radiobuttonWintab = new QRadioButton(tr("Wacom device (WinTab)"), groupOptions);
    radiobuttonWintab->setObjectName("radiobuttonWintab");
    radiobuttonInk = new QRadioButton(tr("Microsoft Ink device"), groupOptions);
    radiobuttonInk->setObjectName("radiobuttonInk");
    auto* device = new QButtonGroup(this);
    device->setObjectName("buttonGroupDevice");
    device->addButton(radiobuttonWintab);
    device->addButton(radiobuttonInk);
    auto* restart = new QLabel(tr("To change tablet device, please restart Tavrine."), groupOptions);
    restart->setObjectName("label_2");
    checkboxMultitouch = new QCheckBox(tr("Enable multi-touch"), groupOptions);
    checkboxMultitouch->setObjectName("checkboxMultitouch");
    for (QWidget* w :
         std::initializer_list<QWidget*>{radiobuttonUseMouse, radiobuttonUsePen, radiobuttonWintab,
                                         radiobuttonInk, restart, checkboxMultitouch})
        verticalLayoutTablet->addWidget(w);
    auto* trackpadRow = new QHBoxLayout;
    auto* trackpadLabel = new QLabel(tr("Touchpad sensitivity"), groupOptions);
    trackpadLabel->setObjectName("labelDpi_2");
    trackpadLabel->setMinimumWidth(60);
    sliderTrackpadSensitivity = new QSliderClickNGo(Qt::Horizontal, groupOptions);
    sliderTrackpadSensitivity->setObjectName("sliderTrackpadSensitivity");
    sliderTrackpadSensitivity->setRange(1, 100);
    sliderTrackpadSensitivity->setPageStep(1);
    sliderTrackpadSensitivity->setFocusPolicy(Qt::ClickFocus);
    labelTrackpadSensitivityVal = new QLabel("100%", groupOptions);
    labelTrackpadSensitivityVal->setObjectName("labelTrackpadSensitivityVal");
    labelTrackpadSensitivityVal->setMinimumWidth(50);
    trackpadRow->addWidget(trackpadLabel);
    trackpadRow->addWidget(sliderTrackpadSensitivity, 1);
    trackpadRow->addWidget(labelTrackpadSensitivityVal);
    verticalLayoutTablet->addLayout(trackpadRow);
    groupBoxLayout->addWidget(groupOptions);

    auto* groupPressure = new QGroupBox(tr("Pen Pressure Sensitivity"), groupBox);
    groupPressure->setObjectName("groupBox_9");
    auto* pressure = new QHBoxLayout(groupPressure);
    auto* soft = new QLabel(tr("Soft"), groupPressure);
    soft->setObjectName("labelSoft");
    soft->setMinimumWidth(40);
    sliderPenPressureSensitivity = new QSlider(Qt::Horizontal, groupPressure);
    sliderPenPressureSensitivity->setObjectName("sliderPenPressureSensitivity");
    sliderPenPressureSensitivity->setRange(0, 8);
    sliderPenPressureSensitivity->setPageStep(1);
    sliderPenPressureSensitivity->setValue(4);
    sliderPenPressureSensitivity->setTickPosition(QSlider::TicksBelow);
    sliderPenPressureSensitivity->setTickInterval(1);
    sliderPenPressureSensitivity->setFocusPolicy(Qt::ClickFocus);
    auto* firm = new QLabel(tr("Firm"), groupPressure);
    firm->setObjectName("labelFirm");
    firm->setMinimumWidth(40);
    firm->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pressure->addWidget(soft);
    pressure->addWidget(sliderPenPressureSensitivity, 1);
    pressure->addWidget(firm);
    groupBoxLayout->addWidget(groupPressure);
    groupBoxLayout->addStretch(1);

    connect(sliderTrackpadSensitivity, &QSlider::valueChanged, this,
            &DialogPreferencesPageTablet::on_sliderTrackpadSensitivity_valueChanged);
    DpiManager::Instance().AddCallback(
        static_cast<QObject*>(this), [this](int, int) { OnDpiChanged(); }, true);
}

DialogPreferencesPageTablet::~DialogPreferencesPageTablet() = default;

void DialogPreferencesPageTablet::OnDpiChanged()
{
    const float dpi = float(DpiManager::Instance().GetDpi());
    const int margin = std::max(1, int(std::round(dpi * (1.0f / 12.0f))));
    const int spacing = std::max(1, int(std::round(dpi * (1.0f / 24.0f))));
    verticalLayoutTablet->setContentsMargins(margin, margin, margin, margin);
    verticalLayoutTablet->setSpacing(spacing);
    groupBoxLayout->setSpacing(spacing);
}

void DialogPreferencesPageTablet::on_sliderTrackpadSensitivity_valueChanged(int value)
{
    labelTrackpadSensitivityVal->setText(QString("%1%").arg(value));
}

void DialogPreferencesPageTablet::Load()
{
    Settings settings;
    settings.beginGroup("tablet");
    (settings.value("high_precision", false).toBool() ? radiobuttonUsePen : radiobuttonUseMouse)
        ->setChecked(true);
    (settings.value("use_ink", false).toBool() ? radiobuttonInk : radiobuttonWintab)->setChecked(true);
    checkboxMultitouch->setChecked(settings.value("multitouch_enabled", true).toBool());
    sliderTrackpadSensitivity->setValue(settings.value("trackpad_sensitivity").toInt());
    on_sliderTrackpadSensitivity_valueChanged(sliderTrackpadSensitivity->value());
    sliderPenPressureSensitivity->setValue(settings.value("pen_pressure_sensitivity_idx").toInt());
    settings.endGroup();
}

void DialogPreferencesPageTablet::Save()
{
    Settings settings;
    settings.beginGroup("tablet");
    settings.setValue("high_precision", radiobuttonUsePen->isChecked() ? "1" : "0");
    settings.setValue("use_ink", radiobuttonInk->isChecked() ? "1" : "0");
    settings.setValue("multitouch_enabled", checkboxMultitouch->isChecked() ? "1" : "0");
    settings.setValue("trackpad_sensitivity", sliderTrackpadSensitivity->value());
    settings.setValue("pen_pressure_sensitivity_idx", sliderPenPressureSensitivity->value());
    settings.endGroup();
    settings.sync();
}
