/*
 * Undoes and redoes three edits of the layer stack: a merge, a conversion to bitmap layers and a
 * move. The first two keep pointers to the layers and put them in or take them out by position,
 * while the move is replayed as row moves. Positions hold for one state of the stack only, so each
 * step must start from the stack its counterpart left.
 */
#include "actions/action_collapse_layer.h"

#include "actions/actions.h"
#include "actions/layer_list_target.h"
#include "core/reorder_moves.h"
#include "core/scoped_guard.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

namespace {

LayerManager* layer_manager_of(PainterInterface* painter)
{
    return painter ? painter->GetLayerManager() : nullptr;
}

LayerBitmap* bitmap_at(LayerManager* layers, int position)
{
    return layers ? dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(position)) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------- collapse

ActionCollapseLayer::ActionCollapseLayer(const std::vector<int>& sourcePositions, int mergedPosition,
                                         PainterInterface* painter, LayerListTarget* layersModel)
    : ActionLayerStack(ActionType::ACTION_COLLAPSE_LAYER, layer_manager_of(painter), layersModel),
      mpPainter(painter), mSourcePositions(sourcePositions),
      mpMerged(bitmap_at(mpLayerManager, mergedPosition)), mMergedPosition(mergedPosition)
{
    // Looks the layers up by position, so sources and merged layer must stand in the stack
    // together at this point. Null entries are kept so that mSources and mSourcePositions share an
    // index.
    for (int position : mSourcePositions) {
        LayerBitmap* source = bitmap_at(mpLayerManager, position);
        mSources.push_back(source);
        Hold(source);
    }
    Hold(mpMerged);
}

void ActionCollapseLayer::Undo()
{
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    // Ascending insertion puts each source at its final index while the merged layer is still
    // there. With sources 0 and 1 and merged 2, M C becomes A M C, then A B M C, and removing row
    // 2 leaves A B C.
    for (std::size_t i = 0; i < mSources.size(); ++i)
        if (mSources[i])
            mpLayersModel->CopyLayerToLayersModel(mSources[i], mSourcePositions[i]);
    mpLayersModel->RemoveLayerAtPos(mMergedPosition);
    if (!mSources.empty() && mSources.front() && mpLayerManager)
        mpLayerManager->SetCurrentLayerById(mSources.front()->GetId(), true);
    UpdateDetached();
}

void ActionCollapseLayer::Redo()
{
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    mpLayersModel->CopyLayerToLayersModel(mpMerged, mMergedPosition);
    // From the highest index down, so that a removal does not shift the rows still to be removed:
    // in A B M C row 1 goes first, then row 0.
    for (auto i = mSourcePositions.size(); i-- > 0;)
        if (mSources[i])
            mpLayersModel->RemoveLayerAtPos(mSourcePositions[i]);
    UpdateDetached();
}

// ---------------------------------------------------------------------------------------- conversion

ActionConvertLayerToBitmap::ActionConvertLayerToBitmap(const std::vector<int>& positions,
                                                       LayerManager* layerManager,
                                                       LayerListTarget* layersModel)
    : ActionLayerStack(ActionType::ACTION_CONVERT_LAYER_TO_BITMAP, layerManager, layersModel),
      mPositions(positions), mReplacements(positions.size(), nullptr)
{
    for (int position : mPositions) {
        LayerBitmap* layer = bitmap_at(mpLayerManager, position);
        mReplaced.push_back(layer);
        Hold(layer);
    }
}

void ActionConvertLayerToBitmap::Undo()
{
    Actions_CreateNewActions_ScopedGuard blocked(mpLayersModel->GetActions());
    for (std::size_t i = 0; i < mPositions.size(); ++i) {
        if (!mReplaced[i])
            continue;
        const int position = mPositions[i];
        mpLayersModel->CopyLayerToLayersModel(mReplaced[i], position);
        // Detached and kept, never destroyed here: a later step in the redo list may hold it.
        if (!mReplacements[i]) {
            // The original just inserted pushed the bitmap layer up by one, so it is found at
            // position + 1. One layer in and one out keeps the later positions valid.
            mReplacements[i] = bitmap_at(mpLayerManager, position + 1);
            Hold(mReplacements[i]);
        }
        mpLayersModel->RemoveLayerAtPos(position + 1);
        mpLayerManager->SetCurrentLayerByIndex(position, true);
    }
    UpdateDetached();
}

void ActionConvertLayerToBitmap::Redo()
{
    Actions_CreateNewActions_ScopedGuard blocked(mpLayersModel->GetActions());
    for (std::size_t i = 0; i < mPositions.size(); ++i) {
        if (!mReplaced[i])
            continue;
        const int position = mPositions[i];
        // The conversion runs anew only while no undo has noted the bitmap layer.
        if (mReplacements[i]) {
            mpLayersModel->CopyLayerToLayersModel(mReplacements[i], position);
            mpLayersModel->RemoveLayerAtPos(position + 1);
        } else {
            mpLayersModel->ConvertLayersToBitmapLayers(position);
        }
        mpLayerManager->SetCurrentLayerByIndex(position, true);
    }
    UpdateDetached();
}

// ---------------------------------------------------------------------------------------- order

ActionChangeLayerOrder::ActionChangeLayerOrder(const std::vector<int>& rows, int destination,
                                               LayerManager* layerManager, LayerListTarget* layersModel)
    : ActionLayerStack(ActionType::ACTION_CHANGE_LAYER_ORDER, layerManager, layersModel), mRows(rows),
      mDestination(destination)
{
}

void ActionChangeLayerOrder::Redo()
{
    // Row numbers go stale with the move, so the layers are followed by id and their new rows
    // looked up afterwards.
    std::vector<int> ids;
    for (int row : mRows)
        ids.push_back(mpLayerManager->GetLayerIdAtIndex(row));
    mpLayersModel->MoveRow(mRows, mDestination, false);
    std::vector<int> rows;
    for (int id : ids)
        rows.push_back(mpLayerManager->IndexOfLayerId(id));
    mpLayerManager->ChangeLayerOrder(rows);
}

void ActionChangeLayerOrder::Undo()
{
    const std::vector<RowMove> moves = ReorderMovesSorted(mRows, mDestination);
    // Last move first, because each move is numbered in the stack that the earlier ones left.
    for (auto i = moves.size(); i-- > 0;) {
        const int d = moves[i].first, r = moves[i].second;
        if (!row_move_changes_order(moves[i]))
            continue;
        // The layer taken from row r and put before row d ended at e, one less than d if it came
        // from below. With r 1 and d 4, e is 3 and goes back before row 1. With r 3 and d 1, e is
        // 1 and goes back before row 4, since taking it out shifts the rows above it down.
        const int e = r < d ? d - 1 : d;
        mpLayersModel->MoveRow({e}, e > r ? r : r + 1, false);
    }
    mpLayerManager->ChangeLayerOrder(mRows);
}
