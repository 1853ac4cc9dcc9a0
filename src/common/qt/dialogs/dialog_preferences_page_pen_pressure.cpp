/*
 * Builds the pen pressure page from four static tables and moves its state between the widgets and
 * the "wacom" settings group. The constructor turns each table row into a check box, a slider and
 * a number box, and records them as one Option in mOptions. Load, Save, the reset button and
 * FindOption then work on that vector, so a new table row is shown, stored and reset without
 * further code. The number box holds the value that is loaded and saved, while the slider is tied
 * to it. Edits stay in the widgets until Save runs.
 */
#include "qt/dialogs/dialog_preferences_page_pen_pressure.h"

#include "core/settings.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/ui_utils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct PenPressureRow {
    const char* name; // object name stem: checkbox<stem>, slider<stem>, spinbox<stem>
    // Marked for translation here but kept in the source language; tr() looks it up when the row
    // is built. The context given to QT_TRANSLATE_NOOP must equal the class name, or that lookup
    // finds nothing and the source text is shown.
    const char* text;
    // Becomes the tail of two settings keys, for example "checked_BrushSimpleParameterIds::SIZE"
    // and "val_BrushSimpleParameterIds::SIZE". Changing one leaves the user's stored values behind
    // under the old key. It must be unique across all the tables, since two rows with the same
    // suffix would overwrite each other in Save and FindOption would return only the first.
    const char* suffix;
};

// Each tab's rows, top to bottom, in the order of these tables.
const PenPressureRow kPenPressureBrushRows[] = {
    {"Opacity", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Opacity"),
     "BrushVorleParameterIds::OPACITY"},
    {"Soft", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Soft"), "StringsParameterIds::DIST_Z"},
    {"Speed", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Speed"), "StringsParameterIds::VEL_INF"},
    {"Center", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Center"),
     "StringsParameterIds::MASS_1"},
    {"Focus", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Focus"), "StringsParameterIds::MASS_2"},
    {"Chaos", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Chaos"), "StringsParameterIds::RANDD"},
    {"Noise", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Noise"), "StringsParameterIds::SLOW_1"},
    {"Strings", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Strings"),
     "StringsParameterIds::PART_NUM"},
};
// The Pen and Eraser tabs show Size first and Opacity last.
const PenPressureRow kPenPressurePenRows[] = {
    {"PenSize", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Size"),
     "BrushSimpleParameterIds::SIZE"},
    {"PenHardness", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Hardness"),
     "BrushSimpleParameterIds::HARDNESS"},
    {"PenStep", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Step"),
     "BrushSimpleParameterIds::STEP"},
    {"PenOpacity", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Opacity"),
     "BrushSimpleParameterIds::OPACITY"},
};
// The stems repeat the tool name because all tabs share one page: a bare "Opacity" here would give
// the same object names as the brush row.
const PenPressureRow kPenPressureEraserRows[] = {
    {"EraserSize", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Size"),
     "BrushEraserParameterIds::SIZE"},
    {"EraserHardness", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Hardness"),
     "BrushEraserParameterIds::HARDNESS"},
    {"EraserStep", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Step"),
     "BrushEraserParameterIds::STEP"},
    {"EraserOpacity", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Opacity"),
     "BrushEraserParameterIds::OPACITY"},
};

// The watercolour tools' PRESSURE slider; the seven paint kinds share one option.
const PenPressureRow kPenPressureWatercolorRows[] = {
    {"WatercolorPaint", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Paint"),
     "BrushAquarellePaintParameterIds::PRESSURE"},
    {"WatercolorEraser", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Eraser"),
     "BrushAquarelleEraserParameterIds::PRESSURE"},
    {"WatercolorSmudge", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Smudge"),
     "BrushAquarelleSmudgeParameterIds::PRESSURE"},
    {"WatercolorBlend", QT_TRANSLATE_NOOP("DialogPreferencesPagePenPressure", "Blend"),
     "BrushAquarelleBlendParameterIds::PRESSURE"},
};

} // namespace

// Widgets get a Qt parent, which deletes them, so the destructor has nothing to release.
DialogPreferencesPagePenPressure::DialogPreferencesPagePenPressure(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    if (objectName().isEmpty())
        setObjectName("DialogPreferencesPagePenPressure");
    resize(514, 528);
    auto* outer = new QVBoxLayout(this);
    groupMain = new QGroupBox(this);
    groupMain->setObjectName("groupMain");
    outer->addWidget(groupMain);
    auto* main = new QVBoxLayout(groupMain);
    main->setSpacing(4);
    auto* inner = new QVBoxLayout();
    inner->setSpacing(10);
    {
        // Only the left margin is read back and kept; the top becomes 10 and the other two 0. Null
        // pointers skip the sides that are not wanted.
        int left = 0;
        inner->getContentsMargins(&left, nullptr, nullptr, nullptr);
        inner->setContentsMargins(left, 10, 0, 0);
    }
    checkboxUsePressure = new QCheckBox(tr("Use Pressure Pen"), groupMain);
    checkboxUsePressure->setObjectName("checkboxUsePressure");
    inner->addWidget(checkboxUsePressure);
    auto* labelRow = new QHBoxLayout();
    auto* label = new QLabel(tr("Pressure Influence"), groupMain);
    label->setObjectName("labelPressureInfluence");
    labelRow->addWidget(label);
    labelRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    inner->addLayout(labelRow);
    tabwidgetPressure = new QTabWidget(groupMain);
    tabwidgetPressure->setObjectName("tabwidgetPressure");
    inner->addWidget(tabwidgetPressure);
    main->addLayout(inner);

    // Builds one tab and appends its rows to mOptions, so the vector follows the order of the
    // addTab calls and, within a tab, the table. With eight brush rows, index 8 is "PenSize" and
    // index 12 is "EraserSize".
    const auto addTab = [this](const char* tabName, const QString& title, const PenPressureRow* rows,
                               int count, bool wideSliders) {
        auto* tab = new QWidget(tabwidgetPressure);
        tab->setObjectName(tabName);
        auto* tabLayout = new QVBoxLayout(tab);
        auto* frame = new QWidget(tab);
        auto* grid = new QGridLayout(frame);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(0);
        grid->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < count; ++i) {
            Option option;
            option.suffix = QString::fromLatin1(rows[i].suffix);
            option.checkbox = new QCheckBox(tr(rows[i].text), frame);
            option.checkbox->setObjectName(QStringLiteral("checkbox") + rows[i].name);
            option.checkbox->setMinimumSize(60, 20);
            // The designed 70 pixels hold the names in the plain style; the program's style sheet may need
            // more, and a cut name would not say what its slider does.
            option.checkbox->ensurePolished();
            // The hint is measured after polishing so that it includes the style sheet's font and
            // padding. A hint of 92 raises the limit to 92, while a hint of 55 leaves it at 70.
            option.checkbox->setMaximumWidth(std::max(70, option.checkbox->minimumSizeHint().width()));
            option.slider = new QSliderClickNGo(Qt::Horizontal, frame);
            option.slider->setObjectName(QStringLiteral("slider") + rows[i].name);
            option.slider->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
            if (wideSliders)
                option.slider->setMinimumWidth(150);
            option.spinbox = new Spinbox(frame, SpinboxStepMode::Linear);
            option.spinbox->setObjectName(QStringLiteral("spinbox") + rows[i].name);
            fit_box_to_values(option.spinbox, QSize(36, 22));
            option.spinbox->setButtonSymbols(QAbstractSpinBox::NoButtons);
            // The slider beside the strength means the same number.
            setup_slider_spinbox(option.slider, option.spinbox, 0.0f, 100.0f, 0.0f, 1.0f);
            // All sliders share this one slot, which finds the clicked one through sender(). Its
            // name lacks the "on_" form, so connectSlotsByName does not pick it up and it is
            // connected by hand.
            connect(option.slider, &QSliderClickNGo::MouseDoubleClicked, this,
                    &DialogPreferencesPagePenPressure::OnPressureSliderDoubleClicked);
            grid->addWidget(option.checkbox, i, 0);
            grid->addWidget(option.slider, i, 1);
            grid->addWidget(option.spinbox, i, 2);
            // The copy holds plain pointers; the widgets stay owned by the tab's frame, not by the
            // vector.
            mOptions.push_back(option);
        }
        tabLayout->addWidget(frame);
        // The expanding spacer takes the spare height, so short tabs keep their rows at the top.
        tabLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        tabwidgetPressure->addTab(tab, title);
    };
    addTab("tabBrush", tr("Brush"), kPenPressureBrushRows, int(std::size(kPenPressureBrushRows)), false);
    addTab("tabPen", tr("Pen"), kPenPressurePenRows, int(std::size(kPenPressurePenRows)), true);
    addTab("tabEraser", tr("Eraser"), kPenPressureEraserRows, int(std::size(kPenPressureEraserRows)), true);
    addTab("tabWatercolor", tr("Watercolor"), kPenPressureWatercolorRows,
           int(std::size(kPenPressureWatercolorRows)), true);
    tabwidgetPressure->setCurrentIndex(0);

    auto* resetRow = new QHBoxLayout();
    resetRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonPressureReset = new QPushButton(tr("Reset"), groupMain);
    buttonPressureReset->setObjectName("buttonPressureReset");
    resetRow->addWidget(buttonPressureReset);
    main->addLayout(resetRow);
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Connects the on_<object name>_<signal> slots. It has to come after the check box and the
    // reset button exist and are named; renaming either one without its slot breaks the connection
    // at run time, not at compile time.
    QMetaObject::connectSlotsByName(this);
}

DialogPreferencesPagePenPressure::~DialogPreferencesPagePenPressure() = default;

// Linear search by exact, case-sensitive suffix, without the "checked_" or "val_" prefix; null
// when no row has it. The pointer leads into mOptions, which is filled only in the constructor, so
// it stays valid as long as the page does.
const DialogPreferencesPagePenPressure::Option*
DialogPreferencesPagePenPressure::FindOption(const QString& suffix) const
{
    for (const Option& option : mOptions) {
        if (option.suffix == suffix)
            return &option;
    }
    return nullptr;
}

void DialogPreferencesPagePenPressure::Load()
{
    Settings settings;
    settings.beginGroup("wacom");
    checkboxUsePressure->setChecked(settings.value("use_pressure", QVariant()).toBool());
    // Set directly because toggled is emitted only on a change: an unticked box that loads false
    // sends nothing, and the tabs would stay enabled.
    tabwidgetPressure->setEnabled(checkboxUsePressure->isChecked());
    for (const Option& option : mOptions) {
        option.checkbox->setChecked(settings.value("checked_" + option.suffix, QVariant()).toBool());
        // An empty variant or text that is no whole number converts to 0. Only the number box is
        // set; the slider follows through the link made in the constructor.
        option.spinbox->setValue(settings.value("val_" + option.suffix, QVariant()).toInt());
    }
    settings.endGroup();
}

void DialogPreferencesPagePenPressure::Save()
{
    Settings settings;
    settings.beginGroup("wacom");
    // Stored as text; QVariant::toBool reads "0" as false and "1" as true, which is what Load
    // relies on.
    settings.setValue("use_pressure", checkboxUsePressure->isChecked() ? "1" : "0");
    // Rows are written even when pressure is switched off, so their ticks and strengths are there
    // again when it is switched back on.
    for (const Option& option : mOptions) {
        settings.setValue("checked_" + option.suffix, option.checkbox->isChecked());
        settings.setValue("val_" + option.suffix, option.spinbox->value());
    }
    settings.endGroup();
    settings.sync();
}

// Disabling the tab widget greys out its rows but leaves their values alone.
void DialogPreferencesPagePenPressure::on_checkboxUsePressure_toggled(bool checked)
{
    tabwidgetPressure->setEnabled(checked);
}

// Zeroes the strengths on all four tabs, not just the visible one, and leaves the ticks as they
// are. The button lies outside the tab widget, so it also works while pressure is off.
void DialogPreferencesPagePenPressure::on_buttonPressureReset_clicked()
{
    for (const Option& option : mOptions)
        option.spinbox->setValue(0);
}

// sender() is set only while a signal is being delivered; called directly, this does nothing.
void DialogPreferencesPagePenPressure::OnPressureSliderDoubleClicked()
{
    if (auto* slider = qobject_cast<QSlider*>(sender()))
        slider->setValue(0);
}
