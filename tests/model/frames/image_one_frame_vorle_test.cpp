/*
 * Checks a frame that collects hits per pixel and later paints them onto an image. AddHit or
 * AppendPixel puts pixels on a list, and Render walks that list, turns each pixel's weight into
 * opacity through the alpha table, blends by draw mode and clears the hit counts. SetMixMode
 * chooses between plain counts with one colour and records that carry their own colour; it also
 * empties the list, so tests call it before adding pixels.
 */
#include "model/colors/palette.h"
#include "model/frames/image_one_frame_vorle.h"
#include "model/image/image.h"
#include "model/image/pixels_indices_iterator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Premul = ColorA<unsigned char, std::integral_constant<bool, true>>;

// Repeated hits on one pixel raise its count but keep a single list entry, so the frame can take
// far more hits than the list has slots.
void hit(ImageOneFrameVorle& frame, int p, int times)
{
    for (int i = 0; i < times; ++i)
        frame.AddHit(p);
}

} // namespace

TEST(ImageOneFrameVorle, DabWeights)
{
    Palette palette;
    ImageOneFrameVorle frame(4, 4, &palette);
    const std::int32_t* d = frame.GetDabWeights();
    // The table is 64 by 64 with its centre at (31, 31), so the two far corners are at different
    // distances, about 45 and 44. Both have the lowest weight, 1.
    EXPECT_EQ(d[64 * 31 + 31], 64); // centre
    EXPECT_EQ(d[64 * 11 + 31], 32); // distance 20
    EXPECT_EQ(d[64 * 63 + 63], 1);  // distance 45
    EXPECT_EQ(d[64 * 0 + 0], 1);
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            ASSERT_EQ(d[64 * a + b], d[64 * b + a]);
}

TEST(ImageOneFrameVorle, ZeroIntensityOnlyClearsTheCounts)
{
    Palette palette;
    ImageOneFrameVorle frame(40, 30, &palette);
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    hit(frame, 12 * 40 + 15, 3);
    hit(frame, 20 * 40 + 25, 1);
    frame.mIntensity = 0;
    Image image(40, 30);
    image.Fill(ColorAPremul(5, 6, 7, 8));
    // Clears the mark left by Fill, so the changed box checked below comes from Render alone.
    image.ResetChangedBox();
    const BoundingBox<int> box = frame.Render(&image, 0);
    // The hits are at (15, 12) and (25, 20). The box grows by 10 on each side to (5, 2, 35, 30)
    // and is then clipped to the last row, 29.
    EXPECT_EQ(box, BoundingBox<int>(5, 2, 35, 29));
    EXPECT_EQ(image.GetChangedBox(), box);
    EXPECT_EQ(frame.GetHitCounts()[12 * 40 + 15], 0u);
    EXPECT_EQ(frame.GetHitCounts()[20 * 40 + 25], 0u);
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(image.GetColors()[i], Premul(5, 6, 7, 8));
}

TEST(ImageOneFrameVorle, EmptyListRendersNothing)
{
    Palette palette;
    ImageOneFrameVorle frame(8, 8, &palette);
    Image image(8, 8);
    image.ResetChangedBox();
    EXPECT_TRUE(frame.Render(&image, 2).IsEmpty());
    EXPECT_FALSE(image.IsChanged());
    // With no pixels the box keeps its inverted start values, the int limits, after the growth by
    // 10. The growth moves them inward, so nothing overflows.
    EXPECT_EQ(frame.GetPixelsBoundingBox(),
              BoundingBox<int>(2147483637, 2147483637, -2147483638, -2147483638));
}

// Hit counts become opacity through the alpha table; the three draw modes by their formulas.
TEST(ImageOneFrameVorle, DrawModes)
{
    Palette palette;
    const int w = 8, h = 4;
    ImageOneFrameVorle frame(w, h, &palette);
    const float* table = frame.GetAlphaTable();
    frame.mAbsoluteIntensity = true; // divisor 1: H is the hit count
    frame.mColor[0] = 50, frame.mColor[1] = 100, frame.mColor[2] = 200;

    struct Case {
        int drawMode;
        Premul before;
        int hits;
    };
    const Case cases[] = {
        {0, Premul(0, 0, 0, 0), 320000},       {0, Premul(40, 80, 120, 200), 32 * 500},
        {1, Premul(40, 80, 120, 200), 320000}, {1, Premul(250, 3, 0, 255), 62500},
        {2, Premul(0, 0, 0, 0), 320000},       {2, Premul(40, 80, 120, 200), 32 * 3000},
        {2, Premul(30, 30, 30, 0), 640},       {7, Premul(40, 80, 120, 200), 640},
    };
    for (const Case& c : cases) {
        // Empties the list left by the previous round, so that each case draws pixel 9 once.
        frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
        hit(frame, 9, c.hits);
        Image image(w, h);
        image.GetColors()[9] = c.before;
        frame.Render(&image, c.drawMode);
        const Premul got = image.GetColors()[9];

        const std::uint32_t u = std::uint32_t(float(c.hits) * 1.0f);
        const float E = float(double(u) * 1.6e-06);
        // 32 units of weight make one table step: 320000 hits give entry 10000, about 0.632, and
        // 640 hits give entry 20.
        const float a = table[u / 32];
        const int A = c.before.a;
        // The new alpha is the old one seen through the paint plus the paint itself. It is the
        // same in all modes, including the unknown mode 7, where the colour bytes become 0.
        const float alpha = (float(A) * 0.003921569f) * (1.0f - a) + a;
        const unsigned char bytes[3] = {c.before.b, c.before.g, c.before.r};
        for (int k = 0; k < 3; ++k) {
            const float col = float(frame.mColor[k]), b = float(bytes[k]);
            int expected = 0;
            if (c.drawMode == 0) {
                expected = int(col * a + b * (1.0f - a));
            } else if (c.drawMode == 1) {
                // Adds light and stops at 255. With colour 50, E = 0.512 and old byte 40 the sum
                // is 65.6, cut to 65.
                expected = int(std::min(255.0f, std::trunc(std::max(col, 10.0f) * E + b)));
            } else if (c.drawMode == 2) {
                float r;
                if (A == 0) {
                    // Alpha 0 leaves nothing to divide by: the bytes are used as they are, or the
                    // paint colour if all three are 0.
                    r = (bytes[0] || bytes[1] || bytes[2]) ? b : col;
                } else {
                    const float un = std::min(b * 254.99998f / float(A), 255.0f);
                    // Undoes the premultiplication, then mixes with the darker of paint and old
                    // colour, so this mode cannot brighten. The 100 * E taken off afterwards
                    // darkens further as hits grow.
                    r = (un * (float(A) * 0.003921569f) * (1.0f - a) + std::min(col, un) * a) / alpha;
                }
                expected = std::max(int(std::trunc(r - 100.0f * E) * alpha), 0);
            }
            // Indexing from b relies on b, g and r lying next to each other in that order.
            EXPECT_EQ((&got.b)[k], expected)
                << "mode " << c.drawMode << " hits " << c.hits << " channel " << k;
        }
        EXPECT_EQ(got.a, int(alpha * 255.0f)) << c.drawMode;
        EXPECT_EQ(frame.GetHitCounts()[9], 0u);
    }
}

TEST(ImageOneFrameVorle, PaintNeverBrightensAndSaturationTurnsBlack)
{
    Palette palette;
    ImageOneFrameVorle frame(4, 1, &palette);
    frame.mColor[0] = 255, frame.mColor[1] = 255, frame.mColor[2] = 255;
    // With the default divisor 128 a pixel needs 4096 hits before its table index leaves 0.
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    // 40000 / 128 = 312, and 312 / 32 is table entry 9, so the white paint has some opacity.
    hit(frame, 0, 40000);
    Image image(4, 1);
    image.GetColors()[0] = Premul(10, 100, 200, 255);
    frame.Render(&image, 2);
    EXPECT_LE(image.GetColors()[0].b, 10);
    EXPECT_LE(image.GetColors()[0].g, 100);
    EXPECT_LE(image.GetColors()[0].r, 200);
    EXPECT_EQ(image.GetColors()[0].a, 255);

    // H above 4294966272: opaque, and the paint mode darkens it to black.
    frame.mAbsoluteIntensity = true;
    frame.mIntensity = 2147483647;
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    // Three hits at this intensity come to about 6.4e9, more than 32 bits can hold, so the weight
    // has to saturate.
    hit(frame, 1, 3);
    image.GetColors()[1] = Premul(10, 100, 200, 255);
    frame.Render(&image, 2);
    EXPECT_EQ(image.GetColors()[1], Premul(0, 0, 0, 255));
}

TEST(ImageOneFrameVorle, ColorRecordsAndRetiredEntries)
{
    Palette palette;
    ImageOneFrameVorle frame(10, 10, &palette);
    frame.mAbsoluteIntensity = true;
    frame.SetMixMode(ImageOneFrameMixMode::COLOR_RECORDS);
    // Weight 320000, mean colour (bytes 0, 1, 2) = (30, 60, 90).
    ImageOneFrameVorle::ColorRecord rec{320000, 90u * 320000, 60u * 320000, 30u * 320000};
    frame.AppendPixel(33, rec);
    Image image(10, 10);
    frame.Render(&image, 0);
    const float a = frame.GetAlphaTable()[10000];
    EXPECT_EQ(image.GetColors()[33], Premul(int(30 * a), int(60 * a), int(90 * a), int(a * 255.0f)));

    // In single-colour mode an entry whose count is 0 is retired.
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    hit(frame, 4, 1);
    hit(frame, 5, 1);
    // Pixel 5 stays listed without any hits. Render overwrites its slot with -1 and leaves pixel 4
    // in slot 1.
    frame.GetHitCounts()[5] = 0;
    frame.Render(&image, 0);
    EXPECT_EQ(frame.GetPixelsIndices()[1], 4);
    EXPECT_EQ(frame.GetPixelsIndices()[2], -1);
}

TEST(ImageOneFrameVorle, ParallelRenderEqualsSmallRenders)
{
    Palette palette;
    const int w = 97, h = 61;
    auto setup = [&](ImageOneFrameVorle& frame) {
        frame.mAbsoluteIntensity = true;
        frame.mColor[0] = 10, frame.mColor[1] = 150, frame.mColor[2] = 240;
        frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    };
    auto fill = [&](Image& image) {
        for (int i = 0; i < w * h; ++i)
            image.GetColors()[i] = Premul(i % 7 * 30, i % 11 * 20, i % 5 * 50, 250);
    };
    ImageOneFrameVorle big(w, h, &palette), small(w, h, &palette);
    setup(big);
    Image one(w, h), many(w, h);
    fill(one);
    fill(many);
    for (int p = 0; p < 5000; ++p)
        hit(big, (p * 37) % (w * h), 1 + p % 900);
    big.Render(&many, 2); // above 999 entries: parallel
    for (int start = 0; start < 5000; start += 900) {
        setup(small);
        for (int p = start; p < std::min(start + 900, 5000); ++p)
            hit(small, (p * 37) % (w * h), 1 + p % 900);
        small.Render(&one, 2);
    }
    EXPECT_TRUE(std::equal(one.GetPixels(), one.GetPixels() + one.GetByteCount(), many.GetPixels()));
}

// The list holds 2,099,999 pixels whatever the frame size; more are dropped with one warning instead of
// being written past its end.
TEST(ImageOneFrameVorle, FullListDropsFurtherPixels)
{
    Palette palette;
    ImageOneFrameVorle frame(256, 256, &palette);
    frame.SetMixMode(ImageOneFrameMixMode::COLOR_RECORDS);
    const ImageOneFrameVorle::ColorRecord rec{1, 255, 255, 255};
    testing::internal::CaptureStderr();
    for (int i = 1; i < ImageOneFrameVorle::kCapacity; ++i)
        ASSERT_EQ(frame.AppendPixel(i % 65536, rec), i);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(frame.AppendPixel(7, rec), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    // The first and the last match are the same, so a thousand dropped pixels give one warning.
    EXPECT_EQ(err.find("WARNING: "), err.rfind("WARNING: "));
    EXPECT_NE(err.find("WARNING: "), std::string::npos);
    EXPECT_EQ(frame.GetDroppedCount(), 1000);
    EXPECT_EQ(frame.GetPixelsIndicesCount(), ImageOneFrameVorle::kCapacity);
    ImageOneFrame_PixelsIndicesIterator it(&frame);
    EXPECT_EQ(it.last, frame.GetPixelsIndices() + ImageOneFrameVorle::kCapacity - 1);
    Image image(256, 256);
    frame.Render(&image, 1);
    // A weight of 1 stays at table entry 0, whose opacity is 0, however often the pixel is listed.
    EXPECT_EQ(image.GetColors()[7].a, 0);
}

TEST(ImageOneFrameVorle, EntriesOutsideTheFrameAreSkipped)
{
    Palette palette;
    ImageOneFrameVorle frame(4, 4, &palette);
    frame.mAbsoluteIntensity = true;
    frame.SetMixMode(ImageOneFrameMixMode::COLOR_RECORDS);
    const ImageOneFrameVorle::ColorRecord rec{320000, 0, 0, 0};
    frame.AppendPixel(16, rec);
    frame.AppendPixel(1000000, rec);
    frame.AppendPixel(-3, rec);
    frame.AppendPixel(6, rec);
    Image image(4, 4);
    // Only entry 6, pixel (2, 1), counts: growing it by 10 gives this box. Index 16 is one past
    // the last pixel and would have been row 4.
    EXPECT_EQ(frame.GetPixelsBoundingBox(), BoundingBox<int>(-8, -9, 12, 11));
    const BoundingBox<int> box = frame.Render(&image, 0);
    EXPECT_EQ(box, BoundingBox<int>(0, 0, 3, 3));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(image.GetColors()[i].a, i == 6 ? int(frame.GetAlphaTable()[10000] * 255.0f) : 0) << i;
}

TEST(ImageOneFrameVorle, IteratorFeedsTheIndexedBlend)
{
    Palette palette;
    ImageOneFrameVorle frame(5, 3, &palette);
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    hit(frame, 2, 1);
    hit(frame, 11, 4);
    hit(frame, 2, 1);
    ImageOneFrame_PixelsIndicesIterator it(&frame);
    Image src(5, 3), dst(5, 3);
    src.Fill(ColorAPremul(30, 60, 90, 128));
    dst.Fill(ColorAPremul(100, 50, 200, 255));
    dst.BlendIndexed(&src, ColorMixMode::NORMAL, &it);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(dst.GetColors()[i],
                  (i == 2 || i == 11) ? Premul(80, 85, 190, 255) : Premul(100, 50, 200, 255))
            << i;
}

TEST(ImageOneFrameVorle, DumpAndClear)
{
    Palette palette;
    ImageOneFrameVorle frame(2, 1, &palette);
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    hit(frame, 0, 3);
    QTemporaryDir dir;
    const QString path = dir.filePath("image_one_frame.dat");
    frame.DumpToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // This frame has no border, so a 2 by 1 frame dumps just two counts.
    EXPECT_EQ(file.readAll(), QByteArray("3 0\n"));
    frame.Clear();
    EXPECT_EQ(frame.GetHitCounts()[0], 0u);
}

TEST(ImageOneFrameVorle, FailedAllocateKeepsTheFrame)
{
    Palette palette;
    ImageOneFrameVorle frame(3, 3, &palette);
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    hit(frame, 4, 2);
    EXPECT_THROW(frame.Allocate(-1, 5), std::bad_array_new_length);
    EXPECT_THROW(frame.Allocate(100000, 100000), std::bad_array_new_length);
    EXPECT_EQ(frame.GetWidth(), 3);
    EXPECT_EQ(frame.GetHitCounts()[4], 2u);
}
