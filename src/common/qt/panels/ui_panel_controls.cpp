/*
 * Builds the widget tree of the tool options panel in code and fills in its texts. The helpers at
 * the top create one named, pre-sized widget or layout at a time. setupUi uses them to fill three
 * frames, for colour picking, transforming and selecting, stacks these in a shared container and
 * puts the version label below it. Layouts are made without an owner and gain one when they are
 * added to an outer layout, so each chain has to end at a layout installed on a widget. The member
 * pointers are null until setupUi has run, and retranslateUi dereferences them, which is why it is
 * called near the end.
 */
#include "qt/panels/ui_panel_controls.h"

#include "qt/widgets/spinbox.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Qt's own default for a widget's maximum size. Passing it for one dimension leaves that one
// unbounded while the other is pinned.
constexpr int kUiPanelControlsNoLimit = 16777215;

// Makes a named layout with no parent. A negative spacing skips setSpacing, so the layout takes
// the spacing of the layout it is later nested in, whereas the default of 0 packs its items edge
// to edge.
template <class L> L* ui_panel_controls_box(const char* name, int spacing = 0)
{
    // Nothing owns the layout yet. The caller must hand it to addLayout, or it leaks and its items
    // are not arranged.
    auto* layout = new L();
    layout->setObjectName(QString::fromLatin1(name));
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return layout;
}

// A margin of -1 keeps the default (0 for a nested layout).
void ui_panel_controls_margins(QLayout* layout, int l, int t, int r, int b)
{
    // Any negative margin counts as 0, not just -1: (-1, 6, -1, 0) becomes (0, 6, 0, 0).
    layout->setContentsMargins(l < 0 ? 0 : l, t < 0 ? 0 : t, r < 0 ? 0 : r, b < 0 ? 0 : b);
}

// Equal minimum and maximum widths pin the label, so what follows it starts at the same x in each
// row that uses the same width: 75 in the pick-colour frame, 45 in the transform frame. The height
// stays free.
QLabel* ui_panel_controls_label(QWidget* parent, const char* name, int width)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label->setMinimumSize(width, 0);
    label->setMaximumSize(width, kUiPanelControlsNoLimit);
    return label;
}

// Minimum and maximum size are equal, so the button is a fixed square whatever the layout offers.
// The icon path is a Qt resource path and is not checked here; an icon that cannot be loaded
// leaves a blank button rather than an error.
QPushButton* ui_panel_controls_icon_button(QWidget* parent, const char* name, const char* icon, int size,
                                           bool checkable)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(size, size);
    button->setMaximumSize(size, size);
    button->setCheckable(checkable);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    return button;
}

// A 24-pixel checkable button for the pick-colour frame. The expanding policy set here does not
// make it wider, because the equal size limits of the icon button still apply.
QPushButton* ui_panel_controls_pick_button(QWidget* parent, const char* name, const char* icon)
{
    QPushButton* b = ui_panel_controls_icon_button(parent, name, icon, 24, true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Click focus keeps the button out of the Tab order.
    b->setFocusPolicy(Qt::ClickFocus);
    // Checking one of these buttons does not uncheck its neighbours, so whoever handles the clicks
    // has to keep a single choice if one is wanted.
    b->setAutoExclusive(false);
    return b;
}

// An integer field 50 pixels wide; min and max are both allowed values. Without the arrow buttons,
// the whole width is left for the digits.
Spinbox* ui_panel_controls_spinbox(QWidget* parent, const char* name, int min, int max)
{
    auto* box = new Spinbox(parent, SpinboxStepMode(0));
    box->setObjectName(QString::fromLatin1(name));
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    box->setMinimumSize(50, 0);
    box->setMaximumSize(50, kUiPanelControlsNoLimit);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setRange(min, max);
    return box;
}

// Radio buttons are auto-exclusive among those with the same parent widget, whatever layout they
// sit in. The parent passed here therefore decides the group, and another radio button created on
// the same frame would join it.
QRadioButton* ui_panel_controls_radio(QWidget* parent, const char* name)
{
    auto* radio = new QRadioButton(parent);
    radio->setObjectName(QString::fromLatin1(name));
    radio->setMaximumSize(kUiPanelControlsNoLimit, 100);
    radio->setFocusPolicy(Qt::ClickFocus);
    return radio;
}

} // namespace

// Call it once, on a panel that has no layout yet, because the outer layout installs itself on the
// panel. A second call would overwrite the member pointers while the first set of widgets still
// exists.
void Ui_PanelControls::setupUi(QWidget* panel)
{
    // A name the caller has already given is kept, since style sheet selectors and lookups by name
    // may depend on it.
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("PanelControls"));
    // Just a starting size; the surrounding layout or the user can change it within the limits set
    // below.
    panel->resize(163, 626);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    panel->setMinimumSize(0, 0);
    panel->setMaximumSize(10000, 10000);
    panel->setStyleSheet(QString());

    auto* verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // The container for the option frames. The three frames are added one above another and none
    // is hidden here, so they are all visible until other code hides some.
    frameToolSettings = new QWidget(panel);
    frameToolSettings->setObjectName(QStringLiteral("frameToolSettings"));
    layout_frameToolSettings = new QVBoxLayout(frameToolSettings);
    layout_frameToolSettings->setObjectName(QStringLiteral("layout_frameToolSettings"));
    layout_frameToolSettings->setSpacing(0);
    layout_frameToolSettings->setContentsMargins(0, 0, 0, 0);

    // The pick-colour frame.
    framePickColor = new QWidget(frameToolSettings);
    framePickColor->setObjectName(QStringLiteral("framePickColor"));
    framePickColor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    framePickColor->setMaximumSize(kUiPanelControlsNoLimit, 10000);
    auto* verticalLayout_9 = new QVBoxLayout(framePickColor);
    verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
    verticalLayout_9->setSpacing(8);
    verticalLayout_9->setContentsMargins(0, 0, 0, 0);
    // The nesting in this frame runs from this row to a main column, which holds the two button
    // rows and then the sample size row. A spacer at the right end of the row takes the spare
    // width.
    auto* horizontalLayout_14 = ui_panel_controls_box<QHBoxLayout>("horizontalLayout_14");
    ui_panel_controls_margins(horizontalLayout_14, 0, -1, 0, 0);
    verticalLayoutMain = ui_panel_controls_box<QVBoxLayout>("verticalLayoutMain");
    ui_panel_controls_margins(verticalLayoutMain, -1, -1, -1, 0);
    verticalLayout_0 = ui_panel_controls_box<QVBoxLayout>("verticalLayout_0");
    ui_panel_controls_margins(verticalLayout_0, -1, 0, -1, 0);
    verticalLayout_0->setSizeConstraint(QLayout::SetFixedSize);
    horizontalLayout_0 = ui_panel_controls_box<QHBoxLayout>("horizontalLayout_0");
    ui_panel_controls_margins(horizontalLayout_0, -1, 6, -1, 0);
    labelMixColor = ui_panel_controls_label(framePickColor, "labelMixColor", 75);
    buttonMixColor = ui_panel_controls_pick_button(framePickColor, "buttonMixColor",
                                                   ":/icons/final/hires/tav-mix-color.png");
    horizontalLayout_0->addWidget(labelMixColor);
    horizontalLayout_0->addWidget(buttonMixColor);
    // MinimumExpanding makes 56 a floor as well as a starting width: the gap grows with the panel
    // and keeps the button next to its label, but does not shrink below 56.
    auto* spacerMixColor = new QSpacerItem(56, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    horizontalLayout_0->addItem(spacerMixColor);
    verticalLayout_0->addLayout(horizontalLayout_0);
    horizontalLayout_1 = ui_panel_controls_box<QHBoxLayout>("horizontalLayout_1");
    ui_panel_controls_margins(horizontalLayout_1, -1, 4, -1, 0);
    labelSample = ui_panel_controls_label(framePickColor, "labelSample", 75);
    labelSample->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    buttonPickColorLayer = ui_panel_controls_pick_button(framePickColor, "buttonPickColorLayer",
                                                         ":/icons/final/hires/pick-layer.png");
    buttonPickColorLayer->setChecked(false);
    buttonPickColorAllLayers = ui_panel_controls_pick_button(framePickColor, "buttonPickColorAllLayers",
                                                             ":/icons/final/hires/pick-layers.png");
    buttonPickColorCanvas = ui_panel_controls_pick_button(framePickColor, "buttonPickColorCanvas",
                                                          ":/icons/final/hires/pick-paper.png");
    // The order of the addWidget calls is the order on screen, from the label through to the
    // canvas button.
    horizontalLayout_1->addWidget(labelSample);
    horizontalLayout_1->addWidget(buttonPickColorLayer);
    horizontalLayout_1->addWidget(buttonPickColorAllLayers);
    horizontalLayout_1->addWidget(buttonPickColorCanvas);
    auto* spacerSample = new QSpacerItem(6, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    horizontalLayout_1->addItem(spacerSample);
    verticalLayout_0->addLayout(horizontalLayout_1);
    verticalLayoutMain->addLayout(verticalLayout_0);
    auto* verticalLayout_1 = ui_panel_controls_box<QVBoxLayout>("verticalLayout_1");
    ui_panel_controls_margins(verticalLayout_1, -1, 4, 0, -1);
    horizontalLayout_2 = ui_panel_controls_box<QHBoxLayout>("horizontalLayout_2");
    ui_panel_controls_margins(horizontalLayout_2, -1, 0, 0, -1);
    verticalLayoutSampleSize = ui_panel_controls_box<QVBoxLayout>("verticalLayoutSampleSize");
    ui_panel_controls_margins(verticalLayoutSampleSize, -1, 4, -1, -1);
    labelSampleSize = ui_panel_controls_label(framePickColor, "labelSampleSize", 75);
    // The label keeps its fixed width: a text longer than it breaks into lines instead of running under the
    // radio buttons.
    labelSampleSize->setWordWrap(true);
    verticalLayoutSampleSize->addWidget(labelSampleSize);
    // Takes the height left under the label, so the label stays level with the first radio button
    // instead of being centred against all three.
    auto* spacerSampleSize = new QSpacerItem(20, 34, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayoutSampleSize->addItem(spacerSampleSize);
    horizontalLayout_2->addLayout(verticalLayoutSampleSize);
    auto* verticalLayout_5 = ui_panel_controls_box<QVBoxLayout>("verticalLayout_5");
    ui_panel_controls_margins(verticalLayout_5, -1, -1, 0, 0);
    auto* verticalLayout_6 = ui_panel_controls_box<QVBoxLayout>("verticalLayout_6");
    ui_panel_controls_margins(verticalLayout_6, 6, 5, 0, -1);
    // All three have framePickColor as parent and so exclude one another. None is checked here, so
    // the form starts without a chosen sample size.
    radioButton1x1 = ui_panel_controls_radio(framePickColor, "radioButton1x1");
    radioButton3x3 = ui_panel_controls_radio(framePickColor, "radioButton3x3");
    radioButton5x5 = ui_panel_controls_radio(framePickColor, "radioButton5x5");
    verticalLayout_6->addWidget(radioButton1x1);
    verticalLayout_6->addWidget(radioButton3x3);
    verticalLayout_6->addWidget(radioButton5x5);
    verticalLayout_5->addLayout(verticalLayout_6);
    // Absorbs spare height below the radio buttons, which would otherwise be spread apart.
    auto* spacerRadios = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_5->addItem(spacerRadios);
    horizontalLayout_2->addLayout(verticalLayout_5);
    auto* spacerSampleRow = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(spacerSampleRow);
    verticalLayout_1->addLayout(horizontalLayout_2);
    verticalLayoutMain->addLayout(verticalLayout_1);
    horizontalLayout_14->addLayout(verticalLayoutMain);
    auto* spacerPickRight = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_14->addItem(spacerPickRight);
    verticalLayout_9->addLayout(horizontalLayout_14);
    layout_frameToolSettings->addWidget(framePickColor);

    // The transform frame.
    frameTransform = new QWidget(frameToolSettings);
    frameTransform->setObjectName(QStringLiteral("frameTransform"));
    frameTransform->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    frameTransform->setMaximumSize(kUiPanelControlsNoLimit, 10000);
    auto* verticalLayoutEraser_5 = new QVBoxLayout(frameTransform);
    verticalLayoutEraser_5->setObjectName(QStringLiteral("verticalLayoutEraser_5"));
    verticalLayoutEraser_5->setSpacing(0);
    verticalLayoutEraser_5->setContentsMargins(0, 0, 0, 0);
    auto* horizontalLayout = ui_panel_controls_box<QHBoxLayout>("horizontalLayout");
    ui_panel_controls_margins(horizontalLayout, -1, 0, 0, 0);
    verticalLayout_3 = ui_panel_controls_box<QVBoxLayout>("verticalLayout_3");
    ui_panel_controls_margins(verticalLayout_3, -1, 0, 0, -1);
    // A fixed 7-pixel gap above the first row; unlike the expanding spacers it neither grows nor
    // shrinks.
    auto* spacerTransformTop = new QSpacerItem(20, 7, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_3->addItem(spacerTransformTop);
    verticalLayoutTransform = ui_panel_controls_box<QVBoxLayout>("verticalLayoutTransform");
    ui_panel_controls_margins(verticalLayoutTransform, -1, 0, -1, 0);
    // Builds one line of label, field and end gap. The label is taken by reference to the pointer,
    // so the call also fills the member, while the field is passed by value and must exist
    // beforehand; that is why the fields are created first. With a fixed end gap a line is 45 + 50
    // + 20 = 115 pixels wide. The returned layout still has to be added to a parent.
    const auto row = [this](const char* name, int top, QLabel*& label, const char* labelName, QWidget* box,
                            QSizePolicy::Policy endPolicy) {
        QHBoxLayout* l = ui_panel_controls_box<QHBoxLayout>(name);
        ui_panel_controls_margins(l, -1, top, 0, 0);
        label = ui_panel_controls_label(frameTransform, labelName, 45);
        l->addWidget(label);
        l->addWidget(box);
        l->addItem(new QSpacerItem(20, 20, endPolicy, QSizePolicy::Minimum));
        return l;
    };
    // Positions may be negative, whereas width and height start at 1, so a size of zero cannot be
    // entered.
    spinboxPosX = ui_panel_controls_spinbox(frameTransform, "spinboxPosX", -1000000, 1000000);
    spinboxPosY = ui_panel_controls_spinbox(frameTransform, "spinboxPosY", -1000000, 1000000);
    spinboxWidth = ui_panel_controls_spinbox(frameTransform, "spinboxWidth", 1, 1000000);
    spinboxWidth->setValue(1);
    spinboxHeight = ui_panel_controls_spinbox(frameTransform, "spinboxHeight", 1, 1000000);
    // Set up by hand because the helper above returns the integer type; the size and button
    // settings repeat the helper's and should change together with them.
    spinboxAngle = new DoubleSpinbox(frameTransform, SpinboxStepMode(0));
    spinboxAngle->setObjectName(QStringLiteral("spinboxAngle"));
    spinboxAngle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    spinboxAngle->setMinimumSize(50, 0);
    spinboxAngle->setMaximumSize(50, kUiPanelControlsNoLimit);
    spinboxAngle->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The suffix is written as two UTF-8 bytes. fromUtf8 joins them into one character, where
    // fromLatin1 would show two.
    spinboxAngle->setSuffix(QString::fromUtf8("\xc2\xb0"));
    // Half a turn each way. Both ends are allowed, although they describe the same rotation.
    spinboxAngle->setRange(-180, 180);
    spinboxAngle->setSingleStep(0.1);
    spinboxAngle->setValue(0);
    // The rows are grouped into three nested columns: position, size, and angle together with the
    // flip buttons.
    vertLayoutTransform_0 = ui_panel_controls_box<QVBoxLayout>("vertLayoutTransform_0");
    ui_panel_controls_margins(vertLayoutTransform_0, -1, 0, 0, 0);
    horizLayout_0 = row("horizLayout_0", 2, labelX, "labelX", spinboxPosX, QSizePolicy::Fixed);
    horizLayout_1 = row("horizLayout_1", 2, labelY, "labelY", spinboxPosY, QSizePolicy::Fixed);
    vertLayoutTransform_0->addLayout(horizLayout_0);
    vertLayoutTransform_0->addLayout(horizLayout_1);
    verticalLayoutTransform->addLayout(vertLayoutTransform_0);
    vertLayoutTransform_1 = ui_panel_controls_box<QVBoxLayout>("vertLayoutTransform_1");
    ui_panel_controls_margins(vertLayoutTransform_1, -1, -1, -1, 0);
    horizLayout_2 = row("horizLayout_2", 2, labelWidth, "labelWidth", spinboxWidth, QSizePolicy::Fixed);
    horizLayout_3 = row("horizLayout_3", 2, labelHeight, "labelHeight", spinboxHeight, QSizePolicy::Fixed);
    // Has to follow the row call for the height, which is what assigns labelHeight; before that
    // the pointer is null.
    labelHeight->setSizeIncrement(0, 0);
    vertLayoutTransform_1->addLayout(horizLayout_2);
    vertLayoutTransform_1->addLayout(horizLayout_3);
    verticalLayoutTransform->addLayout(vertLayoutTransform_1);
    vertLayoutTransform_2 = ui_panel_controls_box<QVBoxLayout>("vertLayoutTransform_2");
    ui_panel_controls_margins(vertLayoutTransform_2, -1, -1, -1, 0);
    // The one row with an expanding end gap, so here 20 is a preferred width and not a fixed one.
    horizLayout_4 = row("horizLayout_4", 2, labelAngle, "labelAngle", spinboxAngle, QSizePolicy::Expanding);
    vertLayoutTransform_2->addLayout(horizLayout_4);
    horizLayout_5 = ui_panel_controls_box<QHBoxLayout>("horizLayout_5");
    ui_panel_controls_margins(horizLayout_5, -1, 6, -1, 0);
    // Not checkable: a flip is a single action and the button keeps no state afterwards.
    buttonFlipVertical = ui_panel_controls_icon_button(frameTransform, "buttonFlipVertical",
                                                       ":/icons/final/hires/flip-vertical.png", 24, false);
    buttonFlipHorizontal = ui_panel_controls_icon_button(
        frameTransform, "buttonFlipHorizontal", ":/icons/final/hires/flip-horizontal.png", 24, false);
    buttonFlipVertical->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttonFlipHorizontal->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    horizLayout_5->addWidget(buttonFlipVertical);
    horizLayout_5->addWidget(buttonFlipHorizontal);
    horizLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    vertLayoutTransform_2->addLayout(horizLayout_5);
    verticalLayoutTransform->addLayout(vertLayoutTransform_2);
    // Collects the spare height at the bottom and so holds the rows together at the top.
    verticalLayoutTransform->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_3->addLayout(verticalLayoutTransform);
    horizontalLayout->addLayout(verticalLayout_3);
    // The 1000 is a preferred width. An expanding spacer may shrink to nothing, so it takes the
    // free space on the right without forcing the panel to be that wide.
    horizontalLayout->addItem(new QSpacerItem(1000, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayoutEraser_5->addLayout(horizontalLayout);
    layout_frameToolSettings->addWidget(frameTransform);

    // The selection frame.
    frameSelection = new QWidget(frameToolSettings);
    frameSelection->setObjectName(QStringLiteral("frameSelection"));
    auto* verticalLayout_4 = new QVBoxLayout(frameSelection);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(3, 6, 0, 0);
    // The spacing of 6 also reaches layoutSelection_G0, which is made with -1 and inherits it, so
    // the two button rows stand 6 pixels apart. G1 and G2 set 0 themselves, and the pairs nested
    // in them inherit that 0.
    layoutSelection = ui_panel_controls_box<QVBoxLayout>("layoutSelection", 6);
    layoutSelection_G0 = ui_panel_controls_box<QVBoxLayout>("layoutSelection_G0", -1);
    layoutSelection_G1 = ui_panel_controls_box<QHBoxLayout>("layoutSelection_G1");
    layoutSelection_G2 = ui_panel_controls_box<QHBoxLayout>("layoutSelection_G2");
    // Builds two neighbouring 28-pixel buttons and stores them through the pointer references.
    // Since the spacing is inherited as 0 and the first pair ends in a spacer of no width, the
    // four buttons of a row touch: 4 x 28 = 112 pixels.
    const auto pair = [this](const char* name, QPushButton*& a, const char* aName, const char* aIcon,
                             bool aCheck, QPushButton*& b, const char* bName, const char* bIcon, bool bCheck,
                             bool expanding) {
        QHBoxLayout* l = ui_panel_controls_box<QHBoxLayout>(name, -1);
        a = ui_panel_controls_icon_button(frameSelection, aName, aIcon, 28, aCheck);
        b = ui_panel_controls_icon_button(frameSelection, bName, bIcon, 28, bCheck);
        l->addWidget(a);
        l->addWidget(b);
        // Just the right-hand pair of a row asks for the expanding spacer, so the free width falls
        // at the end of the row and not between the pairs.
        l->addItem(expanding ? new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)
                             : new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
        return l;
    };
    layoutSelection_G1_1 =
        pair("layoutSelection_G1_1", buttonSelection_rect, "buttonSelection_rect",
             ":/icons/final/hires/selection/selection-rectangle.png", true, buttonSelection_ellipse,
             "buttonSelection_ellipse", ":/icons/final/hires/selection/selection-ellipse.png", true, false);
    layoutSelection_G1_2 =
        pair("layoutSelection_G1_2", buttonSelection_poly, "buttonSelection_poly",
             ":/icons/final/hires/selection/selection-polygon.png", true, buttonSelection_free,
             "buttonSelection_free", ":/icons/final/hires/selection/selection-freehand.png", true, true);
    layoutSelection_G2_1 =
        pair("layoutSelection_G2_1", buttonSelection_new, "buttonSelection_new",
             ":/icons/final/hires/selection/selection-new.png", true, buttonSelection_add,
             "buttonSelection_add", ":/icons/final/hires/selection/selection-add.png", true, false);
    // Subtract can stay checked like new and add, but invert is passed false: it acts once per
    // click and is not a mode.
    layoutSelection_G2_2 =
        pair("layoutSelection_G2_2", buttonSelection_sub, "buttonSelection_sub",
             ":/icons/final/hires/selection/selection-subtract.png", true, buttonSelection_invert,
             "buttonSelection_invert", ":/icons/final/hires/selection/selection-invert.png", false, true);
    layoutSelection_G1->addLayout(layoutSelection_G1_1);
    layoutSelection_G1->addLayout(layoutSelection_G1_2);
    layoutSelection_G2->addLayout(layoutSelection_G2_1);
    layoutSelection_G2->addLayout(layoutSelection_G2_2);
    layoutSelection_G0->addLayout(layoutSelection_G1);
    layoutSelection_G0->addLayout(layoutSelection_G2);
    layoutSelection->addLayout(layoutSelection_G0);
    verticalLayout_4->addLayout(layoutSelection);
    verticalLayout_4->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout_frameToolSettings->addWidget(frameSelection);

    verticalLayout->addWidget(frameToolSettings);
    labelVersion = new QLabel(panel);
    labelVersion->setObjectName(QStringLiteral("labelVersion"));
    // The fixed height keeps the label at one line and leaves the remaining height to the frames
    // above it.
    labelVersion->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    verticalLayout->addWidget(labelVersion);

    // Needs every widget it touches to exist, so it cannot move further up.
    retranslateUi(panel);
    // Connects slots of the panel named on_<object>_<signal> to children by object name. It has to
    // run after the children are created and named, and renaming an object silently drops such a
    // connection.
    QMetaObject::connectSlotsByName(panel);
}

// Sets texts and leaves the structure alone, so it can be called again after a language change.
// The icon buttons get an empty text and explain themselves through their tooltips. Each source
// string is also the lookup key of its translation, so rewording one here loses the translation
// until the catalogues follow.
void Ui_PanelControls::retranslateUi(QWidget* panel)
{
    panel->setWindowTitle(tr("Form"));
    labelMixColor->setText(tr("Mix Color:"));
    // The key in brackets is plain text; this form sets up no shortcut for it.
    buttonMixColor->setToolTip(tr("Mix Color (X)"));
    buttonMixColor->setText(QString());
    labelSample->setText(tr("Sample:"));
    buttonPickColorLayer->setToolTip(tr("Current Layer"));
    buttonPickColorLayer->setText(QString());
    buttonPickColorAllLayers->setToolTip(tr("All Layers"));
    buttonPickColorAllLayers->setText(QString());
    buttonPickColorCanvas->setToolTip(tr("All Layers and Canvas"));
    buttonPickColorCanvas->setText(QString());
    labelSampleSize->setText(tr("Sample Size:"));
    radioButton1x1->setText(tr("1 px"));
    radioButton3x3->setText(tr("3x3 px"));
    radioButton5x5->setText(tr("5x5 px"));
    labelX->setText(tr("X"));
    labelY->setText(tr("Y"));
    labelWidth->setText(tr("Width"));
    labelHeight->setText(tr("Height"));
    labelAngle->setText(tr("Angle"));
    // The prefix alone is reset here. The suffix comes from setupUi, is not translated and
    // survives repeated calls.
    spinboxAngle->setPrefix(QString());
    buttonFlipVertical->setToolTip(tr("Flip Vertically"));
    buttonFlipVertical->setText(QString());
    buttonFlipHorizontal->setToolTip(tr("Flip Horizontally"));
    buttonFlipHorizontal->setText(QString());
    // The version number is part of a translatable string, so changing it also changes the key
    // that translations are found by.
    labelVersion->setText(tr("Tavrine beta v.0.6.0"));
}
