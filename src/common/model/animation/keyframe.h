#pragma once

#include <vector>

// One key of an animated parameter: its frame, its value per component and, per component, the two Bezier
// control points of the curve arriving at the key and leaving it. Handles are absolute values in the units
// of the value; a handle equal to its value is flat on that side. A plain value type, compared exactly.
struct Keyframe {
    Keyframe() = default;
    // Flat handles on both sides; automatic.
    Keyframe(int frame, const std::vector<float>& values);

    bool operator==(const Keyframe& other) const;
    bool operator!=(const Keyframe& other) const { return !(*this == other); }

    // Every value and handle times the factor, about zero.
    void Scale(float factor);
    // Adds delta to one component's value and handles; an index past the components changes nothing.
    void Offset(unsigned component, float delta);

    // The three vectors have one length; a key read from a file may break that, and is then refused.
    bool IsWellFormed() const
    {
        return in_handles.size() == values.size() && out_handles.size() == values.size();
    }

    int frame = 0;
    bool manual_handles = false;
    std::vector<float> values;
    std::vector<float> in_handles;
    std::vector<float> out_handles;
};
