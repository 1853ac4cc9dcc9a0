/*
 * Paints the enabled stops as a Qt linear gradient across an image. A set target colour adds a
 * second pass that rewrites the image column by column through LimitLightness. The pixmap route
 * runs both on a fresh image.
 */
#include "model/colors/gradient.h"
#include "model/colors/palette.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

void Gradient::RenderPreview(const Gradient& gradient, QImage* image, bool applyTargetColor)
{
    if (!image || image->isNull())
        return;
    const int w = image->width();
    const int h = image->height();
    QLinearGradient linear(0.0, 0.0, double(w), 0.0);
    const int n = int(gradient.mStopColors.size());
    // Nine stops give a step of 0.125, so stop 4 sits at 0.5; a disabled stop is skipped and its
    // neighbours blend across the gap.
    const float step = 1.0f / float(n - 1);
    for (int k = 0; k < n; ++k)
        if (gradient.mStopEnabled[k])
            linear.setColorAt(double(float(k) * step), gradient.mStopColors[k]);
    {
        // The inner block ends the painter before the pixels are read and written directly.
        QPainter painter(image);
        painter.fillRect(QRect(QPoint(0, 0), QPoint(w - 1, h - 1)), QBrush(linear));
    }
    if (gradient.mTargetColor == 0)
        return;
    // One pixel wide has no span to fade over: the column keeps its lightness.
    const float reciprocal = w > 1 ? 1.0f / float(w - 1) : 0.0f;
    for (int x = 0; x < w; ++x) {
        // The gradient varies only along x, so row 0 stands for the whole column. At width 101 and
        // target black, x = 25 gives amount 0.25 and caps lightness at 0.75.
        QColor c = QColor::fromRgba(image->pixel(x, 0));
        if (applyTargetColor)
            c = LimitLightness(c, float(x) * reciprocal, gradient.mTargetColor);
        const QRgb rgba = c.rgba();
        for (int y = 0; y < h; ++y)
            image->setPixel(x, y, rgba);
    }
}

QPixmap Gradient::MakePreviewPixmap(const Gradient& gradient, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Cleared, so that translucent stops blend over nothing rather than over stale memory.
    image.fill(Qt::transparent);
    RenderPreview(gradient, &image, true);
    return QPixmap::fromImage(image);
}
