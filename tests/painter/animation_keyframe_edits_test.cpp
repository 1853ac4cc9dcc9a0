// Keyframe edits of the fields as undo steps, and the keyframes read from an artwork's field record.
#include "actions/action_keyframes.h"
#include "actions/actions.h"
#include "core/parameter_types.h"
#include "model/animation/animated_field_set.h"
#include "model/animation/animation_manager.h"
#include "model/animation/field_keyframes_record.h"
#include "painter/keyframe_field_editor.h"

#include "support/animation_store_reset.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDomDocument>

#include <memory>
#include <thread>

namespace {

// The process-wide store, back at its defaults for each test and emptied afterwards.
struct FreshStore {
    // The store outlives every test in the process, so keys left behind by one test would show up
    // in the next. Each test declares this object first, which makes its destructor run last,
    // after the field sets, editors and actions that refer to the store.
    FreshStore() { Reset(); }
    ~FreshStore() { Reset(); }
    static void Reset() { test_support::reset_animation_store(); }
    AnimationManager& store = AnimationManager::Instance();
};

// Keys are looked up by parameter pointer, so this is the handle under which a field's position
// keys are found.
Parameter* pos_of(AnimatedFieldSet& set, int field)
{
    return set.GetFieldParameter(field, AnimatedFieldParameterIds::FIELD_POS);
}

// The caller owns the document and keeps it for as long as the element is read. The check is an
// EXPECT because ASSERT macros cannot be used in a function that returns a value.
QDomElement element_of(QDomDocument& doc, const QString& xml)
{
    EXPECT_TRUE(doc.setContent(xml));
    return doc.documentElement();
}

} // namespace

TEST(KeyframeFieldEditor, AddingKeysIsOneUndoStepPerCommand)
{
    FreshStore fresh;
    AnimatedFieldSet set;
    set.AddField({1, 2}, 3);
    set.AddField({4, 5}, 6);
    Actions actions;
    KeyframeFieldEditor editor;
    editor.SetSource(&set);
    editor.SetActions(&actions);

    // With allFields off only the selected field, index 1, is keyed; field 0 must stay without
    // keys.
    fresh.store.allFields = false;
    editor.SetSelectedFields({1});
    fresh.store.currentFrame = 10;
    editor.BeginKeyframeAction(nullptr);
    editor.AddKeyframes();
    editor.EndKeyframeAction(nullptr);
    EXPECT_EQ(fresh.store.AnimatedParameters().size(), 4) << "four parameters of the one selected field";
    EXPECT_TRUE(fresh.store.GetKeys(pos_of(set, 0)).isEmpty());
    ASSERT_TRUE(actions.CanUndo());

    // The selection is still field 1, but allFields overrides it. Field 1 gets a second key on its
    // four parameters and field 0 gets its first ones, so the count of animated parameters goes
    // from 4 to 8.
    fresh.store.allFields = true;
    fresh.store.currentFrame = 20;
    editor.BeginKeyframeAction(nullptr);
    editor.AddKeyframes();
    editor.EndKeyframeAction(nullptr);
    EXPECT_EQ(fresh.store.AnimatedParameters().size(), 8);

    // This takes back the frame 20 keys of both fields: field 0 drops out of the count, while
    // field 1 stays in it through its keys at frame 10.
    actions.Undo();
    EXPECT_EQ(fresh.store.AnimatedParameters().size(), 4);
    EXPECT_FALSE(fresh.store.GetKeyframe(pos_of(set, 1), 20));
    EXPECT_TRUE(fresh.store.GetKeyframe(pos_of(set, 1), 10));
    actions.Undo();
    EXPECT_TRUE(fresh.store.AnimatedParameters().isEmpty());
    EXPECT_FALSE(actions.CanUndo());
    // Only the first step is redone, so just the four keys of field 1 at frame 10 return, with the
    // position {4, 5} the field was added with.
    actions.Redo();
    EXPECT_EQ(fresh.store.GetKeyframe(pos_of(set, 1), 10)->values, (std::vector<float>{4, 5}));

    // Adding at a frame whose keys already hold these values changes nothing and records nothing.
    fresh.store.currentFrame = 10;
    fresh.store.allFields = false;
    editor.BeginKeyframeAction(nullptr);
    editor.AddKeyframes();
    editor.EndKeyframeAction(nullptr);
    actions.Undo();
    EXPECT_TRUE(fresh.store.AnimatedParameters().isEmpty())
        << "the undo took back the redone add, not a no-op";
}

TEST(KeyframeFieldEditor, RemovingAndMovingKeepManualHandlesThroughUndo)
{
    FreshStore fresh;
    AnimatedFieldSet set;
    set.AddField({0, 0}, 1);
    Parameter* pos = pos_of(set, 0);
    Keyframe manual(10, {1, 1});
    manual.manual_handles = true;
    manual.in_handles = {-5, -5};
    manual.out_handles = {7, 7};
    fresh.store.SetKeyframe(pos, manual, false);
    // This key stays put for the whole test, so the parameter remains animated while the key at 10
    // is removed and moved.
    fresh.store.SetKeyframe(pos, Keyframe(30, {3, 3}), false);
    // A copy by value, taken from the store after both keys are in, so it survives the removal and
    // shows the key exactly as the store held it.
    const Keyframe before = *fresh.store.GetKeyframe(pos, 10);

    Actions actions;
    auto remove = std::make_unique<ActionRemoveKeyframes>();
    // The key must be recorded while it is still in the store; after the removal there would be
    // nothing left to copy.
    remove->StoreKeyframe(pos, 10);
    remove->StoreKeyframe(pos, 11); // no key there: nothing recorded
    EXPECT_EQ(remove->EntryCount(), 1);
    fresh.store.RemoveKeyframe(pos, 10);
    actions.Add(std::move(remove));
    actions.Undo();
    ASSERT_TRUE(fresh.store.GetKeyframe(pos, 10));
    EXPECT_EQ(*fresh.store.GetKeyframe(pos, 10), before) << "handles placed by hand come back";

    // A move from 10 to 20: removal at the old frame, placing at the new.
    ActionRemoveKeyframes removal;
    removal.StoreKeyframe(pos, 10);
    ActionAddKeyframes add;
    // Before and after are recorded around the change. Nothing is at frame 20 yet, and that is the
    // state an undo has to restore there.
    add.StoreKeyframeBefore(pos, 20);
    fresh.store.RemoveKeyframe(pos, 10);
    Keyframe moved = before;
    moved.frame = 20;
    fresh.store.SetKeyframe(pos, moved, true);
    add.StoreKeyframeAfter(pos, 20);
    auto move = std::make_unique<ActionMoveKeyframes>();
    move->SetRemoveAction(removal);
    move->SetAddAction(add);
    actions.Add(std::move(move));
    actions.Undo();
    EXPECT_FALSE(fresh.store.GetKeyframe(pos, 20));
    EXPECT_EQ(*fresh.store.GetKeyframe(pos, 10), before);
    actions.Redo();
    EXPECT_FALSE(fresh.store.GetKeyframe(pos, 10));
    // Only the values are compared, since the saved copy still carries frame 10.
    EXPECT_EQ(fresh.store.GetKeyframe(pos, 20)->values, before.values);
}

// A field removed (or a new artwork loaded) while undo steps still name its parameters: scrubbing and
// undoing afterwards touch nothing freed.
TEST(KeyframeFieldEditor, UndoAndScrubAfterTheFieldIsGone)
{
    FreshStore fresh;
    // Declared outside the block so that the undo steps outlive the field set and the editor.
    Actions actions;
    {
        AnimatedFieldSet set;
        set.AddField({0, 0}, 1);
        KeyframeFieldEditor editor;
        editor.SetSource(&set);
        editor.SetActions(&actions);
        for (int f : {1, 50}) {
            fresh.store.currentFrame = f;
            editor.BeginKeyframeAction(nullptr);
            editor.AddKeyframes();
            editor.EndKeyframeAction(nullptr);
        }
        set.RemoveField(0);
        EXPECT_TRUE(fresh.store.AnimatedParameters().isEmpty()) << "removing a field takes its keys along";
        set.AddField({0, 0}, 1);
        fresh.store.currentFrame = 1;
        // This call stands outside a begin/end pair. Its keys belong to the new field, which goes
        // away with the set at the end of the block.
        editor.AddKeyframes();
    }
    // Visits frames 1, 8, 15 and so on to 57, and compares up to frame 60, so both keyed frames, 1
    // and 50, lie within the range.
    for (int f = 1; f <= 60; f += 7) {
        fresh.store.currentFrame = f;
        fresh.store.ApplyCurrentFrame();
        fresh.store.DiffersFromFrame(f + 3);
    }
    // One undo for each pass of the loop above; both steps name parameters of the removed field
    // and must not bring keys back.
    actions.Undo();
    actions.Undo();
    EXPECT_TRUE(fresh.store.AnimatedParameters().isEmpty());
}

TEST(FieldKeyframesRecord, HostileComponentCountsAreSkippedWithAMessage)
{
    FreshStore fresh;
    AnimatedFieldSet set;
    set.AddField({0, 0}, 1);
    Parameter* pos = pos_of(set, 0);
    Parameter* mass = set.GetFieldParameter(0, AnimatedFieldParameterIds::FIELD_MASS);
    // A key that is there before the read, to show that reading adds to the keys and does not
    // replace them.
    fresh.store.SetKeyframe(pos, Keyframe(5, {9, 9}), false);

    QDomDocument doc;
    // A position takes two values and a mass one. Of the six keys, the two at frame 10 fit. POS 20
    // is too short, POS 30 too long and MASS 20 empty, while the last POS key has the right count
    // but a frame number that is refused.
    const QDomElement keyframes = element_of(doc, R"(<keyframes>
        <param id='POS'>
          <keyframe id='10'><values><val>1</val><val>2</val></values></keyframe>
          <keyframe id='20'><values><val>1</val></values></keyframe>
          <keyframe id='30'><values><val>1</val><val>2</val><val>3</val></values></keyframe>
          <keyframe id='2000000000'><values><val>1</val><val>2</val></values></keyframe>
        </param>
        <param id='MASS'>
          <keyframe id='10'><values><val>4</val></values></keyframe>
          <keyframe id='20'><values></values></keyframe>
        </param>
      </keyframes>)");
    // The record names parameters by id only; the callback decides which field they belong to,
    // here field 0.
    const FieldKeyframesReport report = read_field_keyframes(
        keyframes, [&](AnimatedFieldParameterIds::Enum id) { return set.GetFieldParameter(0, id); });
    EXPECT_EQ(report.stored, 2);
    // An ASSERT, because the lines below index the list. The messages come in the order of the
    // keys in the record.
    ASSERT_EQ(report.errors.size(), 4) << report.errors.join("\n").toStdString();
    EXPECT_TRUE(report.errors[0].contains("frame 20 of POS has 1 values where 2 belong"))
        << report.errors[0].toStdString();
    EXPECT_TRUE(report.errors[1].contains("frame 30 of POS has 3 values")) << report.errors[1].toStdString();
    EXPECT_TRUE(report.errors[2].contains("2000000000")) << report.errors[2].toStdString();
    EXPECT_TRUE(report.errors[3].contains("frame 20 of MASS has 0 values where 1 belong"));
    // The key already there and the good keys of the file are all kept.
    EXPECT_EQ(fresh.store.GetKeys(pos).keys(), (QList<int>{5, 10}));
    EXPECT_EQ(fresh.store.GetKeys(mass).keys(), QList<int>{10});
    // Frame 20 is where the short POS key and the empty MASS key would sit had they been stored.
    fresh.store.currentFrame = 20;
    fresh.store.ApplyCurrentFrame(); // reads neighbours' handles: in bounds only with the checks
}

// The history undoes in the painter thread: the work is posted to the GUI thread and may run after the
// history has dropped the action. It carries its own copies, so the key comes back whole.
TEST(ActionRemoveKeyframes, AnUndoPostedFromAnotherThreadOutlivesTheAction)
{
    FreshStore fresh;
    AnimatedFieldSet set;
    set.AddField({0, 0}, 1);
    Parameter* pos = pos_of(set, 0);
    Keyframe key(12, {3.0f, 4.0f});
    key.manual_handles = true;
    key.in_handles = {1.0f, 1.0f};
    key.out_handles = {5.0f, 7.0f};
    ASSERT_TRUE(fresh.store.SetKeyframe(pos, key, false));
    auto action = std::make_unique<ActionRemoveKeyframes>();
    action->StoreKeyframe(pos, 12);
    fresh.store.RemoveKeyframe(pos, 12);
    ASSERT_TRUE(action->HasChanges());
    std::thread painterThread([&]() { action->Undo(); });
    // Joining first means the undo call has returned before the store is checked, so the key is
    // missing because the work is still waiting, not because the thread was slow.
    painterThread.join();
    EXPECT_FALSE(fresh.store.GetKeyframe(pos, 12)) << "nothing changes outside the GUI thread";
    // The action has to go before the events are processed; the other way round, the posted work
    // would run while the action still exists.
    action.reset();
    QCoreApplication::processEvents();
    const AnimationManager::KeyPtr back = fresh.store.GetKeyframe(pos, 12);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, key) << "the manual handles come back too";
}

// A key step recorded for frame -1, the current frame, undoes and redoes at the frame it was recorded at,
// also once the current frame has moved on.
TEST(ActionAddKeyframes, AStepRecordedForTheCurrentFrameActsAtThatFrame)
{
    FreshStore fresh;
    AnimatedFieldSet set;
    set.AddField({0, 0}, 1);
    Parameter* pos = pos_of(set, 0);
    fresh.store.currentFrame = 7;
    ActionAddKeyframes add;
    // Here -1 stands for frame 7, and the step must settle on that number now, not when it is
    // undone.
    add.StoreKeyframeBefore(pos, -1);
    fresh.store.AddKeyframe(pos);
    add.StoreKeyframeAfter(pos, -1);
    ASSERT_TRUE(add.HasChanges());
    // A step that looked up the current frame only on undo would now aim at 9 and leave the key at
    // 7 in place.
    fresh.store.currentFrame = 9;
    add.Undo();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fresh.store.GetKeyframe(pos, 7));
    add.Redo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fresh.store.GetKeyframe(pos, 7));
    EXPECT_FALSE(fresh.store.GetKeyframe(pos, 9));
}
