/*
 * Keeps the keyframe tracks and holds curves, loop state and frame cache in step with them. An
 * edit finds the parameter's track, changes the map, adjusts the automatic handles of the
 * neighbouring keys, refreshes the value waiting to be written and works out which frames went
 * stale. SetKeyframe drops those frames itself when asked, while RemoveKeyframe returns them to
 * its caller. Tracks of dead parameters are discarded during lookups and before walks over all
 * tracks. Notices from the frame cache are passed on through changedCallbacks.
 */
#include "model/animation/animation_manager.h"

#include "core/exec_in_thread.h"
#include "core/parameter_types.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using Keys = AnimationManager::Keys;
using KeyPtr = AnimationManager::KeyPtr;

// Exact comparison, lengths included: 1.0 and 1.0001 differ, so a loop whose ends are merely close
// does not count as seamless.
bool same_values(const std::vector<float>& a, const std::vector<float>& b)
{
    return a == b;
}

// QMap iterates by ascending key, so list positions follow frame order. The entries share the
// stored keys: changing one through the list changes the track, and a key stays alive here after
// its removal from the map.
std::vector<KeyPtr> ordered(const Keys& keys)
{
    std::vector<KeyPtr> list;
    list.reserve(std::size_t(keys.size()));
    for (const auto& k : keys)
        list.push_back(k);
    return list;
}

} // namespace

AnimationManager& AnimationManager::Instance()
{
    static AnimationManager store;
    // The pixmaps go while the application still stands, not with the static after it.
    static const bool clearsAtQuit = []() {
        // This runs once, during the first Instance() call, so the application object must exist
        // by then for the cache to be cleared at quit.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             []() { store.frameCache.Clear(false); });
        return true;
    }();
    (void)clearsAtQuit;
    return store;
}

AnimationManager::AnimationManager()
{
    // Every notice of the cache (invalidation, clearing, a new sample factor) is also the store's.
    frameCache.callbacks.Add(kAnyThread, [this]() { changedCallbacks.Process(""); });
}

AnimationManager::~AnimationManager()
{
    frameCache.Clear(false);
}

// Zero covers both a null parameter and a kind that cannot be animated, and SetKeyframe refuses
// keys on it. A newly supported kind also needs a branch in AddKeyframe, which reads the present
// value by type.
int AnimationManager::ComponentCount(const Parameter* parameter)
{
    if (!parameter)
        return 0;
    switch (parameter->GetType()) {
    case ParameterType::ParameterFloat:
    case ParameterType::ParameterInt:
        return 1;
    case ParameterType::ParameterCoord2f:
        return 2;
    default:
        return 0;
    }
}

void AnimationManager::SetCurrentFrame(int frame)
{
    if (frame == currentFrame)
        return;
    currentFrame = frame;
    // Waiting values belong to the frame just left. They go before the callbacks run, so that
    // whatever a listener hands over for the new frame is kept.
    DropPendingWrites();
    currentFrameCallbacks.Process("", frame);
}

// The two ends are stored and announced one after the other. Going from 1..100 to 200..300, the
// min listeners run while max is still 100, so they must not rely on min <= max.
void AnimationManager::SetRange(int first, int last)
{
    if (first != min) {
        min = first;
        minCallbacks.Process("", first);
    }
    if (last != max) {
        max = last;
        maxCallbacks.Process("", last);
    }
}

void AnimationManager::SetBounds(int lowest, int highest)
{
    if (lowest != totalMin) {
        totalMin = lowest;
        totalMinCallbacks.Process("", lowest);
    }
    if (highest != totalMax) {
        totalMax = highest;
        totalMaxCallbacks.Process("", highest);
    }
}

void AnimationManager::Prune() const
{
    for (auto it = mTracks.begin(); it != mTracks.end();) {
        if (it->alive.expired())
            it = mTracks.erase(it);
        else
            ++it;
    }
}

AnimationManager::Track* AnimationManager::FindTrack(Parameter* parameter)
{
    auto it = mTracks.find(parameter);
    if (it == mTracks.end())
        return nullptr;
    if (it->alive.expired()) {
        mTracks.erase(it);
        return nullptr;
    }
    return &it.value();
}

const AnimationManager::Track* AnimationManager::FindTrack(Parameter* parameter) const
{
    // The cast is needed because a lookup may erase a dead track; mTracks is mutable for this
    // reason.
    return const_cast<AnimationManager*>(this)->FindTrack(parameter);
}

// The parameter must not be null. FindTrack first erases a dead track at the same address, so the
// new entry starts with no keys and takes the liveness token of the present parameter.
AnimationManager::Track& AnimationManager::TrackFor(Parameter* parameter)
{
    if (Track* track = FindTrack(parameter))
        return *track;
    Track& track = mTracks[parameter];
    track.alive = parameter->GetAliveToken();
    return track;
}

void AnimationManager::InvalidateRun(qint64 first, qint64 count)
{
    if (count <= 0)
        return;
    // The arithmetic is 64-bit because neighbouring frames and differences may leave the int
    // range. A run starting at INT_MAX is cut to one frame. For a start of -10 the end limit alone
    // would allow INT_MAX + 11 frames, hence the second limit on the count below.
    first = std::clamp<qint64>(first, INT_MIN, INT_MAX);
    count = std::min<qint64>(count, qint64(INT_MAX) - first + 1);
    frameCache.Invalidate(int(first), int(std::min<qint64>(count, INT_MAX)));
}

bool AnimationManager::SetKeyframe(Parameter* parameter, const Keyframe& given, bool invalidate)
{
    const int components = ComponentCount(parameter);
    if (components == 0 || !given.IsWellFormed() || int(given.values.size()) != components ||
        given.frame < -kFrameLimit || given.frame > kFrameLimit)
        return false;
    Track& track = TrackFor(parameter);
    const int f = given.frame;

    // A fresh object replaces the old key, so a KeyPtr handed out earlier keeps the old values.
    // Neighbouring keys, in contrast, are changed in place further down.
    auto key = std::make_shared<Keyframe>(f, given.values);
    key->manual_handles = given.manual_handles;
    key->in_handles = given.in_handles;
    key->out_handles = given.out_handles;
    auto old = track.keys.constFind(f);
    if (old != track.keys.constEnd()) {
        const Keyframe& o = **old;
        key->manual_handles = o.manual_handles;
        for (std::size_t i = 0; i < key->values.size(); ++i) {
            // Handles are absolute values, so they move along with the key to keep the curve's
            // shape. For an old value of 2 with an in handle of 1.5, a new value of 5 gives a
            // delta of 3 and an in handle of 4.5.
            const float delta = key->values[i] - o.values[i];
            key->in_handles[i] = o.in_handles[i] + delta;
            key->out_handles[i] = o.out_handles[i] + delta;
        }
    }
    track.keys.insert(f, key);
    // Must follow the insertion, since the new key may be an end key whose value opens or closes
    // the loop; wrap below reads the result.
    UpdateSeamlessLoop();

    const std::vector<KeyPtr> K = ordered(track.keys);
    const int n = int(K.size());
    int i = 0;
    while (K[std::size_t(i)]->frame != f)
        ++i;
    auto at = [&](int j) -> Keyframe& { return *K[std::size_t(j)]; };
    auto isAuto = [&](int j) { return !at(j).manual_handles; };
    const bool wrap = seamlessLoop;
    qint64 first = 0;
    qint64 count = 0;

    if (n == 1) {
        first = qint64(f) - 1;
        count = 2;
    } else if (i == 0) {
        first = qint64(f) - 1;
        // The run goes from the frame before the key up to, but not including, the next key. With
        // keys at 10, 20 and 30 and f = 10 it covers 9 to 19, or 9 to 29 when the handles of key
        // 20 are recomputed with a true result.
        count = qint64(at(1).frame) - f + 1;
        if (n >= 3) {
            if (isAuto(1) && ComputeAutoHandles(at(0), at(1), at(2)))
                count = qint64(at(2).frame) - f + 1;
            if (wrap) {
                // In a seamless loop the first and last keys are the same point, so the key before
                // the last serves as the first key's predecessor and both ends share the in
                // handle. This bends the closing segment too, so its inner frames are dropped
                // separately.
                if (isAuto(0)) {
                    ComputeAutoHandles(at(n - 2), at(0), at(1));
                    at(n - 1).in_handles = at(0).in_handles;
                }
                if (invalidate)
                    InvalidateRun(qint64(at(n - 2).frame) + 1, qint64(at(n - 1).frame) - at(n - 2).frame - 1);
            }
        }
    } else if (i == n - 1) {
        // Mirror of the first-key case, with the key's own frame included. For keys at 10, 20 and
        // 30 and f = 30 the run is 21 to 30, or 11 to 30 when key 20's handles are recomputed with
        // a true result.
        qint64 start = n == 2 ? qint64(at(0).frame) : qint64(at(n - 2).frame) + 1;
        if (n >= 3) {
            if (isAuto(n - 2) && ComputeAutoHandles(at(n - 3), at(n - 2), at(n - 1)))
                start = qint64(at(n - 3).frame) + 1;
            if (wrap) {
                if (isAuto(n - 1)) {
                    ComputeAutoHandles(at(n - 2), at(n - 1), at(1));
                    at(0).out_handles = at(n - 1).out_handles;
                }
                if (invalidate)
                    InvalidateRun(at(0).frame, qint64(at(1).frame) - at(0).frame);
            }
        }
        first = start;
        count = qint64(f) - start + 1;
    } else {
        // Here end is exclusive: with keys at 10, 20 and 30 and the middle one set, start = 10 and
        // count = 20 cover 10 to 29. Each side grows by one more segment only if the neighbour's
        // automatic handles are recomputed with a true result.
        qint64 start = at(i - 1).frame;
        qint64 end = at(i + 1).frame;
        if (isAuto(i))
            ComputeAutoHandles(at(i - 1), at(i), at(i + 1));
        if (isAuto(i - 1)) {
            // An end key has just one real neighbour, so its automatic handles are recomputed only
            // when the loop wraps, using the key next to the other end.
            if (i - 1 != 0) {
                if (ComputeAutoHandles(at(i - 2), at(i - 1), at(i)))
                    start = at(i - 2).frame;
            } else if (wrap && ComputeAutoHandles(at(n - 2), at(0), at(i))) {
                at(n - 1).in_handles = at(0).in_handles;
                if (invalidate)
                    InvalidateRun(qint64(at(0).frame) + 1, qint64(at(n - 1).frame) - at(0).frame - 1);
            }
        }
        if (isAuto(i + 1)) {
            if (i + 1 != n - 1) {
                if (ComputeAutoHandles(at(i), at(i + 1), at(i + 2)))
                    end = at(i + 2).frame;
            } else if (wrap && ComputeAutoHandles(at(i), at(n - 1), at(1))) {
                at(0).out_handles = at(n - 1).out_handles;
                if (invalidate)
                    InvalidateRun(at(0).frame, qint64(at(1).frame) - at(0).frame);
            }
        }
        first = start;
        count = end - start;
    }
    // Needed even without invalidate, because the changed curve may give another value at the
    // current frame than the one still waiting.
    RefreshPendingWrite(parameter);
    if (invalidate)
        InvalidateRun(first, count);
    return true;
}

void AnimationManager::AddKeyframe(Parameter* parameter)
{
    std::vector<float> values;
    // A value handed over and not yet written is the one the user sees.
    if (auto pending = PendingValues(parameter))
        values = *pending;
    else if (auto* f = dynamic_cast<ParameterFloat*>(parameter))
        values = {f->GetValue()};
    else if (auto* c = dynamic_cast<ParameterCoord2f*>(parameter))
        values = {c->GetValue().x, c->GetValue().y};
    else if (auto* n = dynamic_cast<ParameterInt*>(parameter))
        values = {float(n->GetValue())};
    else
        return;
    // If a key already stands at this frame, SetKeyframe keeps its handles and flag, shifted to
    // the new value.
    SetKeyframe(parameter, Keyframe(currentFrame, values), true);
}

FrameRun AnimationManager::RemoveKeyframe(Parameter* parameter, int frame)
{
    Track* track = FindTrack(parameter);
    if (!track || !track->keys.contains(frame))
        return FrameRun{0, 0};
    // Neighbours and the stale run are worked out while the key is still in the track; it is taken
    // out only at the end.
    const std::vector<KeyPtr> K = ordered(track->keys);
    const int n = int(K.size());
    int i = 0;
    while (K[std::size_t(i)]->frame != frame)
        ++i;
    auto at = [&](int j) -> Keyframe& { return *K[std::size_t(j)]; };
    auto isAuto = [&](int j) { return !at(j).manual_handles; };
    qint64 first = frame;
    qint64 count = 1;
    if (n == 1) {
    } else if (i == 0) {
        // The second key becomes the first, and its automatic out handle is made flat. Removing 10
        // from keys at 10, 20 and 30 therefore makes 10 to 29 stale, the segment after key 20
        // included.
        count = qint64(n == 2 ? at(1).frame : at(2).frame) - frame;
        if (n >= 3 && isAuto(1))
            at(1).out_handles = at(1).values;
    } else if (i == n - 1) {
        // Removing 30 from keys at 10, 20 and 30 gives first = 10 and count = 21, as key 20
        // becomes the last key and its automatic in handle is flattened.
        first = n == 2 ? at(0).frame : at(n - 3).frame;
        count = qint64(frame) - first + 1;
        if (n >= 3 && isAuto(n - 2))
            at(n - 2).in_handles = at(n - 2).values;
    } else {
        qint64 start = at(i - 1).frame;
        qint64 end = at(i + 1).frame;
        // The run is widened wherever a key exists two places away, whether or not the neighbour's
        // handles are automatic, so it may cover frames that did not change.
        if (i - 1 != 0) {
            start = at(i - 2).frame;
            if (isAuto(i - 1))
                ComputeAutoHandles(at(i - 2), at(i - 1), at(i + 1));
        }
        if (i + 1 != n - 1) {
            end = at(i + 2).frame;
            if (isAuto(i + 1))
                ComputeAutoHandles(at(i - 1), at(i + 1), at(i + 2));
        }
        first = start;
        count = end - start;
    }
    track->keys.remove(frame);
    RefreshPendingWrite(parameter);
    UpdateSeamlessLoop();
    return FrameRun{int(std::clamp<qint64>(first, INT_MIN, INT_MAX)),
                    int(std::clamp<qint64>(count, 0, INT_MAX))};
}

// Gives null when there is no key at the frame. The pointer shares the stored key, so a change
// made through it updates neither the neighbours' handles nor the cache.
AnimationManager::KeyPtr AnimationManager::GetKeyframe(Parameter* parameter, int frame) const
{
    const Track* track = FindTrack(parameter);
    if (!track)
        return nullptr;
    return track->keys.value(frame == -1 ? currentFrame : frame);
}

AnimationManager::Keys AnimationManager::GetKeys(Parameter* parameter) const
{
    const Track* track = FindTrack(parameter);
    return track ? track->keys : Keys();
}

QList<Parameter*> AnimationManager::AnimatedParameters() const
{
    Prune();
    QList<Parameter*> list;
    // Removing a track's last key leaves an empty track behind, which has to be skipped here.
    for (auto it = mTracks.cbegin(); it != mTracks.cend(); ++it)
        if (!it->keys.isEmpty())
            list.push_back(it.key());
    return list;
}

// Keys are changed in place. Like OffsetKeyframes, this neither drops cached frames nor recomputes
// seamlessLoop; both are left to the caller.
void AnimationManager::ScaleKeyframes(Parameter* parameter, float factor)
{
    if (Track* track = FindTrack(parameter))
        for (auto& key : track->keys)
            key->Scale(factor);
    RefreshPendingWrite(parameter);
}

void AnimationManager::OffsetKeyframes(Parameter* parameter, unsigned component, float delta)
{
    if (Track* track = FindTrack(parameter))
        for (auto& key : track->keys)
            key->Offset(component, delta);
    RefreshPendingWrite(parameter);
}

void AnimationManager::ClearKeyframes()
{
    // Off the GUI thread the call only posts itself, so the keys may still be there when it
    // returns.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        exec_in_thread(
            QCoreApplication::instance()->thread(), [this]() { ClearKeyframes(); }, false,
            "AnimationManager::ClearKeyframes");
        return;
    }
    mTracks.clear();
    DropPendingWrites();
    // The notifying clear comes last, so listeners already find the store empty.
    frameCache.Clear(true);
}

void AnimationManager::RemoveParameter(Parameter* parameter)
{
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // The entry is dropped by its dead token anyway should the parameter die before this runs.
        exec_in_thread(
            QCoreApplication::instance()->thread(), [this, parameter]() { RemoveParameter(parameter); },
            false, "AnimationManager::RemoveParameter");
        return;
    }
    mTracks.remove(parameter);
    WithdrawPendingWrites({parameter});
    // The removed track may have been the one whose unequal ends kept the loop from being
    // seamless.
    UpdateSeamlessLoop();
}

// One track with unequal end values is enough to rule a seamless loop out. Tracks with fewer than
// two keys have no say, and if no track has two keys the result is false.
void AnimationManager::UpdateSeamlessLoop()
{
    if (!looping) {
        seamlessLoop = false;
        return;
    }
    Prune();
    bool any = false;
    for (const Track& track : mTracks) {
        if (track.keys.size() < 2)
            continue;
        if (!same_values(track.keys.first()->values, track.keys.last()->values)) {
            seamlessLoop = false;
            return;
        }
        any = true;
    }
    seamlessLoop = any;
}
