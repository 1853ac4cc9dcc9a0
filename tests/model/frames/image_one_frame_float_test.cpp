/*
 * Checks a float-valued frame from its raw buffer up to finished 8-bit and 16-bit pixels. Tests
 * write values into the buffer, which has a border one cell wide on each side, then call either
 * one pass directly or a whole draw. A draw turns the level into an index scale, looks up the
 * colour strip and the alpha table, and leaves behind a new level taken from a sparse sample of
 * the pixels. That stored level is state shared between draws, so tests set it or ask for a
 * refresh before comparing results. Expected bytes are recomputed here with the same float steps
 * and truncation, because most comparisons are exact.
 */
#include "model/colors/palette.h"
#include "model/frames/image_one_frame_float.h"
#include "model/image/image.h"

#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>
#include <omp.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using Premul = ColorA<unsigned char, std::integral_constant<bool, true>>;
using Strip = std::vector<ColorA<unsigned char>>;

// A strip whose entry j has blue j % 256, green j / 13 % 256, red 255 - j % 256, opaque.
Strip test_strip()
{
    // Blue and red change at each entry, so an index that is off by one shows in the result. Entry
    // 1005, used below, has blue 237, green 77 and red 18.
    Strip strip(Palette::kStripLength);
    for (int j = 0; j < Palette::kStripLength; ++j)
        strip[j] = ColorA<unsigned char>((unsigned char)(j % 256), (unsigned char)(j / 13 % 256),
                                         (unsigned char)(255 - j % 256), 255);
    return strip;
}

// Maps a frame pixel to its cell inside the border. In a frame 3 wide the buffer is 5 wide, so
// pixel (0, 0) is cell 1 * 5 + 1 = 6. The width is read on each call, so the mapping follows a new
// allocation.
float& value(ImageOneFrameFloat& f, int x, int y)
{
    return f.GetBuffer()[std::size_t(y + 1) * f.GetBufferWidth() + std::size_t(x + 1)];
}

// Sets the OpenMP thread limit for one scope. The old limit is read in the initialiser, before the
// body changes it, and the destructor restores it even when an ASSERT returns early, so later
// tests keep their own setting.
struct ThreadCount {
    explicit ThreadCount(int n) : mOld(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(mOld); }
    int mOld;
};

} // namespace

// The value that Clear gives the level depends on the border flag: 0.01 when bordered, 0.1 when
// not. A new frame starts at 0.1 although it is bordered.
TEST(ImageOneFrameFloat, ConstructionAndLevels)
{
    Palette palette;
    ImageOneFrameFloat frame(3, 2, &palette);
    EXPECT_EQ(frame.GetLevel(), 0.1f);
    EXPECT_TRUE(frame.IsBordered());
    EXPECT_FALSE(frame.HasOpaqueBackground());
    EXPECT_EQ(frame.GetBufferWidth(), 5);
    EXPECT_EQ(frame.GetBufferHeight(), 4);
    EXPECT_EQ(frame.GetColorStrip().size(), std::size_t(Palette::kStripLength));
    EXPECT_EQ(frame.GetPixelsIndices(), nullptr);
    // A float frame has no pixel list, so Render has nothing to do: it accepts a null image and
    // returns an empty box.
    EXPECT_TRUE(frame.Render(nullptr, 0).IsEmpty());
    EXPECT_TRUE(frame.GetPixelsBoundingBox().IsEmpty());
    frame.GetBuffer()[7] = 3.0f;
    frame.Clear();
    EXPECT_EQ(frame.GetLevel(), 0.01f);
    EXPECT_EQ(frame.GetBuffer()[7], 0.0f);
    frame.SetBordered(false);
    frame.Clear();
    EXPECT_EQ(frame.GetLevel(), 0.1f);
    frame.SetLevel(5.0f);
    frame.ResetLevel();
    EXPECT_EQ(frame.GetLevel(), 0.1f);
    // Cell 0 is a border corner, so this also shows that the curve covers the border. 4 becomes
    // 10, five times its square root, and 0 stays 0.
    frame.GetBuffer()[0] = 4.0f;
    frame.ApplySqrtCurve();
    EXPECT_EQ(frame.GetBuffer()[0], 10.0f);
    EXPECT_EQ(frame.GetBuffer()[1], 0.0f);
}

// A failed Allocate leaves the old buffer and sizes in place.
TEST(ImageOneFrameFloat, FailedAllocateKeepsTheFrame)
{
    Palette palette;
    ImageOneFrameFloat frame(3, 2, &palette);
    // A marker in the old buffer; it must still be readable after the three refused sizes.
    value(frame, 1, 1) = 2.5f;
    EXPECT_THROW(frame.Allocate(INT_MAX / 2, 4), std::bad_array_new_length);
    EXPECT_THROW(frame.Allocate(-3, 4), std::bad_array_new_length);
    // The border counts towards the limit: 23171 * 23171 = 536895241 is above 536870911, while
    // 23169 * 23169 alone would be below it. One less on each side, 23170 * 23170 = 536848900,
    // would fit.
    EXPECT_THROW(frame.Allocate(23169, 23169), std::bad_array_new_length); // just above 2^29 - 1 values
    EXPECT_EQ(frame.GetWidth(), 3);
    EXPECT_EQ(frame.GetBufferWidth(), 5);
    EXPECT_EQ(value(frame, 1, 1), 2.5f);
    frame.Allocate(6, 1);
    EXPECT_EQ(frame.GetBufferWidth(), 8);
    EXPECT_EQ(frame.GetBufferHeight(), 3);
    // With a buffer 8 wide, cell 9 is pixel (0, 0), which a successful allocation leaves at zero.
    EXPECT_EQ(frame.GetBuffer()[9], 0.0f);
}

TEST(ImageOneFrameFloat, SumPassAndBorderLayout)
{
    Palette palette;
    ImageOneFrameFloat frame(4, 3, &palette);
    // This pass counts each pixel, 4 * 3 = 12, unlike the colour passes, which count only their
    // samples.
    auto r = frame.SumPass<true>(3);
    EXPECT_EQ(r.sum, 0.0);
    EXPECT_EQ(r.count, 12);
    ImageOneFrameFloat empty(4, 0, &palette);
    EXPECT_EQ(empty.SumPass<true>(2).count, 0);

    // Buffer position (1, 1) is frame pixel (0, 0) when bordered, (1, 1) otherwise.
    ImageOneFrameFloat one(1, 1, &palette);
    one.GetBuffer()[1 * 3 + 1] = 7.0f;
    EXPECT_EQ(one.SumPass<true>(1).sum, 7.0);
    // The unbordered layout of a 1 by 1 frame reads cell (0, 0) only, so the 7 at (1, 1) is not
    // seen.
    EXPECT_EQ(one.SumPass<false>(1).sum, 0.0);
    ImageOneFrameFloat two(2, 2, &palette);
    two.GetBuffer()[1 * 4 + 1] = 7.0f;
    two.GetBuffer()[0] = 1.0f; // border corner: only the unbordered layout reads it
    EXPECT_EQ(two.SumPass<true>(1).sum, 7.0);
    // Cells (0, 0) to (1, 1) are read here, giving 1 + 7 = 8. The row stride stays at the buffer
    // width of 4 in both layouts.
    EXPECT_EQ(two.SumPass<false>(1).sum, 8.0);
}

TEST(ImageOneFrameFloat, ColorPass8)
{
    Palette palette;
    const Strip strip = test_strip();
    ImageOneFrameFloat frame(40, 3, &palette);
    const float* table = frame.GetAlphaTable();
    std::vector<Premul> out(40 * 3);

    // Value 0: strip entry 0 and alpha table entry floor(o).
    auto r = frame.ColorPass8<true, false>(1.0f, 10.0f, 30000.5f, 1.0f, strip.data(), out.data(), 1);
    const int A0 = int(std::floor(table[30000] * 255.0f));
    EXPECT_EQ(out[0].a, A0);
    EXPECT_EQ(out[0].b, 0);
    EXPECT_EQ(out[0].r, int(std::floor(std::min(255.0f * (float(A0) * 0.003921569f) + 0.5f, float(A0)))));
    // One thread over 120 pixels samples pixels 0, 32, 64 and 96.
    EXPECT_EQ(r.count, 4);

    // Huge, negative and undefined values stay inside the strip and the table.
    value(frame, 0, 0) = 1e30f;
    value(frame, 1, 0) = -5.0f;
    value(frame, 2, 0) = std::numeric_limits<float>::quiet_NaN();
    value(frame, 3, 0) = 100.5f;
    // The strip index is capped at 3199 and the alpha index at 99998. For the huge value the alpha
    // index is 3199 * 0.5 + 7 = 1606.5, cut to 1606; for 100.5 the strip index is 1005 and the
    // alpha index 509.
    frame.ColorPass8<true, false>(10.0f, 0.5f, 7.0f, 0.8f, strip.data(), out.data(), 2);
    const int Ahuge =
        int(std::floor(table[int(std::min(3199.0f * 0.5f + 7.0f, 99998.0f))] * (0.8f * 255.0f)));
    EXPECT_EQ(out[0].a, Ahuge);
    // Recomputes a premultiplied pixel: channel times alpha / 255, plus a half for rounding,
    // capped at alpha. Without the cap a full channel could exceed its alpha: 255 at alpha 200
    // gives 200.5, which must end as 200.
    auto expect_entry = [&](const Premul& p, int j, int A) {
        const float k = float(A) * 0.003921569f;
        auto ch = [&](int c) { return int(std::floor(std::min(float(c) * k + 0.5f, float(A)))); };
        EXPECT_EQ(p.a, A) << j;
        EXPECT_EQ(p.b, ch(strip[j].b)) << j;
        EXPECT_EQ(p.g, ch(strip[j].g)) << j;
        EXPECT_EQ(p.r, ch(strip[j].r)) << j;
    };
    expect_entry(out[0], 3199, Ahuge);
    // Both the negative value and the NaN take strip entry 0, so their alpha index is just the
    // offset, 7.
    const int Azero = int(std::floor(table[7] * (0.8f * 255.0f)));
    expect_entry(out[1], 0, Azero);
    expect_entry(out[2], 0, Azero);
    expect_entry(out[3], 1005, int(std::floor(table[int(1005.0f * 0.5f + 7.0f)] * (0.8f * 255.0f))));

    // Opaque background: alpha 255 and the strip colour unchanged, whatever the opacity.
    frame.ColorPass8<true, true>(10.0f, 0.5f, 7.0f, 0.1f, strip.data(), out.data(), 3);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(out[i].a, 255);
    EXPECT_EQ(out[3].b, strip[1005].b);
    EXPECT_EQ(out[3].r, strip[1005].r);
    EXPECT_EQ(out[5].b, strip[0].b);
    // Without it (or with a strip entry 0 that is not opaque) opacity 1 never gives alpha 255.
    Strip seeThrough = strip;
    seeThrough[0].a = 254;
    // An alpha factor of 0 sends each pixel to table entry 99998, whatever its value. That entry
    // is about 0.9997, and 0.9997 * 255 = 254.9 is cut to 254.
    frame.ColorPass8<true, true>(10.0f, 0.0f, 99998.0f, 1.0f, seeThrough.data(), out.data(), 3);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(out[i].a, 254) << i;
}

TEST(ImageOneFrameFloat, SamplingFollowsTheThreadBlocks)
{
    Palette palette;
    const Strip strip = test_strip();
    ImageOneFrameFloat frame(40, 1, &palette);
    // Each pixel has its own value, so the sum tells which pixels were sampled and not just how
    // many.
    for (int x = 0; x < 40; ++x)
        value(frame, x, 0) = float(x + 1);
    std::vector<Premul> out(40);
    // One block of 40 pixels: its 1st and 33rd pixel.
    auto r = frame.ColorPass8<true, false>(1.0f, 1.0f, 0.0f, 1.0f, strip.data(), out.data(), 1);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.sum, 1.0 + 33.0);

    // Over rows, each thread counts its own block: 4 rows of 40 on 2 threads give two blocks of 80.
    ImageOneFrameFloat rows(40, 4, &palette);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 40; ++x)
            value(rows, x, y) = float(y * 40 + x);
    std::vector<Premul> out4(160);
    // The sample restarts at each thread's first pixel, so the count and the sum depend on the
    // thread count: six samples here, five for the same rows on one thread below.
    auto r2 = rows.ColorPass8<true, false>(1.0f, 1.0f, 0.0f, 1.0f, strip.data(), out4.data(), 2);
    // Blocks start at pixels 0 and 80: samples 0, 32, 64 and 80, 112, 144.
    EXPECT_EQ(r2.count, 6);
    EXPECT_EQ(r2.sum, 0.0 + 32 + 64 + 80 + 112 + 144);
    // The output vector is a temporary. It lives until the end of this full expression, so the
    // pointer stays valid for the whole call.
    auto r16 = rows.ColorPass16<true>(1.0f, 1.0f, 0.0f, strip.data(),
                                      std::vector<ImageOneFrameFloat::Color16>(160).data(), 1);
    EXPECT_EQ(r16.count, 5);
    EXPECT_EQ(r16.sum, 0.0 + 32 + 64 + 96 + 128);
}

TEST(ImageOneFrameFloat, ColorPass16)
{
    Palette palette;
    const Strip strip = test_strip();
    ImageOneFrameFloat frame(4, 1, &palette);
    const float* table = frame.GetAlphaTable();
    // Interpolation reads entries k and k + 1, so the index is capped at 3198 to keep k + 1 inside
    // the strip. The first three values therefore all give entry 3198 unmixed.
    value(frame, 0, 0) = 3198.0f;
    value(frame, 1, 0) = 3198.6f;
    value(frame, 2, 0) = 3199.0f;
    value(frame, 3, 0) = 100.25f;
    std::vector<ImageOneFrameFloat::Color16> out(4);
    frame.ColorPass16<true>(1.0f, 40.0f, 0.0f, strip.data(), out.data(), 1);
    for (int i = 0; i < 3; ++i) {
        // Multiplying by 257 spreads 8 bits over 16 without a gap at the top: 255 * 257 = 65535.
        EXPECT_EQ(out[i].r, strip[3198].r * 257) << i;
        EXPECT_EQ(out[i].g, strip[3198].g * 257) << i;
        EXPECT_EQ(out[i].b, strip[3198].b * 257) << i;
        // Alpha index min(i * 40, 99998) = 99998 exactly.
        EXPECT_EQ(out[i].a, int(std::floor(table[99998] * 65535.0f))) << i;
    }
    // Between entries 100 and 101, a quarter of the way; alpha between 4010 and 4011.
    const float f = 0.25f;
    // Blue is 0.75 * 100 + 0.25 * 101 = 100.25, and 100.25 * 257 = 25764.25 is cut to 25764.
    EXPECT_EQ(out[3].b, int(std::floor(((1.0f - f) * strip[100].b + f * strip[101].b) * 257.0f)));
    EXPECT_EQ(out[3].r, int(std::floor(((1.0f - f) * strip[100].r + f * strip[101].r) * 257.0f)));
    // The alpha index 100.25 * 40 is exactly 4010, so the fraction is 0 and entry 4010 takes the
    // full weight.
    EXPECT_EQ(out[3].a, int(std::floor((0.0f * table[4010] + 1.0f * table[4010]) * 65535.0f)));
}

TEST(ImageOneFrameFloat, SetBgColorRampAndLine)
{
    Palette palette;
    ImageOneFrameFloat frame(2, 2, &palette);
    // Opaque black at construction: a ramp towards #b0b0b0.
    EXPECT_EQ(frame.GetColorStrip()[0], ColorA<unsigned char>(0, 0, 0, 255));
    struct Case {
        ColorA<unsigned char> bg;
        int grey;
    };
    // Two backgrounds one step apart in a single channel. The darker one gets a ramp that ends in
    // light grey and the other a ramp that ends in dark grey, so the switch lies between them.
    const Case cases[] = {{ColorA<unsigned char>(129, 129, 128, 255), 0xb0},
                          {ColorA<unsigned char>(130, 129, 128, 255), 0x50}};
    for (const Case& c : cases) {
        // Capture has to start before the call and be collected in the same round, since
        // googletest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        frame.SetBgColor(c.bg);
        const std::string err = testing::internal::GetCapturedStderr();
        std::ostringstream text;
        text << "bgColor:(" << std::setw(3) << int(c.bg.r) << "," << std::setw(3) << int(c.bg.g) << ","
             << std::setw(3) << int(c.bg.b) << "," << std::setw(3) << int(c.bg.a) << ")";
        EXPECT_NE(err.find(text.str()), std::string::npos) << err;
        const auto& strip = frame.GetColorStrip();
        EXPECT_EQ(strip[0], c.bg);
        const ColorA<unsigned char> last = strip.back();
        // The ramp starts exactly at the background but may miss its end grey by one step through
        // rounding.
        EXPECT_NEAR(last.r, c.grey, 1);
        EXPECT_NEAR(last.g, c.grey, 1);
        EXPECT_NEAR(last.b, c.grey, 1);
        EXPECT_EQ(last.a, 255);
    }
}

TEST(ImageOneFrameFloat, DumpToFile)
{
    Palette palette;
    ImageOneFrameFloat frame(1, 1, &palette);
    // A 1 by 1 frame has a 3 by 3 buffer, so cell 4 is its only pixel and cell 0 a border corner.
    // The dump writes the border as well.
    frame.GetBuffer()[4] = 0.5f;
    frame.GetBuffer()[0] = 1234567.0f;
    QTemporaryDir dir;
    const QString path = dir.filePath("image_one_frame.dat");
    frame.DumpToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One line per buffer row, a space between values and none at the end. Numbers keep six
    // significant digits, which turns 1234567 into 1.23457e+06.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QString("1.23457e+06 0 0\n0 0.5 0\n0 0 0\n"));
    frame.DumpToFile(dir.filePath("missing/folder/x.dat")); // cannot be opened: writes nothing
}

TEST(ImageOneFrameFloat, DrawAlphaResponseEdges)
{
    Palette palette;
    palette.SetColorStrip(test_strip());
    ImageOneFrameFloat frame(6, 5, &palette);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            value(frame, x, y) = float(x * y) * 0.3f;
    Image image(6, 5);
    // A fourth argument of 0 makes all pixels fully transparent; with 1, below, each reaches alpha
    // 254, even in row 0 and column 0 where the value is 0.
    frame.DrawOnImage(&image, 0, 1.0f, 0.0f, 0.5f, true);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(image.GetColors()[i], Premul(0, 0, 0, 0)) << i;
    frame.DrawOnImage(&image, 0, 1.0f, 1.0f, 0.5f, true);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(image.GetColors()[i].a, 254) << i;
    // The box is inclusive, so a 6 by 5 image ends at (5, 4).
    EXPECT_EQ(image.GetChangedBox(), BoundingBox<int>(0, 0, 5, 4));

    // Opaque background: every pixel opaque with its own strip colour, value 0 included.
    frame.SetOpaqueBackground(true);
    // This rebuilds the frame's strip as a ramp from the background, so it must come before the
    // draw and before the strip is read for the expected colours.
    frame.SetBgColor(ColorA<unsigned char>(20, 40, 60, 255));
    frame.SetLevel(1.0f);
    frame.DrawOnImage(&image, 0, 0.3f, 0.0f, 0.0f, false);
    // Level 1 with ramp range 0 spreads values 0 to 8 over the strip, 399.875 entries per unit.
    // The largest value, 6 at pixel (5, 4), lands at about entry 2399. The last draw argument is
    // false so that the level stays 1.
    const float scale = 3199.0f / 8.0f;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const int j = int(std::min(value(frame, x, y) * scale, 3199.0f));
            const ColorA<unsigned char> c = frame.GetColorStrip()[j];
            ASSERT_EQ(image.GetColors()[y * 6 + x], Premul(c.b, c.g, c.r, 255)) << x << "," << y;
        }
}

TEST(ImageOneFrameFloat, DrawIndexScaleFollowsTheLevel)
{
    Palette palette;
    palette.SetColorStrip(test_strip());
    const Strip strip = test_strip();
    ImageOneFrameFloat frame(4, 1, &palette);
    frame.SetOpaqueBackground(false);
    Image image(4, 1);

    // Level 0: index scale 0.1, so values below 10 take strip entry 0.
    value(frame, 0, 0) = 9.99f;
    value(frame, 1, 0) = 10.01f;
    value(frame, 2, 0) = 25.0f;
    value(frame, 3, 0) = 0.0f;
    frame.SetLevel(0.0f);
    // The opaque mode writes strip colours without scaling them by alpha, so the bytes can be
    // compared directly.
    frame.SetOpaqueBackground(true);
    frame.SetBgColor(ColorA<unsigned char>(0, 0, 0, 255));
    frame.DrawOnImage(&image, 0, 1.0f, 1.0f, 0.0f, false);
    const auto& own = frame.GetColorStrip();
    EXPECT_EQ(image.GetColors()[0], Premul(own[0].b, own[0].g, own[0].r, 255));
    EXPECT_EQ(image.GetColors()[1], Premul(own[1].b, own[1].g, own[1].r, 255));
    EXPECT_EQ(image.GetColors()[2], Premul(own[2].b, own[2].g, own[2].r, 255));
    // The draw samples pixel 0 of its one block: the next level is 9.99.
    {
        ThreadCount tc(1);
        // The draw above has already replaced the level with its own sample, so 0 must be set
        // again.
        frame.SetLevel(0.0f);
        frame.DrawOnImage(&image, 0, 1.0f, 1.0f, 0.0f, false);
        EXPECT_FLOAT_EQ(frame.GetLevel(), 9.99f);
    }

    // rampRange 0 spreads 0..8 level over the strip, 1 spreads 0..300 level; values above take 3199.
    frame.SetOpaqueBackground(false);
    struct Case {
        float ramp;
        float top;
    };
    // Ramp values outside 0 to 1 are clamped: -3 acts as 0 and 7 as 1.
    for (const Case& c : {Case{0.0f, 8.0f}, Case{1.0f, 300.0f}, Case{-3.0f, 8.0f}, Case{7.0f, 300.0f}}) {
        value(frame, 0, 0) = c.top * 2.0f;        // level 2: the top of the range
        value(frame, 1, 0) = c.top * 2.0f * 5.0f; // beyond it
        value(frame, 2, 0) = c.top;               // half way
        value(frame, 3, 0) = 0.0f;
        // Needed in each round, because every draw stores a new level. With level 2 and top 8 the
        // range is 16, so value 16 takes entry 3199 and value 8 gives 1599.5, cut to 1599.
        frame.SetLevel(2.0f);
        frame.DrawOnImage(&image, 0, 1.0f, 1.0f, c.ramp, false);
        const float s = 3199.0f / (c.top * 2.0f);
        auto expect_strip = [&](int i, int j) {
            // Alpha is taken from the drawn pixel, so this checks only which strip entry was
            // chosen.
            const int A = image.GetColors()[i].a;
            const float k = float(A) * 0.003921569f;
            auto ch = [&](int v) { return int(std::floor(std::min(float(v) * k + 0.5f, float(A)))); };
            EXPECT_EQ(image.GetColors()[i].b, ch(strip[j].b)) << c.ramp << " " << i;
            EXPECT_EQ(image.GetColors()[i].g, ch(strip[j].g)) << c.ramp << " " << i;
        };
        expect_strip(0, 3199);
        expect_strip(1, 3199);
        expect_strip(2, int(c.top * s));
    }
}

TEST(ImageOneFrameFloat, SecondDrawUsesTheSampledLevel)
{
    ThreadCount tc(1);
    Palette palette;
    palette.SetColorStrip(test_strip());
    ImageOneFrameFloat frame(64, 2, &palette);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 64; ++x)
            value(frame, x, y) = float(1 + x + 64 * y);
    Image a(64, 2), b(64, 2), c(64, 2);
    frame.DrawOnImage(&a, 0, 1.0f, 0.8f, 0.3f, true);
    // Samples of one block: pixels 0, 32, 64, 96, values 1, 33, 65, 97.
    EXPECT_FLOAT_EQ(frame.GetLevel(), (1.0f + 33 + 65 + 97) / 4.0f);
    // The stored level is 49, while the mean of all 128 values is 64.5. Without a refresh the
    // index scale changes and so do the bytes; the third draw refreshes and matches the first
    // again.
    frame.DrawOnImage(&b, 0, 1.0f, 0.8f, 0.3f, false);
    EXPECT_FALSE(std::equal(a.GetPixels(), a.GetPixels() + a.GetByteCount(), b.GetPixels()));
    frame.DrawOnImage(&c, 0, 1.0f, 0.8f, 0.3f, true);
    EXPECT_TRUE(std::equal(a.GetPixels(), a.GetPixels() + a.GetByteCount(), c.GetPixels()));
}

// The drawn bytes do not depend on the thread count (the sampled level does, so each draw starts from
// the same refreshed level).
TEST(ImageOneFrameFloat, DrawnBytesDoNotDependOnThreads)
{
    Palette palette;
    palette.SetColorStrip(test_strip());
    // 53 and 29 are primes, so neither the rows nor the 1537 pixels divide evenly among 2, 5 or 8
    // threads, and the blocks end up uneven.
    ImageOneFrameFloat frame(53, 29, &palette);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 53; ++x)
            value(frame, x, y) = float((x * 7 + y * 13) % 50) * 0.37f;
    std::vector<unsigned char> reference;
    for (int threads : {1, 2, 5, 8}) {
        ThreadCount tc(threads);
        Image image(53, 29);
        frame.DrawOnImage(&image, 0, 0.9f, 0.6f, 0.4f, true);
        std::vector<unsigned char> bytes(image.GetPixels(), image.GetPixels() + image.GetByteCount());
        // The first round, on one thread, supplies the bytes that the later rounds are compared
        // with.
        if (reference.empty())
            reference = bytes;
        EXPECT_EQ(bytes, reference) << threads;
    }
}

TEST(ImageOneFrameFloat, TilingFoldsTheBorder)
{
    Palette palette;
    const int w = 6, h = 8;
    ImageOneFrameFloat frame(w, h, &palette);
    const int S = w + 2;
    float* b = frame.GetBuffer();
    b[5 * S + 0] = 3.0f;       // left border of row 5
    b[2 * S + (w + 1)] = 4.0f; // right border of row 2
    b[0 * S + 3] = 5.0f;       // top border
    b[(h + 1) * S + 0] = 6.0f; // bottom-left corner
    // Folding happens inside the draw, so the flag must be set first. A border cell moves to the
    // frame's opposite edge: column 0 to column w, column w + 1 to column 1, row 0 to row h.
    frame.mTiling = true;
    Image image(w, h);
    frame.DrawOnImage(&image, 0, 1.0f, 0.5f, 0.5f, true);
    EXPECT_EQ(b[5 * S + w], 3.0f);
    EXPECT_EQ(b[5 * S + 0], 0.0f);
    EXPECT_EQ(b[2 * S + 1], 4.0f);
    EXPECT_EQ(b[h * S + 3], 5.0f);
    EXPECT_EQ(b[1 * S + w], 6.0f); // the corner ends in the opposite corner
    // The side cells are zeroed once folded, so another draw cannot fold the same values twice.
    for (int r = 0; r < h + 2; ++r) {
        EXPECT_EQ(b[r * S], 0.0f);
        EXPECT_EQ(b[r * S + w + 1], 0.0f);
    }
    // Not bordered or not tiling: nothing is folded.
    ImageOneFrameFloat plain(w, h, &palette);
    plain.GetBuffer()[5 * S] = 3.0f;
    plain.DrawOnImage(&image, 0, 1.0f, 0.5f, 0.5f, true);
    EXPECT_EQ(plain.GetBuffer()[5 * S], 3.0f);
}

TEST(ImageOneFrameFloat, WrongImageSizeChangesNothing)
{
    Palette palette;
    ImageOneFrameFloat frame(4, 4, &palette);
    value(frame, 1, 1) = 3.0f;
    Image image(3, 4);
    image.Fill(ColorAPremul(1, 2, 3, 4));
    testing::internal::CaptureStderr();
    frame.DrawOnImage(&image, 0, 1.0f, 1.0f, 0.5f, true);
    frame.DrawOnImage(nullptr, 0, 1.0f, 1.0f, 0.5f, true);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING: "), std::string::npos);
    // The refused draws asked for a refresh, yet the level is unchanged: the image is checked
    // before the level is touched.
    EXPECT_EQ(frame.GetLevel(), 0.1f);
    EXPECT_EQ(image.GetColors()[5], Premul(1, 2, 3, 4));
}

TEST(ImageOneFrameFloat, ShortPaletteStripIsPadded)
{
    Palette palette;
    palette.SetColorStrip(Strip(10, ColorA<unsigned char>(9, 8, 7, 255)));
    ImageOneFrameFloat frame(3, 1, &palette);
    EXPECT_EQ(frame.GetColorStrip().size(), std::size_t(Palette::kStripLength));
    // Large enough to reach the last strip entry, far past the ten given. The colour found there
    // shows what the strip was padded with.
    value(frame, 0, 0) = 1e9f;
    Image image(3, 1);
    testing::internal::CaptureStderr();
    frame.DrawOnImage(&image, 0, 1.0f, 1.0f, 0.5f, true);
    frame.DrawFrame16(1.0f, 0.5f, "x");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING: "), std::string::npos);
    EXPECT_EQ(image.GetColors()[0].a, 254);
    // The constructor takes blue, green, red, so red is 7 and its 16-bit value 1799.
    EXPECT_EQ(frame.GetBuffer16()[0].r, 7 * 257);
}

TEST(ImageOneFrameFloat, DrawFrame16RefreshesTheLevel)
{
    Palette palette;
    palette.SetColorStrip(test_strip());
    ImageOneFrameFloat frame(8, 2, &palette);
    for (int i = 0; i < 8; ++i)
        value(frame, i, 0) = 2.0f;
    // A level that must not survive: it would make the range 8000 and put value 2 below index 1.
    frame.SetLevel(1000.0f);
    frame.DrawFrame16(1.0f, 0.0f, "unused");
    ASSERT_EQ(frame.GetBuffer16().size(), 16u);
    // Refreshed level 1 (mean of eight 2s and eight 0s): range 8, so 2 maps to index 799.75.
    const Strip strip = test_strip();
    const float i = 2.0f * (3199.0f / 8.0f);
    const int k = int(i);
    const float f = i - float(k);
    // Index 799.75 mixes blue 31 and 32 into 31.75, and 31.75 * 257 = 8159.75 is cut to 8159.
    EXPECT_EQ(frame.GetBuffer16()[0].b,
              int(std::floor(((1.0f - f) * strip[k].b + f * strip[k + 1].b) * 257.0f)));
    EXPECT_EQ(frame.GetBuffer16()[15].r, strip[0].r * 257);
    // Afterwards the level is the sampled mean of the single block: pixel 0 only.
    EXPECT_EQ(frame.GetLevel(), 2.0f);
}
