// The .dat reader on arbitrary bytes, into maps of a few sizes.
#include "files/typed_array.h"

#include <QBuffer>

#include <cstdint>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    for (qint64 capacity : {0, 1, 64}) {
        // One element more than the reader is told of, so data() points at real storage even for
        // capacity 0.
        std::vector<float> floats(std::size_t(capacity) + 1);
        std::vector<unsigned char> chars(std::size_t(capacity) + 1);
        QBuffer a;
        a.setData(bytes);
        a.open(QIODevice::ReadOnly);
        // A std::runtime_error counts as a refused input; an exception of another type leaves the
        // function and ends the run.
        try {
            read_typed_array<float>(&a, floats.data(), capacity);
        } catch (const std::runtime_error&) {
        }
        // A buffer of its own, because the first read has moved the position of the other.
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        try {
            read_typed_array<unsigned char>(&b, chars.data(), capacity);
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
