// The transport's second half: the pulls (pass 3) and the border frame (pass 4), and AddVectDensity,
// which runs the passes in order.
#include "core/parallel_team.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp_lanes.h"

#include "model/fluid/fluid_params.h"

#include <omp.h>

#include <cmath>

namespace {

// What the pulls of a row read and write.
struct PullPlanes {
    // Positions come from U and V. T1 and T2 are the hand-out ratios of each source cell, T1 for A
    // and S and T2 for mass, and rec holds the eight-float snapshot records.
    const float *U, *V, *T1, *T2, *rec;
    float *dR, *dG, *dB, *dA, *dS, *mass;
    // Nonzero marks a cell of the step's active set; only such cells are written by the pulls.
    const std::int32_t* cm;
    std::int64_t W;
    float force, cx0, cx1, cy0, cy1;
    BoundingBox<int> box;
};

// The least float whose double is at least v: double(s) >= v exactly when s >= it.
float least_float_from(double v)
{
    // The conversion rounds to nearest, so t can land just below v; the next float up is then the
    // least one that passes. If it lands at or above v, the float before it is already below v.
    // This lets a float compare stand in for widening eight lanes to double.
    float t = float(v);
    if (double(t) < v)
        t = std::nextafter(t, HUGE_VALF);
    return t;
}

// What nobody asked for stays where it is, eight lanes.
__attribute__((target("avx2"))) inline __m256 stay8(__m256 content, __m256 ratio)
{
    // Lanes with ratio 0 divide by zero here, which does no harm because the select drops that
    // result. A ratio above 1 keeps the part not handed out, 0 keeps everything, and anything
    // between leaves nothing.
    const __m256 one = _mm256_set1_ps(1.0f);
    return sel8(_mm256_cmp_ps(ratio, one, _CMP_GT_OQ), _mm256_sub_ps(content, _mm256_div_ps(content, ratio)),
                _mm256_and_ps(_mm256_cmp_ps(ratio, _mm256_setzero_ps(), _CMP_EQ_OQ), content));
}

// The pulls of row y in blocks of eight cells, the same operations as the four-cell loop, with the
// taps from the records; a block with a tap outside the step box goes cell by cell. Returns the
// first cell not done.
template <class Cell>
__attribute__((target("avx2"))) int pull_row_wide(const PullPlanes& p, int y, const Cell& cell)
{
    const BoundingBox<int> b = p.box;
    const std::int64_t W = p.W, row = y * W;
    const __m256 f = _mm256_set1_ps(p.force), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 lx = _mm256_set1_ps(p.cx0), hx = _mm256_set1_ps(p.cx1), ly = _mm256_set1_ps(p.cy0),
                 hy = _mm256_set1_ps(p.cy1);
    const __m256 fy = _mm256_set1_ps(float(y));
    // The same cut as the scalar cell's double(S) >= 0.00001, moved into float so that eight lanes
    // compare at once.
    const __m256 least = _mm256_set1_ps(least_float_from(0.00001));
    // The compares are strict, so the low bound sits one below the box. The high bound is the last
    // cell itself, because the tap to the right needs ix + 1 inside as well: a box of 10..20
    // accepts ix from 10 to 19.
    const __m256i lowX = _mm256_set1_epi32(b.x0 - 1), highX = _mm256_set1_epi32(b.x1);
    const __m256i lowY = _mm256_set1_epi32(b.y0 - 1), highY = _mm256_set1_epi32(b.y1);
    int x = b.x0;
    // Only whole blocks inside the box are taken; the caller finishes the last cells from the
    // returned x.
    for (; x + 7 <= b.x1; x += 8) {
        const std::int64_t d = row + x;
        const __m256 marked = marked_mask8(p.cm + d);
        const int markedBits = _mm256_movemask_ps(marked);
        if (markedBits == 0)
            continue;
        // A trace that leaves the canvas holds the cell in place.
        const Traces8 t = traces8(p.U + d, p.V + d, x, fy, f, lx, hx, ly, hy);
        const __m256 sx = t.sx, sy = t.sy, in = t.in;
        const __m256i ix = t.ix, iy = t.iy;
        // Records outside the step box are not this step's: such cells pull one by one.
        const __m256i inBox =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(ix, lowX), _mm256_cmpgt_epi32(highX, ix)),
                             _mm256_and_si256(_mm256_cmpgt_epi32(iy, lowY), _mm256_cmpgt_epi32(highY, iy)));
        // Only marked lanes decide, since nothing is stored for the others. The one-by-one route
        // checks the change map at each tap, so amounts in records that do not belong to this step
        // count as zero.
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(inBox)) & markedBits) != markedBits) {
            for (int l = 0; l < 8; ++l)
                if (markedBits & (1 << l))
                    cell(x + l, y);
            continue;
        }
        // The fractions of the trace position inside its cell, from which the four weights are
        // formed.
        const __m256 ex = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix)),
                     ey = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy));
        // The lane positions go through memory because each lane needs its own record address.
        alignas(32) std::int32_t lx8[8], ly8[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lx8), ix);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ly8), iy);
        // Each lane's first tap record.
        const float* lanes[8];
        // A record is eight floats, so the cell index is scaled by 8: with W = 100, a tap at ix =
        // 5, iy = 3 is cell 305 and starts at float 2440.
        for (int l = 0; l < 8; ++l)
            lanes[l] = p.rec + 8 * (std::int64_t(ly8[l]) * W + lx8[l]);
        // The taps in order; the colour sums take taps 1 and 2 before tap 0, so tap 0's part of them
        // waits, and the amounts start from tap 0 and what stays of the cell's own values (still its
        // snapshot: nothing was pulled into it yet).
        const __m256 rx = _mm256_sub_ps(one, ex), ry = _mm256_sub_ps(one, ey);
        // Tap offsets in cells: own, right, below, below right. The weights and the scalar cell
        // use this same order.
        const std::int64_t offsets[4] = {0, 1, W, W + 1};
        // sumA and the mixes collect amounts before the ratios scale them and serve the colour;
        // nA, nS and nM collect the scaled amounts that are stored.
        __m256 sumA = zero, mixR = zero, mixG = zero, mixB = zero;
        __m256 nA = zero, nS = zero, nM = zero, firstA = zero, first[3] = {zero, zero, zero};
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            // Bilinear weights that add up to 1: ex = 0.25 and ey = 0.5 give 0.375, 0.125, 0.375
            // and 0.125.
            const __m256 w = i == 0   ? _mm256_mul_ps(rx, ry)
                             : i == 1 ? _mm256_mul_ps(ex, ry)
                             : i == 2 ? _mm256_mul_ps(rx, ey)
                                      : _mm256_mul_ps(ex, ey);
            // A, Mass and S (zero where unmarked), T1; then T2, R, G, B.
            __m256 f[8];
            // Two loads of four fields bring in the whole record, turned so that f[n] holds field
            // n of all eight lanes. This f hides the force vector of the same name.
            load_fields8(lanes, offsets[i], 0, f);
            load_fields8(lanes, offsets[i], 4, f + 4);
            // No change-map mask is needed as in the four-cell loop, because unmarked cells'
            // records carry zero amounts.
            __m256 pA = _mm256_mul_ps(w, f[0]), pM = _mm256_mul_ps(w, f[1]), pS = _mm256_mul_ps(w, f[2]);
            if (i == 0) {
                firstA = pA;
                first[0] = f[5];
                first[1] = f[6];
                first[2] = f[7];
            } else if (i == 1) {
                sumA = pA;
                mixR = _mm256_mul_ps(pA, f[5]);
                mixG = _mm256_mul_ps(pA, f[6]);
                mixB = _mm256_mul_ps(pA, f[7]);
            } else {
                sumA = _mm256_add_ps(sumA, pA);
                mixR = _mm256_add_ps(mixR, _mm256_mul_ps(pA, f[5]));
                mixG = _mm256_add_ps(mixG, _mm256_mul_ps(pA, f[6]));
                mixB = _mm256_add_ps(mixB, _mm256_mul_ps(pA, f[7]));
                // Tap 0 joins here, which gives the order 1, 2, 0, 3 of the scalar sum. Float
                // addition depends on order, so another order could change the last bits and make
                // a cell's result depend on which loop handled it.
                if (i == 2) {
                    sumA = _mm256_add_ps(sumA, firstA);
                    mixR = _mm256_add_ps(mixR, _mm256_mul_ps(firstA, first[0]));
                    mixG = _mm256_add_ps(mixG, _mm256_mul_ps(firstA, first[1]));
                    mixB = _mm256_add_ps(mixB, _mm256_mul_ps(firstA, first[2]));
                }
            }
            // A source with a ratio below 1 was asked for more than it holds, so each taker gets
            // that fraction. This comes after the colour sums, which use the unscaled amounts.
            const __m256 low1 = _mm256_cmp_ps(f[3], one, _CMP_LT_OQ);
            pA = sel8(low1, _mm256_mul_ps(pA, f[3]), pA);
            pS = sel8(low1, _mm256_mul_ps(pS, f[3]), pS);
            pM = sel8(_mm256_cmp_ps(f[4], one, _CMP_LT_OQ), _mm256_mul_ps(pM, f[4]), pM);
            if (i == 0) {
                const __m256 t1 = _mm256_loadu_ps(p.T1 + d), t2 = _mm256_loadu_ps(p.T2 + d);
                nA = _mm256_add_ps(pA, stay8(_mm256_loadu_ps(p.dA + d), t1));
                nS = _mm256_add_ps(stay8(_mm256_loadu_ps(p.dS + d), t1), pS);
                nM = _mm256_add_ps(stay8(_mm256_loadu_ps(p.mass + d), t2), pM);
            } else {
                nA = _mm256_add_ps(nA, pA);
                nS = _mm256_add_ps(nS, pS);
                nM = _mm256_add_ps(nM, pM);
            }
        }
        // A cell takes a new colour only if it is marked, its trace stayed on the canvas and
        // enough came in to divide by. Otherwise its old colour stays, while the amounts below are
        // still stored.
        const __m256 recolour =
            _mm256_and_ps(_mm256_and_ps(marked, in), _mm256_and_ps(_mm256_cmp_ps(sumA, least, _CMP_GE_OQ),
                                                                   _mm256_cmp_ps(sumA, zero, _CMP_GT_OQ)));
        if (_mm256_movemask_ps(recolour) != 0) {
            const __m256 inv = _mm256_div_ps(one, sumA);
            st8_where(p.dR + d, recolour, _mm256_mul_ps(mixR, inv));
            st8_where(p.dG + d, recolour, _mm256_mul_ps(mixG, inv));
            st8_where(p.dB + d, recolour, _mm256_mul_ps(mixB, inv));
        }
        st8_where(p.dA + d, marked, nA);
        st8_where(p.dS + d, marked, nS);
        st8_where(p.mass + d, marked, nM);
    }
    return x;
}

} // namespace

// Replaces the colours and amounts of one row's marked cells by what their traces fetch. The
// sources are read from the snapshot, not from the planes being written, so rows can be pulled in
// any order or at once. The snapshot and the ratios of every source a trace can reach must be
// ready before the call.
void FluidEngineSimdMP::PullRow(int y)
{
    const BoundingBox<int> b = mActiveBox;
    const std::int64_t W = mGridWidth;
    const float force = mpParams->force;
    // mTemp1 and mTemp2 carry the ratios here; the velocity passes use the same two planes for
    // smoothed and saved velocity, so the contents depend on which pass ran last.
    const float *U = mU.get(), *V = mV.get(), *T1 = mTemp1.get(), *T2 = mTemp2.get();
    // The snapshot: the records (stride 8) or the six planes.
    const bool wide = mPullRecords.size() != 0;
    // With records a cell's values lie eight floats apart, with planes one apart; multiplying each
    // snapshot index by k lets the scalar cell read either layout.
    const std::int64_t k = wide ? 8 : 1;
    const float* rec = mPullRecords.get();
    // The record offsets must match the vector loads: A at 0, Mass at 1, S at 2, T1 at 3, T2 at 4,
    // then R, G and B at 5 to 7.
    const float *sR = wide ? rec + 5 : mScratchR.get(), *sG = wide ? rec + 6 : mScratchG.get(),
                *sB = wide ? rec + 7 : mScratchB.get(), *sA = wide ? rec : mScratchA.get(),
                *sS = wide ? rec + 2 : mScratchS.get(), *sM = wide ? rec + 1 : mScratchMass.get();
    float *dR = mDensR.get(), *dG = mDensG.get(), *dB = mDensB.get(), *dA = mDensA.get(), *dS = mDensS.get(),
          *mass = mMass.get();
    const std::int32_t* cm = mChangeMap.get();
    // The upper edges lie one past the last cell: a canvas of 1..100 gives the bounds 1 and 101.
    const float cx0 = float(mCanvasBox.x0), cx1 = float(mCanvasBox.x1) + 1.0f;
    const float cy0 = float(mCanvasBox.y0), cy1 = float(mCanvasBox.y1) + 1.0f;

    const bool vec = mVectorized;
    const PullPlanes planes{U, V, T1, T2, rec, dR, dG, dB, dA, dS, mass, cm, W, force, cx0, cx1, cy0, cy1, b};

    // The scalar form that the two vector loops mirror operation by operation. It serves the row's
    // tail, blocks with taps outside the step box and rows without vectors. The caller must have
    // checked that the cell is marked.
    const auto cell = [&](int x, int y) {
        const std::int64_t d = y * W + x;
        const Trace t = trace_at(x, y, U[d] * force, V[d] * force, W, cx0, cx1, cy0, cy1);
        const std::int64_t s[4] = {t.s00, t.s00 + 1, t.s00 + W, t.s00 + W + 1};
        const float w[4] = {t.w00, t.w10, t.w01, t.w11};
        float pA[4], pM[4], pS[4];
        for (int i = 0; i < 4; ++i) {
            // Cells outside the step's active set hand out nothing: they lose nothing either.
            const bool on = cm[s[i]] != 0;
            pA[i] = on ? w[i] * sA[s[i] * k] : 0.0f;
            pM[i] = on ? w[i] * sM[s[i] * k] : 0.0f;
            pS[i] = on ? w[i] * sS[s[i] * k] : 0.0f;
        }
        if (!t.held) {
            // The order 1, 2, 0, 3 is kept in the mix below and in both vector loops, so that
            // rounding agrees.
            const float S = pA[1] + pA[2] + pA[0] + pA[3];
            // Under this amount the cell keeps its colour instead of dividing by almost nothing.
            if (double(S) >= 0.00001 && S > 0.0f) {
                const float inv = 1.0f / S;
                // An average weighted by incoming amount: 0.3 of a source with red 1 and 0.1 of
                // one with red 0 give 0.3 / 0.4 = 0.75.
                const auto mix = [&](const float* ch) {
                    return (pA[1] * ch[s[1] * k] + pA[2] * ch[s[2] * k] + pA[0] * ch[s[0] * k] +
                            pA[3] * ch[s[3] * k]) *
                           inv;
                };
                dR[d] = mix(sR);
                dG[d] = mix(sG);
                dB[d] = mix(sB);
            }
        }
        for (int i = 0; i < 4; ++i) {
            // Must follow the colour mix, which weighs the taps by their amounts before this cut.
            // A ratio of 0.5 halves what each taker gets from that source.
            if (T1[s[i]] < 1.0f) {
                pA[i] *= T1[s[i]];
                pS[i] *= T1[s[i]];
            }
        }
        for (int i = 0; i < 4; ++i)
            if (T2[s[i]] < 1.0f)
                pM[i] *= T2[s[i]];
        // What nobody asked for stays where it is.
        const auto stay = [](float content, float ratio) {
            // With content 8 and ratio 4, 8 / 4 = 2 was handed out and 6 stays.
            if (ratio > 1.0f)
                return content - content / ratio;
            // Ratio 0 means that no trace asked for the cell, so all of it stays; from there up to
            // 1 the takers empty it.
            return ratio == 0.0f ? content : 0.0f;
        };
        // What stays depends on the cell's own ratio, while the pulls above used those of the
        // sources.
        const float stayA = stay(sA[d * k], T1[d]);
        const float stayS = stay(sS[d * k], T1[d]);
        const float stayM = stay(sM[d * k], T2[d]);
        // An assignment, not an addition: the old amount survives only through the stay term. A
        // starts from tap 0 and S and mass from what stays, and the vector sums keep these orders.
        dA[d] = pA[0] + stayA + pA[1] + pA[2] + pA[3];
        dS[d] = stayS + pS[0] + pS[1] + pS[2] + pS[3];
        mass[d] = stayM + pM[0] + pM[1] + pM[2] + pM[3];
    };

    {
        const std::int64_t row = y * W;
        int x = b.x0;
        // Records with vectors take the eight-cell route, planes with vectors the four-cell loop;
        // whatever is left, or the whole row without vectors, goes to the scalar loop at the end.
        if (vec && wide)
            x = pull_row_wide(planes, y, cell);
        else if (vec) {
            const V4 f = set1(force), one = set1(1.0f), zero = _mm_setzero_ps();
            const V4 lx = set1(cx0), hx = set1(cx1), ly = set1(cy0), hy = set1(cy1);
            const V4 fy = set1(float(y));
            const __m128d least = _mm_set1_pd(0.00001);
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t d = row + x;
                const V4 marked = marked_mask(cm + d);
                if (!any(marked))
                    continue;
                // A trace that leaves the canvas holds the cell in place.
                const Traces4 t =
                    traces4(x, _mm_mul_ps(ld(U + d), f), _mm_mul_ps(ld(V + d), f), fy, lx, hx, ly, hy);
                const V4 sx = t.sx, sy = t.sy, in = t.in;
                const __m128i ix = t.ix, iy = t.iy;
                const V4 ex = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix)), ey = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
                const V4 w00 = _mm_mul_ps(_mm_sub_ps(one, ex), _mm_sub_ps(one, ey));
                const V4 w10 = _mm_mul_ps(ex, _mm_sub_ps(one, ey));
                const V4 w01 = _mm_mul_ps(_mm_sub_ps(one, ex), ey);
                const V4 w11 = _mm_mul_ps(ex, ey);
                std::int64_t s0[4];
                // The row is widened to 64 bits before the multiplication, so that large grids
                // cannot overflow the index.
                s0[0] = std::int64_t(_mm_extract_epi32(iy, 0)) * W + _mm_extract_epi32(ix, 0);
                s0[1] = std::int64_t(_mm_extract_epi32(iy, 1)) * W + _mm_extract_epi32(ix, 1);
                s0[2] = std::int64_t(_mm_extract_epi32(iy, 2)) * W + _mm_extract_epi32(ix, 2);
                s0[3] = std::int64_t(_mm_extract_epi32(iy, 3)) * W + _mm_extract_epi32(ix, 3);
                // The four taps of four traces: two neighbours at a time from each of two rows.
                const auto taps = [&](const float* p, V4* t) __attribute__((always_inline))
                {
                    pair_rows(p, s0, W, t);
                };
                const V4 w[4] = {w00, w10, w01, w11};
                V4 on[4], tA[4], tM[4], tS[4];
                // The change map's integers are only moved as float lanes; no float arithmetic
                // touches them before they are cast back.
                pair_rows(reinterpret_cast<const float*>(cm), s0, W, on);
                taps(sA, tA);
                taps(sM, tM);
                taps(sS, tS);
                V4 pA[4], pM[4], pS[4];
                for (int i = 0; i < 4; ++i) {
                    // SSE has no integer compare for "not equal", so the equality mask is inverted
                    // by the XOR with all ones.
                    const V4 active = _mm_castsi128_ps(_mm_xor_si128(
                        _mm_cmpeq_epi32(_mm_castps_si128(on[i]), _mm_setzero_si128()), _mm_set1_epi32(-1)));
                    pA[i] = _mm_and_ps(active, _mm_mul_ps(w[i], tA[i]));
                    pM[i] = _mm_and_ps(active, _mm_mul_ps(w[i], tM[i]));
                    pS[i] = _mm_and_ps(active, _mm_mul_ps(w[i], tS[i]));
                }
                const V4 S = _mm_add_ps(_mm_add_ps(_mm_add_ps(pA[1], pA[2]), pA[0]), pA[3]);
                // S is compared in double, two lanes at a time. The shuffle keeps the low half of
                // each 64-bit mask, which makes one mask of four float lanes.
                const V4 big =
                    _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpge_pd(_mm_cvtps_pd(S), least)),
                                   _mm_castpd_ps(_mm_cmpge_pd(_mm_cvtps_pd(_mm_movehl_ps(S, S)), least)),
                                   _MM_SHUFFLE(2, 0, 2, 0));
                const V4 recolour =
                    _mm_and_ps(_mm_and_ps(marked, in), _mm_and_ps(big, _mm_cmpgt_ps(S, zero)));
                if (any(recolour)) {
                    const V4 inv = _mm_div_ps(one, S);
                    const auto mix = [&](const float* ch) __attribute__((always_inline))
                    {
                        V4 t[4];
                        taps(ch, t);
                        return _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pA[1], t[1]),
                                                                           _mm_mul_ps(pA[2], t[2])),
                                                                _mm_mul_ps(pA[0], t[0])),
                                                     _mm_mul_ps(pA[3], t[3])),
                                          inv);
                    };
                    st_where(dR + d, recolour, mix(sR));
                    st_where(dG + d, recolour, mix(sG));
                    st_where(dB + d, recolour, mix(sB));
                }
                // The sources' ratios are fetched only now, after the colours have used the
                // unscaled amounts.
                V4 r1[4], r2[4];
                taps(T1, r1);
                taps(T2, r2);
                for (int i = 0; i < 4; ++i) {
                    const V4 low1 = _mm_cmplt_ps(r1[i], one);
                    pA[i] = sel(low1, _mm_mul_ps(pA[i], r1[i]), pA[i]);
                    pS[i] = sel(low1, _mm_mul_ps(pS[i], r1[i]), pS[i]);
                    pM[i] = sel(_mm_cmplt_ps(r2[i], one), _mm_mul_ps(pM[i], r2[i]), pM[i]);
                }
                const auto stay = [&](V4 content, V4 ratio) {
                    return sel(_mm_cmpgt_ps(ratio, one), _mm_sub_ps(content, _mm_div_ps(content, ratio)),
                               _mm_and_ps(_mm_cmpeq_ps(ratio, zero), content));
                };
                const V4 t1 = ld(T1 + d), t2 = ld(T2 + d);
                const V4 stayA = stay(ld(sA + d), t1), stayS = stay(ld(sS + d), t1),
                         stayM = stay(ld(sM + d), t2);
                const V4 nA =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(pA[0], stayA), pA[1]), pA[2]), pA[3]);
                const V4 nS =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(stayS, pS[0]), pS[1]), pS[2]), pS[3]);
                const V4 nM =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(stayM, pM[0]), pM[1]), pM[2]), pM[3]);
                st_where(dA + d, marked, nA);
                st_where(dS + d, marked, nS);
                st_where(mass + d, marked, nM);
            }
        }
        // Picks up at the first cell the vector loops left, or at the box's left edge if none ran.
        for (; x <= b.x1; ++x)
            if (cm[row + x] != 0)
                cell(x, y);
        // Nothing here reads the border of the planes it writes: the row's side frame goes now.
        ClearBorderSides(b, y);
    }
    // Runs only once the whole row has its new values.
    if (mEvenInPull)
        EvenPulledRow(y);
}

// Pulls the rows still open and leaves mSidesCleared set, so that pass 4 does not clear the rows'
// side borders twice.
template <> void FluidEngineSimdMP::AddVectDensity_Impl<3>()
{
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    // The rows the demand pass did not pull already.
    std::vector<int>& rows = mPullRows;
    rows.clear();
    // The marks count only if there is one for each row of this box; with any other size the list
    // takes every row.
    const bool some = mRowPulled.size() == std::size_t(b.y1 - b.y0 + 1);
    for (int y = b.y0; y <= b.y1; ++y)
        if (!some || mRowPulled[std::size_t(y - b.y0)] == 0)
            rows.push_back(y);
    // Emptied so that the next step cannot mistake these marks for its own.
    mRowPulled.clear();
    const int n = int(rows.size());
    // Mostly the demand pass pulled every row: no threads to start then.
    if (n == 0) {
        mSidesCleared = true;
        return;
    }
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (Worth(b))
    // Each row appears once in the list, so no two threads pull the same one; the dynamic schedule
    // evens out rows with few marked cells.
    for (int i = 0; i < n; ++i)
        PullRow(rows[std::size_t(i)]);
    mSidesCleared = true;
}

template <> void FluidEngineSimdMP::AddVectDensity_Impl<4>()
{
    // Nothing reaches the border but through the cells next to it, so the frame beside the step box
    // is all there is to clear; the pulls already took the sides of the box's own rows.
    ClearBorderFrame(mActiveBox, !mSidesCleared);
    // The flag holds for one step only; left set, it would make the next frame skip sides that
    // nobody cleared.
    mSidesCleared = false;
}

// The order matters: the pulls need the ratios and the snapshot in place, and the frame is cleared
// last because it depends on whether the pulls took the sides.
void FluidEngineSimdMP::AddVectDensity()
{
    AddVectDensity_Impl<1>();
    AddVectDensity_Impl<3>();
    AddVectDensity_Impl<4>();
}
