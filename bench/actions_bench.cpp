// Undo records on a 4096 x 3072 canvas: recording, undoing and redoing a fluid stroke 300 pixels wide
// (a 1500 x 300 pixel band) on the plain and the SIMD+OpenMP engine, a bitmap record of a whole-canvas
// clear, and a stroke's end that takes the history over its memory budget. Each benchmark also reports
// the bytes its record keeps. And the coding and decoding of one undo tile.
#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "actions/fluid_tile_coder.h"
#include "core/memory_status.h"
#include "model/document/document_layer_maker.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_layer_cells.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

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
    explicit FluidScene(bool simd) : manager(&painter, &document_layer_maker())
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
        auto* a =
            new ActionBrushStrokeFluid(layer->GetId(), &manager, &fluid, ActionBrushStrokeFluid::STROKE);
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

// A wet tile as the flow leaves it: smooth fields whose low bits vary from cell to cell. Arg: the cell's
// bytes (8 for the motion pair, 12 for a colour triple, 4 for water or pigment).
std::vector<unsigned char> wet_tile(int cellBytes)
{
    std::vector<float> values;
    std::uint32_t noise = 12345;
    for (int y = 0; y < kFluidTileSide; ++y)
        for (int x = 0; x < kFluidTileSide; ++x)
            for (int c = 0; c < cellBytes / 4; ++c) {
                noise = noise * 1664525u + 1013904223u;
                values.push_back(float(c + 1) * (0.7f + 0.1f * std::sin(0.15f * float(x + 2 * y))) +
                                 float(noise >> 8) * 1e-9f);
            }
    std::vector<unsigned char> cells(values.size() * 4);
    std::memcpy(cells.data(), values.data(), cells.size());
    return cells;
}

// Coding one undo tile, as the coder's thread does for each tile the snapshot lets go of.
void BM_FluidTileEncode(benchmark::State& state)
{
    const int cellBytes = int(state.range(0));
    const std::vector<unsigned char> cells = wet_tile(cellBytes);
    std::size_t code = 0;
    for (auto _ : state) {
        const std::vector<unsigned char> c = FluidTileCoder::Encode(cells.data(), cellBytes);
        code = c.size();
        benchmark::DoNotOptimize(c.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(cells.size()));
    state.counters["code_share"] = double(code) / double(cells.size());
}

// Decoding one, as an undo's exchange reads a coded tile.
void BM_FluidTileDecode(benchmark::State& state)
{
    const int cellBytes = int(state.range(0));
    const std::vector<unsigned char> cells = wet_tile(cellBytes);
    const std::vector<unsigned char> code = FluidTileCoder::Encode(cells.data(), cellBytes);
    std::vector<unsigned char> back(cells.size());
    FluidTileCoder::Prepare();
    for (auto _ : state) {
        if (!FluidTileCoder::Decode(code, cellBytes, back.data()))
            state.SkipWithError("the code does not decode");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(cells.size()));
}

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
    state.counters["exchanges"] =
        benchmark::Counter(double(state.iterations() * 2), benchmark::Counter::kIsRate);
    state.SetLabel(scene.engine->GetTypeName());
}

struct BitmapScene {
    BitmapScene() : manager(&painter, &document_layer_maker())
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

// Small blocks left free between live ones in the allocator's arenas of several threads, as a long session
// with the OpenMP team leaves the heap; freed when it goes.
class ScatteredHeap {
public:
    ScatteredHeap(int threads, int blocks)
    {
        mBlocks.resize(std::size_t(threads));
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([this, t, blocks] {
                std::vector<void*>& kept = mBlocks[std::size_t(t)];
                std::vector<void*> all;
                for (int i = 0; i < blocks; ++i)
                    all.push_back(std::malloc(std::size_t(160 + 16 * (i % 8))));
                for (int i = 0; i < blocks; ++i) {
                    if (i % 2)
                        std::free(all[std::size_t(i)]);
                    else
                        kept.push_back(all[std::size_t(i)]);
                }
            });
        for (std::thread& w : workers)
            w.join();
    }
    ~ScatteredHeap()
    {
        for (auto& kept : mBlocks)
            for (void* p : kept)
                std::free(p);
    }

private:
    std::vector<std::vector<void*>> mBlocks;
};

// A stroke's end over the undo budget: the history holds 48 bitmap stroke records of the band, the
// process's resident memory (read as the program reads it) is over its limit by the size of 16 of them,
// and the painter adds the new stroke's record. Timed: that Add, with the trim of the old entries it
// makes. The records are heap memory, as in the program after its first freed record. Argument 1: the
// heap also holds the scattered free blocks of 8 threads.
void BM_StrokeEndOverBudget(benchmark::State& state)
{
    constexpr int kHeld = 48, kOver = 16;
    std::unique_ptr<ScatteredHeap> scattered;
    if (state.range(0) != 0)
        scattered = std::make_unique<ScatteredHeap>(8, 40000);
    BitmapScene scene;
    std::uint64_t limit = ~std::uint64_t(0);
    ActionsMemoryStatus status;
    status.totalPhysical = [] { return get_total_physical_memory(); };
    // Plenty free, so that only the process's own limit trims whatever the machine is doing.
    status.availablePhysical = [] { return get_total_physical_memory(); };
    status.processUsage = [] { return std::uint64_t(get_process_memory_usage()); };
    status.processLimit = [&limit] { return limit; };
    scene.history.SetMemoryStatus(status);
    scene.Pattern();
    BitmapSnapshot::Instance().CopyFromWhole(scene.layer->GetImage());
    unsigned char shade = 0;
    auto stroke = [&]() {
        // A changed band against the snapshot: the record's differences are the band's size.
        Image* image = scene.layer->GetImage();
        unsigned char* p = image->GetPixels();
        const int w = image->GetWidth();
        ++shade;
        for (int y = kStroke.y0; y <= kStroke.y1; ++y)
            for (int x = kStroke.x0 * 4; x < (kStroke.x1 + 1) * 4; ++x)
                p[std::size_t(y) * std::size_t(w) * 4 + std::size_t(x)] =
                    static_cast<unsigned char>((x * 13 + y * 7) ^ shade);
        auto* a = new ActionBrushStrokeBitmap(scene.layer->GetId(), &scene.manager, 0, {});
        a->AddBoundingBox(kStroke);
        a->Finish();
        return a;
    };
    std::size_t bytes = 0;
    int deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        limit = ~std::uint64_t(0);
        while (scene.history.GetCount() < kHeld) {
            ActionBrushStrokeBitmap* a = stroke();
            bytes = a->GetDataSize();
            scene.history.Add(a);
        }
        ActionBrushStrokeBitmap* next = stroke();
        // Resident memory as it stands, without what the allocator keeps of earlier rounds.
        malloc_trim(0);
        limit = std::uint64_t(get_process_memory_usage()) - std::uint64_t(kOver) * bytes;
        const int before = scene.history.GetCount();
        state.ResumeTiming();
        scene.history.Add(next);
        state.PauseTiming();
        deleted += before + 1 - scene.history.GetCount();
        state.ResumeTiming();
    }
    state.counters["record_bytes"] = double(bytes);
    state.counters["entries_deleted"] =
        benchmark::Counter(double(deleted), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_StrokeEndOverBudget)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
BENCHMARK(BM_FluidTileEncode)->Arg(4)->Arg(8)->Arg(12);
BENCHMARK(BM_FluidTileDecode)->Arg(4)->Arg(8)->Arg(12);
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
