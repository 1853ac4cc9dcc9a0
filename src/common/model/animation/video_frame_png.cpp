#include "model/animation/video_frame_png.h"

#include <png.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// The rows must fit one buffer, and the file (a little more than the rows when they do not compress)
// another.
constexpr qint64 kMaxPixelBytes = (qint64(INT_MAX) - 4096) / 2;

void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    bool appended = false;
    if (length <= png_size_t(INT_MAX - out->size())) {
        try {
            out->append(reinterpret_cast<const char*>(data), int(length));
            appended = true;
        } catch (const std::bad_alloc&) {
        }
    }
    // png_error jumps back to write_png; nothing here has a destructor left to run.
    if (!appended)
        png_error(png, "out of memory for the PNG");
}

void flush_nothing(png_structp) {}

// A failed frame is told by the caller with its file name; libpng's own text would only reach stderr.
void jump_back(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// libpng reports an error by a longjmp to the setjmp here, past libpng's frames and this function's: so
// nothing in here has a destructor, and the rows come from a plain buffer.
bool write_png(png_structp png, png_infop info, const unsigned char* pixels, int width, int height,
               bool opaque, QByteArray* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, append_bytes, flush_nothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One cheap filter for every row: "up" measured about as fast as none on flat frames, and both
    // faster and smallest on gradients.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1); // zlib's fastest
    png_write_info(png, info);
    // QImage's 0xAARRGGBB words, in memory order; an opaque image's padding byte is left out.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (opaque)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    if (opaque)
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    else
        png_set_swap_alpha(png);
#endif
    const std::size_t stride = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + stride * std::size_t(y));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

VideoFramePngRows::VideoFramePngRows(const QImage& image, QByteArray buffer) : pixels(std::move(buffer))
{
    const qint64 bytes = qint64(image.width()) * 4 * image.height();
    if (image.isNull() || bytes > kMaxPixelBytes) {
        pixels = QByteArray();
        return;
    }
    // ARGB32 and RGB32 are copied as they are; anything else is converted once, as the image writer does.
    opaque = image.format() == QImage::Format_RGB32;
    const QImage source = opaque || image.format() == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32);
    width = source.width();
    height = source.height();
    pixels.resize(int(bytes));
    const std::size_t stride = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + stride * std::size_t(y), source.constScanLine(y), stride);
}

QByteArray encode_video_frame_png(const VideoFramePngRows& rows)
{
    if (rows.width <= 0 || rows.height <= 0 || rows.pixels.size() != qint64(rows.width) * 4 * rows.height)
        return QByteArray();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_back, ignore_warning);
    if (!png)
        return QByteArray();
    png_infop info = png_create_info_struct(png);
    QByteArray out;
    const bool ok =
        info && write_png(png, info, reinterpret_cast<const unsigned char*>(rows.pixels.constData()),
                          rows.width, rows.height, rows.opaque, &out);
    png_destroy_write_struct(&png, &info);
    if (!ok)
        return QByteArray();
    // The room the growing buffer kept in reserve goes back: a frame may wait its turn to be written.
    out.squeeze();
    return out;
}
