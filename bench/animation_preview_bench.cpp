// Render Animation Preview against Final Render of the same frames, in the real window: keyed corona
// layers (their fields' own 5000 steps a frame, as a new layer has them) on a new artwork, the preview
// started from the Layer menu and the render of the same frames to PNG pictures as the Final Render
// dialog starts it at its default Steps. One layer on 600 x 450, and two on 2000 x 1500 (fewer frames: a
// frame there takes minutes). The time is the seconds a frame; the counters name both, and their ratio, the
// painter's passes a frame, and the processor seconds a frame of the program and of the window's thread: the
// painter's team follows the processors the rest of the machine leaves free, so on a shared machine the
// seconds follow its load, and the processor seconds say whether one of them works more.
#include "bench_main.h"
#include "core/dbg.h"
#include "core/settings.h"
#include "model/animation/animation_manager.h"
#include "model/animation/final_render_settings.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/dialogs/dialog_final_render.h"
#include "qt/main_window/main_window.h"
#include "qt/panels/final_render_run.h"
#include "qt/panels/timeline_dock.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>

namespace {

// The artwork and its keyed frames, from the benchmark's arguments.
struct Road {
    int width, height, layers, frames;
};

bool wait_for(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        // Asleep between events: processEvents with a time limit drops WaitForMoreEvents and spun a
        // processor away from the painter's team (and into the window thread's processor seconds).
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs f in the painter thread and waits for it.
bool in_painter(Painter* painter, const std::function<void(Painter*)>& f)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread(
        [painter, f, done]() {
            f(painter);
            done->store(true);
        },
        "");
    return wait_for([&]() { return done->load(); }, 120000);
}

QAction* action(MainWindow& window, const char* id)
{
    for (QAction* a : window.actions())
        if (a->property("id").toString() == id)
            return a;
    return nullptr;
}

// The processor seconds of the whole program so far, and of the calling thread.
double process_cpu_s()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double thread_cpu_s()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool corona_drawing(Painter* painter)
{
    bool drawing = true;
    in_painter(painter,
               [&](Painter* p) { drawing = p->GetBrushCorona() && p->GetBrushCorona()->IsDrawing(); });
    return drawing;
}

// One corona layer added by its button, its first render over, keyed at both ends of the frames.
const char* add_keyed_layer(MainWindow& window, Painter* painter, QAbstractButton* addCorona,
                            const Road& road)
{
    int before = 0;
    in_painter(painter, [&](Painter* p) { before = p->GetLayerManager()->GetLayerCount(); });
    addCorona->click();
    if (!wait_for(
            [&]() {
                int count = 0;
                in_painter(painter, [&](Painter* p) { count = p->GetLayerManager()->GetLayerCount(); });
                return count > before;
            },
            60000))
        return "the corona layer did not come";
    int iterations = 0;
    if (!wait_for(
            [&]() {
                in_painter(painter, [&](Painter* p) {
                    auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
                    iterations = layer ? layer->iterations.load() : 0;
                });
                return iterations > 0 && !corona_drawing(painter);
            },
            300000))
        return "the corona layer's first render did not end";
    TimelineDock* dock = window.GetTimelineDock();
    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    auto* first = dock->findChild<QAbstractButton*>("buttonStartPos");
    auto* next = dock->findChild<QAbstractButton*>("buttonNext");
    if (!addKey || !first || !next)
        return "no timeline buttons";
    AnimationManager& store = AnimationManager::Instance();
    first->click();
    if (!wait_for([&]() { return store.currentFrame == store.min; }, 10000))
        return "the first frame was not reached";
    addKey->click();
    for (int i = 1; i < road.frames; ++i)
        next->click();
    if (!wait_for([&]() { return store.currentFrame == store.min + road.frames - 1; }, 10000))
        return "the last frame was not reached";
    in_painter(painter, [](Painter* p) {
        auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
        if (layer && layer->GetCoronaFields()->ActiveCount() > 0) {
            ParameterCoord2f* pos = layer->GetCoronaFields()->FieldAt(0)->Pos();
            const Coord2d<float> v = pos->GetValue();
            pos->SetValue(Coord2d<float>(v.x + 20.0f, v.y + 10.0f));
        }
    });
    addKey->click();
    if (!store.HasKeyframesInRange())
        return "no keys were set";
    if (!wait_for([&]() { return !corona_drawing(painter); }, 300000))
        return "the render after the keys did not end";
    return nullptr;
}

// The window on a new artwork with the road's corona layers added from the Layers dock one after another,
// each keyed once its first render is over: keys at the first frame and frames - 1 frames on, its first
// field moved between them. The last one added stays the current layer.
const char* set_up(MainWindow& window, Painter** painterOut, const Road& road)
{
    auto ready = std::make_shared<bool>(false);
    window.RequirePainterCoreInitialized([ready]() { *ready = true; });
    window.StartPeriodicUpdate();
    window.resize(1280, 800);
    window.show();
    if (!wait_for([&]() { return *ready; }, 60000))
        return "the painter core did not get ready";
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    Painter* painter = canvas ? canvas->GetPainter() : nullptr;
    if (!painter)
        return "no painter";
    *painterOut = painter;
    window.SetupNewArtwork(road.width, road.height, 72, 0, 0);
    if (!wait_for(
            [&]() { return painter->IsArtworkReady() && painter->GetCanvas()->GetWidth() == road.width; },
            60000))
        return "the new artwork did not come";
    auto* addCorona = window.findChild<QAbstractButton*>("buttonNewCorona");
    if (!addCorona)
        return "no Add Corona Layer button";
    TimelineDock* dock = window.GetTimelineDock();
    if (!dock->isVisible())
        dock->toggleViewAction()->trigger();
    for (int l = 0; l < road.layers; ++l)
        if (const char* problem = add_keyed_layer(window, painter, addCorona, road))
            return problem;
    return nullptr;
}

// The preview of the road's frames (none cached), then the final render of the same frames: seconds a
// frame each.
void BM_PreviewAgainstFinalRender(benchmark::State& state)
{
    {
        Settings settings;
        settings.clear();
        settings.setValue("show_new_artwork", false);
        settings.sync();
    }
    const Road road{int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3))};
    const int frames = road.frames;
    MainWindow window;
    Painter* painter = nullptr;
    if (const char* problem = set_up(window, &painter, road)) {
        state.SkipWithError(problem);
        return;
    }
    AnimationManager& store = AnimationManager::Instance();
    QAction* preview = action(window, "menuLayers_render_preview");
    if (!preview) {
        state.SkipWithError("no Render Animation Preview action");
        return;
    }
    QTemporaryDir out;
    double previewS = 0.0, renderS = 0.0, previewPasses = 0.0, renderPasses = 0.0;
    // Processor seconds a frame: the program's, and the window's thread's (its repaints, the timeline).
    double previewCpu = 0.0, renderCpu = 0.0, previewGui = 0.0, renderGui = 0.0;
    int runs = 0;
    for (auto _ : state) {
        store.frameCache.Clear(true);
        store.SetCurrentFrame(store.min);
        QElapsedTimer t;
        t.start();
        std::int64_t passes = painter->GetPassCount();
        double cpu = process_cpu_s(), gui = thread_cpu_s();
        preview->trigger();
        if (!wait_for([&]() { return !store.renderMode; }, 1800000)) {
            state.SkipWithError("the preview did not end");
            return;
        }
        const double p = t.nsecsElapsed() * 1e-9 / frames;
        previewPasses += double(painter->GetPassCount() - passes) / frames;
        previewCpu += (process_cpu_s() - cpu) / frames;
        previewGui += (thread_cpu_s() - gui) / frames;
        if (store.frameCache.Frames().size() != frames) {
            state.SkipWithError("the preview did not cache every frame");
            return;
        }

        {
            Settings settings;
            settings.beginGroup("final_render");
            settings.setValue("path", out.path());
            settings.setValue("path_change_accepted", true);
            settings.setValue("type", "image");
            settings.setValue("format", "png");
            settings.endGroup();
        }
        RenderParameters parameters;
        parameters.firstFrame = store.min;
        parameters.lastFrame = store.min + frames - 1;
        // The dialog's Steps as a new user finds them.
        parameters.iterations = load_final_render_settings().iterations;
        t.restart();
        passes = painter->GetPassCount();
        cpu = process_cpu_s();
        gui = thread_cpu_s();
        window.DialogFinalRenderAccepted(parameters);
        if (!wait_for([&]() { return window.GetFinalRenderRun() && window.GetFinalRenderRun()->IsRunning(); },
                      60000) ||
            !wait_for([&]() { return !window.GetFinalRenderRun()->IsRunning() && !store.renderMode; },
                      1800000)) {
            state.SkipWithError("the final render did not run to its end");
            return;
        }
        const double r = t.nsecsElapsed() * 1e-9 / frames;
        renderPasses += double(painter->GetPassCount() - passes) / frames;
        renderCpu += (process_cpu_s() - cpu) / frames;
        renderGui += (thread_cpu_s() - gui) / frames;
        state.SetIterationTime(p);
        previewS += p;
        renderS += r;
        ++runs;
    }
    state.counters["preview_s_per_frame"] = previewS / runs;
    state.counters["final_render_s_per_frame"] = renderS / runs;
    state.counters["preview_over_render"] = previewS / renderS;
    // The painter's passes a frame took: fewer updates a pass show as more passes.
    state.counters["preview_passes_per_frame"] = previewPasses / runs;
    state.counters["final_render_passes_per_frame"] = renderPasses / runs;
    state.counters["preview_cpu_s_per_frame"] = previewCpu / runs;
    state.counters["final_render_cpu_s_per_frame"] = renderCpu / runs;
    state.counters["preview_window_thread_cpu_s_per_frame"] = previewGui / runs;
    state.counters["final_render_window_thread_cpu_s_per_frame"] = renderGui / runs;
}
// Width, height, corona layers, frames.
BENCHMARK(BM_PreviewAgainstFinalRender)
    ->Args({600, 450, 1, 6})
    ->Args({2000, 1500, 2, 2})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Dbg::Instance().engine_statistics = false;
    return run_benchmarks<QApplication>(argc, argv);
}
