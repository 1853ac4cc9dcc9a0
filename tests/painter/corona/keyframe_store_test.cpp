/*
 * Drives a keyframe store through its work: keys are set per parameter and frame, read back, and
 * applied at the current frame along Bezier curves. The last argument of SetKeyframe says whether
 * the key's own handles count; if not, the store works them out or carries the old ones along. A
 * separate test covers the palette record of the corona fields, which either builds a ramp from
 * one colour or copies a gradient.
 */
#include "painter/corona/keyframe_store.h"

#include "core/parameter_types.h"
#include "painter/corona/corona_fields_paint_params.h"

#include <gtest/gtest.h>

#include <memory>

TEST(SimpleKeyframeStore, ReplacingAKeyKeepsItsHandlesUnlessTheyAreGiven)
{
    Coord2d<float> target;
    ParameterCoord2f pos(&target, 63, "pos", Coord2d<float>(0, 0));
    SimpleKeyframeStore store;
    CurveKeyframe key(5, {10, 20});
    key.in_handles = {0, 20};
    key.out_handles = {20, 20};
    key.manual_handles = true;
    store.SetKeyframe(&pos, key, true, true);
    // A new value at the same frame: the stored key keeps its flag, its handles move with the value.
    store.SetKeyframe(&pos, CurveKeyframe(5, {13, 24}), true, false);
    // The value moves from (10, 20) to (13, 24), that is by (3, 4), so the in handle goes from (0,
    // 20) to (3, 24) and the out handle from (20, 20) to (23, 24).
    CurveKeyframe kept = *store.GetKeyframe(&pos, 5);
    EXPECT_TRUE(kept.manual_handles);
    EXPECT_EQ(kept.in_handles, (std::vector<float>{3, 24}));
    EXPECT_EQ(kept.out_handles, (std::vector<float>{23, 24}));
    // Given handles are taken as they are.
    CurveKeyframe given(5, {1, 2});
    store.SetKeyframe(&pos, given, true, true);
    EXPECT_TRUE(*store.GetKeyframe(&pos, 5) == given);
    EXPECT_FALSE(store.GetKeyframe(&pos, 6).has_value());
}

TEST(SimpleKeyframeStore, AutomaticHandlesFollowTheNeighboursAndResetClearsHandSetOnes)
{
    Coord2d<float> target;
    ParameterCoord2f pos(&target, 63, "pos", Coord2d<float>(0, 0));
    SimpleKeyframeStore store;
    store.SetKeyframe(&pos, CurveKeyframe(0, {0, 0}), true, false);
    store.SetKeyframe(&pos, CurveKeyframe(10, {10, 0}), true, false);
    store.SetKeyframe(&pos, CurveKeyframe(20, {20, 10}), true, false);
    const std::vector<CurveKeyframe> keys = store.GetKeyframes(&pos);
    ASSERT_EQ(keys.size(), 3u);
    // The ends are flat; the middle key's tangent is the slope between its neighbours.
    EXPECT_EQ(keys[0].out_handles, keys[0].values);
    // In x the neighbours run from 0 to 20 over 20 frames, a slope of 1, and the next key is 10
    // frames on: the handle lies 10 times the factor beyond the key's value of 10.
    EXPECT_FLOAT_EQ(keys[1].out_handles[0], 10 + 1.0f * 10 * SimpleKeyframeStore::kTangentFactor);
    // In y the slope is (10 - 0) / 20 = 0.5, and the handle before the key goes the other way,
    // hence the minus.
    EXPECT_FLOAT_EQ(keys[1].in_handles[1], 0 - 0.5f * 10 * SimpleKeyframeStore::kTangentFactor);
    CurveKeyframe bent = keys[1];
    bent.manual_handles = true;
    bent.out_handles = {10, 50};
    store.SetKeyframe(&pos, bent, true, true);
    store.ResetHandles(&pos);
    // keys is a copy taken before the bend, so equality means that the handles were worked out
    // afresh from the neighbours.
    EXPECT_TRUE(*store.GetKeyframe(&pos, 10) == keys[1]);
}

TEST(SimpleKeyframeStore, CurrentFrameIsAppliedAlongTheBezierSegments)
{
    Coord2d<float> target;
    ParameterCoord2f pos(&target, 63, "pos", Coord2d<float>(0, 0));
    float massTarget = 0;
    ParameterFloat mass(&massTarget, 64, "mass", -1e6f, 1e6f, -1e12f, 1e12f, 0.0f);
    SimpleKeyframeStore store;
    EXPECT_FALSE(store.ApplyCurrentFrame());
    store.SetKeyframe(&pos, CurveKeyframe(1, {0, 0}), true, false);
    store.SetKeyframe(&pos, CurveKeyframe(11, {100, 40}), true, false);
    // A parameter with a single key holds its value, so mass stays 5 before, at and after frame 1.
    store.SetKeyframe(&mass, CurveKeyframe(1, {5}), true, false);
    struct Case {
        int frame;
        Coord2d<float> expected;
    };
    // Flat handles at both ends: the curve is the smoothstep between the two values.
    const Case cases[] = {{1, {0, 0}}, {6, {50, 20}}, {11, {100, 40}}, {-5, {0, 0}}, {99, {100, 40}}};
    // Frame 6 is halfway between frames 1 and 11: t = 0.5 gives 3 * 0.25 - 2 * 0.125 = 0.5, so
    // half of (100, 40). Frames -5 and 99 lie outside the keys and take the value of the nearest
    // one.
    for (const Case& c : cases) {
        store.SetCurrentFrame(c.frame);
        store.ApplyCurrentFrame();
        EXPECT_FLOAT_EQ(pos.GetValue().x, c.expected.x) << c.frame;
        EXPECT_FLOAT_EQ(pos.GetValue().y, c.expected.y) << c.frame;
        EXPECT_FLOAT_EQ(mass.GetValue(), 5.0f);
    }
    EXPECT_FALSE(store.ApplyCurrentFrame()); // nothing changes a second time
    store.SetLooping(true);
    EXPECT_FALSE(store.IsClosedLoop());
    // Now the first and last key of pos both hold (0, 0), which closes the loop; the lone key of
    // mass does not prevent it.
    store.SetKeyframe(&pos, CurveKeyframe(11, {0, 0}), true, false);
    EXPECT_TRUE(store.IsClosedLoop());
    store.RemoveParameter(&pos);
    store.RemoveParameter(&mass);
    EXPECT_TRUE(store.GetKeyframes(&pos).empty());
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
    // Nine stops from 0.1 to 1.0 in steps of 0.9 / 8 = 0.1125: stop 4, for example, gets 0.1 + 4 *
    // 0.1125 = 0.55.
    const float lightness[] = {0.1f, 0.2125f, 0.325f, 0.4375f, 0.55f, 0.6625f, 0.775f, 0.8875f, 1.0f};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(single.GetGradient().GetStopColor(i).lightnessF(), lightness[i], 0.01) << i;
        EXPECT_EQ(single.GetGradient().IsStopEnabled(i), i % 4 == 0) << i;
    }
    EXPECT_EQ(single.GetGradient().mName, QString("Sunset"));

    CoronaFieldsPaintParams gradient;
    gradient.Init(named, QColor(255, 0, 0), true, 1);
    EXPECT_TRUE(gradient.GetGradient().EqualsIgnoringName(named));
    // In gradient mode the red passed along is not kept.
    EXPECT_FALSE(gradient.GetSingleColor().isValid());

    // Update changes the palette but not whether the record was ever set.
    CoronaFieldsPaintParams updated;
    updated.Update(named, QColor(0, 0, 255), true, 1);
    EXPECT_FALSE(updated.IsSet());
    single.Update(named, QColor(0, 0, 255), true, 1);
    EXPECT_TRUE(single.IsSet());
    EXPECT_TRUE(single.GetGradient().EqualsIgnoringName(named));
}

TEST(SimpleKeyframeStore, KeysOfADestroyedParameterAreDroppedNotWrittenThrough)
{
    SimpleKeyframeStore store;
    Coord2d<float> target;
    auto first = std::make_unique<ParameterCoord2f>(&target, 63, "pos", Coord2d<float>(0, 0));
    store.SetKeyframe(first.get(), CurveKeyframe(1, {4, 5}), true, false);
    store.SetKeyframe(first.get(), CurveKeyframe(9, {8, 5}), true, false);
    first.reset();
    // Often at the very same address: it must not inherit the keys of the one before.
    auto second = std::make_unique<ParameterCoord2f>(&target, 63, "pos", Coord2d<float>(7, 7));
    EXPECT_TRUE(store.GetKeyframes(second.get()).empty());
    EXPECT_FALSE(store.ApplyCurrentFrame());
    // The 7 is the second parameter's own default, not a value from the old keys, which held 4 and
    // 8.
    EXPECT_EQ(second->GetValue().x, 7.0f);
}
