// A straight Wet Wash stroke, a second after its release, is one even wash on every processor engine: the
// dab spacing does not show through it as a screen of fine stripes across the stroke.

#include "brush_aquarelle_rig.h"
#include "core/random_generator.h"
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "shipped_preset.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace aquarelle_brush_test;
using Layer = FluidEngine_LayerType;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 160;
constexpr float kX0 = 80.0f, kX1 = 560.0f, kY = 80.0f;
// A one-second drag at the painter's 33 ms loop.
constexpr int kPasses = 30;
constexpr double kTwoPi = 6.283185307179586;

using test_support::shipped_preset;

struct Wash {
    bool engineOk = false;
    int dabs = 0;
    float spacing = 0.0f;
    // After the steps: the water of the canvas cells and the rendered picture.
    std::vector<float> mass;
    QImage picture;
};

// The shipped Wet Wash as a mouse drags it along row kY in kPasses passes, each ending with the painter's
// render-only update, then `steps` fluid steps.
Wash lay_wash(EngineType::Enum engine, int steps)
{
    set_sampler_settings(0);
    thread_random_generator().Seed(20261230);
    Rig rig(kWidth, kHeight, engine);
    Wash w;
    w.engineOk = rig.manager->mEngineType.load() == engine;
    if (!w.engineOk)
        return w;
    rig.fluid.GetParams().mPaperFilename =
        test_support::source_path("resources/install/Papers/Aquarelle.png").toStdString();
    rig.Engine().LoadPaper();
    rig.renderEachPass = true;
    const auto record = shipped_preset("Watercolor", "Wet Wash");
    if (!record)
        return w;
    const BrushAquarellePreset preset(*record);
    BrushAquarelle& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    brush.SetBrushPreset(preset);
    std::vector<PointerSample> samples;
    for (int i = 0; i < 3; ++i)
        samples.push_back({kX0, kY, -1.0f, 33 * i});
    for (int i = 1; i <= kPasses; ++i)
        samples.push_back({kX0 + (kX1 - kX0) * float(i) / float(kPasses), kY, -1.0f, 33 * (i + 2)});
    for (int i = 0; i < 2; ++i)
        samples.push_back({kX1, kY, -1.0f, 33 * (kPasses + 3 + i)});
    rig.Stroke(brush, samples);
    w.dabs = brush.GetStrokeDabCount();
    w.spacing = w.dabs > 1 ? (kX1 - kX0) / float(w.dabs - 1) : 0.0f;
    rig.Steps(steps);
    FluidCanvasState state;
    rig.Engine().ExportCanvasState(state);
    w.mass = state.planes[Layer::Mass];
    w.picture = rig.Picture();
    return w;
}

// The wet cells at least `margin` cells from any dry one.
std::vector<char> eroded_wet(const std::vector<float>& mass, int margin)
{
    std::vector<char> in(mass.size(), 0);
    for (int y = margin; y < kHeight - margin; ++y)
        for (int x = margin; x < kWidth - margin; ++x) {
            bool all = true;
            for (int dy = -margin; dy <= margin && all; ++dy)
                for (int dx = -margin; dx <= margin && all; ++dx)
                    all = mass[std::size_t(y + dy) * kWidth + std::size_t(x + dx)] > 0.01f;
            in[std::size_t(y) * kWidth + std::size_t(x)] = all ? 1 : 0;
        }
    return in;
}

// How strongly one period shows along the stroke: over the rows whose cells along the stroke's middle
// all lie inside, the amplitude of that period along the row over the row's mean, averaged.
double period_strength(const std::vector<float>& plane, const std::vector<char>& inside, double period)
{
    const int x0 = int(kX0) + 60, x1 = int(kX1) - 60;
    double sum = 0.0;
    int rows = 0;
    for (int y = 0; y < kHeight; ++y) {
        double mean = 0.0;
        bool whole = true;
        for (int x = x0; x < x1 && whole; ++x) {
            whole = inside[std::size_t(y) * kWidth + std::size_t(x)] != 0;
            mean += plane[std::size_t(y) * kWidth + std::size_t(x)];
        }
        mean /= double(x1 - x0);
        if (!whole || !(mean > 0.0))
            continue;
        double re = 0.0, im = 0.0;
        for (int x = x0; x < x1; ++x) {
            const double v = plane[std::size_t(y) * kWidth + std::size_t(x)] - mean;
            re += v * std::cos(kTwoPi * x / period);
            im += v * std::sin(kTwoPi * x / period);
        }
        sum += 2.0 * std::sqrt(re * re + im * im) / double(x1 - x0) / mean;
        ++rows;
    }
    return rows > 0 ? sum / rows : 0.0;
}

// The strongest fine pattern across the stroke, from two cells up to the dab spacing, of the rendered
// picture's darkness inside the wash, a few cells from its outline, and its period.
double fine_pattern(const Wash& w, double* period)
{
    const std::vector<char> inside = eroded_wet(w.mass, 4);
    std::vector<float> dark(std::size_t(kWidth) * kHeight, 0.0f);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            dark[std::size_t(y) * kWidth + std::size_t(x)] = 255.0f - float(qGray(w.picture.pixel(x, y)));
    double most = 0.0;
    for (double p = 2.0; p <= double(w.spacing) + 0.01; p += 0.25) {
        const double s = period_strength(dark, inside, p);
        if (s > most) {
            most = s;
            *period = p;
        }
    }
    return most;
}

} // namespace

// The shipped Wet Wash dragged straight across the paper in a second, as a mouse lays it, then a second
// of flow (30 steps): on the SIMD engine the wash shows no finer pattern across the stroke than on the
// plain engine. Before the SIMD forces took the mass gradient as the plain engine does (clamped, a fifth
// of it on deep water), its thick wash (about four times the plain engine's water) flowed into stripes
// two or three cells apart, about three times the plain engine's strongest fine pattern.
TEST(FluidWashSpacing, AStraightWetWashShowsNoFineStripesASecondAfterRelease)
{
    constexpr int kSteps = 30;
    // Grain and flow shapes give the plain engine's wash some fine detail of every period; stripes
    // stand well above it.
    constexpr double kLimit = 2.0;
    const Wash plain = lay_wash(EngineType::CPP, kSteps);
    ASSERT_TRUE(plain.engineOk);
    ASSERT_GT(plain.dabs, 50);
    const Wash simd = lay_wash(EngineType::SIMDMP, kSteps);
    ASSERT_TRUE(simd.engineOk);
    EXPECT_EQ(simd.dabs, plain.dabs);
    double plainPeriod = 0.0, simdPeriod = 0.0;
    const double reference = fine_pattern(plain, &plainPeriod);
    const double strength = fine_pattern(simd, &simdPeriod);
    ASSERT_GT(reference, 0.0);
    const auto water = [](const Wash& w) {
        double sum = 0.0;
        for (float m : w.mass)
            sum += m;
        return sum;
    };
    std::printf("dab spacing %.2f; water: plain %.0f, SIMD %.0f; strongest fine pattern over the mean: plain "
                "%.4f (period %.2f), SIMD %.4f (period %.2f)\n",
                double(simd.spacing), water(plain), water(simd), reference, plainPeriod, strength,
                simdPeriod);
    std::fflush(stdout);
    plain.picture.save(test_support::output_dir() + "/wash_spacing_plain.png");
    simd.picture.save(test_support::output_dir() + "/wash_spacing_simd.png");
    EXPECT_LE(strength, kLimit * reference) << "period " << simdPeriod;
}
