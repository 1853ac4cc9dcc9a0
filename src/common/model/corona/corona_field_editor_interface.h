#pragma once

#include <memory>
#include <unordered_set>

class CoronaFields;

// The editor's own part of one undo step of the fields: its selection (positions in the order), what
// is selected (CoronaFieldEditor_SnapType, 5 for nothing) and a copy of its selection box, which only
// the editor reads (null when it had none), with the box's anchor for comparing two steps.
struct CoronaFieldEditorState {
    std::unordered_set<int> selection;
    int snapType = 5;
    std::shared_ptr<const void> box;
    float boxAnchorX = 0.0f;
    float boxAnchorY = 0.0f;
};

// What the engine side (undo actions, files, the painter) may ask of the on-canvas corona field
// editor, which lives in the GUI: the editor itself is a widget-side class. GUI thread only, or while
// the GUI thread is paused (the painter's new-artwork set-up).
class CoronaFieldEditorInterface {
public:
    virtual ~CoronaFieldEditorInterface() = default;
    // Shows the field handles (true) or hides them, and asks the views to repaint.
    virtual void SetDragging(bool on) = 0;
    // The field set being edited, null when none.
    virtual CoronaFields* GetCoronaFields() const = 0;
    // Edit the fields of another set (null for none); the selection is dropped, so that no stale
    // index of the old set survives.
    virtual void SetCoronaFields(CoronaFields* fields) = 0;
    // The selection, snap type and box as they are now, and putting them back (then the interaction
    // state follows the restored snap type and the keys held).
    virtual CoronaFieldEditorState GetEditState() const { return CoronaFieldEditorState(); }
    virtual void RestoreEditState(const CoronaFieldEditorState& state) { (void)state; }
};
