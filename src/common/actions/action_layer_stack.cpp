#include "actions/action_layer_stack.h"

#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"

ActionLayerStack::ActionLayerStack(ActionType::Enum type, LayerManager* layerManager,
                                   LayerListTarget* layersModel)
    : Action(type), mpLayerManager(layerManager), mpLayersModel(layersModel)
{
}

ActionLayerStack::~ActionLayerStack()
{
    // The layer manager may be gone by now: only the states noted while it lived are used.
    for (std::size_t i = 0; i < mHeld.size(); ++i)
        if (mDetached[i])
            delete mHeld[i];
}

void ActionLayerStack::Hold(Layer* layer)
{
    if (!layer)
        return;
    mHeld.push_back(layer);
    mDetached.push_back(0);
    UpdateDetached();
}

void ActionLayerStack::UpdateDetached()
{
    for (std::size_t i = 0; i < mHeld.size(); ++i)
        mDetached[i] = mpLayerManager && mpLayerManager->GetLayerById(mHeld[i]->GetId()) != mHeld[i];
}
