#include "core/parallel_team.h"

#include <omp.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool user_chose_team_size()
{
    const char* chosen = std::getenv("OMP_NUM_THREADS");
    return chosen && *chosen;
}

// Busy time of the processors in the affinity mask, from /proc/stat (in clock ticks). The idle and
// waiting columns are free; stolen time is busy, since the processor was not ours to run on.
bool read_busy_ticks(const cpu_set_t& mask, unsigned long long& busy)
{
    FILE* file = std::fopen("/proc/stat", "re");
    if (!file)
        return false;
    busy = 0;
    bool any = false;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "cpu", 3) != 0)
            break;
        int cpu = -1;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                           steal = 0;
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &user, &nice, &system,
                        &idle, &iowait, &irq, &softirq, &steal) < 8)
            continue; // the "cpu" total line
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &mask))
            continue;
        busy += user + nice + system + irq + softirq + steal;
        any = true;
    }
    std::fclose(file);
    return any;
}

// A thread's time on a processor and waiting for one, from the scheduler's own account of it.
struct ThreadTimes {
    bool valid = false;
    double run = 0.0, wait = 0.0; // seconds
};

ThreadTimes read_thread_times(int tid)
{
    ThreadTimes t;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
    FILE* file = std::fopen(path, "re");
    if (!file)
        return t; // the thread has ended
    unsigned long long run = 0, wait = 0;
    t.valid = std::fscanf(file, "%llu %llu", &run, &wait) == 2;
    std::fclose(file);
    t.run = 1e-9 * double(run);
    t.wait = 1e-9 * double(wait);
    return t;
}

// The state of a thread that follows the load.
struct TeamFollower {
    bool following = false;
    int team = 0;
    cpu_set_t mask{};
    std::vector<int> tids; // the team's threads, this one first
    std::vector<ThreadTimes> times;
    // What the team's threads ran and waited in this interval before the last resize (its threads
    // change then).
    double oursBanked = 0.0, waitedBanked = 0.0;
    unsigned long long busyTicks = 0;
    std::chrono::steady_clock::time_point sampled{};
    bool haveSample = false;
    double othersBusy = -1.0;
    // A trial of a smaller team (parallel_team_trial_size) and, after one that failed, no other until
    // holdUntil.
    bool trying = false;
    int teamBeforeTrial = 0;
    double oursBeforeTrial = 0.0;
    std::chrono::steady_clock::time_point holdUntil{};
    TeamRateTrial rates;
};

thread_local TeamFollower tFollower;

// Runs a region of the current size to learn which threads make up the team (the runtime lets threads
// go when a team shrinks and starts new ones when it grows).
void learn_team(TeamFollower& f)
{
    const int team = std::max(1, omp_get_max_threads());
    f.tids.assign(std::size_t(team), -1);
#pragma omp parallel num_threads(team)
    {
        const int t = omp_get_thread_num();
        if (t < team)
            f.tids[std::size_t(t)] = int(syscall(SYS_gettid));
    }
    f.times.assign(f.tids.size(), ThreadTimes{});
    for (std::size_t i = 0; i < f.tids.size(); ++i)
        if (f.tids[i] > 0)
            f.times[i] = read_thread_times(f.tids[i]);
}

// At an interval's start: the team's threads and what they ran and waited so far. A team of the size
// learned is made of the same threads (the runtime keeps them while the size holds), so only their
// times are read. The region that learns them wakes every thread of the team, and each then spins for
// some milliseconds before it sleeps, on processors the rest of the program could use (under a
// software OpenGL driver, its drawing threads): it runs only after a resize, or when a thread learned
// has gone (a smaller region let it go).
void refresh_team(TeamFollower& f)
{
    bool same = int(f.tids.size()) == std::max(1, omp_get_max_threads());
    for (std::size_t i = 0; same && i < f.tids.size(); ++i) {
        f.times[i] = f.tids[i] > 0 ? read_thread_times(f.tids[i]) : ThreadTimes{};
        same = f.times[i].valid;
    }
    if (!same)
        learn_team(f);
}

// Adds what the team's threads ran and waited since they were learned to the interval's account.
void bank_team_times(TeamFollower& f)
{
    for (std::size_t i = 0; i < f.tids.size(); ++i) {
        const ThreadTimes current = f.tids[i] > 0 ? read_thread_times(f.tids[i]) : ThreadTimes{};
        if (current.valid && f.times[i].valid) {
            f.oursBanked += current.run - f.times[i].run;
            f.waitedBanked += current.wait - f.times[i].wait;
        }
    }
}

double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the size the rate trial asks for under the load follower's; the interval's account keeps the
// threads that go.
void apply_rate_trial(TeamFollower& f)
{
    // A trial of the load follower's runs at its own size.
    const int team = f.trying ? f.team : f.rates.Size(f.team, seconds_now());
    if (team == omp_get_max_threads())
        return;
    if (f.haveSample)
        bank_team_times(f);
    omp_set_num_threads(team);
    learn_team(f);
}

void start_following(TeamFollower& f)
{
    f.following = true;
    f.tids.reserve(std::size_t(parallel_team_size()));
    f.times.reserve(std::size_t(parallel_team_size()));
    f.rates = TeamRateTrial{};
    f.team = omp_get_max_threads();
    f.haveSample = false;
    f.othersBusy = -1.0;
    f.trying = false;
    f.holdUntil = {};
    if (sched_getaffinity(0, sizeof f.mask, &f.mask) != 0)
        f.following = false;
}

} // namespace

int parallel_team_size_for(int processors, double othersBusy)
{
    if (processors < 1)
        return 1;
    if (!(othersBusy > 0.0)) // also NaN
        return processors;
    // A processor counts as taken from three quarters of one on: the row chunks absorb short bursts
    // (the view composing at 30 fps asks for about 0.6 of one), steady work they cannot.
    const double taken = std::floor(othersBusy + 0.25);
    // With nothing free a team of one gets one share of the processors; a whole team gets one share per
    // thread, which pays more than the barriers cost (two cores, two busy: 1.7 times faster).
    if (taken >= double(processors))
        return processors;
    return processors - int(taken);
}

int parallel_team_size_from(int processors, double othersBusy, int current)
{
    const int target = parallel_team_size_for(processors, othersBusy);
    if (current < 1 || current > processors || target <= current)
        return target;
    // A third of a processor is about what two intervals of a steady load differ by.
    const double margin = 0.3;
    const int cleared = parallel_team_size_for(processors, othersBusy + margin);
    return cleared >= target ? target : std::max(current, cleared);
}

int parallel_team_trial_size(int processors, double othersBusy, double othersGot)
{
    if (processors < 2 || !(othersBusy >= double(processors) - 0.25) || !(othersGot >= 0.0))
        return 0;
    const int left = processors - int(std::floor(othersGot + 0.25));
    return left >= 1 && left < processors ? left : 0;
}

bool parallel_team_trial_kept(double oursBefore, double oursDuring)
{
    // A quarter of a processor is within what two intervals of the same work differ by.
    return oursDuring >= oursBefore - 0.25;
}

double others_demand(double othersGot, double teamWaited)
{
    // Where another thread shares a processor with one of the team, the two take turns: it waited
    // about as long as the team's thread did.
    return std::max(0.0, othersGot) + std::max(0.0, teamWaited);
}

int team_rate_trial_sizes(int bound, int current, int* sizes)
{
    if (bound < 1)
        return 0;
    int count = 0;
    const auto add = [&](int size) {
        size = std::max(1, std::min(size, bound));
        for (int i = 0; i < count; ++i)
            if (sizes[i] == size)
                return;
        sizes[count++] = size;
    };
    if (current >= 1)
        add(current);
    add(bound);
    add(bound - 1);
    add((3 * bound + 2) / 4);
    add(bound / 2);
    return count;
}

int team_rate_choice(const int* sizes, const double* secondsPerWork, int count, int current)
{
    int best = -1, mine = -1;
    for (int i = 0; i < count; ++i) {
        if (!(secondsPerWork[i] > 0.0)) // also NaN
            continue;
        if (best < 0 || secondsPerWork[i] < secondsPerWork[best])
            best = i;
        if (sizes[i] == current)
            mine = i;
    }
    if (best < 0)
        return current;
    if (mine >= 0 && secondsPerWork[mine] <= 1.1 * secondsPerWork[best])
        return current;
    return sizes[best];
}

void TeamRateTrial::Start(double now)
{
    mCount = team_rate_trial_sizes(mBound, mChosen, mSizes);
    for (int i = 0; i < mCount; ++i) {
        mSeconds[i] = 0.0;
        mPasses[i] = 0;
    }
    // The first size is the one chosen so far: a re-check measures it without a resize.
    mIndex = 0;
    mWarmUp = kWarmUpPasses;
    mLastPass = now;
    if (mCount < 2)
        Settle(mBound, now);
}

void TeamRateTrial::Settle(int chosen, double now)
{
    // Each trial runs slower sizes for a while: one that changed nothing is repeated less often.
    chosen = std::min(chosen, mBound);
    mNextCheck = now + (chosen == mChosen ? 2 * kRecheckSeconds : kRecheckSeconds);
    mChosen = chosen;
    mIndex = -1;
}

int TeamRateTrial::Size(int bound, double now)
{
    if (bound < 1)
        bound = 1;
    if (bound != mBound && mBound > 0 && std::abs(bound - mBound) == 1) {
        // The measure of the others' load wavers by about one processor from one interval to the next:
        // a size held at the old bound follows the new one, one above it comes down, and a trial goes on
        // (its sizes capped by the bound). Were each such step a new trial, a trial on a machine whose
        // load sits between two sizes would start again every few intervals and never settle.
        if (mChosen >= mBound || mChosen > bound)
            mChosen = bound;
        mBound = bound;
    } else if (bound != mBound) {
        const bool limited = mIndex >= 0 || mChosen < 1 || mChosen >= std::min(bound, mBound);
        // A size held at the old bound was held there by the load, not learned: it follows the bound
        // up too, or a team shrunk by a passing load would stay small while no heavy passes come.
        const bool atBound = mChosen < 1 || mChosen >= mBound;
        mBound = bound;
        mChosen = atBound ? bound : std::min(mChosen, bound);
        if (limited)
            Start(now);
    } else if (mIndex < 0 && !(now < mNextCheck)) {
        Start(now);
    } else if (mIndex >= 0 && now - mLastPass > kStallSeconds) {
        Settle(mChosen, now);
    }
    mRunning = mIndex >= 0 ? std::min(mSizes[mIndex], mBound) : mChosen;
    return mRunning;
}

void TeamRateTrial::Report(double seconds, double work, double now)
{
    if (!(seconds > 0.0) || !(work > 0.0) || mIndex < 0 || std::min(mSizes[mIndex], mBound) != mRunning)
        return;
    mLastPass = now;
    if (mWarmUp > 0) {
        --mWarmUp;
        return;
    }
    mSeconds[mIndex] += seconds;
    if (mPasses[mIndex] < kMaxPasses)
        mRates[mIndex][mPasses[mIndex]++] = seconds / work;
    double best = 0.0;
    for (int i = 0; i < mIndex; ++i) {
        const double rate = MedianRate(i);
        if (best == 0.0 || rate < best)
            best = rate;
    }
    const bool muchSlower = best > 0.0 && MedianRate(mIndex) > kGiveUpRatio * best;
    if (mSeconds[mIndex] < kSecondsPerSize && !muchSlower)
        return;
    if (++mIndex < mCount)
        return;
    double rates[kMaxSizes];
    for (int i = 0; i < mCount; ++i)
        rates[i] = MedianRate(i);
    const int chosen = team_rate_choice(mSizes, rates, mCount, mChosen);
    Settle(chosen, now);
}

double TeamRateTrial::MedianRate(int index) const
{
    const int n = mPasses[index];
    if (n < 1)
        return 0.0;
    double r[kMaxPasses];
    std::copy(mRates[index], mRates[index] + n, r);
    std::sort(r, r + n);
    return n % 2 ? r[n / 2] : 0.5 * (r[n / 2 - 1] + r[n / 2]);
}

int parallel_team_size()
{
    // omp_get_num_procs counts the processors of the affinity mask.
    return std::max(1, omp_get_num_procs());
}

void use_parallel_team_size()
{
    if (user_chose_team_size())
        return;
    omp_set_num_threads(parallel_team_size());
    start_following(tFollower);
}

void use_fixed_team_size(int threads)
{
    tFollower.following = false;
    omp_set_num_threads(std::max(1, threads));
}

void follow_free_processors()
{
    TeamFollower& f = tFollower;
    if (!f.following)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (f.haveSample && now - f.sampled < std::chrono::milliseconds(250))
        return;
    unsigned long long busy = 0;
    if (!read_busy_ticks(f.mask, busy)) {
        f.following = false; // no /proc: keep the size we have
        return;
    }
    if (f.haveSample) {
        const double wall = std::chrono::duration<double>(now - f.sampled).count();
        static const double tick = 1.0 / double(std::max(1L, sysconf(_SC_CLK_TCK)));
        bank_team_times(f);
        const double ours = f.oursBanked, waited = f.waitedBanked;
        // Counters that went back (a processor taken offline) measure nothing this time.
        const double ticks = busy >= f.busyTicks ? double(busy - f.busyTicks) : 0.0;
        const double others = std::max(0.0, (ticks * tick - ours) / wall);
        // On a machine asked for more than it has, the others' demand passes its processors; all of
        // them taken is as far as the measure goes.
        const int processors = CPU_COUNT(&f.mask);
        f.othersBusy = std::min(double(processors), others_demand(others, waited / wall));
        int team = parallel_team_size_from(processors, f.othersBusy, f.team);
        if (f.trying) {
            f.trying = false;
            // Kept, the interval at the smaller size measured the others without the team's own
            // waiting, and sizes the team as usual. Either way the next trial waits: sized as usual
            // from a machine that still looks taken, the team would be back where the trial began, and
            // a trial every other interval leaves the rate trial no passes to measure.
            if (!parallel_team_trial_kept(f.oursBeforeTrial, ours / wall))
                team = f.teamBeforeTrial;
            f.holdUntil = now + std::chrono::seconds(4);
        } else if (now >= f.holdUntil) {
            const int trial = parallel_team_trial_size(processors, f.othersBusy, others);
            if (trial > 0 && trial < f.team) {
                f.trying = true;
                f.teamBeforeTrial = f.team;
                f.oursBeforeTrial = ours / wall;
                team = trial;
            }
        }
        f.team = team;
        const int running = f.trying ? team : f.rates.Size(team, seconds_now());
        if (running != omp_get_max_threads())
            omp_set_num_threads(running);
    }
    // The team's times are read at the start of every interval, after any resize.
    f.oursBanked = f.waitedBanked = 0.0;
    refresh_team(f);
    if (!read_busy_ticks(f.mask, busy)) {
        f.following = false;
        return;
    }
    f.busyTicks = busy;
    f.sampled = std::chrono::steady_clock::now();
    f.haveSample = true;
}

void report_heavy_pass(double seconds, double work)
{
    TeamFollower& f = tFollower;
    if (!f.following || f.trying)
        return;
    f.rates.Report(seconds, work, seconds_now());
    apply_rate_trial(f);
}

double measured_others_busy()
{
    return tFollower.othersBusy;
}
