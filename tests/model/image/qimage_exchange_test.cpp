/*
 * Checks the arithmetic between straight and premultiplied colours, and the copies between Image
 * and QImage that convert on the way. Image pixels are given as blue, green, red, alpha, while
 * QImage pixels are read as straight red, green, blue, alpha, so expected values swap ends as well
 * as scale. Boxes have inclusive corners, and an empty one asks for a whole-size copy rather than
 * for none.
 */
#include "model/image/image.h"
#include "model/image/qimage_exchange.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace {

using Straight = ColorA<unsigned char>;

// The two premultiplied results can differ by one step: red 3 at alpha 128 is 3 * 128 / 255 =
// 1.506, so 2 rounded and 1 truncated.
struct PremulCase {
    Straight straight;
    ColorAPremul assigned; // the converting assignment (rounded, capped at alpha)
    ColorAPremul image;    // Image::PremultiplyAlpha (truncated)
};

} // namespace

TEST(ColorPremultiply, AssignmentAndWholeImageArithmetic)
{
    const std::vector<PremulCase> cases = {
        {Straight(0, 0, 255, 128), ColorAPremul(0, 0, 128, 128), ColorAPremul(0, 0, 128, 128)},
        {Straight(10, 20, 30, 0), ColorAPremul(0, 0, 0, 0), ColorAPremul(0, 0, 0, 0)},
        {Straight(255, 255, 255, 1), ColorAPremul(1, 1, 1, 1), ColorAPremul(1, 1, 1, 1)},
        {Straight(0, 0, 100, 128), ColorAPremul(0, 0, 50, 128), ColorAPremul(0, 0, 50, 128)},
        {Straight(0, 0, 3, 128), ColorAPremul(0, 0, 2, 128), ColorAPremul(0, 0, 1, 128)},
        {Straight(0, 0, 1, 255), ColorAPremul(0, 0, 1, 255), ColorAPremul(0, 0, 1, 255)},
        {Straight(7, 130, 254, 255), ColorAPremul(7, 130, 254, 255), ColorAPremul(7, 130, 254, 255)},
    };
    Image image(int(cases.size()), 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ColorAPremul p;
        p = cases[i].straight;
        EXPECT_EQ(p, cases[i].assigned) << i;
        EXPECT_EQ(premultiplied(cases[i].straight), cases[i].assigned) << i;
        const Straight& s = cases[i].straight;
        // Stores the straight bytes unscaled in the premultiplied type, because PremultiplyAlpha
        // scales in place; assigning s itself would scale them twice.
        image.GetColors()[i] = ColorAPremul(s.b, s.g, s.r, s.a);
    }
    image.PremultiplyAlpha();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(image.GetColors()[i], cases[i].image) << i;
}

TEST(ColorPremultiply, UnpremultiplyKeepsTransparentAndLosesOneStep)
{
    Image image(4, 1);
    image.GetColors()[0] = ColorAPremul(0, 0, 128, 128);
    image.GetColors()[1] = ColorAPremul(255, 255, 255, 255);
    image.GetColors()[2] = ColorAPremul(9, 8, 7, 0);
    image.GetColors()[3] = ColorAPremul(0, 0, 255, 128); // straight, to go there and back
    image.UnpremultiplyAlpha();
    // 128 at alpha 128 would ideally give 255 but ends at 254, and opaque white loses a step too.
    // Alpha 0 leaves no colour to recover, so pixel 2 keeps its bytes.
    EXPECT_EQ(image.GetColors()[0], ColorAPremul(0, 0, 254, 128));
    EXPECT_EQ(image.GetColors()[1], ColorAPremul(254, 254, 254, 255));
    EXPECT_EQ(image.GetColors()[2], ColorAPremul(9, 8, 7, 0));

    Image round(1, 1);
    round.GetColors()[0] = ColorAPremul(0, 0, 255, 128);
    round.PremultiplyAlpha();
    round.UnpremultiplyAlpha();
    EXPECT_EQ(round.GetColors()[0], ColorAPremul(0, 0, 254, 128));
}

TEST(QImageExchange, CopyToQImageUnpremultipliesAndClips)
{
    Image image(3, 2);
    image.GetColors()[0] = ColorAPremul(0, 0, 128, 128);
    image.GetColors()[1] = ColorAPremul(5, 6, 7, 0);
    image.GetColors()[2] = ColorAPremul(10, 20, 30, 255);
    // Index 4 is column 1 of row 1 (1 * 3 + 1); pixels 3 and 5 stay unset.
    image.GetColors()[4] = ColorAPremul(40, 50, 60, 255);

    // The formats order their bytes differently, but pixel() returns a QRgb for both, so one set
    // of expectations serves.
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGBA8888}) {
        QImage target(2, 2, format);
        target.fill(0);
        EXPECT_EQ(copy_pixels_to_qimage(&image, &target, 0, 0, 1, 1), &target);
        // 128 * 255 / 128 gives the full 255 here, where UnpremultiplyAlpha stops at 254.
        EXPECT_EQ(target.pixel(0, 0), qRgba(255, 0, 0, 128)) << format;
        // Alpha 0 comes out as transparent white.
        EXPECT_EQ(target.pixel(1, 0), qRgba(255, 255, 255, 0)) << format;
        EXPECT_EQ(target.pixel(1, 1), qRgba(60, 50, 40, 255)) << format;
    }

    // An empty box copies the target's size from the top-left corner; RGB32 shows alpha 0 as white.
    QImage rgb(3, 1, QImage::Format_RGB32);
    // x0 = 1 lies beyond x1 = 0, which makes the box empty; its start (1, 1) is then ignored.
    copy_pixels_to_qimage(&image, &rgb, 1, 1, 0, 0);
    EXPECT_EQ(rgb.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(rgb.pixel(2, 0), qRgb(30, 20, 10));

    // Boxes reaching outside the image or larger than the target write only what both hold.
    QImage small(2, 2, QImage::Format_ARGB32);
    small.fill(qRgba(1, 2, 3, 4));
    // Only (2, 1) of the box lies in the 3 x 2 image. It lands at (0, 0) because the box corner is
    // the origin of the copy.
    copy_pixels_to_qimage(&image, &small, 2, 1, 8, 8);
    EXPECT_EQ(small.pixel(0, 0), qRgba(255, 255, 255, 0));
    EXPECT_EQ(small.pixel(1, 0), qRgba(1, 2, 3, 4));
    EXPECT_EQ(small.pixel(0, 1), qRgba(1, 2, 3, 4));

    QImage null;
    EXPECT_THROW(copy_pixels_to_qimage(&image, &null, 0, 0, 0, 0), std::bad_alloc);
    EXPECT_THROW(copy_pixels_to_qimage(&image, nullptr, 0, 0, 0, 0), std::bad_alloc);
}

TEST(QImageExchange, CopyFromQImagePremultipliesOverlapAndReportsAll)
{
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(qRgba(255, 0, 0, 128));
    source.setPixel(2, 1, qRgba(3, 200, 100, 128));
    Image image(4, 4);
    image.ResetChangedBox();
    std::vector<BoundingBox<int>> reports;
    image.AddChangedCallback(
        kAnyThread, [&](const BoundingBox<int>& b) { reports.push_back(b); }, false);

    // Partly outside: (2, 3) takes only the first row's first two pixels.
    copy_qimage_to_pixels(source, &image, 0, 0, 2, 1, 2, 3);
    EXPECT_EQ(image.GetColors()[3 * 4 + 2], ColorAPremul(0, 0, 128, 128));
    EXPECT_EQ(image.GetColors()[3 * 4 + 3], ColorAPremul(0, 0, 128, 128));
    EXPECT_EQ(image.GetColors()[2 * 4 + 2], ColorAPremul());
    ASSERT_EQ(reports.size(), 1u);
    // The report spans the whole 4 x 4 image, although only two pixels of row 3 were written.
    EXPECT_EQ(reports[0], BoundingBox<int>(0, 0, 3, 3));

    // Empty box: the whole QImage; truncation without rounding (3 * 128/255 -> 1).
    copy_qimage_to_pixels(source, &image, 1, 0, 0, 0, 0, 0);
    // Source (2, 1) keeps its position: blue 100 * 128 / 255 = 50.2 gives 50, green 200 gives 100.
    EXPECT_EQ(image.GetColors()[1 * 4 + 2], ColorAPremul(50, 100, 1, 128));
    // Everything outside the image: nothing written, still reported.
    copy_qimage_to_pixels(source, &image, 0, 0, 2, 1, -10, -10);
    EXPECT_EQ(reports.size(), 3u);

    // Round trip through a QImage of a premultiplied picture.
    Image back(3, 2);
    copy_qimage_to_pixels(source, &back, 0, 0, 2, 1, 0, 0);
    // Needs no fill, since the box covers all 3 x 2 pixels and so overwrites them before they are
    // read.
    QImage out(3, 2, QImage::Format_ARGB32);
    copy_pixels_to_qimage(&back, &out, 0, 0, 2, 1);
    EXPECT_EQ(qAlpha(out.pixel(2, 1)), 128);
    EXPECT_EQ(qRed(out.pixel(0, 0)), 255); // 128 premultiplied, then 128 * (255 / 128)
    out.save(test_support::output_dir() + "/qimage_exchange_round_trip.png");
}

TEST(QImageExchange, ColoursAndCheckerboard)
{
    EXPECT_EQ(to_qcolor(Color<unsigned char>(1, 2, 3)), QColor(3, 2, 1, 255));
    const QColor f = to_qcolor(Color<float>(0.0f, 0.5f, 1.0f));
    EXPECT_EQ(f.red(), 255);
    EXPECT_EQ(f.blue(), 0);
    EXPECT_EQ(f.alpha(), 255);

    const QImage board = make_checkerboard_image();
    EXPECT_EQ(board.size(), QSize(20, 20));
    EXPECT_EQ(board.format(), QImage::Format_RGB32);
    // Squares are 10 pixels wide: dark where x and y lie in the same half of the image, light
    // otherwise, so copies laid side by side continue the pattern.
    EXPECT_EQ(board.pixel(9, 9), qRgb(102, 102, 102));
    EXPECT_EQ(board.pixel(10, 0), qRgb(153, 153, 153));
    EXPECT_EQ(board.pixel(0, 10), qRgb(153, 153, 153));
    EXPECT_EQ(board.pixel(10, 10), qRgb(102, 102, 102));
}
