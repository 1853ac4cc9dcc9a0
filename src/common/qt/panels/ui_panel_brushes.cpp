/*
 * Builds the brush panel: a row of eight paint buttons on top, and below it two rows of tool
 * buttons with undo and redo to their right. The file-local helpers create uniform buttons and
 * rows, setupUi nests them into layouts, and retranslateUi then sets the tooltips through the
 * stored member pointers, so it depends on setupUi having run. Widgets are children of the given
 * panel, directly or through a container, and are deleted with it. Layouts held only in local
 * variables can later be reached through their object names.
 */
#include "qt/panels/ui_panel_brushes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Creates one button of the paint row without placing it; the caller adds it to a layout. No icon
// or text is set here. Checking one button does not uncheck its neighbours, because auto-exclusive
// is off by default for push buttons, so the choice of a single paint has to be kept by the code
// that handles them.
QPushButton* panel_brushes_paint_button(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(24, 64);
    button->setMaximumSize(24, 64);
    // Focus comes by mouse click but not by Tab, so the paint buttons stay out of the keyboard tab
    // chain.
    button->setFocusPolicy(Qt::ClickFocus);
    button->setCheckable(true);
    return button;
}

// Like the paint buttons but 28 pixels square and with an icon. The icon path points into the
// compiled Qt resources; a path that does not exist there gives a blank button rather than an
// error.
QPushButton* panel_brushes_tool_button(QWidget* parent, const char* name, const char* icon)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(28, 28);
    button->setMaximumSize(28, 28);
    button->setFocusPolicy(Qt::ClickFocus);
    button->setCheckable(true);
    // If this were on, Qt would treat all such buttons under the same parent as one group and
    // uncheck the others when one is checked. Off, each keeps its own state until code changes it.
    button->setAutoExclusive(false);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    return button;
}

// Returns a row without a parent. The caller must hand it to another layout with addLayout, which
// takes ownership; a row left out would leak and its buttons would not be arranged.
QHBoxLayout* panel_brushes_row(const char* name)
{
    auto* layout = new QHBoxLayout();
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(0);
    return layout;
}

} // namespace

// Works from the outside in, and expects a panel that has no layout yet. A second call on the same
// panel would create a second set of children and overwrite the member pointers.
void Ui_PanelBrushes::setupUi(QWidget* panel)
{
    // A name already given by the owner is kept, so style sheets or lookups that use it go on
    // working.
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("PanelBrushes"));
    panel->resize(326, 162);

    auto* verticalLayout_2 = new QVBoxLayout(panel);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    frame = new QWidget(panel);
    frame->setObjectName(QStringLiteral("frame"));
    auto* verticalLayout_5 = new QVBoxLayout(frame);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);

    auto* horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(0);
    {
        // A layout that has no parent yet reports margins of 0, so writing them back fixes all
        // four sides at 0, not just the top.
        QMargins m = horizontalLayout_3->contentsMargins();
        m.setTop(0);
        horizontalLayout_3->setContentsMargins(m);
    }

    // Stacks its items vertically despite its name: paint row, gap, tool area.
    horizontalLayoutPanelBrushes = new QVBoxLayout();
    horizontalLayoutPanelBrushes->setObjectName(QStringLiteral("horizontalLayoutPanelBrushes"));
    horizontalLayoutPanelBrushes->setSpacing(0);
    horizontalLayoutPanelBrushes->setContentsMargins(0, 0, 0, 0);

    framePaintModes = new QFrame(frame);
    framePaintModes->setObjectName(QStringLiteral("framePaintModes"));
    framePaintModes->setMinimumSize(0, 0);
    horizontalLayout = new QHBoxLayout(framePaintModes);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    buttonPaintWatercolor = panel_brushes_paint_button(framePaintModes, "buttonPaintWatercolor");
    // Watercolor is the one button checked at the start. This happens before the by-name
    // connections at the end of setupUi, so slots connected there are not told of it.
    buttonPaintWatercolor->setChecked(true);
    buttonPaintAcrylic = panel_brushes_paint_button(framePaintModes, "buttonPaintAcrylic");
    buttonPaintPastel = panel_brushes_paint_button(framePaintModes, "buttonPaintPastel");
    buttonPaintPencil = panel_brushes_paint_button(framePaintModes, "buttonPaintPencil");
    buttonPaintInk = panel_brushes_paint_button(framePaintModes, "buttonPaintInk");
    buttonPaintMarker = panel_brushes_paint_button(framePaintModes, "buttonPaintMarker");
    buttonPaintAirbrush = panel_brushes_paint_button(framePaintModes, "buttonPaintAirbrush");
    buttonToolEraser = panel_brushes_paint_button(framePaintModes, "buttonToolEraser");
    // The list order is the order from left to right. Eight buttons of 24 pixels make the row 192
    // pixels wide.
    for (QPushButton* b : {buttonPaintWatercolor, buttonPaintAcrylic, buttonPaintPastel, buttonPaintPencil,
                           buttonPaintInk, buttonPaintMarker, buttonPaintAirbrush, buttonToolEraser})
        horizontalLayout->addWidget(b);
    horizontalLayoutPanelBrushes->addWidget(framePaintModes);

    verticalSpacerPaintModes = new QSpacerItem(5, 5, QSizePolicy::Minimum, QSizePolicy::Fixed);
    horizontalLayoutPanelBrushes->addItem(verticalSpacerPaintModes);

    // The tools, undo and redo share this container, so hiding or disabling it affects them
    // together and leaves the paint row alone.
    PanelTools = new QWidget(frame);
    PanelTools->setObjectName(QStringLiteral("PanelTools"));
    horizontalLayoutTools = new QHBoxLayout(PanelTools);
    horizontalLayoutTools->setObjectName(QStringLiteral("horizontalLayoutTools"));
    horizontalLayoutTools->setSpacing(0);
    horizontalLayoutTools->setContentsMargins(0, 0, 0, 0);

    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    // Each tool row is made of two pairs set side by side, four buttons or 112 pixels in all.
    horizontalLayout_G1 = panel_brushes_row("horizontalLayout_G1");
    {
        QMargins m = horizontalLayout_G1->contentsMargins();
        m.setLeft(0);
        horizontalLayout_G1->setContentsMargins(m);
    }
    auto* horizontalLayout_G1_1 = panel_brushes_row("horizontalLayout_G1_1");
    buttonToolBlend =
        panel_brushes_tool_button(PanelTools, "buttonToolBlend", ":/icons/final/hires/tav-tools-blend.png");
    buttonToolSmudge =
        panel_brushes_tool_button(PanelTools, "buttonToolSmudge", ":/icons/final/hires/tav-tools-smudge.png");
    horizontalLayout_G1_1->addWidget(buttonToolBlend);
    horizontalLayout_G1_1->addWidget(buttonToolSmudge);
    auto* horizontalLayout_G1_2 = panel_brushes_row("horizontalLayout_G1_2");
    buttonToolWet =
        panel_brushes_tool_button(PanelTools, "buttonToolWet", ":/icons/final/hires/tav-tools-wet.png");
    buttonToolDry =
        panel_brushes_tool_button(PanelTools, "buttonToolDry", ":/icons/final/hires/tav-tools-sponge.png");
    buttonToolDry->setCursor(Qt::ArrowCursor);
    horizontalLayout_G1_2->addWidget(buttonToolWet);
    horizontalLayout_G1_2->addWidget(buttonToolDry);
    horizontalLayout_G1->addLayout(horizontalLayout_G1_1);
    horizontalLayout_G1->addLayout(horizontalLayout_G1_2);
    verticalLayout->addLayout(horizontalLayout_G1);

    horizontalLayout_G2 = panel_brushes_row("horizontalLayout_G2");
    auto* horizontalLayout_G2_1 = panel_brushes_row("horizontalLayout_G2_1");
    buttonToolBlow =
        panel_brushes_tool_button(PanelTools, "buttonToolBlow", ":/icons/final/hires/tav-tools-blow.png");
    buttonToolPickColor = panel_brushes_tool_button(PanelTools, "buttonToolPickColor",
                                                    ":/icons/final/hires/tav-tools-pick.png");
    horizontalLayout_G2_1->addWidget(buttonToolBlow);
    horizontalLayout_G2_1->addWidget(buttonToolPickColor);
    auto* horizontalLayout_G2_2 = panel_brushes_row("horizontalLayout_G2_2");
    buttonTransform =
        panel_brushes_tool_button(PanelTools, "buttonTransform", ":/icons/final/hires/tav-tools-resize.png");
    buttonSelection = panel_brushes_tool_button(PanelTools, "buttonSelection",
                                                ":/icons/final/hires/tav-tools-selection.png");
    // Replaces the click-only focus set by the helper, so this button can also be reached with
    // Tab, unlike the others in the panel.
    buttonSelection->setFocusPolicy(Qt::StrongFocus);
    horizontalLayout_G2_2->addWidget(buttonTransform);
    horizontalLayout_G2_2->addWidget(buttonSelection);
    horizontalLayout_G2->addLayout(horizontalLayout_G2_1);
    horizontalLayout_G2->addLayout(horizontalLayout_G2_2);
    verticalLayout->addLayout(horizontalLayout_G2);
    horizontalLayoutTools->addLayout(verticalLayout);

    // A fixed gap one tool button wide: 112 pixels of tools, 28 of gap and 56 for undo and redo
    // make 196.
    horizontalSpacerTools = new QSpacerItem(28, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayoutTools->addItem(horizontalSpacerTools);

    verticalLayoutActions = new QVBoxLayout();
    verticalLayoutActions->setObjectName(QStringLiteral("verticalLayoutActions"));
    verticalLayoutActions->setSpacing(0);
    // Takes no room as built. Giving it a height later needs changeSize and then an invalidate of
    // the layout, or the change may not show.
    verticalSpacerActionsTop = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayoutActions->addItem(verticalSpacerActionsTop);
    auto* horizontalLayout_2 = panel_brushes_row("horizontalLayout_2");
    // Undo and redo do not use the tool button helper because that makes buttons checkable, and
    // these two fire on a click without staying pressed.
    buttonUndo = new QPushButton(PanelTools);
    buttonUndo->setObjectName(QStringLiteral("buttonUndo"));
    buttonRedo = new QPushButton(PanelTools);
    buttonRedo->setObjectName(QStringLiteral("buttonRedo"));
    buttonUndo->setIcon(QIcon(QStringLiteral(":/icons/final/hires/undo.png")));
    buttonRedo->setIcon(QIcon(QStringLiteral(":/icons/final/hires/redo.png")));
    for (QPushButton* b : {buttonUndo, buttonRedo}) {
        b->setMinimumSize(28, 28);
        b->setMaximumSize(28, 28);
        b->setCursor(Qt::ArrowCursor);
        b->setFocusPolicy(Qt::ClickFocus);
        horizontalLayout_2->addWidget(b);
    }
    verticalLayoutActions->addLayout(horizontalLayout_2);
    // The 28-pixel buttons and this 30-pixel gap add up to 58, close to the 56 of the two tool
    // rows, which keeps undo and redo beside the upper row.
    verticalSpacerActionsBottom = new QSpacerItem(0, 30, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayoutActions->addItem(verticalSpacerActionsBottom);
    horizontalLayoutTools->addLayout(verticalLayoutActions);

    horizontalLayoutPanelBrushes->addWidget(PanelTools);
    horizontalLayout_3->addLayout(horizontalLayoutPanelBrushes);
    // Takes the spare width, so the buttons stay packed at the left when the panel grows; the
    // expanding spacer added below does the same for the height.
    horizontalSpacerRight = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacerRight);
    verticalLayout_5->addLayout(horizontalLayout_3);
    auto* verticalSpacerBottom = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_5->addItem(verticalSpacerBottom);
    verticalLayout_2->addWidget(frame);

    // Has to follow the creation of the buttons, since it uses their pointers without a check.
    retranslateUi(panel);
    QMetaObject::connectSlotsByName(panel);
}

// Sets tooltips only, so it can be repeated when the language changes. The keys in brackets are
// plain text and bind nothing here; if a shortcut changes, its tooltip must be changed as well.
// The seven paints all show B, while the eraser in the same row shows E.
void Ui_PanelBrushes::retranslateUi(QWidget* panel)
{
    (void)panel;
    buttonPaintWatercolor->setToolTip(tr("Watercolor (B)"));
    buttonPaintAcrylic->setToolTip(tr("Acrylic (B)"));
    buttonPaintPastel->setToolTip(tr("Pastel (B)"));
    buttonPaintPencil->setToolTip(tr("Pencil (B)"));
    buttonPaintInk->setToolTip(tr("Ink Pen (B)"));
    buttonPaintMarker->setToolTip(tr("Marker (B)"));
    buttonPaintAirbrush->setToolTip(tr("Airbrush (B)"));
    buttonToolEraser->setToolTip(tr("Eraser (E)"));
    buttonToolBlend->setToolTip(tr("Blend (N)"));
    buttonToolSmudge->setToolTip(tr("Smear (S)"));
    buttonToolWet->setToolTip(tr("Water (W)"));
    buttonToolDry->setToolTip(tr("Dry (D)"));
    buttonToolBlow->setToolTip(tr("Blow (O / Shift)"));
    buttonToolPickColor->setToolTip(tr("Pick Color (I / Alt / X)"));
    buttonTransform->setToolTip(tr("Transform (T / Ctrl+T)"));
    buttonUndo->setToolTip(tr("Undo"));
    buttonRedo->setToolTip(tr("Redo"));
}
