#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <memory>

class QuaZip;
class QuaZipFile;

// Reads the device to its end into *data, growing with what arrives (expected bytes reserved first);
// false when it holds more than max_size bytes, of which no more than max_size + 1 are read.
bool read_capped(QIODevice* device, qint64 expected, qint64 max_size, QByteArray* data);
// Called at the start of every read_capped, in the reading thread; tests make it throw std::bad_alloc.
void set_read_capped_hook_for_test(std::function<void()> hook);

// Reads the entry of the archive whose name equals the given one exactly (a later one of the same name
// wins) into *data. False when the archive or entry can't be read, or when the entry holds more than
// max_size bytes (its declared size is checked first, and no more than max_size + 1 bytes are inflated).
bool read_archive_entry(const QString& archivePath, const QString& entryName, QByteArray* data,
                        qint64 max_size);

// Raw deflate (no zlib header, window bits -15, memory level 8, default strategy) of the data at a zlib
// level, with the CRC-32 of the data; the form zip entries store.
QByteArray deflate_raw(const QByteArray& data, int level, quint32* crc);

// A zip archive written into a temporary file beside the target, which replaces the target only when
// Commit succeeds. Until then the target keeps its old contents; destroying the writer without a
// commit removes the temporary file. Entry names are UTF-8.
class ArchiveSaveFile {
public:
    explicit ArchiveSaveFile(const QString& path);
    ~ArchiveSaveFile();
    ArchiveSaveFile(const ArchiveSaveFile&) = delete;
    ArchiveSaveFile& operator=(const ArchiveSaveFile&) = delete;

    // Creates the temporary file and opens the archive on it; false when either fails.
    bool Open();
    QuaZip* GetZip() { return mpZip.get(); }
    // Opens a deflated entry (level 1 .. 9, or -1 for zlib's default) on the writer's one entry file.
    bool OpenEntry(const QString& name, int level);
    QuaZipFile* GetEntry() { return mpEntry.get(); }
    // Closes the open entry; false when the archive reports an error.
    bool CloseEntry();
    // Writes a whole entry whose deflated bytes were made beforehand (deflate_raw): the compression can
    // then run on other threads while the entries are still written in order.
    bool WriteDeflatedEntry(const QString& name, int level, const QByteArray& deflated, quint32 crc,
                            qint64 uncompressedSize);
    // Sets the comment, closes the archive and renames the temporary file over the target; false (and
    // the target unchanged) when any of it fails.
    bool Commit(const QString& comment);
    // After a failure: the system's reason for it ("No space left on device"), empty when it named none.
    QString Reason();

private:
    QSaveFile mFile;
    std::unique_ptr<QuaZip> mpZip;
    std::unique_ptr<QuaZipFile> mpEntry;
    bool mCommitted = false;
    QString mReason;
};
