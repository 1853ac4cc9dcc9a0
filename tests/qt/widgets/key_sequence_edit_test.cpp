/*
 * Feeds synthetic key events to a KeySequenceEdit and runs short animations through an
 * AnimationFader, checking the visible state after each step. A capture builds up over presses and
 * is reported by one keySequenceChanged, sent on the release or by a timer if the key stays down.
 * The fader tests follow one widget from shown through fading and holding to hidden. Those steps
 * need a running event loop, so the tests wait for states instead of reading them at once.
 */
#include "qt/widgets/fader.h"
#include "qt/widgets/key_sequence_edit.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

void press(QWidget* w, int key, Qt::KeyboardModifiers mods)
{
    // sendEvent delivers the event before it returns and does not take ownership, so the event can
    // live on the stack and the caller can check the widget straight away.
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}

void release(QWidget* w, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(KeySequenceEdit, CapturesCombinationsInAFixedOrder)
{
    KeySequenceEdit edit;
    EXPECT_EQ(edit.placeholderText(), QStringLiteral("Press shortcut"));
    EXPECT_TRUE(edit.GetKeySequence().isEmpty());
    QSignalSpy changed(&edit, &KeySequenceEdit::keySequenceChanged);

    press(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl"));
    EXPECT_EQ(edit.GetKeySequence(), QStringLiteral("Ctrl"));
    // The second modifier clears the shown text but not the stored sequence, so text() and
    // GetKeySequence() differ until S arrives.
    press(&edit, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_EQ(edit.GetKeySequence(), QStringLiteral("Ctrl")); // a second modifier keeps what was stored
    press(&edit, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(edit.GetKeySequence(), QStringLiteral("Ctrl+Shift+S"));
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl+Shift+S"));
    release(&edit, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(changed.count(), 1);
    // Releasing S already ended the capture, so the modifier coming up afterwards must not report
    // it a second time.
    release(&edit, Qt::Key_Control, Qt::ShiftModifier);
    EXPECT_EQ(changed.count(), 1);

    // The modifiers are flags in a set and carry no order; "Ctrl" before "Alt" is the widget's own
    // fixed order.
    press(&edit, Qt::Key_F1, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(edit.GetKeySequence(), QStringLiteral("Ctrl+Alt+F1"));
    release(&edit, Qt::Key_F1, Qt::AltModifier | Qt::ControlModifier);

    // The Super key as X11 delivers it (no modifier on its press) counts as the Meta modifier.
    press(&edit, Qt::Key_Super_L, Qt::NoModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Win"));
    press(&edit, Qt::Key_E, Qt::MetaModifier);
    EXPECT_EQ(edit.GetKeySequence(), QStringLiteral("Win+E"));
    EXPECT_EQ(normalise_key(Qt::Key_Super_R, Qt::NoModifier).modifiers,
              Qt::KeyboardModifiers(Qt::MetaModifier));

    // Drops the signals of the captures above, so the zero below speaks for SetKeySequence alone:
    // setting a value from code is silent.
    changed.clear();
    edit.SetKeySequence(QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(edit.GetKeySequence(), QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(changed.count(), 0);
}

TEST(KeySequenceEdit, AModifierPressedAloneEndsTheCaptureWithItsName)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods; // as the platform reports them on the press
        const char* expected;
    };
    // Control appears with and without its own modifier flag, because platforms differ in what a
    // press reports; both must give "Ctrl".
    const Case cases[] = {
        {Qt::Key_Control, Qt::ControlModifier, "Ctrl"}, {Qt::Key_Control, Qt::NoModifier, "Ctrl"},
        {Qt::Key_Shift, Qt::ShiftModifier, "Shift"},    {Qt::Key_Alt, Qt::AltModifier, "Alt"},
        {Qt::Key_Meta, Qt::MetaModifier, "Win"},        {Qt::Key_Super_L, Qt::NoModifier, "Win"},
    };
    for (const Case& c : cases) {
        KeySequenceEdit edit;
        QSignalSpy changed(&edit, &KeySequenceEdit::keySequenceChanged);
        press(&edit, c.key, c.mods);
        // The release carries no modifier, so the name has to come from what the press stored.
        release(&edit, c.key, Qt::NoModifier);
        EXPECT_EQ(edit.GetKeySequence(), QString::fromLatin1(c.expected)) << c.expected;
        EXPECT_EQ(changed.count(), 1) << c.expected;
    }
}

TEST(KeySequenceEdit, AHeldKeyEndsByTheTimerOnce)
{
    KeySequenceEdit edit;
    QSignalSpy changed(&edit, &KeySequenceEdit::keySequenceChanged);
    // Escape is captured like another key and does not cancel the input.
    press(&edit, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(edit.GetKeySequence(), QStringLiteral("Esc"));
    EXPECT_TRUE(edit.GetTimer()->isActive());
    EXPECT_EQ(edit.GetTimer()->interval(), 2000);
    edit.GetTimer()->start(10); // the same path as the two seconds, without the wait
    // wait() returns as soon as the signal comes; the minute is an upper bound for slow machines.
    EXPECT_TRUE(changed.wait(60000));
    // The timer has ended the capture, so this late release must leave the count at 1.
    release(&edit, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(changed.count(), 1);
}

TEST(AnimationFader, FlashFadesInHoldsFadesOutAndHides)
{
    QWidget sign;
    sign.hide();
    AnimationFader fader(&sign, 20, 20, 20);
    // The widget had no effect before, so this one was installed by the fader's constructor; the
    // assert guards the dereferences below.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(sign.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    effect->setOpacity(0);
    fader.Flash(0, 1);
    EXPECT_TRUE(sign.isVisible() || !sign.isHidden());
    EXPECT_TRUE(test_support::wait_until([&] { return fader.GetHoldTimer().isActive(); }));
    EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
    // A second flash while holding starts over from 0.
    fader.Flash(0, 1);
    EXPECT_FALSE(fader.GetHoldTimer().isActive());
    EXPECT_EQ(fader.GetFadeIn()->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(test_support::wait_until([&] { return sign.isHidden(); }));
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);

    QWidget wet;
    AnimationFader simple(&wet, 10, 10, 0);
    simple.Fade(0, 1);
    EXPECT_FALSE(wet.isHidden());
    EXPECT_TRUE(
        test_support::wait_until([&] { return simple.GetFadeIn()->state() == QAbstractAnimation::Stopped; }));
    // Runs the event loop long enough for a pending hold timeout to fire, which would hide the
    // widget if it acted without a flash.
    QTest::qWait(20);
    EXPECT_FALSE(wet.isHidden()); // no flash ran: the hold ends in nothing
    // Fading down to 0 hides the widget at its end, just as fading up from 0 showed it above.
    simple.Fade(1, 0);
    EXPECT_TRUE(test_support::wait_until([&] { return wet.isHidden(); }));
}
