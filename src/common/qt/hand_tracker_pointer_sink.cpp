/*
 * Carries out pointer requests on the real desktop through Qt: it reads and moves the system
 * cursor, finds the widget under a point and sends it left button events.
 */
#include "qt/hand_tracker_pointer_sink.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

WidgetHandTrackerPointerSink::WidgetHandTrackerPointerSink(QWidget* reference) : mpReference(reference) {}

QPoint WidgetHandTrackerPointerSink::CursorPos() const
{
    return QCursor::pos();
}

void WidgetHandTrackerPointerSink::SetCursorPos(QPoint global)
{
    QCursor::setPos(global);
}

QRect WidgetHandTrackerPointerSink::ScreenGeometry() const
{
    // The guarded pointer turns null once the reference widget is destroyed, and the primary
    // screen then takes over. With no screen at all the rectangle is empty.
    QScreen* screen = mpReference ? mpReference->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QObject* WidgetHandTrackerPointerSink::TargetAt(QPoint global) const
{
    return QApplication::widgetAt(global);
}

void WidgetHandTrackerPointerSink::SendButton(QObject* target, bool press)
{
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget)
        return;
    const QPoint global = QCursor::pos();
    // The fifth argument is the button state after the event, hence no button on release.
    // sendEvent delivers before it returns, so an event on the stack is enough.
    QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                      widget->mapFromGlobal(global), global, Qt::LeftButton,
                      press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

bool WidgetHandTrackerPointerSink::IsProgramActive() const
{
    // Qt reports no active window while another program has the focus.
    return QApplication::activeWindow() != nullptr;
}

Qt::KeyboardModifiers WidgetHandTrackerPointerSink::KeyboardModifiers() const
{
    return QGuiApplication::keyboardModifiers();
}

Qt::MouseButtons WidgetHandTrackerPointerSink::MouseButtons() const
{
    return QGuiApplication::mouseButtons();
}
