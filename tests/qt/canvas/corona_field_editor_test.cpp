#include "qt/canvas/corona_field_editor.h"

#include "core/user_messages.h"
#include "corona_editor_rig.h"
#include "model/animation/animation_manager.h"
#include "model/corona/layer_corona.h"
#include "model/layers/layer_manager.h"
#include "painter/painter_aquarelle.h"
#include "painter/painter_test_support.h"
#include "qt/canvas/bbox_editor_snap_handler.h"
#include "qt/canvas/bounding_box_editor.h"
#include "qt/widgets/cursors.h"

#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using corona_test::Rig;

namespace {

void place(Rig& rig, int field, Coord2d<float> p, float mass = 0, float distZ = 0, float distLength = 0)
{
    CoronaField* f = rig.fields.FieldAt(field);
    f->Pos()->SetValue(p);
    f->Mass()->SetValueOutClamped(mass);
    f->DistZ()->SetValueOutClamped(distZ);
    f->DistLength()->SetValueOutClamped(distLength);
}

Coord2d<float> at(Rig& rig, int field)
{
    return rig.fields.FieldAt(field)->Pos()->GetValue();
}

} // namespace

TEST(CoronaFieldEditorGeometry, BoxesOfTheSelectionInCanvasUnits)
{
    Rig rig(2.0f);
    place(rig, 0, {10, 20});
    rig.editor->SetSelection({0});
    const BoundingBox<float> one = rig.editor->GetBoundingBox();
    EXPECT_EQ(one.x0, 20.0f);
    EXPECT_EQ(one.y0, 40.0f);
    EXPECT_EQ(one.x1, 20.0f);
    EXPECT_EQ(one.y1, 40.0f);

    place(rig, 1, {30, 5});
    rig.editor->SetSelection({0, 1});
    const BoundingBox<float> box = rig.editor->GetBoundingBox();
    const BoundingBox<float> same = rig.editor->GetRotatedBoundingBox(0.0f, Coord2d<int>(0, 0), false);
    EXPECT_EQ(same.x0, box.x0);
    EXPECT_EQ(same.y1, box.y1);
    const BoundingBox<float> centred = rig.editor->GetRotatedBoundingBox(0.0f, Coord2d<int>(0, 0), true);
    EXPECT_FLOAT_EQ(centred.x0, -centred.x1);
    EXPECT_FLOAT_EQ(centred.y0, -centred.y1);
    rig.editor->ClearSelection();
    EXPECT_GT(rig.editor->GetBoundingBox().x0, rig.editor->GetBoundingBox().x1); // empty
}

TEST(CoronaFieldEditorGeometry, TranslateAndScaleRotateActOnTheSelectionOnly)
{
    Rig rig(2.0f);
    place(rig, 0, {10, 10}, 16, -36, 64);
    place(rig, 1, {30, 10}, 4, 4, 4);
    place(rig, 2, {100, 100}, 9, 9, 9);
    rig.editor->SetSelection({0, 1});

    rig.editor->Translate(0, 0);
    EXPECT_FALSE(rig.editor->IsChangedSincePress());
    rig.editor->Translate(3, 4);
    EXPECT_TRUE(rig.editor->IsChangedSincePress());
    EXPECT_FLOAT_EQ(at(rig, 0).x, 11.5f);
    EXPECT_FLOAT_EQ(at(rig, 0).y, 12.0f);

    // k = 2 about the pivot (40, 24) in canvas units, (20, 12) in field units: distances halve, lengths
    // halve (stored squares quarter) and keep their signs.
    rig.editor->ScaleRotate(2.0f, 0.0f, 40.0f, 24.0f);
    EXPECT_FLOAT_EQ(at(rig, 0).x, 20.0f + (11.5f - 20.0f) / 2.0f);
    EXPECT_FLOAT_EQ(rig.fields.FieldAt(0)->Mass()->GetValue(), 4.0f);
    EXPECT_FLOAT_EQ(rig.fields.FieldAt(0)->DistZ()->GetValue(), -9.0f);
    EXPECT_FLOAT_EQ(rig.fields.FieldAt(0)->DistLength()->GetValue(), 16.0f);
    // A turn by a right angle about field 1 moves field 0 and keeps the lengths.
    const Coord2d<float> p1 = at(rig, 1), p0 = at(rig, 0);
    rig.editor->ScaleRotate(1.0f, float(M_PI / 2), p1.x * 2, p1.y * 2);
    EXPECT_NEAR(at(rig, 0).x, p1.x - (p0.y - p1.y), 1e-4);
    EXPECT_NEAR(at(rig, 0).y, p1.y + (p0.x - p1.x), 1e-4);
    EXPECT_FLOAT_EQ(rig.fields.FieldAt(0)->Mass()->GetValue(), 4.0f);
    // A negative k mirrors through the pivot.
    const Coord2d<float> m0 = at(rig, 0);
    rig.editor->ScaleRotate(-1.0f, 0.0f, p1.x * 2, p1.y * 2);
    EXPECT_NEAR(at(rig, 0).x, 2 * p1.x - m0.x, 1e-4);
    // The unselected field never moved.
    EXPECT_EQ(at(rig, 2).x, 100.0f);
    EXPECT_TRUE(rig.editor->IsGeometryEdited());
}

TEST(CoronaFieldEditorGeometry, StepScalingAndCropReachEveryField)
{
    Rig rig;
    int two = 2;
    rig.fields.CountParameter()->SetValueOutClamped(two);
    place(rig, 0, {0, 0}, 100);
    place(rig, 1, {100, 0}, 100);
    place(rig, 5, {50, 100}, 100); // parked
    rig.editor->StepScaleFields(2);
    // Centroid (50, 0) of the active ones; distances times 0.95 twice, lengths times 0.9025 twice.
    EXPECT_NEAR(at(rig, 0).x, 50 - 50 * 0.9025, 1e-3);
    EXPECT_NEAR(at(rig, 5).y, 100 * 0.9025, 1e-3);
    EXPECT_NEAR(rig.fields.FieldAt(5)->Mass()->GetValue(), 100 * 0.9025 * 0.9025, 1e-2);
    rig.editor->StepScaleFields(-1);
    EXPECT_NEAR(at(rig, 5).y, 100 * 0.9025 * 1.05, 1e-3);

    struct Case {
        int x1, y1, x2, y2;
        bool moves;
    };
    // The canvas is 400 x 300; a band of that aspect is used as drawn, a thin one does nothing.
    const Case cases[] = {{0, 0, 199, 149, true}, {10, 10, 12, 200, false}};
    for (const Case& c : cases) {
        place(rig, 0, {100, 75}, 16);
        rig.editor->SetCropMode(true);
        rig.editor->SetRubberBand(c.x1, c.y1, c.x2, c.y2);
        rig.editor->CropToRubberBand();
        rig.editor->SetCropMode(false);
        if (c.moves) {
            // The span between the band's corner pixels (199) becomes the canvas width.
            const float f = 400.0f / 199.0f;
            EXPECT_FLOAT_EQ(at(rig, 0).x, 100.0f * f);
            EXPECT_FLOAT_EQ(at(rig, 0).y, 75.0f * f);
            EXPECT_NEAR(rig.fields.FieldAt(0)->Mass()->GetValue(), 16.0f * f * f, 1e-3);
        } else {
            EXPECT_FLOAT_EQ(at(rig, 0).x, 100.0f);
        }
    }
}

TEST(CoronaFieldEditor, KeepsNoStaleFieldSetOrSelection)
{
    Rig rig;
    rig.editor->SetSelection({0, 2, 7, -1});
    // Only active fields can be selected.
    EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{0, 2}));
    EXPECT_EQ(rig.editor->GetFirstSelectedField(), 0);
    EXPECT_EQ(rig.editor->GetSnapType(), CoronaFieldEditor_SnapType::BOX);
    CoronaFields other;
    rig.editor->SetCoronaFields(&other);
    EXPECT_TRUE(rig.editor->GetSelectedFields().empty());
    EXPECT_EQ(rig.editor->GetSnapType(), CoronaFieldEditor_SnapType::NONE);
    rig.editor->SetCoronaFields(nullptr);
    // Without a field set every pointer call and operation is harmless.
    rig.editor->MousePress(corona_test::mouse_at(300, 250, true));
    rig.editor->MouseRelease(corona_test::mouse_at(300, 250, false));
    rig.editor->Translate(5, 5);
    rig.editor->StepScaleFields(1);
    EXPECT_EQ(rig.editor->GetCursorShape(corona_test::mouse_at(1, 1, false)), 3);
}

TEST(CoronaFieldSnapping, TargetsAreTheUnselectedActiveFields)
{
    Rig rig(2.0f);
    // Fields 0..2 active at x 300, 310, 320 (field units), y 250.
    rig.editor->SetSelection({0});
    EXPECT_EQ(rig.editor->SnapTargets(true), (std::vector<float>{620, 640}));
    EXPECT_EQ(rig.editor->SnapTargets(false), (std::vector<float>{500, 500}));
    rig.editor->SetSelection({0, 1, 2});
    EXPECT_TRUE(rig.editor->SnapTargets(true).empty());
}

TEST(CoronaFieldSnapping, ASingleDraggedPositionSnapsOnlyWithLockOnGuides)
{
    for (bool lock : {false, true}) {
        Rig rig;
        rig.editor->SetSelection({0});
        rig.editor->SetLockOnGuides(lock);
        rig.pos(0)->SetValue(Coord2d<float>(318, 200));
        rig.editor->GetFieldsSnapHandler()->SnapInPlace();
        EXPECT_FLOAT_EQ(rig.pos(0)->GetValue().x, lock ? 320.0f : 318.0f) << lock;
    }
    // Several fields selected: this handler has nothing to snap.
    Rig rig;
    rig.editor->SetSelection({0, 1});
    EXPECT_TRUE(rig.editor->GetFieldsSnapHandler()->GetSnappedObjects().empty());
}

TEST(CoronaFieldSnapping, AMovedBoxSnapsByItsCentre)
{
    Rig rig;
    rig.editor->SetSelection({0, 1});
    Mouse mouse;
    BoundingBoxEditor box(&mouse, rig.viewport.get());
    box.mObject = rig.editor.get();
    box.Update();
    auto handler = rig.editor->MakeBoxSnapHandler(&box);
    EXPECT_FALSE(handler->mEnabled);
    const SnappedObjects objects = handler->GetSnappedObjects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_FLOAT_EQ(objects[0]->GetPosition().x, box.GetCenter().x);
    EXPECT_FLOAT_EQ(objects[0]->GetPosition().y, box.GetCenter().y);
    EXPECT_EQ(handler->GetTargetsX(), (std::vector<float>{320}));
}

namespace {

// Fields 0..2 apart, with their three handles 40 field units from the position (stored squares 1600).
void spread(Rig& rig)
{
    place(rig, 0, {50, 50}, 1600, 1600, 1600);
    place(rig, 1, {200, 50}, 1600, 1600, 1600);
    place(rig, 2, {200, 200}, 1600, 1600, 1600);
}

// The pointer whose pixel centre is that far to the right of a point.
Mouse beside(Coord2d<float> p, float d)
{
    return corona_test::mouse_at(p.x + d - 0.5f, p.y - 0.5f, true);
}

void click(Rig& rig, const Mouse& m)
{
    rig.editor->MousePress(m);
    Mouse up = m;
    up.button_pressed = Mouse::BUTTON_NONE;
    rig.editor->MouseRelease(up);
}

} // namespace

TEST(CoronaFieldPicking, RadiiAreStrictAndHandlesComeBeforeThePosition)
{
    Rig rig;
    spread(rig);
    using T = CoronaFieldEditor_SnapType;
    struct Case {
        Coord2d<float> at;
        float d;
        T::Enum part;
        int index;
    };
    // Handles: mass (x + 40), distance z (y - 40), distance length (y + 40); 8 px, position 25 px.
    const Case cases[] = {
        {{90, 50}, 7.99f, T::MASS, 0},      {{90, 50}, 8.0f, T::NONE, -1}, // 48 from the position
        {{200, 10}, 0.0f, T::DIST_Z, 1},    {{200, 240}, 0.0f, T::DIST_LENGTH, 2},
        {{50, 50}, 24.99f, T::POSITION, 0}, {{50, 50}, 25.0f, T::NONE, -1},
    };
    for (const Case& c : cases) {
        const CoronaFieldEditor::Pick p = rig.editor->GetFieldPartAt(beside(c.at, c.d));
        EXPECT_EQ(p.part, c.part) << c.at.x << "," << c.at.y << " +" << c.d;
        EXPECT_EQ(p.index, c.index) << c.at.x << "," << c.at.y << " +" << c.d;
    }
    // In the curve editor's edit mode only positions are picked.
    rig.curve().SetEditMode(true);
    EXPECT_EQ(rig.editor->GetFieldPartAt(beside({90, 50}, 0)).index, -1);
}

TEST(CoronaFieldPicking, RepeatedClicksOnOverlappingPartsCycleThroughThem)
{
    Rig rig;
    spread(rig);
    // Field 0's mass handle lies on field 1's position.
    place(rig, 0, {50, 50}, 150 * 150, 1600, 1600);
    click(rig, beside({50, 50}, 0));
    ASSERT_EQ(rig.editor->GetSnapType(), CoronaFieldEditor_SnapType::POSITION);
    std::vector<std::pair<int, int>> seen;
    for (int n = 0; n < 4; ++n) {
        click(rig, beside({200, 50}, 0));
        seen.emplace_back(rig.editor->GetFirstSelectedField(), int(rig.editor->GetSnapType()));
    }
    // Two parts under the pointer (field 0's mass handle, field 1's position), stepped in turn.
    EXPECT_EQ(rig.editor->GetPartsUnderPointer().size(), 2u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
    EXPECT_EQ(seen[1], seen[3]);
}

TEST(CoronaFieldPicking, ShiftTogglesFieldsAndAClickBesideThemEmptiesTheSelection)
{
    Rig rig;
    spread(rig);
    int calls = 0;
    rig.editor->GetSelectionCallbacks().Add(kAnyThread, [&](const std::unordered_set<int>&) { ++calls; });
    rig.editor->SetShiftPressed(true);
    click(rig, beside({90, 50}, 0)); // a handle of field 0: the field joins as POSITION
    EXPECT_EQ(rig.editor->GetSnapType(), CoronaFieldEditor_SnapType::POSITION);
    click(rig, beside({200, 50}, 0));
    EXPECT_EQ(rig.editor->GetSnapType(), CoronaFieldEditor_SnapType::BOX);
    click(rig, beside({50, 50}, 0));
    EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{1}));
    EXPECT_EQ(rig.editor->GetSnapType(), CoronaFieldEditor_SnapType::POSITION);
    rig.editor->SetShiftPressed(false);
    calls = 0;
    click(rig, corona_test::mouse_at(390, 10, true));
    EXPECT_TRUE(rig.editor->GetSelectedFields().empty());
    EXPECT_EQ(calls, 1);
    click(rig, corona_test::mouse_at(390, 10, true));
    EXPECT_EQ(calls, 1);
}

TEST(CoronaFieldDrags, PartsFollowThePointerAndLengthsKeepTheirSigns)
{
    using T = CoronaFieldEditor_SnapType;
    struct Case {
        Coord2d<float> press; // on the part
        Coord2d<float> to;
        T::Enum part;
        float mass, distZ, distLength; // lengths after the drag
        Coord2d<float> pos;
    };
    // Field 0 at (50, 50) with handles 40 away: mass right, distance z above, distance length below.
    const Case cases[] = {
        {{90, 50}, {20, 50}, T::MASS, -30, 40, 40, {50, 50}},
        {{50, 10}, {50, 70}, T::DIST_Z, 40, -20, 40, {50, 50}},
        {{50, 90}, {50, 20}, T::DIST_LENGTH, 40, 40, 0, {50, 50}},
        {{55, 52}, {105, 82}, T::POSITION, 40, 40, 40, {100, 80}},
    };
    for (const Case& c : cases) {
        Rig rig;
        spread(rig);
        rig.editor->MousePress(corona_test::mouse_at(c.press.x - 0.5f, c.press.y - 0.5f, true));
        ASSERT_EQ(rig.editor->GetSnapType(), c.part) << int(c.part);
        rig.editor->MouseMove(corona_test::mouse_at(c.to.x, c.to.y, true));
        rig.editor->MouseRelease(corona_test::mouse_at(c.to.x, c.to.y, false));
        CoronaField* f = rig.fields.FieldAt(0);
        EXPECT_NEAR(f->Mass()->GetValueOut(), c.mass, 1e-3) << int(c.part);
        EXPECT_NEAR(f->DistZ()->GetValueOut(), c.distZ, 1e-3) << int(c.part);
        EXPECT_NEAR(f->DistLength()->GetValueOut(), c.distLength, 1e-3) << int(c.part);
        EXPECT_NEAR(f->Pos()->GetValue().x, c.pos.x + (c.part == T::POSITION ? 0.5f : 0.0f), 1e-3);
        EXPECT_EQ(rig.editor->GetSnapType(), c.part) << "the dragged part stays selected";
    }
}

TEST(CoronaFieldDrags, RubberBandTogglesTheFieldsInside)
{
    Rig rig;
    spread(rig); // fields at (50, 50), (200, 50), (200, 200)
    // Drawn right to left over fields 1 and 2, borders included.
    rig.editor->MousePress(corona_test::mouse_at(250, 250, true));
    rig.editor->MouseMove(corona_test::mouse_at(200, 30, true));
    EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{1, 2}));
    EXPECT_EQ(rig.editor->GetSnapType(), CoronaFieldEditor_SnapType::BOX);
    rig.editor->MouseRelease(corona_test::mouse_at(200, 30, false));
    // With fields 0 and 1 at the start (Shift keeps them at the press), a band over 1 and 2 leaves 0 and 2.
    rig.editor->SetSelection({0, 1});
    rig.editor->SetShiftPressed(true);
    rig.editor->MousePress(corona_test::mouse_at(250, 250, true));
    rig.editor->MouseMove(corona_test::mouse_at(150, 30, true));
    EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{0, 2}));
    rig.editor->MouseRelease(corona_test::mouse_at(150, 30, false));
    EXPECT_FALSE(rig.editor->HasRubberBand());
}

TEST(CoronaFieldDrags, ADragIsOneUndoStepThatPutsFieldAndSelectionBack)
{
    Rig rig;
    spread(rig);
    rig.editor->MousePress(corona_test::mouse_at(49.5f, 49.5f, true));
    rig.editor->MouseMove(corona_test::mouse_at(120, 130, true));
    rig.editor->MouseRelease(corona_test::mouse_at(120, 130, false));
    const Coord2d<float> moved = at(rig, 0);
    EXPECT_NEAR(moved.x, 120.5f, 1e-3); // the grab offset of the press at the pixel's corner
    ASSERT_NE(rig.actions.Undo(), nullptr);
    EXPECT_FLOAT_EQ(at(rig, 0).x, 50.0f);
    EXPECT_FLOAT_EQ(at(rig, 0).y, 50.0f);
    // The step began before the press selected the field: nothing was selected then.
    EXPECT_TRUE(rig.editor->GetSelectedFields().empty());
    ASSERT_NE(rig.actions.Redo(), nullptr);
    EXPECT_NEAR(at(rig, 0).x, 120.5f, 1e-3);
    EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{0}));
    EXPECT_FALSE(rig.actions.CanRedo());
}

// With Auto Key on, a field drag keys the covered fields at the current frame (every active field, or
// with All Fields off the dragged one), and one undo step takes the move and the keys back; with it off
// nothing is keyed. Keys already there stay as they were on the fields the drag does not key.
TEST(CoronaFieldDrags, AutoKeyKeysTheCoveredFieldsInTheDragsOneUndoStep)
{
    struct Case {
        bool autoKey;
        bool allFields;
        std::vector<bool> keyed; // per active field: keyed at the frame after the drag
    } cases[] = {
        {true, true, {true, true, true}},
        {true, false, {true, false, false}},
        {false, true, {false, false, false}},
    };
    AnimationManager& animation = AnimationManager::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "auto " << c.autoKey << " all " << c.allFields);
        animation.ClearKeyframes();
        animation.autoKeyFrame = c.autoKey;
        animation.allFields = c.allFields;
        animation.currentFrame = 7;
        Rig rig(1.0f, true);
        spread(rig);
        // An earlier key of another field at this frame, holding its own value.
        Parameter* other = rig.fields.FieldAt(2)->Pos();
        animation.AddKeyframe(other);
        const Keyframe earlier = *animation.GetKeyframe(other, 7);
        rig.pos(2)->SetValue(Coord2d<float>(210, 210));

        rig.editor->MousePress(corona_test::mouse_at(49.5f, 49.5f, true));
        rig.editor->MouseMove(corona_test::mouse_at(120, 130, true));
        rig.editor->MouseRelease(corona_test::mouse_at(120, 130, false));
        const Coord2d<float> moved = at(rig, 0);
        for (int f = 0; f < 3; ++f) {
            AnimationManager::KeyPtr key = animation.GetKeyframe(rig.pos(f), 7);
            if (f == 2 && !c.keyed[2]) {
                ASSERT_TRUE(key);
                EXPECT_EQ(key->values, earlier.values) << f;
            } else {
                EXPECT_EQ(bool(key), bool(c.keyed[std::size_t(f)])) << f;
            }
            for (Parameter* p : {static_cast<Parameter*>(rig.fields.FieldAt(f)->Mass()),
                                 static_cast<Parameter*>(rig.fields.FieldAt(f)->DistZ()),
                                 static_cast<Parameter*>(rig.fields.FieldAt(f)->DistLength())})
                EXPECT_EQ(bool(animation.GetKeyframe(p, 7)), bool(c.keyed[std::size_t(f)])) << f;
        }
        if (c.keyed[0]) {
            EXPECT_EQ(animation.GetKeyframe(rig.pos(0), 7)->values, (std::vector<float>{moved.x, moved.y}));
        }

        // One step back: the field where it was, and only the earlier key left.
        ASSERT_NE(rig.actions.Undo(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_FLOAT_EQ(at(rig, 0).x, 50.0f);
        EXPECT_FALSE(animation.GetKeyframe(rig.pos(0), 7));
        EXPECT_FALSE(animation.GetKeyframe(rig.pos(1), 7));
        ASSERT_TRUE(animation.GetKeyframe(other, 7));
        EXPECT_EQ(animation.GetKeyframe(other, 7)->values, earlier.values);
        EXPECT_FALSE(rig.actions.CanUndo());
        ASSERT_NE(rig.actions.Redo(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(bool(animation.GetKeyframe(rig.pos(0), 7)), c.keyed[0]);
        EXPECT_FLOAT_EQ(at(rig, 0).x, moved.x);
    }
    animation.ClearKeyframes();
    animation.autoKeyFrame = true;
    animation.allFields = true;
    animation.currentFrame = 1;
}

// The animation's values are written in the painter thread after the GUI thread hands them over, so a
// frame's write may run between a drag's move and the key auto-keying records from it, or only after the
// drag. Either way the dragged field keeps the drag's position and is keyed with it, and a field the drag
// left is keyed with the frame's value and shows it. The writes queue here and run where each case says.
TEST(CoronaFieldDrags, AFramesQueuedWriteNeitherUndoesNorMiskeysADrag)
{
    AnimationManager& animation = AnimationManager::Instance();
    for (const bool duringTheMove : {true, false}) {
        SCOPED_TRACE(duringTheMove ? "the write runs between the move and its key"
                                   : "it runs after the drag");
        animation.ClearKeyframes();
        animation.autoKeyFrame = true;
        animation.allFields = true;
        animation.currentFrame = 1;
        Rig rig(1.0f, true);
        spread(rig);
        for (int f : {0, 1}) {
            const Coord2d<float> p = at(rig, f);
            animation.SetKeyframe(rig.pos(f), Keyframe(1, {p.x, p.y}), false);
            animation.SetKeyframe(rig.pos(f), Keyframe(11, {p.x, p.y + 40.0f}), false);
        }
        std::vector<std::function<void()>> queued;
        auto run_queued = [&queued] {
            const auto writes = std::move(queued);
            queued.clear();
            for (const auto& write : writes)
                write();
        };
        animation.SetParameterWriter(
            [&queued](const std::function<void()>& write) { queued.push_back(write); });
        animation.SetCurrentFrame(6);
        ASSERT_TRUE(animation.ApplyCurrentFrame());
        const auto frameValue = animation.ValueAtFrame(animation.GetKeys(rig.pos(1)), 6, nullptr);
        ASSERT_TRUE(frameValue);
        ASSERT_NE((*frameValue)[1], at(rig, 1).y);

        rig.editor->MousePress(corona_test::mouse_at(49.5f, 49.5f, true));
        // The drag's move marks the frame shown from the cache stale right after it moves the field: the
        // queued write runs there.
        bool ran = false;
        auto hook = animation.changedCallbacks.Add(kAnyThread, [&] {
            if (duringTheMove && !queued.empty()) {
                ran = true;
                run_queued();
            }
        });
        rig.editor->MouseMove(corona_test::mouse_at(120, 130, true));
        animation.changedCallbacks.Remove(hook.lock());
        EXPECT_EQ(ran, duringTheMove);
        rig.editor->MouseRelease(corona_test::mouse_at(120, 130, false));
        run_queued();

        EXPECT_NEAR(at(rig, 0).x, 120.5f, 1e-3);
        EXPECT_NEAR(at(rig, 0).y, 130.5f, 1e-3);
        AnimationManager::KeyPtr dragged = animation.GetKeyframe(rig.pos(0), 6);
        ASSERT_TRUE(dragged);
        EXPECT_EQ(dragged->values, (std::vector<float>{at(rig, 0).x, at(rig, 0).y}));
        AnimationManager::KeyPtr left = animation.GetKeyframe(rig.pos(1), 6);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->values, *frameValue);
        EXPECT_FLOAT_EQ(at(rig, 1).y, (*frameValue)[1]);
        animation.SetParameterWriter({});
    }
    animation.ClearKeyframes();
    animation.currentFrame = 1;
}

// Pasting a field's settings and cropping the layout key the fields as a drag does, in the same one step.
TEST(CoronaFieldDrags, PasteAndCropKeyWithAutoKeyInTheirOneUndoStep)
{
    AnimationManager& animation = AnimationManager::Instance();
    for (const bool crop : {false, true}) {
        SCOPED_TRACE(crop ? "crop" : "paste");
        animation.ClearKeyframes();
        animation.autoKeyFrame = true;
        animation.allFields = false;
        animation.currentFrame = 4;
        Rig rig(1.0f, true);
        spread(rig);
        rig.fields.FieldAt(1)->Mass()->SetValue(rig.fields.FieldAt(0)->Mass()->GetValue() + 1.0f);
        const float mass = rig.fields.FieldAt(0)->Mass()->GetValue();
        const Coord2d<float> where = at(rig, 0);
        if (crop) {
            rig.editor->SetSelection({0});
            rig.editor->SetCropMode(true);
            rig.editor->MousePress(corona_test::mouse_at(20, 20, true));
            rig.editor->MouseMove(corona_test::mouse_at(220, 170, true));
            rig.editor->MouseRelease(corona_test::mouse_at(220, 170, false));
            // One crop, then crop mode is over.
            EXPECT_FALSE(rig.editor->IsCropMode());
            EXPECT_NE(at(rig, 0).x, where.x);
        } else {
            rig.editor->SetSelection({1});
            ASSERT_TRUE(rig.editor->CopySingleField());
            rig.editor->SetSelection({0});
            ASSERT_TRUE(rig.editor->PasteFieldSettings());
            EXPECT_NE(rig.fields.FieldAt(0)->Mass()->GetValue(), mass);
        }
        // With All Fields off, the selected field alone.
        ASSERT_TRUE(animation.GetKeyframe(rig.fields.FieldAt(0)->Mass(), 4));
        EXPECT_EQ(animation.GetKeyframe(rig.fields.FieldAt(0)->Mass(), 4)->values,
                  (std::vector<float>{rig.fields.FieldAt(0)->Mass()->GetValue()}));
        EXPECT_FALSE(animation.GetKeyframe(rig.fields.FieldAt(1)->Mass(), 4));
        ASSERT_NE(rig.actions.Undo(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_FALSE(animation.GetKeyframe(rig.fields.FieldAt(0)->Mass(), 4));
        EXPECT_FALSE(animation.GetKeyframe(rig.pos(0), 4));
        EXPECT_FLOAT_EQ(rig.fields.FieldAt(0)->Mass()->GetValue(), mass);
        EXPECT_FLOAT_EQ(at(rig, 0).x, where.x);
        EXPECT_FALSE(rig.actions.CanUndo());
    }
    animation.ClearKeyframes();
    animation.autoKeyFrame = true;
    animation.allFields = true;
    animation.currentFrame = 1;
}

TEST(CoronaFieldDrags, TheFrameAroundSeveralFieldsMovesThemAsOneStep)
{
    Rig rig;
    spread(rig);
    rig.editor->SetSelection({0, 1});
    ASSERT_NE(rig.editor->GetBoundingBoxEditor(), nullptr);
    // Inside the frame, between the two fields: the whole selection moves with the pointer.
    rig.editor->MousePress(corona_test::mouse_at(125, 50, true));
    rig.editor->MouseMove(corona_test::mouse_at(135, 60, true));
    rig.editor->MouseMove(corona_test::mouse_at(145, 70, true));
    rig.editor->MouseRelease(corona_test::mouse_at(145, 70, false));
    EXPECT_NEAR(at(rig, 0).x, 70.0f, 1e-3);
    EXPECT_NEAR(at(rig, 1).y, 70.0f, 1e-3);
    EXPECT_FLOAT_EQ(at(rig, 2).x, 200.0f);
    EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{0, 1}));
    ASSERT_NE(rig.actions.Undo(), nullptr);
    EXPECT_FLOAT_EQ(at(rig, 0).x, 50.0f);
    EXPECT_FLOAT_EQ(at(rig, 1).y, 50.0f);
    // One field left: no frame.
    rig.editor->SetSelection({2});
    EXPECT_EQ(rig.editor->GetBoundingBoxEditor(), nullptr);
}

// Pasted fields come selected in a frame of their own: a drag inside it moves the pasted copies and not
// the fields they were copied from, as one undo step after the paste's.
TEST(CoronaFieldCommands, SeveralPastedFieldsMoveTogetherByTheirFrame)
{
    Rig rig;
    spread(rig); // fields at (50, 50), (200, 50), (200, 200)
    rig.editor->SetSelection({0, 2});
    ASSERT_TRUE(rig.editor->Copy());
    ASSERT_TRUE(rig.editor->PasteFields(corona_test::mouse_at(0, 0, false)));
    ASSERT_EQ(rig.fields.GetCountValue(), 5);
    ASSERT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{3, 4}));
    ASSERT_NE(rig.editor->GetBoundingBoxEditor(), nullptr) << "the pasted pair has its frame";
    EXPECT_EQ(at(rig, 3), Coord2d<float>(70, 30));
    EXPECT_EQ(at(rig, 4), Coord2d<float>(220, 180));
    // Inside the frame, beyond the first copy's handles: the pointer offers the move.
    const Mouse inside = corona_test::mouse_at(109.5f, 29.5f, false);
    EXPECT_EQ(rig.editor->GetCursorShape(inside), CursorId::MOVE);
    rig.editor->MousePress(corona_test::mouse_at(109.5f, 29.5f, true));
    rig.editor->MouseMove(corona_test::mouse_at(119.5f, 44.5f, true));
    rig.editor->MouseMove(corona_test::mouse_at(129.5f, 59.5f, true));
    rig.editor->MouseRelease(corona_test::mouse_at(129.5f, 59.5f, false));
    EXPECT_NEAR(at(rig, 3).x, 90.0f, 1e-3);
    EXPECT_NEAR(at(rig, 3).y, 60.0f, 1e-3);
    EXPECT_NEAR(at(rig, 4).x, 240.0f, 1e-3);
    EXPECT_NEAR(at(rig, 4).y, 210.0f, 1e-3);
    const Coord2d<float> originals[] = {{50, 50}, {200, 50}, {200, 200}};
    for (int field = 0; field < 3; ++field)
        EXPECT_EQ(at(rig, field), originals[field]) << field;
    EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{3, 4}));
    // The drag, then the paste, each one step.
    ASSERT_NE(rig.actions.Undo(), nullptr);
    EXPECT_EQ(at(rig, 3), Coord2d<float>(70, 30));
    EXPECT_EQ(at(rig, 4), Coord2d<float>(220, 180));
    EXPECT_EQ(rig.fields.GetCountValue(), 5);
    ASSERT_NE(rig.actions.Undo(), nullptr);
    EXPECT_EQ(rig.fields.GetCountValue(), 3);
    EXPECT_FALSE(rig.actions.CanUndo());
}

TEST(CoronaFieldCommands, PastesOffsetEachTimeUpToTheFieldLimit)
{
    Rig rig;
    spread(rig);
    int four = 4;
    rig.fields.CountParameter()->SetValueOutClamped(four);
    QStringList messages;
    const UserMessagePresenter before =
        set_user_message_presenter([&](UserMessageKind::Enum, const QString& text) { messages << text; });
    rig.editor->SetSelection({0, 1});
    ASSERT_TRUE(rig.editor->Copy());
    const Mouse m = corona_test::mouse_at(0, 0, false);
    for (int k = 1; k <= 4; ++k) {
        ASSERT_TRUE(rig.editor->PasteFields(m)) << k;
        EXPECT_EQ(rig.fields.GetCountValue(), 4 + 2 * k);
        // The pasted copy of field 0 is offset by (20, -20) times the paste number.
        EXPECT_FLOAT_EQ(at(rig, 4 + 2 * (k - 1)).x, 50.0f + 20.0f * k);
        EXPECT_FLOAT_EQ(at(rig, 4 + 2 * (k - 1)).y, 50.0f - 20.0f * k);
        EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{2 + 2 * k, 3 + 2 * k}));
    }
    EXPECT_FALSE(rig.editor->PasteFields(m));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.fields.GetCountValue(), 12);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString("Maximum number of fields is 12."));
    set_user_message_presenter(before);
    // Each paste is one step.
    for (int k = 0; k < 4; ++k)
        ASSERT_NE(rig.actions.Undo(), nullptr);
    EXPECT_EQ(rig.fields.GetCountValue(), 4);
}

TEST(CoronaFieldCommands, CutPastesInPlaceAndDeleteAddAndCountAreSteps)
{
    Rig rig;
    spread(rig);
    rig.editor->SetSelection({1});
    ASSERT_TRUE(rig.editor->Cut());
    EXPECT_EQ(rig.fields.GetCountValue(), 2);
    ASSERT_TRUE(rig.editor->PasteFields(corona_test::mouse_at(0, 0, false)));
    EXPECT_FLOAT_EQ(at(rig, 2).x, 200.0f); // where it was cut
    ASSERT_TRUE(rig.editor->PasteFields(corona_test::mouse_at(0, 0, false)));
    EXPECT_FLOAT_EQ(at(rig, 3).x, 220.0f);

    rig.editor->ClearSelection();
    rig.editor->DeleteFields();
    EXPECT_EQ(rig.fields.GetCountValue(), 3);
    rig.editor->AddField();
    EXPECT_EQ(rig.fields.GetCountValue(), 4);
    EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{3}));
    EXPECT_EQ(rig.editor->GetSnapType(), CoronaFieldEditor_SnapType::POSITION);
    rig.editor->SetFieldCount(12);
    rig.editor->AddField(); // a thirteenth is refused
    EXPECT_EQ(rig.fields.GetCountValue(), 12);
    EXPECT_TRUE(rig.editor->SelectAll(corona_test::mouse_at(0, 0, false)));
    EXPECT_FALSE(rig.editor->SelectAll(corona_test::mouse_at(0, 0, false)));
    ASSERT_NE(rig.actions.Undo(), nullptr); // select all
    ASSERT_NE(rig.actions.Undo(), nullptr); // count 12
    EXPECT_EQ(rig.fields.GetCountValue(), 4);
}

// Every command that changes how many fields are active leaves the set's own count (what a render reads
// before the next update of its values) at the number the parameter holds.
TEST(CoronaFieldCommands, EveryCountChangeWritesTheSetsCount)
{
    struct Case {
        const char* name;
        std::function<void(CoronaFieldEditor&)> command;
        int expected;
    };
    const Mouse m = corona_test::mouse_at(0, 0, false);
    const Case cases[] = {
        {"paste two",
         [&](CoronaFieldEditor& e) {
             e.SetSelection({0, 1});
             e.Copy();
             e.PasteFields(m);
         },
         5},
        {"duplicate one",
         [&](CoronaFieldEditor& e) {
             e.SetSelection({2});
             e.Duplicate(m);
         },
         4},
        {"delete the last",
         [](CoronaFieldEditor& e) {
             e.ClearSelection();
             e.DeleteFields();
         },
         2},
        {"delete two",
         [](CoronaFieldEditor& e) {
             e.SetSelection({0, 2});
             e.DeleteFields();
         },
         1},
        {"cut one",
         [](CoronaFieldEditor& e) {
             e.SetSelection({1});
             e.Cut();
         },
         2},
        {"add one", [](CoronaFieldEditor& e) { e.AddField(); }, 4},
        {"count 7", [](CoronaFieldEditor& e) { e.SetFieldCount(7); }, 7},
        {"count 20", [](CoronaFieldEditor& e) { e.SetFieldCount(20); }, 12},
        {"count 0", [](CoronaFieldEditor& e) { e.SetFieldCount(0); }, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        spread(rig);
        rig.fields.UpdateTargetVars();
        ASSERT_EQ(rig.fields.count, 3) << c.name;
        c.command(*rig.editor);
        EXPECT_EQ(rig.fields.GetCountValue(), c.expected) << c.name;
        EXPECT_EQ(rig.fields.count, c.expected) << c.name;
        // Its undo brings both back.
        ASSERT_NE(rig.actions.Undo(), nullptr) << c.name;
        EXPECT_EQ(rig.fields.GetCountValue(), 3) << c.name;
    }
}

// Several pasted fields come framed, as Select All leaves its fields: the frame takes the next press,
// and the pointer tells what that press would do, with Shift held over a framed field (which the press
// toggles) as without it inside the frame (which it moves).
TEST(CoronaFieldCommands, SeveralPastedFieldsTakeThePointerAsSelectAllLeavesThem)
{
    Rig rig;
    spread(rig); // fields at (50, 50), (200, 50), (200, 200)
    const Mouse overFirst = corona_test::mouse_at(49.5f, 49.5f, false);
    const Mouse inside = corona_test::mouse_at(89.5f, 49.5f, false); // beyond field 0's handles
    ASSERT_TRUE(rig.editor->SelectAll(overFirst));
    EXPECT_EQ(rig.editor->GetCursorShape(inside), CursorId::MOVE) << "select all";
    rig.editor->SetShiftPressed(true);
    EXPECT_EQ(rig.editor->GetCursorShape(overFirst), 11) << "select all, Shift over a field";
    rig.editor->SetShiftPressed(false);

    rig.editor->SetSelection({0, 2});
    ASSERT_TRUE(rig.editor->Copy());
    ASSERT_TRUE(rig.editor->PasteFields(overFirst));
    ASSERT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{3, 4}));
    ASSERT_NE(rig.editor->GetBoundingBoxEditor(), nullptr);
    const Mouse overCopy = corona_test::mouse_at(69.5f, 29.5f, false); // the copy of field 0 at (70, 30)
    const Mouse insideCopies = corona_test::mouse_at(109.5f, 29.5f, false);
    EXPECT_EQ(rig.editor->GetCursorShape(insideCopies), CursorId::MOVE) << "paste";
    rig.editor->SetShiftPressed(true);
    EXPECT_EQ(rig.editor->GetCursorShape(overCopy), 11) << "paste, Shift over a field";
    // That press toggles the field out of the selection.
    rig.editor->MousePress(corona_test::mouse_at(69.5f, 29.5f, true));
    rig.editor->MouseRelease(corona_test::mouse_at(69.5f, 29.5f, false));
    EXPECT_EQ(rig.editor->GetSelectedFields(), (std::unordered_set<int>{4}));
}

// The other fields attract a dragged one at whole canvas pixels, truncated toward zero, at any sample
// factor; selected and inactive fields attract nothing.
TEST(CoronaFieldSnapping, TargetsAreTheOtherFieldsAtWholeCanvasPixels)
{
    struct Case {
        float factor;
        std::vector<float> x, y;
    };
    const Case cases[] = {
        {1.0f, {50.0f, -3.0f}, {20.0f, 7.0f}},
        {2.0f, {101.0f, -7.0f}, {41.0f, 15.0f}},
    };
    for (const Case& c : cases) {
        Rig rig(c.factor);
        place(rig, 0, {50.75f, 20.5f});
        place(rig, 1, {-3.5f, 7.99f});
        place(rig, 2, {100.4f, 100.4f});
        place(rig, 3, {10.0f, 10.0f}); // inactive: COUNT is 3
        rig.editor->SetSelection({2});
        EXPECT_EQ(rig.editor->SnapTargets(true), c.x) << c.factor;
        EXPECT_EQ(rig.editor->SnapTargets(false), c.y) << c.factor;
    }
}

TEST(CoronaFieldCommands, SettingsPasteAndRandomizeAreUndoable)
{
    Rig rig;
    spread(rig);
    rig.editor->SetSelection({0});
    ASSERT_TRUE(rig.editor->Copy());
    rig.editor->SetSelection({1});
    EXPECT_FALSE(rig.editor->PasteFieldSettings()); // equal lengths: nothing to do
    EXPECT_FALSE(rig.actions.CanUndo());
    float heavy = 900;
    rig.fields.FieldAt(1)->Mass()->SetValueOutClamped(heavy);
    EXPECT_TRUE(rig.editor->PasteFieldSettings());
    EXPECT_FLOAT_EQ(rig.fields.FieldAt(1)->Mass()->GetValue(), 1600.0f);
    EXPECT_FLOAT_EQ(at(rig, 1).x, 200.0f); // the position stays

    const Coord2d<float> before = at(rig, 0);
    rig.editor->RandomizeFields(7u);
    EXPECT_NE(at(rig, 0).x, before.x);
    ASSERT_NE(rig.actions.Undo(), nullptr);
    EXPECT_FLOAT_EQ(at(rig, 0).x, before.x);
}

TEST(CoronaFieldEditor, ARealDragMarksTheEditedLayerOfTwoForRendering)
{
    painter_test::set_engine_setting("CPP");
    PainterAquarelle painter;
    painter_test::setup_local(painter, 200, 150);
    LayerManager* layers = painter.GetLayerManager();
    LayerCorona* corona[2];
    for (LayerCorona*& c : corona) {
        c = dynamic_cast<LayerCorona*>(layers->CreateNewLayer(LayerType::CORONA, {0, 0, 0, 0}));
        ASSERT_NE(c, nullptr);
        layers->AddLayer(c, layers->GetLayerCount());
    }
    painter.MainLoop();
    CoronaFieldEditor editor(&painter);
    editor.SetDragging(true);
    CoronaFields* fields = corona[1]->GetCoronaFields();
    editor.SetCoronaFields(fields);
    for (LayerCorona* c : corona)
        c->render_requested.store(false);
    const Coord2d<float> p = fields->FieldAt(0)->Pos()->GetValue();
    double vx = p.x, vy = p.y;
    painter.GetViewport()->GetMapper().forward.Map(p.x, p.y, &vx, &vy);
    editor.SetSelection({0});
    // A press on the field's own position (away from its handles) and a drag.
    Mouse m = corona_test::mouse_at(float(vx) - 0.5f, float(vy) - 0.5f, true);
    editor.MousePress(m);
    m = corona_test::mouse_at(float(vx) + 20.0f, float(vy) + 10.0f, true);
    editor.MouseMove(m);
    m.button_pressed = Mouse::BUTTON_NONE;
    editor.MouseRelease(m);
    QCoreApplication::processEvents();
    EXPECT_FALSE(corona[0]->render_requested.load());
    EXPECT_TRUE(corona[1]->render_requested.load());
    editor.SetCoronaFields(nullptr);
}

TEST(CoronaFieldDrawing, PartStylesFollowSelectionActivePartAndCurveEditMode)
{
    Rig rig;
    spread(rig);
    struct Case {
        std::unordered_set<int> selection;
        bool editMode;
        int field, kind;
        int marker;
        QColor colour;
    };
    const QColor warm(255, 200, 60), blue(100, 160, 240), grey(170, 170, 170), faint(170, 170, 170, 80);
    const Case cases[] = {
        {{}, false, 0, 0, 0, grey},
        {{0}, false, 0, 0, 2, warm}, // the selected part (a click on the
                                     // position selects it)
        {{0}, false, 0, 3, 1, blue},
        {{0, 1}, false, 1, 0, 2, warm}, // a box marks every selected position
        {{0, 1}, false, 1, 2, 1, blue},
        {{0}, true, 0, 0, 0, blue},
        {{0}, true, 1, 0, 0, faint},
        {{0}, true, 0, 3, -1, faint},
    };
    for (const Case& c : cases) {
        // Switching the mode keeps only the first selected field: the selection is set after it.
        rig.curve().SetEditMode(c.editMode);
        rig.editor->SetSelection(c.selection);
        QColor colour;
        int marker = 0;
        rig.editor->PartStyle(c.field, c.kind, &colour, &marker);
        EXPECT_EQ(marker, c.marker) << &c - cases;
        EXPECT_EQ(colour, c.colour) << &c - cases;
    }
    // The whole overlay paints with every state without fault.
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    rig.editor->SetCropMode(true);
    rig.editor->SetRubberBand(10, 10, 200, 100);
    rig.editor->Draw(&painter);
}

TEST(CoronaFieldEditor, ClicksOnEmptyCanvasFirstDeselectThenHideTheHandles)
{
    Rig rig;
    spread(rig);
    rig.editor->SetSelection({0});
    click(rig, corona_test::mouse_at(390, 290, true));
    EXPECT_TRUE(rig.editor->GetSelectedFields().empty());
    EXPECT_TRUE(rig.editor->IsDragging());
    click(rig, corona_test::mouse_at(390, 290, true));
    EXPECT_FALSE(rig.editor->IsDragging());
    click(rig, corona_test::mouse_at(10, 290, true));
    EXPECT_TRUE(rig.editor->IsDragging());
    rig.editor->SetCropMode(true);
    EXPECT_EQ(rig.editor->GetCursorShape(corona_test::mouse_at(50, 50, false)), 31);
}

// The cursor says what a press at the pointer would do: a field part is edited, the frame around
// several fields shows its handle's cursor (its inside also over a framed field part), a rubber band and
// Shift show the plain pointer, crop mode the cross; a drag keeps the cursor it started with.
TEST(CoronaFieldCursor, ThePointerShowsWhatAPressThereWouldDo)
{
    Rig rig;
    spread(rig); // fields at (50, 50), (200, 50), (200, 200), lengths 40
    const auto cursor = [&](float x, float y, bool held = false) {
        return rig.editor->GetCursorShape(corona_test::mouse_at(x, y, held));
    };
    EXPECT_EQ(cursor(50, 50), CursorId::BASIC_EDIT2);
    EXPECT_EQ(cursor(350, 280), CursorId::BASIC);
    rig.editor->SetShiftPressed(true);
    EXPECT_EQ(cursor(350, 280), CursorId::BASIC);
    EXPECT_EQ(cursor(50, 50), CursorId::BASIC_EDIT2);
    rig.editor->SetShiftPressed(false);

    // A rubber band being drawn shows the plain pointer, also over a field.
    rig.editor->MousePress(corona_test::mouse_at(300, 280, true));
    rig.editor->MouseMove(corona_test::mouse_at(200, 200, true));
    ASSERT_TRUE(rig.editor->IsRubberBandActive());
    EXPECT_EQ(cursor(200, 200, true), CursorId::BASIC);
    rig.editor->MouseRelease(corona_test::mouse_at(200, 200, false));

    // A part drag keeps the edit pointer wherever the pointer goes.
    rig.editor->ClearSelection();
    EXPECT_EQ(cursor(50, 50), CursorId::BASIC_EDIT2);
    rig.editor->MousePress(corona_test::mouse_at(49.5f, 49.5f, true));
    rig.editor->MouseMove(corona_test::mouse_at(330, 260, true));
    EXPECT_EQ(cursor(330, 260, true), CursorId::BASIC_EDIT2);
    rig.editor->MouseRelease(corona_test::mouse_at(330, 260, false));
    rig.editor->MousePress(corona_test::mouse_at(329.5f, 259.5f, true));
    rig.editor->MouseMove(corona_test::mouse_at(50, 50, true));
    rig.editor->MouseRelease(corona_test::mouse_at(50, 50, false));

    // The frame around fields 0 and 2.
    rig.editor->SetSelection({0, 2});
    BoundingBoxEditor* box = rig.editor->GetBoundingBoxEditor();
    ASSERT_NE(box, nullptr);
    ASSERT_GE(box->mHandles.size(), std::size_t(9));
    const auto handle = [&](int i) { return box->mHandles[std::size_t(i)]; };
    EXPECT_EQ(cursor(handle(0).x, handle(0).y), CursorId::ROTATE);
    const int edge5 = cursor(handle(5).x, handle(5).y), edge6 = cursor(handle(6).x, handle(6).y);
    EXPECT_TRUE(edge5 == CursorId::SCALE_VERT || edge5 == CursorId::SCALE_HORIZ) << edge5;
    EXPECT_TRUE(edge6 == CursorId::SCALE_VERT || edge6 == CursorId::SCALE_HORIZ) << edge6;
    EXPECT_NE(edge5, edge6);
    // The inside moves the fields, also over a field part (here field 0's mass handle).
    Coord2d<float> inside(-1, -1);
    for (float y = 40; y < 210 && inside.x < 0; y += 5)
        for (float x = 40; x < 210 && inside.x < 0; x += 5) {
            const Mouse m = corona_test::mouse_at(x, y, false);
            rig.editor->GetCursorShape(m);
            if (box->mHandleIndex == 10 && rig.editor->GetFieldPartAt(m).index < 0)
                inside = Coord2d<float>(x, y);
        }
    ASSERT_GE(inside.x, 0.0f);
    EXPECT_EQ(cursor(inside.x, inside.y), CursorId::MOVE);
    EXPECT_EQ(cursor(89.5f, 49.5f), CursorId::MOVE);
    // The corner modes of the keys: turn only with Control, scale only with Shift.
    rig.editor->SetModifierKey(1);
    EXPECT_EQ(cursor(handle(0).x, handle(0).y), CursorId::ROTATE_ALT);
    rig.editor->SetModifierKey(2);
    EXPECT_EQ(cursor(handle(0).x, handle(0).y), CursorId::SCALE_CROSS1);
    rig.editor->SetModifierKey(0);
    // A corner dragged keeps its cursor away from the frame.
    EXPECT_EQ(cursor(handle(3).x, handle(3).y), CursorId::ROTATE);
    rig.editor->MousePress(corona_test::mouse_at(handle(3).x, handle(3).y, true));
    EXPECT_EQ(cursor(handle(3).x + 60, handle(3).y + 40, true), CursorId::ROTATE);
    rig.editor->MouseRelease(corona_test::mouse_at(handle(3).x, handle(3).y, false));

    rig.editor->SetCropMode(true);
    EXPECT_EQ(cursor(50, 50), CursorId::CROSS);
    rig.editor->SetCropMode(false);
}
