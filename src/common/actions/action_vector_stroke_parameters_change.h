#pragma once

#include "actions/action.h"
#include "model/vector/editor_path_paint_params.h"

class LayerManager;

// The undo record of a change of one vector stroke's paint parameters: the parameters before and after
// (copies of their own, never changed afterwards, so that the step can be undone and redone any number
// of times). The caller puts the new parameters on the stroke first, then records the step with what
// the stroke carried until then. The layer is looked up by id at each undo and redo and renders the
// stroke again; a deleted layer or a stroke that is gone makes the step fail with a message.
class ActionVectorStrokeParametersChange : public Action {
public:
    ActionVectorStrokeParametersChange(int layerId, int stroke, LayerManager* layers,
                                       const EditorPathPaintParams& before);

    void Undo() override;
    void Redo() override;
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return ActionType::ACTION_VECTOR_STROKE_PARAMETERS_CHANGE; }
    int GetLayerId() const override { return mLayerId; }
    int GetStroke() const { return mStroke; }
    const EditorPathPaintParams& GetBefore() const { return mBefore; }
    const EditorPathPaintParams& GetAfter() const { return mAfter; }

private:
    void Apply(const EditorPathPaintParams& params);

    int mLayerId;
    int mStroke;
    LayerManager* mpLayers;
    EditorPathPaintParams mBefore;
    EditorPathPaintParams mAfter;
};
