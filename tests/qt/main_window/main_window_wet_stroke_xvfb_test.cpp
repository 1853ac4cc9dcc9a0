// A new user's first wet strokes in the real window: each shipped watercolour preset at 100 %, one
// straight stroke dragged with the mouse at a slow and at a quick hand, looked at one and five seconds
// after the release, on each engine. While wet it must read as one wash: no disc outlines, no scalloped
// edge at the distance the pointer covers in one pass of the painter's loop, no thin ring where one dab
// meets the next and no stripes at the dab spacing.
#include "main_window_painter_support.h"
#include "main_window_watercolour_presets.h"
#include "qt/panels/tool_panels_test_support.h"

#include "core/settings.h"
#include "gl/gl_surface_provider.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "painter/auto_saver.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_layers.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/startup/resources.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::pick_watercolour_preset;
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
// loop runs in it, however slowly a loaded machine runs them; then five seconds.
constexpr int kLookMs = 1000;
constexpr int kLookPasses = 30;
constexpr int kLaterMs = 5000;
constexpr int kLaterPasses = 150;
// How much more the wash may show thin ridges than its paper's grain explains, over the paper's own
// beside it (a plain wash that draws no dab outline: 0.5 to 1.4), and how far a pattern at the dab
// spacing may stand out of the wash's longer periods (the paper's stands out 1.2 to 3.2, the plain and
// OpenGL washes up to 4.5).
constexpr double kMaxRings = 1.5;
constexpr double kMaxStripes = 5.0;
// How far a pass distance may stand out of the others in the stroke's density or width (measured: at most
// 3.1 on all engines), and how many pass distances the measured span must hold for that to mean anything.
// Today's drags hold 9.6 to 10.2 and 29; on a busy machine a drag of 14 passes (8.4 in the span) read
// 4.2 in a density that varies by 5 % at every period, and one of six passes (3.6) 4.4 in the width.
// Fewer periods read noisier: a drag of 17 passes (10.2 in the span) read 4.02 in the width beside a
// second suite, while a scallop of a tenth of the width at each of them reads 6.0.
constexpr double kMaxPassPattern = 4.0;
constexpr double kMaxPassPatternFewPeriods = 5.0;
constexpr double kFewPassPeriods = 20.0;
constexpr double kMinPassPeriods = 9.5;
// How much more the wash may change from one pixel to the next down the columns than along the rows,
// or the other way (every engine's wash, wet or settling: 1.00 to 1.09; rows evened by pairs left lines
// one row apart, 1.11 to 1.35 a second after the release).
constexpr double kMaxLines = 1.2;

struct WetCase {
    const char* preset; // a shipped watercolour preset
    const char* engine; // "CPP", "SIMDMP" or "OPENGL"
    double speed;       // screen pixels per second
};

std::string case_name(const WetCase& c)
{
    std::string preset;
    for (const char* p = c.preset; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            preset += *p;
    return preset + "_" + c.engine + "_" + std::to_string(int(c.speed)) + "px_s";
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

// A shot's optical densities, row by row.
struct Densities {
    int w = 0, h = 0;
    std::vector<double> v;
    double at(int x, int y) const
    {
        return v[std::size_t(std::clamp(y, 0, h - 1)) * std::size_t(w) +
                 std::size_t(std::clamp(x, 0, w - 1))];
    }
};

Densities densities_of(const QImage& shot)
{
    Densities d{shot.width(), shot.height(), {}};
    d.v.resize(std::size_t(d.w) * std::size_t(d.h));
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x)
            d.v[std::size_t(y) * std::size_t(d.w) + std::size_t(x)] = optical_density(shot.pixel(x, y));
    return d;
}

// A Gaussian blur of a density map, clamped at the sides.
Densities blurred(const Densities& d, double sigma)
{
    const int r = int(std::ceil(3.0 * sigma));
    std::vector<double> k(std::size_t(2 * r + 1));
    double sum = 0.0;
    for (int i = -r; i <= r; ++i)
        sum += k[std::size_t(i + r)] = std::exp(-0.5 * double(i * i) / (sigma * sigma));
    for (double& x : k)
        x /= sum;
    Densities across = d, out = d;
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
            double a = 0.0;
            for (int i = -r; i <= r; ++i)
                a += k[std::size_t(i + r)] * d.at(x + i, y);
            across.v[std::size_t(y) * std::size_t(d.w) + std::size_t(x)] = a;
        }
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
            double a = 0.0;
            for (int i = -r; i <= r; ++i)
                a += k[std::size_t(i + r)] * across.at(x, y + i);
            out.v[std::size_t(y) * std::size_t(d.w) + std::size_t(x)] = a;
        }
    return out;
}

// What a wet wash shows inside its outline, against the same on the bare paper beside it. Rings: thin
// ridges, light or dark (a dab's outline drawn inside the wash), as the size of a difference of
// Gaussians of 1 and 2.5 px, its 99th percentile inside the wash eroded 14 px from its outline over the
// same on the paper 10 px or more from it. The wash follows the paper's grain, deeper in its hollows, and
// shows it stronger than the bare paper does: the rings held are what is left once the bare paper's own
// ridges at the same pixels are taken off (least squares), since a dab's outline does not follow them.
// Stripes: a pattern that repeats along the stroke at the dab spacing, as the strongest component of the
// column densities within a fifth of that period over the median component of the periods 1.4 to 2.2 times as
// long, in the eroded wash (and, for comparison, in as many rows of the paper just above the stroke).
struct WashLook {
    double rings = 0.0, washRidge = 0.0, paperRidge = 0.0;
    // The rings less what the bare paper's own ridges at the same pixels explain: the held measure.
    double ringsBeyondGrain = 0.0;
    double stripes = 0.0, paperStripes = 0.0;
    // How much the wash changes from one pixel to the next more down the columns than along the rows,
    // or the other way (the mean second differences, the larger over the smaller): lines one pixel
    // apart, as an engine that evened its rows by pairs left. The paper's own at the same pixels.
    double lines = 0.0, paperLines = 0.0;
    std::int64_t washPixels = 0, paperPixels = 0;
};

// How the strongest component of a series with a period within a fifth of `period` stands out of the
// components of the periods 1.4 to 2.2 times as long (their median), its slow changes taken off first.
double stands_out_at(const std::vector<double>& v, double period)
{
    if (v.size() < 16)
        return 0.0;
    const int half = std::max(3, int(std::lround(2.0 * period)));
    std::vector<double> d(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        double sum = 0.0;
        int n = 0;
        for (int k = -half; k <= half; ++k) {
            const long j = long(i) + k;
            if (j >= 0 && j < long(v.size())) {
                sum += v[std::size_t(j)];
                ++n;
            }
        }
        d[i] = v[i] - sum / double(n);
    }
    double strongest = 0.0;
    for (double k = 0.8; k <= 1.25; k += 0.01)
        strongest = std::max(strongest, amplitude(d, 0.0, period * k));
    std::vector<double> around;
    for (double k = 1.4; k <= 2.2; k += 0.01)
        around.push_back(amplitude(d, 0.0, period * k));
    std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
    const double median = around[around.size() / 2];
    return median > 0.0 ? strongest / median : 0.0;
}

WashLook wash_look(const QImage& wetShot, const QImage& bareShot, int x0, int x1, int yc, double spacing)
{
    // The stroke's surroundings alone: the blurs are slow under the sanitizers.
    const QRect around = QRect(x0 - 80, yc - 110, x1 - x0 + 161, 221).intersected(wetShot.rect());
    const QImage wet = wetShot.copy(around), bare = bareShot.copy(around);
    x0 -= around.x();
    x1 -= around.x();
    yc -= around.y();
    const Densities od = densities_of(wet), odBare = densities_of(bare);
    const int y0 = std::max(0, yc - 100), y1 = std::min(od.h - 1, yc + 100);
    // The wash's extent from its blurred paint, so that a thin light ring does not cut it apart.
    const Densities smooth = blurred(od, 2.5), smoothBare = blurred(odBare, 2.5);
    const auto paint = [&](int x, int y) { return std::max(0.0, smooth.at(x, y) - smoothBare.at(x, y)); };
    double centre = 0.0;
    for (int x = x0; x <= x1; ++x)
        centre += paint(x, yc);
    centre /= double(x1 - x0 + 1);
    // The stroke and its summed table, to erode and dilate it by squares.
    const int w = od.w, rows = y1 - y0 + 1;
    std::vector<int> sum(std::size_t(w + 1) * std::size_t(rows + 1), 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x)
            sum[std::size_t(y + 1) * std::size_t(w + 1) + std::size_t(x + 1)] =
                int(paint(x, y0 + y) > 0.25 * centre) +
                sum[std::size_t(y) * std::size_t(w + 1) + std::size_t(x + 1)] +
                sum[std::size_t(y + 1) * std::size_t(w + 1) + std::size_t(x)] -
                sum[std::size_t(y) * std::size_t(w + 1) + std::size_t(x)];
    const auto count = [&](int x, int y, int r) {
        const int ax = std::max(0, x - r), bx = std::min(w - 1, x + r);
        const int ay = std::max(0, y - y0 - r), by = std::min(rows - 1, y - y0 + r);
        return sum[std::size_t(by + 1) * std::size_t(w + 1) + std::size_t(bx + 1)] -
               sum[std::size_t(ay) * std::size_t(w + 1) + std::size_t(bx + 1)] -
               sum[std::size_t(by + 1) * std::size_t(w + 1) + std::size_t(ax)] +
               sum[std::size_t(ay) * std::size_t(w + 1) + std::size_t(ax)];
    };
    // Deeper than the dark rim and the bays of the outline, which are the wash's edge.
    constexpr int kErode = 14, kAway = 10;
    const auto inWash = [&](int x, int y) {
        return count(x, y, kErode) == (2 * kErode + 1) * (2 * kErode + 1);
    };
    const auto onPaper = [&](int x, int y) { return count(x, y, kAway) == 0; };

    const Densities fine = blurred(od, 1.0), &coarse = smooth;
    const Densities fineBare = blurred(odBare, 1.0);
    std::vector<double> washRidges, paperRidges, washSigned, bareSigned;
    std::vector<double> washColumns, paperColumns;
    // Mean second differences down and along: the wash's, the paper's.
    double down = 0.0, along = 0.0, downBare = 0.0, alongBare = 0.0;
    const auto second = [](const Densities& d, int x, int y, int dx, int dy) {
        return std::fabs(d.at(x, y) - 0.5 * (d.at(x - dx, y - dy) + d.at(x + dx, y + dy)));
    };
    for (int x = x0; x <= x1; ++x) {
        double column = 0.0;
        int n = 0;
        for (int y = y0; y <= y1; ++y) {
            const double ridge = std::fabs(fine.at(x, y) - coarse.at(x, y));
            if (inWash(x, y)) {
                down += second(od, x, y, 0, 1);
                along += second(od, x, y, 1, 0);
                downBare += second(odBare, x, y, 0, 1);
                alongBare += second(odBare, x, y, 1, 0);
                washRidges.push_back(ridge);
                washSigned.push_back(fine.at(x, y) - coarse.at(x, y));
                bareSigned.push_back(fineBare.at(x, y) - smoothBare.at(x, y));
                column += od.at(x, y);
                ++n;
            } else if (onPaper(x, y)) {
                paperRidges.push_back(ridge);
            }
        }
        washColumns.push_back(n > 0 ? column / double(n) : (washColumns.empty() ? 0.0 : washColumns.back()));
        // As many rows of paper, the nearest above the stroke that are far enough from it.
        double paper = 0.0;
        int m = 0;
        for (int y = yc; y >= y0 && m < std::max(n, 1); --y)
            if (onPaper(x, y)) {
                paper += od.at(x, y);
                ++m;
            }
        paperColumns.push_back(m > 0 ? paper / double(m)
                                     : (paperColumns.empty() ? 0.0 : paperColumns.back()));
    }
    const auto p99 = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        const auto at = v.begin() + long(0.99 * double(v.size() - 1));
        std::nth_element(v.begin(), at, v.end());
        return *at;
    };
    WashLook look;
    look.washPixels = std::int64_t(washRidges.size());
    look.paperPixels = std::int64_t(paperRidges.size());
    look.washRidge = p99(washRidges);
    look.paperRidge = p99(paperRidges);
    look.rings = look.paperRidge > 0.0 ? look.washRidge / look.paperRidge : 0.0;
    double both = 0.0, squares = 0.0;
    for (std::size_t i = 0; i < washSigned.size(); ++i) {
        both += washSigned[i] * bareSigned[i];
        squares += bareSigned[i] * bareSigned[i];
    }
    const double k = squares > 0.0 ? both / squares : 0.0;
    std::vector<double> beyond;
    for (std::size_t i = 0; i < washSigned.size(); ++i)
        beyond.push_back(std::fabs(washSigned[i] - k * bareSigned[i]));
    look.ringsBeyondGrain = look.paperRidge > 0.0 ? p99(beyond) / look.paperRidge : 0.0;
    look.stripes = stands_out_at(washColumns, spacing);
    look.paperStripes = stands_out_at(paperColumns, spacing);
    // Rows that do not change along at all but do down the columns are lines at their strongest; a
    // wash flat both ways has none.
    const auto larger_over_smaller = [](double a, double b) {
        if (std::min(a, b) > 0.0)
            return std::max(a, b) / std::min(a, b);
        return std::max(a, b) > 0.0 ? std::numeric_limits<double>::infinity() : 1.0;
    };
    look.lines = larger_over_smaller(down, along);
    look.paperLines = larger_over_smaller(downBare, alongBare);
    return look;
}

// The bare paper under a wash over columns x0..x1 around row yc, with soft sides, of a half width and a
// depth (1 for the even wash's) that may change along it.
QImage laid_wash(const QImage& bare, int x0, int x1, int yc, const std::function<double(int)>& halfWidthAt,
                 const std::function<double(int)>& depthAt)
{
    QImage out = bare.copy();
    const auto ramp = [](double d) {
        const double t = std::clamp(d / 8.0, 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    for (int x = 0; x < out.width(); ++x) {
        const double halfWidth = halfWidthAt(x), depth = depthAt(x);
        for (int y = 0; y < out.height(); ++y) {
            const double t =
                depth * ramp(halfWidth - double(std::abs(y - yc))) * ramp(double(std::min(x - x0, x1 - x)));
            if (t <= 0.0)
                continue;
            const QRgb c = out.pixel(x, y);
            const auto tint = [t](int v, double f) {
                return int(std::lround(double(v) * (1.0 - t * (1.0 - f))));
            };
            out.setPixel(x, y, qRgb(tint(qRed(c), 0.55), tint(qGreen(c), 0.7), tint(qBlue(c), 0.9)));
        }
    }
    return out;
}

// The bare paper under an even wash of the stroke's place and width: what the measures must take for one
// wash.
QImage even_wash(const QImage& bare, int x0, int x1, int yc, int halfWidth)
{
    return laid_wash(
        bare, x0, x1, yc, [halfWidth](int) { return double(halfWidth); }, [](int) { return 1.0; });
}

// Whether the measured span holds enough pass distances to judge a pattern at that distance.
bool pass_pattern_judged(double span, double perPass)
{
    return span >= kMinPassPeriods * perPass;
}

// How far a pass distance may stand out of the others over a span of that many of them.
double pass_pattern_limit(double span, double perPass)
{
    return span >= kFewPassPeriods * perPass ? kMaxPassPattern : kMaxPassPatternFewPeriods;
}

// Dries the layer by the Layers panel's "Dry the Layer" button, as a painter does before a glaze.
void dry_by_the_button(MainWindow& window, Painter* painter)
{
    auto* button = window.GetLayersPanel()->findChild<QPushButton*>("buttonDryAll");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    const auto steps = [painter] { return painter->GetFluid()->GetEngine()->mSimulationSteps.load(); };
    const std::int64_t before = steps();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    bool dry = false;
    ASSERT_TRUE(wait_until(
        [&] {
            in_painter(window, [&dry](Painter* p) { dry = p->GetFluid()->GetEngine()->IsDry(); });
            return steps() >= before + 2 && dry;
        },
        60000))
        << "the layer did not dry";
    ASSERT_TRUE(wait_passes(painter, 3));
}

void open_maximized(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.show();
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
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
        // The SIMD set is never stored; the test switches to it as "-fluid-engine simdmp" does.
        const QString engine = QString::fromLatin1(GetParam().engine);
        settings.setValue("engine", engine == "SIMDMP" ? QString("CPP") : engine);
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

TEST_P(WetStrokeWindow, AWetStrokeIsOneWashWithoutRingsOrStripes)
{
    const WetCase c = GetParam();
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(open_maximized(window));
    Painter* painter = painter_of(window);
    const QString engine = QString::fromLatin1(c.engine);
    if (engine == "SIMDMP") {
        painter->SwitchEngine(QString("simdmp"));
        ASSERT_TRUE(wait_until([&] { return painter->GetEngineType() == 3; }, 60000));
        ASSERT_TRUE(wait_passes(painter, 2));
    }
    ASSERT_EQ(engine == "OPENGL" ? 4 : (engine == "SIMDMP" ? 3 : 1), painter->GetEngineType());
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(pick_watercolour_preset(window, c.preset, &row));
    QWidget* canvas = window.GetCanvasWidget();
    canvas->setFocus();
    // 100 %: the view menu's key.
    QTest::keyClick(canvas, Qt::Key_0);
    ASSERT_TRUE(wait_until([&]() { return std::fabs(painter->GetViewport()->GetScale() - 1.0f) < 1e-4f; }))
        << "the view is not at 100 %";
    ASSERT_TRUE(wait_passes(painter, 3));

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
    ASSERT_EQ(controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR)->GetPreset(row)->GetName(),
              QString::fromLatin1(c.preset));
    ASSERT_EQ(
        params,
        controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR)->GetPreset(row)->GetParams().Clamped());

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
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    // The pointer leaves the canvas, so that the brush's outline is not in the picture.
    send(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    // Looks after `ms` and `passes` since the release, whichever comes later.
    const auto look_after = [&](int ms, int passes) {
        QTest::qWait(std::max(0, ms - int(sinceRelease.elapsed())));
        const std::int64_t looked = painter->GetPassCount() - released;
        if (looked < passes) {
            EXPECT_TRUE(wait_passes(painter, int(passes - looked)));
        }
        return shot(canvas);
    };
    const QImage wet = look_after(kLookMs, kLookPasses);
    const std::int64_t lookedPasses = painter->GetPassCount() - released;
    const QImage later = look_after(kLaterMs, kLaterPasses);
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
    // The dabs lie the preset's spacing of their size apart: on the screen at 100 %, in pixels.
    const double spacing = params.splat_spacing * double(dabSize);
    const WashLook even = wash_look(even_wash(bare, int(from.x()), int(to.x()), yc, int(p.meanWidth / 2.0)),
                                    bare, x0, x1, yc, spacing);
    const WashLook first = wash_look(wet, bare, x0, x1, yc, spacing);
    const WashLook second = wash_look(later, bare, x0, x1, yc, spacing);
    std::printf(
        "wet stroke %-17s %-6s %4.0f px/s: drag %.0f ms in %lld passes (%.1f px a pass), looked after %lld "
        "and %lld passes, dab size %.1f, spacing %.2f px, width %.1f px | beads %.3f (%.1f over the others) "
        "scallops %.3f (%.1f) | thinnest %.2f of the mean\n",
        c.preset, c.engine, c.speed, dragMs, (long long)dragPasses, perPass, (long long)lookedPasses,
        (long long)(painter->GetPassCount() - released), double(dabSize), spacing, p.meanWidth, beads.share,
        beads.standsOut, scallops.share, scallops.standsOut, mean > 0.0 ? thinnest / mean : 0.0);
    for (const auto& [when, look] :
         {std::pair<const char*, const WashLook&>{"even wash", even}, {"1 s", first}, {"5 s", second}})
        std::printf(
            "  %s: rings %.2f beyond the paper's grain (ridges %.4f, paper %.4f; %.2f with it) "
            "stripes %.2f (paper %.2f) lines %.2f (paper %.2f) over %lld wash and %lld paper pixels\n",
            when, look.ringsBeyondGrain, look.washRidge, look.paperRidge, look.rings, look.stripes,
            look.paperStripes, look.lines, look.paperLines, (long long)look.washPixels,
            (long long)look.paperPixels);
    std::fflush(stdout);
    const QRect crop(int(from.x()) - 60, yc - 70, int(kLength) + 120, 140);
    const QString name =
        test_support::output_dir() + "/wet_stroke_window_" + QString::fromStdString(case_name(c));
    wet.copy(crop).save(name + "_1s.png");
    later.copy(crop).save(name + "_5s.png");
    // The dried stroke, for the eye: its look is the watercolour look test's.
    dry_by_the_button(window, painter);
    shot(canvas).copy(crop).save(name + "_dried.png");

    // Detail Round's tip is a small round inside its dab's square: its line is narrower than the dab, and
    // too narrow for the wash's measures (its look is the watercolour look test's).
    const bool line = std::string(c.preset) == "Detail Round";
    // Dry Brush's hair streaks, Mottled Wash's clumps and Wet-in-Wet Bloom's straying dabs are the
    // presets' own texture: they read as ridges and lines by design, and only stripes at the dab spacing
    // are refused in them.
    const bool textured = std::string(c.preset) == "Dry Brush" || std::string(c.preset) == "Mottled Wash" ||
                          std::string(c.preset) == "Wet-in-Wet Bloom";
    // Dry Brush's streaks part its band: the width measured is that of the streaks about the middle.
    const double share = line ? 0.5 : (std::string(c.preset) == "Dry Brush" ? 0.25 : 1.0);
    EXPECT_GT(p.meanWidth, share * double(dabSize)) << "the stroke is missing";
    if (line)
        return;
    // A textured preset leaves bare paper between its clumps, streaks or dabs inside the band, which the
    // wash measure leaves out: Mottled Wash, whose paper shows more since its paper influence rose to 0.5,
    // keeps about eight to ten rows' worth at 1 s (2,285 to 2,865 pixels over 288 columns from one run to
    // the next, the fewest on two busy cores), so it is held to seven. This only asks for enough wash to
    // measure; the looks below are judged as before.
    const int rows = textured ? 7 : 10;
    EXPECT_GT(first.washPixels, rows * (x1 - x0)) << "too little of the wash to measure";
    EXPECT_GT(second.washPixels, rows * (x1 - x0)) << "too little of the wash to measure";
    if (std::string(c.preset) == "Wet Wash") {
        // One wash: no gap between discs along the middle, and no pass distance that stands out of the
        // others in its density or its width, where the span holds enough of them to tell (a machine too
        // busy for that leaves the judgement to the slow case, whose drag holds three times as many).
        EXPECT_GE(thinnest, 0.3 * mean) << "the wet stroke breaks into discs";
        if (pass_pattern_judged(double(x1 - x0), period)) {
            const double limit = pass_pattern_limit(double(x1 - x0), period);
            EXPECT_LE(beads.standsOut, limit) << "the wet stroke shows a disc at every pass";
            EXPECT_LE(scallops.standsOut, limit) << "the wet stroke's edge is scalloped at every pass";
        } else {
            std::printf(
                "  the pass distance is not judged: the measured %d px hold %.1f passes, under %.1f\n",
                x1 - x0, double(x1 - x0) / period, kMinPassPeriods);
            std::fflush(stdout);
        }
    }
    // The measures take an even wash over the same paper for one wash.
    EXPECT_LE(even.rings, kMaxRings) << "an even wash shows more ridges than its paper";
    EXPECT_LE(even.ringsBeyondGrain, kMaxRings) << "an even wash measures as rings";
    EXPECT_LE(even.stripes, kMaxStripes) << "an even wash measures as stripes";
    EXPECT_LE(even.lines, kMaxLines) << "an even wash measures as lines";
    // No thin ring of a dab's outline inside the wash, and no stripes at the dab spacing: the wash
    // shows them no more than the paper beside it shows its own grain.
    for (const auto& [when, look] :
         {std::pair<const char*, const WashLook&>{"1 s", first}, {"5 s", second}}) {
        EXPECT_LE(look.stripes, kMaxStripes)
            << when << " after the release: the wash shows stripes at the dab spacing";
        if (textured)
            continue;
        EXPECT_LE(look.ringsBeyondGrain, kMaxRings)
            << when << " after the release: the wash shows its dabs' outlines as rings";
        EXPECT_LE(look.lines, kMaxLines) << when << " after the release: the wash shows lines a pixel apart";
    }
}

// The pass-distance measures on strokes laid over a grained paper, the stroke's width varying at random by
// 5 % as the shipped wash's does: the even wash passes, a wash with a scallop or a bead at every pass of
// today's drags (49 and 17 passes) is refused, and a busy machine's drags of fewer passes are not judged.
TEST(WetStrokeMeasures, RefuseAPatternAtEveryPassOnlyWhereTheSpanHoldsEnoughPasses)
{
    constexpr int kFrom = 160, kTo = 640, kRow = 150;
    constexpr double kHalfWidth = 26.0;
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    QImage grain(800, 300, QImage::Format_RGB32);
    std::vector<double> noise(std::size_t(grain.width() * grain.height()));
    for (double& n : noise)
        n = normal(random);
    for (int y = 0; y < grain.height(); ++y)
        for (int x = 0; x < grain.width(); ++x) {
            double sum = 0.0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += noise[std::size_t(std::clamp(y + dy, 0, grain.height() - 1) * grain.width() +
                                             std::clamp(x + dx, 0, grain.width() - 1))];
            const int g = int(std::lround(8.0 * sum / 3.0));
            grain.setPixel(x, y, qRgb(236 + g, 231 + g, 220 + g));
        }
    // The width's own wander: white noise blurred over about a dab's spacing, 5 % of the width.
    std::vector<double> wander(std::size_t(grain.width()));
    {
        std::vector<double> white(wander.size());
        for (double& w : white)
            w = normal(random);
        double squares = 0.0;
        for (std::size_t i = 0; i < wander.size(); ++i) {
            double sum = 0.0, weights = 0.0;
            for (int k = -18; k <= 18; ++k) {
                const long j = std::clamp(long(i) + k, 0L, long(white.size()) - 1);
                const double g = std::exp(-0.5 * double(k * k) / 36.0);
                sum += g * white[std::size_t(j)];
                weights += g;
            }
            wander[i] = sum / weights;
            squares += wander[i] * wander[i];
        }
        for (double& w : wander)
            w *= 0.05 / std::sqrt(squares / double(wander.size()));
    }
    struct Case {
        const char* what;
        int passes;             // in the drag of the whole stroke
        double scallop, bead;   // the width's and the depth's change at every pass
        bool scalloped, beaded; // what the measures must find
    };
    const Case cases[] = {
        {"an even wash of 49 passes", 49, 0.0, 0.0, false, false},
        {"an even wash of 17 passes", 17, 0.0, 0.0, false, false},
        {"a scallop at each of 49 passes", 49, 0.1, 0.0, true, false},
        {"a scallop at each of 17 passes", 17, 0.1, 0.0, true, false},
        {"a bead at each of 49 passes", 49, 0.0, 0.08, false, true},
        {"a bead at each of 17 passes", 17, 0.0, 0.08, false, true},
    };
    const int x0 = int(kFrom + 0.2 * kLength), x1 = int(kTo - 0.2 * kLength);
    for (const Case& c : cases) {
        const double period = kLength / double(c.passes);
        const auto at_pass = [&](int x) { return std::cos(2.0 * M_PI * double(x - kFrom) / period); };
        const QImage wet = laid_wash(
            grain, kFrom, kTo, kRow,
            [&](int x) { return kHalfWidth * (1.0 + wander[std::size_t(x)] + c.scallop * at_pass(x)); },
            [&](int x) { return 1.0 + c.bead * at_pass(x); });
        const Profile p = profile_of(wet, grain, x0, x1, kRow);
        const double beads = periodic(p.middle, period).standsOut;
        const double scallops = periodic(p.width, period).standsOut;
        std::printf("%s: width %.1f px, beads %.1f, scallops %.1f over the others\n", c.what, p.meanWidth,
                    beads, scallops);
        EXPECT_TRUE(pass_pattern_judged(double(x1 - x0), period)) << c.what;
        const double limit = pass_pattern_limit(double(x1 - x0), period);
        EXPECT_EQ(beads > limit, c.beaded) << c.what << ": beads " << beads;
        EXPECT_EQ(scallops > limit, c.scalloped) << c.what << ": scallops " << scallops;
    }
    // Busy machines' drags of 14 and 6 passes.
    EXPECT_FALSE(pass_pattern_judged(double(x1 - x0), kLength / 14.0));
    EXPECT_FALSE(pass_pattern_judged(double(x1 - x0), kLength / 6.0));
}

INSTANTIATE_TEST_SUITE_P(Paces, WetStrokeWindow, ::testing::ValuesIn([] {
                             // The first preset, a new user's first stroke, at both paces on every
                             // engine; the others on every engine at one pace each, the paces taking
                             // turns, so that the suite's window tests stay within their time.
                             std::vector<WetCase> cases;
                             for (const char* engine : {"CPP", "SIMDMP", "OPENGL"})
                                 for (double speed : {300.0, 900.0})
                                     cases.push_back({"Wet Wash", engine, speed});
                             int turn = 0;
                             for (const char* preset : {"Glazing Brush", "Mottled Wash", "Dry Brush",
                                                        "Detail Round", "Wet-in-Wet Bloom"})
                                 for (const char* engine : {"CPP", "SIMDMP", "OPENGL"})
                                     cases.push_back({preset, engine, (turn++ % 2) == 0 ? 300.0 : 900.0});
                             return cases;
                         }()),
                         [](const ::testing::TestParamInfo<WetCase>& info) { return case_name(info.param); });
