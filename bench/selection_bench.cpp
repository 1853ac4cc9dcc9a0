// The selection and transform overlays on a 4000 x 3000 canvas: the mask rebuilt from a joined path and
// its tint, a layer's preview drawn through the transform at three zooms into a 1600 x 1000 view, and
// the four maps of a fluid layer resampled when a transform is confirmed.
#include "core/affine_transform.h"
#include "core/affine_transform_mapper.h"
#include "core/color_a.h"
#include "core/parallel_team.h"
#include "model/image/resampling.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_behaviour.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// All benchmarks here share this size, so one full-canvas pass covers 12,000,000 pixels. The
// coordinates in joined_path are fixed and reach x = 3700 and y = 2600, so a smaller canvas would
// no longer hold the whole selection.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Joins a rectangle to an ellipse that overlaps its lower right part, then cuts out a triangle
// lying wholly inside the rectangle. The outline therefore mixes straight edges, curves and a
// hole.
QPainterPath joined_path()
{
    QPainterPath path;
    path.addRect(300, 200, 2200, 1600);
    QPainterPath ellipse;
    ellipse.addEllipse(QPointF(2600, 1700), 1100, 900);
    QPainterPath triangle;
    triangle.moveTo(800, 600);
    triangle.lineTo(1600, 500);
    triangle.lineTo(1200, 1300);
    triangle.closeSubpath();
    return path.united(ellipse).subtracted(triangle);
}

// The path is built before the loop, so its boolean operations stay out of the timing. Argument 1
// turns the mask display on before the first SetSelection, argument 0 leaves it off.
void BM_SelectionMaskFromPath(benchmark::State& state)
{
    SelectionOverlay overlay(nullptr);
    overlay.Reset(kWidth, kHeight);
    overlay.ShowSelectionMask(state.range(0) != 0);
    const QPainterPath path = joined_path();
    for (auto _ : state) {
        overlay.SetSelection(path, false, false);
        benchmark::DoNotOptimize(overlay.GetSelectionMask().constBits());
    }
    // Counts every canvas pixel, not just the selected ones, so the rate doesn't depend on the
    // area of the path.
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
    state.SetLabel(state.range(0) ? "mask and tint" : "mask only");
}
BENCHMARK(BM_SelectionMaskFromPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The selection is set once, outside the timing; the loop repeats only the display update on an
// unchanged mask.
void BM_SelectionTint(benchmark::State& state)
{
    SelectionOverlay overlay(nullptr);
    overlay.Reset(kWidth, kHeight);
    overlay.SetSelection(joined_path(), false, false);
    overlay.ShowSelectionMask(true);
    for (auto _ : state) {
        overlay.UpdateMaskDisplay();
        benchmark::DoNotOptimize(overlay.GetSelectionMaskImage().constBits());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_SelectionTint)->Unit(benchmark::kMillisecond);

// A layer's copy as the layer transform shows it.
class PictureBehaviour : public BitmapBehaviour {
public:
    // mImage belongs to the base class, so it is assigned in the body, not in an initializer list.
    explicit PictureBehaviour(const QImage& image) { mImage = image; }
    int GetType() const override { return 1; }
    void Cancel() override {}
    void Confirm(const AffineTransformMapper&) override {}
};

void BM_LayerPreviewPaint(benchmark::State& state)
{
    // The argument is a percentage. For 25 the zoom is 0.25 and the view offsets become 800 - 500
    // = 300 and 500 - 375 = 125, which centres the 1000 x 750 picture in the target. For 400 they
    // are -7200 and -5500, and only a part of the canvas falls inside the view.
    const double zoom = double(state.range(0)) / 100.0;
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y) {
        // Each pixel is written as one 32-bit ARGB value. Alpha stays 255, so the colour channels
        // are valid as premultiplied without scaling.
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | quint32((x * 7) & 255) << 16 | quint32((y * 3) & 255) << 8 | 0x40u;
    }
    PictureBehaviour behaviour(picture);
    const AffineTransform turn(17.0, 1.0, 1.0, 1.0, 1.0, 200.0, 100.0);
    // The view looks at the middle of the canvas.
    const AffineTransform view(0.0, zoom, zoom, 1.0, 1.0, 800.0 - kWidth * 0.5 * zoom,
                               500.0 - kHeight * 0.5 * zoom);
    const AffineTransformMapper contentToCanvas = mapper_of(turn);
    const AffineTransformMapper canvasToView = mapper_of(view);
    QImage target(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clears the previous frame so each pass paints over the same background; the fill is part
        // of the measured time.
        target.fill(Qt::white);
        QPainter painter(&target);
        behaviour.Paint(painter, contentToCanvas, canvasToView);
        // Painting must be finished before the target's pixels are read.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    // Counts view pixels, the same 1,600,000 at each zoom, so the rates compare directly.
    state.SetItemsProcessed(state.iterations() * std::int64_t(target.width()) * target.height());
}
BENCHMARK(BM_LayerPreviewPaint)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// The four maps of a fluid layer resampled through a turn and a move, as confirming does; with one
// thread (argument 1) and the program's team (argument 0).
void BM_ConfirmFluidLayerMaps(benchmark::State& state)
{
    // The OpenMP thread count outlives this function, so it is saved here and put back after the
    // loop; otherwise later benchmarks would inherit it.
    const int old = omp_get_max_threads();
    omp_set_num_threads(state.range(0) > 0 ? int(state.range(0)) : parallel_team_size());
    using Pixel = ColorA<unsigned char>;
    const std::size_t n = std::size_t(kWidth) * kHeight;
    std::vector<Pixel> pixels(n, Pixel(40, 80, 120, 255));
    std::vector<std::uint8_t> flow(n, 100);
    std::vector<float> midA(n, 0.5f), structure(n, 0.25f);
    const double a = 0.3;
    // A pure rotation by 0.3 radians, about 17 degrees, plus an offset: the determinant is 1, so
    // nothing is scaled.
    const AffineMatrix matrix = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 250.0, -120.0};
    for (auto _ : state) {
        // The fourth argument is the row length in bytes: 16000 for the colour and float maps,
        // 4000 for the one-byte flow map. It must follow the element type.
        auto p = transform_image_new<Pixel>(pixels.data(), kWidth, kHeight, kWidth * 4, matrix);
        auto f = transform_image_new<std::uint8_t>(flow.data(), kWidth, kHeight, kWidth, matrix);
        auto m = transform_image_new<float>(midA.data(), kWidth, kHeight, kWidth * 4, matrix);
        auto s = transform_image_new<float>(structure.data(), kWidth, kHeight, kWidth * 4, matrix);
        benchmark::DoNotOptimize(p.get());
        benchmark::DoNotOptimize(f.get());
        benchmark::DoNotOptimize(m.get());
        benchmark::DoNotOptimize(s.get());
    }
    omp_set_num_threads(old);
    // Each canvas position counts once, though four maps are resampled for it.
    state.SetItemsProcessed(state.iterations() * std::int64_t(n));
}
// Wall-clock time is used because the main thread's CPU time would miss work done by the other
// threads of the team.
BENCHMARK(BM_ConfirmFluidLayerMaps)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is constructed, which is when Qt chooses its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Qt and the benchmark library have already removed the arguments they know, so a leftover
    // such as a mistyped flag ends the run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
