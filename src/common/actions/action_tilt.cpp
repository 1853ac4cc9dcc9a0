/*
 * Undo and Redo both go through Apply, which writes one stored tilt into the fluid's two speed
 * parameters.
 */
#include "actions/action_tilt.h"

#include "model/fluid/fluid.h"

ActionTilt::ActionTilt(Coord2d<float> before_, Coord2d<float> after_, Fluid* fluid_)
    : Action(ActionType::ACTION_TILT), fluid(fluid_), before(before_), after(after_)
{
}

void ActionTilt::Undo()
{
    Apply(before);
}

void ActionTilt::Redo()
{
    Apply(after);
}

void ActionTilt::Apply(Coord2d<float> tilt) const
{
    // A null fluid makes the step do nothing; any other must outlive the step, which does not own
    // it.
    if (!fluid)
        return;
    auto& set = fluid->GetParams().GetParameters();
    // x first: its listeners hear of it before y changes.
    set.GetFloat(FluidParameterIds::tiltSpeedX)->SetValueOutClamped(tilt.x);
    set.GetFloat(FluidParameterIds::tiltSpeedY)->SetValueOutClamped(tilt.y);
}
