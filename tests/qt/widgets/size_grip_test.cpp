/*
 * Tests a grip that resizes its parent widget in proportion, and a box layout that makes expanding
 * items square. GripFixture puts a target with a grip in its lower right corner into a room that
 * limits its growth, and Drag sends the grip a press, a move and a release built by hand, so the
 * real pointer plays no part. The expected sizes follow from the distance between press and move.
 */
#include "qt/widgets/size_grip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

namespace {

// button is the one that changed and buttons those held afterwards: a move passes NoButton as the
// first, a release as the second.
void send(QWidget* grip, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local = grip->mapFromGlobal(global);
    QMouseEvent event(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(grip, &event);
}

// Only room is held by value; Qt's parent links make it delete target and, through target, the
// grip.
struct GripFixture {
    explicit GripFixture(QSize container, QSize start)
    {
        room.resize(container);
        target = new QWidget(&room);
        target->setGeometry(QRect(QPoint(0, 0), start));
        target->setMinimumSize(10, 10);
        grip = new DMSizeGrip(target);
        grip->setGeometry(start.width() - 10, start.height() - 10, 10, 10);
        room.show();
        // The middle of the 10 by 10 grip, taken once the room is shown. It is not updated when a
        // drag resizes the target.
        origin = grip->mapToGlobal(QPoint(5, 5));
    }
    QSize Drag(QPoint by)
    {
        send(grip, QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
        send(grip, QEvent::MouseMove, origin + by, Qt::NoButton, Qt::LeftButton);
        send(grip, QEvent::MouseButtonRelease, origin + by, Qt::LeftButton, Qt::NoButton);
        return target->size();
    }
    QWidget room;
    QWidget* target;
    DMSizeGrip* grip;
    QPoint origin;
};

} // namespace

TEST(DMSizeGrip, KeepsProportionsWithinTheRoom)
{
    {
        GripFixture f(QSize(1000, 1000), QSize(100, 200));
        // The larger scale wins: 150 / 100 is 1.5 and 210 / 200 is 1.05, so both sides grow by
        // 1.5.
        EXPECT_EQ(f.Drag(QPoint(50, 10)), QSize(150, 300));
        EXPECT_EQ(f.target->pos(), QPoint(0, 0));
    }
    {
        GripFixture f(QSize(1000, 1000), QSize(100, 200));
        // Now the height leads: 400 / 200 is 2 against 110 / 100.
        EXPECT_EQ(f.Drag(QPoint(10, 200)), QSize(200, 400));
    }
    {
        GripFixture f(QSize(1000, 120), QSize(100, 100)); // room ends 20 pixels below
        // The drag asks for twice the size, but the room's height of 120 allows only 1.2, and the
        // width follows to keep the shape.
        EXPECT_EQ(f.Drag(QPoint(100, 100)), QSize(120, 120));
    }
    {
        GripFixture f(QSize(1000, 1000), QSize(100, 200));
        EXPECT_EQ(f.Drag(QPoint(-50, -100)), QSize(50, 100));
        // Measured from the press: back to the press point gives the size at the press.
        send(f.grip, QEvent::MouseButtonPress, f.origin, Qt::LeftButton, Qt::LeftButton);
        // This passes through a larger size first; the next move returns to the press point and
        // must undo it fully.
        send(f.grip, QEvent::MouseMove, f.origin + QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
        send(f.grip, QEvent::MouseMove, f.origin, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(f.target->size(), QSize(50, 100));
        send(f.grip, QEvent::MouseButtonRelease, f.origin, Qt::LeftButton, Qt::NoButton);
    }
    {
        GripFixture f(QSize(1000, 1000), QSize(100, 200));
        // Only the left button starts a resize, so the move after this press changes nothing.
        send(f.grip, QEvent::MouseButtonPress, f.origin, Qt::RightButton, Qt::RightButton);
        send(f.grip, QEvent::MouseMove, f.origin + QPoint(50, 50), Qt::NoButton, Qt::RightButton);
        EXPECT_EQ(f.target->size(), QSize(100, 200));
    }
    {
        // An empty parent is left alone rather than divided by.
        GripFixture f(QSize(1000, 1000), QSize(100, 200));
        // The fixture's minimum of 10 would keep the width from reaching 0.
        f.target->setMinimumSize(0, 0);
        f.target->resize(0, 200);
        EXPECT_EQ(f.Drag(QPoint(50, 50)), QSize(0, 200));
    }
}

TEST(DMBoxLayout, LinesItemsUpAndMakesExpandingOnesSquare)
{
    QWidget host;
    auto* layout = new DMBoxLayout(QBoxLayout::LeftToRight, &host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QPushButton* buttons[3];
    const int widths[] = {20, 30, 40};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QPushButton(&host);
        buttons[i]->setFixedSize(widths[i], 24);
        layout->addWidget(buttons[i]);
    }
    auto* expanding = new QWidget(&host);
    expanding->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(expanding);
    host.show();
    layout->setGeometry(QRect(0, 0, 200, 24));
    EXPECT_EQ(buttons[0]->geometry(), QRect(0, 0, 20, 24));
    EXPECT_EQ(buttons[1]->geometry(), QRect(24, 0, 30, 24));
    EXPECT_EQ(buttons[2]->geometry(), QRect(58, 0, 40, 24));
    // Each item starts after the one before plus 4 pixels: 24, 58, 102. From there 98 pixels are
    // free, but the expanding widget takes only 24, the height of the row.
    EXPECT_EQ(expanding->geometry(), QRect(102, 0, 24, 24));
}
