// What each keyboard action does: the press, release and cancel handlers by behaviour. The handlers run
// in the GUI thread; everything that changes the document, the tools or the fluid is handed to the
// painter thread, in the order of the key events.
#include "qt/main_window/main_window.h"

#include "core/parameter_types.h"
#include "painter/brush_engines/brush_manager_aquarelle.h"
#include "painter/brushes/brush_pick_color_triple.h"
#include "painter/brushes/tool_manager.h"
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_engine.h"
#include "painter/layers/layer.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/main_window/keyboard_action.h"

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

// Wetting and drying act on the current layer only while it is visible and not locked; the test is
// made in the painter thread, where the layer cannot go away meanwhile.
void with_paintable_layer_fluid(KeyboardAction* action, std::function<void(FluidEngine*)> work)
{
    in_painter(action, [work](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        Layer* layer = layers ? layers->GetCurrentLayer() : nullptr;
        if (!layer || layer->IsLocked() || !layer->IsVisible())
            return;
        Fluid* fluid = painter->GetFluid();
        if (FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr)
            work(engine);
    });
}

void create_handlers(KeyboardAction& a, Id behaviour, ToolId::Enum tool)
{
    KeyboardAction* action = &a;
    const bool hold = a.IsHoldAction();
    auto loading = [&](LoadingType::Enum type) {
        a.SetPressHandler([action, type, hold]() {
            with_aquarelle_tools(action, [type, hold](BrushManagerAquarelle* tools) { tools->SetLoadingType(type, hold); });
        });
        if (hold)
            a.SetReleaseHandler([action]() {
                with_aquarelle_tools(action, [](BrushManagerAquarelle* tools) { tools->RestoreLoadingType(); });
            });
    };
    switch (behaviour) {
    case Id::SELECT_TOOL:
        a.SetPressHandler([action, tool]() { with_tools(action, [tool](ToolManager* t) { t->SelectBrushOrLast(tool); }); });
        break;
    case Id::HOLD_TOOL:
        a.SetPressHandler(
            [action, tool]() { with_tools(action, [tool](ToolManager* t) { t->SelectBrushTemporarily(tool); }); });
        a.SetReleaseHandler([action]() { with_tools(action, [](ToolManager* t) { t->RestoreTemporaryBrush(); }); });
        break;
    case Id::MIX_MODE:
        a.SetPressHandler([action]() {
            in_painter(action, [](Painter* painter) {
                set_mix_mode(painter, true);
                if (ToolManager* t = painter->GetToolManager())
                    t->SelectBrushTemporarily(ToolId::PICK_COLOR);
            });
        });
        a.SetReleaseHandler([action]() {
            in_painter(action, [](Painter* painter) {
                set_mix_mode(painter, false);
                if (ToolManager* t = painter->GetToolManager())
                    t->RestoreTemporaryBrush();
            });
        });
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
        a.SetPressHandler([action]() { with_paintable_layer_fluid(action, [](FluidEngine* e) { e->WetAll(); }); });
        break;
    case Id::DRY_LAYER:
        a.SetPressHandler([action]() { with_paintable_layer_fluid(action, [](FluidEngine* e) { e->DryAll(); }); });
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
        a.SetPressHandler(
            [action]() { with_aquarelle_tools(action, [](BrushManagerAquarelle* t) { t->ToggleEraseMode(); }); });
        if (hold)
            a.SetReleaseHandler(
                [action]() { with_aquarelle_tools(action, [](BrushManagerAquarelle* t) { t->ToggleEraseMode(); }); });
        break;
    default:
        // The view, layer-order, colour, tilt, stencil and selection actions act on parts of the program
        // that are not built yet.
        break;
    }
}

} // namespace

void MainWindow::InstallKeyboardHandlers() { KeyboardAction::SetHandlerFactory(create_handlers); }
