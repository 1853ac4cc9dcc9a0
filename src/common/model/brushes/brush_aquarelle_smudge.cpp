/*
 * Smears paint by giving the engine two points per dab, the one to paint at and the one to take
 * paint from. Parameter values reach the members through UpdateParameterTargets, and DrawBrushLine
 * reads them from there. Until AttachEngine has stored a smudge engine, drawing does nothing.
 */
#include "model/brushes/brush_aquarelle_smudge.h"

BrushAquarelleSmudge::BrushAquarelleSmudge(const Mouse* mouse, int width, int height,
                                           PaintColorSource* palette)
    : BrushAquarelleTool(ToolId::AQUARELLE_SMUDGE, "BrushAquarelleSmudgeParameterIds::", mouse, width, height,
                         palette)
{
    AddSize(80.0f, 29.5f);
    AddCommon(0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    AddFloat(Ids::MID_RATIO, &mMidRatio, 0.0f, 1.0f, 0.9f);
    AddFloat(Ids::BLEND_VOLUME, &mBlendVolume, 0.0f, 1.0f, 1.0f);
    AddEnum(Ids::BLENDING_MODE, &mBlendingMode, ColorMixMode::NORMAL);
    AddBool(Ids::SMEAR_ONLY_WET, &mSmearOnlyWet, false);
    FitSizeCurve();
}

BrushAquarelleSmudge::~BrushAquarelleSmudge() = default;

void BrushAquarelleSmudge::AttachEngine(BrushAquarelleEngine_Base* engine)
{
    // An engine of another kind casts to null, which the draw calls take as nothing to do.
    mEngine = dynamic_cast<BrushAquarelleSmudgeEngine*>(engine);
}

void BrushAquarelleSmudge::UpdateParameterTargets()
{
    ParameterFloat* size = GetSizeParameter();
    // mSize still holds the last applied size here. After UpdateTargetVars the two would agree and
    // the change would go unseen.
    if (size->GetValue() != mSize) {
        if (mPrerendEngine)
            mPrerendEngine->Clear();
        if (mEngine)
            mEngine->ClearBuffers();
        NotePrerendBuffersCleared();
    }
    mParameters.UpdateTargetVars();
}

void BrushAquarelleSmudge::DrawBrushLine()
{
    if (!mEngine)
        return;
    // The source trails the dab by the last move of mDabPos2: with mDabPos.x 100, mDabPos2.x 52
    // and mPrevDabPos2.x 49 it is 97.
    const float fx = mDabPos.x - (mDabPos2.x - mPrevDabPos2.x);
    const float fy = mDabPos.y - (mDabPos2.y - mPrevDabPos2.y);
    mEngine->Draw(int(mDabPos.x), int(mDabPos.y), int(fx), int(fy), mOpacity, mSize, mFirstDab, mMidRatio,
                  mBlendVolume);
}

void BrushAquarelleSmudge::SmudgeDab(int x, int y, int fromX, int fromY, float opacity, float size,
                                     bool firstDab, float midRatio, float blendVolume)
{
    if (mEngine)
        mEngine->Draw(x, y, fromX, fromY, opacity, size, firstDab, midRatio, blendVolume);
}
