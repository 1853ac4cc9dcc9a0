// Plain fluid engine: steps per second and active cells per second, with a streaming copy of the
// same byte count as the memory bandwidth yardstick.
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_engine_cpp.h"
#include "painter/image.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Setup {
    int width, height;
    int blob;  // wet blob diameter in pixels; 0: the whole canvas is wet
    bool fast; // tilted and deep, so that the velocity passes the fast-cadence limit
};

struct Scene {
    Fluid fluid;
    std::unique_ptr<FluidEngineCPP> engine;
    Image image;
    std::vector<float> structure;

    explicit Scene(const Setup& s)
        : engine(new FluidEngineCPP(s.width, s.height, &fluid.GetParams())), image(s.width, s.height),
          structure(std::size_t(s.width) * s.height)
    {
        fluid.AttachEngine(engine.get());
        fluid.SetTarget(&image, structure.data());
        if (s.fast) {
            fluid.GetParams().tiltSpeedX = 0.004f;
            fluid.GetParams().tiltSpeedY = 0.005f;
        }
        FluidEngineCPP& e = *engine;
        const float water = s.fast ? 8.0f : 1.5f;
        const float r = s.blob * 0.5f, cx = s.width * 0.5f, cy = s.height * 0.5f;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                if (s.blob > 0 && (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
                    continue;
                const std::int64_t c = std::int64_t(y + 4) * e.mGridWidth + x + 4;
                // A little variation, so that the water moves.
                const float wave = 1.0f + 0.3f * float((x * 7 + y * 13) % 17) / 17.0f;
                e.mMass.Current()[c] = water * wave;
                e.mDensA.Current()[c] = 200.0f;
                e.mDensS.Current()[c] = 20.0f;
                e.mDensRGB.Current()[c] = FluidCellRGB{40.0f, 80.0f, 200.0f};
                e.mpFlow[c] = 255;
            }
        e.InvalidateAll();
    }
};

void run(benchmark::State& state, const Setup& setup, bool allThreads)
{
    const int threads = allThreads ? omp_get_num_procs() : 1;
    omp_set_dynamic(0);
    omp_set_num_threads(threads);
    Scene scene(setup);
    for (int i = 0; i < 12; ++i)
        scene.fluid.UpdateAndRender(FluidStepMode::Normal);
    double cells = 0.0;
    for (auto _ : state) {
        scene.fluid.UpdateAndRender(FluidStepMode::Normal);
        const BoundingBox<int>& a = scene.engine->mActiveBox;
        cells += double(a.Width() * a.Height());
    }
    state.counters["threads"] = threads;
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["active_cells"] = cells / double(state.iterations());
    state.counters["frame_steps"] = scene.fluid.GetParams().mFrameSteps;
}

void register_all()
{
    const Setup canvases[] = {{1024, 1024, 0, false}, {2048, 1536, 0, false}, {4096, 3072, 0, false}};
    for (const Setup& canvas : canvases) {
        for (int blob : {128, 0}) {
            for (bool fast : {false, true}) {
                for (bool all : {false, true}) {
                    const Setup s{canvas.width, canvas.height, blob, fast};
                    const std::string name = "FluidStepCPP/" + std::to_string(s.width) + "x" +
                                             std::to_string(s.height) + (blob ? "/blob128" : "/wet") +
                                             (fast ? "/fast" : "/slow") +
                                             (all ? "/all_threads" : "/1_thread");
                    benchmark::RegisterBenchmark(name.c_str(),
                                                 [s, all](benchmark::State& st) { run(st, s, all); })
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Iterations(blob ? 240 : 48);
                }
            }
        }
    }
}

// Copies as many bytes as one step of the fully wet 2048x1536 canvas streams through, about
// 280 bytes per cell.
void BM_StreamingCopy(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(2056) * 1544 * 280 / 2;
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes) * 2);
}
BENCHMARK(BM_StreamingCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
