#include "actions/action_selection.h"

ActionSelection::ActionSelection(const QPainterPath& before, const QPainterPath& after, bool mergeable,
                                 const ApplyPath& apply)
    : Action(ActionType::ACTION_SELECTION), mPathBefore(before), mPathAfter(after), mApplyPath(apply),
      mMergeableDefault(mergeable)
{
    SetMergeable(mergeable);
}

bool ActionSelection::CanMerge(const Action* other) const
{
    return other && other->GetType() == GetType() && dynamic_cast<const ActionSelection*>(other) &&
           mMergeableDefault;
}

void ActionSelection::Merge(Action* other)
{
    auto* o = static_cast<ActionSelection*>(other);
    mPathAfter = o->mPathAfter;
    if (mMergeableDefault) {
        mMergeableDefault = o->mMergeableDefault;
        SetMergeable(o->mMergeableDefault);
    }
}
