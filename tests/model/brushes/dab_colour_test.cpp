// The bounds of DabColour against the sources the dab rows compute: a source that takes a light side of
// SOFT_LIGHT must lie where the rows look for one, or they would composite it by the dark side alone.
#include "model/brushes/brush_dab_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

// Every brush colour channel c against every alpha a. A source byte steps only where its product
// crosses a half, so the light sources' least and greatest scaled mask values w lie within a few floats
// of those crossings; the rows' test takes the mask value, within 0.002 of w.
TEST(DabColour, SoftLightBoundsHoldEveryLightSource)
{
    std::uint64_t light = 0, outside = 0;
    int firstA = -1, firstC = -1;
    float firstW = 0.0f;
    for (int a = 1; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const int bytes[4] = {c, 0, 0, a};
            const DabColour colour = make_dab_colour(bytes, ColorMixMode::SOFT_LIGHT);
            const float from = colour.lightFrom[0], below = colour.lightBelow[0];
            const auto check = [&](float w) {
                if (!(w >= 0.0f && w < 1.0f))
                    return;
                // As cell_source has them below a scaled mask value of 1.
                const int Sc = dab_nearest(colour.f[0] * w), Sa = dab_nearest(colour.f[3] * w);
                if (!(Sa < 2 * Sc))
                    return;
                ++light;
                if (w - 0.0020001f >= from && w + 0.0020001f < below)
                    return;
                if (outside++ == 0) {
                    firstA = a;
                    firstC = c;
                    firstW = w;
                }
            };
            const auto around = [&](double crossing) {
                float w = float(crossing);
                for (int i = 0; i < 8; ++i)
                    w = std::nextafter(w, 0.0f);
                for (int i = 0; i < 17; ++i, w = std::nextafter(w, 2.0f))
                    check(w);
            };
            for (int j = 1; j < 256; ++j) {
                if (j <= c)
                    around((double(j) - 0.5) / double(c));
                if (j <= a)
                    around((double(j) - 0.5) / double(a));
            }
            // And the colour itself, below a scaled mask value of 1.
            check(std::nextafter(1.0f, 0.0f));
        }
    EXPECT_GT(light, 0u);
    EXPECT_EQ(outside, 0u) << "first at c = " << firstC << ", a = " << firstA << ", w = " << firstW;
}
