/*
 * Nine wavy strokes of one simple brush, one per blend mode, are laid in rows over an opaque
 * gradient, then an eraser is drawn diagonally across them. The strokes change the layer's own
 * image in place, so each is checked by comparing that image with a copy taken just before it. The
 * checks establish only that each stroke changed something, that the final pixels are valid and
 * that the picture was saved; how the modes look is left to the viewer.
 */
#include "brush_test_support.h"

#include "model/brushes/brush_eraser.h"
#include "model/brushes/brush_simple.h"
#include "model/layers/layer_bitmap.h"
#include "support/test_support.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace brush_test;

// Strokes of the simple brush in several blend modes over a gradient, and an erased stroke across them,
// written as a picture for a person to look at.
TEST(BrushStrokesPicture, SimpleBrushModesAndEraserOverAGradient)
{
    const int W = 480, H = 360;
    LayerBitmap layer(W, H, 1);
    Image& image = *layer.GetImage();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Integer division still reaches both ends: x = 479 gives r = 255 and b = 0, and y =
            // 359 gives g = 220. With alpha 255 the premultiplied channels equal the straight
            // ones.
            const int r = 255 * x / (W - 1), b = 255 - r, g = 120 + 100 * y / (H - 1);
            image.GetColors()[y * W + x] =
                ColorAPremul((unsigned char)b, (unsigned char)g, (unsigned char)r, 255);
        }

    Mouse mouse;
    TestColors colors;
    colors.color = ColorA<unsigned char>(40, 200, 250, 255); // a warm yellow
    BrushSimple simple(&mouse, W, H, &colors);
    simple.SetLayerImage(&image);
    simple.GetParameters().GetFloat(BrushSimpleParameterIds::SIZE)->SetValue(14.0f);
    simple.GetParameters().GetFloat(BrushSimpleParameterIds::OPACITY)->SetValue(0.9f);
    simple.GetParameters().GetFloat(BrushSimpleParameterIds::HARDNESS)->SetValue(2.0f);
    simple.GetParameters().GetFloat(BrushSimpleParameterIds::STEP)->SetValue(10.0f);

    const int modes[] = {ColorMixMode::NORMAL,      ColorMixMode::MULTIPLY,   ColorMixMode::SCREEN,
                         ColorMixMode::DIFFERENCE,  ColorMixMode::COLOR_BURN, ColorMixMode::OVERLAY,
                         ColorMixMode::VIVID_LIGHT, ColorMixMode::HUE,        ColorMixMode::LUMINOSITY};
    int row = 0;
    for (int mode : modes) {
        Image before(W, H);
        before.CopyFrom(image);
        simple.GetParameters().GetEnum(BrushSimpleParameterIds::BLENDING_MODE)->SetValue(mode);
        // The rows run from 25 to 25 + 36 * 8 = 313, so with the wave's 8 pixels either way they
        // stay within the height of 360.
        const float y = 25.0f + 36.0f * row++;
        std::vector<StrokePoint> points;
        for (int i = 0; i <= 16; ++i)
            points.push_back({20.0f + 27.0f * i, y + 8.0f * std::sin(i * 0.7f), 0.5f});
        run_stroke(simple, mouse, points);
        EXPECT_FALSE(changed_box(before, image).IsEmpty()) << ColorMixMode::ToString(mode);
    }

    BrushEraser eraser(&mouse, W, H);
    eraser.SetLayerImage(&image);
    eraser.GetParameters().GetFloat(BrushEraserParameterIds::OPACITY)->SetValue(1.0f);
    eraser.GetParameters().GetFloat(BrushEraserParameterIds::SIZE)->SetValue(18.0f);
    std::vector<StrokePoint> diagonal;
    for (int i = 0; i <= 14; ++i)
        diagonal.push_back({40.0f + 28.0f * i, 20.0f + 22.0f * i, 1.0f});
    Image before(W, H);
    before.CopyFrom(image);
    run_stroke(eraser, mouse, diagonal);
    EXPECT_FALSE(changed_box(before, image).IsEmpty());
    EXPECT_TRUE(all_valid(image));

    // The QImage uses the layer's pixels without copying them, so the layer must outlive it; W * 4
    // is the bytes per row, without padding.
    const QImage picture(image.GetPixels(), W, H, W * 4, QImage::Format_ARGB32_Premultiplied);
    const QString path = QDir(test_support::output_dir()).filePath(QStringLiteral("brush_strokes.png"));
    ASSERT_TRUE(picture.save(path));
    EXPECT_TRUE(QFile::exists(path));
}
