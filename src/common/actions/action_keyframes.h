#pragma once

#include "actions/action.h"

#include <QMap>
#include <QPair>

#include <functional>
#include <memory>

class Parameter;
struct Keyframe;

// Keyframe edits as undo steps. Each records, per (parameter, frame), the key before and after the edit
// (or none); undo and redo put those states back into the animation store. The store belongs to the GUI
// thread, so an undo running in the painter thread posts its changes there. Full copies are kept, manual
// handles included. An entry whose parameter has died is skipped.
class ActionKeyframes : public Action {
public:
    // Copies what the store holds now as the state before; a second call for the same key keeps the first.
    void StoreKeyframeBefore(Parameter* parameter, int frame);
    // Copies what the store holds now as the state after (replacing an earlier after-state).
    void StoreKeyframeAfter(Parameter* parameter, int frame);
    // The state before given directly (null: no key), for an edit whose before-state is a snapshot.
    void SetKeyframeBefore(Parameter* parameter, int frame, const Keyframe* key);
    // Every recorded key's after-state becomes what the store holds now.
    void RefreshAfter();
    // Run in the GUI thread after each undo and redo (the timeline drops its selection).
    void SetAppliedHandler(std::function<void()> handler) { mApplied = std::move(handler); }

    void Undo() override { Apply(true); }
    void Redo() override { Apply(false); }
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return mType; }
    int GetLayerId() const override { return -1; }
    bool HasChanges() const override;
    int EntryCount() const { return mEntries.size(); }

protected:
    explicit ActionKeyframes(ActionType::Enum type) : Action(type) {}
    struct Entry {
        Parameter* parameter = nullptr;
        int frame = 0;
        std::weak_ptr<void> alive;
        std::shared_ptr<Keyframe> before;
        std::shared_ptr<Keyframe> after;
    };
    using Key = QPair<Parameter*, int>;
    // A new entry for the key, or null when it is recorded already.
    Entry* NewEntry(Parameter* parameter, int frame);
    // Takes over the other action's entries: its before-state where this one has none, its after-state.
    void Absorb(const ActionKeyframes& other);
    void Apply(bool undo);

    QMap<Key, Entry> mEntries;
    std::function<void()> mApplied;
};

class ActionAddKeyframes : public ActionKeyframes {
public:
    ActionAddKeyframes() : ActionKeyframes(ActionType::ACTION_ADD_KEYFRAMES) {}
};

// The keys are gone after the edit: StoreKeyframe records the key as it is, and none after.
class ActionRemoveKeyframes : public ActionKeyframes {
public:
    ActionRemoveKeyframes() : ActionKeyframes(ActionType::ACTION_REMOVE_KEYFRAMES) {}
    void StoreKeyframe(Parameter* parameter, int frame);
};

// A drag along the timeline: the removal at the old frames and the placing at the new ones, one step.
class ActionMoveKeyframes : public ActionKeyframes {
public:
    ActionMoveKeyframes() : ActionKeyframes(ActionType::ACTION_MOVE_KEYFRAMES) {}
    void SetRemoveAction(const ActionRemoveKeyframes& remove) { Absorb(remove); }
    void SetAddAction(const ActionAddKeyframes& add) { Absorb(add); }
};
