/*
 * Moves pixels, colours and geometry between the program's own types and Qt's. The view functions
 * wrap an image's buffer in a QImage without copying, through make_view, so the image's memory
 * must outlive the view. The copy functions transfer pixels in either direction, clip to both
 * sides, and hand the non-premultiplied 32-bit formats to the exchange helpers. Integer boxes
 * include their last row and column, as QRect does, while float boxes hold plain edges.
 */
#include "model/image/image_qt_conversions.h"

#include "model/image/image.h"
#include "model/image/qimage_exchange.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace {

// The region of a view, clipped to the image so that no address outside the buffer is formed.
BoundingBox<int> view_box(const Image& image, const BoundingBox<int>& box)
{
    return box.Intersected(BoundingBox<int>(0, 0, image.GetWidth() - 1, image.GetHeight() - 1));
}

// Corner and size to inclusive corners: (2, 3) with size 4 x 5 becomes 2..5 by 3..7. The sum is
// 64-bit because x + width can pass the int range before the 1 is taken off. A size of zero or
// less gives the default box.
BoundingBox<int> rect_box(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return BoundingBox<int>();
    return BoundingBox<int>(x, y, int(std::int64_t(x) + width - 1), int(std::int64_t(y) + height - 1));
}

// Builds a QImage over the image's own memory. The address arithmetic counts four bytes a pixel,
// so the format has to be a 32-bit one. A null region means the whole image; a region is clipped
// first, so the view's pixel (0, 0) is the clipped corner, which differs from the requested one
// when the box starts left of or above the image.
QImage make_view(const Image& image, QImage::Format format, const BoundingBox<int>* region, bool writable)
{
    if (!image.GetPixels() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return QImage();
    const int stride = image.GetWidth() * 4;
    if (!region) {
        if (writable)
            return QImage(const_cast<uchar*>(image.GetPixels()), image.GetWidth(), image.GetHeight(), format);
        // The const pointer selects Qt's read-only constructor: writing to such a QImage makes it
        // detach into a copy of its own, leaving the image's buffer unchanged.
        return QImage(image.GetPixels(), image.GetWidth(), image.GetHeight(), format);
    }
    const BoundingBox<int> box = view_box(image, *region);
    if (box.IsEmpty())
        return QImage();
    // Byte address of the box's first pixel. In an image 100 wide, a box starting at (3, 2) begins
    // at byte (2 * 100 + 3) * 4 = 812, and the stride stays 400 however narrow the box is.
    const uchar* first = image.GetPixels() + (std::size_t(box.y0) * image.GetWidth() + box.x0) * 4;
    if (writable)
        return QImage(const_cast<uchar*>(first), int(box.Width()), int(box.Height()), stride, format);
    return QImage(first, int(box.Width()), int(box.Height()), stride, format);
}

const QImage::Format kImageFormat = QImage::Format_ARGB32_Premultiplied;

} // namespace

// Painting on the result changes the image directly. No NotifyChanged is sent from here, so
// telling others of the change is left to the caller.
QImage to_qimage(Image& image)
{
    return make_view(image, kImageFormat, nullptr, true);
}
QImage to_qimage_box(Image& image, const BoundingBox<int>& box)
{
    return make_view(image, kImageFormat, &box, true);
}
// A width or height of zero or less yields a null QImage.
QImage to_qimage_rect(Image& image, int x, int y, int width, int height)
{
    const BoundingBox<int> box = rect_box(x, y, width, height);
    return make_view(image, kImageFormat, &box, true);
}
// The format just labels the bytes; no pixel is converted.
QImage to_qimage_format(Image& image, QImage::Format format)
{
    return make_view(image, format, nullptr, true);
}
QImage to_qimage_box_format(Image& image, QImage::Format format, const BoundingBox<int>& box)
{
    return make_view(image, format, &box, true);
}
QImage to_qimage_rect_format(Image& image, QImage::Format format, int x, int y, int width, int height)
{
    const BoundingBox<int> box = rect_box(x, y, width, height);
    return make_view(image, format, &box, true);
}
// The const views differ from the writable ones in that a write to the QImage does not reach the
// image.
QImage to_qimage_const(const Image& image)
{
    return make_view(image, kImageFormat, nullptr, false);
}
QImage to_qimage_const_box(const Image& image, const BoundingBox<int>& box)
{
    return make_view(image, kImageFormat, &box, false);
}
QImage to_qimage_const_rect(const Image& image, int x, int y, int width, int height)
{
    const BoundingBox<int> box = rect_box(x, y, width, height);
    return make_view(image, kImageFormat, &box, false);
}
QImage to_qimage_const_format(const Image& image, QImage::Format format)
{
    return make_view(image, format, nullptr, false);
}
QImage to_qimage_const_box_format(const Image& image, QImage::Format format, const BoundingBox<int>& box)
{
    return make_view(image, format, &box, false);
}
QImage to_qimage_const_rect_format(const Image& image, QImage::Format format, int x, int y, int width,
                                   int height)
{
    const BoundingBox<int> box = rect_box(x, y, width, height);
    return make_view(image, format, &box, false);
}

// Copies the box of source into target so that the box's corner lands on target pixel (0, 0).
// Target pixels with no counterpart in the source keep their value, so a caller who wants them
// blank clears them first. Returns the target it was given.
QImage& copy_image_to_qimage(const Image& source, QImage& target, BoundingBox<int> box)
{
    // A null target is treated as a QImage whose allocation failed.
    if (target.isNull())
        throw std::bad_alloc();
    const QImage::Format format = target.format();
    // An empty box stands for an area of the target's size at the source's origin.
    if (box.IsEmpty())
        box = BoundingBox<int>(0, 0, target.width() - 1, target.height() - 1);
    // Only what the source holds: a box beyond it would read outside the buffer.
    const BoundingBox<int> inside = view_box(source, box);
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
        if (!inside.IsEmpty())
            copy_pixels_to_qimage(&source, &target, box.x0, box.y0, box.x1, box.y1);
        return target;
    }
    // The loop below copies pixel words unchanged, which is right just for the premultiplied
    // layout. The test comes before the empty-box return, so an unsupported format throws even
    // when there is nothing to copy.
    if (format != QImage::Format_ARGB32_Premultiplied)
        throw std::runtime_error(QCoreApplication::translate("QObject", "Invalid image format (%1).")
                                     .arg(int(format))
                                     .toStdString());
    if (inside.IsEmpty())
        return target;
    const unsigned char* pixels = source.GetPixels();
    const std::int64_t width = source.GetWidth();
    for (int y = inside.y0; y <= inside.y1; ++y) {
        // Offsets count from the requested box, not the clipped one: with box.x0 = -2, source
        // column 0 goes to target column 2. They cannot be negative, because clipping moves the
        // start only upward.
        const std::int64_t r = std::int64_t(y) - box.y0;
        if (r >= target.height())
            break;
        QRgb* line = reinterpret_cast<QRgb*>(target.scanLine(int(r)));
        const QRgb* in = reinterpret_cast<const QRgb*>(pixels + (std::size_t(y) * width) * 4);
        for (int x = inside.x0; x <= inside.x1; ++x) {
            const std::int64_t c = std::int64_t(x) - box.x0;
            // Offsets grow with the loop, so the rest of the row is outside too and the loop can
            // stop.
            if (c >= target.width())
                break;
            line[c] = in[x];
        }
    }
    return target;
}

// Returns a QImage with its own memory, the size of the box; an empty box means the whole source.
// Failure shows as a null QImage, not as an exception.
QImage image_to_qimage(const Image& source, BoundingBox<int> box)
{
    if (box.IsEmpty())
        box = BoundingBox<int>(0, 0, source.GetWidth() - 1, source.GetHeight() - 1);
    // Still empty here means the source has no area. The width test guards the casts to int below,
    // as a box across the full int range is wider than an int can hold.
    if (box.IsEmpty() || box.Width() > 0x7FFFFFFF || box.Height() > 0x7FFFFFFF)
        return QImage();
    QImage result(int(box.Width()), int(box.Height()), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return QImage();
    // Parts of the box outside the source stay transparent.
    result.fill(0);
    copy_image_to_qimage(source, result, box);
    return result;
}

// Copies the box of source to (dx, dy) in target. The two straight 32-bit formats go to the
// exchange helper, premultiplied pixels are copied word for word, and other formats are first
// converted to ARGB32.
void qimage_to_image(const QImage& source, Image& target, BoundingBox<int> box, int dx, int dy)
{
    if (source.isNull())
        throw std::bad_alloc();
    const QImage::Format format = source.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
        copy_qimage_to_pixels(source, &target, box.x0, box.y0, box.x1, box.y1, dx, dy);
        return;
    }
    if (format != QImage::Format_ARGB32_Premultiplied) {
        const QImage converted = source.convertToFormat(QImage::Format_ARGB32);
        if (converted.isNull())
            throw std::bad_alloc();
        copy_qimage_to_pixels(converted, &target, box.x0, box.y0, box.x1, box.y1, dx, dy);
        return;
    }
    if (box.IsEmpty()) {
        box = BoundingBox<int>(0, 0, source.width() - 1, source.height() - 1);
    } else {
        // Clipping happens before the offsets are taken, so it is the clipped corner that lands on
        // (dx, dy).
        box.x0 = std::max(box.x0, 0);
        box.y0 = std::max(box.y0, 0);
    }
    box.x1 = std::min(box.x1, source.width() - 1);
    box.y1 = std::min(box.y1, source.height() - 1);
    const int width = target.GetWidth();
    const int height = target.GetHeight();
    unsigned char* pixels = target.GetPixels();
    for (int y = box.y0; y <= box.y1 && pixels; ++y) {
        const std::int64_t ty = std::int64_t(dy) + y - box.y0;
        // Skips instead of stopping, since later rows may still fall inside. With dy = -2, source
        // rows 0 and 1 are passed over and row 2 lands on target row 0; columns work alike.
        if (ty < 0 || ty >= height)
            continue;
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(pixels + std::size_t(ty) * width * 4);
        for (int x = box.x0; x <= box.x1; ++x) {
            const std::int64_t tx = std::int64_t(dx) + x - box.x0;
            if (tx < 0 || tx >= width)
                continue;
            out[tx] = line[x];
        }
    }
    // Reports the whole target as changed, not just the box, even if clipping left nothing to
    // copy.
    target.NotifyChanged(BoundingBox<int>(0, 0, width - 1, height - 1));
}

// Divides the alpha back out, truncating: channel 64 at alpha 128 gives 127. The cap at 255 covers
// a channel larger than its alpha, such as 200 at alpha 100. Alpha 0 has no colour to recover and
// gives transparent black.
QColor to_qcolor_premultiplied(ColorA<unsigned char, std::true_type> color)
{
    if (color.a == 0)
        return QColor(0, 0, 0, 0);
    const float k = 255.0f / float(color.a);
    const auto channel = [k](unsigned char c) { return std::min(255, int(float(c) * k)); };
    return QColor(channel(color.r), channel(color.g), channel(color.b), color.a);
}

QColor to_qcolor_f(ColorA<float> color)
{
    QColor result;
    result.setRedF(color.r);
    result.setGreenF(color.g);
    result.setBlueF(color.b);
    result.setAlphaF(color.a);
    return result;
}

// Float form of the same division: 0.25 at alpha 0.5 becomes 0.5. Zero alpha uses a factor of 0,
// giving black instead of a division by zero.
QColor to_qcolor_premultiplied_f(ColorA<float, std::true_type> color)
{
    const float k = color.a == 0.0f ? 0.0f : 1.0f / color.a;
    QColor result;
    result.setRedF(std::min(1.0f, color.r * k));
    result.setGreenF(std::min(1.0f, color.g * k));
    result.setBlueF(std::min(1.0f, color.b * k));
    result.setAlphaF(color.a);
    return result;
}

// The channels are passed blue, green, red, alpha, and to_color_f keeps the same order; swapping
// them would exchange red and blue.
ColorA<unsigned char> to_color(const QColor& color)
{
    return ColorA<unsigned char>(
        static_cast<unsigned char>(color.blue()), static_cast<unsigned char>(color.green()),
        static_cast<unsigned char>(color.red()), static_cast<unsigned char>(color.alpha()));
}

ColorA<float> to_color_f(const QColor& color)
{
    return ColorA<float>(float(color.blueF()), float(color.greenF()), float(color.redF()),
                         float(color.alphaF()));
}

Coord2d<float> to_coord2f(const QPointF& point)
{
    return Coord2d<float>(float(point.x()), float(point.y()));
}
QPointF to_qpointf(const Coord2d<float>& point)
{
    return QPointF(point.x, point.y);
}
Coord2d<int> to_coord2i(const QPoint& point)
{
    return Coord2d<int>(point.x(), point.y());
}
QPoint to_qpoint(const Coord2d<int>& point)
{
    return QPoint(point.x, point.y);
}

// QRect's right() and bottom() are inclusive, like the box: QRect(10, 20, 5, 4) becomes 10..14 by
// 20..23. An empty rectangle loses its position and becomes the fixed box (0, 0, -1, -1).
BoundingBox<int> to_bounding_box(const QRect& rect)
{
    if (rect.left() <= rect.right() && rect.top() <= rect.bottom())
        return BoundingBox<int>(rect.left(), rect.top(), rect.right(), rect.bottom());
    return BoundingBox<int>(0, 0, -1, -1);
}

QRect to_qrect(const BoundingBox<int>& box)
{
    // The two-point constructor takes inclusive corners, so a non-empty rectangle survives the
    // round trip through to_bounding_box.
    return QRect(QPoint(box.x0, box.y0), QPoint(box.x1, box.y1));
}

// Here x1 is x + width with nothing subtracted, since float boxes hold edges and not last pixels;
// to_qrectf relies on that when it takes the differences.
BoundingBox<float> to_bounding_box_f(const QRectF& rect)
{
    return BoundingBox<float>(float(rect.x()), float(rect.y()), float(rect.x() + rect.width()),
                              float(rect.y() + rect.height()));
}

QRectF to_qrectf(const BoundingBox<float>& box)
{
    if (box.IsEmpty())
        return QRectF(0, 0, 0, 0);
    return QRectF(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
}

// Rounds outward so that the rectangle is covered: x = 1.2 with width 2.5 spans 1.2 to 3.7 and
// becomes 1..4.
BoundingBox<int> to_bounding_box_outer(const QRectF& rect)
{
    return BoundingBox<int>(int(std::floor(rect.x())), int(std::floor(rect.y())),
                            int(std::ceil(rect.x() + rect.width())),
                            int(std::ceil(rect.y() + rect.height())));
}

// Rounds inward: 1.2 to 3.7 becomes 2..3. A rectangle with no whole coordinate inside turns
// inverted, as 1.2 to 1.7 gives x0 = 2 and x1 = 1.
BoundingBox<int> to_bounding_box_inner(const QRectF& rect)
{
    return BoundingBox<int>(int(std::ceil(rect.x())), int(std::ceil(rect.y())),
                            int(std::floor(rect.x() + rect.width())),
                            int(std::floor(rect.y() + rect.height())));
}

QPointF clamp_to_box(const QPointF& point, const BoundingBox<int>& box)
{
    // Written out because std::clamp is undefined when the bounds are inverted. Here the lower
    // bound is tested first, and a coordinate that is not a number ends at the upper one.
    const auto axis = [](double v, double lo, double hi) { return lo > v ? lo : std::min(hi, v); };
    return QPointF(axis(point.x(), box.x0, box.x1), axis(point.y(), box.y0, box.y1));
}

QPoint clamp_to_box_i(const QPoint& point, const BoundingBox<int>& box)
{
    const auto axis = [](int v, int lo, int hi) { return v < lo ? lo : (v >= hi ? hi : v); };
    return QPoint(axis(point.x(), box.x0, box.x1), axis(point.y(), box.y0, box.y1));
}

// Compares in HSL if either colour is in that model, otherwise in HSV on the same condition,
// otherwise in RGB; the accessors convert the other colour. Alpha is ignored. Comparing hue keeps
// apart colours that look alike: two HSV blacks with hues 120 and 240 are unequal, though their
// RGB values match.
bool colors_equal(const QColor& a, const QColor& b)
{
    if (a.spec() == QColor::Hsl || b.spec() == QColor::Hsl)
        return a.hslHue() == b.hslHue() && a.hslSaturation() == b.hslSaturation() &&
               a.lightness() == b.lightness();
    if (a.spec() == QColor::Hsv || b.spec() == QColor::Hsv)
        return a.hsvHue() == b.hsvHue() && a.hsvSaturation() == b.hsvSaturation() && a.value() == b.value();
    return a.red() == b.red() && a.green() == b.green() && a.blue() == b.blue();
}

// Same choice of model, but at QColor's full channel precision, so two colours that colors_equal
// rounds to the same 8-bit values can differ here.
bool colors_equal_f(const QColor& a, const QColor& b)
{
    if (a.spec() == QColor::Hsl || b.spec() == QColor::Hsl)
        return a.hslHueF() == b.hslHueF() && a.hslSaturationF() == b.hslSaturationF() &&
               a.lightnessF() == b.lightnessF();
    if (a.spec() == QColor::Hsv || b.spec() == QColor::Hsv)
        return a.hsvHueF() == b.hsvHueF() && a.hsvSaturationF() == b.hsvSaturationF() &&
               a.valueF() == b.valueF();
    return a.redF() == b.redF() && a.greenF() == b.greenF() && a.blueF() == b.blueF();
}
