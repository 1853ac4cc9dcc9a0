#pragma once

#include "actions/action_layer_stack.h"

#include <vector>

class Layer;
class LayerBitmap;
class PainterInterface;

// A layer was added. Made once the layer is in the document; undo takes it out, redo puts the same
// object back at its position and makes it current.
class ActionNewLayer : public ActionLayerStack {
public:
    ActionNewLayer(int layerId, LayerManager* layerManager, LayerListTarget* layersModel);

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_NEW_LAYER)

    int GetPosition() const { return mPosition; }
    Layer* GetLayer() const { return mpLayer; }

private:
    int mPosition;
    Layer* mpLayer;
};

// Copies of layers were added: positions are those of the copies after the duplication, in the order the
// copies were made. Undo removes them last first, redo puts them back first first; both leave current the
// layer that was current when the step was made (the duplicate keeps the original current).
class ActionDuplicateLayer : public ActionLayerStack {
public:
    ActionDuplicateLayer(const std::vector<int>& positions, PainterInterface* painter,
                         LayerListTarget* layersModel);

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_DUPLICATE_LAYER)

    const std::vector<int>& GetPositions() const { return mPositions; }
    // The layer the duplicate made current (a copy); the redo makes it current again. The undo gives back
    // the layer current when the step was made.
    void SetCurrentAfter(int layerId) { mCurrentAfterId = layerId; }

private:
    void RestoreCurrentLayer(int layerId);

    PainterInterface* mpPainter;
    std::vector<int> mPositions;
    std::vector<LayerBitmap*> mLayers;
    int mCurrentLayerId = -1;
    int mCurrentAfterId = -1;
};

// Layers were removed: made just before the removal, from the ascending positions the layers had. Undo
// puts the same objects back where they were; redo removes them again, highest position first.
class ActionDeleteLayer : public ActionLayerStack {
public:
    ActionDeleteLayer(const std::vector<int>& positions, PainterInterface* painter,
                      LayerListTarget* layersModel);

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_DELETE_LAYER)

    const std::vector<int>& GetPositions() const { return mPositions; }
    const std::vector<Layer*>& GetLayers() const { return mLayers; }

private:
    PainterInterface* mpPainter;
    std::vector<int> mPositions;
    std::vector<Layer*> mLayers;
};
