/*
 * Lays out evenly spaced guide lines tied to the canvas, draws them as short ticks along the
 * view's borders, and snaps coordinates to them. Update turns the canvas's mapped corners into a
 * step plus a first and last line per axis, all in view pixels. Draw and the snapping methods work
 * from those stored values, so they follow the last layout Update accepted, not the mapper as it
 * stands now. Nothing here takes a lock; the render and paint paths call in with the viewport's
 * mutex held.
 */
#include "view/viewport.h"

#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "view/view_dpi.h"

#include <QPainter>

#include <cfloat>
#include <cmath>

namespace {

// Halves away from zero; values beyond 2^23 are already whole.
float nearest(float v)
{
    if (std::fabs(v) >= 8388608.0f)
        return v;
    return std::round(v);
}

} // namespace

Viewport::Grid::Grid(Viewport* viewport, float min_spacing) : mpViewport(viewport), mMinSpacing(min_spacing)
{
    // Update reads the viewport's mapper, canvas and view size, so these must be in place before a
    // Grid is built.
    SetupPens();
    Update();
}

void Viewport::Grid::SetupPens()
{
    mPen = QPen(QColor("#cccccc"));
    QColor outside("#909090");
    outside.setAlpha(200);
    mPenOutside = QPen(outside);
    mPen.setWidth(ViewDpi::Scale(1));
    mPenOutside.setWidth(ViewDpi::Scale(1));
}

// Maps the canvas's origin and its far corner (full width, full height) to view pixels. The origin
// maps to the translation alone, so dx and dy serve directly.
void Viewport::Grid::CanvasCorners(float* ox, float* oy, float* ex, float* ey) const
{
    const AffineTransformMapper::Matrix& f = mpViewport->mMapper.forward;
    const Image* image = mpViewport->mpCanvas->GetImageConst();
    const double w = image->GetFullWidth(), h = image->GetFullHeight();
    *ox = float(f.dx);
    *oy = float(f.dy);
    double x = 0.0, y = 0.0;
    f.Map(w, h, &x, &y);
    *ex = float(x);
    *ey = float(y);
}

void Viewport::Grid::Update()
{
    float ox, oy, ex, ey;
    CanvasCorners(&ox, &oy, &ex, &ey);
    const float spanX = ex - ox;
    const float spanY = ey - oy;
    float stepX = spanX / float(mHorizontalCount + 1);
    float stepY = spanY / float(mVerticalCount + 1);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // steps.
    if (!(stepX > 0.0f) || !(stepY > 0.0f) || !std::isfinite(stepX) || !std::isfinite(stepY))
        return; // mirrored, rotated or empty: keep the last layout
    const float min = float(ViewDpi::Scale(int(mMinSpacing)));
    if (min > stepX) {
        // A step below the minimum is widened so that a whole number of steps still fills the
        // canvas. A span of 1000 with a minimum of 16 gives 62.5, rounded to 63, and a step of
        // about 15.87, so the result can fall slightly under the minimum. A span under half the
        // minimum rounds to zero, and the minimum itself is used.
        const float n = nearest(spanX / min);
        stepX = n > 0.0f ? spanX / n : min;
    }
    if (min > stepY) {
        const float n = nearest(spanY / min);
        stepY = n > 0.0f ? spanY / n : min;
    }
    mStepX = stepX;
    mStepY = stepY;
    // The outer lines are the ones nearest the view's borders, counted in whole steps from the
    // canvas origin. With ox 130 and a step of 50, the first is 130 - 3 * 50 = -20; in a view 800
    // wide the last is 130 + 13 * 50 = 780.
    mFirstX = ox - nearest(ox / mStepX) * mStepX;
    mFirstY = oy - nearest(oy / mStepY) * mStepY;
    mLastX = ox + nearest((float(mpViewport->mViewWidth) - ox) / mStepX) * mStepX;
    mLastY = oy + nearest((float(mpViewport->mViewHeight) - oy) / mStepY) * mStepY;
}

void Viewport::Grid::Draw(QPainter* painter)
{
    if (!(mStepX > 0.0f) || !(mStepY > 0.0f))
        return;
    float ox, oy, ex, ey;
    CanvasCorners(&ox, &oy, &ex, &ey);
    // A line marks the canvas's centre only when an even number of steps spans it: 100 steps put
    // it on the 50th line, 99 would put it between two. The 0.1 tolerance absorbs float error and
    // refuses a layout that no longer fits the canvas.
    const float kx = nearest((ex - ox) / mStepX);
    const bool hasCx = std::fabs((ex - ox) / mStepX - kx) <= 0.1f && std::fmod(kx, 2.0f) == 0.0f;
    const float cx = ox + mStepX * (kx / 2.0f);
    const float ky = nearest((ey - oy) / mStepY);
    const bool hasCy = std::fabs((ey - oy) / mStepY - ky) <= 0.1f && std::fmod(ky, 2.0f) == 0.0f;
    const float cy = oy + mStepY * (ky / 2.0f);
    const float tick = float(ViewDpi::GetEffectiveDpi() / 12);
    // Widths are set again at each draw, so they follow what ViewDpi::Scale returns now, not what
    // it returned at construction.
    mPen.setWidth(ViewDpi::Scale(1));
    mPenOutside.setWidth(ViewDpi::Scale(1));
    QPen edge = mPen;
    edge.setWidth(ViewDpi::Scale(2));
    const float W = float(mpViewport->mViewWidth);
    const float H = float(mpViewport->mViewHeight);

    painter->save();
    // Positions are already view pixels, so any transform the caller left on the painter must not
    // apply.
    painter->setTransform(QTransform());
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Bounded, so that a tiny step cannot make the loop endless.
    int guard = 0;
    for (float x = mFirstX; x <= mLastX && guard < 100000; x += mStepX, ++guard) {
        float length = tick;
        // The one-pixel tolerance is needed because x is built by repeated addition and rarely
        // equals the edge exactly.
        if (std::fabs(x - ox) < 1.0f || std::fabs(x - ex) < 1.0f) {
            painter->setPen(edge);
            length = 2.0f * tick;
        } else if (ox + 1.0f <= x && x <= ex - 1.0f) {
            painter->setPen(mPen);
            if (hasCx && std::fabs(x - cx) < 1.0f)
                length = 2.0f * tick;
        } else {
            painter->setPen(mPenOutside);
        }
        painter->drawLine(QPointF(x, 0), QPointF(x, length));
        painter->drawLine(QPointF(x, H), QPointF(x, H - length));
    }
    guard = 0;
    for (float y = mFirstY; y <= mLastY && guard < 100000; y += mStepY, ++guard) {
        float length = tick;
        if (std::fabs(y - oy) < 1.0f || std::fabs(y - ey) < 1.0f) {
            painter->setPen(edge);
            length = 2.0f * tick;
        } else if (oy + 1.0f <= y && y <= ey - 1.0f) {
            painter->setPen(mPen);
            if (hasCy && std::fabs(y - cy) < 1.0f)
                length = 2.0f * tick;
        } else {
            painter->setPen(mPenOutside);
        }
        painter->drawLine(QPointF(0, y), QPointF(length, y));
        painter->drawLine(QPointF(W, y), QPointF(W - length, y));
    }
    painter->restore();
}

// Coordinates beyond the outer lines clamp to them; those between go to the nearest line. With a
// first line at -20 and a step of 50, 60 lies 1.6 steps in, which rounds to 2 and gives 80.
float Viewport::Grid::SnapToGridX(float x) const
{
    if (x <= mFirstX)
        return mFirstX;
    if (x >= mLastX)
        return mLastX;
    return mFirstX + nearest((x - mFirstX) / mStepX) * mStepX;
}

float Viewport::Grid::SnapToGridY(float y) const
{
    if (y <= mFirstY)
        return mFirstY;
    if (y >= mLastY)
        return mLastY;
    return mFirstY + nearest((y - mFirstY) / mStepY) * mStepY;
}

// Goes from canvas to view, snaps there and returns through the inverse. Only m11 and dx take
// part, so this equals the full mapping only while view x does not depend on canvas y.
float Viewport::Grid::SnapCanvasToGridX(float x) const
{
    const AffineTransformMapper& m = mpViewport->mMapper;
    const float v = float(double(x) * m.forward.m11 + m.forward.dx);
    const float s = SnapToGridX(v);
    return float(double(s) * m.inverse.m11 + m.inverse.dx);
}

float Viewport::Grid::SnapCanvasToGridY(float y) const
{
    const AffineTransformMapper& m = mpViewport->mMapper;
    const float v = float(double(y) * m.forward.m22 + m.forward.dy);
    const float s = SnapToGridY(v);
    return float(double(s) * m.inverse.m22 + m.inverse.dy);
}

// Finds the coordinate that lies closest to its own grid line, and reports its index, the snapped
// value and the signed shift to reach it. Null output pointers are skipped. Without a match, index
// and value stay untouched, while offset becomes 0.
bool Viewport::Grid::SnapList(const std::vector<float>& coords, bool canvas, bool x_axis, int* index,
                              float* value, float* offset) const
{
    // The reach is the minimum spacing in view pixels, converted for canvas coordinates: 16 pixels
    // at a scale of 2 are 8 canvas units.
    float distance = float(ViewDpi::Scale(int(mMinSpacing)));
    if (canvas)
        distance /= float(mpViewport->mMapper.scale_x);
    float best = FLT_MAX;
    bool found = false;
    for (std::size_t i = 0; i < coords.size(); ++i) {
        const float c = coords[i];
        const float s = canvas ? (x_axis ? SnapCanvasToGridX(c) : SnapCanvasToGridY(c))
                               : (x_axis ? SnapToGridX(c) : SnapToGridY(c));
        const float d = s - c;
        // Both tests are strict, so the earlier of two equally close coordinates wins. With a line
        // at 80, a reach of 16 and coordinates 75 and 83, the shifts are 5 and -3, so the second
        // is chosen.
        if (std::fabs(d) < std::fabs(best) && std::fabs(d) < distance) {
            best = d;
            found = true;
            if (index)
                *index = int(i);
            if (value)
                *value = s;
        }
    }
    if (offset)
        *offset = found ? best : 0.0f;
    return found;
}

bool Viewport::Grid::SnapCoordsToGridX(const std::vector<float>& coords, int* index, float* value,
                                       float* offset) const
{
    return SnapList(coords, false, true, index, value, offset);
}

bool Viewport::Grid::SnapCoordsToGridY(const std::vector<float>& coords, int* index, float* value,
                                       float* offset) const
{
    return SnapList(coords, false, false, index, value, offset);
}

bool Viewport::Grid::SnapCanvasCoordsToGridX(const std::vector<float>& coords, int* index, float* value,
                                             float* offset) const
{
    return SnapList(coords, true, true, index, value, offset);
}

bool Viewport::Grid::SnapCanvasCoordsToGridY(const std::vector<float>& coords, int* index, float* value,
                                             float* offset) const
{
    return SnapList(coords, true, false, index, value, offset);
}
