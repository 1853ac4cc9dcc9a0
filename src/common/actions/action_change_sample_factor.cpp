/*
 * Undo and redo pass the stored old or new factor to the setter and do nothing while that value is
 * absent; merging keeps the old factor and takes the later new one.
 */
#include "actions/action_change_sample_factor.h"

#include <cmath>

ActionChangeSampleFactor::ActionChangeSampleFactor(Setter setSampleFactor)
    : Action(ActionType::ACTION_CHANGE_SAMPLE_FACTOR), mSetSampleFactor(std::move(setSampleFactor))
{
}

void ActionChangeSampleFactor::Undo()
{
    if (mSampleFactorOld)
        mSetSampleFactor(*mSampleFactorOld);
}

void ActionChangeSampleFactor::Redo()
{
    if (mSampleFactorNew)
        mSetSampleFactor(*mSampleFactorNew);
}

bool ActionChangeSampleFactor::HasChanges() const
{
    if (!mSampleFactorOld || !mSampleFactorNew)
        return false;
    const float a = *mSampleFactorOld, b = *mSampleFactorNew;
    // NaN differs from every value, itself included, so a != b alone would report a change here.
    if (std::isnan(a) || std::isnan(b))
        return false;
    return a != b;
}

bool ActionChangeSampleFactor::CanMerge(const Action* other) const
{
    const auto* o = dynamic_cast<const ActionChangeSampleFactor*>(other);
    return o && o->HasChanges();
}

void ActionChangeSampleFactor::Merge(Action* other)
{
    mSampleFactorNew = static_cast<ActionChangeSampleFactor*>(other)->mSampleFactorNew;
}
