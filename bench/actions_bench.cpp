// Undo records on a 4096 x 3072 canvas: recording, undoing and redoing a fluid stroke 300 pixels wide
// (a 1500 x 300 pixel band) on the plain and the SIMD+OpenMP engine, and a bitmap record of a
// whole-canvas clear. Each benchmark also reports the bytes its record keeps.
#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_layer_cells.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/fluid/layer_fluid.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;
// The stroke's band in canvas pixels: 300 wide, 1500 long.
const BoundingBox<int> kStroke(1200, 1400, 2699, 1699);

class BenchPainter : public PainterQtInterface {
public:
    BenchPainter() : canvas(float(kWidth), float(kHeight), QString()) {}
    Canvas* GetCanvas() override { return &canvas; }
    Canvas canvas;
};

// A document with one fluid layer and an engine of the chosen kind, its snapshot taken.
struct FluidScene {
    explicit FluidScene(bool simd) : manager(&painter)
    {
        manager.SetReverseOrder(true);
        layer = manager.CreateLayerFluid();
        manager.AddLayer(layer, 0);
        if (simd)
            engine.reset(new FluidEngineSimdMP(kWidth, kHeight, &fluid.GetParams()));
        else
            engine.reset(new FluidEngineCPP(kWidth, kHeight, &fluid.GetParams()));
        fluid.AttachEngine(engine.get());
        FluidSnapshot::Instance().Allocate(engine.get());
        FluidSnapshot::Instance().CopyFromFluidWhole(engine.get());
        ActionsMemoryStatus calm;
        calm.totalPhysical = [] { return std::uint64_t(0); };
        history.SetMemoryStatus(calm);
    }
    ~FluidScene() { fluid.AttachEngine(nullptr); }

    // Paint in the band as the stroke's steps leave it: water, pigment and motion, and the snapshot
    // box that the steps widen.
    void Paint(float amount)
    {
        const BoundingBox<int> g = engine->CanvasToEngineBox(kStroke);
        const FluidLayerCells mass(*engine, FluidEngine_LayerType::Mass);
        const FluidLayerCells densA(*engine, FluidEngine_LayerType::DensA);
        const FluidLayerCells u(*engine, FluidEngine_LayerType::U);
        for (int y = g.y0; y <= g.y1; ++y)
            for (int x = g.x0; x <= g.x1; ++x) {
                const std::int64_t c = std::int64_t(y) * engine->mGridWidth + x;
                mass.Set(c, amount);
                densA.Set(c, amount * 10.0f);
                u.Set(c, 0.01f * amount);
            }
        engine->mSnapshotBox.Add(g);
    }

    ActionBrushStrokeFluid* Record()
    {
        auto* a = new ActionBrushStrokeFluid(layer->GetId(), &manager, &fluid, ActionBrushStrokeFluid::STROKE);
        a->AddBoundingBox(engine->CanvasToEngineBox(kStroke));
        a->Finish();
        return a;
    }

    BenchPainter painter;
    LayerManager manager;
    LayerFluid* layer = nullptr;
    Fluid fluid;
    std::unique_ptr<FluidEngine> engine;
    Actions history;
};

// Finish of the record and the snapshot refresh over its box: what the painter does at a stroke's end.
void BM_FluidStrokeRecord(benchmark::State& state)
{
    FluidScene scene(state.range(0) != 0);
    std::size_t bytes = 0;
    float amount = 1.0f;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Paint(amount);
        amount += 0.5f;
        state.ResumeTiming();
        std::unique_ptr<ActionBrushStrokeFluid> a(scene.Record());
        FluidSnapshot::Instance().CopyFromFluid(scene.engine.get(), a->GetBoundingBox());
        bytes = a->GetDataSize();
        benchmark::DoNotOptimize(a.get());
    }
    state.counters["record_bytes"] = double(bytes);
    state.SetLabel(scene.engine->GetTypeName());
}

// One undo and one redo of the recorded stroke per iteration (the same exchange each way).
void BM_FluidStrokeUndoRedo(benchmark::State& state)
{
    FluidScene scene(state.range(0) != 0);
    scene.Paint(2.0f);
    ActionBrushStrokeFluid* a = scene.Record();
    FluidSnapshot::Instance().CopyFromFluid(scene.engine.get(), a->GetBoundingBox());
    scene.history.Add(a);
    for (auto _ : state) {
        if (!scene.history.Undo() || !scene.history.Redo())
            state.SkipWithError("undo failed");
    }
    state.counters["record_bytes"] = double(a->GetDataSize());
    state.counters["exchanges"] = benchmark::Counter(double(state.iterations() * 2), benchmark::Counter::kIsRate);
    state.SetLabel(scene.engine->GetTypeName());
}

struct BitmapScene {
    BitmapScene() : manager(&painter)
    {
        layer = manager.CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
        manager.AddLayer(layer, 0);
        ActionsMemoryStatus calm;
        calm.totalPhysical = [] { return std::uint64_t(0); };
        history.SetMemoryStatus(calm);
    }
    void Pattern()
    {
        unsigned char* p = layer->GetImage()->GetPixels();
        for (std::size_t i = 0; i < layer->GetImage()->GetByteCount(); ++i)
            p[i] = static_cast<unsigned char>((i * 7) >> 5);
    }
    ActionBrushStrokeBitmap* Clear()
    {
        BitmapSnapshot::Instance().CopyFromWhole(layer->GetImage());
        layer->GetImage()->Fill(ColorAPremul(0, 0, 0, 0));
        auto* a = new ActionBrushStrokeBitmap(layer->GetId(), &manager, 1, {});
        a->AddBoundingBox(BoundingBox<int>(0, 0, kWidth - 1, kHeight - 1));
        a->Finish();
        return a;
    }
    BenchPainter painter;
    LayerManager manager;
    LayerBitmap* layer = nullptr;
    Actions history;
};

void BM_BitmapClearRecord(benchmark::State& state)
{
    BitmapScene scene;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Pattern();
        state.ResumeTiming();
        std::unique_ptr<ActionBrushStrokeBitmap> a(scene.Clear());
        bytes = a->GetDataSize();
    }
    state.counters["record_bytes"] = double(bytes);
}

void BM_BitmapClearUndoRedo(benchmark::State& state)
{
    BitmapScene scene;
    scene.Pattern();
    ActionBrushStrokeBitmap* a = scene.Clear();
    scene.history.Add(a);
    for (auto _ : state) {
        if (!scene.history.Undo() || !scene.history.Redo())
            state.SkipWithError("undo failed");
    }
    state.counters["record_bytes"] = double(a->GetDataSize());
}

} // namespace

BENCHMARK(BM_FluidStrokeRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FluidStrokeUndoRedo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BitmapClearRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BitmapClearUndoRedo)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
