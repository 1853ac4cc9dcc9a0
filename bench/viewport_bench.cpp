// Rendering of the canvas into the view image: how many canvas megapixels a full render covers per
// second, for view changes of a watercolour-sized and a large canvas. A full render holds the canvas
// lock from start to end, so the time per iteration is also the painter's wait for its canvas.

#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "view/viewport.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

enum Mode { FIT = 0, SCALE_1 = 1, SCALE_4 = 2, ROTATED_30 = 3 };

struct Setup {
    Setup(int w, int h, int mode, bool smooth)
    {
        canvas = std::make_unique<Canvas>(float(w), float(h), QStringLiteral("Bench"));
        ColorA<unsigned char> c;
        c.r = 240, c.g = 235, c.b = 220, c.a = 255;
        canvas->FillBox(BoundingBox<int>(0, 0, w - 1, h - 1), c);
        viewport = std::make_unique<Viewport>(canvas.get(), nullptr);
        viewport->Resize(1920, 1080, 0, 0);
        viewport->FitToWindow();
        if (mode == SCALE_1)
            viewport->SetScale(1.0f);
        else if (mode == SCALE_4)
            viewport->SetScale(4.0f);
        else if (mode == ROTATED_30)
            viewport->SetRotation(30.0f);
        // A pan in progress renders without smoothing at every scale.
        if (!smooth)
            viewport->MovingStart();
        viewport->Update();
        viewport->Update();
    }
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Viewport> viewport;
};

// The time one update holds the viewport's and the canvas's locks: it renders with both held.
struct HoldClock {
    template <class F> void Time(F&& f)
    {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        sum += ms;
        longest = std::max(longest, ms);
        ++count;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["hold_ms"] = count ? sum / count : 0.0;
        state.counters["hold_max_ms"] = longest;
    }
    double sum = 0.0, longest = 0.0;
    long count = 0;
};

void BM_ViewportFullRender(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Setup s(w, h, int(state.range(2)), state.range(3) != 0);
    HoldClock hold;
    for (auto _ : state) {
        s.viewport->InvalidateAll();
        hold.Time([&] { s.viewport->Update(); });
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
    hold.Report(state);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " " +
                   (state.range(2) == FIT       ? "fit"
                    : state.range(2) == SCALE_1 ? "1.0"
                    : state.range(2) == SCALE_4 ? "4.0"
                                                : "rot30") +
                   (state.range(3) ? " smooth" : " crisp"));
}

// One pan step of a fitted canvas: the queued move, then the render of the whole canvas.
void BM_ViewportPanStep(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Setup s(w, h, FIT, true);
    s.viewport->MovingStart();
    int dx = 1;
    HoldClock hold;
    for (auto _ : state) {
        s.viewport->Move(dx, 0);
        dx = -dx;
        hold.Time([&] { s.viewport->Update(); });
        hold.Time([&] { s.viewport->Update(); });
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
    // A step must leave the painter its canvas within one frame (33 ms): compare hold_max_ms.
    hold.Report(state);
}

// The render after a brush-sized change (a 64 x 64 box of the canvas) at the view's modes, as each pass of
// a stroke asks for it: its hold is the painter's wait for its canvas between dabs.
void BM_ViewportBoxUpdate(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Setup s(w, h, int(state.range(2)), true);
    HoldClock hold;
    int x = w / 3;
    for (auto _ : state) {
        const BoundingBox<int> box(x, h / 2, x + 63, h / 2 + 63);
        x = x == w / 3 ? w / 3 + 17 : w / 3;
        s.canvas->GetImage()->NotifyChanged(box);
        hold.Time([&] { s.viewport->Update(); });
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
    hold.Report(state);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " " +
                   (state.range(2) == FIT       ? "fit"
                    : state.range(2) == SCALE_1 ? "1.0"
                    : state.range(2) == SCALE_4 ? "4.0"
                                                : "rot30"));
}

} // namespace

BENCHMARK(BM_ViewportBoxUpdate)
    ->ArgsProduct({{2000, 8000}, {1500, 6000}, {FIT, SCALE_1, ROTATED_30}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewportFullRender)
    ->ArgsProduct({{2000}, {1500}, {FIT, SCALE_1, SCALE_4, ROTATED_30}, {1, 0}})
    ->ArgsProduct({{8000}, {6000}, {FIT, SCALE_1, SCALE_4, ROTATED_30}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewportPanStep)->Args({2000, 1500})->Args({8000, 6000})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    int qtArgc = 3;
    char arg0[] = "viewport_bench", arg1[] = "-platform", arg2[] = "offscreen";
    char* qtArgv[] = {arg0, arg1, arg2, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
