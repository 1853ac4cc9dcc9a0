/*
 * Drives the colour selector as a user would and checks the colour, the cursor position and the
 * signals that result. In each mode one channel belongs to the slider value and the other two to
 * the axes of the field, so a press changes two channels and SetValue changes the third. A small
 * log records signal names in the order they arrive, which lets tests compare whole sequences.
 * Many tests press once before they start the log, to move the cursor away from the top-left
 * corner.
 */
#include "qt/colors/single_color_selector.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The mode is a plain int, as in the selector's constructor. The widget is shown because Qt holds
// back the resize event of a hidden widget until then.
std::unique_ptr<ColorSelector> make_single_selector(int mode, int w, int h)
{
    auto s = std::make_unique<ColorSelector>(nullptr, mode);
    s->resize(w, h);
    s->show();
    return s;
}

// Sends a move with the left button held. The changed button is NoButton, as for Qt's own move
// events, and the held one goes in the button state. sendEvent delivers at once and does not limit
// the position to the widget, so a drag can leave it.
void single_selector_drag(QWidget* w, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Records the name of each connected signal in order of arrival. The slots hold a pointer to this
// object, so it must stay where it was built. The context member comes after the names and is
// destroyed before them; its end cuts the connections, so a later signal cannot reach a dead list.
struct SingleSelectorLog {
    QStringList names;
    QObject context;
    explicit SingleSelectorLog(ColorSelector* s)
    {
        // The slots take no arguments, which Qt allows for signals that carry some, so one helper
        // fits all of them. The names are string literals and outlive the log.
        auto add = [this](const char* n) { return [this, n] { names << n; }; };
        QObject::connect(s, &ColorSelector::ColorChanged, &context, add("ColorChanged"));
        QObject::connect(s, &ColorSelector::ColorHueChanged, &context, add("Hue"));
        QObject::connect(s, &ColorSelector::ColorSatChanged, &context, add("Sat"));
        QObject::connect(s, &ColorSelector::ColorValChanged, &context, add("Val"));
        QObject::connect(s, &ColorSelector::ColorRedChanged, &context, add("Red"));
        QObject::connect(s, &ColorSelector::ColorGreenChanged, &context, add("Green"));
        QObject::connect(s, &ColorSelector::ColorBlueChanged, &context, add("Blue"));
        QObject::connect(s, &ColorSelector::ColorClicked, &context, add("ColorClicked"));
        QObject::connect(s, &ColorSelector::MousePressed, &context, add("MousePressed"));
        QObject::connect(s, &ColorSelector::MouseReleased, &context, add("MouseReleased"));
        QObject::connect(s, &ColorSelector::MovingStarted, &context, add("MovingStarted"));
        QObject::connect(s, &ColorSelector::MovingFinished, &context, add("MovingFinished"));
    }
};

} // namespace

TEST(SingleColorSelector, ConstructionDefaultsAndField)
{
    auto s = make_single_selector(ColorSelector::Hue, 256, 256);
    EXPECT_EQ(s->GetMaxValue(), 359);
    EXPECT_EQ(s->GetSliderValue(), 359);
    EXPECT_EQ(s->GetCursorPosition(), QPointF(0, 0));
    EXPECT_FALSE(s->clickMode);
    const QImage field = s->GetFieldPixmap().toImage();
    ASSERT_EQ(field.size(), QSize(256, 256));
    // Top-left: saturation 0, value 255; bottom-right: saturation 255, value 0.
    EXPECT_EQ(field.pixel(0, 0), QColor::fromHsv(359, 0, 255).rgb());
    EXPECT_EQ(field.pixel(255, 255), QColor::fromHsv(359, 255, 0).rgb());
    EXPECT_EQ(s->GetColorAt(255, 0).rgb(), QColor::fromHsv(359, 255, 255).rgb());
    ColorSelector red(nullptr, ColorSelector::Red);
    EXPECT_EQ(red.GetMaxValue(), 255);
    // 9 is none of the modes. The selector still builds and has a range, but answers with an
    // invalid colour, channel -1 and the origin.
    ColorSelector odd(nullptr, 9);
    EXPECT_EQ(odd.GetMaxValue(), 255);
    EXPECT_FALSE(odd.GetColorAt(0, 0).isValid());
    EXPECT_EQ(odd.GetChannelValue(Qt::red), -1);
    EXPECT_EQ(odd.GetPositionOf(Qt::red), QPointF(0, 0));
}

// Positions are scaled over the extent less one, which is zero for a single pixel. Such an axis
// has to give channel 0 in both directions, although the vertical axis otherwise has its maximum
// at the top.
TEST(SingleColorSelector, OnePixelExtentsGiveChannelZero)
{
    auto wide = make_single_selector(ColorSelector::Red, 1, 50);
    EXPECT_EQ(wide->ChannelFromX(0.0f), 0);
    EXPECT_EQ(wide->GetColorAt(0, 0).green(), 0);
    auto high = make_single_selector(ColorSelector::Red, 50, 1);
    EXPECT_EQ(high->ChannelFromY(0.0f), 0) << "not 255";
    // Red is 255 from the slider's start value, green is 255 at the last column and blue is 0 from
    // the single row.
    EXPECT_EQ(high->GetColorAt(49, 0), QColor(255, 255, 0));
}

TEST(SingleColorSelector, ConversionsRoundHalfAwayFromZero)
{
    // 101 pixels give a span of 100, so position 50 is exactly half: 255 x 50 / 100 = 127.5, which
    // rounds up to 128.
    auto s = make_single_selector(ColorSelector::Sat, 101, 101);
    EXPECT_EQ(s->HueFromX(100.0f), 359);
    EXPECT_EQ(s->ValueFromX(50.0f, 255), 128); // 127.5
    EXPECT_EQ(s->ValueFromY(0.0f, 255), 255);
    EXPECT_EQ(s->ValueFromY(100.0f, 255), 0);
    EXPECT_FLOAT_EQ(s->XFromHue(359), 100.0f);
    // The vertical axis runs upward, so channel 0 lies at the bottom, at 100.
    EXPECT_FLOAT_EQ(s->YFromChannel(0), 100.0f);
    EXPECT_FLOAT_EQ(s->XFromChannel(255), 100.0f);
    // The variables start at 5, so an output that is never written would show.
    int h = 5, sat = 5, v = 5;
    ColorSelector::GetHsvClamped(QColor(80, 80, 80), &h, &sat, &v);
    EXPECT_EQ(h, 0) << "achromatic hue -1 becomes 0";
    EXPECT_EQ(v, 80);
}

// The blocks share one selector, and each starts from the cursor the one before left behind. Their
// order matters: the second needs the cursor to rest at (255, 0) already.
TEST(SingleColorSelector, PressesDragsAndReleases)
{
    auto s = make_single_selector(ColorSelector::Hue, 256, 256);
    {
        SingleSelectorLog log(s.get());
        QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(255, 255));
        EXPECT_EQ(s->GetColor().hsvSaturation(), 255);
        EXPECT_EQ(s->GetColor().value(), 0);
        // Guards the slices below. The order of the channel signals in between is left open; only
        // the first and the last two names are fixed.
        ASSERT_GE(log.names.size(), 3);
        EXPECT_EQ(log.names.first(), "MovingStarted");
        EXPECT_EQ(log.names.mid(log.names.size() - 2), (QStringList{"ColorChanged", "MousePressed"}));
        EXPECT_TRUE(log.names.contains("Sat"));
        EXPECT_TRUE(log.names.contains("Val"));
        // Hue belongs to the slider in this mode, so a press on the field cannot change it.
        EXPECT_FALSE(log.names.contains("Hue"));
        log.names.clear();
        // Dragging past the edges pins the cursor to the last column and row.
        single_selector_drag(s.get(), QPoint(400, -30));
        EXPECT_EQ(s->GetCursorPosition(), QPointF(255, 0));
        EXPECT_FALSE(log.names.contains("MovingStarted"));
        EXPECT_FALSE(log.names.contains("MousePressed"));
        EXPECT_TRUE(log.names.contains("ColorChanged"));
        QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(255, 0));
    }
    {
        SingleSelectorLog log(s.get());
        // The press lands where the cursor already is, so there is no colour change and no
        // MovingStarted, yet the release still reports MovingFinished.
        QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(255, 0));
        QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(255, 0));
        EXPECT_EQ(log.names, (QStringList{"MousePressed", "MouseReleased", "MovingFinished"}));
    }
    {
        SingleSelectorLog log(s.get());
        QTest::mousePress(s.get(), Qt::RightButton, {}, QPoint(10, 10));
        QTest::mouseRelease(s.get(), Qt::RightButton, {}, QPoint(10, 10));
        EXPECT_TRUE(log.names.isEmpty());
        EXPECT_EQ(s->GetCursorPosition(), QPointF(255, 0));
    }
    {
        // In click mode a press that moves the cursor reports ColorClicked in place of
        // ColorChanged, and no single channels.
        s->clickMode = true;
        SingleSelectorLog log(s.get());
        QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(log.names, (QStringList{"MovingStarted", "ColorClicked", "MousePressed"}));
        QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(10, 10));
    }
}

TEST(SingleColorSelector, SetValueClampsAndEmitsColourChangedAlone)
{
    auto s = make_single_selector(ColorSelector::Hue, 64, 64);
    // At the starting corner the saturation is 0 and the colour is white for every hue. The cursor
    // has to move off it before a change of hue can change the colour.
    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(40, 20));
    SingleSelectorLog log(s.get());
    s->SetValue(400);
    EXPECT_EQ(s->GetSliderValue(), 359);
    EXPECT_TRUE(log.names.isEmpty()) << "already at 359";
    // The cache key identifies a pixmap's content, so an equal key means the field was not drawn
    // again.
    const qint64 before = s->GetFieldPixmap().cacheKey();
    s->SetValue(359);
    EXPECT_EQ(s->GetFieldPixmap().cacheKey(), before) << "no rebuild";
    // Clamps to 0. The hue goes from 359 to 0, but only ColorChanged is reported; the hue signal
    // stays out.
    s->SetValue(-5);
    EXPECT_EQ(s->GetSliderValue(), 0);
    EXPECT_EQ(log.names, (QStringList{"ColorChanged"}));
    EXPECT_NE(s->GetFieldPixmap().cacheKey(), before);
}

TEST(SingleColorSelector, SetColorMovesWithoutSignals)
{
    // In this mode hue runs across and value upward. 360 columns and 256 rows give each hue and
    // each value a pixel of its own, so hue 120 and value 200 come back without rounding loss.
    auto s = make_single_selector(ColorSelector::Sat, 360, 256);
    QSlider slider(Qt::Vertical);
    // The name matters: the selector uses it in the style sheet checked at the end.
    slider.setObjectName("sliderColorValueC");
    s->SetSlider(&slider);
    EXPECT_EQ(slider.maximum(), 255);
    EXPECT_EQ(slider.value(), 255);
    SingleSelectorLog log(s.get());
    s->SetColor(QColor::fromHsv(120, 100, 200));
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_EQ(s->GetSliderValue(), 100);
    EXPECT_EQ(slider.value(), 100);
    EXPECT_EQ(s->GetColor(), QColor::fromHsv(120, 100, 200));
    // A grey puts the hue axis at its left edge.
    s->SetColor(QColor(90, 90, 90));
    EXPECT_DOUBLE_EQ(s->GetCursorPosition().x(), 0.0);
    EXPECT_TRUE(log.names.isEmpty());
    const QPointF at = s->GetCursorPosition();
    // Setting the colour already shown must not move the cursor, and an invalid colour is ignored
    // in the same way.
    s->SetColor(s->GetColor());
    EXPECT_EQ(s->GetCursorPosition(), at);
    s->SetColor(QColor());
    EXPECT_EQ(s->GetCursorPosition(), at);
    // Moving the slider reports the colour, but no single channel.
    slider.setValue(30);
    EXPECT_EQ(log.names, (QStringList{"ColorChanged"}));
    const QString sheet = slider.styleSheet();
    EXPECT_TRUE(sheet.startsWith("#sliderColorValueC::groove:vertical{ background: QLinearGradient("));
    // The groove ends in saturation 0 at the cursor's hue 0 and value 90, left there by the grey
    // set above.
    EXPECT_TRUE(sheet.contains("stop: 1.0 " + QColor::fromHsv(0, 0, 90).name() + ")"));
    // A remaining percent sign would be a placeholder that was never filled in.
    EXPECT_FALSE(sheet.contains('%'));
}

TEST(SingleColorSelector, ModeSwitchesKeepTheSliderFromClamping)
{
    auto s = make_single_selector(ColorSelector::Hue, 256, 256);
    QSlider slider(Qt::Vertical);
    s->SetSlider(&slider);
    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(200, 50));
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(200, 50));
    slider.setValue(300);
    ASSERT_EQ(s->GetSliderValue(), 300);
    const QColor before = s->GetColor();
    // The slider stands at 300 and its maximum drops from 359 to 255. Lowering the maximum first
    // would make the slider clamp itself to 255 and report that as a choice, so the new value has
    // to be in place before the range shrinks.
    QSignalSpy values(&slider, &QSlider::valueChanged);
    s->SetMode(ColorSelector::Sat);
    EXPECT_EQ(slider.maximum(), 255);
    EXPECT_EQ(s->GetSliderValue(), before.hsvSaturation());
    for (const auto& args : values)
        EXPECT_NE(args.at(0).toInt(), 255) << "no clamped report";
    EXPECT_EQ(s->GetColor().hsvHue(), 300) << "the colour under the cursor is kept";

    // Switching to Hue on an RGB grey stores hue -1, which the slider answers with 0.
    s->SetColor(QColor(100, 100, 100));
    SingleSelectorLog log(s.get());
    s->SetMode(ColorSelector::Red);
    EXPECT_EQ(s->GetColor().hsvHue(), -1);
    s->SetMode(ColorSelector::Hue);
    EXPECT_EQ(slider.value(), 0);
    EXPECT_EQ(s->GetSliderValue(), 0);
    EXPECT_TRUE(log.names.contains("ColorChanged"));
}

// A grey of an RGB mode has no hue (-1). Without a slider to answer it, the Hue mode shows the grey as
// it is: the colour under the cursor keeps its lightness, the field is the greys from white at the top
// to black at the bottom, and a press on it picks the grey of that row.
TEST(SingleColorSelector, AGreyShownInHueModeKeepsItsLightness)
{
    auto s = make_single_selector(ColorSelector::Red, 256, 256);
    s->SetColor(QColor(100, 100, 100));
    ASSERT_EQ(s->GetColor().rgb(), qRgb(100, 100, 100));
    s->SetMode(ColorSelector::Hue);
    // No slider is attached, so nothing replaces the stored hue of -1.
    EXPECT_EQ(s->GetSliderValue(), -1);
    EXPECT_TRUE(s->GetColor().isValid());
    EXPECT_EQ(s->GetColor().rgb(), qRgb(100, 100, 100)) << s->GetColor().name().toStdString();
    const QImage field = s->GetFieldPixmap().toImage();
    ASSERT_EQ(field.size(), QSize(256, 256));
    // The grey depends on the row alone: row 155 gives 255 - 155 = 100 in every column, the grey
    // that was set.
    for (const QPoint& p : {QPoint(0, 0), QPoint(255, 0), QPoint(128, 155), QPoint(255, 155)}) {
        const int grey = 255 - p.y();
        EXPECT_EQ(field.pixel(p), qRgb(grey, grey, grey)) << p.x() << ", " << p.y();
    }
    const QPointF cursor = s->GetCursorPosition();
    EXPECT_EQ(field.pixel(qRound(cursor.x()), qRound(cursor.y())), qRgb(100, 100, 100));

    QSignalSpy picked(s.get(), &ColorSelector::ColorChanged);
    // Row 55 gives 255 - 55 = 200, whatever the column.
    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(200, 55));
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(200, 55));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).value<QColor>().rgb(), qRgb(200, 200, 200));
}

TEST(SingleColorSelector, ShrinkCanLeaveTheCursorPastTheField)
{
    auto s = make_single_selector(ColorSelector::Red, 100, 100);
    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(99, 99));
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(99, 99));
    s->resize(50, 50);
    QApplication::processEvents();
    // The cursor scales with the size, 99 x 50 / 100 = 49.5, while the last column of the new
    // field is 49.
    EXPECT_DOUBLE_EQ(s->GetCursorPosition().x(), 49.5);
    SingleSelectorLog log(s.get());
    s->SetValue(10);
    EXPECT_TRUE(log.names.isEmpty()) << "cursor off the field";
    // A new press puts the cursor back on the field, and colours are reported again.
    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(log.names.contains("ColorChanged"));
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(10, 10));
}

TEST(SingleColorSelector, CrosshairShadeAndDisabledLook)
{
    auto s = make_single_selector(ColorSelector::Red, 256, 256);
    // Red mode: red on the slider, green across, blue upward.
    s->SetColor(QColor(128, 128, 127)); // sum 383: white
    QPoint c = s->GetCursorPosition().toPoint();
    QImage shot = s->grab().toImage();
    // Two pixels from the centre lies on an arm of the crosshair; the centre itself is left open
    // and shows the field.
    EXPECT_EQ(QColor(shot.pixel(c + QPoint(0, 2))), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(c)), QColor(128, 128, 127)) << "open centre";
    s->SetColor(QColor(128, 128, 128)); // sum 384: black
    // The position is read again because blue went from 127 to 128, which moves the cursor up one
    // row, from 128 to 127.
    c = s->GetCursorPosition().toPoint();
    shot = s->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(c + QPoint(2, 0))), QColor(Qt::black));
    // Taken away from the crosshair, to compare the field itself before and after disabling.
    const QRgb enabledField = shot.pixel(10, 10);
    s->setEnabled(false);
    shot = s->grab().toImage();
    EXPECT_NE(shot.pixel(c + QPoint(2, 0)), qRgb(0, 0, 0)) << "no crosshair";
    EXPECT_NE(shot.pixel(10, 10), enabledField) << "the field is greyed";
}
