#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <functional>

namespace test_support {

// Processes events of the calling thread until the condition holds or the time limit passes.
// The limit only guards against a hang; no test measures time with it.
inline bool wait_until(const std::function<bool()>& condition, int limit_ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

// Folder for pictures that a person may look at; created in the build tree.
inline QString output_dir()
{
    const QString dir = QStringLiteral(TAVRINE_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    return dir;
}

} // namespace test_support
