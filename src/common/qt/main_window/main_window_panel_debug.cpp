// The debug panel: only a debug session (environment variable TAVRINE_DEBUG set, not "0") has one, in
// a floating dock reached from the Window menu.
#include "qt/main_window/main_window.h"

#include "painter/painter.h"
#include "qt/panels/panel_debug.h"

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>

bool MainWindow::IsDebugSession()
{
    const QByteArray value = qgetenv("TAVRINE_DEBUG");
    return !value.isEmpty() && value != "0";
}

void MainWindow::CreateDebugPanel()
{
    if (!IsDebugSession() || mpPanelDebug || !mpPainter)
        return;
    auto* dock = new QDockWidget(tr("Debug"), this);
    dock->setObjectName(QStringLiteral("DockDebug"));
    mpPanelDebug = new PanelDebug(dock);
    dock->setWidget(mpPanelDebug);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->setFloating(true);
    dock->hide();
    mpPanelDebug->SetPainter(static_cast<Painter*>(mpPainter));
    mpPanelDebug->PainterInitializationFinished();
    const QString windowTitle = tr("&Window");
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        if (menu->title() == windowTitle) {
            QAction* toggle = dock->toggleViewAction();
            toggle->setText(tr("&Debug Panel"));
            menu->addAction(toggle);
            break;
        }
}
