/*
 * Draws both images of the starting brush in memory, a round mask and a flat grain, and joins them
 * with default parameters, so neither image needs a file.
 */
#include "painter/brushes/brush_aquarelle_starting_preset.h"

#include <QPainter>
#include <QRadialGradient>

QImage soft_disc_brush_shape()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    // A new QImage is uninitialised and the ellipse leaves the corners untouched, so black comes
    // first.
    image.fill(QColor(0, 0, 0, 255));
    QPainter painter(&image);
    QRadialGradient g(128, 128, 128);
    g.setColorAt(0.0, Qt::white);
    g.setColorAt(0.7, Qt::white);
    g.setColorAt(1.0, Qt::black);
    painter.setBrush(g);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, 0, 256, 256));
    return image;
}

QImage even_brush_texture()
{
    QImage image(512, 512, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

BrushAquarellePreset starting_watercolour_preset()
{
    return BrushAquarellePreset(BrushAquarellePresetParams(), soft_disc_brush_shape(), even_brush_texture());
}
