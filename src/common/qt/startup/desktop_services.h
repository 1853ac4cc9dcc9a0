#pragma once

#include <QUrl>

#include <functional>

// Opens a link or a local file or folder with the desktop's handler (browser, file manager, viewer).
// Tests install a recorder instead, so that nothing is launched.
bool open_in_desktop(const QUrl& url);
using DesktopOpener = std::function<bool(const QUrl&)>;
// Installs the opener (empty: the desktop's own) and returns the previous one.
DesktopOpener set_desktop_opener(DesktopOpener opener);
