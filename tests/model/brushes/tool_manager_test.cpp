#include "brush_test_support.h"

#include "core/settings.h"
#include "model/brushes/brush_eraser.h"
#include "model/brushes/brush_simple.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer_bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace brush_test;

namespace {

// A brush that counts what reaches it and how often it is destroyed.
class CountingBrush : public Brush {
public:
    CountingBrush(ToolId::Enum id, const Mouse* mouse, int* deleted)
        : Brush(id, mouse, 10, 10), mDeleted(deleted), mSizeParameter(&mSize, 0, "size", 1, 100, 10)
    {
    }
    ~CountingBrush() override { ++*mDeleted; }
    void UpdateParameterTargets() override {}
    void UpdateInternal(const AffineTransformMapper&) override { ++steps; }
    void MousePress(const Mouse&) override { ++presses; }
    void MouseRelease() override
    {
        Brush::FinishDrawing();
        ++releases;
    }
    void IncreaseSize() override { ++sizeKeys; }
    ParameterFloat* GetSizeParameter() override { return &mSizeParameter; }

    int* mDeleted;
    float mSize = 10;
    ParameterFloat mSizeParameter;
    int steps = 0, presses = 0, releases = 0, sizeKeys = 0;
};

class CountingTool : public Tool {
public:
    CountingTool(ToolId::Enum id, int* deleted) : Tool(id), mDeleted(deleted) {}
    ~CountingTool() override { ++*mDeleted; }
    int* mDeleted;
};

struct ManagerFixture {
    ManagerFixture() : painter(64, 48), image(64, 48), manager(&painter)
    {
        painter.toolManager = &manager;
        for (ToolId::Enum id : {ToolId::ERASER, ToolId::SIMPLE, ToolId::AQUARELLE_PAINT_INK,
                                ToolId::AQUARELLE_WET, ToolId::AQUARELLE_DRY, ToolId::PICK_COLOR}) {
            tools[id] = std::make_unique<CountingBrush>(id, &mouse, &deleted);
            manager.AddTool(id, tools[id].get());
        }
        manager.SetLayerImage(&image);
    }
    CountingBrush& brush(ToolId::Enum id) { return *tools[id]; }

    Mouse mouse;
    TestPainter painter;
    Image image;
    int deleted = 0;
    // The painter owns the tools; the manager only refers to them.
    std::map<ToolId::Enum, std::unique_ptr<CountingBrush>> tools;
    ToolManager manager;
};

} // namespace

TEST(ToolManager, SelectsToolsByIdAndByTextName)
{
    ManagerFixture f;
    f.manager.SelectBrush(ToolId::FromString(QStringLiteral("SIMPLE")));
    EXPECT_EQ(f.manager.mSelectedToolId, ToolId::SIMPLE);
    EXPECT_EQ(f.manager.mSelectedBrush, &f.brush(ToolId::SIMPLE));
    EXPECT_EQ(f.manager.mActiveBrush, &f.brush(ToolId::SIMPLE));
    EXPECT_EQ(f.painter.eventTypes.back(), ToolManager::kSelectToolEventType);

    EXPECT_TRUE(f.manager.MousePress(f.mouse));
    EXPECT_FALSE(f.manager.MousePress(f.mouse)); // still drawing: no restart
    f.manager.Update(AffineTransformMapper());
    f.manager.MouseRelease();
    EXPECT_EQ(f.brush(ToolId::SIMPLE).presses, 1);
    EXPECT_EQ(f.brush(ToolId::SIMPLE).steps, 1);
    EXPECT_EQ(f.brush(ToolId::SIMPLE).releases, 1);

    f.manager.SelectBrush(ToolId::ERASER);
    EXPECT_EQ(f.manager.GetBrush(ToolId::ERASER), f.manager.mActiveBrush);
    EXPECT_EQ(f.manager.GetTool(ToolId::FILL), nullptr);
}

TEST(ToolManager, ActiveSideFollowsOnlyWhenThePainterRunsTheEvent)
{
    ManagerFixture f;
    f.manager.SelectBrush(ToolId::SIMPLE);
    f.painter.queueEvents = true;
    f.manager.SelectBrush(ToolId::ERASER);
    EXPECT_EQ(f.manager.mSelectedBrush, &f.brush(ToolId::ERASER));
    EXPECT_EQ(f.manager.mActiveBrush, &f.brush(ToolId::SIMPLE));
    EXPECT_TRUE(f.manager.MousePress(f.mouse));
    EXPECT_EQ(f.brush(ToolId::SIMPLE).presses, 1);
    // The switch ends the running stroke of the old tool.
    f.painter.RunEvents();
    EXPECT_FALSE(f.brush(ToolId::SIMPLE).IsDrawing());
    EXPECT_EQ(f.manager.mActiveBrush, &f.brush(ToolId::ERASER));
    EXPECT_EQ(f.manager.mActiveToolId, ToolId::ERASER);
}

TEST(ToolManager, SelectingTheSameIdChangesNothing)
{
    ManagerFixture f;
    f.manager.SelectBrush(ToolId::SIMPLE);
    int selected = 0, cursor = 0;
    f.manager.AddToolSelectedCallback(
        kAnyThread, [&](ToolId::Enum) { ++selected; }, false);
    f.manager.AddCursorChangedCallback(
        kAnyThread, [&](ToolId::Enum) { ++cursor; }, false);
    const std::size_t events = f.painter.eventTypes.size();
    f.manager.SelectBrush(ToolId::SIMPLE);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(f.painter.eventTypes.size(), events);
}

TEST(ToolManager, NoneClearsBothSidesAndInputReachesNoBrush)
{
    ManagerFixture f;
    f.manager.SelectBrush(ToolId::SIMPLE);
    f.manager.SelectBrush(ToolId::NONE);
    EXPECT_EQ(f.manager.mSelectedBrush, nullptr);
    EXPECT_EQ(f.manager.mActiveBrush, nullptr);
    EXPECT_FALSE(f.manager.MousePress(f.mouse));
    f.manager.Update(AffineTransformMapper());
    f.manager.MouseRelease();
    f.manager.IncreaseBrushSize();
    EXPECT_EQ(f.brush(ToolId::SIMPLE).steps, 0);
}

TEST(ToolManager, LastBrushAndTemporarySelection)
{
    ManagerFixture f;
    f.manager.SelectBrushOrLast(ToolId::NONE);
    EXPECT_EQ(f.manager.mSelectedToolId, ToolId::AQUARELLE_PAINT_WATERCOLOR);
    f.manager.SelectBrush(ToolId::AQUARELLE_PAINT_INK);
    f.manager.SelectBrush(ToolId::SIMPLE);
    EXPECT_EQ(f.manager.mLastBrushId, ToolId::AQUARELLE_PAINT_INK);

    f.manager.SelectBrushTemporarily(ToolId::PICK_COLOR);
    EXPECT_TRUE(f.manager.IsTemporaryToolActive());
    f.manager.SelectBrushTemporarily(ToolId::ERASER); // does not stack
    EXPECT_EQ(f.manager.mSelectedToolId, ToolId::PICK_COLOR);
    f.manager.RestoreTemporaryBrush();
    EXPECT_EQ(f.manager.mSelectedToolId, ToolId::SIMPLE);
    EXPECT_FALSE(f.manager.IsTemporaryToolActive());
    f.manager.RestoreTemporaryBrush(); // nothing to restore
    EXPECT_EQ(f.manager.mSelectedToolId, ToolId::SIMPLE);
}

// On a layer that takes one tool only (the Vorle brush on a vector layer), "the last paint brush" of a
// colour choice, of a pick with a held key and of the Last Brush key is that tool: a raster brush would
// paint nothing there. Back on another kind the last raster brush is meant again.
TEST(ToolManager, TheLastPaintBrushOnALayerOfOneToolIsThatTool)
{
    ManagerFixture f;
    f.tools[ToolId::VORLE] = std::make_unique<CountingBrush>(ToolId::VORLE, &f.mouse, &f.deleted);
    f.manager.AddTool(ToolId::VORLE, f.tools[ToolId::VORLE].get());
    f.manager.SelectBrush(ToolId::AQUARELLE_PAINT_INK);
    const struct {
        ToolId::Enum own, expected;
    } rows[] = {{ToolId::VORLE, ToolId::VORLE}, {ToolId::NONE, ToolId::AQUARELLE_PAINT_INK}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.own));
        f.manager.SetLayerOwnTool(r.own);
        f.manager.SelectBrush(ToolId::SIMPLE);
        EXPECT_EQ(f.manager.GetPaintBrushId(), r.expected);
        f.manager.SelectBrushOrLast(ToolId::NONE);
        EXPECT_EQ(f.manager.mSelectedToolId, r.expected);
        // A pick with the held key: its release gives the paint brush back.
        f.manager.SelectBrush(ToolId::SIMPLE);
        f.manager.SelectBrushTemporarily(ToolId::PICK_COLOR);
        EXPECT_TRUE(f.manager.ReturnHeldToolToLastBrush());
        f.manager.RestoreTemporaryBrush();
        EXPECT_EQ(f.manager.mSelectedToolId, r.expected);
        EXPECT_EQ(f.manager.mLastBrushId, ToolId::AQUARELLE_PAINT_INK);
    }
}

TEST(ToolManager, WetAndDryShowTheWaterByThemselves)
{
    ManagerFixture f;
    {
        Settings s;
        s.beginGroup("tools");
        s.setValue("auto_show_water", true);
        s.endGroup();
    }
    f.manager.SelectBrush(ToolId::AQUARELLE_WET);
    EXPECT_TRUE(f.painter.water);
    f.manager.SelectBrush(ToolId::AQUARELLE_DRY);
    EXPECT_TRUE(f.painter.water);
    f.manager.SelectBrush(ToolId::SIMPLE);
    EXPECT_FALSE(f.painter.water);
    // Water shown before the wet tool stays shown after it.
    f.painter.water = true;
    f.manager.SelectBrush(ToolId::AQUARELLE_WET);
    f.manager.SelectBrush(ToolId::ERASER);
    EXPECT_TRUE(f.painter.water);
    {
        Settings s;
        s.beginGroup("tools");
        s.setValue("auto_show_water", false);
        s.endGroup();
    }
    f.painter.water = false;
    f.manager.SelectBrush(ToolId::AQUARELLE_WET);
    EXPECT_FALSE(f.painter.water);
    Settings s;
    s.beginGroup("tools");
    s.remove("auto_show_water");
}

namespace {

// An overlay tool that writes down its turns: "+S" activated, "-T" deactivated ("-T lent" for a lend).
class TurnTool : public Tool {
public:
    TurnTool(ToolId::Enum id, std::vector<std::string>* turns) : Tool(id), mTurns(turns) {}
    void Activate() override { mTurns->push_back("+" + Name()); }
    void Deactivate() override { mTurns->push_back("-" + Name()); }
    void DeactivateFor(bool lent) override { mTurns->push_back("-" + Name() + (lent ? " lent" : "")); }
    // As with a frame open: its leave changes what takes the pointer.
    bool LeavingMovesPointer() const override { return true; }

private:
    std::string Name() const { return GetToolId() == ToolId::TRANSFORM ? "T" : "S"; }
    std::vector<std::string>* mTurns;
};

} // namespace

// The overlay tools' turns and the water display come with the queued activation, in the order the painter
// takes the turns, never at the choice: a choice in the painter thread (a tool key) had its work posted
// behind a later one made in the window's thread, and both threads wrote the water display's flag. A lend
// (a hold key) is told as it was at its choice, though its return comes before the painter takes it. Each
// activation's notice ("n=" the overlay turns counted up to its choice) comes after its turn's work: the
// canvas lets a held press go on at it.
TEST(ToolManager, OverlayToolsAndTheWaterFollowTheQueuedActivation)
{
    ManagerFixture f;
    {
        Settings s;
        s.beginGroup("tools");
        s.setValue("auto_show_water", true);
        s.endGroup();
    }
    std::vector<std::string> turns;
    TurnTool transform(ToolId::TRANSFORM, &turns), selection(ToolId::SELECTION, &turns);
    f.manager.AddTool(ToolId::TRANSFORM, &transform);
    f.manager.AddTool(ToolId::SELECTION, &selection);
    f.manager.SelectBrush(ToolId::SIMPLE);
    f.manager.SetTurnNotice([&turns](std::uint64_t n) { turns.push_back("n=" + std::to_string(n)); });
    f.painter.queueEvents = true;

    f.manager.SelectBrush(ToolId::SELECTION);
    f.manager.SelectBrush(ToolId::AQUARELLE_WET);
    f.manager.SelectBrush(ToolId::TRANSFORM);
    f.manager.SelectBrushTemporarily(ToolId::AQUARELLE_DRY);
    f.manager.RestoreTemporaryBrush();
    f.manager.SelectBrush(ToolId::SIMPLE);
    EXPECT_TRUE(turns.empty()) << "a tool's turn came at the choice";
    EXPECT_EQ(f.painter.waterSets, 0) << "the water display changed at the choice";
    // Taking the transform tool has no work of its own (the canvas opens its frame): no overlay turn.
    EXPECT_EQ(f.manager.GetOverlayTurnsAsked(), 4u);

    f.painter.RunEvents();
    EXPECT_EQ(turns, (std::vector<std::string>{"+S", "n=1", "-S", "n=2", "n=2", "-T lent", "n=3", "n=3", "-T",
                                               "n=4"}));
    // Shown for the wet tool and the lent dry one, taken away after each.
    EXPECT_EQ(f.painter.waterSets, 4);
    EXPECT_FALSE(f.painter.water);
    EXPECT_EQ(f.manager.mActiveToolId, ToolId::SIMPLE);

    // A turn the painter no longer takes (an older choice reaching it after a newer one) does no work.
    turns.clear();
    f.manager.SelectBrush(ToolId::SELECTION);
    auto older = std::move(f.painter.queued);
    f.painter.queued.clear();
    f.manager.SelectBrush(ToolId::ERASER);
    f.painter.RunEvents();
    for (auto& e : older)
        e();
    // Told all the same: no work for it is still to come.
    EXPECT_EQ(turns, (std::vector<std::string>{"n=6", "n=5"}));
    EXPECT_EQ(f.manager.mActiveToolId, ToolId::ERASER);
    // A brush after a brush is no overlay turn; a tool key's announced choice is told once made.
    turns.clear();
    f.manager.AnnounceChoice();
    EXPECT_TRUE(f.manager.IsAnnouncedChoicePending());
    f.manager.SelectBrush(ToolId::SIMPLE);
    f.manager.AnnouncedChoiceMade();
    EXPECT_FALSE(f.manager.IsAnnouncedChoicePending());
    f.painter.RunEvents();
    EXPECT_EQ(turns, (std::vector<std::string>{"n=0", "n=6"}));
    f.manager.SetTurnNotice(nullptr);
    Settings s;
    s.beginGroup("tools");
    s.remove("auto_show_water");
}

TEST(ToolManager, DisabledToolsGetNoInputAndNoCursor)
{
    ManagerFixture f;
    f.manager.SelectBrush(ToolId::SIMPLE);
    f.manager.mEnabled = false;
    EXPECT_FALSE(f.manager.MousePress(f.mouse));
    f.manager.Update(AffineTransformMapper());
    EXPECT_EQ(f.brush(ToolId::SIMPLE).steps, 0);
    EXPECT_TRUE(f.manager.DrawCursor(nullptr, 5, 5, AffineTransformMapper(), nullptr, {}).IsEmpty());
    EXPECT_TRUE(f.manager.GetCursorBoundingBox(5, 5, AffineTransformMapper()).IsEmpty());
    f.manager.IncreaseBrushSize(); // the size keys still work
    EXPECT_EQ(f.brush(ToolId::SIMPLE).sizeKeys, 1);
    f.manager.mEnabled = true;
    EXPECT_FALSE(f.manager.DrawCursor(nullptr, 20, 20, AffineTransformMapper(), nullptr, {}).IsEmpty());
}

// Tools turned off while a stroke runs (a transform frame opened by the key pressed mid-stroke, a layer
// locked or hidden under it) refuse new strokes, but each road that ends a stroke still ends that one.
TEST(ToolManager, AStrokeBegunEndsOnEveryRoadWhileTheToolsAreOff)
{
    struct Road {
        const char* name;
        std::function<void(ManagerFixture&)> end;
    };
    const Road roads[] = {
        {"the release", [](ManagerFixture& f) { f.manager.MouseRelease(); }},
        {"FinishDrawing", [](ManagerFixture& f) { f.manager.FinishDrawing(); }},
        {"a tool switch", [](ManagerFixture& f) { f.manager.SelectBrush(ToolId::ERASER); }},
        {"a hold key", [](ManagerFixture& f) { f.manager.SelectBrushTemporarily(ToolId::PICK_COLOR); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ManagerFixture f;
        f.manager.SelectBrush(ToolId::SIMPLE);
        ASSERT_TRUE(f.manager.MousePress(f.mouse));
        f.manager.mEnabled = false;
        road.end(f);
        EXPECT_FALSE(f.brush(ToolId::SIMPLE).IsDrawing());
        // Still off: no new stroke starts.
        f.manager.SelectBrush(ToolId::SIMPLE);
        EXPECT_FALSE(f.manager.MousePress(f.mouse));
        EXPECT_FALSE(f.brush(ToolId::SIMPLE).IsDrawing());
    }
}

TEST(ToolManager, RegistrationFiresStrokeFinishedAndCursorChangedOnce)
{
    Mouse mouse;
    TestPainter painter(10, 10);
    ToolManager manager(&painter);
    int deleted = 0;
    CountingBrush brush(ToolId::SIMPLE, &mouse, &deleted);
    Image image(10, 10);
    brush.SetLayerImage(&image);
    brush.Update(AffineTransformMapper()); // settles the flag shared by all brushes
    std::vector<ToolId::Enum> finished, cursor;
    manager.AddStrokeFinishedCallback(
        kAnyThread, [&](ToolId::Enum id) { finished.push_back(id); }, true);
    manager.AddCursorChangedCallback(
        kAnyThread, [&](ToolId::Enum id) { cursor.push_back(id); }, true);
    EXPECT_TRUE(finished.empty()); // no active brush yet
    manager.AddTool(ToolId::SIMPLE, &brush);
    EXPECT_EQ(finished, std::vector<ToolId::Enum>{ToolId::SIMPLE});
    EXPECT_EQ(cursor, std::vector<ToolId::Enum>{ToolId::SIMPLE});

    // A stroke of the brush reports its end with the brush's id.
    manager.SetLayerImage(&image);
    manager.SelectBrush(ToolId::SIMPLE);
    manager.Update(AffineTransformMapper());
    manager.MousePress(mouse);
    manager.Update(AffineTransformMapper());
    manager.MouseRelease();
    manager.Update(AffineTransformMapper());
    EXPECT_EQ(finished.size(), 2u);
}

TEST(ToolManager, CurrentColorIsPremultiplied)
{
    ManagerFixture f;
    f.painter.colors.color = ColorA<unsigned char>(0, 128, 255, 128); // b, g, r, a
    EXPECT_EQ(f.manager.GetCurrentColor(), ColorAPremul(0, 64, 128, 128));
}

TEST(ToolManager, ResizingSetsAndRestoresTheCursorColoursAndSize)
{
    ManagerFixture f;
    f.manager.SelectBrush(ToolId::SIMPLE);
    CountingBrush& b = f.brush(ToolId::SIMPLE);
    {
        Settings s;
        s.beginGroup("tools");
        s.setValue("resize_color", QStringLiteral("not a colour"));
        s.endGroup();
    }
    f.manager.SetResizingBrush(true);
    EXPECT_EQ(b.mCursorColorBright, QColor(200, 0, 0, 255));
    EXPECT_EQ(b.mCursorColorOther, QColor(255, 255, 255, 255));
    b.mSizeParameter.SetValue(40);
    f.manager.ApplyStoredBrushSize();
    EXPECT_EQ(b.mSizeParameter.GetValue(), 10.0f);
    f.manager.SetResizingBrush(false);
    EXPECT_EQ(b.mCursorColorBright, QColor(0, 0, 0, 255));
    b.mSizeParameter.SetValue(40);
    f.manager.ApplyStoredBrushSize(); // outside resizing: nothing
    EXPECT_EQ(b.mSizeParameter.GetValue(), 40.0f);
    Settings s;
    s.beginGroup("tools");
    s.remove("resize_color");
}

TEST(ToolManager, TeardownDeletesEveryToolExactlyOnce)
{
    // Manager destroyed first, then the painter's tools: the brushes' subscriptions outlive the manager.
    {
        int deleted = 0;
        Mouse mouse;
        Image image(10, 10);
        std::vector<std::unique_ptr<Tool>> owned;
        {
            TestPainter painter(10, 10);
            ToolManager manager(&painter);
            for (ToolId::Enum id : {ToolId::SIMPLE, ToolId::ERASER})
                owned.push_back(std::make_unique<CountingBrush>(id, &mouse, &deleted));
            owned.push_back(std::make_unique<CountingTool>(ToolId::SELECTION, &deleted));
            for (auto& t : owned)
                manager.AddTool(t->GetToolId(), t.get());
            manager.SetLayerImage(&image);
            manager.SelectBrush(ToolId::SIMPLE);
            manager.MousePress(mouse);
            manager.Update(AffineTransformMapper());
        }
        EXPECT_EQ(deleted, 0);
        // The stroke ends after the manager is gone: its subscription must not reach it.
        auto* brush = static_cast<Brush*>(owned[0].get());
        brush->FinishDrawing();
        brush->Update(AffineTransformMapper());
        brush->NotifyBrushChanged();
        owned.clear();
        EXPECT_EQ(deleted, 3);
    }
    // Tools destroyed first, then the manager.
    {
        int deleted = 0;
        Mouse mouse;
        TestPainter painter(10, 10);
        auto manager = std::make_unique<ToolManager>(&painter);
        auto simple = std::make_unique<BrushSimple>(&mouse, 10, 10, &painter.colors);
        auto eraser = std::make_unique<BrushEraser>(&mouse, 10, 10);
        auto counting = std::make_unique<CountingBrush>(ToolId::FILL, &mouse, &deleted);
        manager->AddTool(ToolId::SIMPLE, simple.get());
        manager->AddTool(ToolId::ERASER, eraser.get());
        manager->AddTool(ToolId::FILL, counting.get());
        manager->AddTool(ToolId::FILL, counting.get()); // registered twice, still one owner
        simple.reset();
        eraser.reset();
        counting.reset();
        EXPECT_EQ(deleted, 1);
        manager.reset();
    }
}
