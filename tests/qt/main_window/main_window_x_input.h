// The keyboard and the pointer as the user has them: through the X server (xdotool), so that a dialog, its
// name box and the completer's list see the keys as they see a user's.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace main_window_test {

inline bool x_keys(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start("xdotool", arguments);
    if (!xdotool.waitForFinished(30000) || xdotool.exitCode() != 0)
        return false;
    // The X server hands them on; the event loop takes them in.
    QTest::qWait(200);
    return true;
}

inline bool x_type(const QString& text)
{
    return x_keys({"type", "--delay", "30", text});
}

} // namespace main_window_test
