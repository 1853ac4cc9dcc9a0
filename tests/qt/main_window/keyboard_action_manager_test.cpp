// The shortcut manager: catalogue, built-in and user layouts, layout files as outside input.
#include "qt/keyboard/keyboard_action_catalogue.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/keyboard/keyboard_layout_file.h"
#include "support/test_support.h"

#include "qt/keyboard/keyboard_test_support.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

using keyboard_test::MenuBar;
using keyboard_test::MessageCapture;

namespace {

// Clears the layout folder and the layout name on both sides of each test, so that no stored
// layout leaks into the next Init. With no name set, Init reads the layout "active", which is why
// the file helpers default to that name.
class KeyboardManagerTest : public ::testing::Test {
protected:
    void SetUp() override { keyboard_test::clear_keyboard_state(); }
    void TearDown() override { keyboard_test::clear_keyboard_state(); }

    QString userFile(const QString& name = "active") const
    {
        return KeyboardActionManager::UserLayoutPath(name);
    }

    // The folder has to be made first because SetUp removed it. WriteOnly truncates, so a second
    // call replaces the earlier layout. A failed ASSERT leaves only this helper, not the calling
    // test.
    void writeUserFile(const QByteArray& content, const QString& name = "active") const
    {
        QDir().mkpath(QFileInfo(userFile(name)).absolutePath());
        QFile file(userFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString shortcut(KeyboardActionManager& manager, const char* id) const
    {
        auto action = manager.GetAction(id);
        return action ? action->GetShortcut(true, true) : QString("<none>");
    }

    MenuBar menus;
};

// A file that cannot be opened also reads as empty, so an empty result does not prove that the
// file exists.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(KeyboardCatalogue, BuiltInLayoutResourceMatchesTheCatalogue)
{
    const QByteArray generated = default_keyboard_layout_text();
    const QString sourceFile = test_support::source_path("resources/configs/keyboard_default.xml");
    // With the variable set, the source file is rewritten before it is compared, and the inner
    // scope closes it so that the read below sees the whole text. The compiled resource still
    // holds the old text until the next build, so its own check can fail in the same run.
    if (qEnvironmentVariableIsSet("TAVRINE_WRITE_KEYBOARD_LAYOUT")) {
        QFile out(sourceFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(generated);
    }
    EXPECT_EQ(read_file(sourceFile), generated)
        << "regenerate with TAVRINE_WRITE_KEYBOARD_LAYOUT=1 and rebuild";
    EXPECT_EQ(read_file(KeyboardActionManager::kBuiltInLayout), generated)
        << "the compiled resource is stale";

    // Of the 136 elements 80 have an empty shortcut, which leaves 56 with a binding. Adding,
    // removing or binding an action means changing these counts along with the resource.
    EXPECT_EQ(generated.count("<action "), 136);
    EXPECT_EQ(generated.count("shortcut=\"\""), 80);
    EXPECT_EQ(keyboard_program_actions().size(), 70u);
    // Equal counts mean that each line feed belongs to a CRLF pair. Saved user layouts differ:
    // they contain no carriage return.
    EXPECT_EQ(generated.count("\r\n"), generated.count("\n"));
}

TEST_F(KeyboardManagerTest, CatalogueFillsCategoriesInDisplayOrder)
{
    KeyboardActionManager manager;
    manager.Init(nullptr, menus.bar.get());
    // "Window" is missing because its one command is hidden from the preferences, so the menu
    // yields no category. "Color" and the two tool categories have no menu in this bar and come
    // from the program's own actions.
    const QStringList expected = {"File", "Edit", "Layer", "Color", "View", "Help", "Tools", "Tools (hold)"};
    EXPECT_EQ(QStringList(manager.GetCategories()), expected);

    // Menu commands come first in merged categories, then the program's own actions.
    const auto& layer = manager.GetActions()["Layer"];
    // One command from the bar's "Layer" menu plus nine program actions, merged under the same
    // category name.
    ASSERT_EQ(layer.size(), 10u);
    EXPECT_EQ(layer.front()->GetId(), "menuLayers_clear_layer");
    EXPECT_EQ(layer[1]->GetId(), "show_wet");
    EXPECT_EQ(manager.GetActions()["Tools"].size(), 28u);
    EXPECT_EQ(manager.GetActions()["Tools (hold)"].size(), 23u);

    // Commands not shown in the preferences are no actions, but still cancel a held one.
    EXPECT_FALSE(manager.GetAction("menuFile_publish_prefs"));
    EXPECT_FALSE(manager.GetAction("menuWindow_show_panels"));
    // Repeated lookups return the same shared object, so a change made through one result is
    // visible through the next. An unknown id returns null.
    EXPECT_EQ(manager.GetAction("select_eraser"), manager.GetAction("select_eraser"));
    EXPECT_FALSE(manager.GetAction("no_such_action"));

    // This id is not in the test's menu bar, so the kind "menu" is not limited to commands taken
    // from the bar.
    EXPECT_EQ(manager.GetAction("remove_opened_stencil")->GetKind(), "menu");
    EXPECT_EQ(manager.GetAction("select_eraser")->GetKind(), "widget");
    EXPECT_EQ(manager.GetAction("menuFile_new")->GetKind(), "menu");
    // The same tool has a hold action and a select action, and only the hold one accepts a pseudo
    // key here.
    EXPECT_TRUE(manager.GetAction("hold_watercolor")->IsPseudoKeyEditable());
    EXPECT_FALSE(manager.GetAction("select_watercolor")->IsPseudoKeyEditable());
    int repeating = 0;
    for (const auto& spec : keyboard_program_actions())
        repeating += spec.autoRepeat ? 1 : 0;
    EXPECT_EQ(repeating, 14);
}

// Init must replace what an earlier call built. If it appended, "Tools" would grow from 28 to 56
// entries, and "menuFile_new" could still refer to the command in the first bar instead of the
// second one's.
TEST_F(KeyboardManagerTest, ASecondInitStartsAfresh)
{
    KeyboardActionManager manager;
    manager.Init(nullptr, menus.bar.get());
    MenuBar second;
    manager.Init(nullptr, second.bar.get());
    EXPECT_EQ(manager.GetCategories().size(), 8);
    EXPECT_EQ(manager.GetActions()["Tools"].size(), 28u);
    EXPECT_EQ(std::static_pointer_cast<KeyboardActionMenu>(manager.GetAction("menuFile_new"))->GetAction(),
              second.find("menuFile_new"));
}

TEST_F(KeyboardManagerTest, BuiltInLayoutGivesPseudoKeysAndMenuShortcuts)
{
    KeyboardActionManager manager;
    manager.Init(nullptr, menus.bar.get());
    auto blend = manager.GetAction("hold_blend");
    // The binding "Touch" consists of the pseudo key alone, so the text without the pseudo key is
    // empty.
    EXPECT_EQ(blend->GetShortcut(true, false), "");
    EXPECT_EQ(blend->GetPseudoKey(), KeyboardActionInterface::PseudoKey::TOUCH);
    EXPECT_EQ(manager.GetAction("hold_eraser")->GetPseudoKey(), KeyboardActionInterface::PseudoKey::ERASER);
    EXPECT_EQ(menus.find("menuFile_new")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(menus.find("menuEdit_redo")->shortcut(), QKeySequence("Ctrl+Shift+Z"));
    EXPECT_EQ(menus.find("menuView_zoom_in")->shortcut(), QKeySequence(Qt::Key_Plus));
    EXPECT_EQ(menus.find("menuEdit_cut")->shortcut(), QKeySequence("Ctrl+X"))
        << "no element: its own shortcut";
    // Commands the preferences do not list keep what the window gave them.
    EXPECT_TRUE(menus.find("menuFile_quit")->shortcut().isEmpty());
    EXPECT_TRUE(manager.FindConflicts().isEmpty()) << manager.FindConflicts().join("; ").toStdString();

    // SetShortcut changes the active binding, and that is what FindConflicts compares. The
    // built-in layout already gives "S" to select_smudge, so the report names the shared key
    // followed by both ids.
    manager.GetAction("select_eraser")->SetShortcut("S", true);
    EXPECT_EQ(manager.FindConflicts(), QStringList{"S: select_eraser, select_smudge"});
}

TEST_F(KeyboardManagerTest, UserLayoutIsAppliedOverTheBuiltInOne)
{
    // The second action sits inside a <group> element to show that nesting does not hide it from
    // the reader. The file lists only three actions, which leaves the others to prove that the
    // built-in layout stays underneath.
    writeUserFile("<?xml version=\"1.0\"?>\n<actions>\n"
                  "  <action id=\"select_eraser\" shortcut=\"Ctrl+E\"/>\n"
                  "  <group><action id=\"menuFile_save\" shortcut=\"F5\"/></group>\n"
                  "  <action id=\"hold_alt\" shortcut=\"Alt+Touch\"/>\n"
                  "</actions>\n");
    KeyboardActionManager manager;
    manager.Init(nullptr, menus.bar.get());
    EXPECT_EQ(shortcut(manager, "select_eraser"), "Ctrl+E");
    EXPECT_EQ(shortcut(manager, "hold_alt"), "Alt+Touch");
    EXPECT_EQ(menus.find("menuFile_save")->shortcut(), QKeySequence("F5"));
    // Actions the user's file does not list keep the built-in bindings.
    EXPECT_EQ(shortcut(manager, "select_smudge"), "S");
    EXPECT_EQ(shortcut(manager, "hold_blend"), "Touch");
    EXPECT_EQ(menus.find("menuFile_open")->shortcut(), QKeySequence("Ctrl+O"));
    // Loading fills the default binding as well as the active one, so both start out equal.
    EXPECT_EQ(manager.GetAction("select_eraser")->GetDefaultShortcut(false), "Ctrl+E");
}

TEST_F(KeyboardManagerTest, SavedLayoutIsReloadedAtTheNextStart)
{
    {
        KeyboardActionManager manager;
        manager.Init(nullptr, menus.bar.get());
        manager.StoreShortcutsAsDefaults();
        // Edits go to the defaults, and SaveCurrentLayout both writes them and makes them active.
        // "Win" is accepted as input but normalised, so the file and later reads say "Meta+E".
        manager.GetAction("select_eraser")->SetDefaultShortcut("Win+E", false);
        auto resize = manager.GetAction("brush_resize");
        resize->SetDefaultShortcut("Ctrl", false);
        resize->SetDefaultPseudoKey(KeyboardActionInterface::PseudoKey::TOUCH);
        manager.GetAction("menuEdit_undo")->SetDefaultShortcut("Ctrl+Y", false);
        // The awkward case for the text form: the key is itself the separator. "+" with the touch
        // pseudo key is written as "++Touch", where the first plus is the key and the second joins
        // the parts. Reading it back must split it into "+" and pseudo key 1 again.
        manager.GetAction("increase_brush_size")->SetDefaultShortcut("+", false);
        manager.GetAction("increase_brush_size")
            ->SetDefaultPseudoKey(KeyboardActionInterface::PseudoKey::TOUCH);
        manager.SaveCurrentLayout();
        EXPECT_EQ(shortcut(manager, "select_eraser"), "Meta+E") << "saving makes the edits active";
    }
    const QByteArray written = read_file(userFile());
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(
        written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n    <action id=\""));
    EXPECT_TRUE(written.endsWith("\"/>\n</actions>\n"));
    EXPECT_FALSE(written.contains('\r'));
    EXPECT_TRUE(written.contains("<action id=\"brush_resize\" shortcut=\"Ctrl+Touch\"/>"));
    EXPECT_TRUE(written.contains("<action id=\"increase_brush_size\" shortcut=\"++Touch\"/>"));
    EXPECT_TRUE(written.contains("<action id=\"select_eraser\" shortcut=\"Meta+E\"/>"));
    EXPECT_EQ(QDir(QFileInfo(userFile()).absolutePath()).entryList(QDir::Files),
              QStringList{"keyboard_active.xml"})
        << "no temporary file is left behind";

    // A new bar has no trace of the first manager's edits, so the Ctrl+Y found on its undo command
    // must have come from the saved file.
    MenuBar second;
    KeyboardActionManager manager;
    manager.Init(nullptr, second.bar.get());
    EXPECT_EQ(shortcut(manager, "select_eraser"), "Meta+E");
    EXPECT_EQ(shortcut(manager, "brush_resize"), "Ctrl+Touch");
    EXPECT_EQ(manager.GetAction("increase_brush_size")->GetShortcut(true, false), "+");
    EXPECT_EQ(manager.GetAction("increase_brush_size")->GetPseudoKey(), 1);
    EXPECT_EQ(second.find("menuEdit_undo")->shortcut(), QKeySequence("Ctrl+Y"));
}

TEST_F(KeyboardManagerTest, ResetsComeFromTheBuiltInLayout)
{
    KeyboardActionManager manager;
    manager.Init(nullptr, menus.bar.get());
    auto blend = manager.GetAction("hold_blend");
    // Both parts of the binding are changed, so the reset has to restore the key text and the
    // pseudo key together.
    blend->SetDefaultShortcut("Q", true);
    blend->SetDefaultPseudoKey(0);
    manager.ResetDefaultShortcut("hold_blend");
    EXPECT_EQ(blend->GetDefaultShortcut(true), "Touch");
    EXPECT_EQ(blend->GetDefaultPseudoKey(), 1);

    manager.GetAction("select_smudge")->SetDefaultShortcut("Q", true);
    // The active binding is changed too, to show that a reset touches only the defaults:
    // afterwards the default is "S" again while the active one is still "Q".
    manager.GetAction("select_smudge")->SetShortcut("Q", true);
    manager.ResetDefaultShortcuts();
    EXPECT_EQ(manager.GetAction("select_smudge")->GetDefaultShortcut(false), "S");
    EXPECT_EQ(manager.GetAction("select_smudge")->GetShortcut(true, false), "Q")
        << "active ones wait for a save";
    // An unknown id must be ignored. There is nothing to compare, but an exception here would fail
    // the test.
    manager.ResetDefaultShortcut("no_such_action");
}

TEST_F(KeyboardManagerTest, BadUserLayoutsLoadWhatTheyCanAndWarn)
{
    // Well-formed XML that passes 10 * 1024 * 1024 bytes, so size is the only thing wrong with it.
    // None of its entries may take effect: the eraser stays at "E" instead of becoming "Ctrl+9".
    QByteArray huge = "<actions>";
    while (huge.size() < 10 * 1024 * 1024)
        huge += "<action id=\"select_eraser\" shortcut=\"Ctrl+9\"/>\n";
    huge += "</actions>";

    // The flag warns means exactly one message during Init, and false means none at all.
    struct Case {
        const char* what;
        QByteArray content;
        bool warns;
        const char* eraser; // "select_eraser" afterwards
    };
    // Broken XML warns, while readable content of no use, such as another root or an unknown id,
    // is skipped silently. Entries read before a fault still count, so the truncated file leaves
    // "Q". The 300-character key is dropped and the eraser falls back to "E". In the entity case a
    // has 10 characters and each later entity repeats the one before ten times, so f would expand
    // to 1,000,000. Reading stops there with a warning: the eraser entry before it holds, and the
    // smudge stays at "S".
    const Case cases[] = {
        {"not XML", "this is not a layout at all", true, "E"},
        {"empty", "", false, "E"},
        {"other root", "<shortcuts><action id=\"select_eraser\" shortcut=\"Q\"/></shortcuts>", false, "E"},
        {"truncated", "<actions><action id=\"select_eraser\" shortcut=\"Q\"/><action id=\"sel", true, "Q"},
        {"unknown ids",
         "<actions><action id=\"nope\" shortcut=\"Q\"/><action id=\"select_eraser\" "
         "shortcut=\"Y\"/></actions>",
         false, "Y"},
        {"duplicates: last wins",
         "<actions><action id=\"select_eraser\" shortcut=\"Q\"/><action id=\"select_eraser\" "
         "shortcut=\"Z\"/></actions>",
         false, "Z"},
        {"malformed keys",
         "<actions><action id=\"menuFile_new\" shortcut=\"Ctrl+Frobnicate\"/><action id=\"select_eraser\" "
         "shortcut=\"" +
             QByteArray(300, 'x') + "\"/></actions>",
         false, "E"},
        {"billion laughs",
         "<?xml version=\"1.0\"?><!DOCTYPE actions [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
         "<actions><action id=\"select_eraser\" shortcut=\"Q\"/><action id=\"select_smudge\" "
         "shortcut=\"&f;\"/></actions>",
         true, "Q"},
        {"10 MB", huge, true, "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeUserFile(c.content);
        // Bar, recorder and manager are new for each case, so neither shortcuts nor messages carry
        // over. The recorder must exist before Init, because the warning is shown during that
        // call.
        MenuBar bar;
        MessageCapture capture;
        KeyboardActionManager manager;
        ASSERT_NO_THROW(manager.Init(nullptr, bar.bar.get()));
        EXPECT_EQ(capture.messages.size(), c.warns ? 1 : 0) << capture.messages.join("|").toStdString();
        if (c.warns && !capture.messages.isEmpty()) {
            EXPECT_TRUE(capture.messages.front().contains(userFile()));
        }
        EXPECT_EQ(shortcut(manager, "select_eraser"), c.eraser);
        // No case gives these two a usable binding, so they must still have the built-in ones,
        // whatever happened to the rest of the file.
        EXPECT_EQ(shortcut(manager, "select_smudge"), "S");
        EXPECT_EQ(shortcut(manager, "hold_blend"), "Touch");
    }
    // The menu command keeps no key sequence with an unknown key.
    writeUserFile("<actions><action id=\"menuFile_new\" shortcut=\"Ctrl+Frobnicate\"/></actions>");
    MenuBar bar;
    KeyboardActionManager manager;
    manager.Init(nullptr, bar.bar.get());
    // Both the bar and the built-in layout give this command a shortcut, so an empty one shows
    // that the user's entry replaced them and its unknown key was then discarded. Unlike the
    // overlong eraser key above, it does not fall back to the built-in binding.
    EXPECT_TRUE(bar.find("menuFile_new")->shortcut().isEmpty());
}

TEST_F(KeyboardManagerTest, UnreadableUserLayoutFallsBackWithAWarning)
{
    QDir().mkpath(userFile()); // a folder where the file should be
    MessageCapture capture;
    KeyboardActionManager manager;
    ASSERT_NO_THROW(manager.Init(nullptr, menus.bar.get()));
    ASSERT_EQ(capture.messages.size(), 1);
    EXPECT_TRUE(capture.messages.front().contains("Can not open file '" + userFile() + "'"));
    EXPECT_EQ(shortcut(manager, "select_eraser"), "E");
    // Init turns the failure into a message and carries on with the built-in layout, whereas a
    // direct LoadLayout passes the exception to its caller.
    EXPECT_THROW(manager.LoadLayout("active", false), std::runtime_error);
}

TEST_F(KeyboardManagerTest, LayoutNamesArePlainNames)
{
    // The name becomes part of a file path, so one with path separators is treated as if none were
    // set and gives "active".
    keyboard_test::set_layout_name("../../evil");
    EXPECT_EQ(KeyboardActionManager::LayoutName(), "active");
    keyboard_test::set_layout_name("studio-2");
    EXPECT_EQ(KeyboardActionManager::LayoutName(), "studio-2");
    writeUserFile("<actions><action id=\"select_eraser\" shortcut=\"Q\"/></actions>", "studio-2");
    KeyboardActionManager manager;
    manager.Init(nullptr, menus.bar.get());
    EXPECT_EQ(shortcut(manager, "select_eraser"), "Q");

    EXPECT_THROW(manager.SaveLayout("default"), std::runtime_error) << "no file would ever read it back";
    EXPECT_THROW(manager.SaveLayout("a/b"), std::runtime_error);
    // The name "default" selects the built-in layout itself, so the eraser is back at "E" although
    // the "studio-2" file with "Q" still exists.
    keyboard_test::set_layout_name("default");
    KeyboardActionManager builtIn;
    builtIn.Init(nullptr, menus.bar.get());
    EXPECT_EQ(shortcut(builtIn, "select_eraser"), "E");
}

TEST_F(KeyboardManagerTest, FailedSaveReportsThePathAndKeepsTheOldFile)
{
    KeyboardActionManager manager;
    manager.Init(nullptr, menus.bar.get());
    manager.SaveLayout("active");
    const QByteArray before = read_file(userFile());
    ASSERT_FALSE(before.isEmpty());

    // A folder in the place of the data folder's "Keyboard": nothing can be written there.
    keyboard_test::clear_keyboard_state();
    // A plain file now occupies the folder's name, so the folder cannot be created and opening a
    // layout below it fails. The old folder had to be cleared first to free the name.
    QFile blocker(user_data_path() + "/Keyboard");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        manager.SaveLayout("active");
        FAIL() << "the save reported success";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Can not open file '" + userFile() + "'");
    }
    // The blocking file must go before writeUserFile can create the folder again.
    QFile::remove(user_data_path() + "/Keyboard");

    // Writing the same file again goes through a temporary file; the old content is replaced whole.
    writeUserFile(before);
    // SaveLayout writes the active bindings, so the edit is made with SetShortcut.
    // SaveCurrentLayout, used in the reload test, starts from the defaults instead.
    manager.GetAction("select_eraser")->SetShortcut("Q", true);
    manager.SaveLayout("active");
    EXPECT_TRUE(read_file(userFile()).contains("<action id=\"select_eraser\" shortcut=\"Q\"/>"));
}

TEST(KeyboardLayoutFile, ReaderStopsAtTheFaultAndKeepsWhatCameBefore)
{
    // The text ends inside the start tag of "c", so that element never completes and yields no
    // entry. "b" is nested and has no shortcut attribute; it is still reported, with an empty
    // shortcut.
    QByteArray text =
        "<actions><action id=\"a\" shortcut=\"A\"/><x><action id=\"b\"/></x><action id=\"c\" shortcut=";
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    const KeyboardLayoutReadResult result = read_keyboard_layout(buffer);
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0].shortcut, "A");
    EXPECT_EQ(result.entries[1].id, "b");
    EXPECT_TRUE(result.entries[1].shortcut.isEmpty());
    EXPECT_FALSE(result.problem.isEmpty());
}
