/*
 * Undoes and redoes a change to a layer's strokes by replacing the whole list. Undo and Redo pass
 * their stored list and selection to Apply, which finds the layer by id or throws.
 */
#include "actions/action_vector_strokes.h"

#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"

#include <QObject>

#include <stdexcept>

ActionVectorStrokes::ActionVectorStrokes(ActionType::Enum type, int layerId, LayerManager* layers,
                                         std::vector<EditorPath> before, std::vector<EditorPath> after,
                                         int selectedAfter, int selectedBefore)
    : Action(type), mLayerId(layerId), mpLayers(layers), mBefore(std::move(before)), mAfter(std::move(after)),
      mSelectedAfter(selectedAfter), mSelectedBefore(selectedBefore)
{
}

bool ActionVectorStrokes::HasChanges() const
{
    // Comparing sizes first also keeps the index below valid in both lists.
    if (mBefore.size() != mAfter.size())
        return true;
    for (std::size_t i = 0; i < mBefore.size(); ++i)
        if (mBefore[i] != mAfter[i])
            return true;
    return false;
}

void ActionVectorStrokes::Apply(const std::vector<EditorPath>& strokes, int selected)
{
    auto* layer = mpLayers ? dynamic_cast<LayerEditable*>(mpLayers->GetLayerById(mLayerId)) : nullptr;
    if (!layer)
        throw std::runtime_error(
            QObject::tr("The vector layer of this step no longer exists.").toStdString());
    // The strokes go in before the selection, whose index refers to the new list.
    layer->SetStrokes(strokes);
    layer->SetSelectedStroke(selected);
}

void ActionVectorStrokes::Undo()
{
    // An index past the old list becomes -1: with two strokes, 2 is replaced while 1 and -1 pass
    // unchanged.
    Apply(mBefore, mSelectedBefore < int(mBefore.size()) ? mSelectedBefore : -1);
}

void ActionVectorStrokes::Redo()
{
    Apply(mAfter, mSelectedAfter);
}
