#pragma once

#include "actions/action.h"
#include "model/corona/corona_field_editor_interface.h"

#include <memory>
#include <optional>

class CoronaFields;
class PainterInterface;

// The undo record of one edit made with the corona field editor: the field data, COUNT and the
// editor's selection, snap type and box, before and after. The edited set is found again by the id of
// its corona layer at undo and redo (the editor may edit another layer by then, or the layer may be
// gone: then nothing is written). Undo and redo copy the field data into that set at once, in the history's
// thread, and hand the rest (whose changes drive the user interface) to the GUI thread with copies of the
// values, so the history may delete the action before that step runs. Two field actions never merge;
// keyframes of the same gesture are recorded beside it in one group.
class ActionChangeCoronaFields : public Action {
public:
    explicit ActionChangeCoronaFields(PainterInterface* painter);
    ~ActionChangeCoronaFields() override;

    void StoreBefore();
    void StoreAfter();

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_CHANGE_CORONA_FIELDS)
    bool HasChanges() const override;

    // Puts one snapshot back (nothing without an edited field set).
    void ResetCoronaFields(const CoronaFields* fields, std::optional<int> count,
                           const CoronaFieldEditorState& state) const;

private:
    struct Snapshot {
        std::unique_ptr<CoronaFields> fields;
        std::optional<int> count;
        CoronaFieldEditorState state;
    };
    // False when the editor has no field set: nothing is stored.
    bool Store(Snapshot& into);

    PainterInterface* mPainter;
    int mLayerId = -1;
    Snapshot mOld;
    Snapshot mNew;
};
