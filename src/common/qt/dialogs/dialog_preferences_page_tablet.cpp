/*
 * Lets the user choose where the pointer position comes from, which tablet driver is used,
 * multi-touch, touchpad sensitivity and how firm the pen feels. The constructor builds two group
 * boxes, connects the touchpad slider's slot by name and registers a callback that rescales
 * margins and spacing with the screen's DPI. Load and Save move the choices between the widgets
 * and the "tablet" settings group, and edits wait in the widgets until Save.
 */
#include "qt/dialogs/dialog_preferences_page_tablet.h"

#include "core/settings.h"
#include "qt/dialogs/dialog_preferences_page_common.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/slider_click_n_go.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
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
    if (objectName().isEmpty())
        setObjectName("DialogPreferencesPageTablet");
    resize(375, 479);
    setWindowTitle("Form");
    QVBoxLayout* verticalLayout = preferences_column("verticalLayout", this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(9, 0, 9, 0);
    auto* groupBox = new QGroupBox(this);
    groupBox->setObjectName("groupBox");
    groupBoxLayout = preferences_column("verticalLayout_2", groupBox);
    groupBoxLayout->setSpacing(4);
    groupBoxLayout->setContentsMargins(0, 0, 0, 0);

    auto* groupBox_7 = new QGroupBox(tr("Tablet Options"), groupBox);
    groupBox_7->setObjectName("groupBox_7");
    QSizePolicy preferred(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // setSizePolicy replaces the whole policy, so the box's own height-for-width flag is copied in
    // first. The same object serves the second group box below, with the flag taken again from
    // that box.
    preferred.setHeightForWidth(groupBox_7->sizePolicy().hasHeightForWidth());
    groupBox_7->setSizePolicy(preferred);
    verticalLayoutTablet = preferences_column("verticalLayoutTablet", groupBox_7);
    verticalLayoutTablet->setSpacing(4);
    verticalLayoutTablet->setContentsMargins(8, 8, 8, 8);
    QHBoxLayout* horizontalLayout_7 = preferences_row("horizontalLayout_7", verticalLayoutTablet);
    horizontalLayout_7->setSpacing(0);
    QVBoxLayout* verticalLayout_14 = preferences_column("verticalLayout_14", nullptr, horizontalLayout_7);
    // A margin of -1 means "not set": the left side is forced to 0 and the others keep the
    // layout's default.
    verticalLayout_14->setContentsMargins(0, -1, -1, -1);
    auto radio = [groupBox_7](const char* name, const QString& text) {
        auto* button = new QRadioButton(text, groupBox_7);
        button->setObjectName(name);
        return button;
    };
    radiobuttonUseMouse = radio("radiobuttonUseMouse", tr("Use mouse position"));
    // Radio buttons with the same parent normally exclude one another, and all four on this page
    // share groupBox_7. The two button groups split them into independent pairs, so choosing the
    // pen position does not clear the chosen device.
    auto* buttonGroup = new QButtonGroup(this);
    buttonGroup->setObjectName("buttonGroup");
    buttonGroup->addButton(radiobuttonUseMouse);
    verticalLayout_14->addWidget(radiobuttonUseMouse);
    radiobuttonUsePen = radio("radiobuttonUsePen", tr("Use pen position"));
    buttonGroup->addButton(radiobuttonUsePen);
    verticalLayout_14->addWidget(radiobuttonUsePen);
    QVBoxLayout* verticalLayout_15 = preferences_column("verticalLayout_15", nullptr, horizontalLayout_7);
    radiobuttonWintab = radio("radiobuttonWintab", tr("Wacom device (WinTab)"));
    // The second pair, for the driver. Every button must be added to its group, or it falls back
    // to excluding its ungrouped siblings.
    auto* buttonGroupDevice = new QButtonGroup(this);
    buttonGroupDevice->setObjectName("buttonGroupDevice");
    buttonGroupDevice->addButton(radiobuttonWintab);
    verticalLayout_15->addWidget(radiobuttonWintab);
    radiobuttonInk = radio("radiobuttonInk", tr("Microsoft Ink device"));
    buttonGroupDevice->addButton(radiobuttonInk);
    verticalLayout_15->addWidget(radiobuttonInk);
    QVBoxLayout* verticalLayout_13 = preferences_column("verticalLayout_13", nullptr, verticalLayoutTablet);
    verticalLayout_13->setContentsMargins(-1, 4, -1, -1);
    auto* label_2 = new QLabel(tr("To change tablet device, please restart Tavrine."), groupBox_7);
    label_2->setObjectName("label_2");
    verticalLayout_13->addWidget(label_2);
#ifndef Q_OS_WIN
    // The two Windows tablet drivers do not exist here: a choice between them would do nothing.
    for (QWidget* w : std::initializer_list<QWidget*>{radiobuttonWintab, radiobuttonInk, label_2})
        w->setVisible(false);
#endif
    verticalLayoutTablet->addWidget(preferences_line(groupBox_7, "line_3"));
    QVBoxLayout* verticalLayout_12 = preferences_column("verticalLayout_12", nullptr, verticalLayoutTablet);
    verticalLayout_12->setContentsMargins(-1, 4, -1, -1);
    checkboxMultitouch = new QCheckBox(tr("Enable multi-touch"), groupBox_7);
    checkboxMultitouch->setObjectName("checkboxMultitouch");
    verticalLayout_12->addWidget(checkboxMultitouch);
    QHBoxLayout* horizontalLayout_6 = preferences_row("horizontalLayout_6", verticalLayout_12);
    horizontalLayout_6->setSpacing(0);
    horizontalLayout_6->addWidget(
        preferences_label(groupBox_7, "labelDpi_2", tr("Touchpad sensitivity"), 60));
    sliderTrackpadSensitivity = preferences_slider(groupBox_7, "sliderTrackpadSensitivity", 1, 100, 1);
    sliderTrackpadSensitivity->setMinimumSize(0, 0);
    sliderTrackpadSensitivity->setFocusPolicy(Qt::ClickFocus);
    horizontalLayout_6->addWidget(sliderTrackpadSensitivity);
    // The text is only a start value; the slider's slot rewrites it, and Load calls that slot
    // itself.
    labelTrackpadSensitivityVal = preferences_label(groupBox_7, "labelTrackpadSensitivityVal", "100%", 50);
    horizontalLayout_6->addWidget(labelTrackpadSensitivityVal);
    horizontalLayout_6->addItem(preferences_fixed_spacer(80));
    groupBoxLayout->addWidget(groupBox_7);

    auto* groupBox_9 = new QGroupBox(tr("Pen Pressure Sensitivity"), groupBox);
    groupBox_9->setObjectName("groupBox_9");
    preferred.setHeightForWidth(groupBox_9->sizePolicy().hasHeightForWidth());
    groupBox_9->setSizePolicy(preferred);
    QVBoxLayout* verticalLayout_4 = preferences_column("verticalLayout_4", groupBox_9);
    QHBoxLayout* horizontalLayout_13 = preferences_row("horizontalLayout_13", verticalLayout_4);
    horizontalLayout_13->setSpacing(0);
    // Makes the captions at the two ends of the pressure slider. Lifting the maximum size lets a
    // longer translation widen the label instead of being cut.
    auto end_label = [groupBox_9](const char* name, const QString& text) {
        QLabel* label = preferences_label(groupBox_9, name, text, 40);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return label;
    };
    horizontalLayout_13->addWidget(end_label("labelSoft", tr("Soft")));
    sliderPenPressureSensitivity = new QSlider(Qt::Horizontal, groupBox_9);
    sliderPenPressureSensitivity->setObjectName("sliderPenPressureSensitivity");
    sliderPenPressureSensitivity->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    sliderPenPressureSensitivity->setMinimumSize(0, 0);
    sliderPenPressureSensitivity->setFocusPolicy(Qt::ClickFocus);
    // Nine positions, 0 at "Soft" to 8 at "Firm", with 4 in the middle. The position itself is
    // what is stored, so changing the range changes what saved settings mean.
    sliderPenPressureSensitivity->setRange(0, 8);
    sliderPenPressureSensitivity->setPageStep(1);
    sliderPenPressureSensitivity->setValue(4);
    sliderPenPressureSensitivity->setTickPosition(QSlider::TicksBelow);
    sliderPenPressureSensitivity->setTickInterval(1);
    horizontalLayout_13->addWidget(sliderPenPressureSensitivity);
    QLabel* labelFirm = end_label("labelFirm", tr("Firm"));
    labelFirm->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_13->addWidget(labelFirm);
    horizontalLayout_13->addItem(preferences_fixed_spacer(80));
    groupBoxLayout->addWidget(groupBox_9);
    groupBoxLayout->addItem(preferences_column_spacer());
    verticalLayout->addWidget(groupBox);
    // Connects on_sliderTrackpadSensitivity_valueChanged to the slider with that object name. It
    // must run after the slider is created and named, and a rename has to change both.
    QMetaObject::connectSlotsByName(this);

    // Comes last because OnDpiChanged writes to verticalLayoutTablet and groupBoxLayout, which
    // must exist by then. The two numbers handed to the callback are ignored; OnDpiChanged asks
    // the manager for the DPI itself.
    DpiManager::Instance().AddCallback(
        static_cast<QObject*>(this), [this](int, int) { OnDpiChanged(); }, true);
}

DialogPreferencesPageTablet::~DialogPreferencesPageTablet() = default;

// Replaces the fixed distances from the constructor with ones that follow the DPI.
void DialogPreferencesPageTablet::OnDpiChanged()
{
    const float dpi = float(DpiManager::Instance().GetDpi());
    // A twelfth of an inch for the margins and half of that for the spacing. At 96 DPI this gives
    // 8 and 4, the constructor's own figures; at 144 it gives 12 and 6. The lower limit of 1 keeps
    // a gap at very small values.
    const int margin = std::max(1, int(std::round(dpi * (1.0f / 12.0f))));
    const int spacing = std::max(1, int(std::round(dpi * (1.0f / 24.0f))));
    verticalLayoutTablet->setContentsMargins(margin, margin, margin, margin);
    verticalLayoutTablet->setSpacing(spacing);
    groupBoxLayout->setSpacing(spacing);
}

void DialogPreferencesPageTablet::on_sliderTrackpadSensitivity_valueChanged(int value)
{
    // Only %1 is a place marker and the last percent sign is plain text, so 40 shows as "40%".
    labelTrackpadSensitivityVal->setText(QString("%1%").arg(value));
}

// Ticks one button of each pair; its button group clears the other. With nothing stored, the
// fallbacks given here select the mouse position and WinTab, and switch multi-touch on.
void DialogPreferencesPageTablet::Load()
{
    Settings settings;
    settings.beginGroup("tablet");
    (settings.value("high_precision", false).toBool() ? radiobuttonUsePen : radiobuttonUseMouse)
        ->setChecked(true);
    (settings.value("use_ink", false).toBool() ? radiobuttonInk : radiobuttonWintab)->setChecked(true);
    checkboxMultitouch->setChecked(settings.value("multitouch_enabled", true).toBool());
    // No fallback is passed, so an empty variant turns into 0 and the slider moves that to the
    // nearest position it allows.
    sliderTrackpadSensitivity->setValue(settings.value("trackpad_sensitivity").toInt());
    // The slider emits valueChanged only when its value changes. If it already stands at 40 and 40
    // is loaded, the slot would not run and the label could keep its start text, so it is called
    // by hand with the value the slider really took.
    on_sliderTrackpadSensitivity_valueChanged(sliderTrackpadSensitivity->value());
    sliderPenPressureSensitivity->setValue(settings.value("pen_pressure_sensitivity_idx").toInt());
    settings.endGroup();
}

void DialogPreferencesPageTablet::Save()
{
    Settings settings;
    settings.beginGroup("tablet");
    // One button of each pair is enough, as the other is its opposite. The text "0" reads back as
    // false through toBool.
    settings.setValue("high_precision", radiobuttonUsePen->isChecked() ? "1" : "0");
    // Where the driver buttons are hidden, they still carry the stored choice from Load to Save,
    // so saving the page there does not lose it.
    settings.setValue("use_ink", radiobuttonInk->isChecked() ? "1" : "0");
    settings.setValue("multitouch_enabled", checkboxMultitouch->isChecked() ? "1" : "0");
    settings.setValue("trackpad_sensitivity", sliderTrackpadSensitivity->value());
    settings.setValue("pen_pressure_sensitivity_idx", sliderPenPressureSensitivity->value());
    settings.endGroup();
    // Writes the changes out now instead of leaving that to a later moment.
    settings.sync();
}
