// A stroke is one wash however the painter's passes cut it: the same pointer path, walked in a single
// pass or spread over the 5 or 30 passes of a one-second drag, leaves the same water and pigment right
// after its last dab, and the same wet layers once the fluid has flowed for 30 and for 90 steps, on the
// plain, SIMD and OpenGL engines, for every tool that lays lines. Each pass ends with the fluid's
// render-only update, as in the painter's loop while a brush draws: it moves nothing, and the steps
// after the stroke must not depend on how many of them there were.

#include "brush_aquarelle_rig.h"
#include "core/random_generator.h"
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "shipped_preset.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace aquarelle_brush_test;
using Layer = FluidEngine_LayerType;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 160;
constexpr float kX0 = 80.0f, kX1 = 560.0f, kY = 80.0f;
// A one-second drag at the painter's 33 ms loop, and a quicker one.
constexpr int kDragPasses = 30;
constexpr int kQuickPasses = 5;
// The fluid steps after the stroke at which the layers are compared: the first is right after its last
// dab; by 30 the wash has flowed and begun to dry, by 90 most of its water is gone.
constexpr int kComparedSteps[] = {0, 30, 90};
// The largest difference of the block means of a wash that flowed from deposits a few hundredths apart,
// and from deposits less than a thousandth apart, as a share of the layer's largest.
constexpr double kFlowedLimit = 0.2;
constexpr double kSameFlowedLimit = 0.002;

using test_support::shipped_preset;

struct Laid {
    // The fluid's state after each of kComparedSteps.
    std::vector<FluidCanvasState> states;
    int dabs = 0;
    bool engineOk = false;
};

// The pointer path from kX0 to kX1 along row kY: pressed at its start, then the pointer positions of
// `passes` passes evenly along it, each seen by one pass, the last one held for the passes that walk
// the window's last segment, then released. A mouse, as a new user paints. Each pass ends with the
// fluid's render-only update, as in the painter's loop.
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
    rig.renderEachPass = true;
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
    int stepped = 0;
    for (const int steps : kComparedSteps) {
        rig.Steps(steps - stepped);
        stepped = steps;
        r.states.emplace_back();
        rig.Engine().ExportCanvasState(r.states.back());
    }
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

// A layer of the state as it is compared: a colour channel carries its layer's amount (the colour of a
// cell without pigment means nothing), the others as they are; empty for a layer the engine lacks and
// for the paper and the stencils, which no stroke changes.
std::vector<float> compared_plane(const FluidCanvasState& state, int type)
{
    if (type == Layer::Paper || type == Layer::Stencils)
        return {};
    const bool wetColour = type >= Layer::DensR && type <= Layer::DensB;
    const bool settledColour = type >= Layer::MidR && type <= Layer::MidB;
    std::vector<float> plane = state.planes[type];
    if (!wetColour && !settledColour)
        return plane;
    const std::vector<float>& amount = state.planes[wetColour ? Layer::DensA : Layer::MidA];
    if (amount.size() != plane.size())
        return {};
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] *= amount[i];
    return plane;
}

// A plane as the means of its blocks of kBlock x kBlock cells, row by row.
constexpr int kBlock = 8;
std::vector<float> block_means(const std::vector<float>& plane)
{
    const int bw = (kWidth + kBlock - 1) / kBlock, bh = (kHeight + kBlock - 1) / kBlock;
    std::vector<float> means(std::size_t(bw) * std::size_t(bh), 0.0f);
    if (plane.size() != std::size_t(kWidth) * kHeight)
        return {};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            means[std::size_t(y / kBlock) * bw + std::size_t(x / kBlock)] +=
                plane[std::size_t(y) * kWidth + std::size_t(x)] / float(kBlock * kBlock);
    return means;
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
    // The largest cell difference allowed, as a share of the layer's largest value.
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

TEST_P(StrokePasses, AStrokeLaysAndFlowsTheSameInOneFiveOrThirtyPasses)
{
    const PassCase pc = GetParam();
    const auto record = shipped_preset(QString::fromLatin1(pc.category), QString::fromLatin1(pc.preset));
    ASSERT_TRUE(record);
    BrushAquarellePreset preset(*record);
    // The random scatter, size and opacity of the dabs follow the draws, whose order the flushes
    // interleave: left out, the deliveries lay the very same dabs.
    preset.GetParams().splat_scattering_jitter = 0.0;
    preset.GetParams().splat_size_jitter = 0.0;
    preset.GetParams().splat_opacity_jitter = 0.0;
    preset.GetParams().splat_rotation_jitter = 0.0;
    preset.GetParams().splat_spacing_jitter = 0.0;
    preset.GetParams().grain_random_splat = false;
    std::map<int, Laid> laid;
    for (const int passes : {1, kQuickPasses, kDragPasses}) {
        laid[passes] = lay_stroke(pc.engine, pc.tool, preset, passes);
        ASSERT_TRUE(laid[passes].engineOk) << pc.engineName << " engine not available";
    }
    const Laid& once = laid[1];
    ASSERT_GT(once.dabs, 10);
    // The stroke laid (or, the eraser, took) something to compare.
    float top = 0.0f;
    for (const Layer::Enum type : {Layer::Mass, Layer::DensA, Layer::MidA})
        for (float v : once.states[0].planes[type])
            top = std::max(top, v);
    ASSERT_GT(top, 0.0f);
    for (const int passes : {kQuickPasses, kDragPasses}) {
        SCOPED_TRACE(testing::Message() << "1 and " << passes << " passes");
        const Laid& spread = laid[passes];
        ASSERT_EQ(once.dabs, spread.dabs);
        // What the brush lays: the water and the pigment right after the last dab.
        const FluidCanvasState &a = once.states[0], &b = spread.states[0];
        int where = 0;
        const double mass = worst_share(a.planes[Layer::Mass], b.planes[Layer::Mass], &where);
        const double wet = worst_share(a.planes[Layer::DensA], b.planes[Layer::DensA]);
        const double deposited = worst_share(a.planes[Layer::MidA], b.planes[Layer::MidA]);
        std::printf("%s %s, 1 and %d passes: %d dabs; worst cell difference over the largest deposit: water "
                    "%.3f (at %d, %d) wet pigment %.3f deposited pigment %.3f\n",
                    pc.engineName, pc.preset, passes, once.dabs, mass, where % kWidth, where / kWidth, wet,
                    deposited);
        EXPECT_LE(mass, pc.limit) << "water";
        EXPECT_LE(wet, pc.limit) << "wet pigment";
        EXPECT_LE(deposited, pc.limit) << "deposited pigment";
        // The same deposit flows to the same bytes, every layer the fluid holds.
        double deposit = 0.0;
        for (int t = 0; t < Layer::kCount; ++t)
            deposit = std::max(deposit, worst_share(compared_plane(a, t), compared_plane(b, t)));
        const bool same = deposit == 0.0;
        // The plain and OpenGL deposits keep a share of a cell's water per line, so that different cuts
        // of the passes can leave cells a little apart, which the flow then carries from cell to cell:
        // those washes are compared as the eye sees them, by the means of small blocks of cells, and
        // the farther apart they were laid, the farther apart they may flow.
        const double flowedLimit =
            same ? 0.0 : (std::max({mass, wet, deposited}) < 0.001 ? kSameFlowedLimit : kFlowedLimit);
        for (std::size_t k = 1; k < std::size(kComparedSteps); ++k) {
            const FluidCanvasState &fa = once.states[k], &fb = spread.states[k];
            double worst = 0.0;
            int worstLayer = -1;
            for (int t = 0; t < Layer::kCount; ++t) {
                // The velocity of the flow is left to what it moves.
                if (!same && (t == Layer::U || t == Layer::V || t == Layer::Flow))
                    continue;
                std::vector<float> pa = compared_plane(fa, t), pb = compared_plane(fb, t);
                if (pa.empty())
                    continue;
                if (!same) {
                    pa = block_means(pa);
                    pb = block_means(pb);
                }
                const double share = worst_share(pa, pb);
                if (share >= worst) {
                    worst = share;
                    worstLayer = t;
                }
            }
            std::printf(
                "  %d steps after: worst difference of %s over the layer's largest: %.4f (layer %d)\n",
                kComparedSteps[k], same ? "the cells" : "block means", worst, worstLayer);
            if (passes == kDragPasses)
                save_profiles(case_name(pc) + "_" + std::to_string(kComparedSteps[k]) + "_steps",
                              {{fa.planes[Layer::Mass], fb.planes[Layer::Mass]},
                               {fa.planes[Layer::DensA], fb.planes[Layer::DensA]},
                               {fa.planes[Layer::MidA], fb.planes[Layer::MidA]}});
            EXPECT_LE(worst, flowedLimit) << kComparedSteps[k] << " steps after, layer " << worstLayer;
        }
        std::fflush(stdout);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StrokePasses, ::testing::ValuesIn([] {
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
                             const Tool tools[] = {
                                 {ToolId::AQUARELLE_PAINT_WATERCOLOR, "Watercolor", "Wet Wash"},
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
                         [](const ::testing::TestParamInfo<PassCase>& info) {
                             return case_name(info.param);
                         });
