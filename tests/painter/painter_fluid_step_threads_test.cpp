// The fluid stroke's undo step grows in the painter thread (paint that kept flowing joins it before Dry
// the Layer or an engine switch) while the GUI thread records its own steps over the memory budget,
// whose trim deletes old entries. Also run under ThreadSanitizer (tests/tsan).

#include "painter_test_support.h"

#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/layers/layer_manager.h"
#include "support/actions_memory_fakes.h"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// A step as the Layers panel or a selection records it in the GUI thread; it holds nothing shared.
class GuiStep : public Action {
public:
    GuiStep() : Action(ActionType::ACTION_SELECTION) {}
    void Undo() override {}
    void Redo() override {}
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_SELECTION)
};

// The engine went over the box and changed it: a step records only cells that differ from before.
void flow_over(FluidEngine* engine, const BoundingBox<int>& box)
{
    auto* mass = static_cast<float*>(engine->GetLayer(FluidEngine_LayerType::Mass, 2));
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            mass[std::int64_t(y) * engine->mGridWidth + x] += 1.0f;
    engine->mSnapshotBox = box;
}

} // namespace

TEST(PainterFluidStepThreads, TheStepGrowsWhileTheGuiThreadRecordsOverTheBudget)
{
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(200, 150));
    Actions* actions = rig.painter->GetActions();
    bool fluidLayer = false;
    ASSERT_TRUE(rig.Run([&] {
        rig.painter->StopPeriodicUpdate();
        LayerManager* layers = rig.painter->GetLayerManager();
        fluidLayer = layers->GetCurrentLayer() && layers->GetCurrentLayer()->GetType() == LayerType::FLUID;
        actions->Clear();
        actions->SetMemoryStatus(test_support::always_over_budget());
    }));
    ASSERT_TRUE(fluidLayer);

    std::atomic<bool> painterDone{false};
    rig.painter->ExecuteInPainterThread(
        [&] {
            LayerManager* layers = rig.painter->GetLayerManager();
            Fluid* fluid = rig.painter->GetFluid();
            FluidEngine* engine = fluid->GetEngine();
            for (int round = 0; round < 1000; ++round) {
                // A stroke's step, recorded as the stroke ends; then paint flows on around it.
                auto* step = new ActionBrushStrokeFluid(layers->GetCurrentLayerId(), layers, fluid,
                                                        ActionBrushStrokeFluid::STROKE);
                flow_over(engine, BoundingBox<int>(2, 2, 12, 12));
                step->Finish();
                actions->Add(step);
                for (int flow = 1; flow <= 6; ++flow) {
                    flow_over(engine, BoundingBox<int>(2, 2, 12 + 10 * flow, 12 + 8 * flow));
                    rig.painter->UpdatePreviousFluidAction();
                }
            }
            engine->mSnapshotBox = BoundingBox<int>();
            painterDone.store(true);
        },
        "");
    int recorded = 0;
    while (!painterDone.load()) {
        actions->Add(new GuiStep());
        ++recorded;
    }
    EXPECT_GT(recorded, 0);

    // With the GUI thread quiet, the current step takes in what flowed.
    BoundingBox<int> box;
    ASSERT_TRUE(rig.Run([&] {
        LayerManager* layers = rig.painter->GetLayerManager();
        FluidEngine* engine = rig.painter->GetFluid()->GetEngine();
        auto* step = new ActionBrushStrokeFluid(layers->GetCurrentLayerId(), layers, rig.painter->GetFluid(),
                                                ActionBrushStrokeFluid::STROKE);
        flow_over(engine, BoundingBox<int>(2, 2, 12, 12));
        step->Finish();
        actions->Add(step);
        flow_over(engine, BoundingBox<int>(2, 2, 40, 30));
        rig.painter->UpdatePreviousFluidAction();
        engine->mSnapshotBox = BoundingBox<int>();
        if (auto* current = dynamic_cast<ActionBrushStrokeFluid*>(actions->GetCurrentAction()))
            box = current->GetBoundingBox();
        actions->Clear();
    }));
    EXPECT_EQ(box, BoundingBox<int>(2, 2, 40, 30));
}
