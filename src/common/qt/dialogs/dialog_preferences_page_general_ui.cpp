/*
 * Creates the widget tree of the general preferences page and gives it its texts. setupUi stacks
 * one group box per topic in a single column, with separator lines between them, and keeps in
 * members the widgets and layouts that other code reaches; purely structural pieces stay local. It
 * then calls retranslateUi for the visible texts and lastly connects the form's slots by object
 * name. Ranges, spacing and values set here are starting points: the page's constructor, its scale
 * handling and its Load replace many of them.
 */
#include "qt/dialogs/dialog_preferences_page_general_ui.h"

#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/ui_utils.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// The line is parented but not yet placed; the caller adds it to the column between two groups.
QFrame* general_form_separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Passing the group to the constructor installs the layout on it, so a group can go through here
// only once. The spacing of 4 and margins of 8 equal what the page's OnScaleChanged computes for
// 96 dpi at a scale of 1.0; it rewrites them for the layouts it lists.
QVBoxLayout* general_form_group_layout(QGroupBox* group, const char* name)
{
    auto* layout = new QVBoxLayout(group);
    layout->setObjectName(name);
    layout->setSpacing(4);
    layout->setContentsMargins(8, 8, 8, 8);
    return layout;
}

// Keeps exactly w free across, while h is only a minimum height. The spacer belongs to nobody
// until addItem hands it to a layout, so each one made here must be added.
QSpacerItem* general_form_fixed_spacer(int w, int h)
{
    return new QSpacerItem(w, h, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

QSliderClickNGo* general_form_slider(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* slider = new QSliderClickNGo(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    slider->setMinimumSize(0, 0);
    // The range goes before the value, since setValue clamps to the range in force: under Qt's
    // default of 0 to 99, a value of 100 would be cut to 99.
    slider->setRange(min, max);
    slider->setPageStep(1);
    slider->setValue(value);
    // With ClickFocus the Tab key passes over the slider; the paired spin boxes can be reached by
    // Tab instead.
    slider->setFocusPolicy(Qt::ClickFocus);
    return slider;
}

Spinbox* general_form_spinbox(QWidget* parent, const char* name, int min, int max)
{
    auto* spinbox = new Spinbox(parent, SpinboxStepMode::Linear);
    spinbox->setObjectName(name);
    fit_box_to_values(spinbox, QSize(36, 22));
    spinbox->setRange(min, max);
    // Starts the box at its lowest value, the same as the slider it is paired with, so that both
    // agree before any slot is connected.
    spinbox->setValue(min);
    return spinbox;
}

// Leaves the text to retranslateUi. A minWidth of 0 keeps the label's natural width; the shared
// value of 60 lets the controls behind the labels start at the same place in different groups, as
// long as the texts fit in it.
QLabel* general_form_label(QWidget* parent, const char* name, int minWidth)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    if (minWidth > 0)
        label->setMinimumWidth(minWidth);
    return label;
}

} // namespace

// Call it once, on a form that has no layout yet: each call makes new widgets and overwrites the
// members. The widgets are children of the form, directly or through a group box, so Qt deletes
// them with the form and the pointers here must not be used after that.
void Ui_DialogPreferencesPageGeneral::setupUi(QWidget* form)
{
    // A name given by the caller is kept; only an unnamed form gets the default one.
    if (form->objectName().isEmpty())
        form->setObjectName("DialogPreferencesPageGeneral");
    form->resize(484, 879);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont font = form->font();
    // font is a copy, so the change takes effect only through the setFont that follows.
    font.setKerning(true);
    form->setFont(font);

    auto* horizontalLayout_4 = new QHBoxLayout(form);
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    horizontalLayout_4->setSpacing(2);
    {
        // Keeps the left and right margins that the style supplies and clears only the top and
        // bottom ones. A null pointer tells getContentsMargins that a side is not wanted.
        int l = 0, r = 0;
        horizontalLayout_4->getContentsMargins(&l, nullptr, &r, nullptr);
        horizontalLayout_4->setContentsMargins(l, 0, r, 0);
    }
    groupBoxGeneral = new QGroupBox(form);
    groupBoxGeneral->setObjectName("groupBoxGeneral");
    // The column that holds all the groups and lines. It is a member because the page changes its
    // spacing with the scale; its margins stay 0, as the groups bring their own.
    verticalLayout_6 = new QVBoxLayout(groupBoxGeneral);
    verticalLayout_6->setObjectName("verticalLayout_6");
    verticalLayout_6->setSpacing(4);
    verticalLayout_6->setContentsMargins(0, 0, 0, 0);

    groupBox = new QGroupBox(groupBoxGeneral);
    groupBox->setObjectName("groupBox");
    verticalLayoutStartup = general_form_group_layout(groupBox, "verticalLayoutStartup");
    // Made without a parent: addLayout below gives it to the group's layout, which then owns it.
    // The other nested layouts of this form are handed over in the same way.
    auto* verticalLayout_1 = new QVBoxLayout();
    verticalLayout_1->setObjectName("verticalLayout_1");
    verticalLayout_1->setSpacing(10);
    checkboxShowNewArtwork = new QCheckBox(groupBox);
    checkboxShowNewArtwork->setObjectName("checkboxShowNewArtwork");
    checkboxShowNewArtwork->setFocusPolicy(Qt::ClickFocus);
    verticalLayout_1->addWidget(checkboxShowNewArtwork);
    verticalLayoutStartup->addLayout(verticalLayout_1);
    verticalLayout_6->addWidget(groupBox);
    auto* line_7 = general_form_separator(groupBoxGeneral, "line_7");
    verticalLayout_6->addWidget(line_7);

    groupBox_2 = new QGroupBox(groupBoxGeneral);
    groupBox_2->setObjectName("groupBox_2");
    groupBox_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    verticalLayoutInterface = general_form_group_layout(groupBox_2, "verticalLayoutInterface");
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    // No spacing between the cells: the label's minimum width and the spacer at the end make the
    // gaps of this row.
    horizontalLayout->setSpacing(0);
    labelDpi = general_form_label(groupBox_2, "labelDpi", 60);
    // The position is an index into the page's list of scales, not a percentage: 0 stands for 0.7,
    // 3 for 1.0 and 13 for 2.0. Changing this range means changing that list too, since the page
    // looks the index up with a bounds-checked at().
    sliderDpi = general_form_slider(groupBox_2, "sliderDpi", 0, 13, 0);
    // The minimum width of 50 helps the slider keep its length while the text changes between
    // values such as "70%" and "200%".
    labelDpiVal = general_form_label(groupBox_2, "labelDpiVal", 50);
    // The same 80 wide gap ends the rows of the JPEG and sensitivity groups, which keeps their
    // right edges in line with this one.
    auto* horizontalSpacerDpi = general_form_fixed_spacer(80, 20);
    horizontalLayout->addWidget(labelDpi);
    horizontalLayout->addWidget(sliderDpi);
    horizontalLayout->addWidget(labelDpiVal);
    horizontalLayout->addItem(horizontalSpacerDpi);
    verticalLayoutInterface->addLayout(horizontalLayout);
    verticalLayout_6->addWidget(groupBox_2);
    line = general_form_separator(groupBoxGeneral, "line");
    verticalLayout_6->addWidget(line);

    groupBoxCanvas = new QGroupBox(groupBoxGeneral);
    groupBoxCanvas->setObjectName("groupBoxCanvas");
    verticalLayoutCanvas = general_form_group_layout(groupBoxCanvas, "verticalLayoutCanvas");
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    checkboxZoomAtCursor = new QCheckBox(groupBoxCanvas);
    checkboxZoomAtCursor->setObjectName("checkboxZoomAtCursor");
    checkboxZoomAtCursor->setFocusPolicy(Qt::ClickFocus);
    horizontalLayout_2->addWidget(checkboxZoomAtCursor);
    verticalLayoutCanvas->addLayout(horizontalLayout_2);
    verticalLayout_6->addWidget(groupBoxCanvas);
    auto* line_2 = general_form_separator(groupBoxGeneral, "line_2");
    verticalLayout_6->addWidget(line_2);

    groupBox_4 = new QGroupBox(groupBoxGeneral);
    groupBox_4->setObjectName("groupBox_4");
    groupBox_4->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    verticalLayoutJpeg = general_form_group_layout(groupBox_4, "verticalLayoutJpeg");
    auto* horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setSpacing(0);
    labelJpegQuality = general_form_label(groupBox_4, "labelJpegQuality", 60);
    // The slider and the spin box need the same range. Each one's slot copies its value into the
    // other, and a narrower partner would clamp it and show a different number.
    sliderJpegQuality = general_form_slider(groupBox_4, "sliderJpegQuality", 0, 100, 0);
    spinboxJpegQuality = general_form_spinbox(groupBox_4, "spinboxJpegQuality", 0, 100);
    // StrongFocus accepts Tab and clicks but not the wheel, so scrolling over the box does not
    // give it the focus.
    spinboxJpegQuality->setFocusPolicy(Qt::StrongFocus);
    spinboxJpegQuality->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // With the box at the 36 handed to fit_box_to_values, 36 + 14 makes the 50 that labelDpiVal
    // takes in the Scale row, so both sliders can end at the same place.
    auto* horizontalSpacerJpeg1 = general_form_fixed_spacer(14, 10);
    auto* horizontalSpacerJpeg2 = general_form_fixed_spacer(80, 20);
    horizontalLayout_3->addWidget(labelJpegQuality);
    horizontalLayout_3->addWidget(sliderJpegQuality);
    horizontalLayout_3->addWidget(spinboxJpegQuality);
    horizontalLayout_3->addItem(horizontalSpacerJpeg1);
    horizontalLayout_3->addItem(horizontalSpacerJpeg2);
    verticalLayoutJpeg->addLayout(horizontalLayout_3);
    verticalLayout_6->addWidget(groupBox_4);
    auto* line_4 = general_form_separator(groupBoxGeneral, "line_4");
    verticalLayout_6->addWidget(line_4);

    groupBox_3 = new QGroupBox(groupBoxGeneral);
    groupBox_3->setObjectName("groupBox_3");
    groupBox_3->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    verticalLayoutEdit = new QVBoxLayout(groupBox_3);
    verticalLayoutEdit->setObjectName("verticalLayoutEdit");
    verticalLayoutEdit->setSpacing(6);
    {
        // Only the left margin is set; the other three keep the style's values. All four last
        // until the page's OnScaleChanged runs, which sets them for this layout as for the other
        // groups it lists.
        int t = 0, r = 0, b = 0;
        verticalLayoutEdit->getContentsMargins(nullptr, &t, &r, &b);
        verticalLayoutEdit->setContentsMargins(9, t, r, b);
    }
    auto* verticalLayout_21 = new QVBoxLayout();
    verticalLayout_21->setObjectName("verticalLayout_21");
    verticalLayout_21->setSpacing(0);
    // A grid rather than two rows, so that the mouse and tablet lines share their column widths:
    // the wider of the two labels decides where both sliders start.
    auto* gridLayout_2 = new QGridLayout();
    gridLayout_2->setObjectName("gridLayout_2");
    gridLayout_2->setHorizontalSpacing(0);
    gridLayout_2->setVerticalSpacing(0);
    labelMouseMoveSensitivity = general_form_label(groupBox_3, "labelMouseMoveSensitivity", 60);
    // The range starts at 1, so a sensitivity of 0 cannot be chosen, and a stored 0 would be shown
    // as 1. The spin box has the same range for the same reason as in the JPEG group.
    sliderMouseMoveSensitivity = general_form_slider(groupBox_3, "sliderMouseMoveSensitivity", 1, 100, 1);
    spinboxMouseMoveSensitivity = general_form_spinbox(groupBox_3, "spinboxMouseMoveSensitivity", 1, 100);
    spinboxMouseMoveSensitivity->setFocusPolicy(Qt::StrongFocus);
    spinboxMouseMoveSensitivity->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* horizontalSpacerEdit1 = general_form_fixed_spacer(14, 10);
    auto* horizontalSpacerEdit2 = general_form_fixed_spacer(80, 20);
    // Qt's default Tab order follows the order of creation, not the grid position, so the mouse
    // box comes before this one because it was made first.
    spinboxTabletMoveSensitivity = general_form_spinbox(groupBox_3, "spinboxTabletMoveSensitivity", 1, 100);
    spinboxTabletMoveSensitivity->setFocusPolicy(Qt::StrongFocus);
    spinboxTabletMoveSensitivity->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sliderTabletMoveSensitivity = general_form_slider(groupBox_3, "sliderTabletMoveSensitivity", 1, 100, 1);
    labelTabletMoveSensitivity = general_form_label(groupBox_3, "labelTabletMoveSensitivity", 60);
    gridLayout_2->addWidget(labelMouseMoveSensitivity, 0, 0);
    gridLayout_2->addWidget(sliderMouseMoveSensitivity, 0, 1);
    gridLayout_2->addWidget(spinboxMouseMoveSensitivity, 0, 2);
    // The two spacers stand in the first row only, but a grid column is as wide as its widest
    // cell, so they hold the gap open for the tablet row as well.
    gridLayout_2->addItem(horizontalSpacerEdit1, 0, 3);
    gridLayout_2->addItem(horizontalSpacerEdit2, 0, 4);
    gridLayout_2->addWidget(labelTabletMoveSensitivity, 1, 0);
    gridLayout_2->addWidget(sliderTabletMoveSensitivity, 1, 1);
    gridLayout_2->addWidget(spinboxTabletMoveSensitivity, 1, 2);
    verticalLayout_21->addLayout(gridLayout_2);
    verticalLayoutEdit->addLayout(verticalLayout_21);
    verticalLayout_6->addWidget(groupBox_3);
    auto* line_memory_2 = general_form_separator(groupBoxGeneral, "line_memory_2");
    verticalLayout_6->addWidget(line_memory_2);

    // Despite its name this group holds the choice of the brush engine; the memory settings are in
    // groupBoxMemory further down.
    groupBoxMemory_2 = new QGroupBox(groupBoxGeneral);
    groupBoxMemory_2->setObjectName("groupBoxMemory_2");
    auto* verticalLayoutMemory_2 = general_form_group_layout(groupBoxMemory_2, "verticalLayoutMemory_2");
    auto* gridLayout_4 = new QGridLayout();
    gridLayout_4->setObjectName("gridLayout_4");
    gridLayout_4->setHorizontalSpacing(4);
    gridLayout_4->setVerticalSpacing(0);
    // Both radio buttons have the same parent, which makes Qt treat them as exclusive: checking
    // one clears the other. A button placed in another group box would drop out of that. Neither
    // is checked here; the page's Load checks one, and its Save looks at the GPU button alone.
    radioBrushEngineCPU = new QRadioButton(groupBoxMemory_2);
    radioBrushEngineCPU->setObjectName("radioBrushEngineCPU");
    auto* horizontalSpacerEngine = general_form_fixed_spacer(80, 20);
    radioBrushEngineGPU = new QRadioButton(groupBoxMemory_2);
    radioBrushEngineGPU->setObjectName("radioBrushEngineGPU");
    gridLayout_4->addWidget(radioBrushEngineCPU, 0, 0);
    gridLayout_4->addItem(horizontalSpacerEngine, 0, 1);
    gridLayout_4->addWidget(radioBrushEngineGPU, 1, 0);
    verticalLayoutMemory_2->addLayout(gridLayout_4);
    // No note under the engine choice: the engine switches at OK, keeping the wet paint.
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName("verticalLayout");
    verticalLayoutMemory_2->addLayout(verticalLayout);
    verticalLayout_6->addWidget(groupBoxMemory_2);
    auto* line_memory = general_form_separator(groupBoxGeneral, "line_memory");
    verticalLayout_6->addWidget(line_memory);

    groupBoxMemory = new QGroupBox(groupBoxGeneral);
    groupBoxMemory->setObjectName("groupBoxMemory");
    verticalLayoutMemory = general_form_group_layout(groupBoxMemory, "verticalLayoutMemory");
    auto* gridLayout = new QGridLayout();
    gridLayout->setObjectName("gridLayout");
    gridLayout->setHorizontalSpacing(4);
    gridLayout->setVerticalSpacing(0);
    // Made here rather than with general_form_slider, which would set a page step of 1. The page's
    // constructor sets larger steps itself when the slider counts megabytes.
    sliderMemory = new QSliderClickNGo(Qt::Horizontal, groupBoxMemory);
    sliderMemory->setObjectName("sliderMemory");
    sliderMemory->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // A provisional range. The page's constructor replaces it with bounds worked out from the
    // machine's memory, in percent of the total or, without a known total, in megabytes.
    sliderMemory->setRange(10, 80);
    sliderMemory->setValue(10);
    sliderMemory->setFocusPolicy(Qt::ClickFocus);
    sliderMemory->setInvertedAppearance(false);
    sliderMemory->setInvertedControls(false);
    label_3 = general_form_label(groupBoxMemory, "label_3", 0);
    // Shows the limit chosen with the slider, not the memory in use. It is aligned right like the
    // two figures above it, so that the numbers of the column end at the same edge.
    labelRamUsed = general_form_label(groupBoxMemory, "labelRamUsed", 60);
    labelRamUsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_4 = general_form_label(groupBoxMemory, "label_4", 0);
    labelRamTotal = general_form_label(groupBoxMemory, "labelRamTotal", 60);
    labelRamTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelMemoryMaxUsed = general_form_label(groupBoxMemory, "labelMemoryMaxUsed", 0);
    labelRamAvail = general_form_label(groupBoxMemory, "labelRamAvail", 60);
    labelRamAvail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* horizontalSpacerMemory = general_form_fixed_spacer(80, 20);
    // The rows are total, available and limit. The figures share column 3, and the slider stands
    // alone in column 2 of the last row, where its expanding policy lets it take the spare width.
    gridLayout->addWidget(label_3, 0, 0);
    gridLayout->addWidget(labelRamTotal, 0, 3);
    gridLayout->addWidget(label_4, 1, 0);
    gridLayout->addWidget(labelRamAvail, 1, 3);
    gridLayout->addItem(horizontalSpacerMemory, 1, 4);
    gridLayout->addWidget(labelMemoryMaxUsed, 2, 0);
    gridLayout->addWidget(sliderMemory, 2, 2);
    gridLayout->addWidget(labelRamUsed, 2, 3);
    verticalLayoutMemory->addLayout(gridLayout);
    verticalLayout_6->addWidget(groupBoxMemory);
    // Kept as a member, unlike most separators, because the page hides it together with the
    // guidelines group below; otherwise two lines would follow each other.
    line_5 = general_form_separator(groupBoxGeneral, "line_5");
    verticalLayout_6->addWidget(line_5);

    // Built in full, though the page's constructor hides and disables it. The widgets must still
    // exist, since the page's code refers to them.
    groupBoxGuidelines = new QGroupBox(groupBoxGeneral);
    groupBoxGuidelines->setObjectName("groupBoxGuidelines");
    verticalLayoutGrid = general_form_group_layout(groupBoxGuidelines, "verticalLayoutGrid");
    auto* verticalLayout_8 = new QVBoxLayout();
    verticalLayout_8->setObjectName("verticalLayout_8");
    verticalLayout_8->setSpacing(0);
    auto* gridLayout_3 = new QGridLayout();
    gridLayout_3->setObjectName("gridLayout_3");
    gridLayout_3->setHorizontalSpacing(0);
    gridLayout_3->setVerticalSpacing(0);
    spinboxHorizontalLines = general_form_spinbox(groupBoxGuidelines, "spinboxHorizontalLines", 1, 100);
    labelVerticalLines = general_form_label(groupBoxGuidelines, "labelVerticalLines", 60);
    // A fixed width policy keeps the label from growing, so the spin box stays next to it and the
    // spare width goes to the spacer.
    labelVerticalLines->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    spinboxVerticalLines = general_form_spinbox(groupBoxGuidelines, "spinboxVerticalLines", 1, 100);
    labelHorizontalLines = general_form_label(groupBoxGuidelines, "labelHorizontalLines", 60);
    labelHorizontalLines->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Made directly because general_form_fixed_spacer cannot stretch: this one is at least about
    // 120 wide by preference and takes what the row has left.
    auto* horizontalSpacerGrid = new QSpacerItem(120, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_3->addWidget(labelHorizontalLines, 0, 0);
    gridLayout_3->addWidget(spinboxHorizontalLines, 0, 1);
    gridLayout_3->addItem(horizontalSpacerGrid, 0, 2);
    gridLayout_3->addWidget(labelVerticalLines, 1, 0);
    gridLayout_3->addWidget(spinboxVerticalLines, 1, 1);
    verticalLayout_8->addLayout(gridLayout_3);
    verticalLayoutGrid->addLayout(verticalLayout_8);
    verticalLayout_6->addWidget(groupBoxGuidelines);
    auto* line_6 = general_form_separator(groupBoxGeneral, "line_6");
    verticalLayout_6->addWidget(line_6);

    groupBox_6 = new QGroupBox(groupBoxGeneral);
    groupBox_6->setObjectName("groupBox_6");
    verticalLayoutLanguage = general_form_group_layout(groupBox_6, "verticalLayoutLanguage");
    auto* verticalLayout_11 = new QVBoxLayout();
    verticalLayout_11->setObjectName("verticalLayout_11");
    auto* horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName("horizontalLayout_5");
    horizontalLayout_5->setSpacing(0);
    // Left empty on purpose: the page's FillLanguages adds the names only while the count is 0, so
    // an item added here would keep the real list out.
    comboBoxLanguage = new QComboBox(groupBox_6);
    comboBoxLanguage->setObjectName("comboBoxLanguage");
    auto* horizontalSpacerLanguage = general_form_fixed_spacer(92, 20);
    horizontalLayout_5->addWidget(comboBoxLanguage);
    horizontalLayout_5->addItem(horizontalSpacerLanguage);
    verticalLayout_11->addLayout(horizontalLayout_5);
    checkBoxLanguageAutoUpdate = new QCheckBox(groupBox_6);
    checkBoxLanguageAutoUpdate->setObjectName("checkBoxLanguageAutoUpdate");
    verticalLayout_11->addWidget(checkBoxLanguageAutoUpdate);
    verticalLayoutLanguage->addLayout(verticalLayout_11);
    verticalLayout_6->addWidget(groupBox_6);

    auto* lineOnline = general_form_separator(groupBoxGeneral, "lineOnline");
    verticalLayout_6->addWidget(lineOnline);
    groupBoxOnline = new QGroupBox(groupBoxGeneral);
    groupBoxOnline->setObjectName("groupBoxOnline");
    auto* verticalLayoutOnline = general_form_group_layout(groupBoxOnline, "verticalLayoutOnline");
    auto* horizontalLayoutEmail = new QHBoxLayout();
    horizontalLayoutEmail->setObjectName("horizontalLayoutEmail");
    labelUserEmail = new QLabel(groupBoxOnline);
    labelUserEmail->setObjectName("labelUserEmail");
    editUserEmail = new QLineEdit(groupBoxOnline);
    editUserEmail->setObjectName("editUserEmail");
    // Needs both widgets to exist. The label's text has no ampersand, so there is no shortcut key,
    // but the link still lets accessibility tools name the field by its label.
    labelUserEmail->setBuddy(editUserEmail);
    horizontalLayoutEmail->addWidget(labelUserEmail);
    horizontalLayoutEmail->addWidget(editUserEmail);
    verticalLayoutOnline->addLayout(horizontalLayoutEmail);
    verticalLayout_6->addWidget(groupBoxOnline);

    // Takes the spare height of a tall window, so the groups stay packed at the top instead of
    // spreading out.
    auto* verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_6->addItem(verticalSpacer);
    horizontalLayout_4->addWidget(groupBoxGeneral);

    // Has to wait until the last widget is made, because it uses the member pointers without
    // testing them.
    retranslateUi(form);
    // Finds the form's children by object name and connects them to slots such as
    // on_sliderDpi_valueChanged, so it must follow the naming and parenting of all of them. Being
    // last also keeps the setValue calls above from running a slot too early: the page fills its
    // list of scales only after setupUi returns, and a lookup in the empty list would throw.
    QMetaObject::connectSlotsByName(form);
}

// Holds the texts apart from the construction, so it can run again on the same widgets. A repeated
// call also puts the initial texts back into the scale and memory labels, so their real values
// must be shown anew afterwards. The context string has to stay the same as the one the
// translations are filed under.
void Ui_DialogPreferencesPageGeneral::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Form"));
    groupBoxGeneral->setTitle(QString());
    groupBox->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Startup Screen"));
    checkboxShowNewArtwork->setText(QCoreApplication::translate(
        "DialogPreferencesPageGeneral", "Show \"New Artwork\" dialog at application startup"));
    groupBox_2->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Interface"));
    labelDpi->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "Scale"));
    // Stands only until the page shows the real scale through on_sliderDpi_valueChanged.
    labelDpiVal->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "100%"));
    groupBoxCanvas->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Canvas"));
    checkboxZoomAtCursor->setText(
        QCoreApplication::translate("DialogPreferencesPageGeneral", "Zoom at cursor"));
    groupBox_4->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Jpeg Options"));
    labelJpegQuality->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "Quality"));
    groupBox_3->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Edit Box Sensitivity"));
    labelMouseMoveSensitivity->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "Mouse"));
    labelTabletMoveSensitivity->setText(
        QCoreApplication::translate("DialogPreferencesPageGeneral", "Tablet"));
    groupBoxMemory_2->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Brush engine"));
    radioBrushEngineCPU->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "CPU"));
    radioBrushEngineGPU->setText(
        QCoreApplication::translate("DialogPreferencesPageGeneral", "GPU (experimental)"));
    groupBoxMemory->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Memory"));
    label_3->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "Total"));
    // The "%d" is not filled in by anything here: the page replaces the whole text of this and the
    // other two memory labels with a finished figure.
    labelRamUsed->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "%d MB"));
    label_4->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "Available"));
    labelRamTotal->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "%d MB"));
    labelMemoryMaxUsed->setText(
        QCoreApplication::translate("DialogPreferencesPageGeneral", "Program memory limit"));
    labelRamAvail->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "%d MB"));
    // The limit is weighed against the whole program, not the undo steps alone: said where it is set (a
    // line of its own would widen the page past the screen at large scales).
    const QString limitTip = QCoreApplication::translate(
        "DialogPreferencesPageGeneral",
        "The memory the whole program may use: past it, the oldest undo steps are let go.");
    // The caption and the slider get the same string, so the explanation appears over either one.
    labelMemoryMaxUsed->setToolTip(limitTip);
    sliderMemory->setToolTip(limitTip);
    groupBoxGuidelines->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Grid"));
    labelVerticalLines->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "Vertical"));
    labelHorizontalLines->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "Horizontal"));
    groupBox_6->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Language"));
    checkBoxLanguageAutoUpdate->setText(
        QCoreApplication::translate("DialogPreferencesPageGeneral", "Update languages automatically"));
    groupBoxOnline->setTitle(QCoreApplication::translate("DialogPreferencesPageGeneral", "Online"));
    labelUserEmail->setText(QCoreApplication::translate("DialogPreferencesPageGeneral", "Your email:"));
}
