/*
 * Blends one pixel per case from the shared case lists and compares all four bytes exactly. Each
 * case goes from numbers to a pixel, through the blend its mode selects, and back to numbers.
 */
#include "blend_cases.h"

#include "model/image/blend_pixel.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using blend_cases::Case;
using blend_cases::Px;

ColorAPremultiplied to_color(const Px& p)
{
    return ColorAPremultiplied((unsigned char)p[0], (unsigned char)p[1], (unsigned char)p[2],
                               (unsigned char)p[3]);
}

// Px holds blue first; reading red first would swap two channels in the comparison.
Px to_px(const ColorAPremultiplied& c)
{
    return {c.b, c.g, c.r, c.a};
}

template <int M> void blend_one(ColorAPremultiplied* d, ColorAPremultiplied s, float o)
{
    BlendPixel<M>(d, s, o);
}

// BlendPixel takes the mode as a template argument, so the fold compares the run-time mode with
// every index and runs the one match. A mode outside the sequence leaves the destination
// unchanged.
template <int... Ms>
void blend_by_mode(std::integer_sequence<int, Ms...>, int mode, ColorAPremultiplied* d, ColorAPremultiplied s,
                   float o)
{
    ((mode == Ms ? blend_one<Ms>(d, s, o) : void()), ...);
}

std::string describe(const Case& c)
{
    std::ostringstream os;
    os << ColorMixMode::ToString(c.mode) << " dst(" << c.dst[0] << "," << c.dst[1] << "," << c.dst[2] << ","
       << c.dst[3] << ") src(" << c.src[0] << "," << c.src[1] << "," << c.src[2] << "," << c.src[3]
       << ") o=" << c.opacity;
    return os.str();
}

void check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        ColorAPremultiplied d = to_color(c.dst);
        blend_by_mode(std::make_integer_sequence<int, ColorMixMode::kCount>(), c.mode, &d, to_color(c.src),
                      c.opacity);
        EXPECT_EQ(to_px(d), c.expected) << describe(c);
    }
}

} // namespace

TEST(BlendPixel, StandardPairsPerMode)
{
    check(blend_cases::standard_cases());
}

TEST(BlendPixel, EdgesAndBranchBoundaries)
{
    check(blend_cases::edge_cases());
}

TEST(BlendPixel, ReciprocalTableEqualsTheDivision)
{
    // The volatiles keep the division at run time. Alpha 0 is left out, having no finite quotient.
    for (volatile int a = 1; a < 256; a = a + 1) {
        const volatile float alpha = float(a);
        EXPECT_EQ(blend_detail::kReciprocals255.value[a], 255.0f / alpha) << a;
    }
}
