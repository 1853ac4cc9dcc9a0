#include "files/file_format_common.h"

#include "core/application_info.h"
#include "core/array_limits.h"
#include "core/user_messages.h"
#include "files/archive_text.h"
#include "files/archive_zip.h"
#include "files/artwork_layer_entries.h"
#include "model/image/qimage_utils.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <stdexcept>

namespace {

bool parse(const QByteArray& xml, QDomDocument* doc)
{
    return doc->setContent(xml, false);
}

// A canvas side from a description: finite, at least one pixel, and no longer than a canvas may be.
bool sane_side(float v)
{
    return std::isfinite(v) && v >= 1.0f && v <= float(kMaxCanvasSide);
}

// A description whose canvas is larger than any canvas can be: a side too long, or a grid (with the fluid
// engine's border) too large. Such a file is sound; it is refused in its own words.
bool too_large_canvas(const QByteArray& xml, float* width, float* height)
{
    QDomDocument doc;
    if (!parse(xml, &doc))
        return false;
    const QDomElement canvas = doc.documentElement().firstChildElement(QStringLiteral("canvas"));
    const float w = archive_text::to_float(canvas.attribute(QStringLiteral("width")), 0.0f);
    const float h = archive_text::to_float(canvas.attribute(QStringLiteral("height")), 0.0f);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.0f || h < 1.0f)
        return false;
    *width = w;
    *height = h;
    return !sane_side(w) || !sane_side(h) || !fluid_grids_fit(int(std::lround(w)), int(std::lround(h)));
}

// What opening would refuse only after the current document is gone, refused before: layer elements of
// another size than the canvas the open sets up (the loader's own rule, for every kind of layer it
// reads), and layer pictures that are far larger than their layer, declare such a size, or do not
// decode: the pictures the loader reads are read and decoded whole. Empty when fine; the reason is
// translated.
QString preflight(const QString& path, const QByteArray& xml, std::pair<float, float> size)
{
    QDomDocument doc;
    doc.setContent(xml, false);
    const QDomElement layers = doc.documentElement().firstChildElement(QStringLiteral("layers"));
    // The canvas is made of the rounded size, halves away from zero.
    const int w = int(std::lround(size.first)), h = int(std::lround(size.second));
    int readLayers = 0, layerW = w, layerH = h;
    for (QDomElement e = layers.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString type = e.attribute(QStringLiteral("type"));
        const bool read = type.compare(QLatin1String("fluid"), Qt::CaseInsensitive) == 0 ||
                          type.compare(QLatin1String("vector"), Qt::CaseInsensitive) == 0 ||
                          type.compare(QLatin1String("corona"), Qt::CaseInsensitive) == 0;
        if (!read)
            continue;
        const int lw = archive_text::to_int(e.attribute(QStringLiteral("width")), w);
        const int lh = archive_text::to_int(e.attribute(QStringLiteral("height")), h);
        if (lw != w || lh != h)
            return tr_qobject(QT_TRANSLATE_NOOP("QObject", "Invalid layer dimensions"));
        layerW = lw;
        layerH = lh;
        ++readLayers;
    }
    const qint64 pixels = qint64(std::max(layerW, 1)) * std::max(layerH, 1);
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return tr_qobject(QT_TRANSLATE_NOOP("QObject", "Not an archive"));
    // Entries are numbered as the loader numbers them: by rank once any number reaches the layer count.
    static const QRegularExpression entry(QStringLiteral("layer(\\d+)(.*)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto number_of = [](const QString& name) {
        if (name == QLatin1String("artwork.xml") || name == QLatin1String("paper.png"))
            return -1;
        const QRegularExpressionMatch m = entry.match(name);
        bool ok = false;
        const int n = m.hasMatch() ? m.captured(1).toInt(&ok, 10) : -1;
        return ok && n >= 0 ? n : -1;
    };
    std::set<int> numbers;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const int n = number_of(zip.getCurrentFileName());
        if (n >= 0)
            numbers.insert(n);
    }
    const bool byRank = !numbers.empty() && *numbers.rbegin() >= readLayers;
    static const QRegularExpression picture(QStringLiteral("layer(\\d+)\\.png$"));
    QuaZipFile file(&zip);
    QString problem;
    for (bool more = zip.goToFirstFile(); more && problem.isEmpty(); more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            problem = tr_qobject(QT_TRANSLATE_NOOP("QObject", "Damaged archive"));
            break;
        }
        const QRegularExpressionMatch m = picture.match(info.name);
        if (!m.hasMatch() || readLayers == 0)
            continue;
        const qint64 cap = 8 * pixels + (1 << 24);
        if (qint64(info.uncompressedSize) > cap) {
            problem = tr_qobject(QT_TRANSLATE_NOOP("QObject", "Layer picture too large: %1")).arg(info.name);
            break;
        }
        // A picture the loader skips (no layer at its place) is not its concern either.
        const int n = number_of(info.name);
        const int position = byRank ? int(std::distance(numbers.begin(), numbers.find(n))) : n;
        if (n < 0 || position >= readLayers)
            continue;
        // The whole picture is read and decoded, once, here: a damaged body or a failed checksum would
        // otherwise be found only once the current document is gone.
        const QString damaged =
            tr_qobject(QT_TRANSLATE_NOOP("QObject", "Damaged layer picture: %1")).arg(info.name);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = damaged;
            break;
        }
        QByteArray bytes;
        const bool read = read_capped(&file, qint64(info.uncompressedSize), cap, &bytes) &&
                          file.getZipError() == UNZ_OK && file.atEnd();
        file.close();
        if (!read || file.getZipError() != UNZ_OK) {
            problem = damaged;
            break;
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!png_chunks_fit(&buffer)) {
            problem = damaged;
            break;
        }
        QImageReader reader(&buffer);
        const QSize declared = reader.size();
        if (declared.isValid() && qint64(declared.width()) * declared.height() > 4 * pixels) {
            problem = tr_qobject(QT_TRANSLATE_NOOP("QObject", "Layer picture too large: %1")).arg(info.name);
            break;
        }
        QImage decoded;
        if (!declared.isValid() || !reader.read(&decoded) || decoded.isNull())
            problem = damaged;
    }
    zip.close();
    return problem.isEmpty() ? artwork_layer_entries::missing_picture(path, xml) : problem;
}

// Why the description could not be used, naming its entry: the file is no archive, the entry is not in
// it, or it is there and cannot be read or parsed.
QString description_problem(const QString& path)
{
    const QString name = QStringLiteral("artwork.xml");
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return tr_qobject(QT_TRANSLATE_NOOP("QObject", "Not an archive"));
    const bool present = zip.setCurrentFile(name, QuaZip::csSensitive);
    zip.close();
    return present ? tr_qobject(QT_TRANSLATE_NOOP("QObject", "Damaged entry: %1")).arg(name)
                   : tr_qobject(QT_TRANSLATE_NOOP("QObject", "Missing entry: %1")).arg(name);
}

} // namespace

bool FileFormatCommon::CheckFile(const QString& path, std::pair<float, float>* size, int* layerCount,
                                 int* safeBoundary, int* units, float* sampling)
{
    const QString unable = tr_qobject(QT_TRANSLATE_NOOP("QObject", "Unable to open the file '%1'."))
                               .arg(QFileInfo(path).absoluteFilePath());
    QByteArray xml;
    if (!read_archive_entry(path, QStringLiteral("artwork.xml"), &xml, kMaxDescriptionBytes)) {
        show_error(unable + QStringLiteral("\n\n") + description_problem(path));
        return false;
    }
    // A description that does not parse is damaged, not of a newer version.
    QDomDocument doc;
    if (!parse(xml, &doc) || doc.documentElement().firstChildElement(QStringLiteral("canvas")).isNull()) {
        show_error(unable + QStringLiteral("\n\n") +
                   tr_qobject(QT_TRANSLATE_NOOP("QObject", "Damaged entry: %1")).arg("artwork.xml"));
        return false;
    }
    QString version;
    if (!CheckVersion(xml, &version)) {
        const QString product = detail::ApplicationInfo::Instance().GetProductName();
        show_error(
            tr_qobject(QT_TRANSLATE_NOOP(
                           "QObject",
                           "The file you are trying to open was saved in %1 %2 and is incompatible with your "
                           "current version of %1."))
                .arg(product, version));
        return false;
    }
    std::pair<float, float> s;
    int count = 0, boundary = 0, u = 0;
    float sample = 1.0f;
    if (!ReadCanvasInfo(xml, &s, &count, &boundary, &u, &sample)) {
        float w = 0.0f, h = 0.0f;
        if (too_large_canvas(xml, &w, &h))
            show_error(picture_too_large::CanvasText(QFileInfo(path).absoluteFilePath(),
                                                     std::llround(double(w)), std::llround(double(h))));
        else
            show_error(unable);
        return false;
    }
    const QString problem = preflight(path, xml, s);
    if (!problem.isEmpty()) {
        show_error(unable + QStringLiteral("\n\n") + problem);
        return false;
    }
    if (size)
        *size = s;
    if (layerCount)
        *layerCount = count;
    if (safeBoundary)
        *safeBoundary = boundary;
    if (units)
        *units = u;
    if (sampling)
        *sampling = sample;
    return true;
}

bool FileFormatCommon::CheckVersion(const QByteArray& xml, QString* versionText)
{
    QDomDocument doc;
    if (!parse(xml, &doc))
        return false;
    const QDomElement canvas = doc.documentElement().firstChildElement(QStringLiteral("canvas"));
    if (canvas.isNull())
        return false;
    const QDomElement root = canvas.parentNode().toElement();
    if (root.isNull())
        return false;
    if (versionText)
        *versionText = root.hasAttribute(QStringLiteral("version_str"))
                           ? root.attribute(QStringLiteral("version_str"))
                           : QStringLiteral("not available");
    mFileFormatVersion = archive_text::to_int(root.attribute(QStringLiteral("file_format_version")), 0);
    return mFileFormatVersion <= detail::ApplicationInfo::Instance().GetFileFormatVersion();
}

bool FileFormatCommon::ReadCanvasInfo(const QByteArray& xml, std::pair<float, float>* size, int* layerCount,
                                      int* safeBoundary, int* units, float* sampling)
{
    QDomDocument doc;
    if (!parse(xml, &doc))
        return false;
    const QDomElement root = doc.documentElement();
    const QDomElement canvas = root.firstChildElement(QStringLiteral("canvas"));
    if (canvas.isNull())
        return false;
    if (!canvas.hasAttribute(QStringLiteral("width")) || !canvas.hasAttribute(QStringLiteral("height")))
        return false;
    const float w = archive_text::to_float(canvas.attribute(QStringLiteral("width")), 0.0f);
    const float h = archive_text::to_float(canvas.attribute(QStringLiteral("height")), 0.0f);
    float sample = archive_text::to_float(canvas.attribute(QStringLiteral("sampling")), 1.0f);
    if (!std::isfinite(sample) || sample < 1.0f)
        sample = 1.0f;
    const int u = archive_text::to_int(canvas.attribute(QStringLiteral("units")), 0);
    const int boundary = archive_text::to_int(canvas.attribute(QStringLiteral("safe_boundary")), 0);
    if (!sane_side(w) || !sane_side(h))
        return false;
    // Every engine's fluid grid, with its own border.
    if (!fluid_grids_fit(int(std::lround(w)), int(std::lround(h))))
        return false;
    // The margin lies inside the canvas on every side: a negative one, or one of half a side or more,
    // leaves no drawing area.
    if (boundary < 0 || 2.0 * boundary >= std::min(std::round(double(w)), std::round(double(h))))
        return false;
    const QDomElement layers = root.firstChildElement(QStringLiteral("layers"));
    if (layers.isNull())
        return false;
    if (sampling)
        *sampling = sample;
    if (units)
        *units = u;
    if (safeBoundary)
        *safeBoundary = boundary;
    if (size)
        *size = {w, h};
    if (layerCount)
        *layerCount = layers.childNodes().count();
    return true;
}

QPixmap FileFormatCommon::GetThumbnail(const QString& path)
{
    QByteArray bytes;
    if (!read_archive_entry(path, QStringLiteral("canvas.png"), &bytes, kMaxThumbnailBytes))
        return QPixmap();
    if (!png_chunks_fit(bytes))
        return QPixmap();
    // The size the header declares is weighed before decoding, as every picture loader does: a damaged
    // entry of a few bytes may declare more pixels than any canvas has.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!picture_size_fits(reader.size()))
        return QPixmap();
    const QImage picture = reader.read();
    if (picture.isNull() || !picture_size_fits(picture.size()))
        return QPixmap();
    return QPixmap::fromImage(picture);
}

QDomElement FileFormatCommon::GetElement(const QDomNode& parent, const QString& tag)
{
    const QDomElement element = parent.firstChildElement(tag);
    if (element.isNull())
        throw std::runtime_error("error: missing <" + tag.toStdString() + "> tag");
    return element;
}
