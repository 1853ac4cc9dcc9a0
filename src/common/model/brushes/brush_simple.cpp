/*
 * Turns pointer movement into evenly spaced dabs on the layer image. A press resets the stroke
 * state and rebuilds the mask; each update then pushes the pointer position into a four-sample
 * window, walks a curve through it and stamps whenever enough distance has built up. The stamping
 * function reads its centre, mask and colour source from the brush, so these must be set before it
 * runs.
 */
#include "model/brushes/brush_simple.h"

#include "core/scoped_guard.h"
#include "model/brushes/dab_brush_parameters.h"
#include "model/brushes/dab_mask.h"
#include "model/brushes/stroke_sample_window.h"
#include "model/image/image.h"
#include "model/mouse.h"

#include <QMutexLocker>

#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t kSimpleMaskCells =
    std::size_t(BrushSimple::kMaskSide) * std::size_t(BrushSimple::kMaskSide);

} // namespace

BrushSimple::BrushSimple(const Mouse* mouse, int width, int height, PaintColorSource* palette)
    : DabBrush(ToolId::SIMPLE, mouse, width, height), mpPalette(palette), mpMask(new float[kSimpleMaskCells])
{
    // The array is allocated uninitialised, so it is cleared before the first build.
    std::memset(mpMask.get(), 0, kSimpleMaskCells * sizeof(float));
    using Ids = BrushSimpleParameterIds;
    insert_dab_parameters<Ids>(mParameters, {&mSize, &mOpacity, &mHardness, &mStep},
                               "BrushSimpleParameterIds", 1.0f, 25.0f);
    mParameters.Insert(Ids::BLENDING_MODE,
                       new ParameterEnumTarget<ColorMixMode::Enum>(&mBlendMode, Ids::BLENDING_MODE,
                                                                   "BrushSimpleParameterIds::BLENDING_MODE",
                                                                   ColorMixMode::NORMAL));
    UpdateMask();
    mpSampleWindow = std::make_unique<StrokeSampleWindow>();
}

BrushSimple::~BrushSimple() = default;

float BrushSimple::GetEffectiveRadius() const
{
    return dab_effective_radius(mSize, kMinSize, kMaxMaskRadius);
}

int BrushSimple::GetWorkingBlendMode() const
{
    // Copying the bytes lets a value outside the enumeration reach GetStampFunction as a plain
    // int, where it falls back to NORMAL.
    std::underlying_type_t<ColorMixMode::Enum> u;
    std::memcpy(&u, &mBlendMode, sizeof(u));
    return int(u);
}

float BrushSimple::GetMaskValue(int dx, int dy) const
{
    return dab_mask_value(mpMask.get(), dx, dy, 0.0f);
}

void BrushSimple::UpdateMask()
{
    // The radius is held inside the mask's room whatever the parameter holds.
    const float R = GetEffectiveRadius();
    // Opacity is held in 0..1; NaN fails the first comparison and gives 0.
    const float a = mOpacity > 0.0f ? (mOpacity < 1.0f ? mOpacity : 1.0f) : 0.0f;
    fill_dab_mask(mpMask.get(), R, mHardness, a, false);
}

void BrushSimple::MousePress(const Mouse&)
{
    mWalkedDistance = 0.0f;
    mFirstUpdate = true;
    mStrokeEnded = false;
    UpdateMask();
    if (mpMouse)
        mpSampleWindow->Fill(mpMouse->pos.x, mpMouse->pos.y);
    InitParameters();
}

void BrushSimple::StampDabAt(float x, float y)
{
    // Reset ahead of the early returns, so spacing starts over even when no dab can be laid.
    mWalkedDistance = 0.0f;
    mCurrentPoint = Coord2d<float>(x, y);
    if (!mpLayerImage)
        return;
    const float R = GetEffectiveRadius();
    // A centre that is not a number, or so far out that no pixel can be reached, stamps nothing.
    if (!dab_reaches_image(x, y, R, mpLayerImage->GetWidth(), mpLayerImage->GetHeight()))
        return;
    // One pixel of margin on each side: x = 100 with R = 10 adds 89 and 111.
    mStepBox.Add(int(x - R - 1.0f), int(y - R - 1.0f));
    mStepBox.Add(int(x + R + 1.0f), int(y + R + 1.0f));
    ++mDabCount;
    GetStampFunction(GetWorkingBlendMode())(this);
}

void BrushSimple::UpdateInternal(const AffineTransformMapper&)
{
    UpdateParameterTargets();
    if (!IsDrawing())
        return;
    // A resting pointer adds nothing, except on the first update, which lets a click without
    // movement leave a dab.
    if (!mFirstUpdate && !(mpMouse && mpMouse->moved))
        return;
    // The flag is cleared on leaving, since the loop still reads it.
    ScopedGuard clearFirst([this] { mFirstUpdate = false; });
    if (mpMouse)
        mpSampleWindow->Push(mpMouse->pos.x, mpMouse->pos.y);

    // The step's own box starts empty; the stroke box keeps the union over the whole stroke.
    mStepBox = BoundingBox<int>();
    const Mouse::Sample& P0 = mpSampleWindow->samples[0];
    const Mouse::Sample& P1 = mpSampleWindow->samples[1];
    const Mouse::Sample& P2 = mpSampleWindow->samples[2];
    const Mouse::Sample& P3 = mpSampleWindow->samples[3];
    // Spacing as a percentage of the diameter: size 50 and step 25 give 25, a quarter of 100.
    const float s = mSize * mStep * 0.02f;
    for (int i = 0; i < 1000; ++i) {
        // t stops at 0.999, just short of P2.
        const float t = 0.001f * float(i);
        const Coord2d<float> q(catmull_rom(P0.x, P1.x, P2.x, P3.x, t),
                               catmull_rom(P0.y, P1.y, P2.y, P3.y, t));
        const float dx = q.x - mCurrentPoint.x;
        const float dy = q.y - mCurrentPoint.y;
        const float dist = float(std::sqrt(double(dx * dx + dy * dy)));
        // Advances on every sample, stamped or not, so the distance follows the curve rather than
        // the straight line between dabs.
        mCurrentPoint = q;
        // A sample that is not a number must not poison the distance for the rest of the stroke.
        if (std::isfinite(dist))
            mWalkedDistance += dist;
        // The forced first dab also discards the jump from the previous stroke's last point, which
        // was just added. Any surplus over the spacing is dropped, not carried on.
        if (mWalkedDistance >= s || (mFirstUpdate && i == 0))
            StampDabAt(q.x, q.y);
    }
    // Runs once per step, after all its dabs, even when none was stamped.
    NotifyStep();
}
