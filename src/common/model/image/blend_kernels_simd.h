// The blend modes on several pixels at once, one register per byte position (blue, green, red, alpha
// of four pixels in SSE registers, of eight in AVX registers). Every lane runs
// the very operations of blend_pixel_bytes in the same precision and grouping: branches become selects of
// both sides, double-precision steps run on two halves of double lanes. Where a cheaper form gives the same
// result for every input it may take (NORMAL, ADDITIVE and the opacity step on integers, a few steps of
// the HSV modes), that form is used, with the reason beside it. So the bytes equal the per-pixel form's,
// which the tests check on large random images and, for those forms, on every input.
//
// This header is included once per instruction set, each time into its own namespace
// TAVRINE_BLEND_SIMD_NS (blend_simd_sse41 by default); with TAVRINE_BLEND_AVX2 defined it adds the
// eight-lane forms and must be included where the AVX2 target is in effect. Only for units built with
// -ffp-contract=off and without fast-math. No include guard on purpose: the namespace differs.

#include "model/image/blend_rows.h"
#include "model/image/color_mix_mode.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#ifndef TAVRINE_BLEND_SIMD_NS
#define TAVRINE_BLEND_SIMD_NS blend_simd_sse41
#endif

// The kernels run once per few pixels: a call, or a loop kept over three channels with its arrays on
// the stack, would cost more than the arithmetic.
#define TAVRINE_BLEND_INLINE inline __attribute__((always_inline))

// The vector types serve as template arguments below, which drops their may-alias attribute; no pointer
// to a template-typed vector is ever dereferenced (all memory goes through the load and store
// intrinsics), so nothing depends on it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace TAVRINE_BLEND_SIMD_NS {

constexpr float kC = 0.003921569f;  // 1/255 rounded to float
constexpr float kC2 = 0.007843138f; // 2/255, the same number in float and double

// ---- Operations on four float lanes (and, below, eight) ----

template <class F> struct Lanes;
template <> struct Lanes<__m128> {
    using I = __m128i;
    using M = __m128; // a lane mask: all bits set or clear
    static constexpr int kCount = 4;
};

template <class F> F splat(float x);
template <> TAVRINE_BLEND_INLINE __m128 splat<__m128>(float x)
{
    return _mm_set1_ps(x);
}
TAVRINE_BLEND_INLINE __m128 add(__m128 a, __m128 b)
{
    return _mm_add_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 sub(__m128 a, __m128 b)
{
    return _mm_sub_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 mul(__m128 a, __m128 b)
{
    return _mm_mul_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 div(__m128 a, __m128 b)
{
    return _mm_div_ps(a, b);
}
// a < b ? a : b, so b where either is not a number.
TAVRINE_BLEND_INLINE __m128 vmin(__m128 a, __m128 b)
{
    return _mm_min_ps(a, b);
}
// a > b ? a : b.
TAVRINE_BLEND_INLINE __m128 vmax(__m128 a, __m128 b)
{
    return _mm_max_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 vsqrt(__m128 a)
{
    return _mm_sqrt_ps(a);
}
TAVRINE_BLEND_INLINE __m128 vtrunc(__m128 a)
{
    return _mm_round_ps(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}
TAVRINE_BLEND_INLINE __m128 eq(__m128 a, __m128 b)
{
    return _mm_cmpeq_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 ne(__m128 a, __m128 b)
{
    return _mm_cmpneq_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 lt(__m128 a, __m128 b)
{
    return _mm_cmplt_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 gt(__m128 a, __m128 b)
{
    return _mm_cmpgt_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 ge(__m128 a, __m128 b)
{
    return _mm_cmpge_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 vand(__m128 a, __m128 b)
{
    return _mm_and_ps(a, b);
}
TAVRINE_BLEND_INLINE __m128 vor(__m128 a, __m128 b)
{
    return _mm_or_ps(a, b);
}
// b where mask is clear, 0 where it is set.
TAVRINE_BLEND_INLINE __m128 clear_where(__m128 mask, __m128 b)
{
    return _mm_andnot_ps(mask, b);
}
TAVRINE_BLEND_INLINE __m128 sel(__m128 mask, __m128 ifTrue, __m128 ifFalse)
{
    return _mm_blendv_ps(ifFalse, ifTrue, mask);
}
TAVRINE_BLEND_INLINE bool any(__m128 mask)
{
    return _mm_movemask_ps(mask) != 0;
}
TAVRINE_BLEND_INLINE __m128 to_float(__m128i a)
{
    return _mm_cvtepi32_ps(a);
}
TAVRINE_BLEND_INLINE __m128i to_int_trunc(__m128 a)
{
    return _mm_cvttps_epi32(a);
}
TAVRINE_BLEND_INLINE __m128i as_int(__m128 a)
{
    return _mm_castps_si128(a);
}
TAVRINE_BLEND_INLINE __m128 as_float(__m128i a)
{
    return _mm_castsi128_ps(a);
}

template <class I> I splat_int(int x);
template <> TAVRINE_BLEND_INLINE __m128i splat_int<__m128i>(int x)
{
    return _mm_set1_epi32(x);
}
TAVRINE_BLEND_INLINE __m128i iand(__m128i a, __m128i b)
{
    return _mm_and_si128(a, b);
}
TAVRINE_BLEND_INLINE __m128i ior(__m128i a, __m128i b)
{
    return _mm_or_si128(a, b);
}
// Per 32-bit lane: low half times low half plus high half times high half, as signed 16-bit numbers.
TAVRINE_BLEND_INLINE __m128i madd16(__m128i a, __m128i b)
{
    return _mm_madd_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m128i isub(__m128i a, __m128i b)
{
    return _mm_sub_epi32(a, b);
}
TAVRINE_BLEND_INLINE __m128i ieq(__m128i a, __m128i b)
{
    return _mm_cmpeq_epi32(a, b);
}
template <int N> TAVRINE_BLEND_INLINE __m128i shift_right(__m128i a)
{
    return _mm_srli_epi32(a, N);
}
TAVRINE_BLEND_INLINE __m128i blend_bytes(__m128i mask, __m128i ifTrue, __m128i ifFalse)
{
    return _mm_blendv_epi8(ifFalse, ifTrue, mask);
}
// Integers 0..255 in every lane back to four pixels.
TAVRINE_BLEND_INLINE __m128i pack_pixels(__m128i c0, __m128i c1, __m128i c2, __m128i a)
{
    // Planar bytes b0..b3 g0..g3 r0..r3 a0..a3, then interleaved per pixel.
    const __m128i planar = _mm_packus_epi16(_mm_packus_epi32(c0, c1), _mm_packus_epi32(c2, a));
    return _mm_shuffle_epi8(planar, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}
TAVRINE_BLEND_INLINE bool all_alpha_zero(__m128i p)
{
    return _mm_testz_si128(p, _mm_set1_epi32(int(0xFF000000u)));
}
TAVRINE_BLEND_INLINE bool all_equal(__m128i a, __m128i b)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF;
}
TAVRINE_BLEND_INLINE __m128i last_lane_everywhere(__m128i a)
{
    return _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 3, 3));
}

// Bytes widened to 16-bit lanes and back; lanes of 16 bits.
TAVRINE_BLEND_INLINE __m128i widen_low_bytes(__m128i a)
{
    return _mm_unpacklo_epi8(a, _mm_setzero_si128());
}
TAVRINE_BLEND_INLINE __m128i widen_high_bytes(__m128i a)
{
    return _mm_unpackhi_epi8(a, _mm_setzero_si128());
}
TAVRINE_BLEND_INLINE __m128i narrow_words(__m128i low, __m128i high)
{
    return _mm_packus_epi16(low, high);
}
// The alpha word of each pixel (four words) in all four.
TAVRINE_BLEND_INLINE __m128i alpha_words(__m128i a)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
TAVRINE_BLEND_INLINE __m128i add16(__m128i a, __m128i b)
{
    return _mm_add_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m128i sub16(__m128i a, __m128i b)
{
    return _mm_sub_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m128i mullo16(__m128i a, __m128i b)
{
    return _mm_mullo_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m128i mulhi_u16(__m128i a, __m128i b)
{
    return _mm_mulhi_epu16(a, b);
}
template <int N> TAVRINE_BLEND_INLINE __m128i shift_right16(__m128i a)
{
    return _mm_srli_epi16(a, N);
}
TAVRINE_BLEND_INLINE __m128i min_u16(__m128i a, __m128i b)
{
    return _mm_min_epu16(a, b);
}
// (a b + 2^14) >> 15 per 16-bit lane, signed.
TAVRINE_BLEND_INLINE __m128i mulhrs16(__m128i a, __m128i b)
{
    return _mm_mulhrs_epi16(a, b);
}
// 32-bit lanes of a word of a (low half) and a word of b (high half), from the low or high words.
TAVRINE_BLEND_INLINE __m128i interleave_low16(__m128i a, __m128i b)
{
    return _mm_unpacklo_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m128i interleave_high16(__m128i a, __m128i b)
{
    return _mm_unpackhi_epi16(a, b);
}
// 32-bit lanes 0..65535 back to words, the inverse of the interleaves' order.
TAVRINE_BLEND_INLINE __m128i narrow_dwords(__m128i low, __m128i high)
{
    return _mm_packus_epi32(low, high);
}
template <class I> I splat16(int x);
template <> TAVRINE_BLEND_INLINE __m128i splat16<__m128i>(int x)
{
    return _mm_set1_epi16(short(x));
}

template <class I> I load_pixels(const unsigned char* p);
template <> TAVRINE_BLEND_INLINE __m128i load_pixels<__m128i>(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
TAVRINE_BLEND_INLINE void store_pixels(unsigned char* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
TAVRINE_BLEND_INLINE __m128i load_word(const unsigned char* p)
{
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return _mm_cvtsi32_si128(int(w));
}
// Four pixels, each step pixels after the one before.
template <class I> I load_pixels_strided(const unsigned char* p, std::int64_t step);
template <>
TAVRINE_BLEND_INLINE __m128i load_pixels_strided<__m128i>(const unsigned char* p, std::int64_t step)
{
    const __m128i p01 = _mm_unpacklo_epi32(load_word(p), load_word(p + step * 4));
    const __m128i p23 = _mm_unpacklo_epi32(load_word(p + step * 8), load_word(p + step * 12));
    return _mm_unpacklo_epi64(p01, p23);
}

// Four double lanes as two pairs; each operation rounds as its scalar double counterpart.
template <class F> struct Wide;
template <> struct Wide<__m128> {
    __m128d lo, hi;
};
TAVRINE_BLEND_INLINE Wide<__m128> wide(__m128 x)
{
    return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))};
}
template <class F> Wide<F> wide_constant(double x);
template <> TAVRINE_BLEND_INLINE Wide<__m128> wide_constant<__m128>(double x)
{
    return {_mm_set1_pd(x), _mm_set1_pd(x)};
}
TAVRINE_BLEND_INLINE __m128 narrow(Wide<__m128> x)
{
    return _mm_movelh_ps(_mm_cvtpd_ps(x.lo), _mm_cvtpd_ps(x.hi));
}
TAVRINE_BLEND_INLINE Wide<__m128> operator+(Wide<__m128> a, Wide<__m128> b)
{
    return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE Wide<__m128> operator-(Wide<__m128> a, Wide<__m128> b)
{
    return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE Wide<__m128> operator*(Wide<__m128> a, Wide<__m128> b)
{
    return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE Wide<__m128> operator/(Wide<__m128> a, Wide<__m128> b)
{
    return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)};
}
// Truncation of every double lane to int32; 0x80000000 where the value is out of range or not a number.
TAVRINE_BLEND_INLINE __m128i to_int_trunc(Wide<__m128> x)
{
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(x.lo), _mm_cvttpd_epi32(x.hi));
}

#ifdef TAVRINE_BLEND_AVX2
// ---- The same on eight lanes ----

template <> struct Lanes<__m256> {
    using I = __m256i;
    using M = __m256;
    static constexpr int kCount = 8;
};
template <> TAVRINE_BLEND_INLINE __m256 splat<__m256>(float x)
{
    return _mm256_set1_ps(x);
}
TAVRINE_BLEND_INLINE __m256 add(__m256 a, __m256 b)
{
    return _mm256_add_ps(a, b);
}
TAVRINE_BLEND_INLINE __m256 sub(__m256 a, __m256 b)
{
    return _mm256_sub_ps(a, b);
}
TAVRINE_BLEND_INLINE __m256 mul(__m256 a, __m256 b)
{
    return _mm256_mul_ps(a, b);
}
TAVRINE_BLEND_INLINE __m256 div(__m256 a, __m256 b)
{
    return _mm256_div_ps(a, b);
}
TAVRINE_BLEND_INLINE __m256 vmin(__m256 a, __m256 b)
{
    return _mm256_min_ps(a, b);
}
TAVRINE_BLEND_INLINE __m256 vmax(__m256 a, __m256 b)
{
    return _mm256_max_ps(a, b);
}
TAVRINE_BLEND_INLINE __m256 vsqrt(__m256 a)
{
    return _mm256_sqrt_ps(a);
}
TAVRINE_BLEND_INLINE __m256 vtrunc(__m256 a)
{
    return _mm256_round_ps(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}
// The ordered, non-signalling predicates of the SSE comparisons (not-equal is unordered, as cmpneqps).
TAVRINE_BLEND_INLINE __m256 eq(__m256 a, __m256 b)
{
    return _mm256_cmp_ps(a, b, _CMP_EQ_OQ);
}
TAVRINE_BLEND_INLINE __m256 ne(__m256 a, __m256 b)
{
    return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ);
}
TAVRINE_BLEND_INLINE __m256 lt(__m256 a, __m256 b)
{
    return _mm256_cmp_ps(a, b, _CMP_LT_OS);
}
TAVRINE_BLEND_INLINE __m256 gt(__m256 a, __m256 b)
{
    return _mm256_cmp_ps(a, b, _CMP_GT_OS);
}
TAVRINE_BLEND_INLINE __m256 ge(__m256 a, __m256 b)
{
    return _mm256_cmp_ps(a, b, _CMP_GE_OS);
}
TAVRINE_BLEND_INLINE __m256 vand(__m256 a, __m256 b)
{
    return _mm256_and_ps(a, b);
}
TAVRINE_BLEND_INLINE __m256 vor(__m256 a, __m256 b)
{
    return _mm256_or_ps(a, b);
}
TAVRINE_BLEND_INLINE __m256 clear_where(__m256 mask, __m256 b)
{
    return _mm256_andnot_ps(mask, b);
}
TAVRINE_BLEND_INLINE __m256 sel(__m256 mask, __m256 ifTrue, __m256 ifFalse)
{
    return _mm256_blendv_ps(ifFalse, ifTrue, mask);
}
TAVRINE_BLEND_INLINE bool any(__m256 mask)
{
    return _mm256_movemask_ps(mask) != 0;
}
TAVRINE_BLEND_INLINE __m256 to_float(__m256i a)
{
    return _mm256_cvtepi32_ps(a);
}
TAVRINE_BLEND_INLINE __m256i to_int_trunc(__m256 a)
{
    return _mm256_cvttps_epi32(a);
}
TAVRINE_BLEND_INLINE __m256i as_int(__m256 a)
{
    return _mm256_castps_si256(a);
}
TAVRINE_BLEND_INLINE __m256 as_float(__m256i a)
{
    return _mm256_castsi256_ps(a);
}
template <> TAVRINE_BLEND_INLINE __m256i splat_int<__m256i>(int x)
{
    return _mm256_set1_epi32(x);
}
TAVRINE_BLEND_INLINE __m256i iand(__m256i a, __m256i b)
{
    return _mm256_and_si256(a, b);
}
TAVRINE_BLEND_INLINE __m256i ior(__m256i a, __m256i b)
{
    return _mm256_or_si256(a, b);
}
TAVRINE_BLEND_INLINE __m256i madd16(__m256i a, __m256i b)
{
    return _mm256_madd_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m256i isub(__m256i a, __m256i b)
{
    return _mm256_sub_epi32(a, b);
}
TAVRINE_BLEND_INLINE __m256i ieq(__m256i a, __m256i b)
{
    return _mm256_cmpeq_epi32(a, b);
}
template <int N> TAVRINE_BLEND_INLINE __m256i shift_right(__m256i a)
{
    return _mm256_srli_epi32(a, N);
}
TAVRINE_BLEND_INLINE __m256i blend_bytes(__m256i mask, __m256i ifTrue, __m256i ifFalse)
{
    return _mm256_blendv_epi8(ifFalse, ifTrue, mask);
}
// The packs and the byte shuffle work within each half, which holds four pixels.
TAVRINE_BLEND_INLINE __m256i pack_pixels(__m256i c0, __m256i c1, __m256i c2, __m256i a)
{
    const __m256i planar = _mm256_packus_epi16(_mm256_packus_epi32(c0, c1), _mm256_packus_epi32(c2, a));
    return _mm256_shuffle_epi8(planar,
                               _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                                12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}
TAVRINE_BLEND_INLINE bool all_alpha_zero(__m256i p)
{
    return _mm256_testz_si256(p, _mm256_set1_epi32(int(0xFF000000u)));
}
TAVRINE_BLEND_INLINE bool all_equal(__m256i a, __m256i b)
{
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1;
}
TAVRINE_BLEND_INLINE __m256i last_lane_everywhere(__m256i a)
{
    return _mm256_permutevar8x32_epi32(a, _mm256_set1_epi32(7));
}
TAVRINE_BLEND_INLINE __m256i widen_low_bytes(__m256i a)
{
    return _mm256_unpacklo_epi8(a, _mm256_setzero_si256());
}
TAVRINE_BLEND_INLINE __m256i widen_high_bytes(__m256i a)
{
    return _mm256_unpackhi_epi8(a, _mm256_setzero_si256());
}
TAVRINE_BLEND_INLINE __m256i narrow_words(__m256i low, __m256i high)
{
    return _mm256_packus_epi16(low, high);
}
TAVRINE_BLEND_INLINE __m256i alpha_words(__m256i a)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 3, 3)),
                                  _MM_SHUFFLE(3, 3, 3, 3));
}
TAVRINE_BLEND_INLINE __m256i add16(__m256i a, __m256i b)
{
    return _mm256_add_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m256i sub16(__m256i a, __m256i b)
{
    return _mm256_sub_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m256i mullo16(__m256i a, __m256i b)
{
    return _mm256_mullo_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m256i mulhi_u16(__m256i a, __m256i b)
{
    return _mm256_mulhi_epu16(a, b);
}
template <int N> TAVRINE_BLEND_INLINE __m256i shift_right16(__m256i a)
{
    return _mm256_srli_epi16(a, N);
}
TAVRINE_BLEND_INLINE __m256i min_u16(__m256i a, __m256i b)
{
    return _mm256_min_epu16(a, b);
}
TAVRINE_BLEND_INLINE __m256i mulhrs16(__m256i a, __m256i b)
{
    return _mm256_mulhrs_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m256i interleave_low16(__m256i a, __m256i b)
{
    return _mm256_unpacklo_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m256i interleave_high16(__m256i a, __m256i b)
{
    return _mm256_unpackhi_epi16(a, b);
}
TAVRINE_BLEND_INLINE __m256i narrow_dwords(__m256i low, __m256i high)
{
    return _mm256_packus_epi32(low, high);
}
template <> TAVRINE_BLEND_INLINE __m256i splat16<__m256i>(int x)
{
    return _mm256_set1_epi16(short(x));
}
template <> TAVRINE_BLEND_INLINE __m256i load_pixels<__m256i>(const unsigned char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TAVRINE_BLEND_INLINE void store_pixels(unsigned char* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
template <>
TAVRINE_BLEND_INLINE __m256i load_pixels_strided<__m256i>(const unsigned char* p, std::int64_t step)
{
    return _mm256_set_m128i(load_pixels_strided<__m128i>(p + step * 16, step),
                            load_pixels_strided<__m128i>(p, step));
}

template <> struct Wide<__m256> {
    __m256d lo, hi;
};
TAVRINE_BLEND_INLINE Wide<__m256> wide(__m256 x)
{
    return {_mm256_cvtps_pd(_mm256_castps256_ps128(x)), _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))};
}
template <> TAVRINE_BLEND_INLINE Wide<__m256> wide_constant<__m256>(double x)
{
    return {_mm256_set1_pd(x), _mm256_set1_pd(x)};
}
TAVRINE_BLEND_INLINE __m256 narrow(Wide<__m256> x)
{
    return _mm256_set_m128(_mm256_cvtpd_ps(x.hi), _mm256_cvtpd_ps(x.lo));
}
TAVRINE_BLEND_INLINE Wide<__m256> operator+(Wide<__m256> a, Wide<__m256> b)
{
    return {_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE Wide<__m256> operator-(Wide<__m256> a, Wide<__m256> b)
{
    return {_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE Wide<__m256> operator*(Wide<__m256> a, Wide<__m256> b)
{
    return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE Wide<__m256> operator/(Wide<__m256> a, Wide<__m256> b)
{
    return {_mm256_div_pd(a.lo, b.lo), _mm256_div_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE __m256i to_int_trunc(Wide<__m256> x)
{
    return _mm256_set_m128i(_mm256_cvttpd_epi32(x.hi), _mm256_cvttpd_epi32(x.lo));
}
#endif

// ---- The blend arithmetic, written once for any lane count ----

// trunc(double(v) + 0.5) for 0 <= v < 2^30, as an integer: with t = floor(v) and f = v - t,
// floor(2 v) = 2 t + (f >= 0.5) and 2 v is exact, so floor(2 v) - floor(v) = t + (f >= 0.5).
template <class F> TAVRINE_BLEND_INLINE typename Lanes<F>::I round_half_up_int(F v)
{
    return isub(to_int_trunc(add(v, v)), to_int_trunc(v));
}
// The same as a float, for 0 <= v < 2^23, where 2 v, both truncations and their difference are exact:
// no conversion to integers and back.
template <class F> TAVRINE_BLEND_INLINE F round_half_up(F v)
{
    return sub(vtrunc(add(v, v)), vtrunc(v));
}

// Pixels as floats of their bytes.
template <class F> struct Pixels {
    F c0, c1, c2; // byte 0 (blue), byte 1 (green), byte 2 (red)
    F a;
};

template <class F> TAVRINE_BLEND_INLINE Pixels<F> unpack(typename Lanes<F>::I p)
{
    using I = typename Lanes<F>::I;
    const I low = splat_int<I>(0xFF);
    return {to_float(iand(p, low)), to_float(iand(shift_right<8>(p), low)),
            to_float(iand(shift_right<16>(p), low)), to_float(shift_right<24>(p))};
}

template <class F> TAVRINE_BLEND_INLINE typename Lanes<F>::I pack(F c0, F c1, F c2, F a)
{
    return pack_pixels(to_int_trunc(c0), to_int_trunc(c1), to_int_trunc(c2), to_int_trunc(a));
}

// The opacity step: trunc(double(float(byte) * o) + 0.5) for every byte, 0 <= o < 1.
template <class F> TAVRINE_BLEND_INLINE void scale_source(Pixels<F>& s, F o)
{
    s.c0 = round_half_up(mul(s.c0, o));
    s.c1 = round_half_up(mul(s.c1, o));
    s.c2 = round_half_up(mul(s.c2, o));
    s.a = round_half_up(mul(s.a, o));
}

// The opacity step of a whole call. Where an integer m and bias (0..32767) give (b m + bias) >> 15 equal
// to that byte for every byte b (checked on all 256 when the call starts), the step runs on integers.
template <class F> struct Opacity {
    bool scale;   // 1 > opacity
    bool fixed;   // mulBias holds m in the low and bias in the high 16 bits of every lane
    bool rounded; // bias is 2^14: mulRounded holds m in every 16-bit lane
    F factor;     // the opacity, below 0 taken as 0
    typename Lanes<F>::I mulBias, mulRounded;
};

template <class I> TAVRINE_BLEND_INLINE I scale_fixed(I byte, I mulBias)
{
    return shift_right<15>(madd16(ior(byte, splat_int<I>(0x10000)), mulBias));
}

// The opacity step on word lanes (bytes widened): (b m + bias) >> 15 as in scale_fixed, in one rounding
// multiply where the bias is 2^14, else through 32-bit lanes.
template <class F, class I> TAVRINE_BLEND_INLINE I scale_words(I w, const Opacity<F>& op)
{
    if (op.rounded)
        return mulhrs16(w, op.mulRounded);
    const I one = splat16<I>(1);
    return narrow_dwords(shift_right<15>(madd16(interleave_low16(w, one), op.mulBias)),
                         shift_right<15>(madd16(interleave_high16(w, one), op.mulBias)));
}

// Source pixels as floats after the opacity step.
template <class F> TAVRINE_BLEND_INLINE Pixels<F> unpack_source(typename Lanes<F>::I p, const Opacity<F>& op)
{
    using I = typename Lanes<F>::I;
    if (op.scale && op.rounded) {
        // All four bytes at once on widened words, then apart.
        return unpack<F>(
            narrow_words(scale_words(widen_low_bytes(p), op), scale_words(widen_high_bytes(p), op)));
    }
    if (op.scale && op.fixed) {
        const I low = splat_int<I>(0xFF), mb = op.mulBias;
        return {to_float(scale_fixed(iand(p, low), mb)),
                to_float(scale_fixed(iand(shift_right<8>(p), low), mb)),
                to_float(scale_fixed(iand(shift_right<16>(p), low), mb)),
                to_float(scale_fixed(shift_right<24>(p), mb))};
    }
    Pixels<F> s = unpack<F>(p);
    if (op.scale)
        scale_source(s, op.factor);
    return s;
}

// Lanes whose source alpha byte is 0.
template <class F> TAVRINE_BLEND_INLINE typename Lanes<F>::M alpha_zero(typename Lanes<F>::I p)
{
    using I = typename Lanes<F>::I;
    return as_float(ieq(shift_right<24>(p), splat_int<I>(0)));
}

// Per-pixel values of the channel formulas, one lane per pixel.
template <class F> struct Terms {
    F Sa, Da; // alphas
    F as, ad; // c * Sa, c * Da
    F k, kd;  // 1 - as, 1 - ad
    F r1, r2; // 255 / Sa, 255 / Da where a mode needs them
    // Per-pixel double-precision terms, widened once for the three channels where a mode needs them:
    // SOFT_LIGHT ad, 1 - ad, 1 - as and Sa; PIN_LIGHT ad + 1 and Da as.
    Wide<F> wAd, wOneMinusAd, wOneMinusAs, wSa;
    Wide<F> wAdPlusOne, wDaAs;
};

template <int M, class F> TAVRINE_BLEND_INLINE F channel_formula(F s, F d, const Terms<F>& t)
{
    using W = Wide<F>;
    const F Sa = t.Sa, Da = t.Da, as = t.as, ad = t.ad, k = t.k, kd = t.kd;
    const F one = splat<F>(1.0f), zero = splat<F>(0.0f);
    const W w2 = wide_constant<F>(2.0), w1 = wide_constant<F>(1.0), w4 = wide_constant<F>(4.0),
            w7 = wide_constant<F>(7.0), wC2 = wide_constant<F>(double(kC2));
    if constexpr (M == ColorMixMode::NORMAL) {
        return add(mul(d, k), s);
    } else if constexpr (M == ColorMixMode::ADDITIVE) {
        return add(d, s);
    } else if constexpr (M == ColorMixMode::SUBTRACTIVE) {
        return add(mul(s, sub(one, mul(splat<F>(kC2), Da))), d);
    } else if constexpr (M == ColorMixMode::LINEAR_BURN) {
        return sub(add(d, s), mul(as, Da));
    } else if constexpr (M == ColorMixMode::DARKEN || M == ColorMixMode::LIGHTEN) {
        // min(y, x) is y < x ? y : x; max(y, x) is x < y ? y : x for these finite products.
        const F x = mul(ad, s), y = mul(as, d);
        const F pick = M == ColorMixMode::DARKEN ? vmin(y, x) : vmax(y, x);
        return add(mul(s, kd), add(mul(d, k), pick));
    } else if constexpr (M == ColorMixMode::MULTIPLY) {
        return add(mul(s, add(mul(d, splat<F>(kC)), kd)), mul(d, k));
    } else if constexpr (M == ColorMixMode::SCREEN) {
        return sub(add(d, s), mul(s, mul(d, splat<F>(kC))));
    } else if constexpr (M == ColorMixMode::COLOR_DODGE) {
        const F q = vmin(div(mul(t.r2, d), sub(splat<F>(255.0f), mul(t.r1, s))), one);
        const F sk = mul(s, kd), dk = mul(d, k), asDa = mul(as, Da);
        const F f1 = add(add(sk, dk), mul(q, asDa));
        const F f2 = add(add(sk, asDa), dk);
        return sel(ne(s, Sa), f1, sel(ne(d, zero), f2, sk));
    } else if constexpr (M == ColorMixMode::COLOR_BURN) {
        const F q = vmin(div(sub(splat<F>(255.0f), mul(t.r2, d)), mul(t.r1, s)), one);
        const F sk = mul(s, kd), dk = mul(d, k), asDa = mul(as, Da);
        const F f1 = add(add(dk, sk), mul(asDa, sub(one, q)));
        const F f2 = add(dk, asDa);
        return sel(ne(s, zero), f1, sel(eq(d, Da), f2, dk));
    } else if constexpr (M == ColorMixMode::OVERLAY) {
        // Da > 2 d in double is Da > d + d in float: both sides are whole numbers.
        const W sk = wide(mul(s, kd)), dk = wide(mul(d, k));
        const W f1 = (wide(d) * wC2) * wide(s) + sk + dk;
        const W f2 =
            dk + ((sk + wide(mul(ad, Sa))) + w2 * wide(sub(mul(d, splat<F>(kC)), ad)) * wide(sub(Sa, s)));
        return sel(gt(Da, add(d, d)), narrow(f1), narrow(f2));
    } else if constexpr (M == ColorMixMode::HARD_LIGHT) {
        const W sk = wide(mul(s, kd)), dk = wide(mul(d, k));
        const W f1 = wide(s) * (wide(d) * wC2) + sk + dk;
        const W f2 =
            ((sk + wide(mul(as, Da))) + wide(sub(mul(s, splat<F>(kC)), as)) * w2 * wide(sub(Da, d))) + dk;
        return sel(gt(Sa, add(s, s)), narrow(f1), narrow(f2));
    } else if constexpr (M == ColorMixMode::SOFT_LIGHT) {
        const F m = mul(mul(d, splat<F>(kC)), t.r2);
        const F f1 = add(mul(add(mul(sub(mul(splat<F>(kC2), s), as), sub(one, m)), one), d), mul(s, kd));
        const F f3 =
            add(mul(mul(sub(mul(splat<F>(2.0f), s), Sa), ad), sub(vsqrt(m), m)), sub(add(d, s), mul(s, ad)));
        const auto firstBranch = ge(Sa, mul(splat<F>(2.0f), s));
        const auto cubic = clear_where(firstBranch, ge(Da, mul(splat<F>(4.0f), d)));
        F F_ = sel(firstBranch, f1, f3);
        // The cubic part is the only double-precision one; most channels do not take it.
        if (any(cubic)) {
            const W M_ = wide(m);
            const W poly = (w4 * M_ + w1) * ((M_ - w1) * w4) + w7;
            const W f2 = M_ * t.wAd * poly * (w2 * wide(s) - t.wSa) + wide(mul(as, d)) +
                         t.wOneMinusAd * wide(s) + wide(d) * t.wOneMinusAs;
            F_ = sel(cubic, narrow(f2), F_);
        }
        return F_;
    } else if constexpr (M == ColorMixMode::VIVID_LIGHT) {
        const F sk = mul(s, kd), dk = mul(d, k);
        const F guardValue = add(add(sk, mul(as, Da)), dk);
        // |as| < 1e-15 or |s - Sa| < 1e-15 is Sa = 0 or s = Sa for whole numbers; a burn of s = 0 where
        // d = Da takes the guard too (s = 0 is never a dodge).
        const auto guard = vor(vor(eq(as, zero), eq(s, Sa)), vand(eq(s, zero), eq(d, Da)));
        // One division per lane: the dodge's t = as as d / (2 (as - s c)) or the burn's
        // t = (Da + (d - Da) as / (s c2)) as, with the operands chosen first (the product in the divisor
        // is the same either way round) and the burn's outer step taken as (0 + q) 1 = q for a dodge
        // (the sum base + t is then the same also for q = -0, as base >= 0).
        const auto dodge = lt(Sa, mul(splat<F>(2.0f), s));
        const W q = wide(sel(dodge, mul(mul(as, as), d), mul(sub(d, Da), as))) /
                    (wide(sel(dodge, splat<F>(2.0f), s)) *
                     wide(sel(dodge, sub(as, mul(s, splat<F>(kC))), splat<F>(kC2))));
        const W tt = (wide(sel(dodge, zero, Da)) + q) * wide(sel(dodge, one, as));
        const W base = wide(sk) + wide(dk);
        return sel(guard, guardValue, narrow(base + tt));
    } else if constexpr (M == ColorMixMode::LINEAR_LIGHT) {
        return sub(add(mul(s, add(ad, one)), d), mul(as, Da));
    } else if constexpr (M == ColorMixMode::PIN_LIGHT) {
        const F dk = mul(d, k);
        const F asd = mul(as, d);
        const auto first = gt(mul(sub(mul(splat<F>(2.0f), s), Sa), ad), asd);
        const auto second = gt(asd, mul(add(ad, ad), s));
        const F f2 = add(mul(s, add(one, ad)), dk);
        const F f3 = add(mul(s, kd), d);
        F F_ = sel(second, f2, f3);
        if (any(first)) {
            const W f1 = wide(s) * t.wAdPlusOne + (wide(dk) - t.wDaAs);
            F_ = sel(first, narrow(f1), F_);
        }
        return F_;
    } else if constexpr (M == ColorMixMode::HARD_MIX) {
        const F Cb = mul(mul(d, splat<F>(kC)), t.r2);
        const F Cs = mul(mul(s, splat<F>(kC)), t.r1);
        const F sk = mul(s, kd), dk = mul(d, k);
        const F f1 = add(sk, dk);
        const F f2 = add(add(sk, mul(mul(splat<F>(255.0f), ad), as)), dk);
        return sel(gt(sub(one, Cb), Cs), f1, f2);
    } else if constexpr (M == ColorMixMode::DIFFERENCE) {
        const F x = mul(d, as), y = mul(s, ad);
        return sub(add(d, s), mul(splat<F>(2.0f), vmin(y, x)));
    } else {
        static_assert(M == ColorMixMode::EXCLUSION, "no lane-wise channel formula for this mode");
        return sub(add(d, s), mul(s, mul(d, splat<F>(kC2))));
    }
}

template <int M>
constexpr bool kUsesReciprocals = M == ColorMixMode::COLOR_DODGE || M == ColorMixMode::COLOR_BURN ||
                                  M == ColorMixMode::HARD_MIX || M == ColorMixMode::SOFT_LIGHT;

// Modes 0..18: the common skeleton with the mode's channel formula.
template <int M, class F, class I>
TAVRINE_BLEND_INLINE I blend_separable(I dstPixels, I srcPixels, const Opacity<F>& op)
{
    // Source alpha 0 keeps the destination; tested before the opacity step.
    const auto keep = alpha_zero<F>(srcPixels);
    const Pixels<F> s = unpack_source<F>(srcPixels, op);
    const Pixels<F> d = unpack<F>(dstPixels);
    const F zero = splat<F>(0.0f), one = splat<F>(1.0f);
    const auto copy = eq(d.a, zero);

    Terms<F> t;
    t.Sa = s.a;
    t.Da = d.a;
    t.as = mul(splat<F>(kC), t.Sa);
    t.ad = mul(splat<F>(kC), t.Da);
    t.k = sub(one, t.as);
    t.kd = sub(one, t.ad);
    if constexpr (kUsesReciprocals<M>) {
        // SOFT_LIGHT reads only 255 / Da.
        t.r1 = M == ColorMixMode::SOFT_LIGHT ? zero : div(splat<F>(255.0f), t.Sa);
        t.r2 = div(splat<F>(255.0f), t.Da);
    } else {
        t.r1 = t.r2 = zero;
    }
    if constexpr (M == ColorMixMode::SOFT_LIGHT) {
        const Wide<F> w1 = wide_constant<F>(1.0);
        t.wAd = wide(t.ad);
        t.wOneMinusAd = w1 - t.wAd;
        t.wOneMinusAs = w1 - wide(t.as);
        t.wSa = wide(t.Sa);
    } else if constexpr (M == ColorMixMode::PIN_LIGHT) {
        t.wAdPlusOne = wide(t.ad) + wide_constant<F>(1.0);
        t.wDaAs = wide(mul(t.Da, t.as));
    }
    const F A = vmin(add(mul(t.Da, t.k), t.Sa), splat<F>(255.0f));
    // min(F, A) gives A where F is not a number; v <= 0 (also -infinity) is stored as 0.
    const I v0 = round_half_up_int(vmax(vmin(channel_formula<M>(s.c0, d.c0, t), A), zero));
    const I v1 = round_half_up_int(vmax(vmin(channel_formula<M>(s.c1, d.c1, t), A), zero));
    const I v2 = round_half_up_int(vmax(vmin(channel_formula<M>(s.c2, d.c2, t), A), zero));
    I out = pack_pixels(v0, v1, v2, round_half_up_int(A));
    // Transparent pixels are rare: blend them in only where there are some.
    if (any(copy))
        out = blend_bytes(as_int(copy), pack(s.c0, s.c1, s.c2, s.a), out);
    if (any(keep))
        out = blend_bytes(as_int(keep), dstPixels, out);
    return out;
}

// NORMAL on 16-bit integers. For all bytes d, s and Sa the skeleton's rounded channel
// g(d (1 - c Sa) + s) (g: v > 0 ? trunc(double(v) + 0.5) : 0, all in float) equals
// s + (d (255 - Sa) + 127) / 255; the tests check every one of the 2^24 triples. g is monotone, so it
// commutes with the clamp to A: a channel is min(s + (d (255 - Sa) + 127) / 255, alpha byte), and the
// alpha byte, the same formula on the alpha bytes, is capped at 255. y / 255 is (y * 0x8081) >> 23 for
// every 16-bit y. Lanes: the words of whole pixels (blue, green, red, alpha).
template <class I> TAVRINE_BLEND_INLINE I normal_words(I s, I d)
{
    const I inverse = sub16(splat16<I>(255), alpha_words(s));
    const I t = add16(mullo16(d, inverse), splat16<I>(127));
    const I out = add16(s, shift_right16<7>(mulhi_u16(t, splat16<I>(0x8081))));
    // The alpha word needs no cap: Sa + (Da (255 - Sa) + 127) / 255 <= 255 for all alpha bytes (the
    // tests check every pair).
    return min_u16(out, alpha_words(out));
}

// ADDITIVE on 16-bit integers. Its skeleton channel g(min(d + s, A)) is min(d + s, g(A)): d + s is a
// whole number and g is monotone. g(A) is the alpha byte, the same as NORMAL's (A is NORMAL's channel
// formula on the alpha bytes), and d + s <= 510 fits a word. The alpha word needs no cap either: the
// alpha byte never exceeds Sa + Da.
template <class I> TAVRINE_BLEND_INLINE I additive_words(I s, I d)
{
    const I sa = alpha_words(s);
    const I t = add16(mullo16(alpha_words(d), sub16(splat16<I>(255), sa)), splat16<I>(127));
    const I alpha = add16(sa, shift_right16<7>(mulhi_u16(t, splat16<I>(0x8081))));
    return min_u16(add16(s, d), alpha);
}

// NORMAL or ADDITIVE (M) on whole pixels in word lanes.
template <int M, class I> TAVRINE_BLEND_INLINE I mode_words(I s, I d)
{
    if constexpr (M == ColorMixMode::ADDITIVE)
        return additive_words(s, d);
    else
        return normal_words(s, d);
}

template <int M, class F, class I>
TAVRINE_BLEND_INLINE I blend_words(I dstPixels, I srcPixels, const Opacity<F>& op)
{
    I s = srcPixels;
    I low = widen_low_bytes(s), high = widen_high_bytes(s);
    if (op.scale) {
        if (op.fixed) {
            low = scale_words(low, op);
            high = scale_words(high, op);
            s = narrow_words(low, high);
        } else {
            const Pixels<F> q = unpack_source<F>(srcPixels, op);
            s = pack(q.c0, q.c1, q.c2, q.a);
            low = widen_low_bytes(s);
            high = widen_high_bytes(s);
        }
    }
    I out = narrow_words(mode_words<M>(low, widen_low_bytes(dstPixels)),
                         mode_words<M>(high, widen_high_bytes(dstPixels)));
    // A transparent destination takes the scaled source; a transparent source (before the opacity
    // step) keeps the destination.
    const I zero = splat_int<I>(0);
    out = blend_bytes(ieq(shift_right<24>(dstPixels), zero), s, out);
    return blend_bytes(ieq(shift_right<24>(srcPixels), zero), dstPixels, out);
}

// ---- Modes 19..22 ----

// trunc(min(x * r + 0.5, 255)) in single precision (the scalar form's comparison p >= 254.5 gives the
// same: p + 0.5 reaches 255 exactly when p reaches 254.5). Callers pass r = 0 for alpha 0, which gives 0.
template <class F> TAVRINE_BLEND_INLINE F unpremultiply(F x, F r)
{
    return vtrunc(vmin(add(mul(x, r), splat<F>(0.5f)), splat<F>(255.0f)));
}

// float(double(x) * 0.00392156862745098) for whole numbers x = 0..255: the float division x / 255
// gives the same float for each of them, and so does x / 256 + x * float(1/255 - 1/256) (x / 256 is
// exact, the sum rounds once), without the divider; the tests check all 256.
template <class F> TAVRINE_BLEND_INLINE F exact_fraction_of_255(F x)
{
    return add(mul(x, splat<F>(0.00390625f)), mul(x, splat<F>(float(1.0 / 255.0 - 1.0 / 256.0))));
}

template <class F> struct Hsv {
    F h, s, v;
};

// rgb_bytes_to_hsv on straight colours held as whole-number floats.
template <class F> TAVRINE_BLEND_INLINE Hsv<F> rgb_to_hsv(F r, F g, F b)
{
    const F M = vmax(vmax(r, g), b);
    const F m = vmin(vmin(r, g), b);
    Hsv<F> o;
    o.v = exact_fraction_of_255(M);
    const F vmin_ = exact_fraction_of_255(m);
    const F k = div(splat<F>(60.0f), sub(o.v, vmin_));
    const F c = splat<F>(kC);
    const F rf = mul(r, c), gf = mul(g, c), bf = mul(b, c);
    F hr = mul(sub(gf, bf), k);
    hr = sel(lt(hr, splat<F>(0.0f)), add(hr, splat<F>(360.0f)), hr);
    const F hg = add(mul(sub(bf, rf), k), splat<F>(120.0f));
    const F hb = add(mul(sub(rf, gf), k), splat<F>(240.0f));
    const F h = sel(eq(r, M), hr, sel(eq(g, M), hg, hb));
    o.h = clear_where(eq(M, m), h);
    o.s = clear_where(eq(M, splat<F>(0.0f)), sub(splat<F>(1.0f), div(vmin_, o.v)));
    return o;
}

// round_to_byte: trunc(double(x * 255) + 0.5), low 8 bits, for the x that hsv_to_rgb meets here: with
// h, s, v from rgb_to_hsv (h in 0..360, s and v in 0..1) every candidate p, q, t, v lies in 0..1, so
// x * 255 is in 0..255 where rounding half up is exact and takes all 8 bits.
template <class F> TAVRINE_BLEND_INLINE F round_to_byte(F x)
{
    return round_half_up(mul(x, splat<F>(255.0f)));
}

// hsv_to_rgb_bytes on every lane; a lane whose hue lies outside the sextants gives (0, 0, 0), the
// value the callers start from.
template <class F> TAVRINE_BLEND_INLINE void hsv_to_rgb(const Hsv<F>& in, F& r, F& g, F& b)
{
    using I = typename Lanes<F>::I;
    const F x = mul(in.h, splat<F>(0.016666668f));
    const auto valid = vand(gt(x, splat<F>(-1.0f)), lt(x, splat<F>(6.0f)));
    const I i = to_int_trunc(x);
    const F f = sub(x, to_float(i));
    const F one = splat<F>(1.0f);
    const F s = in.s, v = in.v;
    const F p = mul(sub(one, s), v);
    const F q = mul(sub(one, mul(f, s)), v);
    const F t = mul(add(mul(sub(f, one), s), one), v);
    const auto e0 = as_float(ieq(i, splat_int<I>(0))), e1 = as_float(ieq(i, splat_int<I>(1)));
    const auto e2 = as_float(ieq(i, splat_int<I>(2))), e3 = as_float(ieq(i, splat_int<I>(3)));
    const auto e4 = as_float(ieq(i, splat_int<I>(4)));
    // 0: (v, t, p); 1: (q, v, p); 2: (p, v, t); 3: (p, q, v); 4: (t, p, v); otherwise (v, p, q).
    const F fr = sel(e1, q, sel(vor(e2, e3), p, sel(e4, t, v)));
    const F fg = sel(e0, t, sel(vor(e1, e2), v, sel(e3, q, p)));
    const F fb = sel(vor(e0, e1), p, sel(e2, t, sel(vor(e3, e4), v, q)));
    r = vand(round_to_byte(fr), valid);
    g = vand(round_to_byte(fg), valid);
    b = vand(round_to_byte(fb), valid);
}

// A mixed straight channel m premultiplied at a and composited over the destination channel dc
// as blend_detail::blend_hsv composites; a = 0 keeps dc.
template <class F, class Mask> TAVRINE_BLEND_INLINE F composite_at(F m, F dc, F a, F ac, F k, F A, Mask aZero)
{
    const F pt = vtrunc(vmin(add(mul(m, ac), splat<F>(0.5f)), a));
    // No lower clamp: k = 1 - a c >= 0 for every alpha byte (255 c rounds to 1), so x >= 0.
    const F x = vmin(add(mul(dc, k), pt), A);
    return sel(aZero, dc, round_half_up(x));
}

// The composite channel v from alpha Ab (r = 255 / Ab, 0 where Ab = 0, which gives 0) back to the
// destination's alpha Da.
template <class F> TAVRINE_BLEND_INLINE F back_to_alpha(F v, F r, F cDa, F Da)
{
    const F u = unpremultiply(v, r);
    return vtrunc(vmin(add(mul(u, cDa), splat<F>(0.5f)), Da));
}

// Modes 19..22, as blend_detail::blend_hsv after the opacity step.
template <int M, class F, class I>
TAVRINE_BLEND_INLINE I blend_hsv(I dstPixels, I srcPixels, const Opacity<F>& op)
{
    const auto keep = alpha_zero<F>(srcPixels);
    const Pixels<F> s = unpack_source<F>(srcPixels, op);
    const Pixels<F> d = unpack<F>(dstPixels);
    const F zero = splat<F>(0.0f);

    // Straight colours; an alpha of 0 gives black, here through a factor of 0 in place of 255 / 0.
    const F rs = vand(div(splat<F>(255.0f), s.a), ne(s.a, zero));
    const F rd = vand(div(splat<F>(255.0f), d.a), ne(d.a, zero));
    const Hsv<F> hd = rgb_to_hsv(unpremultiply(d.c2, rd), unpremultiply(d.c1, rd), unpremultiply(d.c0, rd));
    const Hsv<F> hs = rgb_to_hsv(unpremultiply(s.c2, rs), unpremultiply(s.c1, rs), unpremultiply(s.c0, rs));
    Hsv<F> mixed;
    if constexpr (M == ColorMixMode::HUE)
        mixed = {hs.h, hd.s, hd.v};
    else if constexpr (M == ColorMixMode::SATURATION)
        mixed = {hd.h, hs.s, hd.v};
    else if constexpr (M == ColorMixMode::COLOR)
        mixed = {hs.h, hs.s, hd.v};
    else
        mixed = {hd.h, hd.s, hs.v};
    F mix0, mix1, mix2;
    hsv_to_rgb(mixed, mix2, mix1, mix0);

    // Composite at a = min(sa, da); a = 0 keeps the destination's bytes.
    const F a = vmin(s.a, d.a);
    const auto aZero = eq(a, zero);
    const F ac = mul(a, splat<F>(kC));
    const F k = sub(splat<F>(1.0f), ac);
    const F A = vmin(add(a, mul(d.a, k)), splat<F>(255.0f));
    const F v0 = composite_at(mix0, d.c0, a, ac, k, A, aZero);
    const F v1 = composite_at(mix1, d.c1, a, ac, k, A, aZero);
    const F v2 = composite_at(mix2, d.c2, a, ac, k, A, aZero);
    const F Ab = sel(aZero, d.a, round_half_up(A));

    // Back to the destination's alpha; Ab = 0 gives black.
    const F r = vand(div(splat<F>(255.0f), Ab), ne(Ab, zero));
    const F cDa = mul(splat<F>(kC), d.a);
    const I result = pack(back_to_alpha(v0, r, cDa, d.a), back_to_alpha(v1, r, cDa, d.a),
                          back_to_alpha(v2, r, cDa, d.a), d.a);
    return blend_bytes(as_int(keep), dstPixels, result);
}

template <int M, class F, class I>
TAVRINE_BLEND_INLINE I blend_lanes(I dstPixels, I srcPixels, const Opacity<F>& op)
{
    if constexpr (M >= ColorMixMode::HUE)
        return blend_hsv<M>(dstPixels, srcPixels, op);
    else if constexpr (M == ColorMixMode::NORMAL || M == ColorMixMode::ADDITIVE)
        return blend_words<M, F>(dstPixels, srcPixels, op);
    else
        return blend_separable<M>(dstPixels, srcPixels, op);
}

// ---- Rows ----

// The HSV modes cost far more than a comparison: a run of equal pixel pairs (flat paint over a flat
// backdrop) reuses the previous result, which is the same pure function of the same bytes.
template <class I> struct PairMemo {
    I src, dst, out; // one pixel pair and its result, in every lane
    bool valid = false;
};

template <int M, class F, class I>
TAVRINE_BLEND_INLINE I blend_lanes_memo(I dp, I sp, const Opacity<F>& op, PairMemo<I>& memo)
{
    if constexpr (M >= ColorMixMode::HUE) {
        if (memo.valid && all_equal(sp, memo.src) && all_equal(dp, memo.dst))
            return memo.out;
        const I out = blend_lanes<M>(dp, sp, op);
        memo.src = last_lane_everywhere(sp);
        memo.dst = last_lane_everywhere(dp);
        memo.out = last_lane_everywhere(out);
        memo.valid = true;
        return out;
    } else {
        (void)memo;
        return blend_lanes<M>(dp, sp, op);
    }
}

// count destination pixels from d; the source is read from s, every step-th pixel.
template <int M, bool Scaled, class F>
void blend_row(unsigned char* d, const unsigned char* s, int count, std::int64_t step, const Opacity<F>& op,
               PairMemo<typename Lanes<F>::I>& memo)
{
    using I = typename Lanes<F>::I;
    constexpr int N = Lanes<F>::kCount;
    int x = 0;
    for (; x + N <= count; x += N, d += 4 * N, s += step * 4 * N) {
        const I sp = Scaled ? load_pixels_strided<I>(s, step) : load_pixels<I>(s);
        // Transparent source pixels leave the destination as it is.
        if (all_alpha_zero(sp))
            continue;
        store_pixels(d, blend_lanes_memo<M>(load_pixels<I>(d), sp, op, memo));
    }
    const int rest = count - x;
    if (rest > 0) {
        // Padding pixels have source alpha 0 and so stay as they are.
        alignas(32) unsigned char dt[4 * N] = {}, st[4 * N] = {};
        for (int i = 0; i < rest; ++i) {
            std::memcpy(dt + i * 4, d + i * 4, 4);
            std::memcpy(st + i * 4, s + step * i * 4, 4);
        }
        store_pixels(dt, blend_lanes_memo<M>(load_pixels<I>(dt), load_pixels<I>(st), op, memo));
        std::memcpy(d, dt, std::size_t(rest) * 4);
    }
}

template <int M, class F> void blend_rows_lanes(const BlendRowsJob& job, int yBegin, int yEnd)
{
    // Opacities of 1 or more (or not a number) leave the source as it is; below 0 they count as 0.
    using I = typename Lanes<F>::I;
    Opacity<F> op;
    op.scale = 1.0f > job.opacity;
    op.fixed = job.opacityFixed;
    op.factor = splat<F>(job.opacity < 0.0f ? 0.0f : job.opacity);
    op.mulBias = splat_int<I>(int(std::uint32_t(job.opacityMul) | (std::uint32_t(job.opacityBias) << 16)));
    op.rounded = job.opacityFixed && job.opacityBias == 16384;
    op.mulRounded = splat16<I>(job.opacityMul);
    PairMemo<typename Lanes<F>::I> memo;
    for (int y = yBegin; y < yEnd; ++y) {
        unsigned char* d = job.dst + (std::int64_t(y) * job.width + job.x0) * 4;
        if (job.scaled) {
            const std::int64_t f = job.factor;
            const unsigned char* s = job.src + (f * y * job.sourceWidth + f * job.x0) * 4;
            blend_row<M, true>(d, s, job.count, f, op, memo);
        } else {
            const unsigned char* s = job.src + (std::int64_t(y) * job.sourceWidth + job.x0) * 4;
            blend_row<M, false>(d, s, job.count, 1, op, memo);
        }
    }
}

} // namespace TAVRINE_BLEND_SIMD_NS

#pragma GCC diagnostic pop

#undef TAVRINE_BLEND_INLINE
