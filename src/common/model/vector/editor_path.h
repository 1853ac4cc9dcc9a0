#pragma once

#include "core/bounding_box.h"
#include "core/callbacks.h"
#include "core/color_a.h"
#include "core/coord2d.h"
#include "model/mouse.h"
#include "model/vector/editor_path_paint_params.h"
#include "model/vector/string_vec.h"

#include <cmath>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class QThread;

// One control point of a vector stroke, a plain value.
struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.0f;
    float angle = 0.0f;         // degrees between the directions to both neighbours; 180 = straight
    float smoothedAngle = 0.0f; // the smaller of angle and the angle towards the points two steps away
    bool isSnap = false;        // a node the path editor shows and drags
    bool isHelper = false;
    int mouseButton = 2;
    int type = 2;
    // How many Vorle brush updates stepped the strings towards this point (the pointer rested there);
    // 0 for a first point that only starts them.
    int updates = 1;
    // Where the point was when the stroke's strings swept past it; unset (NaN) while it is there still. A
    // Vorle stroke is painted by that first sweep, bent by the moves of its points since, so that an
    // edit keeps its look.
    float sweptX = std::numeric_limits<float>::quiet_NaN();
    float sweptY = std::numeric_limits<float>::quiet_NaN();

    bool HasSwept() const { return !std::isnan(sweptX) && !std::isnan(sweptY); }
    Coord2d<float> Swept() const
    {
        return HasSwept() ? Coord2d<float>(sweptX, sweptY) : Coord2d<float>(x, y);
    }
    // How far the point has moved from where it was swept.
    Coord2d<float> Bend() const
    {
        return HasSwept() ? Coord2d<float>(x - sweptX, y - sweptY) : Coord2d<float>(0.0f, 0.0f);
    }
    // Keeps the place swept before the point moves on its own.
    void PinSwept()
    {
        if (!HasSwept()) {
            sweptX = x;
            sweptY = y;
        }
    }
};

// One editable vector stroke: control points with pressure, the Catmull-Rom curve sampled through them
// (ten samples per segment), snap points (the nodes the path editor drags) and the paint parameters.
// No lock of its own: the editable layer that owns it serialises access.
class EditorPath {
public:
    // (point index, distance along the path from the dragged point)
    using Falloff = std::vector<std::pair<int, float>>;

    EditorPath();
    // Copies everything but the changed list: each path keeps its own observers.
    EditorPath(const EditorPath& other);
    EditorPath& operator=(const EditorPath& other);

    // Equal when the points' positions (and where they were swept), the strings, the first pointer position,
    // the seed, the scales and the paint parameters agree; the curve, pressures, angles, snap flags and
    // pointer times are not compared.
    bool operator==(const EditorPath& other) const;
    bool operator!=(const EditorPath& other) const { return !(*this == other); }

    // Observers of every change (an assignment that is not a self-assignment and a change of the paint
    // parameters included). thread is where the call runs: kAnyThread at once in the notifying thread,
    // another thread by posting to it. With callNow the callback also runs once now.
    void AddChangedCallback(QThread* thread, const std::function<void()>& callback, bool callNow);
    bool HasChangedCallbacks() const { return !mChanged.IsEmpty(); }
    // While set, the layer holding the path does not mark it for painting again when it changes (its
    // owner paints it some other way). Copied with the path, not compared; no notification.
    void SetSuppressRepaint(bool suppress) { mSuppressRepaint = suppress; }
    bool IsRepaintSuppressed() const { return mSuppressRepaint; }

    void AppendPoint(const PathPoint& point);
    void AppendPoint(float x, float y, float pressure, int type, int mouseButton);
    // Indices outside 0..count (insert) or 0..count-1 (remove) are ignored: an older undo step's index
    // may no longer fit.
    void InsertPoint(int index, const PathPoint& point);
    void RemovePoint(int index);
    void MovePoint(int index, const Coord2d<float>& delta);
    // Ignored outside the points, like MovePoint.
    void SetPointPosition(int index, const Coord2d<float>& position);
    void SetPointSnap(int index, bool value);
    void SetPointUpdates(int index, int updates);
    void Clear();

    static void ComputeSplinePoints(const std::vector<PathPoint>& points, std::vector<Coord2d<float>>& curve);
    void ComputeSplinePoints() { ComputeSplinePoints(mPoints, mCurve); }
    void ComputePointAngles();
    void ComputeSmoothedPointAngles();
    // Chooses the nodes from the shape; scale is the view zoom, so the thresholds are view pixels.
    void DetectSnapPoints(float scale);

    void ComputeFalloff(int index, Falloff& out, float scale);
    void MoveWithFalloff(const Falloff& list, float dx, float dy, int index);
    static Coord2d<float> RaisedCosineFalloff(Coord2d<float> delta, float t);
    // delta times e^(-(10^-sharpness) * t^exponent), nothing where that weight is below 0.01.
    static Coord2d<float> ExponentialFalloff(Coord2d<float> delta, float t, float sharpness, float exponent);
    // The plain points on both sides of point index up to the nodes: before from just after the node
    // before it (from 1 without one) to index - 1, after from index + 1 to just before the node after it
    // (to the second-last point without one), both in increasing order.
    void GetPointsBetweenSnaps(int index, std::vector<int>& before, std::vector<int>& after) const;

    // Indices of the points strictly inside the circle (snap points only with snapOnly), in order.
    static void FindPointsInRadius(float radius, float x, float y, bool snapOnly,
                                   const std::vector<PathPoint>& points, std::vector<int>& out);
    // Distance from (x, y) to the nearest sample of the curve (the single point of a one-point path);
    // a huge value for an empty path.
    float DistanceToCurve(float x, float y) const;

    // The box of the painted stroke: the curve widened by half the width.
    BoundingBox<float> GetPaintedBox() const;

    const std::vector<PathPoint>& GetPoints() const { return mPoints; }
    // Some point has moved since the strings swept past it.
    bool IsBent() const;
    const std::vector<Coord2d<float>>& GetCurve() const { return mCurve; }
    int GetPointCount() const { return int(mPoints.size()); }

    EditorPathPaintParams& PaintParams() { return mPaintParams; }
    const EditorPathPaintParams& GetPaintParams() const { return mPaintParams; }
    void SetPaintParams(const EditorPathPaintParams& params);

    int GetStringSeed() const { return mStringSeed; }
    void SetStringSeed(int seed) { mStringSeed = seed; }
    float GetViewportScale() const { return mViewportScale; }
    void SetViewportScale(float scale) { mViewportScale = scale; }
    // The state the stroke's strings started from and the pointer then, so that the stroke is painted
    // again from them; a stroke whose file kept none starts its strings on its first point.
    bool HasStrings() const { return mHasStrings; }
    const StringVec& GetStrings() const { return mStrings; }
    const Mouse& GetMouse() const { return mMouse; }
    void SetStrings(const StringVec& strings);
    void SetMouse(const Mouse& mouse);
    void TranslateMouse(float dx, float dy);
    // Both by the offset, telling nobody (the caller moves the points too).
    void TranslateStringsAndMouse(float dx, float dy);
    // The strings as a bounding-box editor in the view changed them: mapped back into the canvas.
    void SetStringsFromView(const StringVec& viewStrings, const AffineTransformMapper& viewToCanvas);

    // Follows the artwork's resize from oldWidth x oldHeight to a width x height content with new margins.
    // Scaling, the points, the strings and the first pointer land where the layer's resize puts their
    // pixels, and the width and the surface scale grow by the mean of the two scales, so that the strings
    // set off on the path at its new size; not scaling, all of it moves by half the change of size.
    void Resize(int oldWidth, int oldHeight, int width, int height, bool scale, int oldMargin, int newMargin);

    // How much the stroke's box has scaled it since it was drawn (the product of the box's scales, 1
    // for a stroke as drawn): its brush's bundle is repainted that much wider.
    float GetSurfaceScale() const { return mSurfaceScale; }
    void SetSurfaceScale(float scale) { mSurfaceScale = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f; }

private:
    void Notify() const;
    void ComputeSegmentLengths(float scale);

    // The paint parameters' changes, forwarded to the path's own observers.
    void ForwardPaintParams();

    std::vector<PathPoint> mPoints;
    std::vector<Coord2d<float>> mCurve;
    std::vector<float> mSegmentLengths;
    int mStringSeed = 0;
    float mViewportScale = 1.0f;
    float mSurfaceScale = 1.0f;
    bool mHasStrings = false;
    StringVec mStrings;
    Mouse mMouse;
    bool mSuppressRepaint = false;
    // Set while the path assigns its own paint parameters: it announces that change once itself.
    bool mAssigningPaint = false;
    // Copies of the paint parameters share their observers, the forwarding among them: it must not
    // reach a path that is gone.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
    EditorPathPaintParams mPaintParams;
    // Observers are not the path's state: a const path may announce.
    mutable Callbacks<> mChanged;
};

// The angle in degrees between the directions a and b (float sums, double root and arc cosine, with
// the factor the stored paths were made with); 180 for a zero-length direction.
float editor_path_angle(Coord2d<float> a, Coord2d<float> b);

// "points count:", " string seed:" and " paint params:" with the paint parameters' form; for debugging.
std::ostream& operator<<(std::ostream& out, const EditorPath& path);
