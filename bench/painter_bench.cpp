// Milliseconds per main-loop pass of the real painter (events, brush step, fluid step, layer update and
// compositing): while a fast watercolour stroke is painted, and while a fully wet canvas flows, on
// 2000 x 1500 and 4096 x 3072, plain and SIMD+OpenMP engines, all threads. The fluid step alone on the
// same wet canvas is the yardstick of what the painter adds around it; its compositing alone is timed too,
// from cold caches. The wet pass again under the load
// of a desktop (busy cores, the view composing at 30 fps), at the team size the program picks and at
// others, and what else runs meanwhile.
#include "bench_load.h"
#include "core/dbg.h"
#include "core/parallel_team.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter_aquarelle.h"
#include "painter_bench_support.h"
#include "view/viewport.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// A painter in this thread (the benchmark drives the passes itself), set up at the size and engine.
std::unique_ptr<PainterAquarelle> make_painter(int width, int height, int engine)
{
    auto painter = std::make_unique<PainterAquarelle>(nullptr);
    if (!painter->InitializeCore(nullptr))
        return nullptr;
    painter->StopPeriodicUpdate();
    painter->SwitchEngine(engine);
    painter->SetupNewArtwork(
        float(width), float(height), [] {}, false);
    painter_bench::give_starting_preset(painter->GetBrushAquarellePaintWatercolor(), 60.0f);
    for (int i = 0; i < 3; ++i)
        painter->MainLoop(); // the tool switch and the first full composite
    return painter;
}

// Water with pigment in every cell (with a little variation, so that it moves): the whole grid steps.
void wet_canvas(FluidEngine* engine)
{
    const int w = engine->mWidth, h = engine->mHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float water = 1.5f * (1.0f + 0.3f * float((x * 7 + y * 13) % 17) / 17.0f);
            if (auto* e = dynamic_cast<FluidEngineSimdMP*>(engine)) {
                const std::int64_t c = e->Cell(x, y);
                e->mMass.get()[c] = water;
                e->mDensA.get()[c] = 200.0f;
                e->mDensS.get()[c] = 20.0f;
                e->mDensR.get()[c] = 40.0f;
                e->mDensG.get()[c] = 80.0f;
                e->mDensB.get()[c] = 200.0f;
                e->mFlow.get()[c] = 1.0f;
            } else if (auto* e = dynamic_cast<FluidEngineCPP*>(engine)) {
                const std::int64_t c = std::int64_t(y + 4) * e->mGridWidth + x + 4;
                e->mMass.Current()[c] = water;
                e->mDensA.Current()[c] = 200.0f;
                e->mDensS.Current()[c] = 20.0f;
                e->mDensRGB.Current()[c] = FluidCellRGB{40.0f, 80.0f, 200.0f};
                e->mpFlow[c] = 255;
            }
        }
    engine->AddChangedBox(engine->mBorder[0], engine->mBorder[2], engine->mBorder[0] + w - 1,
                          engine->mBorder[2] + h - 1);
    engine->AddChangedBoxToActiveBox();
    engine->InvalidateAll();
}

// Milliseconds summed over a timer's samples, drawing or not.
double timer_sum(const Statistics& s, const char* name)
{
    const QString key = QString::fromLatin1(name);
    return double(s.minmax.value(key).sum) + double(s.minmax.value(key + "_d").sum);
}

// The phases of the passes measured between two snapshots of the statistics, as counters in ms per pass.
struct Phases {
    Statistics painter, layers;

    explicit Phases(PainterAquarelle& p)
        : painter(p.GetStatistics()), layers(p.GetLayerManager()->GetStatistics())
    {
    }

    void Report(benchmark::State& state, PainterAquarelle& p) const
    {
        const Statistics nowPainter = p.GetStatistics(), nowLayers = p.GetLayerManager()->GetStatistics();
        const double n = double(state.iterations());
        const auto put = [&](const char* counter, const Statistics& now, const Statistics& then,
                             const char* timer) {
            state.counters[counter] = (timer_sum(now, timer) - timer_sum(then, timer)) / n;
        };
        put("events", nowPainter, painter, "timer_main_loop_processEvents");
        put("brush", nowPainter, painter, "timer_pass_brush");
        put("fluid", nowPainter, painter, "timer_pass_fluid");
        put("layers", nowPainter, painter, "timer_pass_layers");
        put("composite", nowLayers, layers, "timer_compositing");
    }
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A fast stroke: 40 px per pass across the canvas and back, one pointer sample per pass.
void BM_PassStroke(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1)), engine = int(state.range(2));
    auto painter = make_painter(w, h, engine);
    if (!painter) {
        state.SkipWithError("set-up failed");
        return;
    }
    painter_bench::Stroke stroke(*painter);
    stroke.Press(Coord2d<float>(100.0f, float(h) / 2));
    float x = 100.0f, dx = 40.0f;
    int step = 0;
    const Phases phases(*painter);
    for (auto _ : state) {
        x += dx;
        if (x > float(w) - 100.0f || x < 100.0f)
            dx = -dx;
        const float y = float(h) / 2 + float((step++ % 20) - 10) * 8.0f;
        const auto t0 = std::chrono::steady_clock::now();
        stroke.Move(Coord2d<float>(x, y));
        state.SetIterationTime(seconds_since(t0));
    }
    phases.Report(state, *painter);
    stroke.Release(Coord2d<float>(x, float(h) / 2));
}

// The painter of the benchmark's arguments with its whole canvas wet and three passes run, or null
// (the benchmark then reports the failed set-up).
auto wet_painter(benchmark::State& state)
{
    auto painter = make_painter(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    if (!painter) {
        state.SkipWithError("set-up failed");
        return painter;
    }
    wet_canvas(painter->GetFluid()->GetEngine());
    for (int i = 0; i < 3; ++i)
        painter->MainLoop();
    return painter;
}

// The whole canvas wet: every pass steps the whole grid.
void BM_PassWet(benchmark::State& state)
{
    auto painter = wet_painter(state);
    if (!painter)
        return;
    const Phases phases(*painter);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        painter->MainLoop();
        state.SetIterationTime(seconds_since(t0));
    }
    phases.Report(state, *painter);
}

// The fluid step with rendering alone, on the same wet canvas.
void BM_FluidStepWet(benchmark::State& state)
{
    auto painter = wet_painter(state);
    if (!painter)
        return;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        painter->GetFluid()->UpdateAndRender(FluidStepMode::Normal);
        state.SetIterationTime(seconds_since(t0));
    }
}

// The compositing of the wet pass alone (the layers over the paper, lit by the relief), with its data
// out of the caches as the fluid step between two passes leaves it.
void BM_CompositeWet(benchmark::State& state)
{
    auto painter = wet_painter(state);
    if (!painter)
        return;
    LayerManager* layers = painter->GetLayerManager();
    // Twice the last-level caches of common machines.
    std::vector<unsigned char> evict(std::size_t(64) << 20);
    int round = 0;
    for (auto _ : state) {
        std::memset(evict.data(), ++round, evict.size());
        const auto t0 = std::chrono::steady_clock::now();
        layers->RedrawWholeCanvas();
        state.SetIterationTime(seconds_since(t0));
    }
    state.counters["team"] = omp_get_max_threads();
}

// The view of the painter at 1920 x 1080 composed every 33 ms in a thread of its own, as the viewport
// thread does while the user paints.
class ViewComposer {
public:
    explicit ViewComposer(PainterAquarelle& painter) : mViewport(painter.GetViewport())
    {
        mViewport->Resize(1920, 1080, 0, 0);
        mViewport->FitToWindow();
        mViewport->UpdateNow(-1);
        mThread = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            while (!mStop.load()) {
                next += std::chrono::milliseconds(33);
                const auto t0 = std::chrono::steady_clock::now();
                mViewport->InvalidateAll();
                mViewport->UpdateNow(-1);
                mBusy += std::chrono::steady_clock::now() - t0;
                ++mFrames;
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~ViewComposer()
    {
        mStop = true;
        mThread.join();
    }
    double MsPerFrame() const
    {
        return mFrames ? std::chrono::duration<double, std::milli>(mBusy).count() / double(mFrames) : 0.0;
    }

private:
    Viewport* mViewport;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::chrono::steady_clock::duration mBusy{};
    int mFrames = 0;
};

enum Load { QUIET = 0, ONE_BUSY = 1, TWO_BUSY = 2, VIEW = 3 };
const char* const kLoadNames[] = {"quiet", "one_core_busy", "two_cores_busy", "view_30fps"};

// The thread ids of a team of the calling thread's size, the caller first.
std::set<int> team_ids()
{
    std::set<int> ids;
#pragma omp parallel
    {
        const int tid = bench_load::current_tid();
#pragma omp critical(painter_bench_team)
        ids.insert(tid);
    }
    return ids;
}

// The wet pass of 2000 x 1500 under a load, at the program's own team size (team 0) or at the given one.
void BM_PassWetLoad(benchmark::State& state)
{
    const int engine = int(state.range(0)), load = int(state.range(1)), team = int(state.range(2));
    if (team > 0)
        use_fixed_team_size(team);
    else
        use_parallel_team_size();
    auto painter = make_painter(2000, 1500, engine);
    if (!painter) {
        state.SkipWithError("set-up failed");
        return;
    }
    wet_canvas(painter->GetFluid()->GetEngine());
    for (int i = 0; i < 3; ++i)
        painter->MainLoop();
    {
        bench_load::BusyProcesses busy(load == ONE_BUSY ? 1 : load == TWO_BUSY ? 2 : 0);
        std::unique_ptr<ViewComposer> view(load == VIEW ? new ViewComposer(*painter) : nullptr);
        // A desktop's load lasts: the passes run under it two seconds before they count, so that the
        // program's team has seen it and tried its sizes once (its later re-checks count).
        const auto settle = std::chrono::steady_clock::now();
        while (seconds_since(settle) < 2.0)
            painter->MainLoop();
        const Phases phases(*painter);
        double teams = 0.0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            painter->MainLoop();
            state.SetIterationTime(seconds_since(t0));
            teams += omp_get_max_threads();
        }
        phases.Report(state, *painter);
        state.counters["team"] = teams / double(std::max<benchmark::IterationCount>(1, state.iterations()));
        // Every run reports the same counters (the CSV output needs them).
        state.counters["view_ms"] = view ? view->MsPerFrame() : 0.0;
    }
    state.counters["others_busy"] = team > 0 ? 0.0 : std::max(0.0, measured_others_busy());
    state.SetLabel(kLoadNames[load]);
    use_parallel_team_size();
}

// Team sizes worth trying on this machine's processors: 0 (the program's choice), all, all but one,
// all but two, three quarters, half.
void LoadCases(benchmark::internal::Benchmark* b)
{
    const int procs = omp_get_num_procs();
    std::vector<int> teams{0};
    for (int t : {procs, procs - 1, procs - 2, (3 * procs + 2) / 4, procs / 2})
        if (t > 0 && std::find(teams.begin(), teams.end(), t) == teams.end())
            teams.push_back(t);
    for (int engine : {int(EngineType::CPP), int(EngineType::SIMDMP)})
        for (int load : {QUIET, ONE_BUSY, TWO_BUSY, VIEW})
            for (int team : teams)
                b->Args({engine, load, team});
    b->ArgNames({"engine", "load", "team"});
}

// What is runnable while wet passes run (sampled every 200 us) and how long each thread outside the
// OpenMP team ran, quiet and with the view composing.
void BM_PassWetRunnable(benchmark::State& state)
{
    const int engine = int(state.range(0)), load = int(state.range(1));
    auto painter = make_painter(2000, 1500, engine);
    if (!painter) {
        state.SkipWithError("set-up failed");
        return;
    }
    wet_canvas(painter->GetFluid()->GetEngine());
    for (int i = 0; i < 3; ++i)
        painter->MainLoop();
    std::unique_ptr<ViewComposer> view(load == VIEW ? new ViewComposer(*painter) : nullptr);
    bench_load::RunnableSampler sampler;
    sampler.Start(team_ids());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        painter->MainLoop();
        state.SetIterationTime(seconds_since(t0));
    }
    const double wallMs = seconds_since(start) * 1e3;
    sampler.Stop();
    state.counters["team_runnable"] = sampler.MeanTeamRunnable();
    state.counters["others_runnable"] = sampler.MeanOtherRunnable();
    std::string others;
    for (const auto& t : sampler.OtherRunMs()) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %.0f%% ", t.first.c_str(), 100.0 * t.second / wallMs);
        others += text;
    }
    state.SetLabel(std::string(kLoadNames[load]) + "; others ran: " + others);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int engine : {int(EngineType::CPP), int(EngineType::SIMDMP)})
        for (auto size : {std::pair<int, int>(2000, 1500), std::pair<int, int>(4096, 3072)})
            b->Args({size.first, size.second, engine});
    b->ArgNames({"w", "h", "engine"});
}

} // namespace

BENCHMARK(BM_PassStroke)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PassWet)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_CompositeWet)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_FluidStepWet)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_PassWetLoad)->Apply(LoadCases)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PassWetRunnable)
    ->ArgsProduct({{int(EngineType::CPP), int(EngineType::SIMDMP)}, {QUIET, VIEW}})
    ->ArgNames({"engine", "load"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

int main(int argc, char** argv)
{
    return painter_bench::run(argc, argv);
}
