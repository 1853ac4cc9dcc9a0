#pragma once

#include "core/enum_strings.h"
#include "model/brushes/brush_aquarelle_tool.h"

class BrushAquarelleSmudge;

DECLARE_ENUM_WITH_STRINGS(BrushAquarelleWetParameterIds, SIZE, OPACITY, HARDNESS, PRESSURE, STEP, ADD_WATER,
                          BLENDING_MODE);

// Wets the watercolour layer along the stroke.
class BrushAquarelleWet : public BrushAquarelleTool<BrushAquarelleWetParameterIds> {
public:
    using Ids = BrushAquarelleWetParameterIds;

    BrushAquarelleWet(const Mouse* mouse, int width, int height, PaintColorSource* palette);
    ~BrushAquarelleWet() override;

    void DrawBrushLine() override;
    // Its own targets, then the smudge tool's.
    void UpdateParameterTargets() override;
    // Smudges at the current dab through the smudge tool (nothing calls it).
    void SmudgeDab();

    float mAddWater = 0.0f;
    float mSmudgeOpacity = 1.0f;
    BrushAquarelleWetEngine* mEngine = nullptr;
    BrushAquarelleSmudge* mSmudgeTool = nullptr;

protected:
    void AttachEngine(BrushAquarelleEngine_Base* engine) override;
};
