/*
 * Applies keyframe edits to the selected fields of a source and records them as one undoable
 * action. The selection, or all fields when the animation manager says so, is turned into a list
 * of field indices and then into parameters, on which adding, removing and recording all work.
 * BeginKeyframeAction stores the state before an edit and EndKeyframeAction the state after it, so
 * the edit itself belongs between the two calls.
 */
#include "painter/keyframe_field_editor.h"

#include "actions/action_keyframes.h"
#include "actions/actions.h"
#include "model/animation/animation_manager.h"

#include <algorithm>

KeyframeFieldEditor::KeyframeFieldEditor() = default;
KeyframeFieldEditor::~KeyframeFieldEditor() = default;

void KeyframeFieldEditor::SetSelectedFields(const std::unordered_set<int>& fields)
{
    // An equal set returns early, so listeners hear only of real changes.
    if (fields == mSelected)
        return;
    mSelected = fields;
    selectionChangedCallbacks.Process("", mSelected);
}

std::vector<int> KeyframeFieldEditor::TakingPartFields(bool forceAll) const
{
    std::vector<int> fields;
    if (!mpSource)
        return fields;
    const int count = mpSource->FieldCount();
    if (forceAll || AnimationManager::Instance().allFields) {
        for (int i = 0; i < count; ++i)
            fields.push_back(i);
        return fields;
    }
    // Selected ids may lie outside the source's range and are dropped: with three fields, a
    // selection of 5, 2 and 0 gives 0, 2. Sorting is needed because an unordered set has no fixed
    // order.
    for (int id : mSelected)
        if (id >= 0 && id < count)
            fields.push_back(id);
    std::sort(fields.begin(), fields.end());
    return fields;
}

std::vector<Parameter*> KeyframeFieldEditor::FieldParameters(int field) const
{
    std::vector<Parameter*> list;
    if (!mpSource)
        return list;
    for (auto id : {AnimatedFieldParameterIds::FIELD_POS, AnimatedFieldParameterIds::FIELD_DIST_LENGTH,
                    AnimatedFieldParameterIds::FIELD_DIST_Z, AnimatedFieldParameterIds::FIELD_MASS})
        if (Parameter* p = mpSource->GetFieldParameter(field, id))
            list.push_back(p);
    return list;
}

void KeyframeFieldEditor::AddKeyframes()
{
    AnimationManager& store = AnimationManager::Instance();
    for (int field : TakingPartFields())
        for (Parameter* p : FieldParameters(field))
            store.AddKeyframe(p);
}

// A frame of 0 stands for the current frame. Returns true if at least one parameter lost a
// keyframe.
bool KeyframeFieldEditor::RemoveKeyframes(int frame, bool invalidate)
{
    if (!mpSource)
        return false;
    AnimationManager& store = AnimationManager::Instance();
    if (frame == 0)
        frame = store.currentFrame;
    bool removed = false;
    for (int field : TakingPartFields())
        for (Parameter* p : FieldParameters(field)) {
            // The removal reports the run of frames it affected, which is what the cache
            // invalidation below needs.
            const FrameRun run = store.RemoveKeyframe(p, frame);
            if (run.count > 0)
                removed = true;
            if (invalidate)
                store.frameCache.Invalidate(run.first, run.count);
        }
    return removed;
}

// Needs a pending action. Null frames mean the current frame at the time of this call, so frame
// and selection should stay the same between begin and end, or the two states will not pair up.
void KeyframeFieldEditor::Record(const std::set<int>* frames, bool after)
{
    const std::set<int> current{AnimationManager::Instance().currentFrame};
    const std::set<int>& at = frames ? *frames : current;
    for (int frame : at)
        for (int field : TakingPartFields())
            for (Parameter* p : FieldParameters(field)) {
                if (after)
                    mpPending->StoreKeyframeAfter(p, frame);
                else
                    mpPending->StoreKeyframeBefore(p, frame);
            }
}

void KeyframeFieldEditor::BeginKeyframeAction(const std::set<int>* frames)
{
    // A second begin is ignored, which keeps the earliest before-state.
    if (!mpSource || mpPending)
        return;
    mpPending = std::make_unique<ActionAddKeyframes>();
    Record(frames, false);
}

void KeyframeFieldEditor::EndKeyframeAction(const std::set<int>* frames, std::function<void()> applied)
{
    if (!mpSource || !mpPending)
        return;
    Record(frames, true);
    // Moving the action out empties mpPending, so a new action can begin even while this one is
    // being added.
    std::unique_ptr<ActionAddKeyframes> action = std::move(mpPending);
    if (applied)
        action->SetAppliedHandler(std::move(applied));
    // Added as a step of its own: merging it into the previous step would undo an unrelated edit with it.
    if (mpActions)
        mpActions->Add(std::move(action));
}

void KeyframeFieldEditor::SetEditEnabled(bool on)
{
    editEnabled = on;
    if (mpSource)
        mpSource->SetEditEnabled(on);
}
