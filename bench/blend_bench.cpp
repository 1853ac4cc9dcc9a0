// Throughput of the blend kernels and the frame drawings, with a memcpy of the same buffer as the
// bandwidth yardstick and pixman's ADD and OVER on the same pair as the yardstick of a well-tuned
// library. Arguments: mode (or list size), thread count (0 = all); for the memcpy, thread count and
// whether the destination is refreshed first.

#include "model/colors/palette.h"
#include "model/frames/image_one_frame_float.h"
#include "model/frames/image_one_frame_vorle.h"
#include "model/image/color_models.h"
#include "model/image/image.h"
#include "model/image/image_blend.h"
#include "model/image/pixels_indices_iterator.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <pixman.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

void fill_layer(Image& image, unsigned seed, double transparentShare)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    unsigned char* p = image.GetPixels();
    for (int i = 0; i < image.GetPixelCount(); ++i, p += 4) {
        int a = int(rng() % 256);
        if (i % 16 == 0)
            a = 255;
        if (share(rng) < transparentShare)
            a = 0;
        for (int k = 0; k < 3; ++k)
            p[k] = (unsigned char)(a ? rng() % (a + 1) : 0);
        p[3] = (unsigned char)a;
    }
}

struct Pair {
    Image source{kWidth, kHeight};
    Image destination{kWidth, kHeight};
    Image work{kWidth, kHeight};
    explicit Pair(double transparentShare)
    {
        fill_layer(source, 1, transparentShare);
        fill_layer(destination, 2, 0.0);
        source.SetOpacity(0.8f);
    }
};

Pair& pair()
{
    static Pair p(0.0);
    return p;
}
Pair& sparse_pair()
{
    static Pair p(0.9);
    return p;
}

int threads_of(const benchmark::State& state, int arg)
{
    const int n = int(state.range(arg));
    return n > 0 ? n : omp_get_num_procs();
}

// Megapixels per second of the whole-image runs by name ("memcpy ...", "<mode> ..."), for the table at
// the end.
std::map<std::string, double>& rates()
{
    static std::map<std::string, double> r;
    return r;
}

void note_rate(const std::string& name, benchmark::State& state, double pixelsPerIteration, double seconds)
{
    if (seconds > 0.0)
        rates()[name] = pixelsPerIteration * double(state.iterations()) / seconds / 1e6;
}

double elapsed_seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void set_rate(benchmark::State& state, double pixelsPerIteration)
{
    state.counters["Mpixel/s"] = benchmark::Counter(pixelsPerIteration * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

// Arg 1 = 0: the threads copy the same slices again and again, so each slice stays in its core's own
// caches (the best case). Arg 1 = 1: every iteration first refreshes the destination copy, as every
// blend iteration below does, so the copy meets the caches the blends meet.
void BM_Memcpy(benchmark::State& state)
{
    Pair& p = pair();
    omp_set_num_threads(threads_of(state, 0));
    const std::size_t bytes = p.destination.GetByteCount();
    const bool prepared = state.range(1) != 0;
    double seconds = 0.0;
    for (auto _ : state) {
        if (prepared) {
            state.PauseTiming();
            p.work.CopyFrom(p.destination);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        // Split like the blends, so the yardstick uses the same threads.
#pragma omp parallel
        {
            const std::size_t t = omp_get_thread_num(), n = omp_get_num_threads();
            const std::size_t begin = bytes * t / n, end = bytes * (t + 1) / n;
            std::memcpy(p.work.GetPixels() + begin, p.source.GetPixels() + begin, end - begin);
        }
        benchmark::ClobberMemory();
        seconds += elapsed_seconds(start);
    }
    set_rate(state, double(kWidth) * kHeight);
    note_rate(std::string(prepared ? "memcpy prepared " : "memcpy cached ") + std::to_string(state.range(0)),
              state, double(kWidth) * kHeight, seconds);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes) * 2);
}
BENCHMARK(BM_Memcpy)->ArgsProduct({{1, 0}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

// Every blend writes over the same destination again; each iteration starts from the same copy so
// that the bytes (and branches) of every iteration are alike.
double blend_whole(benchmark::State& state, Pair& p, int mode, int threads)
{
    omp_set_num_threads(threads);
    const BoundingBox<int> box(0, 0, kWidth - 1, kHeight - 1);
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        p.work.CopyFrom(p.destination);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        p.work.Blend(&p.source, ColorMixMode::Enum(mode), box);
        benchmark::ClobberMemory();
        seconds += elapsed_seconds(start);
    }
    set_rate(state, double(kWidth) * kHeight);
    state.SetLabel(ColorMixMode::ToString(mode));
    return seconds;
}

void BM_Blend(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const double seconds = blend_whole(state, pair(), mode, threads_of(state, 1));
    note_rate(std::string(ColorMixMode::ToString(mode)) + " " + std::to_string(state.range(1)), state,
              double(kWidth) * kHeight, seconds);
}
BENCHMARK(BM_Blend)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 22, 1), {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// pixman's ADD (arg 0 = 0) and OVER (1) of the same pair on one thread, the source through a solid mask
// of the same opacity: premultiplied BGRA bytes are pixman's a8r8g8b8 on this byte order.
void BM_PixmanBlend(benchmark::State& state)
{
    Pair& p = pair();
    const bool over = state.range(0) != 0;
    const auto image_of = [](Image& image) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                        reinterpret_cast<std::uint32_t*>(image.GetPixels()), kWidth * 4);
    };
    pixman_image_t* src = image_of(p.source);
    pixman_image_t* dst = image_of(p.work);
    const pixman_color_t opacity{0, 0, 0, std::uint16_t(p.source.GetOpacity() * 65535.0f + 0.5f)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&opacity);
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        p.work.CopyFrom(p.destination);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        pixman_image_composite32(over ? PIXMAN_OP_OVER : PIXMAN_OP_ADD, src, mask, dst, 0, 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
        benchmark::ClobberMemory();
        seconds += elapsed_seconds(start);
    }
    pixman_image_unref(mask);
    pixman_image_unref(dst);
    pixman_image_unref(src);
    set_rate(state, double(kWidth) * kHeight);
    state.SetLabel(over ? "pixman OVER" : "pixman ADD");
    note_rate(over ? "pixman OVER" : "pixman ADD", state, double(kWidth) * kHeight, seconds);
}
BENCHMARK(BM_PixmanBlend)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same blends on one thread with the four-pixel SSE4.1 kernels (arg 1 = 0), the eight-pixel AVX2
// ones (1) where the processor has them, and the plain per-pixel form over the whole image (2), so they
// can be compared in one run.
void BM_BlendKernels(benchmark::State& state)
{
    Pair& p = pair();
    const int mode = int(state.range(0)), kind = int(state.range(1));
    omp_set_num_threads(1);
    const BoundingBox<int> box(0, 0, kWidth - 1, kHeight - 1);
    const int lanes = kind == 1 ? 8 : 4;
    set_blend_kernel_lanes_limit(lanes);
    if (kind != 2 && blend_kernel_lanes() != lanes) {
        state.SkipWithError("no AVX2 on this processor");
        set_blend_kernel_lanes_limit(8);
        return;
    }
    const BlendPixelFunction blend = blend_pixel_function(mode);
    for (auto _ : state) {
        state.PauseTiming();
        p.work.CopyFrom(p.destination);
        state.ResumeTiming();
        if (kind == 2) {
            const float opacity = p.source.GetOpacity();
            for (int i = 0; i < kWidth * kHeight; ++i)
                blend(p.work.GetColors() + i, p.source.GetColors()[i], opacity);
        } else {
            p.work.Blend(&p.source, ColorMixMode::Enum(mode), box);
        }
        benchmark::ClobberMemory();
    }
    set_blend_kernel_lanes_limit(8);
    set_rate(state, double(kWidth) * kHeight);
    static const char* const kinds[] = {"four-lane", "eight-lane", "per-pixel"};
    state.SetLabel(std::string(ColorMixMode::ToString(mode)) + " " + kinds[kind]);
}
BENCHMARK(BM_BlendKernels)
    ->ArgsProduct({{0, 6, 12, 13, 19, 22}, {0, 1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// How NORMAL and HUE scale with the thread count (1 above, 2, 4, 8), against memcpy at the same counts.
BENCHMARK(BM_Blend)->ArgsProduct({{0, 19}, {2, 4, 8}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->ArgsProduct({{2, 4, 8}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

// A layer whose source is transparent in 90 % of its pixels.
void BM_BlendSparse(benchmark::State& state)
{
    blend_whole(state, sparse_pair(), int(state.range(0)), threads_of(state, 1));
}
BENCHMARK(BM_BlendSparse)->ArgsProduct({{0, 19}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);

// Flat paint: source and destination in runs of 16 equal pixels, as brushed areas are.
void BM_BlendFlat(benchmark::State& state)
{
    static Pair p = [] {
        Pair q(0.0);
        for (int i = 0; i < q.source.GetPixelCount(); ++i) {
            q.source.GetColors()[i] = q.source.GetColors()[i / 16];
            q.destination.GetColors()[i] = q.destination.GetColors()[i / 16];
        }
        return q;
    }();
    blend_whole(state, p, int(state.range(0)), threads_of(state, 1));
}
BENCHMARK(BM_BlendFlat)->ArgsProduct({{0, 19}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);

// The canvas at sample factor 2 composing a full-size layer.
void BM_BlendScaled(benchmark::State& state)
{
    Pair& p = pair();
    omp_set_num_threads(threads_of(state, 0));
    Image canvas(kWidth, kHeight);
    canvas.SetSampleFactor(2.0f);
    const BoundingBox<int> box(0, 0, canvas.GetWidth() - 1, canvas.GetHeight() - 1);
    for (auto _ : state)
        canvas.Blend(&p.source, ColorMixMode::NORMAL, box);
    set_rate(state, double(canvas.GetWidth()) * canvas.GetHeight());
}
BENCHMARK(BM_BlendScaled)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The pixel-index form over n listed pixels, in random order (arg 1 = 0) or in row order (1).
void BM_BlendIndexed(benchmark::State& state)
{
    Pair& p = pair();
    const int n = int(state.range(0));
    std::vector<int> list(std::size_t(n) + 1, 0);
    std::mt19937 rng(3);
    for (int i = 1; i <= n; ++i)
        list[i] = int(rng() % std::uint32_t(kWidth * kHeight));
    if (state.range(1))
        std::sort(list.begin() + 1, list.end());
    ImageOneFrame_PixelsIndicesIterator it(nullptr, list.data(), n + 1, kWidth, kHeight);
    for (auto _ : state)
        p.work.BlendIndexed(&p.source, ColorMixMode::NORMAL, &it);
    set_rate(state, double(n));
    state.counters["ns/pixel"] = benchmark::Counter(
        double(n) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlendIndexed)->ArgsProduct({{100000, 2000000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_BlendPixel(benchmark::State& state)
{
    const BlendPixelFunction blend = blend_pixel_function(int(state.range(0)));
    ColorA<unsigned char, std::integral_constant<bool, true>> d(100, 50, 200, 230), s(30, 60, 90, 128);
    for (auto _ : state) {
        blend(&d, s, 0.7f);
        benchmark::DoNotOptimize(d);
        d.a = 230;
    }
}
BENCHMARK(BM_BlendPixel)->Arg(0)->Arg(12)->Arg(19);

void BM_RgbToHsvToRgb(benchmark::State& state)
{
    unsigned char r = 200, g = 100, b = 50;
    for (auto _ : state) {
        float h, s, v;
        RgbToHsv(r, g, b, h, s, v);
        HsvToRgb(h, s, v, r, g, b);
        benchmark::DoNotOptimize(r);
        ++g;
    }
}
BENCHMARK(BM_RgbToHsvToRgb);

// A 2000 x 1500 float frame drawn onto an image, with and without refreshing the level.
void BM_FrameDrawOnImage(benchmark::State& state)
{
    static Palette palette;
    const int w = 2000, h = 1500;
    omp_set_num_threads(threads_of(state, 1));
    ImageOneFrameFloat frame(w, h, &palette);
    std::mt19937 rng(5);
    for (int i = 0; i < frame.GetBufferWidth() * frame.GetBufferHeight(); ++i)
        frame.GetBuffer()[i] = float(rng() % 1000) * 0.01f;
    Image image(w, h);
    for (auto _ : state)
        frame.DrawOnImage(&image, 0, 0.9f, 0.7f, 0.5f, state.range(0) != 0);
    set_rate(state, double(w) * h);
}
BENCHMARK(BM_FrameDrawOnImage)->ArgsProduct({{0, 1}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);

// Rendering n touched pixels of a Vorle frame in draw mode 2.
void BM_VorleRender(benchmark::State& state)
{
    static Palette palette;
    const int w = 4000, h = 3000, n = int(state.range(0));
    static ImageOneFrameVorle frame(w, h, &palette);
    Image image(w, h);
    std::mt19937 rng(7);
    std::vector<int> pixels(n);
    for (int& p : pixels)
        p = int(rng() % std::uint32_t(w * h));
    for (auto _ : state) {
        state.PauseTiming();
        frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
        for (int p : pixels)
            frame.AddHit(p);
        state.ResumeTiming();
        frame.Render(&image, 2);
    }
    set_rate(state, double(n));
}
BENCHMARK(BM_VorleRender)->Arg(100000)->Arg(2000000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every mode's whole-image rate on one and on all threads, and the all-thread rate as a share of the
// all-thread memcpy: prepared (the copy meets the caches each blend meets: one thread has just
// refreshed the destination) and cached (the threads copy the same slices again and again, so each
// stays in its own core's caches).
void print_table()
{
    if (rates().empty())
        return;
    const auto rate = [](const std::string& name) {
        const auto it = rates().find(name);
        return it == rates().end() ? 0.0 : it->second;
    };
    const double prepared = rate("memcpy prepared 0"), cached = rate("memcpy cached 0");
    std::printf("\n%-14s %12s %12s %14s %14s\n", "Mpixel/s", "1 thread", "all threads", "% prepared",
                "% cached");
    std::printf("%-14s %12.0f %12.0f\n", "memcpy prep.", rate("memcpy prepared 1"), prepared);
    std::printf("%-14s %12.0f %12.0f\n", "memcpy cached", rate("memcpy cached 1"), cached);
    for (int mode = 0; mode <= ColorMixMode::LUMINOSITY; ++mode) {
        const std::string name = ColorMixMode::ToString(mode);
        const double one = rate(name + " 1"), all = rate(name + " 0");
        if (all <= 0.0)
            continue;
        std::printf("%-14s %12.0f %12.0f %13.1f%% %13.1f%%\n", name.c_str(), one, all,
                    prepared > 0.0 ? 100.0 * all / prepared : 0.0, cached > 0.0 ? 100.0 * all / cached : 0.0);
    }
    // One thread against pixman on the same pair at the same opacity.
    for (const auto& [ours, theirs] : {std::pair<const char*, const char*>("ADDITIVE", "pixman ADD"),
                                       std::pair<const char*, const char*>("NORMAL", "pixman OVER")}) {
        const double one = rate(std::string(ours) + " 1"), pixman = rate(theirs);
        if (one > 0.0 && pixman > 0.0)
            std::printf("%-14s %12.0f against %s %.0f: %.2fx\n", ours, one, theirs, pixman, one / pixman);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    return 0;
}
