// The layers panel: construction, the painter link, the subscriptions that mirror the painter's state
// into the controls, and the reactions to the view. The commands are in panel_layers_commands.cpp.
#include "qt/panels/panel_layers.h"

#include "core/exec_in_thread.h"
#include "core/parameter_types.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"
#include "model/image/color_mix_mode_names.h"
#include "model/image/to_qcolor.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/keyboard/keyboard_action.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/panels/layers_selection_model.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers_ui.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/titlebar_widget.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFrame>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The blending list: groups of modes, a separator between groups.
const std::vector<std::vector<ColorMixMode::Enum>> kPanelLayersBlendGroups = {
    {ColorMixMode::NORMAL},
    {ColorMixMode::DARKEN, ColorMixMode::MULTIPLY, ColorMixMode::COLOR_BURN, ColorMixMode::LINEAR_BURN},
    {ColorMixMode::LIGHTEN, ColorMixMode::SCREEN, ColorMixMode::COLOR_DODGE, ColorMixMode::ADDITIVE},
    {ColorMixMode::OVERLAY, ColorMixMode::SOFT_LIGHT, ColorMixMode::HARD_LIGHT, ColorMixMode::VIVID_LIGHT,
     ColorMixMode::LINEAR_LIGHT, ColorMixMode::PIN_LIGHT, ColorMixMode::HARD_MIX},
    {ColorMixMode::DIFFERENCE, ColorMixMode::EXCLUSION, ColorMixMode::SUBTRACTIVE},
    {ColorMixMode::HUE, ColorMixMode::SATURATION, ColorMixMode::COLOR, ColorMixMode::LUMINOSITY},
};

} // namespace

// Prepares what needs no painter: the form, the blending list with its lookup tables, and the drop
// targets. SetPainter and then PainterInitializationFinished must follow before the controls show
// any layer.
PanelLayers::PanelLayers(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui_PanelLayers>())
{
    ui->setupUi(this);
    mpLayersView = ui->tableView;

    // Entries that came with the form are dropped first, so that the row numbers stored below
    // start at 0.
    ui->comboboxBlending->clear();
    for (std::size_t g = 0; g < kPanelLayersBlendGroups.size(); ++g) {
        if (g > 0)
            ui->comboboxBlending->insertSeparator(ui->comboboxBlending->count());
        for (ColorMixMode::Enum mode : kPanelLayersBlendGroups[g]) {
            // A separator takes up a row of its own, so a mode's row cannot be computed from its
            // enum value and is recorded in both directions. NORMAL gets row 0, the separator row
            // 1, DARKEN row 2 and LINEAR_BURN row 5; the next separator is row 6 and LIGHTEN row
            // 7.
            const int row = ui->comboboxBlending->count();
            mBlendModeToIndex.insert(int(mode), row);
            mIndexToBlendMode.insert(row, int(mode));
            ui->comboboxBlending->insertItem(row, QIcon(), color_mix_mode_to_ui_string(mode));
        }
    }

    ui->buttonExportToLayeredImage->hide();
    ui->frameBgColor->hide();
    ui->buttonImportImage->hide();
    ui->buttonBlendToLayerBelow->hide();

    // Layers dragged onto a button pass their rows straight to the command, so it works on what
    // was dropped and need not ask for the selection.
    connect(ui->buttonDelete, &LayerDropButton::LayersDropped, this,
            [this](std::vector<int> rows) { DeleteLayers(rows); });
    // The dropped rows are not used here: a drop does the same as a click on the button.
    connect(ui->buttonClean, &LayerDropButton::LayersDropped, this,
            [this](std::vector<int>) { on_buttonClean_clicked(); });
    connect(ui->buttonDuplicate, &LayerDropButton::LayersDropped, this,
            [this](std::vector<int> rows) { DuplicateLayers(rows); });
    connect(ui->buttonCollapse, &LayerDropButton::LayersDropped, this,
            [this](std::vector<int> rows) { CollapseLayers(rows); });
    // Dropping layers on the button for a new layer copies them, just as dropping them on the
    // duplicate button does.
    connect(ui->buttonNew, &LayerDropButton::LayersDropped, this,
            [this](std::vector<int> rows) { DuplicateLayers(rows); });
}

// Defined in this file because the unique_ptr deletes a Ui_PanelLayers, whose full type must be
// known at that point.
PanelLayers::~PanelLayers() = default;

// Takes a non-null painter and builds the chain from painter to model to view. The selection model
// comes after the view has its model, since it works on that model and a Qt view makes a default
// selection model when its model is set.
void PanelLayers::SetPainter(Painter* painter)
{
    mpPainter = painter;
    // The scaler is static, so it holds for LayersModel as a class and not just for the instance
    // made next. It takes sizes meant for 96 dpi.
    LayersModel::SetSizeScaler([](int size) { return DpiManager::ScaleFrom(size, 96); });
    mpLayersModel = new LayersModel(painter, this);
    painter->SetLayersModel(mpLayersModel);
    mpLayersView->SetModel(mpLayersModel);
    mpSelectionModel = new LayersSelectionModel(mpLayersModel);
    // Ties the lifetimes together: the selection model goes with the layers model, which is itself
    // a child of the panel.
    mpSelectionModel->setParent(mpLayersModel);
    mpLayersView->setSelectionModel(mpSelectionModel);
    mpLayersView->SetPainter(painter);
    connect(painter, &PainterQtInterface::RepaintStarted, this, &PanelLayers::OnStrokeRepaintThreadStarted);
    connect(painter, &PainterQtInterface::RepaintFinished, this, &PanelLayers::OnStrokeRepaintThreadFinished);
    // Looks for the dock through parentWidget(), so the panel has to be placed in its dock before
    // SetPainter is called, or the menu entry is not added.
    AddTitleBarAction();
}

// Undoes the painter link while the painter still exists: its signals are cut first, then the
// model and the view let go of it, and the pointer is cleared last. A second call finds a null
// pointer and returns.
void PanelLayers::ReleasePainter()
{
    if (!mpPainter)
        return;
    disconnect(mpPainter, nullptr, this, nullptr);
    if (mpLayersModel)
        mpLayersModel->ReleasePainter();
    mpLayersView->SetPainter(nullptr);
    mpPainter = nullptr;
}

// Gives the panel height at which the list shows the given number of rows without scrolling, never
// less than the panel's minimum. Say the column needs 300, of which the list's hint is 80: the
// rest is 220. Five rows of 40 with a frame of 1 make 202, so the answer is 422.
int PanelLayers::HeightForRows(int rows) const
{
    QLayout* column = layout();
    if (!column)
        return minimumHeight();
    // The list is the one part of the column that grows: the rest is the column's least height less
    // the list's own.
    const int others = column->minimumSize().height() - mpLayersView->minimumSizeHint().height();
    // The frame counts twice, for the top and bottom edges. Rows are taken to have the header's
    // default height; rows resized one by one would not be reflected.
    const int list =
        rows * mpLayersView->verticalHeader()->defaultSectionSize() + 2 * mpLayersView->frameWidth();
    return std::max(minimumHeight(), others + list);
}

// Works in both directions: false brings back the gaps of 5 and shows the lines again, so the call
// can be repeated freely.
void PanelLayers::SetCompact(bool compact)
{
    const int gap = compact ? 0 : 5;
    for (QSpacerItem* spacer : {ui->verticalSpacer, ui->verticalSpacer_2})
        spacer->changeSize(20, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The rules between the button rows go as well: each takes as much height as a third of a row.
    ui->lineLayer->setHidden(compact);
    ui->lineLayer_2->setHidden(compact);
    // A spacer does not tell its layout that its size has changed. Without this call the old gaps
    // would stay until something else triggered a new layout.
    layout()->invalidate();
}

void PanelLayers::FitOpacityBox()
{
    // The form's box fits "100" in the plain style at 96 dpi only; the program's style sheet pads it and a
    // larger interface scale enlarges its text, and the value would be cut to "10".
    QSpinBox* box = ui->spinboxOpacity;
    // Qt applies the style sheet when a widget is polished, usually just before it is first shown.
    // Measured earlier, the hint would lack the padding.
    box->ensurePolished();
    // Acts as a floor, not a fixed size: at a scale of 1, a hint of 28 gives 32 and a hint of 41
    // gives 41.
    box->setFixedWidth(std::max(DpiManager::Scale(32), box->minimumSizeHint().width()));
}

// Subscribes the panel to the painter's state once the painter's objects exist. The callbacks are
// registered with the panel's own thread, because they touch widgets, which Qt allows only in the
// GUI thread.
void PanelLayers::PainterInitializationFinished()
{
    // A repeated call stops here; otherwise each callback would be registered twice and each
    // change handled twice.
    if (!mpPainter || mInitialized)
        return;
    mInitialized = true;
    setup_slider_spinbox(ui->sliderOpacity, ui->spinboxOpacity, 0, 100, 100, 1);
    // Must follow the slider and spin box set-up, because a spin box's size hint depends on the
    // widest value in its range.
    FitOpacityBox();
    // A new interface scale brings the style sheet and the font of its size first; the box is measured
    // once they are in place.
    DpiManager::Instance().AddCallback(
        this, [this](int, int) { QTimer::singleShot(0, this, [this]() { FitOpacityBox(); }); }, false);
    mpLayersView->PainterInitializationFinished();

    LayerManager* layers = mpPainter->GetLayerManager();
    // The callbacks are held by objects that may outlive the panel, so they capture this guarded
    // pointer instead of a bare this. It turns null when the panel is destroyed, and each callback
    // tests it first.
    QPointer<PanelLayers> self(this);
    QThread* own = thread();
    if (layers) {
        // Deliveries can lag behind the painter. If the current layer goes from 2 to 3 and on to 4
        // before the first message arrives, the one carrying 3 finds 4 as the current index and is
        // ignored, so the selection does not jump back.
        layers->AddCurrentLayerIndexCallback(
            own,
            [self, layers](int position) {
                // A notification that is no longer current is dropped.
                if (self && position == layers->GetCurrentLayerIndex())
                    self->mpLayersView->SelectLayerByPos(position, false);
            },
            true);
        layers->AddCurrentLayerParameterChangedCallback(
            own,
            [self](int id, Parameter* parameter) {
                if (self)
                    self->OnCurrentLayerParameter(id, parameter);
            },
            true);
    }
    Fluid* fluid = mpPainter->GetFluid();
    if (fluid) {
        FluidParams::Set& params = fluid->GetParams().GetParameters();
        params.GetBool(FluidParameterIds::mPaperVisible)
            ->AddTypedCallback(
                own,
                [self](ParameterBool* p) {
                    if (self)
                        self->ui->checkboxBgLayer->setChecked(p->GetValue());
                },
                true);
        Painter* painter = mpPainter;
        // A change has two effects in two threads: the button is updated here, while the current
        // layer's flag and the engine are touched only in the painter thread.
        params.GetBool(FluidParameterIds::showWater)
            ->AddTypedCallback(
                own,
                [self, painter, fluid](ParameterBool* p) {
                    if (!self)
                        return;
                    self->ui->buttonShowWet->setChecked(p->GetValue());
                    painter->ExecuteInPainterThread(
                        [painter, fluid] {
                            LayerManager* lm = painter->GetLayerManager();
                            // Read again when the task runs, not captured when it was queued.
                            // After two quick toggles both tasks write the latest value, so the
                            // layer cannot end up with an outdated one.
                            const bool show = fluid->GetParams()
                                                  .GetParameters()
                                                  .GetBool(FluidParameterIds::showWater)
                                                  ->GetValue();
                            // Having no layer manager or no current layer is allowed; the engine
                            // is then still invalidated.
                            if (Layer* current = lm ? lm->GetCurrentLayer() : nullptr)
                                current->mShowWater = show;
                            if (FluidEngine* engine = fluid->GetEngine())
                                engine->InvalidateAll();
                        },
                        "");
                },
                true);
        for (FluidParameterIds::Enum id :
             {FluidParameterIds::mPaperFilename, FluidParameterIds::mPaperColor}) {
            // The two parameters come from differently typed getters. Casting both to the base
            // class lets one callback serve them, and either change refreshes the same button.
            Parameter* p = id == FluidParameterIds::mPaperFilename
                               ? static_cast<Parameter*>(params.GetString(id))
                               : static_cast<Parameter*>(params.GetColor(id));
            p->AddCallback(
                own,
                [self](Parameter*) {
                    if (self)
                        self->UpdatePaperButton();
                },
                true);
        }
        // Delivered in the GUI thread: the new-artwork set-up resets it in the painter thread.
        params.GetBool(FluidParameterIds::mPaused)
            ->AddTypedCallback(
                own,
                [self](ParameterBool* p) {
                    if (!self)
                        return;
                    // setChecked emits toggled when the state changes. Blocking it keeps a pause
                    // that came from the program from looking like one made by the user.
                    QSignalBlocker block(self->ui->buttonPlaySimulation);
                    self->ui->buttonPlaySimulation->setChecked(p->GetValue());
                },
                true);
    }
    connect(mpLayersView, &LayersView::SelectionChanged, this, &PanelLayers::OnSelectionChanged);
    // The painter hands out its model through its own interface type, so the Qt side has to be
    // found by a cast. If the cast fails, the panel merely gets no news about the number of rows.
    if (QAbstractItemModel* model = dynamic_cast<QAbstractItemModel*>(mpPainter->GetLayersModel())) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &PanelLayers::OnLayersCountChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &PanelLayers::OnLayersCountChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &PanelLayers::OnLayersCountChanged);
    }
    if (layers) {
        layers->AddBackgroundColorCallback(
            own,
            [self](ColorA<unsigned char> colour) {
                if (self)
                    self->ui->buttonBgColor->SetColor(to_qcolor(colour));
            },
            true);
    }
}

// Shows one changed parameter in its control, if it still concerns what the user sees. It is
// called by the parameter callback and directly by OnSelectionChanged, so its checks have to hold
// for both.
void PanelLayers::OnCurrentLayerParameter(int layerId, Parameter* parameter)
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!layers || !parameter || layerId != layers->GetCurrentLayerId())
        return;
    // The controls describe a single layer. With several rows selected, or with a selected row
    // other than the changed layer, they keep what they show.
    const std::vector<int> rows = mpLayersView->GetSelectedRows();
    if (rows.size() != 1 || layers->GetLayerIdAtIndex(rows[0]) != layerId)
        return;
    // The controls show the layer; their handlers must not write the shown (rounded) value back.
    mMirroring = true;
    switch (parameter->GetId()) {
    case LayerParameterIds::OPACITY: {
        // The controls take whole numbers: an opacity of 49.6 is shown as 50. Written back, that
        // 50 would replace the layer's finer value.
        const int value = int(std::lround(static_cast<ParameterFloat*>(parameter)->GetSteppedValueOut()));
        // Both controls are silenced before either is set, so that neither passes the new value on
        // to its partner or to a handler.
        QSignalBlocker a(ui->sliderOpacity), b(ui->spinboxOpacity);
        ui->sliderOpacity->setValue(value);
        ui->spinboxOpacity->setValue(value);
        break;
    }
    // The lock buttons are set without a signal blocker, so their toggled signal still goes out;
    // here mMirroring alone marks the change as not made by the user.
    case LayerParameterIds::LOCKED:
        ui->buttonLock->setChecked(static_cast<ParameterBool*>(parameter)->GetValue());
        break;
    case LayerParameterIds::LOCKED_ALPHA:
        ui->buttonLockAlpha->setChecked(static_cast<ParameterBool*>(parameter)->GetValue());
        break;
    case LayerParameterIds::BLENDING_MODE: {
        QSignalBlocker block(ui->comboboxBlending);
        // The mode has to go through the table built in the constructor, because separators shift
        // the rows: DARKEN sits at row 2, not 1.
        ui->comboboxBlending->setCurrentIndex(
            BlendModeToIndex(static_cast<ParameterEnum*>(parameter)->GetValue()));
        break;
    }
    default:
        break;
    }
    // The only place that clears the flag. A return added inside the switch would leave it set,
    // and the panel would go on taking user input for mirroring.
    mMirroring = false;
}

void PanelLayers::ArtworkInitializationFinished()
{
    if (mpLayersModel)
        mpLayersModel->ArtworkInitializationFinished();
}

// ---------------------------------------------------------------------------------------- reactions

void PanelLayers::OnSelectionChanged()
{
    // An empty selection changes nothing, so the controls keep their last state. The check for an
    // initialised artwork comes before the layer manager is used.
    const std::vector<int> rows = mpLayersView->GetSelectedRows();
    if (rows.empty() || !mpPainter || !mpPainter->IsArtworkInitialized())
        return;
    Layer* layer = mpPainter->GetLayerManager()->GetLayerByIndex(rows[0]);
    // If no layer is found for the row, both lock buttons show as locked.
    ui->buttonLock->setChecked(layer ? layer->IsLocked() : true);
    ui->buttonLockAlpha->setChecked(layer ? layer->IsLockedAlpha() : true);
    // The controls follow the first selected layer also when it was current already.
    if (layer && rows.size() == 1) {
        // Parameter callbacks report changes, and selecting a layer that was already current
        // changes nothing, so the two values are pulled here. OnCurrentLayerParameter still
        // discards them if the layer is not the current one.
        for (LayerParameterIds::Enum id : {LayerParameterIds::OPACITY, LayerParameterIds::BLENDING_MODE}) {
            Parameter* p = id == LayerParameterIds::OPACITY
                               ? static_cast<Parameter*>(layer->mParameters.GetFloat(id))
                               : static_cast<Parameter*>(layer->mParameters.GetEnum(id));
            OnCurrentLayerParameter(layer->GetId(), p);
        }
    }
}

void PanelLayers::OnLayersCountChanged()
{
    ui->buttonDuplicate->setEnabled(true);
    ui->buttonNew->setEnabled(true);
    // A second repaint follows 100 ms later. The button is the timer's context object, so the call
    // is dropped if the button is gone by then.
    QTimer::singleShot(100, ui->buttonNew, [this] { ui->buttonNew->update(); });
    QTimer::singleShot(100, ui->buttonDuplicate, [this] { ui->buttonDuplicate->update(); });
    emit LayersCountChanged();
}

// Repaints the layer's cell in column 1 rather than the whole list. An id that no longer exists is
// ignored, so late notices about deleted layers do no harm.
void PanelLayers::LayerChanged(int layerId)
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!layers || !layers->HasLayerId(layerId) || !mpLayersModel)
        return;
    const QModelIndex cell = mpLayersModel->index(layers->IndexOfLayerId(layerId), 1);
    // An item view draws on its viewport and visualRect returns viewport coordinates, so the
    // update has to go there and not to the view.
    mpLayersView->viewport()->update(mpLayersView->visualRect(cell));
}

// Can be called from a worker thread, as the work is passed to the application's main thread. The
// panel, painter and layer are checked inside the task because any of them may be gone by the time
// it runs.
void PanelLayers::CreateProgressBar(int value, int maximum, int layerId, bool running)
{
    QPointer<PanelLayers> self(this);
    exec_in_thread(
        QCoreApplication::instance()->thread(),
        [self, value, maximum, layerId, running] {
            if (!self || !self->mpPainter || !self->mpLayersModel)
                return;
            if (!self->mpPainter->GetLayerManager()->HasLayerId(layerId))
                return;
            self->mpLayersModel->CreateProgressBar(value, maximum, layerId, running);
            self->LayerChanged(layerId);
        },
        true, "");
}

void PanelLayers::SelectCurrentLayer()
{
    QPointer<PanelLayers> self(this);
    exec_in_thread(
        QCoreApplication::instance()->thread(),
        [self] {
            if (self)
                self->mpLayersView->SelectCurrentLayer(false);
        },
        true, "");
}

// While strokes are being repainted the user cannot change the selection. Each start needs its
// finish signal, or the list would stay blocked.
void PanelLayers::OnStrokeRepaintThreadStarted()
{
    if (mpSelectionModel)
        mpSelectionModel->SetSelectionBlocked(true);
}

// The three flags are ignored on purpose of the pairing: however the repaint ended, the selection
// is released.
void PanelLayers::OnStrokeRepaintThreadFinished(bool, bool, bool)
{
    if (mpSelectionModel)
        mpSelectionModel->SetSelectionBlocked(false);
}

void PanelLayers::OnSelectionMaskShown(bool shown)
{
    // setChecked does not emit clicked, so mirroring the state does not set off the slot below and
    // send the request round in a circle.
    ui->buttonSelection_showMask->setChecked(shown);
}

void PanelLayers::on_buttonSelection_showMask_clicked(bool checked)
{
    emit ButtonSelectionShowMaskClicked(checked);
}

void PanelLayers::on_buttonImportImage_clicked()
{
    emit ImportPicture();
}

void PanelLayers::on_buttonExportToLayeredImage_clicked()
{
    emit ExportLayerToLayeredImage();
}

// ---------------------------------------------------------------------------------------- title bar, tips

void PanelLayers::AddTitleBarAction()
{
    // The dock may hold the panel inside a scroll area.
    TitlebarWidget* titleBar = TitlebarWidget::OfDockAround(parentWidget());
    if (!titleBar || !titleBar->GetMenu())
        return;
    const auto action = KeyboardActionManager::Instance().GetAction("menuLayers_do_render_structure");
    // The cast also covers an action that was not found, since casting a null pointer gives null.
    // The menu does not take ownership of the QAction: the entry is the keyboard action's own
    // object and shares its state and shortcut.
    if (auto* menuAction = dynamic_cast<KeyboardActionMenu*>(action.get()))
        if (QAction* qaction = menuAction->GetAction())
            titleBar->GetMenu()->addAction(qaction);
}

// Puts the current shortcut into each tip, so it has to run again after shortcuts or the language
// change.
void PanelLayers::UpdateTooltips()
{
    struct Tip {
        const char* id;
        const char* text;
        QPushButton* button;
    };
    // QT_TR_NOOP only marks the texts for the translation tools; tr() in the loop does the lookup.
    // The %1 must survive translation, as the shortcut hint goes in there.
    const Tip tips[] = {
        {"show_wet", QT_TR_NOOP("Show Wet %1"), ui->buttonShowWet},
        {"fast_dry", QT_TR_NOOP("Fast Dry %1 (water is removed, but layer remains wet)"), ui->buttonFastDry},
        {"dry_layer", QT_TR_NOOP("Dry the Layer %1"), ui->buttonDryAll},
        {"wet_layer", QT_TR_NOOP("Wet the Layer %1"), ui->buttonWetAll},
        {"start_flow", QT_TR_NOOP("Pause Diffusion %1"), ui->buttonPlaySimulation},
        {"menuLayers_clear_layer", QT_TR_NOOP("Clear Layer %1"), ui->buttonClean},
        {"show_selection", QT_TR_NOOP("Show | Hide Selection %1"), ui->buttonSelection_showMask},
    };
    for (const Tip& tip : tips) {
        const auto action = KeyboardActionManager::Instance().GetAction(QString::fromLatin1(tip.id));
        // An id with no registered action is skipped, and its button keeps the tip it had. A
        // misspelt id therefore shows up only as a tip that is not updated.
        if (!action)
            continue;
        // With a hint of "(D)", "Dry the Layer %1" becomes "Dry the Layer (D)". The template is
        // translated before the hint goes in, so the lookup key does not depend on the shortcut.
        tip.button->setToolTip(tr(tip.text).arg(action->GetShortcutHint()));
    }
}
