#include "debug/array_dump_file.h"

#include <QTextStream>

namespace {

using array_dump_detail::dump_scalar;

// Bytes are written as numbers, never as characters.
template <class T> void text_dump_value(QTextStream& out, T v)
{
    if constexpr (std::is_same<T, char>::value || std::is_same<T, unsigned char>::value)
        out << int(v);
    else
        out << v;
}

// One line per row, every value followed by a blank; the channels of an element are followed by one
// more blank, so that elements stand apart. Stream defaults: six significant digits, the C locale.
template <class T> void text_dump_rows(QTextStream& out, const DumpArray& array, int width, int height)
{
    const int n = array.channels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::int64_t i = std::int64_t(y) * width + x;
            for (int c = 0; c < n; ++c) {
                text_dump_value(out, dump_scalar<T>(array, i, c));
                out << ' ';
            }
            if (n > 1)
                out << ' ';
        }
        out << '\n';
    }
}

} // namespace

void save_array_text(const DumpArray& array, int width, int height, const QString& path)
{
    if (!array_dump_detail::dump_arguments_usable(array, width, height, path))
        return;
    array_dump_detail::DumpFile file(path);
    if (!file.Open())
        return;
    QTextStream out(file.Device());
    switch (array.scalar) {
    case DumpScalar::Int8:
        text_dump_rows<char>(out, array, width, height);
        break;
    case DumpScalar::UInt8:
        text_dump_rows<unsigned char>(out, array, width, height);
        break;
    case DumpScalar::Int32:
        text_dump_rows<int>(out, array, width, height);
        break;
    case DumpScalar::UInt32:
        text_dump_rows<unsigned int>(out, array, width, height);
        break;
    case DumpScalar::Float:
        text_dump_rows<float>(out, array, width, height);
        break;
    }
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.Fail(file.Device()->errorString());
        return;
    }
    file.Commit();
}
