// The hand tracker's frames: the JSON reader on a frame of two hands and ten fingers (the service
// sends about a hundred a second), the whole frame reading, and a large array to show the reader's
// stacks grow without quadratic cost.
#include "input/hand_tracker_frame.h"
#include "input/json_reader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

namespace {

// Builds JSON text in memory and times how fast it is read. bench_frame() assembles one fixed
// frame from bench_vector() pieces; one benchmark only parses it, and another turns it into a
// HandTracker::Frame. The third parses generated number arrays of growing length. All text is made
// before the timed loops, so string building is not measured.
QString bench_vector(double a, double b, double c)
{
    // Always six decimals, so -0.97 becomes "-0.970000" and the text length hardly depends on the
    // values.
    return QStringLiteral("[%1,%2,%3]").arg(a, 0, 'f', 6).arg(b, 0, 'f', 6).arg(c, 0, 'f', 6);
}

// About 10 KB, shaped like the service's frames.
QString bench_frame()
{
    QString hands, pointables;
    for (int h = 0; h < 2; ++h) {
        // Each arg() call fills the lowest-numbered marker still left, so the calls must stay in
        // marker order. The first marker is the separating comma, empty for the first hand.
        hands += QStringLiteral("%1{\"id\":%2,\"direction\":%3,\"palmNormal\":%4,\"palmPosition\":%5,"
                                "\"stabilizedPalmPosition\":%6,\"palmVelocity\":%7,\"sphereCenter\":%8,"
                                "\"sphereRadius\":%9,\"r\":[[0.9,0.1,0.2],[0.1,0.9,0.3],[0.2,0.3,0.9]],"
                                "\"s\":1.0,\"t\":[1.5,2.5,3.5],\"timeVisible\":12.25}")
                     .arg(h ? "," : "")
                     .arg(10 + h)
                     .arg(bench_vector(0.1, 0.2, -0.97))
                     .arg(bench_vector(0.01, -0.99, 0.02))
                     .arg(bench_vector(12.5 + h * 80, 180.25, 20.125))
                     .arg(bench_vector(12.4 + h * 80, 180.2, 20.1))
                     .arg(bench_vector(3.25, -1.5, 0.75))
                     .arg(bench_vector(15.0, 200.0, 10.0))
                     .arg(80.5);
    }
    // The integer division p / 5 gives fingers 0 to 4 hand id 10 and fingers 5 to 9 hand id 11,
    // the ids written in the loop above. Change the two loops together.
    for (int p = 0; p < 10; ++p) {
        pointables +=
            QStringLiteral("%1{\"id\":%2,\"handId\":%3,\"direction\":%4,\"length\":%5,\"width\":16.5,"
                           "\"stabilizedTipPosition\":%6,\"tipPosition\":%7,\"tipVelocity\":%8,"
                           "\"tool\":false,\"touchDistance\":0.25,\"touchZone\":\"hovering\","
                           "\"timeVisible\":3.5,\"btipPosition\":%9,\"carpPosition\":%10}")
                .arg(p ? "," : "")
                .arg(100 + p)
                .arg(10 + p / 5)
                .arg(bench_vector(0.05 * p, 0.1, -0.99))
                .arg(50.0 + p)
                .arg(bench_vector(p * 12.5, 200.5 + p, -10.25 * p))
                .arg(bench_vector(p * 12.6, 200.6 + p, -10.3 * p))
                .arg(bench_vector(1.5 * p, -2.5, 0.5))
                .arg(bench_vector(p * 12.0, 199.0, -10.0 * p))
                .arg(bench_vector(p * 8.0, 150.0, 5.0));
    }
    // Both lists go in through one arg() call, which replaces the two markers in a single pass and
    // does not search the inserted text.
    return QStringLiteral(
               "{\"currentFrameRate\":110.5,\"id\":123456,\"timestamp\":987654321,"
               "\"interactionBox\":{\"center\":[0,200,0],\"size\":[235.2,235.2,147.7]},"
               "\"gestures\":[],\"hands\":[%1],\"pointables\":[%2],\"r\":[[1,0,0],[0,1,0],[0,0,1]],"
               "\"s\":1,\"t\":[0,0,0]}")
        .arg(hands, pointables);
}

void BM_JsonReaderFrame(benchmark::State& state)
{
    const QString text = bench_frame();
    for (auto _ : state) {
        // A new reader for each iteration, so the growth of its storage from nothing is part of
        // the time.
        JsonReader reader;
        benchmark::DoNotOptimize(reader.Parse(text));
    }
    // size() counts characters. The text is pure ASCII, so that equals its bytes in UTF-8, though
    // a QString holds two bytes for each in memory.
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["frame_bytes"] = double(text.size());
}
BENCHMARK(BM_JsonReaderFrame);

void BM_HandTrackerReadFrame(benchmark::State& state)
{
    const QString text = bench_frame();
    // One frame object is reused for all iterations, so its construction is not timed.
    HandTracker::Frame frame;
    for (auto _ : state)
        benchmark::DoNotOptimize(HandTracker::ReadFrame(text, frame));
    // One item is one frame, so the item rate can be read directly as frames per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandTrackerReadFrame);

// Arrays of n numbers: the time per element stays flat as n grows.
void BM_JsonReaderLargeArray(benchmark::State& state)
{
    const int n = int(state.range(0));
    QString text = QStringLiteral("[");
    // The first number gets no comma: n = 3 gives "[0,1,2]". The largest case, 150000, makes a
    // text of 938,891 characters.
    for (int i = 0; i < n; ++i)
        text += (i ? QStringLiteral(",") : QString()) + QString::number(i);
    text += QLatin1Char(']');
    for (auto _ : state) {
        JsonReader reader;
        benchmark::DoNotOptimize(reader.Parse(text));
    }
    // Items are array elements, which makes the item rates of the three sizes directly comparable.
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_JsonReaderLargeArray)->Arg(1000)->Arg(10000)->Arg(150000);

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before any benchmark and lives until main returns, so it
    // exists during every run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
