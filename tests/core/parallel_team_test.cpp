#include "core/parallel_team.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <thread>

TEST(ParallelTeam, OneThreadFewerThanTheProcessorsFromThreeOn)
{
    const struct {
        int processors, team;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {6, 5}, {16, 15}, {64, 63}};
    for (const auto& c : cases)
        EXPECT_EQ(parallel_team_size_for(c.processors), c.team) << c.processors;
    EXPECT_EQ(parallel_team_size(), parallel_team_size_for(omp_get_num_procs()));
}

// The size belongs to the thread that sets it; a thread the user sized with OMP_NUM_THREADS keeps it.
TEST(ParallelTeam, SetsTheCallingThreadsTeamUnlessTheUserChoseOne)
{
    const char* before = std::getenv("OMP_NUM_THREADS");
    ASSERT_EQ(before, nullptr) << "the test runs without OMP_NUM_THREADS";
    int inThread = 0;
    std::thread([&] {
        omp_set_num_threads(7);
        use_parallel_team_size();
        inThread = omp_get_max_threads();
    }).join();
    EXPECT_EQ(inThread, parallel_team_size());

    int chosen = 0;
    setenv("OMP_NUM_THREADS", "3", 1);
    std::thread([&] {
        omp_set_num_threads(7);
        use_parallel_team_size();
        chosen = omp_get_max_threads();
    }).join();
    unsetenv("OMP_NUM_THREADS");
    EXPECT_EQ(chosen, 7);
}
