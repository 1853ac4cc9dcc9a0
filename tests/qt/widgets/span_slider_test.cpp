/*
 * Tests a slider with two handles through its setters, the keyboard and the mouse. Recorder turns
 * the signals into one line of text, so a single comparison checks which were sent, in what order
 * and with which values. handle_x asks the style where a value's handle lies, which lets the mouse
 * test aim at values instead of fixed pixels.
 */
#include "qt/widgets/span_slider.h"

#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// The connections name no receiver, so nothing cuts them when the recorder dies: the slider must
// send none of these signals after that. The lambdas hold this, so it must not be moved either.
struct Recorder {
    explicit Recorder(SpanSlider& s)
    {
        QObject::connect(&s, &SpanSlider::lowerValueChanged,
                         [this](int v) { log += QStringLiteral("L%1 ").arg(v); });
        QObject::connect(&s, &SpanSlider::upperValueChanged,
                         [this](int v) { log += QStringLiteral("U%1 ").arg(v); });
        QObject::connect(&s, &SpanSlider::spanChanged,
                         [this](int a, int b) { log += QStringLiteral("S%1-%2 ").arg(a).arg(b); });
    }
    // Empties the log as well, so each check sees only what was sent since the last one.
    QString Take()
    {
        const QString l = log.trimmed();
        log.clear();
        return l;
    }
    QString log;
};

// The pixel x of a value's handle centre on the horizontal slider, from the style.
int handle_x(SpanSlider& s, int value)
{
    // The style works from the widget's current size, so resize the slider before asking, and ask
    // again if the range changes.
    QStyleOptionSlider option;
    option.initFrom(&s);
    option.orientation = Qt::Horizontal;
    option.minimum = s.minimum();
    option.maximum = s.maximum();
    option.sliderPosition = value;
    option.sliderValue = value;
    option.subControls = QStyle::SC_SliderHandle;
    return s.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &s).center().x();
}

} // namespace

TEST(SpanSlider, SetSpanOrdersClampsAndSignals)
{
    SpanSlider s(Qt::Horizontal);
    s.setRange(0, 99);
    Recorder r(s);
    // Bounds in the wrong order are swapped. Both handle signals come before the one for the span.
    s.setSpan(30, 10);
    EXPECT_EQ(r.Take(), QStringLiteral("L10 U30 S10-30"));
    EXPECT_EQ(s.lowerValue(), 10);
    EXPECT_EQ(s.upperValue(), 30);
    EXPECT_EQ(s.spanPosition(), 20);
    // The same span again sends nothing.
    s.setSpan(10, 30);
    EXPECT_EQ(r.Take(), QString());
    s.setSpan(-5, 200);
    EXPECT_EQ(r.Take(), QStringLiteral("L0 U99 S0-99"));
    s.setSpan(10, 21);
    // The position is the middle, rounded down: (10 + 21) / 2 is 15.
    EXPECT_EQ(s.spanPosition(), 15);
    s.setSpan(10, 30);
    r.Take();
    // Pulls the upper value from 30 to 20; the lower one still fits, so it sends no signal.
    s.setMaximum(20);
    EXPECT_EQ(r.Take(), QStringLiteral("U20 S10-20"));
    s.setMaximum(99);
    s.setSpan(10, 30);
    r.Take();
    // The span keeps its width of 20. Centred on 95 it would be 85 to 105, so it is pushed down to
    // end at 99, and its middle becomes 89.
    s.setSpanPosition(95);
    EXPECT_EQ(r.Take(), QStringLiteral("L79 U99 S79-99"));
    EXPECT_EQ(s.spanPosition(), 89);
    s.setSpanPosition(89);
    EXPECT_EQ(r.Take(), QString());
}

TEST(SpanSlider, KeysMoveTheHandlesWithinTheMode)
{
    SpanSlider s(Qt::Horizontal);
    s.setRange(0, 99);
    s.setHandleMovementMode(SpanSlider::NoOverlapping);
    // The handles are neighbours, so in this mode the Right key cannot move the lower one onto 20.
    s.setSpan(19, 20);
    QTest::keyClick(&s, Qt::Key_Right);
    EXPECT_EQ(s.lowerValue(), 19);
    EXPECT_EQ(s.upperValue(), 20);
    QTest::keyClick(&s, Qt::Key_Left);
    EXPECT_EQ(s.lowerValue(), 18);
    QTest::keyClick(&s, Qt::Key_Up); // across the axis: the other handle
    EXPECT_EQ(s.upperValue(), 21);
    QTest::keyClick(&s, Qt::Key_Home);
    EXPECT_EQ(s.lowerValue(), 0);
    QTest::keyClick(&s, Qt::Key_End);
    EXPECT_EQ(s.upperValue(), 99);
    // The lower handle is already at the minimum, so there is nowhere to go, and the upper one
    // must not move instead.
    QTest::keyClick(&s, Qt::Key_PageDown);
    EXPECT_EQ(s.lowerValue(), 0);
    EXPECT_EQ(s.upperValue(), 99);
}

TEST(SpanSlider, MouseDragsHandlesAndTheSpan)
{
    // Handle and groove sizes depend on the style, so it is fixed before any pixel is worked out.
    use_fusion_style();
    SpanSlider s(Qt::Horizontal);
    s.setRange(0, 100);
    s.resize(420, 30);
    s.show();
    s.setSpan(20, 40);
    const int y = 15;

    // A press with a second button held is ignored.
    QMouseEvent both(QEvent::MouseButtonPress, QPointF(handle_x(s, 20), y), Qt::LeftButton,
                     Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    // Sent directly, so that the accepted flag can be read from the event afterwards.
    QApplication::sendEvent(&s, &both);
    EXPECT_FALSE(both.isAccepted());
    EXPECT_FALSE(s.isSliderDown());

    // Dragging the upper handle.
    std::vector<SpanSlider::SpanHandle> pressed;
    // The base slider has a sliderPressed without arguments, so the overload with the handle must
    // be picked by type.
    QObject::connect(&s, QOverload<SpanSlider::SpanHandle>::of(&SpanSlider::sliderPressed),
                     [&](SpanSlider::SpanHandle h) { pressed.push_back(h); });
    QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(handle_x(s, 40), y));
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0], SpanSlider::UpperHandle);
    QMouseEvent move(QEvent::MouseMove, QPointF(handle_x(s, 60), y), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&s, &move);
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(handle_x(s, 60), y));
    EXPECT_EQ(s.lowerValue(), 20);
    // Turning a pixel back into a value may round to a neighbour.
    EXPECT_NEAR(s.upperValue(), 60, 1);

    // A press on the groove outside the span centres the span there.
    const int width = s.upperValue() - s.lowerValue();
    QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(handle_x(s, 90), y));
    EXPECT_EQ(pressed.size(), 1u); // no handle pressed
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(handle_x(s, 90), y));
    // A span about 40 wide centred on 90 would end near 110, so it is moved back to end at 100
    // with its width kept.
    EXPECT_EQ(s.upperValue(), 100);
    EXPECT_EQ(s.upperValue() - s.lowerValue(), width);

    // Nothing happens on an empty range.
    SpanSlider empty(Qt::Horizontal);
    // Minimum and maximum are equal, so there is no way to drag and the press is left unaccepted.
    empty.setRange(5, 5);
    empty.resize(200, 30);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, y), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&empty, &press);
    EXPECT_FALSE(press.isAccepted());
}
