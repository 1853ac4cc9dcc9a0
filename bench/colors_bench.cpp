// Palette from a picture (both octree passes after the decode, and the whole run from a JPEG file) and
// switching among 300 colour sets as the colours panel does (write back the edited set, copy the next).
#include "model/colors/color_quantizer.h"
#include "model/colors/gradient.h"
#include "qt/colors/color_set_list_model.h"
#include "qt/colors/colors_model.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

// Sky and field gradients with photographic grain and a few accents.
QImage colors_bench_photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    std::uint32_t seed = 11;
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = int((seed >> 16) % 19) - 9;
            const bool sky = y < h / 2;
            const int r = sky ? 90 + 60 * y / h : 60 + 40 * x / w;
            const int g = sky ? 140 + 60 * y / h : 120 + 50 * y / h;
            const int b = sky ? 220 - 30 * y / h : 40;
            line[x] = qRgb(qBound(0, r + grain, 255), qBound(0, g + grain, 255), qBound(0, b + grain, 255));
        }
    }
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 20, 30));
    painter.drawEllipse(QPointF(w * 0.7, h * 0.7), w * 0.03, w * 0.03);
    painter.setBrush(QColor(250, 220, 20));
    for (int i = 0; i < 12; ++i)
        painter.drawEllipse(QPointF(w * (0.1 + 0.07 * i), h * 0.8), w * 0.004, w * 0.004);
    return image;
}

void BM_PaletteFromPicture512(benchmark::State& state)
{
    const QImage picture = colors_bench_photo(512, 512);
    std::size_t colors = 0;
    for (auto _ : state) {
        ColorQuantizer quantizer;
        colors = quantizer.CreateColorSet(picture, 16, false).size();
        benchmark::DoNotOptimize(colors);
    }
    state.counters["colors"] = double(colors);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * 512.0 * 512.0 / 1e6, benchmark::Counter::kIsRate);
}

// The whole run as the colours panel makes it: decode at a reduced size, smooth scale, both passes.
void BM_PaletteFromJpegFile(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    colors_bench_photo(w, h).save(path, "JPG", 90);
    std::size_t colors = 0;
    for (auto _ : state) {
        ColorQuantizer quantizer;
        colors = quantizer.CreateColorSetFromFile(path, 16, false, nullptr, nullptr).size();
        benchmark::DoNotOptimize(colors);
    }
    state.counters["colors"] = double(colors);
}

// The full-size picture through both passes without any scaling, for comparison.
void BM_PaletteFromPictureFullSize(benchmark::State& state)
{
    const QImage picture = colors_bench_photo(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ColorQuantizer quantizer;
        benchmark::DoNotOptimize(quantizer.CreateColorSet(picture, 16, false).size());
    }
}

// One switch: the edited current set goes back into the model, the modified set is written, and the next
// set's colours fill the palette strip.
void BM_SwitchAmong300ColorSets(benchmark::State& state)
{
    QTemporaryDir dir;
    auto model = std::make_unique<ColorSetListModel>(dir.path(), nullptr);
    for (int i = 0; i < 300; ++i) {
        ColorSet set;
        set.SetName(QString("Set %1").arg(i));
        set.GenerateRandomColors(40);
        model->InsertColorSet(set);
    }
    ColorsModelPalette strip;
    int row = 0;
    for (auto _ : state) {
        QVector<ColorEntry> edited = model->GetColorSet(row).GetColors();
        edited.push_back(ColorEntry(QColor(row % 256, 10, 10), 1000 + row, QString()));
        model->SetColorSetColors(edited, model->index(row));
        model->SaveModified();
        row = (row + 1) % 300;
        strip.Clear();
        const QVector<ColorEntry>& next = model->GetColorSet(row).GetColors();
        strip.InsertColors(std::vector<ColorEntry>(next.begin(), next.end()));
        benchmark::DoNotOptimize(strip.rowCount());
    }
    state.counters["switch/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GradientPreview(benchmark::State& state)
{
    const Gradient gradient(QColor(0, 0, 0, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Gradient::MakePreviewPixmap(gradient, QSize(160, 22)).cacheKey());
}

} // namespace

BENCHMARK(BM_PaletteFromPicture512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaletteFromJpegFile)->Args({512, 512})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaletteFromPictureFullSize)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SwitchAmong300ColorSets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradientPreview)->Unit(benchmark::kMicrosecond);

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
