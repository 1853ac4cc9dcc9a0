#include "brush_aquarelle_rig.h"

#include "support/test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

using namespace aquarelle_brush_test;

namespace {

// A tool that notes every flushed line (its first dab, in canvas coordinates) before drawing it.
template <class B> class Recording : public B {
public:
    using B::B;
    void DrawBrushLine() override
    {
        const FluidEngine* e = this->GetFluidEngine();
        lines.push_back(Coord2d<float>(this->GetDabPos().x - float(e->mBorder[0]),
                                       this->GetDabPos().y - float(e->mBorder[2])));
        dabCounts.push_back(this->GetStrokeDabCount());
        B::DrawBrushLine();
    }
    std::vector<Coord2d<float>> lines;
    std::vector<int> dabCounts;
};

// Binds a recording tool to the rig's engine set in place of the rig's own tool of that id.
template <class B> void bind(Rig& rig, Recording<B>& tool)
{
    BrushManagerAquarelle::Engines* set = rig.manager->GetEngines(rig.manager->mEngineType);
    BrushAquarelleEngine_Base* engine = set->EngineOfTool(tool.GetToolId());
    tool.SetEngines(set->fluidEngine, set->prerendEngine, engine);
    engine->mpBrush = &tool;
    tool.SetLayerImage(&rig.layer);
    rig.ApplyPreset(tool);
}

float dist(const Coord2d<float>& a, const Coord2d<float>& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

TEST(BrushAquarelleSampling, StraightStrokeDabsAreOneSpacingApartStartingOneSpacingAfterTheFirstWalkedPoint)
{
    set_sampler_settings(0);
    for (EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        Rig rig(240, 100, type);
        Recording<BrushAquarelleEraser> eraser(&rig.mouse, rig.width, rig.height, &rig.colors);
        bind(rig, eraser);
        // Full pen pressure: the dab keeps its size, so the spacing is 2 x 31.5 x 0.25.
        const auto samples = straight(20.0f, 50.0f, 210.0f, 50.0f, 20, 1.0f);
        rig.Stroke(eraser, samples);
        const float spacing = 2.0f * 31.5f * 0.25f;
        EXPECT_FLOAT_EQ(eraser.GetStep(), spacing);
        ASSERT_FALSE(eraser.lines.empty());
        // The walk starts at the second sample (the first painting pass walks samples 1 to 2) and goes on
        // to the release: a pen stroke ends where the pen was lifted.
        const float start = samples[1].x;
        const float walked = samples.back().x - start;
        EXPECT_EQ(int(eraser.lines.size()), int(walked / spacing));
        for (std::size_t k = 0; k < eraser.lines.size(); ++k) {
            const float expected = start + float(k + 1) * spacing;
            EXPECT_GE(eraser.lines[k].x, expected - 1e-3f) << "dab " << k << " engine " << int(type);
            EXPECT_LE(eraser.lines[k].x, expected + 0.15f) << "dab " << k << " engine " << int(type);
            EXPECT_FLOAT_EQ(eraser.lines[k].y, 50.0f);
        }
    }
}

TEST(BrushAquarelleSampling, CurvedStrokeDabsStayOnTheCurveOneSpacingApart)
{
    set_sampler_settings(0);
    Rig rig(240, 200);
    Recording<BrushAquarelleEraser> eraser(&rig.mouse, rig.width, rig.height, &rig.colors);
    bind(rig, eraser);
    std::vector<PointerSample> samples;
    const float cx = 120.0f, cy = 100.0f, r = 70.0f;
    for (int i = 0; i <= 20; ++i) {
        const float a = 3.14159265f * float(i) / 20.0f;
        samples.push_back(PointerSample{cx + r * std::cos(a), cy + r * std::sin(a), 1.0f, i * 33});
    }
    rig.Stroke(eraser, samples);
    const float spacing = 2.0f * 31.5f * 0.25f;
    ASSERT_GE(eraser.lines.size(), 8u);
    const Coord2d<float> first(samples[1].x, samples[1].y);
    EXPECT_NEAR(dist(eraser.lines[0], first), spacing, 0.3f);
    for (std::size_t k = 0; k < eraser.lines.size(); ++k) {
        EXPECT_NEAR(dist(eraser.lines[k], Coord2d<float>(cx, cy)), r, 0.6f) << "dab " << k;
        if (k > 0) {
            EXPECT_NEAR(dist(eraser.lines[k], eraser.lines[k - 1]), spacing, 0.3f) << "dab " << k;
        }
    }
    // Arc walked: from sample 1 to sample 19.
    const float arc = r * 3.14159265f * 18.0f / 20.0f;
    EXPECT_NEAR(float(eraser.lines.size()), arc / spacing, 1.0f);
}

TEST(BrushAquarelleSampling, LazyMouseMovesTheWindowPointPartOfTheWay)
{
    struct Case {
        int lazy;
        float expected;
    } cases[] = {{0, 30.0f}, {1, 20.0f}, {10, 5.0f}, {-3, 30.0f}, {99, 30.0f * 2.0f / 12.0f}};
    for (const Case& c : cases) {
        set_sampler_settings(c.lazy);
        Rig rig(64, 64);
        BrushAquarelle& b = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        rig.MoveTo(PointerSample{30.0f, 0.0f, -1.0f, 0});
        // Idle passes also feed the window.
        b.Update(rig.mapper);
        EXPECT_NEAR(b.GetTrajectory().back().x(), c.expected, 1e-4f) << "lazy " << c.lazy;
        EXPECT_EQ(b.GetTrajectory().size(), 4u);
    }
    set_sampler_settings(1);
}

TEST(BrushAquarelleSampling, FirstDabsComeInTheThirdPass)
{
    set_sampler_settings(0);
    Rig rig(200, 100);
    Recording<BrushAquarelleEraser> eraser(&rig.mouse, rig.width, rig.height, &rig.colors);
    bind(rig, eraser);
    const auto samples = straight(10.0f, 50.0f, 190.0f, 50.0f, 10, 1.0f);
    std::vector<PointerSample> first3(samples.begin(), samples.begin() + 3);
    rig.Stroke(eraser, first3, false);
    EXPECT_EQ(eraser.GetStrokeDabCount(), 0);
    rig.MoveTo(samples[3]);
    eraser.SetPressure(1.0f);
    eraser.Update(rig.mapper);
    EXPECT_GT(eraser.GetStrokeDabCount(), 0);
    eraser.MouseRelease();
    // The walk still trails the pen: the next pass takes it to the release, which ends it.
    EXPECT_TRUE(eraser.IsDrawing());
    rig.mouse.Refresh();
    eraser.Update(rig.mapper);
    EXPECT_FALSE(eraser.IsDrawing());
}

TEST(BrushAquarelleSampling, MouseTapLaysOneDabAtThePressPointAndEndsInTheTail)
{
    set_sampler_settings(1);
    Rig rig(100, 100);
    Recording<BrushAquarelleEraser> eraser(&rig.mouse, rig.width, rig.height, &rig.colors);
    bind(rig, eraser);
    rig.Stroke(eraser, {PointerSample{40.0f, 60.0f, -1.0f, 0}, PointerSample{40.0f, 60.0f, -1.0f, 33}},
               false);
    eraser.MouseRelease();
    EXPECT_TRUE(eraser.IsTapPending());
    EXPECT_TRUE(eraser.IsStrokeEndPending());
    EXPECT_TRUE(eraser.IsDrawing());
    rig.mouse.Refresh();
    eraser.Update(rig.mapper);
    ASSERT_EQ(eraser.lines.size(), 1u);
    EXPECT_FLOAT_EQ(eraser.lines[0].x, 40.0f);
    EXPECT_FLOAT_EQ(eraser.lines[0].y, 60.0f);
    // A mouse tap counts as full pressure: the dab has the whole size.
    EXPECT_FLOAT_EQ(eraser.GetDabSize(), 31.5f);
    EXPECT_FALSE(eraser.IsDrawing());
}

TEST(BrushAquarelleSampling, ReleaseRules)
{
    set_sampler_settings(0);
    Rig rig(200, 100);
    const auto drag = straight(10.0f, 50.0f, 100.0f, 50.0f, 8, -1.0f);
    // A longer mouse drag: the tail for the paint tools, none for blow, wet and dry. Every one goes on
    // until its walk reaches the release: the last segment is walked in the next pass, which ends it.
    for (BrushAquarelle* b : rig.All()) {
        rig.ApplyPreset(*b);
        rig.Stroke(*b, drag, false);
        b->MouseRelease();
        const ToolId::Enum id = b->GetToolId();
        const bool tail =
            id != ToolId::AQUARELLE_BLOW && id != ToolId::AQUARELLE_WET && id != ToolId::AQUARELLE_DRY;
        EXPECT_TRUE(b->IsDrawing()) << int(id);
        EXPECT_TRUE(b->WantsPassWithoutInput()) << int(id);
        EXPECT_EQ(b->IsStrokeEndPending(), tail) << int(id);
        rig.mouse.Refresh();
        b->Update(rig.mapper);
        EXPECT_FALSE(b->IsDrawing()) << int(id);
        EXPECT_FLOAT_EQ(b->GetTrajectory()[2].x(), drag.back().x) << int(id);
    }
    // A pen stroke has no tail: it goes on to the release in the next pass, which ends it; a release
    // before the first pass is no tap.
    BrushAquarelle& w = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    const auto pen = straight(10.0f, 50.0f, 100.0f, 50.0f, 8, 0.5f);
    rig.Stroke(w, pen, false);
    w.MouseRelease();
    EXPECT_FALSE(w.IsStrokeEndPending());
    rig.mouse.Refresh();
    w.Update(rig.mapper);
    EXPECT_FALSE(w.IsDrawing());
    EXPECT_FLOAT_EQ(w.GetTrajectory()[2].x(), pen.back().x);
    rig.Stroke(w, {PointerSample{10.0f, 10.0f, -1.0f, 0}}, false);
    w.MouseRelease();
    EXPECT_FALSE(w.IsTapPending());
    // A press during the tail continues the same stroke.
    rig.Stroke(w, drag, false);
    w.MouseRelease();
    ASSERT_TRUE(w.IsStrokeEndPending());
    w.CancelStrokeEnd();
    EXPECT_FALSE(w.IsStrokeEndPending());
    EXPECT_TRUE(w.IsDrawing());
    w.FinishDrawing();
}

TEST(BrushAquarelleSampling, TheTailEndsByTheTimerWhilePassesStopOnceItReachedTheRelease)
{
    set_sampler_settings(1);
    Rig rig(200, 100);
    BrushAquarelle& w = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    rig.ApplyPreset(w);
    rig.Stroke(w, straight(10.0f, 50.0f, 100.0f, 50.0f, 8, -1.0f), false);
    // Held still until the smoothed point is there: no pass is then asked for.
    for (int i = 0; i < 40 && w.WantsPassWithoutInput(); ++i) {
        rig.mouse.Refresh();
        w.Update(rig.mapper);
    }
    ASSERT_FALSE(w.WantsPassWithoutInput());
    w.MouseRelease();
    ASSERT_TRUE(w.IsDrawing());
    EXPECT_TRUE(test_support::wait_until([&] { return !w.IsDrawing(); }));
    EXPECT_FALSE(w.IsStrokeEndPending());
    EXPECT_TRUE(w.IsLineFlushed());
}

TEST(BrushAquarelleSampling, AReleasedStrokeStillOnItsWayWaitsForThePassesThatBringItToTheRelease)
{
    // Quick drags at the default strength: the smoothed point is short of the release when the
    // button comes up, and passes without input carry it there; the timer does not cut it short.
    set_sampler_settings(1);
    Rig rig(240, 100);
    for (BrushAquarelle* tool : rig.All()) {
        const ToolId::Enum id = tool->GetToolId();
        if (id != ToolId::AQUARELLE_PAINT_WATERCOLOR && id != ToolId::AQUARELLE_WET)
            continue;
        BrushAquarelle& b = *tool;
        rig.ApplyPreset(b);
        // A press and one move: released before the stroke began to paint.
        rig.Stroke(b, {PointerSample{20.0f, 50.0f, -1.0f, 0}, PointerSample{200.0f, 50.0f, -1.0f, 33}},
                   false);
        b.MouseRelease();
        EXPECT_FALSE(b.IsTapPending()) << int(id);
        ASSERT_TRUE(b.IsDrawing()) << int(id);
        QTest::qWait(4 * BrushAquarelle::kStrokeEndMs);
        EXPECT_TRUE(b.IsDrawing()) << int(id);
        int passes = 0;
        while (b.IsDrawing() && passes < 60) {
            EXPECT_TRUE(b.WantsPassWithoutInput()) << int(id);
            rig.mouse.Refresh();
            b.Update(rig.mapper);
            ++passes;
        }
        EXPECT_FALSE(b.IsDrawing()) << int(id);
        EXPECT_NEAR(b.GetTrajectory()[2].x(), 200.0f, 1.0f) << int(id);
        // Dabs were laid on the way there (the first passes only fill the window).
        EXPECT_GT(b.GetStrokeDabCount(), 0) << int(id);
    }
}

TEST(BrushAquarelleSampling, SensitivityCurveAndPressureFactor)
{
    EXPECT_FLOAT_EQ(BrushAquarelle::ApplySensitivity(0.5f, 0.0f), 0.5f);
    EXPECT_NEAR(BrushAquarelle::ApplySensitivity(0.5f, -1.0f), 0.89375f, 1e-6f);
    EXPECT_NEAR(BrushAquarelle::ApplySensitivity(0.5f, 1.0f), 0.10625f, 1e-6f);
    EXPECT_FLOAT_EQ(BrushAquarelle::PressureFactor(0.0f, 0.5), 0.5f);
    EXPECT_FLOAT_EQ(BrushAquarelle::PressureFactor(1.0f, 0.5), 1.0f);
    EXPECT_FLOAT_EQ(BrushAquarelle::PressureFactor(0.0f, -0.5), 1.0f);
    EXPECT_FLOAT_EQ(BrushAquarelle::PressureFactor(1.0f, -0.5), 0.5f);
    // Weights above 3 (a slow mouse) are clamped.
    EXPECT_FLOAT_EQ(BrushAquarelle::PressureFactor(1.78f, 0.5), 1.0f);
}

TEST(BrushAquarelleSampling, StepShowsTheSpacingAndTheEngineStepLimitFollowsTheSize)
{
    set_sampler_settings(0);
    Rig rig(300, 300);
    const auto line = straight(50.0f, 150.0f, 250.0f, 150.0f, 8, 1.0f);
    struct Case {
        ToolId::Enum id;
        float size;
        double spacing;
        int stepMax;
    } cases[] = {{ToolId::AQUARELLE_PAINT_WATERCOLOR, 10.0f, 0.1, 4},
                 {ToolId::AQUARELLE_PAINT_AIRBRUSH, 150.0f, 0.25, 0},
                 {ToolId::AQUARELLE_PAINT_WATERCOLOR, 31.0f, 0.25, 4},
                 {ToolId::AQUARELLE_PAINT_AIRBRUSH, 100.0f, 0.25, 2}};
    for (const Case& c : cases) {
        BrushAquarellePaintInterface& b = rig.Paint(c.id);
        BrushAquarellePresetParams params;
        params.splat_spacing = c.spacing;
        rig.ApplyPreset(b, params);
        b.GetSizeParameter()->SetValue(c.size);
        rig.Stroke(b, line);
        EXPECT_EQ(rig.Engine().mpParams->paintStepMax, c.stepMax) << c.size;
        EXPECT_NEAR(b.GetStep(), std::clamp(float(2.0 * c.size * c.spacing), 1.0f, 100.0f), 1e-4f);
    }
    // Smudge steps one pixel whatever the preset says; the blow tool also stores spacing 1.
    rig.ApplyPreset(*rig.smudge);
    rig.Stroke(*rig.smudge, line);
    EXPECT_FLOAT_EQ(rig.smudge->GetStep(), 1.0f);
    rig.ApplyPreset(*rig.blow);
    rig.Stroke(*rig.blow, line);
    EXPECT_FLOAT_EQ(rig.blow->GetStep(), 1.0f);
    EXPECT_EQ(rig.blow->GetParams().splat_spacing, 1.0);
    EXPECT_EQ(rig.Engine().mpParams->paintStepMax, 1);
}

TEST(BrushAquarelleSampling, RotationFollowsTheStroke)
{
    set_sampler_settings(0);
    Rig rig(200, 200);
    BrushAquarelleEraser& e = *rig.eraser;
    BrushAquarellePresetParams params;
    params.brush_rotation_follow = true;
    rig.ApplyPreset(e, params);
    // Downwards (y grows): 180 minus the angle of the line back along the stroke, 90 degrees.
    rig.Stroke(e, straight(100.0f, 20.0f, 100.0f, 180.0f, 12, 1.0f));
    EXPECT_NEAR(e.GetPrerendEngine()->mMaskParams.rotation, 90.0f, 0.5f);
    // Upwards: 270 degrees.
    rig.Stroke(e, straight(100.0f, 180.0f, 100.0f, 20.0f, 12, 1.0f));
    EXPECT_NEAR(e.GetPrerendEngine()->mMaskParams.rotation, 270.0f, 0.5f);
}

TEST(BrushAquarelleSampling, AStrokeOfOneOrTwoPassesBeforeItsReleaseLaysPaintFromThePressToTheRelease)
{
    // A fast pen or a replayed stroke: the walk to the release can be shorter than a dab's spacing, and
    // the first passes only fill the window; the stroke still paints its path, on every paint kind.
    set_sampler_settings(1);
    struct Case {
        const char* name;
        std::vector<PointerSample> samples;
    };
    const Case cases[] = {
        {"mouse, one pass", {{40, 30, -1, 0}, {60, 32, -1, 16}}},
        {"mouse, two passes", {{40, 30, -1, 0}, {50, 31, -1, 16}, {60, 32, -1, 32}}},
        {"pen, one pass", {{40, 30, 0.8f, 0}, {60, 32, 0.8f, 16}}},
        {"pen, two passes", {{40, 30, 0.8f, 0}, {50, 31, 0.8f, 16}, {60, 32, 0.8f, 32}}},
    };
    for (const Case& c : cases)
        for (int k = ToolId::AQUARELLE_PAINT_WATERCOLOR; k <= ToolId::AQUARELLE_PAINT_AIRBRUSH; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", tool " + std::to_string(k));
            Rig rig(100, 60);
            BrushAquarelle& b = rig.Paint(ToolId::Enum(k));
            rig.ApplyPreset(b);
            rig.Stroke(b, c.samples);
            EXPECT_FALSE(b.IsDrawing());
            rig.Steps(1);
            const QImage picture = rig.Picture();
            // Paint near the press, half way and near the release (the darkest pixel within a few
            // pixels: the grain of the dry media leaves bare paper between its specks).
            const auto darkest = [&picture](QPoint c) {
                int g = 255;
                for (int y = c.y() - 4; y <= c.y() + 4; ++y)
                    for (int x = c.x() - 4; x <= c.x() + 4; ++x)
                        g = std::min(g, qGray(picture.pixel(x, y)));
                return g;
            };
            for (const QPoint p : {QPoint(40, 30), QPoint(50, 31), QPoint(60, 32)})
                EXPECT_LT(darkest(p), 250) << p.x() << "," << p.y();
        }
}
