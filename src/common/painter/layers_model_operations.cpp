// The layers model's changes of the stack: create, add, put back, duplicate, collapse, convert, remove
// and move. Each changes the layer manager inside the matching row notifications and records its undo
// step; see layers_model.h for the threads.
#include "painter/layers_model.h"

#include "actions/action_collapse_layer.h"
#include "actions/action_new_layer.h"
#include "actions/actions.h"
#include "core/file_utils.h"
#include "core/named_mutex.h"
#include "core/reorder_moves.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

const ColorA<unsigned char> kLayersOpsTransparent(0, 0, 0, 0);

std::vector<int> layers_ops_sorted_unique(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

// A row inserted or removed above the current layer moves it without the layer manager saying so: the
// views that follow the current layer's position are told here.
void LayersModel::NotifyCurrentIndexMoved(int before)
{
    LayerManager* layers = GetLayerManager();
    const int after = layers ? layers->GetCurrentLayerIndex() : -1;
    if (after >= 0 && after != before && !InsideReset())
        layers->NotifyCurrentLayerIndex(after);
}

void LayersModel::InsertRowNow(Layer* layer, int pos, bool blockRecording,
                               const std::function<void()>& inside)
{
    const int current = GetLayerManager()->GetCurrentLayerIndex();
    ScopedGuard moved([this, current] { NotifyCurrentIndexMoved(current); });
    // A reset already covers every row: single notifications inside it would break Qt's model contract.
    const bool notify = !InsideReset();
    if (notify)
        beginInsertRows(QModelIndex(), pos, pos);
    ScopedGuard end([this, notify] {
        if (notify)
            endInsertRows();
    });
    std::unique_ptr<Actions_CreateNewActions_ScopedGuard> blocked;
    if (blockRecording)
        blocked = std::make_unique<Actions_CreateNewActions_ScopedGuard>(GetActions());
    GetLayerManager()->AddLayer(layer, pos);
    if (inside)
        inside();
}

// ---------------------------------------------------------------------------------------- insertion

LayerBitmap* LayersModel::CreateNewLayer(LayerType::Enum type, int pos, bool recordUndo)
{
    LayerManager* layers = GetLayerManager();
    if (!layers)
        return nullptr;
    Layer* layer = layers->CreateNewLayer(type, kLayersOpsTransparent);
    if (!layer)
        return nullptr;
    const int id = layer->GetId();
    ExecuteChange([&] {
        // Clamped here, in the thread that owns the rows, so that the count cannot change in between.
        const int row = std::max(0, std::min(pos, rowCount()));
        InsertRowNow(layer, row, true, [&] { SetupNewLayerNow(layer); });
        if (recordUndo) {
            if (Actions* actions = GetActions())
                actions->Add(new ActionNewLayer(id, layers, this));
        }
    });
    layers->SetCurrentLayerById(id, true);
    return dynamic_cast<LayerBitmap*>(layer);
}

bool LayersModel::AddLayer(Layer* layer, int pos)
{
    LayerManager* layers = GetLayerManager();
    if (!layers || !layer)
        return false;
    bool added = false;
    ExecuteChange([&] {
        // The layer manager refuses these; announcing a row it then lacks would put view and stack apart.
        if (layers->HasLayerId(layer->GetId()))
            return;
        const int count = rowCount();
        const int row = pos < 0 ? count : std::min(pos, count);
        InsertRowNow(layer, row, false, [&] { SetupNewLayerNow(layer); });
        added = true;
    });
    return added;
}

void LayersModel::CopyLayerToLayersModel(Layer* layer, int pos)
{
    InPainterThread([this, layer, pos] {
        LayerManager* layers = GetLayerManager();
        if (!layers || !layer)
            return;
        bool added = false;
        int row = pos;
        ExecuteChange([&] {
            if (layers->HasLayerId(layer->GetId()))
                return;
            row = std::max(0, std::min(pos, rowCount()));
            InsertRowNow(layer, row, true, nullptr);
            added = true;
        });
        if (!added)
            return;
        layers->SetCurrentLayerByIndex(row, true);
        layers->RedrawCurrentLayer();
    });
}

// ---------------------------------------------------------------------------------------- duplication

QString LayersModel::MakeDuplicateName(const QString& name) const
{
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
    std::unique_ptr<Layer> copy;
    try {
        copy.reset(layers->CreateNewLayer(source->GetType(), kLayersOpsTransparent));
        if (!copy)
            return nullptr;
        // Every kind is a bitmap below: the copy takes the parameters and pixels, and each kind its own part
        // (a fluid layer's cells, a vector layer's strokes, a corona layer's fields).
        if (dynamic_cast<LayerBitmap*>(source) && dynamic_cast<LayerBitmap*>(copy.get()))
            copy->CopyFrom(source);
        copy->mParameters.GetBool(LayerParameterIds::IS_REFERENTIAL)->SetValue(false);
        copy->SetLocked(false);
        copy->SetName(MakeDuplicateName(QString::fromStdString(source->GetName())).toStdString());
    } catch (const std::exception& e) {
        show_exception_error(e, tr("Unable to create a new layer."));
        return nullptr;
    }
    Layer* result = copy.release();
    if (insert && !AddLayer(result, pos)) {
        delete result;
        return nullptr;
    }
    return result;
}

void LayersModel::DuplicateLayersAtPos(std::vector<int> positions)
{
    // Sorted and each once: the undo step records the rows of the copies, and rows given in another
    // order would name layers other than the copies (its undo would then remove an original).
    positions = layers_ops_sorted_unique(positions);
    InPainterThread([this, positions]() mutable {
        LayerManager* layers = GetLayerManager();
        if (!layers || positions.empty())
            return;
        std::vector<int> copies;
        ExecuteChange([&] {
            Actions_CreateNewActions_ScopedGuard blocked(GetActions());
            for (std::size_t i = 0; i < positions.size(); ++i) {
                Layer* copy = DuplicateLayer(positions[i], true);
                if (!copy)
                    continue;
                const int row = layers->GetLayerIndexById(copy->GetId());
                copies.push_back(row);
                for (std::size_t j = i + 1; j < positions.size(); ++j)
                    if (positions[j] >= row)
                        ++positions[j];
            }
        });
        // No copy, no undo step: an empty step would undo nothing.
        if (copies.empty())
            return;
        // Made before the copy is chosen: its undo gives back the layer chosen before.
        auto* step = new ActionDuplicateLayer(copies, mpPainter.load(), this);
        // The copy is chosen, as a new or pasted layer is: the next command goes to it, and the list
        // shows its row (the top copy's, when several rows were duplicated).
        layers->SetCurrentLayerByIndex(copies.front(), true);
        if (Layer* chosen = layers->GetLayerByIndex(copies.front()))
            step->SetCurrentAfter(chosen->GetId());
        if (Actions* actions = GetActions())
            actions->Add(step);
        else
            delete step;
    });
}

// ---------------------------------------------------------------------------------------- merge

LayerBitmap* LayersModel::CollapseLayers(std::vector<int> positions)
{
    LayerManager* layers = GetLayerManager();
    if (!layers)
        return nullptr;
    // A row listed twice would be merged twice and held twice by the undo step.
    positions = layers_ops_sorted_unique(FilterValidPositions(positions));
    if (positions.size() < 2)
        return nullptr;

    bool fluid = false;
    QString name;
    for (int p : positions) {
        Layer* layer = layers->GetLayerByIndex(p);
        fluid = fluid || layer->GetType() == LayerType::FLUID;
        // The bottom layer's name: the layers above merge down into it (a paste merged down must not
        // take the name of the layer it was pasted onto away).
        if (dynamic_cast<LayerBitmap*>(layer))
            name = QString::fromStdString(layer->GetName());
    }
    if (name.isNull())
        name = tr("Merged Layer");
    // Only visible paint is merged: with a hidden layer among them, its paint would be lost.
    for (int p : positions)
        if (!layers->GetLayerByIndex(p)->IsVisible())
            return nullptr;

    std::unique_ptr<LayerBitmap> merged;
    try {
        merged.reset(dynamic_cast<LayerBitmap*>(
            layers->CreateNewLayer(fluid ? LayerType::FLUID : LayerType::BITMAP, kLayersOpsTransparent)));
        if (!merged)
            return nullptr;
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

    const int insertRow = positions[0];
    LayerBitmap* result = merged.release();
    ExecuteChange([&] {
        InsertRowNow(result, insertRow, true, [&] {
            // The sources now stand one row lower.
            for (int& p : positions)
                ++p;
            SetupNewLayerNow(result);
        });
        result->SetName(name.toStdString());
    });
    layers->SetCurrentLayerById(result->GetId(), true);

    // The record takes the sources while they are still in the stack and is handed over once they have
    // left it, so that whatever the history does with it, it never holds a layer of the document.
    Actions* actions = GetActions();
    std::unique_ptr<ActionCollapseLayer> action;
    if (actions && !actions->IsRecordingBlocked())
        action = std::make_unique<ActionCollapseLayer>(positions, insertRow, mpPainter.load(), this);
    {
        Actions_CreateNewActions_ScopedGuard blocked(actions);
        RemoveLayersAtPos(positions, RemoveLayerReason::COLLAPSE);
    }
    if (action) {
        action->UpdateDetached();
        actions->Add(action.release());
    }
    return result;
}

// ---------------------------------------------------------------------------------------- conversion

namespace {

// Set by tests only, in the painter thread's quiet moments; read in the painter thread.
std::function<void(int)>& layers_model_conversion_hook()
{
    static std::function<void(int)> hook;
    return hook;
}

} // namespace

void LayersModel::SetConversionHookForTest(std::function<void(int pos)> hook)
{
    layers_model_conversion_hook() = std::move(hook);
}

LayerBitmap* LayersModel::ConvertLayersToBitmapLayers(int pos)
{
    LayerManager* layers = GetLayerManager();
    auto* source = layers ? dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(pos)) : nullptr;
    if (!source)
        return nullptr;
    const std::string name = source->GetName();
    std::unique_ptr<LayerBitmap> bitmap;
    try {
        if (layers_model_conversion_hook())
            layers_model_conversion_hook()(pos);
        bitmap.reset(
            dynamic_cast<LayerBitmap*>(layers->CreateNewLayer(LayerType::BITMAP, kLayersOpsTransparent)));
        if (!bitmap)
            return nullptr;
        Image* image = bitmap->GetImage();
        image->CopyFrom(*source->GetImage());
        image->NotifyChanged(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
    } catch (const std::exception& e) {
        show_exception_error(e, tr("Unable to create a new layer."));
        return nullptr;
    }
    LayerBitmap* result = bitmap.release();
    ExecuteChange([&] {
        InsertRowNow(result, 0, true, [&] { SetupNewLayerNow(result); });
        result->SetName(name);
    });
    {
        Actions_CreateNewActions_ScopedGuard blocked(GetActions());
        ExecuteChange([&] { RemoveRowNow(pos + 1); });
        if (pos != 0)
            MoveRow({0}, pos + 1, false);
    }
    layers->SetCurrentLayerById(result->GetId(), true);
    return result;
}

// ---------------------------------------------------------------------------------------- removal

void LayersModel::RemoveRowNow(int pos)
{
    LayerManager* layers = GetLayerManager();
    if (!layers || layers->GetLayerCount() <= 1 || !layers->GetLayerByIndex(pos))
        return;
    const int current = layers->GetCurrentLayerIndex();
    ScopedGuard moved([this, current] { NotifyCurrentIndexMoved(current); });
    const bool notify = !InsideReset();
    if (notify)
        beginRemoveRows(QModelIndex(), pos, pos);
    ScopedGuard end([this, notify] {
        if (notify)
            endRemoveRows();
    });
    layers->RemoveLayerAtIndex(pos);
    layers->InvalidateWholeCanvas();
}

void LayersModel::RemoveLayerAtPos(int pos)
{
    InPainterThread([this, pos] { ExecuteChange([this, pos] { RemoveRowNow(pos); }); });
}

std::vector<int> LayersModel::RemoveLayersAtPos(std::vector<int> positions, RemoveLayerReason::Enum reason)
{
    LayerManager* layers = GetLayerManager();
    if (!layers)
        return {};
    if (reason == RemoveLayerReason::USER_DELETE) {
        for (int p : positions) {
            Layer* layer = layers->GetLayerByIndex(p);
            // Refused as a whole; nothing acted on.
            if (layer && layer->IsLocked())
                return {};
        }
    }
    // Each once and ascending, as the undo step expects: a row listed twice would remove the layer below
    // it the second time, a layer no undo step knows.
    positions = layers_ops_sorted_unique(FilterValidPositions(positions));
    if (!positions.empty() && int(positions.size()) >= layers->GetLayerCount())
        positions.pop_back();
    if (positions.empty())
        return positions;

    ExecuteChange([&] {
        Actions* actions = GetActions();
        std::unique_ptr<ActionDeleteLayer> action;
        if (actions && !actions->IsRecordingBlocked())
            action = std::make_unique<ActionDeleteLayer>(positions, mpPainter.load(), this);
        {
            Actions_CreateNewActions_ScopedGuard blocked(actions);
            for (std::size_t i = 0; i < positions.size(); ++i) {
                RemoveRowNow(positions[i]);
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
    std::unique_ptr<ActionChangeLayerOrder> action;
    ExecuteChange([&] {
        // The moves come from the sorted rows, as the undo step recomputes them.
        const std::vector<int> sorted = layers_ops_sorted_unique(rows);
        QMutexLocker lock(&layers->GetMutex().mutex);
        if (recordUndo)
            action = std::make_unique<ActionChangeLayerOrder>(sorted, destination, layers, this);
        const int count = layers->GetLayerCount();
        for (const RowMove& move : ReorderMoves(sorted, destination)) {
            const int to = move.first, from = move.second;
            if (!row_move_changes_order(move) || from < 0 || from >= count || to < 0 || to > count)
                continue;
            const bool notify = !InsideReset();
            if (notify && !beginMoveRows(QModelIndex(), from, from, QModelIndex(), to))
                continue;
            layers->MoveLayer(from, to);
            if (notify)
                endMoveRows();
        }
    });
    // Outside the layer manager's lock: adding can trim the history, which deletes layers.
    if (action) {
        if (Actions* actions = GetActions())
            actions->Add(action.release());
    }
}
