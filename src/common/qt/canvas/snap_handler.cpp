/*
 * Finds the small shift that brings dragged positions onto nearby lines of the canvas, and moves
 * them by it. The SnapOffset family reads the positions through GetPosition, adds the drag offset
 * and searches each axis in SnapAxis, which weighs the grid's answer against the nearest target
 * line. The outcome stays behind as state, mCorrection for ApplyOffset and the guides for
 * DrawSnapLines, so a search has to come before either of them. Positions stored without sampling
 * are converted by the canvas sample factor on reading and back on writing.
 */
#include "qt/canvas/snap_handler.h"

#include "core/parameter_types.h"
#include "model/layers/canvas.h"
#include "qt/widgets/dpi_manager.h"
#include "view/viewport.h"

#include <QMutexLocker>
#include <QPainter>

#include <cmath>
#include <limits>

// Tries every pair and keeps the closest so far. With coordinates {10, 50}, targets {0, 53} and
// threshold 8, only 50 and 53 are close enough, so the result is 3 with both indices 1. The sign
// matters: adding the result to the coordinate lands it on the target.
std::optional<float> find_nearest_snap(const std::vector<float>& coords, const std::vector<float>& targets,
                                       float threshold, int* coordIndex, int* targetIndex)
{
    float best = std::numeric_limits<float>::max();
    int bestCoord = -1, bestTarget = -1;
    for (std::size_t i = 0; i < coords.size(); ++i) {
        for (std::size_t j = 0; j < targets.size(); ++j) {
            const float d = targets[j] - coords[i];
            // NaN never compares smaller: such positions never snap.
            if (std::fabs(d) < std::fabs(best) && std::fabs(d) < threshold) {
                best = d;
                bestCoord = int(i);
                bestTarget = int(j);
            }
        }
    }
    // Written on failure too, so a caller that passes pointers reads -1 and not a stale index.
    if (coordIndex)
        *coordIndex = bestCoord;
    if (targetIndex)
        *targetIndex = bestTarget;
    if (bestCoord < 0)
        return std::nullopt;
    return best;
}

// A width of 1000, a boundary of 50 and a sample factor of 2 give 0, 100, 1900 and 2000. The
// boundary is subtracted before scaling because it is in the same unsampled units as the size.
std::vector<float> canvas_snap_targets(const Canvas* canvas, bool xAxis)
{
    if (!canvas)
        return {};
    const float size = float(xAxis ? canvas->GetWidth() : canvas->GetHeight());
    const float m = float(canvas->mSafeBoundary);
    const float f = canvas->GetSampleFactor();
    return {0.0f, m * f, (size - m) * f, size * f};
}

// ---- snapped objects ---------------------------------------------------------------------------------

Coord2d<float> SnappedParamCoord2dF::GetPosition() const
{
    return mpParameter->GetValue();
}

void SnappedParamCoord2dF::SetPosition(const Coord2d<float>& p)
{
    // Stored before the notification, so that observers which read the value back find the new
    // one.
    mpParameter->StoreValue(p);
    mpParameter->NotifyChanged();
}

Coord2d<float> SampledParamCoord2dF::GetPosition() const
{
    const float s = mpCanvas->GetSampleFactor();
    const Coord2d<float> v = mpParameter->GetValue();
    return Coord2d<float>(v.x * s, v.y * s);
}

// Undoes the scaling of GetPosition: at factor 2 a stored (30, 40) is shown as (60, 80), and a
// snapped (64, 80) is stored as (32, 40). The factor must not be zero.
void SampledParamCoord2dF::SetPosition(const Coord2d<float>& p)
{
    const float s = mpCanvas->GetSampleFactor();
    mpParameter->StoreValue(Coord2d<float>(p.x / s, p.y / s));
    mpParameter->NotifyChanged();
}

Coord2d<float> SampledCoord2dF::GetPosition() const
{
    const float s = mpCanvas->GetSampleFactor();
    return Coord2d<float>(mpPoint->x * s, mpPoint->y * s);
}

// Writes straight into the shared point; unlike the parameter kinds, this sends no notification.
void SampledCoord2dF::SetPosition(const Coord2d<float>& p)
{
    const float s = mpCanvas->GetSampleFactor();
    *mpPoint = Coord2d<float>(p.x / s, p.y / s);
}

// ---- the handler -------------------------------------------------------------------------------------

SnapHandlerInterface::SnapHandlerInterface(Viewport* viewport, float snapDistance)
    : mpViewport(viewport), mSnapDistance(snapDistance)
{
}

SnapHandlerInterface::~SnapHandlerInterface() = default;

// Dividing by the view scale keeps the reach constant on screen: 16 scaled pixels are 8 canvas
// units at view scale 2 and 32 at 0.5. Without a viewport the scale counts as 1.
float SnapHandlerInterface::Threshold() const
{
    const int n = DpiManager::Scale(int(mSnapDistance));
    const float scale = mpViewport ? mpViewport->GetScale() : 1.0f;
    return scale > 0.0f ? float(n) / scale : float(n);
}

// Returns the correction of one axis and sets that axis's guide on the way. Zero without a guide
// means nothing was in reach; zero with a guide means a position already sits on the line.
float SnapHandlerInterface::SnapAxis(const SnappedObjects& objects, float offset, float threshold, bool xAxis)
{
    std::vector<float> coords;
    coords.reserve(objects.size());
    for (const auto& o : objects) {
        const Coord2d<float> p = o->GetPosition();
        coords.push_back((xAxis ? p.x : p.y) + offset);
    }
    std::optional<float> gridCorrection;
    float gridLine = 0.0f;
    if (mGrid && mpViewport && mpViewport->GetGrid()) {
        // Held for the grid query alone: the lock ends with this block, so GetTargetsX and
        // GetTargetsY run without it. The threshold is not passed on; the grid itself decides
        // whether it has a match.
        QMutexLocker lock(&mpViewport->GetMutex().mutex);
        int index = -1;
        float value = 0.0f, correction = 0.0f;
        Viewport::Grid* grid = mpViewport->GetGrid();
        const bool found = xAxis ? grid->SnapCanvasCoordsToGridX(coords, &index, &value, &correction)
                                 : grid->SnapCanvasCoordsToGridY(coords, &index, &value, &correction);
        if (found) {
            gridCorrection = correction;
            gridLine = value;
        }
    }
    const std::vector<float> targets = xAxis ? GetTargetsX() : GetTargetsY();
    int coordIndex = -1, targetIndex = -1;
    const std::optional<float> target =
        find_nearest_snap(coords, targets, threshold, &coordIndex, &targetIndex);
    std::optional<float>& guide = xAxis ? mGuideX : mGuideY;
    if (!target && !gridCorrection) {
        guide.reset();
        return 0.0f;
    }
    // The smaller shift wins, and the grid wins ties: a grid correction of 2 beats a target
    // correction of -3, while one of 4 loses to it.
    if (gridCorrection && (!target || std::fabs(*gridCorrection) <= std::fabs(*target))) {
        guide = gridLine;
        return *gridCorrection;
    }
    // Reached only when a target was found, so targetIndex is a valid index here.
    guide = targets[std::size_t(targetIndex)];
    return *target;
}

float SnapHandlerInterface::SnapX(const SnappedObjects& objects, float offset, float threshold)
{
    return SnapAxis(objects, offset, threshold, true);
}

float SnapHandlerInterface::SnapY(const SnappedObjects& objects, float offset, float threshold)
{
    return SnapAxis(objects, offset, threshold, false);
}

Coord2d<float> SnapHandlerInterface::SnapOffset(const SnappedObjects& objects, const Coord2d<float>& offset)
{
    const float threshold = Threshold();
    const float cx = SnapX(objects, offset.x, threshold);
    const float cy = SnapY(objects, offset.y, threshold);
    mCorrection = Coord2d<float>(cx, cy);
    return Coord2d<float>(offset.x + cx, offset.y + cy);
}

// While disabled, the offset passes through unchanged, and mCorrection and the guides keep their
// last values.
Coord2d<float> SnapHandlerInterface::SnapOffset(const Coord2d<float>& offset)
{
    if (!mEnabled)
        return offset;
    return SnapOffset(GetSnappedObjects(), offset);
}

Coord2d<float> SnapHandlerInterface::SnapOffsetX(const SnappedObjects& objects, const Coord2d<float>& offset)
{
    const float cx = SnapX(objects, offset.x, Threshold());
    // The other axis is zeroed so that a following ApplyOffset cannot reuse an older vertical
    // correction. The horizontal guide line in mGuideY is left as it was.
    mCorrection = Coord2d<float>(cx, 0.0f);
    return Coord2d<float>(offset.x + cx, offset.y);
}

Coord2d<float> SnapHandlerInterface::SnapOffsetX(const Coord2d<float>& offset)
{
    if (!mEnabled)
        return offset;
    return SnapOffsetX(GetSnappedObjects(), offset);
}

Coord2d<float> SnapHandlerInterface::SnapOffsetY(const SnappedObjects& objects, const Coord2d<float>& offset)
{
    const float cy = SnapY(objects, offset.y, Threshold());
    mCorrection = Coord2d<float>(0.0f, cy);
    return Coord2d<float>(offset.x, offset.y + cy);
}

Coord2d<float> SnapHandlerInterface::SnapOffsetY(const Coord2d<float>& offset)
{
    if (!mEnabled)
        return offset;
    return SnapOffsetY(GetSnappedObjects(), offset);
}

void SnapHandlerInterface::SnapInPlace()
{
    SnapInPlaceAxes(true, true);
}

void SnapHandlerInterface::SnapInPlaceX()
{
    SnapInPlaceAxes(true, false);
}

void SnapHandlerInterface::SnapInPlaceY()
{
    SnapInPlaceAxes(false, true);
}

// Searches with a zero offset, so the correction found is the whole move. The objects are fetched
// once, so the same ones are searched and then moved.
void SnapHandlerInterface::SnapInPlaceAxes(bool x, bool y)
{
    if (!mEnabled)
        return;
    const SnappedObjects objects = GetSnappedObjects();
    const Coord2d<float> none(0.0f, 0.0f);
    if (x && y)
        SnapOffset(objects, none);
    else if (x)
        SnapOffsetX(objects, none);
    else
        SnapOffsetY(objects, none);
    ApplyOffset(objects);
}

void SnapHandlerInterface::ApplyOffset()
{
    if (mEnabled)
        ApplyOffset(GetSnappedObjects());
}

// Adds only the correction and not the drag offset, so the objects must already stand where the
// search assumed them. A second call without a new search shifts them again.
void SnapHandlerInterface::ApplyOffset(const SnappedObjects& objects)
{
    for (const auto& o : objects)
        o->SetPosition(o->GetPosition() + mCorrection);
}

void SnapHandlerInterface::ClearSnapped()
{
    mGuideX.reset();
    mGuideY.reset();
}

void SnapHandlerInterface::DrawSnapLines(QPainter* painter)
{
    if (!mEnabled || (!mGuideX && !mGuideY) || !mpViewport || !painter)
        return;
    painter->save();
    QColor color("#bbbbbb");
    color.setAlpha(128);
    painter->setPen(QPen(color, std::max(1, DpiManager::Scale(1))));
    const AffineTransformMapper m = mpViewport->GetMapper();
    const float W = float(mpViewport->GetViewWidth()), H = float(mpViewport->GetViewHeight());
    auto map = [&m](double x, double y, float* ox, float* oy) {
        double a = 0.0, b = 0.0;
        m.forward.Map(x, y, &a, &b);
        *ox = float(a);
        *oy = float(b);
    };
    // Two canvas points on the guide are mapped to the view and the line through them is extended
    // to the view's borders, which also works for a rotated view. If they map to (50, 20) and (60,
    // 120) in a view 600 high, the line runs from x 48 at the top to x 108 at the bottom.
    if (mGuideX) {
        float x0, y0, x1, y1;
        map(*mGuideX, 0.0, &x0, &y0);
        map(*mGuideX, 100.0, &x1, &y1);
        // Equal y values mean the view shows this guide as horizontal; the slope formula would
        // then divide by zero.
        if (y0 != y1 && H > 0.0f)
            painter->drawLine(QLineF(x0 + (0.0f - y0) * (x1 - x0) / (y1 - y0), 0.0,
                                     x0 + (H - y0) * (x1 - x0) / (y1 - y0), H));
        else if (y0 == y1 && W > 0.0f)
            painter->drawLine(QLineF(0.0, y1, W, y1));
    }
    if (mGuideY) {
        float x0, y0, x1, y1;
        map(0.0, *mGuideY, &x0, &y0);
        map(100.0, *mGuideY, &x1, &y1);
        if (x0 == x1 && H > 0.0f)
            painter->drawLine(QLineF(x0, 0.0, x0, H));
        else if (x0 != x1 && W > 0.0f)
            painter->drawLine(QLineF(0.0, y0 + (0.0f - x0) * (y1 - y0) / (x1 - x0), W,
                                     y0 + (W - x0) * (y1 - y0) / (x1 - x0)));
    }
    painter->restore();
}
