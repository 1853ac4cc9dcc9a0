#pragma once

#include "core/callbacks.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>
#include <vector>

class Actions;
class ActionAddKeyframes;
class Parameter;

// The ids of the animated parameters of one field. The numbers are the corona field parameters' ids, so the
// corona field set answers them as they are.
struct AnimatedFieldParameterIds {
    enum Enum {
        FIELD_POS = 63,
        FIELD_MASS = 64,
        FIELD_DIST_Z = 65,
        FIELD_DIST_LENGTH = 66,
    };
};

// What the timeline animates: fields by index, each with its four animated parameters by id, and the
// render state the frame loop drives. The corona field set implements it; the timeline knows only this.
class AnimatedFieldSource {
public:
    virtual ~AnimatedFieldSource() { CloseGate(); }
    // The call wrapped for another thread to run: it reaches this source only while the source lives,
    // and the source's destructor waits for a call that is running.
    std::function<void()> GuardedCall(std::function<void(AnimatedFieldSource&)> call);
    virtual int FieldCount() const = 0;
    // The field's parameter of that id; null for a field index out of range.
    virtual Parameter* GetFieldParameter(int field, AnimatedFieldParameterIds::Enum id) const = 0;

    // The iteration count at which a frame is complete and how far the present image has got.
    virtual int GetTargetIterations() const = 0;
    // The iteration count a final render asks for each frame; 0 gives the source's own count back.
    virtual void SetTargetIterations(int iterations) = 0;
    virtual int GetRenderedIterations() const = 0;
    // Render the frame again from the start on the next update.
    virtual void SetRenderRequest(bool request) = 0;
    // Painter thread: the values just written show a frame taken from the cache, which needs no render.
    virtual void WithdrawRenderRequest() {}
    // Go on iterating the present image.
    virtual void ContinueRender() = 0;
    // While the user scrubs, frames are drawn at preview quality; false restores full quality. Run in the
    // painter thread for false.
    virtual void SetPreviewRendering(bool preview) { (void)preview; }
    // Whether the user may edit the fields on the canvas now.
    virtual void SetEditEnabled(bool on) { (void)on; }

protected:
    // The most derived destructor closes the gate first, so that no call from another thread reaches a
    // source half destroyed.
    void CloseGate();

private:
    struct Gate {
        std::mutex mutex;
        bool open = true;
    };
    std::shared_ptr<Gate> mGate = std::make_shared<Gate>();
};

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
    void EndKeyframeAction(const std::set<int>* frames);

    // Off while the timeline plays or renders; the source's field editor follows.
    void SetEditEnabled(bool on);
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
