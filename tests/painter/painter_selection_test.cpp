// Strokes of a real painter thread clipped to the selection mask that the GUI (this test's thread) hands
// over while they run.

#include "painter_test_support.h"

#include <QImage>

#include <algorithm>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// Pixels along row y, every 10 from x0 up to x1, that differ from the blank canvas.
int changed_on_row(const QImage& blank, const QImage& now, int y, int x0, int x1)
{
    int count = 0;
    for (int x = x0; x < x1; x += 10)
        count += blank.pixel(x, y) != now.pixel(x, y);
    return count;
}

} // namespace

TEST(PainterSelection, StrokesPaintOnlyWhereTheMaskIsSelected)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(600, 400));
    rig.ApplyWatercolorPreset(30.0f);
    rig.WaitPasses(2);
    const QImage blank = rig.Picture();

    // The left half of the 600 x 400 canvas is selected.
    QImage mask(blank.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < mask.height(); ++y)
        std::fill_n(mask.scanLine(y), 300, uchar(255));
    rig.painter->SetSelectionMask(mask);
    EXPECT_TRUE(rig.painter->HasSelectionMask());

    // The GUI hands over a fresh copy of the same mask at every sample, as a selection being redrawn does.
    rig.painter->PushMouseMove(Coord2d<float>(150, 200));
    rig.painter->PushMousePress(left_press_at(150, 200));
    for (int i = 1; i <= 30; ++i) {
        rig.painter->SetSelectionMask(mask.copy());
        rig.painter->PushMouseMove(Coord2d<float>(150 + 350 * i / 30.0f, 200));
        rig.WaitPasses(1);
    }
    rig.painter->PushMouseRelease(Coord2d<float>(500, 200), Mouse::BUTTON_LEFT);
    rig.WaitPasses(3);
    const QImage clipped = rig.Picture();
    EXPECT_GT(changed_on_row(blank, clipped, 200, 200, 300), 5);
    EXPECT_EQ(changed_on_row(blank, clipped, 200, 310, 500), 0);

    // Another kind of picture is no mask: nothing is selected and the stroke crosses the middle.
    rig.painter->SetSelectionMask(QImage(blank.size(), QImage::Format_ARGB32));
    EXPECT_FALSE(rig.painter->HasSelectionMask());
    rig.Stroke(150, 320, 500, 320);
    rig.WaitPasses(3);
    EXPECT_GT(changed_on_row(blank, rig.Picture(), 320, 310, 500), 8);
}
