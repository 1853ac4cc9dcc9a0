// Edit > Cut, Copy and Paste of a selected part of a fluid and a bitmap layer on the real window, with the
// real painter thread and the platform's clipboard; every change undone and redone to the byte.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_still_window.h"

#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/layer_behaviour.h"
#include "qt/canvas/selection_layer_fluid_helper.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

using LayerData = main_window_test::LayerData;
using ClipboardWindow = main_window_test::StillPainterWindow;

// A QRect's right() and bottom() are its last column and row, so the selection covers 30..129 both
// ways, kInside 40..119 and kOutside 300..339. Paint in kInside thus keeps 10 pixels clear of the
// selection's edge, and the exact comparisons do not depend on how that edge is blended.
const QRect kSelection(30, 30, 100, 100);
const QRect kInside(40, 40, 80, 80);
const QRect kOutside(300, 300, 40, 40);

// Inside the selection the layer equals `whole`; outside it is `outside` (null: empty everywhere).
void expect_selected_part(const LayerData& actual, const LayerData& whole, const LayerData* outside)
{
    // The sizes are checked first because the loop indexes both layers with one index. A failed
    // ASSERT returns from this helper alone, and the calling test goes on.
    ASSERT_EQ(actual.width, whole.width);
    ASSERT_EQ(actual.pixels.size(), whole.pixels.size());
    // A layer without water has empty maps, so this flag must guard the reads of flow, midA and
    // structure below; indexing them for a bitmap layer would run past their end.
    bool fluid = !whole.flow.empty();
    // Both loops stop after five wrong pixels. A wholly wrong 2000 x 1500 layer would otherwise
    // report three million failures.
    int wrong = 0;
    for (int y = 0; y < actual.height && wrong < 5; ++y)
        for (int x = 0; x < actual.width && wrong < 5; ++x) {
            // The index counts pixels: the maps take it as it is, the pixel bytes take it times
            // four.
            const std::size_t i = actual.At(x, y);
            const bool in = kSelection.contains(x, y);
            // Null here means the pixel is outside the selection and the caller passed no outside
            // layer, so it has to be empty.
            const LayerData* expected = in ? &whole : outside;
            bool same;
            if (expected) {
                same =
                    std::memcmp(&actual.pixels[i * 4], &expected->pixels[i * 4], 4) == 0 &&
                    (!fluid || (actual.flow[i] == expected->flow[i] && actual.midA[i] == expected->midA[i] &&
                                actual.structure[i] == expected->structure[i]));
            } else {
                // Emptiness is judged by the alpha byte and the three maps; colour bytes left
                // under a zero alpha do not count as paint.
                same = actual.pixels[i * 4 + 3] == 0 &&
                       (!fluid ||
                        (actual.flow[i] == 0 && actual.midA[i] == 0.0f && actual.structure[i] == 0.0f));
            }
            if (!same) {
                ++wrong;
                ADD_FAILURE() << "pixel " << x << "," << y << (in ? " inside" : " outside");
            }
        }
}

// Cut, undo, redo, paste, undo, redo on the current layer, which holds paint inside and outside the
// selection.
void cut_and_paste_round(ClipboardWindow& w, bool fluid)
{
    // The second square lies well away from the selection, so the checks can tell a cut of the
    // part from a cut of the whole layer.
    w.PaintSquare(kInside, 200);
    w.PaintSquare(kOutside, 150);
    w.Select(kSelection);
    const int sourceId = w.CurrentId();
    const int layers = w.LayerCount();
    // This snapshot serves three checks: the expected cut is built from it, the undo must return
    // to it, and the pasted part is compared with it.
    const LayerData before = w.Current();
    // Ties the flag to the layer really current: flow is empty for a bitmap layer and filled for a
    // fluid one. The wrong kind would make the later map checks either vanish or index empty maps.
    ASSERT_EQ(before.flow.empty(), !fluid);

    w.Trigger("menuEdit_cut");
    ASSERT_TRUE(wait_until([] { return SelectionLayerFluidHelper::HasClipboardData(); }));
    // The clipboard's format tells the two kinds of layer apart, so a fluid layer copied as mere
    // pixels fails here, before its water is missed in the paste.
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(
        fluid ? SelectionLayerFluidHelper::kFluidFormat : SelectionLayerFluidHelper::kBitmapFormat));
    const LayerData cut = w.Current();
    // The selected part is gone; the rest stays to the byte.
    EXPECT_EQ(cut.Alpha(kInside.left(), kInside.top()), 0);
    EXPECT_GT(cut.Alpha(kOutside.left(), kOutside.top()), 0);
    {
        // The expected result is made by hand: a copy of the layer before the cut, with the
        // selected pixels blanked. Comparing whole layers then finds both paint left inside and
        // damage outside.
        LayerData rest = before;
        SCOPED_TRACE("cut layer");
        for (int y = 0; y < rest.height; ++y)
            for (int x = 0; x < rest.width; ++x)
                if (kSelection.contains(x, y)) {
                    const std::size_t i = rest.At(x, y);
                    // Colour goes to zero along with alpha, so the cut has to leave fully zeroed
                    // pixels and not just transparent ones.
                    std::memset(&rest.pixels[i * 4], 0, 4);
                    if (fluid) {
                        rest.flow[i] = 0;
                        rest.midA[i] = 0.0f;
                        rest.structure[i] = 0.0f;
                    }
                }
        EXPECT_TRUE(cut == rest);
    }

    // Undo and redo are compared with the snapshots taken on either side of the cut. The redo also
    // puts the layer back in its cut state, from which the paste below starts.
    w.Trigger("menuEdit_undo");
    EXPECT_TRUE(w.Current() == before) << "undo of the cut";
    w.Trigger("menuEdit_redo");
    EXPECT_TRUE(w.Current() == cut) << "redo of the cut";

    w.Trigger("menuEdit_paste");
    // The clipboard's layer has the canvas's size, so it is pasted in place without a transform
    // overlay, and a grown layer count is the sign that it has arrived.
    ASSERT_TRUE(wait_until([&] { return w.LayerCount() == layers + 1; }));
    // Kept for the redo of the paste, which must bring the layer back under this same id and make
    // it current again.
    const int pastedId = w.CurrentId();
    EXPECT_NE(pastedId, sourceId);
    in_painter(w.window, [&](Painter* p) {
        const std::string source = p->GetLayerManager()->GetLayerById(sourceId)->GetName();
        EXPECT_EQ(p->GetLayerManager()->GetCurrentLayer()->GetName(), source + " copy (1)");
    });
    const LayerData pasted = w.Current();
    {
        SCOPED_TRACE("pasted layer: the selected part, water and pigment exactly as they were");
        // The pasted part is compared with the layer before the cut, since the source has lost it
        // by now. The null outside demands that the square at 300,300 did not come along.
        expect_selected_part(pasted, before, nullptr);
    }
    // Undoing the paste must not reach back into the cut: the source layer becomes current again
    // and still lacks the selected part.
    w.Trigger("menuEdit_undo");
    EXPECT_EQ(w.LayerCount(), layers);
    EXPECT_EQ(w.CurrentId(), sourceId);
    EXPECT_TRUE(w.Current() == cut) << "undo of the paste leaves the cut layer";
    w.Trigger("menuEdit_redo");
    EXPECT_EQ(w.LayerCount(), layers + 1);
    EXPECT_EQ(w.CurrentId(), pastedId);
    EXPECT_TRUE(w.Current() == pasted) << "redo of the paste";
}

} // namespace

// Runs the round on the layer the first artwork opens with, after checking that it is a fluid one;
// the round then compares flow, midA and structure as well as the pixels.
TEST(MainWindowClipboard, FluidLayerCutPasteUndoRedoKeepsWaterAndPigment)
{
    ClipboardWindow w;
    ASSERT_TRUE(w.ready);
    int type = -1;
    in_painter(w.window, [&](Painter* p) { type = p->GetLayerManager()->GetCurrentLayer()->GetType(); });
    ASSERT_EQ(type, LayerType::FLUID);
    cut_and_paste_round(w, true);
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

TEST(MainWindowClipboard, BitmapLayerCutPasteUndoRedo)
{
    ClipboardWindow w;
    ASSERT_TRUE(w.ready);
    // The round works on the current layer, so a bitmap layer is added on top of the artwork's
    // fluid one. Its check for empty flow fails if the new layer did not become current.
    in_painter(w.window, [](Painter* p) {
        dynamic_cast<LayersModel*>(p->GetLayersModel())->CreateNewLayer(LayerType::BITMAP, 0, true);
    });
    w.Settle();
    cut_and_paste_round(w, false);
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

// Copying must leave the layer untouched. A clipboard layer of 60 x 40 cannot go in place on the
// 2000 x 1500 canvas, so its paste opens the transform overlay and adds a layer on Confirm but not
// on Cancel.
TEST(MainWindowClipboard, CopyKeepsTheLayerAndALayerOfAnotherSizeIsPlacedFirst)
{
    ClipboardWindow w;
    ASSERT_TRUE(w.ready);
    w.PaintSquare(kInside, 180);
    w.Select(kSelection);
    const LayerData before = w.Current();
    const int layers = w.LayerCount();
    w.Trigger("menuEdit_copy");
    ASSERT_TRUE(wait_until([] { return SelectionLayerFluidHelper::HasClipboardData(); }));
    EXPECT_TRUE(w.Current() == before) << "copy changes nothing";
    EXPECT_EQ(w.LayerCount(), layers);

    // A fluid layer from a 60 x 40 artwork: painted 10..29 x 5..24.
    auto small = std::make_shared<LayerFluid>(60, 40, 900);
    // The name already ends in a copy number, which the naming has to count on from: the first
    // placed layer keeps it and the next becomes "Lake copy (2)".
    small->SetName("Lake copy (1)");
    small->UpdateTargetVars();
    for (int y = 5; y < 25; ++y)
        for (int x = 10; x < 30; ++x) {
            // Rows are 60 pixels long here, not the canvas's 2000: the first painted pixel, 10,5,
            // has index 5 * 60 + 10 = 310 and its bytes start at 1240.
            const std::size_t i = std::size_t(y) * 60 + x;
            unsigned char* px = small->GetImage()->GetPixels() + i * 4;
            px[0] = 10;
            px[1] = 20;
            px[2] = 30;
            px[3] = 255;
            // Each map gets a different value, so maps swapped on the way would show. 321.5 and
            // 0.75 have exact float forms, which lets the checks below use plain equality.
            small->mpFlow[i] = 77;
            small->mpMidA[i] = 321.5f;
            small->mpStructure[i] = 0.75f;
        }
    struct Case {
        const char* name;
        bool confirm;
    };
    // The cancelled round comes first and must add no layer, so the confirmed one is the first to
    // land and the names checked at the end have one earlier copy to count from.
    for (const Case& c : {Case{"cancelled", false}, Case{"confirmed", true}}) {
        SCOPED_TRACE(c.name);
        SelectionLayerFluidHelper::WriteToClipboard(small);
        w.Trigger("menuEdit_paste");
        // The overlay pointer is tested before its visibility because the canvas may have none yet
        // while the paste is still on its way.
        ASSERT_TRUE(wait_until(
            [&] { return w.canvas->GetTransformOverlay() && w.canvas->GetTransformOverlay()->isVisible(); }));
        TransformOverlayInterface* overlay = w.canvas->GetTransformOverlay();
        EXPECT_TRUE(std::dynamic_pointer_cast<LayerPasteBehaviour>(overlay->GetBehaviour()));
        // The painted part is shown centred on the canvas.
        const AffineTransform t = overlay->GetTransform();
        // Columns 10..29 have their middle at 19.5, and the further half pixel makes the shift
        // whole: 1000 - 20 = 980, and for rows 5..24, 750 - 15 = 735. A whole shift moves pixels
        // without blending, so the maps can arrive unchanged.
        EXPECT_EQ(t.GetTranslationX(), 1000.0 - 19.5 - 0.5);
        EXPECT_EQ(t.GetTranslationY(), 750.0 - 14.5 - 0.5);
        EXPECT_FALSE(w.painter->GetToolManager()->mEnabled.load()) << "no brush paints while placing";
        if (c.confirm)
            overlay->Confirm();
        else
            overlay->Cancel();
        w.Settle();
        // The tools have to come back after Cancel as well as after Confirm; a path that forgot
        // them would leave the user unable to paint.
        EXPECT_TRUE(wait_until([&] { return w.painter->GetToolManager()->mEnabled.load(); }));
        EXPECT_EQ(w.LayerCount(), layers + (c.confirm ? 1 : 0));
    }
    const LayerData placed = w.Current();
    // The placed layer has taken the canvas's width instead of its own 60, so the points below are
    // canvas points: the layer's own coordinates shifted by 980 and 735.
    ASSERT_EQ(placed.width, 2000);
    const int dx = 1000 - 20, dy = 750 - 15;
    // The engine draws the alpha from the pigment amount; the maps arrive exactly.
    EXPECT_GT(placed.Alpha(10 + dx, 5 + dy), 0);
    // The painted corners 10,5 and 29,24 land on 990,740 and 1009,759. The two checks after this
    // look one column beyond them, at 1010 and 989, where a shift wrong by a single pixel would
    // leave paint.
    EXPECT_GT(placed.Alpha(29 + dx, 24 + dy), 0);
    EXPECT_EQ(placed.Alpha(30 + dx, 24 + dy), 0);
    EXPECT_EQ(placed.Alpha(9 + dx, 5 + dy), 0);
    EXPECT_EQ(placed.flow[placed.At(20 + dx, 10 + dy)], 77);
    EXPECT_EQ(placed.midA[placed.At(20 + dx, 10 + dy)], 321.5f);
    EXPECT_EQ(placed.structure[placed.At(20 + dx, 10 + dy)], 0.75f);

    // Placed once more: the layer takes the next copy number, as a second paste in place does.
    w.Trigger("menuEdit_paste");
    // The clipboard still holds the small layer written in the confirmed round, so this paste
    // opens the overlay again without a new write.
    ASSERT_TRUE(wait_until(
        [&] { return w.canvas->GetTransformOverlay() && w.canvas->GetTransformOverlay()->isVisible(); }));
    w.canvas->GetTransformOverlay()->Confirm();
    w.Settle();
    ASSERT_TRUE(wait_until([&] { return w.LayerCount() == layers + 2; }));
    std::vector<std::string> names;
    // Index 0 is the top layer, so the newest copy comes first in the list.
    in_painter(w.window, [&](Painter* p) {
        for (int i = 0; i < 2; ++i)
            names.push_back(p->GetLayerManager()->GetLayerByIndex(i)->GetName());
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Lake copy (2)", "Lake copy (1)"}));
    w.Trigger("menuEdit_undo");
    w.Trigger("menuEdit_undo");
    EXPECT_EQ(w.LayerCount(), layers);
}

// Covers pastes that cannot give a layer and a copy with nothing under the selection. In each case
// the user must get a message, while the layer count or the clipboard stays as it was.
TEST(MainWindowClipboard, NothingToCopyOrPasteSaysSo)
{
    ClipboardWindow w;
    ASSERT_TRUE(w.ready);
    const int layers = w.LayerCount();
    // One way to fill the clipboard and the start of the message its paste must give; comparing
    // the start alone leaves room for details after it.
    struct Case {
        const char* name;
        std::function<void()> clipboard;
        const char* message;
    };
    const Case cases[] = {
        {"empty clipboard", [] { QApplication::clipboard()->clear(); },
         "The clipboard holds no layer content"},
        {"text of another program", [] { QApplication::clipboard()->setText("hello"); },
         "The clipboard holds no layer content"},
        {"damaged layer record",
         [] {
             // The data carries the fluid format's name but not its contents, so it is taken for a
             // layer and fails only when read, hence a different message from plain text. The
             // clipboard takes ownership of the QMimeData, so it is not deleted here.
             auto* data = new QMimeData;
             data->setData(SelectionLayerFluidHelper::kFluidFormat, QByteArray("not a layer record"));
             QApplication::clipboard()->setMimeData(data);
         },
         "Unable to paste the layer."},
        // A layer record with nothing painted, of this canvas's size (pasted in place) and of another.
        {"empty layer of the canvas's size",
         [] { SelectionLayerFluidHelper::WriteToClipboard(std::make_shared<LayerFluid>(2000, 1500, 900)); },
         "The clipboard's layer has nothing painted"},
        {"empty layer of another size",
         [] { SelectionLayerFluidHelper::WriteToClipboard(std::make_shared<LayerFluid>(60, 40, 900)); },
         "The clipboard's layer has nothing painted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before the paste, since the wait below would otherwise be satisfied by the
        // previous case's message.
        w.messages.messages.clear();
        c.clipboard();
        w.Trigger("menuEdit_paste");
        ASSERT_TRUE(wait_until([&] { return !w.messages.messages.isEmpty(); }));
        EXPECT_TRUE(w.messages.messages.first().startsWith(c.message))
            << w.messages.messages.first().toStdString();
        EXPECT_EQ(w.LayerCount(), layers);
    }
    // An empty layer under the selection: nothing to copy, and the clipboard stays as it was.
    QApplication::clipboard()->setText("kept");
    // Nothing was painted in this test, so the current layer is empty under the selection. The
    // text put on the clipboard just before would be lost if the copy wrote before finding that
    // out.
    w.messages.messages.clear();
    w.Select(kSelection);
    w.Trigger("menuEdit_copy");
    ASSERT_TRUE(wait_until([&] { return !w.messages.messages.isEmpty(); }));
    EXPECT_TRUE(w.messages.messages.first().startsWith("Nothing is painted inside the selection"))
        << w.messages.messages.first().toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("kept"));
}

namespace {

// Every layer of the document, top to bottom, with its id; the engine's state is in the current one.
struct Document {
    // The ids and layers run in step: ids[i] belongs to layers[i]. Tests find a layer's content by
    // looking up its id's position.
    std::vector<int> ids;
    std::vector<LayerData> layers;
    int current = -1;
    bool operator==(const Document& o) const
    {
        // Ids and the current layer count as well as content, so a layer restored under a new id,
        // or a lost choice of current layer, makes two documents differ. The selection is not part
        // of the comparison.
        return ids == o.ids && layers == o.layers && current == o.current;
    }
};

// Reads within one call on the painter, so the ids, contents and current layer belong to the same
// moment.
Document read_document(ClipboardWindow& w)
{
    Document d;
    in_painter(w.window, [&](Painter* p) {
        LayerManager* layers = p->GetLayerManager();
        // The engine holds the current fluid layer's state, so it is brought into the layer before
        // the layers are read; otherwise the copy could lag behind what was painted.
        if (layers->GetCurrentLayer() && layers->GetCurrentLayer()->GetType() == LayerType::FLUID)
            p->DryFluidToActiveLayer(false);
        d.current = layers->GetCurrentLayerId();
        // A layer that is not a LayerBitmap is left out of both lists, which keeps them in step
        // but means they can be shorter than the layer count.
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            if (auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i))) {
                d.ids.push_back(layer->GetId());
                d.layers.push_back(ClipboardWindow::Read(layer));
            }
    });
    return d;
}

// The transform tool on a selection of the current layer: its overlay, once open.
TransformOverlayInterface* start_moving(ClipboardWindow& w)
{
    in_painter(w.window, [](Painter* p) { p->GetToolManager()->SelectBrush(ToolId::TRANSFORM); });
    w.Settle();
    const bool open = wait_until(
        [&] { return w.canvas->GetTransformOverlay() && w.canvas->GetTransformOverlay()->isVisible(); },
        60000);
    // Null means the overlay did not open in time; callers must check before using it.
    return open ? w.canvas->GetTransformOverlay() : nullptr;
}

// Leaves the transform tool after a move, so that the next start_moving switches to it from
// another tool again.
void back_to_painting(ClipboardWindow& w)
{
    in_painter(w.window,
               [](Painter* p) { p->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR); });
    w.Settle();
}

// Brings the current layer to a known state for one round: cleared, painted inside the selection
// and, if asked, outside it too. With paint outside, moving the selection has to cut a part out;
// without it the selection holds the layer's whole content. The current layer must be a
// LayerBitmap, as the cast is used unchecked.
void start_afresh(ClipboardWindow& w, bool paintOutside)
{
    in_painter(w.window, [](Painter* p) {
        auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
        layer->Clear();
        p->UpdateOldSnapPix();
    });
    w.PaintSquare(kInside, 200);
    if (paintOutside)
        w.PaintSquare(kOutside, 150);
    w.Select(kSelection);
}

} // namespace

// Takes a move through start_moving, Confirm or Cancel, then undo, redo and undo, comparing the
// whole document at each stop. Cancel must leave no trace, and a confirmed move must be a single
// undo step however many changes it is made of.
TEST(MainWindowClipboard, MovingASelectionMovesItsPartAsOneUndoStep)
{
    ClipboardWindow w;
    ASSERT_TRUE(w.ready);
    struct Case {
        const char* name;
        bool paintOutside; // the part is cut into a new layer, else the layer itself moves
        bool confirm;
    };
    const Case cases[] = {
        {"cut part, cancelled", true, false},
        {"cut part, confirmed", true, true},
        {"whole layer, confirmed", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh(w, c.paintOutside);
        const LayerData before = w.Current();
        const Document doc = read_document(w);
        const int sourceId = w.CurrentId();
        const int layers = w.LayerCount();

        TransformOverlayInterface* overlay = start_moving(w);
        ASSERT_TRUE(overlay);
        EXPECT_TRUE(std::dynamic_pointer_cast<LayerSelectionBehaviour>(overlay->GetBehaviour()));
        const BoundingBox<int> box = overlay->GetBehaviour()->GetBoundingBox();
        // The selection's box, grown by a little for its anti-aliased edge.
        EXPECT_NEAR(box.x0, kSelection.left(), 3);
        // The box runs from about 30 to about 129, with 3 pixels of room on either side for the
        // soft edge.
        EXPECT_NEAR(box.x1, kSelection.right(), 3);
        // The selection's rectangle reaches one past its last column and row; the part's box ends on them.
        const QRect rect = w.canvas->GetSelectionOverlay()->GetSelectionRect();
        EXPECT_EQ(box, BoundingBox<int>(rect.left(), rect.top(), rect.right() - 1, rect.bottom() - 1));
        if (c.paintOutside) {
            EXPECT_EQ(w.Current().Alpha(kInside.left(), kInside.top()), 0) << "the part left its layer";
            EXPECT_EQ(w.LayerCount(), layers) << "the cut part joins the document only when placed";
        }
        // A shift by whole pixels avoids resampling, so the moved pixels and maps can be compared
        // exactly. 500 is also far enough that the old place, 40..119, and the new one, 540..619,
        // do not overlap.
        AffineTransform t;
        t.SetTranslation(500, 0);
        overlay->SetTransform(t);
        if (c.confirm)
            overlay->Confirm();
        else
            overlay->Cancel();
        w.Settle();
        ASSERT_TRUE(wait_until([&] { return w.painter->GetToolManager()->mEnabled.load(); }));
        if (!c.confirm) {
            EXPECT_TRUE(read_document(w) == doc) << "cancelling leaves the document as it was";
            // The continue skips the end of the loop, so this branch has to put the painting tool
            // back itself.
            back_to_painting(w);
            continue;
        }
        const Document confirmed = read_document(w);
        const LayerData moved = w.Current();
        if (c.paintOutside) {
            EXPECT_EQ(w.LayerCount(), layers + 1) << "the part lands as a new layer";
            EXPECT_NE(w.CurrentId(), sourceId) << "the new layer is current";
            // Finds the source layer by id, since the new layer has changed the positions. An id
            // not found gives the list's length, which the ASSERT below catches before the index
            // is used.
            const std::size_t at = std::size_t(
                std::find(confirmed.ids.begin(), confirmed.ids.end(), sourceId) - confirmed.ids.begin());
            ASSERT_LT(at, confirmed.layers.size());
            const LayerData& source = confirmed.layers[at];
            EXPECT_EQ(source.Alpha(kInside.center().x(), kInside.center().y()), 0) << "the cut stays";
            EXPECT_EQ(source.Alpha(kOutside.left(), kOutside.top()),
                      before.Alpha(kOutside.left(), kOutside.top()))
                << "paint outside the selection stays";
            EXPECT_EQ(moved.Alpha(kOutside.left(), kOutside.top()), 0) << "the new layer holds only the part";
        } else {
            EXPECT_EQ(w.LayerCount(), layers) << "the layer itself moves";
            EXPECT_EQ(w.CurrentId(), sourceId);
        }
        // Two opposite corners and the middle, 40,40, 79,79 and 119,119, are looked up 500 columns
        // to the right: 40,40 must now be at 540,40. The old place must be empty in the moved
        // layer.
        for (const QPoint& p : {kInside.topLeft(), kInside.center(), kInside.bottomRight()}) {
            const std::size_t from = before.At(p.x(), p.y()), to = moved.At(p.x() + 500, p.y());
            EXPECT_EQ(moved.flow[to], before.flow[from]);
            EXPECT_EQ(moved.midA[to], before.midA[from]);
            EXPECT_EQ(moved.structure[to], before.structure[from]);
            EXPECT_EQ(std::memcmp(&moved.pixels[to * 4], &before.pixels[from * 4], 4), 0);
            EXPECT_EQ(moved.Alpha(p.x(), p.y()), 0);
        }
        EXPECT_NEAR(w.canvas->GetSelectionOverlay()->GetSelectionRect().left(), kSelection.left() + 500, 3)
            << "the selection follows";
        // One undo step takes back the cut, the new layer and the selection's move, to the byte.
        w.Trigger("menuEdit_undo");
        EXPECT_TRUE(read_document(w) == doc) << "undo restores every layer";
        EXPECT_EQ(w.CurrentId(), sourceId);
        EXPECT_NEAR(w.canvas->GetSelectionOverlay()->GetSelectionRect().left(), kSelection.left(), 3);
        w.Trigger("menuEdit_redo");
        // The documents include ids, so redo must recreate the cut part's layer under the id it
        // had when confirmed.
        EXPECT_TRUE(read_document(w) == confirmed) << "redo gives the confirmed document";
        EXPECT_NEAR(w.canvas->GetSelectionOverlay()->GetSelectionRect().left(), kSelection.left() + 500, 3);
        w.Trigger("menuEdit_undo");
        EXPECT_TRUE(read_document(w) == doc) << "undo after redo";
        back_to_painting(w);
    }
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

// A move dropped without Confirm or Cancel (its overlay replaced or gone) is given up as Cancel does: a cut
// is undone, the layer and the tools come back and later steps are undone one by one.
TEST(MainWindowClipboard, ADroppedSelectionMoveClosesItsUndoGroup)
{
    ClipboardWindow w;
    ASSERT_TRUE(w.ready);
    // With paint outside, the dropped move has a cut to take back; without it there is just the
    // layer itself to show again.
    for (const bool paintOutside : {true, false}) {
        SCOPED_TRACE(paintOutside ? "cut part" : "whole layer");
        start_afresh(w, paintOutside);
        const Document doc = read_document(w);
        SelectionOverlay* selection = w.canvas->GetSelectionOverlay();
        // The mask and the box are read before the move starts and handed to it, as it is begun
        // here directly instead of through the transform tool.
        const QImage mask = selection->GetSelectionMask();
        const QRect box = selection->GetSelectionRect();
        std::shared_ptr<LayerBehaviour> behaviour;
        in_painter(w.window, [&](Painter* p) {
            p->DryFluidToActiveLayer(false);
            auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
            behaviour = SelectionLayerFluidHelper::StartMovingSelection(p, layer, mask, box, selection);
        });
        ASSERT_TRUE(behaviour);
        EXPECT_FALSE(w.ToolsOn());
        // No overlay was opened, so the test's pointer keeps the move alive, and letting it go
        // stands for an overlay that vanished without Confirm or Cancel.
        behaviour.reset();
        w.Settle();
        ASSERT_TRUE(wait_until([&] { return w.ToolsOn(); }));
        EXPECT_TRUE(read_document(w) == doc) << "the document is as it was";
        in_painter(w.window, [](Painter* p) {
            EXPECT_TRUE(p->GetLayerManager()->GetCurrentLayer()->mDoRender) << "the layer is shown";
        });
        // Steps after the drop are undone one by one, not as one group left open: each selection and each
        // clearing is its own step.
        w.Select(QRect(kInside.left(), kInside.top(), kInside.width() / 2, kInside.height()));
        // The steps are: select columns 40..79, clear, select columns 79..118, clear. Were the
        // dropped move's group still open, these would be swallowed by it and one undo would take
        // back too much.
        w.Trigger("menuLayers_clear_layer");
        const Document first = read_document(w);
        w.Select(QRect(kInside.center().x(), kInside.top(), kInside.width() / 2, kInside.height()));
        w.Trigger("menuLayers_clear_layer");
        // Makes sure the second clearing changed something; without that, the undo check below
        // would pass with nothing undone.
        EXPECT_FALSE(read_document(w) == first);
        w.Trigger("menuEdit_undo");
        EXPECT_TRUE(read_document(w) == first) << "undo takes back only the last clearing";
        w.Trigger("menuEdit_undo");
        // This undo changes the selection alone, which Document does not record, so the comparison
        // must still give the state after the first clearing.
        EXPECT_TRUE(read_document(w) == first) << "then the selection before it";
        w.Trigger("menuEdit_undo");
        EXPECT_TRUE(read_document(w) == doc) << "then the first clearing";
    }
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

TEST(MainWindowClipboard, ClearLayerWithASelectionClearsOnlyItsPart)
{
    ClipboardWindow w;
    ASSERT_TRUE(w.ready);
    in_painter(w.window, [](Painter* p) {
        dynamic_cast<LayersModel*>(p->GetLayersModel())->CreateNewLayer(LayerType::BITMAP, 0, true);
    });
    w.Settle();
    // The bitmap layer goes first because it has just been created and is current; the fluid round
    // then moves to the layer below it.
    for (const bool fluid : {false, true}) {
        SCOPED_TRACE(fluid ? "fluid layer" : "bitmap layer");
        if (fluid) {
            // The first artwork's own layer, below the bitmap layer.
            in_painter(w.window, [](Painter* p) { p->GetLayerManager()->SetCurrentLayerByIndex(1, true); });
            w.Settle();
        }
        w.PaintSquare(kInside, 200);
        w.PaintSquare(kOutside, 150);
        w.Select(kSelection);
        const LayerData before = w.Current();
        ASSERT_EQ(before.flow.empty(), !fluid);
        w.Trigger("menuLayers_clear_layer");
        const LayerData cleared = w.Current();
        EXPECT_EQ(cleared.Alpha(kInside.left(), kInside.top()), 0);
        EXPECT_EQ(cleared.Alpha(kInside.center().x(), kInside.center().y()), 0);
        EXPECT_GT(cleared.Alpha(kOutside.left(), kOutside.top()), 0)
            << "outside the selection the paint stays";
        if (!fluid) {
            // The std::equal below is given no end for the second buffer, so it needs both to be
            // equally long.
            EXPECT_EQ(cleared.pixels.size(), before.pixels.size());
            // Compares from row 300, the first row of the outside square, to the end of the layer,
            // all of it below the selection. The fluid layer is left out of this byte check and is
            // judged by its alpha instead.
            EXPECT_TRUE(std::equal(cleared.pixels.begin() + std::ptrdiff_t(cleared.At(0, kOutside.top()) * 4),
                                   cleared.pixels.end(),
                                   before.pixels.begin() + std::ptrdiff_t(before.At(0, kOutside.top()) * 4)));
        }
        w.Trigger("menuEdit_undo");
        const LayerData undone = w.Current();
        EXPECT_GT(undone.Alpha(kInside.center().x(), kInside.center().y()), 0) << "undo brings the part back";
        if (!fluid) {
            EXPECT_TRUE(undone == before);
        }
    }
}

// Copy or Cut and then Paste, both handed on before the painter has run either (the keys typed at once on a
// busy machine), on each kind of layer: a pixel layer's copy is what the paste takes; a vector or corona
// layer's copy is refused, and the paste takes what the clipboard held before, or says it has nothing.
TEST(MainWindowClipboard, PasteRightAfterCopyOnEachLayerKindTakesWhatTheCopyLeft)
{
    ClipboardWindow w;
    ASSERT_TRUE(w.ready);
    // The added field is how many layers the paste must add, and messages lists the starts of the
    // expected messages in the order they must come.
    struct Case {
        const char* name;
        LayerType::Enum type;
        const char* command;
        bool earlierCopy;
        int added;
        std::vector<const char*> messages;
    };
    const char* refused = "Only a part of a watercolour or bitmap layer";
    const char* nothing = "The clipboard holds no layer content";
    // In the fourth case, for example, the cut of the vector layer is refused with one message,
    // the earlier copy stays on the clipboard, and the paste adds it as one layer. Without an
    // earlier copy, the paste adds nothing and gives a second message.
    const Case cases[] = {
        {"bitmap, copy", LayerType::BITMAP, "menuEdit_copy", false, 1, {}},
        {"watercolour, cut", LayerType::FLUID, "menuEdit_cut", false, 1, {}},
        {"vector, copy, nothing held", LayerType::EDITABLE, "menuEdit_copy", false, 0, {refused, nothing}},
        {"vector, cut, an earlier copy held", LayerType::EDITABLE, "menuEdit_cut", true, 1, {refused}},
        {"corona, copy, nothing held", LayerType::CORONA, "menuEdit_copy", false, 0, {refused, nothing}},
        {"corona, copy, an earlier copy held", LayerType::CORONA, "menuEdit_copy", true, 1, {refused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty clipboard, or a layer left by the case before would pass
        // for an earlier copy.
        QApplication::clipboard()->clear();
        if (c.earlierCopy) {
            // A canvas-sized layer painted in kOutside, as an earlier copy leaves it: pasted in place.
            auto earlier = std::make_shared<LayerBitmap>(2000, 1500, 901);
            earlier->SetName("Earlier");
            earlier->UpdateTargetVars();
            // Setting the alpha byte is enough to count as paint: pixel 300,300 has index 300 *
            // 2000 + 300 = 600300, and its alpha is byte 2401203.
            for (int y = kOutside.top(); y <= kOutside.bottom(); ++y)
                for (int x = kOutside.left(); x <= kOutside.right(); ++x)
                    earlier->GetImage()->GetPixels()[(std::size_t(y) * 2000 + x) * 4 + 3] = 255;
            SelectionLayerFluidHelper::WriteToClipboard(earlier);
        }
        in_painter(w.window, [&](Painter* p) {
            // A failed ASSERT in a lambda leaves the lambda alone, not the test.
            ASSERT_TRUE(dynamic_cast<LayersModel*>(p->GetLayersModel())->CreateNewLayer(c.type, 0, true));
        });
        w.Settle();
        // The vector and corona layers are left unpainted, since their copy is refused for the
        // kind of layer.
        if (c.type == LayerType::BITMAP || c.type == LayerType::FLUID)
            w.PaintSquare(kInside, 180);
        const int layers = w.LayerCount();
        // Cleared after the setup, so that the exact count below concerns the copy and the paste
        // alone.
        w.messages.messages.clear();
        {
            main_window_test::PainterHold hold(w.painter);
            // Without the hold, the painter could finish the copy before the paste is triggered,
            // and the case would no longer test the two being queued together.
            ASSERT_TRUE(hold.started);
            menu_action(w.window, c.command)->trigger();
            // Both actions are triggered while the painter is held, so the paste is asked for
            // before the copy has reached the clipboard. The end of this block releases the
            // painter, and must come before the wait for it to catch up.
            menu_action(w.window, "menuEdit_paste")->trigger();
        }
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until([&] { return w.messages.messages.size() >= int(c.messages.size()); }));
        // The wait above ends as soon as enough messages are there. Letting the painter catch up
        // once more gives a surplus message time to arrive before the exact count, which also
        // guards the indexing below.
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        ASSERT_EQ(w.messages.messages.size(), int(c.messages.size()))
            << w.messages.messages.join("\n").toStdString();
        for (std::size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_TRUE(w.messages.messages[int(i)].startsWith(c.messages[i]))
                << w.messages.messages[int(i)].toStdString();
        EXPECT_EQ(w.LayerCount(), layers + c.added);
        if (c.added) {
            // The pasted layer, now current, holds the square just copied, or the earlier copy's paint.
            const LayerData pasted = w.Current();
            // The two possible sources are painted in different places, 79,79 for the fresh copy
            // and 319,319 for the earlier one. Paint at one and none at the other shows which of
            // them the paste took.
            const QPoint at = c.earlierCopy ? kOutside.center() : kInside.center();
            const QPoint away = c.earlierCopy ? kInside.center() : kOutside.center();
            EXPECT_GT(pasted.Alpha(at.x(), at.y()), 0);
            EXPECT_EQ(pasted.Alpha(away.x(), away.y()), 0);
        }
    }
}
