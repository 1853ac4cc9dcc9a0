// The offer to reopen the autosaved artwork at start, with the real painter and archive.
#include "qt/main_window/main_window.h"

#include "core/platform_paths.h"
#include "core/settings.h"
#include "painter/auto_saver.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using test_support::wait_until;

namespace {

// Clicks the button of that text on the next message box, polling without blocking its modal loop.
void click_on_next_box(const QString& text, bool* asked)
{
    auto* timer = new QTimer;
    timer->setInterval(30);
    QObject::connect(timer, &QTimer::timeout, [timer, text, asked]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == text) {
                    timer->stop();
                    timer->deleteLater();
                    *asked = true;
                    b->click();
                    return;
                }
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
        ASSERT_TRUE(wait_until([&]() { return !window.IsProcessing() && window.windowTitle().contains("*"); }, 60000))
            << window.windowTitle().toStdString();
        QTest::qWait(300);
        EXPECT_TRUE(window.GetCurrentFilename().isEmpty());
        EXPECT_TRUE(window.windowTitle().contains("TavrineArtwork.tav*")) << window.windowTitle().toStdString();
        EXPECT_TRUE(QFile::exists(autosave));
        bool discarded = false;
        click_on_next_box("&No", &discarded);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
        EXPECT_TRUE(discarded);
    }
    EXPECT_TRUE(QFile::exists(autosave));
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
                static_cast<QMessageBox*>(w)->reject();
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
        QMessageBox* question = nullptr;
        QDialog* offer = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (w->objectName() == "AutosaveQuestion")
                question = static_cast<QMessageBox*>(w);
            else if (w->objectName() == "DialogNewArtwork")
                offer = static_cast<QDialog*>(w);
        }
        askedTogether = askedTogether || (question && offer);
        if (offer) {
            ++offers;
            offer->reject();
        }
        if (question) {
            for (QAbstractButton* b : question->buttons()) {
                if (b->text() == "Delete") {
                    deleted = true;
                    b->click();
                    return;
                }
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
