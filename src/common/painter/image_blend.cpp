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

// The separable modes run on the four bytes of a pixel at once: branches become selects of both
// sides, double-precision steps run on two pairs of double lanes, each operation as the scalar formula
// has it. Rounding half up with 0.5 added in double equals, for 0 <= v < 256, t + (v - t >= 0.5) with
// t = trunc(v): v - t is exact in float. So these give the very bytes of blend_pixel_bytes.
template <int M>
constexpr bool kFourLaneMode =
    M == ColorMixMode::NORMAL || M == ColorMixMode::ADDITIVE || M == ColorMixMode::SUBTRACTIVE ||
    M == ColorMixMode::LINEAR_BURN || M == ColorMixMode::DARKEN || M == ColorMixMode::LIGHTEN ||
    M == ColorMixMode::MULTIPLY || M == ColorMixMode::SCREEN || M == ColorMixMode::LINEAR_LIGHT ||
    M == ColorMixMode::DIFFERENCE || M == ColorMixMode::EXCLUSION || M == ColorMixMode::COLOR_DODGE ||
    M == ColorMixMode::COLOR_BURN || M == ColorMixMode::HARD_MIX || M == ColorMixMode::OVERLAY ||
    M == ColorMixMode::HARD_LIGHT || M == ColorMixMode::SOFT_LIGHT || M == ColorMixMode::VIVID_LIGHT ||
    M == ColorMixMode::PIN_LIGHT;

// Four double lanes as two pairs; each operation rounds as its scalar double counterpart.
struct D4 {
    __m128d lo, hi;
};
inline D4 wide(__m128 x)
{
    return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))};
}
inline D4 wide(double x)
{
    return {_mm_set1_pd(x), _mm_set1_pd(x)};
}
inline __m128 narrow(D4 x)
{
    return _mm_movelh_ps(_mm_cvtpd_ps(x.lo), _mm_cvtpd_ps(x.hi));
}
inline D4 operator+(D4 a, D4 b)
{
    return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
inline D4 operator-(D4 a, D4 b)
{
    return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
}
inline D4 operator*(D4 a, D4 b)
{
    return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)};
}
inline D4 operator/(D4 a, D4 b)
{
    return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)};
}

inline __m128 operator_sel(__m128 mask, __m128 ifTrue, __m128 ifFalse)
{
    return _mm_blendv_ps(ifFalse, ifTrue, mask);
}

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
    } else if constexpr (M == ColorMixMode::EXCLUSION) {
        F = _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(s, _mm_mul_ps(d, _mm_set1_ps(kC2))));
    } else if constexpr (M == ColorMixMode::COLOR_DODGE) {
        const __m128 vSa = _mm_set1_ps(Sa);
        const __m128 r1 = _mm_set1_ps(255.0f / Sa), r2 = _mm_set1_ps(255.0f / Da);
        __m128 q = _mm_div_ps(_mm_mul_ps(r2, d), _mm_sub_ps(_mm_set1_ps(255.0f), _mm_mul_ps(r1, s)));
        q = _mm_min_ps(q, _mm_set1_ps(1.0f));
        const __m128 sk = _mm_mul_ps(s, kd), dk = _mm_mul_ps(d, k), asDa = _mm_set1_ps(as * Da);
        const __m128 f1 = _mm_add_ps(_mm_add_ps(sk, dk), _mm_mul_ps(q, asDa));
        const __m128 f2 = _mm_add_ps(_mm_add_ps(sk, asDa), dk);
        F = operator_sel(_mm_cmpneq_ps(s, vSa), f1, operator_sel(_mm_cmpneq_ps(d, _mm_setzero_ps()), f2, sk));
    } else if constexpr (M == ColorMixMode::COLOR_BURN) {
        const __m128 r1 = _mm_set1_ps(255.0f / Sa), r2 = _mm_set1_ps(255.0f / Da);
        __m128 q = _mm_div_ps(_mm_sub_ps(_mm_set1_ps(255.0f), _mm_mul_ps(r2, d)), _mm_mul_ps(r1, s));
        q = _mm_min_ps(q, _mm_set1_ps(1.0f));
        const __m128 sk = _mm_mul_ps(s, kd), dk = _mm_mul_ps(d, k), asDa = _mm_set1_ps(as * Da);
        const __m128 f1 = _mm_add_ps(_mm_add_ps(dk, sk), _mm_mul_ps(asDa, _mm_sub_ps(_mm_set1_ps(1.0f), q)));
        const __m128 f2 = _mm_add_ps(dk, asDa);
        F = operator_sel(_mm_cmpneq_ps(s, _mm_setzero_ps()), f1, operator_sel(_mm_cmpeq_ps(d, vDa), f2, dk));
    } else if constexpr (M == ColorMixMode::HARD_MIX) {
        const __m128 r1 = _mm_set1_ps(255.0f / Sa), r2 = _mm_set1_ps(255.0f / Da);
        const __m128 c = _mm_set1_ps(kC);
        const __m128 Cb = _mm_mul_ps(_mm_mul_ps(d, c), r2), Cs = _mm_mul_ps(_mm_mul_ps(s, c), r1);
        const __m128 sk = _mm_mul_ps(s, kd), dk = _mm_mul_ps(d, k);
        const __m128 f1 = _mm_add_ps(sk, dk);
        const __m128 f2 = _mm_add_ps(_mm_add_ps(sk, _mm_set1_ps((255.0f * ad) * as)), dk);
        F = operator_sel(_mm_cmpgt_ps(_mm_sub_ps(_mm_set1_ps(1.0f), Cb), Cs), f1, f2);
    } else if constexpr (M == ColorMixMode::OVERLAY) {
        const __m128 vSa = _mm_set1_ps(Sa);
        const D4 sk = wide(_mm_mul_ps(s, kd)), dk = wide(_mm_mul_ps(d, k));
        const D4 f1 = (wide(d) * wide(double(kC2))) * wide(s) + sk + dk;
        const D4 f2 = dk + ((sk + wide(double(ad * Sa))) +
                            wide(2.0) * wide(_mm_sub_ps(_mm_mul_ps(d, _mm_set1_ps(kC)), vad)) *
                                wide(_mm_sub_ps(vSa, s)));
        F = operator_sel(_mm_cmpgt_ps(vDa, _mm_add_ps(d, d)), narrow(f1), narrow(f2));
    } else if constexpr (M == ColorMixMode::HARD_LIGHT) {
        const __m128 vSa = _mm_set1_ps(Sa);
        const D4 sk = wide(_mm_mul_ps(s, kd)), dk = wide(_mm_mul_ps(d, k));
        const D4 f1 = wide(s) * (wide(d) * wide(double(kC2))) + sk + dk;
        const D4 f2 = ((sk + wide(double(as * Da))) + wide(_mm_sub_ps(_mm_mul_ps(s, _mm_set1_ps(kC)), vas)) *
                                                          wide(2.0) * wide(_mm_sub_ps(vDa, d))) +
                      dk;
        F = operator_sel(_mm_cmpgt_ps(vSa, _mm_add_ps(s, s)), narrow(f1), narrow(f2));
    } else if constexpr (M == ColorMixMode::SOFT_LIGHT) {
        const __m128 vSa = _mm_set1_ps(Sa);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 m = _mm_mul_ps(_mm_mul_ps(d, _mm_set1_ps(kC)), _mm_set1_ps(255.0f / Da));
        const __m128 f1 =
            _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(kC2), s), vas),
                                                        _mm_sub_ps(one, m)),
                                             one),
                                  d),
                       _mm_mul_ps(s, kd));
        const D4 M_ = wide(m), AD = wide(double(ad)), AS = wide(double(as));
        const D4 poly = (wide(4.0) * M_ + wide(1.0)) * ((M_ - wide(1.0)) * wide(4.0)) + wide(7.0);
        const D4 f2 = M_ * AD * poly * (wide(2.0) * wide(s) - wide(vSa)) + wide(_mm_mul_ps(vas, d)) +
                      (wide(1.0) - AD) * wide(s) + wide(d) * (wide(1.0) - AS);
        const __m128 f3 =
            _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), s), vSa), vad),
                                  _mm_sub_ps(_mm_sqrt_ps(m), m)),
                       _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(s, vad)));
        const __m128 firstBranch = _mm_cmpge_ps(vSa, _mm_mul_ps(_mm_set1_ps(2.0f), s));
        const __m128 cubic = _mm_cmpge_ps(vDa, _mm_mul_ps(_mm_set1_ps(4.0f), d));
        F = operator_sel(firstBranch, f1, operator_sel(cubic, narrow(f2), f3));
    } else if constexpr (M == ColorMixMode::VIVID_LIGHT) {
        const __m128 vSa = _mm_set1_ps(Sa);
        const __m128 sk = _mm_mul_ps(s, kd), dk = _mm_mul_ps(d, k);
        const __m128 guardValue = _mm_add_ps(_mm_add_ps(sk, _mm_set1_ps(as * Da)), dk);
        // The guard |as| < 1e-15 or |s - Sa| < 1e-15 is Sa = 0 or s = Sa for bytes; a burn of s = 0
        // where d = Da takes it too.
        __m128 guard = _mm_cmpeq_ps(s, vSa);
        if (Sa == 0.0f)
            guard = _mm_castsi128_ps(_mm_set1_epi32(-1));
        guard = _mm_or_ps(guard, _mm_and_ps(_mm_cmpeq_ps(s, _mm_setzero_ps()), _mm_cmpeq_ps(d, vDa)));
        const D4 tDodge = wide(_mm_mul_ps(_mm_mul_ps(vas, vas), d)) /
                          (wide(2.0) * wide(_mm_sub_ps(vas, _mm_mul_ps(s, _mm_set1_ps(kC)))));
        const D4 tBurn =
            (wide(double(Da)) + wide(_mm_mul_ps(_mm_sub_ps(d, vDa), vas)) / (wide(s) * wide(double(kC2)))) *
            wide(double(as));
        const D4 base = wide(sk) + wide(dk);
        const __m128 dodge = _mm_cmplt_ps(vSa, _mm_mul_ps(_mm_set1_ps(2.0f), s));
        F = operator_sel(guard, guardValue, operator_sel(dodge, narrow(base + tDodge), narrow(base + tBurn)));
    } else {
        static_assert(M == ColorMixMode::PIN_LIGHT, "no four-lane formula for this mode");
        const __m128 vSa = _mm_set1_ps(Sa);
        const __m128 dk = _mm_mul_ps(d, k);
        const __m128 asd = _mm_mul_ps(vas, d);
        const __m128 first =
            _mm_cmpgt_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), s), vSa), vad), asd);
        const __m128 second = _mm_cmpgt_ps(asd, _mm_mul_ps(_mm_add_ps(vad, vad), s));
        const D4 f1 = wide(s) * (wide(double(ad)) + wide(1.0)) + (wide(dk) - wide(double(Da * as)));
        const __m128 f2 = _mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(1.0f + ad)), dk);
        const __m128 f3 = _mm_add_ps(_mm_mul_ps(s, kd), d);
        F = operator_sel(first, narrow(f1), operator_sel(second, f2, f3));
    }
    const __m128 vA = _mm_set1_ps(A);
    // min(F, A) gives A where F is not a number; below 0 becomes 0; the alpha lane takes A.
    __m128 v = _mm_max_ps(_mm_min_ps(F, vA), _mm_setzero_ps());
    v = _mm_blend_ps(v, vA, 8);
    const std::uint32_t out = store_pixel(round_half_up(v));
    std::memcpy(dst, &out, 4);
}

// The HSV modes cost far more than a comparison: a run of equal pixel pairs (flat paint over a flat
// backdrop) reuses the previous result, which is the same pure function of the same bytes.
struct PairMemo {
    std::uint32_t src = 0, dst = 0, out = 0;
    bool valid = false;
};

// One pixel of the whole-buffer form.
template <int M>
inline void blend_one(unsigned char* dst, const unsigned char* src, float opacity, bool scale,
                      __m128 vOpacity, PairMemo& memo)
{
    if constexpr (kFourLaneMode<M>) {
        (void)opacity;
        (void)memo;
        blend_pixel_four_lanes<M>(dst, src, scale, vOpacity);
    } else {
        (void)scale;
        (void)vOpacity;
        std::uint32_t sw, dw;
        std::memcpy(&sw, src, 4);
        std::memcpy(&dw, dst, 4);
        if (memo.valid && memo.src == sw && memo.dst == dw) {
            std::memcpy(dst, &memo.out, 4);
            return;
        }
        blend_pixel_bytes<M>(dst, src, opacity);
        memo.src = sw;
        memo.dst = dw;
        std::memcpy(&memo.out, dst, 4);
        memo.valid = true;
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
#pragma omp parallel
    {
        const RowBlock block = row_block(box.y0, box.y1, omp_get_thread_num(), omp_get_num_threads());
        PairMemo memo;
        for (int y = block.begin; y < block.begin + block.count; ++y) {
            unsigned char* d = dst + (std::int64_t(y) * width + box.x0) * 4;
            const unsigned char* s = src + (std::int64_t(y) * sourceWidth + box.x0) * 4;
            for (int x = box.x0; x <= box.x1; ++x, d += 4, s += 4)
                blend_one<M>(d, s, opacity, scale, vOpacity, memo);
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
        PairMemo memo;
        for (int y = block.begin; y < block.begin + block.count; ++y) {
            unsigned char* d = dst + (std::int64_t(y) * width + box.x0) * 4;
            const unsigned char* sRow = src + std::int64_t(factor) * y * sourceWidth * 4;
            for (int x = box.x0; x <= box.x1; ++x, d += 4)
                blend_one<M>(d, sRow + std::int64_t(factor) * x * 4, opacity, scale, vOpacity, memo);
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
