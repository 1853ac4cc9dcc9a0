// The offer to reopen the autosaved artwork at start, with the real painter and archive.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "core/platform_paths.h"
#include "core/settings.h"
#include "painter/auto_saver.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>

#include "question_test_support.h"
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using test_support::wait_until;

namespace {

// Clicks the button of that text on the next message box, polling without blocking its modal loop.
void click_on_next_box(const QString& text, bool* asked)
{
    auto* timer = new QTimer;
    timer->setInterval(30);
    QObject::connect(timer, &QTimer::timeout, [timer, text, asked]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QDialog*>(w);
            if (!box || !box->isVisible())
                continue;
            if (QAbstractButton* b = question_test::button_of(box, text)) {
                timer->stop();
                timer->deleteLater();
                *asked = true;
                b->click();
                return;
            }
        }
    });
    timer->start();
}

void start(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
}

} // namespace

TEST(MainWindowAutosave, RecoveredArtworkOpensUntitledAndUnsavedAndDeleteRemovesIt)
{
    {
        test_support::clear_settings();
    }
    const QString autosave = AutoSaver::Instance().GetFilePath();
    QTemporaryDir folder;
    const QString saved = folder.path() + "/crashed.tav";
    {
        MainWindow window;
        start(window);
        window.SaveFile(saved, {}, false);
        ASSERT_TRUE(wait_until([&]() { return QFile::exists(saved) && !window.IsProcessing(); }, 60000));
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    // A crash leaves the copy behind (a native save elsewhere removes it and its folder).
    QDir().mkpath(QFileInfo(autosave).absolutePath());
    ASSERT_TRUE(QFile::copy(saved, autosave));

    {
        bool asked = false;
        click_on_next_box("Open", &asked);
        MainWindow window;
        start(window);
        ASSERT_TRUE(wait_until([&]() { return asked; }, 60000));
        // The open ends untitled with unsaved changes: Save asks for a name, never writes the copy.
        ASSERT_TRUE(
            wait_until([&]() { return !window.IsProcessing() && window.windowTitle().contains("*"); }, 60000))
            << window.windowTitle().toStdString();
        QTest::qWait(300);
        EXPECT_TRUE(window.GetCurrentFilename().isEmpty());
        EXPECT_TRUE(window.windowTitle().contains("TavrineArtwork.tav*"))
            << window.windowTitle().toStdString();
        EXPECT_TRUE(QFile::exists(autosave));
        bool discarded = false;
        click_on_next_box("&No", &discarded);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
        EXPECT_TRUE(discarded);
        EXPECT_TRUE(QFile::exists(autosave)) << "the copy stays until the program has ended";
    }
    // The user took the copy over and declined to save it at a normal end: it is gone.
    EXPECT_FALSE(QFile::exists(autosave));
    QDir().mkpath(QFileInfo(autosave).absolutePath());
    ASSERT_TRUE(QFile::copy(saved, autosave));
    {
        bool asked = false;
        click_on_next_box("Delete", &asked);
        MainWindow window;
        start(window);
        ASSERT_TRUE(wait_until([&]() { return asked; }, 60000));
        EXPECT_FALSE(QFile::exists(autosave));
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
}

namespace {

// Starts a window and counts the autosave questions it asks, answering each with the button of that
// text ("" presses Esc, which leaves the copy undecided); returns once the start's questions are over.
int start_counting_questions(MainWindow& window, const QString& answer)
{
    int questions = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QDialog*>(w);
            if (!box || !box->isVisible() || box->objectName() != "AutosaveQuestion")
                continue;
            ++questions;
            QAbstractButton* chosen = answer.isEmpty() ? nullptr : question_test::button_of(box, answer);
            if (chosen)
                chosen->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    watch.start();
    bool ready = false;
    start(window);
    window.RequirePainterCoreInitialized([&ready]() { ready = true; });
    EXPECT_TRUE(wait_until([&]() { return ready; }, 60000));
    return questions;
}

// This run's own copy, written as a resize writes it.
void autosave_now()
{
    AutoSaver& saver = AutoSaver::Instance();
    const int before = saver.GetSaveCount();
    saver.Save();
    // An earlier run's copy may already be there: only the count says this save has run.
    ASSERT_TRUE(wait_until([&]() { return saver.GetSaveCount() > before && saver.Exists(); }, 60000));
}

// Answers the save question, whenever one comes while it lives, with the button of that text.
class SaveQuestionAnswer {
public:
    explicit SaveQuestionAnswer(const QString& answer)
    {
        mWatch.setInterval(20);
        QObject::connect(&mWatch, &QTimer::timeout, [this, answer]() {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QDialog*>(w);
                if (!box || !box->isVisible() || box->objectName() != "SaveQuestion")
                    continue;
                if (QAbstractButton* b = question_test::button_of(box, answer)) {
                    ++mAnswered;
                    b->click();
                    return;
                }
            }
        });
        mWatch.start();
    }
    int Answered() const { return mAnswered; }

private:
    QTimer mWatch;
    int mAnswered = 0;
};

// The user closes the window with its close button, declining to save when asked.
void close_declining(MainWindow& window)
{
    SaveQuestionAnswer no("&No");
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

} // namespace

// Only a program that did not end normally leaves its copy for the next start. A normal end is a
// confirmed close: File > Quit or the window's close button, with the artwork saved, or its changes
// declined at the save question. A copy that an earlier run left and the user did not decide on stays
// for the next start to ask again.
TEST(MainWindowAutosave, ANormalEndRemovesTheRunsOwnCopyAndTheNextStartAsksNothing)
{
    test_support::clear_settings();
    AutoSaver::Instance().RemoveFiles();
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> end;
        bool kept;
    };
    const Case cases[] = {
        {"File > Quit with unsaved changes declined",
         [](MainWindow& window) {
             // The copy a resize takes, and the resize's unsaved changes.
             window.ResizeArtwork(320.0f, 240.0f, 72, 0, 0);
             ASSERT_TRUE(wait_until(
                 [&]() {
                     return AutoSaver::Instance().Exists() &&
                            window.windowTitle().contains("320 x 240 pixels") &&
                            window.windowTitle().contains("*");
                 },
                 60000))
                 << window.windowTitle().toStdString();
             QAction* quit = main_window_test::menu_action(window, "menuFile_quit");
             ASSERT_NE(quit, nullptr);
             SaveQuestionAnswer no("&No");
             quit->trigger();
             ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
             EXPECT_EQ(no.Answered(), 1);
         },
         false},
        {"the close button with nothing to save",
         [](MainWindow& window) {
             ASSERT_NO_FATAL_FAILURE(autosave_now());
             close_declining(window);
         },
         false},
        {"no confirmed close, as when a crash's message ends the program",
         [](MainWindow&) { ASSERT_NO_FATAL_FAILURE(autosave_now()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            MainWindow window;
            EXPECT_EQ(start_counting_questions(window, "Delete"), 0);
            ASSERT_NO_FATAL_FAILURE(c.end(window));
            EXPECT_TRUE(AutoSaver::Instance().Exists()) << "the copy stays while the program runs";
        }
        EXPECT_EQ(AutoSaver::Instance().Exists(), c.kept);
        MainWindow next;
        EXPECT_EQ(start_counting_questions(next, "Delete"), c.kept ? 1 : 0);
        EXPECT_FALSE(AutoSaver::Instance().Exists());
        close_declining(next);
    }
}

// A copy left by an earlier run and closed unanswered at the start is not this run's: a normal end keeps
// it and the next start asks again, unless this run wrote its own copy over it meanwhile.
TEST(MainWindowAutosave, AnUndecidedCopyOfAnEarlierRunOutlivesANormalEnd)
{
    test_support::clear_settings();
    const QString autosave = AutoSaver::Instance().GetFilePath();
    QDir().mkpath(QFileInfo(autosave).absolutePath());
    {
        QFile file(autosave);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a copy left by a crash");
    }
    for (bool writtenOver : {false, true}) {
        SCOPED_TRACE(writtenOver ? "written over by this run" : "left alone");
        {
            MainWindow window;
            EXPECT_EQ(start_counting_questions(window, ""), 1);
            if (writtenOver) {
                ASSERT_NO_FATAL_FAILURE(autosave_now());
            }
            close_declining(window);
        }
        EXPECT_EQ(QFile::exists(autosave), !writtenOver);
    }
    AutoSaver::Instance().RemoveFiles();
}

TEST(MainWindowAutosave, TheCopyOfAnotherRunningInstanceIsNeitherOfferedNorDeleted)
{
    test_support::clear_settings();
    const QString autosave = AutoSaver::Instance().GetFilePath();
    QDir().mkpath(QFileInfo(autosave).absolutePath());
    {
        QFile file(autosave);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the other instance's copy");
    }
    // The other instance holds the lock while it runs.
    QDir().mkpath(user_data_path() + "/Data");
    QLockFile other(user_data_path() + "/Data/instance.lock");
    ASSERT_TRUE(other.tryLock(0));
    int questions = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->objectName() == "AutosaveQuestion") {
                ++questions;
                static_cast<QDialog*>(w)->reject();
            }
        }
    });
    watch.start();
    {
        MainWindow window;
        start(window);
        QTest::qWait(500);
        EXPECT_EQ(questions, 0);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    EXPECT_TRUE(QFile::exists(autosave));
    // Once that instance has ended, the copy is offered again.
    other.unlock();
    {
        MainWindow window;
        start(window);
        EXPECT_TRUE(wait_until([&]() { return questions == 1; }, 60000));
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    AutoSaver::Instance().RemoveFiles();
}

TEST(MainWindowAutosave, TheNewArtworkOfferWaitsForTheRecoveryAnswer)
{
    test_support::clear_settings();
    {
        Settings settings;
        settings.setValue("show_new_artwork", true);
    }
    const QString autosave = AutoSaver::Instance().GetFilePath();
    QDir().mkpath(QFileInfo(autosave).absolutePath());
    {
        QFile file(autosave);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a copy left by a crash");
    }
    bool askedTogether = false;
    bool deleted = false;
    int offers = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        QDialog* question = nullptr;
        QDialog* offer = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (w->objectName() == "AutosaveQuestion")
                question = static_cast<QDialog*>(w);
            else if (w->objectName() == "DialogNewArtwork")
                offer = static_cast<QDialog*>(w);
        }
        askedTogether = askedTogether || (question && offer);
        if (offer) {
            ++offers;
            offer->reject();
        }
        if (question) {
            if (QAbstractButton* b = question_test::button_of(question, "Delete")) {
                deleted = true;
                b->click();
                return;
            }
        }
    });
    watch.start();
    MainWindow window;
    start(window);
    ASSERT_TRUE(wait_until([&]() { return deleted && offers == 1; }, 60000));
    EXPECT_FALSE(askedTogether) << "the offer came over the unanswered question";
    EXPECT_FALSE(QFile::exists(autosave));
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}
