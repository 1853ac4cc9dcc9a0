/*
 * Declares the blowing tool with its engine pointer, its tunable values and a small store of
 * stroke positions that is separate from what DrawBrushLine sends out.
 */
#pragma once

#include "core/coord2d.h"
#include "core/enum_strings.h"
#include "model/brushes/brush_aquarelle_tool.h"

#include <deque>
#include <optional>
#include <vector>

DECLARE_ENUM_WITH_STRINGS(BrushAquarelleBlowParameterIds, SIZE, OPACITY, HARDNESS, PRESSURE, STEP, STRENGTH,
                          MAX_LIMIT, SMUDGE);

// Pushes the wet paint in the direction the stroke travels: every dab adds velocity around itself.
class BrushAquarelleBlow : public BrushAquarelleTool<BrushAquarelleBlowParameterIds> {
public:
    using Ids = BrushAquarelleBlowParameterIds;

    BrushAquarelleBlow(const Mouse* mouse, int width, int height, PaintColorSource* palette);
    ~BrushAquarelleBlow() override;

    void DrawBrushLine() override;
    BoundingBox<int> DrawCursor(QPainter* painter, float x, float y,
                                const AffineTransformMapper& canvasToView,
                                const BoundingBox<int>& documentBox, const Image* viewImage,
                                ColorA<unsigned char> background) override;

    // Recent pointer positions of the stroke (nothing calls these three).
    void RecordMotionPoint(const Coord2d<float>& p);
    // Gives no value when the window is empty, so callers have to test the result before using it.
    std::optional<Coord2d<float>> GetMeanMotionPoint() const;
    // Appends to the caller's vector without clearing it and returns the grid spacing, a fifth of
    // the radius; a zero, negative or non-finite radius adds no points.
    static float GetDiskGridPoints(float cx, float cy, float r, std::vector<Coord2d<float>>* points);

    float mStrength = 0.0f;
    float mMaxLimit = 0.0f;
    float mSmudge = 0.0f;
    BrushAquarelleBlowEngine* mEngine = nullptr;
    // Oldest position at the front, newest at the back, at most 30 after each RecordMotionPoint
    // call.
    std::deque<Coord2d<float>> mMotionPoints;

protected:
    void AttachEngine(BrushAquarelleEngine_Base* engine) override;
};
