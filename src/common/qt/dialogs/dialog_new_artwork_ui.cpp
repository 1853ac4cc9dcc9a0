/*
 * Builds the size dialog's form in code: one setup pass creates the widgets, nests them in layouts
 * from top to bottom, sets starting values and tab order, then writes the texts and links slots.
 * The small factories give repeated kinds of widget the same settings and an object name equal to
 * the member's name. Those names matter because the dialog's on_name_signal slots are found
 * through them when setup ends. Widgets belong to the dialog through Qt parenthood, so the
 * pointers kept here are valid while the dialog lives. Translated texts stand apart in their own
 * method, which needs the finished form and can be run again.
 */
#include "qt/dialogs/dialog_new_artwork_ui.h"

#include "qt/widgets/ui_utils.h"

#include <QCoreApplication>
#include <QFont>
#include <QIcon>

namespace {

// The shape also picks the size policy inside QFrame, so a line stays thin across and stretches
// along its direction without more settings. Callers pass the frame to be hidden as parent when
// the line has to vanish with it.
QFrame* make_line(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The label starts empty; its wording comes from retranslateUi, so a new label needs a line there
// too.
QLabel* make_label(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The layout is made without a parent and gets one when the caller hands it to addLayout; until
// then nobody else owns it. A negative spacing means the style's own spacing is kept, which is why
// setSpacing is skipped rather than called with 0, which would close the gaps.
template <class L> L* make_layout(const char* name, int spacing)
{
    auto* layout = new L();
    layout->setObjectName(QString::fromLatin1(name));
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return layout;
}

// Takes up spare width, so what stands before it in a row stays at the left. The 40 by 20 is only
// a size hint. The caller must add the item to a layout, which then owns it; a spacer has no
// parent widget to delete it.
QSpacerItem* horizontal_spacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The upright counterpart: it takes up spare height below a column's widgets and keeps them at the
// top.
QSpacerItem* vertical_spacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Both sides of the picture use this, so width and height start with the same limits and
// precision. The range includes 0, so code that receives the value or divides by it has to reckon
// with an empty side.
DoubleSpinbox* make_size_field(QWidget* parent, const char* name)
{
    auto* box = new DoubleSpinbox(parent, SpinboxStepMode::Linear);
    box->setObjectName(QString::fromLatin1(name));
    fit_box_to_values(box);
    box->setFocusPolicy(Qt::WheelFocus);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // With tracking on, valueChanged comes at each keystroke: typing 1200 into an emptied field
    // reports 1, 12, 120 and 1200. The dialog's slots therefore see half-typed sizes, not just the
    // finished one.
    box->setKeyboardTracking(true);
    // Two decimals are coarser than a pixel in the physical units: at 300 DPI a step of 0.01 cm is
    // about 1.18 pixels and 0.01 inch is 3 pixels. A shown size alone thus cannot name each pixel
    // count.
    box->setDecimals(2);
    // The range has to be widened before the value is set: QDoubleSpinBox starts with an upper
    // limit of 99.99 and would cut 800 down to it.
    box->setRange(0.0, 10000.0);
    box->setValue(800.0);
    return box;
}

// Making the button also enrols it in the group, which is exclusive by default. A change of unit
// therefore sends buttonToggled twice, once with false for the button left and once with true for
// the one chosen.
QRadioButton* make_unit_button(QWidget* parent, const char* name, QButtonGroup* group)
{
    auto* button = new QRadioButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::ClickFocus);
    // No unit is chosen by the form itself. Until the dialog checks a button, the group's
    // checkedId() is -1.
    button->setChecked(false);
    group->addButton(button);
    return button;
}

QPushButton* make_preset_button(QWidget* parent, const char* name, const char* icon)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // Fixed in both directions keeps the button at its size hint, so the name field beside it gets
    // the row's spare width.
    button->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    // At least its designed size, and as large as its icon and padding need at a larger interface scale.
    button->setMinimumSize(QSize(24, 24));
    button->setFocusPolicy(Qt::WheelFocus);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    return button;
}

} // namespace

// Call it once, on a dialog that has no layout yet: Qt refuses a second layout on the same widget.
// The order of the blocks is the order on screen, since each one is appended to verticalLayout.
// Optional parts sit in plain QWidget frames, so an owner can hide a whole part with one call and
// the layout closes the gap.
void Ui_DialogNewArtworkBase::setupUi(QDialog* dialog)
{
    // A name given before setup is kept, so a variant of the dialog can carry its own.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DialogNewArtworkBase"));
    // A starting size only: the layout can still enforce a larger minimum, and the user can resize
    // the dialog.
    dialog->resize(520, 500);

    // The button group comes first so that the unit buttons can join it as they are made; the form
    // adds them without ids, so the group numbers them -2, -3, -4.
    buttonGroup = new QButtonGroup(dialog);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));

    // Passing the dialog to the constructor installs this as its main layout. Layouts from
    // make_layout are nested below it instead.
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(8);

    // 2. Size fields, DPI, units and the size info.
    horizontalLayoutTop = make_layout<QHBoxLayout>("horizontalLayoutTop", 12);
    // A margin of -1 means "not set". In a nested layout like this one that counts as 0, while in
    // a layout installed directly on a widget it becomes the style's margin.
    horizontalLayoutTop->setContentsMargins(0, -1, 0, 0);
    verticalLayoutSize = make_layout<QVBoxLayout>("verticalLayoutSize", 4);
    verticalLayoutSize->setContentsMargins(-1, 0, 0, -1);
    labelSize = make_label(dialog, "labelSize");
    labelSize->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    verticalLayoutSize->addWidget(labelSize);

    horizontalLayoutSizeRow = make_layout<QHBoxLayout>("horizontalLayoutSizeRow", 6);
    horizontalLayoutSizeRow->setContentsMargins(-1, -1, 0, 5);
    horizontalLayoutFields = make_layout<QHBoxLayout>("horizontalLayoutFields", 0);
    horizontalLayoutFields->setContentsMargins(-1, -1, 0, -1);
    gridLayout = make_layout<QGridLayout>("gridLayout", -1);
    // Set after make_layout left the spacing alone: the rows touch, while the columns keep the
    // style's gap.
    gridLayout->setVerticalSpacing(0);
    gridLayout->setContentsMargins(-1, -1, -1, 0);
    // In this grid the suffix _2 marks the height row: label_2 and labelUnits_2 go to row 1, label
    // and labelUnits to row 0. Both unit labels have to change together when the unit does.
    labelUnits_2 = make_label(dialog, "labelUnits_2");
    // Minimum makes the size hint the smallest width, so the layout does not squeeze the unit's
    // text when a longer word replaces a shorter one.
    labelUnits_2->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
    label = make_label(dialog, "label");
    label_2 = make_label(dialog, "label_2");
    labelUnits = make_label(dialog, "labelUnits");
    labelUnits->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
    spinboxWidth = make_size_field(dialog, "spinboxWidth");
    spinboxHeight = make_size_field(dialog, "spinboxHeight");
    gridLayout->addWidget(label, 0, 0, 1, 1);
    gridLayout->addWidget(spinboxWidth, 0, 1, 1, 1);
    gridLayout->addWidget(labelUnits, 0, 2, 1, 1);
    gridLayout->addWidget(label_2, 1, 0, 1, 1);
    gridLayout->addWidget(spinboxHeight, 1, 1, 1, 1);
    gridLayout->addWidget(labelUnits_2, 1, 2, 1, 1);
    horizontalLayoutFields->addLayout(gridLayout);
    switchWidthHeight = new QPushButton(dialog);
    switchWidthHeight->setObjectName(QStringLiteral("switchWidthHeight"));
    switchWidthHeight->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    switchWidthHeight->setMaximumSize(QSize(16, 40));
    // Without focus of its own, a click on the swap button leaves the cursor in the field being
    // edited.
    switchWidthHeight->setFocusPolicy(Qt::NoFocus);
    switchWidthHeight->setIcon(QIcon(QStringLiteral(":/icons/final/hires/swap.png")));
    horizontalLayoutFields->addWidget(switchWidthHeight);
    horizontalLayoutSizeRow->addLayout(horizontalLayoutFields);

    line = make_line(dialog, "line", QFrame::VLine);
    horizontalLayoutSizeRow->addWidget(line);

    verticalLayoutDpi = make_layout<QVBoxLayout>("verticalLayoutDpi", -1);
    verticalLayoutDpi->setContentsMargins(0, -1, 0, 0);
    horizontalLayoutDpi = make_layout<QHBoxLayout>("horizontalLayoutDpi", -1);
    horizontalLayoutDpi->setContentsMargins(-1, 1, 0, 25);
    label_5 = make_label(dialog, "label_5");
    label_5->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    spinboxDpi = new Spinbox(dialog, SpinboxStepMode::Linear);
    spinboxDpi->setObjectName(QStringLiteral("spinboxDpi"));
    spinboxDpi->setFocusPolicy(Qt::WheelFocus);
    spinboxDpi->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The lower limit of 1 keeps a resolution read from this box usable as a divisor: 800 pixels
    // at 300 DPI are 800 / 300, about 2.67 inches.
    spinboxDpi->setRange(1, 9999);
    horizontalLayoutDpi->addWidget(label_5);
    horizontalLayoutDpi->addWidget(spinboxDpi);
    verticalLayoutDpi->addLayout(horizontalLayoutDpi);
    horizontalLayoutSizeRow->addLayout(verticalLayoutDpi);

    line_2 = make_line(dialog, "line_2", QFrame::VLine);
    horizontalLayoutSizeRow->addWidget(line_2);

    layoutUnits = make_layout<QVBoxLayout>("layoutUnits", 0);
    layoutUnits->setContentsMargins(-1, -1, 0, 0);
    // The creation order fixes the ids: pixel gets -2, cm -3 and inch -4, and
    // on_buttonGroup_buttonToggled receives these numbers. Swapping these calls or putting a new
    // unit between them would shift the ids; a further unit belongs after the three.
    radiobuttonPx = make_unit_button(dialog, "radiobuttonPx", buttonGroup);
    radiobuttonCm = make_unit_button(dialog, "radiobuttonCm", buttonGroup);
    radiobuttonInch = make_unit_button(dialog, "radiobuttonInch", buttonGroup);
    layoutUnits->addWidget(radiobuttonPx);
    layoutUnits->addWidget(radiobuttonCm);
    layoutUnits->addWidget(radiobuttonInch);
    horizontalLayoutSizeRow->addLayout(layoutUnits);
    horizontalSpacer = horizontal_spacer();
    horizontalLayoutSizeRow->addItem(horizontalSpacer);
    verticalLayoutSize->addLayout(horizontalLayoutSizeRow);
    horizontalLayoutTop->addLayout(verticalLayoutSize);

    line_4 = make_line(dialog, "line_4", QFrame::VLine);
    horizontalLayoutTop->addWidget(line_4);

    verticalLayoutInfo = make_layout<QVBoxLayout>("verticalLayoutInfo", 6);
    verticalLayoutInfo->setContentsMargins(-1, -1, 3, 3);
    labelSizeInfo = make_label(dialog, "labelSizeInfo");
    // Keeps the column from narrowing when the figures are short, so the row shifts less as the
    // size is edited.
    labelSizeInfo->setMinimumWidth(130);
    labelSizeInfo->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    verticalLayoutInfo->addWidget(labelSizeInfo);
    verticalLayoutInfoLabels = make_layout<QVBoxLayout>("verticalLayoutInfoLabels", 0);
    verticalLayoutInfoLabels->setContentsMargins(-1, -1, -1, 0);
    labelSizeInfoPx = make_label(dialog, "labelSizeInfoPx");
    labelSizeInfoCm = make_label(dialog, "labelSizeInfoCm");
    labelSizeInfoInch = make_label(dialog, "labelSizeInfoInch");
    verticalLayoutInfoLabels->addWidget(labelSizeInfoPx);
    verticalLayoutInfoLabels->addWidget(labelSizeInfoCm);
    verticalLayoutInfoLabels->addWidget(labelSizeInfoInch);
    verticalLayoutInfo->addLayout(verticalLayoutInfoLabels);
    horizontalLayoutTop->addLayout(verticalLayoutInfo);
    verticalLayout->addLayout(horizontalLayoutTop);

    // 3.
    line_3 = make_line(dialog, "line_3", QFrame::HLine);
    verticalLayout->addWidget(line_3);

    // 4. Aspect lock and the scene variant's choice.
    frameResize = new QWidget(dialog);
    frameResize->setObjectName(QStringLiteral("frameResize"));
    layoutResize = new QVBoxLayout(frameResize);
    layoutResize->setObjectName(QStringLiteral("layoutResize"));
    layoutResize->setSpacing(10);
    layoutResize->setContentsMargins(0, 0, 0, 0);
    verticalLayoutChecks = make_layout<QVBoxLayout>("verticalLayoutChecks", 4);
    verticalLayoutChecks->setContentsMargins(10, -1, -1, 0);
    checkboxKeepAspectRatio = new QCheckBox(frameResize);
    checkboxKeepAspectRatio->setObjectName(QStringLiteral("checkboxKeepAspectRatio"));
    checkboxKeepAspectRatio->setFocusPolicy(Qt::ClickFocus);
    // The lock starts off here; a variant that wants it on has to check it after setup.
    checkboxKeepAspectRatio->setChecked(false);
    checkboxScaleMagnets = new QCheckBox(frameResize);
    checkboxScaleMagnets->setObjectName(QStringLiteral("checkboxScaleMagnets"));
    checkboxScaleMagnets->setFocusPolicy(Qt::ClickFocus);
    checkboxScaleMagnets->setChecked(true);
    verticalLayoutChecks->addWidget(checkboxKeepAspectRatio);
    verticalLayoutChecks->addWidget(checkboxScaleMagnets);
    layoutResize->addLayout(verticalLayoutChecks);
    labelUndoInfo = new QLabel(frameResize);
    labelUndoInfo->setObjectName(QStringLiteral("labelUndoInfo"));
    // A default QFont is the application's font, so only the size differs from the other labels.
    // The size is in points and so follows the screen's resolution.
    QFont small;
    small.setPointSize(7);
    labelUndoInfo->setFont(small);
    layoutResize->addWidget(labelUndoInfo);
    lineFrameResize = make_line(frameResize, "lineFrameResize", QFrame::HLine);
    layoutResize->addWidget(lineFrameResize);
    verticalLayout->addWidget(frameResize);

    // 5. Playback (hidden by every owner).
    framePlayback = new QWidget(dialog);
    framePlayback->setObjectName(QStringLiteral("framePlayback"));
    verticalLayoutPlayback = new QVBoxLayout(framePlayback);
    verticalLayoutPlayback->setObjectName(QStringLiteral("verticalLayoutPlayback"));
    verticalLayoutPlayback->setSpacing(10);
    verticalLayoutPlayback->setContentsMargins(0, 0, 0, 0);
    horizontalLayoutPlayback = make_layout<QHBoxLayout>("horizontalLayoutPlayback", -1);
    label_11 = make_label(framePlayback, "label_11");
    comboboxPlayback = new ComboBoxBase(framePlayback);
    comboboxPlayback->setObjectName(QStringLiteral("comboboxPlayback"));
    comboboxPlayback->setMinimumWidth(25);
    comboboxPlayback->setFocusPolicy(Qt::ClickFocus);
    comboboxPlayback->setEditable(true);
    // A speed typed by hand stays in the edit field and is not added to the list. The list itself
    // gets no entries during setup.
    comboboxPlayback->setInsertPolicy(QComboBox::NoInsert);
    label_12 = make_label(framePlayback, "label_12");
    horizontalSpacer_2 = horizontal_spacer();
    checkboxLoopAnim = new QCheckBox(framePlayback);
    checkboxLoopAnim->setObjectName(QStringLiteral("checkboxLoopAnim"));
    checkboxLoopAnim->setFocusPolicy(Qt::ClickFocus);
    // Hiding the frame does not alter the box: its state can still be read and stays checked until
    // something changes it.
    checkboxLoopAnim->setChecked(true);
    horizontalSpacer_3 = horizontal_spacer();
    horizontalLayoutPlayback->addWidget(label_11);
    horizontalLayoutPlayback->addWidget(comboboxPlayback);
    horizontalLayoutPlayback->addWidget(label_12);
    horizontalLayoutPlayback->addItem(horizontalSpacer_2);
    horizontalLayoutPlayback->addWidget(checkboxLoopAnim);
    horizontalLayoutPlayback->addItem(horizontalSpacer_3);
    verticalLayoutPlayback->addLayout(horizontalLayoutPlayback);
    line_5 = make_line(framePlayback, "line_5", QFrame::HLine);
    verticalLayoutPlayback->addWidget(line_5);
    verticalLayout->addWidget(framePlayback);

    // 6. Safe boundary.
    frameSafeBoundary = new QWidget(dialog);
    frameSafeBoundary->setObjectName(QStringLiteral("frameSafeBoundary"));
    horizontalLayoutSafeBoundary = new QHBoxLayout(frameSafeBoundary);
    horizontalLayoutSafeBoundary->setObjectName(QStringLiteral("horizontalLayoutSafeBoundary"));
    horizontalLayoutSafeBoundary->setContentsMargins(0, 0, 0, 0);
    label_6 = make_label(frameSafeBoundary, "label_6");
    spinboxSafeBoundary = new Spinbox(frameSafeBoundary, SpinboxStepMode::Linear);
    spinboxSafeBoundary->setObjectName(QStringLiteral("spinboxSafeBoundary"));
    spinboxSafeBoundary->setFocusPolicy(Qt::WheelFocus);
    // Must come before setValue: under QSpinBox's default maximum of 99 the starting value of 100
    // would become 99.
    spinboxSafeBoundary->setMaximum(99999);
    spinboxSafeBoundary->setValue(100);
    label_9 = make_label(frameSafeBoundary, "label_9");
    horizontalSpacer_4 = horizontal_spacer();
    horizontalLayoutSafeBoundary->addWidget(label_6);
    horizontalLayoutSafeBoundary->addWidget(spinboxSafeBoundary);
    horizontalLayoutSafeBoundary->addWidget(label_9);
    horizontalLayoutSafeBoundary->addItem(horizontalSpacer_4);
    verticalLayout->addWidget(frameSafeBoundary);

    // 7. Presets, background colour and paper.
    frameBgPaper = new QWidget(dialog);
    frameBgPaper->setObjectName(QStringLiteral("frameBgPaper"));
    frameBgPaper->setEnabled(true);
    frameBgPaper->setMinimumSize(QSize(320, 88));
    horizontalLayoutBgPaper = new QHBoxLayout(frameBgPaper);
    horizontalLayoutBgPaper->setObjectName(QStringLiteral("horizontalLayoutBgPaper"));
    horizontalLayoutBgPaper->setSpacing(15);
    horizontalLayoutBgPaper->setContentsMargins(1, 1, 1, 10);
    verticalLayoutPresets = make_layout<QVBoxLayout>("verticalLayoutPresets", 6);
    verticalLayoutPresets->setContentsMargins(0, -1, -1, -1);
    label_7 = make_label(frameBgPaper, "label_7");
    label_7->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    listWidgetPreset = new ListWidget(frameBgPaper);
    listWidgetPreset->setObjectName(QStringLiteral("listWidgetPreset"));
    listWidgetPreset->setFocusPolicy(Qt::ClickFocus);
    // Entries cannot be renamed in place; a preset's name is typed into lineEditPreset instead.
    listWidgetPreset->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listWidgetPreset->setSelectionBehavior(QAbstractItemView::SelectRows);
    listWidgetPreset->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listWidgetPreset->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalLayoutPresetButtons = make_layout<QHBoxLayout>("horizontalLayoutPresetButtons", 4);
    horizontalLayoutPresetButtons->setContentsMargins(-1, 0, -1, -1);
    lineEditPreset = new QLineEdit(frameBgPaper);
    lineEditPreset->setObjectName(QStringLiteral("lineEditPreset"));
    lineEditPreset->setFocusPolicy(Qt::WheelFocus);
    buttonNewPreset = make_preset_button(frameBgPaper, "buttonNewPreset", ":/icons/final/hires/add-2.png");
    buttonNewPreset->setFlat(false);
    buttonRemovePreset =
        make_preset_button(frameBgPaper, "buttonRemovePreset", ":/icons/final/hires/remove-2.png");
    horizontalLayoutPresetButtons->addWidget(lineEditPreset);
    horizontalLayoutPresetButtons->addWidget(buttonNewPreset);
    horizontalLayoutPresetButtons->addWidget(buttonRemovePreset);
    verticalLayoutPresets->addWidget(label_7);
    verticalLayoutPresets->addWidget(listWidgetPreset);
    verticalLayoutPresets->addLayout(horizontalLayoutPresetButtons);
    horizontalLayoutBgPaper->addLayout(verticalLayoutPresets);

    // Colour and paper get a frame each inside frameBgPaper, so either can be hidden while the
    // preset list stays.
    frameBgColor = new QWidget(frameBgPaper);
    frameBgColor->setObjectName(QStringLiteral("frameBgColor"));
    verticalLayoutBgColor = new QVBoxLayout(frameBgColor);
    verticalLayoutBgColor->setObjectName(QStringLiteral("verticalLayoutBgColor"));
    verticalLayoutBgColor->setContentsMargins(-1, -1, 10, -1);
    label_3 = make_label(frameBgColor, "label_3");
    // Created without entries. The slot and BackgroundColorOf work with the position in this list,
    // so whoever fills it must keep the order in step with that function. Its activated signal
    // comes from a user's choice, not from setCurrentIndex.
    comboboxBgColor = new ComboBoxBase(frameBgColor);
    comboboxBgColor->setObjectName(QStringLiteral("comboboxBgColor"));
    comboboxBgColor->setFocusPolicy(Qt::ClickFocus);
    comboboxBgColor->setEditable(false);
    buttonBgColor = new ColorButton(frameBgColor);
    buttonBgColor->setObjectName(QStringLiteral("buttonBgColor"));
    // Equal minimum and maximum heights pin the button at 32 pixels, while its width is free to
    // follow the column.
    buttonBgColor->setMinimumSize(QSize(0, 32));
    buttonBgColor->setMaximumSize(QSize(10000, 32));
    buttonBgColor->setFocusPolicy(Qt::ClickFocus);
    verticalSpacer = vertical_spacer();
    verticalLayoutBgColor->addWidget(label_3);
    verticalLayoutBgColor->addWidget(comboboxBgColor);
    verticalLayoutBgColor->addWidget(buttonBgColor);
    verticalLayoutBgColor->addItem(verticalSpacer);
    horizontalLayoutBgPaper->addWidget(frameBgColor);

    framePaperSelect = new QWidget(frameBgPaper);
    framePaperSelect->setObjectName(QStringLiteral("framePaperSelect"));
    verticalLayoutPaper = new QVBoxLayout(framePaperSelect);
    verticalLayoutPaper->setObjectName(QStringLiteral("verticalLayoutPaper"));
    verticalLayoutPaper->setSpacing(6);
    verticalLayoutPaper->setContentsMargins(-1, -1, 10, -1);
    label_10 = make_label(framePaperSelect, "label_10");
    label_10->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    label_10->setMinimumSize(QSize(0, 0));
    label_10->setMaximumSize(QSize(1000, 1000));
    label_10->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    buttonBgPaper = new QPushButton(framePaperSelect);
    buttonBgPaper->setObjectName(QStringLiteral("buttonBgPaper"));
    // Both limits are the same, so the button stays an 86 by 86 square whatever icon is put on it.
    buttonBgPaper->setMinimumSize(QSize(86, 86));
    buttonBgPaper->setMaximumSize(QSize(86, 86));
    buttonBgPaper->setFocusPolicy(Qt::ClickFocus);
    verticalSpacer_2 = vertical_spacer();
    verticalLayoutPaper->addWidget(label_10);
    verticalLayoutPaper->addWidget(buttonBgPaper);
    verticalLayoutPaper->addItem(verticalSpacer_2);
    horizontalLayoutBgPaper->addWidget(framePaperSelect);
    verticalLayout->addWidget(frameBgPaper);

    // 8.
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
    buttonBox->setMinimumSize(QSize(0, 0));
    buttonBox->setMaximumSize(QSize(100000, 100000));
    buttonBox->setFocusPolicy(Qt::WheelFocus);
    buttonBox->setOrientation(Qt::Horizontal);
    // Qt supplies the wording of these two and orders them as the platform does, so retranslateUi
    // leaves them out. Setup does not tie the box's accepted and rejected signals to the dialog;
    // the link by name brings the clicks to on_buttonBox_clicked, which has to act on them.
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

    // Each call puts its second widget right after its first, so the calls form a chain and must
    // run in this order. Widgets with ClickFocus are passed over by Tab although they are listed:
    // from the safe boundary it goes to the preset's name field, not to the list. Hidden widgets
    // are skipped as well.
    QWidget::setTabOrder(spinboxWidth, spinboxHeight);
    QWidget::setTabOrder(spinboxHeight, spinboxDpi);
    QWidget::setTabOrder(spinboxDpi, spinboxSafeBoundary);
    QWidget::setTabOrder(spinboxSafeBoundary, listWidgetPreset);
    QWidget::setTabOrder(listWidgetPreset, lineEditPreset);
    QWidget::setTabOrder(lineEditPreset, buttonNewPreset);
    QWidget::setTabOrder(buttonNewPreset, buttonRemovePreset);
    QWidget::setTabOrder(buttonRemovePreset, buttonBox);
    QWidget::setTabOrder(buttonBox, comboboxBgColor);
    QWidget::setTabOrder(comboboxBgColor, comboboxPlayback);

    // Only possible now, because it dereferences widgets from each block above.
    retranslateUi(dialog);
    // Has to stay last. It searches the dialog's children, at any depth, by object name, so a
    // widget made after it would get no slot. Running it late also means the starting values set
    // above, such as the 800 in the width field, do not call slots on a half-built form. Renaming
    // a widget's object name or its slot still compiles but breaks the link, with just a warning
    // at run time.
    QMetaObject::connectSlotsByName(dialog);
}

// The context string equals the dialog class's name, which is also the context of tr() inside that
// class. The English text is the lookup key: changing a letter, or the space that ends "Playback
// speed: ", loses its translation, and the English is then shown.
void Ui_DialogNewArtworkBase::retranslateUi(QDialog* dialog)
{
    // A repeated call puts this title back, so a variant with a title of its own has to set it
    // again afterwards. The same goes for the unit labels, which return to "pixels" whatever unit
    // is checked.
    dialog->setWindowTitle(QCoreApplication::translate("DialogNewArtworkBase", "New Artwork"));
    labelSize->setText(QCoreApplication::translate("DialogNewArtworkBase", "Picture Size:"));
    labelUnits_2->setText(QCoreApplication::translate("DialogNewArtworkBase", "pixels"));
    label->setText(QCoreApplication::translate("DialogNewArtworkBase", "Width:"));
    label_2->setText(QCoreApplication::translate("DialogNewArtworkBase", "Height:"));
    labelUnits->setText(QCoreApplication::translate("DialogNewArtworkBase", "pixels"));
    switchWidthHeight->setText(QString());
    label_5->setText(QCoreApplication::translate("DialogNewArtworkBase", "DPI:"));
    radiobuttonPx->setText(QCoreApplication::translate("DialogNewArtworkBase", "pixel"));
    radiobuttonCm->setText(QCoreApplication::translate("DialogNewArtworkBase", "cm"));
    radiobuttonInch->setText(QCoreApplication::translate("DialogNewArtworkBase", "inch"));
    labelSizeInfo->setText(QCoreApplication::translate("DialogNewArtworkBase", "Picture Size Info:"));
    // Placeholders for the three size lines. The dialog must write the real figures before it is
    // shown, and again after a later call of this method.
    labelSizeInfoPx->setText(QCoreApplication::translate("DialogNewArtworkBase", "TextLabel"));
    labelSizeInfoCm->setText(QCoreApplication::translate("DialogNewArtworkBase", "TextLabel"));
    labelSizeInfoInch->setText(QCoreApplication::translate("DialogNewArtworkBase", "TextLabel"));
    checkboxKeepAspectRatio->setText(
        QCoreApplication::translate("DialogNewArtworkBase", "Lock Aspect Ratio"));
    checkboxScaleMagnets->setText(QCoreApplication::translate("DialogNewArtworkBase", "Scale fields"));
    labelUndoInfo->setText(
        QCoreApplication::translate("DialogNewArtworkBase", "Change of image size will clear undo buffer."));
    label_11->setText(QCoreApplication::translate("DialogNewArtworkBase", "Playback speed: "));
    label_12->setText(QCoreApplication::translate("DialogNewArtworkBase", "FPS"));
    checkboxLoopAnim->setText(QCoreApplication::translate("DialogNewArtworkBase", "Playback Looping"));
    label_6->setText(QCoreApplication::translate("DialogNewArtworkBase", "Safe boundary:"));
    label_9->setText(QCoreApplication::translate("DialogNewArtworkBase", "%"));
    label_7->setText(QCoreApplication::translate("DialogNewArtworkBase", "Presets:"));
    // The add and remove buttons carry just an icon, so the tooltip is their only wording.
    buttonNewPreset->setToolTip(QCoreApplication::translate("DialogNewArtworkBase", "Add Preset"));
    buttonNewPreset->setText(QString());
    buttonRemovePreset->setToolTip(QCoreApplication::translate("DialogNewArtworkBase", "Remove Preset"));
    buttonRemovePreset->setText(QString());
    label_3->setText(QCoreApplication::translate("DialogNewArtworkBase", "Background Color:"));
    buttonBgColor->setText(QString());
    label_10->setText(QCoreApplication::translate("DialogNewArtworkBase", "Canvas:"));
    buttonBgPaper->setText(QString());
}
