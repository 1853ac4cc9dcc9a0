// The main window's start: from the end of its set-up for a ready painter core to the first paint of the
// whole window (the set-up arms it a tenth of a second on), and what one repaint of the shown window
// costs. The window is built and shown as the program builds it, on the platform QT_QPA_PLATFORM names
// (offscreen unless set; xcb under Xvfb paints as a desktop does).
#include "bench_main.h"
#include "core/dbg.h"
#include "core/parallel_team.h"
#include "core/settings.h"
#include "qt/main_window/main_window.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QStandardPaths>
#include <QTemporaryDir>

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
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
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
    bool ready = false;
    window.RequirePainterCoreInitialized([&ready]() { ready = true; });
    window.StartPeriodicUpdate();
    window.resize(1280, 800);
    window.show();
    if (!wait_for([&]() { return ready; }, 60000)) {
        state.SkipWithError("the painter core did not get ready");
        return;
    }
    // Past the armed first paint.
    wait_for([]() { return false; }, 300);
    for (auto _ : state)
        window.repaint();
}
BENCHMARK(BM_MainWindowRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Dbg::Instance().engine_statistics = false;
    return run_benchmarks<QApplication>(argc, argv);
}
