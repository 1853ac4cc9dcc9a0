// Whole vector strokes moved, turned, mirrored and scaled as a bounding-box editor does it, and the undo
// steps of such a drag and of a change of a stroke's paint parameters.

#include "painter/painter_test_support.h"

#include "actions/action_manipulate_bounding_box.h"
#include "actions/action_path_points.h"
#include "actions/action_vector_stroke_parameters_change.h"
#include "actions/actions.h"
#include "model/layers/layer_manager.h"
#include "model/vector/editor_path_box_object.h"
#include "model/vector/layer_editable.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace painter_test;

namespace {

EditorPath box_test_path(std::initializer_list<Coord2d<float>> points, float width = 8.0f)
{
    EditorPath path;
    for (const auto& p : points)
        path.AppendPoint(p.x, p.y, 1.0f, 2, 2);
    path.ComputeSplinePoints();
    path.PaintParams().width = width;
    return path;
}

std::vector<unsigned char> box_test_bytes(const LayerEditable* layer)
{
    const Image* image = layer->GetImage();
    return std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount());
}

void expect_same_points(const EditorPath& a, const EditorPath& b)
{
    ASSERT_EQ(a.GetPointCount(), b.GetPointCount());
    for (int i = 0; i < a.GetPointCount(); ++i) {
        EXPECT_EQ(a.GetPoints()[i].x, b.GetPoints()[i].x) << i;
        EXPECT_EQ(a.GetPoints()[i].y, b.GetPoints()[i].y) << i;
    }
}

} // namespace

TEST(StrokeBoxObject, TransformsMoveThePointsAndRebuildTheCurve)
{
    struct Case {
        const char* name;
        std::function<void(EditorPathBoxObject&)> apply;
        Coord2d<float> expected; // where the point (110, 50) goes; pivot (100, 50)
        float width;             // the 8-pixel width afterwards
    };
    const float pi = 3.14159265f;
    const std::vector<Case> cases = {
        {"translate", [](EditorPathBoxObject& o) { o.Translate(5, -3); }, {115, 47}, 8},
        {"quarter turn", [&](EditorPathBoxObject& o) { o.ScaleRotate(1, pi / 2, 100, 50); }, {100, 60}, 8},
        {"halved", [](EditorPathBoxObject& o) { o.ScaleRotate(2, 0, 100, 50); }, {105, 50}, 4},
        {"mirrored", [](EditorPathBoxObject& o) { o.ScaleRotate(-1, 0, 100, 50); }, {90, 50}, 8},
        {"x doubled", [](EditorPathBoxObject& o) { o.ScaleAxis(0.5f, 0, 0, 100, 50); }, {120, 50}, 12},
        {"y doubled", [](EditorPathBoxObject& o) { o.ScaleAxis(0.5f, 1, 0, 100, 50); }, {110, 50}, 12},
        {"both doubled", [](EditorPathBoxObject& o) { o.ScaleAxis(0.5f, -1, 0, 100, 50); }, {120, 50}, 16},
        // The turned frame's x axis is the canvas y axis: the point lies on its y axis.
        {"turned frame x",
         [&](EditorPathBoxObject& o) { o.ScaleAxis(0.5f, 0, pi / 2, 100, 50); },
         {110, 50},
         12},
        {"unknown axis", [](EditorPathBoxObject& o) { o.ScaleAxis(0.5f, 7, 0, 100, 50); }, {110, 50}, 8},
        {"ratio 0", [](EditorPathBoxObject& o) { o.ScaleRotate(0, 1, 100, 50); }, {110, 50}, 8},
        {"ratio nan",
         [](EditorPathBoxObject& o) { o.ScaleAxis(std::nanf(""), -1, 0, 100, 50); },
         {110, 50},
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorPath path = box_test_path({{100, 50}, {110, 50}, {120, 70}});
        const int seed = path.GetStringSeed();
        EditorPathBoxObject object(&path);
        c.apply(object);
        ASSERT_EQ(path.GetPointCount(), 3);
        EXPECT_NEAR(path.GetPoints()[1].x, c.expected.x, 1e-4);
        EXPECT_NEAR(path.GetPoints()[1].y, c.expected.y, 1e-4);
        EXPECT_FLOAT_EQ(path.GetPaintParams().width, c.width);
        EXPECT_EQ(path.GetStringSeed(), seed);
        // The curve runs through the moved points: sample 10 is control point 1.
        ASSERT_EQ(path.GetCurve().size(), 21u);
        EXPECT_NEAR(path.GetCurve()[10].x, path.GetPoints()[1].x, 1e-4);
        EXPECT_NEAR(path.GetCurve()[10].y, path.GetPoints()[1].y, 1e-4);
    }
}

// An edge drag scales the strings the stroke starts from and moves its first pointer as it does the
// first point, along the same axis of the same turned frame about the same pivot.
TEST(StrokeBoxObject, EdgeScalingTakesTheStringsAndThePointerWithTheFirstPoint)
{
    const float pi = 3.14159265f;
    const struct {
        const char* name;
        float ratio;
        int axis;
        float angle;
    } cases[] = {{"x doubled", 0.5f, 0, 0.0f},     {"y halved", 2.0f, 1, 0.0f},
                 {"both doubled", 0.5f, -1, 0.0f}, {"turned frame", 0.5f, 0, pi / 6},
                 {"mirrored x", -1.0f, 0, 0.0f},   {"unknown axis", 0.5f, 7, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorPath path = box_test_path({{40, 20}, {110, 50}, {120, 70}});
        StringVec strings;
        for (int i = 0; i < StringVec::kCapacity; ++i) {
            strings.mX[i] = 40.0f;
            strings.mY[i] = 20.0f;
        }
        strings.mX[7] = 44.0f;
        path.SetStrings(strings);
        Mouse mouse;
        mouse.pos = Coord2d<float>(40.0f, 20.0f);
        mouse.pos_prev = Coord2d<float>(38.0f, 20.0f);
        path.SetMouse(mouse);
        EditorPathBoxObject(&path).ScaleAxis(c.ratio, c.axis, c.angle, 100.0f, 50.0f);
        const PathPoint& first = path.GetPoints()[0];
        EXPECT_NEAR(path.GetStrings().mX[0], first.x, 1e-3);
        EXPECT_NEAR(path.GetStrings().mY[0], first.y, 1e-3);
        EXPECT_NEAR(path.GetStrings().mX[300], first.x, 1e-3);
        EXPECT_NEAR(path.GetMouse().pos.x, first.x, 1e-3);
        EXPECT_NEAR(path.GetMouse().pos.y, first.y, 1e-3);
        // The pointer's other samples move with it.
        EXPECT_NEAR(path.GetMouse().pos_prev.x - path.GetMouse().pos.x, -2.0f, 1e-3);
        // The odd particle keeps its place relative to the first point, scaled along the axis.
        EditorPath alone = box_test_path({{44, 20}});
        EditorPathBoxObject(&alone).ScaleAxis(c.ratio, c.axis, c.angle, 100.0f, 50.0f);
        EXPECT_NEAR(path.GetStrings().mX[7], alone.GetPoints()[0].x, 1e-3);
        EXPECT_NEAR(path.GetStrings().mY[7], alone.GetPoints()[0].y, 1e-3);
    }
}

TEST(StrokeBoxObject, BoxesAreThoseOfTheControlPoints)
{
    EditorPath empty;
    EXPECT_TRUE(EditorPathBoxObject(&empty).GetBoundingBox().IsEmpty());
    EXPECT_TRUE(EditorPathBoxObject(nullptr).GetBoundingBox().IsEmpty());

    EditorPath path = box_test_path({{10, 20}, {30, 25}, {20, 60}}, 40.0f);
    const EditorPathBoxObject object(&path);
    // The width does not widen it: the frame holds the points.
    EXPECT_EQ(object.GetBoundingBox(), BoundingBox<float>(10, 20, 30, 60));
    EXPECT_EQ(object.GetRotatedBoundingBox(0, {0, 0}, false), object.GetBoundingBox());
    EXPECT_EQ(object.GetRotatedBoundingBox(0, {10, 20}, false), BoundingBox<float>(0, 0, 20, 40));
    const BoundingBox<float> centred = object.GetRotatedBoundingBox(0, {10, 20}, true);
    EXPECT_EQ(centred, BoundingBox<float>(-10, -20, 10, 20));
    // A quarter turn swaps the extents.
    const BoundingBox<float> turned = object.GetRotatedBoundingBox(3.14159265f / 2, {0, 0}, true);
    EXPECT_NEAR(turned.x1 - turned.x0, 40.0f, 1e-3);
    EXPECT_NEAR(turned.y1 - turned.y0, 20.0f, 1e-3);
}

TEST(StrokeBoxActions, BoxDragUndoesToTheExactPointsAndPixels)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 160, 120);
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    layer->AppendStroke(box_test_path({{20, 30}, {60, 40}, {90, 35}, {120, 70}}));
    layer->AppendStroke(box_test_path({{30, 100}, {130, 95}}, 4.0f));
    p.MainLoop();
    const std::vector<unsigned char> before = box_test_bytes(layer);
    EditorPath start;
    ASSERT_TRUE(layer->GetStroke(0, &start));

    // A turn and a scaling about an awkward pivot: coordinates whose differences are not exact floats.
    EditorPath dragged = start;
    EditorPathBoxObject object(&dragged);
    BoxFrameState frameBefore;
    frameBefore.handles = {{1, 2}, {3, 4}};
    BoxFrameState frameAfter = frameBefore;
    frameAfter.angle = 0.7f;
    frameAfter.mirrorSign = -1;
    frameAfter.scaleX = 1.3f;
    auto* action = new ActionManipulateBoundingBox(layer->GetId(), 0, p.GetLayerManager());
    action->StoreBefore(start, frameBefore);
    object.ScaleRotate(0.77f, 0.7f, 63.3f, 47.1f);
    layer->ReplaceStroke(0, dragged);
    action->StoreAfter(dragged, frameAfter);
    EXPECT_EQ(action->GetMovedPointCount(), 4);
    std::vector<BoxFrameState> restored;
    action->SetFrameRestore([&](int id, int stroke, const BoxFrameState& frame) {
        EXPECT_EQ(id, layer->GetId());
        EXPECT_EQ(stroke, 0);
        restored.push_back(frame);
    });
    ASSERT_TRUE(p.GetActions()->Add(action));
    p.MainLoop();
    const std::vector<unsigned char> after = box_test_bytes(layer);
    ASSERT_NE(after, before);

    p.Undo();
    p.MainLoop();
    EditorPath now;
    ASSERT_TRUE(layer->GetStroke(0, &now));
    expect_same_points(now, start);
    EXPECT_EQ(now.GetPaintParams().width, start.GetPaintParams().width);
    EXPECT_EQ(box_test_bytes(layer), before);
    EXPECT_EQ(layer->GetSelectedStroke(), 0);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].angle, 0.0f);
    EXPECT_EQ(restored[0].handles.size(), 2u);

    p.Redo();
    p.MainLoop();
    ASSERT_TRUE(layer->GetStroke(0, &now));
    expect_same_points(now, dragged);
    EXPECT_EQ(now.GetPaintParams().width, dragged.GetPaintParams().width);
    EXPECT_EQ(box_test_bytes(layer), after);
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[1].mirrorSign, -1);
    EXPECT_EQ(restored[1].scaleX, 1.3f);
}

// Scaling a stroke with its box scales the strings it starts from and its repaint scale; the undo step
// puts both back, the redo takes them up again.
TEST(StrokeBoxActions, AScaledStrokeUndoesItsScaleAndItsStrings)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 160, 120);
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    EditorPath start = box_test_path({{20, 30}, {60, 40}, {90, 35}});
    StringVec strings;
    strings.mCount = 3;
    for (int i = 0; i < StringVec::kCapacity; ++i) {
        strings.mX[i] = 20.0f + float(i % 3);
        strings.mY[i] = 30.0f + float(i % 5);
        strings.mMass[i] = 50.0f;
    }
    start.SetStrings(strings);
    layer->AppendStroke(start);
    p.MainLoop();

    EditorPath dragged = start;
    auto* action = new ActionManipulateBoundingBox(layer->GetId(), 0, p.GetLayerManager());
    action->StoreBefore(start, BoxFrameState());
    EditorPathBoxObject(&dragged).ScaleRotate(0.5f, 0.0f, 20.0f, 30.0f);
    EditorPathBoxObject(&dragged).Translate(5.0f, 0.0f);
    ASSERT_FLOAT_EQ(dragged.GetSurfaceScale(), 2.0f);
    // Scaled about the pivot, then moved with the stroke.
    EXPECT_FLOAT_EQ(dragged.GetStrings().mX[2], 20.0f + 2.0f * 2.0f + 5.0f);
    EXPECT_FLOAT_EQ(dragged.GetStrings().mY[4], 30.0f + 2.0f * 4.0f);
    layer->ReplaceStroke(0, dragged);
    action->StoreAfter(dragged, BoxFrameState());
    ASSERT_TRUE(p.GetActions()->Add(action));
    p.MainLoop();

    p.Undo();
    p.MainLoop();
    EditorPath now;
    ASSERT_TRUE(layer->GetStroke(0, &now));
    EXPECT_FLOAT_EQ(now.GetSurfaceScale(), 1.0f);
    EXPECT_EQ(now.GetStrings(), start.GetStrings());
    EXPECT_EQ(now, start);
    p.Redo();
    p.MainLoop();
    ASSERT_TRUE(layer->GetStroke(0, &now));
    EXPECT_FLOAT_EQ(now.GetSurfaceScale(), 2.0f);
    EXPECT_EQ(now.GetStrings(), dragged.GetStrings());
}

// A drag of a stroke's first point takes its strings along; the undo step of the drag puts them back.
TEST(StrokeBoxActions, StringsFollowTheFirstPointThroughUndoAndRedo)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 160, 120);
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    EditorPath start = box_test_path({{20, 30}, {60, 40}, {90, 35}});
    StringVec strings;
    for (int i = 0; i < StringVec::kCapacity; ++i) {
        strings.mX[i] = 20.0f;
        strings.mY[i] = 30.0f;
    }
    start.SetStrings(strings);
    layer->AppendStroke(start);
    p.MainLoop();
    EditorPath moved = start;
    moved.SetPointPosition(0, Coord2d<float>(25, 33));
    moved.TranslateStringsAndMouse(5, 3);
    auto* action = new ActionMovePoints(layer->GetId(), 0, p.GetLayerManager());
    action->StoreBefore(start);
    action->StoreAfter(moved);
    layer->ReplaceStroke(0, moved);
    ASSERT_TRUE(p.GetActions()->Add(action));
    p.Undo();
    p.MainLoop();
    EditorPath now;
    ASSERT_TRUE(layer->GetStroke(0, &now));
    EXPECT_EQ(now.GetStrings(), start.GetStrings());
    EXPECT_FLOAT_EQ(now.GetMouse().pos.x, start.GetMouse().pos.x);
    p.Redo();
    p.MainLoop();
    ASSERT_TRUE(layer->GetStroke(0, &now));
    EXPECT_FLOAT_EQ(now.GetStrings().mX[7], 25.0f);
    EXPECT_FLOAT_EQ(now.GetStrings().mY[7], 33.0f);
}

// A stroke bent by a point edit keeps its bend when its box moves, turns or scales it: where its points
// were swept goes with them, so the bend turns with the stroke; the box step's undo and redo give back
// the points and those places exactly.
TEST(StrokeBoxActions, ABentStrokeKeepsItsBendThroughItsBoxAndItsUndo)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 160, 120);
    LayerEditable* layer = add_vector_layer(p);
    ASSERT_NE(layer, nullptr);
    EditorPath start = box_test_path({{20, 30}, {60, 40}, {90, 35}, {120, 70}});
    start.MovePoint(0, Coord2d<float>(0, -12));
    start.MovePoint(1, Coord2d<float>(0, -5));
    start.ComputeSplinePoints();
    ASSERT_TRUE(start.IsBent());
    layer->AppendStroke(start);
    p.MainLoop();

    struct Row {
        const char* what;
        std::function<void(EditorPathBoxObject&)> drag;
    };
    const Row rows[] = {
        {"moved", [](EditorPathBoxObject& o) { o.Translate(13.5f, -4.25f); }},
        {"turned a quarter",
         [](EditorPathBoxObject& o) { o.ScaleRotate(1.0f, float(M_PI / 2), 70.0f, 50.0f); }},
        {"scaled along x", [](EditorPathBoxObject& o) { o.ScaleAxis(0.5f, 0, 0.0f, 70.0f, 50.0f); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EditorPath dragged = start;
        EditorPathBoxObject object(&dragged);
        auto* action = new ActionManipulateBoundingBox(layer->GetId(), 0, p.GetLayerManager());
        action->StoreBefore(start, BoxFrameState());
        r.drag(object);
        layer->ReplaceStroke(0, dragged);
        action->StoreAfter(dragged, BoxFrameState());
        ASSERT_TRUE(p.GetActions()->Add(action));
        p.MainLoop();
        // The bend went with the stroke: the first point is still 12 above where it was swept, turned
        // or scaled as the stroke was; the last point, never moved on its own, has none.
        const Coord2d<float> bend = dragged.GetPoints()[0].Bend();
        if (r.what[0] == 't') {
            EXPECT_NEAR(bend.x, 12.0f, 1e-3f);
            EXPECT_NEAR(bend.y, 0.0f, 1e-3f);
        } else {
            EXPECT_NEAR(bend.x, 0.0f, 1e-3f);
            EXPECT_NEAR(bend.y, -12.0f, 1e-3f);
        }
        EXPECT_EQ(dragged.GetPoints()[3].Bend().x, 0.0f);
        EXPECT_EQ(dragged.GetPoints()[3].Bend().y, 0.0f);
        p.Undo();
        p.MainLoop();
        EditorPath now;
        ASSERT_TRUE(layer->GetStroke(0, &now));
        EXPECT_TRUE(now == start);
        p.Redo();
        p.MainLoop();
        ASSERT_TRUE(layer->GetStroke(0, &now));
        EXPECT_TRUE(now == dragged);
        p.Undo();
        p.MainLoop();
    }
}

TEST(StrokeBoxActions, ADragThatMovedNothingKeepsNoDifferences)
{
    EditorPath path = box_test_path({{1, 1}, {5, 5}});
    ActionManipulateBoundingBox action(3, 0, nullptr);
    action.StoreBefore(path, BoxFrameState());
    action.StoreAfter(path, BoxFrameState());
    EXPECT_EQ(action.GetMovedPointCount(), 0);
    EXPECT_EQ(action.GetType(), ActionType::ACTION_MANIPULATE_BOUNDING_BOX);
    EXPECT_EQ(action.GetLayerId(), 3);
    // Without its layer the step fails with a text instead of touching anything.
    EXPECT_THROW(action.Undo(), std::runtime_error);
}

TEST(StrokeBoxActions, ParameterChangeUndoesAndRedoesAnyNumberOfTimes)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 80);
    LayerEditable* layer = add_vector_layer(p);
    layer->AppendStroke(box_test_path({{20, 40}, {100, 40}}, 6.0f));
    p.MainLoop();
    const std::vector<unsigned char> thin = box_test_bytes(layer);
    EditorPath stroke;
    ASSERT_TRUE(layer->GetStroke(0, &stroke));
    const EditorPathPaintParams before = stroke.GetPaintParams();
    EditorPathPaintParams changed = before;
    changed.width = 20.0f;
    changed.colour = ColorA<unsigned char>(10, 30, 200, 255); // b, g, r, a
    stroke.SetPaintParams(changed);
    layer->ReplaceStroke(0, stroke);
    auto* action = new ActionVectorStrokeParametersChange(layer->GetId(), 0, p.GetLayerManager(), before);
    // A later change of the stroke does not reach the recorded step.
    EditorPathPaintParams later = changed;
    later.width = 2.0f;
    stroke.SetPaintParams(later);
    ASSERT_TRUE(p.GetActions()->Add(action));
    EXPECT_EQ(action->GetAfter().width, 20.0f);
    layer->ReplaceStroke(0, [&] {
        EditorPath s = stroke;
        s.SetPaintParams(changed);
        return s;
    }());
    p.MainLoop();
    const std::vector<unsigned char> wide = box_test_bytes(layer);
    ASSERT_NE(wide, thin);

    for (int round = 0; round < 2; ++round) {
        p.Undo();
        p.MainLoop();
        ASSERT_TRUE(layer->GetStroke(0, &stroke));
        EXPECT_EQ(stroke.GetPaintParams().width, 6.0f);
        EXPECT_EQ(box_test_bytes(layer), thin);
        p.Redo();
        p.MainLoop();
        ASSERT_TRUE(layer->GetStroke(0, &stroke));
        EXPECT_EQ(stroke.GetPaintParams().width, 20.0f);
        EXPECT_EQ(stroke.GetPaintParams().colour.r, 200);
        EXPECT_EQ(box_test_bytes(layer), wide);
    }
    // Applying the same set twice leaves what once does.
    action->Undo();
    action->Undo();
    p.MainLoop();
    EXPECT_EQ(box_test_bytes(layer), thin);

    // A stroke that is gone makes the step fail with a message.
    layer->SetStrokes({});
    test_support::MessageRecorder messages;
    p.Undo();
    p.MainLoop();
    EXPECT_FALSE(messages.messages.isEmpty());
}
