#pragma once

#include "core/callbacks.h"

#include <QMap>
#include <QPixmap>

#include <cstdint>

// The rendered animation frames, each stamped with the iteration count and sample factor it was rendered
// with; a frame counts as available only while its stamp matches the cache's targets exactly.
//
// Pixmaps belong to the GUI thread: every change of the cache runs there. A change asked for from another
// thread (a corona layer clearing it, the painter's new sample factor) is posted to the application's
// thread; the reads answer only in the GUI thread. Frames are handed out as implicitly shared QPixmap
// values, never as pointers into the cache, so a later invalidation cannot pull a pixmap from under a
// painter that still paints it.
class AnimationFrameCache {
public:
    struct FrameStamp {
        int iterations = 0;
        float sample_factor = 0.0f;
        bool operator==(const FrameStamp& o) const
        {
            return iterations == o.iterations && sample_factor == o.sample_factor;
        }
    };

    AnimationFrameCache() = default;
    ~AnimationFrameCache();
    AnimationFrameCache(const AnimationFrameCache&) = delete;
    AnimationFrameCache& operator=(const AnimationFrameCache&) = delete;

    bool IsFrameCached(int frame) const;
    // A null pixmap when the frame is not available.
    QPixmap GetFrame(int frame) const;
    // A deep copy for a reader in another thread, taken here in the GUI thread.
    QImage GetFrameImage(int frame) const;
    // Stores the frame (replacing an older one) stamped with the iterations and the current sample
    // factor; listeners are not told.
    void SetFrame(int frame, const QPixmap& pixmap, int iterations);
    // Drops frames first .. first + count - 1 and tells the listeners once; a count <= 0 does nothing.
    void Invalidate(int first, int count);
    // Drops every frame; tells the listeners when asked and something was stored.
    void Clear(bool notify);
    // Frames of another factor or iteration count become unavailable (still stored); listeners are told.
    void SetSampleFactor(float factor);
    void SetTargetIterations(int iterations);

    float GetSampleFactor() const { return mSampleFactor; }
    int GetTargetIterations() const { return mTargetIterations; }
    int FrameCount() const { return mFrames.size(); }
    // Stored frame numbers, ascending.
    QList<int> Frames() const { return mFrames.keys(); }
    // The bytes one stored frame is reckoned to take (width x height x depth / 8 + 16 of the lowest
    // stored frame), 0 without frames. 64-bit: a 4K frame times a few hundred passes 4 GiB.
    std::int64_t FrameBytes() const;
    // Removes one frame: the lowest when current lies after the last stored frame, else the highest.
    // Listeners are told. False when nothing is stored.
    bool EvictOne(int current);

    Callbacks_Impl<CALLBACKS_THREADED> callbacks;

private:
    // True when the call ran here; false when it was posted to the GUI thread.
    bool InGuiThreadOrPost(std::function<void()> change, const char* name);

    int mTargetIterations = 5000;
    float mSampleFactor = 1.0f;
    QMap<int, FrameStamp> mStamps;
    QMap<int, QPixmap> mFrames;
};

// How the cache makes room for one more frame of frame_bytes bytes under the "animation"/"memory" budget.
// All byte counts in signed 64 bits; the room left never goes below zero.
struct AnimationBudgetDecision {
    int evict = 0;          // frames to evict first
    bool too_small = false; // even after evicting, a frame does not fit
};
AnimationBudgetDecision animation_budget_decision(std::int64_t budget, std::int64_t frame_bytes,
                                                  int cached_frames, int lowest_cached_frame,
                                                  std::uint64_t available_memory);
