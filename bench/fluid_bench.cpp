// Plain against SIMD+OpenMP fluid engine in one run: the same canvases, blobs, cadences and thread
// counts, steps per second and canvas cells per second, a table of the speed-ups at the end; and a
// streaming copy of about the bytes a step moves, as the memory bandwidth yardstick.
#include "core/parallel_team.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/image/image.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times two fluid engines on identical wet canvases and prints how much faster one is than the
// other. main registers a benchmark for each combination of case, thread count and engine; each
// run builds a Scene with the chosen engine, warms it up, times its steps and stores the
// milliseconds per step in the shared results() map. The map key is an engine prefix plus key(),
// and print_table() rebuilds the same strings to pair the engines, so it has to come after the
// runs. The streaming copy stands apart and leaves nothing in the map.
struct Setup {
    int width, height;
    int blob;  // wet blob diameter in pixels; 0: the whole canvas is wet
    bool fast; // tilted and deep, so that the velocity passes the fast-cadence limit
};

// One canvas with its engine and starting water. The engine is given a pointer to the parameters
// inside fluid, so fluid is declared first: members are destroyed in reverse order, and the engine
// goes before those parameters.
struct Scene {
    Fluid fluid;
    std::unique_ptr<FluidEngine> engine;
    Image image;
    std::vector<float> structure;

    Scene(const Setup& s, bool simd) : image(s.width, s.height), structure(std::size_t(s.width) * s.height)
    {
        if (simd)
            engine.reset(new FluidEngineSimdMP(s.width, s.height, &fluid.GetParams()));
        else
            engine.reset(new FluidEngineCPP(s.width, s.height, &fluid.GetParams()));
        fluid.AttachEngine(engine.get());
        fluid.SetTarget(&image, structure.data());
        if (s.fast) {
            fluid.GetParams().tiltSpeedX = 0.004f;
            fluid.GetParams().tiltSpeedY = 0.005f;
        }
        // Fast cases start with 8.0 of water instead of 1.5, on top of the tilt set above.
        const float depth = s.fast ? 8.0f : 1.5f;
        const float r = s.blob * 0.5f, cx = s.width * 0.5f, cy = s.height * 0.5f;
        BoundingBox<int> box;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // Pixels exactly on the radius count as wet. With blob 128 on a 1024 canvas, r is
                // 64 and the centre is 512, so row 512 is wet from x = 448 to 576.
                if (s.blob > 0 && (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
                    continue;
                // A little variation, so that the water moves.
                const float water = depth * (1.0f + 0.3f * float((x * 7 + y * 13) % 17) / 17.0f);
                // Both branches must describe the same water, or the engines would be timed on
                // different work. The casts are valid because the same flag chose the engine type
                // above.
                if (simd) {
                    auto& e = static_cast<FluidEngineSimdMP&>(*engine);
                    const std::int64_t c = e.Cell(x, y);
                    e.mMass.get()[c] = water;
                    e.mDensA.get()[c] = 200.0f;
                    e.mDensS.get()[c] = 20.0f;
                    e.mDensR.get()[c] = 40.0f;
                    e.mDensG.get()[c] = 80.0f;
                    e.mDensB.get()[c] = 200.0f;
                    e.mFlow.get()[c] = 1.0f;
                } else {
                    auto& e = static_cast<FluidEngineCPP&>(*engine);
                    // The plain engine is indexed by hand with an offset of four cells at the left
                    // and top: pixel (0, 0) is cell 4 * mGridWidth + 4.
                    const std::int64_t c = std::int64_t(y + 4) * e.mGridWidth + x + 4;
                    e.mMass.Current()[c] = water;
                    e.mDensA.Current()[c] = 200.0f;
                    e.mDensS.Current()[c] = 20.0f;
                    e.mDensRGB.Current()[c] = FluidCellRGB{40.0f, 80.0f, 200.0f};
                    // Flow is written as 255 here, where the other engine gets 1.0f.
                    e.mpFlow[c] = 255;
                }
                // The box is kept in grid coordinates, so the engine's border is added to each
                // pixel position.
                box.Add(x + engine->mBorder[0], y + engine->mBorder[2]);
            }
        // The loop wrote straight into the engine's arrays, so the wet area has to be announced by
        // hand, first as a changed box and then as part of the active box.
        engine->AddChangedBox(box.x0, box.y0, box.x1, box.y1);
        engine->AddChangedBoxToActiveBox();
        engine->InvalidateAll();
    }
};

// Milliseconds per step by engine and case, for the table at the end.
std::map<std::string, double>& results()
{
    // Lives from first use to the end of the program, so each run can add its figure and
    // print_table() can read them all.
    static std::map<std::string, double> r;
    return r;
}

// Names a case without its engine, for example "1024x1024/blob128/fast/team". Any nonzero blob is
// labelled blob128, so another diameter would need a label of its own to keep its results from
// overwriting these.
std::string key(const Setup& s, bool all)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height) + (s.blob ? "/blob128" : "/wet") +
           (s.fast ? "/fast" : "/slow") + (all ? "/team" : "/1_thread");
}

void run(benchmark::State& state, const Setup& setup, bool simd, bool all)
{
    // The program's own team size: one thread fewer than the processors.
    const int threads = all ? parallel_team_size() : 1;
    // With dynamic adjustment off, the OpenMP runtime does not shrink the team on its own. Both
    // settings outlive this call, so each run sets them again before it builds its scene.
    omp_set_dynamic(0);
    omp_set_num_threads(threads);
    Scene scene(setup, simd);
    // Twelve untimed steps first, so that the costs of the first steps stay out of the figures.
    for (int i = 0; i < 12; ++i)
        scene.fluid.UpdateAndRender(FluidStepMode::Normal);
    // A clock of our own runs beside the library's, because the table needs a wall-clock figure
    // per case.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        scene.fluid.UpdateAndRender(FluidStepMode::Normal);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Counts the whole canvas even for a blob: a 1024 x 1024 step adds 1,048,576 cells, although
    // only about 12,900 of them start wet.
    const double cells = double(setup.width) * setup.height;
    state.counters["threads"] = threads;
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cells/s"] =
        benchmark::Counter(cells * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frame_steps"] = scene.fluid.GetParams().mFrameSteps;
    results()[(simd ? "SimdMP " : "CPP ") + key(setup, all)] = ms / double(state.iterations());
}

// Only width and height are read from these entries; setups() fills in blob and fast itself.
const Setup kCanvases[] = {{1024, 1024, 0, false}, {2048, 1536, 0, false}, {4096, 3072, 0, false}};

// Three canvases, two blob settings and two cadences give 12 cases. Registration and the table
// both walk this list, so their keys agree.
std::vector<Setup> setups()
{
    std::vector<Setup> all;
    for (const Setup& canvas : kCanvases)
        for (const int blob : {128, 0})
            for (const bool fast : {false, true})
                all.push_back(Setup{canvas.width, canvas.height, blob, fast});
    return all;
}

// Registers 48 benchmarks: 12 cases, two thread counts, two engines. The engine is the innermost
// loop, so the two runs to be compared are registered next to each other.
void register_all()
{
    for (const Setup& s : setups())
        for (const bool all : {false, true})
            for (const bool simd : {false, true}) {
                const std::string name =
                    std::string(simd ? "FluidStepSimdMP/" : "FluidStepCPP/") + key(s, all);
                // The lambda captures by value because it runs long after this loop and the list
                // from setups() are gone. Fixed iteration counts make both engines advance the
                // water by the same number of steps.
                benchmark::RegisterBenchmark(name.c_str(),
                                             [s, simd, all](benchmark::State& st) { run(st, s, simd, all); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(s.blob ? 240 : 48);
            }
}

void print_table()
{
    std::printf("\n%-40s %10s %10s %9s\n", "case", "CPP ms", "SimdMP ms", "speed-up");
    for (const Setup& s : setups())
        for (const bool all : {false, true}) {
            const std::string k = key(s, all);
            const auto p = results().find("CPP " + k), q = results().find("SimdMP " + k);
            // A benchmark filter on the command line can leave out either engine; such a row is
            // skipped.
            if (p == results().end() || q == results().end())
                continue;
            std::printf("%-40s %10.2f %10.2f %8.2fx\n", k.c_str(), p->second, q->second,
                        p->second / q->second);
        }
    // What a small wet area costs on a large canvas against a small one.
    for (const bool fast : {false, true}) {
        // These setups must match entries of setups(), or the lookup finds nothing and the line is
        // not printed. The large canvas has 12 times the cells, so a ratio near 1 means the cost
        // follows the wet area.
        const auto small = results().find("SimdMP " + key(Setup{1024, 1024, 128, fast}, true));
        const auto large = results().find("SimdMP " + key(Setup{4096, 3072, 128, fast}, true));
        if (small != results().end() && large != results().end())
            std::printf("SimdMP blob128/%s 4096x3072 against 1024x1024 (the team): %.2fx\n",
                        fast ? "fast" : "slow", large->second / small->second);
    }
}

// Copies as many bytes as one step of the fully wet 2048x1536 canvas streams through, about
// 280 bytes per cell.
void BM_StreamingCopy(benchmark::State& state)
{
    // The grid is the canvas plus 8 cells each way. The product is halved because a copy both
    // reads and writes each byte: 444,424,960 bytes copied make about 889 MB of traffic, hence the
    // factor 2 in the processed bytes below.
    const std::size_t bytes = std::size_t(2056) * 1544 * 280 / 2;
    // Both buffers are filled here, so their memory is already touched before timing starts.
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes) * 2);
}
BENCHMARK(BM_StreamingCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Registration has to precede the run, and the table has to follow it.
int main(int argc, char** argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    return 0;
}
