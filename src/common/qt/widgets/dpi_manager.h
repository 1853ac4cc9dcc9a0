#pragma once

#include "core/callbacks.h"

#include <QObject>
#include <QPoint>

#include <functional>

// Turns pixel sizes designed for a 96-dpi screen into sizes for the main window's screen and the user's
// scale multiplier. The scaled DPI is dpi x multiplier, truncated; widgets read it when they build their
// sizes and register a callback that re-does them when it changes. Writes happen in the GUI thread.
class DpiManager : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(int oldDpi, int newDpi)>;

    // The multipliers the preferences offer; a stored value outside is brought inside with a warning.
    static constexpr float kMinMultiplier = 0.7f;
    static constexpr float kMaxMultiplier = 2.0f;

    static DpiManager& Instance();

    // The stored text of "dpi_multiplier" as a multiplier: a value that is no positive number gives 1,
    // one outside the offered range the nearest end, each with a warning.
    static float CheckedMultiplier(const QString& stored);

    // The scaled DPI.
    int GetDpi() const;
    float GetMultiplier() const { return mMultiplier; }
    float GetScreenDpi() const { return mDpi; }

    // A size given for 96 dpi (or for baseDpi) at the scaled DPI, rounded half away from zero; 0 stays 0
    // and any other value keeps at least 1 pixel of its sign.
    static int Scale(int value);
    static int ScaleFrom(int value, int baseDpi);

    // Registers for good: every change calls the function with (old, new) scaled DPI, at once when the
    // change happens in the thread (or kAnyThread), otherwise posted there. With callNow it also runs once
    // with (96, current).
    void AddCallback(QThread* thread, const Callback& callback, bool callNow);
    // The same for a callback that belongs to an object: runs in the object's thread (posted through the
    // object) and is removed when the object is destroyed, so a destroyed widget, or a thread that has
    // ended, is never reached.
    void AddCallback(QObject* context, const Callback& callback, bool callNow);

    // Stores and persists ("dpi_multiplier" of "general", six decimals) the multiplier and notifies on a
    // change. A value that is not a positive number is refused; others are kept within the offered range.
    void SetMultiplier(float multiplier);
    // The screen's DPI; notifies on a change. Not persisted.
    void SetDpi(float dpi);
    // Takes the mean logical DPI of the screen under the global point; nothing outside every screen.
    void UpdateFromScreen(const QPoint& globalPosition);

private:
    DpiManager();
    ~DpiManager() override;
    void Notify(int oldDpi, int newDpi);

    float mDpi = 96.0f;
    float mMultiplier = 1.0f;
    Callbacks_Impl<(CallbacksMode)2, int, int> mCallbacks;
};
