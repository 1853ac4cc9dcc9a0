/*
 * Registers the drying brush's values and draws each flushed line with the palette's current
 * colour, read anew per line so that a colour change shows from the next line on.
 */
#include "model/brushes/brush_aquarelle_dry.h"

#include "model/colors/paint_color_source.h"

BrushAquarelleDry::BrushAquarelleDry(const Mouse* mouse, int width, int height, PaintColorSource* palette)
    : BrushAquarelleTool(ToolId::AQUARELLE_DRY, "BrushAquarelleDryParameterIds::", mouse, width, height,
                         palette)
{
    AddSize(150.0f, 52.0f);
    AddCommon(0.01f, 0.5f, 1.0f, 1.0f, 0.55f);
    AddEnum(Ids::BLENDING_MODE, &mBlendingMode, ColorMixMode::NORMAL);
    AddBool(Ids::KEEP_LAYER_WET, &mKeepLayerWet, false);
    FitSizeCurve();
}

BrushAquarelleDry::~BrushAquarelleDry() = default;

void BrushAquarelleDry::AttachEngine(BrushAquarelleEngine_Base* engine)
{
    mEngine = dynamic_cast<BrushAquarelleDryEngine*>(engine);
}

void BrushAquarelleDry::DrawBrushLine()
{
    if (!mEngine)
        return;
    // The palette may be null; a default-constructed colour then takes its place.
    const ColorA<unsigned char> c = mPalette ? mPalette->GetCurrentColor() : ColorA<unsigned char>();
    // Colour goes out premultiplied, with mOpacity passed separately.
    mEngine->Draw(int(mDabPos.x), int(mDabPos.y), premultiplied(c), &mTrajectory, mOpacity, mSize);
}
