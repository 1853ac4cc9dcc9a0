// Keyboard actions driven by real key events to a real window under the virtual display: the built-in
// layout's menu shortcuts, and hold actions that end with their own key.
#include "qt/keyboard/keyboard_action_catalogue.h"
#include "qt/keyboard/keyboard_action_manager.h"

#include "qt/keyboard/keyboard_test_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Offers keys to the manager before delivery, as the application object does for the main window.
class KeyRouter : public QObject {
public:
    // A filter on the application object sees key events before the receiving widget does, and
    // returning true keeps them from it. The manager is held by reference and must outlive the
    // router; the tests ensure this by making the router a local while the manager is a fixture
    // member.
    explicit KeyRouter(KeyboardActionManager& manager) : mManager(manager) { qApp->installEventFilter(this); }
    ~KeyRouter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            return mManager.KeyPress(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::KeyRelease)
            return mManager.KeyRelease(static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    KeyboardActionManager& mManager;
};

// Builds a shown, active window whose menu has a command for each built-in menu binding, and
// replaces the action handlers with ones that only write to the log. Tests can then compare the
// exact order of presses and releases.
class KeyboardWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyboard_test::clear_keyboard_state();
        // Must be in place before Init so that the actions set up there receive the logging
        // handlers. The id is copied into them because they run long after this call has returned.
        previous = KeyboardAction::SetHandlerFactory(
            [this](KeyboardAction& action, KeyboardAction::Id, ToolId::Enum) {
                const std::string id = action.GetId().toStdString();
                action.SetPressHandler([this, id] { log.push_back("press:" + id); });
                action.SetReleaseHandler([this, id] { log.push_back("release:" + id); });
            });
        // Every menu command the built-in layout names, listed in the preferences.
        QMenu* menu = window.menuBar()->addMenu("&Commands");
        for (const KeyboardMenuBinding& binding : keyboard_default_menu_bindings()) {
            QAction* action = menu->addAction(binding.id);
            action->setProperty("id", binding.id);
            action->setProperty("name", binding.id);
            action->setProperty("show_in_pref", true);
            commands[binding.id] = action;
        }
        window.setCentralWidget(new QWidget);
        window.resize(400, 300);
        // Init reads the commands from the menu bar, so the menu has to be complete by now.
        manager.Init(nullptr, window.menuBar());
        window.show();
        // Qt delivers window shortcuts only to the active window. Exposure comes first, then
        // activation is requested and waited for; without that the key events could be sent too
        // early.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(test_support::wait_until([this] { return window.isActiveWindow(); }));
    }
    void TearDown() override
    {
        // The installed factory captures this fixture, so it must not stay behind for the next
        // test.
        KeyboardAction::SetHandlerFactory(previous);
        keyboard_test::clear_keyboard_state();
    }

    KeyboardActionManager manager;
    QMainWindow window;
    std::map<std::string, QAction*> commands;
    std::vector<std::string> log;
    KeyboardAction::HandlerFactory previous;
};

using Log = std::vector<std::string>;

} // namespace

// No KeyRouter is installed here, so the commands can be triggered only by Qt's own shortcut
// handling, using the sequences Init put on them.
TEST_F(KeyboardWindowTest, EveryMenuShortcutOfTheBuiltInLayoutTriggersItsCommand)
{
    int checked = 0;
    for (const KeyboardMenuBinding& binding : keyboard_default_menu_bindings()) {
        if (!*binding.shortcut)
            continue;
        SCOPED_TRACE(binding.id);
        QSignalSpy triggered(commands[binding.id], &QAction::triggered);
        QTest::keySequence(&window, QKeySequence::fromString(binding.shortcut, QKeySequence::PortableText));
        EXPECT_EQ(triggered.count(), 1) << binding.shortcut;
        ++checked;
    }
    // Keeps the loop from passing by skipping: 23 of the bindings have a key and each must have
    // been tried.
    EXPECT_EQ(checked, 23);
}

TEST_F(KeyboardWindowTest, SpacePanEndsWithSpaceAlsoAfterATappedKey)
{
    KeyRouter router(manager);
    QWidget* canvas = window.centralWidget();
    QTest::keyPress(canvas, Qt::Key_Space);
    QTest::keyPress(canvas, Qt::Key_Space, Qt::NoModifier); // a second press while held: refused by the pan
    QTest::keyClick(canvas, Qt::Key_S);
    EXPECT_TRUE(manager.GetAction("move_canvas")->IsPressed());
    QTest::keyRelease(canvas, Qt::Key_Space);
    EXPECT_FALSE(manager.GetAction("move_canvas")->IsPressed());
    // The second Space press reaches the press handler again but starts no second hold, so there
    // is one release at the end. Tapping S runs a complete press and release of its own without
    // ending the pan.
    EXPECT_EQ(log, (Log{"press:move_canvas", "press:move_canvas", "press:select_smudge",
                        "release:select_smudge", "release:move_canvas"}));
}

TEST_F(KeyboardWindowTest, ControlHoldIsCancelledByAControlCombination)
{
    KeyRouter router(manager);
    QWidget* canvas = window.centralWidget();
    // As the X server sends them: the modifier's own press carries its flag, its release none.
    QTest::simulateEvent(canvas, true, Qt::Key_Control, Qt::ControlModifier, QString(), false, 0);
    // Sent with simulateEvent because keyClick with a modifier would add its own press and release
    // of Control around the bracket key.
    QTest::simulateEvent(canvas, true, Qt::Key_BracketLeft, Qt::ControlModifier, "[", false, 0);
    QTest::simulateEvent(canvas, false, Qt::Key_BracketLeft, Qt::ControlModifier, "[", false, 0);
    QTest::simulateEvent(canvas, false, Qt::Key_Control, Qt::NoModifier, QString(), false, 0);
    // Control alone starts the brush resize. The bracket turns it into a combination, so the
    // resize is released before move_layers_up is pressed. The final Control release finds nothing
    // held and adds no entry.
    EXPECT_EQ(log, (Log{"press:brush_resize", "release:brush_resize", "press:move_layers_up",
                        "release:move_layers_up"}));
    EXPECT_FALSE(manager.GetAction("brush_resize")->IsPressed());
}

TEST_F(KeyboardWindowTest, MenuCommandCancelsAHeldAction)
{
    KeyRouter router(manager);
    QWidget* canvas = window.centralWidget();
    QTest::keyPress(canvas, Qt::Key_R);
    ASSERT_TRUE(manager.GetAction("rotate")->IsPressed());
    QSignalSpy undo(commands["menuEdit_undo"], &QAction::triggered);
    // Ctrl goes down first and starts the brush resize; the menu shortcut then cancels both holds.
    QTest::keySequence(&window, QKeySequence("Ctrl+Z"));
    EXPECT_EQ(undo.count(), 1);
    EXPECT_FALSE(manager.GetAction("rotate")->IsPressed());
    EXPECT_FALSE(manager.GetAction("brush_resize")->IsPressed());
    QTest::keyRelease(canvas, Qt::Key_R);
    // The holds end in the reverse of the order they began: the resize, then the rotation. The
    // release of R comes after the cancellation and must not log a second "release:rotate".
    EXPECT_EQ(log, (Log{"press:rotate", "press:brush_resize", "release:brush_resize", "release:rotate"}));
}
