/*
 * Answers the finger translator from Qt's live state at each call and keeps nothing between calls.
 * Receivers that are not widgets are skipped, and list order decides when several would fit.
 */
#include "qt/canvas/tablet_finger_environment.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>
#include <QWindow>

QPoint WidgetTabletFingerEnvironment::CursorPos() const
{
    return QCursor::pos();
}

QRect WidgetTabletFingerEnvironment::ScreenRect(const std::vector<QObject*>& receivers) const
{
    // A window without a native handle yet is passed over for the next receiver.
    for (QObject* r : receivers)
        if (auto* w = qobject_cast<QWidget*>(r))
            if (QWindow* handle = w->window()->windowHandle())
                if (QScreen* screen = handle->screen())
                    return screen->geometry();
    QScreen* primary = QGuiApplication::primaryScreen();
    // With no screen at all, one pixel keeps width and height above zero.
    return primary ? primary->geometry() : QRect(0, 0, 1, 1);
}

QObject* WidgetTabletFingerEnvironment::ChooseTarget(const std::vector<QObject*>& receivers,
                                                     QPoint cursor) const
{
    // Popup, then modal window, win wherever the cursor is.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (QObject* r : receivers)
        if (auto* w = qobject_cast<QWidget*>(r))
            if (w->rect().contains(w->mapFromGlobal(cursor)))
                return w;
    return nullptr;
}

QPointF WidgetTabletFingerEnvironment::MapFromGlobal(QObject* target, QPointF screen) const
{
    auto* w = qobject_cast<QWidget*>(target);
    // Widget mapping rounds to whole pixels first; other targets get the screen position back.
    return w ? QPointF(w->mapFromGlobal(screen.toPoint())) : screen;
}

Qt::KeyboardModifiers WidgetTabletFingerEnvironment::Modifiers() const
{
    return QGuiApplication::keyboardModifiers();
}
