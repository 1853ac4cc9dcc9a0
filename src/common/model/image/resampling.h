#pragma once

#include "core/bounding_box.h"
#include "core/color_a.h"
#include "core/zeroed_array.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class AffineTransform;

// The four bands of outer outside inner, in the order top, left, right, bottom. Bands are not filtered:
// a band where inner touches outer's edge comes out empty.
std::vector<BoundingBox<int>> split_outside_box(BoundingBox<int> inner, BoundingBox<int> outer);

// Scales the whole source (sw x sh) bilinearly into a rectangle of dw x dh elements whose top-left lies at
// (ox, oy) in a target of tw x th elements (tw = th = 0: the rectangle itself), optionally mirrored. Only
// the part of the rectangle inside the target is written; the source is extended by repeating its last
// column and row. Rows have no gaps. RGBA works on each of the four bytes of a pixel.
void resample_bilinear_float(const float* source, float* target, int sw, int sh, int dw, int dh, int ox,
                             int oy, int tw, int th, bool mirrorX, bool mirrorY);
void resample_bilinear_u8(const unsigned char* source, unsigned char* target, int sw, int sh, int dw, int dh,
                          int ox, int oy, int tw, int th, bool mirrorX, bool mirrorY);
void resample_bilinear_rgba8(const unsigned char* source, unsigned char* target, int sw, int sh, int dw,
                             int dh, int ox, int oy, int tw, int th, bool mirrorX, bool mirrorY);
void resample_bilinear_int32(const std::int32_t* source, std::int32_t* target, int sw, int sh, int dw, int dh,
                             int ox, int oy, int tw, int th, bool mirrorX, bool mirrorY);

// m11, m12, m21, m22, dx, dy: maps source (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy).
using AffineMatrix = std::array<double, 6>;

// Fills every destination element from the source through the inverse matrix (the identity when it cannot
// be inverted), bilinearly, 0 outside the source; strides in bytes. T is float, uint8_t,
// ColorA<unsigned char> or int32_t.
template <class T>
void transform_image(T* destination, int dw, int dh, int dstStride, const T* source, unsigned sw, unsigned sh,
                     int srcStride, const AffineMatrix& matrix);

// A new buffer of height x stride bytes filled by transform_image with the same size and stride on both
// sides. Throws std::bad_array_new_length above 2^29 - 1 elements of the 4-byte kinds and
// std::invalid_argument for a stride shorter than a row.
template <class T>
std::unique_ptr<T[]> transform_image_new(const T* source, int width, int height, int stride,
                                         const AffineMatrix& matrix);
// The same into zero pages from calloc, for the maps that hold them (float or std::uint8_t).
template <class T>
ZeroedArray<T> transform_image_zeroed(const T* source, int width, int height, int stride,
                                      const AffineMatrix& matrix);

struct AffineMatrixInfo {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    double rotation = 0;
    double scale_x = 1, scale_y = 1;
    double flip_x = 1, flip_y = 1;
    // Bits: 1 translated, 2 rotated, 4 scaled, 8 flipped.
    std::int32_t kind = 0;
};

AffineMatrixInfo make_qtransform(const AffineTransform& first, const AffineTransform& second);
