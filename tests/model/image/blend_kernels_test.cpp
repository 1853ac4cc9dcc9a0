// The whole-buffer blends run four (SSE4.1) or eight (AVX2) pixels per step in SIMD
// registers; the per-pixel form is the plain one-pixel arithmetic. These tests hold the two to the same bytes
// for every mode: on large random images (odd widths, boxes off the four-pixel grid, every alpha, bytes above
// their alpha), on every pair of channel bytes at chosen alphas, and for the HSV conversions on every colour.

#include "model/image/blend_kernels_simd.h"
#include "model/image/blend_pixel.h"
#include "model/image/image.h"
#include "model/image/image_blend.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ThreadCount {
    explicit ThreadCount(int n) : mOld(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(mOld); }
    int mOld;
};

std::uint32_t word_at(const Image& image, std::int64_t i)
{
    std::uint32_t w;
    std::memcpy(&w, image.GetPixels() + i * 4, 4);
    return w;
}

std::string bytes(std::uint32_t w)
{
    std::ostringstream os;
    os << "(" << (w & 0xFF) << "," << ((w >> 8) & 0xFF) << "," << ((w >> 16) & 0xFF) << "," << (w >> 24)
       << ")";
    return os.str();
}

// Blends with the per-pixel form: destination pixel (x, y) of box with source pixel (f x, f y).
void blend_per_pixel(Image& dst, const Image& src, int mode, const BoundingBox<int>& box, int f,
                     float opacity)
{
    const BlendPixelFunction blend = blend_pixel_function(mode);
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            blend(dst.GetColors() + std::int64_t(y) * dst.GetWidth() + x,
                  src.GetColors()[std::int64_t(f) * y * src.GetWidth() + std::int64_t(f) * x], opacity);
}

// Runs the whole-buffer form and the per-pixel form from the same destination and reports the first
// differing pixels.
void expect_same_as_per_pixel(const Image& original, const Image& src, int mode, const BoundingBox<int>& box,
                              int threads, const std::string& what)
{
    const int f =
        int(original.GetSampleFactor()) == int(src.GetSampleFactor()) ? 1 : int(original.GetSampleFactor());
    Image expected(original);
    expected.CopyFrom(original);
    blend_per_pixel(expected, src, mode, box, f, src.GetOpacity());
    // The eight-pixel kernels where the processor has them, and the four-pixel ones.
    for (int lanes : {8, 4}) {
        set_blend_kernel_lanes_limit(lanes);
        if (blend_kernel_lanes() == lanes) {
            Image out(original);
            out.CopyFrom(original);
            {
                ThreadCount tc(threads);
                out.Blend(&src, ColorMixMode::Enum(mode), box);
            }
            const std::string kernels = std::to_string(lanes) + "-lane";
            int reported = 0, differing = 0;
            for (std::int64_t i = 0; i < original.GetPixelCount(); ++i) {
                const std::uint32_t a = word_at(out, i), b = word_at(expected, i);
                if (a == b)
                    continue;
                ++differing;
                if (reported++ < 4) {
                    const int x = int(i % original.GetWidth()), y = int(i / original.GetWidth());
                    ADD_FAILURE() << ColorMixMode::ToString(mode) << " " << what << " " << kernels
                                  << " o=" << src.GetOpacity() << " pixel (" << x << "," << y << ") dst "
                                  << bytes(word_at(original, i)) << " src "
                                  << bytes(word_at(src, std::int64_t(f) * y * src.GetWidth() +
                                                            std::int64_t(f) * x))
                                  << ": whole-buffer " << bytes(a) << ", per-pixel " << bytes(b);
                }
            }
            EXPECT_EQ(differing, 0) << ColorMixMode::ToString(mode) << " " << what << " " << kernels;
        }
    }
    set_blend_kernel_lanes_limit(8);
}

// Random pixels in stretches of different kinds: premultiplied, any bytes (colour above alpha), alpha
// at its edges (0, 1, 254, 255), and runs of repeated pixels.
void fill_mixed(Image& image, unsigned seed)
{
    std::mt19937 rng(seed);
    const int n = image.GetPixelCount();
    unsigned char* p = image.GetPixels();
    std::uint32_t previous = 0;
    for (int i = 0; i < n; ++i, p += 4) {
        const int kind = (i / 97) % 5;
        int a = int(rng() % 256);
        if (kind == 2 || rng() % 8 == 0) {
            static const int edges[] = {0, 1, 254, 255};
            a = edges[rng() % 4];
        }
        if (kind == 4 && i > 0 && rng() % 4 != 0) {
            std::memcpy(p, &previous, 4);
            continue;
        }
        for (int k = 0; k < 3; ++k)
            p[k] = (unsigned char)(kind == 1 ? rng() % 256 : (a ? rng() % (a + 1) : 0));
        p[3] = (unsigned char)a;
        std::memcpy(&previous, p, 4);
    }
}

// 0.98 and 0.9125 have no integer form of the opacity step (the rows scale in float there), the
// others do; 0.666 has one only with a bias other than 2^14 (NORMAL takes 32-bit lanes there).
const float kOpacities[] = {1.0f,    0.8f, 0.3137f, 0.0039f, 0.98f,
                            0.9125f, 0.0f, 1.7f,    -0.25f,  std::numeric_limits<float>::quiet_NaN(),
                            0.666f};

} // namespace

TEST(BlendKernels, EveryModeMatchesThePerPixelFormOnLargeRandomImages)
{
    const int w = 1037, h = 29;
    Image src(w, h), dst(w, h);
    fill_mixed(src, 21);
    fill_mixed(dst, 22);
    // Equal pairs in runs, and equal sources over changing destinations, where a kernel might reuse a
    // result it must not.
    for (int i = 0; i < w; ++i) {
        src.GetColors()[i] = src.GetColors()[(i / 7) * 7];
        dst.GetColors()[i] = dst.GetColors()[(i % 21 < 14) ? (i / 7) * 7 : i];
    }
    for (int mode = 0; mode < ColorMixMode::kCount; ++mode)
        for (int k = 0; k < int(std::size(kOpacities)); ++k) {
            src.SetOpacity(kOpacities[k]);
            expect_same_as_per_pixel(dst, src, mode, BoundingBox<int>(0, 0, w - 1, h - 1), 1 + k % 4,
                                     "whole image");
        }
}

TEST(BlendKernels, BoxesOffTheFourPixelGridMatchThePerPixelForm)
{
    const int w = 45, h = 12;
    Image src(w, h), dst(w, h);
    fill_mixed(src, 31);
    fill_mixed(dst, 32);
    const BoundingBox<int> boxes[] = {{3, 1, 40, 10}, {1, 1, 1, 1},  {5, 0, 6, 11},  {2, 3, 4, 3},
                                      {0, 2, 8, 5},   {7, 4, 14, 9}, {41, 0, 44, 11}};
    for (int mode = 0; mode < ColorMixMode::kCount; ++mode)
        for (float opacity : {1.0f, 0.55f}) {
            src.SetOpacity(opacity);
            for (const BoundingBox<int>& b : boxes) {
                std::ostringstream what;
                what << "box (" << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1 << ")";
                expect_same_as_per_pixel(dst, src, mode, b, 3, what.str());
            }
        }
}

TEST(BlendKernels, ScaledPassMatchesThePerPixelFormAtTheSampledPixels)
{
    const int w = 67, h = 19;
    Image src(w, h);
    fill_mixed(src, 41);
    for (float factor : {2.0f, 3.0f}) {
        Image dst(w, h);
        dst.SetSampleFactor(factor);
        fill_mixed(dst, 42);
        for (int mode = 0; mode < ColorMixMode::kCount; ++mode)
            for (float opacity : {1.0f, 0.6f}) {
                src.SetOpacity(opacity);
                expect_same_as_per_pixel(dst, src, mode,
                                         BoundingBox<int>(0, 0, dst.GetWidth() - 1, dst.GetHeight() - 1), 2,
                                         "factor " + std::to_string(int(factor)));
                expect_same_as_per_pixel(dst, src, mode,
                                         BoundingBox<int>(1, 1, dst.GetWidth() - 2, dst.GetHeight() - 1), 1,
                                         "inner box, factor " + std::to_string(int(factor)));
            }
    }
}

// Every pair (s, d) of channel bytes, in each of the three channels, at alphas around the branch
// boundaries of the formulas (s = Sa, 2 s = Sa, 4 d = Da, d = Da, ...) that random images rarely hit.
TEST(BlendKernels, EveryChannelPairAtChosenAlphasMatchesThePerPixelForm)
{
    const int sourceAlphas[] = {1, 2, 128, 129, 255};
    const int destinationAlphas[] = {1, 100, 200, 255};
    Image src(256, 256), dst(256, 256);
    src.SetOpacity(1.0f);
    for (int sa : sourceAlphas)
        for (int da : destinationAlphas) {
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    unsigned char* s = src.GetPixels() + (y * 256 + x) * 4;
                    unsigned char* d = dst.GetPixels() + (y * 256 + x) * 4;
                    s[0] = (unsigned char)x, s[1] = (unsigned char)(255 - x), s[2] = (unsigned char)x;
                    d[0] = (unsigned char)y, d[1] = (unsigned char)y, d[2] = (unsigned char)(255 - y);
                    s[3] = (unsigned char)sa, d[3] = (unsigned char)da;
                }
            for (int mode = 0; mode < ColorMixMode::kCount; ++mode)
                expect_same_as_per_pixel(dst, src, mode, BoundingBox<int>(0, 0, 255, 255), 2,
                                         "sa " + std::to_string(sa) + " da " + std::to_string(da));
        }
}

// The four-lane HSV conversions against the scalar ones, bit for bit, for every 8-bit colour: RGB to
// HSV, back to RGB, and back to RGB from a triple mixed of two colours as the non-separable modes do.
TEST(BlendKernels, FourLaneHsvConversionsEqualTheScalarOnesForEveryColour)
{
    int failures = 0;
    for (int base = 0; base < (1 << 24) && failures < 5; base += 4) {
        alignas(16) float r[4], g[4], b[4];
        for (int l = 0; l < 4; ++l) {
            const int c = base + l;
            r[l] = float(c >> 16), g[l] = float((c >> 8) & 0xFF), b[l] = float(c & 0xFF);
        }
        const auto q = blend_simd_sse41::rgb_to_hsv(_mm_load_ps(r), _mm_load_ps(g), _mm_load_ps(b));
        // Hue of this colour with saturation and value of other ones.
        auto mixed = q;
        mixed.s = _mm_shuffle_ps(q.s, q.s, _MM_SHUFFLE(0, 3, 2, 1));
        mixed.v = _mm_shuffle_ps(q.v, q.v, _MM_SHUFFLE(1, 0, 3, 2));
        alignas(16) float h[4], s[4], v[4], back[3][4], mix[3][4];
        _mm_store_ps(h, q.h), _mm_store_ps(s, q.s), _mm_store_ps(v, q.v);
        __m128 br, bg, bb, mr, mg, mb;
        blend_simd_sse41::hsv_to_rgb(q, br, bg, bb);
        blend_simd_sse41::hsv_to_rgb(mixed, mr, mg, mb);
        _mm_store_ps(back[0], br), _mm_store_ps(back[1], bg), _mm_store_ps(back[2], bb);
        _mm_store_ps(mix[0], mr), _mm_store_ps(mix[1], mg), _mm_store_ps(mix[2], mb);
        for (int l = 0; l < 4; ++l) {
            float eh, es, ev;
            color_models_detail::rgb_bytes_to_hsv((unsigned char)r[l], (unsigned char)g[l],
                                                  (unsigned char)b[l], eh, es, ev);
            unsigned char e[3] = {0, 0, 0}, m[3] = {0, 0, 0};
            color_models_detail::hsv_to_rgb_bytes(eh, es, ev, e[0], e[1], e[2]);
            float sh, ms, sv, vh, vs, mv;
            const int sLane = (l + 1) % 4, vLane = (l + 2) % 4;
            color_models_detail::rgb_bytes_to_hsv((unsigned char)r[sLane], (unsigned char)g[sLane],
                                                  (unsigned char)b[sLane], sh, ms, sv);
            color_models_detail::rgb_bytes_to_hsv((unsigned char)r[vLane], (unsigned char)g[vLane],
                                                  (unsigned char)b[vLane], vh, vs, mv);
            color_models_detail::hsv_to_rgb_bytes(eh, ms, mv, m[0], m[1], m[2]);
            const bool same = std::memcmp(&h[l], &eh, 4) == 0 && std::memcmp(&s[l], &es, 4) == 0 &&
                              std::memcmp(&v[l], &ev, 4) == 0 && back[0][l] == e[0] && back[1][l] == e[1] &&
                              back[2][l] == e[2] && mix[0][l] == m[0] && mix[1][l] == m[1] &&
                              mix[2][l] == m[2];
            if (!same && failures++ < 5)
                ADD_FAILURE() << "colour " << r[l] << "," << g[l] << "," << b[l] << ": four-lane hsv " << h[l]
                              << " " << s[l] << " " << v[l] << " back " << back[0][l] << "," << back[1][l]
                              << "," << back[2][l] << " mixed " << mix[0][l] << "," << mix[1][l] << ","
                              << mix[2][l] << "; scalar " << eh << " " << es << " " << ev << " back "
                              << int(e[0]) << "," << int(e[1]) << "," << int(e[2]) << " mixed " << int(m[0])
                              << "," << int(m[1]) << "," << int(m[2]);
        }
    }
    EXPECT_EQ(failures, 0);
}

// The eight-lane conversions, built here for their instruction set as the kernels' unit builds them. Each
// computes a batch of colours: their HSV, back to RGB, and back to RGB from the hue of lane l with the
// saturation of lane l + 1 and the value of lane l + 2 (modulo the lane count).
struct HsvBatch {
    float r[8], g[8], b[8];
    float h[8], s[8], v[8], back[3][8], mix[3][8];
};

// The eight-lane build takes AVX2 alone, as image_blend_avx2.cpp does.
#undef TAVRINE_BLEND_SIMD_NS
#pragma GCC push_options
#pragma GCC target("avx2")
#define TAVRINE_BLEND_SIMD_NS blend_test_avx2
#define TAVRINE_BLEND_AVX2
#include "model/image/blend_kernels_simd.h"

namespace {

void hsv_batch_eight_lanes(HsvBatch& t)
{
    using namespace blend_test_avx2;
    const auto q = rgb_to_hsv(_mm256_loadu_ps(t.r), _mm256_loadu_ps(t.g), _mm256_loadu_ps(t.b));
    _mm256_storeu_ps(t.h, q.h), _mm256_storeu_ps(t.s, q.s), _mm256_storeu_ps(t.v, q.v);
    float s[8], v[8];
    for (int l = 0; l < 8; ++l)
        s[l] = t.s[(l + 1) % 8], v[l] = t.v[(l + 2) % 8];
    auto mixed = q;
    mixed.s = _mm256_loadu_ps(s), mixed.v = _mm256_loadu_ps(v);
    __m256 br, bg, bb, mr, mg, mb;
    hsv_to_rgb(q, br, bg, bb);
    hsv_to_rgb(mixed, mr, mg, mb);
    _mm256_storeu_ps(t.back[0], br), _mm256_storeu_ps(t.back[1], bg), _mm256_storeu_ps(t.back[2], bb);
    _mm256_storeu_ps(t.mix[0], mr), _mm256_storeu_ps(t.mix[1], mg), _mm256_storeu_ps(t.mix[2], mb);
}

} // namespace

#pragma GCC pop_options

namespace {

// Every 8-bit colour through a batch function of n lanes, against the scalar conversions.
int hsv_batch_failures(void (*batch)(HsvBatch&), int n, const char* kernels)
{
    int failures = 0;
    HsvBatch t{};
    for (int base = 0; base < (1 << 24) && failures < 5; base += n) {
        for (int l = 0; l < n; ++l) {
            const int c = base + l;
            t.r[l] = float(c >> 16), t.g[l] = float((c >> 8) & 0xFF), t.b[l] = float(c & 0xFF);
        }
        batch(t);
        for (int l = 0; l < n; ++l) {
            const auto byte = [&](int lane, unsigned char& r, unsigned char& g, unsigned char& b) {
                r = (unsigned char)t.r[lane], g = (unsigned char)t.g[lane], b = (unsigned char)t.b[lane];
            };
            unsigned char r, g, b;
            float eh, es, ev, sh, ms, sv, vh, vs, mv;
            byte(l, r, g, b);
            color_models_detail::rgb_bytes_to_hsv(r, g, b, eh, es, ev);
            byte((l + 1) % n, r, g, b);
            color_models_detail::rgb_bytes_to_hsv(r, g, b, sh, ms, sv);
            byte((l + 2) % n, r, g, b);
            color_models_detail::rgb_bytes_to_hsv(r, g, b, vh, vs, mv);
            unsigned char e[3] = {0, 0, 0}, m[3] = {0, 0, 0};
            color_models_detail::hsv_to_rgb_bytes(eh, es, ev, e[0], e[1], e[2]);
            color_models_detail::hsv_to_rgb_bytes(eh, ms, mv, m[0], m[1], m[2]);
            bool same = std::memcmp(&t.h[l], &eh, 4) == 0 && std::memcmp(&t.s[l], &es, 4) == 0 &&
                        std::memcmp(&t.v[l], &ev, 4) == 0;
            for (int k = 0; k < 3; ++k)
                same = same && t.back[k][l] == e[k] && t.mix[k][l] == m[k];
            if (!same && failures++ < 5)
                ADD_FAILURE() << "colour " << t.r[l] << "," << t.g[l] << "," << t.b[l] << ": " << kernels
                              << " hsv " << t.h[l] << " " << t.s[l] << " " << t.v[l] << " back "
                              << t.back[0][l] << "," << t.back[1][l] << "," << t.back[2][l] << " mixed "
                              << t.mix[0][l] << "," << t.mix[1][l] << "," << t.mix[2][l] << "; scalar " << eh
                              << " " << es << " " << ev << " back " << int(e[0]) << "," << int(e[1]) << ","
                              << int(e[2]) << " mixed " << int(m[0]) << "," << int(m[1]) << "," << int(m[2]);
        }
    }
    return failures;
}

} // namespace

TEST(BlendKernels, EightLaneHsvConversionsEqualTheScalarOnesForEveryColour)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    EXPECT_EQ(hsv_batch_failures(&hsv_batch_eight_lanes, 8, "eight-lane"), 0);
}

// The HSV kernels take x / 255 of a whole number 0..255 without the divider; it must be the division's
// float (and so the scalar conversion's) for every one.
TEST(BlendKernels, FractionOf255EqualsTheDivisionForEveryByte)
{
    for (int x = 0; x < 256; ++x) {
        const float expected = float(double(x) * 0.00392156862745098);
        const float division = float(x) / 255.0f;
        const float lanes = _mm_cvtss_f32(blend_simd_sse41::exact_fraction_of_255(_mm_set1_ps(float(x))));
        ASSERT_EQ(std::memcmp(&expected, &division, 4), 0) << x;
        ASSERT_EQ(std::memcmp(&lanes, &division, 4), 0) << x << ": " << lanes << " vs " << division;
    }
}

// The HSV composite drops the lower clamp of d (1 - a c) + p: the weight is never negative.
TEST(BlendKernels, CompositeWeightIsNeverNegativeForEveryAlphaByte)
{
    for (int a = 0; a < 256; ++a)
        ASSERT_GE(1.0f - float(a) * blend_detail::kC, 0.0f) << a;
}

// NORMAL scales its word lanes with one rounding multiply where the opacity's integer form has the
// bias 2^14: that multiply must be (b m + 2^14) >> 15 for every byte b and multiplier m.
TEST(BlendKernels, RoundingMultiplyIsTheFixedPointOpacityStepForEveryByteAndMultiplier)
{
    for (int m = 0; m < 32768; ++m)
        for (int b0 = 0; b0 < 256; b0 += 8) {
            const __m128i w = _mm_setr_epi16(short(b0), short(b0 + 1), short(b0 + 2), short(b0 + 3),
                                             short(b0 + 4), short(b0 + 5), short(b0 + 6), short(b0 + 7));
            alignas(16) std::uint16_t out[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(out),
                            blend_simd_sse41::mulhrs16(w, _mm_set1_epi16(short(m))));
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(int(out[i]), ((b0 + i) * m + 16384) >> 15) << "b " << b0 + i << " m " << m;
        }
}

// NORMAL on words caps colour words at the alpha word but leaves the alpha word itself uncapped: it never
// passes 255 for any pair of alpha bytes.
TEST(BlendKernels, IntegerNormalAlphaStaysAByteForEveryAlphaPair)
{
    for (int sa = 0; sa < 256; ++sa)
        for (int da = 0; da < 256; ++da)
            ASSERT_LE(sa + (da * (255 - sa) + 127) / 255, 255) << "Sa " << sa << " Da " << da;
}

// The integer NORMAL kernel rests on two identities over all bytes: the per-pixel form's rounded
// channel g(d k + s) (k = 1 - c Sa) is s + (d (255 - Sa) + 127) / 255, and y / 255 is
// (y * 0x8081) >> 23 for every 16-bit y.
TEST(BlendKernels, IntegerNormalEqualsTheFloatSkeletonOnEveryByteTriple)
{
    long failures = 0;
    for (int sa = 0; sa < 256; ++sa) {
        blend_detail::Terms t{};
        t.Sa = float(sa);
        t.as = blend_detail::kC * t.Sa;
        t.k = 1.0f - t.as;
        for (int d = 0; d < 256; ++d)
            for (int s = 0; s < 256; ++s) {
                const float F = blend_detail::channel_formula<ColorMixMode::NORMAL>(float(s), float(d), t);
                const int expected = F > 0.0f ? int(double(F) + 0.5) : 0; // store_channel before the clamp
                const int integer = s + (d * (255 - sa) + 127) / 255;
                if (expected != integer && failures++ < 5)
                    ADD_FAILURE() << "s " << s << " d " << d << " Sa " << sa << ": " << expected << " vs "
                                  << integer;
            }
    }
    EXPECT_EQ(failures, 0);
    for (std::uint32_t y = 0; y < 65536; ++y)
        ASSERT_EQ(((y * 0x8081u) >> 16) >> 7, y / 255) << y;
}

// The integer ADDITIVE kernel is min(d + s, alpha byte) per channel. For every pair of alpha bytes, at
// full opacity and at 0.8, channel pairs whose sum falls on, just below and just above the new alpha
// byte (where the cap takes over), and sums far past 255, must give the per-pixel form's bytes.
TEST(BlendKernels, AdditiveAroundTheAlphaCapMatchesThePerPixelFormForEveryAlphaPair)
{
    Image src(256, 256), dst(256, 256);
    for (const float opacity : {1.0f, 0.8f}) {
        src.SetOpacity(opacity);
        for (const int offset : {-1, 0, 1, 200}) {
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    unsigned char* s = src.GetPixels() + (y * 256 + x) * 4;
                    unsigned char* d = dst.GetPixels() + (y * 256 + x) * 4;
                    const int sa = x, da = y;
                    const int alpha = sa + (da * (255 - sa) + 127) / 255;
                    s[3] = (unsigned char)sa, d[3] = (unsigned char)da;
                    // Sums alpha + offset split three ways between source and destination.
                    const int sum = std::min(std::max(alpha + offset, 0), 510);
                    for (int k = 0; k < 3; ++k) {
                        const int sc = std::min(sum * (k + 1) / 4, 255);
                        s[k] = (unsigned char)sc;
                        d[k] = (unsigned char)std::min(sum - sc, 255);
                    }
                }
            expect_same_as_per_pixel(dst, src, ColorMixMode::ADDITIVE, BoundingBox<int>(0, 0, 255, 255), 2,
                                     "offset " + std::to_string(offset));
        }
    }
}
