#include "painter/painter_aquarelle.h"

#include "core/parallel_team.h"
#include "core/scoped_guard.h"

#include "model/brushes/brush.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/canvas_widget_interface.h"

PainterAquarelle::PainterAquarelle(QObject* parent) : Painter(parent) {}

PainterAquarelle::~PainterAquarelle() = default;

void PainterAquarelle::MainLoop_AppSpecific(bool finalPass)
{
    const auto start = std::chrono::steady_clock::now();
    if (!mToolManager || !mLayerManager || !mFluid)
        return;
    const bool drawing = IsBrushDrawing();
    const int layerToReport = drawing ? mLayerManager->GetCurrentLayerId() : -1;

    // Palette settings changed elsewhere reach the members the brushes read only here.
    mColors.ProcessDelayedEvents();
    // The timed strip lookup follows the stroke: its time starts at each new stroke and advances one
    // step per pass.
    if (drawing && !mPaletteStrokeRunning)
        mColors.mTime = 0.0f;
    mPaletteStrokeRunning = drawing;

    const auto brushStart = std::chrono::steady_clock::now();
    RunCoronaStep();
    mToolManager->Update(GetViewMapper());
    RunMoreCoronaUpdates(brushStart);
    if (drawing)
        ClipStrokeToSelection();
    TimeStat("timer_pass_brush", brushStart);
    if (drawing)
        mColors.mTime += 1.0f;

    FluidEngine* engine = mFluid->GetEngine();
    std::chrono::steady_clock::time_point stepStart{};
    double stepCells = 0.0;
    const bool overlay =
        mCanvasWidget && mCanvasWidget->IsTransformOverlayVisible() && !mCanvasWidget->IsStencilOverlayOpen();
    // The OpenGL engine steps here during a stroke too: its step takes over what the GPU painted and
    // renders it, so that the stroke shows while it is painted.
    if (engine && !overlay && mFluidHoldCount.load() == 0 && mPendingLayerSwitches.load() == 0) {
        const ToolId::Enum tool = mToolManager->mActiveToolId;
        const bool idle = !mToolManager->mActiveBrush || !IsBrushDrawing();
        const int mode =
            mEventsBuffer.IsEmpty() && (tool == ToolId::PICK_COLOR || tool == ToolId::AQUARELLE_BLOW || idle)
                ? FluidStepMode::Normal
                : FluidStepMode::RenderOnly;
        const auto fluidStart = std::chrono::steady_clock::now();
        {
            // An interrupt may cut only this step short; the window closes also when the step throws.
            engine->SetInterruptible(true);
            ScopedGuard closeWindow([engine] { engine->SetInterruptible(false); });
            mFluid->UpdateAndRender(mode);
        }
        // The step may have carried fresh paint across the selection's edge.
        if (drawing)
            ClipStrokeToSelection();
        TimeStat("timer_pass_fluid", fluidStart);
        stepStart = fluidStart;
        // The step and the compositing after it cover the stepped cells: the team's rate trial
        // compares its sizes by their time per cell.
        stepCells = double(engine->mLastStepCells);
    }

    const auto layersStart = std::chrono::steady_clock::now();
    mLayerManager->Update(true);
    mLayerManager->ResetUpdateBox();
    TimeStat("timer_pass_layers", layersStart);
    if (stepCells > 0.0)
        report_heavy_pass(std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart).count(),
                          stepCells);
    if (layerToReport >= 0)
        emit LayerChanged(layerToReport);
    TimeStat(finalPass ? "timer_MainLoopAppSpecific_full" : "timer_MainLoopAppSpecific_brush", start);
}
