// The main window while the user paints: docks under a stroke step aside until it ends, a colour
// clicked in a palette brings back the last paint brush, the panels rest while a brush icon is drawn,
// and choosing the selection tool puts an open stencil away.
#include "qt/main_window/main_window.h"

#include "core/settings.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/canvas.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/stencil_overlay.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_gradients.h"
#include "qt/panels/panel_layers.h"
#include "view/viewport.h"

#include <QDockWidget>
#include <QPointer>

#include <memory>

void MainWindow::ConnectPaintingNotifications()
{
    auto* painter = static_cast<Painter*>(mpPainter);
    if (!painter)
        return;
    if (auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget)) {
        connect(canvas, &GLWidget::PaintingStarted, this, &MainWindow::OnPaintingStarted,
                Qt::UniqueConnection);
        connect(canvas, &GLWidget::PointerPaintingSignal, this, &MainWindow::OnPointerPainting,
                Qt::UniqueConnection);
        connect(canvas, &GLWidget::PaintingFinished, this, &MainWindow::OnPaintingFinished,
                Qt::UniqueConnection);
        connect(canvas, &GLWidget::HistoryFrameChanged, this, &MainWindow::ShowHistorySteps,
                Qt::UniqueConnection);
        // Values typed into a stroke's frame are the step Undo takes until they are kept. The editor tells
        // of every change (a hover too): the entries are named again only when that changes.
        if (!mTypedValuesFollowed) {
            mTypedValuesFollowed = true;
            auto shown = std::make_shared<bool>(false);
            connect(canvas, &GLWidget::PathEditorChanged, this, [this, canvas, shown] {
                const bool typed = canvas->GetPathEditor() && canvas->GetPathEditor()->HasTypedValues();
                if (typed == *shown)
                    return;
                *shown = typed;
                ShowHistorySteps();
            });
        }
    }
    if (mpPanelColors)
        connect(mpPanelColors, &PanelColors::ColorClicked, this, &MainWindow::OnPaletteColorClicked,
                Qt::UniqueConnection);
    if (PanelGradients* gradients = GetGradientsPanel())
        connect(gradients, &PanelGradients::ColorClicked, this, &MainWindow::OnPaletteColorClicked,
                Qt::UniqueConnection);
    // While a new brush's icon is drawn on the canvas, only the capture takes input.
    for (QWidget* panel :
         std::initializer_list<QWidget*>{GetGradientsPanel(), mpPanelColors, mpPanelBrushes, mpPanelLayers})
        if (panel)
            connect(painter, &PainterQtInterface::DrawingBrushIconModeChanged, panel, &QWidget::setDisabled,
                    Qt::UniqueConnection);
    if (ToolManager* tools = painter->GetToolManager()) {
        QPointer<MainWindow> self(this);
        tools->AddToolSelectedCallback(
            this,
            [self](ToolId::Enum id) {
                // A stencil's handles would take the presses the selection is drawn with.
                if (!self || id != ToolId::SELECTION)
                    return;
                if (auto* stencil = qobject_cast<StencilOverlay*>(self->GetTransformOverlay()))
                    if (stencil->isVisible())
                        stencil->Close();
            },
            true);
    }
}

void MainWindow::OnPaintingStarted()
{
    mLayoutBeforePainting = saveState(0);
}

void MainWindow::OnPointerPainting(QPointF position)
{
    auto* painter = static_cast<Painter*>(mpPainter);
    Viewport* viewport = painter ? painter->GetViewport() : nullptr;
    Canvas* document = painter ? painter->GetCanvas() : nullptr;
    if (!viewport || !document || !mpCanvasWidget)
        return;
    // Only a pointer over the artwork itself paints: elsewhere no panel is in the way.
    double x = 0.0, y = 0.0;
    viewport->GetMapper().inverse.Map(position.x(), position.y(), &x, &y);
    if (float(x) < 0.0f || float(y) < 0.0f || float(x) > float(document->GetWidth()) ||
        float(y) > float(document->GetHeight()))
        return;
    const QPoint point = position.toPoint();
    const QPoint global = mpCanvasWidget->mapToGlobal(point);
    const QPoint inParent = mpCanvasWidget->mapToParent(point);
    if (QWidget* parent = mpCanvasWidget->parentWidget())
        if (!QRect(0, 0, parent->width(), parent->height()).contains(inParent))
            return;
    QDockWidget* under = nullptr;
    for (QDockWidget* dock : mDocks) {
        if (dock && dock->isVisible() &&
            QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()).contains(global)) {
            under = dock;
            break;
        }
    }
    if (!under)
        return;
    mPanelsHiddenForPainting = true;
    const Qt::DockWidgetArea area = dockWidgetArea(under);
    if (area != Qt::NoDockWidgetArea && !under->isFloating()) {
        mDocksRearranging = true;
        // A docked panel takes its whole side along, so the side does not fill up with the others.
        for (QDockWidget* dock : mDocks)
            if (dock && !dock->isFloating() && dockWidgetArea(dock) == area)
                dock->setVisible(false);
    } else {
        under->setVisible(false);
    }
}

void MainWindow::OnPaintingFinished()
{
    if (!mPanelsHiddenForPainting)
        return;
    RestoreDockLayout(mLayoutBeforePainting);
    mPanelsHiddenForPainting = false;
}

void MainWindow::OnPaletteColorClicked()
{
    Settings settings;
    settings.beginGroup("tools");
    const bool automatic = settings.value("automatic_brush_selection", true).toBool();
    settings.endGroup();
    auto* painter = static_cast<Painter*>(mpPainter);
    if (!painter || !IsPainterCoreInitialized())
        return;
    ToolManager* tools = painter->GetToolManager();
    if (!tools)
        return;
    // A stroke right after the click waits for the brush's turn (the selection overlay lets the pointer go).
    if (automatic)
        tools->AnnounceChoice();
    // The tool manager's choices belong to the painter thread, where a held tool is switched too.
    painter->ExecuteInPainterThread(
        [tools, automatic]() {
            struct Made {
                ToolManager* t;
                bool announced;
                ~Made()
                {
                    if (announced)
                        t->AnnouncedChoiceMade();
                }
            } made{tools, automatic};
            if (automatic) {
                if (!tools->ReturnHeldToolToLastBrush())
                    tools->SelectBrushOrLast(ToolId::NONE);
            }
            if (auto* brushes = dynamic_cast<BrushManagerAquarelle*>(tools))
                brushes->MarkPaintEnginesDirty();
        },
        "");
}
