// Whether the shipped watercolour presets paint watercolour, on both CPU engines: a stroke across the
// real paper, left to flow and dried, is translucent, shows the paper's grain (darker in its hollows),
// dries with a darker rim, glazes darker under a second stroke and covers about as much at a slow and a
// fast pace; the two engines lay about the same amount. Each case writes its picture into a sheet per engine.

#include "brush_aquarelle_rig.h"
#include "core/random_generator.h"
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "shipped_preset.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

using namespace aquarelle_brush_test;

namespace {

// The scene the looks are judged in, drawn to the brush's size: a stroke across a canvas nine sizes wide
// and five high, a second stroke (the glaze) a size below it, at a slow and a fast pace (in pixels per
// main-loop pass). One scene per size in every build: the optimised build that users run is held to the
// looks the sanitizer build is, scene for scene (each measures the same to the last printed figure).
struct LookScene {
    explicit LookScene(float brushSize)
        : scale(brushSize / 40.0f), width(int(360 * scale)), height(int(200 * scale)), size(brushSize),
          strokeY(70.0f * scale), glazeY(110.0f * scale), strokeX0(int(40 * scale)),
          strokeX1(int(320 * scale)), slowPace(8.0f * scale), fastPace(24.0f * scale)
    {
    }
    // The middle three fifths of the stroke's length, where it is measured.
    int MiddleX0() const { return strokeX0 + (strokeX1 - strokeX0) / 5; }
    int MiddleX1() const { return strokeX1 - (strokeX1 - strokeX0) / 5; }
    // The pointer samples of a stroke across the scene at a pace.
    int Samples(float pace) const { return int(float(strokeX1 - strokeX0) / pace) + 1; }

    float scale;
    int width, height;
    float size;
    float strokeY, glazeY;
    int strokeX0, strokeX1;
    float slowPace, fastPace;
};

// Users paint the watercolour presets at the size on the tool's slider, which a new tool starts at: each
// preset's looks hold at that size, at twice it and at a smaller brush of 20 px, where a preset tuned to
// the larger sizes lost its look before (a dry brush's gaps closed on the plain engine).
struct LookSize {
    float timesDefault; // of the tool's default size, unless pixels is set
    const char* name;
    float pixels = 0.0f;
};
constexpr LookSize kLookSizes[] = {
    {1.0f, "DefaultSize"}, {2.0f, "TwiceTheDefaultSize"}, {0.0f, "TwentyPixels", 20.0f}};

float watercolour_default_size()
{
    static const float size = [] {
        Rig probe(64, 48);
        return probe.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR).GetSizeParameter()->GetValue();
    }();
    return size;
}

LookScene look_scene(const LookSize& s)
{
    return LookScene(s.pixels > 0.0f ? s.pixels : s.timesDefault * watercolour_default_size());
}

// The other paint tools' sheets and the dry media's looks keep the scene of a 20 px brush.
const LookScene& sheet_scene()
{
    static const LookScene scene(20.0f);
    return scene;
}

// Jitter draws start from the same state in every case, whatever ran before in the process.
constexpr std::uint32_t kLookSeed = 20261218;
constexpr int kFlowSteps = 600;

QString shipped_folder(const QString& category)
{
    return test_support::source_path("resources/install/Brushes/") + category;
}

QString default_paper_path()
{
    return test_support::source_path("resources/install/Papers/Aquarelle.png");
}

using test_support::load_shipped_preset;

double optical_density(QRgb c)
{
    const double lum = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
    return -std::log10(std::max(lum, 0.5) / 255.0);
}

// The stroke's measures over the middle 60 % of its length.
struct LookMeasures {
    double coverage = 0.0;
    double density = 0.0;
    double rim = 0.0;
    double grainCv = 0.0;
    double bandDensity = 0.0;      // mean density of the rows the glaze overlaps
    double paperCorrelation = 0.0; // of the interior's density with the paper's height
};

LookMeasures measure_stroke(const LookScene& scene, const Rig& rig, const QImage& picture)
{
    LookMeasures m;
    const Image& rendered = rig.rendered;
    FluidEngine& engine = rig.Engine();
    const EngineByteLayer paper = engine_byte_layer(&engine, FluidEngine_LayerType::Paper, 0);
    const auto height = [&](int x, int y) {
        if (!paper)
            return 0.5;
        const std::int64_t c =
            std::int64_t(y + engine.mBorder[2]) * engine.mGridWidth + x + engine.mBorder[0];
        return (double(paper.Get(c)) + 128.0) / 255.0;
    };
    double pSum = 0.0, pSquares = 0.0, odp = 0.0;
    const int x0 = scene.MiddleX0();
    const int x1 = scene.MiddleX1();
    const unsigned char* px = rendered.GetPixels();
    const auto alpha = [&](int x, int y) { return px[(std::int64_t(y) * rendered.GetWidth() + x) * 4 + 3]; };
    double alphaSum = 0.0, odSum = 0.0, odSquares = 0.0, rimSum = 0.0, bandSum = 0.0;
    std::int64_t inner = 0, band = 0;
    int rimColumns = 0;
    for (int x = x0; x <= x1; ++x) {
        // The stroke's edge as a painter sees it: where the paint, followed out from the centre line,
        // fades below a quarter of the centre's density. The faint fringe a stray dab leaves beyond it
        // is not the edge the rim is measured from.
        const int centre = int(scene.strokeY);
        const double edgeOd = 0.25 * optical_density(picture.pixel(x, centre));
        const auto painted = [&](int y) {
            return alpha(x, y) >= 8 && optical_density(picture.pixel(x, y)) >= edgeOd;
        };
        if (!painted(centre))
            continue;
        int top = centre, bottom = centre;
        while (top > 0 && painted(top - 1))
            --top;
        while (bottom < rendered.GetHeight() - 1 && painted(bottom + 1))
            ++bottom;
        const int w = bottom - top + 1;
        const int i0 = top + w / 4, i1 = bottom - w / 4;
        double columnOd = 0.0;
        int columnCount = 0;
        for (int y = i0; y <= i1; ++y) {
            const double od = optical_density(picture.pixel(x, y));
            alphaSum += alpha(x, y) / 255.0;
            odSum += od;
            odSquares += od * od;
            const double h = height(x, y);
            pSum += h;
            pSquares += h * h;
            odp += od * h;
            columnOd += od;
            ++columnCount;
            ++inner;
        }
        const int edge = std::max(3, w / 8);
        double topMax = 0.0, bottomMax = 0.0;
        for (int y = top; y < top + edge && y <= bottom; ++y)
            topMax = std::max(topMax, optical_density(picture.pixel(x, y)));
        for (int y = bottom; y > bottom - edge && y >= top; --y)
            bottomMax = std::max(bottomMax, optical_density(picture.pixel(x, y)));
        if (columnCount > 0 && columnOd > 1e-3 * columnCount) {
            rimSum += 0.5 * (topMax + bottomMax) / (columnOd / columnCount);
            ++rimColumns;
        }
        const int inset = int(10 * scene.scale);
        for (int y = int(scene.strokeY) + inset; y <= int(scene.glazeY) - inset; ++y) {
            bandSum += optical_density(picture.pixel(x, y));
            ++band;
        }
    }
    if (inner > 0) {
        m.coverage = alphaSum / double(inner);
        m.density = odSum / double(inner);
        const double variance = std::max(0.0, odSquares / double(inner) - m.density * m.density);
        m.grainCv = m.density > 0.0 ? std::sqrt(variance) / m.density : 0.0;
        const double pMean = pSum / double(inner);
        const double pVariance = pSquares / double(inner) - pMean * pMean;
        const double covariance = odp / double(inner) - m.density * pMean;
        m.paperCorrelation =
            variance > 1e-12 && pVariance > 1e-12 ? covariance / std::sqrt(variance * pVariance) : 0.0;
    }
    m.rim = rimColumns > 0 ? rimSum / rimColumns : 0.0;
    m.bandDensity = band > 0 ? bandSum / double(band) : 0.0;
    return m;
}

struct LookResult {
    LookMeasures first;
    double glaze = 0.0;
    QImage dry;
    QImage glazed;
    bool sane = false;
};

void flow_and_dry(Rig& rig)
{
    rig.Steps(kFlowSteps);
    rig.Engine().FastDry();
    rig.Steps(1);
}

LookResult paint_look_case(const LookScene& scene, const BrushPresetAquarelle& preset,
                           EngineType::Enum engine, float pace)
{
    set_sampler_settings(0);
    thread_random_generator().Seed(kLookSeed);
    Rig rig(scene.width, scene.height, engine);
    rig.fluid.GetParams().mPaperFilename = default_paper_path().toStdString();
    rig.Engine().LoadPaper();
    BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    brush.GetSizeParameter()->SetValue(scene.size);
    brush.SetBrushPreset(BrushAquarellePreset(preset));
    const int count = scene.Samples(pace);
    LookResult r;
    rig.Stroke(brush, straight(float(scene.strokeX0), scene.strokeY, float(scene.strokeX1), scene.strokeY,
                               count, -1.0f));
    flow_and_dry(rig);
    r.dry = rig.Picture();
    r.first = measure_stroke(scene, rig, r.dry);
    rig.Stroke(brush, straight(float(scene.strokeX0), scene.glazeY, float(scene.strokeX1), scene.glazeY,
                               count, -1.0f));
    flow_and_dry(rig);
    r.glazed = rig.Picture();
    const LookMeasures second = measure_stroke(scene, rig, r.glazed);
    r.glaze = r.first.bandDensity > 0.0 ? second.bandDensity / r.first.bandDensity : 0.0;
    r.sane = rig.AllFinite(FluidEngine_LayerType::MidA) && rig.AllFinite(FluidEngine_LayerType::DensA) &&
             rig.Sum(FluidEngine_LayerType::Mass) == 0.0;
    return r;
}

const char* engine_label(EngineType::Enum engine)
{
    return engine == EngineType::CPP ? "plain" : "simd";
}

// A painter's sheet of a tool: per preset one row with, per engine, the dried stroke and the glazed
// pair. Each case writes its row (the cases may run in separate processes); the sheet is put together
// from every row written so far.
void write_sheet_row(const QString& tool, const QString& preset,
                     const std::map<EngineType::Enum, std::pair<QImage, QImage>>& engines,
                     const QString& caption = QStringLiteral("dried, then glazed by a second stroke"))
{
    const int width = engines.empty() ? 0 : engines.begin()->second.first.width();
    const int height = engines.empty() ? 0 : engines.begin()->second.first.height();
    QImage row(4 * width, height + 16, QImage::Format_RGB32);
    row.fill(Qt::white);
    QPainter p(&row);
    int column = 0;
    for (const auto& [engine, pictures] : engines) {
        const int x = column * 2 * width;
        p.drawImage(x, 16, pictures.first);
        p.drawImage(x + width, 16, pictures.second);
        p.drawText(x + 4, 12,
                   preset + QStringLiteral(" (") + QString::fromLatin1(engine_label(engine)) +
                       QStringLiteral("): ") + caption);
        ++column;
    }
    p.end();
    const QDir out(test_support::test_output_path());
    out.mkpath(QStringLiteral("."));
    const QString prefix = QStringLiteral("brush_presets_") + tool + QStringLiteral("_row_");
    row.save(out.filePath(prefix + preset + QStringLiteral(".png")));
    // The rows of every size written so far, each at its own height.
    std::vector<QImage> rows;
    int sheetWidth = 0, sheetHeight = 0;
    for (const QString& file : out.entryList({prefix + QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        rows.emplace_back(out.filePath(file));
        sheetWidth = std::max(sheetWidth, rows.back().width());
        sheetHeight += rows.back().height();
    }
    QImage sheet(sheetWidth, sheetHeight, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter s(&sheet);
    int y = 0;
    for (const QImage& r : rows) {
        s.drawImage(0, y, r);
        y += r.height();
    }
    s.end();
    sheet.save(out.filePath(QStringLiteral("brush_presets_") + tool + QStringLiteral("_sheet.png")));
}

QStringList shipped_watercolour_presets()
{
    return QDir(shipped_folder(QStringLiteral("Watercolor")))
        .entryList({QStringLiteral("*.tavrine-brush.png")}, QDir::Files, QDir::Name);
}

std::vector<std::string> shipped_watercolour_preset_names()
{
    std::vector<std::string> names;
    for (const QString& file : shipped_watercolour_presets())
        names.push_back(file.toStdString());
    return names;
}

// A picture's name for a preset painted at a size.
QString sized_name(const QString& preset, const LookScene& scene)
{
    return preset + QStringLiteral(" ") + QString::number(double(scene.size), 'g', 4) + QStringLiteral(" px");
}

class BrushAquarelleWatercolourLook : public ::testing::TestWithParam<std::tuple<std::string, LookSize>> {};
class BrushAquarelleWatercolourLookAtSize : public ::testing::TestWithParam<LookSize> {};

} // namespace

TEST(BrushAquarelleWatercolourLookSet, ToolShipsTheSixKindsOfWatercolourBrush)
{
    const QStringList files = shipped_watercolour_presets();
    for (const char* name :
         {"Wet Wash", "Dry Brush", "Glazing Brush", "Mottled Wash", "Detail Round", "Wet-in-Wet Bloom"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(name) + QStringLiteral(".tavrine-brush.png"))) << name;
}

TEST_P(BrushAquarelleWatercolourLook, StrokeIsTranslucentGrainedRimmedAndGlazesOnBothEngines)
{
    const QString file = QString::fromStdString(std::get<0>(GetParam()));
    const LookScene scene = look_scene(std::get<1>(GetParam()));
    const auto preset =
        load_shipped_preset(QDir(shipped_folder(QStringLiteral("Watercolor"))).filePath(file));
    ASSERT_TRUE(preset);
    std::map<EngineType::Enum, double> meanCoverage;
    std::map<EngineType::Enum, std::pair<QImage, QImage>> pictures;
    // A dry brush's broken hair streaks, with bare paper between them, are its own variation: they
    // vary the stroke more than the paper's grain does, and take a share of it.
    const bool dryBrush = file.startsWith(QStringLiteral("Dry Brush"));
    // A detail round's line is narrow: its dried rims reach into the middle half the checks read, and
    // take a share of the variation there.
    const bool detail = file.startsWith(QStringLiteral("Detail Round"));
    // A glaze is a thin layer by design: it covers less, and too little of it settles for all of its
    // grain to follow the paper's hollows.
    const bool glaze = file.startsWith(QStringLiteral("Glazing"));
    // A brush whose size follows the pressure starts every stroke small (the simulated pressure of a
    // mouse stroke rises over its first passes), and a short fast stroke is little else.
    const bool pressureSize = preset->GetParams().pressure_size_influence > 0.0;
    for (EngineType::Enum engine : {EngineType::CPP, EngineType::SIMDMP}) {
        std::map<float, LookResult> paces;
        for (float pace : {scene.slowPace, scene.fastPace}) {
            const LookResult r = paint_look_case(scene, *preset, engine, pace);
            paces[pace] = r;
            SCOPED_TRACE(file.toStdString() + " size " + std::to_string(scene.size) + " " +
                         engine_label(engine) + " " + std::to_string(pace) + " px/pass");
            std::printf(
                "%-36s %5.1f px %-5s %4.1f px/pass: coverage %.3f OD %.3f rim %.2f CV %.3f glaze %.2f "
                "paper %.2f\n",
                file.toUtf8().constData(), double(scene.size), engine_label(engine), double(pace),
                r.first.coverage, r.first.density, r.first.rim, r.first.grainCv, r.glaze,
                r.first.paperCorrelation);
            std::fflush(stdout);
            EXPECT_TRUE(r.sane);
            EXPECT_GE(r.first.coverage, glaze ? 0.10 : 0.20);
            EXPECT_LE(r.first.coverage, 0.70);
            EXPECT_GE(r.first.rim, 1.25);
            EXPECT_GE(r.first.grainCv, 0.04);
            EXPECT_LE(r.first.grainCv, dryBrush ? 0.45 : 0.30);
            EXPECT_GE(r.glaze, 1.35);
            // The variation is the paper's: the pigment settles in its hollows as the wash dries. The
            // Detail Round's narrow line holds few grain cells, and its figure moves between -0.07 and
            // -0.12 with the seed and with how the stroke's last segment is walked out to its release.
            EXPECT_LE(r.first.paperCorrelation, dryBrush ? -0.1 : (detail ? -0.05 : (glaze ? -0.15 : -0.25)));
        }
        const LookResult& slow = paces[scene.slowPace];
        const LookResult& fast = paces[scene.fastPace];
        const double ratio = std::max(slow.first.coverage, fast.first.coverage) /
                             std::max(1e-9, std::min(slow.first.coverage, fast.first.coverage));
        EXPECT_LE(ratio, pressureSize ? 1.7 : (glaze ? 1.6 : 1.5)) << engine_label(engine);
        // A painter works at many paces: the engines are compared on both strokes.
        meanCoverage[engine] = 0.5 * (slow.first.coverage + fast.first.coverage);
        pictures[engine] = {slow.dry, slow.glazed};
    }
    // Switching engines must not make the paint vanish or flood.
    const double plain = meanCoverage[EngineType::CPP], simd = meanCoverage[EngineType::SIMDMP];
    EXPECT_LE(std::max(plain, simd) / std::max(1e-9, std::min(plain, simd)), 1.5);
    QString name = file;
    name.remove(QStringLiteral(".tavrine-brush.png"));
    write_sheet_row(QStringLiteral("watercolor"), sized_name(name, scene), pictures);
}

INSTANTIATE_TEST_SUITE_P(Shipped, BrushAquarelleWatercolourLook,
                         ::testing::Combine(::testing::ValuesIn(shipped_watercolour_preset_names()),
                                            ::testing::ValuesIn(kLookSizes)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, LookSize>>& info) {
                             QString name = QString::fromStdString(std::get<0>(info.param));
                             name.remove(QStringLiteral(".tavrine-brush.png"));
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
                             return name.toStdString() + "_" + std::get<1>(info.param).name;
                         });

namespace {

// The mean density of the rows a stroke along y covers over its middle, against the bare paper.
double band_density(const LookScene& scene, const QImage& picture, const QImage& bare, float y)
{
    const int x0 = scene.MiddleX0(), x1 = scene.MiddleX1();
    const int inset = int(6 * scene.scale);
    double sum = 0.0;
    int n = 0;
    for (int yy = int(y) - inset; yy <= int(y) + inset; ++yy)
        for (int x = x0; x <= x1; ++x) {
            sum += std::max(0.0, optical_density(picture.pixel(x, yy)) - optical_density(bare.pixel(x, yy)));
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}

// The densities after each of `layers` strokes of a preset laid on the same line, each dried first.
std::vector<double> stacked_densities(const LookScene& scene, const BrushPresetAquarelle& preset,
                                      EngineType::Enum engine, int layers, QImage* picture)
{
    set_sampler_settings(0);
    thread_random_generator().Seed(kLookSeed);
    Rig rig(scene.width, scene.height, engine);
    rig.fluid.GetParams().mPaperFilename = default_paper_path().toStdString();
    rig.Engine().LoadPaper();
    rig.Steps(1);
    const QImage bare = rig.Picture();
    BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    brush.GetSizeParameter()->SetValue(scene.size);
    brush.SetBrushPreset(BrushAquarellePreset(preset));
    const int count = scene.Samples(scene.slowPace);
    std::vector<double> densities;
    for (int i = 0; i < layers; ++i) {
        rig.Stroke(brush, straight(float(scene.strokeX0), scene.strokeY, float(scene.strokeX1), scene.strokeY,
                                   count, -1.0f));
        flow_and_dry(rig);
        *picture = rig.Picture();
        densities.push_back(band_density(scene, *picture, bare, scene.strokeY));
    }
    return densities;
}

} // namespace

// A glaze is a thin, transparent layer: one stroke of the glazing brush lays clearly less than one of the
// wet wash, and glazes laid over each other once dry darken the band layer by layer.
TEST_P(BrushAquarelleWatercolourLookAtSize, GlazingBrushLaysThinLayersThatDarkenByStacking)
{
    const LookScene scene = look_scene(GetParam());
    const QDir folder(shipped_folder(QStringLiteral("Watercolor")));
    const auto wash = load_shipped_preset(folder.filePath(QStringLiteral("Wet Wash.tavrine-brush.png")));
    const auto glaze =
        load_shipped_preset(folder.filePath(QStringLiteral("Glazing Brush.tavrine-brush.png")));
    ASSERT_TRUE(wash && glaze);
    std::map<EngineType::Enum, std::pair<QImage, QImage>> pictures;
    for (EngineType::Enum engine : {EngineType::CPP, EngineType::SIMDMP}) {
        QImage washPicture, glazePicture;
        const double washed = stacked_densities(scene, *wash, engine, 1, &washPicture)[0];
        const std::vector<double> glazes = stacked_densities(scene, *glaze, engine, 3, &glazePicture);
        std::printf("glaze %5.1f px %-5s: wash %.4f, glazes %.4f %.4f %.4f\n", double(scene.size),
                    engine_label(engine), washed, glazes[0], glazes[1], glazes[2]);
        std::fflush(stdout);
        EXPECT_GT(glazes[0], 0.01) << engine_label(engine) << ": the glaze is missing";
        EXPECT_LE(glazes[0], 0.75 * washed) << engine_label(engine) << ": the glaze is as thick as the wash";
        EXPECT_GE(glazes[1], 1.3 * glazes[0]) << engine_label(engine) << ": the second glaze does not darken";
        EXPECT_GE(glazes[2], 1.15 * glazes[1]) << engine_label(engine) << ": the third glaze does not darken";
        pictures[engine] = {washPicture, glazePicture};
    }
    write_sheet_row(QStringLiteral("watercolor_glaze"), sized_name(QStringLiteral("Glazing Brush"), scene),
                    pictures, QStringLiteral("wash; three glazes"));
}

namespace {

// The mean height of the painted band over the middle of the stroke.
double painted_width(const LookScene& scene, const Image& rendered)
{
    const int x0 = scene.MiddleX0();
    const int x1 = scene.MiddleX1();
    const unsigned char* px = rendered.GetPixels();
    double sum = 0.0;
    for (int x = x0; x <= x1; ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < rendered.GetHeight(); ++y)
            if (px[(std::int64_t(y) * rendered.GetWidth() + x) * 4 + 3] >= 8) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        sum += top < 0 ? 0.0 : double(bottom - top + 1);
    }
    return sum / double(x1 - x0 + 1);
}

// The wash's stroke dried on dry paper, or laid into a band of clean water twice its width.
double wash_width(const LookScene& scene, const BrushPresetAquarelle& preset, EngineType::Enum engine,
                  bool intoWater, QImage* picture)
{
    set_sampler_settings(0);
    thread_random_generator().Seed(kLookSeed);
    Rig rig(scene.width, scene.height, engine);
    rig.fluid.GetParams().mPaperFilename = default_paper_path().toStdString();
    rig.Engine().LoadPaper();
    const int count = scene.Samples(scene.slowPace);
    const auto line = straight(float(scene.strokeX0), scene.strokeY + 10 * scene.scale, float(scene.strokeX1),
                               scene.strokeY + 10 * scene.scale, count, -1.0f);
    if (intoWater) {
        rig.ApplyPreset(*rig.wet);
        rig.wet->GetSizeParameter()->SetValue(2.0f * scene.size);
        rig.Stroke(*rig.wet, line);
        rig.Steps(5);
    }
    BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    brush.GetSizeParameter()->SetValue(scene.size);
    brush.SetBrushPreset(BrushAquarellePreset(preset));
    rig.Stroke(brush, line);
    flow_and_dry(rig);
    *picture = rig.Picture();
    return painted_width(scene, rig.rendered);
}

} // namespace

TEST_P(BrushAquarelleWatercolourLookAtSize, WashLaidIntoWetPaperBloomsBeyondItsFootprint)
{
    const LookScene scene = look_scene(GetParam());
    const auto preset =
        load_shipped_preset(QDir(shipped_folder(QStringLiteral("Watercolor")))
                                .filePath(QStringLiteral("Wet-in-Wet Bloom.tavrine-brush.png")));
    ASSERT_TRUE(preset);
    std::map<EngineType::Enum, std::pair<QImage, QImage>> pictures;
    for (EngineType::Enum engine : {EngineType::CPP, EngineType::SIMDMP}) {
        QImage dryPicture, wetPicture;
        const double dry = wash_width(scene, *preset, engine, false, &dryPicture);
        const double wet = wash_width(scene, *preset, engine, true, &wetPicture);
        std::printf("bloom %5.1f px %-5s: width on dry paper %.1f px, into wet paper %.1f px (%.2f)\n",
                    double(scene.size), engine_label(engine), dry, wet, wet / std::max(dry, 1e-9));
        std::fflush(stdout);
        EXPECT_GT(dry, 0.0);
        EXPECT_GE(wet, 1.15 * dry) << engine_label(engine);
        pictures[engine] = {dryPicture, wetPicture};
    }
    write_sheet_row(QStringLiteral("watercolor_bloom"), sized_name(QStringLiteral("Wet-in-Wet Bloom"), scene),
                    pictures, QStringLiteral("on dry paper, then into clean water"));
}

namespace {

struct PaintToolCase {
    ToolId::Enum tool;
    const char* name;
};

class BrushAquarellePresetSheet : public ::testing::TestWithParam<PaintToolCase> {};

} // namespace

// Every shipped preset of the other paint tools, one stroke per engine, into the tool's sheet: the
// paint must show on both engines and stay finite.
TEST_P(BrushAquarellePresetSheet, EveryShippedPresetPaintsOnBothEngines)
{
    const LookScene& scene = sheet_scene();
    const ToolId::Enum tool = GetParam().tool;
    const QString category = BrushPresetAquarelle::GetCategoryName(tool);
    const QDir folder(shipped_folder(category));
    const QStringList files =
        folder.entryList({QStringLiteral("*.tavrine-brush.png")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 2);
    for (const QString& file : files) {
        const auto preset = load_shipped_preset(folder.filePath(file));
        ASSERT_TRUE(preset);
        std::map<EngineType::Enum, std::pair<QImage, QImage>> pictures;
        for (EngineType::Enum engine : {EngineType::CPP, EngineType::SIMDMP}) {
            set_sampler_settings(0);
            thread_random_generator().Seed(kLookSeed);
            Rig rig(scene.width, scene.height, engine);
            rig.fluid.GetParams().mPaperFilename = default_paper_path().toStdString();
            rig.Engine().LoadPaper();
            BrushAquarellePaintInterface& brush = rig.Paint(tool);
            brush.GetSizeParameter()->SetValue(scene.size / 2);
            brush.SetBrushPreset(BrushAquarellePreset(*preset));
            const int count = scene.Samples(scene.slowPace);
            rig.Stroke(brush, ramp_curve(float(scene.strokeX0), scene.strokeY,
                                         float(scene.strokeX1 - scene.strokeX0), 20 * scene.scale, 0.3f, 1.0f,
                                         count));
            rig.Steps(1);
            const QImage wet = rig.Picture();
            flow_and_dry(rig);
            const QImage dry = rig.Picture();
            const double laid = rig.Sum(FluidEngine_LayerType::MidA) + rig.Sum(FluidEngine_LayerType::DensA);
            std::printf("%-10s %-32s %-5s: pigment %.0f\n", category.toUtf8().constData(),
                        file.toUtf8().constData(), engine_label(engine), laid);
            std::fflush(stdout);
            EXPECT_GT(laid, 0.0) << file.toStdString() << " " << engine_label(engine);
            EXPECT_TRUE(rig.AllFinite(FluidEngine_LayerType::MidA));
            pictures[engine] = {wet, dry};
        }
        QString name = file;
        name.remove(QStringLiteral(".tavrine-brush.png"));
        write_sheet_row(category.toLower(), name, pictures, QStringLiteral("as painted, then dried"));
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, BrushAquarellePresetSheet,
                         ::testing::Values(PaintToolCase{ToolId::AQUARELLE_PAINT_ACRYLIC, "Acrylic"},
                                           PaintToolCase{ToolId::AQUARELLE_PAINT_INK, "Ink"},
                                           PaintToolCase{ToolId::AQUARELLE_PAINT_PENCIL, "Pencil"},
                                           PaintToolCase{ToolId::AQUARELLE_PAINT_PASTEL, "Pastel"},
                                           PaintToolCase{ToolId::AQUARELLE_PAINT_MARKER, "Marker"},
                                           PaintToolCase{ToolId::AQUARELLE_PAINT_AIRBRUSH, "Airbrush"}),
                         [](const ::testing::TestParamInfo<PaintToolCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// Mean coverage of the rows around a stroke along its middle: the same box on both engines, so a
// faint stroke counts as faint rather than as a narrower footprint.
double dry_media_box_coverage(const LookScene& scene, const Image& rendered, float y)
{
    const int x0 = scene.MiddleX0(), x1 = scene.MiddleX1();
    const int y0 = std::max(0, int(y - 40 * scene.scale)),
              y1 = std::min(rendered.GetHeight() - 1, int(y + 35 * scene.scale));
    const unsigned char* px = rendered.GetPixels();
    double sum = 0.0;
    for (int yy = y0; yy <= y1; ++yy)
        for (int x = x0; x <= x1; ++x)
            sum += px[(std::int64_t(yy) * rendered.GetWidth() + x) * 4 + 3] / 255.0;
    return sum / (double(x1 - x0 + 1) * double(y1 - y0 + 1));
}

class BrushAquarelleDryMediaLook : public ::testing::TestWithParam<PaintToolCase> {};

} // namespace

// The shipped pencil, pastel and airbrush presets look like the same brush on both CPU engines: a
// straight stroke at even pressure and a ramped curve, dried, cover the same rows within a factor of 2
// (the SIMD deposit takes the faintest dots of a speckled tip whatever the calibration), and neither
// engine lets the stroke vanish or flood. One sheet per tool shows both engines side by side.
TEST_P(BrushAquarelleDryMediaLook, ShippedPresetsLookAlikeOnBothEngines)
{
    const LookScene& scene = sheet_scene();
    const ToolId::Enum tool = GetParam().tool;
    const QString category = BrushPresetAquarelle::GetCategoryName(tool);
    const QDir folder(shipped_folder(category));
    const QStringList files =
        folder.entryList({QStringLiteral("*.tavrine-brush.png")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 2);
    for (const QString& file : files) {
        const auto preset = load_shipped_preset(folder.filePath(file));
        ASSERT_TRUE(preset);
        std::map<EngineType::Enum, std::pair<QImage, QImage>> pictures;
        std::map<EngineType::Enum, std::pair<double, double>> coverage;
        for (EngineType::Enum engine : {EngineType::CPP, EngineType::SIMDMP}) {
            set_sampler_settings(0);
            thread_random_generator().Seed(kLookSeed);
            Rig rig(scene.width, scene.height, engine);
            rig.fluid.GetParams().mPaperFilename = default_paper_path().toStdString();
            rig.Engine().LoadPaper();
            BrushAquarellePaintInterface& brush = rig.Paint(tool);
            brush.GetSizeParameter()->SetValue(scene.size / 2);
            brush.SetBrushPreset(BrushAquarellePreset(*preset));
            const int count = scene.Samples(scene.slowPace);
            rig.Stroke(brush, straight(float(scene.strokeX0), scene.strokeY, float(scene.strokeX1),
                                       scene.strokeY, count, 0.8f));
            flow_and_dry(rig);
            const QImage first = rig.Picture();
            const double even = dry_media_box_coverage(scene, rig.rendered, scene.strokeY);
            rig.Stroke(brush, ramp_curve(float(scene.strokeX0), scene.glazeY + 20 * scene.scale,
                                         float(scene.strokeX1 - scene.strokeX0), -20 * scene.scale, 0.3f,
                                         1.0f, count));
            flow_and_dry(rig);
            // The two strokes' boxes do not meet.
            const double ramped =
                dry_media_box_coverage(scene, rig.rendered, scene.glazeY + 10 * scene.scale);
            coverage[engine] = {even, ramped};
            pictures[engine] = {first, rig.Picture()};
            std::printf("%-10s %-32s %-5s: coverage even %.4f, ramped %.4f\n", category.toUtf8().constData(),
                        file.toUtf8().constData(), engine_label(engine), even, ramped);
            std::fflush(stdout);
            EXPECT_TRUE(rig.AllFinite(FluidEngine_LayerType::MidA));
        }
        const std::string what = file.toStdString();
        for (const auto& [engine, c] : coverage) {
            for (double v : {c.first, c.second}) {
                EXPECT_GT(v, 0.008) << what << " " << engine_label(engine) << ": the stroke vanishes";
                EXPECT_LT(v, 0.6) << what << " " << engine_label(engine) << ": the stroke floods";
            }
        }
        const auto ratio = [](double a, double b) { return std::max(a, b) / std::max(1e-9, std::min(a, b)); };
        EXPECT_LE(ratio(coverage[EngineType::CPP].first, coverage[EngineType::SIMDMP].first), 2.0) << what;
        EXPECT_LE(ratio(coverage[EngineType::CPP].second, coverage[EngineType::SIMDMP].second), 2.0) << what;
        QString name = file;
        name.remove(QStringLiteral(".tavrine-brush.png"));
        write_sheet_row(QStringLiteral("dry_look_") + category.toLower(), name, pictures,
                        QStringLiteral("even stroke, then a ramped curve"));
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, BrushAquarelleDryMediaLook,
                         ::testing::Values(PaintToolCase{ToolId::AQUARELLE_PAINT_PENCIL, "Pencil"},
                                           PaintToolCase{ToolId::AQUARELLE_PAINT_PASTEL, "Pastel"},
                                           PaintToolCase{ToolId::AQUARELLE_PAINT_AIRBRUSH, "Airbrush"}),
                         [](const ::testing::TestParamInfo<PaintToolCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// What a dried stroke of a preset looks like across its band, over the middle of its length.
struct BandLook {
    double width = 0.0;    // mean painted height of the columns, in pixels
    double coverage = 0.0; // mean density inside the band
    double gaps = 0.0;     // share of the band's inside that is all but bare paper
    double grain = 0.0;    // coefficient of variation of the density inside the band
    double fringe = 0.0;   // share of the painted height that fades out faintly at the edges
    double outline = 0.0;  // standard deviation of the edges' rows, in pixels
};

BandLook band_look(const LookScene& scene, const QImage& picture, const QImage& bare, const Image& rendered)
{
    const int x0 = scene.MiddleX0(), x1 = scene.MiddleX1();
    const unsigned char* px = rendered.GetPixels();
    const auto alpha = [&](int x, int y) { return px[(std::int64_t(y) * rendered.GetWidth() + x) * 4 + 3]; };
    const auto density = [&](int x, int y) {
        return std::max(0.0, optical_density(picture.pixel(x, y)) - optical_density(bare.pixel(x, y)));
    };
    struct Column {
        int top = -1, bottom = -1;
    };
    std::vector<Column> columns;
    double widthSum = 0.0;
    for (int x = x0; x <= x1; ++x) {
        Column c;
        for (int y = 0; y < rendered.GetHeight(); ++y)
            if (alpha(x, y) >= 8) {
                if (c.top < 0)
                    c.top = y;
                c.bottom = y;
            }
        widthSum += c.top < 0 ? 0.0 : double(c.bottom - c.top + 1);
        columns.push_back(c);
    }
    BandLook look;
    look.width = widthSum / double(columns.size());
    {
        double t = 0.0, tt = 0.0, b = 0.0, bb = 0.0;
        int n = 0;
        for (const Column& c : columns)
            if (c.top >= 0) {
                t += c.top;
                tt += double(c.top) * c.top;
                b += c.bottom;
                bb += double(c.bottom) * c.bottom;
                ++n;
            }
        if (n > 0)
            look.outline = 0.5 * (std::sqrt(std::max(0.0, tt / n - (t / n) * (t / n))) +
                                  std::sqrt(std::max(0.0, bb / n - (b / n) * (b / n))));
    }
    // The band's inside: the middle three fifths of each column's painted height.
    std::vector<double> inside;
    for (int i = 0; i < int(columns.size()); ++i) {
        const Column& c = columns[std::size_t(i)];
        if (c.top < 0)
            continue;
        const int w = c.bottom - c.top + 1;
        for (int y = c.top + w / 5; y <= c.bottom - w / 5; ++y)
            inside.push_back(density(x0 + i, y));
    }
    if (inside.empty())
        return look;
    double sum = 0.0, squares = 0.0;
    for (double d : inside) {
        sum += d;
        squares += d * d;
    }
    const double mean = sum / double(inside.size());
    look.coverage = mean;
    look.grain =
        mean > 0.0 ? std::sqrt(std::max(0.0, squares / double(inside.size()) - mean * mean)) / mean : 0.0;
    std::int64_t bare_cells = 0;
    for (double d : inside)
        bare_cells += d < 0.25 * mean ? 1 : 0;
    look.gaps = double(bare_cells) / double(inside.size());
    double fringe = 0.0;
    int counted = 0;
    for (int i = 0; i < int(columns.size()); ++i) {
        const Column& c = columns[std::size_t(i)];
        if (c.top < 0)
            continue;
        int faint = 0;
        for (int y = c.top; y <= c.bottom; ++y) {
            const double d = density(x0 + i, y);
            faint += d > 0.0 && d < 0.5 * mean ? 1 : 0;
        }
        fringe += double(faint) / double(c.bottom - c.top + 1);
        ++counted;
    }
    look.fringe = counted > 0 ? fringe / counted : 0.0;
    return look;
}

BandLook paint_band(const LookScene& scene, const BrushPresetAquarelle& preset, EngineType::Enum engine,
                    QImage* picture)
{
    set_sampler_settings(0);
    thread_random_generator().Seed(kLookSeed);
    Rig rig(scene.width, scene.height, engine);
    rig.fluid.GetParams().mPaperFilename = default_paper_path().toStdString();
    rig.Engine().LoadPaper();
    rig.Steps(1);
    const QImage bare = rig.Picture();
    BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    brush.GetSizeParameter()->SetValue(scene.size);
    brush.SetBrushPreset(BrushAquarellePreset(preset));
    const int count = scene.Samples(scene.slowPace);
    rig.Stroke(brush, straight(float(scene.strokeX0), scene.strokeY, float(scene.strokeX1), scene.strokeY,
                               count, -1.0f));
    flow_and_dry(rig);
    *picture = rig.Picture();
    return band_look(scene, *picture, bare, rig.rendered);
}

} // namespace

// Each shipped watercolour preset paints what its name says with the same tool sliders: against a
// stroke of Wet Wash (an even wash without bare gaps), a glaze is clearly fainter, a mottled wash
// clearly more mottled, a dry brush clearly more broken by bare paper, a detail round clearly narrower
// and a wet-in-wet bloom clearly softer and more billowing at its edges. One sheet per engine shows the
// six strokes side by side.
TEST_P(BrushAquarelleWatercolourLookAtSize, EachPresetShowsWhatItsNameSays)
{
    const LookScene scene = look_scene(GetParam());
    struct NameCase {
        const char* preset;
        const char* what;
        double BandLook::*measure;
        double floor;     // Wet Wash's measure counts as at least this much
        double low, high; // the measure over Wet Wash's
    };
    const NameCase cases[] = {
        {"Wet Wash", "coverage", &BandLook::coverage, 0.0, 1.0, 1.0}, // the one the others are held against
        {"Glazing Brush", "coverage", &BandLook::coverage, 0.0, 0.0, 0.6},
        {"Mottled Wash", "grain", &BandLook::grain, 0.0, 1.35, 1e9},
        {"Dry Brush", "bare gaps", &BandLook::gaps, 0.01, 4.0, 1e9},
        {"Detail Round", "width", &BandLook::width, 0.0, 0.0, 0.6},
        {"Wet-in-Wet Bloom", "faint fringe", &BandLook::fringe, 0.02, 1.4, 1e9},
        {"Wet-in-Wet Bloom", "outline", &BandLook::outline, 0.0, 1.35, 1e9},
    };
    const QDir folder(shipped_folder(QStringLiteral("Watercolor")));
    for (EngineType::Enum engine : {EngineType::CPP, EngineType::SIMDMP}) {
        std::map<std::string, BandLook> looks;
        std::vector<QImage> pictures;
        std::vector<QString> names;
        for (const NameCase& c : cases) {
            if (looks.count(c.preset))
                continue;
            const auto preset =
                load_shipped_preset(folder.filePath(QString::fromLatin1(c.preset) + ".tavrine-brush.png"));
            ASSERT_TRUE(preset) << c.preset;
            QImage picture;
            const BandLook l = paint_band(scene, *preset, engine, &picture);
            looks[c.preset] = l;
            pictures.push_back(picture);
            names.push_back(QString::fromLatin1(c.preset));
            std::printf("name %-17s %5.1f px %-5s width %5.1f coverage %.3f gaps %.3f grain %.3f fringe %.3f "
                        "outline %.2f\n",
                        c.preset, double(scene.size), engine_label(engine), l.width, l.coverage, l.gaps,
                        l.grain, l.fringe, l.outline);
            std::fflush(stdout);
        }
        const BandLook& wash = looks["Wet Wash"];
        EXPECT_LE(wash.gaps, 0.01) << scene.size << " px " << engine_label(engine)
                                   << ": the wet wash leaves bare gaps";
        for (const NameCase& c : cases) {
            const double ratio = looks[c.preset].*c.measure / std::max({1e-9, c.floor, wash.*c.measure});
            EXPECT_GE(ratio, c.low) << c.preset << " " << scene.size << " px " << engine_label(engine) << ": "
                                    << c.what << " is too like Wet Wash's";
            EXPECT_LE(ratio, c.high) << c.preset << " " << scene.size << " px " << engine_label(engine)
                                     << ": " << c.what << " is too like Wet Wash's";
        }
        QImage sheet(scene.width, int(pictures.size()) * scene.height, QImage::Format_RGB32);
        QPainter p(&sheet);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            p.drawImage(0, int(i) * scene.height, pictures[i]);
            p.drawText(4, int(i) * scene.height + 12, names[i]);
        }
        p.end();
        QDir(test_support::test_output_path()).mkpath(QStringLiteral("."));
        sheet.save(QDir(test_support::test_output_path())
                       .filePath(QStringLiteral("brush_presets_watercolor_names_") +
                                 QString::fromLatin1(engine_label(engine)) + QStringLiteral("_") +
                                 QString::number(double(scene.size), 'g', 4) + QStringLiteral("px.png")));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BrushAquarelleWatercolourLookAtSize, ::testing::ValuesIn(kLookSizes),
                         [](const ::testing::TestParamInfo<LookSize>& info) {
                             return std::string(info.param.name);
                         });
