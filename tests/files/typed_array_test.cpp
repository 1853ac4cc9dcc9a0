/*
 * Exercises the typed array writer and reader on in-memory QBuffer devices, so nothing touches the
 * disk. A file is a four-character tag, a big-endian 32-bit count and then the values. What the
 * writer produces is compared with bytes spelled out by hand and with the output of a QDataStream,
 * and the reader is also fed files built by that stream, so a mistake shared by writer and reader
 * cannot hide in a round trip. Destinations start filled with a marker such as 9, which tells a
 * stored element from an untouched one.
 */
#include "files/typed_array.h"

#include <QBuffer>
#include <QDataStream>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

QByteArray bytes_of(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

template <class T> QByteArray written(const std::vector<T>& values)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write_typed_array<T>(&buffer, values.data(), int(values.size()));
    return buffer.data();
}

// A typed array file with the given tag and count, the values written by Qt's own stream.
template <class Stored> QByteArray file_of(const char* tag, int count, const std::vector<Stored>& values)
{
    QByteArray out(tag, 4);
    QBuffer buffer(&out);
    // Append starts behind the tag; from position 0 the count would overwrite it.
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    QDataStream stream(&buffer);
    // The stream writes float and double alike at its set precision, so the width has to follow
    // the stored type: 8 bytes for double, 4 for float. Integers are not affected.
    stream.setFloatingPointPrecision(sizeof(Stored) == 8 ? QDataStream::DoublePrecision
                                                         : QDataStream::SinglePrecision);
    // Written as given, not taken from the number of values, so a test can promise more than
    // follows or give a negative count.
    stream << qint32(count);
    for (const Stored& v : values)
        stream << v;
    return out;
}

template <class T>
int read_into(const QByteArray& data, std::vector<T>* destination, qint64* position = nullptr)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // The capacity is the vector's size, not its reserved storage. If the reader throws, the
    // position is not set.
    const int count = read_typed_array<T>(&buffer, destination->data(), qint64(destination->size()));
    if (position)
        *position = buffer.pos();
    return count;
}

} // namespace

TEST(TypedArray, WritesTheFormatByteForByte)
{
    EXPECT_EQ(written<float>({1.0f}), QByteArray("FL_4") + bytes_of({0, 0, 0, 1, 0x3f, 0x80, 0, 0}));
    EXPECT_EQ(written<unsigned char>({0, 255}), QByteArray("UCHA") + bytes_of({0, 0, 0, 2, 0, 0xff}));
    EXPECT_EQ(written<int>({-2}), QByteArray("INTE") + bytes_of({0, 0, 0, 1, 0xff, 0xff, 0xff, 0xfe}));
    EXPECT_EQ(written<float>({}), QByteArray("FL_4") + bytes_of({0, 0, 0, 0}));
}

TEST(TypedArray, RoundTripsLargeArraysExactly)
{
    // More than one conversion chunk, with values that catch byte-order and sign slips.
    std::vector<float> floats(200003);
    std::vector<unsigned char> bytes(floats.size());
    for (std::size_t i = 0; i < floats.size(); ++i) {
        floats[i] = float(i) * -0.37f + 1e-30f * float(i % 7);
        // 131 is odd, so the low byte runs through all 256 values before it repeats.
        bytes[i] = static_cast<unsigned char>(i * 131);
    }
    std::vector<float> floatsBack(floats.size(), -9.0f);
    std::vector<unsigned char> bytesBack(bytes.size(), 7);
    qint64 end = 0;
    EXPECT_EQ(read_into(written(floats), &floatsBack, &end), int(floats.size()));
    // 8 bytes of tag and count, then 4 a value: 8 + 200003 * 4 = 800020.
    EXPECT_EQ(end, 8 + qint64(floats.size()) * 4);
    EXPECT_EQ(std::memcmp(floats.data(), floatsBack.data(), floats.size() * 4), 0);
    EXPECT_EQ(read_into(written(bytes), &bytesBack), int(bytes.size()));
    EXPECT_EQ(bytes, bytesBack);
    // The bytes are those of Qt's big-endian data stream.
    EXPECT_EQ(written(floats), file_of<float>("FL_4", int(floats.size()), floats));
}

TEST(TypedArray, ConvertsStoredKindsToTheDestination)
{
    std::vector<unsigned char> b(3, 9);
    // An integer keeps its low byte: 257 is 0x101 and gives 1, -1 gives 255.
    EXPECT_EQ(read_into(file_of<qint32>("INTE", 3, {257, -1, 65}), &b), 3);
    EXPECT_EQ(b, (std::vector<unsigned char>{1, 255, 65}));
    // A float drops its fraction first, then keeps the low byte: 300.7 becomes 300 and 300 - 256 =
    // 44; -1.5 becomes -1 and so 255.
    EXPECT_EQ(read_into(file_of<float>("FL_4", 3, {2.9f, 300.7f, -1.5f}), &b), 3);
    EXPECT_EQ(b, (std::vector<unsigned char>{2, 44, 255}));

    std::vector<float> f(3, 9.0f);
    EXPECT_EQ(read_into(file_of<double>("FLOA", 3, {0.1, -2.5, 1e300}), &f), 3);
    EXPECT_EQ(f[0], float(0.1));
    EXPECT_EQ(f[1], -2.5f);
    EXPECT_EQ(f[2], 0.0f) << "a value beyond float is not finite and becomes 0";
    EXPECT_EQ(read_into(file_of<quint8>("UCHA", 2, {0, 255}), &f), 2);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 255.0f);

    std::vector<int> n(2, 9);
    // The fraction is cut towards zero: -3.9 gives -3, not -4.
    EXPECT_EQ(read_into(file_of<float>("FL_4", 2, {-3.9f, 7.9f}), &n), 2);
    EXPECT_EQ(n, (std::vector<int>{-3, 7}));
}

TEST(TypedArray, NonFiniteFloatsBecomeZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> f(4, 9.0f);
    EXPECT_EQ(read_into(file_of<float>("FL_4", 4, {std::nanf(""), inf, -inf, 0.5f}), &f), 4);
    EXPECT_EQ(f, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f}));
    std::vector<unsigned char> b(1, 9);
    // C++ leaves the conversion of NaN to an integer undefined, so the zero has to be in place
    // before the value is narrowed.
    EXPECT_EQ(read_into(file_of<float>("FL_4", 1, {std::nanf("")}), &b), 1);
    EXPECT_EQ(b[0], 0);
}

TEST(TypedArray, UnknownTagsAndEmptyCountsStoreNothing)
{
    struct Case {
        const char* tag;
        int count;
    };
    // Tags are case-sensitive, so inte is unknown. The count is still returned as read, even -5,
    // although no element is stored.
    for (const Case c : {Case{"inte", 2}, Case{"XYZW", 2}, Case{"FL_4", 0}, Case{"FL_4", -5}}) {
        std::vector<float> f(2, 9.0f);
        qint64 end = 0;
        EXPECT_EQ(read_into(file_of<float>(c.tag, c.count, {1.0f, 2.0f}), &f, &end), c.count) << c.tag;
        EXPECT_EQ(f, (std::vector<float>{9.0f, 9.0f})) << c.tag;
        EXPECT_EQ(end, 8) << "nothing is read after the header";
    }
}

TEST(TypedArray, NeverStoresBeyondTheCapacity)
{
    // A count larger than the map: the surplus is read and dropped, the entry ends read through.
    std::vector<float> f(3, 9.0f);
    // The storage has room for all five values, yet the capacity passed on is the size, 3.
    f.reserve(8);
    qint64 end = 0;
    EXPECT_EQ(read_into(file_of<float>("FL_4", 5, {1, 2, 3, 4, 5}), &f, &end), 5);
    EXPECT_EQ(f, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(end, 8 + 5 * 4);
}

TEST(TypedArray, TruncatedFilesFailWithTheirTexts)
{
    struct Case {
        QByteArray data;
        const char* message;
    };
    const Case cases[] = {
        {QByteArray("FL_"), "Invalid read."},
        {QByteArray("FL_4") + bytes_of({0, 0}), "Invalid read."},
        // A count that promises more than the entry holds (also a hostile 2^31 - 1).
        {file_of<float>("FL_4", 4, {1, 2, 3}), "Incomplete data read."},
        {file_of<float>("FL_4", 2147483647, {1}), "Incomplete data read."},
    };
    for (const Case& c : cases) {
        std::vector<float> f(4, 9.0f);
        QBuffer buffer;
        buffer.setData(c.data);
        buffer.open(QIODevice::ReadOnly);
        try {
            read_typed_array<float>(&buffer, f.data(), 4);
            ADD_FAILURE() << "no error for " << c.data.size() << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(buffer.atEnd()) << "the entry is left at its end";
    }
}

TEST(TypedArray, ReportsADeviceThatRefusesBytes)
{
    QBuffer buffer;
    // A buffer opened for reading accepts no bytes, which makes the very first write fail.
    buffer.open(QIODevice::ReadOnly);
    const float one = 1.0f;
    EXPECT_THROW(write_typed_array<float>(&buffer, &one, 1), std::runtime_error);
}
