#pragma once

#include "core/enum_strings.h"
#include "model/brushes/brush_aquarelle_tool.h"

class BrushAquarellePaintEngine;
class BrushAquarelleSmudge;

DECLARE_ENUM_WITH_STRINGS(BrushAquarellePaintParameterIds, SIZE, OPACITY, HARDNESS, PRESSURE, STEP, ADD_WATER,
                          FORCE, SPREAD, SMUDGE, SMUDGE_ADD, MIX_RATIO, MID_RATIO, PICK_RATIO, BLENDING_MODE,
                          LOADING_TYPE, BRUSH_ROTATION_FOLLOW, ERASE_MODE, STRUCTURE_RATIO);

// Loading state of a paint tool; NONE hands PICK_RATIO on unchanged.
constexpr LoadingType::Enum kLoadingTypeNone = LoadingType::Enum(0);

// The seven paint tools: the shared parameter set, the hand-over of each flushed line to the kind's
// paint engine, and the per-kind rules of that hand-over (keyed by the tool id).
class BrushAquarellePaintInterface : public BrushAquarelleTool<BrushAquarellePaintParameterIds> {
public:
    using Ids = BrushAquarellePaintParameterIds;

    // The twelve shared parameters, then the kind's six.
    void CreateParameters();
    virtual void SetDefaultParameters() = 0;

    void DrawBrushLine() override;
    void UpdateParameterTargets() override;

    // The record the last DrawBrushLine handed on.
    const BrushAquarellePaintEngine::DrawParams& GetLastDrawParams() const { return mLastDrawParams; }
    // The pick ratio of the loading rule before clamping.
    float ComputePickRatio() const;
    // The water of a dab for a pressure look value.
    float ComputeWater(float look) const;
    // Smudges at the current dab through the smudge tool (nothing calls it).
    void SmudgeDab();
    // ADD_WATER as the bound engine set calibrates it.
    float GetCalibratedWater() const { return mAddWater * mCalibration.water; }

    float mAddWater = 0.0f;
    float mForce = 0.0f;
    float mSpread = 0.0f;
    float mSmudge = 0.0f;
    float mSmudgeAdd = 0.0f;
    float mMixRatio = 0.0f;
    float mMidRatio = 0.0f;
    float mPickRatio = 0.0f;
    LoadingType::Enum mLoadingType = LoadingType::NORMAL;
    float mStructureRatio = 0.0f;
    bool mBrushRotationFollow = false;
    bool mEraseMode = false;
    BrushAquarellePaintEngine* mEngine = nullptr;
    BrushAquarelleSmudge* mSmudgeTool = nullptr;

protected:
    BrushAquarellePaintInterface(ToolId::Enum id, const Mouse* mouse, int width, int height,
                                 PaintColorSource* palette);
    void AttachEngine(BrushAquarelleEngine_Base* engine) override;
    float GetLineWater() const override;
    LineBatch GetLineBatch() const override;
    // The six per-kind parameters.
    void AddKindParameters(float sizeMax, float size, float opacity, float addWaterMax, float addWater,
                           float structureRatio);

private:
    BrushAquarellePaintEngine::DrawParams mLastDrawParams;
};

#define TAVRINE_DECLARE_PAINT_KIND(Name)                                                                     \
    class Name : public BrushAquarellePaintInterface {                                                       \
    public:                                                                                                  \
        Name(const Mouse* mouse, int width, int height, PaintColorSource* palette);                          \
        ~Name() override;                                                                                    \
        void SetDefaultParameters() override;                                                                \
    };

TAVRINE_DECLARE_PAINT_KIND(BrushAquarellePaintWatercolor)
TAVRINE_DECLARE_PAINT_KIND(BrushAquarellePaintAcrylic)
TAVRINE_DECLARE_PAINT_KIND(BrushAquarellePaintInk)
TAVRINE_DECLARE_PAINT_KIND(BrushAquarellePaintPencil)
TAVRINE_DECLARE_PAINT_KIND(BrushAquarellePaintPastel)
TAVRINE_DECLARE_PAINT_KIND(BrushAquarellePaintMarker)
TAVRINE_DECLARE_PAINT_KIND(BrushAquarellePaintAirbrush)

#undef TAVRINE_DECLARE_PAINT_KIND
