/*
 * Draws a scaled copy of the canvas with the visible area outlined on it, and turns mouse drags
 * and wheel steps into signals. Jobs posted to the painter thread resample the canvas into a back
 * image and swap it with the front one, which paintEvent draws. The front image and the canvas
 * rectangle are shared between the threads under mCanvasThumbnailMutex, the back image under
 * mCanvasThumbnailTempMutex. Thumbnail jobs are posted once a painter is set and the canvas
 * rectangle is valid.
 */
#include "qt/canvas/navigator_widget.h"

#include "core/exec_in_thread.h"
#include "model/animation/animation_manager.h"
#include "model/image/image.h"
#include "model/image/resampling.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "qt/widgets/ui_utils.h"
#include "view/view_dpi.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QThread>
#include <QWheelEvent>

#include <cmath>

namespace {

// Wheel travel not yet reported, in angleDelta units, shared by all navigators. wheelEvent empties
// it once it reaches 120 in either direction.
int gWheelAccumulated = 0;

} // namespace

NavigatorWidget::NavigatorWidget(QWidget* parent)
    : QWidget(parent),
      mCanvasThumbnailTempMutex(QStringLiteral("CanvasThumbnailTempMutex"), QMutex::Recursive),
      mpCanvasThumbnailTemp(std::make_unique<Image>()),
      mCanvasThumbnailMutex(QStringLiteral("CanvasThumbnailMutex"), QMutex::Recursive),
      mpCanvasThumbnail(std::make_unique<Image>()), mAlive(std::make_shared<int>(0))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("NavigatorWidget"));
    resize(311, 265);
    // A cached frame shown in place of the layers changes with the frame, not with the canvas.
    QPointer<NavigatorWidget> self(this);
    AnimationManager::Instance().currentFrameCallbacks.AddAndExecute(
        "", thread(),
        [self](int) {
            // The callback can outlive the widget; the QPointer is null by then and the test skips
            // it.
            if (self && AnimationManager::Instance().showCachedFrame.load())
                self->update();
        },
        false, 0);
}

NavigatorWidget::~NavigatorWidget()
{
    // Expires the weak pointers that posted jobs hold, so a job starting after this returns before
    // it touches the widget.
    mAlive.reset();
}

// Takes the back image's mutex, then only tries the front one. If that is busy, it lets go of the
// first and yields, so it does not sit on the back image while another thread holds the front.
void NavigatorWidget::LockBoth()
{
    for (;;) {
        mCanvasThumbnailTempMutex.lock();
        if (mCanvasThumbnailMutex.tryLock())
            return;
        mCanvasThumbnailTempMutex.unlock();
        QThread::yieldCurrentThread();
    }
}

void NavigatorWidget::UnlockBoth()
{
    mCanvasThumbnailMutex.unlock();
    mCanvasThumbnailTempMutex.unlock();
}

// With a null painter the resize returns early, so the last thumbnail and canvas rectangle stay.
void NavigatorWidget::SetPainter(PainterInterface* painter)
{
    mpPainter = painter;
    ReinitCanvasThumbnail(size());
}

float NavigatorWidget::SampleFactor() const
{
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    return canvas ? canvas->GetSampleFactor() : 1.0f;
}

// Fits the canvas proportions into the given widget size and posts a job that resizes both images
// and refills them. Does nothing without a painter or a valid canvas rectangle.
void NavigatorWidget::ReinitCanvasThumbnail(QSize size)
{
    const int W = size.width(), H = size.height();
    QRect canvasRect;
    {
        QMutexLocker lock(&mCanvasThumbnailMutex.mutex);
        canvasRect = mCanvasRect;
    }
    if (W < 0 || H < 0 || !canvasRect.isValid() || !mpPainter)
        return;
    const float cw = float(canvasRect.width());
    const float ch = float(canvasRect.height());
    // Full height is tried first, then full width if that is too wide. A 400x100 canvas in a
    // 200x200 widget gives 800x200, which exceeds 200, so the result is 200x50.
    int tw = int(cw / ch * float(H));
    int th = H;
    if (tw > W) {
        tw = W;
        th = int(ch / cw * float(W));
    }
    std::weak_ptr<int> alive = mAlive;
    // The job runs in the painter's thread with the painter it was posted to: the GUI may let go of
    // its pointer meanwhile.
    PainterInterface* painter = mpPainter;
    painter->ExecuteInPainterThread(
        [this, alive, tw, th, painter]() {
            if (alive.expired())
                return;
            // Held over the resize and the refill, so that paintEvent cannot draw the resized
            // image before it has content. RefreshJob locks both again inside, which works because
            // the mutexes are recursive.
            LockBoth();
            mpCanvasThumbnailTemp->Resize(tw, th);
            mpCanvasThumbnail->Resize(tw, th);
            if (tw > 0 && th > 0)
                RefreshJob(painter);
            UnlockBoth();
        },
        "");
    // Carries the widget's size, not the thumbnail's.
    emit Resized(W, H);
}

void NavigatorWidget::UpdateCanvasThumbnail()
{
    if (!mpPainter)
        return;
    bool empty = false;
    QRect canvasRect;
    {
        QMutexLocker lock(&mCanvasThumbnailMutex.mutex);
        empty = mpCanvasThumbnail->GetPixelCount() <= 0;
        canvasRect = mCanvasRect;
    }
    if (empty) {
        // A size change that came while the canvas had no size yet was dropped: size the thumbnail now.
        if (canvasRect.isValid() && width() > 0 && height() > 0)
            ReinitCanvasThumbnail(size());
        // The job posted by the resize refreshes the thumbnail itself, so no second one is needed.
        return;
    }
    std::weak_ptr<int> alive = mAlive;
    PainterInterface* painter = mpPainter;
    painter->ExecuteInPainterThread(
        [this, alive, painter]() {
            if (!alive.expired())
                RefreshJob(painter);
        },
        "");
}

// Painter thread. The back image stays locked during the slow resampling, while the front one is
// locked just to store the rectangle and to swap. A repaint therefore need not wait for the
// resampling, except when the resize job already holds both locks.
void NavigatorWidget::RefreshJob(PainterInterface* painter)
{
    {
        QMutexLocker temp(&mCanvasThumbnailTempMutex.mutex);
        if (mpCanvasThumbnailTemp->GetPixelCount() <= 0)
            return;
        Canvas* canvas = painter->GetCanvas();
        if (!canvas)
            return;
        // The painter thread owns the canvas; its lock keeps a compositing pass out meanwhile.
        QMutexLocker canvasLock(&canvas->GetMutex().mutex);
        const Image* source = canvas->GetImageConst();
        // A canvas not set up yet has no size; keeping the last known rectangle lets a later resize of
        // this widget size the thumbnail.
        if (source->GetPixelCount() <= 0)
            return;
        {
            QMutexLocker lock(&mCanvasThumbnailMutex.mutex);
            mCanvasRect = QRect(0, 0, source->GetWidth(), source->GetHeight());
        }
        resample_bilinear_rgba8(source->GetPixels(), mpCanvasThumbnailTemp->GetPixels(), source->GetWidth(),
                                source->GetHeight(), mpCanvasThumbnailTemp->GetWidth(),
                                mpCanvasThumbnailTemp->GetHeight(), 0, 0, mpCanvasThumbnailTemp->GetWidth(),
                                mpCanvasThumbnailTemp->GetHeight(), false, false);
    }
    LockBoth();
    // The former front image becomes the next back image, which is why a resize must give both the
    // same size.
    mpCanvasThumbnail->Swap(*mpCanvasThumbnailTemp);
    // The box is inclusive, hence the -1.
    mpCanvasThumbnail->NotifyChanged(
        BoundingBox<int>(0, 0, mpCanvasThumbnail->GetWidth() - 1, mpCanvasThumbnail->GetHeight() - 1));
    UnlockBoth();
    Redraw();
}

// May be called from the painter thread. QWidget::update belongs to the GUI thread, so the call is
// passed on to the application's thread.
void NavigatorWidget::Redraw()
{
    std::weak_ptr<int> alive = mAlive;
    exec_in_thread(
        QCoreApplication::instance()->thread(),
        [this, alive]() {
            if (!alive.expired())
                update();
        },
        true, "");
}

// Keeps the inverse, view to canvas, because paintEvent has the viewport rectangle in view
// coordinates. A matrix without an inverse leaves the identity.
void NavigatorWidget::SetTransform(const QTransform& canvas_to_view)
{
    bool invertible = false;
    const QTransform inverse = canvas_to_view.inverted(&invertible);
    mTransform = invertible ? inverse : QTransform();
    Redraw();
}

void NavigatorWidget::SetViewportRect(const QRectF& rect)
{
    mViewportRect = rect;
    Redraw();
}

void NavigatorWidget::SetCanvasRect(const QRect& rect)
{
    {
        QMutexLocker lock(&mCanvasThumbnailMutex.mutex);
        mCanvasRect = rect;
    }
    ReinitCanvasThumbnail(size());
    Redraw();
}

QSize NavigatorWidget::GetThumbnailSize() const
{
    QMutexLocker lock(&mCanvasThumbnailMutex.mutex);
    return QSize(mpCanvasThumbnail->GetWidth(), mpCanvasThumbnail->GetHeight());
}

QRect NavigatorWidget::GetCanvasRect() const
{
    QMutexLocker lock(&mCanvasThumbnailMutex.mutex);
    return mCanvasRect;
}

QPointF NavigatorWidget::GetThumbnailPosition() const
{
    const QSize t = GetThumbnailSize();
    return QPointF(float(width() - t.width()) * 0.5f, float(height() - t.height()) * 0.5f);
}

// Maps a widget point to canvas pixels by removing the centring margin and scaling up. With a
// 200x200 widget, a 400x100 canvas, a 200x50 thumbnail and sample factor 1, point (100, 100) gives
// ((100 - 0) * 2, (100 - 75) * 2) = (200, 50). Nothing is clamped: a point in the margin lands
// outside the canvas. Without a thumbnail the result is (0, 0).
QPointF NavigatorWidget::MapToCanvas(QPoint p) const
{
    int tw, th;
    QRect canvasRect;
    {
        QMutexLocker lock(&mCanvasThumbnailMutex.mutex);
        tw = mpCanvasThumbnail->GetWidth();
        th = mpCanvasThumbnail->GetHeight();
        canvasRect = mCanvasRect;
    }
    if (tw <= 0 || th <= 0)
        return QPointF();
    const float f = SampleFactor();
    const float qx = std::floor(float(p.x()) * f + 0.5f);
    const float qy = std::floor(float(p.y()) * f + 0.5f);
    const float ox = float(width() - tw) / 2.0f;
    const float oy = float(height() - th) / 2.0f;
    const float rx = float(canvasRect.width()) / float(tw);
    const float ry = float(canvasRect.height()) / float(th);
    return QPointF((double(qx) - double(ox)) * double(rx), (double(qy) - double(oy)) * double(ry));
}

void NavigatorWidget::mousePressEvent(QMouseEvent* event)
{
    if ((mViewportRect.width() == 0 && mViewportRect.height() == 0) || GetCanvasRect().isNull() ||
        GetThumbnailSize().isEmpty())
        return;
    // The starting point of the first Moved signal of the drag.
    mLastPosition = MapToCanvas(event->pos());
}

void NavigatorWidget::mouseMoveEvent(QMouseEvent* event)
{
    if ((mViewportRect.width() == 0 && mViewportRect.height() == 0) || GetCanvasRect().isNull() ||
        GetThumbnailSize().isEmpty())
        return;
    const QPoint p = event->pos();
    // Points outside the widget are skipped and the last position kept, so on return one Moved
    // spans the whole gap.
    if (p.x() < 0 || p.y() < 0 || p.x() >= width() || p.y() >= height())
        return;
    const QPointF c = MapToCanvas(p);
    // The position is stored unrounded and truncated the same way in both roles, so each step
    // starts at the very pixel where the previous one ended.
    emit Moved(int(c.x()), int(c.y()), int(mLastPosition.x()), int(mLastPosition.y()));
    mLastPosition = c;
}

void NavigatorWidget::mouseReleaseEvent(QMouseEvent*)
{
    emit MovingFinished();
}

// In a panel that scrolls, the wheel scrolls the panel (see wheel_belongs_to_scroll_area); elsewhere it
// zooms, and the notch is taken, so that the panel around does not scroll with it.
void NavigatorWidget::wheelEvent(QWheelEvent* event)
{
    if (wheel_belongs_to_scroll_area(this)) {
        event->ignore();
        return;
    }
    // Alt is the one modifier that still zooms; with any other the event is left to the parent.
    const bool zooms = !(event->modifiers() & ~Qt::KeyboardModifiers(Qt::AltModifier));
    event->setAccepted(zooms);
    // Clamped, so that a wild device cannot overflow the sum.
    const int delta = std::max(-1200000, std::min(1200000, event->angleDelta().y()));
    gWheelAccumulated = std::max(-12000000, std::min(12000000, gWheelAccumulated + delta));
    // Fine-grained devices add up: three deltas of 40 give one step of 1.0. A single delta of 180
    // is reported as 1.5, so clearing the sum afterwards loses nothing.
    const float v = float(gWheelAccumulated) * (1.0f / 120.0f);
    if (std::fabs(v) >= 1.0f) {
        if (zooms)
            emit Scaled(v);
        gWheelAccumulated = 0;
    }
}

void NavigatorWidget::paintEvent(QPaintEvent*)
{
    int tw, th;
    QRect canvasRect;
    QPainter painter(this);
    QRectF frame;
    QPointF pos;
    {
        QMutexLocker lock(&mCanvasThumbnailMutex.mutex);
        tw = mpCanvasThumbnail->GetWidth();
        th = mpCanvasThumbnail->GetHeight();
        canvasRect = mCanvasRect;
        pos = QPointF(float(width() - tw) * 0.5f, float(height() - th) * 0.5f);
        if (tw > 0 && th > 0) {
            // QImage wraps the pixels without copying them, so the lock must last until the
            // drawing is done; a swap or resize in the painter thread would otherwise change them
            // underneath.
            const QImage image(mpCanvasThumbnail->GetPixels(), tw, th, qsizetype(tw) * 4,
                               QImage::Format_ARGB32_Premultiplied);
            // While the canvas shows a cached animation frame, so does its thumbnail.
            AnimationManager& store = AnimationManager::Instance();
            const QPixmap cached = store.showCachedFrame.load() ? store.GetCachedCurrentFrame() : QPixmap();
            if (cached.isNull()) {
                painter.drawImage(pos, image);
            } else {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                // Stretched to the thumbnail's rectangle, whatever the size of the cached frame.
                painter.drawPixmap(QRectF(pos, QSizeF(tw, th)), cached, QRectF(cached.rect()));
            }
            // The half-pixel shift centres a one-pixel pen on the outermost pixels: for a width of
            // 200 the line runs from 0.5 to 199.5. Without a thumbnail the frame stays empty and
            // is not drawn.
            frame = QRectF(pos.x() + 0.5, pos.y() + 0.5, tw - 1, th - 1);
        }
    }
    // Keeps the clip and the transform of the outline away from the frame drawn at the end.
    painter.save();
    if (!(mViewportRect.width() == 0 && mViewportRect.height() == 0) && !canvasRect.isNull() && tw > 0 &&
        th > 0) {
        const float e = float(ViewDpi::GetEffectiveDpi());
        const float f = SampleFactor();
        Viewport* viewport = mpPainter ? mpPainter->GetViewport() : nullptr;
        const float z = viewport ? viewport->GetScale() : 1.0f;
        QPen outer(Qt::black, e / 96.0f);
        // Cosmetic pens keep their width in device pixels under the scaling transform set below.
        // At 96 dpi the black line is 1 wide and the white one 2.
        outer.setCosmetic(true);
        QPen inner(Qt::white, e / 48.0f);
        inner.setCosmetic(true);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setClipRect(QRectF(pos, QSizeF(tw, th)), Qt::ReplaceClip);
        // Applied from left to right: view to canvas, canvas to thumbnail size, then the centring
        // offset. For a thumbnail 200 wide, a canvas 400 wide and sample factor 2, the horizontal
        // scale is 200 / 800 = 0.25.
        const QTransform t = mTransform *
                             QTransform::fromScale(double(tw) / (double(canvasRect.width()) * f),
                                                   double(th) / (double(canvasRect.height()) * f)) *
                             QTransform::fromTranslate(pos.x(), pos.y());
        painter.setTransform(t);
        // Moves the white outline inwards and the black one outwards, so the pair shows on both
        // light and dark paint. At 96 dpi and scale 1 it is 0.75: a viewport 100 wide gets a white
        // rectangle of 98.5 and a black one of 101.5.
        const float d = e / 128.0f * z;
        const QRectF& r = mViewportRect;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(inner);
        painter.drawRect(QRectF(r.x() + d, r.y() + d, r.width() - 2 * d, r.height() - 2 * d));
        painter.setPen(outer);
        painter.drawRect(QRectF(r.x() - d, r.y() - d, r.width() + 2 * d, r.height() + 2 * d));
    }
    painter.restore();
    if (frame.width() > 0 && frame.height() > 0) {
        QPen pen(Qt::black, 1.0);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    }
}

void NavigatorWidget::resizeEvent(QResizeEvent* event)
{
    ReinitCanvasThumbnail(event->size());
    QWidget::resizeEvent(event);
}
