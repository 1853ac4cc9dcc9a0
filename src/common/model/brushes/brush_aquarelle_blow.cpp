/*
 * Gives the engine two positions per flushed line, the dab and a point one movement behind it, so
 * that a direction can be read from the pair. The helpers below stand apart from that path: one
 * keeps a short window of pointer positions, one averages it, and one fills a disk with grid
 * points.
 */
#include "model/brushes/brush_aquarelle_blow.h"

#include <cmath>

BrushAquarelleBlow::BrushAquarelleBlow(const Mouse* mouse, int width, int height, PaintColorSource* palette)
    : BrushAquarelleTool(ToolId::AQUARELLE_BLOW, "BrushAquarelleBlowParameterIds::", mouse, width, height,
                         palette)
{
    AddSize(150.0f, 30.5f);
    AddCommon(0.0f, 0.5f, 1.0f, 1.0f, 0.55f);
    AddFloat(Ids::STRENGTH, &mStrength, 0.0f, 1.0f, 0.1f);
    AddFloat(Ids::MAX_LIMIT, &mMaxLimit, 0.0f, 1.0f, 0.7f);
    AddFloat(Ids::SMUDGE, &mSmudge, 0.0f, 1.0f, 0.0f);
    FitSizeCurve();
}

BrushAquarelleBlow::~BrushAquarelleBlow() = default;

void BrushAquarelleBlow::AttachEngine(BrushAquarelleEngine_Base* engine)
{
    mEngine = dynamic_cast<BrushAquarelleBlowEngine*>(engine);
}

void BrushAquarelleBlow::DrawBrushLine()
{
    if (!mEngine)
        return;
    // Steps back from the dab by the latest movement of mDabPos2. With the dab at 100 and
    // mDabPos2.x going from 47 to 50, fx is 97.
    const float fx = mDabPos.x - (mDabPos2.x - mPrevDabPos2.x);
    const float fy = mDabPos.y - (mDabPos2.y - mPrevDabPos2.y);
    mEngine->Draw(int(mDabPos.x), int(mDabPos.y), int(fx), int(fy), &mTrajectory, mStrength, mSize);
}

BoundingBox<int> BrushAquarelleBlow::DrawCursor(QPainter* painter, float x, float y,
                                                const AffineTransformMapper& canvasToView,
                                                const BoundingBox<int>& documentBox, const Image* viewImage,
                                                ColorA<unsigned char> background)
{
    Brush::DrawCursor(painter, x, y, canvasToView, documentBox, viewImage, background);
    return OutwardIntBox(mCursorBox);
}

void BrushAquarelleBlow::RecordMotionPoint(const Coord2d<float>& p)
{
    // A call outside a stroke empties the window, so old positions do not pull on a later mean.
    if (!IsDrawing()) {
        mMotionPoints.clear();
        return;
    }
    // Only a repeat of the newest point is skipped; a resting pointer therefore adds no weight,
    // while a return to an earlier spot counts again.
    if (mMotionPoints.empty() || mMotionPoints.back().x != p.x || mMotionPoints.back().y != p.y)
        mMotionPoints.push_back(p);
    // The 31st point pushes out the oldest one.
    if (mMotionPoints.size() > 30)
        mMotionPoints.pop_front();
}

std::optional<Coord2d<float>> BrushAquarelleBlow::GetMeanMotionPoint() const
{
    // Returning early also keeps the division below away from a zero count.
    if (mMotionPoints.empty())
        return std::nullopt;
    float sx = 0.0f, sy = 0.0f;
    for (const Coord2d<float>& p : mMotionPoints) {
        sx += p.x;
        sy += p.y;
    }
    const float n = float(mMotionPoints.size());
    return Coord2d<float>(sx / n, sy / n);
}

float BrushAquarelleBlow::GetDiskGridPoints(float cx, float cy, float r, std::vector<Coord2d<float>>* points)
{
    const float step = 0.2f * r;
    // A step that does not advance would never end.
    if (!(r > 0.0f) || !std::isfinite(r))
        return step;
    // Walks the square around the disk and keeps points at least half a step inside the rim. For r
    // = 10 the step is 2, so from a centre at 0 the point at 8 passes the limit of 9 and the one
    // at 10 does not.
    for (float y = cy - r; y <= cy + r; y += step)
        for (float x = cx - r; x <= cx + r; x += step) {
            const float dx = x - cx, dy = y - cy;
            const float dist = std::sqrt(dx * dx + dy * dy);
            if (double(dist) <= double(r) - double(step) * 0.5)
                points->push_back(Coord2d<float>(x, y));
        }
    return step;
}
