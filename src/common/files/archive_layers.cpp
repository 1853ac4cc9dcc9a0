/*
 * Holds the steps that artwork formats share when they read or write a zip of layer pictures.
 * Reading goes from checked entry names and the description's bytes to a map of decoded pictures
 * keyed by layer position, and add_layer turns one such picture and its settings into a document
 * layer. Saving asks layer_picture_to_write for the pixels of one layer at a time. Read failures
 * leave as std::runtime_error carrying the text to show, so a caller can give up before it changes
 * the document.
 */
#include "files/archive_layers.h"

#include "files/archive_zip.h"
#include "files/zip_entries.h"
#include "model/image/image.h"
#include "model/image/qimage_utils.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"

#include <quazip/quazip.h>

#include <QBuffer>
#include <QImageReader>
#include <QObject>
#include <QRegularExpression>

#include <new>
#include <stdexcept>

namespace archive_layers {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Decodes one picture from memory. The chunk check comes before the image reader gets the data,
// and the size check before the pixels are read. A picture smaller than the canvas passes; only a
// larger width or height is refused.
QImage decode(const QByteArray& data, int width, int height, const QString& entry)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    if (!png_chunks_fit(&buffer))
        fail(QObject::tr("The picture '%1' cannot be read: %2").arg(entry, png_chunks_refusal()));
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Checked before the pixels are allocated: a declared size beyond the canvas is refused.
    if (!size.isValid() || size.width() > width || size.height() > height)
        fail(QObject::tr("The picture '%1' does not fit the %2 x %3 canvas.")
                 .arg(entry)
                 .arg(width)
                 .arg(height));
    QImage picture = reader.read();
    if (picture.isNull())
        fail(QObject::tr("The picture '%1' cannot be read: %2").arg(entry, reader.errorString()));
    return picture.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// One unsafe name refuses the whole archive, even if that entry would never be read. The message
// quotes at most 200 characters of it.
QStringList checked_entry_names(const QString& path, const QString& notArchive)
{
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        fail(notArchive);
    const QStringList names = zip.getFileNameList();
    zip.close();
    for (const QString& name : names)
        if (is_unsafe_entry_name(name))
            fail(QObject::tr("The archive holds an entry with an unsafe name: '%1'.").arg(name.left(200)));
    return names;
}

// Returns the bytes as stored, without parsing them; an entry above 64 MiB is refused.
QByteArray read_description(const QString& path)
{
    QByteArray xml;
    if (!read_archive_entry(path, QStringLiteral("artwork.xml"), &xml, 64ll << 20))
        fail(QObject::tr("The archive has no readable description (artwork.xml)."));
    return xml;
}

std::map<int, QImage> read_layer_pictures(const QString& path, const QStringList& names, int layerCount,
                                          int width, int height, bool anyName, int* lastDotsPerMetre)
{
    // Six digits at most always fit an int. The looser pattern has no such limit, so an
    // overflowing number is caught by the ok flag below and its entry skipped.
    static const QRegularExpression exact(QStringLiteral("^layer(\\d{1,6})\\.png$"));
    static const QRegularExpression anywhere(QStringLiteral("layer(\\d+)"));
    std::map<int, QImage> pictures;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = (anyName ? anywhere : exact).match(name);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const int position = m.captured(1).toInt(&ok);
        // Pictures of layers the description does not name are not used.
        if (!ok || position >= layerCount)
            continue;
        QByteArray data;
        // The cap is the raw size at four bytes a pixel plus 1 MiB for the file's own overhead:
        // 1000 x 500 allows 2000000 + 1048576 = 3048576 bytes. The cast keeps the product out of
        // int arithmetic.
        if (!read_archive_entry(path, name, &data, std::int64_t(width) * height * 4 + (1 << 20)))
            fail(QObject::tr("The picture '%1' cannot be read from the archive.").arg(name));
        QImage picture = decode(data, width, height, name);
        // Has to be read before the picture is moved into the map.
        if (lastDotsPerMetre)
            *lastDotsPerMetre = picture.dotsPerMeterX();
        pictures[position] = std::move(picture);
    }
    return pictures;
}

QString empty_layers_warning(const QStringList& lacking)
{
    if (lacking.isEmpty())
        return QString();
    return QObject::tr("The archive holds no picture for these layers; they open empty: %1")
        .arg(lacking.join(QStringLiteral(", ")));
}

// The name is filled in last, so a "%1" inside it stays as text.
QString lacking_picture(int position, const QString& layerName)
{
    return QStringLiteral("layer%1.png ('%2')").arg(position).arg(layerName.left(60));
}

// The type must be one whose layer is a LayerBitmap, because the cast below is unchecked. With a
// null image the layer keeps the transparent pixels it was created with.
LayerBitmap* add_layer(LayerManager* layers, LayerType::Enum type, const QString& name, float opacity,
                       bool visible, ColorMixMode::Enum blendMode, const QImage& image)
{
    Layer* created = layers->CreateNewLayer(type, ColorA<unsigned char>(0, 0, 0, 0));
    layers->AddLayer(created, layers->GetLayerCount());
    created->SetName(name.toStdString());
    created->SetOpacity(opacity);
    created->SetVisible(visible);
    created->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(int(blendMode));
    auto* bitmap = static_cast<LayerBitmap*>(created);
    if (!image.isNull())
        qimage_to_layer_image(image, bitmap->GetImage(), BoundingBox<int>(), 0, 0);
    return bitmap;
}

// Hand the scratch picture in with std::move. QImage shares its pixels, so a copy still held by
// the caller would keep the old ones alive and force a second allocation.
QImage layer_picture_to_write(const QImage& image, const Image* source, QImage scratch)
{
    if (!image.isNull())
        return image;
    if (!source)
        return QImage();
    if (scratch.width() != source->GetWidth() || scratch.height() != source->GetHeight() ||
        scratch.format() != QImage::Format_ARGB32) {
        // The old one goes first: two canvas-sized pictures at once is what this avoids.
        scratch = QImage();
        scratch = QImage(source->GetWidth(), source->GetHeight(), QImage::Format_ARGB32);
        if (scratch.isNull())
            throw std::bad_alloc();
    }
    copy_layer_image_to_qimage(*source, &scratch);
    return scratch;
}

// Follows the same choice as layer_picture_to_write; with neither picture the size is 0 x 0.
QSize layer_picture_size(const QImage& image, const Image* source)
{
    if (!image.isNull() || !source)
        return image.size();
    return QSize(source->GetWidth(), source->GetHeight());
}

} // namespace archive_layers
