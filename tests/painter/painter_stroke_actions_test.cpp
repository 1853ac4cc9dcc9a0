// Stroke actions at the edges: a stroke whose data cannot be copied into its undo step, a bitmap stroke
// still pending when the current layer changes, and what the saved position hears of a pending stroke.

#include "painter_test_support.h"

#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_brush_stroke_fluid.h"
#include "actions/action_change_paper.h"
#include "actions/action_layer_parameters_change.h"
#include "actions/action_selection.h"
#include "actions/actions.h"
#include "actions/fluid_undo_layout.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_layer_cells.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "support/message_recorder.h"
#include "support/scoped_translation.h"

#include <QImage>
#include <QPainterPath>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <new>

using namespace painter_test;

namespace {

void soft_watercolor(Painter& p)
{
    BrushAquarellePresetParams params;
    p.GetBrushAquarellePaintWatercolor()->GetSizeParameter()->SetValue(20.0f);
    p.GetBrushAquarellePaintWatercolor()->SetBrushPreset(BrushAquarellePreset(
        params, aquarelle_brush_test::soft_disc_shape(), aquarelle_brush_test::even_texture()));
}

// Press, a few moves with a pass each, release, then passes until the brush has ended its stroke. Through
// the events buffer, as the canvas hands them on: a pass steps the brush only with input.
void stroke(Painter& p, float y)
{
    p.MainLoop();
    p.PushMouseMove(Coord2d<float>(40, y));
    p.PushMousePress(left_press_at(40, y));
    p.MainLoop();
    for (int i = 1; i <= 8; ++i) {
        p.PushMouseMove(Coord2d<float>(40.0f + 15.0f * float(i), y));
        p.MainLoop();
    }
    p.PushMouseRelease(Coord2d<float>(160, y), Mouse::BUTTON_LEFT);
    for (int i = 0; i < 40 && (p.HasPendingFluidAction() || p.HasPendingBitmapAction()); ++i) {
        QTest::qWait(10);
        p.MainLoop();
    }
}

} // namespace

const char* const kStepLost = "Unable to keep an undo step for this change. The change stays, but it and the "
                              "changes before it can no longer be undone.";

// Whether the fluid holds paint on the row y of the canvas between x0 and x1.
bool wet_on_row(Painter& p, int y, int x0, int x1)
{
    FluidEngine* e = p.GetFluid()->GetEngine();
    const FluidLayerCells mass(*e, FluidEngine_LayerType::DensA);
    for (int x = x0; x <= x1; ++x)
        if (mass.Get(std::int64_t(y + e->mBorder[2]) * e->mGridWidth + x + e->mBorder[0]) != 0.0f)
            return true;
    return false;
}

TEST(PainterStrokeActions, AStrokeThatCannotBeRecordedEmptiesTheHistoryAndSaysSo)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    soft_watercolor(p);
    test_support::MessageRecorder messages;
    stroke(p, 40);
    ASSERT_EQ(p.GetActions()->GetCount(), 1);
    ASSERT_TRUE(messages.messages.isEmpty());
    ASSERT_FALSE(wet_on_row(p, 100, 40, 160));

    FluidLayersBuffer::SetAllocationHookForTest([](std::size_t) { throw std::bad_alloc(); });
    stroke(p, 100);
    FluidLayersBuffer::SetAllocationHookForTest({});
    EXPECT_FALSE(p.HasPendingFluidAction());
    EXPECT_EQ(p.GetActions()->GetCount(), 0);
    EXPECT_EQ(messages.messages, QStringList{QString(kStepLost) + "\n\nError: Not enough memory"});
    EXPECT_TRUE(wet_on_row(p, 100, 40, 160)) << "the stroke stays";

    // The painter goes on: the next stroke is recorded again.
    stroke(p, 70);
    EXPECT_EQ(p.GetActions()->GetCount(), 1);
}

// The user reads the failure in the program's language.
TEST(PainterStrokeActions, TheFailedRecordingIsReportedInTheUsersLanguage)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    soft_watercolor(p);
    const test_support::ScopedTranslation german(
        {{"Painter", kStepLost, "Der Schritt kann nicht behalten werden."},
         {"QObject", "Not enough memory", "Nicht genug Speicher"}});
    ASSERT_TRUE(german.IsInstalled());
    test_support::MessageRecorder messages;
    FluidLayersBuffer::SetAllocationHookForTest([](std::size_t) { throw std::bad_alloc(); });
    stroke(p, 100);
    FluidLayersBuffer::SetAllocationHookForTest({});
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("Der Schritt kann nicht behalten werden."))
        << messages.messages[0].toStdString();
    EXPECT_TRUE(messages.messages[0].endsWith("Nicht genug Speicher")) << messages.messages[0].toStdString();
}

// A bitmap change whose difference cannot be kept, even after the oldest steps were let go: the change
// stays on the layer, the history is emptied and the user told.
TEST(PainterStrokeActions, ABitmapChangeThatCannotBeRecordedStaysAndIsReported)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 64, 48);
    LayerManager* layers = p.GetLayerManager();
    LayerBitmap* bitmap = layers->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
    layers->SetCurrentLayerByIndex(layers->GetLayerCount() - 1, true);
    p.MainLoop();
    auto paint = [bitmap](unsigned char v) {
        return [bitmap, v] {
            std::memset(bitmap->GetImage()->GetPixels(), v, 4 * 64 * 10);
            bitmap->GetImage()->NotifyChanged(BoundingBox<int>(0, 0, 63, 9));
        };
    };
    ASSERT_TRUE(p.RecordBitmapLayerChange(bitmap->GetId(), paint(40)));
    ASSERT_EQ(p.GetActions()->GetCount(), 1);
    test_support::MessageRecorder messages;
    int attempts = 0;
    ActionBrushStrokeBitmap::SetFinishHookForTest([&] {
        ++attempts;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(p.RecordBitmapLayerChange(bitmap->GetId(), paint(90)));
    ActionBrushStrokeBitmap::SetFinishHookForTest({});
    EXPECT_GE(attempts, 1);
    EXPECT_EQ(p.GetActions()->GetCount(), 0);
    EXPECT_EQ(bitmap->GetImage()->GetPixels()[4 * 64 * 5 + 7], 90) << "the change stays";
    EXPECT_EQ(messages.messages, QStringList{QString(kStepLost) + "\n\nError: Not enough memory"});
}

class PainterTestAccess {
public:
    static void OpenStrokeAction(Painter& p, Layer* layer) { p.OpenStrokeAction(layer); }
    static ActionBrushStrokeBitmap* PendingBitmap(Painter& p) { return p.mPendingBitmapAction; }
};

// The watercolour tools turn a press on a bitmap layer away (they work on the fluid), so the bitmap
// stroke is opened here as a press of a tool that paints there would open it.
TEST(PainterStrokeActions, APendingBitmapStrokeIsRecordedBeforeTheCurrentLayerChanges)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    LayerManager* layers = p.GetLayerManager();
    layers->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
    layers->SetCurrentLayerByIndex(layers->GetLayerCount() - 1, true);
    p.MainLoop();
    PainterTestAccess::OpenStrokeAction(p, layers->GetCurrentLayer());
    ASSERT_TRUE(p.HasPendingBitmapAction());
    layers->SetCurrentLayerByIndex(0, true);
    EXPECT_FALSE(p.HasPendingBitmapAction());
}

TEST(PainterStrokeActions, AFillRecordsTheGradientStripOrTheSingleColour)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 64, 48);
    LayerManager* layers = p.GetLayerManager();
    LayerBitmap* bitmap = layers->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
    layers->SetCurrentLayerByIndex(layers->GetLayerCount() - 1, true);
    p.GetToolManager()->mActiveToolId = ToolId::FILL;
    using C = ColorA<unsigned char>;
    const std::vector<C> strip = {C(1, 2, 3, 255), C(10, 20, 30, 255), C(100, 110, 120, 128)};
    p.GetColors().SetColorStrip(strip);
    p.GetColors().SetCurrentColor(C(5, 6, 7, 255));
    for (const bool gradient : {false, true}) {
        p.GetColors().SetGradientUsed(gradient);
        PainterTestAccess::OpenStrokeAction(p, bitmap);
        ActionBrushStrokeBitmap* action = PainterTestAccess::PendingBitmap(p);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->GetKind(), 2);
        const std::vector<C> expected = gradient ? strip : std::vector<C>{C(5, 6, 7, 255)};
        ASSERT_EQ(action->GetColors().size(), expected.size()) << gradient;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(action->GetColors()[i].r, expected[i].r);
            EXPECT_EQ(action->GetColors()[i].a, expected[i].a);
        }
    }
    p.GetColors().SetGradientUsed(false);
}

// The fluid a touch press kept belongs to its artwork: a touch stroke given up on the next artwork (the
// finger stayed down while File > New ran) puts back nothing of the earlier one, though its first layer
// has the same number.
TEST(PainterStrokeActions, ATouchCopyNeverBringsAnEarlierArtworksPaintBack)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(200, 150));
    rig.ApplyWatercolorPreset(20.0f);
    rig.Stroke(40, 40, 160, 40);
    rig.WaitPasses(3);
    // Rows 30 to 50 carry the first artwork's stroke.
    const auto band = [&rig] { return rig.Picture().copy(0, 30, 200, 21); };
    ASSERT_GT(uneven_pixels(band()), 100);
    Painter* p = rig.painter;
    int firstLayer = -1, nextLayer = -2;
    rig.Run([&] {
        firstLayer = p->GetLayerManager()->GetCurrentLayerId();
        p->SaveFluidAroundTouch(100, 40, 30);
    });
    rig.Run([&] {
        p->SetupNewArtwork(
            200, 150, [] {}, false);
        nextLayer = p->GetLayerManager()->GetCurrentLayerId();
    });
    ASSERT_EQ(nextLayer, firstLayer);
    rig.WaitPasses(3);
    const QImage blank = band();
    ASSERT_EQ(uneven_pixels(blank), 0);
    // The stroke on the new artwork, far below the old one; then a second finger gives it up.
    p->PushMouseMove(Coord2d<float>(100, 125));
    p->PushMousePress(left_press_at(100, 125));
    rig.WaitPasses(2);
    bool pending = false;
    rig.Run([&] {
        pending = p->HasPendingFluidAction();
        p->GetToolManager()->FinishDrawing();
        p->CancelStroke();
    });
    ASSERT_TRUE(pending);
    rig.WaitPasses(3);
    EXPECT_EQ(differing_pixels(band(), blank), 0) << "the earlier artwork's stroke came back";
}

// A stroke still being drawn when something dries the paint with recording blocked (a merge, a copy): the
// dry is no step of its own, so the stroke's step, recorded at its end, starts from the paint before the
// stroke, and its undo takes the stroke away.
// The kept layers of the fluid's canvas cells (the change map aside: an undo sets it; and the border,
// which every step sets to the walls' values), byte for byte.
std::vector<std::vector<unsigned char>> fluid_cells(Painter& p)
{
    using L = FluidEngine_LayerType;
    FluidEngine* e = p.GetFluid()->GetEngine();
    e->FlushPendingPaint();
    std::vector<std::vector<unsigned char>> layers;
    for (L::Enum layer : {L::U, L::V, L::Flow, L::Mass, L::DensR, L::DensG, L::DensB, L::DensA, L::DensS,
                          L::MidR, L::MidG, L::MidB, L::MidA, L::MidS}) {
        const auto* c = static_cast<const unsigned char*>(e->GetLayer(layer));
        const std::size_t n = c ? FluidEngine_CellType::Size(e->GetLayerCellType(layer)) : 0;
        std::vector<unsigned char> bytes;
        for (int y = e->mBorder[2]; y < e->mGridHeight - e->mBorder[3]; ++y) {
            const unsigned char* row =
                c + (std::size_t(y) * std::size_t(e->mGridWidth) + std::size_t(e->mBorder[0])) * n;
            bytes.insert(bytes.end(), row,
                         row + std::size_t(e->mGridWidth - e->mBorder[0] - e->mBorder[1]) * n);
        }
        layers.push_back(std::move(bytes));
    }
    return layers;
}

// A stroke's undo gives back the paper as the stroke found it: the paint of the stroke before, which flowed
// on after its step was recorded, keeps what it did meanwhile (the undo used to roll that back too, and the
// earlier stroke then looked freshly painted and settled again otherwise). That flow belongs to the earlier
// step: undoing it as well gives back the paper before both. The flow is paused once the first stroke has
// flowed on, so that nothing moves between the moments compared.
TEST(PainterStrokeActions, AStrokesUndoKeepsWhatTheStrokeBeforeItDidMeanwhile)
{
    for (const char* engine : {"CPP", "SIMDMP"}) {
        SCOPED_TRACE(engine);
        set_engine_setting(engine);
        PainterAquarelle p;
        setup_local(p, 200, 150);
        soft_watercolor(p);
        ParameterBool* paused = p.GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused);
        for (int i = 0; i < 3; ++i)
            p.MainLoop();
        const auto blank = fluid_cells(p);
        stroke(p, 40);
        ASSERT_EQ(p.GetActions()->GetCount(), 1);
        const auto recorded = fluid_cells(p);
        for (int i = 0; i < 30; ++i)
            p.MainLoop();
        paused->SetValue(true);
        p.MainLoop();
        const auto flowed = fluid_cells(p);
        ASSERT_NE(flowed, recorded) << "the first stroke's paint did not flow on";

        stroke(p, 110);
        ASSERT_EQ(p.GetActions()->GetCount(), 2);
        ASSERT_NE(fluid_cells(p), flowed);
        p.Undo();
        EXPECT_TRUE(fluid_cells(p) == flowed)
            << "the undo did not give back the paper as the stroke found it";
        p.Redo();
        p.Undo();
        EXPECT_TRUE(fluid_cells(p) == flowed) << "after a redo";
        p.Undo();
        EXPECT_TRUE(fluid_cells(p) == blank) << "undoing the first stroke too leaves its flow";
        paused->SetValue(false);
    }
}

// The kept cells of the canvas rows y0 to y1 (as fluid_cells).
std::vector<std::vector<unsigned char>> fluid_rows(Painter& p, int y0, int y1)
{
    FluidEngine* e = p.GetFluid()->GetEngine();
    const std::size_t rows = std::size_t(e->mGridHeight - e->mBorder[2] - e->mBorder[3]);
    auto layers = fluid_cells(p);
    for (std::vector<unsigned char>& bytes : layers) {
        const std::size_t row = bytes.size() / rows;
        bytes = std::vector<unsigned char>(bytes.begin() + std::ptrdiff_t(row * std::size_t(y0)),
                                           bytes.begin() + std::ptrdiff_t(row * std::size_t(y1 + 1)));
    }
    return layers;
}

// The same with a step between the two strokes that leaves the paint alone: a selection (the second stroke
// painted inside it), an opacity of the layer. The earlier stroke's step takes its flow past that step: the
// second stroke's undo gives back the paper as it found it, and with a selection the flow outside it stays
// as the second stroke starts (it used to snap back to the paint as the first step recorded it).
TEST(PainterStrokeActions, AStrokesUndoKeepsTheFlowBeforeItPastAStepBetween)
{
    enum class Between { SELECTION, OPACITY, PAPER };
    for (const Between between : {Between::SELECTION, Between::OPACITY, Between::PAPER}) {
        SCOPED_TRACE(between == Between::SELECTION ? "a selection"
                     : between == Between::OPACITY ? "an opacity"
                                                   : "a paper");
        set_engine_setting("CPP");
        PainterAquarelle p;
        setup_local(p, 200, 150);
        soft_watercolor(p);
        Actions* history = p.GetActions();
        ParameterBool* paused = p.GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused);
        for (int i = 0; i < 3; ++i)
            p.MainLoop();
        const auto blank = fluid_cells(p);
        stroke(p, 40);
        ASSERT_EQ(history->GetCount(), 1);
        const auto recorded = fluid_cells(p);
        for (int i = 0; i < 30; ++i)
            p.MainLoop();
        paused->SetValue(true);
        p.MainLoop();
        const auto flowed = fluid_cells(p);
        const auto flowedAbove = fluid_rows(p, 0, 80);
        ASSERT_NE(flowed, recorded) << "the first stroke's paint did not flow on";

        if (between == Between::SELECTION) {
            // Rows 90 to 130 selected.
            QImage mask(200, 150, QImage::Format_Grayscale8);
            mask.fill(0);
            for (int y = 90; y <= 130; ++y)
                std::memset(mask.scanLine(y), 255, 200);
            p.SetSelectionMask(mask);
            QPainterPath path;
            path.addRect(0, 90, 200, 41);
            ActionSelection::Record(history, QPainterPath(), path, false, [](const QPainterPath&) {});
        } else if (between == Between::PAPER) {
            FluidParams::Set& params = p.GetFluid()->GetParams().GetParameters();
            auto* change = new ActionChangePaper(&p);
            change->StoreBefore();
            params.GetFloat(FluidParameterIds::mPaperScale)->SetValue(2.0f);
            params.GetFloat(FluidParameterIds::renderPaperMultiplier)->SetValue(0.3f);
            p.GetFluid()->GetEngine()->InvalidateAll();
            change->StoreAfter();
            history->Add(change);
            p.MainLoop();
        } else {
            Layer* layer = p.GetLayerManager()->GetCurrentLayer();
            auto* change = new ActionLayerParametersChange(&layer->mParameters, &p, layer->GetId());
            layer->mParameters.GetFloat(LayerParameterIds::OPACITY)->SetValue(0.4f);
            change->StoreAfter(&layer->mParameters);
            history->Add(change);
        }
        ASSERT_EQ(history->GetCount(), 2);

        stroke(p, 110);
        ASSERT_EQ(history->GetCount(), 3);
        ASSERT_NE(fluid_cells(p), flowed);
        if (between == Between::SELECTION) {
            EXPECT_TRUE(fluid_rows(p, 0, 80) == flowedAbove)
                << "the first stroke's flow outside the selection snapped back";
        }
        p.Undo();
        EXPECT_TRUE(fluid_cells(p) == flowed)
            << "the undo did not give back the paper as the stroke found it";
        p.Undo();
        p.Undo();
        EXPECT_TRUE(fluid_cells(p) == blank) << "undoing the first stroke too leaves its flow";
        p.SetSelectionMask(QImage());
        paused->SetValue(false);
    }
}

// After an engine switch the earlier stroke's step is of the other engine's cells and cannot take the flow
// on the new one: the next stroke's step takes it (it went into no step, and undoing both strokes left it).
TEST(PainterStrokeActions, TheFlowAfterAnEngineSwitchGoesIntoTheNextStrokesStep)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    soft_watercolor(p);
    ParameterBool* paused = p.GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused);
    for (int i = 0; i < 3; ++i)
        p.MainLoop();
    stroke(p, 40);
    ASSERT_EQ(p.GetActions()->GetCount(), 1);
    for (int i = 0; i < 5; ++i)
        p.MainLoop();
    p.SwitchEngine(QString("simdmp"));
    ASSERT_EQ(p.GetEngineType(), int(EngineType::SIMDMP));
    const auto switched = fluid_cells(p);
    for (int i = 0; i < 30; ++i)
        p.MainLoop();
    paused->SetValue(true);
    p.MainLoop();
    ASSERT_NE(fluid_cells(p), switched) << "the paint did not flow on after the switch";

    stroke(p, 110);
    ASSERT_EQ(p.GetActions()->GetCount(), 2);
    p.Undo();
    EXPECT_TRUE(fluid_cells(p) == switched) << "the flow since the switch went into no step";
    p.Undo();
    EXPECT_FALSE(wet_on_row(p, 40, 0, 199)) << "undoing the first stroke too left paint";
    paused->SetValue(false);
}

// A press finds the snapshot let go (memory ran short at the last refresh) and cannot make it again while
// the history holds its steps: the history goes, with the user told, and the snapshot is made again in the
// memory that gave back, so that this stroke keeps its step (it kept none until the next press).
TEST(PainterStrokeActions, AStrokeAfterTheHistoryWentForItsSnapshotKeepsItsStep)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    soft_watercolor(p);
    test_support::MessageRecorder messages;
    stroke(p, 40);
    ASSERT_EQ(p.GetActions()->GetCount(), 1);
    // Let go, as a refresh that found no memory leaves it.
    FluidSnapshot::Instance().Allocate(1, 1);
    Actions* history = p.GetActions();
    FluidLayersBuffer::SetAllocationHookForTest([history](std::size_t) {
        if (history->GetCount() > 0)
            throw std::bad_alloc();
    });
    stroke(p, 100);
    FluidLayersBuffer::SetAllocationHookForTest({});
    EXPECT_EQ(messages.messages, QStringList{QString(kStepLost) + "\n\nError: Not enough memory"});
    ASSERT_TRUE(wet_on_row(p, 100, 40, 160));
    EXPECT_EQ(history->GetCount(), 1) << "the stroke kept no step";
    p.Undo();
    EXPECT_FALSE(wet_on_row(p, 100, 40, 160)) << "the undo left the stroke";
    EXPECT_TRUE(wet_on_row(p, 40, 40, 160)) << "the undo took the stroke before it too";
}

// A stroke in a selection while no memory can be had for the row that puts the paint outside it back: the
// pass goes on and changes nothing there (the row's want used to escape the pass), and the next pass with
// memory puts it back.
TEST(PainterStrokeActions, AStrokeInASelectionWithoutMemoryForItsClipGoesOn)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    soft_watercolor(p);
    p.MainLoop();
    // Rows 0 to 99 selected; the stroke at row 100 spills below them.
    QImage mask(200, 150, QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < 100; ++y)
        std::memset(mask.scanLine(y), 255, 200);
    p.SetSelectionMask(mask);
    test_support::MessageRecorder messages;
    p.PushMouseMove(Coord2d<float>(40, 100));
    p.PushMousePress(left_press_at(40, 100));
    p.MainLoop();
    FluidLayersBuffer::SetAllocationHookForTest([](std::size_t) { throw std::bad_alloc(); });
    for (int i = 1; i <= 8; ++i) {
        p.PushMouseMove(Coord2d<float>(40.0f + 15.0f * float(i), 100));
        EXPECT_NO_THROW(p.MainLoop());
    }
    FluidLayersBuffer::SetAllocationHookForTest({});
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    p.PushMouseMove(Coord2d<float>(165, 100));
    p.MainLoop();
    EXPECT_TRUE(wet_on_row(p, 99, 40, 160)) << "nothing painted inside the selection";
    EXPECT_FALSE(wet_on_row(p, 104, 0, 199)) << "paint stayed outside the selection";
    p.PushMouseRelease(Coord2d<float>(165, 100), Mouse::BUTTON_LEFT);
    for (int i = 0; i < 40 && p.HasPendingFluidAction(); ++i) {
        QTest::qWait(10);
        p.MainLoop();
    }
    p.SetSelectionMask(QImage());
}

TEST(PainterStrokeActions, AStrokeDriedWhileRecordingIsBlockedIsUndoneWhole)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(200, 150));
    rig.ApplyWatercolorPreset(20.0f);
    rig.WaitPasses(3);
    // Rows 30 to 50 carry the stroke.
    const auto band = [&rig] { return rig.Picture().copy(0, 30, 200, 21); };
    ASSERT_EQ(uneven_pixels(band()), 0);
    Painter* p = rig.painter;
    int before = -1;
    rig.Run([&] { before = p->GetActions()->GetCount(); });

    // Pressed and drawn, not yet released: its step is pending.
    p->PushMouseMove(Coord2d<float>(40, 40));
    p->PushMousePress(left_press_at(40, 40));
    for (int i = 1; i <= 20; ++i)
        p->PushMouseMove(Coord2d<float>(40.0f + 6.0f * float(i), 40));
    rig.WaitPasses(3);
    bool pending = false;
    rig.Run([&] {
        pending = p->HasPendingFluidAction();
        Actions_CreateNewActions_ScopedGuard blocked(p->GetActions());
        p->DryFluidToActiveLayer(true);
    });
    ASSERT_TRUE(pending) << "the stroke's step was not pending at the dry";
    p->PushMouseRelease(Coord2d<float>(160, 40), Mouse::BUTTON_LEFT);
    int count = -1;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            rig.Run([&] {
                count = p->GetActions()->GetCount();
                pending = p->HasPendingFluidAction();
            });
            return count == before + 1 && !pending;
        },
        60000))
        << "the stroke was not recorded: " << count << " steps, pending " << pending;
    rig.WaitPasses(3);
    ASSERT_GT(uneven_pixels(band()), 100) << "the stroke left no paint";

    rig.Run([&] { p->Undo(); });
    rig.WaitPasses(3);
    band().save(test_support::output_dir() + "/stroke_dried_while_blocked_undone.png");
    EXPECT_EQ(uneven_pixels(band()), 0) << "the stroke's undo left its paint";
}

// Whether the history stands at the saved position while a stroke's step is still open, along the roads a
// pending step takes: recorded at the stroke's end, given up by a second finger (its paint put back), lost
// (no sound state before it: the snapshot made for another grid) and the colour picker's press, which
// changes no layer. The paint counts from the pass it lands on the layer; a stroke that leaves the layer
// as it was leaves the saved position as it was.
TEST(PainterStrokeActions, TheSavedPositionHearsOfAStrokesPaintBeforeItsStep)
{
    enum class End { RELEASE, GIVE_UP, LOST, PICK };
    const struct {
        const char* name;
        End end;
        bool heldChanged; // while the button is held
        bool endChanged;  // once the stroke has ended
        int steps;        // then in the history
    } cases[] = {
        {"a stroke released", End::RELEASE, true, true, 1},
        {"a touch stroke given up", End::GIVE_UP, true, false, 0},
        {"a stroke whose step is lost", End::LOST, true, true, 0},
        {"the colour picker", End::PICK, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_engine_setting("CPP");
        PainterAquarelle p;
        setup_local(p, 200, 150);
        soft_watercolor(p);
        Actions* history = p.GetActions();
        int told = 0;
        history->AddSavedCallback(kAnyThread, [&told] { ++told; });
        history->MarkSaved();
        if (c.end == End::PICK)
            p.GetToolManager()->SelectBrush(ToolId::PICK_COLOR);
        p.MainLoop();
        ASSERT_TRUE(history->IsAtSavedStep());

        // Through the events buffer, as the canvas hands them on: a pass steps the brush only with input.
        if (c.end == End::GIVE_UP)
            p.SaveFluidAroundTouch(100, 70, 120);
        p.PushMouseMove(Coord2d<float>(40, 70));
        p.PushMousePress(left_press_at(40, 70));
        p.MainLoop();
        for (int i = 1; i <= 8; ++i) {
            p.PushMouseMove(Coord2d<float>(40.0f + 15.0f * float(i), 70));
            p.MainLoop();
        }
        EXPECT_EQ(!history->IsAtSavedStep(), c.heldChanged) << "the button held";
        EXPECT_EQ(history->GetCount(), 0) << "the step was recorded while the button was held";
        EXPECT_EQ(told > 0, c.heldChanged) << "the saved listeners heard " << told << " times";

        switch (c.end) {
        case End::GIVE_UP:
            p.GetToolManager()->FinishDrawing();
            p.CancelStroke();
            break;
        case End::LOST:
            FluidSnapshot::Instance().Allocate(1, 1);
            [[fallthrough]];
        case End::RELEASE:
        case End::PICK:
            p.PushMouseRelease(Coord2d<float>(160, 70), Mouse::BUTTON_LEFT);
            break;
        }
        for (int i = 0; i < 40 && (p.HasPendingFluidAction() || p.HasPendingBitmapAction()); ++i) {
            QTest::qWait(10);
            p.MainLoop();
        }
        EXPECT_FALSE(p.HasPendingFluidAction());
        EXPECT_EQ(!history->IsAtSavedStep(), c.endChanged) << "the stroke ended";
        EXPECT_EQ(history->GetCount(), c.steps);
    }
}
