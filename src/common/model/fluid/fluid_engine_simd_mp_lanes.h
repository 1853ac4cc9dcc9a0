// The lane helpers of the SIMD+OpenMP engine's passes: four-cell (SSE4.1) and eight-cell (AVX2)
// loads, selections, back-traces and conversions the pass files share. Internal to
// fluid_engine_simd_mp*.cpp, and in an unnamed namespace on purpose: each pass file has its own
// internal copies, which the compiler inlines and optimises as it did in the single engine file (with
// external linkage the hot loops came out with other register choices).
#pragma once

#include "model/fluid/fluid_engine_simd_mp.h"

#include <immintrin.h>
#include <smmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kLeftBorder = 16;
constexpr float kInv255 = 0.003921569f;

using V4 = __m128;

// min and max as the SSE instructions define them, so that scalar and vector paths agree on NaN.
inline float vmin(float a, float b)
{
    return a < b ? a : b;
}
inline float vmax(float a, float b)
{
    return a > b ? a : b;
}

inline V4 ld(const float* p)
{
    return _mm_loadu_ps(p);
}
inline void st(float* p, V4 v)
{
    _mm_storeu_ps(p, v);
}
inline V4 set1(float v)
{
    return _mm_set1_ps(v);
}
// st where the cells hold other bytes, else nothing: the planes start as pages never written, which cost
// no memory until a value is stored, and a step box spans the paper around the paint (half the picture
// for a diagonal stroke), whose cells keep their zeros.
inline void st_changed(float* p, V4 v)
{
    const __m128i same =
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_castps_si128(v));
    if (_mm_movemask_epi8(same) != 0xffff)
        _mm_storeu_ps(p, v);
}
// mask ? a : b
inline V4 sel(V4 mask, V4 a, V4 b)
{
    return _mm_blendv_ps(b, a, mask);
}
// st(p, sel(mask, a, ld(p))), nothing where no lane is chosen: the cells keep their bytes, and a page of
// zeros that no lane of it changes stays unwritten (st_changed).
inline void st_where(float* p, V4 mask, V4 a)
{
    if (_mm_movemask_ps(mask) != 0)
        _mm_storeu_ps(p, sel(mask, a, _mm_loadu_ps(p)));
}
inline V4 marked_mask(const std::int32_t* changeMap)
{
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(changeMap));
    const __m128i zero = _mm_cmpeq_epi32(m, _mm_setzero_si128());
    return _mm_castsi128_ps(_mm_xor_si128(zero, _mm_set1_epi32(-1)));
}
inline bool any(V4 mask)
{
    return _mm_movemask_ps(mask) != 0;
}
// Stencil bytes as 0..1 and the lanes where the stencil is not fully open.
inline V4 stencil_factor(const std::uint8_t* s, V4* notOpen)
{
    std::int32_t raw;
    std::memcpy(&raw, s, 4);
    const __m128i bytes = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(raw));
    *notOpen =
        _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(bytes, _mm_set1_epi32(255)), _mm_set1_epi32(-1)));
    return _mm_mul_ps(_mm_cvtepi32_ps(bytes), set1(kInv255));
}

struct D2 {
    __m128d lo, hi;
};
inline D2 wide(V4 v)
{
    return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
}
inline V4 narrow(D2 d)
{
    return _mm_movelh_ps(_mm_cvtpd_ps(d.lo), _mm_cvtpd_ps(d.hi));
}

// The opacity of four amounts: 0 for NaN and up to 0, 1 from 3000 on, the table between.
inline V4 opacity4(const float* table, V4 v)
{
    const V4 positive = _mm_cmpgt_ps(v, _mm_setzero_ps());
    const V4 big = _mm_cmpge_ps(v, set1(3000.0f));
    const V4 inTable = _mm_andnot_ps(big, positive);
    const __m128i i = _mm_cvttps_epi32(_mm_and_ps(inTable, v));
    const V4 t = _mm_setr_ps(table[_mm_cvtsi128_si32(i)], table[_mm_extract_epi32(i, 1)],
                             table[_mm_extract_epi32(i, 2)], table[_mm_extract_epi32(i, 3)]);
    return sel(big, set1(1.0f), _mm_and_ps(inTable, _mm_min_ps(set1(1.0f), t)));
}

// p[s[l]], p[s[l] + 1], p[s[l] + W], p[s[l] + W + 1] of four lanes l, as t[0..3]: each pair of
// neighbours comes with one 8-byte load.
inline void pair_rows(const float* p, const std::int64_t* s, std::int64_t W, V4* t)
{
    for (int r = 0; r < 2; ++r) {
        const std::int64_t o = r * W;
        V4 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + s[0] + o)));
        lo = _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(p + s[1] + o));
        V4 hi = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + s[2] + o)));
        hi = _mm_loadh_pi(hi, reinterpret_cast<const __m64*>(p + s[3] + o));
        t[2 * r] = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        t[2 * r + 1] = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
}

// A back-trace point inside [lo, hiPlusOne) truncates to a cell of the canvas; NaN and huge values
// fail the test before any conversion.
inline bool inside(float s, float lo, float hiPlusOne)
{
    return s >= lo && s < hiPlusOne;
}

// The source cells of a back-trace and their weights; a held cell stays where it is.
struct Trace {
    std::int64_t s00;
    int iy;
    float w00, w10, w01, w11;
    bool held;
};

inline Trace trace_at(int x, int y, float dx, float dy, std::int64_t W, float cx0, float cx1, float cy0,
                      float cy1)
{
    Trace t;
    const float sx = float(x) - dx, sy = float(y) - dy;
    if (!inside(sx, cx0, cx1) || !inside(sy, cy0, cy1)) {
        t.s00 = std::int64_t(y) * W + x;
        t.iy = y;
        t.w00 = 1.0f;
        t.w10 = t.w01 = t.w11 = 0.0f;
        t.held = true;
        return t;
    }
    const int ix = int(sx), iy = int(sy);
    const float fx = sx - float(ix), fy = sy - float(iy);
    t.s00 = std::int64_t(iy) * W + ix;
    t.iy = iy;
    t.w00 = (1.0f - fx) * (1.0f - fy);
    t.w10 = fx * (1.0f - fy);
    t.w01 = (1.0f - fx) * fy;
    t.w11 = fx * fy;
    t.held = false;
    return t;
}

// The back-traces of the four cells x..x + 3 of row fy by dx, dy: where each starts (its own cell
// where it leaves the canvas lx..hx, ly..hy), whether it stays inside, and the cell it starts in.
struct Traces4 {
    V4 sx, sy, in;
    __m128i ix, iy;
};
inline Traces4 traces4(int x, V4 dx, V4 dy, V4 fy, V4 lx, V4 hx, V4 ly, V4 hy)
{
    const V4 fx4 = _mm_add_ps(set1(float(x)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    const V4 sx = _mm_sub_ps(fx4, dx), sy = _mm_sub_ps(fy, dy);
    Traces4 t;
    t.in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, lx), _mm_cmplt_ps(sx, hx)),
                      _mm_and_ps(_mm_cmpge_ps(sy, ly), _mm_cmplt_ps(sy, hy)));
    t.sx = sel(t.in, sx, fx4);
    t.sy = sel(t.in, sy, fy);
    t.ix = _mm_cvttps_epi32(t.sx);
    t.iy = _mm_cvttps_epi32(t.sy);
    return t;
}

// Eight-cell loops are built for AVX2 function by function and run only where mWideVectors says the
// processor has it; every lane does what the four-cell loops do, so the bytes stay the same.
#define FLUID_AVX2 __attribute__((target("avx2")))

using V8 = __m256;

FLUID_AVX2 inline V8 ld8(const float* p)
{
    return _mm256_loadu_ps(p);
}
FLUID_AVX2 inline V8 set8(float v)
{
    return _mm256_set1_ps(v);
}
// st_changed on eight cells.
FLUID_AVX2 inline void st8_changed(float* p, V8 v)
{
    const __m256i same =
        _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), _mm256_castps_si256(v));
    if (_mm256_movemask_epi8(same) != -1)
        _mm256_storeu_ps(p, v);
}
// stencil_factor on eight cells.
FLUID_AVX2 inline V8 stencil_factor8(const std::uint8_t* s, V8* notOpen)
{
    const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
    *notOpen = _mm256_castsi256_ps(
        _mm256_xor_si256(_mm256_cmpeq_epi32(bytes, _mm256_set1_epi32(255)), _mm256_set1_epi32(-1)));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(bytes), set8(kInv255));
}
// mask ? a : b
FLUID_AVX2 inline V8 sel8(V8 mask, V8 a, V8 b)
{
    return _mm256_blendv_ps(b, a, mask);
}
// st_where on eight cells.
FLUID_AVX2 inline void st8_where(float* p, V8 mask, V8 a)
{
    if (_mm256_movemask_ps(mask) != 0)
        _mm256_storeu_ps(p, sel8(mask, a, _mm256_loadu_ps(p)));
}
FLUID_AVX2 inline V8 gt8(V8 a, V8 b)
{
    return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
}
FLUID_AVX2 inline V8 marked_mask8(const std::int32_t* changeMap)
{
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(changeMap));
    return _mm256_castsi256_ps(
        _mm256_xor_si256(_mm256_cmpeq_epi32(m, _mm256_setzero_si256()), _mm256_set1_epi32(-1)));
}
FLUID_AVX2 inline bool any8(V8 mask)
{
    return _mm256_movemask_ps(mask) != 0;
}
// opacity4 on eight amounts.
FLUID_AVX2 inline V8 opacity8(const float* table, V8 v)
{
    const V8 positive = gt8(v, _mm256_setzero_ps());
    const V8 big = _mm256_cmp_ps(v, set8(3000.0f), _CMP_GE_OQ);
    const V8 inTable = _mm256_andnot_ps(big, positive);
    const __m256i i = _mm256_cvttps_epi32(_mm256_and_ps(inTable, v));
    const V8 t = _mm256_i32gather_ps(table, i, 4);
    return sel8(big, set8(1.0f), _mm256_and_ps(inTable, _mm256_min_ps(set8(1.0f), t)));
}

FLUID_AVX2 inline __m256d low_pd(V8 v)
{
    return _mm256_cvtps_pd(_mm256_castps256_ps128(v));
}
FLUID_AVX2 inline __m256d high_pd(V8 v)
{
    return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}
FLUID_AVX2 inline V8 narrow8(__m256d lo, __m256d hi)
{
    return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}

// About the last-level cache of the processors the engine is tuned on; above it, planes that a pass
// writes and the next pass reads only after the whole box are written past the caches.
constexpr std::int64_t kLastLevelCacheBytes = std::int64_t(16) << 20;

// The state of the cells of box b (about 84 bytes a cell) is larger than the last-level cache: a
// pass's rows are gone from the caches when the next pass comes back to them.
inline bool past_caches(const BoundingBox<int>& b)
{
    return !b.IsEmpty() && std::int64_t(b.Width()) * b.Height() * 84 > kLastLevelCacheBytes;
}

// The back-traces of the eight cells x..x + 7 of row fy from their velocities U and V (at the first
// of them) times f: where each starts (its own cell where it leaves the canvas lx..hx, ly..hy), whether
// it stays inside, and the cell it starts in.
struct Traces8 {
    __m256 sx, sy, in;
    __m256i ix, iy;
};
FLUID_AVX2 inline Traces8 traces8(const float* U, const float* V, int x, __m256 fy, __m256 f, __m256 lx,
                                  __m256 hx, __m256 ly, __m256 hy)
{
    const __m256 fx8 = _mm256_add_ps(_mm256_set1_ps(float(x)),
                                     _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    const __m256 sx = _mm256_sub_ps(fx8, _mm256_mul_ps(_mm256_loadu_ps(U), f));
    const __m256 sy = _mm256_sub_ps(fy, _mm256_mul_ps(_mm256_loadu_ps(V), f));
    Traces8 t;
    t.in = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(sx, lx, _CMP_GE_OQ), _mm256_cmp_ps(sx, hx, _CMP_LT_OQ)),
                         _mm256_and_ps(_mm256_cmp_ps(sy, ly, _CMP_GE_OQ), _mm256_cmp_ps(sy, hy, _CMP_LT_OQ)));
    t.sx = _mm256_blendv_ps(fx8, sx, t.in);
    t.sy = _mm256_blendv_ps(fy, sy, t.in);
    t.ix = _mm256_cvttps_epi32(t.sx);
    t.iy = _mm256_cvttps_epi32(t.sy);
    return t;
}

// Four fields (from `field` on) of the records off cells after lane[l], the records of eight lanes
// l: f[k] holds field field + k of every lane.
__attribute__((target("avx2"))) inline void load_fields8(const float* const* lane, std::int64_t off,
                                                         int field, __m256* f)
{
    const std::int64_t at = 8 * off + field;
    __m256 m[4];
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l)
        m[l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lane[l] + at)),
                                    _mm_loadu_ps(lane[l + 4] + at), 1);
    const __m256 m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
    const __m256 t0 = _mm256_unpacklo_ps(m0, m1), t1 = _mm256_unpackhi_ps(m0, m1);
    const __m256 t2 = _mm256_unpacklo_ps(m2, m3), t3 = _mm256_unpackhi_ps(m2, m3);
    f[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    f[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    f[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    f[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

} // namespace

__attribute__((always_inline)) inline float FluidEngineSimdMP::Opacity(float amount) const
{
    if (!(amount > 0.0f))
        return 0.0f;
    if (amount >= 3000.0f)
        return 1.0f;
    return vmin(1.0f, mAmountToOpacity[std::size_t(amount)]);
}

// The transport passes, defined in the transport files.
template <> void FluidEngineSimdMP::AddVectDensity_Impl<1>();
template <> void FluidEngineSimdMP::AddVectDensity_Impl<3>();
template <> void FluidEngineSimdMP::AddVectDensity_Impl<4>();
