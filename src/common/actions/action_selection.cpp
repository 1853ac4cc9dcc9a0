/*
 * Records selection changes in the undo history and folds runs of them into one entry. Record
 * first reopens the current selection entry, then hands a new one to Actions::Add, which asks
 * CanMerge and, on a yes, lets Merge take the newer outline and deletes the newcomer.
 */
#include "actions/action_selection.h"

#include "actions/actions.h"

ActionSelection::ActionSelection(const QPainterPath& before, const QPainterPath& after, bool mergeable,
                                 const ApplyPath& apply)
    : Action(ActionType::ACTION_SELECTION), mPathBefore(before), mPathAfter(after), mApplyPath(apply),
      mMergeableDefault(mergeable)
{
    SetMergeable(mergeable);
}

bool ActionSelection::Record(Actions* actions, const QPainterPath& before, const QPainterPath& after,
                             bool mergeable, const ApplyPath& apply)
{
    if (!actions)
        return false;
    // Under the history's lock: a step another thread records over the memory budget would otherwise
    // delete the entry meanwhile, and its recording reads the flag.
    actions->UseCurrentAction([](Action* current) {
        if (auto* selection = dynamic_cast<ActionSelection*>(current))
            selection->RestoreMergeable();
    });
    return actions->Add(new ActionSelection(before, after, mergeable, apply));
}

bool ActionSelection::CanMerge(const Action* other) const
{
    return other && other->GetType() == GetType() && dynamic_cast<const ActionSelection*>(other) &&
           mMergeableDefault;
}

void ActionSelection::Merge(Action* other)
{
    auto* o = static_cast<ActionSelection*>(other);
    // The path before stays: A to B merged with a non-mergeable B to C gives A to C, and the flag
    // taken over below makes C to D an entry of its own.
    mPathAfter = o->mPathAfter;
    if (mMergeableDefault) {
        mMergeableDefault = o->mMergeableDefault;
        SetMergeable(o->mMergeableDefault);
    }
}
