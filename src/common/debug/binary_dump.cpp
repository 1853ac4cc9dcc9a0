/*
 * Writes an array as width, height and channel count in 4 bytes each, followed by the scalars. The
 * arguments are checked before the file is opened, and the scalar type then selects the
 * instantiation that reads the cells. A 3 x 2 array of four-channel bytes makes 12 + 24 = 36
 * bytes.
 */
#include "debug/array_dump_file.h"

#include <QDataStream>

namespace {

using array_dump_detail::dump_scalar;

// Every value in memory order, channels of an element together: floats as 4-byte floats, signed bytes
// widened to 4-byte integers, unsigned bytes as one byte, 32-bit integers as they are. Big-endian.
template <class T> void binary_dump_values(QDataStream& out, const DumpArray& array, std::int64_t elements)
{
    for (std::int64_t i = 0; i < elements; ++i) {
        for (int c = 0; c < array.channels; ++c) {
            // Cells may be wider than their channels; the bytes between are skipped and do not
            // reach the file.
            const T v = dump_scalar<T>(array, i, c);
            if constexpr (std::is_same<T, char>::value)
                out << qint32(v);
            else if constexpr (std::is_same<T, unsigned char>::value)
                out << quint8(v);
            else if constexpr (std::is_same<T, int>::value)
                out << qint32(v);
            else if constexpr (std::is_same<T, unsigned int>::value)
                out << quint32(v);
            else
                out << v;
        }
    }
}

} // namespace

void save_array_binary(const DumpArray& array, int width, int height, const QString& path)
{
    if (!array_dump_detail::dump_arguments_usable(array, width, height, path))
        return;
    array_dump_detail::DumpFile file(path);
    if (!file.Open())
        return;
    QDataStream out(file.Device());
    out.setByteOrder(QDataStream::BigEndian);
    // Without this QDataStream would write a float as 8 bytes.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << qint32(width) << qint32(height) << qint32(array.channels);
    // Widened before multiplying, so the product is not limited to int.
    const std::int64_t elements = std::int64_t(width) * height;
    // No default case is needed: a scalar of unknown size was refused by the check above.
    switch (array.scalar) {
    case DumpScalar::Int8:
        binary_dump_values<char>(out, array, elements);
        break;
    case DumpScalar::UInt8:
        binary_dump_values<unsigned char>(out, array, elements);
        break;
    case DumpScalar::Int32:
        binary_dump_values<int>(out, array, elements);
        break;
    case DumpScalar::UInt32:
        binary_dump_values<unsigned int>(out, array, elements);
        break;
    case DumpScalar::Float:
        binary_dump_values<float>(out, array, elements);
        break;
    }
    // The stream keeps its first error, so one look after the last value covers all writes.
    if (out.status() != QDataStream::Ok) {
        file.Fail(file.Device()->errorString());
        return;
    }
    file.Commit();
}
