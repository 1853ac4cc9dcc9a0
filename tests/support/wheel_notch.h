#pragma once
// A turn of the mouse wheel as a person makes it.

#include <QApplication>
#include <QPoint>
#include <QPointF>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace test_support {

// One wheel notch as the window system delivers it: to the widget under the pointer, spontaneous (so that
// the toolkit gives focus by the wheel and passes the event on to the parents that the widget turns it
// away to), the way QTest delivers its keys.
inline void user_wheel_notch(const QPoint& global, int angle)
{
    QWidget* target = QApplication::widgetAt(global);
    ASSERT_NE(target, nullptr) << "no widget under the pointer";
    const QPointF local = target->mapFromGlobal(global);
    QWheelEvent wheel(local, QPointF(global), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
    QApplication::processEvents();
}

} // namespace test_support
