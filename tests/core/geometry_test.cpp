/*
 * Checks curve segments, line and polygon helpers, color conversions and simplex noise against
 * values worked out by hand or against properties that must hold. Curves are tested at their ends
 * and against a second formula, and colors are converted there and back. Noise is sampled over a
 * grid that includes negative coordinates, and then again in another thread to show that the
 * results do not depend on the caller. Degenerate input, such as repeated points or empty
 * polygons, has fixed expected results too.
 */
#include "core/color_helpers.h"
#include "core/geometry.h"
#include "core/simplex_noise.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

TEST(GeometryTest, CatmullRomSegmentsRunFromP1ToP2)
{
    const Coord2d<float> p[] = {{0, 0}, {1, 2}, {4, 3}, {6, 0}};
    CubicPoly2D seg;
    // The segment runs from p[1] at 0 to p[2] at 1; the outer points only shape the tangents.
    seg.InitCentripetalCatmullRom(&p[0], &p[1], &p[2], &p[3]);
    EXPECT_FLOAT_EQ(seg.x.Eval(0), 1);
    EXPECT_FLOAT_EQ(seg.y.Eval(0), 2);
    EXPECT_NEAR(seg.x.Eval(1), 4, 1e-5);
    EXPECT_NEAR(seg.y.Eval(1), 3, 1e-5);

    // Repeated points: finite segments.
    const Coord2d<float> same[] = {{1, 1}, {1, 1}, {1, 1}, {5, 5}};
    // Centripetal spacing divides by the distances between neighbours, which are zero here, so
    // without special handling the result would be NaN or infinite.
    seg.InitCentripetalCatmullRom(&same[0], &same[1], &same[2], &same[3]);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        EXPECT_TRUE(std::isfinite(seg.x.Eval(t)));
        EXPECT_TRUE(std::isfinite(seg.y.Eval(t)));
    }
    EXPECT_FLOAT_EQ(seg.x.Eval(1), 1);

    CubicPoly c;
    CubicPoly::InitCatmullRom(0, 1, 4, 9, c);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
        EXPECT_NEAR(c.Eval(t), catmull_rom_interpolate(0, 1, 4, 9, t), 1e-5);
    // Ends 2 and 5 with zero slopes: the curve is symmetric, so its middle is (2 + 5) / 2 = 3.5.
    c.Init(2, 5, 0, 0);
    EXPECT_FLOAT_EQ(c.Eval(0.5f), 3.5f);
}

TEST(GeometryTest, LinesAndPolygons)
{
    EXPECT_FLOAT_EQ(point_line_distance(0, 0, 10, 0, 3, 4), 4);
    // (1,0) lies 1/sqrt(2) from the diagonal, which equals sqrt(0.5).
    EXPECT_FLOAT_EQ(point_line_distance(0, 0, 1, 1, 1, 0), std::sqrt(0.5f));
    // Two equal points define no line; the result is NaN, so callers must rule this out or test
    // for it.
    EXPECT_TRUE(std::isnan(point_line_distance(2, 2, 2, 2, 0, 0)));

    float a, b, c;
    line_coefficients(0, 0, 2, 2, &a, &b, &c);
    // (5,5) is on the line, so the equation gives 0 whatever scale the coefficients have.
    EXPECT_FLOAT_EQ(a * 5 + b * 5 + c, 0);
    EXPECT_TRUE(same_side_of_line(0, 1, 5, 9, 0, 0, 10, 0));
    EXPECT_FALSE(same_side_of_line(0, 1, 5, -9, 0, 0, 10, 0));
    // A point exactly on the line counts as being on the same side as any other.
    EXPECT_TRUE(same_side_of_line(3, 0, 5, -9, 0, 0, 10, 0));

    std::vector<Coord2d<float>> square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The area is signed: this order of corners gives 1 and the reversed order -1.
    EXPECT_FLOAT_EQ(polygon_area(square), 1);
    std::reverse(square.begin(), square.end());
    EXPECT_FLOAT_EQ(polygon_area(square), -1);
    EXPECT_FLOAT_EQ(polygon_area(std::vector<Coord2d<float>>()), 0);
    // Too few points, or a negative count, give 0.
    EXPECT_FLOAT_EQ(polygon_area(square.data(), 1), 0);
    EXPECT_FLOAT_EQ(polygon_area(square.data(), 0), 0);
    EXPECT_FLOAT_EQ(polygon_area(square.data(), -3), 0);
}

TEST(ColorHelpersTest, HsvConversions)
{
    float h, s, v;
    // Channels go up to 255, while s and v go up to 1. Grey has no hue, and 0 is returned for it.
    rgb_to_hsv(128, 128, 128, &h, &s, &v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_NEAR(v, 128 / 255.0f, 1e-6);
    rgb_to_hsv(255, 0, 0, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(v, 1);

    struct Case {
        float r, g, b, h;
    } cases[] = {
        {0, 255, 0, 120}, {0, 0, 255, 240}, {255, 255, 0, 60}, {255, 0, 255, 300}, {0, 255, 255, 180}};
    for (const Case& c : cases) {
        rgb_to_hsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-3) << c.r << " " << c.g << " " << c.b;
        float r, g, b;
        hsv_to_rgb(h, s, v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-3);
        EXPECT_NEAR(g, c.g, 1e-3);
        EXPECT_NEAR(b, c.b, 1e-3);
    }
    // Hue 360 is the last sector: (v, m, v).
    float r, g, b;
    hsv_to_rgb(360, 1, 1, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 255);
    EXPECT_FLOAT_EQ(g, 0);
    EXPECT_NEAR(b, 255, 1e-3);

    float x, y, z;
    rgb_to_mix_color(12, 34, 56, &x, &y, &z);
    mix_color_to_rgb(x, y, z, &r, &g, &b);
    // Compared exactly: the way there and back may not lose anything for these values.
    EXPECT_EQ(r, 12);
    EXPECT_EQ(g, 34);
    EXPECT_EQ(b, 56);
}

TEST(SimplexNoiseTest, PermutationTable)
{
    EXPECT_EQ(simplex_noise_perm[0], 151);
    EXPECT_EQ(simplex_noise_perm[5], 15);
    std::set<int> values(simplex_noise_perm, simplex_noise_perm + 256);
    EXPECT_EQ(values.size(), 256u);
    // The second half repeats the first, so a sum of two values up to 255 can serve as an index
    // without wrapping.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(simplex_noise_perm[i], simplex_noise_perm[i + 256]);
}

TEST(SimplexNoiseTest, ZerosRangeAndDeterminism)
{
    for (int i = -5; i <= 5; ++i)
        EXPECT_EQ(simplex_noise1(float(i)), 0.0f) << i;
    EXPECT_EQ(simplex_noise2(0, 0), 0.0f);
    EXPECT_EQ(simplex_noise3(0, 0, 0), 0.0f);
    EXPECT_EQ(simplex_noise4(0, 0, 0, 0), 0.0f);

    // Values of a grid, negative coordinates included, stay in range and vary.
    std::vector<float> here;
    float lo = 0, hi = 0;
    for (int iy = -40; iy < 40; ++iy) {
        for (int ix = -40; ix < 40; ++ix) {
            // The steps are no simple fractions, so samples fall at many different places inside
            // the cells and not just on grid points, where the noise can be 0.
            const float x = ix * 0.173f, y = iy * 0.119f;
            const float values[] = {simplex_noise1(x), simplex_noise2(x, y), simplex_noise3(x, y, x - y),
                                    simplex_noise4(x, y, y * 0.5f, -x)};
            for (float n : values) {
                ASSERT_TRUE(std::isfinite(n));
                ASSERT_LE(std::fabs(n), 1.0f) << x << " " << y;
                lo = std::min(lo, n);
                hi = std::max(hi, n);
                here.push_back(n);
            }
        }
    }
    // Noise that was 0 everywhere would pass the range check above; this demands real variation in
    // both directions.
    EXPECT_LT(lo, -0.5f);
    EXPECT_GT(hi, 0.5f);

    // The same values in another thread.
    std::vector<float> there;
    // Pushes the values in the same order as the loop above, since the two vectors are compared
    // element by element and exactly. wait() must come before there is read.
    QThread* t = QThread::create([&there] {
        for (int iy = -40; iy < 40; ++iy) {
            for (int ix = -40; ix < 40; ++ix) {
                const float x = ix * 0.173f, y = iy * 0.119f;
                there.push_back(simplex_noise1(x));
                there.push_back(simplex_noise2(x, y));
                there.push_back(simplex_noise3(x, y, x - y));
                there.push_back(simplex_noise4(x, y, y * 0.5f, -x));
            }
        }
    });
    t->start();
    t->wait();
    delete t;
    EXPECT_EQ(here, there);
}

TEST(SimplexNoiseTest, ContinuousAcrossTheDiagonal)
{
    // The middle corner switches where x0 = y0; the value must not jump there.
    for (float d : {0.3f, 1.7f, -2.2f, 5.5f}) {
        // The two points lie just either side of x = y: for d = 0.3 they are (0.2999, 0.3001) and
        // (0.3001, 0.2999).
        const float a = simplex_noise2(d - 1e-4f, d + 1e-4f);
        const float b = simplex_noise2(d + 1e-4f, d - 1e-4f);
        EXPECT_NEAR(a, b, 1e-2f) << d;
    }
    // And smooth along a line.
    for (float x = -3; x < 3; x += 0.01f)
        ASSERT_NEAR(simplex_noise1(x), simplex_noise1(x + 1e-3f), 1e-2f) << x;
}
