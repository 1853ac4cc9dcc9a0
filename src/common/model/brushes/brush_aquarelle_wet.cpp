/*
 * Lays water along the stroke: each DrawBrushLine hands the wet engine the dab position, the
 * premultiplied palette colour, the trajectory and the water amount. The water and size come from
 * members that UpdateParameterTargets refreshes, together with those of a linked smudge tool.
 * Without a wet engine nothing is drawn.
 */
#include "model/brushes/brush_aquarelle_wet.h"

#include "model/brushes/brush_aquarelle_smudge.h"
#include "model/colors/paint_color_source.h"

BrushAquarelleWet::BrushAquarelleWet(const Mouse* mouse, int width, int height, PaintColorSource* palette)
    : BrushAquarelleTool(ToolId::AQUARELLE_WET, "BrushAquarelleWetParameterIds::", mouse, width, height,
                         palette)
{
    AddSize(150.0f, 52.0f);
    // Opacity can't go below 0.01 and starts at 1; hardness runs up to 1 and starts there;
    // pressure starts at 0.55.
    AddCommon(0.01f, 1.0f, 1.0f, 1.0f, 0.55f);
    AddFloat(Ids::ADD_WATER, &mAddWater, 0.0f, 1.0f, 0.49f);
    AddEnum(Ids::BLENDING_MODE, &mBlendingMode, ColorMixMode::NORMAL);
    mSmudgeOpacity = 1.0f;
    FitSizeCurve();
}

BrushAquarelleWet::~BrushAquarelleWet() = default;

void BrushAquarelleWet::AttachEngine(BrushAquarelleEngine_Base* engine)
{
    // Null for any other engine kind, which DrawBrushLine checks for.
    mEngine = dynamic_cast<BrushAquarelleWetEngine*>(engine);
}

void BrushAquarelleWet::UpdateParameterTargets()
{
    mParameters.UpdateTargetVars();
    // The smudge tool compares its own size, not this tool's, when it decides whether to clear its
    // buffers.
    if (mSmudgeTool)
        mSmudgeTool->UpdateParameterTargets();
}

void BrushAquarelleWet::DrawBrushLine()
{
    if (!mEngine)
        return;
    const ColorA<unsigned char> c = mPalette ? mPalette->GetCurrentColor() : ColorA<unsigned char>();
    // Squaring keeps 0 and 1 in place and gives finer control of small amounts: the default 0.49
    // reaches the engine as about 0.24.
    mEngine->Draw(int(mDabPos.x), int(mDabPos.y), premultiplied(c), &mTrajectory, mAddWater * mAddWater,
                  mSize);
}

void BrushAquarelleWet::SmudgeDab()
{
    if (!mSmudgeTool)
        return;
    const float mid = mSmudgeTool->ReadEngineFloat(BrushAquarelleSmudgeParameterIds::MID_RATIO);
    const float volume = mSmudgeTool->ReadEngineFloat(BrushAquarelleSmudgeParameterIds::BLEND_VOLUME);
    const float fx = mDabPos.x - (mDabPos2.x - mPrevDabPos2.x);
    const float fy = mDabPos.y - (mDabPos2.y - mPrevDabPos2.y);
    mSmudgeTool->SmudgeDab(int(mDabPos.x), int(mDabPos.y), int(fx), int(fy), mSmudgeOpacity, mSize, mFirstDab,
                           mid, volume);
}
