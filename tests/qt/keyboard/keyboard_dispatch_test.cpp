// Key dispatch of the shortcut manager: offers, the held action, hold actions, cancels and pseudo keys.
#include "qt/keyboard/keyboard_action_manager.h"

#include "keyboard_test_support.h"

#include <QKeyEvent>
#include <QTabletEvent>
#include <QTouchEvent>

#include <gtest/gtest.h>

namespace {

// Records what the handlers of the actions do, as "press:<id>", "release:<id>", "cancel:<id>".
class DispatchTest : public ::testing::Test {
protected:
    // The factory has to be in place before Init, so that the actions the manager sets up get the
    // logging handlers instead of the real ones.
    void SetUp() override
    {
        keyboard_test::clear_keyboard_state();
        previous = KeyboardAction::SetHandlerFactory(
            [this](KeyboardAction& action, KeyboardAction::Id, ToolId::Enum) {
                // The id is copied into the handlers, which run long after this factory call has
                // ended.
                const std::string id = action.GetId().toStdString();
                action.SetPressHandler([this, id] { log.push_back("press:" + id); });
                action.SetReleaseHandler([this, id] { log.push_back("release:" + id); });
                // Only actions with the brush resize behaviour get a cancel handler. For the
                // others a cancel therefore appears in the log as a plain release.
                if (action.GetBehaviour() == KeyboardAction::BRUSH_RESIZE)
                    action.SetCancelHandler([this, id] { log.push_back("cancel:" + id); });
            });
        manager.Init(nullptr, menus.bar.get());
    }
    void TearDown() override
    {
        // The factory captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        KeyboardAction::SetHandlerFactory(previous);
        keyboard_test::clear_keyboard_state();
    }

    // The result says whether the manager took the key, not whether an action is now held.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        return manager.KeyPress(&event);
    }
    bool release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyRelease, key, modifiers, QString(), repeat);
        return manager.KeyRelease(&event);
    }
    std::string held() const
    {
        auto action = manager.GetHeldAction();
        return action ? action->GetId().toStdString() : std::string();
    }

    // Members are destroyed in reverse order, so the manager goes before the menus whose commands
    // it is connected to.
    keyboard_test::MenuBar menus;
    KeyboardActionManager manager;
    std::vector<std::string> log;
    KeyboardAction::HandlerFactory previous;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(DispatchTest, SpacePanEndsOnReleaseAlsoAfterAnotherKeyWasTapped)
{
    ASSERT_TRUE(press(Qt::Key_Space));
    EXPECT_EQ(held(), "move_canvas");
    EXPECT_FALSE(press(Qt::Key_Space, Qt::NoModifier, true)) << "the pan takes no auto-repeats";
    // Tapping S makes select_smudge the held action, but the pan stays pressed beside it. Its end
    // therefore cannot depend on it still being the held action when Space comes up.
    ASSERT_TRUE(press(Qt::Key_S));
    EXPECT_EQ(held(), "select_smudge");
    EXPECT_TRUE(release(Qt::Key_S));
    EXPECT_TRUE(manager.GetAction("move_canvas")->IsPressed());
    EXPECT_TRUE(release(Qt::Key_Space));
    EXPECT_FALSE(manager.GetAction("move_canvas")->IsPressed());
    EXPECT_EQ(log, (Log{"press:move_canvas", "press:select_smudge", "release:select_smudge",
                        "release:move_canvas"}));
    // The pan has already ended, so a second release finds nothing to end and is not taken.
    EXPECT_FALSE(release(Qt::Key_Space));
}

TEST_F(DispatchTest, ModifierCombinationCancelsTheModifierHold)
{
    ASSERT_TRUE(press(Qt::Key_Control, Qt::ControlModifier));
    EXPECT_EQ(held(), "brush_resize");
    // Ctrl alone has already started the brush resize. Once the bracket turns it into a
    // combination, the resize is cancelled before the new action starts, which gives cancel,
    // release and then press in the log.
    ASSERT_TRUE(press(Qt::Key_BracketLeft, Qt::ControlModifier));
    EXPECT_EQ(held(), "move_layers_up");
    EXPECT_TRUE(press(Qt::Key_BracketLeft, Qt::ControlModifier, true)) << "moving layers repeats";
    EXPECT_TRUE(release(Qt::Key_BracketLeft, Qt::ControlModifier));
    // The cancel already made the resize idle, so letting go of Ctrl afterwards runs no handler a
    // second time.
    EXPECT_FALSE(release(Qt::Key_Control));
    EXPECT_EQ(log, (Log{"press:brush_resize", "cancel:brush_resize", "release:brush_resize",
                        "press:move_layers_up", "press:move_layers_up", "release:move_layers_up"}));
}

TEST_F(DispatchTest, KeypadKeysDoNotCancelAHold)
{
    ASSERT_TRUE(press(Qt::Key_Space));
    // Whether the keypad key itself is taken does not matter here; only the pan has to survive it.
    press(Qt::Key_5, Qt::KeypadModifier);
    EXPECT_TRUE(manager.GetAction("move_canvas")->IsPressed());
    EXPECT_TRUE(release(Qt::Key_Space));
}

TEST_F(DispatchTest, ReleasingAModifierEndsACombination)
{
    ASSERT_TRUE(press(Qt::Key_BracketRight, Qt::AltModifier));
    EXPECT_EQ(held(), "select_next_layer");
    // Alt is part of the binding, so letting it go is enough, even with the bracket still down.
    // The bracket's own release then finds nothing left to end.
    EXPECT_TRUE(release(Qt::Key_Alt));
    EXPECT_TRUE(held().empty());
    EXPECT_FALSE(release(Qt::Key_BracketRight));
}

TEST_F(DispatchTest, UnboundKeysAreNotTakenAndKeepTheHeldAction)
{
    ASSERT_TRUE(press(Qt::Key_R));
    // A key without a binding is refused and leaves the running action alone.
    EXPECT_FALSE(press(Qt::Key_F11));
    EXPECT_EQ(held(), "rotate");
    EXPECT_FALSE(release(Qt::Key_F11));
    // The held key and the held action are tracked apart: releasing F11 clears the first, while
    // rotate goes on until R is released.
    EXPECT_EQ(manager.GetHeldKeyEvent(), nullptr) << "any release ends the held key";
    EXPECT_TRUE(release(Qt::Key_R));
}

TEST_F(DispatchTest, FocusLossCancelsEveryPressedAction)
{
    ASSERT_TRUE(press(Qt::Key_Space));
    ASSERT_TRUE(press(Qt::Key_X));
    // Both actions are still pressed and both have to end, the latest one first. The log shows
    // only releases because neither of them has a cancel handler in this fixture.
    manager.ReleaseHeldAction();
    EXPECT_FALSE(manager.GetAction("move_canvas")->IsPressed());
    EXPECT_FALSE(manager.GetAction("mix_mode")->IsPressed());
    EXPECT_EQ(log, (Log{"press:move_canvas", "press:mix_mode", "release:mix_mode", "release:move_canvas"}));
    EXPECT_FALSE(release(Qt::Key_Space));
}

TEST_F(DispatchTest, TriggeredMenuCommandCancelsTheHeldAction)
{
    ASSERT_TRUE(press(Qt::Key_Space));
    // Any command in the menus ends the hold when triggered, even though no key was released.
    menus.find("menuFile_publish_prefs")->trigger(); // not a listed action, still connected
    EXPECT_FALSE(manager.GetAction("move_canvas")->IsPressed());
    EXPECT_TRUE(held().empty());
}

TEST_F(DispatchTest, TouchAndEraserArePseudoKeys)
{
    QTouchEvent touch(QEvent::TouchBegin);
    // A touch acts like a key going down and starts the action bound to touch alone; the matching
    // release ends it.
    manager.PressPseudoKey(&touch, nullptr);
    EXPECT_EQ(held(), "hold_blend");
    manager.ReleasePseudoKey(&touch, nullptr);
    EXPECT_TRUE(held().empty());

    QTabletEvent tip(QEvent::TabletPress, QPointF(), QPointF(), QTabletEvent::Stylus, QTabletEvent::Pen, 0.5,
                     0, 0, 0, 0, 0, Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton);
    manager.PressPseudoKey(nullptr, &tip);
    EXPECT_TRUE(held().empty()) << "the pen tip is no pseudo key";
    QTabletEvent eraser(QEvent::TabletPress, QPointF(), QPointF(), QTabletEvent::Stylus, QTabletEvent::Eraser,
                        0.5, 0, 0, 0, 0, 0, Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton);
    // Both events are passed at once. If the touch won, hold_blend would start instead of
    // hold_eraser.
    manager.PressPseudoKey(&touch, &eraser);
    EXPECT_EQ(held(), "hold_eraser") << "the tablet event decides";
    manager.ReleasePseudoKey(nullptr, &eraser);
    EXPECT_EQ(log,
              (Log{"press:hold_blend", "release:hold_blend", "press:hold_eraser", "release:hold_eraser"}));

    // A touch while Space is held needs an action bound to Space plus Touch; there is none.
    log.clear();
    ASSERT_TRUE(press(Qt::Key_Space));
    manager.PressPseudoKey(&touch, nullptr);
    EXPECT_EQ(held(), "move_canvas");
    EXPECT_EQ(log, (Log{"press:move_canvas"}));
    EXPECT_TRUE(release(Qt::Key_Space));
}

TEST_F(DispatchTest, PseudoKeyWithAHeldKeyTakesTheCombinedBinding)
{
    auto alt = manager.GetAction("hold_alt");
    // Gives hold_alt a key and a pseudo key together, which makes Alt alone insufficient to start
    // it.
    alt->SetShortcut("Alt", true);
    alt->SetPseudoKey(KeyboardActionInterface::PseudoKey::TOUCH);
    // The key is refused, yet the manager still remembers that it is down. The touch below needs
    // that to match Alt plus Touch.
    EXPECT_FALSE(press(Qt::Key_Alt, Qt::AltModifier)) << "nothing else is bound to Alt alone now";
    EXPECT_EQ(held(), "");
    QTouchEvent touch(QEvent::TouchBegin);
    manager.PressPseudoKey(&touch, nullptr);
    EXPECT_EQ(held(), "hold_alt");
    // Ending the touch ends the action although Alt is still held, since half of the binding is
    // gone.
    manager.ReleasePseudoKey(&touch, nullptr);
    EXPECT_FALSE(alt->IsPressed());
}
