/*
 * Lets the user move, stretch, scale and turn an object through a frame of handles kept in canvas
 * coordinates. Update builds the frame from the object's box; MousePress, called for hovering and
 * dragging alike, picks a handle while the left button is up and runs that handle's drag step
 * while it is down. A hover call therefore has to come before a drag. Most drag steps apply one
 * change to the handles and the object about the same pivot, so the two stay together. Drawing
 * maps the handles to the view at the end.
 */
#include "qt/canvas/bounding_box_editor.h"

#include "core/geometry.h"
#include "model/mouse.h"
#include "qt/canvas/bbox_editor_snap_handler.h"
#include "qt/widgets/dpi_manager.h"
#include "view/viewport.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// R(a) * (x, y), cosine and sine in double.
Coord2d<float> bbox_editor_turn(float a, float x, float y)
{
    // With y pointing down, a positive angle turns clockwise on screen: a quarter turn takes (1,
    // 0) to (0, 1).
    const double c = std::cos(double(a)), s = std::sin(double(a));
    return Coord2d<float>(float(c * x - s * y), float(s * x + c * y));
}

float bbox_editor_length(float x, float y)
{
    return float(std::sqrt(double(x) * double(x) + double(y) * double(y)));
}

float bbox_editor_distance(const Coord2d<float>& a, const Coord2d<float>& b)
{
    return bbox_editor_length(a.x - b.x, a.y - b.y);
}

// Left squared so that hit tests compare it with a squared radius and need no root.
float bbox_editor_squared(const Coord2d<float>& a, const Coord2d<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// A handle marker, or a small square where the picture is missing.
void bbox_editor_draw_marker(QPainter* painter, const QPixmap& pixmap, const QRect& target)
{
    if (!pixmap.isNull()) {
        painter->drawPixmap(target, pixmap);
        return;
    }
    painter->save();
    painter->setPen(QPen(Qt::black, 1.0));
    painter->setBrush(Qt::white);
    // A one-pixel pen makes drawRect cover one pixel more than the rectangle's size, so the square
    // is shrunk by one to fill the target exactly.
    painter->drawRect(target.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace

BoundingBoxEditor::BoundingBoxEditor(Mouse* mouse, Viewport* viewport) : mMouse(mouse), mViewport(viewport) {}

BoundingBoxEditor::~BoundingBoxEditor() = default;

// ---- coordinates -------------------------------------------------------------------------------------

Coord2d<float> BoundingBoxEditor::ToCanvas(float x, float y) const
{
    if (!mViewport)
        return Coord2d<float>(x, y);
    double ox = 0.0, oy = 0.0;
    mViewport->GetMapper().inverse.Map(double(x), double(y), &ox, &oy);
    return Coord2d<float>(float(ox), float(oy));
}

Coord2d<float> BoundingBoxEditor::ToView(const Coord2d<float>& p) const
{
    if (!mViewport)
        return p;
    double ox = 0.0, oy = 0.0;
    mViewport->GetMapper().forward.Map(double(p.x), double(p.y), &ox, &oy);
    return Coord2d<float>(float(ox), float(oy));
}

float BoundingBoxEditor::ViewScale() const
{
    // Callers divide by this value, so a zero, negative or NaN scale is replaced by 1.
    const float s = mViewport ? mViewport->GetScale() : 1.0f;
    return s > 0.0f ? s : 1.0f;
}

Coord2d<float> BoundingBoxEditor::Pointer() const
{
    return mMouse ? ToCanvas(mMouse->pos.x, mMouse->pos.y) : Coord2d<float>();
}

Coord2d<float> BoundingBoxEditor::PreviousPointer() const
{
    return mMouse ? ToCanvas(mMouse->pos_prev.x, mMouse->pos_prev.y) : Coord2d<float>();
}

std::shared_ptr<Coord2d<float>> BoundingBoxEditor::GetPointerPosition() const
{
    return std::make_shared<Coord2d<float>>(Pointer());
}

// ---- layout ------------------------------------------------------------------------------------------

BoundingBox<float> BoundingBoxEditor::GetBoundingBox() const
{
    return mObject ? mObject->GetBoundingBox() : BoundingBox<float>();
}

void BoundingBoxEditor::Update(float x0, float y0, float x1, float y1)
{
    // An inverted box is a request for the object's own box. If that one is inverted or NaN as
    // well, the handles stay empty.
    if (x0 > x1 || y0 > y1) {
        const BoundingBox<float> b = GetBoundingBox();
        x0 = b.x0;
        y0 = b.y0;
        x1 = b.x1;
        y1 = b.y1;
    }
    mHandles.clear();
    // An object without points has no frame: nothing to hit, drag or draw.
    if (!(x0 <= x1 && y0 <= y1))
        return;
    // 0.010416667 is 1/96: at 96 dpi the margin equals mHandleMargin, at 192 dpi it is twice that.
    const float m = float(DpiManager::Instance().GetDpi()) * mHandleMargin * 0.010416667f;
    const float X0 = x0 - m, Y0 = y0 - m, X1 = x1 + m, Y1 = y1 + m;
    const float cx = (X0 + X1) * 0.5f, cy = (Y0 + Y1) * 0.5f;
    // The order is fixed and other methods index by it: corners 0 to 3 row by row, 4 the centre,
    // then the middles of the top, right, bottom and left edges as 5 to 8. A box (0, 0, 100, 50)
    // with margin 10 gives corner 0 at (-10, -10), corner 3 at (110, 60) and the centre at (50,
    // 25).
    mHandles = {{X0, Y0}, {X1, Y0}, {X0, Y1}, {X1, Y1}, {cx, cy}};
    mPivot = mHandles[4];
    if (!mNoEdgeHandles)
        mHandles.insert(mHandles.end(), {{cx, Y0}, {X1, cy}, {cx, Y1}, {X0, cy}});
}

// Lays the frame out along the object's turned axes: it takes the object's box turned back by
// mAngle, builds an upright frame around the origin, then turns the handles forward and moves them
// to (cx, cy).
void BoundingBoxEditor::UpdateRotated(float cx, float cy, float margin)
{
    if (!mObject)
        return;
    const Coord2d<int> c{int(cx), int(cy)};
    const BoundingBox<float> b0 = mObject->GetRotatedBoundingBox(-mAngle, c, false);
    const float d = bbox_editor_length((b0.x0 + b0.x1) * 0.5f, (b0.y0 + b0.y1) * 0.5f);
    // A margin of 0.01 or less selects the distance of b0's midpoint from the origin: a midpoint
    // of (3, 4) pads each side by 5.
    const float pad = margin > 0.01f ? margin : d;
    const BoundingBox<float> b1 = mObject->GetRotatedBoundingBox(-mAngle, c, true);
    // Caught before padding, which could make an inverted box look valid; one that stayed inverted
    // would make Update fall back to the object's unturned box.
    if (!(b1.x0 <= b1.x1 && b1.y0 <= b1.y1)) {
        mHandles.clear();
        return;
    }
    Update(b1.x0 - pad, b1.y0 - pad, b1.x1 + pad, b1.y1 + pad);
    for (Coord2d<float>& p : mHandles) {
        const Coord2d<float> r = bbox_editor_turn(mAngle, p.x, p.y);
        p = Coord2d<float>(r.x + cx, r.y + cy);
    }
    // Update stored the pivot before the handles were turned, so it is taken again.
    if (mHandles.size() >= 5)
        mPivot = mHandles[4];
}

void BoundingBoxEditor::Update()
{
    const BoundingBox<float> b = GetBoundingBox();
    Update(b.x0, b.y0, b.x1, b.y1);
    // The upright layout above serves to find a centre; the frame is then rebuilt around it at the
    // current angle.
    if (mHandles.size() >= 5)
        UpdateRotated(mHandles[4].x, mHandles[4].y, 0.0f);
}

Coord2d<float> BoundingBoxEditor::GetCenter() const
{
    // Worked out from the corners and not read from handle 4, which the user may have dragged
    // elsewhere.
    if (mHandles.size() < 4)
        return Coord2d<float>();
    float minX = mHandles[0].x, maxX = minX, minY = mHandles[0].y, maxY = minY;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, mHandles[std::size_t(i)].x);
        maxX = std::max(maxX, mHandles[std::size_t(i)].x);
        minY = std::min(minY, mHandles[std::size_t(i)].y);
        maxY = std::max(maxY, mHandles[std::size_t(i)].y);
    }
    return Coord2d<float>((minX + maxX) * 0.5f, (minY + maxY) * 0.5f);
}

void BoundingBoxEditor::Translate(float dx, float dy)
{
    for (std::size_t i = 0; i < mHandles.size(); ++i) {
        // A centre handle that was dragged away keeps its place on the canvas while the frame
        // moves.
        if (i == 4 && !mCenterAttached)
            continue;
        mHandles[i] = mHandles[i] + Coord2d<float>(dx, dy);
    }
    if (mObject)
        mObject->Translate(dx, dy);
}

float BoundingBoxEditor::GetFrameLength(int axis) const
{
    if (mHandles.size() < 4)
        return 0.0f;
    return axis == 0 ? FrameWidth() : FrameHeight();
}

bool BoundingBoxEditor::SetFrameLength(int axis, float length)
{
    const float old = GetFrameLength(axis);
    // Written as a negated comparison so that NaN is refused too. A nearly flat frame is refused
    // because no factor can bring it to a given length.
    if (old < 1e-3f || !(length >= 1.0f) || !std::isfinite(length))
        return false;
    // Ratios here are old over new, and coordinates are divided by them: from 200 to 100 the ratio
    // is 2, and a point 60 along the axis moves to 30.
    const float ratio = old / length;
    // Copied by value, because the loop overwrites handle 0 while the pivot is still needed.
    const Coord2d<float> pivot = mHandles[0];
    const float w = FrameWidth(), h = FrameHeight();
    for (Coord2d<float>& p : mHandles) {
        Coord2d<float> u = bbox_editor_turn(-mAngle, p.x - pivot.x, p.y - pivot.y);
        if (axis == 0)
            u.x /= ratio;
        else
            u.y /= ratio;
        p = pivot + bbox_editor_turn(mAngle, u.x, u.y);
    }
    AccumulateScales(w, h);
    if (mObject)
        mObject->ScaleAxis(ratio, axis, mAngle, pivot.x, pivot.y);
    return true;
}

void BoundingBoxEditor::Turn(float radians)
{
    if (mHandles.size() < 4 || !std::isfinite(radians))
        return;
    const Coord2d<float> c = GetCenter();
    for (Coord2d<float>& p : mHandles)
        p = c + bbox_editor_turn(radians, p.x - c.x, p.y - c.y);
    mAngle += radians;
    if (mObject)
        mObject->ScaleRotate(1.0f, radians, c.x, c.y);
}

bool BoundingBoxEditor::Contains(const Coord2d<float>& p) const
{
    if (mHandles.size() < 4)
        return false;
    // Corners 3 and 2 change places so that the list runs around the outline; in index order the
    // sides would cross.
    const Coord2d<float> q[] = {mHandles[0], mHandles[1], mHandles[3], mHandles[2]};
    bool inside = false;
    // Counts the sides that a horizontal ray from the point crosses; an odd count means inside.
    // The first test drops level sides, so the division by their height is never by zero.
    for (int i = 0, j = 3; i < 4; j = i++) {
        if ((q[i].y >= p.y) != (q[j].y >= p.y) &&
            q[i].x + (q[j].x - q[i].x) * (p.y - q[i].y) / (q[j].y - q[i].y) >= p.x)
            inside = !inside;
    }
    return inside;
}

// ---- hit test ----------------------------------------------------------------------------------------

int BoundingBoxEditor::RingHitTest(float x, float y, int halfWidth, int radius) const
{
    if (mHandles.size() < 5)
        return -1;
    const float d4 = bbox_editor_squared(Coord2d<float>(x, y), mHandles[4]);
    // The band is measured on squared distances: radius 50 and halfWidth 30 accept 1600 to 3400,
    // that is distances from 40 to about 58.3.
    const float outer = float(radius * radius + halfWidth * halfWidth);
    const float inner = float(radius * radius - halfWidth * halfWidth);
    return outer >= d4 && d4 >= inner ? 9 : -1;
}

int BoundingBoxEditor::HandleAt(int handleSize)
{
    if (mHandles.size() < 5)
        return -1;
    const float s = ViewScale();
    // The pointer is in canvas units, so screen sizes are divided by the zoom: 8 pixels at scale 2
    // reach 4 units.
    const float r = float(DpiManager::Scale(handleSize)) / s;
    const Coord2d<float> P = Pointer();
    const float d4 = bbox_editor_squared(P, mHandles[4]);
    const bool near = mMovableCenter && (2.0f * r) * (2.0f * r) > d4;
    int nearest = -1;
    float dmin = 0.0f;
    for (std::size_t i = 0; i < mHandles.size(); ++i) {
        const float d = bbox_editor_squared(P, mHandles[i]);
        // The strict comparison gives ties to the lower index, so where handles of a flat frame
        // coincide a corner wins over an edge.
        if (nearest < 0 || d < dmin) {
            nearest = int(i);
            dmin = d;
        }
    }
    const bool ringHit = RingHitTest(P.x, P.y, int(5.0f * r), int(50.0f / s)) == 9;
    // In this mode the move starts from the pivot spot alone, which is tested ahead of the
    // handles, and the frame's interior yields no hit.
    if (mPivotGrab) {
        if (r * r > bbox_editor_squared(P, mPivot))
            return 10;
        if (r * r > dmin)
            return nearest;
        if (mNoRotationRing)
            return -1;
        return ringHit ? 9 : -1;
    }
    // Without pivot grabbing the order is a handle in reach, the movable centre at twice the
    // reach, the ring, then the interior as 10. The interior has to be last because it would hide
    // the others.
    if (r * r > dmin)
        return nearest;
    if (near)
        return 4;
    if (ringHit && !mNoRotationRing)
        return 9;
    return Contains(P) ? 10 : -1;
}

int BoundingBoxEditor::OppositeHandle(int index)
{
    // Corners pair diagonally (0 with 3, 1 with 2), edges across the frame (5 with 7, 6 with 8),
    // and the centre with itself.
    static const int opposite[] = {3, 2, 1, 0, 4, 7, 8, 5, 6};
    return index >= 0 && index <= 8 ? opposite[index] : -1;
}

// ---- pointer entry -----------------------------------------------------------------------------------

int BoundingBoxEditor::MousePress(int handleSize)
{
    if (mHandles.size() < 5)
        return -1;
    const bool held = mMouse && mMouse->button_pressed == Mouse::BUTTON_LEFT;
    // mButtonHeld still describes the previous call here, so the first call with the button down
    // gives false and later ones true. The drag steps use this to hold back the first movement.
    if (held)
        mContinuingDrag = mButtonHeld;
    mButtonHeld = held;
    if (!held) {
        // The handle is chosen only while the button is up, so a drag keeps its handle even when
        // the pointer leaves it.
        mHandleIndex = HandleAt(handleSize);
        mDragging = false;
        mGrabOffset = mHandles[0] - Pointer();
        if (mSnapHandler)
            mSnapHandler->ClearSnapped();
        return mHandleIndex;
    }
    if (mHandleIndex < 0)
        return mHandleIndex;
    // A frame without edge handles (or one rebuilt since the hover) has no such handle any more.
    if (mHandleIndex <= 8 && std::size_t(mHandleIndex) >= mHandles.size())
        return mHandleIndex;
    // Taken again on each call, since the previous step may have moved the handles. Unless the
    // centre is the pivot, the handle across stays fixed: dragging corner 0 scales about corner 3.
    mPivot = mHandles[4];
    mDragging = true;
    if (!mPivotAtCenter && mHandleIndex <= 8 && mHandleIndex != 4)
        mPivot = mHandles[std::size_t(OppositeHandle(mHandleIndex))];
    switch (mHandleIndex) {
    case 0:
    case 1:
    case 2:
    case 3:
        if (mCornerMode == 0)
            DragRotateScale(true, true, true);
        else if (mCornerMode == 1)
            DragRotateScale(true, true, false);
        else if (mCornerMode == 2)
            DragRotateScale(true, false, true);
        break;
    case 4:
        if (mMovableCenter)
            DragCenter();
        else
            DragMove();
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        DragEdge();
        break;
    case 9:
        // The ring turns the frame's axes and leaves the object alone: with apply false, the frame
        // is laid out around the unchanged object at the new angle.
        DragRotateScale(false, true, false);
        mDragging = false;
        break;
    case 10:
        DragMove();
        break;
    default:
        break;
    }
    return mHandleIndex;
}

int BoundingBoxEditor::GetCursorShape()
{
    // The shape is frozen while the button is down, so it does not flicker during a drag, unless a
    // refresh was requested.
    if (mButtonHeld && !mCursorRefresh)
        return mCursorId;
    int id = mCursorId;
    const int i = mHandleIndex;
    if (i == -1) {
        id = 3;
    } else if (i >= 0 && i <= 3) {
        if (mCornerMode == 0)
            id = 13;
        else if (mCornerMode == 1)
            id = 19;
        else if (mCornerMode == 2)
            id = i == 0 || i == 3 ? 16 : 17;
    } else if (i == 4) {
        if (mMovableCenter)
            id = 21;
    } else if (i >= 5 && i <= 8 && mHandles.size() >= 9) {
        float minY = mHandles[5].y, maxY = minY;
        for (std::size_t k = 6; k <= 8; ++k) {
            minY = std::min(minY, mHandles[k].y);
            maxY = std::max(maxY, mHandles[k].y);
        }
        const float y = mHandles[std::size_t(i)].y;
        // The highest and lowest edge handles as they now lie share one shape, the other two the
        // other one, so the choice follows a turned frame. Exact comparison works because minY and
        // maxY are copies of these values.
        id = y == minY || y == maxY ? 14 : 15;
    } else if (i == 9) {
        id = 13;
    } else if (i == 10) {
        id = 12;
    }
    mCursorId = id;
    mCursorRefresh = false;
    return id;
}

// ---- drag steps --------------------------------------------------------------------------------------

float BoundingBoxEditor::FrameWidth() const
{
    return bbox_editor_distance(mHandles[0], mHandles[1]);
}

float BoundingBoxEditor::FrameHeight() const
{
    return bbox_editor_distance(mHandles[1], mHandles[3]);
}

// Call after the handles have changed, with the lengths from before: a width going from 100 to 150
// multiplies mScaleX by 1.5. Lengths carry no sign, so mirroring does not show in these factors.
void BoundingBoxEditor::AccumulateScales(float oldWidth, float oldHeight)
{
    // A frame flat on one axis has no ratio there: dividing by its length would store NaN.
    if (oldWidth >= 1e-6f)
        mScaleX *= FrameWidth() / oldWidth;
    if (oldHeight >= 1e-6f)
        mScaleY *= FrameHeight() / oldHeight;
    mSurfaceScale = mScaleX * mScaleY;
}

void BoundingBoxEditor::DragMove()
{
    // The step is where corner 0 should be minus where it is. With corner 0 at (10, 10), a grab
    // offset of (-20, -30) and the pointer at (35, 42), it is (5, 2). Measuring from the grab
    // point keeps earlier snap corrections from adding up.
    Coord2d<float> d = Pointer() + mGrabOffset - mHandles[0];
    if (mSnapHandler)
        d = mSnapHandler->SnapMoveOffset(d);
    // The first event shows the guides only.
    if (!mContinuingDrag)
        return;
    for (std::size_t i = 0; i < mHandles.size(); ++i) {
        if (i == 4 && !mCenterAttached)
            continue;
        mHandles[i] = mHandles[i] + d;
    }
    if (mObject)
        mObject->Translate(d.x, d.y);
}

void BoundingBoxEditor::DragEdge()
{
    const int i = mHandleIndex;
    if (i < 5 || i > 8 || mHandles.size() < 9)
        return;
    // The top and bottom handles stretch along the frame's y axis, the side handles along x.
    const int axis = i == 5 || i == 7 ? 1 : 0;
    Coord2d<float> P = Pointer();
    if (mSnapHandler)
        P = P + (axis == 1 ? mSnapHandler->SnapPointOffsetY() : mSnapHandler->SnapPointOffsetX());
    if (!mContinuingDrag)
        return;
    // Reference lines for handles 5 to 8: lineAway names the opposite edge, lineCentre the middle
    // line parallel to the dragged edge.
    static const int lineAway[4][2] = {{2, 3}, {2, 0}, {0, 1}, {3, 1}};
    static const int lineCentre[4][2] = {{6, 8}, {5, 7}, {6, 8}, {5, 7}};
    const int(&line)[2] = mPivotAtCenter ? lineCentre[i - 5] : lineAway[i - 5];
    Coord2d<float> a = mHandles[std::size_t(line[0])], b = mHandles[std::size_t(line[1])];
    if (bbox_editor_distance(a, b) < 1e-6f) {
        // A flat frame's reference handles coincide: the line runs through the pivot along the
        // frame's other axis instead.
        const Coord2d<float> dir =
            axis == 0 ? bbox_editor_turn(mAngle, 0.0f, 1.0f) : bbox_editor_turn(mAngle, 1.0f, 0.0f);
        a = mPivot;
        b = mPivot + dir;
    }
    const Coord2d<float> h = mHandles[std::size_t(i)];
    // The lower limit of 0.01 keeps the ratio finite when the pointer or the handle lies on the
    // reference line.
    const float dp = std::max(point_line_distance(a.x, a.y, b.x, b.y, P.x, P.y), 0.01f);
    const float dh = std::max(point_line_distance(a.x, a.y, b.x, b.y, h.x, h.y), 0.01f);
    const int sign = same_side_of_line(P.x, P.y, h.x, h.y, a.x, a.y, b.x, b.y) ? 1 : -1;
    mMirrorSign *= sign;
    // A handle 100 from the line with the pointer at 50 gives 2, which halves the frame. A pointer
    // beyond the line makes the ratio negative, which mirrors the frame.
    const float ratio = float(sign) * dh / dp;
    const float w = FrameWidth(), hh = FrameHeight();
    for (Coord2d<float>& p : mHandles) {
        // Turned back into the frame's own axes first, so that the stretch follows the turned
        // edges and not the canvas axes.
        Coord2d<float> u = bbox_editor_turn(-mAngle, p.x - mPivot.x, p.y - mPivot.y);
        if (axis == 0)
            u.x /= ratio;
        else
            u.y /= ratio;
        p = mPivot + bbox_editor_turn(mAngle, u.x, u.y);
    }
    AccumulateScales(w, hh);
    if (mObject)
        mObject->ScaleAxis(ratio, axis, mAngle, mPivot.x, mPivot.y);
}

void BoundingBoxEditor::DragRotateScale(bool apply, bool rotate, bool scale)
{
    if (mHandles.size() < 5)
        return;
    const Coord2d<float> P = Pointer(), Q = PreviousPointer();
    const Coord2d<float> pivot = mPivot;
    float delta = 0.0f;
    if (rotate) {
        // The pointer's angle around the pivot now minus the one before. Where atan2 wraps, the
        // difference is off by a full turn, which gives the same rotation.
        delta = float(std::atan2(double(pivot.y - P.y), double(pivot.x - P.x))) -
                float(std::atan2(double(pivot.y - Q.y), double(pivot.x - Q.x)));
        mAngle += delta;
    }
    float ratio = 1.0f;
    if (scale) {
        // Previous distance over present one: from 50 to 100 gives 0.5, and dividing by it doubles
        // the frame. The 0.1 limits prevent a zero or endless ratio at the pivot.
        ratio =
            std::max(bbox_editor_distance(pivot, Q), 0.1f) / std::max(bbox_editor_distance(pivot, P), 0.1f);
        // When only scaling, a pointer that passes the pivot horizontally gives a negative ratio,
        // which flips the frame on both axes.
        if (!rotate && ((Q.x - pivot.x < 0.0f) != (P.x - pivot.x < 0.0f)))
            ratio = -ratio;
    }
    const float w = FrameWidth(), h = FrameHeight();
    for (Coord2d<float>& p : mHandles) {
        const float x = (p.x - pivot.x) / ratio, y = (p.y - pivot.y) / ratio;
        p = pivot + bbox_editor_turn(delta, x, y);
    }
    AccumulateScales(w, h);
    if (apply) {
        if (mObject)
            mObject->ScaleRotate(ratio, delta, pivot.x, pivot.y);
    } else {
        UpdateRotated(pivot.x, pivot.y, 0.0f);
    }
}

void BoundingBoxEditor::DragCenter()
{
    const int rr = int(float(DpiManager::Scale(24)) / ViewScale());
    const Coord2d<float> C = GetCenter();
    const Coord2d<float> P = Pointer();
    // Near the frame's middle the pivot jumps back to it and is attached again, so it travels with
    // later moves. Farther out it follows the pointer and is detached.
    if (float(rr * rr) > bbox_editor_squared(P, C)) {
        mHandles[4] = C;
        mCenterAttached = true;
        if (mSnapHandler)
            mSnapHandler->ClearSnapped();
    } else if (mContinuingDrag) {
        // Stored before snapping, because the handler reads and corrects handle 4 in place.
        mHandles[4] = P;
        mCenterAttached = false;
        if (mSnapHandler)
            mSnapHandler->SnapPivotInPlace();
    } else if (mSnapHandler) {
        // On the first event the guides are shown; the returned correction is not used, so the
        // pivot stays put.
        mSnapHandler->SnapPivotOffset();
    }
}

// ---- drawing -----------------------------------------------------------------------------------------

void BoundingBoxEditor::Draw(QPainter* painter)
{
    if (!painter)
        return;
    if (mSnapHandler && mButtonHeld)
        mSnapHandler->DrawSnapLines(painter);
    DrawOutline(painter);
    if (!mNoRotationRing)
        DrawRotationRing(painter, 50);
    DrawHandles(painter);
}

void BoundingBoxEditor::DrawOutline(QPainter* painter)
{
    if (!painter || mHandles.size() < 4)
        return;
    painter->save();
    QPen pen = painter->pen();
    pen.setColor(mOutlineColor);
    painter->setPen(pen);
    QPainterPath path;
    const int order[] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k) {
        const Coord2d<float> v = ToView(mHandles[std::size_t(order[k])]);
        if (k == 0)
            path.moveTo(v.x, v.y);
        else
            path.lineTo(v.x, v.y);
    }
    path.closeSubpath();
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

void BoundingBoxEditor::DrawRotationRing(QPainter* painter, int radius)
{
    if (!painter || mHandles.size() < 5)
        return;
    // Loaded on the first drawing, when the application object that QPixmap needs already exists.
    static const QPixmap key(":/cursors/snap_key.png");
    const Coord2d<float> c = ToView(mHandles[4]);
    float t = 0.0f;
    // 42 dots 0.15 radians apart run from 0 to 6.15, just short of a full circle. The radius is in
    // view pixels, so the ring keeps its size at any zoom.
    for (int step = 0; step < 42; ++step, t += 0.15f) {
        const int ox = int(std::sin(double(t - mAngle)) * radius);
        const int oy = int(std::cos(double(t - mAngle)) * radius);
        // The window is one step wide and catches a single dot, t = 3.15. At angle 0 that is the
        // top of the ring, and it turns with mAngle to show the frame's direction.
        if (t >= 3.0715928f && t < 3.2215927f) {
            const QRect target(int(c.x + float(ox) - 4.0f) + 1, int(c.y + float(oy) - 4.0f) + 1, 8, 8);
            bbox_editor_draw_marker(painter, key, target);
        } else {
            painter->drawPoint(int(c.x + float(ox)), int(c.y + float(oy)));
        }
    }
}

void BoundingBoxEditor::DrawHandles(QPainter* painter)
{
    if (!painter || mHandles.empty())
        return;
    static const QPixmap key(":/cursors/snap_key.png");
    static const QPixmap centre(":/cursors/snap_center.png");
    for (std::size_t i = 0; i < mHandles.size(); ++i) {
        const Coord2d<float> v = ToView(mHandles[i]);
        if (i == 4) {
            if (mShowCenterCross) {
                painter->save();
                QPen pen = painter->pen();
                pen.setColor(mOutlineColor);
                pen.setWidthF(1.0);
                painter->setPen(pen);
                // The cross marks the frame's true middle and the marker below marks handle 4, so
                // the two separate once the pivot is dragged away.
                const Coord2d<float> g = ToView(GetCenter());
                painter->drawLine(QPointF(g.x, g.y - 5.0f), QPointF(g.x, g.y + 5.0f));
                painter->drawLine(QPointF(g.x - 5.0f, g.y), QPointF(g.x + 5.0f, g.y));
                painter->restore();
            }
            bbox_editor_draw_marker(painter, centre, QRect(int(v.x - 6.0f), int(v.y - 6.0f), 13, 13));
            continue;
        }
        // Starting 3 pixels up and left centres the 7-pixel marker on the handle, as 6 does for
        // the 13-pixel one above.
        bbox_editor_draw_marker(painter, key, QRect(int(v.x - 3.0f), int(v.y - 3.0f), 7, 7));
    }
}
