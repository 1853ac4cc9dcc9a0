// The Layers dock's panel and the painter: set-up once the painter core exists, and the signals that
// keep the panel in step.
#include "qt/main_window/main_window.h"

#include "painter/painter.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"

#include <QStatusBar>

void MainWindow::ConnectPanelLayers()
{
    if (!mpPanelLayers || !mpPainter || mpPanelLayers->GetLayersModel())
        return;
    auto* painter = static_cast<Painter*>(mpPainter);
    PanelLayers* panel = mpPanelLayers;
    panel->SetPainter(painter);
    panel->PainterInitializationFinished();
    panel->ArtworkInitializationFinished();
    panel->UpdateTooltips();
    connect(painter, &PainterQtInterface::LayerChanged, panel, &PanelLayers::LayerChanged);
    connect(painter, &PainterQtInterface::MouseClicked, panel, &PanelLayers::SelectCurrentLayer);
    connect(painter, &PainterQtInterface::PainterArtworkInitialized, panel,
            &PanelLayers::ArtworkInitializationFinished);
    connect(panel, &PanelLayers::StatusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, 4000); });
}
