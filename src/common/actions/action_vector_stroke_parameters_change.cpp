/*
 * Swaps the paint parameters of one vector stroke for undo and redo. The constructor and Apply
 * share a helper that finds the layer, copies the stroke out and throws when either is missing;
 * Actions catches that during an undo or redo and shows the message.
 */
#include "actions/action_vector_stroke_parameters_change.h"

#include "model/layers/layer_manager.h"
#include "model/vector/editor_path.h"
#include "model/vector/layer_editable.h"

#include <QObject>

#include <stdexcept>

namespace {
LayerEditable* action_stroke_parameters_layer(LayerManager* layers, int id, int stroke, EditorPath* path)
{
    // A layer of another kind under this id counts as missing too, since the cast then gives null.
    auto* layer = layers ? dynamic_cast<LayerEditable*>(layers->GetLayerById(id)) : nullptr;
    if (!layer || !layer->GetStroke(stroke, path))
        throw std::runtime_error(
            QObject::tr("The vector stroke of this step no longer exists.").toStdString());
    return layer;
}
} // namespace

ActionVectorStrokeParametersChange::ActionVectorStrokeParametersChange(int layerId, int stroke,
                                                                       LayerManager* layers,
                                                                       const EditorPathPaintParams& before)
    : Action(ActionType::ACTION_VECTOR_STROKE_PARAMETERS_CHANGE), mLayerId(layerId), mStroke(stroke),
      mpLayers(layers), mBefore(before)
{
    // The state after is read from the stroke itself, so the new parameters must already be on it.
    EditorPath path;
    action_stroke_parameters_layer(layers, layerId, stroke, &path);
    mAfter = path.GetPaintParams();
}

void ActionVectorStrokeParametersChange::Apply(const EditorPathPaintParams& params)
{
    // Starting from the stroke as it is now keeps everything but its paint parameters.
    EditorPath path;
    LayerEditable* layer = action_stroke_parameters_layer(mpLayers, mLayerId, mStroke, &path);
    path.SetPaintParams(params);
    layer->ReplaceStroke(mStroke, path);
}

void ActionVectorStrokeParametersChange::Undo()
{
    Apply(mBefore);
}

void ActionVectorStrokeParametersChange::Redo()
{
    Apply(mAfter);
}
