/*
 * Checks how a corona layer turns changes of its fields and effect settings into work, and how
 * that work builds the picture. Changes raise up to three flags: render_requested for the fields,
 * tint_stale for the tint image and effects_changed for the effects on top. Update() then rebuilds
 * a stale tint first and applies the effects to the raw render, which itself stays unchanged. Most
 * tests therefore lower the flags, make one change, call Update() where needed and look at flags
 * and pixels. Requests from another thread wait for the layer's event loop.
 */
#include "model/corona/layer_corona.h"

#include "model/corona/corona_fields.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/layers/layer_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace {

using Ids = CoronaFieldsParameterIds;

void lower_flags(LayerCorona& layer)
{
    // A new layer starts with all three raised, so a test must lower them before it can see what a
    // single change raises.
    layer.render_requested = false;
    layer.effects_changed = false;
    layer.tint_stale = false;
}

int alpha_at(const Image& image, int x, int y)
{
    // Pixels lie row by row. The row is widened to size_t before the multiplication, so the index
    // is not computed in int.
    return image.GetColors()[std::size_t(y) * image.GetWidth() + x].a;
}

} // namespace

TEST(LayerCorona, NewLayerAsksForEverything)
{
    LayerCorona layer(64, 40, 1);
    EXPECT_EQ(layer.GetType(), LayerType::CORONA);
    EXPECT_EQ(layer.iterations.load(), 0);
    EXPECT_TRUE(layer.render_requested && layer.effects_changed && layer.tint_stale);
    EXPECT_EQ(layer.GetCoronaFields()->canvasWidth, 64);
    EXPECT_EQ(layer.GetTintImage()->GetWidth(), 64);
    EXPECT_EQ(layer.GetTintImage()->GetHeight(), 40);
    // The tint image already has its size but no content: the default direction is strongest at
    // the bottom row, and that is still transparent while tint_stale waits for an update.
    EXPECT_EQ(alpha_at(*layer.GetTintImage(), 32, 39), 0);
    // Randomly placed around the centre.
    EXPECT_NE(layer.GetCoronaFields()->fields[0].Pos()->GetValue(), Coord2d<float>(0.0f, 0.0f));
}

TEST(LayerCorona, EachChangeRaisesItsOwnRequests)
{
    struct Case {
        const char* what;
        std::function<void(CoronaFields&)> change;
        bool render, effects, tint;
    };
    // Moving a field, the count and the wave change the render itself; a glow radius needs only
    // the effects. A tint colour needs both the tint image and the effects, and the iteration
    // target needs nothing.
    const Case cases[] = {
        {"target iterations",
         [](CoronaFields& f) { f.GetParameters().GetInt(Ids::TARGET_ITERATIONS)->SetValueOutClamped(9); },
         false, false, false},
        {"field moved", [](CoronaFields& f) { f.fields[3].Pos()->SetValue(Coord2d<float>(1, 2)); }, true,
         false, false},
        {"glow radius",
         [](CoronaFields& f) { f.GetParameters().GetFloat(Ids::GLOW_RADIUS)->SetValueOutClamped(9); }, false,
         true, false},
        {"tint colour",
         [](CoronaFields& f) {
             f.GetParameters().GetColor(Ids::TINT_COLOR)->SetValue(ColorA<unsigned char>(1, 2, 3, 4));
         },
         false, true, true},
        {"count", [](CoronaFields& f) { f.CountParameter()->SetValueOutClamped(7); }, true, false, false},
        {"wave",
         [](CoronaFields& f) {
             f.GetBrushParameters().GetEnum(CoronaBrushParameterIds::WAVE_TYPE)->SetValue(2);
         },
         true, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new layer, so a flag raised by one change cannot show up in the next.
        LayerCorona layer(32, 32, 1);
        lower_flags(layer);
        // Edits in the layer's own thread raise the flags at once; no event processing is needed
        // before the checks.
        c.change(*layer.GetCoronaFields());
        EXPECT_EQ(layer.render_requested.load(), c.render) << c.what;
        EXPECT_EQ(layer.effects_changed.load(), c.effects) << c.what;
        EXPECT_EQ(layer.tint_stale.load(), c.tint) << c.what;
    }
}

TEST(LayerCorona, FieldEditsFromAnotherThreadReachTheLayerInItsThread)
{
    LayerCorona layer(32, 32, 1);
    lower_flags(layer);
    int heard = 0;
    // The kAnyThread callback runs in the editing thread. The plain counter may be read afterwards
    // because join() orders the two threads.
    layer.AddParametersCallback(
        kAnyThread, [&](Parameter*) { ++heard; }, false);
    std::thread editor([&] { layer.GetCoronaFields()->fields[0].Mass()->SetValueOutClamped(12345.0f); });
    editor.join();
    // The layer's own list heard it at once; the request waits for the layer's thread.
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(layer.render_requested);
    // Delivers the queued request. Until then the flag stays down, so the layer's state changes
    // only in its own thread.
    QCoreApplication::processEvents();
    EXPECT_TRUE(layer.render_requested);
}

TEST(LayerCorona, TintFollowsStrengthAndDirection)
{
    struct Case {
        float strength;
        int direction;
        int topAlpha, bottomAlpha, leftAlpha, rightAlpha;
    };
    // An alpha of -1 marks edges that are not checked, as the tint does not vary along that axis.
    // Direction 1 grows downwards, 0 upwards, 2 towards the left and 3 towards the right; the
    // unknown value 7 leaves the tint transparent. Strength scales the peak: 0.5 * 255 gives about
    // 127.
    for (const Case& c :
         {Case{0.5f, 1, 0, 127, -1, -1}, Case{1.0f, 1, 0, 255, -1, -1}, Case{0.0f, 1, 0, 0, -1, -1},
          Case{1.0f, 0, 255, 0, -1, -1}, Case{1.0f, 2, -1, -1, 255, 0}, Case{1.0f, 3, -1, -1, 0, 255},
          Case{1.0f, 7, 0, 0, 0, 0}}) {
        LayerCorona layer(40, 100, 1);
        CoronaFields& f = *layer.GetCoronaFields();
        f.GetParameters().GetFloat(Ids::TINT_STRENGTH)->SetValueOutClamped(c.strength);
        f.GetParameters().GetEnum(Ids::TINT_DIRECTION)->SetValue(c.direction);
        // The edits above raised this flag too. Lowering it means that during Update() only the
        // rebuilt tint can raise it again.
        layer.effects_changed = false;
        layer.Update();
        EXPECT_FALSE(layer.tint_stale);
        // The update that rebuilt the tint also dealt with the effects request the rebuild raised.
        EXPECT_FALSE(layer.effects_changed);
        layer.UpdateTintImage();
        // Called directly, the rebuild leaves its effects request standing. Inside Update() the
        // tint must therefore come before the effects, or the request would remain for another
        // round.
        EXPECT_TRUE(layer.effects_changed);
        const Image& tint = *layer.GetTintImage();
        const int label = c.direction * 10 + int(c.strength * 10);
        if (c.topAlpha >= 0) {
            EXPECT_NEAR(alpha_at(tint, 20, 0), c.topAlpha, 3) << label;
            EXPECT_NEAR(alpha_at(tint, 20, 99), c.bottomAlpha, 3) << label;
        }
        if (c.leftAlpha >= 0) {
            EXPECT_NEAR(alpha_at(tint, 0, 50), c.leftAlpha, 3) << label;
            EXPECT_NEAR(alpha_at(tint, 39, 50), c.rightAlpha, 3) << label;
        }
    }
}

TEST(LayerCorona, ClearResizeAndCopyKeepTheFieldsRight)
{
    LayerCorona layer(100, 80, 1);
    CoronaFields& f = *layer.GetCoronaFields();
    // A copy, not a reference, so that it keeps the arrangement from before Clear().
    const CoronaFields before(f);
    layer.GetImage()->Fill(ColorAPremul(10, 10, 10, 255));
    lower_flags(layer);
    layer.iterations = 7;
    layer.Clear();
    EXPECT_TRUE(layer.render_requested);
    EXPECT_EQ(layer.iterations.load(), 0);
    EXPECT_EQ(alpha_at(*layer.GetImage(), 50, 40), 0);
    EXPECT_TRUE(f.HasSameFields(before));

    // From 100 x 80 to a document of 120 x 90 with a margin of 5: full size 130 x 100.
    layer.GetImage()->Fill(ColorAPremul(10, 10, 10, 255));
    lower_flags(layer);
    const Coord2d<float> p = f.fields[4].Pos()->GetValue();
    layer.Resize(120, 90, false, 0, 5);
    EXPECT_EQ(layer.GetImage()->GetWidth(), 130);
    EXPECT_EQ(layer.GetTintImage()->GetHeight(), 100);
    // The full size grows from 100 x 80 to 120 + 2 * 5 = 130 by 90 + 2 * 5 = 100. Fields move by
    // half of that growth, 15 across and 10 down, and the old pixels are dropped.
    EXPECT_EQ(f.fields[4].Pos()->GetValue(), Coord2d<float>(p.x + 15.0f, p.y + 10.0f));
    EXPECT_TRUE(layer.tint_stale && layer.render_requested);
    EXPECT_EQ(alpha_at(*layer.GetImage(), 60, 50), 0);

    // A duplicate: pixels and fields of the source, and no render that would replace the copied picture.
    LayerCorona other(130, 100, 2);
    other.GetImage()->Fill(ColorAPremul(0, 0, 40, 255));
    other.GetCoronaFields()->CountParameter()->SetValueOutClamped(9);
    // The two arrangements must differ beforehand, or the equality after the copy would prove
    // nothing.
    ASSERT_FALSE(f.HasSameFields(*other.GetCoronaFields()));
    // Raised on purpose: CopyFrom() has to withdraw a request that is already waiting, besides
    // raising none for the fields it changes.
    layer.render_requested = true;
    layer.CopyFrom(&other);
    // Runs anything the copy may have queued, so a late render request would show in the check
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(alpha_at(*layer.GetImage(), 3, 3), 255);
    EXPECT_TRUE(f.HasSameFields(*other.GetCoronaFields()));
    // Unlike CopyFieldDataFrom(), copying a layer takes the active count along.
    EXPECT_EQ(f.GetCountValue(), 9);
    EXPECT_FALSE(layer.render_requested);
}

TEST(LayerCorona, TheLayerManagerMakesCoronaLayersAtFullSize)
{
    layer_test::Document doc(60, 40);
    Layer* made = doc.manager.CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
    // The manager returns a plain pointer that the test takes over. The document is declared
    // earlier, so it is destroyed after the layer.
    std::unique_ptr<Layer> owned(made);
    auto* corona = dynamic_cast<LayerCorona*>(made);
    ASSERT_NE(corona, nullptr);
    // The layer must cover the full canvas image including its margin, and its fields must be laid
    // out for that same width.
    EXPECT_EQ(corona->GetImage()->GetWidth(), doc.painter.GetCanvas()->GetImage()->GetFullWidth());
    EXPECT_EQ(corona->GetCoronaFields()->canvasWidth, corona->GetImage()->GetWidth());
}

namespace {

std::vector<unsigned char> bytes_of(const Image& image)
{
    return std::vector<unsigned char>(image.GetPixels(), image.GetPixels() + std::size_t(image.GetWidth()) *
                                                                                 image.GetHeight() * 4);
}

// A raw render of a vertical band of warm colour over transparency, the layer image built from it.
void paint_raw_band(LayerCorona& layer)
{
    // The raw image is written directly in place of a real render. Columns 16 to 31 are the middle
    // third of a 48 pixel wide layer, and each colour byte stays below the alpha of 200, as
    // premultiplied pixels require.
    Image* raw = layer.GetRawImage();
    unsigned char* p = raw->GetPixels();
    for (int y = 0; y < raw->GetHeight(); ++y)
        for (int x = 16; x < 32; ++x) {
            unsigned char* px = p + (std::size_t(y) * raw->GetWidth() + x) * 4;
            px[0] = 30;  // blue
            px[1] = 90;  // green
            px[2] = 180; // red
            px[3] = 200;
        }
    // Builds the layer's picture from the raw pixels just written.
    layer.ApplyEffects();
}

// The defaults change nothing: full opacity and no effect give back the raw render. The opacity of
// a new set of fields is 0.4 instead.
struct EffectSettings {
    float opacity = 1.0f;
    bool blur = false, glow = false, tint = false;
};

void set_effects(CoronaFields& f, const EffectSettings& e)
{
    // All four settings are written on each call, so nothing is left over from the previous case.
    CoronaFields::FieldSet& set = f.GetParameters();
    set.GetFloat(Ids::OPACITY)->SetValueOutClamped(e.opacity);
    set.GetBool(Ids::DO_BLUR)->SetValue(e.blur);
    set.GetBool(Ids::DO_GLOW)->SetValue(e.glow);
    set.GetBool(Ids::DO_TINT)->SetValue(e.tint);
}

int byte_at(const Image& image, int x, int y, int c)
{
    return image.GetPixels()[(std::size_t(y) * image.GetWidth() + x) * 4 + c];
}

} // namespace

TEST(LayerCorona, EffectsBuildThePictureFromTheRawRenderAndGoBackToIt)
{
    LayerCorona layer(48, 40, 1);
    CoronaFields& f = *layer.GetCoronaFields();
    CoronaFields::FieldSet& set = f.GetParameters();
    set.GetFloat(Ids::BLUR_RADIUS)->SetValueOutClamped(3.0f);
    set.GetFloat(Ids::GLOW_RADIUS)->SetValueOutClamped(3.0f);
    set.GetFloat(Ids::GLOW_STRENGTH)->SetValueOutClamped(1.0f);
    set.GetFloat(Ids::TINT_STRENGTH)->SetValueOutClamped(1.0f);
    set.GetEnum(Ids::TINT_DIRECTION)->SetValue(ImageEffectsTintDirection::DOWN);
    set.GetColor(Ids::TINT_COLOR)->SetValue(ColorA<unsigned char>(255, 0, 0, 255)); // pure blue
    set_effects(f, EffectSettings());
    // Brings the tint image up to date with the settings above before the raw pixels exist. Later
    // cases then only switch the effects on and off.
    layer.Update();
    paint_raw_band(layer);
    lower_flags(layer);
    const std::vector<unsigned char> raw = bytes_of(*layer.GetRawImage());
    // With neutral settings the picture must equal the raw render byte for byte; every later
    // return to it is measured against this.
    ASSERT_EQ(bytes_of(*layer.GetImage()), raw);

    struct Case {
        const char* what;
        EffectSettings effects;
        std::function<void(const Image& image)> check;
    };
    const Case cases[] = {
        {"none", EffectSettings(), [&](const Image& image) { EXPECT_EQ(bytes_of(image), raw); }},
        {"opacity 0.5", EffectSettings{0.5f, false, false, false},
         [&](const Image& image) {
             const std::vector<unsigned char> b = bytes_of(image);
             for (std::size_t i = 0; i < b.size(); ++i)
                 ASSERT_EQ(int(b[i]), (int(raw[i]) + 1) / 2) << i;
         }},
        {"blur", EffectSettings{1.0f, true, false, false},
         [&](const Image& image) {
             // Spread out of the band on both sides, softer at its edge, the far corner untouched.
             EXPECT_GT(byte_at(image, 14, 20, 3), 0);
             EXPECT_GT(byte_at(image, 33, 20, 3), 0);
             EXPECT_LT(byte_at(image, 16, 20, 3), 200);
             EXPECT_EQ(byte_at(image, 24, 20, 3), 200);
             EXPECT_EQ(byte_at(image, 0, 0, 3), 0);
         }},
        {"glow", EffectSettings{1.0f, false, true, false},
         [&](const Image& image) {
             const std::vector<unsigned char> b = bytes_of(image);
             for (std::size_t i = 0; i < b.size(); ++i)
                 ASSERT_GE(b[i], raw[i]) << i;
             EXPECT_GT(byte_at(image, 24, 20, 2), 180);
             EXPECT_GT(byte_at(image, 14, 20, 3), 0);
             EXPECT_EQ(byte_at(image, 0, 0, 3), 0);
         }},
        {"tint", EffectSettings{1.0f, false, false, true},
         [&](const Image& image) {
             // The band turns blue towards the bottom edge; its alpha and the empty pixels stay.
             EXPECT_GT(byte_at(image, 24, 39, 0), byte_at(image, 24, 0, 0) + 100);
             EXPECT_LT(byte_at(image, 24, 39, 2), byte_at(image, 24, 0, 2) - 100);
             EXPECT_NEAR(byte_at(image, 24, 0, 2), 180, 5);
             EXPECT_EQ(byte_at(image, 24, 39, 3), 200);
             EXPECT_EQ(byte_at(image, 5, 39, 3), 0);
             EXPECT_EQ(byte_at(image, 5, 39, 0), 0);
         }},
        {"all", EffectSettings{0.5f, true, true, true},
         [&](const Image& image) {
             EXPECT_GT(byte_at(image, 12, 20, 3), 0);
             EXPECT_GT(byte_at(image, 24, 39, 0), byte_at(image, 24, 0, 0));
             // The opacity comes last: nothing above half.
             for (unsigned char v : bytes_of(image))
                 ASSERT_LE(v, 128);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are changed through the parameters, so the effects request comes from the
        // layer's own callbacks and Update() has real work to do.
        set_effects(f, c.effects);
        layer.Update();
        EXPECT_FALSE(layer.effects_changed);
        EXPECT_FALSE(layer.render_requested);
        c.check(*layer.GetImage());
        // The raw render stays as it was, and switching the effect off shows it again exactly.
        EXPECT_EQ(bytes_of(*layer.GetRawImage()), raw);
        // Going back to neutral settings also gives the next case the same starting point.
        set_effects(f, EffectSettings());
        layer.Update();
        EXPECT_EQ(bytes_of(*layer.GetImage()), raw);
    }

    // A new glow radius builds the picture again from the raw render, with no render of the fields.
    set_effects(f, EffectSettings{1.0f, false, true, false});
    layer.Update();
    const std::vector<unsigned char> narrow = bytes_of(*layer.GetImage());
    set.GetFloat(Ids::GLOW_RADIUS)->SetValueOutClamped(12.0f);
    layer.Update();
    EXPECT_FALSE(layer.render_requested);
    EXPECT_NE(bytes_of(*layer.GetImage()), narrow);
    // Column 6 is ten pixels left of the band, within reach of radius 12 but not of radius 3.
    EXPECT_GT(byte_at(*layer.GetImage(), 6, 20, 3), 0);
}

TEST(LayerCorona, APictureFromElsewhereStandsUntilAnEffectReallyChanges)
{
    LayerCorona layer(48, 40, 1);
    CoronaFields::FieldSet& set = layer.GetCoronaFields()->GetParameters();
    paint_raw_band(layer);
    // As a file or an undo step brings it: pixels and effect settings together, in either order.
    set.GetBool(Ids::DO_GLOW)->SetValue(true);
    layer.GetImage()->Fill(ColorAPremul(0, 40, 0, 60));
    // Tells the layer that its pixels were replaced from outside. From here on the picture no
    // longer counts as built from the raw render.
    layer.NotifyWholeChanged();
    set.GetFloat(Ids::OPACITY)->SetValueOutClamped(0.7f);
    lower_flags(layer);
    // Leaves only the effects request standing, as after the setting changes above, so Update()
    // alone must decide whether the picture has to be replaced.
    layer.effects_changed = true;
    layer.Update();
    EXPECT_FALSE(layer.IsBuiltFromRaw());
    EXPECT_FALSE(layer.render_requested);
    // Green is still 40: the settings arrived together with the picture, so applying the effects
    // again would have destroyed it.
    EXPECT_EQ(byte_at(*layer.GetImage(), 3, 3, 1), 40);

    // A setting of an effect that is off changes nothing to see.
    set.GetColor(Ids::TINT_COLOR)->SetValue(ColorA<unsigned char>(9, 9, 9, 255));
    layer.Update();
    EXPECT_FALSE(layer.render_requested);
    // A real change has no raw render to build on: the fields render again.
    set.GetFloat(Ids::GLOW_RADIUS)->SetValueOutClamped(20.0f);
    layer.Update();
    EXPECT_TRUE(layer.render_requested);
    // The request alone does not touch the pixels; the old picture stays visible until the new
    // render arrives.
    EXPECT_EQ(byte_at(*layer.GetImage(), 3, 3, 1), 40);
}
