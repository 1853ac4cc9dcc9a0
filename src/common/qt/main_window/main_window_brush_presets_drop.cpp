#include "qt/main_window/main_window.h"

#include "qt/panels/brush_presets_view.h"
#include "qt/panels/panel_brush_presets.h"

bool MainWindow::OfferDownloadToBrushPresets(const QString& url, const QByteArray& data)
{
    // The standard window has no older presets panel; a window that has one lets its list try first.
    auto* panel = findChild<PanelBrushPresets*>();
    if (!panel)
        return false;
    auto* view = panel->findChild<BrushPresetsView*>(QStringLiteral("tableView"));
    return view && view->AddPresetFromData(url, data);
}
