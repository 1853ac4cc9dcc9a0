// The Stencils dock's panel and the painter: joined once the painter core exists.
#include "qt/main_window/main_window.h"

#include "qt/dialogs/dialog_preferences.h"
#include "qt/panels/panel_stencils.h"

#include "model/painter_interface.h"

void MainWindow::ConnectPanelStencils()
{
    if (!mpPanelStencils || !mpPainter)
        return;
    PanelStencils* panel = mpPanelStencils;
    panel->SetPainter(mpPainter);
    panel->PainterInitializationFinished();
    panel->UpdateShortcutTooltips();
    // Changed shortcuts show at once.
    if (mpDialogPreferences)
        connect(mpDialogPreferences, &QDialog::accepted, panel, [panel] { panel->UpdateShortcutTooltips(); });
}
