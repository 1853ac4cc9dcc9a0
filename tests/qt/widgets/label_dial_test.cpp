/*
 * Paints a dial into an image without a widget and compares whole pictures, then clicks a real
 * LabelDial. The painting tests build a style option by hand, hand it to draw_dial and look at the
 * pixels or at QPixmapCache. The widget test records the dial's value at the moment each signal
 * arrives, which shows whether the signal came before or after the move.
 */
#include "qt/widgets/label_dial.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmapCache>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

QStyleOptionSlider dial_option(int min, int max, int position, int tick, int page, bool wrapping)
{
    QStyleOptionSlider option;
    option.rect = QRect(0, 0, 64, 64);
    option.state = QStyle::State_Enabled;
    option.minimum = min;
    option.maximum = max;
    option.sliderPosition = position;
    option.tickInterval = tick;
    option.pageStep = page;
    option.dialWrapping = wrapping;
    option.subControls = QStyle::SC_DialTickmarks;
    return option;
}

QImage paint(const QStyleOptionSlider& option, const QTransform& transform = QTransform())
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its memory uninitialised; without the clearing, two equal paintings could
    // compare as different.
    image.fill(0);
    QPainter painter(&image);
    painter.setTransform(transform);
    draw_dial(&option, &painter);
    return image;
}

} // namespace

TEST(DialStyle, BodyComesFromTheCacheOnlyWhenUntransformed)
{
    // The pixmap cache is shared by the whole process, so an earlier painting could already have
    // stored this key.
    QPixmapCache::clear();
    const QStyleOptionSlider option = dial_option(0, 99, 30, 10, 20, false);
    const QString key = dial_cache_key(&option);
    EXPECT_EQ(key.size(), 5 + 56);
    EXPECT_TRUE(key.startsWith(QStringLiteral("qdial")));
    QTransform turned;
    turned.rotate(30);
    // The rotated painting has to come first: after an untransformed one the key would be in the
    // cache and the check below would prove nothing.
    paint(option, turned);
    QPixmap found;
    EXPECT_FALSE(QPixmapCache::find(key, &found));
    const QImage first = paint(option);
    EXPECT_TRUE(QPixmapCache::find(key, &found));
    EXPECT_EQ(paint(option), first); // the second paint, from the cache, looks the same
}

TEST(DialStyle, EdgeRangesPaintWithoutNotchesOrTrouble)
{
    const QImage normal = paint(dial_option(0, 99, 30, 10, 20, false));
    // A tick interval of 0 means no notches, and the picture must show the difference.
    const QImage noTicks = paint(dial_option(0, 99, 30, 0, 20, false));
    EXPECT_NE(normal, noTicks);
    EXPECT_EQ(paint(dial_option(99, 0, 30, 10, 20, false)).size(), QSize(64, 64));
    paint(dial_option(0, 5000, 30, 1, 0, false));
    // The span from INT_MIN to INT_MAX is 4294967295, more than an int can hold.
    paint(dial_option(INT_MIN, INT_MAX, 0, 7, 3, true)); // no overflow in the notch count
    // The indicator follows the position.
    EXPECT_NE(paint(dial_option(0, 100, 0, 0, 0, false)), paint(dial_option(0, 100, 100, 0, 0, false)));
    // With an empty range the indicator points straight up, whatever the position.
    EXPECT_EQ(paint(dial_option(5, 5, 5, 0, 0, false)), paint(dial_option(5, 5, 0, 0, 0, false)));
    QStyleOptionSlider disabled = dial_option(0, 99, 30, 10, 20, false);
    // Removes State_Enabled and changes nothing else, so a differing picture comes from the
    // disabled look.
    disabled.state = QStyle::State_None;
    EXPECT_NE(paint(disabled), normal);
}

TEST(LabelDial, LeftButtonSignalsComeBeforeTheDialMoves)
{
    LabelDial dial;
    dial.setRange(0, 100);
    dial.setValue(0);
    dial.resize(80, 80);
    dial.SetLabel(QStringLiteral("Flow"));
    dial.show();
    std::vector<std::pair<QString, int>> seen;
    QObject::connect(&dial, &LabelDial::MousePressed, [&] {
        // Reads the value while the signal is being delivered; reading it after the click would
        // lose the order under test.
        seen.push_back({QStringLiteral("press"), dial.value()});
    });
    QObject::connect(&dial, &LabelDial::MouseReleased, [&] {
        seen.push_back({QStringLiteral("release"), dial.value()});
    });
    QTest::mouseClick(&dial, Qt::RightButton, Qt::NoModifier, QPoint(70, 40));
    EXPECT_TRUE(seen.empty());
    // The point lies at the right edge, halfway down the 80 by 80 dial, away from the position for
    // 0, so the press must change the value.
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
    // An assert, since seen[0] is read next.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, 0); // before the dial took the press position
    EXPECT_NE(dial.value(), 0);
    QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, QStringLiteral("release"));
    EXPECT_NE(dynamic_cast<LabelDialStyle*>(dial.style()), nullptr);
    QImage picture(dial.size(), QImage::Format_ARGB32);
    dial.render(&picture);
    EXPECT_FALSE(picture.isNull());
}
