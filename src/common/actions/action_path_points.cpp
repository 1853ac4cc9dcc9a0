/*
 * Replays point edits on a vector stroke: inserting, removing and moving points, and switching a
 * point's snap flag. The actions work through Edit, which fetches the stroke, lets a callback
 * change that copy and writes it back only if the callback returns true. Adding and removing are
 * mirror images built on InsertAt and RemoveAt. Indices refer to the stroke as it stood at the
 * edit, so steps must be replayed in history order.
 */
#include "actions/action_path_points.h"

#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"

#include <QObject>

#include <stdexcept>

ActionPathPoints::ActionPathPoints(ActionType::Enum type, int layerId, int stroke, LayerManager* layers)
    : Action(type), mLayerId(layerId), mStroke(stroke), mpLayers(layers)
{
}

// Throws when the layer or stroke cannot be found, before the callback runs. A callback that
// returns false leaves the layer's stroke and selection untouched.
void ActionPathPoints::Edit(const std::function<bool(EditorPath&)>& change)
{
    auto* layer = mpLayers ? dynamic_cast<LayerEditable*>(mpLayers->GetLayerById(mLayerId)) : nullptr;
    EditorPath stroke;
    if (!layer || !layer->GetStroke(mStroke, &stroke))
        throw std::runtime_error(
            QObject::tr("The vector stroke of this step no longer exists.").toStdString());
    if (!change(stroke))
        return;
    // The curve is derived from the control points, so it is computed again before the layer
    // receives the stroke.
    stroke.ComputeSplinePoints();
    layer->ReplaceStroke(mStroke, stroke);
    layer->SetSelectedStroke(mStroke);
}

ActionAddPoint::ActionAddPoint(int layerId, int stroke, LayerManager* layers, const PathPoint& point,
                               int index)
    : ActionPathPoints(ActionType::ACTION_ADD_POINT, layerId, stroke, layers), mPoint(point), mIndex(index)
{
}

bool ActionPathPoints::InsertAt(EditorPath& path, int index, const PathPoint& point)
{
    // An index equal to the count is allowed and appends: with 3 points, 0 to 3 are valid here,
    // but only 0 to 2 in RemoveAt.
    if (index < 0 || index > path.GetPointCount())
        return false;
    path.InsertPoint(index, point);
    return true;
}

bool ActionPathPoints::RemoveAt(EditorPath& path, int index)
{
    if (index < 0 || index >= path.GetPointCount())
        return false;
    path.RemovePoint(index);
    return true;
}

void ActionAddPoint::Undo()
{
    Edit([this](EditorPath& p) { return RemoveAt(p, mIndex); });
}

void ActionAddPoint::Redo()
{
    Edit([this](EditorPath& p) { return InsertAt(p, mIndex, mPoint); });
}

ActionRemovePoint::ActionRemovePoint(int layerId, int stroke, LayerManager* layers, const PathPoint& point,
                                     int index)
    : ActionPathPoints(ActionType::ACTION_REMOVE_POINT, layerId, stroke, layers), mPoint(point), mIndex(index)
{
}

void ActionRemovePoint::Undo()
{
    Edit([this](EditorPath& p) { return InsertAt(p, mIndex, mPoint); });
}

void ActionRemovePoint::Redo()
{
    Edit([this](EditorPath& p) { return RemoveAt(p, mIndex); });
}

ActionMovePoints::ActionMovePoints(int layerId, int stroke, LayerManager* layers)
    : ActionPathPoints(ActionType::ACTION_MOVE_POINTS, layerId, stroke, layers)
{
}

void ActionMovePoints::StoreBefore(const EditorPath& path)
{
    mChanges.clear();
    mBefore = path.GetPoints();
}

void ActionMovePoints::StoreAfter(const EditorPath& path)
{
    mChanges.clear();
    const std::vector<PathPoint>& now = path.GetPoints();
    for (std::size_t i = 0; i < mBefore.size() && i < now.size(); ++i)
        if (mBefore[i].x != now[i].x || mBefore[i].y != now[i].y)
            mChanges.push_back(
                {int(i), Coord2d<float>(mBefore[i].x, mBefore[i].y), Coord2d<float>(now[i].x, now[i].y)});
    // Swapping with an empty vector releases the memory, which clear() need not do. Another
    // StoreAfter needs a new StoreBefore, or it ends with no changes.
    std::vector<PathPoint>().swap(mBefore);
}

void ActionMovePoints::Apply(bool after)
{
    Edit([this, after](EditorPath& p) {
        // All or nothing: a change beyond the stroke's points means the stroke is another one now.
        for (const Change& c : mChanges)
            if (c.index >= p.GetPointCount())
                return false;
        for (const Change& c : mChanges) {
            // Positions are absolute, so applying the same side twice gives the same points. For
            // index 0 the strings' shift is measured from the point's present place, so it has to
            // come before SetPointPosition: from (10, 10) to (4, 12) it is (-6, 2), and afterwards
            // it would be zero.
            const Coord2d<float> to = after ? c.after : c.before;
            // The strings went with the first point.
            if (c.index == 0 && p.HasStrings() && p.GetPointCount() > 0)
                p.TranslateStringsAndMouse(to.x - p.GetPoints().front().x, to.y - p.GetPoints().front().y);
            p.SetPointPosition(c.index, to);
        }
        return true;
    });
}

void ActionMovePoints::Undo()
{
    Apply(false);
}

void ActionMovePoints::Redo()
{
    Apply(true);
}

ActionChangePointType::ActionChangePointType(int layerId, int stroke, LayerManager* layers, int index)
    : ActionPathPoints(ActionType::ACTION_CHANGE_POINT_TYPE, layerId, stroke, layers), mIndex(index)
{
}

// Inverts whatever the flag is now instead of storing a value, so a second call restores the first
// state. An index outside the stroke changes nothing.
void ActionChangePointType::Toggle()
{
    Edit([this](EditorPath& p) {
        if (mIndex < 0 || mIndex >= p.GetPointCount())
            return false;
        p.SetPointSnap(mIndex, !p.GetPoints()[std::size_t(mIndex)].isSnap);
        return true;
    });
}
