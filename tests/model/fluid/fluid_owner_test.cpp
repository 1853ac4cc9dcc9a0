/*
 * These tests drive the fluid simulation's owner, its parameter set and the engine's drawing
 * callback against a small layered document. Parameter values travel from the settings into the
 * set, reach the plain fields at a commit, and an update then marks whatever has to be drawn
 * again. Drawing is checked either through a whole composite by the layer manager or by calling
 * the callback step by step, beginning with index -1. The expected pixels come from scalar
 * formulas written out again here and are compared exactly, so those formulas must keep the order
 * and rounding of their float operations. The settings group is shared by the tests, which is why
 * the ones that depend on it empty it at both ends.
 */
#include "fluid_test_util.h"

#include "model/layers/layer_test_support.h"

#include "core/settings.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/image/image_blend.h"
#include "model/image/pixels_indices_iterator.h"
#include "support/test_support.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

using fluid_test::FluidCanvas;

namespace {

// The settings group "fluid" of the test data folder, emptied before and after a test.
struct FluidSettings {
    FluidSettings() { Clear(); }
    ~FluidSettings() { Clear(); }
    static void Clear()
    {
        Settings s;
        s.remove("fluid");
    }
    static void Put(const char* key, const QString& value)
    {
        Settings s;
        s.beginGroup("fluid");
        s.setValue(key, value);
    }
    static QString Get(const char* key)
    {
        Settings s;
        s.beginGroup("fluid");
        return s.contains(key) ? s.value(key).toString() : QStringLiteral("<none>");
    }
};

} // namespace

TEST(FluidOwner, FollowsTheDocument)
{
    // Declared before everything else and so destroyed last: whatever the later objects leave in
    // the group by the end of their lives is removed too.
    FluidSettings settings;
    layer_test::Document doc(32, 24);
    FluidCanvas c(32, 24);
    FluidParams& p = c.fluid.GetParams();
    c.fluid.SetLayerManager(&doc.manager);
    // Binding the manager is enough to hand it the paper colour; no update has run yet.
    EXPECT_EQ(doc.manager.GetBackgroundColor(), p.mPaperColor);

    // Layer changes ask for the structure sums again.
    c.engine->mStructureReloadRequested.store(0);
    // The flag was set to 0 just above, so the 1 read afterwards can only come from adding this
    // layer.
    doc.manager.AddLayer(new LayerFluid(32, 24, 100), -1);
    EXPECT_EQ(c.engine->mStructureReloadRequested.load(), 1);

    // Hidden paper: a transparent background and a full recomposite.
    c.Run(1);
    // The field is written directly, without the parameter set; the update below still has to
    // notice it.
    p.mPaperVisible = false;
    c.fluid.UpdateAndRender(FluidStepMode::Normal);
    EXPECT_EQ(doc.manager.GetBackgroundColor(), ColorA<unsigned char>(0, 0, 0, 0));
    EXPECT_TRUE(doc.manager.NeedsFullComposite());
    p.mPaperVisible = true;
    p.mPaperColor = ColorA<unsigned char>(200, 220, 240, 255);
    c.fluid.UpdateAndRender(FluidStepMode::Normal);
    EXPECT_EQ(doc.manager.GetBackgroundColor(), p.mPaperColor);

    // The first call gives 1 and the fifth is back at 0. The three calls between only advance the
    // cycle, their results are not looked at.
    EXPECT_EQ(c.fluid.NextDebugCycle(), 1);
    for (int i = 0; i < 3; ++i)
        c.fluid.NextDebugCycle();
    EXPECT_EQ(c.fluid.NextDebugCycle(), 0);
}

TEST(FluidOwner, UpdateWithoutATargetDoesNothing)
{
    // The engine keeps working on the parameters owned by the fluid, so the fluid is declared
    // first and outlives it. No layer manager is set, and the step counter staying at 0 shows that
    // the update returned before stepping the engine.
    Fluid fluid;
    FluidEngineCPP engine(8, 8, &fluid.GetParams());
    fluid.AttachEngine(&engine);
    fluid.UpdateAndRender(FluidStepMode::Normal);
    EXPECT_EQ(engine.mStepIndex, 0);
}

TEST(FluidParameters, RegistryOfFortyNineBoundToTheirFields)
{
    FluidSettings settings;
    FluidParams p;
    FluidParams::Set& set = p.GetParameters();
    EXPECT_EQ(set.Size(), 49u);
    // The ids may have gaps: an id that is no parameter must give null, and one that is must give
    // a parameter carrying its own name. The assertion stops the test at the first id where the
    // two disagree.
    for (int id = 0; id < FluidParameterIds::kCount; ++id) {
        Parameter* q = set.Get(FluidParameterIds::Enum(id));
        ASSERT_EQ(q != nullptr, FluidParameterIds::IsParameter(id)) << id;
        if (q) {
            EXPECT_EQ(q->GetName(), FluidParameterIds::ToString(id));
        }
    }
    struct Range {
        FluidParameterIds::Enum id;
        float* field;
        float min, max, value;
    };
    // A sample of float parameters with their bounds and default. The default is checked before
    // the clamping below overwrites it.
    const Range ranges[] = {
        {FluidParameterIds::mPaperScale, &p.mPaperScale, 0.5f, 4.0f, 1.0f},
        {FluidParameterIds::tiltSpeedY, &p.tiltSpeedY, -0.005f, 0.005f, 0.0f},
        {FluidParameterIds::drymeSub, &p.drymeSub, 0.0f, 1.0f, 0.995f},
        {FluidParameterIds::plasterLimit, &p.plasterLimit, 0.0f, 10000.0f, 1000.0f},
        {FluidParameterIds::dryme, &p.dryme, 0.0f, 0.001f, 0.001f},
        {FluidParameterIds::plasterShiness, &p.plasterShiness, 0.0f, 1.0f, 0.0015f},
    };
    for (const Range& r : ranges) {
        ParameterFloat* f = set.GetFloat(r.id);
        EXPECT_EQ(f->GetTargetVar(), r.field) << f->GetName();
        EXPECT_EQ(f->GetValue(), r.value) << f->GetName();
        // One beyond each bound must land on the bound: for mPaperScale 5 becomes 4 and -0.5
        // becomes 0.5. The minimum comes last, so all six are left away from their defaults, which
        // the reset further down relies on.
        f->SetValueOutClamped(r.max + 1.0f);
        EXPECT_EQ(f->GetValue(), r.max) << f->GetName();
        f->SetValueOutClamped(r.min - 1.0f);
        EXPECT_EQ(f->GetValue(), r.min) << f->GetName();
    }
    ParameterInt* flowMax = set.GetInt(FluidParameterIds::flowMax);
    EXPECT_EQ(flowMax->GetTargetVar(), &p.flowMax);
    flowMax->SetValueOutClamped(300);
    EXPECT_EQ(flowMax->GetValue(), 255);
    EXPECT_EQ(set.GetColor(FluidParameterIds::flowColor)->GetValue(),
              ColorA<unsigned char>(0xff, 0xe6, 0x00, 255));
    EXPECT_EQ(set.GetColor(FluidParameterIds::mPaperColor)->GetValue(),
              ColorA<unsigned char>(255, 255, 255, 255));
    EXPECT_EQ(set.PlaceholderCount(), 0u);

    // A second reset makes no new parameter and tells only the ones whose value differed.
    set.GetFloat(FluidParameterIds::waterSpeed)->SetValue(3.0f);
    int told = 0;
    set.AddCallback(
        kAnyThread, [&told](Parameter*) { ++told; }, false);
    // Counting starts here, so a call made while the observer was being registered would not be
    // mixed with those of the reset.
    told = 0;
    p.ResetToDefaults(true);
    EXPECT_EQ(set.Size(), 49u);
    // waterSpeed and the six numbers above (at their minimum) and flowMax (at 255).
    EXPECT_EQ(told, 6 + 1);
    EXPECT_EQ(set.GetFloat(FluidParameterIds::waterSpeed)->GetValue(), 1.5f);
}

TEST(FluidParameters, SettersReachTheFieldsAtTheCommitAndDirectWritesAreKept)
{
    FluidSettings settings;
    FluidParams p;
    FluidParams::Set& set = p.GetParameters();
    // A value set through the set is only pending: the field keeps its default 0.5 until the
    // commit.
    set.GetFloat(FluidParameterIds::diffuseUV)->SetValue(1.25f);
    EXPECT_EQ(p.diffuseUV, 0.5f);
    // A field written directly stays; its parameter takes it and tells its observers.
    p.tiltSpeedY = 0.003f;
    float told = 0.0f;
    // Registered after the field was written but before the commit, so the 0.003 it receives shows
    // that the commit passes direct writes on to observers.
    set.GetFloat(FluidParameterIds::tiltSpeedY)->AddTypedCallback(kAnyThread, [&told](ParameterFloat* f) {
        told = f->GetValue();
    });
    // Both changed: the value set through the set wins.
    set.GetBool(FluidParameterIds::showWater)->SetValue(true);
    p.showWater = false;
    const FluidParams::ChangedSet changed = p.CommitChanges();
    EXPECT_EQ(p.diffuseUV, 1.25f);
    EXPECT_EQ(p.tiltSpeedY, 0.003f);
    EXPECT_EQ(set.GetFloat(FluidParameterIds::tiltSpeedY)->GetValue(), 0.003f);
    EXPECT_EQ(told, 0.003f);
    EXPECT_TRUE(p.showWater);
    // One change came through the set, one through the field and one through both; the last counts
    // once, which makes three.
    EXPECT_EQ(changed.count(), 3u);
    EXPECT_TRUE(changed.test(FluidParameterIds::diffuseUV));
    EXPECT_TRUE(changed.test(FluidParameterIds::tiltSpeedY));
    EXPECT_TRUE(changed.test(FluidParameterIds::showWater));
    // A commit uses up the record of changes, so a second one straight after it reports nothing.
    EXPECT_TRUE(p.CommitChanges().none());

    // The registry's own push writes the fields too.
    set.GetFloat(FluidParameterIds::massMax)->SetValue(12.0f);
    // This push writes the field but leaves the record of changes alone: massMax is still reported
    // by the commit at the end of the test.
    EXPECT_TRUE(set.UpdateTargetVars());
    EXPECT_EQ(p.massMax, 12.0f);

    // Taking the fields without a commit: the next commit still reports them.
    p.waterSpeed = 2.5f;
    // The result counts the parameters that took a new value from their field. It is 1 for
    // waterSpeed; massMax was already level with its field after the push.
    EXPECT_EQ(p.SyncParametersFromFields(), 1);
    EXPECT_EQ(set.GetFloat(FluidParameterIds::waterSpeed)->GetValue(), 2.5f);
    const FluidParams::ChangedSet later = p.CommitChanges();
    EXPECT_TRUE(later.test(FluidParameterIds::waterSpeed));
    EXPECT_TRUE(later.test(FluidParameterIds::massMax));
    EXPECT_EQ(p.waterSpeed, 2.5f);
}

TEST(FluidParameters, PaperValuesFromAndToTheSettings)
{
    FluidSettings settings;
    struct Case {
        const char* scale;
        float expected;
    };
    // Values outside 0.5 to 4 go to the nearer bound. Text that is no number ends at the lower
    // bound 0.5, not at the default 1.
    const Case cases[] = {{"0.2", 0.5f}, {"not a number", 0.5f}, {"2.5", 2.5f}, {"9", 4.0f}};
    for (const Case& c : cases) {
        FluidSettings::Put("paper_scale", c.scale);
        {
            // The inner scope ends the fluid's life before the settings are read back, so the
            // check sees what is left after its destruction. The stored text is the corrected
            // value with six decimals: "9" comes back as "4.000000".
            Fluid fluid;
            EXPECT_EQ(fluid.GetParams().GetParameters().GetFloat(FluidParameterIds::mPaperScale)->GetValue(),
                      c.expected)
                << c.scale;
        }
        EXPECT_EQ(FluidSettings::Get("paper_scale"), QString::number(double(c.expected), 'f', 6)) << c.scale;
    }

    FluidSettings::Clear();
    // An empty name that is present in the settings is a different case from a missing key, and
    // must give the default paper as well.
    FluidSettings::Put("bg_paper_filename", "");
    FluidSettings::Put("flow_color", "#102030");
    {
        FluidParams p;
        FluidParams::Set& set = p.GetParameters();
        EXPECT_EQ(set.GetString(FluidParameterIds::mPaperFilename)->GetValue(),
                  FluidParams::kDefaultPaperFilename);
        // The text has red first while the colour type takes blue first, so "#102030" becomes
        // (0x30, 0x20, 0x10). Text without an alpha part gives the opaque 255.
        EXPECT_EQ(set.GetColor(FluidParameterIds::flowColor)->GetValue(),
                  ColorA<unsigned char>(0x30, 0x20, 0x10, 255));
        set.GetColor(FluidParameterIds::mPaperColor)->SetValue(ColorA<unsigned char>(0x33, 0x22, 0x11, 0x80));
        set.GetFloat(FluidParameterIds::renderPaperMultiplier)->SetValue(0.25f);
        // An empty name given later falls back as well.
        set.GetString(FluidParameterIds::mPaperFilename)->SetValue("");
        EXPECT_EQ(set.GetString(FluidParameterIds::mPaperFilename)->GetValue(),
                  FluidParams::kDefaultPaperFilename);
    }
    // Written as alpha, red, green, blue: the blue-first (0x33, 0x22, 0x11, 0x80) set above turns
    // into "#80112233".
    EXPECT_EQ(FluidSettings::Get("bg_paper_color"), "#80112233");
    EXPECT_EQ(FluidSettings::Get("paper_texture_strength"), "0.250000");
    // Nothing in this test set this value; it is written with its default all the same.
    EXPECT_EQ(FluidSettings::Get("paint_structure_strength"), "0.001500");
    EXPECT_EQ(FluidSettings::Get("bg_paper_filename"), FluidParams::kDefaultPaperFilename);
    // Read only: the flow colour keeps what the file held.
    EXPECT_EQ(FluidSettings::Get("flow_color"), "#102030");

    FluidSettings::Clear();
    {
        // With an empty group, a set that is merely made and destroyed still writes the paper
        // colour, but adds no key for the flow colour.
        FluidParams p;
    }
    EXPECT_EQ(FluidSettings::Get("bg_paper_color"), "#ffffffff");
    EXPECT_EQ(FluidSettings::Get("flow_color"), "<none>");
}

TEST(FluidParameters, UpdateActsOnWhatTheCommitChanged)
{
    FluidSettings settings;
    layer_test::Document doc(16, 12);
    FluidCanvas c(16, 12);
    c.fluid.SetLayerManager(&doc.manager);
    FluidParams::Set& set = c.fluid.GetParams().GetParameters();
    c.Run(2);
    // Brings both sides to rest between the steps. The composite clears the manager's full flag
    // and redraw box, and the engine's own box and pending render are dropped by hand, so that
    // what the next run marks comes from the one parameter changed.
    auto settle = [&] {
        doc.manager.Update(true);
        c.engine->mRenderBox = BoundingBox<int>();
        c.engine->mRenderPending = false;
    };
    settle();
    ASSERT_FALSE(doc.manager.NeedsFullComposite());
    ASSERT_TRUE(doc.manager.GetPendingRedrawBox().IsEmpty());

    // A rendering constant: full composite and the whole canvas, no engine render.
    set.GetFloat(FluidParameterIds::renderPaperContrast)->SetValue(70.0f);
    EXPECT_FALSE(doc.manager.NeedsFullComposite());
    c.Run(1);
    EXPECT_EQ(c.fluid.GetParams().renderPaperContrast, 70.0f);
    EXPECT_TRUE(doc.manager.NeedsFullComposite());
    // Boxes include their last column and row, so the whole 16 by 12 canvas is 0, 0 to 15, 11.
    EXPECT_EQ(doc.manager.GetPendingRedrawBox(), BoundingBox<int>(0, 0, 15, 11));
    settle();

    // The water overlay: the engine renders again, the manager is left alone.
    set.GetBool(FluidParameterIds::showWater)->SetValue(true);
    // The step counter shows that the update really ran, so the untouched manager below is not
    // merely the result of nothing having happened.
    const std::int64_t steps = c.engine->mStepIndex;
    c.Run(1);
    EXPECT_TRUE(c.fluid.GetParams().showWater);
    EXPECT_EQ(c.engine->mStepIndex, steps + 1);
    EXPECT_FALSE(doc.manager.NeedsFullComposite());
    EXPECT_TRUE(doc.manager.GetPendingRedrawBox().IsEmpty());

    // A new paper: the relief is loaded again and the whole canvas recomposited.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A grey ramp from 0 at the left to 210 at the right in steps of 30. PNG keeps the greys
    // exactly, so the black first column can be looked for in the relief, where grey 0 is the
    // signed byte -128.
    QImage ramp(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ramp.setPixel(x, y, qRgb(x * 30, x * 30, x * 30));
    ASSERT_TRUE(ramp.save(dir.path() + "/ramp.png"));
    set.GetString(FluidParameterIds::mPaperFilename)->SetValue((dir.path() + "/ramp.png").toStdString());
    c.Run(1);
    EXPECT_EQ(c.fluid.GetParams().mPaperFilename, (dir.path() + "/ramp.png").toStdString());
    EXPECT_EQ(c.engine->mpPaper[0], -128);
    EXPECT_TRUE(doc.manager.NeedsFullComposite());
    EXPECT_EQ(doc.manager.GetPendingRedrawBox(), BoundingBox<int>(0, 0, 15, 11));
    settle();

    // The paper colour through the set: the background follows at once.
    set.GetColor(FluidParameterIds::mPaperColor)->SetValue(ColorA<unsigned char>(10, 20, 30, 255));
    // Unlike the contrast above, the background changes inside SetValue itself, before any run.
    // The full composite still waits for the next update.
    EXPECT_EQ(doc.manager.GetBackgroundColor(), ColorA<unsigned char>(10, 20, 30, 255));
    c.Run(1);
    EXPECT_TRUE(doc.manager.NeedsFullComposite());
}

namespace {

// The relief shading of one premultiplied channel by the term d, as the drawing callback does it.
unsigned char shaded(unsigned char c, unsigned char A, float d)
{
    // First undo the premultiplication, then add the shade, then premultiply again. With c 64, A
    // 128 and d -28: 64 * 255 / 128 is 127.5, rounded to 128; n is 100; 100 * 0.502 + 0.5 is 50.7,
    // giving 50.
    int u = 0;
    if (A) {
        const float v = float(c) * (255.0f / float(A));
        u = v >= 254.5f ? 255 : int(v + 0.5f);
    }
    // The conversion needs a finite sum within the range of int, which holds for the mild shades
    // of the test that uses this function.
    const int n = int(float(u) + d);
    const float a = float(A) * 0.003921569f;
    const float value = n > 254 ? 255.0f * a + 0.5f : n > 0 ? float(n) * a + 0.5f : 0.5f;
    // The limit A keeps the channel at or below its alpha, as a premultiplied colour requires.
    return (unsigned char)(int(std::min(value, float(A))));
}

std::int8_t paper_at(int x, int y)
{
    // The remainder runs from 0 to 50, so the relief stays within -25 to 25. At (8, 1) it is 59 %
    // 51 - 25 = -17.
    return std::int8_t((x * 7 + y * 3) % 51 - 25);
}

} // namespace

// A fluid layer over a bitmap layer: the paper lit by its relief under both, the fluid layer's
// paint on top, and the relief of its structure over the whole.
TEST(FluidDrawLayer, FluidLayerOverABitmapLayerOnThePaper)
{
    FluidSettings settings;
    const int W = 24, H = 16;
    layer_test::Document doc(W, H);
    FluidCanvas c(W, H);
    c.fluid.SetLayerManager(&doc.manager);
    c.fluid.RegisterDrawLayerCallback();
    FluidParams& p = c.fluid.GetParams();
    FluidParams::Set& set = p.GetParameters();
    set.GetColor(FluidParameterIds::mPaperColor)->SetValue(ColorA<unsigned char>(200, 230, 240, 255));
    // No update runs in this test, so the colour has to be brought to its field by hand before the
    // formulas and the drawing use it.
    p.CommitChanges();
    // The engine's grid has a border of 4 cells here, so canvas pixel (0, 0) is grid cell (4, 4).
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            c.engine->mpPaper[c.Index(x + 4, y + 4)] = paper_at(x, y);

    auto* bitmap = new LayerBitmap(W, H, 100);
    auto* fluid = new LayerFluid(W, H, 101);
    doc.manager.AddLayer(bitmap, -1);
    // Index 0 is the top of the stack: the fluid layer goes in above the bitmap and pushes it to
    // index 1. The index check after the composite confirms it.
    doc.manager.AddLayer(fluid, 0);
    doc.manager.SetCurrentLayerById(101, true);
    ColorAPremul* b = bitmap->GetImage()->GetColors();
    ColorAPremul* f = fluid->GetImage()->GetColors();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            b[i] = x < 12 ? ColorAPremul(20, 40, 160, 255) : ColorAPremul(0, 0, 0, 0);
            f[i] = y < 8 ? ColorAPremul(180, 90, 10, 255) : ColorAPremul(0, 0, 0, 0);
            // A ridge of thick paint across columns 16..19 of the top rows.
            fluid->mpStructure[i] = (y < 8 && x >= 16 && x < 20) ? 3000.0f : 0.0f;
        }
    doc.manager.InvalidateWholeCanvas();
    doc.manager.SetNeedsFullComposite();
    doc.manager.Update(true);
    const Image& out = doc.CanvasImage();
    ASSERT_EQ(doc.manager.GetCurrentLayerIndex(), 0);

    // Factor and offset turn a relief value into a shade: k and l for the bare paper, k1 and k0
    // for the paint. One divides by 255 and the other multiplies by 1/255; the two can round
    // differently, and the comparisons below allow no difference.
    const float k = p.renderPaperContrast * p.renderPaperMultiplier / 255.0f;
    const float l = p.renderPaperMultiplier * p.renderPaperLightness;
    const float k1 = p.renderPaintContrast * p.renderPaperMultiplier * (1.0f / 255.0f);
    const float k0 = p.renderPaperMultiplier * p.renderPaintLightness;
    const auto background = [&](int x, int y, unsigned char ch) -> unsigned char {
        // The fraction is cut off, not rounded, and anything below 1 gives 0.
        const float v = float(paper_at(x, y)) * k - l + float(ch);
        return !(v >= 1.0f) ? 0 : v >= 255.0f ? 255 : (unsigned char)(int(v));
    };
    int checked = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const ColorAPremul got = out.GetColors()[std::size_t(y) * W + x];
            // The ring of pixels just outside the ridge is left out. That drops 16 pixels beside
            // it and 6 in the row below, so 362 of the 384 are checked.
            const bool ridge = y < 8 && x >= 16 && x < 20;
            const bool nearRidge = y < 9 && x >= 15 && x < 21;
            if (nearRidge && !ridge)
                continue;
            float d = float(paper_at(x, y)) * k1 - k0;
            if (ridge) {
                // Sums: 3000 inside, 0 outside; the slope terms at the ridge's edges.
                const float L = p.plasterLimit;
                const auto S = [&](int sx, int sy) {
                    return (sy >= 0 && sy < 8 && sx >= 16 && sx < 20) ? 3000.0f : 0.0f;
                };
                // The differences are non-zero only at the ridge's edges. In a middle row, column
                // 16 has dx 3000 and the slope sum -1200 + 1500 = 300, while column 19 has dx
                // -3000 and the sum -1500. Times the default plasterShiness 0.0015 that is 0.45
                // and -2.25 before the limit.
                const float dx = S(x + 1, y) - S(x - 1, y), dy = S(x, y + 1) - S(x, y - 1);
                const float t = std::min((3000.0f - L) * p.plasterBlendSpeed, 1.0f);
                float s = (std::min(-0.4f * dx, 0.0f) + 0.5f * (dx + dy) + std::min(0.4f * dy, 0.0f)) *
                          p.plasterShiness;
                s = std::max(-p.plasterContrastLimit, std::min(s, p.plasterContrastLimit));
                // The paper's shade fades as the paint grows thicker than the limit; at t = 1 only
                // the slope is left.
                d = s + (1.0f - t) * d;
            }
            // Both layers are either opaque or empty, so the colour under the relief is simply the
            // topmost one present: fluid, bitmap, or else the lit paper.
            ColorAPremul under;
            if (y < 8)
                under = ColorAPremul(180, 90, 10, 255);
            else if (x < 12)
                under = ColorAPremul(20, 40, 160, 255);
            else
                under =
                    ColorAPremul(background(x, y, 200), background(x, y, 230), background(x, y, 240), 255);
            ASSERT_EQ(int(got.a), 255) << x << "," << y;
            ASSERT_EQ(int(got.b), int(shaded(under.b, 255, d))) << x << "," << y;
            ASSERT_EQ(int(got.g), int(shaded(under.g, 255, d))) << x << "," << y;
            ASSERT_EQ(int(got.r), int(shaded(under.r, 255, d))) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, W * H / 2);
    // The QImage uses the canvas's memory without copying it, so it must not outlive the canvas
    // image. The saved picture, eight times larger, is only for looking at.
    const QImage picture(out.GetPixels(), W, H, W * 4, QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(picture.scaled(W * 8, H * 8)
                    .save(test_support::output_dir() + "/fluid_layer_over_bitmap_on_paper.png"));
}

// A reload request is taken at the start of a pass: one that arrives during the pass waits for
// the next, and a pass with the current layer at the bottom does not keep it for ever.
TEST(FluidDrawLayer, StructureReloadIsTakenAtTheStartOfAPass)
{
    layer_test::Document doc(8, 6);
    FluidCanvas c(8, 6);
    c.fluid.SetLayerManager(&doc.manager);
    auto* fluid = new LayerFluid(8, 6, 200);
    doc.manager.AddLayer(fluid, -1);
    doc.manager.SetCurrentLayerById(200, true);
    for (int i = 0; i < 48; ++i)
        fluid->mpStructure[std::size_t(i)] = float(i);
    Image image(8, 6);
    const BoundingBox<int> box(0, 0, 7, 5);
    FluidEngine& e = *c.engine;

    // Adding the layer and making it current have left a request open, which the pass below is to
    // take.
    ASSERT_EQ(e.mStructureReloadRequested.load(), 1);
    // The second argument walks through a pass: -1 for its start, then the layers from the bottom
    // index down to 0. The third is the number of layers.
    e.DrawLayerOnCanvasCallbackSync(&image, -1, 1, box, nullptr);
    EXPECT_EQ(e.mStructureReloadRequested.load(), 0);
    // This request falls between the start of the pass and its layer. The sum is still built from
    // the first request, as cell 47 shows, and the new one must stay open.
    e.RequestStructureReload();
    e.DrawLayerOnCanvasCallbackSync(&image, 0, 1, box, nullptr);
    EXPECT_EQ(e.mpStructureSum[47], 47.0f);
    EXPECT_EQ(e.mStructureReloadRequested.load(), 1);
    e.DrawLayerOnCanvasCallbackSync(&image, -1, 1, box, nullptr);
    e.DrawLayerOnCanvasCallbackSync(&image, 0, 1, box, nullptr);
    EXPECT_EQ(e.mStructureReloadRequested.load(), 0);

    // Hidden paper: the background is transparent, and with a list only the listed pixels.
    c.fluid.GetParams().mPaperVisible = false;
    image.Fill(ColorAPremul(1, 2, 3, 4));
    // On a width of 8, index 3 is pixel (3, 0) and 9 is (1, 1). The -1 does not end the list:
    // pixel 9 after it is cleared too, while the unlisted pixel 4 keeps its colour.
    const int indices[] = {0, 3, -1, 9};
    const ImageOneFrame_PixelsIndicesIterator list(nullptr, indices, 4, 8, 6);
    e.DrawLayerOnCanvasCallbackSync(&image, -1, 1, box, &list);
    EXPECT_EQ(image.GetColors()[3], ColorAPremul(0, 0, 0, 0));
    EXPECT_EQ(image.GetColors()[9], ColorAPremul(0, 0, 0, 0));
    EXPECT_EQ(image.GetColors()[4], ColorAPremul(1, 2, 3, 4));
    e.DrawLayerOnCanvasCallbackSync(&image, -1, 1, box, nullptr);
    EXPECT_EQ(image.GetColors()[4], ColorAPremul(0, 0, 0, 0));
}

namespace {

// The vector width of the blends and the canvas drawing capped for a test's time.
struct BlendLanes {
    explicit BlendLanes(int lanes) { set_blend_kernel_lanes_limit(lanes); }
    // Sets 16, not the limit found on construction, so one of these inside the scope of another
    // would lift the outer cap early.
    ~BlendLanes() { set_blend_kernel_lanes_limit(16); }
};

// The relief of one premultiplied channel by d, saturating: NaN and every f below 1 give n = 0.
unsigned char shaded_saturated(unsigned char c, unsigned char A, float d)
{
    int u = 0;
    if (A) {
        const float v = float(c) * (255.0f / float(A));
        u = v >= 254.5f ? 255 : int(v + 0.5f);
    }
    const float f = float(u) + d;
    // The range is tested on the float before converting, since converting NaN or a value beyond
    // int is undefined in C++. A shade of 2000000 gives 255 and NaN gives 0.
    const int n = !(f > 0.0f) ? 0 : f >= 255.0f ? 255 : int(f);
    const float a = float(A) * 0.003921569f;
    return (unsigned char)(int(std::min(float(n) * a + 0.5f, float(A))));
}

// Every alpha, channels above their alpha, ridges, NaN and infinite sums, and shades far outside the
// bytes or NaN (from lightness), on an odd width: each pixel as the formula gives it, the rows' ends and
// middles alike, at each vector width. The lit paper of the pass's start too.
template <class Engine> void relief_matches_the_formula_pixel_by_pixel(std::uint32_t seed, float lightness)
{
    // 37 is no multiple of 4 or 8: it leaves 1 pixel over at width 4 and 5 at width 8, so the ends
    // of rows are exercised at both.
    const int W = 37, H = 9;
    layer_test::Document doc(W, H);
    Fluid fluid;
    Engine engine(W, H, &fluid.GetParams());
    fluid.AttachEngine(&engine);
    fluid.SetLayerManager(&doc.manager);
    FluidParams& p = fluid.GetParams();
    // A multiplier of 1 lets contrast and lightness act unscaled: a paper value of 127 adds 127 *
    // 60 / 255, about 29.9, and the lightness is then subtracted as it is.
    p.renderPaperMultiplier = 1.0f;
    p.renderPaintContrast = 60.0f;
    p.renderPaintLightness = lightness;
    auto* layer = new LayerFluid(W, H, 300);
    doc.manager.AddLayer(layer, -1);
    doc.manager.SetCurrentLayerById(300, true);

    std::mt19937 rng(seed);
    const auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    const float L = p.plasterLimit;
    // Engines store the paper as floats or as signed bytes. The pointer must be cast to the
    // matching type, and paperAt keeps the value as a float for the formula either way.
    const bool floatPaper =
        engine.GetLayerCellType(FluidEngine_LayerType::Paper) == FluidEngine_CellType::Float;
    std::vector<float> paperAt(std::size_t(W) * H);
    Image image(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            // Skips the border: mBorder[2] rows above and mBorder[0] cells to the left of the
            // canvas.
            const std::int64_t cell =
                std::int64_t(y + engine.mBorder[2]) * engine.mGridWidth + x + engine.mBorder[0];
            if (floatPaper) {
                paperAt[i] = uniform(-128.0f, 127.0f);
                static_cast<float*>(engine.GetLayer(FluidEngine_LayerType::Paper))[cell] = paperAt[i];
            } else {
                const auto b = std::int8_t(int(rng() % 256) - 128);
                paperAt[i] = float(b);
                static_cast<std::int8_t*>(engine.GetLayer(FluidEngine_LayerType::Paper))[cell] = b;
            }
            float& h = layer->mpStructure[i];
            // Three draws in eight fall in the default case, on both sides of the limit. Case 1
            // lies just above it, where the paper still shows through, and case 2 makes slopes
            // steep enough to meet the contrast limit.
            switch (rng() % 8) {
            case 0:
                h = 0.0f;
                break;
            case 1:
                h = uniform(L, L + 200.0f);
                break;
            case 2:
                h = uniform(L + 2000.0f, L + 90000.0f);
                break;
            case 3:
                h = std::numeric_limits<float>::quiet_NaN();
                break;
            case 4:
                h = (rng() % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
                break;
            default:
                h = uniform(0.0f, 2.0f * L);
                break;
            }
            // Every third row opaque, as on visible paper, with a few gaps.
            const int A = int(y % 3 == 0       ? (rng() % 16 ? 255 : rng() % 256)
                              : rng() % 5 == 0 ? 255
                                               : rng() % 256);
            // One channel in nine is drawn from the whole byte range and may exceed its alpha; the
            // others stay a valid premultiplied value.
            const auto channel = [&]() {
                return (unsigned char)(rng() % 9 == 0 ? rng() % 256 : rng() % (A + 1));
            };
            image.GetColors()[i] = ColorAPremul(channel(), channel(), channel(), (unsigned char)A);
        }
    // The engine shades the image in place, so its input has to be copied first.
    const std::vector<ColorAPremul> before(image.GetColors(), image.GetColors() + image.GetPixelCount());

    const BoundingBox<int> box(0, 0, W - 1, H - 1);
    // The pass's start: the paper, and the sum made anew.
    Image paperImage(W, H);
    // The call with -1 must come first: it takes the reload request that makes the next call sum
    // the structure written above. It paints the paper into an image of its own, because it would
    // overwrite the random pixels prepared for the relief.
    engine.DrawLayerOnCanvasCallbackSync(&paperImage, -1, 1, box, nullptr);
    engine.DrawLayerOnCanvasCallbackSync(&image, 0, 1, box, nullptr);

    const float k = p.renderPaperContrast * p.renderPaperMultiplier / 255.0f;
    const float l = p.renderPaperMultiplier * p.renderPaperLightness;
    const ColorAPremul colour = premultiplied(p.mPaperColor);
    const auto lit = [&](std::size_t i, unsigned char c) {
        // The paper colour is opaque and lit channel by channel; NaN cannot arise here, and the
        // result is cut to a byte in 0 to 255.
        const float v = paperAt[i] * k - l + float(c);
        return !(v >= 1.0f) ? 0 : v >= 255.0f ? 255 : int(v);
    };
    for (std::size_t i = 0; i < std::size_t(W) * H; ++i) {
        const ColorAPremul got = paperImage.GetColors()[i];
        ASSERT_EQ(int(got.a), 255) << i;
        ASSERT_EQ(int(got.b), lit(i, colour.b)) << i;
        ASSERT_EQ(int(got.g), lit(i, colour.g)) << i;
        ASSERT_EQ(int(got.r), lit(i, colour.r)) << i;
    }

    const float k1 = p.renderPaintContrast * p.renderPaperMultiplier * (1.0f / 255.0f);
    const float k0 = p.renderPaperMultiplier * p.renderPaintLightness;
    const float o = layer->GetOpacity();
    const auto S = [&](int x, int y) {
        // Neighbours outside the canvas count as 0, so paint that reaches the edge has a slope
        // there.
        return x < 0 || y < 0 || x >= W || y >= H ? 0.0f : layer->mpStructure[std::size_t(y) * W + x] * o;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            float d = paperAt[i] * k1 - k0;
            const float h = S(x, y);
            // NaN fails this comparison and so leaves the paper's shade alone, as does negative
            // infinity. Positive infinity passes and gives t = 1.
            if (h > L) {
                const float dx = S(x + 1, y) - S(x - 1, y), dy = S(x, y + 1) - S(x, y - 1);
                const float t = std::min((h - L) * p.plasterBlendSpeed, 1.0f);
                float s = (std::min(-0.4f * dx, 0.0f) + 0.5f * (dx + dy) + std::min(0.4f * dy, 0.0f)) *
                          p.plasterShiness;
                // The order of the arguments matters when a NaN or infinite neighbour makes s NaN:
                // std::min returns its first argument, the NaN, and std::max then returns its own
                // first, so s becomes -plasterContrastLimit. Swapping them would change the
                // expected pixels.
                s = std::max(-p.plasterContrastLimit, std::min(s, p.plasterContrastLimit));
                d = s + (1.0f - t) * d;
            }
            const ColorAPremul in = before[i], got = image.GetColors()[i];
            ASSERT_EQ(int(got.a), int(in.a)) << x << "," << y;
            ASSERT_EQ(int(got.b), int(shaded_saturated(in.b, in.a, d))) << x << "," << y << " d " << d;
            ASSERT_EQ(int(got.g), int(shaded_saturated(in.g, in.a, d))) << x << "," << y << " d " << d;
            ASSERT_EQ(int(got.r), int(shaded_saturated(in.r, in.a, d))) << x << "," << y << " d " << d;
        }
}

// Shades in the bytes, far outside them and NaN; two seeds; both vector widths.
template <class Engine> void relief_matches_the_formula()
{
    FluidSettings settings;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The lightness is subtracted: 2000000 drives the paper's shade far below the bytes and
    // -300000 far above them. Five values, two seeds and two widths make 20 runs for each engine.
    for (float lightness : {3.0f, -40.0f, 2.0e6f, -3.0e5f, nan})
        for (std::uint32_t seed : {1u, 2u})
            for (int lanes : {4, 8}) {
                // Made inside the loop, so the cap is lifted again before the next width is set.
                BlendLanes cap(lanes);
                relief_matches_the_formula_pixel_by_pixel<Engine>(seed, lightness);
            }
}

} // namespace

TEST(FluidDrawLayer, ReliefMatchesTheFormulaOnBytePaper)
{
    relief_matches_the_formula<FluidEngineCPP>();
}

TEST(FluidDrawLayer, ReliefMatchesTheFormulaOnFloatPaper)
{
    relief_matches_the_formula<FluidEngineSimdMP>();
}

// The sum of two fluid layers: the lower one's structure at its opacity, then the upper one's where it
// is 1 or more; every other cell keeps its very bits (-0 stays -0, NaN below is kept, NaN above is
// left out). An odd width, so that the rows' ends are summed too.
TEST(FluidDrawLayer, StructureSumAddsTheUpperLayerWhereItHasPaint)
{
    FluidSettings settings;
    const int W = 37, H = 3;
    layer_test::Document doc(W, H);
    FluidCanvas c(W, H);
    c.fluid.SetLayerManager(&doc.manager);
    auto* lower = new LayerFluid(W, H, 401);
    auto* upper = new LayerFluid(W, H, 400);
    doc.manager.AddLayer(lower, -1);
    doc.manager.AddLayer(upper, 0);
    doc.manager.SetCurrentLayerById(400, true);
    lower->SetOpacity(0.7f);
    upper->SetOpacity(0.3f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The lists repeat every 7 and every 9 cells. With no common factor, every pairing turns up
    // within 63 cells, and there are 111.
    const float lowerValues[] = {-0.0f, 2.5f, nan, 1.0f, 0.25f, 7.0f, -3.0f};
    const float upperValues[] = {nan, -0.5f, 0.99f, 1.0f, 5.0f, inf, 0.0f, 1000.0f, -inf};
    for (int i = 0; i < W * H; ++i) {
        lower->mpStructure[std::size_t(i)] = lowerValues[i % 7];
        upper->mpStructure[std::size_t(i)] = upperValues[i % 9];
    }
    Image image(W, H);
    const BoundingBox<int> box(0, 0, W - 1, H - 1);
    FluidEngine& e = *c.engine;
    ASSERT_EQ(doc.manager.GetCurrentLayerIndex(), 0);
    // One whole pass in order: its start, the lower layer at index 1, then the upper at 0. The
    // start takes the request, the lower layer begins the sum and the upper one is added to it.
    e.DrawLayerOnCanvasCallbackSync(&image, -1, 2, box, nullptr);
    e.DrawLayerOnCanvasCallbackSync(&image, 1, 2, box, nullptr);
    e.DrawLayerOnCanvasCallbackSync(&image, 0, 2, box, nullptr);
    for (int i = 0; i < W * H; ++i) {
        // The lower layer has no threshold, the upper is added only from 1 on. Cell 4 gives 0.25 *
        // 0.7 + 5 * 0.3 = 1.675; cell 2, with NaN below and 0.99 above, stays NaN. Adding a zero
        // instead of skipping would turn the -0 of cell 0 into +0.
        float want = lowerValues[i % 7] * 0.7f;
        const float u = upperValues[i % 9];
        if (u >= 1.0f)
            want += u * 0.3f;
        // Compares the bits, because with == a NaN would differ from itself and -0 would pass for
        // +0.
        ASSERT_EQ(std::memcmp(&want, &e.mpStructureSum[i], sizeof(float)), 0)
            << i << ": " << e.mpStructureSum[i] << " for " << want;
    }
}
