#pragma once

// Conversions between the engine's pixels, colours, points and boxes and the toolkit's types.

#include "core/bounding_box.h"
#include "core/color_a.h"
#include "core/coord2d.h"
#include "model/image/to_qcolor.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

class Image;

// Views of an Image as a QImage on the image's own buffer: no copy. A region view walks the image's rows
// with the image's stride; a region is clipped to the image, and an empty one gives a null QImage. The
// writable views paint straight into the pixels (the caller reports the change); the const views make
// the toolkit copy before any write. Valid while the image keeps its buffer.
QImage to_qimage(Image& image);
QImage to_qimage_box(Image& image, const BoundingBox<int>& box);
QImage to_qimage_rect(Image& image, int x, int y, int width, int height);
QImage to_qimage_format(Image& image, QImage::Format format);
QImage to_qimage_box_format(Image& image, QImage::Format format, const BoundingBox<int>& box);
QImage to_qimage_rect_format(Image& image, QImage::Format format, int x, int y, int width, int height);
QImage to_qimage_const(const Image& image);
QImage to_qimage_const_box(const Image& image, const BoundingBox<int>& box);
QImage to_qimage_const_rect(const Image& image, int x, int y, int width, int height);
QImage to_qimage_const_format(const Image& image, QImage::Format format);
QImage to_qimage_const_box_format(const Image& image, QImage::Format format, const BoundingBox<int>& box);
QImage to_qimage_const_rect_format(const Image& image, QImage::Format format, int x, int y, int width,
                                   int height);

// Copies the box of the source into the top-left corner of the target and returns the target. The
// premultiplied format takes the bytes as they are, RGB32 and ARGB32 take them out of premultiplication.
// An empty box means the target's size; the box is clipped to the source and what falls outside the
// target is skipped. A null target throws std::bad_alloc, another format "Invalid image format (%1).".
QImage& copy_image_to_qimage(const Image& source, QImage& target, BoundingBox<int> box);
// An independent premultiplied copy of the box (empty: all of the source); null when it cannot be made.
QImage image_to_qimage(const Image& source, BoundingBox<int> box);
// Copies the box of the source (empty: all; clipped to it) to (dx, dy) of the target, premultiplying where
// the source is straight; target pixels outside are skipped. Reports the whole target changed. A null
// source throws std::bad_alloc.
void qimage_to_image(const QImage& source, Image& target, BoundingBox<int> box, int dx, int dy);

// to_qcolor(ColorA<unsigned char>) is in to_qcolor.h.
QColor to_qcolor_premultiplied(ColorA<unsigned char, std::true_type> color);
QColor to_qcolor_f(ColorA<float> color);
QColor to_qcolor_premultiplied_f(ColorA<float, std::true_type> color);
ColorA<unsigned char> to_color(const QColor& color);
ColorA<float> to_color_f(const QColor& color);

Coord2d<float> to_coord2f(const QPointF& point);
QPointF to_qpointf(const Coord2d<float>& point);
Coord2d<int> to_coord2i(const QPoint& point);
QPoint to_qpoint(const Coord2d<int>& point);

// An inverted rectangle gives {0, 0, -1, -1}.
BoundingBox<int> to_bounding_box(const QRect& rect);
QRect to_qrect(const BoundingBox<int>& box);
// Float boxes keep the far edge as maximum.
BoundingBox<float> to_bounding_box_f(const QRectF& rect);
QRectF to_qrectf(const BoundingBox<float>& box);
// The integer box covering the rectangle (one more column and row for integral edges).
BoundingBox<int> to_bounding_box_outer(const QRectF& rect);
// The integer box inside the rectangle.
BoundingBox<int> to_bounding_box_inner(const QRectF& rect);
QPointF clamp_to_box(const QPointF& point, const BoundingBox<int>& box);
QPoint clamp_to_box_i(const QPoint& point, const BoundingBox<int>& box);

// Equality in the colour model either colour was made in (HSL, else HSV, else RGB); alpha is ignored.
bool colors_equal(const QColor& a, const QColor& b);
bool colors_equal_f(const QColor& a, const QColor& b);
