/*
 * Saves the stencils of an artwork as an XML element plus one PNG per stencil, and restores them
 * from the archive. Writing asks the manager for its stencils, encodes their masks and returns the
 * pictures for the caller to store. Loading goes the other way: load opens the archive and gives
 * read_element two callbacks, one to fetch a picture and one to find or rebuild a stencil's source
 * file, then passes the result to the manager in one call. A bad stencil is counted and left out
 * without stopping the rest.
 */
#include "files/stencils_archive.h"

#include "core/user_messages.h"
#include "files/archive_text.h"
#include "files/zip_entries.h"
#include "model/stencils/stencil_files.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <sstream>

namespace stencils_archive {

namespace {

QString write_transform(const AffineTransform& t)
{
    std::ostringstream os;
    t.Write(os);
    return QString::fromStdString(os.str());
}

// The flips aren't tested here; flip_ok refuses anything but 1 and -1, NaN included.
bool finite_all(const AffineTransform& t)
{
    return std::isfinite(t.GetRotation()) && std::isfinite(t.GetScaleX()) && std::isfinite(t.GetScaleY()) &&
           std::isfinite(t.GetTranslationX()) && std::isfinite(t.GetTranslationY());
}

// Zero, negative and NaN scales all fail this test, so an accepted placement can be inverted.
bool scale_ok(double s)
{
    return s >= 1e-4 && s <= 1e4;
}

// Far beyond any canvas, but small enough for the painter's integer arithmetic.
bool shift_ok(double t)
{
    return std::abs(t) <= 1e7;
}

bool flip_ok(double f)
{
    return f == 1.0 || f == -1.0;
}

QString attribute(const QDomElement& e, const char* name)
{
    return e.attribute(QString::fromLatin1(name));
}

// The coverage picture the archive stores: the mask's grey values inverted.
bool encode_coverage(const QImage& mask, QByteArray* png)
{
    // Works on a copy, since the mask still belongs to the live stencil.
    QImage coverage = mask.copy();
    coverage.invertPixels(QImage::InvertRgb);
    QBuffer buffer(png);
    buffer.open(QIODevice::WriteOnly);
    return coverage.save(&buffer, "PNG", -1);
}

} // namespace

QString transform_text(const AffineTransform& t)
{
    return write_transform(t);
}

// Turns by the opposite angle and takes the reciprocal scales, so a turn of 30 at scale 2 becomes
// -30 at 0.5. The shift comes from the inverted matrix because it depends on turn, scale and flips
// together. A zero scale gives 0 instead of a division by zero.
QString inverse_transform_text(const AffineTransform& t)
{
    const QTransform inv = t.ToQTransformInverted();
    const double sx = t.GetScaleX() != 0.0 ? 1.0 / t.GetScaleX() : 0.0;
    const double sy = t.GetScaleY() != 0.0 ? 1.0 / t.GetScaleY() : 0.0;
    return write_transform(
        AffineTransform(-t.GetRotation(), sx, sy, t.GetFlipX(), t.GetFlipY(), inv.dx(), inv.dy()));
}

bool parse_transform(const QString& text, AffineTransform* t)
{
    *t = AffineTransform();
    if (text.trimmed().isEmpty())
        return true;
    // Reading stops at the text's end or at the first value that is no number; the values after it keep
    // the identity's (so "0 45" is a turn of 45 degrees). Only values read are checked.
    std::istringstream is(text.toStdString());
    // Read into a separate value, so that a refused text leaves the caller with the identity set
    // above.
    AffineTransform read;
    read.Read(is);
    if (!finite_all(read) || !scale_ok(read.GetScaleX()) || !scale_ok(read.GetScaleY()) ||
        !flip_ok(read.GetFlipX()) || !flip_ok(read.GetFlipY()) || !shift_ok(read.GetTranslationX()) ||
        !shift_ok(read.GetTranslationY()) || std::abs(read.GetRotation()) > 1e7)
        return false;
    *t = read;
    return true;
}

bool write_element(StencilsManagerInterface* manager, QTextStream& xml, std::vector<Picture>* pictures)
{
    bool opened = false;
    const std::vector<StencilsManagerInterface::ArchiveStencil> stencils =
        manager ? manager->GetArchiveStencils(&opened)
                : std::vector<StencilsManagerInterface::ArchiveStencil>();
    // All pictures are encoded before the first line of XML goes out; a failure then leaves
    // neither a half-written element nor changed pictures.
    std::vector<Picture> encoded;
    for (std::size_t i = 0; i < stencils.size(); ++i) {
        Picture p;
        // The index ties a picture to its line: the loop below writes the same name for the same
        // i.
        p.name = QStringLiteral("stencil%1.png").arg(i);
        if (!encode_coverage(*stencils[i].content->GetMask(), &p.png))
            return false;
        encoded.push_back(std::move(p));
    }
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    xml << "\t<stencils opened='" << (opened ? "1" : "0") << "'>\n";
    for (std::size_t i = 0; i < stencils.size(); ++i) {
        const StencilContent& c = *stencils[i].content;
        xml << "\t\t<stencil"
            << " filename='" << encoded[i].name << "'"
            << " origin_hash='" << archive_text::escape_attribute(checked_stencil_hash(c.GetOriginHash()))
            << "'"
            << " inverted='" << flag(c.IsInverted()) << "'"
            << " flipped_horizontally='" << flag(c.IsFlippedHorizontally()) << "'"
            << " flipped_vertically='" << flag(c.IsFlippedVertically()) << "'"
            << " locked='" << flag(c.IsLocked()) << "'"
            << " transform = '" << transform_text(stencils[i].transform) << "'"
            << " transform_inv = '" << inverse_transform_text(stencils[i].transform) << "'"
            << "/>\n";
    }
    xml << "\t</stencils>\n";
    if (pictures)
        *pictures = std::move(encoded);
    return true;
}

ReadResult read_element(const QDomElement& stencils,
                        const std::function<bool(const QString& name, QByteArray* data)>& readEntry,
                        const std::function<QString(const QString& hash, StencilContent& content)>& sourceFor)
{
    ReadResult result;
    bool lastSkipped = false;
    int seen = 0;
    for (QDomElement e = stencils.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // Assumed skipped until the stencil has been added at the loop's end, so that each early
        // continue leaves the right value behind.
        lastSkipped = true;
        // Counts the lines seen, not the stencils accepted: skipped lines use up the limit too.
        if (++seen > StencilsManagerInterface::kMaxStencils) {
            ++result.skipped;
            continue;
        }
        const QString name = attribute(e, "filename");
        const QString hash = attribute(e, "origin_hash");
        AffineTransform placement;
        QByteArray bytes;
        // The picture is read last, after the cheap checks of name, hash and placement have
        // passed. An empty hash is allowed and means that no source file is looked for.
        if (!name.endsWith(QLatin1String(".png")) || (!hash.isEmpty() && !is_stencil_hash(hash)) ||
            !parse_transform(attribute(e, "transform"), &placement) || !readEntry(name, &bytes)) {
            ++result.skipped;
            continue;
        }
        QString error;
        std::shared_ptr<StencilContent> content = StencilContent::FromCoveragePng(bytes, hash, &error);
        if (!content || !content->HasContent()) {
            ++result.skipped;
            continue;
        }
        // The stored picture shows the inversion already: the flag alone.
        content->SetInvertedFlag(archive_text::to_bool(attribute(e, "inverted"), false));
        content->SetFlippedHorizontally(archive_text::to_bool(attribute(e, "flipped_horizontally"), false));
        content->SetFlippedVertically(archive_text::to_bool(attribute(e, "flipped_vertically"), false));
        content->SetLocked(archive_text::to_bool(attribute(e, "locked"), false));
        // Must come after the flags are set: the callback in load asks the content whether it is
        // inverted.
        if (!hash.isEmpty() && sourceFor)
            content->SetSourcePath(sourceFor(hash, *content));
        result.stencils.push_back({content, placement});
        lastSkipped = false;
    }
    // The opened stencil is the last line; when that one was left out no other is opened in its place.
    result.opened = archive_text::to_bool(stencils.attribute(QStringLiteral("opened")), false) &&
                    !lastSkipped && !result.stencils.empty();
    return result;
}

QString skipped_warning()
{
    return tr_qobject(QT_TRANSLATE_NOOP("QObject", "Some stencils of this artwork could not be restored."));
}

bool load(StencilsManagerInterface& manager, const QString& archivePath)
{
    QByteArray xml;
    if (!read_zip_entry(archivePath, QStringLiteral("artwork.xml"), xml))
        return false;
    QDomDocument document;
    if (!document.setContent(QString::fromUtf8(xml), false))
        return false;
    const QDomElement element = document.documentElement().firstChildElement(QStringLiteral("stencils"));
    // Returns before the manager is touched.
    if (element.isNull())
        return true;
    auto readEntry = [&archivePath](const QString& name, QByteArray* data) {
        // The size limit keeps an oversized entry from being read into memory; the stencil is then
        // skipped like one whose picture is missing.
        return read_zip_entry(archivePath, name, *data, kMaxPictureEntryBytes);
    };
    // A stencil whose library file has gone gets its source rebuilt in this process's stencil folder,
    // named by its hash; a file already there (the library's copy of a removed stencil) is used as is.
    auto sourceFor = [&manager](const QString& hash, StencilContent& content) -> QString {
        // Three sources in order: the library's file, a file already in the stencil folder, and a
        // picture rebuilt from the mask.
        const QString library = manager.LookUpLibraryFile(hash);
        if (!library.isEmpty())
            return library;
        const QString file = StencilCacheFolder::FileForHash(hash);
        if (file.isEmpty())
            return QString();
        if (QFileInfo(file).isFile())
            return file;
        // The mask is the inverse of the stored coverage. A stored 200 is 55 in the mask: without
        // the inversion flag it is turned back to 200, while with the flag the coverage before
        // inversion was 55, which the mask already holds.
        QImage coverage = content.GetMask()->copy();
        // The file holds the coverage before the inversion.
        if (!content.IsInverted())
            coverage.invertPixels(QImage::InvertRgb);
        // A failed save gives an empty path; the stencil itself is still restored.
        return coverage.save(file, "PNG", -1) ? file : QString();
    };
    const ReadResult result = read_element(element, readEntry, sourceFor);
    // Also called when no stencil could be read, so the manager ends up with what the archive
    // gave, even if that is nothing.
    manager.ReplaceFromArchive(result.stencils, result.opened);
    // One warning after the replacement, however many stencils were left out.
    if (result.skipped > 0)
        show_warning(skipped_warning());
    return true;
}

} // namespace stencils_archive
