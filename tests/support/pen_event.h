#pragma once
// A pen event as Qt delivers it to a widget.

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QTabletEvent>
#include <QWidget>

namespace test_support {

// Unaccepted at first; a tablet event the widget leaves unaccepted is followed by the mouse event Qt makes
// of it at the same place (Qt::AA_SynthesizeMouseForUnhandledTabletEvents). `tip` is the button the pen
// touches with (Qt::RightButton for a side button held).
inline void send_pen_event(QWidget* widget, QEvent::Type type, QPointF at, QTabletEvent::PointerType end,
                           qreal pressure, Qt::MouseButton tip = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : tip;
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(tip);
    const QPointF global(widget->mapToGlobal(at.toPoint()));
    QTabletEvent tablet(type, at, global, QTabletEvent::Stylus, end,
                        type == QEvent::TabletRelease ? 0.0 : pressure, 0, 0, 0, 0, 0, Qt::NoModifier, 7,
                        button, buttons);
    tablet.setAccepted(false);
    QApplication::sendEvent(widget, &tablet);
    if (tablet.isAccepted())
        return;
    const QEvent::Type mouseType = type == QEvent::TabletPress  ? QEvent::MouseButtonPress
                                   : type == QEvent::TabletMove ? QEvent::MouseMove
                                                                : QEvent::MouseButtonRelease;
    QMouseEvent mouse(mouseType, at, at, global, button, buttons, Qt::NoModifier,
                      Qt::MouseEventSynthesizedByQt);
    QApplication::sendEvent(widget, &mouse);
}

} // namespace test_support
