#pragma once

// The three calling forms of the blend modes: the whole-buffer form over a box (OpenMP over rows), the
// pixel-index form over a frame's touched pixels, and the per-pixel form. Image::Blend and
// Image::BlendIndexed pick the first two by mode; the layer manager takes the per-pixel form from
// blend_pixel_function.

#include "core/bounding_box.h"
#include "core/color_a.h"
#include "model/image/blend_rows.h"
#include "model/image/color_mix_mode.h"

class Image;
class ImageOneFrame_PixelsIndicesIterator;

using BlendImageFunction = void (*)(Image* destination, const Image* source, BoundingBox<int> box);
using BlendImageIndexedFunction = void (*)(Image* destination, const Image* source,
                                           const ImageOneFrame_PixelsIndicesIterator* pixels);
using BlendPixelFunction = void (*)(ColorA<unsigned char, std::integral_constant<bool, true>>* destination,
                                    ColorA<unsigned char, std::integral_constant<bool, true>> source,
                                    float opacity);

// Blends source into destination for every destination pixel of box, with the source image's opacity.
// Source and destination at the same integer sample factor share pixel positions; otherwise destination
// pixel (x, y) takes the source pixel (F x, F y) with F the destination's factor truncated. The box is
// clipped to the pixels both images hold. Instantiated for M = 0..22.
template <int M> void BlendImage(Image* destination, const Image* source, BoundingBox<int> box);

// Blends source pixel i into destination pixel i for every index the iterator lists; indices outside
// either image are skipped. Instantiated for M = 0..22.
template <int M>
void BlendImageIndexed(Image* destination, const Image* source,
                       const ImageOneFrame_PixelsIndicesIterator* pixels);

// The table entry for a mode. A mode outside 0..22 (a damaged file, an old preset) gives NORMAL and
// writes one warning line.
BlendImageFunction blend_image_function(int mode);
BlendImageIndexedFunction blend_image_indexed_function(int mode);
BlendPixelFunction blend_pixel_function(int mode);

// The whole-buffer blends run eight pixels per step where the processor has AVX2, else four; both give
// the same bytes. Tests and benchmarks cap the width (4 or 8 pixels) to check the narrower kernels on
// such machines; 8 or more lifts the cap.
void set_blend_kernel_lanes_limit(int lanes);
// Pixels per step of the kernels the whole-buffer blends use now.
int blend_kernel_lanes();

// The whole-buffer blend of two images of one layout (same width, height and sample factor) cut into
// rows, for a caller that does other work on each row between blends: running every row of the box
// gives the bytes of Image::Blend over it. The rows run on the calling thread.
class BlendRowsOfImages {
public:
    // False when the images do not share one layout or lack pixels; then Run does nothing.
    bool Prepare(Image* destination, const Image* source, ColorMixMode::Enum mode,
                 const BoundingBox<int>& box);
    // The rows yBegin .. yEnd - 1 of the box.
    void Run(int yBegin, int yEnd) const;

private:
    using Rows = void (*)(const BlendRowsJob& job, int yBegin, int yEnd);
    BlendRowsJob mJob{};
    Rows mRows = nullptr;
    BoundingBox<int> mBox;
};
