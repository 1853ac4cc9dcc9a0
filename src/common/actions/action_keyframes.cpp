/*
 * Keeps, for each edited pair of parameter and frame, a copy of the keyframe before and after,
 * null meaning no key, and writes one side back into the animation store. The store calls fill the
 * entries around an edit, Absorb joins another action's entries, and Apply serves both directions,
 * in the application's thread if there is one. Entries carry a token that tells whether their
 * parameter still exists.
 */
#include "actions/action_keyframes.h"

#include "core/exec_in_thread.h"
#include "core/parameter.h"
#include "model/animation/animation_manager.h"

#include <QCoreApplication>

namespace {

// A separate object, so that later edits of the store's key cannot change the snapshot.
std::shared_ptr<Keyframe> copy_of(const std::shared_ptr<Keyframe>& key)
{
    return key ? std::make_shared<Keyframe>(*key) : nullptr;
}

bool same_state(const std::shared_ptr<Keyframe>& a, const std::shared_ptr<Keyframe>& b)
{
    // Two absent keys are equal; one absent key is a change.
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// -1 stands for the current frame, as in the store's queries; recorded as the frame it is now, so that
// an undo or a redo later, at another frame, acts where the edit did.
int recorded_frame(int frame)
{
    return frame == -1 ? AnimationManager::Instance().currentFrame : frame;
}

} // namespace

ActionKeyframes::Entry* ActionKeyframes::NewEntry(Parameter* parameter, int frame)
{
    const Key key(parameter, frame);
    // The first before-state wins; null tells the caller to leave the entry as it is.
    if (mEntries.contains(key))
        return nullptr;
    Entry& e = mEntries[key];
    e.parameter = parameter;
    e.frame = frame;
    e.alive = parameter->GetAliveToken();
    return &e;
}

void ActionKeyframes::StoreKeyframeBefore(Parameter* parameter, int frame)
{
    frame = recorded_frame(frame);
    if (Entry* e = NewEntry(parameter, frame)) {
        e->before = copy_of(AnimationManager::Instance().GetKeyframe(parameter, frame));
        // Both sides are equal until an after-state arrives, so a before-state alone is no change.
        e->after = e->before;
    }
}

void ActionKeyframes::StoreKeyframeAfter(Parameter* parameter, int frame)
{
    frame = recorded_frame(frame);
    // Without an earlier before-state nothing was there before.
    NewEntry(parameter, frame);
    mEntries[Key(parameter, frame)].after =
        copy_of(AnimationManager::Instance().GetKeyframe(parameter, frame));
}

void ActionKeyframes::SetKeyframeBefore(Parameter* parameter, int frame, const Keyframe* key)
{
    frame = recorded_frame(frame);
    if (Entry* e = NewEntry(parameter, frame)) {
        e->before = key ? std::make_shared<Keyframe>(*key) : nullptr;
        e->after = e->before;
    }
}

void ActionKeyframes::RefreshAfter()
{
    AnimationManager& store = AnimationManager::Instance();
    // The pointer of a dead parameter must not reach the store; such an entry keeps its last
    // after-state.
    for (Entry& e : mEntries)
        if (!e.alive.expired())
            e.after = copy_of(store.GetKeyframe(e.parameter, e.frame));
}

void ActionRemoveKeyframes::StoreKeyframe(Parameter* parameter, int frame)
{
    frame = recorded_frame(frame);
    // Has to run while the key is still in the store; a frame without one adds no entry.
    if (!AnimationManager::Instance().GetKeyframe(parameter, frame))
        return;
    StoreKeyframeBefore(parameter, frame);
    mEntries[Key(parameter, frame)].after = nullptr;
}

bool ActionKeyframes::HasChanges() const
{
    for (const Entry& e : mEntries)
        if (!same_state(e.before, e.after))
            return true;
    return false;
}

void ActionKeyframes::Absorb(const ActionKeyframes& other)
{
    for (auto it = other.mEntries.cbegin(); it != other.mEntries.cend(); ++it) {
        auto mine = mEntries.find(it.key());
        if (mine == mEntries.end()) {
            Entry e = it.value();
            e.before = copy_of(e.before);
            e.after = copy_of(e.after);
            mEntries.insert(it.key(), e);
        } else {
            // The earlier before-state stays: 1 to 2 here and 2 to 5 there give 1 to 5.
            mine->after = copy_of(it->after);
        }
    }
}

void ActionKeyframes::Apply(bool undo)
{
    // Copies: the posted call may run after the history has deleted this action.
    QList<Entry> entries = mEntries.values();
    std::function<void()> applied = mApplied;
    auto run = [entries, undo, applied]() {
        AnimationManager& store = AnimationManager::Instance();
        // All removals first, then the keys: a key's neighbours are in place when its handles are set.
        for (const Entry& e : entries) {
            // Tested when the call runs, not when it is posted, as the parameter can go away in
            // between.
            if (e.alive.expired())
                continue;
            const FrameRun r = store.RemoveKeyframe(e.parameter, e.frame);
            store.frameCache.Invalidate(r.first, r.count);
        }
        for (const Entry& e : entries) {
            const std::shared_ptr<Keyframe>& to = undo ? e.before : e.after;
            if (to && !e.alive.expired())
                store.SetKeyframe(e.parameter, *to, true);
        }
        if (applied)
            applied();
    };
    // Without an application object there is no thread to hand the call to, so it runs directly.
    auto* app = QCoreApplication::instance();
    if (app)
        exec_in_thread(app->thread(), std::move(run), true, "ActionKeyframes::Apply");
    else
        run();
}
