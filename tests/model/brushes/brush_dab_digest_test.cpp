// The simple brush's and the eraser's dabs held to the byte: a fixed walk of dabs over a layer of varied
// pixels, in every blend mode, at three radii and two hardnesses, hashes to the digests the stamps gave
// when they were written down. The stamp loops may be reshaped for speed (rows, vectors, one build per
// instruction set) but never change a byte; each walk runs at every width the blend kernels take.
#include "brush_test_support.h"

#include "core/random_generator.h"
#include "model/brushes/brush_eraser.h"
#include "model/brushes/brush_simple.h"
#include "model/image/color_mix_mode.h"
#include "model/image/image_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace brush_test;

namespace {

// FNV-1a, 64 bits.
std::string digest_of(const Image& image)
{
    std::uint64_t h = 14695981039346656037ull;
    const unsigned char* b = image.GetPixels();
    for (std::size_t i = 0; i < image.GetByteCount(); ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

constexpr int kWidth = 150;
constexpr int kHeight = 110;

// Premultiplied pixels of every kind a dab meets: transparent, opaque, channels at 0 and at their
// alpha, and everything between, from a hash of the position.
void fill_varied(Image& image)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t s = std::uint32_t(y * kWidth + x) * 2654435761u + 12345u;
            auto next = [&s] {
                s ^= s >> 13;
                s *= 0x5bd1e995u;
                s ^= s >> 15;
                return s;
            };
            int a = int(next() % 256u);
            if (x < 12)
                a = 0;
            else if (y < 10)
                a = 255;
            else if (next() % 8u == 0)
                a = next() % 2u ? 255 : 1;
            auto channel = [&] {
                const std::uint32_t pick = next() % 10u;
                return pick == 0 ? 0 : pick == 1 ? a : int(next() % std::uint32_t(a + 1));
            };
            const int b = channel(), g = channel(), r = channel();
            image.GetColors()[y * kWidth + x] =
                ColorAPremul(std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), std::uint8_t(a));
        }
}

// The walk: centres inside, over every edge, just left of and above the first column and row (where
// two offsets land on one pixel), on fractions whose sums round up to the next integer, one far off,
// and a run of overlapping dabs.
std::vector<std::pair<float, float>> walk()
{
    std::vector<std::pair<float, float>> centres = {
        {75.0f, 55.0f},    {75.5f, 55.25f}, {-0.4f, 40.7f},       {60.2f, 0.3f},       {-0.6f, -0.3f},
        {149.7f, 109.9f},  {150.5f, 50.0f}, {0.99999994f, 80.0f}, {40.0f, 31.999998f}, {20.0f, -30.0f},
        {-5000.0f, 20.0f}, {130.1f, 15.6f}, {5.0f, 105.0f}};
    for (int i = 0; i < 12; ++i)
        centres.push_back({10.0f + 11.37f * float(i), 20.0f + 6.91f * float(i)});
    return centres;
}

// Straight colours (b, g, r, a): translucent, opaque, and transparent (which draws random numbers but
// changes nothing); the dabs take them in turn.
const ColorA<unsigned char> kColours[] = {
    ColorA<unsigned char>(200, 30, 90, 160), ColorA<unsigned char>(40, 120, 220, 255),
    ColorA<unsigned char>(90, 200, 10, 0), ColorA<unsigned char>(255, 0, 128, 37)};

constexpr float kRadii[] = {3.0f, 17.5f, 60.0f};
constexpr float kHardnesses[] = {0.0f, 4.5f};
constexpr int kLanes[] = {16, 8, 4};

// The blends' cap on the kernels' width while it lives; the stamps follow it.
struct Lanes {
    explicit Lanes(int lanes) { set_blend_kernel_lanes_limit(lanes); }
    ~Lanes() { set_blend_kernel_lanes_limit(16); }
};

// The layer after the walk in one mode, for every radius and hardness, as one digest.
std::string simple_walk_digest(int mode)
{
    std::string all;
    for (const float radius : kRadii)
        for (const float hardness : kHardnesses) {
            Mouse mouse;
            TestColors colours;
            Image image(kWidth, kHeight);
            fill_varied(image);
            BrushSimple brush(&mouse, kWidth, kHeight, &colours);
            brush.SetLayerImage(&image);
            auto& p = brush.GetParameters();
            p.GetFloat(BrushSimpleParameterIds::SIZE)->SetValue(radius);
            p.GetFloat(BrushSimpleParameterIds::OPACITY)->SetValue(0.85f);
            p.GetFloat(BrushSimpleParameterIds::HARDNESS)->SetValue(hardness);
            p.GetEnum(BrushSimpleParameterIds::BLENDING_MODE)->SetValue(mode);
            brush.UpdateParameterTargets();
            thread_random_generator().Seed(1);
            int i = 0;
            for (const auto& c : walk()) {
                colours.color = kColours[i++ % 4];
                brush.StampDabAt(c.first, c.second);
            }
            all += digest_of(image);
        }
    Image joined(int(all.size() / 4), 1);
    std::copy(all.begin(), all.end(), joined.GetPixels());
    return digest_of(joined);
}

std::string eraser_walk_digest()
{
    std::string all;
    for (const float radius : kRadii)
        for (const float hardness : kHardnesses) {
            Mouse mouse;
            Image image(kWidth, kHeight);
            fill_varied(image);
            BrushEraser brush(&mouse, kWidth, kHeight);
            brush.SetLayerImage(&image);
            auto& p = brush.GetParameters();
            p.GetFloat(BrushEraserParameterIds::SIZE)->SetValue(radius);
            p.GetFloat(BrushEraserParameterIds::OPACITY)->SetValue(1.0f);
            p.GetFloat(BrushEraserParameterIds::HARDNESS)->SetValue(hardness);
            brush.UpdateParameterTargets();
            thread_random_generator().Seed(1);
            for (const auto& c : walk())
                brush.PressDabAt(c.first, c.second);
            all += digest_of(image);
        }
    Image joined(int(all.size() / 4), 1);
    std::copy(all.begin(), all.end(), joined.GetPixels());
    return digest_of(joined);
}

} // namespace

TEST(BrushDabDigest, SimpleBrushWalkInEveryMode)
{
    // In the order of the modes, NORMAL to LUMINOSITY.
    const char* const expected[ColorMixMode::kCount] = {
        "b6502af9f137d603", "e5f0bc92582fb44a", "1b7cca5ee2d6cbad", "94e43cbf1985a697", "d09c07178e8f1068",
        "9329076242a652d1", "56911eb4b0bd172d", "c84d5882cf80604a", "57f3cd3ca610c0af", "9fabb8dde3326cd0",
        "3d72c2481094b62e", "aac58f1f298f6ab1", "3752b927340fe7a7", "c31efbb7b31404ea", "cc19fcc6164d321f",
        "aee64c8d3afedd07", "918be696d2526eb0", "6b0241f7ddd1195f", "de8247b0eeb06e7a", "a940218c1b91d854",
        "3f2fc55d646ef93e", "a5ab7800343a6770", "c2e780124b3759ab"};
    for (const int lanes : kLanes) {
        const Lanes cap(lanes);
        for (int mode = 0; mode < ColorMixMode::kCount; ++mode)
            EXPECT_EQ(simple_walk_digest(mode), expected[mode])
                << ColorMixMode::ToString(mode) << " at " << lanes << " lanes";
    }
}

TEST(BrushDabDigest, EraserWalk)
{
    for (const int lanes : kLanes) {
        const Lanes cap(lanes);
        EXPECT_EQ(eraser_walk_digest(), "36862e747f45361b") << lanes << " lanes";
    }
}
