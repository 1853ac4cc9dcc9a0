// Milliseconds per main-loop pass of the real painter (events, brush step, fluid step, layer update and
// compositing): while a fast watercolour stroke is painted, and while a fully wet canvas flows, on
// 2000 x 1500 and 4096 x 3072, plain and SIMD+OpenMP engines, all threads. The fluid step alone on the
// same wet canvas is the yardstick of what the painter adds around it.
#include "painter_bench_support.h"
#include "core/dbg.h"
#include "painter/brushes/brush_aquarelle_paint.h"
#include "painter/brush_engines/brush_manager_aquarelle.h"
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_engine.h"
#include "painter/fluid/fluid_engine_cpp.h"
#include "painter/fluid/fluid_engine_simd_mp.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter_aquarelle.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// A painter in this thread (the benchmark drives the passes itself), set up at the size and engine.
std::unique_ptr<PainterAquarelle> make_painter(int width, int height, int engine)
{
    auto painter = std::make_unique<PainterAquarelle>(nullptr);
    if (!painter->InitializeCore(nullptr))
        return nullptr;
    painter->StopPeriodicUpdate();
    painter->SwitchEngine(engine);
    painter->SetupNewArtwork(float(width), float(height), [] {}, false);
    painter_bench::give_starting_preset(painter->GetBrushAquarellePaintWatercolor(), 60.0f);
    for (int i = 0; i < 3; ++i)
        painter->MainLoop(); // the tool switch and the first full composite
    return painter;
}

// Water with pigment in every cell (with a little variation, so that it moves): the whole grid steps.
void wet_canvas(FluidEngine* engine)
{
    const int w = engine->mWidth, h = engine->mHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float water = 1.5f * (1.0f + 0.3f * float((x * 7 + y * 13) % 17) / 17.0f);
            if (auto* e = dynamic_cast<FluidEngineSimdMP*>(engine)) {
                const std::int64_t c = e->Cell(x, y);
                e->mMass.get()[c] = water;
                e->mDensA.get()[c] = 200.0f;
                e->mDensS.get()[c] = 20.0f;
                e->mDensR.get()[c] = 40.0f;
                e->mDensG.get()[c] = 80.0f;
                e->mDensB.get()[c] = 200.0f;
                e->mFlow.get()[c] = 1.0f;
            } else if (auto* e = dynamic_cast<FluidEngineCPP*>(engine)) {
                const std::int64_t c = std::int64_t(y + 4) * e->mGridWidth + x + 4;
                e->mMass.Current()[c] = water;
                e->mDensA.Current()[c] = 200.0f;
                e->mDensS.Current()[c] = 20.0f;
                e->mDensRGB.Current()[c] = FluidCellRGB{40.0f, 80.0f, 200.0f};
                e->mpFlow[c] = 255;
            }
        }
    engine->AddChangedBox(engine->mBorder[0], engine->mBorder[2], engine->mBorder[0] + w - 1,
                          engine->mBorder[2] + h - 1);
    engine->AddChangedBoxToActiveBox();
    engine->InvalidateAll();
}

// Milliseconds summed over a timer's samples, drawing or not.
double timer_sum(const Statistics& s, const char* name)
{
    const QString key = QString::fromLatin1(name);
    return double(s.minmax.value(key).sum) + double(s.minmax.value(key + "_d").sum);
}

// The phases of the passes measured between two snapshots of the statistics, as counters in ms per pass.
struct Phases {
    Statistics painter, layers;

    explicit Phases(PainterAquarelle& p) : painter(p.GetStatistics()), layers(p.GetLayerManager()->GetStatistics()) {}

    void Report(benchmark::State& state, PainterAquarelle& p) const
    {
        const Statistics nowPainter = p.GetStatistics(), nowLayers = p.GetLayerManager()->GetStatistics();
        const double n = double(state.iterations());
        const auto put = [&](const char* counter, const Statistics& now, const Statistics& then,
                             const char* timer) {
            state.counters[counter] = (timer_sum(now, timer) - timer_sum(then, timer)) / n;
        };
        put("events", nowPainter, painter, "timer_main_loop_processEvents");
        put("brush", nowPainter, painter, "timer_pass_brush");
        put("fluid", nowPainter, painter, "timer_pass_fluid");
        put("layers", nowPainter, painter, "timer_pass_layers");
        put("composite", nowLayers, layers, "timer_compositing");
    }
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A fast stroke: 40 px per pass across the canvas and back, one pointer sample per pass.
void BM_PassStroke(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1)), engine = int(state.range(2));
    auto painter = make_painter(w, h, engine);
    if (!painter) {
        state.SkipWithError("set-up failed");
        return;
    }
    painter_bench::Stroke stroke(*painter);
    stroke.Press(Coord2d<float>(100.0f, float(h) / 2));
    float x = 100.0f, dx = 40.0f;
    int step = 0;
    const Phases phases(*painter);
    for (auto _ : state) {
        x += dx;
        if (x > float(w) - 100.0f || x < 100.0f)
            dx = -dx;
        const float y = float(h) / 2 + float((step++ % 20) - 10) * 8.0f;
        const auto t0 = std::chrono::steady_clock::now();
        stroke.Move(Coord2d<float>(x, y));
        state.SetIterationTime(seconds_since(t0));
    }
    phases.Report(state, *painter);
    stroke.Release(Coord2d<float>(x, float(h) / 2));
}

// The whole canvas wet: every pass steps the whole grid.
void BM_PassWet(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1)), engine = int(state.range(2));
    auto painter = make_painter(w, h, engine);
    if (!painter) {
        state.SkipWithError("set-up failed");
        return;
    }
    wet_canvas(painter->GetFluid()->GetEngine());
    for (int i = 0; i < 3; ++i)
        painter->MainLoop();
    const Phases phases(*painter);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        painter->MainLoop();
        state.SetIterationTime(seconds_since(t0));
    }
    phases.Report(state, *painter);
}

// The fluid step with rendering alone, on the same wet canvas.
void BM_FluidStepWet(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1)), engine = int(state.range(2));
    auto painter = make_painter(w, h, engine);
    if (!painter) {
        state.SkipWithError("set-up failed");
        return;
    }
    wet_canvas(painter->GetFluid()->GetEngine());
    for (int i = 0; i < 3; ++i)
        painter->MainLoop();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        painter->GetFluid()->UpdateAndRender(FluidStepMode::Normal);
        state.SetIterationTime(seconds_since(t0));
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int engine : {int(EngineType::CPP), int(EngineType::SIMDMP)})
        for (auto size : {std::pair<int, int>(2000, 1500), std::pair<int, int>(4096, 3072)})
            b->Args({size.first, size.second, engine});
    b->ArgNames({"w", "h", "engine"});
}

} // namespace

BENCHMARK(BM_PassStroke)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PassWet)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_FluidStepWet)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char** argv)
{
    return painter_bench::run(argc, argv);
}
