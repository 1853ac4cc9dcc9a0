// The brush part of a main-loop pass (simulation step excluded) for fast strokes on a 2000 x 1500 canvas:
// watercolour at sizes 31 and 150, smudge at size 80, on the plain engines.
#include "brush_aquarelle_rig.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>

using namespace aquarelle_brush_test;

namespace {

// One stroke of about 2000 px in 50 passes (40 px per pass), pen pressure 0.8; time per pass.
void run_stroke(benchmark::State& state, ToolId::Enum tool, float size)
{
    Rig rig(2000, 1500, EngineType::CPP);
    BrushAquarelle& brush =
        tool == ToolId::AQUARELLE_SMUDGE ? static_cast<BrushAquarelle&>(*rig.smudge) : rig.Paint(tool);
    rig.ApplyPreset(brush);
    brush.GetSizeParameter()->SetValueOutClamped(size);
    brush.UpdateParameterTargets();
    const auto samples = straight(0.0f, 750.0f, 1999.0f, 760.0f, 50, 0.8f);
    std::int64_t passes = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rig.Stroke(brush, samples);
        const auto t1 = std::chrono::steady_clock::now();
        passes += std::int64_t(samples.size());
        seconds += std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ms_per_pass"] = passes > 0 ? 1000.0 * seconds / double(passes) : 0.0;
}

} // namespace

static void BM_WatercolorStroke31(benchmark::State& s) { run_stroke(s, ToolId::AQUARELLE_PAINT_WATERCOLOR, 31.0f); }
static void BM_WatercolorStroke150(benchmark::State& s) { run_stroke(s, ToolId::AQUARELLE_PAINT_WATERCOLOR, 150.0f); }
static void BM_SmudgeStroke80(benchmark::State& s) { run_stroke(s, ToolId::AQUARELLE_SMUDGE, 80.0f); }
BENCHMARK(BM_WatercolorStroke31)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WatercolorStroke150)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SmudgeStroke80)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The brushes read and write settings: keep them away from the user's own folder.
    QTemporaryDir home(QDir::tempPath() + "/tavrine-bench-XXXXXX");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/share").toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Dunmoor");
    QCoreApplication::setApplicationName("Tavrine 2");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
