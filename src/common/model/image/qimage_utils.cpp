#include "model/image/qimage_utils.h"

#include "core/array_limits.h"
#include "core/user_messages.h"
#include "model/image/picture_file_end.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>
#include <QtEndian>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

std::runtime_error invalid_image()
{
    return std::runtime_error(QCoreApplication::translate("QObject", "Invalid image").toUtf8().toStdString());
}

} // namespace

QString picture_too_large::Text(const QString& name, std::int64_t width, std::int64_t height)
{
    if (name.isEmpty())
        return QCoreApplication::translate("QObject", "The picture is too large (%1 x %2).")
            .arg(width)
            .arg(height);
    return QCoreApplication::translate("QObject", "The picture in '%1' is too large to open (%2 x %3).")
        .arg(name)
        .arg(width)
        .arg(height);
}

QString picture_too_large::CanvasText(const QString& name, std::int64_t width, std::int64_t height)
{
    return Text(name, width, height) + QLatin1Char(' ') +
           QCoreApplication::translate(
               "QObject",
               "Each side of a canvas is from 1 to %1 pixels, and a canvas has at most %2 million pixels.")
               .arg(kMaxCanvasSide)
               .arg(qlonglong(kMaxArrayLength / 1000000));
}

QString picture_too_large::ImportLimitText()
{
    return QCoreApplication::translate(
               "QObject", "A picture to import has at most %1 million pixels and at most %2 pixels a side.")
        .arg(qlonglong(kMaxArrayLength / 1000000))
        .arg(kMaxCanvasSide);
}

picture_too_large::picture_too_large(const QString& name, std::int64_t width, std::int64_t height)
    : std::runtime_error(Text(name, width, height).toUtf8().toStdString()), mWidth(width), mHeight(height)
{
}

bool png_chunks_fit(QIODevice* device)
{
    if (!device || !device->isOpen() || device->isSequential())
        return true;
    static const char signature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const qint64 start = device->pos();
    const qint64 end = device->size();
    const auto back = qScopeGuard([&] { device->seek(start); });
    char head[8];
    if (device->read(head, 8) != 8 || std::memcmp(head, signature, 8) != 0)
        return true;
    // Each chunk: its length, its type, its data and a 4-byte check. Only the data are weighed against
    // the end: what the library allocates is the data's length, and a file cut in the last check bytes
    // (often in IEND's) still reads.
    for (qint64 at = start + 8; at + 8 <= end;) {
        if (!device->seek(at) || device->read(head, 8) != 8)
            break;
        const qint64 length = qFromBigEndian<quint32>(head);
        if (std::memcmp(head + 4, "IDAT", 4) != 0 && length > end - at - 8)
            return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return true;
}

bool png_chunks_fit(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return png_chunks_fit(&buffer);
}

bool png_file_chunks_fit(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return true;
    // Unbuffered: a few bytes at each chunk, not a buffer's worth.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return true;
    return png_chunks_fit(&file);
}

QString png_chunks_refusal()
{
    return QCoreApplication::translate("QObject",
                                       "A part of the picture declares more data than the file holds.");
}

bool picture_size_fits(const QSize& declared, std::int64_t pixel_limit)
{
    if (!declared.isValid())
        return true;
    // A side the canvas cannot have is refused whatever the pixel count: opened, such a picture would
    // only ever be replaced.
    return declared.width() <= kMaxCanvasSide && declared.height() <= kMaxCanvasSide &&
           std::int64_t(declared.width()) * declared.height() <= pixel_limit;
}

void check_picture_size(const QSize& declared, const QString& name, std::int64_t pixel_limit)
{
    if (!picture_size_fits(declared, pixel_limit))
        throw picture_too_large(name, declared.width(), declared.height());
}

namespace {

// Why a picture did not decode: a file of a format the readers know whose data do not decode, or that ends
// early, is damaged; anything else is told by its reader.
picture_unreadable unreadable(const QImageReader& reader, const QString& path)
{
    if (reader.error() == QImageReader::InvalidDataError || picture_file_cut_short(path))
        return picture_unreadable(path, picture_damaged_reason());
    return picture_unreadable(path, reader.errorString());
}

} // namespace

void load_image(QImage& target, const QString& path, std::int64_t pixel_limit, bool* cutShort)
{
    if (cutShort)
        *cutShort = false;
    // Before the reader looks at the header: reading it would take what a damaged chunk declares.
    if (!png_file_chunks_fit(path))
        throw picture_unreadable(path, png_chunks_refusal());
    QImageReader reader;
    reader.setDecideFormatFromContent(true);
    reader.setFileName(path);
    const QSize size = reader.size();
    // Qt's JPEG reader answers a header it cannot read with a format it never set (uninitialised memory):
    // anything outside the known formats is no format.
    const int reported = int(reader.imageFormat());
    const QImage::Format format = reported > QImage::Format_Invalid && reported < QImage::NImageFormats
                                      ? QImage::Format(reported)
                                      : QImage::Format_Invalid;
    if (format == QImage::Format_Invalid) {
        // GIF and WebP readers tell no pixel format before decoding: the content decides, as for Open. A
        // file whose content names a format but that cannot be read (a TIFF cut before its directory) is
        // damaged.
        if (!reader.canRead()) {
            if (!QImageReader::imageFormat(path).isEmpty())
                throw picture_unreadable(path, picture_damaged_reason());
            throw invalid_image();
        }
        check_picture_size(size, path, pixel_limit);
        QImage decoded;
        if (!reader.read(&decoded))
            throw unreadable(reader, path);
        target = decoded;
    } else {
        if (target.size() != size || target.format() != format) {
            // The file may be sound: the user is told it is too large, with the size it declares.
            check_picture_size(size, path, pixel_limit);
            QImage fresh(size, format);
            if (fresh.isNull() && size.isValid() && !size.isEmpty())
                throw std::bad_alloc();
            target = fresh;
        }
        if (!reader.read(&target))
            throw unreadable(reader, path);
    }
    // Decoded, but some readers fill what a file cut short lacks without a word.
    if (cutShort)
        *cutShort = picture_file_cut_short(path);
}

QString picture_file_patterns()
{
    return QStringLiteral("*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.gif *.webp");
}

picture_unreadable::picture_unreadable(const QString& path, const QString& reason)
    : std::runtime_error(QCoreApplication::translate("QObject", "Unable to load the image '%1'.\n\nError: %2")
                             .arg(QFileInfo(path).absoluteFilePath(), reason)
                             .toUtf8()
                             .toStdString()),
      mReason(reason)
{
}

QString picture_failure_reason(const std::exception& exception)
{
    if (const auto* unreadable = dynamic_cast<const picture_unreadable*>(&exception))
        return unreadable->Reason();
    return exception_message(exception);
}

bool has_uniform_alpha(const QImage& image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return true;
    const QRgb first = reinterpret_cast<const QRgb*>(image.constScanLine(0))[0] >> 24;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] >> 24) != first)
                return false;
    }
    return true;
}

void qimage_to_mask(const QImage& source, QImage& target)
{
    if (source.isNull()) {
        target = QImage();
        return;
    }
    const QImage straight = source.convertToFormat(QImage::Format_ARGB32);
    const bool uniform = has_uniform_alpha(straight);
    QImage mask(straight.size(), QImage::Format_Grayscale8);
    if (mask.isNull()) {
        target = QImage();
        return;
    }
    for (int y = 0; y < straight.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < straight.width(); ++x)
            out[x] = uniform ? uchar((qRed(in[x]) + qGreen(in[x]) + qBlue(in[x])) / 3)
                             : uchar(255 - qAlpha(in[x]));
    }
    target = mask;
}

void invert_mask(QImage& mask)
{
    for (int y = 0; y < mask.height(); ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            line[x] = uchar(255 - line[x]);
    }
}

void fade_to_grayscale(const QImage& source, QImage& target, float factor)
{
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int grey = (qRed(in[x]) + qGreen(in[x]) + qBlue(in[x])) / 3;
            const int a = int(float(qAlpha(in[x])) * factor);
            const int g = int(float(grey) * factor);
            out[x] = qRgba(g, g, g, a);
        }
    }
}
