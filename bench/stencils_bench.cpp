// What a stencil costs a stroke: a watercolour stroke with ten flow steps across a 600 x 400 canvas,
// on both CPU engines, with no stencil (every cell free) and under a canvas-sized stencil of two
// kinds: one that blocks the top quarter of the canvas, away from the stroke (the usual case: cells
// free or blocked), and one of the least coverage everywhere (mask 254: every cell takes the
// stencil's arithmetic while the paint and its flow stay as without; the worst case). And the
// composition of a full-canvas mask with its copy into the engine, run once per stencil change.
#include "brush_aquarelle_rig.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "model/stencils/stencils_layer.h"
#include "painter/stencils_manager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

constexpr int kW = 600;
constexpr int kH = 400;

class BenchPainter : public PainterInterface {
public:
    explicit BenchPainter(Fluid* f) : canvas(float(kW), float(kH), QString()), fluid(f) {}
    Canvas* GetCanvas() override { return &canvas; }
    Fluid* GetFluid() override { return fluid; }
    Canvas canvas;
    Fluid* fluid;
};

enum class Kind { None, Band, Faint };

// A canvas-sized grey picture (the coverage): the band covers the top quarter fully, the faint one
// covers everything at 1 of 255.
QString stencil_picture(const QTemporaryDir& dir, Kind kind)
{
    QImage picture(kW, kH, QImage::Format_Grayscale8);
    picture.fill(kind == Kind::Faint ? 1 : 0);
    if (kind == Kind::Band)
        for (int y = 0; y < kH / 4; ++y)
            std::memset(picture.scanLine(y), 255, kW);
    const QString path = dir.filePath("stencil.png");
    picture.save(path, "PNG");
    return path;
}

void stroke(benchmark::State& state, EngineType::Enum engine, Kind kind)
{
    aquarelle_brush_test::Rig rig(kW, kH, engine);
    BenchPainter painter(&rig.fluid);
    QTemporaryDir dir;
    auto manager = std::make_shared<StencilsManager>();
    manager->SetPainter(&painter);
    if (kind != Kind::None) {
        const AffineTransform atOrigin;
        if (!manager->AddStencil(stencil_picture(dir, kind), QString(), &atOrigin)) {
            state.SkipWithError("stencil not added");
            return;
        }
    }
    BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    rig.ApplyPreset(brush);
    brush.GetSizeParameter()->SetValue(40.0f);
    const auto samples = aquarelle_brush_test::straight(20, kH / 2.0f, kW - 20, kH / 2.0f + 40, 60, 0.8f);
    double seconds = 0.0;
    for (auto _ : state) {
        // Every stroke on a clean sheet (the stencils stay): the same work each time.
        rig.Engine().Clear();
        const auto t0 = std::chrono::steady_clock::now();
        rig.Stroke(brush, samples);
        rig.Steps(10);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    state.counters["ms_per_stroke"] = 1000.0 * seconds / double(state.iterations());
    manager->SetPainter(nullptr);
}

void compose_and_write(benchmark::State& state, EngineType::Enum engine)
{
    aquarelle_brush_test::Rig rig(kW, kH, engine);
    QImage picture(kW, kH, QImage::Format_Grayscale8);
    picture.fill(128);
    const auto mask = std::make_shared<const QImage>(picture);
    for (auto _ : state) {
        const QImage composed = compose_stencils_mask(kW, kH, {{mask, QTransform::fromTranslate(0.5, 0.5)}});
        write_stencils_layer(rig.Engine(), &composed);
        benchmark::DoNotOptimize(composed.constBits());
    }
    state.counters["Mpixels_per_s"] =
        benchmark::Counter(double(kW) * kH * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

static void BM_StrokePlain_NoStencil(benchmark::State& s)
{
    stroke(s, EngineType::CPP, Kind::None);
}
static void BM_StrokePlain_FullCanvasStencil(benchmark::State& s)
{
    stroke(s, EngineType::CPP, Kind::Band);
}
static void BM_StrokePlain_FullCanvasFaintStencil(benchmark::State& s)
{
    stroke(s, EngineType::CPP, Kind::Faint);
}
static void BM_StrokeSimd_NoStencil(benchmark::State& s)
{
    stroke(s, EngineType::SIMDMP, Kind::None);
}
static void BM_StrokeSimd_FullCanvasStencil(benchmark::State& s)
{
    stroke(s, EngineType::SIMDMP, Kind::Band);
}
static void BM_StrokeSimd_FullCanvasFaintStencil(benchmark::State& s)
{
    stroke(s, EngineType::SIMDMP, Kind::Faint);
}
static void BM_ComposeAndWriteMask_Plain(benchmark::State& s)
{
    compose_and_write(s, EngineType::CPP);
}
static void BM_ComposeAndWriteMask_Simd(benchmark::State& s)
{
    compose_and_write(s, EngineType::SIMDMP);
}
BENCHMARK(BM_StrokePlain_NoStencil)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StrokePlain_FullCanvasStencil)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StrokePlain_FullCanvasFaintStencil)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_StrokeSimd_NoStencil)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StrokeSimd_FullCanvasStencil)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StrokeSimd_FullCanvasFaintStencil)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_ComposeAndWriteMask_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeAndWriteMask_Simd)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
