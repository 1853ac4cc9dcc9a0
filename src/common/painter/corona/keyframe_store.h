#pragma once

#include "core/named_mutex.h"

#include <map>
#include <memory>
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

// A self-contained store: keys in memory, automatic handles from the neighbours (scaled by the tangent
// factor), cubic Bezier segments between keys. Tests install it where no animation store should be seen.
class SimpleKeyframeStore : public KeyframeStoreInterface {
public:
    SimpleKeyframeStore();

    std::vector<CurveKeyframe> GetKeyframes(const Parameter* parameter) const override;
    std::optional<CurveKeyframe> GetKeyframe(const Parameter* parameter, int frame) const override;
    void SetKeyframe(Parameter* parameter, const CurveKeyframe& key, bool invalidate,
                     bool takeHandles) override;
    void RemoveKeyframe(Parameter* parameter, int frame) override;
    void RemoveParameter(const Parameter* parameter) override;
    void ResetHandles(Parameter* parameter) override;
    bool ApplyCurrentFrame() override;
    bool IsClosedLoop() const override;
    int GetCurrentFrame() const override;

    void SetCurrentFrame(int frame);
    void SetLooping(bool on);
    void Clear();
    // The value of the parameter's curve at a frame (the first key's before it, the last key's after).
    static std::vector<float> Evaluate(const std::vector<CurveKeyframe>& keys, float frame);

    static constexpr float kTangentFactor = 0.45f;

private:
    using Keys = std::map<int, CurveKeyframe>;
    // A parameter's keys with its liveness: keys of a destroyed parameter are dropped, never written
    // through, even when a new parameter comes to the same address.
    struct Entry {
        std::weak_ptr<void> alive;
        Parameter* parameter = nullptr;
        Keys keys;
    };
    static void ComputeAutoHandles(Keys& keys);
    // The parameter's live entry (null when none); with create, a fresh one when needed. Lock held.
    Entry* Find(const Parameter* parameter, bool create);

    mutable NamedMutex mMutex;
    std::map<const Parameter*, Entry> mEntries;
    int mCurrentFrame = 1;
    bool mLooping = false;
};

// The process-wide store the corona editors and the archive use: the animation store (see
// AnimationKeyframeStore) unless a test installs another one (null restores it).
KeyframeStoreInterface& keyframe_store();
void set_keyframe_store(KeyframeStoreInterface* store);
