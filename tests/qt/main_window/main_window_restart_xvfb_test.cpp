// The main window after Ctrl+Q and a new start with the same settings, as a user meets it: the same size,
// the Tools panel's row of brushes whole, the Layers panel's buttons whole and where they were.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "core/platform_paths.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "painter/auto_saver.h"
#include "qt/dialogs/dialog_tutorial.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"
#include "question_test_support.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using main_window_test::painter_of;
using test_support::wait_until;

namespace {

// What one start shows: the window's size and, in window coordinates, the part of each watched widget that
// is on screen (empty when it is hidden or clipped away).
struct StartLook {
    QSize window;
    std::map<std::string, QRect> whole; // the widget's own rectangle
    std::map<std::string, QRect> shown; // the part of it that shows
};

std::string text(const QRect& r)
{
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           ", " + std::to_string(r.y());
}

void look_at(MainWindow& window, QWidget* widget, const std::string& name, StartLook* look)
{
    if (!widget)
        return;
    const QPoint at = widget->mapTo(&window, QPoint(0, 0));
    look->whole[name] = widget->rect().translated(at);
    look->shown[name] = widget->isVisible() ? widget->visibleRegion().boundingRect().translated(at) : QRect();
}

// The program started as main() starts it, its look read once the window has painted, then Ctrl+Q.
void start_look_and_quit(const char* shot, StartLook* look)
{
    MainWindow window;
    main_window_test::KeyRouter router(window);
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
    // The set-up repaints the window a tenth of a second on, as the restored docks left it.
    QTest::qWait(200);
    QCoreApplication::processEvents();

    look->window = window.size();
    auto* brushes = window.findChild<PanelBrushes*>();
    ASSERT_NE(brushes, nullptr);
    look_at(window, brushes->findChild<QWidget*>("framePaintModes"), "the Tools panel's brush row", look);
    PanelLayers* layers = window.GetLayersPanel();
    ASSERT_NE(layers, nullptr);
    for (const char* name : {"buttonNew", "buttonNewEditable", "buttonNewCorona", "buttonDuplicate",
                             "buttonCollapse", "buttonDelete"})
        look_at(window, layers->findChild<QAbstractButton*>(name), std::string("the Layers panel's ") + name,
                look);
    window.grab().save(test_support::output_dir() + "/" + shot);

    const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000))
        << "Ctrl+Q did not close the window";
}

} // namespace

// A first start, Ctrl+Q, a second start: the second has the first's size and shows the brush row and the
// Layers panel's buttons as the first did, the brush row whole.
TEST(MainWindowRestart, AfterCtrlQTheNextStartComesBackWhole)
{
    test_support::clear_settings();
    // The program's own look, whose sizes decide what the docks hold.
    StylesheetManager::Instance().Init();
    struct PlainLookAfter {
        ~PlainLookAfter() { qApp->setStyleSheet(QString()); }
    } plain;
    StartLook first, second;
    ASSERT_NO_FATAL_FAILURE(start_look_and_quit("restart_first_start.png", &first));
    ASSERT_NO_FATAL_FAILURE(start_look_and_quit("restart_second_start.png", &second));

    EXPECT_EQ(second.window, first.window)
        << "first " << first.window.width() << " x " << first.window.height() << ", then "
        << second.window.width() << " x " << second.window.height();
    ASSERT_FALSE(first.whole.empty());
    for (const auto& [name, whole] : first.whole) {
        SCOPED_TRACE(name);
        EXPECT_EQ(second.whole[name], whole) << text(second.whole[name]) << ", was " << text(whole);
        EXPECT_EQ(second.shown[name], first.shown[name])
            << "the second start shows " << text(second.shown[name]) << " of it, the first "
            << text(first.shown[name]);
    }
    const std::string row = "the Tools panel's brush row";
    EXPECT_EQ(first.shown[row], first.whole[row]) << "the first start shows " << text(first.shown[row]);
    EXPECT_EQ(second.shown[row], second.whole[row]) << "the second start shows " << text(second.shown[row]);
}

namespace {

// The first brush button of the Tools panel's row, in window coordinates.
QRect first_brush_button(MainWindow& window)
{
    auto* brushes = window.findChild<PanelBrushes*>();
    QWidget* row = brushes ? brushes->findChild<QWidget*>("framePaintModes") : nullptr;
    auto* button = row ? row->findChild<QAbstractButton*>("buttonPaintWatercolor") : nullptr;
    if (!button)
        return QRect();
    return button->rect().translated(button->mapTo(&window, QPoint(0, 0)));
}

} // namespace

// Save As r.tav, a stroke, a new size by Scene Settings (which writes the recovery copy), one more stroke,
// then an end that leaves the copy (a kill). At the next start the question comes over the window laid
// out, its brush row as after the start; "Open" brings the copy back named r.tav, changed, and the
// status line says what it is and that the later strokes are not in it; Save offers r.tav in its folder.
TEST(MainWindowRestart, ARecoveredCopyComesBackNamedAndSaysWhatItIs)
{
    test_support::clear_settings();
    StylesheetManager::Instance().Init();
    struct PlainLookAfter {
        ~PlainLookAfter() { qApp->setStyleSheet(QString()); }
    } plain;
    AutoSaver& saver = AutoSaver::Instance();
    saver.RemoveFiles();
    QTemporaryDir folder;
    const QString path = QFileInfo(folder.filePath("r.tav")).absoluteFilePath();
    const QString kept = folder.filePath("kept");
    QRect settledButton;
    {
        MainWindow window;
        main_window_test::KeyRouter router(window);
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        window.SaveFile(path, {}, false);
        ASSERT_TRUE(wait_until(
            [&]() { return window.GetCurrentFilename() == path && !window.IsProcessing(); }, 60000))
            << window.windowTitle().toStdString();
        main_window_test::stroke(window.GetCanvasWidget(), painter_of(window), 300, 300, 900, 400);
        const int saves = saver.GetSaveCount();
        ASSERT_TRUE(window.ResizeArtwork(1800.0f, 1400.0f, 72, 0, 0));
        ASSERT_TRUE(wait_until(
            [&]() {
                return saver.GetSaveCount() > saves && window.windowTitle().contains("1800 x 1400") &&
                       !window.IsProcessing();
            },
            60000))
            << window.windowTitle().toStdString();
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 1800, 1400));
        main_window_test::stroke(window.GetCanvasWidget(), painter_of(window), 300, 600, 900, 700);
        settledButton = first_brush_button(window);
        // What a kill leaves: the copy and what was written beside it, which a normal end would remove.
        QDir().mkpath(kept);
        ASSERT_TRUE(QFile::copy(saver.GetFilePath(), kept + "/AutoSave.tav"));
        for (const QString& name : QDir(saver.GetFolderPath()).entryList(QDir::Files)) {
            if (name != "AutoSave.tav") {
                ASSERT_TRUE(QFile::copy(saver.GetFolderPath() + "/" + name, kept + "/" + name));
            }
        }
        const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&window));
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    QDir().mkpath(saver.GetFolderPath());
    ASSERT_TRUE(QFile::copy(kept + "/AutoSave.tav", saver.GetFilePath()));
    for (const QString& name : QDir(kept).entryList(QDir::Files)) {
        if (name != "AutoSave.tav") {
            ASSERT_TRUE(QFile::copy(kept + "/" + name, saver.GetFolderPath() + "/" + name));
        }
    }
    const ScopedGuard removeCopy([]() { AutoSaver::Instance().RemoveFiles(); });

    MainWindow window;
    main_window_test::KeyRouter router(window);
    QRect askedButton;
    bool offered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&]() {
        QWidget* box = question_test::visible_dialog_named("AutosaveQuestion");
        QAbstractButton* open = question_test::button_of(box, "Open");
        if (!open || offered)
            return;
        offered = true;
        askedButton = first_brush_button(window);
        window.grab().save(test_support::output_dir() + "/restart_recovery_question.png");
        open->click();
    });
    answer.start(30);
    window.StartPeriodicUpdate();
    window.resize(1200, 900);
    window.show();
    ASSERT_TRUE(wait_until([&]() { return offered; }, 60000)) << "the start offered no copy";
    EXPECT_EQ(askedButton.size(), settledButton.size())
        << "under the question the brush button is " << text(askedButton) << ", after the start "
        << text(settledButton);
    ASSERT_TRUE(wait_until(
        [&]() { return !window.IsProcessing() && window.windowTitle().contains("r.tav*"); }, 60000))
        << window.windowTitle().toStdString();
    EXPECT_TRUE(window.windowTitle().contains("2000 x 1500")) << "the copy is from before the new size";
    EXPECT_TRUE(window.GetCurrentFilename().isEmpty()) << "no save writes over r.tav unasked";
    const QString said = window.statusBar()->currentMessage();
    EXPECT_TRUE(said.startsWith("Recovered 'r.tav' as it was auto-saved at ")) << said.toStdString();
    EXPECT_TRUE(
        said.endsWith("before Scene Settings changed its size: changes made after that are not in it."))
        << said.toStdString();
    window.grab().save(test_support::output_dir() + "/restart_recovered.png");

    // Ctrl+S asks where to save, offering r.tav where it was.
    QString offeredFolder, offeredFile;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog->objectName() != "FileDialogSaveAs")
                continue;
            offeredFolder = dialog->directory().absolutePath();
            offeredFile = dialog->selectedFiles().value(0);
            dialog->reject();
        }
    });
    cancel.start(30);
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return !offeredFile.isEmpty(); }, 60000))
        << "Ctrl+S asked nothing; the status line says: "
        << window.statusBar()->currentMessage().toStdString();
    EXPECT_EQ(QFileInfo(offeredFile).absoluteFilePath(), path);
    EXPECT_EQ(offeredFolder, QFileInfo(path).absolutePath());
    EXPECT_TRUE(window.GetCurrentFilename().isEmpty());

    const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&window));
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

// A picture of the stencil library that cannot be read is named at the first start: the warning comes over
// the window laid out, its brush row as after a start without it, never over docks still being set up;
// and the first start's tour is there once the box is answered.
TEST(MainWindowRestart, TheStencilLibrarysWarningComesOverTheWindowLaidOutAndKeepsTheTour)
{
    test_support::clear_settings();
    StylesheetManager::Instance().Init();
    struct PlainLookAfter {
        ~PlainLookAfter() { qApp->setStyleSheet(QString()); }
    } plain;
    QRect settledButton;
    {
        MainWindow window;
        main_window_test::KeyRouter router(window);
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        settledButton = first_brush_button(window);
        const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&window));
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    // A first start again, with the tour.
    test_support::clear_settings();
    const QString library = user_data_path() + "/Stencils";
    ASSERT_TRUE(QDir().mkpath(library));
    const QString damaged = library + "/damaged.png";
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these bytes are no picture");
    }
    const ScopedGuard removeDamaged([damaged]() { QFile::remove(damaged); });

    MainWindow window;
    main_window_test::KeyRouter router(window);
    QString warned;
    QRect warnedButton;
    UserMessagePresenter previous =
        set_user_message_presenter([&](UserMessageKind::Enum, const QString& text) {
            if (!text.contains("stencil library") || !warned.isEmpty())
                return;
            warned = text;
            warnedButton = first_brush_button(window);
            // The box as the program shows it, answered a moment later.
            QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, &window);
            QTimer::singleShot(100, &box, [&box]() {
                box.grab().save(test_support::output_dir() + "/restart_stencil_library_warning.png");
                box.accept();
            });
            box.exec();
        });
    const ScopedGuard restore([&previous]() { set_user_message_presenter(std::move(previous)); });
    window.StartPeriodicUpdate();
    window.resize(1200, 900);
    window.show();
    ASSERT_TRUE(wait_until([&]() { return !warned.isEmpty(); }, 60000))
        << "the start named no damaged stencil";
    EXPECT_TRUE(warned.contains("damaged.png")) << warned.toStdString();
    EXPECT_EQ(warnedButton.size(), settledButton.size())
        << "under the warning the brush button is " << text(warnedButton) << ", after the start "
        << text(settledButton);
    DialogTutorial* tour = window.GetTutorialDialog();
    ASSERT_NE(tour, nullptr);
    if (tour->HasPages()) {
        EXPECT_TRUE(wait_until("the first start's tour shown after the warning",
                               [&]() { return tour->isVisible(); }));
        tour->close();
    }
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&window));
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}
