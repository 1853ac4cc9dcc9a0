// The tool options panel's sizes and the arrangement of its frames by the panel's width: wide (0) lays
// the columns side by side, medium (2) stacks them, narrow (1) also stacks every row's label, slider and
// spin box and hides the sliders behind the spin boxes' value bars.
#include "qt/panels/panel_controls.h"

#include "qt/panels/ui_panel_controls.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/spinbox.h"

#include <QAbstractSlider>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Passed to setMaximumWidth, this lifts a cap left by an earlier mode or scale. It equals the
// maximum Qt gives a widget by default.
constexpr int kPanelControlsNoLimit = 16777215;

int panel_controls_scale(int v)
{
    return DpiManager::Scale(v);
}

bool panel_controls_last_is_spacer(QBoxLayout* l)
{
    // The count is tested first because itemAt returns null for an index out of range, and an
    // empty layout would have that null dereferenced.
    return l->count() > 0 && l->itemAt(l->count() - 1)->spacerItem();
}
bool panel_controls_first_is_spacer(QBoxLayout* l)
{
    return l->count() > 0 && l->itemAt(0)->spacerItem();
}

// Adds at most one stretch, so running the arrangement again does not pile them up. A spacer of
// any kind at the end counts as already there, a fixed one too, and an empty or null layout is
// left alone.
void panel_controls_ensure_trailing_stretch(QBoxLayout* l)
{
    if (l && l->count() > 0 && !panel_controls_last_is_spacer(l))
        l->addStretch(0);
}

void panel_controls_remove_trailing_spacer(QBoxLayout* l)
{
    if (!l || !panel_controls_last_is_spacer(l))
        return;
    // takeAt hands the item over to the caller, so it has to be deleted here or it would leak.
    delete l->takeAt(l->count() - 1);
}

void panel_controls_ensure_leading_stretch(QBoxLayout* l)
{
    if (l && l->count() > 0 && !panel_controls_first_is_spacer(l))
        l->insertStretch(0, 0);
}

// Unlike the stretch helpers this also fills an empty layout. A spacer that is already first keeps
// its old size: a caller that wants a new size must remove the old one first, as
// ArrangeColumnsAndButtons does for the first column.
void panel_controls_ensure_leading_spacing(QBoxLayout* l, int size)
{
    if (l && !panel_controls_first_is_spacer(l))
        l->insertSpacing(0, size);
}

void panel_controls_remove_leading_spacer(QBoxLayout* l)
{
    if (l && panel_controls_first_is_spacer(l))
        delete l->takeAt(0);
}

// Does nothing when the index is out of range or the item there is not a spacer. Callers name
// spacers by position, so inserting an item before one in the form silently turns the call off.
void panel_controls_change_spacer(QBoxLayout* l, int index, int w, int h, QSizePolicy::Policy hp,
                                  QSizePolicy::Policy vp)
{
    if (!l || index < 0 || index >= l->count())
        return;
    if (QSpacerItem* s = l->itemAt(index)->spacerItem()) {
        s->changeSize(w, h, hp, vp);
        // A layout caches its size hints, and changeSize on the spacer does not reach that cache.
        // Without the invalidation the new size would not show until something else dirtied the
        // layout.
        l->invalidate();
    }
}

// An empty layout gives index -1, which the range check of the function above rejects.
void panel_controls_change_last_spacer(QBoxLayout* l, int w, int h, QSizePolicy::Policy hp,
                                       QSizePolicy::Policy vp)
{
    if (l)
        panel_controls_change_spacer(l, l->count() - 1, w, h, hp, vp);
}

// Accepts null, so the result of a cast or of a lookup by name can be passed straight in.
void panel_controls_direction(QBoxLayout* l, bool leftToRight)
{
    if (l)
        l->setDirection(leftToRight ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Finds a layout by object name at any depth, since Qt makes a nested layout the child of the
// layout around it. Layouts set on child widgets belong to those widgets and are not found from a
// layout.
template <class L> L* panel_controls_find(QObject* root, const char* name)
{
    return root ? root->findChild<L*>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// Fills the two tables UpdateMinimumHeight reads. A tool without a row here gets a base height of
// 0 in the stacked modes.
void PanelControls::InitMinimumHeights()
{
    struct Row {
        ToolId::Enum id;
        int medium;
        int narrow;
    };
    // Heights before DPI scaling, which is applied on reading, so the tables stay valid when the
    // scale changes. The wide mode does not use them.
    static const Row rows[] = {
        {ToolId::PICK_COLOR, 130, 256},
        {ToolId::AQUARELLE_PAINT_WATERCOLOR, 288, 410},
        {ToolId::AQUARELLE_PAINT_ACRYLIC, 288, 410},
        {ToolId::AQUARELLE_PAINT_INK, 264, 314},
        {ToolId::AQUARELLE_PAINT_PENCIL, 240, 274},
        {ToolId::AQUARELLE_PAINT_PASTEL, 240, 274},
        {ToolId::AQUARELLE_PAINT_MARKER, 240, 274},
        {ToolId::AQUARELLE_PAINT_AIRBRUSH, 240, 274},
        {ToolId::AQUARELLE_SMUDGE, 230, 264},
        {ToolId::AQUARELLE_ERASER, 230, 264},
        {ToolId::AQUARELLE_BLEND, 208, 244},
        {ToolId::AQUARELLE_BLOW, 44, 64},
        {ToolId::AQUARELLE_WET, 208, 242},
        {ToolId::AQUARELLE_DRY, 230, 264},
        {ToolId::TRANSFORM, 166, 272},
        {ToolId::SELECTION, 67, 126},
    };
    for (const Row& r : rows) {
        mMinimumHeightsMedium.insert(r.id, r.medium);
        mMinimumHeightsNarrow.insert(r.id, r.narrow);
    }
}

void PanelControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Not forced: while the width stays within one mode's range, a resize leaves the frames as
    // they are.
    UpdateFrameLayout(false);
    UpdateTitle();
}

void PanelControls::OnDpiChanged(int)
{
    // Forced, because the mode may well stay the same while every scaled size in it has changed.
    UpdateFrameLayout(true);
    for (auto it = mPresetModels.begin(); it != mPresetModels.end(); ++it) {
        // A tool may have a model without a list. Such an entry is passed over.
        ListViewDropSort* list = mPresetLists.value(it.key(), nullptr);
        if (it.value() && list)
            it.value()->SetIconSize(list->iconSize());
    }
}

void PanelControls::Undock(bool floating)
{
    UpdateMinimumWidth(floating);
    UpdateMinimumHeight(floating);
}

void PanelControls::DockLocationChanged(Qt::DockWidgetArea area)
{
    // Remembered because UpdateMinimumWidth and UpdateMinimumSize decide by it later, when the
    // dock area is no longer at hand.
    mDockedTopOrBottom = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    // 650 is also the width from which UpdateFrameLayout picks the wide mode, so a panel docked at
    // the top or bottom is held in that mode. The two numbers must change together.
    setMinimumWidth(panel_controls_scale(mDockedTopOrBottom ? 650 : 80));
}

void PanelControls::OnPanelCollapsed(bool collapsed)
{
    // Only opening the panel recomputes the height; collapsing leaves the minimum as it is.
    if (!collapsed)
        UpdateMinimumHeight(IsFloating());
}

// The dock area counts only while the panel is docked: a floating one may shrink to the small
// width even if it was last docked at the top. The lower bound of 1 covers a scale that rounds to
// nothing.
void PanelControls::UpdateMinimumWidth(bool floating)
{
    if (!floating && mDockedTopOrBottom)
        setMinimumWidth(panel_controls_scale(650));
    else
        setMinimumWidth(std::max(1, panel_controls_scale(80)));
}

// Picks the mode from the width and arranges one frame for it. ToolId::NONE stands for the current
// tool; force repeats the work even if the mode is unchanged.
void PanelControls::UpdateFrameLayout(bool force, ToolId::Enum tool)
{
    // Without a size there is no mode to choose. mLayoutMode keeps its value, so the first resize
    // with a real size decides.
    if (width() <= 0 || height() <= 0)
        return;
    const int w = width();
    int mode = 2;
    // With a scale of 1, a width of 157 gives the narrow mode, 158 to 649 the medium one and 650
    // or more the wide one.
    if (w < panel_controls_scale(158))
        mode = 1;
    else if (w >= panel_controls_scale(650))
        mode = 0;
    if (mode == mLayoutMode && !force)
        return;
    // Set before the frames are arranged, as each Arrange method and the minimum height below read
    // the mode from this field.
    mLayoutMode = mode;
    const ToolId::Enum id = tool == ToolId::NONE ? mCurrentToolId : tool;
    // These three tools have frames of their own in the form. The other tools share one
    // arrangement, which looks its frame up in mFrames and its parts by object name.
    if (id == ToolId::TRANSFORM)
        ArrangeFrameTransform();
    else if (id == ToolId::SELECTION)
        ArrangeFrameSelection();
    else if (id == ToolId::PICK_COLOR)
        ArrangeFramePickColor();
    else
        ArrangeBrushFrame(id);
    UpdateMinimumSize(IsFloating(), id);
}

void PanelControls::UpdateMinimumSize(bool floating, ToolId::Enum tool)
{
    // Docked at the top or bottom, both minimums stay as they are: the width was set when the dock
    // location changed.
    if (!floating && mDockedTopOrBottom)
        return;
    setMinimumWidth(std::max(1, panel_controls_scale(80)));
    UpdateMinimumHeight(floating, tool);
}

// Adds up the base height of the mode and tool, the version label and, when floating, the size
// grip. For the colour picker in the medium mode at a scale of 1, with the label visible and the
// panel floating, that is 130 + 18 = 148 plus the grip's height.
void PanelControls::UpdateMinimumHeight(bool floating, ToolId::Enum tool)
{
    if (height() == 0)
        return;
    int h = 0;
    if (mLayoutMode == 0) {
        h = panel_controls_scale(67);
    } else {
        const ToolId::Enum id = tool == ToolId::NONE ? mCurrentToolId : tool;
        const QHash<int, int>& table = mLayoutMode == 2 ? mMinimumHeightsMedium : mMinimumHeightsNarrow;
        // The value is scaled here, not in the table. An unlisted tool leaves only the label and
        // the grip to count.
        h = table.contains(id) ? panel_controls_scale(table.value(id)) : 0;
    }
    if (mpUi->labelVersion->isVisible())
        h += panel_controls_scale(18);
    // The grip's height is that of the real widget, already in pixels, so it is not scaled again.
    if (floating)
        if (QSizeGrip* grip = FindSizeGrip())
            h += grip->height();
    setMinimumHeight(h);
}

// Relies on the grip being the last item of the panel's own layout. If anything is added after it,
// this returns null and the floating minimum height loses the grip's share.
QSizeGrip* PanelControls::FindSizeGrip() const
{
    QLayout* l = layout();
    if (!l || l->count() == 0)
        return nullptr;
    return qobject_cast<QSizeGrip*>(l->itemAt(l->count() - 1)->widget());
}

// Takes the width unscaled. Labels carrying the kPanelControlsOwnWidth property neither take part
// in the measuring nor get the common width. If 60 is asked and one label needs 74, all the others
// become 74 wide too.
void PanelControls::SetLabelWidths(QWidget* frame, int width)
{
    if (!frame)
        return;
    QList<QLabel*> labels = frame->findChildren<QLabel*>();
    labels.erase(std::remove_if(labels.begin(), labels.end(),
                                [](QLabel* l) { return l->property(kPanelControlsOwnWidth).toBool(); }),
                 labels.end());
    // One column for the frame's labels, so that its sliders line up: as wide as asked unless a label's
    // text (a long name, a large font, a translation) needs more. A wrapping label needs its widest word.
    int column = panel_controls_scale(width);
    for (QLabel* label : labels) {
        // Measured free of the column set before: one set at a larger scale kept every later one as wide.
        label->setMinimumWidth(0);
        label->setMaximumWidth(kPanelControlsNoLimit);
        // Applies the style and its font first, otherwise the hint could be measured with the
        // wrong font.
        label->ensurePolished();
        column = std::max(column, label->minimumSizeHint().width());
    }
    // A second pass, because the column's width is known only once every label has been measured.
    for (QLabel* label : labels) {
        label->setMinimumWidth(column);
        // The narrow layout's labels stand over their rows, in boxes of their own margins: held to the
        // column too, they stay one width there as well.
        label->setMaximumWidth(column);
    }
}

// Null when the current tool has no frame or its frame has no layout of that name, so callers must
// test the result.
QHBoxLayout* PanelControls::GetButtonsLayout() const
{
    QWidget* frame = mFrames.value(mCurrentToolId, nullptr);
    return frame ? panel_controls_find<QHBoxLayout>(frame->layout(), "hlayoutButtons") : nullptr;
}

QListView* PanelControls::GetCurrentPresetList() const
{
    return GetPresetList(mCurrentToolId);
}

// Counts from 0 the vertical layouts that are direct items of the frame's layout, leaving out the
// one that begins with the preset list. With a slider column, a spacer, the preset column and
// another slider column, n = 1 gives the last of them. The test is by class, so a column is found
// whatever direction it runs in now.
QVBoxLayout* PanelControls::GetSliderColumn(int n) const
{
    QWidget* frame = mFrames.value(mCurrentToolId, nullptr);
    QLayout* main = frame ? frame->layout() : nullptr;
    if (!main)
        return nullptr;
    int found = 0;
    for (int i = 0; i < main->count(); ++i) {
        auto* column = qobject_cast<QVBoxLayout*>(main->itemAt(i)->layout());
        if (!column)
            continue;
        if (column->count() > 0) {
            QWidget* first = column->itemAt(0)->widget();
            // Only the first item is looked at: anything placed above the preset list in its
            // column would make that column count as a slider column.
            if (qobject_cast<QListView*>(first) && first->objectName() == QLatin1String("listBrushPresets"))
                continue;
        }
        if (found++ == n)
            return column;
    }
    return nullptr;
}

// Sets the directions first, then spin boxes, presets and sliders, and leaves the spacers between
// columns to ArrangeColumnsAndButtons. The same widgets serve all modes, so each branch must also
// undo what the others set.
void PanelControls::ArrangeBrushFrame(ToolId::Enum id)
{
    QWidget* frame = mFrames.value(id, nullptr);
    auto* main = frame ? qobject_cast<QBoxLayout*>(frame->layout()) : nullptr;
    if (!main)
        return;
    const int m = mLayoutMode;
    const int w4 = panel_controls_scale(4);
    panel_controls_direction(main, m == 0);
    // The button column runs against the frame: across in the medium mode, where the frame is
    // stacked, and down in the other two.
    panel_controls_direction(panel_controls_find<QBoxLayout>(main, "vlayoutButtons"), m == 2);
    if (auto* erase = panel_controls_find<QBoxLayout>(main, "vlayoutButtonErase")) {
        panel_controls_direction(erase, m != 0);
        erase->setContentsMargins(4, 8, w4, 0);
    }
    // The rows are told apart by object name. The two button rows stay horizontal in every mode,
    // the erase row turns vertical in the wide mode, and the remaining rows turn vertical in the
    // narrow one.
    for (QHBoxLayout* row : main->findChildren<QHBoxLayout*>()) {
        const QString name = row->objectName();
        if (name == QLatin1String("hlayoutButtons1") || name == QLatin1String("hlayoutButtons2")) {
            panel_controls_direction(row, true);
        } else if (name == QLatin1String("hlayoutButtonErase")) {
            panel_controls_direction(row, m != 0);
            row->setContentsMargins(4, 8, w4, 0);
            // The stretch changes ends: before the contents in the medium mode, pushing them to
            // the far end, and after them otherwise, holding them at the start.
            if (m == 2) {
                panel_controls_ensure_leading_stretch(row);
                panel_controls_remove_trailing_spacer(row);
            } else {
                panel_controls_remove_leading_spacer(row);
                panel_controls_ensure_trailing_stretch(row);
            }
        } else {
            panel_controls_direction(row, m != 1);
        }
    }
    for (Spinbox* box : frame->findChildren<Spinbox*>()) {
        if (m == 1) {
            box->SetHorizontalPolicyMinimumExpanding();
            box->SetValueBarEnabled(true);
        } else {
            box->SetHorizontalPolicyFixed();
            box->SetValueBarEnabled(false);
        }
    }
    // This is a child widget with a layout of its own, which the walk over the frame's nested
    // layouts above did not reach.
    if (auto* presets = frame->findChild<QWidget*>(QStringLiteral("frameBrushPresets"))) {
        panel_controls_direction(qobject_cast<QBoxLayout*>(presets->layout()), m == 0);
        if (auto* buttons = panel_controls_find<QBoxLayout>(presets->layout(), "layoutButtonsPresets")) {
            // The free space changes axis: in the wide mode this first spacer grows in height, in
            // the others it closes up and the spacer inside the next item grows in width instead.
            panel_controls_change_spacer(buttons, 0, 0, 0, QSizePolicy::Fixed,
                                         m == 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed);
            if (buttons->count() > 1)
                panel_controls_change_spacer(qobject_cast<QBoxLayout*>(buttons->itemAt(1)->layout()), 1, 0, 0,
                                             m == 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                                             QSizePolicy::Minimum);
        }
    }
    for (QAbstractSlider* slider : frame->findChildren<QAbstractSlider*>(QStringLiteral("sliderParameter"))) {
        if (m == 1) {
            slider->hide();
        } else {
            // The cap belongs to the wide mode alone and has to be lifted in the medium one, where
            // the slider may fill its row.
            slider->setMaximumWidth(m == 0 ? panel_controls_scale(120) : kPanelControlsNoLimit);
            // In the row of the wide mode the preset list takes what it can: a slider keeps a usable length.
            slider->setMinimumWidth(m == 0 ? panel_controls_scale(60) : 0);
            slider->show();
        }
    }
    // Must follow the change of the main layout's direction, which is read there to decide on the
    // gap between the columns.
    ArrangeColumnsAndButtons();
    SetLabelWidths(frame, 60);
    main->invalidate();
}

void PanelControls::ArrangeColumnsAndButtons()
{
    const int m = mLayoutMode;
    const bool sideBySide = m == 0;
    const int w4 = panel_controls_scale(4);
    if (QVBoxLayout* first = GetSliderColumn(0)) {
        if (sideBySide)
            panel_controls_ensure_trailing_stretch(first);
        else
            panel_controls_remove_trailing_spacer(first);
        // Taken out and put back so that its size follows the mode, 11 when narrow and 8
        // otherwise. Without the removal each new arrangement would add another gap.
        panel_controls_remove_leading_spacer(first);
        first->insertSpacing(0, m == 1 ? 11 : 8);
    }
    QVBoxLayout* second = GetSliderColumn(1);
    // Beside the first column the second needs the same gap of 8 at its top to start level with
    // it. Stacked under it, it needs none.
    if (second) {
        if (sideBySide) {
            panel_controls_ensure_leading_spacing(second, 8);
            panel_controls_ensure_trailing_stretch(second);
        } else {
            panel_controls_remove_leading_spacer(second);
            panel_controls_remove_trailing_spacer(second);
        }
    }
    // Item 1 of the button row is taken to be its spacer: closed up when narrow, growing in the
    // medium mode and fixed when wide.
    if (QHBoxLayout* buttons = GetButtonsLayout()) {
        if (m == 1)
            panel_controls_change_spacer(buttons, 1, 0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        else
            panel_controls_change_spacer(buttons, 1, w4, w4,
                                         m == 2 ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed,
                                         QSizePolicy::Fixed);
        auto* column = panel_controls_find<QBoxLayout>(buttons, "vlayoutButtons");
        if (m == 0)
            panel_controls_ensure_trailing_stretch(column);
        else
            panel_controls_remove_trailing_spacer(column);
        auto* erase = panel_controls_find<QBoxLayout>(buttons, "vlayoutButtonErase");
        if (m == 2)
            panel_controls_remove_trailing_spacer(erase);
        else
            panel_controls_ensure_trailing_stretch(erase);
        for (const char* name : {"hlayoutButtons1", "hlayoutButtons2"}) {
            // Looked up inside the button column. If that column is missing, the lookup gives null
            // and the helpers below do nothing.
            auto* row = panel_controls_find<QBoxLayout>(column, name);
            if (m == 1)
                panel_controls_ensure_trailing_stretch(row);
            else
                panel_controls_remove_trailing_spacer(row);
        }
    }
    QWidget* frame = mFrames.value(mCurrentToolId, nullptr);
    auto* main = frame ? qobject_cast<QBoxLayout*>(frame->layout()) : nullptr;
    if (!main)
        return;
    if (second) {
        // The gap between the first two columns sits at index 1. Checking for it first keeps a
        // repeated wide arrangement from inserting a second one.
        const bool spacerAt1 = main->count() > 1 && main->itemAt(1)->spacerItem();
        if (main->direction() == QBoxLayout::LeftToRight) {
            if (!spacerAt1)
                main->insertSpacing(1, 8);
        } else if (spacerAt1) {
            delete main->takeAt(1);
        }
    }
    // With no preset list to take up the remaining room, a stretch at the end does so and keeps
    // the columns together at the start.
    if (!GetCurrentPresetList())
        panel_controls_ensure_trailing_stretch(main);
    else
        panel_controls_remove_trailing_spacer(main);
}

void PanelControls::ArrangeFramePickColor()
{
    const int m = mLayoutMode;
    panel_controls_direction(mpUi->verticalLayoutMain, m == 0);
    for (QBoxLayout* l : std::initializer_list<QBoxLayout*>{
             mpUi->horizontalLayout_0, mpUi->horizontalLayout_1, mpUi->horizontalLayout_2})
        panel_controls_direction(l, m != 1);
    // These end spacers keep their width in the wide mode and may grow in the others, where the
    // frame is stacked and each row has the panel's width to itself.
    const QSizePolicy::Policy hp = m == 0 ? QSizePolicy::Fixed : QSizePolicy::MinimumExpanding;
    panel_controls_change_last_spacer(mpUi->horizontalLayout_0, panel_controls_scale(56), 0, hp,
                                      QSizePolicy::Fixed);
    panel_controls_change_last_spacer(mpUi->horizontalLayout_1, panel_controls_scale(6), 0, hp,
                                      QSizePolicy::Fixed);
    if (m == 0)
        panel_controls_ensure_trailing_stretch(mpUi->verticalLayout_0);
    else
        panel_controls_remove_trailing_spacer(mpUi->verticalLayout_0);
    // Only the narrow mode has the small gap on top and no stretch after the sample sizes. The
    // other branch restores both for the wider modes.
    if (m == 1) {
        panel_controls_ensure_leading_spacing(mpUi->verticalLayout_0, panel_controls_scale(3));
        panel_controls_remove_trailing_spacer(mpUi->verticalLayoutSampleSize);
    } else {
        panel_controls_remove_leading_spacer(mpUi->verticalLayout_0);
        panel_controls_ensure_trailing_stretch(mpUi->verticalLayoutSampleSize);
    }
    SetLabelWidths(mpUi->framePickColor, 72);
}

void PanelControls::ArrangeFrameSelection()
{
    const int m = mLayoutMode;
    // Stacked, the groups take the spacing of the layout around them, so the gaps match.
    mpUi->layoutSelection_G0->setSpacing(m == 0 ? panel_controls_scale(12)
                                                : mpUi->layoutSelection->spacing());
    panel_controls_direction(mpUi->layoutSelection_G0, m == 0);
    panel_controls_direction(mpUi->layoutSelection_G1, m != 1);
    panel_controls_direction(mpUi->layoutSelection_G2, m != 1);
    const QSizePolicy::Policy fixed = QSizePolicy::Fixed;
    const QSizePolicy::Policy expanding = QSizePolicy::Expanding;
    // Which spacers grow depends on the mode: none when wide, only the one of G1_2 when medium,
    // and all three when narrow.
    const QSizePolicy::Policy g11 = m == 1 ? expanding : fixed;
    const QSizePolicy::Policy g12 = m == 0 ? fixed : expanding;
    const QSizePolicy::Policy g21 = m == 1 ? expanding : fixed;
    panel_controls_change_last_spacer(mpUi->layoutSelection_G1_1, 0, 0, g11, fixed);
    panel_controls_change_last_spacer(mpUi->layoutSelection_G1_2, 0, 0, g12, fixed);
    panel_controls_change_last_spacer(mpUi->layoutSelection_G2_1, 0, 0, g21, fixed);
}

void PanelControls::ArrangeFrameTransform()
{
    const int m = mLayoutMode;
    panel_controls_direction(mpUi->verticalLayoutTransform, m == 0);
    // The order matters below: the first four rows share one spacer setting and the fifth has its
    // own.
    QBoxLayout* rows[] = {mpUi->horizLayout_0, mpUi->horizLayout_1, mpUi->horizLayout_2, mpUi->horizLayout_3,
                          mpUi->horizLayout_4};
    for (QBoxLayout* row : rows)
        panel_controls_direction(row, m != 1);
    for (QBoxLayout* column : std::initializer_list<QBoxLayout*>{
             mpUi->vertLayoutTransform_0, mpUi->vertLayoutTransform_1, mpUi->vertLayoutTransform_2}) {
        if (m == 0)
            panel_controls_ensure_trailing_stretch(column);
        else
            panel_controls_remove_trailing_spacer(column);
    }
    mpUi->horizLayout_5->setContentsMargins(0, m == 0 ? 2 : 6, 0, 0);
    QBoxLayout* top = mpUi->verticalLayout_3;
    if (m == 1) {
        panel_controls_change_spacer(top, 0, 20, 9, QSizePolicy::Fixed, QSizePolicy::Fixed);
        // In this mode the rows run downwards, so a spacer left at 20 by 20 would open a vertical
        // gap at the end of each.
        for (QBoxLayout* row : rows)
            panel_controls_change_last_spacer(row, 0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        panel_controls_change_spacer(top, 0, 20, 7, QSizePolicy::Fixed, QSizePolicy::Fixed);
        for (int i = 0; i < 4; ++i)
            panel_controls_change_last_spacer(rows[i], 20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The last row's spacer takes the spare width, while those of the four rows above stay at
        // 20.
        panel_controls_change_last_spacer(rows[4], 20, 20, QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    SetLabelWidths(mpUi->frameTransform, 50);
}
