/*
 * Checks the palette's colour lookup, its deferred parameter changes, the curve that remaps its
 * colour strip, and the lightness helpers. Parameter writes take effect in two steps: SetValue
 * announces the change, and ProcessDelayedEvents carries it into the member that the getters and
 * the remap use. Tests that change a parameter therefore run ProcessDelayedEvents before looking
 * at the result. Lookups are checked with a strip whose colours encode their own index, so a
 * returned colour tells which entry was picked.
 */
#include "model/colors/palette.h"

#include "core/parameter_types.h"
#include "model/image/to_qcolor.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using C = ColorA<unsigned char>;

// Each entry carries its index in its first two channels, low byte first: entry 3196 becomes (124,
// 12, 0, 255), since 12 * 256 + 124 = 3196. One channel could not tell 3200 entries apart.
std::vector<C> palette_numbered_strip()
{
    std::vector<C> strip(Palette::kStripLength);
    for (int i = 0; i < Palette::kStripLength; ++i)
        strip[std::size_t(i)] = C((unsigned char)(i % 256), (unsigned char)(i / 256), 0, 255);
    return strip;
}

// Inverse of the numbering above; it only makes sense for colours taken unblended from that strip.
int palette_index_of(C c)
{
    return int(c.b) + 256 * int(c.g);
}

} // namespace

TEST(Palette, NewPaletteHoldsItsDefaults)
{
    Palette palette;
    const auto& strip = palette.GetColorStrip();
    ASSERT_EQ(strip.size(), std::size_t(Palette::kStripLength));
    for (const C& c : strip)
        ASSERT_EQ(c, C(255, 255, 255, 255));
    EXPECT_EQ(palette.GetCurrentColor(), C(0, 0, 0, 0));
    EXPECT_FALSE(palette.IsGradientUsed());
    EXPECT_TRUE(palette.GetUseGradientTiming());
    EXPECT_EQ(palette.GetGradientSpeed(), 17.0f);
    EXPECT_EQ(palette.GetCoeff1(), 0.75f);
    EXPECT_EQ(palette.GetCoeff2(), 4.1f);
    EXPECT_EQ(palette.GetNormMax(), 0.34f);
    EXPECT_EQ(palette.GetTargetColor(), PaletteGradientTargetColor::NONE);
    Parameter* speed = palette.GetParameters().Get(PaletteParameterIds::GRADIENT_SPEED);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->GetName(), "PaletteParameterIds::GRADIENT_SPEED");
    // A white strip stays white under the remap (the frame buffers' strips go through it).
    auto copy = strip;
    palette.ApplyNonlinearity(copy);
    EXPECT_EQ(copy, strip);
    // The constructor takes blue, green, red, alpha, so the first argument, 30, has to come out as
    // blue.
    const QColor c = to_qcolor(C(30, 60, 90, 120));
    EXPECT_EQ(c.red(), 90);
    EXPECT_EQ(c.green(), 60);
    EXPECT_EQ(c.blue(), 30);
    EXPECT_EQ(c.alpha(), 120);
}

TEST(Palette, StripLookupTable)
{
    Palette palette;
    palette.SetColorStrip(palette_numbered_strip());
    palette.SetBasicColor(C(1, 2, 3, 255));
    // The delayed events run at once, because the palette would otherwise still use the old flag
    // in the next lookup. The cast is unchecked, so the id must name a bool parameter.
    auto set = [&](PaletteParameterIds::Enum id, bool v) {
        static_cast<ParameterBool*>(palette.GetParameters().Get(id))->SetValue(v);
        palette.ProcessDelayedEvents();
    };
    // While the gradient is off, the basic colour is returned and the strip is ignored.
    EXPECT_EQ(palette.GetCurrentColor(), C(1, 2, 3, 255));
    set(PaletteParameterIds::USE_GRADIENT, true);
    struct Case {
        float time;
        float scale;
        int expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The index is time * scale * speed, wrapped to the strip length, with the default speed of
    // 17. Time 95 at scale 2 gives 3230, which wraps to 30; time -1 gives -34, which wraps from
    // the end to 3166. NaN and infinity give entry 0.
    for (const Case& c :
         {Case{0.0f, 2.0f, 0}, Case{100.0f, 2.0f, 200}, Case{1.0f, 2.0f, 34}, Case{94.0f, 2.0f, 3196},
          Case{95.0f, 2.0f, 30}, Case{-1.0f, 2.0f, 3166}, Case{1e20f, 2.0f, -1}, Case{std::nanf(""), 2.0f, 0},
          Case{inf, 2.0f, 0}, Case{10.0f, 1.0f, 170}}) {
        palette.mTime = c.time;
        palette.mTimeScale = c.scale;
        const int index = palette_index_of(palette.GetCurrentColor());
        // A negative expectation marks the huge time: at that size neighbouring floats lie much
        // further apart than the strip is long, so only the range is checked.
        if (c.expected >= 0)
            EXPECT_EQ(index, c.expected) << c.time;
        else
            EXPECT_TRUE(index >= 0 && index < Palette::kStripLength) << c.time;
    }
    set(PaletteParameterIds::USE_GRADIENT_TIMING, false);
    // With timing off the time must have no influence. Were it still used, 55 * 17 at the
    // remaining scale of 1 would pick entry 935.
    palette.mTime = 55.0f;
    // A strip index set by hand is clamped to 0..3199, not wrapped as the timed one is.
    for (const auto& c : {std::make_pair(5, 5), std::make_pair(-4, 0), std::make_pair(5000, 3199)}) {
        palette.mStripIndex = c.first;
        EXPECT_EQ(palette_index_of(palette.GetCurrentColor()), c.second) << c.first;
    }
}

TEST(Palette, ParameterReachesItsMemberOnlyInProcessing)
{
    Palette palette;
    std::vector<Parameter*> announced;
    QObject::connect(&palette, &Palette::ParameterChanged, [&](Parameter* p) { announced.push_back(p); });
    auto* speed =
        static_cast<ParameterFloat*>(palette.GetParameters().Get(PaletteParameterIds::GRADIENT_SPEED));
    speed->SetValue(30.0f);
    // The signal has already gone out here, but the member keeps its default until the delayed
    // events run.
    EXPECT_EQ(palette.GetGradientSpeed(), 17.0f);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], speed);
    palette.ProcessDelayedEvents();
    EXPECT_EQ(palette.GetGradientSpeed(), 30.0f);

    // From another thread the signal is posted to the palette's thread.
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);
    // The blocking call returns after SetValue has finished on the worker, so the unchanged count
    // below shows that the signal is waiting in this thread's queue, not merely late.
    QMetaObject::invokeMethod(
        &context, [speed] { speed->SetValue(40.0f); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    EXPECT_EQ(announced.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(announced.size(), 2u);
}

TEST(Palette, DelayedEventsRunOnTheNextPass)
{
    Palette palette;
    std::vector<int> order;
    palette.AddDelayedEvent(
        [&] {
            order.push_back(1);
            // The flag decides the pass for an event added while events are being run: true joins
            // the pass in progress, false waits for the next one. Hence 2 runs in the first pass
            // and 3 in the second.
            palette.AddDelayedEvent([&] { order.push_back(2); }, true);
            palette.AddDelayedEvent([&] { order.push_back(3); }, false);
        },
        false);
    palette.ProcessDelayedEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    palette.ProcessDelayedEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Palette, LimitLightnessTable)
{
    struct Case {
        QColor in;
        float amount;
        int mode;
        QColor out;
    };
    const QColor translucent(10, 200, 30, 40);
    // Mode 1 caps the lightness at 1 - amount: red has lightness 0.5, so 0.75 lowers it to 0.25,
    // while 0.25 allows 0.75 and changes nothing. Mode 2 raises it to the amount, with 1.7 acting
    // as 1. Mode 0 or a negative amount leaves the colour alone, alpha included.
    for (const Case& c : {Case{translucent, 0.5f, 0, translucent}, Case{translucent, -0.1f, 1, translucent},
                          Case{QColor(10, 200, 30), 1.0f, 1, QColor(0, 0, 0)},
                          Case{QColor(10, 200, 30), 1.0f, 2, QColor(255, 255, 255)},
                          Case{QColor(10, 200, 30), 1.7f, 2, QColor(255, 255, 255)},
                          Case{QColor(255, 0, 0), 0.75f, 1, QColor::fromHslF(0.0, 1.0, 0.25)},
                          Case{QColor(255, 0, 0), 0.25f, 1, QColor(255, 0, 0)},
                          Case{QColor(255, 0, 0), 0.8f, 2, QColor::fromHslF(0.0, 1.0, 0.8)}}) {
        QColor io = c.in;
        const QColor result = LimitLightness(io, c.amount, c.mode);
        // Compared as rgba because QColor's own equality also compares the colour model, and some
        // expected values are built as HSL.
        EXPECT_EQ(result.rgba(), c.out.rgba()) << c.amount << " " << c.mode;
        EXPECT_EQ(io.rgba(), result.rgba());
    }
}

TEST(Palette, ApplyNonlinearityFollowsTheCurve)
{
    Palette palette;
    auto* a =
        static_cast<ParameterFloat*>(palette.GetParameters().Get(PaletteParameterIds::GRADIENT_EXP_COEFF1));
    auto* b =
        static_cast<ParameterFloat*>(palette.GetParameters().Get(PaletteParameterIds::GRADIENT_EXP_COEFF2));
    std::vector<C> ramp(Palette::kStripLength);
    for (int i = 0; i < Palette::kStripLength; ++i) {
        const auto v = (unsigned char)(i * 255 / 3199);
        ramp[std::size_t(i)] = C(v, v, v, 255);
    }
    // a = -1, b = 2: H(t) = 2t, the strip comes back nearly unchanged.
    a->SetValue(-1.0f);
    b->SetValue(2.0f);
    palette.ProcessDelayedEvents();
    auto same = ramp;
    auto& result = palette.ApplyNonlinearity(same);
    EXPECT_EQ(&result, &same);
    for (int i = 0; i < 3190; i += 97)
        EXPECT_NEAR(int(same[std::size_t(i)].r), int(ramp[std::size_t(i)].r), 3) << i;
    // Defaults: the first half is pressed into about the first quarter.
    a->SetValue(0.75f);
    b->SetValue(4.1f);
    palette.ProcessDelayedEvents();
    auto pressed = ramp;
    palette.ApplyNonlinearity(pressed);
    // The curve runs from 0 to 2, so half its value is the place on the strip. Entry 1600 moves to
    // about 0.2595 of the length, which is entry 830.
    const int at = int(std::lround(0.2595 * 3200));
    EXPECT_NEAR(int(pressed[std::size_t(at)].r), int(ramp[1600].r), 2);
    EXPECT_NEAR(Palette::Curve(1600.0 / 3199.0, 0.75, 4.1) * 0.5, 0.2595, 1e-3);
    EXPECT_NEAR(Palette::Curve(1.0, 0.75, 4.1), 2.0, 1e-9);

    // Target black on a white strip: start white, end black.
    static_cast<ParameterEnum*>(palette.GetParameters().Get(PaletteParameterIds::GRADIENT_TARGET_COLOR))
        ->SetValue(PaletteGradientTargetColor::BLACK);
    a->SetValue(-1.0f);
    b->SetValue(2.0f);
    palette.ProcessDelayedEvents();
    std::vector<C> white(Palette::kStripLength, C(255, 255, 255, 255));
    palette.ApplyNonlinearity(white);
    EXPECT_EQ(white.front(), C(255, 255, 255, 255));
    EXPECT_LE(int(white[3185].r), 3);
    // With the straight curve the fade is linear: halfway along, 255 has dropped to about 127.
    EXPECT_NEAR(int(white[1600].r), 127, 2);

    // Another length reads and writes nothing outside the vector.
    std::vector<C> shortStrip(17, C(1, 2, 3, 255));
    palette.ApplyNonlinearity(shortStrip);
    EXPECT_EQ(shortStrip.size(), 17u);
}

TEST(Palette, LightnessStripOfTheCurrentColour)
{
    Palette palette;
    palette.SetBasicColor(C(128, 128, 128, 255));
    palette.BuildLightnessStrip();
    const auto& strip = palette.GetColorStrip();
    // Lightness runs from 0.1 to 1 along the strip: 0.1 * 255 rounds to 26, and the middle entry
    // lies at 0.1 + 0.9 / 2 = 0.55.
    EXPECT_EQ(strip.front(), C(26, 26, 26, 255));
    EXPECT_EQ(strip.back(), C(255, 255, 255, 255));
    for (const C& c : strip)
        ASSERT_TRUE(c.r == c.g && c.g == c.b && c.a == 255);
    // Pure red in this channel order. The strip has to be built again, as it is derived from the
    // basic colour.
    palette.SetBasicColor(C(0, 0, 255, 255));
    palette.BuildLightnessStrip();
    const QColor mid = to_qcolor(palette.GetColorStrip()[1600]);
    EXPECT_EQ(mid.hslHue(), 0);
    EXPECT_NEAR(mid.lightnessF(), 0.55, 0.01);

    QImage image(140, 140, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    palette.DrawNonlinearityCurve(&painter);
    painter.end();
    // Image rows count downwards, so the curve climbs from the lower left to the upper right; the
    // corner beyond it stays black.
    EXPECT_GT(qRed(image.pixel(20, 120)), 0);
    EXPECT_GT(qRed(image.pixel(120, 20)), 0);
    EXPECT_EQ(qRed(image.pixel(130, 130)), 0);
}
