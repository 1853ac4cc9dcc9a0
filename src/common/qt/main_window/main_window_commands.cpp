#include "qt/main_window/main_window.h"

#include "core/application_info.h"
#include "core/platform_paths.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/painter_interface.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/stencil_overlay.h"
#include "qt/startup/application.h"
#include "qt/startup/desktop_services.h"
#include "view/viewport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

void MainWindow::ToggleFullscreen()
{
    setWindowState(windowState() ^ Qt::WindowFullScreen);
    if (mpActionFullscreen)
        mpActionFullscreen->setChecked(windowState().testFlag(Qt::WindowFullScreen));
}

void MainWindow::TurnCursorOnOff()
{
    SetCanvasCursorShown(!IsCanvasCursorShown());
}

void MainWindow::LockOnGuides()
{
    Settings settings;
    settings.beginGroup("mainwindow");
    const bool on = mpActionSnapToCanvas && mpActionSnapToCanvas->isChecked();
    settings.setValue("snap_to_canvas", on);
    settings.endGroup();
    // An open layer transform snaps from now on; a stencil keeps its own snapping.
    TransformOverlayInterface* overlay = GetTransformOverlay();
    if (overlay && !dynamic_cast<StencilOverlay*>(overlay))
        overlay->SetSnapToCanvas(on);
    // The corona fields snap to the other fields and to the guides with it: the view lays its grid
    // out, and shows it, only while its lock on guides is on.
    if (Viewport* viewport = mpPainter ? mpPainter->GetViewport() : nullptr)
        viewport->SetLockOnGuides(on);
    if (CoronaFieldEditor* editor = GetCoronaFieldEditor())
        editor->SetLockOnGuides(on);
}

void MainWindow::StayOnTop()
{
    setWindowFlags(windowFlags() ^ Qt::WindowStaysOnTopHint);
    show();
}

void MainWindow::OpenHelp()
{
    // Where the rest of the shipped content is: share/tavrine of an installed copy, the program's own
    // folder in a build folder.
    const QString manual = Application::GetInstallationPath() + "/Documents/" +
                           detail::ApplicationInfo::Instance().GetManualFileName();
    if (!QFileInfo(manual).isFile()) {
        show_info(tr("The manual is not installed."));
        return;
    }
    // A desktop without a document opener (no xdg-open) would otherwise do nothing at all.
    if (!open_in_desktop(QUrl::fromLocalFile(manual)))
        show_warning(tr("The manual could not be opened on this desktop. You find it here:\n%1")
                         .arg(QDir::toNativeSeparators(QFileInfo(manual).absoluteFilePath())));
}

void MainWindow::ShowBrushesFolder()
{
    const QString folder = user_data_path();
    if (!open_in_desktop(QUrl::fromLocalFile(folder)))
        show_warning(tr("The folder could not be opened on this desktop. You find it here:\n%1")
                         .arg(QDir::toNativeSeparators(QDir(folder).absolutePath())));
}
