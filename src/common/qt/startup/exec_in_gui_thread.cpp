/*
 * Hands a function to the thread that owns the application object, or calls it in place when there
 * is none.
 */
#include "qt/startup/exec_in_gui_thread.h"

#include "core/exec_in_thread.h"

#include <QCoreApplication>
#include <QThread>

void exec_in_gui_thread(std::function<void()>&& function)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        function();
        return;
    }
    exec_in_thread(application->thread(), std::move(function), true, "");
}
