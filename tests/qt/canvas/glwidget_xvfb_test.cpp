#include "qt/canvas/glwidget.h"

#include "actions/actions.h"
#include "core/settings.h"
#include "input/tablet_controller.h"
#include "input/touch_handler.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_aquarelle_test_support.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "painter/painter.h"
#include "qt/widgets/cursors.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QTabletEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using test_support::wait_until;

// A top-level window holding the canvas widget, as the main window does.
struct CanvasWindow {
    CanvasWindow(int w = 1000, int h = 800)
    {
        // The real pointer waits outside the window, so that only the test's events move it.
        QCursor::setPos(5, 5);
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, w, h);
        canvas = new GLWidget(window.get());
        canvas->setGeometry(0, 0, w, h);
        canvas->StartPeriodicUpdate();
        window->show();
        // The watchdog of every wait: no test waits for ever on the painter.
        ready = wait_until(
            [&] {
                return canvas->IsCoreInitialized() && canvas->GetPainter()->IsArtworkReady() &&
                       canvas->GetViewport() && canvas->GetViewport()->GetScale() != 1.0f;
            },
            120000);
        if (ready)
            Settle();
    }
    // The first composite of the new artwork and its view can take a while on a loaded machine: wait
    // for a few passes, then until the view stops changing.
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            WaitPass();
        QImage previous = canvas->grab().toImage();
        wait_until(
            [&] {
                Ticks(3);
                const QImage now = canvas->grab().toImage();
                const bool same = now == previous;
                previous = now;
                return same;
            },
            60000);
    }
    ~CanvasWindow()
    {
        canvas->StopPainterThread();
        window.reset();
    }
    // Brush presets come from the user's files, which a fresh start does not have: one soft disc.
    void ApplyWatercolourPreset(float size, bool pressure)
    {
        Painter* painter = canvas->GetPainter();
        std::atomic<bool> done{false};
        painter->ExecuteInPainterThread(
            [&] {
                BrushAquarellePresetParams params;
                if (pressure) {
                    params.pressure_size_influence = 0.7;
                    params.pressure_opacity_influence = 0.7;
                }
                auto* brush = painter->GetBrushAquarellePaintWatercolor();
                brush->GetSizeParameter()->SetValue(size);
                brush->SetBrushPreset(BrushAquarellePreset(params, aquarelle_brush_test::soft_disc_shape(),
                                                           aquarelle_brush_test::even_texture()));
                done.store(true);
            },
            "");
        wait_until([&] { return done.load(); });
    }
    // n ticks of 40 ms with the events handled, for the window's own timers, and at least as many passes of
    // the painter, however slowly a busy machine runs them.
    void Ticks(int n)
    {
        const std::int64_t passes = canvas->GetPainter()->GetPassCount() + n;
        for (int i = 0; i < n; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 40);
            QThread::msleep(40);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 40);
        }
        wait_until([&] { return canvas->GetPainter()->GetPassCount() >= passes; }, 60000);
    }
    QImage Grab(const QString& name)
    {
        Ticks(2);
        QImage image = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.save(test_support::output_dir() + "/" + name + ".png");
        return image;
    }
    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(p), QPointF(canvas->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
    // The painter's main loop takes a sample per pass, as it does from a hand at 30 passes a second.
    // A pen stroke across the canvas at height y, from x 300 to 700 in steps of 20 with the pressure the
    // function gives for each x, a pass after each event; then the pen leaves the widget.
    void PenStroke(int y, const std::function<qreal(int)>& pressure)
    {
        auto send = [&](QEvent::Type type, QPointF p, qreal pr, Qt::MouseButton b, Qt::MouseButtons bs) {
            QTabletEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), QTabletEvent::Stylus,
                           QTabletEvent::Pen, pr, 0, 0, 0, 0, 0, Qt::NoModifier, 1, b, bs);
            QApplication::sendEvent(canvas, &e);
        };
        send(QEvent::TabletPress, QPointF(300, y), pressure(300), Qt::LeftButton, Qt::LeftButton);
        WaitPass();
        for (int x = 320; x <= 700; x += 20) {
            send(QEvent::TabletMove, QPointF(x, y), pressure(x), Qt::NoButton, Qt::LeftButton);
            WaitPass();
        }
        send(QEvent::TabletRelease, QPointF(700, y), 0.0, Qt::LeftButton, Qt::NoButton);
        WaitPass();
        for (int i = 0; i < 25; ++i)
            send(QEvent::TabletMove, QPointF(-50, -50), 0.0, Qt::NoButton, Qt::NoButton);
        Ticks(25);
    }
    void WaitPass()
    {
        const std::int64_t target = canvas->GetPainter()->GetPassCount() + 1;
        wait_until([&] { return canvas->GetPainter()->GetPassCount() >= target; }, 60000);
    }
    void Stroke(QPoint from, QPoint to)
    {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        const QPoint d = to - from;
        const int steps = std::max(std::abs(d.x()), std::abs(d.y())) / 20;
        for (int i = 1; i <= steps; ++i) {
            Send(QEvent::MouseMove, from + d * i / steps, Qt::NoButton, Qt::LeftButton);
            WaitPass();
        }
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        WaitForStrokeEnd();
    }
    void WaitForStrokeEnd()
    {
        Ticks(10);
        // Tail moves end the painting state; park the pointer outside.
        for (int i = 0; i < 25; ++i)
            Send(QEvent::MouseMove, QPoint(-50, -50), Qt::NoButton, Qt::NoButton);
        Ticks(15);
    }
    std::unique_ptr<QWidget> window;
    GLWidget* canvas = nullptr;
    bool ready = false;
};

bool is_background(QRgb c)
{
    return qRed(c) == 110 && qGreen(c) == 110 && qBlue(c) == 110;
}

} // namespace

TEST(GLWidgetWindow, FitRuleOutlineStrokeAndRefit)
{
    CanvasWindow w;
    ASSERT_TRUE(w.ready);
    const QImage first = w.Grab("canvas_fit");
    // 2000 x 1500 in 1000 x 800: scale 0.48, origin (20, 40).
    EXPECT_NEAR(w.canvas->GetViewport()->GetScale(), 0.48f, 1e-5);
    for (QPoint p : {QPoint(5, 400), QPoint(19, 400), QPoint(980, 400), QPoint(999, 10), QPoint(500, 39),
                     QPoint(500, 760), QPoint(500, 799)})
        EXPECT_TRUE(is_background(first.pixel(p))) << p.x() << "," << p.y();
    // Inside: the canvas as the view image holds it (no stale screen content, not the background).
    EXPECT_FALSE(is_background(first.pixel(500, 100)));
    EXPECT_FALSE(is_background(first.pixel(21, 41)));

    // The brush outline follows the pointer, and only while the pointer is over the canvas.
    w.Send(QEvent::MouseMove, QPoint(500, 400), Qt::NoButton, Qt::NoButton);
    const QImage outline = w.Grab("canvas_outline");
    int ring = 0, far = 0;
    for (int y = 300; y < 500; ++y)
        for (int x = 400; x < 600; ++x)
            if (outline.pixel(x, y) != first.pixel(x, y))
                ++ring;
    for (int y = 600; y < 700; ++y)
        for (int x = 100; x < 300; ++x)
            if (outline.pixel(x, y) != first.pixel(x, y))
                ++far;
    EXPECT_GT(ring, 20);
    EXPECT_EQ(far, 0);
    EXPECT_EQ(outline.pixel(500, 400), first.pixel(500, 400)); // an outline, not a disc
    EXPECT_EQ(w.canvas->GetCursorId(), int(CursorId::TRANSPARENT));

    // A stroke paints along its path and nowhere else.
    w.ApplyWatercolourPreset(40.0f, false);
    const QImage paper = w.Grab("canvas_paper");
    w.Stroke(QPoint(300, 400), QPoint(700, 400));
    const QImage stroke = w.Grab("canvas_stroke");
    int changedOnPath = 0;
    for (int x = 320; x <= 680; x += 20)
        if (stroke.pixel(x, 400) != paper.pixel(x, 400))
            ++changedOnPath;
    EXPECT_GE(changedOnPath, 15);
    EXPECT_EQ(stroke.pixel(500, 100), paper.pixel(500, 100));
    EXPECT_EQ(stroke.pixel(500, 700), paper.pixel(500, 700));
    EXPECT_TRUE(is_background(stroke.pixel(10, 400)));

    // A wider window: the fitted canvas is fitted again.
    w.window->resize(1200, 800);
    w.canvas->resize(1200, 800);
    ASSERT_TRUE(wait_until([&] { return std::fabs(w.canvas->GetViewport()->GetScale() - 0.512f) < 1e-5f; }));
    const QImage refit = w.Grab("canvas_refit");
    const AffineTransform t = w.canvas->GetViewport()->GetTransform();
    EXPECT_NEAR(t.GetTranslationX(), 88.0, 1e-6);
    EXPECT_NEAR(t.GetTranslationY(), 16.0, 1e-6);
    for (QPoint p : {QPoint(87, 400), QPoint(1112, 400), QPoint(600, 15), QPoint(600, 784)})
        EXPECT_TRUE(is_background(refit.pixel(p))) << p.x() << "," << p.y();
    EXPECT_FALSE(is_background(refit.pixel(89, 400)));
}

TEST(GLWidgetWindow, PenPressureMakesThinnerLighterOrWiderDarkerStrokes)
{
    {
        Settings settings;
        settings.setValue("tablet/high_precision", true);
    }
    CanvasWindow w;
    ASSERT_TRUE(w.ready);
    w.ApplyWatercolourPreset(60.0f, true);
    const QImage before = w.Grab("pressure_before");
    w.PenStroke(250, [](int) { return 0.2; });
    w.PenStroke(550, [](int) { return 1.0; });
    const QImage after = w.Grab("pressure_light_and_heavy");
    // Across each stroke at its middle: how many pixels changed, and how dark the darkest is.
    auto measure = [&](int y0) {
        int width = 0, darkest = 255;
        for (int y = y0 - 80; y <= y0 + 80; ++y) {
            if (after.pixel(500, y) != before.pixel(500, y)) {
                ++width;
                darkest = std::min(darkest, qGray(after.pixel(500, y)));
            }
        }
        return std::make_pair(width, darkest);
    };
    const auto light = measure(250);
    const auto heavy = measure(550);
    EXPECT_GT(light.first, 0);
    EXPECT_GT(heavy.first, light.first);
    EXPECT_LT(heavy.second, light.second);
    {
        Settings settings;
        settings.remove("tablet/high_precision");
    }
}

// The pressure option of the watercolour paint (settings "wacom", on at 100 by default) lifts the brush's
// PRESSURE slider with the pen: a stroke whose pressure rises along its length grows darker towards its end.
// The preset's own pressure curves are off, so the option alone makes the difference; with the option off
// in the preferences the same stroke keeps its tone.
TEST(GLWidgetWindow, RisingPenPressureDarkensTheStrokeAsThePressureOptionSays)
{
    {
        Settings settings;
        settings.setValue("tablet/high_precision", true);
        settings.remove("wacom");
    }
    CanvasWindow w;
    ASSERT_TRUE(w.ready);
    w.ApplyWatercolourPreset(40.0f, false);
    Painter* painter = w.canvas->GetPainter();
    std::atomic<bool> low{false};
    painter->ExecuteInPainterThread(
        [&] {
            painter->GetBrushAquarellePaintWatercolor()
                ->GetParameterSet()
                .GetFloat(BrushAquarellePaintParameterIds::PRESSURE)
                ->SetValueOutClamped(0.15f);
            low.store(true);
        },
        "");
    ASSERT_TRUE(wait_until([&] { return low.load(); }));
    const QImage before = w.Grab("pressure_rising_before");
    // From a touch at the start to full pressure at the end.
    const auto rising = [](int x) { return std::max(0.02, (x - 300) / 400.0); };
    w.PenStroke(250, rising);
    // The same stroke with the option switched off in the preferences.
    {
        Settings settings;
        settings.setValue("wacom/checked_BrushAquarellePaintParameterIds::PRESSURE", false);
    }
    painter->PreferencesChanged();
    w.PenStroke(550, rising);
    const QImage after = w.Grab("pressure_rising_option_on_above_off_below");
    // How dark the stroke is across its middle line around a column: the sum of what it took from the
    // paper over a band of columns (a light stroke on the paper's tooth is specks, which one column
    // may miss).
    auto depth = [&](int x, int y0) {
        int sum = 0;
        for (int c = x - 15; c <= x + 15; ++c)
            for (int y = y0 - 40; y <= y0 + 40; ++y)
                sum += std::max(0, qGray(before.pixel(c, y)) - qGray(after.pixel(c, y)));
        return sum;
    };
    const int onStart = depth(360, 250), onEnd = depth(640, 250);
    const int offStart = depth(360, 550), offEnd = depth(640, 550);
    EXPECT_GT(onStart, 0);
    EXPECT_GT(offStart, 0);
    EXPECT_GT(onEnd, onStart * 3 / 2) << "the option darkens the stroke as the pressure rises";
    EXPECT_GT(onEnd - onStart, 2 * std::abs(offEnd - offStart)) << "without the option the tone stays";
    // The pen's lift gave the slider back exactly.
    std::atomic<float> pressure{-1.0f};
    painter->ExecuteInPainterThread(
        [&] {
            pressure.store(painter->GetBrushAquarellePaintWatercolor()
                               ->GetParameterSet()
                               .GetFloat(BrushAquarellePaintParameterIds::PRESSURE)
                               ->GetValue());
        },
        "");
    ASSERT_TRUE(wait_until([&] { return pressure.load() >= 0.0f; }));
    EXPECT_EQ(pressure.load(), 0.15f);
    {
        Settings settings;
        settings.remove("tablet/high_precision");
        settings.remove("wacom");
    }
}

namespace {

int history_index(Painter* painter)
{
    std::atomic<int> index{-2};
    painter->ExecuteInPainterThread([&] { index.store(painter->GetActions()->GetCurrentIndex()); }, "");
    wait_until([&] { return index.load() != -2; });
    return index.load();
}

int changed_along(const QImage& a, const QImage& b, int y, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x <= x1; x += 5)
        for (int dy = -6; dy <= 6; dy += 3)
            if (a.pixel(x, y + dy) != b.pixel(x, y + dy))
                ++n;
    return n;
}

} // namespace

TEST(GLWidgetWindow, ASecondFingerUndoesTheStrokeAndAFinishedTouchStrokeStays)
{
    CanvasWindow w;
    ASSERT_TRUE(w.ready);
    w.ApplyWatercolourPreset(40.0f, false);
    Painter* painter = w.canvas->GetPainter();
    QTouchDevice* device = QTest::createTouchDevice();
    const QImage paper = w.Grab("touch_paper");
    const int index = history_index(painter);

    // A short stroke, and a second finger before it is committed: the stroke is given up. The commit
    // timer runs only while events are processed, all of them before the clock is read, so a second
    // finger sent before the delay is over meets an uncommitted stroke. On a loaded machine the moves can
    // outlast the delay; that stroke is committed, undone and the sequence tried again.
    bool inTime = false;
    for (int attempt = 0; attempt < 10 && !inTime; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        QElapsedTimer sincePress;
        sincePress.start();
        QTest::touchEvent(w.canvas, device).press(0, QPoint(400, 300), w.canvas);
        for (int x = 410; x <= 470; x += 10)
            QTest::touchEvent(w.canvas, device).move(0, QPoint(x, 300), w.canvas);
        inTime = sincePress.elapsed() < TouchHandler::kCommitDelayMs;
        QTest::touchEvent(w.canvas, device).stationary(0).press(1, QPoint(700, 500), w.canvas);
        if (inTime) {
            EXPECT_FALSE(w.canvas->IsPainting());
        }
        QTest::touchEvent(w.canvas, device)
            .release(0, QPoint(470, 300), w.canvas)
            .release(1, QPoint(700, 500), w.canvas);
        w.WaitForStrokeEnd();
        // The brush outline stays where the finger was until the pointer moves once the touch is over.
        ASSERT_TRUE(wait_until([&] { return !w.canvas->IsTouchActive(); }));
        w.WaitForStrokeEnd();
        if (!inTime && history_index(painter) != index) {
            painter->ExecuteInPainterThread([painter] { painter->Undo(); }, "");
            ASSERT_TRUE(wait_until([&] { return history_index(painter) == index; }, 60000));
        }
    }
    ASSERT_TRUE(inTime) << "no second finger came within the commit delay";
    // The view shows the undone stroke's paper once its repaint is through; on a loaded machine that
    // can take a few passes more.
    QImage cancelled = w.Grab("touch_cancelled");
    for (int tries = 0; tries < 50 && changed_along(cancelled, paper, 300, 380, 490) != 0; ++tries) {
        w.WaitPass();
        cancelled = w.Grab("touch_cancelled");
    }
    EXPECT_EQ(changed_along(cancelled, paper, 300, 380, 490), 0);
    EXPECT_EQ(history_index(painter), index);

    // A committed one-finger stroke paints and is kept.
    wait_until([&] { return !w.canvas->IsTouchActive(); }, 60000);
    QTest::touchEvent(w.canvas, device).press(0, QPoint(400, 500), w.canvas);
    w.WaitPass();
    for (int x = 420; x <= 600; x += 20) {
        QTest::touchEvent(w.canvas, device).move(0, QPoint(x, 500), w.canvas);
        w.WaitPass();
    }
    QTest::touchEvent(w.canvas, device).release(0, QPoint(600, 500), w.canvas);
    w.WaitForStrokeEnd();
    ASSERT_TRUE(wait_until([&] { return !w.canvas->IsTouchActive(); }));
    w.WaitForStrokeEnd();
    const QImage painted = w.Grab("touch_painted");
    EXPECT_GT(changed_along(painted, paper, 500, 420, 580), 10);
    ASSERT_TRUE(wait_until([&] { return history_index(painter) == index + 1; }, 60000));

    // The copy taken at that stroke's press belongs to a stroke that is over: giving up "a stroke" now
    // must not wipe it. Nor do wild touch values break the copy.
    std::atomic<bool> done{false};
    painter->ExecuteInPainterThread(
        [&] {
            painter->CancelStroke();
            const float nan = std::numeric_limits<float>::quiet_NaN();
            painter->SaveFluidAroundTouch(nan, 10.0f, 100.0f);
            painter->SaveFluidAroundTouch(1e30f, -1e30f, 1e30f);
            painter->SaveFluidAroundTouch(-5000.0f, -5000.0f, 10.0f);
            painter->SaveFluidAroundTouch(500.0f, 500.0f, -1e38f);
            painter->CancelStroke();
            done.store(true);
        },
        "");
    ASSERT_TRUE(wait_until([&] { return done.load(); }));
    w.Ticks(10);
    const QImage kept = w.Grab("touch_kept");
    // The wet paint goes on flowing, but it stays.
    EXPECT_GT(changed_along(kept, paper, 500, 420, 580), 10);
    EXPECT_EQ(history_index(painter), index + 1);
}

// The system takes a touch sequence away (here: a cancel, as a window grab or a window change sends
// it): the stroke under the finger is given up, nothing stays pressed, and the mouse paints at once.
TEST(GLWidgetWindow, ACancelledTouchSequenceGivesTheStrokeUpAndTheMousePaintsAtOnce)
{
    CanvasWindow w;
    ASSERT_TRUE(w.ready);
    w.ApplyWatercolourPreset(40.0f, false);
    Painter* painter = w.canvas->GetPainter();
    QTouchDevice* device = QTest::createTouchDevice();
    const QImage paper = w.Grab("touch_cancel_paper");
    const int index = history_index(painter);

    QTest::touchEvent(w.canvas, device).press(0, QPoint(300, 300), w.canvas);
    for (int x = 310; x <= 420; x += 10) {
        QTest::touchEvent(w.canvas, device).move(0, QPoint(x, 300), w.canvas);
        w.WaitPass();
    }
    ASSERT_TRUE(w.canvas->IsPainting());
    QTouchEvent cancel(QEvent::TouchCancel, device, Qt::NoModifier, Qt::TouchPointStates(), {});
    QApplication::sendEvent(w.canvas, &cancel);
    EXPECT_FALSE(w.canvas->IsPainting());
    EXPECT_FALSE(w.canvas->IsTouchActive());
    w.WaitForStrokeEnd();
    const QImage cancelled = w.Grab("touch_cancelled_by_the_system");
    EXPECT_EQ(changed_along(cancelled, paper, 300, 320, 400), 0);
    EXPECT_EQ(history_index(painter), index);

    // No grace period to wait out: a mouse stroke right away paints and is kept.
    w.Stroke(QPoint(300, 500), QPoint(600, 500));
    const QImage painted = w.Grab("touch_cancel_then_mouse");
    EXPECT_GT(changed_along(painted, paper, 500, 320, 580), 10);
    ASSERT_TRUE(wait_until([&] { return history_index(painter) == index + 1; }, 60000));
}

// A pen tablet's touch surface (a display device: positions in screen pixels) reaches the canvas through the
// canvas's own tablet controller, as touch events: a one-finger sequence paints a stroke that is kept.
TEST(GLWidgetWindow, AFingerOnATabletTouchSurfacePaintsThroughTheCanvasController)
{
    CanvasWindow w;
    ASSERT_TRUE(w.ready);
    w.ApplyWatercolourPreset(40.0f, false);
    Painter* painter = w.canvas->GetPainter();
    TabletController* controller = w.canvas->GetTabletControllerForTests();
    ASSERT_NE(controller, nullptr);
    controller->AddDevice({1, 1, 10});
    const QImage paper = w.Grab("tablet_finger_paper");
    const int index = history_index(painter);
    // The controller gives a sequence to the receiver under the pointer.
    QCursor::setPos(w.canvas->mapToGlobal(QPoint(400, 500)));
    ASSERT_TRUE(
        wait_until([&] { return w.canvas->rect().contains(w.canvas->mapFromGlobal(QCursor::pos())); }));
    auto packet = [&](int frame, int x, int state) {
        const QPoint at = w.canvas->mapToGlobal(QPoint(x, 500));
        TabletFingerPacket p;
        p.frame = frame;
        p.fingers = {TabletFinger{1, float(at.x()), float(at.y()), true, state}};
        controller->PostPacket(1, p);
        w.WaitPass();
    };
    int frame = 1;
    packet(frame++, 400, 1);
    for (int x = 420; x <= 600; x += 20)
        packet(frame++, x, 2);
    packet(frame++, 600, 3);
    w.WaitForStrokeEnd();
    ASSERT_TRUE(wait_until([&] { return !w.canvas->IsTouchActive(); }));
    w.WaitForStrokeEnd();
    const QImage painted = w.Grab("tablet_finger_painted");
    EXPECT_GT(changed_along(painted, paper, 500, 420, 580), 10);
    ASSERT_TRUE(wait_until([&] { return history_index(painter) == index + 1; }, 60000));
    QCursor::setPos(5, 5);
}

// Two fingers in a real window: spreading them zooms about their middle, turning them rotates the view,
// and neither paints. A stroke painted first shows the change in the pictures.
TEST(GLWidgetWindow, TwoFingersZoomAndTurnTheViewWithoutPainting)
{
    CanvasWindow w;
    ASSERT_TRUE(w.ready);
    w.ApplyWatercolourPreset(30.0f, false);
    w.Stroke(QPoint(350, 400), QPoint(650, 400));
    Painter* painter = w.canvas->GetPainter();
    const int index = history_index(painter);
    Viewport* view = w.canvas->GetViewport();
    const float scale0 = view->GetScale();
    const float angle0 = view->GetAngle();
    w.Grab("two_fingers_before");
    QTouchDevice* device = QTest::createTouchDevice();

    // Spread from 100 to 300 pixels apart about (500, 400), turning a quarter on the way.
    QTest::touchEvent(w.canvas, device)
        .press(0, QPoint(450, 400), w.canvas)
        .press(1, QPoint(550, 400), w.canvas);
    const int steps = 20;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double r = 50.0 + 100.0 * t, a = t * M_PI / 2.0;
        const QPointF d(r * std::cos(a), r * std::sin(a));
        QTest::touchEvent(w.canvas, device)
            .move(0, (QPointF(500, 400) - d).toPoint(), w.canvas)
            .move(1, (QPointF(500, 400) + d).toPoint(), w.canvas);
        w.WaitPass();
    }
    QTest::touchEvent(w.canvas, device)
        .release(0, QPoint(500, 250), w.canvas)
        .release(1, QPoint(500, 550), w.canvas);
    ASSERT_TRUE(wait_until([&] { return !view->IsGestureActive() && !w.canvas->IsTouchActive(); }, 60000));
    w.Settle();
    w.Grab("two_fingers_after");
    EXPECT_NEAR(view->GetScale() / scale0, 3.0f, 0.2f);
    EXPECT_NEAR(std::fabs(std::remainder(double(view->GetAngle() - angle0), 360.0)), 90.0, 3.0);
    EXPECT_EQ(history_index(painter), index) << "a gesture paints nothing";
}
