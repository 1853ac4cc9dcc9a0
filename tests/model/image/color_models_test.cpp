/*
 * Checks the conversions between RGB and HSV, HSL and HCY through known colours, round trips and
 * inputs at or past the ends of their ranges. Byte results are compared exactly, most float
 * results within a tolerance. Hue is in degrees for HSV and HSL but a fraction of a turn for HCY.
 */
#include "model/image/color_models.h"

#include <gtest/gtest.h>

#include <array>

namespace {
std::array<int, 3> rgb(int r, int g, int b)
{
    return {r, g, b};
}
} // namespace

TEST(ColorModels, EveryByteColourSurvivesHsvAndBack)
{
    int mismatches = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                float h, s, v;
                RgbToHsv((unsigned char)r, (unsigned char)g, (unsigned char)b, h, s, v);
                // Three different start values, so that a conversion that writes nothing shows up
                // as a mismatch instead of passing on leftovers.
                unsigned char r2 = 1, g2 = 2, b2 = 3;
                HsvToRgb(h, s, v, r2, g2, b2);
                if (r2 != r || g2 != g || b2 != b)
                    ++mismatches;
                // Written as a negated range so that a NaN hue counts too.
                if (!(h >= 0.0f && h < 360.0f))
                    ++mismatches;
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(ColorModels, RgbToHsvKnownColours)
{
    struct Case {
        std::array<int, 3> rgb;
        float h, s, v;
    };
    // For (10, 20, 30) the largest channel is blue and the spread is 20: hue 60 * (4 + (10 - 20) /
    // 20) = 210, saturation 20 / 30. Greys have no spread, and their hue is fixed at 0.
    const Case cases[] = {
        {{255, 0, 0}, 0.0f, 1.0f, 1.0f},
        {{255, 255, 0}, 60.0f, 1.0f, 1.0f},
        {{0, 255, 255}, 180.0f, 1.0f, 1.0f},
        {{255, 0, 255}, 300.0f, 1.0f, 1.0f},
        {{10, 20, 30}, 210.0f, 2.0f / 3.0f, 30.0f / 255.0f},
        {{128, 128, 128}, 0.0f, 0.0f, 128.0f / 255.0f},
        {{0, 0, 0}, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float h, s, v;
        RgbToHsv((unsigned char)c.rgb[0], (unsigned char)c.rgb[1], (unsigned char)c.rgb[2], h, s, v);
        // Hue gets a wider tolerance because floats near 300 lie about 3e-5 apart.
        EXPECT_NEAR(h, c.h, 1e-3) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
        EXPECT_NEAR(s, c.s, 1e-6);
        EXPECT_NEAR(v, c.v, 1e-6);
    }
}

TEST(ColorModels, HsvToRgbEdges)
{
    unsigned char r = 0, g = 0, b = 0;
    HsvToRgb(123.0f, 0.0f, 0.5f, r, g, b); // grey: 127.5 rounds half up
    EXPECT_EQ(rgb(r, g, b), (std::array<int, 3>{128, 128, 128}));
    HsvToRgb(200.0f, 0.7f, 0.0f, r, g, b);
    EXPECT_EQ(rgb(r, g, b), (std::array<int, 3>{0, 0, 0}));
    // A hue of 360 or more, or of -60 or less, writes nothing.
    for (float hue : {360.0f, 1000.0f, -60.0f, -1000.0f}) {
        r = 7, g = 8, b = 9;
        HsvToRgb(hue, 1.0f, 1.0f, r, g, b);
        EXPECT_EQ(rgb(r, g, b), (std::array<int, 3>{7, 8, 9})) << hue;
        float fr = 7, fg = 8, fb = 9;
        HsvToRgb(hue, 1.0f, 1.0f, fr, fg, fb);
        EXPECT_EQ(fr, 7.0f);
    }
    // Just below 0 the hue still falls in the first sextant (no wrap).
    HsvToRgb(-30.0f, 1.0f, 1.0f, r, g, b);
    EXPECT_EQ(r, 255);
    float fr, fg, fb;
    // The float form returns channels on the scale of the value passed in, so 200 comes back as
    // 200 and is not capped at 1.
    HsvToRgb(120.0f, 1.0f, 200.0f, fr, fg, fb);
    EXPECT_EQ(fg, 200.0f);
    EXPECT_EQ(fr, 0.0f);
}

TEST(ColorModels, FloatHsvRoundTrip)
{
    float h, s, v, r, g, b;
    RgbToHsv(0.2f, 0.4f, 0.6f, h, s, v);
    EXPECT_NEAR(h, 210.0f, 1e-3);
    HsvToRgb(h, s, v, r, g, b);
    EXPECT_NEAR(r, 0.2f, 1e-6);
    EXPECT_NEAR(g, 0.4f, 1e-6);
    EXPECT_NEAR(b, 0.6f, 1e-6);
}

TEST(ColorModels, Hsl)
{
    float r, g, b;
    // Chroma is (1 - |2 * 0.25 - 1|) * 0.5 = 0.25, so the channels span 0.125 to 0.375, and hue
    // 210 puts green halfway.
    HslToRgb(210.0f, 0.5f, 0.25f, r, g, b);
    EXPECT_NEAR(r, 0.125f, 1e-6);
    EXPECT_NEAR(g, 0.25f, 1e-6);
    EXPECT_NEAR(b, 0.375f, 1e-6);
    unsigned char r8, g8, b8;
    HslToRgb(210.0f, 0.5f, 0.25f, r8, g8, b8);
    // The bytes are rounded, not cut: 0.125 * 255 = 31.875 gives 32.
    EXPECT_EQ(rgb(r8, g8, b8), (std::array<int, 3>{32, 64, 96}));
    HslToRgb(77.0f, 0.0f, 0.6f, r, g, b);
    EXPECT_FLOAT_EQ(r, 0.6f);
    EXPECT_FLOAT_EQ(g, 0.6f);
    EXPECT_FLOAT_EQ(b, 0.6f);
    float h, s, l;
    RgbToHsl((unsigned char)51, (unsigned char)102, (unsigned char)153, h, s, l);
    EXPECT_NEAR(h, 210.0f, 1e-3);
    EXPECT_NEAR(s, 0.5f, 1e-5);
    EXPECT_NEAR(l, 0.4f, 1e-5);
    RgbToHsl((unsigned char)90, (unsigned char)90, (unsigned char)90, h, s, l);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
}

TEST(ColorModels, Hcy)
{
    unsigned char r, g, b;
    // Red's luma weight is 0.298839, so green and blue are 0.9 - 0.298839 = 0.601161, or 153 as a
    // byte. Red would be 1.601161 and is capped at full.
    HcyToRgb(0.0f, 1.0f, 0.9f, r, g, b);
    EXPECT_EQ(rgb(r, g, b), (std::array<int, 3>{255, 153, 153}));
    // A hue of one turn or more gives the grey of the luma.
    HcyToRgb(1.0f, 1.0f, 0.5f, r, g, b);
    EXPECT_EQ(rgb(r, g, b), (std::array<int, 3>{128, 128, 128}));
    // Without a cap, 1.2 * 255 = 306 would not fit a byte.
    HcyToRgb(0.0f, 0.0f, 1.2f, r, g, b);
    EXPECT_EQ(r, 255);
    float h, c, y;
    RgbToHcy((unsigned char)255, (unsigned char)0, (unsigned char)255, h, c, y);
    // Magenta's 300 degrees are 5/6 of a turn; its luma is 1 less green's weight.
    EXPECT_NEAR(h, 5.0f / 6.0f, 1e-6);
    EXPECT_NEAR(c, 1.0f, 1e-6);
    EXPECT_NEAR(y, 0.413189f, 1e-6);
    RgbToHcy((unsigned char)51, (unsigned char)51, (unsigned char)51, h, c, y);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(c, 0.0f);
    EXPECT_NEAR(y, 0.2f, 1e-6);
    float fr, fg, fb;
    HcyToRgb(0.0f, 1.0f, 0.9f, fr, fg, fb);
    EXPECT_EQ(fr, 1.0f);
    EXPECT_NEAR(fg, 0.601161f, 1e-6);
}
