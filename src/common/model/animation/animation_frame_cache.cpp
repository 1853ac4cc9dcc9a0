#include "model/animation/animation_frame_cache.h"

#include "core/exec_in_thread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {

// The GUI thread; without an application object (plain engine tests) the calling thread stands for it.
bool in_gui_thread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

AnimationFrameCache::~AnimationFrameCache()
{
    mStamps.clear();
    mFrames.clear();
}

bool AnimationFrameCache::InGuiThreadOrPost(std::function<void()> change, const char* name)
{
    if (in_gui_thread())
        return true;
    exec_in_thread(QCoreApplication::instance()->thread(), std::move(change), false, name);
    return false;
}

bool AnimationFrameCache::IsFrameCached(int frame) const
{
    if (!in_gui_thread())
        return false;
    auto it = mFrames.constFind(frame);
    if (it == mFrames.constEnd())
        return false;
    return mStamps.value(frame) == FrameStamp{mTargetIterations, mSampleFactor};
}

QPixmap AnimationFrameCache::GetFrame(int frame) const
{
    if (!IsFrameCached(frame))
        return QPixmap();
    return mFrames.value(frame);
}

QImage AnimationFrameCache::GetFrameImage(int frame) const
{
    const QPixmap pixmap = GetFrame(frame);
    return pixmap.isNull() ? QImage() : pixmap.toImage();
}

void AnimationFrameCache::SetFrame(int frame, const QPixmap& pixmap, int iterations)
{
    if (!in_gui_thread())
        return; // pixmaps are made in the GUI thread only; a pixmap from elsewhere is refused
    mStamps.insert(frame, FrameStamp{iterations, mSampleFactor});
    mFrames.insert(frame, pixmap);
}

void AnimationFrameCache::Invalidate(int first, int count)
{
    if (count <= 0)
        return;
    if (!InGuiThreadOrPost([this, first, count]() { Invalidate(first, count); },
                           "AnimationFrameCache::Invalidate"))
        return;
    // Walk the stored frames of the run, not every number of it: a run may span a million frames.
    const qint64 last = qint64(first) + count - 1;
    auto it = mFrames.lowerBound(first);
    while (it != mFrames.end() && it.key() <= last) {
        mStamps.remove(it.key());
        it = mFrames.erase(it);
    }
    callbacks.Process("");
}

void AnimationFrameCache::Clear(bool notify)
{
    if (!InGuiThreadOrPost([this, notify]() { Clear(notify); }, "AnimationFrameCache::Clear"))
        return;
    if (mFrames.isEmpty())
        return;
    mStamps.clear();
    mFrames.clear();
    if (notify)
        callbacks.Process("");
}

void AnimationFrameCache::SetSampleFactor(float factor)
{
    if (!InGuiThreadOrPost([this, factor]() { SetSampleFactor(factor); },
                           "AnimationFrameCache::SetSampleFactor"))
        return;
    mSampleFactor = factor;
    callbacks.Process("");
}

void AnimationFrameCache::SetTargetIterations(int iterations)
{
    if (!InGuiThreadOrPost([this, iterations]() { SetTargetIterations(iterations); },
                           "AnimationFrameCache::SetTargetIterations"))
        return;
    if (mTargetIterations == iterations)
        return;
    mTargetIterations = iterations;
    callbacks.Process("");
}

std::int64_t AnimationFrameCache::FrameBytes() const
{
    if (mFrames.isEmpty())
        return 0;
    const QPixmap& first = mFrames.first();
    return std::int64_t(first.width()) * first.height() * first.depth() / 8 + 16;
}

bool AnimationFrameCache::EvictOne(int current)
{
    if (!in_gui_thread() || mFrames.isEmpty())
        return false;
    const int frame = current > mFrames.lastKey() ? mFrames.firstKey() : mFrames.lastKey();
    mFrames.remove(frame);
    mStamps.remove(frame);
    callbacks.Process("");
    return true;
}

AnimationBudgetDecision animation_budget_decision(std::int64_t budget, std::int64_t frame_bytes,
                                                  int cached_frames, int lowest_cached_frame,
                                                  std::uint64_t available_memory)
{
    AnimationBudgetDecision decision;
    const std::int64_t n = std::max(0, cached_frames);
    const std::int64_t used = n == 0 ? 40 : frame_bytes * n + 8 * n + 40;
    // Signed: a budget lowered below what is cached leaves negative room, it does not wrap around.
    std::int64_t room = budget - used;
    if (room > 0 && std::uint64_t(room) > available_memory)
        room = std::int64_t(0.9 * double(available_memory));
    // Frame 0 is the still artwork's cached picture; it is never given up for animation frames.
    const std::int64_t evictable = lowest_cached_frame > 0 ? n : 0;
    int evict = 0;
    while (room <= 2 * frame_bytes && evict < evictable) {
        ++evict;
        room += frame_bytes + 8;
    }
    decision.too_small = frame_bytes >= room;
    // When even emptying the cache makes no room, nothing is given up.
    decision.evict = decision.too_small ? 0 : evict;
    return decision;
}
