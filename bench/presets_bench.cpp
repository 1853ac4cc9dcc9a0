// The brush preset library: loading a tool's folder of 300 presets (thumbnails made only when shown),
// one thumbnail at the icon sizes of the preset lists, and switching the watercolour brush to another
// preset in the middle of a stroke, beside one main-loop pass of the same stroke; and listing a papers
// folder of large textures, as each opening of the paper chooser does.
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter_bench_support.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/presets/paper_list_model.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

QString shipped_watercolour(const char* name)
{
    return QStringLiteral(TAVRINE_BENCH_SOURCE_DIR "/resources/install/Brushes/Watercolor/") +
           QString::fromLatin1(name) + QStringLiteral(".tavrine-brush.png");
}

std::shared_ptr<BrushPresetAquarelle> read_preset(const QString& path)
{
    auto preset = std::make_shared<BrushPresetAquarelle>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !preset->Load(&file))
        return nullptr;
    return preset;
}

// A data folder whose watercolour library holds the shipped presets copied to 300 files.
QTemporaryDir& library_of_300()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir();
        const QString folder = d->path() + QStringLiteral("/Brushes/Watercolor");
        QDir().mkpath(folder);
        const QStringList shipped =
            QDir(QStringLiteral(TAVRINE_BENCH_SOURCE_DIR "/resources/install/Brushes/Watercolor"))
                .entryList({QStringLiteral("*.tavrine-brush.png")}, QDir::Files, QDir::Name);
        for (int i = 0; i < 300; ++i) {
            const QString source =
                QStringLiteral(TAVRINE_BENCH_SOURCE_DIR "/resources/install/Brushes/Watercolor/") +
                shipped[i % shipped.size()];
            QFile::copy(source, folder + QStringLiteral("/Preset %1.tavrine-brush.png").arg(i));
        }
        return d;
    }();
    return *dir;
}

void BM_LoadLibraryOf300Presets(benchmark::State& state)
{
    const QString data = library_of_300().path();
    for (auto _ : state) {
        BrushPresetsAquarelleListModel model(ToolId::AQUARELLE_PAINT_WATERCOLOR, nullptr, data);
        model.Load();
        benchmark::DoNotOptimize(model.rowCount());
        if (model.rowCount() != 300)
            state.SkipWithError("not every preset loaded");
    }
    state.counters["presets/s"] =
        benchmark::Counter(300.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadLibraryOf300Presets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ThumbnailOfAPreset(benchmark::State& state)
{
    QTemporaryDir data;
    BrushPresetsAquarelleListModel model(ToolId::AQUARELLE_PAINT_WATERCOLOR, nullptr, data.path());
    model.Load();
    const auto preset = read_preset(shipped_watercolour("Mottled Wash"));
    if (!preset || model.InsertPreset(*preset, 0) != 0) {
        state.SkipWithError("no preset");
        return;
    }
    model.SetIconSize(QSize(int(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        model.setData(model.index(0), QVariant(), BrushPresetsAquarelleListModel::ThumbnailResetRole);
        benchmark::DoNotOptimize(model.data(model.index(0), Qt::DecorationRole));
    }
    state.counters["thumbnails/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThumbnailOfAPreset)->Args({49, 70})->Args({64, 96})->Unit(benchmark::kMillisecond);

// A watercolour stroke on the real painter; every other pass alone (range 1 = 0) or with a preset
// switch just before it (range 1 = 1), as when the user picks another preset while painting.
void BM_PresetSwitchWhilePainting(benchmark::State& state)
{
    auto painter = std::make_unique<PainterAquarelle>(nullptr);
    if (!painter->InitializeCore(nullptr)) {
        state.SkipWithError("no painter");
        return;
    }
    painter->StopPeriodicUpdate();
    painter->SwitchEngine(int(state.range(0)));
    painter->SetupNewArtwork(
        1200.0f, 800.0f, [] {}, false);
    BrushAquarellePaintInterface* brush = painter->GetBrushAquarellePaintWatercolor();
    painter_bench::give_starting_preset(brush, 40.0f);
    for (int i = 0; i < 3; ++i)
        painter->MainLoop();
    const auto wash = read_preset(shipped_watercolour("Wet Wash"));
    const auto dry = read_preset(shipped_watercolour("Dry Brush"));
    if (!wash || !dry) {
        state.SkipWithError("no preset");
        return;
    }
    const BrushAquarellePreset presets[2] = {BrushAquarellePreset(*wash), BrushAquarellePreset(*dry)};
    const bool switching = state.range(1) != 0;
    painter_bench::Stroke stroke(*painter);
    stroke.Press(Coord2d<float>(100.0f, 400.0f));
    float x = 100.0f;
    int k = 0;
    for (auto _ : state) {
        if (switching)
            brush->SetBrushPreset(presets[++k % 2]);
        x = x > 1100.0f ? 100.0f : x + 12.0f;
        stroke.Move(Coord2d<float>(x, 400.0f + 50.0f * std::sin(x * 0.01f)));
    }
    stroke.Release(Coord2d<float>(x, 400.0f));
    state.SetLabel(switching ? "pass with a preset switch" : "pass alone");
}
BENCHMARK(BM_PresetSwitchWhilePainting)
    ->ArgsProduct({{EngineType::CPP, EngineType::SIMDMP}, {0, 1}})
    ->ArgNames({"engine", "switch"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A papers folder of twenty 2048 x 2048 grey textures of some grain, last changed an hour ago.
QTemporaryDir& papers_of_2048()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir();
        QImage paper(2048, 2048, QImage::Format_Grayscale8);
        for (int y = 0; y < paper.height(); ++y) {
            uchar* row = paper.scanLine(y);
            for (int x = 0; x < paper.width(); ++x)
                row[x] = uchar(128 + 60 * std::sin(x * 0.37f + y * 0.11f) * std::cos(y * 0.23f - x * 0.05f));
        }
        for (int i = 0; i < 20; ++i) {
            const QString path = d->filePath(QStringLiteral("Paper %1.png").arg(i));
            paper.save(path, "PNG");
            QFile file(path);
            file.open(QIODevice::ReadWrite);
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        }
        return d;
    }();
    return *dir;
}

// The papers list at the chooser's icon size: with every paper changed since the last listing (each
// one decoded), and unchanged (the thumbnails of the last listing serve).
void BM_ListPapersOf2048(benchmark::State& state)
{
    const bool changed = state.range(0) != 0;
    const QString folder = papers_of_2048().path();
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    qint64 age = 3600;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            ++age;
            for (const QString& name : files) {
                QFile file(QDir(folder).filePath(name));
                file.open(QIODevice::ReadWrite);
                file.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                                 QFileDevice::FileModificationTime);
            }
            state.ResumeTiming();
        }
        PaperListModel model(nullptr, folder);
        model.SetIconSize(QSize(82, 82));
        model.Load();
        if (model.rowCount() != 20)
            state.SkipWithError("not every paper listed");
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetLabel(changed ? "every paper changed" : "unchanged papers");
}
BENCHMARK(BM_ListPapersOf2048)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return painter_bench::run(argc, argv);
}
