/*
 * Renders three colour selectors, two built by factories and one placed by hand beside a slider,
 * and saves a PNG of each in the test output directory. DPI and multiplier are set first, so every
 * selector is built at the same scale. The pictures are checked together at the end, after all the
 * save calls, so a failed check still leaves the pictures to look at.
 */
#include "qt/colors/color_selector.h"
#include "qt/colors/single_color_selector.h"
#include "qt/widgets/dpi_manager.h"
#include "support/test_support.h"

#include <QHBoxLayout>
#include <QImage>
#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

// What a user sees of each selector kind, written out for a look; the checks only guard against a blank shot.
TEST(ColorSelectorScreenshot, ClassicSquareAndSingle)
{
    DpiManager::Instance().SetDpi(96.0f);
    DpiManager::Instance().SetMultiplier(1.0f);
    const QColor color(200, 120, 40);

    ClassicColorSelectorFactory classic;
    classic.withColorComponent = true;
    auto hue = classic.CreateSelector(color, 0, 96, nullptr);
    hue->resize(220, 160);
    hue->show();
    hue->UpdateLayout();
    const QImage classicShot = hue->grab().toImage();
    classicShot.save(test_support::output_dir() + "/color_selector_classic_hue.png");

    SquareColorSelectorFactory square;
    square.withColorComponent = true;
    auto ring = square.CreateSelector(color, 0, 96, nullptr);
    ring->resize(200, 200);
    ring->show();
    ring->UpdateLayout();
    const QImage squareShot = ring->grab().toImage();
    squareShot.save(test_support::output_dir() + "/color_selector_square.png");

    QWidget host;
    auto* row = new QHBoxLayout(&host);
    auto* single = new ColorSelector(&host, ColorSelector::Hue);
    auto* slider = new QSlider(Qt::Vertical, &host);
    slider->setObjectName("sliderColorValueC");
    single->setMinimumSize(180, 150);
    row->addWidget(single);
    row->addWidget(slider);
    host.resize(230, 170);
    host.show();
    single->SetSlider(slider);
    single->SetColor(color);
    const QImage singleShot = host.grab().toImage();
    singleShot.save(test_support::output_dir() + "/color_selector_single.png");

    for (const QImage* shot : {&classicShot, &squareShot, &singleShot}) {
        ASSERT_FALSE(shot->isNull());
        // Compares two pixels in the same column, at one and two thirds of the height. For a 220
        // by 160 picture these are (73, 53) and (73, 106). A picture filled with one colour gives
        // equal pixels and fails.
        EXPECT_NE(shot->pixel(shot->width() / 3, shot->height() / 3),
                  shot->pixel(shot->width() / 3, shot->height() * 2 / 3));
    }
}
