#include "model/brushes/brush_aquarelle.h"

#include "core/exec_in_thread.h"
#include "core/named_mutex.h"
#include "core/parameter_types.h"
#include "core/random_generator.h"
#include "core/range_map.h"
#include "core/scoped_guard.h"
#include "core/settings.h"
#include "model/colors/paint_color_source.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"
#include "model/image/image.h"
#include "model/mouse.h"

#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// Clears of the shared prerender buffers so far; a brush that has not seen the latest one rebuilds its
// dab at the next gate call.
std::atomic<unsigned> gPrerendClears{0};

// A premultiplied colour as a straight QColor: each channel times 255 / alpha, truncated.
QColor straight_qcolor(ColorAPremul c)
{
    if (c.a == 0)
        return QColor(0, 0, 0, 0);
    const float k = 255.0f / float(c.a);
    const auto channel = [k](unsigned char v) { return std::min(255, int(float(v) * k)); };
    return QColor(channel(c.r), channel(c.g), channel(c.b), c.a);
}

// Reach of a dab radius: the half diagonal of its square, rounded.
int dab_reach(float radius)
{
    const float d = std::sqrt(radius * radius + radius * radius) + 0.5f;
    return d >= 0.0f && d < 1.0e6f ? int(d) : 0;
}

// Reach of a dab radius turned by a fixed angle (degrees): the half side of its turned box, within the
// half diagonal that any turn keeps to.
int turned_dab_reach(float radius, double turn)
{
    if (!std::isfinite(turn))
        return dab_reach(radius);
    const double t = std::fmod(std::fmod(turn, 90.0) + 90.0, 90.0) * 0.017453292519943295;
    const float d = radius * float(std::sin(t) + std::cos(t)) + 0.5f;
    return d >= 0.0f && d < 1.0e6f ? int(d) : 0;
}

} // namespace

const int BrushAquarelle::kSizeSteps[26] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 14, 16,
                                            18, 20, 25, 30, 35, 40, 45, 50, 60, 70, 80, 90, 100};

BrushAquarelle::BrushAquarelle(ToolId::Enum id, const Mouse* mouse, int width, int height,
                               PaintColorSource* palette)
    : Brush(id, mouse, width, height), mPalette(palette),
      mTrajectory(std::size_t(kTrajectoryLimit), QVector3D(0.0f, 0.0f, 0.0f)),
      mSizeCurve(std::make_unique<SizeCurve>())
{
    mTexturePathParameter =
        std::make_unique<ParameterString>(&mTexturePath, 0, "BrushAquarelle::TEXTURE_PATH", std::string());
    mStrokeEndTimer = new QTimer(this);
    mStrokeEndTimer->setSingleShot(true);
    connect(mStrokeEndTimer, &QTimer::timeout, this, [this] {
        // The tail ends when the passes stop coming; a stroke still on its way to the release waits for
        // them (the painter runs passes for it, and a pass put off by a busy moment comes late).
        if (TrailsPointer()) {
            mStrokeEndTimer->start(kStrokeEndMs);
            return;
        }
        mDrawing = false;
        mStrokeEndPending = false;
        // The stroke ends where the pointer stopped: what is still gathered is drawn now.
        FlushPendingLine();
    });
}

BrushAquarelle::~BrushAquarelle() = default;

std::unique_ptr<RangeMap> BrushAquarelle::MakeSizeRangeMap(float maxValue) const
{
    // The curves read the brush's own curve object, so that FitSizeCurve reaches them.
    const SizeCurve* curve = mSizeCurve.get();
    return std::make_unique<RangeMapNonLinear>(
        1.0f, 100.0f, 1.5f, maxValue,
        [curve](float x) {
            return float(std::pow(double(x), double(curve->exponent)) * double(curve->scale));
        },
        [curve](float y) {
            return float(std::pow(double(y) * double(curve->inverseScale), double(curve->inverseExponent)));
        });
}

void BrushAquarelle::FitSizeCurve()
{
    float m = 100.0f;
    if (ParameterFloat* size = GetSizeParameter())
        m = size->GetRangeMap().mControlMax;
    mSizeCurve->scale = float(double(m) / std::pow(double(m), double(mSizeCurve->exponent)));
    mSizeCurve->inverseScale = 1.0f / mSizeCurve->scale;
}

void BrushAquarelle::NotePrerendBuffersCleared()
{
    gPrerendClears.fetch_add(1);
}

void BrushAquarelle::SetEngines(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine,
                                BrushAquarelleEngine_Base* engine)
{
    mFluidEngine = fluidEngine;
    mPrerendEngine = prerendEngine;
    AttachEngine(engine);
    // A new set's dab buffers hold nothing of this brush yet.
    mSeenPrerendClears = gPrerendClears.load() - 1;
}

// ------------------------------------------------------------------------------------------- stroke

void BrushAquarelle::MousePress(const Mouse&)
{
    mStrokeStart = true;
    mFirstDab = true;
    mTapPending = false;
    mStrokeEndPending = false;
    mReachingRelease = false;
    mHasReleasePoint = false;
    mDabOwed = false;
    mWalkStarted = false;
    mStrokeEndTimer->stop();
    RandomGenerator& random = thread_random_generator();
    if (mPrerendEngine) {
        if (mParams.grain_random_start && !mParams.grain_follow_shape_size) {
            const double d = std::sqrt(2.0 * double(mSize) * double(mSize));
            const double r = d <= 252.0 ? 252.0 - d : 0.0;
            const int first = random.Next();
            const int second = random.Next();
            mPrerendEngine->mGrainOffsetY = int(double(first) * 2.0 * r / 32768.0 - r);
            mPrerendEngine->mGrainOffsetX = int(double(second) * 2.0 * r / 32768.0 - r);
        } else {
            mPrerendEngine->mGrainOffsetX = 0;
            mPrerendEngine->mGrainOffsetY = 0;
        }
    }
    if (mFluidEngine) {
        mFluidEngine->mBrushExtent[0] = mWidth;
        mFluidEngine->mBrushExtent[1] = 1;
        mFluidEngine->mBrushExtent[2] = mHeight;
        mFluidEngine->mBrushExtent[3] = 1;
        mStrokeLength = 0.0f;
        mDistanceSinceDab = 0.0f;
    }
    mLineSegmentCount = 0;
    mStrokeDabCount = 0;
    const float x = mpMouse ? mpMouse->pos.x : 0.0f;
    const float y = mpMouse ? mpMouse->pos.y : 0.0f;
    const bool finite = std::isfinite(x) && std::isfinite(y);
    for (QVector3D& s : mTrajectory)
        s = QVector3D(finite ? x : 0.0f, finite ? y : 0.0f, 0.0f);
    mPressPoint = Coord2d<float>(mTrajectory.back().x(), mTrajectory.back().y());
    SnapshotStrokeParameters();
}

void BrushAquarelle::MouseRelease()
{
    // A pen's stroke goes on to its release at the pressure of its last sample (the lift reads none).
    mReleasePressure = GetPressure();
    Brush::FinishDrawing();
    const int n = mUpdateCount;
    bool tail = false;
    // A click lays one dab; a drag released before it began to paint (a quick one, or on a busy
    // machine) is drawn to its release as any other.
    const Coord2d<float> at = LazyTarget();
    const bool still = std::abs(at.x - mPressPoint.x) < 1.0f && std::abs(at.y - mPressPoint.y) < 1.0f;
    const bool unpainted = n == 1 || (n == 2 && mFirstDab);
    // Such a drag may walk less than a dab's spacing before it ends: it lays at least the tap's dab.
    mDabOwed = unpainted && !still;
    // Its walk begins at the press, not where the window's first passes left it.
    if (mDabOwed) {
        const QVector3D newest = mTrajectory.back();
        for (QVector3D& s : mTrajectory)
            s = QVector3D(mPressPoint.x, mPressPoint.y, s.z());
        mTrajectory.back() = newest;
    }
    if (still && unpainted) {
        mTapPending = true;
        tail = true;
    } else if (mTapPending) {
        tail = true;
    } else if (mPressureReceived || !mPointerWithoutPen) {
        tail = false;
    } else {
        tail = mToolId != ToolId::AQUARELLE_BLOW && mToolId != ToolId::AQUARELLE_WET &&
               mToolId != ToolId::AQUARELLE_DRY;
    }
    if (tail) {
        mDrawing = true;
        SetStrokeEndPending(true);
    } else if (TrailsPointer()) {
        // A pen's stroke, and a mouse drag of a tool without a tail (blow, wet, dry), goes on until it
        // reaches the release: the smoothing shapes the path, it does not cut it short.
        mDrawing = true;
        mReachingRelease = true;
    } else if (mDabOwed) {
        // A pen's quick drag too: it goes on to the release for the dab it owes.
        mDrawing = true;
        mReachingRelease = true;
    } else {
        FlushPendingLine();
    }
}

void BrushAquarelle::FinishDrawing()
{
    mReachingRelease = false;
    mHasReleasePoint = false;
    FlushPendingLine();
    Brush::FinishDrawing();
}

void BrushAquarelle::CancelStrokeEnd()
{
    mReachingRelease = false;
    mHasReleasePoint = false;
    mStrokeEndPending = false;
    mStrokeEndTimer->stop();
}

void BrushAquarelle::SetStrokeEndPending(bool on)
{
    mStrokeEndPending = on;
    if (on)
        mStrokeEndTimer->start(kStrokeEndMs);
    else
        mStrokeEndTimer->stop();
}

void BrushAquarelle::FlushPendingLine()
{
    if (!mLineFlushed && HasEngines())
        BrushLine_Flush();
}

// ---------------------------------------------------------------------------------------- brush line

void BrushAquarelle::BrushLine_Step(int mode, int maxSteps, float spacing)
{
    const float w = GetLineWater();
    const float rr = mLineRadius + 0.5f;
    const int r = rr > 0.0f && rr < 1.0e6f ? int(rr) : 0;
    int dx = 0, dy = 0;
    if (mLineSegmentCount == 0) {
        mDabPos = mSamplePos;
        mDabPos2 = mSplinePos;
    } else {
        dx = int(mDabPos.x) - int(mSamplePos.x);
        dy = int(mDabPos.y) - int(mSamplePos.y);
    }
    const int stepX = int(mSamplePos.x) - int(mLinePos.x);
    const int stepY = int(mSamplePos.y) - int(mLinePos.y);
    int* e = mFluidEngine->mBrushExtent;
    e[0] = std::min(e[0], -r - dx);
    e[1] = std::max(e[1], r - dx);
    e[2] = std::min(e[2], -r - dy);
    e[3] = std::max(e[3], r - dy);

    const FluidParams* fp = mFluidEngine->mpParams;
    float s = fp ? fp->structToBrush : 1.0f;
    if (mToolId == ToolId::AQUARELLE_PAINT_WATERCOLOR)
        s *= std::clamp(float(1.0 + double(w) * (-1.0 / 6.0)), 0.5f, 1.0f);
    else if (mToolId == ToolId::AQUARELLE_PAINT_ACRYLIC)
        s *= std::clamp(float(1.0 + double(w) * (-9.99999985098839)), 0.5f, 1.0f);

    BrushAquarellePrerendEngine::BrushLine_Parameters p;
    p.mode = mode;
    p.extent = mLineRadius;
    p.spacing = spacing;
    p.dabCount = maxSteps;
    p.index = mLineSegmentCount;
    p.x = mSamplePos.x;
    p.y = mSamplePos.y;
    p.offsetX = dx;
    p.offsetY = dy;
    p.stepX = stepX;
    p.stepY = stepY;
    p.paintLimit = fp ? fp->plasterPaintLimit : 1500.0f;
    p.paperInfluence = float(double(s) * mParams.paper_structure_influence);
    p.flowMax = fp ? fp->flowMax : 255;
    p.toolId = int(mToolId);
    p.flag = false;
    mPrerendEngine->BrushLine(p);
    mLineFlushed = false;
    mLinePos = mSamplePos;
}

void BrushAquarelle::BrushLine_Flush()
{
    DrawBrushLine();
    mPrevDabPos = mDabPos;
    mPrevDabPos2 = mDabPos2;
    int* e = mFluidEngine->mBrushExtent;
    const float bx = float(mFluidEngine->mBorder[0]);
    const float by = float(mFluidEngine->mBorder[2]);
    const auto to_int = [](float v) {
        return v > -2.0e9f && v < 2.0e9f ? int(v) : (v > 0.0f ? 2000000000 : -2000000000);
    };
    const int ax = to_int(mDabPos.x - 1.0f + float(e[0]) - bx);
    const int ay = to_int(mDabPos.y - 1.0f + float(e[2]) - by);
    const int cx = to_int(mDabPos.x + 1.0f + float(e[1]) - bx);
    const int cy = to_int(mDabPos.y + 1.0f + float(e[3]) - by);
    mStrokeBox.x0 = std::min({mStrokeBox.x0, ax, cx});
    mStrokeBox.y0 = std::min({mStrokeBox.y0, ay, cy});
    mStrokeBox.x1 = std::max({mStrokeBox.x1, ax, cx});
    mStrokeBox.y1 = std::max({mStrokeBox.y1, ay, cy});
    e[0] = e[1] = e[2] = e[3] = 0;
    mLineSegmentCount = 0;
    mFirstDab = false;
    mLineFlushed = true;
}

// ------------------------------------------------------------------------------------------ sampler

float BrushAquarelle::PressureFactor(float p, double k)
{
    const double lo = k > 0.0 ? 1.0 : 1.0 + k;
    const double hi = k < 0.0 ? 1.0 : 1.0 - k;
    const double f = hi + (lo - hi) * double(p);
    return float(std::clamp(f, std::min(lo, hi), std::max(lo, hi)));
}

float BrushAquarelle::ApplySensitivity(float p, float e)
{
    const float kTenth = 1.0f - 0.9f; // 0.10000002
    if (e > 0.0f)
        return e * (0.9f * float(std::pow(double(p), double(4.0f * e))) + kTenth * p) + (1.0f - e) * p;
    const float q = p - 1.0f;
    return -e * (0.9f * (1.0f - q * q * q * q) + kTenth * p) + (1.0f + e) * p;
}

namespace {

// The previous painting pass's weight and newest movement, shared by all watercolour brushes.
float gWPrev = 0.0f;
float gDPrev = 0.0f;

// How far outside the canvas the sampled point may go: farther than any dab reaches back in, and
// near enough that a pointer flung far away does not walk millions of dabs outside the canvas.
constexpr float kOutsideBand = 1024.0f;
// Far outside any canvas; keeps every later conversion to int defined.
constexpr float kCoordLimit = 1.0e6f;

// The sensitivity exponent of a preferences index: -1 (soft) to 1 (firm), 0 at index 4.
double idx_to_exponent(int idx)
{
    const double v = double(idx) * 0.25;
    return v > 0.0 ? std::min(v - 1.0, 1.0) : -1.0;
}

float distance(const Coord2d<float>& a, const Coord2d<float>& b)
{
    return float(std::hypot(double(a.x) - double(b.x), double(a.y) - double(b.y)));
}

} // namespace

void BrushAquarelle::UpdateInternal(const AffineTransformMapper&)
{
    // 1. Size follow-up.
    const float sizeBefore = mSize;
    UpdateParameterTargets();
    if (mSize != sizeBefore && mPrerendEngine) {
        const int d = dab_reach(mSize);
        mPrerendEngine->SetShape(d);
        if (mParams.grain_follow_shape_size)
            mPrerendEngine->SetTexture(d, float(mParams.grain_scale), true);
    }
    // 2. The tail lives while passes come.
    if (mStrokeEndTimer->isActive())
        mStrokeEndTimer->start(kStrokeEndMs);
    // 3. A still pointer ends the tail, once the smoothed point has caught up with it: the release is
    // where the stroke ends.
    if (mpMouse && !mpMouse->moved && !mTapPending && mStrokeEndPending && !TrailsPointer())
        mDrawing = false;
    // 4. Lazy pointer.
    int lazy = 1;
    int idx = 4;
    {
        Settings settings;
        settings.beginGroup(QStringLiteral("tools"));
        lazy = std::clamp(settings.ValueInt(QStringLiteral("lazy_mouse_strength"), 1), 0, 10);
        settings.endGroup();
        // 5.
        settings.beginGroup(QStringLiteral("tablet"));
        idx = settings.ValueInt(QStringLiteral("pen_pressure_sensitivity_idx"), 4);
        settings.endGroup();
    }
    {
        const QVector3D& s3 = mTrajectory.back();
        const Coord2d<float> m = LazyTarget();
        const float mx = m.x, my = m.y;
        float nx = mx, ny = my;
        if (2 * lazy > 0) {
            const float f = 2.0f / float(lazy);
            nx = (f * mx + s3.x()) / (f + 1.0f);
            ny = (f * my + s3.y()) / (f + 1.0f);
        }
        mTrajectory.emplace_back(nx, ny, 0.0f);
        while (mTrajectory.size() > std::size_t(kTrajectoryLimit))
            mTrajectory.pop_front();
    }
    mPenSensitivityIndex = idx;

    // 6. Drawing gate.
    if (!IsDrawing()) {
        FlushPendingLine();
        if (HasEngines())
            mFluidEngine->PaintPassDone();
        return;
    }
    // A released drag without a tail ends once its walk has come to the release.
    const auto endAtRelease = [this] {
        if (mReachingRelease && !TrailsPointer()) {
            mReachingRelease = false;
            mDrawing = false;
        }
    };
    // Without an engine set there is nothing to lay dabs into.
    if (!HasEngines()) {
        endAtRelease();
        return;
    }
    if (mStrokeStart && mpMouse) {
        const auto pixel = [](float v) {
            return std::isfinite(v) ? int(std::clamp(v, -kCoordLimit, kCoordLimit)) : 0;
        };
        mLastPixelX = pixel(mpMouse->pos_prev.x);
        mLastPixelY = pixel(mpMouse->pos_prev.y);
    }
    {
        ScopedGuard endOfPass([this] {
            mStrokeStart = false;
            mTapPending = false;
        });
        SamplePaintingPass();
    }
    endAtRelease();
    if (!mDrawing && mDabOwed) {
        mDabOwed = false;
        if (mStrokeDabCount == 0)
            LayOwedDab();
    }
    // The stroke ended in this pass: what is still gathered is drawn before the end is reported.
    if (!mDrawing)
        FlushPendingLine();
    mFluidEngine->PaintPassDone();
}

void BrushAquarelle::EndAtReleasePoint(Coord2d<float> p)
{
    if (!IsFinishingRelease() || !std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    mReleasePoint = Coord2d<float>(std::clamp(p.x, -kOutsideBand, float(mWidth) + kOutsideBand),
                                   std::clamp(p.y, -kOutsideBand, float(mHeight) + kOutsideBand));
    mHasReleasePoint = true;
}

Coord2d<float> BrushAquarelle::LazyTarget() const
{
    if (mHasReleasePoint && IsFinishingRelease())
        return mReleasePoint;
    const QVector3D& s3 = mTrajectory.back();
    float mx = mpMouse ? mpMouse->pos.x : s3.x();
    float my = mpMouse ? mpMouse->pos.y : s3.y();
    // A pointer position that is no number leaves the window where it was.
    if (!std::isfinite(mx) || !std::isfinite(my)) {
        mx = s3.x();
        my = s3.y();
    }
    return Coord2d<float>(std::clamp(mx, -kOutsideBand, float(mWidth) + kOutsideBand),
                          std::clamp(my, -kOutsideBand, float(mHeight) + kOutsideBand));
}

bool BrushAquarelle::TrailsPointer() const
{
    // The walk of a pass ends at the window's third point: the stroke has reached the pointer when that
    // one and the newest stand on it. A hundredth of a pixel: the smoothing's steps shrink towards it
    // and may stop a rounding short.
    const Coord2d<float> m = LazyTarget();
    const auto off = [&m](const QVector3D& s) {
        return std::abs(s.x() - m.x) > 0.01f || std::abs(s.y() - m.y) > 0.01f;
    };
    const std::size_t n = mTrajectory.size();
    return n >= 2 && (off(mTrajectory[n - 1]) || off(mTrajectory[n - 2]));
}

bool BrushAquarelle::WantsPassWithoutInput() const
{
    return IsDrawing() && (mStrokeEndPending || mReachingRelease || TrailsPointer());
}

void BrushAquarelle::LayOwedDab()
{
    // The tap's dab, where the walk has come to: its window holds only that point.
    const QVector3D end = mTrajectory.back();
    for (QVector3D& s : mTrajectory)
        s = QVector3D(end.x(), end.y(), 3.0f);
    mTapPending = true;
    ScopedGuard endOfPass([this] { mTapPending = false; });
    SamplePaintingPass();
}

void BrushAquarelle::SamplePaintingPass()
{
    // 7. The changed box of this pass, grown by the flushes.
    mStrokeBox = BoundingBox<int>(mWidth - 1, mHeight - 1, 0, 0);
    // 8. Window points in grid cells.
    const float bx = float(mFluidEngine->mBorder[0]);
    const float by = float(mFluidEngine->mBorder[2]);
    Coord2d<float> P[4];
    for (int i = 0; i < 4; ++i)
        P[i] = Coord2d<float>(mTrajectory[std::size_t(i)].x() + bx, mTrajectory[std::size_t(i)].y() + by);
    if (mStrokeStart) {
        gWPrev = 0.0f;
        gDPrev = 0.0f;
    }
    const float d = distance(P[3], P[2]);

    // 9 to 12. The weight of this pass.
    float w = 0.0f;
    float wPrev = gWPrev;
    if (mPressureReceived) {
        w = 3.0f * mPressure;
        wPrev = 3.0f * mPreviousPressure;
        if (mStrokeStart)
            wPrev = w;
        // On the way to the release the pen is up: the stroke keeps the pressure it was lifted at.
        if (mReachingRelease)
            w = wPrev = 3.0f * mReleasePressure;
        if (mStrokeEndPending)
            mDrawing = false;
    } else {
        // While the smoothed point is still on its way to the release the stroke goes on as it would
        // under a held pointer: it fades out where it ends, at the release, not on the way there.
        if (mStrokeEndPending && !TrailsPointer()) {
            w = (wPrev - 0.15f) * 0.95f;
            if (d < 1.0f) {
                w = 0.0f;
                mDrawing = false;
            } else if (w <= 0.0f) {
                mDrawing = false;
            }
        } else {
            const float target = 8.0f - std::min((gDPrev + wPrev) * 0.5f, 5.0f);
            w = target;
            if (target > wPrev)
                w = wPrev + 0.25f;
            if (wPrev > w)
                w = wPrev - 0.15f;
            if (mStrokeEndPending && d < 1.0f) {
                w = 0.0f;
                mDrawing = false;
            } else if (w <= 0.0f) {
                mDrawing = false;
            }
        }
        if (mTapPending) {
            w = 3.0f;
            wPrev = 3.0f;
        }
    }
    // 13.
    if (mStrokeStart)
        for (QVector3D& s : mTrajectory)
            s.setZ(w);
    else
        mTrajectory.back().setZ(w);
    // 14. The first two passes only fill the window.
    // A drag released before it painted walks from the press at once.
    if (!mTapPending && mUpdateCount < 3 && !mDabOwed)
        return;
    const bool firstPass = mTapPending || !mWalkStarted;
    mWalkStarted = true;

    // 15 to 18. Spacing and the engine's step limit.
    const float S = mSize;
    const double psi = mParams.pressure_size_influence;
    const float w1 = mTrajectory[1].z(), w2 = mTrajectory[2].z();
    mDabSize = (PressureFactor(w1 / 3.0f, psi) * S + PressureFactor(w2 / 3.0f, psi) * S) / 2.0f;
    float spacing = float(2.0 * double(mDabSize) * mParams.splat_spacing);
    float divisor = float(2.0 * double(S) * mParams.splat_spacing);
    if (mToolId == ToolId::AQUARELLE_SMUDGE) {
        spacing = 1.0f;
        divisor = 1.0f;
    }
    const double q = (254.0 - std::sqrt(2.0 * double(S) * double(S))) / double(divisor);
    int n = q >= 1.0 ? int(std::min(q, 4.0)) : 0;
    if (mToolId >= ToolId::AQUARELLE_PAINT_WATERCOLOR && mToolId <= ToolId::AQUARELLE_PAINT_INK &&
        mParams.splat_smudge)
        n = 1;
    if (mToolId == ToolId::AQUARELLE_BLOW) {
        spacing = 1.0f;
        mParams.splat_spacing = 1.0;
        n = 1;
    }
    if (FluidParams* fp = mFluidEngine->mpParams)
        fp->paintStepMax = n;
    ParameterFloat* step = GetStepParameter();
    step->SetValueOutClamped(spacing);
    step->UpdateTargetVar();

    // 19. The segment from P1 to P2.
    CubicPoly2D curve;
    curve.InitCentripetalCatmullRom(&P[0], &P[1], &P[2], &P[3]);
    const Coord2d<float> mid(curve.x.Eval(0.5f), curve.y.Eval(0.5f));
    // A segment between two equal points is that point: the spline through it swings out toward the
    // next point and back, which the walk would count as distance the pointer never went, and the
    // stroke's dabs would sit a fraction of a cell earlier than the same path cut into other passes.
    const bool still = P[1].x == P[2].x && P[1].y == P[2].y;
    const float Lc = still ? 0.0f : distance(P[1], mid) + distance(mid, P[2]);
    // 20. The GPU's start of a paint stroke, where the segment begins. The first dab lies about a
    // spacing along the segment and its sub-steps come from its start: its line's reach around both
    // (the half side of its turned box, which a fixed turn gives exactly and any turn keeps within the
    // half diagonal, and two cells).
    if (firstPass && ToolId::IsAquarellePaint(mToolId)) {
        const Coord2d<int> start(int(P[1].x), int(P[1].y));
        const float length = distance(P[1], P[2]);
        const float along =
            length > 0.0f && std::isfinite(spacing) ? std::clamp(spacing, 0.0f, 256.0f) / length : 0.0f;
        const Coord2d<int> first(int(P[1].x + (P[2].x - P[1].x) * along),
                                 int(P[1].y + (P[2].y - P[1].y) * along));
        const bool fixedTurn = !mParams.brush_rotation_follow && mParams.splat_rotation_jitter <= 0.0;
        const int r =
            std::min(fixedTurn ? turned_dab_reach(S, mParams.splat_rotation) : dab_reach(S), 256) + 2;
        mFluidEngine->PaintStrokeStarts(
            start, BoundingBox<int>(std::min(start.x, first.x) - r, std::min(start.y, first.y) - r,
                                    std::max(start.x, first.x) + r, std::max(start.y, first.y) + r));
    }
    // 21. Batch limit.
    const int nSeg = spacing > 0.0f && Lc / spacing < 1.0e9f ? int(Lc / spacing) : 0;
    int mode = 0;
    int maxPending = 0;
    if (ToolId::IsAquarellePaint(mToolId)) {
        mode = 2;
        // Lines of the dabs a segment brings vary with the hand's speed; an engine whose line deposit
        // does not add up gets lines of a fixed count, or its wash would change at every pass.
        switch (GetLineBatch()) {
        case LineBatch::Segment:
            maxPending = std::min(nSeg, n);
            break;
        case LineBatch::SingleDab:
            maxPending = 0;
            break;
        case LineBatch::StepLimit:
            maxPending = n;
            break;
        }
    } else if (mToolId == ToolId::AQUARELLE_BLEND) {
        maxPending = std::min(nSeg, n);
    }
    // 22, 23.
    const float N = (Lc * 10.0f >= 1.0f && !mTapPending) ? Lc * 10.0f - 1.0f : 0.0f;
    float e = float(idx_to_exponent(mPenSensitivityIndex));

    // 24 to 27. The walk.
    for (std::int64_t i = 0; float(i) <= N; ++i) {
        const float t = N > 0.0f ? float(i) / N : 0.0f;
        mSplinePos = Coord2d<float>(curve.x.Eval(t), curve.y.Eval(t));
        if (i == 0 && firstPass)
            mLinePos = mPrevSplinePos = mSplinePos;
        const float dd = distance(mSplinePos, mPrevSplinePos);
        mStrokeLength += dd;
        mDistanceSinceDab += dd;
        if (mDistanceSinceDab >= spacing || mTapPending)
            LayDab(curve, int(std::min<std::int64_t>(i, 2000000000)), t, N, firstPass, spacing, mode,
                   maxPending, w, wPrev, e);
        mPrevSplinePos = mSplinePos;
    }

    // 40 to 43. Epilogue.
    mLastPixelX = int(P[3].x);
    mLastPixelY = int(P[3].y);
    mStrokeBox.x0 = std::max(mStrokeBox.x0, 0);
    mStrokeBox.y0 = std::max(mStrokeBox.y0, 0);
    mStrokeBox.x1 = std::min(mStrokeBox.x1, mWidth - 1);
    mStrokeBox.y1 = std::min(mStrokeBox.y1, mHeight - 1);
    mFluidEngine->AddChangedBoxToActiveBox();
    gWPrev = w;
    gDPrev = d;
}

void BrushAquarelle::LayDab(const CubicPoly2D& curve, int i, float t, float N, bool firstPass, float spacing,
                            int mode, int maxPending, float w, float wPrev, float e)
{
    RandomGenerator& random = thread_random_generator();
    // 28.
    float rotation = float(mParams.splat_rotation);
    mDistanceSinceDab -= spacing;
    // 29.
    if (firstPass)
        mAngleAverage = AngleWindow();
    // 30. Rotation that follows the stroke.
    if (mParams.brush_rotation_follow) {
        float a = 0.0f;
        if (mTapPending) {
            a = mAngleAverage2.Average(1.0f);
        } else {
            const float tq = N > 0.0f ? float(i + 1) / N : 0.0f;
            const QPointF qp(curve.x.Eval(tq), curve.y.Eval(tq));
            const QLineF line(qp, QPointF(mSplinePos.x, mSplinePos.y));
            float ang = 0.0f;
            if (line.length() != 0.0) {
                ang = float(180.0 - QLineF(0.0, 0.0, 1.0, 0.0).angleTo(line));
                if (ang < 0.0f)
                    ang += 360.0f;
            }
            mAngleAverage.Add(ang);
            a = mAngleAverage.Average(std::clamp(1.0f - spacing * 0.05f, 0.0f, 1.0f));
        }
        rotation += a;
    }
    // 31.
    const double j = mParams.splat_rotation_jitter;
    if (j > 0.0)
        rotation += float(j * 2.0 / 32768.0 * double(random.Next())) - float(j);
    // 32. Pressure of the dab through the sensitivity curve.
    const float p = (wPrev + t * (w - wPrev)) / 3.0f;
    const float pe = ApplySensitivity(p, e);
    // 33. Size.
    float r = PressureFactor(pe, mParams.pressure_size_influence) * mSize;
    r -= float(random.Next()) / 32768.0f * r * float(mParams.splat_size_jitter);
    mDabSize = r;
    // 34. Half side of the box of the rotated dab.
    if (!std::isfinite(rotation))
        rotation = 0.0f;
    while (rotation < 0.0f)
        rotation += 360.0f;
    const float alpha = (rotation - 90.0f * std::trunc(rotation * (1.0f / 90.0f))) * (3.14159265f / 180.0f);
    mLineRadius = (std::sin(alpha) + std::cos(alpha)) * r;
    // 35. Look, grain and the gate.
    const float look = std::clamp(
        PressureFactor(pe, mParams.pressure_opacity_influence) * GetCalibratedPressure(), 0.0f, 1.0f);
    if (mParams.grain_random_splat && !mParams.grain_follow_shape_size) {
        const double qq = 2.0 * double(mSize) * double(mSize);
        const double g = qq > 63504.0 ? 0.0 : 252.0 - std::sqrt(qq);
        const int first = random.Next();
        const int second = random.Next();
        mPrerendEngine->mGrainOffsetY = int(double(first) / 32768.0 * 2.0 * g - g);
        mPrerendEngine->mGrainOffsetX = int(double(second) / 32768.0 * 2.0 * g - g);
    }
    BrushAquarellePrerendEngine::ComputeMask_Parameters mask;
    mask.size = r;
    mask.extent = mLineRadius;
    mask.reserved = 0.0f;
    mask.rotation = rotation;
    BrushAquarellePrerendEngine::ComputeLook_Parameters lookParams;
    lookParams.extent = mLineRadius;
    lookParams.opacity = look;
    lookParams.toolId = int(mToolId);
    const unsigned clears = gPrerendClears.load();
    const bool force = firstPass || clears != mSeenPrerendClears;
    mSeenPrerendClears = clears;
    mPrerendEngine->ComputeBrushOneIfChanged(mask, lookParams, mParams, force);
    // 36. Position with jitter along and across the stroke.
    mSamplePos = mSplinePos;
    // The dab lies where the walked distance reached the spacing, between the walk's last two
    // samples, not at the sample past it: the samples fall elsewhere when the passes cut the path
    // elsewhere.
    {
        const float dd = distance(mSplinePos, mPrevSplinePos);
        const float over = mDistanceSinceDab;
        if (!mTapPending && dd > 0.0f && over > 0.0f && over < dd) {
            mSamplePos.x += (mPrevSplinePos.x - mSplinePos.x) * (over / dd);
            mSamplePos.y += (mPrevSplinePos.y - mSplinePos.y) * (over / dd);
        }
    }
    const int along = random.Next();
    const int across = random.Next();
    const QVector3D& s1 = mTrajectory[1];
    const QVector3D& s2 = mTrajectory[2];
    if (s1.x() != s2.x() || s1.y() != s2.y()) {
        const float ux0 = s1.x() - s2.x(), uy0 = s1.y() - s2.y();
        const float len = std::sqrt(ux0 * ux0 + uy0 * uy0);
        const float ux = ux0 / len, uy = uy0 / len;
        const float sj = float(mParams.splat_spacing_jitter);
        const float sc = float(mParams.splat_scattering_jitter);
        const float a = r * sj * 2.0f / 32768.0f * float(along) - r * sj;
        const float c = r * sc * 4.0f / 32768.0f * float(across) - 2.0f * r * sc;
        mSamplePos.x += a * ux + c * uy;
        mSamplePos.y += a * uy - c * ux;
    }
    // 38. A line stays inside the prerender window around its first dab.
    if (mLineSegmentCount > 0) {
        const int ext = int(std::clamp(mLineRadius + 0.5f, -1.0e6f, 1.0e6f));
        const int dx = int(mDabPos.x) - int(mSamplePos.x);
        const int dy = int(mDabPos.y) - int(mSamplePos.y);
        const auto outside = [](int v) { return v < -256 || v > 255; };
        if (outside(ext - dx) || outside(-ext - dx) || outside(ext - dy) || outside(-ext - dy))
            BrushLine_Flush();
    }
    // 39.
    BrushLine_Step(mode, maxPending, spacing);
    if (mFirstDab && mLineSegmentCount == 0) {
        float vx = s2.x() - s1.x(), vy = s2.y() - s1.y();
        const float len = std::sqrt(vx * vx + vy * vy);
        if (len > 0.0f) {
            vx /= len;
            vy /= len;
        } else {
            vx = vy = 0.0f;
        }
        mPrevDabPos = Coord2d<float>(mDabPos.x - vx * spacing, mDabPos.y - vy * spacing);
        mPrevDabPos2 = Coord2d<float>(mDabPos2.x - vx * spacing, mDabPos2.y - vy * spacing);
    }
    if (mLineSegmentCount < maxPending && !mTapPending)
        ++mLineSegmentCount;
    else
        BrushLine_Flush();
    ++mStrokeDabCount;
}

// ------------------------------------------------------------------------------------------ cursor

BoundingBox<int> BrushAquarelle::GetBoundingBox(float x, float y, const AffineTransformMapper& canvasToView)
{
    // The box of the outline the cursor draws at this point, in view pixels.
    UpdateCursorOutline(x, y, canvasToView);
    return OutwardIntBox(mCursorBox);
}

QColor BrushAquarelle::GetCursorColor(float x, float y, const Image* image, ColorAPremul fallback,
                                      const QImage& ramp) const
{
    ColorAPremul c = fallback;
    if (image && x >= 0.0f && y >= 0.0f && x < float(image->GetWidth()) && y < float(image->GetHeight()))
        c = image->GetColors()[std::size_t(int(y)) * std::size_t(image->GetWidth()) + std::size_t(int(x))];
    const QColor q = straight_qcolor(c);
    const int grey = (q.red() + q.green() + q.blue()) / 3;
    if (grey <= 169)
        return mCursorColorOther;
    if (grey <= 184) {
        const int px = grey - 170;
        if (px < ramp.width() && ramp.height() > 0)
            return QColor::fromRgba(ramp.pixel(px, 0));
        return mCursorColorOther;
    }
    return mCursorColorBright;
}

QImage BrushAquarelle::CreateCursorColorRamp() const
{
    QImage ramp(15, 1, QImage::Format_ARGB32);
    ramp.fill(Qt::transparent);
    QLinearGradient gradient(0.0, 0.0, 15.0, 0.0);
    gradient.setColorAt(0.0, mCursorColorOther);
    gradient.setColorAt(1.0, mCursorColorBright);
    QPainter painter(&ramp);
    painter.fillRect(ramp.rect(), gradient);
    return ramp;
}

std::unique_ptr<Image> BrushAquarelle::CreateDabMaskImage() const
{
    const int s = int(std::clamp(mSize, 0.0f, 256.0f));
    const int side = int(std::clamp(2.0f * mSize + 1.0f, 1.0f, 513.0f));
    auto image = std::make_unique<Image>(side, side);
    image->Fill(ColorAPremul(255, 255, 255, 255));
    // The dab itself as the gate left it.
    const float* mask = mPrerendEngine ? mPrerendEngine->GetBrushOneBuffer() : nullptr;
    if (!mask && mPrerendEngine)
        mask = mPrerendEngine->GetMaskBuffer();
    if (!mask)
        return image;
    ColorAPremul* pixels = image->GetColors();
    const float limit = std::min(2.0f * mSize, float(side));
    for (int j = 0; float(j) < limit && j < side; ++j) {
        for (int i = 0; float(i) < limit && i < side; ++i) {
            const int col = 256 - s + i, row = 256 - s + j;
            if (col < 0 || col >= 512 || row < 0 || row >= 512)
                continue;
            const float m = mask[std::int64_t(row) * dab_plane::kStride + col];
            const float g = std::clamp(255.0f * m, 0.0f, 255.0f);
            const unsigned char v = static_cast<unsigned char>(int(g));
            pixels[std::size_t(j) * std::size_t(side) + std::size_t(i)] = ColorAPremul(v, v, v, 255);
        }
    }
    return image;
}

// ------------------------------------------------------------------------------------------ size keys

void BrushAquarelle::ChangeSizeUnderLock(
    const std::function<std::optional<float>(const ParameterFloat&)>& next)
{
    ParameterFloat* size = GetSizeParameter();
    if (!size)
        return;
    bool changed = false;
    {
        NamedMutex* lock = GetParametersLock();
        std::unique_lock<NamedMutex> held;
        if (lock)
            held = std::unique_lock<NamedMutex>(*lock);
        const std::optional<float> value = next(*size);
        if (!value)
            return;
        size->StoreValueOut(*value);
        // The change told is the one stored here: the keys press in the painter thread and the GUI thread.
        changed = size->TakeChange();
    }
    if (changed)
        size->TellChange();
}

void BrushAquarelle::IncreaseSize()
{
    ChangeSizeUnderLock([](const ParameterFloat& size) -> std::optional<float> {
        const int n = int(size.GetSteppedValueOut());
        const int* end = kSizeSteps + 26;
        const int* it = std::lower_bound(kSizeSteps, end, n);
        if (it == end)
            return std::nullopt;
        int value = *it;
        if (value == n && it + 1 != end)
            value = *(it + 1);
        return float(value);
    });
}

void BrushAquarelle::DecreaseSize()
{
    ChangeSizeUnderLock([](const ParameterFloat& size) -> std::optional<float> {
        const int n = int(size.GetSteppedValueOut());
        const int* it = std::lower_bound(kSizeSteps, kSizeSteps + 26, n);
        return float(it == kSizeSteps ? 1 : *(it - 1));
    });
}

void BrushAquarelle::ChangeSize(float delta)
{
    ChangeSizeUnderLock([delta](const ParameterFloat& size) -> std::optional<float> {
        return size.GetSteppedValueOut() + delta;
    });
}

// ---------------------------------------------------------------------------------------- presets

void BrushAquarelle::SetBrushPreset(const BrushAquarellePreset& preset)
{
    SetBrushPreset_Params(preset.GetParams());
    SetBrushPreset_Shape(preset.GetShape());
    SetBrushPreset_Texture(preset.GetTexture());
}

void BrushAquarelle::SetBrushPreset_Params(const BrushAquarellePresetParams& params)
{
    exec_in_thread(
        thread(),
        [this, params] {
            const double oldScale = mParams.grain_scale;
            const bool oldFollow = mParams.grain_follow_shape_size;
            mParams = params;
            if (mPrerendEngine &&
                (mParams.grain_scale != oldScale || (oldFollow && !mParams.grain_follow_shape_size)))
                mPrerendEngine->SetTexture(dab_reach(mSize), float(mParams.grain_scale),
                                           mParams.grain_follow_shape_size);
            // The dab of the old values would stay while size and rotation stand still.
            NotePrerendBuffersCleared();
        },
        true, "");
}

void BrushAquarelle::SetBrushPreset_Shape(const QImage& shape)
{
    exec_in_thread(
        thread(),
        [this, shape] {
            if (mPrerendEngine)
                mPrerendEngine->SetShapeImage(shape, dab_reach(mSize));
            // The gate keys the dab on size, rotation and opacity only: without this the old tip
            // stays until one of them moves.
            NotePrerendBuffersCleared();
        },
        true, "");
}

void BrushAquarelle::SetBrushPreset_Texture(const QImage& texture)
{
    exec_in_thread(
        thread(),
        [this, texture] {
            if (mPrerendEngine)
                mPrerendEngine->SetTextureImage(texture, dab_reach(mSize), float(mParams.grain_scale),
                                                mParams.grain_follow_shape_size);
            NotePrerendBuffersCleared();
        },
        true, "");
}
