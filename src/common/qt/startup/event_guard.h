#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QEvent;
class QKeyEvent;
class QObject;

// What the application object does around the delivery of every event, kept apart from QApplication
// so that it can be exercised in any process: key routing to the main window, the focus rule for spin
// boxes and combo boxes, and the last line of defence against exceptions.
//
// Exceptions: a critical_error stops the painter, shows its text and ends the event loop with code 1.
// Any other std::exception shows its message, has the open artwork saved into the autosave file, says whether
// that worked and ends the event loop with code 1. Nothing waits: the thread that caught the exception posts
// the steps to the GUI thread and goes on with its own loop. While one failure is being handled, later
// ones are only written to the error stream, so a second exception inside the message box's own event
// loop can neither deadlock nor stack boxes.
class EventGuard {
public:
    struct Hooks {
        // Offered every key press and release before delivery; true when the main window took the key.
        std::function<bool(QKeyEvent*)> keyPress;
        std::function<bool(QKeyEvent*)> keyRelease;
        // Saves the open artwork into the autosave file (in the painter thread) and calls done with the
        // outcome, from any thread. Empty while there is no artwork to rescue.
        std::function<void(std::function<void(bool saved)> done)> rescueSave;
        // Stops the painter and viewport threads before the program ends; after a critical error before
        // its message is shown.
        std::function<void()> stopPainter;
        // Shows the autosave folder to the user.
        std::function<void()> showAutoSaveFolder;
    };

    EventGuard();

    void SetHooks(Hooks hooks) { mHooks = std::move(hooks); }
    void ClearHooks() { mHooks = Hooks(); }
    bool HasKeyHooks() const { return bool(mHooks.keyPress); }
    // How the program ends after a failure; QCoreApplication::exit by default.
    void SetExit(std::function<void(int code)> exit) { mExit = std::move(exit); }

    // Delivers the event through deliver() with the routing, the focus rule and the guard around it.
    bool Notify(QObject* receiver, QEvent* event, const std::function<bool()>& deliver);

    // True from the first handled failure on.
    bool IsHandlingFailure() const { return mHandling.load(); }

private:
    void ApplyFocusRule(QObject* receiver);
    void OnCriticalError(const QString& text);
    void OnException(const QString& text);
    void Farewell(bool saved);

    Hooks mHooks;
    std::function<void(int)> mExit;
    bool mSkipNextFocusCheck = false;
    std::atomic<bool> mHandling{false};
};
