/*
 * Checks the state common to the frame types through the float frame and the hit-count frame: the
 * frame box, the mix mode with its pixel list, the alpha table and the corona palette. The table
 * is ready after construction, whereas the corona palette stays zero until UpdateCoronaPalette
 * builds it from the palette's strip. Allocate resets part of this state and keeps the rest.
 */
#include "model/colors/palette.h"
#include "model/frames/image_one_frame_float.h"
#include "model/frames/image_one_frame_vorle.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ImageOneFrame, FrameBoxSizes)
{
    Palette palette;
    ImageOneFrameFloat frame(4, 3, &palette);
    struct Case {
        BoundingBox<int> box;
        int w, h;
    };
    // Box edges are inclusive: -10 to 9 is 20 pixels wide and 2 to 31 is 30 high. If either side
    // is inverted both sizes are 0, though the box itself is stored as given.
    const Case cases[] = {
        {BoundingBox<int>(), 0, 0},
        {BoundingBox<int>(5, 5, 4, 9), 0, 0},
        {BoundingBox<int>(5, 5, 9, 4), 0, 0},
        {BoundingBox<int>(7, 8, 7, 8), 1, 1},
        {BoundingBox<int>(-10, 2, 9, 31), 20, 30},
    };
    for (const Case& c : cases) {
        frame.SetFrameBox(c.box);
        EXPECT_EQ(frame.GetFrameBox(), c.box);
        EXPECT_EQ(frame.GetFrameWidth(), c.w) << c.box;
        EXPECT_EQ(frame.GetFrameHeight(), c.h) << c.box;
    }
}

TEST(ImageOneFrame, SetMixModeEmptiesTheList)
{
    Palette palette;
    ImageOneFrameVorle frame(8, 8, &palette);
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    frame.AddHit(3);
    frame.AddHit(5);
    // Slot 0 of the list is reserved, so an empty list has count 1 and two pixels make 3. Setting
    // the mode empties the list even when the mode does not change.
    EXPECT_EQ(frame.GetPixelsIndicesCount(), 3);
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    EXPECT_EQ(frame.GetPixelsIndicesCount(), 1);
    EXPECT_EQ(frame.GetMixMode(), ImageOneFrameMixMode::SINGLE_COLOR);
}

TEST(ImageOneFrame, AllocateKeepsTilingBoxAndCount)
{
    Palette palette;
    ImageOneFrameVorle frame(8, 8, &palette);
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    frame.AddHit(2);
    frame.mTiling = true;
    frame.SetFrameBox(BoundingBox<int>(1, 2, 3, 4));
    frame.UpdateCoronaPalette();
    // Without this check the zeros expected at the end would prove nothing, as an unbuilt palette
    // is zero too.
    ASSERT_NE(frame.GetCoronaPalette()[0], 0);
    frame.Allocate(16, 4);
    frame.Allocate(5, 7);
    EXPECT_EQ(frame.GetWidth(), 5);
    EXPECT_EQ(frame.GetHeight(), 7);
    EXPECT_EQ(frame.GetMixMode(), ImageOneFrameMixMode::DEFAULT);
    EXPECT_EQ(frame.GetScale(), 1.0f);
    EXPECT_TRUE(frame.mTiling);
    EXPECT_EQ(frame.GetFrameBox(), BoundingBox<int>(1, 2, 3, 4));
    EXPECT_EQ(frame.GetPixelsIndicesCount(), 2);
    const unsigned char* corona = frame.GetCoronaPalette();
    for (int i = 0; i < ImageOneFrame::kCoronaPaletteSize * 3; ++i)
        ASSERT_EQ(corona[i], 0) << i;
}

TEST(ImageOneFrame, AlphaTable)
{
    Palette palette;
    ImageOneFrameFloat frame(1, 1, &palette);
    const float* t = frame.GetAlphaTable();
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1], 0.0001f);
    // The entries fit a step that adds a ten-thousandth of what is left to 1: 0.0001 + 0.9999 *
    // 0.0001 = 0.00019999.
    EXPECT_FLOAT_EQ(t[2], 0.00019999f);
    EXPECT_NEAR(t[10000], 0.63214f, 2e-5);
    // Exact arithmetic would reach about 0.99995 here; rounding at each float step holds the table
    // lower.
    EXPECT_NEAR(t[99999], 0.99970f, 2e-5);
    for (int n = 1; n < ImageOneFrame::kAlphaTableSize; ++n) {
        // Rising, until the float rounding of each step stalls it just below 0.9998.
        ASSERT_GE(t[n], t[n - 1]) << n;
        ASSERT_LT(t[n], 1.0f) << n;
    }
}

TEST(ImageOneFrame, CoronaPaletteFromTheStrip)
{
    Palette palette;
    std::vector<ColorA<unsigned char>> strip(Palette::kStripLength, ColorA<unsigned char>(90, 90, 90, 255));
    strip[1600] = ColorA<unsigned char>(0, 0, 255, 255); // pure red
    palette.SetColorStrip(strip);
    ImageOneFrameVorle frame(4, 4, &palette);
    EXPECT_EQ(frame.GetCoronaPalette()[0], 0); // not built before it is asked for
    frame.UpdateCoronaPalette();
    const unsigned char* c = frame.GetCoronaPalette();
    // A grey entry stays grey, lightness falling from white at entry 0 to 0.1 at the last.
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 255);
    EXPECT_EQ(c[2], 255);
    const unsigned char* last = c + 3199 * 3;
    // Lightness 0.1 of 255 is 25.5.
    EXPECT_NEAR(last[0], 26, 1);
    for (int j = 0; j < 3200; ++j) {
        if (j == 1600)
            continue;
        ASSERT_EQ(c[j * 3], c[j * 3 + 1]) << j;
        ASSERT_EQ(c[j * 3], c[j * 3 + 2]) << j;
        // Entry 1601 is left out because its predecessor is the red entry, whose first byte does
        // not follow the grey ramp.
        if (j > 0 && j != 1601) {
            ASSERT_LE(c[j * 3], c[(j - 1) * 3]) << j;
        }
    }
    // The red entry keeps its hue at the entry's lightness.
    const unsigned char* red = c + 1600 * 3;
    EXPECT_GT(red[2], red[1]);
    EXPECT_EQ(red[0], red[1]);

    // A short strip is read as black where it ends: a grey ramp there, no read past its end.
    palette.SetColorStrip(std::vector<ColorA<unsigned char>>(10, ColorA<unsigned char>(0, 0, 255, 255)));
    // The pointer c is still used after this call, so the palette must be rewritten in place.
    frame.UpdateCoronaPalette();
    EXPECT_EQ(c[3000 * 3], c[3000 * 3 + 2]);
}
