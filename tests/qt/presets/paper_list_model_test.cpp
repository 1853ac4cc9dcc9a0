/*
 * Runs the paper list model against real PNG files in a temporary folder. The fixture tests write
 * pictures, call Load and then compare the rows with the files on disk, because adding, renaming
 * and removing a row act on its file. The order of the rows comes from Settings, which is shared
 * state outside the fixture, so it has to be cleared before a test builds its model. The shipped
 * papers are checked apart from that, straight from the source tree and without a model.
 */
#include "qt/presets/paper_list_model.h"
#include "support/test_support.h"

#include "support/test_settings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

class PaperListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A stored order left by an earlier test would change the row order expected here.
        test_support::clear_settings();
        ASSERT_TRUE(mDir.isValid());
        mFolder = mDir.filePath(QStringLiteral("Papers"));
        ASSERT_TRUE(QDir().mkpath(mFolder));
    }
    // Writes a flat square, replacing a file of the same name: the side decides the thumbnail
    // size, the grey tells one content from another. The assertion returns only from this helper,
    // so after a failed write the calling test still goes on.
    void WritePaper(const QString& name, int side = 100, int grey = 128)
    {
        QImage image(side, side, QImage::Format_Grayscale8);
        image.fill(QColor(grey, grey, grey));
        ASSERT_TRUE(image.save(QDir(mFolder).filePath(name), "PNG"));
    }
    // Reads the names through the display role, as a view would; the rows show them without the
    // file suffix.
    static QStringList Names(const PaperListModel& model)
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.data(model.index(row), Qt::DisplayRole).toString();
        return names;
    }
    // Entries are file names with their suffix, under the group and key that Load reads back.
    static void StoreOrder(const QStringList& names)
    {
        Settings settings;
        settings.beginGroup(QStringLiteral("papers"));
        settings.setValue(QStringLiteral("current_papers"), names);
    }

    // Deletes the whole tree when the fixture goes. The paper folder lies one level below it, so
    // paths beside the library still fall inside the temporary directory.
    QTemporaryDir mDir;
    QString mFolder;
};

} // namespace

TEST_F(PaperListModelTest, ListsPicturesInStoredOrderNewFilesFirst)
{
    WritePaper(QStringLiteral("Rough.png"));
    WritePaper(QStringLiteral("Cold.png"));
    // A file that is no picture by its suffix must not become a row. With no stored order both
    // papers count as new and come by name, Cold before Rough, whatever order they were written
    // in.
    QFile notes(QDir(mFolder).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    PaperListModel model(nullptr, mFolder);
    model.Load();
    EXPECT_EQ(Names(model), (QStringList{"Cold", "Rough"}));

    WritePaper(QStringLiteral("New.png"));
    QFile broken(QDir(mFolder).filePath(QStringLiteral("Broken.png")));
    // This one has the suffix of a picture but not the content, so the suffix alone must not earn
    // it a row.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // Of the four entries only Rough.png and Cold.png name papers in the folder: gone.png has no
    // file and the last one leads out of the folder. New.png is in no entry and therefore goes
    // before them.
    StoreOrder({"Rough.png", "gone.png", "Cold.png", "../Rough.png"});
    // Loading again replaces the rows: three are expected, not the two old ones plus three.
    model.Load();
    EXPECT_EQ(Names(model), (QStringList{"New", "Rough", "Cold"}));
    // Storing writes the rows as they stand now, so the two dead entries drop out and New.png
    // gains a place.
    model.WriteStoredOrder();
    EXPECT_EQ(model.ReadStoredOrder(), (QStringList{"New.png", "Rough.png", "Cold.png"}));
    EXPECT_EQ(model.data(model.index(1), Qt::UserRole).toString(),
              QDir(mFolder).filePath(QStringLiteral("Rough.png")));
    EXPECT_EQ(model.data(model.index(1), ListModelDropSort::ItemIdRole).toInt(), model.GetItemId(1));
    EXPECT_FALSE(model.data(model.index(1), Qt::UserRole + 1).isValid());
    EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsEditable);
    // An invalid index stands for the empty area of a view, where there is nothing to rename.
    EXPECT_FALSE(model.flags(QModelIndex()) & Qt::ItemIsEditable);
}

TEST_F(PaperListModelTest, ThumbnailsAreTheTopLeftCornerAtTheIconSize)
{
    WritePaper(QStringLiteral("Big.png"), 100);
    WritePaper(QStringLiteral("Small.png"), 20);
    PaperListModel model(nullptr, mFolder);
    model.Load();
    // An icon without sizes yields an invalid QSize through value(0), which fails the comparison
    // instead of reading past the list.
    const auto thumbnail = [&model](int row) {
        return model.data(model.index(row), Qt::DecorationRole).value<QIcon>().availableSizes().value(0);
    };
    // Row 0 is Big by name order. Without an icon size the thumbnail keeps all of its 100 pixels.
    EXPECT_EQ(thumbnail(0), QSize(100, 100));
    model.SetIconSize(QSize(64, 64));
    model.Load();
    EXPECT_EQ(thumbnail(0), QSize(64, 64));
    // The small picture is not scaled up: 20 stays 20 where 100 is cut to 64.
    EXPECT_EQ(thumbnail(1), QSize(20, 20));
}

TEST_F(PaperListModelTest, AddCopiesUnderAFreeNameAndRefusesNonPictures)
{
    WritePaper(QStringLiteral("Rough.png"));
    PaperListModel model(nullptr, mFolder);
    model.Load();
    QTemporaryDir elsewhere;
    QImage image(8, 8, QImage::Format_Grayscale8);
    image.fill(Qt::gray);
    // Same file name as the listed paper, which forces the copy to take a free name.
    ASSERT_TRUE(image.save(elsewhere.filePath(QStringLiteral("Rough.png"))));
    // The result is the row of the new paper, 0 because additions go first, or -1 when the file is
    // refused.
    EXPECT_EQ(model.AddPaper(elsewhere.filePath(QStringLiteral("Rough.png"))), 0);
    EXPECT_EQ(Names(model), (QStringList{"Rough 2", "Rough"}));
    QFile text(elsewhere.filePath(QStringLiteral("text.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("words");
    text.close();
    EXPECT_EQ(model.AddPaper(text.fileName()), -1);
    EXPECT_EQ(model.rowCount(), 2);
    // The refused copy does not stay behind; the source is left as it was.
    EXPECT_EQ(QDir(mFolder).entryList(QDir::Files | QDir::Hidden), (QStringList{"Rough 2.png", "Rough.png"}));
    EXPECT_TRUE(QFile::exists(text.fileName()));
    // A folder that does not exist makes adding fail and gives an empty list on loading.
    PaperListModel missing(nullptr, mDir.filePath(QStringLiteral("none")));
    EXPECT_EQ(missing.AddPaper(elsewhere.filePath(QStringLiteral("Rough.png"))), -1);
    missing.Load();
    EXPECT_EQ(missing.rowCount(), 0);
}

TEST_F(PaperListModelTest, RenameRenamesTheFileAndNumbersAClash)
{
    WritePaper(QStringLiteral("Rough.png"));
    WritePaper(QStringLiteral("Cold.png"));
    WritePaper(QStringLiteral("rough2.png"));
    WritePaper(QStringLiteral("Cold.press.png"));
    PaperListModel model(nullptr, mFolder);
    model.Load();
    // Returns the first match only, so it cannot tell apart the two rows that both read "Cold".
    const auto row_of = [&model](const QString& name) {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.data(model.index(row)).toString() == name)
                return row;
        return -1;
    };
    ASSERT_EQ(Names(model), (QStringList{"Cold", "Cold", "Rough", "rough2"}));
    const QModelIndex rough = model.index(row_of(QStringLiteral("Rough")));
    // Names are compared after trimming: a blank one, or the one the row already has, is no rename
    // and leaves the file alone.
    for (const char* refused : {"", "   ", "Rough", " Rough "})
        EXPECT_FALSE(model.setData(rough, QString::fromLatin1(refused))) << refused;
    // Cold.png exists, so the rename succeeds under the next free name. The caller has to read the
    // name back, as it may differ from the one asked for.
    EXPECT_TRUE(model.setData(rough, QStringLiteral("Cold")));
    EXPECT_EQ(model.data(rough).toString(), QStringLiteral("Cold 2"));
    EXPECT_TRUE(QFile::exists(QDir(mFolder).filePath(QStringLiteral("Cold 2.png"))));
    const QModelIndex lower = model.index(row_of(QStringLiteral("rough2")));
    // A change of case alone is a real rename, and the file must not count as a clash with itself.
    // Checking that the old spelling is gone relies on a file system that tells case apart.
    EXPECT_TRUE(model.setData(lower, QStringLiteral("Rough2")));
    EXPECT_TRUE(QFile::exists(QDir(mFolder).filePath(QStringLiteral("Rough2.png"))));
    EXPECT_FALSE(QFile::exists(QDir(mFolder).filePath(QStringLiteral("rough2.png"))));
    // The name stops at the first dot; the new file keeps only the last suffix.
    int press = -1;
    // Looked up by path, since the shown name is shared with Cold.png.
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.data(model.index(row), Qt::UserRole).toString().endsWith(QStringLiteral("Cold.press.png")))
            press = row;
    ASSERT_GE(press, 0);
    EXPECT_TRUE(model.setData(model.index(press), QStringLiteral("Hot")));
    EXPECT_TRUE(QFile::exists(QDir(mFolder).filePath(QStringLiteral("Hot.png"))));
}

TEST_F(PaperListModelTest, RemoveDeletesTheFileAndRefusesRowsOutsideTheList)
{
    WritePaper(QStringLiteral("A.png"));
    WritePaper(QStringLiteral("B.png"));
    PaperListModel model(nullptr, mFolder);
    model.Load();
    // With two rows these are a start before the list, an empty range, a start past the end, and a
    // range that runs over it (1 + 2 > 2).
    EXPECT_FALSE(model.removeRows(-1, 1));
    EXPECT_FALSE(model.removeRows(0, 0));
    EXPECT_FALSE(model.removeRows(2, 1));
    EXPECT_FALSE(model.removeRows(1, 2));
    EXPECT_TRUE(model.removeRows(0, 1));
    EXPECT_EQ(Names(model), QStringList{"B"});
    EXPECT_FALSE(QFile::exists(QDir(mFolder).filePath(QStringLiteral("A.png"))));
    EXPECT_TRUE(QFile::exists(QDir(mFolder).filePath(QStringLiteral("B.png"))));
}

TEST(ShippedPapers, AreTileableGreyPicturesBesideTheDefaultPaper)
{
    const QDir papers(test_support::source_path("resources/install/Papers"));
    for (const char* name : {"Aquarelle.png", "Smooth.png", "Cold-press.png", "Rough.png"}) {
        const QImage image(papers.filePath(QString::fromLatin1(name)));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_TRUE(image.isGrayscale()) << name;
        // Aquarelle.png is held to the grey check only; the seam rule below covers the other
        // three.
        if (QByteArray(name) == "Aquarelle.png")
            continue;
        // Tileable: the jump across the seam is no larger than between neighbours inside.
        const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
        // Both are sums over all lines: seam compares the first and last pixel of a line, inside
        // the two middle ones. With inside at 1000 the seam must stay below 1500. Only the left
        // and right edges are compared.
        double seam = 0.0, inside = 0.0;
        for (int y = 0; y < g.height(); ++y) {
            const uchar* row = g.constScanLine(y);
            seam += std::abs(int(row[0]) - int(row[g.width() - 1]));
            inside += std::abs(int(row[g.width() / 2]) - int(row[g.width() / 2 - 1]));
        }
        EXPECT_LT(seam, 1.5 * inside) << name;
    }
}

// Thumbnails are kept between loads, but a paper that changed shows its new corner, whether it was
// rewritten long ago or a moment ago (when its size and time may not tell).
TEST_F(PaperListModelTest, AChangedPaperShowsItsNewCorner)
{
    const QString path = QDir(mFolder).filePath(QStringLiteral("Rough.png"));
    const auto corner = [&](PaperListModel& model) {
        model.SetIconSize(QSize(8, 8));
        model.Load();
        EXPECT_EQ(model.rowCount(), 1);
        return model.data(model.index(0), Qt::DecorationRole)
            .value<QIcon>()
            .pixmap(8, 8)
            .toImage()
            .pixel(0, 0);
    };
    // Opened for reading and writing because setFileTime needs an open file, while WriteOnly alone
    // would empty it.
    const auto age = [&](qint64 seconds) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                                     QFileDevice::FileModificationTime));
    };
    // One model serves the whole test, so thumbnails kept from earlier loads are really in play.
    PaperListModel model(nullptr, mFolder);
    WritePaper(QStringLiteral("Rough.png"), 100, 40);
    age(3600);
    EXPECT_EQ(qGray(corner(model)), 40);
    // Nothing changed since the last load, so a kept thumbnail has to give the same grey.
    EXPECT_EQ(qGray(corner(model)), 40);
    // Same size on disk, an hour younger.
    WritePaper(QStringLiteral("Rough.png"), 100, 200);
    // The modification time moves from 3600 to 1800 seconds ago, which is enough to show that the
    // kept thumbnail is out of date.
    age(1800);
    EXPECT_EQ(qGray(corner(model)), 200);
    // Rewritten just now, twice in a row.
    WritePaper(QStringLiteral("Rough.png"), 100, 90);
    EXPECT_EQ(qGray(corner(model)), 90);
    WritePaper(QStringLiteral("Rough.png"), 100, 150);
    EXPECT_EQ(qGray(corner(model)), 150);
}
