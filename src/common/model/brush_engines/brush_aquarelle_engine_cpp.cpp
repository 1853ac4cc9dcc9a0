/*
 * Turns brush dabs into changes to the fluid grid's cell layers for the paint, smudge, blend, wet,
 * dry, eraser and blow tools. A draw fetches its layers and a prerendered dab, returns early if
 * one is missing, reports the touched area to the FluidEngine and then edits cells in place,
 * mostly weighted by dab and stencil. The paint engine alone carries colour from dab to dab, in
 * three planes that Reload fills at stroke start and PickUp stains; smudge and blow use their
 * planes within a single draw. Dab cells are indexed relative to the dab centre, grid cells as row
 * times grid width plus column.
 */
#include "model/brush_engines/brush_aquarelle_engine_cpp.h"

#include "core/dbg.h"
#include "core/random_generator.h"
#include "model/brush_engines/brush_aquarelle_prerend_engine.h"
#include "model/fluid/fluid_params.h"

#include <algorithm>
#include <cmath>
#include <sstream>

using L = FluidEngine_LayerType;
using dab_plane::Index;

namespace {

using aquarelle_engine::kInv255;

// The integer part of a float that may be huge or NaN.
int trunc_int(float v)
{
    // NaN is the one value that differs from itself. It has to be caught first, because both range
    // tests below are false for it and converting it to int is undefined.
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2^31. From 2^31 up the conversion to int is undefined,
    // so large values saturate instead.
    if (v >= 2147483520.0f)
        return 2147483647;
    if (v <= -2147483520.0f)
        return -2147483647;
    return int(v);
}

// Steps 1 to 4 of the plain footprint; true when the clipped square is not empty.
struct PlainFootprint {
    // Bounds are inclusive grid coordinates. The defaults describe an empty square, since x0 = 0
    // lies past x1 = -1.
    int r = 0, x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
};
// Publishes the unclipped extent to the engine, then clips the dab square to the canvas box. With
// x = 5, a radius of 10 and a canvas starting at 1, the columns run from max(-5, 1) = 1 to 15. A
// dab wholly off the canvas comes back with crossed bounds, so callers must ask Empty() before
// they loop.
PlainFootprint plain_footprint(FluidEngine* fe, int x, int y, float radius)
{
    PlainFootprint f;
    f.r = int(engine_clamp_radius(radius));
    fe->mBrushExtent[0] = -f.r;
    fe->mBrushExtent[1] = f.r;
    fe->mBrushExtent[2] = -f.r;
    fe->mBrushExtent[3] = f.r;
    const BoundingBox<int>& c = fe->mCanvasBox;
    f.x0 = std::max(x - f.r, c.x0);
    f.x1 = std::min(x + f.r, c.x1);
    f.y0 = std::max(y - f.r, c.y0);
    f.y1 = std::min(y + f.r, c.y1);
    fe->AddChangedBox(f.x0, f.y0, f.x1, f.y1);
    return f;
}

// The amount jitter: k per unit of dab weight and stencil; one random draw.
float jitter_k(const BrushAquarelleEngineClient* brush, float base)
{
    // Without a brush the amount is the base alone, yet a random number is still drawn below. The
    // callers also draw before they test for an empty footprint, so one dab costs one draw
    // wherever it lands and later dabs keep their place in the sequence.
    double opacity = 1.0, jitter = 0.0;
    if (brush) {
        opacity = brush->GetEnginePresetParams().splat_opacity;
        jitter = brush->GetEnginePresetParams().splat_opacity_jitter;
    }
    const float A = float(double(base) * opacity);
    const float J = float(double(A) * jitter);
    const int R = thread_random_generator().Next();
    // Jitter only lowers the amount. With base 10, opacity 0.5 and jitter 0.2, A is 5 and J is 1,
    // so a draw of 16384 gives 5 - 0.5 = 4.5.
    const float amount = A - J * (1.0f / 32768.0f) * float(R);
    // Folding kInv255 in here lets the callers multiply by the raw stencil byte.
    return amount * kInv255;
}

// The Flow reduction of the eraser and the dry engines once the water is nearly gone.
int reduced_flow(int flow, float e)
{
    // Expects e within 0..1, which the callers ensure by clamping. For e = 0.5 and flow 200, n is
    // 127 and the result is 128 * 200 / 255 = 100 in integer arithmetic.
    const int n = int(e * 255.0f);
    const int f = ((255 - n) * flow) / 255;
    // A remainder of 1 counts as dry. Otherwise a weak dab, whose n truncates to 0, would leave a
    // flow of 1 in place however often it is repeated.
    return f <= 1 ? 0 : f;
}

const float* dab_one(BrushAquarellePrerendEngine* prerend)
{
    // The line getter first: for engines that download on get it brings the copy up to date.
    (void)prerend->GetLineBuffer();
    return prerend->GetBrushOneBuffer();
}

// The maps the pick-up tools (smudge, blend) read and write, in the order their draws name them.
struct PickUpMaps {
    // The member order matters. pick_up_maps fills the struct by position, and smudge and blend
    // unpack it by position with structured bindings. Swapping two members of the same type would
    // still compile but would mix up layers, so change all of those places together.
    EngineByteLayer changeMap;
    EngineFloatLayer mass;
    EngineByteLayer flow;
    EngineFloatLayer densR, densG, densB, densA, densS;
    EngineFloatLayer midR, midG, midB, midA, midS;
    EngineByteLayer stencils;

    bool Complete() const
    {
        // The draws index the layers without further checks, so a single missing one has to stop
        // the whole dab before any cell is changed.
        return changeMap && mass && flow && densR && densG && densB && densA && densS && midR && midG &&
               midB && midA && midS && stencils;
    }
};

PickUpMaps pick_up_maps(FluidEngine* fe)
{
    // The last argument follows how smudge and blend use a layer: 0 for the stencils, which they
    // just read, 1 for the change map, which they just write, and 2 for the layers they both read
    // and write.
    return {engine_byte_layer(fe, L::ChangeMap, 1), engine_float_layer(fe, L::Mass, 2),
            engine_byte_layer(fe, L::Flow, 2),      engine_float_layer(fe, L::DensR, 2),
            engine_float_layer(fe, L::DensG, 2),    engine_float_layer(fe, L::DensB, 2),
            engine_float_layer(fe, L::DensA, 2),    engine_float_layer(fe, L::DensS, 2),
            engine_float_layer(fe, L::MidR, 2),     engine_float_layer(fe, L::MidG, 2),
            engine_float_layer(fe, L::MidB, 2),     engine_float_layer(fe, L::MidA, 2),
            engine_float_layer(fe, L::MidS, 2),     engine_byte_layer(fe, L::Stencils, 0)};
}

} // namespace

std::string BrushEngineTimerStatistics::ToString() const
{
    std::ostringstream os;
    // The division to microseconds truncates, so a timer with a total below 1000 ns prints as 0
    // us.
    for (const auto& e : entries)
        os << " " << e.first << ": " << e.second.count << " calls, " << e.second.nanoseconds / 1000 << " us;";
    return os.str();
}

// ---------------------------------------------------------------------------------------------------
// Paint engine

struct BrushAquarellePaintEngineCPP::Layers {
    // Handles fetched once per Draw and passed to the passes together. The passes take this struct
    // by const reference but still write cells through it: const protects the handles, not the
    // layer data. W is the row step for cell indices; H only serves the bounds check on smudge
    // sources.
    EngineByteLayer changeMap, flow, stencils;
    EngineFloatLayer u, v, mass, densR, densG, densB, densA, densS, midR, midG, midB, midA, midS;
    int W = 0, H = 0;
};

BrushAquarellePaintEngineCPP::BrushAquarellePaintEngineCPP(FluidEngine* fluidEngine,
                                                           BrushAquarellePrerendEngine* prerendEngine)
    : BrushAquarellePaintEngine(fluidEngine, prerendEngine), mpPlaneR(std::make_unique<DabPlane>()),
      mpPlaneG(std::make_unique<DabPlane>()), mpPlaneB(std::make_unique<DabPlane>()),
      mpPlaneSpare(std::make_unique<DabPlane>())
{
    // -1 is the "no paint" mark. Starting with it lets a first stroke with DIRTY loading take the
    // brush colour everywhere, since Reload replaces the marked cells.
    mpPlaneR->Fill(-1.0f);
    mpPlaneG->Fill(-1.0f);
    mpPlaneB->Fill(-1.0f);
    // The timers are raw pointers into the entries container and live as long as the engine. The
    // container must therefore keep element addresses stable while further keys are inserted, as
    // std::map does, and entries must not be erased.
    mpTimerDraw = &mStatistics.entries["timer_BrushAquarellePaintEngineCPP_Draw"];
    mpTimerPickMix = &mStatistics.entries["timer_BrushAquarellePaintEngineCPP_Draw_PickMix"];
    mpTimerPaintSmudge = &mStatistics.entries["timer_BrushAquarellePaintEngineCPP_Draw_PaintSmudge"];
    mpTimerPaintSmudgeIter = &mStatistics.entries["timer_BrushAquarellePaintEngineCPP_Draw_PaintSmudge_iter"];
}

BrushAquarellePaintEngineCPP::~BrushAquarellePaintEngineCPP()
{
    // Prints only if Draw was entered at least once and the debug switch is on.
    if (mpTimerDraw->count > 0 && Dbg::Instance().engine_statistics)
        DBG_MSG("statistics:" << mStatistics.ToString());
}

// Gives direct access to a plane the engine still owns, so the pointer must not be freed or
// outlive the engine. The origin is reported as 0, 0 when the caller passes somewhere to put it,
// even for an unknown layer, which yields null.
float* BrushAquarellePaintEngineCPP::GetBuffer(int layer, int* x, int* y)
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
    case 3:
        return mpPlaneSpare->get();
    default:
        return nullptr;
    }
}

// Runs one dab in a fixed order: reload at stroke start, pick up, then deposit or erase, then push
// the water. Pick-up must come before the deposit, or the brush would stain itself with the paint
// it has just laid down. The parameters are taken by value, so changes to p stay local to this
// dab.
void BrushAquarellePaintEngineCPP::Draw(DrawParams p)
{
    BrushEngineScopedTimer timer(*mpTimerDraw);
    if (!HasPaintBrush() || !mpFluidEngine || !mpPrerendEngine)
        return;
    const float* line = mpPrerendEngine->GetLineBuffer();
    Layers l;
    FluidEngine* fe = mpFluidEngine;
    l.changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    l.u = engine_float_layer(fe, L::U, 2);
    l.v = engine_float_layer(fe, L::V, 2);
    l.mass = engine_float_layer(fe, L::Mass, 2);
    l.flow = engine_byte_layer(fe, L::Flow, 2);
    l.densR = engine_float_layer(fe, L::DensR, 2);
    l.densG = engine_float_layer(fe, L::DensG, 2);
    l.densB = engine_float_layer(fe, L::DensB, 2);
    l.densA = engine_float_layer(fe, L::DensA, 2);
    l.densS = engine_float_layer(fe, L::DensS, 2);
    l.midR = engine_float_layer(fe, L::MidR, 2);
    l.midG = engine_float_layer(fe, L::MidG, 2);
    l.midB = engine_float_layer(fe, L::MidB, 2);
    l.midA = engine_float_layer(fe, L::MidA, 2);
    l.midS = engine_float_layer(fe, L::MidS, 2);
    l.stencils = engine_byte_layer(fe, L::Stencils, 0);
    l.W = fe->mGridWidth;
    l.H = fe->mGridHeight;
    if (!line || !l.changeMap || !l.u || !l.v || !l.mass || !l.flow || !l.densR || !l.densG || !l.densB ||
        !l.densA || !l.densS || !l.midR || !l.midG || !l.midB || !l.midA || !l.midS || !l.stencils)
        return;
    ClipToLine(p, mpPrerendEngine->mLineBox, *fe);
    // The planes persist between dabs, so they are loaded just once per stroke. Reloading on a
    // later dab would throw away the colour picked up so far.
    if (p.strokeStart)
        Reload(p, l);
    // At a keepRatio of 1 the mixing share in PickUp works out as 0, so the pass is skipped, and
    // with it the refill and the filling of cells still marked as empty. An erasing stroke leaves
    // the planes alone.
    if (p.keepRatio < 1.0f && !p.erase) {
        BrushEngineScopedTimer pick(*mpTimerPickMix);
        PickUp(p, l, line);
    }
    if (p.erase) {
        Erase(p, l, line);
    } else {
        BrushEngineScopedTimer paint(*mpTimerPaintSmudge);
        // EMPTY loading can leave -1 marks in the planes, and only DepositPickUpPaint tests for
        // them. DepositNormal would lay the mark down as if it were a colour.
        if (p.loadingType == LoadingType::EMPTY)
            DepositPickUpPaint(p, l, line);
        else
            DepositNormal(p, l, line);
    }
    if (p.force != 0.0f || p.spread != 0.0f)
        PushVelocity(p, l, line);
}

// Prepares the three colour planes for a new stroke. FULL and NORMAL fill them with the brush
// colour, DIRTY keeps what the previous stroke left, and EMPTY takes up the paint lying under the
// first dab. Later passes test only the red plane for the -1 mark, so red must always be written
// when a cell changes between marked and painted.
void BrushAquarellePaintEngineCPP::Reload(const DrawParams& p, const Layers& l)
{
    const float R0 = p.colorR, G0 = p.colorG, B0 = p.colorB;
    const bool changed = R0 != mColorR || G0 != mColorG || B0 != mColorB;
    float* R = mpPlaneR->get();
    float* G = mpPlaneG->get();
    float* B = mpPlaneB->get();
    // Fills row by row because rows lie kStride apart while only kSide cells of each belong to the
    // dab. Cells past kSide keep their old values.
    auto fillAll = [&] {
        for (int y = 0; y < dab_plane::kSide; ++y) {
            const std::int64_t row = std::int64_t(y) * dab_plane::kStride;
            std::fill(R + row, R + row + dab_plane::kSide, R0);
            std::fill(G + row, G + row + dab_plane::kSide, G0);
            std::fill(B + row, B + row + dab_plane::kSide, B0);
        }
    };
    if (!p.erase) {
        switch (p.loadingType) {
        case LoadingType::EMPTY: {
            // The window covers the full plane, -256 to 255, rather than the dab radius, so a dab
            // that grows later in the stroke still finds loaded cells.
            int x0 = -256, y0 = -256, x1 = 255, y1 = 255;
            engine_clip_relative(*mpFluidEngine, p.x, p.y, x0, y0, x1, y1);
            for (int by = -256; by <= 255; ++by) {
                for (int bx = -256; bx <= 255; ++bx) {
                    const std::int64_t q = Index(bx, by);
                    // Cells outside the clipped window are marked before c is computed, so no
                    // layer is read at an index beyond the clip.
                    if (bx < x0 || bx > x1 || by < y0 || by > y1) {
                        // Marking red is enough. Green and blue keep stale values, which are not
                        // used while the mark stands.
                        R[q] = -1.0f;
                        continue;
                    }
                    const std::int64_t c = std::int64_t(p.y + by) * l.W + (p.x + bx);
                    if (l.stencils.GetInt(c) == 0) {
                        R[q] = -1.0f;
                    } else if (l.densA[c] > 1.0f) {
                        R[q] = l.densR[c];
                        G[q] = l.densG[c];
                        B[q] = l.densB[c];
                    } else if (l.midA[c] > 1.0f) {
                        R[q] = l.midR[c];
                        G[q] = l.midG[c];
                        B[q] = l.midB[c];
                    } else {
                        R[q] = -1.0f;
                    }
                }
            }
            break;
        }
        case LoadingType::DIRTY:
            // Walks the whole allocation, padding included, and replaces just the marked cells, so
            // colour left from earlier strokes survives.
            for (std::int64_t i = 0; i < std::int64_t(dab_plane::kAllocCount); ++i) {
                if (R[i] == -1.0f) {
                    R[i] = R0;
                    G[i] = G0;
                    B[i] = B0;
                }
            }
            // A pending mDirty or a new brush colour overrides the leftovers. The flag is cleared
            // at the end of this method, so it forces a single full refill.
            if (mDirty || changed)
                fillAll();
            break;
        default:
            // FULL, NORMAL, and a loading type outside 1..4, which would otherwise deposit the
            // "no paint" marks as colour.
            fillAll();
            break;
        }
    }
    mDirty = false;
    mColorR = R0;
    mColorG = G0;
    mColorB = B0;
}

// Stains the brush with the paint under the dab. A marked cell adopts the first paint it meets
// unmixed; a loaded cell is drawn towards the brush colour by refill and then towards the canvas
// colour. Blocked stencil cells are skipped, so covered paint does not get onto the brush.
void BrushAquarellePaintEngineCPP::PickUp(const DrawParams& p, const Layers& l, const float* line)
{
    float* R = mpPlaneR->get();
    float* G = mpPlaneG->get();
    float* B = mpPlaneB->get();
    const float keep = p.keepRatio;
    const float refill = p.refill;
    const float X0[3] = {float(p.colorR), float(p.colorG), float(p.colorB)};
    for (int by = p.clipY0; by <= p.clipY1; ++by) {
        for (int bx = p.clipX0; bx <= p.clipX1; ++bx) {
            const std::int64_t c = std::int64_t(p.y + by) * l.W + (p.x + bx);
            if (l.stencils.GetInt(c) == 0)
                continue;
            const std::int64_t q = Index(bx, by);
            // If neither layer holds more than 1 unit the mark stays, and a later dab may still
            // fill the cell. In either case no mixing follows here, since the cell had no old
            // colour to mix with.
            if (R[q] == -1.0f) {
                if (l.densA[c] > 1.0f) {
                    R[q] = l.densR[c];
                    G[q] = l.densG[c];
                    B[q] = l.densB[c];
                } else if (l.midA[c] > 1.0f) {
                    R[q] = l.midR[c];
                    G[q] = l.midG[c];
                    B[q] = l.midB[c];
                }
                continue;
            }
            const float midA = l.midA[c], densA = l.densA[c];
            // midRatio scales how strongly the mid paint counts against the dens paint in both the
            // mixed colour and the total weight.
            const float wm = midA > 0.0f ? engine_weight(midA) * p.midRatio : 0.0f;
            const float wd = densA > 0.0f ? engine_weight(densA) : 0.0f;
            float v = wm + wd;
            float K[3] = {0.0f, 0.0f, 0.0f};
            // The guard avoids dividing by zero on bare paper. The average must use the uncapped
            // sum: with wm 0.6 and wd 0.8 the colour is divided by 1.4, and only then is v cut to
            // 1 for use as a coverage share.
            if (v > 0.0f) {
                K[0] = (l.midR[c] * wm + l.densR[c] * wd) / v;
                K[1] = (l.midG[c] * wm + l.densG[c] * wd) / v;
                K[2] = (l.midB[c] * wm + l.densB[c] * wd) / v;
                v = std::min(v, 1.0f);
            }
            // f is the share of its own colour the brush keeps. With keep 0.6 and a line fraction
            // of 0.5 it starts at 0.4 * 0.5 + 0.6 = 0.8.
            float f = (1.0f - keep) * engine_weight_fraction(line[q]) + keep;
            // Thin paint stains less. Continuing with f = 0.8 and coverage v = 0.5, f rises to
            // 0.9. On bare paper v is 0 and f becomes 1, so the zeros in K cannot darken the
            // brush.
            f = f + (1.0f - f) * (1.0f - v);
            const float g = 1.0f - f;
            float* X[3] = {R + q, G + q, B + q};
            // Refill comes first, so the stain is laid over the refreshed colour. A plane value of
            // 100 with brush colour 200 and refill 0.1 becomes 110; f = 0.9 and a canvas colour of
            // 50 then give 99 + 5 = 104.
            for (int ch = 0; ch < 3; ++ch) {
                if (refill > 0.0f)
                    *X[ch] = *X[ch] * (1.0f - refill) + X0[ch] * refill;
                *X[ch] = *X[ch] * f + K[ch] * g;
            }
        }
    }
}

// Lays the plane colours down along the stroke in sub-steps. Each sub-step repeats the same dab
// shape at a moved centre with a share of the amount. wetMode 1 adds paint and water to the dens
// layers, wetMode 0 adds paint to the mid layers and lowers the flow. The dens colour is mixed
// before that choice, so it changes in either mode.
void BrushAquarellePaintEngineCPP::DepositNormal(const DrawParams& p, const Layers& l, const float* line)
{
    // Written as a negation so that NaN leaves as well as zero and negative counts.
    if (!(p.subSteps > 0.0f))
        return;
    const float* X[3] = {mpPlaneR->get(), mpPlaneG->get(), mpPlaneB->get()};
    const EngineFloatLayer dens[3] = {l.densR, l.densG, l.densB};
    const EngineFloatLayer mid[3] = {l.midR, l.midG, l.midB};
    const float share = p.subStepShare;
    // A sub-step count far beyond any stroke would only repeat the same cells.
    const float N = std::min(p.subSteps, 4096.0f);
    for (float k = 0.0f; k < N; k += 1.0f) {
        BrushEngineScopedTimer iter(*mpTimerPaintSmudgeIter);
        int sx, sy, cx, cy;
        // cx, cy is the centre being painted and sx, sy the centre that smudging draws from. Both
        // move with k, so clipping and the changed box have to be redone in each sub-step.
        p.SubStepCells(k, sx, sy, cx, cy);
        int x0 = p.boxX0, y0 = p.boxY0, x1 = p.boxX1, y1 = p.boxY1;
        engine_clip_relative(*mpFluidEngine, cx, cy, x0, y0, x1, y1);
        mpFluidEngine->AddChangedBox(cx + x0, cy + y0, cx + x1, cy + y1);
        for (int by = y0; by <= y1; ++by) {
            for (int bx = x0; bx <= x1; ++bx) {
                const std::int64_t c = std::int64_t(cy + by) * l.W + (cx + bx);
                const int csx = sx + bx, csy = sy + by;
                const std::int64_t q = Index(bx, by);
                const float m = float(l.stencils.GetInt(c)) * kInv255;
                const float a = share * line[q] * m;
                // With share 0.25, line value 0.4, an open stencil and opacity 0.5, a is 0.1 and A
                // is 0.5 * 3000 * 0.1 = 150.
                const float A = p.opacity * 3000.0f * a;
                const float w = engine_weight(A);
                // Everything below relies on w being positive: it keeps the divisor wd + w above
                // zero even on bare paper. NaN is skipped too.
                if (!(w > 0.0f))
                    continue;
                const float w1 = 1.0f - w;
                l.changeMap.Set(c, 1.0f);
                // The new paint lies over the old, so the old weight is reduced by w1. An old
                // weight of 0.8 under w = 0.25 counts as 0.6, which gives the new colour 0.25 /
                // 0.85, or about 29 percent. densA must still hold its old value here.
                const float wd = engine_weight(l.densA[c]) * w1;
                for (int ch = 0; ch < 3; ++ch)
                    dens[ch][c] = (dens[ch][c] * wd + X[ch][q] * w) / (wd + w);
                if (p.wetMode == 1) {
                    l.densA[c] += A;
                    // The 0.98 decay bounds the build-up: repeating the same addition settles at
                    // 50 times that addition instead of growing without end. The water below
                    // behaves the same way.
                    l.densS[c] = A * p.structureRate + l.densS[c] * 0.98f;
                    l.mass[c] = a * p.water + l.mass[c] * 0.98f;
                    // The factor makes the flow saturate quickly: w = 0.01 adds 40, and from about
                    // 0.0623 upwards a single sub-step reaches 255.
                    l.flow.Set(c, float(std::min(255, l.flow.GetInt(c) + trunc_int(w * 4096.0f))));
                    // Structure above the limit wears down gently, by at most 10 percent per
                    // sub-step; w = 0.5 multiplies it by 0.95.
                    if (p.shrinkStructure && l.midS[c] > p.structureLimit)
                        l.midS[c] *= 0.9f + 0.1f * w1;
                    // With under 1 unit of mid paint the stored mid colour carries little meaning,
                    // so it follows the fresh dens colour.
                    if (l.midA[c] < 1.0f)
                        for (int ch = 0; ch < 3; ++ch)
                            mid[ch][c] = dens[ch][c];
                    float M = l.mass[c];
                    // The clipping covers only the painted centre, so the source cell needs its
                    // own bounds check. Off the grid the smear is skipped and M keeps the water
                    // just computed.
                    if (csx >= 0 && csx < l.W && csy >= 0 && csy < l.H) {
                        const std::int64_t c2 = std::int64_t(csy) * l.W + csx;
                        const float s = m * m * p.smudge;
                        // Moves amounts only; the colours stay as mixed above. It works in place,
                        // so a source cell visited earlier in this sub-step already holds its new
                        // values.
                        for (const EngineFloatLayer* layer : {&l.densA, &l.midA, &l.densS, &l.midS})
                            (*layer)[c] = (*layer)[c2] * s + (*layer)[c] * (1.0f - s);
                        M = l.mass[c2] * s + l.mass[c] * (1.0f - s);
                    }
                    // The floor keeps the water above zero, so the cell still passes the mass > 0
                    // tests of the smudge and blow tools.
                    l.mass[c] = std::max(M, 0.00001f);
                } else if (p.wetMode == 0) {
                    // Taken before midA grows, because the mix below needs the weight of the old
                    // paint alone.
                    const float wm = engine_weight(l.midA[c]) * w1;
                    l.midA[c] += A;
                    // Structure climbs to the limit and stops there. Cells already above it are
                    // left alone rather than cut down.
                    if (l.midS[c] < p.structureLimit)
                        l.midS[c] = std::min(l.midS[c] + A * p.structureRate, p.structureLimit);
                    for (int ch = 0; ch < 3; ++ch)
                        mid[ch][c] = (mid[ch][c] * wm + X[ch][q] * w) / (wm + w);
                    // Dry painting lowers the flow, bounded at 0: w = 0.5 takes off 32.
                    l.flow.Set(c, float(std::max(0, l.flow.GetInt(c) - trunc_int(w * 64.0f))));
                }
            }
        }
    }
}

// The deposit for a brush that started without paint. It differs from DepositNormal in that cells
// still marked -1 lay no colour, while their water is still applied. All paint goes to the dens
// layers whatever wetMode says, and the amount depends on the mid paint already there.
void BrushAquarellePaintEngineCPP::DepositPickUpPaint(const DrawParams& p, const Layers& l, const float* line)
{
    if (!(p.subSteps > 0.0f))
        return;
    const float* X[3] = {mpPlaneR->get(), mpPlaneG->get(), mpPlaneB->get()};
    const EngineFloatLayer dens[3] = {l.densR, l.densG, l.densB};
    const EngineFloatLayer mid[3] = {l.midR, l.midG, l.midB};
    const float share = p.subStepShare;
    const float N = std::min(p.subSteps, 4096.0f);
    for (float k = 0.0f; k < N; k += 1.0f) {
        BrushEngineScopedTimer iter(*mpTimerPaintSmudgeIter);
        int sx, sy, cx, cy;
        p.SubStepCells(k, sx, sy, cx, cy);
        int x0 = p.boxX0, y0 = p.boxY0, x1 = p.boxX1, y1 = p.boxY1;
        engine_clip_relative(*mpFluidEngine, cx, cy, x0, y0, x1, y1);
        mpFluidEngine->AddChangedBox(cx + x0, cy + y0, cx + x1, cy + y1);
        for (int by = y0; by <= y1; ++by) {
            for (int bx = x0; bx <= x1; ++bx) {
                const std::int64_t c = std::int64_t(cy + by) * l.W + (cx + bx);
                const int csx = sx + bx, csy = sy + by;
                const bool inside = csx >= 0 && csx < l.W && csy >= 0 && csy < l.H;
                // An off-grid source falls back to the cell itself, so c2 is a valid index even
                // though the smearing steps are guarded by inside.
                const std::int64_t c2 = inside ? std::int64_t(csy) * l.W + csx : c;
                const std::int64_t q = Index(bx, by);
                const float m = float(l.stencils.GetInt(c)) * kInv255;
                // Capping smudge at 1 keeps s within 0..1, so the mixes below stay between their
                // two inputs.
                const float s = m * m * std::min(p.smudge, 1.0f);
                const float a = share * line[q] * m;
                const float A = p.opacity * 3000.0f * a;
                const float w = engine_weight(A);
                // The w test protects the division below; the second test leaves out plane cells
                // that hold no paint yet.
                if (w > 0.0f && X[0][q] > -1.0f) {
                    const float wd = engine_weight(l.densA[c]);
                    for (int ch = 0; ch < 3; ++ch)
                        dens[ch][c] = (dens[ch][c] * wd + X[ch][q] * w) / (wd + w);
                    const float midA = l.midA[c];
                    // h grows with the mid paint, up to 2. With an engine_weight of 0.5 it is 1.5,
                    // so A = 200 adds 1.5 * 200 * 0.5 = 150; over 3000 or more units of mid paint
                    // the full 200 is added.
                    const float h = midA >= 3000.0f ? 2.0f : engine_weight(midA) + 1.0f;
                    if (p.shrinkStructure && l.midS[c] > p.structureLimit)
                        l.midS[c] *= 0.9f + 0.1f * (1.0f - w);
                    const float add = h * A * 0.5f;
                    l.densA[c] += add;
                    l.densS[c] = add * p.structureRate + l.densS[c] * 0.98f;
                    if (inside) {
                        // Has to run before the loop below, which changes midA and so could flip
                        // this test.
                        if (l.midA[c] < 1.0f)
                            for (int ch = 0; ch < 3; ++ch)
                                mid[ch][c] = mid[ch][c2] * 0.7f + dens[ch][c] * 0.3f;
                        for (const EngineFloatLayer* layer : {&l.midA, &l.densA, &l.midS, &l.densS})
                            (*layer)[c] = (*layer)[c] * (1.0f - s) + (*layer)[c2] * s;
                    }
                }
                // Outside the paint test on purpose of effect: an unloaded brush cell still wets
                // the canvas. The threshold on a leaves out the faint rim of the dab.
                if (a > 0.0004f) {
                    float M = a * p.water + l.mass[c] * 0.98f;
                    if (inside)
                        M = M * (1.0f - s) + l.mass[c2] * s;
                    l.mass[c] = std::max(M, 0.00001f);
                    l.flow.Set(c, float(std::min(255, l.flow.GetInt(c) + trunc_int(w * 4096.0f))));
                }
            }
        }
    }
}

// Thins both paint layers and the water along the same sub-steps as the deposits. Stored colours
// are not touched, only amounts, so a cell that is not emptied keeps its hue.
void BrushAquarellePaintEngineCPP::Erase(const DrawParams& p, const Layers& l, const float* line)
{
    if (!(p.subSteps > 0.0f))
        return;
    const float share = p.subStepShare;
    const float N = std::min(p.subSteps, 4096.0f);
    for (float k = 0.0f; k < N; k += 1.0f) {
        BrushEngineScopedTimer iter(*mpTimerPaintSmudgeIter);
        int sx, sy, cx, cy;
        p.SubStepCells(k, sx, sy, cx, cy);
        int x0 = p.boxX0, y0 = p.boxY0, x1 = p.boxX1, y1 = p.boxY1;
        engine_clip_relative(*mpFluidEngine, cx, cy, x0, y0, x1, y1);
        mpFluidEngine->AddChangedBox(cx + x0, cy + y0, cx + x1, cy + y1);
        for (int by = y0; by <= y1; ++by) {
            for (int bx = x0; bx <= x1; ++bx) {
                const std::int64_t c = std::int64_t(cy + by) * l.W + (cx + bx);
                const std::int64_t q = Index(bx, by);
                // The stencil byte enters unscaled here, unlike in the deposit passes, so this
                // factor cannot simply be exchanged with theirs.
                const float e = share * p.opacity * 11.764707f * line[q] * float(l.stencils.GetInt(c));
                const float w = engine_weight(e);
                if (!(w > 0.0f))
                    continue;
                const float r = 1.0f - w;
                for (const EngineFloatLayer* layer : {&l.densA, &l.densS, &l.midA, &l.midS}) {
                    // Amounts below 1 snap to zero, because repeated scaling alone would never
                    // reach it: 1.5 units at r = 0.6 give 0.9 and are cleared.
                    const float v = (*layer)[c] * r;
                    (*layer)[c] = v < 1.0f ? 0.0f : v;
                }
                l.mass[c] = std::max(l.mass[c] * r, 0.00001f);
                // Tests the water after it was reduced. The flow falls only once the cell is
                // nearly dry: w = 0.5 and flow 100 give 128 * 100 / 255 = 50, and a result of 1 is
                // dropped to 0.
                if (l.mass[c] < 0.01f) {
                    const int f = ((255 - int(w * 255.0f)) * l.flow.GetInt(c)) / 255;
                    l.flow.Set(c, float(f <= 1 ? 0 : f));
                }
            }
        }
    }
}

// Adds to the water's velocity: force pushes along the stroke, spread pushes outwards from the dab
// centre. The dab only selects cells, it does not scale the push, so the rim is pushed as hard as
// the middle.
void BrushAquarellePaintEngineCPP::PushVelocity(const DrawParams& p, const Layers& l, const float* line)
{
    int dx = 0, dy = 0;
    engine_stroke_direction(*mpFluidEngine, p.points, dx, dy);
    // The floor avoids dividing by zero when the stroke has no direction; dx and dy are then 0 and
    // so is the push. For a direction of (3, 4) and force 10 the push is (6, 8).
    const float len = std::max(std::sqrt(float(dx * dx + dy * dy)), 0.00001f);
    const float fx = float(dx) / len * p.force;
    const float fy = float(dy) / len * p.force;
    for (int by = p.clipY0; by <= p.clipY1; ++by) {
        for (int bx = p.clipX0; bx <= p.clipX1; ++bx) {
            if (!(line[Index(bx, by)] > 0.0004f))
                continue;
            const std::int64_t c = std::int64_t(p.y + by) * l.W + (p.x + bx);
            // At the centre cell the floor stands in for a distance of 0, and the outward push
            // there is 0. The cell (3, 4) with spread 5 gains (3, 4) on top of the stroke push.
            const float r = std::max(std::sqrt(float(bx * bx + by * by)), 0.00001f);
            l.u[c] += fx + float(bx) * p.spread / r;
            l.v[c] += fy + float(by) * p.spread / r;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Smudge engine

BrushAquarelleSmudgeEngineCPP::BrushAquarelleSmudgeEngineCPP(FluidEngine* fluidEngine,
                                                             BrushAquarellePrerendEngine* prerendEngine)
    : BrushAquarelleSmudgeEngine(fluidEngine, prerendEngine)
{
    // Allocates every plane up front, since GetBuffer, ClearBuffers and Draw dereference them
    // without checking.
    for (auto* b : {&mpSpare0, &mpPickedDensS, &mpPickedDensA, &mpPickedDensR, &mpPickedDensG, &mpPickedDensB,
                    &mpPickedMidS, &mpPickedMidA, &mpPickedMidR, &mpPickedMidG, &mpPickedMidB, &mpPickedMass,
                    &mpPickedFlow, &mpSpare15})
        *b = std::make_unique<DabPlane>();
}

BrushAquarelleSmudgeEngineCPP::~BrushAquarelleSmudgeEngineCPP()
{
    // Last member first.
    for (auto* b : {&mpSpare15, &mpPickedFlow, &mpPickedMass, &mpPickedMidB, &mpPickedMidG, &mpPickedMidR,
                    &mpPickedMidA, &mpPickedMidS, &mpPickedDensB, &mpPickedDensG, &mpPickedDensR,
                    &mpPickedDensA, &mpPickedDensS, &mpSpare0})
        b->reset();
}

// Exposes what the last Draw picked up. Ids 11 to 14 have no plane and give null, as do ids
// outside the list. The planes stay owned by the engine.
float* BrushAquarelleSmudgeEngineCPP::GetBuffer(int id, int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    switch (id) {
    case 0:
        return mpSpare0->get();
    case 1:
        return mpPickedDensA->get();
    case 2:
        return mpPickedDensR->get();
    case 3:
        return mpPickedDensG->get();
    case 4:
        return mpPickedDensB->get();
    case 5:
        return mpPickedMidA->get();
    case 6:
        return mpPickedMidR->get();
    case 7:
        return mpPickedMidG->get();
    case 8:
        return mpPickedMidB->get();
    case 9:
        return mpPickedMass->get();
    case 10:
        return mpPickedFlow->get();
    case 15:
        return mpSpare15->get();
    case 16:
        return mpPickedDensS->get();
    case 17:
        return mpPickedMidS->get();
    default:
        return nullptr;
    }
}

void BrushAquarelleSmudgeEngineCPP::ClearBuffers()
{
    // Clears the planes completely, colours included. Draw itself resets only the amounts, water
    // and flow inside its own radius.
    for (auto* b : {&mpSpare0, &mpPickedDensS, &mpPickedDensA, &mpPickedDensR, &mpPickedDensG, &mpPickedDensB,
                    &mpPickedMidS, &mpPickedMidA, &mpPickedMidR, &mpPickedMidG, &mpPickedMidB, &mpPickedMass,
                    &mpPickedFlow, &mpSpare15})
        (*b)->Fill(0.0f);
}

// Smears in two phases: copy the cells around the previous position into the planes, then lay the
// copy over the cells around the current one. The two squares normally overlap, so working
// directly on the layers would pick up paint this same dab had just moved.
void BrushAquarelleSmudgeEngineCPP::Draw(int x, int y, int prevX, int prevY, float, float radius, bool, float,
                                         float)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* B = dab_one(mpPrerendEngine);
    const PickUpMaps maps = pick_up_maps(fe);
    if (!B || !maps.Complete())
        return;
    const auto& [changeMap, mass, flow, densR, densG, densB, densA, densS, midR, midG, midB, midA, midS,
                 stencils] = maps;
    const std::int64_t W = fe->mGridWidth;
    const int r = int(engine_clamp_radius(radius));
    fe->mBrushExtent[0] = -r;
    fe->mBrushExtent[1] = r;
    fe->mBrushExtent[2] = -r;
    fe->mBrushExtent[3] = r;
    float* pDensS = mpPickedDensS->get();
    float* pDensA = mpPickedDensA->get();
    float* pDensR = mpPickedDensR->get();
    float* pDensG = mpPickedDensG->get();
    float* pDensB = mpPickedDensB->get();
    float* pMidS = mpPickedMidS->get();
    float* pMidA = mpPickedMidA->get();
    float* pMidR = mpPickedMidR->get();
    float* pMidG = mpPickedMidG->get();
    float* pMidB = mpPickedMidB->get();
    float* pMass = mpPickedMass->get();
    float* pFlow = mpPickedFlow->get();
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const std::int64_t q = Index(dx, dy);
            // The pick below is clipped and skips empty cells, so anything not picked must read as
            // zero rather than as the previous dab's paint. Colours need no reset, as they are
            // used only where the matching amount is positive.
            pDensS[q] = pDensA[q] = pMidS[q] = pMidA[q] = pMass[q] = pFlow[q] = 0.0f;
        }
    int px0 = -r, py0 = -r, px1 = r, py1 = r;
    engine_clip_relative(*fe, prevX, prevY, px0, py0, px1, py1);
    float S;
    {
        const BrushPresetAquarelle::Params* params = mpBrush ? &mpBrush->GetEnginePresetParams() : nullptr;
        const float A = params ? float(params->splat_opacity) : 1.0f;
        const float J = params ? float(double(A) * params->splat_opacity_jitter) : 0.0f;
        const int R = thread_random_generator().Next();
        // The same falling jitter as jitter_k, without kInv255. With opacity 0.8, jitter 0.25 and
        // a draw of 16384, S is 0.8 - 0.1 = 0.7. The draw comes before the exits below, so the
        // random sequence advances even when nothing is smeared.
        S = A - J * (1.0f / 32768.0f) * float(R);
    }
    // picked enables the pass for dens paint and water, pickedMid the one for mid paint and the
    // flow map. A pass is skipped when the source square held nothing for it.
    bool picked = false, pickedMid = false;
    for (int dy = py0; dy <= py1; ++dy)
        for (int dx = px0; dx <= px1; ++dx) {
            const std::int64_t c = std::int64_t(prevY + dy) * W + (prevX + dx);
            const std::int64_t q = Index(dx, dy);
            if (densA[c] > 0.0f) {
                picked = true;
                pDensS[q] = densS[c];
                pDensA[q] = densA[c];
                pDensR[q] = densR[c];
                pDensG[q] = densG[c];
                pDensB[q] = densB[c];
            }
            if (mass[c] > 0.0f) {
                picked = true;
                pMass[q] = mass[c];
            }
            pFlow[q] = flow.Get(c);
            if (midA[c] > 0.0f) {
                pickedMid = true;
                pMidS[q] = midS[c];
                pMidA[q] = midA[c];
                pMidR[q] = midR[c];
                pMidG[q] = midG[c];
                pMidB[q] = midB[c];
            }
        }
    int x0 = -r, y0 = -r, x1 = r, y1 = r;
    engine_clip_relative(*fe, x, y, x0, y0, x1, y1);
    fe->AddChangedBox(x + x0, y + y0, x + x1, y + y1);
    // "Smudge Only Wet" leaves the paint that has dried into the paper where it is, colour and amount: only
    // the wet paint is smeared (the flow map still follows the brush, as the water does).
    const bool onlyWet =
        mpBrush && mpBrush->ReadEngineBool(BrushAquarelleEngineParameterIds::SmudgeSmearOnlyWet);
    if (x0 > x1 || y0 > y1)
        return;
    // The factor keeps the dab weight just under 1 at full strength, so some of the old value
    // always remains in the mix.
    const float s995 = 0.995f * S;
    // The picked paint is laid over the paint under the dab and never thins it: behind the brush lie the
    // thin edge of a stroke or the bare paper it started on, and laid over a stroke at the dab's weight,
    // dab after dab, they cut a pale channel through it. Colours mix by their weights.
    if (picked) {
        for (int dy = y0; dy <= y1; ++dy)
            for (int dx = x0; dx <= x1; ++dx) {
                const std::int64_t c = std::int64_t(y + dy) * W + (x + dx);
                const std::int64_t q = Index(dx, dy);
                const float st = float(stencils.GetInt(c)) * kInv255;
                changeMap.Set(c, 1.0f);
                const float w = std::max(s995 * B[q], 0.0f);
                const float keep = 1.0f - w;
                const float a = pDensA[q] * st;
                if (a > 0.0f) {
                    const float opA = engine_weight(a);
                    const float dA = densA[c];
                    const float opD = engine_weight(dA);
                    if (opD > 0.0f) {
                        const float pp = opA * w;
                        // The picked paint covers first and the old paint fills what is left. For
                        // opA 0.8, w 0.5 and opD 0.5, pp is 0.4 and qq is 0.6 * 0.5 = 0.3, so the
                        // colour shares are 4/7 and 3/7.
                        const float qq = (1.0f - pp) * opD;
                        const float n = 1.0f / (pp + qq);
                        const float g = pp * n, h = n * qq;
                        densS[c] = std::max(st * (pDensS[q] * w) + densS[c] * keep, densS[c]);
                        // max enforces the no-thinning rule. Over 1000 units at w = 0.5, a pick of
                        // 400 would mix to 700 and is refused, while a pick of 1600 raises the
                        // cell to 1300.
                        densA[c] = std::max(a * w + dA * keep, dA);
                        densR[c] = pDensR[q] * g + densR[c] * h;
                        densG[c] = pDensG[q] * g + densG[c] * h;
                        densB[c] = pDensB[q] * g + densB[c] * h;
                    } else {
                        // A bare cell has no colour worth mixing, so it takes the picked colour
                        // whole and the weight affects only the amounts.
                        densS[c] = std::max(st * (pDensS[q] * w), densS[c]);
                        densA[c] = std::max(a * w, dA);
                        densR[c] = pDensR[q];
                        densG[c] = pDensG[q];
                        densB[c] = pDensB[q];
                    }
                }
                // A stencil keeps the water under it too; free cells mix as before, to the byte.
                const float wm = st < 1.0f ? w * st : w;
                mass[c] = wm * pMass[q] + (st < 1.0f ? 1.0f - wm : keep) * mass[c];
            }
    }
    if (pickedMid) {
        for (int dy = y0; dy <= y1; ++dy)
            for (int dx = x0; dx <= x1; ++dx) {
                const std::int64_t c = std::int64_t(y + dy) * W + (x + dx);
                const std::int64_t q = Index(dx, dy);
                const float st = float(stencils.GetInt(c)) * kInv255;
                changeMap.Set(c, 1.0f);
                // With onlyWet the amount is zero, which skips the paint below, but the loop still
                // has to run to carry the flow map.
                const float a = onlyWet ? 0.0f : pMidA[q] * st;
                const float w = std::max(s995 * B[q], 0.0f);
                const float keep = 1.0f - w;
                if (a > 0.0f) {
                    const float opA = engine_weight(a);
                    const float pp = w * opA;
                    const float opD = engine_weight(midA[c]);
                    const float qq = (1.0f - pp) * opD;
                    // Tests qq rather than opD, so the branch also leaves the old colour out when
                    // the picked paint covers the cell entirely.
                    if (qq > 0.0f) {
                        const float n = 1.0f / (pp + qq);
                        const float g = pp * n, h = qq * n;
                        midS[c] = std::max(st * pMidS[q] * w + keep * midS[c], midS[c]);
                        midA[c] = std::max(a * w + midA[c] * keep, midA[c]);
                        midR[c] = pMidR[q] * g + midR[c] * h;
                        midG[c] = pMidG[q] * g + midG[c] * h;
                        midB[c] = pMidB[q] * g + midB[c] * h;
                    } else {
                        midS[c] = std::max(st * pMidS[q] * w, midS[c]);
                        midA[c] = std::max(a * w, midA[c]);
                        midR[c] = pMidR[q];
                        midG[c] = pMidG[q];
                        midB[c] = pMidB[q];
                    }
                }
                // The flow map under a stencil is kept as its water is: a wet map over a dry cell would let
                // paint run where the stencil holds it back.
                const float wf = st < 1.0f ? w * st : w;
                const float sum = wf * pFlow[q] + (st < 1.0f ? 1.0f - wf : keep) * flow.Get(c);
                // Adding 0.5 rounds to the nearest step, so 99.6 is stored as 100. Plain
                // truncation would lower the flow a little with each dab.
                flow.Set(c, float(trunc_int(float(double(sum) + 0.5)) & 0xff));
            }
    }
}

// ---------------------------------------------------------------------------------------------------
// Blend engine

void BrushAquarelleBlendEngineCPP::Draw(int x, int y, const BrushStrokePoints*, float, float radius)
{
    // Pulls the cells under the dab towards the average of the area. One scan gathers the
    // averages; two further passes apply them, first to the dens paint and water, then to the mid
    // paint and flow. Scanning first means the averages come entirely from values this dab has not
    // yet changed.
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const float* line = mpPrerendEngine->GetLineBuffer();
    const PickUpMaps maps = pick_up_maps(fe);
    if (!line || !maps.Complete())
        return;
    const auto& [changeMap, mass, flow, densR, densG, densB, densA, densS, midR, midG, midB, midA, midS,
                 stencils] = maps;
    const std::int64_t W = fe->mGridWidth;
    const int r = int(engine_clamp_radius(radius));
    fe->mBrushExtent[0] = -r;
    fe->mBrushExtent[1] = r;
    fe->mBrushExtent[2] = -r;
    fe->mBrushExtent[3] = r;
    // The averaging square reaches one cell beyond the square that is written, so it also takes in
    // neighbours just outside the rim.
    int gx0 = -r - 1, gy0 = -r - 1, gx1 = r + 1, gy1 = r + 1;
    engine_clip_relative(*fe, x, y, gx0, gy0, gx1, gy1);
    fe->AddChangedBox(x + gx0, y + gy0, x + gx1, y + gy1);
    float S;
    {
        const BrushPresetAquarelle::Params* params = mpBrush ? &mpBrush->GetEnginePresetParams() : nullptr;
        const float A = params ? float(params->splat_opacity) : 1.0f;
        const float J = params ? float(double(A) * params->splat_opacity_jitter) : 0.0f;
        const int R = thread_random_generator().Next();
        S = A - J * (1.0f / 32768.0f) * float(R);
    }
    float N = 0, sdA = 0, sdR = 0, sdG = 0, sdB = 0, sdS = 0, smA = 0, smR = 0, smG = 0, smB = 0, smS = 0,
          sMass = 0, sFlow = 0;
    for (int dy = gy0; dy <= gy1; ++dy)
        for (int dx = gx0; dx <= gx1; ++dx) {
            const std::int64_t c = std::int64_t(y + dy) * W + (x + dx);
            // t only decides whether a cell counts. A counted cell enters the averages in full
            // however faint the dab is there, and blocked stencil cells stay out.
            const float t = line[Index(dx, dy)] * kInv255 * float(stencils.GetInt(c));
            if (!(t > 0.0f))
                continue;
            N += 1.0f;
            changeMap.Set(c, 1.0f);
            sdA += densA[c];
            // Colours are summed weighted by amount, so thin paint has little say. Cells with 100
            // units of red 200 and 300 units of red 100 average to 50000 / 400 = 125, not 150.
            sdR += densR[c] * densA[c];
            sdG += densG[c] * densA[c];
            sdB += densB[c] * densA[c];
            sdS += densS[c];
            smA += midA[c];
            smR += midR[c] * midA[c];
            smG += midG[c] * midA[c];
            smB += midB[c] * midA[c];
            smS += midS[c];
            sMass += mass[c];
            sFlow += flow.Get(c);
        }
    float aDS = 0, aDR = 0, aDG = 0, aDB = 0, aDA = 0, aFlow = 0, aMass = 0, aMS = 0, aMR = 0, aMG = 0,
          aMB = 0, aMA = 0;
    if (N > 0.0f) {
        // Without any paint the averages stay 0, which avoids the division and later keeps bare
        // paper from being blended in as black.
        if (sdA > 0.0f) {
            aDS = sdS / N;
            aDR = sdR * (1.0f / sdA);
            aDG = sdG * (1.0f / sdA);
            aDB = sdB * (1.0f / sdA);
            aDA = sdA / N;
        }
        aFlow = sFlow / N;
        aMass = sMass / N;
        if (smA > 0.0f) {
            aMS = smS / N;
            aMR = smR * (1.0f / smA);
            aMG = smG * (1.0f / smA);
            aMB = smB * (1.0f / smA);
            aMA = smA / N;
        }
    }
    int x0 = -r, y0 = -r, x1 = r, y1 = r;
    engine_clip_relative(*fe, x, y, x0, y0, x1, y1);
    fe->AddChangedBox(x + x0, y + y0, x + x1, y + y1);
    const bool empty = x0 > x1 || y0 > y1;
    const float sk = S * kInv255;
    // Caps the weight at 1 so that keep cannot go negative. It reads the stencils through maps
    // because C++17 does not let a lambda capture a structured binding.
    auto weightAt = [&](std::int64_t c, std::int64_t q) {
        const float w = sk * line[q] * float(maps.stencils.GetInt(c));
        return w > 0.0f ? std::min(w, 1.0f) : 0.0f;
    };
    const float opAvg = engine_weight(aDA);
    if (opAvg > 0.0f && !empty) {
        for (int dy = y0; dy <= y1; ++dy)
            for (int dx = x0; dx <= x1; ++dx) {
                const std::int64_t c = std::int64_t(y + dy) * W + (x + dx);
                // A blocked cell keeps its paint, colour and water.
                if (stencils.GetInt(c) == 0)
                    continue;
                const float cw = weightAt(c, Index(dx, dy));
                const float keep = 1.0f - cw;
                const float dA = densA[c];
                const float opD = engine_weight(dA);
                if (opD > 0.0f) {
                    const float p = opAvg * cw;
                    const float q = opD * (1.0f - p);
                    const float n = 1.0f / (p + q);
                    const float g = p * n, h = n * q;
                    densS[c] = densS[c] * keep + aDS * cw;
                    // Unlike smudging, blending may lower an amount: 1000 units blended at half
                    // weight with an average of 400 become 700.
                    densA[c] = dA * keep + aDA * cw;
                    densR[c] = densR[c] * h + aDR * g;
                    densG[c] = densG[c] * h + aDG * g;
                    densB[c] = densB[c] * h + aDB * g;
                } else {
                    // A bare cell has no old colour to mix, so it takes the average colour
                    // outright and an amount scaled by the weight.
                    densS[c] = aDS * cw;
                    densA[c] = aDA * cw;
                    densR[c] = aDR;
                    densG[c] = aDG;
                    densB[c] = aDB;
                }
                mass[c] = keep * mass[c] + cw * aMass;
            }
    }
    const float opAvgM = engine_weight(aMA);
    if (opAvgM > 0.0f && !empty) {
        for (int dy = y0; dy <= y1; ++dy)
            for (int dx = x0; dx <= x1; ++dx) {
                const std::int64_t c = std::int64_t(y + dy) * W + (x + dx);
                if (stencils.GetInt(c) == 0)
                    continue;
                const float cw = weightAt(c, Index(dx, dy));
                const float keep = 1.0f - cw;
                const float mA = midA[c];
                const float opM = engine_weight(mA);
                const float p = opAvgM * cw;
                const float q = opM * (1.0f - p);
                // q is 0 when the cell holds no weight of its own or the average covers it fully;
                // the old colour then drops out. Testing it here also keeps the divisor p + q
                // positive.
                if (q > 0.0f) {
                    const float n = 1.0f / (p + q);
                    const float g = p * n, h = q * n;
                    midA[c] = mA * keep + aMA * cw;
                    midS[c] = midS[c] * keep + aMS * cw;
                    midR[c] = midR[c] * h + aMR * g;
                    midG[c] = midG[c] * h + aMG * g;
                    midB[c] = midB[c] * h + aMB * g;
                } else {
                    midS[c] = aMS * cw;
                    midA[c] = aMA * cw;
                    midR[c] = aMR;
                    midG[c] = aMG;
                    midB[c] = aMB;
                }
                const float sum = keep * flow.Get(c) + cw * aFlow;
                flow.Set(c, float(trunc_int(float(double(sum) + 0.5)) & 0xff));
            }
    }
}

// ---------------------------------------------------------------------------------------------------
// Wet, dry, eraser, blow

void BrushAquarelleWetEngineCPP::Draw(int x, int y, ColorAPremul, const BrushStrokePoints*, float strength,
                                      float radius)
{
    // Adds water to the cells and raises their flow, leaving the paint as it is. Jitter is settled
    // once for the whole dab, not per cell.
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    const EngineByteLayer stencils = engine_byte_layer(fe, L::Stencils, 0);
    const float* dab = dab_one(mpPrerendEngine);
    if (!changeMap || !flow || !mass || !stencils || !dab)
        return;
    const PlainFootprint f = plain_footprint(fe, x, y, radius);
    const float k = jitter_k(mpBrush, strength * 10.0f);
    if (f.Empty())
        return;
    // Without fluid parameters the water is capped at 8.
    const float massMax = fe->mpParams ? fe->mpParams->massMax : 8.0f;
    const std::int64_t W = fe->mGridWidth;
    for (int gy = f.y0; gy <= f.y1; ++gy)
        for (int gx = f.x0; gx <= f.x1; ++gx) {
            const std::int64_t c = std::int64_t(gy) * W + gx;
            changeMap.Set(c, 1.0f);
            const float d = dab[Index(gx - x, gy - y)];
            const float v = float(stencils.GetInt(c)) * (d * k);
            if (v > 0.0f) {
                mass[c] = std::min(mass[c] + v, massMax);
                // The minimum is taken as a float before the conversion, so a large v cannot
                // overflow the int. v = 0.05 gives 204, and v = 0.07 already gives the full 255.
                const int level = int(std::min(255.0f, v * 4096.0f));
                // max means that wetting can raise the flow of a cell but never lower it.
                flow.Set(c, float(std::max(flow.GetInt(c), level)));
            }
        }
}

// Removes a share of the water in each cell and, once the cell is nearly dry, lowers its flow too,
// unless the brush asks to keep the layer wet.
void BrushAquarelleDryEngineCPP::Draw(int x, int y, ColorAPremul, const BrushStrokePoints*, float strength,
                                      float radius)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    const EngineByteLayer stencils = engine_byte_layer(fe, L::Stencils, 0);
    const float* dab = dab_one(mpPrerendEngine);
    if (!changeMap || !flow || !mass || !stencils || !dab)
        return;
    const PlainFootprint f = plain_footprint(fe, x, y, radius);
    const float k = jitter_k(mpBrush, strength * 3.0f);
    const bool keepWet =
        mpBrush && mpBrush->ReadEngineBool(BrushAquarelleEngineParameterIds::DryKeepLayerWet);
    if (f.Empty())
        return;
    const std::int64_t W = fe->mGridWidth;
    for (int gy = f.y0; gy <= f.y1; ++gy)
        for (int gx = f.x0; gx <= f.x1; ++gx) {
            const std::int64_t c = std::int64_t(gy) * W + gx;
            changeMap.Set(c, 1.0f);
            const float d = dab[Index(gx - x, gy - y)];
            // Clamped to 0..1 because e is used as a share: above 1 the water would turn negative,
            // and reduced_flow needs the same range.
            const float e = std::max(0.0f, std::min(float(stencils.GetInt(c)) * (d * k), 1.0f));
            if (e > 0.0f) {
                mass[c] = std::max((1.0f - e) * mass[c], 0.00001f);
                // Looks at the water after drying. A cell going from 4 to 3 at e = 0.25 keeps its
                // flow, as 3 is far above 0.01.
                if (!keepWet && mass[c] < 0.01f)
                    flow.Set(c, float(reduced_flow(flow.GetInt(c), e)));
            }
        }
}

// Thins paint, structure and water by one share per cell, with the paper's relief shifting that
// share. Colours stay untouched.
void BrushAquarelleEraserEngineCPP::Draw(int x, int y, const BrushStrokePoints*, float structureInfluence,
                                         float radius, float)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    // The fallbacks stand in when the engine has no parameters, so the tool still works with a
    // fixed paint limit and full structure influence.
    const float paintLimit = fe->mpParams ? fe->mpParams->plasterPaintLimit : 1500.0f;
    const float structToBrush = fe->mpParams ? fe->mpParams->structToBrush : 1.0f;
    const float rs = structToBrush * structureInfluence;
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 2);
    const EngineFloatLayer densA = engine_float_layer(fe, L::DensA, 2),
                           densS = engine_float_layer(fe, L::DensS, 2),
                           midA = engine_float_layer(fe, L::MidA, 2),
                           midS = engine_float_layer(fe, L::MidS, 2);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineByteLayer paper = engine_byte_layer(fe, L::Paper, 0);
    const EngineByteLayer stencils = engine_byte_layer(fe, L::Stencils, 0);
    const float* dab = dab_one(mpPrerendEngine);
    if (!changeMap || !mass || !densA || !densS || !midA || !midS || !flow || !paper || !stencils || !dab)
        return;
    const PlainFootprint f = plain_footprint(fe, x, y, radius);
    const float k = jitter_k(mpBrush, 1.0f);
    const bool keepWet =
        mpBrush && mpBrush->ReadEngineBool(BrushAquarelleEngineParameterIds::EraserKeepLayerWet);
    if (f.Empty())
        return;
    const std::int64_t W = fe->mGridWidth;
    for (int gy = f.y0; gy <= f.y1; ++gy)
        for (int gx = f.x0; gx <= f.x1; ++gx) {
            const std::int64_t c = std::int64_t(gy) * W + gx;
            changeMap.Set(c, 1.0f);
            const float d = dab[Index(gx - x, gy - y)];
            // The paper byte becomes an offset around zero: with kInv255 as 1/255, 127 gives 0,
            // 255 about +0.5 and 0 about -0.5. Where the structure reaches paintLimit the paper no
            // longer counts, and the fixed -0.5 makes that cell harder to erase.
            const float pf =
                densS[c] + midS[c] < paintLimit ? (paper.Get(c) + 128.0f) * kInv255 - 1.0f : -0.5f;
            // The relief is added to the dab value before scaling: d = 0.4, pf = 0.2 and rs = 0.5
            // give 0.5. The sum may turn negative in hollows, so the lower clamp matters as much
            // as the upper.
            const float e = std::max(0.0f, std::min(float(stencils.GetInt(c)) * k * (d + pf * rs), 1.0f));
            if (!(e > 0.0f))
                continue;
            const float q = 1.0f - e;
            auto scale = [&](const EngineFloatLayer& layer) {
                const float v = layer[c] * q;
                // Clears amounts under 1, since scaling by a share would otherwise leave ever
                // smaller traces.
                layer[c] = v < 1.0f ? 0.0f : v;
            };
            scale(densA);
            scale(densS);
            mass[c] = std::max(mass[c] * q, 0.00001f);
            scale(midA);
            scale(midS);
            if (!keepWet && mass[c] < 0.01f)
                flow.Set(c, float(reduced_flow(flow.GetInt(c), e)));
        }
}

BrushAquarelleBlowEngineCPP::BrushAquarelleBlowEngineCPP(FluidEngine* fluidEngine,
                                                         BrushAquarellePrerendEngine* prerendEngine)
    : BrushAquarelleBlowEngine(fluidEngine, prerendEngine), mFlowBuffer(std::make_unique<DabPlane>())
{
}

// Pushes wet cells along the brush movement and carries the flow map with it. The first pass edits
// velocity and pigment and collects blended flow values in mFlowBuffer; the second writes them.
// Writing the blends at once would let later cells read them as sources and drag the flow further
// than one dab should.
void BrushAquarelleBlowEngineCPP::Draw(int x, int y, int prevX, int prevY, const BrushStrokePoints*,
                                       float strength, float radius)
{
    if (!mpFluidEngine || !mpPrerendEngine)
        return;
    FluidEngine* fe = mpFluidEngine;
    // Without a brush the limit is 0, so both velocity components clamp to 0 and only flow and
    // pigment change. With a limit of 5, a move of 12 cells pushes like a move of 5.
    const float limit =
        mpBrush ? mpBrush->ReadEngineFloat(BrushAquarelleEngineParameterIds::BlowMaxLimit) : 0.0f;
    const int F = (fe->mpParams ? fe->mpParams->flowMax : 255) & 0xff;
    const EngineByteLayer changeMap = engine_byte_layer(fe, L::ChangeMap, 1);
    const EngineFloatLayer u = engine_float_layer(fe, L::U, 2), v = engine_float_layer(fe, L::V, 2);
    const EngineByteLayer flow = engine_byte_layer(fe, L::Flow, 2);
    const EngineFloatLayer mass = engine_float_layer(fe, L::Mass, 0);
    const EngineByteLayer stencils = engine_byte_layer(fe, L::Stencils, 0);
    const float* dab = dab_one(mpPrerendEngine);
    const PickUpMaps paint = pick_up_maps(fe);
    if (!changeMap || !u || !v || !flow || !mass || !stencils || !dab || !paint.Complete())
        return;
    const EngineFloatLayer densRGB[3] = {paint.densR, paint.densG, paint.densB};
    const EngineFloatLayer midRGB[3] = {paint.midR, paint.midG, paint.midB};
    const float mx = float(x - prevX), my = float(y - prevY);
    const float cx = std::max(-limit, std::min(mx, limit));
    const float cy = std::max(-limit, std::min(my, limit));
    // a and b are fixed-point shares for the source flow and the cell's own flow, used with the
    // shift by 8 below. At strength 0.05 both are 127.
    const int a = int(strength * 10.0f * 255.0f);
    const int b = int((1.0f - strength * 10.0f) * 255.0f);
    const PlainFootprint f = plain_footprint(fe, x, y, radius);
    if (f.Empty())
        return;
    const std::int64_t W = fe->mGridWidth;
    const int cw = fe->mWidth, ch = fe->mHeight;
    const float sk = strength * (1.0f / 255.0f);
    float* buffer = mFlowBuffer->get();
    auto weight = [&](int gx, int gy, std::int64_t c) {
        const float d = dab[Index(gx - x, gy - y)];
        return std::min(1.0f, d * sk * float(stencils.GetInt(c)));
    };
    for (int gy = f.y0; gy <= f.y1; ++gy)
        for (int gx = f.x0; gx <= f.x1; ++gx) {
            const int sx = prevX + gx - x, sy = prevY + gy - y;
            // Sources are accepted from 1 up to and including the canvas width and height. The
            // second pass must repeat this exact test, because the buffer holds stale values for
            // the cells skipped here.
            if (!(sx > 0 && sx <= cw && sy > 0 && sy <= ch))
                continue;
            const std::int64_t c = std::int64_t(gy) * W + gx;
            changeMap.Set(c, 1.0f);
            const float w = weight(gx, gy, c);
            if (!(w > 0.0f))
                continue;
            int fl;
            // Only cells holding water are pushed, set to the full flow F and have pigment lifted.
            // Dry cells keep their own flow as the base for the blend below.
            if (mass[c] > 0.0f) {
                u[c] += w * cx;
                v[c] += w * cy;
                flow.Set(c, float(F));
                fl = F;
                blow_lifts_settled_pigment(w, c, paint.densA, densRGB, paint.midA, midRGB, &paint.densS,
                                           &paint.midS);
            } else {
                fl = flow.GetInt(c);
            }
            // The added 128 rounds the shift. With a = b = 127, a source flow of 200 and an own
            // flow of 100 give (25400 + 12700 + 128) >> 8 = 149.
            const int t = (flow.GetInt(std::int64_t(sy) * W + sx) * a + fl * b + 128) >> 8;
            // The larger value wins, so a low source cannot pull the cell below its own flow.
            buffer[Index(gx - x, gy - y)] = float(std::max(fl, t));
        }
    // The same cells as computed above: their inputs (weights, stencils, sources) have not changed.
    for (int gy = f.y0; gy <= f.y1; ++gy)
        for (int gx = f.x0; gx <= f.x1; ++gx) {
            const int sx = prevX + gx - x, sy = prevY + gy - y;
            if (!(sx > 0 && sx <= cw && sy > 0 && sy <= ch))
                continue;
            const std::int64_t c = std::int64_t(gy) * W + gx;
            if (!(weight(gx, gy, c) > 0.0f))
                continue;
            // Strengths above 0.1 extrapolate past 255; the byte saturates instead of wrapping.
            const float value = buffer[Index(gx - x, gy - y)];
            flow.Set(c, std::max(0.0f, std::min(value, 255.0f)));
        }
}
