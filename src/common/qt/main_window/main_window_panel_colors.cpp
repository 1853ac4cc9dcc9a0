// The Color Set dock's panel and the painter: the colour a swatch gives becomes the painter's current
// colour, and a stroke of a paint tool puts its colour at the front of the recent colours.
#include "qt/main_window/main_window.h"

#include "painter/brushes/tool.h"
#include "painter/brushes/tool_manager.h"
#include "painter/image/to_qcolor.h"
#include "painter/painter.h"
#include "qt/panels/panel_colors.h"

#include <QPointer>

namespace {

bool is_paint_tool(ToolId::Enum id)
{
    return id >= ToolId::AQUARELLE_PAINT_WATERCOLOR && id <= ToolId::AQUARELLE_PAINT_AIRBRUSH;
}

} // namespace

void MainWindow::ConnectPanelColors()
{
    if (!mpPanelColors || !mpPainter)
        return;
    auto* painter = static_cast<Painter*>(mpPainter);
    PanelColors* panel = mpPanelColors;
    panel->SetPainter(painter);
    panel->PainterInitializationFinished();
    panel->OnCColorChanged(to_qcolor(painter->GetColors().GetBasicColor()));

    // The colour is stored in the painter's own thread, where the brushes read it.
    auto toPainter = [painter, panel](QColor color) {
        panel->OnCColorChanged(color);
        QMetaObject::invokeMethod(
            painter, [painter, color] { painter->SetCurrentColor(color); }, Qt::QueuedConnection);
    };
    connect(panel, &PanelColors::ColorsViewClicked, this, toPainter);
    connect(panel, &PanelColors::SelectedColorChanged, this, toPainter);
    connect(panel, &PanelColors::SelectedColorRecentChanged, this, toPainter);
    connect(panel, &PanelColors::SetUseColorTracing, this,
            [painter](bool on) { painter->SetEnabledColorTracing(on); });
    connect(painter, &PainterQtInterface::ColorClicked, panel, &PanelColors::OnCColorChanged);

    if (ToolManager* tools = painter->GetToolManager()) {
        QPointer<PanelColors> target(panel);
        tools->AddStrokeStartedCallback(
            thread(),
            [target, painter](ToolId::Enum id) {
                if (target && is_paint_tool(id))
                    target->AddRecentColor(to_qcolor(painter->GetColors().GetBasicColor()));
            },
            false);
    }
}
