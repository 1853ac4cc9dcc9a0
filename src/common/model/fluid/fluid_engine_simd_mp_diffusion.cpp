// The SIMD+OpenMP engine's diffusion pass (Diffusion).
#include "core/parallel_team.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp_lanes.h"

#include "model/fluid/fluid_params.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace {

// The bilinear taps p[s], p[s + 1], p[s + W], p[s + W + 1] of eight traces that start in the cell or
// the one before it in x and in y (back: lanes where the offsets are -1), straight from the rows.
FLUID_AVX2 inline void near_taps8(const float* p, std::int64_t c, std::int64_t W, V8 backX, V8 backY, V8* t)
{
    // The loads reach one row above, one row below and one column to each side of the eight cells,
    // so the plane needs that margin around c. A lane with backY set takes rows y - 1 and y, any
    // other lane rows y and y + 1.
    const V8 topL = sel8(backY, ld8(p + c - W - 1), ld8(p + c - 1));
    const V8 topC = sel8(backY, ld8(p + c - W), ld8(p + c));
    const V8 topR = sel8(backY, ld8(p + c - W + 1), ld8(p + c + 1));
    const V8 botL = sel8(backY, ld8(p + c - 1), ld8(p + c + W - 1));
    const V8 botC = sel8(backY, ld8(p + c), ld8(p + c + W));
    const V8 botR = sel8(backY, ld8(p + c + 1), ld8(p + c + W + 1));
    // The column choice works the same way: a trace from column 10 that starts in column 9 takes
    // the left and centre columns 9 and 10, one that starts in column 10 takes 10 and 11.
    t[0] = sel8(backX, topL, topC);
    t[1] = sel8(backX, topC, topR);
    t[2] = sel8(backX, botL, botC);
    t[3] = sel8(backX, botC, botR);
}
// The same taps of any eight traces starting at cells s: each pair of neighbours comes with one
// 8-byte load, and the pairs of lanes 0, 1, 4, 5 and of 2, 3, 6, 7 part into the taps in registers.
FLUID_AVX2 inline void far_taps8(const float* p, const std::int64_t* s, std::int64_t W, V8* t)
{
    // Pass 0 fills t[0] and t[1] from the row of s, pass 1 fills t[2] and t[3] from the row below
    // it, which is the order bilinear8 expects.
    for (int r = 0; r < 2; ++r) {
        const float* q = p + r * W;
        const auto pairs = [&](int a, int b) __attribute__((always_inline))
        {
            const V4 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + s[a])));
            return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(q + s[b]));
        };
        // The shuffles below work inside each 128-bit half, so lanes 0 to 3 must sit in the low
        // halves and 4 to 7 in the high ones. With this pairing the taps come out in lane order
        // and need no further permute.
        const V8 even = _mm256_set_m128(pairs(4, 5), pairs(0, 1));
        const V8 odd = _mm256_set_m128(pairs(6, 7), pairs(2, 3));
        t[2 * r] = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
        t[2 * r + 1] = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1));
    }
}
FLUID_AVX2 inline V8 bilinear8(const V8* w, const V8* t)
{
    // Float addition depends on its order, so the terms are summed as in the four-cell and
    // single-cell loops of Diffusion: lower left, upper right, upper left, lower right. Changing
    // one of the three alone could make a cell's result depend on which loop handled it.
    return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w[2], t[2]), _mm256_mul_ps(w[1], t[1])),
                                       _mm256_mul_ps(w[0], t[0])),
                         _mm256_mul_ps(w[3], t[3]));
}

// U and V are written while T1 and T2 are read at traced cells in other rows, so the two pairs
// must not overlap. The bounds are half open: a position is inside from cx0 up to but not
// including cx1, and likewise in y.
struct DiffusionPlanes {
    float *U, *V;
    const float *T1, *T2;
    const std::int32_t* cm;
    const std::uint8_t* stencils;
    float cx0, cx1, cy0, cy1;
};

// Diffusion's four-cell loop, eight cells at a time, over the cells x.. of row y; returns the first
// cell it left. most takes in the largest speed of the marked cells' velocity before the advection.
FLUID_AVX2 int diffusion_row8(const DiffusionPlanes& p, std::int64_t W, int y, int x, int x1, float& most)
{
    // Negative zero has just the sign bit set, so andnot with it yields the absolute value.
    const V8 sign = set8(-0.0f);
    V8 fastest = _mm256_setzero_ps();
    const V8 one = set8(1.0f), zero = _mm256_setzero_ps();
    const V8 lx = set8(p.cx0), hx = set8(p.cx1), ly = set8(p.cy0), hy = set8(p.cy1);
    const V8 fy = set8(float(y));
    const V8 steps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), minusOne = _mm256_set1_epi32(-1);
    // x1 is the last cell itself, not one past it, hence x + 7. The cells that do not fill a
    // vector stay for the caller.
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = y * W + x;
        const V8 marked = marked_mask8(p.cm + c);
        if (!any8(marked)) {
            st8_changed(p.U + c, zero);
            st8_changed(p.V + c, zero);
            continue;
        }
        const V8 fx8 = _mm256_add_ps(set8(float(x)), steps);
        const V8 u0 = ld8(p.T1 + c), v0 = ld8(p.T2 + c);
        // Speed here is the larger of the two absolute components, not the vector's length.
        // Unmarked lanes count as zero, while marked lanes count even if their trace leaves the
        // canvas.
        fastest = _mm256_max_ps(fastest, _mm256_and_ps(marked, _mm256_max_ps(_mm256_andnot_ps(sign, u0),
                                                                             _mm256_andnot_ps(sign, v0))));
        // The trace runs backwards along the velocity: cell 10 with u0 = 0.4 samples at 9.6,
        // giving ix = 9, ex = 0.6 and kx = -1. Column 9 then weighs 0.4 and column 10 weighs 0.6.
        V8 sx = _mm256_sub_ps(fx8, u0);
        V8 sy = _mm256_sub_ps(fy, v0);
        // The ordered comparisons are false for NaN, so a lane with a NaN position counts as
        // having left the canvas.
        const V8 in = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(sx, lx, _CMP_GE_OQ), _mm256_cmp_ps(sx, hx, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(sy, ly, _CMP_GE_OQ), _mm256_cmp_ps(sy, hy, _CMP_LT_OQ)));
        // Lanes that left are put back on their own cell, so the integer conversion and the loads
        // by index get a usable position. What they sample is dropped at the store.
        sx = sel8(in, sx, fx8);
        sy = sel8(in, sy, fy);
        const __m256i ix = _mm256_cvttps_epi32(sx), iy = _mm256_cvttps_epi32(sy);
        const V8 ex = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix)),
                 ey = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy));
        const V8 w[4] = {_mm256_mul_ps(_mm256_sub_ps(one, ex), _mm256_sub_ps(one, ey)),
                         _mm256_mul_ps(ex, _mm256_sub_ps(one, ey)), _mm256_mul_ps(_mm256_sub_ps(one, ex), ey),
                         _mm256_mul_ps(ex, ey)};
        // Slow traces start in the cell or the one before it: the taps come from the rows around.
        const __m256i kx = _mm256_sub_epi32(ix, _mm256_add_epi32(_mm256_set1_epi32(x), lanes));
        const __m256i ky = _mm256_sub_epi32(iy, _mm256_set1_epi32(y));
        const V8 backX = _mm256_castsi256_ps(_mm256_cmpeq_epi32(kx, minusOne));
        const V8 backY = _mm256_castsi256_ps(_mm256_cmpeq_epi32(ky, minusOne));
        const __m256i near = _mm256_and_si256(
            _mm256_or_si256(_mm256_cmpeq_epi32(kx, minusOne), _mm256_cmpeq_epi32(kx, _mm256_setzero_si256())),
            _mm256_or_si256(_mm256_cmpeq_epi32(ky, minusOne),
                            _mm256_cmpeq_epi32(ky, _mm256_setzero_si256())));
        V8 tu[4], tv[4];
        // Lanes that are unmarked or left the canvas have no say here, because their samples are
        // discarded. One marked lane inside the canvas that starts farther off sends all eight
        // through far_taps8.
        if (_mm256_movemask_ps(_mm256_andnot_ps(_mm256_castsi256_ps(near), _mm256_and_ps(marked, in))) == 0) {
            near_taps8(p.T1, c, W, backX, backY, tu);
            near_taps8(p.T2, c, W, backX, backY, tv);
        } else {
            // The cells fit in 32 bits (check_array_length).
            const __m256i s32 = _mm256_add_epi32(_mm256_mullo_epi32(iy, _mm256_set1_epi32(int(W))), ix);
            alignas(32) std::int64_t s0[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(s0),
                               _mm256_cvtepi32_epi64(_mm256_castsi256_si128(s32)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(s0 + 4),
                               _mm256_cvtepi32_epi64(_mm256_extracti128_si256(s32, 1)));
            far_taps8(p.T1, s0, W, tu);
            far_taps8(p.T2, s0, W, tv);
        }
        V8 u = bilinear8(w, tu), v = bilinear8(w, tv);
        V8 notOpen;
        const V8 sf = stencil_factor8(p.stencils + c, &notOpen);
        // Lanes with an open stencil keep the sampled value as it is, rather than relying on a
        // product with the factor to leave it unchanged.
        if (any8(notOpen)) {
            u = sel8(notOpen, _mm256_mul_ps(u, sf), u);
            v = sel8(notOpen, _mm256_mul_ps(v, sf), v);
        }
        // The marked mask is applied last, so an unmarked cell becomes zero even where its trace
        // left the canvas and the old velocity was chosen.
        st8_changed(p.U + c, _mm256_and_ps(marked, sel8(in, u, ld8(p.U + c))));
        st8_changed(p.V + c, _mm256_and_ps(marked, sel8(in, v, ld8(p.V + c))));
    }
    alignas(32) float lanes8[8];
    _mm256_store_ps(lanes8, fastest);
    // most is only ever raised, so the maximum carries over from row to row of the calling thread.
    for (const float f : lanes8)
        most = std::max(most, f);
    return x;
}

} // namespace

void FluidEngineSimdMP::Diffusion()
{
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    const std::int64_t W = mGridWidth;
    float *U = mU.get(), *V = mV.get();
    const float *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const std::int32_t* cm = mChangeMap.get();
    const std::uint8_t* stencils = mStencils.get();
    // The upper bounds lie one past the last canvas cell: with x1 = 99 a position of 99.9 is still
    // inside, and its right-hand tap reads column 100. The planes must therefore hold a column and
    // a row beyond the canvas.
    const float cx0 = float(mCanvasBox.x0), cx1 = float(mCanvasBox.x1) + 1.0f;
    const float cy0 = float(mCanvasBox.y0), cy1 = float(mCanvasBox.y1) + 1.0f;
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    const DiffusionPlanes planes{U, V, T1, T2, cm, stencils, cx0, cx1, cy0, cy1};
    bool interrupted = false;
    // The largest speed of the moving cells, by which the drying takes its cadence as on the plain
    // engine (FluidParams::UpdateFrameSteps).
    float fastest = 0.0f;
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) reduction(||                                   \
                                                                        : interrupted)                       \
    reduction(max                                                                                            \
              : fastest) if (Worth(b))
    // Each row writes its own cells of U and V and reads velocities from T1 and T2 alone, so rows
    // can run in any order on any thread with the same result.
    for (int y = b.y0; y <= b.y1; ++y) {
        if (InterruptDue()) {
            interrupted = true;
            // An OpenMP loop cannot be left with break, so rows that find an interrupt due are
            // passed over and keep their old U and V.
            continue;
        }
        // The three loops share x, each going on where the wider one stopped. For cells 0 to 20
        // with wide vectors, eight at a time take 0 to 15, four take 16 to 19 and the last loop
        // takes 20.
        int x = b.x0;
        if (eight)
            x = diffusion_row8(planes, W, y, x, b.x1, fastest);
        if (vec) {
            const V4 one = set1(1.0f), zero = _mm_setzero_ps();
            const V4 lx = set1(cx0), hx = set1(cx1), ly = set1(cy0), hy = set1(cy1);
            const V4 fy = set1(float(y));
            const V4 sign = set1(-0.0f);
            V4 most = zero;
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = y * W + x;
                const V4 marked = marked_mask(cm + c);
                if (!any(marked)) {
                    st_changed(U + c, zero);
                    st_changed(V + c, zero);
                    continue;
                }
                most = _mm_max_ps(most, _mm_and_ps(marked, _mm_max_ps(_mm_andnot_ps(sign, ld(T1 + c)),
                                                                      _mm_andnot_ps(sign, ld(T2 + c)))));
                const Traces4 t = traces4(x, ld(T1 + c), ld(T2 + c), fy, lx, hx, ly, hy);
                const V4 sx = t.sx, sy = t.sy, in = t.in;
                const __m128i ix = t.ix, iy = t.iy;
                const V4 ex = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix)), ey = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
                const V4 w00 = _mm_mul_ps(_mm_sub_ps(one, ex), _mm_sub_ps(one, ey));
                const V4 w10 = _mm_mul_ps(ex, _mm_sub_ps(one, ey));
                const V4 w01 = _mm_mul_ps(_mm_sub_ps(one, ex), ey);
                const V4 w11 = _mm_mul_ps(ex, ey);
                std::int64_t s0[4];
                // The row product is formed in 64 bits before the column is added, so it cannot
                // overflow a 32-bit lane.
                s0[0] = std::int64_t(_mm_cvtsi128_si32(iy)) * W + _mm_cvtsi128_si32(ix);
                s0[1] = std::int64_t(_mm_extract_epi32(iy, 1)) * W + _mm_extract_epi32(ix, 1);
                s0[2] = std::int64_t(_mm_extract_epi32(iy, 2)) * W + _mm_extract_epi32(ix, 2);
                s0[3] = std::int64_t(_mm_extract_epi32(iy, 3)) * W + _mm_extract_epi32(ix, 3);
                V4 tu[4], tv[4];
                pair_rows(T1, s0, W, tu);
                pair_rows(T2, s0, W, tv);
                V4 u = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w01, tu[2]), _mm_mul_ps(w10, tu[1])),
                                             _mm_mul_ps(w00, tu[0])),
                                  _mm_mul_ps(w11, tu[3]));
                V4 v = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w01, tv[2]), _mm_mul_ps(w10, tv[1])),
                                             _mm_mul_ps(w00, tv[0])),
                                  _mm_mul_ps(w11, tv[3]));
                V4 notOpen;
                const V4 sf = stencil_factor(stencils + c, &notOpen);
                if (any(notOpen)) {
                    u = sel(notOpen, _mm_mul_ps(u, sf), u);
                    v = sel(notOpen, _mm_mul_ps(v, sf), v);
                }
                // Unmarked cells stop; a trace leaving the canvas keeps the cell's velocity.
                st_changed(U + c, _mm_and_ps(marked, sel(in, u, ld(U + c))));
                st_changed(V + c, _mm_and_ps(marked, sel(in, v, ld(V + c))));
            }
            alignas(16) float lanes4[4];
            _mm_store_ps(lanes4, most);
            for (const float f : lanes4)
                fastest = std::max(fastest, f);
        }
        for (; x <= b.x1; ++x) {
            const std::int64_t c = y * W + x;
            if (cm[c] == 0) {
                store_sparing(U[c], 0.0f);
                store_sparing(V[c], 0.0f);
                continue;
            }
            // This comes before the canvas tests, so a cell whose trace leaves still counts, as in
            // the vector loops.
            fastest = std::max(fastest, std::max(std::fabs(T1[c]), std::fabs(T2[c])));
            const float sx = float(x) - T1[c];
            if (!inside(sx, cx0, cx1))
                continue;
            const float sy = float(y) - T2[c];
            if (!inside(sy, cy0, cy1))
                continue;
            // The cast truncates towards zero, which picks the cell at or before the position as
            // long as positions are not negative.
            const int ix = int(sx), iy = int(sy);
            const float fx = sx - float(ix), fy = sy - float(iy);
            const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
            const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
            const std::int64_t s = std::int64_t(iy) * W + ix;
            float u = w01 * T1[s + W] + w10 * T1[s + 1] + w00 * T1[s] + w11 * T1[s + W + 1];
            float v = w01 * T2[s + W] + w10 * T2[s + 1] + w00 * T2[s] + w11 * T2[s + W + 1];
            // A stencil of 255 is fully open and skips the scaling; 51 scales the velocity to
            // about 0.2 of its sampled value, and 0 stops it.
            if (stencils[c] != 255) {
                const float sf = float(stencils[c]) * kInv255;
                u = u * sf;
                v = v * sf;
            }
            U[c] = u;
            V[c] = v;
        }
    }
    // The reduction has joined the threads' maxima by now. After an interrupt the value covers
    // just the rows that ran, and for an empty box the early return leaves the previous one in
    // place.
    mMaxVelocity = fastest;
    Interrupted(interrupted);
}
