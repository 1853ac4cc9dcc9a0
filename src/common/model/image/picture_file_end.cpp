#include "model/image/picture_file_end.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t le32(const unsigned char* p)
{
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// Segments up to the end marker: each marker's segment by its length, and after a scan's header its
// coded data up to the next marker that is no restart marker and no stuffed byte.
bool jpeg_cut_short(const unsigned char* d, std::int64_t n)
{
    std::int64_t at = 2;
    while (true) {
        // Fill bytes before a marker.
        while (at < n && d[at] == 0xff && at + 1 < n && d[at + 1] == 0xff)
            ++at;
        if (at + 2 > n)
            return true;
        if (d[at] != 0xff)
            return false; // not what a JPEG holds here: damaged, and the decoder says so
        const unsigned char marker = d[at + 1];
        at += 2;
        if (marker == 0xd9)
            return false;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        if (at + 2 > n)
            return true;
        const std::int64_t length = (std::int64_t(d[at]) << 8) | d[at + 1];
        if (length < 2)
            return false;
        at += length;
        if (at > n)
            return true;
        if (marker != 0xda)
            continue;
        // The coded data of the scan.
        while (true) {
            if (at + 1 >= n)
                return true;
            if (d[at] == 0xff && d[at + 1] != 0x00 && !(d[at + 1] >= 0xd0 && d[at + 1] <= 0xd7) &&
                d[at + 1] != 0xff)
                break;
            ++at;
        }
    }
}

// Sub-blocks of sizes from their first byte, up to a block of none.
bool gif_skip_blocks(const unsigned char* d, std::int64_t n, std::int64_t* at)
{
    while (true) {
        if (*at >= n)
            return false;
        const int size = d[*at];
        *at += 1 + size;
        if (size == 0)
            return true;
    }
}

bool gif_cut_short(const unsigned char* d, std::int64_t n)
{
    if (n < 13)
        return true;
    std::int64_t at = 13;
    if (d[10] & 0x80)
        at += 3 * (std::int64_t(1) << ((d[10] & 0x07) + 1));
    while (true) {
        if (at >= n)
            return true;
        const unsigned char kind = d[at];
        if (kind == 0x3b)
            return false;
        if (kind == 0x21) {
            at += 2;
            if (!gif_skip_blocks(d, n, &at))
                return true;
        } else if (kind == 0x2c) {
            if (at + 10 > n)
                return true;
            const unsigned char flags = d[at + 9];
            at += 10;
            if (flags & 0x80)
                at += 3 * (std::int64_t(1) << ((flags & 0x07) + 1));
            ++at; // the code size
            if (!gif_skip_blocks(d, n, &at))
                return true;
        } else {
            return false; // damaged; the decoder says so
        }
    }
}

bool png_cut_short(const unsigned char* d, std::int64_t n)
{
    for (std::int64_t at = 8;;) {
        if (at + 12 > n)
            return true;
        const std::int64_t length = be32(d + at);
        if (std::memcmp(d + at + 4, "IEND", 4) == 0)
            return false;
        at += 12 + length;
    }
}

bool bmp_cut_short(const unsigned char* d, std::int64_t n)
{
    if (n < 54)
        return true;
    const std::int64_t declared = le32(d + 2);
    const std::int64_t offset = le32(d + 10);
    const std::uint32_t header = le32(d + 14);
    if (header < 40)
        return declared > n; // an old header: the file's declared size alone
    const std::int64_t width = std::int32_t(le32(d + 18));
    std::int64_t height = std::int32_t(le32(d + 22));
    const int bits = d[28] | (d[29] << 8);
    const std::uint32_t compression = le32(d + 30);
    if (height < 0)
        height = -height;
    // Uncompressed rows (plain or with bit fields) have a known length; compressed ones end where the
    // header says the file does.
    if ((compression == 0 || compression == 3 || compression == 6) && width > 0 && width <= (1 << 24) &&
        height <= (1 << 24) && bits > 0 && bits <= 32) {
        const std::int64_t row = (width * bits + 31) / 32 * 4;
        return offset + row * height > n;
    }
    return declared > n;
}

bool webp_cut_short(const unsigned char* d, std::int64_t n)
{
    return n < 8 || 8 + std::int64_t(le32(d + 4)) > n;
}

} // namespace

bool picture_bytes_cut_short(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::int64_t n = bytes.size();
    if (n >= 3 && d[0] == 0xff && d[1] == 0xd8 && d[2] == 0xff)
        return jpeg_cut_short(d, n);
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return gif_cut_short(d, n);
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return png_cut_short(d, n);
    if (n >= 2 && d[0] == 'B' && d[1] == 'M')
        return bmp_cut_short(d, n);
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0)
        return webp_cut_short(d, n);
    return false;
}

bool picture_file_cut_short(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    // A file beyond what one byte array holds is left to its reader.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > std::numeric_limits<int>::max())
        return false;
    uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return picture_bytes_cut_short(file.readAll());
    const bool cut = picture_bytes_cut_short(
        QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), int(file.size())));
    file.unmap(mapped);
    return cut;
}

QString picture_damaged_reason()
{
    return QCoreApplication::translate("QObject", "The file is damaged or incomplete.");
}

QString picture_cut_short_text(const QString& path)
{
    return QCoreApplication::translate("QObject", "The file '%1' is damaged or incomplete: the part of its "
                                                  "picture that could not be read is left plain.")
        .arg(QFileInfo(path).absoluteFilePath());
}
