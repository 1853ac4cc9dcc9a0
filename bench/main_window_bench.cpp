// The main window's start: from the end of its set-up for a ready painter core to the first paint of the
// whole window (the set-up arms it a tenth of a second on), what one repaint of the shown window costs,
// and a stroke's painter pass with View > Snap to Canvas off and on. The window is built and shown as the
// program builds it, on the platform QT_QPA_PLATFORM names (offscreen unless set; xcb under Xvfb paints as
// a desktop does).
#include "bench_main.h"
#include "core/dbg.h"
#include "core/parallel_team.h"
#include "core/settings.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/main_window/main_window.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>

namespace {

// Notes the time of the window's first paint event after `armed` is set.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object != window || event->type() != QEvent::Paint || !armed)
            return false;
        const qint64 now = clock.nsecsElapsed();
        if (paintedNs < 0)
            paintedNs = now;
        // The whole-window repaint the set-up arms comes a tenth of a second on.
        if (wholeNs < 0 && now - readyNs >= 100000000)
            wholeNs = now;
        return false;
    }
    QWidget* window = nullptr;
    QElapsedTimer clock;
    bool armed = false;
    qint64 readyNs = -1;
    qint64 paintedNs = -1;
    qint64 wholeNs = -1;
};

bool wait_for(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        // Asleep between events: processEvents with a time limit drops WaitForMoreEvents and spins.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void fresh_settings()
{
    Settings settings;
    settings.clear();
    // No new-artwork dialog at the start: the window opens on the default artwork.
    settings.setValue("show_new_artwork", false);
    settings.sync();
}

// Shows the window at that size, its periodic canvas update on, and waits until its painter core is set up;
// false when it was not within a minute.
bool show_until_ready(MainWindow& window, QSize size)
{
    auto ready = std::make_shared<bool>(false);
    window.RequirePainterCoreInitialized([ready]() { *ready = true; });
    window.StartPeriodicUpdate();
    window.resize(size);
    window.show();
    return wait_for([&]() { return *ready; }, 60000);
}

// A whole start per iteration: the time from the end of the set-up slot to the window's first paint;
// the counter whole_repaint_ms is the time to the paint of the whole window armed by the set-up (-1 when
// none came within a second).
void BM_MainWindowFirstPaintAfterCoreReady(benchmark::State& state)
{
    double sumMs = 0.0, wholeMs = 0.0;
    int count = 0, wholeCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_settings();
        auto window = std::make_unique<MainWindow>();
        FirstPaint probe;
        probe.window = window.get();
        probe.clock.start();
        window->installEventFilter(&probe);
        // Run at the end of the set-up slot, after everything it does.
        window->RequirePainterCoreInitialized([&probe]() {
            probe.readyNs = probe.clock.nsecsElapsed();
            probe.armed = true;
        });
        window->StartPeriodicUpdate();
        window->resize(1280, 800);
        window->show();
        state.ResumeTiming();
        if (!wait_for([&]() { return probe.paintedNs >= 0; }, 60000)) {
            state.SkipWithError("the window was not painted after its set-up");
            break;
        }
        state.PauseTiming();
        const double ms = double(probe.paintedNs - probe.readyNs) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        sumMs += ms;
        ++count;
        wait_for([&]() { return probe.wholeNs >= 0; }, 1000);
        if (probe.wholeNs >= 0) {
            wholeMs += double(probe.wholeNs - probe.readyNs) / 1e6;
            ++wholeCount;
        }
        window->removeEventFilter(&probe);
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (count > 0)
        state.counters["first_paint_ms"] = sumMs / count;
    state.counters["whole_repaint_ms"] = wholeCount > 0 ? wholeMs / wholeCount : -1.0;
}
BENCHMARK(BM_MainWindowFirstPaintAfterCoreReady)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// One repaint of the shown, ready window: the cost of the first paint itself.
void BM_MainWindowRepaint(benchmark::State& state)
{
    fresh_settings();
    MainWindow window;
    if (!show_until_ready(window, QSize(1280, 800))) {
        state.SkipWithError("the painter core did not get ready");
        return;
    }
    // Past the armed first paint.
    wait_for([]() { return false; }, 300);
    for (auto _ : state)
        window.repaint();
}
BENCHMARK(BM_MainWindowRepaint)->Unit(benchmark::kMillisecond);

// The application, timing the paint events of one widget: their area and the time they take.
class PaintTimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (receiver != watched || event->type() != QEvent::Paint)
            return QApplication::notify(receiver, event);
        const QRect r = static_cast<QPaintEvent*>(event)->rect();
        pixels += double(r.width()) * double(r.height());
        QElapsedTimer timer;
        timer.start();
        const bool done = QApplication::notify(receiver, event);
        ns += double(timer.nsecsElapsed());
        return done;
    }
    static QObject* watched;
    static double pixels;
    static double ns;
};
QObject* PaintTimingApplication::watched = nullptr;
double PaintTimingApplication::pixels = 0.0;
double PaintTimingApplication::ns = 0.0;

// The painter's own timing of its passes while a brush draws: the sum and count of "timer_main_loop_d",
// read in the painter thread, which writes them.
struct PassTimes {
    double ms = 0.0;
    int count = 0;
};
PassTimes drawing_pass_times(Painter* painter)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto times = std::make_shared<PassTimes>();
    painter->ExecuteInPainterThread(
        [painter, done, times]() {
            const auto& minmax = painter->GetStatistics().minmax;
            const auto it = minmax.constFind(QStringLiteral("timer_main_loop_d"));
            if (it != minmax.constEnd()) {
                times->ms = double(it.value().sum);
                times->count = it.value().count;
            }
            done->store(true);
        },
        "");
    wait_for([&]() { return done->load(); }, 60000);
    return *times;
}

// A stroke of the watercolour brush across the default artwork in a 1600 x 1000 window (a screen that
// large: xcb under Xvfb), with View > Snap to Canvas off (0) or on (1), the window running as the program
// runs (its periodic canvas update, the view's renders in their thread). The time is the painter's own time
// per pass while the brush draws; the counters painted_kpx_per_pass and paint_ms_per_pass are what the canvas
// widget repainted meanwhile, and the time its paint events took in the window's thread, per pass.
void BM_MainWindowStrokePassSnapToCanvas(benchmark::State& state)
{
    fresh_settings();
    MainWindow window;
    const bool ready = show_until_ready(window, QSize(1600, 1000));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    Painter* painter = canvas ? canvas->GetPainter() : nullptr;
    if (!ready || !painter || !wait_for([&]() { return painter->IsArtworkReady(); }, 60000)) {
        state.SkipWithError("the painter core did not get ready");
        return;
    }
    wait_for([]() { return false; }, 500);
    QAction* snap = nullptr;
    for (QAction* a : window.actions())
        if (a->property("id").toString() == QLatin1String("menuView_snap_to_canvas"))
            snap = a;
    if (!snap) {
        state.SkipWithError("no Snap to Canvas action");
        return;
    }
    // As the user chooses it in the View menu.
    if (snap->isChecked() != (state.range(0) != 0))
        snap->trigger();
    // The offscreen platform's screen is 800 x 600, too small for the window.
    if (window.size() != QSize(1600, 1000)) {
        state.SkipWithError("the window needs a screen of 1600 x 1000 or more: run with QT_QPA_PLATFORM=xcb "
                            "under Xvfb (-screen 0 1920x1200x24)");
        return;
    }
    PaintTimingApplication::watched = canvas;
    auto send = [canvas](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    auto one_pass = [painter]() {
        const std::int64_t target = painter->GetPassCount() + 1;
        wait_for([&]() { return painter->GetPassCount() >= target; }, 60000);
    };
    double totalMs = 0.0, totalPixels = 0.0, totalPaintNs = 0.0;
    int totalPasses = 0;
    int row = 0;
    for (auto _ : state) {
        const PassTimes before = drawing_pass_times(painter);
        PaintTimingApplication::pixels = 0.0;
        PaintTimingApplication::ns = 0.0;
        // Across the middle of the canvas widget, a row lower at each iteration.
        const double y = canvas->height() * (0.3 + 0.05 * (row++ % 8));
        const double x0 = canvas->width() * 0.2, x1 = canvas->width() * 0.8;
        send(QEvent::MouseButtonPress, QPointF(x0, y), Qt::LeftButton, Qt::LeftButton);
        const int moves = 40;
        for (int i = 1; i <= moves; ++i) {
            send(QEvent::MouseMove, QPointF(x0 + (x1 - x0) * i / moves, y), Qt::NoButton, Qt::LeftButton);
            one_pass();
        }
        send(QEvent::MouseButtonRelease, QPointF(x1, y), Qt::LeftButton, Qt::NoButton);
        one_pass();
        one_pass();
        const PassTimes after = drawing_pass_times(painter);
        const int passes = after.count - before.count;
        const double ms = after.ms - before.ms;
        if (passes <= 0) {
            state.SkipWithError("the stroke ran no drawing pass");
            break;
        }
        state.SetIterationTime(ms / passes / 1000.0);
        totalMs += ms;
        totalPasses += passes;
        totalPixels += PaintTimingApplication::pixels;
        totalPaintNs += PaintTimingApplication::ns;
    }
    PaintTimingApplication::watched = nullptr;
    if (totalPasses > 0) {
        state.counters["pass_ms"] = totalMs / totalPasses;
        state.counters["painted_kpx_per_pass"] = totalPixels / totalPasses / 1000.0;
        state.counters["paint_ms_per_pass"] = totalPaintNs / totalPasses / 1e6;
    }
}
BENCHMARK(BM_MainWindowStrokePassSnapToCanvas)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Dbg::Instance().engine_statistics = false;
    return run_benchmarks<PaintTimingApplication>(argc, argv);
}
