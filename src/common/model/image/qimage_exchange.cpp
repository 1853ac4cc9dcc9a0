/*
 * Carries pixels between Image, whose bytes run blue, green, red, alpha with the colours
 * premultiplied, and Qt's QImage, and also makes opaque QColors and a checkerboard. Copying out
 * divides the colours by alpha and copying in multiplies them again. Both directions truncate to
 * whole bytes, so a round trip through a translucent pixel can lose a little.
 */
#include "model/image/qimage_exchange.h"

#include "model/image/image.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// min(v, 255) that takes a result that is not a number as 255.
inline unsigned char cap_255(float v)
{
    return static_cast<unsigned char>(v < 255.0f ? v : 255.0f);
}

} // namespace

QImage* copy_pixels_to_qimage(const Image* image, QImage* target, int x0, int y0, int x1, int y1)
{
    if (!target || target->isNull())
        throw std::bad_alloc();
    if (x1 < x0 || y0 > y1) {
        x0 = 0;
        y0 = 0;
        x1 = target->width() - 1;
        y1 = target->height() - 1;
    }
    if (x1 < x0 || y0 > y1 || !image)
        return target;
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    // Only what lies inside both the target and the image.
    const std::int64_t columns = std::min<std::int64_t>(std::int64_t(x1) - x0 + 1, target->width());
    const std::int64_t rows = std::min<std::int64_t>(std::int64_t(y1) - y0 + 1, target->height());
    // In these formats a pixel is one 32-bit word, so whole rows can be written in place; other
    // formats go through setPixel.
    const bool direct = target->format() == QImage::Format_RGB32 ||
                        target->format() == QImage::Format_ARGB32 ||
                        target->format() == QImage::Format_ARGB32_Premultiplied;
    const QRgb opaque = target->format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    const unsigned char* pixels = image->GetPixels();
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::int64_t y = y0 + r;
        // Target row r stands for image row y0 + r even when that row does not exist. With y0 =
        // -2, target rows 0 and 1 keep their old content and nothing shifts up.
        if (y < 0 || y >= height)
            continue;
        QRgb* line = direct ? reinterpret_cast<QRgb*>(target->scanLine(int(r))) : nullptr;
        for (std::int64_t q = 0; q < columns; ++q) {
            const std::int64_t x = x0 + q;
            if (x < 0 || x >= width)
                continue;
            const unsigned char* p = pixels + (std::size_t(y) * width + std::size_t(x)) * 4;
            const float a = float(p[3]);
            // Alpha 128 and a channel of 64 give 127.5, stored as 127. Alpha 0 makes k infinite; a
            // channel of 0 then yields not-a-number, which cap_255 turns into 255.
            const float k = 255.0f / a;
            const QRgb value = QRgb(p[3]) << 24 | QRgb(cap_255(float(p[2]) * k)) << 16 |
                               QRgb(cap_255(float(p[1]) * k)) << 8 | QRgb(cap_255(float(p[0]) * k));
            // The same word setPixel stores for these formats, without its per-pixel call.
            if (line)
                line[q] = value | opaque;
            else
                target->setPixel(int(q), int(r), value);
        }
    }
    return target;
}

void copy_qimage_to_pixels(const QImage& source, Image* image, int x0, int y0, int x1, int y1, int targetX,
                           int targetY)
{
    if (x0 > x1 || y0 > y1) {
        x0 = 0;
        y0 = 0;
        x1 = source.width() - 1;
        y1 = source.height() - 1;
    } else {
        // The clamped corner is what lands on the target position: with x0 = -5, source column 0
        // goes to targetX, not targetX + 5. A box wholly outside the source ends up inverted here
        // and copies nothing.
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, source.width() - 1);
        y1 = std::min(y1, source.height() - 1);
    }
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    unsigned char* pixels = image->GetPixels();
    for (int y = y0; y <= y1; ++y) {
        const std::int64_t ty = std::int64_t(targetY) + y - y0;
        if (ty < 0 || ty >= height)
            continue;
        for (int x = x0; x <= x1; ++x) {
            const std::int64_t tx = std::int64_t(targetX) + x - x0;
            if (tx < 0 || tx >= width)
                continue;
            const QRgb p = source.pixel(x, y);
            const int a = qAlpha(p);
            // The factor lies just above 1/255, so at alpha 255 truncation leaves each channel
            // unchanged. Alpha 128 turns a red of 200 into 100.
            const float k = float(a) * 0.003921569f;
            unsigned char* d = pixels + (std::size_t(ty) * width + std::size_t(tx)) * 4;
            d[2] = static_cast<unsigned char>(float(qRed(p)) * k);
            d[1] = static_cast<unsigned char>(float(qGreen(p)) * k);
            d[0] = static_cast<unsigned char>(float(qBlue(p)) * k);
            d[3] = static_cast<unsigned char>(a);
        }
    }
    // Reported once, after all pixels are written, and even if none was. The box includes its last
    // row and column, hence the - 1.
    image->NotifyChanged(BoundingBox<int>(0, 0, width - 1, height - 1));
}

QColor to_qcolor(const Color<float>& color)
{
    QColor c;
    c.setRedF(color.r);
    c.setGreenF(color.g);
    c.setBlueF(color.b);
    c.setAlphaF(1.0);
    return c;
}

QColor to_qcolor(const Color<unsigned char>& color)
{
    QColor c;
    c.setRgb(color.r, color.g, color.b, 255);
    return c;
}

QImage make_checkerboard_image()
{
    // Two 10-pixel squares a side, so copies laid edge to edge continue the pattern.
    QImage image(20, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, ((x / 10 + y / 10) % 2) ? qRgb(153, 153, 153) : qRgb(102, 102, 102));
    return image;
}
