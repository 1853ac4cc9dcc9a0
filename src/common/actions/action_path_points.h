#pragma once

#include "actions/action.h"
#include "model/vector/editor_path.h"

#include <functional>
#include <vector>

class LayerManager;

// The undo records of the path editor's point edits on one stroke of an editable layer. Each keeps the
// layer's id and the stroke's index only and looks both up at every undo and redo: a layer deleted in
// between makes the step fail with a message instead of writing freed memory. A stored point index that
// no longer fits the stroke (it was replaced meanwhile) changes nothing. The layer renders the changed
// stroke again from its points.
class ActionPathPoints : public Action {
public:
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return mType; }
    int GetLayerId() const override { return mLayerId; }
    int GetStrokeIndex() const { return mStroke; }

protected:
    ActionPathPoints(ActionType::Enum type, int layerId, int stroke, LayerManager* layers);
    // Runs change on a copy of the stroke and puts the copy back when change returns true.
    void Edit(const std::function<bool(EditorPath&)>& change);
    // False (nothing changed) for an index that no longer fits the stroke.
    static bool InsertAt(EditorPath& path, int index, const PathPoint& point);
    static bool RemoveAt(EditorPath& path, int index);

private:
    int mLayerId;
    int mStroke;
    LayerManager* mpLayers;
};

// A control point inserted on the curve.
class ActionAddPoint : public ActionPathPoints {
public:
    ActionAddPoint(int layerId, int stroke, LayerManager* layers, const PathPoint& point, int index);
    void Undo() override;
    void Redo() override;

private:
    PathPoint mPoint;
    int mIndex;
};

// A control point removed.
class ActionRemovePoint : public ActionPathPoints {
public:
    ActionRemovePoint(int layerId, int stroke, LayerManager* layers, const PathPoint& point, int index);
    void Undo() override;
    void Redo() override;

private:
    PathPoint mPoint;
    int mIndex;
};

// One drag of one or several control points: only the moved points, with both positions so that
// undo and redo put them back to the bit.
class ActionMovePoints : public ActionPathPoints {
public:
    struct Change {
        int index;
        Coord2d<float> before;
        Coord2d<float> after;
    };

    ActionMovePoints(int layerId, int stroke, LayerManager* layers);
    // The stroke at the press, then at the release; only positions are compared.
    void StoreBefore(const EditorPath& path);
    void StoreAfter(const EditorPath& path);
    void Undo() override;
    void Redo() override;
    // A drag that moved no point is not worth an undo step.
    bool HasChanges() const override { return !mChanges.empty(); }
    const std::vector<Change>& GetChanges() const { return mChanges; }

private:
    void Apply(bool after);

    std::vector<PathPoint> mBefore;
    std::vector<Change> mChanges;
};

// One point switched between a snap point (a node) and a plain point; undo and redo both toggle.
class ActionChangePointType : public ActionPathPoints {
public:
    ActionChangePointType(int layerId, int stroke, LayerManager* layers, int index);
    void Undo() override { Toggle(); }
    void Redo() override { Toggle(); }

private:
    void Toggle();
    int mIndex;
};
