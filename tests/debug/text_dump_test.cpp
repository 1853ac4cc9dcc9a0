/*
 * Runs a table of text dumps through one loop and compares each whole file with the expected text,
 * so blanks and line ends count as much as the numbers. The cases share one path, which is cleared
 * before each dump.
 */
#include "debug/array_dump.h"
#include "model/fluid/fluid_layer_traits.h"

#include "dump_test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

using dump_test::file_bytes;

// The dumps in the table capture the arrays of the test by reference, so a case may run only while
// those arrays are alive.
struct TextCase {
    const char* name;
    std::function<void(const QString&)> dump;
    QByteArray text;
};

} // namespace

// One line per row, every value followed by a blank, the channels of an element followed by one blank
// more; bytes as numbers, floats with six significant digits, "\n" alone at line ends.
TEST(TextDump, RowsOfValues)
{
    const std::vector<unsigned char> flow = {0, 255, 17, 4, 4, 4};
    const std::vector<float> pairs = {0.5f, 1.0f, 2.0f, -3.0f};
    // char(255) is -1 where char is signed, and 65 has to come out as a number, not as the letter
    // A.
    const std::vector<char> chars = {char(255), 65};
    const std::vector<float> third = {1.0f / 3.0f, 1.0e-7f, 123456789.0f};
    const std::vector<uint> uints = {0xFFFFFFFFu};
    const std::vector<int> ints = {INT_MIN, 7};
    const std::vector<uchar> rgb = {1, 2, 3, 250, 251, 252};
    const std::vector<unsigned char> stencils = {0xFF, 0};
    const std::vector<FluidCellRGB> cells = {{1.5f, 2.5f, 3.5f}, {4.5f, 5.5f, 6.5f}};
    // The extra blank after an element also stands before the line end: two pairs give "0.5 1  2
    // -3  ", with two blanks last. With one channel there is no extra blank.
    const std::vector<TextCase> cases = {
        {"flow layer",
         [&](const QString& p) { save_array_text<FluidEngine_LayerType::Flow>(flow.data(), 3, 2, p); },
         "0 255 17 \n4 4 4 \n"},
        {"float pairs", [&](const QString& p) { save_array_text<float, 2>(pairs.data(), 2, 1, p); },
         "0.5 1  2 -3  \n"},
        {"signed bytes", [&](const QString& p) { save_array_text<char, 1>(chars.data(), 2, 1, p); },
         "-1 65 \n"},
        {"six digits", [&](const QString& p) { save_array_text<float, 1>(third.data(), 3, 1, p); },
         "0.333333 1e-07 1.23457e+08 \n"},
        {"unsigned int", [&](const QString& p) { save_array_text<uint, 1>(uints.data(), 1, 1, p); },
         "4294967295 \n"},
        {"int", [&](const QString& p) { save_array_text<int, 1>(ints.data(), 1, 2, p); },
         "-2147483648 \n7 \n"},
        {"byte triples, width 1", [&](const QString& p) { save_array_text<uchar, 3>(rgb.data(), 1, 2, p); },
         "1 2 3  \n250 251 252  \n"},
        {"byte pairs", [&](const QString& p) { save_array_text<uchar, 2>(rgb.data(), 3, 1, p); },
         "1 2  3 250  251 252  \n"},
        {"stencils unsigned",
         [&](const QString& p) {
             // 0xFF read as a signed byte would be written as -1.
             save_array_text<FluidEngine_LayerType::Stencils>(stencils.data(), 2, 1, p);
         },
         "255 0 \n"},
        {"colour cells from the start",
         [&](const QString& p) { save_array_text<FluidEngine_LayerType::DensG>(cells.data(), 2, 1, p); },
         "1.5 4.5 \n"},
        {"colour cells from B",
         [&](const QString& p) {
             // Starts at the third float of the first cell. With width 1 the next value is in the
             // next row, still one whole cell further on: 3.5, then 6.5.
             const auto* b = reinterpret_cast<const FluidCellRGB*>(&cells[0].b);
             save_array_text<FluidEngine_LayerType::MidB>(b, 1, 2, p);
         },
         "3.5 \n6.5 \n"},
        {"no values in a row", [&](const QString& p) { save_array_text<float, 1>(pairs.data(), 0, 3, p); },
         "\n\n\n"},
        {"no rows", [&](const QString& p) { save_array_text<float, 1>(pairs.data(), 4, 0, p); }, ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("array.txt");
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        c.dump(path);
        // Needed besides the comparison: file_bytes also returns an empty array for a file it
        // cannot open, so the case without rows would pass with no file at all.
        ASSERT_TRUE(QFileInfo::exists(path));
        // The bytes are read without line end translation, so a "\r" would be seen.
        EXPECT_EQ(file_bytes(path), c.text);
    }
}
