// Render Animation Preview against Final Render of the same frames, in the real window: a keyed corona
// layer (its fields' own 5000 steps a frame, as a new layer has them) on a 600 x 450 artwork, the preview
// started from the Layer menu and the render of the same frames to PNG pictures as the Final Render
// dialog starts it. The time is the seconds a frame; the counters name both, and their ratio.
#include "bench_main.h"
#include "core/dbg.h"
#include "core/settings.h"
#include "model/animation/animation_manager.h"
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

#include <atomic>
#include <cstdint>
#include <memory>

namespace {

constexpr int kW = 600, kH = 450, kFrames = 6;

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

bool corona_drawing(Painter* painter)
{
    bool drawing = true;
    in_painter(painter,
               [&](Painter* p) { drawing = p->GetBrushCorona() && p->GetBrushCorona()->IsDrawing(); });
    return drawing;
}

// The window on a new 600 x 450 artwork with a corona layer added from the Layers dock, its first render
// over, and keys at the first frame and kFrames - 1 frames on, the first field moved between them.
const char* set_up(MainWindow& window, Painter** painterOut)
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
    window.SetupNewArtwork(kW, kH, 72, 0, 0);
    if (!wait_for([&]() { return painter->IsArtworkReady() && painter->GetCanvas()->GetWidth() == kW; },
                  60000))
        return "the new artwork did not come";
    auto* addCorona = window.findChild<QAbstractButton*>("buttonNewCorona");
    if (!addCorona)
        return "no Add Corona Layer button";
    addCorona->click();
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
    if (!dock->isVisible())
        dock->toggleViewAction()->trigger();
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
    for (int i = 1; i < kFrames; ++i)
        next->click();
    if (!wait_for([&]() { return store.currentFrame == store.min + kFrames - 1; }, 10000))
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

// The preview of the kFrames frames (none cached), then the final render of the same frames: seconds a
// frame each.
void BM_PreviewAgainstFinalRender(benchmark::State& state)
{
    {
        Settings settings;
        settings.clear();
        settings.setValue("show_new_artwork", false);
        settings.sync();
    }
    MainWindow window;
    Painter* painter = nullptr;
    if (const char* problem = set_up(window, &painter)) {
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
    int runs = 0;
    for (auto _ : state) {
        store.frameCache.Clear(true);
        store.SetCurrentFrame(store.min);
        QElapsedTimer t;
        t.start();
        std::int64_t passes = painter->GetPassCount();
        preview->trigger();
        if (!wait_for([&]() { return !store.renderMode; }, 1800000)) {
            state.SkipWithError("the preview did not end");
            return;
        }
        const double p = t.nsecsElapsed() * 1e-9 / kFrames;
        previewPasses += double(painter->GetPassCount() - passes) / kFrames;
        if (store.frameCache.Frames().size() != kFrames) {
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
        parameters.lastFrame = store.min + kFrames - 1;
        parameters.iterations = 5000;
        t.restart();
        passes = painter->GetPassCount();
        window.DialogFinalRenderAccepted(parameters);
        if (!wait_for([&]() { return window.GetFinalRenderRun() && window.GetFinalRenderRun()->IsRunning(); },
                      60000) ||
            !wait_for([&]() { return !window.GetFinalRenderRun()->IsRunning() && !store.renderMode; },
                      1800000)) {
            state.SkipWithError("the final render did not run to its end");
            return;
        }
        const double r = t.nsecsElapsed() * 1e-9 / kFrames;
        renderPasses += double(painter->GetPassCount() - passes) / kFrames;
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
}
BENCHMARK(BM_PreviewAgainstFinalRender)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Dbg::Instance().engine_statistics = false;
    return run_benchmarks<QApplication>(argc, argv);
}
