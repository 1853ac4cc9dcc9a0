/*
 * Checks a gradient of nine stops, its preview and the default palette. Setting a stop calls the
 * registered callbacks only when something changes, and an index outside the stops is ignored. The
 * preview draws through the enabled stops alone, so switching stops off reshapes the same
 * gradient. The palette test also fixes the channel order used when a stored pixel colour becomes
 * a Qt colour.
 */
#include "painter/colors/gradient.h"
#include "painter/colors/palette.h"
#include "painter/image/to_qcolor.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(Gradient, StopsAndTheirCallbacks)
{
    Gradient gradient(QColor(0, 0, 0, 0));
    for (int i = 0; i < Gradient::kStopCount; ++i)
        EXPECT_TRUE(gradient.IsStopEnabled(i)) << i;
    int colorCalls = 0, enabledCalls = 0;
    // Counts only calls that name stop 3, so a call with a wrong index would leave the count at 0.
    gradient.AddStopColorCallback([&](int index) { colorCalls += index == 3; });
    gradient.AddStopEnabledCallback([&](int) { ++enabledCalls; });
    gradient.SetStopColor(3, QColor(10, 20, 30));
    gradient.SetStopColor(3, QColor(10, 20, 30)); // no change, no call
    gradient.SetStopEnabled(5, false);
    gradient.SetStopEnabled(5, false);
    gradient.SetStopColor(9, Qt::red); // outside the stops: ignored
    gradient.SetStopEnabled(-1, false);
    EXPECT_EQ(colorCalls, 1);
    EXPECT_EQ(enabledCalls, 1);
    EXPECT_EQ(gradient.GetStopColor(3), QColor(10, 20, 30));
    EXPECT_FALSE(gradient.IsStopEnabled(5));
}

TEST(Gradient, RenderPreviewThroughTheEnabledStops)
{
    Gradient gradient(QColor(0, 0, 0, 0));
    gradient.SetStopColor(0, QColor(255, 0, 0));
    gradient.SetStopColor(4, QColor(0, 255, 0));
    gradient.SetStopColor(8, QColor(0, 0, 255));
    for (int i : {1, 2, 3, 5, 6, 7})
        gradient.SetStopEnabled(i, false);
    // A width of 301 puts stop i at x = 300 * i / 8: stop 4 is at 150, and 75 lies halfway between
    // red and green, which gives (128, 127, 0).
    QImage image(301, 1, QImage::Format_ARGB32_Premultiplied);
    Gradient::RenderPreview(gradient, &image, false);
    auto near = [](QRgb a, QColor b) {
        return std::abs(qRed(a) - b.red()) <= 2 && std::abs(qGreen(a) - b.green()) <= 2 &&
               std::abs(qBlue(a) - b.blue()) <= 2 && qAlpha(a) == 255;
    };
    EXPECT_TRUE(near(image.pixel(0, 0), QColor(255, 0, 0)));
    EXPECT_TRUE(near(image.pixel(150, 0), QColor(0, 255, 0)));
    EXPECT_TRUE(near(image.pixel(300, 0), QColor(0, 0, 255)));
    EXPECT_TRUE(near(image.pixel(75, 0), QColor(128, 127, 0)));

    // One enabled stop fills with its colour; none leaves the image transparent.
    for (int i : {4, 8})
        gradient.SetStopEnabled(i, false);
    Gradient::RenderPreview(gradient, &image, true);
    EXPECT_EQ(image.pixel(200, 0), qRgba(255, 0, 0, 255));
    gradient.SetStopEnabled(0, false);
    // The image still holds the red of the last call, so a transparent result means that the
    // preview clears it first.
    Gradient::RenderPreview(gradient, &image, false);
    EXPECT_EQ(image.pixel(200, 0), 0u);
    Gradient::RenderPreview(gradient, nullptr, false);
}

TEST(Palette, DefaultStripAndStraightColour)
{
    Palette palette;
    const auto& strip = palette.GetColorStrip();
    ASSERT_EQ(strip.size(), std::size_t(Palette::kStripLength));
    EXPECT_EQ(strip.front(), ColorA<unsigned char>(255, 255, 255, 255));
    EXPECT_EQ(strip.back(), ColorA<unsigned char>(0, 0, 0, 255));
    auto copy = strip;
    palette.ApplyNonlinearity(copy);
    EXPECT_EQ(copy, strip);
    const QColor c = to_qcolor(ColorA<unsigned char>(30, 60, 90, 120));
    // The first byte of the stored colour is blue and the third is red, so 30 ends up in blue and
    // 90 in red.
    EXPECT_EQ(c.red(), 90);
    EXPECT_EQ(c.green(), 60);
    EXPECT_EQ(c.blue(), 30);
    EXPECT_EQ(c.alpha(), 120);
}
