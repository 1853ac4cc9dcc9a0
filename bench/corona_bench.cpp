// Corona rendering on a 4000 x 3000 layer: sample-point landings ("dabs") per second of the drawing
// pass (nearest and bilinear deposit, no wave and circle waves) and of one whole brush update with its
// colouring, with one thread and with all of them; and the copy of the field set each update takes.
#include "model/colors/palette.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/image/image.h"
#include "model/mouse.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <omp.h>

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
