#include "painter/image_blend.h"

#include "core/dbg.h"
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

// Modes whose channel formula is single precision without branches run on the four bytes of a pixel
// at once. Rounding half up with 0.5 added in double equals, for 0 <= v < 256, t + (v - t >= 0.5) with
// t = trunc(v): v - t is exact in float. So these give the very bytes of blend_pixel_bytes.
template <int M>
constexpr bool kFourLaneMode =
    M == ColorMixMode::NORMAL || M == ColorMixMode::ADDITIVE || M == ColorMixMode::SUBTRACTIVE ||
    M == ColorMixMode::LINEAR_BURN || M == ColorMixMode::DARKEN || M == ColorMixMode::LIGHTEN ||
    M == ColorMixMode::MULTIPLY || M == ColorMixMode::SCREEN || M == ColorMixMode::LINEAR_LIGHT ||
    M == ColorMixMode::DIFFERENCE || M == ColorMixMode::EXCLUSION;

inline __m128 round_half_up(__m128 v)
{
    const __m128 t = _mm_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m128 up = _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(v, t), _mm_set1_ps(0.5f)), _mm_set1_ps(1.0f));
    return _mm_add_ps(t, up);
}

inline __m128 load_pixel(std::uint32_t word)
{
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(word))));
}

// Whole numbers 0..255 in each lane back to four bytes.
inline std::uint32_t store_pixel(__m128 v)
{
    const __m128i i = _mm_cvttps_epi32(v);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(i, i), _mm_setzero_si128())));
}

template <int M>
inline void blend_pixel_four_lanes(unsigned char* dst, const unsigned char* src, bool scale, __m128 opacity)
{
    using namespace blend_detail;
    std::uint32_t sw, dw;
    std::memcpy(&sw, src, 4);
    if ((sw >> 24) == 0)
        return;
    __m128 s = load_pixel(sw);
    if (scale)
        s = round_half_up(_mm_mul_ps(s, opacity));
    std::memcpy(&dw, dst, 4);
    if ((dw >> 24) == 0) {
        const std::uint32_t out = store_pixel(s);
        std::memcpy(dst, &out, 4);
        return;
    }
    const __m128 d = load_pixel(dw);
    const float Sa = _mm_cvtss_f32(_mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3)));
    const float Da = float(dw >> 24);
    const float as = kC * Sa, ad = kC * Da;
    const __m128 k = _mm_set1_ps(1.0f - as), kd = _mm_set1_ps(1.0f - ad);
    const __m128 vas = _mm_set1_ps(as), vad = _mm_set1_ps(ad);
    const __m128 vDa = _mm_set1_ps(Da);
    float A = Da * (1.0f - as) + Sa;
    A = A < 255.0f ? A : 255.0f;
    __m128 F;
    if constexpr (M == ColorMixMode::NORMAL) {
        F = _mm_add_ps(_mm_mul_ps(d, k), s);
    } else if constexpr (M == ColorMixMode::ADDITIVE) {
        F = _mm_add_ps(d, s);
    } else if constexpr (M == ColorMixMode::SUBTRACTIVE) {
        F = _mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(1.0f - kC2 * Da)), d);
    } else if constexpr (M == ColorMixMode::LINEAR_BURN) {
        F = _mm_sub_ps(_mm_add_ps(d, s), _mm_set1_ps(as * Da));
    } else if constexpr (M == ColorMixMode::DARKEN || M == ColorMixMode::LIGHTEN) {
        const __m128 x = _mm_mul_ps(vad, s), y = _mm_mul_ps(vas, d);
        const __m128 pick = M == ColorMixMode::DARKEN ? _mm_min_ps(y, x) : _mm_max_ps(y, x);
        F = _mm_add_ps(_mm_mul_ps(s, kd), _mm_add_ps(_mm_mul_ps(d, k), pick));
    } else if constexpr (M == ColorMixMode::MULTIPLY) {
        F = _mm_add_ps(_mm_mul_ps(s, _mm_add_ps(_mm_mul_ps(d, _mm_set1_ps(kC)), kd)), _mm_mul_ps(d, k));
    } else if constexpr (M == ColorMixMode::SCREEN) {
        F = _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(s, _mm_mul_ps(d, _mm_set1_ps(kC))));
    } else if constexpr (M == ColorMixMode::LINEAR_LIGHT) {
        F = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(ad + 1.0f)), d), _mm_set1_ps(as * Da));
    } else if constexpr (M == ColorMixMode::DIFFERENCE) {
        const __m128 x = _mm_mul_ps(d, vas), y = _mm_mul_ps(s, vad);
        F = _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(_mm_set1_ps(2.0f), _mm_min_ps(y, x)));
    } else {
        F = _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(s, _mm_mul_ps(d, _mm_set1_ps(kC2))));
    }
    (void)vDa;
    const __m128 vA = _mm_set1_ps(A);
    // min(F, A) gives A where F is not a number; below 0 becomes 0; the alpha lane takes A.
    __m128 v = _mm_max_ps(_mm_min_ps(F, vA), _mm_setzero_ps());
    v = _mm_blend_ps(v, vA, 8);
    const std::uint32_t out = store_pixel(round_half_up(v));
    std::memcpy(dst, &out, 4);
}

// One pixel of the whole-buffer form.
template <int M>
inline void blend_one(unsigned char* dst, const unsigned char* src, float opacity, bool scale,
                      __m128 vOpacity)
{
    if constexpr (kFourLaneMode<M>)
        blend_pixel_four_lanes<M>(dst, src, scale, vOpacity);
    else
        blend_pixel_bytes<M>(dst, src, opacity);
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
#pragma omp parallel
    {
        const RowBlock block = row_block(box.y0, box.y1, omp_get_thread_num(), omp_get_num_threads());
        for (int y = block.begin; y < block.begin + block.count; ++y) {
            unsigned char* d = dst + (std::int64_t(y) * width + box.x0) * 4;
            const unsigned char* s = src + (std::int64_t(y) * sourceWidth + box.x0) * 4;
            for (int x = box.x0; x <= box.x1; ++x, d += 4, s += 4)
                blend_one<M>(d, s, opacity, scale, vOpacity);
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
#pragma omp parallel
    {
        const RowBlock block = row_block(box.y0, box.y1, omp_get_thread_num(), omp_get_num_threads());
        for (int y = block.begin; y < block.begin + block.count; ++y) {
            unsigned char* d = dst + (std::int64_t(y) * width + box.x0) * 4;
            const unsigned char* sRow = src + std::int64_t(factor) * y * sourceWidth * 4;
            for (int x = box.x0; x <= box.x1; ++x, d += 4)
                blend_one<M>(d, sRow + std::int64_t(factor) * x * 4, opacity, scale, vOpacity);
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
