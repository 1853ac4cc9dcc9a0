/*
 * Exercises the debug output: warning, error and message lines on std::cerr, the layout of the
 * line prefix, thread numbers, and the text forms of boxes and statistics. Tests of std::cerr swap
 * its buffer for a local one, while the others write to their own string streams. Dbg::Instance()
 * is shared by all tests, so thread numbers handed out earlier persist, and the tests compare
 * numbers with each other instead of with constants. Writing a prefix also switches its stream to
 * fixed notation, which later output on that stream inherits.
 */
#include "core/array_limits.h"
#include "core/bounding_box.h"
#include "core/dbg.h"

#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Captures what is written to std::cerr while it lives.
class CerrCapture {
public:
    // rdbuf() installs the new buffer and returns the previous one, so one call both redirects and
    // saves.
    CerrCapture() : mOld(std::cerr.rdbuf(mBuffer.rdbuf())) {}
    // Must run before mBuffer is destroyed, or std::cerr would keep a pointer to a dead buffer.
    ~CerrCapture() { std::cerr.rdbuf(mOld); }
    std::string Text() const { return mBuffer.str(); }

private:
    // Declared before mOld because members are initialised in this order and mOld's initialiser
    // already uses it.
    std::ostringstream mBuffer;
    std::streambuf* mOld;
};

} // namespace

TEST(DbgTest, WarningAndErrorLinesHaveNoPrefix)
{
    CerrCapture capture;
    print_warning(std::string("disk full"));
    DBG_ERROR("mode " << 99);
    print_warning(QString("caf\u00e9"));
    EXPECT_EQ(capture.Text(), "WARNING: disk full\nERROR: mode 99\nWARNING: caf\u00e9\n");
}

TEST(DbgTest, PrefixedLineLayout)
{
    std::ostringstream os;
    write_dbg_prefix(os, "../src/common/qt/main_window.cpp", 2147) << "hello";
    const std::string text = os.str();
    // "[" seconds in 8 "] thr#N " path in 40 ":" line in 5 "> "
    ASSERT_GE(text.size(), 11u);
    EXPECT_EQ(text[0], '[');
    // The bracket is at 0 and the seconds fill 1 to 8, so this part sits at 9 and the thread tag
    // starts at 11. Two decimals put the point at index 6, and the blank at 4 means a single digit
    // before it.
    EXPECT_EQ(text.substr(9, 2), "] ");
    EXPECT_EQ(text.substr(4, 1), " ");
    EXPECT_EQ(text.substr(6, 1), ".");
    const std::string tag = "thr#" + std::to_string(Dbg::Instance().GetThreadNumber()) + " ";
    EXPECT_EQ(text.substr(11, tag.size()), tag);
    std::string path = "../src/common/qt/main_window.cpp";
    // The path has 32 characters, so 8 blanks follow it; 2147 then takes five columns, giving ":
    // 2147> ".
    path.resize(40, ' ');
    EXPECT_EQ(text.substr(11 + tag.size()), path + ": 2147> hello");
}

TEST(DbgTest, SourcePathInPrefixIsRelative)
{
    CerrCapture capture;
    DBG_MSG("value " << 1.5);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("../tests/core/dbg_test.cpp"), std::string::npos) << text;
    // After a prefix the stream prints floats in fixed notation.
    EXPECT_NE(text.find("value 1.500000\n"), std::string::npos) << text;
    // Format flags belong to std::cerr, not to the swapped buffer, so CerrCapture does not bring
    // them back.
    std::cerr.unsetf(std::ios::floatfield);
}

TEST(DbgTest, PrefixRestoresPrecisionButLeavesFixed)
{
    std::ostringstream os;
    os.precision(3);
    write_dbg_prefix(os, "f.cpp", 1);
    EXPECT_EQ(os.precision(), 3);
    // Drops the prefix text but keeps the flags: 1.5 at precision 3 gives "1.500" in fixed
    // notation and would give "1.5" without it.
    os.str("");
    os << 1.5;
    EXPECT_EQ(os.str(), "1.500");
}

TEST(DbgTest, ThreadsAreNumberedInOrderOfFirstRequest)
{
    // B asks, then A, then B again, then C, all alive together (a finished thread's id may be reused).
    // Earlier requests took lower numbers, so count from B.
    QSemaphore go[4], done[4], finish;
    int numbers[4] = {-1, -1, -1, -1}; // B, A, B again, C
    // Makes a thread that asks once in slot first and, if second is not negative, again in slot
    // second. Both are captured by value because they are gone when the thread runs.
    auto asker = [&](int first, int second) {
        return QThread::create([&, first, second] {
            go[first].acquire();
            numbers[first] = Dbg::Instance().GetThreadNumber();
            done[first].release();
            if (second >= 0) {
                go[second].acquire();
                numbers[second] = Dbg::Instance().GetThreadNumber();
                done[second].release();
            }
            finish.acquire(); // alive until every thread has asked
        });
    };
    QThread* threadB = asker(0, 2);
    QThread* threadA = asker(1, -1);
    QThread* threadC = asker(3, -1);
    for (QThread* t : {threadB, threadA, threadC})
        t->start();
    // Waiting for done before the next go forces the requests into slot order. If B gets 4, A gets
    // 5, B reads 4 again and C gets 6.
    for (int step : {0, 1, 2, 3}) {
        go[step].release();
        done[step].acquire();
    }
    // One permit per thread; with fewer, a wait() below would never return.
    finish.release(3);
    for (QThread* t : {threadB, threadA, threadC}) {
        t->wait();
        delete t;
    }
    EXPECT_GE(numbers[0], 0);
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    EXPECT_EQ(numbers[2], numbers[0]);
    EXPECT_EQ(numbers[3], numbers[0] + 2);
}

TEST(DbgTest, ThreadsStartedOneAfterAnotherKeepTheirOwnNumbers)
{
    // Each thread ends before the next starts, so the system may hand every one the same thread id.
    std::vector<int> numbers;
    for (int i = 0; i < 6; ++i) {
        int first = -1, again = -1;
        std::thread thread([&] {
            first = Dbg::Instance().GetThreadNumber();
            again = Dbg::Instance().GetThreadNumber();
        });
        thread.join();
        EXPECT_EQ(again, first);
        numbers.push_back(first);
    }
    for (std::size_t i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "thread " << i;
    // The asking thread's own number stays as it was.
    const int mine = Dbg::Instance().GetThreadNumber();
    EXPECT_EQ(Dbg::Instance().GetThreadNumber(), mine);
    // The number depends on whether this thread asked before the loop: lower if an earlier test
    // made it ask, higher if the request above was its first.
    EXPECT_TRUE(mine < numbers.front() || mine > numbers.back());
}

TEST(DbgTest, BoundingBoxText)
{
    // Both corners are inclusive, so 0 to 9 is 10 wide, and a maximum below its minimum (5 to 4)
    // means empty. The last box is 2147483647 + 2147483648 + 1 = 4294967296 wide, which a 32-bit
    // int cannot hold.
    struct Case {
        BoundingBox<int> box;
        const char* text;
    } cases[] = {
        {BoundingBox<int>(0, 0, 9, 4), "(0,0 9,4 +10+5)"},
        {BoundingBox<int>(3, 7, 3, 7), "(3,7 3,7 +1+1)"},
        {BoundingBox<int>(5, -100, 4, 100), "(empty_box)"},
        {BoundingBox<int>(), "(empty_box)"},
        {BoundingBox<int>(-2147483647 - 1, 0, 2147483647, 0), "(-2147483648,0 2147483647,0 +4294967296+1)"},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        os << c.box;
        EXPECT_EQ(os.str(), c.text);
    }
}

TEST(DbgTest, StatisticsText)
{
    StatisticsMinMax<float> s;
    s.Add(1.0f);
    s.Add(2.0f);
    EXPECT_FLOAT_EQ(s.avg, 1.5f);
    std::ostringstream os;
    os << s;
    // Each value is right-aligned in 12 columns after one blank: 9 blanks with "1.5", 11 with "1".
    EXPECT_EQ(os.str(), "avg: " + std::string(9, ' ') + "1.5 min: " + std::string(11, ' ') +
                            "1 max: " + std::string(11, ' ') + "2 sum: " + std::string(11, ' ') +
                            "3 count: " + std::string(11, ' ') + "2");

    std::ostringstream fixed;
    write_dbg_prefix(fixed, "f.cpp", 1);
    fixed.str("");
    fixed << s;
    EXPECT_EQ(fixed.str().substr(0, 17), "avg:     1.500000");

    StatisticsSum<int> sum;
    sum.Add(1);
    sum.Add(2);
    std::ostringstream os2;
    os2 << sum;
    // This form has no padding, and the average of ints keeps its fraction: 3 / 2 gives 1.5, not
    // 1.
    EXPECT_EQ(os2.str(), "avg:1.5 sum: 3 count: 2");
}

TEST(DbgTest, ArrayLengthLimit)
{
    EXPECT_NO_THROW(check_array_length(0));
    // 536870911 is 2^29 - 1, the largest length accepted; one more throws.
    EXPECT_NO_THROW(check_array_length(536870911));
    EXPECT_THROW(check_array_length(536870912), std::bad_array_new_length);
    EXPECT_THROW(check_array_length(~std::size_t(0)), std::bad_array_new_length);
}
