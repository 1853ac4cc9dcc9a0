/*
 * Sets up the eraser's ranges and start values and forwards each flushed line to its engine,
 * together with the paper influence and a combined opacity.
 */
#include "model/brushes/brush_aquarelle_eraser.h"

BrushAquarelleEraser::BrushAquarelleEraser(const Mouse* mouse, int width, int height,
                                           PaintColorSource* palette)
    : BrushAquarelleTool(ToolId::AQUARELLE_ERASER, "BrushAquarelleEraserParameterIds::", mouse, width, height,
                         palette)
{
    AddSize(150.0f, 31.5f);
    AddCommon(0.0f, 1.0f, 1.0f, 1.0f, 0.55f);
    AddFloat(Ids::ADD_WATER, &mAddWater, 0.0f, 2.0f, 1.0f);
    AddEnum(Ids::BLENDING_MODE, &mBlendingMode, ColorMixMode::NORMAL);
    AddBool(Ids::KEEP_LAYER_WET, &mKeepLayerWet, false);
    FitSizeCurve();
}

BrushAquarelleEraser::~BrushAquarelleEraser() = default;

void BrushAquarelleEraser::AttachEngine(BrushAquarelleEngine_Base* engine)
{
    mEngine = dynamic_cast<BrushAquarelleEraserEngine*>(engine);
}

void BrushAquarelleEraser::DrawBrushLine()
{
    // The user's opacity is scaled by the splat opacity in double before narrowing: 0.5 with a
    // splat opacity of 0.4 gives 0.2.
    if (mEngine)
        mEngine->Draw(int(mDabPos.x), int(mDabPos.y), &mTrajectory, float(mParams.paper_structure_influence),
                      mSize, float(double(mOpacity) * mParams.splat_opacity));
}
