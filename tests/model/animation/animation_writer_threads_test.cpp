// The animation's values between the GUI thread, where the keys and the current frame live, and the
// thread that owns the parameters and writes the animated values into them. Also run under
// ThreadSanitizer (tests/tsan).
#include "core/parameter_types.h"
#include "model/animation/animation_manager.h"
#include "support/thread_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

using namespace test_support;

namespace {

struct Mass {
    float target = 0.0f;
    ParameterFloat p{&target, 64, "mass", 0.0f, 100.0f, 0.0f};
};

// The two keys every test animates between.
void set_keys(AnimationManager& store, Mass& mass)
{
    store.SetKeyframe(&mass.p, Keyframe(1, {0}), false);
    store.SetKeyframe(&mass.p, Keyframe(11, {10}), false);
}

// The value the keys give at the frame, written in this thread by a store without a writer.
float animated_at(int frame)
{
    AnimationManager store;
    Mass mass;
    set_keys(store, mass);
    store.currentFrame = frame;
    store.ApplyCurrentFrame();
    return mass.p.GetValue();
}

} // namespace

// Frame changes from the GUI thread while a real worker writes each frame's value: the GUI thread never
// reads the value the worker writes, and the last frame's value is the one left.
TEST(AnimationWriterThreads, FrameChangesWhileTheOwnerWritesTheValues)
{
    Worker worker;
    AnimationManager store;
    Mass mass;
    set_keys(store, mass);
    store.SetParameterWriter(
        [&](const std::function<void()>& write) { exec_in_thread(&worker.thread, write, false, "write"); });
    int changed = 0;
    for (int i = 0; i < 200; ++i) {
        store.SetCurrentFrame(1 + i % 11);
        changed += store.ApplyCurrentFrame() ? 1 : 0;
    }
    EXPECT_EQ(changed, 200) << "every frame differs from the one before";
    EXPECT_FALSE(store.ApplyCurrentFrame()) << "the same frame again hands over the same values";
    std::atomic<float> left{-1.0f};
    exec_in_thread(
        &worker.thread, [&] { left = mass.p.GetValue(); }, false, "read");
    ASSERT_TRUE(wait_until([&] { return left.load() >= 0.0f; }));
    EXPECT_FLOAT_EQ(left.load(), animated_at(1 + 199 % 11));
    store.SetParameterWriter({});
}

// A write computed before a change of the keys or the frame and run after it leaves the value the change
// stands for: the user's value that auto-keying keyed, none of the removed key's curve, or the later frame's.
TEST(AnimationWriterThreads, AQueuedWriteNeverOverwritesALaterChange)
{
    struct Case {
        const char* name;
        std::function<void(AnimationManager&, Mass&)> change;
        float expected;
    };
    const Case cases[] = {
        {"value set and keyed",
         [](AnimationManager& s, Mass& m) {
             m.p.SetValue(42.0f);
             s.SetKeyframe(&m.p, Keyframe(s.currentFrame, {42.0f}), true);
         },
         42.0f},
        {"the far key removed", [](AnimationManager& s, Mass& m) { s.RemoveKeyframe(&m.p, 11); }, 0.0f},
        {"frame changed and its value applied",
         [](AnimationManager& s, Mass&) {
             s.SetCurrentFrame(9);
             s.ApplyCurrentFrame();
         },
         animated_at(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationManager store;
        Mass mass;
        set_keys(store, mass);
        std::vector<std::function<void()>> queued;
        store.SetParameterWriter([&](const std::function<void()>& write) { queued.push_back(write); });
        store.SetCurrentFrame(6);
        EXPECT_TRUE(store.ApplyCurrentFrame());
        c.change(store, mass);
        // The owner's thread takes its queue in order, after the change.
        for (const auto& write : queued)
            write();
        EXPECT_FLOAT_EQ(mass.p.GetValue(), c.expected);
    }
}

// A change that touches one parameter leaves the queued write of the others as it was, and a key made
// while that write waits records the value the write is to show, not the older one still in the
// parameter.
TEST(AnimationWriterThreads, AQueuedWriteStillReachesWhatNoLaterChangeTouched)
{
    struct Case {
        const char* name;
        std::function<void(AnimationManager&, Mass&, Mass&)> change;
        float expected;      // the changed parameter's value after the write
        float otherExpected; // the untouched one's
    };
    const float frame6 = animated_at(6);
    const Case cases[] = {
        {"one keyed",
         [](AnimationManager& s, Mass& m, Mass&) {
             s.SetKeyframe(&m.p, Keyframe(s.currentFrame, {42.0f}), true);
         },
         42.0f, frame6},
        {"one set by hand",
         [](AnimationManager& s, Mass& m, Mass&) {
             s.WithdrawPendingWrites({&m.p});
             m.p.SetValue(42.0f);
         },
         42.0f, frame6},
        {"the other keyed at its pending value",
         [frame6](AnimationManager& s, Mass&, Mass& o) {
             s.AddKeyframe(&o.p);
             ASSERT_TRUE(s.GetKeyframe(&o.p));
             EXPECT_EQ(s.GetKeyframe(&o.p)->values, std::vector<float>{frame6});
         },
         frame6, frame6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationManager store;
        Mass mass, other;
        set_keys(store, mass);
        set_keys(store, other);
        std::vector<std::function<void()>> queued;
        store.SetParameterWriter([&](const std::function<void()>& write) { queued.push_back(write); });
        store.SetCurrentFrame(6);
        EXPECT_TRUE(store.ApplyCurrentFrame());
        c.change(store, mass, other);
        for (const auto& write : queued)
            write();
        EXPECT_FLOAT_EQ(mass.p.GetValue(), c.expected);
        EXPECT_FLOAT_EQ(other.p.GetValue(), c.otherExpected);
    }
}

// What a frame asks to run after its values (a cached frame withdraws the render their writes request)
// runs in the job that writes them, once, after them: also when that job was queued for an earlier
// frame, whose values the later frame's replaced; a later frame that asks nothing cancels it.
TEST(AnimationWriterThreads, AFramesFollowUpRunsOnceRightAfterItsValues)
{
    AnimationManager store;
    Mass mass;
    set_keys(store, mass);
    std::vector<std::function<void()>> queued;
    store.SetParameterWriter([&](const std::function<void()>& write) { queued.push_back(write); });
    std::vector<float> seen;
    const auto followUp = [&] { seen.push_back(mass.p.GetValue()); };

    store.SetCurrentFrame(3);
    store.ApplyCurrentFrame();
    store.SetCurrentFrame(6);
    store.ApplyCurrentFrame(followUp);
    ASSERT_EQ(queued.size(), 2u);
    queued[0]();
    EXPECT_EQ(seen, std::vector<float>{animated_at(6)}) << "the first job wrote frame 6 and followed it up";
    queued[1]();
    EXPECT_EQ(seen.size(), 1u) << "the second job has nothing left to write or follow up";

    queued.clear();
    seen.clear();
    store.SetCurrentFrame(8);
    store.ApplyCurrentFrame(followUp);
    store.SetCurrentFrame(9);
    store.ApplyCurrentFrame();
    for (const auto& write : queued)
        write();
    EXPECT_TRUE(seen.empty()) << "frame 9 replaced frame 8's values and asked nothing";
    EXPECT_FLOAT_EQ(mass.p.GetValue(), animated_at(9));

    // No writer: right after the values, here.
    store.SetParameterWriter({});
    store.SetCurrentFrame(4);
    store.ApplyCurrentFrame(followUp);
    EXPECT_EQ(seen, std::vector<float>{animated_at(4)});
}
