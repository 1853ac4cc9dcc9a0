#pragma once

#include "core/color_a.h"

#include <QColor>
#include <QImage>

class Image;

// Writes the box (x0, y0, x1, y1) of the image, unpremultiplied, into the top-left corner of the target
// and returns the target. An empty box means the target's size from the image's top-left corner. Pixels
// of alpha 0 become transparent white. Only pixels inside both the image and the target are written.
// Throws std::bad_alloc for a missing or null target.
QImage* copy_pixels_to_qimage(const Image* image, QImage* target, int x0, int y0, int x1, int y1);

// Reads the box of the QImage (empty: all of it; otherwise clamped to it), premultiplies it into the image
// with its top-left at (targetX, targetY), skipping what falls outside the image, and reports the whole
// image as changed.
void copy_qimage_to_pixels(const QImage& source, Image* image, int x0, int y0, int x1, int y1, int targetX,
                           int targetY);

QColor to_qcolor(const Color<float>& color);
QColor to_qcolor(const Color<unsigned char>& color);

// The 20 x 20 pattern behind transparent pixels: dark grey (102) where (x / 10 + y / 10) is even, light
// grey (153) where it is odd.
QImage make_checkerboard_image();
