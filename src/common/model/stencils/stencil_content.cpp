/*
 * Turns pictures into 8-bit stencil masks, from a user's file or from stored coverage data. Both
 * loaders check the size before decoding, rewind the device, decode, and pass the picture to
 * MaskFromPicture. FromFile reports failure by throwing one message that names the file, whereas
 * FromCoveragePng returns null and fills *error. The finished mask is held as a shared const
 * image, so inverting replaces it rather than editing it.
 */
#include "model/stencils/stencil_content.h"

#include "core/user_messages.h"
#include "model/image/qimage_utils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <stdexcept>

namespace {

// Needs a 32-bit ARGB image, because rows are read as QRgb. A null image counts as uniform, and
// the scan stops at the first pixel whose alpha differs from the top left one.
bool uniform_alpha(const QImage& argb)
{
    if (argb.isNull())
        return true;
    const int a0 = qAlpha(argb.pixel(0, 0));
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != a0)
                return false;
    }
    return true;
}

} // namespace

// The mask is high where the picture is dark or, if its alpha varies, where it is opaque. A null
// picture gives a null mask.
QImage StencilContent::MaskFromPicture(const QImage& picture)
{
    if (picture.isNull())
        return QImage();
    QImage mask(picture.size(), QImage::Format_Grayscale8);
    // QImage signals a failed allocation by being null. The exception becomes the file message in
    // FromFile but passes through FromCoveragePng to its caller.
    if (mask.isNull())
        throw std::bad_alloc();
    if (picture.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < picture.height(); ++y) {
            const uchar* in = picture.constScanLine(y);
            uchar* out = mask.scanLine(y);
            for (int x = 0; x < picture.width(); ++x)
                out[x] = uchar(255 - in[x]);
        }
        return mask;
    }
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    // Alpha that is the same everywhere carries no shape, so brightness decides instead.
    const bool brightness = uniform_alpha(argb);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            // By brightness, (200, 100, 30) averages 110 and is stored as 145. By alpha the two
            // subtractions cancel, so an alpha of 64 is stored as 64.
            const int c = brightness ? (qRed(in[x]) + qGreen(in[x]) + qBlue(in[x])) / 3 : 255 - qAlpha(in[x]);
            out[x] = uchar(255 - c);
        }
    }
    return mask;
}

// Asks the reader only for the size, so an oversized picture is refused before its pixels are
// decoded. A format that cannot report its size is refused as unreadable. The error pointer must
// not be null, and the device may be left away from its start.
bool StencilContent::CheckPictureSize(QIODevice* device, QString* error)
{
    if (!png_chunks_fit(device)) {
        *error = png_chunks_refusal();
        return false;
    }
    QImageReader reader(device);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        *error = tr_qobject(QT_TRANSLATE_NOOP("QObject", "The picture cannot be read."));
        return false;
    }
    // The product is taken in qint64, since two large sides could overflow an int.
    if (size.width() > kMaxSide || size.height() > kMaxSide ||
        qint64(size.width()) * size.height() > kMaxPixels) {
        *error = tr_qobject(QT_TRANSLATE_NOOP("QObject", "The picture is larger than %1 pixels on a side."))
                     .arg(kMaxSide);
        return false;
    }
    return true;
}

std::shared_ptr<StencilContent> StencilContent::FromFile(const QString& path, const QString& originHash)
{
    // Whatever keeps the picture from becoming a mask (no file, no picture, too large, no memory), the
    // user is told which file it was.
    const auto fail = [&path]() {
        return std::runtime_error(
            tr_qobject(QT_TRANSLATE_NOOP("QObject", "Cannot load image from file '%1'."))
                .arg(QFileInfo(path).absoluteFilePath())
                .toStdString());
    };
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw fail();
        QString error;
        // The specific reason in error is dropped; the caller gets the message built by fail.
        if (!CheckPictureSize(&file, &error))
            throw fail();
        // The size check has read from the file, so the second reader must start again at the
        // beginning.
        file.seek(0);
        QImageReader reader(&file);
        const QImage picture = reader.read();
        if (picture.isNull())
            throw fail();
        auto mask = std::make_shared<const QImage>(MaskFromPicture(picture));
        return std::make_shared<StencilContent>(std::move(mask), path, originHash);
    } catch (const std::exception&) {
        // The throws above land here too and leave with the same text, as does a bad_alloc from
        // the mask.
        throw fail();
    }
}

std::shared_ptr<StencilContent> StencilContent::FromCoveragePng(const QByteArray& data,
                                                                const QString& originHash, QString* error)
{
    QBuffer buffer;
    // QBuffer accepts new data only while closed, so this comes before open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    if (!CheckPictureSize(&buffer, error))
        return nullptr;
    buffer.seek(0);
    QImageReader reader(&buffer);
    QImage picture = reader.read();
    if (picture.isNull()) {
        *error = tr_qobject(QT_TRANSLATE_NOOP("QObject", "The picture cannot be read."));
        return nullptr;
    }
    // The stored picture is the coverage; any other format is read as grey.
    if (picture.format() != QImage::Format_Grayscale8)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    // Being grey by now, the picture takes the plain inversion in MaskFromPicture and its alpha is
    // never consulted: a coverage of 200 becomes a mask value of 55.
    auto mask = std::make_shared<const QImage>(MaskFromPicture(picture));
    return std::make_shared<StencilContent>(std::move(mask), QString(), originHash);
}

StencilContent::StencilContent(std::shared_ptr<const QImage> mask, const QString& sourcePath,
                               const QString& originHash)
    : mMask(std::move(mask)), mSourcePath(sourcePath), mOriginHash(originHash)
{
}

// Works on a copy, so anyone still holding the old mask keeps its pixels. A value of 55 becomes
// 200, and a second call restores it. The flag flips even when there is no mask.
void StencilContent::Invert()
{
    if (mMask && !mMask->isNull()) {
        QImage inverted = mMask->copy();
        inverted.invertPixels(QImage::InvertRgb);
        mMask = std::make_shared<const QImage>(std::move(inverted));
    }
    mInverted = !mInverted;
}
