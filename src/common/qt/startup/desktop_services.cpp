/*
 * Opens URLs through a replaceable opener, or through QDesktopServices while none is set;
 * set_desktop_opener returns the previous one so that it can be restored.
 */
#include "qt/startup/desktop_services.h"

#include <QDesktopServices>

namespace {

DesktopOpener& opener()
{
    static DesktopOpener instance;
    return instance;
}

} // namespace

bool open_in_desktop(const QUrl& url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

DesktopOpener set_desktop_opener(DesktopOpener next)
{
    DesktopOpener previous = std::move(opener());
    opener() = std::move(next);
    return previous;
}
