/*
 * Pins a pseudo-random generator to exact results, which works because each sequence follows from
 * its seed alone. The first two tests use local objects, one left at its starting state and others
 * seeded alike. The last goes through the per-thread accessor from two threads.
 */
#include "core/random_generator.h"

#include <QThread>

#include <gtest/gtest.h>

#include <vector>

TEST(RandomGeneratorTest, RangeAndSequenceOfTheWindowsRuntime)
{
    // The first values after seed 1 on the 32-bit Windows runtime.
    RandomGenerator g;
    EXPECT_EQ(g.Next(), 41);
    EXPECT_EQ(g.Next(), 18467);
    EXPECT_EQ(g.Next(), 6334);
    EXPECT_EQ(g.Next(), 26500);
    int lo = RandomGenerator::kMax, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        // Values 0 and 32767 turn up on every run or on none, since the draws are fixed.
        const int v = g.Next();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
}

TEST(RandomGeneratorTest, SeedRepeatsTheSequence)
{
    RandomGenerator a(12345), b;
    b.Seed(12345);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Next(), b.Next());
}

TEST(RandomGeneratorTest, EachThreadHasItsOwn)
{
    std::vector<int> mine, theirs;
    thread_random_generator().Seed(1);
    for (int i = 0; i < 5; ++i)
        mine.push_back(thread_random_generator().Next());
    QThread* t = QThread::create([&theirs] {
        // The worker never seeds, so equal lists mean its generator starts as if seeded with 1; a
        // shared one would hand it draws six to ten.
        for (int i = 0; i < 5; ++i)
            theirs.push_back(thread_random_generator().Next());
    });
    t->start();
    t->wait();
    delete t;
    EXPECT_EQ(mine, theirs);
}
