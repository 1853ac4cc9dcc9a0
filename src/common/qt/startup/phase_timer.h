#pragma once

#include <QElapsedTimer>

#include <cstdint>
#include <iosfwd>
#include <string>

// Measures one phase of the start-up and prints it as a profiling line on the standard output:
// "<file>:<function>(): Timer t<label> duration: <seconds> FPS: <1/seconds>".
class PhaseTimer {
public:
    void Start();
    void Stop();
    // Writes the line under the diagnostics lock; a timer never stopped is stopped first.
    void Print(const char* file, const char* function, int label);
    void Print(std::ostream& stream, const char* file, const char* function, int label);

    std::int64_t GetNanoseconds() const { return mNanoseconds; }
    bool IsStarted() const { return mStarted; }
    bool IsStopped() const { return mStopped; }

    // The line's text without its end of line.
    static std::string Line(const char* file, const char* function, int label, std::int64_t nanoseconds);

private:
    QElapsedTimer mTimer;
    std::int64_t mNanoseconds = 0;
    bool mStarted = false;
    bool mStopped = false;
};
