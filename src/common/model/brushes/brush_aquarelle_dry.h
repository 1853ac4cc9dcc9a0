/*
 * Pairs the drying tool with its own parameter ids and engine type, leaving the shared stroke
 * handling to the template base.
 */
#pragma once

#include "core/enum_strings.h"
#include "model/brushes/brush_aquarelle_tool.h"

DECLARE_ENUM_WITH_STRINGS(BrushAquarelleDryParameterIds, SIZE, OPACITY, HARDNESS, PRESSURE, STEP,
                          BLENDING_MODE, KEEP_LAYER_WET);

// Dries the watercolour layer along the stroke.
class BrushAquarelleDry : public BrushAquarelleTool<BrushAquarelleDryParameterIds> {
public:
    using Ids = BrushAquarelleDryParameterIds;

    BrushAquarelleDry(const Mouse* mouse, int width, int height, PaintColorSource* palette);
    ~BrushAquarelleDry() override;

    void DrawBrushLine() override;

    // Set only by AttachEngine, and null after a failed cast, so check it before use.
    BrushAquarelleDryEngine* mEngine = nullptr;

protected:
    void AttachEngine(BrushAquarelleEngine_Base* engine) override;
};
