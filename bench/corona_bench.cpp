// Corona rendering on a 4000 x 3000 layer: sample-point landings ("dabs") per second of the drawing
// pass (nearest and bilinear deposit, no wave and circle waves) and of one whole brush update with its
// colouring, with one thread and with all of them; the copy of the field set each update takes; and the
// pause of a layer switch in the middle of a render that a field change asked for, with glow and blur.
#include "model/colors/palette.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/document/document_layer_maker.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "model/mouse.h"
#include "model/painter_interface.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <omp.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kCoronaBenchW = 4000;
constexpr int kCoronaBenchH = 3000;

struct CoronaBenchRig {
    explicit CoronaBenchRig(int threads, int wave) : brush(&mouse, kCoronaBenchW, kCoronaBenchH, &palette)
    {
        fields.Randomize(kCoronaBenchW, kCoronaBenchH, 2024);
        fields.CountParameter()->SetValueOutClamped(12);
        fields.GetBrushParameters().GetEnum(CoronaBrushParameterIds::WAVE_TYPE)->SetValue(wave);
        fields.UpdateTargetVars();
        brush.SetThreadCount(threads);
        brush.SetCoronaFields(&fields);
        brush.PrepareFrame(kCoronaBenchW, kCoronaBenchH);
        brush.ResetSamplePoints();
    }
    Mouse mouse;
    Palette palette;
    CoronaFields fields;
    BrushCorona brush;
};

int team(const benchmark::State& state)
{
    return state.range(0) == 0 ? omp_get_max_threads() : 1;
}

// range(0): 0 all threads, 1 one thread; range(1): bilinear; range(2): wave type.
void BM_CoronaDrawingPass(benchmark::State& state)
{
    const int threads = team(state);
    CoronaBenchRig rig(threads, int(state.range(2)));
    rig.brush.SetBilinearDeposit(state.range(1) != 0);
    const CoronaFields snapshot(rig.fields);
    for (auto _ : state)
        rig.brush.RunPass(snapshot, true);
    const double points = double(rig.brush.GetSamples().GetCount());
    state.counters["dabs/s"] =
        benchmark::Counter(points * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_CoronaDrawingPass)
    ->ArgNames({"one_thread", "bilinear", "wave"})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 1})
    ->Args({0, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One update as the painter runs it: the field-set copy, the drawing pass and the colouring onto the
// layer (updates 1 to 29 of a stroke; the 30th adds ten warm-up passes).
void BM_CoronaBrushUpdate(benchmark::State& state)
{
    const int threads = team(state);
    CoronaBenchRig rig(threads, 0);
    Image layer(kCoronaBenchW, kCoronaBenchH);
    rig.brush.SetLayerImage(&layer);
    const AffineTransformMapper mapper;
    rig.brush.StartDrawing();
    for (auto _ : state) {
        // Stay away from the redraw every 30 updates: it is measured apart.
        if (rig.brush.GetUpdateCount() % BrushCorona::kRedrawInterval == BrushCorona::kRedrawInterval - 1)
            rig.brush.StartDrawing();
        rig.brush.Update(mapper);
    }
    const double points = double(rig.brush.GetSamples().GetCount());
    state.counters["dabs/s"] =
        benchmark::Counter(points * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_CoronaBrushUpdate)
    ->ArgNames({"one_thread"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class CoronaBenchPainter : public PainterQtInterface {
public:
    CoronaBenchPainter() : mCanvas(kCoronaBenchW, kCoronaBenchH, QString()) {}
    Canvas* GetCanvas() override { return &mCanvas; }
    Canvas mCanvas;
};

// A corona layer of the painter's document with glow and blur, and the brush bound to it as the painter
// binds it.
struct CoronaLayerRig {
    CoronaLayerRig()
        : manager(&painter, &document_layer_maker()), brush(&mouse, kCoronaBenchW, kCoronaBenchH, &palette)
    {
        manager.SetReverseOrder(true);
        manager.CreateTempCanvas();
        manager.Clear();
        Layer* made = manager.CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
        manager.AddLayer(made, 0);
        layer = dynamic_cast<LayerCorona*>(made);
        CoronaFields& f = *layer->GetCoronaFields();
        f.Randomize(kCoronaBenchW, kCoronaBenchH, 2024);
        f.CountParameter()->SetValueOutClamped(12);
        CoronaFields::FieldSet& set = f.GetParameters();
        set.GetBool(CoronaFieldsParameterIds::DO_GLOW)->SetValue(true);
        set.GetBool(CoronaFieldsParameterIds::DO_BLUR)->SetValue(true);
        set.GetFloat(CoronaFieldsParameterIds::GLOW_STRENGTH)->SetValueOutClamped(0.8f);
        set.GetFloat(CoronaFieldsParameterIds::BLUR_RADIUS)->SetValueOutClamped(2.0f);
        f.UpdateTargetVars();
        brush.SetLayerImage(layer->GetImage());
        brush.SetCoronaLayer(&manager, layer->GetId());
    }
    // A render of the fields from the start, as a field change asks for it, run for `updates` updates.
    void StartRender(int updates)
    {
        brush.SetCoronaLayer(&manager, layer->GetId());
        brush.RestartRender(BrushCorona::kRequestedRenderUpdates);
        for (int i = 0; i < updates; ++i)
            brush.Update(mapper);
    }
    CoronaBenchPainter painter;
    LayerManager manager;
    Mouse mouse;
    Palette palette;
    BrushCorona brush;
    LayerCorona* layer = nullptr;
    const AffineTransformMapper mapper;
};

// A layer switch after range(0) updates of a render of 40, as the painter thread takes it: the switch and
// the first pass's share of the leaving layer's render (the pause before the painter takes its next
// input); the rest goes on over the passes after it, counted in "passes", and the longest of those
// passes' corona work is "longest_pass_ms".
void BM_CoronaLayerSwitchDuringARender(benchmark::State& state)
{
    CoronaLayerRig rig;
    const auto share = std::chrono::milliseconds(22);
    double passes = 0.0;
    double longest = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.StartRender(int(state.range(0)));
        state.ResumeTiming();
        // The switch to a layer of another kind, as the painter's binding makes it, and the first pass.
        rig.brush.SetCoronaLayer(&rig.manager, -1);
        bool leaving = rig.brush.ContinueLeaving(std::chrono::steady_clock::now() + share);
        state.PauseTiming();
        passes += 1.0;
        while (leaving) {
            const auto start = std::chrono::steady_clock::now();
            leaving = rig.brush.ContinueLeaving(start + share);
            longest = std::max(
                longest,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            passes += 1.0;
        }
        state.ResumeTiming();
    }
    state.counters["updates_left"] = double(BrushCorona::kRequestedRenderUpdates - state.range(0));
    state.counters["passes"] = passes / double(state.iterations());
    state.counters["longest_pass_ms"] = longest;
}
BENCHMARK(BM_CoronaLayerSwitchDuringARender)
    ->ArgNames({"done"})
    ->Arg(1)
    ->Arg(20)
    ->Arg(39)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One update of that render (what the painter runs of it in a pass while the pass has time left).
void BM_CoronaRenderUpdateWithEffects(benchmark::State& state)
{
    CoronaLayerRig rig;
    rig.StartRender(1);
    for (auto _ : state) {
        if (!rig.brush.IsRunningRequestedRender()) {
            state.PauseTiming();
            rig.StartRender(1);
            state.ResumeTiming();
        }
        rig.brush.Update(rig.mapper);
    }
}
BENCHMARK(BM_CoronaRenderUpdateWithEffects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy of the live field set each update renders from.
void BM_CoronaFieldsCopy(benchmark::State& state)
{
    CoronaFields live;
    live.Randomize(kCoronaBenchW, kCoronaBenchH, 7);
    for (auto _ : state) {
        CoronaFields copy(live);
        benchmark::DoNotOptimize(copy.count);
    }
}
BENCHMARK(BM_CoronaFieldsCopy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
