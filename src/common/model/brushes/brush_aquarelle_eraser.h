/*
 * Declares the erasing tool, which adds a water amount and an engine pointer to what its template
 * base supplies.
 */
#pragma once

#include "core/enum_strings.h"
#include "model/brushes/brush_aquarelle_tool.h"

DECLARE_ENUM_WITH_STRINGS(BrushAquarelleEraserParameterIds, SIZE, OPACITY, HARDNESS, PRESSURE, STEP,
                          ADD_WATER, BLENDING_MODE, KEEP_LAYER_WET);

// Takes watercolour paint out of the fluid layer along the stroke.
class BrushAquarelleEraser : public BrushAquarelleTool<BrushAquarelleEraserParameterIds> {
public:
    using Ids = BrushAquarelleEraserParameterIds;

    BrushAquarelleEraser(const Mouse* mouse, int width, int height, PaintColorSource* palette);
    ~BrushAquarelleEraser() override;

    void DrawBrushLine() override;

    // The constructor's AddFloat call binds this to ADD_WATER with the range 0 to 2 and a start
    // value of 1.
    float mAddWater = 0.0f;
    BrushAquarelleEraserEngine* mEngine = nullptr;

protected:
    void AttachEngine(BrushAquarelleEngine_Base* engine) override;
};
