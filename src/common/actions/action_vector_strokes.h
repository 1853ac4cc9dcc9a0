#pragma once

#include "actions/action.h"
#include "model/vector/editor_path.h"

#include <vector>

class LayerManager;

// The undo record of a change to an editable layer's strokes (a new stroke, a cleared layer): the
// stroke lists before and after, and the stroke picked with each. It keeps the layer's id only and looks
// the layer up at each undo and redo, so a deleted layer makes the step fail with a message instead of
// writing freed memory. The layer renders its pixels from the strokes again.
class ActionVectorStrokes : public Action {
public:
    ActionVectorStrokes(ActionType::Enum type, int layerId, LayerManager* layers,
                        std::vector<EditorPath> before, std::vector<EditorPath> after, int selectedAfter = -1,
                        int selectedBefore = -1);

    void Undo() override;
    void Redo() override;
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return mType; }
    int GetLayerId() const override { return mLayerId; }
    bool HasChanges() const override;

    const std::vector<EditorPath>& GetBefore() const { return mBefore; }
    const std::vector<EditorPath>& GetAfter() const { return mAfter; }

private:
    void Apply(const std::vector<EditorPath>& strokes, int selected);

    int mLayerId;
    LayerManager* mpLayers;
    std::vector<EditorPath> mBefore;
    std::vector<EditorPath> mAfter;
    int mSelectedAfter;
    // The undo puts back the stroke that was picked: the path editor's frames and point modes work on it.
    int mSelectedBefore;
};
