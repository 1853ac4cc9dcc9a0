// The pen-pressure controller: its options from the settings group "wacom" and the routing of the pen's
// pressure to the current brush, with the real simple, eraser and watercolour brushes.

#include "core/parameter_types.h"
#include "core/settings.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_eraser.h"
#include "model/brushes/brush_simple.h"
#include "model/brushes/tool_manager.h"
#include "model/mouse.h"
#include "model/painter_interface.h"
#include "painter/wacom_controller.h"

#include <gtest/gtest.h>

#include <QTabletEvent>

#include <limits>
#include <memory>

namespace {

// Leaves the shared settings file as it was found.
struct WacomSettings {
    WacomSettings() { Clear(); }
    ~WacomSettings() { Clear(); }
    static void Clear()
    {
        Settings s;
        s.remove("wacom");
    }
    static void Set(const QString& key, const QVariant& value)
    {
        Settings s;
        s.beginGroup("wacom");
        s.setValue(key, value);
        s.endGroup();
    }
};

// A painter with the brushes the routing drives; the queued first load runs at once, as the painter's
// first main-loop step would run it.
struct PenPainter : PainterQtInterface {
    Mouse mouse;
    ToolManager tools{nullptr};
    std::unique_ptr<BrushSimple> simple = std::make_unique<BrushSimple>(&mouse, 64, 64, nullptr);
    std::unique_ptr<BrushEraser> eraser = std::make_unique<BrushEraser>(&mouse, 64, 64);
    bool ready = true;
    bool withBrushes = true;
    int blocks = 0, maxBlocks = 0;

    PenPainter()
    {
        tools.AddTool(ToolId::SIMPLE, simple.get());
        tools.AddTool(ToolId::ERASER, eraser.get());
    }
    Canvas* GetCanvas() override { return nullptr; }
    ToolManager* GetToolManager() override { return &tools; }
    BrushSimple* GetBrushSimple() override { return withBrushes ? simple.get() : nullptr; }
    BrushEraser* GetBrushEraser() override { return withBrushes ? eraser.get() : nullptr; }
    bool IsArtworkInitialized() override { return ready; }
    void ChangeCanDrawCounter(bool up) override
    {
        blocks += up ? -1 : 1;
        maxBlocks = std::max(maxBlocks, blocks);
    }
    // A press as the tool manager runs it: the stroke begins and the brush takes its snapshot.
    void Press()
    {
        mouse.pos = Coord2d<float>(10, 10);
        ASSERT_TRUE(tools.MousePress(mouse));
    }
    void Release() { tools.MouseRelease(); }
    ParameterFloat* Size() { return simple->GetParameters().GetFloat(BrushSimpleParameterIds::SIZE); }
};

} // namespace

TEST(WacomController, BuiltInDefaultsGiveTheTwentyOptionsThenTheFileOnEveryReload)
{
    WacomSettings scope;
    PenPainter painter;
    WacomController controller(&painter);
    EXPECT_EQ(controller.GetLoadCount(), 1);
    EXPECT_TRUE(controller.IsPressureUsed());
    const auto& table = controller.GetPressureInfluences();
    // This painter has the simple brush and the eraser only: their eight options and nothing else.
    EXPECT_EQ(table.size(), 8u);
    EXPECT_EQ(table.at("BrushSimpleParameterIds::SIZE"), 100.0f);
    EXPECT_EQ(table.at("BrushEraserParameterIds::SIZE"), 100.0f);
    EXPECT_EQ(table.at("BrushSimpleParameterIds::OPACITY"), 0.0f);
    EXPECT_EQ(table.count("NoSuchParameter"), 0u);

    WacomSettings::Set("use_pressure", "0");
    WacomSettings::Set("checked_BrushSimpleParameterIds::SIZE", "false");
    WacomSettings::Set("checked_BrushSimpleParameterIds::HARDNESS", "yes");
    WacomSettings::Set("val_BrushSimpleParameterIds::HARDNESS", "150");
    WacomSettings::Set("val_BrushEraserParameterIds::HARDNESS", "abc");
    WacomSettings::Set("val_BrushEraserParameterIds::STEP", "-20");
    WacomSettings::Set("val_BrushAquarellePaintParameterIds::PRESSURE", "60");
    // Nothing changes until the preferences are read again.
    EXPECT_TRUE(controller.IsPressureUsed());
    controller.LoadSettings();
    EXPECT_EQ(controller.GetLoadCount(), 2);
    EXPECT_FALSE(controller.IsPressureUsed());
    // An unchecked option has no strength, whatever its value.
    EXPECT_EQ(table.at("BrushSimpleParameterIds::SIZE"), 0.0f);
    EXPECT_EQ(table.at("BrushSimpleParameterIds::HARDNESS"), 150.0f);
    EXPECT_EQ(table.at("BrushEraserParameterIds::HARDNESS"), 0.0f);
    EXPECT_EQ(table.at("BrushEraserParameterIds::STEP"), -20.0f);
    // Names come from the brushes the painter has, never from the file alone.
    EXPECT_EQ(table.count("BrushAquarellePaintParameterIds::PRESSURE"), 0u);
    EXPECT_EQ(table.size(), 8u);

    // A painter without the brushes keeps the entries it loaded before and takes only the switch.
    WacomSettings::Set("use_pressure", "1");
    WacomSettings::Set("val_BrushSimpleParameterIds::HARDNESS", "10");
    painter.withBrushes = false;
    controller.LoadSettings();
    EXPECT_TRUE(controller.IsPressureUsed());
    EXPECT_EQ(table.at("BrushSimpleParameterIds::HARDNESS"), 150.0f);
}

TEST(WacomController, TheWatercolourBrushesHaveTheirPressureOption)
{
    WacomSettings scope;
    struct Painter : PenPainter {
        std::unique_ptr<BrushAquarellePaintInterface> paint =
            std::make_unique<BrushAquarellePaintWatercolor>(&mouse, 64, 64, nullptr);
        BrushAquarellePaintInterface* GetBrushAquarellePaint(ToolId::Enum id) override
        {
            return id == ToolId::AQUARELLE_PAINT_WATERCOLOR ? paint.get() : nullptr;
        }
    } painter;
    painter.paint->CreateParameters();
    painter.tools.AddTool(ToolId::AQUARELLE_PAINT_WATERCOLOR, painter.paint.get());
    painter.tools.SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    WacomController controller(&painter);
    EXPECT_EQ(controller.GetPressureInfluences().at("BrushAquarellePaintParameterIds::PRESSURE"), 100.0f);
    EXPECT_EQ(controller.GetPressureInfluences().size(), 9u);
    // The stroke's pressure reaches the brush and its PRESSURE slider (0.11..1); the lift gives back
    // the user's value exactly, not one rounded to a whole slider step.
    ParameterFloat* strength =
        painter.paint->GetParameterSet().GetFloat(BrushAquarellePaintParameterIds::PRESSURE);
    strength->SetValueOut(0.55f);
    painter.Press();
    controller.ProcessTabletEvent(QEvent::TabletMove, 0.25f);
    EXPECT_EQ(painter.paint->GetPressure(), 0.25f);
    EXPECT_FLOAT_EQ(strength->GetValue(), 0.55f + 0.89f * 0.25f);
    painter.Release();
    controller.ProcessTabletEvent(QEvent::TabletRelease, 0.0f);
    EXPECT_EQ(strength->GetValue(), 0.55f);
}

TEST(WacomController, PressureMovesTheOptionsFromTheStrokeSnapshotOnlyWhileDrawing)
{
    WacomSettings scope;
    WacomSettings::Set("val_BrushSimpleParameterIds::HARDNESS", "-20");
    PenPainter painter;
    painter.tools.SelectBrush(ToolId::SIMPLE);
    WacomController controller(&painter);
    ParameterFloat* size = painter.Size();
    ParameterFloat* hardness = painter.simple->GetParameters().GetFloat(BrushSimpleParameterIds::HARDNESS);
    ParameterFloat* opacity = painter.simple->GetParameters().GetFloat(BrushSimpleParameterIds::OPACITY);
    size->SetValueOut(40.0f);
    hardness->SetValueOut(3.0f);
    opacity->SetValueOut(0.25f);

    // Hovering before a stroke moves nothing and gives the brush no pressure.
    controller.ProcessTabletEvent(QEvent::TabletMove, 0.5f);
    EXPECT_EQ(size->GetValue(), 40.0f);
    EXPECT_FALSE(painter.simple->IsPressureReceived());

    painter.Press();
    // SIZE runs over 1..100 (a span of 99) with strength 100, HARDNESS over 0..5 with strength -20.
    const struct {
        float pressure, size, hardness;
    } cases[] = {{0.5f, 89.5f, 2.5f},
                 {0.25f, 64.75f, 2.75f},
                 {1.0f, 100.0f, 2.0f},
                 {2.0f, 100.0f, 2.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 40.0f, 3.0f}};
    for (const auto& c : cases) {
        controller.ProcessTabletEvent(QEvent::TabletMove, c.pressure);
        EXPECT_FLOAT_EQ(size->GetValue(), c.size) << c.pressure;
        EXPECT_FLOAT_EQ(hardness->GetValue(), c.hardness) << c.pressure;
        // An option that is off (strength 0) leaves its parameter alone.
        EXPECT_EQ(opacity->GetValue(), 0.25f);
    }
    EXPECT_EQ(painter.simple->GetPressure(), 0.0f);
    controller.ProcessTabletEvent(QEvent::TabletMove, 0.5f);
    EXPECT_EQ(painter.simple->GetPressure(), 0.5f);
    // The stroke ends, then the pen lifts: the snapshot values come back.
    painter.Release();
    controller.ProcessTabletEvent(QEvent::TabletRelease, 0.7f);
    EXPECT_EQ(size->GetValue(), 40.0f);
    EXPECT_EQ(hardness->GetValue(), 3.0f);
    EXPECT_EQ(painter.simple->GetPressure(), 0.0f);

    // A slider edit between strokes sticks: no hover and no stray release puts the old value back.
    size->SetValueOut(20.0f);
    controller.ProcessTabletEvent(QEvent::TabletMove, 0.8f);
    controller.ProcessTabletEvent(QEvent::TabletRelease, 0.0f);
    EXPECT_EQ(size->GetValue(), 20.0f);
    painter.Press();
    controller.ProcessTabletEvent(QEvent::TabletPress, 0.5f);
    EXPECT_FLOAT_EQ(size->GetValue(), 69.5f);
    painter.Release();
    controller.ResetPressure();
    EXPECT_EQ(size->GetValue(), 20.0f);
    // The can-draw count was lowered while parameters changed and is back at rest.
    EXPECT_EQ(painter.maxBlocks, 1);
    EXPECT_EQ(painter.blocks, 0);
}

TEST(WacomController, SwitchOffNoArtworkAndOtherToolsMoveNothing)
{
    WacomSettings scope;
    WacomSettings::Set("use_pressure", "0");
    PenPainter painter;
    painter.tools.SelectBrush(ToolId::ERASER);
    WacomController controller(&painter);
    ParameterFloat* size = painter.eraser->GetParameters().GetFloat(BrushEraserParameterIds::SIZE);
    // On a slider step, so that the lift puts back exactly this value.
    size->SetValueOut(30.0f);
    const float start = size->GetValue();
    painter.Press();
    // With pen pressure off a stroke gets no pressure at all.
    controller.ProcessTabletEvent(QEvent::TabletMove, 0.6f);
    EXPECT_EQ(size->GetValue(), start);
    EXPECT_FALSE(painter.eraser->IsPressureReceived());

    WacomSettings::Set("use_pressure", "1");
    controller.LoadSettings();
    painter.ready = false;
    controller.ProcessTabletEvent(QEvent::TabletMove, 0.6f);
    EXPECT_EQ(size->GetValue(), start);
    EXPECT_EQ(painter.maxBlocks, 0);
    painter.ready = true;
    controller.ProcessTabletEvent(QEvent::TabletMove, 0.5f);
    EXPECT_NE(size->GetValue(), start);
    painter.Release();
    controller.ProcessTabletEvent(QEvent::TabletRelease, 0.0f);
    EXPECT_EQ(size->GetValue(), start);

    // The fill tool is no brush of the routing: the count goes down and up, nothing else.
    painter.tools.SelectBrush(ToolId::FILL);
    painter.maxBlocks = 0;
    controller.ProcessTabletEvent(QEvent::TabletMove, 0.5f);
    EXPECT_EQ(painter.maxBlocks, 1);
    EXPECT_EQ(painter.blocks, 0);
}

TEST(WacomController, ATabletEventIsReadForItsTypeAndPressure)
{
    WacomSettings scope;
    PenPainter painter;
    painter.tools.SelectBrush(ToolId::SIMPLE);
    WacomController controller(&painter);
    painter.Size()->SetValueOut(40.0f);
    painter.Press();
    QTabletEvent move(QEvent::TabletMove, QPointF(1, 1), QPointF(1, 1), QTabletEvent::Stylus,
                      QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, 1, Qt::NoButton, Qt::LeftButton);
    controller.ProcessTabletEvent(&move);
    EXPECT_FLOAT_EQ(painter.Size()->GetValue(), 89.5f);
    painter.Release();
    QTabletEvent release(QEvent::TabletRelease, QPointF(1, 1), QPointF(1, 1), QTabletEvent::Stylus,
                         QTabletEvent::Pen, 0.9, 0, 0, 0, 0, 0, Qt::NoModifier, 1, Qt::LeftButton,
                         Qt::NoButton);
    controller.ProcessTabletEvent(&release);
    EXPECT_EQ(painter.Size()->GetValue(), 40.0f);
}
