#pragma once

#include "core/enum_strings.h"
#include "model/brushes/brush_aquarelle_tool.h"

DECLARE_ENUM_WITH_STRINGS(BrushAquarelleSmudgeParameterIds, SIZE, OPACITY, HARDNESS, PRESSURE, STEP,
                          MID_RATIO, BLEND_VOLUME, BLENDING_MODE, SMEAR_ONLY_WET);

// Drags wet paint along the stroke: every dab lifts the paint behind it and lays it down under itself.
class BrushAquarelleSmudge : public BrushAquarelleTool<BrushAquarelleSmudgeParameterIds> {
public:
    using Ids = BrushAquarelleSmudgeParameterIds;

    BrushAquarelleSmudge(const Mouse* mouse, int width, int height, PaintColorSource* palette);
    ~BrushAquarelleSmudge() override;

    void DrawBrushLine() override;
    // A size change empties the engines' dab buffers.
    void UpdateParameterTargets() override;
    // Hands the values unchanged to the engine (the paint and wet tools' smudging).
    void SmudgeDab(int x, int y, int fromX, int fromY, float opacity, float size, bool firstDab,
                   float midRatio, float blendVolume);

    bool mSmearOnlyWet = false;
    float mMidRatio = 0.0f;
    float mBlendVolume = 0.0f;
    BrushAquarelleSmudgeEngine* mEngine = nullptr;

protected:
    void AttachEngine(BrushAquarelleEngine_Base* engine) override;
};
