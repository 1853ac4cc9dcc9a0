/*
 * Each structural change checks the layer manager, builds any new layer first, then enters
 * ExecuteChange, where the LayerManager call runs between Qt's begin and end notifications.
 * Merging, converting, duplicating and deleting several rows are built from the single-row
 * operations with recording blocked, so that at most one undo record covers the whole edit. Row
 * numbers hold only for the moment: after an insertion or removal the rows still to be handled are
 * renumbered. Records of deleted or merged layers are created before the removal, updated after it
 * and only then given to the history.
 */
#include "painter/layers/layers_model.h"

#include "actions/action_collapse_layer.h"
#include "actions/action_new_layer.h"
#include "actions/actions.h"
#include "core/named_mutex.h"
#include "core/reorder_moves.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "files/file_utils.h"
#include "painter/image/image.h"
#include "painter/layers/layer_bitmap.h"
#include "painter/layers/layer_fluid.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"

#include <QCoreApplication>
#include <QItemSelection>
#include <QMetaType>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

const ColorA<unsigned char> kTransparent(0, 0, 0, 0);

// Without an application object there is no GUI thread to park, so the answer is true and changes
// run directly.
bool in_gui_thread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

LayersModel::LayersModel(PainterQtInterface* painter, QObject* parent)
    : QAbstractTableModel(parent), mpPainter(painter)
{
    // Qt can queue a signal to another thread only when its argument types are registered. Changes
    // may be notified from the painter thread, so both types are registered before the first model
    // is used; the static makes this happen once, however many models exist.
    static const bool registered = [] {
        qRegisterMetaType<QVector<int>>("QVector<int>");
        qRegisterMetaType<QItemSelection>("QItemSelection");
        return true;
    }();
    (void)registered;
}

LayersModel::~LayersModel() = default;

LayerManager* LayersModel::GetLayerManager() const
{
    return mpPainter ? mpPainter->GetLayerManager() : nullptr;
}

Actions* LayersModel::GetActions() const
{
    return mpPainter ? mpPainter->GetActions() : nullptr;
}

int LayersModel::rowCount(const QModelIndex&) const
{
    LayerManager* layers = GetLayerManager();
    return layers ? layers->GetLayerCount() : 0;
}

int LayersModel::columnCount(const QModelIndex&) const
{
    return 5;
}

// Gives an empty value for an invalid index, a row without a layer, any column but 2 and any role
// but display and edit. The name is read from the layer at each call, so nothing here can go
// stale.
QVariant LayersModel::data(const QModelIndex& index, int role) const
{
    LayerManager* layers = GetLayerManager();
    Layer* layer = layers && index.isValid() ? layers->GetLayerByIndex(index.row()) : nullptr;
    if (!layer || index.column() != 2 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return QString::fromStdString(layer->GetName());
}

// ---------------------------------------------------------------------------------------- threads

void LayersModel::ExecuteChange(const std::function<void()>& change)
{
    // The GUI thread cannot be parked for its own change, so it runs the change directly. In both
    // branches the change has finished on return, which is why callers may capture their locals by
    // reference.
    if (in_gui_thread()) {
        change();
        return;
    }
    // The pause lasts until the function returns, over the change and its notifications.
    // Operations that call each other from the painter thread, such as RemoveLayersAtPos and
    // RemoveLayerAtPos, take one pause inside another.
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    change();
}

// From another thread the function may run after the caller has returned. What is passed here must
// therefore capture by value, unlike what goes to ExecuteChange.
void LayersModel::InPainterThread(const std::function<void()>& function)
{
    if (mpPainter)
        mpPainter->ExecuteInPainterThread(function, "");
    else
        function();
}

void LayersModel::ResetWrapper(const std::function<void()>& change)
{
    ExecuteChange([this, &change] {
        beginResetModel();
        // The guard ends the reset on every way out, also when the change throws; a reset left
        // open would leave the views waiting for its end.
        ScopedGuard end([this] { endResetModel(); });
        change();
    });
}

void LayersModel::Clear()
{
    LayerManager* layers = GetLayerManager();
    if (!layers)
        return;
    ExecuteChange([this, layers] {
        const int rows = rowCount();
        // For an empty stack the last row would be -1, below the first, which beginRemoveRows does
        // not accept. The manager is then cleared without a notification; with 3 rows the range is
        // 0 to 2.
        if (rows <= 0) {
            layers->Clear();
            return;
        }
        beginRemoveRows(QModelIndex(), 0, rows - 1);
        ScopedGuard end([this] { endRemoveRows(); });
        layers->Clear();
    });
}

// Duplicates are kept, so callers that need each row once must drop them themselves. Without a
// layer manager the result is empty.
std::vector<int> LayersModel::FilterValidPositions(std::vector<int> positions) const
{
    LayerManager* layers = GetLayerManager();
    std::vector<int> valid;
    for (int p : positions)
        if (layers && layers->GetLayerByIndex(p))
            valid.push_back(p);
    return valid;
}

// Expects a layer manager and a pos within 0..rowCount; neither is checked here. Callers come
// through ExecuteChange, so the notifications are in step with the GUI thread.
void LayersModel::InsertRow(Layer* layer, int pos, bool blockRecording, const std::function<void()>& inside)
{
    beginInsertRows(QModelIndex(), pos, pos);
    // Declared before the recording block, so it is destroyed last: recording is open again by the
    // time the views hear that the row is in. It also closes the insertion when AddLayer or inside
    // throws.
    ScopedGuard end([this] { endInsertRows(); });
    std::unique_ptr<Actions_CreateNewActions_ScopedGuard> blocked;
    if (blockRecording)
        blocked = std::make_unique<Actions_CreateNewActions_ScopedGuard>(GetActions());
    GetLayerManager()->AddLayer(layer, pos);
    if (inside)
        inside();
}

void LayersModel::SetupNewLayer(Layer* layer)
{
    // Called once the layer is in the stack. From the GUI thread the redraw is posted and may come
    // after the insertion has ended, so the manager is read again when the job runs.
    InPainterThread([this, layer] {
        if (LayerManager* layers = GetLayerManager())
            layers->InvalidateWholeCanvasForLayer(layer);
    });
}

// ---------------------------------------------------------------------------------------- insertion

LayerBitmap* LayersModel::CreateNewLayer(LayerType::Enum type, int pos, bool recordUndo)
{
    LayerManager* layers = GetLayerManager();
    if (!layers)
        return nullptr;
    // With 5 rows, a pos of 9 becomes 5, the end of the stack, and -1 becomes 0.
    pos = std::max(0, std::min(pos, rowCount()));
    Layer* layer = layers->CreateNewLayer(type, kTransparent);
    if (!layer)
        return nullptr;
    const int id = layer->GetId();
    ExecuteChange([&] {
        InsertRow(layer, pos, true, [&] { SetupNewLayer(layer); });
        // InsertRow has lifted its recording block by now, so this is the one record of the new
        // layer. It names the layer by id, which stays right when later edits shift the rows.
        if (recordUndo) {
            if (Actions* actions = GetActions())
                actions->Add(new ActionNewLayer(id, layers, this));
        }
    });
    layers->SetCurrentLayerById(id, true);
    return dynamic_cast<LayerBitmap*>(layer);
}

// Recording is left as the caller set it: DuplicateLayersAtPos blocks it around its calls. The pos
// is passed on unclamped, so it must lie within 0..rowCount.
void LayersModel::AddLayer(Layer* layer, int pos)
{
    LayerManager* layers = GetLayerManager();
    if (!layers || !layer)
        return;
    ExecuteChange([&] { InsertRow(layer, pos, false, [&] { SetupNewLayer(layer); }); });
}

void LayersModel::CopyLayerToLayersModel(Layer* layer, int pos)
{
    InPainterThread([this, layer, pos] {
        LayerManager* layers = GetLayerManager();
        if (!layers || !layer)
            return;
        // Recording is blocked because this insertion belongs to a step the history already has.
        // Selecting and redrawing follow after the GUI pause, when the layer has a row.
        ExecuteChange([&] { InsertRow(layer, pos, true, nullptr); });
        layers->SetCurrentLayerByIndex(pos, true);
        layers->RedrawCurrentLayer();
    });
}

// ---------------------------------------------------------------------------------------- duplication

QString LayersModel::MakeDuplicateName(const QString& name) const
{
    // All names in the stack count, the source's own included. Copying "Sky copy (1)" while "Sky"
    // and "Sky copy (1)" exist gives "Sky copy (2)", not a second suffix behind the first.
    QStringList names;
    if (LayerManager* layers = GetLayerManager()) {
        const int n = layers->GetLayerCount();
        for (int i = 0; i < n; ++i)
            if (Layer* layer = layers->GetLayerByIndex(i))
                names << QString::fromStdString(layer->GetName());
    }
    return make_unique_name(name, names, QStringLiteral(" *copy *\\(\\d+\\)$"),
                            QStringLiteral("%1 copy (%2)"), 1, Qt::CaseInsensitive, QString());
}

Layer* LayersModel::DuplicateLayer(int pos, bool insert)
{
    LayerManager* layers = GetLayerManager();
    Layer* source = layers ? layers->GetLayerByIndex(pos) : nullptr;
    if (!source)
        return nullptr;
    // Owned here until it is complete, so an exception or an early return destroys the unfinished
    // copy and the stack stays untouched.
    std::unique_ptr<Layer> copy;
    try {
        copy.reset(layers->CreateNewLayer(source->GetType(), kTransparent));
        if (!copy)
            return nullptr;
        // Bitmap and fluid layers copy their parameters and content; other kinds keep the defaults.
        if (dynamic_cast<LayerBitmap*>(source) && dynamic_cast<LayerBitmap*>(copy.get()))
            copy->CopyFrom(source);
        // These three settings must come after CopyFrom, which would otherwise overwrite them with
        // the source's values.
        copy->mParameters.GetBool(LayerParameterIds::IS_REFERENTIAL)->SetValue(false);
        copy->SetLocked(false);
        copy->SetName(MakeDuplicateName(QString::fromStdString(source->GetName())).toStdString());
    } catch (const std::exception& e) {
        show_exception_error(e, tr("Unable to create a new layer."));
        return nullptr;
    }
    // With insert the layer goes into the stack; without it the caller receives a layer that is in
    // no stack and has to take care of it.
    Layer* result = copy.release();
    if (insert)
        AddLayer(result, pos);
    return result;
}

void LayersModel::DuplicateLayersAtPos(std::vector<int> positions)
{
    // The job keeps its own list, since it may outlive the call, and is mutable because it
    // renumbers that list while it works.
    InPainterThread([this, positions]() mutable {
        LayerManager* layers = GetLayerManager();
        if (!layers || positions.empty())
            return;
        ExecuteChange([&] {
            std::vector<int> copies;
            {
                Actions_CreateNewActions_ScopedGuard blocked(GetActions());
                for (std::size_t i = 0; i < positions.size(); ++i) {
                    Layer* copy = DuplicateLayer(positions[i], true);
                    if (!copy)
                        continue;
                    // The copy takes the source's row and pushes everything from there down by
                    // one. For rows 1 and 3 the first copy lands in row 1, the pending 3 becomes
                    // 4, and the second copy lands in row 4.
                    const int row = layers->GetLayerIndexById(copy->GetId());
                    copies.push_back(row);
                    for (std::size_t j = i + 1; j < positions.size(); ++j)
                        if (positions[j] >= row)
                            ++positions[j];
                }
            }
            // Stands outside the block above: the guard has to end first, so that the single step
            // for all copies is recorded.
            if (Actions* actions = GetActions())
                actions->Add(new ActionDuplicateLayer(copies, mpPainter, this));
        });
    });
}

// ---------------------------------------------------------------------------------------- merge

LayerBitmap* LayersModel::CollapseLayers(std::vector<int> positions)
{
    LayerManager* layers = GetLayerManager();
    if (!layers)
        return nullptr;
    positions = FilterValidPositions(positions);
    // Sorting makes positions[0] the lowest listed row. The visibility test, the insertion row and
    // the renumbering after the insertion all rely on this.
    std::sort(positions.begin(), positions.end());
    // A row listed twice would be merged twice and held twice by the undo step.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.size() < 2)
        return nullptr;

    // One fluid source is enough to make the result fluid. The name comes from the lowest listed
    // row that holds a bitmap layer, with a general name if there is none.
    bool fluid = false;
    QString name;
    for (int p : positions) {
        Layer* layer = layers->GetLayerByIndex(p);
        fluid = fluid || layer->GetType() == LayerType::FLUID;
        if (name.isNull() && dynamic_cast<LayerBitmap*>(layer))
            name = QString::fromStdString(layer->GetName());
    }
    if (name.isNull())
        name = tr("Merged Layer");
    if (!layers->GetLayerByIndex(positions[0])->IsVisible())
        return nullptr;

    // Everything that can fail while merging happens before the stack is touched, so an error
    // leaves the document as it was.
    std::unique_ptr<LayerBitmap> merged;
    try {
        merged.reset(dynamic_cast<LayerBitmap*>(
            layers->CreateNewLayer(fluid ? LayerType::FLUID : LayerType::BITMAP, kTransparent)));
        if (!merged)
            return nullptr;
        // The merge gets its own list, so positions still holds the rows that the steps below
        // depend on.
        std::vector<int> sources = positions;
        layers->MergeLayers(sources, merged.get());
        // Pixels of bitmap layers have no paint amounts: without them the simulation would render the
        // merged fluid layer without those pixels as soon as it becomes current.
        auto* fluidLayer = dynamic_cast<LayerFluid*>(merged.get());
        const bool bitmapSource = std::any_of(positions.begin(), positions.end(), [layers](int p) {
            return !dynamic_cast<LayerFluid*>(layers->GetLayerByIndex(p));
        });
        if (fluidLayer && bitmapSource)
            fluidLayer->UpdateMidAFromImage();
    } catch (const std::exception& e) {
        show_exception_error(e, tr("Unable to create a new layer."));
        return nullptr;
    }

    // Merging rows 1 and 3 puts the result in row 1 and turns the sources into rows 2 and 4. All
    // of them move, because no listed row lies above the insertion row.
    const int insertRow = positions[0];
    LayerBitmap* result = merged.release();
    ExecuteChange([&] {
        InsertRow(result, insertRow, true, [&] {
            // The sources now stand one row lower.
            for (int& p : positions)
                ++p;
            SetupNewLayer(result);
        });
        result->SetName(name.toStdString());
    });
    // Selected before the sources go, so the current layer is not one of those about to be
    // removed.
    layers->SetCurrentLayerById(result->GetId(), true);

    // The record takes the sources while they are still in the stack and is handed over once they have
    // left it, so that whatever the history does with it, it never holds a layer of the document.
    Actions* actions = GetActions();
    std::unique_ptr<ActionCollapseLayer> action;
    // Receives the shifted rows, where the sources stand now, together with the row of the merged
    // layer. While recording is blocked no record is made.
    if (actions && !actions->IsRecordingBlocked())
        action = std::make_unique<ActionCollapseLayer>(positions, insertRow, mpPainter, this);
    {
        Actions_CreateNewActions_ScopedGuard blocked(actions);
        // The reason COLLAPSE skips the lock test, so locked sources are removed too. This must
        // run in the painter thread: elsewhere the removals would only be posted, and
        // UpdateDetached would run while the sources were still in the stack.
        RemoveLayersAtPos(positions, RemoveLayerReason::COLLAPSE);
    }
    if (action) {
        action->UpdateDetached();
        actions->Add(action.release());
    }
    return result;
}

// ---------------------------------------------------------------------------------------- conversion

LayerBitmap* LayersModel::ConvertLayersToBitmapLayers(int pos)
{
    LayerManager* layers = GetLayerManager();
    auto* source = layers ? dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(pos)) : nullptr;
    if (!source)
        return nullptr;
    const std::string name = source->GetName();
    std::unique_ptr<LayerBitmap> bitmap;
    try {
        bitmap.reset(dynamic_cast<LayerBitmap*>(layers->CreateNewLayer(LayerType::BITMAP, kTransparent)));
        if (!bitmap)
            return nullptr;
        // The box includes its corner pixels, hence the -1: an image of 800 by 600 reports 0,0 to
        // 799,599.
        Image* image = bitmap->GetImage();
        image->CopyFrom(*source->GetImage());
        image->NotifyChanged(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
    } catch (const std::exception& e) {
        show_exception_error(e, tr("Unable to create a new layer."));
        return nullptr;
    }
    LayerBitmap* result = bitmap.release();
    ExecuteChange([&] {
        // Inserted at the top first, so the stack never drops to zero layers and RemoveLayerAtPos,
        // which refuses to take the last one, can remove the source.
        InsertRow(result, 0, true, [&] { SetupNewLayer(result); });
        result->SetName(name);
    });
    {
        Actions_CreateNewActions_ScopedGuard blocked(GetActions());
        // The source was pushed down to pos + 1. For pos 2 in A B S D the stack goes from N A B S
        // D to N A B D, and moving row 0 before row 3 gives A B N D. For pos 0 the new layer
        // already stands in its place.
        RemoveLayerAtPos(pos + 1);
        if (pos != 0)
            MoveRow({0}, pos + 1, false);
    }
    layers->SetCurrentLayerById(result->GetId(), true);
    return result;
}

// ---------------------------------------------------------------------------------------- removal

void LayersModel::RemoveLayerAtPos(int pos)
{
    InPainterThread([this, pos] {
        LayerManager* layers = GetLayerManager();
        // Tested when the job runs and not when it is posted, because the stack may have changed
        // in between.
        if (!layers || layers->GetLayerCount() <= 1 || !layers->GetLayerByIndex(pos))
            return;
        ExecuteChange([&] {
            beginRemoveRows(QModelIndex(), pos, pos);
            ScopedGuard end([this] { endRemoveRows(); });
            layers->RemoveLayerAtIndex(pos);
            layers->InvalidateWholeCanvas();
        });
    });
}

std::vector<int> LayersModel::RemoveLayersAtPos(std::vector<int> positions, RemoveLayerReason::Enum reason)
{
    LayerManager* layers = GetLayerManager();
    if (!layers)
        return {};
    // A single locked layer in the list refuses the whole deletion, before anything is removed or
    // recorded.
    if (reason == RemoveLayerReason::USER_DELETE) {
        for (int p : positions) {
            Layer* layer = layers->GetLayerByIndex(p);
            if (layer && layer->IsLocked())
                return positions;
        }
    }
    positions = FilterValidPositions(positions);
    // A row listed twice would remove the layer below it the second time, a layer no undo step knows.
    std::vector<int> distinct;
    for (int p : positions)
        if (std::find(distinct.begin(), distinct.end(), p) == distinct.end())
            distinct.push_back(p);
    positions.swap(distinct);
    // When the list covers the whole stack, the row listed last is spared: with 3 layers, 0, 1, 2
    // becomes 0, 1.
    if (!positions.empty() && int(positions.size()) >= layers->GetLayerCount())
        positions.pop_back();
    if (positions.empty())
        return positions;

    ExecuteChange([&] {
        Actions* actions = GetActions();
        // Created before the loop, while the rows still have their numbers from before the
        // deletion and the layers can be found by them.
        std::unique_ptr<ActionDeleteLayer> action;
        if (actions && !actions->IsRecordingBlocked())
            action = std::make_unique<ActionDeleteLayer>(positions, mpPainter, this);
        {
            Actions_CreateNewActions_ScopedGuard blocked(actions);
            // Rows below a removed one move up. Deleting 1 and 3 removes row 1, turns 3 into 2 and
            // removes row 2, so the function returns 1, 2.
            for (std::size_t i = 0; i < positions.size(); ++i) {
                RemoveLayerAtPos(positions[i]);
                for (std::size_t j = i + 1; j < positions.size(); ++j)
                    if (positions[j] > positions[i])
                        --positions[j];
            }
        }
        // Handed over once the layers are out, so a dropped record takes them along instead of leaving
        // them to no one.
        if (action) {
            action->UpdateDetached();
            actions->Add(action.release());
        }
    });
    return positions;
}

// ---------------------------------------------------------------------------------------- order

void LayersModel::MoveRow(const std::vector<int>& rows, int destination, bool recordUndo)
{
    LayerManager* layers = GetLayerManager();
    if (!layers || rows.empty())
        return;
    ExecuteChange([&] {
        std::vector<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        // Held over all the moves, so whoever takes the same mutex does not see the stack between
        // two of them.
        QMutexLocker lock(&layers->GetMutex().mutex);
        std::unique_ptr<ActionChangeLayerOrder> action;
        if (recordUndo)
            action = std::make_unique<ActionChangeLayerOrder>(sorted, destination, layers, this);
        const int count = layers->GetLayerCount();
        // Each move gives the destination first and the source second, numbered for the stack as
        // the earlier moves left it. The destination may equal count, meaning behind the last row,
        // while the source must be an existing row.
        for (const RowMove& move : ReorderMoves(sorted, destination)) {
            const int to = move.first, from = move.second;
            if (!row_move_changes_order(move) || from < 0 || from >= count || to < 0 || to > count)
                continue;
            // Qt refuses a move that would leave the row where it is. The stack must then stay
            // unchanged as well, and endMoveRows may not be called without an accepted begin.
            if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), to))
                continue;
            layers->MoveLayer(from, to);
            endMoveRows();
        }
        // Without a history the record stays with the unique_ptr and is destroyed here.
        if (action) {
            if (Actions* actions = GetActions())
                actions->Add(action.release());
        }
    });
}
