#pragma once

#include "actions/action.h"

#include <vector>

class Layer;
class LayerManager;
class LayerListTarget;

// The common part of the actions that change the layer stack: they keep layer objects and positions,
// never pixel copies, and change the stack only through the layers model. A layer an undo or redo takes
// out of the document stays alive in the action; the action destroys the layers it still holds out of
// the document when it goes (a dropped redo step, a trimmed or cleared history), since nothing else can
// bring them back then.
class ActionLayerStack : public Action {
public:
    ~ActionLayerStack() override;

    // Notes which held layers are out of the document now; run after every change the action makes, and
    // by the maker once the recorded change is complete.
    void UpdateDetached();

protected:
    ActionLayerStack(ActionType::Enum type, LayerManager* layerManager, LayerListTarget* layersModel);

    // Keeps the layer (null is ignored) with its present state.
    void Hold(Layer* layer);

    LayerManager* mpLayerManager;
    LayerListTarget* mpLayersModel;

private:
    std::vector<Layer*> mHeld;
    std::vector<char> mDetached;
};
