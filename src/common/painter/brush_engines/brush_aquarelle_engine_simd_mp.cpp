/*
 * Applies watercolour dabs straight to the layers of a fluid grid: painting, smudging, blending,
 * wetting, drying, erasing and blowing. The prerender engine must have filled its line buffer
 * beforehand, because the Draw methods gate or weight cells by it, indexed by offset from the dab
 * centre. The paint engine keeps colour planes from dab to dab, refills them, mixes canvas paint
 * into them and deposits the result. The smudge engine copies cells around the previous position
 * into buffers, then lays them down around the new one. The remaining engines change the layers in
 * place.
 */
#include "painter/brush_engines/brush_aquarelle_engine_simd_mp.h"

#include "painter/brush_engines/brush_aquarelle_prerend_engine.h"
#include "painter/fluid/fluid_params.h"

#include <omp.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

using L = FluidEngine_LayerType;
using dab_plane::Index;

namespace {

// Used where paper is scaled by multiplication. Deposit divides by 255 instead, and the two can
// round differently in the last bit, so swapping one for the other may change results slightly.
constexpr float kInv255 = 1.0f / 255.0f;

// Rounds towards positive infinity for negative offsets too: 5 gives 8, 8 stays 8 and -5 gives -4.
int round_up4(int v)
{
    return (v + 3) & ~3;
}

// Rows by0..by1 split into contiguous blocks, one per thread; the first n mod t threads get one row
// more. Small footprints stay on the calling thread.
template <class Row> void for_rows(int by0, int by1, int minRows, const Row& row)
{
    // Both bounds are inclusive. Rows may run at the same time on different threads, so the
    // callback must write only to data belonging to its own row and must not depend on another row
    // being finished.
    const int n = by1 - by0 + 1;
    if (n <= 0)
        return;
    if (n < minRows || omp_get_max_threads() <= 1) {
        for (int by = by0; by <= by1; ++by)
            row(by);
        return;
    }
#pragma omp parallel
    {
        // The team size has to be read inside the region, since the runtime may grant fewer
        // threads than the maximum. A split based on the maximum would then leave rows undone.
        const int t = omp_get_num_threads();
        const int id = omp_get_thread_num();
        // Ten rows on four threads give base 2 and extra 2: the blocks start at rows 0, 3, 6 and 8
        // and hold 3, 3, 2 and 2 rows.
        const int base = n / t, extra = n % t;
        const int first = by0 + id * base + std::min(id, extra);
        const int count = base + (id < extra ? 1 : 0);
        for (int by = first; by < first + count; ++by)
            row(by);
    }
}

// The SIMD footprint: the square clamped to the canvas cells, then the open disc.
struct SimdFootprint {
    int r = 0;
    float rr = 0.0f;
    // Inclusive cell bounds. The defaults describe an empty footprint, as x1 and y1 lie below x0
    // and y0.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
    // Takes offsets from the dab centre. The strict comparison drops cells at exactly the radius:
    // with r = 2, (1, 1) is inside but (2, 0) is not. With r = 0 not even the centre passes.
    bool Inside(int dx, int dy) const { return rr - float(dx * dx + dy * dy) > 0.0f; }
};
// The bounds are in grid coordinates, while r keeps its unclipped value so that the disc test
// still describes the full circle when the square is cut by the canvas edge. The fraction of the
// clamped radius is dropped.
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

// Falls back to one shared default set when the engine has no parameters. The result is a
// reference, so it is valid only as long as the engine's own parameters are.
const FluidParams& params_of(const FluidEngine* fe)
{
    static const FluidParams defaults;
    return fe->mpParams ? *fe->mpParams : defaults;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Paint engine

BrushAquarellePaintEngineSimdMP::BrushAquarellePaintEngineSimdMP(FluidEngine* fluidEngine,
                                                                 BrushAquarellePrerendEngine* prerendEngine)
    : BrushAquarellePaintEngine(fluidEngine, prerendEngine), mpPlaneR(std::make_unique<DabPlane>()),
      mpPlaneG(std::make_unique<DabPlane>()), mpPlaneB(std::make_unique<DabPlane>())
{
}

BrushAquarellePaintEngineSimdMP::~BrushAquarellePaintEngineSimdMP() = default;

// The planes always start at the origin, hence the zero offsets; either output pointer may be
// null. The returned memory stays owned by this engine, and an unknown layer gives null.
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

// Bounds are inclusive offsets from the dab centre, not grid cells. The stages share this one
// calculation so that they agree on the cells they handle. For an empty result the function
// returns before the pick and read columns are set, so those must not be used then.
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
    // The layer clamp works in grid coordinates, which is why the centre is added before it and
    // taken off again after it.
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
    // With p.x = 10, bx0 = -3 and bx1 = 5, the deposit starts at grid column 4, offset -6, while
    // the pick-up covers offsets 0 to 7. If no multiple of 4 lies within the box, pickX0 passes
    // bx1 and nothing is picked up.
    f.pickX0 = round_up4(f.bx0);
    f.pickX1 = f.pickX0 > f.bx1 ? f.bx1 : f.pickX0 + ((f.bx1 - f.pickX0) / 4) * 4 + 3;
    // The union of what the pick-up and the deposit read, which can be wider than the box on both
    // sides. Refill must cover all of it, or the edge columns would carry stale colour.
    f.readX0 = f.depositX0;
    f.readX1 = std::max(f.bx1, f.pickX1);
    return f;
}

// The order matters. The planes are loaded before they are read, fresh colour goes in before
// canvas paint is mixed in, and the deposit then uses the outcome of both. The velocity step does
// not read the planes.
void BrushAquarellePaintEngineSimdMP::Draw(DrawParams p)
{
    StrokeStartFill(p);
    Refill(p);
    PickUp(p);
    Deposit(p);
    PushVelocity(p);
}

// Runs on the first dab of a stroke only. Later dabs must not reload the planes, because they
// carry the colour picked up so far.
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

// Moves the planes towards the brush colour by the refill share. It is skipped when keepRatio is 1
// or more, as no pick-up happens then either and the planes still hold the colour loaded at stroke
// start.
void BrushAquarellePaintEngineSimdMP::Refill(const DrawParams& p)
{
    if (!HasPaintBrush() || !mpFluidEngine || !(p.keepRatio < 1.0f) || !(p.refill > 0.0f))
        return;
    const Footprint f = GetFootprint(p);
    if (f.Empty())
        return;
    float* X[3] = {mpPlaneR->get(), mpPlaneG->get(), mpPlaneB->get()};
    const float C[3] = {float(p.colorR), float(p.colorG), float(p.colorB)};
    const float keep = 1.0f - p.refill;
    for (int ch = 0; ch < 3; ++ch) {
        // The fixed part of the blend, computed once per channel. With refill 0.25, a plane value
        // of 100 and a brush value of 200 become 75 + 50 = 125.
        const float c = C[ch] * p.refill;
        for (int by = f.by0; by <= f.by1; ++by) {
            float* row = X[ch] + Index(0, by);
            for (int bx = f.readX0; bx <= f.readX1; ++bx)
                row[bx] = row[bx] * keep + c;
        }
    }
}

// Mixes the colour lying on the canvas into the planes. The layers are only read, so the canvas
// keeps its paint. Each row writes to its own plane row, which is what allows the rows to run in
// parallel.
void BrushAquarellePaintEngineSimdMP::PickUp(const DrawParams& p)
{
    if (!HasPaintBrush() || !mpFluidEngine || !(p.keepRatio < 1.0f))
        return;
    FluidEngine* fe = mpFluidEngine;
    const EngineFloatLayer densR = engine_float_layer(fe, L::DensR, 2),
                           densG = engine_float_layer(fe, L::DensG, 2),
                           densB = engine_float_layer(fe, L::DensB, 2),
                           densA = engine_float_layer(fe, L::DensA, 2);
    const EngineFloatLayer midR = engine_float_layer(fe, L::MidR, 2),
                           midG = engine_float_layer(fe, L::MidG, 2),
                           midB = engine_float_layer(fe, L::MidB, 2),
                           midA = engine_float_layer(fe, L::MidA, 2);
    if (!densR || !densG || !densB || !densA || !midR || !midG || !midB || !midA)
        return;
    const Footprint f = GetFootprint(p);
    float* X[3] = {mpPlaneR->get(), mpPlaneG->get(), mpPlaneB->get()};
    const std::int64_t W = fe->mGridWidth;
    const float keep = p.keepRatio;
    const float midRatio = p.midRatioGated;
    // Must match pickX0 in GetFootprint, from which the refilled range is derived.
    const int start = round_up4(f.bx0);
    for_rows(f.by0, f.by1, kParallelMinRows, [&](int by) {
        const std::int64_t rowCell = std::int64_t(p.y + by) * W + p.x;
        float* rowX[3] = {X[0] + Index(0, by), X[1] + Index(0, by), X[2] + Index(0, by)};
        for (int bx = start; bx <= f.bx1; bx += 4) {
            alignas(16) float wm[4], wd[4], s[4];
            // Weights are gathered into aligned local arrays because the load below needs 16-byte
            // alignment, which a grid cell at an arbitrary column does not offer. The small
            // constant in s keeps the reciprocal finite for a cell without paint.
            for (int k = 0; k < 4; ++k) {
                const std::int64_t c = rowCell + bx + k;
                wm[k] = engine_weight(midA[c]) * midRatio;
                wd[k] = engine_weight(densA[c]);
                s[k] = wd[k] + 0.000001f + wm[k];
            }
            // The hardware estimate refined once: 2e - e * e * s.
            const __m128 vs = _mm_load_ps(s);
            // The raw estimate has only about 12 correct bits; the refinement step roughly doubles
            // that. An exact division here would give slightly different colours.
            const __m128 e = _mm_rcp_ps(vs);
            const __m128 inv = _mm_sub_ps(_mm_add_ps(e, e), _mm_mul_ps(_mm_mul_ps(e, e), vs));
            alignas(16) float invs[4];
            _mm_store_ps(invs, inv);
            for (int k = 0; k < 4; ++k) {
                const std::int64_t c = rowCell + bx + k;
                const float cover = std::min(s[k], 1.0f);
                // The share of plane colour that survives. Bare canvas gives 1, so the plane is
                // unchanged, and full cover gives keep. With keep 0.6 and cover 0.5 it is 0.4 *
                // 0.5 + 0.6 = 0.8, so 0.2 comes from the canvas.
                const float fk = (1.0f - keep) * (1.0f - cover) + keep;
                const float g = 1.0f - fk;
                rowX[0][bx + k] = fk * rowX[0][bx + k] + g * invs[k] * (wm[k] * midR[c] + wd[k] * densR[c]);
                rowX[1][bx + k] = fk * rowX[1][bx + k] + g * invs[k] * (wm[k] * midG[c] + wd[k] * densG[c]);
                rowX[2][bx + k] = fk * rowX[2][bx + k] + g * invs[k] * (wm[k] * midB[c] + wd[k] * densB[c]);
            }
        }
    });
}

// Lays plane colour on the grid. Wet cells, or any cell when the brush adds water, take it in the
// Dens layers; the others take it in the Mid layers. Planes and line buffer are only read, and a
// row writes only to its own grid row, so rows can run in parallel.
void BrushAquarellePaintEngineSimdMP::Deposit(const DrawParams& p)
{
    if (!HasPaintBrush() || !mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer densR = engine_float_layer(fe, L::DensR, 2),
                           densG = engine_float_layer(fe, L::DensG, 2),
                           densB = engine_float_layer(fe, L::DensB, 2),
                           densA = engine_float_layer(fe, L::DensA, 2);
    const EngineFloatLayer midR = engine_float_layer(fe, L::MidR, 2),
                           midG = engine_float_layer(fe, L::MidG, 2),
                           midB = engine_float_layer(fe, L::MidB, 2),
                           midA = engine_float_layer(fe, L::MidA, 2);
    const EngineByteLayer paper = engine_byte_layer(fe, L::Paper, 0);
    if (!line || !changeMap || !mass || !flow || !densR || !densG || !densB || !densA || !midR || !midG ||
        !midB || !midA || !paper)
        return;
    const Footprint f = GetFootprint(p);
    const float* X[3] = {mpPlaneR->get(), mpPlaneG->get(), mpPlaneB->get()};
    const EngineFloatLayer dens[3] = {densR, densG, densB};
    const EngineFloatLayer mid[3] = {midR, midG, midB};
    const std::int64_t W = fe->mGridWidth;
    const FluidParams& fp = params_of(fe);
    const float plaster = fp.plasterLimit * 0.1f;
    const float structToBrush = fp.structToBrush;
    const float massMax = fp.massMax;
    const float opacity = p.opacity;
    const float addWater = p.addWater;
    // Columns start where the grid column is a multiple of 4.
    const int start = ((p.x + f.bx0) & ~3) - p.x;
    // Adds paint of strength v to the Mid layers at grid cell c, taking the colour from plane cell
    // q. A cell without Mid paint takes the plane colour unmixed, since its stored colour has no
    // weight. Unlike the Dens branch below, it can be called with v = 0.
    auto dry = [&](std::int64_t c, std::int64_t q, float v) {
        const float mA = midA[c];
        if (mA <= 0.0f) {
            midA[c] = engine_amount_of_fraction(v);
            for (int ch = 0; ch < 3; ++ch)
                mid[ch][c] = X[ch][q];
        } else {
            // The old weight is taken from the amount before the new paint is added; reading midA
            // after the update would count the fresh paint twice.
            const float wm = engine_weight(mA) * (1.0f - v);
            midA[c] = mA + engine_amount_of_fraction(v);
            // Nothing to mix with (no weight on either side): the colour stays finite and as it was.
            if (v + wm > 0.0f)
                for (int ch = 0; ch < 3; ++ch)
                    mid[ch][c] = (X[ch][q] * v + mid[ch][c] * wm) / (v + wm);
        }
    };
    for_rows(f.by0, f.by1, kParallelMinRows, [&](int by) {
        const std::int64_t rowCell = std::int64_t(p.y + by) * W + p.x;
        for (int bx = start; bx <= f.bx1; ++bx) {
            const std::int64_t c = rowCell + bx;
            const std::int64_t q = Index(bx, by);
            changeMap.Set(c, 1.0f);
            const float dA = densA[c];
            // Paper relief counts only while the paint is thinner than the plaster limit. On
            // thicker paint a flat 0.5 stands in, so the grain stops showing. A paper value of
            // -128 maps to 0 and 127 maps to 1.
            const float pp = dA + midA[c] < plaster ? (paper.Get(c) + 128.0f) / 255.0f : 0.5f;
            const float Lq = line[q];
            const float raw = Lq - structToBrush * pp;
            if (raw > 0.0f) {
                const float v = std::min(raw, 1.0f) * opacity;
                if (addWater > 0.0f || dA > 0.0f) {
                    if (v > 0.0f) {
                        if (dA <= 0.0f) {
                            densA[c] = engine_amount_of_fraction(v);
                            for (int ch = 0; ch < 3; ++ch)
                                dens[ch][c] = X[ch][q];
                        } else {
                            // Old paint is covered in proportion to v. With an old weight of 1 and
                            // v = 0.25, wd is 0.75 and the colour becomes a quarter new and three
                            // quarters old. The divisor cannot be zero because v is above 0 here.
                            const float wd = engine_weight(dA) * (1.0f - v);
                            densA[c] = dA + engine_amount_of_fraction(v);
                            for (int ch = 0; ch < 3; ++ch)
                                dens[ch][c] = (X[ch][q] * v + dens[ch][c] * wd) / (v + wd);
                        }
                        // Water follows the full line value, not v, so neither paper nor opacity
                        // reduces it. It must come before the flow step, which reads the new mass.
                        mass[c] = std::min(mass[c] + Lq * addWater, massMax);
                        if (addWater > 0.0f) {
                            // More water and lower paper raise the flow. Mass 5 and pp 0.5 give
                            // 1.4, stored as 1; mass 0.5 and pp 1 give 0.85, which is cut to 0.
                            const double t = double(mass[c]) * 0.1 + 1.0 - double(pp) * 0.2;
                            if (t > double(flow.Get(c)))
                                flow.Set(c, float(int(t)));
                            float h = flow.Get(c);
                            // Flow of 2 or more falls back to 1 before the paper height is
                            // considered, so only the paper term below can leave a higher value.
                            if (h >= 2.0f) {
                                flow.Set(c, 1.0f);
                                h = 1.0f;
                            }
                            const float g = pp * kPaperHeightScale + kPaperHeightOffset;
                            if (g > h)
                                flow.Set(c, float(int(g)));
                        }
                    }
                } else {
                    dry(c, q, v);
                }
            } else if (addWater <= 0.0f && dA <= 0.0f) {
                // With zero strength this gives a Mid cell without paint the plane colour,
                // although the line did not get over the paper threshold there.
                dry(c, q, 0.0f);
            }
        }
    });
}

// Adds to the velocity layers wherever the line left a mark: force pushes along the stroke, spread
// pushes outwards from the dab centre. Existing velocity is kept and built upon.
void BrushAquarellePaintEngineSimdMP::PushVelocity(const DrawParams& p)
{
    if (!HasPaintBrush() || !mpFluidEngine || !mpPrerendEngine || (p.force == 0.0f && p.spread == 0.0f))
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineFloatLayer u = engine_float_layer(fe, L::U, 2), v = engine_float_layer(fe, L::V, 2);
    if (!line || !u || !v)
        return;
    const Footprint f = GetFootprint(p);
    int dx = 0, dy = 0;
    engine_stroke_direction(*fe, p.points, dx, dy);
    // The lower limit avoids dividing by zero when the stroke has no direction. Both components
    // are then 0, so force adds nothing.
    const float len = std::max(std::sqrt(float(dx * dx + dy * dy)), 0.00001f);
    const std::int64_t W = fe->mGridWidth;
    for (int by = f.by0; by <= f.by1; ++by)
        for (int bx = f.bx0; bx <= f.bx1; ++bx) {
            if (!(line[Index(bx, by)] > 0.0f))
                continue;
            const std::int64_t c = std::int64_t(p.y + by) * W + (p.x + bx);
            // Offset (3, 4) has length 5 and is pushed by (0.6, 0.8) times spread. At the centre
            // the limit makes the outward part 0 instead of 0 / 0.
            const float r = std::max(std::sqrt(float(bx * bx + by * by)), 0.00001f);
            u[c] += float(bx) / r * p.spread + float(dx) / len * p.force;
            v[c] += float(dy) / len * p.force + float(by) / r * p.spread;
        }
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

// The engine keeps ownership of the buffer. An id outside the range gives null, and the offsets
// are always 0 where asked for.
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

// Works in two stages. The pick-up copies the disc around the previous position, and only after it
// is complete does the deposit change the disc around the new one. The two usually overlap, so
// merging the loops would let the dab pick up its own output.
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
    // Slot use in this method: 1 is the Dens amount and 2 to 4 its colour, 5 is the Mid amount and
    // 6 to 8 its colour, 9 is mass, and 10 is flow, which doubles as the picked marker.
    float* b[kBufferCount];
    for (int i = 0; i < kBufferCount; ++i)
        b[i] = mpBuffers[i]->get();
    const SimdFootprint pick = simd_footprint(*fe, prevX, prevY, radius);
    const int r = pick.r;
    // Marks the whole unclipped square before picking, so offsets that lay off the canvas or
    // outside the disc are not filled with leftovers from an earlier dab. The deposit uses the
    // same radius and therefore stays within this square.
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
    const SimdFootprint dep = simd_footprint(*fe, x, y, radius);
    if (dep.Empty())
        return;
    // The first pass handles Dens together with mass and flow, the second handles Mid at a
    // strength scaled by blendMidRatio. Mass and flow are mixed in one pass only, or they would be
    // smudged twice per dab.
    for (int pass = 0; pass < 2; ++pass) {
        const EngineFloatLayer& amount = amounts[pass];
        const EngineFloatLayer* colour = colours[pass];
        float* picked = b[pass == 0 ? 1 : 5];
        const float* pickedColour[3] = {b[pass == 0 ? 2 : 6], b[pass == 0 ? 3 : 7], b[pass == 0 ? 4 : 8]};
        const float strength = pass == 0 ? opacity : opacity * blendMidRatio;
        for (int gy = dep.y0; gy <= dep.y1; ++gy)
            for (int gx = dep.x0; gx <= dep.x1; ++gx) {
                const int dx = gx - x, dy = gy - y;
                const std::int64_t l = Index(dx, dy);
                // The exact comparison works because the marker is stored and read back unchanged.
                // It must remain a value that flow can never have.
                if (!dep.Inside(dx, dy) || b[10][l] == kNotPicked)
                    continue;
                const std::int64_t c = std::int64_t(gy) * W + gx;
                changeMap.Set(c, 1.0f);
                const float m = line[l];
                const float cw = m <= 0.0f ? 0.0f : std::min(m, 1.0f);
                const float w = cw * strength;
                float pa = picked[l];
                // The zero is written back because the amount mix below reads the buffer again,
                // not pa.
                if (pa < 0.0f) {
                    picked[l] = 0.0f;
                    pa = 0.0f;
                }
                const float dA = std::max(amount[c], 0.0f);
                const float opP = engine_weight(pa);
                const float opD = engine_weight(dA);
                float nc[3] = {colour[0][c], colour[1][c], colour[2][c]};
                // Picked paint is laid over the cell's own. With opP 1, opD 0.5 and w 0.5, pp is
                // 0.5 and qq 0.25, so the result is two thirds picked colour. If only the picked
                // side has paint, its colour is taken whole; otherwise the cell keeps its colour.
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
                // Even at full strength 5 percent of the old amount stays: an amount of 100
                // dragged onto an empty cell leaves 95.
                const float v = float(double(w) * 0.95);
                for (int ch = 0; ch < 3; ++ch)
                    colour[ch][c] = nc[ch];
                amount[c] = std::max(picked[l] * v + amount[c] * (1.0f - v), 0.0f);
                if (pass == 0) {
                    float ms = b[9][l] * v + mass[c] * (1.0f - v);
                    if (double(ms) < 0.001)
                        ms = 0.001f;
                    mass[c] = ms;
                    // Converting a float beyond the int range is undefined, so the value is
                    // limited first; 2147483520 is the largest float below 2^31.
                    const float blended = v * b[10][l] + flow.Get(c) * (1.0f - v);
                    const int t =
                        blended >= 2147483520.0f ? 0x7fffffff : (blended > -2147483520.0f ? int(blended) : 0);
                    // Flow ends up as 0 or 1. The fraction is already cut off, so flow 1 smudged
                    // at full strength onto a cell with flow 0 gives 0.95 and is stored as 0.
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
    // Pulls the cells under the brush towards their common average. Each pass first sums over the
    // whole clipped square, not a disc, and only then writes, so the average does not depend on
    // cells already blended. The line buffer shapes the effect in the write loop alone.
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
    const float blendMidRatio = fp.blendMidRatio;
    const std::int64_t W = fe->mGridWidth;
    int x0 = x - int(engine_clamp_radius(radius)), y0 = y - int(engine_clamp_radius(radius));
    int x1 = x + int(engine_clamp_radius(radius)), y1 = y + int(engine_clamp_radius(radius));
    engine_clamp_to_layer(*fe, x0, y0, x1, y1);
    if (x0 > x1 || y0 > y1)
        return;
    for (int pass = 0; pass < 2; ++pass) {
        const EngineFloatLayer& amount = pass == 0 ? densA : midA;
        const EngineFloatLayer* colour = colours[pass];
        float sR = 0, sG = 0, sB = 0, sa = 0, N = 0, sMass = 0, sFlow = 0;
        for (int gy = y0; gy <= y1; ++gy)
            for (int gx = x0; gx <= x1; ++gx) {
                const std::int64_t c = std::int64_t(gy) * W + gx;
                changeMap.Set(c, 1.0f);
                // Colours are weighted by paint amount, so bare cells do not tint the average.
                // Amounts 1000 and 3000 with colours 100 and 200 give weights 1 and 3 and an
                // average of 700 / 4 = 175.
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
            // Undoes the 0.001 scale to get the plain mean amount: a weight sum of 4 over two
            // cells gives 2000. N is above 0 because an empty square has already returned.
            avgA = float(double(sa) / (double(N) * 0.001));
            avgC[0] = sR * (1.0f / sa);
            avgC[1] = sG * (1.0f / sa);
            avgC[2] = sB * (1.0f / sa);
        }
        const float avgMass = sMass / N, avgFlow = sFlow / N;
        const float opAvg = engine_weight(avgA);
        const float passStrength = pass == 0 ? strength : strength * blendMidRatio;
        for (int gy = y0; gy <= y1; ++gy)
            for (int gx = x0; gx <= x1; ++gx) {
                const std::int64_t c = std::int64_t(gy) * W + gx;
                changeMap.Set(c, 1.0f);
                // Read per cell before anything is written to it. In the second pass densA already
                // holds the blended amount, so the plaster test there can choose differently than
                // in the first.
                const float dA = densA[c], mA = midA[c];
                const float z = plaster <= double(dA + mA) ? 0.5f : (paper.Get(c) + 128.0f) * kInv255;
                const float v = line[Index(gx - x, gy - y)] - z * structToBrush;
                const float cw = v <= 0.0f ? 0.0f : std::min(v, 1.0f);
                const float w = cw * passStrength;
                const float opC = engine_weight(pass == 0 ? dA : mA);
                float nc[3] = {colour[0][c], colour[1][c], colour[2][c]};
                // Same covering rule as in the smudge deposit, with the average as the upper
                // layer. A cell without paint takes the average colour directly, as it has none of
                // its own to weigh.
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
                    // The limit keeps the conversion to int in range, and the mask keeps the low
                    // byte. Fractions are cut, so a blended flow of 0.75 becomes 0.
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
    // Adds water under the disc and resets its flow; paint amounts and colours stay as they are,
    // and the colour argument is ignored.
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
    const SimdFootprint f = simd_footprint(*fe, x, y, radius);
    if (f.Empty())
        return;
    const float massMax = params_of(fe).massMax;
    const std::int64_t W = fe->mGridWidth;
    for (int gy = f.y0; gy <= f.y1; ++gy)
        for (int gx = f.x0; gx <= f.x1; ++gx) {
            const int dx = gx - x, dy = gy - y;
            if (!f.Inside(dx, dy))
                continue;
            const std::int64_t c = std::int64_t(gy) * W + gx;
            changeMap.Set(c, 1.0f);
            // One dab adds at most 1 to the mass, and a negative line value removes nothing.
            const float d = std::max(0.0f, std::min(line[Index(dx, dy)], 1.0f));
            mass[c] = std::min(mass[c] + d, massMax);
            const float p = (paper.Get(c) + 128.0f) * kInv255;
            // The larger term is cut to a whole number. Paper p = 0.5 makes w1 0.95, which alone
            // would store 0, so flow is 1 or more there only if w2 reaches 1. The old flow is
            // replaced, even where the line is 0.
            const float w1 = std::max(0.0f, std::min(float(1.0 - 0.1 * double(p)), 1.0f));
            const float w2 = p * kPaperHeightScale + kPaperHeightOffset;
            flow.Set(c, float(int(std::max(w1, w2))));
        }
}

void BrushAquarelleDryEngineSimdMP::Draw(int x, int y, ColorAPremul, const BrushStrokePoints*, float,
                                         float radius)
{
    // Removes water and flow under the disc without touching the paint layers.
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    if (!line || !changeMap || !flow || !mass)
        return;
    const SimdFootprint f = simd_footprint(*fe, x, y, radius);
    if (f.Empty())
        return;
    const std::int64_t W = fe->mGridWidth;
    for (int gy = f.y0; gy <= f.y1; ++gy)
        for (int gx = f.x0; gx <= f.x1; ++gx) {
            const int dx = gx - x, dy = gy - y;
            if (!f.Inside(dx, dy))
                continue;
            const std::int64_t c = std::int64_t(gy) * W + gx;
            changeMap.Set(c, 1.0f);
            const float d = std::max(0.0f, std::min(line[Index(dx, dy)], 1.0f));
            // Every cell in the disc loses at least 0.1 percent, even where the line is 0. Mass 2
            // with d = 0.5 becomes 0.5 * 1.998 = 0.999. The floor below keeps mass from reaching
            // zero.
            float m = float(double(1.0f - d) * (double(mass[c]) * 0.999));
            if (m < 0.001f)
                m = 0.001f;
            mass[c] = m;
            // Truncation makes a partial dab take a whole step: flow 1 with d = 0.25 gives 0.75,
            // stored as 0. Where d is 0 the flow is unchanged.
            flow.Set(c, float(std::max(0, int(flow.Get(c) - d))));
        }
}

void BrushAquarelleEraserEngineSimdMP::Draw(int x, int y, const BrushStrokePoints*, float structureInfluence,
                                            float radius, float)
{
    // Scales the paint amounts down but leaves colours alone. The line only decides whether a cell
    // is erased; how much goes depends on q, which is the same for the whole dab.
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
    // The share that remains after one dab: an influence of 2 keeps 0.8 of the paint.
    const float q = float(1.0 - 0.1 * double(structureInfluence));
    const SimdFootprint f = simd_footprint(*fe, x, y, radius);
    if (f.Empty())
        return;
    const std::int64_t W = fe->mGridWidth;
    for (int gy = f.y0; gy <= f.y1; ++gy)
        for (int gx = f.x0; gx <= f.x1; ++gx) {
            const int dx = gx - x, dy = gy - y;
            if (!f.Inside(dx, dy))
                continue;
            const std::int64_t c = std::int64_t(gy) * W + gx;
            const float dA = densA[c], mA = midA[c];
            changeMap.Set(c, 1.0f);
            const float pf = plaster > double(dA + mA) ? (paper.Get(c) + 128.0f) * kInv255 : 0.5f;
            const float d = line[Index(dx, dy)];
            // The line must rise above the paper threshold, as in the deposit, so paint in the
            // grain is spared where the line is weak. Cells skipped here have already been flagged
            // in the change map.
            if (!(d - pf * structToBrush > 0.0f && q > 0.0f))
                continue;
            if (dA > 0.0f) {
                densA[c] = dA * q;
                mass[c] = mass[c] * q;
                // Repeated scaling alone would only creep towards zero, so remainders below 1 are
                // removed: 1.2 at q = 0.8 gives 0.96 and becomes 0. Mid is treated the same way
                // below.
                if (densA[c] < 1.0f)
                    densA[c] = 0.0f;
            }
            if (mA > 0.0f) {
                const float v = mA * q;
                midA[c] = v < 1.0f ? 0.0f : v;
            }
        }
}

void BrushAquarelleBlowEngineSimdMP::Draw(int x, int y, int prevX, int prevY, const BrushStrokePoints*,
                                          float strength, float radius)
{
    // Pushes fluid along the brush movement and drags flow from the previous position to the new
    // one. Neither paint nor mass is changed here.
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineFloatLayer u = engine_float_layer(fe, L::U, 2), v = engine_float_layer(fe, L::V, 2);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    if (!line || !changeMap || !u || !v || !flow)
        return;
    const float mx = float(x - prevX), my = float(y - prevY);
    float len = float(std::sqrt(double(mx * mx + my * my)));
    // Without movement mx and my are 0, so this limit turns the division into 0 and no velocity is
    // added.
    if (len < 0.00001f)
        len = 0.00001f;
    const SimdFootprint f = simd_footprint(*fe, x, y, radius);
    if (f.Empty())
        return;
    const std::int64_t W = fe->mGridWidth;
    const int cw = fe->mWidth, ch = fe->mHeight;
    for (int gy = f.y0; gy <= f.y1; ++gy)
        for (int gx = f.x0; gx <= f.x1; ++gx) {
            const int dx = gx - x, dy = gy - y;
            if (!f.Inside(dx, dy))
                continue;
            // The cell with the same offset in the previous dab. Its flow is read below, so target
            // cells whose source falls outside columns 1 to mWidth or rows 1 to mHeight are
            // skipped entirely.
            const int sx = prevX + dx, sy = prevY + dy;
            if (!(sx > 0 && sx <= cw && sy > 0 && sy <= ch))
                continue;
            const std::int64_t c = std::int64_t(gy) * W + gx;
            changeMap.Set(c, 1.0f);
            const float w = line[Index(dx, dy)] * strength;
            if (w > 0.0f) {
                u[c] += (mx / len) * w;
                v[c] += (my / len) * w;
                // Averages source and target flow and drops the fraction: 1 and 0 give 0, 1 and 1
                // give 1. Flow is updated in place, so a source visited earlier in this scan
                // supplies its new value. The result therefore depends on the loop order, which
                // matters if the rows are ever split among threads.
                const double sum = double(flow.Get(std::int64_t(sy) * W + sx)) + double(flow.Get(c));
                flow.Set(c, float(int(sum * 0.5)));
            }
        }
}
