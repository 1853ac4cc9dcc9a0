// The Vorle archive (".vca", 20 vector layers) and the corona archive (".nvx", 20 picture layers) saved
// from a 4000 x 3000 document: the peak memory the save adds to what the document holds, with the layers'
// pictures written through one scratch picture (the save) and through a copy of every layer taken first
// (a snapshot with its pictures, then the write: how the save worked before), in one run.
#include "bench_main.h"

#include "files/file_format_corona.h"
#include "files/file_format_vorle.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/painter_aquarelle.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kLayers = 20;

// A line of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:").
double status_kb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == key) {
            double kb = 0.0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0.0;
}

// The resident peak starts again from the present size.
bool reset_peak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

struct Document {
    PainterAquarelle painter;
    QTemporaryDir dir;
};

// A document of 20 layers of one kind, each with a band of paint of its own, so that no picture is empty.
std::unique_ptr<Document> document(LayerType::Enum type)
{
    auto doc = std::make_unique<Document>();
    Painter& p = doc->painter;
    p.SetupPainterCore(10, 10);
    p.SetupNewArtwork(
        float(kWidth), float(kHeight), [] {}, false);
    p.StopPeriodicUpdate();
    LayerManager* layers = p.GetLayerManager();
    for (int l = 0; l < kLayers; ++l) {
        Layer* made = layers->CreateNewLayer(type, ColorA<unsigned char>(0, 0, 0, 0));
        layers->AddLayer(made, layers->GetLayerCount());
        auto* bitmap = static_cast<LayerBitmap*>(made);
        ColorAPremul* px = bitmap->GetImage()->GetColors();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if ((x + y + l * 150) % 600 < 80) {
                    const auto a = static_cast<unsigned char>(120 + (x / 16 + l) % 120);
                    px[std::size_t(y) * kWidth + x] = ColorAPremul(a / 2, a / 3, a, a);
                }
    }
    return doc;
}

void measure(benchmark::State& state, LayerType::Enum type,
             const std::function<void(Painter*, const QString&)>& save)
{
    const std::unique_ptr<Document> doc = document(type);
    const QString path = doc->dir.filePath(type == LayerType::EDITABLE ? "artwork.vca" : "artwork.nvx");
    double added = 0.0;
    for (auto _ : state) {
        const double before = status_kb("VmRSS:");
        if (!reset_peak()) {
            state.SkipWithError("the resident peak cannot be reset here");
            return;
        }
        save(&doc->painter, path);
        added = status_kb("VmHWM:") - before;
    }
    state.counters["peak_added_MB"] = added / 1024.0;
    state.counters["layer_pictures_MB"] = double(kLayers) * kWidth * kHeight * 4.0 / (1024.0 * 1024.0);
    state.counters["file_MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
}

void BM_VorleSave_OneScratchPicture(benchmark::State& state)
{
    measure(state, LayerType::EDITABLE,
            [](Painter* p, const QString& path) { FileFormatVorle::Save(p, path); });
}

void BM_VorleSave_CopyOfEveryLayer(benchmark::State& state)
{
    measure(state, LayerType::EDITABLE, [](Painter* p, const QString& path) {
        FileFormatVorle::Write(path, FileFormatVorle::Snapshot(p));
    });
}

void BM_CoronaSave_OneScratchPicture(benchmark::State& state)
{
    measure(state, LayerType::BITMAP,
            [](Painter* p, const QString& path) { FileFormatCorona::Save(p, path); });
}

void BM_CoronaSave_CopyOfEveryLayer(benchmark::State& state)
{
    measure(state, LayerType::BITMAP, [](Painter* p, const QString& path) {
        FileFormatCorona::Write(path, FileFormatCorona::Snapshot(p));
    });
}

} // namespace

BENCHMARK(BM_VorleSave_OneScratchPicture)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_VorleSave_CopyOfEveryLayer)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CoronaSave_OneScratchPicture)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CoronaSave_CopyOfEveryLayer)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return run_benchmarks<QGuiApplication>(argc, argv);
}
