// The brush part of a main-loop pass (simulation step held) for fast strokes on a 2000 x 1500 canvas:
// watercolour at sizes 31 and 150, smudge at size 80, on the plain engines, driven through the real
// painter's event buffer and main loop.
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_aquarelle_smudge.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter_aquarelle.h"
#include "painter_bench_support.h"

#include <chrono>
#include <memory>

namespace {

// One stroke of about 2000 px in 50 passes (40 px per pass), pen pressure 0.8; time per pass.
void run_stroke(benchmark::State& state, ToolId::Enum tool, float size)
{
    PainterAquarelle painter(nullptr);
    if (!painter.InitializeCore(nullptr)) {
        state.SkipWithError("set-up failed");
        return;
    }
    painter.StopPeriodicUpdate();
    // The simulation step is measured by fluid_bench and painter_bench.
    painter.mFluidHoldCount.store(1);
    BrushAquarelle* brush = tool == ToolId::AQUARELLE_SMUDGE
                                ? static_cast<BrushAquarelle*>(painter.GetBrushAquarelleSmudge())
                                : static_cast<BrushAquarelle*>(painter.GetBrushAquarellePaint(tool));
    painter_bench::give_starting_preset(brush, size);
    painter.GetToolManager()->SelectBrush(tool);
    for (int i = 0; i < 3; ++i)
        painter.MainLoop();
    std::int64_t passes = 0;
    double seconds = 0.0;
    painter_bench::Stroke stroke(painter);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        stroke.Press(Coord2d<float>(0.0f, 750.0f));
        for (int i = 1; i < 50; ++i) {
            brush->SetPressure(0.8f);
            stroke.Move(Coord2d<float>(1999.0f * float(i) / 49.0f, 750.0f + 10.0f * float(i) / 49.0f));
        }
        stroke.Release(Coord2d<float>(1999.0f, 760.0f));
        painter.FinishDrawing();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        passes += 51;
        seconds += s;
        state.SetIterationTime(s);
    }
    state.counters["ms_per_pass"] = passes > 0 ? 1000.0 * seconds / double(passes) : 0.0;
}

} // namespace

static void BM_WatercolorStroke31(benchmark::State& s)
{
    run_stroke(s, ToolId::AQUARELLE_PAINT_WATERCOLOR, 31.0f);
}
static void BM_WatercolorStroke150(benchmark::State& s)
{
    run_stroke(s, ToolId::AQUARELLE_PAINT_WATERCOLOR, 150.0f);
}
static void BM_SmudgeStroke80(benchmark::State& s)
{
    run_stroke(s, ToolId::AQUARELLE_SMUDGE, 80.0f);
}
BENCHMARK(BM_WatercolorStroke31)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WatercolorStroke150)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SmudgeStroke80)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    return painter_bench::run(argc, argv);
}
