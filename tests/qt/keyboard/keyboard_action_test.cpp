// Keyboard actions: key texts, shortcut forms, the press/release/cancel protocol and menu mirrors.
#include "qt/keyboard/keyboard_action.h"

#include <QAction>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// The key text is left empty, so whatever reads the event has to work from the key code and
// modifiers. The last argument marks a repeat sent while the key stays down.
QKeyEvent press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
{
    return QKeyEvent(QEvent::KeyPress, key, modifiers, QString(), repeat);
}

QKeyEvent release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
{
    return QKeyEvent(QEvent::KeyRelease, key, modifiers, QString(), repeat);
}

// The counters alone cannot show the sequence, so each handler also adds its letter to order.
struct Counts {
    int press = 0;
    int release = 0;
    int cancel = 0;
    std::string order;
};

// The handlers keep a reference to counts, so the caller must declare counts before the action and
// keep it alive as long as the action can run.
std::shared_ptr<KeyboardAction> counted_action(Counts& counts, const QString& shortcut,
                                               bool autoRepeat = false, int pseudoKey = 0)
{
    auto action =
        std::make_shared<KeyboardAction>(nullptr, "test", "Test", shortcut, KeyboardAction::HOLD_TOOL,
                                         ToolId::NONE, true, pseudoKey, autoRepeat);
    action->SetPressHandler([&counts] {
        ++counts.press;
        counts.order += "p";
    });
    action->SetReleaseHandler([&counts] {
        ++counts.release;
        counts.order += "r";
    });
    action->SetCancelHandler([&counts] {
        ++counts.cancel;
        counts.order += "c";
    });
    return action;
}

} // namespace

TEST(KeyEventText, NamesKeysAsShortcutsStoreThem)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    };
    // A modifier's own press may arrive with or without its flag set, and both must give the plain
    // name, not "Ctrl+Ctrl". The keypad flag is dropped, so a keypad 0 equals the one in the main
    // row. An unknown key gives an empty text.
    const Case cases[] = {
        {Qt::Key_Control, Qt::ControlModifier, "Ctrl"},
        {Qt::Key_Control, Qt::NoModifier, "Ctrl"},
        {Qt::Key_Shift, Qt::ShiftModifier, "Shift"},
        {Qt::Key_Alt, Qt::AltModifier, "Alt"},
        {Qt::Key_Super_L, Qt::NoModifier, "Meta"},
        {Qt::Key_Meta, Qt::MetaModifier, "Meta"},
        {Qt::Key_BracketLeft, Qt::ControlModifier, "Ctrl+["},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+S"},
        {Qt::Key_Space, Qt::NoModifier, "Space"},
        {Qt::Key_0, Qt::KeypadModifier, "0"},
        {Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
        {Qt::Key_unknown, Qt::NoModifier, ""},
    };
    for (const Case& c : cases) {
        const QKeyEvent event = press(c.key, c.modifiers);
        EXPECT_EQ(key_event_text(event).toStdString(), c.text) << "key " << c.key;
    }
    // Ctrl pressed while Shift is held is no lone Ctrl.
    EXPECT_NE(key_event_text(press(Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier)), "Ctrl");
}

TEST(KeyboardActionInterface, StoredShownAndCombinedForms)
{
    KeyboardAction action(nullptr, "a", "A", "", KeyboardAction::FLIP, ToolId::NONE, false, 0, false);
    // False marks the text as the shown form. It is converted for storage, so "Win+A" is kept as
    // "Meta+A" and turned back when the shown form is asked for. The default binding is separate
    // and stays empty.
    action.SetShortcut("Win+A", false);
    EXPECT_EQ(action.GetShortcut(true, false), "Meta+A");
    EXPECT_EQ(action.GetShortcut(false, false), "Win+A");
    EXPECT_EQ(action.GetDefaultShortcut(false), "");
    // True marks the stored form, so here the conversion shows up on reading instead.
    action.SetDefaultShortcut("Meta+B", true);
    EXPECT_EQ(action.GetDefaultShortcut(false), "Win+B");
    EXPECT_EQ(action.GetShortcutHint(), "(Win+A)");

    EXPECT_EQ(KeyboardActionInterface::CombinedForm("", KeyboardActionInterface::PseudoKey::TOUCH), "Touch");
    EXPECT_EQ(KeyboardActionInterface::CombinedForm("Alt", KeyboardActionInterface::PseudoKey::TOUCH),
              "Alt+Touch");
    // The plus sign is both a key and the separator: "++Touch" is the plus key, a separator and
    // Touch.
    EXPECT_EQ(KeyboardActionInterface::CombinedForm("+", KeyboardActionInterface::PseudoKey::TOUCH),
              "++Touch");
    EXPECT_EQ(KeyboardActionInterface::CombinedForm("+", KeyboardActionInterface::PseudoKey::NONE), "+");

    struct Split {
        const char* combined;
        const char* keys;
        int pseudoKey;
    };
    // Splitting undoes the combining. Only a trailing pseudo key name is taken off, so a lone "+"
    // or the "+" inside "Ctrl+[" must not be mistaken for a separator before one.
    const Split splits[] = {{"Touch", "", 1},    {"Eraser", "", 2}, {"Ctrl+Touch", "Ctrl", 1},
                            {"++Touch", "+", 1}, {"+", "+", 0},     {"Ctrl+[", "Ctrl+[", 0}};
    for (const Split& s : splits) {
        // Starts at a value no row expects, so a call that left the output untouched when there is
        // no pseudo key would fail.
        int pseudoKey = -1;
        EXPECT_EQ(KeyboardActionInterface::SplitPseudoKey(s.combined, &pseudoKey).toStdString(), s.keys);
        EXPECT_EQ(pseudoKey, s.pseudoKey) << s.combined;
    }

    // An action bound to touch alone shows "Touch" when the pseudo key is asked for, yet its hint
    // stays empty because it has no key.
    KeyboardAction touch(nullptr, "t", "T", "", KeyboardAction::FLIP, ToolId::NONE, true, 1, false);
    EXPECT_EQ(touch.GetShortcut(false, true), "Touch");
    EXPECT_EQ(touch.GetShortcutHint(), "");
}

TEST(KeyboardAction, MatchesExactlyWithItsPseudoKey)
{
    // The match is exact: a binding to Ctrl does not accept Ctrl with Shift also down. Otherwise a
    // modifier hold would start in the middle of a longer combination.
    KeyboardAction ctrl(nullptr, "r", "R", "Ctrl", KeyboardAction::BRUSH_RESIZE, ToolId::NONE, true, 0,
                        false);
    const QKeyEvent lone = press(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(ctrl.Matches(&lone, 0));
    const QKeyEvent ctrlShift = press(Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(ctrl.Matches(&ctrlShift, 0));

    // The comparison is case sensitive and the text given to the constructor is used as it stands,
    // so "ctrl+[" does not equal the "Ctrl+[" made from the event.
    KeyboardAction lower(nullptr, "l", "L", "ctrl+[", KeyboardAction::FLIP, ToolId::NONE, false, 0, false);
    const QKeyEvent ctrlBracket = press(Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_FALSE(lower.Matches(&ctrlBracket, 0));

    KeyboardAction zero(nullptr, "z", "Z", "0", KeyboardAction::FLIP, ToolId::NONE, false, 0, false);
    const QKeyEvent keypadZero = press(Qt::Key_0, Qt::KeypadModifier);
    EXPECT_TRUE(zero.Matches(&keypadZero, 0));

    // Bound to a key plus Touch: the key alone does not take it, the touch with the key held does.
    KeyboardAction altTouch(nullptr, "a", "A", "Alt", KeyboardAction::HOLD_TOOL, ToolId::NONE, true, 1,
                            false);
    const QKeyEvent alt = press(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(altTouch.Matches(&alt, 0));
    EXPECT_TRUE(altTouch.Matches(&alt, 1));
    // A null event means that no key is held. The touch alone is then not enough for a binding
    // that also wants Alt.
    EXPECT_FALSE(altTouch.Matches(nullptr, 1));

    // With no key in the binding, the pseudo key decides alone: 1 matches and 0 does not.
    KeyboardAction touch(nullptr, "t", "T", "", KeyboardAction::HOLD_TOOL, ToolId::NONE, true, 1, false);
    EXPECT_TRUE(touch.Matches(nullptr, 1));
    EXPECT_FALSE(touch.Matches(nullptr, 0));
}

// Walks one action through idle, pressed and idle again. The order string grows with each handler,
// so every check also proves that the calls before it ran nothing extra.
TEST(KeyboardAction, PressReleaseCancelProtocol)
{
    Counts counts;
    auto action = counted_action(counts, "Space");
    QKeyEvent down = press(Qt::Key_Space);
    ASSERT_TRUE(action->OnKeyPress(&down, 0));
    EXPECT_TRUE(action->IsPressed());
    QKeyEvent repeat = press(Qt::Key_Space, Qt::NoModifier, true);
    EXPECT_FALSE(action->OnKeyPress(&repeat, 0)) << "no auto-repeat: repeats are refused";
    // Held keys can produce repeated releases as well as presses. Taking one for the real release
    // would end a hold while the key is still down.
    QKeyEvent repeatUp = release(Qt::Key_Space, Qt::NoModifier, true);
    EXPECT_FALSE(action->OnKeyRelease(&repeatUp, 0));
    QKeyEvent up = release(Qt::Key_Space);
    EXPECT_TRUE(action->OnKeyRelease(&up, 0));
    EXPECT_FALSE(action->IsPressed());
    EXPECT_EQ(counts.order, "pr");
    EXPECT_FALSE(action->OnKeyRelease(&up, 0)) << "an idle action ends nothing";

    action->Release(false);
    EXPECT_EQ(counts.order, "pr") << "releasing an idle action runs nothing";
    ASSERT_TRUE(action->OnKeyPress(&down, 0));
    // The first cancel adds "c" and "r" and makes the action idle, so the second finds nothing to
    // end. From "pr", the new press and the cancel lead to "prpcr".
    action->Release(true);
    action->Release(true);
    EXPECT_EQ(counts.order, "prpcr") << "a cancel runs the cancel handler, then the release handler, once";

    Counts stepCounts;
    // With auto-repeat on, each repeat runs the press handler again without a release in between:
    // one press and two repeats count 3.
    auto step = counted_action(stepCounts, "]", true);
    QKeyEvent bracket = press(Qt::Key_BracketRight);
    QKeyEvent bracketRepeat = press(Qt::Key_BracketRight, Qt::NoModifier, true);
    EXPECT_TRUE(step->OnKeyPress(&bracket, 0));
    EXPECT_TRUE(step->OnKeyPress(&bracketRepeat, 0));
    EXPECT_TRUE(step->OnKeyPress(&bracketRepeat, 0));
    EXPECT_EQ(stepCounts.press, 3);
}

TEST(KeyboardAction, ReleaseCountsOnlyTheShortcutsOwnKeys)
{
    struct Case {
        const char* shortcut;
        int releasedKey;
        bool ends;
    };
    // Letting go of any one key of a combination ends it. Keys are compared whole, so S does not
    // end Shift and Down does not end PgDown. "Ctrl++" has to be read as Ctrl and the plus key,
    // and the left Super key counts as Meta.
    const Case cases[] = {
        {"Ctrl+[", Qt::Key_Control, true}, {"Ctrl+[", Qt::Key_BracketLeft, true},
        {"Shift", Qt::Key_S, false},       {"Shift", Qt::Key_Shift, true},
        {"PgDown", Qt::Key_Down, false},   {"Space", Qt::Key_unknown, false},
        {"Ctrl++", Qt::Key_Plus, true},    {"Meta", Qt::Key_Super_L, true},
    };
    for (const Case& c : cases) {
        Counts counts;
        auto action = counted_action(counts, c.shortcut);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        // Each case is first bound to A, so that one simple press makes it active, and is then
        // given its real shortcut while pressed. The release is judged by the shortcut in force at
        // that moment.
        action->SetShortcut("A", true);
        ASSERT_TRUE(action->OnKeyPress(&down, 0));
        action->SetShortcut(c.shortcut, true);
        QKeyEvent up = release(c.releasedKey);
        EXPECT_EQ(action->OnKeyRelease(&up, 0), c.ends) << c.shortcut << " released by " << c.releasedKey;
    }
}

TEST(KeyboardActionMenu, MirrorsTheMenuCommand)
{
    QAction command("Zoom In");
    // Id, name and visibility are read from dynamic properties of the QAction.
    command.setProperty("id", "menuView_zoom_in");
    command.setProperty("name", "Zoom In");
    command.setProperty("show_in_pref", true);
    // The first sequence is the primary one that the keyboard action takes over; the second is an
    // alternate.
    command.setShortcuts({QKeySequence("Ctrl+="), QKeySequence(Qt::Key_Equal)});
    KeyboardActionMenu action(nullptr, &command);
    EXPECT_EQ(action.GetId(), "menuView_zoom_in");
    EXPECT_EQ(action.GetShortcut(true, false), "Ctrl+=");
    EXPECT_TRUE(action.IsShownInPreferences());

    // Only the first entry is replaced: "Ctrl+=" and "=" become "+" and "=".
    action.SetShortcut("+", true);
    ASSERT_EQ(command.shortcuts().size(), 2);
    EXPECT_EQ(command.shortcuts()[0], QKeySequence(Qt::Key_Plus)) << "the layout's key is the primary one";
    EXPECT_EQ(command.shortcuts()[1], QKeySequence(Qt::Key_Equal)) << "alternates stay";

    // The shown form is converted before it reaches the command, because QKeySequence knows this
    // modifier as Meta.
    action.SetShortcut("Win+A", false);
    EXPECT_EQ(action.GetShortcut(true, false), "Meta+A");
    EXPECT_EQ(command.shortcut(), QKeySequence(Qt::META + Qt::Key_A));

    action.SetDefaultShortcut("Ctrl+K", true);
    EXPECT_EQ(command.shortcut(), QKeySequence(Qt::META + Qt::Key_A)) << "default bindings stay off the menu";

    // The unusable primary is dropped while the alternate "=" remains. An empty text, tried next,
    // differs: it clears the alternates as well.
    action.SetShortcut("Ctrl+Frobnicate", true);
    EXPECT_EQ(command.shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_Equal)})
        << "a text with unknown keys gives no key sequence";

    // An empty text: the user asked for no key, so none is left.
    action.SetShortcut("", true);
    EXPECT_TRUE(command.shortcuts().isEmpty());

    // With the binding cleared, the plus key is refused on press and release, and the action never
    // counts as pressed.
    QKeyEvent plus = press(Qt::Key_Plus);
    EXPECT_FALSE(action.OnKeyPress(&plus, 0));
    EXPECT_FALSE(action.OnKeyRelease(&plus, 0));
    EXPECT_FALSE(action.IsPressed());

    QAction hidden("Hidden");
    // Without the show_in_pref property the command is treated as hidden from the preferences.
    hidden.setProperty("id", "x");
    KeyboardActionMenu hiddenAction(nullptr, &hidden);
    EXPECT_FALSE(hiddenAction.IsShownInPreferences());
}
