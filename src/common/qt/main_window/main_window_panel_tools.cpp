// The main window's links to the tool buttons and the tool options panels.
#include "qt/main_window/main_window.h"

#include "painter/painter.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"

#include "qt/dialogs/unavailable_dialogs.h"

#include <QDockWidget>

void MainWindow::ConnectToolPanels()
{
    if (mpPanelBrushes) {
        if (auto* dock = qobject_cast<QDockWidget*>(mpPanelBrushes->parentWidget())) {
            connect(dock, &QDockWidget::topLevelChanged, mpPanelBrushes, &PanelBrushes::Undock);
            connect(dock, &QDockWidget::dockLocationChanged, mpPanelBrushes,
                    &PanelBrushes::DockLocationChanged);
        }
    }
    if (mpPanelControls) {
        if (auto* dock = qobject_cast<QDockWidget*>(mpPanelControls->parentWidget())) {
            connect(dock, &QDockWidget::topLevelChanged, mpPanelControls, &PanelControls::Undock);
            connect(dock, &QDockWidget::dockLocationChanged, mpPanelControls,
                    &PanelControls::DockLocationChanged);
        }
    }
}

void MainWindow::ToolPanelsPainterReady()
{
    auto* painter = static_cast<Painter*>(mpPainter);
    if (!painter)
        return;
    if (mpPanelControls) {
        connect(painter, &PainterQtInterface::DrawingBrushIconModeChanged, mpPanelControls,
                &PanelControls::DrawingBrushIconModeChanged);
        connect(mpPanelControls, &PanelControls::ParametersChanged, painter, &Painter::OnParametersChanged);
        mpPanelControls->SetPainter(painter);
        mpPanelControls->PainterInitializationFinished();
    }
    if (mpPanelBrushes) {
        mpPanelBrushes->SetPainter(painter);
        mpPanelBrushes->PainterInitializationFinished();
        mpPanelBrushes->UpdateTooltips();
    }
}

void MainWindow::InitToolPanelTooltips()
{
    const auto update = [this]() {
        if (mpPanelBrushes)
            mpPanelBrushes->UpdateTooltips();
        if (mpPanelControls)
            mpPanelControls->UpdateTooltips();
    };
    update();
    // Changed shortcuts show at once.
    if (mpDialogPreferences)
        connect(mpDialogPreferences, &QDialog::accepted, this, update);
}
