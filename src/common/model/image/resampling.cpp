/*
 * Scales, mirrors and warps pixel arrays with bilinear interpolation, splits the area around a box
 * into bands, and flattens two combined transforms into one matrix record. The four resample
 * functions are fronts of one template that takes the value type and the number of channels;
 * transform_image gets the same two from Channels. Both kernels walk the destination, look back
 * into the source, compute in float and store through store_as. The allocating variants check the
 * sizes first and then run transform_image over the new buffer. No state survives a call.
 */
#include "model/image/resampling.h"

#include "core/affine_transform.h"
#include "core/array_limits.h"
#include "core/parallel_team.h"

#include <QTransform>

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Box corners are inclusive, hence the - 1 and + 1. The top and bottom bands span the full width
// of outer and the side bands just the rows of inner, so no corner is covered twice. With outer
// (0, 0, 9, 9) and inner (3, 4, 5, 6) the bands are (0, 0, 9, 3), (0, 4, 2, 6), (6, 4, 9, 6) and
// (0, 7, 9, 9). Inner is expected to lie within outer; nothing is clamped here.
std::vector<BoundingBox<int>> split_outside_box(BoundingBox<int> inner, BoundingBox<int> outer)
{
    return {
        BoundingBox<int>(outer.x0, outer.y0, outer.x1, inner.y0 - 1),
        BoundingBox<int>(outer.x0, inner.y0, inner.x0 - 1, inner.y1),
        BoundingBox<int>(inner.x1 + 1, inner.y0, outer.x1, inner.y1),
        BoundingBox<int>(outer.x0, inner.y1 + 1, outer.x1, outer.y1),
    };
}

namespace {

// Each value of an element is computed in single precision and stored by its kind's rule.
template <class V> inline V store_as(float v);
template <> inline float store_as<float>(float v)
{
    return v;
}
template <> inline unsigned char store_as<unsigned char>(float v)
{
    // The step through int gives values outside 0..255 a defined result, which a direct conversion
    // from float to a byte lacks. Nothing is rounded: 199.9 is stored as 199.
    return static_cast<unsigned char>(static_cast<int>(v)); // truncated, low 8 bits
}
template <> inline std::int32_t store_as<std::int32_t>(float v)
{
    // Cuts the fraction towards zero. Integers come through exactly up to 2^24 in magnitude, the
    // range in which a float holds each of them.
    return static_cast<std::int32_t>(v);
}

// Destination column x reads the source at x * sw / dw, without a half-pixel shift. A single row
// {10, 20} widened to 4 is read at 0, 0.5, 1 and 1.5 and becomes 10, 15, 20, 20.
template <class V, int C>
void resample_bilinear(const V* source, V* target, int sw, int sh, int dw, int dh, int ox, int oy, int tw,
                       int th, bool mirrorX, bool mirrorY)
{
    // A single zero is kept as it is and leaves an empty range below, so nothing is written then.
    if (tw == 0 && th == 0) {
        tw = dw;
        th = dh;
    }
    // Without a row or column there is no last element to clamp to: sh - 1 or sw - 1 would be -1.
    if (sw < 1 || sh < 1)
        return;
    // A dw or dh of 0 needs no test here: the float division gives infinity, and the empty range
    // below returns before it is used.
    const float scaleX = float(sw) / float(dw);
    const float scaleY = float(sh) / float(dh);
    // The range of rectangle columns that land in the target. With ox = -3, dw = 10 and tw = 5 it
    // is 3 up to but not including 8, which fills target columns 0 to 4. The difference is taken
    // in 64 bits because a far negative offset could overflow an int.
    const int xs = std::max(0, -ox), xe = int(std::min<std::int64_t>(std::int64_t(tw) - ox, dw));
    const int ys = std::max(0, -oy), ye = int(std::min<std::int64_t>(std::int64_t(th) - oy, dh));
    if (ys >= ye || xs >= xe)
        return;
    for (int y = ys; y < ye; ++y) {
        // Mirroring reverses the index before scaling, so the result holds the same values as the
        // plain one in reverse order, while the rectangle stays where it is.
        const float py = float(mirrorY ? dh - 1 - y : y) * scaleY;
        // Kept inside the source also when float rounding lands on its end.
        const int iy = std::min(int(py), sh - 1);
        const float fy = py - float(iy);
        // The last row and column have no neighbour after them. The flags put the element at (ix,
        // iy) in place of such a read, so nothing past the end of the source is touched.
        const bool lower = iy < sh - 1;
        const V* row0 = source + std::size_t(iy) * sw * C;
        const V* row1 = lower ? row0 + std::size_t(sw) * C : row0;
        // Index arithmetic in 64 bits: the offset may be negative, the written columns never are.
        const std::int64_t rowBase = (std::int64_t(oy) + y) * tw + ox;
        for (int x = xs; x < xe; ++x) {
            const float px = float(mirrorX ? dw - 1 - x : x) * scaleX;
            const int ix = std::min(int(px), sw - 1);
            const float fx = px - float(ix);
            const bool right = ix < sw - 1;
            for (int c = 0; c < C; ++c) {
                const float p00 = float(row0[std::size_t(ix) * C + c]);
                const float p10 = right ? float(row0[std::size_t(ix + 1) * C + c]) : p00;
                const float p01 = lower ? float(row1[std::size_t(ix) * C + c]) : p00;
                const float p11 = (right && lower) ? float(row1[std::size_t(ix + 1) * C + c]) : p00;
                const float v =
                    (p00 * (1.0f - fx) + p10 * fx) * (1.0f - fy) + (p01 * (1.0f - fx) + p11 * fx) * fy;
                target[std::size_t(rowBase + x) * C + c] = store_as<V>(v);
            }
        }
    }
}

// Element traits of the transform family.
template <class T> struct Channels {
    using Value = T;
    static constexpr int kCount = 1;
};
// A pixel is handled as four separate bytes, alpha interpolated like the colours. This relies on
// the four bytes being packed without gaps.
template <> struct Channels<ColorA<unsigned char>> {
    using Value = unsigned char;
    static constexpr int kCount = 4;
};

} // namespace

void resample_bilinear_float(const float* source, float* target, int sw, int sh, int dw, int dh, int ox,
                             int oy, int tw, int th, bool mirrorX, bool mirrorY)
{
    resample_bilinear<float, 1>(source, target, sw, sh, dw, dh, ox, oy, tw, th, mirrorX, mirrorY);
}

void resample_bilinear_u8(const unsigned char* source, unsigned char* target, int sw, int sh, int dw, int dh,
                          int ox, int oy, int tw, int th, bool mirrorX, bool mirrorY)
{
    resample_bilinear<unsigned char, 1>(source, target, sw, sh, dw, dh, ox, oy, tw, th, mirrorX, mirrorY);
}

// Sizes and offsets count pixels; the channel count turns them into byte positions inside the
// template.
void resample_bilinear_rgba8(const unsigned char* source, unsigned char* target, int sw, int sh, int dw,
                             int dh, int ox, int oy, int tw, int th, bool mirrorX, bool mirrorY)
{
    resample_bilinear<unsigned char, 4>(source, target, sw, sh, dw, dh, ox, oy, tw, th, mirrorX, mirrorY);
}

void resample_bilinear_int32(const std::int32_t* source, std::int32_t* target, int sw, int sh, int dw, int dh,
                             int ox, int oy, int tw, int th, bool mirrorX, bool mirrorY)
{
    resample_bilinear<std::int32_t, 1>(source, target, sw, sh, dw, dh, ox, oy, tw, th, mirrorX, mirrorY);
}

// For each destination element the inverse matrix gives the source position, so the result has no
// holes even when enlarging. With a plain shift of dx = 2.5, destination column 4 reads source
// position 1.5, half of column 1 and half of column 2.
template <class T>
void transform_image(T* destination, int dw, int dh, int dstStride, const T* source, unsigned sw, unsigned sh,
                     int srcStride, const AffineMatrix& m)
{
    using V = typename Channels<T>::Value;
    constexpr int C = Channels<T>::kCount;
    // Qt keeps the translation in the third row, so m[4] and m[5] go there. For a scale by 2 with
    // dx = 10 the inverse has m11 = 0.5 and dx = -5, and destination column 10 reads source column
    // 0.
    const QTransform inverse = QTransform(m[0], m[1], 0.0, m[2], m[3], 0.0, m[4], m[5], 1.0).inverted();
    const float a11 = float(inverse.m11()), a12 = float(inverse.m12());
    const float a21 = float(inverse.m21()), a22 = float(inverse.m22());
    const float adx = float(inverse.dx()), ady = float(inverse.dy());
    if (dw <= 0 || dh <= 0)
        return;
    // Byte pointers, because the strides count bytes. Padding after the dw elements of a row is
    // left untouched.
    const auto* src = reinterpret_cast<const unsigned char*>(source);
    auto* dst = reinterpret_cast<unsigned char*>(destination);
    // A source without rows or columns fails the inside test for every element, so the destination
    // is cleared and sw - 1 is never formed from 0, which would wrap in unsigned arithmetic.
    const float fsw = float(sw), fsh = float(sh);
    // Each row starts from its own index, so the bytes do not depend on which thread takes it. Small
    // images stay in the calling thread.
    const bool team = std::int64_t(dw) * dh >= (std::int64_t(1) << 16);
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (team)
    for (int y = 0; y < dh; ++y) {
        // The row start is computed in double from y, while the position inside the row grows by
        // repeated float addition. Starting a row anywhere but at x = 0 could therefore change the
        // stored bytes.
        float sx = float(double(adx) + double(y) * double(a21));
        float sy = float(double(ady) + double(y) * double(a22));
        V* out = reinterpret_cast<V*>(dst + std::size_t(y) * dstStride);
        for (int x = 0; x < dw; ++x, sx += a11, sy += a12) {
            V* o = out + std::size_t(x) * C;
            // Not a number counts as outside.
            if (!(sx >= 0.0f && sy >= 0.0f && sx < fsw && sy < fsh)) {
                // Outside elements are written, not skipped, so the destination need not be
                // cleared beforehand.
                for (int c = 0; c < C; ++c)
                    o[c] = V(0);
                continue;
            }
            // Truncation equals rounding down here, since the test above has ruled out negative
            // positions.
            const unsigned ix = unsigned(sx), iy = unsigned(sy);
            const float fx = sx - float(ix), fy = sy - float(iy);
            const bool right = ix < sw - 1, lower = iy < sh - 1;
            const V* r0 = reinterpret_cast<const V*>(src + std::size_t(iy) * srcStride) + std::size_t(ix) * C;
            // Stays null in the last row; the branches that read r1 require lower.
            const V* r1 = lower ? reinterpret_cast<const V*>(src + std::size_t(iy + 1) * srcStride) +
                                      std::size_t(ix) * C
                                : nullptr;
            for (int c = 0; c < C; ++c) {
                const float p00 = float(r0[c]);
                float v;
                // A neighbour beyond the last column or row counts as 0, so the picture fades at
                // these edges: a last column of 200 read at fx = 0.25 gives 150.
                if (right && lower)
                    v = (p00 * (1.0f - fx) + float(r0[C + c]) * fx) * (1.0f - fy) +
                        (float(r1[c]) * (1.0f - fx) + float(r1[C + c]) * fx) * fy;
                else if (lower)
                    v = (p00 * (1.0f - fy) + float(r1[c]) * fy) * (1.0f - fx);
                else if (right)
                    v = (p00 * (1.0f - fx) + float(r0[C + c]) * fx) * (1.0f - fy);
                else
                    v = p00 * (1.0f - fx) * (1.0f - fy);
                o[c] = store_as<V>(v);
            }
        }
    }
}

// The elements of a buffer of height rows of stride bytes, refused as transform_image_new says.
template <class T> std::size_t transform_buffer_elements(int width, int height, int stride)
{
    if (width < 0 || height < 0 || stride < 0)
        throw std::bad_array_new_length();
    if (std::int64_t(stride) < std::int64_t(width) * std::int64_t(sizeof(T)))
        throw std::invalid_argument("The row stride is shorter than a row of the image.");
    // Padding is part of the count: bytes of width 3 with a stride of 4 and a height of 5 need 20
    // elements.
    const std::size_t elements = std::size_t(stride / int(sizeof(T))) * std::size_t(height);
    if (sizeof(T) == 4)
        check_array_length(elements);
    // An empty image still gets one element, so the result does not hang on what an allocation of
    // size 0 returns.
    return std::max<std::size_t>(elements, 1);
}

template <class T>
std::unique_ptr<T[]> transform_image_new(const T* source, int width, int height, int stride,
                                         const AffineMatrix& matrix)
{
    // The size check runs before the casts to unsigned below, which would turn a negative width
    // into a huge one. The trailing () initialises the padding too, which transform_image does not
    // write.
    std::unique_ptr<T[]> result(new T[transform_buffer_elements<T>(width, height, stride)]());
    transform_image<T>(result.get(), width, height, stride, source, unsigned(width), unsigned(height), stride,
                       matrix);
    return result;
}

template <class T>
ZeroedArray<T> transform_image_zeroed(const T* source, int width, int height, int stride,
                                      const AffineMatrix& matrix)
{
    ZeroedArray<T> result = make_zeroed_array<T>(transform_buffer_elements<T>(width, height, stride));
    transform_image<T>(result.get(), width, height, stride, source, unsigned(width), unsigned(height), stride,
                       matrix);
    return result;
}

// The template bodies are in this source, so other sources can link just the types instantiated
// here; a further type needs a line of its own.
template ZeroedArray<float> transform_image_zeroed<float>(const float*, int, int, int, const AffineMatrix&);
template ZeroedArray<std::uint8_t> transform_image_zeroed<std::uint8_t>(const std::uint8_t*, int, int, int,
                                                                        const AffineMatrix&);

template void transform_image<float>(float*, int, int, int, const float*, unsigned, unsigned, int,
                                     const AffineMatrix&);
template void transform_image<std::uint8_t>(std::uint8_t*, int, int, int, const std::uint8_t*, unsigned,
                                            unsigned, int, const AffineMatrix&);
template void transform_image<ColorA<unsigned char>>(ColorA<unsigned char>*, int, int, int,
                                                     const ColorA<unsigned char>*, unsigned, unsigned, int,
                                                     const AffineMatrix&);
template void transform_image<std::int32_t>(std::int32_t*, int, int, int, const std::int32_t*, unsigned,
                                            unsigned, int, const AffineMatrix&);
template std::unique_ptr<float[]> transform_image_new<float>(const float*, int, int, int,
                                                             const AffineMatrix&);
template std::unique_ptr<std::uint8_t[]> transform_image_new<std::uint8_t>(const std::uint8_t*, int, int, int,
                                                                           const AffineMatrix&);
template std::unique_ptr<ColorA<unsigned char>[]>
transform_image_new<ColorA<unsigned char>>(const ColorA<unsigned char>*, int, int, int, const AffineMatrix&);
template std::unique_ptr<std::int32_t[]> transform_image_new<std::int32_t>(const std::int32_t*, int, int, int,
                                                                           const AffineMatrix&);

AffineMatrixInfo make_qtransform(const AffineTransform& first, const AffineTransform& second)
{
    const AffineTransform c = first.Combined(second);
    const QTransform q = c.ToQTransform(0);
    AffineMatrixInfo info;
    info.m11 = q.m11();
    info.m12 = q.m12();
    info.m21 = q.m21();
    info.m22 = q.m22();
    info.dx = q.dx();
    info.dy = q.dy();
    // The parts come from the combined transform because the matrix alone is ambiguous: a half
    // turn and a flip of both axes give the same four factors.
    info.rotation = c.GetRotation();
    info.scale_x = c.GetScaleX();
    info.scale_y = c.GetScaleY();
    info.flip_x = c.GetFlipX();
    info.flip_y = c.GetFlipY();
    // The bits add up: a shifted and flipped transform gives 1 + 8 = 9, and 0 means none of the
    // four. The comparisons are exact, so a scale of 1.001 already sets its bit.
    info.kind = 0;
    if (c.GetTranslationX() != 0.0 || c.GetTranslationY() != 0.0)
        info.kind += 1;
    if (c.GetRotation() != 0.0)
        info.kind += 2;
    if (c.GetScaleX() != 1.0 || c.GetScaleY() != 1.0)
        info.kind += 4;
    if (c.GetFlipX() < 0.0 || c.GetFlipY() < 0.0)
        info.kind += 8;
    return info;
}
