// The Stencils panel over a real library folder and a real stencils manager: its form and menu, a click
// that puts a library stencil on the canvas, imports, stencils made of a layer's content and of a
// selection, show and hide, item sizes, and the message about unreadable library files.

#include "actions/actions.h"
#include "core/file_utils.h"
#include "model/stencils/stencil_files.h"
#include "painter/stencils_manager.h"
#include "painter/stencils_test_support.h"
#include "qt/panels/panel_stencils.h"
#include "qt/presets/stencils_list_model.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/titlebar_widget.h"
#include "qt/widgets/widget_states.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

namespace {

// Builds a library folder in a temporary directory, a stand-alone painter and a stencils manager
// for each test, then drives the panel through its own slots, buttons and actions. Tests usually
// put pictures in the folder with Write, call Panel to create the dock and load the library, and
// then compare three places: the list model, the manager and the stored picture files. Pictures
// meant to be in the list at the start must be written before Panel joins the painter, because
// that is when the folder is read. The DPI and the cache folder are process-wide settings, so
// SetUp changes them and TearDown sets them again.
class PanelStencilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        // Item sizes are given for 96 dpi; a main window opened earlier in this process leaves its
        // screen's DPI behind.
        mScreenDpi = DpiManager::Instance().GetScreenDpi();
        DpiManager::Instance().SetDpi(96.0f);
        ASSERT_TRUE(mDir.isValid());
        mFolder = mDir.filePath(QStringLiteral("Stencils"));
        // QTemporaryDir makes just its own directory; the subfolder has to exist before Write can
        // save into it.
        ASSERT_TRUE(QDir().mkpath(mFolder));
        // Keeps thumbnails and other cached data of the test inside the temporary directory, so
        // that nothing is left over from an earlier run.
        StencilCacheFolder::SetParentForTests(mDir.filePath(QStringLiteral("cache")));
        mManager = std::make_shared<StencilsManager>();
        mPainter.stencils = mManager;
        // The link goes both ways: the painter shares ownership of the manager, and the manager
        // gets a plain pointer to the painter.
        mManager->SetPainter(&mPainter);
    }
    void TearDown() override
    {
        // The panel goes first. It is a child of the dock, so a dock destroyed earlier would
        // delete it, and mPanel would then delete it a second time. After a failed assertion in
        // SetUp both pointers are still null and the resets do nothing.
        mPanel.reset();
        mDock.reset();
        StencilCacheFolder::SetParentForTests(QString());
        DpiManager::Instance().SetDpi(mScreenDpi);
    }
    // Saves a w by h picture whose rectangle fills it completely and returns its path. The name is
    // relative to the library folder, so the file counts as a library stencil.
    QString Write(const QString& name, int w = 40, int h = 30)
    {
        return stencils_test::write_rect_picture(QDir(mFolder).filePath(name), w, h, QRect(0, 0, w, h));
    }
    // The panel in a dock with the program's title bar, joined to the painter.
    PanelStencils* Panel(bool join = true)
    {
        mDock =
            std::make_unique<DockWidget>(QStringLiteral("DockStencils"), QStringLiteral("Stencils"), nullptr);
        // The title bar is in place before the panel is made. When Panel returns, the bar's menu
        // already holds the panel's entries, even if no painter was joined.
        mDock->SetTitlebar(new TitlebarWidget(mDock.get()));
        mPanel = std::make_unique<PanelStencils>(mDock.get(), mFolder);
        mDock->setWidget(mPanel.get());
        // Without this step the panel stays as it is before a document is ready. With it the
        // library is read at once, and any warning about its files is raised during this call.
        if (join) {
            mPanel->SetPainter(&mPainter);
            mPanel->PainterInitializationFinished();
        }
        return mPanel.get();
    }
    // Can be called only after Panel, which creates mDock and gives it a TitlebarWidget for the
    // cast to find.
    QMenu* Menu() const { return qobject_cast<TitlebarWidget*>(mDock->titleBarWidget())->GetMenu(); }

    float mScreenDpi = 96.0f;
    // Members are destroyed in reverse order, so the directory, which deletes its files when it
    // goes, outlives the painter, the manager and the widgets declared below it.
    QTemporaryDir mDir;
    QString mFolder;
    stencils_test::StencilsPainter mPainter{400, 300};
    std::shared_ptr<StencilsManager> mManager;
    std::unique_ptr<DockWidget> mDock;
    std::unique_ptr<PanelStencils> mPanel;
};

} // namespace

TEST_F(PanelStencilsTest, FormAndTitleBarMenu)
{
    PanelStencils* panel = Panel(false);
    EXPECT_EQ(panel->objectName(), QStringLiteral("PanelStencils"));
    EXPECT_TRUE(panel->GetHideButton()->isCheckable());
    EXPECT_TRUE(panel->GetHideButton()->isChecked());
    EXPECT_EQ(panel->GetImportButton()->toolTip(), QStringLiteral("Create Stencil from Image File"));
    EXPECT_EQ(panel->GetRemoveButton()->toolTip(), QStringLiteral("Remove Stencil from the Library"));
    EXPECT_EQ(panel->GetListView()->viewMode(), QListView::IconMode);
    QStringList entries;
    // Separators are written as "-", so the single comparison below checks the texts, their order
    // and the grouping together.
    for (QAction* a : Menu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries,
              (QStringList{"Large Icons", "-", "Create Stencil from Image File", "Create Stencil from Layer",
                           "Create Stencil from Selection", "-", "Keep Stencils Active When Hidden", "-",
                           "Remove All Stencils from Canvas"}));
    // Until the painter is ready the list stays empty and the commands do nothing.
    Write(QStringLiteral("a.png"));
    // The picture is on disk by now, so an empty list shows that the panel has not read the folder
    // yet. With no rows, index(0) below is an invalid index, and the click must cope with it.
    EXPECT_EQ(panel->GetListModel()->rowCount(), 0);
    panel->OnListStencilsClicked(panel->GetListModel()->index(0));
    EXPECT_EQ(mManager->GetCount(), 0);
}

// The title-bar menu's "Keep Stencils Active When Hidden" sets the manager's flag, which any thread can
// ask for; while it is on, hidden stencils still give the engine their mask.
TEST_F(PanelStencilsTest, KeepActiveWhenHiddenIsTheManagersFlag)
{
    Write(QStringLiteral("a.png"));
    PanelStencils* panel = Panel();
    EXPECT_FALSE(mManager->GetKeepHiddenStencilsActive());
    QAction* keep = nullptr;
    for (QAction* a : Menu()->actions())
        if (a->text() == QLatin1String("Keep Stencils Active When Hidden"))
            keep = a;
    ASSERT_NE(keep, nullptr);
    // A stencil is placed so that hiding has something to switch off; the mask checks below depend
    // on it.
    panel->OnListStencilsClicked(panel->GetListModel()->index(0));
    ASSERT_EQ(mManager->GetCount(), 1);
    mManager->HideStencils(true);
    EXPECT_EQ(mManager->GetComposedMask(), nullptr);

    // trigger() acts like a user's choice: it flips the check mark and emits the signal, where a
    // direct call to the manager would bypass the menu entry.
    keep->trigger();
    EXPECT_TRUE(keep->isChecked());
    bool seenElsewhere = false;
    std::thread other([&] { seenElsewhere = mManager->GetKeepHiddenStencilsActive(); });
    // The join has to come before the flag is read: it ends the other thread's write to
    // seenElsewhere and makes the value visible here.
    other.join();
    EXPECT_TRUE(seenElsewhere);
    EXPECT_NE(mManager->GetComposedMask(), nullptr) << "hidden, and still restricting";
    keep->trigger();
    EXPECT_FALSE(mManager->GetKeepHiddenStencilsActive());
    EXPECT_EQ(mManager->GetComposedMask(), nullptr);
}

TEST_F(PanelStencilsTest, ClickPutsTheLibraryStencilOnTheCanvas)
{
    Write(QStringLiteral("a.png"));
    const QString b = Write(QStringLiteral("b.png"), 60, 20);
    PanelStencils* panel = Panel();
    StencilsListModel* model = panel->GetListModel();
    ASSERT_EQ(model->rowCount(), 2);
    // Loading must not make a row current, otherwise the list would show a choice that nobody
    // made.
    EXPECT_FALSE(panel->GetListView()->currentIndex().isValid());

    // The second row is used, and b.png has its own size, so a panel that always took the first
    // stencil would fail the checks below.
    panel->OnListStencilsClicked(model->index(1));
    ASSERT_EQ(mManager->GetCount(), 1);
    const auto stencil = mManager->GetStencils().front();
    EXPECT_EQ(stencil.content->GetSourcePath(), QFileInfo(b).absoluteFilePath());
    // The stencil carries the MD5 of the library file's bytes as hex text, which identifies its
    // origin apart from the path.
    EXPECT_EQ(stencil.content->GetOriginHash(), file_hash_hex(b, QCryptographicHash::Md5));
    EXPECT_EQ(stencil.content->GetWidth(), 60);
}

TEST_F(PanelStencilsTest, HiddenStencilsAreShownByAClickInOneUndoStep)
{
    Write(QStringLiteral("a.png"));
    PanelStencils* panel = Panel();
    panel->OnListStencilsClicked(panel->GetListModel()->index(0));
    // The button is checked while stencils are shown, so this click unchecks it and hides them.
    // "Remove all" is disabled for as long as they are hidden.
    QTest::mouseClick(panel->GetHideButton(), Qt::LeftButton);
    EXPECT_TRUE(mManager->IsHidden());
    EXPECT_FALSE(panel->GetRemoveAllAction()->isEnabled());

    panel->OnListStencilsClicked(panel->GetListModel()->index(0));
    EXPECT_FALSE(mManager->IsHidden());
    EXPECT_EQ(mManager->GetCount(), 2);
    // The manager's report keeps the button and the menu entry in step.
    EXPECT_TRUE(panel->GetHideButton()->isChecked());
    EXPECT_TRUE(panel->GetRemoveAllAction()->isEnabled());
    // One undo has to take back both effects of the click: the count goes from 2 to 1 and the
    // stencils are hidden again. Two separate steps would leave one of these checks failing.
    mPainter.actions.Undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(mManager->GetCount(), 1);
    EXPECT_TRUE(mManager->IsHidden());
    EXPECT_FALSE(panel->GetHideButton()->isChecked());

    // Remove all takes them from the canvas, not from the library.
    QTest::mouseClick(panel->GetHideButton(), Qt::LeftButton);
    // The stencils were shown again just before, because the entry is disabled while they are
    // hidden.
    panel->GetRemoveAllAction()->trigger();
    EXPECT_EQ(mManager->GetCount(), 0);
    EXPECT_EQ(panel->GetListModel()->rowCount(), 1);
}

TEST_F(PanelStencilsTest, PicturesBecomeMasksByBrightnessOrTransparency)
{
    QImage photo(4, 1, QImage::Format_RGB32);
    photo.setPixel(0, 0, qRgb(0, 0, 0));
    photo.setPixel(1, 0, qRgb(255, 255, 255));
    // This pixel tells a plain average from a weighted grey: (10 + 20 + 31) / 3 gives 20, hex 14,
    // while qGray would give 18. Red likewise gives 255 / 3 = 85, hex 55, where qGray gives 87.
    photo.setPixel(2, 0, qRgb(10, 20, 31));
    photo.setPixel(3, 0, qRgb(255, 0, 0));
    QImage mask;
    PanelStencils::ImageToStencilMask(photo, &mask);
    ASSERT_EQ(mask.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(mask.constScanLine(0)), 4),
              QByteArray::fromHex("00ff1455"));
    // With an alpha channel the colour no longer counts and the mask is 255 minus alpha. Opaque
    // white becomes 0, and black with alpha 64 becomes 191, hex bf.
    QImage cut(2, 1, QImage::Format_ARGB32);
    cut.setPixel(0, 0, qRgba(255, 255, 255, 255));
    cut.setPixel(1, 0, qRgba(0, 0, 0, 64));
    PanelStencils::ImageToStencilMask(cut, &mask);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(mask.constScanLine(0)), 2),
              QByteArray::fromHex("00bf"));
}

TEST_F(PanelStencilsTest, ImportAddsToTheLibraryOnlyAndTellsWhatFailed)
{
    PanelStencils* panel = Panel();
    QImage picture(30, 10, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The file lies outside the library folder, so the row that appears can come only from the
    // import. Its two dots show that the stencil's name ends at the first one.
    const QString source = mDir.filePath(QStringLiteral("photo.final.png"));
    ASSERT_TRUE(picture.save(source, "PNG"));
    QFileDialog* dialog = panel->GetImportDialog();
    dialog->selectFile(source);
    // The slot is called directly after selectFile, so the import runs without showing a dialog
    // that would wait for a user.
    panel->OnImportDialogAccepted();
    StencilsListModel* model = panel->GetListModel();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0)).toString(), QStringLiteral("photo"));
    EXPECT_EQ(panel->GetListView()->currentIndex().row(), 0);
    // An import stops at the library; unlike a click on an item or a stencil made from a layer, it
    // places nothing on the canvas.
    EXPECT_EQ(mManager->GetCount(), 0);

    test_support::MessageRecorder messages;
    const QString broken = mDir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The suffix promises a PNG but the content cannot be decoded, so the import fails on reading.
    // The close below makes sure the text is on disk before the panel opens the file.
    file.write("no picture");
    file.close();
    dialog->selectFile(broken);
    panel->OnImportDialogAccepted();
    EXPECT_EQ(messages.messages, (QStringList{"Cannot create stencil from file: " + broken}));
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(PanelStencilsTest, LayerContentBecomesAStencilLyingOverIt)
{
    PanelStencils* panel = Panel();
    // The layer's paint in the box (100, 50) to (149, 79).
    QImage copy(50, 30, QImage::Format_ARGB32);
    copy.fill(qRgba(20, 40, 60, 255));
    // The box includes both corners, which gives 50 by 30 pixels, the size of the copy. The last
    // argument is false for a layer with content and true for an empty one, whose image is null.
    panel->FinishStencilFromLayer(copy, QStringLiteral("Layer 3"), BoundingBox<int>(100, 50, 149, 79), false);
    StencilsListModel* model = panel->GetListModel();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0)).toString(), QStringLiteral("Layer 3"));
    // The user role of a row holds the path of its picture, so this loads what was really written
    // to the library.
    const QImage stored(model->data(model->index(0), Qt::UserRole).toString());
    // A margin of 60 pixels is added on each side: 50 + 120 = 170 and 30 + 120 = 150.
    ASSERT_EQ(stored.size(), QSize(170, 150));
    // The layer starts at (60, 60) in the picture, so (85, 75) is its middle.
    EXPECT_EQ(qGray(stored.pixel(85, 75)), 0);   // a hole where the layer is painted
    EXPECT_EQ(qGray(stored.pixel(30, 30)), 255); // covering in the margin
    ASSERT_EQ(mManager->GetCount(), 1);
    const AffineTransform t = mManager->GetStencils().front().transform;
    // The margin also moves the origin: 100 - 60 = 40 across and 50 - 60 = -10 down. The hole then
    // lies exactly over the paint at (100, 50).
    EXPECT_DOUBLE_EQ(t.GetTranslationX(), 40.0);
    EXPECT_DOUBLE_EQ(t.GetTranslationY(), -10.0);
    EXPECT_DOUBLE_EQ(t.GetScaleX(), 1.0);
    EXPECT_DOUBLE_EQ(t.GetRotation(), 0.0);

    // An empty layer: the whole canvas covered, a margin around it.
    panel->FinishStencilFromLayer(QImage(), QStringLiteral("Empty"), BoundingBox<int>(0, 0, 399, 299), true);
    // The newest stencil comes first in both the list and the manager, so row 0 and front() now
    // mean this one. Its size is 400 + 120 by 300 + 120.
    EXPECT_EQ(QImage(model->data(model->index(0), Qt::UserRole).toString()).size(), QSize(520, 420));
    EXPECT_DOUBLE_EQ(mManager->GetStencils().front().transform.GetTranslationX(), -60.0);
}

TEST_F(PanelStencilsTest, SelectionBecomesAStencilOfItsIslandOrItsHoles)
{
    PanelStencils* panel = Panel();
    StencilsListModel* model = panel->GetListModel();
    struct Case {
        const char* what;
        QRect rect;
        int inside, outside; // selection values
        QSize size;
        QPointF at;
        int stencilInside, stencilMargin;
    };
    // Sizes and places follow from the rectangle and a 60 pixel margin. The island at (10, 10), 50
    // by 30, gives 170 by 150 at (-50, -50), open inside. The unselected hole is the reverse:
    // covered inside, open in the margin. With nothing selected the whole 400 by 300 canvas is
    // covered and the margin is open.
    const Case cases[] = {
        {"island", QRect(10, 10, 50, 30), 255, 0, QSize(170, 150), QPointF(-50, -50), 0, 255},
        {"hole", QRect(100, 100, 20, 10), 0, 255, QSize(140, 130), QPointF(40, 40), 255, 0},
        {"nothing", QRect(), 0, 0, QSize(520, 420), QPointF(-60, -60), 255, 0},
    };
    for (const Case& c : cases) {
        QImage selection(400, 300, QImage::Format_Grayscale8);
        selection.fill(c.outside);
        // The null rectangle leaves the selection at its fill value. The temporary painter ends
        // with its statement, so the image is finished before the panel gets it.
        if (!c.rect.isNull())
            QPainter(&selection).fillRect(c.rect, QColor(c.inside, c.inside, c.inside));
        panel->FinishStencilFromSelection(selection);
        // Only the first nine letters are compared, because the three cases share one library and
        // a name may have something added to it.
        EXPECT_EQ(model->data(model->index(0)).toString().left(9), QStringLiteral("Selection")) << c.what;
        const QImage stored(model->data(model->index(0), Qt::UserRole).toString());
        ASSERT_EQ(stored.size(), c.size) << c.what;
        EXPECT_EQ(qGray(stored.pixel(stored.width() / 2, stored.height() / 2)), c.stencilInside) << c.what;
        EXPECT_EQ(qGray(stored.pixel(5, 5)), c.stencilMargin) << c.what;
        // Stencils of earlier cases stay on the canvas, so front() has to be the one just made.
        const AffineTransform t = mManager->GetStencils().front().transform;
        EXPECT_EQ(QPointF(t.GetTranslationX(), t.GetTranslationY()), c.at) << c.what;
    }
}

TEST_F(PanelStencilsTest, LargeAndSmallItems)
{
    Write(QStringLiteral("a.png"));
    PanelStencils* panel = Panel();
    ListViewDropSort* list = panel->GetListView();
    // These sizes hold at 96 dpi, which SetUp forces, and large items are the state after the
    // settings were cleared.
    EXPECT_EQ(list->iconSize(), QSize(74, 74));
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::DoubleClicked);
    panel->GetLargeIconsAction()->setChecked(false);
    EXPECT_EQ(list->iconSize(), QSize(51, 51));
    EXPECT_EQ(panel->GetListModel()->GetIconSize(), QSize(51, 51));
    // Small items show no name, so a double click must not start renaming one.
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list->property("itemSize").toString(), QStringLiteral("small"));

    // The compact item is the thumbnail alone, at its scaled size in the content's top-left corner.
    auto* delegate = dynamic_cast<StencilsSmallItemDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->ContentSize(), QSize(51, 51));
    QImage canvas(120, 60, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    {
        // The painter has a block of its own so that it has finished with the canvas before the
        // pixels are read.
        QPainter p(&canvas);
        delegate->PaintContent(QRectF(0, 0, 120, 60), &p, panel->GetListModel()->index(0));
    }
    // A 40 x 30 stencil: its thumbnail fills the width, so at 60 pixels high it is 60 wide.
    EXPECT_NE(canvas.pixel(30, 30), qRgb(0, 0, 0));
    // The thumbnail covers x from 0 to 59, so 30 is inside it and 100 must still have the black
    // fill. The fill is opaque, which lets it be compared with qRgb directly.
    EXPECT_EQ(canvas.pixel(100, 30), qRgb(0, 0, 0));
}

TEST_F(PanelStencilsTest, UnreadableLibraryFilesAreNamedInOneWarning)
{
    Write(QStringLiteral("good.png"));
    for (const char* name : {"bad.png", "worse.png"}) {
        QFile file(QDir(mFolder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Starts like a PNG but holds no picture, so the file is taken for a library stencil and
        // fails when it is decoded. Leaving the loop body closes it before the panel reads the
        // folder.
        file.write("\x89PNG broken");
    }
    // The recorder must exist before Panel, since the library is loaded, and the warning raised,
    // inside that call.
    test_support::MessageRecorder messages;
    PanelStencils* panel = Panel();
    EXPECT_EQ(panel->GetListModel()->rowCount(), 1);
    // Two bad files must share one message, and the good one is still listed.
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages.front().startsWith(
        QStringLiteral("Some files of the stencil library could not be read")))
        << messages.messages.front().toStdString();
    EXPECT_TRUE(messages.messages.front().contains(QStringLiteral("bad.png")));
    EXPECT_TRUE(messages.messages.front().contains(QStringLiteral("worse.png")));
    // Loaded once: a DPI change only resizes.
    panel->OnDpiChanged(96);
    EXPECT_EQ(messages.messages.size(), 1);
}

// The panel's entry is top-level and so not resettable: a reset of every widget state to its default
// leaves the item size the user chose.
TEST_F(PanelStencilsTest, AResetOfAllWidgetStatesLeavesTheChosenItemSize)
{
    Write(QStringLiteral("a.png"));
    PanelStencils* panel = Panel();
    // Large has to be the starting state, or unchecking the action below would change nothing and
    // the test would prove nothing.
    ASSERT_TRUE(panel->GetLargeIconsAction()->isChecked());
    panel->GetLargeIconsAction()->setChecked(false);
    ApplicationSettings::Instance().ResetAll();
    EXPECT_FALSE(panel->GetLargeIconsAction()->isChecked());
    // The check mark and the list are tested separately, since a reset could change one without
    // the other.
    EXPECT_EQ(panel->GetListView()->iconSize(), QSize(51, 51));
}
