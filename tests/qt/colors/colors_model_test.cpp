/*
 * Tests the colour list model and its palette and recent variants: where a colour is inserted,
 * when it counts as a duplicate, and which signals and file writes follow. Rows are kept either in
 * colour order or newest first, and the two modes treat near-equal colours differently, so several
 * tests set the mode before adding anything. Ids record the order of arrival and decide the order
 * in a saved file, whatever the rows show.
 */
#include "qt/colors/colors_model.h"

#include <QFile>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// A failed ASSERT here leaves only this helper; the calling test runs on without the file.
void colors_write_text(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A file that can't be opened reads as empty, so compare the result with non-empty text to notice
// a missing file.
QByteArray colors_read_text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ColorsModel, EmptyModelAndDuplicates)
{
    ColorsModel model;
    EXPECT_EQ(model.FindColor(Qt::red), -1);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.Clear();
    // Clearing an empty model must not announce a removal, as there is no valid row range to
    // report.
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model.AddColor(QColor(10, 200, 30)), 0);
    EXPECT_EQ(model.GetEntry(0).id, 0);
    // Alpha plays no part in the duplicate check: the existing row is answered and nothing is
    // added.
    EXPECT_EQ(model.AddColor(QColor(10, 200, 30, 5)), 0);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), "#0ac81e");
    EXPECT_FALSE(model.data(model.index(5), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.data(model.index(0), Qt::DecorationRole).value<QPixmap>().size(), QSize(14, 14));
    EXPECT_TRUE(model.setData(model.index(0), "#0ac81e", Qt::EditRole));
    EXPECT_EQ(model.GetEntry(0).name, "#0ac81e");
    EXPECT_FALSE(model.setData(model.index(0), "x", Qt::DisplayRole));
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
    EXPECT_FALSE(model.flags(model.index(0)) & Qt::ItemIsEditable);
    model.editable = true;
    EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsEditable);
}

TEST(ColorsModel, ColourOrderClasses)
{
    ColorsModel model;
    const QColor white(255, 255, 255), grey(100, 100, 100), nearBlack(5, 0, 0);
    const QColor bright = QColor::fromHsv(200, 10, 160), mid = QColor::fromHsv(100, 10, 159);
    const QColor red(255, 0, 0), blue(0, 0, 255);
    for (const QColor& c : {mid, blue, white, red, bright, grey, nearBlack})
        model.AddColor(c);
    std::vector<QRgb> rows;
    for (int i = 0; i < model.rowCount(); ++i)
        rows.push_back(model.GetColor(i).rgb());
    // Near-black and the greys come first, from dark to light, then the colours by hue: 0, 200,
    // 240. The values 160 and 159 at saturation 10 mark a border: bright is sorted by hue among
    // the full colours, while mid goes behind them all despite its lower hue of 100.
    EXPECT_EQ(rows, (std::vector<QRgb>{nearBlack.rgb(), grey.rgb(), white.rgb(), red.rgb(), bright.rgb(),
                                       blue.rgb(), mid.rgb()}));
    // Same hue, saturation and value at the stopping row: nothing inserted, that row answered.
    ColorsModel same;
    // One or two steps of green shift the hue by less than a degree, so both colours read as hue 0
    // with full saturation and value.
    same.AddColor(QColor(255, 1, 0));
    EXPECT_EQ(same.AddColor(QColor(255, 2, 0)), 0);
    EXPECT_EQ(same.rowCount(), 1);
}

TEST(ColorsModel, SortByColorKeepsColoursThatOnlyOrderAlike)
{
    ColorsModel model;
    // Newest first accepts all five colours; in colour order they would tie and only the first
    // would get in.
    model.orderMode = ColorsModel::NewestFirst;
    for (int g = 0; g < 5; ++g)
        model.AddColor(QColor(255, g, 0)); // all hue 0, saturation 255, value 255
    model.SortByColor();
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.orderMode, ColorsModel::ColorOrder);
    model.SortById();
    EXPECT_EQ(model.GetEntry(0).id, 4);
    EXPECT_EQ(model.GetEntry(4).id, 0);
    // Row 0 shows that SortById also switched the mode back to newest first. In colour order this
    // blue would land behind the reds.
    EXPECT_EQ(model.AddColor(QColor(1, 2, 250)), 0);
}

TEST(ColorsModel, FileRoundTripInIdOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("set.colors");
    // Mixes a CRLF ending, a blank line, a note, a name outside ASCII, a repeated colour and lines
    // without a name.
    colors_write_text(path,
                      "#ff0000\tRed\r\n\n# note\n#00ff00\tGr\xc3\xbcn\n#ff0000\tAgain\n#0000ff\n#010203\n");
    ColorsModel model;
    model.orderMode = ColorsModel::NewestFirst;
    model.LoadFromFile(path, false);
    ASSERT_EQ(model.rowCount(), 4);
    // The repeated red is dropped but still uses up id 2, so the four remaining rows carry the ids
    // 4, 3, 1 and 0.
    EXPECT_EQ(model.GetEntry(0).id, 4);
    EXPECT_EQ(model.GetEntry(3).id, 0);
    EXPECT_EQ(model.GetEntry(2).name, QString::fromUtf8("Gr\xc3\xbcn"));
    EXPECT_EQ(model.GetEntry(3).name, "Red");
    const QString out = dir.filePath("out.colors");
    model.SaveToFile(out);
    // Written by rising id although the rows show the newest first. Notes and blank lines are not
    // kept, and an entry without a name gets no tab.
    EXPECT_EQ(colors_read_text(out), QByteArray("#ff0000\tRed\n#00ff00\tGr\xc3\xbcn\n#0000ff\n#010203\n"));
    EXPECT_THROW(model.SaveToFile(dir.filePath("no/such/folder/x.colors")), std::runtime_error);
}

TEST(ColorsModel, TiedFileIsWrittenAtOnceAndNeverClobbered)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("paper.colors");
    {
        ColorsModel model;
        try {
            // With true the model is tied to the path, even though loading a missing file throws;
            // later changes then create the file.
            model.LoadFromFile(path, true);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Can not open file '" + path.toStdString() + "'");
        }
        EXPECT_EQ(model.GetFilePath(), path); // a missing file: the first start
        model.AddColor(QColor(1, 2, 3));
        EXPECT_EQ(colors_read_text(path), "#010203\n"); // written at once, not only at exit
        model.AddColor(QColor(4, 5, 6));
        model.RemoveColor(model.FindColor(QColor(1, 2, 3)));
        EXPECT_EQ(colors_read_text(path), "#040506\n");
    }
    // An existing file that cannot be read is not tied, so nothing overwrites it.
    const QString locked = dir.filePath("locked.colors");
    colors_write_text(locked, "#abcdef\tKeep\n");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // Some accounts can read the file whatever its permissions say. The block is skipped for them,
    // since the load would not fail.
    if (!QFile(locked).open(QIODevice::ReadOnly)) {
        ColorsModel model;
        EXPECT_THROW(model.LoadFromFile(locked, true), std::runtime_error);
        EXPECT_TRUE(model.GetFilePath().isEmpty());
        model.GenerateRandomColors(100);
        // Random colours may repeat or tie, so fewer than 100 rows can remain.
        EXPECT_LE(model.rowCount(), 100);
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(colors_read_text(locked), "#abcdef\tKeep\n");
}

TEST(ColorsModelPalette, AnnouncesUserChangesOnly)
{
    ColorsModelPalette model;
    QSignalSpy changed(&model, &ColorsModelPalette::ColorsChanged);
    std::vector<ColorEntry> set;
    for (int i = 0; i < 30; ++i)
        set.emplace_back(QColor::fromHsv(i * 11, 200, 200), i, QString());
    // Filling the model in bulk is silent; only single additions and removals are announced.
    model.InsertColors(set);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.rowCount(), 30);
    // Equals the first entry of the set, so nothing changes and nothing is announced.
    model.AddColor(QColor::fromHsv(0, 200, 200));
    EXPECT_EQ(changed.count(), 0);
    model.AddColor(QColor(1, 1, 1));
    EXPECT_EQ(changed.count(), 1);
    model.RemoveColor(0);
    EXPECT_EQ(changed.count(), 2);
}

TEST(ColorsModelRecent, MovesToTopAndKeepsTwoHundred)
{
    ColorsModelRecent model;
    model.AddColor(QColor(3, 0, 0));
    model.AddColor(QColor(2, 0, 0));
    model.AddColor(QColor(1, 0, 0));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    EXPECT_EQ(model.AddColor(QColor(2, 0, 0, 7)), 0);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.GetColor(0).alpha(), 7);
    EXPECT_EQ(model.GetColor(1), QColor(1, 0, 0));
    // Moving to the top is one removal and one insertion, and the entry takes over the new alpha.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    // These 250 distinct colours exceed the limit, so the oldest entries drop out and the last one
    // added stays on top.
    for (int i = 0; i < 250; ++i)
        model.AddColor(QColor(i, 100, 50));
    EXPECT_EQ(model.rowCount(), ColorsModelRecent::kMaxEntries);
    EXPECT_EQ(model.GetColor(0), QColor(249, 100, 50));
}
