/*
 * Stores a preset in a PNG and reads it back: the picture is a rendered icon, and the preset
 * itself travels in the PNG's text entries, with images as numbered Base64 pieces. Reading goes
 * through read_preset_container, which checks size and chunks before Qt decodes the pixels; Load
 * and LoadDefaultImages then pick their entries from the resulting QImage. Load notes only that
 * default images exist, and LoadDefaultImages fetches them later from the same file. Save runs the
 * other way, from icon to entries to device. The remaining functions read many presets in parallel
 * and turn ordinary pictures into masks.
 */
#include "model/brush_engines/brush_preset_aquarelle.h"

#include "core/parallel_team.h"
#include "model/brush_engines/brush_preset_preview.h"
#include "model/image/qimage_utils.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSet>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace {

// Raw PNG bytes per text entry, before Base64. A full piece of 51200 bytes becomes 68268
// characters, wrapped into 854 lines of at most kTextLineChars.
constexpr int kTextPieceBytes = 51200;
constexpr int kTextLineChars = 80;
// A preset's own images need a handful of text entries of a few hundred kilobytes; far more is a
// hostile or broken file that would make the PNG reader inflate gigabytes.
constexpr qint64 kMaxPresetFileBytes = 64 << 20;
// The images of a preset share this count with its name, tool and parameter entries; 400 full
// pieces would carry about 20 MB of image streams.
constexpr int kMaxTextChunks = 400;
constexpr qint64 kMaxInflatedTextBytes = 64 << 20;

QString preset_error_text(const char* text)
{
    return QString::fromLatin1(text);
}

// The bytes a compressed text chunk inflates to, counted without keeping them; stops past the budget.
qint64 inflated_size(const char* data, qint64 size, qint64 budget)
{
    // The zeroed struct matters: inflateInit reads the allocator pointers, and null ones select
    // zlib's own.
    z_stream z{};
    // One more than the budget makes the caller's running total exceed its limit, so a failed
    // start is refused like an oversized chunk.
    if (inflateInit(&z) != Z_OK)
        return budget + 1;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    unsigned char scratch[16384];
    qint64 total = 0;
    int result = Z_OK;
    // The total is compared after each scratch buffer, so it overshoots the budget by at most
    // 16384 bytes. A damaged stream also ends the loop and counts with what it yielded up to
    // there.
    while (result == Z_OK && total <= budget) {
        z.next_out = scratch;
        z.avail_out = sizeof(scratch);
        result = inflate(&z, Z_NO_FLUSH);
        total += qint64(sizeof(scratch) - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return total;
}

// Walks the PNG's chunks before any decoding: the number of text entries and what they inflate to
// must stay within what a preset needs.
bool preset_text_chunks_in_bounds(const QByteArray& bytes, QString* error)
{
    static const char signature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || memcmp(bytes.constData(), signature, 8) != 0) {
        *error = preset_error_text("The file is not a PNG picture.");
        return false;
    }
    qint64 pos = 8;
    int texts = 0;
    qint64 inflated = 0;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so an empty one takes
    // 12 bytes. The 13 data bytes of an IHDR at position 8 put the next chunk at 8 + 12 + 13 = 33.
    while (pos + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + pos);
        const QByteArray type = bytes.mid(int(pos + 4), 4);
        if (qint64(length) > bytes.size() - pos - 12)
            break; // truncated: refused before the image reader sees it
        // From here on the length bytes of data and the CRC after them are known to lie inside
        // bytes, which the memchr and inflate calls below rely on.
        const char* data = bytes.constData() + pos + 8;
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            if (++texts > kMaxTextChunks) {
                *error = preset_error_text("The file holds too many text entries.");
                return false;
            }
            // A zero byte ends the keyword. Without one the whole chunk counts as keyword, both
            // compressed branches below fail their length test, and nothing is inflated.
            const char* zero = static_cast<const char*>(memchr(data, 0, length));
            const qint64 keyword = zero ? zero - data : length;
            if (type == "tEXt") {
                inflated += length;
            } else if (type == "zTXt" && keyword + 2 <= qint64(length)) {
                // Skips the keyword, its zero and the method byte: after the 7 letters of Shape_0
                // the compressed data starts at offset 9. Only what is left of the budget is
                // passed on, so the limit holds for the whole file and not per chunk.
                inflated +=
                    inflated_size(data + keyword + 2, length - keyword - 2, kMaxInflatedTextBytes - inflated);
            } else if (type == "iTXt" && keyword + 3 <= qint64(length)) {
                // keyword, 0, compression flag, method, language, 0, translated keyword, 0, text
                const bool compressed = data[keyword + 1] != 0;
                // Starts after the keyword's zero, the flag and the method; each round then steps
                // past one zero-terminated field. For the keyword Name with both fields empty, at
                // goes 7, 8, 9 and the text starts at 9. A missing terminator moves at to the
                // chunk's end, which leaves an empty text.
                qint64 at = keyword + 3;
                for (int field = 0; field < 2 && at < qint64(length); ++field) {
                    const char* end = static_cast<const char*>(memchr(data + at, 0, size_t(length - at)));
                    at = end ? end - data + 1 : length;
                }
                inflated += compressed
                                ? inflated_size(data + at, length - at, kMaxInflatedTextBytes - inflated)
                                : length - at;
            }
            if (inflated > kMaxInflatedTextBytes) {
                *error = preset_error_text("The file's text entries are too large.");
                return false;
            }
        }
        if (type == "IEND")
            break;
        pos += 12 + qint64(length);
    }
    return true;
}

// An invalid size, which QImageReader reports when it cannot read the header, is refused together
// with sides over the limit: 4096 passes, 4097 does not.
bool image_side_allowed(const QSize& size)
{
    return size.isValid() && size.width() <= BrushPresetAquarelle::kMaxImageSide &&
           size.height() <= BrushPresetAquarelle::kMaxImageSide;
}

// The preset file's picture with its text entries, read within the bounds above.
bool read_preset_container(QIODevice* device, QImage& container, QString* error)
{
    if (!device || !device->isReadable()) {
        *error = preset_error_text("The file cannot be read.");
        return false;
    }
    // Refused by the device's size before a byte is read into memory.
    if (device->size() > kMaxPresetFileBytes) {
        *error = preset_error_text("The file is too large for a brush preset.");
        return false;
    }
    // read() sizes its buffer to the most asked for: the bound alone would make a 64 MB buffer for
    // every preset read, where a file knows its size.
    const qint64 most = device->isSequential()
                            ? kMaxPresetFileBytes + 1
                            : std::min(device->size() - device->pos() + 1, kMaxPresetFileBytes + 1);
    const QByteArray bytes = device->read(most);
    if (!preset_text_chunks_in_bounds(bytes, error))
        return false;
    if (!png_chunks_fit(bytes)) {
        *error = png_chunks_refusal();
        return false;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // The size comes from the PNG header, so an oversized picture is refused before memory for its
    // pixels is allocated.
    if (!image_side_allowed(reader.size())) {
        *error = preset_error_text("The preset picture is missing or too large.");
        return false;
    }
    // The decoded image keeps the text entries, which the callers read with textKeys() and text().
    container = reader.read();
    if (container.isNull()) {
        *error = QStringLiteral("The file is not a readable PNG picture (%1).").arg(reader.errorString());
        return false;
    }
    return true;
}

} // namespace

// Encodes the whole image first and then cuts the stream, so a null image or a failed encoding
// returns false before the target gets an entry. A stream of 120000 bytes stored as Shape gives
// Shape_0 and Shape_1 with 51200 bytes each and Shape_2 with 17600.
bool write_image_text_parts(QImage& target, const QImage& image, const QString& name)
{
    QByteArray stream;
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return false;
    for (int k = 0, at = 0; at < stream.size(); ++k, at += kTextPieceBytes) {
        // Each piece is encoded by itself, with its own padding, so the reader must decode piece
        // by piece and join the bytes, not the texts.
        const QByteArray text = stream.mid(at, kTextPieceBytes).toBase64();
        QByteArray lines;
        lines.reserve(text.size() + text.size() / kTextLineChars + 1);
        // The line breaks need no removal when reading, because QByteArray::fromBase64 skips
        // characters outside the alphabet by default.
        for (int i = 0; i < text.size(); i += kTextLineChars)
            lines += text.mid(i, kTextLineChars) + '\n';
        target.setText(name + QLatin1Char('_') + QString::number(k), QString::fromLatin1(lines));
    }
    return true;
}

// Callers pass a local image, since a failure can leave it null: the reader's result is assigned
// before it is tested.
bool read_image_text_parts(const QStringList& keys, const QImage& source, const QString& name, QImage& image)
{
    const QSet<QString> set(keys.begin(), keys.end());
    QByteArray stream;
    // Pieces are taken from number 0 up to the first gap; an entry behind a gap is not joined. The
    // number of keys bounds the search, as there cannot be more pieces than entries.
    for (int k = 0; k < keys.size(); ++k) {
        const QString key = name + QLatin1Char('_') + QString::number(k);
        if (!set.contains(key))
            break;
        stream += QByteArray::fromBase64(source.text(key).toLatin1());
    }
    // No piece at all and pieces that decode to nothing both end here, with the caller's image
    // untouched.
    if (stream.isEmpty() || !png_chunks_fit(stream))
        return false;
    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // The embedded image is a PNG of its own, so its sides need the same check as the outer
    // picture's before it is decoded.
    if (!image_side_allowed(reader.size())) {
        image = QImage();
        return false;
    }
    image = reader.read();
    if (image.isNull())
        return false;
    // The brushes read one byte per pixel.
    if (image.format() != QImage::Format_Grayscale8)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    return !image.isNull();
}

// Reads everything that can fail into locals first, so a refused file leaves the preset as it was.
// Shape, texture and parameters are required; name, tool and defaults may be absent.
bool BrushPresetAquarelle::Load(QIODevice* device, QString* error)
{
    QString reason;
    QString* why = error ? error : &reason;
    QImage container;
    if (!read_preset_container(device, container, why))
        return false;
    const QStringList keys = container.textKeys();
    const TextKeys& k = GetTextKeys();
    QImage shape, texture;
    if (!read_image_text_parts(keys, container, k.shape, shape)) {
        *why = preset_error_text("The brush shape is missing or broken.");
        return false;
    }
    if (!read_image_text_parts(keys, container, k.texture, texture)) {
        *why = preset_error_text("The brush texture is missing or broken.");
        return false;
    }
    Params params;
    if (!params.FromJson(container.text(k.parameters))) {
        *why = preset_error_text("The brush parameters are missing or broken.");
        return false;
    }
    // The required parts are complete here, and no later step returns false.
    mShape = shape;
    mTexture = texture;
    mName = container.text(k.name);
    mParams = params;
    // A file without a tool entry sets NONE instead of keeping the tool from an earlier load.
    mToolId = keys.contains(k.brushId) ? ToolId::FromString(container.text(k.brushId)) : ToolId::NONE;
    // Must come before the flags and default parameters are set below, or it would wipe what this
    // file supplies.
    mDefaults.Clear();
    // Looks at entry names only, so loading a preset does not pay for decoding default images that
    // may not be needed.
    const auto has_parts = [&keys](const QString& name) {
        for (int n = 0; n < keys.size(); ++n)
            if (keys.contains(name + QLatin1Char('_') + QString::number(n)))
                return true;
        return false;
    };
    mDefaults.shapeChanged = has_parts(k.defaultShape);
    mDefaults.textureChanged = has_parts(k.defaultTexture);
    if (keys.contains(k.defaultParameters)) {
        Params defaults;
        // Broken default parameters do not fail the load; the preset just has no saved parameters
        // to go back to.
        if (defaults.FromJson(container.text(k.defaultParameters)))
            mDefaults.params = std::make_unique<Params>(defaults);
    }
    return true;
}

// Collects picture and entries in memory and writes to the device last, so a missing shape or
// texture returns false before any output.
bool BrushPresetAquarelle::Save(QIODevice* device) const
{
    if (!device)
        return false;
    // The pixels start uninitialised; composing the icon fills them all. The 224-pixel tip at
    // 16,16 ends at 240, the stroke band runs from 256 to 358, and 16 rows stay free below it.
    QImage picture(256, 374, QImage::Format_ARGB32);
    render_preset_icon(picture, QColor(60, 60, 60), Qt::white, *this, QRect(0, 256, 256, 102),
                       QRect(16, 16, 224, 224), QSize(256, 102), QMargins(32, 32, 32, 32), QSize(32, 32));
    const TextKeys& k = GetTextKeys();
    if (!write_image_text_parts(picture, mShape, k.shape) ||
        !write_image_text_parts(picture, mTexture, k.texture))
        return false;
    picture.setText(k.parameters, mParams.ToJson());
    picture.setText(k.name, mName);
    picture.setText(k.brushId, ToolId::ToString(mToolId));
    // Only default images in memory are written. If NeedsDefaultImages says some are merely
    // flagged, LoadDefaultImages has to run before the save, or the new file goes without them.
    if (mDefaults.shape && !write_image_text_parts(picture, *mDefaults.shape, k.defaultShape))
        return false;
    if (mDefaults.texture && !write_image_text_parts(picture, *mDefaults.texture, k.defaultTexture))
        return false;
    if (mDefaults.params)
        picture.setText(k.defaultParameters, mDefaults.params->ToJson());
    QImageWriter writer(device, "PNG");
    return writer.write(picture);
}

// Fills in only what is flagged and not yet in memory, and leaves the current shape, texture and
// parameters alone. False also means that there was nothing to load.
bool BrushPresetAquarelle::LoadDefaultImages(QIODevice* device)
{
    const bool needShape = mDefaults.shapeChanged && !mDefaults.shape;
    const bool needTexture = mDefaults.textureChanged && !mDefaults.texture;
    if (!needShape && !needTexture)
        return false;
    QString error;
    QImage container;
    if (!read_preset_container(device, container, &error))
        return false;
    const QStringList keys = container.textKeys();
    const TextKeys& k = GetTextKeys();
    if (needShape) {
        QImage shape;
        if (!read_image_text_parts(keys, container, k.defaultShape, shape))
            return false;
        // Stays set even if the texture fails below; a later call then asks for the texture alone.
        mDefaults.shape = std::make_unique<QImage>(shape);
    }
    if (needTexture) {
        QImage texture;
        if (!read_image_text_parts(keys, container, k.defaultTexture, texture))
            return false;
        mDefaults.texture = std::make_unique<QImage>(texture);
    }
    return true;
}

// Each result holds either a preset or an error text, at the same index as its path.
std::vector<BrushPresetFileRead> read_brush_preset_files(const QStringList& paths)
{
    const int n = int(paths.size());
    std::vector<BrushPresetFileRead> results(static_cast<std::size_t>(n));
    use_parallel_team_size();
#pragma omp parallel for schedule(dynamic, 1)
    // Files are handed out one at a time because their decoding times can differ widely.
    for (int i = 0; i < n; ++i) {
        // The vector has its full size before the loop and each iteration writes only its own
        // element, so no lock is needed.
        BrushPresetFileRead& result = results[std::size_t(i)];
        // An exception may not leave an OpenMP iteration, so running out of memory becomes this
        // one file's error and the others go on.
        try {
            auto preset = std::make_shared<BrushPresetAquarelle>();
            QFile file(paths[i]);
            QString error;
            if (!file.open(QIODevice::ReadOnly))
                result.error = file.errorString();
            else if (!preset->Load(&file, &error))
                result.error = error;
            else
                result.preset = std::move(preset);
        } catch (const std::bad_alloc&) {
            result.preset.reset();
            result.error = QStringLiteral("Not enough memory");
        }
    }
    return results;
}

namespace {

constexpr int kPresetImageMaxSide = 1024;

QImage load_preset_image(const QString& path)
{
    QImage image;
    load_image(image, path);
    // Scaled before the mask is made, so the conversion handles at most 1024 x 1024 pixels. A 3000
    // x 1500 picture becomes 1024 x 512; smaller ones are not enlarged.
    if (image.width() > kPresetImageMaxSide || image.height() > kPresetImageMaxSide)
        image = image.scaled(kPresetImageMaxSide, kPresetImageMaxSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    QImage mask;
    qimage_to_mask(image, mask);
    return mask;
}

} // namespace

QImage load_preset_shape_image(const QString& path)
{
    return load_preset_image(path);
}

QImage load_preset_texture_image(const QString& path)
{
    return load_preset_image(path);
}

void convert_gray_to_alpha_image(QImage& target, const QImage& gray)
{
    const QImage g =
        gray.format() == QImage::Format_Grayscale8 ? gray : gray.convertToFormat(QImage::Format_Grayscale8);
    // A target that already fits keeps its buffer. It needs no clearing, since the loop writes
    // each pixel: grey 128 becomes white with alpha 128, grey 0 fully transparent white.
    if (target.format() != QImage::Format_ARGB32 || target.size() != g.size())
        target = QImage(g.size(), QImage::Format_ARGB32);
    for (int y = 0; y < g.height(); ++y) {
        const uchar* in = g.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < g.width(); ++x)
            out[x] = qRgba(255, 255, 255, in[x]);
    }
}
