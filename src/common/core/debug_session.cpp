#include "core/debug_session.h"

#include "core/dbg.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

DebugSession& DebugSession::Instance()
{
    static DebugSession session;
    return session;
}

std::chrono::system_clock::time_point DebugSession::GetStartTime() const
{
    return Dbg::Instance().start_time;
}

QString DebugSession::TimestampText(std::chrono::system_clock::duration elapsed)
{
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    const float seconds = float(ns) * 1e-9f;
    return QString("%1").arg(double(seconds), 6, 'f', 2, QChar('0'));
}

QString DebugSession::GetTimestampText() const
{
    return TimestampText(std::chrono::system_clock::now() - GetStartTime());
}

std::ostream& operator<<(std::ostream& os, const std::chrono::system_clock::time_point& tp)
{
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
    // Floor division, so that times before the epoch still get 0..999 milliseconds.
    std::int64_t secs = ms / 1000;
    std::int64_t rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --secs;
    }
    const std::time_t t = std::time_t(secs);
    std::tm local{};
    localtime_r(&t, &local);
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&local, "%c");
    return os << text.str() << "+" << rest;
}
