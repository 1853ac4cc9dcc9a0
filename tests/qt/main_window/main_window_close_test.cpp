// Closing with unsaved work asks, and each answer does what it says; with the real painter thread.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "question_test_support.h"

#include "actions/action.h"
#include "actions/actions.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "files/file_format_aquarelle.h"
#include "model/brushes/tool_manager.h"
#include "model/painter_interface.h"
#include "painter/painter.h"
#include "support/file_dialog_answer.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>

using test_support::wait_until;

namespace {

using test_support::MessageRecorder;

using question_test::visible_top_level;
using question_test::when_shown;

void answer_question(QMessageBox::StandardButton answer, bool* asked)
{
    const int code = answer == QMessageBox::Yes  ? QuestionButton::YES
                     : answer == QMessageBox::No ? QuestionButton::NO
                                                 : QuestionButton::CANCEL;
    when_shown<DialogQuestion>([code, asked](DialogQuestion* box) {
        *asked = true;
        box->GetButton(code)->click();
    });
}

// Answers the Save As dialog with the path and its Save button ("replace it?" Yes).
void answer_save_as(const QString& path)
{
    test_support::answer_next_file_dialog("FileDialogSaveAs", path);
}

void start(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
}

void make_unsaved(MainWindow& window)
{
    PainterQtInterface* painter = window.GetPainter();
    painter->ExecuteInPainterThread([painter]() { painter->SetSaved(false); }, "");
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("*"); }));
}

} // namespace

TEST(MainWindowClose, EachAnswerToTheSaveQuestionDoesWhatItSays)
{
    {
        test_support::clear_settings();
    }
    MessageRecorder messages;
    QTemporaryDir folder;
    const QString path = folder.path() + "/kept.tav";
    MainWindow window;
    start(window);
    make_unsaved(window);

    // Cancel keeps the window and the unsaved work.
    bool asked = false;
    answer_question(QMessageBox::Cancel, &asked);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return asked; }));
    QTest::qWait(200);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowTitle().contains("*"));

    // Yes with a save that fails: the window stays open and the old file is intact.
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old artwork");
    }
    FileFormatAquarelle::SetEntryHook([](const QString&) { throw std::runtime_error("Disk full."); });
    asked = false;
    answer_question(QMessageBox::Yes, &asked);
    answer_save_as(path);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty(); }, 60000));
    FileFormatAquarelle::SetEntryHook({});
    EXPECT_TRUE(messages.messages.first().startsWith("Unable to save the file into"))
        << messages.messages.first().toStdString();
    EXPECT_TRUE(asked);
    QTest::qWait(300);
    EXPECT_TRUE(window.isVisible());
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the old artwork"));
    }

    // Yes with a save that succeeds closes the window with the artwork saved.
    asked = false;
    answer_question(QMessageBox::Yes, &asked);
    answer_save_as(path);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    EXPECT_GT(QFile(path).size(), 1000);
}

// Esc on the save question is Cancel, never No: the window and the unsaved work stay, for every way the
// question is reached (closing the window, opening another artwork, a new artwork).
TEST(MainWindowClose, EscOnTheSaveQuestionKeepsTheUnsavedArtwork)
{
    test_support::clear_settings();
    QTemporaryDir folder;
    const QString other = folder.path() + "/other.tav";
    MainWindow window;
    start(window);
    make_unsaved(window);
    const struct {
        const char* name;
        std::function<void()> ask;
    } callers[] = {
        {"close", [&]() { window.close(); }},
        {"open", [&]() { window.OpenArtwork(other, false); }},
        {"new artwork", [&]() { window.CreateNewArtwork(); }},
    };
    for (const auto& caller : callers) {
        SCOPED_TRACE(caller.name);
        bool asked = false;
        when_shown<DialogQuestion>([&asked](DialogQuestion* box) {
            asked = box->objectName() == "SaveQuestion";
            QTest::keyClick(box, Qt::Key_Escape);
        });
        caller.ask();
        ASSERT_TRUE(wait_until([&]() { return asked; }));
        QTest::qWait(300);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.windowTitle().contains("*")) << "the unsaved work was discarded";
        EXPECT_EQ(visible_top_level<DialogQuestion>(), nullptr);
        EXPECT_EQ(visible_top_level<QFileDialog>(), nullptr);
    }
    bool discarded = false;
    answer_question(QMessageBox::No, &discarded);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    EXPECT_TRUE(discarded);
}

TEST(MainWindowClose, NoDiscardsAndClosesAndSavedWorkClosesWithoutAQuestion)
{
    {
        MainWindow window;
        start(window);
        make_unsaved(window);
        bool asked = false;
        answer_question(QMessageBox::No, &asked);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
        EXPECT_TRUE(asked);
    }
    MainWindow window;
    start(window);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    EXPECT_EQ(visible_top_level<QMessageBox>(), nullptr);
    EXPECT_EQ(visible_top_level<DialogQuestion>(), nullptr);
}

namespace {

// A step of the history that changes nothing, for the history's listeners only.
class NoteStep : public Action {
public:
    NoteStep() : Action(ActionType::ACTION_BRUSH_STROKE_BITMAP) {}
    void Undo() override {}
    void Redo() override {}
    bool HasChanges() const override { return true; }
    bool CanMerge(const Action*) const override { return false; }
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_BRUSH_STROKE_BITMAP)
};

} // namespace

// The painter tells the window of every recorded step through a call posted to the GUI thread. A window
// that goes before that call arrives must not be reached by it.
TEST(MainWindowLifetime, AStepRecordedJustBeforeTheWindowGoesDoesNotReachIt)
{
    test_support::clear_settings();
    {
        MainWindow window;
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        // Recorded in the painter thread while the GUI thread handles nothing: the call stays queued.
        PainterQtInterface* painter = window.GetPainter();
        std::atomic<bool> recorded{false};
        painter->ExecuteInPainterThread(
            [painter, &recorded]() { recorded = painter->GetActions()->Add(std::make_unique<NoteStep>()); },
            "");
        for (int i = 0; i < 60000 && !recorded.load(); ++i)
            QThread::msleep(1);
        ASSERT_TRUE(recorded.load());
    }
    // The window has gone; its step's call comes now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The file name and the title follow a load or a save that ends in the painter thread through calls posted
// to the GUI thread: a window that goes before they arrive is not reached by them.
TEST(MainWindowLifetime, TheFileNameCallsPostedJustBeforeTheWindowGoesDoNotReachIt)
{
    test_support::clear_settings();
    {
        MainWindow window;
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        PainterQtInterface* painter = window.GetPainter();
        std::atomic<bool> posted{false};
        MainWindow* w = &window;
        painter->ExecuteInPainterThread(
            [w, &posted]() {
                w->SetCurrentFilename("/nowhere/left.tav");
                posted = true;
            },
            "");
        for (int i = 0; i < 60000 && !posted.load(); ++i)
            QThread::msleep(1);
        ASSERT_TRUE(posted.load());
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// After a Yes the save runs first and the Open dialog comes once it has ended: the painter's loop waits
// behind that dialog too, with the tools off, as it does behind the question, and goes on once the
// dialog is closed.
TEST(MainWindowClose, TheOpenDialogAfterAYesHoldsThePainter)
{
    {
        test_support::clear_settings();
    }
    MessageRecorder messages;
    QTemporaryDir folder;
    const QString path = folder.path() + "/kept.tav";
    MainWindow window;
    start(window);
    make_unsaved(window);
    auto* painter = static_cast<Painter*>(window.GetPainter());

    bool asked = false, held = false, shown = false;
    answer_question(QMessageBox::Yes, &asked);
    answer_save_as(path);
    std::unique_ptr<QTimer> open(new QTimer());
    QObject::connect(open.get(), &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown || !dialog || dialog->objectName() != "FileDialogOpen")
            return;
        shown = true;
        held = painter->GetPauseCount() > 0 && !painter->GetToolManager()->mEnabled.load();
        dialog->reject();
    });
    open->start(30);
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return shown && QApplication::activeModalWidget() == nullptr; }, 60000));
    EXPECT_TRUE(asked);
    EXPECT_GT(QFile(path).size(), 1000) << "the Yes saved the artwork first";
    EXPECT_TRUE(held) << "the painter's loop ran behind the Open dialog";
    ASSERT_TRUE(wait_until([&]() { return painter->GetPauseCount() == 0; }));
    EXPECT_TRUE(painter->GetToolManager()->mEnabled.load()) << "the tools are back on";
    const std::int64_t passes = painter->GetPassCount();
    EXPECT_TRUE(wait_until([&]() { return painter->GetPassCount() > passes; }, 60000)) << "the loop goes on";
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}

// Keys typed into a question belong to the question, not to the canvas shortcuts behind it: N answers
// "No" to the save question although the layout binds N to a tool.
TEST(MainWindowClose, KeysTypedIntoTheSaveQuestionAnswerIt)
{
    test_support::clear_settings();
    MainWindow window;
    main_window_test::KeyRouter router(window);
    start(window);
    make_unsaved(window);
    bool typed = false;
    when_shown<DialogQuestion>([&typed](DialogQuestion* box) {
        typed = true;
        // A user types into the question once it is the active window: its letter keys are shortcuts of
        // that window, and a window just shown is not active yet.
        EXPECT_TRUE(wait_until([box]() { return QApplication::activeWindow() == box; }));
        QTest::keyClick(box, Qt::Key_N);
        // Had the key gone elsewhere, the question ends unanswered here, and the window stays.
        if (box->isVisible())
            QTimer::singleShot(500, box, [box]() { box->GetButton(QuestionButton::CANCEL)->click(); });
    });
    window.close();
    ASSERT_TRUE(wait_until([&]() { return typed && !window.isVisible(); }, 60000))
        << "N did not answer the question";
}
