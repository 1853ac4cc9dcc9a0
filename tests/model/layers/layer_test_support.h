#pragma once

#include "model/document/document_layer_maker.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/image/pixels_indices_iterator.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace layer_test {

// The painter as far as the document model needs it: the document canvas, and calls run at once.
class FakePainter : public PainterQtInterface {
public:
    FakePainter(int width, int height) : mCanvas(float(width), float(height), QString()) {}
    Canvas* GetCanvas() override { return &mCanvas; }
    void DryFluidToActiveLayer(bool) override { ++mDryCalls; }

    Canvas mCanvas;
    int mDryCalls = 0;
};

// A document as the painter sets one up: reverse order, working canvas, and a draw callback that clears
// the box to the background before the layers are blended, as the fluid engine's paper does.
struct Document {
    Document(int width, int height) : painter(width, height), manager(&painter, &document_layer_maker())
    {
        manager.SetReverseOrder(true);
        manager.CreateTempCanvas();
        manager.Clear();
        manager.AddDrawLayerCallback([this](Image* image, int position, const BoundingBox<int>& box,
                                            const ImageOneFrame_PixelsIndicesIterator* pixels) {
            ++drawCalls;
            if (image && position == -1) {
                const ColorAPremul bg = premultiplied(manager.GetBackgroundColor());
                if (pixels)
                    pixels->ForEach([&](int i) { image->GetColors()[i] = bg; }, image->GetPixelCount());
                else
                    image->FillBox(box, bg);
            }
            if (!image)
                ++cachedCalls;
        });
    }

    Image& CanvasImage() { return *painter.mCanvas.GetImage(); }

    FakePainter painter;
    LayerManager manager;
    int drawCalls = 0;
    int cachedCalls = 0;
};

// A premultiplied pattern that differs per pixel and per seed, with alphas from transparent to opaque.
inline ColorAPremul pattern_pixel(int x, int y, int seed)
{
    const int a = (x * 37 + y * 53 + seed * 91) % 256;
    const auto ch = [&](int k) {
        const int straight = (x * (11 + k) + y * (7 + 3 * k) + seed * (29 + k)) % 256;
        return static_cast<unsigned char>(straight * a / 255);
    };
    return ColorAPremul(ch(0), ch(1), ch(2), static_cast<unsigned char>(a));
}

inline void fill_pattern(Image& image, int seed, BoundingBox<int> box = BoundingBox<int>())
{
    if (box.IsEmpty())
        box = BoundingBox<int>(0, 0, image.GetWidth() - 1, image.GetHeight() - 1);
    ColorAPremul* px = image.GetColors();
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            px[std::size_t(y) * image.GetWidth() + x] = pattern_pixel(x, y, seed);
}

} // namespace layer_test
