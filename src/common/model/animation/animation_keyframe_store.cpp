/*
 * Hands keyframe requests on to the animation manager, turning its keys into independent
 * CurveKeyframe copies on the way out and back into Keyframe objects on the way in. The methods
 * wrap their work in a lambda for Run, which picks the thread. Results come back through locals
 * captured by reference, which works only because Run does not return before the lambda has
 * finished.
 */
#include "model/animation/animation_keyframe_store.h"

#include "model/animation/animation_manager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {

CurveKeyframe to_curve(const Keyframe& k)
{
    CurveKeyframe c;
    c.frame = k.frame;
    c.manual_handles = k.manual_handles;
    c.values = k.values;
    c.in_handles = k.in_handles;
    c.out_handles = k.out_handles;
    return c;
}

// The loop writes handles by index, so it relies on the Keyframe constructor having sized both
// handle lists to the values. With two values and one in handle, in_handles[0] is taken over and
// in_handles[1] stays as constructed.
Keyframe to_key(const CurveKeyframe& c)
{
    Keyframe k(c.frame, c.values);
    k.manual_handles = c.manual_handles;
    // Missing handles are flat; extra ones are dropped, so a short record still makes a whole key.
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        if (i < c.in_handles.size())
            k.in_handles[i] = c.in_handles[i];
        if (i < c.out_handles.size())
            k.out_handles[i] = c.out_handles[i];
    }
    return k;
}

} // namespace

AnimationKeyframeStore::AnimationKeyframeStore(AnimationManager& manager) : mManager(manager) {}

AnimationKeyframeStore& AnimationKeyframeStore::Instance()
{
    static AnimationKeyframeStore store(AnimationManager::Instance());
    return store;
}

void AnimationKeyframeStore::Run(const std::function<void()>& function) const
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no GUI thread to reach, so the function runs in place.
    // The GUI thread must also call directly, since a blocking queued call to one's own thread
    // deadlocks.
    if (!app || QThread::currentThread() == app->thread()) {
        function();
        return;
    }
    if (mRunner) {
        mRunner(function);
        return;
    }
    // Blocking keeps the caller's captured locals alive until the function has run. The GUI thread
    // has to be processing events and must not itself be waiting for this thread, or neither
    // continues.
    QMetaObject::invokeMethod(app, function, Qt::BlockingQueuedConnection);
}

std::vector<CurveKeyframe> AnimationKeyframeStore::GetKeyframes(const Parameter* parameter) const
{
    std::vector<CurveKeyframe> out;
    Run([&] {
        for (const auto& k : mManager.GetKeys(const_cast<Parameter*>(parameter)))
            out.push_back(to_curve(*k));
    });
    return out;
}

// The frame goes to the manager unchanged, so -1 asks for the key at the current frame.
std::optional<CurveKeyframe> AnimationKeyframeStore::GetKeyframe(const Parameter* parameter, int frame) const
{
    std::optional<CurveKeyframe> out;
    Run([&] {
        if (auto k = mManager.GetKeyframe(const_cast<Parameter*>(parameter), frame))
            out = to_curve(*k);
    });
    return out;
}

void AnimationKeyframeStore::SetKeyframe(Parameter* parameter, const CurveKeyframe& key, bool invalidate,
                                         bool takeHandles)
{
    if (!parameter)
        return;
    Run([&] {
        const Keyframe k = to_key(key);
        if (int(k.values.size()) != AnimationManager::ComponentCount(parameter))
            return; // refused before the stored key is touched
        // The store keeps a replaced key's handles; the given ones replace them only once it is gone.
        if (takeHandles && mManager.GetKeyframe(parameter, k.frame)) {
            const FrameRun run = mManager.RemoveKeyframe(parameter, k.frame);
            (void)run; // SetKeyframe below invalidates the same frames
        }
        mManager.SetKeyframe(parameter, k, invalidate);
    });
}

void AnimationKeyframeStore::RemoveKeyframe(Parameter* parameter, int frame)
{
    Run([&] {
        // The manager only reports which frames went stale; dropping them from the cache is the
        // caller's part. The count is 0 when no key stood at the frame.
        const FrameRun run = mManager.RemoveKeyframe(parameter, frame);
        if (run.count > 0)
            mManager.frameCache.Invalidate(run.first, run.count);
    });
}

void AnimationKeyframeStore::RemoveParameter(const Parameter* parameter)
{
    Run([&] { mManager.RemoveParameter(const_cast<Parameter*>(parameter)); });
}

void AnimationKeyframeStore::ResetHandles(Parameter* parameter)
{
    Run([&] { mManager.ResetHandles(parameter); });
}

bool AnimationKeyframeStore::ApplyCurrentFrame()
{
    bool changed = false;
    Run([&] { changed = mManager.ApplyCurrentFrame(); });
    return changed;
}

bool AnimationKeyframeStore::IsClosedLoop() const
{
    bool closed = false;
    Run([&] {
        // The flag is worked out afresh because looping is a plain field, and setting it does not
        // update seamlessLoop.
        mManager.UpdateSeamlessLoop();
        closed = mManager.looping && mManager.seamlessLoop;
    });
    return closed;
}

int AnimationKeyframeStore::GetCurrentFrame() const
{
    int frame = 1;
    Run([&] { frame = mManager.currentFrame; });
    return frame;
}
