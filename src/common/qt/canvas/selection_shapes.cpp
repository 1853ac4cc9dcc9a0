/*
 * Turns pointer and key events into selection outlines in canvas coordinates and draws them with
 * their markers. The mappers from SetMappers must be current before events or painting arrive,
 * since markers and several distance tests work in view pixels. A rectangle or ellipse spans a
 * drag, a polygon gains a vertex on a release, a free-hand line samples the moves, and a finished
 * polygon lets its vertices be dragged. A shape builds mPath first and then ends through Finish or
 * Cancel; the callback may destroy it, so no member is touched after those calls.
 */
#include "qt/canvas/selection_shapes.h"

#include "qt/widgets/cursors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

QPointF selection_shape_map(const AffineTransformMapper& m, const QPointF& p)
{
    double x = 0.0, y = 0.0;
    m.forward.Map(p.x(), p.y(), &x, &y);
    return QPointF(x, y);
}

// Drops the fraction toward zero, so 3.7 becomes 3 and -0.5 becomes 0. Rectangle and ellipse
// corners thus lie on whole canvas pixels.
QPointF selection_shape_trunc(const QPointF& p)
{
    return QPointF(std::trunc(p.x()), std::trunc(p.y()));
}

bool selection_shape_is_return(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

OutlinePens::OutlinePens(const QColor& solid, const QColor& dash)
{
    auto make = [](const QColor& c, Qt::PenStyle style) {
        QPen pen(QBrush(c), 1.0, style, Qt::FlatCap, Qt::MiterJoin);
        // A cosmetic pen ignores the painter's scale: the outline stays one pixel wide at any
        // zoom.
        pen.setCosmetic(true);
        return pen;
    };
    mSolid = make(solid, Qt::SolidLine);
    mDash = make(dash, Qt::CustomDashLine);
    // Lengths count in pen widths: four pixels of dash, then a gap of four in which the solid pen
    // shows.
    mDash.setDashPattern({4.0, 4.0});
}

// Draws in the painter's current transform, so a canvas path needs the canvas-to-view transform
// set. The solid pass must come first, or it would cover the dashes.
void OutlinePens::Draw(QPainter* painter, const QPainterPath& path) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(mSolid);
    painter->drawPath(path);
    painter->setPen(mDash);
    painter->drawPath(path);
    painter->restore();
}

const OutlinePens& OutlinePens::ForSelection()
{
    static const OutlinePens pens(Qt::white, Qt::black);
    return pens;
}

const OutlinePens& OutlinePens::ForShape()
{
    static const OutlinePens pens(Qt::white, Qt::red);
    return pens;
}

SelectionShapeInterface::SelectionShapeInterface(const std::function<void()>& finish,
                                                 const std::function<void()>& cancel, int kind)
    : mFinish(finish), mCancel(cancel), mKind(kind), mKeyPixmap(":/cursors/snap_key.png"),
      mKeyPixmapLight(":/cursors/snap_key_light.png")
{
}

SelectionShapeInterface::~SelectionShapeInterface() = default;

void SelectionShapeInterface::SetMappers(const AffineTransformMapper& canvasToView,
                                         const AffineTransformMapper& viewToCanvas)
{
    mCanvasToView = canvasToView;
    mViewToCanvas = viewToCanvas;
}

void SelectionShapeInterface::Finish()
{
    // The callback may delete this shape: a copy runs it.
    const std::function<void()> f = mFinish;
    if (f)
        f();
}

void SelectionShapeInterface::Cancel()
{
    // Copied for the same reason as in Finish: destroying the shape during the call would destroy
    // mCancel too.
    const std::function<void()> f = mCancel;
    if (f)
        f();
}

// Maps the points itself and clears the painter's transform, so the markers keep their size at any
// zoom. The transform is not put back: outlines must be drawn before this call, or the caller must
// save and restore the painter.
void SelectionShapeInterface::DrawKeyPoints(QPainter* painter, const QVector<QPointF>& points, int count,
                                            int highlighted) const
{
    painter->setWorldTransform(QTransform());
    auto draw = [&](const QPixmap& pixmap, const QPointF& canvas, bool light) {
        const QPointF p = selection_shape_map(mCanvasToView, canvas);
        if (pixmap.isNull()) {
            // A drawn stand-in when the marker pictures are not available.
            painter->setPen(QPen(Qt::black, 1.0));
            painter->setBrush(light ? Qt::yellow : Qt::white);
            painter->drawRect(QRectF(p.x() - 3.5, p.y() - 3.5, 7, 7));
            return;
        }
        painter->drawPixmap(QPointF(p.x() - pixmap.width() * 0.5, p.y() - pixmap.height() * 0.5), pixmap);
    };
    for (int i = 0; i < count && i < points.size(); ++i)
        if (i != highlighted)
            draw(mKeyPixmap, points[i], false);
    // Drawn last so that it lies on top of markers close to it. An index of -1 highlights nothing.
    if (highlighted >= 0 && highlighted < points.size())
        draw(mKeyPixmapLight, points[highlighted], true);
}

// ---- rectangle and ellipse ---------------------------------------------------------------------------

SelectionShapeRectangle::SelectionShapeRectangle(const std::function<void()>& finish,
                                                 const std::function<void()>& cancel, int kind)
    : SelectionShapeInterface(finish, cancel, kind)
{
}

void SelectionShapeRectangle::MousePress(QMouseEvent*, const QPointF& p)
{
    mStart = mCurrent = selection_shape_trunc(p);
    // An empty path marks a press without a move; MouseRelease then cancels.
    mPath = QPainterPath();
}

void SelectionShapeRectangle::MouseMove(QMouseEvent*, const QPointF& p)
{
    mPath = QPainterPath();
    mCurrent = selection_shape_trunc(p);
    // The size is negative when dragging left or up: a press at (10.7, 20.2) and a move to (4.9,
    // 30.6) give start (10, 20) and size (-6, 10). The start corner stays fixed.
    mPath.addRect(QRectF(mStart, QSizeF(mCurrent.x() - mStart.x(), mCurrent.y() - mStart.y())));
}

void SelectionShapeRectangle::MouseRelease(QMouseEvent*, const QPointF& p)
{
    if (mPath.isEmpty()) {
        Cancel();
        return;
    }
    // Both sides need at least one canvas pixel. From a start x of 10, a release at 10.9 is 0.9
    // away and cancels, while 11.2 passes on that axis. The release point serves only this test;
    // the outline is the one from the last move.
    if (std::fabs(mStart.x() - p.x()) >= 1.0 && std::fabs(mStart.y() - p.y()) >= 1.0)
        Finish();
    else
        Cancel();
}

bool SelectionShapeInterface::FinishOrCancelOnKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    if (selection_shape_is_return(event)) {
        Finish();
        return true;
    }
    // False leaves the key unhandled, for the caller to deal with.
    return false;
}

bool SelectionShapeRectangle::KeyPress(QKeyEvent* event)
{
    return FinishOrCancelOnKey(event);
}

void SelectionShapeRectangle::Paint(QPaintEvent*, QPainter* painter)
{
    OutlinePens::ForShape().Draw(painter, mPath);
    if (mPath.isEmpty())
        return;
    DrawKeyPoints(painter,
                  {mStart, QPointF(mCurrent.x(), mStart.y()), mCurrent, QPointF(mStart.x(), mCurrent.y())}, 4,
                  -1);
}

SelectionShapeEllipse::SelectionShapeEllipse(const std::function<void()>& finish,
                                             const std::function<void()>& cancel)
    : SelectionShapeRectangle(finish, cancel, 2)
{
}

// Only the outline and its markers differ from the rectangle: press, release with its minimum
// size, and keys are inherited.
void SelectionShapeEllipse::MouseMove(QMouseEvent*, const QPointF& p)
{
    mPath = QPainterPath();
    mCurrent = selection_shape_trunc(p);
    mPath.addEllipse(QRectF(mStart, QSizeF(mCurrent.x() - mStart.x(), mCurrent.y() - mStart.y())));
}

void SelectionShapeEllipse::Paint(QPaintEvent*, QPainter* painter)
{
    OutlinePens::ForShape().Draw(painter, mPath);
    if (mPath.isEmpty())
        return;
    // The markers sit at the middles of the box's edges. Corners (10, 20) and (30, 60) give cx 20
    // and cy 40, so the markers are at (20, 20), (10, 40), (20, 60) and (30, 40).
    const double cx = (mStart.x() + mCurrent.x()) / 2.0, cy = (mStart.y() + mCurrent.y()) / 2.0;
    DrawKeyPoints(painter,
                  {QPointF(cx, mStart.y()), QPointF(mStart.x(), cy), QPointF(cx, mCurrent.y()),
                   QPointF(mCurrent.x(), cy)},
                  4, -1);
}

// ---- polygon -----------------------------------------------------------------------------------------

SelectionShapePolygon::SelectionShapePolygon(const std::function<void()>& finish,
                                             const std::function<void()>& cancel)
    : SelectionShapeInterface(finish, cancel, 3)
{
}

// Only moves the end of the rubber band; the vertex is placed on release.
void SelectionShapePolygon::MousePress(QMouseEvent*, const QPointF& p)
{
    mPointer = p;
}

void SelectionShapePolygon::MouseMove(QMouseEvent*, const QPointF& p)
{
    mPointer = p;
    const auto& m = mCanvasToView.forward;
    const double dx = p.x() - mFirst.x(), dy = p.y() - mFirst.y();
    // Uses the matrix without its translation, as an offset and not a point is mapped. This makes
    // the closing distance count in view pixels: at a plain scale of 2, a canvas offset of 1.5
    // maps to 3 and closes, while 2 maps to 4 and does not, the test being strict.
    const float vx = float(m.m11 * dx + m.m21 * dy), vy = float(m.m12 * dx + m.m22 * dy);
    mClosing = mCount > 2 && std::sqrt(vx * vx + vy * vy) < mCloseDistance;
}

// The first release starts the path and later ones add a vertex. With mClosing set by the last
// move, the release adds none and joins the last vertex to the first.
void SelectionShapePolygon::MouseRelease(QMouseEvent*, const QPointF& p)
{
    mLast = p;
    if (mCount == 0) {
        mFirst = p;
        mPath.moveTo(p);
        mVertices.append(p);
        mCount = 1;
    } else if (mClosing) {
        mPath.closeSubpath();
        Finish();
    } else {
        mPath.lineTo(p);
        mVertices.append(p);
        ++mCount;
    }
}

bool SelectionShapePolygon::KeyPress(QKeyEvent* event)
{
    if (selection_shape_is_return(event)) {
        // With fewer than three vertices Return is still consumed, but the polygon stays open for
        // more points.
        if (mCount > 2) {
            mPath.closeSubpath();
            Finish();
        }
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    return false;
}

void SelectionShapePolygon::Paint(QPaintEvent*, QPainter* painter)
{
    OutlinePens::ForShape().Draw(painter, mPath);
    if (mCount < 1)
        return;
    // The rubber band from the last vertex to the pointer is kept out of mPath, so it never
    // becomes part of the selection.
    QPainterPath band;
    band.moveTo(mLast);
    band.lineTo(mPointer);
    OutlinePens::ForShape().Draw(painter, band);
    DrawKeyPoints(painter, mVertices, mVertices.size(), mClosing ? 0 : -1);
}

// ---- free hand ---------------------------------------------------------------------------------------

SelectionShapeFree::SelectionShapeFree(const std::function<void()>& finish,
                                       const std::function<void()>& cancel)
    : SelectionShapeInterface(finish, cancel, 4)
{
}

void SelectionShapeFree::MousePress(QMouseEvent*, const QPointF& p)
{
    mLastSample = p;
    mPath.moveTo(p);
}

void SelectionShapeFree::MouseMove(QMouseEvent* event, const QPointF& p)
{
    const QPointF last = selection_shape_map(mCanvasToView, mLastSample);
    const QPointF pos = event ? QPointF(event->pos()) : selection_shape_map(mCanvasToView, p);
    const float dx = float(last.x() - pos.x()), dy = float(last.y() - pos.y());
    // A sample needs more than 5 view pixels, which thins the line when zoomed out, and a whole
    // canvas pixel on one axis, which thins it when zoomed in. At a scale of 8, a move of 6 view
    // pixels along an axis is only 0.75 canvas pixels and is skipped.
    if (std::sqrt(dx * dx + dy * dy) > 5.0f &&
        (std::fabs(mLastSample.x() - p.x()) >= 1.0 || std::fabs(mLastSample.y() - p.y()) >= 1.0)) {
        mLastSample = p;
        mPath.lineTo(p);
    }
}

void SelectionShapeFree::MouseRelease(QMouseEvent*, const QPointF&)
{
    // The start and two samples are the least that can enclose an area; anything shorter counts as
    // a click.
    if (mPath.elementCount() > 2) {
        mPath.closeSubpath();
        Finish();
    } else {
        Cancel();
    }
}

bool SelectionShapeFree::KeyPress(QKeyEvent* event)
{
    if (selection_shape_is_return(event)) {
        mPath.closeSubpath();
        Finish();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    return false;
}

SelectionShapeEllipseRectTrans::SelectionShapeEllipseRectTrans(const std::function<void()>& finish,
                                                               const std::function<void()>& cancel)
    : SelectionShapeInterface(finish, cancel, 6)
{
}

// The pointer handlers of this shape are empty, so these keys are the only input it acts on.
bool SelectionShapeEllipseRectTrans::KeyPress(QKeyEvent* event)
{
    return FinishOrCancelOnKey(event);
}

// ---- polygon under editing ---------------------------------------------------------------------------

SelectionShapePolygonTransform::SelectionShapePolygonTransform(const std::function<void()>& finish,
                                                               const std::function<void()>& cancel,
                                                               const QPolygonF& polygon)
    : SelectionShapeInterface(finish, cancel, 5), mPolygon(polygon)
{
    mPath.addPolygon(mPolygon);
}

// Compares in view pixels, so the grab area looks the same at any zoom. The search starts from the
// grab distance and the test is strict: a vertex exactly 12 away is missed, and of two equally
// near the lower index wins.
int SelectionShapePolygonTransform::FindVertexAt(const QPolygonF& polygon, const QPointF& p) const
{
    if (polygon.size() < 2)
        return -1;
    const QPointF v = selection_shape_map(mCanvasToView, p);
    const float vx = float(v.x()), vy = float(v.y());
    float best = mGrabDistance;
    int found = -1;
    // The last point repeats the first and is never a candidate.
    for (int i = 0; i + 1 < polygon.size(); ++i) {
        const QPointF q = selection_shape_map(mCanvasToView, polygon[i]);
        const float dx = float(q.x()) - vx, dy = float(q.y()) - vy;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

void SelectionShapePolygonTransform::MousePress(QMouseEvent*, const QPointF& p)
{
    mLastPointer = p;
    mActiveVertex = FindVertexAt(mPolygon, p);
    // A click away from the vertices accepts the polygon.
    if (mActiveVertex == -1)
        Finish();
}

void SelectionShapePolygonTransform::MouseMove(QMouseEvent* event, const QPointF& p)
{
    const bool wasActive = mActiveVertex >= 0;
    // Dragging needs the left button and a vertex already taken; otherwise the move only looks for
    // the vertex under the pointer.
    if (event && (event->buttons() & Qt::LeftButton) && mActiveVertex >= 0) {
        const float dx = float(p.x()) - float(mLastPointer.x());
        const float dy = float(p.y()) - float(mLastPointer.y());
        const QPointF old = mPolygon[mActiveVertex];
        // Moves by the pointer's step and not to the pointer, so the vertex does not jump when
        // grabbed off centre. A vertex at (10, 10) grabbed at (12, 11) and dragged to (15, 11)
        // goes to (13, 10).
        const QPointF moved(double(float(old.x()) + dx), double(float(old.y()) + dy));
        mPolygon[mActiveVertex] = moved;
        // The closing point follows the first vertex: the outline stays closed.
        if (mActiveVertex == 0)
            mPolygon[mPolygon.size() - 1] = moved;
        // Must advance with the pointer, or the next move would add this step again.
        mLastPointer = p;
        mPath = QPainterPath();
        mPath.addPolygon(mPolygon);
    } else {
        mActiveVertex = FindVertexAt(mPolygon, p);
    }
    const bool active = mActiveVertex >= 0;
    if (active != wasActive)
        mCursorId = active ? int(CursorId::BASIC_EDIT2) : 0;
}

void SelectionShapePolygonTransform::Paint(QPaintEvent*, QPainter* painter)
{
    painter->save();
    OutlinePens::ForShape().Draw(painter, mPath);
    // The count leaves out the closing point, which would put a second marker on the first vertex
    // and could hide its highlight.
    DrawKeyPoints(painter, QVector<QPointF>(mPolygon.begin(), mPolygon.end()), int(mPolygon.size()) - 1,
                  mActiveVertex);
    painter->restore();
}

bool SelectionShapePolygonTransform::KeyPress(QKeyEvent* event)
{
    return FinishOrCancelOnKey(event);
}

bool SelectionShapePolygonTransform::GetCursor(int* cursorId, QTransform*)
{
    // Zero means the shape asks for no cursor of its own, and the output is left untouched.
    if (mCursorId == 0)
        return false;
    if (cursorId)
        *cursorId = mCursorId;
    return true;
}

// Shows the line still open, without markers on its samples; the closing edge is added when the
// shape finishes.
void SelectionShapeFree::Paint(QPaintEvent*, QPainter* painter)
{
    OutlinePens::ForShape().Draw(painter, mPath);
}
