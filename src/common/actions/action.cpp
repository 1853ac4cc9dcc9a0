/*
 * Supplies the behaviour an action has unless its class overrides it, and the text names of the
 * action types. By default an action takes in no follower and counts as a change. Printing goes
 * through the name table by the stored type.
 */
#include "actions/action.h"

namespace {

// Indexed by the enumerator's value, so the order must follow ActionType::Enum. A missing entry
// would leave a null pointer at the end, which ToString must not turn into a string.
const char* const kActionTypeNames[ActionType::kCount] = {
    "MULTIACTION",
    "ACTION_ADD_POINT",
    "ACTION_REMOVE_POINT",
    "ACTION_BRUSH_STROKE_BITMAP",
    "ACTION_BRUSH_STROKE_EDITABLE",
    "ACTION_BRUSH_STROKE_FLUID",
    "ACTION_CHANGE_LAYER_ORDER",
    "ACTION_CHANGE_POINT_TYPE",
    "ACTION_GROUP_CHANGE_POINT_TYPE",
    "ACTION_COLLAPSE_LAYER",
    "ACTION_DELETE_LAYER",
    "ACTION_DUPLICATE_LAYER",
    "ACTION_LAYER_PARAMETERS_CHANGE",
    "ACTION_MANIPULATE_BOUNDING_BOX",
    "ACTION_MOVE_POINTS",
    "ACTION_NEW_LAYER",
    "ACTION_REMOVE_LAYER",
    "ACTION_VECTOR_STROKE_PARAMETERS_CHANGE",
    "ACTION_CONVERT_LAYER_TO_BITMAP",
    "ACTION_TILT",
    "ACTION_CHANGE_CORONA_FIELDS",
    "ACTION_CHANGE_PARAMETER",
    "ACTION_CHANGE_PARAMETERS",
    "ACTION_CHANGE_GRADIENT",
    "ACTION_ADD_KEYFRAMES",
    "ACTION_REMOVE_KEYFRAMES",
    "ACTION_MOVE_KEYFRAMES",
    "ACTION_CHANGE_SAMPLE_FACTOR",
    "ACTION_SWITCH_TILING",
    "ACTION_MODIFY_CURVE",
    "ACTION_SELECTION",
    "ACTION_ADD_STENCIL",
    "ACTION_REMOVE_STENCIL",
    "ACTION_REMOVE_ALL_STENCILS",
    "ACTION_TRANSFORM_STENCIL",
    "ACTION_INVERT_STENCIL",
    "ACTION_FLIP_STENCIL",
    "ACTION_HIDE_STENCILS",
    "ACTION_CHANGE_PAPER",
};

} // namespace

std::string ActionType::ToString(Enum type)
{
    const int i = int(type);
    // An enum can hold a number outside its list, so 39 or -1 gives an empty name instead of a
    // read past the table.
    if (i < 0 || i >= kCount)
        return std::string();
    return kActionTypeNames[i];
}

void Action::Merge(Action*) {}

bool Action::CanMerge(const Action*) const
{
    return false;
}

bool Action::HasChanges() const
{
    return true;
}

// Uses mType and not GetType(), so an action that stores 22 but reports 0 prints
// ACTION_CHANGE_PARAMETERS.
std::ostream& Action::Print(std::ostream& out) const
{
    out << ActionType::ToString(mType);
    return out;
}
