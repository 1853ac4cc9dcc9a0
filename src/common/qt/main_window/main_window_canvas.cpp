/*
 * Bridges the GUI thread and a painter thread that this widget owns. The constructor starts the
 * thread, and the first show event queues the core set-up on it. From then on each timer tick may
 * ask the painter thread for a copy of the canvas image, which comes back as a queued call, lands
 * in mShown and triggers a repaint. Mouse input goes the other way, mapped from widget to image
 * coordinates through the same rectangle that painting uses. Stop() clears mPainter, which the
 * handlers and RequestFrame() test before using it.
 */
#include "qt/main_window/main_window_canvas.h"

#include "input/mouse.h"
#include "painter/image/image.h"
#include "painter/image/image_qt_conversions.h"
#include "painter/layers/canvas.h"
#include "painter/painter_aquarelle.h"
#include "painter/painter_thread.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

MainWindowCanvas::MainWindowCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName("CanvasArea");
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(64, 64);
    // Qt no longer erases the background, so paintEvent() has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    mThread = new PainterThread();
    mThread->StartAndWait();
    mPainter = mThread->GetPainter();
    // The painter holds the GUI thread still while it changes what the user interface reads.
    mParkReceiver.reset(mPainter->CreateGuiParkReceiver());
    mFrameTimer.setInterval(33);
    connect(&mFrameTimer, &QTimer::timeout, this, [this]() { RequestFrame(); });
}

MainWindowCanvas::~MainWindowCanvas() { Stop(); }

void MainWindowCanvas::Stop()
{
    mFrameTimer.stop();
    if (!mThread)
        return;
    mThread->Exit(0);
    // The painter may be waiting for this thread to park (a GUI pause during its set-up): serve that here,
    // or neither thread would ever go on.
    while (!mThread->wait(20))
        QCoreApplication::sendPostedEvents(mParkReceiver.get(), 0);
    // Released only after the wait, because the loop above still delivers events to it.
    mParkReceiver.reset();
    delete mThread;
    mThread = nullptr;
    mPainter = nullptr;
}

void MainWindowCanvas::StartPeriodicUpdate() { mFrameTimer.start(); }

void MainWindowCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (mCoreStarted || !mPainter)
        return;
    // Set before queuing, so hiding and showing the widget again does not initialise the core
    // twice.
    mCoreStarted = true;
    PainterAquarelle* painter = mPainter;
    CanvasWidgetInterface* self = this;
    painter->ExecuteInPainterThread([painter, self]() { painter->InitializeCore(self); }, "");
}

void MainWindowCanvas::RequestFrame()
{
    if (mFramePending || !mPainter || !mPainter->IsArtworkInitialized())
        return;
    // One request is in flight at a time: ticks that arrive before the GUI lambda clears the flag
    // are dropped, so a slow painter does not pile up copies.
    mFramePending = true;
    QPointer<MainWindowCanvas> self(this);
    PainterAquarelle* painter = mPainter;
    painter->ExecuteInPainterThread(
        [painter, self]() {
            QImage copy;
            if (Canvas* canvas = painter->GetCanvas()) {
                if (const Image* image = canvas->GetImage())
                    copy = to_qimage_const_format(*image, QImage::Format_ARGB32_Premultiplied).copy();
            }
            // Posted to qApp because the widget may be gone by then; self is tested on the GUI
            // thread, where widgets are destroyed.
            QMetaObject::invokeMethod(
                qApp,
                [self, copy]() {
                    if (!self)
                        return;
                    self->mShown = copy;
                    self->mFramePending = false;
                    self->update();
                },
                Qt::QueuedConnection);
        },
        "");
}

QRectF MainWindowCanvas::GetCanvasRect() const
{
    if (mShown.isNull())
        return QRectF();
    // The smaller ratio keeps the whole image visible: 1000x500 in an 800x600 widget gives 0.8,
    // hence 800x400 at (0, 100).
    const double scale = std::min(double(width()) / mShown.width(), double(height()) / mShown.height());
    const double w = mShown.width() * scale, h = mShown.height() * scale;
    return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
}

QPointF MainWindowCanvas::ToCanvas(const QPointF& position) const
{
    const QRectF r = GetCanvasRect();
    if (r.isEmpty())
        return position;
    // Inverse of the fit: with those sizes, (400, 300) becomes (500, 250). Nothing is clamped, so
    // points in the margins map outside the image.
    return QPointF((position.x() - r.left()) * mShown.width() / r.width(),
                   (position.y() - r.top()) * mShown.height() / r.height());
}

void MainWindowCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(110, 110, 110));
    if (!mShown.isNull()) {
        // The canvas is premultiplied and transparent where nothing covers the paper's white.
        p.fillRect(GetCanvasRect(), Qt::white);
        p.drawImage(GetCanvasRect(), mShown);
    }
}

void MainWindowCanvas::mousePressEvent(QMouseEvent* event)
{
    // Without a shown image ToCanvas() would return plain widget coordinates, so no stroke begins.
    if (event->button() != Qt::LeftButton || !mPainter || !mPainter->IsCoreInitialized() || mShown.isNull())
        return;
    const QPointF c = ToCanvas(event->localPos());
    // The brush starts from where the pointer is: the position comes first, then the press.
    mPainter->PushMouseMove(Coord2d<float>(float(c.x()), float(c.y())));
    Mouse mouse;
    mouse.SetButton(Mouse::BUTTON_LEFT);
    mouse.Press(Coord2d<float>(float(c.x()), float(c.y())));
    mPainter->PushMousePress(mouse);
    mPressed = true;
}

void MainWindowCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!mPressed || !mPainter)
        return;
    const QPointF c = ToCanvas(event->localPos());
    mPainter->PushMouseMove(Coord2d<float>(float(c.x()), float(c.y())));
}

void MainWindowCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button leaves the stroke running.
    if (!mPressed || !mPainter || event->button() != Qt::LeftButton)
        return;
    mPressed = false;
    const QPointF c = ToCanvas(event->localPos());
    mPainter->PushMouseRelease(Coord2d<float>(float(c.x()), float(c.y())), Mouse::BUTTON_LEFT);
}
