/*
 * Carries out the window's clipboard and selection commands on helpers fetched from the canvas,
 * and ties the selection overlay to the tool options and layers panels. No overlay or clipboard
 * pointer is kept: each use asks the canvas widget again. Cut, copy and paste give way to a
 * focused timeline ruler first. ConnectSelectionPanels wires the panels' buttons towards the
 * overlay, and LinkSelectionOverlayToPanels wires the overlay's signals back, at once and again
 * when the canvas reports its overlays ready.
 */
#include "qt/main_window/main_window.h"

#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_layer_fluid_helper.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/timeline_widget.h"

#include <QApplication>

// The Edit menu's selection commands act on the canvas's selection overlay; before the canvas has one
// (no painter yet) they do nothing.
namespace {

SelectionOverlay* main_window_selection_overlay(QWidget* canvasWidget)
{
    // The cast gives null both for a null widget and for one that is not a GLWidget, so callers
    // have a single pointer to test.
    auto* canvas = qobject_cast<GLWidget*>(canvasWidget);
    return canvas ? canvas->GetSelectionOverlay() : nullptr;
}

SelectionLayerFluidHelper* main_window_clipboard(QWidget* canvasWidget)
{
    auto* canvas = qobject_cast<GLWidget*>(canvasWidget);
    return canvas ? canvas->GetSelectionLayerFluidHelper() : nullptr;
}

// The timeline's ruler, when it has the focus: its Ctrl+C, Ctrl+X and Ctrl+V act on the keys, and so do the
// Edit menu's entries that show those keys.
TimelineWidget* main_window_focused_ruler(TimelineDock* dock)
{
    TimelineWidget* timeline = dock ? dock->GetTimelineWidget() : nullptr;
    // The ruler must be tested for null here: focusWidget() is null when no widget has the focus,
    // and the comparison below would then match a null ruler. A null dock has already left
    // timeline null, so dock->isVisible() is not reached.
    if (!timeline || !timeline->GetRuler() || !dock->isVisible())
        return nullptr;
    return QApplication::focusWidget() == timeline->GetRuler() ? timeline : nullptr;
}

} // namespace

// Cut, copy and paste act on the selected part of the current layer (all of it without a selection).
void MainWindow::CutToClipboard()
{
    // Returning here keeps one key press from cutting both the keys and the layer's pixels. The
    // flag is what tells a cut (true) from a copy (false).
    if (TimelineWidget* ruler = main_window_focused_ruler(mpTimelineDock))
        return ruler->CopyKeyframes(true);
    if (SelectionLayerFluidHelper* clipboard = main_window_clipboard(mpCanvasWidget))
        clipboard->CutToClipboard();
}

void MainWindow::CopyToClipboard()
{
    if (TimelineWidget* ruler = main_window_focused_ruler(mpTimelineDock))
        return ruler->CopyKeyframes(false);
    if (SelectionLayerFluidHelper* clipboard = main_window_clipboard(mpCanvasWidget))
        clipboard->CopyToClipboard();
}

void MainWindow::PasteFromClipboard()
{
    if (TimelineWidget* ruler = main_window_focused_ruler(mpTimelineDock))
        return ruler->PasteKeyframes();
    if (SelectionLayerFluidHelper* clipboard = main_window_clipboard(mpCanvasWidget))
        clipboard->PasteFromClipboard();
}

void MainWindow::ClearCurrentLayer()
{
    // Unlike the other commands, this one still works without the canvas's helper, by asking the
    // painter directly.
    if (SelectionLayerFluidHelper* clipboard = main_window_clipboard(mpCanvasWidget))
        clipboard->ClearCurrentLayer();
    else if (mpPainter)
        static_cast<Painter*>(mpPainter)->ClearCurrentLayer();
}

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

void MainWindow::ConnectSelectionPanels()
{
    auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    if (!canvas)
        return;
    // The overlay is looked up at each click: it is made when the canvas's painter core is ready.
    auto on_overlay = [this](void (SelectionOverlay::*slot)()) {
        // The slot is captured by value because the parameter is gone once on_overlay returns,
        // while the connection lives on.
        return [this, slot]() {
            if (SelectionOverlay* overlay = main_window_selection_overlay(mpCanvasWidget))
                (overlay->*slot)();
        };
    };
    if (mpPanelControls) {
        struct Link {
            void (PanelControls::*button)();
            void (SelectionOverlay::*slot)();
        };
        // One row per button: a click that emits ButtonSelectionRectClicked runs
        // CreateSelectionRectangle on the overlay found at that moment.
        const Link links[] = {
            {&PanelControls::ButtonSelectionRectClicked, &SelectionOverlay::CreateSelectionRectangle},
            {&PanelControls::ButtonSelectionEllipseClicked, &SelectionOverlay::CreateSelectionEllipse},
            {&PanelControls::ButtonSelectionPolygonClicked, &SelectionOverlay::CreateSelectionPolygon},
            {&PanelControls::ButtonSelectionFreeClicked, &SelectionOverlay::CreateSelectionFree},
            {&PanelControls::ButtonSelectionInvertClicked, &SelectionOverlay::InvertSelection},
            {&PanelControls::ButtonSelectionNewClicked, &SelectionOverlay::OnCreateNewSelection},
            {&PanelControls::ButtonSelectionAddClicked, &SelectionOverlay::OnAppendSelection},
            {&PanelControls::ButtonSelectionSubClicked, &SelectionOverlay::OnSubtractSelection},
        };
        // Qt cannot recognise duplicate lambda connections, so this function has to run once per
        // window: after a second run one Invert click would invert twice and change nothing.
        for (const Link& link : links)
            connect(mpPanelControls, link.button, this, on_overlay(link.slot));
    }
    if (mpPanelLayers)
        connect(mpPanelLayers, &PanelLayers::ButtonSelectionShowMaskClicked, this, [this](bool shown) {
            // Written out because on_overlay's slots take no argument and this one passes the
            // button's state on.
            if (SelectionOverlay* overlay = main_window_selection_overlay(mpCanvasWidget))
                overlay->ShowSelectionMask(shown);
        });
    connect(canvas, &GLWidget::OverlaysReady, this, &MainWindow::LinkSelectionOverlayToPanels,
            Qt::UniqueConnection);
    // Covers an overlay that already exists, for which OverlaysReady may not come again.
    LinkSelectionOverlayToPanels();
}

// May run repeatedly: the unique connections leave one link per signal for the same overlay, and a
// new overlay gets its own.
void MainWindow::LinkSelectionOverlayToPanels()
{
    SelectionOverlay* overlay = main_window_selection_overlay(mpCanvasWidget);
    if (!overlay)
        return;
    // Linked before the tool options check, so the layers panel follows the mask even without that
    // panel.
    if (mpPanelLayers)
        connect(overlay, &SelectionOverlay::SelectionMaskShown, mpPanelLayers,
                &PanelLayers::OnSelectionMaskShown, Qt::UniqueConnection);
    if (!mpPanelControls)
        return;
    connect(overlay, &SelectionOverlay::SelectionTypeChanged, mpPanelControls,
            &PanelControls::OnSelectionTypeChanged, Qt::UniqueConnection);
    connect(overlay, &SelectionOverlay::SelectionJoinTypeChanged, mpPanelControls,
            &PanelControls::OnSelectionJoinTypeChanged, Qt::UniqueConnection);
    connect(overlay, &SelectionOverlay::SelectionStarted, mpPanelControls, &PanelControls::OnSelectionStarted,
            Qt::UniqueConnection);
    connect(overlay, &SelectionOverlay::SelectionFinished, mpPanelControls,
            &PanelControls::OnSelectionFinished, Qt::UniqueConnection);
    // The signals tell only of later changes, so the panel is given the overlay's present type and
    // join mode here.
    mpPanelControls->OnSelectionTypeChanged(overlay->GetSelectionType());
    mpPanelControls->OnSelectionJoinTypeChanged(overlay->GetJoinType());
}
