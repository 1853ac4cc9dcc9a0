#pragma once

#include "core/bounding_box.h"

class Fluid;
class Image;
namespace Magick {
class Image;
}

// The pictures of a layered image export, written into ImageMagick images of the export box's size:
// straight colour with an opacity, at 8 bits per channel. Every call sets the resolution and a zero page
// offset first. All arithmetic is single precision.

// The box of the premultiplied source (canvas positions), un-premultiplied: the flattened picture and
// the layers. Read back by the import, every pixel comes back as it was.
void copy_image_to_magick(const Image& source, Magick::Image* target, int resolution,
                          const BoundingBox<int>& box);

// The box of the premultiplied canvas as the file's composite: its colour laid on white, with its alpha, as
// the format keeps a composite and its readers take the white out again.
void copy_composite_to_magick(const Image& source, Magick::Image* target, int resolution,
                              const BoundingBox<int>& box);

// The opaque paper picture of the box (premultiplied, box-sized): the paper colour shifted by the texture.
void make_paper_picture(Fluid* fluid, const BoundingBox<int>& box, Image* picture);

// Between the library's quanta (16 bits here) and bytes, rounding to the nearest.
inline unsigned short psd_to_quantum(unsigned char c)
{
    return static_cast<unsigned short>(unsigned(c) * 65535u / 255u);
}
inline unsigned char psd_to_byte(double q)
{
    const double v = q * (255.0 / 65535.0) + 0.5;
    return static_cast<unsigned char>(v <= 0.0 ? 0 : v >= 255.0 ? 255 : int(v));
}

// The un-premultiplied channel: 0 for alpha 0, 255 from 254.5 up, else rounded.
unsigned char psd_unpremultiply(unsigned char channel, unsigned char alpha);
