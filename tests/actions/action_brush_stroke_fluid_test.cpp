#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "actions/fluid_tile_coder.h"
#include "actions_test_support.h"
#include "gl/gl_context.h"
#include "model/brushes/brush_aquarelle_test_support.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_layer_cells.h"
#include "model/layers/layer_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

using namespace aquarelle_brush_test;
using L = FluidEngine_LayerType;

namespace {

// The raw bytes of every layer that undo keeps (ChangeMap aside: an exchange sets it to 1).
using Planes = std::vector<std::vector<unsigned char>>;

const L::Enum kKept[] = {L::U,     L::V,     L::Flow, L::Mass, L::DensR, L::DensG, L::DensB,
                         L::DensA, L::DensS, L::MidR, L::MidG, L::MidB,  L::MidA,  L::MidS};

Planes capture(FluidEngine& e)
{
    e.FlushPendingPaint();
    Planes planes;
    const std::size_t cells = std::size_t(e.mGridWidth) * std::size_t(e.mGridHeight);
    for (L::Enum layer : kKept) {
        const auto* p = static_cast<const unsigned char*>(e.GetLayer(layer));
        const std::size_t bytes = FluidEngine_CellType::Size(e.GetLayerCellType(layer)) * cells;
        planes.emplace_back(p, p + (p ? bytes : 0));
    }
    return planes;
}

// "" when equal, else the first layer and byte that differ.
std::string difference(const Planes& a, const Planes& b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        std::size_t k = 0;
        while (k < a[i].size() && k < b[i].size() && a[i][k] == b[i][k])
            ++k;
        std::size_t last = a[i].size();
        while (last > k && a[i][last - 1] == b[i][last - 1])
            --last;
        return FluidEngine::LayerTypeName(kKept[i]) + " differs at byte " + std::to_string(k) + " to " +
               std::to_string(last);
    }
    return std::string();
}

// The grid cells where any of the layers differ between two captures.
BoundingBox<int> changed_cells(FluidEngine& e, const Planes& a, const Planes& b)
{
    BoundingBox<int> box;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t n = FluidEngine_CellType::Size(e.GetLayerCellType(kKept[i]));
        for (std::size_t k = 0; k < a[i].size() && k < b[i].size(); ++k)
            if (a[i][k] != b[i][k]) {
                const std::int64_t c = std::int64_t(k / n);
                box.Add(int(c % e.mGridWidth), int(c / e.mGridWidth));
            }
    }
    return box;
}

// The watercolour rig with a document that holds the fluid layer the records name, and a history.
struct FluidDocument {
    FluidDocument(int w, int h, EngineType::Enum type) : rig(w, h, type), doc(w, h)
    {
        layer = doc.manager.CreateLayerFluid();
        doc.manager.AddLayer(layer, 0);
        other = doc.manager.CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
        doc.manager.AddLayer(other, 0);
        ActionsMemoryStatus calm;
        calm.totalPhysical = [] { return std::uint64_t(0); };
        history.SetMemoryStatus(calm);
        set_sampler_settings(1);
        FluidSnapshot::Instance().Allocate(&engine());
        FluidSnapshot::Instance().CopyFromFluidWhole(&engine());
    }
    FluidEngine& engine() { return rig.Engine(); }
    // An engine switch as the painter makes it: the wet paint carried over, and the undo snapshot taken
    // again from the engine that now holds the state before the next stroke.
    bool Switch(EngineType::Enum type)
    {
        if (!rig.manager->SetEngineType(type, true))
            return false;
        FluidSnapshot::Instance().CopyFromFluidWhole(&engine());
        return true;
    }

    // A stroke as the painter's main loop drives it: one brush update and one simulation step a pass.
    void Stroke(const std::vector<PointerSample>& samples, float size = 18.0f)
    {
        Stroke(rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR), samples, size);
    }
    void Stroke(BrushAquarelle& b, const std::vector<PointerSample>& samples, float size)
    {
        rig.ApplyPreset(b);
        b.GetSizeParameter()->SetValue(size);
        rig.MoveTo(samples.front());
        rig.mouse.Press(Coord2d<float>(samples.front().x, samples.front().y));
        b.StartDrawing();
        b.MousePress(rig.mouse);
        for (std::size_t i = 1; i < samples.size(); ++i) {
            rig.MoveTo(samples[i]);
            b.SetPressure(samples[i].pressure);
            b.Update(rig.mapper);
            rig.Steps(1);
        }
        b.MouseRelease();
        for (int i = 0; i < 50 && b.IsDrawing(); ++i) {
            rig.mouse.Refresh();
            b.Update(rig.mapper);
            rig.Steps(1);
        }
    }

    // The record of the stroke as the painter finishes it.
    ActionBrushStrokeFluid* Record()
    {
        auto* a = new ActionBrushStrokeFluid(layer->GetId(), &doc.manager, &rig.fluid,
                                             ActionBrushStrokeFluid::STROKE);
        a->AddBoundingBox(engine().mActiveBox);
        a->Finish();
        return a;
    }
    // Finish, add and refresh the snapshot over the record, as the painter does.
    ActionBrushStrokeFluid* RecordAndAdd()
    {
        ActionBrushStrokeFluid* a = Record();
        const BoundingBox<int> box = a->GetBoundingBox();
        if (box.IsEmpty())
            ADD_FAILURE() << "empty record; active " << engine().mActiveBox << " snapshot box "
                          << engine().mSnapshotBox << " matches "
                          << FluidSnapshot::Instance().Matches(&engine());
        EXPECT_TRUE(history.Add(a));
        FluidSnapshot::Instance().CopyFromFluid(&engine(), box);
        return a;
    }

    // A stroke across the middle, recorded, and what flowed on after it, recorded too: wet paint that
    // the next stroke goes over.
    void WetGround()
    {
        Stroke(straight(20, 110, 280, 110, 30, 0.9f), 14.0f);
        RecordAndAdd();
        rig.Steps(4);
        RecordAndAdd();
    }

    QImage Render()
    {
        engine().InvalidateAll();
        rig.fluid.UpdateAndRender(FluidStepMode::RenderOnly);
        return rig.Picture();
    }

    Rig rig;
    layer_test::Document doc;
    LayerFluid* layer = nullptr;
    LayerBitmap* other = nullptr;
    Actions history;
};

// Whether every ChangeMap cell of the box (grid coordinates) is 1.
bool change_map_ones_over(FluidEngine& e, const BoundingBox<int>& box)
{
    const FluidLayerCells cm(e, L::ChangeMap);
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            if (cm.Get(std::int64_t(y) * e.mGridWidth + x) != 1.0f)
                return false;
    return true;
}

// Whether this machine gives the OpenGL engine its context (Mesa under a display does).
bool opengl_engine_available()
{
    static const bool available = [] {
        QOffscreenSurface surface;
        surface.create();
        try {
            gl_create_engine_context(&surface);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }();
    return available;
}

class FluidUndoEngines : public ::testing::TestWithParam<EngineType::Enum> {
protected:
    void SetUp() override
    {
        if (GetParam() == EngineType::OPENGL && !opengl_engine_available())
            GTEST_SKIP() << "no OpenGL context here; run under a display";
    }
};

} // namespace

TEST_P(FluidUndoEngines, StrokeThatKeptFlowingUndoesAndRedoesExactly)
{
    const EngineType::Enum type = GetParam();
    FluidDocument d(200, 140, type);
    // An earlier stroke, recorded and still wet, is part of the state before.
    d.Stroke(straight(20, 110, 180, 110, 25, 0.8f), 14.0f);
    d.RecordAndAdd();
    d.rig.Steps(5);
    d.RecordAndAdd(); // what flowed on
    const Planes before = capture(d.engine());
    const QImage beforePicture = d.Render();

    d.Stroke(ramp_curve(30, 30, 130, 50, 0.3f, 1.0f, 30));
    ActionBrushStrokeFluid* stroke = d.RecordAndAdd();
    const BoundingBox<int> recorded = stroke->GetBoundingBox();
    ASSERT_FALSE(recorded.IsEmpty());
    // The paint keeps flowing beyond the recorded box.
    d.rig.Steps(25);
    BoundingBox<int> flowed = d.engine().mSnapshotBox;
    flowed.Add(recorded);
    const Planes after = capture(d.engine());
    const QImage afterPicture = d.Render();
    ASSERT_NE(before, after);
    const BoundingBox<int> changed = changed_cells(d.engine(), before, after);

    d.doc.manager.SetCurrentLayerById(d.other->GetId(), true);
    d.layer->GetImage()->ResetChangedBox();
    ASSERT_EQ(d.history.Undo(), stroke);
    // The layer hears of the canvas part of the whole grown box.
    const BoundingBox<int> told = d.layer->GetImage()->GetChangedBox();
    const BoundingBox<int> expected = d.engine().EngineToCanvasBox(stroke->GetBoundingBox());
    EXPECT_TRUE(told.Contains(expected.x0, expected.y0) && told.Contains(expected.x1, expected.y1))
        << told << " " << expected;
    EXPECT_EQ(difference(capture(d.engine()), before), "")
        << stroke->GetBoundingBox() << " grid " << d.engine().mGridWidth;
    // The record holds every cell the stroke and its flow changed.
    EXPECT_TRUE(stroke->GetBoundingBox().Contains(changed.x0, changed.y0) &&
                stroke->GetBoundingBox().Contains(changed.x1, changed.y1))
        << stroke->GetBoundingBox() << " changed " << changed << ", went over " << flowed;
    EXPECT_TRUE(d.engine().mSnapshotBox.IsEmpty());
    EXPECT_TRUE(change_map_ones_over(d.engine(), stroke->GetBoundingBox()));
    EXPECT_EQ(d.doc.manager.GetCurrentLayerId(), d.layer->GetId());
    const QImage undonePicture = d.Render();
    EXPECT_TRUE(undonePicture == beforePicture) << "the rendered canvas is the one before the stroke";

    ASSERT_EQ(d.history.Redo(), stroke);
    EXPECT_EQ(difference(capture(d.engine()), after), "");
    const QImage redonePicture = d.Render();
    EXPECT_TRUE(redonePicture == afterPicture);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(d.history.Undo(), stroke);
        ASSERT_EQ(difference(capture(d.engine()), before), "") << "round " << i;
        ASSERT_EQ(d.history.Redo(), stroke);
        ASSERT_EQ(difference(capture(d.engine()), after), "") << "round " << i;
    }

    // Stroke, after undo, after redo, side by side.
    QImage sheet(afterPicture.width() * 3 + 20, afterPicture.height(), QImage::Format_RGB32);
    sheet.fill(Qt::gray);
    QPainter p(&sheet);
    p.drawImage(0, 0, afterPicture);
    p.drawImage(afterPicture.width() + 10, 0, undonePicture);
    p.drawImage(2 * afterPicture.width() + 20, 0, redonePicture);
    p.end();
    const QString name = type == EngineType::SIMDMP   ? "simd"
                         : type == EngineType::OPENGL ? "opengl"
                                                      : "plain";
    EXPECT_TRUE(sheet.save(test_support::output_dir() + "/fluid_undo_" + name + "_stroke_undo_redo.png"));
}

TEST_P(FluidUndoEngines, FailedAllocationInTheExchangeTouchesNothing)
{
    FluidDocument d(120, 90, GetParam());
    actions_test::MessageCatcher messages;
    d.Stroke(straight(20, 40, 100, 50, 15, 0.9f));
    ActionBrushStrokeFluid* stroke = d.RecordAndAdd();
    const BoundingBox<int> box = stroke->GetBoundingBox();
    const Planes recorded = capture(d.engine());
    // The paint flows on: the exchange must keep those cells of the engine, which no tile holds yet.
    d.rig.Steps(6);
    const Planes after = capture(d.engine());
    ASSERT_NE(difference(after, recorded), "");
    const std::size_t recordBytes = stroke->GetDataSize();
    // Once in the exchange, once while the record grows over cells said to have changed since.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            d.engine().mSnapshotBox.Add(BoundingBox<int>(1, 1, 3, 3));
        FluidLayersBuffer::SetAllocationHookForTest([](std::size_t) { throw std::bad_alloc(); });
        EXPECT_EQ(d.history.Undo(), nullptr);
        FluidLayersBuffer::SetAllocationHookForTest({});
        EXPECT_EQ(difference(capture(d.engine()), after), "");
        EXPECT_EQ(stroke->GetBoundingBox(), box);
        EXPECT_EQ(stroke->GetDataSize(), recordBytes);
        ASSERT_EQ(messages.messages.size(), std::size_t(round + 1));
        EXPECT_EQ(messages.messages[round], "Unable to undo your action.\n\nError: Not enough memory");
    }
    // The record still works.
    EXPECT_EQ(d.history.Undo(), stroke);
}

TEST_P(FluidUndoEngines, RecordCoversAndCostsItsBoxOnly)
{
    FluidDocument d(160, 100, GetParam());
    d.Stroke(straight(40, 50, 90, 50, 12, 0.9f), 10.0f);
    ActionBrushStrokeFluid* a = d.Record();
    const BoundingBox<int> b = a->GetBoundingBox();
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_GE(b.x0, 0);
    EXPECT_LT(b.x1, d.engine().mGridWidth);
    const FluidUndoLayout layout = FluidUndoLayout::Of(&d.engine());
    EXPECT_EQ(layout.CellBytes(), GetParam() == EngineType::SIMDMP ? 60 : 54);
    // Before the first stroke every kept cell was zero: the record holds no cells, only its tile table.
    const std::size_t tiles = std::size_t(b.x1 / kFluidTileSide - b.x0 / kFluidTileSide + 1) *
                              std::size_t(b.y1 / kFluidTileSide - b.y0 / kFluidTileSide + 1);
    EXPECT_EQ(a->GetDataSize(), tiles * kFluidUndoSlots * sizeof(FluidTilePtr));
    delete a;

    // Nothing changed since the last refresh: nothing to record.
    FluidSnapshot::Instance().CopyFromFluidWhole(&d.engine());
    auto* empty = new ActionBrushStrokeFluid(d.layer->GetId(), &d.doc.manager, &d.rig.fluid,
                                             ActionBrushStrokeFluid::STROKE);
    empty->AddBoundingBox(BoundingBox<int>());
    empty->Finish();
    EXPECT_FALSE(d.history.Add(empty));
}

// The tiles of the grid that hold a cell where the two captures differ.
std::size_t changed_tiles(FluidEngine& e, const Planes& a, const Planes& b)
{
    std::vector<bool> hit(
        std::size_t((e.mGridWidth / kFluidTileSide + 1) * (e.mGridHeight / kFluidTileSide + 1)));
    const int across = e.mGridWidth / kFluidTileSide + 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t n = FluidEngine_CellType::Size(e.GetLayerCellType(kKept[i]));
        for (std::size_t k = 0; k < a[i].size() && k < b[i].size(); ++k)
            if (a[i][k] != b[i][k]) {
                const std::int64_t c = std::int64_t(k / n);
                const int x = int(c % e.mGridWidth), y = int(c / e.mGridWidth);
                hit[std::size_t((y / kFluidTileSide) * across + x / kFluidTileSide)] = true;
            }
    }
    return std::size_t(std::count(hit.begin(), hit.end(), true));
}

// A stroke across an earlier one keeps, of the cells in its box, only the tiles it changed: the rest of
// the box, unchanged, costs nothing. Undo and redo over and over do not grow the record or the snapshot
// past their sizes of the first round.
TEST_P(FluidUndoEngines, ARecordCostsTheTilesItChangedAndUndoRedoDoNotGrow)
{
    FluidDocument d(600, 440, GetParam());
    d.WetGround();
    const Planes before = capture(d.engine());
    // A thin diagonal: its box is large, the cells it changes are few (the tiles along it grow with its
    // length, the box with its square).
    d.Stroke(straight(30, 30, 570, 410, 60, 0.9f), 6.0f);
    const Planes after = capture(d.engine());
    ActionBrushStrokeFluid* stroke = d.RecordAndAdd();
    const BoundingBox<int> box = stroke->GetBoundingBox();
    const std::size_t cellBytes = std::size_t(FluidUndoLayout::Of(&d.engine()).CellBytes());
    const std::size_t raw = std::size_t(box.Width() * box.Height()) * cellBytes;
    const std::size_t table = std::size_t(box.x1 / kFluidTileSide - box.x0 / kFluidTileSide + 1) *
                              std::size_t(box.y1 / kFluidTileSide - box.y0 / kFluidTileSide + 1) *
                              kFluidUndoSlots * sizeof(FluidTilePtr);
    const std::size_t changed = changed_tiles(d.engine(), before, after);
    const std::size_t counted = stroke->GetDataSize();
    std::cout << "record of " << box.Width() << " x " << box.Height() << " cells: raw " << raw
              << " bytes, kept " << counted << " bytes (" << changed << " tiles changed)" << std::endl;
    EXPECT_GT(counted, table) << "the stroke painted over wet paint: some before state is kept";
    EXPECT_LE(counted, table + changed * std::size_t(kFluidTileCells) * cellBytes);
    EXPECT_LT(counted * 3, raw) << "most of the box did not change";

    ASSERT_EQ(d.history.Undo(), stroke);
    ASSERT_EQ(difference(capture(d.engine()), before), "");
    const std::size_t undone = stroke->GetDataSize();
    EXPECT_LE(undone, table + changed * std::size_t(kFluidTileCells) * cellBytes);
    ASSERT_EQ(d.history.Redo(), stroke);
    ASSERT_EQ(difference(capture(d.engine()), after), "");
    // Record and snapshot after each undo and each redo: the second cycle holds at most what the first
    // held (the exchanges mark the box changed, and the record and the snapshot take those marks over a
    // cycle), and every cycle after it what the one before held.
    std::vector<std::size_t> sizes[4];
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(d.history.Undo(), stroke);
        EXPECT_EQ(difference(capture(d.engine()), before), "") << "round " << round;
        sizes[round].push_back(stroke->GetDataSize());
        sizes[round].push_back(FluidSnapshot::Instance().GetHeldBytes());
        ASSERT_EQ(d.history.Redo(), stroke);
        EXPECT_EQ(difference(capture(d.engine()), after), "") << "round " << round;
        sizes[round].push_back(stroke->GetDataSize());
        sizes[round].push_back(FluidSnapshot::Instance().GetHeldBytes());
        if (round == 1) {
            for (std::size_t i = 0; i < sizes[round].size(); ++i)
                EXPECT_LE(sizes[round][i], sizes[round - 1][i]) << "round " << round << ", size " << i;
        } else if (round > 1) {
            EXPECT_EQ(sizes[round], sizes[round - 1]) << "round " << round;
        }
    }
    EXPECT_LE(sizes[0][0], undone + std::size_t(d.engine().mGridWidth) * std::size_t(d.engine().mGridHeight));
}

// Once the snapshot lets go of a record's tiles they are coded (in the coder's thread, installed by the
// tiles' own): the record then costs a fraction of its tiles, and undo and redo, the redo's copy coded
// too, give back every byte, round after round, without growing.
TEST_P(FluidUndoEngines, CodedRecordsUndoAndRedoToTheSameBytes)
{
    FluidTileCoder& coder = FluidTileCoder::Instance();
    FluidDocument d(300, 220, GetParam());
    d.WetGround();
    const Planes before = capture(d.engine());
    d.Stroke(straight(30, 30, 270, 190, 30, 0.9f), 14.0f);
    ActionBrushStrokeFluid* stroke = d.RecordAndAdd();
    const std::size_t uncoded = stroke->GetDataSize();
    coder.Settle();
    const std::size_t coded = stroke->GetDataSize();
    std::cout << "record: " << uncoded << " bytes of tiles, " << coded << " coded" << std::endl;
    EXPECT_LT(coded * 2, uncoded);
    d.rig.Steps(6); // it flows on: the undo's copy for the redo is of this state
    const Planes after = capture(d.engine());

    std::vector<std::size_t> sizes[4];
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(d.history.Undo(), stroke);
        ASSERT_EQ(difference(capture(d.engine()), before), "") << "round " << round;
        const std::size_t copied = stroke->GetDataSize();
        coder.Settle();
        sizes[round].push_back(stroke->GetDataSize());
        if (round == 0) {
            // The undo codes the copy it keeps for the redo itself (its cells would take some two thirds
            // of the box's).
            const BoundingBox<int> box = stroke->GetBoundingBox();
            const std::size_t cells = std::size_t(box.Width()) * std::size_t(box.Height()) *
                                      std::size_t(FluidUndoLayout::Of(&d.engine()).CellBytes());
            std::cout << "redo's copy: " << copied << " bytes for " << cells << " bytes of cells"
                      << std::endl;
            EXPECT_LT(copied * 3, cells);
        }
        ASSERT_EQ(d.history.Redo(), stroke);
        ASSERT_EQ(difference(capture(d.engine()), after), "") << "round " << round;
        coder.Settle();
        sizes[round].push_back(stroke->GetDataSize());
        sizes[round].push_back(FluidSnapshot::Instance().GetHeldBytes());
        // Which of equal tiles the snapshot shares out may change from round to round: no round holds
        // more than the one before.
        if (round > 1) {
            for (std::size_t k = 0; k < sizes[round].size(); ++k)
                EXPECT_LE(sizes[round][k], sizes[round - 1][k]) << "round " << round << ", figure " << k;
        }
    }
}

// What the history and the snapshot say they hold is what the fluid tiles alive take, counted by the
// tiles themselves: after every undo and every redo of rounds of undoing and redoing everything, no
// record keeps a tile it does not count (a list it counted before, a copy it wrote back).
TEST_P(FluidUndoEngines, HistoryAndSnapshotCountEveryLiveTileRoundAfterRound)
{
    FluidTileCoder& coder = FluidTileCoder::Instance();
    FluidDocument d(300, 220, GetParam());
    d.WetGround();
    d.Stroke(straight(30, 30, 270, 190, 30, 0.9f), 14.0f);
    d.RecordAndAdd();
    d.rig.Steps(3);
    d.Stroke(straight(40, 180, 260, 40, 30, 0.9f), 10.0f);
    d.RecordAndAdd();
    d.Stroke(straight(150, 20, 160, 200, 30, 0.9f), 20.0f);
    d.RecordAndAdd();
    const Planes after = capture(d.engine());
    const int steps = d.history.GetCount();
    ASSERT_EQ(steps, 5);

    const FluidUndoLayout& layout = FluidSnapshot::Instance().GetLayout();
    const std::size_t snapshotTable = std::size_t((layout.gridWidth + kFluidTileSide - 1) / kFluidTileSide) *
                                      std::size_t((layout.gridHeight + kFluidTileSide - 1) / kFluidTileSide) *
                                      kFluidUndoSlots * sizeof(FluidTilePtr);
    const auto expect_counted = [&](const std::string& when) {
        coder.Settle();
        std::size_t history = 0, tables = 0;
        for (int i = 0; i < d.history.GetCount(); ++i) {
            auto* a = dynamic_cast<ActionBrushStrokeFluid*>(d.history.GetAction(i));
            ASSERT_NE(a, nullptr);
            history += a->GetDataSize();
            tables += a->GetTableBytes();
        }
        const std::size_t snapshot = FluidSnapshot::Instance().GetHeldBytes();
        ASSERT_GE(snapshot, snapshotTable);
        std::cout << when << ": history " << history << " bytes (" << tables << " of tables), snapshot "
                  << snapshot << ", live tiles " << FluidTile::LiveBytesForTest() << ", uncounted "
                  << std::int64_t(FluidTile::LiveBytesForTest()) -
                         std::int64_t(history - tables + snapshot - snapshotTable)
                  << std::endl;
        // A tile that the snapshot lets go of at another step's exchange, while a record shares it, is
        // the record's from then on, uncounted until that record changes again: coded, a few hundred
        // bytes each. A record keeping its list before held half the tiles again.
        const std::int64_t live = std::int64_t(FluidTile::LiveBytesForTest());
        const std::int64_t counted = std::int64_t(history - tables + snapshot - snapshotTable);
        EXPECT_LE(std::abs(live - counted) * 100, live)
            << when << ": live " << live << ", counted " << counted;
    };
    expect_counted("after the strokes");
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < steps; ++i) {
            ASSERT_NE(d.history.Undo(), nullptr);
            expect_counted("round " + std::to_string(round) + ", undo " + std::to_string(i));
        }
        for (int i = 0; i < steps; ++i) {
            ASSERT_NE(d.history.Redo(), nullptr);
            expect_counted("round " + std::to_string(round) + ", redo " + std::to_string(i));
        }
        EXPECT_EQ(difference(capture(d.engine()), after), "") << "round " << round;
    }
}

// The tiles a record holds of its own whose cells the snapshot's tile at that place holds too: a copy
// of what the engine has there, which the record could share.
std::size_t copies_of_the_snapshot(const ActionBrushStrokeFluid& a)
{
    const FluidSnapshot& snapshot = FluidSnapshot::Instance();
    const FluidTileSet& tiles = a.GetTilesForTest();
    const std::vector<unsigned char> zeros(std::size_t(kFluidTileCells) * kFluidTileMaxCellBytes, 0);
    std::vector<unsigned char> mineRoom, snapshotRoom;
    std::size_t copies = 0;
    for (int s = 0; s < kFluidUndoSlots; ++s)
        for (int ty = tiles.ty0; ty < tiles.ty0 + tiles.th; ++ty)
            for (int tx = tiles.tx0; tx < tiles.tx0 + tiles.tw; ++tx) {
                const FluidTilePtr& mine = tiles.At(s, tx, ty);
                const FluidTilePtr& there = snapshot.Tile(s, tx, ty);
                if (!mine || mine == there || mine == snapshot.SharedUniform(s))
                    continue;
                const unsigned char* cells = mine->Cells(mineRoom);
                const unsigned char* theirs = there ? there->Cells(snapshotRoom) : zeros.data();
                if (std::memcmp(cells, theirs,
                                std::size_t(kFluidTileCells) * std::size_t(mine->CellBytes())) == 0)
                    ++copies;
            }
    return copies;
}

// As in the window, the paint flows between the key presses (the exchange marks the whole grid, so the
// passes after it go over all of it) and the coder codes what only the steps hold. An undo or a redo
// then keeps, of the cells it leaves as they are, no copy beside the snapshot's: neither where the
// engine still has the cells the step gives back nor where the snapshot has them already, in the
// box's inner tiles and at its edges, round after round. (A copy kept there stayed with the step, and
// each round of undoing and redoing everything added more.)
TEST_P(FluidUndoEngines, AnExchangeSharesTheCellsItLeavesAsTheyAre)
{
    FluidTileCoder& coder = FluidTileCoder::Instance();
    FluidDocument d(300, 220, GetParam());
    d.WetGround();
    const struct {
        std::vector<PointerSample> samples;
        float size;
    } strokes[] = {
        {straight(30, 30, 270, 190, 30, 0.9f), 14.0f},
        {straight(40, 180, 260, 40, 30, 0.9f), 10.0f},
        {straight(150, 20, 160, 200, 30, 0.9f), 20.0f},
        {straight(20, 60, 280, 70, 30, 0.9f), 8.0f},
    };
    for (const auto& stroke : strokes) {
        d.Stroke(stroke.samples, stroke.size);
        d.RecordAndAdd();
        d.rig.Steps(3);
    }
    coder.Settle();
    const int steps = d.history.GetCount();
    for (int round = 0; round < 3; ++round) {
        for (const bool undo : {true, false}) {
            for (int i = 0; i < steps; ++i) {
                auto* a = dynamic_cast<ActionBrushStrokeFluid*>(undo ? d.history.Undo() : d.history.Redo());
                ASSERT_NE(a, nullptr);
                EXPECT_EQ(copies_of_the_snapshot(*a), 0u)
                    << "round " << round << (undo ? ", undo " : ", redo ") << i;
                d.rig.Steps(3);
                coder.Settle();
            }
        }
    }
}

// Before an undo or a redo the history makes room for what the exchange will take (GetExchangeBytes).
// Weighed as the box's cells, strokes far apart on wet paper (a step's box then spans the paper between
// them) looked several times what their exchanges take, and the relief let go of steps the limit had
// room for; weighed too low, the program passes the limit while the exchange runs. Counted by the tiles
// themselves: the exchange's peak over what was alive before it, round after round, with the paint
// flowing and the coder at work between the presses. What flows between the presses joins the exchange
// unweighed (the step takes it first), so single exchanges may take more than weighed: over the rounds,
// the weighing is at least nine tenths of the peaks and at most three quarters above them.
TEST_P(FluidUndoEngines, AnExchangeIsWeighedAtWhatItsTilesTakeAtTheirPeak)
{
    FluidTileCoder& coder = FluidTileCoder::Instance();
    FluidDocument d(640, 400, GetParam());
    const struct {
        std::vector<PointerSample> samples;
        float size;
    } strokes[] = {
        {straight(20, 30, 140, 50, 20, 0.9f), 14.0f},
        {straight(500, 350, 620, 370, 20, 0.9f), 14.0f},
        {straight(30, 360, 150, 340, 20, 0.9f), 10.0f},
        {straight(490, 40, 610, 30, 20, 0.9f), 10.0f},
    };
    std::size_t largestBox = 0;
    for (const auto& stroke : strokes) {
        d.Stroke(stroke.samples, stroke.size);
        const BoundingBox<int> box = d.RecordAndAdd()->GetBoundingBox();
        largestBox = std::max(largestBox, std::size_t(box.Width()) * std::size_t(box.Height()));
        d.rig.Steps(2);
    }
    coder.Settle();
    const std::size_t gridCells = std::size_t(d.engine().mGridWidth) * std::size_t(d.engine().mGridHeight);
    ASSERT_GT(largestBox * 2, gridCells) << "the wet paper between the strokes is in a step's box";
    const int steps = d.history.GetCount();
    ASSERT_EQ(steps, 4);
    std::size_t weighedAll = 0, peakAll = 0;
    for (int round = 0; round < 2; ++round) {
        for (const bool undo : {true, false}) {
            for (int i = 0; i < steps; ++i) {
                SCOPED_TRACE("round " + std::to_string(round) + (undo ? ", undo " : ", redo ") +
                             std::to_string(i));
                const Action* next = undo ? d.history.GetUndoAction() : d.history.GetRedoAction();
                ASSERT_NE(next, nullptr);
                const std::size_t weighed = next->GetExchangeBytes();
                const std::size_t alive = FluidTile::LiveBytesForTest();
                FluidTile::ResetPeakLiveBytesForTest();
                ASSERT_EQ(undo ? d.history.Undo() : d.history.Redo(), next);
                const std::size_t peak = FluidTile::PeakLiveBytesForTest() - alive;
                std::cout << (undo ? "undo " : "redo ") << i << ": weighed " << weighed
                          << " bytes, the tiles at the peak +" << peak << std::endl;
                weighedAll += weighed;
                peakAll += peak;
                d.rig.Steps(2);
                coder.Settle();
            }
        }
    }
    std::cout << "all exchanges: weighed " << weighedAll << " bytes, the tiles at their peaks " << peakAll
              << std::endl;
    // Above it: the codes of the engine's copy, made beside its cells before any goes in (the tiles count
    // them once they are in), and where the paint has settled since the last exchange, the engine's copy,
    // which is then the snapshot's tiles and takes nothing. The box's cells were several times it.
    EXPECT_GE(weighedAll * 10, peakAll * 9) << "weighed " << weighedAll << ", taken " << peakAll;
    EXPECT_LE(weighedAll * 4, peakAll * 7) << "weighed " << weighedAll << ", taken " << peakAll;
}

// The default artwork's size, strokes of twelve moves across the canvas: what a step keeps against the
// box it covers (the box's cells at 54 bytes were what a step used to copy), and what the snapshot holds
// against the whole grid. The figures go to the design notes.
TEST(FluidUndoTest, StrokesOnTheDefaultArtworkKeepAFractionOfTheirBox)
{
    FluidDocument d(2000, 1500, EngineType::CPP);
    const std::size_t grid = std::size_t(d.engine().mGridWidth) * std::size_t(d.engine().mGridHeight) * 54;
    std::cout << "snapshot of the blank artwork: " << FluidSnapshot::Instance().GetHeldBytes()
              << " bytes (whole grid " << grid << ")" << std::endl;
    const struct {
        const char* name;
        std::vector<PointerSample> samples;
    } strokes[] = {
        {"first", straight(100, 700, 1900, 760, 12, 0.9f)},
        {"across it", straight(200, 200, 1800, 1300, 12, 0.9f)},
        {"along it", straight(150, 740, 1850, 820, 12, 0.9f)},
    };
    std::size_t kept = 0, raw = 0;
    for (const auto& s : strokes) {
        d.Stroke(s.samples, 30.0f);
        ActionBrushStrokeFluid* a = d.RecordAndAdd();
        const BoundingBox<int> b = a->GetBoundingBox();
        const std::size_t cells = std::size_t(b.Width()) * std::size_t(b.Height()) * 54;
        std::cout << s.name << " stroke: box " << b.Width() << " x " << b.Height() << " cells, " << cells
                  << " bytes as copied; the step keeps " << a->GetDataSize() << " bytes; the snapshot holds "
                  << FluidSnapshot::Instance().GetHeldBytes() << " bytes" << std::endl;
        kept += a->GetDataSize();
        raw += cells;
    }
    EXPECT_LT(kept * 4, raw);
    EXPECT_LT(FluidSnapshot::Instance().GetHeldBytes() * 4, grid);
}

// A refresh of the snapshot that cannot get memory lets the snapshot go rather than keep a part of it
// stale: the next record then keeps nothing (and says so), and the next refresh makes it whole again.
TEST_P(FluidUndoEngines, ASnapshotRefreshWithoutMemoryLetsTheSnapshotGo)
{
    FluidDocument d(120, 90, GetParam());
    FluidSnapshot& snapshot = FluidSnapshot::Instance();
    d.Stroke(straight(20, 40, 100, 50, 15, 0.9f));
    FluidLayersBuffer::SetAllocationHookForTest([](std::size_t) { throw std::bad_alloc(); });
    snapshot.CopyFromFluidWhole(&d.engine());
    FluidLayersBuffer::SetAllocationHookForTest({});
    EXPECT_FALSE(snapshot.Matches(&d.engine()));
    EXPECT_TRUE(d.engine().mSnapshotBox.IsEmpty());
    EXPECT_LT(snapshot.GetHeldBytes(), 64u) << "its tiles are given back";

    d.Stroke(straight(20, 60, 100, 70, 15, 0.9f));
    ASSERT_FALSE(d.engine().mSnapshotBox.IsEmpty());
    auto lost = std::make_unique<ActionBrushStrokeFluid>(d.layer->GetId(), &d.doc.manager, &d.rig.fluid,
                                                         ActionBrushStrokeFluid::STROKE);
    lost->AddBoundingBox(d.engine().mSnapshotBox);
    lost->Finish();
    EXPECT_TRUE(lost->LostChanges());
    EXPECT_FALSE(lost->HasChanges());

    snapshot.CopyFromFluid(&d.engine(), BoundingBox<int>());
    ASSERT_TRUE(snapshot.Matches(&d.engine()));
    const FluidUndoLayout& layout = snapshot.GetLayout();
    FluidEngine& e = d.engine();
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        const int n = layout.kept[s].cellBytes;
        if (n == 0)
            continue;
        // The engine's cells gathered as the snapshot packs them: one part after the other in a cell.
        std::vector<unsigned char> row(std::size_t(e.mGridWidth) * std::size_t(n));
        for (int y = 0; y < e.mGridHeight; ++y) {
            snapshot.ReadCells(s, 0, y, e.mGridWidth, row.data());
            int offset = 0;
            for (int p = 0; p < layout.kept[s].partCount; ++p) {
                const auto& part = layout.kept[s].parts[p];
                const auto* plane = static_cast<const unsigned char*>(e.GetLayer(part.layer));
                for (int x = 0; x < e.mGridWidth; ++x)
                    ASSERT_EQ(
                        std::memcmp(row.data() + std::size_t(x) * std::size_t(n) + std::size_t(offset),
                                    plane + (std::size_t(y) * std::size_t(e.mGridWidth) + std::size_t(x)) *
                                                std::size_t(part.bytes),
                                    std::size_t(part.bytes)),
                        0)
                        << "slot " << s << " cell " << x << ", " << y;
                offset += part.bytes;
            }
        }
    }
}

TEST_P(FluidUndoEngines, UndoOfARemovedLayerFailsAndChangesNothing)
{
    FluidDocument d(100, 80, GetParam());
    actions_test::MessageCatcher messages;
    d.Stroke(straight(20, 40, 80, 40, 10, 0.9f));
    d.RecordAndAdd();
    const Planes after = capture(d.engine());
    d.doc.manager.RemoveLayerById(d.layer->GetId());
    EXPECT_EQ(d.history.Undo(), nullptr);
    EXPECT_EQ(difference(capture(d.engine()), after), "");
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("Unable to undo your action.\n\nError: "));
    EXPECT_EQ(d.history.GetCurrentIndex(), 0);
}

TEST_P(FluidUndoEngines, TemporaryCopyPutsThePressAreaBack)
{
    FluidDocument d(120, 90, GetParam());
    d.Stroke(straight(10, 20, 110, 70, 20, 0.9f));
    d.RecordAndAdd();
    const Planes before = capture(d.engine());
    ActionBrushStrokeFluidTemp temp(&d.doc.manager, &d.rig.fluid, 4, 4);
    // A press near the corner: the box is clamped into the grid.
    temp.UpdateBoundingBox(BoundingBox<int>(-30, -30, 40, 40));
    EXPECT_EQ(temp.GetBoundingBox().x0, 0);
    EXPECT_EQ(temp.GetBoundingBox().y0, 0);
    temp.CopyLayer(&d.engine(), d.layer->GetId());
    EXPECT_EQ(temp.GetLayerId(), d.layer->GetId());
    EXPECT_GE(temp.GetBuffers().GetCellCount(),
              temp.GetBoundingBox().Width() * temp.GetBoundingBox().Height());

    // A cancelled stroke that starts inside the press box stays inside it.
    d.Stroke(straight(20, 20, 25, 22, 3, 0.5f), 4.0f);
    const BoundingBox<int> flowing = d.engine().mSnapshotBox;
    temp.CopyToFluid();
    EXPECT_EQ(d.engine().mSnapshotBox, flowing) << "the temporary copy leaves the snapshot box alone";
    const Planes restored = capture(d.engine());
    const BoundingBox<int> box = temp.GetBoundingBox();
    const std::int64_t W = d.engine().mGridWidth;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) {
            const std::size_t c = std::size_t(std::int64_t(y) * W + x);
            for (std::size_t layer : {std::size_t(2), std::size_t(3), std::size_t(7)}) { // Flow, Mass, DensA
                const std::size_t n = restored[layer].size() / std::size_t(W * d.engine().mGridHeight);
                ASSERT_EQ(std::memcmp(&restored[layer][c * n], &before[layer][c * n], n), 0) << x << "," << y;
            }
        }

    // The buffer grows by cell count only, to the box's own size.
    const std::int64_t cells = temp.GetBuffers().GetCellCount();
    temp.UpdateBoundingBox(BoundingBox<int>(10, 10, 10 + int(cells / 30) - 1, 10 + 30 - 2));
    temp.CopyLayer(&d.engine(), d.layer->GetId());
    EXPECT_EQ(temp.GetBuffers().GetCellCount(), cells);
    temp.UpdateBoundingBox(BoundingBox<int>(0, 0, 99, 79));
    temp.CopyLayer(&d.engine(), d.layer->GetId());
    EXPECT_EQ(temp.GetBuffers().GetWidth(), int(temp.GetBoundingBox().Width()));
    EXPECT_EQ(temp.GetBuffers().GetHeight(), int(temp.GetBoundingBox().Height()));
}

TEST_P(FluidUndoEngines, StrokesOfTheOtherWatercolourToolsUndo)
{
    FluidDocument d(140, 100, GetParam());
    d.Stroke(straight(15, 50, 125, 50, 20, 0.9f), 16.0f);
    d.RecordAndAdd();
    d.rig.Steps(3);
    d.RecordAndAdd();
    const std::pair<const char*, BrushAquarelle*> tools[] = {{"wet", d.rig.wet.get()},
                                                             {"blend", d.rig.blend.get()},
                                                             {"eraser", d.rig.eraser.get()},
                                                             {"smudge", d.rig.smudge.get()},
                                                             {"blow", d.rig.blow.get()}};
    int undone = 0;
    for (const auto& tool : tools) {
        const Planes before = capture(d.engine());
        d.Stroke(*tool.second, straight(40, 30, 100, 70, 12, 1.0f), 14.0f);
        d.rig.Steps(3);
        const Planes after = capture(d.engine());
        if (before == after)
            continue; // a tool with nothing to act on here
        ActionBrushStrokeFluid* a = d.RecordAndAdd();
        ASSERT_EQ(d.history.Undo(), a) << tool.first;
        EXPECT_EQ(difference(capture(d.engine()), before), "")
            << tool.first << " box " << a->GetBoundingBox() << " grid " << d.engine().mGridWidth << " x "
            << d.engine().mGridHeight;
        ASSERT_EQ(d.history.Redo(), a) << tool.first;
        EXPECT_EQ(difference(capture(d.engine()), after), "") << tool.first;
        ++undone;
    }
    EXPECT_GE(undone, 3);
}

// The canvas cells of the layers an engine switch carries, on each layer's own scale.
std::vector<float> canvas_values(FluidEngine& e)
{
    e.FlushPendingPaint();
    std::vector<float> v;
    for (L::Enum layer : kKept) {
        const FluidLayerCells cells(e, layer);
        for (int y = 0; y < e.mHeight; ++y)
            for (int x = 0; x < e.mWidth; ++x)
                v.push_back(cells.Get(std::int64_t(y + e.mBorder[2]) * e.mGridWidth + x + e.mBorder[0]));
    }
    return v;
}

std::unique_ptr<FluidEngine> copy_of(FluidEngine& e, EngineType::Enum type, FluidParams* params)
{
    std::unique_ptr<FluidEngine> copy;
    if (type == EngineType::SIMDMP)
        copy.reset(new FluidEngineSimdMP(e.mWidth, e.mHeight, params));
    else
        copy.reset(new FluidEngineCPP(e.mWidth, e.mHeight, params));
    EXPECT_TRUE(copy->CopyStateFrom(&e));
    return copy;
}

TEST_P(FluidUndoEngines, EngineSwitchBetweenStrokeAndUndo)
{
    const EngineType::Enum from = GetParam();
    // Into another layout: OpenGL keeps the plain engine's.
    const EngineType::Enum to = from == EngineType::SIMDMP ? EngineType::CPP : EngineType::SIMDMP;
    FluidDocument d(150, 100, from);
    d.Stroke(straight(20, 80, 130, 80, 15, 0.8f), 12.0f);
    d.RecordAndAdd();
    // The states before and after the stroke as the other engine takes them over.
    const auto before = copy_of(d.engine(), to, &d.rig.fluid.GetParams());
    d.Stroke(ramp_curve(20, 20, 110, 30, 0.4f, 1.0f, 20));
    ActionBrushStrokeFluid* stroke = d.RecordAndAdd();
    const auto after = copy_of(d.engine(), to, &d.rig.fluid.GetParams());
    ASSERT_FALSE(canvas_values(*before) == canvas_values(*after));

    ASSERT_TRUE(d.rig.manager->SetEngineType(to, true));
    ASSERT_NE(FluidUndoLayout::Of(&d.engine()), stroke->GetLayout());
    ASSERT_EQ(d.history.Undo(), stroke);
    EXPECT_TRUE(canvas_values(d.engine()) == canvas_values(*before));
    EXPECT_EQ(stroke->GetLayout(), FluidUndoLayout::Of(&d.engine()));
    ASSERT_EQ(d.history.Redo(), stroke);
    EXPECT_TRUE(canvas_values(d.engine()) == canvas_values(*after));
    ASSERT_EQ(d.history.Undo(), stroke);
    EXPECT_TRUE(canvas_values(d.engine()) == canvas_values(*before));
}

// The three kinds in a row, undo reaching back over each switch: plain -> OpenGL -> SIMD -> plain, a
// stroke on each kind, the wet paint carried at every switch, every stroke undone on a later kind than the
// one that painted it and redone again.
TEST(FluidUndoAcrossEngines, PlainOpenGLSimdPlainKeepsTheWetPaintAndUndoesOverEachSwitch)
{
    if (!opengl_engine_available())
        GTEST_SKIP() << "no OpenGL context here; run under a display";
    FluidDocument d(150, 100, EngineType::CPP);
    FluidParams* params = &d.rig.fluid.GetParams();
    const EngineType::Enum kinds[] = {EngineType::OPENGL, EngineType::SIMDMP, EngineType::CPP};
    std::vector<ActionBrushStrokeFluid*> strokes;
    // The canvas before each stroke and after the last, each as a plain engine holds it.
    std::vector<std::unique_ptr<FluidEngine>> states;
    states.push_back(copy_of(d.engine(), EngineType::CPP, params));
    for (int i = 0; i < 3; ++i) {
        const float y = 20.0f + 25.0f * float(i);
        d.Stroke(straight(20, y, 130, y + 10, 15, 0.8f), 12.0f);
        strokes.push_back(d.RecordAndAdd());
        states.push_back(copy_of(d.engine(), EngineType::CPP, params));
        ASSERT_FALSE(canvas_values(*states[std::size_t(i)]) == canvas_values(*states.back()))
            << "stroke " << i;
        // The switch carries the wet paint: the next kind holds what this one held.
        const auto carried = copy_of(d.engine(), kinds[i], params);
        ASSERT_TRUE(d.Switch(kinds[i])) << "to " << int(kinds[i]);
        ASSERT_EQ(d.rig.manager->mEngineType.load(), kinds[i]);
        EXPECT_FALSE(d.engine().IsDry());
        EXPECT_TRUE(canvas_values(d.engine()) == canvas_values(*carried)) << "switch to " << int(kinds[i]);
    }
    // Back on the plain engine: undo the three strokes, the last painted on SIMD, the first on plain
    // before two switches.
    for (int i = 2; i >= 0; --i) {
        ASSERT_EQ(d.history.Undo(), strokes[std::size_t(i)]) << "stroke " << i;
        EXPECT_TRUE(canvas_values(d.engine()) == canvas_values(*states[std::size_t(i)])) << "undo " << i;
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(d.history.Redo(), strokes[std::size_t(i)]) << "stroke " << i;
        EXPECT_TRUE(canvas_values(d.engine()) == canvas_values(*states[std::size_t(i) + 1])) << "redo " << i;
    }
    // Over to OpenGL with the history in place: the last stroke undoes there too.
    ASSERT_TRUE(d.Switch(EngineType::OPENGL));
    ASSERT_EQ(d.history.Undo(), strokes[2]);
    EXPECT_TRUE(canvas_values(d.engine()) == canvas_values(*states[2]));
}

namespace {

// "" when the paint, the water and the paper's wetness of two captures are the same, and the velocity too
// wherever either holds water (or, with `alsoPaint`, wet paper or pigment); else what differs first.
std::string paint_difference(const Planes& a, const Planes& b, std::size_t cells, bool alsoPaint)
{
    for (std::size_t p = 2; p < a.size(); ++p)
        if (a[p] != b[p])
            return FluidEngine::LayerTypeName(kKept[p]) + " differs";
    const std::size_t uv = a[0].size() / cells; // both velocity planes are the same pairs of floats
    const auto holds = [cells, alsoPaint](const Planes& planes, std::size_t c) {
        // The water, and the pigment in it and settled; the paper's wetness is a byte a cell.
        std::vector<std::size_t> kept{3};
        if (alsoPaint)
            kept.insert(kept.end(), {7, 12});
        for (std::size_t p : kept) {
            float v = 0.0f;
            std::memcpy(&v, &planes[p][c * (planes[p].size() / cells)], sizeof v);
            if (v != 0.0f)
                return true;
        }
        return alsoPaint && planes[2][c] != 0;
    };
    for (std::size_t c = 0; c < cells; ++c)
        if (std::memcmp(&a[0][c * uv], &b[0][c * uv], uv) != 0 && (holds(a, c) || holds(b, c)))
            return "the velocity differs at cell " + std::to_string(c);
    return std::string();
}

// What a sitting leaves: the kept planes and the picture the steps rendered, after an undo and the flow
// after it, after the redo and its flow, and after a second undo.
struct AfterExchanges {
    std::vector<Planes> planes;
    std::vector<QImage> pictures;
    bool wholeGridAfterUndo = false; // the first undo left the whole grid to be stepped and rendered
};

// Strokes on three parts of a canvas, one dry by the undo, one flowing, one undone; when wholeGrid, every
// exchange is followed by the marking of the whole grid as changed and its render (what an exchange
// used to do), so that the flow after it goes over the whole picture.
AfterExchanges sitting_with_exchanges(EngineType::Enum type, bool wholeGrid)
{
    FluidDocument d(320, 200, type);
    AfterExchanges out;
    const auto mark_whole = [&d, wholeGrid]() {
        if (!wholeGrid)
            return;
        FluidEngine& e = d.engine();
        e.InvalidateBox(0, 0, e.mGridWidth - 1, e.mGridHeight - 1);
        const FluidLayerCells cm(e, L::ChangeMap);
        for (std::int64_t c = 0; c < std::int64_t(e.mGridWidth) * e.mGridHeight; ++c)
            cm.Set(c, 1.0f);
    };
    const auto keep = [&d, &out]() {
        out.planes.push_back(capture(d.engine()));
        out.pictures.push_back(d.rig.Picture());
    };
    // Left: laid down and left to dry; right: still flowing when the middle stroke is undone.
    d.Stroke(straight(20, 30, 90, 170, 25, 0.9f), 16.0f);
    d.RecordAndAdd();
    d.rig.Steps(120);
    d.RecordAndAdd();
    d.Stroke(straight(240, 20, 300, 180, 20, 0.8f), 14.0f);
    d.RecordAndAdd();
    d.rig.Steps(4);
    d.Stroke(ramp_curve(120, 80, 90, 30, 0.4f, 1.0f, 25));
    ActionBrushStrokeFluid* middle = d.RecordAndAdd();
    d.rig.Steps(8);
    if (d.history.Undo() != middle)
        ADD_FAILURE() << "the middle stroke was not undone";
    {
        FluidEngine& e = d.engine();
        const BoundingBox<int> full = e.GetFullBox();
        out.wholeGridAfterUndo =
            e.mRenderBox.Contains(full.x0, full.y0) && e.mRenderBox.Contains(full.x1, full.y1);
    }
    mark_whole();
    d.rig.Steps(30);
    keep();
    if (d.history.Redo() != middle)
        ADD_FAILURE() << "the middle stroke was not redone";
    mark_whole();
    d.rig.Steps(12);
    keep();
    if (d.history.Undo() != middle)
        ADD_FAILURE() << "the middle stroke was not undone again";
    mark_whole();
    d.rig.Steps(5);
    keep();
    return out;
}

} // namespace

// An exchange marks and renders what it wrote and what was flowing, not the whole grid: the paint, the
// water and the picture after the flow that follows are what they were when the whole grid was marked
// and stepped, and so is the velocity wherever there is water; after the first exchange also wherever
// there is pigment or wet paper, the rims of the wash still flowing among them. Meanwhile a large
// artwork's undo no longer writes every plane over the whole picture. The one thing the whole-grid step
// did besides: it moved the velocity of every cell without water by the paper's grain (the plain and
// OpenGL engines), which the cells outside the box and the flow now keep as they were before the undo;
// once it has done so, the settled paint outside holds another velocity, which is why the later stages
// compare it in water only.
TEST_P(FluidUndoEngines, AnExchangeMarksWhatItWroteAndFlowsOnAsTheWholeGridMarkingDid)
{
    const AfterExchanges marked = sitting_with_exchanges(GetParam(), false);
    const AfterExchanges whole = sitting_with_exchanges(GetParam(), true);
    EXPECT_FALSE(marked.wholeGridAfterUndo) << "the undo left the whole grid to be stepped";
    ASSERT_EQ(marked.planes.size(), 3u);
    ASSERT_EQ(whole.planes.size(), 3u);
    const std::size_t cells = std::size_t(328) * 208;
    const struct {
        const char* name;
        bool alsoPaint;
    } stages[] = {
        {"after the undo's flow", true}, {"after the redo's flow", false}, {"after the second undo", false}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(paint_difference(marked.planes[i], whole.planes[i], cells, stages[i].alsoPaint), "")
            << stages[i].name;
        EXPECT_TRUE(marked.pictures[i] == whole.pictures[i]) << stages[i].name << ": the rendered canvas";
    }
    // The sitting changed something at every stage: the comparison is of paint, not of empty planes.
    EXPECT_NE(marked.planes[0], marked.planes[1]);
    EXPECT_NE(marked.planes[1], marked.planes[2]);
}

INSTANTIATE_TEST_SUITE_P(Engines, FluidUndoEngines,
                         ::testing::Values(EngineType::CPP, EngineType::SIMDMP, EngineType::OPENGL),
                         [](const ::testing::TestParamInfo<EngineType::Enum>& info) {
                             return info.param == EngineType::CPP      ? std::string("Plain")
                                    : info.param == EngineType::SIMDMP ? std::string("Simd")
                                                                       : std::string("OpenGL");
                         });

TEST(FluidUndoTest, UpdateGrowsOverTheSnapshotBoxKeepingTheSavedCells)
{
    FluidDocument d(60, 50, EngineType::CPP);
    FluidEngine& e = d.engine();
    // Distinct masses everywhere, taken into the snapshot.
    float* mass = static_cast<float*>(e.GetLayer(L::Mass));
    for (std::int64_t c = 0; c < std::int64_t(e.mGridWidth) * e.mGridHeight; ++c)
        mass[c] = float(c);
    FluidSnapshot::Instance().CopyFromFluidWhole(&e);
    const auto set_mass = [&](const BoundingBox<int>& box, float v) {
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x)
                mass[std::int64_t(y) * e.mGridWidth + x] = v;
    };
    // The stroke changed its box.
    set_mass(BoundingBox<int>(10, 10, 19, 19), -2.0f);
    auto* a = new ActionBrushStrokeFluid(d.layer->GetId(), &d.doc.manager, &d.rig.fluid,
                                         ActionBrushStrokeFluid::STROKE);
    a->AddBoundingBox(BoundingBox<int>(10, 10, 19, 19));
    a->Finish();
    ASSERT_EQ(a->GetBoundingBox(), BoundingBox<int>(10, 10, 19, 19));
    // The saved cells differ from the snapshot from now on.
    for (std::int64_t c = 0; c < std::int64_t(e.mGridWidth) * e.mGridHeight; ++c)
        mass[c] = -1.0f;
    FluidSnapshot::Instance().CopyFromFluidWhole(&e);
    // Cells the engine went over but left as they were add nothing.
    e.mSnapshotBox = BoundingBox<int>(25, 25, 40, 40);
    a->Update();
    EXPECT_EQ(a->GetBoundingBox(), BoundingBox<int>(10, 10, 19, 19));
    // The paint flowed over these.
    set_mass(BoundingBox<int>(5, 12, 14, 30), -3.0f);
    e.mSnapshotBox = BoundingBox<int>(5, 12, 14, 30);
    a->Update();
    EXPECT_EQ(a->GetBoundingBox(), BoundingBox<int>(5, 10, 19, 30));
    const FluidLayersBuffer& b = a->GetBuffers();
    ASSERT_EQ(b.GetWidth(), 15);
    ASSERT_EQ(b.GetHeight(), 21);
    const auto cell = [&](int x, int y) {
        float v;
        std::memcpy(&v, b.Array(2) + (std::size_t(y) * 15 + std::size_t(x)) * 4, 4);
        return v;
    };
    // The saved 10 x 10 cells sit at column 5, row 0; the rest comes from the snapshot.
    EXPECT_EQ(cell(5, 0), float(10 * e.mGridWidth + 10));
    EXPECT_EQ(cell(14, 9), float(19 * e.mGridWidth + 19));
    EXPECT_EQ(cell(4, 0), -1.0f);
    EXPECT_EQ(cell(0, 20), -1.0f);

    // A snapshot box inside the rectangle changes nothing.
    e.mSnapshotBox = BoundingBox<int>(6, 11, 7, 12);
    a->Update();
    EXPECT_EQ(a->GetBoundingBox(), BoundingBox<int>(5, 10, 19, 30));
    delete a;
}

TEST(FluidUndoTest, AllocationIsAllOrNothing)
{
    FluidLayersBuffer buffer;
    buffer.Allocate(10, 4);
    const unsigned char* first = buffer.Array(0);
    int calls = 0;
    FluidLayersBuffer::SetAllocationHookForTest([&](std::size_t) {
        if (++calls == 6)
            throw std::bad_alloc();
    });
    EXPECT_THROW(buffer.Allocate(1000, 1000), std::bad_alloc);
    FluidLayersBuffer::SetAllocationHookForTest({});
    EXPECT_EQ(buffer.GetWidth(), 10);
    EXPECT_EQ(buffer.GetHeight(), 4);
    EXPECT_EQ(buffer.Array(0), first);
    EXPECT_THROW(buffer.Allocate(-1, 5), std::bad_array_new_length);
    EXPECT_THROW(buffer.Allocate(2147483647, 2147483647), std::bad_array_new_length);
    EXPECT_EQ(buffer.GetByteCount(), std::size_t(40 * 54));
}

namespace {

// Collects what is written to the standard error stream while it lives.
struct ErrorStreamCapture {
    ErrorStreamCapture() : previous(std::cerr.rdbuf(text.rdbuf())) {}
    ~ErrorStreamCapture() { std::cerr.rdbuf(previous); }
    int Count(const std::string& needle) const
    {
        const std::string s = text.str();
        int n = 0;
        for (std::size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1))
            ++n;
        return n;
    }
    std::ostringstream text;
    std::streambuf* previous;
};

} // namespace

TEST(FluidUndoTest, PressCopyOfOneCellAndOfNone)
{
    FluidDocument d(40, 30, EngineType::CPP);
    FluidEngine& e = d.engine();
    float* mass = static_cast<float*>(e.GetLayer(L::Mass));
    auto* uv = static_cast<float*>(e.GetLayer(L::U));
    const std::int64_t c = std::int64_t(7 + 4) * e.mGridWidth + (9 + 4);
    mass[c] = 0.25f;
    uv[c * 2 + 1] = -3.5f;

    ActionBrushStrokeFluidTemp temp(&d.doc.manager, &d.rig.fluid, 1, 1);
    {
        ErrorStreamCapture capture;
        temp.CopyLayer(&e, d.layer->GetId());
        EXPECT_EQ(capture.Count("copy_fluid_to_action() timer_copy"), 0) << "an empty box copies nothing";
    }
    EXPECT_EQ(temp.GetLayerId(), 0);
    temp.UpdateBoundingBox(BoundingBox<int>(9, 7, 9, 7));
    {
        ErrorStreamCapture capture;
        temp.CopyLayer(&e, d.layer->GetId());
        EXPECT_EQ(capture.Count("copy_fluid_to_action() timer_copy"), 10);
    }
    EXPECT_EQ(temp.GetLayerId(), d.layer->GetId());
    const FluidLayersBuffer& b = temp.GetBuffers();
    float m, v;
    std::memcpy(&m, b.Array(2), 4);
    std::memcpy(&v, b.Array(0) + 4, 4);
    EXPECT_EQ(m, 0.25f);
    EXPECT_EQ(v, -3.5f) << "V travels inside the U cell";
    const int sizes[kFluidUndoSlots] = {8, 1, 4, 12, 4, 4, 12, 4, 4, 1};
    for (int s = 0; s < kFluidUndoSlots; ++s)
        EXPECT_EQ(b.CellBytes(s), sizes[s]);
}
