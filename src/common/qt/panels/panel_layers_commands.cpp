// The layers panel's commands: new, duplicate, merge, delete, convert, locks, visibility, opacity and
// blend mode, the watercolour buttons, the background and the paper. The Layer menu uses the same.
#include "qt/panels/panel_layers.h"

#include "actions/action_change_paper.h"
#include "actions/action_collapse_layer.h"
#include "actions/action_layer_parameters_change.h"
#include "actions/actions.h"
#include "actions/multi_action.h"
#include "core/dbg.h"
#include "core/exec_in_thread.h"
#include "core/parameter_types.h"
#include "core/user_messages.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"
#include "model/image/image.h"
#include "model/image/to_qcolor.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable_interface.h"
#include "painter/layer_flags.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_layer_fluid_helper.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers_ui.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/spinbox.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace {

ColorA<unsigned char> panel_layers_to_color(const QColor& c)
{
    return ColorA<unsigned char>(static_cast<unsigned char>(c.blue()), static_cast<unsigned char>(c.green()),
                                 static_cast<unsigned char>(c.red()), static_cast<unsigned char>(c.alpha()));
}

// One change of the selected layers' opacity or blend mode. It holds only the layers that changed, and
// it stays a step while any of them differs from where it began: the spin box's keystrokes and a slider
// drag merge into it, and one layer that comes back to its first value must not take the others' change
// out of the history. The keystrokes merge layer by layer: a layer that had the first keystroke's value
// was left out of the first one and joins at the next. A later change that leaves out a layer of this
// one is of other layers, not the next keystroke: it stays a step of its own.
class PanelLayersParametersStep : public MultiAction {
public:
    explicit PanelLayersParametersStep(LayerParameterIds::Enum id) : mId(id) {}

    bool HasChanges() const override
    {
        for (const auto& child : mChildren)
            if (child->HasChanges())
                return true;
        return false;
    }
    bool CanMerge(const Action* other) const override
    {
        const auto* step = dynamic_cast<const PanelLayersParametersStep*>(other);
        if (!step || step == this || step->mId != mId || !step->HasChanges())
            return false;
        for (const auto& child : mChildren)
            if (!step->ChildOfLayer(child->GetLayerId()))
                return false;
        for (const auto& child : step->mChildren) {
            const Action* mine = ChildOfLayer(child->GetLayerId());
            if (mine && !mine->CanMerge(child.get()))
                return false;
        }
        return true;
    }
    void Merge(Action* other) override
    {
        auto* step = static_cast<PanelLayersParametersStep*>(other);
        for (auto& child : step->mChildren) {
            if (Action* mine = ChildOfLayer(child->GetLayerId()))
                mine->Merge(child.get());
            else
                mChildren.push_back(std::move(child));
        }
        step->mChildren.clear();
    }

private:
    Action* ChildOfLayer(int layerId) const
    {
        for (const auto& child : mChildren)
            if (child->GetLayerId() == layerId)
                return child.get();
        return nullptr;
    }

    LayerParameterIds::Enum mId;
};

} // namespace

void PanelLayers::PostToPainter(const std::function<void()>& task)
{
    if (mpPainter)
        mpPainter->ExecuteInPainterThread(task, "");
}

void PanelLayers::RecordInPainter(Action* action)
{
    // Deleted with the task when the task never runs.
    auto step = std::make_shared<std::unique_ptr<Action>>(action);
    if (!mpPainter || !mpPainter->GetLayerManager())
        return;
    Painter* painter = mpPainter;
    const quint64 document = painter->GetLayerManager()->GetSerial();
    PostToPainter([painter, document, step] {
        LayerManager* layers = painter->GetLayerManager();
        Actions* actions = painter->GetActions();
        if (layers && actions && layers->GetSerial() == document)
            actions->Add(step->release());
    });
}

// ---------------------------------------------------------------------------------------- the stack

void PanelLayers::CreateNewLayer(LayerType::Enum type)
{
    Painter* painter = mpPainter;
    LayersModel* model = mpLayersModel;
    PostToPainter([painter, model, type] {
        try {
            painter->FinishDrawing();
            // Directly above the current layer; at the top without one.
            const int row = painter->GetLayerManager()->GetCurrentLayerIndex();
            model->CreateNewLayer(type, row, true);
        } catch (const std::exception& e) {
            show_exception_error(e, tr("Unable to create a new layer."));
        }
    });
}

void PanelLayers::on_buttonNew_clicked()
{
    CreateNewLayer(LayerType::FLUID);
}

void PanelLayers::on_buttonNewEditable_clicked()
{
    CreateNewLayer(LayerType::EDITABLE);
}

void PanelLayers::on_buttonNewCorona_clicked()
{
    CreateNewLayer(LayerType::CORONA);
}

void PanelLayers::DuplicateLayers(const std::vector<int>& rows)
{
    if (rows.empty() || !mpPainter)
        return;
    Painter* painter = mpPainter;
    LayersModel* model = mpLayersModel;
    PostToPainter([painter, model, rows] {
        painter->FinishDrawing();
        {
            // Wet paint goes into the layer first, so the copy takes it along; the drying is no undo step.
            Actions_CreateNewActions_ScopedGuard blocked(painter->GetActions());
            painter->DryFluidToActiveLayer(true);
        }
        model->DuplicateLayersAtPos(rows);
    });
}

void PanelLayers::on_buttonDuplicate_clicked()
{
    DuplicateLayers(mpLayersView->GetSelectedRows());
}
void PanelLayers::DuplicateLayer()
{
    on_buttonDuplicate_clicked();
}
void PanelLayers::DuplicateSelectedLayer()
{
    on_buttonDuplicate_clicked();
}

void PanelLayers::CollapseLayers(std::vector<int> rows)
{
    if (rows.empty() || !mpPainter)
        return;
    // A single layer merges with the one below it; the bottom layer has none.
    const bool withBelow = rows.size() == 1 && rows[0] < mpLayersModel->rowCount() - 1;
    if (withBelow)
        rows.push_back(rows[0] + 1);
    if (rows.size() < 2) {
        emit StatusMessage(tr("There is no layer below to merge with."));
        return;
    }
    // The merge takes the visible paint only: a hidden layer's would be gone. It changes the layer below
    // and removes the one above, which a locked layer refuses.
    LayerManager* layers = mpPainter->GetLayerManager();
    for (int row : rows) {
        Layer* layer = layers ? layers->GetLayerByIndex(row) : nullptr;
        // The layer below was not chosen: the refusal names it, or the user looks for the fault in the
        // chosen one.
        const bool below = withBelow && row == rows.back();
        if (layer && !layer->IsVisible()) {
            emit StatusMessage(below ? tr("The layer below is hidden.")
                                     : tr("A hidden layer cannot be merged."));
            return;
        }
        if (layer && layer->IsLocked()) {
            emit StatusMessage(below ? tr("The layer below is locked.")
                                     : tr("A locked layer cannot be merged."));
            return;
        }
    }
    Painter* painter = mpPainter;
    LayersModel* model = mpLayersModel;
    PostToPainter([painter, model, rows] {
        painter->FinishDrawing();
        {
            Actions_CreateNewActions_ScopedGuard blocked(painter->GetActions());
            painter->DryFluidToActiveLayer(true);
        }
        model->CollapseLayers(rows);
    });
}

void PanelLayers::on_buttonCollapse_clicked()
{
    CollapseLayers(mpLayersView->GetSelectedRows());
}
void PanelLayers::CollapseLayer()
{
    on_buttonCollapse_clicked();
}
void PanelLayers::CollapseSelectedLayers()
{
    on_buttonCollapse_clicked();
}

void PanelLayers::DeleteLayers(std::vector<int> rows)
{
    if (rows.empty() || !mpPainter)
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    LayerManager* layers = mpPainter->GetLayerManager();
    // The bottom layer of the stack always stays.
    if (int(rows.size()) == layers->GetLayerCount())
        rows.pop_back();
    if (rows.empty()) {
        emit StatusMessage(tr("The last layer cannot be removed."));
        return;
    }
    for (int row : rows) {
        Layer* layer = layers->GetLayerByIndex(row);
        if (layer && layer->IsLocked()) {
            emit StatusMessage(tr("A locked layer cannot be removed."));
            return;
        }
    }
    Painter* painter = mpPainter;
    LayersModel* model = mpLayersModel;
    PostToPainter([painter, model, rows] {
        painter->FinishDrawing();
        model->RemoveLayersAtPos(rows, LayersModel::RemoveLayerReason::USER_DELETE);
    });
}

void PanelLayers::on_buttonDelete_clicked()
{
    DeleteLayers(mpLayersView->GetSelectedRows());
}
void PanelLayers::DeleteLayer()
{
    on_buttonDelete_clicked();
}
void PanelLayers::DeleteSelectedLayers()
{
    on_buttonDelete_clicked();
}

void PanelLayers::ConvertLayerToBitmap()
{
    QPointer<PanelLayers> self(this);
    exec_in_thread(
        QCoreApplication::instance()->thread(),
        [self] {
            if (!self || !self->mpPainter)
                return;
            self->mpLayersView->OnLayerConverted();
            const std::vector<int> rows = self->mpLayersView->GetSelectedRows();
            if (rows.empty())
                return;
            Painter* painter = self->mpPainter;
            LayersModel* model = self->mpLayersModel;
            painter->ExecuteInPainterThread(
                [painter, model, rows] {
                    LayerManager* layers = painter->GetLayerManager();
                    std::vector<int> editable;
                    // A locked or hidden vector layer keeps its strokes; the status line says why.
                    for (int row : rows) {
                        Layer* layer = layers->GetLayerByIndex(row);
                        if (dynamic_cast<LayerEditableInterface*>(layer) && !refuses_edits(painter, layer))
                            editable.push_back(row);
                    }
                    if (editable.empty())
                        return;
                    painter->FinishDrawing();
                    // Each row's step is made before its conversion, so that it holds the layer being
                    // replaced, and is kept only when the conversion succeeded: a step for a conversion
                    // that failed would remove a real layer on undo.
                    auto group = std::make_unique<MultiAction>(ActionType::MULTIACTION);
                    for (int row : editable) {
                        auto step = std::make_unique<ActionConvertLayerToBitmap>(std::vector<int>{row},
                                                                                 layers, model);
                        if (!model->ConvertLayersToBitmapLayers(row))
                            continue;
                        step->UpdateDetached();
                        group->AddAction(std::move(step));
                    }
                    if (group->GetCount() > 0)
                        painter->GetActions()->Add(group.release());
                },
                "");
        },
        true, "");
}

// ---------------------------------------------------------------------------------------- parameters

void PanelLayers::on_buttonLock_clicked()
{
    ChangeSelectedLayersFlag(LayerParameterIds::LOCKED);
}

void PanelLayers::on_buttonLockAlpha_clicked()
{
    ChangeSelectedLayersFlag(LayerParameterIds::LOCKED_ALPHA);
}

void PanelLayers::ChangeCurrentLayerVisibility()
{
    ChangeSelectedLayersFlag(LayerParameterIds::VISIBLE);
}

void PanelLayers::ChangeSelectedLayersFlag(LayerParameterIds::Enum id)
{
    if (!mpPainter)
        return;
    LayerManager* layers = mpPainter->GetLayerManager();
    std::vector<int> ids;
    for (int row : mpLayersView->GetSelectedRows())
        if (Layer* layer = layers->GetLayerByIndex(row))
            ids.push_back(layer->GetId());
    if (ids.empty())
        return;
    // The padlocks take the first layer's new state; the eyes flip each. Both are read where they are
    // set, so a second click before the painter caught up with the first undoes it.
    change_layer_flags(mpPainter, [id, ids](LayerManager& all) {
        Layer* first = all.GetLayerById(ids.front());
        const bool state = first && !first->mParameters.GetBool(id)->GetValue();
        for (int layerId : ids)
            if (Layer* layer = all.GetLayerById(layerId)) {
                ParameterBool* flag = layer->mParameters.GetBool(id);
                flag->SetValue(id == LayerParameterIds::VISIBLE ? !flag->GetValue() : state);
            }
    });
}

void PanelLayers::ChangeSelectedLayers(LayerParameterIds::Enum id,
                                       const std::function<void(Parameter*)>& write, bool repaintOpacity)
{
    LayerManager* layers = mpPainter->GetLayerManager();
    auto group = std::make_unique<PanelLayersParametersStep>(id);
    for (int row : mpLayersView->GetSelectedRows()) {
        auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerById(layers->GetLayerIdAtIndex(row)));
        if (!layer)
            continue;
        auto action =
            std::make_unique<ActionLayerParametersChange>(&layer->mParameters, mpPainter, layer->GetId());
        write(id == LayerParameterIds::OPACITY ? static_cast<Parameter*>(layer->mParameters.GetFloat(id))
                                               : static_cast<Parameter*>(layer->mParameters.GetEnum(id)));
        action->StoreAfter(&layer->mParameters);
        // A layer that had the value already is left out: its step would change nothing.
        if (action->HasChanges())
            group->AddAction(std::move(action));
        if (repaintOpacity) {
            const QModelIndex cell = mpLayersModel->index(layers->IndexOfLayerId(layer->GetId()), 4);
            mpLayersView->update(cell);
        }
    }
    // A group in which nothing changed is dropped by the history.
    RecordInPainter(group.release());
}

void PanelLayers::on_spinboxOpacity_valueChanged(int)
{
    if (!mpPainter || mMirroring)
        return;
    const int value = ui->spinboxOpacity->value();
    ChangeSelectedLayers(
        LayerParameterIds::OPACITY,
        [value](Parameter* p) { static_cast<ParameterFloat*>(p)->SetValueOut(float(value)); }, true);
}

void PanelLayers::on_comboboxBlending_currentIndexChanged(int)
{
    if (!mpPainter || mMirroring)
        return;
    const int mode = IndexToBlendMode(ui->comboboxBlending->currentIndex());
    ChangeSelectedLayers(
        LayerParameterIds::BLENDING_MODE,
        [mode](Parameter* p) { static_cast<ParameterEnum*>(p)->SetValue(mode); }, false);
}

// ---------------------------------------------------------------------------------------- watercolour

bool PanelLayers::CurrentLayerTakesWater()
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    QString why;
    if (!layers || refuses_water(layers->GetCurrentLayer(), &why)) {
        if (!why.isEmpty())
            emit StatusMessage(why);
        return false;
    }
    return true;
}

void PanelLayers::on_buttonShowWet_clicked()
{
    if (Fluid* fluid = mpPainter ? mpPainter->GetFluid() : nullptr)
        fluid->GetParams()
            .GetParameters()
            .GetBool(FluidParameterIds::showWater)
            ->SetValue(ui->buttonShowWet->isChecked());
}

void PanelLayers::ToggleShowWet()
{
    ui->buttonShowWet->setChecked(!ui->buttonShowWet->isChecked());
    on_buttonShowWet_clicked();
}

// Wet, dry and fast dry act on the whole fluid, in the painter thread, when the current layer takes water:
// the fluid layer the simulation follows is then the current one, and its undo step is recorded.
void PanelLayers::RunOnFluidEngine(void (FluidEngine::*operation)())
{
    if (!CurrentLayerTakesWater())
        return;
    Painter* painter = mpPainter;
    PostToPainter([painter, operation] {
        if (FluidEngine* engine = painter->GetFluid() ? painter->GetFluid()->GetEngine() : nullptr)
            (engine->*operation)();
    });
}

void PanelLayers::on_buttonWetAll_clicked()
{
    RunOnFluidEngine(&FluidEngine::WetAll);
}

void PanelLayers::on_buttonDryAll_clicked()
{
    RunOnFluidEngine(&FluidEngine::DryAll);
}

void PanelLayers::on_buttonFastDry_clicked()
{
    RunOnFluidEngine(&FluidEngine::FastDry);
}

void PanelLayers::on_buttonPlaySimulation_toggled(bool checked)
{
    DBG_MSG("checked:" << (checked ? 1 : 0));
    if (Fluid* fluid = mpPainter ? mpPainter->GetFluid() : nullptr)
        fluid->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(checked);
}

void PanelLayers::on_buttonClean_clicked()
{
    // As Layer > Clear Layer: a selection shape still in hand is taken in first.
    auto* canvas = mpPainter ? dynamic_cast<GLWidget*>(mpPainter->GetCanvasWidget()) : nullptr;
    if (SelectionLayerFluidHelper* helper = canvas ? canvas->GetSelectionLayerFluidHelper() : nullptr) {
        helper->ClearCurrentLayer();
        return;
    }
    Painter* painter = mpPainter;
    PostToPainter([painter] { painter->ClearCurrentLayer(); });
}

void PanelLayers::on_buttonBlendToLayerBelow_clicked()
{
    Painter* painter = mpPainter;
    PostToPainter([painter] {
        LayerManager* layers = painter->GetLayerManager();
        const int p = layers->GetCurrentLayerIndex();
        auto* upper = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(p));
        auto* lower = p >= 0 ? dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(p + 1)) : nullptr;
        if (!upper || !lower)
            return;
        // One undo step of the lower layer. A watercolour layer below keeps its paint in the fluid,
        // which a blend of its picture would not reach, so it takes none.
        painter->RecordBitmapLayerChange(lower->GetId(), [lower, upper] {
            Image* image = lower->GetImage();
            const BoundingBox<int> box(0, 0, image->GetWidth() - 1, image->GetHeight() - 1);
            image->Blend(upper->GetImage(), upper->GetBlendingMode(), box);
            image->NotifyChanged(box);
        });
    });
}

// ---------------------------------------------------------------------------------------- background

void PanelLayers::on_buttonBgColor_clicked()
{
    if (!mpPainter)
        return;
    const QColor initial = ui->buttonBgColor->GetColor();
    const QColor picked = mColorDialog ? mColorDialog(initial, this) : QColorDialog::getColor(initial, this);
    if (!picked.isValid())
        return;
    ColorA<unsigned char> colour = panel_layers_to_color(picked);
    colour.a = 255;
    mpPainter->GetLayerManager()->SetBackgroundColor(colour);
    ui->checkboxBgColor->setChecked(true);
}

void PanelLayers::on_checkboxBgColor_toggled(bool on)
{
    if (!mpPainter)
        return;
    LayerManager* layers = mpPainter->GetLayerManager();
    // Hidden by making it transparent, never by forgetting it.
    ColorA<unsigned char> colour = layers->GetBackgroundColor();
    colour.a = on ? 255 : 0;
    PostToPainter([layers, colour] { layers->SetBackgroundColor(colour); });
}

void PanelLayers::on_buttonBgLayer_clicked()
{
    Fluid* fluid = mpPainter ? mpPainter->GetFluid() : nullptr;
    if (!mPaperDialog || !fluid)
        return;
    FluidParams::Set& params = fluid->GetParams().GetParameters();
    PaperChoice choice;
    choice.file = QString::fromStdString(params.GetString(FluidParameterIds::mPaperFilename)->GetValue());
    choice.colour = to_qcolor(params.GetColor(FluidParameterIds::mPaperColor)->GetValue());
    choice.textureStrength = params.GetFloat(FluidParameterIds::renderPaperMultiplier)->GetValue();
    choice.scale = params.GetFloat(FluidParameterIds::mPaperScale)->GetValue();
    choice.structureStrength = params.GetFloat(FluidParameterIds::plasterShiness)->GetValue();
    if (!mPaperDialog(choice))
        return;
    {
        QSignalBlocker block(ui->checkboxBgLayer);
        ui->checkboxBgLayer->setChecked(true);
    }
    ApplyPaperChoice(choice);
}

void PanelLayers::ApplyPaperChoice(const PaperChoice& choice)
{
    Painter* painter = mpPainter;
    PostToPainter([painter, choice] {
        Fluid* fluid = painter->GetFluid();
        if (!fluid)
            return;
        FluidParams::Set& params = fluid->GetParams().GetParameters();
        auto action = std::make_unique<ActionChangePaper>(painter);
        action->StoreBefore();
        params.GetString(FluidParameterIds::mPaperFilename)->SetValue(choice.file.toStdString());
        params.GetColor(FluidParameterIds::mPaperColor)->SetValue(panel_layers_to_color(choice.colour));
        params.GetFloat(FluidParameterIds::renderPaperMultiplier)->SetValue(choice.textureStrength);
        params.GetFloat(FluidParameterIds::mPaperScale)->SetValue(choice.scale);
        params.GetBool(FluidParameterIds::mPaperVisible)->SetValue(true);
        params.GetFloat(FluidParameterIds::plasterShiness)->SetValue(choice.structureStrength);
        if (FluidEngine* engine = fluid->GetEngine())
            engine->InvalidateAll();
        action->StoreAfter();
        painter->GetActions()->Add(action.release());
    });
}

void PanelLayers::on_checkboxBgLayer_clicked()
{
    Fluid* fluid = mpPainter ? mpPainter->GetFluid() : nullptr;
    if (!fluid)
        return;
    auto action = std::make_unique<ActionChangePaper>(mpPainter);
    action->StoreBefore();
    fluid->GetParams()
        .GetParameters()
        .GetBool(FluidParameterIds::mPaperVisible)
        ->SetValue(ui->checkboxBgLayer->isChecked());
    action->StoreAfter();
    RecordInPainter(action.release());
}

void PanelLayers::UpdatePaperButton()
{
    QPointer<PanelLayers> self(this);
    exec_in_thread(
        QCoreApplication::instance()->thread(),
        [self] {
            if (!self || !self->mPaperPreview || !self->mpPainter || !self->mpPainter->GetFluid())
                return;
            FluidParams::Set& params = self->mpPainter->GetFluid()->GetParams().GetParameters();
            const QString file =
                QString::fromStdString(params.GetString(FluidParameterIds::mPaperFilename)->GetValue());
            const QColor colour = to_qcolor(params.GetColor(FluidParameterIds::mPaperColor)->GetValue());
            const float m = params.GetFloat(FluidParameterIds::renderPaperMultiplier)->GetValue();
            const float contrast = params.GetFloat(FluidParameterIds::renderPaperContrast)->GetValue();
            const float lightness = params.GetFloat(FluidParameterIds::renderPaperLightness)->GetValue();
            QPushButton* button = self->ui->buttonBgLayer;
            const int w = button->width() - 4, h = button->height() - 4;
            button->setIcon(QIcon(self->mPaperPreview(file, colour, w, h, contrast * m, lightness * m)));
            button->setIconSize(QSize(w, h));
        },
        true, "");
}
