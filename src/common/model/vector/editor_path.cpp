/*
 * Keeps an editable stroke as control points plus data derived from them, and tells observers when
 * it changes. Edits go into mPoints; ComputeSplinePoints() samples mCurve from them for the
 * distance and box queries, so a caller that appends or moves single points has to rebuild the
 * curve itself. DetectSnapPoints() marks nodes, ComputeFalloff() measures from a dragged point out
 * to the nodes around it, and MoveWithFalloff() uses that list to shift the points between them.
 */
#include "model/vector/editor_path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace {
constexpr double kEditorPathDegrees = 57.2957763671875;
constexpr float kEditorPathPi = 3.1415927410125732f;

// Falls smoothly from 1 at t = 0 through 0.5 at t = 0.5 to 0 at t = 1. Beyond 1 it rises again, so
// t has to be a distance already divided by the full reach.
float editor_path_cosine_weight(float t)
{
    const float pt = kEditorPathPi * t;
    return float((std::cos(double(pt)) - 1.0) * 0.5 + 1.0);
}
} // namespace

float editor_path_angle(Coord2d<float> a, Coord2d<float> b)
{
    const float aa = a.x * a.x + a.y * a.y;
    const float bb = b.x * b.x + b.y * b.y;
    const float ab = a.x * b.x + a.y * b.y;
    const double denominator = std::sqrt(double(aa) * double(bb));
    // Coinciding neighbours have no direction: count the point as straight, never as a corner.
    if (!(denominator > 0.0))
        return 180.0f;
    // Rounding can carry the quotient just past 1 or -1, where acos returns NaN; the clamp keeps
    // it in range.
    const double c = std::max(-1.0, std::min(1.0, double(ab) / denominator));
    return float(std::acos(c) * kEditorPathDegrees);
}

EditorPath::EditorPath()
{
    ForwardPaintParams();
}

EditorPath::EditorPath(const EditorPath& other)
    : mPoints(other.mPoints), mCurve(other.mCurve), mSegmentLengths(other.mSegmentLengths),
      mStringSeed(other.mStringSeed), mViewportScale(other.mViewportScale),
      mSurfaceScale(other.mSurfaceScale), mHasStrings(other.mHasStrings), mStrings(other.mStrings),
      mMouse(other.mMouse), mSuppressRepaint(other.mSuppressRepaint)
{
    // Assigned rather than copied: a copy would share the other path's observers.
    mPaintParams = other.mPaintParams;
    ForwardPaintParams();
}

void EditorPath::ForwardPaintParams()
{
    const std::weak_ptr<int> alive = mAlive;
    mPaintParams.AddChangedCallback(
        kAnyThread,
        [this, alive] {
            // The token is tested first: once the path is destroyed, reading mAssigningPaint
            // through this would touch freed memory.
            if (!alive.expired() && !mAssigningPaint)
                Notify();
        },
        false);
}

// Leaves mAlive and mChanged alone. The registered forwarding watches this object's own token;
// replacing the token would silence it.
EditorPath& EditorPath::operator=(const EditorPath& other)
{
    if (this == &other)
        return *this;
    mPoints = other.mPoints;
    mCurve = other.mCurve;
    mSegmentLengths = other.mSegmentLengths;
    mStringSeed = other.mStringSeed;
    mViewportScale = other.mViewportScale;
    mSurfaceScale = other.mSurfaceScale;
    mHasStrings = other.mHasStrings;
    mStrings = other.mStrings;
    mMouse = other.mMouse;
    mSuppressRepaint = other.mSuppressRepaint;
    mAssigningPaint = true;
    mPaintParams = other.mPaintParams;
    mAssigningPaint = false;
    // An undo assigns paths: its observers must hear of every real change.
    Notify();
    return *this;
}

void EditorPath::AddChangedCallback(QThread* thread, const std::function<void()>& callback, bool callNow)
{
    mChanged.AddAndExecute("EditorPath::Changed", thread, callback, callNow);
}

bool EditorPath::operator==(const EditorPath& other) const
{
    if (mPoints.size() != other.mPoints.size())
        return false;
    // Swept() falls back to the current position, so a point pinned where it stands equals one
    // never pinned. Raw unset fields would never match, as NaN differs from NaN.
    for (std::size_t i = 0; i < mPoints.size(); ++i)
        if (mPoints[i].x != other.mPoints[i].x || mPoints[i].y != other.mPoints[i].y ||
            mPoints[i].Swept() != other.mPoints[i].Swept())
            return false;
    return mStringSeed == other.mStringSeed && mViewportScale == other.mViewportScale &&
           mSurfaceScale == other.mSurfaceScale && mHasStrings == other.mHasStrings &&
           (!mHasStrings || (mStrings == other.mStrings && mMouse.pos.x == other.mMouse.pos.x &&
                             mMouse.pos.y == other.mMouse.pos.y)) &&
           mPaintParams == other.mPaintParams;
}

void EditorPath::SetStrings(const StringVec& strings)
{
    mStrings = strings;
    mHasStrings = true;
    Notify();
}

void EditorPath::SetMouse(const Mouse& mouse)
{
    mMouse = mouse;
    Notify();
}

void EditorPath::TranslateMouse(float dx, float dy)
{
    mMouse.Translate(dx, dy);
    Notify();
}

void EditorPath::TranslateStringsAndMouse(float dx, float dy)
{
    mStrings.Translate(dx, dy);
    mMouse.Translate(dx, dy);
}

void EditorPath::SetStringsFromView(const StringVec& viewStrings, const AffineTransformMapper& viewToCanvas)
{
    SetStrings(StringVec(viewStrings, viewToCanvas));
}

void EditorPath::Notify() const
{
    mChanged.Process("");
}

void EditorPath::SetPaintParams(const EditorPathPaintParams& params)
{
    mAssigningPaint = true;
    mPaintParams = params;
    mAssigningPaint = false;
    Notify();
}

// Leaves the curve as it was, so a run of appends can share one ComputeSplinePoints() at the end.
void EditorPath::AppendPoint(const PathPoint& point)
{
    mPoints.push_back(point);
    Notify();
}

void EditorPath::AppendPoint(float x, float y, float pressure, int type, int mouseButton)
{
    PathPoint p;
    p.x = x;
    p.y = y;
    p.pressure = pressure;
    p.type = type;
    p.mouseButton = mouseButton;
    p.isSnap = false;
    AppendPoint(p);
}

void EditorPath::InsertPoint(int index, const PathPoint& point)
{
    if (index < 0 || index > GetPointCount())
        return;
    PathPoint added = point;
    if (!added.HasSwept() && index > 0 && index < GetPointCount() && IsBent()) {
        // A point put on a bent stroke bends as its neighbours do where it lies between them: it stands
        // for the place of the first sweep that the bend brought there.
        const PathPoint &a = mPoints[std::size_t(index - 1)], &b = mPoints[std::size_t(index)];
        // Projects the new point onto the line from a to b and mixes their bends by t. With a =
        // (0, 0) unbent, b = (10, 0) swept at (10, -4) and a new point (5, 0), t is 0.5, the bend
        // is (0, 2) and the swept place becomes (5, -2).
        const float vx = b.x - a.x, vy = b.y - a.y, len2 = vx * vx + vy * vy;
        float t = len2 > 0.0f ? ((added.x - a.x) * vx + (added.y - a.y) * vy) / len2 : 0.5f;
        t = std::isfinite(t) ? std::max(0.0f, std::min(1.0f, t)) : 0.5f;
        const Coord2d<float> da = a.Bend(), db = b.Bend();
        added.sweptX = added.x - (da.x + (db.x - da.x) * t);
        added.sweptY = added.y - (da.y + (db.y - da.y) * t);
    }
    mPoints.insert(mPoints.begin() + index, added);
    ComputeSplinePoints();
    Notify();
}

void EditorPath::RemovePoint(int index)
{
    if (index < 0 || index >= GetPointCount())
        return;
    // Both are worked out before the erase, which shifts the indices and the count. A new end
    // becomes a node.
    const bool first = index == 0;
    const bool last = index == GetPointCount() - 1;
    mPoints.erase(mPoints.begin() + index);
    if (!mPoints.empty()) {
        if (first)
            mPoints.front().isSnap = true;
        if (last)
            mPoints.back().isSnap = true;
    }
    ComputeSplinePoints();
    Notify();
}

void EditorPath::MovePoint(int index, const Coord2d<float>& delta)
{
    if (index < 0 || index >= GetPointCount())
        return;
    // Pinning has to come before the move, or the new place would be taken for the swept one. A
    // later move keeps the first pin: (2, 2) moved twice by (1, 0) stays swept at (2, 2).
    mPoints[index].PinSwept();
    mPoints[index].x += delta.x;
    mPoints[index].y += delta.y;
    Notify();
}

void EditorPath::SetPointPosition(int index, const Coord2d<float>& position)
{
    if (index < 0 || index >= GetPointCount())
        return;
    mPoints[index].PinSwept();
    mPoints[index].x = position.x;
    mPoints[index].y = position.y;
    Notify();
}

void EditorPath::SetPointSnap(int index, bool value)
{
    if (index >= 0 && index < GetPointCount())
        mPoints[index].isSnap = value;
}

void EditorPath::SetPointUpdates(int index, int updates)
{
    if (index >= 0 && index < GetPointCount())
        mPoints[index].updates = std::max(updates, 0);
}

// Strings, pointer, seed, scales and paint parameters survive, so a path can be emptied and
// refilled with points without losing them.
void EditorPath::Clear()
{
    mPoints.clear();
    mCurve.clear();
    mSegmentLengths.clear();
    Notify();
}

// Three points give 21 samples. Fewer than two leave the curve empty, and DistanceToCurve() and
// GetPaintedBox() then use the points themselves.
void EditorPath::ComputeSplinePoints(const std::vector<PathPoint>& points, std::vector<Coord2d<float>>& curve)
{
    curve.clear();
    const int n = int(points.size());
    if (n < 2)
        return;
    curve.reserve(std::size_t(n - 1) * 10 + 1);
    // Clamping the index repeats the end points, which supplies the missing outer neighbour of the
    // first and the last segment.
    auto at = [&](int i) {
        i = std::max(0, std::min(n - 1, i));
        return Coord2d<float>(points[i].x, points[i].y);
    };
    for (int i = 0; i < n - 1; ++i) {
        const Coord2d<float> p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        for (int k = 0; k < 10; ++k) {
            const float t = float(k) * 0.1f;
            const float t2 = t * t, t3 = t2 * t;
            auto coord = [&](float a0, float a1, float a2, float a3) {
                // At t = 0 this gives a1, so the curve passes through the points. Samples are not
                // evenly spaced: between two lone points at 0 and 10, t = 0.1 gives 0.64.
                return 0.5f * (2.0f * a1 + (a2 - a0) * t + (2.0f * a0 - 5.0f * a1 + 4.0f * a2 - a3) * t2 +
                               (3.0f * a1 - a0 - 3.0f * a2 + a3) * t3);
            };
            curve.emplace_back(coord(p0.x, p1.x, p2.x, p3.x), coord(p0.y, p1.y, p2.y, p3.y));
        }
    }
    curve.push_back(at(n - 1));
}

void EditorPath::ComputePointAngles()
{
    const int n = GetPointCount();
    if (n <= 2)
        return;
    mPoints.front().angle = 180.0f;
    mPoints.back().angle = 180.0f;
    for (int i = 1; i < n - 1; ++i) {
        const Coord2d<float> p(mPoints[i].x, mPoints[i].y);
        mPoints[i].angle = editor_path_angle(Coord2d<float>(mPoints[i - 1].x, mPoints[i - 1].y) - p,
                                             Coord2d<float>(mPoints[i + 1].x, mPoints[i + 1].y) - p);
    }
}

void EditorPath::ComputeSmoothedPointAngles()
{
    const int n = GetPointCount();
    if (n <= 2)
        return;
    mPoints.front().angle = 180.0f;
    mPoints.back().angle = 180.0f;
    auto pos = [&](int i) { return Coord2d<float>(mPoints[i].x, mPoints[i].y); };
    // Only points with at least four others on each side get a value, so it takes nine points. The
    // wider pair lets a corner rounded over several points still show.
    for (int i = 4; i <= n - 5; ++i) {
        const float nearAngle = editor_path_angle(pos(i - 1) - pos(i), pos(i + 1) - pos(i));
        const float wideAngle = editor_path_angle(pos(i - 2) - pos(i), pos(i + 2) - pos(i));
        mPoints[i].smoothedAngle = std::min(std::min(180.0f, nearAngle), wideAngle);
    }
}

// Entry i is the length from point i to point i + 1, so n points give n - 1 entries.
void EditorPath::ComputeSegmentLengths(float scale)
{
    mSegmentLengths.clear();
    for (int i = 0; i + 1 < GetPointCount(); ++i) {
        const float dx = mPoints[i + 1].x - mPoints[i].x;
        const float dy = mPoints[i + 1].y - mPoints[i].y;
        mSegmentLengths.push_back(std::sqrt(dx * dx + dy * dy) * scale);
    }
}

// The order of the passes matters: corners first, then nodes spaced along the stretches between
// them, then points almost on top of each other, and the ends last. Paths of fewer than three
// points keep their flags.
void EditorPath::DetectSnapPoints(float scale)
{
    const int n = GetPointCount();
    if (n < 3)
        return;
    ComputePointAngles();
    ComputeSmoothedPointAngles();
    ComputeSegmentLengths(scale);
    for (int i = 1; i < n - 1; ++i)
        mPoints[i].isSnap = false;
    // The bounds match those of ComputeSmoothedPointAngles(). Elsewhere smoothedAngle may still be
    // its default 0, which would pass for a sharp corner.
    if (n >= 9)
        for (int i = 4; i <= n - 5; ++i)
            if (std::fabs(mPoints[i].smoothedAngle) < 130.0f)
                mPoints[i].isSnap = true;
    float run = 0.0f;
    for (int i = 1; i < n - 1; ++i) {
        if (mPoints[i].isSnap) {
            run = 0.0f;
            continue;
        }
        // Adds the segment that leads to point i. With points 40 view pixels apart and no corners,
        // the run reaches 40, 80, 120 and 160, so the fourth inner point becomes a node and
        // counting starts again.
        run += mSegmentLengths[i - 1];
        if (run >= 150.0f) {
            mPoints[i].isSnap = true;
            run = 0.0f;
        }
    }
    for (int j = 0; j <= n - 3; ++j)
        if (mSegmentLengths[j] <= 1.0f)
            mPoints[j].isSnap = mPoints[j + 1].isSnap = true;
    mPoints.front().isSnap = true;
    mPoints.back().isSnap = true;
    ComputeSplinePoints();
}

// Lists the points from the node before the dragged one to the node after it, in index order, both
// nodes included. With segments of length 10, nodes 0 and 4 and index 2, the result is (0, 20),
// (1, 10), (2, 0), (3, 10), (4, 20).
void EditorPath::ComputeFalloff(int index, Falloff& out, float scale)
{
    const int n = GetPointCount();
    ComputeSegmentLengths(scale);
    out.clear();
    if (index < 0 || index >= n)
        return;
    int previous = -1;
    if (index == 0)
        previous = 0;
    else
        for (int k = index - 1; k >= 0; --k)
            if (mPoints[k].isSnap) {
                previous = k;
                break;
            }
    int next = -1;
    if (index == n - 1)
        next = index;
    else
        for (int k = index + 1; k < n; ++k)
            if (mPoints[k].isSnap) {
                next = k;
                break;
            }
    Falloff backward;
    float d = 0.0f;
    for (int k = index; k >= 1 && previous < k; --k) {
        d += mSegmentLengths[k - 1];
        backward.emplace_back(k - 1, d);
    }
    out.assign(backward.rbegin(), backward.rend());
    out.emplace_back(index, 0.0f);
    if (next < 0)
        return;
    d = 0.0f;
    for (int k = index; k < n - 1 && k < next; ++k) {
        d += mSegmentLengths[k];
        out.emplace_back(k + 1, d);
    }
}

void EditorPath::MoveWithFalloff(const Falloff& list, float dx, float dy, int index)
{
    const int m = int(list.size());
    const int n = GetPointCount();
    if (m == 0 || index < 0 || index >= n)
        return;
    // The first and last entries carry the distances to the nodes on each side, so t would reach 1
    // there, and the loop leaves them in place. With nodes 20 away on both sides, a point 10 away
    // gets t = 0.5 and moves by half.
    const float back = list.front().second;
    const float forward = list.back().second;
    if (m >= 3) {
        for (int j = 1; j <= m - 2; ++j) {
            const int i = list[j].first;
            if (i < 0 || i >= n)
                continue;
            const float divisor = i <= index ? back : forward;
            // A reach of zero means that side lies on one spot; it gets the full weight instead of
            // a division by zero.
            const float t = divisor != 0.0f ? list[j].second / divisor : 0.0f;
            const float w = editor_path_cosine_weight(t);
            mPoints[i].PinSwept();
            mPoints[i].x += dx * w;
            mPoints[i].y += dy * w;
        }
    }
    // A dragged end is the first or last entry of its list, which the loop above leaves out, so it
    // is moved here.
    if (index == 0 || index == n - 1) {
        mPoints[index].PinSwept();
        mPoints[index].x += dx;
        mPoints[index].y += dy;
    }
    ComputeSplinePoints();
    Notify();
}

Coord2d<float> EditorPath::RaisedCosineFalloff(Coord2d<float> delta, float t)
{
    const float w = editor_path_cosine_weight(t);
    return Coord2d<float>(delta.x * w, delta.y * w);
}

Coord2d<float> EditorPath::ExponentialFalloff(Coord2d<float> delta, float t, float sharpness, float exponent)
{
    constexpr float kE = 2.7182817459106445f;
    float w = std::pow(kE, -std::pow(10.0f, -sharpness) * std::pow(t, exponent));
    // Written as a negation so that a NaN weight also becomes 0.
    if (!(w >= 0.01f))
        w = 0.0f;
    return Coord2d<float>(delta.x * w, delta.y * w);
}

void EditorPath::GetPointsBetweenSnaps(int index, std::vector<int>& before, std::vector<int>& after) const
{
    before.clear();
    after.clear();
    const int n = GetPointCount();
    if (index < 0 || index >= n)
        return;
    // The starting values keep point 0 and the last point out of the lists even when they are not
    // nodes.
    int first = 1;
    if (index >= 2)
        for (int k = index - 1; k >= 0; --k)
            if (mPoints[std::size_t(k)].isSnap) {
                first = k + 1;
                break;
            }
    for (int k = first; k < index; ++k)
        before.push_back(k);
    int last = n - 2;
    for (int k = index + 1; k < n; ++k)
        if (mPoints[std::size_t(k)].isSnap) {
            last = k - 1;
            break;
        }
    for (int k = index + 1; k <= last; ++k)
        after.push_back(k);
}

void EditorPath::Resize(int oldWidth, int oldHeight, int width, int height, bool scale, int oldMargin,
                        int newMargin)
{
    float sx = 1.0f, sy = 1.0f, tx, ty;
    if (!scale) {
        tx = float(width - oldWidth) * 0.5f;
        ty = float(height - oldHeight) * 0.5f;
    } else {
        if (oldWidth - 2 * oldMargin <= 0 || oldHeight - 2 * oldMargin <= 0)
            return;
        // In this branch the old size includes its margins and the new one does not: 120 wide with
        // margin 10 holds 100, so a width of 200 gives sx = 2.
        sx = float(width) / float(oldWidth - 2 * oldMargin);
        sy = float(height) / float(oldHeight - 2 * oldMargin);
        // Where the layer's resize puts the scaled pixels: the middle of the scaled picture at the middle
        // of the new image, the new margin in place of the scaled old one.
        const int W = width + 2 * newMargin, H = height + 2 * newMargin;
        const int Sw = int(float(oldWidth) * sx), Sh = int(float(oldHeight) * sy);
        // Going on with that case and a new margin of 10, W is 220 and Sw is 240, so cx is 10, ox
        // is 0 and tx is -10. The old content edge x = 10 then lands at 10 * 2 - 10 = 10, the new
        // margin.
        const int cx = std::max(0, Sw / 2 - W / 2), cy = std::max(0, Sh / 2 - H / 2);
        const int ox = int(std::max(0.0f, float(newMargin) - sx * float(oldMargin)));
        const int oy = int(std::max(0.0f, float(newMargin) - sy * float(oldMargin)));
        tx = float(ox - cx);
        ty = float(oy - cy);
    }
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0.0f || sy <= 0.0f)
        return;
    for (PathPoint& p : mPoints) {
        p.x = p.x * sx + tx;
        p.y = p.y * sy + ty;
        // Mapping both places alike scales the bend but adds none: a bend of (2, 0) becomes (4, 0)
        // at sx = 2.
        if (p.HasSwept()) {
            p.sweptX = p.sweptX * sx + tx;
            p.sweptY = p.sweptY * sy + ty;
        }
    }
    // The strings stretched about the origin as the points are, then moved with them.
    mStrings.ScaleAxis(1.0f / sx, 0, 0.0f, 0.0f, 0.0f);
    mStrings.ScaleAxis(1.0f / sy, 1, 0.0f, 0.0f, 0.0f);
    mStrings.Translate(tx, ty);
    mMouse.Translate(mMouse.pos.x * (sx - 1.0f) + tx, mMouse.pos.y * (sy - 1.0f) + ty);
    if (scale) {
        const float k = 0.5f * (sx + sy);
        mPaintParams.width *= k;
        SetSurfaceScale(mSurfaceScale * k);
    }
    ComputeSplinePoints();
    Notify();
}

bool EditorPath::IsBent() const
{
    return std::any_of(mPoints.begin(), mPoints.end(), [](const PathPoint& p) {
        const Coord2d<float> d = p.Bend();
        return d.x != 0.0f || d.y != 0.0f;
    });
}

void EditorPath::FindPointsInRadius(float radius, float x, float y, bool snapOnly,
                                    const std::vector<PathPoint>& points, std::vector<int>& out)
{
    out.clear();
    const float r2 = radius * radius;
    for (int i = 0; i < int(points.size()); ++i) {
        if (snapOnly && !points[i].isSnap)
            continue;
        const float dx = points[i].x - x, dy = points[i].y - y;
        if (dx * dx + dy * dy < r2)
            out.push_back(i);
    }
}

float EditorPath::DistanceToCurve(float x, float y) const
{
    float best = std::numeric_limits<float>::max();
    auto consider = [&](float px, float py) {
        const float d = std::hypot(px - x, py - y);
        best = std::min(best, d);
    };
    if (mCurve.empty()) {
        for (const PathPoint& p : mPoints)
            consider(p.x, p.y);
        return best;
    }
    for (std::size_t i = 0; i + 1 < mCurve.size(); ++i) {
        const Coord2d<float> a = mCurve[i], b = mCurve[i + 1];
        const float vx = b.x - a.x, vy = b.y - a.y;
        const float len2 = vx * vx + vy * vy;
        // The foot of the perpendicular, held within the segment. From (0, 0) to (10, 0), the
        // point (4, 3) gives t = 0.4 and distance 3, while (13, 4) gives t = 1.3, cut to 1, and
        // distance 5.
        float t = len2 > 0.0f ? ((x - a.x) * vx + (y - a.y) * vy) / len2 : 0.0f;
        t = std::max(0.0f, std::min(1.0f, t));
        consider(a.x + vx * t, a.y + vy * t);
    }
    return best;
}

BoundingBox<float> EditorPath::GetPaintedBox() const
{
    BoundingBox<float> box;
    // Reaches two units beyond half the width, so a width of 10 widens the box by 7 on every side.
    const float r = mPaintParams.width * 0.5f + 2.0f;
    auto add = [&](float x, float y) {
        box.Add(x - r, y - r);
        box.Add(x + r, y + r);
    };
    if (mCurve.empty())
        for (const PathPoint& p : mPoints)
            add(p.x, p.y);
    for (const Coord2d<float>& c : mCurve)
        add(c.x, c.y);
    return box;
}

std::ostream& operator<<(std::ostream& out, const EditorPath& path)
{
    return out << "points count:" << std::size_t(path.GetPointCount())
               << " string seed:" << path.GetStringSeed() << " paint params:" << path.GetPaintParams();
}
