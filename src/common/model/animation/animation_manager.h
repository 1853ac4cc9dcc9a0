#pragma once

#include "core/callbacks.h"
#include "model/animation/animation_frame_cache.h"
#include "model/animation/keyframe.h"

#include <QList>
#include <QMap>
#include <QMutex>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Parameter;
class RangeMap;

// A run of frames whose cached images a keyframe change made stale.
struct FrameRun {
    int first = 0;
    int count = 0;
    bool operator==(const FrameRun& o) const { return first == o.first && count == o.count; }
};

// The one store of the animation: the keys of every animated parameter by frame, the timeline state that
// all animation code shares, and the cache of rendered frames.
//
// The store belongs to the GUI thread; code in other threads posts its changes there. Parameters are
// owned elsewhere: each entry keeps the parameter's liveness token, so the entry of a parameter that has
// died is dropped before anything would touch it, and a new parameter born at a freed address does not
// inherit its keys. Owners still call RemoveParameter (or ClearKeyframes for a whole artwork) before they
// delete a parameter.
//
// Writing the values into the parameters goes through the parameter writer: the painter sets one that runs
// the writes in its own thread, where the parameters are read; without one the writes run at once.
class AnimationManager {
public:
    using KeyPtr = std::shared_ptr<Keyframe>;
    using Keys = QMap<int, KeyPtr>;
    using ParameterWriter = std::function<void(const std::function<void()>&)>;

    // The frames a key may stand at; keys read from a file outside it are refused.
    static constexpr int kFrameLimit = 1000000000;

    static AnimationManager& Instance();

    AnimationManager();
    ~AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    // The value components a key of the parameter has: 1 for Float and Int, 2 for Coord2f, 0 for the kinds
    // that are never animated.
    static int ComponentCount(const Parameter* parameter);

    // Stores each field and fires its list when it changed.
    void SetCurrentFrame(int frame);
    void SetRange(int first, int last);
    void SetBounds(int lowest, int highest);

    // Stores a copy of the key (keeping the handles and flag of a key already at its frame, moved by the
    // change of value), updates the automatic handles around it and, with invalidate, drops the cached
    // frames whose curve changed. A key whose component count does not fit the parameter, whose vectors
    // differ in length or whose frame lies beyond kFrameLimit is refused: false, nothing changes.
    bool SetKeyframe(Parameter* parameter, const Keyframe& key, bool invalidate);
    // A key with the parameter's present value at the current frame.
    void AddKeyframe(Parameter* parameter);
    // Removes the key at the frame and returns the run the caller must invalidate.
    FrameRun RemoveKeyframe(Parameter* parameter, int frame);
    FrameRun RemoveKeyframe(Parameter* parameter) { return RemoveKeyframe(parameter, currentFrame); }
    // The key exactly at the frame (-1: the current frame), or empty.
    KeyPtr GetKeyframe(Parameter* parameter, int frame = -1) const;
    // The parameter's keys by frame (empty for a parameter without keys or that has died).
    Keys GetKeys(Parameter* parameter) const;
    // The live parameters that have keys, in the store's order.
    QList<Parameter*> AnimatedParameters() const;

    void ScaleKeyframes(Parameter* parameter, float factor);
    void OffsetKeyframes(Parameter* parameter, unsigned component, float delta);
    // Forgets every key and clears the frame cache with notification; done when an artwork is made,
    // opened or closed, before its parameters die. From another thread it is posted to the GUI thread.
    void ClearKeyframes();
    // Forgets the parameter's keys; done by the owner before it deletes the parameter (posted to the GUI
    // thread when called from another).
    void RemoveParameter(Parameter* parameter);
    void UpdateSeamlessLoop();

    // Curves.
    bool ComputeAutoHandles(const Keyframe& prev, Keyframe& key, const Keyframe& next) const;
    std::vector<float> Interpolate(const RangeMap* map, const Keyframe& a, const Keyframe& b,
                                   int frame) const;
    // The value the keys give at the frame; nothing for no keys. The map is the parameter's range map for
    // number parameters, null otherwise.
    std::optional<std::vector<float>> ValueAtFrame(const Keys& keys, int frame, const RangeMap* map) const;

    // Frame queries.
    int GetFirstKeyframeFrame(int lower = -1) const;
    int GetLastKeyframeFrame() const;
    int GetPrevKeyframeFrame(Parameter* parameter) const;
    int GetNextKeyframeFrame(Parameter* parameter) const;
    int GetNearestAnimatedFrame() const;
    bool HasKeyframesInRange() const;
    // The cached image of the current frame clamped into the keyed span; a null pixmap when not cached.
    QPixmap GetCachedCurrentFrame() const;
    bool IsFrameCached(int frame = -1) const;
    void InvalidateCurrentFrame();

    // Applying the animation.
    // Writes every animated value at the current frame. True when some parameter's value differed.
    // `afterWrites` runs right after the writes, in the thread and the job that make them.
    bool ApplyCurrentFrame(std::function<void()> afterWrites = {});
    bool DiffersFromFrame(int frame) const;
    void ResetHandles(Parameter* parameter);
    void SetParameterWriter(ParameterWriter writer);
    // An editor is about to set these animated values by hand (GUI thread): what was handed over for them
    // and is not written yet is dropped, so that it lands neither over the edit nor under the key that
    // auto-keying reads back next.
    void WithdrawPendingWrites(const std::vector<Parameter*>& parameters);

    Callbacks_Impl<CALLBACKS_THREADED, int> currentFrameCallbacks;
    Callbacks_Impl<CALLBACKS_THREADED, int> minCallbacks;
    Callbacks_Impl<CALLBACKS_THREADED, int> maxCallbacks;
    Callbacks_Impl<CALLBACKS_THREADED, int> totalMaxCallbacks;
    Callbacks_Impl<CALLBACKS_THREADED, int> totalMinCallbacks;
    Callbacks_Impl<CALLBACKS_THREADED> changedCallbacks;

    bool autoKeyFrame = true;
    int currentFrame = 1;
    bool renderMode = false;
    bool finalRender = false;
    // The canvas shows the cached frame of the current frame rather than the layers: set by the timeline
    // when it skips the render of a cached frame, cleared by the painter when a corona render or a stroke
    // starts (any thread).
    std::atomic<bool> showCachedFrame{false};
    bool allFields = true;
    bool looping = false;
    bool seamlessLoop = false;
    float tight = 0.45f;
    int min = 1;
    int max = 100;
    int totalMin = 1;
    int totalMax = 200;
    AnimationFrameCache frameCache;

private:
    struct Track {
        std::weak_ptr<void> alive;
        Keys keys;
        // With a writer: the values last handed to it, which the GUI thread compares with instead of the
        // parameter's own value (the painter thread owns that one).
        std::vector<float> handedOver;
    };

    // The parameter's live track, or null; a track whose parameter died is dropped on the way.
    Track* FindTrack(Parameter* parameter);
    const Track* FindTrack(Parameter* parameter) const;
    Track& TrackFor(Parameter* parameter);
    // Drops the tracks of parameters that have died.
    void Prune() const;
    void InvalidateRun(qint64 first, qint64 count);
    // Writes the values into the parameter; true when its value differed.
    static bool ApplyValues(Parameter* parameter, const std::vector<float>& values);
    // ApplyValues' store alone, without the notification; true when the value differed.
    static bool StoreValues(Parameter* parameter, const std::vector<float>& values);
    static bool Differs(Parameter* parameter, const std::vector<float>& values);
    static const RangeMap* NumberMap(Parameter* parameter);

    // A change of the keys or of the current frame changes what is still to be written: a frame change
    // drops it all (the new frame's values follow), a key change gives the parameter its new value at
    // the current frame, or none when it has no keys left.
    void DropPendingWrites();
    void RefreshPendingWrite(Parameter* parameter);
    // The value still to be written into the parameter, if any.
    std::optional<std::vector<float>> PendingValues(Parameter* parameter) const;
    // Whether the values differ from the parameter's: read from the parameter without a writer, from the
    // values last handed over with one.
    bool DiffersFromShown(Parameter* parameter, const Track& track, const std::vector<float>& values) const;

    // The values handed over to the writer and not yet written, the latest one per parameter. A write job
    // stores whatever stands here when it runs, under the lock, and empties it; the GUI thread changes it
    // under the same lock (the notifications come after), so that a job either comes before a change or
    // writes what the change left.
    struct PendingWrite {
        std::weak_ptr<void> alive;
        std::vector<float> values;
    };
    struct WriteMailbox {
        QMutex mutex;
        std::map<Parameter*, PendingWrite> pending;
        // What the frame whose values wait there asks to run after them.
        std::function<void()> afterWrites;
    };

    mutable QMap<Parameter*, Track> mTracks;
    ParameterWriter mWriter;
    std::shared_ptr<WriteMailbox> mMailbox = std::make_shared<WriteMailbox>();
};
