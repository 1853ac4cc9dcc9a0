/*
 * Checks how elapsed times and clock times become text, and that DebugSession and Dbg share one
 * start time. Expected texts are exact where the input is a fixed duration, and only partial where
 * the current time or the local time zone plays a part.
 */
#include "core/dbg.h"
#include "core/debug_session.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace std::chrono;

TEST(DebugSessionTest, TimestampText)
{
    // Seconds with two decimals, padded with zeros to six characters; 1234.5 s simply grows to
    // seven.
    struct Case {
        system_clock::duration elapsed;
        const char* text;
    } cases[] = {
        {duration_cast<system_clock::duration>(nanoseconds(0)), "000.00"},
        {duration_cast<system_clock::duration>(milliseconds(3500)), "003.50"},
        {duration_cast<system_clock::duration>(milliseconds(1234500)), "1234.50"},
        {duration_cast<system_clock::duration>(milliseconds(59990)), "059.99"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebugSession::TimestampText(c.elapsed).toStdString(), c.text);
}

TEST(DebugSessionTest, SharesTheStartTimeOfDbg)
{
    EXPECT_EQ(DebugSession::Instance().GetStartTime(), Dbg::Instance().start_time);
    const QString text = DebugSession::Instance().GetTimestampText();
    EXPECT_GE(text.size(), 6);
    EXPECT_EQ(text[text.size() - 3], '.');
}

TEST(DebugSessionTest, TimePointText)
{
    // 2023-11-14 22:13:20 UTC; the text is local time, so only the year is certain.
    const system_clock::time_point base = system_clock::from_time_t(1700000000);
    for (int ms : {45, 7, 0, 999}) {
        std::ostringstream os;
        os << base + milliseconds(ms);
        const std::string text = os.str();
        // The milliseconds are not padded: 7 gives "+7", not "+007".
        const std::string suffix = "+" + std::to_string(ms);
        ASSERT_GT(text.size(), suffix.size());
        EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
        EXPECT_NE(text.find("2023"), std::string::npos) << text;
        EXPECT_NE(text.find(':'), std::string::npos) << text;
    }
    // Before the epoch the milliseconds still count up within their second.
    std::ostringstream os;
    // One millisecond before the epoch is second -1 plus 999 ms; rounding toward zero would leave
    // -1 ms instead.
    os << system_clock::from_time_t(0) - milliseconds(1);
    EXPECT_EQ(os.str().substr(os.str().size() - 4), "+999");
}
