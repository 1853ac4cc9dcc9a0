// A new user's first wet stroke in the real window: the first watercolour preset (Wet Wash) at 100 %,
// one straight stroke dragged with the mouse at a slow and at a quick hand, looked at one second after
// the release. While wet it must read as one wash: no disc outlines, no scalloped edge at the distance
// the pointer covers in one pass of the painter's loop.
#include "main_window_painter_support.h"
#include "qt/panels/tool_panels_test_support.h"

#include "core/settings.h"
#include "gl/gl_surface_provider.h"
#include "painter/auto_saver.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "qt/panels/panel_controls.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/startup/resources.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace wet_stroke_window {

constexpr int kArtworkWidth = 2000;
constexpr int kArtworkHeight = 1500;
// The stroke's length on the screen at 100 %, and how long the pointer waits between moves (a mouse
// reports about 60 times a second).
constexpr double kLength = 480.0;
constexpr int kMoveMs = 16;
// What a user waits after the release before looking: a second, and the passes the painter's 33 ms
// loop runs in it, however slowly a loaded machine runs them.
constexpr int kLookMs = 1000;
constexpr int kLookPasses = 30;

struct WetCase {
    const char* engine; // the stored engine choice
    double speed;       // screen pixels per second
};

std::string case_name(const WetCase& c)
{
    return std::string(c.engine) + "_" + std::to_string(int(c.speed)) + "px_s";
}

double optical_density(QRgb c)
{
    const double lum = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
    return -std::log10(std::max(lum, 0.5) / 255.0);
}

QImage shot(QWidget* canvas)
{
    QCoreApplication::processEvents();
    return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The amplitude of a series' component of one period.
double amplitude(const std::vector<double>& v, double mean, double period)
{
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i)
        sum += (v[i] - mean) * std::exp(std::complex<double>(0.0, -2.0 * M_PI * double(i) / period));
    return 2.0 * std::abs(sum) / double(v.size());
}

// How a series repeats at `period`: its strongest component at periods within a fifth of it, over the
// mean (`share`) and over the median component of the periods from half to twice it (`standsOut`). The
// grain of the paper and the scattered dabs give every period some amplitude; a wash that repeats at
// every pass stands out of them.
struct Periodic {
    double share = 0.0, standsOut = 0.0;
};

Periodic periodic(const std::vector<double>& v, double period)
{
    double mean = 0.0;
    for (double x : v)
        mean += x;
    mean /= double(std::max<std::size_t>(v.size(), 1));
    double strongest = 0.0;
    for (double k = 0.8; k <= 1.25; k += 0.01)
        strongest = std::max(strongest, amplitude(v, mean, period * k));
    std::vector<double> around;
    for (double k = 0.5; k <= 2.0; k += 0.01)
        around.push_back(amplitude(v, mean, period * k));
    std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
    const double median = around[around.size() / 2];
    Periodic p;
    p.share = mean > 0.0 ? strongest / mean : 0.0;
    p.standsOut = median > 0.0 ? strongest / median : 0.0;
    return p;
}

// The wet stroke over screen columns x0..x1 around row yc, against the bare paper: the density along
// its middle band (a third of its width, averaged across so that the grain does not count) and its
// width, column by column.
struct Profile {
    std::vector<double> middle, width;
    double meanWidth = 0.0;
};

Profile profile_of(const QImage& wet, const QImage& bare, int x0, int x1, int yc)
{
    const auto density = [&](int x, int y) {
        y = std::clamp(y, 0, wet.height() - 1);
        return std::max(0.0, optical_density(wet.pixel(x, y)) - optical_density(bare.pixel(x, y)));
    };
    Profile p;
    std::vector<std::pair<int, int>> edges;
    double centre = 0.0;
    for (int x = x0; x <= x1; ++x)
        centre += density(x, yc);
    centre /= double(x1 - x0 + 1);
    const double threshold = 0.25 * centre;
    for (int x = x0; x <= x1; ++x) {
        int top = yc, bottom = yc;
        while (top > 0 && yc - top < 200 && density(x, top - 1) > threshold)
            --top;
        while (bottom < wet.height() - 1 && bottom - yc < 200 && density(x, bottom + 1) > threshold)
            ++bottom;
        edges.push_back({top, bottom});
        p.width.push_back(double(bottom - top + 1));
        p.meanWidth += double(bottom - top + 1);
    }
    p.meanWidth /= double(x1 - x0 + 1);
    const int half = std::max(1, int(p.meanWidth / 6.0));
    for (int x = x0; x <= x1; ++x) {
        double sum = 0.0;
        for (int k = -half; k <= half; ++k)
            sum += density(x, yc + k);
        p.middle.push_back(sum / double(2 * half + 1));
    }
    return p;
}

void open_maximized(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.show();
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(main_window_test::ready_to_paint(window, kArtworkWidth, kArtworkHeight));
    ASSERT_TRUE(wait_passes(painter_of(window), 2));
}

class WetStrokeWindow : public ::testing::TestWithParam<WetCase> {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        Settings settings;
        settings.beginGroup("general");
        settings.setValue("engine", QString::fromLatin1(GetParam().engine));
        settings.endGroup();
        settings.sync();
        tool_panels_test::install_shipped_brushes();
        init_tavrine_resources();
        if (GLSurfaceProvider::Instance().Count() == 0)
            GLSurfaceProvider::Instance().CreateSurfaces(1);
    }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }
};

} // namespace wet_stroke_window

using namespace wet_stroke_window;

TEST_P(WetStrokeWindow, AWetStrokeIsOneWashAtEitherPace)
{
    const WetCase c = GetParam();
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(open_maximized(window));
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    canvas->setFocus();
    // 100 %: the view menu's key.
    QTest::keyClick(canvas, Qt::Key_0);
    ASSERT_TRUE(
        wait_until([&]() { return std::fabs(painter->GetViewport()->GetScale() - 1.0f) < 1e-4f; }, 10000))
        << "the view is not at 100 %";
    ASSERT_TRUE(wait_passes(painter, 3));

    // The first preset of the watercolour tool, as the program starts with it.
    BrushPresetAquarelle::Params params;
    ToolId::Enum tool = ToolId::NONE;
    float dabSize = 0.0f;
    in_painter(window, [&](Painter* p) {
        params = p->GetBrushAquarellePaintWatercolor()->GetParams();
        tool = p->GetToolManager()->mActiveToolId;
        dabSize = p->GetBrushAquarellePaintWatercolor()->GetSizeParameter()->GetValue();
    });
    ASSERT_EQ(tool, ToolId::AQUARELLE_PAINT_WATERCOLOR);
    PanelControls* controls = window.GetControlsPanel();
    ASSERT_EQ(controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR)->GetPreset(0)->GetName(),
              QStringLiteral("Wet Wash"));
    ASSERT_EQ(
        params,
        controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR)->GetPreset(0)->GetParams().Clamped());

    const QImage bare = shot(canvas);
    const QPointF from(canvas->width() / 2.0 - kLength / 2.0, canvas->height() / 2.0);
    const QPointF to = from + QPointF(kLength, 0.0);
    auto send = [canvas](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    // The drag at the case's pace: each move where the hand is by then.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const std::int64_t passes0 = painter->GetPassCount();
    QElapsedTimer clock;
    clock.start();
    const double durationMs = kLength / c.speed * 1000.0;
    for (;;) {
        QTest::qWait(kMoveMs);
        const double t = std::min(1.0, double(clock.elapsed()) / durationMs);
        send(QEvent::MouseMove, from + (to - from) * t, Qt::NoButton, Qt::LeftButton);
        if (t >= 1.0)
            break;
    }
    const double dragMs = double(clock.elapsed());
    const std::int64_t dragPasses = painter->GetPassCount() - passes0;
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    const std::int64_t released = painter->GetPassCount();
    // The pointer leaves the canvas, so that the brush's outline is not in the picture.
    send(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    QTest::qWait(kLookMs);
    const std::int64_t looked = painter->GetPassCount() - released;
    if (looked < kLookPasses) {
        ASSERT_TRUE(wait_passes(painter, int(kLookPasses - looked)));
    }
    const QImage wet = shot(canvas);
    // The distance the pointer covered in one pass of the painter's loop.
    const double perPass = dragPasses > 0 ? kLength / double(dragPasses) : kLength;

    const int yc = int(std::lround(from.y()));
    const int x0 = int(from.x() + 0.2 * kLength), x1 = int(to.x() - 0.2 * kLength);
    const Profile p = profile_of(wet, bare, x0, x1, yc);
    // Beads would repeat at the pass distance; the dabs' own spacing is far below it.
    const double period = std::max(4.0, perPass);
    const Periodic beads = periodic(p.middle, period);
    const Periodic scallops = periodic(p.width, period);
    double thinnest = 1e9, mean = 0.0;
    for (double d : p.middle) {
        thinnest = std::min(thinnest, d);
        mean += d;
    }
    mean /= double(p.middle.size());
    std::printf(
        "wet stroke %-6s %4.0f px/s: drag %.0f ms in %lld passes (%.1f px a pass), looked after %lld "
        "passes, dab size %.1f, width %.1f px | beads %.3f (%.1f over the others) scallops %.3f (%.1f) | "
        "thinnest %.2f of the mean\n",
        c.engine, c.speed, dragMs, (long long)dragPasses, perPass,
        (long long)(painter->GetPassCount() - released), double(dabSize), p.meanWidth, beads.share,
        beads.standsOut, scallops.share, scallops.standsOut, mean > 0.0 ? thinnest / mean : 0.0);
    std::fflush(stdout);
    const QRect crop(int(from.x()) - 60, yc - 70, int(kLength) + 120, 140);
    wet.copy(crop).save(test_support::output_dir() + "/wet_stroke_window_" +
                        QString::fromStdString(case_name(c)) + ".png");

    EXPECT_GT(p.meanWidth, double(dabSize)) << "the stroke is missing";
    // One wash: no gap between discs along the middle, and no pass distance that stands out of the
    // others in its density or its width (measured: at most 3.0 over the others, on all engines).
    EXPECT_GE(thinnest, 0.3 * mean) << "the wet stroke breaks into discs";
    EXPECT_LE(beads.standsOut, 4.0) << "the wet stroke shows a disc at every pass";
    EXPECT_LE(scallops.standsOut, 4.0) << "the wet stroke's edge is scalloped at every pass";
}

INSTANTIATE_TEST_SUITE_P(Paces, WetStrokeWindow, ::testing::ValuesIn([] {
                             std::vector<WetCase> cases;
                             for (const char* engine : {"CPP", "SIMDMP", "OPENGL"})
                                 for (double speed : {300.0, 900.0})
                                     cases.push_back({engine, speed});
                             return cases;
                         }()),
                         [](const ::testing::TestParamInfo<WetCase>& info) { return case_name(info.param); });
