#pragma once

// The team size of the program's OpenMP regions. A region split into pieces per processor waits at
// every barrier for the piece whose processor another thread has taken (another program, the view
// composing, the window repainting), for a whole scheduler slice: a team larger than the free
// processors is several times slower than one that fits. So the threads that run the heavy passes
// follow the load: every quarter of a second their team is sized to the processors of the affinity
// mask that the rest of the machine left free over that time.

// The team for `processors` processors while the rest of the machine asks for `othersBusy` of them on
// average: the free ones (a processor counts as taken from 0.75 of one on); all of them when none is
// free.
int parallel_team_size_for(int processors, double othersBusy = 0.0);

// The team after an interval that measured `othersBusy`, for a team of `current` threads: it shrinks at
// once, since a team larger than the free processors is several times slower, but grows only when the
// measure clears the threshold by a margin, since one thread less costs only its share and a measure on
// the threshold would otherwise resize the team every interval.
int parallel_team_size_from(int processors, double othersBusy, int current);

// How many processors the rest of the machine asks for: what it got (`othersGot`, on average over an
// interval) and as much again as the team's threads waited for a processor (`teamWaited`).
double others_demand(double othersGot, double teamWaited);

// When every processor looks taken but the others got less than all of them, the measure cannot tell
// the others' waiting from the team's threads waiting for each other (three threads on two processors
// share one of them whoever they are). The team then tries, for one interval, the processors the others
// got none of: that size, or 0 where there is nothing to try.
int parallel_team_trial_size(int processors, double othersBusy, double othersGot);

// After such a trial: the smaller team stays when it got as much processor time as the larger one (it
// does the same work without waiting at the barriers); else the others took what it left.
bool parallel_team_trial_kept(double oursBefore, double oursDuring);

// The passes are memory-bound: on some machines, and at some times on the same one, fewer threads
// than the free processors do a pass faster, and which size is fastest changes with the memory
// traffic of the rest of the machine. So the team also learns from its own pass times: now and then
// it runs a few heavy passes at each of some sizes under the load follower's size (that size, one
// less, three quarters and half of it) and keeps the one whose typical pass did a unit of work
// fastest (the median of its passes: one pass slowed by another program's burst does not decide).
// Time is passed in (seconds on a steady clock), so that the decisions can be tested without a clock.
class TeamRateTrial {
public:
    static constexpr int kMaxSizes = 5;
    // A settled size is tried against the others again after this long, and after twice as long when
    // the last trial kept it (each trial runs slower sizes for a while).
    static constexpr double kRecheckSeconds = 4.0;
    // A size is measured over passes of at least this much time...
    static constexpr double kSecondsPerSize = 0.2;
    // ... unless its first already took this many times as long per unit of work as the fastest size
    // so far: a trial costs little where a size is much slower (a team above the processors free).
    static constexpr double kGiveUpRatio = 1.25;
    // A trial that got no pass for this long (heavy passes stopped: a stroke, an idle canvas) ends,
    // keeping the size chosen before it.
    static constexpr double kStallSeconds = 1.0;
    // A trial's first passes run at the size chosen so far and count for nothing: the first passes over
    // a canvas just wetted fault its grids' pages in and run two to five times as long as the later
    // ones, and a trial that began on them would judge the first size by them.
    static constexpr int kWarmUpPasses = 3;

    // The size for the next heavy pass, under `bound` (the load follower's size). A new bound starts a
    // new trial where the size chosen was the bound or is above the new one (the best size changes
    // with the load); a size chosen at the old bound moves to the new one, and a size below both waits
    // for its re-check. A bound one away from the last one only moves or caps the size: the load's
    // measure wavers by about that much between intervals.
    int Size(int bound, double now);
    // A heavy pass that ran at the last Size(): its time and its work, in a unit that is the same for
    // every pass (cells stepped).
    void Report(double seconds, double work, double now);

private:
    void Start(double now);
    void Settle(int chosen, double now);
    // The median of the passes of the size at `index` of the trial; 0 before its first.
    double MedianRate(int index) const;

    int mBound = 0;
    int mChosen = 0;
    int mSizes[kMaxSizes] = {};
    double mSeconds[kMaxSizes] = {};
    // Seconds per unit of work of each size's first passes.
    static constexpr int kMaxPasses = 16;
    double mRates[kMaxSizes][kMaxPasses] = {};
    int mPasses[kMaxSizes] = {};
    int mCount = 0;
    int mIndex = -1;  // the size on trial, -1 when settled
    int mWarmUp = 0;  // passes of the trial still to let go by
    int mRunning = 0; // the size the last Size() gave
    double mNextCheck = 0.0;
    double mLastPass = 0.0; // when the trial last got a pass (or began)
};

// The sizes a trial under `bound` runs, `current` first (clamped to 1..bound), then the load
// follower's size, one less (the free processors are measured to about one), three quarters and
// half of it, each once; returns how many (at most TeamRateTrial::kMaxSizes, written into sizes).
int team_rate_trial_sizes(int bound, int current, int* sizes);

// After a trial of `count` sizes with their seconds per unit of work: the size to keep. The fastest,
// unless `current` was tried and is within a tenth of it, since two runs of the same size differ by
// about that much and a change costs a trial's worth of passes to undo. Sizes that measured nothing
// (not above 0) are left out; `current` stays when none measured anything.
int team_rate_choice(const int* sizes, const double* secondsPerWork, int count, int current);

// The heavy pass just run by the calling thread took `seconds` for `work` (cells stepped, the same
// unit every pass): the rate trial's measure. A no-op in threads that do not follow the load.
void report_heavy_pass(double seconds, double work);

// All processors this process may run on (its affinity mask, as taskset sets it).
int parallel_team_size();

// Sets the calling thread's team size to parallel_team_size() and lets follow_free_processors() size
// it from then on, unless the user chose a size with OMP_NUM_THREADS. OpenMP keeps the size per
// thread: every thread that starts heavy regions calls this first.
void use_parallel_team_size();

// A fixed team for the calling thread (benchmarks comparing sizes); it no longer follows the load.
void use_fixed_team_size(int threads);

// Called before a thread's heavy passes (the painter's main loop): at most every quarter of a second,
// sizes the calling thread's team to the free processors, when that thread follows the load. What this
// thread's own team spent (working or spinning) does not count as load; everything else does, this
// process's other threads included.
void follow_free_processors();

// The processors the machine outside the calling thread's team asked for on average over the last
// measured interval (for benchmarks and tests); negative until two samples were taken.
double measured_others_busy();

// Rows a thread takes at a time in the row loops (schedule(dynamic, kParallelRowChunk)): a thread
// that loses its processor holds back only these, the others take the rest. Each row depends only on
// its own index, so the bytes do not depend on who takes which.
constexpr int kParallelRowChunk = 8;

// Bands for a pass whose team works band by band (each band's end rows first, then its inside): up
// to four per thread, so that the threads take them as they come free, each of at least minRows
// rows; callers pass rows >= team * minRows.
inline int fused_band_count(int rows, int team, int minRows)
{
    const int most = rows / minRows;
    return most < 4 * team ? (most > team ? most : team) : 4 * team;
}
