// Throughput of vector strokes: rendering a 4000 x 3000 vector layer of 100 to 10,000 strokes (normal
// and HiRes), and the polygon filler's weight fills into the Vorle frame with one and all threads.
#include "core/random_generator.h"
#include "model/colors/palette.h"
#include "model/frames/image_one_frame_vorle.h"
#include "model/image/image.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/editor_path.h"
#include "model/vector/polygon_filler.h"
#include "model/vector/stroke_renderer.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kVectorBenchW = 4000;
constexpr int kVectorBenchH = 3000;

// Strokes of 16 points, 8 to 24 pixels wide, a few hundred pixels long, spread over the canvas.
std::vector<EditorPath> vector_bench_strokes(int count)
{
    RandomGenerator rng(5);
    std::vector<EditorPath> strokes;
    for (int s = 0; s < count; ++s) {
        EditorPath path;
        EditorPathPaintParams paint;
        paint.width = 8.0f + float(rng.Next() % 17);
        paint.opacity = 0.7f;
        paint.colour = ColorA<unsigned char>(rng.Next() % 256, rng.Next() % 256, rng.Next() % 256, 255);
        path.SetPaintParams(paint);
        float x = float(rng.Next() % kVectorBenchW), y = float(rng.Next() % kVectorBenchH);
        float angle = float(rng.Next() % 628) * 0.01f;
        for (int i = 0; i < 16; ++i) {
            path.AppendPoint(x, y, 0.5f + float(rng.Next() % 50) * 0.01f, 2, 1);
            angle += (float(rng.Next() % 100) - 50.0f) * 0.01f;
            x += 18.0f * std::cos(angle);
            y += 18.0f * std::sin(angle);
        }
        path.ComputeSplinePoints();
        strokes.push_back(std::move(path));
    }
    return strokes;
}

double vector_bench_area(const std::vector<EditorPath>& strokes)
{
    double area = 0.0;
    for (const EditorPath& s : strokes) {
        const BoundingBox<int> b = StrokeRenderer::PaintedPixelBox(s);
        area += double(b.Width()) * double(b.Height());
    }
    return area;
}

// Args: stroke count, supersampling, threads (0 = all).
void BM_RenderVectorLayer(benchmark::State& state)
{
    const auto strokes = vector_bench_strokes(int(state.range(0)));
    const int supersample = int(state.range(1));
    const int threads = state.range(2) == 0 ? omp_get_max_threads() : int(state.range(2));
    Image image(kVectorBenchW, kVectorBenchH);
    const BoundingBox<int> all(0, 0, kVectorBenchW - 1, kVectorBenchH - 1);
    for (auto _ : state) {
        StrokeRenderer::RenderStrokes(strokes, &image, all, supersample, threads);
        benchmark::DoNotOptimize(image.GetPixels());
    }
    const double passes = double(state.iterations());
    state.counters["strokes/s"] =
        benchmark::Counter(passes * double(strokes.size()), benchmark::Counter::kIsRate);
    // Cost per painted area: it should stay flat as the stroke count grows.
    state.counters["box_Mpx/s"] =
        benchmark::Counter(passes * vector_bench_area(strokes) * 1e-6, benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_RenderVectorLayer)
    ->ArgNames({"strokes", "supersample", "threads"})
    ->Args({100, 1, 0})
    ->Args({1000, 1, 0})
    ->Args({10000, 1, 0})
    ->Args({1000, 1, 1})
    ->Args({1000, 4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::vector<std::array<float, 8>> vector_bench_quads(int count, float size)
{
    RandomGenerator rng(9);
    std::vector<std::array<float, 8>> quads;
    for (int i = 0; i < count; ++i) {
        std::array<float, 8> q;
        const float cx = 50.0f + float(rng.Next() % (kVectorBenchW - 100));
        const float cy = 50.0f + float(rng.Next() % (kVectorBenchH - 100));
        for (int k = 0; k < 4; ++k) {
            const double a = M_PI * 0.5 * k + (rng.Next() % 100) * 0.004;
            q[2 * k] = cx + size * float(std::cos(a));
            q[2 * k + 1] = cy + size * float(std::sin(a));
        }
        quads.push_back(q);
    }
    return quads;
}

void vector_bench_fill(ImageOneFrameVorle& frame, const std::vector<std::array<float, 8>>& quads, int threads)
{
#pragma omp parallel for num_threads(threads) schedule(dynamic, 64)
    for (int i = 0; i < int(quads.size()); ++i) {
        const PolygonFiller filler;
        const auto& q = quads[i];
        filler.FillQuad(&frame, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], 2, nullptr);
    }
}

std::uint64_t vector_bench_digest(const ImageOneFrameVorle& frame)
{
    std::uint64_t sum = 0;
    const std::uint32_t* cells = frame.GetHitCounts();
    for (std::size_t p = 0; p < std::size_t(kVectorBenchW) * kVectorBenchH; ++p)
        sum = sum * 1099511628211ull + cells[p];
    return sum;
}

// Empty cells and an empty touched-pixel list.
void vector_bench_reset(ImageOneFrameVorle& frame)
{
    frame.Clear();
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
}

// Args: quad radius in pixels, threads (0 = all). The frame is cleared outside the timing.
void BM_PolygonFillerWeights(benchmark::State& state)
{
    const float size = float(state.range(0));
    const int threads = state.range(1) == 0 ? omp_get_max_threads() : int(state.range(1));
    // Fewer quads for the larger ones: their painted pixels stay within what the frame's touched-pixel
    // list holds (about two million), or dropped pixels would make the runs differ.
    const double quadArea = 2.0 * double(size) * double(size);
    const auto quads = vector_bench_quads(int(std::min(20000.0, 1.0e6 / quadArea)), size);
    Palette palette;
    auto frame = std::make_unique<ImageOneFrameVorle>(kVectorBenchW, kVectorBenchH, &palette);
    vector_bench_reset(*frame);
    // The same bytes with one thread and with the team: checked once, reported as a counter.
    vector_bench_fill(*frame, quads, 1);
    const std::uint64_t single = vector_bench_digest(*frame);
    vector_bench_reset(*frame);
    vector_bench_fill(*frame, quads, threads);
    const std::uint64_t team = vector_bench_digest(*frame);
    vector_bench_reset(*frame);
    state.counters["same_bytes"] = single == team ? 1 : 0;
    for (auto _ : state) {
        state.PauseTiming();
        vector_bench_reset(*frame);
        state.ResumeTiming();
        vector_bench_fill(*frame, quads, threads);
        benchmark::DoNotOptimize(frame->GetHitCounts());
    }
    state.counters["Mpx/s"] = benchmark::Counter(
        double(state.iterations()) * double(quads.size()) * quadArea * 1e-6, benchmark::Counter::kIsRate);
    state.counters["quads/s"] =
        benchmark::Counter(double(state.iterations()) * double(quads.size()), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_PolygonFillerWeights)
    ->ArgNames({"radius", "threads"})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Args({20, 1})
    ->Args({20, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// One Vorle stroke of 30 updates (and its fade-out) painted from its path into a 1000 x 800 layer:
// the sweep's cost per update for lines, filled spans at details 1 to 4 and polygons at details 1 to 4,
// with one thread and all. Counter "updates" per second.
void BM_VorleStrokeUpdates(benchmark::State& state)
{
    const int kind = int(state.range(0)); // 0 lines, 1 spans, 2 polygons
    const int detail = int(state.range(1));
    const int threads = state.range(2) != 0 ? omp_get_num_procs() : 1;
    EditorPath path;
    EditorPathPaintParams paint;
    paint.vorleBrush = {kind != 0 ? 1.0f : 0.0f,
                        kind == 2 ? 1.0f : 0.0f,
                        float(detail),
                        1,
                        float(detail),
                        0.5f,
                        1,
                        1,
                        1,
                        0,
                        0};
    paint.vorleStrings = {0, 100, 50, 1, 0, 0.9f, 1, 0.2f, 90};
    path.SetPaintParams(paint);
    for (int i = 0; i < 30; ++i)
        path.AppendPoint(100.0f + 25.0f * float(i), 400.0f + 120.0f * std::sin(0.3f * float(i)), 1, 2, 1);
    Image image(1000, 800);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    for (auto _ : state) {
        const BoundingBox<int> box = BrushVorle::RenderPath(path, &image, BoundingBox<int>(0, 0, 999, 799));
        benchmark::DoNotOptimize(box);
    }
    omp_set_num_threads(saved);
    state.counters["updates"] =
        benchmark::Counter(double(state.iterations()) * 30.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorleStrokeUpdates)
    ->ArgNames({"kind", "detail", "all_threads"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({1, 4, 0})
    ->Args({1, 4, 1})
    ->Args({2, 1, 1})
    ->Args({2, 4, 0})
    ->Args({2, 4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
