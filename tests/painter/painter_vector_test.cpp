// The painter with a vector layer: the Vorle brush draws editable strokes, undo and redo restore them and
// their pixels.

#include "painter_test_support.h"

#include "actions/action_vector_stroke_parameters_change.h"
#include "actions/actions.h"
#include "core/dbg.h"
#include "core/scoped_guard.h"
#include "model/brushes/tool_manager.h"
#include "model/corona/brush_corona.h"
#include "model/layers/layer_manager.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/layer_editable.h"
#include "support/message_recorder.h"

#include <QTest>

#include <memory>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

void vorle_stroke(Painter& p, float y)
{
    // Through the painter's event queue, as the canvas widget sends them.
    p.MainLoop();
    p.PushMouseMove(Coord2d<float>(30, y));
    p.PushMousePress(left_press_at(30, y));
    p.MainLoop();
    for (int i = 1; i <= 10; ++i) {
        p.PushMouseMove(Coord2d<float>(30.0f + 14.0f * float(i), y + 8.0f * float(i % 3)));
        p.MainLoop();
    }
    p.PushMouseRelease(Coord2d<float>(170, y), Mouse::BUTTON_LEFT);
    // The strings go on to the release point a few passes more, as the window's timer runs them.
    for (int pass = 0; pass < 400 && (pass < 2 || p.BrushFinishingRelease()); ++pass)
        p.MainLoop();
}

int painted_pixels(const LayerEditable* layer)
{
    const Image* image = layer->GetImage();
    int n = 0;
    for (int i = 0; i < image->GetPixelCount(); ++i)
        n += image->GetColors()[i].a != 0;
    return n;
}

} // namespace

TEST(PainterVector, VorleStrokesOnAVectorLayerStayEditableAndUndoRestoresThem)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    ASSERT_NE(p.GetBrushVorle(), nullptr);
    ASSERT_EQ(p.GetToolManager()->GetTool(ToolId::VORLE), p.GetBrushVorle());
    const ToolId::Enum before = p.GetToolManager()->mSelectedToolId;
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    // The vector layer takes the Vorle brush.
    EXPECT_EQ(p.GetToolManager()->mActiveToolId, ToolId::VORLE);

    const int stepsBefore = p.GetActions()->GetCount();
    vorle_stroke(p, 40);
    vorle_stroke(p, 90);
    ASSERT_EQ(layer->GetStrokeCount(), 2);
    EXPECT_EQ(p.GetActions()->GetCount(), stepsBefore + 2);
    EditorPath first;
    ASSERT_TRUE(layer->GetStroke(0, &first));
    EXPECT_GE(first.GetPointCount(), 10);
    EXPECT_EQ(first.GetPoints().front().x, 30.0f);
    EXPECT_EQ(first.GetPoints().front().y, 40.0f);
    EXPECT_TRUE(first.GetPoints().front().isSnap);
    const int twoStrokes = painted_pixels(layer);
    EXPECT_GT(twoStrokes, 1000);
    const std::vector<unsigned char> drawn(
        layer->GetImage()->GetPixels(), layer->GetImage()->GetPixels() + layer->GetImage()->GetByteCount());

    // What the brush showed while drawing is what the layer renders from its strokes.
    layer->SetNeedsRepaint(true);
    p.MainLoop();
    EXPECT_LE(test_support::largest_byte_difference(
                  drawn, std::vector<unsigned char>(layer->GetImage()->GetPixels(),
                                                    layer->GetImage()->GetPixels() +
                                                        layer->GetImage()->GetByteCount())),
              0);

    p.Undo();
    p.MainLoop();
    EXPECT_EQ(layer->GetStrokeCount(), 1);
    const int oneStroke = painted_pixels(layer);
    EXPECT_LT(oneStroke, twoStrokes);
    EXPECT_GT(oneStroke, 400);
    p.Undo();
    p.MainLoop();
    EXPECT_EQ(layer->GetStrokeCount(), 0);
    EXPECT_EQ(painted_pixels(layer), 0);
    p.Redo();
    p.Redo();
    p.MainLoop();
    EXPECT_EQ(layer->GetStrokeCount(), 2);
    EXPECT_EQ(std::vector<unsigned char>(layer->GetImage()->GetPixels(),
                                         layer->GetImage()->GetPixels() + layer->GetImage()->GetByteCount()),
              drawn);

    // Back on a watercolour layer the earlier brush returns, and the Vorle brush paints nothing there.
    p.GetLayerManager()->SetCurrentLayerByIndex(0, true);
    p.MainLoop();
    EXPECT_EQ(p.GetToolManager()->mActiveToolId, before);
}

// The undo and the redo of a vector stroke make its layer current, before they announce that layer as
// changed, also while another layer is current; a step of another kind changes neither.
TEST(PainterVector, UndoAndRedoOfAVectorStrokeMakeItsLayerCurrent)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    vorle_stroke(p, 60);
    ASSERT_EQ(layer->GetStrokeCount(), 1);
    const int vectorId = layer->GetId();
    std::vector<std::pair<int, int>> announced; // (layer id, current layer id then)
    QObject::connect(&p, &PainterQtInterface::LayerChanged, [&](int id) {
        Layer* current = p.GetLayerManager()->GetCurrentLayer();
        announced.emplace_back(id, current ? current->GetId() : -1);
    });
    auto makeOtherCurrent = [&] {
        p.GetLayerManager()->SetCurrentLayerByIndex(0, true);
        p.MainLoop();
        ASSERT_NE(p.GetLayerManager()->GetCurrentLayer()->GetId(), vectorId);
    };
    ASSERT_NO_FATAL_FAILURE(makeOtherCurrent());
    p.Undo();
    p.MainLoop();
    EXPECT_EQ(layer->GetStrokeCount(), 0);
    EXPECT_EQ(p.GetLayerManager()->GetCurrentLayer()->GetId(), vectorId);
    EXPECT_EQ(announced, (std::vector<std::pair<int, int>>{{vectorId, vectorId}}));
    // The layer manager's current-layer parameter follows, as a click in the Layers panel would set it.
    EXPECT_EQ(p.GetLayerManager()->GetCurrentLayerIndex(), p.GetLayerManager()->GetLayerIndexById(vectorId));

    ASSERT_NO_FATAL_FAILURE(makeOtherCurrent());
    announced.clear();
    p.Redo();
    p.MainLoop();
    EXPECT_EQ(layer->GetStrokeCount(), 1);
    EXPECT_EQ(p.GetLayerManager()->GetCurrentLayer()->GetId(), vectorId);
    EXPECT_EQ(announced, (std::vector<std::pair<int, int>>{{vectorId, vectorId}}));

    // Nothing left to redo: no announcement, the current layer stays.
    ASSERT_NO_FATAL_FAILURE(makeOtherCurrent());
    const int other = p.GetLayerManager()->GetCurrentLayer()->GetId();
    announced.clear();
    p.Redo();
    p.MainLoop();
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(p.GetLayerManager()->GetCurrentLayer()->GetId(), other);
}

// Opening an artwork moves the current layer several times before the painter turns its loop once: the
// tool must follow the last of those changes, not the tool still active from before.
TEST(PainterVector, QuickLayerChangesEndOnTheToolOfTheLastLayer)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 90);
    const ToolId::Enum before = p.GetToolManager()->mSelectedToolId;
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    LayerManager* layers = p.GetLayerManager();
    struct Row {
        const char* what;
        std::vector<bool> toVector; // the current layer in turn: the vector layer or the first one
        bool vorleAfter;
    };
    const Row rows[] = {
        {"away and back", {false, true}, true},
        {"back, away, back", {true, false, true}, true},
        {"away twice", {false, false}, false},
        {"back and away", {true, false}, false},
    };
    for (const Row& row : rows) {
        layers->SetCurrentLayerById(layer->GetId(), true);
        p.MainLoop();
        p.MainLoop();
        for (bool v : row.toVector) {
            if (v)
                layers->SetCurrentLayerById(layer->GetId(), true);
            else
                layers->SetCurrentLayerByIndex(0, true);
        }
        p.MainLoop();
        p.MainLoop();
        EXPECT_EQ(p.GetToolManager()->mActiveToolId, row.vorleAfter ? ToolId::VORLE : before) << row.what;
        EXPECT_EQ(p.GetToolManager()->mSelectedToolId, p.GetToolManager()->mActiveToolId) << row.what;
    }
}

TEST(PainterVector, UndoOfAStrokeWhoseLayerIsGoneFailsWithAMessage)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    LayerEditable* layer = add_vector_layer(p);
    vorle_stroke(p, 60);
    ASSERT_EQ(layer->GetStrokeCount(), 1);
    test_support::MessageRecorder messages;
    // Taken out of the stack and deleted behind the history's back.
    LayerManager* layers = p.GetLayerManager();
    const int id = layer->GetId();
    layers->RemoveLayerById(id);
    ASSERT_EQ(layers->GetLayerById(id), nullptr);
    delete layer;
    p.MainLoop();
    p.Undo();
    p.MainLoop();
    EXPECT_FALSE(messages.messages.isEmpty());
}

// Layer > Clear on a vector layer removes its strokes as one step: undo brings back the strokes, still
// editable, and the very pixels they had; redo empties the layer again.
TEST(PainterVector, ClearingAVectorLayerUndoesToItsStrokes)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    vorle_stroke(p, 40);
    vorle_stroke(p, 90);
    ASSERT_EQ(layer->GetStrokeCount(), 2);
    const std::vector<EditorPath> strokes = layer->GetStrokes();
    const std::vector<unsigned char> drawn(
        layer->GetImage()->GetPixels(), layer->GetImage()->GetPixels() + layer->GetImage()->GetByteCount());
    const int steps = p.GetActions()->GetCurrentIndex();

    p.ClearCurrentLayer();
    p.MainLoop();
    EXPECT_EQ(layer->GetStrokeCount(), 0);
    EXPECT_EQ(painted_pixels(layer), 0);
    ASSERT_EQ(p.GetActions()->GetCurrentIndex(), steps + 1);
    EXPECT_EQ(p.GetActions()->GetCurrentAction()->GetType(), ActionType::ACTION_BRUSH_STROKE_EDITABLE);

    p.Undo();
    p.MainLoop();
    EXPECT_EQ(layer->GetStrokes(), strokes);
    EXPECT_EQ(std::vector<unsigned char>(layer->GetImage()->GetPixels(),
                                         layer->GetImage()->GetPixels() + layer->GetImage()->GetByteCount()),
              drawn);
    p.Redo();
    p.MainLoop();
    EXPECT_EQ(layer->GetStrokeCount(), 0);
    EXPECT_EQ(painted_pixels(layer), 0);
    // An empty vector layer cleared records nothing.
    p.ClearCurrentLayer();
    p.MainLoop();
    EXPECT_EQ(p.GetActions()->GetCurrentIndex(), steps + 1);
}

// A redo hands the stroke's settings back to the Vorle brush under a drawing block of its own: a block
// someone else holds meanwhile stays held throughout and after.
TEST(PainterVector, AHandOffToTheBrushKeepsADrawingBlockSomeoneElseHolds)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    vorle_stroke(p, 60);
    ASSERT_EQ(layer->GetStrokeCount(), 1);
    p.Undo();
    p.MainLoop();
    ASSERT_EQ(layer->GetStrokeCount(), 0);

    ParameterFloat* opacity = p.GetBrushVorle()->GetParameters().GetFloat(BrushVorleParameterIds::OPACITY);
    const float strokeOpacity = opacity->GetValue();
    opacity->SetValueOutClamped(strokeOpacity > 0.5f ? 0.2f : 0.9f);
    // Whether drawing was allowed while the stroke's opacity reached the brush.
    struct Seen {
        bool armed = false;
        int calls = 0;
        bool canDraw = true;
    };
    auto seen = std::make_shared<Seen>();
    Painter* painter = &p;
    opacity->AddCallback(kAnyThread, [seen, painter](Parameter*) {
        if (!seen->armed)
            return;
        ++seen->calls;
        seen->canDraw = seen->canDraw && painter->CanDraw();
    });
    p.ChangeCanDrawCounter(false);
    ASSERT_FALSE(p.CanDraw());
    seen->armed = true;
    p.Redo();
    seen->armed = false;
    p.MainLoop();
    ASSERT_EQ(layer->GetStrokeCount(), 1);
    EXPECT_FLOAT_EQ(opacity->GetValue(), strokeOpacity);
    EXPECT_GE(seen->calls, 1);
    EXPECT_FALSE(seen->canDraw) << "drawing was allowed while the brush took the stroke's settings";
    EXPECT_FALSE(p.CanDraw()) << "the hand-off lifted a block it did not add";
    p.ChangeCanDrawCounter(true);
    EXPECT_TRUE(p.CanDraw());
}

// An undo or redo hands the brush the settings of the stroke the step changed, not of the stroke the
// layer has selected: the palette's gradient is used exactly when that stroke carries one.
TEST(PainterVector, TheStrokeOfTheStepUndoneDecidesWhetherTheGradientPaints)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    vorle_stroke(p, 40);
    vorle_stroke(p, 100);
    ASSERT_EQ(layer->GetStrokeCount(), 2);
    // The first stroke carries a gradient (as one read from a file does), the second the basic colour.
    {
        EditorPath first;
        ASSERT_TRUE(layer->GetStroke(0, &first));
        ASSERT_TRUE(first.GetPaintParams().IsVorle());
        Gradient g(QColor(0, 0, 0, 0));
        g.SetStopColor(0, QColor(230, 20, 20));
        g.SetStopColor(8, QColor(20, 40, 230));
        first.PaintParams().SetGradient(g, true);
        ASSERT_TRUE(layer->ReplaceStroke(0, first));
        EditorPath second;
        ASSERT_TRUE(layer->GetStroke(1, &second));
        ASSERT_FALSE(second.GetPaintParams().IsGradientUsed());
    }
    const struct {
        int changed;
        int selected;
        bool gradient;
    } cases[] = {{1, 0, false}, {0, 1, true}};
    for (const auto& c : cases) {
        // A width change of one stroke, recorded as the path editor records it.
        EditorPath stroke;
        ASSERT_TRUE(layer->GetStroke(c.changed, &stroke));
        const EditorPathPaintParams before = stroke.GetPaintParams();
        EditorPathPaintParams after = before;
        after.width += 2.0f;
        stroke.SetPaintParams(after);
        ASSERT_TRUE(layer->ReplaceStroke(c.changed, stroke));
        p.GetActions()->Add(
            new ActionVectorStrokeParametersChange(layer->GetId(), c.changed, p.GetLayerManager(), before));

        layer->SetSelectedStroke(c.selected);
        p.GetColors().SetGradientUsed(!c.gradient);
        p.Undo();
        EXPECT_EQ(p.GetColors().IsGradientUsed(), c.gradient) << "undo, stroke " << c.changed;
        layer->SetSelectedStroke(c.selected);
        p.GetColors().SetGradientUsed(!c.gradient);
        p.Redo();
        EXPECT_EQ(p.GetColors().IsGradientUsed(), c.gradient) << "redo, stroke " << c.changed;
        p.MainLoop();
    }
}

// Closing the painter with engine statistics on prints the Vorle brush's stages of the last stroke and the
// corona passes' times by variant below its "Painter Statistics:" line.
TEST(PainterVector, ClosingPrintsTheVorleStagesAndTheCoronaPassTimes)
{
    set_engine_setting("CPP");
    Dbg::Instance().engine_statistics = true;
    ScopedGuard off([] { Dbg::Instance().engine_statistics = false; });
    auto p = std::make_unique<PainterAquarelle>();
    setup_local(*p, 200, 150);
    LayerEditable* layer = add_vector_layer(*p);
    ASSERT_NE(layer, nullptr);
    vorle_stroke(*p, 40);
    ASSERT_EQ(layer->GetStrokeCount(), 1);
    const int passes = int(GetGlobalStatistics().sums.value(QStringLiteral("count_mega_iterations")).count);
    EXPECT_GE(passes, 10) << "one a pass of the stroke";

    LayerManager* layers = p->GetLayerManager();
    Layer* corona = layers->CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
    layers->AddLayer(corona, layers->GetLayerCount());
    layers->SetCurrentLayerById(corona->GetId(), true);
    for (int i = 0; i < BrushCorona::kRequestedRenderUpdates + 3; ++i)
        p->MainLoop();

    testing::internal::CaptureStderr();
    p.reset();
    const std::string text = testing::internal::GetCapturedStderr();
    const std::size_t table = text.find("Painter Statistics:\n");
    ASSERT_NE(table, std::string::npos) << text;
    const std::string rows = text.substr(table);
    for (const char* name : {"timer_brush_vorle_update_paint ", "timer_brush_vorle_mega ",
                             "timer_brush_vorle_draw_image_one_frame ",
                             "timer_brush_vorle_update_paint_fillI1F ", "timer_brush_vorle_update_layer ",
                             "timer_fade_prerender ", "count_mega_iterations ", "timer_corona_pass "})
        EXPECT_NE(rows.find(std::string("\n") + name), std::string::npos) << name << "\n" << rows;
    // The drawing pass too, in whichever deposit the sample factor chose.
    EXPECT_NE(rows.find("_deposit avg:"), std::string::npos) << rows;
}
