/*
 * Compares the blur and glow effects with a slow box filter that sums each window afresh, and
 * checks the colour ramp and the slider ranges against fixed values. Random test images come from
 * a seed, so the input repeats exactly from run to run, and the expected bytes are worked out from
 * a copy taken before the effect overwrites the image in place. The effects hold work buffers
 * between calls, so the fixture ends each of its tests with FinishGlow, and two tests change the
 * image size while those buffers are still held.
 */
#include "model/image/image.h"
#include "model/image/image_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const Image& image)
{
    return Bytes(image.GetPixels(), image.GetPixels() + image.GetByteCount());
}

void fill_random(Image& image, std::uint32_t seed)
{
    for (std::size_t i = 0; i < image.GetByteCount(); ++i) {
        // The seed wraps modulo 2^32, which is defined for unsigned arithmetic. The top byte is
        // used because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        image.GetPixels()[i] = static_cast<unsigned char>(seed >> 24);
    }
}

// The box filter written the slow way: each output is the truncated mean of the clamped window.
Bytes reference_blur(const Bytes& in, int w, int h, int radius)
{
    // A radius of 4 gives a window of 9 samples; the cap limits the window to 101.
    const int r = std::min(radius, 50), window = 2 * r + 1;
    std::vector<int> plane(in.size());
    Bytes out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                // Samples beyond an edge take the edge pixel again, so the divisor stays the full
                // window there too.
                for (int i = -r; i <= r; ++i)
                    sum += in[(std::size_t(y) * w + std::clamp(x + i, 0, w - 1)) * 4 + c];
                // The mean is truncated here and once more after the vertical pass. Both the two
                // truncations and the order, rows first and then columns, are part of the expected
                // bytes; a single division at the end could differ by one.
                plane[(std::size_t(y) * w + x) * 4 + c] = sum / window;
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int i = -r; i <= r; ++i)
                    sum += plane[(std::size_t(std::clamp(y + i, 0, h - 1)) * w + x) * 4 + c];
                out[(std::size_t(y) * w + x) * 4 + c] = static_cast<unsigned char>(sum / window);
            }
    return out;
}

class ImageEffectsTest : public ::testing::Test {
protected:
    // gtest calls this also after a failed ASSERT has left the test body early, so buffers of one
    // test do not reach the next.
    void TearDown() override { ImageEffects::FinishGlow(); }
};

} // namespace

TEST_F(ImageEffectsTest, BlurMatchesTheSlowFilter)
{
    struct Case {
        int w, h, radius;
    };
    // Radii larger than the picture repeat the edges; 80 is taken as 50.
    for (const Case& c : {Case{17, 11, 1}, Case{17, 11, 4}, Case{3, 2, 10}, Case{1, 9, 2}, Case{60, 5, 80}}) {
        Image image(c.w, c.h);
        fill_random(image, std::uint32_t(c.w * 31 + c.radius));
        const Bytes expected = reference_blur(bytes_of(image), c.w, c.h, c.radius);
        ImageEffects::FastBlur(&image, c.radius);
        EXPECT_EQ(bytes_of(image), expected) << c.w << "x" << c.h << " r" << c.radius;
    }
}

TEST_F(ImageEffectsTest, BlurEdgeCases)
{
    Image image(9, 7);
    fill_random(image, 5);
    const Bytes before = bytes_of(image);
    // Zero and negative radii must leave each byte as it was.
    ImageEffects::FastBlur(&image, 0);
    ImageEffects::FastBlur(&image, -3);
    EXPECT_EQ(bytes_of(image), before);

    Image uniform(8, 8);
    uniform.Fill(ColorAPremul(10, 20, 30, 40));
    // Equal samples have an exact mean, for example 7 * 10 / 7 = 10, so truncation must not darken
    // a flat area.
    ImageEffects::FastBlur(&uniform, 3);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(uniform.GetColors()[i], ColorAPremul(10, 20, 30, 40));

    // One white pixel, radius 1: 85 after the first pass, 28 in the 3 x 3 block after the second.
    Image dot(7, 7);
    dot.GetColors()[3 * 7 + 3] = ColorAPremul(255, 255, 255, 255);
    ImageEffects::FastBlur(&dot, 1);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const unsigned char v = (std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1) ? 28 : 0;
            EXPECT_EQ(dot.GetColors()[y * 7 + x], ColorAPremul(v, v, v, v)) << x << "," << y;
        }
}

TEST_F(ImageEffectsTest, LargerImageAfterSmallerReallocatesTheWorkBuffers)
{
    Image small(4, 4);
    fill_random(small, 1);
    ImageEffects::FastBlur(&small, 2);
    // No release in between: the buffers made for 4 x 4 must grow, not be overrun.
    Image large(40, 30);
    fill_random(large, 2);
    const Bytes expected = reference_blur(bytes_of(large), 40, 30, 5);
    ImageEffects::FastBlur(&large, 5);
    EXPECT_EQ(bytes_of(large), expected);
    ImageEffects::FastBlur(nullptr, 1); // releases
    // Blurring once more after the release checks that the buffers are allocated again on demand.
    ImageEffects::FastBlur(&small, 1);
}

TEST_F(ImageEffectsTest, GlowAddsTheTwiceBlurredCopy)
{
    for (float strength : {0.0f, 1.0f, 1.5f}) {
        Image image(13, 9);
        fill_random(image, 11);
        const Bytes in = bytes_of(image);
        const Bytes blurred = reference_blur(reference_blur(in, 13, 9, 2), 13, 9, 2);
        ImageEffects::Glow(&image, strength, 2);
        const Bytes out = bytes_of(image);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // The scaled byte is cut to 255 before it is added, and the sum is cut again: a byte
            // of 200 with a blurred 100 at strength 1.5 adds 150 and ends at 255.
            const int add = std::min(255, int(float(blurred[i]) * strength));
            ASSERT_EQ(out[i], std::min(255, in[i] + add)) << strength << " byte " << i;
        }
    }

    // Strength 1.5: a blurred byte of 170 or more adds 255.
    Image flat(5, 5);
    flat.Fill(ColorAPremul(170, 169, 0, 10));
    ImageEffects::Glow(&flat, 1.5f, 1);
    // Pixel 12 is the centre of the 5 x 5 image. Its 169 becomes 253.5, truncated to 253, and the
    // sum saturates; alpha is treated like the colours, so 10 + 15 = 25.
    EXPECT_EQ(flat.GetColors()[12], ColorAPremul(255, 255, 0, 25));
}

TEST_F(ImageEffectsTest, GlowAcrossSizesMatchesAFreshStart)
{
    Image a(20, 10), b(7, 31);
    fill_random(a, 3);
    fill_random(b, 4);
    Image a2(a), b2(b);
    // The copy constructor leaves the pixels zero, so the content has to be copied separately.
    a2.CopyFrom(a);
    b2.CopyFrom(b);
    ImageEffects::Glow(&a, 0.8f, 3);
    // This call runs on buffers left by the 20 x 10 image, while b2 below starts after a release;
    // equal bytes show that nothing of the earlier glow leaks in.
    ImageEffects::Glow(&b, 0.8f, 3);
    ImageEffects::FinishGlow();
    ImageEffects::Glow(&b2, 0.8f, 3);
    EXPECT_EQ(bytes_of(b), bytes_of(b2));
    ImageEffects::FinishGlow();
    ImageEffects::Glow(&a2, 0.8f, 3);
    EXPECT_EQ(bytes_of(a), bytes_of(a2));
    ImageEffects::Glow(nullptr, 1.0f, 1);
}

TEST_F(ImageEffectsTest, ColorRamp)
{
    Image image(10, 10);
    // Alpha scales the ramp, so alpha 0 adds nothing at all.
    ImageEffects::AddColorRamp(&image, ColorA<unsigned char>(200, 100, 50, 0));
    EXPECT_TRUE(image.IsTransparent());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(image.GetColors()[i], ColorAPremul());

    // 100 pixels, alpha 10: step 10; the first 2 * 10 + 1 pixels get nothing.
    ImageEffects::AddColorRamp(&image, ColorA<unsigned char>(255, 128, 0, 10));
    for (int i = 0; i <= 20; ++i)
        EXPECT_EQ(image.GetColors()[i], ColorAPremul()) << i;
    EXPECT_GT(image.GetColors()[99].b, 0);
    EXPECT_EQ(image.GetColors()[99].a, 0);
    // Blue 255 at alpha 10 adds at most 10, and the alpha byte of the image stays 0.
    EXPECT_LE(image.GetColors()[99].b, 10);
    for (int i = 1; i < 100; ++i)
        EXPECT_GE(image.GetColors()[i].b, image.GetColors()[i - 1].b) << i;
}

TEST(EffectRangeMaps, SliderRanges)
{
    const EffectRangeMaps& maps = EffectRangeMaps::Instance();
    EXPECT_FLOAT_EQ(maps.GetStrengthMap().Unmap(100.0f), 1.5f);
    EXPECT_FLOAT_EQ(maps.GetStrengthMap().Unmap(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(maps.GetRadiusMap().Unmap(50.0f), 25.0f);
    // Slider position 100 stands for radius 50, which is also the largest radius the blur applies.
    EXPECT_FLOAT_EQ(maps.GetRadiusMap().Map(50.0f), 100.0f);
    EXPECT_EQ(maps.GetRadiusMap().GetStep(), 1.0f);
}
