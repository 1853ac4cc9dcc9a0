/*
 * Tests single layers without a manager: the parameters and the members bound to them, the
 * callbacks, and the pixels and thumbnail of bitmap layers. A setter changes the parameter at
 * once, while the bound member follows only when the layer commits its values, and several cases
 * check the gap between the two. Pixel cases fill small images with known premultiplied colours
 * and compare single pixels after merging, copying, resizing or sampling.
 */
#include "layer_test_support.h"

#include "core/parameter_types.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace layer_test;

TEST(LayerTest, NewLayerDefaultsAndBoundMembersAgree)
{
    LayerBitmap layer(4, 3, 41);
    EXPECT_FLOAT_EQ(layer.GetOpacity(), 1.0f);
    EXPECT_TRUE(layer.IsVisible());
    EXPECT_FALSE(layer.IsLocked());
    EXPECT_FALSE(layer.IsLockedAlpha());
    EXPECT_FALSE(layer.IsReferential());
    EXPECT_EQ(layer.GetBlendingMode(), ColorMixMode::NORMAL);
    // The default name is the id plus one, so id 41 gives "Layer 42".
    EXPECT_EQ(layer.GetName(), "Layer 42");
    EXPECT_TRUE(layer.mDoRender);
    EXPECT_FALSE(layer.mShowWater);
    EXPECT_EQ(layer.GetType(), LayerType::BITMAP);
    EXPECT_EQ(layer.mName, "Layer 42");
    // Parameters and bound members start out equal, so the first commit has nothing to do and
    // reports false.
    EXPECT_FALSE(layer.UpdateTargetVars());
    EXPECT_EQ(layer.GetParameterList().size(), 7u);
}

TEST(LayerTest, OpacityIsClampedAndCommittedOncePerPass)
{
    LayerBitmap layer(2, 2, 0);
    layer.SetOpacity(1.5f);
    EXPECT_FLOAT_EQ(layer.GetOpacity(), 1.0f);
    layer.SetOpacity(-0.2f);
    EXPECT_FLOAT_EQ(layer.GetOpacity(), 0.0f);
    layer.SetOpacity(0.5f);
    // Three values have been set by now, but the member still holds the initial 1.0 because
    // nothing was committed. UpdateTargetVars then takes over just the latest value, passes it on
    // to the image and returns true; a second call finds no difference and returns false.
    EXPECT_FLOAT_EQ(layer.mOpacity, 1.0f);
    EXPECT_TRUE(layer.UpdateTargetVars());
    EXPECT_FLOAT_EQ(layer.mOpacity, 0.5f);
    EXPECT_FLOAT_EQ(layer.GetImage()->GetOpacity(), 0.5f);
    EXPECT_FALSE(layer.UpdateTargetVars());

    layer.SetVisible(false);
    EXPECT_FALSE(layer.IsVisible());
    EXPECT_TRUE(layer.mVisible);
    EXPECT_TRUE(layer.UpdateTargetVars());
    EXPECT_FALSE(layer.mVisible);
}

TEST(LayerTest, ChangeReachesBothListsOnceAndEqualValuesReachNobody)
{
    LayerBitmap layer(2, 2, 0);
    int parameterCalls = 0, changedCalls = 0;
    Parameter* seen = nullptr;
    layer.AddParametersCallback(
        kAnyThread, [&](Parameter* p) { ++parameterCalls, seen = p; }, false);
    layer.AddChangedCallback(
        kAnyThread, [&] { ++changedCalls; }, false);
    layer.SetLocked(true);
    EXPECT_EQ(parameterCalls, 1);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->GetId(), int(LayerParameterIds::LOCKED));
    // Once through the parameter list, once through the layer's own registration on each parameter.
    EXPECT_EQ(changedCalls, 2);
    // Setting the value it already has is no change, so neither list is called again.
    layer.SetLocked(true);
    EXPECT_EQ(parameterCalls, 1);

    int replayed = 0;
    layer.AddParametersCallback(
        kAnyThread, [&](Parameter*) { ++replayed; }, true);
    // A subscriber that asks for a replay gets one call for each of the seven parameters.
    EXPECT_EQ(replayed, 7);
}

TEST(LayerTest, CopyFromTakesParametersButNotIdentity)
{
    LayerBitmap a(3, 3, 1), b(3, 3, 2);
    int calls = 0;
    b.AddParametersCallback(
        kAnyThread, [&](Parameter*) { ++calls; }, false);
    // Default names come from the ids, so they differ between the two layers. Making them equal
    // first leaves no parameter to change, which the count of zero depends on.
    a.SetName(b.GetName());
    b.CopyFrom(&a);
    EXPECT_EQ(calls, 0) << "equal values run no callbacks";
    a.SetOpacity(0.25f);
    a.SetName("Sky");
    a.mDoRender = false;
    b.CopyFrom(&a);
    EXPECT_FLOAT_EQ(b.GetOpacity(), 0.25f);
    EXPECT_EQ(b.GetName(), "Sky");
    EXPECT_EQ(b.GetId(), 2);
    // mDoRender is a plain member and not a parameter, so it stays as it was, like the id.
    EXPECT_TRUE(b.mDoRender);
}

TEST(LayerBitmapTest, ReferentialLocksAndMarksTheThumbnail)
{
    LayerBitmap layer(40, 30, 0);
    // The longer side is scaled to 56 and the other in proportion: 30 * 56 / 40 = 42.
    ASSERT_EQ(layer.GetThumbnail()->GetWidth(), 56);
    ASSERT_EQ(layer.GetThumbnail()->GetHeight(), 42);
    auto* referential = layer.mParameters.GetBool(LayerParameterIds::IS_REFERENTIAL);
    referential->SetValue(true);
    EXPECT_TRUE(layer.IsLocked());
    const ColorAPremul* thumb = layer.GetThumbnail()->GetColors();
    bool marked = false;
    // The image is transparent, so any alpha in this 16 by 16 corner can only come from the icon.
    // No Update is called in between: the mark appears, and below disappears, as soon as the
    // parameter changes.
    for (int j = 0; j < 16; ++j)
        for (int i = 40; i < 56; ++i)
            marked = marked || thumb[j * 56 + i].a != 0;
    EXPECT_TRUE(marked) << "the icon sits in the top-right corner";
    referential->SetValue(false);
    EXPECT_FALSE(layer.IsLocked());
    for (int j = 0; j < 42; ++j)
        for (int i = 0; i < 56; ++i)
            ASSERT_EQ(thumb[j * 56 + i].a, 0);
}

TEST(LayerBitmapTest, ThumbnailSizesNeverReachZero)
{
    struct Case {
        int w, h, tw, th;
    };
    // For 1000 by 10 the height would be 0.56 of a pixel and is reported as 1. Even a layer of 0
    // by 0 gets a 1 by 1 thumbnail, so its buffer is never empty.
    for (const Case& c : {Case{40, 30, 56, 42}, Case{1000, 10, 56, 1}, Case{10, 1000, 1, 56},
                          Case{0, 0, 1, 1}, Case{56, 56, 56, 56}}) {
        int tw, th;
        LayerBitmap::ThumbnailSize(c.w, c.h, &tw, &th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
    }
    LayerBitmap empty(7);
    EXPECT_EQ(empty.GetImage()->GetPixelCount(), 0);
    EXPECT_EQ(empty.GetThumbnail()->GetWidth(), 1);
    // There is no source pixel to sample here, so this must finish without reading the image.
    empty.UpdateThumbnail();

    // A thumbnail narrower than the icon: the icon is clipped, nothing is written outside.
    LayerBitmap narrow(1000, 10, 1);
    narrow.mParameters.GetBool(LayerParameterIds::IS_REFERENTIAL)->SetValue(true);
    narrow.Update();
}

TEST(LayerBitmapTest, ThumbnailIsNearestNeighbour)
{
    LayerBitmap layer(40, 30, 0);
    fill_pattern(*layer.GetImage(), 5);
    layer.NotifyWholeChanged();
    EXPECT_TRUE(layer.mThumbnailDirty);
    layer.Update();
    EXPECT_FALSE(layer.mThumbnailDirty);
    // The factor is 1/56 written as a float, giving about 0.714 source pixels per thumbnail pixel.
    // Truncation picks the source: x 55 gives 39.28 and so column 39, y 41 gives 29.28 and so row
    // 29, the last ones of a 40 by 30 image.
    const float f = 40.0f * 0.017857144f;
    for (int y : {0, 13, 41})
        for (int x : {0, 27, 55})
            EXPECT_EQ(layer.GetThumbnail()->GetColors()[y * 56 + x],
                      pattern_pixel(int(x * f), int(y * f), 5));
}

TEST(LayerBitmapTest, ResizeMapsTheSafeAreaAndRefusesImpossibleMargins)
{
    LayerBitmap layer(100, 80, 0);
    layer.GetImage()->Fill(ColorAPremul(0, 0, 255, 255));
    // The old margin is 0 and the new one 10. The given 50 by 40 is the inner area and the margin
    // is added on both sides, so the image becomes 70 by 60.
    layer.Resize(50, 40, false, 0, 10);
    EXPECT_EQ(layer.GetImage()->GetWidth(), 70);
    EXPECT_EQ(layer.GetImage()->GetHeight(), 60);
    const ColorAPremul* px = layer.GetImage()->GetColors();
    EXPECT_EQ(px[0].a, 0) << "the new margin stays transparent";
    EXPECT_EQ(px[30 * 70 + 35], ColorAPremul(0, 0, 255, 255));

    // A margin of 35 on both sides uses up all 70 columns of the present image, leaving no inner
    // area to scale. The check must come before any change, as the width afterwards shows.
    EXPECT_THROW(layer.Resize(50, 40, false, 35, 0), std::invalid_argument);
    EXPECT_EQ(layer.GetImage()->GetWidth(), 70) << "a refused resize changes nothing";
}

TEST(LayerBitmapTest, MergeAndCopyAndClear)
{
    LayerBitmap target(3, 2, 0), source(3, 2, 1), hidden(3, 2, 2), other(5, 5, 3);
    target.GetImage()->Fill(ColorAPremul(0, 0, 100, 255));
    source.GetImage()->Fill(ColorAPremul(0, 128, 0, 128));
    hidden.GetImage()->Fill(ColorAPremul(255, 0, 0, 255));
    hidden.SetVisible(false);
    target.MergeLayer(&hidden);
    EXPECT_EQ(target.GetImage()->GetColors()[0], ColorAPremul(0, 0, 100, 255));
    target.MergeLayer(&source);
    // The source has alpha 128, so the target keeps 127/255 of its own colour: 100 * 127 / 255 is
    // about 50. Green adds its premultiplied 128, and alpha returns to 255.
    EXPECT_EQ(target.GetImage()->GetColors()[0], ColorAPremul(0, 128, 50, 255));
    // Another size is not merged (it would overrun), and not copied.
    target.MergeLayer(&other);
    target.CopyFrom(&other);
    EXPECT_EQ(target.GetImage()->GetColors()[5], ColorAPremul(0, 128, 50, 255));

    target.CopyFrom(&source);
    // Copying replaces the pixels, alpha included, where merging would have blended them.
    EXPECT_EQ(target.GetImage()->GetColors()[5], ColorAPremul(0, 128, 0, 128));
    target.Clear();
    EXPECT_TRUE(target.GetImage()->IsTransparent());
}

TEST(LayerBitmapTest, TracingColorIgnoresNearlyTransparentPixels)
{
    LayerBitmap layer(5, 5, 0);
    ColorAPremul* px = layer.GetImage()->GetColors();
    // Index 12 is row 2, column 2 of the 5 by 5 image, the very spot sampled.
    px[12] = ColorAPremul(0, 0, 5, 5);
    EXPECT_EQ(layer.SampleTracingColor(2, 2), ColorAPremul(0, 0, 0, 0)) << "alpha 5 never counts";
    px[12] = ColorAPremul(0, 0, 6, 6);
    const ColorAPremul c = layer.SampleTracingColor(2, 2);
    // One step above the limit the pixel counts in full. The transparent neighbours do not dilute
    // it, so alpha and red both come back as 6.
    EXPECT_EQ(c.a, 6);
    EXPECT_EQ(c.r, 6);
    EXPECT_EQ(layer.SampleTracingColor(40, 40), ColorAPremul(0, 0, 0, 0));
    ColorAPremul out;
    // Column 5 is one past the last of a layer 5 wide. GetPixel reports this by returning false,
    // whereas the sampling above answers with a transparent colour.
    EXPECT_FALSE(layer.GetPixel(5, 0, out));
    EXPECT_FALSE(layer.GetPixel(-1, 0, out));
}
