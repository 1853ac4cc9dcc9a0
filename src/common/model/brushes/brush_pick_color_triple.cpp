/*
 * Paints the picker's ring preview into an off-screen image and copies that image to the view,
 * centred on the pointer. The sizes and the image are built in the constructor and again on each
 * DPI callback. Each cursor draw samples the colour under the pointer first, then takes the mutex,
 * repaints the whole image and blits it. The same mutex guards the image when it is replaced,
 * measured or copied, so a method that holds it must not call another that locks it.
 */
#include "model/brushes/brush_pick_color_triple.h"

#include "model/brushes/tool_painter_interface.h"
#include "model/colors/paint_color_source.h"
#include "model/image/to_qcolor.h"
#include "model/mouse.h"

#include <QMutexLocker>
#include <QPainter>

#include <cmath>

namespace {

// Truncates toward zero. The test is negated so that NaN, which fails both comparisons, is refused
// too; on failure the output is left untouched.
bool trunc_to_int(double v, int& out)
{
    if (!(v > -2147483520.0 && v < 2147483520.0))
        return false;
    out = int(v);
    return true;
}

} // namespace

BrushPickColorTriple::BrushPickColorTriple(const Mouse* mouse, int width, int height,
                                           ToolPainterInterface* painter)
    : BrushPickColor(mouse, width, height, painter)
{
    UpdatePreviewSizes();
    if (mPainter) {
        // Captured weakly because a shared copy inside the callback would keep the token alive
        // after the picker is gone.
        const std::weak_ptr<int> alive = mAlive;
        mPainter->AddDpiCallback([this, alive](int, int) {
            if (alive.lock())
                UpdatePreviewSizes();
        });
    }
}

BrushPickColorTriple::~BrushPickColorTriple() = default;

void BrushPickColorTriple::UpdatePreviewSizes()
{
    const int dpi = mPainter ? mPainter->GetDpi() : 96;
    // The factor is 1/96, so 96 dpi gives scale 1 and a side of 153, and 192 dpi gives scale 2 and
    // a side of 303.
    const float s = float(dpi) * 0.010416667f;
    mOuterDiameter = 150.0 * s;
    mMiddleDiameter = 125.0 * s;
    mInnerDiameter = 100.0 * s;
    mCrossOuter = 15.0 * s;
    mCrossInner = 5.0 * s;
    int side = int(150.0 * s + 3.0);
    // A DPI scale that is not sensible must not make an image the cursor cannot hold.
    if (side < 3 || side > 4096)
        side = side < 3 ? 3 : 4096;
    // Built and cleared before locking, so the lock covers just the swap.
    auto image = std::make_unique<QImage>(side, side, QImage::Format_ARGB32);
    image->fill(Qt::transparent);
    QMutexLocker lock(&mPreviewMutex);
    mpPreviewImage = std::move(image);
}

int BrushPickColorTriple::GetPreviewSide() const
{
    QMutexLocker lock(&mPreviewMutex);
    return mpPreviewImage ? mpPreviewImage->width() : 0;
}

QImage BrushPickColorTriple::GetPreviewImage() const
{
    // A deep copy is needed because DrawCursor repaints the image in place.
    QMutexLocker lock(&mPreviewMutex);
    return mpPreviewImage ? mpPreviewImage->copy() : QImage();
}

BoundingBox<int> BrushPickColorTriple::GetBoundingBox(float x, float y, const AffineTransformMapper&)
{
    const int W = GetPreviewSide(), H = W;
    const float left = x - float(W) / 2.0f, top = y - float(H) / 2.0f;
    // With W = 153 and x = 100, left is 23.5 and the box runs from 23 to 176. An edge that does
    // not fit an int gives an empty box.
    int x0, y0, x1, y1;
    if (!trunc_to_int(left, x0) || !trunc_to_int(top, y0) || !trunc_to_int(left + float(W), x1) ||
        !trunc_to_int(top + float(H), y1))
        return BoundingBox<int>();
    return BoundingBox<int>(x0, y0, x1, y1);
}

BoundingBox<int> BrushPickColorTriple::DrawCursor(QPainter* painter, float x, float y,
                                                  const AffineTransformMapper& canvasToView,
                                                  const BoundingBox<int>&, const Image*,
                                                  ColorA<unsigned char>)
{
    if (!IsOverPickArea(x, y, canvasToView))
        return BoundingBox<int>();
    // This also vets x and y for the int conversions at the blit below.
    const BoundingBox<int> box = GetBoundingBox(x, y, canvasToView);
    if (box.IsEmpty())
        return box;

    // The colour a pick would take now.
    int sx = 0, sy = 0;
    bool havePosition;
    // During a stroke the mouse position is used as canvas coordinates directly; otherwise the
    // view position is mapped back through the inverse transform.
    if (IsDrawing() && mpMouse) {
        havePosition = trunc_to_int(mpMouse->pos.x, sx) && trunc_to_int(mpMouse->pos.y, sy);
    } else {
        double cx, cy;
        canvasToView.forward.Inverted().Map(x, y, &cx, &cy);
        havePosition = trunc_to_int(cx, sx) && trunc_to_int(cy, sy);
    }
    QColor under = havePosition ? ToQColorPremultiplied(GetAverageColor(sx, sy)) : QColor(0, 0, 0, 0);
    // Nearly transparent samples, and positions that could not be converted, show as white: alpha
    // 5 becomes white, alpha 6 keeps its own colour.
    if (under.alpha() <= 5)
        under = QColor(Qt::white);
    under.setAlpha(255);
    PaintColorSource* palette = mPainter ? mPainter->GetPalette() : nullptr;
    const QColor current = palette ? to_qcolor(palette->GetCurrentColor()) : QColor(0, 0, 0, 0);

    QMutexLocker lock(&mPreviewMutex);
    if (!mpPreviewImage)
        return BoundingBox<int>();
    QImage& image = *mpPreviewImage;
    const int W = image.width(), H = image.height();
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn elsewhere.
        QPainter p(&image);
        QPen pen(Qt::transparent);
        pen.setCosmetic(true);
        pen.setWidth(0);
        p.setPen(pen);
        const double cx = W * 0.5, cy = H * 0.5;
        const auto square = [cx, cy](double diameter) {
            // Whole-pixel sides: a diameter of 187.5 becomes 187, still centred.
            const double side = std::trunc(diameter);
            return QRectF(cx - side / 2.0, cy - side / 2.0, side, side);
        };
        const QRectF outer = square(mOuterDiameter), middle = square(mMiddleDiameter),
                     inner = square(mInnerDiameter);
        p.setBrush(current);
        // Angles are in sixteenths of a degree, anticlockwise from three o'clock, so 2880 is the
        // upper half.
        p.drawPie(outer, 0, 2880);
        p.setBrush(mBasicColor);
        p.drawPie(outer, 2880, 2880);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(under);
        p.drawEllipse(middle);
        const QPainter::CompositionMode saved = p.compositionMode();
        // Erases the centre of the stacked discs, leaving rings. The saved mode must return before
        // the crosshair, or its lines would erase as well.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawEllipse(inner);
        QPen cross(QColor(0x40, 0x40, 0x40));
        cross.setWidthF(1.0);
        p.setPen(cross);
        p.setCompositionMode(saved);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawLine(QPointF(cx - mCrossInner, cy), QPointF(cx - mCrossOuter, cy));
        p.drawLine(QPointF(cx + mCrossInner, cy), QPointF(cx + mCrossOuter, cy));
        p.drawLine(QPointF(cx, cy - mCrossInner), QPointF(cx, cy - mCrossOuter));
        p.drawLine(QPointF(cx, cy + mCrossInner), QPointF(cx, cy + mCrossOuter));
        // Without this the outlines below would be filled with the sampled colour.
        p.setBrush(Qt::transparent);
        QPen frame(QColor(0x40, 0x40, 0x40));
        frame.setWidthF(1.2);
        p.setPen(frame);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawEllipse(outer);
        p.drawEllipse(inner);
    }
    if (painter)
        painter->drawImage(QRect(int(x) - (W - 1) / 2, int(y) - (H - 1) / 2, W, H), image);
    // GetBoundingBox locks this non-recursive mutex again through GetPreviewSide and would
    // deadlock if it were still held.
    lock.unlock();
    return GetBoundingBox(x, y, canvasToView);
}
