/*
 * Writes small arrays as picture files, loads the files again and compares pixels, sizes and
 * warnings with what the range rule and the memory layout demand. The table of one-channel cases
 * and the channel test build their dumps with row_of and run them through dumped_picture; the
 * other tests call the dump directly. Expected levels are cut off, not rounded, so the middle of a
 * range is 127 (0.5 * 255 = 127.5). Many tests use values within 0..255 on purpose of comparison:
 * there a level equals its value and shows which element was read.
 */
#include "debug/array_dump.h"
#include "model/fluid/fluid_layer_traits.h"

#include "dump_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using dump_test::red_row;

// One row of the table: a dump to run and the grey levels it has to produce.
struct OneChannelCase {
    const char* name;
    // Dumps a row of values into the file.
    std::function<void(const QString&)> dump;
    // One level per pixel, from left to right; the number of entries is also the expected picture
    // width.
    std::vector<int> levels;
};

// Builds a dump of one row with N channels per pixel. The width is size / N, so six values with N
// = 3 give two pixels, and a count that is no multiple of N would lose its remainder.
template <class T, int N> std::function<void(const QString&)> row_of(std::vector<T> values)
{
    // The values are captured by copy: the function runs long after the argument of row_of is
    // gone.
    return [values](const QString& path) {
        save_image_normalized<T, N>(values.data(), int(values.size()) / N, 1, path);
    };
}

// Runs a dump and loads its file; the picture is null if the dump left no readable file.
QImage dumped_picture(const QTemporaryDir& dir, const std::function<void(const QString&)>& dump)
{
    const QString path = dir.filePath("dump.png");
    // The cases share one file name. Without this removal a dump that wrote nothing would be
    // judged by the picture of the case before it.
    QFile::remove(path);
    dump(path);
    return QImage(path);
}

} // namespace

// The range rule: values within 0..1 or 0..255 keep that scale, others stretch over their own
// bounds, a constant row is white, and every kind reads its scalars with their own sign.
TEST(ImageDump, OneChannelLevelsFollowTheRangeRule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A level is (v - lo) / (hi - lo) * 255, cut off: 0.25 in 0..1 gives 63.75, so 63. The row
    // 0.5, 1 tells the scales apart, since its own bounds would give 0 and 255 instead of 127 and
    // 255. Not-a-number does not disturb the bounds, which stay 0 and 1, and is drawn as 255. Char
    // -1, 0, 1 stretches to 0, 127, 255; read as unsigned it would stay 255, 0, 1.
    const std::vector<OneChannelCase> cases = {
        {"float within 0..1", row_of<float, 1>({0.0f, 0.25f, 0.5f, 1.0f}), {0, 63, 127, 255}},
        {"float on the fixed scale", row_of<float, 1>({0.5f, 1.0f}), {127, 255}},
        {"float -1..1 own range", row_of<float, 1>({-1.0f, 0.0f, 1.0f}), {0, 127, 255}},
        {"float beyond 255 own range", row_of<float, 1>({100.0f, 300.0f, 500.0f}), {0, 127, 255}},
        {"float constant", row_of<float, 1>({0.0f, 0.0f, 0.0f}), {255, 255, 255}},
        {"float not a number", row_of<float, 1>({0.0f, nan, 1.0f}), {0, 255, 255}},
        {"uchar 0..255", row_of<uchar, 1>({0, 1, 2, 100, 254, 255}), {0, 1, 2, 100, 254, 255}},
        {"uchar 0 and 1", row_of<uchar, 1>({0, 1, 1, 0}), {0, 255, 255, 0}},
        {"uchar constant", row_of<uchar, 1>({7, 7}), {255, 255}},
        {"char 0..100", row_of<char, 1>({0, 50, 100}), {0, 50, 100}},
        {"char -10..10", row_of<char, 1>({-10, 0, 10}), {0, 127, 255}},
        {"char all bits set is -1", row_of<char, 1>({char(-1), 0, 1}), {0, 127, 255}},
        {"int -5..5", row_of<int, 1>({-5, 0, 5}), {0, 127, 255}},
        {"int 0..255", row_of<int, 1>({0, 3, 255}), {0, 3, 255}},
        {"uint above int range", row_of<uint, 1>({0u, 2000000000u, 4000000000u}), {0, 127, 255}},
        {"flow layer as bytes",
         [](const QString& path) {
             // Read as signed bytes, these would be 0, -128 and -1 and would stretch over -128..0,
             // putting the first pixel at 255.
             const std::vector<unsigned char> flow = {0, 128, 255};
             save_image_normalized<FluidEngine_LayerType::Flow>(flow.data(), 3, 1, path);
         },
         {0, 128, 255}},
        {"stencils unsigned: open white, protected black",
         [](const QString& path) {
             // Signed reading would turn 255 into -1 and reverse the picture: 0 would become the
             // upper bound and be white.
             const std::vector<unsigned char> stencils = {0, 255, 0};
             save_image_normalized<FluidEngine_LayerType::Stencils>(stencils.data(), 3, 1, path);
         },
         {0, 255, 0}},
        {"change map marks",
         [](const QString& path) {
             // Marks of 0 and 1 lie within 0..1, so 1 is drawn as 255 and not as the nearly black
             // level 1.
             const std::vector<unsigned char> marks = {0, 1, 0};
             save_image_normalized<FluidEngine_LayerType::ChangeMap>(marks.data(), 3, 1, path);
         },
         {0, 255, 0}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const OneChannelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = dumped_picture(dir, c.dump);
        ASSERT_FALSE(picture.isNull());
        // Has to hold before the loop, which uses x as an index into the levels.
        ASSERT_EQ(picture.width(), int(c.levels.size()));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, 0);
            EXPECT_EQ(qRed(p), c.levels[std::size_t(x)]) << "pixel " << x;
            EXPECT_EQ(qGreen(p), qRed(p));
            EXPECT_EQ(qBlue(p), qRed(p));
            EXPECT_EQ(qAlpha(p), 255);
        }
    }
}

TEST(ImageDump, ChannelsBecomeRedGreenBlueAndAlpha)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        SCOPED_TRACE("two channels: blue 0, opaque");
        // The pixels are (0, 1) and (1, 0.5). Everything lies within 0..1, so green 0.5 gives 127;
        // on green's own bounds 0.5..1 it would be 0.
        const QImage p = dumped_picture(dir, row_of<float, 2>({0.0f, 1.0f, 1.0f, 0.5f}));
        ASSERT_EQ(p.width(), 2);
        EXPECT_EQ(p.pixel(0, 0), qRgba(0, 255, 0, 255));
        EXPECT_EQ(p.pixel(1, 0), qRgba(255, 127, 0, 255));
    }
    {
        // One channel beyond 255 keeps every channel on its own bounds.
        SCOPED_TRACE("three channels, own ranges");
        // Red runs over 0..1, green over 0..300 and blue over 10..30. The 300 rules out a fixed
        // scale for the whole picture, so blue 10 becomes 0 and the middle of each channel becomes
        // 127.
        const QImage p = dumped_picture(
            dir, row_of<float, 3>({0.0f, 0.0f, 10.0f, 0.5f, 150.0f, 20.0f, 1.0f, 300.0f, 30.0f}));
        ASSERT_EQ(p.width(), 3);
        EXPECT_EQ(p.pixel(0, 0), qRgba(0, 0, 0, 255));
        EXPECT_EQ(p.pixel(1, 0), qRgba(127, 127, 127, 255));
        EXPECT_EQ(p.pixel(2, 0), qRgba(255, 255, 255, 255));
    }
    {
        SCOPED_TRACE("three channels within 0..255 share the fixed scale");
        const QImage p = dumped_picture(dir, row_of<uchar, 3>({0, 0, 0, 10, 20, 30}));
        // On their own bounds the three channels would all be 255 here.
        EXPECT_EQ(p.pixel(1, 0), qRgba(10, 20, 30, 255));
    }
    {
        SCOPED_TRACE("four zero channels: white and transparent");
        const QImage p = dumped_picture(dir, row_of<uchar, 4>({0, 0, 0, 0, 0, 0, 0, 0}));
        // The value is alpha, red, green, blue from the top byte down. The constant colour
        // channels turn white, but alpha does not follow that rule: a channel of zeros stays
        // transparent.
        EXPECT_EQ(p.pixel(0, 0), 0x00FFFFFFu);
        EXPECT_EQ(p.pixel(1, 0), 0x00FFFFFFu);
    }
    {
        // Channel 3 reaches at most 0: alpha 0 everywhere; the constant channel 1 is white.
        SCOPED_TRACE("float alpha in -1..0");
        const QImage p =
            dumped_picture(dir, row_of<float, 4>({0.0f, 2.0f, 0.0f, -1.0f, 1.0f, 2.0f, 1.0f, 0.0f}));
        EXPECT_EQ(qAlpha(p.pixel(0, 0)), 0);
        // This pixel holds the largest alpha value, 0, which plain stretching over -1..0 would
        // have made 255.
        EXPECT_EQ(qAlpha(p.pixel(1, 0)), 0);
        EXPECT_EQ(qGreen(p.pixel(0, 0)), 255);
    }
}

// The bytes of a picture in memory order (red, green, blue, alpha) come back as the same picture.
TEST(ImageDump, FourByteChannelsGiveThePictureBack)
{
    const int w = 23, h = 17;
    // Four bytes per pixel make a line of 23 * 4 = 92 bytes, already a multiple of four, so the
    // lines have no padding and the bits can be passed on as one plain array.
    QImage source(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.setPixelColor(x, y,
                                 QColor((x * 11) % 256, (y * 15) % 256, (x * y) % 256, 40 + (x + y) * 5));
    // Brings 255 into alpha, which the formula above takes no higher than 40 + 38 * 5 = 230.
    source.setPixelColor(0, 0, QColor(255, 255, 255, 255));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("texture.png");
    // The round trip needs the fixed 0..255 scale: on its own bounds the lowest alpha, 45, would
    // become 0.
    save_image_normalized<uchar, 4>(source.constBits(), w, h, path);
    // A loaded file may use another pixel format, so it is converted to that of the source before
    // the comparison.
    const QImage back = QImage(path).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(back.size(), source.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(back.pixelColor(x, y), source.pixelColor(x, y)) << x << "," << y;
}

// A layer kind reads one float per cell, at the place the start address holds in the first cell.
TEST(ImageDump, StartAddressChoosesTheComponentOfACell)
{
    // Exactly two cells: a read past the last B value would leave the array.
    std::vector<FluidCellRGB> cells = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    const auto* start = reinterpret_cast<const unsigned char*>(cells.data());
    // Gives the address of float c in the first cell, typed as a cell pointer. For c = 2 the
    // floats read lie at bytes 8 and 20, and the last one ends exactly at byte 24, the end of the
    // array.
    const auto component = [&](int c) { return reinterpret_cast<const FluidCellRGB*>(start + c * 4); };
    std::vector<FluidCellUV> velocity = {{10.0f, 100.0f}, {20.0f, 200.0f}, {30.0f, 150.0f}};
    const auto* v =
        reinterpret_cast<const FluidCellUV*>(reinterpret_cast<const unsigned char*>(velocity.data()) + 4);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("plane.bmp");
    // 3 and 6 lie within 0..255, so the levels are the values themselves.
    save_image_normalized<FluidEngine_LayerType::DensB>(component(2), 2, 1, path);
    EXPECT_EQ(red_row(path), (std::vector<int>{3, 6}));
    save_image_normalized<FluidEngine_LayerType::MidG>(component(1), 2, 1, path);
    EXPECT_EQ(red_row(path), (std::vector<int>{2, 5}));
    // Same cell type, same behaviour: a G layer handed the first cell shows R.
    save_image_normalized<FluidEngine_LayerType::DensG>(cells.data(), 2, 1, path);
    EXPECT_EQ(red_row(path), (std::vector<int>{1, 4}));
    save_image_normalized<FluidEngine_LayerType::V>(v, 3, 1, path);
    EXPECT_EQ(red_row(path), (std::vector<int>{100, 200, 150}));
    // From the start of the cells the V layer shows the first float of each pair.
    save_image_normalized<FluidEngine_LayerType::V>(velocity.data(), 3, 1, path);
    EXPECT_EQ(red_row(path), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(cells[1].b, 6.0f);
}

// Rows lie one after another: pixel (x, y) shows element y * width + x.
TEST(ImageDump, PixelsFollowTheRows)
{
    std::vector<float> values(5 * 3);
    // The values run from 0 to 140 and keep their scale: pixel (2, 1) is element 1 * 5 + 2 = 7 and
    // has level 70. Unequal width and height would expose swapped axes.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) * 10.0f;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("rows.bmp");
    save_image_normalized<float, 1>(values.data(), 5, 3, path);
    const QImage p(path);
    ASSERT_EQ(p.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(qRed(p.pixel(x, y)), (y * 5 + x) * 10) << x << "," << y; // within 0..255: as they are
}

// Nothing to draw, or no place to put it: one warning, no file, and an older file stays whole.
TEST(ImageDump, EmptyPictureOrFailedWriteWarnsAndLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<float> values = {0.0f, 1.0f};
    {
        dump_test::ErrorStreamRecorder errors;
        // A picture needs at least one pixel, whereas the binary and text dumps accept width 0 and
        // write a file.
        save_image_normalized<float, 1>(values.data(), 0, 3, dir.filePath("empty.png"));
        EXPECT_EQ(errors.WarningLines(), 1) << errors.Text();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("empty.png")));
    }
    {
        dump_test::ErrorStreamRecorder errors;
        save_image_normalized<float, 1>(values.data(), 2, 1, dir.filePath("missing/folder/x.png"));
        EXPECT_EQ(errors.WarningLines(), 1) << errors.Text();
        // Looks at the upper folder, so creating just a part of the path would fail too.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    }
    {
        // A suffix without a picture writer fails the write; the old file of that name is kept.
        QFile old(dir.filePath("old.nowriter"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("keep");
        // Closing puts "keep" on disk before the dump meets the file.
        old.close();
        dump_test::ErrorStreamRecorder errors;
        save_image_normalized<float, 1>(values.data(), 2, 1, dir.filePath("old.nowriter"));
        EXPECT_EQ(errors.WarningLines(), 1) << errors.Text();
        EXPECT_EQ(dump_test::file_bytes(dir.filePath("old.nowriter")), QByteArray("keep"));
        // Lists the whole folder, so a stray visible file from this write or from the blocks above
        // would show.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.nowriter"});
    }
}

// A dump over an existing picture replaces it whole.
TEST(ImageDump, ReplacesAnOlderPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("again.png");
    // The older picture is the larger one, so a kept size or old pixels would be noticed.
    const std::vector<uchar> big(64 * 64, 9), small = {0, 200};
    save_image_normalized<uchar, 1>(big.data(), 64, 64, path);
    save_image_normalized<uchar, 1>(small.data(), 2, 1, path);
    EXPECT_EQ(QImage(path).size(), QSize(2, 1));
    EXPECT_EQ(red_row(path), (std::vector<int>{0, 200}));
}

// A relative path lands in the data folder's Debug folder, never in the working folder.
TEST(ImageDump, RelativePathLandsInTheDebugFolder)
{
    const std::vector<float> values = {0.0f, 1.0f};
    const QString relative = QStringLiteral("relative_dump_check/picture.png");
    save_image_normalized<float, 1>(values.data(), 2, 1, relative);
    // The subfolder of the relative path is kept below the Debug folder.
    const QString expected = debug_dump_folder() + "/" + relative;
    EXPECT_TRUE(QFileInfo::exists(expected)) << expected.toStdString();
    EXPECT_TRUE(debug_dump_folder().startsWith(QDir::homePath())) << debug_dump_folder().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(relative)));
    // This output lies outside any temporary folder and has to be removed by hand. The checks
    // above do not end the test when they fail, so this line is still reached.
    QDir(debug_dump_folder() + "/relative_dump_check").removeRecursively();
}
