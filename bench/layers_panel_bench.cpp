// The Layers dock under a continuous stroke on one of 200 layers: how often a row's thumbnail reaches
// the view (the model gathers thumbnail changes and refreshes a row at most once per 40 ms), and the
// time the GUI takes to paint the layer list with 200 rows while painting goes on.

#include "bench_main.h"
#include "painter_bench_support.h"

#include "model/brushes/brush_aquarelle_paint.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/dpi_manager.h"

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

namespace {

struct LayersPanelRig {
    PainterAquarelle painter{nullptr};
    std::unique_ptr<PanelLayers> panel;
    std::unique_ptr<painter_bench::Stroke> stroke;

    LayersPanelRig()
    {
        painter.SetupPainterCore(10, 10);
        painter.SetupNewArtwork(
            1200.0f, 900.0f, [] {}, false);
        painter.StopPeriodicUpdate();
        panel = std::make_unique<PanelLayers>();
        panel->SetPainter(&painter);
        panel->PainterInitializationFinished();
        LayersModel* model = panel->GetLayersModel();
        while (model->rowCount() < 200)
            model->CreateNewLayer(LayerType::FLUID, 0, false);
        // The stroke goes onto a layer in the middle of the stack.
        painter.GetLayerManager()->SetCurrentLayerByIndex(100, true);
        panel->ArtworkInitializationFinished();
        panel->resize(260, 900);
        panel->show();
        painter_bench::give_starting_preset(painter.GetBrushAquarellePaintWatercolor(), 40.0f);
        for (int i = 0; i < 3; ++i)
            painter.MainLoop();
        stroke = std::make_unique<painter_bench::Stroke>(painter);
        stroke->Press(Coord2d<float>(100, 100));
        QCoreApplication::processEvents();
    }
    ~LayersPanelRig()
    {
        stroke->Release(Coord2d<float>(100, 100));
        painter.SetLayersModel(nullptr);
    }
    // One pass of the stroke, about a main-loop tick of movement.
    void Pass(int i)
    {
        const float t = float(i % 400);
        stroke->Move(Coord2d<float>(100 + t * 2.0f, 100 + float((i / 400) % 300)));
    }
};

// Passes back to back for a fixed wall time; the rate of row refreshes is what the view receives.
void BM_ThumbnailRefreshOnOneOf200Layers(benchmark::State& state)
{
    LayersPanelRig rig;
    LayersModel* model = rig.panel->GetLayersModel();
    int i = 0;
    const int before = model->GetThumbnailRefreshCount();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        rig.Pass(i++);
        QCoreApplication::processEvents();
    }
    const double seconds = wall.elapsed() / 1000.0;
    const int refreshes = model->GetThumbnailRefreshCount() - before;
    state.counters["passes_per_s"] = seconds > 0 ? i / seconds : 0;
    state.counters["row_refreshes_per_s"] = seconds > 0 ? refreshes / seconds : 0;
    state.counters["ms_between_refreshes"] = refreshes > 0 ? seconds * 1000.0 / refreshes : 0;
}

// The GUI side of a frame: the event loop's share (the refreshes that arrived) and a repaint of the
// visible list; the painting pass itself is not timed.
void BM_LayersListFrameWith200Layers(benchmark::State& state)
{
    LayersPanelRig rig;
    LayersView* view = rig.panel->GetLayersView();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.Pass(i++);
        state.ResumeTiming();
        QCoreApplication::processEvents();
        view->viewport()->repaint();
    }
}

} // namespace

BENCHMARK(BM_ThumbnailRefreshOnOneOf200Layers)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_LayersListFrameWith200Layers)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv)
{
    return run_benchmarks<QApplication>(argc, argv, [] { DpiManager::Instance().SetDpi(96); });
}
