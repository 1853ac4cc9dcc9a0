// What each keyboard action does: the press, release and cancel handlers by behaviour. The handlers run
// in the GUI thread; everything that changes the document, the tools or the fluid is handed to the
// painter thread, in the order of the key events.
#include "qt/main_window/main_window.h"

#include "core/parameter_types.h"
#include "core/settings.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/layers/layer.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter.h"
#include "painter/stencils_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/stencil_canvas.h"
#include "qt/keyboard/keyboard_action.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/message_boxes.h"
#include "view/viewport.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Id = KeyboardAction::Id;

// Runs the work in the painter thread with the painter; nothing without a painter.
void in_painter(KeyboardAction* action, std::function<void(Painter*)> work)
{
    auto* painter = static_cast<Painter*>(action->GetPainter());
    if (!painter)
        return;
    painter->ExecuteInPainterThread([painter, work]() { work(painter); }, "");
}

void with_tools(KeyboardAction* action, std::function<void(ToolManager*)> work)
{
    in_painter(action, [work](Painter* painter) {
        if (ToolManager* tools = painter->GetToolManager())
            work(tools);
    });
}

// A tool key's choice is made in the painter thread, behind the input handed there before the key. The
// canvas learns at once that a turn is on its way: a press right after the key waits for that turn, which
// may hand the pointer to the selection overlay or take it away.
void choose_tool(KeyboardAction* action, std::function<void(Painter*, ToolManager*)> work)
{
    auto* painter = static_cast<Painter*>(action->GetPainter());
    ToolManager* tools = painter ? painter->GetToolManager() : nullptr;
    if (!tools)
        return;
    tools->AnnounceChoice();
    painter->ExecuteInPainterThread(
        [painter, tools, work] {
            // Told on every way out, a failing choice's too: a pending announcement holds each press.
            struct Made {
                ToolManager* t;
                ~Made() { t->AnnouncedChoiceMade(); }
            } made{tools};
            work(painter, tools);
        },
        "");
}

void with_aquarelle_tools(KeyboardAction* action, std::function<void(BrushManagerAquarelle*)> work)
{
    with_tools(action, [work](ToolManager* tools) {
        if (auto* aquarelle = dynamic_cast<BrushManagerAquarelle*>(tools))
            work(aquarelle);
    });
}

void toggle_fluid_flag(KeyboardAction* action, FluidParameterIds::Enum id)
{
    in_painter(action, [id](Painter* painter) {
        Fluid* fluid = painter->GetFluid();
        if (!fluid)
            return;
        ParameterBool* flag = fluid->GetParams().GetParameters().GetBool(id);
        flag->SetValue(!flag->GetValue());
    });
}

void set_mix_mode(Painter* painter, bool on)
{
    if (BrushPickColorTriple* pick = painter->GetBrushPickColorTriple())
        pick->GetMixModeActiveParameter()->SetValue(on);
}

// Wetting and drying act only on a current fluid layer, open and shown, as the Layers panel's buttons do
// (refuses_water); the test is made in the painter thread, where the layer cannot go away meanwhile.
void with_paintable_layer_fluid(KeyboardAction* action, std::function<void(FluidEngine*)> work)
{
    in_painter(action, [work](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        QString why;
        if (!layers || refuses_water(layers->GetCurrentLayer(), &why)) {
            if (!why.isEmpty())
                emit painter->PressRefused(why);
            return;
        }
        Fluid* fluid = painter->GetFluid();
        if (FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr)
            work(engine);
    });
}

Painter* painter_of(KeyboardAction* action)
{
    return static_cast<Painter*>(action->GetPainter());
}

// Emits one of the painter's timeline signals; nothing without a painter.
void emit_timeline(KeyboardAction* action, void (PainterQtInterface::*signal)())
{
    if (Painter* painter = painter_of(action))
        emit(painter->*signal)();
}

// The canvas widget whose painter this is; null without one (a painter without a window).
GLWidget* canvas_of(Painter* painter)
{
    return painter ? dynamic_cast<GLWidget*>(painter->GetCanvasWidget()) : nullptr;
}

// View changes are queued by the viewport itself and carried out by its next update, so they are made
// from the GUI thread directly.
void with_viewport(KeyboardAction* action, std::function<void(Viewport*)> work)
{
    Painter* painter = painter_of(action);
    if (Viewport* viewport = painter ? painter->GetViewport() : nullptr)
        work(viewport);
}

// Makes the layer `step` places from the current one current; nothing beyond either end of the stack.
void select_neighbour_layer(KeyboardAction* action, int step)
{
    in_painter(action, [step](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        if (!layers)
            return;
        const int current = layers->GetCurrentLayerIndex();
        const int target = current + step;
        if (current < 0 || target < 0 || target >= layers->GetLayerCount())
            return;
        layers->SetCurrentLayerByIndex(target, true);
    });
}

// The layers list takes the layer keys once the window has joined it to the painter.
bool layer_keys_reach_list(KeyboardAction* action)
{
    auto* window = qobject_cast<MainWindow*>(GetMainWindow());
    PanelLayers* panel = window ? window->GetLayersPanel() : nullptr;
    return painter_of(action) && panel && panel->GetLayersModel();
}

// A selection key steps from the first selected row of the list; without the list, from the current layer.
void layer_key(KeyboardAction* action, void (PainterQtInterface::*signal)(), int step)
{
    if (layer_keys_reach_list(action))
        emit(painter_of(action)->*signal)();
    else
        select_neighbour_layer(action, step);
}

// A colour-step key asks the colour panel to step its rows (hue or red, saturation or green, lightness
// or blue); the panel's change then reaches the palette.
void step_colour(KeyboardAction* action, int hueRed, int saturationGreen, int lightnessBlue)
{
    if (Painter* painter = painter_of(action))
        emit painter->ColorValueChanged(hueRed, saturationGreen, lightnessBlue);
}

const ToolId::Enum kPaintTools[] = {ToolId::AQUARELLE_PAINT_WATERCOLOR, ToolId::AQUARELLE_PAINT_ACRYLIC,
                                    ToolId::AQUARELLE_PAINT_INK,        ToolId::AQUARELLE_PAINT_PENCIL,
                                    ToolId::AQUARELLE_PAINT_PASTEL,     ToolId::AQUARELLE_PAINT_MARKER,
                                    ToolId::AQUARELLE_PAINT_AIRBRUSH};

// The erase mode the seven paint tools share (read from the watercolour tool); -1 without one.
int paint_erase_mode(BrushManagerAquarelle* tools)
{
    auto* client =
        dynamic_cast<BrushAquarelleEngineClient*>(tools->GetTool(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    return client ? int(client->ReadEngineBool(BrushAquarelleEngineParameterIds::PaintEraseMode)) : -1;
}

void set_paint_erase_mode(BrushManagerAquarelle* tools, bool on)
{
    for (ToolId::Enum id : kPaintTools)
        if (auto* client = dynamic_cast<BrushAquarelleEngineClient*>(tools->GetTool(id)))
            client->WriteEngineBool(BrushAquarelleEngineParameterIds::PaintEraseMode, on);
}

void create_handlers(KeyboardAction& a, Id behaviour, ToolId::Enum tool)
{
    KeyboardAction* action = &a;
    const bool hold = a.IsHoldAction();
    auto loading = [&](LoadingType::Enum type) {
        a.SetPressHandler([action, type, hold]() {
            with_aquarelle_tools(
                action, [type, hold](BrushManagerAquarelle* tools) { tools->SetLoadingType(type, hold); });
        });
        if (hold)
            a.SetReleaseHandler([action]() {
                with_aquarelle_tools(action,
                                     [](BrushManagerAquarelle* tools) { tools->RestoreLoadingType(); });
            });
    };
    switch (behaviour) {
    case Id::SELECT_TOOL:
        a.SetPressHandler([action, tool]() {
            choose_tool(action, [tool](Painter*, ToolManager* t) { t->SelectBrushOrLast(tool); });
        });
        break;
    case Id::HOLD_TOOL:
        a.SetPressHandler([action, tool]() {
            choose_tool(action, [tool](Painter*, ToolManager* t) { t->SelectBrushTemporarily(tool); });
        });
        a.SetReleaseHandler([action]() {
            choose_tool(action, [](Painter*, ToolManager* t) { t->RestoreTemporaryBrush(); });
        });
        break;
    case Id::MIX_MODE:
        a.SetPressHandler([action]() {
            choose_tool(action, [](Painter* painter, ToolManager* t) {
                set_mix_mode(painter, true);
                t->SelectBrushTemporarily(ToolId::PICK_COLOR);
            });
        });
        a.SetReleaseHandler([action]() {
            choose_tool(action, [](Painter* painter, ToolManager* t) {
                set_mix_mode(painter, false);
                t->RestoreTemporaryBrush();
            });
        });
        break;
    // The timeline's commands: the timeline dock answers the painter's signals in the GUI thread.
    case Id::PLAY_ANIMATION:
        a.SetPressHandler([action]() { emit_timeline(action, &PainterQtInterface::PlayAnimation_signal); });
        break;
    case Id::ADD_KEYFRAME:
        a.SetPressHandler([action]() { emit_timeline(action, &PainterQtInterface::AddKeyframe_signal); });
        break;
    case Id::PREV_KEYFRAME:
        a.SetPressHandler([action]() { emit_timeline(action, &PainterQtInterface::PrevKeyframe_signal); });
        break;
    case Id::NEXT_KEYFRAME:
        a.SetPressHandler([action]() { emit_timeline(action, &PainterQtInterface::NextKeyframe_signal); });
        break;
    case Id::PREV_FRAME:
        a.SetPressHandler([action]() { emit_timeline(action, &PainterQtInterface::PrevFrame_signal); });
        break;
    case Id::NEXT_FRAME:
        a.SetPressHandler([action]() { emit_timeline(action, &PainterQtInterface::NextFrame_signal); });
        break;
    case Id::REMOVE_KEYFRAMES:
        a.SetPressHandler([action]() { emit_timeline(action, &PainterQtInterface::Remove_signal); });
        break;
    case Id::INCREASE_BRUSH_SIZE:
        a.SetPressHandler([action]() { with_tools(action, [](ToolManager* t) { t->IncreaseBrushSize(); }); });
        break;
    case Id::DECREASE_BRUSH_SIZE:
        a.SetPressHandler([action]() { with_tools(action, [](ToolManager* t) { t->DecreaseBrushSize(); }); });
        break;
    case Id::SHOW_WET:
        a.SetPressHandler([action]() { toggle_fluid_flag(action, FluidParameterIds::showWater); });
        break;
    case Id::START_FLOW:
        a.SetPressHandler([action]() { toggle_fluid_flag(action, FluidParameterIds::mPaused); });
        break;
    case Id::FAST_DRY:
        a.SetPressHandler([action]() {
            in_painter(action, [](Painter* painter) {
                Fluid* fluid = painter->GetFluid();
                if (FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr)
                    engine->FastDry();
            });
        });
        break;
    case Id::WET_LAYER:
        a.SetPressHandler(
            [action]() { with_paintable_layer_fluid(action, [](FluidEngine* e) { e->WetAll(); }); });
        break;
    case Id::DRY_LAYER:
        a.SetPressHandler(
            [action]() { with_paintable_layer_fluid(action, [](FluidEngine* e) { e->DryAll(); }); });
        break;
    case Id::LOADING_EMPTY:
        loading(LoadingType::Enum(1));
        break;
    case Id::LOADING_FULL:
        loading(LoadingType::Enum(2));
        break;
    case Id::LOADING_DIRTY:
        loading(LoadingType::Enum(3));
        break;
    case Id::LOADING_NORMAL:
        loading(LoadingType::Enum(4));
        break;
    case Id::SWITCH_ERASE_MODE:
        if (!hold) {
            a.SetPressHandler([action]() {
                with_aquarelle_tools(action, [](BrushManagerAquarelle* t) { t->ToggleEraseMode(); });
            });
            break;
        }
        {
            // Toggling back on release would miss when the tool changed meanwhile (a second toggle does
            // nothing off the paint tools): the release puts back exactly what the press found. Both
            // handlers run in the painter thread.
            auto before = std::make_shared<int>(-1);
            a.SetPressHandler([action, before]() {
                with_aquarelle_tools(action, [before](BrushManagerAquarelle* t) {
                    *before = paint_erase_mode(t);
                    t->ToggleEraseMode();
                });
            });
            a.SetReleaseHandler([action, before]() {
                with_aquarelle_tools(action, [before](BrushManagerAquarelle* t) {
                    if (*before >= 0)
                        set_paint_erase_mode(t, *before != 0);
                    *before = -1;
                });
            });
        }
        break;
    case Id::MOVE_CANVAS:
        // The canvas widget's own pan mode keeps a drag that runs when the key goes up going until the
        // button is released.
        a.SetPressHandler([action]() {
            Painter* painter = painter_of(action);
            if (GLWidget* canvas = canvas_of(painter))
                canvas->SetMoveCanvasMode(true);
            if (painter)
                painter->StartMovingViewport();
        });
        a.SetReleaseHandler([action]() {
            Painter* painter = painter_of(action);
            if (GLWidget* canvas = canvas_of(painter))
                canvas->SetMoveCanvasMode(false);
            else if (painter)
                painter->EndMovingViewport();
        });
        break;
    case Id::ROTATE:
        a.SetPressHandler([action]() {
            Painter* painter = painter_of(action);
            if (!painter)
                return;
            painter->StartRotatingViewport();
            if (GLWidget* canvas = canvas_of(painter))
                canvas->SetRotateMode(true);
        });
        a.SetReleaseHandler([action]() {
            Painter* painter = painter_of(action);
            if (!painter)
                return;
            if (GLWidget* canvas = canvas_of(painter))
                canvas->SetRotateMode(false);
            painter->EndRotatingViewport();
        });
        break;
    case Id::INC_ANGLE:
        a.SetPressHandler([action]() { with_viewport(action, [](Viewport* v) { v->RotateClockwise(); }); });
        break;
    case Id::DEC_ANGLE:
        a.SetPressHandler(
            [action]() { with_viewport(action, [](Viewport* v) { v->RotateCounterclockwise(); }); });
        break;
    case Id::RESET_ANGLE:
        a.SetPressHandler([action]() { with_viewport(action, [](Viewport* v) { v->ResetRotation(); }); });
        break;
    case Id::FLIP:
        a.SetPressHandler([action]() { with_viewport(action, [](Viewport* v) { v->Flip(); }); });
        break;
    case Id::SELECT_PREV_LAYER:
        a.SetPressHandler([action]() { layer_key(action, &PainterQtInterface::SelectPrevLayer, -1); });
        break;
    case Id::SELECT_NEXT_LAYER:
        a.SetPressHandler([action]() { layer_key(action, &PainterQtInterface::SelectNextLayer, 1); });
        break;
    case Id::COLOR_CHANGE_HUE_P:
        a.SetPressHandler([action]() { step_colour(action, 1, 0, 0); });
        break;
    case Id::COLOR_CHANGE_HUE_M:
        a.SetPressHandler([action]() { step_colour(action, -1, 0, 0); });
        break;
    case Id::COLOR_CHANGE_SAT_P:
        a.SetPressHandler([action]() { step_colour(action, 0, 1, 0); });
        break;
    case Id::COLOR_CHANGE_SAT_M:
        a.SetPressHandler([action]() { step_colour(action, 0, -1, 0); });
        break;
    case Id::COLOR_CHANGE_LUM_P:
        a.SetPressHandler([action]() { step_colour(action, 0, 0, 1); });
        break;
    case Id::COLOR_CHANGE_LUM_M:
        a.SetPressHandler([action]() { step_colour(action, 0, 0, -1); });
        break;
    case Id::BRUSH_RESIZE:
        // While held, a drag on the canvas sizes the brush; a cancel puts back the size it had. The canvas
        // widget answers these, also with the button already held.
        a.SetPressHandler([action]() {
            if (auto* painter = action->GetPainter())
                emit painter->StartResizingBrush();
        });
        a.SetReleaseHandler([action]() {
            if (auto* painter = action->GetPainter())
                emit painter->StopResizingBrush();
        });
        a.SetCancelHandler([action]() {
            if (auto* painter = action->GetPainter())
                emit painter->CancelResizingBrush();
        });
        break;
    case Id::MOVE_LAYERS_UP:
    case Id::MOVE_LAYERS_DOWN:
        a.SetPressHandler([action, behaviour]() {
            const bool up = behaviour == Id::MOVE_LAYERS_UP;
            if (layer_keys_reach_list(action)) {
                if (Painter* painter = painter_of(action))
                    emit(up ? painter->MoveLayersUp() : painter->MoveLayersDown());
            } else if (auto* window = qobject_cast<MainWindow*>(GetMainWindow())) {
                window->MoveCurrentLayer(up ? -1 : 1);
            }
        });
        break;
    case Id::ENABLE_DISABLE_TILT:
        // The tilt view listens to the painter's signal.
        a.SetPressHandler([action]() {
            if (Painter* painter = painter_of(action))
                emit painter->TiltEnableDisable();
        });
        break;
    case Id::REMOVE_OPENED_STENCIL:
    case Id::SHOW_STENCILS:
        a.SetPressHandler([action, behaviour]() {
            GLWidget* canvas = canvas_of(painter_of(action));
            StencilCanvas* stencils = canvas ? canvas->GetStencilCanvas() : nullptr;
            if (!stencils)
                return;
            if (behaviour == Id::REMOVE_OPENED_STENCIL)
                stencils->GetManager()->RemoveOpenedStencil();
            else
                stencils->GetManager()->SwitchHideStencils();
        });
        break;
    case Id::SHOW_SELECTION:
        a.SetPressHandler([action]() {
            if (GLWidget* canvas = canvas_of(painter_of(action)))
                if (SelectionOverlay* selection = canvas->GetSelectionOverlay())
                    selection->SwitchShowSelectionMask();
        });
        break;
    default:
        // The animation ids have no action in the catalogue.
        break;
    }
}

} // namespace

void MainWindow::InstallKeyboardHandlers()
{
    KeyboardAction::SetHandlerFactory(create_handlers);
}
