#pragma once

// What the three array dumps share: the checks before an array is read, the reading of one scalar and
// the file that is written under a temporary name and renamed over the old one when complete.

#include "debug/array_dump.h"

#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <cstring>

namespace array_dump_detail {

// One "WARNING: " line for a dump that writes no file.
void warn_dump_not_written(const QString& path, const QString& reason);

// False, after one warning, when the array must not be read: no data, a negative size, a layout that is
// not one of the dumps' kinds, or more elements than an array may hold. Zero sizes are fine.
bool dump_arguments_usable(const DumpArray& array, int width, int height, const QString& path);

// Scalar `channel` of element `element`; copied out, so that any cell size and alignment reads safely.
template <class T> T dump_scalar(const DumpArray& array, std::int64_t element, int channel)
{
    const auto* p = static_cast<const unsigned char*>(array.start) +
                    std::size_t(element) * array.elementBytes + std::size_t(channel) * sizeof(T);
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// The file of one dump. A relative path lies in the Debug folder, which is created when missing; the
// folders of an absolute path must exist. Nothing replaces an existing file until Commit succeeds.
class DumpFile {
public:
    explicit DumpFile(const QString& path);
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    // False, after one warning, when the file cannot be created.
    bool Open();
    QSaveFile* Device() { return &mFile; }
    const QString& Path() const { return mPath; }
    // Renames the finished file over the old one; one warning when that or an earlier write failed.
    void Commit();
    // Drops the unfinished file with one warning giving the reason.
    void Fail(const QString& reason);

private:
    QString mPath;
    QSaveFile mFile;
    bool mRelative = false;
};

} // namespace array_dump_detail
