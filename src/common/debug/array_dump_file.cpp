#include "debug/array_dump_file.h"

#include "core/array_limits.h"
#include "core/dbg.h"
#include "core/platform_paths.h"

#include <QDir>
#include <QFileInfo>

std::size_t DumpScalar::Size(Enum scalar)
{
    switch (scalar) {
    case Int8:
    case UInt8:
        return 1;
    case Int32:
    case UInt32:
    case Float:
        return 4;
    }
    return 0;
}

QString debug_dump_folder()
{
    return user_data_path() + QStringLiteral("/Debug");
}

QString debug_dump_path(const QString& path)
{
    if (!path.isEmpty() && QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(debug_dump_folder() + QLatin1Char('/') + path);
}

namespace array_dump_detail {

void warn_dump_not_written(const QString& path, const QString& reason)
{
    print_warning(QStringLiteral("Debug dump '%1' not written: %2").arg(path, reason));
}

bool dump_arguments_usable(const DumpArray& array, int width, int height, const QString& path)
{
    if (!array.start) {
        warn_dump_not_written(path, QStringLiteral("no data"));
        return false;
    }
    if (width < 0 || height < 0) {
        warn_dump_not_written(path, QStringLiteral("negative size %1 x %2").arg(width).arg(height));
        return false;
    }
    const std::size_t scalarBytes = DumpScalar::Size(array.scalar);
    if (scalarBytes == 0 || array.channels < 1 || array.channels > 4 ||
        array.elementBytes < scalarBytes * std::size_t(array.channels)) {
        warn_dump_not_written(path, QStringLiteral("unknown array layout"));
        return false;
    }
    // 64-bit: the product of two ints outgrows 32 bits long before it outgrows memory.
    const std::uint64_t elements = std::uint64_t(width) * std::uint64_t(height);
    if (elements > kMaxArrayLength) {
        warn_dump_not_written(
            path, QStringLiteral("%1 x %2 elements are more than an array may hold").arg(width).arg(height));
        return false;
    }
    return true;
}

DumpFile::DumpFile(const QString& path)
    : mPath(debug_dump_path(path)), mFile(mPath), mRelative(path.isEmpty() || QDir::isRelativePath(path))
{
    // Written where the renamed file will be: if the folder refuses that, the dump fails instead of
    // writing the file in place.
    mFile.setDirectWriteFallback(false);
}

bool DumpFile::Open()
{
    // The Debug folder is the program's own: its folders are made on demand.
    if (mRelative)
        QDir().mkpath(QFileInfo(mPath).absolutePath());
    if (!mFile.open(QIODevice::WriteOnly)) {
        warn_dump_not_written(mPath, mFile.errorString());
        return false;
    }
    return true;
}

void DumpFile::Commit()
{
    if (!mFile.commit())
        warn_dump_not_written(mPath, mFile.errorString());
}

void DumpFile::Fail(const QString& reason)
{
    mFile.cancelWriting(); // the temporary file goes with mFile
    warn_dump_not_written(mPath, reason);
}

} // namespace array_dump_detail
