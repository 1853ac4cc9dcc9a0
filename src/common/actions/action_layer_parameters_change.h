#pragma once

#include "actions/action.h"
#include "core/parameters.h"
#include "model/layers/layer.h"

#include <vector>

class PainterInterface;

// A change of a layer's own parameters (opacity, blend mode, ...): full snapshots of the layer's set
// before and after. Undo and redo put back only the parameters this step changed, through each
// parameter's setter: the name, the lock and the eye are changed without a step of their own, and a
// later rename or lock must outlive an undo and redo of an earlier opacity.
class ActionLayerParametersChange : public Action {
public:
    using Set = Parameters<LayerParameterIds::Enum>;

    // Takes the before snapshot; call before changing the layer.
    ActionLayerParametersChange(const Set* layerParameters, PainterInterface* painter, int layerId);
    ~ActionLayerParametersChange() override;

    void StoreAfter(const Set* layerParameters);

    // Nothing happens for a layer that has gone or is not a bitmap layer.
    void Undo() override;
    void Redo() override;
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return ActionType::ACTION_LAYER_PARAMETERS_CHANGE; }
    int GetLayerId() const override { return mLayerId; }
    // Another record of the same layer that changed the same ids (or either changed nothing).
    bool CanMerge(const Action* other) const override;
    void Merge(Action* other) override;
    bool HasChanges() const override;
    std::ostream& Print(std::ostream& out) const override;

    // The ids this step changed whose values differ between the snapshots, in iteration order.
    std::vector<int> ChangedIds() const;

private:
    void Restore(const Set& snapshot);

    // What StoreAfter found changed, with what merged steps changed; only these are restored.
    std::vector<int> mChanged;

    Set mParametersOld;
    Set mParametersNew;
    PainterInterface* mpPainter;
    int mLayerId;
};
