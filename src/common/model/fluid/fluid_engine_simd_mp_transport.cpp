// The SIMD+OpenMP engine's transport (AddVectDensity), first half: the demands of the back-traces,
// the transport ratios and the snapshot the pulls read (passes 1 and 2).
#include "core/parallel_team.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp_lanes.h"

#include "model/fluid/fluid_params.h"

#include <omp.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// The demand one asker at (AX, AY) from a source makes of it: the source is the tap
// (-AX - kx, -AY - ky) of a trace that starts at the asker's cell (kx, ky), kx and ky in {-1, 0};
// code (kx + 1) + 2 (ky + 1), 4 for an asker that keeps everything (only itself), -1 for none.
template <int AX, int AY, int KX, int KY>
inline void gather_tap(__m128i k, const float* const (*wr)[4], int i, V4& w, V4& valid)
{
    constexpr int tx = -AX - KX, ty = -AY - KY;
    if constexpr (tx >= 0 && tx <= 1 && ty >= 0 && ty <= 1) {
        const V4 hit = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32((KX + 1) + 2 * (KY + 1))));
        w = _mm_or_ps(w, _mm_and_ps(hit, _mm_loadu_ps(wr[AY + 1][tx + 2 * ty] + i)));
        valid = _mm_or_ps(valid, hit);
    }
}

template <int AX, int AY>
inline void gather_slot(const std::int32_t* const* kr, const float* const (*wr)[4], int i0, V4 a, V4 m,
                        V4& sumA, V4& sumM)
{
    const int i = i0 + AX;
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kr[AY + 1] + i));
    V4 w = _mm_setzero_ps(), valid = _mm_setzero_ps();
    gather_tap<AX, AY, -1, -1>(k, wr, i, w, valid);
    gather_tap<AX, AY, 0, -1>(k, wr, i, w, valid);
    gather_tap<AX, AY, -1, 0>(k, wr, i, w, valid);
    gather_tap<AX, AY, 0, 0>(k, wr, i, w, valid);
    if constexpr (AX == 0 && AY == 0) {
        const V4 hit = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32(4)));
        w = _mm_or_ps(w, _mm_and_ps(hit, _mm_loadu_ps(wr[1][0] + i)));
        valid = _mm_or_ps(valid, hit);
    }
    sumA = _mm_blendv_ps(sumA, _mm_add_ps(sumA, _mm_mul_ps(w, a)), valid);
    sumM = _mm_blendv_ps(sumM, _mm_add_ps(sumM, _mm_mul_ps(w, m)), valid);
}

// What the traces of an asker row need.
struct TraceArgs {
    const float *U, *V;
    const std::int32_t* cm;
    std::int64_t W;
    float force, cx0, cx1, cy0, cy1;
    int x0, x1;
};

// What the scattered demands of a band add to.
struct ScatterSums {
    const float *dA, *mass;
    float *T1, *T2;
    const std::int32_t* cm;
    int r0, r1; // the band's source rows

    // Weight w of source s in row sy: nothing for a source outside the band or unmarked.
    void Add(std::int64_t s, int sy, float w) const
    {
        if (sy < r0 || sy > r1 || cm[s] == 0)
            return;
        T1[s] += w * dA[s];
        T2[s] += w * mass[s];
    }

    // The marked lanes m of N askers one by one, with every check: a trace that left the canvas
    // (not in inside) asks its own cell for everything.
    template <int N>
    void AddLanes(std::int64_t W, int m, int inside, const std::int32_t* ix, const std::int32_t* iy,
                  const float (&w)[4][N]) const
    {
        for (int l = 0; l < N; ++l) {
            if (!(m & (1 << l)))
                continue;
            const std::int64_t s = std::int64_t(iy[l]) * W + ix[l];
            if (!(inside & (1 << l))) {
                Add(s, iy[l], 1.0f);
                continue;
            }
            Add(s, iy[l], w[0][l]);
            Add(s + 1, iy[l], w[1][l]);
            Add(s + W, iy[l] + 1, w[2][l]);
            Add(s + W + 1, iy[l] + 1, w[3][l]);
        }
    }
};

// Records of eight cells from eight planes of eight cells: record l holds lane l of each plane.
__attribute__((target("avx2"))) inline void store_records8(float* out, const __m256* f, bool stream)
{
    const __m256 t0 = _mm256_unpacklo_ps(f[0], f[1]), t1 = _mm256_unpackhi_ps(f[0], f[1]);
    const __m256 t2 = _mm256_unpacklo_ps(f[2], f[3]), t3 = _mm256_unpackhi_ps(f[2], f[3]);
    const __m256 t4 = _mm256_unpacklo_ps(f[4], f[5]), t5 = _mm256_unpackhi_ps(f[4], f[5]);
    const __m256 t6 = _mm256_unpacklo_ps(f[6], f[7]), t7 = _mm256_unpackhi_ps(f[6], f[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    const __m256 r[8] = {_mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
                         _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
                         _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
                         _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
    // Large snapshots go past the caches: the pulls come back to them only after the whole box. A record
    // that holds its bytes already is not stored (st8_changed): most of a large box is dry paper.
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
        const __m256i same = _mm256_cmpeq_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + 8 * l)), _mm256_castps_si256(r[l]));
        if (_mm256_movemask_epi8(same) == -1)
            continue;
        if (stream)
            _mm256_stream_ps(out + 8 * l, r[l]);
        else
            _mm256_storeu_ps(out + 8 * l, r[l]);
    }
}

// The records of cells x0..x1 of one row: A, Mass and S (zero where unmarked, as a pull takes them),
// T1, T2, R, G, B. Before the demands (fresh), T1 and T2 are zero where marked, to add up to.
__attribute__((target("avx2"))) void write_records(float* rec, const float* const* planes,
                                                   const std::int32_t* cm, std::int64_t c0, int n,
                                                   bool stream, bool fresh = false)
{
    int i = 0;
    for (; i + 7 < n; i += 8) {
        const std::int64_t c = c0 + i;
        const __m256 marked = marked_mask8(cm + c);
        // Where every cell is marked, fresh sums need nothing of the planes.
        const bool allFresh = fresh && _mm256_movemask_ps(marked) == 0xff;
        __m256 f[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            if (fresh && (k == 3 || k == 4))
                f[k] =
                    allFresh ? _mm256_setzero_ps() : _mm256_andnot_ps(marked, _mm256_loadu_ps(planes[k] + c));
            else
                f[k] = _mm256_loadu_ps(planes[k] + c);
            if (k < 3)
                f[k] = _mm256_and_ps(marked, f[k]);
        }
        store_records8(rec + 8 * c, f, stream);
    }
    for (; i < n; ++i) {
        const std::int64_t c = c0 + i;
        for (int k = 0; k < 8; ++k) {
            const bool zero = cm[c] == 0 ? k < 3 : fresh && (k == 3 || k == 4);
            store_sparing(rec[8 * c + k], zero ? 0.0f : planes[k][c]);
        }
    }
    if (stream)
        _mm_sfence();
}

// The demand sums of a band kept in the snapshot records: a source's amounts (A, Mass) and sums
// (T1, T2) are pairs of its record, so one source is one pair of adds. An unmarked source's record
// holds no amounts, and adding a zero amount leaves a sum of non-negative terms as it was, so
// the amounts themselves tell which sums to add to.
struct RecordSums {
    float* rec;
    int r0, r1, x0, x1; // the band's source rows, the box's columns

    // Pairs start at any float: loads and stores of eight unaligned bytes.
    FLUID_AVX2 static __m128 pair(const float* p)
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    FLUID_AVX2 static void store(float* p, __m128 v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
    }
    FLUID_AVX2 static __m128 added(__m128 sums, __m128 amounts, float w)
    {
        const __m128 n = _mm_add_ps(sums, _mm_mul_ps(_mm_set1_ps(w), amounts));
        return _mm_blendv_ps(sums, n, _mm_cmpneq_ps(amounts, _mm_setzero_ps()));
    }
    // Weight w of source s at column sx of row sy: nothing for a source outside the band or the box.
    FLUID_AVX2 void Add(std::int64_t s, int sx, int sy, float w) const
    {
        if (sy < r0 || sy > r1 || sx < x0 || sx > x1)
            return;
        float* r = rec + 8 * s;
        store(r + 3, added(pair(r + 3), pair(r), w));
    }
    template <int N>
    FLUID_AVX2 void AddLanes(std::int64_t W, int m, int inside, const std::int32_t* ix,
                             const std::int32_t* iy, const float (&w)[4][N]) const
    {
        for (int l = 0; l < N; ++l) {
            if (!(m & (1 << l)))
                continue;
            const std::int64_t s = std::int64_t(iy[l]) * W + ix[l];
            if (!(inside & (1 << l))) {
                Add(s, ix[l], iy[l], 1.0f);
                continue;
            }
            Add(s, ix[l], iy[l], w[0][l]);
            Add(s + 1, ix[l] + 1, iy[l], w[1][l]);
            Add(s + W, ix[l], iy[l] + 1, w[2][l]);
            Add(s + W + 1, ix[l] + 1, iy[l] + 1, w[3][l]);
        }
    }
};

// The scatter of asker row y into the records of source rows r0..r1, eight askers at a time, then
// the row's end cell by cell: the same adds in the same order as the four-cell and cell loops.
FLUID_AVX2 void scatter_records_row(const TraceArgs& a, const RecordSums& d, int y)
{
    const std::int64_t W = a.W, row = std::int64_t(y) * W;
    float* rec = d.rec;
    const int r0 = d.r0, r1 = d.r1;
    struct Source {
        __m128 am, t;
    };
    const auto source = [&](std::int64_t c) __attribute__((always_inline))
    {
        return Source{RecordSums::pair(rec + 8 * c), RecordSums::pair(rec + 8 * c + 3)};
    };
    const auto keep = [&](const Source& v, std::int64_t c) __attribute__((always_inline))
    {
        RecordSums::store(rec + 8 * c + 3, v.t);
    };
    const auto add = [](Source & v, float w) __attribute__((always_inline))
    {
        v.t = RecordSums::added(v.t, v.am, w);
    };
    // The right-hand sources of the last asker, not stored yet: the next asker's left-hand ones
    // most of the time.
    std::int64_t cs = -1;
    Source ct{}, cb{};
    const auto flush = [&]() __attribute__((always_inline))
    {
        if (cs >= 0) {
            keep(ct, cs);
            keep(cb, cs + W);
            cs = -1;
        }
    };
    const __m256 one = _mm256_set1_ps(1.0f), f = _mm256_set1_ps(a.force);
    const __m256 lx = _mm256_set1_ps(a.cx0), hx = _mm256_set1_ps(a.cx1), ly = _mm256_set1_ps(a.cy0),
                 hy = _mm256_set1_ps(a.cy1);
    const __m256 fy = _mm256_set1_ps(float(y));
    const __m256i lowRow = _mm256_set1_epi32(r0 - 2), highRow = _mm256_set1_epi32(r1 + 1);
    const __m256i firstRow = _mm256_set1_epi32(r0 - 1), lastRow = _mm256_set1_epi32(r1);
    const __m256i firstCol = _mm256_set1_epi32(a.x0 - 1), lastCol = _mm256_set1_epi32(a.x1);
    int x = a.x0;
    for (; x + 7 <= a.x1; x += 8) {
        const std::int64_t c = row + x;
        const int m = _mm256_movemask_ps(marked_mask8(a.cm + c));
        if (m == 0)
            continue;
        const Traces8 t = traces8(a.U + c, a.V + c, x, fy, f, lx, hx, ly, hy);
        const __m256i ix = t.ix, iy = t.iy;
        const __m256i reaches =
            _mm256_and_si256(_mm256_cmpgt_epi32(iy, lowRow), _mm256_cmpgt_epi32(highRow, iy));
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(reaches)) & m) == 0)
            continue;
        const __m256 ex = _mm256_sub_ps(t.sx, _mm256_cvtepi32_ps(ix)),
                     ey = _mm256_sub_ps(t.sy, _mm256_cvtepi32_ps(iy));
        alignas(32) float w[4][8];
        _mm256_store_ps(
            w[0], _mm256_blendv_ps(one, _mm256_mul_ps(_mm256_sub_ps(one, ex), _mm256_sub_ps(one, ey)), t.in));
        _mm256_store_ps(w[1], _mm256_mul_ps(ex, _mm256_sub_ps(one, ey)));
        _mm256_store_ps(w[2], _mm256_mul_ps(_mm256_sub_ps(one, ex), ey));
        _mm256_store_ps(w[3], _mm256_mul_ps(ex, ey));
        alignas(32) std::int32_t lx8[8], ly8[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lx8), ix);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ly8), iy);
        const int inside = _mm256_movemask_ps(t.in);
        const __m256i within = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(iy, firstRow), _mm256_cmpgt_epi32(lastRow, iy)),
            _mm256_and_si256(_mm256_cmpgt_epi32(ix, firstCol), _mm256_cmpgt_epi32(lastCol, ix)));
        if ((m & ~(inside & _mm256_movemask_ps(_mm256_castsi256_ps(within)))) == 0) {
            for (int l = 0; l < 8; ++l) {
                if (!(m & (1 << l)))
                    continue;
                const std::int64_t s = std::int64_t(ly8[l]) * W + lx8[l];
                Source t0, b0;
                if (s == cs) {
                    t0 = ct;
                    b0 = cb;
                } else {
                    flush();
                    t0 = source(s);
                    b0 = source(s + W);
                }
                ct = source(s + 1);
                cb = source(s + W + 1);
                add(t0, w[0][l]);
                keep(t0, s);
                add(ct, w[1][l]);
                add(b0, w[2][l]);
                keep(b0, s + W);
                add(cb, w[3][l]);
                cs = s + 1;
            }
            continue;
        }
        flush();
        d.AddLanes(W, m, inside, lx8, ly8, w);
    }
    flush();
    for (; x <= a.x1; ++x) {
        const std::int64_t c = row + x;
        if (a.cm[c] == 0)
            continue;
        const Trace t = trace_at(x, y, a.U[c] * a.force, a.V[c] * a.force, W, a.cx0, a.cx1, a.cy0, a.cy1);
        if (t.held) {
            d.Add(c, x, y, 1.0f);
            continue;
        }
        const int sx = int(t.s00 - std::int64_t(t.iy) * W);
        d.Add(t.s00, sx, t.iy, t.w00);
        d.Add(t.s00 + 1, sx + 1, t.iy, t.w10);
        d.Add(t.s00 + W, sx, t.iy + 1, t.w01);
        d.Add(t.s00 + W + 1, sx + 1, t.iy + 1, t.w11);
    }
}

// The demand sums of cells c0.. of one row turned into their ratios, in the records and in T1, T2.
// An unmarked cell's record holds what T1 and T2 hold, so every cell can be written back.
FLUID_AVX2 void records_to_ratios(float* rec, float* T1, float* T2, const std::int32_t* cm, std::int64_t c0,
                                  int n)
{
    const __m256 zero = _mm256_setzero_ps();
    int i = 0;
    for (; i + 7 < n; i += 8) {
        const std::int64_t c = c0 + i;
        const float* r0 = rec + 8 * c;
        const float* const lanes[8] = {r0, r0 + 8, r0 + 16, r0 + 24, r0 + 32, r0 + 40, r0 + 48, r0 + 56};
        // A, Mass, S, T1 and T2, R, G, B of the eight records.
        __m256 f[8];
        load_fields8(lanes, 0, 0, f);
        load_fields8(lanes, 0, 4, f + 4);
        const __m256 marked = marked_mask8(cm + c);
        const __m256 t1 = f[3], t2 = f[4];
        const __m256 q1 = _mm256_blendv_ps(
            t1, _mm256_blendv_ps(t1, _mm256_div_ps(f[0], t1), _mm256_cmp_ps(t1, zero, _CMP_GT_OQ)), marked);
        const __m256 q2 = _mm256_blendv_ps(
            t2, _mm256_blendv_ps(t2, _mm256_div_ps(f[1], t2), _mm256_cmp_ps(t2, zero, _CMP_GT_OQ)), marked);
        st8_changed(T1 + c, q1);
        st8_changed(T2 + c, q2);
        // Pairs (T1, T2) of cells 0, 1, 4, 5 and 2, 3, 6, 7.
        const __m256 lo = _mm256_unpacklo_ps(q1, q2), hi = _mm256_unpackhi_ps(q1, q2);
        const __m128 l0 = _mm256_castps256_ps128(lo), l1 = _mm256_extractf128_ps(lo, 1);
        const __m128 h0 = _mm256_castps256_ps128(hi), h1 = _mm256_extractf128_ps(hi, 1);
        float* r = rec + 8 * c + 3;
        RecordSums::store(r, l0);
        RecordSums::store(r + 8, _mm_movehl_ps(l0, l0));
        RecordSums::store(r + 16, h0);
        RecordSums::store(r + 24, _mm_movehl_ps(h0, h0));
        RecordSums::store(r + 32, l1);
        RecordSums::store(r + 40, _mm_movehl_ps(l1, l1));
        RecordSums::store(r + 48, h1);
        RecordSums::store(r + 56, _mm_movehl_ps(h1, h1));
    }
    const __m128 zero4 = _mm_setzero_ps();
    for (; i < n; ++i) {
        const std::int64_t c = c0 + i;
        if (cm[c] == 0)
            continue;
        float* r = rec + 8 * c;
        const __m128 t = RecordSums::pair(r + 3), am = RecordSums::pair(r);
        const __m128 q = _mm_blendv_ps(t, _mm_div_ps(am, t), _mm_cmpgt_ps(t, zero4));
        RecordSums::store(r + 3, q);
        T1[c] = _mm_cvtss_f32(q);
        T2[c] = _mm_cvtss_f32(_mm_movehdup_ps(q));
    }
}

} // namespace

template <> void FluidEngineSimdMP::AddVectDensity_Impl<1>()
{
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    const std::int64_t W = mGridWidth;
    const float force = mpParams->force;
    const float *U = mU.get(), *V = mV.get(), *dA = mDensA.get(), *mass = mMass.get();
    float *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const std::int32_t* cm = mChangeMap.get();
    const bool vec = mVectorized;
    // The projection usually tells how far the traces reach; otherwise one look at V.
    float maxDx = mMaxTraceX, maxDy = mMaxTraceY;
    if (!mTraceReachKnown) {
        PrepareRowReach();
        maxDx = maxDy = 0.0f;
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) reduction(max : maxDx, maxDy) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            const std::int64_t row = y * W;
            int x = b.x0;
            float rowX = 0.0f, rowY = 0.0f;
            if (vec) {
                const V4 f = set1(force);
                const V4 signBit = set1(-0.0f);
                V4 top = _mm_setzero_ps(), side = _mm_setzero_ps();
                for (; x + 3 <= b.x1; x += 4) {
                    const std::int64_t c = row + x;
                    const V4 marked = marked_mask(cm + c);
                    if (!any(marked))
                        continue;
                    const V4 dx = _mm_mul_ps(ld(U + c), f), dy = _mm_mul_ps(ld(V + c), f);
                    // NaN lanes do not raise the maximum: they are held in place.
                    top = _mm_max_ps(_mm_and_ps(_mm_andnot_ps(signBit, dy), marked), top);
                    side = _mm_max_ps(_mm_and_ps(_mm_andnot_ps(signBit, dx), marked), side);
                }
                float lanes[4], sides[4];
                _mm_storeu_ps(lanes, top);
                _mm_storeu_ps(sides, side);
                for (int l = 0; l < 4; ++l) {
                    rowY = vmax(lanes[l], rowY);
                    rowX = vmax(sides[l], rowX);
                }
            }
            for (; x <= b.x1; ++x) {
                const std::int64_t c = row + x;
                if (cm[c] == 0)
                    continue;
                rowY = vmax(std::fabs(V[c] * force), rowY);
                rowX = vmax(std::fabs(U[c] * force), rowX);
            }
            NoteRowReach(y, rowX, rowY);
            maxDx = vmax(rowX, maxDx);
            maxDy = vmax(rowY, maxDy);
        }
    }
    mTraceReachKnown = false;
    mMaxTraceX = maxDx;
    mMaxTraceY = maxDy;
    // The demand sums: each source adds its askers in row order; the traces come from U and V, which
    // nothing here writes, so bands may read each other's rows. Bands of source rows run in
    // parallel; each band walks the asking rows that can reach it, in the same order.
    const float cx0 = float(mCanvasBox.x0), cx1 = float(mCanvasBox.x1) + 1.0f;
    const float cy0 = float(mCanvasBox.y0), cy1 = float(mCanvasBox.y1) + 1.0f;
    const int rows = b.y1 - b.y0 + 1;
    const bool banded = maxDy < 64.0f;
    const int reach = banded ? int(maxDy) + 2 : rows;
    const int threads = std::max(1, omp_get_max_threads());
    // Below 0.9 cells a trace starts in the cell of its asker or the one before it, rounding
    // included, as long as coordinates keep a fraction finer than a tenth. A band that no longer
    // trace reaches lets each source gather its demand from the 3 x 3 askers around it.
    const bool gatherable = vec && mGridWidth < (1 << 20) && mGridHeight < (1 << 20);
    const float* rowFar = mRowReach.data();
    const float* rowDy = mRowReach.data() + mGridHeight;
    // Per row of the box whether a trace that leaves the 3 x 3 cells around its asker may reach it:
    // such rows take the scattered demands, runs of the others gather.
    bool gathering = gatherable;
    std::vector<int>& reached = mFarReached;
    if (gathering) {
        reached.assign(std::size_t(rows) + 1, 0);
        for (int y = b.y0; y <= b.y1; ++y) {
            if (rowFar[y] < 0.9f)
                continue;
            if (!(rowDy[y] < 1.0e6f)) {
                gathering = false;
                break;
            }
            const int far = int(rowDy[y]) + 2;
            ++reached[std::size_t(std::max(b.y0, y - far) - b.y0)];
            --reached[std::size_t(std::min(b.y1, y + far) - b.y0 + 1)];
        }
        for (int i = 1; i <= rows; ++i)
            reached[std::size_t(i)] += reached[std::size_t(i - 1)];
    }
    const auto scattered = [&](int y) { return !gathering || reached[std::size_t(y - b.y0)] != 0; };
    const int bandThreads = banded ? threads : 1;
    const int bandRows = banded ? std::max(8, (rows + 6 * threads - 1) / (6 * threads)) : rows;
    // The first row of each band and one past the box. Large bands first, a third of a thread's
    // share of the rows left, down to bandRows: the first bands walk few askers beyond their own rows,
    // and the last ones to finish are short.
    std::vector<int>& starts = mBandStarts;
    starts.clear();
    for (int r = 0; r < rows;) {
        starts.push_back(b.y0 + r);
        r += std::max(bandRows, (rows - r + 3 * threads - 1) / (3 * threads));
    }
    const int bands = int(starts.size());
    starts.push_back(b.y1 + 1);
    if (gatherable && mAskerRows.size() < std::size_t(threads))
        mAskerRows.resize(std::size_t(threads));
    const std::size_t bytes = std::size_t(b.x1 - b.x0 + 1) * sizeof(float);
    // Eight askers at a time where the CPU has AVX2.
    const bool wide = vec && mWideVectors;
    const TraceArgs traces{U, V, cm, W, force, cx0, cx1, cy0, cy1, b.x0, b.x1};
    // With eight-lane loops and records, the far-trace demands add up in the records themselves.
    const bool recordsFirst = wide && mPullRecords.size() != 0;
    float* records = mPullRecords.get();
    const float* recordPlanes[8] = {dA, mass, mDensS.get(), T1, T2, mDensR.get(), mDensG.get(), mDensB.get()};
    const int width = b.x1 - b.x0 + 1;
    // Traces start at most reach - 1 rows away, so a row at least reach rows inside its band reads
    // only the band's snapshot; such rows are pulled in the band, those within two neighbouring
    // bands by the second of the two to be whole, the others in pass 3.
    constexpr int kRunRows = 16;
    const bool early = banded;
    if (early)
        mRowPulled.assign(std::size_t(rows), 0);
    else
        mRowPulled.clear();
    if (early && bands > 1) {
        if (mBandsDoneCount < bands - 1) {
            mBandsDone.reset(new std::atomic<int>[std::size_t(bands - 1)]);
            mEdgeSwept.reset(new std::atomic<int>[std::size_t(bands - 1)]);
            mBandsDoneCount = bands - 1;
        }
        for (int i = 0; i < bands - 1; ++i) {
            mBandsDone[std::size_t(i)].store(0, std::memory_order_relaxed);
            mEdgeSwept[std::size_t(i)].store(0, std::memory_order_relaxed);
        }
    }
    // The vector loops take each row by how far its own traces reach, the scalar reference by the
    // farthest of all.
    const bool rowWise = vec;
    // Asker rows whose own traces stay short of source rows r0..r1.
    const auto missesBand = [&](int y, int r0, int r1) {
        if (!rowWise || !(rowDy[y] < 1.0e6f))
            return false;
        const int far = int(rowDy[y]) + 2;
        return y + far < r0 || y - far > r1;
    };
    // Whether row y may pull once rows e0..e1 around it have their snapshot: its traces stay within
    // them.
    const auto pullable = [&](int y) { return !rowWise || rowDy[y] < 1.0e6f; };
    const auto pullsWithin = [&](int y, int e0, int e1) {
        const int far = rowWise ? int(rowDy[y]) + 2 : reach;
        return (y - far >= e0 || e0 == b.y0) && (y + far <= e1 || e1 == b.y1);
    };
    // Records of more than about the last-level cache that only pass 3 reads go past the caches.
    mStreamRecords = !early && std::int64_t(b.Width()) * b.Height() * 32 > kLastLevelCacheBytes;
    // The rows by the edge between bands e and e + 1 read both snapshots: once both bands are whole,
    // the rows whose traces stay within the two and that neither band pulled are pulled there,
    // rather than in pass 3 after everyone. No row an edge may pull is one another edge may pull
    // (the reach goes first); the rows are claimed one by one, so that threads without bands left
    // share an edge with the thread that completed it.
    const auto pullEdge = [&](int edge) {
        const int e0 = starts[std::size_t(edge)], e1 = starts[std::size_t(edge) + 2] - 1;
        for (int y = e0; y <= e1; ++y) {
            if (!pullable(y) || !pullsWithin(y, e0, e1))
                continue;
            char* pulled = &mRowPulled[std::size_t(y - b.y0)];
            if (__atomic_load_n(pulled, __ATOMIC_RELAXED) == 0 &&
                __atomic_exchange_n(pulled, char(1), __ATOMIC_RELAXED) == 0)
                PullRow(y);
        }
        mEdgeSwept[std::size_t(edge)].store(1, std::memory_order_relaxed);
    };
#pragma omp parallel num_threads(bandThreads) if (Worth(b))
    {
#pragma omp for schedule(dynamic, 1) nowait
        for (int band = 0; band < bands; ++band) {
            const int b0 = starts[std::size_t(band)], b1 = starts[std::size_t(band) + 1] - 1;
            const auto scatter = [&](int r0, int r1) {
                const int ya = std::max(b.y0, r0 - reach), yb = std::min(b.y1, r1 + reach);
                if (recordsFirst) {
                    // The snapshot first, then the demands add up in its records.
                    for (int y = r0; y <= r1; ++y)
                        write_records(records, recordPlanes, cm, y * W + b.x0, width, false, true);
                    const RecordSums sums{records, r0, r1, b.x0, b.x1};
                    for (int y = ya; y <= yb; ++y)
                        if (!missesBand(y, r0, r1))
                            scatter_records_row(traces, sums, y);
                    for (int y = r0; y <= r1; ++y)
                        records_to_ratios(records, T1, T2, cm, y * W + b.x0, width);
                    return;
                }
                // The band's own demands start from zero.
                for (int y = r0; y <= r1; ++y) {
                    int x = b.x0;
                    if (vec) {
                        const V4 zero = _mm_setzero_ps();
                        for (; x + 3 <= b.x1; x += 4) {
                            const std::int64_t c = y * W + x;
                            const V4 marked = marked_mask(cm + c);
                            st_where(T1 + c, marked, zero);
                            st_where(T2 + c, marked, zero);
                        }
                    }
                    for (; x <= b.x1; ++x) {
                        const std::int64_t c = y * W + x;
                        if (cm[c] != 0) {
                            T1[c] = 0.0f;
                            T2[c] = 0.0f;
                        }
                    }
                }
                const ScatterSums sums{dA, mass, T1, T2, cm, r0, r1};
                for (int y = ya; y <= yb; ++y) {
                    if (missesBand(y, r0, r1))
                        continue;
                    int x = b.x0;
                    if (vec) {
                        const V4 one = set1(1.0f), f = set1(force);
                        const V4 lx = set1(cx0), hx = set1(cx1), ly = set1(cy0), hy = set1(cy1);
                        const V4 fy = set1(float(y));
                        const __m128i lowRow = _mm_set1_epi32(r0 - 1), highRow = _mm_set1_epi32(r1);
                        for (; x + 3 <= b.x1; x += 4) {
                            const std::int64_t c = y * W + x;
                            const V4 marked = marked_mask(cm + c);
                            if (!any(marked))
                                continue;
                            // A trace that leaves the canvas asks its own cell for everything.
                            const Traces4 t = traces4(x, _mm_mul_ps(ld(U + c), f), _mm_mul_ps(ld(V + c), f),
                                                      fy, lx, hx, ly, hy);
                            const V4 sx = t.sx, sy = t.sy, in = t.in;
                            const __m128i ix = t.ix, iy = t.iy;
                            // Sources in rows iy and iy + 1; none of them in this band: nothing to add.
                            const __m128i reaches =
                                _mm_and_si128(_mm_cmpgt_epi32(iy, _mm_sub_epi32(lowRow, _mm_set1_epi32(1))),
                                              _mm_cmpgt_epi32(highRow, _mm_sub_epi32(iy, _mm_set1_epi32(1))));
                            if (_mm_movemask_ps(_mm_and_ps(marked, _mm_castsi128_ps(reaches))) == 0)
                                continue;
                            const V4 ex = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix)),
                                     ey = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
                            alignas(16) float w[4][4];
                            _mm_store_ps(w[0],
                                         sel(in, _mm_mul_ps(_mm_sub_ps(one, ex), _mm_sub_ps(one, ey)), one));
                            _mm_store_ps(w[1], _mm_mul_ps(ex, _mm_sub_ps(one, ey)));
                            _mm_store_ps(w[2], _mm_mul_ps(_mm_sub_ps(one, ex), ey));
                            _mm_store_ps(w[3], _mm_mul_ps(ex, ey));
                            alignas(16) std::int32_t lx4[4], ly4[4];
                            _mm_store_si128(reinterpret_cast<__m128i*>(lx4), ix);
                            _mm_store_si128(reinterpret_cast<__m128i*>(ly4), iy);
                            sums.AddLanes(W, _mm_movemask_ps(marked), _mm_movemask_ps(in), lx4, ly4, w);
                        }
                    }
                    for (; x <= b.x1; ++x) {
                        const std::int64_t c = y * W + x;
                        if (cm[c] == 0)
                            continue;
                        const Trace t = trace_at(x, y, U[c] * force, V[c] * force, W, cx0, cx1, cy0, cy1);
                        if (t.held) {
                            sums.Add(c, y, 1.0f);
                            continue;
                        }
                        sums.Add(t.s00, t.iy, t.w00);
                        sums.Add(t.s00 + 1, t.iy, t.w10);
                        sums.Add(t.s00 + W, t.iy + 1, t.w01);
                        sums.Add(t.s00 + W + 1, t.iy + 1, t.w11);
                    }
                }
                // The band's demands are whole now: the transport ratios and the snapshot of its rows.
                for (int y = r0; y <= r1; ++y)
                    DemandRatiosRow(y, bytes);
            };
            // Runs of rows alike; the sums are the same either way, only faster gathered. Short gathered
            // runs, so that the band's own pulls follow its snapshot closely (a scattered run walks the
            // askers of reach rows around it, so it stays whole).
            int next = b0;
            for (int r0 = b0; r0 <= b1;) {
                const bool far = scattered(r0);
                int r1 = r0;
                while (r1 < b1 && (far || r1 - r0 + 1 < kRunRows) && scattered(r1 + 1) == far)
                    ++r1;
                if (far)
                    scatter(r0, r1);
                else
                    GatherRows(r0, r1, mAskerRows[std::size_t(omp_get_thread_num())]);
                // A row whose traces stay within the band's snapshot rows pulls now: nothing else
                // reads its densities any more, and what it pulls from is the snapshot. Past the step
                // box nothing is written until pass 4.
                for (int y = next; early && y <= r1; ++y) {
                    char& pulled = mRowPulled[std::size_t(y - b.y0)];
                    if (pulled == 0 && pullable(y) && pullsWithin(y, b0, r1)) {
                        PullRow(y);
                        pulled = 1;
                    }
                    if (y == next && pulled != 0)
                        ++next;
                }
                r0 = r1 + 1;
            }
            // The second of two neighbouring bands to be whole pulls their edge.
            for (int side = 0; early && side < 2; ++side) {
                const int edge = band - 1 + side;
                if (edge >= 0 && edge < bands - 1 &&
                    mBandsDone[std::size_t(edge)].fetch_add(1, std::memory_order_acq_rel) == 1)
                    pullEdge(edge);
            }
        }
        // Out of bands: help with the edges still open until every edge is swept. A waiting thread
        // gives way after a while, in case there are more threads than cores.
        int idle = 0;
        for (bool open = early && bands > 1; open;) {
            open = false;
            bool helped = false;
            for (int e = 0; e < bands - 1; ++e) {
                if (mEdgeSwept[std::size_t(e)].load(std::memory_order_relaxed) != 0)
                    continue;
                if (mBandsDone[std::size_t(e)].load(std::memory_order_acquire) < 2) {
                    open = true;
                } else {
                    pullEdge(e);
                    helped = true;
                }
            }
            idle = helped ? 0 : idle + 1;
            if (open && idle < 64)
                _mm_pause();
            else if (open)
                std::this_thread::yield();
        }
    }
}

void FluidEngineSimdMP::SnapshotRow(int y, std::size_t bytes)
{
    // The whole row part: unmarked cells are never pulled from.
    const std::int64_t c0 = std::int64_t(y) * mGridWidth + mActiveBox.x0;
    if (mPullRecords.size() != 0) {
        const float* planes[8] = {mDensA.get(), mMass.get(),  mDensS.get(), mTemp1.get(),
                                  mTemp2.get(), mDensR.get(), mDensG.get(), mDensB.get()};
        write_records(mPullRecords.get(), planes, mChangeMap.get(), c0, int(bytes / sizeof(float)),
                      mStreamRecords);
        return;
    }
    copy_sparing_pages(mScratchR.get() + c0, mDensR.get() + c0, bytes);
    copy_sparing_pages(mScratchG.get() + c0, mDensG.get() + c0, bytes);
    copy_sparing_pages(mScratchB.get() + c0, mDensB.get() + c0, bytes);
    copy_sparing_pages(mScratchA.get() + c0, mDensA.get() + c0, bytes);
    copy_sparing_pages(mScratchS.get() + c0, mDensS.get() + c0, bytes);
    copy_sparing_pages(mScratchMass.get() + c0, mMass.get() + c0, bytes);
}

namespace {

// The four-cell trace loop of GatherRows eight cells at a time, the same operations per cell;
// returns the first column left.
__attribute__((target("avx2"))) int gather_fill8(const TraceArgs& a, int r, std::int32_t* code,
                                                 float* const* w)
{
    constexpr int kHeld = 4, kNone = -1;
    const std::int64_t row = std::int64_t(r) * a.W;
    const __m256 one = _mm256_set1_ps(1.0f), f = _mm256_set1_ps(a.force);
    const __m256 lx = _mm256_set1_ps(a.cx0), hx = _mm256_set1_ps(a.cx1), ly = _mm256_set1_ps(a.cy0),
                 hy = _mm256_set1_ps(a.cy1);
    const __m256 fy = _mm256_set1_ps(float(r));
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int x = a.x0;
    for (; x + 7 <= a.x1; x += 8) {
        const std::int64_t c = row + x;
        const int i = x - a.x0 + 1;
        const __m256 marked = marked_mask8(a.cm + c);
        const Traces8 t = traces8(a.U + c, a.V + c, x, fy, f, lx, hx, ly, hy);
        const __m256 sx = t.sx, sy = t.sy, in = t.in;
        const __m256i ix = t.ix, iy = t.iy;
        const __m256 ex = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix)),
                     ey = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy));
        _mm256_storeu_ps(
            w[0] + i,
            _mm256_blendv_ps(one, _mm256_mul_ps(_mm256_sub_ps(one, ex), _mm256_sub_ps(one, ey)), in));
        _mm256_storeu_ps(w[1] + i, _mm256_mul_ps(ex, _mm256_sub_ps(one, ey)));
        _mm256_storeu_ps(w[2] + i, _mm256_mul_ps(_mm256_sub_ps(one, ex), ey));
        _mm256_storeu_ps(w[3] + i, _mm256_mul_ps(ex, ey));
        const __m256i kx = _mm256_sub_epi32(ix, _mm256_add_epi32(_mm256_set1_epi32(x), step));
        const __m256i ky = _mm256_sub_epi32(iy, _mm256_set1_epi32(r));
        __m256i k = _mm256_add_epi32(_mm256_add_epi32(kx, _mm256_set1_epi32(1)),
                                     _mm256_slli_epi32(_mm256_add_epi32(ky, _mm256_set1_epi32(1)), 1));
        k = _mm256_blendv_epi8(_mm256_set1_epi32(kHeld), k, _mm256_castps_si256(in));
        k = _mm256_blendv_epi8(_mm256_set1_epi32(kNone), k, _mm256_castps_si256(marked));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(code + i), k);
    }
    return x;
}

// Where the eight-source loops write the snapshot of what they finish: the records (none: the
// caller takes the snapshot), the planes as write_records reads them, and whether past the caches.
struct RecordOut {
    float* rec;
    const float* const* planes;
    bool stream;
};

// The records of the eight cells from c on, while their amounts a, m and ratios q1, q2 are at hand;
// A, Mass and S only where marked.
__attribute__((target("avx2"))) inline void snapshot8(const RecordOut& out, std::int64_t c, __m256 marked,
                                                      __m256 a, __m256 m, __m256 q1, __m256 q2)
{
    const __m256 f[8] = {_mm256_and_ps(marked, a),
                         _mm256_and_ps(marked, m),
                         _mm256_and_ps(marked, _mm256_loadu_ps(out.planes[2] + c)),
                         q1,
                         q2,
                         _mm256_loadu_ps(out.planes[5] + c),
                         _mm256_loadu_ps(out.planes[6] + c),
                         _mm256_loadu_ps(out.planes[7] + c)};
    store_records8(out.rec + 8 * c, f, out.stream);
}

// gather_tap and gather_slot for eight sources.
template <int AX, int AY, int KX, int KY>
__attribute__((target("avx2"))) inline void gather_tap8(__m256i k, const float* const (*wr)[4], int i,
                                                        __m256& w, __m256& valid)
{
    constexpr int tx = -AX - KX, ty = -AY - KY;
    if constexpr (tx >= 0 && tx <= 1 && ty >= 0 && ty <= 1) {
        const __m256 hit =
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_set1_epi32((KX + 1) + 2 * (KY + 1))));
        w = _mm256_or_ps(w, _mm256_and_ps(hit, _mm256_loadu_ps(wr[AY + 1][tx + 2 * ty] + i)));
        valid = _mm256_or_ps(valid, hit);
    }
}

template <int AX, int AY>
__attribute__((target("avx2"))) inline void gather_slot8(const std::int32_t* const* kr,
                                                         const float* const (*wr)[4], int i0, __m256 a,
                                                         __m256 m, __m256& sumA, __m256& sumM)
{
    const int i = i0 + AX;
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kr[AY + 1] + i));
    __m256 w = _mm256_setzero_ps(), valid = _mm256_setzero_ps();
    gather_tap8<AX, AY, -1, -1>(k, wr, i, w, valid);
    gather_tap8<AX, AY, 0, -1>(k, wr, i, w, valid);
    gather_tap8<AX, AY, -1, 0>(k, wr, i, w, valid);
    gather_tap8<AX, AY, 0, 0>(k, wr, i, w, valid);
    if constexpr (AX == 0 && AY == 0) {
        const __m256 hit = _mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_set1_epi32(4)));
        w = _mm256_or_ps(w, _mm256_and_ps(hit, _mm256_loadu_ps(wr[1][0] + i)));
        valid = _mm256_or_ps(valid, hit);
    }
    sumA = _mm256_blendv_ps(sumA, _mm256_add_ps(sumA, _mm256_mul_ps(w, a)), valid);
    sumM = _mm256_blendv_ps(sumM, _mm256_add_ps(sumM, _mm256_mul_ps(w, m)), valid);
}

// The four-cell demand gathering and ratios of GatherRows eight sources at a time; returns the
// first column left.
__attribute__((target("avx2"))) int gather_sums8(const std::int32_t* const* kr, const float* const (*wr)[4],
                                                 const float* dA, const float* mass, float* T1, float* T2,
                                                 const std::int32_t* cm, std::int64_t row, int x0, int x1,
                                                 const RecordOut& out)
{
    const __m256 zero = _mm256_setzero_ps();
    int x = x0;
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const __m256 marked = marked_mask8(cm + c);
        if (_mm256_movemask_ps(marked) == 0) {
            // Unmarked cells hand out nothing and keep T1 and T2.
            if (out.rec)
                snapshot8(out, c, marked, zero, zero, _mm256_loadu_ps(T1 + c), _mm256_loadu_ps(T2 + c));
            continue;
        }
        const __m256 a = _mm256_loadu_ps(dA + c), m = _mm256_loadu_ps(mass + c);
        __m256 sumA = zero, sumM = zero;
        // The askers in row order.
        const int i = x - x0 + 1;
        gather_slot8<-1, -1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<0, -1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<1, -1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<-1, 0>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<0, 0>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<1, 0>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<-1, 1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<0, 1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<1, 1>(kr, wr, i, a, m, sumA, sumM);
        const __m256 r1 =
            _mm256_blendv_ps(sumA, _mm256_div_ps(a, sumA), _mm256_cmp_ps(sumA, zero, _CMP_GT_OQ));
        const __m256 r2 =
            _mm256_blendv_ps(sumM, _mm256_div_ps(m, sumM), _mm256_cmp_ps(sumM, zero, _CMP_GT_OQ));
        const __m256 q1 = _mm256_blendv_ps(_mm256_loadu_ps(T1 + c), r1, marked);
        const __m256 q2 = _mm256_blendv_ps(_mm256_loadu_ps(T2 + c), r2, marked);
        st8_changed(T1 + c, q1);
        st8_changed(T2 + c, q2);
        if (out.rec)
            snapshot8(out, c, marked, a, m, q1, q2);
    }
    if (out.rec && out.stream)
        _mm_sfence();
    return x;
}

} // namespace

void FluidEngineSimdMP::GatherRows(int r0, int r1, AskerRows& mine)
{
    const BoundingBox<int> b = mActiveBox;
    const std::int64_t W = mGridWidth;
    const float force = mpParams->force;
    const float *U = mU.get(), *V = mV.get(), *dA = mDensA.get(), *mass = mMass.get();
    float *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const std::int32_t* cm = mChangeMap.get();
    const float cx0 = float(mCanvasBox.x0), cx1 = float(mCanvasBox.x1) + 1.0f;
    const float cy0 = float(mCanvasBox.y0), cy1 = float(mCanvasBox.y1) + 1.0f;
    const int width = b.x1 - b.x0 + 1;
    // Askers from one column left of the box to one right of it, with room for a block of four.
    const int cols = width + 6;
    const std::size_t bytes = std::size_t(width) * sizeof(float);
    // An asker's code tells which cell its trace starts from: (kx + 1) + 2 (ky + 1) for the cell at
    // (x + kx, y + ky), kHeld when it asks its own cell for everything, kNone when it does not ask.
    constexpr int kHeld = 4, kNone = -1;
    // Eight columns at a time where the CPU has AVX2, as for the pulls.
    const bool wide = mPullRecords.size() != 0;
    const TraceArgs traces{U, V, cm, W, force, cx0, cx1, cy0, cy1, b.x0, b.x1};
    const float* recordPlanes[8] = {dA, mass, mDensS.get(), T1, T2, mDensR.get(), mDensG.get(), mDensB.get()};
    const RecordOut out{wide ? mPullRecords.get() : nullptr, recordPlanes, mStreamRecords};

    {
        mine.weights.resize(std::size_t(cols) * 12);
        mine.codes.resize(std::size_t(cols) * 3);
        const auto codesOf = [&](int r) { return mine.codes.data() + std::size_t(r % 3) * cols; };
        const auto weightsOf = [&](int r, int tap) {
            return mine.weights.data() + (std::size_t(r % 3) * 4 + std::size_t(tap)) * cols;
        };
        // The traces of asker row r, column x at index x - b.x0 + 1.
        const auto fill = [&](int r) {
            std::int32_t* code = codesOf(r);
            float* w[4] = {weightsOf(r, 0), weightsOf(r, 1), weightsOf(r, 2), weightsOf(r, 3)};
            std::fill(code, code + cols, kNone);
            if (r < b.y0 || r > b.y1)
                return;
            const std::int64_t row = std::int64_t(r) * W;
            const V4 one = set1(1.0f), f = set1(force);
            const V4 lx = set1(cx0), hx = set1(cx1), ly = set1(cy0), hy = set1(cy1);
            const V4 fy = set1(float(r));
            const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
            int x = wide ? gather_fill8(traces, r, code, w) : b.x0;
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const int i = x - b.x0 + 1;
                const V4 marked = marked_mask(cm + c);
                const Traces4 t =
                    traces4(x, _mm_mul_ps(ld(U + c), f), _mm_mul_ps(ld(V + c), f), fy, lx, hx, ly, hy);
                const V4 sx = t.sx, sy = t.sy, in = t.in;
                const __m128i ix = t.ix, iy = t.iy;
                const V4 ex = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix)), ey = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
                st(w[0] + i, sel(in, _mm_mul_ps(_mm_sub_ps(one, ex), _mm_sub_ps(one, ey)), one));
                st(w[1] + i, _mm_mul_ps(ex, _mm_sub_ps(one, ey)));
                st(w[2] + i, _mm_mul_ps(_mm_sub_ps(one, ex), ey));
                st(w[3] + i, _mm_mul_ps(ex, ey));
                const __m128i kx = _mm_sub_epi32(ix, _mm_add_epi32(_mm_set1_epi32(x), step));
                const __m128i ky = _mm_sub_epi32(iy, _mm_set1_epi32(r));
                __m128i k = _mm_add_epi32(_mm_add_epi32(kx, _mm_set1_epi32(1)),
                                          _mm_slli_epi32(_mm_add_epi32(ky, _mm_set1_epi32(1)), 1));
                k = _mm_castps_si128(sel(in, _mm_castsi128_ps(k), _mm_castsi128_ps(_mm_set1_epi32(kHeld))));
                k = _mm_castps_si128(
                    sel(marked, _mm_castsi128_ps(k), _mm_castsi128_ps(_mm_set1_epi32(kNone))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(code + i), k);
            }
            for (; x <= b.x1; ++x) {
                const std::int64_t c = row + x;
                const int i = x - b.x0 + 1;
                if (cm[c] == 0)
                    continue;
                const Trace t = trace_at(x, r, U[c] * force, V[c] * force, W, cx0, cx1, cy0, cy1);
                w[0][i] = t.w00;
                w[1][i] = t.w10;
                w[2][i] = t.w01;
                w[3][i] = t.w11;
                const int ix = int(t.s00 - std::int64_t(t.iy) * W);
                code[i] = t.held ? kHeld : (ix - x + 1) + 2 * (t.iy - r + 1);
            }
        };

        fill(r0 - 1);
        fill(r0);
        for (int y = r0; y <= r1; ++y) {
            fill(y + 1);
            const std::int64_t row = y * W;
            int x = b.x0;
            const V4 zero = _mm_setzero_ps();
            const std::int32_t* kr[3] = {codesOf(y - 1), codesOf(y), codesOf(y + 1)};
            const float* wr[3][4];
            for (int r = 0; r < 3; ++r)
                for (int t = 0; t < 4; ++t)
                    wr[r][t] = weightsOf(y - 1 + r, t);
            if (wide)
                x = gather_sums8(kr, wr, dA, mass, T1, T2, cm, row, b.x0, b.x1, out);
            // The eight-source loop took the snapshot of the cells it did.
            const int snapped = x;
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const V4 marked = marked_mask(cm + c);
                if (!any(marked))
                    continue;
                const V4 a = ld(dA + c), m = ld(mass + c);
                V4 sumA = zero, sumM = zero;
                // The askers in row order.
                const int i = x - b.x0 + 1;
                gather_slot<-1, -1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<0, -1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<1, -1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<-1, 0>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<0, 0>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<1, 0>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<-1, 1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<0, 1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<1, 1>(kr, wr, i, a, m, sumA, sumM);
                const V4 r1 = sel(_mm_cmpgt_ps(sumA, zero), _mm_div_ps(a, sumA), sumA);
                const V4 r2 = sel(_mm_cmpgt_ps(sumM, zero), _mm_div_ps(m, sumM), sumM);
                st_where(T1 + c, marked, r1);
                st_where(T2 + c, marked, r2);
            }
            for (; x <= b.x1; ++x) {
                const std::int64_t c = row + x;
                if (cm[c] == 0)
                    continue;
                float sumA = 0.0f, sumM = 0.0f;
                for (int ay = -1; ay <= 1; ++ay) {
                    for (int ax = -1; ax <= 1; ++ax) {
                        const int i = x + ax - b.x0 + 1;
                        const int k = codesOf(y + ay)[i];
                        int tap = -1;
                        if (k == kHeld) {
                            if (ax == 0 && ay == 0)
                                tap = 0;
                        } else if (k != kNone) {
                            const int tx = -ax - (k % 2 - 1), ty = -ay - (k / 2 - 1);
                            if (tx >= 0 && tx <= 1 && ty >= 0 && ty <= 1)
                                tap = tx + 2 * ty;
                        }
                        if (tap < 0)
                            continue;
                        const float w = weightsOf(y + ay, tap)[i];
                        sumA += w * dA[c];
                        sumM += w * mass[c];
                    }
                }
                T1[c] = sumA > 0.0f ? dA[c] / sumA : sumA;
                T2[c] = sumM > 0.0f ? mass[c] / sumM : sumM;
            }
            if (out.rec)
                write_records(out.rec, recordPlanes, cm, row + snapped, b.x1 - snapped + 1, out.stream);
            else
                SnapshotRow(y, bytes);
        }
    }
}

void FluidEngineSimdMP::PrepareRowReach()
{
    if (mRowReach.size() < std::size_t(mGridHeight) * 2)
        mRowReach.resize(std::size_t(mGridHeight) * 2);
}

void FluidEngineSimdMP::NoteRowReach(int y, float dx, float dy)
{
    mRowReach[std::size_t(y)] = vmax(dx, dy);
    mRowReach[std::size_t(mGridHeight) + std::size_t(y)] = dy;
}

void FluidEngineSimdMP::DemandRatiosRow(int y, std::size_t bytes)
{
    const BoundingBox<int> b = mActiveBox;
    const std::int64_t W = mGridWidth;
    float *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const float *dA = mDensA.get(), *mass = mMass.get();
    const std::int32_t* cm = mChangeMap.get();
    const std::int64_t row = y * W;
    int x = b.x0;
    if (mVectorized) {
        const V4 zero = _mm_setzero_ps();
        for (; x + 3 <= b.x1; x += 4) {
            const std::int64_t c = row + x;
            const V4 marked = marked_mask(cm + c);
            const V4 t1 = ld(T1 + c), t2 = ld(T2 + c);
            const V4 r1 = sel(_mm_cmpgt_ps(t1, zero), _mm_div_ps(ld(dA + c), t1), t1);
            const V4 r2 = sel(_mm_cmpgt_ps(t2, zero), _mm_div_ps(ld(mass + c), t2), t2);
            st_changed(T1 + c, sel(marked, r1, t1));
            st_changed(T2 + c, sel(marked, r2, t2));
        }
    }
    for (; x <= b.x1; ++x) {
        const std::int64_t c = row + x;
        if (cm[c] == 0)
            continue;
        if (T1[c] > 0.0f)
            T1[c] = dA[c] / T1[c];
        if (T2[c] > 0.0f)
            T2[c] = mass[c] / T2[c];
    }
    SnapshotRow(y, bytes);
}
