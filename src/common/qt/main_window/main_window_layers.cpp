// The Layer menu's and the layer keys' commands. They act on the current layer, the layers panel's
// selection, and run in the painter thread, where they first end a stroke in progress; every change of
// the stack goes through the layers model, which records it as one undo step.
#include "qt/main_window/main_window.h"

#include "actions/actions.h"
#include "core/user_messages.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/panels/panel_layers.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// The rows the commands act on: the current layer's, none without one.
std::vector<int> current_rows(Painter* painter)
{
    LayerManager* layers = painter->GetLayerManager();
    const int row = layers ? layers->GetCurrentLayerIndex() : -1;
    return row >= 0 ? std::vector<int>{row} : std::vector<int>();
}

// Wet paint still on the simulation goes into the current layer first, so that copies and merges take
// it along; the drying itself is no undo step.
void dry_without_undo_step(Painter* painter)
{
    Actions_CreateNewActions_ScopedGuard blocked(painter->GetActions());
    painter->DryFluidToActiveLayer(true);
}

} // namespace

LayersModel* MainWindow::GetLayersModel()
{
    // The panel's model is the one the painter resets and the views show.
    if (mpPanelLayers && mpPanelLayers->GetLayersModel())
        return mpPanelLayers->GetLayersModel();
    if (!mpLayersModel && mpPainter)
        mpLayersModel = new LayersModel(mpPainter, this);
    return mpLayersModel;
}

void MainWindow::RunLayerCommand(const std::function<void(Painter*, LayersModel*)>& command)
{
    if (!IsPainterCoreInitialized())
        return;
    auto* painter = static_cast<Painter*>(mpPainter);
    LayersModel* model = GetLayersModel();
    painter->ExecuteInPainterThread(
        [painter, model, command]() {
            if (!painter->GetLayerManager())
                return;
            try {
                command(painter, model);
            } catch (const std::exception& e) {
                show_exception_error(e, tr("Unable to change the layers."));
            }
        },
        "");
}

void MainWindow::NewLayer()
{
    if (mpPanelLayers && mpPanelLayers->GetLayersModel()) {
        if (IsPainterCoreInitialized())
            mpPanelLayers->CreateNewLayer(LayerType::FLUID);
        return;
    }
    RunLayerCommand([](Painter* painter, LayersModel* model) {
        painter->FinishDrawing();
        // Directly above the current layer; at the top when there is none.
        const int row = painter->GetLayerManager()->GetCurrentLayerIndex();
        try {
            model->CreateNewLayer(LayerType::FLUID, row, true);
        } catch (const std::exception& e) {
            show_exception_error(e,
                                 QCoreApplication::translate("PanelLayers", "Unable to create a new layer."));
        }
    });
}

void MainWindow::DuplicateCurrentLayer()
{
    // The panel's command: it acts on the layers selected in the list, which follow the current layer.
    if (mpPanelLayers && mpPanelLayers->GetLayersModel()) {
        if (IsPainterCoreInitialized())
            mpPanelLayers->DuplicateLayer();
        return;
    }
    RunLayerCommand([](Painter* painter, LayersModel* model) {
        const std::vector<int> rows = current_rows(painter);
        if (rows.empty())
            return;
        painter->FinishDrawing();
        dry_without_undo_step(painter);
        model->DuplicateLayersAtPos(rows);
    });
}

void MainWindow::MergeCurrentLayer()
{
    // The panel's command: it acts on the layers selected in the list, which follow the current layer.
    if (mpPanelLayers && mpPanelLayers->GetLayersModel()) {
        if (IsPainterCoreInitialized())
            mpPanelLayers->CollapseLayer();
        return;
    }
    RunLayerCommand([](Painter* painter, LayersModel* model) {
        std::vector<int> rows = current_rows(painter);
        if (rows.empty())
            return;
        // One layer merges with the one below it; the bottom layer has none.
        if (rows.size() == 1 && rows[0] < model->rowCount() - 1)
            rows.push_back(rows[0] + 1);
        painter->FinishDrawing();
        dry_without_undo_step(painter);
        if (rows.size() >= 2)
            model->CollapseLayers(rows);
    });
}

void MainWindow::RemoveCurrentLayer()
{
    // The panel's command: it acts on the layers selected in the list, which follow the current layer.
    if (mpPanelLayers && mpPanelLayers->GetLayersModel()) {
        if (IsPainterCoreInitialized())
            mpPanelLayers->DeleteLayer();
        return;
    }
    RunLayerCommand([](Painter* painter, LayersModel* model) {
        std::vector<int> rows = current_rows(painter);
        std::sort(rows.begin(), rows.end());
        // The bottom layer of the stack always stays.
        if (!rows.empty() && int(rows.size()) == painter->GetLayerManager()->GetLayerCount())
            rows.pop_back();
        if (rows.empty())
            return;
        painter->FinishDrawing();
        model->RemoveLayersAtPos(rows, LayersModel::RemoveLayerReason::USER_DELETE);
    });
}

void MainWindow::MoveCurrentLayer(int step)
{
    RunLayerCommand([step](Painter* painter, LayersModel* model) {
        const std::vector<int> rows = current_rows(painter);
        if (rows.empty())
            return;
        const int count = int(rows.size());
        if (step < 0) {
            int destination = rows.front() - 1;
            if (destination < 0) {
                if (rows.back() < count)
                    return;
                destination = 0;
            }
            model->MoveRow(rows, destination, true);
        } else {
            const int destination = rows.front() + count + 1;
            if (destination <= model->rowCount())
                model->MoveRow(rows, destination, true);
        }
    });
}
