#pragma once

#include <QString>

#include <chrono>
#include <ostream>

// The debug context of the dump-file names. It shares its start time with Dbg, so all diagnostic
// times count from one moment.
class DebugSession {
public:
    static DebugSession& Instance();

    std::chrono::system_clock::time_point GetStartTime() const;

    // Seconds since the start time, fixed with two decimals, at least six wide, zero padded
    // ("003.50", "1234.50").
    QString GetTimestampText() const;
    static QString TimestampText(std::chrono::system_clock::duration elapsed);

private:
    DebugSession() = default;
};

// The local date and time in the classic locale's "%c" form, "+", and the milliseconds
// without leading zeros.
std::ostream& operator<<(std::ostream& os, const std::chrono::system_clock::time_point& tp);
