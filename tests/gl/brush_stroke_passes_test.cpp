// A stroke is one wash however the painter's passes cut it: the same pointer path, walked in a single
// pass or spread over the 30 passes of a one-second drag, leaves the same water and pigment right
// after its last dab, on the plain, SIMD and OpenGL engines, for every tool that lays lines. No
// simulation step runs between the passes, so only what the brush lays is compared.

#include "brush_aquarelle_rig.h"
#include "core/random_generator.h"
#include "painter/brushes/brush_preset_aquarelle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace aquarelle_brush_test;
using Layer = FluidEngine_LayerType;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 160;
constexpr float kX0 = 80.0f, kX1 = 560.0f, kY = 80.0f;
// A one-second drag at the painter's 33 ms loop.
constexpr int kDragPasses = 30;

std::shared_ptr<BrushPresetAquarelle> shipped_preset(const QString& category, const QString& name)
{
    auto preset = std::make_shared<BrushPresetAquarelle>();
    QFile file(test_support::source_path("resources/install/Brushes/") + category + "/" + name +
               ".tavrine-brush.png");
    QString error;
    if (!file.open(QIODevice::ReadOnly) || !preset->Load(&file, &error)) {
        ADD_FAILURE() << name.toStdString() << ": " << error.toStdString();
        return nullptr;
    }
    return preset;
}

// The canvas cells of a layer, row by row (what the GPU painted read back first).
std::vector<float> canvas_cells(FluidEngine& e, Layer::Enum type)
{
    e.FlushPendingPaint();
    const EngineFloatLayer l = engine_float_layer(&e, type, 2);
    std::vector<float> cells;
    cells.reserve(std::size_t(e.mWidth) * std::size_t(e.mHeight));
    for (int y = 0; y < e.mHeight; ++y)
        for (int x = 0; x < e.mWidth; ++x)
            cells.push_back(l[std::int64_t(y + e.mBorder[2]) * e.mGridWidth + x + e.mBorder[0]]);
    return cells;
}

struct Laid {
    std::vector<float> mass, densA, midA;
    int dabs = 0;
    bool engineOk = false;
};

// The pointer path from kX0 to kX1 along row kY: pressed at its start, then the pointer positions of
// `passes` passes evenly along it, each seen by one pass, the last one held for the passes that walk
// the window's last segment, then released. A mouse, as a new user paints.
Laid lay_stroke(EngineType::Enum engine, ToolId::Enum tool, const BrushAquarellePreset& preset, int passes)
{
    set_sampler_settings(0);
    thread_random_generator().Seed(20261229);
    Rig rig(kWidth, kHeight, engine);
    Laid r;
    r.engineOk = rig.manager->mEngineType.load() == engine;
    if (!r.engineOk)
        return r;
    rig.fluid.GetParams().mPaperFilename =
        test_support::source_path("resources/install/Papers/Aquarelle.png").toStdString();
    rig.Engine().LoadPaper();
    // The eraser takes off a watercolour stroke laid along the same path beforehand.
    if (tool == ToolId::AQUARELLE_ERASER) {
        BrushAquarelle& under = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        under.SetBrushPreset(BrushAquarellePreset(*shipped_preset("Watercolor", "Wet Wash")));
        rig.Stroke(under, straight(kX0, kY, kX1, kY, kDragPasses, -1.0f));
    }
    BrushAquarelle& brush = tool == ToolId::AQUARELLE_WET      ? static_cast<BrushAquarelle&>(*rig.wet)
                            : tool == ToolId::AQUARELLE_ERASER ? static_cast<BrushAquarelle&>(*rig.eraser)
                                                               : rig.Paint(tool);
    brush.SetBrushPreset(preset);
    std::vector<PointerSample> samples;
    // The press, and the two passes that fill the brush's window before it lays anything.
    for (int i = 0; i < 3; ++i)
        samples.push_back({kX0, kY, -1.0f, 33 * i});
    for (int i = 1; i <= passes; ++i)
        samples.push_back({kX0 + (kX1 - kX0) * float(i) / float(passes), kY, -1.0f, 33 * (i + 2)});
    for (int i = 0; i < 2; ++i)
        samples.push_back({kX1, kY, -1.0f, 33 * (passes + 3 + i)});
    rig.Stroke(brush, samples);
    r.dabs = brush.GetStrokeDabCount();
    r.mass = canvas_cells(rig.Engine(), Layer::Mass);
    r.densA = canvas_cells(rig.Engine(), Layer::DensA);
    r.midA = canvas_cells(rig.Engine(), Layer::MidA);
    return r;
}

// The largest cell difference of two layers over the larger of their largest values.
double worst_share(const std::vector<float>& a, const std::vector<float>& b, int* where = nullptr)
{
    float top = 0.0f, worst = 0.0f;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        top = std::max({top, std::fabs(a[i]), std::fabs(b[i])});
        const float d = std::fabs(a[i] - b[i]);
        if (d > worst) {
            worst = d;
            if (where)
                *where = int(i);
        }
    }
    return top > 0.0f ? double(worst) / double(top) : (worst > 0.0f ? 1.0 : 0.0);
}

// A layer along the stroke's centre row as a strip picture (value over the stroke's largest), so that
// the two deliveries can be looked at one above the other.
void save_profiles(const std::string& name,
                   const std::vector<std::pair<std::vector<float>, std::vector<float>>>& layers)
{
    const int rowH = 60;
    QImage out(kWidth, rowH * int(layers.size()), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    for (std::size_t k = 0; k < layers.size(); ++k) {
        const auto& a = layers[k].first;
        const auto& b = layers[k].second;
        float top = 0.0f;
        for (std::size_t i = 0; i < a.size(); ++i)
            top = std::max({top, a[i], b[i]});
        if (!(top > 0.0f))
            continue;
        const int y0 = int(k) * rowH + rowH - 4;
        for (int x = 0; x + 1 < kWidth; ++x) {
            const std::size_t c = std::size_t(kY) * kWidth + std::size_t(x);
            p.setPen(Qt::blue);
            p.drawLine(x, y0 - int(50 * a[c] / top), x + 1, y0 - int(50 * a[c + 1] / top));
            p.setPen(Qt::red);
            p.drawLine(x, y0 - int(50 * b[c] / top), x + 1, y0 - int(50 * b[c + 1] / top));
        }
    }
    p.end();
    out.save(test_support::output_dir() + "/stroke_passes_" + QString::fromStdString(name) + ".png");
}

struct PassCase {
    EngineType::Enum engine;
    const char* engineName;
    ToolId::Enum tool;
    const char* category;
    const char* preset;
    // The largest cell difference allowed, as a share of the stroke's largest deposit.
    double limit;
};

std::string case_name(const PassCase& c)
{
    std::string name = std::string(c.engineName) + "_" + c.preset;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

class StrokePasses : public ::testing::TestWithParam<PassCase> {};

} // namespace

TEST_P(StrokePasses, AStrokeLaysTheSameInOnePassAsInThirty)
{
    const PassCase pc = GetParam();
    const auto record = shipped_preset(QString::fromLatin1(pc.category), QString::fromLatin1(pc.preset));
    ASSERT_TRUE(record);
    BrushAquarellePreset preset(*record);
    // The random scatter, size and opacity of the dabs follow the draws, whose order the flushes
    // interleave: left out, the two deliveries lay the very same dabs.
    preset.GetParams().splat_scattering_jitter = 0.0;
    preset.GetParams().splat_size_jitter = 0.0;
    preset.GetParams().splat_opacity_jitter = 0.0;
    preset.GetParams().splat_rotation_jitter = 0.0;
    preset.GetParams().splat_spacing_jitter = 0.0;
    preset.GetParams().grain_random_splat = false;
    const Laid once = lay_stroke(pc.engine, pc.tool, preset, 1);
    ASSERT_TRUE(once.engineOk) << pc.engineName << " engine not available";
    const Laid spread = lay_stroke(pc.engine, pc.tool, preset, kDragPasses);
    ASSERT_EQ(once.dabs, spread.dabs);
    ASSERT_GT(once.dabs, 10);
    // The stroke laid (or, the eraser, took) something to compare.
    float top = 0.0f;
    for (const std::vector<float>* l : {&spread.mass, &spread.densA, &spread.midA})
        for (float v : *l)
            top = std::max(top, v);
    ASSERT_GT(top, 0.0f);
    int where = 0;
    const double mass = worst_share(once.mass, spread.mass, &where);
    const double wet = worst_share(once.densA, spread.densA);
    const double deposited = worst_share(once.midA, spread.midA);
    std::printf("%s %s: %d dabs; worst cell difference over the largest deposit: water %.3f (at %d, %d) wet "
                "pigment %.3f deposited pigment %.3f\n",
                pc.engineName, pc.preset, once.dabs, mass, where % kWidth, where / kWidth, wet, deposited);
    std::fflush(stdout);
    save_profiles(case_name(pc),
                  {{once.mass, spread.mass}, {once.densA, spread.densA}, {once.midA, spread.midA}});
    EXPECT_LE(mass, pc.limit) << "water";
    EXPECT_LE(wet, pc.limit) << "wet pigment";
    EXPECT_LE(deposited, pc.limit) << "deposited pigment";
}

INSTANTIATE_TEST_SUITE_P(
    Engines, StrokePasses, ::testing::ValuesIn([] {
        struct Engine {
            EngineType::Enum type;
            const char* name;
            double limit;
        };
        const Engine engines[] = {{EngineType::CPP, "plain", 0.05},
                                  {EngineType::SIMDMP, "simd", 0.05},
                                  {EngineType::OPENGL, "opengl", 0.05}};
        struct Tool {
            ToolId::Enum id;
            const char* category;
            const char* preset;
        };
        const Tool tools[] = {{ToolId::AQUARELLE_PAINT_WATERCOLOR, "Watercolor", "Wet Wash"},
                              {ToolId::AQUARELLE_PAINT_ACRYLIC, "Acrylic", "Acrylic Round"},
                              {ToolId::AQUARELLE_PAINT_INK, "Ink", "Ink Wash"},
                              {ToolId::AQUARELLE_PAINT_MARKER, "Marker", "Felt Marker"},
                              {ToolId::AQUARELLE_WET, "Wet", "Clean Water"},
                              {ToolId::AQUARELLE_ERASER, "Eraser", "Soft Eraser"}};
        std::vector<PassCase> cases;
        for (const Engine& e : engines)
            for (const Tool& t : tools)
                cases.push_back({e.type, e.name, t.id, t.category, t.preset, e.limit});
        return cases;
    }()),
    [](const ::testing::TestParamInfo<PassCase>& info) { return case_name(info.param); });
