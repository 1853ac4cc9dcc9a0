/*
 * Checks a brush that fills a whole layer from one press, with either a plain colour or a
 * gradient. The fixture joins a test painter, a layer manager with one bitmap layer and the brush,
 * and Click plays a press followed by a single update pass. The fill and the end of the stroke
 * both happen in that pass, so the tests look at pixels and drawing state straight afterwards.
 */
#include "brush_test_support.h"

#include "model/brushes/brush_fill.h"
#include "model/document/document_layer_maker.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"

#include <gtest/gtest.h>

using namespace brush_test;

namespace {

struct FillFixture {
    FillFixture(int w, int h) : painter(w, h), fill(&mouse, w, h, &painter)
    {
        layers = std::make_unique<LayerManager>(&painter, &document_layer_maker());
        painter.layers = layers.get();
        // The fixture keeps a plain pointer and never deletes the layer itself; it goes to the
        // layer manager in the next step.
        layer = new LayerBitmap(w, h, 1);
        layers->AddLayer(layer, -1);
        fill.SetLayerImage(layer->GetImage());
    }
    // The mouse must hold the press before the brush is told of it. No release is sent, since the
    // brush has to finish by itself.
    void Click(float x, float y)
    {
        mouse.Press(Coord2d<float>(x, y));
        fill.StartDrawing();
        fill.MousePress(mouse);
        fill.Update(AffineTransformMapper());
    }
    Image& image() { return *layer->GetImage(); }

    Mouse mouse;
    TestPainter painter;
    BrushFill fill;
    std::unique_ptr<LayerManager> layers;
    LayerBitmap* layer = nullptr;
};

} // namespace

TEST(BrushFill, SolidFillCoversTheWholeLayerWhereverThePress)
{
    // Colours are given as blue, green, red, alpha. In the second case red is premultiplied: 200 *
    // 128 / 255 = 100.4, stored as 100.
    const struct {
        ColorA<unsigned char> colour;
        ColorAPremul expected;
    } cases[] = {
        {ColorA<unsigned char>(30, 60, 200, 255), ColorAPremul(30, 60, 200, 255)},
        {ColorA<unsigned char>(0, 0, 200, 128), ColorAPremul(0, 0, 100, 128)},
    };
    for (const auto& c : cases) {
        for (Coord2d<float> press :
             {Coord2d<float>(1, 1), Coord2d<float>(39, 29), Coord2d<float>(-50, 500)}) {
            FillFixture f(40, 30);
            f.painter.colors.color = c.colour;
            int finished = 0;
            // A pass without a press comes first, and the callback is added after it, so the count
            // covers the click alone.
            f.fill.Update(AffineTransformMapper());
            f.fill.AddDrawingFinishedCallback(
                kAnyThread, [&] { ++finished; }, false);
            f.Click(press.x, press.y);
            for (int i = 0; i < f.image().GetPixelCount(); ++i)
                ASSERT_EQ(f.image().GetColors()[i], c.expected);
            EXPECT_EQ(f.image().GetChangedBox(), BoundingBox<int>(0, 0, 39, 29));
            // The stroke ends in the pass that filled.
            EXPECT_FALSE(f.fill.IsDrawing());
            EXPECT_EQ(finished, 1);
        }
    }
}

TEST(BrushFill, GradientFillIsOpaqueOneColourPerColumnOrRow)
{
    for (bool horizontal : {true, false}) {
        FillFixture f(640, 480);
        f.painter.colors.useGradient = true;
        f.painter.gradient = std::make_unique<Gradient>(QColor(0, 0, 0, 0)); // black to white
        f.painter.gradient->SetStopColor(0, QColor(255, 0, 0, 60));          // translucent red first
        // With stop 8 off, the blue of stop 7 has to hold at the far edge, which the checks on the
        // last pixel confirm.
        f.painter.gradient->SetStopEnabled(8, false);
        f.painter.gradient->SetStopColor(7, QColor(0, 0, 255));
        f.fill.mHorizontal = horizontal;
        f.Click(100, 100);
        const ColorAPremul* p = f.image().GetColors();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const ColorAPremul c = p[y * 640 + x];
                ASSERT_EQ(c.a, 255);
                // A horizontal gradient is compared with the same column in row 0, a vertical one
                // with the first pixel of the same row.
                const ColorAPremul along = horizontal ? p[x] : p[y * 640];
                ASSERT_EQ(c, along) << x << " " << y;
            }
        const ColorAPremul first = p[0];
        const ColorAPremul last = horizontal ? p[639] : p[479 * 640];
        EXPECT_GT(first.r, 200);
        EXPECT_LT(first.b, 30);
        EXPECT_GT(last.b, 200);
        EXPECT_LT(last.r, 30);
        EXPECT_EQ(f.image().GetChangedBox(), BoundingBox<int>(0, 0, 639, 479));
    }
}

TEST(BrushFill, WithoutABitmapLayerTheStrokeStillEnds)
{
    FillFixture f(10, 10);
    // Emptying the manager leaves the brush an image to write to but no layer to fill; the image
    // must stay transparent.
    f.layers->Clear();
    Image image(10, 10);
    f.fill.SetLayerImage(&image);
    f.Click(5, 5);
    EXPECT_FALSE(f.fill.IsDrawing());
    for (int i = 0; i < image.GetPixelCount(); ++i)
        ASSERT_EQ(image.GetColors()[i], ColorAPremul());
    EXPECT_EQ(f.fill.GetSizeParameter(), nullptr);
}
