#pragma once

#include "actions/action_layer_stack.h"

#include <vector>

class LayerBitmap;
class PainterInterface;

// Layers were merged into a new layer. Source positions are those of the merged layers in the stack
// that also holds the new layer (ascending); the merged layer stood at the merged position.
class ActionCollapseLayer : public ActionLayerStack {
public:
    ActionCollapseLayer(const std::vector<int>& sourcePositions, int mergedPosition,
                        PainterInterface* painter, LayerListTarget* layersModel);

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_COLLAPSE_LAYER)

    const std::vector<int>& GetSourcePositions() const { return mSourcePositions; }
    int GetMergedPosition() const { return mMergedPosition; }

private:
    PainterInterface* mpPainter;
    std::vector<int> mSourcePositions;
    std::vector<LayerBitmap*> mSources;
    LayerBitmap* mpMerged;
    int mMergedPosition;
};

// Layers were replaced by bitmap layers showing the same pixels. Made before the conversion from the
// ascending positions. The first undo keeps the bitmap layers the conversion made, and every redo puts
// those same objects back: later steps (a delete, a merge, strokes by layer id) name them.
class ActionConvertLayerToBitmap : public ActionLayerStack {
public:
    ActionConvertLayerToBitmap(const std::vector<int>& positions, LayerManager* layerManager,
                               LayerListTarget* layersModel);

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_CONVERT_LAYER_TO_BITMAP)

private:
    std::vector<int> mPositions;
    std::vector<LayerBitmap*> mReplaced;
    // The bitmap layer of each position, known from the first undo on (null before).
    std::vector<LayerBitmap*> mReplacements;
};

// Layers were moved: rows (ascending, never empty) before the move, and the destination row in the
// numbering before the move (the moved layers went before the layer that stood there).
class ActionChangeLayerOrder : public ActionLayerStack {
public:
    ActionChangeLayerOrder(const std::vector<int>& rows, int destination, LayerManager* layerManager,
                           LayerListTarget* layersModel);

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_CHANGE_LAYER_ORDER)

    const std::vector<int>& GetRows() const { return mRows; }
    int GetDestination() const { return mDestination; }

private:
    std::vector<int> mRows;
    int mDestination;
};
