/*
 * Pulls one named entry out of a zip archive into memory and judges entry names by their path
 * form. The lookup walks the archive's directory from the first entry and hands each match to the
 * reader, which works on whichever entry the walk stands on. The name check is separate: the
 * lookup doesn't call it.
 */
#include "files/zip_entries.h"

#include <QStringList>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Reads the current entry; false for a zip error, a stated size over the limit or a short read.
bool read_current_entry(QuaZip& zip, const QuaZipFileInfo64& info, QByteArray& data, std::int64_t limit)
{
    if (info.uncompressedSize > quint64(limit) || info.uncompressedSize > quint64(0x7FFFFFFF))
        return false;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly) || file.getZipError() != UNZ_OK)
        return false;
    // Read in pieces up to the stated size plus one byte, so a lying header cannot make us read more.
    QByteArray bytes;
    // For a stated size of 10 the cap is 11: an eleventh byte proves the header wrong and fails
    // the read.
    const qint64 cap = qint64(info.uncompressedSize) + 1;
    char buffer[65536];
    bool ok = true;
    while (bytes.size() < cap) {
        const qint64 n = file.read(buffer, qMin<qint64>(qint64(sizeof buffer), cap - bytes.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buffer, int(n));
    }
    if (bytes.size() > qint64(info.uncompressedSize))
        ok = false;
    data = bytes;
    if (file.getZipError() != UNZ_OK || !file.atEnd())
        ok = false;
    file.close();
    // Closing is when the checksum of a fully read entry is compared, so the error is asked for
    // again.
    if (file.getZipError() != UNZ_OK)
        ok = false;
    return ok;
}

} // namespace

bool read_zip_entry(const QString& archive_path, const QString& entry_name, QByteArray& data,
                    std::int64_t size_limit)
{
    QuaZip zip(archive_path);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    if (!zip.goToFirstFile()) {
        zip.close();
        return false;
    }
    bool result = false;
    bool failed = false;
    do {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            failed = true;
            break;
        }
        if (info.name == entry_name) {
            if (!read_current_entry(zip, info, data, size_limit)) {
                failed = true;
                break;
            }
            // The walk goes on after a match, so a later duplicate that fails to read also fails
            // the call.
            result = true;
        }
    } while (zip.goToNextFile());
    // The walk ends alike at the last entry and on an error; only the code tells them apart, and
    // closing would overwrite it.
    const bool zip_error = zip.getZipError() != UNZ_OK;
    zip.close();
    return result && !failed && !zip_error;
}

bool is_unsafe_entry_name(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() > 1 && name[1] == QLatin1Char(':')))
        return true;
    // Whole parts are compared: "x\..\y" is refused, "a..b" passes.
    const QStringList parts =
        QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}
