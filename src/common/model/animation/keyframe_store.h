#pragma once

#include <optional>
#include <vector>

class Parameter;

// One key of an animated parameter: its frame, whether its handles were placed by hand, and per
// component the value and the two Bezier control points (absolute values, not offsets).
struct CurveKeyframe {
    CurveKeyframe() = default;
    // A key with flat handles on both sides.
    CurveKeyframe(int frame, const std::vector<float>& values);

    int frame = 0;
    bool manual_handles = false;
    std::vector<float> values;
    std::vector<float> in_handles;
    std::vector<float> out_handles;

    bool operator==(const CurveKeyframe& other) const;
    bool operator!=(const CurveKeyframe& other) const { return !(*this == other); }
};

// What the corona editors and the corona archive need of the animation store: keys per parameter,
// kept in frame order, and the current frame applied to the parameters. Every accessor copies, so that
// no caller holds a key the store may change.
class KeyframeStoreInterface {
public:
    virtual ~KeyframeStoreInterface() = default;

    // The parameter's keys in ascending frame order (none for a parameter that is not animated).
    virtual std::vector<CurveKeyframe> GetKeyframes(const Parameter* parameter) const = 0;
    virtual std::optional<CurveKeyframe> GetKeyframe(const Parameter* parameter, int frame) const = 0;
    // Stores the key at its frame. Replacing a stored key keeps that key's handle flag and moves its
    // handles by the change of value, unless takeHandles asks for the given handles and flag. The
    // automatic handles of the key and its neighbours are then recomputed.
    virtual void SetKeyframe(Parameter* parameter, const CurveKeyframe& key, bool invalidate,
                             bool takeHandles) = 0;
    virtual void RemoveKeyframe(Parameter* parameter, int frame) = 0;
    // Forgets every key of a parameter that is about to be destroyed.
    virtual void RemoveParameter(const Parameter* parameter) = 0;
    // Gives every key of the parameter automatic handles again.
    virtual void ResetHandles(Parameter* parameter) = 0;
    // Sets every animated parameter to its value at the current frame; true when one changed.
    virtual bool ApplyCurrentFrame() = 0;
    // Looping is on and every animated parameter ends on the value it starts with.
    virtual bool IsClosedLoop() const = 0;
    virtual int GetCurrentFrame() const = 0;
};

// The process-wide store the corona editors and the archive use: the animation store (see
// AnimationKeyframeStore) unless a test installs another one (null restores it).
KeyframeStoreInterface& keyframe_store();
void set_keyframe_store(KeyframeStoreInterface* store);
