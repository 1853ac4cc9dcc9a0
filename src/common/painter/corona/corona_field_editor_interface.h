#pragma once

class CoronaFields;

// What the engine side (undo actions, files, the painter) may ask of the on-canvas corona field
// editor, which lives in the GUI: the editor itself is a widget-side class. GUI thread only.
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
};
