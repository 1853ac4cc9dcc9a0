#include "qt/canvas/scalable_image.h"

#include "model/mouse.h"
#include "qt/canvas/bounding_box_editor.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(0);
    return image;
}

} // namespace

// The working picture, the name, the fitted box and the five box operations of a picture being placed.
TEST(ScalableImage, ReducesFitsNamesMovesScalesAndMirrorsThePicture)
{
    QWidget canvas;
    canvas.resize(640, 480);
    ScalableImage image(nullptr, &canvas);
    const QSize area(1000, 800);

    // Reduced by halves only beyond 4095 x 4095 pixels; the full picture is kept beside the reduced one.
    image.PrepareImage(picture(8000, 6000), "", area);
    EXPECT_EQ(image.GetReduction(), 0.5f);
    EXPECT_EQ(image.GetWorkingImage()->size(), QSize(4000, 3000));
    EXPECT_TRUE(image.HasFullPicture());
    EXPECT_EQ(image.GetName(), "imported picture");
    image.PrepareImage(picture(4095, 4095), "/tmp/pictures/cat.png", area);
    EXPECT_EQ(image.GetReduction(), 1.0f);
    EXPECT_FALSE(image.HasFullPicture());
    EXPECT_EQ(image.GetName(), "cat");
    EXPECT_THROW(image.PrepareImage(QImage(), "x", area), std::runtime_error);

    struct Fit {
        QSize size;
        BoundingBox<float> box;
    };
    for (const Fit& f : {Fit{QSize(200, 100), BoundingBox<float>(400, 350, 600, 450)},
                         Fit{QSize(2000, 1000), BoundingBox<float>(0, 150, 1000, 650)},
                         Fit{QSize(500, 2000), BoundingBox<float>(400, 0, 600, 800)}}) {
        image.PrepareImage(picture(f.size.width(), f.size.height()), "", area);
        EXPECT_EQ(image.GetBoundingBox(), f.box) << f.size.width() << "x" << f.size.height();
    }
    EXPECT_EQ(image.GetScaledImage().size(), QSize(200, 800));

    // 200 x 100 at (400, 350): a left half white, to see which way the picture is mirrored.
    QImage halves = picture(200, 100);
    for (int y = 0; y < 100; ++y)
        std::fill_n(halves.scanLine(y), 100, uchar(255));
    image.PrepareImage(halves, "", area);
    image.ScaleRotate(-1.0f, 0.0f, 500.0f, 400.0f);
    EXPECT_EQ(image.GetBoundingBox(), BoundingBox<float>(400, 350, 600, 450));
    EXPECT_TRUE(image.IsMirroredX());
    EXPECT_TRUE(image.IsMirroredY());
    EXPECT_EQ(qGray(image.GetWorkingImage()->pixel(199, 0)), 255);
    EXPECT_EQ(qGray(image.GetWorkingImage()->pixel(0, 0)), 0);
    image.ScaleAxis(-1.0f, 0, 0.0f, 500.0f, 400.0f);
    EXPECT_FALSE(image.IsMirroredX());
    EXPECT_TRUE(image.IsMirroredY());
    EXPECT_EQ(qGray(image.GetWorkingImage()->pixel(0, 0)), 255);
    image.ScaleRotate(2.0f, 0.3f, 0.0f, 0.0f);
    EXPECT_EQ(image.GetBoundingBox(), BoundingBox<float>(200, 175, 300, 225));
    image.ScaleAxis(0.5f, 1, 0.0f, 0.0f, 175.0f);
    EXPECT_EQ(image.GetBoundingBox(), BoundingBox<float>(200, 175, 300, 275));
    for (float ratio : {2.0f, 0.0f}) {
        image.ScaleAxis(ratio, 2, 0.0f, 0.0f, 0.0f); // no such axis
        image.ScaleRotate(0.0f, 0.0f, 1.0f, 1.0f);   // no such scale
    }
    EXPECT_EQ(image.GetBoundingBox(), BoundingBox<float>(200, 175, 300, 275));
    image.Translate(-200.0f, -175.0f);
    EXPECT_EQ(image.GetBoundingBox(), BoundingBox<float>(0, 0, 100, 100));

    image.PrepareImage(picture(10, 20), "", QSize(10, 20));
    for (bool centred : {false, true})
        EXPECT_EQ(image.GetRotatedBoundingBox(0.0f, Coord2d<int>(5, 10), centred),
                  BoundingBox<float>(-5, -10, 5, 10));
    const BoundingBox<float> quarter =
        image.GetRotatedBoundingBox(float(M_PI / 2), Coord2d<int>(0, 0), false);
    EXPECT_NEAR(quarter.x0, -20.0f, 1e-4f);
    EXPECT_NEAR(quarter.x1, 0.0f, 1e-4f);
    EXPECT_NEAR(quarter.y1, 10.0f, 1e-4f);

    // The bar shows while placing, centred at the bottom of the canvas widget, and goes with Reset.
    image.SetIsActive(true);
    image.Resize(0);
    EXPECT_TRUE(image.GetControls()->isVisibleTo(&canvas));
    EXPECT_EQ(image.GetControls()->geometry().bottom(), 479);
    EXPECT_EQ(image.GetControls()->geometry().center().x(), 319);
    image.Reset();
    EXPECT_FALSE(image.GetControls()->isVisibleTo(&canvas));
    EXPECT_FALSE(image.HasImage());
}

// The picture under the box editor set as the canvas sets it: corners scale about the opposite corner
// keeping the aspect, an edge stretches one side, and a drag through the opposite side mirrors the
// picture while the box stays ordered.
TEST(ScalableImage, TheBoxEditorScalesStretchesAndMirrorsThePicture)
{
    QWidget canvas;
    ScalableImage image(nullptr, &canvas);
    QImage halves = picture(200, 100);
    for (int y = 0; y < 100; ++y)
        std::fill_n(halves.scanLine(y), 100, uchar(255));
    image.PrepareImage(halves, "", QSize(1000, 800));
    ASSERT_EQ(image.GetBoundingBox(), BoundingBox<float>(400, 350, 600, 450));

    Mouse mouse;
    BoundingBoxEditor editor(&mouse, nullptr);
    editor.mCornerMode = 2;
    editor.mNoRotationRing = true;
    editor.mPivotAtCenter = false;
    editor.mObject = &image;
    editor.Update(1.0f, 1.0f, -1.0f, -1.0f);
    auto drag = [&](Coord2d<float> from, Coord2d<float> to) {
        mouse.button_pressed = Mouse::BUTTON_NONE;
        mouse.pos_prev = mouse.pos = from;
        editor.MousePress(12);
        mouse.button_pressed = Mouse::BUTTON_LEFT;
        editor.MousePress(12);
        for (int i = 1; i <= 10; ++i) {
            mouse.pos_prev = mouse.pos;
            mouse.pos = Coord2d<float>(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10);
            editor.MousePress(12);
        }
        mouse.button_pressed = Mouse::BUTTON_NONE;
        editor.MousePress(12);
    };
    auto expect_box = [&](float x0, float y0, float x1, float y1) {
        const BoundingBox<float> b = image.GetBoundingBox();
        EXPECT_NEAR(b.x0, x0, 0.05f);
        EXPECT_NEAR(b.y0, y0, 0.05f);
        EXPECT_NEAR(b.x1, x1, 0.05f);
        EXPECT_NEAR(b.y1, y1, 0.05f);
    };

    drag({600, 450}, {700, 500}); // the lower right corner
    expect_box(400, 350, 700, 500);
    drag({700, 425}, {850, 425}); // the right edge
    expect_box(400, 350, 850, 500);
    EXPECT_FALSE(image.IsMirroredX());
    drag({850, 425}, {250, 425}); // the right edge through the left one
    expect_box(250, 350, 400, 500);
    EXPECT_TRUE(image.IsMirroredX());
    EXPECT_FALSE(image.IsMirroredY());
    EXPECT_EQ(qGray(image.GetWorkingImage()->pixel(199, 50)), 255) << "the picture is not mirrored";
    EXPECT_EQ(qGray(image.GetWorkingImage()->pixel(0, 50)), 0);
    EXPECT_EQ(image.GetScaledImage().size(), QSize(150, 150));
}
