// A new user's watercolour strokes in the real window: the default artwork at the default view, each
// shipped watercolour preset picked from its list, on each engine, one stroke dragged with the mouse and
// left 20 seconds to flow and dry. The screenshot of the canvas, against the bare paper, must read as
// watercolour: a darker dried rim, grain inside, an outline that wanders, a darker glaze where a second
// stroke crosses, no dab bands while wet, and for the wet-in-wet brush a bloom where a stroke is laid
// into a wet one.
#include "main_window_painter_support.h"
#include "main_window_watercolour_presets.h"
#include "qt/panels/tool_panels_test_support.h"

#include "core/settings.h"
#include "gl/gl_surface_provider.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "painter/auto_saver.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_layers.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/startup/resources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabletEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::pick_watercolour_preset;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// The default artwork, and where the strokes go on it (canvas pixels). Every simulation step works on
// the box around all wet paint: strokes kept close together make each of a case's some thousand steps
// cheaper, and the traits are measured over some 190 screen columns of a stroke all the same.
constexpr int kArtworkWidth = 2000;
constexpr int kArtworkHeight = 1500;
constexpr double kStrokeY = 450.0, kStrokeX0 = 400.0, kStrokeX1 = 1200.0;
constexpr double kCrossX = 800.0, kCrossY0 = 250.0, kCrossY1 = 650.0;
// Below the crossing stroke's end, clear of it.
constexpr double kBloomY = 800.0;
// A user's drag: about 6 screen pixels per pass at the default view.
constexpr int kMovesPerStroke = 53;
// What a user waits before judging the stroke, and the simulation steps a painter at full pace (a
// step a pass, 30 passes a second) makes meanwhile.
constexpr int kLookWaitMs = 20000;
constexpr int kLookSteps = 600;
// What a glaze across the dried stroke is left to flow before its layer is dried in turn.
constexpr int kGlazeSteps = 150;

struct LookCase {
    const char* preset;
    const char* engine; // the stored engine choice
};

std::string case_name(const LookCase& c)
{
    std::string name = std::string(c.preset) + "_" + c.engine;
    name.erase(
        std::remove_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch) && ch != '_'; }),
        name.end());
    return name;
}

double optical_density(QRgb c)
{
    const double lum = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
    return -std::log10(std::max(lum, 0.5) / 255.0);
}

// The density the paint adds to the bare paper at each screen pixel.
struct DensityMap {
    int width = 0, height = 0;
    std::vector<double> d;
    DensityMap(const QImage& shot, const QImage& bare) : width(shot.width()), height(shot.height())
    {
        d.resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                d[std::size_t(y) * width + x] =
                    std::max(0.0, optical_density(shot.pixel(x, y)) - optical_density(bare.pixel(x, y)));
    }
    double operator()(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return d[std::size_t(y) * width + x];
    }
};

double mean_of(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v)
        s += x;
    return v.empty() ? 0.0 : s / double(v.size());
}

double deviation_of(const std::vector<double>& v)
{
    const double m = mean_of(v);
    double s = 0.0;
    for (double x : v)
        s += (x - m) * (x - m);
    return v.empty() ? 0.0 : std::sqrt(s / double(v.size()));
}

// The traits of a horizontal stroke whose centre line is screen row yc, over screen columns x0..x1.
struct StrokeTraits {
    double middle = 0.0;  // mean density along the centre line
    double width = 0.0;   // mean width in screen pixels
    double rim = 0.0;     // darkest density near the edge over the mean of the middle half
    double grain = 0.0;   // coefficient of variation of the middle half's density
    double outline = 0.0; // standard deviation of the edges' distance from the centre line
    double bands = 0.0;   // strongest periodic component near the dab spacing, over the mean
};

StrokeTraits measure_stroke(const DensityMap& m, int x0, int x1, int yc, double dabSpacing)
{
    StrokeTraits t;
    std::vector<double> line;
    for (int x = x0; x <= x1; ++x)
        line.push_back(m(x, yc));
    t.middle = mean_of(line);
    // The edge is where the paint falls below a quarter of the centre's density.
    const double threshold = 0.25 * t.middle;
    std::vector<double> tops, bottoms, rims, inner;
    for (int x = x0; x <= x1; ++x) {
        int top = yc, bottom = yc;
        while (top > 0 && yc - top < 200 && m(x, top - 1) > threshold)
            --top;
        while (bottom < m.height - 1 && bottom - yc < 200 && m(x, bottom + 1) > threshold)
            ++bottom;
        const int w = bottom - top + 1;
        tops.push_back(double(yc - top));
        bottoms.push_back(double(bottom - yc));
        t.width += w;
        const int band = std::max(2, w / 6);
        double topRim = 0.0, bottomRim = 0.0;
        for (int k = 0; k < band; ++k) {
            topRim = std::max(topRim, m(x, top + k));
            bottomRim = std::max(bottomRim, m(x, bottom - k));
        }
        double middle = 0.0;
        int n = 0;
        for (int y = top + w / 4; y <= bottom - w / 4; ++y) {
            middle += m(x, y);
            inner.push_back(m(x, y));
            ++n;
        }
        if (n > 0 && middle > 1e-4 * n)
            rims.push_back(0.5 * (topRim + bottomRim) / (middle / n));
    }
    t.width /= double(x1 - x0 + 1);
    t.rim = mean_of(rims);
    t.grain = mean_of(inner) > 0.0 ? deviation_of(inner) / mean_of(inner) : 0.0;
    t.outline = 0.5 * (deviation_of(tops) + deviation_of(bottoms));
    // The amplitude of the density along the centre (the middle third of the width, averaged across so
    // that the paper's grain does not count as bands) at frequencies around one per dab spacing.
    const int half = std::max(1, int(t.width / 6.0));
    std::vector<double> centre;
    for (int x = x0; x <= x1; ++x) {
        double sum = 0.0;
        for (int k = -half; k <= half; ++k)
            sum += m(x, yc + k);
        centre.push_back(sum / double(2 * half + 1));
    }
    double strongest = 0.0;
    const double mean = mean_of(centre);
    for (double k = 0.8; k <= 1.25; k += 0.01) {
        const double f = k / dabSpacing;
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < centre.size(); ++i)
            sum += (centre[i] - mean) * std::exp(std::complex<double>(0.0, -2.0 * M_PI * f * double(i)));
        strongest = std::max(strongest, 2.0 * std::abs(sum) / double(centre.size()));
    }
    t.bands = mean > 0.0 ? strongest / mean : 0.0;
    return t;
}

// The share of columns across a band of two strokes laid into each other whose inside holds a ridge: a
// line darker by a fifth than the paint on both sides of it, away from the outer rims (a backrun edge).
double bloom_share(const DensityMap& m, int x0, int x1, int yc, int halfWidth)
{
    int withRidge = 0;
    for (int x = x0; x <= x1; ++x) {
        std::vector<double> p;
        for (int y = yc - halfWidth; y <= yc + halfWidth; ++y)
            p.push_back((m(x - 1, y) + m(x, y) + m(x + 1, y)) / 3.0);
        const int n = int(p.size());
        const int margin = std::max(3, n / 6);
        bool ridge = false;
        for (int i = margin; i < n - margin && !ridge; ++i) {
            double before = p[i], after = p[i];
            for (int k = std::max(0, i - 8); k < i; ++k)
                before = std::min(before, p[k]);
            for (int k = i + 1; k <= std::min(n - 1, i + 8); ++k)
                after = std::min(after, p[k]);
            ridge = p[i] > 0.02 && p[i] >= 1.2 * before && p[i] >= 1.2 * after;
        }
        withRidge += ridge ? 1 : 0;
    }
    return double(withRidge) / double(x1 - x0 + 1);
}

// Fresh settings with the stored engine choice, the shipped brushes installed, as at a first start.
void start_fresh_with_engine(const QString& engine)
{
    test_support::clear_settings();
    Settings settings;
    settings.beginGroup("general");
    // The SIMD set is never stored; the test switches to it as "-fluid-engine simdmp" does.
    settings.setValue("engine", engine == "SIMDMP" ? QString("CPP") : engine);
    settings.endGroup();
    settings.sync();
    tool_panels_test::install_shipped_brushes();
    init_tavrine_resources();
    // The program's start makes the offscreen surface the OpenGL engine draws on.
    if (GLSurfaceProvider::Instance().Count() == 0)
        GLSurfaceProvider::Instance().CreateSurfaces(1);
}

class WatercolourLookWindow : public ::testing::TestWithParam<LookCase> {
protected:
    void SetUp() override { start_fresh_with_engine(QString::fromLatin1(GetParam().engine)); }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }
};

// A window test run with each engine named, the engine's name its own.
class EngineWindow : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { start_fresh_with_engine(QString::fromLatin1(GetParam())); }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }
};

std::string engine_name(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param);
}

QPointF screen_point(Painter* painter, double x, double y)
{
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    double sx = 0.0, sy = 0.0;
    mapper.forward.Map(x, y, &sx, &sy);
    return QPointF(sx, sy);
}

// A drag with the left button from canvas point a to b, a pass between moves, then the pointer leaves
// the canvas so that the brush's outline is not in the picture.
void drag(QWidget* canvas, Painter* painter, QPointF a, QPointF b)
{
    auto send = [canvas](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    const QPointF from = screen_point(painter, a.x(), a.y()), to = screen_point(painter, b.x(), b.y());
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= kMovesPerStroke; ++i) {
        send(QEvent::MouseMove, from + (to - from) * (double(i) / kMovesPerStroke), Qt::NoButton,
             Qt::LeftButton);
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    auto queued = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread([queued]() { queued->store(true); }, "");
    ASSERT_TRUE(wait_until([&]() { return queued->load() && painter->GetEventsBuffer().IsEmpty(); }, 60000));
    // The stroke's tail: the brush ends it a few passes after the release.
    ASSERT_TRUE(wait_passes(painter, 6));
    send(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    ASSERT_TRUE(wait_passes(painter, 2));
}

bool engine_dry(MainWindow& window)
{
    bool dry = false;
    in_painter(window, [&dry](Painter* p) { dry = p->GetFluid()->GetEngine()->IsDry(); });
    return dry;
}

// The simulation steps the canvas's engine has made: a pass that only renders, or whose step was cut
// short, moves the paint on by nothing, so the waits count what did.
std::int64_t engine_steps(Painter* painter)
{
    FluidEngine* engine = painter->GetFluid() ? painter->GetFluid()->GetEngine() : nullptr;
    return engine ? engine->mSimulationSteps.load() : 0;
}

// What the waits took, for the case's line.
struct WaitLog {
    std::int64_t passes = 0, steps = 0, ms = 0;
};

// Lets the paint flow for what a user waits: `waitMs` and the simulation steps a full-pace painter
// makes meanwhile (a slower machine takes longer, and its paint reads the same), then a quarter more
// steps while water is left (`toDry`). Paint that has dried stays as it is: once the wait is over, a
// dry canvas ends it before the steps are all made.
void let_flow(MainWindow& window, Painter* painter, int steps, int waitMs, WaitLog* log, bool toDry = true)
{
    QElapsedTimer clock;
    clock.start();
    const std::int64_t passes0 = painter->GetPassCount(), steps0 = engine_steps(painter);
    // The check reads the whole grid in the painter's thread: twice a second is enough.
    QElapsedTimer since;
    since.start();
    const auto dry_now = [&]() {
        if (since.elapsed() < 500)
            return false;
        since.restart();
        return engine_dry(window);
    };
    ASSERT_TRUE(wait_until(
        [&]() { return clock.elapsed() >= waitMs && (engine_steps(painter) >= steps0 + steps || dry_now()); },
        600000));
    // A stroke still wet then gets a quarter more steps to dry in (unless the layer is dried next).
    const std::int64_t more = engine_steps(painter) + (toDry ? steps / 4 : 0);
    ASSERT_TRUE(wait_until([&]() { return engine_steps(painter) >= more || dry_now(); }, 600000));
    ASSERT_TRUE(wait_passes(painter, 3));
    if (log) {
        log->passes += painter->GetPassCount() - passes0;
        log->steps += engine_steps(painter) - steps0;
        log->ms += clock.elapsed();
    }
}

// Dries the layer as a painter does before a glaze: the Layers panel's "Dry the Layer" button, then
// the canvas as it shows the dried layer.
void dry_the_layer(MainWindow& window, Painter* painter)
{
    auto* button = window.GetLayersPanel()->findChild<QPushButton*>("buttonDryAll");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    const std::int64_t steps = engine_steps(painter);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    ASSERT_TRUE(wait_until([&]() { return engine_steps(painter) >= steps + 2 && engine_dry(window); }, 60000))
        << "the layer did not dry";
    ASSERT_TRUE(wait_passes(painter, 3));
}

QImage shot(QWidget* canvas)
{
    QCoreApplication::processEvents();
    return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// One row of the window sheet: the bare paper's crop, the wet stroke, the dried one, the glaze.
void save_row(const LookCase& c, const std::vector<QImage>& crops)
{
    int w = 0, h = 0;
    for (const QImage& i : crops) {
        w += i.width() + 4;
        h = std::max(h, i.height());
    }
    QImage row(w, h + 16, QImage::Format_RGB32);
    row.fill(Qt::white);
    QPainter p(&row);
    p.drawText(4, 12, QString::fromLatin1(c.preset) + " (" + c.engine + "): wet, dried, glazed, wet-in-wet");
    int x = 0;
    for (const QImage& i : crops) {
        p.drawImage(x, 16, i);
        x += i.width() + 4;
    }
    p.end();
    row.save(test_support::output_dir() + "/watercolour_look_window_" + QString::fromStdString(case_name(c)) +
             ".png");
}

const char* const kEngines[] = {"CPP", "SIMDMP", "OPENGL"};
const char* const kPresets[] = {"Wet Wash",  "Glazing Brush", "Mottled Wash",
                                "Dry Brush", "Detail Round",  "Wet-in-Wet Bloom"};

// The sheet of every shipped watercolour preset, one row per engine: each case leaves its glazed stroke
// (the cases may run in separate processes), and the sheet is put together from all left so far.
void save_sheet_cell(const LookCase& c, const QImage& cell)
{
    const QDir out(test_support::output_dir());
    cell.save(out.filePath("watercolour_look_cell_" + QString::fromStdString(case_name(c)) + ".png"));
    const int w = cell.width(), h = cell.height() + 16;
    QImage sheet(int(std::size(kPresets)) * (w + 4), int(std::size(kEngines)) * h, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int e = 0; e < int(std::size(kEngines)); ++e)
        for (int i = 0; i < int(std::size(kPresets)); ++i) {
            const QImage picture(out.filePath("watercolour_look_cell_" +
                                              QString::fromStdString(case_name({kPresets[i], kEngines[e]})) +
                                              ".png"));
            p.drawText(i * (w + 4) + 4, e * h + 12,
                       QString::fromLatin1(kPresets[i]) + " (" + kEngines[e] + ")");
            if (!picture.isNull())
                p.drawImage(i * (w + 4), e * h + 16, picture);
        }
    p.end();
    sheet.save(out.filePath("watercolour_look_window_sheet.png"));
}

// The window as the program opens it: maximized on the screen (done here, as the test's X server has no
// window manager to do it), the default artwork fitted into the view.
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

} // namespace

namespace {

// The engine the case names, as the program runs it: the stored choice, or the SIMD set switched to.
void use_engine(Painter* painter, const QString& engine)
{
    const int engineType = engine == "OPENGL" ? 4 : (engine == "SIMDMP" ? 3 : 1);
    if (engine == "SIMDMP") {
        painter->SwitchEngine(QString("simdmp"));
        ASSERT_TRUE(wait_until([&] { return painter->GetEngineType() == 3; }, 60000)) << "the SIMD engine";
        ASSERT_TRUE(wait_passes(painter, 2));
    }
    ASSERT_EQ(engineType, painter->GetEngineType());
}

// The watercolour brush holds the values of the preset in `row` of its list, as the list clamps them.
void expect_preset_values(MainWindow& window, int row, const char* preset)
{
    BrushPresetAquarelle::Params params;
    in_painter(window, [&](Painter* p) { params = p->GetBrushAquarellePaintWatercolor()->GetParams(); });
    ASSERT_EQ(params, window.GetControlsPanel()
                          ->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR)
                          ->GetPreset(row)
                          ->GetParams()
                          .Clamped())
        << preset;
}

} // namespace

TEST_P(WatercolourLookWindow, OneStrokeAtTheDefaultViewReadsAsWatercolour)
{
    const LookCase c = GetParam();
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(open_maximized(window));
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(use_engine(painter, QString::fromLatin1(c.engine)));

    // The watercolour tool and its presets as a new user finds them; a preset other than the first is
    // clicked in the list.
    PanelControls* controls = window.GetControlsPanel();
    auto* model = controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(pick_watercolour_preset(window, c.preset, &row));
    BrushPresetAquarelle::Params params;
    ToolId::Enum tool = ToolId::NONE;
    float dabSize = 0.0f;
    in_painter(window, [&](Painter* p) {
        params = p->GetBrushAquarellePaintWatercolor()->GetParams();
        tool = p->GetToolManager()->mActiveToolId;
        dabSize = p->GetBrushAquarellePaintWatercolor()->GetSizeParameter()->GetValue();
    });
    ASSERT_EQ(tool, ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_EQ(params, model->GetPreset(row)->GetParams().Clamped()) << c.preset;

    QWidget* canvas = window.GetCanvasWidget();
    canvas->setFocus();
    const QImage bare = shot(canvas);
    const QPointF s0 = screen_point(painter, kStrokeX0, kStrokeY),
                  s1 = screen_point(painter, kStrokeX1, kStrokeY);
    const double zoom = (s1.x() - s0.x()) / (kStrokeX1 - kStrokeX0);
    const int x0 = int(s0.x() + 0.2 * (s1.x() - s0.x())), x1 = int(s1.x() - 0.2 * (s1.x() - s0.x()));
    const int yc = int(std::lround(s0.y()));
    // The dab spacing on the screen: the preset's share of the dab's width.
    const double spacing = std::max(2.0, double(params.splat_spacing) * 2.0 * double(dabSize) * zoom);

    WaitLog look, glazeWait;
    ASSERT_NO_FATAL_FAILURE(drag(canvas, painter, {kStrokeX0, kStrokeY}, {kStrokeX1, kStrokeY}));
    const QImage wet = shot(canvas);
    ASSERT_NO_FATAL_FAILURE(let_flow(window, painter, kLookSteps, kLookWaitMs, &look));
    const QImage dried = shot(canvas);
    const StrokeTraits w = measure_stroke(DensityMap(wet, bare), x0, x1, yc, spacing);
    const StrokeTraits d = measure_stroke(DensityMap(dried, bare), x0, x1, yc, spacing);

    // A second stroke across the first once its layer is dry: what water the first still holds is
    // dried from the Layers panel, as a painter dries a wash before glazing over it.
    ASSERT_NO_FATAL_FAILURE(dry_the_layer(window, painter));
    const QImage under = shot(canvas);
    ASSERT_NO_FATAL_FAILURE(drag(canvas, painter, {kCrossX, kCrossY0}, {kCrossX, kCrossY1}));
    // The glaze flows a while and is judged dried.
    ASSERT_NO_FATAL_FAILURE(let_flow(window, painter, kGlazeSteps, 0, &glazeWait, false));
    ASSERT_NO_FATAL_FAILURE(dry_the_layer(window, painter));
    const QImage glazed = shot(canvas);
    const bool wetInWet = QString::fromLatin1(c.preset).startsWith("Wet-in-Wet");
    QImage bloomed;
    WaitLog bloomWait;
    if (wetInWet) {
        // Two strokes side by side, the second into the first while it is wet, once the glaze is dry:
        // only they are wet then, and every step works on their band alone. A bloom forms as the paint
        // dries, so they are left to flow as long as the first stroke.
        ASSERT_NO_FATAL_FAILURE(drag(canvas, painter, {kStrokeX0, kBloomY}, {kStrokeX1, kBloomY}));
        ASSERT_NO_FATAL_FAILURE(drag(canvas, painter, {kStrokeX0, kBloomY + 0.7 * 2.0 * dabSize},
                                     {kStrokeX1, kBloomY + 0.7 * 2.0 * dabSize}));
        ASSERT_NO_FATAL_FAILURE(let_flow(window, painter, kLookSteps, 0, &bloomWait));
        ASSERT_NO_FATAL_FAILURE(dry_the_layer(window, painter));
        bloomed = shot(canvas);
    }
    const DensityMap g(glazed, bare), before(under, bare);
    const QPointF cross = screen_point(painter, kCrossX, kStrokeY);
    double was = 0.0, now = 0.0;
    for (int y = yc - 2; y <= yc + 2; ++y)
        for (int x = int(cross.x()) - 2; x <= int(cross.x()) + 2; ++x) {
            was += before(x, y);
            now += g(x, y);
        }
    const double glaze = was > 0.0 ? now / was : 0.0;
    double bloom = -1.0;
    QRect bloomCrop;
    if (wetInWet) {
        const QPointF b = screen_point(painter, kStrokeX0, kBloomY + 0.35 * 2.0 * dabSize);
        const int half = int(std::lround(1.6 * dabSize * zoom));
        bloom = bloom_share(DensityMap(bloomed, bare), x0, x1, int(std::lround(b.y())), half);
        bloomCrop = QRect(int(s0.x()), int(b.y()) - 2 * half, int(s1.x() - s0.x()), 4 * half);
    }

    std::printf("look %-20s %-6s zoom %.3f width %.1f px | wet: bands %.3f | dried: rim %.2f grain %.3f "
                "outline %.2f px density %.3f | glaze %.2f | bloom %.2f | waits: %lld steps of %lld passes "
                "in %.1f s, glaze %lld steps in %.1f s, bloom %lld steps in %.1f s\n",
                c.preset, c.engine, zoom, d.width, w.bands, d.rim, d.grain, d.outline, d.middle, glaze, bloom,
                (long long)look.steps, (long long)look.passes, double(look.ms) / 1000.0,
                (long long)glazeWait.steps, double(glazeWait.ms) / 1000.0, (long long)bloomWait.steps,
                double(bloomWait.ms) / 1000.0);
    std::fflush(stdout);
    const QRect crop(int(s0.x()) - 10, yc - 40, int(s1.x() - s0.x()) + 20, 80);
    const QRect crossCrop(
        int(cross.x()) - 60, int(screen_point(painter, 0, kCrossY0).y()) - 10, 120,
        int(screen_point(painter, 0, kCrossY1).y() - screen_point(painter, 0, kCrossY0).y()) + 20);
    std::vector<QImage> crops{wet.copy(crop), dried.copy(crop), glazed.copy(crossCrop)};
    if (wetInWet)
        crops.push_back(bloomed.copy(bloomCrop));
    save_row(c, crops);
    // The sheet's cell: the dried stroke and the glaze across it, from a little before the crossing.
    save_sheet_cell(c, glazed.copy(QRect(int(cross.x()) - 160, yc - 60, 320, 120)));
    if (row == 0)
        window.grab().save(test_support::output_dir() + "/watercolour_look_window_" +
                           QString::fromStdString(case_name(c)) + "_whole.png");

    // The middle of a stroke broken by its preset's own texture (hair streaks, clumps, straying dabs)
    // holds dark streaks and clumps of its own, against which its rim is measured.
    const std::string preset = c.preset;
    const bool textured = preset == "Dry Brush" || preset == "Mottled Wash" || preset == "Wet-in-Wet Bloom";
    EXPECT_GT(d.middle, 0.02) << "the stroke is missing";
    EXPECT_GE(d.rim, textured ? 1.05 : 1.3) << "the dried rim is not darker than the middle";
    // A glaze is a thin layer by design: too little of it settles for all of a wash's grain.
    EXPECT_GE(d.grain, preset == "Glazing Brush" ? 0.12 : 0.15) << "no grain inside the stroke";
    // An outline wanders by a share of the stroke's width: a detail line, narrow, by fewer pixels.
    EXPECT_GE(d.outline, std::min(1.5, 0.05 * d.width)) << "the outline is a smooth tube";
    EXPECT_GE(glaze, 1.3) << "the crossing stroke does not glaze";
    EXPECT_LE(w.bands, 0.05) << "the wet stroke shows its dabs as bands";
    if (wetInWet) {
        // Along a third of the stroke at least: a backrun runs where the wet paint meets, not everywhere.
        EXPECT_GE(bloom, 0.35) << "no backrun edge where the second stroke met the wet first";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, WatercolourLookWindow, ::testing::ValuesIn([] {
                             std::vector<LookCase> cases;
                             for (const char* engine : kEngines)
                                 for (const char* preset : kPresets)
                                     cases.push_back({preset, engine});
                             return cases;
                         }()),
                         [](const ::testing::TestParamInfo<LookCase>& info) {
                             return case_name(info.param);
                         });

namespace {

// What a dried stroke looks like across its band on the screen, over columns x0..x1: the band of a
// column is its rows within `reach` of the centre row yc that the paint darkens visibly.
struct BandTraits {
    double width = 0.0;   // mean painted height, in screen pixels
    double density = 0.0; // mean density inside the band (the middle three fifths of each column's)
    double gaps = 0.0;    // share of the inside that is all but bare paper
    double grain = 0.0;   // coefficient of variation of the density inside
    double fringe = 0.0;  // share of the painted height that fades out faintly
    double outline = 0.0; // standard deviation of the band's edges, in screen pixels
};

BandTraits band_traits(const DensityMap& m, int x0, int x1, int yc, int reach)
{
    constexpr double kVisible = 0.01;
    struct Column {
        int x = 0, top = -1, bottom = -1;
    };
    std::vector<Column> columns;
    std::vector<double> tops, bottoms;
    BandTraits t;
    for (int x = x0; x <= x1; ++x) {
        Column c;
        c.x = x;
        for (int y = yc - reach; y <= yc + reach; ++y)
            if (m(x, y) > kVisible) {
                if (c.top < 0)
                    c.top = y;
                c.bottom = y;
            }
        if (c.top < 0)
            continue;
        columns.push_back(c);
        tops.push_back(double(c.top));
        bottoms.push_back(double(c.bottom));
        t.width += double(c.bottom - c.top + 1);
    }
    if (columns.empty())
        return t;
    t.width /= double(x1 - x0 + 1);
    t.outline = 0.5 * (deviation_of(tops) + deviation_of(bottoms));
    std::vector<double> inside;
    for (const Column& c : columns) {
        const int w = c.bottom - c.top + 1;
        for (int y = c.top + w / 5; y <= c.bottom - w / 5; ++y)
            inside.push_back(m(c.x, y));
    }
    t.density = mean_of(inside);
    t.grain = t.density > 0.0 ? deviation_of(inside) / t.density : 0.0;
    int bare = 0;
    for (double d : inside)
        bare += d < 0.25 * t.density ? 1 : 0;
    t.gaps = inside.empty() ? 0.0 : double(bare) / double(inside.size());
    std::vector<double> faint;
    for (const Column& c : columns) {
        int n = 0;
        for (int y = c.top; y <= c.bottom; ++y)
            n += m(c.x, y) < 0.5 * t.density ? 1 : 0;
        faint.push_back(double(n) / double(c.bottom - c.top + 1));
    }
    t.fringe = mean_of(faint);
    return t;
}

class WatercolourPresetNamesWindow : public EngineWindow {};

} // namespace

// The six shipped watercolour presets at the same sliders, each picked in the preset list and dragged
// once across the default artwork, left to flow and dried: side by side, each shows what its name says
// against Wet Wash's even stroke. A glaze is clearly fainter, a mottled wash clearly more mottled, a
// dry brush clearly broken by bare paper, a detail round clearly narrower, a wet-in-wet bloom clearly
// softer and more billowing at its edges.
TEST_P(WatercolourPresetNamesWindow, EachPresetsStrokeShowsItsName)
{
    const QString engine = QString::fromLatin1(GetParam());
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(open_maximized(window));
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(use_engine(painter, engine));
    QWidget* canvas = window.GetCanvasWidget();
    canvas->setFocus();
    const QImage bare = shot(canvas);
    float size = 0.0f;
    in_painter(window, [&](Painter* p) {
        size = p->GetBrushAquarellePaintWatercolor()->GetSizeParameter()->GetValue();
    });
    // One row of the artwork per preset, far enough apart for the widest stroke and its strays.
    const auto row_y = [](int i) { return 170.0 + 230.0 * i; };
    for (int i = 0; i < int(std::size(kPresets)); ++i) {
        int row = -1;
        ASSERT_NO_FATAL_FAILURE(pick_watercolour_preset(window, kPresets[i], &row, true));
        ASSERT_NO_FATAL_FAILURE(expect_preset_values(window, row, kPresets[i]));
        float now = 0.0f;
        in_painter(window, [&](Painter* p) {
            now = p->GetBrushAquarellePaintWatercolor()->GetSizeParameter()->GetValue();
        });
        // A preset leaves the tool's sliders alone.
        ASSERT_EQ(now, size) << kPresets[i];
        ASSERT_NO_FATAL_FAILURE(drag(canvas, painter, {kStrokeX0, row_y(i)}, {kStrokeX1, row_y(i)}));
    }
    WaitLog log;
    ASSERT_NO_FATAL_FAILURE(let_flow(window, painter, kLookSteps, kLookWaitMs, &log));
    ASSERT_NO_FATAL_FAILURE(dry_the_layer(window, painter));
    const QImage dried = shot(canvas);
    const DensityMap m(dried, bare);
    const QPointF s0 = screen_point(painter, kStrokeX0, 0.0), s1 = screen_point(painter, kStrokeX1, 0.0);
    const int x0 = int(s0.x() + 0.2 * (s1.x() - s0.x())), x1 = int(s1.x() - 0.2 * (s1.x() - s0.x()));
    const double zoom = (s1.x() - s0.x()) / (kStrokeX1 - kStrokeX0);
    const int reach = int(std::lround(0.45 * 230.0 * zoom));
    std::map<std::string, BandTraits> traits;
    for (int i = 0; i < int(std::size(kPresets)); ++i) {
        const int yc = int(std::lround(screen_point(painter, 0.0, row_y(i)).y()));
        const BandTraits t = band_traits(m, x0, x1, yc, reach);
        traits[kPresets[i]] = t;
        std::printf(
            "names %-17s %-6s width %5.1f px density %.3f gaps %.3f grain %.3f fringe %.3f outline %.2f px\n",
            kPresets[i], GetParam(), t.width, t.density, t.gaps, t.grain, t.fringe, t.outline);
    }
    std::printf("names %-6s waits: %lld steps of %lld passes in %.1f s\n", GetParam(), (long long)log.steps,
                (long long)log.passes, double(log.ms) / 1000.0);
    std::fflush(stdout);
    // The six strokes side by side, each with its name.
    const QPointF top = screen_point(painter, kStrokeX0, row_y(0) - 115.0),
                  bottom = screen_point(painter, kStrokeX1, row_y(int(std::size(kPresets)) - 1) + 115.0);
    QImage sheet = dried.copy(QRect(top.toPoint() - QPoint(10, 0), bottom.toPoint() + QPoint(10, 0)));
    {
        QPainter p(&sheet);
        for (int i = 0; i < int(std::size(kPresets)); ++i)
            p.drawText(4, int(screen_point(painter, 0.0, row_y(i) - 70.0).y() - top.y()),
                       QString::fromLatin1(kPresets[i]) + " (" + engine + ")");
    }
    sheet.save(test_support::output_dir() + "/watercolour_presets_names_window_" + engine + ".png");

    struct NameCase {
        const char* preset;
        const char* what;
        double BandTraits::*measure;
        double floor;     // Wet Wash's measure counts as at least this much
        double low, high; // the measure over Wet Wash's
    };
    const NameCase cases[] = {
        {"Glazing Brush", "density", &BandTraits::density, 0.0, 0.0, 0.6},
        {"Mottled Wash", "grain", &BandTraits::grain, 0.0, 1.3, 1e9},
        {"Dry Brush", "bare gaps", &BandTraits::gaps, 0.01, 4.0, 1e9},
        {"Detail Round", "width", &BandTraits::width, 0.0, 0.0, 0.6},
        {"Wet-in-Wet Bloom", "faint fringe", &BandTraits::fringe, 0.02, 1.3, 1e9},
        {"Wet-in-Wet Bloom", "outline", &BandTraits::outline, 0.0, 1.3, 1e9},
    };
    const BandTraits& wash = traits["Wet Wash"];
    EXPECT_GT(wash.density, 0.02) << "the wet wash is missing";
    EXPECT_LE(wash.gaps, 0.01) << "the wet wash leaves bare gaps";
    for (const NameCase& c : cases) {
        const double ratio = traits[c.preset].*c.measure / std::max({1e-9, c.floor, wash.*c.measure});
        EXPECT_GE(ratio, c.low) << c.preset << ": its " << c.what << " is too like Wet Wash's";
        EXPECT_LE(ratio, c.high) << c.preset << ": its " << c.what << " is too like Wet Wash's";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, WatercolourPresetNamesWindow, ::testing::Values("CPP", "SIMDMP"),
                         engine_name);

// A pen stroke from canvas point a to b at one pressure, through the tablet's events as a pen sends them,
// then the pointer leaves the canvas. The mean size of the dabs laid over the stroke's middle third.
void pen_stroke(MainWindow& window, QPointF a, QPointF b, qreal pressure, double* dabSize)
{
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    auto send = [canvas](QEvent::Type type, QPointF p, qreal pr, Qt::MouseButton button,
                         Qt::MouseButtons buttons) {
        QTabletEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), QTabletEvent::Stylus,
                       QTabletEvent::Pen, pr, 0, 0, 0, 0, 0, Qt::NoModifier, 1, button, buttons);
        QApplication::sendEvent(canvas, &e);
    };
    const QPointF from = screen_point(painter, a.x(), a.y()), to = screen_point(painter, b.x(), b.y());
    std::vector<double> sizes;
    send(QEvent::TabletPress, from, pressure, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(wait_passes(painter, 1));
    for (int i = 1; i <= kMovesPerStroke; ++i) {
        send(QEvent::TabletMove, from + (to - from) * (double(i) / kMovesPerStroke), pressure, Qt::NoButton,
             Qt::LeftButton);
        ASSERT_TRUE(wait_passes(painter, 1));
        if (3 * i >= kMovesPerStroke && 3 * i <= 2 * kMovesPerStroke) {
            in_painter(window, [&](Painter* p) {
                sizes.push_back(p->GetBrushAquarellePaintWatercolor()->GetDabSize());
            });
        }
    }
    *dabSize = mean_of(sizes);
    send(QEvent::TabletRelease, to, 0.0, Qt::LeftButton, Qt::NoButton);
    auto queued = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread([queued]() { queued->store(true); }, "");
    ASSERT_TRUE(wait_until([&]() { return queued->load() && painter->GetEventsBuffer().IsEmpty(); }, 60000));
    ASSERT_TRUE(wait_passes(painter, 6));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    ASSERT_TRUE(wait_passes(painter, 2));
}

// The round for details swells under a heavier pen, as a round brush pressed down does: its dabs under a
// heavy pen are clearly larger than under a light one, where the wash, whose size does not follow the pen,
// lays dabs of one size at both.
TEST(WatercolourPresetsWindow, DetailRoundWidensUnderAHeavierPen)
{
    test_support::clear_settings();
    {
        Settings settings;
        settings.setValue("tablet/high_precision", true);
        settings.sync();
    }
    tool_panels_test::install_shipped_brushes();
    init_tavrine_resources();
    if (GLSurfaceProvider::Instance().Count() == 0)
        GLSurfaceProvider::Instance().CreateSurfaces(1);
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(open_maximized(window));
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    canvas->setFocus();
    const QImage bare = shot(canvas);
    const QPointF s0 = screen_point(painter, kStrokeX0, 0.0), s1 = screen_point(painter, kStrokeX1, 0.0);
    const int x0 = int(s0.x() + 0.2 * (s1.x() - s0.x())), x1 = int(s1.x() - 0.2 * (s1.x() - s0.x()));
    struct PenCase {
        const char* preset;
        double light, heavy;       // canvas rows of the strokes
        double minRatio, maxRatio; // heavy dab size over light dab size
    };
    const PenCase cases[] = {{"Detail Round", 250.0, 550.0, 1.3, 10.0},
                             {"Wet Wash", 900.0, 1200.0, 0.87, 1.15}};
    for (const PenCase& pc : cases) {
        int row = -1;
        ASSERT_NO_FATAL_FAILURE(pick_watercolour_preset(window, pc.preset, &row, true));
        ASSERT_NO_FATAL_FAILURE(expect_preset_values(window, row, pc.preset));
        double lightDab = 0.0, heavyDab = 0.0;
        ASSERT_NO_FATAL_FAILURE(
            pen_stroke(window, {kStrokeX0, pc.light}, {kStrokeX1, pc.light}, 0.15, &lightDab));
        ASSERT_NO_FATAL_FAILURE(
            pen_stroke(window, {kStrokeX0, pc.heavy}, {kStrokeX1, pc.heavy}, 1.0, &heavyDab));
        const QImage wet = shot(canvas);
        const DensityMap m(wet, bare);
        const auto row_of = [&](double y) { return int(std::lround(screen_point(painter, 0.0, y).y())); };
        const StrokeTraits light = measure_stroke(m, x0, x1, row_of(pc.light), 4.0);
        const StrokeTraits heavy = measure_stroke(m, x0, x1, row_of(pc.heavy), 4.0);
        const double ratio = lightDab > 0.0 ? heavyDab / lightDab : 0.0;
        std::printf("pen %-14s dabs light %.1f heavy %.1f (%.2f); seen width light %.1f px heavy %.1f px\n",
                    pc.preset, lightDab, heavyDab, ratio, light.width, heavy.width);
        std::fflush(stdout);
        EXPECT_GT(light.middle, 0.02) << pc.preset << ": the light stroke is missing";
        if (pc.minRatio > 1.0) {
            // The larger dabs show: the stroke a user sees is wider too.
            EXPECT_GE(heavy.width, 1.2 * light.width) << pc.preset << ": the heavy stroke is not the wider";
        }
        EXPECT_GE(ratio, pc.minRatio) << pc.preset << ": the heavier pen does not enlarge the dabs";
        EXPECT_LE(ratio, pc.maxRatio) << pc.preset << ": the pen changes a size that should not follow it";
    }
    shot(canvas).save(test_support::output_dir() + "/watercolour_pen_pressure_window.png");
}

namespace {

// The inside of a dried horizontal stroke at 100 %, screen columns x0..x1 around centre row yc: the
// middle three fifths of each column's painted rows.
struct GrainLook {
    double density = 0.0; // mean density inside
    double fine = 0.0;    // the density's departure from its mean over 9 x 9 pixels, over the mean
    double specks = 0.0;  // share of the inside that is all but bare paper
};

GrainLook grain_look(const DensityMap& m, int x0, int x1, int yc, int reach)
{
    constexpr double kVisible = 0.01;
    std::vector<std::pair<int, int>> inside;
    for (int x = x0; x <= x1; ++x) {
        int top = -1, bottom = -1;
        for (int y = yc - reach; y <= yc + reach; ++y)
            if (m(x, y) > kVisible) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        if (top < 0)
            continue;
        const int w = bottom - top + 1;
        for (int y = top + w / 5; y <= bottom - w / 5; ++y)
            inside.emplace_back(x, y);
    }
    GrainLook g;
    if (inside.empty())
        return g;
    std::vector<double> values, departures;
    for (const auto& [x, y] : inside) {
        double local = 0.0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                local += m(x + dx, y + dy);
        values.push_back(m(x, y));
        departures.push_back(m(x, y) - local / 81.0);
    }
    g.density = mean_of(values);
    double s = 0.0;
    for (double d : departures)
        s += d * d;
    g.fine = g.density > 0.0 ? std::sqrt(s / double(departures.size())) / g.density : 0.0;
    int bare = 0;
    for (double d : values)
        bare += d < 0.25 * g.density ? 1 : 0;
    g.specks = double(bare) / double(values.size());
    return g;
}

class MottledWashWindow : public EngineWindow {};

} // namespace

// What a new user does to see the mottling: key 0 (100 %), a stroke of Mottled Wash, a stroke of Wet
// Wash below it at the same sliders, "Dry the Layer". The mottled stroke's inside is more mottled at
// the scale of a few pixels than the wash's, as the manual says. Its grain goes with each dab, and the
// many dabs over a spot fill most of each other's gaps: too few bare specks stay to judge (their share is
// printed).
TEST_P(MottledWashWindow, DriesMoreMottledThanWetWashAt100Percent)
{
    const QString engine = QString::fromLatin1(GetParam());
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(open_maximized(window));
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(use_engine(painter, engine));
    QWidget* canvas = window.GetCanvasWidget();
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_0);
    ASSERT_TRUE(wait_until([&]() { return std::fabs(painter->GetViewport()->GetScale() - 1.0f) < 1e-4f; }))
        << "the view is not at 100 %";
    ASSERT_TRUE(wait_passes(painter, 3));
    const QImage bare = shot(canvas);
    // At 100 % a canvas pixel is a screen pixel: the canvas point under a screen point is that point
    // less where the canvas's corner is shown.
    const QPointF corner = screen_point(painter, 0.0, 0.0);
    ASSERT_NEAR(screen_point(painter, 100.0, 0.0).x() - corner.x(), 100.0, 1e-3);
    const QPointF centre(canvas->width() / 2.0, canvas->height() / 2.0);
    const double half = std::min(300.0, canvas->width() / 2.0 - 60.0);
    struct Stroke {
        const char* preset;
        double y; // screen row of the centre line
    };
    const Stroke strokes[] = {{"Mottled Wash", centre.y() - 130.0}, {"Wet Wash", centre.y() + 130.0}};
    for (const Stroke& s : strokes) {
        int row = -1;
        ASSERT_NO_FATAL_FAILURE(pick_watercolour_preset(window, s.preset, &row, true));
        canvas->setFocus();
        const QPointF a = QPointF(centre.x() - half, s.y) - corner,
                      b = QPointF(centre.x() + half, s.y) - corner;
        ASSERT_NO_FATAL_FAILURE(drag(canvas, painter, a, b));
    }
    ASSERT_NO_FATAL_FAILURE(let_flow(window, painter, kLookSteps, kLookWaitMs, nullptr));
    ASSERT_NO_FATAL_FAILURE(dry_the_layer(window, painter));
    const QImage dried = shot(canvas);
    const DensityMap m(dried, bare);
    const int x0 = int(centre.x() - 0.6 * half), x1 = int(centre.x() + 0.6 * half);
    std::map<std::string, GrainLook> looks;
    for (const Stroke& s : strokes) {
        const GrainLook g = grain_look(m, x0, x1, int(std::lround(s.y)), 110);
        looks[s.preset] = g;
        std::printf("mottling %-17s %-6s density %.3f fine %.3f specks %.4f\n", s.preset, GetParam(),
                    g.density, g.fine, g.specks);
    }
    std::fflush(stdout);
    dried
        .copy(QRect(QPoint(int(centre.x() - half - 40), int(centre.y() - 230)),
                    QPoint(int(centre.x() + half + 40), int(centre.y() + 230))))
        .save(test_support::output_dir() + "/mottled_wash_window_100_" + engine + ".png");
    const GrainLook &mottled = looks["Mottled Wash"], &wash = looks["Wet Wash"];
    EXPECT_GT(wash.density, 0.02) << "the wet wash is missing";
    EXPECT_GT(mottled.density, 0.02) << "the mottled wash is missing";
    EXPECT_GE(mottled.fine, 1.3 * wash.fine) << "its inside is as smooth at a small scale as Wet Wash's";
}

INSTANTIATE_TEST_SUITE_P(Shipped, MottledWashWindow, ::testing::Values("CPP", "SIMDMP"), engine_name);
