/*
 * Runs the life of a stroke pass by pass, and builds and paints the round cursor outline.
 * StartDrawing resets the per-stroke state, each Update copies the pressure parameter into
 * mPressure and lets the subclass paint through UpdateInternal, and FinishDrawing only lowers the
 * drawing flag and zeroes the pressure. The end is announced by a later Update, which compares the
 * flag with the previous pass. On the cursor side, UpdateCursorOutline fills the outline and its
 * box together, and DrawCursor rebuilds both before it paints.
 */
#include "model/brushes/brush.h"

#include "core/parameter_types.h"
#include "model/frames/image_one_frame.h"
#include "model/image/image.h"

#include <QPainter>
#include <QPen>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

// Whether the brush that ran the previous Update pass was drawing; shared by all brushes and touched only
// by Update in the painter thread.
bool gPreviousPassWasDrawing = false;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;

} // namespace

Brush::Brush(ToolId::Enum id, const Mouse* mouse, int width, int height)
    : Tool(id), mpMouse(mouse), mWidth(width), mHeight(height)
{
    mpPressureParameter =
        std::make_unique<ParameterFloat>(&mPressure, 0, "Brush::mWacomPressure", 0.0f, 1.0f, 0.0f);
}

// Defined here, where ParameterFloat is complete: the header only forward-declares it, and the
// unique_ptr needs the full type to delete it.
Brush::~Brush() = default;

void Brush::MouseRelease()
{
    // The qualified call skips virtual dispatch, so a release does not run a subclass's
    // FinishDrawing override.
    Brush::FinishDrawing();
}

void Brush::FinishDrawing()
{
    mDrawing = false;
    // Zeroed at once, without waiting for a pass, so a subclass that needs the lift pressure must
    // read it before calling this.
    mpPressureParameter->SetValueOutClamped(0.0f);
    mpPressureParameter->UpdateTargetVar();
    mPreviousPressure = 0.0f;
}

void Brush::SetPressure(float pressure)
{
    mPressureReceived = true;
    // The clamped setter sends NaN to the lower bound.
    mpPressureParameter->SetValueOutClamped(pressure);
}

float Brush::GetPressure() const
{
    return mpPressureParameter->GetValue();
}

void Brush::StartDrawing()
{
    mDrawing = true;
    // Update counts before it calls UpdateInternal, so a stroke's first pass sees 1.
    mUpdateCount = 0;
    mStrokeBox = BoundingBox<int>();
    mPressureReceived = false;
    mPointerWithoutPen = true;
    mDrawingStartedCallbacks.Process("");
}

void Brush::Update(const AffineTransformMapper& mapper)
{
    const bool drawingAtStart = mDrawing;
    const qint64 ms = mUpdateTimer.isValid() ? mUpdateTimer.restart() : (mUpdateTimer.start(), 0);
    // A pass 20 ms after the last gives 50; a gap of 0 ms, as on the first pass, gives infinity.
    mUpdatesPerSecond = 1000.0f / float(ms);
    ++mUpdateCount;
    // Must come before UpdateTargetVar, which overwrites mPressure; subclasses blend between the
    // two values along the pass.
    mPreviousPressure = mPressure;
    mpPressureParameter->UpdateTargetVar();
    // Without a layer image there is nothing to paint into or to take the size from.
    if (mpLayerImage) {
        RefreshSizeFromLayerImage();
        UpdateInternal(mapper);
    }
    // A stroke that began after the previous pass and ended inside this one (the fill ends its own stroke
    // in its first pass) is announced as well: otherwise no pass would ever report its end.
    if (!mDrawing && (gPreviousPassWasDrawing || drawingAtStart))
        mDrawingFinishedCallbacks.Process("");
    gPreviousPassWasDrawing = mDrawing;
}

void Brush::SetLayerImage(Image* image)
{
    mpLayerImage = image;
    // Null detaches the image but keeps the last known size.
    if (image) {
        mWidth = image->GetWidth();
        mHeight = image->GetHeight();
    }
}

void Brush::SetTargetImage(ImageOneFrame* frame)
{
    mpTargetImage = frame;
    if (frame) {
        mWidth = frame->GetWidth();
        mHeight = frame->GetHeight();
    }
}

void Brush::RefreshSizeFromLayerImage()
{
    if (!mpLayerImage)
        return;
    mWidth = mpLayerImage->GetWidth();
    mHeight = mpLayerImage->GetHeight();
}

void Brush::AddDrawingStartedCallback(QThread* thread, const std::function<void()>& function, bool callNow)
{
    mDrawingStartedCallbacks.Add(thread, function);
    // Catches up a listener added in mid-stroke: only the new function runs, not the whole list.
    if (callNow && mDrawing)
        mDrawingStartedCallbacks.Execute("", thread, function);
}

void Brush::AddDrawingFinishedCallback(QThread* thread, const std::function<void()>& function, bool callNow)
{
    mDrawingFinishedCallbacks.Add(thread, function);
    if (callNow && !mDrawing)
        mDrawingFinishedCallbacks.Execute("", thread, function);
}

void Brush::AddBrushChangedCallback(QThread* thread, const std::function<void()>& function, bool callNow)
{
    mBrushChangedCallbacks.Add(thread, function);
    if (callNow)
        mBrushChangedCallbacks.Execute("", thread, function);
}

void Brush::NotifyBrushChanged()
{
    mBrushChangedCallbacks.Process("");
}

float Brush::GetCursorSize()
{
    ParameterFloat* size = GetSizeParameter();
    return size ? size->GetValue() : -1.0f;
}

void Brush::UpdateCursorOutline(float x, float y, const AffineTransformMapper& canvasToView)
{
    // Cleared before the early return, so an unusable size or position leaves no stale ring or
    // box.
    mCursorOutline.clear();
    mCursorBox = BoundingBox<float>();
    const float size = GetCursorSize();
    // No size (or a size that is not a number): no outline, so nothing is drawn.
    if (!(size >= 0.0f) || !std::isfinite(x) || !std::isfinite(y))
        return;
    const float s = float(canvasToView.GetHorizontalScale());
    float r = 0.9f * s * size;
    // The negated test also turns a NaN radius into 0.5.
    if (!(r >= 0.5f))
        r = 0.5f;
    // Keeps the point count bounded for absurd zooms.
    if (r > 1.0e5f)
        r = 1.0e5f;
    // Above radius 4 the points lie about pi pixels apart: radius 36 gives a step of pi/36, about
    // 72 points. Smaller rings get closer points, about 7 at radius 0.5; both formulas agree at 4.
    const float step = r > 4.0f ? kPi / r : (0.24f * r + 0.04f) * kPi / r;
    for (float t = 0.0f; t < kTwoPi; t += step) {
        const Coord2d<float> p(x + r * std::cos(t), y + r * std::sin(t));
        mCursorOutline.push_back(p);
        mCursorBox.Add(p.x, p.y);
    }
}

BoundingBox<int> Brush::OutwardIntBox(const BoundingBox<float>& box)
{
    if (box.IsEmpty())
        return BoundingBox<int>();
    const double lo = -2147483648.0, hi = 2147483647.0;
    const double x0 = std::floor(double(box.x0)), y0 = std::floor(double(box.y0));
    const double x1 = std::ceil(double(box.x1)), y1 = std::ceil(double(box.y1));
    // Checked in double because float cannot hold 2147483647 exactly, and converting an
    // out-of-range value to int is undefined. NaN fails the test too.
    if (!(x0 >= lo && y0 >= lo && x1 <= hi && y1 <= hi))
        return BoundingBox<int>();
    return BoundingBox<int>(int(x0), int(y0), int(x1), int(y1));
}

BoundingBox<int> Brush::GetBoundingBox(float, float, const AffineTransformMapper&)
{
    return OutwardIntBox(mCursorBox);
}

BoundingBox<int> Brush::DrawCursor(QPainter* painter, float x, float y,
                                   const AffineTransformMapper& canvasToView,
                                   const BoundingBox<int>& documentBox, const Image* viewImage,
                                   ColorA<unsigned char>)
{
    UpdateCursorOutline(x, y, canvasToView);
    if (mCursorOutline.empty())
        return BoundingBox<int>();
    if (painter) {
        QPen pen(Qt::SolidLine);
        pen.setWidth(1);
        // The outline is in view pixels but documentBox is in canvas pixels, so points are mapped
        // back before the comparison.
        const AffineTransformMapper::Matrix toCanvas = canvasToView.forward.Inverted();
        const std::size_t n = mCursorOutline.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Coord2d<float>& p = mCursorOutline[i];
            // The modulo joins the last point to the first and closes the ring.
            const Coord2d<float>& q = mCursorOutline[(i + 1) % n];
            bool bright = false;
            double cx, cy;
            toCanvas.Map(p.x, p.y, &cx, &cy);
            const double tx = std::trunc(cx), ty = std::trunc(cy);
            const bool overDocument =
                tx >= documentBox.x0 && tx <= documentBox.x1 && ty >= documentBox.y0 && ty <= documentBox.y1;
            // The view image is indexed by the unmapped point; these bounds keep the index inside
            // its pixels.
            if (overDocument && viewImage && p.x >= 0.0f && p.y >= 0.0f &&
                p.x < float(viewImage->GetWidth()) && p.y < float(viewImage->GetHeight())) {
                const std::size_t index =
                    std::size_t(int(p.y)) * std::size_t(viewImage->GetWidth()) + std::size_t(int(p.x));
                const ColorAPremul c = viewImage->GetColors()[index];
                // The sum runs to 765: an opaque grey of 167 gives 501 and counts as bright, 166
                // gives 498 and does not. Channels are premultiplied, so half-transparent white
                // gives only about 384.
                bright = int(c.r) + int(c.g) + int(c.b) > 500;
            }
            pen.setColor(bright ? mCursorColorBright : mCursorColorOther);
            painter->setPen(pen);
            painter->drawLine(QPointF(p.x, p.y), QPointF(q.x, q.y));
        }
    }
    // Returned even when painter is null, so a caller can get the box without painting.
    return OutwardIntBox(mCursorBox);
}
