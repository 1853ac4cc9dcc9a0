// Commands the main window sends the painter: clearing the current layer (an undo step of its own), the
// view moves that tell the canvas widget, and the refused sample factors.

#include "painter_test_support.h"

#include "actions/actions.h"
#include "model/layers/layer_manager.h"
#include "painter/canvas_widget_interface.h"

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// Counts the painter's calls, so that a test can tell one notification from a repeated one.
struct Widget : CanvasWidgetInterface {
    int started = 0;
    int finished = 0;
    int pointerCleared = 0;
    void ViewportMovingStarted() override { ++started; }
    void ViewportMovingFinished() override { ++finished; }
    void ClearPointerPressed() override { ++pointerCleared; }
};

} // namespace

TEST(PainterCommands, ClearingTheFluidLayerIsOneUndoStep)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(800, 600));
    rig.ApplyWatercolorPreset(30.0f);
    rig.WaitPasses(2);
    // The reference for both later comparisons, so it has to be taken after the preset and before
    // the stroke.
    const QImage blank = rig.Picture();
    rig.Stroke(200, 200, 500, 300, 15);
    // The stroke has to be in the history as step 1 before the clear, or the count of 2 below
    // would not tell the two steps apart.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            int n = 0;
            rig.Run([&] { n = rig.painter->GetActions()->GetCount(); });
            return n == 1;
        },
        60000));
    // Paused before the picture is taken, so that the paint does not flow on between this picture
    // and the clear.
    rig.Run([&] {
        rig.painter->GetFluid()
            ->GetParams()
            .GetParameters()
            .GetBool(FluidParameterIds::mPaused)
            ->SetValue(true);
    });
    rig.WaitPasses(2);
    const QImage painted = rig.Picture();
    // Without visible paint here, the zero difference after the clear would prove nothing.
    ASSERT_GT(differing_pixels(blank, painted), 500);

    SignalCount cleared(rig.painter, &PainterQtInterface::LayerCleared);
    rig.painter->ClearCurrentLayer();
    rig.WaitPasses(3);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(differing_pixels(blank, rig.Picture()), 0);
    int count = 0;
    rig.Run([&] { count = rig.painter->GetActions()->GetCount(); });
    EXPECT_EQ(count, 2);

    rig.painter->QueueBeforeMainLoop([p = rig.painter] { p->Undo(); }, true);
    rig.WaitPasses(3);
    // The paint comes back as the clear found it: stored, that is dried.
    const QImage undone = rig.Picture();
    // Dried paint need not match the wet picture pixel for pixel, so half the difference is
    // enough: if the stroke changed 10000 pixels, more than 5000 must differ from blank again.
    EXPECT_GT(differing_pixels(blank, undone), differing_pixels(blank, painted) / 2);
    // The middle of the stroke: (200 + 500) / 2 = 350 and (200 + 300) / 2 = 250.
    EXPECT_NE(undone.pixel(350, 250), blank.pixel(350, 250));
}

TEST(PainterCommands, PanAndRotateHoldTellTheWidgetOnceEach)
{
    set_engine_setting("CPP");
    PainterAquarelle painter;
    Widget widget;
    painter.SetCanvasWidget(&widget);
    setup_local(painter);
    painter.StartMovingViewport();
    painter.StartRotatingViewport();
    painter.StartRotatingViewport();
    // One for the move and one for the rotation; the repeated rotation start adds nothing.
    EXPECT_EQ(widget.started, 2);
    EXPECT_TRUE(painter.IsMovingViewport());
    painter.EndMovingViewport();
    EXPECT_EQ(widget.finished, 0) << "the rotate hold is still on";
    painter.EndRotatingViewport();
    // Two starts but one finish: the widget hears of the end when the last hold goes.
    EXPECT_EQ(widget.finished, 1);
    EXPECT_FALSE(painter.IsMovingViewport());
    EXPECT_FALSE(painter.GetToolManager()->mShowCursor.load());

    painter.FinishDrawing();
    EXPECT_EQ(widget.pointerCleared, 1);
}

TEST(PainterCommands, SampleFactorsThatAreNotPositiveNumbersAreRefused)
{
    set_engine_setting("CPP");
    PainterAquarelle painter;
    setup_local(painter);
    // NaN compares false with everything, so a plain "f <= 0" test would let it through, and
    // infinity passes as positive.
    for (float f : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        painter.SetSampleFactor(f);
        EXPECT_EQ(painter.GetCanvas()->GetSampleFactor(), 1.0f);
    }
    // A valid factor still gets through after the refusals.
    painter.SetSampleFactor(0.5f);
    EXPECT_EQ(painter.GetCanvas()->GetSampleFactor(), 0.5f);
}

TEST(PainterCommands, ToolsMayActOnlyOnAVisibleUnlockedLayerExceptThePicker)
{
    set_engine_setting("CPP");
    PainterAquarelle painter;
    painter.SetupPainterCore(10, 10);
    LayerManager* lm = painter.GetLayerManager();
    painter.SetupNewArtwork(
        300, 200,
        [lm] {
            lm->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
            lm->SetCurrentLayerByIndex(0, true);
        },
        false);
    painter.StopPeriodicUpdate();
    painter.MainLoop();
    Layer* layer = lm->GetCurrentLayer();
    ASSERT_NE(layer, nullptr);
    ToolManager* tools = painter.GetToolManager();
    // Recomputes the flag before reading it, so each check sees the layer's state as just changed.
    auto enabled = [&] {
        painter.UpdateToolsEnabled();
        return tools->mEnabled.load();
    };
    EXPECT_TRUE(enabled());
    layer->SetLocked(true);
    EXPECT_FALSE(enabled()) << "a paint tool on a locked layer";
    tools->SelectBrush(ToolId::PICK_COLOR);
    // A pass lets the selected tool become the active one before the check.
    painter.MainLoop();
    EXPECT_TRUE(enabled()) << "the picker works on a locked layer";
    // The layer is still locked and the picker still chosen, so hiding alone turns the answer.
    layer->SetVisible(false);
    EXPECT_FALSE(enabled()) << "nothing acts on a hidden layer";
}
