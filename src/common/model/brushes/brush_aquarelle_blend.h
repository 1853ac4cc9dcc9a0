/*
 * Ties the parameter ids to the tool template, so that a constructor can bind each id to the field
 * it drives.
 */
#pragma once

#include "core/enum_strings.h"
#include "model/brushes/brush_aquarelle_tool.h"

DECLARE_ENUM_WITH_STRINGS(BrushAquarelleBlendParameterIds, SIZE, OPACITY, HARDNESS, PRESSURE, STEP, STRENGTH);

// Blends the wet paint under the stroke, one engine call per flushed line.
class BrushAquarelleBlend : public BrushAquarelleTool<BrushAquarelleBlendParameterIds> {
public:
    using Ids = BrushAquarelleBlendParameterIds;

    BrushAquarelleBlend(const Mouse* mouse, int width, int height, PaintColorSource* palette);
    ~BrushAquarelleBlend() override;

    void DrawBrushLine() override;

    float mStrength = 0.0f;
    // Null until AttachEngine receives an engine of this type; the defaulted destructor does not
    // delete it.
    BrushAquarelleBlendEngine* mEngine = nullptr;

protected:
    void AttachEngine(BrushAquarelleEngine_Base* engine) override;
};
