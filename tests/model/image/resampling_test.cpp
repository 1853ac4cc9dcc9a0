#include "model/image/resampling.h"

#include "core/affine_transform.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const AffineMatrix kIdentity = {1, 0, 0, 1, 0, 0};

} // namespace

TEST(SplitOutsideBox, Bands)
{
    const BoundingBox<int> outer(0, 0, 9, 9);
    for (const auto& band : split_outside_box(outer, outer))
        EXPECT_TRUE(band.IsEmpty());

    const auto corner = split_outside_box(BoundingBox<int>(0, 0, 3, 3), outer);
    ASSERT_EQ(corner.size(), 4u);
    EXPECT_TRUE(corner[0].IsEmpty());
    EXPECT_TRUE(corner[1].IsEmpty());
    EXPECT_EQ(corner[2], BoundingBox<int>(4, 0, 9, 3));
    EXPECT_EQ(corner[3], BoundingBox<int>(0, 4, 9, 9));

    // An inner box inside the outer one: the bands cover the rest exactly once.
    const BoundingBox<int> inner(2, 3, 6, 7);
    std::vector<int> hits(100, 0);
    for (const auto& band : split_outside_box(inner, outer))
        for (int y = band.y0; y <= band.y1; ++y)
            for (int x = band.x0; x <= band.x1; ++x)
                ++hits[y * 10 + x];
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(hits[y * 10 + x], inner.Contains(x, y) ? 0 : 1) << x << "," << y;
}

TEST(ResampleBilinear, ByteAndRgbaTruncateAndRepeatTheLastColumn)
{
    // 0 and 255 half-way give 127; going up, the last source column is repeated, not faded.
    const unsigned char src[2] = {0, 255};
    std::vector<unsigned char> dst(4, 9);
    resample_bilinear_u8(src, dst.data(), 2, 1, 4, 1, 0, 0, 0, 0, false, false);
    EXPECT_EQ(dst, (std::vector<unsigned char>{0, 127, 255, 255}));

    const unsigned char rgba[8] = {0, 10, 100, 255, 255, 30, 0, 255};
    std::vector<unsigned char> out(16, 0);
    resample_bilinear_rgba8(rgba, out.data(), 2, 1, 4, 1, 0, 0, 0, 0, false, false);
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + 4, out.begin() + 8),
              (std::vector<unsigned char>{127, 20, 50, 255}));
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + 12, out.end()),
              (std::vector<unsigned char>{255, 30, 0, 255}));

    const std::int32_t ints[2] = {-10, 11};
    std::vector<std::int32_t> io(4, 0);
    resample_bilinear_int32(ints, io.data(), 2, 1, 4, 1, 0, 0, 0, 0, false, false);
    EXPECT_EQ(io, (std::vector<std::int32_t>{-10, 0, 11, 11}));
}

TEST(ResampleBilinear, PlacementClippingAndMirroring)
{
    // A 4 x 1 ramp scaled to 8 x 2 at offset (-3, 1) into a 4 x 2 target: only the inside part is written,
    // and the first written column samples at 3 * scale_x, not at 0.
    const float ramp[4] = {0, 10, 20, 30};
    std::vector<float> target(8, -1.0f);
    resample_bilinear_float(ramp, target.data(), 4, 1, 8, 2, -3, 1, 4, 2, false, false);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(target[x], -1.0f) << x;
    EXPECT_FLOAT_EQ(target[4 + 0], 15.0f);
    EXPECT_FLOAT_EQ(target[4 + 1], 20.0f);
    EXPECT_FLOAT_EQ(target[4 + 3], 30.0f);

    // Mirroring a copy of equal size reverses its columns exactly.
    std::vector<float> mirrored(4, 0.0f);
    resample_bilinear_float(ramp, mirrored.data(), 4, 1, 4, 1, 0, 0, 0, 0, true, false);
    EXPECT_EQ(mirrored, (std::vector<float>{30, 20, 10, 0}));

    // A rectangle entirely outside writes nothing.
    std::vector<float> untouched(4, -2.0f);
    resample_bilinear_float(ramp, untouched.data(), 4, 1, 4, 1, 4, 0, 4, 1, false, false);
    EXPECT_EQ(untouched, std::vector<float>(4, -2.0f));

    // A 1 x 1 source gives every element its value.
    const float one = 7.0f;
    std::vector<float> spread(15, 0.0f);
    resample_bilinear_float(&one, spread.data(), 1, 1, 5, 3, 0, 0, 0, 0, false, true);
    for (float v : spread)
        EXPECT_FLOAT_EQ(v, 7.0f);
}

TEST(TransformImage, IdentityTranslationAndSingularMatrix)
{
    const float src[6] = {1, 2, 3, 4, 5, 6}; // 3 x 2
    std::vector<float> dst(4 * 3, -1.0f);
    transform_image<float>(dst.data(), 4, 3, 4 * 4, src, 3, 2, 3 * 4, kIdentity);
    EXPECT_EQ(dst, (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0}));

    // A singular matrix behaves as the identity.
    std::vector<float> singular(4 * 3, -1.0f);
    transform_image<float>(singular.data(), 4, 3, 4 * 4, src, 3, 2, 3 * 4, AffineMatrix{0, 0, 0, 0, 5, 5});
    EXPECT_EQ(singular, dst);

    // +0.5 in x: column 0 reads -0.5 (outside), the column right of the source fades into the zeros.
    std::vector<float> shifted(4 * 2, -1.0f);
    transform_image<float>(shifted.data(), 4, 2, 4 * 4, src, 3, 2, 3 * 4, AffineMatrix{1, 0, 0, 1, 0.5, 0});
    EXPECT_EQ(shifted[0], 0.0f);
    EXPECT_FLOAT_EQ(shifted[1], 1.5f);
    EXPECT_FLOAT_EQ(shifted[3], 1.5f); // half of the last column's 3
    EXPECT_FLOAT_EQ(shifted[4 + 3], 3.0f);
}

TEST(TransformImage, RotationOfColorsAndBytes)
{
    // 3 x 2 source rotated by 90 degrees: (x, y) -> (2 - y, x); integer positions sample exactly.
    std::vector<ColorA<unsigned char>> src;
    for (int i = 0; i < 6; ++i)
        src.emplace_back(i, 10 * i, 100 + i, 255);
    std::vector<ColorA<unsigned char>> dst(2 * 3);
    transform_image<ColorA<unsigned char>>(dst.data(), 2, 3, 2 * 4, src.data(), 3, 2, 3 * 4,
                                           AffineMatrix{0, 1, -1, 0, 2, 0});
    // Destination (X, Y) reads source (Y, 2 - X): X = 1 reads the last row, which fades (no lower one).
    EXPECT_EQ(dst[0 * 2 + 0], ColorA<unsigned char>());
    EXPECT_EQ(dst[2 * 2 + 1], ColorA<unsigned char>(5, 50, 105, 255));
    EXPECT_EQ(dst[1 * 2 + 1], ColorA<unsigned char>(4, 40, 104, 255));

    const std::uint8_t bytes[4] = {0, 255, 100, 50};
    std::vector<std::uint8_t> out(4, 1);
    transform_image<std::uint8_t>(out.data(), 2, 2, 2, bytes, 2, 2, 2, kIdentity);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 255, 100, 50}));

    const std::int32_t ints[2] = {-8, 8};
    std::vector<std::int32_t> io(2, 0);
    transform_image<std::int32_t>(io.data(), 2, 1, 8, ints, 2, 1, 8, AffineMatrix{1, 0, 0, 1, -0.5, 0});
    EXPECT_EQ(io[0], 0); // (-8 + 8) / 2, truncated
    EXPECT_EQ(io[1], 4); // fades into the zero extension
}

TEST(TransformImage, SameBytesWithOneThreadAndATeam)
{
    // Large enough to be split into rows among threads; turned, scaled and moved.
    const int w = 640, h = 480;
    std::vector<ColorA<unsigned char>> src(std::size_t(w) * h);
    for (int i = 0; i < w * h; ++i)
        src[std::size_t(i)] = ColorA<unsigned char>(i & 255, (i >> 3) & 255, (i >> 7) & 255, 255);
    const double a = 0.37, s = 1.3;
    const AffineMatrix m{s * std::cos(a), s * std::sin(a), -s * std::sin(a), s * std::cos(a), 120.5, -40.25};
    const int old = omp_get_max_threads();
    omp_set_num_threads(1);
    auto one = transform_image_new<ColorA<unsigned char>>(src.data(), w, h, w * 4, m);
    omp_set_num_threads(4);
    auto team = transform_image_new<ColorA<unsigned char>>(src.data(), w, h, w * 4, m);
    omp_set_num_threads(old);
    EXPECT_EQ(std::memcmp(one.get(), team.get(), std::size_t(w) * h * 4), 0);
    // The rotated picture covers the middle of the destination.
    EXPECT_EQ(one[std::size_t(h / 2) * w + w / 2].a, 255);
}

TEST(TransformImage, NewBufferAndItsLimits)
{
    const float src[4] = {1, 2, 3, 4};
    auto copy = transform_image_new<float>(src, 2, 2, 2 * 4, kIdentity);
    EXPECT_EQ(std::vector<float>(copy.get(), copy.get() + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_THROW(transform_image_new<float>(src, 2, 2, 4, kIdentity), std::invalid_argument);
    EXPECT_THROW(transform_image_new<float>(src, 1, 1 << 29, 4, kIdentity), std::bad_array_new_length);
    auto empty = transform_image_new<std::uint8_t>(nullptr, 0, 0, 0, kIdentity);
    EXPECT_NE(empty, nullptr);
}

TEST(MakeQTransform, KindBits)
{
    const AffineTransform identity;
    EXPECT_EQ(make_qtransform(identity, identity).kind, 0);

    const AffineTransform rotated(90, 1, 1, 1, 1, 0, 0);
    const AffineMatrixInfo r = make_qtransform(rotated, identity);
    EXPECT_EQ(r.kind, 2);
    EXPECT_NEAR(r.m11, 0.0, 1e-12);
    EXPECT_NEAR(r.m12, 1.0, 1e-12);
    EXPECT_EQ(r.rotation, 90.0);

    const AffineTransform flipped(30, 2, 2, -1, 1, 5, 0);
    const AffineMatrixInfo f = make_qtransform(identity, flipped);
    EXPECT_EQ(f.kind & 8, 8);
    EXPECT_EQ(f.flip_x, -1.0);
    EXPECT_EQ(f.kind, 1 | 2 | 4 | 8);
}
