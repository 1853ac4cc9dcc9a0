/*
 * Strokes each watercolour tool over wet paint and judges it by sums over the engine's layers, not
 * by pictures. The tool tests start from a fresh wet band, measure a box, apply the tool's preset,
 * stroke, and measure the same box again, so the comparisons are relative to what that band held.
 * Pictures are saved last, because saving advances the fluid. The remaining tests drive the press,
 * move, update and release cycle itself: a line still pending when the stroke ends, unusable
 * samples, and brushes that have no engine.
 */
#include "brush_aquarelle_rig.h"

#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace aquarelle_brush_test;

namespace {

using L = FluidEngine_LayerType;

// A wet horizontal band of watercolour across the middle of a 200 x 120 canvas.
struct WetStroke : Rig {
    WetStroke() : Rig(200, 120)
    {
        set_sampler_settings(0);
        BrushAquarelle& w = Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        ApplyPreset(w);
        Stroke(w, straight(20.0f, 60.0f, 180.0f, 60.0f, 24, 1.0f));
        Steps(2);
    }
    // Runs one more fluid step before taking the picture, so the layers change here. Call it after
    // the last measurement.
    void Save(const char* name)
    {
        Steps(1);
        Picture().save(QDir(test_support::output_dir())
                           .filePath(QStringLiteral("brush_aquarelle_tool_%1.png").arg(QLatin1String(name))));
    }
};

// The sum is signed: flow to the right counts positive, flow to the left negative, and opposite
// flows in one box cancel.
double velocity_x(const Rig& rig, int x0, int y0, int x1, int y1)
{
    return rig.Sum(L::U, x0, y0, x1, y1);
}

} // namespace

TEST(BrushAquarelleTools, DryRemovesWater)
{
    WetStroke rig;
    const double before = rig.Sum(L::Mass, 80, 40, 120, 80);
    ASSERT_GT(before, 0.0);
    rig.ApplyPreset(*rig.dry);
    // Set after the preset, so that full opacity is what the stroke uses. The drag covers x 60 to
    // 140, wider than the measured box of 80 to 120, so the whole width of the box is crossed.
    rig.dry->GetParameterSet().GetFloat(BrushAquarelleDryParameterIds::OPACITY)->SetValue(1.0f);
    rig.Stroke(*rig.dry, straight(60.0f, 60.0f, 140.0f, 60.0f, 12, 1.0f));
    EXPECT_LT(rig.Sum(L::Mass, 80, 40, 120, 80), 0.5 * before);
    rig.Save("dry");
}

TEST(BrushAquarelleTools, WetAddsWater)
{
    WetStroke rig;
    const double before = rig.Sum(L::Mass, 80, 0, 120, 119);
    rig.ApplyPreset(*rig.wet);
    rig.Stroke(*rig.wet, straight(100.0f, 10.0f, 100.0f, 110.0f, 12, 1.0f));
    EXPECT_GT(rig.Sum(L::Mass, 80, 0, 120, 119), before);
    // Water lands where there was none.
    EXPECT_GT(rig.Sum(L::Mass, 90, 0, 110, 20), 0.0);
    rig.Save("wet");
}

TEST(BrushAquarelleTools, EraserLiftsPigment)
{
    WetStroke rig;
    // Both layers are added, so pigment that merely passes from one to the other does not read as
    // lifted.
    const double before = rig.Sum(L::DensA, 80, 40, 120, 80) + rig.Sum(L::MidA, 80, 40, 120, 80);
    ASSERT_GT(before, 0.0);
    rig.ApplyPreset(*rig.eraser);
    rig.Stroke(*rig.eraser, straight(100.0f, 10.0f, 100.0f, 110.0f, 12, 1.0f));
    const double after = rig.Sum(L::DensA, 80, 40, 120, 80) + rig.Sum(L::MidA, 80, 40, 120, 80);
    EXPECT_LT(after, 0.8 * before);
    // Away from the eraser the paint stays.
    const double left = rig.Sum(L::DensA, 20, 40, 50, 80) + rig.Sum(L::MidA, 20, 40, 50, 80);
    EXPECT_GT(left, 0.0);
    rig.Save("eraser");
}

TEST(BrushAquarelleTools, SmudgeDragsPigmentAlongTheStroke)
{
    WetStroke rig;
    // This box lies 30 rows or more below the band's centre line, and the drag ends at its lower
    // edge, so a gain here has to come from pigment carried down.
    const double outside = rig.Sum(L::DensA, 90, 90, 110, 110);
    rig.ApplyPreset(*rig.smudge);
    // From the wet band downwards into clean paper.
    rig.Stroke(*rig.smudge, straight(100.0f, 60.0f, 100.0f, 110.0f, 14, 1.0f));
    EXPECT_GT(rig.Sum(L::DensA, 90, 90, 110, 110), outside + 1.0);
    rig.Save("smudge");
}

TEST(BrushAquarelleTools, BlowPushesWaterAlongThePointerMotion)
{
    // Each direction gets its own band, so the velocity left by the first stroke cannot help or
    // hide the second.
    for (const bool right : {true, false}) {
        WetStroke rig;
        const double before = velocity_x(rig, 40, 40, 160, 80);
        rig.ApplyPreset(*rig.blow);
        rig.blow->GetParameterSet().GetFloat(BrushAquarelleBlowParameterIds::STRENGTH)->SetValue(1.0f);
        const auto path = right ? straight(40.0f, 60.0f, 160.0f, 60.0f, 14, 1.0f)
                                : straight(160.0f, 60.0f, 40.0f, 60.0f, 14, 1.0f);
        rig.Stroke(*rig.blow, path);
        // This change also sets the tolerance for V below: if U grows by 40, the V sum may be up
        // to 0.001 + 0.05 * 40 = 2.001 away from zero. V is summed with its sign, so equal
        // spreading up and down cancels.
        const double after = velocity_x(rig, 40, 40, 160, 80);
        if (right)
            EXPECT_GT(after, before + 1.0);
        else
            EXPECT_LT(after, before - 1.0);
        // Across the motion nothing is pushed.
        EXPECT_NEAR(rig.Sum(L::V, 40, 40, 160, 80), 0.0, 1e-3 + 0.05 * std::fabs(after - before));
        if (right) {
            // The checks are done by now; these steps only let the push show in the picture.
            rig.Steps(30);
            rig.Save("blow");
        }
    }
}

TEST(BrushAquarelleTools, BlendChangesTheWetPaintUnderTheStroke)
{
    WetStroke rig;
    // A second, red band just below the blue one.
    rig.colors.color = ColorA<unsigned char>(30, 40, 200, 255);
    BrushAquarelle& w = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    rig.Stroke(w, straight(20.0f, 84.0f, 180.0f, 84.0f, 24, 1.0f));
    // Read again after the blend, so the test relies on this giving the engine's current cells.
    // The values to compare with are therefore copied out first, for the whole grid including its
    // border.
    const EngineFloatLayer dens = engine_float_layer(&rig.Engine(), L::DensA, 0);
    std::vector<float> before;
    for (std::int64_t i = 0; i < std::int64_t(rig.Engine().mGridWidth) * rig.Engine().mGridHeight; ++i)
        before.push_back(dens[i]);
    rig.ApplyPreset(*rig.blend);
    rig.Stroke(*rig.blend, straight(100.0f, 40.0f, 100.0f, 100.0f, 10, 1.0f));
    double changedInside = 0.0, changedFarAway = 0.0;
    FluidEngine& e = rig.Engine();
    for (int y = 0; y < e.mHeight; ++y)
        for (int x = 0; x < e.mWidth; ++x) {
            // Turns a canvas pixel into a grid cell by skipping the border rows above and the
            // border columns to the left. With both borders at 4 and a grid 208 cells wide, pixel
            // (60, 40) is cell 44 * 208 + 64 = 9216.
            const std::int64_t i = std::int64_t(y + e.mBorder[2]) * e.mGridWidth + x + e.mBorder[0];
            const double d = std::fabs(double(dens[i]) - before[std::size_t(i)]);
            if (x >= 60 && x <= 140)
                changedInside += d;
            else if (x < 20)
                changedFarAway += d;
        }
    EXPECT_GT(changedInside, 0.0);
    // Exact on purpose: a single changed cell in columns 0 to 19 fails the test. Columns 20 to 59
    // and those beyond 140 count for neither sum.
    EXPECT_EQ(changedFarAway, 0.0);
    rig.Save("blend");
}

// A stroke ends where the pen lifted: the dabs gathered into the pending line are drawn, not dropped.
TEST(BrushAquarelleTools, PendingDabsAreFlushedAtStrokeEnd)
{
    set_sampler_settings(0);
    struct Ending {
        const char* name;
        bool pen;
        bool finish;
    } endings[] = {{"pen release", true, false}, {"mouse tail", false, false}, {"finish", true, true}};
    for (const Ending& end : endings) {
        Rig rig(240, 100);
        BrushAquarellePaintInterface& w = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        rig.ApplyPreset(w);
        // Moves of two spacings let a line gather across a pass end.
        const auto path = straight(20.0f, 50.0f, 230.0f, 50.0f, 8, end.pen ? 1.0f : -1.0f);
        std::size_t i = 0;
        // Drive until a line is pending at the end of a pass.
        for (; i + 1 < path.size(); ++i) {
            std::vector<PointerSample> upTo(path.begin(), path.begin() + std::ptrdiff_t(i) + 1);
            if (i == 0) {
                // Opens the stroke with one sample. It has to stay open, since the later samples
                // are fed by hand below.
                rig.Stroke(w, upTo, false);
                continue;
            }
            rig.MoveTo(path[i]);
            if (end.pen)
                w.SetPressure(1.0f);
            w.Update(rig.mapper);
            // At least three moves are fed by hand before the loop may stop, and it stops only
            // while a line is still waiting.
            if (i >= 3 && !w.IsLineFlushed())
                break;
        }
        // Without a pending line the checks below would prove nothing about flushing.
        ASSERT_FALSE(w.IsLineFlushed()) << end.name;
        const double before = rig.Sum(L::DensA);
        if (end.finish) {
            w.FinishDrawing();
        } else {
            w.MouseRelease();
            // The release may need further updates to run out. The limit of 20 turns a stroke that
            // never ends into a failed check instead of a hang.
            for (int k = 0; k < 20 && w.IsDrawing(); ++k) {
                rig.mouse.Refresh();
                w.Update(rig.mapper);
            }
        }
        EXPECT_FALSE(w.IsDrawing()) << end.name;
        EXPECT_TRUE(w.IsLineFlushed()) << end.name;
        EXPECT_GT(rig.Sum(L::DensA), before) << end.name << ": the last line reached the layer";
    }
}

TEST(BrushAquarelleTools, BadInputNeitherCrashesNorPaintsOutsideTheCanvas)
{
    set_sampler_settings(1);
    Rig rig(120, 90);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::vector<PointerSample>> strokes = {
        {PointerSample{60.0f, 45.0f, 0.5f, 0}},             // zero length
        straight(60.0f, 45.0f, 60.0f, 45.0f, 8, 0.5f),      // no movement
        straight(-80.0f, -60.0f, 300.0f, 200.0f, 12, 1.0f), // leaving the canvas
        straight(10.0f, 10.0f, 110.0f, 80.0f, 10, nan),     // NaN pressure
        straight(10.0f, 80.0f, 110.0f, 10.0f, 10, 1.0e30f), // huge pressure
        {PointerSample{50, 50, 1, 0}, PointerSample{nan, 50, 1, 33}, PointerSample{inf, -inf, 1, 66},
         PointerSample{1e20f, 1e20f, 1, 99}, PointerSample{60, 60, 1, 132}}, // positions that are no use
    };
    // The tools share one engine, so each also meets the layers left behind by the ones before it.
    for (BrushAquarelle* b : rig.All()) {
        rig.ApplyPreset(*b);
        for (const auto& s : strokes)
            rig.Stroke(*b, s);
    }
    for (auto layer : {L::DensA, L::MidA, L::Mass, L::U, L::V, L::DensS}) {
        EXPECT_TRUE(rig.AllFinite(layer)) << int(layer);
        EXPECT_EQ(rig.BorderSum(layer), 0.0) << int(layer);
    }
    rig.Steps(5);
    EXPECT_TRUE(rig.AllFinite(L::Mass));

    // A tool without an engine: strokes and presets do nothing and nothing fails.
    Mouse mouse;
    Colors colors;
    // Declared before the brushes that receive its address, as are the mouse and colours, so it is
    // destroyed after them.
    Image layer(50, 50);
    BrushAquarellePaintWatercolor lone(&mouse, 50, 50, &colors);
    lone.CreateParameters();
    lone.SetLayerImage(&layer);
    lone.SetBrushPreset(
        BrushAquarellePreset(BrushAquarellePresetParams(), soft_disc_shape(), even_texture()));
    BrushAquarelleSmudge loneSmudge(&mouse, 50, 50, &colors);
    loneSmudge.SetLayerImage(&layer);
    loneSmudge.GetSizeParameter()->SetValue(10.0f);
    for (BrushAquarelle* b :
         {static_cast<BrushAquarelle*>(&lone), static_cast<BrushAquarelle*>(&loneSmudge)}) {
        mouse.Press(Coord2d<float>(10.0f, 10.0f));
        b->StartDrawing();
        b->MousePress(mouse);
        for (int i = 0; i < 6; ++i) {
            mouse.Move(Coord2d<float>(10.0f + 5.0f * float(i), 10.0f));
            b->Update(AffineTransformMapper());
        }
        b->MouseRelease();
        // Finishing follows the release with no update between, so ending the stroke twice in a
        // row must also be harmless.
        b->FinishDrawing();
        EXPECT_EQ(b->GetStrokeDabCount(), 0);
    }
}
