#include "qt/main_window/main_window.h"

#include "qt/canvas/glwidget.h"
#include "qt/overlays/selection_overlay.h"

// The Edit menu's selection commands act on the canvas's selection overlay; before the canvas has one
// (no painter yet) they do nothing.
namespace {

SelectionOverlay* main_window_selection_overlay(QWidget* canvasWidget)
{
    auto* canvas = qobject_cast<GLWidget*>(canvasWidget);
    return canvas ? canvas->GetSelectionOverlay() : nullptr;
}

} // namespace

void MainWindow::SelectAll()
{
    if (SelectionOverlay* overlay = main_window_selection_overlay(mpCanvasWidget))
        overlay->SelectAll();
}

void MainWindow::SelectNone()
{
    if (SelectionOverlay* overlay = main_window_selection_overlay(mpCanvasWidget))
        overlay->SelectNone();
}

void MainWindow::InvertSelection()
{
    if (SelectionOverlay* overlay = main_window_selection_overlay(mpCanvasWidget))
        overlay->InvertSelection();
}
