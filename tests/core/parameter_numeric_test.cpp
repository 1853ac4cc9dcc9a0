// Numeric parameters.
#include "core/parameter_types.h"
#include "support/thread_test_support.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cmath>
#include <limits>
#include <locale>
#include <memory>

namespace {

using test_support::here;

// Holds how often each of a parameter's two callback lists has fired, so a test can check that
// both are told and that neither is told twice.
struct Counter {
    int untyped = 0;
    int typed = 0;
};

// P has to be the concrete class, because the typed list passes a P* while the other passes the
// Parameter base. Both lambdas keep a reference to c, so p must not notify after c is gone.
template <class P> void count(P& p, Counter& c)
{
    p.GetCallbacks().Add(here(), [&c](Parameter*) { ++c.untyped; });
    p.GetTypedCallbacks().Add(here(), [&c](P*) { ++c.typed; });
}
} // namespace

TEST(ParameterInt, ValueNotClampedAtConstructionThenClampedBySetter)
{
    // The target starts at -1, a value the parameter never takes, so reading 15 below proves that
    // the constructor wrote it.
    int target = -1;
    ParameterInt p(&target, 0, "T::I", 0, 10, 15);
    EXPECT_EQ(p.GetValue(), 15);
    EXPECT_EQ(target, 15);
    EXPECT_EQ(p.GetValueOut(), 10); // the map clamps to the control range
    Counter c;
    count(p, c);
    // 12 is above the range 0..10 and ends at 10. The value thus moves from 15 to 10, which is one
    // change and one call per list.
    p.SetValueOutClamped(12);
    EXPECT_EQ(p.GetValue(), 10);
    EXPECT_EQ(c.untyped, 1);
    EXPECT_EQ(c.typed, 1);
    p.SetValueOutClamped(-3);
    EXPECT_EQ(p.GetValue(), 0);
    EXPECT_EQ(target, 15); // only UpdateTargetVar writes it
    // Returns true because the target still holds 15 while the value is 0; the write happens here.
    EXPECT_TRUE(p.UpdateTargetVar());
    EXPECT_EQ(target, 0);
}

TEST(ParameterInt, SetValueOutRoundsHalvesAwayFromZero)
{
    int target = 0;
    // Control 0..2 against value 0..5: Unmap(1) = 2.5, Unmap(-)...
    ParameterInt p(&target, 0, "T::I", 0, 5, 0);
    p.SetControlRange(0, 2);
    // The exact result 2.5 has to become 3. Truncation or rounding halves to even would give 2.
    p.SetValueOut(1);
    EXPECT_EQ(p.GetValue(), 3);
    // The mirrored negative case: -1 is halfway through -2..0 and lands on -2.5. Rounding by
    // adding 0.5 and flooring would give -2 instead of -3.
    ParameterInt n(&target, 0, "T::N", -5, 0, 0);
    n.SetControlRange(-2, 0);
    n.SetValueOut(-1); // Unmap = -2.5
    EXPECT_EQ(n.GetValue(), -3);
}

TEST(ParameterInt, SteppedValueOut)
{
    int target = 0;
    ParameterInt p(&target, 0, "T::I", 0, 100, 25);
    // Stepping divides by the step, rounds and multiplies back: 25 / 10 = 2.5 gives 3 steps, and
    // 24 / 10 = 2.4 gives 2. The division must not be an integer one, or 25 would yield 20.
    // GetValueOut ignores the step.
    p.SetStep(10);
    EXPECT_EQ(p.GetSteppedValueOut(), 30); // 2.5 -> 3 steps
    p.SetValue(24);
    EXPECT_EQ(p.GetSteppedValueOut(), 20);
    EXPECT_EQ(p.GetValueOut(), 24);
}

TEST(ParameterInt, LargeValuesPassThroughFloat)
{
    int target = 0;
    // 16777217 is 2^24 + 1, the first positive integer a float cannot hold. The mapping works in
    // float, so it comes back as 16777216.
    ParameterInt p(&target, 0, "T::I", 0, 100000000, 16777217);
    EXPECT_EQ(p.GetValueOut(), 16777216);
    // The setter takes the same route through float, so here the stored value itself loses the
    // last unit.
    p.SetValueOutClamped(16777217);
    EXPECT_EQ(p.GetValue(), 16777216);
}

TEST(ParameterFloat, OpacityLikeMapping)
{
    float target = 0;
    // The control range 0..100 comes first, then the value range 0..1. So 0.456 maps to 45.6, and
    // the default step of 1 rounds that to 46.
    ParameterFloat p(&target, 0, "LayerParameterIds::OPACITY", 0, 100, 0, 1, 0.456f);
    EXPECT_FLOAT_EQ(p.GetValueOut(), 45.6f);
    EXPECT_FLOAT_EQ(p.GetSteppedValueOut(), 46);
    p.SetValueOut(50);
    EXPECT_FLOAT_EQ(p.GetValue(), 0.5f);
    // Without a limit 150 would unmap to 1.5.
    p.SetValueOut(150);
    EXPECT_EQ(p.GetValue(), 1.0f); // at the value range's maximum
}

TEST(ParameterFloat, StepTen)
{
    float target = 0;
    ParameterFloat p(&target, 0, "T::F", 0, 100, 0, 1, 0.26f);
    // With a step of 10, 0.26 maps to 26, or 2.6 steps, and gives 30; 0.24 maps to 24, or 2.4
    // steps, and gives 20.
    p.SetStep(10);
    EXPECT_FLOAT_EQ(p.GetValueOut(), 26);
    EXPECT_FLOAT_EQ(p.GetSteppedValueOut(), 30);
    p.SetValue(0.24f);
    EXPECT_FLOAT_EQ(p.GetValueOut(), 24);
    EXPECT_FLOAT_EQ(p.GetSteppedValueOut(), 20);
    // Halves away from zero on a negative range: -2.5 steps -> -3.
    ParameterFloat n(&target, 0, "T::N", -100, 0, -1, 0, -0.25f);
    n.SetStep(10);
    EXPECT_FLOAT_EQ(n.GetSteppedValueOut(), -30);
}

TEST(ParameterFloat, ClampedSetterAndDownwardRange)
{
    float target = 0;
    // The short constructor uses one pair of bounds for both ranges, so the mapping leaves numbers
    // as they are and 7.9 can be compared exactly.
    ParameterFloat p(&target, 0, "T::F", 0, 10, 0);
    p.SetValueOutClamped(7.9f);
    EXPECT_EQ(p.GetValue(), 7.9f);
    // Here the value falls from 10 to 0 as the control rises from 0 to 1. SetValueOutClamped
    // compares its argument with the value bounds: 12 gives 10, whereas clamping it to the control
    // range first would give 0. The bounds must be put in order before clamping.
    ParameterFloat d(&target, 0, "T::D", 0, 1, 10, 0, 5);
    d.SetValueOutClamped(12);
    EXPECT_EQ(d.GetValue(), 10);
    d.SetValueOutClamped(-1);
    EXPECT_EQ(d.GetValue(), 0);
    // NaN fails every ordering comparison, so a plain clamp would let it through and store it.
    d.SetValueOutClamped(std::nanf(""));
    EXPECT_EQ(d.GetValue(), 0); // NaN goes to the lower bound
}

TEST(ParameterFloat, EqualRangeEndsNeverGiveNaNOrUB)
{
    float target = 0;
    // The value range has no width, so mapping 0.5 to the control range would compute 0 / 0, which
    // is NaN in float.
    ParameterFloat p(&target, 0, "T::F", 0, 100, 0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(std::isnan(p.GetValueOut()));
    p.SetValueOut(30);
    EXPECT_EQ(p.GetValue(), 0.5f);
    int ti = 0;
    ParameterInt i(&ti, 0, "T::I", 3, 3, 3);
    EXPECT_EQ(i.GetValueOut(), 3);
    EXPECT_EQ(i.GetSteppedValueOut(), 3);
    // Converting an infinite or NaN float to int is undefined, so the result has to be limited
    // first. The call just has to return; its number is not checked.
    i.SetStep(0); // division by zero in the stepped value: saturates, no UB
    (void)i.GetSteppedValueOut();
}

TEST(ParameterFloat, SetControlRangeNotifiesBothListsWithoutValueChange)
{
    float target = 0;
    ParameterFloat p(&target, 0, "T::F", 0, 1, 0.5f);
    Counter c;
    count(p, c);
    // These are the bounds already in force, so nobody is notified.
    p.SetControlRange(0, 1);
    EXPECT_EQ(c.untyped, 0);
    p.SetControlRange(0, 100);
    EXPECT_EQ(c.untyped, 1);
    EXPECT_EQ(c.typed, 1);
    EXPECT_EQ(p.GetValue(), 0.5f);
    EXPECT_EQ(p.GetRangeMap().GetControlMax(), 100.0f);
    // In the new control range 50 unmaps to 0.5, the value already stored.
    p.SetValueOut(50); // the same value: nothing
    EXPECT_EQ(c.untyped, 1);
}

TEST(ParameterFloat, SetValueFromCopiesRangesAndStepThenClamps)
{
    float ta = 0, tb = 0;
    auto curve = PowCurve(2, 0.5f, 1, 1);
    ParameterFloat a(&ta, 0, "T::A", make_pow_range_map(0, 100, 0, 1, curve), 0.5f);
    ParameterFloat b(&tb, 0, "T::B", 0, 10, 2, 4, 3.5f);
    b.SetStep(0.5f);
    Counter c;
    count(a, c);
    // The ranges have to be copied before the value: against the old value range 0..1, 3.5 would
    // be cut to 1. Ranges, step and value all change, yet the observers get a single call.
    a.SetValueFrom(&b);
    EXPECT_EQ(a.GetRangeMap().GetControlMax(), 10.0f);
    EXPECT_EQ(a.GetRangeMap().GetValueMin(), 2.0f);
    EXPECT_EQ(a.GetRangeMap().GetValueMax(), 4.0f);
    EXPECT_EQ(a.GetRangeMap().GetStep(), 0.5f);
    EXPECT_NE(dynamic_cast<RangeMapNonLinear*>(&a.GetRangeMap()), nullptr); // keeps its class
    EXPECT_EQ(a.GetValue(), 3.5f);
    EXPECT_EQ(c.untyped, 1);

    // CopyValueFrom keeps the receiver's ranges and clamps.
    float tc = 0;
    ParameterFloat d(&tc, 0, "T::D", 0, 1, 0);
    d.CopyValueFrom(&b);
    EXPECT_EQ(d.GetValue(), 1.0f);
    EXPECT_EQ(d.GetRangeMap().GetValueMax(), 1.0f);

    // Another kind: ignored, with a warning.
    int ti = 0;
    ParameterInt i(&ti, 0, "T::I", 0, 10, 5);
    // An accepted copy would have brought the range 0..10 and the value 5.
    d.SetValueFrom(&i);
    EXPECT_EQ(d.GetValue(), 1.0f);
}

TEST(ParameterFloat, CloneKeepsCurvesWithStepOneAndOwnMap)
{
    float target = 0;
    PowCurve curve(2, 0.5f, 1, 1);
    ParameterFloat p(&target, 0, "T::F", make_pow_range_map(1, 100, 1.5f, 120, curve), 30);
    // A step other than 1 is needed to show that Clone does not carry it over.
    p.SetStep(0.1f);
    std::unique_ptr<Parameter> c(p.Clone());
    auto* f = dynamic_cast<ParameterFloat*>(c.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetRangeMap().GetStep(), 1.0f);
    EXPECT_NE(dynamic_cast<RangeMapNonLinear*>(&f->GetRangeMap()), nullptr);
    EXPECT_EQ(f->GetValueOut(), p.GetValueOut());
    // If both shared one map, this would also move p's control minimum from 1 to 0.
    f->SetControlRange(0, 10);
    EXPECT_EQ(p.GetRangeMap().GetControlMin(), 1.0f);
    EXPECT_EQ(f->GetTargetVar(), &target);
}

TEST(ParameterFloat, IsEqualToBySteps)
{
    float ta = 0, tb = 0;
    // The values map to 45.1 and 44.9, and both round to step 45. IsEqualTo compares the steps,
    // HasSameValueAs the values themselves.
    ParameterFloat a(&ta, 0, "T::A", 0, 100, 0, 1, 0.451f);
    ParameterFloat b(&tb, 0, "T::B", 0, 100, 0, 1, 0.449f);
    EXPECT_TRUE(a.IsEqualTo(&b));
    EXPECT_FALSE(a.HasSameValueAs(&b));
}

TEST(ParameterFloat, ValueInRange)
{
    float target = 0;
    ParameterFloat p(&target, 0, "T::F", 0, 100, 0, 1, 0.5f);
    EXPECT_FLOAT_EQ(p.GetValueInRange(0, 10), 5);
    // 2.5 is a quarter of 0..10, so the value becomes a quarter of 0..1.
    p.SetValueInRange(2.5f, 0, 10);
    EXPECT_FLOAT_EQ(p.GetValue(), 0.25f);
    p.SetValueInRange(20, 0, 10); // clamped to the control range
    EXPECT_FLOAT_EQ(p.GetValue(), 1.0f);
}

TEST(ParameterNumberText, IntForms)
{
    int target = 0;
    ParameterInt p(&target, 0, "T::I", -100, 100, 42);
    EXPECT_EQ(p.ValueToString(), "42");
    p.SetValue(-7);
    EXPECT_EQ(p.ValueToString(), "-7");
    Counter c;
    count(p, c);
    // Text is cut toward zero, not rounded as in SetValueOut. Leading blanks and a plus sign are
    // accepted, and reading stops at the first character that does not fit.
    EXPECT_TRUE(p.ValueFromString("3.9"));
    EXPECT_EQ(p.GetValue(), 3);
    EXPECT_TRUE(p.ValueFromString("12abc"));
    EXPECT_EQ(p.GetValue(), 12);
    EXPECT_TRUE(p.ValueFromString("  +5"));
    EXPECT_EQ(p.GetValue(), 5);
    EXPECT_EQ(c.untyped, 3);
    // The two long numbers lie one beyond either end of a 32-bit int. They are refused, not
    // saturated, and the value stays 5.
    for (const char* bad : {"abc", "", "2147483648", "-2147483649", "  "}) {
        EXPECT_FALSE(p.ValueFromString(bad)) << bad;
        EXPECT_EQ(p.GetValue(), 5);
    }
    EXPECT_EQ(c.untyped, 3);             // failures notify nothing
    EXPECT_TRUE(p.ValueFromString("5")); // the current value: true, no notification
    EXPECT_EQ(c.untyped, 3);
    EXPECT_TRUE(p.ValueFromString("150")); // not clamped
    EXPECT_EQ(p.GetValue(), 150);
}

TEST(ParameterNumberText, FloatForms)
{
    float target = 0;
    ParameterFloat p(&target, 0, "T::F", -1e30f, 1e30f, 0.1f);
    EXPECT_EQ(p.ValueToString(), "0.1");
    // The text keeps six significant digits, so 1234567 does not survive a round trip through it.
    for (auto [v, text] : std::initializer_list<std::pair<float, const char*>>{{0.5f, "0.5"},
                                                                               {100, "100"},
                                                                               {45.6f, "45.6"},
                                                                               {1.0f / 3, "0.333333"},
                                                                               {1234567, "1.23457e+06"},
                                                                               {1e-05f, "1e-05"}}) {
        p.SetValue(v);
        EXPECT_EQ(p.ValueToString(), text);
    }
    EXPECT_TRUE(p.ValueFromString(" 2.5x"));
    EXPECT_EQ(p.GetValue(), 2.5f);
    // The comma ends the number, leaving 1.
    EXPECT_TRUE(p.ValueFromString("1,5"));
    EXPECT_EQ(p.GetValue(), 1.0f);
    EXPECT_TRUE(p.ValueFromString("-3e2"));
    EXPECT_EQ(p.GetValue(), -300.0f);
    // Infinity and NaN are refused as words, and so is 1e39, which exceeds the largest float of
    // about 3.4e38.
    for (const char* bad : {"", "x", "inf", "nan", "-inf", "1e39", "NaN"}) {
        EXPECT_FALSE(p.ValueFromString(bad)) << bad;
        EXPECT_EQ(p.GetValue(), -300.0f);
    }
}

TEST(ParameterNumberText, ClassicLocaleWhateverTheGlobalLocale)
{
    // A global locale with a decimal comma must not change the text forms.
    std::locale old;
    // std::locale throws when the system does not have the named locale. The fallback facet
    // supplies the same kind of punctuation, so the test does not depend on the machine.
    try {
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::exception&) {
        struct comma : std::numpunct<char> {
            char do_decimal_point() const override { return ','; }
            std::string do_grouping() const override { return "\3"; }
            char do_thousands_sep() const override { return '.'; }
        };
        // The locale owns the facet and deletes it with its last copy.
        std::locale::global(std::locale(std::locale::classic(), new comma));
    }
    float target = 0;
    ParameterFloat p(&target, 0, "T::F", 0, 1e7f, 1234.5f);
    const std::string text = p.ValueToString();
    int ti = 0;
    ParameterInt i(&ti, 0, "T::I", 0, 10000000, 1234567);
    const std::string itext = i.ValueToString();
    const bool read = p.ValueFromString("2.25");
    // The global locale is shared by the whole process, so it is put back before the checks, which
    // only look at results gathered earlier.
    std::locale::global(old);
    EXPECT_EQ(text, "1234.5");
    EXPECT_EQ(itext, "1234567");
    EXPECT_TRUE(read);
    EXPECT_EQ(p.GetValue(), 2.25f);
}
