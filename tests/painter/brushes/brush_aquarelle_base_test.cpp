/*
 * Tests what the aquarelle brushes share: line steps, stroke box, size keys, pick and water
 * amounts, parameter snapshot, cursor, preset and calibration. A rig supplies the manager, a
 * canvas and one brush of each kind; a test either runs whole strokes or makes the calls itself in
 * the order press, StartDrawing, MousePress, BrushLine_Step, BrushLine_Flush, and then reads what
 * reached the prerender engine. A parameter set outside a stroke counts for the computed amounts
 * once UpdateParameterTargets has run. Where exact figures are expected of the paint tools, the
 * engine calibration is cleared first, since it scales them.
 */
#include "brush_aquarelle_rig.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

using namespace aquarelle_brush_test;

namespace {

// A watercolour brush whose stroke state a test may set.
template <class B> class Probe : public B {
public:
    using B::B;
    // Puts the sample, spline and line positions on one point, so the next step starts exactly
    // there and not somewhere along an earlier path.
    void SetLine(float x, float y, float radius)
    {
        this->mSamplePos = Coord2d<float>(x, y);
        this->mSplinePos = Coord2d<float>(x, y);
        this->mLinePos = Coord2d<float>(x, y);
        this->mLineRadius = radius;
    }
    void SetStrokeLength(float length) { this->mStrokeLength = length; }
};

// Does for a tool made by the test what the manager does for its registered ones. The link goes
// both ways: the tool gets the engines of the current set, and its engine is pointed back at the
// tool. The engine keeps a plain pointer and does not own the tool.
template <class B> void bind(Rig& rig, B& tool)
{
    BrushManagerAquarelle::Engines* set = rig.manager->GetEngines(rig.manager->mEngineType);
    BrushAquarelleEngine_Base* engine = set->EngineOfTool(tool.GetToolId());
    tool.SetEngines(set->fluidEngine, set->prerendEngine, engine);
    engine->mpBrush = &tool;
    tool.SetLayerImage(&rig.layer);
}

using PaintIds = BrushAquarellePaintParameterIds;

} // namespace

TEST(BrushAquarelleBase, LineStepAndFlushGrowTheStrokeBoxByTheLineExtent)
{
    Rig rig(300, 300);
    // The rig's own brush would not let the test set its line, so a probe of the same kind takes
    // its place.
    Probe<BrushAquarellePaintWatercolor> w(&rig.mouse, 300, 300, &rig.colors);
    w.CreateParameters();
    bind(rig, w);
    rig.ApplyPreset(w);
    rig.mouse.Press(Coord2d<float>(96.0f, 96.0f));
    w.StartDrawing();
    w.MousePress(rig.mouse);
    w.SetLine(100.0f, 100.0f, 10.0f);
    w.BrushLine_Step(2, 0, 5.0f);
    // The first step of a line starts it: dab offsets 0, step count 0.
    const auto& rec = rig.Engine().mBrushExtent;
    // The extent is relative to the line position: a radius of 10 gives -10 to 10.
    EXPECT_EQ(rec[0], -10);
    EXPECT_EQ(rec[1], 10);
    const BrushAquarellePrerendEngine::BrushLine_Parameters& p = w.GetPrerendEngine()->mLineParams;
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.offsetX, 0);
    EXPECT_EQ(p.offsetY, 0);
    EXPECT_EQ(p.toolId, int(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    EXPECT_EQ(p.mode, 2);
    EXPECT_FLOAT_EQ(p.x, 100.0f);
    EXPECT_FLOAT_EQ(w.GetDabPos().x, 100.0f);
    EXPECT_FALSE(w.IsLineFlushed());
    w.BrushLine_Flush();
    const BoundingBox<int>& box = w.GetStrokeBox();
    // 85 and 107 lie 11 to either side of the press point 96, one pixel more than the extent of
    // 10.
    EXPECT_EQ(box.x0, 85);
    EXPECT_EQ(box.y0, 85);
    EXPECT_EQ(box.x1, 107);
    EXPECT_EQ(box.y1, 107);
    EXPECT_TRUE(w.IsLineFlushed());
    EXPECT_FALSE(w.IsFirstDab());
    // The flush has used up the extent and zeroes it, so the next line starts its own.
    EXPECT_EQ(rec[0], 0);
    EXPECT_EQ(rec[3], 0);
}

TEST(BrushAquarelleBase, LineStructureFallsWithTheWaterOfWatercolourAndAcrylic)
{
    struct Case {
        ToolId::Enum id;
        float water;
        // The watercolour rows fit 1 - water / 6, as 0.72 gives 1 - 0.12 = 0.88. The acrylic rows
        // fit 1 - 10 x water, as 0.049 gives 0.51. Ink keeps the factor 1 whatever its water.
        float factor;
    } cases[] = {{ToolId::AQUARELLE_PAINT_WATERCOLOR, 3.0f, 0.5f},
                 {ToolId::AQUARELLE_PAINT_WATERCOLOR, 0.72f, 0.88f},
                 {ToolId::AQUARELLE_PAINT_WATERCOLOR, 0.0f, 1.0f},
                 {ToolId::AQUARELLE_PAINT_ACRYLIC, 0.049f, 0.50999999f},
                 {ToolId::AQUARELLE_PAINT_ACRYLIC, 0.0f, 1.0f},
                 {ToolId::AQUARELLE_PAINT_INK, 0.5f, 1.0f}};
    Rig rig(64, 64);
    // The calibration would scale the water, and with it the factor expected in the table.
    rig.ClearCalibration();
    for (const Case& c : cases) {
        BrushAquarellePaintInterface& b = rig.Paint(c.id);
        b.GetParameterSet().GetFloat(PaintIds::ADD_WATER)->SetValue(c.water);
        rig.mouse.Press(Coord2d<float>(20.0f, 20.0f));
        b.StartDrawing();
        b.MousePress(rig.mouse);
        b.BrushLine_Step(2, 0, 5.0f);
        // The fluid's structToBrush (1) times the factor times the preset's paper influence (0.5).
        EXPECT_NEAR(b.GetPrerendEngine()->mLineParams.paperInfluence, c.factor * 0.5f, 1e-6f) << c.water;
        // Three rows use the same watercolour brush, so each line is flushed and each stroke
        // finished before the next press.
        b.BrushLine_Flush();
        b.FinishDrawing();
    }
}

TEST(BrushAquarelleBase, SizeKeysStepThroughTheTable)
{
    Rig rig(64, 64);
    ParameterFloat* size = rig.eraser->GetSizeParameter();
    // A size between two entries goes to the neighbour in the direction asked for: 11 becomes 12
    // going up and 10 going down. At the ends, 1 and 100, the size stays.
    struct Case {
        float from;
        bool increase;
        float to;
    } cases[] = {{10, true, 12}, {11, true, 12}, {12, false, 10}, {11, false, 10}, {100, true, 100},
                 {1, false, 1},  {1, true, 2},   {50, true, 60},  {100, false, 90}};
    for (const Case& c : cases) {
        size->SetValueOut(c.from);
        // Makes sure the start value was taken as it is, since a size already rounded elsewhere
        // would make the step meaningless.
        ASSERT_NEAR(size->GetSteppedValueOut(), c.from, 1e-3f);
        if (c.increase)
            rig.eraser->IncreaseSize();
        else
            rig.eraser->DecreaseSize();
        EXPECT_NEAR(size->GetSteppedValueOut(), c.to, 1e-3f) << c.from << (c.increase ? " up" : " down");
    }
    size->SetValueOut(40.0f);
    // ChangeSize adds to the control value and does not use the table: 40 + 2.5 = 42.5.
    rig.eraser->ChangeSize(2.5f);
    EXPECT_NEAR(size->GetValueOut(), 42.5f, 1e-3f);
    // The eraser's mapping: control 50 is 44.628.
    size->SetValueOut(50.0f);
    EXPECT_NEAR(size->GetValue(), 44.628f, 1e-3f);
}

TEST(BrushAquarelleBase, LoadingRuleAndWater)
{
    Rig rig(64, 64);
    rig.ClearCalibration();
    Probe<BrushAquarellePaintWatercolor> w(&rig.mouse, 64, 64, &rig.colors);
    w.CreateParameters();
    w.GetParameterSet().GetFloat(PaintIds::OPACITY)->SetValue(1.0f);
    // ComputePickRatio works from the values taken over here, so each change of a parameter is
    // followed by this call.
    w.UpdateParameterTargets();
    w.SetStrokeLength(0.0f);
    // In this loading type the ratio starts at 1 and falls with the stroke length. At full opacity
    // it is down to 0 by a length of 6666.7; at opacity 0.01 it is there by 666.7 already.
    EXPECT_FLOAT_EQ(w.ComputePickRatio(), 1.0f);
    w.SetStrokeLength(6666.7f);
    EXPECT_NEAR(w.ComputePickRatio(), 0.0f, 1e-4f);
    w.GetParameterSet().GetFloat(PaintIds::OPACITY)->SetValue(0.01f);
    w.UpdateParameterTargets();
    w.SetStrokeLength(666.7f);
    EXPECT_NEAR(w.ComputePickRatio(), 0.0f, 1e-4f);
    // The stroke length is still 666.7, where the falling ratio gave 0. FULL giving 1 therefore
    // shows that the fixed types do not look at the length.
    for (auto [type, pick] : {std::pair<int, float>{LoadingType::FULL, 1.0f},
                              {LoadingType::EMPTY, 0.0f},
                              {LoadingType::DIRTY, 0.0f}}) {
        w.WriteEngineEnum(PaintIds::LOADING_TYPE, type);
        w.UpdateParameterTargets();
        EXPECT_EQ(w.ComputePickRatio(), pick);
    }
    // Ink hands PICK_RATIO on whatever the loading type.
    BrushAquarellePaintInterface& ink = rig.Paint(ToolId::AQUARELLE_PAINT_INK);
    ink.GetParameterSet().GetFloat(PaintIds::PICK_RATIO)->SetValue(0.3f);
    ink.WriteEngineEnum(PaintIds::LOADING_TYPE, LoadingType::FULL);
    ink.UpdateParameterTargets();
    EXPECT_FLOAT_EQ(ink.ComputePickRatio(), 0.3f);

    // Water: 10 s / (L x PRESSURE), 0.1 s without look; s = min(spacing, 0.2) x ADD_WATER.
    BrushAquarellePaintInterface& wc = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    // 0.2 x 0.72 = 0.144. Without look the water is 0.1 x 0.144 = 0.0144, and at look 1 it is 1.44
    // / 0.55, about 2.618.
    const float s = 0.2f * 0.72f;
    EXPECT_NEAR(wc.ComputeWater(0.0f), 0.1f * s, 1e-7f);
    EXPECT_NEAR(wc.ComputeWater(1.0f), 10.0f * s / 0.55f, 1e-5f);
    EXPECT_TRUE(std::isfinite(wc.ComputeWater(1e-6f)));
    // 1e-44 is so small that a plain division by it would overflow a float to infinity. Water must
    // stay finite, as a single infinite amount would spread through the fluid's sums.
    EXPECT_TRUE(std::isfinite(wc.ComputeWater(1e-44f)));
    BrushAquarellePaintInterface& acrylic = rig.Paint(ToolId::AQUARELLE_PAINT_ACRYLIC);
    // With the ADD_WATER it starts with, acrylic lays no water at all.
    EXPECT_EQ(acrylic.ComputeWater(1.0f), 0.0f);
    acrylic.GetParameterSet().GetFloat(PaintIds::ADD_WATER)->SetValue(0.075f);
    acrylic.UpdateParameterTargets();
    // Acrylic lays half of what the watercolour formula gives: 0.5 x 10 x 0.2 x 0.075 / 0.55,
    // about 0.136.
    EXPECT_NEAR(acrylic.ComputeWater(1.0f), 0.5f * 10.0f * 0.2f * 0.075f / 0.55f, 1e-5f);
}

TEST(BrushAquarelleBase, PaintRecordCarriesTheKindRules)
{
    set_sampler_settings(0);
    Rig rig(200, 100);
    rig.ClearCalibration();
    struct Case {
        // Each row is one kind with the wet mode, keep ratio, kind factor and structure limit its
        // dabs must carry. The strokes are the same, so the differences come from the kind alone.
        ToolId::Enum id;
        int wet;
        float keep;
        float kind;
        float limit;
    } cases[] = {{ToolId::AQUARELLE_PAINT_WATERCOLOR, 1, 0.8f, 0.4f, 1000.0f},
                 {ToolId::AQUARELLE_PAINT_ACRYLIC, 1, 0.0f, 0.5f, 3000.0f},
                 {ToolId::AQUARELLE_PAINT_INK, 1, 0.99f, 0.4f, 3000.0f},
                 {ToolId::AQUARELLE_PAINT_PASTEL, 0, 1.0f, 1.0f, 1300.0f},
                 {ToolId::AQUARELLE_PAINT_MARKER, 0, 1.0f, 1.0f, 500.0f}};
    for (const Case& c : cases) {
        BrushAquarellePaintInterface& b = rig.Paint(c.id);
        BrushAquarellePresetParams params;
        params.splat_opacity = 0.8;
        rig.ApplyPreset(b, params);
        rig.Stroke(b, straight(20.0f, 50.0f, 180.0f, 50.0f, 10, 1.0f));
        // The record of the last dab of the stroke; it is read after the stroke has ended.
        const BrushAquarellePaintEngine::DrawParams& p = b.GetLastDrawParams();
        EXPECT_EQ(p.wetMode, c.wet) << int(c.id);
        // Structure shrinks for the wet kinds and is left alone for pastel and marker.
        EXPECT_EQ(p.shrinkStructure, c.wet == 1);
        EXPECT_FLOAT_EQ(p.keepRatio, c.keep);
        EXPECT_FLOAT_EQ(p.kindFactor, c.kind);
        EXPECT_FLOAT_EQ(p.structureLimit, c.limit);
        EXPECT_FLOAT_EQ(p.subSteps, 1.0f);
        // The preset's splat opacity of 0.8 multiplies the brush's own opacity, and the product is
        // capped at 1.
        EXPECT_FLOAT_EQ(p.opacity, std::min(1.0f, b.GetFloatValue(PaintIds::OPACITY) * 0.8f));
        EXPECT_FLOAT_EQ(p.midRatio, 0.03f);
        EXPECT_LE(p.clipX0, 0);
        EXPECT_GE(p.clipX1, 0);
    }
}

TEST(BrushAquarelleBase, SnapshotHoldsThePressValuesAndNotifiesNobody)
{
    Rig rig(64, 64);
    BrushAquarellePaintInterface& w = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    w.GetParameterSet().GetFloat(PaintIds::OPACITY)->SetValue(0.3f);
    // A stroke of one sample is enough, because the snapshot is taken at the press.
    rig.Stroke(w, {PointerSample{10, 10, 0.5f, 0}});
    auto& snap = w.GetSnapshotSet();
    EXPECT_EQ(snap.Size(), 18u);
    EXPECT_FLOAT_EQ(snap.GetFloat(PaintIds::OPACITY)->GetValue(), 0.3f);
    int calls = 0;
    w.GetParameterSet()
        .GetFloat(PaintIds::OPACITY)
        ->AddCallback(
            kAnyThread, [&](Parameter*) { ++calls; }, false);
    w.GetParameterSet().GetFloat(PaintIds::OPACITY)->SetValue(0.4f);
    // The count is noted after the live write. A callback copied along with the parameter would
    // raise it at the snapshot write below.
    const int live = calls;
    snap.GetFloat(PaintIds::OPACITY)->SetValue(0.9f);
    EXPECT_EQ(calls, live);
    // A second press retakes it.
    rig.Stroke(w, {PointerSample{10, 10, 0.5f, 0}});
    // The retake replaces the entries and does not add to them, so the size stays 18. The 0.9
    // written into the old snapshot is gone and the live 0.4 is there.
    EXPECT_EQ(snap.Size(), 18u);
    EXPECT_FLOAT_EQ(snap.GetFloat(PaintIds::OPACITY)->GetValue(), 0.4f);
    // A missing id gives a placeholder that is not entered.
    w.GetParameterSet().Insert(PaintIds::HARDNESS, nullptr);
    // The null entry counts as missing. The getter still returns an object that can be used, and
    // its name tells it from a real parameter.
    EXPECT_EQ(w.GetHardnessParameter()->GetName(), "UNKNOWN_SAFETY_FLOAT::2");
}

// A clear of the shared dab buffers (the smudge tool's size change) makes the next dab rebuild them.
TEST(BrushAquarelleBase, ClearedPrerenderBuffersAreRebuiltByTheNextDab)
{
    set_sampler_settings(0);
    Rig rig(200, 100);
    BrushAquarelleSmudge& s = *rig.smudge;
    rig.ApplyPreset(s);
    const auto path = straight(20.0f, 50.0f, 180.0f, 50.0f, 16, 1.0f);
    // Draws the first six samples and leaves the stroke open, so the size can change in the middle
    // of it.
    rig.Stroke(s, std::vector<PointerSample>(path.begin(), path.begin() + 6), false);
    ASSERT_GT(s.GetStrokeDabCount(), 0);
    // Points into the engine's own buffer and is read again after the clear, so the sum shows what
    // the buffer holds at that time.
    const float* one = s.GetPrerendEngine()->GetBrushOneBuffer();
    const auto sum = [&] {
        double t = 0.0;
        for (std::size_t i = 0; i < dab_plane::kAllocCount; ++i)
            t += one[i];
        return t;
    };
    ASSERT_GT(sum(), 0.0);
    // Within the gate's tolerance: without the rebuild the dab would stay empty.
    s.GetSizeParameter()->SetValue(s.GetSizeParameter()->GetValue() + 0.01f);
    const int dabs = s.GetStrokeDabCount();
    // Continues the open stroke by hand with the seventh sample: move, pressure, then the update
    // that lays the dabs.
    rig.MoveTo(path[6]);
    s.SetPressure(1.0f);
    s.Update(rig.mapper);
    // Checks first that a new dab was laid. Without one, a filled buffer would say nothing about
    // the rebuild.
    EXPECT_GT(s.GetStrokeDabCount(), dabs);
    EXPECT_GT(sum(), 0.0);
    // Ends the stroke that was left open above.
    s.MouseRelease();
}

TEST(BrushAquarelleBase, CursorColourThresholdsAndDabMask)
{
    Rig rig(64, 64);
    BrushAquarelle& b = *rig.eraser;
    const QImage ramp = b.CreateCursorColorRamp();
    ASSERT_EQ(ramp.width(), 15);
    Image image(4, 1);
    // The ramp covers the greys 170 to 184, which makes 15 entries. The four values lie just below
    // it, on its first and last entry, and just above it.
    const unsigned char greys[4] = {169, 170, 184, 185};
    for (int i = 0; i < 4; ++i)
        image.GetColors()[i] = ColorAPremul(greys[i], greys[i], greys[i], 255);
    const ColorAPremul black(0, 0, 0, 255);
    // Pixel centres are sampled, 0.5 for the first pixel and so on. Below the ramp the "other"
    // colour is given, above it the bright one.
    EXPECT_EQ(b.GetCursorColor(0.5f, 0.0f, &image, black, ramp), b.mCursorColorOther);
    EXPECT_EQ(b.GetCursorColor(1.5f, 0.0f, &image, black, ramp), QColor::fromRgba(ramp.pixel(0, 0)));
    EXPECT_EQ(b.GetCursorColor(2.5f, 0.0f, &image, black, ramp), QColor::fromRgba(ramp.pixel(14, 0)));
    EXPECT_EQ(b.GetCursorColor(3.5f, 0.0f, &image, black, ramp), b.mCursorColorBright);
    // Outside the image: the fallback.
    EXPECT_EQ(b.GetCursorColor(-1.0f, 0.0f, &image, ColorAPremul(255, 255, 255, 255), ramp),
              b.mCursorColorBright);
    // The mask is as wide as the dab: 2 x 31.5 + 1 = 64.
    EXPECT_EQ(b.CreateDabMaskImage()->GetWidth(), int(2.0f * 31.5f + 1.0f));
    // The cursor box holds the outline drawn at that point.
    AffineTransformMapper mapper;
    const BoundingBox<int> box = b.GetBoundingBox(30.0f, 30.0f, mapper);
    for (const Coord2d<float>& p : b.GetCursorOutline()) {
        EXPECT_GE(p.x, float(box.x0));
        EXPECT_LE(p.x, float(box.x1));
        EXPECT_GE(p.y, float(box.y0));
        EXPECT_LE(p.y, float(box.y1));
    }
    EXPECT_FALSE(box.IsEmpty());
}

TEST(BrushAquarelleBase, PresetParamsRebuildTheTextureOnlyWhenTheGrainChanges)
{
    Rig rig(64, 64);
    BrushAquarelle& b = *rig.eraser;
    rig.ApplyPreset(b);
    // The scaled texture is a member of the CPP engine, so the test needs that class and stops if
    // the rig made another.
    auto* prerend = dynamic_cast<BrushAquarellePrerendEngineCPP*>(b.GetPrerendEngine());
    ASSERT_NE(prerend, nullptr);
    BrushAquarellePresetParams params;
    // A QImage gets a new cache key when it is replaced or its pixels are changed. An equal key
    // therefore means the texture was left alone, and a different one that it was rebuilt.
    const qint64 key = prerend->mTextureScaled.cacheKey();
    b.SetBrushPreset_Params(params);
    EXPECT_EQ(prerend->mTextureScaled.cacheKey(), key);
    params.grain_scale = 2.0;
    b.SetBrushPreset_Params(params);
    EXPECT_NE(prerend->mTextureScaled.cacheKey(), key);
    EXPECT_EQ(b.GetParams().grain_scale, 2.0);
    // Without an engine the params are still taken.
    BrushAquarelleEraser lone(&rig.mouse, 64, 64, &rig.colors);
    params.splat_spacing = 0.7;
    lone.SetBrushPreset_Params(params);
    EXPECT_EQ(lone.GetParams().splat_spacing, 0.7);
    // Random grain offsets at the press stay 0 for a dab whose diagonal exceeds the texture.
    BrushAquarellePaintInterface& air = rig.Paint(ToolId::AQUARELLE_PAINT_AIRBRUSH);
    air.GetSizeParameter()->SetValue(180.0f);
    air.UpdateParameterTargets();
    rig.mouse.Press(Coord2d<float>(10.0f, 10.0f));
    air.StartDrawing();
    // The grain offsets are settled at the press, so no dab is needed to read them.
    air.MousePress(rig.mouse);
    EXPECT_EQ(air.GetPrerendEngine()->mGrainOffsetX, 0);
    EXPECT_EQ(air.GetPrerendEngine()->mGrainOffsetY, 0);
    air.FinishDrawing();
}

TEST(BrushAquarelleBase, ShapeOutlineClosesAroundTheShape)
{
    Rig rig(64, 64);
    BrushAquarelle& b = *rig.eraser;
    QImage black(100, 100, QImage::Format_ARGB32);
    black.fill(QColor(0, 0, 0, 255));
    b.UpdateCursorOutlineFromShape(black);
    // A shape without any white has no edge to follow and gives an empty outline.
    EXPECT_TRUE(b.GetCursorOutline().empty());

    QImage disc(200, 200, QImage::Format_ARGB32);
    disc.fill(QColor(0, 0, 0, 255));
    {
        QPainter painter(&disc);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(0, 0, 200, 200));
    }
    // The 200 pixel disc fits the 512 frame and is centred without being enlarged, which puts its
    // rim 100 pixels from (256, 256).
    b.UpdateCursorOutlineFromShape(disc);
    const auto& outline = b.GetCursorOutline();
    ASSERT_GT(outline.size(), 50u);
    EXPECT_LE(outline.size(), 9990u);
    int separators = 0;
    for (const Coord2d<float>& p : outline) {
        // The point (-1, -1) marks the end of one closed run and is no position. Code that walks
        // the outline has to skip it, or it would measure or draw a line to the corner.
        if (p.x == -1.0f && p.y == -1.0f) {
            ++separators;
            continue;
        }
        // Every point lies on the disc's rim, centred in the 512 frame.
        EXPECT_NEAR(std::hypot(p.x - 256.0f, p.y - 256.0f), 100.0f, 3.0f);
    }
    EXPECT_GE(separators, 1);
    // A 1024 x 512 white shape is scaled to 512 x 256, 128 pixels from the top, cut by the frame.
    QImage wide(1024, 512, QImage::Format_ARGB32);
    wide.fill(Qt::white);
    b.UpdateCursorOutlineFromShape(wide);
    float minY = 1e9f, maxY = -1e9f;
    for (const Coord2d<float>& p : b.GetCursorOutline())
        if (p.x != -1.0f) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    // The scaled shape fills rows 128 to 383, as 128 + 256 - 1 = 383. The tolerance leaves room
    // for an outline running just outside or on the edge pixels.
    EXPECT_NEAR(minY, 127.0f, 1.5f);
    EXPECT_NEAR(maxY, 383.0f, 1.5f);
}

// A set made at the switch has never seen the preset: the brush must still paint with its tip there.
TEST(BrushAquarelleBase, AStrokeAfterAnEngineSwitchPaintsWithTheBrushTip)
{
    set_sampler_settings(0);
    struct Case {
        EngineType::Enum from, to;
    };
    for (const Case c :
         {Case{EngineType::CPP, EngineType::SIMDMP}, Case{EngineType::SIMDMP, EngineType::CPP}}) {
        SCOPED_TRACE(int(c.to));
        Rig rig(120, 72, c.from);
        auto& wc = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        rig.ApplyPreset(wc);
        // Thirteen samples from x = 12 to x = 108, 8 pixels apart.
        auto line = [](float y) {
            std::vector<PointerSample> s;
            for (int i = 0; i <= 12; ++i)
                s.push_back({12.0f + 8.0f * i, y, -1.0f, 16 * i});
            return s;
        };
        // Adds the pigment of both layers in a band of 16 rows to either side of the stroke. The
        // bands are rows 2 to 34 and 36 to 68, so the first stroke, which the switch carries over,
        // does not count towards the second.
        auto pigment = [&](int y) {
            return rig.Sum(FluidEngine_LayerType::DensA, 0, y - 16, 119, y + 16) +
                   rig.Sum(FluidEngine_LayerType::MidA, 0, y - 16, 119, y + 16);
        };
        rig.Stroke(wc, line(18.0f));
        const double before = pigment(18);
        ASSERT_GT(before, 0.0);
        ASSERT_TRUE(rig.manager->SetEngineType(c.to, true));
        rig.Stroke(wc, line(52.0f));
        // The engines lay by their own rules (calibrated to a similar wash): the same order of amount.
        EXPECT_GT(pigment(52), 0.3 * before);
    }
}

TEST(BrushAquarelleBase, EngineSetCalibratesWhatThePaintToolsLay)
{
    set_sampler_settings(0);
    Rig rig(200, 100);
    auto& wc = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    auto& acrylic = rig.Paint(ToolId::AQUARELLE_PAINT_ACRYLIC);
    // A copy, kept to compare with the calibration after each switch.
    const BrushEngineCalibration plain = wc.GetEngineCalibration();
    EXPECT_EQ(plain, brush_engine_calibration(EngineType::CPP, ToolId::AQUARELLE_PAINT_WATERCOLOR));
    EXPECT_LT(plain.splatOpacity, 1.0f);
    EXPECT_LT(plain.water, 1.0f);
    // Only a wash lays less water and structure on the plain engine.
    EXPECT_EQ(acrylic.GetEngineCalibration().water, 1.0f);
    EXPECT_EQ(acrylic.GetEngineCalibration().structureRate, 1.0f);
    // The eraser lays no paint and gets the neutral calibration.
    EXPECT_EQ(rig.eraser->GetEngineCalibration(), BrushEngineCalibration());
    EXPECT_FLOAT_EQ(wc.GetCalibratedWater(), wc.mAddWater * plain.water);

    ASSERT_TRUE(rig.manager->SetEngineType(EngineType::SIMDMP, false));
    // The brush reports the calibration of the set it is bound to now, so the switch alone changes
    // the result.
    const BrushEngineCalibration simd = wc.GetEngineCalibration();
    EXPECT_EQ(simd, brush_engine_calibration(EngineType::SIMDMP, ToolId::AQUARELLE_PAINT_WATERCOLOR));
    EXPECT_GT(simd.splatOpacity, plain.splatOpacity);
    // PRESSURE 0.55 reaches the full look of a dab, and never more.
    EXPECT_FLOAT_EQ(wc.GetCalibratedPressure(), 1.0f);
    ASSERT_TRUE(rig.manager->SetEngineType(EngineType::CPP, false));
    // Switching back gives the first values again; nothing of the SIMD calibration stays with the
    // brush.
    EXPECT_EQ(wc.GetEngineCalibration(), plain);
    // The GPU engine lays paint by the plain engine's rule.
    EXPECT_EQ(brush_engine_calibration(EngineType::OPENGL, ToolId::AQUARELLE_PAINT_INK),
              brush_engine_calibration(EngineType::CPP, ToolId::AQUARELLE_PAINT_INK));
    EXPECT_EQ(brush_engine_calibration(EngineType::SIMDMP, ToolId::AQUARELLE_WET), BrushEngineCalibration());
    // The dry media lay no water: only their look and opacity are scaled, more on the SIMD engine.
    for (ToolId::Enum dry :
         {ToolId::AQUARELLE_PAINT_PENCIL, ToolId::AQUARELLE_PAINT_PASTEL, ToolId::AQUARELLE_PAINT_AIRBRUSH}) {
        const BrushEngineCalibration p = brush_engine_calibration(EngineType::CPP, dry);
        const BrushEngineCalibration s = brush_engine_calibration(EngineType::SIMDMP, dry);
        EXPECT_EQ(p.water, 1.0f);
        EXPECT_EQ(s.structureRate, 1.0f);
        EXPECT_GT(s.splatOpacity, p.splatOpacity);
        // For the dry media, too, the GPU engine shares the figures of the plain one.
        EXPECT_EQ(brush_engine_calibration(EngineType::OPENGL, dry), p);
    }
}
