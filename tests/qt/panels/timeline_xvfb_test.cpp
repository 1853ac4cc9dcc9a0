// The timeline dock on a real display, driven by the pointer and the keyboard as a user drives it: scrub
// the ruler, select a keyframe, drag it, copy and paste it, each edit one undo step; then the fields go
// away and the ruler is scrubbed again. A screenshot of the dock goes to test-output/.
#include "timeline_test_support.h"

#include "support/message_recorder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimeLine>

using timeline_test::Rig;

namespace {

// The point of the ruler over a frame, in its upper (time) or lower (keyframe) half.
QPoint at_frame(const TimelineWidget* widget, int frame, bool lower)
{
    const AnimationManager& store = AnimationManager::Instance();
    const QWidget* ruler = widget->GetRuler();
    const double p = double(ruler->width()) / double(store.max - store.min + 1);
    const int x = int((frame - store.min + 0.5) * p);
    return QPoint(x, lower ? ruler->height() * 3 / 4 : ruler->height() / 4);
}

// A move with the left button held, as the window system delivers it.
void drag_to(QWidget* ruler, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, ruler->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(ruler, &move);
}

struct Shown : Rig {
    Shown()
    {
        dock->resize(900, 120);
        dock->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dock.get(), 60000));
    }
    QWidget* ruler() const { return widget()->GetRuler(); }
    int undoSteps()
    {
        int n = 0;
        while (painter.actions.CanUndo()) {
            painter.actions.Undo();
            ++n;
        }
        return n;
    }
};

} // namespace

TEST(TimelineXvfb, ScrubSelectDragAndCopyKeyframesEachOneUndoStep)
{
    Shown rig;
    AnimationManager& store = rig.store();
    rig.AddKeysAt(10);
    rig.AddKeysAt(20);
    ASSERT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{10, 20}));

    // Scrub in the time half: the current frame follows the pointer and the fields follow the curve.
    QTest::mousePress(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 30, false));
    drag_to(rig.ruler(), at_frame(rig.widget(), 15, false));
    QTest::mouseRelease(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 15, false));
    EXPECT_EQ(store.currentFrame, 15);
    EXPECT_TRUE(rig.widget()->GetSelectedFrames().empty());

    // A click in the keyframe half selects the keys at that frame.
    QTest::mouseClick(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 10, true));
    EXPECT_EQ(rig.widget()->GetSelectedFrames(), std::set<int>{10});
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{10, 20})) << "selecting moves nothing";

    // Drag the selected keys from 10 to 15: one undo step.
    const int before = rig.painter.actions.CanUndo() ? 1 : 0;
    ASSERT_EQ(before, 1);
    QTest::mousePress(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 10, true));
    drag_to(rig.ruler(), at_frame(rig.widget(), 12, true));
    drag_to(rig.ruler(), at_frame(rig.widget(), 15, true));
    QTest::mouseRelease(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 15, true));
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{15, 20}));
    EXPECT_EQ(store.GetKeys(rig.pos(1)).keys(), (QList<int>{15, 20}));
    EXPECT_EQ(store.GetKeys(rig.fields.GetFieldParameter(0, AnimatedFieldParameterIds::FIELD_MASS)).keys(),
              (QList<int>{15, 20}));
    EXPECT_EQ(rig.widget()->GetSelectedFrames(), std::set<int>{15});
    QTest::qWait(50);
    rig.dock->grab().save(test_support::output_dir() + "/timeline_dragged_keyframes.png");

    // Dragging back and forth to the press frame records nothing.
    QTest::mousePress(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 15, true));
    QTest::mouseRelease(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 15, true));

    rig.painter.actions.Undo();
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{10, 20})) << "the drag undoes as one step";
    rig.painter.actions.Redo();
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{15, 20}));

    // Copy the keys at 20 with the keyboard and paste them at frame 40.
    QTest::mouseClick(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 20, true));
    ASSERT_EQ(rig.widget()->GetSelectedFrames(), std::set<int>{20});
    rig.ruler()->setFocus();
    QTest::keySequence(rig.ruler(), QKeySequence::Copy);
    EXPECT_EQ(rig.widget()->GetClipboard().size(), 8u) << "four keys of each field";
    store.SetCurrentFrame(40);
    QTest::keySequence(rig.ruler(), QKeySequence::Paste);
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{15, 20, 40}));
    EXPECT_EQ(*store.GetKeyframe(rig.pos(1), 40) == *store.GetKeyframe(rig.pos(1), 20), false)
        << "the pasted key is at its own frame";
    EXPECT_EQ(store.GetKeyframe(rig.pos(1), 40)->values, store.GetKeyframe(rig.pos(1), 20)->values);
    EXPECT_TRUE(rig.widget()->GetClipboard().empty()) << "a paste takes the clipboard";
    QTest::qWait(50);
    rig.dock->grab().save(test_support::output_dir() + "/timeline_pasted_keyframes.png");

    // Keys added at 10 and 20, the drag, the paste: four steps, and undoing them all empties the store.
    EXPECT_EQ(rig.undoSteps(), 4);
    EXPECT_TRUE(store.AnimatedParameters().isEmpty());
}

TEST(TimelineXvfb, ScrubbingAfterTheFieldsAreGoneTouchesNothingFreed)
{
    Shown rig;
    AnimationManager& store = rig.store();
    rig.AddKeysAt(10);
    rig.AddKeysAt(60);
    QTest::mouseClick(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 60, true));
    rig.fields.RemoveField(1);
    rig.fields.RemoveField(0);
    // A new artwork's fields, born where the old ones may have been.
    rig.fields.AddField({1, 1}, 1);
    EXPECT_TRUE(store.GetKeys(rig.pos(0)).isEmpty());
    QTest::mousePress(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 5, false));
    for (int f = 5; f <= 80; f += 5)
        drag_to(rig.ruler(), at_frame(rig.widget(), f, false));
    QTest::mouseRelease(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 80, false));
    EXPECT_EQ(store.currentFrame, 80);
    // The undo steps of the removed fields' keys find nothing to touch.
    while (rig.painter.actions.CanUndo())
        rig.painter.actions.Undo();
    EXPECT_TRUE(store.AnimatedParameters().isEmpty());
    // A click where no key stands selects the empty cell as a range, with nothing to drag.
    QTest::mouseClick(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 60, true));
    EXPECT_EQ(rig.widget()->GetSelectedFrames(), std::set<int>{60});
    EXPECT_TRUE(store.AnimatedParameters().isEmpty());
}

// Remove Keys with the current frame on a key and no key chosen on the ruler: the keys stay and the
// status line asks for a choice; chosen by a click, the key goes, as one undo step.
TEST(TimelineXvfb, RemoveKeysWithoutAChosenKeySaysSoAndRemovesTheChosenOne)
{
    Shown rig;
    AnimationManager& store = rig.store();
    rig.AddKeysAt(10);
    rig.AddKeysAt(20);
    QTest::mouseClick(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 20, false));
    ASSERT_EQ(store.currentFrame, 20);
    auto* remove = rig.dock->findChild<QPushButton*>("buttonRemoveKeyframe");
    ASSERT_NE(remove, nullptr);
    {
        test_support::MessageRecorder messages;
        QTest::mouseClick(remove, Qt::LeftButton);
        ASSERT_TRUE(test_support::wait_until([&] { return !messages.messages.isEmpty(); }))
            << "Remove Keys said nothing";
        EXPECT_EQ(messages.messages, QStringList{"Please select keyframes to remove."});
    }
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{10, 20}));
    QTest::mouseClick(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 20, true));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{10}));
    rig.painter.actions.Undo();
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{10, 20}));
}

// A long press held still offers the paste menu wherever the ruler is pressed: in the time half, on a
// key and on an empty frame of the keys' half. A press that moves on draws a band there and offers none.
TEST(TimelineXvfb, ALongPressOffersThePasteMenuInBothHalvesOfTheRuler)
{
    Shown rig;
    AnimationManager& store = rig.store();
    rig.AddKeysAt(10);
    rig.AddKeysAt(20);
    QTest::mouseClick(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 10, true));
    rig.ruler()->setFocus();
    QTest::keySequence(rig.ruler(), QKeySequence::Copy);
    ASSERT_FALSE(rig.widget()->GetClipboard().empty());
    struct Press {
        const char* where;
        int frame;
        bool lower;
    };
    for (const Press& press : {Press{"the time half", 30, false}, Press{"a key", 20, true},
                               Press{"an empty frame of the keys' half", 40, true}}) {
        SCOPED_TRACE(press.where);
        rig.opened.clear();
        const QPoint at = at_frame(rig.widget(), press.frame, press.lower);
        QTest::mousePress(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(test_support::wait_until([&] { return !rig.opened.empty(); }, 10000))
            << "no menu opened on the long press";
        QTest::mouseRelease(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(rig.opened.size(), 1u);
        EXPECT_EQ(rig.opened.front(), rig.widget()->GetPasteMenu());
        EXPECT_EQ(store.currentFrame, press.frame) << "the paste lands on the pressed frame";
    }
    // The band drawn from an empty frame: no menu.
    rig.opened.clear();
    QTest::mousePress(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 40, true));
    drag_to(rig.ruler(), at_frame(rig.widget(), 45, true));
    QTest::qWait(800);
    QTest::mouseRelease(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 45, true));
    EXPECT_TRUE(rig.opened.empty());
    // The paste menu's Paste from the empty frame: the copied keys land there.
    QTest::mouseClick(rig.ruler(), Qt::LeftButton, Qt::NoModifier, at_frame(rig.widget(), 40, false));
    rig.widget()->GetPasteMenu()->actions().front()->trigger();
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{10, 20, 40}));
}
