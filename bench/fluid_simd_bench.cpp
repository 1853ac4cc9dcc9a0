// Plain against SIMD+OpenMP fluid engine in one run: the same canvases, blobs, cadence and thread
// counts, steps per second and canvas cells per second; a ratio table at the end.
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_engine_cpp.h"
#include "painter/fluid/fluid_engine_simd_mp.h"
#include "painter/image.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Compares two fluid engines step for step on four canvases and prints their ratio. main registers
// each canvas with one thread and with all processors for both engines; run() builds a Scene, lets
// it settle, times the steps and files the milliseconds per step in results(). print_table() then
// finds each pair again through key(), so it works only after the benchmarks have run, and it also
// relies on the order of kSetups.
struct Setup {
    int width, height;
    int blob; // wet blob diameter in pixels; 0: the whole canvas is wet
};

// Holds all that one run needs. The engine points at parameters owned by fluid, so fluid comes
// first and is destroyed last.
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
        const float r = s.blob * 0.5f, cx = s.width * 0.5f, cy = s.height * 0.5f;
        BoundingBox<int> box;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // A blob of 0 skips the test and wets every pixel. Otherwise the squared distance
                // from the centre is compared with r * r, which saves a square root; for blob 128
                // the limit is 4096.
                if (s.blob > 0 && (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
                    continue;
                // A little variation, so that the water moves.
                const float water = 1.5f * (1.0f + 0.3f * float((x * 7 + y * 13) % 17) / 17.0f);
                // The engines lay out their cells differently: this one has separate red, green
                // and blue arrays and supplies its own index, while the plain one keeps the colour
                // in one struct and is indexed with a four-cell offset. The values must stay equal
                // for a fair comparison.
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
                    const std::int64_t c = std::int64_t(y + 4) * e.mGridWidth + x + 4;
                    e.mMass.Current()[c] = water;
                    e.mDensA.Current()[c] = 200.0f;
                    e.mDensS.Current()[c] = 20.0f;
                    e.mDensRGB.Current()[c] = FluidCellRGB{40.0f, 80.0f, 200.0f};
                    e.mpFlow[c] = 255;
                }
                box.Add(x + engine->mBorder[0], y + engine->mBorder[2]);
            }
        // Needed because the cells were filled behind the engine's back; the box already includes
        // the border offsets.
        engine->AddChangedBox(box.x0, box.y0, box.x1, box.y1);
        engine->AddChangedBoxToActiveBox();
        engine->InvalidateAll();
    }
};

// Milliseconds per step by benchmark name, for the table at the end.
std::map<std::string, double>& results()
{
    // Created on first use and shared by all runs. A repeated benchmark overwrites its earlier
    // figure.
    static std::map<std::string, double> r;
    return r;
}

// Gives, for example, "4096x3072 blob128 all threads". The engine is left out so that both engines
// share the key, and callers put "CPP " or "SimdMP " in front.
std::string key(const Setup& s, bool all)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height) + (s.blob ? " blob128" : " wet") +
           (all ? " all threads" : " 1 thread");
}

void run(benchmark::State& state, const Setup& setup, bool simd, bool all)
{
    // The parallel case uses every processor OpenMP reports.
    const int threads = all ? omp_get_num_procs() : 1;
    omp_set_dynamic(0);
    omp_set_num_threads(threads);
    Scene scene(setup, simd);
    // Eight steps run before the clock starts, so the timed loop begins with water already in
    // motion.
    for (int i = 0; i < 8; ++i)
        scene.fluid.UpdateAndRender(FluidStepMode::Normal);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        scene.fluid.UpdateAndRender(FluidStepMode::Normal);
    // Read directly after the loop, before the counters are filled in, so that only steps are
    // measured.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cells = double(setup.width) * setup.height;
    state.counters["threads"] = threads;
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cells/s"] =
        benchmark::Counter(cells * double(state.iterations()), benchmark::Counter::kIsRate);
    results()[(simd ? "SimdMP " : "CPP ") + key(setup, all)] = ms / double(state.iterations());
}

// The order matters: print_table() takes entries 2 and 3 as the small and large canvas with the
// same blob. Insert new entries after them or change those indices too.
const Setup kSetups[] = {{1024, 1024, 0}, {2048, 1536, 0}, {1024, 1024, 128}, {4096, 3072, 128}};

// Four setups, two thread counts and two engines make 16 benchmarks.
void register_all()
{
    for (const Setup& s : kSetups)
        for (const bool all : {false, true})
            for (const bool simd : {false, true}) {
                const std::string name =
                    std::string(simd ? "FluidStepSimdMP/" : "FluidStepCPP/") + key(s, all);
                // The setup and both flags are copied into the lambda, since the loop variables no
                // longer exist when the library calls it. Blob cases run 96 steps and fully wet
                // ones 24, the same for both engines.
                benchmark::RegisterBenchmark(name.c_str(),
                                             [s, simd, all](benchmark::State& st) { run(st, s, simd, all); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(s.blob ? 96 : 24);
            }
}

void print_table()
{
    std::printf("\n%-36s %12s %12s %10s\n", "canvas", "CPP ms", "SimdMP ms", "speed-up");
    for (const Setup& s : kSetups)
        for (const bool all : {false, true}) {
            const std::string k = key(s, all);
            const auto p = results().find("CPP " + k), q = results().find("SimdMP " + k);
            // find() adds no empty entries, and a case with only one engine measured gets no row.
            // Otherwise the speed-up is plain time over SIMD time: 30 ms against 5 ms prints
            // 6.00x.
            if (p == results().end() || q == results().end())
                continue;
            std::printf("%-36s %12.2f %12.2f %9.2fx\n", k.c_str(), p->second, q->second,
                        p->second / q->second);
        }
    // Both blobs are equally large while the canvas grows twelvefold, so this ratio shows what the
    // dry area costs.
    const auto small = results().find("SimdMP " + key(kSetups[2], true));
    const auto large = results().find("SimdMP " + key(kSetups[3], true));
    if (small != results().end() && large != results().end())
        std::printf("SimdMP blob128 4096x3072 / 1024x1024 (all threads): %.2fx\n",
                    large->second / small->second);
}

} // namespace

// The table is printed last, from figures kept in our own map, so it does not depend on the
// library after Shutdown().
int main(int argc, char** argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    return 0;
}
