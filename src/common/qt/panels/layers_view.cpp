// The layers view: geometry, eye and lock columns, solo, selection and the current layer, key moves.
// Drag and drop is in layers_view_drag.cpp.
#include "qt/panels/layers_view.h"

#include "core/exec_in_thread.h"
#include "core/parameter_types.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "painter/layer_flags.h"
#include "painter/layers_model.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/item_delegates.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/style_no_focus_rect.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPair>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <set>

namespace {

using LayersViewLockPair = QPair<bool, bool>;

QThread* layers_view_gui_thread()
{
    return QCoreApplication::instance()->thread();
}

} // namespace

LayersView::LayersView(QWidget* parent) : QTableView(parent)
{
    setShowGrid(false);
    setDragEnabled(true);
    setDragDropOverwriteMode(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Both bars start off; UpdateScrollBars later decides about the vertical one.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long name keeps its end on its one line: the copies a paste or an import names differ only
    // there ("(2)", "(3)"), and wrapped and cut they all read as their first word.
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    mpStyle = new StyleNoFocusRect(style());
    setStyle(mpStyle);
    setItemDelegateForColumn(0, new ItemViewDelegatePixmap(this));
    setItemDelegateForColumn(3, new ItemViewDelegatePixmap(this));
    setItemDelegateForColumn(1, new ItemViewDelegatePixmap(this));
    DpiManager::Instance().AddCallback(
        this, [this](int, int) { OnDpiChanged(); }, true);
}

LayersView::~LayersView()
{
    // The style wraps the application's; the view lets go of it before deleting it.
    setStyle(nullptr);
    delete mpStyle;
}

void LayersView::SetModel(LayersModel* model)
{
    mpModel = model;
    setModel(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, &LayersView::UpdateScrollBars);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &LayersView::UpdateScrollBars);
    connect(model, &QAbstractItemModel::modelReset, this, &LayersView::UpdateScrollBars);
}

void LayersView::SetPainter(PainterQtInterface* painter)
{
    mpPainter = painter;
}

void LayersView::OnDpiChanged()
{
    QHeaderView* header = horizontalHeader();
    // Without a model the header has no sections to size, so only the row height is set then;
    // PainterInitializationFinished calls this again.
    if (header->count() >= 5) {
        header->resizeSection(0, DpiManager::Scale(26));
        header->resizeSection(1, DpiManager::Scale(38));
        header->resizeSection(3, DpiManager::Scale(12));
        // Never narrower than "100" as the item's style lays it out: a full layer would read "1...".
        QStyleOptionViewItem option = viewOptions();
        option.text = QStringLiteral("100");
        option.features |= QStyleOptionViewItem::HasDisplay;
        const int text = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
        // If 28 scales to 28 and the styled text needs 31, the column gets 31; if the text needs
        // 25, it stays at 28.
        header->resizeSection(4, std::max(DpiManager::Scale(28), text));
        stretch_table_column(this, 2);
    }
    verticalHeader()->setDefaultSectionSize(DpiManager::Scale(30));
    verticalHeader()->setMinimumSectionSize(1);
}

void LayersView::PainterInitializationFinished()
{
    OnDpiChanged();
    horizontalHeader()->hide();
    verticalHeader()->hide();
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    // Later calls only refresh the geometry, since coupling twice would run each callback twice.
    // Without a layer manager mCoupled stays false, so a later call can still couple.
    if (!layers || mCoupled)
        return;
    mCoupled = true;
    // Delivered in the view's thread: widgets are never touched from the painter thread.
    QPointer<LayersView> self(this);
    layers->GetCurrentLayerIdParameter()->AddCallback(
        thread(),
        [self, layers](Parameter* parameter) {
            if (!self)
                return;
            const int id = static_cast<ParameterInt*>(parameter)->GetValue();
            // This also runs when the view itself set the current layer. The loop ends in
            // selectRows: the row is then already current, so the parameter is not written again.
            if (id >= 0)
                self->selectRow(layers->IndexOfLayerId(id), false);
        },
        true);
    // The view as context: Qt drops the connection when the view goes.
    connect(
        layers, &LayerManager::Select_signal, this,
        [this](QVector<int> rows) { selectRows(std::vector<int>(rows.begin(), rows.end())); },
        Qt::DirectConnection);
}

void LayersView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    UpdateScrollBars();
}

void LayersView::UpdateScrollBars()
{
    exec_in_thread(
        layers_view_gui_thread(),
        [this] {
            if (!mpModel)
                return;
            const QRect area(QPoint(0, 0), contentsRect().size());
            const int rows = mpModel->rowCount();
            const QRect last = rows > 0 ? visualRect(mpModel->index(rows - 1, 1)) : QRect();
            // With rows of 30 in an area 100 high, three rows end at 89, inside the area's bottom
            // of 99, and the bar is off; a fourth ends at 119 and allows it. A lone row at top 0
            // fails the strict top test, but ScrollBarAsNeeded shows no bar when everything fits.
            const bool inside = !last.isEmpty() && last.top() > area.top() && last.bottom() < area.bottom() &&
                                last.left() > area.left() - 1 && last.right() < area.right() + 1;
            setVerticalScrollBarPolicy(inside ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
            stretch_table_column(this, 2);
        },
        true, "");
}

// ---------------------------------------------------------------------------------------- presses

void LayersView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    if (!mpModel)
        return;
    // Kept for mouseMoveEvent, which tells from it the column and row where a drag began. Presses
    // in columns 0 and 3 do not reach the base class, so they neither change the selection nor
    // start a layer drag.
    mPressPos = event->pos();
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && index.column() == 0)
        PressEye(event, index);
    else if (index.isValid() && index.column() == 3)
        PressLock(event, index);
    else
        QTableView::mousePressEvent(event);
}

// A plain press toggles one layer and records every row's visibility for a following drag; a press
// with Alt shows one layer alone or brings the earlier visibility back. Alt must be the sole
// modifier: Ctrl+Alt counts as a plain press.
void LayersView::PressEye(QMouseEvent* event, const QModelIndex& index)
{
    LayerManager* layers = mpModel->GetLayerManager();
    if (!layers)
        return;
    const int count = layers->GetLayerCount();
    if (event->modifiers() != Qt::AltModifier) {
        mSoloActive = false;
        mSoloLayerId = -1;
        mVisibilitySnapshot.clear();
        mSavedVisibleIds.clear();
        // Taken before the toggle below, so a drag can compare rows by their state at the press. A
        // null layer is recorded as hidden, which keeps the snapshot's positions equal to the
        // rows.
        for (int i = 0; i < count; ++i) {
            Layer* layer = layers->GetLayerByIndex(i);
            const bool visible = layer && layer->IsVisible();
            mVisibilitySnapshot.push_back(visible);
            if (visible)
                mSavedVisibleIds.push_back(layer->GetId());
        }
        Layer* layer = layers->GetLayerByIndex(index.row());
        if (!layer)
            return;
        mpModel->setData(index, !layer->IsVisible(), Qt::EditRole);
        event->accept();
        return;
    }
    Layer* solo = layers->GetLayerByIndex(index.row());
    if (!solo)
        return;
    // With layers 7, 8 and 9, of which 7 and 9 are visible, Alt on 8 saves {7, 9} and shows 8
    // alone. Alt on 9 then shows 9 and keeps the saved list, and Alt on 9 again restores 7 and 9.
    if (mSoloActive && mSoloLayerId == solo->GetId()) {
        mSoloActive = false;
        mSoloLayerId = -1;
        ShowOnly(mSavedVisibleIds);
        return;
    }
    // Moving the solo from one layer to another keeps the visibility from before the first solo.
    if (!(mSoloLayerId >= 0 && mSoloLayerId != solo->GetId())) {
        mSavedVisibleIds.clear();
        for (int i = 0; i < count; ++i) {
            Layer* layer = layers->GetLayerByIndex(i);
            if (layer && layer->IsVisible())
                mSavedVisibleIds.push_back(layer->GetId());
        }
    }
    mSoloActive = true;
    mSoloLayerId = solo->GetId();
    ShowOnly({mSoloLayerId});
    event->accept();
}

// Sets the visibility of all layers in one change, hiding those not listed; an empty list hides
// everything. Ids are compared rather than rows, so a saved list still fits after layers have been
// reordered, and the id of a deleted layer simply matches nothing.
void LayersView::ShowOnly(const std::vector<int>& shownIds)
{
    change_layer_flags(mpModel->GetPainter(), [shownIds](LayerManager& layers) {
        for (int i = 0; i < layers.GetLayerCount(); ++i)
            if (Layer* layer = layers.GetLayerByIndex(i))
                layer->SetVisible(std::find(shownIds.begin(), shownIds.end(), layer->GetId()) !=
                                  shownIds.end());
    });
}

void LayersView::PressLock(QMouseEvent* event, const QModelIndex& index)
{
    LayerManager* layers = mpModel->GetLayerManager();
    Layer* layer = layers ? layers->GetLayerByIndex(index.row()) : nullptr;
    // The pressed layer chooses which lock the press and a following drag act on. If only its
    // alpha is locked, the press releases the alpha lock; otherwise it toggles the full lock, even
    // when alpha is locked as well.
    if (layer)
        mLockAlphaMode = layer->IsLockedAlpha() && !layer->IsLocked();
    mLockSnapshot.clear();
    const int count = layers ? layers->GetLayerCount() : 0;
    for (int i = 0; i < count; ++i) {
        Layer* l = layers->GetLayerByIndex(i);
        // Holds the flag of the chosen mode for each row, read before setData changes the pressed
        // one.
        mLockSnapshot.push_back(l && (mLockAlphaMode ? l->IsLockedAlpha() : l->IsLocked()));
    }
    if (layer) {
        const bool state = mLockAlphaMode ? false : !layer->IsLocked();
        mpModel->setData(index, QVariant::fromValue(LayersViewLockPair(mLockAlphaMode, state)), Qt::EditRole);
        event->accept();
    }
    emit SelectionChanged();
}

void LayersView::mouseMoveEvent(QMouseEvent* event)
{
    if (!mpModel) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // A drag that began in the eye or lock column paints the pressed row's new state over the rows
    // it crosses; any other drag is left to the base class. Leaving the column pauses the
    // painting.
    const QModelIndex pressed = indexAt(mPressPos);
    const int column = pressed.isValid() ? pressed.column() : -1;
    if (column != 0 && column != 3) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    const QModelIndex under = indexAt(event->pos());
    if (!under.isValid() || under.column() != column)
        return;
    const std::vector<bool>& snapshot = column == 0 ? mVisibilitySnapshot : mLockSnapshot;
    // The next Alt press on the solo layer then starts a new solo instead of restoring the saved
    // visibility.
    if (column == 0)
        mSoloActive = false;
    const int p = pressed.row(), r = under.row();
    // Only rows that matched the pressed row at the press are changed. With a snapshot of {true,
    // true, false} and a press on row 0, dragging over row 1 sets it to false and row 2 is left
    // alone. Reading the snapshot, not the live state, keeps a row from flickering as further
    // moves cross it. Rows beyond the snapshot's end are skipped.
    if (p < 0 || r < 0 || p >= int(snapshot.size()) || r >= int(snapshot.size()) ||
        snapshot[p] != snapshot[r])
        return;
    if (column == 0)
        mpModel->setData(under, !snapshot[p], Qt::EditRole);
    else
        mpModel->setData(under, QVariant::fromValue(LayersViewLockPair(mLockAlphaMode, !snapshot[p])),
                         Qt::EditRole);
}

// ---------------------------------------------------------------------------------------- selection

std::vector<int> LayersView::GetSelectedRows() const
{
    // The selection holds several cells of a row; the set merges them and sorts. Cells in rows 4,
    // 2 and 2 give {2, 4}. The key moves rely on this order: the first entry is the topmost row,
    // the last the lowest.
    std::set<int> rows;
    for (const QModelIndex& index : selectedIndexes())
        if (index.row() >= 0)
            rows.insert(index.row());
    return std::vector<int>(rows.begin(), rows.end());
}

bool LayersView::IsRowSelected(int row) const
{
    const std::vector<int> rows = GetSelectedRows();
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

void LayersView::SetCurrentLayerAtRow(int row)
{
    LayerManager* layers = mpModel ? mpModel->GetLayerManager() : nullptr;
    if (!layers || row < 0 || row >= layers->GetLayerCount())
        return;
    QMutexLocker lock(&layers->GetMutex().mutex);
    layers->GetCurrentLayerIdParameter()->SetValueOutClamped(layers->GetLayerIdAtIndex(row));
}

void LayersView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QItemSelection kept;
    if (mpModel) {
        // Deselected cells may lie outside the model once rows have gone; those are not passed on
        // to the base class.
        for (const QModelIndex& index : deselected.indexes())
            if (index.column() < mpModel->columnCount() && index.row() < mpModel->rowCount())
                kept.select(index, index);
    }
    QTableView::selectionChanged(selected, kept);
    const std::vector<int> rows = GetSelectedRows();
    // A selection of several rows, or of none, leaves the current layer as it is.
    if (rows.size() == 1)
        SetCurrentLayerAtRow(rows[0]);
    emit SelectionChanged();
}

// Makes exactly these rows the selection, first settling the current layer and then updating the
// widgets in the GUI thread. An empty list changes nothing; it does not clear the selection.
void LayersView::selectRows(std::vector<int> rows)
{
    if (rows.empty())
        return;
    LayerManager* layers = mpModel ? mpModel->GetLayerManager() : nullptr;
    if (layers) {
        // The lock ends with this block, before the work goes to the GUI thread, where the
        // selection change can take the same mutex in SetCurrentLayerAtRow.
        QMutexLocker lock(&layers->GetMutex().mutex);
        const int current = layers->IndexOfLayerId(layers->GetCurrentLayerIdParameter()->GetValue());
        // The current layer stays if it is among the rows: with row 3 current, {2, 3} keeps it,
        // while {5, 6} makes row 5 current.
        if (std::find(rows.begin(), rows.end(), current) == rows.end() && rows[0] >= 0 &&
            rows[0] < layers->GetLayerCount())
            layers->GetCurrentLayerIdParameter()->SetValueOutClamped(layers->GetLayerIdAtIndex(rows[0]));
    }
    QPointer<LayersView> self(this);
    exec_in_thread(
        layers_view_gui_thread(),
        [self, rows] {
            if (!self || !self->mpModel || !self->selectionModel())
                return;
            LayersModel* model = self->mpModel;
            QItemSelection selection;
            // Rows are checked again here, since the model may have changed or never had them.
            for (int r : rows)
                if (r >= 0 && r < model->rowCount())
                    selection.select(model->index(r, 1), model->index(r, 1));
            // NoUpdate moves only the current index; the selection is then replaced as a whole, so
            // there is no passing single-row selection that would change the current layer.
            self->selectionModel()->setCurrentIndex(model->index(rows[0], 1), QItemSelectionModel::NoUpdate);
            if (selection.isEmpty())
                self->selectionModel()->clearSelection();
            else
                self->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        },
        true, "");
}

// With rows 2 and 3 selected and keepSelection set, row 3 keeps both, while row 5 replaces them.
// Without keepSelection the row ends up selected alone.
void LayersView::selectRow(int row, bool keepSelection)
{
    if (keepSelection && IsRowSelected(row))
        selectRows(GetSelectedRows());
    else
        selectRows({row});
}

void LayersView::SelectLayerByPos(int pos, bool keepSelection)
{
    if (mpPainter && mpPainter->GetLayerManager())
        selectRow(pos, keepSelection);
}

void LayersView::SelectCurrentLayer(bool keepSelection)
{
    if (!mpPainter || !mpPainter->IsArtworkInitialized() || !mpPainter->GetLayerManager())
        return;
    SelectLayerByPos(mpPainter->GetLayerManager()->GetCurrentLayerIndex(), keepSelection);
}

// ---------------------------------------------------------------------------------------- keys

void LayersView::SelectNextLayer()
{
    exec_in_thread(
        layers_view_gui_thread(),
        [this] {
            const std::vector<int> rows = GetSelectedRows();
            // Counts from the topmost selected row, not the current layer: {2, 4} leads to row 3
            // alone. At the last row nothing happens; there is no wrapping round.
            if (mpModel && !rows.empty() && rows[0] + 1 < mpModel->rowCount())
                SelectLayerByPos(rows[0] + 1, false);
        },
        true, "");
}

void LayersView::SelectPreviousLayer()
{
    exec_in_thread(
        layers_view_gui_thread(),
        [this] {
            const std::vector<int> rows = GetSelectedRows();
            // The topmost row counts here too, so {2, 4} leads to row 1, and a selection that
            // includes row 0 stays.
            if (mpModel && !rows.empty() && rows[0] - 1 >= 0)
                SelectLayerByPos(rows[0] - 1, false);
        },
        true, "");
}

void LayersView::MoveUpSelectedLayers()
{
    exec_in_thread(
        layers_view_gui_thread(),
        [this] {
            const std::vector<int> rows = GetSelectedRows();
            if (!mpModel || rows.empty())
                return;
            // {3, 5} gets destination 2, one above its topmost row. {0, 2} cannot go higher but
            // has a gap, so it is sent to 0 to close up, while {0, 1} is already a block at the
            // top and returns.
            int destination = rows[0] - 1;
            if (rows[0] == 0) {
                // Already the block of the top rows: nothing to move.
                if (rows.back() < int(rows.size()))
                    return;
                destination = 0;
            }
            mpModel->MoveRow(rows, destination, true);
        },
        true, "");
}

void LayersView::MoveDownSelectedLayers()
{
    exec_in_thread(
        layers_view_gui_thread(),
        [this] {
            const std::vector<int> rows = GetSelectedRows();
            if (!mpModel || rows.empty())
                return;
            // The destination is a gap counted before the move, hence the extra 1: {1, 2} gets 4,
            // just past row 3. With four rows that is the end and still allowed; {2, 3} would get
            // 5 and stays put.
            const int destination = rows[0] + int(rows.size()) + 1;
            if (destination <= mpModel->rowCount())
                mpModel->MoveRow(rows, destination, true);
        },
        true, "");
}
