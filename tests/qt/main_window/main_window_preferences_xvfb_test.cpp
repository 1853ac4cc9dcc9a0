// Preferences as a user meets them, on a real window under the virtual display: every page shows, Cancel
// changes nothing, the engine switch keeps the wet paint, the interface scale applies at once, the JPEG
// quality reaches the next export, the undo memory trims the history, a new shortcut works in the
// window and Reset takes it back, pen pressure off makes a pen stroke ignore its pressure, and every
// choice survives a restart.
#include "qt/main_window/main_window.h"
#include "qt/widgets/ui_utils.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/memory_status.h"
#include "core/scoped_guard.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "gl/gl_context.h"
#include "gl/gl_surface_provider.h"
#include "gl/shader_cipher.h"
#include "gl/shader_loader.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "painter/wacom_controller.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_preferences_page_general_ui.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts_ui.h"
#include "qt/dialogs/dialog_preferences_page_palette.h"
#include "qt/dialogs/dialog_preferences_page_pen_pressure.h"
#include "qt/dialogs/dialog_preferences_page_safe_boundary.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/startup/language_manager.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/key_sequence_edit.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/message_boxes.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSurfaceFormat>
#include <QTableWidget>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>

#include <unistd.h>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::stroke;
using main_window_test::wait_passes;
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
    return lrelease.waitForFinished(60000) && lrelease.exitCode() == 0;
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

// What the program's start does before the first window, and the tests of the OpenGL choice need: the
// message boxes as the user's messages, and the pool of offscreen surfaces the engine contexts draw on.
struct ProgramStart {
    UserMessagePresenter old = set_user_message_presenter(UserMessagePresenter());
    ProgramStart()
    {
        install_message_boxes();
        if (GLSurfaceProvider::Instance().Count() == 0)
            GLSurfaceProvider::Instance().CreateSurfaces(1);
    }
    ~ProgramStart() { set_user_message_presenter(old); }
};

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

DialogPreferencesPageGeneral* general_of(DialogPreferences* dialog)
{
    return qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
}

// Clicks the page's row in the list, as the user chooses a page.
void show_page(DialogPreferences* dialog, int row)
{
    ListWidgetOneColumn* list = dialog->GetContents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
}

QByteArray settings_file()
{
    QFile file(Settings::FilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first value of the first quantisation table of a JPEG file: libjpeg scales its standard table's
// 16 by the quality, so the value tells the quality the file was written with.
int jpeg_first_quantiser(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    const int at = data.indexOf(QByteArray("\xFF\xDB", 2));
    if (at < 0 || at + 5 >= data.size())
        return -1;
    return int(quint8(data[at + 5]));
}

int expected_jpeg_first_quantiser(int quality)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    return std::clamp((16 * scale + 50) / 100, 1, 255);
}

int history_count(MainWindow& window)
{
    int count = 0;
    in_painter(window, [&count](Painter* painter) { count = painter->GetActions()->GetCount(); });
    return count;
}

// A machine of 16 GB with 12 GB free, and a process-usage figure, that the history's budget reads
// instead of the real ones.
QString fake_meminfo(const QString& folder)
{
    const QString path = folder + "/meminfo";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("MemTotal:       16000000 kB\nMemFree:        12000000 kB\nMemAvailable:   12000000 kB\n");
    return path;
}

QString fake_statm(const QString& folder, std::uint64_t bytes)
{
    const QString path = folder + "/statm";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const std::uint64_t pages = bytes / std::uint64_t(sysconf(_SC_PAGESIZE));
        file.write(QByteArray::number(qulonglong(pages)) + " " + QByteArray::number(qulonglong(pages)) +
                   " 0 0 0 0 0\n");
    }
    return path;
}

} // namespace

TEST(MainWindowPreferences, EveryPageCancelAndTheGeneralChoicesTakeEffectAndSurviveARestart)
{
    test_support::clear_settings();
    const ProgramStart programStart;
    DpiManager::Instance().SetMultiplier(1.0f);
    ASSERT_TRUE(install_language("de", "Deutsch"));
    LanguageManager::Instance().Reload();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::uint64_t limit = 0;
    int sliderMemory = 0;
    {
        MainWindow window;
        start(window);
        ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
        ASSERT_NO_FATAL_FAILURE(stroke(window.GetCanvasWidget(), painter_of(window), 400, 400, 1400, 900));
        ASSERT_TRUE(wet(window)) << "the stroke left no wet paint";
        // The SIMD engine runs (as "-fluid-engine simdmp" chooses it, while "CPP" stays stored): an OK
        // that leaves the stored choice as it was keeps it; the GPU choice below switches, paint still wet.
        painter_of(window)->SwitchEngine(3);
        ASSERT_TRUE(wait_until([&]() { return engine_type(window) == 3; }));
        ASSERT_TRUE(wet(window));
        std::unique_ptr<QTimer> notes(accept_notes(nullptr));

        // Every page, as the user sees it; choices made on several, then Cancel: nothing changes.
        const QByteArray fileBefore = settings_file();
        in_preferences(window, [&](DialogPreferences* dialog) {
            for (int row = 0; row < dialog->GetContents()->count(); ++row) {
                show_page(dialog, row);
                EXPECT_EQ(dialog->GetPages()->currentIndex(), row);
                const QString label = dialog->GetContents()->item(row)->text().toLower().replace(' ', '_');
                dialog->grab().save(test_support::output_dir() +
                                    QString("/preferences_page_%1_%2.png").arg(row).arg(label));
                // No page asks for a restart (the engine switches at OK) or offers the Windows
                // tablet drivers, which do nothing here.
                for (QWidget* w : dialog->GetPage(row)->findChildren<QWidget*>()) {
                    QString text;
                    if (auto* l = qobject_cast<QLabel*>(w))
                        text = l->text();
                    else if (auto* b = qobject_cast<QAbstractButton*>(w))
                        text = b->text();
                    if (w->isVisible()) {
                        EXPECT_FALSE(text.contains("restart") || text.contains("WinTab") ||
                                     text.contains("Ink device"))
                            << label.toStdString() << ": " << text.toStdString();
                    }
                }
            }
            auto* general = general_of(dialog);
            EXPECT_TRUE(general->ui->radioBrushEngineCPU->isChecked());
            general->ui->radioBrushEngineGPU->setChecked(true);
            general->ui->sliderDpi->setValue(5);
            general->ui->sliderJpegQuality->setValue(37);
            general->ui->sliderMemory->setValue(general->ui->sliderMemory->minimum());
            auto* pressure = qobject_cast<DialogPreferencesPagePenPressure*>(dialog->GetPage(5));
            pressure->checkboxUsePressure->setChecked(false);
            qobject_cast<DialogPreferencesPageSafeBoundary*>(dialog->GetPage(6))
                ->spinboxSafeBoundarySize->setValue(50);
            press(dialog, QDialogButtonBox::Cancel);
        });
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
        EXPECT_EQ(settings_file(), fileBefore) << "Cancel wrote to the settings";
        EXPECT_FLOAT_EQ(DpiManager::Instance().GetMultiplier(), 1.0f);
        EXPECT_EQ(engine_type(window), 3) << "Cancel switched the engine";

        window.grab().save(test_support::output_dir() + "/preferences_scale_100.png");
        // OK: the CPU engine, 120 % scale, JPEG quality 37, the least undo memory and German.
        const int dpiBefore = DpiManager::Instance().GetDpi();
        // The dialog's own least size, not the one its last opening fitted to the screen, is what a scale
        // change scales (the next opening fits it again).
        forget_screen_fit(window.GetPreferencesDialog());
        const QSize dialogMinimum = window.GetPreferencesDialog()->minimumSize();
        QMap<QWidget*, QSize> minimumBefore;
        for (QWidget* w : window.findChildren<QWidget*>())
            minimumBefore.insert(w, w->minimumSize());
        in_preferences(window, [&](DialogPreferences* dialog) {
            auto* general = general_of(dialog);
            EXPECT_FALSE(general->ui->radioBrushEngineGPU->isChecked()) << "Cancel's choice came back";
            general->ui->radioBrushEngineCPU->setChecked(true);
            general->ui->sliderDpi->setValue(5);
            general->ui->sliderJpegQuality->setValue(37);
            general->ui->sliderMemory->setValue(general->ui->sliderMemory->minimum());
            sliderMemory = general->ui->sliderMemory->value();
            limit = general->GetMemoryLimit();
            general->ui->comboBoxLanguage->setCurrentIndex(
                general->ui->comboBoxLanguage->findText("Deutsch"));
            auto* boundary = qobject_cast<DialogPreferencesPageSafeBoundary*>(dialog->GetPage(6));
            EXPECT_TRUE(boundary->checkboxSafeBoundaryVisible->isChecked());
            boundary->checkboxSafeBoundaryVisible->setChecked(false);
            press(dialog, QDialogButtonBox::Ok);
        });
        // The painter runs its queued work in order: a switch asked at OK has run before this reads.
        EXPECT_EQ(engine_type(window), 3) << "an OK that kept the stored engine dropped the running one";
        EXPECT_EQ(DialogPreferencesPageGeneral::LoadEngineType(), 1);

        // The canvas view takes up the safe boundary's visibility.
        EXPECT_TRUE(
            wait_until([&]() { return !painter_of(window)->GetViewport()->IsSafeBoundaryVisible(); }));
        // The interface scale is applied at once, to the window and its dialogs.
        EXPECT_FLOAT_EQ(DpiManager::Instance().GetMultiplier(), 1.2f);
        QCoreApplication::processEvents();
        int rescaled = 0;
        for (auto it = minimumBefore.cbegin(); it != minimumBefore.cend(); ++it)
            rescaled += it.key()->minimumSize() != it.value() ? 1 : 0;
        EXPECT_GE(rescaled, 10) << "the window's widgets did not follow the scale";
        EXPECT_EQ(window.GetPreferencesDialog()->minimumSize(),
                  QSize(DpiManager::ScaleFrom(dialogMinimum.width(), dpiBefore),
                        DpiManager::ScaleFrom(dialogMinimum.height(), dpiBefore)));
        window.grab().save(test_support::output_dir() + "/preferences_scale_120.png");

        // GPU chosen: stored for the next start, and the OpenGL engine (Mesa's, here) takes over the
        // wet paint.
        in_preferences(window, [&](DialogPreferences* dialog) {
            general_of(dialog)->ui->radioBrushEngineGPU->setChecked(true);
            press(dialog, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(DialogPreferencesPageGeneral::LoadEngineType(), 4);
        EXPECT_TRUE(wait_until([&]() { return engine_type(window) == 4; }));
        EXPECT_TRUE(wet(window)) << "the switch lost the wet paint";
        // The next JPEG export is written with the new quality.
        {
            std::atomic<bool> done{false};
            window.SaveFile(
                folder.path() + "/export.jpg", [&done]() { done = true; }, false);
            ASSERT_TRUE(wait_until([&]() { return done.load() && !window.IsProcessing(); }, 60000));
        }
        EXPECT_EQ(jpeg_first_quantiser(folder.path() + "/export.jpg"), expected_jpeg_first_quantiser(37));

        // The undo memory: with the process using a little more than the new limit, a new step takes
        // the place of the oldest one instead of adding to the history.
        {
            Settings settings;
            EXPECT_EQ(settings.ValueUInt64("memory", 0), limit);
        }
        // Below the limit first: the history grows.
        set_memory_info_paths_for_test(fake_meminfo(folder.path()).toStdString(),
                                       fake_statm(folder.path(), limit / 2).toStdString());
        const int start = history_count(window);
        ASSERT_NO_FATAL_FAILURE(stroke(window.GetCanvasWidget(), painter_of(window), 300, 300, 900, 300));
        ASSERT_TRUE(wait_passes(painter_of(window), 5));
        ASSERT_NO_FATAL_FAILURE(stroke(window.GetCanvasWidget(), painter_of(window), 300, 500, 900, 500));
        ASSERT_TRUE(wait_passes(painter_of(window), 5));
        const int before = history_count(window);
        ASSERT_GE(before, start + 2);
        set_memory_info_paths_for_test(fake_meminfo(folder.path()).toStdString(),
                                       fake_statm(folder.path(), limit + 64ull * 1024 * 1024).toStdString());
        ASSERT_NO_FATAL_FAILURE(stroke(window.GetCanvasWidget(), painter_of(window), 300, 700, 900, 700));
        ASSERT_NO_FATAL_FAILURE(stroke(window.GetCanvasWidget(), painter_of(window), 300, 900, 900, 900));
        ASSERT_TRUE(wait_passes(painter_of(window), 5));
        EXPECT_LE(history_count(window), before) << "the history grew past its memory limit";
        set_memory_info_paths_for_test("", "");

        main_window_test::answer_no_to_questions(&window);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    // The restart: a new window reads the same settings.
    LanguageManager::Instance().Reload();
    EXPECT_EQ(LanguageManager::Instance().GetCurrentLanguage().code, "de");
    {
        Settings settings;
        EXPECT_FLOAT_EQ(DpiManager::CheckedMultiplier(settings.value("dpi_multiplier", "1").toString()),
                        1.2f);
    }
    MainWindow window;
    start(window);
    EXPECT_TRUE(wait_until([&]() { return engine_type(window) == 4; }));
    in_preferences(window, [&](DialogPreferences* dialog) {
        auto* general = general_of(dialog);
        EXPECT_TRUE(general->ui->radioBrushEngineGPU->isChecked());
        EXPECT_EQ(general->ui->sliderDpi->value(), 5);
        EXPECT_EQ(general->ui->labelDpiVal->text(), "120%");
        EXPECT_EQ(general->ui->spinboxJpegQuality->value(), 37);
        EXPECT_EQ(general->ui->sliderMemory->value(), sliderMemory);
        EXPECT_EQ(general->ui->comboBoxLanguage->currentText(), "Deutsch");
        press(dialog, QDialogButtonBox::Cancel);
    });
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    DpiManager::Instance().SetMultiplier(1.0f);
    {
        Settings settings;
        settings.remove("language");
        settings.setValue("engine", "CPP");
    }
    QDir(LanguageManager::LanguagesFolder()).removeRecursively();
    LanguageManager::Instance().Reload();
}

namespace {

// What the painter holds of the wet paint, GPU paint read back first.
struct FluidFacts {
    double pigment = 0.0;
    std::vector<float> densA; // the flowing layer's pigment, cell by cell
    bool dry = true;
};

// How much pigment moved between two moments: the cell-by-cell difference of the flowing layer.
double moved(const FluidFacts& a, const FluidFacts& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.densA.size() && i < b.densA.size(); ++i)
        sum += std::abs(double(a.densA[i]) - double(b.densA[i]));
    return sum;
}

FluidFacts fluid_facts(MainWindow& window)
{
    FluidFacts facts;
    in_painter(window, [&facts](Painter* painter) {
        FluidEngine* engine = painter->GetFluid() ? painter->GetFluid()->GetEngine() : nullptr;
        if (!engine)
            return;
        engine->FlushPendingPaint();
        const EngineFloatLayer densA = engine_float_layer(engine, FluidEngine_LayerType::DensA, 0);
        const EngineFloatLayer midA = engine_float_layer(engine, FluidEngine_LayerType::MidA, 0);
        for (std::int64_t i = 0; i < std::int64_t(engine->mGridWidth) * engine->mGridHeight; ++i) {
            facts.pigment += double(densA[i]) + double(midA[i]);
            facts.densA.push_back(densA[i]);
        }
        facts.dry = engine->IsDry();
    });
    return facts;
}

// Notes the text of every message box the window shows, and closes it as the user would.
QTimer* note_message_boxes(QObject* parent, QStringList* texts)
{
    auto* timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, [texts]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                texts->append(box->text());
                box->accept();
            }
        }
    });
    timer->start(30);
    return timer;
}

} // namespace

namespace {

// Replaces the text of a value box as a user does: a click into it, Ctrl+A, the keys.
void type_into(QAbstractSpinBox* box, const QString& text)
{
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return box->hasFocus(); }, 60000)) << "the box took no focus";
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// What a page's check box or value box shows.
QString shown_by(DialogPreferences* dialog, int row, const char* name)
{
    QWidget* page = dialog->GetPage(row);
    if (auto* box = page->findChild<QCheckBox*>(name))
        return box->isChecked() ? "on" : "off";
    if (auto* box = page->findChild<QAbstractSpinBox*>(name))
        return box->text();
    return "<no such widget>";
}

} // namespace

// A change on every page of Preferences, made with the mouse and the keys, then Cancel: opened again,
// each page shows what is stored, not the dropped change, and an OK then puts none of them into effect
// (the pen's pressure options, the safe boundary of the next canvas). The Pen pressure page kept its
// changes for the session, and the Safe boundary page its size.
// The memory limit lowered on the General page as a user does it: while the program stays below it the
// history grows; once the program is past it, old steps go as the user paints and before an undo, the
// newest stay, and the status line says how many steps can be undone.
TEST(MainWindowPreferences, PastTheMemoryLimitOldStepsGoAndTheStatusLineSaysHowManyAreLeft)
{
    test_support::clear_settings();
    const ProgramStart programStart;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::uint64_t mb = 1024ull * 1024ull;
    set_memory_info_paths_for_test(fake_meminfo(folder.path()).toStdString(),
                                   fake_statm(folder.path(), 100 * mb).toStdString());
    ScopedGuard realFigures([] { set_memory_info_paths_for_test("", ""); });
    MainWindow window;
    start(window);
    ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
    Painter* painter = painter_of(window);

    std::uint64_t limit = 0;
    in_preferences(window, [&](DialogPreferences* dialog) {
        auto* general = general_of(dialog);
        EXPECT_EQ(general->ui->labelMemoryMaxUsed->text(), "Program memory limit");
        // The page says what the limit limits: the tip shown over the slider and its label, as Qt shows it
        // once the pointer rests there.
        for (QWidget* over : {static_cast<QWidget*>(general->ui->sliderMemory),
                              static_cast<QWidget*>(general->ui->labelMemoryMaxUsed)}) {
            QToolTip::hideText();
            const QPoint inside = over->rect().center();
            QHelpEvent rest(QEvent::ToolTip, inside, over->mapToGlobal(inside));
            QApplication::sendEvent(over, &rest);
            const std::string what = "the tip over " + over->objectName().toStdString();
            EXPECT_TRUE(wait_until(what.c_str(), [] { return QToolTip::isVisible(); }));
            EXPECT_EQ(QToolTip::text(),
                      "The memory the whole program may use: past it, the oldest undo steps are let go.");
        }
        QToolTip::hideText();
        dialog->grab().save(test_support::output_dir() + "/preferences_memory_limit.png");
        QTest::keyClick(general->ui->sliderMemory, Qt::Key_Home);
        EXPECT_EQ(general->ui->sliderMemory->value(), general->ui->sliderMemory->minimum());
        limit = general->GetMemoryLimit();
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_GT(limit, 0u);
    {
        Settings settings;
        ASSERT_EQ(settings.ValueUInt64("memory", 0), limit);
    }
    const auto paint = [&](float y) {
        ASSERT_NO_FATAL_FAILURE(stroke(window.GetCanvasWidget(), painter, 300, y, 1600, y + 100));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    };
    const auto undoable = [&] {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetActions()->GetCurrentIndex() + 1; });
        return n;
    };
    const auto expected_text = [](int n) {
        return n == 1 ? QString("Older undo steps were let go to stay within the memory limit: 1 step can "
                                "be undone.")
                      : QString("Older undo steps were let go to stay within the memory limit: %1 steps "
                                "can be undone.")
                            .arg(n);
    };
    const auto said = [&]() { return window.statusBar()->currentMessage(); };
    const QString opening = "Older undo steps were let go";

    // Below the limit: every stroke is a step, and nothing is said.
    set_memory_info_paths_for_test(fake_meminfo(folder.path()).toStdString(),
                                   fake_statm(folder.path(), limit / 2).toStdString());
    window.statusBar()->clearMessage();
    const int start = history_count(window);
    for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(paint(200.0f + 150.0f * float(i)));
    ASSERT_EQ(history_count(window), start + 4);
    EXPECT_FALSE(said().startsWith(opening)) << said().toStdString();

    // Past it: the next stroke is kept, older ones go, and the status line says how many are left.
    set_memory_info_paths_for_test(fake_meminfo(folder.path()).toStdString(),
                                   fake_statm(folder.path(), limit + 64 * mb).toStdString());
    ASSERT_NO_FATAL_FAILURE(paint(900.0f));
    ASSERT_TRUE(wait_until(
        "the status line to say that old steps went", [&] { return said().startsWith(opening); }, 60000,
        [&] { return "status '" + said().toStdString() + "'"; }));
    const int left = undoable();
    EXPECT_LT(history_count(window), start + 5);
    EXPECT_GE(left, 1) << "the newest step went";
    EXPECT_EQ(said(), expected_text(left));
    window.grab().save(test_support::output_dir() + "/memory_limit_status_line.png");

    // Undo, still past it: the step undone and the one below it stay, and each undo that let steps go
    // says so; the words of the one before do not stay to tell a count gone by. The last steps undo and
    // redo as always.
    int undos = 0;
    while (undoable() > 0) {
        const int before = undoable();
        main_window_test::menu_action(window, "menuEdit_undo")->trigger();
        ASSERT_TRUE(wait_until(
            "the undo to be taken", [&] { return undoable() < before; }, 60000));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ++undos;
        const int now = undoable();
        std::cout << "undo " << undos << ": " << before << " to " << now << " undoable, status '"
                  << said().toStdString() << "'" << std::endl;
        // Caught up, the window has heard the history's steps and any relief of this undo.
        if (now < before - 1)
            EXPECT_EQ(said(), expected_text(now)) << "undo " << undos;
        else
            EXPECT_FALSE(said().startsWith(opening)) << "undo " << undos << ": " << said().toStdString();
        EXPECT_GE(now, std::min(before - 1, 1)) << "undo " << undos << ": the step below the undone one went";
    }
    EXPECT_GE(undos, 2);
    int redos = 0;
    while (undoable() < history_count(window) && redos < 10) {
        // The command names the step it takes while there is one (it stays enabled for its key).
        ASSERT_TRUE(wait_until("Redo to name a step", [&] {
            return main_window_test::menu_action(window, "menuEdit_redo")->text() != "&Redo";
        }));
        const int before = undoable();
        main_window_test::menu_action(window, "menuEdit_redo")->trigger();
        ASSERT_TRUE(wait_until(
            "the redo to be taken", [&] { return undoable() > before; }, 60000,
            [&] {
                QString boxes;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                        boxes += box->text() + "; ";
                return "steps " + std::to_string(history_count(window)) + ", undoable " +
                       std::to_string(undoable()) + ", redo '" +
                       main_window_test::menu_action(window, "menuEdit_redo")->text().toStdString() + "'" +
                       ", boxes: " + boxes.toStdString() + " status '" + said().toStdString() + "'";
            }));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ++redos;
    }
    EXPECT_GE(redos, 2) << "the steps kept came back";
    EXPECT_TRUE(wait_until("Redo to name no step", [&] {
        return main_window_test::menu_action(window, "menuEdit_redo")->text() == "&Redo";
    }));

    main_window_test::answer_no_to_questions(&window);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

// The memory limit set by keys on the General page is the one the page shows when it is opened again,
// and an OK that changes nothing keeps it. The machine's total is a 24 GB one, where each step of the
// slider (1 %) is 241 MB and a stored step used to read back one step lower.
TEST(MainWindowPreferences, TheMemoryLimitSetIsShownAgainAndKeptByTheNextOk)
{
    test_support::clear_settings();
    const ProgramStart programStart;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString meminfo = folder.path() + "/meminfo";
    {
        QFile file(meminfo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("MemTotal:       24678060 kB\nMemFree:        20000000 kB\nMemAvailable:   20000000 kB\n");
    }
    set_memory_info_paths_for_test(meminfo.toStdString(), "");
    ScopedGuard realFigures([] { set_memory_info_paths_for_test("", ""); });
    MainWindow window;
    start(window);
    ASSERT_TRUE(ready_to_paint(window, 2000, 1500));

    struct Case {
        std::vector<int> keys;
        QString shown;
    };
    const std::vector<Case> cases = {
        {{Qt::Key_Home, Qt::Key_PageUp, Qt::Key_Right}, "3132 MB"},
        {{Qt::Key_Home, Qt::Key_PageUp, Qt::Key_PageUp}, "5301 MB"},
        {{Qt::Key_Home, Qt::Key_Right}, "722 MB"},
        {{Qt::Key_End, Qt::Key_Left}, "23135 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        QString set;
        int step = -1;
        in_preferences(window, [&](DialogPreferences* dialog) {
            auto* general = general_of(dialog);
            for (int key : c.keys)
                QTest::keyClick(general->ui->sliderMemory, Qt::Key(key));
            set = general->ui->labelRamUsed->text();
            step = general->ui->sliderMemory->value();
            press(dialog, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(set, c.shown);
        std::uint64_t stored = 0;
        {
            Settings settings;
            stored = settings.ValueUInt64("memory", 0);
        }
        EXPECT_EQ(QString("%1 MB").arg(stored / (1024ull * 1024ull)), set);

        // Opened again: the same step and figure; OK with nothing changed stores the same limit.
        in_preferences(window, [&](DialogPreferences* dialog) {
            auto* general = general_of(dialog);
            EXPECT_EQ(general->ui->labelRamUsed->text(), set)
                << "the page shows another limit than the one set";
            EXPECT_EQ(general->ui->sliderMemory->value(), step);
            press(dialog, QDialogButtonBox::Ok);
        });
        Settings settings;
        EXPECT_EQ(settings.ValueUInt64("memory", 0), stored)
            << "an OK that changed nothing changed the limit";
    }

    main_window_test::answer_no_to_questions(&window);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

TEST(MainWindowPreferences, CancelDropsTheChangesOfEveryPage)
{
    test_support::clear_settings();
    MainWindow window;
    start(window);
    ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
    struct Change {
        int row;
        const char* name;
        const char* typed; // nullptr: the check box is clicked
    };
    const Change changes[] = {
        {0, "checkboxZoomAtCursor", nullptr}, {1, "checkboxAutoShowWater", nullptr},
        {2, "spinboxStencilOpacity", "77"},   {3, "checkboxMultitouch", nullptr},
        {5, "checkboxOpacity", nullptr},      {5, "spinboxSoft", "40"},
        {6, "spinboxSafeBoundarySize", "33"}, {7, "checkboxFadeEnable", nullptr},
    };
    const auto influences = [&window]() {
        std::map<std::string, float> map;
        in_painter(window, [&map](Painter* painter) {
            const auto& held = painter->GetWacomController()->GetPressureInfluences();
            map.insert(held.begin(), held.end());
        });
        return map;
    };
    const std::map<std::string, float> inForce = influences();
    ASSERT_FALSE(inForce.empty()) << "no pen pressure options in force to compare";
    // The margin a new canvas gets, as File > New reads it.
    const auto boundary = []() {
        Settings settings;
        settings.beginGroup("safe_boundary");
        return settings.ValueInt("size_percent", 10);
    };
    const int storedSize = boundary();
    std::vector<QString> before;
    QString keyBefore;
    in_preferences(window, [&](DialogPreferences* dialog) {
        for (const Change& c : changes) {
            SCOPED_TRACE(c.name);
            show_page(dialog, c.row);
            QWidget* page = dialog->GetPage(c.row);
            before.push_back(shown_by(dialog, c.row, c.name));
            if (c.typed) {
                auto* box = page->findChild<QAbstractSpinBox*>(c.name);
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(box->isVisible());
                ASSERT_NO_FATAL_FAILURE(type_into(box, c.typed));
            } else {
                auto* box = page->findChild<QCheckBox*>(c.name);
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(box->isVisible() && box->isEnabled());
                QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
            }
            EXPECT_NE(shown_by(dialog, c.row, c.name), before.back()) << "the change did not take";
        }
        // The Keyboard page: Shift+F9 typed for New Layer.
        show_page(dialog, 4);
        auto* keyboard = qobject_cast<DialogPreferencesPageKeyboardShortcuts*>(dialog->GetPage(4));
        ASSERT_TRUE(keyboard->SelectAction("menuLayers_new_layer"));
        keyBefore = keyboard->GetShownShortcut("menuLayers_new_layer");
        QTest::keyClick(keyboard->ui->keySequenceEdit, Qt::Key_F9, Qt::ShiftModifier);
        EXPECT_EQ(keyboard->GetShownShortcut("menuLayers_new_layer"), "Shift+F9");
        dialog->grab().save(test_support::output_dir() + "/preferences_cancelled_changes.png");
        press(dialog, QDialogButtonBox::Cancel);
    });
    ASSERT_EQ(before.size(), std::size(changes));
    // Opened again: every page as stored. Then OK, which stores what the pages show.
    in_preferences(window, [&](DialogPreferences* dialog) {
        for (std::size_t i = 0; i < std::size(changes); ++i) {
            SCOPED_TRACE(changes[i].name);
            show_page(dialog, changes[i].row);
            EXPECT_EQ(shown_by(dialog, changes[i].row, changes[i].name), before[i])
                << "the cancelled change came back";
        }
        show_page(dialog, 4);
        auto* keyboard = qobject_cast<DialogPreferencesPageKeyboardShortcuts*>(dialog->GetPage(4));
        ASSERT_TRUE(keyboard->SelectAction("menuLayers_new_layer"));
        EXPECT_EQ(keyboard->GetShownShortcut("menuLayers_new_layer"), keyBefore);
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
    EXPECT_EQ(influences(), inForce) << "a cancelled pen pressure change is in force";
    EXPECT_EQ(boundary(), storedSize) << "a cancelled safe boundary size is in force";
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

// The user picks the GPU engine in the preferences: a watercolour stroke paints on the OpenGL engine, the
// water flows on, and Fast Dry (F) dries it where it lies.
TEST(MainWindowPreferences, OpenGLEnginePaintsFlowsAndDries)
{
    test_support::clear_settings();
    const ProgramStart programStart;
    MainWindow window;
    start(window);
    ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
    QStringList boxes;
    note_message_boxes(&window, &boxes);
    in_preferences(window, [&](DialogPreferences* dialog) {
        general_of(dialog)->ui->radioBrushEngineGPU->setChecked(true);
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(wait_until([&]() { return engine_type(window) == 4; })) << boxes.join("\n").toStdString();
    // The title says which engine paints.
    EXPECT_TRUE(wait_until([&]() { return window.windowTitle().endsWith(" | GPU (experimental)"); }))
        << window.windowTitle().toStdString();

    const QImage blankView = window.GetCanvasWidget()->grab().toImage();
    ASSERT_NO_FATAL_FAILURE(stroke(window.GetCanvasWidget(), painter_of(window), 400, 500, 1500, 800));
    ASSERT_TRUE(wait_passes(painter_of(window), 2));
    const FluidFacts painted = fluid_facts(window);
    EXPECT_GT(painted.pigment, 0.0);
    EXPECT_FALSE(painted.dry);
    // The wet stroke shows on the canvas right away, not only once it has dried.
    const QImage wetView = window.GetCanvasWidget()->grab().toImage();
    EXPECT_NE(wetView, blankView);
    ASSERT_TRUE(wait_passes(painter_of(window), 40));
    const FluidFacts flowed = fluid_facts(window);
    // The water carries pigment on (and lays it down as it dries): the wet layer's picture changes.
    EXPECT_GT(moved(painted, flowed), 0.01 * painted.pigment) << "the paint did not flow";
    EXPECT_NEAR(flowed.pigment, painted.pigment, 0.05 * painted.pigment)
        << "flow moves pigment, it makes none";

    {
        const main_window_test::KeyRouter router(window); // the application object's key routing
        QTest::keyClick(window.GetCanvasWidget(), Qt::Key_F);
    }
    ASSERT_TRUE(wait_until([&]() { return fluid_facts(window).dry; }));
    ASSERT_TRUE(wait_passes(painter_of(window), 3));
    const FluidFacts dried = fluid_facts(window);
    EXPECT_GT(dried.pigment, 0.5 * painted.pigment) << "the paint stays where it dried";
    EXPECT_EQ(engine_type(window), 4);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

    const QImage dryView = window.GetCanvasWidget()->grab().toImage();
    QImage both(wetView.width() * 2 + 8, wetView.height(), QImage::Format_RGB32);
    both.fill(Qt::gray);
    {
        QPainter p(&both);
        p.drawImage(0, 0, wetView);
        p.drawImage(wetView.width() + 8, 0, dryView);
    }
    EXPECT_TRUE(both.save(test_support::output_dir() + "/opengl_engine_window_wet_then_dry.png"));

    main_window_test::answer_no_to_questions(&window);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    test_support::clear_settings();
}

// Where OpenGL cannot start (a context of the core profile only, a damaged shader archive, a shader key in
// the settings that is not the archive's), choosing it says so in one message box, the plain engine paints
// on, and choosing it again says nothing more.
TEST(MainWindowPreferences, OpenGLThatCannotStartSaysSoOnceAndThePlainEnginePaints)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.s");
    {
        // Every entry's bytes flipped past the first local header: what is read there is not the sources.
        ShaderLoader::Instance();
        QFile resource(QString::fromLatin1(ShaderLoader::kArchive));
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        QByteArray bytes = resource.readAll();
        for (int i = 64; i < bytes.size() / 2; ++i)
            bytes[i] = char(~bytes[i]);
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    struct Case {
        const char* what;
        const char* expected; // in the message after its common start
    };
    const Case cases[] = {
        {"core profile only", "No OpenGL 4.3 compatibility context"},
        {"damaged archive", "shader"},
        {"key of another archive", "did not compile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::clear_settings();
        const ProgramStart programStart;
        const std::string what = c.what;
        if (what == "core profile only") {
            QSurfaceFormat core;
            core.setVersion(4, 3);
            core.setProfile(QSurfaceFormat::CoreProfile);
            gl_set_engine_context_requests({core});
        } else if (what == "damaged archive") {
            ShaderLoader::Instance().SetArchive(damaged);
        } else {
            Settings settings;
            settings.beginGroup(shader_cipher::kGroup);
            settings.setValue("archive_key", QStringLiteral("0123456789abcdef"));
        }
        {
            MainWindow window;
            start(window);
            ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
            QStringList boxes;
            note_message_boxes(&window, &boxes);
            for (int round = 0; round < 2; ++round) {
                in_preferences(window, [&](DialogPreferences* dialog) {
                    general_of(dialog)->ui->radioBrushEngineGPU->setChecked(true);
                    press(dialog, QDialogButtonBox::Ok);
                });
                if (round == 0) {
                    EXPECT_TRUE(wait_until([&]() { return !boxes.isEmpty(); }));
                }
                ASSERT_TRUE(wait_passes(painter_of(window), 3));
                EXPECT_EQ(engine_type(window), 1);
                QCoreApplication::processEvents();
                EXPECT_FALSE(window.windowTitle().contains("GPU")) << window.windowTitle().toStdString();
                // Back to the CPU choice, so that the next OK asks for OpenGL again.
                in_preferences(window, [&](DialogPreferences* dialog) {
                    general_of(dialog)->ui->radioBrushEngineCPU->setChecked(true);
                    press(dialog, QDialogButtonBox::Ok);
                });
            }
            ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
            ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
            const QString start = QStringLiteral("The OpenGL engine could not be started: ");
            EXPECT_TRUE(boxes[0].startsWith(start)) << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].mid(start.size()).contains(QString::fromLatin1(c.expected)))
                << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].endsWith(". The standard engine is used.")) << boxes[0].toStdString();
            ASSERT_NO_FATAL_FAILURE(
                stroke(window.GetCanvasWidget(), painter_of(window), 400, 500, 1500, 800));
            ASSERT_TRUE(wait_passes(painter_of(window), 2));
            EXPECT_GT(fluid_facts(window).pigment, 0.0);
            EXPECT_EQ(engine_type(window), 1);
            main_window_test::answer_no_to_questions(&window);
            window.close();
            ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
        }
        gl_set_engine_context_requests({});
        ShaderLoader::Instance().ClearOverrides();
    }
    test_support::clear_settings();
}

namespace {

auto* keyboard_of(DialogPreferences* dialog)
{
    return qobject_cast<DialogPreferencesPageKeyboardShortcuts*>(dialog->GetPage(4));
}

// Types keys into the capture field as the user does: press and release.
void type_keys(DialogPreferencesPageKeyboardShortcuts* page, Qt::Key key, Qt::KeyboardModifiers mods)
{
    page->ui->keySequenceEdit->setFocus();
    QTest::keyClick(page->ui->keySequenceEdit, key, mods);
}

} // namespace

// A new shortcut typed on the Keyboard page: a conflict is offered, "Change" moves the keys, OK makes
// them work in the window at once and after a restart, and Reset takes them back.
TEST(MainWindowPreferences, AShortcutChangedOnTheKeyboardPageWorksAtOnceAfterARestartAndResets)
{
    test_support::clear_settings();
    auto layer_count = [](MainWindow& window) {
        int count = 0;
        in_painter(window,
                   [&count](Painter* painter) { count = painter->GetLayerManager()->GetLayerCount(); });
        return count;
    };
    auto press_in_window = [&](MainWindow& window, Qt::Key key, Qt::KeyboardModifiers mods) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        window.GetCanvasWidget()->setFocus();
        QTest::keyClick(window.GetCanvasWidget(), key, mods);
    };
    {
        MainWindow window;
        main_window_test::KeyRouter router(window);
        start(window);
        ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
        QAction* newLayer = main_window_test::menu_action(window, "menuLayers_new_layer");
        QAction* saveAs = main_window_test::menu_action(window, "menuFile_save_as");
        ASSERT_NE(newLayer, nullptr);
        ASSERT_NE(saveAs, nullptr);
        in_preferences(window, [&](DialogPreferences* dialog) {
            show_page(dialog, 4);
            auto* page = keyboard_of(dialog);
            ASSERT_TRUE(page->SelectAction("menuFile_save_as"));
            ASSERT_EQ(page->GetShownShortcut("menuFile_save_as"), "Ctrl+Shift+S");
            // The action's own keys again: no conflict with itself, nothing changes.
            type_keys(page, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_TRUE(page->ui->labelShortcut->text().isEmpty());
            EXPECT_FALSE(page->IsChanged());

            ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
            // A modifier alone is for hold actions, never for a menu command.
            type_keys(page, Qt::Key_Control, Qt::ControlModifier);
            EXPECT_EQ(page->ui->labelShortcut->text(),
                      "Sorry, shortcut \"Ctrl\" can't be used for menu items");
            // Keys another action holds: the conflict is offered, and "Change" moves them here.
            type_keys(page, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(page->ui->labelShortcut->text(),
                      QString("Shortcut \"Ctrl+Shift+S\" is already used in action \"%1\".")
                          .arg(saveAs->property("name").toString()));
            EXPECT_TRUE(page->ui->buttonReplaceShortcut->isVisible());
            EXPECT_TRUE(page->GetShownShortcut("menuLayers_new_layer").isEmpty()) << "taken before Change";
            dialog->grab().save(test_support::output_dir() + "/preferences_keyboard_conflict.png");
            QTest::mouseClick(page->ui->buttonReplaceShortcut, Qt::LeftButton);
            EXPECT_FALSE(page->ui->buttonReplaceShortcut->isVisible());
            EXPECT_EQ(page->GetShownShortcut("menuLayers_new_layer"), "Ctrl+Shift+S");
            // Then keys of its own.
            type_keys(page, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
            EXPECT_TRUE(page->ui->labelShortcut->text().isEmpty());
            EXPECT_EQ(page->GetShownShortcut("menuLayers_new_layer"), "Ctrl+Alt+J");
            ASSERT_TRUE(page->SelectAction("menuFile_save_as"));
            EXPECT_TRUE(page->GetShownShortcut("menuFile_save_as").isEmpty()) << "Change left the keys twice";
            dialog->grab().save(test_support::output_dir() + "/preferences_keyboard_changed.png");
            press(dialog, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(newLayer->shortcuts().contains(QKeySequence("Ctrl+Alt+J")));
        EXPECT_FALSE(saveAs->shortcuts().contains(QKeySequence("Ctrl+Shift+S"))) << "the keys were not moved";
        const int before = layer_count(window);
        ASSERT_NO_FATAL_FAILURE(press_in_window(window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier));
        EXPECT_TRUE(wait_until([&]() { return layer_count(window) == before + 1; }))
            << "the new shortcut did not reach its command";
        main_window_test::answer_no_to_questions(&window);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    MainWindow window;
    main_window_test::KeyRouter router(window);
    start(window);
    ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
    QAction* newLayer = main_window_test::menu_action(window, "menuLayers_new_layer");
    QAction* saveAs = main_window_test::menu_action(window, "menuFile_save_as");
    EXPECT_TRUE(newLayer->shortcuts().contains(QKeySequence("Ctrl+Alt+J"))) << "the layout was not kept";
    // Reset: each action takes its default back; an action's default never conflicts with itself.
    in_preferences(window, [&](DialogPreferences* dialog) {
        show_page(dialog, 4);
        auto* page = keyboard_of(dialog);
        ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
        QTest::mouseClick(page->ui->buttonResetCurrent, Qt::LeftButton);
        EXPECT_TRUE(page->ui->labelShortcut->text().isEmpty());
        EXPECT_TRUE(page->GetShownShortcut("menuLayers_new_layer").isEmpty());
        QTest::mouseClick(page->ui->buttonResetCurrent, Qt::LeftButton);
        EXPECT_TRUE(page->ui->labelShortcut->text().isEmpty()) << "Reset conflicted with the action itself";
        ASSERT_TRUE(page->SelectAction("menuFile_save_as"));
        QTest::mouseClick(page->ui->buttonResetCurrent, Qt::LeftButton);
        EXPECT_TRUE(page->ui->labelShortcut->text().isEmpty());
        EXPECT_EQ(page->GetShownShortcut("menuFile_save_as"), "Ctrl+Shift+S");
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(newLayer->shortcuts().contains(QKeySequence("Ctrl+Alt+J")));
    EXPECT_TRUE(saveAs->shortcuts().contains(QKeySequence("Ctrl+Shift+S")));
    const int before = layer_count(window);
    ASSERT_NO_FATAL_FAILURE(press_in_window(window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
    EXPECT_EQ(layer_count(window), before) << "the reset shortcut still acts";
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

// A layout file that cannot be written: the page says so, OK still closes the dialog, the keys act for
// this run and the program goes on.
TEST(MainWindowPreferences, AKeyboardLayoutThatCannotBeWrittenIsReportedNotThrown)
{
    test_support::clear_settings();
    QStringList errors;
    const UserMessagePresenter previous =
        set_user_message_presenter([&errors](UserMessageKind::Enum kind, const QString& text) {
            if (kind == UserMessageKind::ERROR_BOX)
                errors << text;
        });
    const QString layout = KeyboardActionManager::UserLayoutPath(KeyboardActionManager::LayoutName());
    QFile::remove(layout);
    ASSERT_TRUE(QDir().mkpath(layout + "/blocked")) << "a folder where the layout file belongs";
    {
        MainWindow window;
        start(window);
        QAction* newLayer = main_window_test::menu_action(window, "menuLayers_new_layer");
        in_preferences(window, [&](DialogPreferences* dialog) {
            show_page(dialog, 4);
            auto* page = keyboard_of(dialog);
            ASSERT_TRUE(page->SelectAction("menuLayers_new_layer"));
            type_keys(page, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
            press(dialog, QDialogButtonBox::Ok);
        });
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith("Unable to save the keyboard shortcuts."))
            << errors[0].toStdString();
        EXPECT_TRUE(newLayer->shortcuts().contains(QKeySequence("Ctrl+Alt+K")));
        main_window_test::answer_no_to_questions(&window);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    set_user_message_presenter(previous);
    QDir(layout).removeRecursively();
}

// Pen pressure turned off on its page: a light and a heavy pen stroke paint alike, where with pressure
// on the heavy one is wider or darker.
TEST(MainWindowPreferences, PenPressureOffMakesAPenStrokeIgnoreItsPressure)
{
    test_support::clear_settings();
    {
        Settings settings;
        settings.setValue("tablet/high_precision", true);
    }
    MainWindow window;
    start(window);
    ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    auto to_widget = [&](float x, float y) {
        double wx = 0.0, wy = 0.0;
        mapper.forward.Map(x, y, &wx, &wy);
        return QPointF(wx, wy);
    };
    auto pen_stroke = [&](float y, qreal pressure) {
        auto send = [&](QEvent::Type type, QPointF p, qreal pr, Qt::MouseButton b, Qt::MouseButtons bs) {
            QTabletEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), QTabletEvent::Stylus,
                           QTabletEvent::Pen, pr, 0, 0, 0, 0, 0, Qt::NoModifier, 1, b, bs);
            QApplication::sendEvent(canvas, &e);
        };
        send(QEvent::TabletPress, to_widget(300, y), pressure, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(wait_passes(painter, 1));
        for (float x = 350; x <= 1700; x += 50) {
            send(QEvent::TabletMove, to_widget(x, y), pressure, Qt::NoButton, Qt::LeftButton);
            ASSERT_TRUE(wait_passes(painter, 1));
        }
        send(QEvent::TabletRelease, to_widget(1700, y), 0.0, Qt::LeftButton, Qt::NoButton);
        ASSERT_TRUE(wait_passes(painter, 30));
    };
    // Across a stroke's middle part: the mean count of changed pixels per column, and their mean grey
    // (the paper's grain makes a single column too uneven to compare).
    auto measure = [&](const QImage& before, const QImage& after, float y) {
        const int span = int(to_widget(1000, y + 120).y() - to_widget(1000, y).y());
        int changed = 0, columns = 0;
        double grey = 0.0;
        for (float x = 800; x <= 1400; x += 20) {
            const QPointF c = to_widget(x, y);
            ++columns;
            for (int wy = int(c.y()) - span; wy <= int(c.y()) + span; ++wy) {
                if (after.pixel(int(c.x()), wy) != before.pixel(int(c.x()), wy)) {
                    ++changed;
                    grey += qGray(after.pixel(int(c.x()), wy));
                }
            }
        }
        return std::make_pair(double(changed) / columns, changed > 0 ? grey / changed : 255.0);
    };
    auto grab = [&](const QString& name) {
        wait_passes(painter, 3);
        QImage image = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.save(test_support::output_dir() + "/" + name + ".png");
        return image;
    };

    const QImage blank = grab("pressure_on_before");
    ASSERT_NO_FATAL_FAILURE(pen_stroke(300, 0.15));
    ASSERT_NO_FATAL_FAILURE(pen_stroke(600, 1.0));
    const QImage on = grab("pressure_on_light_and_heavy");
    const auto lightOn = measure(blank, on, 300);
    const auto heavyOn = measure(blank, on, 600);
    EXPECT_GT(lightOn.first, 0);
    EXPECT_TRUE(heavyOn.first > lightOn.first * 1.5 || heavyOn.second + 10 < lightOn.second)
        << "with pressure on the strokes should differ: " << lightOn.first << "/" << lightOn.second << " vs "
        << heavyOn.first << "/" << heavyOn.second;

    in_preferences(window, [&](DialogPreferences* dialog) {
        show_page(dialog, 5);
        auto* page = qobject_cast<DialogPreferencesPagePenPressure*>(dialog->GetPage(5));
        QTest::mouseClick(page->checkboxUsePressure, Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, page->checkboxUsePressure->height() / 2));
        EXPECT_FALSE(page->checkboxUsePressure->isChecked());
        EXPECT_FALSE(page->tabwidgetPressure->isEnabled());
        dialog->grab().save(test_support::output_dir() + "/preferences_pen_pressure_off.png");
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(wait_until([&]() { return !painter->GetWacomController()->IsPressureUsed(); }));
    ASSERT_NO_FATAL_FAILURE(pen_stroke(1000, 0.15));
    ASSERT_NO_FATAL_FAILURE(pen_stroke(1300, 1.0));
    const QImage off = grab("pressure_off_light_and_heavy");
    const auto lightOff = measure(on, off, 1000);
    const auto heavyOff = measure(on, off, 1300);
    EXPECT_GT(lightOff.first, 0);
    EXPECT_NEAR(lightOff.first, heavyOff.first, 0.1 * heavyOff.first)
        << "the pen's pressure still changes the width";
    EXPECT_NEAR(lightOff.second, heavyOff.second, 4.0) << "the pen's pressure still changes the colour";
    std::cout << "pressure on, light/heavy: " << lightOn.first << "/" << lightOn.second << " vs "
              << heavyOn.first << "/" << heavyOn.second << "; off: " << lightOff.first << "/"
              << lightOff.second << " vs " << heavyOff.first << "/" << heavyOff.second << std::endl;
    main_window_test::answer_no_to_questions(&window);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    Settings settings;
    settings.remove("tablet/high_precision");
    settings.remove("wacom/use_pressure");
}

// The Color page's "Show Wet" colour, chosen in the colour dialog as a user does, tints the wet paint of
// the running artwork as soon as OK is pressed: no new artwork and no restart.
TEST(MainWindowPreferences, AChangedShowWetColourActsOnTheOpenArtworkAtOk)
{
    test_support::clear_settings();
    const ProgramStart programStart;
    MainWindow window;
    start(window);
    ASSERT_TRUE(ready_to_paint(window, 2000, 1500));
    Painter* painter = painter_of(window);
    auto flow = [&]() {
        ColorA<unsigned char> c;
        in_painter(window, [&c](Painter* p) { c = p->GetFluid()->GetParams().flowColor; });
        return QColor(c.r, c.g, c.b);
    };
    ASSERT_EQ(flow(), QColor("#00e6ff")) << "the artwork starts with the stored colour";
    ASSERT_NO_FATAL_FAILURE(stroke(window.GetCanvasWidget(), painter, 400, 400, 1400, 900));
    ASSERT_TRUE(wet(window));
    // The wet paint is shown in its colour, and stays wet while the user is in the dialogs: a shipped
    // watercolour dries within seconds.
    in_painter(window, [](Painter* p) {
        p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::showWater)->SetValue(true);
        p->GetFluid()->GetParams().GetParameters().GetFloat(FluidParameterIds::dryme)->SetValue(0.0f);
    });
    // Pixels of the view tinted towards the chosen colour (red above green) rather than the old one; the
    // shipped watercolour holds little water, so its tint is pale.
    auto tinted = [&](const QString& name) {
        EXPECT_TRUE(wait_passes(painter, 3));
        const QImage view = window.GetCanvasWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        view.save(test_support::output_dir() + "/" + name + ".png");
        int count = 0;
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x) {
                const QRgb p = view.pixel(x, y);
                count += qRed(p) > qGreen(p) + 25 ? 1 : 0;
            }
        return count;
    };
    EXPECT_LT(tinted("show_wet_before"), 50);

    const QColor chosen(230, 20, 120);
    QString refused;
    in_preferences(window, [&](DialogPreferences* dialog) {
        show_page(dialog, 2);
        auto* page = qobject_cast<DialogPreferencesPagePalette*>(dialog->GetPage(2));
        ASSERT_NE(page, nullptr);
        // The colour dialog the button opens, answered as a user answers it.
        QObject scope;
        bool answered = false;
        test_support::when_shown(
            &scope, [] { return qobject_cast<QColorDialog*>(QApplication::activeModalWidget()); },
            [&](QWidget* shown) {
                auto* picker = static_cast<QColorDialog*>(shown);
                picker->setCurrentColor(chosen);
                picker->accept();
                answered = true;
            });
        QTest::mouseClick(page->buttonShowWetColor, Qt::LeftButton);
        if (!answered)
            refused = "no colour dialog opened";
        EXPECT_EQ(page->buttonShowWetColor->GetColor(), chosen);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    EXPECT_TRUE(wait_until([&]() { return flow() == chosen; }))
        << "the fluid still shows " << flow().name().toStdString();
    EXPECT_GT(tinted("show_wet_after"), 500) << "the wet paint does not show the new colour";
    main_window_test::answer_no_to_questions(&window);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}
