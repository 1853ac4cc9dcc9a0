/*
 * Lets a test's key events reach the main window's own key handling before the widget they were
 * sent to; a true result from the window stops the event there.
 */
#pragma once

#include "painter/painter.h"
#include "qt/main_window/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace main_window_test {

// Offers keys to the window before delivery, as the application object does in the program.
class KeyRouter : public QObject {
public:
    // Installed on the application, so create it after QApplication. The window is kept by
    // reference and must outlive the router.
    explicit KeyRouter(MainWindow& window) : mWindow(window) { qApp->installEventFilter(this); }
    ~KeyRouter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            return mWindow.OnKeyPress(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::KeyRelease)
            return mWindow.OnKeyRelease(static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    MainWindow& mWindow;
};

inline Painter* painter_of(MainWindow& window)
{
    return static_cast<Painter*>(window.GetPainter());
}

} // namespace main_window_test
