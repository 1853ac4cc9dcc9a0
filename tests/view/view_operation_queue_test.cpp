/*
 * Pins when ViewOperationQueue runs its work: outside a pass Add and Queue both wait for Process,
 * while inside one Add runs at once and Queue waits for the next pass.
 */
#include "view/view_operation_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

TEST(ViewOperationQueue, RunsInOrderAndWorkAddedDuringAPassIsNeverLost)
{
    ViewOperationQueue q("test");
    std::vector<int> ran;
    q.Add([&] { ran.push_back(1); });
    q.Queue([&] {
        ran.push_back(2);
        q.Add([&] { ran.push_back(3); });   // runs at once, inside the pass
        q.Queue([&] { ran.push_back(5); }); // waits for the next pass
        ran.push_back(4);
    });
    EXPECT_TRUE(ran.empty());
    q.Process();
    EXPECT_EQ(ran, std::vector<int>({1, 2, 3, 4}));
    EXPECT_FALSE(q.IsEmpty());
    q.Process();
    EXPECT_EQ(ran, std::vector<int>({1, 2, 3, 4, 5}));
    EXPECT_TRUE(q.IsEmpty());

    EXPECT_THROW(q.Add(std::function<void()>()), std::bad_function_call);
    EXPECT_THROW(q.Queue(std::function<void()>()), std::bad_function_call);
}

TEST(ViewOperationQueue, AnExceptionLeavesTheQueueUsable)
{
    ViewOperationQueue q("test");
    int later = 0;
    q.Add([] { throw std::runtime_error("boom"); });
    q.Add([&] { ++later; });
    EXPECT_THROW(q.Process(), std::runtime_error);
    EXPECT_FALSE(q.IsProcessing());
    // The throwing operation is gone and the one behind it was kept: this pass does not throw, and
    // later ends at 1.
    q.Process();
    EXPECT_EQ(later, 1);

    bool flag = true;
    q.AddRunAtOnceFlag(&flag);
    // With the registered flag true, Add runs the call without Process.
    q.Add([&] { ++later; });
    EXPECT_EQ(later, 2);
}
