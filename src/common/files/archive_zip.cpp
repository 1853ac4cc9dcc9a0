/*
 * Reads zip entries under a size limit and writes new archives through a temporary save file.
 * Reading scans the archive for a name and passes the entry to read_capped, which stops at the
 * limit whatever size was declared. Writing needs Open first, then entries one after another,
 * either through OpenEntry and CloseEntry or ready-made from deflate_raw through
 * WriteDeflatedEntry, and Commit last. A writer destroyed before a successful Commit cancels the
 * save.
 */
#include "files/archive_zip.h"

#include "core/file_utils.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

#include <zlib.h>

#include <algorithm>
#include <new>
#include <utility>

namespace {

QMutex& read_hook_mutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<void()>& read_hook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void set_read_capped_hook_for_test(std::function<void()> hook)
{
    QMutexLocker lock(&read_hook_mutex());
    read_hook() = std::move(hook);
}

bool read_capped(QIODevice* device, qint64 expected, qint64 max_size, QByteArray* data)
{
    // The hook is copied under the lock and called after it is released, so it may throw or take
    // its time without blocking other readers.
    std::function<void()> hook;
    {
        QMutexLocker lock(&read_hook_mutex());
        hook = read_hook();
    }
    if (hook)
        hook();
    // A declared size may lie; it only sizes the first allocation, never beyond the cap.
    QByteArray out;
    // Limiting the reserve to 1 GiB plus one byte keeps the value within int.
    out.reserve(
        int(std::min<qint64>(std::max<qint64>(expected, 0), std::min<qint64>(max_size, 1 << 30)) + 1));
    char chunk[65536];
    while (true) {
        const qint64 n = device->read(chunk, sizeof chunk);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        // Tested before the append, so the buffer never grows past max_size.
        if (qint64(out.size()) + n > max_size)
            return false;
        out.append(chunk, int(n));
    }
    *data = std::move(out);
    return true;
}

bool read_archive_entry(const QString& archivePath, const QString& entryName, QByteArray* data,
                        qint64 max_size)
{
    QuaZip zip(archivePath);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    bool found = false;
    bool ok = true;
    QuaZipFile file(&zip);
    // The scan goes on after a match, which is how a later entry of the same name replaces an
    // earlier one. If that later entry fails, the result is false although *data already holds the
    // earlier bytes.
    for (bool more = zip.goToFirstFile(); more && ok; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            ok = false;
            break;
        }
        if (info.name != entryName)
            continue;
        if (qint64(info.uncompressedSize) > max_size || !file.open(QIODevice::ReadOnly)) {
            ok = false;
            break;
        }
        QByteArray bytes;
        const bool complete = read_capped(&file, qint64(info.uncompressedSize), max_size, &bytes) &&
                              file.atEnd() && file.getZipError() == UNZ_OK;
        // The CRC is compared when the entry is closed, so the error has to be looked at again
        // after this.
        file.close();
        if (!complete || file.getZipError() != UNZ_OK) {
            ok = false;
            break;
        }
        *data = std::move(bytes);
        found = true;
    }
    if (zip.getZipError() != UNZ_OK)
        ok = false;
    zip.close();
    return ok && found && zip.getZipError() == UNZ_OK;
}

QByteArray deflate_raw(const QByteArray& data, int level, quint32* crc)
{
    *crc = quint32(
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    QByteArray out;
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // the stream.
    out.resize(int(deflateBound(&zs, uLong(data.size()))));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int result = deflate(&zs, Z_FINISH);
    // Taken before deflateEnd releases the stream.
    const uLong written = zs.total_out;
    deflateEnd(&zs);
    if (result != Z_STREAM_END)
        throw std::bad_alloc();
    out.resize(int(written));
    return out;
}

ArchiveSaveFile::ArchiveSaveFile(const QString& path) : mFile(path) {}

ArchiveSaveFile::~ArchiveSaveFile()
{
    if (!mCommitted)
        mFile.cancelWriting();
    // The archive no longer closes the file (auto-close is off), so the order is free.
    if (mpEntry && mpEntry->isOpen())
        mpEntry->close();
    // The entry file works through the archive object, so it is destroyed first.
    mpEntry.reset();
    if (mpZip && mpZip->isOpen())
        mpZip->close();
    mpZip.reset();
}

bool ArchiveSaveFile::Open()
{
    if (!mFile.open(QIODevice::WriteOnly))
        return false;
    mpZip = std::make_unique<QuaZip>(&mFile);
    // Closing the archive must leave the save file open, since Commit still has to finish it.
    mpZip->setAutoClose(false);
    mpZip->setFileNameCodec("UTF-8");
    if (!mpZip->open(QuaZip::mdCreate))
        return false;
    // Created last, so a non-null entry file tells the other methods that Open succeeded.
    mpEntry = std::make_unique<QuaZipFile>(mpZip.get());
    return true;
}

bool ArchiveSaveFile::OpenEntry(const QString& name, int level)
{
    if (!mpEntry)
        return false;
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime::currentDateTime();
    return mpEntry->open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, level);
}

bool ArchiveSaveFile::CloseEntry()
{
    if (!mpEntry || !mpEntry->isOpen())
        return false;
    mpEntry->close();
    return mpEntry->getZipError() == ZIP_OK && mpZip->getZipError() == ZIP_OK;
}

bool ArchiveSaveFile::WriteDeflatedEntry(const QString& name, int level, const QByteArray& deflated,
                                         quint32 crc, qint64 uncompressedSize)
{
    if (!mpEntry)
        return false;
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime::currentDateTime();
    // A raw entry is stored as given, so the archive cannot work out the original size or CRC;
    // both must come from the caller and match the data before compression.
    info.uncompressedSize = quint64(uncompressedSize);
    if (!mpEntry->open(QIODevice::WriteOnly, info, nullptr, crc, Z_DEFLATED, level, true))
        return false;
    if (mpEntry->write(deflated) != deflated.size()) {
        mpEntry->close();
        return false;
    }
    return CloseEntry();
}

// Refuses while an entry is open, so CloseEntry has to come first.
bool ArchiveSaveFile::Commit(const QString& comment)
{
    if (!mpZip || (mpEntry && mpEntry->isOpen()))
        return false;
    // Must precede the close, which writes the comment with the archive's directory.
    mpZip->setComment(comment);
    mpZip->close();
    if (mpZip->getZipError() != ZIP_OK)
        return false;
    if (!commit_save_file(mFile, &mReason))
        return false;
    mCommitted = true;
    return true;
}

// The reason kept by a failed commit comes first; for earlier failures the save file itself is
// asked.
QString ArchiveSaveFile::Reason()
{
    if (!mReason.isEmpty())
        return mReason;
    if (mCommitted)
        return QString();
    return write_refusal(mFile);
}
