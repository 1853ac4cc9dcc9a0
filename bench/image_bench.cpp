// Throughput of the image kernels: difference codec, blur and glow, premultiplication and QImage export,
// resampling and transforms.
#include "model/image/image.h"
#include "model/image/image_effects.h"
#include "model/image/pixel_diff_codec.h"
#include "model/image/qimage_exchange.h"
#include "model/image/resampling.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Measures image kernels one at a time, each on buffers prepared before its timed loop. Noise
// comes from a generator with fixed seeds, so every run sees the same pixels; the resampling
// benchmarks use constant input instead. The codec pair shares CodecFixture, which builds a before
// and an after image with a chosen share of changed pixels. Results are reported as megapixels per
// second, where the fixed 12.0 stands for 4000 x 3000 pixels and has to change along with those
// sizes.
void fill_noise(unsigned char* p, std::size_t n, std::uint32_t seed)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The top byte is
        // used because the low bits of such a generator repeat quickly. Seed 1 gives 1015568748,
        // so the first byte is 60.
        seed = seed * 1664525u + 1013904223u;
        p[i] = static_cast<unsigned char>(seed >> 24);
    }
}

// Before/after of a 2000 x 2000 box; arg 0: percent of changed pixels (10 = one blob, 50 = random).
struct CodecFixture {
    // Four million pixels, or 16,000,000 bytes per image, which still fits the int that Compress
    // is given.
    static constexpr int kSide = 2000;
    std::vector<unsigned char> before, after;
    // Only 10, 50 and 100 change pixels; any other value, 0 included, leaves both images equal.
    explicit CodecFixture(int percent) : before(std::size_t(kSide) * kSide * 4)
    {
        fill_noise(before.data(), before.size(), 1);
        after = before;
        std::uint32_t seed = 7;
        // The radius of a circle covering the given share of the box. For 10 percent that is
        // 400,000 pixels and a radius of about 357, which fits inside the 2000 x 2000 square.
        const double radius = std::sqrt(percent / 100.0 * kSide * kSide / M_PI);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Advanced for every pixel, though only the 50 percent case reads it: one bit of
                // the seed then decides, so about half the pixels change, scattered without
                // pattern.
                seed = seed * 1664525u + 1013904223u;
                bool changed = percent == 100;
                if (percent == 10)
                    changed = std::hypot(x - kSide / 2, y - kSide / 2) <= radius;
                else if (percent == 50)
                    changed = (seed >> 16) & 1;
                // XOR with a nonzero value alters all four bytes, so a chosen pixel is certain to
                // differ in every channel.
                if (changed)
                    for (int c = 0; c < 4; ++c)
                        after[(std::size_t(y) * kSide + x) * 4 + c] ^= 0x5A;
            }
    }
};

const unsigned char kZero[4] = {0, 0, 0, 0};

// Times both halves of making a record, the signs and the compressed differences. The output
// buffers live outside the loop, so they are not constructed anew for each iteration.
void BM_CodecEncode(benchmark::State& state)
{
    CodecFixture f(int(state.range(0)));
    const BoundingBox<int> box(0, 0, CodecFixture::kSide - 1, CodecFixture::kSide - 1);
    PixelDiffCodec::Bytes signs, stream;
    for (auto _ : state) {
        PixelDiffCodec::EncodeSigns(f.before.data(), f.after.data(), CodecFixture::kSide, box, signs);
        PixelDiffCodec::Compress(kZero, int(f.before.size()), stream, f.before.data(), f.after.data(),
                                 CodecFixture::kSide, box);
        benchmark::DoNotOptimize(stream.data());
    }
    // Counts both images, since each record is made from before and after: 32 MB per iteration.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.before.size()) * 2);
    // Taken after the loop from the last record; the input never changes, so it stands for the
    // others too.
    state.counters["stored_bytes"] = double(stream.size() + signs.size());
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * CodecFixture::kSide * CodecFixture::kSide / 1e6,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CodecEncode)->Arg(0)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// Times applying a finished record; making it happens once, before the loop.
void BM_CodecApply(benchmark::State& state)
{
    CodecFixture f(int(state.range(0)));
    const BoundingBox<int> box(0, 0, CodecFixture::kSide - 1, CodecFixture::kSide - 1);
    PixelDiffCodec::Bytes signs, stream;
    PixelDiffCodec::EncodeSigns(f.before.data(), f.after.data(), CodecFixture::kSide, box, signs);
    PixelDiffCodec::Compress(kZero, int(f.before.size()), stream, f.before.data(), f.after.data(),
                             CodecFixture::kSide, box);
    std::vector<unsigned char> pixels = f.after;
    // The pixels start as the after image, so the first application must be an undo. Flipping the
    // flag each time alternates undo and redo, so the record always meets the state it was made
    // for.
    bool undo = true;
    for (auto _ : state) {
        PixelDiffCodec::ApplyRecord(pixels.data(), CodecFixture::kSide, box, signs, stream, true, undo);
        undo = !undo;
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * CodecFixture::kSide * CodecFixture::kSide / 1e6,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CodecApply)->Arg(0)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The argument is the blur strength handed to FastBlur. The call before the loop and
// FinishFastBlur() after it keep setup and release out of the timing.
void BM_FastBlur(benchmark::State& state)
{
    Image image(4000, 3000);
    fill_noise(image.GetPixels(), image.GetByteCount(), 3);
    ImageEffects::FastBlur(&image, 1); // the work buffers are made once, as in a live preview
    for (auto _ : state)
        ImageEffects::FastBlur(&image, int(state.range(0)));
    ImageEffects::FinishFastBlur();
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * 12.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FastBlur)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_Glow(benchmark::State& state)
{
    Image image(4000, 3000);
    fill_noise(image.GetPixels(), image.GetByteCount(), 4);
    // Runs once untimed with the loop's own arguments, so first-call work is not measured.
    ImageEffects::Glow(&image, 0.5f, 10);
    for (auto _ : state)
        ImageEffects::Glow(&image, 0.5f, 10);
    ImageEffects::FinishGlow();
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * 12.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Glow)->Unit(benchmark::kMillisecond);

// One iteration is two passes over the image but counts 12 megapixels once, so the figure is for
// the round trip. The second pass also brings the colours back; premultiplying alone, again and
// again, would darken them towards zero.
void BM_PremultiplyRoundTrip(benchmark::State& state)
{
    Image image(4000, 3000);
    fill_noise(image.GetPixels(), image.GetByteCount(), 5);
    for (auto _ : state) {
        image.PremultiplyAlpha();
        image.UnpremultiplyAlpha();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * 12.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PremultiplyRoundTrip)->Unit(benchmark::kMillisecond);

// The target is allocated once, so only the copy is timed. The last two arguments are the far
// corner, inclusive: 3999 and 2999 cover the whole image.
void BM_CopyToQImage(benchmark::State& state)
{
    Image image(4000, 3000);
    fill_noise(image.GetPixels(), image.GetByteCount(), 6);
    QImage target(4000, 3000, QImage::Format_ARGB32);
    for (auto _ : state)
        copy_pixels_to_qimage(&image, &target, 0, 0, 3999, 2999);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * 12.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyToQImage)->Unit(benchmark::kMillisecond);

// Doubles a one-channel image in each direction. The rate counts the 12 million target pixels, not
// the 3 million source pixels.
void BM_ResampleFloat(benchmark::State& state)
{
    std::vector<float> source(2000 * 1500, 0.5f), target(4000 * 3000);
    for (auto _ : state)
        resample_bilinear_float(source.data(), target.data(), 2000, 1500, 4000, 3000, 0, 0, 0, 0, false,
                                false);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * 12.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleFloat)->Unit(benchmark::kMillisecond);

void BM_ResampleRgba(benchmark::State& state)
{
    // Four bytes per pixel, so the source has 12,000,000 bytes and the target 48,000,000; the rate
    // still counts pixels, which makes it comparable with the float version.
    std::vector<unsigned char> source(2000 * 1500 * 4, 100), target(4000 * 3000 * 4);
    for (auto _ : state)
        resample_bilinear_rgba8(source.data(), target.data(), 2000, 1500, 4000, 3000, 0, 0, 0, 0, false,
                                false);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * 12.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleRgba)->Unit(benchmark::kMillisecond);

void BM_TransformRotate30(benchmark::State& state)
{
    const int w = 4000, h = 3000;
    std::vector<ColorA<unsigned char>> source(std::size_t(w) * h), target(std::size_t(w) * h);
    // Filling the colours as raw bytes relies on a pixel being exactly four bytes, as does the row
    // stride of w * 4 below.
    fill_noise(reinterpret_cast<unsigned char*>(source.data()), source.size() * 4, 8);
    const double a = 30.0 * M_PI / 180.0;
    // The first four numbers are the 30 degree rotation, with cosine 0.866 and sine 0.5; the last
    // two are the shift.
    const AffineMatrix m = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 1000.0, -500.0};
    for (auto _ : state)
        transform_image<ColorA<unsigned char>>(target.data(), w, h, w * 4, source.data(), w, h, w * 4, m);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * 12.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransformRotate30)->Unit(benchmark::kMillisecond);

} // namespace

// The library's own main is enough here, as nothing has to be set up before the runs or printed
// after them.
BENCHMARK_MAIN();
