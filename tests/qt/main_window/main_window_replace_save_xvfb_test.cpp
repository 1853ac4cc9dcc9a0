// A save asked while another document is on its way in: the open, the new artwork or the drop has been
// handed to the painter, which is still busy, and Ctrl+S (or the close's "save changes?") comes before the
// window knows the new document's name. The file the window still names keeps its bytes. Real key events,
// menus, drops and dialogs on the real window; the painter thread is held by a task of the test's own.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "files/file_format_aquarelle.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "painter/painter_main_loop_lock.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/dialogs/dialog_question.h"
#include "qt/main_window/recent_files.h"
#include "support/archive_test_support.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using main_window_test::painter_of;
using test_support::wait_until;

namespace replace_save_test {

// Holds the painter thread in a task until released (at the latest when the hold goes). The painter is
// paused first, which stops its timer: the window's own pauses meanwhile then wait for no pass, and what
// the window hands over queues behind the held task.
class PainterHold {
public:
    explicit PainterHold(Painter* painter)
    {
        auto started = std::make_shared<std::atomic<bool>>(false);
        std::shared_future<void> gate = mRelease.get_future().share();
        {
            PainterMainLoopLock pause(painter);
            painter->ExecuteInPainterThread(
                [started, gate]() {
                    started->store(true);
                    gate.wait();
                },
                "");
        }
        held = wait_until([&]() { return started->load(); }, 60000);
    }
    ~PainterHold() { Release(); }
    void Release()
    {
        if (!mReleased) {
            mReleased = true;
            mRelease.set_value();
        }
    }
    bool held = false;

private:
    std::promise<void> mRelease;
    bool mReleased = false;
};

enum class Road { OPEN_DIALOG, DROP, RECENT, NEW };

// How the user asks for the save: Ctrl+S, Iterative Save (Ctrl+Alt+S, the old name numbered), and Save As
// (Ctrl+Shift+S) with the old file's name typed and its replacement confirmed.
enum class Ask { SAVE, ITERATIVE, SAVE_AS };

const char* ask_name(Ask ask)
{
    switch (ask) {
    case Ask::SAVE:
        return "Ctrl+S";
    case Ask::ITERATIVE:
        return "Ctrl+Alt+S";
    case Ask::SAVE_AS:
        return "Ctrl+Shift+S";
    }
    return "";
}

const char* road_name(Road road)
{
    switch (road) {
    case Road::OPEN_DIALOG:
        return "File > Open";
    case Road::DROP:
        return "a drop";
    case Road::RECENT:
        return "File > Open Recent";
    case Road::NEW:
        return "File > New";
    }
    return "";
}

class MainWindowReplaceSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        RecentFiles::Clear();
    }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }

    void Start()
    {
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        painter = painter_of(window);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    }

    // A window shortcut fires only in the active window with no modal dialog over it.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        QTest::keyClick(&window, key, modifiers);
    }

    // A block of colour on the current layer, so that the document differs from every file saved before.
    void Paint(int shade)
    {
        in_painter(window, [shade](Painter* p) {
            auto* layer = dynamic_cast<LayerFluid*>(p->GetLayerManager()->GetCurrentLayer());
            ASSERT_NE(layer, nullptr);
            layer->GetImage()->FillBox(BoundingBox<int>(200 + 40 * shade, 200, 999, 799),
                                       ColorAPremul(200, (40 * shade) % 255, 10, 255));
            layer->UpdateMidAFromImage();
            p->GetLayerManager()->RedrawWholeLayer(layer);
        });
    }

    // Saves the document as path through the window; it becomes the window's file.
    void SaveAs(const QString& path)
    {
        std::atomic<bool> saved{false};
        window.SaveFile(path, [&saved]() { saved = true; });
        ASSERT_TRUE(wait_until([&]() { return saved.load() && window.GetCurrentFilename() == path; }, 60000))
            << "the save to " << path.toStdString() << " did not end";
        ASSERT_TRUE(painter_caught_up(painter));
    }

    void ChooseRecent(const QString& path) { main_window_test::choose_recent(window, path); }

    // Hands the painter the document's replacement by that road, as a user does; returns once the
    // window has handed it over and no dialog is left.
    void ReplaceBy(Road road, const QString& path)
    {
        std::unique_ptr<QTimer> dialog;
        switch (road) {
        case Road::OPEN_DIALOG:
            dialog.reset(main_window_test::answer_file_dialog("FileDialogOpen", path));
            ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_O, Qt::ControlModifier));
            break;
        case Road::DROP: {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &enter);
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &drop);
            break;
        }
        case Road::RECENT:
            ASSERT_NO_FATAL_FAILURE(ChooseRecent(path));
            break;
        case Road::NEW: {
            DialogNewArtwork* newArtwork = window.GetNewArtworkDialog();
            ASSERT_NE(newArtwork, nullptr);
            dialog.reset(new QTimer());
            QObject::connect(dialog.get(), &QTimer::timeout, [newArtwork]() {
                if (newArtwork->isVisible())
                    newArtwork->GetUi()->buttonBox->button(QDialogButtonBox::Ok)->click();
            });
            dialog->start(30);
            ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_N, Qt::ControlModifier));
            break;
        }
        }
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        QCoreApplication::processEvents();
    }

    // Asks for the save with the keys; a Save As dialog that shows is given path and its Save button
    // pressed, and the toolkit's "replace it?" is answered Yes.
    void AskForSave(Ask ask, const QString& path)
    {
        std::unique_ptr<QTimer> answer;
        if (ask == Ask::SAVE_AS) {
            answer.reset(main_window_test::answer_file_dialog("FileDialogSaveAs", path));
        }
        switch (ask) {
        case Ask::SAVE:
            ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier));
            break;
        case Ask::ITERATIVE:
            ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier));
            break;
        case Ask::SAVE_AS:
            ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
            break;
        }
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        QCoreApplication::processEvents();
    }

    MainWindow window;
    Painter* painter = nullptr;
};

} // namespace replace_save_test

using replace_save_test::Ask;
using replace_save_test::MainWindowReplaceSave;
using replace_save_test::PainterHold;
using replace_save_test::Road;

// A save asked while the painter has yet to replace the document (an open by each road, a new artwork)
// never writes the new document under the name the window still shows: the old file keeps its bytes, no
// numbered copy of it appears, and the window ends up naming the new document. Once the replacement is
// over, Ctrl+S saves again.
TEST_F(MainWindowReplaceSave, ASaveWhileTheDocumentIsBeingReplacedNeverWritesUnderTheOldName)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const QString blank = QFileInfo(folder.filePath("blank.tav")).absoluteFilePath();
    // The untouched first artwork, opened once so that the recent list holds it.
    bool written = false;
    in_painter(window, [&](Painter* p) {
        FileFormatAquarelle(p).Save(blank, nullptr);
        written = true;
    });
    ASSERT_TRUE(written);
    const QByteArray blankBytes = archive_test::file_bytes(blank);
    window.OpenArtwork(blank, true);
    ASSERT_TRUE(
        wait_until([&]() { return window.GetCurrentFilename() == blank && !window.IsProcessing(); }, 60000));
    ASSERT_TRUE(painter_caught_up(painter));

    int shade = 1;
    for (Ask ask : {Ask::SAVE, Ask::ITERATIVE, Ask::SAVE_AS})
        for (Road road : {Road::OPEN_DIALOG, Road::DROP, Road::RECENT, Road::NEW}) {
            SCOPED_TRACE(std::string(replace_save_test::ask_name(ask)) + " after " +
                         replace_save_test::road_name(road));
            const QString old =
                QFileInfo(folder.filePath(QString("old%1.tav").arg(shade))).absoluteFilePath();
            ASSERT_NO_FATAL_FAILURE(Paint(shade++));
            ASSERT_NO_FATAL_FAILURE(SaveAs(old));
            const QByteArray oldBytes = archive_test::file_bytes(old);
            ASSERT_FALSE(oldBytes.isEmpty());
            const QString numbered = MainWindow::GetIterativeFilename(old);
            {
                PainterHold hold(painter);
                ASSERT_TRUE(hold.held);
                window.statusBar()->clearMessage();
                ASSERT_NO_FATAL_FAILURE(ReplaceBy(road, blank));
                ASSERT_EQ(window.GetCurrentFilename(), old)
                    << "the window learns the new name only from the painter";
                ASSERT_NO_FATAL_FAILURE(AskForSave(ask, old));
                // The user is told the save did not happen.
                EXPECT_EQ(window.statusBar()->currentMessage().toStdString(),
                          "Not saved: an artwork is being set up. Save once it shows.");
                if (shade == 2)
                    window.grab().save(test_support::output_dir() + "/save_refused_while_replacing.png");
            }
            // What was queued behind the hold has run, and what it said has reached the window.
            ASSERT_TRUE(painter_caught_up(painter));
            ASSERT_TRUE(wait_until(
                [&]() { return !window.IsProcessing() && QApplication::activeModalWidget() == nullptr; },
                60000));
            ASSERT_TRUE(painter_caught_up(painter));
            const QString expected = road == Road::NEW ? QString() : blank;
            EXPECT_EQ(archive_test::file_bytes(old), oldBytes)
                << "the new document was written over the old file";
            EXPECT_FALSE(QFileInfo::exists(numbered))
                << "the new document was saved under the old file's numbered name";
            EXPECT_EQ(window.GetCurrentFilename().toStdString(), expected.toStdString());
            EXPECT_EQ(archive_test::file_bytes(blank), blankBytes);
        }

    // The replacement over, Ctrl+S on the new untitled artwork asks for a name again.
    std::atomic<bool> asked{false};
    std::unique_ptr<QTimer> cancel(new QTimer());
    QObject::connect(cancel.get(), &QTimer::timeout, [&asked] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->objectName() == "FileDialogSaveAs") {
            asked = true;
            dialog->reject();
        }
    });
    cancel->start(30);
    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier));
    EXPECT_TRUE(
        wait_until([&]() { return asked.load() && QApplication::activeModalWidget() == nullptr; }, 60000))
        << "Ctrl+S did not ask for a name once the new artwork was there";
}

// The window closed while an open is on its way: the close's "save changes?" is about the document the
// window will then hold, never the one going, so the old file keeps its bytes; the window closes once the
// open is over.
TEST_F(MainWindowReplaceSave, ACloseWhileAnOpenIsOnItsWayNeverSavesTheNewDocumentUnderTheOldName)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const QString blank = QFileInfo(folder.filePath("blank.tav")).absoluteFilePath();
    const QString old = QFileInfo(folder.filePath("old.tav")).absoluteFilePath();
    bool written = false;
    in_painter(window, [&](Painter* p) {
        FileFormatAquarelle(p).Save(blank, nullptr);
        written = true;
    });
    ASSERT_TRUE(written);
    ASSERT_NO_FATAL_FAILURE(Paint(1));
    ASSERT_NO_FATAL_FAILURE(SaveAs(old));
    const QByteArray oldBytes = archive_test::file_bytes(old);
    ASSERT_FALSE(oldBytes.isEmpty());
    // A stroke the file does not have: the open asks, and is told No.
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(window.GetCanvasWidget(), painter, 300, 300, 900, 700));
    ASSERT_TRUE(wait_until([&]() { return !painter->IsSaved(); }, 60000));
    ASSERT_TRUE(painter_caught_up(painter));

    // The first question (the open's) is answered No, any later one (the close's) Yes.
    int questions = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&questions] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* q = qobject_cast<DialogQuestion*>(w); q && q->isVisible()) {
                const int button = questions++ == 0 ? QuestionButton::NO : QuestionButton::YES;
                if (QAbstractButton* b = q->GetButton(button))
                    b->click();
            }
    });
    answer.start(30);
    {
        PainterHold hold(painter);
        ASSERT_TRUE(hold.held);
        ASSERT_NO_FATAL_FAILURE(ReplaceBy(Road::OPEN_DIALOG, blank));
        ASSERT_EQ(questions, 1);
        window.close();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000)) << "the window did not close";
    EXPECT_EQ(archive_test::file_bytes(old), oldBytes) << "the opened document was written over the old file";
    EXPECT_EQ(questions, 1) << "the close asked about a document it was not going to close";
}
