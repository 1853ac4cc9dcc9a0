/*
 * Stores arrays of numbers on a QIODevice as a four-byte tag, a big-endian count and big-endian
 * elements, and reads them back. Writing takes the tag from tag_of and passes the elements through
 * encode; reading parses the tag and lets decode turn the stored type into the caller's type by
 * way of convert_int or convert_real. Both directions work in chunks, so the buffer stays bounded
 * however large the count is. They start at the device's current position and do not seek.
 */
#include "files/typed_array.h"

#include <QIODevice>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Elements go through a buffer of this many bytes, converted in bulk instead of one stream call each.
constexpr qint64 kChunkBytes = 1 << 18;

struct Tag {
    enum Enum { INTE, UCHA, FL_4, FLOA, UNKNOWN };
};

// A type without a specialisation gets a null tag, which makes write_typed_array throw before any
// byte goes out.
template <class T> const char* tag_of()
{
    return nullptr;
}
template <> const char* tag_of<float>()
{
    return "FL_4";
}
template <> const char* tag_of<unsigned char>()
{
    return "UCHA";
}
template <> const char* tag_of<int>()
{
    return "INTE";
}

Tag::Enum parse_tag(const char* t)
{
    if (std::memcmp(t, "INTE", 4) == 0)
        return Tag::INTE;
    if (std::memcmp(t, "UCHA", 4) == 0)
        return Tag::UCHA;
    if (std::memcmp(t, "FL_4", 4) == 0)
        return Tag::FL_4;
    if (std::memcmp(t, "FLOA", 4) == 0)
        return Tag::FLOA;
    return Tag::UNKNOWN;
}

// Bytes per element as stored, which can differ from sizeof(T): FLOA takes 8 even when the
// destination holds floats.
int element_size(Tag::Enum tag)
{
    switch (tag) {
    case Tag::UCHA:
        return 1;
    case Tag::FLOA:
        return 8;
    default:
        return 4;
    }
}

std::uint32_t load_be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint64_t load_be64(const unsigned char* p)
{
    return (std::uint64_t(load_be32(p)) << 32) | load_be32(p + 4);
}

void store_be32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Truncation toward zero into 32 bits; NaN gives 0 and values beyond the range the nearest end.
std::int32_t truncate_to_int(double v)
{
    // NaN is the only value unequal to itself. These tests must come before the cast, because
    // converting NaN or an out-of-range double to an integer is undefined.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

template <class T> T convert_int(std::int32_t v);
template <> float convert_int<float>(std::int32_t v)
{
    return float(v);
}
template <> unsigned char convert_int<unsigned char>(std::int32_t v)
{
    // Keeps the low eight bits instead of clamping: 300 becomes 44 and -1 becomes 255.
    return static_cast<unsigned char>(v & 0xff);
}
template <> int convert_int<int>(std::int32_t v)
{
    return v;
}

template <class T> T convert_real(double v);
// Values that are not finite as a float (NaN, infinities, doubles beyond its range) must not enter the
// simulation.
template <> float convert_real<float>(double v)
{
    // The range is tested while the value is still a double: 1e39 is finite there but beyond any
    // float, so it gives 0.
    return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : 0.0f;
}
template <> unsigned char convert_real<unsigned char>(double v)
{
    // Truncates first, then wraps: 300.7 goes to 300 and then 44, -1.5 to -1 and then 255.
    return static_cast<unsigned char>(std::uint32_t(truncate_to_int(v)) & 0xffu);
}
template <> int convert_real<int>(double v)
{
    return truncate_to_int(v);
}

template <class T> T decode(Tag::Enum tag, const unsigned char* p)
{
    switch (tag) {
    case Tag::INTE:
        return convert_int<T>(std::int32_t(load_be32(p)));
    case Tag::UCHA:
        return convert_int<T>(std::int32_t(*p));
    case Tag::FL_4: {
        const std::uint32_t bits = load_be32(p);
        float f;
        // Copies the bit pattern; widening to double is exact, so a finite FL_4 value reaches a
        // float destination unchanged.
        std::memcpy(&f, &bits, 4);
        return convert_real<T>(double(f));
    }
    case Tag::FLOA: {
        const std::uint64_t bits = load_be64(p);
        double d;
        std::memcpy(&d, &bits, 8);
        return convert_real<T>(d);
    }
    default:
        return T();
    }
}

template <class T> void encode(const T& v, unsigned char* p);
template <> void encode<float>(const float& v, unsigned char* p)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    store_be32(p, bits);
}
template <> void encode<unsigned char>(const unsigned char& v, unsigned char* p)
{
    *p = v;
}
template <> void encode<int>(const int& v, unsigned char* p)
{
    store_be32(p, std::uint32_t(v));
}

void write_all(QIODevice* device, const unsigned char* data, qint64 size)
{
    // A short write and the -1 of a failed one both differ from size, so either throws.
    if (device->write(reinterpret_cast<const char*>(data), size) != size)
        throw std::runtime_error("Write error.");
}

} // namespace

template <class T> void write_typed_array(QIODevice* device, const T* source, int count)
{
    const char* tag = tag_of<T>();
    if (!tag)
        throw std::runtime_error("invalid type id enum");
    unsigned char header[8];
    std::memcpy(header, tag, 4);
    store_be32(header + 4, std::uint32_t(count));
    write_all(device, header, 8);
    if (count <= 0)
        return;
    const qint64 size = sizeof(T) == 1 ? 1 : 4;
    // 262144 bytes hold 65536 four-byte elements; a smaller array gets a buffer of just its own
    // size.
    const qint64 perChunk = kChunkBytes / size;
    std::vector<unsigned char> buffer(std::size_t(std::min<qint64>(perChunk, count) * size));
    for (qint64 start = 0; start < count; start += perChunk) {
        const qint64 n = std::min<qint64>(perChunk, count - start);
        for (qint64 i = 0; i < n; ++i)
            encode<T>(source[start + i], buffer.data() + i * size);
        write_all(device, buffer.data(), n * size);
    }
}

template <class T> int read_typed_array(QIODevice* device, T* destination, qint64 capacity)
{
    char header[8];
    if (device->read(header, 4) != 4)
        throw std::runtime_error("Invalid read.");
    if (device->read(header + 4, 4) != 4)
        throw std::runtime_error("Invalid read.");
    const int count = int(load_be32(reinterpret_cast<const unsigned char*>(header + 4)));
    const Tag::Enum tag = parse_tag(header);
    // Without a known element size nothing can be skipped, so the device stays just behind the
    // header.
    if (tag == Tag::UNKNOWN || count <= 0)
        return count;
    const qint64 size = element_size(tag);
    const qint64 perChunk = kChunkBytes / size;
    std::vector<unsigned char> buffer(std::size_t(std::min<qint64>(perChunk, count) * size));
    for (qint64 start = 0; start < count; start += perChunk) {
        const qint64 n = std::min<qint64>(perChunk, count - start);
        qint64 got = 0;
        // A device may deliver fewer bytes than asked for; the loop goes on until the chunk is
        // whole, so decoding never meets half an element.
        while (got < n * size) {
            const qint64 r = device->read(reinterpret_cast<char*>(buffer.data()) + got, n * size - got);
            if (r <= 0)
                throw std::runtime_error("Incomplete data read.");
            got += r;
        }
        // Elements past capacity are still consumed, which leaves the device behind the array.
        // With capacity 100 and a count of 250 the single chunk stores 100; in a chunk that starts
        // past capacity the difference is negative and the max turns it into 0.
        const qint64 stored = std::max<qint64>(0, std::min<qint64>(n, capacity - start));
        for (qint64 i = 0; i < stored; ++i)
            destination[start + i] = decode<T>(tag, buffer.data() + i * size);
    }
    return count;
}

// The template bodies live in this source, so other sources can link just these three element
// types, matching the extern declarations in the header.
template void write_typed_array<float>(QIODevice*, const float*, int);
template void write_typed_array<unsigned char>(QIODevice*, const unsigned char*, int);
template void write_typed_array<int>(QIODevice*, const int*, int);
template int read_typed_array<float>(QIODevice*, float*, qint64);
template int read_typed_array<unsigned char>(QIODevice*, unsigned char*, qint64);
template int read_typed_array<int>(QIODevice*, int*, qint64);
