#pragma once

#include "core/color_a.h"
#include "core/coord2d.h"
#include "core/geometry.h"
#include "model/brush_engines/angle_window.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brush_engines/brush_aquarelle_prerend_engine.h"
#include "model/brushes/brush.h"
#include "model/image/color_mix_mode.h"

class NamedMutex;

#include <QImage>

#include <functional>
#include <optional>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class FluidEngine;
class Image;
class PaintColorSource;
class ParameterString;
class QTimer;
class RangeMap;

// The brushes' name of the preset block (one block for brushes, engines and preset files).
using BrushAquarellePresetParams = BrushPresetAquarelle::Params;

// A preset as the brush panel hands it over: the parameter block, the dab shape and the grain texture.
class BrushAquarellePreset {
public:
    BrushAquarellePreset() = default;
    BrushAquarellePreset(const BrushAquarellePresetParams& params, const QImage& shape, const QImage& texture)
        : mParams(params), mShape(shape), mTexture(texture)
    {
    }
    // A preset record's values as a brush takes them: the parameters inside the editor's ranges.
    explicit BrushAquarellePreset(const BrushPresetAquarelle& record)
        : mParams(record.GetParams().Clamped()), mShape(record.GetShape()), mTexture(record.GetTexture())
    {
    }
    const QImage& GetShape() const { return mShape; }
    const QImage& GetTexture() const { return mTexture; }
    const BrushAquarellePresetParams& GetParams() const { return mParams; }
    BrushAquarellePresetParams& GetParams() { return mParams; }

private:
    BrushAquarellePresetParams mParams;
    QImage mShape;
    QImage mTexture;
};

// The curve behind every watercolour SIZE mapping: forward x^exponent * scale, inverse
// (y * inverseScale)^inverseExponent.
struct SizeCurve {
    float exponent = 2.0f;
    float inverseExponent = 0.5f;
    float scale = 1.0f;
    float inverseScale = 1.0f;
};

// The base of every watercolour tool: the stroke sampler that turns pointer passes into spaced dabs,
// the brush line hand-over to the shared prerender engine, the release tail, the size steps and the
// preset hooks. Each tool supplies its parameter set and its DrawBrushLine, which hands a flushed line
// to the tool's own engine.
class BrushAquarelle : public Brush, public BrushAquarelleEngineClient {
public:
    // The slider steps of the size keys, in control units.
    static const int kSizeSteps[26];
    static constexpr int kTrajectoryLimit = 4;
    static constexpr int kStrokeEndMs = 40;

    ~BrushAquarelle() override;

    // Brush operations.
    void MouseRelease() override;
    void FinishDrawing() override;
    BoundingBox<int> GetBoundingBox(float x, float y, const AffineTransformMapper& canvasToView) override;
    void IncreaseSize() override;
    void DecreaseSize() override;
    void ChangeSize(float delta) override;
    // The size keys' change: the new control value is worked out and stored under the parameters' lock,
    // the observers told after it is let go. Nothing when next gives no value.
    void ChangeSizeUnderLock(const std::function<std::optional<float>(const ParameterFloat&)>& next);
    void UpdateInternal(const AffineTransformMapper& mapper) override;
    void MousePress(const Mouse& mouse) override;
    bool WantsPassWithoutInput() const override;
    bool IsFinishingRelease() const override
    {
        return IsDrawing() && (mStrokeEndPending || mReachingRelease);
    }

    // Watercolour operations.
    virtual void CancelStrokeEnd();
    // A released stroke still on its way to the pointer ends at p (canvas pixels), wherever the pointer
    // goes after the release.
    void EndAtReleasePoint(Coord2d<float> p);
    // The lock the painter thread reads this brush's parameters under; the kinds own it.
    virtual NamedMutex* GetParametersLock() { return nullptr; }
    // The kinds own these parameters; the base has none (also while a kind is being torn down).
    virtual ParameterFloat* GetHardnessParameter() { return nullptr; }
    virtual ParameterFloat* GetStepParameter() { return nullptr; }
    virtual void SnapshotStrokeParameters() = 0;
    virtual float GetStep() const { return mStep; }
    virtual void SetBrushPreset(const BrushAquarellePreset& preset);
    virtual void SetBrushPreset_Params(const BrushAquarellePresetParams& params);
    virtual void SetBrushPreset_Shape(const QImage& shape);
    virtual void SetBrushPreset_Texture(const QImage& texture);

    void BrushLine_Step(int mode, int maxSteps, float spacing);
    void BrushLine_Flush();
    void FitSizeCurve();
    void SetStrokeEndPending(bool on);
    QColor GetCursorColor(float x, float y, const Image* image, ColorAPremul fallback,
                          const QImage& ramp) const;
    QImage CreateCursorColorRamp() const;
    std::unique_ptr<Image> CreateDabMaskImage() const;
    // Traces the outline of a shape image into the cursor outline, in the 512 x 512 dab frame.
    void UpdateCursorOutlineFromShape(const QImage& shape);

    // Engine client.
    ToolId::Enum GetEngineToolId() const override { return mToolId; }
    const BrushPresetAquarelle::Params& GetEnginePresetParams() const override { return mParams; }
    void SetEngines(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine,
                    BrushAquarelleEngine_Base* engine) override;

    void SetEngineCalibration(const BrushEngineCalibration& calibration) override
    {
        mCalibration = calibration;
    }
    const BrushEngineCalibration& GetEngineCalibration() const { return mCalibration; }
    // PRESSURE as the bound engine set calibrates it.
    float GetCalibratedPressure() const { return std::min(mPressureFactor * mCalibration.pressure, 1.0f); }

    FluidEngine* GetFluidEngine() const { return mFluidEngine; }
    BrushAquarellePrerendEngine* GetPrerendEngine() const { return mPrerendEngine; }
    const BrushAquarellePresetParams& GetParams() const { return mParams; }
    const BrushStrokePoints& GetTrajectory() const { return mTrajectory; }
    bool IsStrokeEndPending() const { return mStrokeEndPending; }
    bool IsTapPending() const { return mTapPending; }
    bool IsLineFlushed() const { return mLineFlushed; }
    int GetLineSegmentCount() const { return mLineSegmentCount; }
    int GetStrokeDabCount() const { return mStrokeDabCount; }
    float GetStrokeLength() const { return mStrokeLength; }
    float GetDabSize() const { return mDabSize; }
    float GetLineRadius() const { return mLineRadius; }
    Coord2d<float> GetDabPos() const { return mDabPos; }
    Coord2d<float> GetDabPos2() const { return mDabPos2; }
    Coord2d<float> GetPrevDabPos2() const { return mPrevDabPos2; }
    bool IsFirstDab() const { return mFirstDab; }
    const SizeCurve& GetSizeCurve() const { return *mSizeCurve; }
    // The pen-pressure sensitivity curve of the sampler for an exponent e in -1..1.
    static float ApplySensitivity(float p, float e);
    // The pressure factor of an influence k: 1 - k at no pressure for k > 0, 1 + k at full pressure for
    // k < 0, clamped between the two ends.
    static float PressureFactor(float p, double k);

protected:
    BrushAquarelle(ToolId::Enum id, const Mouse* mouse, int width, int height, PaintColorSource* palette);

    // The tool's own engine of the attached set (the tool casts it to its kind).
    virtual void AttachEngine(BrushAquarelleEngine_Base* engine) = 0;
    // Water of the line step: ADD_WATER for the paint tools, else 0.
    virtual float GetLineWater() const { return 0.0f; }
    // How the walk gathers dabs into lines. On an engine whose line deposit adds up, a line takes the
    // dabs its segment brings, at most the step limit. Where the deposit saturates on the line's summed
    // strength, a stroke lays the same however the painter's passes cut it only with lines of a fixed
    // count: one dab each, or always the step limit's count.
    enum class LineBatch { Segment, SingleDab, StepLimit };
    virtual LineBatch GetLineBatch() const { return LineBatch::Segment; }
    // A non-linear SIZE parameter over this brush's size curve.
    std::unique_ptr<RangeMap> MakeSizeRangeMap(float maxValue) const;
    // Forces the next gate call to rebuild mask and look: the shared dab buffers were cleared, or the
    // shape, the grain or the preset they were built from was replaced.
    static void NotePrerendBuffersCleared();

    Coord2d<float> mPrevDabPos;
    Coord2d<float> mPrevDabPos2;
    PaintColorSource* mPalette;
    FluidEngine* mFluidEngine = nullptr;
    BrushAquarellePrerendEngine* mPrerendEngine = nullptr;
    int mLastPixelX = -1;
    int mLastPixelY = -1;
    bool mStrokeStart = true;
    bool mFirstDab = true;
    bool mLineFlushed = true;
    bool mTapPending = false;
    bool mStrokeEndPending = false;
    // A released drag without a tail (a pen's, or a mouse drag of blow, wet or dry): it ends when its walk
    // reaches the release point.
    bool mReachingRelease = false;
    // The pen's pressure at the release, which the walk to the release point keeps.
    float mReleasePressure = 0.0f;
    // A drag released before it began to paint: it lays a dab at its end if its walk laid none.
    bool mDabOwed = false;
    // Whether this stroke's walk has had its first pass.
    bool mWalkStarted = false;
    // Where the stroke was pressed, in canvas pixels.
    Coord2d<float> mPressPoint;
    // Where a released stroke ends, when it is held there (EndAtReleasePoint).
    Coord2d<float> mReleasePoint;
    bool mHasReleasePoint = false;
    float mStrokeLength = 0.0f;
    float mDistanceSinceDab = 0.0f;
    Coord2d<float> mSplinePos;
    Coord2d<float> mSamplePos;
    Coord2d<float> mPrevSplinePos;
    Coord2d<float> mLinePos;
    Coord2d<float> mDabPos;
    Coord2d<float> mDabPos2;
    float mSize = 0.0f;
    float mOpacity = 0.0f;
    float mHardness = 0.0f;
    float mPressureFactor = 0.0f; // target of PRESSURE
    float mStep = 0.0f;
    bool mKeepLayerWet = false;
    float mDabSize = 0.0f;
    float mLineRadius = 0.0f;
    BrushAquarellePresetParams mParams;
    BrushEngineCalibration mCalibration;
    ColorMixMode::Enum mBlendingMode = ColorMixMode::NORMAL;
    BrushStrokePoints mTrajectory;
    AngleWindow mAngleAverage;
    AngleWindow mAngleAverage2;
    std::unique_ptr<ParameterString> mTexturePathParameter;
    std::string mTexturePath;
    int mStrokeDabCount = 0;
    QTimer* mStrokeEndTimer = nullptr;
    std::unique_ptr<SizeCurve> mSizeCurve;
    int mLineSegmentCount = 0;

private:
    // The painting part of a pass (steps 7 on); false when the pass ended before the walk.
    void SamplePaintingPass();
    void LayDab(const CubicPoly2D& curve, int i, float t, float N, bool firstPass, float spacing, int mode,
                int maxPending, float w, float wPrev, float e);
    // The end of a stroke: a line still pending is drawn.
    void FlushPendingLine();
    void LayOwedDab();
    // The pointer position the smoothed point moves towards: kept near the canvas, and the newest point
    // where the pointer's position is no number.
    Coord2d<float> LazyTarget() const;
    // Whether the walked path has not reached the pointer yet.
    bool TrailsPointer() const;
    bool HasEngines() const { return mFluidEngine && mPrerendEngine; }

    unsigned mSeenPrerendClears = 0;
    int mPenSensitivityIndex = 4;
};
