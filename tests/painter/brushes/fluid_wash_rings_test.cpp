// A straight Wet Wash stroke on a CPU engine, as the brush lays it, left to flow: inside its outline
// it must stay one wash. The flow must not draw the outline of one dab where it met the next as a thin
// light or dark ridge, and it must keep the pigment it moves.

#include "brush_aquarelle_rig.h"
#include "core/random_generator.h"
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace aquarelle_brush_test;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 160;
constexpr float kStrokeY = 80.0f;
constexpr float kStrokeX0 = 40.0f, kStrokeX1 = 360.0f;
// The window's pace at 300 px/s: 10 px a pass of the painter's loop, one fluid step a pass.
constexpr float kPace = 10.0f;
// The thin ridges of the paper's grain in the window's shot measure 0.007 in optical density; the wash
// may show half as much again.
constexpr double kMaxRidge = 1.5 * 0.0071;

double optical_density(QRgb c)
{
    const double lum = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
    return -std::log10(std::max(lum, 0.5) / 255.0);
}

std::vector<double> blurred(const std::vector<double>& d, int w, int h, double sigma)
{
    const int r = int(std::ceil(3.0 * sigma));
    std::vector<double> k(std::size_t(2 * r + 1));
    double sum = 0.0;
    for (int i = -r; i <= r; ++i)
        sum += k[std::size_t(i + r)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& v : k)
        v /= sum;
    const auto at = [&](const std::vector<double>& v, int x, int y) {
        return v[std::size_t(std::clamp(y, 0, h - 1)) * std::size_t(w) +
                 std::size_t(std::clamp(x, 0, w - 1))];
    };
    std::vector<double> across(d.size()), out(d.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0.0;
            for (int i = -r; i <= r; ++i)
                a += k[std::size_t(i + r)] * at(d, x + i, y);
            across[std::size_t(y) * std::size_t(w) + std::size_t(x)] = a;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0.0;
            for (int i = -r; i <= r; ++i)
                a += k[std::size_t(i + r)] * at(across, x, y + i);
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] = a;
        }
    return out;
}

// The window test's measure of thin ridges: the 99th percentile of a difference of Gaussians of 1 and
// 2.5 px over the wash eroded 10 px from its outline (where its blurred paint is a quarter of the
// centre line's), in the middle of the stroke's length. The paint follows the paper's grain, as it
// should; the ridges of a dab's outline do not: `ridge` is what the same difference of the paper's
// heights does not explain (least squares), `raw` the whole.
struct Ridges {
    double ridge = 0.0, raw = 0.0;
    long pixels = 0;
};

Ridges ridges_of(const QImage& picture, const std::vector<double>& heights)
{
    const int w = picture.width(), h = picture.height();
    std::vector<double> od(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            od[std::size_t(y) * std::size_t(w) + std::size_t(x)] = optical_density(picture.pixel(x, y));
    const std::vector<double> fine = blurred(od, w, h, 1.0), coarse = blurred(od, w, h, 2.5);
    const std::vector<double> paperFine = blurred(heights, w, h, 1.0),
                              paperCoarse = blurred(heights, w, h, 2.5);
    const int x0 = 100, x1 = 300, yc = int(kStrokeY);
    double centre = 0.0;
    for (int x = x0; x <= x1; ++x)
        centre += coarse[std::size_t(yc) * std::size_t(w) + std::size_t(x)];
    centre /= double(x1 - x0 + 1);
    const auto painted = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h &&
               coarse[std::size_t(y) * std::size_t(w) + std::size_t(x)] > 0.25 * centre;
    };
    constexpr int kErode = 10;
    std::vector<double> wash, paper;
    for (int y = kErode; y < h - kErode; ++y)
        for (int x = x0; x <= x1; ++x) {
            bool all = true;
            for (int dy = -kErode; dy <= kErode && all; ++dy)
                all = painted(x - kErode, y + dy) && painted(x + kErode, y + dy) && painted(x, y + dy);
            for (int dx = -kErode; dx <= kErode && all; ++dx)
                all = painted(x + dx, y - kErode) && painted(x + dx, y + kErode);
            if (!all)
                continue;
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            wash.push_back(fine[i] - coarse[i]);
            paper.push_back(paperFine[i] - paperCoarse[i]);
        }
    Ridges r;
    r.pixels = long(wash.size());
    if (wash.empty())
        return r;
    double both = 0.0, squares = 0.0;
    for (std::size_t i = 0; i < wash.size(); ++i) {
        both += wash[i] * paper[i];
        squares += paper[i] * paper[i];
    }
    const double k = squares > 0.0 ? both / squares : 0.0;
    std::vector<double> raw, rest;
    for (std::size_t i = 0; i < wash.size(); ++i) {
        raw.push_back(std::fabs(wash[i]));
        rest.push_back(std::fabs(wash[i] - k * paper[i]));
    }
    const auto p99 = [](std::vector<double>& v) {
        const auto at = v.begin() + long(0.99 * double(v.size() - 1));
        std::nth_element(v.begin(), at, v.end());
        return *at;
    };
    r.raw = p99(raw);
    r.ridge = p99(rest);
    return r;
}

class FluidWashRings : public ::testing::TestWithParam<EngineType::Enum> {};

} // namespace

TEST_P(FluidWashRings, AFlowingWetWashKeepsItsPigmentAndDrawsNoRidgeWhereItsDabsMet)
{
    set_sampler_settings(0);
    thread_random_generator().Seed(20261230);
    const bool plain = GetParam() == EngineType::CPP;
    Rig rig(kWidth, kHeight, GetParam());
    rig.fluid.GetParams().mPaperFilename =
        test_support::source_path("resources/install/Papers/Aquarelle.png").toStdString();
    rig.Engine().LoadPaper();
    auto preset = std::make_shared<BrushPresetAquarelle>();
    QFile file(test_support::source_path("resources/install/Brushes/Watercolor/Wet Wash.tavrine-brush.png"));
    QString error;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly) && preset->Load(&file, &error)) << error.toStdString();
    BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    // The size the window's first stroke has at 100 %.
    brush.GetSizeParameter()->SetValue(31.0f);
    brush.SetBrushPreset(BrushAquarellePreset(*preset));

    // The stroke as the painter's loop lays it: a pass, then a step of the fluid.
    const int count = int((kStrokeX1 - kStrokeX0) / kPace) + 1;
    const std::vector<PointerSample> samples =
        straight(kStrokeX0, kStrokeY, kStrokeX1, kStrokeY, count, -1.0f);
    rig.MoveTo(samples.front());
    rig.mouse.Press(Coord2d<float>(samples.front().x, samples.front().y));
    brush.StartDrawing();
    brush.MousePress(rig.mouse);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        rig.MoveTo(samples[i]);
        rig.Pass(brush);
        rig.Steps(1);
    }
    brush.MouseRelease();
    for (int i = 0; i < 50 && brush.IsDrawing(); ++i) {
        rig.mouse.Refresh();
        rig.Pass(brush);
        rig.Steps(1);
    }

    // The paper's heights under the canvas (none on the SIMD engine, whose paper is not in bytes).
    std::vector<double> heights(std::size_t(kWidth) * std::size_t(kHeight), 0.0);
    FluidEngine& engine = rig.Engine();
    const EngineByteLayer paperLayer = engine_byte_layer(&engine, FluidEngine_LayerType::Paper, 0);
    if (paperLayer)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                heights[std::size_t(y) * std::size_t(kWidth) + std::size_t(x)] = double(paperLayer.Get(
                    std::int64_t(y + engine.mBorder[2]) * engine.mGridWidth + x + engine.mBorder[0]));
    const auto pigment = [&] {
        return rig.Sum(FluidEngine_LayerType::DensA) + rig.Sum(FluidEngine_LayerType::MidA);
    };
    const double laid = pigment();
    ASSERT_GT(laid, 0.0);
    int done = 0;
    for (int steps : {8, 16, 32, 64}) {
        rig.Steps(steps - done);
        done = steps;
        const QImage picture = rig.Picture();
        const Ridges r = ridges_of(picture, heights);
        std::printf("%s after %2d steps: ridges %.4f (%.2f of the limit, %.4f with the paper's) over %ld "
                    "pixels, pigment %.6f of the "
                    "laid\n",
                    plain ? "plain" : "simd", steps, r.ridge, r.ridge / kMaxRidge, r.raw, r.pixels,
                    pigment() / laid);
        std::fflush(stdout);
        picture.save(QDir(test_support::output_dir())
                         .filePath(QStringLiteral("fluid_wash_rings_%1_%2_steps.png")
                                       .arg(plain ? "plain" : "simd")
                                       .arg(steps)));
        EXPECT_GT(r.pixels, 15 * 200) << "too little of the wash to measure after " << steps << " steps";
        EXPECT_LE(r.ridge, kMaxRidge) << "after " << steps << " steps the wash shows its dabs' outlines";
        EXPECT_NEAR(pigment() / laid, 1.0, 1e-3) << "the flow lost or made pigment";
    }
}

// The SIMD engine's paper is not in bytes, so its figures count the paper's grain in: with its pigment
// evening out in the deep wash 0.0139/0.0152/0.0155/0.0113 after 8/16/32/64 steps (with the water's
// evening alone 0.0217/0.0239/0.0228/0.0199, its dabs' outlines as soft darker arcs). It is not among
// the cases until its paper's heights take part.
INSTANTIATE_TEST_SUITE_P(CpuEngines, FluidWashRings, ::testing::Values(EngineType::CPP),
                         [](const ::testing::TestParamInfo<EngineType::Enum>& info) {
                             return std::string(info.param == EngineType::CPP ? "Plain" : "Simd");
                         });
