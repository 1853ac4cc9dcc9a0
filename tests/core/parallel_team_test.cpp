#include "core/parallel_team.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

TEST(ParallelTeam, TheFreeProcessorsRoundedOrAllWhenNoneIsFree)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int processors;
        double othersBusy;
        int team;
    } cases[] = {{0, 0.0, 1},    {1, 0.0, 1},   {2, 0.0, 2},   {16, 0.0, 16}, {16, 0.04, 16}, {16, 0.7, 16},
                 {16, 0.75, 15}, {16, 1.0, 15}, {16, 1.7, 15}, {16, 1.8, 14}, {4, 2.0, 2},    {4, 3.4, 1},
                 {4, 3.8, 4},    {4, 9.0, 4},   {2, 0.66, 2},  {2, 1.0, 1},   {2, 2.0, 2},    {16, -0.3, 16},
                 {16, nan, 16},  {64, 63.0, 1}, {1, 5.0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(parallel_team_size_for(c.processors, c.othersBusy), c.team)
            << c.processors << " processors, " << c.othersBusy << " busy";
    EXPECT_EQ(parallel_team_size(), omp_get_num_procs());
}

// A team shrinks at the threshold but grows back only when the measure clears it by a margin: a
// measure that wavers on the threshold leaves the team as it is.
TEST(ParallelTeam, ATeamGrowsOnlyWhenTheMeasureClearsTheThreshold)
{
    const struct {
        int processors;
        double othersBusy;
        int current, team;
    } cases[] = {
        {15, 2.8, 13, 12},                                    // shrinks at once
        {15, 2.7, 12, 12},                                    // just under the threshold of three: stays
        {15, 2.4, 12, 13},                                    // clears it
        {15, 0.6, 12, 14},                                    // clears two thresholds, not the last
        {15, 0.1, 12, 15}, {15, 0.0, 15, 15}, {2, 0.6, 1, 1}, // one processor free is still what it has
        {2, 1.8, 1, 2},                                       // both taken: a whole team
        {2, 0.3, 1, 2},    {16, 1.0, 0, 15},                  // no team yet
        {16, 1.0, 99, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parallel_team_size_from(c.processors, c.othersBusy, c.current), c.team)
            << c.processors << " processors, " << c.othersBusy << " busy, team of " << c.current;
}

// Another thread sharing a processor with one of the team takes turns with it: it asked for what it
// got and as much again as the team's thread waited.
TEST(ParallelTeam, TheOthersDemandIsWhatTheyGotAndWhatTheTeamWaited)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double got, waited, demand;
    } cases[] = {
        {0.0, 0.0, 0.0}, {1.0, 0.0, 1.0}, // a busy process on a free processor
        {0.5, 0.5, 1.0},                  // ... on one of the team's
        {1.0, 1.0, 2.0}, {0.05, 0.0, 0.05}, {-0.2, 0.0, 0.0}, {0.0, -0.1, 0.0}, {nan, 0.5, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(others_demand(c.got, c.waited), c.demand, 1e-12)
            << c.got << " got, " << c.waited << " waited";
}

// Every processor looking taken while the others got less than all is ambiguous: the team tries what
// the others left, and keeps it only if it lost no processor time by it.
TEST(ParallelTeam, ATrialOfTheProcessorsTheOthersLeftWhenAllLookTaken)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int processors;
        double othersBusy, othersGot;
        int trial;
    } trials[] = {
        {2, 2.0, 1.0, 1},   // one busy process, the team's two threads sharing the other processor
        {2, 2.0, 1.9, 0},   // the others got both: nothing to try
        {2, 1.0, 1.0, 0},   // one free: the usual size fits
        {15, 15.0, 7.5, 8}, // as many busy processes as processors, before the trial shows it
        {15, 2.0, 1.0, 0},  // not all taken
        {1, 1.0, 0.5, 0},   // nothing smaller than one
        {4, 4.0, -0.1, 0},  {4, nan, 1.0, 0}, {4, 4.0, nan, 0},
    };
    for (const auto& t : trials)
        EXPECT_EQ(parallel_team_trial_size(t.processors, t.othersBusy, t.othersGot), t.trial)
            << t.processors << " processors, " << t.othersBusy << " busy, " << t.othersGot << " got";
    // Two processors, one busy process: the team of two got one processor, the team of one got one.
    EXPECT_TRUE(parallel_team_trial_kept(1.0, 0.98));
    // Two busy processes: the team of one got half of one; the others took what it left.
    EXPECT_FALSE(parallel_team_trial_kept(1.0, 0.5));
    EXPECT_TRUE(parallel_team_trial_kept(7.5, 9.0));
    EXPECT_FALSE(parallel_team_trial_kept(7.5, 5.2));
}

// A trial runs the size chosen so far first (no resize to measure it), then the load follower's size,
// one less, three quarters and half of it, each once and never above the bound.
TEST(ParallelTeam, ARateTrialRunsTheCurrentSizeThenTheBoundOneLessThreeQuartersAndHalf)
{
    const struct {
        int bound, current;
        std::vector<int> sizes;
    } cases[] = {
        {15, 15, {15, 14, 11, 7}},
        {15, 0, {15, 14, 11, 7}},
        {15, 7, {7, 15, 14, 11}},
        {14, 9, {9, 14, 13, 11, 7}},
        {15, 20, {15, 14, 11, 7}}, // a current size above a bound that came down
        {4, 4, {4, 3, 2}},
        {3, 3, {3, 2, 1}},
        {2, 2, {2, 1}},
        {1, 1, {1}},
        {0, 5, {}},
    };
    for (const auto& c : cases) {
        int sizes[TeamRateTrial::kMaxSizes] = {};
        const int count = team_rate_trial_sizes(c.bound, c.current, sizes);
        EXPECT_EQ(std::vector<int>(sizes, sizes + count), c.sizes)
            << "bound " << c.bound << ", current " << c.current;
    }
}

// The fastest per unit of work wins, unless the current size is within a tenth of it; sizes that
// measured nothing are left out.
TEST(ParallelTeam, ARateTrialKeepsTheFastestUnlessTheCurrentIsWithinATenth)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int sizes[] = {15, 11, 7};
    const struct {
        double rates[3];
        int current, kept;
    } cases[] = {
        {{1.0, 1.2, 1.4}, 15, 15},   {{1.0, 0.8, 0.7}, 15, 7}, // half the team is the fastest
        {{1.0, 0.95, 0.92}, 15, 15},                           // within a tenth: no change
        {{1.0, 0.95, 0.92}, 11, 11}, {{0.85, 0.9, 1.2}, 11, 11},
        {{0.8, 0.9, 1.2}, 11, 15},   {{1.0, 0.95, 0.92}, 9, 7}, // the current size was not tried
        {{nan, 0.9, 0.0}, 15, 11},   {{-1.0, nan, 0.0}, 15, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(team_rate_choice(sizes, c.rates, 3, c.current), c.kept)
            << c.rates[0] << " " << c.rates[1] << " " << c.rates[2] << ", current " << c.current;
}

namespace {

// Runs passes of `work` cells for `seconds` of simulated time, each taking what passTime says for the
// size the trial gives and the passes run at that size so far; returns the sizes, one per pass.
template <class PassTime>
std::vector<int> run_passes(TeamRateTrial& trial, int bound, double& now, double seconds, PassTime passTime,
                            double work = 1e6)
{
    std::vector<int> sizes;
    int runSoFar = 0;
    const double end = now + seconds;
    while (now < end) {
        const int size = trial.Size(bound, now);
        runSoFar = !sizes.empty() && sizes.back() == size ? runSoFar + 1 : 0;
        const double t = passTime(size, runSoFar);
        now += t;
        trial.Report(t, work, now);
        sizes.push_back(size);
    }
    return sizes;
}

std::vector<int> distinct_in_order(const std::vector<int>& sizes)
{
    std::vector<int> runs;
    for (int s : sizes)
        if (runs.empty() || runs.back() != s)
            runs.push_back(s);
    return runs;
}

} // namespace

// The trial learns the fastest size from the passes' own times, stays on it between checks, checks it
// again every few seconds and starts again at once when the load follower's size changes.
TEST(ParallelTeam, ARateTrialLearnsTheFastestSizeAndChecksItAgain)
{
    TeamRateTrial trial;
    double now = 100.0;
    // Memory-bound: half the team does a pass fastest.
    auto halfFastest = [](int size, int) { return size == 7 ? 0.035 : size == 11 ? 0.045 : 0.050; };
    std::vector<int> sizes = run_passes(trial, 15, now, 2.0, halfFastest);
    EXPECT_EQ(distinct_in_order(sizes), (std::vector<int>{15, 14, 11, 7}));
    // Each size ran its passes for the trial's time.
    EXPECT_GE(std::count(sizes.begin(), sizes.end(), 15), std::ceil(TeamRateTrial::kSecondsPerSize / 0.050));
    EXPECT_EQ(trial.Size(15, now), 7);

    // Settled: the size stays until the re-check, however the times change.
    auto halfSlow = [](int size, int) {
        return size == 7 ? 0.100 : size == 11 ? 0.060 : size == 14 ? 0.055 : 0.050;
    };
    sizes = run_passes(trial, 15, now, TeamRateTrial::kRecheckSeconds - 1.5, halfSlow);
    EXPECT_EQ(distinct_in_order(sizes), (std::vector<int>{7}));
    // The re-check measures the settled size first and goes back up.
    sizes = run_passes(trial, 15, now, 3.0, halfSlow);
    EXPECT_EQ(distinct_in_order(sizes).front(), 7);
    EXPECT_EQ(trial.Size(15, now), 15);

    // Times that differ by less than a tenth leave the size as it is at every re-check (each one after
    // twice the time, since the last one kept it).
    auto alike = [](int size, int) { return size == 7 ? 0.047 : 0.050; };
    sizes = run_passes(trial, 15, now, 5 * TeamRateTrial::kRecheckSeconds, alike);
    EXPECT_EQ(trial.Size(15, now), 15);
    const std::vector<int> runs = distinct_in_order(sizes);
    EXPECT_GE(std::count(runs.begin(), runs.end(), 7), 2) << "re-checked";

    // A bound below the size chosen: a new trial at once, under it, the size chosen so far first.
    sizes = run_passes(trial, 13, now, 1.5, [](int size, int) { return size == 6 ? 0.03 : 0.05; });
    EXPECT_EQ(distinct_in_order(sizes), (std::vector<int>{13, 12, 10, 6}));
    EXPECT_EQ(trial.Size(13, now), 6);
    // A new bound above a size chosen below the old one leaves it for its re-check.
    EXPECT_EQ(distinct_in_order(run_passes(trial, 14, now, 1.0, alike)), (std::vector<int>{6}));
    // One processor: nothing to try.
    EXPECT_EQ(distinct_in_order(run_passes(trial, 1, now, 1.0, alike)), (std::vector<int>{1}));
}

// A load between two sizes makes the load follower's size waver by one from interval to interval: the
// trial still runs to its end and its choice stays until the re-check, capped by the bound.
TEST(ParallelTeam, ARateTrialSettlesWhileTheBoundWaversByOne)
{
    TeamRateTrial trial;
    double now = 0.0;
    auto elevenFastest = [](int size, int) { return size == 11 ? 0.030 : 0.050; };
    std::vector<int> sizes;
    for (int interval = 0; now < TeamRateTrial::kRecheckSeconds - 0.5; ++interval) {
        const std::vector<int> some = run_passes(trial, interval % 2 ? 13 : 14, now, 0.25, elevenFastest);
        sizes.insert(sizes.end(), some.begin(), some.end());
    }
    const std::vector<int> runs = distinct_in_order(sizes);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back(), 11);
    // One trial, run to its last size (half), and settled since.
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 7), 1);
    EXPECT_GT(std::count(sizes.begin(), sizes.end(), 11), 60);
    EXPECT_EQ(trial.Size(14, now), 11);

    // The same wavering around a size held at the bound: it follows the bound without a trial.
    TeamRateTrial held;
    now = 0.0;
    auto boundFastest = [](int size, int) { return size >= 13 ? 0.030 : 0.050; };
    run_passes(held, 14, now, 2.0, boundFastest);
    ASSERT_EQ(held.Size(14, now), 14);
    EXPECT_EQ(distinct_in_order(run_passes(held, 13, now, 0.25, boundFastest)), (std::vector<int>{13}));
    EXPECT_EQ(distinct_in_order(run_passes(held, 14, now, 0.25, boundFastest)), (std::vector<int>{14}));
    // A trial choice above a bound that came down by one is capped by it.
    EXPECT_EQ(held.Size(13, now), 13);
}

// One pass slowed by a burst elsewhere (another program, the view composing) does not decide: the size
// whose passes are typically fastest is kept.
TEST(ParallelTeam, ARateTrialJudgesASizeByItsTypicalPass)
{
    TeamRateTrial trial;
    double now = 0.0;
    // 14 is fastest, but the third of its passes took four times as long.
    auto burst = [](int size, int runSoFar) { return size == 14 ? (runSoFar == 2 ? 0.160 : 0.040) : 0.050; };
    run_passes(trial, 15, now, 2.0, burst);
    EXPECT_EQ(trial.Size(15, now), 14);
}

// The first passes over a canvas just wetted run several times as long as the later ones (its grids'
// pages are faulted in): a trial that begins on them judges its first size by the passes after them.
TEST(ParallelTeam, ARateTrialLetsTheFirstPassesOverAFreshCanvasGoBy)
{
    TeamRateTrial trial;
    double now = 0.0;
    int pass = 0;
    // As measured on four processors: all four are the fastest once the canvas is warm.
    auto freshCanvas = [&pass](int size, int) {
        const double warm = size == 4 ? 0.038 : size == 3 ? 0.049 : 0.070;
        const double firstPasses[] = {0.21, 0.085, 0.072};
        return pass < 3 ? firstPasses[pass++] : warm;
    };
    const std::vector<int> sizes = run_passes(trial, 4, now, 2.0, freshCanvas);
    EXPECT_EQ(distinct_in_order(sizes), (std::vector<int>{4, 3, 2, 4}));
    EXPECT_EQ(trial.Size(4, now), 4);
}

// A size whose first pass is far slower than the fastest so far (a team larger than the processors
// free) costs the trial that one pass.
TEST(ParallelTeam, ARateTrialSpendsOnePassOnAMuchSlowerSize)
{
    TeamRateTrial trial;
    double now = 0.0;
    auto cliff = [](int size, int) { return size >= 14 ? 0.150 : size == 11 ? 0.050 : 0.060; };
    run_passes(trial, 15, now, 2.0, cliff);
    ASSERT_EQ(trial.Size(15, now), 11);
    const std::vector<int> sizes = run_passes(trial, 15, now, TeamRateTrial::kRecheckSeconds + 1.0, cliff);
    EXPECT_EQ(distinct_in_order(sizes), (std::vector<int>{11, 15, 14, 7, 11}));
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 15), 1);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 14), 1);
    EXPECT_GE(std::count(sizes.begin(), sizes.end(), 7), std::ceil(TeamRateTrial::kSecondsPerSize / 0.060));
}

// Passes that report no work or no time do not advance the trial; a trial that gets no passes (the
// heavy passes stopped) ends, keeping the size chosen before it.
TEST(ParallelTeam, ARateTrialWithoutPassesEndsOnTheSizeItHad)
{
    TeamRateTrial trial;
    double now = 0.0;
    EXPECT_EQ(trial.Size(8, now), 8);
    for (int i = 0; i < 20; ++i) {
        now += 0.1;
        trial.Report(0.1, 0.0, now);
        trial.Report(0.0, 1e6, now);
        trial.Report(std::numeric_limits<double>::quiet_NaN(), 1e6, now);
        EXPECT_EQ(trial.Size(8, now), 8) << "at " << now;
    }
    TeamRateTrial stalled;
    now = 0.0;
    EXPECT_EQ(stalled.Size(8, now), 8);
    for (int i = 0; i < TeamRateTrial::kWarmUpPasses + 2; ++i)
        stalled.Report(0.1, 1e6, now += 0.1);
    EXPECT_EQ(stalled.Size(8, now), 7) << "on trial";
    EXPECT_EQ(stalled.Size(8, now + TeamRateTrial::kStallSeconds / 2), 7);
    EXPECT_EQ(stalled.Size(8, now + TeamRateTrial::kStallSeconds * 1.1), 8);

    // A load that comes and goes while no heavy passes run: the team goes down with the load
    // follower's size and back up with it.
    TeamRateTrial idle;
    now = 0.0;
    EXPECT_EQ(idle.Size(15, now), 15);
    EXPECT_EQ(idle.Size(2, now += 0.25), 2);
    EXPECT_EQ(idle.Size(2, now += 2 * TeamRateTrial::kStallSeconds), 2);
    EXPECT_EQ(idle.Size(15, now += 0.25), 15);
    EXPECT_EQ(idle.Size(15, now += 2 * TeamRateTrial::kStallSeconds), 15);
}

// In a thread that follows the load, the reported passes size its OpenMP team: the size whose passes
// were fastest runs the next regions.
TEST(ParallelTeam, ReportedPassesSizeTheThreadsTeam)
{
    const int processors = parallel_team_size();
    if (processors < 2)
        GTEST_SKIP() << "one processor: nothing to choose";
    int team = 0, inRegion = 0;
    std::thread([&] {
        use_parallel_team_size();
        const int half = processors / 2;
        for (int i = 0; i < 40; ++i)
            report_heavy_pass(omp_get_max_threads() == half ? 0.05 : 0.15, 1e6);
        team = omp_get_max_threads();
#pragma omp parallel
        {
#pragma omp single
            inRegion = omp_get_num_threads();
        }
    }).join();
    EXPECT_EQ(team, processors / 2);
    EXPECT_EQ(inRegion, processors / 2);
}

// The size belongs to the thread that sets it; a thread the user sized with OMP_NUM_THREADS keeps it,
// and a fixed size is not changed by following the load.
TEST(ParallelTeam, SetsTheCallingThreadsTeamUnlessTheUserOrAFixedSizeChoseOne)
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
    double measured = 0.0;
    setenv("OMP_NUM_THREADS", "3", 1);
    std::thread([&] {
        omp_set_num_threads(7);
        use_parallel_team_size();
        follow_free_processors();
        follow_free_processors();
        for (int i = 0; i < 40; ++i)
            report_heavy_pass(omp_get_max_threads() == 7 ? 0.3 : 0.1, 1e6);
        chosen = omp_get_max_threads();
        measured = measured_others_busy();
    }).join();
    unsetenv("OMP_NUM_THREADS");
    EXPECT_EQ(chosen, 7);
    EXPECT_LT(measured, 0.0) << "a thread the user sized never measures";

    int fixed = 0;
    std::thread([&] {
        use_parallel_team_size();
        use_fixed_team_size(5);
        for (int i = 0; i < 3; ++i) {
            follow_free_processors();
            for (int pass = 0; pass < 20; ++pass)
                report_heavy_pass(omp_get_max_threads() == 5 ? 0.3 : 0.1, 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(260));
        }
        fixed = omp_get_max_threads();
    }).join();
    EXPECT_EQ(fixed, 5);
}

// Two samples a quarter second apart measure the rest of the machine as a number of processors between
// none and all, and size the team from it; whatever the load, the team stays within the processors.
TEST(ParallelTeam, FollowingMeasuresTheOthersAndSizesTheTeamWithinTheProcessors)
{
    double measured = -1.0;
    int team = 0;
    std::thread([&] {
        use_parallel_team_size();
        follow_free_processors();
        EXPECT_LT(measured_others_busy(), 0.0) << "one sample is no interval";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        follow_free_processors();
        measured = measured_others_busy();
        team = omp_get_max_threads();
    }).join();
    ASSERT_GE(measured, 0.0);
    const int processors = omp_get_num_procs();
    EXPECT_LE(measured, double(processors) + 0.5);
    // A machine that looks fully taken may have the team on a trial of fewer (a loaded test machine).
    if (measured >= processors - 0.25) {
        EXPECT_GE(team, 1);
        EXPECT_LE(team, processors);
    } else {
        EXPECT_EQ(team, parallel_team_size_for(processors, measured));
    }
}

// The times a thread of this process was put on a processor so far (the third field of its
// schedstat); -1 once it has ended.
long long timeslices(int tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
    FILE* file = std::fopen(path, "re");
    if (!file)
        return -1;
    unsigned long long run = 0, wait = 0, slices = 0;
    const int read = std::fscanf(file, "%llu %llu %llu", &run, &wait, &slices);
    std::fclose(file);
    return read == 3 ? static_cast<long long>(slices) : -1;
}

// A new interval with the team it had reads its threads' times and wakes none of them: woken, every
// thread of the team spins a while before it sleeps again, on processors the rest of the program
// (a software OpenGL driver's drawing threads) is waiting for.
TEST(ParallelTeam, AnIntervalWithTheSameTeamWakesNoneOfItsThreads)
{
    if (parallel_team_size() < 2)
        GTEST_SKIP() << "one processor: the team has no other threads";
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    if (policy && strcasecmp(policy, "active") == 0)
        GTEST_SKIP() << "OMP_WAIT_POLICY=active: the team's threads never sleep";
    bool compared = false;
    std::vector<int> woken;
    std::thread([&] {
        use_parallel_team_size();
        follow_free_processors();
        // The load may resize the team at an interval, and a resize must learn the new threads: then
        // the next interval is compared.
        for (int attempt = 0; attempt < 8 && !compared; ++attempt) {
            const int team = omp_get_max_threads();
            std::vector<int> tids(std::size_t(team), 0);
#pragma omp parallel num_threads(team)
            tids[std::size_t(omp_get_thread_num())] = int(syscall(SYS_gettid));
            // Past the interval, and past the while the runtime lets a thread spin before it sleeps.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::vector<long long> before;
            for (std::size_t i = 1; i < tids.size(); ++i)
                before.push_back(timeslices(tids[i]));
            follow_free_processors();
            if (omp_get_max_threads() != team)
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (std::size_t i = 1; i < tids.size(); ++i)
                if (timeslices(tids[i]) != before[i - 1])
                    woken.push_back(tids[i]);
            compared = true;
        }
    }).join();
    ASSERT_TRUE(compared) << "the load resized the team at every interval";
    EXPECT_TRUE(woken.empty()) << woken.size() << " of the team's threads were woken";
}

// Busy processes on the thread's two processors are measured; with both taken the team takes both.
TEST(ParallelTeam, BusyProcessesOnTheTwoProcessorsAreMeasured)
{
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &mask))
            cpus.push_back(cpu);
    ASSERT_EQ(cpus.size(), 2u) << "the test needs two processors";
    for (const int busyCount : {1, 2}) {
        int teamBefore = 0, teamAfter = 0;
        double measured = -1.0;
        std::thread([&] {
            cpu_set_t two;
            CPU_ZERO(&two);
            CPU_SET(cpus[0], &two);
            CPU_SET(cpus[1], &two);
            ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
            std::vector<pid_t> busy;
            for (int i = 0; i < busyCount; ++i) {
                const pid_t pid = fork();
                if (pid == 0) {
                    // Only system calls after a fork in a threaded process.
                    prctl(PR_SET_PDEATHSIG, SIGKILL);
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(cpus[std::size_t(1 - i)], &one);
                    sched_setaffinity(0, sizeof one, &one);
                    volatile unsigned long spin = 0;
                    for (;;)
                        spin = spin + 1;
                }
                ASSERT_GT(pid, 0);
                busy.push_back(pid);
            }
            use_parallel_team_size();
            teamBefore = omp_get_max_threads();
            follow_free_processors();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            follow_free_processors();
            measured = measured_others_busy();
            teamAfter = omp_get_max_threads();
            for (pid_t pid : busy) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }).join();
        EXPECT_EQ(teamBefore, 2);
        // Other work on these processors only adds to what is measured.
        EXPECT_GE(measured, busyCount - 0.5) << busyCount << " busy";
        EXPECT_EQ(teamAfter, parallel_team_size_for(2, measured)) << busyCount << " busy";
        if (busyCount == 2) {
            EXPECT_EQ(teamAfter, 2);
        }
    }
}
