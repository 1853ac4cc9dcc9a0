/*
 * Turns mouse, touch, key and gesture input on the canvas widget into changes of one transform
 * from content to canvas, and hands the result to the content's behaviour. Open stores the content
 * and the view mappers; eventFilter then routes the input. A press goes to BeginDrag, which
 * records the starting transform, the handle hit and the angle; moves go to ApplyDrag, which
 * computes from that record; a release goes to ResetDragState, which reports and clears it.
 * Two-finger gestures collect in mGestureTransform until FoldGesture merges it into mTransform.
 * Confirm, Cancel and the next press after one outside end the session through Close.
 */
#include "qt/canvas/transform_overlay_interface.h"

#include "qt/canvas/selection_overlay.h"
#include "qt/dialogs/dialog_preferences_page_tools.h"

#include "core/exec_in_thread.h"
#include "core/settings.h"
#include "model/layers/canvas.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/two_finger_gesture.h"
#include "qt/widgets/cursors.h"
#include "view/viewport.h"

#include <QApplication>
#include <QCursor>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace {

// 180 divided by pi in single precision, so it departs from the double value at the sixth decimal.
// The start and the current angle of a rotation both use it.
constexpr double kTransformOverlayRadToDeg = 57.29577791868205;

// Zero counts as positive, so a handle level with its pivot has a defined side.
int transform_overlay_sign(double v)
{
    return v < 0.0 ? -1 : 1;
}

double transform_overlay_nearest(double v)
{
    return std::round(v); // halves away from zero
}

// Halves upward, as pointer positions are taken.
double transform_overlay_half_up(double v)
{
    // -2.5 becomes -2 here, but -3 in transform_overlay_nearest. Halves thus move the same way on
    // both sides of zero.
    return std::floor(v + 0.5);
}

// An exact comparison: 0, 90, -90 and 270 pass, 89.999 does not. Only at such angles do the
// content's edges run along the pixel grid, so only then does a drag round to whole pixels.
bool transform_overlay_quarter_turn(double degrees)
{
    return std::fmod(degrees, 90.0) == 0.0;
}

QPointF transform_overlay_map(const AffineTransformMapper::Matrix& m, QPointF p)
{
    double x = 0.0, y = 0.0;
    m.Map(p.x(), p.y(), &x, &y);
    return QPointF(x, y);
}

// The process-wide Alt state of drags, first taken from the overlay's own.
bool& transform_overlay_remembered_alt()
{
    static bool alt = false;
    return alt;
}
bool& transform_overlay_alt_known()
{
    static bool known = false;
    return known;
}

} // namespace

// ---- snap handler ------------------------------------------------------------------------------------

TransformOverlayInterface::OverlaySnapHandler::OverlaySnapHandler(Viewport* viewport,
                                                                  TransformOverlayInterface* overlay)
    : SnapHandlerInterface(viewport, 10.0f), mpOverlay(overlay)
{
}

// A handler without a viewport passes a null canvas on.
std::vector<float> TransformOverlayInterface::OverlaySnapHandler::Targets(bool xAxis) const
{
    return canvas_snap_targets(mpViewport ? mpViewport->GetCanvas() : nullptr, xAxis);
}

std::vector<float> TransformOverlayInterface::OverlaySnapHandler::GetTargetsX()
{
    return Targets(true);
}

std::vector<float> TransformOverlayInterface::OverlaySnapHandler::GetTargetsY()
{
    return Targets(false);
}

// Tells the snap handler which canvas points may snap, depending on the handle being dragged.
// Rotation and the state without a drag give an empty list. It reads mHit and mPointerPos, so both
// must be up to date before a snap offset is requested.
SnappedObjects TransformOverlayInterface::OverlaySnapHandler::GetSnappedObjects()
{
    SnappedObjects objects;
    const int kind = mpOverlay->mHit.kind;
    if (kind == TransformHandleKind::CornerPrimary || kind == TransformHandleKind::CornerSecondary ||
        kind == TransformHandleKind::EdgeLeftRight || kind == TransformHandleKind::EdgeTopBottom) {
        // The pointer itself is what snaps while a handle is dragged.
        const QPointF q = mpOverlay->ToCanvas(mpOverlay->mPointerPos);
        objects.push_back(
            std::make_shared<SnappedCoord2dF>(std::make_shared<Coord2d<float>>(float(q.x()), float(q.y()))));
    } else if (kind == TransformHandleKind::Move) {
        // Uses the current transform, not the one at the press, because ApplyDrag asks for an
        // offset counted from the current translation.
        const AffineTransformMapper m = mapper_of(mpOverlay->GetTransform());
        for (const QPointF& p : mPoints) {
            const QPointF c = transform_overlay_map(m.forward, p);
            objects.push_back(std::make_shared<SnappedCoord2dF>(
                std::make_shared<Coord2d<float>>(float(c.x()), float(c.y()))));
        }
    }
    return objects;
}

// ---- lifecycle ---------------------------------------------------------------------------------------

bool TransformOverlayInterface::sTwoFingerGestureSeen = false;

TransformOverlayInterface::TransformOverlayInterface(GLWidget* canvasWidget) : GLWidgetOverlay(canvasWidget)
{
    // One finger drags the handles as the mouse does.
    mTouchHandler.onPress = [this](QTouchEvent* e) { HandlePress(nullptr, e); };
    mTouchHandler.onMove = [this](QTouchEvent* e) { HandleMove(nullptr, e); };
    mTouchHandler.onRelease = [this](QTouchEvent* e) { FinishTransformation(nullptr, e); };
    // A second finger before the drag was confirmed hands the touch to the gestures: the content keeps
    // the transform reached so far.
    mTouchHandler.onCancel = [this](QTouchEvent*) {
        if (mpSnapHandler)
            mpSnapHandler->ClearSnapped();
        // Clears the drag without signals. The gesture that takes over clears mTransformTouched
        // when it finishes and reports through FoldGesture.
        ResetDragState(false);
    };
    setFocusPolicy(Qt::ClickFocus);
    // Shift turns the content in the Tools page's steps.
    mLockingAngle = DialogPreferencesPageTools::GetLockingAngle();
    // The canvas widget receives the pointer; the overlay takes it through its filter.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    // Starts the overlay hidden. Nothing can be connected to Closed yet.
    Close();
}

// The viewport's callback captures this, so it is removed first. With an expired handle there is
// nothing to remove, and mpViewport is left alone.
TransformOverlayInterface::~TransformOverlayInterface()
{
    if (mpViewport && !mViewCallback.expired())
        mpViewport->RemoveChangedCallback(mViewCallback);
}

// Starts a session. The content, mappers and transform are all stored before UpdateGeometry, which
// may refit the transform; the callbacks run after it and so see the final one.
void TransformOverlayInterface::Open(const std::shared_ptr<TransformBehaviour>& behaviour, Viewport* viewport,
                                     const AffineTransformMapper& canvasToView,
                                     const AffineTransformMapper& viewToCanvas,
                                     const AffineTransform& transform)
{
    if (!behaviour || !behaviour->HasContent()) {
        // mBehaviour still holds the earlier content here, so this cancels the session that was
        // open, not the content just passed in.
        Cancel();
        return;
    }
    // Created on the first Open and kept, so the setting is read once and later switches come
    // through SetSnapToCanvas. It has to exist before UpdateGeometry, which gives it the points.
    if (!mpSnapHandler) {
        mpSnapHandler = std::make_unique<OverlaySnapHandler>(viewport, this);
        Settings settings;
        settings.beginGroup("mainwindow");
        mpSnapHandler->mEnabled = settings.value("snap_to_canvas", true).toBool();
    }
    // Opening again on the same viewport keeps the existing registration; a second one would
    // update the mappers twice for each change.
    if (viewport && viewport != mpViewport) {
        if (mpViewport && !mViewCallback.expired())
            mpViewport->RemoveChangedCallback(mViewCallback);
        mpViewport = viewport;
        // A callback may still be waiting in a thread's queue when the overlay is destroyed. The
        // weak copy of mAlive lets it return before it uses this.
        std::weak_ptr<int> alive = mAlive;
        mViewCallback = viewport->AddChangedCallback(
            thread(),
            [this, alive, viewport]() {
                if (alive.expired())
                    return;
                const AffineTransformMapper m = viewport->GetMapper();
                SetViewMappers(m, m.Inverted());
            },
            false);
    }
    mBehaviour = behaviour;
    mPressedOutside = false;
    mCanvasToView = canvasToView;
    mViewToCanvas = viewToCanvas;
    mTransform = transform;
    mGestureTransform = AffineTransform();
    UpdateGeometry(viewport);
    RunTransformationCallbacks();
    std::weak_ptr<int> alive = mAlive;
    // Qt widgets may be touched only in the application's thread, and Open may run in another.
    // Listeners of Opened therefore find the overlay already shown.
    exec_in_thread(
        QApplication::instance() ? QApplication::instance()->thread() : thread(),
        [this, alive]() {
            if (alive.expired())
                return;
            setFocus(Qt::OtherFocusReason);
            show();
            emit Opened();
        },
        true, "");
}

// Both mappers change together. Painting goes through one and pointer positions through the other,
// so they have to remain inverses, or the handles would be drawn in one place and grabbed in
// another.
void TransformOverlayInterface::SetViewMappers(const AffineTransformMapper& canvasToView,
                                               const AffineTransformMapper& viewToCanvas)
{
    mCanvasToView = canvasToView;
    mViewToCanvas = viewToCanvas;
    Repaint();
}

void TransformOverlayInterface::Confirm()
{
    // Close leaves mBehaviour set, so without this test a confirm on a hidden overlay would apply
    // the same content again.
    if (isVisible())
        ConfirmTransformation();
}

// Does not test visibility itself; Confirm, the Return key and the press after an outside press
// check it before they call.
void TransformOverlayInterface::ConfirmTransformation()
{
    if (mBehaviour)
        mBehaviour->Confirm(mapper_of(GetTransform()));
    Close();
}

// Works on a hidden overlay too: Open uses it to drop an earlier session.
void TransformOverlayInterface::Cancel()
{
    if (mBehaviour)
        mBehaviour->Cancel();
    Close();
}

// The common end of confirm and cancel. mBehaviour and mTransform keep their values until the next
// Open replaces them.
void TransformOverlayInterface::Close()
{
    // A closed overlay swallows no later press on the canvas.
    mPressedOutside = false;
    // The canvas takes the focus back, so that keys reach it once the overlay is gone.
    if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    hide();
    emit Closed();
}

void TransformOverlayInterface::FinishTransformation(QMouseEvent*, QTouchEvent*)
{
    // On locked content BeginDrag sets only mTransformTouched, so that flag is all there is to
    // take back.
    if (mBehaviour && mBehaviour->mLocked) {
        mTransformTouched = false;
        if (mpSnapHandler)
            mpSnapHandler->ClearSnapped();
        return;
    }
    ResetDragState(true);
    if (mpSnapHandler)
        mpSnapHandler->ClearSnapped();
}

// Ends a drag and makes the current transform the new starting point. With notify,
// TransformationChanged is sent only if the transform differs from the start, and
// TransformationFinished whenever something was pressed. A click without movement therefore sends
// only the second.
void TransformOverlayInterface::ResetDragState(bool notify)
{
    if (mBehaviour && mBehaviour->mLocked) {
        if (notify)
            mTransformTouched = false;
        return;
    }
    // Has to come before the next assignment, which makes the two transforms equal.
    if (notify && mTransform != mDragStartTransform)
        emit TransformationChanged();
    mDragStartTransform = mTransform;
    mContentToCanvas = AffineTransformMapper();
    mCanvasToContent = AffineTransformMapper();
    // An empty hit is what marks the drag as over: GetHandleKind goes back to testing under the
    // cursor, and ApplyDrag finds no case to run.
    mHit = HandleHit();
    mDragOffset = QPointF();
    mDragStartAngle = 0.0;
    mInitialSigns[0] = mInitialSigns[1] = 1;
    if (notify && mTransformTouched) {
        emit TransformationFinished();
        mTransformTouched = false;
    }
    Repaint();
}

void TransformOverlayInterface::AddTransformationCallback(QThread* thread,
                                                          const std::function<void()>& callback)
{
    mTransformationCallbacks.Add(thread, callback);
}

// Open, drags, gestures and changes of width, height or angle come through here. SetContentsX,
// SetContentsY and Flip only repaint.
void TransformOverlayInterface::RunTransformationCallbacks()
{
    mTransformationCallbacks.Process("");
}

// This and the next two are hooks for subclasses. As they stand, no handle is painted or hit, so a
// press leaves the transform as it is.
void TransformOverlayInterface::UpdateGeometry(Viewport*) {}

void TransformOverlayInterface::PaintHandles(QPainter*, const AffineTransformMapper&) {}

HandleHit TransformOverlayInterface::HitTestHandles(QPointF, const AffineTransformMapper&,
                                                    const AffineTransformMapper&,
                                                    const AffineTransformMapper&,
                                                    const AffineTransformMapper&) const
{
    return HandleHit();
}

// Pointer positions are in view pixels, while the transform works in canvas pixels, so drag and
// gesture positions pass through here.
QPointF TransformOverlayInterface::ToCanvas(QPointF view) const
{
    return transform_overlay_map(mViewToCanvas.forward, view);
}

// ---- numeric contents --------------------------------------------------------------------------------

namespace {

// The smallest canvas x and y of the content box's outer corners under q.
QPointF transform_overlay_min_corner(const BoundingBox<int>& box, const QTransform& q)
{
    // One is added to x1 and y1 to reach the outer edges. For a 100 x 50 box at the origin, turned
    // by 90 degrees about it, the corners map to x from -50 to 0 and y from 0 to 100, so the
    // result is (-50, 0).
    const QPointF corners[] = {QPointF(box.x0, box.y0), QPointF(box.x1 + 1, box.y0),
                               QPointF(box.x0, box.y1 + 1), QPointF(box.x1 + 1, box.y1 + 1)};
    double minX = 0.0, minY = 0.0;
    for (int i = 0; i < 4; ++i) {
        const QPointF p = q.map(corners[i]);
        // The first corner seeds the minimum. Starting from 0 would be wrong for content that lies
        // wholly to the right of or below the origin.
        minX = i == 0 ? p.x() : std::min(minX, p.x());
        minY = i == 0 ? p.y() : std::min(minY, p.y());
    }
    return QPointF(minX, minY);
}

QPointF transform_overlay_box_centre(const BoundingBox<int>& box)
{
    if (box.IsEmpty())
        return QPointF(box.x0, box.y0);
    // Counts the last pixel as inside: a box from 10 to 19 has its centre at 15. An empty box has
    // no middle and gives its own corner instead.
    return QPointF(float(box.x1 - box.x0 + 1) * 0.5f + float(box.x0),
                   float(box.y1 - box.y0 + 1) * 0.5f + float(box.y0));
}

} // namespace

// x is the leftmost point of the content as it is turned and scaled now, not the translation. If
// that point lies at 30 and x is 50, the translation grows by 20.
void TransformOverlayInterface::SetContentsX(int x)
{
    if (!mBehaviour)
        return;
    const QPointF m =
        transform_overlay_min_corner(mBehaviour->GetBoundingBox(), GetTransform().ToQTransform());
    mTransform.SetTranslation(mTransform.GetTranslationX() + (x - m.x()), mTransform.GetTranslationY());
    Repaint();
}

// The vertical counterpart, measured at the topmost point.
void TransformOverlayInterface::SetContentsY(int y)
{
    if (!mBehaviour)
        return;
    const QPointF m =
        transform_overlay_min_corner(mBehaviour->GetBoundingBox(), GetTransform().ToQTransform());
    mTransform.SetTranslation(mTransform.GetTranslationX(), mTransform.GetTranslationY() + (y - m.y()));
    Repaint();
}

// The width is that of the content before rotation. A box 200 wide set to 50 gets the scale 0.25,
// and -50 gives the same, since the sign is dropped. The box's first corner stays where it is, and
// the vertical scale is kept.
void TransformOverlayInterface::SetContentsWidth(int width)
{
    if (!mBehaviour)
        return;
    const BoundingBox<int> box = mBehaviour->GetBoundingBox();
    // No box to scale from, or a width of 0, would make the transform singular: it stays as it is.
    if (box.IsEmpty() || width == 0)
        return;
    const double w0 = double(box.Width());
    mTransform.SetScaleAround(std::fabs(width / w0), GetTransform().GetScaleY(), box.x0, box.y0);
    RunTransformationCallbacks();
    Repaint();
}

// Changes only the vertical scale, even when the behaviour keeps proportions. A caller that wants
// them kept has to set the width as well.
void TransformOverlayInterface::SetContentsHeight(int height)
{
    if (!mBehaviour)
        return;
    const BoundingBox<int> box = mBehaviour->GetBoundingBox();
    if (box.IsEmpty() || height == 0)
        return;
    const double h0 = double(box.Height());
    mTransform.SetScaleAround(GetTransform().GetScaleX(), std::fabs(height / h0), box.x0, box.y0);
    RunTransformationCallbacks();
    Repaint();
}

// Sets an absolute angle about the content's centre: the old rotation is taken out first, so the
// angle isn't added to it. NaN or infinity is refused, as it would spread through the whole
// matrix.
void TransformOverlayInterface::SetContentsRotationAngle(double degrees)
{
    if (!mBehaviour || !std::isfinite(degrees))
        return;
    const QPointF c = transform_overlay_box_centre(mBehaviour->GetBoundingBox());
    mTransform.ResetRotationAround(c.x(), c.y());
    mTransform.SetRotationAround(degrees, c.x(), c.y());
    RunTransformationCallbacks();
    Repaint();
}

// The counterpart of SetContentsX and SetContentsY, rounded to whole pixels.
QPoint TransformOverlayInterface::GetContentsPosition() const
{
    if (!mBehaviour)
        return QPoint();
    const QPointF m =
        transform_overlay_min_corner(mBehaviour->GetBoundingBox(), GetTransform().ToQTransform());
    return QPoint(int(std::round(m.x())), int(std::round(m.y())));
}

// The scaled size before rotation, so turning the content doesn't change it. A 200 x 100 box at
// scale 0.25 gives 50 x 25.
QSize TransformOverlayInterface::GetContentsSize() const
{
    if (!mBehaviour)
        return QSize();
    const BoundingBox<int> box = mBehaviour->GetBoundingBox();
    if (box.IsEmpty())
        return QSize(0, 0);
    const AffineTransform t = GetTransform();
    return QSize(int(std::round(double(box.Width()) * t.GetScaleX())),
                 int(std::round(double(box.Height()) * t.GetScaleY())));
}

// Brings the angle into -180 to 180, both ends included: 270 gives -90, -200 gives 160, and 180
// stays 180.
double TransformOverlayInterface::GetContentsRotationAngle() const
{
    double a = std::fmod(GetTransform().GetRotation(), 360.0);
    if (a > 180.0)
        a -= 360.0;
    else if (a < -180.0)
        a += 360.0;
    return a;
}

// Mirrors about the content's centre, so it stays in place. Bit 1 mirrors along x and bit 2 along
// y, as in ApplyDrag.
void TransformOverlayInterface::Flip(int flipFlags)
{
    if (!mBehaviour)
        return;
    const QPointF c = transform_overlay_box_centre(mBehaviour->GetBoundingBox());
    mTransform.FlipAround(c.x(), c.y(), flipFlags);
    Repaint();
}

// Before the first Open there is no handler and the call has no effect; Open then takes the value
// from the settings.
void TransformOverlayInterface::SetSnapToCanvas(bool on)
{
    if (mpSnapHandler)
        mpSnapHandler->mEnabled = on;
}

// ---- painting and cursor -----------------------------------------------------------------------------

void TransformOverlayInterface::Paint(QPaintEvent*, QPainter* painter)
{
    if (!mBehaviour || !painter)
        return;
    painter->save();
    const AffineTransformMapper m = mapper_of(GetTransform());
    // The order sets what covers what: content first, handles over it, snap lines on top.
    mBehaviour->Paint(*painter, m, mCanvasToView);
    PaintHandles(painter, compose_mappers(m, mCanvasToView));
    if (mpSnapHandler)
        mpSnapHandler->DrawSnapLines(painter);
    painter->restore();
}

// Tests against the current transform, whereas BeginDrag stores its result for the whole drag.
int TransformOverlayInterface::HitTestAt(QPointF viewPos) const
{
    const AffineTransformMapper c = mapper_of(GetTransform());
    return HitTestHandles(viewPos, c, c.Inverted(), mCanvasToView, mViewToCanvas).kind;
}

// During a drag the stored handle counts, even if the pointer has left it. Otherwise the handle is
// looked up at the system cursor, in the canvas widget's coordinates.
int TransformOverlayInterface::GetHandleKind() const
{
    if (mHit.kind != TransformHandleKind::None)
        return mHit.kind;
    const QWidget* host = parentWidget() ? parentWidget() : this;
    return HitTestAt(QPointF(host->mapFromGlobal(QCursor::pos())));
}

bool TransformOverlayInterface::GetCursor(int* cursorId, QTransform* cursorTransform)
{
    // Indexed by the handle kind, so the order must follow the kinds 0 to 7.
    static const int ids[] = {CursorId::BASIC,       CursorId::SCALE_CROSS1, CursorId::SCALE_CROSS2,
                              CursorId::SCALE_HORIZ, CursorId::SCALE_VERT,   CursorId::ROTATE,
                              CursorId::MOVE,        CursorId::BASIC};
    const int kind = GetHandleKind();
    int id = kind >= 0 && kind <= 7 ? ids[kind] : int(CursorId::BASIC);
    // Kinds 1 to 6 would change the content and show the lock. No hit and the outside keep the
    // basic cursor.
    if (kind >= 1 && kind <= 6 && mBehaviour && mBehaviour->mLocked)
        id = CursorId::LAYER_LOCKED;
    if (cursorId)
        *cursorId = id;
    // Only the rotation and mirroring of the content and the view go in. The resize arrows thus
    // follow the content's edges, while the cursor keeps its size and place.
    if (cursorTransform) {
        QTransform v;
        v.rotate(mCanvasToView.angle);
        v.scale(mCanvasToView.flip_x, mCanvasToView.flip_y);
        const QTransform c = GetTransform().ToQTransform(AffineTransform::SkipFlags::TRANSLATION |
                                                         AffineTransform::SkipFlags::SCALE);
        *cursorTransform = c * v;
    }
    return true;
}

// True if p lies farther than margin outside the quad. The corners must follow its outline, in
// either direction. Content can be scaled down to a line or a point, where an edge has no usable
// direction, so those shapes are handled before the general case.
bool TransformOverlayInterface::IsOutsideQuad(QPointF p, QPointF a, QPointF b, QPointF c, QPointF d,
                                              double margin) const
{
    const float ab2 = float((b.x() - a.x()) * (b.x() - a.x()) + (b.y() - a.y()) * (b.y() - a.y()));
    const float bc2 = float((c.x() - b.x()) * (c.x() - b.x()) + (c.y() - b.y()) * (c.y() - b.y()));
    const bool abShort = ab2 < 1.0f, bcShort = bc2 < 1.0f;
    // The quad is as good as a point; a square of margin pixels to each side stands in for it.
    if (abShort && bcShort)
        return std::fabs(p.x() - a.x()) > margin || std::fabs(p.y() - a.y()) > margin;
    auto outsideSegment = [&](QPointF s, QPointF e) {
        const QPointF v = e - s;
        const double len = std::sqrt(v.x() * v.x() + v.y() * v.y());
        // u has the length margin, not 1, so each product below is a distance times margin. That
        // is why across is compared with margin squared: with margin 40, a point 10 pixels aside
        // gives 400, within 1600. The callers have ruled out a length below 1, so the division
        // holds.
        const QPointF u = v * (margin / len);
        const QPointF n(-u.y(), u.x());
        const QPointF s0 = s - u, e0 = e + u;
        const double along = (p.x() - s0.x()) * u.x() + (p.y() - s0.y()) * u.y();
        const double beyond = (p.x() - e0.x()) * u.x() + (p.y() - e0.y()) * u.y();
        const double across = (p.x() - s.x()) * n.x() + (p.y() - s.y()) * n.y();
        const double m2 = margin * margin;
        return along < 0.0 || beyond > 0.0 || across > m2 || across < -m2;
    };
    // Only one direction is left, so the quad is treated as a line, extended by margin at both
    // ends.
    if (bcShort)
        return outsideSegment(a, b);
    if (abShort)
        return outsideSegment(b, c);
    QPointF q[4] = {a, b, c, d};
    // The sign tells which way the corners run. Mirrored content runs the other way, and reversing
    // the order makes the offset below point outward again.
    const double cross = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
    if (cross < 0.0)
        std::reverse(q, q + 4);
    // Each edge is pushed outward by margin, and p is outside once it lies beyond one of them. For
    // an edge from (0, 0) to (10, 0) with margin 40, the pushed edge lies at y = -40: (5, -50) is
    // outside, (5, -30) is not. The band has square corners.
    for (int i = 0; i < 4; ++i) {
        const QPointF e = q[(i + 1) % 4] - q[i];
        const float len = std::sqrt(float(e.x() * e.x() + e.y() * e.y()));
        const QPointF o = QPointF(e.y(), -e.x()) * (margin / len);
        const QPointF base = q[i] + o;
        const QPointF r = p - base;
        if (e.x() * r.y() - e.y() * r.x() < 0.0)
            return true;
    }
    return false;
}

// ---- pointer -----------------------------------------------------------------------------------------

void TransformOverlayInterface::TakePointer(QMouseEvent* mouse)
{
    // The position is kept after the event, because Shift and Alt run ApplyDrag again without a
    // new pointer event.
    mPointerPos = QPointF(transform_overlay_half_up(mouse->localPos().x()),
                          transform_overlay_half_up(mouse->localPos().y()));
}

bool TransformOverlayInterface::TakePointer(QTouchEvent* touch)
{
    // A touch event can arrive without points; the callers then skip it and keep the last
    // position.
    if (!touch || touch->touchPoints().isEmpty())
        return false;
    const QPointF p = touch->touchPoints().first().pos();
    mPointerPos = QPointF(transform_overlay_half_up(p.x()), transform_overlay_half_up(p.y()));
    return true;
}

// Takes either a mouse or a touch event; the other one is null.
void TransformOverlayInterface::HandlePress(QMouseEvent* mouse, QTouchEvent* touch)
{
    if (mouse) {
        TakePointer(mouse);
        if (mouse->button() != Qt::LeftButton)
            return;
    } else if (!TakePointer(touch)) {
        return;
    }
    // While the view is being moved, the pointer belongs to that movement.
    if (mViewportMoving)
        return;
    // What lies under the press itself (the system cursor may lag behind the event).
    const int kind = mHit.kind != TransformHandleKind::None ? mHit.kind : HitTestAt(mPointerPos);
    // Only remembered here. The next press applies the transform in eventFilter.
    if (kind == TransformHandleKind::Outside) {
        mPressedOutside = true;
        return;
    }
    BeginDrag(mPointerPos, ToCanvas(mPointerPos));
}

void TransformOverlayInterface::HandleMove(QMouseEvent* mouse, QTouchEvent* touch)
{
    if (mouse) {
        TakePointer(mouse);
        // Moves without the left button still update the position, but change nothing else.
        if (!(mouse->buttons() & Qt::LeftButton))
            return;
    } else if (!TakePointer(touch)) {
        return;
    }
    if (mViewportMoving)
        return;
    ApplyDrag(mPointerPos, ToCanvas(mPointerPos));
}

// p is the pointer in view pixels and q the same point on the canvas. Everything ApplyDrag
// measures against is recorded here once, so that rounding errors don't build up from move to
// move.
void TransformOverlayInterface::BeginDrag(QPointF p, QPointF q)
{
    if (!mBehaviour)
        return;
    // Set for locked content as well; FinishTransformation clears it.
    mTransformTouched = true;
    if (mBehaviour->mLocked)
        return;
    emit TransformationStarted();
    mDragStartTransform = mTransform;
    const AffineTransform t0 = GetTransform();
    mContentToCanvas = mapper_of(t0);
    mCanvasToContent = mContentToCanvas.Inverted();
    mHit = HitTestHandles(p, mContentToCanvas, mCanvasToContent, mCanvasToView, mViewToCanvas);
    // Keeps the content from jumping to the pointer. With the translation at (100, 50) and the
    // press at (130, 70) the offset is (-30, -20), so a pointer at (140, 70) gives (110, 50).
    mDragOffset = QPointF(mContentToCanvas.forward.dx, mContentToCanvas.forward.dy) - q;
    if (mpSnapHandler) {
        const bool corner = mHit.kind == TransformHandleKind::CornerPrimary ||
                            mHit.kind == TransformHandleKind::CornerSecondary;
        // Called for the snap state it leaves in the handler; the offset itself is dropped. The
        // conditions match those in ApplyDrag, and mHit must be set first, because the handler
        // picks its points by it.
        if ((corner && !mShiftHeld && !mAltHeld) || (mHit.kind == TransformHandleKind::Move && !mShiftHeld))
            mpSnapHandler->SnapOffset(Coord2d<float>(0.0f, 0.0f));
    }
    const BoundingBox<int> box = mBehaviour->GetBoundingBox();
    const QPointF centre = box.IsEmpty() ? QPointF(box.x0, box.y0)
                                         : QPointF(box.x0 + box.Width() / 2.0, box.y0 + box.Height() / 2.0);
    const QPointF v =
        transform_overlay_map(mCanvasToView.forward, transform_overlay_map(mContentToCanvas.forward, centre));
    const double a0 = std::atan2(p.y() - v.y(), p.x() - v.x()) * kTransformOverlayRadToDeg;
    const double r = mCanvasToContent.angle;
    // The pointer's angle about the centre, less the rotation the content already has. Unmirrored,
    // with the content at 30 degrees and the pointer at 80, this is 50; at a pointer angle of 90
    // ApplyDrag then sets 40. A view mirrored in x turns the other way, hence the other sign.
    mDragStartAngle = mCanvasToView.flip_x == -1.0 ? a0 - r : a0 + r;
    // The side of the pivot on which the handle lies. A later change of side means that the
    // pointer has crossed the pivot and the content is to be mirrored.
    mInitialSigns[0] = mCurrentSigns[0] = transform_overlay_sign(mHit.grabbed.x() - mHit.pivot.x());
    mInitialSigns[1] = mCurrentSigns[1] = transform_overlay_sign(mHit.grabbed.y() - mHit.pivot.y());
    Repaint();
}

// Turns the pointer position into a transform for the stored handle. Scales and angles are
// absolute values worked out from the press, so repeating a call at the same point doesn't add up.
// p serves the rotation and q the rest; q is a copy that snapping and rounding may change.
void TransformOverlayInterface::ApplyDrag(QPointF p, QPointF q)
{
    if (!mBehaviour || mBehaviour->mLocked)
        return;
    bool& rememberedAlt = transform_overlay_remembered_alt();
    if (!transform_overlay_alt_known()) {
        transform_overlay_alt_known() = true;
        rememberedAlt = mAltHeld;
    }
    // Alt switches the fixed point between the opposite side and the centre, so the drag starts
    // over from the transform and the sides at the press. Otherwise scaling and flips about the
    // old point would remain.
    if (mAltHeld != rememberedAlt) {
        mTransform = mDragStartTransform;
        mCurrentSigns[0] = mInitialSigns[0];
        mCurrentSigns[1] = mInitialSigns[1];
        rememberedAlt = mAltHeld;
    }
    const BoundingBox<int> box = mBehaviour->GetBoundingBox();
    const bool valid = !box.IsEmpty();
    const double w = valid ? double(box.Width()) : 0.0, h = valid ? double(box.Height()) : 0.0;
    const double sx0 = mHit.grabbed.x() - mHit.pivot.x(), sy0 = mHit.grabbed.y() - mHit.pivot.y();
    // The middle of the box along the dragged axes. For an edge handle the other span is 0 and c
    // lies on the box's border there, which doesn't matter since that axis keeps its scale.
    const QPointF c(box.x0 + std::fabs(sx0) / 2.0, box.y0 + std::fabs(sy0) / 2.0);
    // Limits for the scaled size in canvas pixels. They give way to content that already exceeds
    // them: with sides of 8 and 100 and mMinSize at 20, the lower limit is 8.
    const double lowSize = std::min(std::min(w, h), mMinSize);
    const double highSize = std::max(std::max(w, h), mMaxSize);
    const double S0x = mContentToCanvas.scale_x, S0y = mContentToCanvas.scale_y;
    // Accepts limits in either order. NaN passes through and is stopped by the tests before
    // SetScaleAround.
    auto clamp = [](double v, double lo, double hi) {
        if (hi < lo)
            std::swap(lo, hi);
        return v < lo ? lo : std::min(v, hi);
    };
    const bool quarter = transform_overlay_quarter_turn(mTransform.GetRotation());
    switch (mHit.kind) {
    case TransformHandleKind::Move: {
        const QPointF n = q + mDragOffset;
        // Shift keeps the move on one axis, the one with the larger distance from the start; on a
        // tie x wins. After a move of (12, -30), x goes back to its start. Snapping is left out.
        if (mShiftHeld) {
            const QPointF o(mContentToCanvas.forward.dx, mContentToCanvas.forward.dy);
            if (std::fabs(n.y() - o.y()) > std::fabs(n.x() - o.x()))
                mTransform.SetTranslation(o.x(), n.y());
            else
                mTransform.SetTranslation(n.x(), o.y());
            break;
        }
        const QPointF t(mTransform.GetTranslationX(), mTransform.GetTranslationY());
        // Counted from the current translation, because the snap points are mapped with the
        // current transform.
        const QPointF d = n - t;
        Coord2d<float> s(float(d.x()), float(d.y()));
        if (mpSnapHandler)
            s = mpSnapHandler->SnapOffset(s);
        // Unscaled content at a quarter turn moves by whole pixels, so its pixels stay on the
        // canvas grid: from 10, an offset of 2.4 gives 12. A snapped axis takes the snap offset
        // unrounded.
        if (quarter && mTransform.GetScaleX() == 1.0 && mTransform.GetScaleY() == 1.0) {
            const bool sx = mpSnapHandler && mpSnapHandler->mEnabled && mpSnapHandler->IsSnappedX();
            const bool sy = mpSnapHandler && mpSnapHandler->mEnabled && mpSnapHandler->IsSnappedY();
            mTransform.SetTranslation(sx ? t.x() + s.x : transform_overlay_nearest(t.x() + d.x()),
                                      sy ? t.y() + s.y : transform_overlay_nearest(t.y() + d.y()));
        } else {
            mTransform.SetTranslation(t.x() + s.x, t.y() + s.y);
        }
        break;
    }
    case TransformHandleKind::Rotate: {
        const QPointF v = transform_overlay_map(mCanvasToView.forward,
                                                transform_overlay_map(mContentToCanvas.forward, mHit.pivot));
        const double a = std::atan2(p.y() - v.y(), p.x() - v.x()) * kTransformOverlayRadToDeg;
        // mDragStartAngle already has the old rotation taken out, so this is the new absolute
        // angle.
        double angle = (a - mDragStartAngle) * mCanvasToView.flip_x;
        // Shift picks the nearer multiple of the step: with 15, an angle of 52 goes to 45, and the
        // halfway 52.5 goes up to 60. A step of 0 means no steps and must not reach the division.
        if (mShiftHeld && mLockingAngle != 0) {
            const double k = mLockingAngle;
            const double lo = std::floor(angle / k) * k, hi = std::ceil(angle / k) * k;
            angle = std::fabs(angle - lo) < std::fabs(hi - angle) ? lo : hi;
        }
        mTransform.SetRotationAround(angle, mHit.pivot.x(), mHit.pivot.y());
        break;
    }
    case TransformHandleKind::EdgeLeftRight:
    case TransformHandleKind::EdgeTopBottom: {
        if (!valid)
            break;
        const bool horizontal = mHit.kind == TransformHandleKind::EdgeLeftRight;
        // At 0 the content's x axis lies along the canvas's x axis, at 90 or -90 along its y axis.
        // Other angles don't snap, since a slanted edge can't line up with a snap target.
        const double r = std::fmod(mTransform.GetRotation(), 180.0);
        Coord2d<float> snap(0.0f, 0.0f);
        if (mpSnapHandler && mpSnapHandler->mEnabled) {
            const bool alongX = horizontal ? r == 0.0 : std::fabs(r) == 90.0;
            const bool alongY = horizontal ? std::fabs(r) == 90.0 : r == 0.0;
            if (alongX)
                snap.x = mpSnapHandler->SnapOffsetX(Coord2d<float>(0.0f, 0.0f)).x;
            else if (alongY)
                snap.y = mpSnapHandler->SnapOffsetY(Coord2d<float>(0.0f, 0.0f)).y;
        }
        const bool snapped = mpSnapHandler && mpSnapHandler->mEnabled &&
                             (mpSnapHandler->IsSnappedX() || mpSnapHandler->IsSnappedY());
        // Rounding would move the edge off the target it has just snapped to, so only an unsnapped
        // position is rounded.
        if (quarter && !snapped)
            q = QPointF(transform_overlay_nearest(q.x()), transform_overlay_nearest(q.y()));
        else
            q += QPointF(snap.x, snap.y);
        // Goes back through the mapper of the press, so the distance compares directly with the
        // unscaled box.
        const QPointF uq = transform_overlay_map(mCanvasToContent.forward, q);
        const double u = horizontal ? uq.x() : uq.y();
        const double span = horizontal ? sx0 : sy0;
        const double size = horizontal ? w : h;
        const double s0 = horizontal ? S0x : S0y;
        const int axis = horizontal ? 0 : 1;
        double d = 0.0;
        QPointF P;
        if (mAltHeld) {
            // From the centre the pointer covers half the size, hence the doubling. With a box
            // from 0 to 100 and the pointer at 150, Alt gives 2 * (150 - 50) = 200, or twice the
            // size; without Alt the distance from the pivot is 150, or 1.5 times.
            d = 2.0 * (u - (horizontal ? c.x() : c.y()));
            P = c;
        } else {
            d = u - (horizontal ? mHit.pivot.x() : mHit.pivot.y());
            P = mHit.pivot;
        }
        if (span == 0.0)
            break;
        double s = 0.0;
        // The ratio times the starting scale and the size is a length in canvas pixels, which is
        // clamped and turned back into a scale. If flips are not allowed, content dragged past its
        // pivot stays at the smallest size.
        if (mFlipAllowed || transform_overlay_sign(d) == mCurrentSigns[axis])
            s = clamp(size * std::fabs(d / span) * s0, lowSize, highSize) / size;
        else
            s = lowSize / size;
        if (!(s > 0.0) || !std::isfinite(s))
            break;
        if (horizontal)
            mTransform.SetScaleAround(s, S0y, P.x(), P.y());
        else
            mTransform.SetScaleAround(S0x, s, P.x(), P.y());
        // The scale carries no sign, so crossing the pivot is a separate flip about the same
        // point. Noting the new side keeps the next move from flipping again; crossing back flips
        // once more.
        if (mFlipAllowed && transform_overlay_sign(d) != mCurrentSigns[axis]) {
            mTransform.FlipAround(P.x(), P.y(), horizontal ? 1 : 2);
            mCurrentSigns[axis] = -mCurrentSigns[axis];
        }
        break;
    }
    case TransformHandleKind::CornerPrimary:
    case TransformHandleKind::CornerSecondary: {
        // Without an area, or with a handle level with its pivot, the ratios below would divide by
        // zero.
        if (!valid || sx0 == 0.0 || sy0 == 0.0)
            break;
        Coord2d<float> snap(0.0f, 0.0f);
        // Shift and Alt keep proportions, where snapping both axes separately would pull the
        // corner off its diagonal.
        if (mpSnapHandler && !mShiftHeld && !mAltHeld)
            snap = mpSnapHandler->SnapOffset(Coord2d<float>(0.0f, 0.0f));
        const bool snapped = mpSnapHandler && mpSnapHandler->mEnabled &&
                             (mpSnapHandler->IsSnappedX() || mpSnapHandler->IsSnappedY());
        if (!snapped && quarter)
            q = QPointF(transform_overlay_nearest(q.x()), transform_overlay_nearest(q.y()));
        else
            q += QPointF(snap.x, snap.y);
        const QPointF uv = transform_overlay_map(mCanvasToContent.forward, q);
        double dX = 0.0, dY = 0.0;
        QPointF P;
        if (mAltHeld) {
            dX = 2.0 * (uv.x() - c.x());
            dY = 2.0 * (uv.y() - c.y());
            P = c;
        } else {
            dX = uv.x() - mHit.pivot.x();
            dY = uv.y() - mHit.pivot.y();
            P = mHit.pivot;
        }
        // Here the limits are divided by the side first, so the clamp works on the scale itself.
        // Each axis checks its own crossing.
        double sx = mFlipAllowed || transform_overlay_sign(dX) == mCurrentSigns[0]
                        ? clamp(std::fabs(dX / sx0) * S0x, lowSize / w, highSize / w)
                        : lowSize / w;
        double sy = mFlipAllowed || transform_overlay_sign(dY) == mCurrentSigns[1]
                        ? clamp(std::fabs(dY / sy0) * S0y, lowSize / h, highSize / h)
                        : lowSize / h;
        if (mBehaviour->mKeepProportions || mShiftHeld || mAltHeld) {
            // The larger of the two scales leads, and the ratio of the starting scales is kept,
            // not 1:1. Starting at (1, 0.5), a wish for (2, 0.6) becomes (2, 1). The lower limit
            // is applied last and can bend the ratio for very small content.
            const double m = std::max(sx, sy), k = std::max(S0x, S0y);
            sx = std::max(m * S0x / k, lowSize / w);
            sy = std::max(m * S0y / k, lowSize / h);
        }
        if (!(sx > 0.0) || !(sy > 0.0) || !std::isfinite(sx) || !std::isfinite(sy))
            break;
        mTransform.SetScaleAround(sx, sy, P.x(), P.y());
        // The axes flip independently, so dragging a corner diagonally past its pivot mirrors the
        // content twice.
        if (mFlipAllowed) {
            if (transform_overlay_sign(dX) != mCurrentSigns[0]) {
                mTransform.FlipAround(P.x(), P.y(), 1);
                mCurrentSigns[0] = -mCurrentSigns[0];
            }
            if (transform_overlay_sign(dY) != mCurrentSigns[1]) {
                mTransform.FlipAround(P.x(), P.y(), 2);
                mCurrentSigns[1] = -mCurrentSigns[1];
            }
        }
        break;
    }
    default:
        break;
    }
    // Also reached when a case gave up early, so listeners must expect calls without a change.
    RunTransformationCallbacks();
    Repaint();
}

// ---- event routing -----------------------------------------------------------------------------------

void TransformOverlayInterface::mousePressEvent(QMouseEvent* event)
{
    // With WA_TransparentForMouseEvents set, the pointer normally comes through eventFilter.
    // Events sent to the overlay itself take the same three steps here.
    HandlePress(event, nullptr);
    QWidget::mousePressEvent(event);
}

void TransformOverlayInterface::mouseMoveEvent(QMouseEvent* event)
{
    HandleMove(event, nullptr);
    QWidget::mouseMoveEvent(event);
}

void TransformOverlayInterface::mouseReleaseEvent(QMouseEvent* event)
{
    FinishTransformation(event, nullptr);
    QWidget::mouseReleaseEvent(event);
}

void TransformOverlayInterface::keyPressEvent(QKeyEvent* event)
{
    // Keys that are not handled go on to QWidget, which lets the parent have them.
    if (!HandleKeyPress(event))
        QWidget::keyPressEvent(event);
}

void TransformOverlayInterface::keyReleaseEvent(QKeyEvent* event)
{
    if (!HandleKeyRelease(event))
        QWidget::keyReleaseEvent(event);
}

// Returns true if the key is used up. Escape, Return and the modifiers are; the rest is left to
// the caller.
bool TransformOverlayInterface::HandleKeyPress(QKeyEvent* event)
{
    // While several fingers are down the keys wait.
    if (mTouchHandler.multiTouch)
        return true;
    // A held Shift or Alt repeats, and each repeat would apply the drag again.
    if (event->isAutoRepeat())
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (mBehaviour)
            mBehaviour->Cancel();
        Close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return is used up even when the overlay is hidden, but then applies nothing.
        if (isVisible())
            ConfirmTransformation();
        return true;
    case Qt::Key_Shift:
    case Qt::Key_Alt:
        // Platforms differ in whether a modifier's own press carries its flag.
        mShiftHeld = event->key() == Qt::Key_Shift || event->modifiers().testFlag(Qt::ShiftModifier);
        mAltHeld = event->key() == Qt::Key_Alt || event->modifiers().testFlag(Qt::AltModifier);
        // The pointer may be at rest, so the drag is applied again at its last position to show
        // the effect at once. The old snap lines go first, as the modifiers can switch snapping
        // off.
        if (mHit.kind != TransformHandleKind::None && (mShiftHeld || mAltHeld)) {
            if (mpSnapHandler)
                mpSnapHandler->ClearSnapped();
            ApplyDrag(mPointerPos, ToCanvas(mPointerPos));
        }
        return true;
    default:
        return false;
    }
}

bool TransformOverlayInterface::HandleKeyRelease(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return false;
    // Without a drag both flags are dropped whichever key was released, and the key stays
    // available to others.
    if (mHit.kind == TransformHandleKind::None) {
        mShiftHeld = mAltHeld = false;
        return false;
    }
    if (event->key() == Qt::Key_Shift)
        mShiftHeld = false;
    else if (event->key() == Qt::Key_Alt)
        mAltHeld = false;
    else
        return false;
    // Brings snapping, free proportions or the opposite pivot back at once, without waiting for a
    // move.
    ApplyDrag(mPointerPos, ToCanvas(mPointerPos));
    return true;
}

// ---- gestures ----------------------------------------------------------------------------------------

bool TransformOverlayInterface::HandleGesture(QGestureEvent* event)
{
    if (!isVisible())
        return false;
    // A committed one-finger drag keeps its finger.
    if (mTouchHandler.committed)
        return true;
    const Qt::GestureType twoFinger = TwoFingerTransformGestureRecognizer::registeredType;
    // CustomGesture as the registered type means that no own recognizer was registered, and only
    // the pinch remains.
    if (QGesture* g = twoFinger != Qt::CustomGesture ? event->gesture(twoFinger) : nullptr) {
        // From now on pinches are ignored for all overlays, so that one movement of the fingers
        // isn't applied by both recognizers.
        sTwoFingerGestureSeen = true;
        HandleTwoFingerGesture(static_cast<TwoFingerTransformGesture*>(g));
        return true;
    }
    if (!sTwoFingerGestureSeen) {
        if (auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture))) {
            HandlePinchGesture(pinch);
            return true;
        }
    }
    return false;
}

void TransformOverlayInterface::HandlePinchGesture(QPinchGesture* g)
{
    const bool finished = g->state() == Qt::GestureFinished || g->state() == Qt::GestureCanceled;
    // Cleared before FoldGesture sends TransformationFinished, so a later ResetDragState doesn't
    // send it again.
    if (finished)
        mTransformTouched = false;
    if (mBehaviour && mBehaviour->mLocked)
        return;
    // Qt gives the centre in screen pixels; the gesture transform turns and scales about canvas points.
    const QWidget* host = parentWidget() ? parentWidget() : this;
    const QPointF local = g->centerPoint() - QPointF(host->mapToGlobal(QPoint(0, 0)));
    const QPointF c = ToCanvas(QPointF(float(local.x()), float(local.y())));
    if (g->changeFlags() & QPinchGesture::RotationAngleChanged) {
        // Qt reports the turn as a running total, so only the step since the last update is added:
        // 12 after 9 adds 3.
        const float delta = float(g->rotationAngle() - g->lastRotationAngle());
        if (std::isfinite(delta))
            mGestureTransform.SetRotationAround(mGestureTransform.GetRotation() + delta, c.x(), c.y());
    }
    if (g->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        double sx = g->scaleFactor() * mGestureTransform.GetScaleX();
        double sy = g->scaleFactor() * mGestureTransform.GetScaleY();
        // Qt 5 recognises some touch updates twice, so the factors since the last update multiply
        // too often; the fingers' own distance over the one at their press does not.
        const double startLength = mPinchStartLine.length(), length = mPinchLine.length();
        // With the fingers 200 apart at the press and 300 now, the scale is 1.5 however often the
        // update arrives.
        if (mPinchFingers && startLength > 0.0)
            sx = sy = length / startLength;
        // A zero or broken factor would make the content vanish or the transform singular.
        if (std::isfinite(sx) && std::isfinite(sy) && sx > 0.0 && sy > 0.0)
            mGestureTransform.SetScaleAround(sx, sy, c.x(), c.y());
    }
    // A cancelled gesture is merged as well and keeps what was reached.
    if (finished)
        FoldGesture();
    RunTransformationCallbacks();
    Repaint();
}

// Derives move, turn and scale together from where the two fingers started and where they are now.
// Locked or absent content is left alone, though the end of a gesture on locked content still
// clears mTransformTouched.
void TransformOverlayInterface::HandleTwoFingerGesture(TwoFingerTransformGesture* g)
{
    if (!mBehaviour)
        return;
    const bool finished = g->state() == Qt::GestureFinished || g->state() == Qt::GestureCanceled;
    if (finished)
        mTransformTouched = false;
    if (mBehaviour->mLocked)
        return;
    const QLineF start(ToCanvas(g->startLine.p1()), ToCanvas(g->startLine.p2()));
    const QLineF current(ToCanvas(g->currentLine.p1()), ToCanvas(g->currentLine.p2()));
    const BoundingBox<int> box = mBehaviour->GetBoundingBox();
    const double w = box.IsEmpty() ? 0.0 : double(box.Width()),
                 h = box.IsEmpty() ? 0.0 : double(box.Height());
    const double lo = std::min(w, h), hi = std::max(w, h);
    // The limits are given as factors of the longer side, so an empty box would divide by zero.
    // With sides of 400 and 100 and mMinSize at 20, the lowest factor is 20 / 400 = 0.05.
    if (hi > 0.0)
        mGestureTransform.ApplyTwoPointDrag(start, current, mTransform.GetScaleX(), mTransform.GetScaleY(),
                                            mTransform.GetRotation(), 1.0, std::min(lo, mMinSize) / hi,
                                            std::max(mMaxSize, hi) / hi);
    if (finished)
        FoldGesture();
    RunTransformationCallbacks();
    Repaint();
}

void TransformOverlayInterface::FoldGesture()
{
    // Compared before the merge, which resets the gesture. A gesture that changed nothing sends
    // only TransformationFinished.
    if (mGestureTransform != AffineTransform())
        emit TransformationChanged();
    mTransform.Combine(mGestureTransform);
    // Back to identity, or the next gesture would start from this one and apply it twice.
    mGestureTransform = AffineTransform();
    emit TransformationFinished();
}

// ---- event routing (canvas widget) -------------------------------------------------------------------

void TransformOverlayInterface::TrackPinchFingers(QEvent* e)
{
    // Called for all events of the canvas, so the type has to be checked before the cast.
    const QEvent::Type type = e->type();
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd &&
        type != QEvent::TouchCancel)
        return;
    const QList<QTouchEvent::TouchPoint>& points = static_cast<QTouchEvent*>(e)->touchPoints();
    // One finger or a cancelled touch clears the flag. The lines then keep old values, which
    // HandlePinchGesture ignores.
    mPinchFingers = type != QEvent::TouchCancel && points.size() >= 2;
    if (mPinchFingers) {
        mPinchStartLine = QLineF(points[0].startPos(), points[1].startPos());
        mPinchLine = QLineF(points[0].pos(), points[1].pos());
    }
}

bool TransformOverlayInterface::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    // This press is swallowed, so it applies the transform without also acting on the canvas.
    // Confirming closes the overlay, which clears the flag.
    if (mPressedOutside && watched == parent() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::TouchBegin)) {
        // After a press far outside, the next press anywhere applies the transform.
        if (isVisible())
            ConfirmTransformation();
        return true;
    }
    if (watched != parent() || !isVisible())
        return GLWidgetOverlay::eventFilter(watched, e);
    // Runs before the touch handler, which may use up the event, so the finger distance is current
    // when the pinch arrives.
    TrackPinchFingers(e);
    if (!mViewportMoving && mTouchHandler.HandleTouchEvent(e, false))
        return true;
    switch (type) {
    case QEvent::MouseButtonPress:
    // Qt sends the second of two quick presses as a double click, so it has to start a drag too.
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Returning false leaves the right button and the moving of the view to the canvas.
        if ((m->buttons() & Qt::RightButton) || m->button() == Qt::RightButton || mViewportMoving)
            return false;
        HandlePress(m, nullptr);
        // The canvas doesn't see the event, so it is told to look up the cursor again now that
        // mHit has changed.
        if (mpGLWidget)
            mpGLWidget->UpdateCursor();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if ((m->buttons() & Qt::RightButton) || mViewportMoving)
            return false;
        HandleMove(m, nullptr);
        if (mpGLWidget)
            mpGLWidget->UpdateCursor();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::RightButton || mViewportMoving)
            return false;
        FinishTransformation(m, nullptr);
        if (mpGLWidget)
            mpGLWidget->UpdateCursor();
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The main window offers every key to the overlay before its shortcuts; what reaches the
        // canvas is offered once more and then kept from it: a canvas under an overlay takes no keys.
        auto* k = static_cast<QKeyEvent*>(e);
        if (type == QEvent::KeyPress)
            HandleKeyPress(k);
        else
            HandleKeyRelease(k);
        // Shift and Alt are state the selection overlay keeps as well (its join type follows them).
        if ((k->key() == Qt::Key_Shift || k->key() == Qt::Key_Alt) && mpGLWidget)
            if (SelectionOverlay* selection = mpGLWidget->GetSelectionOverlay())
                if (selection->isEnabled())
                    type == QEvent::KeyPress ? selection->OnKeyPress(k) : selection->OnKeyRelease(k);
        return true;
    }
    case QEvent::Wheel:
        // Fingers resting on the screen must not scroll or zoom the view beneath the content.
        // Otherwise the wheel goes its normal way.
        if (mTouchHandler.pressed || mTouchHandler.multiTouch || mTouchHandler.touchActive)
            return true;
        return GLWidgetOverlay::eventFilter(watched, e);
    case QEvent::Gesture:
        // The gesture is used up whether or not it was applied, so the canvas doesn't act on it
        // under the overlay.
        HandleGesture(static_cast<QGestureEvent*>(e));
        return true;
    default:
        return GLWidgetOverlay::eventFilter(watched, e);
    }
}
