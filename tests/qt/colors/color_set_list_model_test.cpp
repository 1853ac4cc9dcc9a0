/*
 * Tests how colour sets are drawn and stored as PNG files, and the list model that keeps a
 * directory of them. Pictures are checked by measuring opaque spans along a pixel row, files by
 * saving and loading them again. The model tests work in a temporary directory, but the order of
 * the sets lives in the settings, so that entry has to be cleared before a model is built. A
 * restart is played by destroying one model and building another on the same directory.
 */
#include "qt/colors/color_set_files.h"
#include "qt/colors/color_set_list_model.h"

#include "core/settings.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Ids count up from 0 in list order and entry names stay empty, so a test that needs other ids or
// names has to set them itself.
ColorSet color_set_of(const QString& name, std::initializer_list<QColor> colors)
{
    ColorSet set;
    set.SetName(name);
    int id = 0;
    for (const QColor& c : colors)
        set.GetColors().push_back(ColorEntry(c, id++, QString()));
    return set;
}

// The stored order outlives the temporary directory, so without this call an order left by another
// test could reach the model under test.
void clear_stored_order()
{
    Settings settings;
    settings.beginGroup("palette");
    settings.remove("palettes");
    settings.endGroup();
}

// The inclusive span of opaque pixels along row y (or column x) of a swatch picture.
std::vector<std::pair<int, int>> color_set_runs(const QImage& image, int y)
{
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    // Runs one step past the last column so that a span touching the right edge is closed too.
    // With width 4 and opaque pixels 1 to 3, x = 4 counts as not opaque and records (1, 3). The
    // width test comes first so that pixel() isn't asked for that column.
    for (int x = 0; x <= image.width(); ++x) {
        const bool opaque = x < image.width() && qAlpha(image.pixel(x, y)) > 0;
        if (opaque && start < 0)
            start = x;
        if (!opaque && start >= 0) {
            runs.emplace_back(start, x - 1);
            start = -1;
        }
    }
    return runs;
}

} // namespace

TEST(ColorSetFiles, SwatchGridLayouts)
{
    // No swatches means no grid, answered as (-1, -1) rather than zeros.
    EXPECT_EQ(fit_swatch_grid(QSizeF(256, 256), 0, 1.0), std::make_pair(-1, -1));
    EXPECT_EQ(fit_swatch_grid(QSizeF(256, 256), 5, 1.0), std::make_pair(3, 2));
    using Runs = std::vector<std::pair<int, int>>;
    QVector<ColorEntry> colors;
    colors.push_back(ColorEntry(Qt::red, 0, ""));
    QImage one = render_color_set_pixmap(colors, QSize(256, 256)).toImage();
    EXPECT_EQ(color_set_runs(one, 100), (Runs{{1, 254}}));
    EXPECT_EQ(qAlpha(one.pixel(0, 0)), 0);
    colors.push_back(ColorEntry(Qt::green, 1, ""));
    QImage two = render_color_set_pixmap(colors, QSize(256, 256)).toImage();
    // Two colours stand side by side with one clear pixel, 127, between them. Row 254 is still
    // opaque, so the swatches fill the height instead of staying square.
    EXPECT_EQ(color_set_runs(two, 254), (Runs{{1, 126}, {128, 254}}));
    for (int i = 0; i < 3; ++i)
        colors.push_back(ColorEntry(QColor(i, 0, 0), 2 + i, ""));
    QImage five = render_color_set_pixmap(colors, QSize(256, 256)).toImage();
    // Three columns and four clear pixels make up the width: 3 * 84 + 4 = 256. Row 170 is clear
    // because two rows of 84-pixel squares, starting at row 1, end at 169.
    EXPECT_EQ(color_set_runs(five, 1), (Runs{{1, 84}, {86, 169}, {171, 254}}));
    EXPECT_EQ(color_set_runs(five, 170), Runs{});
    // The current size serves as both blue value and id, so the added entries run from 5 to 15.
    while (colors.size() < 16)
        colors.push_back(ColorEntry(QColor(0, 0, colors.size()), colors.size(), ""));
    QImage sixteen = render_color_set_pixmap(colors, QSize(40, 40)).toImage();
    const Runs runs = color_set_runs(sixteen, 1);
    ASSERT_GE(runs.size(), 3u);
    // Four columns and five clear pixels leave 35 of the 40 pixels, or 8.75 per swatch. The spans
    // therefore vary, here 8, 9 and 9 pixels, while the gap stays at exactly one pixel.
    EXPECT_EQ(runs[0], std::make_pair(1, 8));
    EXPECT_EQ(runs[1], std::make_pair(10, 18));
    EXPECT_EQ(runs[2], std::make_pair(20, 28));
}

TEST(ColorSetFiles, TextEntriesComeBackExactly)
{
    QTemporaryDir dir;
    ColorSet set = color_set_of("ignored", {QColor(255, 128, 0), QColor(1, 2, 3)});
    set.GetColors()[0].name = QString::fromUtf8("Orang\xc3\xa9 \xe6\x9c\xb1");
    const QString path = dir.filePath("Sea.blues.png");
    ASSERT_TRUE(save_color_set_file(set, path));
    EXPECT_EQ(QImage(path).size(), QSize(256, 256));
    ColorSet read;
    ASSERT_TRUE(load_color_set_file(path, read));
    // The name comes from the file name, not from the saved set, and only the last suffix is cut
    // off, so the inner dot survives.
    EXPECT_EQ(read.GetName(), "Sea.blues");
    ASSERT_EQ(read.GetColors().size(), 2);
    EXPECT_EQ(read.GetColors()[0].name, set.GetColors()[0].name);
    EXPECT_EQ(read.GetColors()[1].color, QColor(1, 2, 3));

    ColorSet empty;
    ASSERT_TRUE(save_color_set_file(empty, dir.filePath("Empty.png")));
    // Starts with a colour in it, so the check shows that loading replaces old entries instead of
    // adding to them.
    ColorSet readEmpty = color_set_of("x", {Qt::red});
    ASSERT_TRUE(load_color_set_file(dir.filePath("Empty.png"), readEmpty));
    EXPECT_TRUE(readEmpty.GetColors().isEmpty());

    // A valid picture without a palette in it is refused, and a failed load leaves the caller's
    // set as it was.
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("photo.png")));
    ColorSet untouched = color_set_of("keep", {Qt::red});
    EXPECT_FALSE(load_color_set_file(dir.filePath("photo.png"), untouched));
    EXPECT_EQ(untouched.GetName(), "keep");
    EXPECT_FALSE(load_color_set_file(dir.filePath("missing.png"), untouched));
}

TEST(ColorSetListModel, AddRenameRemoveAndRestart)
{
    QTemporaryDir dir;
    clear_stored_order();
    test_support::MessageRecorder messages;
    {
        ColorSetListModel model(dir.path(), nullptr);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(model.InsertColorSet(color_set_of("Earth", {QColor(120, 80, 40)})), 0);
        // A new set goes in at row 0, which moves Earth to row 1. The name also becomes the file
        // name, so the slash and the colon turn into underscores.
        EXPECT_EQ(model.InsertColorSet(color_set_of("a/b:c", {Qt::red})), 0);
        EXPECT_EQ(model.GetColorSet(0).GetName(), "a_b_c");
        EXPECT_TRUE(QFile::exists(dir.filePath("a_b_c.png")));
        EXPECT_FALSE(model.setData(model.index(1), "Earth", Qt::EditRole)) << "its own name";
        // Row 1 already holds this name, so row 0 gets a number appended and its file is renamed
        // along with it.
        EXPECT_TRUE(model.setData(model.index(0), "Earth", Qt::EditRole));
        EXPECT_EQ(model.GetColorSet(0).GetName(), "Earth 2");
        EXPECT_TRUE(QFile::exists(dir.filePath("Earth 2.png")));
        EXPECT_FALSE(QFile::exists(dir.filePath("a_b_c.png")));
        // Blanks and dots alone leave no usable name, so the fallback name is taken.
        EXPECT_TRUE(model.setData(model.index(0), "  ..  ", Qt::EditRole));
        EXPECT_EQ(model.GetColorSet(0).GetName(), "Color_palette");
        EXPECT_EQ(model.data(model.index(0), ColorSetListModel::colorsRole).toList().size(), 1);
        EXPECT_FALSE(model.data(model.index(5), Qt::DisplayRole).isValid());
        EXPECT_FALSE(model.removeRows(2, 1));
        EXPECT_TRUE(model.removeRows(1, 5)) << "a range past the end is clipped";
        EXPECT_EQ(model.rowCount(), 1);
        EXPECT_FALSE(QFile::exists(dir.filePath("Earth.png")));
        model.InsertColorSet(color_set_of("Greys", {Qt::gray}));
        model.InsertColorSet(color_set_of("Primaries", {Qt::red, Qt::blue}));
    }
    // A palette file copied in meanwhile is listed after the stored order; a foreign PNG is skipped and
    // left as it is.
    ASSERT_TRUE(save_color_set_file(color_set_of("x", {Qt::yellow}), dir.filePath("0 New.png")));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("photo.png")));
    // The bytes are read before the second model scans the directory, to be compared once it is
    // gone.
    const QByteArray photo = [&] {
        QFile f(dir.filePath("photo.png"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    {
        ColorSetListModel model(dir.path(), nullptr);
        ASSERT_EQ(model.rowCount(), 4);
        // The copied file takes row 0 under its file name. The sets from the first model follow in
        // their old order, latest insert first.
        EXPECT_EQ(model.GetColorSet(0).GetName(), "0 New");
        EXPECT_EQ(model.GetColorSet(1).GetName(), "Primaries");
        EXPECT_EQ(model.GetColorSet(2).GetName(), "Greys");
        EXPECT_EQ(model.GetColorSet(3).GetName(), "Color_palette");
    }
    QFile f(dir.filePath("photo.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), photo);
    // Skipping the foreign PNG must be silent as well: no message may be shown for it.
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST(ColorSetListModel, EditedColoursReachTheDiskWithoutASwitch)
{
    QTemporaryDir dir;
    clear_stored_order();
    ColorSetListModel model(dir.path(), nullptr);
    model.SetSaveDelay(50);
    model.InsertColorSet(color_set_of("Warm", {QColor(200, 0, 0)}));
    QVector<ColorEntry> colors;
    colors.push_back(ColorEntry(QColor(3, 3, 3), 3, "three"));
    colors.push_back(ColorEntry(QColor(1, 1, 1), 1, "one"));
    colors.push_back(ColorEntry(QColor(2, 2, 2), 2, "two"));
    model.SetColorSetColors(colors, model.index(0));
    // The edit only marks the set as modified; the file is written later, when the delay has
    // passed, and the mark is cleared with it.
    EXPECT_TRUE(model.IsModified(0));
    ASSERT_TRUE(
        test_support::wait_until("the delayed save of the colour set", [&] { return !model.IsModified(0); }));
    ColorSet read;
    ASSERT_TRUE(load_color_set_file(dir.filePath("Warm.png"), read));
    ASSERT_EQ(read.GetColors().size(), 3);
    // The ids go in as 3, 1, 2 and come back as 3, 2, 1. A direct save keeps the order it is
    // given, as the test with text entries shows, so the sorting by falling id belongs to the
    // model.
    EXPECT_EQ(read.GetColors()[0].name, "three");
    EXPECT_EQ(read.GetColors()[1].name, "two");
    EXPECT_EQ(read.GetColors()[2].name, "one");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Warm.png"}) << "no temporary file left";
}
