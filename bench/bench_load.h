#pragma once

// The other work a painter's machine has while a pass runs, for the benchmarks that measure under it:
// busy processes that keep cores taken, and what the threads of this process do meanwhile.

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>

namespace bench_load {

// n processes that spin until the object goes (or this process dies); they inherit our processor set, so
// under taskset they take n of its cores. They are spawned, not forked: a fork would mark every page of
// this process copy-on-write, and the engines' first writes after it would measure the kernel's page
// faults instead of another program's load.
class BusyProcesses {
public:
    explicit BusyProcesses(int n)
    {
        char setpriv[] = "/usr/bin/setpriv", death[] = "--pdeathsig", kill[] = "KILL", sh[] = "/bin/sh",
             c[] = "-c", loop[] = "while :; do :; done";
        char* argv[] = {setpriv, death, kill, sh, c, loop, nullptr};
        for (int i = 0; i < n; ++i) {
            pid_t pid = 0;
            if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0)
                mPids.push_back(pid);
        }
        // Let the scheduler settle them on their cores.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~BusyProcesses()
    {
        for (pid_t pid : mPids)
            kill(pid, SIGKILL);
        for (pid_t pid : mPids)
            waitpid(pid, nullptr, 0);
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::vector<pid_t> mPids;
};

inline int current_tid()
{
    return int(syscall(SYS_gettid));
}

inline std::vector<int> task_ids()
{
    std::vector<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                ids.push_back(std::atoi(e->d_name));
        closedir(dir);
    }
    return ids;
}

// The state letter of a thread of this process ('R' runnable or running, 'S' asleep, ...).
inline char task_state(int tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Nanoseconds a thread has run.
inline long long task_run_ns(int tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
}

inline std::string task_name(int tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Samples every 200 us which threads of this process are runnable, between Start and Stop; the team
// (the thread ids of one parallel region, the caller among them) is counted apart from the others.
class RunnableSampler {
public:
    void Start(const std::set<int>& team)
    {
        mTeam = team;
        mStop = false;
        mBefore.clear();
        for (int tid : task_ids())
            mBefore[tid] = task_run_ns(tid);
        mThread = std::thread([this] {
            const int self = current_tid();
            while (!mStop.load()) {
                int teamRunnable = 0, others = 0;
                for (int tid : task_ids()) {
                    if (tid == self || task_state(tid) != 'R')
                        continue;
                    (mTeam.count(tid) ? teamRunnable : others)++;
                }
                mTeamSum += teamRunnable;
                mOtherSum += others;
                ++mSamples;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            mSelf = self;
        });
    }
    void Stop()
    {
        mStop = true;
        mThread.join();
        mOtherRunMs.clear();
        for (int tid : task_ids()) {
            if (tid == mSelf || mTeam.count(tid))
                continue;
            const auto before = mBefore.find(tid);
            const double ms = double(task_run_ns(tid) - (before == mBefore.end() ? 0 : before->second)) / 1e6;
            if (ms > 0.05)
                mOtherRunMs[task_name(tid) + ":" + std::to_string(tid)] = ms;
        }
    }
    double MeanTeamRunnable() const { return mSamples ? double(mTeamSum) / double(mSamples) : 0.0; }
    double MeanOtherRunnable() const { return mSamples ? double(mOtherSum) / double(mSamples) : 0.0; }
    // Milliseconds run by each thread outside the team (name:tid) while sampling.
    const std::map<std::string, double>& OtherRunMs() const { return mOtherRunMs; }

private:
    std::set<int> mTeam;
    std::map<int, long long> mBefore;
    std::map<std::string, double> mOtherRunMs;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    long long mTeamSum = 0, mOtherSum = 0, mSamples = 0;
    int mSelf = 0;
};

} // namespace bench_load
