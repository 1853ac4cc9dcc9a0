// The main window's links to the tool buttons and the tool options panels.
#include "qt/main_window/main_window.h"

#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/unavailable_dialogs.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/panels/panel_brush_editor.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/widgets/dock_widget.h"

#include <QAction>
#include <QDockWidget>
#include <QListView>
#include <QPointer>

void MainWindow::ConnectToolPanels()
{
    if (mpPanelBrushes) {
        if (auto* dock = DockWidget::Around(mpPanelBrushes)) {
            connect(dock, &QDockWidget::topLevelChanged, mpPanelBrushes, &PanelBrushes::Undock);
            connect(dock, &QDockWidget::dockLocationChanged, mpPanelBrushes,
                    &PanelBrushes::DockLocationChanged);
        }
    }
    if (mpPanelControls) {
        if (auto* dock = DockWidget::Around(mpPanelControls)) {
            connect(dock, &QDockWidget::topLevelChanged, mpPanelControls, &PanelControls::Undock);
            connect(dock, &QDockWidget::dockLocationChanged, mpPanelControls,
                    &PanelControls::DockLocationChanged);
        }
        // The transform values follow whichever overlay the canvas has open now.
        QPointer<MainWindow> window(this);
        mpPanelControls->SetTransformOverlayProvider(
            [window]() { return window ? window->GetTransformOverlay() : nullptr; });
        // On a vector layer the transform tool moves a stroke's frame instead.
        mpPanelControls->SetStrokeFrameProvider([window]() -> StrokeBoxEditor* {
            auto* canvas = window ? qobject_cast<GLWidget*>(window->GetCanvasWidget()) : nullptr;
            VectorPathEditor* editor = canvas ? canvas->GetPathEditor() : nullptr;
            return editor ? editor->GetModeFrame() : nullptr;
        });
    }
}

TransformOverlayInterface* MainWindow::GetTransformOverlay() const
{
    auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    return canvas ? canvas->GetTransformOverlay() : nullptr;
}

void MainWindow::OnTransformOverlayReset()
{
    auto* overlay = qobject_cast<TransformOverlay*>(GetTransformOverlay());
    // Selection shapes are placed with the selection tool: the panel keeps it.
    if (!overlay || qobject_cast<SelectionTransformOverlayShape*>(overlay) || !mpPanelControls)
        return;
    QPointer<PanelControls> panel(mpPanelControls);
    QPointer<GLWidget> canvas(qobject_cast<GLWidget*>(mpCanvasWidget));
    connect(overlay, &TransformOverlayInterface::Opened, mpPanelControls,
            &PanelControls::OnTransformOverlayStarted, Qt::UniqueConnection);
    connect(overlay, &TransformOverlayInterface::Closed, mpPanelControls, [panel, canvas]() {
        // A transform handed on to the next current layer keeps the transform tool.
        if (panel && !(canvas && canvas->IsRetargetingLayerTransform()))
            panel->OnTransformOverlayFinished();
    });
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
        // The canvas is made after the docks, so its overlay signal is linked here.
        if (auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget)) {
            connect(canvas, &GLWidget::TransformOverlayReset, mpPanelControls,
                    &PanelControls::OnTransformOverlayReset, Qt::UniqueConnection);
            connect(canvas, &GLWidget::TransformOverlayReset, this, &MainWindow::OnTransformOverlayReset,
                    Qt::UniqueConnection);
            connect(canvas, &GLWidget::LayerTransformRefused, mpPanelControls,
                    &PanelControls::OnTransformOverlayFinished, Qt::UniqueConnection);
            connect(canvas, &GLWidget::PathEditorChanged, mpPanelControls,
                    &PanelControls::OnStrokeFrameChanged, Qt::UniqueConnection);
        }
    }
    if (mpPanelBrushes) {
        mpPanelBrushes->SetPainter(painter);
        QPointer<MainWindow> window(this);
        mpPanelBrushes->SetHistoryStep([window](bool undo) {
            if (window)
                window->RunHistoryStep(undo);
        });
        mpPanelBrushes->PainterInitializationFinished();
        mpPanelBrushes->UpdateTooltips();
    }
    ConnectBrushEditorPanel(painter);
    ConnectSelectionPanels();
}

void MainWindow::ConnectBrushEditorPanel(Painter* painter)
{
    if (!mpPanelBrushEditor || !mpPanelControls || !painter->GetToolManager())
        return;
    PanelBrushEditor::PresetModels models;
    PanelBrushEditor::SelectionModels selections;
    for (int i = 0; i < ToolId::kCount; ++i) {
        const auto id = ToolId::Enum(i);
        BrushPresetsAquarelleListModel* model = mpPanelControls->GetPresetModel(id);
        if (!model)
            continue;
        models.insert(id, model);
        if (QListView* list = mpPanelControls->GetPresetList(id))
            selections.insert(id, list->selectionModel());
    }
    mpPanelBrushEditor->SetPresetModels(models, selections);
    // Builds the editor's title bar menu ("Save as New Brush Preset", "Reset Brush Changes"), which
    // also carries the tool options' preset import and export.
    QList<QAction*> extra;
    for (QAction* action : {mpPanelControls->GetImportAction(), mpPanelControls->GetExportAction()})
        if (action)
            extra << action;
    mpPanelBrushEditor->SetExtraActions(extra);
    // Save as New Brush Preset: the tool options copy the edited preset under the name the user gave,
    // then the editor restores the original.
    connect(mpPanelBrushEditor, &PanelBrushEditor::DuplicateBrushPreset, mpPanelControls,
            &PanelControls::DuplicateCurrentBrushPresetAs, Qt::UniqueConnection);
    QPointer<PanelBrushEditor> editor = mpPanelBrushEditor;
    painter->GetToolManager()->AddToolSelectedCallback(
        mpPanelBrushEditor,
        [editor](ToolId::Enum tool) {
            if (editor)
                editor->ToolChanged(tool);
        },
        true);
}

void MainWindow::InitToolPanelTooltips()
{
    const auto update = [this]() {
        if (mpPanelBrushes)
            mpPanelBrushes->UpdateTooltips();
        if (mpPanelControls)
            mpPanelControls->UpdateTooltips();
        // The stencil overlay's menu names the key that removes the stencil.
        if (auto* canvas = qobject_cast<GLWidget*>(GetCanvasWidget()))
            if (const auto action = KeyboardActionManager::Instance().GetAction("remove_opened_stencil"))
                // Kept as "Meta" (a key sequence parses it; "Win" it does not), without the pseudo key.
                canvas->SetRemoveStencilShortcut(action->GetShortcut(true, false));
    };
    update();
    // Changed shortcuts show at once.
    if (mpDialogPreferences)
        connect(mpDialogPreferences, &QDialog::accepted, this, update);
}
