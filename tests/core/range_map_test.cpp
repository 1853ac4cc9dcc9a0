/*
 * Exercises two-way conversion between a control range, the first two constructor arguments, and a
 * value range, the next two. Map takes a value to a control position and Unmap goes back, both
 * clamping to the target range whichever end is larger. The non-linear variant passes values
 * through a pair of curves before interpolating, so the two curves must be inverses of each other
 * for a round trip to hold. Cloning and the printed form are checked on the same classes.
 */
#include "core/range_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

TEST(RangeMap, LinearMapAndUnmapClamp)
{
    RangeMapLinear m(0, 100, 0, 1);
    EXPECT_FLOAT_EQ(m.Map(0.456f), 45.6f);
    EXPECT_FLOAT_EQ(m.Unmap(50), 0.5f);
    EXPECT_EQ(m.Map(2.0f), 100.0f);
    EXPECT_EQ(m.Unmap(150), 1.0f);
    EXPECT_EQ(m.Unmap(-5), 0.0f);
    EXPECT_EQ(m.GetStep(), 1.0f);
    EXPECT_EQ(m.step(), 1.0f);
}

TEST(RangeMap, DescendingRanges)
{
    RangeMapLinear m(100, 0, 0, 1);
    EXPECT_FLOAT_EQ(m.Map(0.25f), 75.0f);
    EXPECT_EQ(m.Map(-0.5f), 100.0f); // computed 150, clamped
    RangeMapLinear v(0, 1, 10, 0);
    // 0.25 of the way from 10 down to 0 is 10 - 2.5 = 7.5.
    EXPECT_FLOAT_EQ(v.Unmap(0.25f), 7.5f);
}

TEST(RangeMap, EqualEndsGiveABoundNeverNaN)
{
    RangeMapLinear m(0, 100, 5, 5);
    const float a = m.Map(5); // 0/0 -> NaN -> lower bound
    EXPECT_EQ(a, 0.0f);
    const float b = m.Map(7); // +inf -> upper bound
    EXPECT_EQ(b, 100.0f);
    // Here the control range is the empty one, so Unmap(3) computes 0/0 and must fall to the value
    // range's lower end.
    RangeMapLinear c(3, 3, 0, 1);
    EXPECT_FALSE(std::isnan(c.Unmap(3)));
    EXPECT_EQ(c.Unmap(3), 0.0f);
}

TEST(RangeMap, ClampRule)
{
    // The bounds may come in either order: NaN gives the smaller one, 1, not the first one, 2.
    EXPECT_EQ(clamp_to_range(NAN, 2, 1), 1.0f);
    EXPECT_EQ(clamp_to_range(5, 2, 1), 2.0f);
    EXPECT_EQ(clamp_to_range(1.5f, 2, 1), 1.5f);
    EXPECT_EQ(clamp_to_range(-1, 1, 2), 1.0f);
}

TEST(RangeMap, NonLinearThroughPowCurve)
{
    // Both lambdas below hold this curve by reference, so it must outlive the map.
    PowCurve curve(2, 0.5f, 1, 1);
    EXPECT_FLOAT_EQ(curve.Apply(3), 9);
    EXPECT_FLOAT_EQ(curve.ApplyInverse(9), 3);
    // 5th argument: curve space -> value (Apply), 6th: value -> curve space (ApplyInverse).
    RangeMapNonLinear m(
        1, 100, 1.5f, 120, [&](float x) { return curve.Apply(x); },
        [&](float y) { return curve.ApplyInverse(y); });
    EXPECT_FLOAT_EQ(m.Map(1.5f), 1);
    EXPECT_FLOAT_EQ(m.Map(120), 100);
    // Halfway along sqrt(value):
    const double a = std::sqrt(120.0), b = std::sqrt(1.5);
    // The square roots of the ends are about 1.225 and 10.954, so mid is about 6.09 and mid * mid
    // about 37.1. That value lands on the control centre, 1 + 99 / 2 = 50.5, although the plain
    // middle of 1.5..120 is 60.75.
    const float mid = float(b + (a - b) / 2);
    EXPECT_NEAR(m.Map(mid * mid), 50.5f, 1e-3);
    EXPECT_NEAR(m.Unmap(50.5f), mid * mid, 1e-3);
    EXPECT_NEAR(m.Unmap(m.Map(30)), 30, 1e-3);
    EXPECT_EQ(m.to_value()(2.0f), 4.0f);   // older name of the 5th curve
    EXPECT_EQ(m.from_value()(4.0f), 2.0f); // older name of the 6th curve
    auto helper = make_pow_range_map(1, 100, 1.5f, 120, curve);
    EXPECT_EQ(helper->Map(30), m.Map(30));
}

TEST(RangeMap, EmptyCurveThrowsBadFunctionCall)
{
    // Empty curves are accepted at construction; the exception comes only when a conversion calls
    // one.
    RangeMapNonLinear m(0, 1, 0, 1, std::function<float(float)>(), std::function<float(float)>());
    EXPECT_THROW(m.Map(0.5f), std::bad_function_call);
    EXPECT_THROW(m.Unmap(0.5f), std::bad_function_call);
}

TEST(RangeMap, CloneFreshKeepsClassEndsCurvesAndResetsStep)
{
    RangeMapNonLinear m(
        0, 10, 0, 100, [](float x) { return x * x; }, [](float y) { return std::sqrt(y); });
    m.SetStep(0.1f);
    auto c = m.CloneFresh();
    ASSERT_NE(dynamic_cast<RangeMapNonLinear*>(c.get()), nullptr);
    EXPECT_EQ(c->GetStep(), 1.0f);
    // sqrt(25) = 5 is half of sqrt(100), so both maps give 5 on the 0..10 control range.
    EXPECT_EQ(c->Map(25), m.Map(25));
    c->SetControlRange(0, 20);
    EXPECT_EQ(m.GetControlMax(), 10.0f);
}

TEST(RangeMap, PrintForm)
{
    RangeMapLinear m(0, 100, 0, 1);
    std::ostringstream os;
    os << m;
    EXPECT_EQ(os.str(), "in[0..100]->out[0..1]");
    RangeMapLinear big(0, 1e6f, -0.5f, 1);
    std::ostringstream os2;
    // Streams print floats with six significant digits by default, which turns a million into
    // 1e+06.
    os2 << big;
    EXPECT_EQ(os2.str(), "in[0..1e+06]->out[-0.5..1]");
}
