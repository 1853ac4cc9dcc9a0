/*
 * Records a layer's parameter set before and after an edit and, on undo or redo, writes back just
 * the values listed in mChanged. The constructor fills the old snapshot, StoreAfter fills the new
 * one and derives mChanged from the pair, and Restore copies those ids into the live layer.
 * ChangedIds compares the snapshots afresh within mChanged, and HasChanges and CanMerge rely on
 * that result. Until StoreAfter or Merge has put ids into mChanged, undo and redo write nothing.
 */
#include "actions/action_layer_parameters_change.h"

#include "core/named_mutex.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <algorithm>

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

namespace {

// The ids whose parameters differ between the two sets (or that only the first holds), in its order.
// `among`, when given, limits them.
std::vector<int> differing_ids(const ActionLayerParametersChange::Set& a,
                               const ActionLayerParametersChange::Set& b, const std::vector<int>* among)
{
    std::vector<int> ids;
    // The guard lives to the end of the function, because the loop works on references and
    // iterators into both sets.
    TwoLocksGuard locks(a.GetMutex(), b.GetMutex());
    const auto& other = b.GetParameters();
    for (const auto& entry : a.GetParameters()) {
        if (among && std::find(among->begin(), among->end(), int(entry.first)) == among->end())
            continue;
        const auto it = other.find(entry.first);
        // A missing or null parameter on either side counts as a difference, so HasSameValueAs is
        // reached only when both exist.
        if (it == other.end() || !it->second || !entry.second || !entry.second->HasSameValueAs(it->second))
            ids.push_back(int(entry.first));
    }
    return ids;
}

// The values of `ids` from one set into the other, through the target's setters.
void copy_ids(ActionLayerParametersChange::Set& target, const ActionLayerParametersChange::Set& source,
              const std::vector<int>& ids)
{
    TwoLocksGuard locks(target.GetMutex(), source.GetMutex());
    const auto& from = source.GetParameters();
    const auto& to = target.GetParameters();
    for (int id : ids) {
        const auto s = from.find(LayerParameterIds::Enum(id));
        const auto t = to.find(LayerParameterIds::Enum(id));
        // An id that is absent, null or of another type on either side is passed over and the
        // remaining ids are still copied.
        if (s == from.end() || t == to.end() || !s->second || !t->second ||
            s->second->GetType() != t->second->GetType())
            continue;
        t->second->SetValueFrom(s->second);
    }
}

} // namespace

void ActionLayerParametersChange::StoreAfter(const Set* layerParameters)
{
    if (!layerParameters)
        return;
    mParametersNew.CopyFrom(*layerParameters);
    // This replaces the whole list, including ids that an earlier Merge added.
    mChanged = differing_ids(mParametersOld, mParametersNew, nullptr);
}

void ActionLayerParametersChange::Restore(const Set& snapshot)
{
    LayerManager* manager = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    auto* layer = manager ? dynamic_cast<LayerBitmap*>(manager->GetLayerById(mLayerId)) : nullptr;
    if (!layer)
        return;
    copy_ids(layer->mParameters, snapshot, mChanged);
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
    return differing_ids(mParametersOld, mParametersNew, &mChanged);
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
    // Both lists follow the iteration order of the old snapshots, not the order of mChanged, so
    // the order in which merges appended ids does not affect the comparison below.
    const std::vector<int> mine = ChangedIds();
    const std::vector<int> theirs = o->ChangedIds();
    return mine.empty() || theirs.empty() || mine == theirs;
}

// The cast is unchecked, so CanMerge must have accepted the action first. The old snapshot stays
// as it is: 1.0 to 0.8 merged with 0.8 to 0.3 undoes to 1.0 and redoes to 0.3.
void ActionLayerParametersChange::Merge(Action* other)
{
    // Only what the other step changed: its after snapshot also holds a rename or a lock made between
    // the two, which belongs to neither.
    const auto* o = static_cast<ActionLayerParametersChange*>(other);
    copy_ids(mParametersNew, o->mParametersNew, o->mChanged);
    for (int id : o->mChanged)
        if (std::find(mChanged.begin(), mChanged.end(), id) == mChanged.end())
            mChanged.push_back(id);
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
