#pragma once

class CoronaFields;

// What the engine needs of the on-canvas corona field editor (which lives with the canvas widget):
// the field set it edits. The painter calls it from its own thread; the editor hands the change to
// the GUI thread itself. Null detaches the editor, which then edits nothing.
class CoronaFieldEditorInterface {
public:
    virtual ~CoronaFieldEditorInterface() = default;
    virtual void SetCoronaFields(CoronaFields* fields) = 0;
};
