/*
 * Renders changed canvas areas into a view-sized image, and paints widget regions from that image.
 * Changes gather in mChangedBox until UpdateNow takes both the view and the canvas mutex and has
 * RenderLocked draw them; the resulting rectangles are announced after both are released. Painting
 * then goes through PaintViewRegion, which needs only the view mutex and layers background,
 * checkerboard, image, safe margin and guides. The view image holds canvas pixels with their
 * transparency, so those other layers are added at paint time and do not have to be rendered
 * again. The remaining methods draw overlays into an image or save it for debugging.
 */
#include "view/viewport.h"

#include "core/dbg.h"
#include "debug/gl_statistics.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <sstream>

namespace {

// Qt multiplies points as row vectors, so x becomes m11 * x + m21 * y + dx; the matrix fields are
// passed on in that same order.
QTransform to_qtransform(const AffineTransformMapper::Matrix& m)
{
    return QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
}

// Box corners are inclusive, hence the + 1: x0 10 and x1 19 give a width of 10. Converting to
// double before subtracting keeps extreme corners from overflowing int. An empty box becomes a
// rectangle of zero size.
QRectF box_rect(const BoundingBox<int>& b)
{
    if (b.IsEmpty())
        return QRectF(b.x0, b.y0, 0, 0);
    return QRectF(b.x0, b.y0, double(b.x1) - b.x0 + 1, double(b.y1) - b.y0 + 1);
}

QColor qcolor_premultiplied(ColorA<unsigned char> c)
{
    const ColorAPremul p = premultiplied(c);
    return QColor(p.r, p.g, p.b, p.a);
}

int dump_render_counter = 0;
int dump_view_counter = 0;

} // namespace

Viewport::~Viewport()
{
    mAlive.reset();
    print_dbg_line(__FILE__, __LINE__, "==========================================================");
    std::ostringstream text;
    text << "Viewport statistics:\n" << mStatistics;
    print_dbg_line(__FILE__, __LINE__, text.str());
}

// Only collects: the box waits here until a render consumes and resets it, and no render is
// requested. Boxes are in canvas image pixels.
void Viewport::MergeChangedBox(const BoundingBox<int>& box)
{
    if (box.IsEmpty())
        return;
    QMutexLocker lock(&mMutex.mutex);
    mChangedBox.Add(box);
}

// Returns true with both mutexes held, and the caller must release them; on false neither is held.
// A negative wait means no limit, and 0 means a single attempt. The limit applies to the canvas
// mutex and is checked between attempts; the wait for the view mutex is not bounded by it.
bool Viewport::LockBoth(int max_wait_ms)
{
    QMutex& canvas = mpCanvas->GetMutex().mutex;
    QDeadlineTimer deadline(max_wait_ms < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(max_wait_ms));
    for (;;) {
        mMutex.mutex.lock();
        if (canvas.tryLock())
            return true;
        // Waiting for the canvas with this mutex held could deadlock against a thread that owns
        // the canvas and wants the view, so it is dropped before each wait.
        mMutex.mutex.unlock();
        if (deadline.hasExpired())
            return false;
        // Wait a little for the painter to let the canvas go, holding nothing of ours meanwhile.
        if (canvas.tryLock(2))
            canvas.unlock();
    }
}

// Waits for the canvas without limit, so the render is not put off the way a timed UpdateNow can
// put it off.
void Viewport::Update()
{
    UpdateNow(-1);
}

// Returns true when the render ran or there was nothing to do, and false when the canvas stayed
// busy beyond the limit. Signals go out from the calling thread.
bool Viewport::UpdateNow(int max_wait_ms)
{
    // Cleared ahead of the checks, so the early return below leaves no pending mark behind either.
    mUpdatePending.store(0);
    {
        // The periodic render finds nothing to do most of the time: then the painter keeps its canvas.
        QMutexLocker lock(&mMutex.mutex);
        // Locked guides count as work even without changes, because RenderLocked lays the grid out
        // again on each pass.
        if (mChangedBox.IsEmpty() && !mWholeViewChanged && mViewOperationQueue.IsEmpty() &&
            !mLockOnGuides.load())
            return true;
    }
    if (!LockBoth(max_wait_ms)) {
        // The changed box has not been touched, so the render asked for here still finds
        // everything that was due.
        RequestUpdate();
        return false;
    }
    // Filled under the locks but emitted after they are released, so a directly connected slot can
    // call back into the viewport or take the canvas mutex.
    std::vector<QRectF> updated;
    {
        // LockBoth took both; they are let go however the render ends, the canvas first.
        std::unique_lock<QMutex> viewLock(mMutex.mutex, std::adopt_lock);
        std::unique_lock<QMutex> canvasLock(mpCanvas->GetMutex().mutex, std::adopt_lock);
        RenderLocked(&updated);
    }
    FireDeferredCallbacks();
    for (const QRectF& rect : updated)
        emit Updated(rect);
    return true;
}

// The caller must hold both mutexes. Appends the view rectangles that need repainting and leaves
// the signals to UpdateNow. With a zero-sized view it returns before touching the queue or the
// changed box, so both keep their content for a later render.
void Viewport::RenderLocked(std::vector<QRectF>* updated)
{
    if (mViewWidth == 0 || mViewHeight == 0)
        return;
    // Runs before the box, mapper and flags are read, so whatever the queued operations change is
    // part of this render.
    mViewOperationQueue.Process();

    const int W = UsableWidth();
    const int H = UsableHeight();
    if (!mChangedBox.IsEmpty() && W > 0 && H > 0) {
        const Image* src = mpCanvas->GetImageConst();
        const int w = src->GetWidth();
        const int h = src->GetHeight();
        const ColorAPremul fill = src->GetFillColor();
        // PaintViewRegion tests the alpha of this copy to decide whether a checkerboard goes
        // underneath.
        mCanvasFillColor.r = fill.r;
        mCanvasFillColor.g = fill.g;
        mCanvasFillColor.b = fill.b;
        mCanvasFillColor.a = fill.a;

        BoundingBox<int> box = mChangedBox;
        if (!mSafeBoundaryVisible)
            box = box.Intersected(mpCanvas->GetSafeBox());

        // Smoothing is dropped during gestures and movement, and when magnified far enough to show
        // single pixels: with a sample factor of 1, a scale of 1.5 is smoothed and 2.0 is not.
        const bool smoothing =
            !mGestureActive && !mMoving.load() && float(mMapper.scale_x) < 2.0f / mpCanvas->GetSampleFactor();
        // A rotated canvas leaves corners of the view uncovered, and drawing it would not
        // overwrite what was there, so a whole redraw wipes the view first.
        const bool clearing = mFullRedraw && (mMapper.kind & AffineTransformMapper::KIND_ROTATED);
        const QTransform forward = to_qtransform(mMapper.forward);
        // Qt applies the left factor first: stored pixels are scaled to full size, then mapped to
        // the view. An image 500 pixels wide with a full width of 1000 is scaled by 2. The size
        // check avoids dividing by zero.
        const QTransform t = (w > 0 && h > 0)
                                 ? QTransform::fromScale(float(src->GetFullWidth()) / float(w),
                                                         float(src->GetFullHeight()) / float(h)) *
                                       forward
                                 : forward;

        // Wraps the view image's memory without copying, so painting writes straight into it. The
        // stride comes from the allocated width, which can exceed the W pixels in use.
        QImage dest(mpRenderImage->GetPixels(), W, H, qsizetype(mpRenderImage->GetWidth()) * 4,
                    QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&dest);
        if (clearing) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRectF(0, 0, W, H), qcolor_premultiplied(mBackgroundColor));
        }
        const QRectF rect = box_rect(box);
        // Every view pixel the box touches is drawn again, and as a whole redraw draws it: zoomed out or
        // turned, a view pixel on the box's edge is smoothed from canvas pixels on both sides of it, and
        // the smoothing's steps along a row depend on the row's drawn span. So the whole canvas is drawn,
        // clipped to the whole rows of the view that the box touches. Drawn from the box alone, the edge
        // pixels were smoothed from the box's own edge, or left as they were, until the next whole
        // redraw. The pixels of those rows beside the box come out as they were: only the box's are
        // announced.
        BoundingBox<int> whole(0, 0, std::max(w, 1) - 1, std::max(h, 1) - 1);
        if (!mSafeBoundaryVisible)
            whole = whole.Intersected(mpCanvas->GetSafeBox());
        const QRectF drawn = box_rect(whole);
        const QRect rows = t.mapRect(drawn).toAlignedRect();
        const QRect touched = t.mapRect(rect).toAlignedRect();
        // With an identity mapping, a canvas 1000 wide, a view 800 wide and a box of columns
        // 100-199 and rows 50-59, this gives columns 0-799 of rows 50-59, while the announced
        // rectangle is just the 100 by 10 box.
        const QRect covered = QRect(QPoint(std::min(rows.left(), touched.left()), touched.top()),
                                    QPoint(std::max(rows.right(), touched.right()), touched.bottom())) &
                              QRect(0, 0, W, H);
        const QRectF changed = t.mapRect(rect) & QRectF(0, 0, W, H);
        if (w > 0 && h > 0 && !box.IsEmpty() && !covered.isEmpty()) {
            // The canvas pixels are premultiplied; declared so, their alpha reaches the view image.
            const QImage source(src->GetPixels(), w, h, qsizetype(w) * 4,
                                QImage::Format_ARGB32_Premultiplied);
            // Set while the painter still has its identity transform, because the clip is in view
            // pixels; after setTransform it would be read as canvas coordinates.
            painter.setClipRect(covered);
            if ((mMapper.kind & AffineTransformMapper::KIND_ROTATED) && !clearing) {
                // Turned, the canvas's edges in those rows are smoothed over what lies under them: the
                // background, as under the whole redraw, not what these rows showed before.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(covered, qcolor_premultiplied(mBackgroundColor));
            }
            painter.setTransform(t);
            if (smoothing)
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
            if (mMapper.kind & AffineTransformMapper::KIND_ROTATED)
                painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(Qt::NoPen);
            // Source mode replaces the old pixels, alpha included. Blending would let earlier
            // content show through transparent parts of the canvas.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            // Target and source are the same rectangle because the painter's transform already
            // does all the scaling and placing.
            painter.drawImage(drawn, source, drawn);
        }
        painter.end();
        // The request is spent only once a wipe has actually been done.
        if (clearing)
            mFullRedraw = false;
        updated->push_back(changed);
    }
    if (mWholeViewChanged) {
        mWholeViewChanged = false;
        updated->push_back(QRectF(0, 0, mViewWidth, mViewHeight));
    }
    mChangedBox = BoundingBox<int>();
    if (mLockOnGuides.load()) {
        // The canvas widget repaints only what is announced: guides laid out anew show everywhere.
        const Grid& g = *mpGrid;
        // Grid::Update can leave the layout as it was, so the six values are compared and a full
        // repaint is announced only on a real change.
        const std::array<float, 6> before{g.mFirstX, g.mFirstY, g.mLastX, g.mLastY, g.mStepX, g.mStepY};
        mpGrid->Update();
        const std::array<float, 6> after{g.mFirstX, g.mFirstY, g.mLastX, g.mLastY, g.mStepX, g.mStepY};
        if (after != before)
            updated->push_back(QRectF(0, 0, mViewWidth, mViewHeight));
    }
}

// Fills the whole area with background but copies pixels only where the canvas's bounding
// rectangle in the view overlaps it. Takes the view mutex and not the canvas one, so painting need
// not wait for a canvas operation.
void Viewport::CopyToWidget(QPainter* painter, const QRectF& area, bool allow_checkerboard)
{
    QMutexLocker lock(&mMutex.mutex);
    const Image* image = mpCanvas->GetImageConst();
    const QRectF canvas =
        to_qtransform(mMapper.forward).mapRect(QRectF(0, 0, image->GetFullWidth(), image->GetFullHeight()));
    PaintViewRegion(painter, canvas & area, area, allow_checkerboard);
}

// Same painting as CopyToWidget, for an inclusive box in whole view pixels.
void Viewport::ClearCursorArea(QPainter* painter, const BoundingBox<int>& box, bool allow_checkerboard)
{
    QMutexLocker lock(&mMutex.mutex);
    const Image* image = mpCanvas->GetImageConst();
    const QRectF canvas =
        to_qtransform(mMapper.forward).mapRect(QRectF(0, 0, image->GetFullWidth(), image->GetFullHeight()));
    const QRectF area = box_rect(box);
    PaintViewRegion(painter, canvas & area, area, allow_checkerboard);
}

// Paints in a fixed order: background, checkerboard, view image, safe margin, guides. Its callers
// already hold the view mutex when it locks again, so that mutex has to allow repeated locking by
// one thread.
void Viewport::PaintViewRegion(QPainter* painter, const QRectF& image_area, const QRectF& fill_area,
                               bool allow_checkerboard)
{
    QMutexLocker lock(&mMutex.mutex);
    const Image* image = mpCanvas->GetImageConst();
    const double fullW = image->GetFullWidth();
    const double fullH = image->GetFullHeight();
    const QTransform forward = to_qtransform(mMapper.forward);
    const QRectF viewRect(0, 0, mViewWidth, mViewHeight);
    const QRectF canvasView = forward.mapRect(QRectF(0, 0, fullW, fullH));
    // The view image may be smaller than the view after a failed allocation.
    const QRectF region = (image_area & QRectF(0, 0, UsableWidth(), UsableHeight())) & canvasView;
    // Edges are rounded to whole pixels so the image is copied one to one, without resampling. An
    // x of 10.4 and a width of 20.3 give left 10 and right 31. Right and bottom are exclusive.
    const int left = std::max(0, int(std::round(region.x())));
    const int top = std::max(0, int(std::round(region.y())));
    const int right = std::min(UsableWidth(), int(std::round(region.x() + region.width())));
    const int bottom = std::min(UsableHeight(), int(std::round(region.y() + region.height())));

    painter->save();
    painter->setTransform(QTransform());
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->fillRect(fill_area & viewRect, qcolor_premultiplied(mBackgroundColor));

    const double m = mpCanvas->mSafeBoundary;
    // The margin counts only if some canvas is left inside it: a margin of 10 needs both sides to
    // be over 20.
    const bool margin = m > 0.0 && fullW > 2.0 * m && fullH > 2.0 * m;
    QPainterPath safePath;
    if (margin) {
        // Mapped as a polygon, since under rotation the inner rectangle is no longer aligned with
        // the view.
        safePath.addPolygon(forward.map(QPolygonF(QRectF(m, m, fullW - 2.0 * m, fullH - 2.0 * m))));
        safePath.closeSubpath();
    }
    if (margin && !mSafeBoundaryVisible) {
        // A hidden margin shows the background, whatever the view image still holds there.
        painter->setClipPath(safePath, Qt::IntersectClip);
    }

    if (right > left && bottom > top) {
        if (allow_checkerboard && mCanvasFillColor.a != 255) {
            QBrush brush(mCheckerboard);
            // The pattern shifts and turns with the canvas but is not scaled, so its cells keep
            // their size at any zoom.
            brush.setTransform(
                QTransform().translate(mMapper.forward.dx, mMapper.forward.dy).rotate(mMapper.angle));
            painter->setBrush(brush);
            painter->setPen(Qt::NoPen);
            const QRect cells(QPoint(left, top), QPoint(right - 1, bottom - 1));
            painter->drawRects(&cells, 1);
            // The copy must now blend, or its transparent pixels would wipe out the checkerboard
            // just drawn.
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        const int stride = mpRenderImage->GetWidth() * 4;
        // Points at the region's first pixel, four bytes each: top 2 and left 3 in an image 100
        // wide is byte 2 * 400 + 12 = 812. The QImage below borrows this memory, which the view
        // mutex keeps stable during the copy.
        const uchar* bits = mpRenderImage->GetPixels() + qsizetype(top) * stride + qsizetype(left) * 4;
        const QImage view(bits, right - left, bottom - top, stride, QImage::Format_ARGB32_Premultiplied);
        painter->drawImage(QPoint(left, top), view);
    }

    if (margin && mSafeBoundaryVisible) {
        // Drawn over the copy, never into the view image, so partial renders cannot stack the tint.
        painter->setClipRect(fill_area & viewRect & canvasView);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        QPainterPath strips;
        strips.addRect(QRectF(0, 0, fullW, fullH));
        strips.addRect(QRectF(m, m, fullW - 2.0 * m, fullH - 2.0 * m));
        // With the odd-even rule the inner rectangle cuts a hole in the outer one, so only the
        // frame between them is tinted.
        strips.setFillRule(Qt::OddEvenFill);
        painter->setTransform(forward);
        painter->setPen(Qt::NoPen);
        painter->setBrush(mSafeBoundaryColor);
        painter->drawPath(strips);
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor(180, 180, 180, 255), 2.5);
        // A cosmetic pen ignores the transform, so the outline stays 2.5 pixels wide at any zoom.
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLine(QPointF(m, m), QPointF(fullW - m, m));
        painter->drawLine(QPointF(fullW - m, m), QPointF(fullW - m, fullH - m));
        painter->drawLine(QPointF(fullW - m, fullH - m), QPointF(m, fullH - m));
        painter->drawLine(QPointF(m, fullH - m), QPointF(m, m));
        painter->setTransform(QTransform());
        // Guide ticks sit at the view's borders, often beyond the canvas, so the clip must not
        // reach them.
        painter->setClipping(false);
    }

    if (mLockOnGuides.load())
        mpGrid->Draw(painter);
    painter->restore();
}

// Draws the margin into a caller's image, which must hold tightly packed 32-bit premultiplied
// pixels. A null or empty target is ignored. The outline is drawn even when the tint is switched
// off.
void Viewport::DrawSafeBoundary(Image* target)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!target || target->GetWidth() <= 0 || target->GetHeight() <= 0)
        return;
    const Image* image = mpCanvas->GetImageConst();
    const float W = float(image->GetFullWidth());
    const float H = float(image->GetFullHeight());
    const float m = float(mpCanvas->mSafeBoundary);
    QImage wrapped(target->GetPixels(), target->GetWidth(), target->GetHeight(),
                   qsizetype(target->GetWidth()) * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&wrapped);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setTransform(to_qtransform(mMapper.forward));
    if (mSafeBoundaryVisible) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mSafeBoundaryColor);
        const QRectF changed = box_rect(mChangedBox);
        // The side strips start below the top one and end above the bottom one, so corners are not
        // tinted twice: at 100 by 80 with a margin of 10, they are 10 by 60. Each is cut to the
        // changed box, so nothing is tinted when that is empty, as it is right after a render.
        const QRectF strips[4] = {QRectF(0, 0, W, m), QRectF(0, m, m, H - 2 * m),
                                  QRectF(W - m, m, m, H - 2 * m), QRectF(0, H - m, W, m)};
        for (const QRectF& strip : strips)
            painter.drawConvexPolygon(QPolygonF(strip & changed));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(180, 180, 180, 255), 2.5);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLine(QPointF(m, m), QPointF(W - m, m));
    painter.drawLine(QPointF(W - m, m), QPointF(W - m, H - m));
    painter.drawLine(QPointF(W - m, H - m), QPointF(m, H - m));
    painter.drawLine(QPointF(m, H - m), QPointF(m, m));
}

// Takes view pixels and draws into the view image itself, so the rectangle stays until a render
// covers it.
void Viewport::DrawDebugRect(const BoundingBox<int>& box)
{
    QMutexLocker lock(&mMutex.mutex);
    const int W = UsableWidth(), H = UsableHeight();
    if (W <= 0 || H <= 0)
        return;
    QImage wrapped(mpRenderImage->GetPixels(), W, H, qsizetype(mpRenderImage->GetWidth()) * 4,
                   QImage::Format_RGB32);
    QPainter painter(&wrapped);
    painter.setPen(QPen(Qt::red, 4));
    painter.setBrush(Qt::NoBrush);
    if (box.IsEmpty())
        painter.drawRect(QRectF(box.x0, box.y0, 0, 0));
    else
        painter.drawRect(QRectF(box.x0, box.y0, double(box.x1) - box.x0 + 1, double(box.y1) - box.y0 + 1));
}

// Saves the whole allocated image on call 0, 200, 400 and so on, or whenever forced. The counter
// advances on each call and is shared by all viewports in the process; it also names the file,
// which lands in the current directory.
void Viewport::DumpRenderImage(bool force)
{
    QMutexLocker lock(&mMutex.mutex);
    if (dump_render_counter % 200 == 0 || force) {
        const QImage image(mpRenderImage->GetPixels(), mpRenderImage->GetWidth(), mpRenderImage->GetHeight(),
                           qsizetype(mpRenderImage->GetWidth()) * 4, QImage::Format_ARGB32_Premultiplied);
        image.save(QStringLiteral("mpRenderImage_%1.png").arg(dump_render_counter));
    }
    ++dump_render_counter;
}

// Like DumpRenderImage, but with its own counter and limited to the usable part of the image. The
// counter advances even when that part is empty and nothing is saved.
void Viewport::DumpViewImage(bool force)
{
    QMutexLocker lock(&mMutex.mutex);
    if (dump_view_counter % 200 == 0 || force) {
        const int W = UsableWidth(), H = UsableHeight();
        if (W > 0 && H > 0) {
            const QImage image(mpRenderImage->GetPixels(), W, H, qsizetype(mpRenderImage->GetWidth()) * 4,
                               QImage::Format_ARGB32_Premultiplied);
            image.save(QStringLiteral("viewport_%1.png").arg(dump_view_counter));
        }
    }
    ++dump_view_counter;
}
