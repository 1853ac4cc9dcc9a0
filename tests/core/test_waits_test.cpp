// The tests' waits: one that runs out of time says what it waited for and what it saw, in the text an
// ASSERT_TRUE prints, so that the run's digest names a cause, not only a line.
#include "support/test_support.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <string>

using test_support::wait_until;

TEST(TestWaits, AWaitThatRunsOutNamesWhatItWaitedForAndWhatItSaw)
{
    int ticks = 0;
    const ::testing::AssertionResult result = wait_until(
        "the counter to reach ten", [&] { return ++ticks >= 1000000; }, 30,
        [&] { return "the counter at " + std::string(ticks > 0 ? "more than zero" : "zero"); });
    EXPECT_FALSE(result);
    const std::string text = result.message();
    EXPECT_NE(text.find("in vain for the counter to reach ten"), std::string::npos) << text;
    EXPECT_NE(text.find("; saw the counter at more than zero"), std::string::npos) << text;

    // Without a description the wait names its own line.
    const int line = __LINE__ + 1;
    const ::testing::AssertionResult bare = wait_until([] { return false; }, 30);
    EXPECT_FALSE(bare);
    EXPECT_NE(std::string(bare.message()).find("test_waits_test.cpp:" + std::to_string(line)),
              std::string::npos)
        << bare.message();
}

TEST(TestWaits, AWaitThatIsMetSaysNothing)
{
    bool set = false;
    QTimer::singleShot(5, [&] { set = true; });
    const ::testing::AssertionResult result = wait_until("the timer to fire", [&] { return set; });
    EXPECT_TRUE(result);
    EXPECT_STREQ(result.message(), "");
}
