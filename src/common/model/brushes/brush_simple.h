#pragma once

#include "model/brushes/dab_brush.h"
#include "model/brushes/dab_mask.h"
#include "model/image/color_mix_mode.h"

#include <cstdint>
#include <memory>

class PaintColorSource;
struct StrokeSampleWindow;

struct BrushSimpleParameterIds {
    enum Enum { SIZE = 0, OPACITY = 1, HARDNESS = 2, STEP = 3, BLENDING_MODE = 4 };
};

// The plain bitmap brush: round dabs of the palette's current colour, spaced evenly along a smooth curve
// through the latest pointer positions, each combined with the layer image in one of the 23 blend modes.
class BrushSimple : public DabBrush<BrushSimple, BrushSimpleParameterIds> {
public:
    static constexpr int kMaskSide = DabMask::kSide;
    static constexpr int kMaskCentre = DabMask::kCentre;
    // The largest radius the mask holds room for (a build writes one cell beyond the radius).
    static constexpr float kMaxMaskRadius = 249.0f;
    static constexpr float kMinSize = 1.0f;

    using StampFunction = void (*)(BrushSimple*);

    BrushSimple(const Mouse* mouse, int width, int height, PaintColorSource* palette);
    ~BrushSimple() override;

    void UpdateInternal(const AffineTransformMapper& mapper) override;
    void MousePress(const Mouse& mouse) override;

    void UpdateMask();

    // Stamps one dab at (x, y) as an update step does: resets the walked distance, grows the step box and
    // runs the stamping function of the working blend mode. The caller notifies the image.
    void StampDabAt(float x, float y);
    // The stamping function of one mode; a value outside 0..22 gives NORMAL's.
    static StampFunction GetStampFunction(int mode);
    template <int M> static void StampDab(BrushSimple* brush);

    // Coverage at the offset (dx, dy) from the dab centre; 0 outside the mask.
    float GetMaskValue(int dx, int dy) const;
    // The radius the mask and the dabs use: SIZE held in [1, 249] (NaN gives 1).
    float GetEffectiveRadius() const;
    // The working blend mode as an int, read without loading an enumeration value.
    int GetWorkingBlendMode() const;
    float GetWalkedDistance() const { return mWalkedDistance; }
    Coord2d<float> GetCurrentPoint() const { return mCurrentPoint; }

protected:
    float GetCursorSize() override { return GetEffectiveRadius(); }

private:
    PaintColorSource* mpPalette;
    bool mFirstUpdate = true;
    std::unique_ptr<float[]> mpMask;
    float mWalkedDistance = 0.0f;
    Coord2d<float> mCurrentPoint;
    float mSize = 0.0f;
    float mOpacity = 0.0f;
    float mHardness = 0.0f;
    float mStep = 0.0f;
    ColorMixMode::Enum mBlendMode = ColorMixMode::NORMAL;
    std::unique_ptr<StrokeSampleWindow> mpSampleWindow;
};
