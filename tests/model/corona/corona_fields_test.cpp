/*
 * Checks the data model of the corona effect: one field's values, the set of twelve fields with
 * its order and shared settings, and the palette record used for painting. Parameters and plain
 * members are separate stores: a setter changes the parameter, and UpdateTargetVars() writes it
 * into members such as mass or count, so several tests call it before reading a member or
 * reordering. The order array stays a permutation of 0 to 11 whose leading entries, as many as the
 * count, are active; the parked rest still takes part in scaling, copying and comparison.
 * Subscribers stay with the object they were added to, which callback counters confirm.
 */
#include "model/corona/corona_fields.h"

#include "core/random_generator.h"
#include "model/animation/animation_keyframe_store.h"
#include "model/animation/animation_manager.h"
#include "model/animation/keyframe_store.h"
#include "model/corona/corona_fields_paint_params.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Ids = CoronaFieldsParameterIds;
using BrushIds = CoronaBrushParameterIds;

std::vector<int> order_of(const CoronaFields& f)
{
    // Takes all 12 entries, not just the active ones, so comparisons also cover the parked tail of
    // the list.
    return std::vector<int>(f.order, f.order + 12);
}

// Counts notifications of one parameter list.
struct NotifyCount {
    explicit NotifyCount(Parameter* p)
    {
        // The callback holds the address of this object, so the counter must stay in place,
        // neither copied nor moved, for as long as p may notify.
        p->AddCallback(kAnyThread, [this](Parameter*) { ++calls; });
    }
    int calls = 0;
};

} // namespace

TEST(CoronaField, DefaultPrintsZerosAndSelfAssignmentIsSilent)
{
    CoronaField field;
    std::ostringstream text;
    text << field;
    EXPECT_EQ(text.str(), "[x:0 y:0 m:0 z:0 l:0]");

    // A value other than the default makes the check meaningful: an assignment that reset and
    // rewrote the mass would be heard as a change.
    field.Mass()->SetValueOutClamped(7.0f);
    NotifyCount mass(field.Mass());
    CoronaField& same = field;
    field = same;
    // Zero also shows that subscribing without the third argument makes no initial call, since
    // calls is initialised before the constructor body subscribes.
    EXPECT_EQ(mass.calls, 0);
}

TEST(CoronaField, ParameterAndMemberAreSeparateUntilWritten)
{
    CoronaField field;
    field.Mass()->SetValueOutClamped(5.0f);
    // The setter reached only the parameter, so the member still has its initial 0 until
    // UpdateTargetVars() runs.
    EXPECT_EQ(field.mass, 0.0f);
    field.UpdateTargetVars();
    EXPECT_EQ(field.mass, 5.0f);

    // Equality looks at parameters only.
    CoronaField other;
    other.Mass()->SetValueOutClamped(5.0f);
    EXPECT_TRUE(field == other);
    // Here field.mass is 5 after its update while other.mass is still 0, yet the two compare
    // equal.
    EXPECT_NE(field.mass, other.mass);
}

TEST(CoronaField, CopyCarriesValuesAndMembersButNoSubscribers)
{
    CoronaField source;
    int heard = 0;
    source.GetParameters().AddCallback(
        kAnyThread, [&](Parameter*) { ++heard; }, false);
    source.Pos()->SetValue(Coord2d<float>(3.0f, 4.0f));
    source.DistZ()->SetValueOutClamped(-20.0f);
    // Each setter call gives one notification through the parameter list, so two edits count as
    // two.
    EXPECT_EQ(heard, 2);
    source.UpdateTargetVars();

    CoronaField copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.pos, Coord2d<float>(3.0f, 4.0f));
    EXPECT_EQ(copy.dist_z, -20.0f);
    copy.Mass()->SetValueOutClamped(9.0f);
    copy.Pos()->SetValue(Coord2d<float>(1.0f, 1.0f));
    // Editing the copy leaves the count at 2: the source's callback did not travel with the
    // values.
    EXPECT_EQ(heard, 2);
    // The copy is bound to its own members.
    copy.UpdateTargetVars();
    // The update put (1, 1) into the copy's own position. Had the copied parameters kept pointing
    // at the source's members, source.pos would have been overwritten here.
    EXPECT_EQ(source.pos, Coord2d<float>(3.0f, 4.0f));
}

TEST(CoronaField, LengthsClampAndMapAlongTheSquareRoot)
{
    CoronaField field;
    field.Mass()->SetValueOutClamped(2e12f);
    // The upper limit is 1e12, and 999999995904 is the nearest value a float can hold, so exact
    // comparison works.
    EXPECT_EQ(field.Mass()->GetValue(), 999999995904.0f);
    field.DistLength()->SetValueOutClamped(-5.0f);
    // A length has no negative range, unlike mass and z distance, so -5 ends at the lower limit 0.
    EXPECT_EQ(field.DistLength()->GetValue(), 0.0f);

    struct Case {
        float value;
        float control;
    };
    // The control value is the square root of the size with the sign kept: -2500 shows as -50, and
    // writing -50 back gives -(50 * 50) = -2500.
    for (const Case& c :
         {Case{1000000.0f, 1000.0f}, Case{-2500.0f, -50.0f}, Case{0.0f, 0.0f}, Case{100.0f, 10.0f}}) {
        field.Mass()->SetValueOutClamped(c.value);
        EXPECT_NEAR(field.Mass()->GetValueOut(), c.control, 1e-3) << c.value;
        field.Mass()->SetValueOut(c.control);
        // The tolerance grows with the value because float precision is relative: about 10 for
        // 1000000. The added 1e-3 keeps it above zero for the case 0.
        EXPECT_NEAR(field.Mass()->GetValue(), c.value, std::fabs(c.value) * 1e-5 + 1e-3) << c.control;
    }
}

TEST(CoronaField, RandomizeWithScaleZeroSitsAtTheCentre)
{
    RandomGenerator random(7);
    for (int index : {0, 1, 5}) {
        CoronaField field;
        EXPECT_EQ(field.Randomize(801, 600, 3, 0.0f, index, random), 0.0f);
        // Half of the odd width 801 comes out as the whole number 400, not 400.5.
        EXPECT_EQ(field.Pos()->GetValue(), Coord2d<float>(400.0f, 300.0f));
        EXPECT_EQ(field.DistZ()->GetValue(), 0.0f);
        EXPECT_EQ(field.DistLength()->GetValue(), 0.0f);
    }
}

TEST(CoronaField, RandomizeKeepsEachVariantsRanges)
{
    const float scale = 1.5f;
    const float s2 = scale * scale;
    // Collected over all draws, since a single draw may have either sign. Variants 8 and 9 supply
    // 2 * 40 * 3 = 240 draws, of which at least one must be negative.
    bool negativeZ = false;
    RandomGenerator random(12345);
    for (int variant = 0; variant < 10; ++variant) {
        for (int round = 0; round < 40; ++round) {
            for (int index : {0, 1, 2}) {
                CoronaField field;
                const float mass = field.Randomize(1000, 800, variant, scale, index, random);
                EXPECT_EQ(mass, field.Mass()->GetValue());
                // Members are written too.
                EXPECT_EQ(field.mass, mass);
                const Coord2d<float> p = field.Pos()->GetValue();
                // Offsets from the centre grow linearly with the scale: at 1.5 the limit is 480
                // across and 240 down. The extra 0.5 leaves room for rounding to whole positions.
                EXPECT_LE(std::fabs(p.x - 500.0f), 320.0f * scale + 0.5f);
                EXPECT_LE(std::fabs(p.y - 400.0f), 160.0f * scale + 0.5f);
                // The second field is never given a negative mass, whichever variant is drawn.
                if (index == 1) {
                    EXPECT_GE(mass, 0.0f) << variant;
                }
                const float z = field.DistZ()->GetValue();
                const float l = field.DistLength()->GetValue();
                // Distances grow with the square of the scale. At 1.5 the factor is 2.25, so
                // variants 5 to 7 start at 2250, while variants 0 to 4 keep the length at 1125 or
                // less and z at 0 or more.
                if (variant >= 5 && variant <= 7) {
                    EXPECT_GE(z, std::round(1000.0f * s2)) << variant;
                    EXPECT_GE(l, std::round(1000.0f * s2)) << variant;
                } else if (variant < 5) {
                    EXPECT_GE(z, 0.0f);
                    EXPECT_LE(l, std::round(500.0f * s2));
                }
                negativeZ = negativeZ || (variant >= 8 && z < 0.0f);
            }
        }
    }
    EXPECT_TRUE(negativeZ);
}

TEST(CoronaFields, DefaultsOfANewSet)
{
    CoronaFields f;
    EXPECT_EQ(f.count, 4);
    EXPECT_EQ(f.seed, 0);
    EXPECT_EQ(order_of(f), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_FLOAT_EQ(f.opacity, 0.4f);
    EXPECT_EQ(f.targetIterations, 5000);
    EXPECT_FALSE(f.doTint || f.doGlow || f.doBlur || f.targetIterationsOverride);
    EXPECT_EQ(f.tintDirection, ImageEffectsTintDirection::DOWN);
    EXPECT_EQ(f.tintColor.r, 95);
    EXPECT_EQ(f.tintColor.g, 0);
    EXPECT_EQ(f.tintColor.b, 255);
    EXPECT_EQ(f.tintColor.a, 255);
    EXPECT_FLOAT_EQ(f.glowRadius, 6.0f);
    EXPECT_FLOAT_EQ(f.blurRadius, 6.0f);
    EXPECT_FLOAT_EQ(f.glowStrength, 0.15f);
    EXPECT_FLOAT_EQ(f.tintStrength, 0.2f);
    EXPECT_EQ(f.variationsType, CoronaBrushVariationsType::RANDOM);
    EXPECT_EQ(f.variationsNumber, 50);
    EXPECT_FLOAT_EQ(f.variationsScale, 1.0f);
    EXPECT_EQ(f.waveType, CoronaBrushWaveType::NONE);
    EXPECT_FLOAT_EQ(f.waveLength, 0.08f);
    EXPECT_FLOAT_EQ(f.waveAmplitude, 0.04f);
    EXPECT_EQ(f.GetParameters().Size(), 13u);
    EXPECT_EQ(f.GetBrushParameters().Size(), 6u);
    EXPECT_EQ(f.GetParameters().GetInt(Ids::COUNT)->GetName(), "CoronaFieldsParameterIds::COUNT");
    EXPECT_EQ(f.GetBrushParameters().GetEnum(BrushIds::WAVE_TYPE)->GetName(),
              "CoronaBrushParameterIds::WAVE_TYPE");
    // No placeholders may be left, so each id of the list has a real parameter behind it.
    EXPECT_EQ(f.GetParameters().PlaceholderCount(), 0u);

    // The count is held to 0 to 12, the number of fields that exist, so it can never index past
    // the order array.
    f.CountParameter()->SetValueOutClamped(13);
    EXPECT_EQ(f.GetCountValue(), 12);
    f.CountParameter()->SetValueOutClamped(-1);
    EXPECT_EQ(f.GetCountValue(), 0);
}

TEST(CoronaFields, OrderOperations)
{
    CoronaFields f;
    f.CountParameter()->SetValueOutClamped(3);
    f.UpdateTargetVars();
    f.RemoveFields({0, 2});
    // With three active, removing positions 0 and 2 keeps field 1 in front. The removed fields 0
    // and 2 go directly behind it, in their old order, and become the first parked ones.
    EXPECT_EQ(order_of(f), (std::vector<int>{1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(f.GetCountValue(), 1);

    // A stale selection (positions no longer active, or nonsense) changes nothing.
    const std::vector<int> before = order_of(f);
    // Only position 0 is active now, so position 1 is as invalid as -3 or 40 even though the array
    // has an entry there.
    f.RemoveFields({1, 5, -3, 40});
    EXPECT_EQ(order_of(f), before);
    EXPECT_EQ(f.count, 1);

    CoronaFields g;
    g.CountParameter()->SetValueOutClamped(5);
    g.UpdateTargetVars();
    // The end meant here is that of the active part: with five active, field 1 lands at position 4
    // and not at position 11.
    g.MoveFieldToEnd(1);
    EXPECT_EQ(std::vector<int>(g.order, g.order + 5), (std::vector<int>{0, 2, 3, 4, 1}));
    g.MoveFieldToEnd(4);
    EXPECT_EQ(std::vector<int>(g.order, g.order + 5), (std::vector<int>{0, 2, 3, 4, 1}));

    CoronaFields h;
    h.CountParameter()->SetValueOutClamped(3);
    EXPECT_TRUE(h.SwapFields(2, 2));
    // Three active fields make 2 the last valid position. No UpdateTargetVars() call comes first,
    // so the limit must follow the parameter: the default count of 4 would have let position 3
    // through.
    EXPECT_FALSE(h.SwapFields(0, 3));
    EXPECT_TRUE(h.SwapFields(0, 2));
    EXPECT_EQ(std::vector<int>(h.order, h.order + 3), (std::vector<int>{2, 1, 0}));

    CoronaFields empty;
    empty.CountParameter()->SetValueOutClamped(0);
    int heard = 0;
    empty.AddCallback(
        kAnyThread, [&](int, Parameter*) { ++heard; }, false);
    // With nothing active the call must return before it lowers the count or sends any
    // notification.
    empty.RemoveField(0);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(empty.GetCountValue(), 0);
}

TEST(CoronaFields, ScaleFieldsScalesOrShifts)
{
    CoronaFields f;
    // All twelve fields get values although only four are active by default, so field 11 can stand
    // for the parked ones below.
    for (int i = 0; i < 12; ++i) {
        f.fields[i].Pos()->SetValue(Coord2d<float>(10.0f * i, 20.0f));
        f.fields[i].Mass()->SetValueOutClamped(4.0f);
        f.fields[i].DistZ()->SetValueOutClamped(-8.0f);
        f.fields[i].DistLength()->SetValueOutClamped(100.0f);
    }
    CoronaFields scaled(f);
    scaled.ScaleFields(1000, 800, 2000, 1200, true);
    EXPECT_EQ(scaled.canvasWidth, 2000);
    // The smaller ratio counts: 2000 / 1000 is 2 and 1200 / 800 is 1.5, so (110, 20) becomes (165,
    // 30). Mass and distances take 1.5 squared: 4 * 2.25 = 9, -8 * 2.25 = -18 and 100 * 2.25 =
    // 225.
    EXPECT_EQ(scaled.fields[11].Pos()->GetValue(), Coord2d<float>(165.0f, 30.0f));
    EXPECT_FLOAT_EQ(scaled.fields[11].Mass()->GetValue(), 9.0f);
    EXPECT_FLOAT_EQ(scaled.fields[11].DistZ()->GetValue(), -18.0f);
    EXPECT_FLOAT_EQ(scaled.fields[11].DistLength()->GetValue(), 225.0f);

    CoronaFields shifted(f);
    shifted.ScaleFields(1000, 800, 1200, 800, false);
    // Parked fields move too.
    EXPECT_EQ(shifted.fields[11].Pos()->GetValue(), Coord2d<float>(210.0f, 20.0f));
    EXPECT_FLOAT_EQ(shifted.fields[11].Mass()->GetValue(), 4.0f);

    // Same size, or an old size with no usable ratio: nothing changes, nothing is told.
    for (int oldWidth : {1000, 0}) {
        CoronaFields same(f);
        int heard = 0;
        same.AddCallback(
            kAnyThread, [&](int, Parameter*) { ++heard; }, false);
        same.ScaleFields(oldWidth, oldWidth == 0 ? 0 : 800, 1000, 800, true);
        EXPECT_EQ(heard, 0) << oldWidth;
        EXPECT_TRUE(same.HasSameFields(f)) << oldWidth;
    }
}

TEST(CoronaFields, CentroidOfTheActiveFields)
{
    CoronaFields f;
    f.CountParameter()->SetValueOutClamped(0);
    EXPECT_EQ(f.GetCentroid(), Coord2d<float>(0.0f, 0.0f));
    f.CountParameter()->SetValueOutClamped(2);
    f.FieldAt(0)->Pos()->SetValue(Coord2d<float>(0.0f, 0.0f));
    f.FieldAt(1)->Pos()->SetValue(Coord2d<float>(10.0f, 20.0f));
    // The third field lies far away but is parked, so it must not pull the mean away from (5, 10).
    // An empty set above gives (0, 0) instead of dividing by zero.
    f.FieldAt(2)->Pos()->SetValue(Coord2d<float>(1000.0f, 1000.0f));
    EXPECT_EQ(f.GetCentroid(), Coord2d<float>(5.0f, 10.0f));
}

TEST(CoronaFields, RandomizeKeepsEveryPrefixMeanNonNegative)
{
    for (std::uint32_t seed : {1u, 2u, 99u, 4242u, 777777u}) {
        CoronaFields f;
        f.Randomize(1000, 1000, seed);
        EXPECT_EQ(f.canvasWidth, 1000);
        float sum = 0.0f;
        for (int i = 0; i < 12; ++i) {
            sum += f.fields[i].Mass()->GetValue();
            // The mean is checked for every prefix, parked fields included, so raising the count
            // later never activates a set whose total mass is negative.
            EXPECT_GE(sum / float(i + 1), 0.0f) << seed << " " << i;
        }
        // Same seed, same arrangement.
        CoronaFields again;
        again.Randomize(1000, 1000, seed);
        EXPECT_TRUE(again.HasSameFields(f));
        EXPECT_EQ(f.GetCountValue(), 4);
    }
}

TEST(CoronaFields, CopiesAndComparisons)
{
    CoronaFields source;
    source.Randomize(800, 600, 3);
    int heard = 0;
    source.AddCallback(
        kAnyThread, [&](int, Parameter*) { ++heard; }, false);

    CoronaFields copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_TRUE(copy.HasSameFields(source));
    EXPECT_EQ(copy.canvasWidth, 800);
    // Bound variables of the copy are current at once.
    EXPECT_EQ(copy.fields[0].pos, source.fields[0].Pos()->GetValue());

    // Field 11 is parked under the default count, so this shows that HasSameFields() compares the
    // whole array.
    copy.fields[11].Mass()->SetValueOutClamped(copy.fields[11].Mass()->GetValue() + 1.0f);
    EXPECT_FALSE(copy.HasSameFields(source));
    EXPECT_EQ(heard, 0);

    CoronaFields other(source);
    other.GetParameters().GetInt(Ids::TARGET_ITERATIONS)->SetValueOutClamped(10);
    // HasSameFields() ignores general settings such as the iterations, while the full comparison
    // sees them.
    EXPECT_TRUE(other.HasSameFields(source));
    EXPECT_FALSE(other == source);

    other.seed = 5;
    // Returning the iterations to the default 5000 leaves the seed, a plain member, as the only
    // difference.
    other.GetParameters().GetInt(Ids::TARGET_ITERATIONS)->SetValueOutClamped(5000);
    EXPECT_FALSE(other == source);

    // Field data alone.
    CoronaFields target;
    target.CountParameter()->SetValueOutClamped(2);
    // Only the fields are taken over. The count stays at 2 and the canvas width at 0, and
    // HasSameFields() is true all the same, so it looks at neither.
    target.CopyFieldDataFrom(copy);
    EXPECT_TRUE(target.HasSameFields(copy));
    EXPECT_EQ(target.GetCountValue(), 2);
    EXPECT_EQ(target.canvasWidth, 0);
}

TEST(CoronaFields, ChangeListReportsFieldIndexOrMinusOne)
{
    CoronaFields f;
    std::vector<std::pair<int, int>> heard;
    f.AddCallback(
        kAnyThread, [&](int index, Parameter* p) { heard.emplace_back(index, p->GetId()); }, false);
    f.fields[7].DistZ()->SetValueOutClamped(3.0f);
    f.GetParameters().GetFloat(Ids::GLOW_RADIUS)->SetValueOutClamped(9.0f);
    f.GetBrushParameters().GetFloat(BrushIds::WAVE_LENGTH)->SetValueOutClamped(0.1f);
    // Only two entries for three edits: field changes carry their index, set parameters carry -1,
    // and the wave length is missing because brush parameters do not report through this list.
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{7, Ids::FIELD_DIST_Z}, {-1, Ids::GLOW_RADIUS}}));

    // The first run visits the 13 set parameters and the 48 field parameters.
    int firstRun = 0;
    int fieldRuns = 0;
    f.AddCallback(
        kAnyThread,
        [&](int index, Parameter*) {
            ++firstRun;
            fieldRuns += index >= 0;
        },
        true);
    // Twelve fields with four parameters each give 48, and with the 13 set parameters that makes
    // 61 calls. The six brush parameters are not visited.
    EXPECT_EQ(firstRun, 13 + 48);
    EXPECT_EQ(fieldRuns, 48);
}

TEST(CoronaFields, PrintsActiveFieldsInListOrder)
{
    CoronaFields f;
    f.CountParameter()->SetValueOutClamped(2);
    f.UpdateTargetVars();
    f.fields[1].Pos()->SetValue(Coord2d<float>(1.0f, 2.0f));
    // Brings the field's members into step with the position just set, so both hold (1, 2) when
    // the set is printed.
    f.fields[1].UpdateTargetVars();
    f.SwapFields(0, 1);
    std::ostringstream out;
    out << f;
    // The printed number is the place in the list, not the field's index: after the swap field 1
    // comes out as field#0.
    EXPECT_EQ(out.str(), "field#0: [x:1 y:2 m:0 z:0 l:0]\nfield#1: [x:0 y:0 m:0 z:0 l:0]\n");
}

// The painter thread copies the set for each render pass while the GUI thread reorders it: every copy
// must see a whole permutation.
TEST(CoronaFields, CopiesWhileReorderingSeeWholeOrders)
{
    CoronaFields live;
    live.CountParameter()->SetValueOutClamped(12);
    live.UpdateTargetVars();
    std::atomic<bool> stop{false};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // Must be a full copy taken while the other thread writes. A copy caught halfway
            // through a swap would hold one index twice and lack another.
            CoronaFields snapshot(live);
            std::vector<int> o = order_of(snapshot);
            // Sorting turns any permutation into 0 to 11, so each entry that differs from its
            // index shows a torn copy.
            std::sort(o.begin(), o.end());
            for (int i = 0; i < 12; ++i)
                if (o[i] != i)
                    ++broken;
        }
    });
    for (int round = 0; round < 300; ++round) {
        // The position runs from 0 to 10 and never names the last one, so every move really
        // changes the order.
        live.MoveFieldToEnd(round % 11);
        // Odd rounds swap two different positions, such as 1 and 7 in round 1. In even rounds both
        // are equal, as in round 2 with 2 and 14 % 12 = 2.
        live.SwapFields(round % 12, (round * 7) % 12);
    }
    // The flag has to be raised before the join, or the reader would loop forever.
    stop = true;
    reader.join();
    EXPECT_EQ(broken.load(), 0);
}

// Keys of the fields follow a resize as their values do: positions scaled or shifted, lengths scaled by
// the square.
TEST(CoronaFields, ScaleFieldsTakesTheKeyframesAlong)
{
    AnimationManager animation;
    AnimationKeyframeStore store(animation);
    // Scaling finds the keys through this global pointer, so the store must be set before
    // ScaleFields() and outlive its use.
    set_keyframe_store(&store);
    CoronaFields f;
    Parameter* pos = f.fields[5].Pos();
    Parameter* mass = f.fields[5].Mass();
    store.SetKeyframe(pos, CurveKeyframe(1, {10.0f, 20.0f}), true, true);
    store.SetKeyframe(pos, CurveKeyframe(9, {30.0f, 40.0f}), true, true);
    store.SetKeyframe(mass, CurveKeyframe(1, {100.0f}), true, true);

    f.ScaleFields(1000, 800, 2000, 1200, true);
    // The ratio is 1.5 again, so (30, 40) becomes (45, 60) and the mass key becomes 100 * 2.25 =
    // 225.
    EXPECT_EQ(store.GetKeyframe(pos, 9)->values, (std::vector<float>{45.0f, 60.0f}));
    EXPECT_EQ(store.GetKeyframe(mass, 1)->values, (std::vector<float>{225.0f}));

    f.ScaleFields(2000, 1200, 2200, 1200, false);
    // Key 1 was first scaled from (10, 20) to (15, 30), then shifted by (2200 - 2000) / 2 = 100
    // across.
    EXPECT_EQ(store.GetKeyframe(pos, 1)->values, (std::vector<float>{115.0f, 30.0f}));
    EXPECT_EQ(store.GetKeyframe(mass, 1)->values, (std::vector<float>{225.0f}));
    // Still two keys: none made, none lost.
    EXPECT_EQ(store.GetKeyframes(pos).size(), 2u);
    // The store is a local object; a pointer left behind would dangle for the tests that follow.
    set_keyframe_store(nullptr);
}

TEST(CoronaFieldsPaintParams, InitMakesARampOrKeepsTheGradient)
{
    CoronaFieldsPaintParams fresh;
    EXPECT_FALSE(fresh.IsSet());
    EXPECT_FALSE(fresh.UsesGradient());
    EXPECT_EQ(fresh.GetTargetColor(), 0);
    EXPECT_TRUE(fresh.GetGradient().EqualsIgnoringName(Gradient(QColor(0, 0, 0, 0))));

    Gradient named(QColor(0, 0, 0, 0));
    named.mName = "Sunset";
    named.SetStopColor(3, QColor(1, 2, 3));
    CoronaFieldsPaintParams single;
    single.Init(named, QColor(255, 0, 0), false, 2);
    EXPECT_TRUE(single.IsSet());
    EXPECT_EQ(single.GetTargetColor(), 2);
    // The single colour becomes nine stops of evenly rising lightness from 0.1 to 1.0, a step of
    // 0.9 / 8 = 0.1125. Only stops 0, 4 and 8 are switched on.
    const float lightness[] = {0.1f, 0.2125f, 0.325f, 0.4375f, 0.55f, 0.6625f, 0.775f, 0.8875f, 1.0f};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(single.GetGradient().GetStopColor(i).lightnessF(), lightness[i], 0.01) << i;
        EXPECT_EQ(single.GetGradient().IsStopEnabled(i), i % 4 == 0) << i;
    }
    // The stops are replaced by the ramp, but the name of the gradient passed in survives.
    EXPECT_EQ(single.GetGradient().mName, QString("Sunset"));

    CoronaFieldsPaintParams gradient;
    gradient.Init(named, QColor(255, 0, 0), true, 1);
    EXPECT_TRUE(gradient.GetGradient().EqualsIgnoringName(named));
    // In gradient mode the colour argument is dropped: red was passed, yet the stored single
    // colour is invalid.
    EXPECT_FALSE(gradient.GetSingleColor().isValid());

    // Update changes the palette but not whether the record was ever set.
    CoronaFieldsPaintParams updated;
    updated.Update(named, QColor(0, 0, 255), true, 1);
    // Only Init() marks the record as set, so Update() alone leaves a fresh record unset and an
    // initialised one set.
    EXPECT_FALSE(updated.IsSet());
    single.Update(named, QColor(0, 0, 255), true, 1);
    EXPECT_TRUE(single.IsSet());
    EXPECT_TRUE(single.GetGradient().EqualsIgnoringName(named));
}

// The palette's readable form: the flag, the nine stops in the stroke form's stop format, the target
// colour by name, and no line end at the end.
TEST(CoronaFieldsPaintParams, TextForm)
{
    const struct {
        int target;
        const char* name;
    } cases[] = {{1, "BLACK"}, {2, "WHITE"}, {0, "NONE"}, {3, "NONE"}, {-1, "NONE"}};
    // Only 1 and 2 have names of their own; any other target, negative ones included, prints as
    // NONE.
    for (const auto& c : cases) {
        Gradient gradient(QColor(0, 0, 0, 0));
        gradient.SetStopColor(3, QColor(255, 128, 0, 255));
        gradient.SetStopEnabled(3, true);
        gradient.SetStopColor(0, QColor(0, 0, 0, 0));
        gradient.SetStopEnabled(0, false);
        CoronaFieldsPaintParams params;
        params.Init(gradient, QColor(), true, c.target);
        std::ostringstream out;
        out << params;
        const std::string s = out.str();
        // A search limited to position 0 can match only at the start, so a result of 0 means that
        // the text has this prefix.
        EXPECT_EQ(s.rfind("  use gradient: 1\n  gradient: 0:OFF:(0, 0, 0, 0) ", 0), 0u) << s;
        EXPECT_NE(s.find(" 3:ON:(255, 128, 0, 255) "), std::string::npos) << s;
        const std::string tail = std::string(") \n  target color: ") + c.name;
        // Stops the test on a short text, where the unsigned subtraction in the next step would
        // wrap round and make substr throw.
        ASSERT_GE(s.size(), tail.size());
        EXPECT_EQ(s.substr(s.size() - tail.size()), tail) << c.target;
    }
}
