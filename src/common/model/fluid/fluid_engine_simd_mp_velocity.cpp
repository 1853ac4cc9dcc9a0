// The SIMD+OpenMP engine's velocity passes: the forces on the water (AddVectVelocity) and the copy
// of the velocity the next passes read (SaveVelocity).
#include "core/parallel_team.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp_lanes.h"

#include "core/random_generator.h"
#include "model/fluid/fluid_params.h"

#include <omp.h>

#include <atomic>
#include <thread>

namespace {

// One-sided difference of a centre value between its neighbours a (left or up) and b.
inline float relief(float a, float c, float b)
{
    // A positive result pushes towards b, a negative one towards a. On a slope it is the drop on
    // the downhill side: a = 5, c = 3, b = 1 gives 3 - 1 = 2, and 1, 3, 5 gives 1 - 3 = -2. In a
    // dip or on a peak both sides count: 5, 3, 4 gives 5 - 4 = 1.
    if (a > c)
        return b > c ? a - b : c - b;
    return b > c ? a - c : a - b;
}
inline V4 relief4(V4 a, V4 c, V4 b)
{
    // Lanes cannot branch, so the three possible differences are formed and the two masks choose
    // as the scalar ifs do.
    const V4 agt = _mm_cmpgt_ps(a, c), bgt = _mm_cmpgt_ps(b, c);
    const V4 ab = _mm_sub_ps(a, b);
    return sel(agt, sel(bgt, ab, _mm_sub_ps(c, b)), sel(bgt, _mm_sub_ps(a, c), ab));
}

// What the eight-cell smoothing and force loops share. U and V are changed in place, T1 and T2
// carry the smoothed velocity from the first loop to the second, and the const planes are only
// read.
struct ForcePlanes {
    float *U, *V, *T1, *T2;
    const float *mass, *flow, *dA, *mA, *paper;
    const std::int32_t* cm;
    // A value of 255 is fully open; lower values scale the velocity down.
    const std::uint8_t* stencils;
    float massLimit, diffuseUV, maxDiffuseUV, plasterLimit, paperStruct, paintStruct, paintStructMax, tiltX,
        tiltY;
};

// Reads one cell to each side and one row up and down, so the cells around the block must exist in
// the plane.
FLUID_AVX2 inline V8 five_point_fifth8(const float* p, std::int64_t c, std::int64_t W)
{
    // Left, right, centre, up, down: the order of the scalar sum, kept so that rounding matches.
    const V8 sum =
        _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(ld8(p + c - 1), ld8(p + c + 1)), ld8(p + c)),
                                    ld8(p + c - W)),
                      ld8(p + c + W));
    // The scalar code multiplies by 0.2 in double and rounds once to float; a float factor could
    // differ in the last bit.
    const __m256d k = _mm256_set1_pd(0.2);
    return narrow8(_mm256_mul_pd(low_pd(sum), k), _mm256_mul_pd(high_pd(sum), k));
}

// The smoothing of very wet cells in AddVectVelocity's four-cell loop, eight cells at a time, over
// the cells x..x1 of the row at row; returns the first cell it left.
FLUID_AVX2 int smooth_row8(const ForcePlanes& p, std::int64_t W, std::int64_t row, int x, int x1)
{
    const V8 limit = set8(p.massLimit);
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        // Wetness alone decides here, not the change map. Only the scratch planes are written, so
        // smoothing an unmarked cell does not alter its velocity.
        const V8 wet = gt8(ld8(p.mass + c), limit);
        if (!any8(wet))
            continue;
        // Lanes that are not wet keep whatever the scratch held; the force loop reads the scratch
        // only under this same wet test.
        st8_where(p.T1 + c, wet, five_point_fifth8(p.U, c, W));
        st8_where(p.T2 + c, wet, five_point_fifth8(p.V, c, W));
    }
    return x;
}

FLUID_AVX2 inline V8 relief8(V8 a, V8 c, V8 b)
{
    const V8 agt = gt8(a, c), bgt = gt8(b, c);
    const V8 ab = _mm256_sub_ps(a, b);
    return sel8(agt, sel8(bgt, ab, _mm256_sub_ps(c, b)), sel8(bgt, _mm256_sub_ps(a, c), ab));
}

// The forces of AddVectVelocity's four-cell loop without spread or jitter, eight cells at a time,
// over the cells x..x1 of the row at row; returns the first cell it left.
FLUID_AVX2 int force_row8(const ForcePlanes& p, std::int64_t W, std::int64_t row, int x, int x1)
{
    const V8 limit = set8(p.massLimit), dUV = set8(p.diffuseUV), plaster = set8(p.plasterLimit);
    const V8 gMax = set8(p.maxDiffuseUV), gMin = set8(-p.maxDiffuseUV);
    const V8 ps = set8(p.paintStruct), psMax = set8(p.paintStructMax), psMin = set8(-p.paintStructMax);
    const V8 inv255 = set8(kInv255), paperK = set8(p.paperStruct), five = set8(5.0f);
    const V8 lowMass = set8(0.2f);
    // A strength of zero or less skips the relief loads altogether.
    const bool usePaint = p.paintStruct > 0.0f, usePaper = p.paperStruct > 0.0f;
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(p.cm + c);
        if (!any8(marked))
            continue;
        const V8 m = ld8(p.mass + c);
        const V8 wet = gt8(m, limit);
        // Wet lanes start from the smoothed velocity and the rest from their own. No neighbour's
        // velocity is read here, so cells of a row can be changed in place in any order.
        V8 u = sel8(wet, ld8(p.T1 + c), ld8(p.U + c));
        V8 v = sel8(wet, ld8(p.T2 + c), ld8(p.V + c));
        // Left minus right: more mass on the left pushes towards positive x, away from the heap.
        const V8 mx = _mm256_mul_ps(_mm256_sub_ps(ld8(p.mass + c - 1), ld8(p.mass + c + 1)), dUV);
        const V8 my = _mm256_mul_ps(_mm256_sub_ps(ld8(p.mass + c - W), ld8(p.mass + c + W)), dUV);
        // The mass gradient clamped; on deep water a fifth of it and of the relief's pull (see the
        // scalar cell).
        const V8 share = sel8(wet, set8(0.2f), set8(1.0f));
        // The clamp comes before the share: a gradient of 0.9 with a limit of 0.5 adds 0.5 on
        // shallow water and 0.1 on wet cells.
        u = _mm256_add_ps(u, _mm256_mul_ps(share, _mm256_min_ps(_mm256_max_ps(mx, gMin), gMax)));
        v = _mm256_add_ps(_mm256_mul_ps(share, _mm256_min_ps(_mm256_max_ps(my, gMin), gMax)), v);
        const V8 s = _mm256_add_ps(ld8(p.dA + c), ld8(p.mA + c));
        // A sum equal to the limit counts as heavy. The two masks never overlap, so a lane gets
        // the paint relief or the paper relief, not both.
        const V8 heavy = _mm256_cmp_ps(s, plaster, _CMP_GE_OQ);
        const V8 light = _mm256_cmp_ps(s, plaster, _CMP_LT_OQ);
        // Both branches add to the same starting u and v and write into nu and nv, each for its
        // own lanes.
        V8 nu = u, nv = v;
        if (usePaint && any8(heavy)) {
            const V8 a = ld8(p.mA + c);
            const V8 gx = _mm256_min_ps(
                _mm256_max_ps(_mm256_mul_ps(relief8(ld8(p.mA + c - 1), a, ld8(p.mA + c + 1)), ps), psMin),
                psMax);
            const V8 gy = _mm256_min_ps(
                _mm256_max_ps(_mm256_mul_ps(relief8(ld8(p.mA + c - W), a, ld8(p.mA + c + W)), ps), psMin),
                psMax);
            nu = sel8(heavy, _mm256_add_ps(u, _mm256_mul_ps(share, gx)), nu);
            nv = sel8(heavy, _mm256_add_ps(v, _mm256_mul_ps(share, gy)), nv);
        }
        if (usePaper && any8(light)) {
            const V8 pc = ld8(p.paper + c);
            const V8 gx = _mm256_mul_ps(relief8(ld8(p.paper + c - 1), pc, ld8(p.paper + c + 1)), inv255);
            const V8 gy = _mm256_mul_ps(relief8(ld8(p.paper + c - W), pc, ld8(p.paper + c + W)), inv255);
            // Below 0.2 mass the paper's pull grows with the water: m = 0.1 gives 5 * 0.1, half
            // strength, and a dry cell gets none. At 0.2 the factor reaches 1, so there is no
            // jump.
            const V8 kk = _mm256_mul_ps(share, sel8(_mm256_cmp_ps(m, lowMass, _CMP_LT_OQ),
                                                    _mm256_mul_ps(paperK, _mm256_mul_ps(five, m)), paperK));
            nu = sel8(light, _mm256_add_ps(u, _mm256_mul_ps(gx, kk)), nu);
            nv = sel8(light, _mm256_add_ps(v, _mm256_mul_ps(gy, kk)), nv);
        }
        u = nu;
        v = nv;
        // Tilt acts in proportion to mass, so dry cells do not slide.
        if (p.tiltX != 0.0f)
            u = _mm256_add_ps(u, _mm256_mul_ps(set8(p.tiltX), m));
        if (p.tiltY != 0.0f)
            v = _mm256_add_ps(v, _mm256_mul_ps(set8(p.tiltY), m));
        const V8 f = ld8(p.flow + c);
        // Flow scales the sum of all forces as well as the old velocity, so it has to come after
        // them.
        u = _mm256_mul_ps(u, f);
        v = _mm256_mul_ps(v, f);
        V8 notOpen;
        const V8 sf = stencil_factor8(p.stencils + c, &notOpen);
        if (any8(notOpen)) {
            // Open lanes keep their value untouched instead of being multiplied by a factor near
            // 1, as in the scalar cell.
            u = sel8(notOpen, _mm256_mul_ps(u, sf), u);
            v = sel8(notOpen, _mm256_mul_ps(v, sf), v);
        }
        st8_where(p.U + c, marked, u);
        st8_where(p.V + c, marked, v);
    }
    return x;
}

// SaveVelocity's four-cell loop, eight cells at a time, over the cells x..x1 of the row at row;
// returns the first cell it left. Streaming, where the row's blocks lie on whole vectors: whole
// marked blocks go past the caches, without reading the old lines.
FLUID_AVX2 int save_row8(const float* U, const float* V, float* T1, float* T2, const std::int32_t* cm,
                         std::int64_t row, int x, int x1, bool streaming)
{
    // Streaming stores need 32-byte aligned addresses. The index test ensures that for planes that
    // themselves start on such a boundary, and steps of eight keep it true along the row.
    streaming = streaming && ((row + x) & 7) == 0;
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(cm + c);
        // A streaming store writes the whole vector and cannot leave lanes out, so partly marked
        // blocks take the masked stores below.
        if (streaming && _mm256_movemask_ps(marked) == 0xff) {
            _mm256_stream_ps(T1 + c, ld8(U + c));
            _mm256_stream_ps(T2 + c, ld8(V + c));
            continue;
        }
        st8_where(T1 + c, marked, ld8(U + c));
        st8_where(T2 + c, marked, ld8(V + c));
    }
    // Streaming stores are weakly ordered; the fence completes them before anything this thread
    // publishes afterwards.
    if (streaming)
        _mm_sfence();
    return x;
}

// U and V are the source and T1 and T2 the copy; cells without a mark keep their old scratch
// values.
struct SavePlanes {
    const float *U, *V;
    float *T1, *T2;
    const std::int32_t* cm;
};

// The velocity of the marked cells x..x1 of the row at row into the scratch planes, for the diffusion.
inline void save_row(const SavePlanes& p, std::int64_t row, int x, int x1, bool vec, bool eight,
                     bool streaming)
{
    // Each loop starts where the wider one stopped: a row of 15 cells goes as 8, then 4, then 3
    // single cells.
    if (eight)
        x = save_row8(p.U, p.V, p.T1, p.T2, p.cm, row, x, x1, streaming);
    if (vec) {
        for (; x + 3 <= x1; x += 4) {
            const std::int64_t c = row + x;
            const V4 marked = marked_mask(p.cm + c);
            st_where(p.T1 + c, marked, ld(p.U + c));
            st_where(p.T2 + c, marked, ld(p.V + c));
        }
    }
    for (; x <= x1; ++x) {
        const std::int64_t c = row + x;
        if (p.cm[c] != 0) {
            p.T1[c] = p.U[c];
            p.T2[c] = p.V[c];
        }
    }
}
} // namespace

// Smooths very wet cells into the scratch planes, applies the forces to U and V in place, then
// copies each finished row to the scratch. With jitter the forces run on one thread; otherwise
// both steps run in bands, or as two parallel loops if there are too few rows. A row's forces must
// wait until it and the rows beside it are smoothed, and its copy overwrites the smoothed values,
// so neither step can be repeated for a row.
void FluidEngineSimdMP::AddVectVelocity()
{
    const FluidParams& p = *mpParams;
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    const std::int64_t W = mGridWidth;
    float *U = mU.get(), *V = mV.get(), *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const float *mass = mMass.get(), *flow = mFlow.get(), *dA = mDensA.get(), *mA = mMidA.get(),
                *paper = mPaper.get();
    const std::int32_t* cm = mChangeMap.get();
    const std::uint8_t* stencils = mStencils.get();
    const float massLimit = p.massLimit, diffuseUV = p.diffuseUV, plasterLimit = p.plasterLimit;
    const float maxDiffuseUV = p.maxDiffuseUV;
    const float paperStruct = p.paperStruct, paintStruct = p.paintStruct, paintStructMax = p.paintStructMax;
    const float tiltX = p.tiltSpeedX, tiltY = p.tiltSpeedY;
    // A positive radius sends the forces to the scalar cell, the only form that has the spread.
    const int R = p.massSpreadRadius;
    const float spreadForce = p.massSpreadForce;
    const float noise = p.velocityNoise, noiseBias = p.velocityNoiseBias;
    const BoundingBox<int> canvas = mCanvasBox;
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    const ForcePlanes planes{U,
                             V,
                             T1,
                             T2,
                             mass,
                             flow,
                             dA,
                             mA,
                             paper,
                             cm,
                             stencils,
                             massLimit,
                             diffuseUV,
                             maxDiffuseUV,
                             plasterLimit,
                             paperStruct,
                             paintStruct,
                             paintStructMax,
                             tiltX,
                             tiltY};
    // The velocity of each row goes into the scratch planes once its forces are done, while the
    // row is in the caches.
    const SavePlanes saved{U, V, T1, T2, cm};
    bool interrupted = false;

    // Pass 1: smoothing of very wet cells.
    const auto smoothRow = [&](int y) __attribute__((always_inline))
    {
        int x = b.x0;
        const std::int64_t row = y * W;
        if (eight)
            x = smooth_row8(planes, W, row, x, b.x1);
        if (vec) {
            const V4 limit = set1(massLimit);
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                // The same test as in the scalar loop below, strictly above the limit; the force
                // step has to use it too, or it would read scratch values that were never
                // smoothed.
                const V4 wet = _mm_cmpgt_ps(ld(mass + c), limit);
                if (!any(wet))
                    continue;
                const V4 su =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(ld(U + c - 1), ld(U + c + 1)), ld(U + c)),
                                          ld(U + c - W)),
                               ld(U + c + W));
                const V4 sv =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(ld(V + c - 1), ld(V + c + 1)), ld(V + c)),
                                          ld(V + c - W)),
                               ld(V + c + W));
                // Widened so that the factor 0.2 is applied in double, as in the scalar line.
                D2 du = wide(su), dv = wide(sv);
                const __m128d k = _mm_set1_pd(0.2);
                du.lo = _mm_mul_pd(du.lo, k);
                du.hi = _mm_mul_pd(du.hi, k);
                dv.lo = _mm_mul_pd(dv.lo, k);
                dv.hi = _mm_mul_pd(dv.hi, k);
                st_where(T1 + c, wet, narrow(du));
                st_where(T2 + c, wet, narrow(dv));
            }
        }
        for (; x <= b.x1; ++x) {
            const std::int64_t c = row + x;
            if (mass[c] > massLimit) {
                // The mean of the cell and its four neighbours, read from U while no force has
                // changed it yet: 1, 3, 2, 2 and 2 sum to 10 and give 2.
                T1[c] = float(double((((U[c - 1] + U[c + 1]) + U[c]) + U[c - W]) + U[c + W]) * 0.2);
                T2[c] = float(double((((V[c - 1] + V[c + 1]) + V[c]) + V[c - W]) + V[c + W]) * 0.2);
            }
        }
    };
    const int rows = b.y1 - b.y0 + 1;
    // One thread if the box is not worth a team, which also lowers the row count that the banded
    // route asks for.
    const int team = Worth(b) ? std::max(1, omp_get_max_threads()) : 1;
    // Without jitter, on bands of at least two rows, the forces run with the smoothing, row by row.
    const bool fused = noise <= 0.0f && rows >= 2 * team;
    if (!fused) {
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) reduction(|| : interrupted) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            // An OpenMP loop cannot be left early, so a stopped thread runs through its remaining
            // rows without work.
            if (InterruptDue()) {
                interrupted = true;
                continue;
            }
            smoothRow(y);
        }
    }
    // Only scratch planes have been written so far, so leaving here keeps U and V as they were.
    if (Interrupted(interrupted))
        return;

    // The full set of forces for one marked cell; the vector loops repeat it without spread and
    // jitter. A null generator means no jitter. It needs the smoothed velocity in the scratch if
    // the cell is above massLimit.
    const auto cell = [&](std::int64_t c, int x, int y, RandomGenerator* random) {
        const float m = mass[c];
        float u, v;
        if (m > massLimit) {
            u = T1[c];
            v = T2[c];
        } else {
            u = U[c];
            v = V[c];
        }
        // The forces as the plain engine's full diffusion takes them: the mass gradient clamped, and on
        // deep water, whose velocity is the mean of the cell's and its four neighbours', a fifth of the
        // gradient and of the relief's pull (the plain engine averages after the forces). Whole, the
        // gradient of a thick wash drives it into stripes a few cells apart.
        const float share = m > massLimit ? 0.2f : 1.0f;
        u += share * vmin(vmax((mass[c - 1] - mass[c + 1]) * diffuseUV, -maxDiffuseUV), maxDiffuseUV);
        v = share * vmin(vmax((mass[c - W] - mass[c + W]) * diffuseUV, -maxDiffuseUV), maxDiffuseUV) + v;
        // Sums the mass differences over a square of (2R + 1) by (2R + 1) cells, 9 for R = 1, each
        // weighted by its offset. The centre adds nothing, and dry cells skip the sum.
        if (m > 0.0f && R > 0) {
            for (int dy = -R; dy <= R; ++dy) {
                // Beyond the canvas the edge cell is read again, though dx and dy still weigh it
                // by the nominal offset.
                const int yy = std::min(std::max(y + dy, canvas.y0), canvas.y1);
                for (int dx = -R; dx <= R; ++dx) {
                    const int xx = std::min(std::max(x + dx, canvas.x0), canvas.x1);
                    const float d = (mass[yy * W + xx] - m) * spreadForce;
                    u += float(dx) * d;
                    v += float(dy) * d;
                }
            }
        }
        const float s = dA[c] + mA[c];
        if (random) {
            // Both numbers are drawn before any test, so each marked cell uses up two and the
            // sequence does not depend on how much paint lies there.
            const int r1 = random->Next();
            const int r2 = random->Next();
            if (!(s >= plasterLimit)) {
                // A draw of 16384 gives half of noise. The next line multiplies in another order,
                // which can round differently.
                const float j1 = noise * (1.0f / 32768.0f) * float(r1);
                const float j2 = (1.0f / 32768.0f) * noise * float(r2);
                // Above 0.2 mass the jitter is whole; below, it fades with 5 * m, so a cell with m
                // = 0.1 gets half and a dry one none.
                if (double(m) > 0.2) {
                    u = j1 + (u - noiseBias);
                    v = (v - noiseBias) + j2;
                } else {
                    u += (j1 - noiseBias) * (5.0f * m);
                    v += (j2 - noiseBias) * (5.0f * m);
                }
            }
        }
        // If the sum reaches the limit but paintStruct is not positive, neither relief applies,
        // because the else branch needs a sum below it.
        if (s >= plasterLimit && paintStruct > 0.0f) {
            const float gx = vmin(vmax(relief(mA[c - 1], mA[c], mA[c + 1]) * paintStruct, -paintStructMax),
                                  paintStructMax);
            const float gy = vmin(vmax(relief(mA[c - W], mA[c], mA[c + W]) * paintStruct, -paintStructMax),
                                  paintStructMax);
            u = u + share * gx;
            v = v + share * gy;
        } else if (s < plasterLimit && paperStruct > 0.0f) {
            const float gx = relief(paper[c - 1], paper[c], paper[c + 1]) * kInv255;
            const float gy = relief(paper[c - W], paper[c], paper[c + W]) * kInv255;
            float kk = paperStruct;
            // The thinner the water, the weaker the paper's pull: with m = 0.05 the factor is a
            // quarter of paperStruct.
            if (double(m) <= 0.2)
                kk = paperStruct * (5.0f * m);
            u = u + gx * (share * kk);
            v = v + gy * (share * kk);
        }
        if (tiltX != 0.0f)
            u = u + tiltX * m;
        if (tiltY != 0.0f)
            v = v + tiltY * m;
        u = u * flow[c];
        v = v * flow[c];
        // A stencil of 128 leaves about half the velocity, 0 stops it, and 255 skips the
        // multiplication.
        if (stencils[c] != 255) {
            const float sf = float(stencils[c]) * kInv255;
            u = u * sf;
            v = v * sf;
        }
        U[c] = u;
        V[c] = v;
    };

    // Parallel rows would take numbers in an order that changes from run to run, so this route
    // stays on the calling thread. All smoothing is done by now.
    if (noise > 0.0f) {
        // The draws follow the row order.
        RandomGenerator& random = thread_random_generator();
        for (int y = b.y0; y <= b.y1; ++y) {
            // On leaving here the rows above y have their new velocity and saved copy, and the
            // rest are unchanged.
            if (Interrupted(InterruptDue()))
                return;
            for (int x = b.x0; x <= b.x1; ++x) {
                const std::int64_t c = y * W + x;
                if (cm[c] != 0)
                    cell(c, x, y, &random);
            }
            save_row(saved, y * W, b.x0, b.x1, vec, eight, false);
        }
        return;
    }

    // The vector loops have no spread term, so any radius above zero leaves the whole row to the
    // scalar cell.
    const bool vec2 = vec && R <= 0;
    const auto forceRow = [&](int y) __attribute__((always_inline))
    {
        // Does a row's forces in the widest form available and then saves its velocity. It may run
        // only after no smoothing needs this row's old U and V any more.
        const std::int64_t row = y * W;
        int x = b.x0;
        if (vec2 && eight)
            x = force_row8(planes, W, row, x, b.x1);
        if (vec2) {
            const V4 limit = set1(massLimit), dUV = set1(diffuseUV), plaster = set1(plasterLimit);
            const V4 gMax = set1(maxDiffuseUV), gMin = set1(-maxDiffuseUV);
            const V4 ps = set1(paintStruct), psMax = set1(paintStructMax), psMin = set1(-paintStructMax);
            const V4 inv255 = set1(kInv255), paperK = set1(paperStruct), five = set1(5.0f);
            const V4 lowMass = set1(0.2f);
            const bool usePaint = paintStruct > 0.0f, usePaper = paperStruct > 0.0f;
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const V4 marked = marked_mask(cm + c);
                if (!any(marked))
                    continue;
                const V4 m = ld(mass + c);
                const V4 wet = _mm_cmpgt_ps(m, limit);
                // The choice between scratch and plane must use the same limit as smoothRow, which
                // filled only the wet lanes.
                V4 u = sel(wet, ld(T1 + c), ld(U + c));
                V4 v = sel(wet, ld(T2 + c), ld(V + c));
                const V4 mx = _mm_mul_ps(_mm_sub_ps(ld(mass + c - 1), ld(mass + c + 1)), dUV);
                const V4 my = _mm_mul_ps(_mm_sub_ps(ld(mass + c - W), ld(mass + c + W)), dUV);
                // As the scalar cell: the gradient clamped, a fifth of the forces on deep water.
                const V4 share = sel(wet, set1(0.2f), set1(1.0f));
                u = _mm_add_ps(u, _mm_mul_ps(share, _mm_min_ps(_mm_max_ps(mx, gMin), gMax)));
                v = _mm_add_ps(_mm_mul_ps(share, _mm_min_ps(_mm_max_ps(my, gMin), gMax)), v);
                const V4 s = _mm_add_ps(ld(dA + c), ld(mA + c));
                const V4 heavy = _mm_cmpge_ps(s, plaster);
                const V4 light = _mm_cmplt_ps(s, plaster);
                // The reliefs of both branches start from this u and v; a lane that neither mask
                // selects passes through unchanged.
                V4 nu = u, nv = v;
                if (usePaint && any(heavy)) {
                    const V4 a = ld(mA + c);
                    const V4 gx = _mm_min_ps(
                        _mm_max_ps(_mm_mul_ps(relief4(ld(mA + c - 1), a, ld(mA + c + 1)), ps), psMin), psMax);
                    const V4 gy = _mm_min_ps(
                        _mm_max_ps(_mm_mul_ps(relief4(ld(mA + c - W), a, ld(mA + c + W)), ps), psMin), psMax);
                    nu = sel(heavy, _mm_add_ps(u, _mm_mul_ps(share, gx)), nu);
                    nv = sel(heavy, _mm_add_ps(v, _mm_mul_ps(share, gy)), nv);
                }
                if (usePaper && any(light)) {
                    const V4 pc = ld(paper + c);
                    const V4 gx = _mm_mul_ps(relief4(ld(paper + c - 1), pc, ld(paper + c + 1)), inv255);
                    const V4 gy = _mm_mul_ps(relief4(ld(paper + c - W), pc, ld(paper + c + W)), inv255);
                    // m <= 0.2 in double is m < 0.2f in float.
                    const V4 kk = _mm_mul_ps(share, sel(_mm_cmplt_ps(m, lowMass),
                                                        _mm_mul_ps(paperK, _mm_mul_ps(five, m)), paperK));
                    nu = sel(light, _mm_add_ps(u, _mm_mul_ps(gx, kk)), nu);
                    nv = sel(light, _mm_add_ps(v, _mm_mul_ps(gy, kk)), nv);
                }
                u = nu;
                v = nv;
                if (tiltX != 0.0f)
                    u = _mm_add_ps(u, _mm_mul_ps(set1(tiltX), m));
                if (tiltY != 0.0f)
                    v = _mm_add_ps(v, _mm_mul_ps(set1(tiltY), m));
                const V4 f = ld(flow + c);
                u = _mm_mul_ps(u, f);
                v = _mm_mul_ps(v, f);
                V4 notOpen;
                const V4 sf = stencil_factor(stencils + c, &notOpen);
                if (any(notOpen)) {
                    u = sel(notOpen, _mm_mul_ps(u, sf), u);
                    v = sel(notOpen, _mm_mul_ps(v, sf), v);
                }
                st_where(U + c, marked, u);
                st_where(V + c, marked, v);
            }
        }
        // Takes the last cells, or the whole row if the vector loops did not run; the null
        // generator leaves out the jitter.
        for (; x <= b.x1; ++x) {
            const std::int64_t c = row + x;
            if (cm[c] != 0)
                cell(c, x, y, nullptr);
        }
        // Nothing reads the row's velocity or scratch again before the diffusion.
        save_row(saved, row, b.x0, b.x1, vec, eight, false);
    };
    if (fused) {
        // A row's forces change U and V, which the smoothing of the rows around it reads: they come
        // one row behind its smoothing, and the end rows of each band, which the neighbouring bands
        // read, are smoothed before any band changes a velocity.
        // Several bands per thread, taken as threads come free: a thread that loses its processor
        // holds back one band, not a whole share of the rows.
        std::atomic<bool> stopped{false};
        const int bands = fused_band_count(rows, team, 2);
        const auto bandRows = [&](int k, int& r0, int& r1) {
            // Bands meet without gap or overlap: 10 rows in 3 bands give 0..2, 3..5 and 6..9,
            // counted from the top of the box. The product is formed in 64 bits.
            r0 = b.y0 + int(std::int64_t(rows) * k / bands);
            r1 = b.y0 + int(std::int64_t(rows) * (k + 1) / bands) - 1;
        };
#pragma omp parallel num_threads(team)
        {
#pragma omp for schedule(dynamic, 1)
            // The barrier at the end of this loop is needed: no band may change a velocity before
            // every band's end rows are smoothed.
            for (int k = 0; k < bands; ++k) {
                int r0, r1;
                bandRows(k, r0, r1);
                // A band of one row is smoothed twice, with the same result, since U and V have
                // not changed yet.
                for (const int y : {r0, r1}) {
                    if (stopped.load(std::memory_order_relaxed))
                        break;
                    if (InterruptDue()) {
                        stopped.store(true);
                        break;
                    }
                    smoothRow(y);
                }
            }
#pragma omp for schedule(dynamic, 1) nowait
            for (int k = 0; k < bands; ++k) {
                int r0, r1;
                bandRows(k, r0, r1);
                // A stop seen by any thread keeps later bands from starting their forces.
                bool stop = stopped.load();
                // For a band 0..4, rows 0 and 4 are already smoothed; then come smooth 1, force 0,
                // smooth 2, force 1, smooth 3, force 2, and rows 3 and 4 get their forces after
                // the loop. Each row thus keeps its old velocity until the row below it is
                // smoothed.
                for (int y = r0 + 1; y < r1 && !stop; ++y) {
                    if (InterruptDue()) {
                        stop = true;
                        break;
                    }
                    smoothRow(y);
                    forceRow(y - 1);
                }
                // After a stop the last two rows get no forces either. Otherwise they follow here,
                // and the max keeps a one-row band from reaching into the band above.
                if (stop)
                    stopped.store(true);
                else
                    for (int y = std::max(r0, r1 - 1); y <= r1; ++y)
                        forceRow(y);
            }
        }
        Interrupted(stopped.load());
        return;
    }
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) reduction(|| : interrupted) if (Worth(b))
    // Rows are independent here: all smoothing is finished, and a row's forces read no velocity
    // but its own.
    for (int y = b.y0; y <= b.y1; ++y) {
        if (InterruptDue()) {
            interrupted = true;
            continue;
        }
        forceRow(y);
    }
    Interrupted(interrupted);
}

// Copies the marked cells' velocity as it stands now into the same scratch planes that
// AddVectVelocity fills row by row, replacing what they held there.
void FluidEngineSimdMP::SaveVelocity()
{
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    const SavePlanes planes{mU.get(), mV.get(), mTemp1.get(), mTemp2.get(), mChangeMap.get()};
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    // Streaming is decided for the whole box here. AddVectVelocity never asks for it, because its
    // rows are still in the caches when it saves them.
    const bool streaming = past_caches(b);
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (Worth(b))
    // Each row writes only its own cells of the scratch, so the rows need no order.
    for (int y = b.y0; y <= b.y1; ++y)
        save_row(planes, y * mGridWidth, b.x0, b.x1, vec, eight, streaming);
}
