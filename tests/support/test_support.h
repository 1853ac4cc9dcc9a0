#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

// A wait's outcome: true once its condition held. Where the time ran out it says what was waited for
// and what was seen then, and ASSERT_TRUE / EXPECT_TRUE print that with the failure, so that a failure
// names its cause, not only its line.
using WaitResult = ::testing::AssertionResult;

namespace wait_detail {

inline const char* file_name(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    return name;
}

} // namespace wait_detail

// Processes events of the calling thread until the condition holds or the time limit passes; then says
// what it waited for (`what`) and, where `saw` is given, what it saw at the end.
// The limit only guards against a hang; no test measures time with it.
inline WaitResult wait_until(const char* what, const std::function<bool()>& condition, int limit_ms = 60000,
                             const std::function<std::string()>& saw = {})
{
    QElapsedTimer timer;
    timer.start();
    // The wait sleeps in the event loop rather than spinning: a spinning test takes a core from the painter
    // it waits for and from the tests run beside it. The tick wakes the loop for a condition that another
    // thread sets without posting an event: every millisecond for a short wait, every ten once the wait
    // has lasted a while. Each wake costs a window test about a tenth of a millisecond of processor time
    // under the sanitizers, and a long wait (a busy painter's passes, paint left to dry) gains nothing from
    // the finer step: a watercolour window test took a tenth less processor time with the slower tick.
    const bool has_loop = QCoreApplication::instance() && QThread::currentThread()->eventDispatcher();
    constexpr int kSlowAfterMs = 50;
    QTimer tick;
    if (has_loop) {
        tick.setTimerType(Qt::PreciseTimer);
        tick.start(1);
    }
    while (!condition()) {
        const qint64 elapsed = timer.elapsed();
        if (elapsed > limit_ms) {
            WaitResult failed = ::testing::AssertionFailure();
            failed << "waited " << elapsed << " ms in vain for " << (what && *what ? what : "a condition");
            if (saw)
                failed << "; saw " << saw();
            return failed;
        }
        if (has_loop) {
            if (elapsed > kSlowAfterMs && tick.interval() == 1)
                tick.start(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            QThread::usleep(500);
        }
    }
    return ::testing::AssertionSuccess();
}

// The same wait without a description: it names the line that waited (in a shared helper, the helper's
// line), and the assertion around it prints the condition's text.
inline WaitResult wait_until(const std::function<bool()>& condition, int limit_ms = 60000,
                             const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    const std::string what = std::string("the condition of the wait at ") + wait_detail::file_name(file) +
                             ":" + std::to_string(line);
    return wait_until(what.c_str(), condition, limit_ms);
}

// The modal widget in front, as a failure names it: its class, object name and title.
inline std::string describe_modal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return "no modal widget";
    return std::string(modal->metaObject()->className()) + " '" + modal->objectName().toStdString() +
           "' titled '" + modal->windowTitle().toStdString() + "'";
}

// Fails the test with the text and the modal widget in front, and closes that one: a dialog that nothing
// answers would keep its loop, and the test in it, running until CTest's limit.
inline void fail_and_close_modal(const std::string& text)
{
    ADD_FAILURE() << text << "; saw " << describe_modal();
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
}

// Waits until no modal dialog is in front. A modal dialog (the processing dialog of a slow step, on a
// loaded machine) takes the window's keys and pointer itself, as it does for a user, so a test waits for it
// before it sends input.
inline WaitResult wait_for_no_modal_dialog(int limit_ms = 60000)
{
    return wait_until(
        "no modal dialog in front", []() { return QApplication::activeModalWidget() == nullptr; }, limit_ms,
        describe_modal);
}

// Calls act with the widget find gives, once it gives one (the dialog or menu a click opens, whose event
// loop then runs the call), looking every 20 ms for at most limit_ms: a single timer set to a fixed delay
// can fire before a busy machine has opened it, and the act is then lost. When nothing showed in time the
// test fails, naming `what` and the modal widget in front then, which is closed.
inline void when_shown(QObject* context, const std::function<QWidget*()>& find,
                       const std::function<void(QWidget*)>& act, int limit_ms = 60000,
                       const char* what = "the widget looked for")
{
    auto* timer = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const std::string name = what ? what : "the widget looked for";
    QObject::connect(timer, &QTimer::timeout, context, [timer, clock, find, act, limit_ms, name]() {
        QWidget* shown = find();
        if (shown || clock->elapsed() > limit_ms) {
            timer->stop();
            timer->deleteLater();
            if (shown)
                act(shown);
            else
                fail_and_close_modal("waited " + std::to_string(limit_ms) + " ms in vain for " + name +
                                     " to show");
        }
    });
    timer->start(20);
}

// A path below the project's folder ("resources/...").
QString source_path(const QString& relative);
// The build's folder for pictures that a person may look at.
QString test_output_path();
// The folder of the built program `tavrine`, with the shipped content and the manual beside it.
QString program_build_path();

// Folder for pictures that a person may look at; created in the build tree.
inline QString output_dir()
{
    const QString dir = test_output_path();
    QDir().mkpath(dir);
    return dir;
}

// The largest difference of one byte between two buffers; 256 when their sizes differ.
inline int largest_byte_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// Runs an outside program to its end (a minute at most); its output and errors together. *code is its exit
// code, -1 when it crashed or did not start.
inline QString run_program(const QString& program, const QStringList& args, int* code)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace test_support
