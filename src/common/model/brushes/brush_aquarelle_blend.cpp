/*
 * Binds the strength and the shared brush values to their parameters, then sends each flushed line
 * to the engine with the dab position cut to whole pixels.
 */
#include "model/brushes/brush_aquarelle_blend.h"

BrushAquarelleBlend::BrushAquarelleBlend(const Mouse* mouse, int width, int height, PaintColorSource* palette)
    : BrushAquarelleTool(ToolId::AQUARELLE_BLEND, "BrushAquarelleBlendParameterIds::", mouse, width, height,
                         palette)
{
    AddSize(80.0f, 29.5f);
    AddCommon(0.01f, 1.0f, 1.0f, 1.0f, 0.55f);
    AddFloat(Ids::STRENGTH, &mStrength, 0.0f, 1.0f, 0.5f);
    FitSizeCurve();
}

BrushAquarelleBlend::~BrushAquarelleBlend() = default;

void BrushAquarelleBlend::AttachEngine(BrushAquarelleEngine_Base* engine)
{
    // An engine of another type becomes null here, and DrawBrushLine then draws nothing.
    mEngine = dynamic_cast<BrushAquarelleBlendEngine*>(engine);
}

void BrushAquarelleBlend::DrawBrushLine()
{
    if (mEngine)
        mEngine->Draw(int(mDabPos.x), int(mDabPos.y), &mTrajectory, mStrength, mSize);
}
