// The SIMD+OpenMP engine's projection (ProjectVelocity): the pressure sweeps and the velocity they
// correct.
#include "core/parallel_team.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp_lanes.h"

#include "model/fluid/fluid_params.h"

#include <omp.h>

#include <atomic>
#include <thread>

namespace {

// Raw pointers into the engine's planes, owning nothing, so that the free AVX2 functions below can
// work on the same grid as ProjectVelocity. U, V and T1 are written through them; T2, flow, cm and
// the stencils are only read. A cell's index is y * W + x in all of them, and only cells with cm
// != 0 get a new pressure or velocity.
struct ProjectPlanes {
    float *U, *V, *T1;
    const float *T2, *flow;
    const std::int32_t* cm;
    const std::uint8_t* stencils;
};

// Adds and subtracts in the order of the scalar expression, left + up - down - right, so that a
// lane rounds like a cell of the scalar loop. Inflow counts as positive: a left U of 2 and a right
// U of 1, with V zero above and below, give 1.
FLUID_AVX2 inline V8 divergence8(const ProjectPlanes& p, std::int64_t c, std::int64_t W)
{
    return _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(ld8(p.U + c - 1), ld8(p.V + c - W)), ld8(p.V + c + W)),
                         ld8(p.U + c + 1));
}
// The divergence is loaded for all eight lanes before the mask picks, so the rows above and below
// n must exist even where T2 is the value taken. Lanes cleared in the mask "in" lie outside the
// box and fall back to T2 whatever their mark says.
FLUID_AVX2 inline V8 around8(const ProjectPlanes& p, std::int64_t n, std::int64_t W, V8 in)
{
    return sel8(_mm256_and_ps(in, marked_mask8(p.cm + n)), divergence8(p, n, W), ld8(p.T2 + n));
}
// (a + 0.25 b) 0.25 in double, lane by lane.
FLUID_AVX2 inline V8 pressure8(V8 a, V8 b)
{
    // Two pressure sweeps from zero in closed form, each reading only values from before it: the
    // first would leave a quarter of its divergence in each cell, the second takes a quarter of
    // the cell's divergence plus its neighbours' quarters. With a = 1 and b = 2 that is (1 + 0.5)
    // 0.25 = 0.375. Only the final value is rounded to float, as in the scalar loop.
    const __m256d quarter = _mm256_set1_pd(0.25);
    const __m256d alo = _mm256_cvtps_pd(_mm256_castps256_ps128(a)),
                  ahi = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    const __m256d blo = _mm256_cvtps_pd(_mm256_castps256_ps128(b)),
                  bhi = _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1));
    const __m128 lo =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(alo, _mm256_mul_pd(quarter, blo)), quarter));
    const __m128 hi =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(ahi, _mm256_mul_pd(quarter, bhi)), quarter));
    return _mm256_set_m128(hi, lo);
}

// The one-cycle pressure of ProjectVelocity's four-cell loop, eight cells at a time, over the cells
// x.. of row y of box b; returns the first cell it left.
FLUID_AVX2 int pressure_row8(const ProjectPlanes& p, std::int64_t W, const BoundingBox<int>& b, int y, int x)
{
    const std::int64_t row = y * W;
    // On the box's edge the row beyond gives plain T2; calling around8 for it would also load V
    // one row further out.
    const bool upIn = y > b.y0, downIn = y < b.y1;
    const V8 every = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const V8 notFirst = _mm256_castsi256_ps(_mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1));
    const V8 notLast = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0));
    for (; x + 7 <= b.x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(p.cm + c);
        if (!any8(marked))
            continue;
        // Lane 0 of the first block has its left neighbour at b.x0 - 1, and lane 7 of a block
        // ending at b.x1 has its right one at b.x1 + 1. Both lie outside the box and must give T2
        // even when marked. With x0 = 3 and x1 = 12 the only block covers 3..10: lane 0 is masked
        // on the left, nothing on the right, and 11 is returned.
        const V8 leftIn = x > b.x0 ? every : notFirst;
        const V8 rightIn = x + 7 < b.x1 ? every : notLast;
        const V8 up = upIn ? around8(p, c - W, W, every) : ld8(p.T2 + c - W);
        const V8 down = downIn ? around8(p, c + W, W, every) : ld8(p.T2 + c + W);
        // Left, right, up, down, the order of the narrower loops: float sums depend on it in their
        // last bits.
        const V8 n = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(around8(p, c - 1, W, leftIn), around8(p, c + 1, W, rightIn)), up),
            down);
        st8_where(p.T1 + c, marked, pressure8(divergence8(p, c, W), n));
    }
    return x;
}

// What the cells b.x0 - 1 .. b.x1 + 1 of row y give the pressure of the cells around them: their
// divergence where they are marked and in the box, Temp2 elsewhere, into d.
FLUID_AVX2 void neighbour_row8(const ProjectPlanes& p, std::int64_t W, const BoundingBox<int>& b, int y,
                               float* d)
{
    // Slot i of d stands for column b.x0 - 1 + i, so d must hold b.x1 - b.x0 + 3 floats. For x0 =
    // 10 and x1 = 20 that is 13, with slot 0 for column 9 and slot 12 for column 21.
    const std::int64_t c0 = y * W + b.x0 - 1;
    const int n = b.x1 - b.x0 + 3;
    // A row outside the box counts as unmarked throughout, and working out its divergence would
    // read a row further out still.
    if (y < b.y0 || y > b.y1) {
        std::memcpy(d, p.T2 + c0, std::size_t(n) * sizeof(float));
        return;
    }
    d[0] = p.T2[c0];
    d[n - 1] = p.T2[c0 + n - 1];
    int i = 1;
    // Stops short of slot n - 1: a vector over it would put a divergence there whenever column
    // b.x1 + 1 is marked, though that column is outside the box.
    for (; i + 8 <= n - 1; i += 8) {
        const std::int64_t c = c0 + i;
        _mm256_storeu_ps(d + i, sel8(marked_mask8(p.cm + c), divergence8(p, c, W), ld8(p.T2 + c)));
    }
    for (; i < n - 1; ++i) {
        const std::int64_t c = c0 + i;
        d[i] = p.cm[c] != 0 ? p.U[c - 1] + p.V[c - W] - p.V[c + W] - p.U[c + 1] : p.T2[c];
    }
}

// pressure_row8 with the neighbours' parts from neighbour_row8 of rows y - 1 (up), y (mid) and
// y + 1 (down), so that each divergence is worked out once.
FLUID_AVX2 int pressure_rows8(const ProjectPlanes& p, std::int64_t W, const BoundingBox<int>& b, int y, int x,
                              const float* up, const float* mid, const float* down)
{
    const std::int64_t row = y * W;
    for (; x + 7 <= b.x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(p.cm + c);
        if (!any8(marked))
            continue;
        // The marked cells' own parts are their divergences.
        const int i = x - b.x0 + 1;
        // Slot i is the block's first cell, so the loads one slot to either side are its left and
        // right neighbours. The last slot read, i + 8, is at most b.x1 - b.x0 + 2, the end of the
        // buffer. The edge slots already hold T2, so the box's sides need no masks here.
        const V8 n = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(ld8(mid + i - 1), ld8(mid + i + 1)), ld8(up + i)), ld8(down + i));
        st8_where(p.T1 + c, marked, pressure8(ld8(mid + i), n));
    }
    return x;
}

// a - f b in double, lane by lane, f already in double.
FLUID_AVX2 inline V8 less_product8(V8 a, __m256d flo, __m256d fhi, V8 b)
{
    const __m256d alo = _mm256_cvtps_pd(_mm256_castps256_ps128(a)),
                  ahi = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    const __m256d blo = _mm256_cvtps_pd(_mm256_castps256_ps128(b)),
                  bhi = _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1));
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(ahi, _mm256_mul_pd(fhi, bhi))),
                           _mm256_cvtpd_ps(_mm256_sub_pd(alo, _mm256_mul_pd(flo, blo))));
}

// ProjectVelocity's four-cell velocity update, eight cells at a time, over the cells x..x1 of row y;
// raises the row's reach and returns the first cell it left.
FLUID_AVX2 int project_row8(const ProjectPlanes& p, std::int64_t W, int y, int x, int x1, float force,
                            float traceForce, float* rowX, float* rowY)
{
    const std::int64_t row = y * W;
    const __m256d cd = _mm256_set1_pd(double(force));
    const V8 tf = set8(traceForce), signBit = set8(-0.0f);
    V8 top = _mm256_setzero_ps(), side = _mm256_setzero_ps();
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(p.cm + c);
        V8 f = ld8(p.flow + c);
        V8 notOpen;
        const V8 sf = stencil_factor8(p.stencils + c, &notOpen);
        f = sel8(notOpen, _mm256_mul_ps(f, sf), f);
        // Flow times force stays in double and serves both components. The pressure difference is
        // taken in float and only then widened, as in the scalar loop.
        const __m256d flo = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(f)), cd);
        const __m256d fhi = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)), cd);
        const V8 newU =
            less_product8(ld8(p.U + c), flo, fhi, _mm256_sub_ps(ld8(p.T1 + c + 1), ld8(p.T1 + c - 1)));
        const V8 newV =
            less_product8(ld8(p.V + c), flo, fhi, _mm256_sub_ps(ld8(p.T1 + c + W), ld8(p.T1 + c - W)));
        // Writing in place is possible because a cell reads only its own U and V; from its
        // neighbours it takes the pressure alone.
        st8_where(p.U + c, marked, newU);
        st8_where(p.V + c, marked, newV);
        // NaN lanes do not raise the maximum: they are held in place.
        top = _mm256_max_ps(_mm256_and_ps(_mm256_andnot_ps(signBit, _mm256_mul_ps(newV, tf)), marked), top);
        side = _mm256_max_ps(_mm256_and_ps(_mm256_andnot_ps(signBit, _mm256_mul_ps(newU, tf)), marked), side);
    }
    alignas(32) float lanes[8], sides[8];
    _mm256_store_ps(lanes, top);
    _mm256_store_ps(sides, side);
    for (int l = 0; l < 8; ++l) {
        *rowY = vmax(lanes[l], *rowY);
        *rowX = vmax(sides[l], *rowX);
    }
    return x;
}

} // namespace

// Builds a pressure in Temp1 from the divergence of U and V over the marked cells of the active
// box, then subtracts its slope from the velocity. One cycle uses the closed form in pressureRow;
// more cycles keep the divergence in Temp2 and sweep Temp1 in place. An interruption returns
// early: the velocity may then be changed in some rows only, and the trace reach is not set.
void FluidEngineSimdMP::ProjectVelocity()
{
    const FluidParams& p = *mpParams;
    const int N = p.projectCycles;
    const BoundingBox<int> b = mActiveBox;
    if (N < 1 || b.IsEmpty())
        return;
    const std::int64_t W = mGridWidth;
    float *U = mU.get(), *V = mV.get(), *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const float* flow = mFlow.get();
    const std::int32_t* cm = mChangeMap.get();
    const std::uint8_t* stencils = mStencils.get();
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    const ProjectPlanes planes{U, V, T1, T2, flow, cm, stencils};
    bool interrupted = false;

    const int rows = b.y1 - b.y0 + 1;
    // A box that Worth turns down gets a team of one, and four rows are then enough for the fused
    // pass. With eight threads it takes 32 rows; a box of 31 goes through separate pressure and
    // update loops.
    const int team = Worth(b) ? std::max(1, omp_get_max_threads()) : 1;
    // One pressure cycle on bands of at least four rows runs with the velocity update, row by row.
    const bool fused = N == 1 && rows >= 4 * team;
    // The divergence of a cell and of its four neighbours straight from U and V, so that the
    // pressure needs no pass of its own; a neighbour outside the marked box keeps Temp2.
    const auto divergence = [&](std::int64_t c) __attribute__((always_inline))
    {
        return U[c - 1] + V[c - W] - V[c + W] - U[c + 1];
    };
    const auto div4 = [&](std::int64_t c) __attribute__((always_inline))
    {
        return _mm_sub_ps(_mm_sub_ps(_mm_add_ps(ld(U + c - 1), ld(V + c - W)), ld(V + c + W)), ld(U + c + 1));
    };
    // parts: the neighbour rows y - 1, y, y + 1 from neighbour_row8, or null.
    const auto pressureRow = [&](int y, const float* const* parts) __attribute__((always_inline))
    {
        const std::int64_t row = y * W;
        const bool upIn = y > b.y0, downIn = y < b.y1;
        int x = b.x0;
        // The wide functions stop where fewer than eight cells are left, and the loops below go on
        // from the x they return. Those read U and V directly even when parts are given, so the
        // two rows above and the two below y must still hold the old velocity when this runs.
        if (eight && parts)
            x = pressure_rows8(planes, W, b, y, x, parts[0], parts[1], parts[2]);
        else if (eight)
            x = pressure_row8(planes, W, b, y, x);
        if (vec) {
            const __m128d quarter = _mm_set1_pd(0.25);
            const V4 every = _mm_castsi128_ps(_mm_set1_epi32(-1));
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const V4 marked = marked_mask(cm + c);
                if (!any(marked))
                    continue;
                const V4 leftIn = x > b.x0 ? every : _mm_castsi128_ps(_mm_setr_epi32(0, -1, -1, -1));
                const V4 rightIn = x + 3 < b.x1 ? every : _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
                const auto around = [&](std::int64_t n, V4 in) __attribute__((always_inline))
                {
                    return sel(_mm_and_ps(in, marked_mask(cm + n)), div4(n), ld(T2 + n));
                };
                // Rows outside the box are not even read: the grid may end there.
                const V4 up = upIn ? around(c - W, every) : ld(T2 + c - W);
                const V4 down = downIn ? around(c + W, every) : ld(T2 + c + W);
                const V4 n = _mm_add_ps(
                    _mm_add_ps(_mm_add_ps(around(c - 1, leftIn), around(c + 1, rightIn)), up), down);
                const D2 dd = wide(div4(c)), dn = wide(n);
                D2 r;
                r.lo = _mm_mul_pd(_mm_add_pd(dd.lo, _mm_mul_pd(quarter, dn.lo)), quarter);
                r.hi = _mm_mul_pd(_mm_add_pd(dd.hi, _mm_mul_pd(quarter, dn.hi)), quarter);
                st_where(T1 + c, marked, narrow(r));
            }
        }
        for (; x <= b.x1; ++x) {
            const std::int64_t c = row + x;
            if (cm[c] == 0)
                continue;
            const auto around = [&](std::int64_t nb, bool in) {
                return in && cm[nb] != 0 ? divergence(nb) : T2[nb];
            };
            const float n = around(c - 1, x > b.x0) + around(c + 1, x < b.x1) + around(c - W, upIn) +
                            around(c + W, downIn);
            T1[c] = float((double(divergence(c)) + 0.25 * double(n)) * 0.25);
        }
    };
    // The loop ends with a barrier, so the whole pressure is done before the update loop further
    // down changes any velocity it reads.
    if (N == 1 && !fused) {
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) reduction(|| : interrupted) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            if (InterruptDue()) {
                // A worksharing loop cannot be left with break, so the row is skipped and the
                // reduction carries the flag of whichever thread raised it to the check after the
                // loops.
                interrupted = true;
                continue;
            }
            pressureRow(y, nullptr);
        }
    }
    // With several cycles the divergence is stored once, in Temp2, and Temp1 starts from zero,
    // both in marked cells only. Unmarked cells keep their Temp1, which the sweeps read as a fixed
    // boundary value.
    if (N != 1) {
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) reduction(|| : interrupted) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            if (InterruptDue()) {
                interrupted = true;
                continue;
            }
            const std::int64_t row = y * W;
            int x = b.x0;
            if (vec) {
                for (; x + 3 <= b.x1; x += 4) {
                    const std::int64_t c = row + x;
                    const V4 marked = marked_mask(cm + c);
                    const V4 d = _mm_sub_ps(
                        _mm_sub_ps(_mm_add_ps(ld(U + c - 1), ld(V + c - W)), ld(V + c + W)), ld(U + c + 1));
                    st_where(T2 + c, marked, d);
                    if (N != 1)
                        st_where(T1 + c, marked, _mm_setzero_ps());
                }
            }
            for (; x <= b.x1; ++x) {
                const std::int64_t c = row + x;
                if (cm[c] == 0)
                    continue;
                T2[c] = U[c - 1] + V[c - W] - V[c + W] - U[c + 1];
                if (N != 1)
                    T1[c] = 0.0f;
            }
        }
        if (Interrupted(interrupted))
            return;

        // The sweeps run in place on one thread, because each cell uses what this sweep has just
        // given its left and upper neighbours. With a divergence of 1 in two marked cells side by
        // side and zeros elsewhere, the first sweep gives 0.25 and then (0.25 + 1) 0.25 = 0.3125.
        // Sharing the rows among threads or lanes would change the result. N = 3 makes six sweeps.
        for (int sweep = 0; sweep < 2 * N && !interrupted; ++sweep) {
            for (int y = b.y0; y <= b.y1; ++y) {
                if (InterruptDue()) {
                    interrupted = true;
                    break;
                }
                for (int x = b.x0; x <= b.x1; ++x) {
                    const std::int64_t c = y * W + x;
                    if (cm[c] != 0)
                        T1[c] = (T1[c - 1] + T1[c + 1] + T2[c] + T1[c - W] + T1[c + W]) * 0.25f;
                }
            }
        }
    }
    // Up to here only the scratch planes have been written, so returning now leaves the velocity
    // as it was.
    if (Interrupted(interrupted))
        return;

    // The pressure difference between the cells on either side spans two cells; the half makes it
    // a slope per cell.
    const float force = p.projectForce * 0.5f;
    // The transport that follows traces back by these velocities; how far up or down they reach
    // comes along.
    const float traceForce = p.force;
    // The new velocity of row y, and its reach.
    const auto updateRow = [&](int y, float& rowX, float& rowY) __attribute__((always_inline))
    {
        const std::int64_t row = y * W;
        int x = b.x0;
        if (eight)
            x = project_row8(planes, W, y, x, b.x1, force, traceForce, &rowX, &rowY);
        if (vec) {
            const __m128d cd = _mm_set1_pd(double(force));
            const V4 tf = set1(traceForce), signBit = set1(-0.0f);
            V4 top = _mm_setzero_ps(), side = _mm_setzero_ps();
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const V4 marked = marked_mask(cm + c);
                V4 f = ld(flow + c);
                V4 notOpen;
                const V4 sf = stencil_factor(stencils + c, &notOpen);
                f = sel(notOpen, _mm_mul_ps(f, sf), f);
                const D2 fd = wide(f);
                const D2 fc = {_mm_mul_pd(fd.lo, cd), _mm_mul_pd(fd.hi, cd)};
                const D2 dx = wide(_mm_sub_ps(ld(T1 + c + 1), ld(T1 + c - 1)));
                const D2 dy = wide(_mm_sub_ps(ld(T1 + c + W), ld(T1 + c - W)));
                const D2 u = wide(ld(U + c)), v = wide(ld(V + c));
                const D2 nu = {_mm_sub_pd(u.lo, _mm_mul_pd(fc.lo, dx.lo)),
                               _mm_sub_pd(u.hi, _mm_mul_pd(fc.hi, dx.hi))};
                const D2 nv = {_mm_sub_pd(v.lo, _mm_mul_pd(fc.lo, dy.lo)),
                               _mm_sub_pd(v.hi, _mm_mul_pd(fc.hi, dy.hi))};
                const V4 newU = narrow(nu), newV = narrow(nv);
                st_where(U + c, marked, newU);
                st_where(V + c, marked, newV);
                // NaN lanes do not raise the maximum: they are held in place.
                top = _mm_max_ps(_mm_and_ps(_mm_andnot_ps(signBit, _mm_mul_ps(newV, tf)), marked), top);
                side = _mm_max_ps(_mm_and_ps(_mm_andnot_ps(signBit, _mm_mul_ps(newU, tf)), marked), side);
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
            float f = flow[c];
            // A stencil of 255 leaves the flow untouched without a multiplication. A stencil of 0
            // makes the factor 0, so the cell keeps its velocity but still counts for the reach.
            if (stencils[c] != 255)
                f = f * (float(stencils[c]) * kInv255);
            const double fc = double(f) * double(force);
            U[c] = float(double(U[c]) - fc * double(T1[c + 1] - T1[c - 1]));
            V[c] = float(double(V[c]) - fc * double(T1[c + W] - T1[c - W]));
            rowY = vmax(std::fabs(V[c] * traceForce), rowY);
            rowX = vmax(std::fabs(U[c] * traceForce), rowX);
        }
    };
    // Called once, ahead of both branches, before any thread notes the reach of a row.
    PrepareRowReach();
    float maxDx = 0.0f, maxDy = 0.0f;
    if (fused) {
        // Several bands per thread, taken as threads come free: a thread that loses its processor
        // holds back one band, not a whole share of the rows.
        std::atomic<bool> stopped{false};
        const int bands = fused_band_count(rows, team, 4);
        const auto bandRows = [&](int k, int& r0, int& r1) {
            // Rounding down on both ends leaves no gap and no overlap: 13 rows in 3 bands become
            // 0..3, 4..7 and 8..12. The product is taken in 64 bits so that it cannot overflow.
            r0 = b.y0 + int(std::int64_t(rows) * k / bands);
            r1 = b.y0 + int(std::int64_t(rows) * (k + 1) / bands) - 1;
        };
#pragma omp parallel num_threads(team) reduction(max : maxDx, maxDy)
        {
#pragma omp for schedule(dynamic, 1)
            for (int k = 0; k < bands; ++k) {
                int r0, r1;
                bandRows(k, r0, r1);
                // The pressure of the two rows at either edge of a band reads velocities of the
                // neighbouring bands, so it is worked out for all bands before any update starts;
                // the barrier at the end of this loop keeps the passes apart. A band needs at
                // least four rows, or a row would come up twice.
                for (const int y : {r0, r0 + 1, r1 - 1, r1}) {
                    if (stopped.load(std::memory_order_relaxed))
                        break;
                    if (InterruptDue()) {
                        stopped.store(true);
                        break;
                    }
                    pressureRow(y, nullptr);
                }
            }
            // Inside the region maxDx and maxDy are the thread's own copies, joined by the
            // reduction at its end, so no lock is needed here.
            const auto finish = [&](int y) {
                float rowX = 0.0f, rowY = 0.0f;
                updateRow(y, rowX, rowY);
                NoteRowReach(y, rowX, rowY);
                maxDx = vmax(rowX, maxDx);
                maxDy = vmax(rowY, maxDy);
            };
            // The neighbour parts of three rows in turn; a row's part is worked out before the
            // update of the row above it changes the velocity it reads.
            const std::size_t span = std::size_t(b.x1 - b.x0 + 3);
            std::vector<float> ring(eight ? 3 * span : 0);
            // Three rows in sequence fall into different slots: at y = 7, rows 6, 7 and 8 use
            // slots 0, 1 and 2, and at y = 8 row 9 replaces row 6, which is no longer needed. The
            // ring is declared inside the parallel region, so each thread has its own.
            const auto part = [&](int y) { return ring.data() + std::size_t(y % 3) * span; };
#pragma omp for schedule(dynamic, 1) nowait
            for (int k = 0; k < bands; ++k) {
                int r0, r1;
                bandRows(k, r0, r1);
                // If the edge pass was stopped, every band sees it here, and no update runs on
                // edge pressures that were not worked out.
                bool stop = stopped.load();
                // The main loop adds row y + 1 itself, so before its first round, at y = r0 + 2,
                // only rows r0 + 1 and r0 + 2 have to be ready.
                if (eight && !stop)
                    for (int y = r0 + 1; y <= std::min(r0 + 2, r1 - 1); ++y)
                        neighbour_row8(planes, W, b, y, part(y));
                for (int y = r0 + 2; y <= r1 - 2 && !stop; ++y) {
                    if (InterruptDue()) {
                        stop = true;
                        break;
                    }
                    if (eight) {
                        neighbour_row8(planes, W, b, y + 1, part(y + 1));
                        const float* const parts[3] = {part(y - 1), part(y), part(y + 1)};
                        pressureRow(y, parts);
                    } else {
                        pressureRow(y, nullptr);
                    }
                    // The update trails by two rows: the pressure of row y still reads V of row y
                    // - 2, and the update of y - 2 needs the pressure of y - 1. A band 0..4 works
                    // out row 2 and finishes row 0 here; rows 1..4 are finished after the loop,
                    // when all their pressures are known.
                    finish(y - 2);
                }
                if (stop)
                    stopped.store(true);
                else
                    for (int y = r1 - 3; y <= r1; ++y)
                        finish(y);
            }
        }
        interrupted = stopped.load();
    } else
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) reduction(||                                   \
                                                                        : interrupted)                       \
    reduction(max                                                                                            \
              : maxDx, maxDy) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            // The pressure is complete by now, and no row's update reads what another row's update
            // writes, so the rows may run in any order.
            if (InterruptDue()) {
                interrupted = true;
                continue;
            }
            float rowX = 0.0f, rowY = 0.0f;
            updateRow(y, rowX, rowY);
            NoteRowReach(y, rowX, rowY);
            maxDx = vmax(rowX, maxDx);
            maxDy = vmax(rowY, maxDy);
        }
    if (Interrupted(interrupted))
        return;
    // Set only once all rows are updated: a maximum over part of them could be too small for the
    // transport.
    mMaxTraceX = maxDx;
    mMaxTraceY = maxDy;
    mTraceReachKnown = true;
}
