// Whether the shipped pencil and pastel presets paint what a painter expects of them, on both CPU
// engines: a pencil lays a clear graphite line and a pastel a strong, opaque-ish stroke, each broken by
// the paper's tooth (the paint sits on the paper's peaks, not in a pattern of the brush's own), without
// the speckle of a stroke that barely touches the paper; and a preset lays about as much on either
// engine. The marker and the acrylic round and flat lay a continuous band, not a string of dabs.
// Each tool writes one sheet per engine, the strokes shown over the paper's relief.

#include "brush_aquarelle_rig.h"
#include "core/random_generator.h"
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

using namespace aquarelle_brush_test;

namespace {

// One scene in every build, at the watercolour look's size.
constexpr float kDryLookScale = 0.5f;
// Jitter draws start from the same state in every case, whatever ran before in the process.
constexpr std::uint32_t kDryLookSeed = 20261218;
constexpr int kDryLookWidth = int(360 * kDryLookScale);
constexpr int kDryLookHeight = int(120 * kDryLookScale);
constexpr int kDryLookX0 = int(40 * kDryLookScale);
constexpr int kDryLookX1 = int(320 * kDryLookScale);
constexpr float kDryLookY = 60.0f * kDryLookScale;

struct DryLookCase {
    ToolId::Enum tool;
    const char* name;
    float size;         // the brush size the stroke is painted at
    double minCoverage; // mean opacity over the stroke's core
    double maxCoverage;
    double maxHoles; // share of the core the paint leaves bare
};

struct DryLookMeasures {
    double coverage = 0.0;
    double holes = 0.0;
    double paperCorrelation = 0.0; // of the paint's opacity with the paper's height, over the core
};

QString drylook_shipped_folder(const QString& category)
{
    return test_support::source_path("resources/install/Brushes/") + category;
}

QString drylook_paper_path()
{
    return test_support::source_path("resources/install/Papers/Aquarelle.png");
}

const char* drylook_engine_label(EngineType::Enum engine)
{
    return engine == EngineType::CPP ? "plain" : "simd";
}

// The paper's height of a canvas pixel, 0 (valley) to 1 (peak), as the brushes read it.
float drylook_paper_height(const FluidEngine& e, const EngineByteLayer& paper, int x, int y)
{
    const std::int64_t c = std::int64_t(y + e.mBorder[2]) * e.mGridWidth + x + e.mBorder[0];
    return (paper.Get(c) + 128.0f) / 255.0f;
}

// Over the middle 60 % of the stroke's length and the middle half of its painted width in each column.
DryLookMeasures drylook_measure(const Rig& rig)
{
    DryLookMeasures m;
    FluidEngine& e = rig.Engine();
    const EngineByteLayer paper = engine_byte_layer(&e, FluidEngine_LayerType::Paper, 0);
    const Image& rendered = rig.rendered;
    const unsigned char* px = rendered.GetPixels();
    const auto alpha = [&](int x, int y) {
        return px[(std::int64_t(y) * rendered.GetWidth() + x) * 4 + 3] / 255.0;
    };
    const int x0 = kDryLookX0 + (kDryLookX1 - kDryLookX0) / 5;
    const int x1 = kDryLookX1 - (kDryLookX1 - kDryLookX0) / 5;
    double sa = 0.0, sp = 0.0, saa = 0.0, spp = 0.0, sap = 0.0;
    std::int64_t n = 0, holes = 0;
    for (int x = x0; x <= x1; ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < rendered.GetHeight(); ++y)
            if (alpha(x, y) >= 8.0 / 255.0) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        if (top < 0)
            continue;
        const int w = bottom - top + 1;
        for (int y = top + w / 4; y <= bottom - w / 4; ++y) {
            const double a = alpha(x, y);
            const double p = paper ? double(drylook_paper_height(e, paper, x, y)) : 0.5;
            sa += a;
            sp += p;
            saa += a * a;
            spp += p * p;
            sap += a * p;
            holes += a < 0.1 ? 1 : 0;
            ++n;
        }
    }
    if (n == 0)
        return m;
    const double N = double(n);
    m.coverage = sa / N;
    m.holes = double(holes) / N;
    const double va = saa / N - m.coverage * m.coverage, vp = spp / N - (sp / N) * (sp / N);
    const double cov = sap / N - m.coverage * (sp / N);
    m.paperCorrelation = va > 1e-12 && vp > 1e-12 ? cov / std::sqrt(va * vp) : 0.0;
    return m;
}

// The rendered stroke multiplied over the paper's relief, as the canvas shows it.
QImage drylook_picture_on_paper(const Rig& rig)
{
    QImage out = rig.Picture();
    FluidEngine& e = rig.Engine();
    const EngineByteLayer paper = engine_byte_layer(&e, FluidEngine_LayerType::Paper, 0);
    if (!paper)
        return out;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const double shade = 0.88 + 0.12 * double(drylook_paper_height(e, paper, x, y));
            const QRgb c = out.pixel(x, y);
            out.setPixel(x, y, qRgb(int(qRed(c) * shade), int(qGreen(c) * shade), int(qBlue(c) * shade)));
        }
    return out;
}

// The stroke's luminance along its centre line, over white paper: per column, the mean over the rows
// within a quarter of the brush's radius of the line, across the middle 60 % of the stroke's length.
// Dabs that do not merge show as a wave in it (a darker rim at each dab, lighter paint between).
std::vector<double> drylook_centre_profile(const Rig& rig, float radius)
{
    const QImage picture = rig.Picture();
    const int x0 = kDryLookX0 + (kDryLookX1 - kDryLookX0) / 5;
    const int x1 = kDryLookX1 - (kDryLookX1 - kDryLookX0) / 5;
    const int half = std::max(1, int(radius * 0.25f));
    const int y0 = std::max(0, int(kDryLookY) - half),
              y1 = std::min(picture.height() - 1, int(kDryLookY) + half);
    std::vector<double> profile;
    for (int x = x0; x <= x1; ++x) {
        double sum = 0.0;
        for (int y = y0; y <= y1; ++y) {
            const QRgb c = picture.pixel(x, y);
            sum += (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255.0;
        }
        profile.push_back(sum / double(y1 - y0 + 1));
    }
    return profile;
}

struct DryLookStroke {
    DryLookMeasures measures;
    QImage picture;
    std::vector<double> centre;
};

DryLookStroke drylook_paint(const BrushPresetAquarelle& preset, ToolId::Enum tool, float size,
                            EngineType::Enum engine, float pace, float pressure = 0.8f, int stillPasses = 0)
{
    set_sampler_settings(0);
    thread_random_generator().Seed(kDryLookSeed);
    Rig rig(kDryLookWidth, kDryLookHeight, engine);
    rig.fluid.GetParams().mPaperFilename = drylook_paper_path().toStdString();
    rig.Engine().LoadPaper();
    BrushAquarellePaintInterface& brush = rig.Paint(tool);
    brush.GetSizeParameter()->SetValue(size);
    brush.SetBrushPreset(BrushAquarellePreset(preset));
    const int count = int(float(kDryLookX1 - kDryLookX0) / pace) + 1;
    const std::vector<PointerSample> samples =
        straight(float(kDryLookX0), kDryLookY, float(kDryLookX1), kDryLookY, count, pressure);
    if (stillPasses == 0) {
        rig.Stroke(brush, samples);
    } else {
        // The program's main loop passes come faster than the pointer's events: between two events
        // the brush sees passes with a still pointer (its lazy window catches up then).
        std::vector<PointerSample> held;
        for (const PointerSample& p : samples)
            for (int k = 0; k <= stillPasses; ++k)
                held.push_back(p);
        rig.Stroke(brush, held);
    }
    rig.Steps(50);
    rig.Engine().FastDry();
    rig.Steps(1);
    DryLookStroke s;
    s.measures = drylook_measure(rig);
    s.centre = drylook_centre_profile(rig, size);
    s.picture = drylook_picture_on_paper(rig);
    EXPECT_TRUE(rig.AllFinite(FluidEngine_LayerType::MidA));
    return s;
}

// One sheet per tool and engine: per preset its caption and its stroke at a slow and a fast pace.
void drylook_write_sheet(const QString& tool, EngineType::Enum engine,
                         const std::vector<std::pair<QString, std::pair<QImage, QImage>>>& rows)
{
    const int rowHeight = kDryLookHeight + 16;
    QImage sheet(2 * kDryLookWidth, int(rows.size()) * rowHeight, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int y = int(i) * rowHeight;
        p.drawText(4, y + 12, rows[i].first);
        p.drawImage(0, y + 16, rows[i].second.first);
        p.drawImage(kDryLookWidth, y + 16, rows[i].second.second);
    }
    p.end();
    const QDir out(test_support::test_output_path());
    out.mkpath(QStringLiteral("."));
    sheet.save(out.filePath(QStringLiteral("dry_media_") + tool + QStringLiteral("_") +
                            QString::fromLatin1(drylook_engine_label(engine)) + QStringLiteral(".png")));
}

class BrushAquarelleDryMediaStroke : public ::testing::TestWithParam<DryLookCase> {};

} // namespace

TEST_P(BrushAquarelleDryMediaStroke, ShippedPresetsLayAClearStrokeOnThePapersToothOnBothEngines)
{
    const DryLookCase& k = GetParam();
    const QString category = BrushPresetAquarelle::GetCategoryName(k.tool);
    const QDir folder(drylook_shipped_folder(category));
    const QStringList files =
        folder.entryList({QStringLiteral("*.tavrine-brush.png")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 2);
    std::map<EngineType::Enum, std::vector<std::pair<QString, std::pair<QImage, QImage>>>> sheets;
    const float size = k.size * kDryLookScale;
    const float slow = 8.0f * kDryLookScale, fast = 24.0f * kDryLookScale;
    for (const QString& file : files) {
        auto preset = std::make_shared<BrushPresetAquarelle>();
        QFile f(folder.filePath(file));
        QString error;
        ASSERT_TRUE(f.open(QIODevice::ReadOnly) && preset->Load(&f, &error)) << error.toStdString();
        std::map<EngineType::Enum, double> coverage;
        for (EngineType::Enum engine : {EngineType::CPP, EngineType::SIMDMP}) {
            const DryLookStroke s = drylook_paint(*preset, k.tool, size, engine, slow);
            const DryLookStroke q = drylook_paint(*preset, k.tool, size, engine, fast);
            const std::string what = file.toStdString() + " " + drylook_engine_label(engine);
            for (const DryLookMeasures& m : {s.measures, q.measures}) {
                std::printf("%-34s %-5s coverage %.3f holes %.3f paper correlation %.2f\n",
                            file.toUtf8().constData(), drylook_engine_label(engine), m.coverage, m.holes,
                            m.paperCorrelation);
                EXPECT_GE(m.coverage, k.minCoverage) << what << ": a faint stroke";
                EXPECT_LE(m.coverage, k.maxCoverage) << what << ": a flat band that hides the paper";
                EXPECT_LE(m.holes, k.maxHoles) << what << ": a speckled stroke";
                // The plain brush line takes the paper term off every dab, so the paint sits on the
                // peaks; the SIMD deposit takes the paper height off the summed line, so its grain is
                // the same relief the other way round. Either way the grain is the paper's.
                if (engine == EngineType::CPP)
                    EXPECT_GE(m.paperCorrelation, 0.3) << what << ": the grain does not follow the paper";
                else
                    EXPECT_LE(m.paperCorrelation, -0.2) << what << ": the grain does not follow the paper";
            }
            // A light touch lays a lighter line, never none.
            const DryLookStroke light = drylook_paint(*preset, k.tool, size, engine, slow, 0.35f);
            std::printf("%-34s %-5s light touch: coverage %.3f holes %.3f\n", file.toUtf8().constData(),
                        drylook_engine_label(engine), light.measures.coverage, light.measures.holes);
            EXPECT_GE(light.measures.coverage, 0.5 * k.minCoverage) << what << ": a light touch vanishes";
            EXPECT_LE(light.measures.coverage, s.measures.coverage + 0.05) << what;
            const double ratio = std::max(s.measures.coverage, q.measures.coverage) /
                                 std::max(1e-9, std::min(s.measures.coverage, q.measures.coverage));
            EXPECT_LE(ratio, 1.3) << what << ": the pace changes the stroke";
            coverage[engine] = 0.5 * (s.measures.coverage + q.measures.coverage);
            QString caption = file;
            caption.remove(QStringLiteral(".tavrine-brush.png"));
            caption += QStringLiteral(" (%1) %2")
                           .arg(QString::fromLatin1(drylook_engine_label(engine)))
                           .arg(coverage[engine], 0, 'f', 2);
            sheets[engine].push_back({caption, {s.picture, q.picture}});
        }
        std::fflush(stdout);
        // A user who switches engines sees the same brush.
        const double plain = coverage[EngineType::CPP], simd = coverage[EngineType::SIMDMP];
        EXPECT_LE(std::max(plain, simd) / std::max(1e-9, std::min(plain, simd)), 1.3) << file.toStdString();
    }
    for (const auto& [engine, rows] : sheets)
        drylook_write_sheet(category.toLower(), engine, rows);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, BrushAquarelleDryMediaStroke,
    ::testing::Values(DryLookCase{ToolId::AQUARELLE_PAINT_PENCIL, "Pencil", 12.0f, 0.5, 0.92, 0.25},
                      DryLookCase{ToolId::AQUARELLE_PAINT_PASTEL, "Pastel", 30.0f, 0.6, 0.95, 0.25}),
    [](const ::testing::TestParamInfo<DryLookCase>& info) { return std::string(info.param.name); });

namespace {

struct BeadLookCase {
    ToolId::Enum tool;
    const char* name;
    std::vector<const char*> presets; // those meant to lay a continuous stroke (not a scumble)
    float size;
    double maxWave; // the centre line's largest over its smallest luminance
};

class BrushAquarelleBeadLook : public ::testing::TestWithParam<BeadLookCase> {};

double drylook_wave(const std::vector<double>& profile)
{
    if (profile.empty())
        return 1e9;
    const auto [lo, hi] = std::minmax_element(profile.begin(), profile.end());
    return *hi / std::max(1e-9, *lo);
}

} // namespace

// A marker lays an even band and an acrylic brush a continuous stroke: along the stroke's centre line
// the paint must not rise and fall from dab to dab, neither at a slow pace nor at the pace of a quick
// mouse stroke (an event every 24 px with still passes between, as the main loop runs them).
TEST_P(BrushAquarelleBeadLook, ShippedPresetsLayAContinuousStrokeOnBothEngines)
{
    const BeadLookCase& k = GetParam();
    const QString category = BrushPresetAquarelle::GetCategoryName(k.tool);
    const QDir folder(drylook_shipped_folder(category));
    QStringList files;
    for (const char* name : k.presets)
        files << QString::fromLatin1(name) + QStringLiteral(".tavrine-brush.png");
    std::map<EngineType::Enum, std::vector<std::pair<QString, std::pair<QImage, QImage>>>> sheets;
    const float size = k.size * kDryLookScale;
    const float slow = 4.0f * kDryLookScale, fast = 24.0f * kDryLookScale;
    for (const QString& file : files) {
        auto preset = std::make_shared<BrushPresetAquarelle>();
        QFile f(folder.filePath(file));
        QString error;
        ASSERT_TRUE(f.open(QIODevice::ReadOnly) && preset->Load(&f, &error)) << error.toStdString();
        for (EngineType::Enum engine : {EngineType::CPP, EngineType::SIMDMP}) {
            const DryLookStroke s = drylook_paint(*preset, k.tool, size, engine, slow);
            // The quick stroke comes from a mouse: no pressure, the brush's own weight ramp.
            const DryLookStroke q = drylook_paint(*preset, k.tool, size, engine, fast, -1.0f, 2);
            const std::string what = file.toStdString() + " " + drylook_engine_label(engine);
            const double ws = drylook_wave(s.centre), wq = drylook_wave(q.centre);
            std::printf("%-34s %-5s centre line max/min: slow %.3f fast %.3f (coverage %.3f %.3f)\n",
                        file.toUtf8().constData(), drylook_engine_label(engine), ws, wq, s.measures.coverage,
                        q.measures.coverage);
            EXPECT_GE(s.measures.coverage, 0.8) << what << ": a faint stroke";
            EXPECT_GE(q.measures.coverage, 0.8) << what << ": a faint stroke";
            EXPECT_LE(ws, k.maxWave) << what << ": the slow stroke beads";
            EXPECT_LE(wq, k.maxWave) << what << ": the quick stroke beads";
            QString caption = file;
            caption.remove(QStringLiteral(".tavrine-brush.png"));
            caption += QStringLiteral(" (%1) slow %2, quick %3")
                           .arg(QString::fromLatin1(drylook_engine_label(engine)))
                           .arg(ws, 0, 'f', 2)
                           .arg(wq, 0, 'f', 2);
            sheets[engine].push_back({caption, {s.picture, q.picture}});
        }
        std::fflush(stdout);
    }
    for (const auto& [engine, rows] : sheets)
        drylook_write_sheet(QStringLiteral("continuity_") + category.toLower(), engine, rows);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, BrushAquarelleBeadLook,
    ::testing::Values(
        BeadLookCase{ToolId::AQUARELLE_PAINT_MARKER, "Marker", {"Felt Marker", "Chisel Marker"}, 30.0f, 1.1},
        BeadLookCase{
            ToolId::AQUARELLE_PAINT_ACRYLIC, "Acrylic", {"Acrylic Round", "Acrylic Flat"}, 30.0f, 1.1}),
    [](const ::testing::TestParamInfo<BeadLookCase>& info) { return std::string(info.param.name); });
