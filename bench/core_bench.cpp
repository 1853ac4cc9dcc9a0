/*
 * Times two small primitives on one thread: an uncontended lock and unlock of a named mutex, and a
 * call handed to the calling thread itself.
 */
#include "core/exec_in_thread.h"
#include "core/named_mutex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

static void BM_NamedMutexLockUnlock(benchmark::State& state)
{
    NamedMutex m("bench");
    for (auto _ : state) {
        m.lock();
        m.unlock();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NamedMutexLockUnlock);

static void BM_ExecInThreadDirect(benchmark::State& state)
{
    int n = 0;
    // The target is the benchmark's own thread, whose event loop main never starts, so work merely
    // queued to it would not run.
    QThread* self = QThread::currentThread();
    for (auto _ : state)
        exec_in_thread(
            self, [&] { ++n; }, true, "");
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecInThreadDirect);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
