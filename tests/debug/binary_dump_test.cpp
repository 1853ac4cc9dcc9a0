/*
 * Dumps small arrays to a binary file, reads it back and compares its size and bytes with hex
 * text. The file is a big-endian header of width, height and channel count, twelve bytes in all,
 * followed by the values with no padding. Each test uses one path in its own temporary folder,
 * often for several dumps, so a check has to read the file after the dump it belongs to and relies
 * on that dump replacing what was there.
 */
#include "debug/array_dump.h"
#include "model/fluid/fluid_layer_traits.h"

#include "dump_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using dump_test::file_bytes;
using dump_test::hex_bytes;

// The folder is deleted with this object, so the object has to outlive each read of the file.
struct BinaryDumpDir {
    QTemporaryDir dir;
    QString Path() const { return dir.filePath("array.bin"); }
};

} // namespace

TEST(BinaryDump, HeaderThenValuesInMemoryOrder)
{
    BinaryDumpDir d;
    ASSERT_TRUE(d.dir.isValid());
    const std::vector<float> one(6, 0.0f);
    save_array_binary<float, 1>(one.data(), 3, 2, d.Path());
    const QByteArray a = file_bytes(d.Path());
    // 36 bytes: a header of 12 and six floats of 4.
    ASSERT_EQ(a.size(), 36);
    EXPECT_EQ(a.left(12), hex_bytes("000000030000000200000001"));

    // Three channels: element (0, 0) channels 0, 1, 2 first, then element (1, 0).
    std::vector<float> three(18);
    for (std::size_t i = 0; i < three.size(); ++i)
        three[i] = float(i);
    save_array_binary<float, 3>(three.data(), 3, 2, d.Path());
    const QByteArray b = file_bytes(d.Path());
    ASSERT_EQ(b.size(), 84);
    EXPECT_EQ(b.left(12), hex_bytes("000000030000000200000003"));
    // The fourth value is 3, channel 0 of element (1, 0). A file written plane by plane would show
    // 0, 3, 6, 9 here.
    EXPECT_EQ(b.mid(12, 16), hex_bytes("00000000"
                                       "3F800000"
                                       "40000000"
                                       "40400000"));
    EXPECT_EQ(b.right(4), hex_bytes("41880000")); // 17
}

// Each scalar in its fixed encoding, big-endian: floats and 32-bit integers in four bytes, signed bytes
// widened to four, unsigned bytes as one.
TEST(BinaryDump, ScalarEncodings)
{
    BinaryDumpDir d;
    ASSERT_TRUE(d.dir.isValid());
    // Skips the header and reads the file anew at each call, so a call has to follow the dump it
    // checks.
    const auto values = [&]() { return file_bytes(d.Path()).mid(12); };

    // -0.0 keeps its sign bit and becomes 80000000.
    const std::vector<float> floats = {1.0f, -2.5f, -0.0f};
    save_array_binary<float, 1>(floats.data(), 3, 1, d.Path());
    EXPECT_EQ(values(), hex_bytes("3F800000C020000080000000"));

    // The sign is extended: -128 is 80 as a byte and FFFFFF80 in four.
    const std::vector<char> chars = {-1, -128, 127};
    save_array_binary<char, 1>(chars.data(), 3, 1, d.Path());
    EXPECT_EQ(values(), hex_bytes("FFFFFFFFFFFFFF800000007F"));

    const std::vector<uchar> bytes = {200, 0, 255};
    save_array_binary<uchar, 1>(bytes.data(), 3, 1, d.Path());
    EXPECT_EQ(values(), hex_bytes("C800FF"));

    // 4000000000 is EE6B2800, above the largest int, and is written without clipping.
    const std::vector<uint> uints = {4000000000u, 0xFFFFFFFFu};
    save_array_binary<uint, 1>(uints.data(), 2, 1, d.Path());
    EXPECT_EQ(values(), hex_bytes("EE6B2800FFFFFFFF"));

    const std::vector<int> ints = {INT_MIN, 1};
    save_array_binary<int, 1>(ints.data(), 2, 1, d.Path());
    EXPECT_EQ(values(), hex_bytes("8000000000000001"));

    const std::vector<uchar> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    save_array_binary<uchar, 4>(rgba.data(), 2, 1, d.Path());
    EXPECT_EQ(file_bytes(d.Path()), hex_bytes("00000002"
                                              "00000001"
                                              "00000004"
                                              "0102030405060708"));
}

// A layer dump writes one value per cell with channel count 1, whatever the cell holds.
TEST(BinaryDump, LayerPlanesWriteOneValuePerCell)
{
    BinaryDumpDir d;
    ASSERT_TRUE(d.dir.isValid());
    std::vector<FluidCellRGB> cells = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    // Points 4 bytes into the first cell, at its 2.0; a step of one whole cell leads to 5.0.
    const auto* g =
        reinterpret_cast<const FluidCellRGB*>(reinterpret_cast<const unsigned char*>(cells.data()) + 4);
    save_array_binary<FluidEngine_LayerType::DensG>(g, 2, 1, d.Path());
    EXPECT_EQ(file_bytes(d.Path()), hex_bytes("00000002"
                                              "00000001"
                                              "00000001"
                                              "40000000"
                                              "40A00000"));
    // Given the start of the cells, the same layer writes 1 and 4: the address picks the
    // component, not the layer.
    save_array_binary<FluidEngine_LayerType::DensG>(cells.data(), 2, 1, d.Path());
    EXPECT_EQ(file_bytes(d.Path()).mid(12), hex_bytes("3F80000040800000"));

    // The byte maps are unsigned, one byte a cell.
    const std::vector<unsigned char> stencils = {0xFF, 0x00, 0x80};
    save_array_binary<FluidEngine_LayerType::Stencils>(stencils.data(), 3, 1, d.Path());
    EXPECT_EQ(file_bytes(d.Path()), hex_bytes("00000003"
                                              "00000001"
                                              "00000001"
                                              "FF0080"));
    save_array_binary<FluidEngine_LayerType::Flow>(stencils.data(), 1, 3, d.Path());
    EXPECT_EQ(file_bytes(d.Path()).size(), 12 + 3);
}

TEST(BinaryDump, EmptyArrayIsTheHeaderAndOldContentsGo)
{
    BinaryDumpDir d;
    ASSERT_TRUE(d.dir.isValid());
    {
        // This block closes the file, so its 1000 bytes are on disk before the dump; any left over
        // would lengthen the result.
        QFile old(d.Path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'x'));
    }
    const std::vector<float> values = {5.0f};
    // Width 0 leaves no values, yet the header still records height 3 and 2 channels.
    save_array_binary<float, 2>(values.data(), 0, 3, d.Path());
    EXPECT_EQ(file_bytes(d.Path()), hex_bytes("000000000000000300000002"));
    save_array_binary<float, 1>(values.data(), 1, 1, d.Path());
    EXPECT_EQ(file_bytes(d.Path()), hex_bytes("000000010000000100000001"
                                              "40A00000"));
}
