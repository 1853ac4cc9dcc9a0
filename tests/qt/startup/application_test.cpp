// The application object in a process of its own: key routing, file-open requests and the exception
// guard around real event delivery. The test executable starts itself again with
// TAVRINE_APPLICATION_SCENARIO set; a static object then builds the Application, runs the scenario and
// ends the process before the shared test main (which makes a plain QApplication) would run.
#include "qt/startup/application.h"

#include "core/critical_error.h"
#include "core/user_messages.h"

#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const QString& line)
{
    // UTF-8 here matches the decoding in run(). The flush sends each line into the pipe at once,
    // so it is not lost if the process ends abnormally later.
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class KeyRecorder : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override { say(QString("widget got %1").arg(event->key())); }
};

int run_scenario(const QByteArray& scenario)
{
    // Static because Qt keeps a reference to argc and needs argv for as long as the application
    // object exists.
    static int argc = 1;
    static char name[] = "application_scenario";
    static char* argv[] = {name, nullptr};
    Application app(argc, argv);
    // Messages become output lines instead of dialogs, so nothing waits for a click and the parent
    // process can check their text and their order among the other lines.
    set_user_message_presenter([](UserMessageKind::Enum, const QString& text) { say("MESSAGE: " + text); });

    // Space is sent before, during and after the link, A only during it. The hook takes the linked
    // Space, so the widget prints 32, 65, 32: three lines for four events. sendEvent does not take
    // ownership, which is why the same stack event can be sent again.
    if (scenario == "keys") {
        KeyRecorder widget;
        Application::MainWindowLink link;
        link.window = &widget;
        link.keyPress = [](QKeyEvent* event) { return event->key() == Qt::Key_Space; };
        link.keyRelease = [](QKeyEvent*) { return false; };
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &space);
        app.SetMainWindow(link);
        QCoreApplication::sendEvent(&widget, &space);
        QCoreApplication::sendEvent(&widget, &a);
        app.ClearMainWindow();
        QCoreApplication::sendEvent(&widget, &space);
        return 0;
    }
    if (scenario == "file_open") {
        QObject window;
        // postEvent takes ownership, so these events are on the heap. Both wait in the queue until
        // exec() runs and are handled before the 50 ms timer links a window, so the second path
        // has replaced the first by then.
        QCoreApplication::postEvent(&app, new QFileOpenEvent(QStringLiteral("/art/first.tav")));
        QCoreApplication::postEvent(&app, new QFileOpenEvent(QStringLiteral("/art/second.tav")));
        QTimer::singleShot(50, [&] {
            say("held " + app.GetFileToOpen());
            Application::MainWindowLink link;
            link.window = &window;
            // Reports readiness 20 ms after being asked, so the opening runs later than
            // SetMainWindow().
            link.requirePainterCoreInitialized = [](std::function<void()> f) { QTimer::singleShot(20, f); };
            link.openArtwork = [](const QString& path) { say("open " + path); };
            app.SetMainWindow(link);
        });
        // Late enough for the link at 50 ms and the delayed openings after it to have printed
        // their lines.
        QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
        return app.exec();
    }
    if (scenario == "exception") {
        // Thrown from a timer so that it arises during event delivery inside exec(). No window is
        // linked, so there is nothing to rescue.
        QTimer::singleShot(0, [] { throw std::runtime_error("A handler failed."); });
        return app.exec();
    }
    if (scenario == "critical") {
        QObject window;
        Application::MainWindowLink link;
        link.window = &window;
        // Prints if it is called at all; the test expects this line to be missing.
        link.rescueSave = [](std::function<void(bool)> done) {
            say("rescue");
            done(true);
        };
        app.SetMainWindow(link);
        QTimer::singleShot(
            0, [] { throw critical_error("Could not allocate enough memory for a new canvas."); });
        return app.exec();
    }
    if (scenario == "rescue") {
        QObject window;
        Application::MainWindowLink link;
        link.window = &window;
        link.rescueSave = [](std::function<void(bool)> done) {
            say("rescue");
            done(true);
        };
        app.SetMainWindow(link);
        // The same link as in the critical scenario, but an ordinary exception type: here the
        // rescue is expected to run.
        QTimer::singleShot(0, [] { throw std::bad_alloc(); });
        const int code = app.exec();
        app.ClearMainWindow();
        return code;
    }
    if (scenario == "thread") {
        QThread worker;
        worker.start();
        // Has no parent, because moveToThread() refuses an object that has one. After the move the
        // queued call runs in the worker's event loop, so the exception arises in that thread.
        QObject* inWorker = new QObject;
        inWorker->moveToThread(&worker);
        QMetaObject::invokeMethod(
            inWorker, [] { throw std::runtime_error("The painter failed."); }, Qt::QueuedConnection);
        const int code = app.exec();
        worker.quit();
        // quit() takes effect only if the worker's event loop is still running or has returned
        // normally, so a wait that succeeds shows that the thread outlived the exception. The
        // object is deleted after that, when its thread no longer handles events.
        say(worker.wait(10000) ? "worker ended" : "worker hangs");
        delete inWorker;
        return code;
    }
    // An unknown scenario name gives a code that no test expects.
    return 99;
}

struct ScenarioHook {
    ScenarioHook()
    {
        const QByteArray scenario = qgetenv("TAVRINE_APPLICATION_SCENARIO");
        // In an ordinary test run the variable is not set, and start-up goes on to the shared
        // main.
        if (scenario.isEmpty())
            return;
        // Has to be set before the Application is built, since Qt chooses its platform plugin
        // then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::exit(run_scenario(scenario));
    }
} scenario_hook;

struct Outcome {
    // Stays -1 when the process did not finish in time; -2 stands for a crash. Neither can be
    // mistaken for the 0 or 1 the tests expect.
    int code = -1;
    QStringList lines;
};

Outcome run(const char* scenario)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TAVRINE_APPLICATION_SCENARIO", scenario);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), QStringList());
    Outcome outcome;
    // Also false when the process could not be started, so that case gives the same outcome as a
    // timeout.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        outcome.lines << "TIMED OUT";
        return outcome;
    }
    outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Standard error is a separate channel and is not read, so Qt's warnings there do not disturb
    // the comparison. Skipping empty parts drops the one after the last newline.
    outcome.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return outcome;
}

} // namespace

TEST(Application, KeysGoToTheMainWindowOnlyWhileItIsLinked)
{
    const Outcome outcome = run("keys");
    EXPECT_EQ(outcome.code, 0);
    const QString space = QString::number(Qt::Key_Space);
    const QString a = QString::number(Qt::Key_A);
    EXPECT_EQ(outcome.lines, (QStringList{"widget got " + space, "widget got " + a, "widget got " + space}));
}

TEST(Application, FileOpenRequestsWaitForTheWindowAndOpenTheLatest)
{
    const Outcome outcome = run("file_open");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.lines,
              (QStringList{"held /art/second.tav", "open /art/second.tav", "open /art/second.tav"}))
        << "each request opens once, the path held when the opening runs";
}

TEST(Application, AnExceptionWithoutAnArtworkIsShownAndEndsWithCodeOne)
{
    const Outcome outcome = run("exception");
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.lines, QStringList{"MESSAGE: A handler failed."});
}

TEST(Application, ACriticalErrorEndsWithoutARescue)
{
    const Outcome outcome = run("critical");
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.lines, QStringList{"MESSAGE: Could not allocate enough memory for a new canvas."});
}

TEST(Application, OutOfMemoryRescuesTheArtworkAndSaysSo)
{
    const Outcome outcome = run("rescue");
    EXPECT_EQ(outcome.code, 1);
    // The order matters: the error is shown first, then the rescue runs, and its result decides
    // the closing message.
    EXPECT_EQ(
        outcome.lines,
        (QStringList{"MESSAGE: Not enough memory", "rescue",
                     "MESSAGE: Your artwork was saved. It will be opened next time you run Tavrine 2"}));
}

TEST(Application, AFailureInAnotherThreadIsShownAndTheThreadGoesOn)
{
    const Outcome outcome = run("thread");
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.lines, (QStringList{"MESSAGE: The painter failed.", "worker ended"}));
}
