#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace test_support {

// Processes events of the calling thread until the condition holds or the time limit passes.
// The limit only guards against a hang; no test measures time with it.
inline bool wait_until(const std::function<bool()>& condition, int limit_ms = 60000)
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
        if (elapsed > limit_ms)
            return false;
        if (has_loop) {
            if (elapsed > kSlowAfterMs && tick.interval() == 1)
                tick.start(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            QThread::usleep(500);
        }
    }
    return true;
}

// Waits until no modal dialog is in front. A modal dialog (the processing dialog of a slow step, on a
// loaded machine) takes the window's keys and pointer itself, as it does for a user, so a test waits for it
// before it sends input.
inline bool wait_for_no_modal_dialog(int limit_ms = 60000)
{
    return wait_until([]() { return QApplication::activeModalWidget() == nullptr; }, limit_ms);
}

// Calls act with the widget find gives, once it gives one (the dialog or menu a click opens, whose event
// loop then runs the call), looking every 20 ms for at most limit_ms: a single timer set to a fixed delay
// can fire before a busy machine has opened it, and the act is then lost.
inline void when_shown(QObject* context, const std::function<QWidget*()>& find,
                       const std::function<void(QWidget*)>& act, int limit_ms = 60000)
{
    auto* timer = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, context, [timer, clock, find, act, limit_ms]() {
        QWidget* shown = find();
        if (shown || clock->elapsed() > limit_ms) {
            timer->stop();
            timer->deleteLater();
            if (shown)
                act(shown);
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
