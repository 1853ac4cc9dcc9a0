/*
 * Keeps the main window in one guarded static pointer and shows core messages as modal boxes
 * parented to it. install_message_boxes registers show_box as the presenter, and show_box reads
 * the pointer anew for each message, so a window set or cleared later counts from the next box on.
 */
#include "qt/widgets/message_boxes.h"

#include "core/application_info.h"
#include "core/user_messages.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& main_window_slot()
{
    static QPointer<QWidget> window;
    return window;
}

void show_box(UserMessageKind::Enum kind, const QString& text)
{
    QWidget* parent = GetMainWindow();
    const QString title = detail::ApplicationInfo::Instance().GetApplicationName();
    switch (kind) {
    case UserMessageKind::ERROR_BOX:
        QMessageBox::critical(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
        break;
    case UserMessageKind::INFORMATION:
        QMessageBox::information(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
        break;
    case UserMessageKind::WARNING:
        QMessageBox::warning(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
        break;
    }
}

} // namespace

QWidget* GetMainWindow(QWidget* window)
{
    // A null argument means read, so it cannot empty the slot; ClearMainWindow does that.
    if (window)
        main_window_slot() = window;
    return main_window_slot().data();
}

QWidget* SetMainWindow(QWidget* window)
{
    return GetMainWindow(window);
}

void ClearMainWindow()
{
    main_window_slot().clear();
}

void install_message_boxes()
{
    set_user_message_presenter(&show_box);
}
