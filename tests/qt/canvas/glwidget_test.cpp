#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/stencils_manager.h"
#include "qt/canvas/canvas_signs.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/stencil_canvas.h"
#include "qt/canvas/stencil_overlay.h"

#include "qt/canvas/navigator_widget.h"
#include "qt/canvas/panel_navigator.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "qt/widgets/cursors.h"
#include "qt/widgets/spinbox.h"
#include <QLabel>

#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "core/platform_paths.h"
#include "core/settings.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "painter/painter_thread.h"
#include "support/message_recorder.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTouchDevice>
#include <QTouchEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <memory>

namespace {

using test_support::MessageRecorder;
using test_support::wait_until;

// Runs the function in the painter thread and waits for it, spinning this thread's loop.
// An imported picture waits in the transform overlay until the user confirms it there.
bool confirm_open_overlay(GLWidget* widget)
{
    if (!wait_until(
            [&] { return widget->GetTransformOverlay() && widget->GetTransformOverlay()->isVisible(); }))
        return false;
    widget->GetTransformOverlay()->Confirm();
    return true;
}

// Runs f in the painter thread and waits for it. The call owns what it uses: on a machine that stalls past
// the wait's bound it may still run after this returned.
void in_painter(Painter* painter, const std::function<void()>& f)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread(
        [f, done] {
            f();
            done->store(true);
        },
        "");
    ASSERT_TRUE(wait_until("the painter thread to run a call", [&] { return done->load(); }));
}

// The layers model the window's Layers panel gives the painter: layers enter and leave the document through
// it. Made after the canvas and gone before it, while the painter thread still runs.
struct AttachedLayersModel {
    explicit AttachedLayersModel(Painter* p) : painter(p), model(std::make_unique<LayersModel>(p))
    {
        in_painter(painter, [this] { painter->SetLayersModel(model.get()); });
    }
    ~AttachedLayersModel()
    {
        in_painter(painter, [this] { painter->SetLayersModel(nullptr); });
    }
    Painter* painter;
    std::unique_ptr<LayersModel> model;
};

// The canvas widget in a top-level window, with its real painter and threads.
struct CanvasView {
    explicit CanvasView(bool show = true)
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        widget = new GLWidget(window.get());
        widget->setGeometry(0, 0, 800, 600);
        widget->StartPeriodicUpdate();
        if (show) {
            window->show();
            ready = wait_until(
                [&] {
                    return widget->IsCoreInitialized() && widget->GetPainter()->IsArtworkReady() &&
                           widget->GetViewport() && widget->GetViewport()->GetViewWidth() == 800;
                },
                120000);
            Settle();
        }
    }
    ~CanvasView()
    {
        widget->StopPainterThread();
        window.reset();
    }
    Viewport* View() const { return widget->GetViewport(); }
    // The view work of the viewport thread has landed.
    void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(p), QPointF(widget->mapToGlobal(p)), button, buttons, modifiers);
        QApplication::sendEvent(widget, &e);
    }
    void Wheel(QPoint p, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent e(QPointF(p), QPointF(widget->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &e);
    }
    void Key(QEvent::Type type, int key)
    {
        QKeyEvent e(type, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &e);
    }
    std::unique_ptr<QWidget> window;
    GLWidget* widget = nullptr;
    bool ready = false;
};

// Canvas point under a view point.
QPointF canvas_point(Viewport* v, QPointF p)
{
    double x, y;
    v->GetMapper().inverse.Map(p.x(), p.y(), &x, &y);
    return QPointF(x, y);
}

} // namespace

// A failed start-up asks to leave from the start-up's own event processing, before the main loop runs,
// where an exit would be lost and the program would run on without its core: it leaves once the loop runs.
TEST(GLWidgetStartup, AFailedStartLeavesOnceTheMainLoopRuns)
{
    ASSERT_EQ(QThread::currentThread()->loopLevel(), 0);
    exit_once_messages_are_read();
    // Ends a loop that the exit missed, so that the test fails rather than hangs.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    bound.start(60000);
    EXPECT_EQ(QCoreApplication::exec(), 1);
}

TEST(GLWidget, InputBeforeTheCoreExistsChangesNothingAndStopsCleanly)
{
    CanvasView c(false);
    EXPECT_FALSE(c.widget->IsCoreInitialized());
    c.Mouse(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::LeftButton);
    c.Wheel(QPoint(20, 20), 120);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(20, 20), Qt::LeftButton, Qt::NoButton);
    // Nor do a finger, a pen, a dropped stencil or a picture to import.
    QTouchDevice device;
    QTouchEvent::TouchPoint t(0);
    t.setPos(QPointF(30, 30));
    QTouchEvent touch(QEvent::TouchBegin, &device, Qt::NoModifier, Qt::TouchPointPressed, {t});
    QApplication::sendEvent(c.widget, &touch);
    QTabletEvent pen(QEvent::TabletPress, QPointF(30, 30), QPointF(30, 30), QTabletEvent::Stylus,
                     QTabletEvent::Pen, std::numeric_limits<qreal>::quiet_NaN(), 0, 0, 0, 0, 0,
                     Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(c.widget, &pen);
    QMimeData data;
    data.setData(QStringLiteral("stencil_path"), QByteArray("/dev/zero"));
    data.setData(QStringLiteral("stencil_hash"), QByteArray("h"));
    QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.widget, &drop);
    EXPECT_FALSE(drop.isAccepted());
    c.widget->ImportPicture(QImage(10, 10, QImage::Format_RGB32));
    c.widget->StartMovingLayer();
    EXPECT_FALSE(c.widget->IsTouchActive());
    EXPECT_FALSE(c.widget->IsPainting());
    EXPECT_EQ(c.widget->GetMouseGui().button_pressed, Mouse::BUTTON_NONE);
    EXPECT_TRUE(c.widget->ShowDotsGet());
    EXPECT_TRUE(c.widget->ShowCursorGet());
}

// The viewport thread composes the view on the ticks of the canvas's timer, but does nothing before the
// first artwork exists, and posts nothing from a resize of the canvas to its next paint (which composes
// the view itself). The ticks are given as the timer gives them, in the GUI thread, and nothing else
// runs in between: this thread does not turn its event loop while it waits for the viewport thread.
TEST(GLWidget, TheViewportThreadSkipsTicksBeforeTheArtworkAndFromAResizeToThePaint)
{
    CanvasView c(false);
    ViewportThread* thread = c.widget->GetViewportThread();
    ASSERT_NE(thread, nullptr);
    // What the ticks posted has run once a call posted after them has.
    auto drain = [thread] {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ran = done->get_future();
        exec_in_thread(
            thread, [done] { done->set_value(); }, false, "");
        return ran.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    };
    auto ticks = [thread](int n) {
        for (int i = 0; i < n; ++i)
            thread->Update();
    };

    ASSERT_FALSE(c.widget->GetPainter()->IsArtworkInitialized());
    ticks(3);
    ASSERT_TRUE(drain());
    EXPECT_EQ(thread->GetCompositionCount(), 0) << "no artwork, nothing composed";

    c.window->show();
    ASSERT_TRUE(wait_until(
        [&] {
            return c.widget->IsCoreInitialized() && c.widget->GetPainter()->IsArtworkReady() && c.View() &&
                   c.View()->GetViewWidth() == 800;
        },
        120000));
    ASSERT_TRUE(wait_until([&] { return thread->GetCompositionCount() > 0; })) << "the timer's ticks compose";
    ASSERT_TRUE(wait_until([&] { return !c.widget->IsWaitingForPaintAfterResize(); }));

    c.widget->resize(700, 500);
    ASSERT_TRUE(c.widget->IsWaitingForPaintAfterResize());
    ASSERT_TRUE(drain());
    const int before = thread->GetCompositionCount();
    ticks(3);
    ASSERT_TRUE(drain());
    EXPECT_EQ(thread->GetCompositionCount(), before) << "resized and not yet painted";
    EXPECT_TRUE(c.widget->IsWaitingForPaintAfterResize());

    // The paint comes, and the next tick composes again.
    ASSERT_TRUE(wait_until([&] { return !c.widget->IsWaitingForPaintAfterResize(); }));
    ticks(1);
    ASSERT_TRUE(drain());
    EXPECT_GT(thread->GetCompositionCount(), before);
}

TEST(GLWidget, WheelZoomsAboutThePointerAndModifiersCancel)
{
    Settings().setValue("zoom_at_cursor", true);
    CanvasView c;
    ASSERT_TRUE(c.ready);
    c.View()->PreferencesChanged();
    Settings().remove("zoom_at_cursor");
    const float s0 = c.View()->GetScale();
    const QPoint p(200, 150);
    const QPointF under = canvas_point(c.View(), p);
    c.Wheel(p, 60);
    c.Settle();
    EXPECT_EQ(c.View()->GetScale(), s0); // half a notch: nothing yet
    c.Wheel(p, 60);
    ASSERT_TRUE(wait_until([&] { return c.View()->GetScale() != s0; }));
    c.Settle();
    bool found = false;
    EXPECT_FLOAT_EQ(c.View()->GetScale(), Viewport::ZoomStep(c.View()->GetZoomLevels(), s0, 1, &found));
    // The canvas point under the pointer stays there.
    const QPointF after = canvas_point(c.View(), p);
    EXPECT_NEAR(after.x(), under.x(), 0.5);
    EXPECT_NEAR(after.y(), under.y(), 0.5);

    const float s1 = c.View()->GetScale();
    c.Wheel(p, 120, Qt::ControlModifier);
    c.Wheel(p, std::numeric_limits<int>::max());
    c.Wheel(p, std::numeric_limits<int>::min());
    c.Settle();
    // Touch pad scrolling pans; a wild delta pans by at most the view's size.
    const double tx = c.View()->GetTransform().GetTranslationX();
    QWheelEvent pan(QPointF(p), QPointF(c.widget->mapToGlobal(p)), QPoint(std::numeric_limits<int>::max(), 0),
                    QPoint(0, 0), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false,
                    Qt::MouseEventSynthesizedBySystem);
    QApplication::sendEvent(c.widget, &pan);
    c.Settle();
    EXPECT_LE(std::fabs(c.View()->GetTransform().GetTranslationX() - tx), 800.0);
    c.widget->grab();
    // A wild device may zoom to an end of the range, but never breaks the view.
    EXPECT_TRUE(std::isfinite(c.View()->GetScale()));
    EXPECT_GE(c.View()->GetScale(), 0.01f);
    EXPECT_LE(c.View()->GetScale(), 20.0f);
    (void)s1;
}

TEST(GLWidget, RightDragAndSpaceDragPanWithoutPainting)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    const AffineTransform t0 = c.View()->GetTransform();
    int started = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    c.Mouse(QEvent::MouseButtonPress, QPoint(300, 300), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(c.View()->IsMoving());
    for (int i = 1; i <= 10; ++i)
        c.Mouse(QEvent::MouseMove, QPoint(300 + 5 * i, 300 + 2 * i), Qt::NoButton, Qt::RightButton);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(350, 320), Qt::RightButton, Qt::NoButton);
    // The view thread takes the moves in its own time: on a loaded machine later than a fixed wait.
    const auto panned = [&](const AffineTransform& from, double dx, double dy) {
        return wait_until([&] {
            const AffineTransform t = c.View()->GetTransform();
            return std::fabs(t.GetTranslationX() - from.GetTranslationX() - dx) < 1e-9 &&
                   std::fabs(t.GetTranslationY() - from.GetTranslationY() - dy) < 1e-9;
        });
    };
    EXPECT_TRUE(panned(t0, 50.0, 20.0));
    c.Settle();
    EXPECT_FALSE(c.View()->IsMoving());
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(c.widget->IsPainting());
    c.widget->Update();
    EXPECT_EQ(c.widget->GetCursorId(), int(CursorId::TRANSPARENT));
    AffineTransform t1 = c.View()->GetTransform();
    EXPECT_NEAR(t1.GetTranslationX() - t0.GetTranslationX(), 50.0, 1e-9);
    EXPECT_NEAR(t1.GetTranslationY() - t0.GetTranslationY(), 20.0, 1e-9);

    // Space held: the left button pans too, under the move cursor.
    c.Key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(c.widget->GetCursorId(), int(CursorId::MOVE));
    c.Mouse(QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        c.Mouse(QEvent::MouseMove, QPoint(300 - 10 * i, 300), Qt::NoButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(260, 300), Qt::LeftButton, Qt::NoButton);
    c.Key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(panned(t1, -40.0, 0.0));
    c.Settle();
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(c.View()->IsMoving());
    EXPECT_NEAR(c.View()->GetTransform().GetTranslationX() - t1.GetTranslationX(), -40.0, 1e-9);
}

TEST(GLWidget, StrokeStateFollowsPressReleaseTailMovesAndLostReleases)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    int started = 0, finished = 0, painting = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    QObject::connect(c.widget, &GLWidget::PaintingFinished, [&] { ++finished; });
    QObject::connect(c.widget, &GLWidget::PointerPaintingSignal, [&](QPointF) { ++painting; });
    c.Mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(c.widget->IsPainting());
    c.Mouse(QEvent::MouseMove, QPoint(110, 100), Qt::NoButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(110, 100), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(painting, 1);
    // Twenty more moves still belong to the stroke, then it is over.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(c.widget->IsPainting()) << i;
        c.Mouse(QEvent::MouseMove, QPoint(120 + i, 100), Qt::NoButton, Qt::NoButton);
    }
    EXPECT_FALSE(c.widget->IsPainting());

    // A release lost outside the widget: the next move without the button ends the press.
    c.Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseMove, QPoint(210, 200), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(c.widget->GetMouseGui().button_pressed, Mouse::BUTTON_NONE);
    // A press with two buttons is no press.
    c.Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(started, 2);
}

// Losing the focus in the middle of a stroke ends it there, once, for a mouse, a pen and a finger: the
// painter gets the stroke's end (the brush stops, one undo step), and the rest of the gesture, its moves
// and its own release, ends nothing again. The next stroke of the same kind starts as usual.
TEST(GLWidget, FocusLostInTheMiddleOfAStrokeEndsItOnce)
{
    // The pen's own events, not the mouse events the toolkit makes of them.
    Settings().setValue("tablet/high_precision", true);
    CanvasView c;
    Settings().remove("tablet/high_precision");
    ASSERT_TRUE(c.ready);
    Painter* painter = c.widget->GetPainter();
    int started = 0, finished = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    QObject::connect(c.widget, &GLWidget::PaintingFinished, [&] { ++finished; });
    QTouchDevice device;
    device.setType(QTouchDevice::TouchScreen);
    enum Phase { PRESS, MOVE, RELEASE };
    const auto mouse = [&](Phase phase, QPointF p) {
        if (phase == PRESS)
            c.Mouse(QEvent::MouseButtonPress, p.toPoint(), Qt::LeftButton, Qt::LeftButton);
        else if (phase == MOVE)
            c.Mouse(QEvent::MouseMove, p.toPoint(), Qt::NoButton, Qt::LeftButton);
        else
            c.Mouse(QEvent::MouseButtonRelease, p.toPoint(), Qt::LeftButton, Qt::NoButton);
    };
    const auto pen = [&](Phase phase, QPointF p) {
        const QEvent::Type type = phase == PRESS  ? QEvent::TabletPress
                                  : phase == MOVE ? QEvent::TabletMove
                                                  : QEvent::TabletRelease;
        QTabletEvent e(type, p, QPointF(c.widget->mapToGlobal(p.toPoint())), QTabletEvent::Stylus,
                       QTabletEvent::Pen, phase == RELEASE ? 0.0 : 0.6, 0, 0, 0, 0, 0, Qt::NoModifier, 1,
                       phase == MOVE ? Qt::NoButton : Qt::LeftButton,
                       phase == RELEASE ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(c.widget, &e);
    };
    const QPointF touchStart(400, 300);
    const auto finger = [&](Phase phase, QPointF p) {
        const QEvent::Type type = phase == PRESS  ? QEvent::TouchBegin
                                  : phase == MOVE ? QEvent::TouchUpdate
                                                  : QEvent::TouchEnd;
        const Qt::TouchPointState state = phase == PRESS  ? Qt::TouchPointPressed
                                          : phase == MOVE ? Qt::TouchPointMoved
                                                          : Qt::TouchPointReleased;
        QTouchEvent::TouchPoint t(0);
        t.setPos(p);
        t.setStartPos(touchStart);
        t.setState(state);
        QTouchEvent e(type, &device, Qt::NoModifier, state, {t});
        QApplication::sendEvent(c.widget, &e);
    };
    const struct {
        const char* name;
        std::function<void(Phase, QPointF)> send;
    } kinds[] = {{"mouse", mouse}, {"pen", pen}, {"finger", finger}};
    auto steps = [&] {
        int index = 0;
        in_painter(painter, [&] { index = painter->GetActions()->GetCurrentIndex(); });
        return index;
    };
    auto drawing = [&] {
        bool on = true;
        in_painter(painter, [&] {
            Brush* brush = painter->GetToolManager()->mActiveBrush;
            on = brush && brush->IsDrawing();
        });
        return on;
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(wait_until([&] { return !c.widget->IsTouchActive(); }));
        const int startedBefore = started, finishedBefore = finished, stepsBefore = steps();
        kind.send(PRESS, touchStart);
        for (int i = 1; i <= 3; ++i)
            kind.send(MOVE, touchStart + QPointF(10 * i, 5 * i));
        ASSERT_EQ(started, startedBefore + 1);
        ASSERT_TRUE(wait_until(drawing));

        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(c.widget, &out);
        EXPECT_EQ(finished, finishedBefore + 1);
        EXPECT_EQ(c.widget->GetMouseGui().button_pressed, Mouse::BUTTON_NONE);
        // The device goes on as it was and lets go later.
        for (int i = 4; i <= 6; ++i)
            kind.send(MOVE, touchStart + QPointF(10 * i, 5 * i));
        kind.send(RELEASE, touchStart + QPointF(60, 30));
        EXPECT_EQ(finished, finishedBefore + 1);
        EXPECT_EQ(started, startedBefore + 1);
        EXPECT_TRUE(wait_until([&] { return !drawing(); }));
        // These short strokes leave the dry layer as it was (a step holds only cells that changed, so
        // they may record none): what counts is that the stroke ended once records no second step.
        c.Settle();
        EXPECT_LE(steps(), stepsBefore + 1);
        const int stepsAfterFirst = steps();

        // Nothing is left held: the same device starts and ends a stroke of its own.
        ASSERT_TRUE(wait_until([&] { return !c.widget->IsTouchActive(); }));
        kind.send(PRESS, touchStart);
        for (int i = 1; i <= 3; ++i)
            kind.send(MOVE, touchStart + QPointF(10 * i, 5 * i));
        EXPECT_EQ(started, startedBefore + 2);
        kind.send(RELEASE, touchStart + QPointF(30, 15));
        EXPECT_EQ(finished, finishedBefore + 2);
        c.Settle();
        EXPECT_LE(steps(), stepsAfterFirst + 1);
    }
}

TEST(GLWidget, TheOutlineStaysAwayWhenThePointerLeavesRightAfterARelease)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(c.widget, &enter);
    c.Mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseMove, QPoint(110, 100), Qt::NoButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(110, 100), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(c.widget->IsPointerInside());
    // Out before any tail move: the stroke still counts as painting, and the resting move of its
    // last position comes a tenth of a second later.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c.widget, &leave);
    ASSERT_TRUE(c.widget->IsPainting());
    QTest::qWait(400);
    EXPECT_FALSE(c.widget->IsPointerInside());
    // A real move back in brings it back.
    c.Mouse(QEvent::MouseMove, QPoint(300, 300), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(c.widget->IsPointerInside());
}

TEST(GLWidget, BrokenPenValuesAreClampedAndStopDuringAStrokeReturns)
{
    Settings().setValue("tablet/high_precision", true);
    CanvasView c;
    Settings().remove("tablet/high_precision");
    ASSERT_TRUE(c.ready);
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    auto pen = [&](QEvent::Type type, QPointF p, qreal pressure, Qt::MouseButton b, Qt::MouseButtons bs) {
        QTabletEvent e(type, p, QPointF(c.widget->mapToGlobal(p.toPoint())), QTabletEvent::Stylus,
                       QTabletEvent::Pen, pressure, 0, 0, 0, 0, 0, Qt::NoModifier, 1, b, bs);
        QApplication::sendEvent(c.widget, &e);
    };
    pen(QEvent::TabletPress, QPointF(100, 100), nan, Qt::LeftButton, Qt::LeftButton);
    pen(QEvent::TabletMove, QPointF(150, 100), 1e30, Qt::NoButton, Qt::LeftButton);
    pen(QEvent::TabletMove, QPointF(200, 100), -5, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(c.widget->IsPainting());
    c.Settle();
    // The window closes in the middle of the stroke: the threads end, nothing waits for ever.
}

TEST(GLWidget, StopWhileThePainterHoldsAGuiPauseEnds)
{
    auto c = std::make_unique<CanvasView>();
    ASSERT_TRUE(c->ready);
    Painter* painter = c->widget->GetPainter();
    std::atomic<bool> paused{false};
    painter->ExecuteInPainterThread(
        [painter, &paused] {
            GUI_PauseResume_ScopedGuard guard(painter);
            paused.store(true);
            QThread::msleep(300);
        },
        "");
    // The pause request is on its way to this thread; stopping must answer it, not wait for ever.
    c->widget->StopPainterThread();
    EXPECT_TRUE(paused.load());
    EXPECT_EQ(c->widget->GetPainter(), nullptr);
    c.reset();
}

TEST(GLWidget, OneFingerPaintsAndASecondFingerGivesTheStrokeUp)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    QTouchDevice device;
    device.setType(QTouchDevice::TouchScreen);
    int started = 0, finished = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    QObject::connect(c.widget, &GLWidget::PaintingFinished, [&] { ++finished; });
    auto point = [](int id, QPointF p, Qt::TouchPointState state, QPointF start) {
        QTouchEvent::TouchPoint t(id);
        t.setPos(p);
        t.setStartPos(start);
        t.setState(state);
        return t;
    };
    auto touch = [&](QEvent::Type type, QList<QTouchEvent::TouchPoint> points, Qt::TouchPointStates states) {
        QTouchEvent e(type, &device, Qt::NoModifier, states, points);
        QApplication::sendEvent(c.widget, &e);
    };
    const QPointF s(100, 100);
    touch(QEvent::TouchBegin, {point(0, s, Qt::TouchPointPressed, s)}, Qt::TouchPointPressed);
    EXPECT_TRUE(c.widget->IsPainting());
    EXPECT_EQ(started, 1);
    for (int x = 110; x <= 130; x += 10)
        touch(QEvent::TouchUpdate, {point(0, QPointF(x, 100), Qt::TouchPointMoved, s)}, Qt::TouchPointMoved);
    EXPECT_EQ(c.widget->GetMouseGui().pos.x, 130.0f);
    // While a finger is down the mouse is left alone.
    c.Mouse(QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(started, 1);
    touch(QEvent::TouchEnd, {point(0, QPointF(130, 100), Qt::TouchPointReleased, s)}, Qt::TouchPointReleased);
    EXPECT_EQ(finished, 1);
    // The finger left while moving 10 pixels a sample: five more moves carry the line on.
    EXPECT_NEAR(c.widget->GetMouseGui().pos.x, 180.0f, 0.01f);
    EXPECT_NEAR(c.widget->GetMouseGui().pos.y, 100.0f, 0.01f);
    // A touch stroke has no tail moves.
    EXPECT_FALSE(c.widget->IsPainting());
    // The touch owns the pointer until its synthesised release, or a short grace, is over.
    ASSERT_TRUE(wait_until([&] { return !c.widget->IsTouchActive(); }));

    // A second finger before the stroke is committed turns it into a gesture: the stroke is given up,
    // with a release but without continuation moves.
    touch(QEvent::TouchBegin, {point(0, s, Qt::TouchPointPressed, s)}, Qt::TouchPointPressed);
    EXPECT_TRUE(c.widget->IsPainting());
    touch(QEvent::TouchUpdate, {point(0, QPointF(110, 100), Qt::TouchPointMoved, s)}, Qt::TouchPointMoved);
    const float before = c.widget->GetMouseGui().pos.x;
    touch(QEvent::TouchUpdate,
          {point(0, QPointF(112, 100), Qt::TouchPointMoved, s),
           point(1, QPointF(300, 300), Qt::TouchPointPressed, s)},
          Qt::TouchPointMoved | Qt::TouchPointPressed);
    EXPECT_FALSE(c.widget->IsPainting());
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(c.widget->GetMouseGui().pos.x, before);
    EXPECT_TRUE(c.widget->GetTouchHandler().multiTouch);
    // The rest of the sequence is the gesture's.
    touch(QEvent::TouchUpdate,
          {point(0, QPointF(120, 100), Qt::TouchPointMoved, s),
           point(1, QPointF(320, 300), Qt::TouchPointMoved, s)},
          Qt::TouchPointMoved);
    touch(QEvent::TouchEnd, {point(0, QPointF(120, 100), Qt::TouchPointReleased, s)}, Qt::TouchPointReleased);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(finished, 2);
    // Afterwards the mouse works again.
    ASSERT_TRUE(wait_until([&] { return !c.widget->IsTouchActive(); }));
    c.Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(started, 3);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(200, 200), Qt::LeftButton, Qt::NoButton);
}

TEST(GLWidget, AFingerRestingDuringAStrokeKeepsItGoingWithOneStationaryMove)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    QTouchDevice device;
    device.setType(QTouchDevice::TouchScreen);
    const QPointF s(150, 120);
    QTouchEvent::TouchPoint p(0);
    p.setPos(s);
    p.setStartPos(s);
    p.setState(Qt::TouchPointPressed);
    QTouchEvent begin(QEvent::TouchBegin, &device, Qt::NoModifier, Qt::TouchPointPressed, {p});
    QApplication::sendEvent(c.widget, &begin);
    ASSERT_TRUE(c.widget->IsPainting());
    const Mouse::TimePoint pressed = c.widget->GetMouseGui().time;
    // The update timer sends the resting move once the finger has been still for a tenth of a second:
    // the pointer state is stamped anew where the finger rests.
    ASSERT_TRUE(wait_until([&] { return c.widget->GetMouseGui().time > pressed; }));
    EXPECT_EQ(c.widget->GetMouseGui().pos.x, float(s.x()));
    EXPECT_EQ(c.widget->GetMouseGui().pos.y, float(s.y()));
    EXPECT_TRUE(c.widget->IsPainting());
    // Only one per rest: a dozen more timer ticks add none.
    const Mouse::TimePoint rested = c.widget->GetMouseGui().time;
    QElapsedTimer ticks;
    ticks.start();
    while (ticks.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(c.widget->GetMouseGui().time, rested);
    p.setState(Qt::TouchPointReleased);
    QTouchEvent end(QEvent::TouchEnd, &device, Qt::NoModifier, Qt::TouchPointReleased, {p});
    QApplication::sendEvent(c.widget, &end);
    EXPECT_FALSE(c.widget->IsPainting());
}

TEST(GLWidget, PenPressEndsAFingerStroke)
{
    Settings().setValue("tablet/high_precision", true);
    CanvasView c;
    Settings().remove("tablet/high_precision");
    ASSERT_TRUE(c.ready);
    QTouchDevice device;
    device.setType(QTouchDevice::TouchScreen);
    int finished = 0;
    QObject::connect(c.widget, &GLWidget::PaintingFinished, [&] { ++finished; });
    QTouchEvent::TouchPoint t(0);
    t.setPos(QPointF(100, 100));
    t.setStartPos(QPointF(100, 100));
    t.setState(Qt::TouchPointPressed);
    QTouchEvent begin(QEvent::TouchBegin, &device, Qt::NoModifier, Qt::TouchPointPressed, {t});
    QApplication::sendEvent(c.widget, &begin);
    ASSERT_TRUE(c.widget->IsTouchActive());
    QTabletEvent pen(QEvent::TabletPress, QPointF(200, 200), QPointF(c.widget->mapToGlobal(QPoint(200, 200))),
                     QTabletEvent::Stylus, QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, 1,
                     Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(c.widget, &pen);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(c.widget->IsTouchActive());
    EXPECT_TRUE(c.widget->IsPainting());
    EXPECT_EQ(c.widget->GetMouseGui().pos_press.x, 200.0f);
}

TEST(GLWidget, TwoFingersZoomAboutTheirMiddleAndTheEndedGestureStays)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    QTouchDevice* device = QTest::createTouchDevice();
    const float s0 = c.View()->GetScale();
    const QPointF under = canvas_point(c.View(), QPointF(400, 300));
    // Two fingers spread about (400, 300). The gesture's segment starts with the first move, 120 pixels
    // long, and ends 300 pixels long: two and a half times the scale.
    QTest::touchEvent(c.widget, device)
        .press(0, QPoint(350, 300), c.widget)
        .press(1, QPoint(450, 300), c.widget);
    for (int i = 1; i <= 10; ++i)
        QTest::touchEvent(c.widget, device)
            .move(0, QPoint(350 - 10 * i, 300), c.widget)
            .move(1, QPoint(450 + 10 * i, 300), c.widget);
    ASSERT_TRUE(wait_until([&] { return c.View()->GetScale() > s0 * 2.4f; }, 60000));
    QTest::touchEvent(c.widget, device)
        .release(0, QPoint(250, 300), c.widget)
        .release(1, QPoint(550, 300), c.widget);
    c.Settle();
    EXPECT_TRUE(GLWidget::HasSeenTwoFingerGesture());
    EXPECT_FALSE(c.widget->IsPainting());
    // The ended gesture is kept: the view does not jump back, and renders smoothly again.
    EXPECT_NEAR(c.View()->GetScale(), s0 * 2.5f, s0 * 0.02f);
    EXPECT_FALSE(c.View()->IsGestureActive());
    const QPointF after = canvas_point(c.View(), QPointF(400, 300));
    EXPECT_NEAR(after.x(), under.x(), 1.0);
    EXPECT_NEAR(after.y(), under.y(), 1.0);
}

TEST(GLWidget, NavigatorMirrorsTheViewAndDrivesIt)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    PanelNavigator panel;
    panel.resize(316, 255);
    panel.show();
    panel.SetPainter(c.widget->GetPainter());
    panel.PainterInitializationFinished();
    c.Settle();
    EXPECT_EQ(panel.spinboxZoom->value(), int(std::lround(c.View()->GetScale() * 100.0f)));
    EXPECT_EQ(panel.GetNavigatorWidget()->GetCanvasRect(), QRect(0, 0, 2000, 1500));

    // Changes made on the canvas side show in the panel.
    c.View()->SetRotation(190);
    c.View()->Flip();
    ASSERT_TRUE(wait_until([&] { return panel.buttonFlip->isChecked(); }));
    c.Settle();
    EXPECT_EQ(panel.sliderRotationAngle->value(), 170); // mirrored: the angle changes its sign
    // And the panel's controls change the view, once.
    panel.buttonRotationAngleReset->click();
    ASSERT_TRUE(wait_until([&] { return c.View()->GetAngle() == 0.0f; }));
    c.Settle();
    EXPECT_EQ(panel.sliderRotationAngle->value(), 0);
    panel.buttonZoomReset->click();
    ASSERT_TRUE(wait_until([&] { return c.View()->GetScale() == 1.0f; }));
    c.Settle();
    EXPECT_EQ(panel.spinboxZoom->value(), 100);
    EXPECT_EQ(panel.sliderZoom->value(), 239);
    // The thumbnail is built in the painter thread.
    ASSERT_TRUE(wait_until([&] { return !panel.GetNavigatorWidget()->GetThumbnailSize().isEmpty(); }, 60000));
    c.Settle();
    const QSize t = panel.GetNavigatorWidget()->GetThumbnailSize();
    EXPECT_NEAR(double(t.width()) / t.height(), 2000.0 / 1500.0, 0.02);
    const QImage thumbnail = panel.grab().toImage();
    thumbnail.save(test_support::output_dir() + "/navigator_panel.png");
}

TEST(GLWidget, WholeCanvasOperationsShowTheirSign)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    CanvasSigns* signs = c.widget->GetSigns();
    ASSERT_NE(signs, nullptr);
    Painter* painter = c.widget->GetPainter();
    // The painter thread reports a whole-canvas drying, as the dry command does.
    painter->ExecuteInPainterThread(
        [painter] { painter->GetFluid()->EmitActionFluidEnd(FluidActionType::DryAll); }, "");
    ASSERT_TRUE(wait_until([&] { return signs->GetActionLabel()->isVisible(); }, 60000));
    EXPECT_EQ(signs->GetShownAction(), CanvasSigns::Sign::DRY_CANVAS);
}

TEST(GLWidget, RotateModeTurnsTheViewWithTheDragAroundTheCentre)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    int started = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    c.widget->SetRotateMode(true);
    EXPECT_EQ(c.widget->GetCursorId(), int(CursorId::ROTATE));
    // A quarter turn of the pointer around the view centre (400, 300), right to bottom.
    c.Mouse(QEvent::MouseButtonPress, QPoint(600, 300), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 9; ++i) {
        const double a = i * 10.0 * 3.14159265358979 / 180.0;
        c.Mouse(QEvent::MouseMove,
                QPoint(int(std::lround(400 + 200 * std::cos(a))), int(std::lround(300 + 200 * std::sin(a)))),
                Qt::NoButton, Qt::LeftButton);
    }
    c.Mouse(QEvent::MouseButtonRelease, QPoint(400, 500), Qt::LeftButton, Qt::NoButton);
    c.widget->SetRotateMode(false);
    ASSERT_TRUE(wait_until([&] { return std::fabs(c.View()->GetAngle() - 90.0f) < 0.5f; }));
    EXPECT_EQ(started, 0);
}

TEST(GLWidget, DebugTextNamesTheEngineThePointerAndThePixelsUnderIt)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    // The painter's own rate of passes reaches the text.
    ASSERT_TRUE(wait_until([&] {
        return !c.widget->DebugInfoText(0).startsWith(QStringLiteral("FPS painter:0.0 "));
    })) << c.widget->DebugInfoText(0).toStdString();
    c.widget->UpdateFrameRatePainter(29.96f);
    EXPECT_TRUE(c.widget->DebugInfoText(0).startsWith(QStringLiteral("FPS painter:30.0 renderer:")));
    // The pointer over the canvas: one layer's pixel, then the canvas's.
    QCursor::setPos(c.widget->mapToGlobal(QPoint(400, 300)));
    QString line;
    ASSERT_TRUE(wait_until([&] {
        line = c.widget->DebugInfoText(1);
        return line.contains(QStringLiteral(" -> c("));
    }));
    EXPECT_TRUE(line.contains(QStringLiteral("mouse[400,300]"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" l0("))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral(" l1("))) << line.toStdString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("engine_"))) << line.toStdString();
    // Outside the canvas the pixel part is empty.
    QCursor::setPos(c.widget->mapToGlobal(QPoint(2, 2)));
    line = c.widget->DebugInfoText(1);
    EXPECT_FALSE(line.contains(QStringLiteral(" -> c("))) << line.toStdString();
    // Line 3: the plain engine's cell under the pointer, read in the painter thread.
    Painter* painter = c.widget->GetPainter();
    std::atomic<bool> done{false};
    QString inside, border, outside, otherEngine;
    painter->ExecuteInPainterThread(
        [&] {
            FluidEngine* engine = painter->GetFluid()->GetEngine();
            inside = fluid_cell_debug_text(engine, 1, 10, 20);
            border = fluid_cell_debug_text(engine, 1, -4, -4);
            outside = fluid_cell_debug_text(engine, 1, -5, 0);
            otherEngine = fluid_cell_debug_text(engine, 3, 10, 20);
            done.store(true);
        },
        "");
    ASSERT_TRUE(wait_until([&] { return done.load(); }));
    EXPECT_TRUE(inside.startsWith(QStringLiteral("fluid[14,24] flow:"))) << inside.toStdString();
    EXPECT_TRUE(inside.contains(QStringLiteral(" mass:"))) << inside.toStdString();
    EXPECT_EQ(inside.count(','), 1 + 4 + 4) << inside.toStdString();
    EXPECT_TRUE(border.startsWith(QStringLiteral("fluid[0,0] "))) << border.toStdString();
    EXPECT_TRUE(outside.isEmpty());
    EXPECT_TRUE(otherEngine.isEmpty());
    QCursor::setPos(c.widget->mapToGlobal(QPoint(400, 300)));
    c.widget->RefreshDebugFluidLine();
    // Shown only with the plain engine.
    const bool plain = painter->GetBrushManager()->mEngineType.load() == EngineType::CPP;
    if (plain) {
        EXPECT_TRUE(wait_until([&] { return c.widget->DebugInfoText(2).startsWith("fluid["); }));
    }
    c.widget->SetDebugInfoShown(true);
    c.widget->RequestFullUpdate();
    c.Settle();
    if (!plain) {
        EXPECT_TRUE(c.widget->DebugInfoText(2).isEmpty());
    }
    c.widget->grab().save(test_support::output_dir() + "/canvas_debug_text.png");
}

TEST(GLWidget, StencilDropsAreTakenOnlyFromTheStencilLibrary)
{
    const QString library = user_data_path() + QStringLiteral("/Stencils");
    ASSERT_TRUE(QDir().mkpath(library));
    QFile stencil(library + QStringLiteral("/circle.png"));
    ASSERT_TRUE(stencil.open(QIODevice::WriteOnly));
    stencil.write("png");
    stencil.close();
    QTemporaryDir elsewhere;
    QFile foreign(elsewhere.filePath(QStringLiteral("circle.png")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();

    EXPECT_EQ(GLWidget::AcceptedStencilPath(stencil.fileName()),
              QFileInfo(stencil.fileName()).canonicalFilePath());
    EXPECT_TRUE(GLWidget::AcceptedStencilPath(foreign.fileName()).isEmpty());
    EXPECT_TRUE(
        GLWidget::AcceptedStencilPath(library + QStringLiteral("/../Stencils/../circle.png")).isEmpty());
    EXPECT_TRUE(GLWidget::AcceptedStencilPath(library).isEmpty()); // the folder itself
    EXPECT_TRUE(GLWidget::AcceptedStencilPath(QStringLiteral("/dev/zero")).isEmpty());
    EXPECT_TRUE(GLWidget::AcceptedStencilPath(QString()).isEmpty());

    CanvasView c;
    ASSERT_TRUE(c.ready);
    MessageRecorder messages;
    std::vector<QString> dropped;
    std::vector<QPointF> where;
    QObject::connect(c.widget, &GLWidget::StencilDropped, [&](QString path, QString, QPointF p) {
        dropped.push_back(path);
        where.push_back(p);
    });
    auto drop = [&](const QString& path) {
        QMimeData data;
        data.setData(QStringLiteral("stencil_path"), path.toUtf8());
        data.setData(QStringLiteral("stencil_hash"), QByteArray("h"));
        // As a drag arrives: it enters first, and only an accepted entry is followed by its drop.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.widget, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent e(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.widget, &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(drop(foreign.fileName()));
    EXPECT_TRUE(dropped.empty());
    // Refused with a word to the user, not silently.
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains(foreign.fileName())) << messages.messages[0].toStdString();
    EXPECT_FALSE(drop(QStringLiteral("/dev/zero")));
    // A value is read up to its first zero byte.
    EXPECT_TRUE(drop(stencil.fileName() + QChar(0) + QStringLiteral("garbage")));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], QFileInfo(stencil.fileName()).canonicalFilePath());
    // The drop lands at the canvas point under it.
    const QPointF expected = canvas_point(c.View(), QPointF(100, 100));
    EXPECT_NEAR(where[0].x(), expected.x(), 1e-6);
    EXPECT_NEAR(where[0].y(), expected.y(), 1e-6);
    // That file is no picture: nothing is placed, and the user is told.
    StencilsManager& stencils = *c.widget->GetStencilCanvas()->GetManager();
    EXPECT_EQ(stencils.GetCount(), 0);
    ASSERT_EQ(messages.messages.size(), 3u);
    EXPECT_TRUE(messages.messages[2].contains("stencil")) << messages.messages[2].toStdString();
    // A picture of the library is placed centred on the drop point and opened in its overlay.
    QImage square(40, 40, QImage::Format_RGB32);
    square.fill(Qt::white);
    ASSERT_TRUE(square.save(library + QStringLiteral("/square.png")));
    EXPECT_TRUE(drop(library + QStringLiteral("/square.png")));
    ASSERT_EQ(stencils.GetCount(), 1);
    const AffineTransform placed = stencils.GetStencils().front().transform;
    EXPECT_NEAR(placed.GetTranslationX(), expected.x() - 20.0, 1e-6);
    EXPECT_NEAR(placed.GetTranslationY(), expected.y() - 20.0, 1e-6);
    EXPECT_TRUE(c.widget->IsStencilOverlayOpen());
    // Files and pictures are left to the main window.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(foreign.fileName())});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.widget, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST(GLWidget, ImportedPictureLandsCentredAsANewLayerAndUndoesInOneStep)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    AttachedLayersModel model(c.widget->GetPainter());
    Painter* painter = c.widget->GetPainter();
    LayerManager* layers = painter->GetLayerManager();
    Actions* actions = painter->GetActions();
    // 200 x 100: the left half opaque blue, the right half transparent.
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 255, 255));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cat.small.png"));
    ASSERT_TRUE(picture.save(path));
    int count = 0, index = 0;
    in_painter(painter, [&] {
        count = layers->GetLayerCount();
        index = actions->GetCurrentIndex();
    });

    c.widget->ImportPicture(path);
    ASSERT_TRUE(confirm_open_overlay(c.widget));
    ASSERT_TRUE(wait_until([&] { return layers->GetLayerCount() == count + 1; }));
    std::string name;
    bool current = false;
    int blue[4] = {}, clear[4] = {}, far[4] = {};
    int steps = 0;
    auto read = [](const Image* image, int x, int y, int* out) {
        const unsigned char* p = image->GetPixels() + (std::size_t(y) * image->GetWidth() + x) * 4;
        for (int i = 0; i < 4; ++i)
            out[i] = p[i];
    };
    in_painter(painter, [&] {
        auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(0));
        ASSERT_NE(layer, nullptr);
        name = layer->GetName();
        current = layers->GetCurrentLayerId() == layer->GetId();
        // Centred on the 2000 x 1500 canvas: the picture's corner at (900, 700).
        read(layer->GetImage(), 950, 750, blue);
        read(layer->GetImage(), 1050, 750, clear);
        read(layer->GetImage(), 100, 100, far);
        steps = actions->GetCurrentIndex() - index;
    });
    EXPECT_EQ(name, "cat");
    EXPECT_TRUE(current);
    // b, g, r, a; the fluid may render the dried picture a shade off its bytes.
    EXPECT_GT(blue[0], 200);
    EXPECT_LT(blue[2], 30);
    EXPECT_GT(blue[3], 240);
    EXPECT_EQ(clear[3], 0);
    EXPECT_EQ(far[3], 0);
    // The new layer with its paint.
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(painter->GetToolManager()->mEnabled.load());

    // The engine renders the restored cells into the layer with its next passes.
    auto topAlpha = [&] {
        int a = -1;
        in_painter(painter, [&] {
            read(static_cast<LayerBitmap*>(layers->GetLayerByIndex(0))->GetImage(), 950, 750, blue);
            a = blue[3];
        });
        return a;
    };
    // One undo takes the layer and its paint; one redo brings both back.
    in_painter(painter, [&] { painter->Undo(); });
    EXPECT_EQ(layers->GetLayerCount(), count);
    in_painter(painter, [&] { painter->Redo(); });
    in_painter(painter, [&] { name = layers->GetLayerByIndex(0)->GetName(); });
    EXPECT_EQ(layers->GetLayerCount(), count + 1);
    EXPECT_TRUE(wait_until([&] { return topAlpha() > 240; }, 60000));

    // The same file again: a second layer of its own name.
    c.widget->ImportPicture(path);
    ASSERT_TRUE(confirm_open_overlay(c.widget));
    ASSERT_TRUE(wait_until([&] { return layers->GetLayerCount() == count + 2; }));
    std::string second;
    in_painter(painter, [&] { second = layers->GetLayerByIndex(0)->GetName(); });
    EXPECT_NE(second, name);
    EXPECT_EQ(second.rfind("cat", 0), 0u) << second;
}

TEST(GLWidget, LargePicturesAreReducedToTheCanvasAndUnnamedOnesGetADefaultName)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    AttachedLayersModel model(c.widget->GetPainter());
    Painter* painter = c.widget->GetPainter();
    LayerManager* layers = painter->GetLayerManager();
    QImage picture(4000, 1000, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    const int count = layers->GetLayerCount();
    c.widget->ImportPicture(picture);
    ASSERT_TRUE(confirm_open_overlay(c.widget));
    ASSERT_TRUE(wait_until([&] { return layers->GetLayerCount() == count + 1; }));
    std::string name;
    int inside = -1, above = -1;
    in_painter(painter, [&] {
        auto* layer = static_cast<LayerBitmap*>(layers->GetLayerByIndex(0));
        name = layer->GetName();
        const Image* image = layer->GetImage();
        // Half size, 2000 x 500, centred: rows 500 to 999.
        inside = image->GetPixels()[(std::size_t(750) * image->GetWidth() + 5) * 4 + 3];
        above = image->GetPixels()[(std::size_t(400) * image->GetWidth() + 1000) * 4 + 3];
    });
    EXPECT_EQ(name, "imported picture");
    EXPECT_GT(inside, 240);
    EXPECT_EQ(above, 0);
}

TEST(GLWidget, PicturesThatCannotBeTakenAreReportedAndChangeNothing)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    AttachedLayersModel model(c.widget->GetPainter());
    Painter* painter = c.widget->GetPainter();
    LayerManager* layers = painter->GetLayerManager();
    MessageRecorder messages;
    QTemporaryDir dir;
    auto write = [&](const QString& name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no picture");
        return QFileInfo(f.fileName()).absoluteFilePath();
    };
    const QString bad = write(QStringLiteral("bad.png"));
    const QString psd = write(QStringLiteral("scan.PSD"));
    const int count = layers->GetLayerCount();
    int index = 0;
    in_painter(painter, [&] { index = painter->GetActions()->GetCurrentIndex(); });

    c.widget->ImportPicture(bad);
    c.widget->ImportPicture(psd);
    c.widget->ImportPicture(dir.filePath(QStringLiteral("missing.png")));
    c.widget->ImportPicture(QImage(), QStringLiteral("from the clipboard"));
    ASSERT_EQ(messages.messages.size(), 4);
    EXPECT_TRUE(messages.messages[0].startsWith(
        QStringLiteral("Unable to import the file '%1'.\n\nError: ").arg(bad)))
        << messages.messages[0].toStdString();
    EXPECT_EQ(messages.messages[1],
              QStringLiteral("PSD file can not be imported as a single layer.\nPlease use "
                             "\"File -> Open...\" instead."));
    EXPECT_TRUE(messages.messages[2].startsWith(QStringLiteral("Unable to import the file '")));
    EXPECT_EQ(messages.messages[3], QStringLiteral("Unable to import the image.\n\nError: Invalid image"));
    c.Settle();
    int after = 0;
    in_painter(painter, [&] { after = painter->GetActions()->GetCurrentIndex(); });
    EXPECT_EQ(layers->GetLayerCount(), count);
    EXPECT_EQ(after, index);
    EXPECT_TRUE(painter->GetToolManager()->mEnabled.load());
}

TEST(GLWidget, AViewImageThatCannotBeAllocatedLeavesAWorkingView)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    Viewport* view = c.View();
    const QSize before = view->GetRenderImageSize();
    // More pixels than an image may hold: the old view image stays, and every copy keeps to its size.
    view->Resize(24000, 24000, 0, 0);
    EXPECT_EQ(view->GetRenderImageSize(), before);
    c.widget->RequestFullUpdate();
    c.Settle();
    const QImage shown = c.widget->grab().toImage();
    EXPECT_FALSE(shown.isNull());
    view->Resize(800, 600, 0, 0);
    c.widget->RequestFullUpdate();
    c.Settle();
    EXPECT_TRUE(std::isfinite(view->GetScale()));
    EXPECT_EQ(view->GetViewWidth(), 800);
}

TEST(GLWidget, TwoFingersPanAndRotateTheView)
{
    struct Case {
        const char* name;
        QPointF move0, move1; // each finger's total travel
        double panX, panY, angle;
    };
    // The fingers start at (350, 300) and (450, 300).
    const Case cases[] = {
        {"pan", QPointF(60, 40), QPointF(60, 40), 60, 40, 0},
        {"quarter turn about the middle", QPointF(50, -50), QPointF(-50, 50), 0, 0, 90},
    };
    for (const Case& k : cases) {
        CanvasView c;
        ASSERT_TRUE(c.ready);
        QTouchDevice* device = QTest::createTouchDevice();
        const float a0 = c.View()->GetAngle();
        const QPointF middle(400, 300);
        const QPointF under = canvas_point(c.View(), middle);
        QTest::touchEvent(c.widget, device)
            .press(0, QPoint(350, 300), c.widget)
            .press(1, QPoint(450, 300), c.widget);
        // The first move starts the segment; the rest turn the travel into the view change.
        QTest::touchEvent(c.widget, device)
            .move(0, QPoint(350, 300), c.widget)
            .move(1, QPoint(450, 300), c.widget);
        for (int i = 1; i <= 10; ++i) {
            const QPointF p0 = QPointF(350, 300) + k.move0 * (i / 10.0);
            const QPointF p1 = QPointF(450, 300) + k.move1 * (i / 10.0);
            QTest::touchEvent(c.widget, device)
                .move(0, p0.toPoint(), c.widget)
                .move(1, p1.toPoint(), c.widget);
        }
        const QPointF end0 = QPointF(350, 300) + k.move0, end1 = QPointF(450, 300) + k.move1;
        QTest::touchEvent(c.widget, device)
            .release(0, end0.toPoint(), c.widget)
            .release(1, end1.toPoint(), c.widget);
        c.Settle();
        ASSERT_TRUE(wait_until([&] { return !c.View()->IsGestureActive(); }, 60000)) << k.name;
        EXPECT_FALSE(c.widget->IsPainting()) << k.name;
        // What was under the fingers' middle is now under their new middle.
        const QPointF now = canvas_point(c.View(), middle + QPointF(k.panX, k.panY));
        EXPECT_NEAR(now.x(), under.x(), 1.5) << k.name;
        EXPECT_NEAR(now.y(), under.y(), 1.5) << k.name;
        const double turned = std::remainder(double(c.View()->GetAngle() - a0), 360.0);
        EXPECT_NEAR(std::fabs(turned), k.angle, 1.0) << k.name;
    }
}

TEST(GLWidget, ACancelledTouchGivesTheStrokeUpAndFreesTheMouseAtOnce)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    QTouchDevice device;
    device.setType(QTouchDevice::TouchScreen);
    int started = 0, finished = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    QObject::connect(c.widget, &GLWidget::PaintingFinished, [&] { ++finished; });
    QTouchEvent::TouchPoint t(0);
    t.setPos(QPointF(100, 100));
    t.setStartPos(QPointF(100, 100));
    t.setState(Qt::TouchPointPressed);
    QTouchEvent begin(QEvent::TouchBegin, &device, Qt::NoModifier, Qt::TouchPointPressed, {t});
    QApplication::sendEvent(c.widget, &begin);
    t.setPos(QPointF(120, 100));
    t.setState(Qt::TouchPointMoved);
    QTouchEvent move(QEvent::TouchUpdate, &device, Qt::NoModifier, Qt::TouchPointMoved, {t});
    QApplication::sendEvent(c.widget, &move);
    ASSERT_TRUE(c.widget->IsPainting());
    // The system takes the sequence away (a grab, another window): no touch end, no release follows.
    QTouchEvent cancel(QEvent::TouchCancel, &device, Qt::NoModifier, Qt::TouchPointStates(), {});
    QApplication::sendEvent(c.widget, &cancel);
    EXPECT_FALSE(c.widget->IsPainting());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(c.widget->IsTouchActive());
    EXPECT_FALSE(c.widget->GetTouchHandler().pressed);
    EXPECT_FALSE(c.widget->GetTouchHandler().multiTouch);
    // No grace to wait out: the mouse paints at once.
    c.Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(started, 2);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(200, 200), Qt::LeftButton, Qt::NoButton);
}

// Presses pick a stencil by its pixels: a plain left press or a pen tip paints, another button, the
// pen's side button or "move_canvas" picks; a locked stencil is opened but the press still paints; two
// overlapping stencils give the one placed last.
TEST(GLWidget, PressesPickTheTopmostStencilUnderThemByTheirRules)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::white);
    ASSERT_TRUE(square.save(dir.filePath("square.png")));
    StencilCanvas& canvas = *c.widget->GetStencilCanvas();
    StencilsManager& stencils = *canvas.GetManager();
    const AffineTransform first(0.0, 1.0, 1.0, 1.0, 1.0, 100.0, 100.0);
    const AffineTransform second(0.0, 1.0, 1.0, 1.0, 1.0, 150.0, 150.0);
    ASSERT_TRUE(stencils.AddStencil(dir.filePath("square.png"), QString(), &first));
    ASSERT_TRUE(stencils.AddStencil(dir.filePath("square.png"), QString(), &second));
    const int firstId = stencils.GetStencils().back().id, secondId = stencils.GetStencils().front().id;
    stencils.DeselectStencil();
    canvas.CloseStencilOverlay();
    const auto view = [&](double x, double y) {
        double vx = 0.0, vy = 0.0;
        c.View()->GetMapper().forward.Map(x, y, &vx, &vy);
        return QPointF(vx, vy);
    };
    EXPECT_EQ(canvas.GetStencilAt(view(175, 175)), secondId);
    EXPECT_EQ(canvas.GetStencilAt(view(120, 120)), firstId);
    EXPECT_EQ(canvas.GetStencilAt(view(50, 50)), -1);

    const auto mousePress = [&](QPointF p, Qt::MouseButton b, bool held) {
        QMouseEvent e(QEvent::MouseButtonPress, p, b, b, Qt::NoModifier);
        return canvas.HandleMousePress(&e, held);
    };
    const auto penPress = [&](QPointF p, Qt::MouseButtons buttons) {
        QTabletEvent e(QEvent::TabletPress, p, p, QTabletEvent::Stylus, QTabletEvent::Pen, 0.5, 0, 0, 0.0,
                       0.0, 0, Qt::NoModifier, 1, Qt::MouseButton(int(buttons)), buttons);
        return canvas.HandleTabletPress(&e, false);
    };
    EXPECT_FALSE(mousePress(view(175, 175), Qt::LeftButton, false));
    EXPECT_FALSE(penPress(view(175, 175), Qt::LeftButton));
    EXPECT_EQ(stencils.GetOpenedId(), -1);
    EXPECT_FALSE(mousePress(view(50, 50), Qt::RightButton, false));
    EXPECT_EQ(stencils.GetOpenedId(), -1);
    EXPECT_TRUE(mousePress(view(175, 175), Qt::RightButton, false));
    EXPECT_EQ(stencils.GetOpenedId(), secondId);
    // While its overlay is open, presses are the overlay's.
    EXPECT_FALSE(mousePress(view(120, 120), Qt::RightButton, false));
    stencils.DeselectStencil();
    canvas.CloseStencilOverlay();
    EXPECT_TRUE(penPress(view(120, 120), Qt::RightButton));
    EXPECT_EQ(stencils.GetOpenedId(), firstId);
    // Locked, it is opened and the press paints on.
    ASSERT_NE(canvas.GetOverlay(), nullptr);
    canvas.GetOverlay()->GetLockAction()->trigger();
    stencils.DeselectStencil();
    canvas.CloseStencilOverlay();
    EXPECT_FALSE(mousePress(view(120, 120), Qt::LeftButton, true));
    EXPECT_EQ(stencils.GetOpenedId(), firstId);
    // The deselected stencils are drawn over the canvas in their colour; hidden ones are neither drawn
    // nor picked.
    stencils.DeselectStencil();
    canvas.CloseStencilOverlay();
    const auto shownAt = [&](double x, double y) {
        c.Settle();
        return c.widget->grab().toImage().pixelColor(view(x, y).toPoint());
    };
    const QColor tinted = shownAt(175, 175);
    EXPECT_GT(tinted.red(), tinted.blue() + 60) << tinted.name().toStdString();
    const QColor paper = shownAt(20, 20);
    EXPECT_LT(std::abs(paper.red() - paper.blue()), 20) << paper.name().toStdString();
    stencils.HideStencils(true);
    const QColor hidden = shownAt(175, 175);
    EXPECT_LT(std::abs(hidden.red() - hidden.blue()), 20) << hidden.name().toStdString();
    EXPECT_EQ(canvas.GetStencilAt(view(175, 175)), -1);
    EXPECT_FALSE(mousePress(view(175, 175), Qt::RightButton, false));
    c.widget->grab().save(test_support::output_dir() + "/canvas_stencils_hidden.png");
}

// The deselected stencils are drawn from a picture of the view kept between paints: a zoom draws them
// anew at their new place, and where the stencil lay before the zoom the canvas shows again.
TEST(GLWidget, DeselectedStencilsAreDrawnAnewAfterAZoom)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::white);
    ASSERT_TRUE(square.save(dir.filePath("square.png")));
    StencilCanvas& canvas = *c.widget->GetStencilCanvas();
    StencilsManager& stencils = *canvas.GetManager();
    // Two stencils side by side; the canvas square [100, 300] x [100, 200] is covered.
    const AffineTransform left(0.0, 1.0, 1.0, 1.0, 1.0, 100.0, 100.0);
    const AffineTransform right(0.0, 1.0, 1.0, 1.0, 1.0, 200.0, 100.0);
    ASSERT_TRUE(stencils.AddStencil(dir.filePath("square.png"), QString(), &left));
    ASSERT_TRUE(stencils.AddStencil(dir.filePath("square.png"), QString(), &right));
    stencils.DeselectStencil();
    canvas.CloseStencilOverlay();
    const auto covered = [](QPointF p) { return p.x() > 102 && p.x() < 298 && p.y() > 102 && p.y() < 198; };
    const auto tintedAt = [&](QPointF view) {
        c.Settle();
        const QColor colour = c.widget->grab().toImage().pixelColor(view.toPoint());
        return colour.red() > colour.blue() + 60;
    };
    const auto viewOf = [](const AffineTransformMapper& m, QPointF p) {
        double vx = 0.0, vy = 0.0;
        m.forward.Map(p.x(), p.y(), &vx, &vy);
        return QPointF(vx, vy);
    };
    const auto canvasOf = [](const AffineTransformMapper& m, QPointF v) {
        double x = 0.0, y = 0.0;
        m.inverse.Map(v.x(), v.y(), &x, &y);
        return QPointF(x, y);
    };
    const AffineTransformMapper before = c.View()->GetMapper();
    ASSERT_TRUE(tintedAt(viewOf(before, QPointF(150, 150))));
    ASSERT_FALSE(tintedAt(viewOf(before, QPointF(50, 150))));

    // Two notches out about the middle of the view.
    const float s0 = c.View()->GetScale();
    c.Wheel(QPoint(400, 300), -120);
    ASSERT_TRUE(wait_until([&] { return c.View()->GetScale() != s0; }));
    const float s1 = c.View()->GetScale();
    c.Wheel(QPoint(400, 300), -120);
    ASSERT_TRUE(wait_until([&] { return c.View()->GetScale() != s1; }));
    c.Settle();
    const AffineTransformMapper after = c.View()->GetMapper();
    ASSERT_LT(c.View()->GetScale(), s0);

    // Points of the canvas beside the stencils whose place on the view the stencils covered before the
    // zoom: a picture kept from then would still tint them.
    std::vector<QPointF> uncovered;
    for (int y = 0; y <= 400; y += 10)
        for (int x = 0; x <= 500; x += 10) {
            const QPointF p(x, y);
            const QPointF v = viewOf(after, p);
            const bool onView = v.x() >= 2 && v.y() >= 2 && v.x() < 798 && v.y() < 598;
            if (onView && !covered(p) && (p.x() < 95 || p.x() > 305 || p.y() < 95 || p.y() > 205) &&
                covered(canvasOf(before, v)))
                uncovered.push_back(p);
        }
    ASSERT_GE(uncovered.size(), std::size_t(3)) << "the zoom moves the stencils off part of their old place";
    for (const QPointF& p : {uncovered.front(), uncovered[uncovered.size() / 2], uncovered.back()})
        EXPECT_FALSE(tintedAt(viewOf(after, p))) << "canvas " << p.x() << "," << p.y();
    for (const QPointF& p : {QPointF(150, 150), QPointF(250, 150), QPointF(120, 180), QPointF(280, 120)})
        EXPECT_TRUE(tintedAt(viewOf(after, p))) << "canvas " << p.x() << "," << p.y();
    c.widget->grab().save(test_support::output_dir() + "/canvas_stencils_zoomed_out.png");
}

// Where a touch goes between the canvas and the stencils: a finger on a stencil picks and drags it and
// paints nothing, a finger beside it paints (and closes an open overlay at its end), and on a touch pad
// two fingers that began on a stencil hand the gesture to its overlay.
TEST(GLWidget, TouchesOnAndBesideAStencilGoToItsOverlayOrToPainting)
{
    enum Start { Closed, Open };
    struct Case {
        const char* name;
        QTouchDevice::DeviceType device;
        Start overlay;
        bool onStencil, secondFinger;
        // Expected: painting started, the overlay is open at the end, the stencil moved, the overlay
        // carries the touch on.
        bool paints, openAfter, moved, overlayTouch;
    };
    const auto S = QTouchDevice::TouchScreen, P = QTouchDevice::TouchPad;
    const Case cases[] = {
        {"finger on a closed stencil drags it", S, Closed, true, false, false, true, true, false},
        {"finger beside a closed stencil paints", S, Closed, false, false, true, false, false, false},
        {"finger on the open stencil drags it", S, Open, true, false, false, true, true, false},
        {"finger beside the open stencil paints and closes it", S, Open, false, false, true, false, false,
         false},
        {"touch pad: two fingers from the stencil open it", P, Closed, true, true, false, true, false, true},
        {"touch pad: two fingers beside it leave it closed", P, Closed, false, true, false, false, false,
         false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage block(100, 100, QImage::Format_RGB32);
    block.fill(Qt::white);
    const QString file = dir.filePath(QStringLiteral("block.png"));
    ASSERT_TRUE(block.save(file));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CanvasView c;
        ASSERT_TRUE(c.ready);
        StencilsManager& stencils = *c.widget->GetStencilCanvas()->GetManager();
        const AffineTransform at(0.0, 1.0, 1.0, 1.0, 1.0, 500.0, 400.0);
        ASSERT_TRUE(stencils.AddStencil(file, QString(), &at));
        StencilOverlay* overlay = c.widget->GetStencilCanvas()->GetOverlay();
        ASSERT_TRUE(overlay && overlay->isVisible());
        if (k.overlay == Closed) {
            overlay->Close();
            c.Settle();
            ASSERT_FALSE(c.widget->IsStencilOverlayOpen());
        }
        int started = 0;
        QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
        QTouchDevice device;
        device.setType(k.device);
        const auto view = [&](double x, double y) {
            double vx = 0.0, vy = 0.0;
            c.View()->GetMapper().forward.Map(x, y, &vx, &vy);
            return QPointF(vx, vy);
        };
        const QPointF a = k.onStencil ? view(550, 450) : view(300, 300);
        const QPointF b = a + QPointF(40, 0);
        const auto send = [&](QEvent::Type type, const QList<QPointF>& at, Qt::TouchPointState state) {
            QList<QTouchEvent::TouchPoint> points;
            for (int i = 0; i < at.size(); ++i) {
                QTouchEvent::TouchPoint t(i);
                t.setStartPos(i == 0 ? a : b);
                t.setPos(at[i]);
                t.setState(state);
                points.append(t);
            }
            QTouchEvent e(type, &device, Qt::NoModifier, state, points);
            QApplication::sendEvent(c.widget, &e);
        };
        send(QEvent::TouchBegin, {a}, Qt::TouchPointPressed);
        if (k.secondFinger) {
            send(QEvent::TouchUpdate, {a, b}, Qt::TouchPointMoved);
            send(QEvent::TouchUpdate, {a + QPointF(-5, 0), b + QPointF(5, 0)}, Qt::TouchPointMoved);
        } else {
            for (int i = 1; i <= 4; ++i)
                send(QEvent::TouchUpdate, {a + QPointF(10.0 * i, 0)}, Qt::TouchPointMoved);
            send(QEvent::TouchEnd, {a + QPointF(40, 0)}, Qt::TouchPointReleased);
        }
        c.Settle();
        EXPECT_EQ(started > 0, k.paints);
        EXPECT_EQ(c.widget->IsStencilOverlayOpen(), k.openAfter);
        const double x = stencils.GetStencils().front().transform.GetTranslationX();
        EXPECT_EQ(std::fabs(x - 500.0) > 1.0, k.moved) << x;
        if (k.secondFinger) {
            StencilOverlay* now = c.widget->GetStencilCanvas()->GetOverlay();
            EXPECT_EQ(now && now->isVisible() && now->GetTouchHandler().touchActive &&
                          !now->IsTouchHandedOver(),
                      k.overlayTouch);
        }
    }
}
