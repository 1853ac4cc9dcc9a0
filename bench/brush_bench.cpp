#include "input/mouse.h"
#include "painter/brushes/brush_simple.h"
#include "painter/brushes/paint_color_source.h"
#include "painter/image.h"

#include <benchmark/benchmark.h>

namespace {

class Colour : public PaintColorSource {
public:
    ColorA<unsigned char> GetCurrentColor() const override
    {
        return ColorA<unsigned char>(40, 120, 220, 200);
    }
};

// Dabs of the simple brush at one radius, in one blend mode, over a translucent layer; the centres walk
// across the image so that no dab lands twice on the same pixels in a row.
void stamp_dabs(benchmark::State& state, int mode)
{
    const float size = float(state.range(0));
    const int side = 1024;
    Image image(side, side);
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.GetColors()[i] = ColorAPremul(30, 60, 90, 160);
    Mouse mouse;
    Colour colour;
    BrushSimple brush(&mouse, side, side, &colour);
    brush.SetLayerImage(&image);
    brush.GetParameters().GetFloat(BrushSimpleParameterIds::SIZE)->SetValue(size);
    brush.GetParameters().GetFloat(BrushSimpleParameterIds::HARDNESS)->SetValue(2.0f);
    brush.GetParameters().GetEnum(BrushSimpleParameterIds::BLENDING_MODE)->SetValue(mode);
    brush.UpdateParameterTargets();
    float x = 120.0f, y = 120.0f;
    for (auto _ : state) {
        brush.StampDabAt(x, y);
        x += 7.3f;
        if (x > side - 120) {
            x = 120.0f;
            y = y > side - 120 ? 120.0f : y + 11.1f;
        }
    }
    benchmark::DoNotOptimize(image.GetPixels());
    state.SetItemsProcessed(state.iterations());
    state.counters["dabs_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels_per_dab"] = double((2 * int(size) + 1) * (2 * int(size) + 1));
}

void BM_SimpleBrushDabNormal(benchmark::State& state)
{
    stamp_dabs(state, ColorMixMode::NORMAL);
}
void BM_SimpleBrushDabMultiply(benchmark::State& state)
{
    stamp_dabs(state, ColorMixMode::MULTIPLY);
}
void BM_SimpleBrushDabSoftLight(benchmark::State& state)
{
    stamp_dabs(state, ColorMixMode::SOFT_LIGHT);
}
void BM_SimpleBrushDabHue(benchmark::State& state)
{
    stamp_dabs(state, ColorMixMode::HUE);
}

} // namespace

BENCHMARK(BM_SimpleBrushDabNormal)->Arg(5)->Arg(20)->Arg(100);
BENCHMARK(BM_SimpleBrushDabMultiply)->Arg(5)->Arg(20)->Arg(100);
BENCHMARK(BM_SimpleBrushDabSoftLight)->Arg(5)->Arg(20)->Arg(100);
BENCHMARK(BM_SimpleBrushDabHue)->Arg(5)->Arg(20)->Arg(100);

BENCHMARK_MAIN();
