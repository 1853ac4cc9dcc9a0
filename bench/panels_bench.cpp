// The brush editor: its preview stroke alone, at the default spacing and at the densest one, and one
// whole slider step as the user drags (the parameter write into the tool's list, the new preview, the
// list's thumbnail drop and the picture on the label).
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/brush_engines/brush_preset_preview.h"
#include "qt/panels/panel_brush_editor.h"
#include "qt/panels/panel_brush_editor_ui.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/widgets/list_widgets.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

std::shared_ptr<BrushPresetAquarelle> shipped_preset()
{
    auto preset = std::make_shared<BrushPresetAquarelle>();
    QFile file(QStringLiteral(TAVRINE_BENCH_SOURCE_DIR "/resources/install/Brushes/Watercolor/") +
               QStringLiteral("Detail Round.tavrine-brush.png"));
    if (file.open(QIODevice::ReadOnly) && preset->Load(&file))
        return preset;
    // Without the shipped file: a plain round tip.
    QImage tip(64, 64, QImage::Format_Grayscale8);
    tip.fill(Qt::black);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x - 32) * (x - 32) + (y - 32) * (y - 32) < 900)
                tip.scanLine(y)[x] = 255;
    preset->SetShape(tip);
    preset->SetTexture(tip);
    return preset;
}

void BM_BrushEditorPreviewRender(benchmark::State& state)
{
    auto preset = shipped_preset();
    BrushPresetAquarelle::Params params = preset->GetParams();
    params.splat_spacing = double(state.range(0)) / 100.0;
    preset->SetParams(params);
    QImage target(480, 180, QImage::Format_ARGB32);
    for (auto _ : state) {
        render_preset_stroke_in_margins(target, QSize(40, 40), Qt::transparent, Qt::white, *preset,
                                        QMargins(40, 40, 40, 40));
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_BrushEditorSliderStep(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/Brushes/Watercolor"));
    {
        QFile file(dir.path() + QStringLiteral("/Brushes/Watercolor/Bench.tavrine-brush.png"));
        file.open(QIODevice::WriteOnly);
        BrushPresetAquarelle copy(*shipped_preset());
        copy.SetName(QStringLiteral("Bench"));
        copy.SetToolId(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        copy.Save(&file);
    }
    BrushPresetsAquarelleListModel model(ToolId::AQUARELLE_PAINT_WATERCOLOR, nullptr, dir.path());
    model.Load();
    BrushPresetAquarelleSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(0), QItemSelectionModel::ClearAndSelect);
    PanelBrushEditor editor;
    editor.show();
    QCoreApplication::processEvents();
    editor.SetPresetModels({{ToolId::AQUARELLE_PAINT_WATERCOLOR, &model}},
                           {{ToolId::AQUARELLE_PAINT_WATERCOLOR, &selection}});
    editor.ToolChanged(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    QSlider* slider = editor.GetForm()->slider_splatSpacingJitter;
    int position = 0;
    for (auto _ : state) {
        position = (position + 1) % 100;
        slider->setValue(position);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_BrushEditorPreviewRender)->Arg(25)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushEditorSliderStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings and the data folder of a benchmark run never touch the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
