// The dabs' single-precision rounding against the double form the stamps are defined by.
#include "model/brushes/dab_rounding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// Every float from 0 to 256, the range of the sources (colour times dithered mask value), the held
// colour terms and the alphas the dab rows round.
TEST(DabRounding, EveryFloatFromZeroTo256RoundsAsInDoublePrecision)
{
    const float top = 256.0f;
    std::uint32_t last;
    std::memcpy(&last, &top, sizeof last);
    std::uint32_t wrong = 0, first = 0;
    for (std::uint32_t bits = 0; bits <= last; ++bits) {
        float y;
        std::memcpy(&y, &bits, sizeof y);
        const bool differs = dab_nearest(y) != int(double(y) + 0.5);
        first = differs && wrong == 0 ? bits : first;
        wrong += differs ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u) << "first at the float with bits " << std::hex << first;
    // The halves themselves round up; just below them, down.
    EXPECT_EQ(dab_nearest(0.5f), 1);
    EXPECT_EQ(dab_nearest(0.49999997f), 0);
    EXPECT_EQ(dab_nearest(254.5f), 255);
    EXPECT_EQ(dab_nearest(254.49998f), 254);
}
