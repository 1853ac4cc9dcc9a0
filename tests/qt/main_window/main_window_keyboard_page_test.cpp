// The Keyboard page of the preferences over the window's real keyboard actions: refused keys, Enter
// and Esc (keys of the field, never the dialog's OK or Cancel), the delete keys, lone modifiers, the key
// types and their conflicts, Reset all, and Cancel.
#include "qt/main_window/main_window.h"

#include "core/user_messages.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts_ui.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/widgets/key_sequence_edit.h"
#include "qt/widgets/list_widgets.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using test_support::wait_until;

namespace {

QAction* keyboard_page_menu_action(MainWindow& window, const QString& id)
{
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->property("id").toString() == id)
            return action;
    }
    return nullptr;
}

// Opens Preferences on the Keyboard page; `user` acts on the page and ends the dialog.
int keyboard_page_session(
    MainWindow& window,
    const std::function<void(DialogPreferences*, DialogPreferencesPageKeyboardShortcuts*)>& user)
{
    DialogPreferences* dialog = window.GetPreferencesDialog();
    dialog->GetContents()->setCurrentRow(4);
    QTimer::singleShot(0, dialog, [dialog, user]() {
        auto* page = qobject_cast<DialogPreferencesPageKeyboardShortcuts*>(dialog->GetPage(4));
        user(dialog, page);
        if (dialog->isVisible())
            dialog->reject();
    });
    return dialog->exec();
}

void keyboard_page_type(DialogPreferencesPageKeyboardShortcuts* page, int key, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(page->ui->keySequenceEdit, Qt::Key(key), mods);
}

// Before the window is made: it reads the stored keys as it starts, and a test before may have stored some.
struct KeyboardPageCleanStart {
    KeyboardPageCleanStart()
    {
        test_support::clear_settings();
        QFile::remove(KeyboardActionManager::UserLayoutPath(KeyboardActionManager::LayoutName()));
    }
};

class KeyboardPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    }
    void TearDown() override { window.close(); }
    KeyboardPageCleanStart cleanStart;
    MainWindow window;
};

} // namespace

TEST_F(KeyboardPage, RefusedKeysEnterEscAndTheDeleteKeys)
{
    const QString layout = KeyboardActionManager::UserLayoutPath(KeyboardActionManager::LayoutName());
    // Esc in the field is refused as a shortcut and leaves the dialog open; Cancel applies nothing.
    QAction* undo = keyboard_page_menu_action(window, "menuEdit_undo");
    ASSERT_NE(undo, nullptr);
    int result = keyboard_page_session(
        window, [](DialogPreferences* dialog, DialogPreferencesPageKeyboardShortcuts* page) {
            ASSERT_TRUE(page->SelectAction("menuEdit_undo"));
            // Delete clears a held shortcut; the working copy only.
            keyboard_page_type(page, Qt::Key_Backspace, Qt::NoModifier);
            EXPECT_TRUE(page->GetShownShortcut("menuEdit_undo").isEmpty());
            // Tab with Ctrl is no shortcut: refused, the field shows the working keys again.
            keyboard_page_type(page, Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(page->ui->labelShortcut->text(), "Sorry, \"Ctrl+Tab\" can't be used as shortcut");
            EXPECT_TRUE(page->ui->keySequenceEdit->GetKeySequence().isEmpty());
            keyboard_page_type(page, Qt::Key_Escape, Qt::NoModifier);
            EXPECT_EQ(page->ui->labelShortcut->text(), "Sorry, \"Esc\" can't be used as shortcut");
            EXPECT_TRUE(dialog->isVisible()) << "Esc in the field closed the dialog";
            QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(undo->shortcuts().contains(QKeySequence("Ctrl+Z"))) << "Cancel applied the edits";
    EXPECT_FALSE(QFile::exists(layout));

    // Reopened after Cancel: the shortcuts in effect, not the dropped edits. Backspace on an action
    // without keys is a shortcut like any other (here held by another action); Return is refused, and OK
    // saves.
    QAction* newLayer = keyboard_page_menu_action(window, "menuLayers_new_layer");
    result = keyboard_page_session(window, [](DialogPreferences* dialog,
                                              DialogPreferencesPageKeyboardShortcuts* page) {
        ASSERT_TRUE(page->SelectAction("menuEdit_undo"));
        EXPECT_EQ(page->GetShownShortcut("menuEdit_undo"), "Ctrl+Z");
        ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
        keyboard_page_type(page, Qt::Key_Backspace, Qt::NoModifier);
        EXPECT_TRUE(
            page->ui->labelShortcut->text().startsWith("Shortcut \"Backspace\" is already used in action"))
            << page->ui->labelShortcut->text().toStdString();
        keyboard_page_type(page, Qt::Key_F9, Qt::ShiftModifier);
        EXPECT_EQ(page->GetShownShortcut("menuLayers_new_layer"), "Shift+F9");
        keyboard_page_type(page, Qt::Key_Return, Qt::NoModifier);
        EXPECT_EQ(page->ui->labelShortcut->text(), "Sorry, \"Return\" can't be used as shortcut");
        EXPECT_EQ(page->GetShownShortcut("menuLayers_new_layer"), "Shift+F9");
        EXPECT_TRUE(dialog->isVisible()) << "Return in the field closed the dialog";
        QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(newLayer->shortcuts().contains(QKeySequence("Shift+F9")));
    EXPECT_TRUE(QFile::exists(layout));
}

// A key that another command holds typed into the field (Ctrl+Z for New Layer), then Return, Enter or Esc
// as the user answers the clash: the key is the field's, refused as a shortcut. The dialog stays open,
// nothing is stored or put into effect, and the changes made before are still the page's, for Cancel to
// drop.
TEST_F(KeyboardPage, ReturnEnterOrEscAfterAClashAnswerTheFieldNotTheDialog)
{
    const QString layout = KeyboardActionManager::UserLayoutPath(KeyboardActionManager::LayoutName());
    QAction* newLayer = keyboard_page_menu_action(window, "menuLayers_new_layer");
    QAction* saveAs = keyboard_page_menu_action(window, "menuFile_save_as");
    ASSERT_NE(newLayer, nullptr);
    ASSERT_NE(saveAs, nullptr);
    const QList<QKeySequence> newLayerKeys = newLayer->shortcuts();
    const struct {
        const char* name;
        Qt::Key key;
    } answers[] = {{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Esc", Qt::Key_Escape}};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        bool stayed = false;
        QString message;
        QString kept;
        const int result = keyboard_page_session(window, [&](DialogPreferences* dialog,
                                                             DialogPreferencesPageKeyboardShortcuts* page) {
            // A change first, then the clash.
            ASSERT_TRUE(page->SelectAction("menuFile_save_as"));
            keyboard_page_type(page, Qt::Key_F7, Qt::ShiftModifier);
            ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
            keyboard_page_type(page, Qt::Key_Z, Qt::ControlModifier);
            ASSERT_TRUE(
                page->ui->labelShortcut->text().startsWith("Shortcut \"Ctrl+Z\" is already used in action"))
                << page->ui->labelShortcut->text().toStdString();
            // A key press and release on the field, as the keyboard sends them.
            QTest::keyClick(page->ui->keySequenceEdit, answer.key);
            stayed = dialog->isVisible();
            message = page->ui->labelShortcut->text();
            ASSERT_TRUE(page->SelectAction("menuFile_save_as"));
            kept = page->GetShownShortcut("menuFile_save_as");
            if (dialog->isVisible())
                QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        EXPECT_TRUE(stayed) << answer.name << " closed the dialog";
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(message.toStdString(),
                  "Sorry, \"" + std::string(answer.name) + "\" can't be used as shortcut");
        EXPECT_EQ(kept, "Shift+F7") << "the change made before was lost";
        EXPECT_EQ(newLayer->shortcuts(), newLayerKeys);
        EXPECT_TRUE(saveAs->shortcuts().contains(QKeySequence("Ctrl+Shift+S")))
            << "a change was put into effect";
        EXPECT_FALSE(saveAs->shortcuts().contains(QKeySequence("Shift+F7")));
        EXPECT_FALSE(QFile::exists(layout)) << "a change was stored";
    }
}

TEST_F(KeyboardPage, LoneModifiersKeyTypesAndResetAll)
{
    keyboard_page_session(
        window, [](DialogPreferences* dialog, DialogPreferencesPageKeyboardShortcuts* page) {
            // A hold action takes a modifier alone; its category offers the key types.
            ASSERT_TRUE(page->SelectAction("hold_watercolor"));
            EXPECT_TRUE(page->ui->radioButtonTouch->isVisibleTo(page));
            keyboard_page_type(page, Qt::Key_Meta, Qt::MetaModifier);
            EXPECT_TRUE(page->ui->labelShortcut->text().isEmpty())
                << page->ui->labelShortcut->text().toStdString();
            EXPECT_EQ(page->GetShownShortcut("hold_watercolor"), "Win");
            // "Touch" alone is held by another action: offered as a conflict, the buttons go back.
            ASSERT_TRUE(page->SelectAction("hold_acrylic"));
            page->ui->radioButtonTouch->click();
            EXPECT_TRUE(
                page->ui->labelShortcut->text().startsWith("Shortcut \"Touch\" is already used in action"));
            EXPECT_TRUE(page->ui->radioButtonNone->isChecked());
            EXPECT_TRUE(page->GetShownShortcut("hold_acrylic").isEmpty());
            // With keys, the type is a suffix of its own.
            keyboard_page_type(page, Qt::Key_F7, Qt::NoModifier);
            page->ui->radioButtonEraser->click();
            EXPECT_EQ(page->GetShownShortcut("hold_acrylic"), "F7+Eraser");
            // Reset all, answered with Cancel, then with OK.
            page->mConfirmResetAll = [](QWidget*) { return false; };
            QTest::mouseClick(page->ui->buttonResetShortcut, Qt::LeftButton);
            ASSERT_TRUE(page->SelectAction("hold_acrylic"));
            EXPECT_EQ(page->GetShownShortcut("hold_acrylic"), "F7+Eraser");
            page->mConfirmResetAll = [](QWidget*) { return true; };
            QTest::mouseClick(page->ui->buttonResetShortcut, Qt::LeftButton);
            ASSERT_TRUE(page->SelectAction("hold_acrylic"));
            EXPECT_TRUE(page->GetShownShortcut("hold_acrylic").isEmpty());
            EXPECT_TRUE(page->GetShownShortcut("hold_watercolor").isEmpty());
            dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
        });
    // After Reset all and OK the built-in keys are in effect.
    QAction* saveAs = keyboard_page_menu_action(window, "menuFile_save_as");
    EXPECT_TRUE(saveAs->shortcuts().contains(QKeySequence("Ctrl+Shift+S")));
}

TEST_F(KeyboardPage, OkWithALayoutThatCannotBeWrittenReportsItOnce)
{
    QStringList errors;
    const UserMessagePresenter previous =
        set_user_message_presenter([&errors](UserMessageKind::Enum kind, const QString& text) {
            if (kind == UserMessageKind::ERROR_BOX)
                errors << text;
        });
    const QString layout = KeyboardActionManager::UserLayoutPath(KeyboardActionManager::LayoutName());
    ASSERT_TRUE(QDir().mkpath(layout + "/blocked")) << "a folder where the layout file belongs";
    const int result = keyboard_page_session(
        window, [](DialogPreferences* dialog, DialogPreferencesPageKeyboardShortcuts* page) {
            ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
            keyboard_page_type(page, Qt::Key_F8, Qt::ShiftModifier);
            QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
    set_user_message_presenter(previous);
    QDir(layout).removeRecursively();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(errors.size(), 1) << errors.join(" | ").toStdString();
    EXPECT_TRUE(keyboard_page_menu_action(window, "menuLayers_new_layer")
                    ->shortcuts()
                    .contains(QKeySequence("Shift+F8")));
}

// Zoom In answers to "=" beside its own key: another command cannot take that key unnoticed, and clearing
// Zoom In's key on the page leaves it without any key at all.
TEST_F(KeyboardPage, AClearedMenuKeyTakesTheCommandsFurtherKeysToo)
{
    QAction* zoomIn = keyboard_page_menu_action(window, "menuView_zoom_in");
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_TRUE(zoomIn->shortcuts().contains(QKeySequence(Qt::Key_Equal)));
    ASSERT_GT(zoomIn->shortcuts().size(), 1);
    int result =
        keyboard_page_session(window, [](DialogPreferences*, DialogPreferencesPageKeyboardShortcuts* page) {
            ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
            keyboard_page_type(page, Qt::Key_Equal, Qt::NoModifier);
            EXPECT_EQ(page->ui->labelShortcut->text().toStdString(),
                      "Shortcut \"=\" is already used in action \"Zoom In\".");
            EXPECT_FALSE(page->ui->buttonReplaceShortcut->isVisible())
                << "only a command's own key is handed over";
            EXPECT_NE(page->GetShownShortcut("menuLayers_new_layer"), "=");

            ASSERT_TRUE(page->SelectAction("menuView_zoom_in"));
            keyboard_page_type(page, Qt::Key_Backspace, Qt::NoModifier);
            EXPECT_TRUE(page->GetShownShortcut("menuView_zoom_in").isEmpty());
            // Cleared here, Zoom In's further keys are free on this page.
            ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
            keyboard_page_type(page, Qt::Key_Equal, Qt::NoModifier);
            EXPECT_EQ(page->GetShownShortcut("menuLayers_new_layer"), "=");
            qobject_cast<DialogPreferences*>(page->window())
                ->GetButtonBox()
                ->button(QDialogButtonBox::Ok)
                ->click();
        });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(zoomIn->shortcuts().isEmpty()) << zoomIn->shortcuts().size() << " keys left";
    QAction* newLayer = keyboard_page_menu_action(window, "menuLayers_new_layer");
    EXPECT_EQ(newLayer->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_Equal)});
}

// Once its key is cleared, Zoom In gets every default key back from Reset and from Reset all, the
// further ones ("=" and the standard zoom key) with its own, without a restart.
TEST_F(KeyboardPage, ResetAndResetAllGiveAClearedMenuCommandEveryDefaultKey)
{
    QAction* zoomIn = keyboard_page_menu_action(window, "menuView_zoom_in");
    ASSERT_NE(zoomIn, nullptr);
    const QList<QKeySequence> defaults = zoomIn->shortcuts();
    ASSERT_TRUE(defaults.contains(QKeySequence(Qt::Key_Equal)));
    for (const QKeySequence& standard : QKeySequence::keyBindings(QKeySequence::ZoomIn))
        ASSERT_TRUE(defaults.contains(standard)) << standard.toString().toStdString();

    const struct {
        const char* name;
        const char* button;
    } resets[] = {{"Reset", "buttonResetCurrent"}, {"Reset all", "buttonResetShortcut"}};
    for (const auto& reset : resets) {
        SCOPED_TRACE(reset.name);
        int result = keyboard_page_session(
            window, [](DialogPreferences*, DialogPreferencesPageKeyboardShortcuts* page) {
                ASSERT_TRUE(page->SelectAction("menuView_zoom_in"));
                keyboard_page_type(page, Qt::Key_Backspace, Qt::NoModifier);
                qobject_cast<DialogPreferences*>(page->window())
                    ->GetButtonBox()
                    ->button(QDialogButtonBox::Ok)
                    ->click();
            });
        ASSERT_EQ(result, QDialog::Accepted);
        ASSERT_TRUE(zoomIn->shortcuts().isEmpty());

        result =
            keyboard_page_session(window, [&reset, &defaults](DialogPreferences* dialog,
                                                              DialogPreferencesPageKeyboardShortcuts* page) {
                page->mConfirmResetAll = [](QWidget*) { return true; };
                ASSERT_TRUE(page->SelectAction("menuView_zoom_in"));
                auto* button = page->findChild<QPushButton*>(reset.button);
                ASSERT_NE(button, nullptr);
                QTest::mouseClick(button, Qt::LeftButton);
                ASSERT_TRUE(page->SelectAction("menuView_zoom_in"));
                EXPECT_EQ(page->GetShownShortcut("menuView_zoom_in"),
                          defaults.front().toString(QKeySequence::PortableText));
                dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
            });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(zoomIn->shortcuts(), defaults)
            << QKeySequence::listToString(zoomIn->shortcuts(), QKeySequence::PortableText).toStdString();
    }
}

// "=" given to another command while Zoom In had no key stays that command's: Reset gives Zoom In its own
// key and the standard zoom key but not "=", now and as the next start reads the layout; once the other
// command lets "=" go, Zoom In answers to it again.
TEST_F(KeyboardPage, ResetGivesAFurtherKeyBackOnlyWhereNoOtherCommandHoldsIt)
{
    QAction* zoomIn = keyboard_page_menu_action(window, "menuView_zoom_in");
    QAction* newLayer = keyboard_page_menu_action(window, "menuLayers_new_layer");
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_NE(newLayer, nullptr);
    const QList<QKeySequence> defaults = zoomIn->shortcuts();
    ASSERT_TRUE(defaults.contains(QKeySequence(Qt::Key_Equal)));
    QList<QKeySequence> withoutEqual = defaults;
    withoutEqual.removeAll(QKeySequence(Qt::Key_Equal));
    const auto keys = [](QAction* a) {
        return QKeySequence::listToString(a->shortcuts(), QKeySequence::PortableText).toStdString();
    };

    int result =
        keyboard_page_session(window, [](DialogPreferences*, DialogPreferencesPageKeyboardShortcuts* page) {
            ASSERT_TRUE(page->SelectAction("menuView_zoom_in"));
            keyboard_page_type(page, Qt::Key_Backspace, Qt::NoModifier);
            ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
            keyboard_page_type(page, Qt::Key_Equal, Qt::NoModifier);
            EXPECT_EQ(page->GetShownShortcut("menuLayers_new_layer"), "=");
            qobject_cast<DialogPreferences*>(page->window())
                ->GetButtonBox()
                ->button(QDialogButtonBox::Ok)
                ->click();
        });
    ASSERT_EQ(result, QDialog::Accepted);
    ASSERT_TRUE(zoomIn->shortcuts().isEmpty());

    result = keyboard_page_session(
        window, [&defaults](DialogPreferences* dialog, DialogPreferencesPageKeyboardShortcuts* page) {
            ASSERT_TRUE(page->SelectAction("menuView_zoom_in"));
            QTest::mouseClick(page->ui->buttonResetCurrent, Qt::LeftButton);
            EXPECT_EQ(page->GetShownShortcut("menuView_zoom_in"),
                      defaults.front().toString(QKeySequence::PortableText));
            dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
        });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(zoomIn->shortcuts(), withoutEqual) << keys(zoomIn);
    EXPECT_EQ(newLayer->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_Equal)}) << keys(newLayer);

    // A start reads the built-in layout and then the user's over it.
    KeyboardActionManager& manager = KeyboardActionManager::Instance();
    manager.LoadLayout(QString::fromLatin1(KeyboardActionManager::kBuiltInLayoutName), false);
    manager.LoadLayout(KeyboardActionManager::LayoutName(), false);
    EXPECT_EQ(zoomIn->shortcuts(), withoutEqual) << keys(zoomIn);
    EXPECT_EQ(newLayer->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_Equal)}) << keys(newLayer);

    result =
        keyboard_page_session(window, [](DialogPreferences*, DialogPreferencesPageKeyboardShortcuts* page) {
            ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
            keyboard_page_type(page, Qt::Key_F9, Qt::ShiftModifier);
            qobject_cast<DialogPreferences*>(page->window())
                ->GetButtonBox()
                ->button(QDialogButtonBox::Ok)
                ->click();
        });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(zoomIn->shortcuts(), defaults) << keys(zoomIn);
}
