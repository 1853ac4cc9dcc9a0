// A watercolour stroke painted with the gradient on takes its colours from the palette's strip along its
// length: the timed lookup moves through the strip as the stroke goes on.

#include "painter_test_support.h"

#include "core/parameter_types.h"
#include "model/colors/gradient.h"
#include "model/colors/palette.h"

#include <gtest/gtest.h>

using namespace painter_test;

TEST(PainterGradientStroke, ColourChangesAlongTheStroke)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(700, 200));
    rig.ApplyWatercolorPreset(30.0f);
    rig.Run([&] {
        Painter* p = rig.painter;
        Gradient g(QColor(0, 0, 0, 0));
        g.SetStopColor(0, QColor(230, 20, 20));
        g.SetStopColor(8, QColor(20, 40, 230));
        for (int i = 1; i <= 7; ++i)
            g.SetStopEnabled(i, false);
        p->SetGradient(g);
        auto& params = p->GetColors().GetParameters();
        static_cast<ParameterFloat*>(params.Get(PaletteParameterIds::GRADIENT_SPEED))->SetValue(50.0f);
        p->GetColors().SetGradientUsed(true);
        EXPECT_EQ(p->GetColors().GetColorStrip().front().r, 230);
        EXPECT_NEAR(p->GetColors().GetColorStrip().back().b, 230, 2);
    });
    const QImage blank = rig.Picture();
    rig.Stroke(60, 100, 640, 100, 30);
    rig.WaitPasses(3);
    const QImage picture = rig.Picture();
    picture.save(test_support::output_dir() + "/painter_gradient_stroke.png");
    rig.Run([&] { rig.painter->GetColors().SetGradientUsed(false); });

    // Mean colour of the paint near the start and near the end of the stroke.
    auto mean = [&](int x0, int x1) {
        double r = 0, b = 0;
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 90; y < 110; ++y)
                if (picture.pixel(x, y) != blank.pixel(x, y)) {
                    r += qRed(picture.pixel(x, y));
                    b += qBlue(picture.pixel(x, y));
                    ++n;
                }
        return std::make_tuple(n, n ? r / n : 0.0, n ? b / n : 0.0);
    };
    const auto [startCount, startRed, startBlue] = mean(60, 160);
    const auto [endCount, endRed, endBlue] = mean(540, 640);
    ASSERT_GT(startCount, 100);
    ASSERT_GT(endCount, 100);
    EXPECT_GT(startRed - startBlue, 10.0) << "reddish where the stroke began";
    EXPECT_GT(endBlue - endRed, 10.0) << "bluish where it ended";
}
