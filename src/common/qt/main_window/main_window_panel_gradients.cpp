// The colour panel joined to the painter once the painter core exists.
#include "qt/main_window/main_window.h"

#include "core/exec_in_thread.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/panels/panel_gradients.h"
#include "qt/widgets/widget_states.h"

#include <QCoreApplication>
#include <QPointer>

PanelGradients* MainWindow::GetGradientsPanel() const
{
    return mpPanelGradients.data();
}

namespace {

// A pick made with the pick key held goes back to the last paint brush, not to the tool in use before
// the key: one picks a colour to paint with it.
void ReturnToLastPaintBrushAfterPick(Painter* painter)
{
    ToolManager* tools = painter->GetToolManager();
    if (tools && tools->GetCurrentToolId() == ToolId::PICK_COLOR)
        tools->ReturnHeldToolToLastBrush();
}

} // namespace

void MainWindow::ConnectPanelGradients()
{
    auto* painter = dynamic_cast<Painter*>(mpPainter);
    if (!mpPanelGradients || !painter)
        return;
    PanelGradients* panel = mpPanelGradients;
    panel->SetPainter(painter);
    connect(panel, &PanelGradients::ParametersChanged, painter, &Painter::OnPaletteChanged);
    // A colour the pick tool stores (painter thread) becomes the panel's colour in the GUI thread; a
    // panel that has gone by then is skipped.
    QPointer<PanelGradients> guard(panel);
    painter->SetColorPickedHandler([guard, painter](const QColor& picked) {
        ReturnToLastPaintBrushAfterPick(painter);
        QColor opaque = picked;
        opaque.setAlpha(255);
        exec_in_thread(
            QCoreApplication::instance()->thread(),
            [guard, opaque]() {
                if (guard)
                    guard->SetBasicColor(opaque);
            },
            true, "");
    });
    // A colour picked in mix mode is only announced; the held pick key still returns to painting.
    connect(
        painter, &Painter::ColorClicked, painter,
        [painter](const QColor&) { ReturnToLastPaintBrushAfterPick(painter); }, Qt::DirectConnection);
    // With Use Color Tracing on, every press takes its colour from the tracing layer under the pointer,
    // before the stroke starts (painter thread): the stroke paints with it.
    painter->SetHookPress([painter](const QColor& traced) {
        QColor opaque = traced;
        opaque.setAlpha(255);
        painter->SetCurrentColor(opaque);
    });
    panel->PainterInitializationFinished();
    // The colour the program had when it was last closed.
    if (auto entry = ApplicationSettings::Instance().GetWidgetSettings(panel))
        entry->Load();
}
