/*
 * Runs each event through the key hooks, the delivery and, after a mouse press, the focus rule,
 * all inside one try block. A caught exception claims a flag that nothing here resets, and the
 * first to claim it hands its steps to the GUI thread. A critical error goes from there straight
 * to the exit function; any other exception goes through the save hook and Farewell first.
 */
#include "qt/startup/event_guard.h"

#include "core/application_info.h"
#include "core/critical_error.h"
#include "core/dbg.h"
#include "core/user_messages.h"
#include "qt/startup/exec_in_gui_thread.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

EventGuard::EventGuard() : mExit([](int code) { QCoreApplication::exit(code); }) {}

bool EventGuard::Notify(QObject* receiver, QEvent* event, const std::function<bool()>& deliver)
{
    try {
        if (event->type() == QEvent::KeyPress && mHooks.keyPress) {
            if (mHooks.keyPress(static_cast<QKeyEvent*>(event)))
                return true;
        } else if (event->type() == QEvent::KeyRelease && mHooks.keyRelease) {
            if (mHooks.keyRelease(static_cast<QKeyEvent*>(event)))
                return true;
        }
        const bool result = deliver();
        if (event->type() == QEvent::MouseButtonPress)
            ApplyFocusRule(receiver);
        return result;
    } catch (const critical_error& e) {
        OnCriticalError(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        OnException(exception_message(e));
    }
    // On the GUI thread the message has already been shown by now; from another thread it is only
    // posted.
    return false;
}

// A press inside the focused box arms mSkipNextFocusCheck, and the next check only clears it. That
// next check can be for the window that passed the same press on, whose delivery ends after the
// widget's; without the flag it would take the focus away again.
void EventGuard::ApplyFocusRule(QObject* receiver)
{
    if (mSkipNextFocusCheck) {
        mSkipNextFocusCheck = false;
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(focus)) {
        // A spin box's text field is a child widget and receives the click itself, so its parent
        // is compared too.
        auto* edit = qobject_cast<QLineEdit*>(receiver);
        if (receiver == spinBox || (edit && edit->parent() == spinBox))
            mSkipNextFocusCheck = true;
        else
            spinBox->clearFocus();
    } else if (auto* comboBox = qobject_cast<QComboBox*>(focus)) {
        if (receiver == comboBox)
            mSkipNextFocusCheck = true;
        else
            comboBox->clearFocus();
    }
}

void EventGuard::OnCriticalError(const QString& text)
{
    // exchange returns the old value, so when two threads fail together only one of them sees
    // false and goes on.
    if (mHandling.exchange(true)) {
        print_error(text);
        return;
    }
    exec_in_gui_thread([this, text] {
        // The passes stop before the message: its event loop would run them over what failed.
        if (mHooks.stopPainter)
            mHooks.stopPainter();
        show_error(text);
        mExit(1);
    });
}

void EventGuard::OnException(const QString& text)
{
    if (mHandling.exchange(true)) {
        print_error(text);
        return;
    }
    // The text is captured by value because the exception is gone when a posted function runs.
    exec_in_gui_thread([this, text] {
        show_error(text);
        if (!mHooks.rescueSave) {
            // Nothing open that could be rescued (no main window or no painter yet).
            if (mHooks.stopPainter)
                mHooks.stopPainter();
            mExit(1);
            return;
        }
        // The hook has to call done, since nothing else on this path ends the program. The outcome
        // may arrive on another thread and is brought back before any box is shown.
        mHooks.rescueSave([this](bool saved) { exec_in_gui_thread([this, saved] { Farewell(saved); }); });
    });
}

void EventGuard::Farewell(bool saved)
{
    const QString product = detail::ApplicationInfo::Instance().GetProductName();
    if (saved) {
        show_info(QApplication::translate("Application",
                                          "Your artwork was saved. It will be opened next time you run %1")
                      .arg(product));
        if (mHooks.showAutoSaveFolder)
            mHooks.showAutoSaveFolder();
    } else {
        show_error(QApplication::translate("Application", "Your artwork could not be saved."));
    }
    // The painter stops only now because the save needed its thread.
    if (mHooks.stopPainter)
        mHooks.stopPainter();
    mExit(1);
}
