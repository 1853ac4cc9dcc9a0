#include "model/animation/animation_keyframe_store.h"

#include "core/parameter_types.h"
#include "model/animation/animation_manager.h"
#include "model/corona/corona_fields.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>

// The corona keys live in the animation store itself: what the archive or an editor sets is what the
// timeline lists and a render plays.
TEST(AnimationKeyframeStore, TheProgramsKeysAreTheAnimationStoresKeys)
{
    CoronaFields fields;
    Parameter* pos = fields.fields[2].Pos();
    keyframe_store().SetKeyframe(pos, CurveKeyframe(4, {10, 20}), true, false);
    const AnimationManager::Keys keys = AnimationManager::Instance().GetKeys(pos);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.first()->values, (std::vector<float>{10, 20}));
    EXPECT_TRUE(AnimationManager::Instance().AnimatedParameters().contains(pos));
    keyframe_store().RemoveParameter(pos);
    EXPECT_TRUE(AnimationManager::Instance().GetKeys(pos).isEmpty());
}

// The contract the curve editor relies on, through the animation store: a replaced key keeps its flag
// and moves its handles, given handles are taken whole, a key that does not fit the parameter is refused
// without touching the stored one.
TEST(AnimationKeyframeStore, ReplacingKeepsHandlesUnlessGivenAndRefusesBadKeys)
{
    AnimationManager manager;
    AnimationKeyframeStore store(manager);
    Coord2d<float> target;
    ParameterCoord2f pos(&target, 63, "pos", Coord2d<float>(0, 0));
    CurveKeyframe key(5, {10, 20});
    key.in_handles = {0, 20};
    key.out_handles = {20, 20};
    key.manual_handles = true;
    store.SetKeyframe(&pos, key, true, true);
    store.SetKeyframe(&pos, CurveKeyframe(5, {13, 24}), true, false);
    CurveKeyframe kept = *store.GetKeyframe(&pos, 5);
    EXPECT_TRUE(kept.manual_handles);
    EXPECT_EQ(kept.in_handles, (std::vector<float>{3, 24}));
    EXPECT_EQ(kept.out_handles, (std::vector<float>{23, 24}));
    const CurveKeyframe given(5, {1, 2});
    store.SetKeyframe(&pos, given, true, true);
    EXPECT_TRUE(*store.GetKeyframe(&pos, 5) == given);
    // Three components on a position: refused, the stored key stays.
    store.SetKeyframe(&pos, CurveKeyframe(5, {7, 8, 9}), true, true);
    EXPECT_TRUE(*store.GetKeyframe(&pos, 5) == given);

    store.SetKeyframe(&pos, CurveKeyframe(1, {0, 0}), true, false);
    manager.SetCurrentFrame(3);
    EXPECT_EQ(store.GetCurrentFrame(), 3);
    EXPECT_TRUE(store.ApplyCurrentFrame());
    EXPECT_GT(pos.GetValue().x, 0.0f);
    EXPECT_LT(pos.GetValue().x, 1.0f);
    store.RemoveKeyframe(&pos, 1);
    EXPECT_EQ(store.GetKeyframes(&pos).size(), 1u);
}

// Automatic handles of a position key lie along the chord between its neighbours, each side scaled by the
// tightness and by its share of the distance; the ends are flat, and a reset gives hand-set handles up.
TEST(AnimationKeyframeStore, AutomaticHandlesFollowTheNeighboursAndResetClearsHandSetOnes)
{
    AnimationManager manager;
    AnimationKeyframeStore store(manager);
    Coord2d<float> target;
    ParameterCoord2f pos(&target, 63, "pos", Coord2d<float>(0, 0));
    store.SetKeyframe(&pos, CurveKeyframe(0, {0, 0}), true, false);
    store.SetKeyframe(&pos, CurveKeyframe(10, {10, 0}), true, false);
    store.SetKeyframe(&pos, CurveKeyframe(20, {20, 10}), true, false);
    const std::vector<CurveKeyframe> keys = store.GetKeyframes(&pos);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].out_handles, keys[0].values);
    EXPECT_EQ(keys[2].in_handles, keys[2].values);
    // Chord (20, 10); 10 to the previous key, sqrt(200) to the next.
    const float dPrev = 10.0f;
    const float dNext = std::sqrt(200.0f);
    const float wIn = manager.tight * dPrev / (dPrev + dNext);
    const float wOut = manager.tight * dNext / (dPrev + dNext);
    EXPECT_FLOAT_EQ(keys[1].in_handles[0], 10 - 20 * wIn);
    EXPECT_FLOAT_EQ(keys[1].in_handles[1], 0 - 10 * wIn);
    EXPECT_FLOAT_EQ(keys[1].out_handles[0], 10 + 20 * wOut);
    EXPECT_FLOAT_EQ(keys[1].out_handles[1], 0 + 10 * wOut);
    EXPECT_FALSE(keys[1].manual_handles);
    CurveKeyframe bent = keys[1];
    bent.manual_handles = true;
    bent.out_handles = {10, 50};
    store.SetKeyframe(&pos, bent, true, true);
    EXPECT_EQ(store.GetKeyframe(&pos, 10)->out_handles, (std::vector<float>{10, 50}));
    store.ResetHandles(&pos);
    EXPECT_TRUE(*store.GetKeyframe(&pos, 10) == keys[1]);
}

TEST(AnimationKeyframeStore, CurrentFrameIsAppliedAlongTheBezierSegments)
{
    AnimationManager manager;
    AnimationKeyframeStore store(manager);
    Coord2d<float> target;
    ParameterCoord2f pos(&target, 63, "pos", Coord2d<float>(0, 0));
    float massTarget = 0;
    ParameterFloat mass(&massTarget, 64, "mass", -1e6f, 1e6f, -1e12f, 1e12f, 0.0f);
    EXPECT_FALSE(store.ApplyCurrentFrame());
    store.SetKeyframe(&pos, CurveKeyframe(1, {0, 0}), true, false);
    store.SetKeyframe(&pos, CurveKeyframe(11, {100, 40}), true, false);
    store.SetKeyframe(&mass, CurveKeyframe(1, {5}), true, false);
    struct Case {
        int frame;
        Coord2d<float> expected;
    };
    // Flat handles at both ends: the curve is the smoothstep between the two values; before the first
    // key and after the last the ends hold.
    const Case cases[] = {{1, {0, 0}}, {6, {50, 20}}, {11, {100, 40}}, {-5, {0, 0}}, {99, {100, 40}}};
    for (const Case& c : cases) {
        manager.SetCurrentFrame(c.frame);
        store.ApplyCurrentFrame();
        EXPECT_FLOAT_EQ(pos.GetValue().x, c.expected.x) << c.frame;
        EXPECT_FLOAT_EQ(pos.GetValue().y, c.expected.y) << c.frame;
        EXPECT_FLOAT_EQ(mass.GetValue(), 5.0f);
    }
    EXPECT_FALSE(store.ApplyCurrentFrame()); // nothing changes a second time
    manager.looping = true;
    EXPECT_FALSE(store.IsClosedLoop());
    store.SetKeyframe(&pos, CurveKeyframe(11, {0, 0}), true, false);
    EXPECT_TRUE(store.IsClosedLoop());
    store.RemoveParameter(&pos);
    store.RemoveParameter(&mass);
    EXPECT_TRUE(store.GetKeyframes(&pos).empty());
    EXPECT_TRUE(manager.AnimatedParameters().isEmpty());
}

TEST(AnimationKeyframeStore, KeysOfADestroyedParameterAreDroppedNotWrittenThrough)
{
    AnimationManager manager;
    AnimationKeyframeStore store(manager);
    Coord2d<float> target;
    auto first = std::make_unique<ParameterCoord2f>(&target, 63, "pos", Coord2d<float>(0, 0));
    store.SetKeyframe(first.get(), CurveKeyframe(1, {4, 5}), true, false);
    store.SetKeyframe(first.get(), CurveKeyframe(9, {8, 5}), true, false);
    first.reset();
    // Often at the very same address: it must not inherit the keys of the one before.
    auto second = std::make_unique<ParameterCoord2f>(&target, 63, "pos", Coord2d<float>(7, 7));
    EXPECT_TRUE(store.GetKeyframes(second.get()).empty());
    EXPECT_FALSE(store.ApplyCurrentFrame());
    EXPECT_EQ(second->GetValue().x, 7.0f);
    EXPECT_EQ(second->GetValue().y, 7.0f);
}

namespace {

// Does what a loader does in the painter thread: clears a parameter's keys and stores new ones, noting
// whether each store call reached the manager in the GUI thread.
class LoaderThread : public QThread {
public:
    LoaderThread(AnimationKeyframeStore& store, Parameter* p) : mStore(store), mParameter(p) {}
    std::atomic<int> keysSeen{-1};

protected:
    void run() override
    {
        for (const CurveKeyframe& k : mStore.GetKeyframes(mParameter))
            mStore.RemoveKeyframe(mParameter, k.frame);
        for (int f = 1; f <= 20; ++f)
            mStore.SetKeyframe(mParameter, CurveKeyframe(f, {float(f)}), true, false);
        keysSeen = int(mStore.GetKeyframes(mParameter).size());
    }

private:
    AnimationKeyframeStore& mStore;
    Parameter* mParameter;
};

} // namespace

// Keys written from another thread run in the GUI thread while the writer waits: the GUI thread keeps
// reading the store all along, and the writer sees its own keys when its calls return.
TEST(AnimationKeyframeStore, KeysFromAnotherThreadAreStoredInTheGuiThread)
{
    AnimationManager manager;
    AnimationKeyframeStore store(manager);
    float target = 0;
    ParameterFloat mass(&target, 64, "mass", 0.0f, 100.0f, 0.0f);
    manager.SetKeyframe(&mass, Keyframe(50, {3.0f}), true);
    int ranInGui = 0;
    int ranElsewhere = 0;
    store.SetForeignRunner([&](const std::function<void()>& work) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&, work] {
                (QThread::currentThread() == QCoreApplication::instance()->thread() ? ranInGui
                                                                                    : ranElsewhere)++;
                work();
            },
            Qt::BlockingQueuedConnection);
    });
    LoaderThread loader(store, &mass);
    loader.start();
    QElapsedTimer clock;
    clock.start();
    while (!loader.isFinished() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The GUI thread's own reads interleave with the loader's calls.
        (void)manager.GetKeys(&mass).size();
    }
    ASSERT_TRUE(loader.wait(1000));
    EXPECT_EQ(loader.keysSeen.load(), 20);
    EXPECT_EQ(manager.GetKeys(&mass).size(), 20);
    EXPECT_FALSE(manager.GetKeyframe(&mass, 50));
    EXPECT_EQ(ranElsewhere, 0);
    EXPECT_GT(ranInGui, 20);

    // Without a runner the call is queued to the GUI thread in the same way.
    store.SetForeignRunner({});
    LoaderThread again(store, &mass);
    again.start();
    ASSERT_TRUE(
        test_support::wait_until("the second loader thread to end", [&] { return again.isFinished(); }));
    EXPECT_EQ(again.keysSeen.load(), 20);
}
