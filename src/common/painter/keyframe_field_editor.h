#pragma once

#include "core/callbacks.h"
#include "model/animation/animated_field_source.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

class Actions;
class ActionAddKeyframes;
class Parameter;

// The keyframe side of the field editor: which fields take part (all, or the selected ones), adding and
// removing their keys, and recording those edits as undo steps. GUI thread.
class KeyframeFieldEditor {
public:
    KeyframeFieldEditor();
    ~KeyframeFieldEditor();

    // The fields being edited; null when none. The source outlives its use here.
    void SetSource(AnimatedFieldSource* source) { mpSource = source; }
    AnimatedFieldSource* GetSource() const { return mpSource; }
    void SetActions(Actions* actions) { mpActions = actions; }
    Actions* GetActions() const { return mpActions; }

    const std::unordered_set<int>& GetSelectedFields() const { return mSelected; }
    void SetSelectedFields(const std::unordered_set<int>& fields);

    // The fields that take part: every field when the store's allFields is set (or forced), else the
    // selected ones that exist, ascending.
    std::vector<int> TakingPartFields(bool forceAll = false) const;
    // The four animated parameters of a field, in the order FIELD_POS, FIELD_DIST_LENGTH, FIELD_DIST_Z,
    // FIELD_MASS.
    std::vector<Parameter*> FieldParameters(int field) const;

    // A key at the current frame for each taking-part field's four parameters.
    void AddKeyframes();
    // Removes the taking-part fields' keys at the frame (0: the current one); true when one was removed.
    bool RemoveKeyframes(int frame, bool invalidate);
    // Records the taking-part fields' keys at the frames (null: the current frame) before and after an edit
    // and hands the step to the history.
    void BeginKeyframeAction(const std::set<int>* frames);
    // `applied` runs in the GUI thread after each undo and redo of the step (ActionKeyframes).
    void EndKeyframeAction(const std::set<int>* frames, std::function<void()> applied = {});

    // Off while the timeline plays or renders; the source's field editor follows.
    void SetEditEnabled(bool on);
    // The source's gate of the user's key edits (Set Key, remove, cut, paste, a drag of keys): false, with
    // the reason in the status line, while the fields' layer is locked or hidden.
    bool TakesEdits(bool say = true) const { return mpSource && mpSource->TakesEdits(say); }
    std::atomic<bool> editEnabled{true};
    std::atomic<bool> fieldsChanged{false};
    Callbacks_Impl<CALLBACKS_THREADED, std::unordered_set<int> const&> selectionChangedCallbacks;

private:
    void Record(const std::set<int>* frames, bool after);

    AnimatedFieldSource* mpSource = nullptr;
    Actions* mpActions = nullptr;
    std::unordered_set<int> mSelected;
    std::unique_ptr<ActionAddKeyframes> mpPending;
};
