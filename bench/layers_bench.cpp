// Compositing throughput of the layer stack on a 3840 x 2160 canvas: 1, 4 and 16 bitmap layers, the whole
// canvas or a 512 x 512 box, the current layer at the bottom (every pass blends all layers) or at the top
// (the layers below come from the cache). Arguments: layers, box side (0 = whole canvas), current on top.

#include "model/document/document_layer_maker.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdint>
#include <memory>

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

class BenchPainter : public PainterQtInterface {
public:
    BenchPainter() : mCanvas(kWidth, kHeight, QString()) {}
    Canvas* GetCanvas() override { return &mCanvas; }
    Canvas mCanvas;
};

void fill_layer(Image& image, std::uint32_t seed)
{
    // A cheap generator of our own: every pixel different, alphas across the whole range.
    std::uint32_t s = seed * 2654435761u + 1;
    unsigned char* p = image.GetPixels();
    for (int i = 0; i < image.GetPixelCount(); ++i, p += 4) {
        s = s * 1664525u + 1013904223u;
        const unsigned a = (s >> 24) | ((i & 15) == 0 ? 255 : 0);
        for (int k = 0; k < 3; ++k)
            p[k] = (unsigned char)(((s >> (8 * k)) & 0xFF) * a / 255);
        p[3] = (unsigned char)a;
    }
}

void BM_Composite(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const int side = int(state.range(1));
    const bool currentOnTop = state.range(2) != 0;
    BenchPainter painter;
    LayerManager manager(&painter, &document_layer_maker());
    manager.SetReverseOrder(true);
    manager.CreateTempCanvas();
    manager.Clear();
    const ColorA<unsigned char> clear(0, 0, 0, 0);
    for (int i = 0; i < layers; ++i) {
        LayerBitmap* layer = manager.CreateNewLayerBitmap(clear);
        fill_layer(*layer->GetImage(), std::uint32_t(i + 1));
        layer->SetOpacity(0.6f + 0.4f * float(i % 2));
    }
    manager.SetCurrentLayerByIndex(currentOnTop ? 0 : layers - 1, true);
    manager.Update(true);
    const BoundingBox<int> box = side > 0 ? BoundingBox<int>(1000, 600, 1000 + side - 1, 600 + side - 1)
                                          : BoundingBox<int>(0, 0, kWidth - 1, kHeight - 1);
    for (auto _ : state)
        manager.DrawLayersOnCanvas(box, nullptr);
    const double pixels = double(box.Width()) * double(box.Height());
    state.counters["MP/s"] =
        benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["layer MP/s"] =
        benchmark::Counter(pixels * layers * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Composite)
    ->ArgNames({"layers", "box", "top"})
    ->ArgsProduct({{1, 4, 16}, {0, 512}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
