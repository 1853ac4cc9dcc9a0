#pragma once

// A fixed preset of a soft round dab on an even grain: what the benches and the test rig paint with, so
// that their figures and pictures stay comparable whatever the shipped preset lists hold.

#include "model/brushes/brush_aquarelle.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

// 256 x 256: white inside 70 % of the radius, fading to black at the rim, black outside.
inline QImage soft_disc_brush_shape()
{
    QImage image(256, 256, QImage::Format_ARGB32);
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

// 512 x 512 plain white: the grain multiplies every dab, and white leaves the dab at full strength.
inline QImage even_brush_texture()
{
    QImage image(512, 512, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Default parameters with the two images above.
inline BrushAquarellePreset fixed_watercolour_preset()
{
    return BrushAquarellePreset(BrushAquarellePresetParams(), soft_disc_brush_shape(), even_brush_texture());
}
