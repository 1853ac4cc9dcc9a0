#pragma once

// Three wavy strokes of different colours, widths, opacities and pressures on a 320 x 150 canvas, for the
// tests of the SVG writers.

#include "model/image/image.h"
#include "model/vector/editor_path.h"
#include "model/vector/stroke_renderer.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

inline EditorPath svg_test_stroke(float phase, ColorA<unsigned char> colour, float width, float opacity)
{
    EditorPath path;
    EditorPathPaintParams paint;
    paint.colour = colour;
    paint.width = width;
    paint.opacity = opacity;
    path.SetPaintParams(paint);
    for (int i = 0; i <= 16; ++i)
        path.AppendPoint(20.0f + 16.0f * float(i), 70.0f + 40.0f * std::sin(phase + 0.45f * float(i)),
                         0.4f + 0.6f * std::fabs(std::sin(0.3f * float(i))), 2, 1);
    path.ComputeSplinePoints();
    return path;
}

inline std::vector<EditorPath> svg_test_strokes()
{
    return {svg_test_stroke(0.0f, ColorA<unsigned char>(30, 40, 200, 255), 22.0f, 1.0f),
            svg_test_stroke(1.7f, ColorA<unsigned char>(200, 120, 20, 255), 14.0f, 0.6f),
            svg_test_stroke(3.1f, ColorA<unsigned char>(40, 160, 60, 255), 30.0f, 0.8f)};
}

// The picture over white, straight colours.

// What the canvas shows of the strokes, over white.
inline QImage svg_test_canvas_picture(const std::vector<EditorPath>& strokes, int w, int h)
{
    Image canvas(w, h);
    StrokeRenderer::RenderStrokes(strokes, &canvas, BoundingBox<int>(0, 0, w - 1, h - 1), 1);
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, QImage(canvas.GetPixels(), w, h, w * 4, QImage::Format_ARGB32_Premultiplied));
    return picture;
}
