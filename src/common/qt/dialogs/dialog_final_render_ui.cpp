/*
 * Builds the widget tree of the final render dialog in one pass, then writes its texts, and
 * finally connects its slots by object name. Small helpers carry the repeated steps of size
 * policy, object name, separator line and combo box. The settings go into one column that is moved
 * into a scroll area, while the Render button and the button box stay outside it in the dialog's
 * own layout. The order matters at the end: the widgets must be in the scroll area before the tab
 * order is set, and the texts must be written before the slots are connected. The object names are
 * part of the working code, because the slot connections depend on them.
 */
#include "qt/dialogs/dialog_final_render_ui.h"

#include "qt/widgets/ui_utils.h"

#include <QCoreApplication>
#include <QIcon>

namespace {

// Replaces the whole size policy of a widget. A newly built policy has no height-for-width flag,
// so the flag is read back from the widget's current policy; without that, a widget whose height
// depends on its width would lose this on the way.
void set_policy(QWidget* w, QSizePolicy::Policy h, QSizePolicy::Policy v)
{
    QSizePolicy p(h, v);
    p.setHorizontalStretch(0);
    p.setVerticalStretch(0);
    p.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
    w->setSizePolicy(p);
}

void fixed_width(QWidget* w, int width)
{
    // Equal minimum and maximum width pin the width. The height stays free: 0 is no lower limit
    // and 16777215 is Qt's own largest widget size.
    w->setMinimumSize(QSize(width, 0));
    w->setMaximumSize(QSize(width, 16777215));
}

// A number box as wide as its largest value needs in the font of the interface scale, never narrower
// than the width it was designed with at 100 %.
void number_box(QAbstractSpinBox* box, int width)
{
    fit_box_to_values(box, QSize(width, 0));
}

// Returns the pointer it was given with its exact type, so creation, naming and assignment to a
// member fit in one expression. The name must match the middle part of the slot it serves:
// spinboxCrf is found by on_spinboxCrf_valueChanged, and a misspelt name leaves that slot
// unconnected.
template <class W> W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QFrame* hline(QWidget* parent, const char* name)
{
    auto* f = named(new QFrame(parent), name);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

ComboBoxBase* choice(QWidget* parent, const char* name)
{
    auto* c = named(new ComboBoxBase(parent), name);
    // Click focus keeps the combo boxes out of the Tab sequence, and a mouse wheel turned over one
    // does not move the focus to it.
    c->setFocusPolicy(Qt::ClickFocus);
    return c;
}

} // namespace

// Expects a dialog without a layout and is meant to run once for it, since each call creates a
// full set of widgets. What it creates ends up owned by the dialog, through parent widgets or
// through the layouts.
void Ui_DialogFinalRender::setupUi(QDialog* dialog)
{
    // A name given by the caller is kept. The dialog's own name counts for the connection by name
    // too: on_DialogFinalRender_accepted matches only while the dialog is called
    // DialogFinalRender.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QString::fromUtf8("DialogFinalRender"));
    dialog->resize(573, 658);
    set_policy(dialog, QSizePolicy::Expanding, QSizePolicy::Expanding);
    dialog->setMinimumSize(QSize(320, 650));
    QWidget* d = dialog;

    // Passing the dialog installs this as its top layout. It receives four rows: the scroll area,
    // the row with the Render button, a separator and the button box.
    verticalLayout_2 = named(new QVBoxLayout(dialog), "verticalLayout_2");
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(8, 8, 8, 8);
    // Created without a parent on purpose: a layout can belong to one widget only, and this one is
    // installed on the contents of the scroll area further down. Until then it just collects the
    // settings rows.
    verticalLayout = named(new QVBoxLayout(), "verticalLayout");
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    labelFile = named(new QLabel(d), "labelFile");
    labelFile->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(labelFile);

    gridLayout = named(new QGridLayout(), "gridLayout");
    gridLayout->setSpacing(2);
    lineEditPath = named(new QLineEdit(d), "lineEditPath");
    lineEditPath->setFocusPolicy(Qt::ClickFocus);
    // Read only, so the path can be selected and copied but not typed; a new folder comes in
    // through the button beside it.
    lineEditPath->setReadOnly(true);
    // Row 2, column 2, one row high and four columns wide, so the path covers columns 2 to 5 and
    // leaves column 6 to the folder button. In row 4 the name covers 2 to 4 and the format box 5
    // to 6, which makes both rows end at the same edge.
    gridLayout->addWidget(lineEditPath, 2, 2, 1, 4);
    labelFilename = named(new QLabel(d), "labelFilename");
    labelFilename->setMinimumSize(QSize(60, 0));
    gridLayout->addWidget(labelFilename, 4, 0);
    labelRenderPath = named(new QLabel(d), "labelRenderPath");
    labelRenderPath->setMinimumSize(QSize(60, 0));
    gridLayout->addWidget(labelRenderPath, 2, 0);
    lineEditFilename = named(new QLineEdit(d), "lineEditFilename");
    gridLayout->addWidget(lineEditFilename, 4, 2, 1, 3);
    labelPathFinal = named(new QLabel(d), "labelPathFinal");
    // The label shows a path with a name the user types. Plain text stops Qt from reading a name
    // that looks like markup as rich text.
    labelPathFinal->setTextFormat(Qt::PlainText);
    gridLayout->addWidget(labelPathFinal, 5, 2, 1, 3);
    buttonChangePath = named(new QPushButton(d), "buttonChangePath");
    set_policy(buttonChangePath, QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttonChangePath->setMinimumSize(QSize(22, 22));
    buttonChangePath->setMaximumSize(QSize(22, 22));
    // Without focus, a click on the button leaves the cursor in the field that was being edited.
    buttonChangePath->setFocusPolicy(Qt::NoFocus);
    {
        QIcon icon;
        // The icon comes from the resources built into the program. The button has no text, so if
        // the resource path stops matching, the button is blank and no error is raised.
        icon.addFile(QString::fromUtf8(":/icons/final/hires/folder.png"), QSize(), QIcon::Normal, QIcon::Off);
        buttonChangePath->setIcon(icon);
    }
    gridLayout->addWidget(buttonChangePath, 2, 6);
    comboBoxFormat = choice(d, "comboBoxFormat");
    set_policy(comboBoxFormat, QSizePolicy::Preferred, QSizePolicy::Fixed);
    comboBoxFormat->setMinimumSize(QSize(0, 18));
    comboBoxFormat->setMaxVisibleItems(50);
    // The box takes its width from its entries and follows them when they change; no entries are
    // added in this function.
    comboBoxFormat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    gridLayout->addWidget(comboBoxFormat, 4, 5, 1, 2);
    verticalLayout->addLayout(gridLayout);

    line_3 = hline(d, "line_3");
    verticalLayout->addWidget(line_3);
    labelVideo = named(new QLabel(d), "labelVideo");
    labelVideo->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(labelVideo);

    // The cells are filled in a different order from the one seen on screen. By row number: 0
    // padding, 1 extension, 2 frame rate, 3 a gap, 4 codec, 5 a gap, 6 Basic with the quality. A
    // new row has to be placed by its number, not by its position in the code.
    gridLayout_4 = named(new QGridLayout(), "gridLayout_4");
    gridLayout_4->setSpacing(2);
    // A margin of -1 means not set, so Qt picks its default for it; only the top margin is fixed
    // at 0.
    gridLayout_4->setContentsMargins(-1, 0, -1, -1);
    labelFps = named(new QLabel(d), "labelFps");
    gridLayout_4->addWidget(labelFps, 2, 0);
    labelExt = named(new QLabel(d), "labelExt");
    labelExt->setMinimumSize(QSize(100, 0));
    gridLayout_4->addWidget(labelExt, 1, 0);
    spinboxPadding = named(new Spinbox(d), "spinboxPadding");
    number_box(spinboxPadding, 42);
    // Strong focus accepts Tab and click but not the wheel, which a spin box would otherwise take
    // focus from while the user scrolls past it.
    spinboxPadding->setFocusPolicy(Qt::StrongFocus);
    spinboxPadding->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    spinboxPadding->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spinboxPadding->setMaximum(10);
    spinboxPadding->setValue(5);
    gridLayout_4->addWidget(spinboxPadding, 0, 2);
    labelCodec = named(new QLabel(d), "labelCodec");
    gridLayout_4->addWidget(labelCodec, 4, 0);
    comboBoxExt = choice(d, "comboBoxExt");
    set_policy(comboBoxExt, QSizePolicy::Preferred, QSizePolicy::Fixed);
    comboBoxExt->setMinimumSize(QSize(0, 18));
    comboBoxExt->setMaxVisibleItems(50);
    comboBoxExt->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    gridLayout_4->addWidget(comboBoxExt, 1, 1, 1, 2);
    radioButtonBasic = named(new QRadioButton(d), "radioButtonBasic");
    // The group is no widget and has no place in a layout. The dialog as its parent deletes it and
    // lets the connection by name find its idClicked signal. Buttons added without an id get
    // negative ones from Qt, starting at -2, so Basic is -2 and Advanced, added later, is -3.
    buttonGroupSettings = named(new QButtonGroup(dialog), "buttonGroupSettings");
    buttonGroupSettings->addButton(radioButtonBasic);
    set_policy(radioButtonBasic, QSizePolicy::Preferred, QSizePolicy::Fixed);
    radioButtonBasic->setFocusPolicy(Qt::NoFocus);
    gridLayout_4->addWidget(radioButtonBasic, 6, 0);
    labelPadding = named(new QLabel(d), "labelPadding");
    labelPadding->setMinimumSize(QSize(100, 0));
    gridLayout_4->addWidget(labelPadding, 0, 0);
    horizontalLayout_2 = named(new QHBoxLayout(), "horizontalLayout_2");
    horizontalLayout_2->setSpacing(0);
    spinboxCrf = named(new Spinbox(d), "spinboxCrf");
    number_box(spinboxCrf, 42);
    spinboxCrf->setFocusPolicy(Qt::StrongFocus);
    spinboxCrf->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // When editing ends on a number outside the range, the nearest limit is taken instead of the
    // previous value: with the range 1 to 100, a typed 0 becomes 1.
    spinboxCrf->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spinboxCrf->setMinimum(1);
    spinboxCrf->setMaximum(100);
    horizontalLayout_2->addWidget(spinboxCrf);
    gridLayout_4->addLayout(horizontalLayout_2, 6, 2);
    labelQuality = named(new QLabel(d), "labelQuality");
    labelQuality->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    gridLayout_4->addWidget(labelQuality, 6, 1);
    // Spacers are layout items, not QObjects, so they have no object name and no parent. The
    // layout that receives one owns and deletes it.
    verticalSpacer_codec = new QSpacerItem(10, 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
    gridLayout_4->addItem(verticalSpacer_codec, 5, 0);
    lineEditFps = named(new QLineEdit(d), "lineEditFps");
    set_policy(lineEditFps, QSizePolicy::Preferred, QSizePolicy::Fixed);
    fixed_width(lineEditFps, 42);
    // The hint only asks an on-screen keyboard for digits. It does not restrict what can be typed
    // or pasted, so the text still has to be checked where it is read.
    lineEditFps->setInputMethodHints(Qt::ImhDigitsOnly);
    gridLayout_4->addWidget(lineEditFps, 2, 2);
    labelFps_2 = named(new QLabel(d), "labelFps_2");
    labelFps_2->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    gridLayout_4->addWidget(labelFps_2, 2, 1);
    comboBoxCodec = choice(d, "comboBoxCodec");
    set_policy(comboBoxCodec, QSizePolicy::Preferred, QSizePolicy::Fixed);
    gridLayout_4->addWidget(comboBoxCodec, 4, 2);
    verticalSpacer_fps = new QSpacerItem(20, 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
    gridLayout_4->addItem(verticalSpacer_fps, 3, 0);
    verticalLayout->addLayout(gridLayout_4);

    radioButtonAdvanced = named(new QRadioButton(d), "radioButtonAdvanced");
    // Joining the same group as Basic makes the two exclusive. Neither is checked here, so the
    // dialog has no mode until one is set.
    buttonGroupSettings->addButton(radioButtonAdvanced);
    radioButtonAdvanced->setFocusPolicy(Qt::NoFocus);
    verticalLayout->addWidget(radioButtonAdvanced);

    // The advanced controls are children of this frame and not of the dialog, so disabling or
    // hiding the frame reaches all of them at once.
    frameAdvanced = named(new QFrame(d), "frameAdvanced");
    QWidget* a = frameAdvanced;
    gridLayout_3 = named(new QGridLayout(frameAdvanced), "gridLayout_3");
    gridLayout_3->setHorizontalSpacing(2);
    gridLayout_3->setVerticalSpacing(0);
    gridLayout_3->setContentsMargins(0, 0, 0, 0);
    verticalSpacer_profile = new QSpacerItem(20, 3, QSizePolicy::Minimum, QSizePolicy::Fixed);
    gridLayout_3->addItem(verticalSpacer_profile, 3, 4);
    labelBitrateMax = named(new QLabel(a), "labelBitrateMax");
    gridLayout_3->addWidget(labelBitrateMax, 8, 1, 1, 2);
    comboBoxLevel = choice(a, "comboBoxLevel");
    gridLayout_3->addWidget(comboBoxLevel, 2, 4);
    label_4 = named(new QLabel(a), "label_4");
    gridLayout_3->addWidget(label_4, 7, 1, 1, 2);
    comboBoxBitrateType = choice(a, "comboBoxBitrateType");
    gridLayout_3->addWidget(comboBoxBitrateType, 4, 3, 1, 2);
    spinboxKeyframes = named(new Spinbox(a), "spinboxKeyframes");
    set_policy(spinboxKeyframes, QSizePolicy::Preferred, QSizePolicy::Fixed);
    spinboxKeyframes->setFocusPolicy(Qt::StrongFocus);
    spinboxKeyframes->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinboxKeyframes->setMaximum(300);
    gridLayout_3->addWidget(spinboxKeyframes, 9, 4);
    labelProfile = named(new QLabel(a), "labelProfile");
    gridLayout_3->addWidget(labelProfile, 2, 1);
    // A fixed 20 pixel column 0 indents the advanced settings below their radio button. The
    // controls therefore start at column 1.
    horizontalSpacer_indent = new QSpacerItem(20, 2, QSizePolicy::Fixed, QSizePolicy::Minimum);
    gridLayout_3->addItem(horizontalSpacer_indent, 2, 0);
    labelLevel = named(new QLabel(a), "labelLevel");
    labelLevel->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    gridLayout_3->addWidget(labelLevel, 2, 3);
    // The object name is plain checkBox, and on_checkBox_toggled relies on it; renaming one
    // without the other cuts the connection.
    checkBox = named(new QCheckBox(a), "checkBox");
    checkBox->setFocusPolicy(Qt::ClickFocus);
    gridLayout_3->addWidget(checkBox, 9, 1, 1, 2);
    label_3 = named(new QLabel(a), "label_3");
    gridLayout_3->addWidget(label_3, 4, 1, 1, 2);
    verticalSpacer_bitrate = new QSpacerItem(20, 3, QSizePolicy::Minimum, QSizePolicy::Fixed);
    gridLayout_3->addItem(verticalSpacer_bitrate, 5, 4);
    // No range is set here for the bitrate boxes or their sliders, so they start with the defaults
    // of their classes. Slider and box share a grid row, but this function makes no link between
    // their values.
    spinboxBitrateMax = named(new Spinbox(a), "spinboxBitrateMax");
    set_policy(spinboxBitrateMax, QSizePolicy::Preferred, QSizePolicy::Fixed);
    spinboxBitrateMax->setFocusPolicy(Qt::StrongFocus);
    spinboxBitrateMax->setButtonSymbols(QAbstractSpinBox::NoButtons);
    gridLayout_3->addWidget(spinboxBitrateMax, 8, 4);
    sliderBitrateTarget = named(new QSliderClickNGo(a), "sliderBitrateTarget");
    // The slider expands sideways while the box next to it only prefers its width, so extra dialog
    // width goes to the slider.
    set_policy(sliderBitrateTarget, QSizePolicy::Expanding, QSizePolicy::Minimum);
    sliderBitrateTarget->setFocusPolicy(Qt::ClickFocus);
    sliderBitrateTarget->setOrientation(Qt::Horizontal);
    gridLayout_3->addWidget(sliderBitrateTarget, 7, 3);
    spinboxBitrateTarget = named(new Spinbox(a), "spinboxBitrateTarget");
    set_policy(spinboxBitrateTarget, QSizePolicy::Preferred, QSizePolicy::Fixed);
    spinboxBitrateTarget->setFocusPolicy(Qt::StrongFocus);
    spinboxBitrateTarget->setButtonSymbols(QAbstractSpinBox::NoButtons);
    gridLayout_3->addWidget(spinboxBitrateTarget, 7, 4);
    sliderBitrateMax = named(new QSliderClickNGo(a), "sliderBitrateMax");
    set_policy(sliderBitrateMax, QSizePolicy::Expanding, QSizePolicy::Minimum);
    sliderBitrateMax->setFocusPolicy(Qt::ClickFocus);
    sliderBitrateMax->setOrientation(Qt::Horizontal);
    gridLayout_3->addWidget(sliderBitrateMax, 8, 3);
    checkBoxLossless = named(new QCheckBox(a), "checkBoxLossless");
    gridLayout_3->addWidget(checkBoxLossless, 10, 1, 1, 2);
    comboBoxProfile = choice(a, "comboBoxProfile");
    set_policy(comboBoxProfile, QSizePolicy::Preferred, QSizePolicy::Fixed);
    comboBoxProfile->setMinimumSize(QSize(85, 0));
    gridLayout_3->addWidget(comboBoxProfile, 2, 2);
    verticalLayout->addWidget(frameAdvanced);

    line_2 = hline(d, "line_2");
    verticalLayout->addWidget(line_2);
    labelFrames = named(new QLabel(d), "labelFrames");
    labelFrames->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(labelFrames);
    gridLayout_2 = named(new QGridLayout(), "gridLayout_2");
    gridLayout_2->setSpacing(0);
    gridLayout_2->setSizeConstraint(QLayout::SetDefaultConstraint);
    gridLayout_2->setContentsMargins(-1, -1, -1, 0);
    labelStart = named(new QLabel(d), "labelStart");
    set_policy(labelStart, QSizePolicy::Preferred, QSizePolicy::Preferred);
    labelStart->setMinimumSize(QSize(100, 0));
    gridLayout_2->addWidget(labelStart, 0, 0);
    spinboxSeqStart = named(new Spinbox(d), "spinboxSeqStart");
    number_box(spinboxSeqStart, 42);
    spinboxSeqStart->setFocusPolicy(Qt::StrongFocus);
    spinboxSeqStart->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Both frame boxes run from 1 to 1000000, so frame 0 cannot be chosen. The ranges are
    // independent of each other and by themselves do not keep the end at or after the start.
    spinboxSeqStart->setMinimum(1);
    spinboxSeqStart->setMaximum(1000000);
    gridLayout_2->addWidget(spinboxSeqStart, 0, 1);
    labelEnd = named(new QLabel(d), "labelEnd");
    set_policy(labelEnd, QSizePolicy::Preferred, QSizePolicy::Preferred);
    labelEnd->setMinimumSize(QSize(100, 0));
    gridLayout_2->addWidget(labelEnd, 1, 0);
    spinboxSeqEnd = named(new Spinbox(d), "spinboxSeqEnd");
    number_box(spinboxSeqEnd, 42);
    spinboxSeqEnd->setFocusPolicy(Qt::StrongFocus);
    spinboxSeqEnd->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinboxSeqEnd->setMinimum(1);
    spinboxSeqEnd->setMaximum(1000000);
    gridLayout_2->addWidget(spinboxSeqEnd, 1, 1);
    verticalLayout->addLayout(gridLayout_2);

    line = hline(d, "line");
    verticalLayout->addWidget(line);
    labelRenderSettings = named(new QLabel(d), "labelRenderSettings");
    labelRenderSettings->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(labelRenderSettings);
    horizontalLayout = named(new QHBoxLayout(), "horizontalLayout");
    horizontalLayout->setSpacing(2);
    horizontalLayout->setContentsMargins(-1, -1, -1, 0);
    labelIterations = named(new QLabel(d), "labelIterations");
    set_policy(labelIterations, QSizePolicy::Preferred, QSizePolicy::Preferred);
    labelIterations->setMinimumSize(QSize(100, 0));
    labelIterations->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout->addWidget(labelIterations);
    // Spelt with a capital B, unlike the other number boxes. The slot
    // on_spinBoxIterations_valueChanged has the same spelling, and the match is case sensitive.
    spinBoxIterations = named(new Spinbox(d), "spinBoxIterations");
    number_box(spinBoxIterations, 64);
    spinBoxIterations->setFocusPolicy(Qt::StrongFocus);
    spinBoxIterations->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spinBoxIterations->setMinimum(1);
    spinBoxIterations->setMaximum(100000);
    horizontalLayout->addWidget(spinBoxIterations);
    verticalLayout->addLayout(horizontalLayout);
    // The expanding spacer takes up spare height, so the rows stay packed at the top when the
    // dialog is taller than they need.
    verticalSpacer_end = new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer_end);
    // The settings scroll where the screen's height does not hold them whole (a large interface scale on
    // a small screen); the Render button and the dialog's buttons below stay in view.
    scrollAreaSettings = named(new QScrollArea(d), "scrollAreaSettings");
    scrollAreaSettings->setFrameShape(QFrame::NoFrame);
    // Lets the contents grow with the viewport. Without it they would keep their own size, and
    // neither the expanding sliders nor the spacer at the end would get any extra room.
    scrollAreaSettings->setWidgetResizable(true);
    scrollAreaSettings->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollAreaSettingsContents = named(new QWidget(), "scrollAreaSettingsContents");
    // Installing the layout also moves the widgets in it from the dialog to this contents widget.
    // It has to come before setWidget: Qt does not show contents whose layout is added afterwards.
    scrollAreaSettingsContents->setLayout(verticalLayout);
    // The scroll area takes ownership of the contents, which were created without a parent.
    scrollAreaSettings->setWidget(scrollAreaSettingsContents);
    // The settings keep the dialog's ground, as they had without the scroll area.
    scrollAreaSettingsContents->setAutoFillBackground(false);
    // setWidget switches background filling on for the contents, so clearing it has to come after
    // that call. The viewport fills its own background as well and needs the same treatment.
    scrollAreaSettings->viewport()->setAutoFillBackground(false);
    verticalLayout_2->addWidget(scrollAreaSettings);

    horizontalLayout_3 = named(new QHBoxLayout(), "horizontalLayout_3");
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    // Two equal expanding spacers, one on each side, keep the Render button centred at any width.
    horizontalSpacer_left = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_left);
    buttonRender = named(new QPushButton(d), "buttonRender");
    horizontalLayout_3->addWidget(buttonRender);
    horizontalSpacer_right = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_right);
    verticalLayout_2->addLayout(horizontalLayout_3);
    line_4 = hline(d, "line_4");
    verticalLayout_2->addWidget(line_4);
    buttonBox = named(new QDialogButtonBox(d), "buttonBox");
    buttonBox->setFocusPolicy(Qt::StrongFocus);
    // Apply has the apply role, so pressing it emits clicked but not accepted, and the dialog is
    // not closed by it. Cancel emits rejected.
    buttonBox->setStandardButtons(QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    verticalLayout_2->addWidget(buttonBox);

    // The keyboard order, from the top of the dialog to its bottom. It is set only now because Qt
    // needs both widgets of a pair in the same window, and the settings joined the dialog's window
    // again when the scroll area took the contents.
    QWidget* chain[] = {buttonChangePath, lineEditFilename, comboBoxFormat,       spinboxPadding,
                        lineEditFps,      spinboxCrf,       spinboxBitrateTarget, spinboxBitrateMax,
                        spinboxKeyframes, spinboxSeqStart,  spinboxSeqEnd,        spinBoxIterations,
                        buttonRender,     buttonBox};
    // Each call places a widget directly after its predecessor, so the pairs must run from front
    // to back. The 14 entries give 13 pairs, the first being 0 and 1, the last 12 and 13.
    for (std::size_t i = 1; i < sizeof(chain) / sizeof(chain[0]); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    // Needs every widget to exist, since it writes to them without checking the pointers.
    retranslateUi(dialog);
    // Comes last so that the values and texts set above reach no slot. Connected earlier, setting
    // the padding to 5 would call UpdateOutputNaming on a form that is only partly built. The
    // search goes through all descendants, so it also finds the widgets inside the scroll area and
    // the frame.
    QMetaObject::connectSlotsByName(dialog);
}

// Writes every visible text, so it can be called again after a change of language. It also resets
// state: the filename is emptied and the path preview and format heading return to their starting
// texts, so a later caller has to restore these.
void Ui_DialogFinalRender::retranslateUi(QDialog* dialog)
{
    // The first argument is the translation context. Together with the English text it forms the
    // key of the lookup; when no translation matches, the English text itself is shown.
    dialog->setWindowTitle(QCoreApplication::translate("DialogFinalRender", "Final Render"));
    labelFile->setText(QCoreApplication::translate("DialogFinalRender", "Filename"));
    labelFilename->setText(QCoreApplication::translate("DialogFinalRender", "Filename"));
    labelRenderPath->setText(QCoreApplication::translate("DialogFinalRender", "Path"));
    lineEditFilename->setText(QString());
    // Shown only while the field is empty. Reading the field still gives an empty text, so the
    // fallback name has to be applied where the name is used.
    lineEditFilename->setPlaceholderText(QCoreApplication::translate("DialogFinalRender", "anim"));
    labelPathFinal->setText(QCoreApplication::translate("DialogFinalRender", "path/file.png"));
    buttonChangePath->setText(QString());
    labelVideo->setText(QCoreApplication::translate("DialogFinalRender", "Image sequence"));
    labelFps->setText(QCoreApplication::translate("DialogFinalRender", "Frame rate"));
    labelExt->setText(QCoreApplication::translate("DialogFinalRender", "Animation ext"));
    labelCodec->setText(QCoreApplication::translate("DialogFinalRender", "Codec"));
    radioButtonBasic->setText(QCoreApplication::translate("DialogFinalRender", "Basic"));
    labelPadding->setText(QCoreApplication::translate("DialogFinalRender", "Frame # padding"));
    // The suffix is display only: a value of 80 shows as 80% and still reads back as the number
    // 80.
    spinboxCrf->setSuffix(QCoreApplication::translate("DialogFinalRender", "%"));
    labelQuality->setText(QCoreApplication::translate("DialogFinalRender", "Quality"));
    labelFps_2->setText(QCoreApplication::translate("DialogFinalRender", "FPS"));
    radioButtonAdvanced->setText(QCoreApplication::translate("DialogFinalRender", "Advanced"));
    labelBitrateMax->setText(QCoreApplication::translate("DialogFinalRender", "Maximum bitrate [Mbps]"));
    label_4->setText(QCoreApplication::translate("DialogFinalRender", "Target bitrate [Mbps]"));
    labelProfile->setText(QCoreApplication::translate("DialogFinalRender", "Profile"));
    labelLevel->setText(QCoreApplication::translate("DialogFinalRender", "Level"));
    checkBox->setText(QCoreApplication::translate("DialogFinalRender", "Keyframe distance"));
    label_3->setText(QCoreApplication::translate("DialogFinalRender", "Bitrate encoding"));
    checkBoxLossless->setText(QCoreApplication::translate("DialogFinalRender", "Lossless"));
    labelFrames->setText(QCoreApplication::translate("DialogFinalRender", "Frames"));
    labelStart->setText(QCoreApplication::translate("DialogFinalRender", "Start frame"));
    labelEnd->setText(QCoreApplication::translate("DialogFinalRender", "End frame"));
    labelRenderSettings->setText(QCoreApplication::translate("DialogFinalRender", "Render Settings"));
    labelIterations->setText(QCoreApplication::translate("DialogFinalRender", "Steps"));
    buttonRender->setText(QCoreApplication::translate("DialogFinalRender", "Render"));
}
