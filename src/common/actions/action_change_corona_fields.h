#pragma once

#include "actions/action.h"
#include "model/corona/corona_field_editor_interface.h"

#include <memory>
#include <optional>

class CoronaFields;
struct CoronaPicture;
class PainterInterface;

// The undo record of one edit made with the corona field editor: the field data, COUNT and the
// editor's selection, snap type and box, before and after. The edited set is found again by the id of
// its corona layer at undo and redo (the editor may edit another layer by then, or the layer may be
// gone: then nothing is written). Undo and redo copy the field data into that set at once, in the history's
// thread, and hand the rest (whose changes drive the user interface) to the GUI thread with copies of the
// values, so the history may delete the action before that step runs. Two field actions never merge;
// keyframes of the same gesture are recorded beside it in one group.
// The layer's picture as the edit's first render found it is kept too, and the undo puts it back rather
// than rendering the old fields afresh: strokes painted before the edit are in that picture and in no
// render of the fields. When a render of the old fields was still running or asked for as the edit began,
// the picture the user was to get is that render finished, which depends on the fields alone: nothing is
// kept, and the undo renders them from the start. Either way the undo first ends what was rendering over
// the layer. The redo renders the new fields, whose picture depends on them alone.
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
    // Bytes of the picture kept.
    std::size_t GetDataSize() const override;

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

    // The picture before the edit, filled in the painter thread.
    struct Before;

    PainterInterface* mPainter;
    int mLayerId = -1;
    std::shared_ptr<Before> mPicture;
    Snapshot mOld;
    Snapshot mNew;
};
