// The tool panels around the real painter: from a moved size slider of the Properties panel to the next
// dab painted at the new size (a dab without the slider move is the yardstick), and the Properties and
// Tools panels laid out again when their dock is resized, within one layout mode and across modes.
#include "bench_main.h"
#include "core/parallel_team.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/mouse.h"
#include "painter/painter_aquarelle.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// A painter in this thread (the benchmark drives its passes) and both panels on it, as the main window
// builds them: panels first, then the painter hand-over.
struct PanelsOnPainter {
    std::unique_ptr<PainterAquarelle> painter;
    std::unique_ptr<QWidget> window;
    PanelBrushes* brushes = nullptr;
    PanelControls* controls = nullptr;

    bool Start()
    {
        painter = std::make_unique<PainterAquarelle>(nullptr);
        if (!painter->InitializeCore(nullptr))
            return false;
        painter->StopPeriodicUpdate();
        painter->SetupNewArtwork(
            1200.0f, 800.0f, [] {}, false);
        window = std::make_unique<QWidget>();
        // No layout around them: a resize reaches each panel as its dock's resize does.
        brushes = new PanelBrushes(window.get());
        controls = new PanelControls(window.get());
        controls->move(0, 320);
        controls->SetPainter(painter.get());
        controls->PainterInitializationFinished();
        brushes->SetPainter(painter.get());
        brushes->PainterInitializationFinished();
        window->resize(1000, 1000);
        brushes->resize(300, 300);
        controls->resize(300, 640);
        window->show();
        Passes(4);
        return true;
    }
    void Passes(int n)
    {
        for (int i = 0; i < n; ++i) {
            QCoreApplication::processEvents();
            painter->MainLoop();
        }
    }
    // A short stroke: press, one move, release, one pass each.
    void Dab(Coord2d<float> at)
    {
        Mouse press;
        press.Press(at);
        press.SetButton(Mouse::BUTTON_LEFT);
        painter->PushMouseMove(press.pos);
        painter->PushMousePress(press);
        painter->MainLoop();
        painter->PushMouseMove(Coord2d<float>(at.x + 6.0f, at.y));
        painter->MainLoop();
        painter->PushMouseRelease(Coord2d<float>(at.x + 6.0f, at.y), Mouse::BUTTON_LEFT);
        painter->MainLoop();
    }
};

PanelsOnPainter& panels()
{
    static PanelsOnPainter* p = [] {
        auto* made = new PanelsOnPainter();
        if (!made->Start())
            made->painter.reset();
        return made;
    }();
    return *p;
}

// Dabs walk over the canvas so that they do not pile up on one spot.
Coord2d<float> dab_position(std::int64_t i)
{
    return Coord2d<float>(60.0f + float((i * 37) % 1080), 60.0f + float((i * 53) % 680));
}

// Arg 1: the size slider moves between two positions before each dab; 0: the dab alone.
void BM_SizeSliderToNextDab(benchmark::State& state)
{
    PanelsOnPainter& p = panels();
    if (!p.painter) {
        state.SkipWithError("painter set-up failed");
        return;
    }
    const bool moveSlider = state.range(0) != 0;
    p.painter->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_INK);
    p.Passes(3);
    QWidget* frame = p.controls->GetFrame(ToolId::AQUARELLE_PAINT_INK);
    QAbstractSlider* slider =
        frame ? frame->findChildren<QAbstractSlider*>(QStringLiteral("sliderParameter")).value(0) : nullptr;
    Brush* brush = p.painter->GetToolManager()->GetBrush(ToolId::AQUARELLE_PAINT_INK);
    if (!slider || !brush || !brush->GetSizeParameter()) {
        state.SkipWithError("no ink size slider");
        return;
    }
    const int low = slider->minimum() + (slider->maximum() - slider->minimum()) / 5;
    const int high = slider->maximum() - (slider->maximum() - slider->minimum()) / 5;
    slider->setValue(low);
    p.Passes(2);
    const float sizeLow = brush->GetSizeParameter()->GetValue();
    std::int64_t i = 0;
    int wrong = 0;
    for (auto _ : state) {
        if (moveSlider)
            slider->setValue(i % 2 == 0 ? high : low);
        p.Dab(dab_position(i));
        // The dab was painted at the slider's size.
        const bool atLow = std::fabs(brush->GetSizeParameter()->GetValue() - sizeLow) < 1e-4f;
        wrong += (moveSlider && atLow == (i % 2 == 0)) || (!moveSlider && !atLow) ? 1 : 0;
        ++i;
    }
    if (wrong)
        state.SkipWithError("a dab did not take the slider's size");
    state.counters["dabs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SizeSliderToNextDab)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The panels resized between two widths and laid out again (the layout requests handled as the event
// loop handles them). Args: the two widths, and which panels (0 both, 1 Properties, 2 Tools). 240/300
// stays in the medium mode; 140/760 goes from the narrow column to the wide row and back; 300/760 turns
// the Tools panel between its intermediate and horizontal orientations.
void BM_DockResizeLayout(benchmark::State& state)
{
    PanelsOnPainter& p = panels();
    if (!p.painter) {
        state.SkipWithError("painter set-up failed");
        return;
    }
    p.painter->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    p.Passes(3);
    const int widths[2] = {int(state.range(0)), int(state.range(1))};
    const bool controls = state.range(2) != 2;
    const bool brushes = state.range(2) != 1;
    int modes[2] = {-1, -1};
    std::int64_t i = 0;
    for (auto _ : state) {
        const int w = widths[i % 2];
        if (controls)
            p.controls->resize(w, 640);
        if (brushes)
            p.brushes->resize(w, 300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        modes[i % 2] = controls ? p.controls->GetLayoutMode() : p.brushes->mOrientation;
        ++i;
    }
    state.counters["mode_a"] = modes[0];
    state.counters["mode_b"] = modes[1];
}
BENCHMARK(BM_DockResizeLayout)
    ->Args({240, 300, 0})
    ->Args({140, 760, 0})
    ->Args({140, 760, 1})
    ->Args({140, 760, 2})
    ->Args({300, 760, 2})
    ->Unit(benchmark::kMicrosecond);

} // namespace

// Settings and presets stay in a temporary home; the painter's team is this thread's.
int main(int argc, char** argv)
{
    return run_benchmarks<QApplication>(argc, argv);
}
