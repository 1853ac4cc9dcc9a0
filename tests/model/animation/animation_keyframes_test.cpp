// Keyframes, their curves and the animation store, against the formulas of the curves.
#include "core/parameter_types.h"
#include "model/animation/animation_manager.h"

#include <gtest/gtest.h>

#include <QPixmap>

#include <cmath>
#include <memory>
#include <thread>

namespace {

// Test shorthand for a key. An empty handle list means "keep what the constructor set", which is a
// copy of the values, so a key with truly empty handles has to be built by hand.
Keyframe key(int frame, std::vector<float> values, std::vector<float> in = {}, std::vector<float> out = {})
{
    Keyframe k(frame, values);
    if (!in.empty())
        k.in_handles = in;
    if (!out.empty())
        k.out_handles = out;
    return k;
}

// A float parameter with its own storage, on [lo, hi].
struct FloatParam {
    explicit FloatParam(float lo = 0.0f, float hi = 100.0f, float value = 0.0f)
        : p(std::make_unique<ParameterFloat>(&target, 64, "mass", lo, hi, value))
    {
    }
    // Declared before p because p is built with its address: target is initialised first, so its
    // 0.0f cannot overwrite a value that the parameter stores while it is constructed.
    float target = 0.0f;
    std::unique_ptr<ParameterFloat> p;
};

// The two-component counterpart of FloatParam, for the code paths that treat a position as one
// value. Here too the storage comes before the parameter that points to it.
struct PosParam {
    Coord2d<float> target;
    std::unique_ptr<ParameterCoord2f> p =
        std::make_unique<ParameterCoord2f>(&target, 63, "pos", Coord2d<float>(0.0f, 0.0f));
};

// Counts the cache's notices (the store's change list).
struct Notices {
    explicit Notices(AnimationManager& store)
    {
        // The callback captures this, so the counter has to stay alive for as long as the store
        // may send notices.
        store.changedCallbacks.Add(kAnyThread, [this]() { ++count; });
    }
    int count = 0;
};

// Fills frames first .. last of the cache so that invalidation shows which frames went.
void fill_cache(AnimationManager& store, int first, int last)
{
    // The tests look at which frames are present, not at the picture, so one small pixmap serves
    // for the whole run.
    QPixmap pixmap(2, 2);
    for (int f = first; f <= last; ++f)
        store.frameCache.SetFrame(f, pixmap, store.frameCache.GetTargetIterations());
}

// Lists the frames of first .. last, both included, that the cache does not hold, in ascending
// order. A frame that was never filled counts as missing too, so call fill_cache over the same
// span first.
std::vector<int> missing_frames(const AnimationManager& store, int first, int last)
{
    std::vector<int> gone;
    const QList<int> stored = store.frameCache.Frames();
    for (int f = first; f <= last; ++f)
        if (!stored.contains(f))
            gone.push_back(f);
    return gone;
}

// Both ends are included: range(0, 19) has 20 entries. With a > b the result is empty.
std::vector<int> range(int a, int b)
{
    std::vector<int> v;
    for (int i = a; i <= b; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST(Keyframe, ConstructionComparisonScaleAndOffset)
{
    const Keyframe a(3, {0.5f});
    // Without explicit handles both start equal to the value, which makes the curve leave and
    // enter the key flat.
    EXPECT_EQ(a.in_handles, std::vector<float>{0.5f});
    EXPECT_EQ(a.out_handles, std::vector<float>{0.5f});
    EXPECT_FALSE(a.manual_handles);
    EXPECT_EQ(Keyframe(1, {}), Keyframe(1, {}));

    Keyframe manual = a;
    manual.manual_handles = true;
    EXPECT_NE(a, manual);
    EXPECT_NE(Keyframe(1, {1.0f}), Keyframe(1, {1.0f, 2.0f}));
    Keyframe tiny = a;
    // One representable step away from 0.5 is already a difference, so the comparison has no
    // tolerance.
    tiny.out_handles[0] = std::nextafter(0.5f, 1.0f);
    EXPECT_NE(a, tiny);
    // Zeros of opposite sign are equal although their bits differ, so keys must not be compared or
    // hashed as raw bytes on the assumption that it gives the same answer.
    EXPECT_EQ(Keyframe(1, {0.0f}), Keyframe(1, {-0.0f}));

    struct Case {
        float factor;
        std::vector<float> values, in, out;
    };
    const Case cases[] = {
        {2.0f, {6, 8}, {4, 6}, {8, 10}},
        {0.0f, {0, 0}, {0, 0}, {0, 0}},
        {-1.0f, {-3, -4}, {-2, -3}, {-4, -5}},
    };
    // Scale multiplies the values and both handle lists, component by component, and leaves the
    // frame alone. A negative factor does not swap the handles: with -1 the in handle {2, 3}
    // becomes {-2, -3} and stays the in handle.
    for (const Case& c : cases) {
        Keyframe k = key(7, {3, 4}, {2, 3}, {4, 5});
        k.Scale(c.factor);
        EXPECT_EQ(k.values, c.values) << c.factor;
        EXPECT_EQ(k.in_handles, c.in) << c.factor;
        EXPECT_EQ(k.out_handles, c.out) << c.factor;
        EXPECT_EQ(k.frame, 7);
    }
    Keyframe k = key(7, {3, 4}, {2, 3}, {4, 5});
    // Only component 1 moves, and its handles move with it: value 4 to 14, in 3 to 13, out 5 to
    // 15. The distance from value to handle, and so the shape at the key, is kept.
    k.Offset(1, 10.0f);
    EXPECT_EQ(k.values, (std::vector<float>{3, 14}));
    EXPECT_EQ(k.in_handles, (std::vector<float>{2, 13}));
    EXPECT_EQ(k.out_handles, (std::vector<float>{4, 15}));
    k.Offset(5, 1.0f); // past the components: a damaged caller cannot write out of bounds
    EXPECT_EQ(k.values, (std::vector<float>{3, 14}));
}

TEST(KeyframeCurves, AutomaticHandlesFollowTheFormulas)
{
    AnimationManager store;
    struct Case {
        const char* what;
        std::vector<float> prev, value, next;
        std::vector<float> in, out;
    };
    // One component: 0.45 of the shorter neighbouring step, flat at extremes. Two: along next - prev,
    // weighted by the shares of the distances.
    const Case cases[] = {
        {"rising", {0}, {10}, {30}, {5.5f}, {14.5f}},
        {"peak", {0}, {10}, {0}, {10}, {10}},
        {"plateau", {10}, {10}, {20}, {10}, {10}},
        {"falling", {30}, {10}, {0}, {14.5f}, {5.5f}},
        {"2d line",
         {0, 0},
         {3, 4},
         {6, 8},
         {3 - 6 * 0.225f, 4 - 8 * 0.225f},
         {3 + 6 * 0.225f, 4 + 8 * 0.225f}},
        {"2d same point", {3, 4}, {3, 4}, {3, 4}, {3, 4}, {3, 4}},
        {"2d next on key", {0, 0}, {3, 4}, {3, 4}, {3 - 3 * 0.45f, 4 - 4 * 0.45f}, {3, 4}},
    };
    // Rising: the steps are 10 and 20, the shorter gives 0.45 * 10 = 4.5, hence 5.5 and 14.5. The
    // 2d line has distances 5 and 5, so each side gets half of 0.45 along (6, 8), which puts the
    // in handle at (1.65, 2.2). With next on the key the shares are 1 and 0, so the out handle
    // stays on the value. With three equal points both distances are zero, and the shares must not
    // become a division by zero.
    for (const Case& c : cases) {
        const Keyframe prev(0, c.prev);
        Keyframe k(10, c.value);
        const Keyframe next(20, c.next);
        // Writes the handles into k itself and leaves its values alone. The result says whether a
        // handle changed.
        store.ComputeAutoHandles(prev, k, next);
        ASSERT_EQ(k.in_handles.size(), c.in.size()) << c.what;
        for (std::size_t i = 0; i < c.in.size(); ++i) {
            EXPECT_FLOAT_EQ(k.in_handles[i], c.in[i]) << c.what << " in " << i;
            EXPECT_FLOAT_EQ(k.out_handles[i], c.out[i]) << c.what << " out " << i;
        }
        EXPECT_EQ(k.values, c.value) << c.what;
        EXPECT_FALSE(store.ComputeAutoHandles(prev, k, next)) << c.what << ": a second pass changes nothing";
    }
    Keyframe k(10, {10});
    // The handles start at the value 10 and move to 5.5 and 14.5, so this first pass has to report
    // a change.
    EXPECT_TRUE(store.ComputeAutoHandles(Keyframe(0, {0}), k, Keyframe(20, {30})));
}

TEST(KeyframeCurves, InterpolationAndValueAtFrame)
{
    AnimationManager store;
    const Keyframe a(0, {0});
    const Keyframe b(10, {10});
    struct Case {
        int frame;
        float expected;
    };
    // Flat handles: s^3*0 + 3ts^2*0 + 3st^2*10 + t^3*10.
    for (const Case& c : {Case{5, 5.0f}, Case{2, 1.04f}, Case{8, 8.96f}}) {
        // Frame 2 is t = 0.2: 3 * 0.8 * 0.04 * 10 + 0.008 * 10 = 0.96 + 0.08 = 1.04. A null range
        // map means that no snapping takes place.
        const auto v = store.Interpolate(nullptr, a, b, c.frame);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NEAR(v[0], c.expected, 1e-5f) << c.frame;
    }
    // The out handle of the first key and the in handle of the second shape a segment. Put through
    // the formula, 100 and 40 would give about 53.5 at frame 3, so equal values have to be caught
    // before the curve is evaluated.
    const auto flat = store.Interpolate(nullptr, key(0, {5}, {-100}, {100}), key(10, {5}, {40}, {-40}), 3);
    EXPECT_EQ(flat, std::vector<float>{5.0f}) << "equal keys give a constant segment whatever the handles";

    RangeMapLinear identity(0.0f, 100.0f, 0.0f, 100.0f);
    const auto snapped = store.Interpolate(&identity, Keyframe(0, {0.4f}), Keyframe(10, {10.6f}), 5);
    EXPECT_FLOAT_EQ(snapped[0], 5.5f) << "control points are snapped to whole control steps";

    AnimationManager::Keys keys;
    keys.insert(10, std::make_shared<Keyframe>(10, std::vector<float>{1.25f}));
    keys.insert(20, std::make_shared<Keyframe>(20, std::vector<float>{3.0f}));
    // No keys means no value at all, which callers must tell apart from a value of zero.
    EXPECT_FALSE(store.ValueAtFrame({}, 5, nullptr).has_value());
    // Before the first key and after the last one the value is held, not extrapolated.
    EXPECT_EQ(*store.ValueAtFrame(keys, 5, nullptr), std::vector<float>{1.25f});
    EXPECT_EQ(*store.ValueAtFrame(keys, 25, nullptr), std::vector<float>{3.0f});
    // The map would snap 1.25 to a whole step, so a frame that has a key must return the stored
    // value without going through the interpolation.
    EXPECT_EQ(*store.ValueAtFrame(keys, 10, &identity), std::vector<float>{1.25f})
        << "a key's own value is exact";
    // Halfway between flat keys the curve gives the mean: (1.25 + 3) / 2 = 2.125.
    EXPECT_NEAR((*store.ValueAtFrame(keys, 15, nullptr))[0], 2.125f, 1e-6f);
}

TEST(AnimationStore, FreshStateAndSettingKeys)
{
    AnimationManager store;
    EXPECT_EQ(store.currentFrame, 1);
    EXPECT_EQ(store.min, 1);
    EXPECT_EQ(store.max, 100);
    EXPECT_EQ(store.totalMin, 1);
    EXPECT_EQ(store.totalMax, 200);
    EXPECT_FLOAT_EQ(store.tight, 0.45f);
    EXPECT_TRUE(store.autoKeyFrame && store.allFields);
    EXPECT_FALSE(store.renderMode || store.finalRender || store.looping || store.seamlessLoop);

    FloatParam mass;
    fill_cache(store, 0, 30);
    ASSERT_TRUE(store.SetKeyframe(mass.p.get(), Keyframe(10, {5}), true));
    // A lone key drops its own frame and the one before it. Other frames stay cached, though the
    // parameter now holds one value throughout.
    EXPECT_EQ(missing_frames(store, 0, 30), (std::vector<int>{9, 10}));
    // With no neighbours there is no slope to follow, so the handles stay on the value.
    EXPECT_EQ(store.GetKeyframe(mass.p.get(), 10)->in_handles, std::vector<float>{5});

    // Setting over a manual key keeps its flag and moves its handles with the value.
    Keyframe manual = key(10, {2}, {1}, {4});
    manual.manual_handles = true;
    FloatParam other;
    store.SetKeyframe(other.p.get(), manual, false);
    // Held across the next call to prove that the store puts a new key in place instead of editing
    // the one it has handed out.
    const auto before = store.GetKeyframe(other.p.get(), 10);
    // The value goes from 2 to 3, so the stored handles 1 and 4 shift by the same 1 to 2 and 5.
    // The handles -50 and 50 passed in are ignored, and so is the new key's cleared manual flag.
    store.SetKeyframe(other.p.get(), key(10, {3}, {-50}, {50}), false);
    const auto after = store.GetKeyframe(other.p.get(), 10);
    EXPECT_EQ(after->values, std::vector<float>{3});
    EXPECT_EQ(after->in_handles, std::vector<float>{2});
    EXPECT_EQ(after->out_handles, std::vector<float>{5});
    EXPECT_TRUE(after->manual_handles);
    EXPECT_EQ(before->values, std::vector<float>{2}) << "a key handed out earlier keeps its content";
}

TEST(AnimationStore, SettingAMiddleKeyRecomputesOnlyItAndInvalidatesItsSpan)
{
    AnimationManager store;
    FloatParam mass;
    store.SetKeyframe(mass.p.get(), Keyframe(0, {0}), false);
    store.SetKeyframe(mass.p.get(), Keyframe(20, {0}), false);
    fill_cache(store, -5, 30);
    // Created after the cache is filled, so that filling it adds nothing to the count.
    Notices notices(store);
    store.SetKeyframe(mass.p.get(), Keyframe(10, {10}), true);
    // The span runs from the previous key up to the frame before the next one. Frame 20 keeps its
    // picture because its own key fixes its value.
    EXPECT_EQ(missing_frames(store, -5, 30), range(0, 19));
    // Twenty frames went, yet listeners hear of it once.
    EXPECT_EQ(notices.count, 1);
    // The neighbours are end keys and keep flat handles, although the curve now climbs to 10
    // between them.
    EXPECT_EQ(store.GetKeyframe(mass.p.get(), 0)->out_handles, std::vector<float>{0});
    EXPECT_EQ(store.GetKeyframe(mass.p.get(), 20)->in_handles, std::vector<float>{0});

    store.SetKeyframe(mass.p.get(), Keyframe(10, {11}), false);
    EXPECT_EQ(notices.count, 1) << "no invalidation, no notice";
}

TEST(AnimationStore, RemovingKeysReportsTheRunToInvalidate)
{
    struct Case {
        const char* what;
        std::vector<int> frames;
        int remove;
        FrameRun run;
    };
    // A run is a first frame and a length: {10, 20} means frames 10 to 29. Removal also changes
    // the handles of the neighbours, so the run reaches one segment beyond them. Without 30 in 10
    // .. 50, keys 20 and 40 bend differently, which touches 10 .. 49. When the last key goes, its
    // own frame is included: {10, 21} ends at 30.
    const Case cases[] = {
        {"only key", {10}, 10, {10, 1}},
        {"first of two", {10, 30}, 10, {10, 20}},
        {"first of three", {10, 30, 50}, 10, {10, 40}},
        {"last of two", {10, 30}, 30, {10, 21}},
        {"last of three", {10, 30, 50}, 50, {10, 41}},
        {"middle of three", {10, 30, 50}, 30, {10, 40}},
        {"middle of five", {10, 20, 30, 40, 50}, 30, {10, 40}},
        {"not a key", {10, 30}, 20, {0, 0}},
    };
    for (const Case& c : cases) {
        AnimationManager store;
        FloatParam mass;
        float v = 0.0f;
        // The values rise by 3 from key to key, so no segment is constant.
        for (int f : c.frames)
            store.SetKeyframe(mass.p.get(), Keyframe(f, {v += 3.0f}), false);
        EXPECT_EQ(store.RemoveKeyframe(mass.p.get(), c.remove), c.run) << c.what;
    }
    AnimationManager store;
    FloatParam mass;
    EXPECT_EQ(store.RemoveKeyframe(mass.p.get(), 4), (FrameRun{0, 0}));
    for (int f : {10, 20, 30})
        store.SetKeyframe(mass.p.get(), Keyframe(f, {float(f)}), false);
    // Set again now that it has neighbours on both sides: its out handle becomes 20 + 0.45 * 10 =
    // 24.5. Otherwise it would still be flat from the time it was the last key, and the check
    // below would prove nothing.
    store.SetKeyframe(mass.p.get(), Keyframe(20, {20}), false);
    store.RemoveKeyframe(mass.p.get(), 10);
    const auto first = store.GetKeyframe(mass.p.get(), 20);
    EXPECT_EQ(first->out_handles, first->values) << "the new first key gets a flat outgoing handle";
}

TEST(AnimationStore, SeamlessLoopNeedsLoopingAndEqualEnds)
{
    AnimationManager store;
    FloatParam mass;
    store.looping = true;
    // SetKeyframe refreshes seamlessLoop itself, so looping is switched on before the keys go in.
    store.SetKeyframe(mass.p.get(), Keyframe(1, {0}), false);
    store.SetKeyframe(mass.p.get(), Keyframe(10, {5}), false);
    store.SetKeyframe(mass.p.get(), Keyframe(20, {0}), false);
    EXPECT_TRUE(store.seamlessLoop);
    store.SetKeyframe(mass.p.get(), Keyframe(20, {1}), false);
    EXPECT_FALSE(store.seamlessLoop);
    // Makes the ends equal again, so that the flag can now fall only because of looping.
    store.SetKeyframe(mass.p.get(), Keyframe(20, {0}), false);
    store.looping = false;
    // Writing the plain field looping updates nothing else, hence the explicit call.
    store.UpdateSeamlessLoop();
    EXPECT_FALSE(store.seamlessLoop);
}

TEST(AnimationStore, FrameQueries)
{
    struct Case {
        const char* what;
        std::vector<int> frames;
        int current;
        // Results are limited to min .. max: a last key at 150 answers 100. Previous and next wrap
        // around among the keys in range, and stay on the current frame if there are none. Nearest
        // is the current frame between keys, the closest end key outside them, and 0 if no
        // animated frame is in range.
        int first, last, prev, next, nearest;
        // Depends on the current frame as well: keys 30 and 60 count at frame 1 but not at frame
        // 80, which is past both.
        bool inRange;
    };
    // min 1, max 100 throughout.
    const Case cases[] = {
        {"two keys, one past max", {10, 150}, 50, 10, 100, 10, 10, 50, true},
        {"three keys at the middle", {10, 40, 70}, 40, 10, 70, 10, 70, 40, true},
        {"next wraps", {10, 40, 70}, 70, 10, 70, 40, 10, 70, true},
        {"previous wraps", {10, 40, 70}, 10, 10, 70, 70, 40, 10, true},
        {"keys out of range", {150, 200}, 50, 150, 100, 50, 50, 0, false},
        {"segment crosses the range", {-5, 150}, 50, 1, 100, 50, 50, 50, true},
        {"before the keys", {30, 60}, 1, 30, 60, 60, 30, 30, true},
        {"after the keys", {30, 60}, 80, 30, 60, 60, 30, 60, false},
    };
    for (const Case& c : cases) {
        AnimationManager store;
        FloatParam mass;
        for (int f : c.frames)
            store.SetKeyframe(mass.p.get(), Keyframe(f, {float(f)}), false);
        store.currentFrame = c.current;
        EXPECT_EQ(store.GetFirstKeyframeFrame(-1), c.first) << c.what;
        EXPECT_EQ(store.GetLastKeyframeFrame(), c.last) << c.what;
        EXPECT_EQ(store.GetPrevKeyframeFrame(mass.p.get()), c.prev) << c.what;
        EXPECT_EQ(store.GetNextKeyframeFrame(mass.p.get()), c.next) << c.what;
        EXPECT_EQ(store.GetNearestAnimatedFrame(), c.nearest) << c.what;
        EXPECT_EQ(store.HasKeyframesInRange(), c.inRange) << c.what;
    }
    AnimationManager empty;
    // 0 lies below the default min of 1, so it can stand for "no keys".
    EXPECT_EQ(empty.GetFirstKeyframeFrame(-1), 0);
    EXPECT_EQ(empty.GetLastKeyframeFrame(), 0);
    EXPECT_FALSE(empty.HasKeyframesInRange());

    // Outside the keyed span the cache answers with the first or last keyed frame.
    AnimationManager store;
    FloatParam mass;
    store.SetKeyframe(mass.p.get(), Keyframe(10, {0}), false);
    store.SetKeyframe(mass.p.get(), Keyframe(60, {1}), false);
    // The two pixmaps differ in width, which tells below which cached frame came back.
    QPixmap ten(3, 1);
    QPixmap sixty(6, 1);
    store.frameCache.SetFrame(10, ten, 5000);
    store.frameCache.SetFrame(60, sixty, 5000);
    store.currentFrame = 80;
    EXPECT_EQ(store.GetCachedCurrentFrame().width(), 6);
    store.currentFrame = 5;
    EXPECT_EQ(store.GetCachedCurrentFrame().width(), 3);
    // The argument is a lower bound and wins over the key at 10. The -1 used above falls back on
    // min, which is why a first key at -5 answers 1.
    EXPECT_EQ(store.GetFirstKeyframeFrame(20), 20);
}

TEST(AnimationStore, ApplyingValuesByKind)
{
    AnimationManager store;
    FloatParam mass(0.0f, 100.0f, 0.0f);
    store.SetKeyframe(mass.p.get(), Keyframe(0, {0}), false);
    store.SetKeyframe(mass.p.get(), Keyframe(10, {10}), false);
    store.currentFrame = 5;
    EXPECT_TRUE(store.ApplyCurrentFrame());
    EXPECT_FLOAT_EQ(mass.p->GetValue(), 5.0f);
    // The result reports a change of value, so a second call on the same frame returns false.
    EXPECT_FALSE(store.ApplyCurrentFrame());
    EXPECT_FALSE(store.DiffersFromFrame(5));
    EXPECT_TRUE(store.DiffersFromFrame(8));

    struct IntCase {
        float value;
        int expected;
    };
    // Halves round away from zero, in both directions. Truncation or rounding to even would give 2
    // for 2.5, and rounding up would give 3 for 2.4.
    for (const IntCase& c : {IntCase{2.5f, 3}, IntCase{-2.5f, -3}, IntCase{2.4f, 2}}) {
        AnimationManager s;
        int target = 0;
        ParameterInt count(&target, 1, "count", -10, 10, 0);
        s.SetKeyframe(&count, Keyframe(1, {c.value}), false);
        s.ApplyCurrentFrame();
        EXPECT_EQ(count.GetValue(), c.expected) << c.value;
    }

    AnimationManager clamped;
    FloatParam unit(0.0f, 1.0f, 0.0f);
    // A value outside the parameter's range is accepted as a key; the limit applies when it is
    // written. The comparison uses the unlimited 5 against the stored 1, so this key reports a
    // difference at every pass.
    clamped.SetKeyframe(unit.p.get(), Keyframe(1, {5}), false);
    EXPECT_TRUE(clamped.ApplyCurrentFrame());
    EXPECT_FLOAT_EQ(unit.p->GetValue(), 1.0f);
    EXPECT_TRUE(clamped.ApplyCurrentFrame()) << "the stored value never equals the animated one";
    EXPECT_TRUE(clamped.DiffersFromFrame(1));

    AnimationManager moving;
    PosParam pos;
    // x already has its animated value and y does not, so a difference in one component must be
    // enough to write. Set before the callback is added, so that it is not counted.
    pos.p->SetValue(Coord2d<float>(1, 2));
    int told = 0;
    pos.p->AddCallback(kAnyThread, [&](Parameter*) { ++told; });
    moving.SetKeyframe(pos.p.get(), Keyframe(1, {1, 3}), false);
    moving.ApplyCurrentFrame();
    EXPECT_EQ(pos.p->GetValue().x, 1.0f);
    EXPECT_EQ(pos.p->GetValue().y, 3.0f);
    // The position is written as a whole, with one notice, not one per component.
    EXPECT_EQ(told, 1);

    AnimationManager flags;
    bool flag = false;
    ParameterBool on(&flag, 2, "on", false);
    EXPECT_FALSE(flags.SetKeyframe(&on, Keyframe(1, {1}), false)) << "a switch is never animated";
}

TEST(AnimationStore, ResettingHandlesLeavesEveryKeyAutomatic)
{
    AnimationManager store;
    FloatParam mass;
    Keyframe k0(0, {0});
    Keyframe k1 = key(10, {10}, {0}, {30});
    k1.manual_handles = true;
    Keyframe k2(20, {30});
    store.SetKeyframe(mass.p.get(), k0, false);
    store.SetKeyframe(mass.p.get(), k2, false);
    // Goes in last, between two existing keys, and still keeps its handles 0 and 30, because a
    // manual key is not recomputed.
    store.SetKeyframe(mass.p.get(), k1, false);
    ASSERT_TRUE(store.GetKeyframe(mass.p.get(), 10)->manual_handles);
    // ResetHandles also applies the current frame; standing on the key makes the expected value
    // exactly 10, whatever the handles are.
    store.currentFrame = 10;
    store.ResetHandles(mass.p.get());
    const auto middle = store.GetKeyframe(mass.p.get(), 10);
    EXPECT_FALSE(middle->manual_handles);
    // The steps are 10 and 20, so both handles lie 0.45 * 10 = 4.5 from the value.
    EXPECT_FLOAT_EQ(middle->in_handles[0], 5.5f);
    EXPECT_FLOAT_EQ(middle->out_handles[0], 14.5f);
    EXPECT_FLOAT_EQ(mass.p->GetValue(), 10.0f) << "the current frame is applied";
}

// A deleted owner's parameter must never be touched again: scrubbing afterwards reads and writes only live
// parameters (AddressSanitizer reports any read of the freed one).
TEST(AnimationStore, ScrubbingAfterTheParameterDiedTouchesNothing)
{
    AnimationManager store;
    // On the heap, so that it can be destroyed while the store still has its keys.
    auto mass = std::make_unique<FloatParam>();
    FloatParam kept;
    store.SetKeyframe(mass->p.get(), Keyframe(1, {1}), false);
    store.SetKeyframe(mass->p.get(), Keyframe(9, {9}), false);
    store.SetKeyframe(kept.p.get(), Keyframe(1, {2}), false);
    store.SetKeyframe(kept.p.get(), Keyframe(9, {4}), false);
    mass.reset(); // deleted without telling the store
    for (int f = 1; f <= 9; ++f) {
        store.currentFrame = f;
        store.ApplyCurrentFrame();
        // Comparing reads the parameters just as applying does, so both calls have to skip the
        // deleted one.
        store.DiffersFromFrame(f + 1);
    }
    EXPECT_EQ(store.AnimatedParameters(), QList<Parameter*>{kept.p.get()});
    // The loop ends on frame 9, where the surviving parameter has a key of value 4.
    EXPECT_FLOAT_EQ(kept.p->GetValue(), 4.0f);

    store.RemoveParameter(kept.p.get());
    EXPECT_TRUE(store.AnimatedParameters().isEmpty());
    EXPECT_EQ(store.GetLastKeyframeFrame(), 0);
}

TEST(AnimationStore, KeysWhoseShapeDoesNotFitTheParameterAreRefused)
{
    AnimationManager store;
    PosParam pos;
    FloatParam mass;
    // Gives the position a key to lose, so that a refusal which damages stored keys shows up.
    store.SetKeyframe(pos.p.get(), Keyframe(5, {1, 2}), false);
    struct Case {
        const char* what;
        Parameter* parameter;
        Keyframe key;
    };
    Keyframe ragged(6, {1, 2});
    // Two values but one in handle: the sizes of the handle lists must match as well, since
    // interpolation reads them by component.
    ragged.in_handles = {1};
    const Case cases[] = {
        {"one value for a position", pos.p.get(), Keyframe(6, {1})},
        {"three values for a position", pos.p.get(), Keyframe(6, {1, 2, 3})},
        {"two values for a number", mass.p.get(), Keyframe(6, {1, 2})},
        {"no values", mass.p.get(), Keyframe(6, {})},
        {"handles shorter than the values", pos.p.get(), ragged},
        {"frame past the limit", mass.p.get(), Keyframe(AnimationManager::kFrameLimit + 1, {1})},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(store.SetKeyframe(c.parameter, c.key, true)) << c.what;
    EXPECT_EQ(store.GetKeys(pos.p.get()).size(), 1) << "the keys already stored stay";
    // A refused first key leaves the parameter without keys.
    EXPECT_TRUE(store.GetKeys(mass.p.get()).isEmpty());
}

TEST(AnimationStore, EveryThreadReachesTheOneStore)
{
    // Each thread writes its own element and is joined before the reads, so no lock is needed. An
    // instance per thread would show up as different addresses.
    AnimationManager* seen[2] = {nullptr, nullptr};
    std::thread a([&]() { seen[0] = &AnimationManager::Instance(); });
    std::thread b([&]() { seen[1] = &AnimationManager::Instance(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &AnimationManager::Instance());
}
