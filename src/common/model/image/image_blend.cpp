#include "model/image/image_blend.h"

#include "core/dbg.h"
#include "core/parallel_team.h"
#include "model/image/blend_kernels_simd.h"
#include "model/image/blend_pixel.h"
#include "model/image/blend_rows.h"
#include "model/image/image.h"
#include "model/image/pixels_indices_iterator.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

std::atomic<int> gLanesLimit{8};

int kernel_lanes()
{
    // AVX2 at most, also on an AVX-512 processor: kernels no test has run are not handed out.
    static const int available = __builtin_cpu_supports("avx2") ? 8 : 4;
    return std::min(available, gLanesLimit.load(std::memory_order_relaxed));
}

using RowsFunction = void (*)(const BlendRowsJob& job, int yBegin, int yEnd);

// Rows y0..y1 in one parallel region, in chunks of rows taken as threads come free: a thread that
// loses its processor to another one holds back only its chunk. A small box (a brush dab's) stays on
// the calling thread: waking the team costs more than its pixels, and far more when a thread of the
// team waits for a busy core.
void run_rows(RowsFunction rows, const BlendRowsJob& job, int y0, int y1)
{
    const bool worth = std::int64_t(job.count) * (std::int64_t(y1) - y0 + 1) >= 65536;
    if (!worth) {
        rows(job, y0, y1 + 1);
        return;
    }
    const int chunks = (y1 - y0 + kParallelRowChunk) / kParallelRowChunk;
#pragma omp parallel for schedule(dynamic, 1)
    for (int chunk = 0; chunk < chunks; ++chunk) {
        const int begin = y0 + chunk * kParallelRowChunk;
        rows(job, begin, std::min(begin + kParallelRowChunk, y1 + 1));
    }
}

// m and bias (0..32767) such that (b m + bias) >> 15 is the opacity step's byte for every byte b, if
// there are such; the rows then scale with one integer multiply-add per channel. A bias of 2^14 is
// taken where one fits, since NORMAL then scales with a single rounding multiply.
bool fixed_point_opacity(float opacity, int& mul, int& bias)
{
    if (!(1.0f > opacity))
        return false;
    const float o = opacity < 0.0f ? 0.0f : opacity;
    int expected[256];
    for (int b = 0; b < 256; ++b)
        expected[b] = static_cast<int>(double(float(b) * o) + 0.5);
    const int m0 = static_cast<int>(double(o) * 32768.0 + 0.5);
    for (bool rounding : {true, false})
        for (int m = std::max(0, m0 - 4); m <= std::min(32767, m0 + 4); ++m) {
            // Each byte bounds the bias from both sides.
            std::int64_t lo = 0, hi = 32767;
            for (int b = 0; b < 256; ++b) {
                lo = std::max<std::int64_t>(lo, std::int64_t(expected[b]) * 32768 - std::int64_t(b) * m);
                hi = std::min<std::int64_t>(hi,
                                            std::int64_t(expected[b] + 1) * 32768 - 1 - std::int64_t(b) * m);
            }
            if (rounding) {
                if (lo > 16384 || hi < 16384)
                    continue;
                lo = 16384;
            }
            if (lo > hi)
                continue;
            bool all = true;
            for (int b = 0; b < 256 && all; ++b)
                all = ((b * m + int(lo)) >> 15) == expected[b];
            if (all) {
                mul = m;
                bias = int(lo);
                return true;
            }
        }
    return false;
}

BlendRowsJob make_rows_job(unsigned char* dst, const unsigned char* src, std::int64_t width,
                           std::int64_t sourceWidth, int factor, bool scaled, const BoundingBox<int>& box,
                           float opacity)
{
    BlendRowsJob job{dst,   src, width, sourceWidth, factor, scaled, box.x0, box.x1 - box.x0 + 1, opacity,
                     false, 0,   0};
    job.opacityFixed = fixed_point_opacity(opacity, job.opacityMul, job.opacityBias);
    return job;
}

template <int M> RowsFunction rows_function()
{
    const int lanes = kernel_lanes();
    return lanes >= 8 ? &blend_simd_avx2::blend_rows<M> : &blend_simd_sse41::blend_rows<M>;
}

template <int M>
void blend_box(unsigned char* dst, const unsigned char* src, std::int64_t width, std::int64_t sourceWidth,
               int factor, bool scaled, const BoundingBox<int>& box, float opacity)
{
    if (box.IsEmpty())
        return;
    run_rows(rows_function<M>(), make_rows_job(dst, src, width, sourceWidth, factor, scaled, box, opacity),
             box.y0, box.y1);
}

} // namespace

template <int M> void BlendImage(Image* destination, const Image* source, BoundingBox<int> box)
{
    if (!destination || !source || !destination->GetPixels() || !source->GetPixels())
        return;
    const float opacity = source->GetOpacity();
    const int dstFactor = static_cast<int>(destination->GetSampleFactor());
    const int srcFactor = static_cast<int>(source->GetSampleFactor());
    const std::int64_t width = destination->GetWidth();
    // Only pixels both images hold are visited, so a box or a source that does not fit reads and writes
    // nothing outside either buffer.
    BoundingBox<int> clip =
        box.Intersected(BoundingBox<int>(0, 0, destination->GetWidth() - 1, destination->GetHeight() - 1));
    if (dstFactor == srcFactor) {
        // Both images are taken to share the destination's layout: index y * W + x in both, W the
        // destination's width. Rows whose source index would pass the source's memory are left out.
        if (!clip.IsEmpty()) {
            const std::int64_t last = std::int64_t(source->GetPixelCount()) - 1;
            clip.x1 = int(std::min<std::int64_t>(clip.x1, last));
            if (clip.x1 >= clip.x0)
                clip.y1 = int(std::min<std::int64_t>(clip.y1, (last - clip.x1) / width));
        }
        blend_box<M>(destination->GetPixels(), source->GetPixels(), width, width, 1, false, clip, opacity);
    } else {
        if (dstFactor < 0)
            return;
        const std::int64_t sw = source->GetWidth(), sh = source->GetHeight();
        if (dstFactor > 0)
            clip = clip.Intersected(
                BoundingBox<int>(0, 0, int((sw - 1) / dstFactor), int((sh - 1) / dstFactor)));
        else if (sw < 1 || sh < 1)
            return;
        blend_box<M>(destination->GetPixels(), source->GetPixels(), width, sw, dstFactor, true, clip,
                     opacity);
    }
}

template <int M>
void BlendImageIndexed(Image* destination, const Image* source,
                       const ImageOneFrame_PixelsIndicesIterator* pixels)
{
    if (!destination || !source || !pixels || !destination->GetPixels() || !source->GetPixels())
        return;
    const float opacity = source->GetOpacity();
    unsigned char* dst = destination->GetPixels();
    const unsigned char* src = source->GetPixels();
    pixels->ForEach(
        [&](int i) { blend_pixel_bytes<M>(dst + std::int64_t(i) * 4, src + std::int64_t(i) * 4, opacity); },
        std::min(destination->GetPixelCount(), source->GetPixelCount()));
}

namespace {

template <int M>
void blend_pixel_entry(ColorAPremultiplied* destination, ColorAPremultiplied source, float opacity)
{
    BlendPixel<M>(destination, source, opacity);
}

template <int... Ms>
constexpr std::array<BlendImageFunction, sizeof...(Ms)> image_table(std::integer_sequence<int, Ms...>)
{
    return {&BlendImage<Ms>...};
}
template <int... Ms>
constexpr std::array<BlendImageIndexedFunction, sizeof...(Ms)>
indexed_table(std::integer_sequence<int, Ms...>)
{
    return {&BlendImageIndexed<Ms>...};
}
template <int... Ms>
constexpr std::array<RowsFunction, sizeof...(Ms)> sse41_rows_table(std::integer_sequence<int, Ms...>)
{
    return {&blend_simd_sse41::blend_rows<Ms>...};
}

template <int... Ms>
constexpr std::array<RowsFunction, sizeof...(Ms)> avx2_rows_table(std::integer_sequence<int, Ms...>)
{
    return {&blend_simd_avx2::blend_rows<Ms>...};
}

template <int... Ms>
constexpr std::array<BlendPixelFunction, sizeof...(Ms)> pixel_table(std::integer_sequence<int, Ms...>)
{
    return {&blend_pixel_entry<Ms>...};
}

using Modes = std::make_integer_sequence<int, ColorMixMode::kCount>;

// Plain function pointers, filled at compile time: nothing to initialise under concurrent first use.
constexpr auto kImageTable = image_table(Modes());
constexpr auto kIndexedTable = indexed_table(Modes());
constexpr auto kPixelTable = pixel_table(Modes());
constexpr auto kRowsSse41 = sse41_rows_table(Modes());
constexpr auto kRowsAvx2 = avx2_rows_table(Modes());

int checked_mode(int mode)
{
    if (ColorMixMode::IsValid(mode))
        return mode;
    DBG_WARNING("blend mode " << mode << " is not a blend mode; blending as NORMAL");
    return ColorMixMode::NORMAL;
}

} // namespace

template <int M> void blend_simd_sse41::blend_rows(const BlendRowsJob& job, int yBegin, int yEnd)
{
    blend_rows_lanes<M, __m128>(job, yBegin, yEnd);
}

void set_blend_kernel_lanes_limit(int lanes)
{
    gLanesLimit.store(lanes, std::memory_order_relaxed);
}

int blend_kernel_lanes()
{
    return kernel_lanes();
}

BlendImageFunction blend_image_function(int mode)
{
    return kImageTable[checked_mode(mode)];
}

BlendImageIndexedFunction blend_image_indexed_function(int mode)
{
    return kIndexedTable[checked_mode(mode)];
}

BlendPixelFunction blend_pixel_function(int mode)
{
    return kPixelTable[checked_mode(mode)];
}

void Image::Blend(const Image* source, ColorMixMode::Enum mode, const BoundingBox<int>& box)
{
    blend_image_function(int(mode))(this, source, box);
}

bool BlendRowsOfImages::Prepare(Image* destination, const Image* source, ColorMixMode::Enum mode,
                                const BoundingBox<int>& box)
{
    mRows = nullptr;
    if (!destination || !source || !destination->GetPixels() || !source->GetPixels() ||
        destination->GetWidth() != source->GetWidth() || destination->GetHeight() != source->GetHeight() ||
        destination->GetPixelCount() != source->GetPixelCount() ||
        int(destination->GetSampleFactor()) != int(source->GetSampleFactor()))
        return false;
    // What BlendImage visits for two images of one layout: the box inside the destination.
    mBox = box.Intersected(BoundingBox<int>(0, 0, destination->GetWidth() - 1, destination->GetHeight() - 1));
    if (mBox.IsEmpty())
        return true;
    const std::int64_t width = destination->GetWidth();
    mJob = make_rows_job(destination->GetPixels(), source->GetPixels(), width, width, 1, false, mBox,
                         source->GetOpacity());
    const int m = checked_mode(int(mode));
    const int lanes = kernel_lanes();
    mRows = lanes >= 8 ? kRowsAvx2[std::size_t(m)] : kRowsSse41[std::size_t(m)];
    return true;
}

void BlendRowsOfImages::Run(int yBegin, int yEnd) const
{
    if (!mRows)
        return;
    const int y0 = std::max(yBegin, mBox.y0), y1 = std::min(yEnd, mBox.y1 + 1);
    if (y0 < y1)
        mRows(mJob, y0, y1);
}

void Image::BlendIndexed(const Image* source, ColorMixMode::Enum mode,
                         const ImageOneFrame_PixelsIndicesIterator* pixels)
{
    blend_image_indexed_function(int(mode))(this, source, pixels);
}

// The templates are used through the tables above, which instantiates every mode here; these explicit
// instantiations let other units call BlendImage<M> directly.
#define TAVRINE_BLEND_INSTANTIATE(M)                                                                         \
    template void BlendImage<M>(Image*, const Image*, BoundingBox<int>);                                     \
    template void BlendImageIndexed<M>(Image*, const Image*, const ImageOneFrame_PixelsIndicesIterator*);    \
    template void blend_simd_sse41::blend_rows<M>(const BlendRowsJob&, int, int);
TAVRINE_FOR_EACH_BLEND_MODE(TAVRINE_BLEND_INSTANTIATE)
#undef TAVRINE_BLEND_INSTANTIATE
