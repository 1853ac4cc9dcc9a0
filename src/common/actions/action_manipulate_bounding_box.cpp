/*
 * Keeps a drag of the box frame as coordinate differences per point, plus the width, surface
 * scale, frame and optionally the strings and mouse from both ends of the drag. StoreBefore has to
 * run first, since StoreAfter subtracts the new points from the ones it saved and then frees them.
 * Apply fetches the stroke, shifts its points, rebuilds the path and hands it to the layer. Undo
 * and Redo differ only in the sign and in which stored values are picked.
 */
#include "actions/action_manipulate_bounding_box.h"

#include "model/layers/layer_manager.h"
#include "model/vector/editor_path.h"
#include "model/vector/layer_editable.h"

#include <QObject>

#include <stdexcept>

ActionManipulateBoundingBox::ActionManipulateBoundingBox(int layerId, int stroke, LayerManager* layers)
    : Action(ActionType::ACTION_MANIPULATE_BOUNDING_BOX), mLayerId(layerId), mStroke(stroke), mpLayers(layers)
{
}

void ActionManipulateBoundingBox::StoreBefore(const EditorPath& path, const BoxFrameState& frame,
                                              bool strings)
{
    // Decided once per drag; StoreAfter and Apply follow this flag, so strings are either kept for
    // both ends or left alone.
    mStrings = strings && path.HasStrings();
    if (mStrings) {
        mStringsBefore = path.GetStrings();
        mMouseBefore = path.GetMouse();
    }
    mSurfaceBefore = path.GetSurfaceScale();
    mPointsBefore.clear();
    mSweptBefore.clear();
    for (const PathPoint& p : path.GetPoints()) {
        mPointsBefore.emplace_back(p.x, p.y);
        mSweptBefore.emplace_back(p.sweptX, p.sweptY);
    }
    mWidthBefore = path.GetPaintParams().width;
    mFrameBefore = frame;
}

void ActionManipulateBoundingBox::StoreAfter(const EditorPath& path, const BoxFrameState& frame)
{
    mDifferences.clear();
    const auto& now = path.GetPoints();
    // Points are paired by index, so the record fits a drag that keeps the number and order of the
    // points.
    for (std::size_t i = 0; i < mPointsBefore.size() && i < now.size(); ++i) {
        Difference d{double(mPointsBefore[i].x) - double(now[i].x),
                     double(mPointsBefore[i].y) - double(now[i].y), int(i)};
        const Coord2d<float> swept = mSweptBefore[i];
        // A NaN in the earlier swept position would turn the difference into NaN and spread into
        // the coordinates on undo, so such a point keeps zero swept differences.
        if (now[i].HasSwept() && !std::isnan(swept.x) && !std::isnan(swept.y)) {
            d.sweptDx = double(swept.x) - double(now[i].sweptX);
            d.sweptDy = double(swept.y) - double(now[i].sweptY);
        }
        if (d.dx != 0.0 || d.dy != 0.0 || d.sweptDx != 0.0 || d.sweptDy != 0.0)
            mDifferences.push_back(d);
    }
    // Only the differences stay: a long stroke's drag costs what it moved.
    std::vector<Coord2d<float>>().swap(mPointsBefore);
    std::vector<Coord2d<float>>().swap(mSweptBefore);
    mWidthAfter = path.GetPaintParams().width;
    mSurfaceAfter = path.GetSurfaceScale();
    if (mStrings) {
        mStringsAfter = path.GetStrings();
        mMouseAfter = path.GetMouse();
    }
    mFrameAfter = frame;
}

void ActionManipulateBoundingBox::Apply(bool undo)
{
    auto* layer = mpLayers ? dynamic_cast<LayerEditable*>(mpLayers->GetLayerById(mLayerId)) : nullptr;
    EditorPath path;
    if (!layer || !layer->GetStroke(mStroke, &path))
        throw std::runtime_error(
            QObject::tr("The vector stroke of this step no longer exists.").toStdString());
    std::vector<PathPoint> points = path.GetPoints();
    // Differences are before minus after, so undo adds and redo subtracts. For x dragged from 10
    // to 14, dx is -4: undo gives 14 + (-4) = 10, redo gives 10 - (-4) = 14.
    const double sign = undo ? 1.0 : -1.0;
    for (const Difference& d : mDifferences) {
        if (d.index < 0 || d.index >= int(points.size()))
            continue;
        points[d.index].x = float(double(points[d.index].x) + sign * d.dx);
        points[d.index].y = float(double(points[d.index].y) + sign * d.dy);
        if (points[d.index].HasSwept()) {
            points[d.index].sweptX = float(double(points[d.index].sweptX) + sign * d.sweptDx);
            points[d.index].sweptY = float(double(points[d.index].sweptY) + sign * d.sweptDy);
        }
    }
    // Taken before Clear and set again once the points are back; only the width is changed.
    EditorPathPaintParams paint = path.GetPaintParams();
    paint.width = undo ? mWidthBefore : mWidthAfter;
    path.Clear();
    for (const PathPoint& p : points)
        path.AppendPoint(p);
    path.ComputeSplinePoints();
    path.SetPaintParams(paint);
    path.SetSurfaceScale(undo ? mSurfaceBefore : mSurfaceAfter);
    if (mStrings) {
        path.SetStrings(undo ? mStringsBefore : mStringsAfter);
        path.SetMouse(undo ? mMouseBefore : mMouseAfter);
    }
    // Until this call only the local path has been altered. The frame callback comes last, when
    // the layer already has the restored stroke.
    layer->ReplaceStroke(mStroke, path);
    layer->SetSelectedStroke(mStroke);
    if (mFrameRestore)
        mFrameRestore(mLayerId, mStroke, undo ? mFrameBefore : mFrameAfter);
}

void ActionManipulateBoundingBox::Undo()
{
    Apply(true);
}

void ActionManipulateBoundingBox::Redo()
{
    Apply(false);
}
