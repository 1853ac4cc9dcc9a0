#include "painter/image_blend.h"

#include "core/dbg.h"
#include "painter/blend_kernels_sse.h"
#include "painter/blend_pixel.h"
#include "painter/image.h"
#include "painter/pixels_indices_iterator.h"

#include <omp.h>
#include <smmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Rows first..last of the box split into one contiguous block per thread, by thread number.
struct RowBlock {
    int begin; // first row
    int count;
};

RowBlock row_block(int y0, int y1, int thread, int threads)
{
    const int n = y1 - y0 + 1;
    const int q = n / threads, r = n % threads;
    if (thread < r)
        return {y0 + thread * (q + 1), q + 1};
    return {y0 + r + thread * q, q};
}

// The HSV modes cost far more than a comparison: a run of equal pixel pairs (flat paint over a flat
// backdrop) reuses the previous result, which is the same pure function of the same bytes.
struct PairMemo {
    __m128i src = _mm_setzero_si128(), dst = _mm_setzero_si128(), out = _mm_setzero_si128();
    bool valid = false;
};

inline __m128i load_word(const unsigned char* p)
{
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return _mm_cvtsi32_si128(int(w));
}

// Four pixels of the source: adjacent ones, or every step-th one in the scaled pass.
template <bool Scaled> inline __m128i load_source(const unsigned char* s, std::int64_t step)
{
    if constexpr (Scaled) {
        const __m128i p01 = _mm_unpacklo_epi32(load_word(s), load_word(s + step * 4));
        const __m128i p23 = _mm_unpacklo_epi32(load_word(s + step * 8), load_word(s + step * 12));
        return _mm_unpacklo_epi64(p01, p23);
    } else {
        (void)step;
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    }
}

template <int M>
inline __m128i blend_quad_memo(__m128i dp, __m128i sp, bool scale, __m128 opacity, PairMemo& memo)
{
    if constexpr (M >= ColorMixMode::HUE) {
        if (memo.valid) {
            const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(sp, memo.src), _mm_cmpeq_epi32(dp, memo.dst));
            if (_mm_movemask_epi8(same) == 0xFFFF)
                return memo.out;
        }
        const __m128i out = blend_sse::blend_quad<M>(dp, sp, scale, opacity);
        memo.src = _mm_shuffle_epi32(sp, _MM_SHUFFLE(3, 3, 3, 3));
        memo.dst = _mm_shuffle_epi32(dp, _MM_SHUFFLE(3, 3, 3, 3));
        memo.out = _mm_shuffle_epi32(out, _MM_SHUFFLE(3, 3, 3, 3));
        memo.valid = true;
        return out;
    } else {
        (void)memo;
        return blend_sse::blend_quad<M>(dp, sp, scale, opacity);
    }
}

// count destination pixels from d, the source read from s with the given pixel step.
template <int M, bool Scaled>
void blend_row(unsigned char* d, const unsigned char* s, int count, std::int64_t step, bool scale,
               __m128 opacity, PairMemo& memo)
{
    const __m128i alphaBytes = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 4 <= count; x += 4, d += 16, s += step * 16) {
        const __m128i sp = load_source<Scaled>(s, step);
        // Four transparent source pixels leave the destination as it is.
        if (_mm_testz_si128(sp, alphaBytes))
            continue;
        const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), blend_quad_memo<M>(dp, sp, scale, opacity, memo));
    }
    const int rest = count - x;
    if (rest > 0) {
        // Padding pixels have source alpha 0 and so stay as they are.
        alignas(16) std::uint32_t dt[4] = {0, 0, 0, 0}, st[4] = {0, 0, 0, 0};
        for (int i = 0; i < rest; ++i) {
            std::memcpy(&dt[i], d + i * 4, 4);
            std::memcpy(&st[i], s + step * i * 4, 4);
        }
        const __m128i dp = _mm_load_si128(reinterpret_cast<const __m128i*>(dt));
        const __m128i sp = _mm_load_si128(reinterpret_cast<const __m128i*>(st));
        _mm_store_si128(reinterpret_cast<__m128i*>(dt), blend_quad_memo<M>(dp, sp, scale, opacity, memo));
        std::memcpy(d, dt, std::size_t(rest) * 4);
    }
}

template <int M>
void blend_rows_same_scale(unsigned char* dst, const unsigned char* src, std::int64_t width,
                           std::int64_t sourceWidth, const BoundingBox<int>& box, float opacity)
{
    if (box.IsEmpty())
        return;
    // Opacities of 1 or more (or not a number) leave the source as it is; below 0 they count as 0.
    const bool scale = 1.0f > opacity;
    const __m128 vOpacity = _mm_set1_ps(opacity < 0.0f ? 0.0f : opacity);
    const int count = box.x1 - box.x0 + 1;
#pragma omp parallel
    {
        const RowBlock block = row_block(box.y0, box.y1, omp_get_thread_num(), omp_get_num_threads());
        PairMemo memo;
        for (int y = block.begin; y < block.begin + block.count; ++y) {
            unsigned char* d = dst + (std::int64_t(y) * width + box.x0) * 4;
            const unsigned char* s = src + (std::int64_t(y) * sourceWidth + box.x0) * 4;
            blend_row<M, false>(d, s, count, 1, scale, vOpacity, memo);
        }
    }
}

template <int M>
void blend_rows_scaled(unsigned char* dst, const unsigned char* src, std::int64_t width,
                       std::int64_t sourceWidth, int factor, const BoundingBox<int>& box, float opacity)
{
    if (box.IsEmpty())
        return;
    // Opacities of 1 or more (or not a number) leave the source as it is; below 0 they count as 0.
    const bool scale = 1.0f > opacity;
    const __m128 vOpacity = _mm_set1_ps(opacity < 0.0f ? 0.0f : opacity);
    const int count = box.x1 - box.x0 + 1;
#pragma omp parallel
    {
        const RowBlock block = row_block(box.y0, box.y1, omp_get_thread_num(), omp_get_num_threads());
        PairMemo memo;
        for (int y = block.begin; y < block.begin + block.count; ++y) {
            unsigned char* d = dst + (std::int64_t(y) * width + box.x0) * 4;
            const unsigned char* s =
                src + (std::int64_t(factor) * y * sourceWidth + std::int64_t(factor) * box.x0) * 4;
            blend_row<M, true>(d, s, count, factor, scale, vOpacity, memo);
        }
    }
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
        blend_rows_same_scale<M>(destination->GetPixels(), source->GetPixels(), width, width, clip, opacity);
    } else {
        if (dstFactor < 0)
            return;
        const std::int64_t sw = source->GetWidth(), sh = source->GetHeight();
        if (dstFactor > 0)
            clip = clip.Intersected(
                BoundingBox<int>(0, 0, int((sw - 1) / dstFactor), int((sh - 1) / dstFactor)));
        else if (sw < 1 || sh < 1)
            return;
        blend_rows_scaled<M>(destination->GetPixels(), source->GetPixels(), width, sw, dstFactor, clip,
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
constexpr std::array<BlendPixelFunction, sizeof...(Ms)> pixel_table(std::integer_sequence<int, Ms...>)
{
    return {&blend_pixel_entry<Ms>...};
}

using Modes = std::make_integer_sequence<int, ColorMixMode::kCount>;

// Plain function pointers, filled at compile time: nothing to initialise under concurrent first use.
constexpr auto kImageTable = image_table(Modes());
constexpr auto kIndexedTable = indexed_table(Modes());
constexpr auto kPixelTable = pixel_table(Modes());

int checked_mode(int mode)
{
    if (ColorMixMode::IsValid(mode))
        return mode;
    DBG_WARNING("blend mode " << mode << " is not a blend mode; blending as NORMAL");
    return ColorMixMode::NORMAL;
}

} // namespace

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

void Image::BlendIndexed(const Image* source, ColorMixMode::Enum mode,
                         const ImageOneFrame_PixelsIndicesIterator* pixels)
{
    blend_image_indexed_function(int(mode))(this, source, pixels);
}

// The templates are used through the tables above, which instantiates every mode here; these explicit
// instantiations let other units call BlendImage<M> directly.
#define TAVRINE_BLEND_INSTANTIATE(M)                                                                         \
    template void BlendImage<M>(Image*, const Image*, BoundingBox<int>);                                     \
    template void BlendImageIndexed<M>(Image*, const Image*, const ImageOneFrame_PixelsIndicesIterator*);
TAVRINE_BLEND_INSTANTIATE(0)
TAVRINE_BLEND_INSTANTIATE(1)
TAVRINE_BLEND_INSTANTIATE(2)
TAVRINE_BLEND_INSTANTIATE(3)
TAVRINE_BLEND_INSTANTIATE(4)
TAVRINE_BLEND_INSTANTIATE(5)
TAVRINE_BLEND_INSTANTIATE(6)
TAVRINE_BLEND_INSTANTIATE(7)
TAVRINE_BLEND_INSTANTIATE(8)
TAVRINE_BLEND_INSTANTIATE(9)
TAVRINE_BLEND_INSTANTIATE(10)
TAVRINE_BLEND_INSTANTIATE(11)
TAVRINE_BLEND_INSTANTIATE(12)
TAVRINE_BLEND_INSTANTIATE(13)
TAVRINE_BLEND_INSTANTIATE(14)
TAVRINE_BLEND_INSTANTIATE(15)
TAVRINE_BLEND_INSTANTIATE(16)
TAVRINE_BLEND_INSTANTIATE(17)
TAVRINE_BLEND_INSTANTIATE(18)
TAVRINE_BLEND_INSTANTIATE(19)
TAVRINE_BLEND_INSTANTIATE(20)
TAVRINE_BLEND_INSTANTIATE(21)
TAVRINE_BLEND_INSTANTIATE(22)
#undef TAVRINE_BLEND_INSTANTIATE
