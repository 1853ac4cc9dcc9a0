// The Color Set dock's panel and the painter: the colour a swatch gives becomes the painter's current
// colour, and a stroke of a paint tool puts its colour at the front of the recent colours.
#include "qt/main_window/main_window.h"

#include "model/brushes/tool_manager.h"
#include "model/image/to_qcolor.h"
#include "model/tool.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_gradients.h"

#include <QAction>
#include <QDialog>
#include <QPointer>

#include <memory>

namespace {

bool colors_link_is_paint_tool(ToolId::Enum id)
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

    // The colour is stored in the painter's own thread, where the brushes read it; the Color dock shows
    // it too.
    QPointer<PanelGradients> gradients = GetGradientsPanel();
    auto toPainterOnly = [panel](QColor color) {
        panel->OnCColorChanged(color);
        if (Painter* current = panel->GetPainter())
            QMetaObject::invokeMethod(
                current, [current, color] { current->StoreCurrentColor(color); }, Qt::QueuedConnection);
    };
    auto toPainter = [gradients, toPainterOnly](QColor color) {
        if (gradients)
            gradients->SetColor(color);
        toPainterOnly(color);
    };
    // A clicked swatch goes through the Color dock, which mixes it into the current colour step by step
    // while mix mode is on.
    auto clicked = [gradients, toPainter, toPainterOnly](QColor color) {
        if (!gradients) {
            toPainter(color);
            return;
        }
        gradients->OnColorClicked(color, true);
        toPainterOnly(gradients->GetBasicColor());
    };
    if (gradients) {
        connect(gradients, &PanelGradients::CColorChanged, panel, &PanelColors::OnCColorChanged,
                Qt::UniqueConnection);
        connect(panel, &PanelColors::MixModeToggled, gradients, &PanelGradients::SetMixMode,
                Qt::UniqueConnection);
    }
    connect(panel, &PanelColors::ColorsViewClicked, this, clicked);
    connect(panel, &PanelColors::SelectedColorChanged, this, toPainter);
    connect(panel, &PanelColors::SelectedColorRecentChanged, this, toPainter);
    // The panel's button and the Layer menu's "Use Color Tracing" show one state.
    connect(panel, &PanelColors::SetUseColorTracing, this, [this, painter](bool on) {
        painter->SetEnabledColorTracing(on);
        if (mpActionUseColorTracing)
            mpActionUseColorTracing->setChecked(on);
    });
    if (mpActionUseColorTracing)
        connect(mpActionUseColorTracing, &QAction::triggered, panel, &PanelColors::SetUseColorTracingChecked);

    // The mix-mode shortcut in the button's tip, now and after the shortcuts change.
    panel->UpdateTooltips();
    if (mpDialogPreferences)
        connect(mpDialogPreferences, &QDialog::accepted, panel, &PanelColors::UpdateTooltips);
    connect(painter, &PainterQtInterface::ColorClicked, panel, &PanelColors::OnCColorChanged);

    // The selected tool as the painter reports it, in this thread; a stroke's start comes after the
    // report of the tool that makes it, both queued here in that order.
    if (ToolManager* tools = painter->GetToolManager()) {
        auto selected = std::make_shared<ToolId::Enum>(ToolId::NONE);
        tools->AddToolSelectedCallback(
            thread(), [selected](ToolId::Enum id) { *selected = id; }, true);
        // Through the panel's pointer: a start queued before the painter went finds none.
        connect(painter, &PainterQtInterface::DrawingStarted, panel, [panel, selected] {
            Painter* current = panel->GetPainter();
            if (current && colors_link_is_paint_tool(*selected))
                panel->AddRecentColor(to_qcolor(current->GetColors().GetBasicColor()));
        });
    }
}
