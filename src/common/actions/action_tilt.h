#pragma once

#include "actions/action.h"
#include "core/coord2d.h"

class Fluid;

// One change of the canvas tilt (the fluid's two tilt parameters, x then y). The tilt view records one
// per mouse drag; undo and redo set the parameters back through their clamped setter, so everything
// that follows the tilt hears of it. Recorded even when nothing changed: every drag is a step.
class ActionTilt : public Action {
public:
    ActionTilt(Coord2d<float> before, Coord2d<float> after, Fluid* fluid);

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_TILT)

    Coord2d<float> GetBefore() const { return before; }
    Coord2d<float> GetAfter() const { return after; }

private:
    void Apply(Coord2d<float> tilt) const;

    Fluid* fluid;
    Coord2d<float> before;
    Coord2d<float> after;
};
