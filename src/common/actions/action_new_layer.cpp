/*
 * Undoes and redoes the adding, duplicating and deleting of layers by taking rows out of the
 * layers model or putting the same objects back. The constructors capture pointers and positions
 * while the layers are in the document and pass them to Hold. Each Undo and Redo ends with
 * UpdateDetached, which tells the base class which layers it has to delete with the action.
 * Positions are used as recorded, so steps must be replayed in history order.
 */
#include "actions/action_new_layer.h"

#include "actions/layer_list_target.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <algorithm>

namespace {

LayerManager* layer_manager_of(PainterInterface* painter)
{
    return painter ? painter->GetLayerManager() : nullptr;
}

} // namespace

// The index and the pointer are both looked up by id here, so the layer must already be in the
// manager.
ActionNewLayer::ActionNewLayer(int layerId, LayerManager* layerManager, LayerListTarget* layersModel)
    : ActionLayerStack(ActionType::ACTION_NEW_LAYER, layerManager, layersModel),
      mPosition(layerManager ? layerManager->IndexOfLayerId(layerId) : -1),
      mpLayer(layerManager ? layerManager->GetLayerById(layerId) : nullptr)
{
    Hold(mpLayer);
}

void ActionNewLayer::Undo()
{
    mpLayersModel->RemoveLayerAtPos(mPosition);
    UpdateDetached();
}

void ActionNewLayer::Redo()
{
    mpLayersModel->CopyLayerToLayersModel(mpLayer, mPosition);
    UpdateDetached();
}

ActionDuplicateLayer::ActionDuplicateLayer(const std::vector<int>& positions, PainterInterface* painter,
                                           LayerListTarget* layersModel)
    : ActionLayerStack(ActionType::ACTION_DUPLICATE_LAYER, layer_manager_of(painter), layersModel),
      mpPainter(painter), mPositions(positions)
{
    for (int position : mPositions) {
        auto* layer =
            mpLayerManager ? dynamic_cast<LayerBitmap*>(mpLayerManager->GetLayerByIndex(position)) : nullptr;
        // A null is stored for a position without a bitmap layer, so that mLayers and mPositions
        // share their indices; Redo skips it.
        mLayers.push_back(layer);
        Hold(layer);
    }
    if (mpLayerManager)
        mCurrentLayerId = mpLayerManager->GetCurrentLayerId();
}

// The id is turned into a row at the time of the call, because rows shift as layers come and go.
// An id of -1, or of a layer not in the document, leaves the current layer alone.
void ActionDuplicateLayer::RestoreCurrentLayer(int layerId)
{
    // A copy put back is made current, and a removed one hands the current row to its neighbour.
    if (mpLayerManager && layerId >= 0 && mpLayerManager->HasLayerId(layerId))
        mpLayerManager->SetCurrentLayerByIndex(mpLayerManager->GetLayerIndexById(layerId), true);
}

// Copies made at 1 and then 3 are removed at 3 and then 1, so each position is valid when its turn
// comes. The test runs before the decrement, which lets the unsigned index reach 0 without
// wrapping.
void ActionDuplicateLayer::Undo()
{
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    for (auto i = mPositions.size(); i-- > 0;)
        mpLayersModel->RemoveLayerAtPos(mPositions[i]);
    RestoreCurrentLayer(mCurrentLayerId);
    UpdateDetached();
}

void ActionDuplicateLayer::Redo()
{
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    for (std::size_t i = 0; i < mLayers.size(); ++i)
        if (mLayers[i])
            mpLayersModel->CopyLayerToLayersModel(mLayers[i], mPositions[i]);
    RestoreCurrentLayer(mCurrentAfterId >= 0 ? mCurrentAfterId : mCurrentLayerId);
    UpdateDetached();
}

ActionDeleteLayer::ActionDeleteLayer(const std::vector<int>& positions, PainterInterface* painter,
                                     LayerListTarget* layersModel)
    : ActionLayerStack(ActionType::ACTION_DELETE_LAYER, layer_manager_of(painter), layersModel),
      mpPainter(painter)
{
    // Undo puts the layers back in ascending order and redo removes them from the highest down; both are
    // right only for distinct ascending positions, whatever order the caller listed them in.
    std::vector<int> sorted = positions;
    // Positions 4, 1, 4 become 1, 4. A repeated 4 would make redo remove a second layer that had
    // moved into that row.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // A position without a layer is left out of both lists, so they stay in step.
    for (int position : sorted) {
        Layer* layer = mpLayerManager ? mpLayerManager->GetLayerByIndex(position) : nullptr;
        if (!layer)
            continue;
        mPositions.push_back(position);
        mLayers.push_back(layer);
        Hold(layer);
    }
}

void ActionDeleteLayer::Undo()
{
    // Lowest first: with 1 and 4 deleted, the layer at 1 must be back before row 4 is again the
    // place it was.
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    for (std::size_t i = 0; i < mLayers.size(); ++i)
        mpLayersModel->CopyLayerToLayersModel(mLayers[i], mPositions[i]);
    UpdateDetached();
}

void ActionDeleteLayer::Redo()
{
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    for (auto i = mPositions.size(); i-- > 0;)
        mpLayersModel->RemoveLayerAtPos(mPositions[i]);
    UpdateDetached();
}
