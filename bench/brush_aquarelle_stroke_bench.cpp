// The brush part of a main-loop pass (simulation step held) for fast strokes on a 2000 x 1500 canvas:
// watercolour at sizes 31 and 150, smudge at size 80, on the plain engines, driven through the real
// painter's event buffer and main loop.
#include "input/mouse.h"
#include "painter/brush_engines/brush_manager_aquarelle.h"
#include "painter/brushes/brush_aquarelle_paint.h"
#include "painter/brushes/brush_aquarelle_smudge.h"
#include "painter/painter_aquarelle.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

QImage soft_disc()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0, 255));
    QPainter p(&image);
    QRadialGradient g(128, 128, 128);
    g.setColorAt(0.0, Qt::white);
    g.setColorAt(0.7, Qt::white);
    g.setColorAt(1.0, Qt::black);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, 256, 256));
    return image;
}

// One stroke of about 2000 px in 50 passes (40 px per pass), pen pressure 0.8; time per pass.
void run_stroke(benchmark::State& state, ToolId::Enum tool, float size)
{
    PainterAquarelle painter(nullptr);
    if (!painter.InitializeCore(nullptr)) {
        state.SkipWithError("set-up failed");
        return;
    }
    painter.StopPeriodicUpdate();
    // The simulation step is measured by fluid_bench and painter_bench.
    painter.mFluidHoldCount.store(1);
    BrushAquarelle* brush = tool == ToolId::AQUARELLE_SMUDGE
                                ? static_cast<BrushAquarelle*>(painter.GetBrushAquarelleSmudge())
                                : static_cast<BrushAquarelle*>(painter.GetBrushAquarellePaint(tool));
    QImage texture(512, 512, QImage::Format_ARGB32);
    texture.fill(Qt::white);
    brush->SetBrushPreset(BrushAquarellePreset(BrushAquarellePresetParams(), soft_disc(), texture));
    brush->GetSizeParameter()->SetValueOutClamped(size);
    brush->UpdateParameterTargets();
    painter.GetToolManager()->SelectBrush(tool);
    for (int i = 0; i < 3; ++i)
        painter.MainLoop();
    std::int64_t passes = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Mouse press;
        press.Press(Coord2d<float>(0.0f, 750.0f));
        press.SetButton(Mouse::BUTTON_LEFT);
        painter.PushMouseMove(press.pos);
        painter.PushMousePress(press);
        painter.MainLoop();
        for (int i = 1; i < 50; ++i) {
            brush->SetPressure(0.8f);
            painter.PushMouseMove(Coord2d<float>(1999.0f * float(i) / 49.0f, 750.0f + 10.0f * float(i) / 49.0f));
            painter.MainLoop();
        }
        painter.PushMouseRelease(Coord2d<float>(1999.0f, 760.0f), Mouse::BUTTON_LEFT);
        painter.MainLoop();
        painter.FinishDrawing();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        passes += 51;
        seconds += s;
        state.SetIterationTime(s);
    }
    state.counters["ms_per_pass"] = passes > 0 ? 1000.0 * seconds / double(passes) : 0.0;
}

} // namespace

static void BM_WatercolorStroke31(benchmark::State& s) { run_stroke(s, ToolId::AQUARELLE_PAINT_WATERCOLOR, 31.0f); }
static void BM_WatercolorStroke150(benchmark::State& s) { run_stroke(s, ToolId::AQUARELLE_PAINT_WATERCOLOR, 150.0f); }
static void BM_SmudgeStroke80(benchmark::State& s) { run_stroke(s, ToolId::AQUARELLE_SMUDGE, 80.0f); }
BENCHMARK(BM_WatercolorStroke31)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WatercolorStroke150)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SmudgeStroke80)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The painter reads and writes settings: keep them away from the user's own folder.
    QTemporaryDir home(QDir::tempPath() + "/tavrine-bench-XXXXXX");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Dunmoor");
    QCoreApplication::setApplicationName("Tavrine 2");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
