#pragma once

// The blend modes on four pixels at once, one register per byte position (blue, green, red, alpha of
// four pixels). Every lane runs the very operations of blend_pixel_bytes in the same precision and
// grouping: branches become selects of both sides, double-precision steps run on two pairs of double
// lanes. So the bytes equal the per-pixel form's for any input, which the tests check on large random
// images. Only for units built with -ffp-contract=off and without fast-math.

#include "painter/blend_pixel.h"

#include <smmintrin.h>

#include <cstdint>

// The kernels are small and run once per four pixels: a call or a loop kept over three channels (with
// its arrays on the stack) would cost more than the arithmetic.
#define TAVRINE_BLEND_INLINE inline __attribute__((always_inline))

namespace blend_sse {

using blend_detail::kC;
using blend_detail::kC2;

TAVRINE_BLEND_INLINE __m128 set1(float x)
{
    return _mm_set1_ps(x);
}
TAVRINE_BLEND_INLINE __m128 sel(__m128 mask, __m128 ifTrue, __m128 ifFalse)
{
    return _mm_blendv_ps(ifFalse, ifTrue, mask);
}

// Four double lanes as two pairs; each operation rounds as its scalar double counterpart.
struct D4 {
    __m128d lo, hi;
};
TAVRINE_BLEND_INLINE D4 wide(__m128 x)
{
    return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))};
}
TAVRINE_BLEND_INLINE D4 wide(double x)
{
    return {_mm_set1_pd(x), _mm_set1_pd(x)};
}
TAVRINE_BLEND_INLINE __m128 narrow(D4 x)
{
    return _mm_movelh_ps(_mm_cvtpd_ps(x.lo), _mm_cvtpd_ps(x.hi));
}
TAVRINE_BLEND_INLINE D4 operator+(D4 a, D4 b)
{
    return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE D4 operator-(D4 a, D4 b)
{
    return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE D4 operator*(D4 a, D4 b)
{
    return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)};
}
TAVRINE_BLEND_INLINE D4 operator/(D4 a, D4 b)
{
    return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)};
}

// trunc(double(v) + 0.5) for 0 <= v < 2^31: t + (v - t >= 0.5) with t = trunc(v), where v - t is exact
// in float.
TAVRINE_BLEND_INLINE __m128 round_half_up(__m128 v)
{
    const __m128 t = _mm_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m128 up = _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(v, t), set1(0.5f)), set1(1.0f));
    return _mm_add_ps(t, up);
}

TAVRINE_BLEND_INLINE __m128 trunc_ps(__m128 v)
{
    return _mm_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Four pixels as floats of their bytes.
struct Quad {
    __m128 c[3]; // byte 0 (blue), byte 1 (green), byte 2 (red)
    __m128 a;
};

TAVRINE_BLEND_INLINE Quad unpack(__m128i p)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    Quad q;
    q.c[0] = _mm_cvtepi32_ps(_mm_and_si128(p, low));
    q.c[1] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), low));
    q.c[2] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), low));
    q.a = _mm_cvtepi32_ps(_mm_srli_epi32(p, 24));
    return q;
}

// Whole numbers 0..255 in every lane back to four pixels.
TAVRINE_BLEND_INLINE __m128i pack(__m128 c0, __m128 c1, __m128 c2, __m128 a)
{
    const __m128i b0 = _mm_cvttps_epi32(c0);
    const __m128i b1 = _mm_slli_epi32(_mm_cvttps_epi32(c1), 8);
    const __m128i b2 = _mm_slli_epi32(_mm_cvttps_epi32(c2), 16);
    const __m128i b3 = _mm_slli_epi32(_mm_cvttps_epi32(a), 24);
    return _mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, b3));
}

// The opacity step: trunc(double(float(byte) * o) + 0.5) for every byte, 0 <= o < 1.
TAVRINE_BLEND_INLINE void scale_source(Quad& s, __m128 o)
{
    s.c[0] = round_half_up(_mm_mul_ps(s.c[0], o));
    s.c[1] = round_half_up(_mm_mul_ps(s.c[1], o));
    s.c[2] = round_half_up(_mm_mul_ps(s.c[2], o));
    s.a = round_half_up(_mm_mul_ps(s.a, o));
}

// Per-pixel values of the channel formulas, one lane per pixel.
struct Terms {
    __m128 Sa, Da; // alphas
    __m128 as, ad; // c * Sa, c * Da
    __m128 k, kd;  // 1 - as, 1 - ad
    __m128 r1, r2; // 255 / Sa, 255 / Da where a mode needs them
};

template <int M> TAVRINE_BLEND_INLINE __m128 channel_formula(__m128 s, __m128 d, const Terms& t)
{
    const __m128 Sa = t.Sa, Da = t.Da, as = t.as, ad = t.ad, k = t.k, kd = t.kd;
    const __m128 one = set1(1.0f);
    if constexpr (M == ColorMixMode::NORMAL) {
        return _mm_add_ps(_mm_mul_ps(d, k), s);
    } else if constexpr (M == ColorMixMode::ADDITIVE) {
        return _mm_add_ps(d, s);
    } else if constexpr (M == ColorMixMode::SUBTRACTIVE) {
        return _mm_add_ps(_mm_mul_ps(s, _mm_sub_ps(one, _mm_mul_ps(set1(kC2), Da))), d);
    } else if constexpr (M == ColorMixMode::LINEAR_BURN) {
        return _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(as, Da));
    } else if constexpr (M == ColorMixMode::DARKEN || M == ColorMixMode::LIGHTEN) {
        // min(y, x) is y < x ? y : x; max(y, x) is x < y ? y : x for these finite products.
        const __m128 x = _mm_mul_ps(ad, s), y = _mm_mul_ps(as, d);
        const __m128 pick = M == ColorMixMode::DARKEN ? _mm_min_ps(y, x) : _mm_max_ps(y, x);
        return _mm_add_ps(_mm_mul_ps(s, kd), _mm_add_ps(_mm_mul_ps(d, k), pick));
    } else if constexpr (M == ColorMixMode::MULTIPLY) {
        return _mm_add_ps(_mm_mul_ps(s, _mm_add_ps(_mm_mul_ps(d, set1(kC)), kd)), _mm_mul_ps(d, k));
    } else if constexpr (M == ColorMixMode::SCREEN) {
        return _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(s, _mm_mul_ps(d, set1(kC))));
    } else if constexpr (M == ColorMixMode::COLOR_DODGE) {
        __m128 q = _mm_div_ps(_mm_mul_ps(t.r2, d), _mm_sub_ps(set1(255.0f), _mm_mul_ps(t.r1, s)));
        q = _mm_min_ps(q, one);
        const __m128 sk = _mm_mul_ps(s, kd), dk = _mm_mul_ps(d, k), asDa = _mm_mul_ps(as, Da);
        const __m128 f1 = _mm_add_ps(_mm_add_ps(sk, dk), _mm_mul_ps(q, asDa));
        const __m128 f2 = _mm_add_ps(_mm_add_ps(sk, asDa), dk);
        return sel(_mm_cmpneq_ps(s, Sa), f1, sel(_mm_cmpneq_ps(d, _mm_setzero_ps()), f2, sk));
    } else if constexpr (M == ColorMixMode::COLOR_BURN) {
        __m128 q = _mm_div_ps(_mm_sub_ps(set1(255.0f), _mm_mul_ps(t.r2, d)), _mm_mul_ps(t.r1, s));
        q = _mm_min_ps(q, one);
        const __m128 sk = _mm_mul_ps(s, kd), dk = _mm_mul_ps(d, k), asDa = _mm_mul_ps(as, Da);
        const __m128 f1 = _mm_add_ps(_mm_add_ps(dk, sk), _mm_mul_ps(asDa, _mm_sub_ps(one, q)));
        const __m128 f2 = _mm_add_ps(dk, asDa);
        return sel(_mm_cmpneq_ps(s, _mm_setzero_ps()), f1, sel(_mm_cmpeq_ps(d, Da), f2, dk));
    } else if constexpr (M == ColorMixMode::OVERLAY) {
        // Da > 2 d in double is Da > d + d in float: both sides are whole numbers.
        const D4 sk = wide(_mm_mul_ps(s, kd)), dk = wide(_mm_mul_ps(d, k));
        const D4 f1 = (wide(d) * wide(double(kC2))) * wide(s) + sk + dk;
        const D4 f2 =
            dk + ((sk + wide(_mm_mul_ps(ad, Sa))) +
                  wide(2.0) * wide(_mm_sub_ps(_mm_mul_ps(d, set1(kC)), ad)) * wide(_mm_sub_ps(Sa, s)));
        return sel(_mm_cmpgt_ps(Da, _mm_add_ps(d, d)), narrow(f1), narrow(f2));
    } else if constexpr (M == ColorMixMode::HARD_LIGHT) {
        const D4 sk = wide(_mm_mul_ps(s, kd)), dk = wide(_mm_mul_ps(d, k));
        const D4 f1 = wide(s) * (wide(d) * wide(double(kC2))) + sk + dk;
        const D4 f2 = ((sk + wide(_mm_mul_ps(as, Da))) +
                       wide(_mm_sub_ps(_mm_mul_ps(s, set1(kC)), as)) * wide(2.0) * wide(_mm_sub_ps(Da, d))) +
                      dk;
        return sel(_mm_cmpgt_ps(Sa, _mm_add_ps(s, s)), narrow(f1), narrow(f2));
    } else if constexpr (M == ColorMixMode::SOFT_LIGHT) {
        const __m128 m = _mm_mul_ps(_mm_mul_ps(d, set1(kC)), t.r2);
        const __m128 f1 = _mm_add_ps(
            _mm_mul_ps(
                _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(set1(kC2), s), as), _mm_sub_ps(one, m)), one), d),
            _mm_mul_ps(s, kd));
        const __m128 f3 = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(set1(2.0f), s), Sa), ad),
                                                _mm_sub_ps(_mm_sqrt_ps(m), m)),
                                     _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(s, ad)));
        const __m128 firstBranch = _mm_cmpge_ps(Sa, _mm_mul_ps(set1(2.0f), s));
        const __m128 cubic = _mm_andnot_ps(firstBranch, _mm_cmpge_ps(Da, _mm_mul_ps(set1(4.0f), d)));
        __m128 F = sel(firstBranch, f1, f3);
        // The cubic piece is the only double-precision one; most channels do not take it.
        if (_mm_movemask_ps(cubic) != 0) {
            const D4 M_ = wide(m), AD = wide(ad), AS = wide(as);
            const D4 poly = (wide(4.0) * M_ + wide(1.0)) * ((M_ - wide(1.0)) * wide(4.0)) + wide(7.0);
            const D4 f2 = M_ * AD * poly * (wide(2.0) * wide(s) - wide(Sa)) + wide(_mm_mul_ps(as, d)) +
                          (wide(1.0) - AD) * wide(s) + wide(d) * (wide(1.0) - AS);
            F = sel(cubic, narrow(f2), F);
        }
        return F;
    } else if constexpr (M == ColorMixMode::VIVID_LIGHT) {
        const __m128 sk = _mm_mul_ps(s, kd), dk = _mm_mul_ps(d, k);
        const __m128 guardValue = _mm_add_ps(_mm_add_ps(sk, _mm_mul_ps(as, Da)), dk);
        // |as| < 1e-15 or |s - Sa| < 1e-15 is Sa = 0 or s = Sa for whole numbers; a burn of s = 0 where
        // d = Da takes the guard too (s = 0 is never a dodge).
        const __m128 zero = _mm_setzero_ps();
        const __m128 guard = _mm_or_ps(_mm_or_ps(_mm_cmpeq_ps(as, zero), _mm_cmpeq_ps(s, Sa)),
                                       _mm_and_ps(_mm_cmpeq_ps(s, zero), _mm_cmpeq_ps(d, Da)));
        const D4 tDodge = wide(_mm_mul_ps(_mm_mul_ps(as, as), d)) /
                          (wide(2.0) * wide(_mm_sub_ps(as, _mm_mul_ps(s, set1(kC)))));
        const D4 tBurn =
            (wide(Da) + wide(_mm_mul_ps(_mm_sub_ps(d, Da), as)) / (wide(s) * wide(double(kC2)))) * wide(as);
        const D4 base = wide(sk) + wide(dk);
        const __m128 dodge = _mm_cmplt_ps(Sa, _mm_mul_ps(set1(2.0f), s));
        return sel(guard, guardValue, sel(dodge, narrow(base + tDodge), narrow(base + tBurn)));
    } else if constexpr (M == ColorMixMode::LINEAR_LIGHT) {
        return _mm_sub_ps(_mm_add_ps(_mm_mul_ps(s, _mm_add_ps(ad, one)), d), _mm_mul_ps(as, Da));
    } else if constexpr (M == ColorMixMode::PIN_LIGHT) {
        const __m128 dk = _mm_mul_ps(d, k);
        const __m128 asd = _mm_mul_ps(as, d);
        const __m128 first = _mm_cmpgt_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(set1(2.0f), s), Sa), ad), asd);
        const __m128 second = _mm_cmpgt_ps(asd, _mm_mul_ps(_mm_add_ps(ad, ad), s));
        const __m128 f2 = _mm_add_ps(_mm_mul_ps(s, _mm_add_ps(one, ad)), dk);
        const __m128 f3 = _mm_add_ps(_mm_mul_ps(s, kd), d);
        __m128 F = sel(second, f2, f3);
        if (_mm_movemask_ps(first) != 0) {
            const D4 f1 = wide(s) * (wide(ad) + wide(1.0)) + (wide(dk) - wide(_mm_mul_ps(Da, as)));
            F = sel(first, narrow(f1), F);
        }
        return F;
    } else if constexpr (M == ColorMixMode::HARD_MIX) {
        const __m128 Cb = _mm_mul_ps(_mm_mul_ps(d, set1(kC)), t.r2);
        const __m128 Cs = _mm_mul_ps(_mm_mul_ps(s, set1(kC)), t.r1);
        const __m128 sk = _mm_mul_ps(s, kd), dk = _mm_mul_ps(d, k);
        const __m128 f1 = _mm_add_ps(sk, dk);
        const __m128 f2 = _mm_add_ps(_mm_add_ps(sk, _mm_mul_ps(_mm_mul_ps(set1(255.0f), ad), as)), dk);
        return sel(_mm_cmpgt_ps(_mm_sub_ps(one, Cb), Cs), f1, f2);
    } else if constexpr (M == ColorMixMode::DIFFERENCE) {
        const __m128 x = _mm_mul_ps(d, as), y = _mm_mul_ps(s, ad);
        return _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(set1(2.0f), _mm_min_ps(y, x)));
    } else {
        static_assert(M == ColorMixMode::EXCLUSION, "no four-pixel channel formula for this mode");
        return _mm_sub_ps(_mm_add_ps(d, s), _mm_mul_ps(s, _mm_mul_ps(d, set1(kC2))));
    }
}

template <int M>
constexpr bool kUsesReciprocals = M == ColorMixMode::COLOR_DODGE || M == ColorMixMode::COLOR_BURN ||
                                  M == ColorMixMode::HARD_MIX || M == ColorMixMode::SOFT_LIGHT;

// Modes 0..18 over four pixel pairs: the common skeleton with the mode's channel formula.
template <int M>
TAVRINE_BLEND_INLINE __m128i blend_separable(__m128i dstPixels, __m128i srcPixels, bool scale, __m128 opacity)
{
    Quad s = unpack(srcPixels);
    const Quad d = unpack(dstPixels);
    const __m128 zero = _mm_setzero_ps();
    // Source alpha 0 keeps the destination; tested before the opacity step.
    const __m128i keep = _mm_castps_si128(_mm_cmpeq_ps(s.a, zero));
    if (scale)
        scale_source(s, opacity);
    const __m128i copy = _mm_castps_si128(_mm_cmpeq_ps(d.a, zero));

    Terms t;
    t.Sa = s.a;
    t.Da = d.a;
    t.as = _mm_mul_ps(set1(kC), t.Sa);
    t.ad = _mm_mul_ps(set1(kC), t.Da);
    t.k = _mm_sub_ps(set1(1.0f), t.as);
    t.kd = _mm_sub_ps(set1(1.0f), t.ad);
    if constexpr (kUsesReciprocals<M>) {
        t.r1 = _mm_div_ps(set1(255.0f), t.Sa);
        t.r2 = _mm_div_ps(set1(255.0f), t.Da);
    } else {
        t.r1 = t.r2 = zero;
    }
    const __m128 A = _mm_min_ps(_mm_add_ps(_mm_mul_ps(t.Da, t.k), t.Sa), set1(255.0f));
    // min(F, A) gives A where F is not a number; v <= 0 (also -infinity) is stored as 0.
    auto channel = [&](__m128 sc, __m128 dc) __attribute__((always_inline))
    {
        return round_half_up(_mm_max_ps(_mm_min_ps(channel_formula<M>(sc, dc, t), A), zero));
    };
    const __m128 v0 = channel(s.c[0], d.c[0]);
    const __m128 v1 = channel(s.c[1], d.c[1]);
    const __m128 v2 = channel(s.c[2], d.c[2]);
    __m128i out = pack(v0, v1, v2, round_half_up(A));
    out = _mm_blendv_epi8(out, pack(s.c[0], s.c[1], s.c[2], s.a), copy);
    return _mm_blendv_epi8(out, dstPixels, keep);
}

// --- Modes 19..22 ---

// trunc(min(x * r + 0.5, 255)) in single precision with the cap written as a comparison.
TAVRINE_BLEND_INLINE __m128 unpremultiply(__m128 x, __m128 r)
{
    const __m128 p = _mm_mul_ps(x, r);
    return sel(_mm_cmpge_ps(p, set1(254.5f)), set1(255.0f), trunc_ps(_mm_add_ps(p, set1(0.5f))));
}

// float(double(x) * 0.00392156862745098) for whole numbers x.
TAVRINE_BLEND_INLINE __m128 exact_fraction_of_255(__m128 x)
{
    const D4 w = wide(x) * wide(0.00392156862745098);
    return narrow(w);
}

struct Hsv {
    __m128 h, s, v;
};

// rgb_bytes_to_hsv on four straight colours held as whole-number floats.
TAVRINE_BLEND_INLINE Hsv rgb_to_hsv(__m128 r, __m128 g, __m128 b)
{
    const __m128 M = _mm_max_ps(_mm_max_ps(r, g), b);
    const __m128 m = _mm_min_ps(_mm_min_ps(r, g), b);
    Hsv o;
    o.v = exact_fraction_of_255(M);
    const __m128 vmin = exact_fraction_of_255(m);
    const __m128 k = _mm_div_ps(set1(60.0f), _mm_sub_ps(o.v, vmin));
    const __m128 c = set1(kC);
    const __m128 rf = _mm_mul_ps(r, c), gf = _mm_mul_ps(g, c), bf = _mm_mul_ps(b, c);
    __m128 hr = _mm_mul_ps(_mm_sub_ps(gf, bf), k);
    hr = sel(_mm_cmplt_ps(hr, _mm_setzero_ps()), _mm_add_ps(hr, set1(360.0f)), hr);
    const __m128 hg = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(bf, rf), k), set1(120.0f));
    const __m128 hb = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(rf, gf), k), set1(240.0f));
    const __m128 h = sel(_mm_cmpeq_ps(r, M), hr, sel(_mm_cmpeq_ps(g, M), hg, hb));
    o.h = _mm_andnot_ps(_mm_cmpeq_ps(M, m), h);
    o.s = _mm_andnot_ps(_mm_cmpeq_ps(M, _mm_setzero_ps()), _mm_sub_ps(set1(1.0f), _mm_div_ps(vmin, o.v)));
    return o;
}

// round_to_byte of four channel values: trunc(double(x * 255) + 0.5), low 8 bits. The truncating
// conversion gives 0x80000000 where the scalar form returns 0 (out of range, not a number), whose low
// 8 bits are 0 too.
TAVRINE_BLEND_INLINE __m128i round_to_byte(__m128 x)
{
    const D4 w = wide(_mm_mul_ps(x, set1(255.0f))) + wide(0.5);
    const __m128i lo = _mm_cvttpd_epi32(w.lo), hi = _mm_cvttpd_epi32(w.hi);
    return _mm_and_si128(_mm_unpacklo_epi64(lo, hi), _mm_set1_epi32(0xFF));
}

// hsv_to_rgb_bytes on four lanes; a lane whose hue lies outside the sextants gives (0, 0, 0), the
// value the callers start from.
TAVRINE_BLEND_INLINE void hsv_to_rgb(const Hsv& in, __m128& r, __m128& g, __m128& b)
{
    const __m128 x = _mm_mul_ps(in.h, set1(0.016666668f));
    const __m128i valid =
        _mm_castps_si128(_mm_and_ps(_mm_cmpgt_ps(x, set1(-1.0f)), _mm_cmplt_ps(x, set1(6.0f))));
    const __m128i i = _mm_cvttps_epi32(x);
    const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(i));
    const __m128 one = set1(1.0f);
    const __m128 s = in.s, v = in.v;
    const __m128 p = _mm_mul_ps(_mm_sub_ps(one, s), v);
    const __m128 q = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(f, s)), v);
    const __m128 t = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(f, one), s), one), v);
    auto is = [&](int n) { return _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(n))); };
    const __m128 e0 = is(0), e1 = is(1), e2 = is(2), e3 = is(3), e4 = is(4);
    // 0: (v, t, p); 1: (q, v, p); 2: (p, v, t); 3: (p, q, v); 4: (t, p, v); otherwise (v, p, q).
    const __m128 fr = sel(e1, q, sel(_mm_or_ps(e2, e3), p, sel(e4, t, v)));
    const __m128 fg = sel(e0, t, sel(_mm_or_ps(e1, e2), v, sel(e3, q, p)));
    const __m128 fb = sel(_mm_or_ps(e0, e1), p, sel(e2, t, sel(_mm_or_ps(e3, e4), v, q)));
    r = _mm_cvtepi32_ps(_mm_and_si128(round_to_byte(fr), valid));
    g = _mm_cvtepi32_ps(_mm_and_si128(round_to_byte(fg), valid));
    b = _mm_cvtepi32_ps(_mm_and_si128(round_to_byte(fb), valid));
}

// Modes 19..22 over four pixel pairs, as blend_detail::blend_hsv after the opacity step.
template <int M>
TAVRINE_BLEND_INLINE __m128i blend_hsv(__m128i dstPixels, __m128i srcPixels, bool scale, __m128 opacity)
{
    Quad s = unpack(srcPixels);
    const Quad d = unpack(dstPixels);
    const __m128 zero = _mm_setzero_ps();
    const __m128i keep = _mm_castps_si128(_mm_cmpeq_ps(s.a, zero));
    if (scale)
        scale_source(s, opacity);

    // Straight colours; an alpha of 0 gives black.
    const __m128 sNonZero = _mm_cmpneq_ps(s.a, zero), dNonZero = _mm_cmpneq_ps(d.a, zero);
    const __m128 rs = _mm_div_ps(set1(255.0f), s.a), rd = _mm_div_ps(set1(255.0f), d.a);
    auto straight = [](__m128 x, __m128 r, __m128 nonZero) __attribute__((always_inline))
    {
        return _mm_and_ps(unpremultiply(x, r), nonZero);
    };
    const Hsv hd = rgb_to_hsv(straight(d.c[2], rd, dNonZero), straight(d.c[1], rd, dNonZero),
                              straight(d.c[0], rd, dNonZero));
    const Hsv hs = rgb_to_hsv(straight(s.c[2], rs, sNonZero), straight(s.c[1], rs, sNonZero),
                              straight(s.c[0], rs, sNonZero));
    Hsv mixed;
    if constexpr (M == ColorMixMode::HUE)
        mixed = {hs.h, hd.s, hd.v};
    else if constexpr (M == ColorMixMode::SATURATION)
        mixed = {hd.h, hs.s, hd.v};
    else if constexpr (M == ColorMixMode::COLOR)
        mixed = {hs.h, hs.s, hd.v};
    else
        mixed = {hd.h, hd.s, hs.v};
    __m128 mix0, mix1, mix2;
    hsv_to_rgb(mixed, mix2, mix1, mix0);

    // Composite at a = min(sa, da); a = 0 keeps the destination's bytes.
    const __m128 a = _mm_min_ps(s.a, d.a);
    const __m128 aZero = _mm_cmpeq_ps(a, zero);
    const __m128 ac = _mm_mul_ps(a, set1(kC));
    const __m128 k = _mm_sub_ps(set1(1.0f), ac);
    const __m128 A = _mm_min_ps(_mm_add_ps(a, _mm_mul_ps(d.a, k)), set1(255.0f));
    auto composite = [&](__m128 m, __m128 dc) __attribute__((always_inline))
    {
        const __m128 pt = trunc_ps(_mm_min_ps(_mm_add_ps(_mm_mul_ps(m, ac), set1(0.5f)), a));
        const __m128 x = _mm_max_ps(_mm_min_ps(_mm_add_ps(_mm_mul_ps(dc, k), pt), A), zero);
        return sel(aZero, dc, round_half_up(x));
    };
    const __m128 v0 = composite(mix0, d.c[0]), v1 = composite(mix1, d.c[1]), v2 = composite(mix2, d.c[2]);
    const __m128 Ab = sel(aZero, d.a, round_half_up(A));

    // Back to the destination's alpha; Ab = 0 gives black.
    const __m128 AbNonZero = _mm_cmpneq_ps(Ab, zero);
    const __m128 r = _mm_div_ps(set1(255.0f), Ab);
    const __m128 cDa = _mm_mul_ps(set1(kC), d.a);
    auto back = [&](__m128 v) __attribute__((always_inline))
    {
        const __m128 u = unpremultiply(v, r);
        return _mm_and_ps(trunc_ps(_mm_min_ps(_mm_add_ps(_mm_mul_ps(u, cDa), set1(0.5f)), d.a)), AbNonZero);
    };
    const __m128i result = pack(back(v0), back(v1), back(v2), d.a);
    return _mm_blendv_epi8(result, dstPixels, keep);
}

template <int M>
TAVRINE_BLEND_INLINE __m128i blend_quad(__m128i dstPixels, __m128i srcPixels, bool scale, __m128 opacity)
{
    if constexpr (M >= ColorMixMode::HUE)
        return blend_hsv<M>(dstPixels, srcPixels, scale, opacity);
    else
        return blend_separable<M>(dstPixels, srcPixels, scale, opacity);
}

} // namespace blend_sse
