#include "painter/brush_manager_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

using namespace aquarelle_test;
using Layer = FluidEngine_LayerType;

namespace {

constexpr std::uint8_t kR = 200, kG = 90, kB = 30;

struct LineCase {
    float radius;
    float spacing;
};
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << "radius " << c.radius << ", spacing " << c.spacing;
}

// One brush line of `count` dabs along +x (or -x) from the origin, flushed once through the paint
// engine at the line origin, as the paint tools do.
void paint_line(TestAquarelleTool& tool, int ox, int oy, float radius, float spacing, int count,
                int direction, bool strokeStart)
{
    FluidEngine& fe = *tool.fluidEngine;
    BrushAquarellePrerendEngine& pe = *tool.prerendEngine;
    for (int i = 0; i < count; ++i)
        stamp_dab(pe, float(ox) + float(direction * i) * spacing, float(oy), radius, i, float(ox), float(oy),
                  2);
    BrushStrokePoints points;
    for (int i = 0; i < 4; ++i)
        points.push_back(
            QVector3D(float(ox - fe.mBorder[0] + direction * i), float(oy - fe.mBorder[2]), 0.0f));
    BrushAquarellePaintEngine::DrawParams p = paint_params(pe, fe, ox, oy, radius);
    p.colorR = kR;
    p.colorG = kG;
    p.colorB = kB;
    p.strokeStart = strokeStart;
    p.points = &points;
    p.opacity = 0.8f;
    static_cast<BrushAquarellePaintEngine*>(tool.engine)->Draw(p);
}

float amount_at(FluidEngine& fe, int gx, int gy)
{
    const std::int64_t c = std::int64_t(gy) * fe.mGridWidth + gx;
    return engine_float_layer(&fe, Layer::DensA, 0)[c] + engine_float_layer(&fe, Layer::MidA, 0)[c];
}

// Every cell that holds paint carries (near) the brush colour in the layer that holds it: on a clean
// sheet without pick-up nothing else can be mixed in.
void expect_brush_colour_wherever_painted(FluidEngine& fe, const char* what)
{
    const EngineFloatLayer amount[2] = {engine_float_layer(&fe, Layer::DensA, 0),
                                        engine_float_layer(&fe, Layer::MidA, 0)};
    const EngineFloatLayer colour[2][3] = {
        {engine_float_layer(&fe, Layer::DensR, 0), engine_float_layer(&fe, Layer::DensG, 0),
         engine_float_layer(&fe, Layer::DensB, 0)},
        {engine_float_layer(&fe, Layer::MidR, 0), engine_float_layer(&fe, Layer::MidG, 0),
         engine_float_layer(&fe, Layer::MidB, 0)}};
    const float C[3] = {kR, kG, kB};
    int painted = 0;
    for (int y = 0; y < fe.mHeight; ++y)
        for (int x = 0; x < fe.mWidth; ++x) {
            const std::int64_t c = std::int64_t(y + fe.mBorder[2]) * fe.mGridWidth + x + fe.mBorder[0];
            for (int l = 0; l < 2; ++l) {
                if (!(amount[l][c] > 0.0f))
                    continue;
                ++painted;
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(colour[l][ch][c], C[ch], 0.05f)
                        << what << ": canvas cell " << x << "," << y << " layer " << l << " channel " << ch;
            }
        }
    EXPECT_GT(painted, 0) << what;
}

} // namespace

class BrushAquarelleEngineLine : public testing::TestWithParam<LineCase> {};

// A fast stroke puts its dabs far apart: the line's dabs reach beyond the brush radius from the line
// origin, and both sets must still paint under every one of them, in the brush colour.
TEST_P(BrushAquarelleEngineLine, FiveDabLineDepositsUnderEveryDabOnBothSets)
{
    const LineCase lc = GetParam();
    const int w = 240, h = 100;
    for (EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        SCOPED_TRACE(type == EngineType::CPP ? "plain" : "SIMD");
        ManagerRig rig(w, h);
        ASSERT_TRUE(rig.manager.SetEngineType(type, false));
        TestAquarelleTool& tool = rig.Tool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        FluidEngine& fe = *tool.fluidEngine;
        prepare_prerender(*tool.prerendEngine, lc.radius);
        const int ox = 20 + fe.mBorder[0], oy = h / 2 + fe.mBorder[2];
        paint_line(tool, ox, oy, lc.radius, lc.spacing, 5, 1, true);
        for (int i = 0; i < 5; ++i) {
            const int dx = int(float(i) * lc.spacing);
            EXPECT_GT(amount_at(fe, ox + dx, oy), 1.0f) << "dab " << i << " at +" << dx;
        }
        // Nothing beyond the line's reach.
        const int end = int(4.0f * lc.spacing) + int(lc.radius) + 3;
        EXPECT_EQ(amount_at(fe, ox + end, oy), 0.0f);
        expect_brush_colour_wherever_painted(fe, "first line");

        // A later line of the same stroke, turning back and reaching further than the first did:
        // the brush still carries its colour wherever that line reads the colour planes.
        const int ox2 = ox + int(4.0f * lc.spacing);
        paint_line(tool, ox2, oy, lc.radius, lc.spacing * 1.5f, 5, -1, false);
        expect_brush_colour_wherever_painted(fe, "second line");
    }
}

INSTANTIATE_TEST_SUITE_P(Spacings, BrushAquarelleEngineLine,
                         testing::Values(LineCase{8.0f, 3.0f}, LineCase{8.0f, 7.0f}, LineCase{8.0f, 12.0f},
                                         LineCase{3.0f, 9.0f}, LineCase{20.0f, 26.0f}));
