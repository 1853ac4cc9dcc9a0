// The path editor's point modes on a real painter's vector layer: hit tests, cursors, the point drag with
// falloff, the soft drag, adding and removing points, node flags, and the undo steps each records.
#include "qt/canvas/vector_path_editor.h"

#include "painter/painter_test_support.h"

#include "actions/action_path_points.h"
#include "actions/actions.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "qt/widgets/cursors.h"
#include "support/test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// A straight stroke along y = 50 with points every 30 pixels from x = 20; nodes at the ends and at 2.
EditorPath straight_stroke(int points = 5, float y = 50.0f)
{
    // The defaults give points at x = 20, 50, 80, 110 and 140. The spline puts ten samples on each
    // segment, 3 pixels apart here, so sample 10 is point 1 and sample 25 is at x = 95. The tests
    // below count on these positions.
    EditorPath path;
    for (int i = 0; i < points; ++i) {
        PathPoint p;
        p.x = 20.0f + 30.0f * float(i);
        p.y = y;
        // Each point gets its own pressure, 0.1, 0.2, 0.3 and so on, so that a point inserted
        // between two others can be checked for an interpolated value.
        p.pressure = 0.1f * float(i + 1);
        p.isSnap = i == 0 || i == points - 1 || i == 2;
        path.AppendPoint(p);
    }
    path.ComputeSplinePoints();
    return path;
}

// A painter with one editable layer holding the given strokes, and an editor working on it. The
// editor is declared last and therefore destroyed first, while the painter it points to still
// exists. Its mapper captures this, so a rig has to stay where it was built.
struct EditorRig {
    PainterAquarelle painter;
    LayerEditable* layer = nullptr;
    // The mapper reads this on each call, so a test can change the zoom after the editor has been
    // built.
    double scale = 1.0;
    std::unique_ptr<VectorPathEditor> editor;

    explicit EditorRig(std::vector<EditorPath> strokes = {straight_stroke()})
    {
        set_engine_setting("CPP");
        setup_local(painter, 200, 150);
        LayerManager* layers = painter.GetLayerManager();
        Layer* created = layers->CreateNewLayer(LayerType::EDITABLE, ColorA<unsigned char>(0, 0, 0, 0));
        layers->AddLayer(created, layers->GetLayerCount());
        layers->SetCurrentLayerById(created->GetId(), true);
        painter.MainLoop();
        layer = dynamic_cast<LayerEditable*>(created);
        // The strokes go straight into the layer, not through the editor. Stroke 0 is then
        // selected because the point modes work on the selected stroke.
        layer->SetStrokes(strokes);
        layer->SetSelectedStroke(0);
        editor = std::make_unique<VectorPathEditor>(
            &painter, [this] { return AffineTransformMapper::ScaleShift(scale, 0.0, 0.0); });
        editor->SetLayerId(layer->GetId());
    }

    // Canvas to view coordinates under the same scale as the mapper, which has no shift. At the
    // default scale of 1 both are equal, which is why many tests pass plain points.
    QPointF View(float x, float y) const { return QPointF(x * scale, y * scale); }
    // Returns a separate copy, so a stroke saved before an edit can be compared with the layer
    // after it.
    EditorPath Stroke(int i = 0) const
    {
        EditorPath s;
        layer->GetStroke(i, &s);
        return s;
    }
    // The number of steps up to the current one, which is also the index of the next step to be
    // recorded. Tests save it first, so that Type(steps) names the first step their own action
    // adds, whatever the setup has recorded.
    int Steps() { return painter.GetActions()->GetCurrentIndex() + 1; }
    ActionType::Enum Type(int step) { return painter.GetActions()->GetAction(step)->GetType(); }
    // A press and release at one place without a move between them. The result of the press is
    // ignored, since some tests click where the editor has nothing to do.
    void Click(QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        editor->MousePress(Qt::LeftButton, keys, at);
        editor->MouseRelease(at);
    }
    // Goes to the target through the midpoint, so an edit that added up its offsets or recorded a
    // step per move would show. A failed ASSERT_TRUE leaves only this helper; the calling test
    // runs on.
    void Drag(QPointF from, QPointF to)
    {
        ASSERT_TRUE(editor->MousePress(Qt::LeftButton, Qt::NoModifier, from));
        editor->MouseMove((from + to) / 2.0);
        editor->MouseMove(to);
        editor->MouseRelease(to);
    }
};

} // namespace

TEST(VectorPathEditor, PointHitTestsUseViewPixelsAndKeepTheLowerIndexOnATie)
{
    EditorRig rig;
    const std::vector<PathPoint> points = rig.Stroke().GetPoints();
    // The view position is compared with points given in canvas units. In the first row the press
    // is 11.9 pixels below point 0 and hits within radius 12. At scale 2, 11.9 view pixels are
    // 5.95 canvas units, still inside the 6 that the radius covers there.
    struct Case {
        double scale;
        QPointF view;
        int radius;
        bool snapOnly;
        int expected;
    } cases[] = {
        {1.0, QPointF(20, 50 + 11.9), 12, false, 0},
        {1.0, QPointF(20, 50 + 12.0), 12, false, -1}, // exactly on the radius is outside
        {1.0, QPointF(50, 45), 12, false, 1},
        {1.0, QPointF(50, 45), 12, true, -1}, // point 1 is plain
        {1.0, QPointF(35, 50), 12, false, -1},
        {1.0, QPointF(35, 50), 16, false, 0}, // halfway between 0 and 1: the lower index
        {1.0, QPointF(35, 50), 16, true, 0},
        {1.0, QPointF(65, 50), 16, true, 2},           // the plain point 1 is as near
        {2.0, QPointF(100, 100 + 11.9), 12, false, 1}, // 12 view pixels are 6 canvas units
        {2.0, QPointF(100, 100 + 12.1), 12, false, -1},
    };
    for (const Case& c : cases) {
        // The same editor serves all rows; the changed scale reaches it through the mapper.
        rig.scale = c.scale;
        EXPECT_EQ(rig.editor->FindNearestControlPoint(c.view, c.radius, c.snapOnly, points), c.expected)
            << c.scale << " " << c.view.x() << "," << c.view.y() << " r " << c.radius;
    }
}

TEST(VectorPathEditor, CursorShowsWhatAPressWouldDoInEachMode)
{
    EditorRig rig;
    // The rows depend on the distances: (82, 52) is about 2.8 pixels from node 2, (50, 55) is 5
    // from plain point 1, and (50, 120) is 70 below the stroke. (65, 50) lies on the curve midway
    // between points 1 and 2, while (65, 53) is 3 pixels off it and so offers neither adding nor
    // removing. A cursor of -1 means the editor has none to show.
    struct Case {
        int mode;
        Qt::KeyboardModifiers keys;
        QPointF at;
        int cursor;
    } cases[] = {
        {VectorPathEditor::INITIAL, Qt::NoModifier, QPointF(50, 50), -1},
        {VectorPathEditor::EDIT, Qt::NoModifier, QPointF(82, 52), CursorId::BASIC_EDIT2}, // node 2
        {VectorPathEditor::EDIT, Qt::NoModifier, QPointF(50, 55), CursorId::BASIC_EDIT1}, // plain 1
        {VectorPathEditor::EDIT, Qt::NoModifier, QPointF(50, 120), CursorId::BASIC_EDIT},
        {VectorPathEditor::SOFT_EDIT, Qt::NoModifier, QPointF(50, 120), CursorId::BASIC_EDIT_SOFT},
        {VectorPathEditor::ADD_REMOVE, Qt::NoModifier, QPointF(50, 50), CursorId::BASIC_MINUS},
        {VectorPathEditor::ADD_REMOVE, Qt::NoModifier, QPointF(65, 50), CursorId::BASIC_PLUS},
        {VectorPathEditor::ADD_REMOVE, Qt::NoModifier, QPointF(65, 53), CursorId::BASIC_ADD_REMOVE},
        // Ctrl turns the dragging modes into adding and removing.
        {VectorPathEditor::EDIT, Qt::ControlModifier, QPointF(65, 50), CursorId::BASIC_PLUS},
        {VectorPathEditor::SOFT_EDIT, Qt::ControlModifier, QPointF(50, 50), CursorId::BASIC_MINUS},
        // Off the frames: the stroke's and (this stroke keeps no strings to frame) its strings'.
        {VectorPathEditor::TRANSFORM, Qt::NoModifier, QPointF(50, 150), CursorId::BASIC_TRANS_CURVE},
        {VectorPathEditor::TRANSFORM_STRINGS, Qt::NoModifier, QPointF(50, 50), CursorId::BASIC_TRANS_STRING},
    };
    for (const Case& c : cases) {
        rig.editor->SetMode(c.mode);
        EXPECT_EQ(rig.editor->GetCursorShape(c.at, c.keys), c.cursor)
            << c.mode << " " << c.at.x() << "," << c.at.y();
    }
    rig.editor->SetMode(VectorPathEditor::EDIT);
    // Asking for the cursor also stores the point under the pointer, so the hover index is only
    // current after such a call.
    rig.editor->GetCursorShape(QPointF(50, 55), Qt::NoModifier);
    EXPECT_EQ(rig.editor->GetHoverIndex(), 1);
}

TEST(VectorPathEditor, ClickSwitchesAnInnerPointBetweenNodeAndPlainAndUndoes)
{
    EditorRig rig;
    rig.editor->SetMode(VectorPathEditor::EDIT);
    const int steps = rig.Steps();
    // Point 1 is plain at first. Without a move the press and release change its kind and leave
    // its position alone, hence a single step.
    rig.Click(rig.View(50, 50));
    ASSERT_EQ(rig.Steps(), steps + 1);
    EXPECT_EQ(rig.Type(steps), ActionType::ACTION_CHANGE_POINT_TYPE);
    EXPECT_TRUE(rig.Stroke().GetPoints()[1].isSnap);
    rig.painter.GetActions()->Undo();
    EXPECT_FALSE(rig.Stroke().GetPoints()[1].isSnap);
    rig.painter.GetActions()->Redo();
    EXPECT_TRUE(rig.Stroke().GetPoints()[1].isSnap);
    // The ends never change kind.
    rig.Click(rig.View(20, 50));
    // Points 0 and 4, at x = 20 and 140, are the ends of the stroke. Clicking them must not even
    // record an empty step.
    rig.Click(rig.View(140, 50));
    EXPECT_EQ(rig.Steps(), steps + 1);
    EXPECT_TRUE(rig.Stroke().GetPoints()[0].isSnap);
    EXPECT_TRUE(rig.Stroke().GetPoints()[4].isSnap);
}

TEST(VectorPathEditor, DragOfAPlainPointRecordsItsNewKindThenTheMoveAndUndoesExactly)
{
    EditorRig rig;
    rig.editor->SetMode(VectorPathEditor::EDIT);
    const EditorPath before = rig.Stroke();
    const int steps = rig.Steps();
    // Point 1 (plain) 20 pixels down: it moves fully, point 0 (a node, the end) stays, the falloff ends
    // at node 2.
    rig.Drag(rig.View(50, 50), rig.View(50, 70));
    // Dragging a plain point makes it a node first. That is a step of its own, so a user undoes
    // the move and the change of kind separately.
    ASSERT_EQ(rig.Steps(), steps + 2);
    EXPECT_EQ(rig.Type(steps), ActionType::ACTION_CHANGE_POINT_TYPE);
    EXPECT_EQ(rig.Type(steps + 1), ActionType::ACTION_MOVE_POINTS);
    // The cast relies on the type expected just above.
    const auto* move = static_cast<ActionMovePoints*>(rig.painter.GetActions()->GetAction(steps + 1));
    // The change list holds just the points that moved. Both neighbours of point 1 are nodes, so
    // there is no plain point left for the falloff to carry along.
    ASSERT_EQ(move->GetChanges().size(), 1u);
    EXPECT_EQ(move->GetChanges()[0].index, 1);
    const EditorPath after = rig.Stroke();
    EXPECT_FLOAT_EQ(after.GetPoints()[1].y, 70.0f);
    EXPECT_TRUE(after.GetPoints()[1].isSnap);
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(after.GetPoints()[i].y, 50.0f) << i;
    // The curve follows the points.
    EXPECT_GT(after.GetCurve()[10].y, 69.0f);

    // The first undo takes back the move alone, so the point returns to y = 50 but is still a
    // node. The second one makes it plain again.
    rig.painter.GetActions()->Undo();
    EXPECT_EQ(rig.Stroke().GetPoints()[1].y, before.GetPoints()[1].y);
    EXPECT_TRUE(rig.Stroke().GetPoints()[1].isSnap);
    rig.painter.GetActions()->Undo();
    EXPECT_EQ(rig.Stroke(), before);
    EXPECT_FALSE(rig.Stroke().GetPoints()[1].isSnap);
    rig.painter.GetActions()->Redo();
    rig.painter.GetActions()->Redo();
    EXPECT_EQ(rig.Stroke(), after);
    // The layer renders the stroke again from its moved points.
    rig.painter.GetActions()->Undo();
    rig.painter.GetActions()->Undo();
    // The image is read after the main loop has run with the straight stroke restored. Its pixels
    // are copied, since the same image is read again once the redone move has been rendered.
    rig.painter.MainLoop();
    const Image* image = rig.layer->GetImage();
    const std::vector<unsigned char> straight(image->GetPixels(),
                                              image->GetPixels() + image->GetPixelCount() * 4);
    rig.painter.GetActions()->Redo();
    rig.painter.GetActions()->Redo();
    rig.painter.MainLoop();
    EXPECT_NE(std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetPixelCount() * 4),
              straight);
}

TEST(VectorPathEditor, FalloffBendsThePlainPointsUpToTheNextNodes)
{
    // Nodes at 0, 2 and 6: dragging node 2 moves 1, 3, 4, 5 partly and leaves 0 and 6.
    EditorPath path = straight_stroke(7);
    // With seven points the helper already makes 0, 2 and 6 the nodes. These two calls state the
    // layout that the expectations depend on, independently of the helper.
    path.SetPointSnap(4, false);
    path.SetPointSnap(6, true);
    EditorRig rig({path});
    rig.editor->SetMode(VectorPathEditor::EDIT);
    // Node 2 is at x = 20 + 2 * 30 = 80. On its right the influence fades over points 3, 4 and 5
    // until node 6 stops it; on its left only point 1 lies before node 0.
    rig.Drag(rig.View(80, 50), rig.View(80, 80));
    const std::vector<PathPoint> p = rig.Stroke().GetPoints();
    EXPECT_FLOAT_EQ(p[2].y, 80.0f);
    EXPECT_EQ(p[0].y, 50.0f);
    EXPECT_EQ(p[6].y, 50.0f);
    for (int i : {1, 3, 4, 5})
        EXPECT_TRUE(p[i].y > 50.0f && p[i].y < 80.0f) << i << " " << p[i].y;
    // Closer to the dragged node, further along.
    EXPECT_GT(p[3].y, p[4].y);
    EXPECT_GT(p[4].y, p[5].y);
}

TEST(VectorPathEditor, SoftDragMovesThePointsNearThePressTogetherAndKeepsTheirKinds)
{
    // Points every 15 pixels: 3 of them (at 50, 65, 80) lie within 25 pixels of (65, 50).
    EditorPath path;
    // Nine points from x = 20 to 140 with nodes only at the ends, so every inner point is free to
    // follow the drag.
    for (int i = 0; i < 9; ++i) {
        PathPoint p;
        p.x = 20.0f + 15.0f * float(i);
        p.y = 50.0f;
        p.isSnap = i == 0 || i == 8;
        path.AppendPoint(p);
    }
    path.ComputeSplinePoints();
    EditorRig rig({path});
    rig.editor->SetMode(VectorPathEditor::SOFT_EDIT);
    const int steps = rig.Steps();
    ASSERT_TRUE(rig.editor->MousePress(Qt::LeftButton, Qt::NoModifier, QPointF(65, 50)));
    // Points 2, 3 and 4 are 15, 0 and 15 pixels from the press. Points 1 and 5 are 30 away, beyond
    // the reach of 25, and are not grabbed.
    EXPECT_EQ(rig.editor->GetGrabbed(), (std::vector<int>{2, 3, 4}));
    rig.editor->MouseMove(QPointF(65, 60));
    // The second move is 25 pixels from the press, not from the first move. The points must end at
    // 50 + 25 = 75; adding both offsets from the press would put them at 85.
    rig.editor->MouseMove(QPointF(65, 75));
    rig.editor->MouseRelease(QPointF(65, 75));
    EXPECT_TRUE(rig.editor->GetGrabbed().empty());
    // One step for the whole gesture. Unlike the drag of a single plain point, the soft drag
    // records no change of kind before it.
    ASSERT_EQ(rig.Steps(), steps + 1);
    EXPECT_EQ(rig.Type(steps), ActionType::ACTION_MOVE_POINTS);
    const std::vector<PathPoint> p = rig.Stroke().GetPoints();
    for (int i : {2, 3, 4}) {
        EXPECT_FLOAT_EQ(p[i].y, 75.0f) << i;
        EXPECT_FALSE(p[i].isSnap) << i;
    }
    // Point 1 was not grabbed, but lies between the grabbed points and node 0, so the falloff
    // moves it part of the way.
    EXPECT_TRUE(p[1].y > 50.0f && p[1].y < 75.0f);
    EXPECT_EQ(p[0].y, 50.0f);
    EXPECT_EQ(p[8].y, 50.0f);
    rig.painter.GetActions()->Undo();
    EXPECT_EQ(rig.Stroke(), path);
}

TEST(VectorPathEditor, AddAndRemovePointsOnTheCurveWithUndo)
{
    EditorRig rig;
    rig.editor->SetMode(VectorPathEditor::ADD_REMOVE);
    const EditorPath before = rig.Stroke();
    int steps = rig.Steps();
    // On the curve between points 2 and 3 (sample 25): a node inserted at 3.
    rig.Click(QPointF(95, 50));
    ASSERT_EQ(rig.Steps(), steps + 1);
    EXPECT_EQ(rig.Type(steps), ActionType::ACTION_ADD_POINT);
    EditorPath added = rig.Stroke();
    ASSERT_EQ(added.GetPointCount(), 6);
    // Refers into the local copy, which stays unchanged, so the later edits of the layer do not
    // affect it.
    const PathPoint& p = added.GetPoints()[3];
    EXPECT_FLOAT_EQ(p.x, 95.0f);
    EXPECT_TRUE(p.isSnap);
    EXPECT_EQ(p.mouseButton, 1);
    EXPECT_EQ(p.type, 1);
    // Halfway between the pressures of points 2 and 3: (0.3 + 0.4) / 2 = 0.35.
    EXPECT_FLOAT_EQ(p.pressure, 0.35f); // between points 2 and 3
    // Two pixels off the straight curve (samples 3 pixels apart): not on it, nothing inserted.
    rig.Click(QPointF(125, 52));
    EXPECT_EQ(rig.Stroke().GetPointCount(), 6);
    // A single undo reaches the insertion, which also shows that the click beside the curve
    // recorded no step.
    rig.painter.GetActions()->Undo();
    EXPECT_EQ(rig.Stroke(), before);
    rig.painter.GetActions()->Redo();
    EXPECT_EQ(rig.Stroke().GetPointCount(), 6);

    // Ctrl in the edit mode removes the point under the pointer.
    rig.editor->SetMode(VectorPathEditor::EDIT);
    // Counted again, because the redone insertion is now part of the history and the removal comes
    // after it.
    steps = rig.Steps();
    rig.Click(QPointF(50, 50), Qt::ControlModifier);
    ASSERT_EQ(rig.Steps(), steps + 1);
    EXPECT_EQ(rig.Type(steps), ActionType::ACTION_REMOVE_POINT);
    EXPECT_EQ(rig.Stroke().GetPointCount(), 5);
    // With point 1 gone, the former point 2 at x = 80 moves up to index 1. Undo has to put the
    // removed point back at that index with its old position and kind.
    EXPECT_EQ(rig.Stroke().GetPoints()[1].x, 80.0f);
    rig.painter.GetActions()->Undo();
    EXPECT_EQ(rig.Stroke().GetPoints()[1].x, 50.0f);
    EXPECT_FALSE(rig.Stroke().GetPoints()[1].isSnap);
}

TEST(VectorPathEditor, AStrokeKeepsTwoPoints)
{
    EditorRig rig({straight_stroke(2)});
    rig.editor->SetMode(VectorPathEditor::ADD_REMOVE);
    const int steps = rig.Steps();
    // The click hits point 0, which would be removed from a longer stroke. With two points left it
    // is refused and no step is recorded.
    rig.Click(QPointF(20, 50));
    EXPECT_EQ(rig.Stroke().GetPointCount(), 2);
    EXPECT_EQ(rig.Steps(), steps);
}

TEST(VectorPathEditor, PressElsewherePicksAnotherStrokeOrHidesTheOutline)
{
    EditorRig rig({straight_stroke(5, 40.0f), straight_stroke(5, 100.0f)});
    rig.editor->SetMode(VectorPathEditor::EDIT);
    const int steps = rig.Steps();
    // The selected stroke is at y = 40, 60 pixels away, and the click lies on the curve of the
    // other one. That selects stroke 1 and leaves the outline visible.
    rig.Click(QPointF(65, 100));
    EXPECT_EQ(rig.layer->GetSelectedStroke(), 1);
    EXPECT_FALSE(rig.editor->IsOverlayHidden());
    // 40 pixels below the nearer stroke nothing is hit. The outline is hidden while the selection
    // stays, and the next such click brings the outline back.
    rig.Click(QPointF(65, 140));
    EXPECT_TRUE(rig.editor->IsOverlayHidden());
    EXPECT_EQ(rig.layer->GetSelectedStroke(), 1);
    rig.Click(QPointF(65, 140));
    EXPECT_FALSE(rig.editor->IsOverlayHidden());
    // Nothing was painted or recorded.
    EXPECT_EQ(rig.Steps(), steps);
    EXPECT_EQ(rig.layer->GetStrokeCount(), 2);
}

TEST(VectorPathEditor, DrawsTheCurveAndAMarkerPerPointRedWhileRemoving)
{
    EditorRig rig;
    // Point 2 at view (80, 50): its 8-pixel marker covers 77..84 x 47..54.
    for (int mode : {int(VectorPathEditor::EDIT), int(VectorPathEditor::ADD_REMOVE)}) {
        rig.editor->SetMode(mode);
        // The image starts transparent, so a nonzero alpha later means that the overlay painted
        // that pixel.
        QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is saved and its pixels are read.
            QPainter painter(&image);
            rig.editor->Paint(&painter);
        }
        image.save(test_support::output_dir() + QString("/vector_path_editor_mode_%1.png").arg(mode));
        // (77, 47) is the corner of the marker and shows its border, while (80, 50) shows its
        // filling. (76, 46) is diagonally next to the corner and must stay untouched. Point 2 is a
        // node, so the filling expected in the edit mode is that of a node.
        const QColor corner = image.pixelColor(77, 47);
        const QColor inside = image.pixelColor(80, 50);
        EXPECT_EQ(qAlpha(image.pixel(76, 46)), 0);
        if (mode == VectorPathEditor::ADD_REMOVE) {
            EXPECT_EQ(corner, QColor(150, 0, 0));
            EXPECT_EQ(inside, QColor(235, 60, 60));
        } else {
            EXPECT_EQ(corner, QColor(40, 40, 40));
            EXPECT_EQ(inside, QColor(200, 200, 0));
        }
        // The gray curve between the markers.
        EXPECT_GT(qAlpha(image.pixel(65, 50)), 0);
    }
}

// Transforming the strings, the overlay shows the strings the stroke starts from in red, not its curve.
TEST(VectorPathEditor, InTheStringsModeTheStringsAreDrawnInsteadOfTheCurve)
{
    EditorPath stroke = straight_stroke();
    StringVec strings;
    // Twenty particles are in use, from x = 30 to 30 + 4 * 19 = 106. The slots after them repeat
    // the last position, so the whole array holds defined values.
    strings.mCount = 20;
    for (int i = 0; i < StringVec::kCapacity; ++i) {
        strings.mX[i] = 30.0f + 4.0f * float(std::min(i, 19));
        strings.mY[i] = 100.0f;
    }
    stroke.SetStrings(strings);
    EditorRig rig({stroke});
    rig.editor->SetMode(VectorPathEditor::TRANSFORM_STRINGS);
    QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        rig.editor->Paint(&painter);
    }
    image.save(test_support::output_dir() + "/vector_path_editor_mode_6.png");
    // Between the frame's handles: the strings, and nothing of the curve along y = 50.
    const QColor onStrings = image.pixelColor(50, 100);
    EXPECT_GT(onStrings.red(), 150);
    EXPECT_LT(onStrings.green(), 60);
    // x = 130 lies on the stroke's curve between points 3 and 4 but right of the strings, so
    // neither they nor their frame can cover a curve drawn by mistake.
    EXPECT_EQ(qAlpha(image.pixel(130, 50)), 0);
    // Past the last particle in use nothing of the strings.
    EXPECT_EQ(qAlpha(image.pixel(112, 100)), 0);
}

TEST(PathPointActions, AStepWhoseStrokeIsGoneChangesNothingOrSaysSo)
{
    EditorRig rig;
    const EditorPath stroke = rig.Stroke();
    LayerManager* layers = rig.painter.GetLayerManager();
    // An index past the stroke's points (the stroke was replaced by a shorter one meanwhile).
    ActionMovePoints move(rig.layer->GetId(), 0, layers);
    EditorPath longer = straight_stroke(12);
    EditorPath moved = longer;
    // Only point 11 differs between the two stored strokes. The layer's stroke ends at index 4, so
    // Redo finds no point to move and must leave the stroke as it is.
    moved.MovePoint(11, Coord2d<float>(0, 5));
    move.StoreBefore(longer);
    move.StoreAfter(moved);
    move.Redo();
    EXPECT_EQ(rig.Stroke(), stroke);
    // Index 40 is far past the five points. Redo must not insert there, and Undo must not remove a
    // point that was never added.
    ActionAddPoint add(rig.layer->GetId(), 0, layers, PathPoint(), 40);
    add.Redo();
    add.Undo();
    EXPECT_EQ(rig.Stroke(), stroke);
    // No such layer or stroke: the history shows the message.
    ActionChangePointType gone(rig.layer->GetId() + 100, 0, layers, 1);
    EXPECT_THROW(gone.Undo(), std::runtime_error);
    ActionRemovePoint noStroke(rig.layer->GetId(), 5, layers, PathPoint(), 1);
    EXPECT_THROW(noStroke.Redo(), std::runtime_error);
    EXPECT_EQ(ActionType::ToString(move.GetType()), "ACTION_MOVE_POINTS");
    EXPECT_EQ(move.GetLayerId(), rig.layer->GetId());
}

TEST(VectorPathEditor, AnEmptyLayerFallsBackToDrawing)
{
    EditorRig rig(std::vector<EditorPath>{});
    rig.editor->SetMode(VectorPathEditor::EDIT);
    // The press is the brush's, and the editor leaves its edit mode.
    EXPECT_FALSE(rig.editor->MousePress(Qt::LeftButton, Qt::NoModifier, QPointF(50, 50)));
    EXPECT_EQ(rig.editor->GetMode(), VectorPathEditor::IDLE);
    EXPECT_EQ(rig.editor->GetCursorShape(QPointF(50, 50), Qt::NoModifier), -1);
}

TEST(VectorPathEditor, TransformModeMovesTheWholeStrokeInItsFrame)
{
    EditorPath zigzag;
    // The points alternate between y = 40 and 80, which gives the frame a height to press into.
    // (80, 60) is the middle of the points' extent.
    for (int i = 0; i < 4; ++i) {
        PathPoint p;
        p.x = 20.0f + 40.0f * float(i);
        p.y = i % 2 ? 80.0f : 40.0f;
        p.isSnap = true;
        zigzag.AppendPoint(p);
    }
    zigzag.ComputeSplinePoints();
    EditorRig rig({zigzag});
    rig.editor->SetMode(VectorPathEditor::TRANSFORM);
    ASSERT_NE(rig.editor->GetFrame(), nullptr);
    EXPECT_TRUE(rig.editor->GetFrame()->IsBound());
    const int steps = rig.Steps();
    // Inside the frame: the whole stroke moves.
    rig.editor->MouseMove(QPointF(80, 60));
    ASSERT_TRUE(rig.editor->MousePress(Qt::LeftButton, Qt::NoModifier, QPointF(80, 60)));
    rig.editor->MouseMove(QPointF(85, 62));
    rig.editor->MouseMove(QPointF(90, 65));
    // The press at (80, 60) and the release at (90, 65) make an offset of (10, 5) for each point.
    // The small tolerance allows for rounding in the frame's transform.
    rig.editor->MouseRelease(QPointF(90, 65));
    ASSERT_EQ(rig.Steps(), steps + 1);
    EXPECT_EQ(rig.Type(steps), ActionType::ACTION_MANIPULATE_BOUNDING_BOX);
    const EditorPath moved = rig.Stroke();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(moved.GetPoints()[i].x, zigzag.GetPoints()[i].x + 10.0f, 1e-3) << i;
        EXPECT_NEAR(moved.GetPoints()[i].y, zigzag.GetPoints()[i].y + 5.0f, 1e-3) << i;
    }
    rig.painter.GetActions()->Undo();
    // Compared without a tolerance: undo has to give back the exact original points.
    EXPECT_EQ(rig.Stroke(), zigzag);
    // Leaving the mode lets the frame go.
    rig.editor->SetMode(VectorPathEditor::EDIT);
    // The frame object still exists after the mode change but is no longer bound to the stroke.
    EXPECT_FALSE(rig.editor->GetFrame()->IsBound());
}
