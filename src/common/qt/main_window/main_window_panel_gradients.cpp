// The colour panel joined to the painter once the painter core exists.
#include "qt/main_window/main_window.h"

#include "core/exec_in_thread.h"
#include "painter/painter.h"
#include "qt/panels/panel_gradients.h"
#include "qt/widget_states.h"

#include <QCoreApplication>
#include <QPointer>

PanelGradients* MainWindow::GetGradientsPanel() const { return mpPanelGradients.data(); }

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
    painter->SetColorPickedHandler([guard](const QColor& picked) {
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
    panel->PainterInitializationFinished();
    // The colour the program had when it was last closed.
    if (auto entry = ApplicationSettings::Instance().GetWidgetSettings(panel))
        entry->Load();
}
