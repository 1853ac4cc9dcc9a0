/*
 * Checks the bridge between Image and Qt: views that wrap the image's memory, copies in both
 * directions, and conversions of colours, points and boxes. numbered_image makes pixels whose
 * value tells their position, and word reads one back in the form QImage::pixel returns, so a
 * wrong row step or offset shows up as a mismatch. Boxes hold inclusive corners, while QRect is
 * built from an origin and a size. A default box gives a null view, but in the copy functions it
 * selects the whole source.
 */
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstring>

namespace {

// Pixel (x, y) holds the premultiplied word 0xFF0000yx-ish, distinct everywhere.
Image numbered_image(int width, int height)
{
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = image.GetPixels() + (std::size_t(y) * width + x) * 4;
            // The bytes lie in the order blue, green, red, alpha, so pixel (2, 1) reads as
            // 0xFF320102 on a little-endian machine. Positions stay distinct up to 256 columns and
            // rows. Alpha must be 255 because QImage::pixel returns the straight colour, which
            // equals the stored premultiplied one only for opaque pixels.
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = 50;
            p[3] = 255;
        }
    return image;
}

QRgb word(const Image& image, int x, int y)
{
    QRgb v;
    // memcpy reads the four bytes as one word without breaking the aliasing rules.
    std::memcpy(&v, image.GetPixels() + (std::size_t(y) * image.GetWidth() + x) * 4, 4);
    return v;
}

} // namespace

TEST(ImageViews, RegionsWalkTheImageRows)
{
    Image image = numbered_image(8, 6);
    EXPECT_TRUE(to_qimage_box(image, BoundingBox<int>()).isNull());
    EXPECT_TRUE(to_qimage_rect(image, 1, 1, 0, 3).isNull());
    // Corners 2..4 and 1..3 are both included, which gives 3 x 3 pixels. The view still has to
    // step by the image's full row of 8 pixels, and the check of pixel (2, 2) would fail with a
    // step of 3.
    const QImage view = to_qimage_const_box(image, BoundingBox<int>(2, 1, 4, 3));
    ASSERT_EQ(view.size(), QSize(3, 3));
    EXPECT_EQ(view.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(view.pixel(0, 0), word(image, 2, 1));
    EXPECT_EQ(view.pixel(2, 2), word(image, 4, 3));
    // A region reaching past the image is cut to it, never read beyond the buffer.
    EXPECT_EQ(to_qimage_const_rect(image, 6, 4, 10, 10).size(), QSize(2, 2));
    // The caller may name another format for the same memory; here Qt is told to ignore the alpha
    // byte.
    EXPECT_EQ(to_qimage_const_format(image, QImage::Format_RGB32).format(), QImage::Format_RGB32);
}

TEST(ImageViews, WritableViewsPaintIntoTheImageConstViewsDoNot)
{
    Image image = numbered_image(4, 4);
    const QRgb before = word(image, 1, 1);
    {
        // Qt treats a QImage over const memory as read-only and detaches it before painting, so
        // the red goes into a private copy.
        QImage view = to_qimage_const(image);
        QPainter painter(&view);
        painter.fillRect(0, 0, 4, 4, Qt::red);
    }
    EXPECT_EQ(word(image, 1, 1), before);
    {
        // The inner scope ends the painter before the view and both before the pixels are read
        // back.
        QImage view = to_qimage_rect(image, 1, 1, 2, 2);
        QPainter painter(&view);
        painter.fillRect(0, 0, 2, 2, Qt::red);
    }
    EXPECT_EQ(word(image, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(word(image, 2, 2), 0xFFFF0000u);
    // Pixel (0, 0) lies outside the painted region. It differs from pixel (1, 1) by one in blue
    // and one in green, hence 0x101.
    EXPECT_EQ(word(image, 0, 0), before - 0x101u);
}

TEST(ImageCopies, ToQImage)
{
    const Image image = numbered_image(6, 5);
    QImage target(4, 3, QImage::Format_ARGB32_Premultiplied);
    target.fill(0);
    // The target is smaller than the source, so only the top left 4 x 3 pixels are copied.
    copy_image_to_qimage(image, target, BoundingBox<int>());
    EXPECT_EQ(target.pixel(0, 0), word(image, 0, 0));
    EXPECT_EQ(target.pixel(3, 2), word(image, 3, 2));

    // A box partly beyond the source copies what the source holds and nothing else.
    target.fill(0);
    // The source has columns up to 5 and rows up to 4, so the box yields 2 x 2 pixels, placed at
    // the target's origin. Column 2 of the target keeps its zero.
    copy_image_to_qimage(image, target, BoundingBox<int>(4, 3, 9, 9));
    EXPECT_EQ(target.pixel(1, 1), word(image, 5, 4));
    EXPECT_EQ(target.pixel(2, 0), 0u);

    QImage rgb888(2, 2, QImage::Format_RGB888);
    // A try block is used because the message is checked as well as the type; 13 is the numeric
    // value of Format_RGB888.
    try {
        copy_image_to_qimage(image, rgb888, BoundingBox<int>());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid image format (13).");
    }
    QImage null;
    EXPECT_THROW(copy_image_to_qimage(image, null, BoundingBox<int>()), std::bad_alloc);

    const QImage copy = image_to_qimage(image, BoundingBox<int>(1, 1, 2, 3));
    ASSERT_EQ(copy.size(), QSize(2, 3));
    EXPECT_EQ(copy.pixel(1, 2), word(image, 2, 3));
    EXPECT_EQ(image_to_qimage(image, BoundingBox<int>()).size(), QSize(6, 5));
    // An image without pixels gives a null QImage, not an exception.
    EXPECT_TRUE(image_to_qimage(Image(), BoundingBox<int>()).isNull());

    // Straight formats leave premultiplication: a half-transparent pixel comes back at full strength.
    Image half(1, 1);
    unsigned char* p = half.GetPixels();
    p[0] = 0, p[1] = 0, p[2] = 100, p[3] = 128;
    QImage straight(1, 1, QImage::Format_ARGB32);
    copy_image_to_qimage(half, straight, BoundingBox<int>());
    // Dividing the alpha out again gives 100 * 255 / 128 = 199.2, stored as 199.
    EXPECT_EQ(qRed(straight.pixel(0, 0)), 199);
    EXPECT_EQ(qAlpha(straight.pixel(0, 0)), 128);
}

TEST(ImageCopies, FromQImageClipsAndReportsTheWholeTarget)
{
    QImage source(4, 4, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixel(x, y, qRgba(x * 10, y * 10, 5, 255));
    Image target(4, 4);
    std::memset(target.GetPixels(), 0, 64);
    // Clipping the box must not shift the content: with offset 0, source pixel (0, 0) still lands
    // on target pixel (0, 0).
    qimage_to_image(source, target, BoundingBox<int>(-5, -5, 10, 10), 0, 0);
    EXPECT_EQ(word(target, 0, 0), source.pixel(0, 0));
    EXPECT_EQ(word(target, 3, 3), source.pixel(3, 3));
    std::memset(target.GetPixels(), 0, 64);
    // An offset of -2 moves the source left: its columns 2 and 3 land on target columns 0 and 1,
    // and columns 2 and 3 of the target receive nothing.
    qimage_to_image(source, target, BoundingBox<int>(), -2, 0);
    EXPECT_EQ(word(target, 0, 0), source.pixel(2, 0));
    EXPECT_EQ(word(target, 2, 0), 0u);
    EXPECT_EQ(target.GetChangedBox(), BoundingBox<int>(0, 0, 3, 3));

    // Indexed colour goes through ARGB32 and is premultiplied.
    QImage indexed(1, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(200, 100, 0, 128)});
    indexed.setPixel(0, 0, 0);
    qimage_to_image(indexed, target, BoundingBox<int>(), 0, 0);
    const unsigned char* q = target.GetPixels();
    EXPECT_EQ(int(q[3]), 128);
    // Red is 200 * 128 / 255 = 100.4 and green 100 * 128 / 255 = 50.2, both stored without the
    // fraction.
    EXPECT_EQ(int(q[2]), 100);
    EXPECT_EQ(int(q[1]), 50);
    EXPECT_THROW(qimage_to_image(QImage(), target, BoundingBox<int>(), 0, 0), std::bad_alloc);
}

TEST(ColorConversions, BytesFloatsAndPremultiplied)
{
    // Colour equal to alpha comes back as 254 here, not 255. The test fixes this exact integer
    // result, so another way of dividing may break it.
    EXPECT_EQ(to_qcolor_premultiplied(ColorAPremul(7, 7, 7, 7)), QColor(254, 254, 254, 7));
    // With alpha 0 there is nothing to divide by, and the result is transparent black whatever the
    // colour bytes hold.
    EXPECT_EQ(to_qcolor_premultiplied(ColorAPremul(9, 9, 9, 0)), QColor(0, 0, 0, 0));
    EXPECT_EQ(to_qcolor_premultiplied(ColorAPremul(1, 2, 3, 255)), QColor(3, 2, 1, 255));
    const ColorA<unsigned char> c = to_color(QColor(10, 20, 30, 40));
    EXPECT_EQ(c, ColorA<unsigned char>(30, 20, 10, 40));
    EXPECT_EQ(to_qcolor(c), QColor(10, 20, 30, 40));
    const ColorA<float> f = to_color_f(QColor::fromRgbF(0.25, 0.5, 0.75, 1.0));
    EXPECT_NEAR(f.b, 0.75f, 1e-4); // QColor keeps 16 bits a channel
    EXPECT_NEAR(f.r, 0.25f, 1e-4);
    // Comparing the 8-bit values hides the small difference left by the 16-bit channels.
    EXPECT_EQ(to_qcolor_f(f).rgba(), QColor::fromRgbF(0.25, 0.5, 0.75, 1.0).rgba());
    const QColor straight =
        to_qcolor_premultiplied_f(ColorA<float, std::true_type>(0.25f, 0.0f, 0.125f, 0.5f));
    // Dividing by alpha 0.5 doubles the channels: red 0.125 becomes 0.25 and blue 0.25 becomes
    // 0.5.
    EXPECT_NEAR(straight.redF(), 0.25, 1e-4);
    EXPECT_NEAR(straight.blueF(), 0.5, 1e-4);
    EXPECT_NEAR(straight.alphaF(), 0.5, 1e-4);
    EXPECT_TRUE(to_qcolor_premultiplied_f(ColorA<float, std::true_type>(0, 0, 0, 0)).isValid());
}

TEST(ColorConversions, EqualityFollowsTheColourModel)
{
    const QColor rgb(200, 100, 50, 255);
    const QColor hsv = QColor::fromHsv(rgb.hsvHue(), rgb.hsvSaturation(), rgb.value(), 10);
    // The same colour given as RGB and as HSV counts as equal, and the alphas 255 and 10 are
    // ignored.
    EXPECT_TRUE(colors_equal(rgb, hsv));
    EXPECT_FALSE(colors_equal(rgb, QColor(200, 100, 51)));
    EXPECT_TRUE(colors_equal(QColor(1, 2, 3, 0), QColor(1, 2, 3, 255)));
    EXPECT_TRUE(colors_equal_f(QColor::fromHsl(120, 100, 100), QColor::fromHsl(120, 100, 100, 3)));
    EXPECT_FALSE(colors_equal_f(QColor::fromRgbF(0.5, 0.5, 0.5), QColor::fromRgbF(0.5, 0.5, 0.51)));
}

TEST(GeometryConversions, PointsAndBoxes)
{
    // A default QRect has size 0, so its right and bottom edges are -1; the empty box keeps these
    // values.
    EXPECT_EQ(to_bounding_box(QRect()), BoundingBox<int>(0, 0, -1, -1));
    EXPECT_EQ(to_bounding_box(QRect(1, 2, 3, 4)), BoundingBox<int>(1, 2, 3, 5));
    EXPECT_EQ(to_qrect(BoundingBox<int>(1, 2, 3, 5)), QRect(1, 2, 3, 4));
    EXPECT_EQ(to_qrectf(BoundingBox<float>()), QRectF(0, 0, 0, 0));
    EXPECT_EQ(to_qrectf(to_bounding_box_f(QRectF(0.5, 1, 2, 3))), QRectF(0.5, 1, 2, 3));
    // The rectangle spans 0.5 to 2.5, so the outer box rounds away from its centre to 0 and 3, and
    // the inner box below rounds towards it to 1 and 2.
    EXPECT_EQ(to_bounding_box_outer(QRectF(0.5, 0.5, 2, 2)), BoundingBox<int>(0, 0, 3, 3));
    // Whole coordinates are kept: the right edge 10 stays 10 and is not turned into the last pixel
    // 9.
    EXPECT_EQ(to_bounding_box_outer(QRectF(0, 0, 10, 10)), BoundingBox<int>(0, 0, 10, 10));
    EXPECT_EQ(to_bounding_box_inner(QRectF(0.5, 0.5, 2, 2)), BoundingBox<int>(1, 1, 2, 2));
    // Each axis is clamped on its own: -3.5 rises to 0 and 7.2 falls to 5.
    EXPECT_EQ(clamp_to_box(QPointF(-3.5, 7.2), BoundingBox<int>(0, 0, 5, 5)), QPointF(0, 5));
    EXPECT_EQ(clamp_to_box_i(QPoint(3, 9), BoundingBox<int>(0, 0, 5, 5)), QPoint(3, 5));
    EXPECT_EQ(to_coord2f(QPointF(1.5, -2)), Coord2d<float>(1.5f, -2.0f));
    EXPECT_EQ(to_qpointf(Coord2d<float>(1.5f, 2)), QPointF(1.5, 2));
    EXPECT_EQ(to_qpoint(to_coord2i(QPoint(-4, 9))), QPoint(-4, 9));
}
