/*
 * Takes the elapsed time when stopped and formats it as one profiling line, written under the
 * mutex shared with the diagnostics.
 */
#include "qt/startup/phase_timer.h"

#include "core/dbg.h"

#include <QMutexLocker>

#include <iostream>
#include <sstream>

void PhaseTimer::Start()
{
    mNanoseconds = 0;
    mStopped = false;
    mStarted = true;
    mTimer.start();
}

void PhaseTimer::Stop()
{
    // A timer never started reads as zero. The clock runs on, so a second Stop replaces the result
    // with a longer one.
    mNanoseconds = mTimer.isValid() ? mTimer.nsecsElapsed() : 0;
    mStopped = true;
}

std::string PhaseTimer::Line(const char* file, const char* function, int label, std::int64_t nanoseconds)
{
    // 20,000,000 ns give 0.02 seconds and 50 FPS.
    const float seconds = float(double(nanoseconds) * 1e-9);
    std::ostringstream line;
    line << file << ":" << function << "(): Timer t" << label << " duration: " << seconds
         << " FPS: " << 1.0f / seconds;
    return line.str();
}

void PhaseTimer::Print(std::ostream& stream, const char* file, const char* function, int label)
{
    if (!mStopped)
        Stop();
    QMutexLocker lock(&dbg_output_mutex());
    stream << Line(file, function, label, mNanoseconds) << std::endl;
}

void PhaseTimer::Print(const char* file, const char* function, int label)
{
    Print(std::cout, file, function, label);
}
