/*
 * Runs a fluid with a document's layer manager attached and checks that background colour,
 * recomposite and reload requests follow its parameters and layers, and that an update without a
 * target takes no step.
 */
#include "fluid_test_util.h"

#include "layer_test_support.h"

#include <gtest/gtest.h>

using FluidCanvas = fluid_test::Canvas;

TEST(FluidOwner, FollowsTheDocument)
{
    layer_test::Document doc(32, 24);
    FluidCanvas c(32, 24);
    FluidParams& p = c.fluid.GetParams();
    c.fluid.SetLayerManager(&doc.manager);
    EXPECT_EQ(doc.manager.GetBackgroundColor(), p.mPaperColor);

    // Layer changes ask for the structure sums again.
    c.engine->mStructureReloadRequested.store(0);
    doc.manager.AddLayer(new LayerFluid(32, 24, 100), -1);
    // The flag was cleared just before, so the 1 can only come from AddLayer.
    EXPECT_EQ(c.engine->mStructureReloadRequested.load(), 1);

    // Hidden paper: a transparent background and a full recomposite.
    c.Run(1);
    p.mPaperVisible = false;
    c.fluid.UpdateAndRender(FluidStepMode::Normal);
    EXPECT_EQ(doc.manager.GetBackgroundColor(), ColorA<unsigned char>(0, 0, 0, 0));
    EXPECT_TRUE(doc.manager.NeedsFullComposite());
    p.mPaperVisible = true;
    p.mPaperColor = ColorA<unsigned char>(200, 220, 240, 255);
    c.fluid.UpdateAndRender(FluidStepMode::Normal);
    EXPECT_EQ(doc.manager.GetBackgroundColor(), p.mPaperColor);

    // The cycle has five states: this call gives 1, the next three go by unchecked, and the fifth
    // is back at 0.
    EXPECT_EQ(c.fluid.NextDebugCycle(), 1);
    for (int i = 0; i < 3; ++i)
        c.fluid.NextDebugCycle();
    EXPECT_EQ(c.fluid.NextDebugCycle(), 0);
}

TEST(FluidOwner, UpdateWithoutATargetDoesNothing)
{
    Fluid fluid;
    FluidEngineCPP engine(8, 8, &fluid.GetParams());
    fluid.AttachEngine(&engine);
    fluid.UpdateAndRender(FluidStepMode::Normal);
    EXPECT_EQ(engine.mStepIndex, 0);
}
