/*
 * Clicks through a small hint widget that opens a popup, and a checkbox that reacts to the press.
 * The hint test reopens the popup before each way of closing it, so every closing check starts
 * from a visible popup.
 */
#include "qt/widgets/help_hint_widget.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

TEST(HelpHintWidget, ClicksOpenAndCloseThePopup)
{
    QWidget window;
    auto* hint = new HelpHintWidget(&window);
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    hint->setGeometry(10, 10, 15, 15);
    other->setGeometry(60, 10, 80, 25);
    window.resize(200, 100);
    window.show();
    EXPECT_EQ(hint->hint(), QStringLiteral("?"));
    hint->setHint(QStringLiteral("<b>Line</b><br>two"));
    EXPECT_EQ(hint->hint(), QStringLiteral("<b>Line</b><br>two"));

    QTest::mouseClick(hint, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(hint->GetPopup()->isVisible());
    QTest::mouseClick(hint, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(hint->GetPopup()->isVisible());
    // The popup's corner sits at the right edge of the 15 x 15 hint, half way down: x = 15, y = 15
    // / 2 = 7.
    EXPECT_EQ(hint->GetPopup()->pos(), hint->mapToGlobal(QPoint(15, 7)));
    // A click on the hint itself must not count as a click elsewhere: closing the popup first and
    // then handling the click would open it again.
    QTest::mouseClick(hint, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(hint->GetPopup()->isVisible());

    QTest::mouseClick(hint, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(hint->GetPopup()->isVisible());
    QTest::mouseClick(hint, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseClick(hint->GetPopup(), Qt::LeftButton);
    EXPECT_FALSE(hint->GetPopup()->isVisible());
    QTest::mouseClick(hint, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A press on the window's title bar arrives as a non-client event, which QTest's mouse
    // functions do not send, so it is built by hand and sent to the window.
    QMouseEvent titleBar(QEvent::NonClientAreaMouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
    QApplication::sendEvent(&window, &titleBar);
    EXPECT_FALSE(hint->GetPopup()->isVisible());
}

TEST(CheckboxOnPress, TogglesAtThePressOnly)
{
    CheckboxOnPress box(QStringLiteral("Keep Layer Wet"));
    box.resize(150, 25);
    box.show();
    QSignalSpy toggled(&box, &QCheckBox::toggled);
    QSignalSpy clicked(&box, &QCheckBox::clicked);
    QSignalSpy released(&box, &QCheckBox::released);
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(toggled.count(), 1);
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(toggled.count(), 1);
    // The box never sends clicked for a left press and release, so code that follows it has to
    // listen to toggled.
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(box.isDown()); // not left drawn sunken
    QTest::mousePress(&box, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    // Any button counts, not just the left: the right press switches the box back off.
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(toggled.count(), 2);
}
