/*
 * Connects the hand tracker client with Qt's cursor, widgets and input state. The client acts on
 * the program through the pointer sink, and the key filter feeds the user's keys back to the
 * client. apply_hand_tracker_settings builds this chain once and later only refreshes it.
 */
#include "qt/main_window/hand_tracker_pointer_sink.h"

#include "core/settings.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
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
    // The QPointer reads as null once the reference widget is destroyed, and the primary screen
    // takes over. An empty rectangle means there is no screen.
    QScreen* screen = mpReference ? mpReference->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QObject* WidgetHandTrackerPointerSink::TargetAt(QPoint global) const
{
    return QApplication::widgetAt(global);
}

void WidgetHandTrackerPointerSink::SendButton(QObject* target, bool press)
{
    // TargetAt gives null where no widget of the program lies under the point; the cast passes
    // null on, and the click is dropped.
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget)
        return;
    const QPoint global = QCursor::pos();
    // The buttons argument is the state after the event: left on a press, none on a release.
    QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                      widget->mapFromGlobal(global), global, Qt::LeftButton,
                      press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(widget, &event);
}

bool WidgetHandTrackerPointerSink::IsProgramActive() const
{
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

HandTrackerKeyFilter::HandTrackerKeyFilter(HandTrackerClient* client) : QObject(client), mpClient(client) {}

bool HandTrackerKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Keys from the user, at the widgets (the window object sees them first and hands them on). A key
    // not used goes on to the widget's parents and is offered again, which changes nothing.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && event->spontaneous() &&
        watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool used =
            event->type() == QEvent::KeyPress ? mpClient->OnKeyPress(key) : mpClient->OnKeyRelease(key);
        if (used)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

HandTrackerClient* apply_hand_tracker_settings(HandTrackerClient* existing, QWidget* window,
                                               const QUrl& endpoint)
{
    // An existing client is kept even if the tracker has been turned off; LoadSettings passes the
    // change on. A second client would also install a second key filter.
    if (existing) {
        existing->LoadSettings();
        return existing;
    }
    Settings settings;
    if (!settings.value("leap/enabled", false).toBool())
        return nullptr;
    auto* client =
        new HandTrackerClient(std::make_unique<WidgetHandTrackerPointerSink>(window), window, endpoint);
    // The filter sits on the application object, so it sees events for every widget in the GUI
    // thread. Qt drops it from there when it is destroyed along with its parent, the client.
    qApp->installEventFilter(new HandTrackerKeyFilter(client));
    return client;
}
