#include "painter/animation/video_frame_png.h"

#include <zlib.h>

#ifdef __SSSE3__
#include <tmmintrin.h>
#endif

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// The rows must fit one buffer, and its deflated form one PNG chunk.
constexpr qint64 kMaxRowBytes = (qint64(INT_MAX) - 4096) / 2;

inline std::uint32_t sub_bytes(std::uint32_t a, std::uint32_t b)
{
    // Four byte-wise subtractions modulo 256 in one word, no carry crossing a byte.
    constexpr std::uint32_t high = 0x80808080u;
    return ((a | high) - (b & ~high)) ^ ((a ^ ~b) & high);
}

void put32(char* out, std::uint32_t v)
{
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
}

} // namespace

VideoFramePngRows::VideoFramePngRows(const QImage& image, QByteArray buffer) : filtered(std::move(buffer))
{
    const qint64 rowBytes = 1 + qint64(image.width()) * 4;
    if (image.isNull() || rowBytes * image.height() > kMaxRowBytes) {
        filtered = QByteArray();
        return;
    }
    // ARGB32 and RGB32 are read as they are; anything else is converted once, as the image writer does.
    const bool opaque = image.format() == QImage::Format_RGB32;
    const QImage source = opaque || image.format() == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32);
    width = source.width();
    height = source.height();
    filtered.resize(int(rowBytes * height));
    const std::uint32_t alpha = opaque ? 0xff000000u : 0u;
#ifdef __SSSE3__
    const __m128i alphas = _mm_set1_epi32(int(alpha));
    // Each pixel's B, G, R, A bytes in memory become R, G, B, A.
    const __m128i toRgba = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
#endif
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
        auto* out = reinterpret_cast<uchar*>(filtered.data()) + rowBytes * y;
        *out++ = 1; // the "sub" filter: each byte less the same byte of the pixel on its left
        std::uint32_t left = 0;
        int x = 0;
#ifdef __SSSE3__
        if (width > 4) {
            // The first pixel has nothing on its left; from there four pixels a step, each less the one
            // before it.
            left = in[0] | alpha;
            out[0] = uchar(left >> 16);
            out[1] = uchar(left >> 8);
            out[2] = uchar(left);
            out[3] = uchar(left >> 24);
            for (x = 1; x + 4 <= width; x += 4) {
                const __m128i now =
                    _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), alphas);
                const __m128i before =
                    _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x - 1)), alphas);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                                 _mm_shuffle_epi8(_mm_sub_epi8(now, before), toRgba));
            }
            left = in[x - 1] | alpha;
        }
#endif
        for (; x < width; ++x) {
            const std::uint32_t argb = in[x] | alpha;
            const std::uint32_t d = sub_bytes(argb, left);
            left = argb;
            uchar* o = out + 4 * x;
            o[0] = uchar(d >> 16);
            o[1] = uchar(d >> 8);
            o[2] = uchar(d);
            o[3] = uchar(d >> 24);
        }
    }
}

QByteArray encode_video_frame_png(const VideoFramePngRows& rows)
{
    if (rows.width <= 0 || rows.height <= 0 ||
        rows.filtered.size() != (1 + qint64(rows.width) * 4) * rows.height)
        return QByteArray();
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    const uLong bound = deflateBound(&z, uLong(rows.filtered.size()));
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    constexpr int kHead = 8 + 25 + 8; // signature, IHDR chunk, IDAT length and type
    constexpr int kTail = 4 + 12;     // IDAT's CRC, IEND chunk
    if (bound > uLong(INT_MAX - kHead - kTail)) {
        deflateEnd(&z);
        return QByteArray();
    }
    QByteArray png(int(kHead + bound + kTail), Qt::Uninitialized);
    char* p = png.data();
    std::memcpy(p, signature, 8);
    char* ihdr = p + 8;
    put32(ihdr, 13);
    std::memcpy(ihdr + 4, "IHDR", 4);
    put32(ihdr + 8, std::uint32_t(rows.width));
    put32(ihdr + 12, std::uint32_t(rows.height));
    // 8 bits per channel, RGBA, deflate, adaptive filtering, not interlaced.
    const char form[5] = {8, 6, 0, 0, 0};
    std::memcpy(ihdr + 16, form, 5);
    put32(ihdr + 21, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(ihdr + 4), 17)));
    char* idat = ihdr + 25;
    std::memcpy(idat + 4, "IDAT", 4);

    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.filtered.constData()));
    z.avail_in = uInt(rows.filtered.size());
    z.next_out = reinterpret_cast<Bytef*>(idat + 8);
    z.avail_out = uInt(bound);
    const int done = deflate(&z, Z_FINISH);
    const uLong size = z.total_out;
    deflateEnd(&z);
    if (done != Z_STREAM_END)
        return QByteArray();
    put32(idat, std::uint32_t(size));
    put32(idat + 8 + size, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(idat + 4), uInt(size + 4))));
    char* iend = idat + 8 + size + 4;
    put32(iend, 0);
    std::memcpy(iend + 4, "IEND", 4);
    put32(iend + 8, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(iend + 4), 4)));
    png.resize(int(iend + 12 - png.constData()));
    // The room reserved for incompressible rows goes back: a frame may wait its turn to be written.
    png.squeeze();
    return png;
}
