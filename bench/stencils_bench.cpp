// What a stencil costs a stroke: a watercolour stroke with its flow across a 1000 x 600 canvas, once
// with no stencil (every cell free) and once under a stencil covering the whole canvas at half
// strength, on both CPU engines; and the composition of that stencil's mask with its copy into the
// engine, which runs once per stencil change.
#include "brush_aquarelle_rig.h"
#include "painter/layers/canvas.h"
#include "painter/painter_interface.h"
#include "painter/stencils/stencils_layer.h"
#include "painter/stencils/stencils_manager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

constexpr int kW = 1000;
constexpr int kH = 600;

class BenchPainter : public PainterInterface {
public:
    explicit BenchPainter(Fluid* f) : canvas(float(kW), float(kH), QString()), fluid(f) {}
    Canvas* GetCanvas() override { return &canvas; }
    Fluid* GetFluid() override { return fluid; }
    Canvas canvas;
    Fluid* fluid;
};

// A canvas-sized picture of coverage 128 everywhere: paint passes at half strength.
QString half_stencil(const QTemporaryDir& dir)
{
    QImage picture(kW, kH, QImage::Format_Grayscale8);
    picture.fill(128);
    const QString path = dir.filePath("half.png");
    picture.save(path, "PNG");
    return path;
}

void stroke(benchmark::State& state, EngineType::Enum engine, bool withStencil)
{
    aquarelle_brush_test::Rig rig(kW, kH, engine);
    BenchPainter painter(&rig.fluid);
    QTemporaryDir dir;
    auto manager = std::make_shared<StencilsManager>();
    manager->SetPainter(&painter);
    if (withStencil) {
        const AffineTransform atOrigin;
        if (!manager->AddStencil(half_stencil(dir), QString(), &atOrigin)) {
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
        const auto t0 = std::chrono::steady_clock::now();
        rig.Stroke(brush, samples);
        rig.Steps(20);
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
    stroke(s, EngineType::CPP, false);
}
static void BM_StrokePlain_FullCanvasStencil(benchmark::State& s)
{
    stroke(s, EngineType::CPP, true);
}
static void BM_StrokeSimd_NoStencil(benchmark::State& s)
{
    stroke(s, EngineType::SIMDMP, false);
}
static void BM_StrokeSimd_FullCanvasStencil(benchmark::State& s)
{
    stroke(s, EngineType::SIMDMP, true);
}
static void BM_ComposeAndWriteMask_Plain(benchmark::State& s)
{
    compose_and_write(s, EngineType::CPP);
}
static void BM_ComposeAndWriteMask_Simd(benchmark::State& s)
{
    compose_and_write(s, EngineType::SIMDMP);
}
BENCHMARK(BM_StrokePlain_NoStencil)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrokePlain_FullCanvasStencil)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrokeSimd_NoStencil)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrokeSimd_FullCanvasStencil)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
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
