#include "brush_aquarelle_rig.h"

#include "model/fluid/fluid_params.h"
#include "support/test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace aquarelle_brush_test;
using Layer = FluidEngine_LayerType;

namespace {

// The watercolour tool of the rig's current set that also keeps, for every line it flushes, what
// the SIMD deposit makes of that line on its own: the pigment and water each cell must receive.
// The expectation covers every cell the line gives weight to, inside the canvas, whatever footprint
// the engine picks.
class ExpectingWatercolor : public BrushAquarellePaintWatercolor {
public:
    using BrushAquarellePaintWatercolor::BrushAquarellePaintWatercolor;

    void DrawBrushLine() override
    {
        FluidEngine* fe = GetFluidEngine();
        const std::vector<float> line(GetPrerendEngine()->GetLineBuffer(),
                                      GetPrerendEngine()->GetLineBuffer() +
                                          dab_plane::kSide * dab_plane::kStride);
        BrushAquarellePaintWatercolor::DrawBrushLine();
        ++lines;
        if (!fe || fe->GetLayerCellType(Layer::Paper) != FluidEngine_CellType::Float)
            return;
        const BrushAquarellePaintEngine::DrawParams& p = GetLastDrawParams();
        const FluidParams& fp = *fe->mpParams;
        const std::int64_t W = fe->mGridWidth;
        if (densA.empty()) {
            densA.assign(std::size_t(W) * fe->mGridHeight, 0.0f);
            mass.assign(densA.size(), 0.0f);
        }
        const float* paper = static_cast<const float*>(fe->GetLayer(Layer::Paper, 0));
        const float plaster = fp.plasterLimit * 0.1f;
        const float influence =
            std::clamp(GetPrerendEngine()->mLineParams.paperInfluence, 0.0f, fp.structToBrush);
        const float offset = 0.5f * fp.structToBrush - influence, contrast = 2.0f * influence;
        for (int by = -dab_plane::kCentre; by < dab_plane::kCentre; ++by)
            for (int bx = -dab_plane::kCentre; bx < dab_plane::kCentre; ++bx) {
                const int gx = p.x + bx, gy = p.y + by;
                if (gx < fe->mBorder[0] || gx >= W - fe->mBorder[1] || gy < fe->mBorder[2] ||
                    gy >= fe->mGridHeight - fe->mBorder[3])
                    continue;
                const float L = line[std::size_t(dab_plane::Index(bx, by))];
                const std::size_t c = std::size_t(gy * W + gx);
                const float pf = densA[c] < plaster ? (paper[c] + 128.0f) / 255.0f : 0.5f;
                const float raw = L - (offset + contrast * pf);
                const float v = std::min(raw, 1.0f) * p.opacity;
                if (!(raw > 0.0f) || !(v > 0.0f))
                    continue;
                const float amount = engine_amount_of_fraction(v);
                densA[c] = densA[c] > 0.0f ? densA[c] + amount : amount;
                mass[c] = std::min(mass[c] + L * p.addWater, fp.massMax);
            }
    }

    int lines = 0;
    std::vector<float> densA, mass;
};

struct Painted {
    double densA = 0.0, midA = 0.0, mass = 0.0;
    // Painted cells outside the box the engines reported as changed.
    int unreported = 0;
    QImage picture;
};

// The rig of one engine type with the expecting tool bound to the set's watercolour engine.
struct Session {
    explicit Session(EngineType::Enum type,
                     double paperInfluence = BrushAquarellePresetParams().paper_structure_influence)
        : rig(260, 140, type), tool(&rig.mouse, rig.width, rig.height, &rig.colors)
    {
        tool.CreateParameters();
        tool.mSmudgeTool = rig.smudge.get();
        BrushManagerAquarelle::Engines* set = rig.manager->GetEngines(type);
        BrushAquarelleEngine_Base* engine = set->EngineOfTool(tool.GetToolId());
        tool.SetEngines(set->fluidEngine, set->prerendEngine, engine);
        engine->mpBrush = &tool;
        tool.SetLayerImage(&rig.layer);
        BrushAquarellePresetParams params;
        params.paper_structure_influence = paperInfluence;
        rig.ApplyPreset(tool, params);
        tool.GetSizeParameter()->SetValue(18.0f);
    }

    // Two crossing strokes through the road the painter drives: the brush manager's set, the
    // brush's sampler and lines, the set's engines; no simulation step.
    Painted Paint()
    {
        rig.Stroke(tool, straight(20, 50, 240, 50, 40, 0.9f));
        // Across the first, and off the canvas's left edge.
        rig.Stroke(tool, ramp_curve(-6, 110, 200, -70, 1.0f, 0.6f, 40));
        Painted out;
        out.densA = rig.Sum(Layer::DensA);
        out.midA = rig.Sum(Layer::MidA);
        out.mass = rig.Sum(Layer::Mass);
        FluidEngine& fe = rig.Engine();
        const EngineFloatLayer densA = engine_float_layer(&fe, Layer::DensA, 0);
        const EngineFloatLayer mass = engine_float_layer(&fe, Layer::Mass, 0);
        for (int y = 0; y < fe.mGridHeight; ++y)
            for (int x = 0; x < fe.mGridWidth; ++x) {
                const std::int64_t c = std::int64_t(y) * fe.mGridWidth + x;
                out.unreported += (densA[c] != 0.0f || mass[c] != 0.0f) && !fe.mChangedBox.Contains(x, y);
            }
        rig.Engine().InvalidateAll();
        rig.fluid.UpdateAndRender(FluidStepMode::RenderOnly);
        out.picture = rig.Picture();
        return out;
    }

    Rig rig;
    ExpectingWatercolor tool;
};

} // namespace

// The SIMD set deposits, through the brush's road, exactly what its deposit makes of the lines the
// brush stamps: no cell a line weighs is lost to the footprint, the binding or a parameter. Its
// stroke is paler than the plain one by design (at the neutral paper influence its deposit lowers the
// dab by the whole paper height, and it lays down the amount of the dab's opacity, not the plain
// engine's opacity x 3000 per line), so the two sums are only reported and shown side by side.
TEST(BrushAquarelleEngineSets, SimdStrokeDepositsEveryLineWholeThroughTheBrushRoad)
{
    set_sampler_settings(0);
    Session plainSession(EngineType::CPP);
    const Painted plain = plainSession.Paint();
    Session simdSession(EngineType::SIMDMP);
    const Painted simd = simdSession.Paint();
    ExpectingWatercolor* tool = &simdSession.tool;
    // The SIMD set's wash gathers lines of five dabs: about a dozen lines for the two strokes.
    ASSERT_GT(tool->lines, 8);
    ASSERT_FALSE(tool->densA.empty());

    FluidEngine& fe = *tool->GetFluidEngine();
    const EngineFloatLayer densA = engine_float_layer(&fe, Layer::DensA, 0);
    const EngineFloatLayer mass = engine_float_layer(&fe, Layer::Mass, 0);
    double expectedA = 0.0, expectedMass = 0.0;
    int wrongA = 0, wrongMass = 0;
    for (std::size_t c = 0; c < tool->densA.size(); ++c) {
        expectedA += tool->densA[c];
        expectedMass += tool->mass[c];
        const std::int64_t i = std::int64_t(c);
        wrongA += std::fabs(densA[i] - tool->densA[c]) > 1e-3f * std::max(1.0f, tool->densA[c]);
        wrongMass += std::fabs(mass[i] - tool->mass[c]) > 1e-4f * std::max(1.0f, tool->mass[c]);
    }
    EXPECT_GT(expectedA, 1000.0);
    EXPECT_EQ(wrongA, 0) << "cells whose pigment is not what their lines give";
    EXPECT_EQ(wrongMass, 0) << "cells whose water is not what their lines give";
    EXPECT_NEAR(simd.densA, expectedA, 1e-4 * expectedA);
    EXPECT_NEAR(simd.mass, expectedMass, 1e-4 * expectedMass);
    EXPECT_EQ(simd.midA, 0.0);
    EXPECT_EQ(simd.unreported, 0);
    EXPECT_EQ(plain.unreported, 0);
    EXPECT_GT(plain.densA, simd.densA);

    RecordProperty("plain_densA", std::to_string(plain.densA));
    RecordProperty("simd_densA", std::to_string(simd.densA));
    RecordProperty("plain_mass", std::to_string(plain.mass));
    RecordProperty("simd_mass", std::to_string(simd.mass));
    std::printf("pigment plain %.4g simd %.4g, water plain %.4g simd %.4g\n", plain.densA, simd.densA,
                plain.mass, simd.mass);

    QImage sheet(plain.picture.width() * 2 + 10, plain.picture.height(), QImage::Format_RGB32);
    sheet.fill(Qt::darkGray);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, plain.picture);
    painter.drawImage(plain.picture.width() + 10, 0, simd.picture);
    painter.end();
    EXPECT_TRUE(
        sheet.save(test_support::output_dir() + "/brush_aquarelle_watercolor_stroke_plain_vs_simd.png"));
}

// A preset's paper influence sets how strongly the paper's tooth shows in what a stroke lays, on either
// engine: over a paper with a relief, the pigment of the same strokes changes with the paper's height
// clearly more with more influence, less with less.
TEST(BrushAquarelleEngineSets, PaperInfluenceOfThePresetSetsHowMuchThePaperShows)
{
    set_sampler_settings(0);
    for (EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        SCOPED_TRACE(BrushManagerAquarelle::EngineTypeToString(type));
        const double influences[2] = {0.2, 0.9};
        double follows[2] = {0.0, 0.0};
        for (int i = 0; i < 2; ++i) {
            Session session(type, influences[i]);
            FluidEngine& fe = session.rig.Engine();
            const std::int64_t W = fe.mGridWidth, n = W * fe.mGridHeight;
            EngineByteLayer paper = engine_byte_layer(&fe, Layer::Paper, 0);
            for (std::int64_t c = 0; c < n; ++c) {
                const std::int64_t x = c % W, y = c / W;
                paper.Set(c, float(((x * 37 + y * 91) % 17 - 8) * 12));
            }
            session.Paint();
            const EngineFloatLayer densA = engine_float_layer(&fe, Layer::DensA, 0);
            const EngineFloatLayer midA = engine_float_layer(&fe, Layer::MidA, 0);
            // The core of the first stroke (canvas row 50, from x 20 to 240), bare cells included.
            double sp = 0.0, sq = 0.0, spp = 0.0, sqq = 0.0, spq = 0.0, count = 0.0;
            for (int y = 46; y <= 54; ++y)
                for (int x = 50; x <= 210; ++x) {
                    const std::int64_t c = std::int64_t(y + fe.mBorder[2]) * W + x + fe.mBorder[0];
                    const double pigment = double(densA[c]) + double(midA[c]);
                    const double height = paper.Get(c);
                    sp += pigment;
                    sq += height;
                    spp += pigment * pigment;
                    sqq += height * height;
                    spq += pigment * height;
                    count += 1.0;
                }
            ASSERT_GT(sp, 0.0) << "the strokes laid nothing";
            const double cov = spq / count - (sp / count) * (sq / count);
            const double vp = spp / count - (sp / count) * (sp / count);
            const double vq = sqq / count - (sq / count) * (sq / count);
            // How much the pigment changes with the paper: over one standard deviation of the paper's
            // height.
            follows[i] = vp > 0.0 && vq > 0.0 ? std::fabs(cov / std::sqrt(vq)) : 0.0;
            std::printf(
                "%s paper influence %.1f: the pigment follows the paper by %.4g (mean %.4g, %d cells)\n",
                BrushManagerAquarelle::EngineTypeToString(type), influences[i], follows[i], sp / count,
                int(count));
        }
        EXPECT_GT(follows[1], 1.5 * follows[0]) << "more paper influence does not show more of the paper";
    }
}
