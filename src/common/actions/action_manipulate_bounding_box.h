#pragma once

#include "actions/action.h"
#include "core/coord2d.h"
#include "model/mouse.h"
#include "model/vector/string_vec.h"

#include <functional>
#include <vector>

class EditorPath;
class LayerManager;

// What a bounding-box editor's frame holds besides its object: handle points, turn, mirror sign and
// scales. Plain values, so that the engine can keep them for an undo.
struct BoxFrameState {
    std::vector<Coord2d<float>> handles;
    float angle = 0.0f;
    int mirrorSign = 1;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float surfaceScale = 1.0f;
};

// The undo record of one drag on the box frame of a vector stroke: a move, turn, scaling or mirroring of
// the whole stroke. It keeps only the control points that moved (with where a bent stroke's points were
// swept), as differences (held in double, so that adding them back gives the float coordinates exactly),
// the stroke's width before and after, and the frame before and after. The layer is looked up by id at
// each undo and redo (a deleted layer or a stroke that is gone makes the step fail with a message), and
// the layer renders the stroke again.
class ActionManipulateBoundingBox : public Action {
public:
    // Told of the frame an undo or redo put back, in the thread that runs it.
    using FrameRestore = std::function<void(int layerId, int stroke, const BoxFrameState& frame)>;

    ActionManipulateBoundingBox(int layerId, int stroke, LayerManager* layers);

    // Before the drag changes anything, then after it; the path is the stroke as the frame edits it.
    // With strings the step also keeps the stroke's first-frame strings and pointer before and after
    // (a drag of the strings box, or of a stroke whose strings follow it).
    void StoreBefore(const EditorPath& path, const BoxFrameState& frame, bool strings = true);
    void StoreAfter(const EditorPath& path, const BoxFrameState& frame);
    void SetFrameRestore(FrameRestore restore) { mFrameRestore = std::move(restore); }

    void Undo() override;
    void Redo() override;
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return ActionType::ACTION_MANIPULATE_BOUNDING_BOX; }
    int GetLayerId() const override { return mLayerId; }
    int GetStroke() const { return mStroke; }
    // The number of control points the drag moved.
    int GetMovedPointCount() const { return int(mDifferences.size()); }
    const BoxFrameState& GetFrameBefore() const { return mFrameBefore; }
    const BoxFrameState& GetFrameAfter() const { return mFrameAfter; }

private:
    struct Difference {
        double dx;
        double dy;
        int index;
        // Of where the point was swept (a bent stroke's), 0 for a point that was not moved on its own.
        double sweptDx = 0.0;
        double sweptDy = 0.0;
    };
    void Apply(bool undo);

    int mLayerId;
    int mStroke;
    LayerManager* mpLayers;
    std::vector<Coord2d<float>> mPointsBefore;
    std::vector<Coord2d<float>> mSweptBefore;
    std::vector<Difference> mDifferences;
    float mWidthBefore = 0.0f;
    float mWidthAfter = 0.0f;
    float mSurfaceBefore = 1.0f;
    float mSurfaceAfter = 1.0f;
    bool mStrings = false;
    StringVec mStringsBefore;
    StringVec mStringsAfter;
    Mouse mMouseBefore;
    Mouse mMouseAfter;
    BoxFrameState mFrameBefore;
    BoxFrameState mFrameAfter;
    FrameRestore mFrameRestore;
};
