/*
 * Fills the default strip with a rounded white-to-black ramp and supplies a re-mapping that leaves
 * the given strip untouched.
 */
#include "painter/colors/palette.h"

Palette::Palette() : mColorStrip(kStripLength)
{
    for (int i = 0; i < kStripLength; ++i) {
        const auto v =
            static_cast<unsigned char>(255 - (i * 255 + (kStripLength - 1) / 2) / (kStripLength - 1));
        mColorStrip[i] = ColorA<unsigned char>(v, v, v, 255);
    }
}

void Palette::ApplyNonlinearity(std::vector<ColorA<unsigned char>>& strip) const
{
    (void)strip;
}
