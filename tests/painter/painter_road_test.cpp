// The whole road headless, as under the window: a real painter thread with its event loop, the core
// set up in its fixed order, pointer input through the event buffer painting watercolour that flows.

#include "painter_test_support.h"

#include "actions/actions.h"
#include "gl/gl_surface_provider.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"

#include <gtest/gtest.h>

using namespace painter_test;

class PainterRoad : public ::testing::TestWithParam<const char*> {};

namespace {

// The fluid stroke actions close once the brush has stopped drawing: waits until n are recorded.
bool wait_recorded(ThreadedPainter& rig, int n)
{
    return test_support::wait_until(
        [&] {
            int count = 0;
            bool pending = true;
            rig.Run([&] {
                count = rig.painter->GetActions()->GetCount();
                pending = rig.painter->HasPendingFluidAction();
            });
            return count == n && !pending;
        },
        60000);
}

// The engine of the case: the SIMD set is never stored, so it is switched to once the core is set up, as
// "-fluid-engine simdmp" does.
void use_engine_of_case(ThreadedPainter& rig, const char* engine)
{
    if (QString(engine) != "SIMDMP")
        return;
    rig.Run([&] { rig.painter->SwitchEngine(QString("simdmp")); });
    rig.WaitPasses(2);
}

// Holds the simulation still, so that the pictures compare exactly, and returns the picture.
QImage held_picture(ThreadedPainter& rig)
{
    rig.Run([&] {
        rig.painter->GetFluid()
            ->GetParams()
            .GetParameters()
            .GetBool(FluidParameterIds::mPaused)
            ->SetValue(true);
    });
    rig.WaitPasses(2);
    return rig.Picture();
}

} // namespace

TEST_P(PainterRoad, ReplayedStrokePaintsWatercolourThatFlows)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    SignalCount core(rig.painter, &PainterQtInterface::PainterCoreInitialized);
    SignalCount artwork(rig.painter, &PainterQtInterface::PainterArtworkInitialized);
    ASSERT_TRUE(rig.Initialize());
    use_engine_of_case(rig, GetParam());
    EXPECT_EQ(core.count(), 1);
    EXPECT_EQ(artwork.count(), 1);

    // The default artwork: 2000 x 1500, one current fluid layer, the watercolour brush, the engine.
    int width = 0, height = 0, layers = 0, engineType = 0, gridW = 0;
    bool fluidCurrent = false, imagesBound = true;
    rig.WaitPasses(2);
    rig.Run([&] {
        Painter* p = rig.painter;
        width = p->GetCanvas()->GetWidth();
        height = p->GetCanvas()->GetHeight();
        layers = p->GetLayerManager()->GetLayerCount();
        fluidCurrent = dynamic_cast<LayerFluid*>(p->GetLayerManager()->GetCurrentLayer()) != nullptr;
        engineType = p->GetEngineType();
        gridW = p->GetFluid()->GetEngine()->mWidth;
        auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
        for (BrushAquarelle* b : p->GetAquarelleBrushes())
            imagesBound = imagesBound && layer && b->GetLayerImage() == layer->GetImage();
    });
    EXPECT_EQ(width, 2000);
    EXPECT_EQ(height, 1500);
    EXPECT_EQ(layers, 1);
    EXPECT_TRUE(fluidCurrent);
    EXPECT_EQ(gridW, 2000);
    EXPECT_EQ(engineType, QString(GetParam()) == "SIMDMP" ? 3 : 1);
    EXPECT_TRUE(imagesBound);
    EXPECT_TRUE(rig.painter->CanDraw());
    EXPECT_TRUE(rig.painter->IsUpdateTimerActive());

    const QImage blank = rig.Picture();
    // Bare paper everywhere.
    EXPECT_EQ(uneven_pixels(blank), 0);
    EXPECT_EQ(qAlpha(blank.pixel(0, 0)), 255);

    rig.ApplyWatercolorPreset(40.0f);
    SignalCount started(rig.painter, &PainterQtInterface::DrawingStarted);
    SignalCount clicked(rig.painter, &PainterQtInterface::MouseClicked);
    rig.Stroke(500, 500, 800, 600);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(clicked.count(), 1);

    rig.WaitPasses(3);
    const QImage wet = rig.Picture();
    rig.WaitPasses(40);
    const QImage flowing = rig.Picture();
    const QString tag = QString(GetParam()).toLower();
    wet.save(test_support::output_dir() + "/painter_road_" + tag + "_wet.png");
    flowing.save(test_support::output_dir() + "/painter_road_" + tag + "_flowing.png");

    EXPECT_GT(differing_pixels(blank, wet), 3000) << "the stroke left paint";
    // Paint lies along the stroke and not far away from it.
    EXPECT_NE(wet.pixel(650, 550), blank.pixel(650, 550));
    EXPECT_EQ(wet.pixel(100, 1400), blank.pixel(100, 1400));
    // Drying stores the paint into the fluid layer; it stays on the paper.
    rig.Run([&] { rig.painter->DryFluidToActiveLayer(true); });
    rig.WaitPasses(3);
    const QImage dry = rig.Picture();
    dry.save(test_support::output_dir() + "/painter_road_" + tag + "_dry.png");
    EXPECT_GT(differing_pixels(blank, dry), 3000);
    EXPECT_NE(dry.pixel(650, 550), blank.pixel(650, 550));

    // The paint keeps moving after the release.
    if (QString(GetParam()) == "CPP") {
        EXPECT_NE(wet, flowing);
    }
}

TEST_P(PainterRoad, UndoAndRedoOfAFlowingStrokeThroughThePainter)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.Initialize());
    use_engine_of_case(rig, GetParam());
    rig.ApplyWatercolorPreset(30.0f);
    rig.WaitPasses(2);
    const QImage blank = rig.Picture();

    rig.Stroke(400, 400, 700, 450, 20);
    ASSERT_TRUE(wait_recorded(rig, 1));
    rig.WaitPasses(20);
    const QImage painted = held_picture(rig);
    ASSERT_GT(differing_pixels(blank, painted), 1000);

    SignalCount changed(rig.painter, &PainterQtInterface::LayerChanged);
    rig.painter->QueueBeforeMainLoop([p = rig.painter] { p->Undo(); }, true);
    rig.WaitPasses(3);
    const QImage undone = rig.Picture();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(differing_pixels(blank, undone), 0) << "undo brings back the bare paper, flowed area included";

    rig.painter->QueueBeforeMainLoop([p = rig.painter] { p->Redo(); }, true);
    rig.WaitPasses(3);
    const QImage redone = rig.Picture();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(differing_pixels(painted, redone), 0);
    bool canRedo = true;
    rig.Run([&] { canRedo = rig.painter->GetActions()->CanRedo(); });
    EXPECT_FALSE(canRedo);
    const QString tag = QString(GetParam()).toLower();
    undone.save(test_support::output_dir() + "/painter_undo_" + tag + "_undone.png");
    redone.save(test_support::output_dir() + "/painter_undo_" + tag + "_redone.png");
}

INSTANTIATE_TEST_SUITE_P(Engines, PainterRoad, ::testing::Values("CPP", "SIMDMP"));

// Strokes on the three engine kinds in a row, switched between them as the user does (plain -> OpenGL ->
// SIMD -> plain), each one an undo step, all undone back over the switches to the bare paper and redone.
// The OpenGL engine draws on a surface of the pool the program's start fills; where no OpenGL context
// can be had the switch keeps the plain engine and the road is the same.
TEST(PainterRoadSwitch, StrokesOnEveryEngineKindUndoOverTheSwitches)
{
    Watchdog watchdog;
    if (GLSurfaceProvider::Instance().Count() == 0)
        GLSurfaceProvider::Instance().CreateSurfaces(1);
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.Initialize());
    rig.ApplyWatercolorPreset(30.0f);
    rig.WaitPasses(2);
    const QImage blank = rig.Picture();
    const int kinds[] = {int(EngineType::OPENGL), int(EngineType::SIMDMP), int(EngineType::CPP)};
    for (int i = 0; i < 3; ++i) {
        const float y = 300.0f + 120.0f * float(i);
        rig.Stroke(300, y, 650, y + 40, 20);
        ASSERT_TRUE(wait_recorded(rig, i + 1)) << "stroke " << i << " made no undo step";
        rig.WaitPasses(5);
        rig.Run([&] { rig.painter->SwitchEngine(kinds[i]); });
        rig.WaitPasses(2);
        int type = 0;
        rig.Run([&] { type = rig.painter->GetEngineType(); });
        if (kinds[i] != int(EngineType::OPENGL)) {
            EXPECT_EQ(type, kinds[i]);
        }
    }
    const QImage painted = held_picture(rig);
    ASSERT_GT(differing_pixels(blank, painted), 3000);
    for (int i = 0; i < 3; ++i) {
        rig.painter->QueueBeforeMainLoop([p = rig.painter] { p->Undo(); }, true);
        rig.WaitPasses(3);
    }
    const QImage undone = rig.Picture();
    EXPECT_EQ(differing_pixels(blank, undone), 0) << "undo over the switches brings back the bare paper";
    for (int i = 0; i < 3; ++i) {
        rig.painter->QueueBeforeMainLoop([p = rig.painter] { p->Redo(); }, true);
        rig.WaitPasses(3);
    }
    EXPECT_EQ(differing_pixels(painted, rig.Picture()), 0);
    undone.save(test_support::output_dir() + "/painter_undo_over_engine_switches_undone.png");
    painted.save(test_support::output_dir() + "/painter_undo_over_engine_switches_painted.png");
}
