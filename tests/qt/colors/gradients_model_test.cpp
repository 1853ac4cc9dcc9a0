/*
 * Exercises the gradient model and its list view against real PNG files in temporary folders.
 * Files are first written with the helper, then a model is built on the folder, so the rows a test
 * finds come from disk. The model tests follow loading, numbering, saving and removal. The view
 * test attaches a view to a model and sends it mouse and key events. The folder object is declared
 * before the model, so it outlives the model that works on it.
 */
#include "qt/colors/gradients_model.h"
#include "qt/colors/gradients_view.h"

#include "model/colors/gradient.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Saves the 160 by 22 preview picture first and then passes the same path to SaveToPng.
// ASSERT_TRUE leaves the function with a plain return, which is why the helper has to return void.
void gradient_file(const QString& path, const Gradient& g)
{
    ASSERT_TRUE(Gradient::MakePreviewPixmap(g, QSize(160, 22)).save(path));
    ASSERT_TRUE(g.SaveToPng(path));
}

} // namespace

TEST(GradientsModel, LoadsNumberedFilesAndSkipsForeignOnes)
{
    QTemporaryDir dir;
    Gradient g(QColor(0, 0, 0, 0));
    gradient_file(dir.filePath("00001.png"), g);
    g.SetStopEnabled(3, false);
    gradient_file(dir.filePath("00005.png"), g);
    gradient_file(dir.filePath("Warm.png"), g);
    // The upper-case suffix counts as well: 00001, 00004, 00005 and Warm make the four rows
    // expected below. Warm was written before 00004 yet is expected last, so rows do not follow
    // the order of writing.
    gradient_file(dir.filePath("00004.PNG"), g);
    ASSERT_TRUE(QPixmap(4, 4).save(dir.filePath("00009.png"))); // no metadata: not listed, number taken
    GradientsModel model{QDir(dir.path())};
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.GetGradient(0)->mName, "00001");
    EXPECT_EQ(model.GetGradient(3)->mName, "Warm");
    EXPECT_FALSE(model.GetGradient(2)->mStopEnabled[3]);
    // The highest number on disk is 9, but numbering for new files does not continue from there;
    // it starts at kFirstUserNumber.
    EXPECT_EQ(model.GetNextFileName(), QString("%1.png").arg(GradientsModel::kFirstUserNumber));
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.data(model.index(0), Qt::UserRole).value<QPixmap>().size(), QSize(10, 10));
    // 41 is selectable (1), drop enabled (8) and enabled (32). A real row adds drag enabled (4),
    // which gives 45.
    EXPECT_EQ(int(model.flags(QModelIndex())), 41);
    EXPECT_EQ(int(model.flags(model.index(0))), 45);
}

TEST(GradientsModel, SavedGradientsTakeUserNumbersAndRemoveTheirOwnFile)
{
    QTemporaryDir dir;
    Gradient g(QColor(0, 0, 0, 0));
    gradient_file(dir.filePath("00001.png"), g);
    gradient_file(dir.filePath("Mine.png"), g);
    {
        GradientsModel model{QDir(dir.path())};
        Gradient named(QColor(30, 60, 90));
        named.mName = "Mine"; // the name of another row's file
        Gradient* stored = model.AddGradient(named, true);
        EXPECT_EQ(stored->mName, "10001");
        EXPECT_TRUE(QFile::exists(dir.filePath("10001.png")));
        EXPECT_EQ(model.GetNextFileName(), "10002.png");
        // The two loaded files hold rows 0 and 1, so the gradient just added is row 2.
        model.RemoveGradient(2);
        EXPECT_FALSE(QFile::exists(dir.filePath("10001.png")));
        EXPECT_TRUE(QFile::exists(dir.filePath("Mine.png"))) << "removal deletes the row's own file only";
        QFile::remove(dir.filePath("00001.png"));
        model.RemoveGradient(0); // the file is already gone: the row goes all the same
        EXPECT_EQ(model.rowCount(), 1);
    }
    // The first model is gone by now, so this one can know only what is left on disk, which is
    // Mine.png.
    GradientsModel reloaded{QDir(dir.path())};
    EXPECT_EQ(reloaded.rowCount(), 1);

    GradientsModel broken{QDir(dir.filePath("missing-folder"))};
    try {
        broken.AddGradient(g, true);
        // Reached only when AddGradient returns normally, so a save that fails silently fails the
        // test.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to save gradient to file");
    }
    EXPECT_EQ(broken.rowCount(), 0) << "a failed save adds no row";
}

TEST(GradientsView, PixmapsClicksAndKeys)
{
    QTemporaryDir dir;
    Gradient g(QColor(0, 0, 0, 0));
    for (int i = 1; i <= 3; ++i)
        gradient_file(dir.filePath(QString::asprintf("%05d.png", i)), g);
    GradientsView view;
    EXPECT_TRUE(view.GetPixmap(QModelIndex()).isNull());
    EXPECT_EQ(view.GetSelectedRow(), -1);
    GradientsModel model{QDir(dir.path())};
    view.SetModel(&model);
    // setItemDelegate does not take ownership; the view deletes the delegate because it is passed
    // as its parent.
    view.setItemDelegate(new PaletteGradientItemDelegate(&view));
    view.resize(200, 100);
    view.show();
    EXPECT_EQ(model.iconSize, QSize(40, 14));
    EXPECT_EQ(view.GetPixmap(model.index(1)).size(), QSize(40, 14));
    QSignalSpy clicks(&view, &GradientsView::SelectionChanged);
    const QPoint second = view.visualRect(model.index(1)).center();
    const QPoint third = view.visualRect(model.index(2)).center();
    // A press on one row and a release on another must not count as a click on either.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, second);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, third);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 2);
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, second);
    EXPECT_EQ(clicks.count(), 1);
    // The row is read before the keys are sent, so the check is that Left and Home leave the
    // selection alone.
    const int selected = view.GetSelectedRow();
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.GetSelectedRow(), selected);
    view.UpdateScrollBarPolicy();
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}
