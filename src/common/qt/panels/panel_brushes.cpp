/*
 * Runs the tool palette: it turns button presses into tool choices, keeps the check mark on the
 * tool that is really active, and rearranges itself to fit its width and the DPI. Choices go out
 * through SelectTool to the painter's tool manager and come back through a callback to
 * SetCheckedBrush, so a tool chosen elsewhere moves the mark as well. Layout runs from a resize or
 * DPI change through UpdateOrientation to SetOrientation, which sets directions, spacers, images
 * and sizes. The palette stays hidden until PainterInitializationFinished finds a tool manager, so
 * the painter has to be set before that call.
 */
#include "qt/panels/panel_brushes.h"

#include "core/settings.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/panels/ui_panel_brushes.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/dpi_manager.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

int panel_brushes_scale(int v)
{
    return DpiManager::Scale(v);
}

// Ties a button's object name to the base names of its images, one for the upright button and one
// for the lying one.
struct PanelBrushesPaintStyle {
    const char* button;
    const char* upright;
    const char* landscape;
};

// The first column has to match the object names in the form, since the buttons are found by name.
// The image names are stems: UpdatePaintButtonStyles appends "-off.png", ".png" or "-hover.png".
const PanelBrushesPaintStyle kPanelBrushesPaintStyles[] = {
    {"buttonPaintWatercolor", "tav-brush-watercolor", "tav-brush-watercolor-land"},
    {"buttonPaintAcrylic", "tav-brush-acrylic", "tav-brush-acrylic-land"},
    {"buttonPaintAirbrush", "tav-brush-spray", "tav-brush-spray-land"},
    {"buttonPaintInk", "tav-brush-ink", "tav-brush-ink-land"},
    {"buttonPaintMarker", "tav-brush-marker", "tav-brush-marker-land"},
    {"buttonPaintPastel", "tav-brush-pastel", "tav-brush-pastel-land"},
    {"buttonPaintPencil", "tav-brush-pencil", "tav-brush-pencil-land"},
    {"buttonToolEraser", "tav-brush-eraser", "tav-brush-eraser-land"},
};

QString panel_brushes_hint(const char* id)
{
    const auto action = KeyboardActionManager::Instance().GetAction(QString::fromLatin1(id));
    // An unknown action id gives an empty hint, and the callers treat it like an action without a
    // shortcut.
    return action ? action->GetShortcutHint() : QString();
}

// Two hints in one pair of parentheses; with one missing the other stands alone.
QString panel_brushes_joined(const QString& text, const QString& first, const QString& second)
{
    // With both hints missing, the result is the text and a trailing space.
    if (first.isEmpty() || second.isEmpty())
        return text + " " + (first.isEmpty() ? second : first);
    // Drops the closing parenthesis of the first hint and the opening one of the second: "(P)" and
    // "(M)" after "Pick Color" give "Pick Color (P / M)".
    return text + " " + first.left(first.size() - 1) + " / " + second.mid(1);
}

} // namespace

// The spacing is set in the initialiser list because the tool spacer below is sized with it before
// UpdateSizes has run for the first time.
PanelBrushes::PanelBrushes(QWidget* parent, bool freezeLayout)
    : QWidget(parent), mLayoutFrozen(freezeLayout), mpUi(new Ui_PanelBrushes),
      mSpacing(panel_brushes_scale(30))
{
    mpUi->setupUi(this);
    // The style sheet's ground also under a floating dock, which has no main window behind it.
    setAttribute(Qt::WA_StyledBackground);
    // Hides the tools until PainterInitializationFinished shows them again.
    mpUi->frame->hide();
    mpUi->horizontalSpacerTools->changeSize(mSpacing / 2, 0, QSizePolicy::Expanding, QSizePolicy::Fixed);

    mpButtonGroup = new QButtonGroup(this);
    // At most one button of the group is checked. SetCheckedBrush lifts this for a moment when no
    // button should be.
    mpButtonGroup->setExclusive(true);
    for (QPushButton* b :
         {mpUi->buttonToolWet, mpUi->buttonToolDry, mpUi->buttonToolSmudge, mpUi->buttonToolBlend,
          mpUi->buttonToolBlow, mpUi->buttonToolPickColor, mpUi->buttonTransform, mpUi->buttonSelection,
          mpUi->buttonPaintWatercolor, mpUi->buttonPaintAcrylic, mpUi->buttonPaintInk,
          mpUi->buttonPaintPencil, mpUi->buttonPaintPastel, mpUi->buttonPaintMarker,
          mpUi->buttonPaintAirbrush, mpUi->buttonToolEraser})
        mpButtonGroup->addButton(b);
    connect(mpButtonGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &PanelBrushes::ButtonGroupToolsButton_clicked);

    // Guarded by the panel: a DPI change after the panel has gone reaches nothing.
    DpiManager::Instance().AddCallback(
        this, [this](int, int) { ApplyDpi(); }, false);
    // Gives the panel its first sizes without waiting for a DPI change.
    ApplyDpi();

    Settings settings;
    settings.beginGroup("tools");
    // 7 is used when no tool was stored. Only a paint kind is restored, and only as a check mark:
    // setChecked sends neither pressed nor clicked, so no tool is selected here.
    const auto stored = ToolId::Enum(settings.ValueUInt("selected_tool_id", 7));
    settings.endGroup();
    if (ToolId::IsAquarellePaint(stored))
        SetCheckedBrush(stored);
}

PanelBrushes::~PanelBrushes()
{
    delete mpUi;
}

// Maps a tool to its button, or to null when it has none here. The buttons returned are the same
// ones that the constructor puts in the group; a new tool button needs an entry in both places.
QPushButton* PanelBrushes::GetButton(ToolId::Enum id) const
{
    switch (id) {
    case ToolId::PICK_COLOR:
        return mpUi->buttonToolPickColor;
    case ToolId::AQUARELLE_PAINT_WATERCOLOR:
        return mpUi->buttonPaintWatercolor;
    case ToolId::AQUARELLE_PAINT_ACRYLIC:
        return mpUi->buttonPaintAcrylic;
    case ToolId::AQUARELLE_PAINT_INK:
        return mpUi->buttonPaintInk;
    case ToolId::AQUARELLE_PAINT_PENCIL:
        return mpUi->buttonPaintPencil;
    case ToolId::AQUARELLE_PAINT_PASTEL:
        return mpUi->buttonPaintPastel;
    case ToolId::AQUARELLE_PAINT_MARKER:
        return mpUi->buttonPaintMarker;
    case ToolId::AQUARELLE_PAINT_AIRBRUSH:
        return mpUi->buttonPaintAirbrush;
    case ToolId::AQUARELLE_SMUDGE:
        return mpUi->buttonToolSmudge;
    case ToolId::AQUARELLE_ERASER:
        return mpUi->buttonToolEraser;
    case ToolId::AQUARELLE_BLEND:
        return mpUi->buttonToolBlend;
    case ToolId::AQUARELLE_BLOW:
        return mpUi->buttonToolBlow;
    case ToolId::AQUARELLE_WET:
        return mpUi->buttonToolWet;
    case ToolId::AQUARELLE_DRY:
        return mpUi->buttonToolDry;
    case ToolId::TRANSFORM:
        return mpUi->buttonTransform;
    case ToolId::SELECTION:
        return mpUi->buttonSelection;
    default:
        return nullptr;
    }
}

void PanelBrushes::SetCheckedBrush(ToolId::Enum id)
{
    if (QPushButton* button = GetButton(id)) {
        // The exclusive group unchecks the previous button by itself.
        button->setChecked(true);
        return;
    }
    // A tool without a button here (the Vorle and corona brushes of their layers): no button shows as
    // chosen, or the one left checked would name a tool that no longer acts. NONE is no choice yet.
    if (id == ToolId::NONE)
        return;
    if (QAbstractButton* checked = mpButtonGroup->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // for that one call and then restored.
        mpButtonGroup->setExclusive(false);
        checked->setChecked(false);
        mpButtonGroup->setExclusive(true);
    }
}

// Does nothing without a painter or a tool manager. It leaves the check marks alone; they follow
// when the tool manager reports the choice.
void PanelBrushes::SelectTool(ToolId::Enum id)
{
    ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr;
    if (tools)
        tools->SelectBrush(id);
}

void PanelBrushes::SelectTransform()
{
    // From the menu this can come before the painter is there: nothing to select then.
    if (!mPainterReady)
        return;
    // Released before the selection, so that the transform tool is the last choice made, whatever
    // the release brings about.
    KeyboardActionManager::Instance().ReleaseHeldAction();
    SelectTool(ToolId::TRANSFORM);
}

// This slot and those for the other tools and paints act on the press, before the click moves the
// check mark. ButtonGroupToolsButton_clicked then brings the mark in line with the tool manager.
void PanelBrushes::on_buttonToolEraser_pressed()
{
    SelectTool(ToolId::AQUARELLE_ERASER);
}
void PanelBrushes::on_buttonToolBlend_pressed()
{
    SelectTool(ToolId::AQUARELLE_BLEND);
}
void PanelBrushes::on_buttonToolBlow_pressed()
{
    SelectTool(ToolId::AQUARELLE_BLOW);
}
void PanelBrushes::on_buttonToolWet_pressed()
{
    SelectTool(ToolId::AQUARELLE_WET);
}
void PanelBrushes::on_buttonToolDry_pressed()
{
    SelectTool(ToolId::AQUARELLE_DRY);
}
void PanelBrushes::on_buttonToolSmudge_pressed()
{
    SelectTool(ToolId::AQUARELLE_SMUDGE);
}
void PanelBrushes::on_buttonToolPickColor_pressed()
{
    SelectTool(ToolId::PICK_COLOR);
}
void PanelBrushes::on_buttonTransform_pressed()
{
    SelectTool(ToolId::TRANSFORM);
}
void PanelBrushes::on_buttonPaintWatercolor_pressed()
{
    SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
}
void PanelBrushes::on_buttonPaintAcrylic_pressed()
{
    SelectTool(ToolId::AQUARELLE_PAINT_ACRYLIC);
}
void PanelBrushes::on_buttonPaintInk_pressed()
{
    SelectTool(ToolId::AQUARELLE_PAINT_INK);
}
void PanelBrushes::on_buttonPaintPencil_pressed()
{
    SelectTool(ToolId::AQUARELLE_PAINT_PENCIL);
}
void PanelBrushes::on_buttonPaintPastel_pressed()
{
    SelectTool(ToolId::AQUARELLE_PAINT_PASTEL);
}
void PanelBrushes::on_buttonPaintMarker_pressed()
{
    SelectTool(ToolId::AQUARELLE_PAINT_MARKER);
}
void PanelBrushes::on_buttonPaintAirbrush_pressed()
{
    SelectTool(ToolId::AQUARELLE_PAINT_AIRBRUSH);
}
// Acts on the finished click, unlike the slots above: pressing the button and letting go outside
// it selects nothing.
void PanelBrushes::on_buttonSelection_clicked()
{
    SelectTool(ToolId::SELECTION);
}

void PanelBrushes::on_buttonUndo_clicked()
{
    if (!mPainterReady || !mpPainter)
        return;
    // If a history handler is set, it takes the step instead of the painter: true stands for undo,
    // false for redo.
    if (mHistoryStep) {
        mHistoryStep(true);
        return;
    }
    // The queued task captures the painter and not the panel, so it does not depend on the panel
    // still being there.
    Painter* painter = mpPainter;
    painter->QueueBeforeMainLoop([painter]() { painter->Undo(); }, true);
}

void PanelBrushes::on_buttonRedo_clicked()
{
    if (!mPainterReady || !mpPainter)
        return;
    if (mHistoryStep) {
        mHistoryStep(false);
        return;
    }
    // A local copy for the same reason as in undo.
    Painter* painter = mpPainter;
    painter->QueueBeforeMainLoop([painter]() { painter->Redo(); }, true);
}

void PanelBrushes::ButtonGroupToolsButton_clicked(QAbstractButton* button)
{
    // From its first click on, the button takes focus by mouse only and is left out of the Tab
    // order.
    if (button)
        button->setFocusPolicy(Qt::ClickFocus);
    // The click checks its button after the press chose the tool: a choice the tools turned away (the
    // transform tool while a selection shape is drawn) leaves the tool that stays checked.
    ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr;
    if (tools && mPainterReady)
        SetCheckedBrush(tools->mSelectedToolId);
}

// Without a painter or tool manager nothing is registered, mPainterReady stays false and the
// palette stays hidden. Undo, redo and SelectTransform wait for the same flag.
void PanelBrushes::PainterInitializationFinished()
{
    ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr;
    if (!tools)
        return;
    // From here on the check mark follows the tool manager, whichever way a tool was chosen.
    tools->AddToolSelectedCallback(
        this, [this](ToolId::Enum id) { SetCheckedBrush(id); }, true);
    mPainterReady = true;
    mpUi->frame->show();
}

void PanelBrushes::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A frozen layout keeps its arrangement at any width. Otherwise the unforced call rebuilds
    // only when the width crosses a limit, so most steps of a drag cost little.
    if (!mLayoutFrozen)
        UpdateOrientation(false);
}

void PanelBrushes::OnDpiChanged(int)
{
    ApplyDpi();
}

// The orientation is forced because spacers and sizes depend on the scale even when the
// arrangement stays the same. UpdateSizes runs again for the cases that skip this: a frozen
// layout, or a panel that has no size yet.
void PanelBrushes::ApplyDpi()
{
    if (!mLayoutFrozen)
        UpdateOrientation(true);
    UpdateSizes();
    ApplyDockedMinimumWidth();
}

// The narrow minimum of 67 leaves room for a single column, while 394 is the width from which
// UpdateOrientation lays everything out in one row. Outside a dock the minimum is left as it is.
void PanelBrushes::ApplyDockedMinimumWidth()
{
    QDockWidget* dock = DockWidget::Around(this);
    if (!dock)
        return;
    // A floating dock is a window of its own, so it gets the narrow minimum even if it was last
    // docked at the top or bottom.
    const bool wide = !dock->isWindow() && mDockedTopOrBottom;
    setMinimumWidth(panel_brushes_scale(wide ? 394 : 67));
}

// Docking again takes the minimum that fits the last area recorded by DockLocationChanged;
// floating takes the narrow one.
void PanelBrushes::Undock(bool floating)
{
    setMinimumWidth(panel_brushes_scale(floating || !mDockedTopOrBottom ? 67 : 394));
}

void PanelBrushes::DockLocationChanged(Qt::DockWidgetArea area)
{
    // Remembered, because Undock and ApplyDockedMinimumWidth need the area later and are not told
    // it.
    mDockedTopOrBottom = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    setMinimumWidth(panel_brushes_scale(mDockedTopOrBottom ? 394 : 67));
}

void PanelBrushes::UpdateOrientation(bool force)
{
    // Before the first layout there may be no size to judge by; the next resize decides.
    if (width() < 1 || height() < 1)
        return;
    const int w = width();
    // At a scale of 1, a width of 150 gives the column, 300 the intermediate form and 394 or more
    // the single row. The upper limit equals the wide docked minimum, so a panel held to that
    // minimum is in one row.
    LayoutOrientation::Enum o = LayoutOrientation::HORIZONTAL;
    if (w < panel_brushes_scale(196))
        o = LayoutOrientation::VERTICAL;
    else if (w < panel_brushes_scale(394))
        o = LayoutOrientation::INTERMEDIATE;
    if (o == mOrientation && !force)
        return;
    SetOrientation(o);
}

// Read from the layout itself and not from mOrientation, so it also holds for a frozen layout that
// never goes through SetOrientation. It is true for both the horizontal and the intermediate form.
bool PanelBrushes::PaintRowIsHorizontal() const
{
    return mpUi->horizontalLayout->direction() == QBoxLayout::LeftToRight;
}

// UpdateSizes runs twice on purpose. The first call refreshes mSpacing, which the spacers below
// use; the second picks the button sizes once the paint row has its new direction.
void PanelBrushes::SetOrientation(LayoutOrientation::Enum o)
{
    // Stored before anything is resized, so that a resize event caused by the changes below finds
    // the orientation up to date and does not start over.
    mOrientation = o;
    UpdateSizes();
    const int s = mSpacing;
    const bool vertical = o == LayoutOrientation::VERTICAL;
    const QBoxLayout::Direction lr = QBoxLayout::LeftToRight;
    const QBoxLayout::Direction tb = QBoxLayout::TopToBottom;
    // The intermediate form differs from the horizontal one only here: the groups are stacked,
    // while each of them still runs left to right.
    mpUi->horizontalLayoutPanelBrushes->setDirection(o == LayoutOrientation::HORIZONTAL ? lr : tb);
    mpUi->horizontalLayout->setDirection(vertical ? tb : lr);
    mpUi->horizontalLayout_G1->setDirection(vertical ? tb : lr);
    mpUi->horizontalLayout_G2->setDirection(vertical ? tb : lr);
    mpUi->horizontalLayoutTools->setDirection(vertical ? tb : lr);
    mpUi->horizontalSpacerRight->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (vertical) {
        // Integer division: a spacing of 30 gives 5 here and 7 for the paint modes below.
        mpUi->verticalSpacerActionsTop->changeSize(0, s / 6, QSizePolicy::Fixed, QSizePolicy::Fixed);
        mpUi->horizontalSpacerTools->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        mpUi->verticalSpacerPaintModes->changeSize(0, s / 4, QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        mpUi->verticalSpacerActionsTop->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        mpUi->horizontalSpacerTools->changeSize(s / 2, 0, QSizePolicy::Expanding, QSizePolicy::Fixed);
        mpUi->verticalSpacerPaintModes->changeSize(s / 4, s / 8, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    UpdatePaintButtonStyles(o);
    UpdateSizes();
    // A layout does not notice changeSize on its spacers. Invalidating the nested layouts too
    // makes Qt drop the cached sizes and measure again.
    for (QLayout* l : findChildren<QLayout*>())
        l->invalidate();
    emit LayoutChanged(o);
}

// Fits buttons, icons and frame widths to the current paint row direction and scale. It can be
// called any number of times, and SetOrientation relies on that.
void PanelBrushes::UpdateSizes()
{
    const bool lr = PaintRowIsHorizontal();
    // In a row the paint buttons stand upright, 24 by 64 before scaling; in a column they lie, 64
    // by 24. The icon is 4 smaller each way.
    mPaintButtonSize = lr ? QSize(panel_brushes_scale(24), panel_brushes_scale(64))
                          : QSize(panel_brushes_scale(64), panel_brushes_scale(24));
    mPaintIconSize = lr ? QSize(panel_brushes_scale(20), panel_brushes_scale(60))
                        : QSize(panel_brushes_scale(60), panel_brushes_scale(20));
    mSpacing = panel_brushes_scale(30);
    for (QAbstractButton* b : mpUi->framePaintModes->findChildren<QAbstractButton*>()) {
        b->setIconSize(mPaintIconSize);
        b->setFixedSize(mPaintButtonSize);
    }
    if (lr) {
        // Two inches at the reported DPI: 96 gives 192 pixels.
        const int width = 2 * DpiManager::Instance().GetDpi();
        mpUi->PanelTools->setFixedWidth(width);
        mpUi->framePaintModes->setFixedWidth(width);
    } else {
        mpUi->PanelTools->setFixedWidth(panel_brushes_scale(60));
        mpUi->framePaintModes->setFixedWidth(panel_brushes_scale(64));
    }

    // The undo/redo column ends with one spacing while the paint row is horizontal, none otherwise.
    QVBoxLayout* actions = mpUi->verticalLayoutActions;
    // An empty column has no last item to look at.
    if (actions->count() == 0)
        return;
    QLayoutItem* last = actions->itemAt(actions->count() - 1);
    // Null when the last item is a widget or a layout, which then stays. Taking the old spacer out
    // first keeps repeated calls from adding one spacing after another.
    if (QSpacerItem* spacer = last->spacerItem()) {
        // removeItem hands the item back without freeing it, hence the delete below.
        actions->removeItem(spacer);
        // The form's pointer to its own spacer is cleared, or it would dangle after the delete.
        if (spacer == mpUi->verticalSpacerActionsBottom)
            mpUi->verticalSpacerActionsBottom = nullptr;
        delete spacer;
    }
    if (lr)
        actions->addSpacing(mSpacing);
}

void PanelBrushes::UpdatePaintButtonStyles(LayoutOrientation::Enum o)
{
    // The lying images serve the single column alone; the horizontal and the intermediate form
    // share the upright ones.
    const bool land = o == LayoutOrientation::VERTICAL;
    // A style sheet set again re-polishes the widget and its children, though nothing changes: the
    // upright images serve two orientations.
    const auto set_sheet = [](QWidget* w, const QString& sheet) {
        if (w->styleSheet() != sheet)
            w->setStyleSheet(sheet);
    };
    // The frame's own ground only: a rule without a selector reaches every child, the tool tips of its
    // buttons too, which then showed their dark text on this near-black.
    set_sheet(mpUi->framePaintModes,
              land ? QStringLiteral("#framePaintModes { background-color: QLinearGradient( x1: 0, y1: 0, x2: "
                                    "1, y2: 0, stop: 0.0 #151515, stop: 1.0 #393939) }")
                   : QStringLiteral("#framePaintModes { background-color: QLinearGradient( x1: 0, y1: 0, x2: "
                                    "0, y2: 1, stop: 0.0 #393939, stop: 1.0 #151515) }"));
    for (const PanelBrushesPaintStyle& style : kPanelBrushesPaintStyles) {
        auto* button = mpUi->framePaintModes->findChild<QPushButton*>(QString::fromLatin1(style.button));
        // A table entry without a button of that name in the form is passed over.
        if (!button)
            continue;
        const QString base =
            QStringLiteral(":/icons/final/") + QString::fromLatin1(land ? style.landscape : style.upright);
        const QString selector = QStringLiteral("QPushButton#") + button->objectName();
        // For the ink button in a column: tav-brush-ink-land-off.png at rest,
        // tav-brush-ink-land.png when checked, and tav-brush-ink-land-hover.png under the mouse.
        // Because of :!checked, a chosen brush keeps its checked image while hovered.
        set_sheet(button, selector + " { image: url(" + base + "-off.png); }\n" + selector +
                              ":checked { image: url(" + base + ".png); }\n" + selector +
                              ":hover:!checked { image: url(" + base + "-hover.png); }");
    }
}

// The hints are read when this runs, so changed shortcuts or a new language show up only after
// another call.
void PanelBrushes::UpdateTooltips()
{
    struct Single {
        QPushButton* button;
        const char* text;
        const char* id;
    };
    // QT_TR_NOOP only marks the texts for the translation tools; the lookup happens in the tr call
    // of the loop.
    const Single singles[] = {
        {mpUi->buttonToolBlend, QT_TR_NOOP("Blend"), "select_blend"},
        {mpUi->buttonToolSmudge, QT_TR_NOOP("Smudge"), "select_smudge"},
        {mpUi->buttonToolDry, QT_TR_NOOP("Dry"), "select_dry"},
        {mpUi->buttonToolBlow, QT_TR_NOOP("Blow"), "select_blow"},
        {mpUi->buttonSelection, QT_TR_NOOP("Selection"), "select_selection"},
        {mpUi->buttonToolEraser, QT_TR_NOOP("Eraser"), "select_eraser"},
    };
    for (const Single& s : singles)
        s.button->setToolTip(tr(s.text) + " " + panel_brushes_hint(s.id));
    // Here the hint goes into the translated text itself, so a translation decides where it
    // stands.
    mpUi->buttonToolWet->setToolTip(tr("Water %1").arg(panel_brushes_hint("select_wet")));
    mpUi->buttonToolPickColor->setToolTip(panel_brushes_joined(
        tr("Pick Color"), panel_brushes_hint("select_pick_color"), panel_brushes_hint("mix_mode")));
    mpUi->buttonTransform->setToolTip(panel_brushes_joined(
        tr("Transform"), panel_brushes_hint("select_transform"), panel_brushes_hint("menuLayers_move")));
    // The fallback for paint kinds without a shortcut of their own: if "select_ink_pen" has no
    // hint, the Ink Pen tip shows the one for the last brush.
    const QString last = panel_brushes_hint("select_last_brush");
    const Single kinds[] = {
        {mpUi->buttonPaintWatercolor, QT_TR_NOOP("Watercolor"), "select_watercolor"},
        {mpUi->buttonPaintAcrylic, QT_TR_NOOP("Acrylic"), "select_acrylic"},
        {mpUi->buttonPaintPastel, QT_TR_NOOP("Pastel"), "select_pastel"},
        {mpUi->buttonPaintPencil, QT_TR_NOOP("Pencil"), "select_pencil"},
        {mpUi->buttonPaintInk, QT_TR_NOOP("Ink Pen"), "select_ink_pen"},
        {mpUi->buttonPaintMarker, QT_TR_NOOP("Marker"), "select_marker"},
        {mpUi->buttonPaintAirbrush, QT_TR_NOOP("Airbrush"), "select_airbrush"},
    };
    for (const Single& s : kinds) {
        const QString own = panel_brushes_hint(s.id);
        s.button->setToolTip(tr(s.text) + " " + (own.isEmpty() ? last : own));
    }
}
