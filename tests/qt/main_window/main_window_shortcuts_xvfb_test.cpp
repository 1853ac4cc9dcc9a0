// Menu shortcuts with real key events on a real window: every key of every menu action reaches that
// action, also while the menu bar is hidden.
#include "qt/main_window/main_window.h"

#include "core/settings.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/startup/resources.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// Swallows the shortcut event of every action and counts it, so that no command runs during the test.
class ShortcutCounter : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut) {
            // An ambiguous key makes the action refuse to fire: it does not count.
            if (!static_cast<QShortcutEvent*>(event)->isAmbiguous())
                ++counts[static_cast<QAction*>(object)];
            return true;
        }
        return false;
    }
    std::map<QAction*, int> counts;
};

void send(QWidget* target, const QKeySequence& sequence)
{
    const int combined = sequence[0];
    const Qt::Key key = Qt::Key(combined & ~Qt::KeyboardModifierMask);
    const Qt::KeyboardModifiers modifiers = Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask);
    QTest::keyClick(target, key, modifiers);
}

void check_every_shortcut(MainWindow& window)
{
    ShortcutCounter counter;
    std::vector<QAction*> withKeys;
    for (QAction* action : window.actions()) {
        action->installEventFilter(&counter);
        // A disabled action (Paste with nothing to paste) rightly takes no key.
        if (action->isEnabled() && !action->shortcuts().isEmpty() &&
            !action->property("id").toString().isEmpty())
            withKeys.push_back(action);
    }
    ASSERT_GT(withKeys.size(), 15u);
    for (QAction* action : withKeys) {
        for (const QKeySequence& sequence : action->shortcuts()) {
            if (sequence.isEmpty())
                continue;
            SCOPED_TRACE(action->property("id").toString().toStdString() + " " +
                         sequence.toString().toStdString());
            counter.counts.clear();
            send(window.GetCanvasWidget(), sequence);
            QCoreApplication::processEvents();
            EXPECT_EQ(counter.counts[action], 1);
            int others = 0;
            for (const auto& entry : counter.counts)
                others += entry.first == action ? 0 : entry.second;
            EXPECT_EQ(others, 0);
        }
    }
    for (QAction* action : window.actions())
        action->removeEventFilter(&counter);
}

} // namespace

TEST(MainWindowShortcuts, EveryMenuKeyReachesItsAction)
{
    {
        test_support::clear_settings();
    }
    // The shortcuts as the program has them: the menus' own, then the built-in layout applied over them.
    init_tavrine_resources();
    MainWindow window;
    ASSERT_TRUE(KeyboardActionManager::Instance().GetAction("menuFile_save_as"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    window.FocusCanvas();
    check_every_shortcut(window);

    window.menuBar()->hide();
    check_every_shortcut(window);
}
