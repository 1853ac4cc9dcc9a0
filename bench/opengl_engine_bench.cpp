// The OpenGL engine set against the plain and SIMD sets on the same watercolour stroke, driven through the
// real painter's event buffer and main loop on its 2000 x 1500 first artwork: dabs per second with the
// simulation held (what the paint engines cost, GPU paint read back at the end) and with it running (what
// a user's pass costs, the read-back and re-upload around every step included). Then the switch to the
// OpenGL engine: building the set with Mesa's shader cache empty (cold) and filled (warm), each with the
// first dab after it (llvmpipe compiles a program at its first draw), and a switch back to a set that is
// kept. Under Mesa's llvmpipe these numbers compare CPU paths: they say nothing about a hardware GPU.
// Needs a display (xvfb-run).
#include "painter_bench_support.h"

#include "core/dbg.h"
#include "gl/fluid_engine_opengl.h"
#include "gl/gl_brush_renderer.h"
#include "gl/scoped_gl_context.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter_aquarelle.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Waits until the GPU has done what the painter's passes queued: llvmpipe runs draws on threads of its
// own, so without it a pass's GPU work is paid by whichever later call waits for it.
void finish_gpu(PainterAquarelle& painter)
{
    auto* engine =
        dynamic_cast<FluidEngineOpenGL*>(painter.GetFluid() ? painter.GetFluid()->GetEngine() : nullptr);
    if (!engine || !engine->GetRenderer())
        return;
    ScopedGLContext guard(engine->GetRenderer()->Context(), engine->GetRenderer()->Surface());
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        context->functions()->glFinish();
}

double median_of(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Bench {
    PainterAquarelle painter{nullptr};
    BrushAquarelle* brush = nullptr;
    bool ok = false;

    Bench()
    {
        if (!painter.InitializeCore(nullptr))
            return;
        painter.StopPeriodicUpdate();
        brush = painter.GetBrushAquarellePaint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        painter_bench::give_starting_preset(brush, 31.0f);
        painter.GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        for (int i = 0; i < 3; ++i)
            painter.MainLoop();
        ok = true;
    }
    BrushManagerAquarelle& Manager()
    {
        return *static_cast<BrushManagerAquarelle*>(painter.GetToolManager());
    }
    bool Switch(EngineType::Enum type)
    {
        painter.SwitchEngine(int(type));
        for (int i = 0; i < 2; ++i)
            painter.MainLoop();
        return painter.GetEngineType() == int(type);
    }
    // About 1200 px in 40 passes at pressure 0.8; returns the dabs the stroke laid.
    int Stroke(float y)
    {
        painter_bench::Stroke stroke(painter);
        stroke.Press(Coord2d<float>(300.0f, y));
        for (int i = 1; i < 40; ++i) {
            brush->SetPressure(0.8f);
            stroke.Move(Coord2d<float>(300.0f + 1200.0f * float(i) / 39.0f, y + 40.0f * float(i) / 39.0f));
        }
        stroke.Release(Coord2d<float>(1500.0f, y + 40.0f));
        const int dabs = brush->GetStrokeDabCount();
        painter.FinishDrawing();
        // What the GPU painted reaches the canvas arrays: part of the engine's cost.
        if (FluidEngine* engine = painter.GetFluid()->GetEngine())
            engine->FlushPendingPaint();
        return dabs;
    }
};

void run_stroke(benchmark::State& state, EngineType::Enum type, bool flow)
{
    Bench b;
    if (!b.ok || !b.Switch(type)) {
        state.SkipWithError(type == EngineType::OPENGL ? "no OpenGL engine here (run under xvfb-run)"
                                                       : "set-up failed");
        return;
    }
    b.painter.mFluidHoldCount.store(flow ? 0 : 1);
    b.Stroke(200.0f); // programs compiled and first used, tiles placed
    std::int64_t dabs = 0;
    double seconds = 0.0;
    float y = 300.0f;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        dabs += b.Stroke(y);
        const double s = seconds_since(t0);
        seconds += s;
        state.SetIterationTime(s);
        y = y > 1200.0f ? 300.0f : y + 90.0f;
    }
    state.counters["dabs_per_s"] = seconds > 0.0 ? double(dabs) / seconds : 0.0;
    state.counters["dabs_per_stroke"] = double(dabs) / double(state.iterations());
}

// One switch plain -> OpenGL that builds the set, then its first dab; the set is dropped afterwards so
// that the next iteration builds it again (with the shader cache the first one filled).
void BM_SwitchToOpenGLBuildingTheSet(benchmark::State& state)
{
    Bench b;
    if (!b.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    b.Stroke(200.0f); // wet paint to carry over
    int round = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!b.Switch(EngineType::OPENGL)) {
            state.SkipWithError("no OpenGL engine here (run under xvfb-run)");
            return;
        }
        const double build = seconds_since(t0);
        const auto t1 = Clock::now();
        b.Stroke(400.0f + 100.0f * float(round % 8));
        const double firstStroke = seconds_since(t1);
        state.SetIterationTime(build + firstStroke);
        state.counters[round == 0 ? "cold_switch_ms" : "warm_switch_ms"] = 1000.0 * build;
        state.counters[round == 0 ? "cold_first_stroke_ms" : "warm_first_stroke_ms"] = 1000.0 * firstStroke;
        b.Switch(EngineType::CPP);
        b.Manager().mEngines.erase(EngineType::OPENGL);
        ++round;
    }
}

// Back and forth between sets that are kept: the copy of the wet paint alone.
void BM_SwitchBetweenKeptSets(benchmark::State& state)
{
    Bench b;
    if (!b.ok || !b.Switch(EngineType::OPENGL) || !b.Switch(EngineType::CPP)) {
        state.SkipWithError("no OpenGL engine here (run under xvfb-run)");
        return;
    }
    b.Stroke(200.0f);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        b.Switch(EngineType::OPENGL);
        b.Switch(EngineType::CPP);
        state.SetIterationTime(seconds_since(t0) / 2.0);
    }
}

// The first and the tenth dab of one paint tool on a freshly made OpenGL set: the passes from the press
// to the one that lays the first dab of the stroke (what the user waits for before the first dab shows:
// the passes before it only gather the stroke and set it up) and the pass that lays the tenth, each over
// the dabs it laid. A pass that lays dabs is timed until the GPU has done its work, so that a dab is
// charged its own draws and not those of the pass before. With every paint variant built when the set is
// made, the first dab compiles nothing and costs about what the tenth does. A single dab takes a few
// milliseconds, about what one stall of the machine takes: each figure is the median over five fresh sets.
// The second argument turns the engine statistics on, as the program runs: the GPU timer sections then
// time every GL section too.
void BM_FirstAndTenthDab(benchmark::State& state)
{
    const auto tool = ToolId::Enum(ToolId::AQUARELLE_PAINT_WATERCOLOR + int(state.range(0)));
    struct Statistics {
        explicit Statistics(bool on) { Dbg::Instance().engine_statistics = on; }
        ~Statistics() { Dbg::Instance().engine_statistics = false; }
    } statistics(state.range(1) != 0);
    std::vector<double> firsts, tenths, agains, againTenths;
    for (auto _ : state) {
        state.PauseTiming();
        Bench b;
        if (!b.ok || !b.Switch(EngineType::OPENGL)) {
            state.SkipWithError("no OpenGL engine here (run under xvfb-run)");
            return;
        }
        BrushAquarelle* brush = b.painter.GetBrushAquarellePaint(tool);
        painter_bench::give_starting_preset(brush, 31.0f);
        b.painter.GetToolManager()->SelectBrush(tool);
        b.painter.MainLoop();
        b.painter.mFluidHoldCount.store(1);
        finish_gpu(b.painter);
        state.ResumeTiming();
        // The second stroke of the tool, elsewhere on the same set, shows what is left of the first one's
        // cost once the driver has seen every program at work. Its first dab also pays for the first stroke:
        // a stroke's start places the engine's tile anew, and what the last stroke painted is read back
        // and drawn on the canvas first.
        double first = -1.0, tenth = -1.0, again = -1.0, againTenth = -1.0;
        for (int round = 0; round < 2; ++round) {
            // A press comes a moment after the artwork shows, not within the milliseconds in which
            // the OpenMP threads of its whole-canvas render spin before they sleep: they would take
            // the processors llvmpipe draws the first dab on.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            painter_bench::Stroke stroke(b.painter);
            double f = -1.0, t = -1.0, beforeFirst = 0.0;
            int dabs = 0;
            auto pass = [&](auto&& step) {
                const auto t0 = Clock::now();
                step();
                // The passes without a dab queue next to nothing: what they do queue is waited for
                // with the first dab's.
                const int now = brush->GetStrokeDabCount();
                if (now != dabs)
                    finish_gpu(b.painter);
                const double s = seconds_since(t0);
                if (now == 0)
                    beforeFirst += s;
                if (now > dabs && f < 0.0)
                    f = (beforeFirst + s) / double(now - dabs);
                if (now >= 10 && dabs < 10)
                    t = s / double(now - dabs);
                dabs = now;
            };
            const float y = 300.0f + 150.0f * float(round);
            pass([&] { stroke.Press(Coord2d<float>(300.0f, y)); });
            for (int i = 1; i <= 60 && t < 0.0; ++i)
                pass([&] { stroke.Move(Coord2d<float>(300.0f + 4.0f * float(i), y + float(i))); });
            stroke.Release(Coord2d<float>(300.0f + 4.0f * 61.0f, y + 61.0f));
            b.painter.FinishDrawing();
            (round == 0 ? first : again) = f;
            (round == 0 ? tenth : againTenth) = t;
        }
        if (first < 0.0 || tenth < 0.0 || again < 0.0 || againTenth < 0.0) {
            state.SkipWithError("the stroke laid fewer than ten dabs");
            return;
        }
        state.SetIterationTime(first);
        firsts.push_back(first);
        tenths.push_back(tenth);
        agains.push_back(again);
        againTenths.push_back(againTenth);
    }
    const double first = median_of(firsts), tenth = median_of(tenths);
    state.counters["first_dab_ms"] = 1000.0 * first;
    state.counters["tenth_dab_ms"] = 1000.0 * tenth;
    state.counters["first_over_tenth"] = tenth > 0.0 ? first / tenth : 0.0;
    state.counters["second_stroke_first_dab_ms"] = 1000.0 * median_of(agains);
    state.counters["second_stroke_tenth_dab_ms"] = 1000.0 * median_of(againTenths);
}

} // namespace

static void BM_StrokeDabs_Plain(benchmark::State& s)
{
    run_stroke(s, EngineType::CPP, false);
}
static void BM_StrokeDabs_Simd(benchmark::State& s)
{
    run_stroke(s, EngineType::SIMDMP, false);
}
static void BM_StrokeDabs_OpenGL(benchmark::State& s)
{
    run_stroke(s, EngineType::OPENGL, false);
}
static void BM_StrokeWithFlow_Plain(benchmark::State& s)
{
    run_stroke(s, EngineType::CPP, true);
}
static void BM_StrokeWithFlow_Simd(benchmark::State& s)
{
    run_stroke(s, EngineType::SIMDMP, true);
}
static void BM_StrokeWithFlow_OpenGL(benchmark::State& s)
{
    run_stroke(s, EngineType::OPENGL, true);
}
// First, while Mesa has compiled nothing yet: iteration 1 is cold, iteration 2 warm.
BENCHMARK(BM_SwitchToOpenGLBuildingTheSet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
// After the cold switch, which needs Mesa's cache empty; each tool's first dab is still on a fresh set, and
// no tool pays for what the process does once (the first set it ever makes).
BENCHMARK(BM_FirstAndTenthDab)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {0, 1}})
    ->ArgNames({"tool", "statistics"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_StrokeDabs_Plain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrokeDabs_Simd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrokeDabs_OpenGL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrokeWithFlow_Plain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrokeWithFlow_Simd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrokeWithFlow_OpenGL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SwitchBetweenKeptSets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // Mesa's shader cache starts empty, in a folder of this run: the first build of the set is cold
    // whatever earlier runs left behind.
    QTemporaryDir cache(QDir::tempPath() + "/tavrine-bench-mesa-XXXXXX");
    if (!qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DIR"))
        qputenv("MESA_SHADER_CACHE_DIR", cache.path().toLocal8Bit());
    // Diagnostics are not what is measured (BM_FirstAndTenthDab measures with them too).
    Dbg::Instance().engine_statistics = false;
    return painter_bench::run(argc, argv);
}
