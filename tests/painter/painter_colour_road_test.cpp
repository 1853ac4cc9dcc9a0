// The colour panel's roads into and out of the painter thread: the colour the pick tool stores reaches
// the installed handler (installed and cleared from the GUI thread meanwhile), and a basic colour the
// GUI writes into the palette, followed by the queued OnPaletteChanged, is what the next stroke paints.

#include "painter_test_support.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace painter_test;

namespace {

// The mean colour of the clearly painted pixels of a row band.
QColor colour_road_mean(const QImage& picture, int y0, int y1)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (255 * 3 - (c.red() + c.green() + c.blue()) < 60)
                continue;
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return n < 50 ? QColor() : QColor(int(r / n), int(g / n), int(b / n));
}

} // namespace

TEST(PainterColourRoad, PickedColoursReachTheHandlerWhileItIsReplaced)
{
    Watchdog watchdog;
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(64, 48));
    std::mutex mutex;
    std::vector<QRgb> seen;
    std::atomic<bool> stop{false};
    auto handler = [&](const QColor& c) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(c.rgb());
    };
    rig.painter->ExecuteInPainterThread(
        [&] {
            for (int i = 0; i < 400 && !stop; ++i)
                rig.painter->SetCurrentColor(QColor(i % 256, 0, 0));
        },
        "");
    for (int i = 0; i < 50; ++i) {
        rig.painter->SetColorPickedHandler(handler);
        rig.painter->SetColorPickedHandler(nullptr);
    }
    rig.painter->SetColorPickedHandler(handler);
    ASSERT_TRUE(rig.Run([] {}));
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.clear();
    }
    ASSERT_TRUE(rig.Run([&] { rig.painter->SetCurrentColor(QColor(1, 2, 3)); }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], QColor(1, 2, 3).rgb());
    }
    EXPECT_EQ(rig.painter->GetColors().GetBasicColor().ToWord(),
              ColorA<unsigned char>(3, 2, 1, 255).ToWord());
    rig.painter->SetColorPickedHandler(nullptr);
    ASSERT_TRUE(rig.Run([&] { rig.painter->SetCurrentColor(QColor(4, 5, 6)); }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(PainterColourRoad, APaletteWriteFromTheGuiPaintsTheNextStroke)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(400, 300));
    rig.ApplyWatercolorPreset(30.0f);
    struct Case {
        QColor colour;
        int y;
    } cases[] = {{QColor(220, 20, 20), 60}, {QColor(20, 20, 220), 150}, {QColor(20, 180, 20), 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString());
        // As the colour panel writes it: one word from the GUI thread, then the queued slot.
        rig.painter->GetColors().SetBasicColor(ColorA<unsigned char>((unsigned char)c.colour.blue(),
                                                                     (unsigned char)c.colour.green(),
                                                                     (unsigned char)c.colour.red(), 255));
        QMetaObject::invokeMethod(rig.painter, "OnPaletteChanged", Qt::QueuedConnection);
        ASSERT_TRUE(rig.WaitPasses(2));
        rig.Stroke(50, float(c.y), 350, float(c.y), 15);
        ASSERT_TRUE(rig.WaitPasses(10));
        const QColor mean = colour_road_mean(rig.Picture(), c.y - 20, c.y + 20);
        ASSERT_TRUE(mean.isValid());
        const int d = std::abs(mean.hsvHue() - c.colour.hsvHue()) % 360;
        EXPECT_LE(std::min(d, 360 - d), 20) << mean.name().toStdString();
    }
}
