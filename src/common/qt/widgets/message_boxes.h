#pragma once

// The message boxes behind show_error, show_info and show_warning (core/user_messages.h), and the
// process-wide main-window pointer that parents them and most dialogs.

class QWidget;

// Get-or-set: with a window, stores and returns it; with null returns the stored one (null before the
// main window exists and after it is destroyed: the pointer is guarded).
QWidget* GetMainWindow(QWidget* window = nullptr);
QWidget* SetMainWindow(QWidget* window);
// The main window's destructor calls this, so that a box requested during shut-down is parentless.
void ClearMainWindow();

// Installs the presenter that shows each message as the toolkit's modal box of its kind: title the
// application name, parent the main window, the OK button only. Called once at start-up.
void install_message_boxes();
