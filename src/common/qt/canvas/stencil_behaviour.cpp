/*
 * Turns a stencil's mask into a tinted, translucent picture and paints it through the placement
 * and the view. In the mask 255 means no coverage and 0 full coverage, and the alpha of the
 * picture is the reverse of that. The constructor measures the mask once for the two content
 * boxes, while UpdateImgColor fetches the mask again and remakes the picture whenever colour,
 * opacity or mask change.
 */
#include "qt/canvas/stencil_behaviour.h"

#include "model/stencils/stencil_content.h"

#include <QPainter>

StencilBehaviour::StencilBehaviour(std::shared_ptr<StencilContent> content, const QColor& color,
                                   float opacity)
    : mContent(std::move(content)), mColor(color), mOpacity(opacity)
{
    mKeepProportions = true;
    mLocked = mContent && mContent->IsLocked();
    std::shared_ptr<const QImage> mask = mContent ? mContent->GetMask() : nullptr;
    if (!mask || mask->isNull())
        return;
    const int w = mask->width(), h = mask->height();
    // Each box starts with its minimum at the far corner and its maximum at the origin, so that
    // added pixels pull the edges to their real extent. Partly covered pixels, from 1 to 254,
    // count for both boxes.
    BoundingBox<int> cover(w - 1, h - 1, 0, 0), holes(w - 1, h - 1, 0, 0);
    for (int y = 0; y < h; ++y) {
        const uchar* s = mask->constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (s[x] < 255)
                cover.Add(x, y);
            if (s[x] > 0)
                holes.Add(x, y);
        }
    }
    // The boxes belong to the picture as it was made: an inverted mask has them the other way round.
    if (mContent->IsInverted())
        std::swap(cover, holes);
    CentreBoxes(cover, holes);
    mCoverBox = cover;
    mInvertedBox = holes;
    UpdateImgColor();
}

bool StencilBehaviour::IsInverted() const
{
    return mContent && mContent->IsInverted();
}

// The flag lives twice, here for the overlay and in the content as the stored state, so both are
// set together.
void StencilBehaviour::SetLocked(bool locked)
{
    mLocked = locked;
    if (mContent)
        mContent->SetLocked(locked);
}

namespace {

// Moves one edge of x on each axis so that x gets, on both sides, the smaller of its margins to y.
void centre_on(BoundingBox<int>& x, const BoundingBox<int>& y)
{
    // For x from 10 to 50 inside y from 0 to 100 the margins are 10 and 50, so the right edge
    // moves to 90 and both become 10.
    const int left = x.x0 - y.x0, right = y.x1 - x.x1;
    if (left < right)
        x.x1 = y.x1 - left;
    else
        x.x0 = y.x0 + right;
    const int top = x.y0 - y.y0, bottom = y.y1 - x.y1;
    if (top < bottom)
        x.y1 = y.y1 - top;
    else
        x.y0 = y.y0 + bottom;
}

} // namespace

// Changes both arguments in place. An empty box takes over the other one, two empty boxes stay as
// they are, and equal boxes come out unchanged.
void StencilBehaviour::CentreBoxes(BoundingBox<int>& a, BoundingBox<int>& b)
{
    const bool av = !a.IsEmpty(), bv = !b.IsEmpty();
    if (av && !bv)
        b = a;
    else if (!av && bv)
        a = b;
    else if (!av)
        return;
    else if (b.x0 >= a.x0 && b.x1 <= a.x1 && b.y0 >= a.y0 && b.y1 <= a.y1)
        centre_on(b, a);
    else
        centre_on(a, b);
}

QImage StencilBehaviour::MakeDisplayImage(const QImage& mask, const QColor& color, float opacity)
{
    if (mask.isNull())
        return QImage();
    const int w = mask.width(), h = mask.height();
    QImage image(w, h, QImage::Format_ARGB32);
    // The mask clears the opaque alpha that qRgb sets; otherwise combining it with the computed
    // alpha below would leave every pixel opaque.
    const QRgb rgb = qRgb(color.red(), color.green(), color.blue()) & 0x00ffffffu;
    for (int y = 0; y < h; ++y) {
        const uchar* s = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // A mask value of 55 at opacity 0.5 gives (255 - 55) * 0.5 = 100. The opacity has to
            // lie between 0 and 1 for the result to fit the alpha byte.
            const int alpha = int(float(255 - s[x]) * opacity);
            out[x] = (QRgb(alpha) << 24) | rgb;
        }
    }
    return image;
}

void StencilBehaviour::UpdateImgColor()
{
    std::shared_ptr<const QImage> mask = mContent ? mContent->GetMask() : nullptr;
    mImage = mask ? MakeDisplayImage(*mask, mColor, mOpacity) : QImage();
}

void StencilBehaviour::SetColor(const QColor& color)
{
    SetColorAndOpacity(color, mOpacity);
}

void StencilBehaviour::SetOpacity(float opacity)
{
    SetColorAndOpacity(mColor, opacity);
}

void StencilBehaviour::SetColorAndOpacity(const QColor& color, float opacity)
{
    // Remaking the picture visits every pixel, so unchanged values return early.
    if (color == mColor && opacity == mOpacity)
        return;
    mColor = color;
    mOpacity = opacity;
    UpdateImgColor();
}

BoundingBox<int> StencilBehaviour::GetBoundingBox() const
{
    if (mImage.isNull())
        return BoundingBox<int>();
    // The far corner is inclusive: a picture of 640 by 480 gives 0, 0, 639, 479.
    return BoundingBox<int>(0, 0, mImage.width() - 1, mImage.height() - 1);
}

bool StencilBehaviour::HitTest(const QPoint& p) const
{
    return mContent && mContent->ContainsPoint(p);
}

void StencilBehaviour::Paint(QPainter& painter, const AffineTransformMapper& contentToCanvas,
                             const AffineTransformMapper& canvasToView)
{
    PaintImage(painter, mImage, contentToCanvas, canvasToView);
}

void StencilBehaviour::PaintImage(QPainter& painter, const QImage& image,
                                  const AffineTransformMapper& contentToCanvas,
                                  const AffineTransformMapper& canvasToView)
{
    if (image.isNull())
        return;
    painter.save();
    painter.setRenderHints(QPainter::RenderHints(0xff), false);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Replaces the painter's transform instead of adding to it, so the result is in view pixels
    // whatever the caller had set; the save and restore around it bring the caller's state back.
    painter.setTransform(to_qtransform(compose_mappers(contentToCanvas, canvasToView)), false);
    const QRect r(0, 0, image.width(), image.height());
    painter.drawImage(r, image, r);
    painter.restore();
}
