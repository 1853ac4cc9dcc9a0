#include "model/brush_engines/brush_aquarelle_engine_simd_mp.h"

#include "model/brush_engines/brush_aquarelle_prerend_engine.h"
#include "model/fluid/fluid_params.h"

#include <omp.h>
#include <smmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using L = FluidEngine_LayerType;
using dab_plane::Index;

namespace {

using aquarelle_engine::kInv255;

int round_up4(int v)
{
    return (v + 3) & ~3;
}

// Rows by0..by1 split into contiguous blocks, one per thread; the first n mod t threads get one row
// more. Without `parallel` (small footprints) the rows run on the calling thread. A positive
// teamLimit replaces the limit below.
//
// The team takes at most half of the processors. A region ends only when its slowest thread is done,
// and the runtime's idle threads spin rather than sleep: with a thread on every processor, any other
// busy thread (the view, the interface, another program) parks one team member for a whole scheduler
// slice, and a dab of a few tens of microseconds takes milliseconds. Beyond half the processors a dab
// gains little anyway.
//
// Returns true when the region stalled: it took far longer than the calling thread's own rows, so some
// team member was kept off its processor.
template <class Row> bool for_rows(int by0, int by1, bool parallel, int teamLimit, const Row& row)
{
    const int n = by1 - by0 + 1;
    if (n <= 0)
        return false;
    int team = parallel ? omp_get_max_threads() : 1;
    if (team > 1 && teamLimit <= 0) {
        // Asks the system for the affinity mask each time; once is enough.
        static const int procs = omp_get_num_procs();
        team = std::min(team, procs / 2);
    } else if (team > 1) {
        team = std::min(team, teamLimit);
    }
    if (team <= 1) {
        for (int by = by0; by <= by1; ++by)
            row(by);
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::duration ownRows{};
#pragma omp parallel num_threads(team)
    {
        const int t = omp_get_num_threads();
        const int id = omp_get_thread_num();
        const int base = n / t, extra = n % t;
        const int first = by0 + id * base + std::min(id, extra);
        const int count = base + (id < extra ? 1 : 0);
        const Clock::time_point own = id == 0 ? Clock::now() : Clock::time_point();
        for (int by = first; by < first + count; ++by)
            row(by);
        if (id == 0)
            ownRows = Clock::now() - own;
    }
    const Clock::duration region = Clock::now() - start;
    return region > 3 * ownRows + std::chrono::microseconds(300);
}

// The SIMD footprint: the square clamped to the canvas cells, then the open disc.
struct SimdFootprint {
    int r = 0;
    float rr = 0.0f;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
    bool Inside(int dx, int dy) const { return rr - float(dx * dx + dy * dy) > 0.0f; }
    // Calls cell(dx, dy, c) for the cells of the disc around (x, y), row by row: offset from the
    // centre and grid index on a grid of width W.
    template <class Cell> void ForEachCell(int x, int y, std::int64_t W, const Cell& cell) const
    {
        for (int gy = y0; gy <= y1; ++gy)
            for (int gx = x0; gx <= x1; ++gx)
                if (Inside(gx - x, gy - y))
                    cell(gx - x, gy - y, std::int64_t(gy) * W + gx);
    }
};
SimdFootprint simd_footprint(const FluidEngine& fe, int x, int y, float radius)
{
    SimdFootprint f;
    f.r = int(engine_clamp_radius(radius));
    f.rr = float(f.r * f.r);
    f.x0 = x - f.r;
    f.y0 = y - f.r;
    f.x1 = x + f.r;
    f.y1 = y + f.r;
    engine_clamp_to_layer(fe, f.x0, f.y0, f.x1, f.y1);
    return f;
}

// The footprint of cells a dab writes, reported to the engine as changed (its step searches for wet
// cells from there, and fluid undo saves what the steps report).
SimdFootprint written_footprint(FluidEngine& fe, int x, int y, float radius)
{
    const SimdFootprint f = simd_footprint(fe, x, y, radius);
    if (!f.Empty())
        fe.AddChangedBox(f.x0, f.y0, f.x1, f.y1);
    return f;
}

// The stencil of a cell as a factor of what a brush writes there: 1 free (exactly, so free cells keep
// their bytes), 0 blocked, between for a partly covering stencil; 1 without a stencils layer.
struct StencilFactors {
    explicit StencilFactors(FluidEngine* fe)
        : layer(engine_byte_layer(fe, FluidEngine_LayerType::Stencils, 0))
    {
    }
    float operator()(std::int64_t c) const
    {
        if (!layer)
            return 1.0f;
        const int s = layer.GetInt(c);
        return s == 255 ? 1.0f : float(s) / 255.0f;
    }
    EngineByteLayer layer;
};

const FluidParams& params_of(const FluidEngine* fe)
{
    static const FluidParams defaults;
    return fe->mpParams ? *fe->mpParams : defaults;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Paint engine

namespace {

const __m128 kZero4 = _mm_setzero_ps();

// How much a wet deposit's weight raises its cell's flow level (a deposit of two fifths wets it fully).
// Stronger, a stray dab beyond the stroke dries with a rim of its own, not as a soft fringe.
constexpr float kPaintWetting = 2.5f;

// Four table entries.
inline __m128 gather4(const float* table, __m128i i)
{
    return _mm_setr_ps(table[_mm_cvtsi128_si32(i)], table[_mm_extract_epi32(i, 1)],
                       table[_mm_extract_epi32(i, 2)], table[_mm_extract_epi32(i, 3)]);
}

// engine_weight of four amounts: 0 at or below 0 and for NaN, T[trunc a] below 3000, 1 from there on.
inline __m128 weight4(__m128 a)
{
    const __m128 top = _mm_set1_ps(3000.0f);
    const __m128 inTable = _mm_and_ps(_mm_cmpgt_ps(a, kZero4), _mm_cmplt_ps(a, top));
    const __m128 full = _mm_and_ps(_mm_cmpge_ps(a, top), _mm_set1_ps(1.0f));
    // Bare cells (T[0] is 0) and full ones need no table.
    if (_mm_movemask_ps(inTable) == 0)
        return full;
    const __m128 t = _mm_and_ps(gather4(gAmountToOpacity, _mm_cvttps_epi32(_mm_and_ps(a, inTable))), inTable);
    return _mm_or_ps(t, full);
}

// engine_amount_of_fraction of four fractions: I[0] unless v > 0, I[trunc(v * 3000)], I[3000] on top.
inline __m128 amount4(__m128 v)
{
    const __m128 pos = _mm_cmpgt_ps(v, kZero4);
    const __m128 s = _mm_mul_ps(v, _mm_set1_ps(3000.0f));
    const __m128 top = _mm_and_ps(_mm_cmpge_ps(s, _mm_set1_ps(3000.0f)), pos);
    __m128i i = _mm_cvttps_epi32(_mm_and_ps(s, _mm_andnot_ps(top, pos)));
    i = _mm_blendv_epi8(i, _mm_set1_epi32(3000), _mm_castps_si128(top));
    return gather4(gOpacityToAmount, i);
}

inline __m128 select4(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_blendv_ps(no, yes, mask);
}

// The stencils of four cells as factors 0..1 (255 free, 0 blocked); all free without a stencils layer.
inline __m128 stencil4(const std::uint8_t* stencils, std::int64_t c)
{
    if (!stencils)
        return _mm_set1_ps(1.0f);
    std::int32_t bytes;
    std::memcpy(&bytes, stencils + c, sizeof bytes);
    const __m128 v = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
    // 255 gives exactly 1, so free cells keep their bytes.
    return _mm_div_ps(v, _mm_set1_ps(255.0f));
}

// Lanes bx..bx+3 that lie in lo..hi.
inline __m128 lanes_within(int bx, int lo, int hi)
{
    const __m128i lane = _mm_add_epi32(_mm_set1_epi32(bx), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i in = _mm_and_si128(_mm_cmpgt_epi32(lane, _mm_set1_epi32(lo - 1)),
                                     _mm_cmplt_epi32(lane, _mm_set1_epi32(hi + 1)));
    return _mm_castsi128_ps(in);
}

// A layer as one float per cell, or null. The engine works on the SIMD fluid engine's planes; on a
// fluid engine with other cells its stages find nothing to work on.
float* float_plane(FluidEngine* fe, FluidEngine_LayerType::Enum type, int hint)
{
    return fe->GetLayerCellType(type) == FluidEngine_CellType::Float
               ? static_cast<float*>(fe->GetLayer(type, hint))
               : nullptr;
}

} // namespace

// One dab's work on the rows of its footprint. Every stage of a row reads and writes only that row's
// plane cells and grid cells, so the stages may run row after row and rows on any thread: the bytes
// are those of the stages run one after the other over the whole footprint.
struct BrushAquarellePaintEngineSimdMP::RowWork {
    Footprint f;
    int x = 0, y = 0;
    std::int64_t W = 0;
    bool refill = false, pickUp = false, deposit = false, push = false;
    float* X[3] = {nullptr, nullptr, nullptr};
    const float* line = nullptr;
    // The SIMD fluid engine's planes.
    float* dens[3] = {nullptr, nullptr, nullptr};
    float* mid[3] = {nullptr, nullptr, nullptr};
    float *densA = nullptr, *midA = nullptr, *mass = nullptr, *flow = nullptr, *paper = nullptr;
    float *u = nullptr, *v = nullptr;
    std::int32_t* changeMap = nullptr;
    // The stencils (null: every cell free); a blocked cell takes no paint, water or push.
    const std::uint8_t* stencils = nullptr;
    // Refill.
    float refillKeep = 0.0f, refillColour[3] = {0.0f, 0.0f, 0.0f};
    // Pick-up.
    float keep = 1.0f, midRatio = 0.0f;
    // Deposit.
    float plaster = 0.0f, paperOffset = 0.0f, paperContrast = 0.0f, massMax = 0.0f, opacity = 0.0f,
          addWater = 0.0f;
    // Velocity.
    float spread = 0.0f, fx = 0.0f, fy = 0.0f;

    std::int64_t Cells() const { return std::int64_t(f.bx1 - f.bx0 + 1) * (f.by1 - f.by0 + 1); }

    void Row(int by) const
    {
        if (refill)
            RefillRow(by);
        if (pickUp)
            PickUpRow(by);
        if (deposit)
            DepositRow(by);
        if (push)
            PushRow(by);
    }

    void RefillRow(int by) const
    {
        const __m128 k = _mm_set1_ps(refillKeep);
        for (int ch = 0; ch < 3; ++ch) {
            float* row = X[ch] + Index(0, by);
            const float c = refillColour[ch];
            const __m128 c4 = _mm_set1_ps(c);
            int bx = f.readX0;
            for (; bx + 3 <= f.readX1; bx += 4)
                _mm_storeu_ps(row + bx, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(row + bx), k), c4));
            for (; bx <= f.readX1; ++bx)
                row[bx] = row[bx] * refillKeep + c;
        }
    }

    // Groups of four from bx0 rounded up; the last may reach three columns beyond bx1.
    void PickUpRow(int by) const
    {
        const std::int64_t rowCell = std::int64_t(y + by) * W + x;
        float *const rowX0 = X[0] + Index(0, by), *const rowX1 = X[1] + Index(0, by),
                     *const rowX2 = X[2] + Index(0, by);
        const float *const dens0 = dens[0], *const dens1 = dens[1], *const dens2 = dens[2];
        const float *const mid0 = mid[0], *const mid1 = mid[1], *const mid2 = mid[2];
        const float *const densA = this->densA, *const midA = this->midA;
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 keep4 = _mm_set1_ps(keep), share4 = _mm_set1_ps(1.0f - keep);
        const __m128 ratio4 = _mm_set1_ps(midRatio), tiny = _mm_set1_ps(0.000001f);
        for (int bx = f.pickX0; bx <= f.bx1; bx += 4) {
            const std::int64_t c = rowCell + bx;
            const __m128 wm = _mm_mul_ps(weight4(_mm_loadu_ps(midA + c)), ratio4);
            const __m128 wd = weight4(_mm_loadu_ps(densA + c));
            const __m128 s = _mm_add_ps(_mm_add_ps(wd, tiny), wm);
            // The hardware estimate refined once: 2e - e * e * s.
            const __m128 e = _mm_rcp_ps(s);
            const __m128 inv = _mm_sub_ps(_mm_add_ps(e, e), _mm_mul_ps(_mm_mul_ps(e, e), s));
            const __m128 cover = _mm_min_ps(one, s);
            const __m128 fk = _mm_add_ps(_mm_mul_ps(share4, _mm_sub_ps(one, cover)), keep4);
            const __m128 gi = _mm_mul_ps(_mm_sub_ps(one, fk), inv);
            const auto channel = [&](float* carriedRow, const float* midPlane, const float* densPlane) {
                const __m128 canvas = _mm_add_ps(_mm_mul_ps(wm, _mm_loadu_ps(midPlane + c)),
                                                 _mm_mul_ps(wd, _mm_loadu_ps(densPlane + c)));
                const __m128 carried = _mm_loadu_ps(carriedRow + bx);
                _mm_storeu_ps(carriedRow + bx, _mm_add_ps(_mm_mul_ps(fk, carried), _mm_mul_ps(gi, canvas)));
            };
            channel(rowX0, mid0, dens0);
            channel(rowX1, mid1, dens1);
            channel(rowX2, mid2, dens2);
        }
    }

    // Columns from the grid column that is a multiple of 4 at or left of bx0, up to bx1. The wet and
    // the dry deposit are lane selects: a lane takes the wet deposit, the dry one or neither.
    void DepositRow(int by) const
    {
        const std::int64_t rowCell = std::int64_t(y + by) * W + x;
        const float* rowL = line + Index(0, by);
        const float *const rowX0 = X[0] + Index(0, by), *const rowX1 = X[1] + Index(0, by),
                           *const rowX2 = X[2] + Index(0, by);
        float *const dens0 = dens[0], *const dens1 = dens[1], *const dens2 = dens[2];
        float *const mid0 = mid[0], *const mid1 = mid[1], *const mid2 = mid[2];
        float *const densA = this->densA, *const midA = this->midA, *const mass = this->mass;
        float *const flow = this->flow, *const paper = this->paper;
        std::int32_t* const changeMap = this->changeMap;
        const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
        const __m128 plaster4 = _mm_set1_ps(plaster), offset4 = _mm_set1_ps(paperOffset),
                     contrast4 = _mm_set1_ps(paperContrast);
        const __m128 opacity4 = _mm_set1_ps(opacity), addWater4 = _mm_set1_ps(addWater);
        const __m128 massMax4 = _mm_set1_ps(massMax);
        const __m128 allOn = _mm_castsi128_ps(_mm_set1_epi32(-1));
        const __m128 waterOn = addWater > 0.0f ? allOn : kZero4;
        const __m128 waterOff = addWater <= 0.0f ? allOn : kZero4;
        const bool flowUpdate = addWater > 0.0f;
        for (int bx = f.depositX0; bx <= f.bx1; bx += 4) {
            const std::int64_t c = rowCell + bx;
            const __m128 sf = stencil4(stencils, c);
            const __m128 active = _mm_and_ps(lanes_within(bx, f.depositX0, f.bx1), _mm_cmpgt_ps(sf, kZero4));
            if (_mm_movemask_ps(active) == 0)
                continue;
            const __m128i marks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(changeMap + c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(changeMap + c),
                             _mm_blendv_epi8(marks, _mm_set1_epi32(1), _mm_castps_si128(active)));
            const __m128 dA = _mm_loadu_ps(densA + c);
            const __m128 mA = _mm_loadu_ps(midA + c);
            const __m128 paperFactor =
                _mm_div_ps(_mm_add_ps(_mm_loadu_ps(paper + c), _mm_set1_ps(128.0f)), _mm_set1_ps(255.0f));
            const __m128 pp = select4(_mm_cmplt_ps(_mm_add_ps(dA, mA), plaster4), paperFactor, half);
            const __m128 Lq = _mm_mul_ps(_mm_loadu_ps(rowL + bx), sf);
            const __m128 raw = _mm_sub_ps(Lq, _mm_add_ps(offset4, _mm_mul_ps(contrast4, pp)));
            const __m128 rawPos = _mm_cmpgt_ps(raw, kZero4);
            const __m128 v = _mm_mul_ps(_mm_min_ps(one, raw), opacity4);
            const __m128 wetLayer = _mm_or_ps(waterOn, _mm_cmpgt_ps(dA, kZero4));
            const __m128 wet =
                _mm_and_ps(active, _mm_and_ps(_mm_and_ps(rawPos, wetLayer), _mm_cmpgt_ps(v, kZero4)));
            const __m128 dry = _mm_and_ps(
                active, _mm_or_ps(_mm_andnot_ps(wetLayer, rawPos),
                                  _mm_andnot_ps(rawPos, _mm_and_ps(waterOff, _mm_cmple_ps(dA, kZero4)))));
            if (_mm_movemask_ps(_mm_or_ps(wet, dry)) == 0)
                continue;
            // The dry deposit without a positive raw value deposits v = 0.
            const __m128 vd = _mm_and_ps(v, rawPos);
            const __m128 amount = amount4(vd);
            // The layer that takes the paint: wet lanes the wet layer, dry lanes the deposited one.
            const __m128 own = select4(wet, dA, mA);
            const __m128 empty = _mm_cmple_ps(own, kZero4);
            const __m128 w = _mm_mul_ps(weight4(own), _mm_sub_ps(one, vd));
            const __m128 newAmount = select4(empty, amount, _mm_add_ps(own, amount));
            const __m128 den = _mm_add_ps(vd, w);
            // A dry lane with nothing to mix with (no weight on either side) keeps its colour.
            const __m128 mixes = _mm_or_ps(wet, _mm_cmpgt_ps(den, kZero4));
            // The three channels written out, so that their planes stay in registers. A layer that no
            // lane of the group paints into is neither read nor written.
            const bool anyWet = _mm_movemask_ps(wet) != 0, anyDry = _mm_movemask_ps(dry) != 0;
            const auto channel = [&](const float* carriedRow, float* densPlane, float* midPlane) {
                const __m128 carried = _mm_loadu_ps(carriedRow + bx);
                const __m128 D = anyWet ? _mm_loadu_ps(densPlane + c) : kZero4;
                const __m128 M = anyDry ? _mm_loadu_ps(midPlane + c) : kZero4;
                const __m128 old = select4(wet, D, M);
                const __m128 mix = _mm_div_ps(_mm_add_ps(_mm_mul_ps(carried, vd), _mm_mul_ps(old, w)), den);
                const __m128 colour = select4(empty, carried, select4(mixes, mix, old));
                if (anyWet)
                    _mm_storeu_ps(densPlane + c, select4(wet, colour, D));
                if (anyDry)
                    _mm_storeu_ps(midPlane + c, select4(dry, colour, M));
            };
            channel(rowX0, dens0, mid0);
            channel(rowX1, dens1, mid1);
            channel(rowX2, dens2, mid2);
            if (anyWet)
                _mm_storeu_ps(densA + c, select4(wet, newAmount, dA));
            if (anyDry)
                _mm_storeu_ps(midA + c, select4(dry, newAmount, mA));
            if (!anyWet)
                continue;
            const __m128 m = _mm_loadu_ps(mass + c);
            const __m128 water =
                select4(wet, _mm_min_ps(massMax4, _mm_add_ps(m, _mm_mul_ps(Lq, addWater4))), m);
            _mm_storeu_ps(mass + c, water);
            if (!flowUpdate)
                continue;
            // t = mass * 0.1 + 1 - p * 0.2 in double precision, two lanes at a time.
            const __m128 fl = _mm_loadu_ps(flow + c);
            const __m128d tLo =
                _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(water), _mm_set1_pd(0.1)), _mm_set1_pd(1.0)),
                           _mm_mul_pd(_mm_cvtps_pd(pp), _mm_set1_pd(0.2)));
            const __m128d tHi =
                _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(water, water)), _mm_set1_pd(0.1)),
                                      _mm_set1_pd(1.0)),
                           _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(pp, pp)), _mm_set1_pd(0.2)));
            const __m128 above =
                _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpgt_pd(tLo, _mm_cvtps_pd(fl))),
                               _mm_castpd_ps(_mm_cmpgt_pd(tHi, _mm_cvtps_pd(_mm_movehl_ps(fl, fl)))),
                               _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 t =
                _mm_cvtepi32_ps(_mm_unpacklo_epi64(_mm_cvttpd_epi32(tLo), _mm_cvttpd_epi32(tHi)));
            __m128 level = select4(above, t, fl);
            level = select4(_mm_cmpge_ps(level, _mm_set1_ps(2.0f)), one, level);
            const __m128 g =
                _mm_add_ps(_mm_mul_ps(pp, _mm_set1_ps(kPaperHeightScale)), _mm_set1_ps(kPaperHeightOffset));
            level = select4(_mm_cmpgt_ps(g, level), _mm_cvtepi32_ps(_mm_cvttps_epi32(g)), level);
            // Paint laid wets the cell by its own weight too, as the plain deposit's flow does: from the
            // water alone a soft tip's faint rim stayed still below the level, a ramp as wide as the rim
            // that grows with the size, and the water never carried the pigment out to a dark edge.
            level = _mm_max_ps(level,
                               _mm_min_ps(one, _mm_add_ps(fl, _mm_mul_ps(vd, _mm_set1_ps(kPaintWetting)))));
            _mm_storeu_ps(flow + c, select4(wet, level, fl));
        }
    }

    // Cells bx0..bx1 where the line carries weight, in grid-aligned groups of four.
    void PushRow(int by) const
    {
        const std::int64_t rowCell = std::int64_t(y + by) * W + x;
        const float* rowL = line + Index(0, by);
        const __m128 spread4 = _mm_set1_ps(spread), fx4 = _mm_set1_ps(fx), fy4 = _mm_set1_ps(fy);
        const __m128 by4 = _mm_set1_ps(float(by)), tiny = _mm_set1_ps(0.00001f);
        const __m128i bySq = _mm_set1_epi32(by * by);
        for (int bx = f.depositX0; bx <= f.bx1; bx += 4) {
            const std::int64_t c = rowCell + bx;
            const __m128 sf = stencil4(stencils, c);
            const __m128 on = _mm_and_ps(
                _mm_and_ps(lanes_within(bx, f.bx0, f.bx1), _mm_cmpgt_ps(_mm_loadu_ps(rowL + bx), kZero4)),
                _mm_cmpgt_ps(sf, kZero4));
            if (_mm_movemask_ps(on) == 0)
                continue;
            const __m128i lane = _mm_add_epi32(_mm_set1_epi32(bx), _mm_setr_epi32(0, 1, 2, 3));
            const __m128 r = _mm_max_ps(
                _mm_sqrt_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_mullo_epi32(lane, lane), bySq))), tiny);
            const __m128 du =
                _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(lane), r), spread4), fx4), sf);
            const __m128 dv = _mm_mul_ps(_mm_add_ps(fy4, _mm_mul_ps(_mm_div_ps(by4, r), spread4)), sf);
            const __m128 u4 = _mm_loadu_ps(u + c), v4 = _mm_loadu_ps(v + c);
            _mm_storeu_ps(u + c, select4(on, _mm_add_ps(u4, du), u4));
            _mm_storeu_ps(v + c, select4(on, _mm_add_ps(v4, dv), v4));
        }
    }
};

BrushAquarellePaintEngineSimdMP::BrushAquarellePaintEngineSimdMP(FluidEngine* fluidEngine,
                                                                 BrushAquarellePrerendEngine* prerendEngine)
    : BrushAquarellePaintEngine(fluidEngine, prerendEngine), mpPlaneR(std::make_unique<DabPlane>()),
      mpPlaneG(std::make_unique<DabPlane>()), mpPlaneB(std::make_unique<DabPlane>())
{
}

BrushAquarellePaintEngineSimdMP::~BrushAquarellePaintEngineSimdMP() = default;

float* BrushAquarellePaintEngineSimdMP::GetBuffer(int layer, int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    switch (layer) {
    case 0:
        return mpPlaneR->get();
    case 1:
        return mpPlaneG->get();
    case 2:
        return mpPlaneB->get();
    default:
        return nullptr;
    }
}

BrushAquarellePaintEngineSimdMP::Footprint
BrushAquarellePaintEngineSimdMP::GetFootprint(const DrawParams& p) const
{
    Footprint f;
    f.r = int(engine_clamp_radius(p.size));
    // The brush-size square and every cell the line stamped (its box is relative to the line origin
    // at (256, 256)), so that a line whose dabs reach beyond r is deposited whole.
    int x0 = -f.r, y0 = -f.r, x1 = f.r, y1 = f.r;
    if (mpPrerendEngine && !mpPrerendEngine->mLineBox.IsEmpty()) {
        const BoundingBox<int>& line = mpPrerendEngine->mLineBox;
        x0 = std::min(x0, line.x0 - dab_plane::kCentre);
        y0 = std::min(y0, line.y0 - dab_plane::kCentre);
        x1 = std::max(x1, line.x1 - dab_plane::kCentre);
        y1 = std::max(y1, line.y1 - dab_plane::kCentre);
    }
    // Within the plane's reach, so that groups of four stay inside their plane row.
    const int reach = dab_plane::kMaxRadius;
    x0 = std::max(x0, -reach) + p.x;
    y0 = std::max(y0, -reach) + p.y;
    x1 = std::min(x1, reach) + p.x;
    y1 = std::min(y1, reach) + p.y;
    engine_clamp_to_layer(*mpFluidEngine, x0, y0, x1, y1);
    f.bx0 = x0 - p.x;
    f.by0 = y0 - p.y;
    f.bx1 = x1 - p.x;
    f.by1 = y1 - p.y;
    if (f.bx0 > f.bx1 || f.by0 > f.by1)
        return f;
    // The plane columns the stages read: the deposit starts where the grid column is a multiple of 4,
    // the pick-up works in groups of four from bx0 rounded up.
    f.depositX0 = ((p.x + f.bx0) & ~3) - p.x;
    f.pickX0 = round_up4(f.bx0);
    f.pickX1 = f.pickX0 > f.bx1 ? f.bx1 : f.pickX0 + ((f.bx1 - f.pickX0) / 4) * 4 + 3;
    f.readX0 = f.depositX0;
    f.readX1 = std::max(f.bx1, f.pickX1);
    return f;
}

bool BrushAquarellePaintEngineSimdMP::Prepare(const DrawParams& p, int stages, RowWork& w) const
{
    if (!HasPaintBrush() || !mpFluidEngine)
        return false;
    FluidEngine* fe = mpFluidEngine;
    w.f = GetFootprint(p);
    if (w.f.Empty())
        return false;
    w.x = p.x;
    w.y = p.y;
    w.W = fe->mGridWidth;
    w.X[0] = mpPlaneR->get();
    w.X[1] = mpPlaneG->get();
    w.X[2] = mpPlaneB->get();
    w.line = mpPrerendEngine ? mpPrerendEngine->GetLineBuffer() : nullptr;
    w.stencils = fe->GetLayerCellType(L::Stencils) == FluidEngine_CellType::UInt8
                     ? static_cast<const std::uint8_t*>(fe->GetLayer(L::Stencils, 0))
                     : nullptr;
    const float C[3] = {float(p.colorR), float(p.colorG), float(p.colorB)};

    if ((stages & kRefill) && p.keepRatio < 1.0f && p.refill > 0.0f) {
        w.refill = true;
        w.refillKeep = 1.0f - p.refill;
        for (int ch = 0; ch < 3; ++ch)
            w.refillColour[ch] = C[ch] * p.refill;
    }
    const L::Enum densTypes[3] = {L::DensR, L::DensG, L::DensB}, midTypes[3] = {L::MidR, L::MidG, L::MidB};
    bool colours = true;
    for (int ch = 0; ch < 3; ++ch) {
        w.dens[ch] = float_plane(fe, densTypes[ch], 2);
        w.mid[ch] = float_plane(fe, midTypes[ch], 2);
        colours = colours && w.dens[ch] && w.mid[ch];
    }
    w.densA = float_plane(fe, L::DensA, 2);
    w.midA = float_plane(fe, L::MidA, 2);
    colours = colours && w.densA && w.midA;
    if ((stages & kPickUp) && p.keepRatio < 1.0f && colours) {
        w.pickUp = true;
        w.keep = p.keepRatio;
        w.midRatio = p.midRatioGated;
    }
    if (stages & kDeposit) {
        w.mass = float_plane(fe, L::Mass, 2);
        w.flow = float_plane(fe, L::Flow, 2);
        w.paper = float_plane(fe, L::Paper, 0);
        w.changeMap = fe->GetLayerCellType(L::ChangeMap) == FluidEngine_CellType::Int32
                          ? static_cast<std::int32_t*>(fe->GetLayer(L::ChangeMap, 1))
                          : nullptr;
        if (w.line && colours && w.mass && w.flow && w.paper && w.changeMap) {
            const FluidParams& fp = params_of(fe);
            w.deposit = true;
            w.plaster = fp.plasterLimit * 0.1f;
            // The paper term: the structure's share of the paper height (its mean, half the share)
            // and, around that mean, the paper's relief as strong as the line's paper influence (the
            // preset's influence, less with more water, as the plain engine's line takes it). The
            // neutral influence of one half takes the whole paper height off, as the calibration of
            // brush_engine_calibration was measured; another influence keeps the mean, so that a preset
            // lays about as much, and shows more or less of the paper's tooth.
            const float line = mpPrerendEngine ? mpPrerendEngine->mLineParams.paperInfluence : 0.0f;
            const float influence = line > 0.0f ? std::min(line, fp.structToBrush) : 0.0f;
            w.paperOffset = 0.5f * fp.structToBrush - influence;
            w.paperContrast = 2.0f * influence;
            w.massMax = fp.massMax;
            w.opacity = p.opacity;
            w.addWater = p.addWater;
        }
    }
    if ((stages & kPush) && (p.force != 0.0f || p.spread != 0.0f)) {
        w.u = float_plane(fe, L::U, 2);
        w.v = float_plane(fe, L::V, 2);
        if (w.line && w.u && w.v) {
            int dx = 0, dy = 0;
            engine_stroke_direction(*fe, p.points, dx, dy);
            const float len = std::max(std::sqrt(float(dx * dx + dy * dy)), 0.00001f);
            w.push = true;
            w.spread = p.spread;
            w.fx = float(dx) / len * p.force;
            w.fy = float(dy) / len * p.force;
        }
    }
    return w.refill || w.pickUp || w.deposit || w.push;
}

void BrushAquarellePaintEngineSimdMP::Run(const DrawParams& p, int stages)
{
    RowWork w;
    if (!Prepare(p, stages, w))
        return;
    // The step's wet-area search and the undo's snapshot box start from what the brushes report.
    mpFluidEngine->AddChangedBox(p.x + w.f.bx0, p.y + w.f.by0, p.x + w.f.bx1, p.y + w.f.by1);
    bool parallel = w.Cells() >= kParallelMinCells;
    if (parallel && mSerialDabs > 0) {
        --mSerialDabs;
        parallel = false;
    }
    const bool stalled = for_rows(w.f.by0, w.f.by1, parallel, mTeamLimit, [&w](int by) { w.Row(by); });
    // After a stall the next dabs stay on the calling thread, for longer each time it happens again;
    // a region that ran as it should resets the wait. A team limit set by hand is kept as it is.
    if (stalled && mTeamLimit <= 0) {
        mSerialDabs = mStallBackoff;
        mStallBackoff = std::min(mStallBackoff * 2, kMaxStallBackoff);
    } else if (parallel) {
        mStallBackoff = kMinStallBackoff;
    }
}

void BrushAquarellePaintEngineSimdMP::Draw(DrawParams p)
{
    StrokeStartFill(p);
    // Refill, pick-up, deposit and velocity in one pass over the rows: one parallel region per dab.
    Run(p, kRefill | kPickUp | kDeposit | kPush);
}

void BrushAquarellePaintEngineSimdMP::StrokeStartFill(const DrawParams& p)
{
    if (!HasPaintBrush() || !mpFluidEngine || !p.strokeStart)
        return;
    // The whole 512 x 512 plane carries the brush colour: a later line of the stroke may reach any
    // plane cell, and the deposit must never read an unloaded (black) cell. The slack stays 0.
    float* X[3] = {mpPlaneR->get(), mpPlaneG->get(), mpPlaneB->get()};
    const float C[3] = {float(p.colorR), float(p.colorG), float(p.colorB)};
    const std::size_t area = std::size_t(dab_plane::kSide) * dab_plane::kStride;
    for (int ch = 0; ch < 3; ++ch) {
        std::fill(X[ch], X[ch] + area, C[ch]);
        std::fill(X[ch] + area, X[ch] + dab_plane::kAllocCount, 0.0f);
    }
}

void BrushAquarellePaintEngineSimdMP::Refill(const DrawParams& p)
{
    Run(p, kRefill);
}

void BrushAquarellePaintEngineSimdMP::PickUp(const DrawParams& p)
{
    Run(p, kPickUp);
}

void BrushAquarellePaintEngineSimdMP::Deposit(const DrawParams& p)
{
    Run(p, kDeposit);
}

void BrushAquarellePaintEngineSimdMP::PushVelocity(const DrawParams& p)
{
    Run(p, kPush);
}

// ---------------------------------------------------------------------------------------------------
// Smudge engine

BrushAquarelleSmudgeEngineSimdMP::BrushAquarelleSmudgeEngineSimdMP(FluidEngine* fluidEngine,
                                                                   BrushAquarellePrerendEngine* prerendEngine)
    : BrushAquarelleSmudgeEngine(fluidEngine, prerendEngine)
{
    for (auto& b : mpBuffers)
        b = std::make_unique<DabPlane>();
}

BrushAquarelleSmudgeEngineSimdMP::~BrushAquarelleSmudgeEngineSimdMP()
{
    for (int i = kBufferCount - 1; i >= 0; --i)
        mpBuffers[i].reset();
}

float* BrushAquarelleSmudgeEngineSimdMP::GetBuffer(int id, int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    return id >= 0 && id < kBufferCount ? mpBuffers[id]->get() : nullptr;
}

void BrushAquarelleSmudgeEngineSimdMP::ClearBuffers()
{
    for (auto& b : mpBuffers)
        b->Fill(0.0f);
}

void BrushAquarelleSmudgeEngineSimdMP::Draw(int x, int y, int prevX, int prevY, float opacity, float radius,
                                            bool, float, float)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer amounts[2] = {engine_float_layer(fe, L::DensA, 2),
                                         engine_float_layer(fe, L::MidA, 2)};
    const EngineFloatLayer colours[2][3] = {
        {engine_float_layer(fe, L::DensR, 2), engine_float_layer(fe, L::DensG, 2),
         engine_float_layer(fe, L::DensB, 2)},
        {engine_float_layer(fe, L::MidR, 2), engine_float_layer(fe, L::MidG, 2),
         engine_float_layer(fe, L::MidB, 2)}};
    if (!line || !changeMap || !mass || !flow || !amounts[0] || !amounts[1])
        return;
    for (const auto& pass : colours)
        for (const auto& c : pass)
            if (!c)
                return;
    const float blendMidRatio = params_of(fe).blendMidRatio;
    const std::int64_t W = fe->mGridWidth;
    float* b[kBufferCount];
    for (int i = 0; i < kBufferCount; ++i)
        b[i] = mpBuffers[i]->get();
    const SimdFootprint pick = simd_footprint(*fe, prevX, prevY, radius);
    const int r = pick.r;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            b[10][Index(dx, dy)] = kNotPicked;
    for (int gy = pick.y0; gy <= pick.y1; ++gy)
        for (int gx = pick.x0; gx <= pick.x1; ++gx) {
            const int dx = gx - prevX, dy = gy - prevY;
            if (!pick.Inside(dx, dy))
                continue;
            const std::int64_t c = std::int64_t(gy) * W + gx;
            const std::int64_t l = Index(dx, dy);
            b[1][l] = amounts[0][c];
            b[2][l] = colours[0][0][c];
            b[3][l] = colours[0][1][c];
            b[4][l] = colours[0][2][c];
            b[9][l] = mass[c];
            b[10][l] = flow.Get(c);
            b[5][l] = amounts[1][c];
            b[6][l] = colours[1][0][c];
            b[7][l] = colours[1][1][c];
            b[8][l] = colours[1][2][c];
        }
    const SimdFootprint dep = written_footprint(*fe, x, y, radius);
    if (dep.Empty())
        return;
    const StencilFactors stencil(fe);
    // The preset's strength, as the plain engine takes it (without its jitter): at full strength a dab
    // lays down what lies one pixel behind it, so the brush pushes what it started on ahead of it along
    // the whole drag; the shipped presets are made for both engines alike.
    const float presetStrength = mpBrush ? float(mpBrush->GetEnginePresetParams().splat_opacity) : 1.0f;
    // "Smudge Only Wet" leaves the paint that has dried into the paper where it is, as in the plain engine.
    const bool onlyWet =
        mpBrush && mpBrush->ReadEngineBool(BrushAquarelleEngineParameterIds::SmudgeSmearOnlyWet);
    for (int pass = 0; pass < (onlyWet ? 1 : 2); ++pass) {
        const EngineFloatLayer& amount = amounts[pass];
        const EngineFloatLayer* colour = colours[pass];
        float* picked = b[pass == 0 ? 1 : 5];
        const float* pickedColour[3] = {b[pass == 0 ? 2 : 6], b[pass == 0 ? 3 : 7], b[pass == 0 ? 4 : 8]};
        const float strength = (pass == 0 ? opacity : opacity * blendMidRatio) * presetStrength;
        for (int gy = dep.y0; gy <= dep.y1; ++gy)
            for (int gx = dep.x0; gx <= dep.x1; ++gx) {
                const int dx = gx - x, dy = gy - y;
                const std::int64_t l = Index(dx, dy);
                if (!dep.Inside(dx, dy) || b[10][l] == kNotPicked)
                    continue;
                const std::int64_t c = std::int64_t(gy) * W + gx;
                const float sf = stencil(c);
                if (sf <= 0.0f)
                    continue;
                changeMap.Set(c, 1.0f);
                const float m = line[l] * sf;
                const float cw = m <= 0.0f ? 0.0f : std::min(m, 1.0f);
                const float w = cw * strength;
                float pa = picked[l];
                if (pa < 0.0f) {
                    picked[l] = 0.0f;
                    pa = 0.0f;
                }
                const float dA = std::max(amount[c], 0.0f);
                const float opP = engine_weight(pa);
                const float opD = engine_weight(dA);
                float nc[3] = {colour[0][c], colour[1][c], colour[2][c]};
                if (opP > 0.0f && opD > 0.0f) {
                    const float pp = opP * w;
                    const float qq = opD * (1.0f - pp);
                    const float n = 1.0f / (pp + qq);
                    for (int ch = 0; ch < 3; ++ch)
                        nc[ch] = (nc[ch] * qq + pickedColour[ch][l] * pp) * n;
                } else if (opP > 0.0f) {
                    for (int ch = 0; ch < 3; ++ch)
                        nc[ch] = pickedColour[ch][l];
                }
                const float v = float(double(w) * 0.95);
                // The picked paint is laid over the paint under the dab and never thins it, as in the plain
                // engine: bare paper or a stroke's thin edge behind the brush would otherwise cut a pale
                // channel through every stroke a drag crosses.
                if (pa > 0.0f) {
                    for (int ch = 0; ch < 3; ++ch)
                        colour[ch][c] = nc[ch];
                    amount[c] = std::max(pa * v + amount[c] * (1.0f - v), std::max(amount[c], 0.0f));
                }
                if (pass == 0) {
                    float ms = b[9][l] * v + mass[c] * (1.0f - v);
                    if (double(ms) < 0.001)
                        ms = 0.001f;
                    mass[c] = ms;
                    const float blended = v * b[10][l] + flow.Get(c) * (1.0f - v);
                    const int t =
                        blended >= 2147483520.0f ? 0x7fffffff : (blended > -2147483520.0f ? int(blended) : 0);
                    flow.Set(c, (t & 0xff) != 0 ? 1.0f : 0.0f);
                }
            }
    }
}

// ---------------------------------------------------------------------------------------------------
// Blend engine

void BrushAquarelleBlendEngineSimdMP::Draw(int x, int y, const BrushStrokePoints*, float strength,
                                           float radius)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer densA = engine_float_layer(fe, L::DensA, 2),
                           midA = engine_float_layer(fe, L::MidA, 2);
    const EngineFloatLayer colours[2][3] = {
        {engine_float_layer(fe, L::DensR, 2), engine_float_layer(fe, L::DensG, 2),
         engine_float_layer(fe, L::DensB, 2)},
        {engine_float_layer(fe, L::MidR, 2), engine_float_layer(fe, L::MidG, 2),
         engine_float_layer(fe, L::MidB, 2)}};
    const EngineByteLayer paper = engine_byte_layer(fe, L::Paper, 0);
    if (!line || !changeMap || !mass || !flow || !densA || !midA || !paper)
        return;
    for (const auto& pass : colours)
        for (const auto& c : pass)
            if (!c)
                return;
    const FluidParams& fp = params_of(fe);
    const double plaster = double(fp.plasterLimit) * 0.1;
    const float structToBrush = fp.structToBrush;
    const std::int64_t W = fe->mGridWidth;
    int x0 = x - int(engine_clamp_radius(radius)), y0 = y - int(engine_clamp_radius(radius));
    int x1 = x + int(engine_clamp_radius(radius)), y1 = y + int(engine_clamp_radius(radius));
    engine_clamp_to_layer(*fe, x0, y0, x1, y1);
    if (x0 > x1 || y0 > y1)
        return;
    fe->AddChangedBox(x0, y0, x1, y1);
    const StencilFactors stencil(fe);
    for (int pass = 0; pass < 2; ++pass) {
        const EngineFloatLayer& amount = pass == 0 ? densA : midA;
        const EngineFloatLayer* colour = colours[pass];
        float sR = 0, sG = 0, sB = 0, sa = 0, N = 0, sMass = 0, sFlow = 0;
        for (int gy = y0; gy <= y1; ++gy)
            for (int gx = x0; gx <= x1; ++gx) {
                const std::int64_t c = std::int64_t(gy) * W + gx;
                changeMap.Set(c, 1.0f);
                const float a = float(double(amount[c]) * 0.001);
                sR += colour[0][c] * a;
                sG += colour[1][c] * a;
                sB += colour[2][c] * a;
                sa += a;
                N += 1.0f;
                if (pass == 0) {
                    sMass += mass[c];
                    sFlow += flow.Get(c);
                }
            }
        float avgA = 0, avgC[3] = {0, 0, 0};
        if (sa > 0.0f) {
            avgA = float(double(sa) / (double(N) * 0.001));
            avgC[0] = sR * (1.0f / sa);
            avgC[1] = sG * (1.0f / sa);
            avgC[2] = sB * (1.0f / sa);
        }
        const float avgMass = sMass / N, avgFlow = sFlow / N;
        const float opAvg = engine_weight(avgA);
        for (int gy = y0; gy <= y1; ++gy)
            for (int gx = x0; gx <= x1; ++gx) {
                const std::int64_t c = std::int64_t(gy) * W + gx;
                const float sf = stencil(c);
                if (sf <= 0.0f)
                    continue;
                changeMap.Set(c, 1.0f);
                const float dA = densA[c], mA = midA[c];
                // Where the paint covers the paper there is no grain to follow: the paper's term there
                // (a flat half) only halved the dab, and with the strength's half and the dried paint's
                // share on top four passes across a seam mixed next to nothing. Where the paper shows,
                // it takes its share of the dab's weight; the dried paint blends at the dab's weight, as
                // in the plain engine.
                const float z = plaster <= double(dA + mA) ? 0.0f : (paper.Get(c) + 128.0f) * kInv255;
                const float v = line[Index(gx - x, gy - y)] * sf * (1.0f - z * structToBrush);
                const float cw = v <= 0.0f ? 0.0f : std::min(v, 1.0f);
                const float w = cw * strength;
                const float opC = engine_weight(pass == 0 ? dA : mA);
                float nc[3] = {colour[0][c], colour[1][c], colour[2][c]};
                if (opAvg > 0.0f && opC > 0.0f) {
                    const float pp = opAvg * w;
                    const float qq = opC * (1.0f - pp);
                    const float n = 1.0f / (pp + qq);
                    for (int ch = 0; ch < 3; ++ch)
                        nc[ch] = (nc[ch] * qq + avgC[ch] * pp) * n;
                } else if (opAvg > 0.0f) {
                    for (int ch = 0; ch < 3; ++ch)
                        nc[ch] = avgC[ch];
                }
                for (int ch = 0; ch < 3; ++ch)
                    colour[ch][c] = nc[ch];
                if (pass == 0) {
                    densA[c] = avgA * w + dA * (1.0f - w);
                    mass[c] = mass[c] * (1.0f - w) + avgMass * w;
                    const float fl = flow.Get(c) * (1.0f - w) + w * avgFlow;
                    flow.Set(c,
                             float((fl > 0.0f ? int(std::min(fl, 1e9f)) : int(std::max(fl, -1e9f))) & 0xff));
                } else {
                    midA[c] = w * avgA + mA * (1.0f - w);
                }
            }
    }
}

// ---------------------------------------------------------------------------------------------------
// Wet, dry, eraser, blow

void BrushAquarelleWetEngineSimdMP::Draw(int x, int y, ColorAPremul, const BrushStrokePoints*, float,
                                         float radius)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    const EngineByteLayer paper = engine_byte_layer(fe, L::Paper, 0);
    if (!line || !changeMap || !flow || !mass || !paper)
        return;
    const SimdFootprint f = written_footprint(*fe, x, y, radius);
    if (f.Empty())
        return;
    const float massMax = params_of(fe).massMax;
    const std::int64_t W = fe->mGridWidth;
    const StencilFactors stencil(fe);
    f.ForEachCell(x, y, W, [&](int dx, int dy, std::int64_t c) {
        const float sf = stencil(c);
        if (sf <= 0.0f)
            return;
        changeMap.Set(c, 1.0f);
        const float d = std::max(0.0f, std::min(line[Index(dx, dy)] * sf, 1.0f));
        mass[c] = std::min(mass[c] + d, massMax);
        const float p = (paper.Get(c) + 128.0f) * kInv255;
        const float w1 = std::max(0.0f, std::min(float(1.0 - 0.1 * double(p)), 1.0f));
        const float w2 = p * kPaperHeightScale + kPaperHeightOffset;
        flow.Set(c, float(int(std::max(w1, w2))));
    });
}

void BrushAquarelleDryEngineSimdMP::Draw(int x, int y, ColorAPremul, const BrushStrokePoints*, float,
                                         float radius)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    if (!line || !changeMap || !flow || !mass)
        return;
    const SimdFootprint f = written_footprint(*fe, x, y, radius);
    if (f.Empty())
        return;
    const std::int64_t W = fe->mGridWidth;
    const StencilFactors stencil(fe);
    f.ForEachCell(x, y, W, [&](int dx, int dy, std::int64_t c) {
        const float sf = stencil(c);
        if (sf <= 0.0f)
            return;
        changeMap.Set(c, 1.0f);
        const float d = std::max(0.0f, std::min(line[Index(dx, dy)] * sf, 1.0f));
        float m = float(double(1.0f - d) * (double(mass[c]) * 0.999));
        if (m < 0.001f)
            m = 0.001f;
        mass[c] = m;
        flow.Set(c, float(std::max(0, int(flow.Get(c) - d))));
    });
}

void BrushAquarelleEraserEngineSimdMP::Draw(int x, int y, const BrushStrokePoints*, float structureInfluence,
                                            float radius, float)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    const EngineFloatLayer densA = engine_float_layer(fe, L::DensA, 2),
                           midA = engine_float_layer(fe, L::MidA, 2);
    const EngineByteLayer paper = engine_byte_layer(fe, L::Paper, 0);
    if (!line || !changeMap || !mass || !densA || !midA || !paper)
        return;
    const FluidParams& fp = params_of(fe);
    const double plaster = double(fp.plasterLimit) * 0.1;
    const float structToBrush = fp.structToBrush;
    const float q = float(1.0 - 0.1 * double(structureInfluence));
    const SimdFootprint f = written_footprint(*fe, x, y, radius);
    if (f.Empty())
        return;
    const std::int64_t W = fe->mGridWidth;
    const StencilFactors stencil(fe);
    f.ForEachCell(x, y, W, [&](int dx, int dy, std::int64_t c) {
        const float sf = stencil(c);
        if (sf <= 0.0f)
            return;
        const float dA = densA[c], mA = midA[c];
        changeMap.Set(c, 1.0f);
        const float pf = plaster > double(dA + mA) ? (paper.Get(c) + 128.0f) * kInv255 : 0.5f;
        const float d = line[Index(dx, dy)] * sf;
        if (!(d - pf * structToBrush > 0.0f && q > 0.0f))
            return;
        if (dA > 0.0f) {
            densA[c] = dA * q;
            mass[c] = mass[c] * q;
            if (densA[c] < 1.0f)
                densA[c] = 0.0f;
        }
        if (mA > 0.0f) {
            const float v = mA * q;
            midA[c] = v < 1.0f ? 0.0f : v;
        }
    });
}

void BrushAquarelleBlowEngineSimdMP::Draw(int x, int y, int prevX, int prevY, const BrushStrokePoints*,
                                          float strength, float radius)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineFloatLayer u = engine_float_layer(fe, L::U, 2), v = engine_float_layer(fe, L::V, 2);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    const EngineFloatLayer densA = engine_float_layer(fe, L::DensA, 2),
                           midA = engine_float_layer(fe, L::MidA, 2);
    const EngineFloatLayer densC[3] = {engine_float_layer(fe, L::DensR, 2),
                                       engine_float_layer(fe, L::DensG, 2),
                                       engine_float_layer(fe, L::DensB, 2)};
    const EngineFloatLayer midC[3] = {engine_float_layer(fe, L::MidR, 2), engine_float_layer(fe, L::MidG, 2),
                                      engine_float_layer(fe, L::MidB, 2)};
    if (!line || !changeMap || !u || !v || !flow || !mass || !densA || !midA)
        return;
    for (int ch = 0; ch < 3; ++ch)
        if (!densC[ch] || !midC[ch])
            return;
    const float mx = float(x - prevX), my = float(y - prevY);
    float len = float(std::sqrt(double(mx * mx + my * my)));
    if (len < 0.00001f)
        len = 0.00001f;
    const SimdFootprint f = written_footprint(*fe, x, y, radius);
    if (f.Empty())
        return;
    const std::int64_t W = fe->mGridWidth;
    const int cw = fe->mWidth, ch = fe->mHeight;
    const StencilFactors stencil(fe);
    f.ForEachCell(x, y, W, [&](int dx, int dy, std::int64_t c) {
        const int sx = prevX + dx, sy = prevY + dy;
        const float sf = stencil(c);
        if (!(sx > 0 && sx <= cw && sy > 0 && sy <= ch) || sf <= 0.0f)
            return;
        changeMap.Set(c, 1.0f);
        const float w = line[Index(dx, dy)] * strength * sf;
        if (w > 0.0f) {
            u[c] += (mx / len) * w;
            v[c] += (my / len) * w;
            // This engine marks a cell wet (1) or dry (0): the wetness of the cell behind is carried in,
            // and a cell the blow drives stays wet. Halving their sum dried every cell the blow reached
            // from a dry one, and the water stood.
            flow.Set(c, std::max(flow.Get(c), flow.Get(std::int64_t(sy) * W + sx)));
            if (mass[c] > 0.0f)
                blow_lifts_settled_pigment(std::min(w, 1.0f), c, densA, densC, midA, midC);
        }
    });
}
