/*
 * Turns brush settings and stroke state into one parameter block per flushed line, for seven kinds
 * of paint that differ in their ranges and in factors picked by tool id. CreateParameters
 * registers the shared values and fetches each kind's own through SetDefaultParameters.
 * DrawBrushLine gathers colour, water, opacity, bounds and sub-steps, with ComputeWater and
 * ComputePickRatio supplying two of them, and hands the block to the engine. SmudgeDab takes a
 * separate route through a second tool.
 */
#include "model/brushes/brush_aquarelle_paint.h"

#include "core/random_generator.h"
#include "model/brushes/brush_aquarelle_smudge.h"
#include "model/colors/paint_color_source.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"

#include <algorithm>
#include <cmath>

// Registers no parameters, because a call to SetDefaultParameters from a base constructor would
// not reach the version of the derived kind. CreateParameters has to run on the finished object.
BrushAquarellePaintInterface::BrushAquarellePaintInterface(ToolId::Enum id, const Mouse* mouse, int width,
                                                           int height, PaintColorSource* palette)
    : BrushAquarelleTool(id, "BrushAquarellePaintParameterIds::", mouse, width, height, palette)
{
}

void BrushAquarellePaintInterface::CreateParameters()
{
    AddFloat(Ids::HARDNESS, &mHardness, 0.0f, 5.0f, 0.5f);
    AddFloat(Ids::STEP, &mStep, 1.0f, 100.0f, 1.0f);
    AddFloat(Ids::FORCE, &mForce, 0.0f, 1.0f, 0.0f);
    AddFloat(Ids::SPREAD, &mSpread, 0.0f, 1.0f, 0.0f);
    AddFloat(Ids::SMUDGE, &mSmudge, 0.0f, 1.0f, 1.0f);
    AddFloat(Ids::SMUDGE_ADD, &mSmudgeAdd, 0.0f, 1.0f, 0.0f);
    AddFloat(Ids::MIX_RATIO, &mMixRatio, 0.0f, 1.0f, 1.0f);
    AddFloat(Ids::MID_RATIO, &mMidRatio, 0.0f, 1.0f, 0.03f);
    AddFloat(Ids::PICK_RATIO, &mPickRatio, 0.0f, 1.0f, 1.0f);
    AddEnum(Ids::BLENDING_MODE, &mBlendingMode, ColorMixMode::NORMAL);
    AddBool(Ids::BRUSH_ROTATION_FOLLOW, &mBrushRotationFollow, false);
    AddBool(Ids::ERASE_MODE, &mEraseMode, false);
    // The kind adds its size, opacity and water here, so FitSizeCurve has to come after this call.
    SetDefaultParameters();
    FitSizeCurve();
}

// A kind that passes 0 as addWaterMax, as the pencil does, gets a water range of 0 to 0 and so
// cannot be given water.
void BrushAquarellePaintInterface::AddKindParameters(float sizeMax, float size, float opacity,
                                                     float addWaterMax, float addWater, float structureRatio)
{
    AddSize(sizeMax, size);
    AddFloat(Ids::PRESSURE, &mPressureFactor, 0.11f, 1.0f, 0.55f);
    AddFloat(Ids::OPACITY, &mOpacity, 0.01f, 1.0f, opacity);
    AddFloat(Ids::ADD_WATER, &mAddWater, 0.0f, addWaterMax, addWater);
    AddEnum(Ids::LOADING_TYPE, &mLoadingType, LoadingType::NORMAL);
    AddFloat(Ids::STRUCTURE_RATIO, &mStructureRatio, 0.0f, 10.0f, structureRatio);
}

void BrushAquarellePaintInterface::AttachEngine(BrushAquarelleEngine_Base* engine)
{
    mEngine = dynamic_cast<BrushAquarellePaintEngine*>(engine);
}

void BrushAquarellePaintInterface::UpdateParameterTargets()
{
    // The GUI thread refreshes only the size (for the cursor); the rest belongs to the painter thread.
    if (InGuiThread() && thread() != QThread::currentThread()) {
        ParameterFloat* size = GetSizeParameter();
        size->UpdateTargetVar();
        return;
    }
    mParameters.UpdateTargetVars();
}

float BrushAquarellePaintInterface::GetLineWater() const
{
    return ReadEngineFloat(Ids::ADD_WATER) * mCalibration.water;
}

BrushAquarelle::LineBatch BrushAquarellePaintInterface::GetLineBatch() const
{
    // Having no engine counts the same as having one whose deposits add up.
    if (!mEngine || mEngine->LineDepositsAddUp())
        return LineBatch::Segment;
    // Only the ink lays single dabs there. The others keep lines of the step limit's dabs, the lines a
    // quick hand lays and their looks were measured with: the dry media and the acrylic lay their tooth
    // and cover through the threshold the deposit takes off the summed line, and lose them dab by dab;
    // the watercolour's washes, dab by dab, grow so dense that a glaze over them hardly shows.
    return mToolId == ToolId::AQUARELLE_PAINT_INK ? LineBatch::SingleDab : LineBatch::StepLimit;
}

float BrushAquarellePaintInterface::ComputePickRatio() const
{
    // Loss of paint per unit of stroke length; kinds without one leave early with the plain
    // parameter value, whatever their loading type.
    double k = 0.0;
    if (mToolId == ToolId::AQUARELLE_PAINT_WATERCOLOR)
        k = 0.00015;
    else if (mToolId == ToolId::AQUARELLE_PAINT_ACRYLIC)
        k = 0.0002;
    else
        return mPickRatio;
    switch (int(mLoadingType)) {
    case LoadingType::EMPTY:
    case LoadingType::DIRTY:
        return 0.0f;
    case LoadingType::FULL:
        return 1.0f;
    case LoadingType::NORMAL: {
        // Low opacity drains the brush faster: f is 10 at opacity 0.01 and 1 at full opacity. A
        // full-opacity watercolour stroke of length 1000 gives 1 - 0.15 = 0.85. Long strokes can
        // go below zero, which DrawBrushLine raises to 0.
        const double f = std::clamp(10.0 - 9.0 * (double(mOpacity) - 0.01) / 0.99, 1.0, 10.0);
        return float(1.0 - f * k * double(mStrokeLength));
    }
    default:
        return mPickRatio;
    }
}

float BrushAquarellePaintInterface::ComputeWater(float look) const
{
    const float addWater = GetCalibratedWater();
    // Spacing counts only up to 0.2, so a spacing of 0.5 with water 0.72 gives s = 0.144. Without
    // a look value the result is 0.0144; a look of 0.5 at pressure 0.8 gives 1.44 / 0.4 = 3.6.
    const float s = std::min(float(mParams.splat_spacing), 0.2f) * addWater;
    float water = look > 0.0f ? 10.0f * s / (look * GetCalibratedPressure()) : 0.1f * s;
    // A look value so small that the quotient overflows counts as no look at all.
    if (!std::isfinite(water))
        water = 0.1f * s;
    // Acrylic fades its water in: none up to 0.05, half at 0.075, the full amount from 0.1.
    if (mToolId == ToolId::AQUARELLE_PAINT_ACRYLIC)
        water *= std::clamp((addWater - 0.05f) / 0.05f, 0.0f, 1.0f);
    return water;
}

void BrushAquarellePaintInterface::DrawBrushLine()
{
    // Each of the three is read below: mPrerendEngine for the look's opacity, mFluidEngine for the
    // extent, the canvas and the step limit, and mEngine for the drawing.
    if (!mEngine || !mFluidEngine || !mPrerendEngine)
        return;
    const ToolId::Enum id = mToolId;
    // Relies on the order of the ToolId values: a kind inserted between watercolour and ink would
    // count as wet too.
    const bool wet = id >= ToolId::AQUARELLE_PAINT_WATERCOLOR && id <= ToolId::AQUARELLE_PAINT_INK;
    BrushAquarellePaintEngine::DrawParams p;
    // 1. Position.
    p.x = int(mDabPos.x);
    p.y = int(mDabPos.y);
    p.dx = mDabPos2.x - mPrevDabPos2.x;
    p.dy = mDabPos2.y - mPrevDabPos2.y;
    // 2. The palette colour; the mixing space is the colour space itself.
    const ColorA<unsigned char> c = mPalette ? mPalette->GetCurrentColor() : ColorA<unsigned char>();
    p.colorB = c.b;
    p.colorG = c.g;
    p.colorR = c.r;
    // 3. Water.
    p.water = ComputeWater(mPrerendEngine->mLookParams.opacity);
    // 4. Structure.
    p.structureRate = float(double(mStructureRatio) * double(mCalibration.structureRate) * double(mDabSize) *
                            mParams.splat_spacing);
    // 5.
    const float mid = ReadEngineFloat(Ids::MID_RATIO);
    p.midRatio = mid;
    p.midRatioGated = mid;
    // 6. Per kind.
    const float addWater = GetCalibratedWater();
    // Base strength of the smudge. Watercolour climbs from a tenth of 0.35 when dry to all of it
    // at water 3, so water 1.5 gives 0.35 * 0.55 = 0.1925; acrylic is already at the top with
    // water 0.05.
    float a = 0.35f;
    if (id == ToolId::AQUARELLE_PAINT_WATERCOLOR)
        a = 0.35f * std::clamp(0.1f + 0.9f * addWater / 3.0f, 0.1f, 1.0f);
    else if (id == ToolId::AQUARELLE_PAINT_ACRYLIC)
        a = 0.35f * std::clamp(0.1f + 0.9f * addWater / 0.05f, 0.1f, 1.0f);
    // Acrylic, ink, pencil and airbrush share the last value, 3000.
    p.structureLimit = id == ToolId::AQUARELLE_PAINT_WATERCOLOR ? 1000.0f
                       : id == ToolId::AQUARELLE_PAINT_PASTEL   ? 1300.0f
                       : id == ToolId::AQUARELLE_PAINT_MARKER   ? 500.0f
                                                                : 3000.0f;
    p.wetMode = wet ? 1 : 0;
    p.shrinkStructure = wet;
    p.kindFactor = (id == ToolId::AQUARELLE_PAINT_WATERCOLOR || id == ToolId::AQUARELLE_PAINT_INK) ? 0.4f
                   : id == ToolId::AQUARELLE_PAINT_ACRYLIC                                         ? 0.5f
                                                                                                   : 1.0f;
    // The dry kinds take the user's mix ratio; the three wet ones have fixed values and ignore it.
    p.keepRatio = id == ToolId::AQUARELLE_PAINT_WATERCOLOR ? 0.8f
                  : id == ToolId::AQUARELLE_PAINT_ACRYLIC  ? 0.0f
                  : id == ToolId::AQUARELLE_PAINT_INK      ? 0.99f
                                                           : mMixRatio;
    // 7. Opacity with its jitter.
    const float o = float(double(mOpacity) * mParams.splat_opacity * double(mCalibration.splatOpacity));
    const float j = float(double(o) * mParams.splat_opacity_jitter);
    const float u = float(thread_random_generator().Next()) / 32768.0f;
    // The jitter is subtracted from the opacity. With o = 0.5 and a jitter setting of 0.2, j is
    // 0.1, and a draw of 16384 makes u = 0.5 and the opacity 0.45.
    float opacity = o - u * j;
    // Written as a negated test so that a value that is not a number also becomes 0.
    if (!(opacity > 0.0f))
        opacity = 0.0f;
    p.opacity = std::min(opacity, 1.0f);
    // Uses the opacity after jitter and limits, so this line has to stay below them; the smudge
    // then varies along with the deposit.
    p.smudge = std::min(a * GetCalibratedPressure() * p.opacity, 1.0f);
    const float pick = ComputePickRatio();
    p.refill = pick > 0.0f ? std::min(pick, 1.0f) : 0.0f;
    // 8. The line's rectangle as offsets from the centre, and clipped to the canvas.
    const int* e = mFluidEngine->mBrushExtent;
    p.boxX0 = e[0];
    p.boxY0 = e[2];
    p.boxX1 = e[1];
    p.boxY1 = e[3];
    const BoundingBox<int>& area = mFluidEngine->mCanvasBox;
    // Clips in canvas coordinates and shifts back to offsets. With x = 10, a low extent of -30 and
    // a canvas starting at 0, the offset is -10. A line wholly off the canvas gives a low bound
    // above the high one.
    p.clipX0 = std::max(p.x + e[0], area.x0) - p.x;
    p.clipY0 = std::max(p.y + e[2], area.y0) - p.y;
    p.clipX1 = std::min(p.x + e[1], area.x1) - p.x;
    p.clipY1 = std::min(p.y + e[3], area.y1) - p.y;
    // 9. Sub-steps of the smudging kinds.
    if (wet && mParams.splat_smudge) {
        const int P = mFluidEngine->mpParams ? mFluidEngine->mpParams->paintStepMax : 1;
        // For acrylic with a step limit of 4 and mStep 1, 0.5 * 5 * 1 = 2.5 is cut to 2 sub-steps
        // with a share of 0.5 each. A result below 1 leaves both fields at their initial values,
        // which also avoids dividing by zero.
        const double steps = std::trunc(double(std::min(p.kindFactor, 1.0f)) * double(P + 1) * double(mStep));
        if (steps >= 1.0) {
            p.subSteps = float(std::min(steps, 1.0e6));
            p.subStepShare = 1.0f / p.subSteps;
        }
    }
    // 10.
    p.points = &mTrajectory;
    p.size = mSize;
    p.strokeStart = mFirstDab;
    p.addWater = addWater;
    p.force = mForce;
    p.spread = mSpread;
    p.loadingType = int(mLoadingType);
    p.erase = mEraseMode;
    // The copy holds the pointer to mTrajectory and not the points, so what it refers to changes
    // once the trajectory does.
    mLastDrawParams = p;
    mEngine->Draw(p);
}

void BrushAquarellePaintInterface::SmudgeDab()
{
    // Without a second tool attached, smudging is silently skipped.
    if (!mSmudgeTool)
        return;
    // The point the dab came from: its position less the latest movement of mDabPos2.
    const float fx = mDabPos.x - (mDabPos2.x - mPrevDabPos2.x);
    const float fy = mDabPos.y - (mDabPos2.y - mPrevDabPos2.y);
    // Position, size and strength come from this brush, while the mid ratio and blend volume come
    // from the smudge tool's own parameters. The strength is capped at 1.
    mSmudgeTool->SmudgeDab(int(mDabPos.x), int(mDabPos.y), int(fx), int(fy),
                           std::min(mSmudge * mOpacity, 1.0f), mSize, mFirstDab,
                           mSmudgeTool->ReadEngineFloat(BrushAquarelleSmudgeParameterIds::MID_RATIO),
                           mSmudgeTool->ReadEngineFloat(BrushAquarelleSmudgeParameterIds::BLEND_VOLUME));
}

// ------------------------------------------------------------------------------------------ kinds

#define TAVRINE_DEFINE_PAINT_KIND(Name, Id, SizeMax, Size, Opacity, WaterMax, Water, Structure)              \
    Name::Name(const Mouse* mouse, int width, int height, PaintColorSource* palette)                         \
        : BrushAquarellePaintInterface(ToolId::Id, mouse, width, height, palette)                            \
    {                                                                                                        \
    }                                                                                                        \
    Name::~Name() = default;                                                                                 \
    void Name::SetDefaultParameters()                                                                        \
    {                                                                                                        \
        AddKindParameters(SizeMax, Size, Opacity, WaterMax, Water, Structure);                               \
    }

// The numbers are largest size, start size, opacity, largest water, start water and structure
// ratio. Watercolour thus starts at size 31 of 120, opacity 0.6 and water 0.72 of 3. The argument
// order must match AddKindParameters, since swapped floats would still compile.
TAVRINE_DEFINE_PAINT_KIND(BrushAquarellePaintWatercolor, AQUARELLE_PAINT_WATERCOLOR, 120.0f, 31.0f, 0.6f,
                          3.0f, 0.72f, 0.2f)
TAVRINE_DEFINE_PAINT_KIND(BrushAquarellePaintAcrylic, AQUARELLE_PAINT_ACRYLIC, 120.0f, 31.0f, 0.85f, 0.1f,
                          0.049f, 4.0f)
TAVRINE_DEFINE_PAINT_KIND(BrushAquarellePaintInk, AQUARELLE_PAINT_INK, 20.0f, 6.2f, 0.8f, 0.5f, 0.095f, 0.0f)
TAVRINE_DEFINE_PAINT_KIND(BrushAquarellePaintPencil, AQUARELLE_PAINT_PENCIL, 20.0f, 5.5f, 0.5f, 0.0f, 0.0f,
                          0.0f)
TAVRINE_DEFINE_PAINT_KIND(BrushAquarellePaintPastel, AQUARELLE_PAINT_PASTEL, 120.0f, 21.0f, 0.5f, 0.0f, 0.0f,
                          1.0f)
TAVRINE_DEFINE_PAINT_KIND(BrushAquarellePaintMarker, AQUARELLE_PAINT_MARKER, 120.0f, 21.0f, 0.5f, 0.0f, 0.0f,
                          0.0f)
TAVRINE_DEFINE_PAINT_KIND(BrushAquarellePaintAirbrush, AQUARELLE_PAINT_AIRBRUSH, 150.0f, 100.0f, 0.5f, 0.0f,
                          0.0f, 0.0f)

#undef TAVRINE_DEFINE_PAINT_KIND
