// The tool manager's selection side between the GUI thread, where panels and keys select tools and
// change the brush size, and a real painter thread that switches tools on layer changes and reads the
// brush parameters every pass. Also run under ThreadSanitizer (tests/tsan).

#include "painter_test_support.h"

#include "model/brushes/brush_eraser.h"
#include "model/brushes/brush_simple.h"
#include "model/brushes/tool_manager.h"
#include "support/thread_test_support.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// The working size a brush draws with, read through a member pointer its subclasses may take.
struct WorkingSize : BrushAquarelle {
    static float BrushAquarelle::*Member() { return &WorkingSize::mSize; }
};

} // namespace

// A layer change in the painter thread gives a vector layer the Vorle brush and the earlier tool back
// after it; the GUI thread reads and selects tools meanwhile, as the panels do. The painter runs no
// passes while the GUI thread selects: both would read the settings file, whose sharing inside Qt
// ThreadSanitizer cannot see.
TEST(PainterToolThreads, LayerKindSwitchesAndPanelSelectionsShareTheSelection)
{
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(200, 150));
    ToolManager* tools = rig.painter->GetToolManager();
    LayerManager* layers = rig.painter->GetLayerManager();
    int vectorId = -1;
    ASSERT_TRUE(rig.Run([&] {
        rig.painter->StopPeriodicUpdate();
        Layer* layer = layers->CreateNewLayer(LayerType::EDITABLE, ColorA<unsigned char>(0, 0, 0, 0));
        layers->AddLayer(layer, layers->GetLayerCount());
        vectorId = layer->GetId();
        layers->SetCurrentLayerByIndex(0, true);
    }));
    ASSERT_TRUE(test_support::wait_until(
        [&] { return tools->mSelectedToolId == ToolId::AQUARELLE_PAINT_WATERCOLOR; }));
    // The activation reaches the painter through its events buffer, taken by its next passes.
    auto active = [&] {
        ToolId::Enum id = ToolId::NONE;
        rig.Run([&] {
            rig.painter->MainLoop();
            rig.painter->MainLoop();
            id = tools->mActiveToolId;
        });
        return id;
    };
    const ToolId::Enum panelChoices[] = {ToolId::AQUARELLE_WET, ToolId::AQUARELLE_PAINT_WATERCOLOR};
    for (const ToolId::Enum chosen : panelChoices) {
        SCOPED_TRACE(int(chosen));
        tools->SelectBrush(chosen);
        rig.painter->ExecuteInPainterThread([=] { layers->SetCurrentLayerById(vectorId, true); }, "");
        ASSERT_TRUE(test_support::wait_until([&] { return tools->mSelectedToolId == ToolId::VORLE; }));
        EXPECT_EQ(active(), ToolId::VORLE);
        rig.painter->ExecuteInPainterThread([=] { layers->SetCurrentLayerByIndex(0, true); }, "");
        ASSERT_TRUE(test_support::wait_until([&] { return tools->mSelectedToolId == chosen; }));
        EXPECT_EQ(active(), chosen);
    }
}

// The size keys change the live size while the painter thread takes the brush's parameters into its
// working values every pass; each pass sees a size the keys set.
TEST(PainterToolThreads, SizeKeysReachTheBrushThePainterDrawsWith)
{
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(200, 150));
    rig.ApplyWatercolorPreset(10.0f);
    ToolManager* tools = rig.painter->GetToolManager();
    ASSERT_TRUE(test_support::wait_until(
        [&] { return tools->mSelectedToolId == ToolId::AQUARELLE_PAINT_WATERCOLOR; }));
    auto sizes = [&] {
        std::pair<float, float> s;
        rig.Run([&] {
            auto* brush = static_cast<BrushAquarelle*>(tools->GetBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR));
            s = {brush->GetSizeParameter()->GetValue(), brush->*WorkingSize::Member()};
        });
        return s;
    };
    float last = sizes().first;
    for (int i = 0; i < 6; ++i) {
        tools->IncreaseBrushSize();
        ASSERT_TRUE(rig.WaitPasses(1));
    }
    ASSERT_TRUE(rig.WaitPasses(2));
    const auto grown = sizes();
    EXPECT_GT(grown.first, last);
    EXPECT_FLOAT_EQ(grown.second, grown.first) << "the painter took the keys' size";
    last = grown.first;
    for (int i = 0; i < 3; ++i) {
        tools->DecreaseBrushSize();
        tools->ChangeBrushSize(0.5f);
        ASSERT_TRUE(rig.WaitPasses(1));
    }
    ASSERT_TRUE(rig.WaitPasses(2));
    const auto shrunk = sizes();
    EXPECT_LT(shrunk.first, last);
    EXPECT_FLOAT_EQ(shrunk.second, shrunk.first);
}

// The size keys pressed in the painter thread (the tool keys) and in the GUI thread at the same time: the
// size each press stores under the brush's lock is the size it tells, so the value last told, which the
// panel's slider shows, is the size the brush holds and draws with. Told after the lock from the value
// read there, a press told another press's size, and the record of what was told fell behind the size.
TEST(PainterToolThreads, SizeKeysInBothThreadsTellTheSizeTheBrushHolds)
{
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(200, 150));
    rig.ApplyWatercolorPreset(10.0f);
    ToolManager* tools = rig.painter->GetToolManager();
    ASSERT_TRUE(test_support::wait_until(
        [&] { return tools->mSelectedToolId == ToolId::AQUARELLE_PAINT_WATERCOLOR; }));
    auto* brush = static_cast<BrushAquarelle*>(tools->GetBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    ParameterFloat* size = brush->GetSizeParameter();
    NamedMutex* lock = brush->GetParametersLock();
    ASSERT_TRUE(size && lock);
    // An observer told in the thread that pressed, as the tool options' own are; it reads the size under
    // the brush's lock, as the painter does.
    float told = -1.0f;
    int tellings = 0;
    auto observer = size->AddTypedCallback(kAnyThread, [&](ParameterFloat* p) {
        std::lock_guard<NamedMutex> held(*lock);
        told = p->GetValue();
        ++tellings;
    });
    constexpr int kRounds = 400;
    std::atomic<bool> go{false}, done{false};
    rig.painter->ExecuteInPainterThread(
        [&] {
            while (!go.load())
                QThread::yieldCurrentThread();
            for (int i = 0; i < kRounds; ++i) {
                brush->IncreaseSize();
                brush->ChangeSize(0.5f);
                brush->DecreaseSize();
            }
            done.store(true);
        },
        "size keys");
    go.store(true);
    for (int i = 0; i < kRounds; ++i) {
        brush->DecreaseSize();
        brush->IncreaseSize();
        brush->ChangeSize(-0.5f);
    }
    ASSERT_TRUE(test_support::wait_until("the painter thread's size keys", [&] { return done.load(); }));
    float held = 0.0f, lastTold = 0.0f, recorded = 0.0f;
    int count = 0;
    {
        std::lock_guard<NamedMutex> locked(*lock);
        held = size->GetValue();
        lastTold = size->GetValueOnChange();
        recorded = told;
        count = tellings;
    }
    size->GetTypedCallbacks().Remove(observer.lock());
    EXPECT_GT(count, 0);
    EXPECT_FLOAT_EQ(lastTold, held) << "the size last told is not the size the brush holds";
    EXPECT_FLOAT_EQ(recorded, held) << "the observer was last told another size";
}

// The round-dab brushes' size keys, pressed in the GUI thread while the thread that draws takes the
// parameters into the brush's fields, as the painter does every pass; the radius the brush draws with
// follows the keys.
TEST(PainterToolThreads, DabBrushSizeKeysReachTheRadiusTheBrushDrawsWith)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Brush>()> make;
        // The stored size and the radius the brush draws with.
        std::function<std::pair<float, float>(Brush&)> read;
    };
    const Case cases[] = {
        {"simple", [] { return std::make_unique<BrushSimple>(nullptr, 64, 64, nullptr); },
         [](Brush& b) {
             auto& s = static_cast<BrushSimple&>(b);
             return std::make_pair(s.GetParameters().GetFloat(BrushSimpleParameterIds::SIZE)->GetValue(),
                                   s.GetEffectiveRadius());
         }},
        {"eraser", [] { return std::make_unique<BrushEraser>(nullptr, 64, 64); },
         [](Brush& b) {
             auto& e = static_cast<BrushEraser&>(b);
             return std::make_pair(e.GetParameters().GetFloat(BrushEraserParameterIds::SIZE)->GetValue(),
                                   e.GetEffectiveRadius());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::Worker drawing;
        std::unique_ptr<Brush> brush = c.make();
        auto pass = [&] {
            exec_in_thread(
                &drawing.thread, [&] { brush->UpdateParameterTargets(); }, false, "pass");
        };
        auto sizes = [&] {
            std::pair<float, float> s;
            std::atomic<bool> done{false};
            exec_in_thread(
                &drawing.thread,
                [&] {
                    brush->UpdateParameterTargets();
                    s = c.read(*brush);
                    done = true;
                },
                false, "read");
            EXPECT_TRUE(test_support::wait_until([&] { return done.load(); }));
            return s;
        };
        const auto start = sizes();
        for (int i = 0; i < 20; ++i) {
            pass();
            brush->IncreaseSize();
        }
        const auto grown = sizes();
        EXPECT_GT(grown.first, start.first);
        EXPECT_FLOAT_EQ(grown.second, grown.first) << "the drawing thread took the keys' size";
        for (int i = 0; i < 10; ++i) {
            pass();
            brush->DecreaseSize();
        }
        const auto shrunk = sizes();
        EXPECT_LT(shrunk.first, grown.first);
        EXPECT_FLOAT_EQ(shrunk.second, shrunk.first);
    }
}

// The tool keys and hold keys choose tools in the painter thread while the panels choose in the GUI
// thread: each choice is whole (the chosen tool's brush, the cursor's brush and the tool the painter
// activates agree), and a hold key's release leaves no temporary tool behind. The painter runs no passes
// meanwhile (they read the settings file, whose sharing inside Qt ThreadSanitizer cannot see); their
// activations wait in the events buffer and are taken afterwards, in order.
TEST(PainterToolThreads, HoldKeysAndPanelsChooseToolsAtTheSameTime)
{
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(200, 150));
    ToolManager* tools = rig.painter->GetToolManager();
    ASSERT_TRUE(rig.Run([&] { rig.painter->StopPeriodicUpdate(); }));
    ASSERT_TRUE(test_support::wait_until(
        [&] { return tools->mSelectedToolId == ToolId::AQUARELLE_PAINT_WATERCOLOR; }));
    constexpr int kRounds = 300;
    std::atomic<bool> held{false};
    rig.painter->ExecuteInPainterThread(
        [&] {
            for (int i = 0; i < kRounds; ++i) {
                tools->SelectBrushTemporarily(ToolId::PICK_COLOR);
                tools->RestoreTemporaryBrush();
                tools->SelectBrush(i % 2 ? ToolId::SIMPLE : ToolId::AQUARELLE_PAINT_INK);
            }
            held = true;
        },
        "");
    int seen = 0;
    const ToolId::Enum panelChoices[] = {ToolId::ERASER, ToolId::AQUARELLE_PAINT_WATERCOLOR,
                                         ToolId::AQUARELLE_ERASER};
    for (int i = 0; i < kRounds; ++i) {
        tools->SelectBrush(panelChoices[i % 3]);
        tools->SelectBrushOrLast(ToolId::NONE);
        // What the cursor reads of the choice.
        seen += tools->mSelectedBrush.load() ? 1 : 0;
    }
    ASSERT_TRUE(test_support::wait_until([&] { return held.load(); })) << "the hold keys did not end";
    EXPECT_GT(seen, 0);
    tools->SelectBrush(ToolId::ERASER);
    ToolId::Enum active = ToolId::NONE;
    ASSERT_TRUE(rig.Run([&] {
        rig.painter->MainLoop();
        rig.painter->MainLoop();
        active = tools->mActiveToolId;
    }));
    EXPECT_FALSE(tools->IsTemporaryToolActive()) << "a hold key's tool stayed";
    EXPECT_EQ(tools->mSelectedToolId.load(), ToolId::ERASER);
    EXPECT_EQ(tools->mSelectedBrush.load(), tools->GetBrush(ToolId::ERASER))
        << "the cursor shows another brush";
    EXPECT_EQ(active, ToolId::ERASER) << "the painter draws with another tool";
    EXPECT_TRUE(ToolId::IsAquarellePaint(tools->mLastBrushId.load()));
}
