// Preferences as a user meets them, on a real window under the virtual display: the engine switch keeps
// the wet paint, the undo memory and the language are stored, Cancel changes nothing, and every choice
// survives a restart.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "core/settings.h"
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_engine.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts.h"
#include "qt/widgets/key_sequence_edit.h"
#include "painter/layers/layer_manager.h"
#include "qt/main_window/language_manager.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/spinbox.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::stroke;
using test_support::wait_until;

namespace {

// A compiled catalogue of one more interface language, made with lrelease as translators make theirs.
bool install_language(const QString& code, const QString& nativeName)
{
    QTemporaryDir dir;
    const QString ts =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n<context>\n"
        "<name>QObject</name>\n<message><source>language_code</source><translation>" +
        code + "</translation></message>\n<message><source>language_native_name</source><translation>" +
        nativeName +
        "</translation></message>\n<message><source>language_file_version</source>"
        "<translation>2.0</translation></message>\n</context>\n</TS>\n";
    QFile source(dir.path() + "/l.ts");
    if (!source.open(QIODevice::WriteOnly))
        return false;
    source.write(ts.toUtf8());
    source.close();
    QDir().mkpath(LanguageManager::LanguagesFolder());
    QProcess lrelease;
    lrelease.start("lrelease", {"-silent", source.fileName(), "-qm",
                                LanguageManager::LanguagesFolder() + "/" + code + ".lang"});
    return lrelease.waitForFinished(30000) && lrelease.exitCode() == 0;
}

// Accepts the note that a new language applies after a restart.
QTimer* accept_notes(QObject* parent)
{
    auto* timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, []() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->accept();
        }
    });
    timer->start(30);
    return timer;
}

bool wet(MainWindow& window)
{
    bool isWet = false;
    in_painter(window, [&isWet](Painter* painter) {
        FluidEngine* engine = painter->GetFluid() ? painter->GetFluid()->GetEngine() : nullptr;
        isWet = engine && !engine->IsDry();
    });
    return isWet;
}

int engine_type(MainWindow& window)
{
    int type = 0;
    in_painter(window, [&type](Painter* painter) { type = painter->GetEngineType(); });
    return type;
}

// Opens Preferences from the File menu; `user` works in the shown dialog and ends it.
void in_preferences(MainWindow& window, const std::function<void(DialogPreferences*)>& user)
{
    DialogPreferences* dialog = window.GetPreferencesDialog();
    bool shown = false;
    QTimer::singleShot(0, dialog, [&]() {
        shown = dialog->isVisible();
        user(dialog);
    });
    main_window_test::menu_action(window, "menuFile_preferences")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(dialog->isVisible());
}

void press(DialogPreferences* dialog, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(dialog->GetButtonBox()->button(which), Qt::LeftButton);
}

void start(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
}

} // namespace

TEST(MainWindowPreferences, EngineMemoryAndLanguageTakeEffectCancelKeepsAllAndARestartReadsThem)
{
    test_support::clear_settings();
    ASSERT_TRUE(install_language("de", "Deutsch"));
    LanguageManager::Instance().Reload();
    const std::uint64_t memory = 300ull * 1024 * 1024;
    {
        MainWindow window;
        start(window);
        ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
        ASSERT_NO_FATAL_FAILURE(stroke(window.GetCanvasWidget(), painter_of(window), 400, 400, 1400, 900));
        ASSERT_TRUE(wet(window)) << "the stroke left no wet paint";
        ASSERT_EQ(engine_type(window), 1);
        std::unique_ptr<QTimer> notes(accept_notes(nullptr));

        // Every page, as the user sees it; the choices made, then Cancel: nothing changes.
        in_preferences(window, [&](DialogPreferences* dialog) {
            for (int row = 0; row < dialog->GetContents()->count(); ++row) {
                QTest::mouseClick(
                    dialog->GetContents()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    dialog->GetContents()->visualItemRect(dialog->GetContents()->item(row)).center());
                EXPECT_EQ(dialog->GetPages()->currentIndex(), row);
                dialog->grab().save(test_support::output_dir() +
                                    QString("/preferences_page_%1.png").arg(row));
            }
            auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
            general->comboEngine->setCurrentIndex(general->comboEngine->findData(3));
            general->spinboxUndoMemory->setValue(300);
            press(dialog, QDialogButtonBox::Cancel);
        });
        QTest::qWait(300);
        EXPECT_EQ(engine_type(window), 1) << "Cancel switched the engine";
        EXPECT_EQ(DialogPreferencesPageGeneral::LoadEngineType(), 1);

        // OK with the SIMD engine, a smaller undo memory and German: the engine takes over the wet paint.
        in_preferences(window, [&](DialogPreferences* dialog) {
            auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
            EXPECT_EQ(general->comboEngine->currentData().toInt(), 1) << "Cancel's choice came back";
            general->comboEngine->setCurrentIndex(general->comboEngine->findData(3));
            general->spinboxUndoMemory->setValue(300);
            general->comboLanguage->setCurrentIndex(general->comboLanguage->findText("Deutsch"));
            press(dialog, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(wait_until([&]() { return engine_type(window) == 3; }, 30000));
        EXPECT_TRUE(wet(window)) << "the switch lost the wet paint";
        window.grab().save(test_support::output_dir() + "/preferences_simd_engine.png");
        {
            Settings settings;
            EXPECT_EQ(settings.ValueUInt64("memory", 0), memory);
        }
        // And back to the plain engine, still wet.
        in_preferences(window, [&](DialogPreferences* dialog) {
            auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
            general->comboEngine->setCurrentIndex(general->comboEngine->findData(1));
            press(dialog, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(wait_until([&]() { return engine_type(window) == 1; }, 30000));
        EXPECT_TRUE(wet(window));
        // Once more to SIMD, which the next start must find.
        in_preferences(window, [&](DialogPreferences* dialog) {
            auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
            general->comboEngine->setCurrentIndex(general->comboEngine->findData(3));
            press(dialog, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(wait_until([&]() { return engine_type(window) == 3; }, 30000));
        main_window_test::answer_no_to_questions(&window);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    // The restart: the stored engine, memory and language are what the program starts with.
    LanguageManager::Instance().Reload();
    EXPECT_EQ(LanguageManager::Instance().GetCurrentLanguage().code, "de");
    MainWindow window;
    start(window);
    EXPECT_TRUE(wait_until([&]() { return engine_type(window) == 3; }, 30000)) << "the engine was not kept";
    in_preferences(window, [&](DialogPreferences* dialog) {
        auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
        EXPECT_EQ(general->comboEngine->currentData().toInt(), 3);
        EXPECT_EQ(general->spinboxUndoMemory->value(), 300);
        EXPECT_EQ(general->comboLanguage->currentText(), "Deutsch");
        press(dialog, QDialogButtonBox::Cancel);
    });
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    {
        Settings settings;
        settings.remove("language");
        settings.setValue("engine", "CPP");
    }
    QDir(LanguageManager::LanguagesFolder()).removeRecursively();
    LanguageManager::Instance().Reload();
}

// A new shortcut typed on the Keyboard page: the key an action held before is handed over (the other
// action loses it), OK makes the key work in the window at once, and a restart keeps it.
TEST(MainWindowPreferences, AShortcutTypedOnTheKeyboardPageWorksAtOnceAndAfterARestart)
{
    test_support::clear_settings();
    auto layer_count = [](MainWindow& window) {
        int count = 0;
        in_painter(window,
                   [&count](Painter* painter) { count = painter->GetLayerManager()->GetLayerCount(); });
        return count;
    };
    {
        MainWindow window;
        main_window_test::KeyRouter router(window);
        start(window);
        ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
        QAction* newLayer = main_window_test::menu_action(window, "menuLayers_new_layer");
        ASSERT_NE(newLayer, nullptr);
        in_preferences(window, [&](DialogPreferences* dialog) {
            dialog->GetContents()->setCurrentRow(4);
            auto* page = qobject_cast<DialogPreferencesPageKeyboardShortcuts*>(dialog->GetPage(4));
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(page->GetShownShortcut("menuFile_save_as"), "Ctrl+Shift+S");
            ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
            page->editShortcut->setFocus();
            // Keys another action holds are handed over, and the page says from which action.
            QTest::keyClick(page->editShortcut, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::mouseClick(page->buttonAssign, Qt::LeftButton);
            EXPECT_EQ(page->GetShownShortcut("menuLayers_new_layer"), "Ctrl+Shift+S");
            EXPECT_TRUE(page->GetShownShortcut("menuFile_save_as").isEmpty());
            EXPECT_FALSE(page->labelConflict->text().isEmpty());
            page->editShortcut->setFocus();
            QTest::keyClick(page->editShortcut, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
            QTest::mouseClick(page->buttonAssign, Qt::LeftButton);
            EXPECT_EQ(page->GetShownShortcut("menuLayers_new_layer"), "Ctrl+Alt+J");
            // Assigning the same keys again is no conflict with itself.
            QTest::mouseClick(page->buttonAssign, Qt::LeftButton);
            EXPECT_TRUE(page->labelConflict->text().isEmpty());
            dialog->grab().save(test_support::output_dir() + "/preferences_keyboard.png");
            press(dialog, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(newLayer->shortcuts().contains(QKeySequence("Ctrl+Alt+J")));
        QAction* saveAs = main_window_test::menu_action(window, "menuFile_save_as");
        ASSERT_NE(saveAs, nullptr);
        EXPECT_FALSE(saveAs->shortcuts().contains(QKeySequence("Ctrl+Shift+S"))) << "the key was not handed over";
        const int before = layer_count(window);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.GetCanvasWidget()->setFocus();
        QTest::keyClick(window.GetCanvasWidget(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(wait_until([&]() { return layer_count(window) == before + 1; }, 30000))
            << "the new shortcut did not reach its command";
        main_window_test::answer_no_to_questions(&window);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    MainWindow window;
    start(window);
    QAction* newLayer = main_window_test::menu_action(window, "menuLayers_new_layer");
    ASSERT_NE(newLayer, nullptr);
    EXPECT_TRUE(newLayer->shortcuts().contains(QKeySequence("Ctrl+Alt+J"))) << "the layout was not kept";
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}
