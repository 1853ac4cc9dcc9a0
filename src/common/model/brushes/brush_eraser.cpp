/*
 * Rubs out pixels of the layer image with soft round dabs spaced along a curve through recent
 * pointer positions. A press rebuilds the mask of keep factors and refills the sample window;
 * later update passes push the newest position, walk the curve and press a dab wherever enough
 * distance has built up. The mask and the last dab centre carry over from one pass to the next.
 */
#include "model/brushes/brush_eraser.h"

#include "core/random_generator.h"
#include "core/scoped_guard.h"
#include "model/brushes/brush_dab_rows.h"
#include "model/brushes/dab_brush_parameters.h"
#include "model/brushes/dab_mask.h"
#include "model/brushes/stroke_sample_window.h"
#include "model/image/image.h"
#include "model/mouse.h"

#include <cmath>

namespace {

constexpr std::size_t kEraserMaskCells =
    std::size_t(BrushEraser::kMaskSide) * std::size_t(BrushEraser::kMaskSide);

} // namespace

BrushEraser::BrushEraser(const Mouse* mouse, int width, int height)
    : DabBrush(ToolId::ERASER, mouse, width, height), mpMask(new float[kEraserMaskCells])
{
    std::fill(mpMask.get(), mpMask.get() + kEraserMaskCells, 1.0f);
    using Ids = BrushEraserParameterIds;
    insert_dab_parameters<Ids>(mParameters, {&mSize, &mOpacity, &mHardness, &mStep},
                               "BrushEraserParameterIds", 2.0f, 30.5f);
    UpdateMask();
    mpSampleWindow = std::make_unique<StrokeSampleWindow>();
}

BrushEraser::~BrushEraser() = default;

float BrushEraser::GetEffectiveRadius() const
{
    return dab_effective_radius(mSize, kMinSize, kMaxMaskRadius);
}

float BrushEraser::GetMaskValue(int dx, int dy) const
{
    return dab_mask_value(mpMask.get(), dx, dy, 1.0f);
}

// The strength is capped at 0.3, so an opacity of 0.5 gives 0.15 and full opacity still keeps
// about 0.7 of a pixel per dab. The negated test also sends a NaN opacity to 0.
void BrushEraser::UpdateMask()
{
    const float R = GetEffectiveRadius();
    float a;
    if (!(mOpacity > 0.0f))
        a = 0.0f;
    else if (mOpacity >= 1.0f)
        a = 0.3f;
    else
        a = float(0.3 * double(mOpacity));
    fill_dab_mask(mpMask.get(), R, mHardness, a, true);
}

void BrushEraser::MousePress(const Mouse&)
{
    mFirstUpdate = true;
    mStrokeEnded = false;
    UpdateMask();
    mLastDabCentre = mCurrentPoint;
    if (mpMouse)
        mpSampleWindow->Fill(mpMouse->pos.x, mpMouse->pos.y);
    InitParameters();
}

void BrushEraser::PressDabAt(float x, float y)
{
    if (!mpLayerImage)
        return;
    const int W = mpLayerImage->GetWidth();
    const int H = mpLayerImage->GetHeight();
    const float R = GetEffectiveRadius();
    if (!dab_reaches_image(x, y, R, W, H))
        return;
    // The box takes one pixel more than the radius on each side: x = 100 with R = 10 adds 89 and
    // 111.
    mStepBox.Add(int(x - R - 1.0f), int(y - R - 1.0f));
    mStepBox.Add(int(x + R + 1.0f), int(y + R + 1.0f));
    ++mDabCount;
    // A keep factor of 1 or more leaves its cell as it is and draws no random number.
    const DabRows& rows = dab_rows();
    walk_dab_rows(
        mpLayerImage->GetPixels(), W, H, mpMask.get(), x, y, int(R), thread_random_generator(),
        rows.draw_erased, [](float m) { return !(m >= 1.0f); },
        [&rows](int n, const float* m, const int* draws, unsigned char* p) { rows.erase(n, m, draws, p); });
}

void BrushEraser::UpdateInternal(const AffineTransformMapper&)
{
    UpdateParameterTargets();
    if (!IsDrawing())
        return;
    if (!mFirstUpdate && !(mpMouse && mpMouse->moved))
        return;
    // The flag is cleared when the pass ends, not here, because the loop below still reads it to
    // force the first dab.
    ScopedGuard clearFirst([this] { mFirstUpdate = false; });
    if (mpMouse)
        mpSampleWindow->Push(mpMouse->pos.x, mpMouse->pos.y);

    mStepBox = BoundingBox<int>();
    const Mouse::Sample& P0 = mpSampleWindow->samples[0];
    const Mouse::Sample& P1 = mpSampleWindow->samples[1];
    const Mouse::Sample& P2 = mpSampleWindow->samples[2];
    const Mouse::Sample& P3 = mpSampleWindow->samples[3];
    // Spacing grows with the brush size: size 50 and step 10 put dabs 10 pixels apart.
    const float s = mStep * mSize * 0.02f;
    for (int i = 0; i < 1000; ++i) {
        // t runs from 0 to 0.999, so one pass presses at most 1000 dabs.
        const float t = 0.001f * float(i);
        const Coord2d<float> q(catmull_rom(P0.x, P1.x, P2.x, P3.x, t),
                               catmull_rom(P0.y, P1.y, P2.y, P3.y, t));
        mCurrentPoint = q;
        const float dx = q.x - mLastDabCentre.x;
        const float dy = q.y - mLastDabCentre.y;
        const float dist = float(std::sqrt(double(dx * dx + dy * dy)));
        // Distance is measured from the last dab, not the last curve point, so short moves add up
        // across passes. A press without movement still leaves one dab at i = 0.
        if (dist >= s || (mFirstUpdate && i == 0)) {
            PressDabAt(q.x, q.y);
            // A centre that is not a number must not become the reference for every later distance.
            if (std::isfinite(q.x) && std::isfinite(q.y))
                mLastDabCentre = q;
        }
    }
    NotifyStep();
}
