#include "actions/action_layer_parameters_change.h"

#include "core/named_mutex.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

ActionLayerParametersChange::ActionLayerParametersChange(const Set* layerParameters,
                                                         PainterInterface* painter, int layerId)
    : Action(ActionType::ACTION_LAYER_PARAMETERS_CHANGE), mpPainter(painter), mLayerId(layerId)
{
    mParametersOld.SetSnapshot(true);
    mParametersNew.SetSnapshot(true);
    if (layerParameters)
        mParametersOld.CopyFrom(*layerParameters);
}

ActionLayerParametersChange::~ActionLayerParametersChange() = default;

void ActionLayerParametersChange::StoreAfter(const Set* layerParameters)
{
    if (layerParameters)
        mParametersNew.CopyFrom(*layerParameters);
}

void ActionLayerParametersChange::Restore(const Set& snapshot)
{
    LayerManager* manager = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    auto* layer = manager ? dynamic_cast<LayerBitmap*>(manager->GetLayerById(mLayerId)) : nullptr;
    if (!layer)
        return;
    layer->mParameters.CopyFrom(snapshot);
}

void ActionLayerParametersChange::Undo()
{
    Restore(mParametersOld);
}

void ActionLayerParametersChange::Redo()
{
    Restore(mParametersNew);
}

std::vector<int> ActionLayerParametersChange::ChangedIds() const
{
    std::vector<int> ids;
    TwoLocksGuard locks(mParametersOld.GetMutex(), mParametersNew.GetMutex());
    const auto& after = mParametersNew.GetParameters();
    for (const auto& entry : mParametersOld.GetParameters()) {
        const auto it = after.find(entry.first);
        if (it == after.end() || !it->second || !entry.second || !entry.second->HasSameValueAs(it->second))
            ids.push_back(int(entry.first));
    }
    return ids;
}

bool ActionLayerParametersChange::HasChanges() const
{
    return !ChangedIds().empty();
}

bool ActionLayerParametersChange::CanMerge(const Action* other) const
{
    const auto* o = dynamic_cast<const ActionLayerParametersChange*>(other);
    // Only the same layer: the after snapshot taken over belongs to the other record's layer.
    if (!o || o == this || o->mLayerId != mLayerId)
        return false;
    const std::vector<int> mine = ChangedIds();
    const std::vector<int> theirs = o->ChangedIds();
    return mine.empty() || theirs.empty() || mine == theirs;
}

void ActionLayerParametersChange::Merge(Action* other)
{
    mParametersNew.CopyFrom(static_cast<ActionLayerParametersChange*>(other)->mParametersNew);
}

std::ostream& ActionLayerParametersChange::Print(std::ostream& out) const
{
    Action::Print(out);
    out << " mLayerId:" << mLayerId << " mParametersOld:" << std::endl;
    mParametersOld.ForEach([&out](LayerParameterIds::Enum, Parameter* p) {
        if (p)
            print_parameter_values(out, *p) << "\n";
    });
    out << " mParametersNew:" << std::endl;
    mParametersNew.ForEach([&out](LayerParameterIds::Enum, Parameter* p) {
        if (p)
            print_parameter_values(out, *p) << "\n";
    });
    return out;
}
