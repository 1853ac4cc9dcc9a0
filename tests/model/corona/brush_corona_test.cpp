#include "model/corona/brush_corona.h"

#include "model/colors/palette.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/frames/image_one_frame_float.h"
#include "model/image/image.h"
#include "model/layers/layer_test_support.h"
#include "model/mouse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Ids = CoronaFieldsParameterIds;
using BrushIds = CoronaBrushParameterIds;

// A field set with one active field, values written through the parameters and into the members.
void one_field(CoronaFields& f, float x, float y, float mass, float z, float length)
{
    f.CountParameter()->SetValueOutClamped(1);
    CoronaField* field = f.FieldAt(0);
    field->Pos()->SetValue(Coord2d<float>(x, y));
    field->Mass()->SetValueOutClamped(mass);
    field->DistZ()->SetValueOutClamped(z);
    field->DistLength()->SetValueOutClamped(length);
    f.UpdateTargetVars();
}

struct Rig {
    Rig(int w, int h) : brush(&mouse, w, h, &palette) { brush.PrepareFrame(w, h); }
    // Puts the points in use (a multiple of four) at the given places; the rest of the block repeats the
    // last one.
    void Points(const std::vector<std::pair<float, float>>& points)
    {
        const int count = int((points.size() + 3) / 4 * 4);
        brush.GetSamples().SetCount(count);
        float* d = brush.GetSamples().GetData();
        for (int i = 0; i < count; ++i) {
            const auto& p = points[std::min<std::size_t>(std::size_t(i), points.size() - 1)];
            d[(i / 4) * 8 + i % 4] = p.first;
            d[(i / 4) * 8 + 4 + i % 4] = p.second;
        }
    }
    std::pair<float, float> Point(int i)
    {
        const float* d = brush.GetSamples().GetData();
        return {d[(i / 4) * 8 + i % 4], d[(i / 4) * 8 + 4 + i % 4]};
    }
    float Density(int x, int y)
    {
        ImageOneFrameFloat* f = brush.GetFrame();
        return f->GetBuffer()[y * f->GetBufferWidth() + x];
    }
    Mouse mouse;
    Palette palette;
    BrushCorona brush;
};

} // namespace

TEST(BrushCoronaPass, OneFieldPullsAPointAndIgnoresItWithinTheLengthDistance)
{
    struct Case {
        float length;
        float expectedX;
    };
    for (const Case& c : {Case{0.0f, 190.0f}, Case{100.0f, 90.0f}, Case{99.0f, 190.0f}}) {
        Rig rig(300, 200);
        CoronaFields f;
        one_field(f, 100, 100, 1000, 0, c.length);
        rig.Points({{90.0f, 100.0f}});
        rig.brush.RenderPass<false, false, false>(f);
        EXPECT_FLOAT_EQ(rig.Point(0).first, c.expectedX) << c.length;
        EXPECT_FLOAT_EQ(rig.Point(0).second, 100.0f);
    }
}

TEST(BrushCoronaPass, WithoutActiveFieldsPointsStayAndAreDeposited)
{
    Rig rig(20, 10);
    CoronaFields f;
    f.CountParameter()->SetValueOutClamped(0);
    f.UpdateTargetVars();
    rig.Points({{3.0f, 4.0f}});
    rig.brush.RenderPass<false, false, true>(f);
    EXPECT_EQ(rig.Point(0).first, 3.0f);
    // Four points of the block at one place: four whole deposits.
    EXPECT_FLOAT_EQ(rig.Density(3, 4), 4.0f);
}

TEST(BrushCoronaPass, DepositsAtTheEdgesAndWrapsWhenTiling)
{
    CoronaFields f;
    f.CountParameter()->SetValueOutClamped(0);
    f.UpdateTargetVars();
    {
        Rig rig(100, 100);
        rig.Points({{99.5f, 0.0f}, {-0.25f, 5.0f}, {-0.25f, 5.0f}, {-0.25f, 5.0f}});
        rig.brush.RenderPass<false, false, true>(f);
        EXPECT_FLOAT_EQ(rig.Density(99, 0), 1.0f);
        EXPECT_FLOAT_EQ(rig.Density(100, 0), 0.0f);
        EXPECT_FLOAT_EQ(rig.Density(0, 5), 0.0f);
    }
    {
        Rig rig(100, 100);
        rig.Points({{99.5f, 0.0f}, {-0.25f, 5.0f}, {-0.25f, 5.0f}, {-0.25f, 5.0f}});
        rig.brush.RenderPass<false, true, true>(f);
        EXPECT_FLOAT_EQ(rig.Density(99, 0), 0.5f);
        EXPECT_FLOAT_EQ(rig.Density(100, 0), 0.5f);
        EXPECT_FLOAT_EQ(rig.Density(0, 5), 0.0f);
    }
    {
        Rig rig(100, 100);
        rig.brush.GetFrame()->SetFrameBox(BoundingBox<int>(0, 0, 99, 99));
        rig.Points({{-0.25f, 5.0f}, {250.5f, 10.0f}, {250.5f, 10.0f}, {250.5f, 10.0f}});
        rig.brush.RenderPass<true, true, true>(f);
        EXPECT_FLOAT_EQ(rig.Density(99, 5), 0.25f);
        EXPECT_FLOAT_EQ(rig.Density(100, 5), 0.75f);
        EXPECT_FLOAT_EQ(rig.Density(50, 10), 1.5f);
        EXPECT_FLOAT_EQ(rig.Density(51, 10), 1.5f);
        // The pool keeps the unwrapped place.
        EXPECT_EQ(rig.Point(1).first, 250.5f);
    }
    {
        // An empty frame box: the pass ends and deposits nothing.
        Rig rig(100, 100);
        rig.brush.GetFrame()->SetFrameBox(BoundingBox<int>(0, 0, -1, -1));
        rig.Points({{1e30f, 5.0f}});
        rig.brush.RenderPass<true, false, true>(f);
        EXPECT_FLOAT_EQ(rig.Density(0, 5), 0.0f);
    }
}

TEST(BrushCoronaPass, WavesWithoutAmplitudeAndUnknownWavesActAsNone)
{
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 16; ++i)
        points.emplace_back(10.0f + 13.0f * float(i), 20.0f + 7.0f * float(i % 5));
    auto run = [&](int wave, float amplitude) {
        Rig rig(300, 200);
        CoronaFields f;
        one_field(f, 120, 60, 5000, 10, 4);
        f.GetBrushParameters().GetEnum(BrushIds::WAVE_TYPE)->SetValue(wave);
        f.GetBrushParameters().GetFloat(BrushIds::WAVE_AMPLITUDE)->SetValueOutClamped(amplitude);
        f.UpdateTargetVars();
        rig.Points(points);
        rig.brush.RenderPass<false, false, false>(f);
        std::vector<float> out;
        for (int i = 0; i < 16; ++i) {
            out.push_back(rig.Point(i).first);
            out.push_back(rig.Point(i).second);
        }
        return out;
    };
    const std::vector<float> none = run(0, 0.04f);
    for (int wave : {1, 2, 3, 4})
        EXPECT_EQ(run(wave, 0.0f), none) << wave;
    EXPECT_EQ(run(7, 0.04f), none);
    EXPECT_EQ(run(-1, 0.04f), none);
    EXPECT_NE(run(1, 0.2f), none);
}

TEST(BrushCoronaPass, WarmUpNeverDeposits)
{
    Rig rig(50, 50);
    CoronaFields f;
    f.Randomize(50, 50, 11);
    f.UpdateTargetVars();
    rig.brush.GetSamples().SetSize(50, 50);
    rig.brush.GetSamples().Generate(25, 25);
    rig.brush.RenderPass<false, true, false>(f);
    rig.brush.RenderPass<true, false, false>(f);
    const ImageOneFrameFloat* frame = rig.brush.GetFrame();
    for (int i = 0; i < frame->GetBufferWidth() * frame->GetBufferHeight(); ++i)
        ASSERT_EQ(frame->GetBuffer()[i], 0.0f);
}

TEST(BrushCorona, VariationFactorSteps)
{
    EXPECT_FLOAT_EQ(BrushCorona::VariationFactor(0, 50, 1.0f, 30), 1.915f);
    EXPECT_FLOAT_EQ(BrushCorona::VariationFactor(0, 50, 1.0f, 60), 0.35f);
    EXPECT_FLOAT_EQ(BrushCorona::VariationFactor(0, 1, 1.0f, 60), 1.0f);
    EXPECT_FLOAT_EQ(BrushCorona::VariationFactor(1, 1, 1.0f, 90), 1.0f);
    EXPECT_NEAR(BrushCorona::VariationFactor(0, 50, 10.0f, 49 * 30), -8.96f, 1e-5);
    // Settings outside the table stay inside it.
    EXPECT_FLOAT_EQ(BrushCorona::VariationFactor(5, 0, 1.0f, 30), 1.0f);
    EXPECT_FLOAT_EQ(BrushCorona::VariationFactor(-3, 500, 1.0f, 30), 1.915f);
}

TEST(BrushCorona, PressesStartFromTheSameCloud)
{
    Rig rig(64, 48);
    CoronaFields f;
    f.Randomize(64, 48, 5);
    rig.brush.SetCoronaFields(&f);
    rig.brush.MousePress(rig.mouse);
    EXPECT_EQ(rig.brush.GetSamples().GetCount(), 64 * 48 / 4);
    std::vector<float> first(rig.brush.GetSamples().GetData(), rig.brush.GetSamples().GetData() + 64);
    rig.brush.GetSamples().Generate(1, 1);
    rig.brush.MousePress(rig.mouse);
    EXPECT_EQ(std::vector<float>(rig.brush.GetSamples().GetData(), rig.brush.GetSamples().GetData() + 64),
              first);
}

TEST(BrushCorona, RendersOnlyWithFieldsAndEndsARequestAfterItsUpdates)
{
    Rig rig(64, 48);
    Image layer(64, 48);
    rig.brush.SetLayerImage(&layer);
    AffineTransformMapper mapper;
    // No fields: a request draws nothing and breaks nothing.
    rig.brush.RequestRender(2);
    rig.brush.Update(mapper);
    EXPECT_FALSE(rig.brush.IsDrawing());

    CoronaFields f;
    f.Randomize(64, 48, 9);
    rig.brush.SetCoronaFields(&f);
    rig.brush.ResetSamplePoints();
    rig.brush.Update(mapper);
    EXPECT_TRUE(rig.brush.IsDrawing());
    rig.brush.Update(mapper);
    EXPECT_FALSE(rig.brush.IsDrawing());
    EXPECT_TRUE(rig.brush.IsStrokeEnded());
    float total = 0.0f;
    const ImageOneFrameFloat* frame = rig.brush.GetFrame();
    for (int i = 0; i < frame->GetBufferWidth() * frame->GetBufferHeight(); ++i)
        total += frame->GetBuffer()[i];
    EXPECT_GT(total, 0.0f);
}

// The landings of one pass are summed in whole numbers, so any number of threads gives the same bytes.
TEST(BrushCorona, DepositsGiveTheSameBytesForAnyThreadCount)
{
    auto render = [](int threads, bool bilinear) {
        Rig rig(96, 64);
        rig.brush.SetThreadCount(threads);
        rig.brush.SetBilinearDeposit(bilinear);
        CoronaFields f;
        f.Randomize(96, 64, 77);
        f.CountParameter()->SetValueOutClamped(6);
        f.GetBrushParameters().GetEnum(BrushIds::WAVE_TYPE)->SetValue(CoronaBrushWaveType::CIRCLE1);
        rig.brush.SetCoronaFields(&f);
        rig.brush.MousePress(rig.mouse);
        Image layer(96, 64);
        rig.brush.SetLayerImage(&layer);
        rig.brush.StartDrawing();
        AffineTransformMapper mapper;
        // Past the first redraw, with its warm-up passes.
        for (int i = 0; i < 31; ++i)
            rig.brush.Update(mapper);
        const ImageOneFrameFloat* frame = rig.brush.GetFrame();
        std::vector<unsigned char> bytes(std::size_t(frame->GetBufferWidth()) * frame->GetBufferHeight() * 4);
        std::memcpy(bytes.data(), frame->GetBuffer(), bytes.size());
        bytes.insert(bytes.end(), layer.GetPixels(), layer.GetPixels() + std::size_t(96) * 64 * 4);
        return bytes;
    };
    for (bool bilinear : {true, false}) {
        const std::vector<unsigned char> one = render(1, bilinear);
        for (int threads : {3, 8})
            EXPECT_EQ(render(threads, bilinear), one) << threads << (bilinear ? " bilinear" : " nearest");
    }
}

// A corona layer's picture, with every effect on, is the same for any number of threads too.
TEST(BrushCorona, ALayerWithEffectsGivesTheSameBytesForAnyThreadCount)
{
    auto render = [](int threads) {
        layer_test::Document doc(80, 56);
        Layer* made = doc.manager.CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
        doc.manager.AddLayer(made, 0);
        auto* layer = dynamic_cast<LayerCorona*>(made);
        EXPECT_NE(layer, nullptr);
        CoronaFields& f = *layer->GetCoronaFields();
        f.Randomize(layer->GetImage()->GetWidth(), layer->GetImage()->GetHeight(), 31);
        f.CountParameter()->SetValueOutClamped(5);
        CoronaFields::FieldSet& set = f.GetParameters();
        for (Ids::Enum id : {Ids::DO_BLUR, Ids::DO_GLOW, Ids::DO_TINT})
            set.GetBool(id)->SetValue(true);
        set.GetFloat(Ids::OPACITY)->SetValueOutClamped(0.6f);
        set.GetFloat(Ids::BLUR_RADIUS)->SetValueOutClamped(2.0f);
        set.GetFloat(Ids::GLOW_STRENGTH)->SetValueOutClamped(0.8f);
        Rig rig(layer->GetImage()->GetWidth(), layer->GetImage()->GetHeight());
        rig.brush.SetThreadCount(threads);
        rig.brush.SetCoronaLayer(&doc.manager, layer->GetId());
        rig.brush.SetLayerImage(layer->GetImage());
        rig.brush.MousePress(rig.mouse);
        rig.brush.StartDrawing();
        AffineTransformMapper mapper;
        for (int i = 0; i < 31; ++i)
            rig.brush.Update(mapper);
        const Image* image = layer->GetImage();
        const Image* raw = layer->GetRawImage();
        EXPECT_FALSE(
            std::equal(image->GetPixels(), image->GetPixels() + image->GetByteCount(), raw->GetPixels()));
        return std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    };
    const std::vector<unsigned char> one = render(1);
    for (int threads : {3, 8})
        EXPECT_EQ(render(threads), one) << threads;
}

// With glow on a layer too large for the budget, the picture follows every few renders, and a release
// builds it from the last render.
TEST(BrushCorona, CostlyEffectsFollowEveryFewRendersAndTheEnd)
{
    layer_test::Document doc(60, 40);
    Layer* made = doc.manager.CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
    doc.manager.AddLayer(made, 0);
    auto* layer = dynamic_cast<LayerCorona*>(made);
    ASSERT_NE(layer, nullptr);
    const Image* image = layer->GetImage();
    layer->GetCoronaFields()->Randomize(image->GetWidth(), image->GetHeight(), 31);
    layer->GetCoronaFields()->GetParameters().GetBool(Ids::DO_GLOW)->SetValue(true);
    const int pixels = image->GetWidth() * image->GetHeight();
    Rig rig(image->GetWidth(), image->GetHeight());
    // Four renders' worth of pixels per build.
    rig.brush.SetCostlyEffectsPixelsPerUpdate(pixels / 4);
    rig.brush.SetCoronaLayer(&doc.manager, layer->GetId());
    rig.brush.SetLayerImage(layer->GetImage());
    rig.brush.StartDrawing();
    rig.brush.MousePress(rig.mouse);
    const auto bytes = [](const Image* i) {
        return std::vector<unsigned char>(i->GetPixels(), i->GetPixels() + i->GetByteCount());
    };
    AffineTransformMapper mapper;
    std::vector<std::vector<unsigned char>> shown;
    for (int i = 0; i < 6; ++i) {
        rig.brush.Update(mapper);
        shown.push_back(bytes(image));
    }
    // Built at the first render and four renders later.
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[3], shown[0]);
    EXPECT_NE(shown[4], shown[3]);
    EXPECT_EQ(shown[5], shown[4]);
    rig.brush.MouseRelease();
    EXPECT_NE(bytes(image), shown[5]);
    const std::vector<unsigned char> released = bytes(image);
    layer->ApplyEffects();
    EXPECT_EQ(bytes(image), released);
    // Without the costly effects the picture follows every render.
    layer->GetCoronaFields()->GetParameters().GetBool(Ids::DO_GLOW)->SetValue(false);
    rig.brush.StartDrawing();
    rig.brush.Update(mapper);
    const std::vector<unsigned char> first = bytes(image);
    rig.brush.Update(mapper);
    EXPECT_NE(bytes(image), first);
}

// The grid holds each pixel's pull from the active fields; a pixel at or within a field's length
// distance is inside it and gets nothing from it; parked fields pull nothing.
TEST(BrushCorona, TheForceGridSumsThePullOfTheActiveFields)
{
    Rig rig(12, 8);
    CoronaFields f;
    one_field(f, 6, 4, 100, 1, 4);
    // A second active field, and a third that is parked and would pull everything far away.
    f.CountParameter()->SetValueOutClamped(2);
    f.FieldAt(1)->Pos()->SetValue(Coord2d<float>(0, 0));
    f.FieldAt(1)->Mass()->SetValueOutClamped(50.0f);
    f.FieldAt(1)->DistZ()->SetValueOutClamped(0.0f);
    f.FieldAt(1)->DistLength()->SetValueOutClamped(0.0f);
    f.FieldAt(2)->Pos()->SetValue(Coord2d<float>(11, 7));
    f.FieldAt(2)->Mass()->SetValueOutClamped(1.0e6f);
    f.UpdateTargetVars();
    rig.brush.SetCoronaFields(&f);
    rig.brush.ComputeForceGrid();
    const std::vector<BrushCorona::ForceRecord>& grid = rig.brush.GetForceGrid();
    ASSERT_EQ(grid.size(), 96u);
    struct Pixel {
        int x, y;
        bool inside;
        float forceX, forceY;
    };
    const Pixel pixels[] = {
        // d² 4 equals the length distance: inside the first field; the second pulls towards (0, 0).
        {6, 2, true, -6.0f * 50.0f / 40.0f, -2.0f * 50.0f / 40.0f},
        // Far from the first: both pull.
        {11, 4, false, -5.0f * 100.0f / 26.0f - 11.0f * 50.0f / 137.0f, -4.0f * 50.0f / 137.0f},
        // On the second field's own place: inside it (d² 0 is not above 0).
        {0, 0, true, 6.0f * 100.0f / 53.0f, 4.0f * 100.0f / 53.0f},
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(p.x * 100 + p.y);
        const BrushCorona::ForceRecord& r = grid[std::size_t(p.y * 12 + p.x)];
        EXPECT_EQ(r.inside, p.inside);
        EXPECT_NEAR(r.forceX, p.forceX, 1e-4f);
        EXPECT_NEAR(r.forceY, p.forceY, 1e-4f);
    }
    // Without a field set the grid is empty of pull.
    rig.brush.SetCoronaFields(nullptr);
    rig.brush.ComputeForceGrid();
    ASSERT_EQ(rig.brush.GetForceGrid().size(), 96u);
    EXPECT_FALSE(rig.brush.GetForceGrid()[0].inside);
    EXPECT_EQ(rig.brush.GetForceGrid()[0].forceX, 0.0f);
}

// A layer left during a render a field change asked for: the switch itself renders nothing more, the
// render is finished on its own layer over the passes after it (each at least one update), and its
// picture is the one the render gives when nothing interrupts it. Then the new binding is taken.
TEST(BrushCorona, ALayerLeftDuringACountedRenderFinishesItOverThePasses)
{
    const auto picture = [](bool leave, int* passes) {
        layer_test::Document doc(64, 48);
        Layer* made = doc.manager.CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
        doc.manager.AddLayer(made, 0);
        auto* layer = dynamic_cast<LayerCorona*>(made);
        EXPECT_NE(layer, nullptr);
        layer->GetCoronaFields()->Randomize(64, 48, 17);
        layer->GetCoronaFields()->GetParameters().GetBool(Ids::DO_GLOW)->SetValue(true);
        Rig rig(64, 48);
        rig.brush.SetThreadCount(1);
        rig.brush.SetCoronaLayer(&doc.manager, layer->GetId());
        rig.brush.SetLayerImage(layer->GetImage());
        rig.brush.RestartRender(BrushCorona::kRequestedRenderUpdates);
        AffineTransformMapper mapper;
        rig.brush.Update(mapper);
        rig.brush.Update(mapper);
        EXPECT_EQ(layer->iterations.load(), 2);
        if (leave) {
            rig.brush.SetCoronaLayer(&doc.manager, -1);
            EXPECT_EQ(layer->iterations.load(), 2) << "the switch rendered at once";
            EXPECT_TRUE(rig.brush.IsLeaving());
            // A pass whose share is gone still takes one update.
            while (rig.brush.ContinueLeaving(std::chrono::steady_clock::now()))
                ++*passes;
            EXPECT_FALSE(rig.brush.IsLeaving());
            EXPECT_EQ(rig.brush.GetCoronaLayerId(), -1) << "the new binding was not taken";
        } else {
            while (rig.brush.IsRunningRequestedRender())
                rig.brush.Update(mapper);
        }
        EXPECT_EQ(layer->iterations.load(), BrushCorona::kRequestedRenderUpdates);
        const Image* image = layer->GetImage();
        return std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    };
    int passes = 0;
    const std::vector<unsigned char> left = picture(true, &passes);
    int unused = 0;
    EXPECT_EQ(left, picture(false, &unused)) << "the left layer's picture differs from its render's";
    EXPECT_EQ(passes, BrushCorona::kRequestedRenderUpdates - 3) << "one update a pass";
}

// A render draws the frame's landings onto the layer. After a picture from elsewhere replaced the one they
// made (an undo step puts the layer back as it was before a stroke), a press or a render asked for starts
// from no landings: drawn on, they would bring back what the layer no longer shows. On the layer's own
// render a press goes on from them. No field pulls: the points stand still, and every pass lands the same.
TEST(BrushCorona, ARenderOnAPicturePutBackStartsFromNoLandings)
{
    struct Case {
        const char* what;
        bool putBack;
        bool press;
        bool landingsKept;
    };
    const Case cases[] = {
        {"a press on the layer's own render", false, true, true},
        {"a press on a picture put back", true, true, false},
        {"a render asked for on a picture put back", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer_test::Document doc(64, 48);
        Layer* made = doc.manager.CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
        doc.manager.AddLayer(made, 0);
        auto* layer = dynamic_cast<LayerCorona*>(made);
        ASSERT_NE(layer, nullptr);
        layer->GetCoronaFields()->CountParameter()->SetValueOutClamped(0);
        Rig rig(64, 48);
        rig.brush.SetCoronaLayer(&doc.manager, layer->GetId());
        rig.brush.SetLayerImage(layer->GetImage());
        const auto landings = [&rig] {
            double sum = 0.0;
            const ImageOneFrameFloat* frame = rig.brush.GetFrame();
            for (int i = 0; i < frame->GetBufferWidth() * frame->GetBufferHeight(); ++i)
                sum += frame->GetBuffer()[i];
            return sum;
        };
        AffineTransformMapper mapper;
        rig.brush.StartDrawing();
        rig.brush.MousePress(rig.mouse);
        rig.brush.Update(mapper);
        // The points that land in the frame, the same ones every pass.
        const double pass = landings();
        ASSERT_GT(pass, 0.0);
        for (int i = 0; i < 4; ++i)
            rig.brush.Update(mapper);
        rig.brush.MouseRelease();
        ASSERT_TRUE(layer->IsBuiltFromRaw());
        if (c.putBack) {
            Image* image = layer->GetImage();
            image->Fill(ColorAPremul(0, 0, 0, 0));
            image->NotifyChanged(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
            ASSERT_FALSE(layer->IsBuiltFromRaw());
        }
        if (c.press) {
            rig.brush.StartDrawing();
            rig.brush.MousePress(rig.mouse);
        } else {
            rig.brush.RequestRender(1);
        }
        rig.brush.Update(mapper);
        EXPECT_NEAR(landings(), (c.landingsKept ? 6.0 : 1.0) * pass, 0.01 * pass);
        EXPECT_TRUE(layer->IsBuiltFromRaw()) << "the render built no picture";
    }
}
