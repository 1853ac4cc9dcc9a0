/*
 * Checks the undo step for a tilt drag, which holds the X and Y tilt speeds before and after the
 * drag and writes them to the fluid's parameters. Some tests send the step through a real history
 * and watch the parameters' callbacks, while others call the step directly. Either way the values
 * are read back from the fluid, not from the step.
 */
#include "actions/action_tilt.h"
#include "actions/actions.h"
#include "model/fluid/fluid.h"

#include <QThread>

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct TiltHistory {
    TiltHistory()
    {
        // A total of zero makes the history skip its memory trim, so the step counts don't depend
        // on the machine's free memory.
        ActionsMemoryStatus calm;
        calm.totalPhysical = [] { return std::uint64_t(0); };
        actions.SetMemoryStatus(calm);
    }
    float X()
    {
        return fluid.GetParams().GetParameters().GetFloat(FluidParameterIds::tiltSpeedX)->GetValue();
    }
    float Y()
    {
        return fluid.GetParams().GetParameters().GetFloat(FluidParameterIds::tiltSpeedY)->GetValue();
    }
    // Declared before the history so that it is destroyed after it: the recorded steps point at
    // this fluid.
    Fluid fluid;
    Actions actions;
};

} // namespace

TEST(ActionTiltTest, UndoAndRedoSetBothParametersXFirst)
{
    TiltHistory h;
    std::vector<std::string> heard;
    auto& set = h.fluid.GetParams().GetParameters();
    for (auto id : {FluidParameterIds::tiltSpeedX, FluidParameterIds::tiltSpeedY})
        set.GetFloat(id)->AddCallback(QThread::currentThread(), [&heard, id](Parameter*) {
            heard.push_back(id == FluidParameterIds::tiltSpeedX ? "x" : "y");
        });

    // The drag itself, as the tilt view makes it.
    set.GetFloat(FluidParameterIds::tiltSpeedX)->SetValueOutClamped(0.003f);
    set.GetFloat(FluidParameterIds::tiltSpeedY)->SetValueOutClamped(-0.002f);
    h.actions.Add(new ActionTilt(Coord2d<float>(0, 0), Coord2d<float>(0.003f, -0.002f), &h.fluid));
    // Drops the notices of the drag itself, leaving just those of the undo.
    heard.clear();

    h.actions.Undo();
    EXPECT_EQ(h.X(), 0.0f);
    EXPECT_EQ(h.Y(), 0.0f);
    EXPECT_EQ(heard, (std::vector<std::string>{"x", "y"}));
    h.actions.Redo();
    EXPECT_FLOAT_EQ(h.X(), 0.003f);
    EXPECT_FLOAT_EQ(h.Y(), -0.002f);
}

TEST(ActionTiltTest, UnchangedDragIsStillAStepAndTwoDragsAreTwo)
{
    TiltHistory h;
    int heard = 0;
    h.fluid.GetParams()
        .GetParameters()
        .GetFloat(FluidParameterIds::tiltSpeedX)
        ->AddCallback(QThread::currentThread(), [&heard](Parameter*) { ++heard; });
    h.actions.Add(new ActionTilt(Coord2d<float>(0, 0), Coord2d<float>(0, 0), &h.fluid));
    h.actions.Add(new ActionTilt(Coord2d<float>(0, 0), Coord2d<float>(0, 0), &h.fluid));
    EXPECT_EQ(h.actions.GetCount(), 2);
    h.actions.Undo();
    // Both speeds are already 0 when the undo writes 0.
    EXPECT_EQ(heard, 0) << "setting the stored values again tells nobody";
}

TEST(ActionTiltTest, ValuesOutsideTheRangeArriveClamped)
{
    TiltHistory h;
    // Both ends exceed the limit of 0.005 either way: undo turns -1 into -0.005, redo turns
    // -0.0051 into -0.005.
    ActionTilt a(Coord2d<float>(-1.0f, 0.01f), Coord2d<float>(0.5f, -0.0051f), &h.fluid);
    a.Undo();
    EXPECT_FLOAT_EQ(h.X(), -0.005f);
    EXPECT_FLOAT_EQ(h.Y(), 0.005f);
    a.Redo();
    EXPECT_FLOAT_EQ(h.X(), 0.005f);
    EXPECT_FLOAT_EQ(h.Y(), -0.005f);
}

TEST(ActionTiltTest, ReportsItsKind)
{
    Fluid fluid;
    ActionTilt a(Coord2d<float>(0, 0), Coord2d<float>(0, 0), &fluid);
    std::ostringstream out;
    a.Print(out);
    EXPECT_EQ(out.str(), "ACTION_TILT");
    EXPECT_EQ(int(a.GetType()), 19);
    EXPECT_EQ(a.GetLayerId(), -1);
    EXPECT_TRUE(a.HasChanges());
    // Refusing even itself keeps successive drags separate.
    EXPECT_FALSE(a.CanMerge(&a));
}
