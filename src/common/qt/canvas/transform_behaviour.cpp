/*
 * Turns an affine transform into a mapper, chains mappers and draws pictures through them. For
 * display, content-to-canvas and canvas-to-view become one matrix, so the picture is resampled
 * once; DrawTransformed writes into an image's own pixels instead. Matrices alone decide where
 * pixels land, while Paint reads the separate scale and kind values just to choose render hints.
 */
#include "qt/canvas/transform_behaviour.h"

#include "actions/action.h"

#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "painter/painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

AffineTransformMapper mapper_of(const AffineTransform& t)
{
    AffineTransformMapper m;
    const QTransform q = t.ToQTransform();
    m.forward.m11 = q.m11();
    m.forward.m12 = q.m12();
    m.forward.m21 = q.m21();
    m.forward.m22 = q.m22();
    m.forward.dx = q.dx();
    m.forward.dy = q.dy();
    m.inverse = m.forward.Inverted();
    m.angle = t.GetRotation();
    m.scale_x = t.GetScaleX();
    m.scale_y = t.GetScaleY();
    m.flip_x = t.GetFlipX();
    m.flip_y = t.GetFlipY();
    // The bits come from exact comparisons: a pure move by 5, 0 sets KIND_TRANSLATED alone, and an
    // identity leaves 0.
    m.kind = 0;
    if (t.GetTranslationX() != 0.0 || t.GetTranslationY() != 0.0)
        m.kind |= AffineTransformMapper::KIND_TRANSLATED;
    if (t.GetRotation() != 0.0)
        m.kind |= AffineTransformMapper::KIND_ROTATED;
    if (t.GetScaleX() != 1.0 || t.GetScaleY() != 1.0)
        m.kind |= AffineTransformMapper::KIND_SCALED;
    if (t.GetFlipX() < 0.0 || t.GetFlipY() < 0.0)
        m.kind |= AffineTransformMapper::KIND_FLIPPED;
    return m;
}

QTransform to_qtransform(const AffineTransformMapper& m)
{
    // Qt maps x to m11*x + m21*y + dx, so the offsets sit in the third row and the last column
    // stays 0, 0, 1.
    return QTransform(m.forward.m11, m.forward.m12, 0.0, m.forward.m21, m.forward.m22, 0.0, m.forward.dx,
                      m.forward.dy, 1.0);
}

AffineTransformMapper compose_mappers(const AffineTransformMapper& first, const AffineTransformMapper& second)
{
    // Qt's product applies the left factor first.
    const QTransform q = to_qtransform(first) * to_qtransform(second);
    AffineTransformMapper m;
    m.forward.m11 = q.m11();
    m.forward.m12 = q.m12();
    m.forward.m21 = q.m21();
    m.forward.m22 = q.m22();
    m.forward.dx = q.dx();
    m.forward.dy = q.dy();
    m.inverse = m.forward.Inverted();
    // These values are combined on their own, not read back from the product: scales 0.5 and 3
    // give 1.5, and angles add without wrapping.
    m.angle = first.angle + second.angle;
    m.scale_x = first.scale_x * second.scale_x;
    m.scale_y = first.scale_y * second.scale_y;
    m.flip_x = first.flip_x * second.flip_x;
    m.flip_y = first.flip_y * second.flip_y;
    // Bits are only gathered: turning by 30 and then by -30 leaves angle 0 but still KIND_ROTATED.
    m.kind = first.kind | second.kind;
    return m;
}

bool is_usable_mapper(const AffineTransformMapper& m)
{
    const auto& f = m.forward;
    const double values[] = {f.m11, f.m12, f.m21, f.m22, f.dx, f.dy};
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    // Finite entries can still overflow when multiplied, hence the second finite test. A scale of
    // 0.001 on both axes gives 1e-6 and passes; 1e-7 on both gives 1e-14 and is refused.
    const double det = f.m11 * f.m22 - f.m12 * f.m21;
    return std::isfinite(det) && std::fabs(det) > 1e-12;
}

TransformBehaviour::~TransformBehaviour() = default;

int TransformBehaviour::KeptStepKind() const
{
    return StepName::TRANSFORM;
}

BoundingBox<int> BitmapBehaviour::GetBoundingBox() const
{
    if (!mContentBox.IsEmpty())
        return mContentBox;
    // Box corners are inclusive: a 100 by 50 picture gives 0, 0, 99, 49.
    return BoundingBox<int>(0, 0, mImage.width() - 1, mImage.height() - 1);
}

void BitmapBehaviour::Paint(QPainter& painter, const AffineTransformMapper& contentToCanvas,
                            const AffineTransformMapper& canvasToView)
{
    if (mImage.isNull())
        return;
    const AffineTransformMapper toView = compose_mappers(contentToCanvas, canvasToView);
    painter.save();
    if (mClipToDocument) {
        // The document's rectangle in widget pixels; an invalid box leaves nothing to show.
        QPolygonF corners;
        if (!mDocumentBox.IsEmpty()) {
            const QRectF r(mDocumentBox.x0, mDocumentBox.y0, double(mDocumentBox.Width()),
                           double(mDocumentBox.Height()));
            corners = to_qtransform(canvasToView).map(QPolygonF(r));
        }
        // Set before the world transform below, since a clip path goes through the transform in
        // force when it is set and these corners are already mapped. It replaces the caller's clip
        // until restore.
        QPainterPath clip;
        clip.addPolygon(corners);
        painter.setClipPath(clip, Qt::ReplaceClip);
    }
    // False replaces the painter's transform instead of adding to it.
    painter.setWorldTransform(to_qtransform(toView), false);
    // Reduced pictures are smoothed; enlarged ones show their pixels.
    const bool reduced = std::fabs(toView.scale_x) < 1.0 || std::fabs(toView.scale_y) < 1.0;
    // One reduced axis is enough: scales 0.5 and 2 are smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, reduced);
    painter.setRenderHint(QPainter::Antialiasing, (toView.kind & AffineTransformMapper::KIND_ROTATED) != 0);
    const BoundingBox<int> box = GetBoundingBox();
    const QRect source(box.x0, box.y0, int(box.Width()), int(box.Height()));
    // Drawing at the box's own corner keeps content coordinates: a box starting at 10, 20 lands
    // where the mapper sends 10, 20.
    painter.drawImage(QPointF(box.x0, box.y0), mImage, source);
    painter.restore();
}

void BitmapBehaviour::ClipToDocumentOf(Painter* painter)
{
    Canvas* canvas = painter ? painter->GetCanvas() : nullptr;
    // Without a canvas the earlier box and clip flag stay as they were.
    if (!canvas)
        return;
    // Copied here, so a document resized later needs another call.
    mDocumentBox = canvas->GetDocumentBox();
    mClipToDocument = true;
}

void BitmapBehaviour::DrawTransformed(Image* target, const QImage& picture,
                                      const AffineTransformMapper& mapper, bool smooth)
{
    if (!target || picture.isNull())
        return;
    const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The picture was not null, so a null result means the conversion could not get its memory.
    if (source.isNull())
        throw std::bad_alloc();
    // Wraps the target's pixels without copying, so painting changes the target directly; rows are
    // packed at four bytes a pixel.
    QImage view(target->GetPixels(), target->GetWidth(), target->GetHeight(),
                int(std::size_t(target->GetWidth()) * 4), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&view);
    p.setWorldTransform(to_qtransform(mapper), false);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Source mode copies alpha too: transparent picture pixels clear the target instead of letting
    // it show through.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), source);
}
