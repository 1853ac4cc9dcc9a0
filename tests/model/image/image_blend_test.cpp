#include "blend_cases.h"

#include "model/image/blend_pixel.h"
#include "model/image/image.h"
#include "model/image/image_blend.h"
#include "model/image/pixels_indices_iterator.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

using blend_cases::Case;
using blend_cases::Px;

void set_px(Image& image, int i, const Px& p)
{
    unsigned char* q = image.GetPixels() + std::size_t(i) * 4;
    for (int k = 0; k < 4; ++k)
        q[k] = (unsigned char)p[k];
}

Px get_px(const Image& image, int i)
{
    const unsigned char* q = image.GetPixels() + std::size_t(i) * 4;
    return {q[0], q[1], q[2], q[3]};
}

std::string describe(const Case& c)
{
    std::ostringstream os;
    os << ColorMixMode::ToString(c.mode) << " dst(" << c.dst[0] << "," << c.dst[1] << "," << c.dst[2] << ","
       << c.dst[3] << ") src(" << c.src[0] << "," << c.src[1] << "," << c.src[2] << "," << c.src[3]
       << ") o=" << c.opacity;
    return os.str();
}

// Restores the OpenMP thread count a test changed.
struct ThreadCount {
    explicit ThreadCount(int n) : mOld(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(mOld); }
    int mOld;
};

// Runs every case of one mode and one opacity through the three forms: the whole-buffer form over a
// 7-wide image holding all cases at once (with 1 and with 5 threads), the pixel-index form over the same
// pixels listed in a shuffled order with holes, and the per-pixel form.
void check_three_forms(const std::vector<Case>& all)
{
    std::map<std::pair<int, float>, std::vector<Case>> groups;
    for (const Case& c : all)
        groups[{c.mode, c.opacity}].push_back(c);
    for (const auto& [key, cases] : groups) {
        const int mode = key.first;
        const int n = int(cases.size());
        const int w = 7, h = (n + w - 1) / w;
        Image src(w, h), dst(w, h);
        src.SetOpacity(key.second);
        for (int i = 0; i < n; ++i) {
            set_px(src, i, cases[i].src);
            set_px(dst, i, cases[i].dst);
        }
        const Image original = [&] {
            Image copy(dst);
            copy.CopyFrom(dst);
            return copy;
        }();

        for (int threads : {1, 5}) {
            ThreadCount tc(threads);
            Image out(original);
            out.CopyFrom(original);
            out.Blend(&src, ColorMixMode::Enum(mode), BoundingBox<int>(0, 0, w - 1, h - 1));
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(get_px(out, i), cases[i].expected)
                    << "whole, " << threads << " threads: " << describe(cases[i]);
        }

        std::vector<int> list = {0};
        for (int i = 0; i < n; ++i)
            list.push_back(i);
        std::mt19937 rng(17);
        std::shuffle(list.begin() + 1, list.end(), rng);
        for (std::size_t k = 2; k < list.size(); k += 3)
            list.insert(list.begin() + k, -1);
        ImageOneFrame_PixelsIndicesIterator it(nullptr, list.data(), int(list.size()), w, h);
        Image out(original);
        out.CopyFrom(original);
        out.BlendIndexed(&src, ColorMixMode::Enum(mode), &it);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(get_px(out, i), cases[i].expected) << "indexed: " << describe(cases[i]);

        const BlendPixelFunction blend = blend_pixel_function(mode);
        for (const Case& c : cases) {
            ColorAPremultiplied d((unsigned char)c.dst[0], (unsigned char)c.dst[1], (unsigned char)c.dst[2],
                                  (unsigned char)c.dst[3]);
            blend(&d,
                  ColorAPremultiplied((unsigned char)c.src[0], (unsigned char)c.src[1],
                                      (unsigned char)c.src[2], (unsigned char)c.src[3]),
                  c.opacity);
            EXPECT_EQ((Px{d.b, d.g, d.r, d.a}), c.expected) << "pixel: " << describe(c);
        }
    }
}

void fill_random(Image& image, unsigned seed, bool premultiplied)
{
    std::mt19937 rng(seed);
    unsigned char* p = image.GetPixels();
    for (int i = 0; i < image.GetPixelCount(); ++i, p += 4) {
        const int a = int(rng() % 256);
        // Every eighth pixel has alpha 0 or 255, the edges of the skeleton.
        const int alpha = (i % 8 == 0) ? 0 : (i % 8 == 1) ? 255 : a;
        for (int k = 0; k < 3; ++k)
            p[k] = (unsigned char)(premultiplied ? (alpha ? rng() % (alpha + 1) : 0) : rng() % 256);
        p[3] = (unsigned char)alpha;
    }
}

bool same_pixels(const Image& a, const Image& b)
{
    return std::equal(a.GetPixels(), a.GetPixels() + a.GetByteCount(), b.GetPixels());
}

} // namespace

TEST(ImageBlend, StandardPairsInThreeForms)
{
    check_three_forms(blend_cases::standard_cases());
}

TEST(ImageBlend, EdgesInThreeForms)
{
    check_three_forms(blend_cases::edge_cases());
}

// The whole-buffer form over a random layer equals the per-pixel form pixel by pixel, for every mode
// and any number of threads (also with colour bytes above their alpha, which the kernels accept).
TEST(ImageBlend, WholeBufferMatchesPerPixelForAnyThreadCount)
{
    const int w = 61, h = 37;
    for (bool premultiplied : {true, false}) {
        Image src(w, h), dst(w, h);
        fill_random(src, 1, premultiplied);
        fill_random(dst, 2, premultiplied);
        src.SetOpacity(0.73f);
        for (int mode = 0; mode < ColorMixMode::kCount; ++mode) {
            Image expected(dst);
            expected.CopyFrom(dst);
            const BlendPixelFunction blend = blend_pixel_function(mode);
            for (int i = 0; i < w * h; ++i)
                blend(expected.GetColors() + i, src.GetColors()[i], src.GetOpacity());
            for (int threads : {1, 3, 8}) {
                ThreadCount tc(threads);
                Image out(dst);
                out.CopyFrom(dst);
                out.Blend(&src, ColorMixMode::Enum(mode), BoundingBox<int>(0, 0, w - 1, h - 1));
                EXPECT_TRUE(same_pixels(out, expected)) << ColorMixMode::ToString(mode) << " " << threads;
            }
        }
    }
}

TEST(ImageBlend, BoxLimitsTheChangedPixels)
{
    Image src(5, 4), dst(5, 4);
    src.Fill(ColorAPremul(30, 60, 90, 128));
    dst.Fill(ColorAPremul(100, 50, 200, 255));
    for (int threads : {1, 2, 3, 8}) {
        ThreadCount tc(threads);
        Image out(dst);
        out.CopyFrom(dst);
        out.Blend(&src, ColorMixMode::NORMAL, BoundingBox<int>(1, 0, 3, 3));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const Px expected = (x >= 1 && x <= 3) ? Px{80, 85, 190, 255} : Px{100, 50, 200, 255};
                EXPECT_EQ(get_px(out, y * 5 + x), expected) << x << "," << y << " threads " << threads;
            }
        Image untouched(dst);
        untouched.CopyFrom(dst);
        untouched.Blend(&src, ColorMixMode::NORMAL, BoundingBox<int>(2, 1, 1, 2));
        EXPECT_TRUE(same_pixels(untouched, dst));
    }
}

// Boxes reaching outside, and sources smaller than the destination, are clipped to the pixels both
// images hold (the sanitizer build would report any access outside them).
TEST(ImageBlend, BoxesAndSourcesAreClippedToBothImages)
{
    Image src(5, 4), dst(5, 4);
    src.Fill(ColorAPremul(30, 60, 90, 128));
    dst.Fill(ColorAPremul(100, 50, 200, 255));
    Image whole(dst);
    whole.CopyFrom(dst);
    whole.Blend(&src, ColorMixMode::NORMAL, BoundingBox<int>(0, 0, 4, 3));
    Image outside(dst);
    outside.CopyFrom(dst);
    outside.Blend(&src, ColorMixMode::NORMAL, BoundingBox<int>(-100, -7, 400, 90));
    EXPECT_TRUE(same_pixels(outside, whole));

    // A smaller source is read in the destination's layout as far as its memory reaches: its six pixels
    // cover the first row of five and no further row.
    Image small(3, 2);
    small.Fill(ColorAPremul(30, 60, 90, 128));
    Image out(dst);
    out.CopyFrom(dst);
    out.Blend(&small, ColorMixMode::NORMAL, BoundingBox<int>(0, 0, 4, 3));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const Px expected = y == 0 ? Px{80, 85, 190, 255} : Px{100, 50, 200, 255};
            EXPECT_EQ(get_px(out, y * 5 + x), expected) << x << "," << y;
        }
    Image tiny(2, 1);
    tiny.Fill(ColorAPremul(30, 60, 90, 128));
    Image out2(dst);
    out2.CopyFrom(dst);
    out2.Blend(&tiny, ColorMixMode::NORMAL, BoundingBox<int>(0, 0, 4, 3));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(get_px(out2, i), (i < 2 ? Px{80, 85, 190, 255} : Px{100, 50, 200, 255})) << i;

    Image empty;
    out.Blend(&empty, ColorMixMode::NORMAL, BoundingBox<int>(0, 0, 4, 3));
    empty.Blend(&src, ColorMixMode::NORMAL, BoundingBox<int>(0, 0, 4, 3));
}

TEST(ImageBlend, ScaledPassTakesNearestSourcePixel)
{
    // Source at full size 8 x 6, destination reduced by 2 to 4 x 3.
    Image src(8, 6), dst(8, 6);
    for (int i = 0; i < 48; ++i)
        set_px(src, i, {i, i, i, 255});
    dst.SetSampleFactor(2.0f);
    ASSERT_EQ(dst.GetWidth(), 4);
    ASSERT_EQ(dst.GetHeight(), 3);
    for (int threads : {1, 3}) {
        ThreadCount tc(threads);
        dst.Fill(ColorAPremul(0, 0, 0, 0));
        dst.Blend(&src, ColorMixMode::NORMAL, BoundingBox<int>(0, 0, 3, 2));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const int s = (2 * y) * 8 + 2 * x;
                EXPECT_EQ(get_px(dst, y * 4 + x), (Px{s, s, s, 255})) << x << "," << y;
            }
        // Destination pixel (3, 2) is source pixel (6, 4).
        EXPECT_EQ(get_px(dst, 2 * 4 + 3), (Px{38, 38, 38, 255}));
    }

    // Factors 2.9 and 2.0 truncate alike: the same-scale pass, index y * W + x in both.
    Image a(8, 6), b(8, 6);
    for (int i = 0; i < 48; ++i)
        set_px(b, i, {i, i, i, 255});
    a.SetSampleFactor(2.9f);
    b.SetSampleFactor(2.0f);
    a.Blend(&b, ColorMixMode::NORMAL, BoundingBox<int>(0, 0, a.GetWidth() - 1, a.GetHeight() - 1));
    for (int i = 0; i < a.GetWidth() * a.GetHeight(); ++i)
        EXPECT_EQ(get_px(a, i), (Px{i, i, i, 255}));
}

TEST(ImageBlend, IndexedListsEachPixelOnceAndSkipsTheFirstEntryAndHoles)
{
    Image src(4, 2), dst(4, 2);
    src.Fill(ColorAPremul(30, 60, 90, 128));
    const ColorAPremul d(100, 50, 200, 255);
    dst.Fill(d);
    std::vector<int> list = {5, 0, -1, 3, -1, -1, 2, 7, 1, -1, 4};
    ImageOneFrame_PixelsIndicesIterator it(nullptr, list.data(), int(list.size()), 4, 2);
    dst.BlendIndexed(&src, ColorMixMode::NORMAL, &it);
    for (int i = 0; i < 8; ++i) {
        const bool listed = i == 0 || i == 1 || i == 2 || i == 3 || i == 4 || i == 7;
        EXPECT_EQ(get_px(dst, i), (listed ? Px{80, 85, 190, 255} : Px{100, 50, 200, 255})) << i;
    }

    // Indices outside either image are skipped; an empty list changes nothing.
    std::vector<int> bad = {0, 8, 1000000, -5, 6};
    ImageOneFrame_PixelsIndicesIterator badIt(nullptr, bad.data(), int(bad.size()), 4, 2);
    Image out(4, 2);
    out.Fill(d);
    out.BlendIndexed(&src, ColorMixMode::NORMAL, &badIt);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(get_px(out, i), (i == 6 ? Px{80, 85, 190, 255} : Px{100, 50, 200, 255})) << i;
    ImageOneFrame_PixelsIndicesIterator none(nullptr, bad.data(), 1, 4, 2);
    Image still(4, 2);
    still.Fill(d);
    still.BlendIndexed(&src, ColorMixMode::NORMAL, &none);
    still.BlendIndexed(&src, ColorMixMode::NORMAL, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(get_px(still, i), (Px{100, 50, 200, 255}));
}

// A stored mode outside 0..22 blends as NORMAL and says so once per call, in each calling form.
TEST(ImageBlend, ModeOutsideTheTablesBlendsAsNormalWithOneWarning)
{
    Image src(3, 2), dst(3, 2), normal(3, 2);
    src.Fill(ColorAPremul(30, 60, 90, 128));
    dst.Fill(ColorAPremul(100, 50, 200, 255));
    normal.Fill(ColorAPremul(100, 50, 200, 255));
    normal.Blend(&src, ColorMixMode::NORMAL, BoundingBox<int>(0, 0, 2, 1));
    std::vector<int> list = {0, 0, 1, 2, 3, 4, 5};
    ImageOneFrame_PixelsIndicesIterator it(nullptr, list.data(), int(list.size()), 3, 2);

    for (int mode : {99, 23, -1, 1 << 30}) {
        auto count_warnings = [](const std::string& text) {
            int n = 0;
            for (std::size_t p = text.find("WARNING: "); p != std::string::npos;
                 p = text.find("WARNING: ", p + 1))
                ++n;
            return n;
        };
        Image whole(dst);
        whole.CopyFrom(dst);
        testing::internal::CaptureStderr();
        whole.Blend(&src, ColorMixMode::Enum(mode), BoundingBox<int>(0, 0, 2, 1));
        EXPECT_EQ(count_warnings(testing::internal::GetCapturedStderr()), 1) << mode;
        EXPECT_TRUE(same_pixels(whole, normal)) << mode;

        Image indexed(dst);
        indexed.CopyFrom(dst);
        testing::internal::CaptureStderr();
        indexed.BlendIndexed(&src, ColorMixMode::Enum(mode), &it);
        EXPECT_EQ(count_warnings(testing::internal::GetCapturedStderr()), 1) << mode;
        EXPECT_TRUE(same_pixels(indexed, normal)) << mode;

        testing::internal::CaptureStderr();
        const BlendPixelFunction f = blend_pixel_function(mode);
        EXPECT_EQ(count_warnings(testing::internal::GetCapturedStderr()), 1) << mode;
        EXPECT_EQ(f, blend_pixel_function(ColorMixMode::NORMAL));
    }
}

// The whole-buffer kernels may take another route to the same bytes; a large random sample of pixel
// pairs at several opacities must give exactly what the per-pixel form gives.
TEST(ImageBlend, WholeBufferKernelsMatchPerPixelOnARandomSample)
{
    const int w = 256, h = 128;
    Image src(w, h), dst(w, h);
    fill_random(src, 11, true);
    fill_random(dst, 12, true);
    // The second half repeats pixel pairs in runs, where the kernels may reuse a result; runs of equal
    // sources over changing destinations (and the reverse) must not.
    for (int i = w * h / 2; i < w * h; ++i) {
        const int j = i - w * h / 2;
        src.GetColors()[i] = src.GetColors()[j / 3];
        dst.GetColors()[i] = dst.GetColors()[(j % 9 < 6) ? j / 3 : j / 2];
    }
    for (float opacity : {1.0f, 0.5f, 0.3137f, 0.0f}) {
        src.SetOpacity(opacity);
        for (int mode = 0; mode < ColorMixMode::kCount; ++mode) {
            Image expected(dst);
            expected.CopyFrom(dst);
            const BlendPixelFunction blend = blend_pixel_function(mode);
            for (int i = 0; i < w * h; ++i)
                blend(expected.GetColors() + i, src.GetColors()[i], opacity);
            Image out(dst);
            out.CopyFrom(dst);
            out.Blend(&src, ColorMixMode::Enum(mode), BoundingBox<int>(0, 0, w - 1, h - 1));
            int differing = 0;
            for (int i = 0; i < w * h; ++i)
                differing += out.GetColors()[i] != expected.GetColors()[i];
            EXPECT_EQ(differing, 0) << ColorMixMode::ToString(mode) << " at opacity " << opacity;
        }
    }
}
