#pragma once

#include "model/brushes/dab_brush.h"
#include "model/brushes/dab_mask.h"

#include <cstdint>
#include <memory>

struct StrokeSampleWindow;

struct BrushEraserParameterIds {
    enum Enum { SIZE = 0, OPACITY = 1, HARDNESS = 2, STEP = 3 };
};

// The bitmap eraser: soft round dabs along a smooth curve through the latest pointer positions; under a
// dab every pixel's alpha and premultiplied colour are multiplied by a keep factor between 0.7 and 1.
class BrushEraser : public DabBrush<BrushEraser, BrushEraserParameterIds> {
public:
    static constexpr int kMaskSide = DabMask::kSide;
    static constexpr int kMaskCentre = DabMask::kCentre;
    static constexpr float kMaxMaskRadius = 249.0f;
    static constexpr float kMinSize = 2.0f;

    BrushEraser(const Mouse* mouse, int width, int height);
    ~BrushEraser() override;

    void UpdateInternal(const AffineTransformMapper& mapper) override;
    void MousePress(const Mouse& mouse) override;

    void UpdateMask();
    // Presses one dab at (x, y): grows the step box and thins the pixels under it. The caller notifies.
    void PressDabAt(float x, float y);

    // Keep factor at the offset (dx, dy) from the dab centre; 1 outside the mask.
    float GetMaskValue(int dx, int dy) const;
    // SIZE held in [2, 249] (NaN gives 2).
    float GetEffectiveRadius() const;
    Coord2d<float> GetLastDabCentre() const { return mLastDabCentre; }

protected:
    float GetCursorSize() override { return GetEffectiveRadius(); }

private:
    bool mFirstUpdate = true;
    std::unique_ptr<float[]> mpMask;
    Coord2d<float> mCurrentPoint;
    Coord2d<float> mLastDabCentre;
    float mSize = 0.0f;
    float mOpacity = 0.0f;
    float mHardness = 0.0f;
    float mStep = 0.0f;
    std::unique_ptr<StrokeSampleWindow> mpSampleWindow;
};
