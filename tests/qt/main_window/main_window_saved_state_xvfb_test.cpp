// The "*" of the title and the save question follow the history: strokes, a save, undo and redo, on the
// real window with its real file dialogs and questions.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"
#include "question_test_support.h"

#include "actions/fluid_undo_layout.h"
#include "core/scoped_guard.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_question.h"
#include "qt/main_window/recent_files.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_stencils.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using test_support::wait_until;

namespace saved_state_test {

// Where stroke i runs: a vertical line at x 300 + 250 i, from y 400 to 1000.
float stroke_x(int i)
{
    return 300.0f + 250.0f * float(i);
}

class MainWindowSavedState : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        RecentFiles::Clear();
    }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }

    void Start(bool warmUpStroke = true)
    {
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        painter = painter_of(window);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        if (!warmUpStroke)
            return;
        // The window's first stroke starts from wherever the pointer was before and falls short of its
        // line: one away from the strokes the tests look at.
        ASSERT_NO_FATAL_FAILURE(
            main_window_test::stroke(window.GetCanvasWidget(), painter, 1800.0f, 1200.0f, 1800.0f, 1300.0f));
        ASSERT_TRUE(painter_caught_up(painter));
    }

    // A window shortcut fires only in the active window with no modal dialog over it.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        QTest::keyClick(&window, key, modifiers);
    }

    void Stroke(int i)
    {
        ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(window.GetCanvasWidget(), painter, stroke_x(i),
                                                         400.0f, stroke_x(i), 1000.0f));
        ASSERT_TRUE(painter_caught_up(painter));
    }

    // The most opaque pixel of the current layer near the middle of stroke i.
    int PaintAt(int i)
    {
        int most = 0;
        in_painter(window, [&](Painter* p) {
            const auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
            ASSERT_NE(layer, nullptr);
            const Image* image = layer->GetImage();
            const int cx = int(stroke_x(i)), cy = 700;
            for (int y = cy - 40; y <= cy + 40; ++y)
                for (int x = cx - 12; x <= cx + 12; ++x)
                    most = std::max<int>(
                        most, image->GetPixels()[(std::size_t(y) * image->GetWidth() + x) * 4 + 3]);
        });
        return most;
    }
    bool Painted(int i) { return PaintAt(i) > 0; }
    // Waits until stroke i shows (or not): an undo or redo reaches the layer through the painter's passes.
    bool Shows(int i, bool shown)
    {
        return wait_until([&]() { return Painted(i) == shown; }, 60000);
    }

    bool Changed() { return window.windowTitle().contains('*'); }
    // Waits for the title to say the artwork is changed (or not), and then for nothing more to come.
    bool TitleSaysChanged(bool changed)
    {
        const bool reached = wait_until([&]() { return Changed() == changed; }, 60000);
        return reached && painter_caught_up(painter) && Changed() == changed;
    }

    // Ctrl+Shift+S, path given to the Save As dialog and its Save button pressed ("replace it?" Yes).
    void SaveAs(const QString& path)
    {
        std::unique_ptr<QTimer> answer(main_window_test::answer_file_dialog("FileDialogSaveAs", path));
        ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        ASSERT_NO_FATAL_FAILURE(SaveEnded());
    }

    void SaveEnded()
    {
        ASSERT_TRUE(painter_caught_up(painter));
        ASSERT_TRUE(wait_until([&]() { return !window.IsProcessing(); }, 60000));
        ASSERT_TRUE(painter_caught_up(painter));
    }

    // Ctrl+W (or the platform's other Quit key): true when the save question showed (it is answered
    // Cancel), false when none came and the window closed.
    bool QuitAsks(Qt::Key key = Qt::Key_W)
    {
        bool asked = false;
        std::unique_ptr<QTimer> watch(new QTimer());
        QObject::connect(watch.get(), &QTimer::timeout, [&] {
            if (auto* q =
                    qobject_cast<DialogQuestion*>(question_test::visible_dialog_named("SaveQuestion"))) {
                asked = true;
                q->grab().save(test_support::output_dir() + "/saved_state_question.png");
                q->GetButton(QuestionButton::CANCEL)->click();
            }
        });
        watch->start(30);
        Press(key, Qt::ControlModifier);
        EXPECT_TRUE(wait_until([&]() { return asked || !window.isVisible(); }, 60000));
        return asked;
    }

    MainWindow window;
    Painter* painter = nullptr;
};

} // namespace saved_state_test

using saved_state_test::MainWindowSavedState;

// Five strokes, Save As, two undos: the strokes leave the canvas and the title marks the artwork changed;
// Ctrl+W asks whether to save. Two redos bring the saved artwork back, the mark goes, and Ctrl+W closes
// without a question.
TEST_F(MainWindowSavedState, UndoPastTheSaveMarksTheArtworkChangedAndRedoBackMarksItSaved)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    for (int i = 0; i < 5; ++i)
        ASSERT_NO_FATAL_FAILURE(Stroke(i));
    ASSERT_NO_FATAL_FAILURE(SaveAs(folder.filePath("a.tav")));
    EXPECT_TRUE(window.windowTitle().contains("a.tav")) << window.windowTitle().toStdString();
    ASSERT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Painted(i)) << "stroke " << i;

    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(Shows(4, false)) << "the first undo after the save takes the last stroke away";
    EXPECT_TRUE(TitleSaysChanged(true)) << window.windowTitle().toStdString();
    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(Shows(3, false));
    EXPECT_TRUE(Painted(2));
    window.grab().save(test_support::output_dir() + "/saved_state_two_undos.png");
    EXPECT_TRUE(TitleSaysChanged(true)) << window.windowTitle().toStdString();
    EXPECT_TRUE(QuitAsks()) << "Ctrl+W closed the window over the undone strokes without asking";
    ASSERT_TRUE(window.isVisible());

    // One redo: still not what the file holds.
    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(Shows(3, true));
    EXPECT_TRUE(TitleSaysChanged(true)) << window.windowTitle().toStdString();
    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(Shows(4, true));
    EXPECT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
    EXPECT_FALSE(QuitAsks()) << "back at the saved step, Ctrl+W asked to save";
    EXPECT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

namespace saved_state_test {

enum class SaveRoad { SAVE_AS, CTRL_S, FAILED_SAVE_AS };
enum class UndoRoad { KEY, PANEL_BUTTON };

struct UndoCase {
    const char* name;
    SaveRoad save;
    UndoRoad undo;
};

class MainWindowFirstUndo : public MainWindowSavedState, public ::testing::WithParamInterface<UndoCase> {};

} // namespace saved_state_test

using saved_state_test::MainWindowFirstUndo;
using saved_state_test::SaveRoad;
using saved_state_test::UndoCase;
using saved_state_test::UndoRoad;

// Whatever the save (Save As, Ctrl+S, a Save As that fails), it leaves no step of its own: the first undo
// after it takes the last stroke away and the redo brings it back. A failed save marks nothing: the undo
// then returns to what the earlier save wrote.
TEST_P(MainWindowFirstUndo, TheFirstUndoAfterASaveTakesTheLastStrokeAway)
{
    const UndoCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    test_support::MessageRecorder messages;
    QTemporaryDir folder;
    for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(Stroke(i));
    ASSERT_NO_FATAL_FAILURE(SaveAs(folder.filePath("a.tav")));
    int last = 3;
    switch (c.save) {
    case SaveRoad::SAVE_AS:
        break;
    case SaveRoad::CTRL_S:
        ASSERT_NO_FATAL_FAILURE(Stroke(++last));
        ASSERT_TRUE(TitleSaysChanged(true));
        ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier));
        ASSERT_NO_FATAL_FAILURE(SaveEnded());
        break;
    case SaveRoad::FAILED_SAVE_AS: {
        ASSERT_NO_FATAL_FAILURE(Stroke(++last));
        const QString gif = QFileInfo(folder.filePath("x.gif")).absoluteFilePath();
        ASSERT_NO_FATAL_FAILURE(SaveAs(gif));
        ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty(); }, 60000));
        const QString text = messages.messages.last();
        EXPECT_TRUE(text.startsWith(QString("Unable to save the file into '%1'.").arg(gif)))
            << text.toStdString();
        // The reason names what can be written.
        for (const char* format : {".tav", ".psd", ".png", ".jpg", ".bmp", ".tif"})
            EXPECT_TRUE(text.contains(format)) << format << " missing in: " << text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(gif));
        break;
    }
    }
    const bool failed = c.save == SaveRoad::FAILED_SAVE_AS;
    EXPECT_TRUE(window.windowTitle().contains("a.tav")) << window.windowTitle().toStdString();
    EXPECT_TRUE(TitleSaysChanged(failed)) << window.windowTitle().toStdString();
    ASSERT_TRUE(Painted(last));

    if (c.undo == UndoRoad::KEY) {
        ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier));
    } else {
        auto* panel = window.findChild<PanelBrushes*>();
        ASSERT_NE(panel, nullptr);
        auto* undo = panel->findChild<QAbstractButton*>("buttonUndo");
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(undo->isVisible());
        QTest::mouseClick(undo, Qt::LeftButton);
    }
    EXPECT_TRUE(Shows(last, false)) << "the first undo after the save did not take the last stroke away";
    EXPECT_TRUE(Painted(last - 1));
    // After the failed save the undo is back at what a.tav holds.
    EXPECT_TRUE(TitleSaysChanged(!failed)) << window.windowTitle().toStdString();

    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(Shows(last, true));
    EXPECT_TRUE(TitleSaysChanged(failed)) << window.windowTitle().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, MainWindowFirstUndo,
    ::testing::Values(UndoCase{"SaveAsThenKey", SaveRoad::SAVE_AS, UndoRoad::KEY},
                      UndoCase{"CtrlSThenPanelButton", SaveRoad::CTRL_S, UndoRoad::PANEL_BUTTON},
                      UndoCase{"FailedSaveAsThenKey", SaveRoad::FAILED_SAVE_AS, UndoRoad::KEY}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return info.param.name; });

// After Save As a.tav and one more stroke, copies as b.png and c.psd are written, but the title goes on
// naming a.tav, which lacks the stroke: it keeps its mark, and Ctrl+W asks whether to save.
TEST_F(MainWindowSavedState, ACopyInAnotherFormatLeavesTheArtworkChanged)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(Stroke(1));
    ASSERT_NO_FATAL_FAILURE(SaveAs(folder.filePath("a.tav")));
    ASSERT_TRUE(TitleSaysChanged(false));
    ASSERT_NO_FATAL_FAILURE(Stroke(2));
    ASSERT_TRUE(TitleSaysChanged(true));
    for (const char* copy : {"b.png", "c.psd"}) {
        SCOPED_TRACE(copy);
        const QString path = QFileInfo(folder.filePath(copy)).absoluteFilePath();
        ASSERT_NO_FATAL_FAILURE(SaveAs(path));
        EXPECT_TRUE(QFileInfo(path).size() > 0) << "the copy was not written";
        EXPECT_TRUE(window.windowTitle().contains("a.tav")) << window.windowTitle().toStdString();
        EXPECT_TRUE(TitleSaysChanged(true)) << window.windowTitle().toStdString();
    }
    EXPECT_TRUE(QuitAsks()) << "Ctrl+W closed the window although a.tav lacks the last stroke";
    EXPECT_TRUE(window.isVisible());
}

namespace saved_state_test {

// The names a file dialog lists in its folder view.
QStringList listed(QFileDialog* dialog)
{
    QStringList names;
    auto* view = dialog->findChild<QListView*>("listView");
    if (!view || !view->model())
        return names;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r)
        names << view->model()->index(r, 0, root).data().toString();
    return names;
}

} // namespace saved_state_test

// Ctrl+O, Import (Ctrl+Shift+O), the Stencils dock's import and the Color Set dock's set from a picture
// list the pictures of every spelling the program reads: .jpg and .jpeg, .tif and .tiff; and still no
// other files.
TEST_F(MainWindowSavedState, TheOpenAndImportDialogsListEverySpellingOfThePictures)
{
    // No warm-up stroke: its paint would rightly have Ctrl+O ask about saving before its dialog shows.
    ASSERT_NO_FATAL_FAILURE(Start(false));
    QTemporaryDir folder;
    const QStringList pictures = {"a.png", "b.jpg", "c.jpeg", "d.tif", "e.tiff", "f.bmp"};
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (const QString& name : pictures)
        ASSERT_TRUE(picture.save(folder.filePath(name))) << name.toStdString();
    {
        QFile other(folder.filePath("notes.txt"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("not a picture");
    }
    // The dock of that name in front, shown as a click on its tab shows it.
    const auto front = [&](const char* dockName) {
        for (QDockWidget* dock : window.GetDocks())
            if (dock->objectName() == dockName) {
                dock->show();
                dock->raise();
            }
        QCoreApplication::processEvents();
    };
    const struct {
        const char* dialog;
        std::function<void()> open;
    } roads[] = {
        {"FileDialogOpen", [&] { Press(Qt::Key_O, Qt::ControlModifier); }},
        {"FileDialogImport", [&] { Press(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier); }},
        // The Stencils dock's "Create Stencil from Image File" button.
        {"importStencilDialog",
         [&] {
             front("DockStencils");
             auto* button = window.GetStencilsPanel()->findChild<QAbstractButton*>("buttonImport");
             ASSERT_NE(button, nullptr);
             ASSERT_TRUE(wait_until([&] { return button->isVisible(); }));
             QTest::mouseClick(button, Qt::LeftButton);
         }},
        // The Color Set dock's menu entry "Create Color Set from Image File".
        {"openPictureDialog",
         [&] {
             front("DockColors");
             auto* titlebar = TitlebarWidget::OfDockAround(window.GetColorsPanel());
             ASSERT_NE(titlebar, nullptr);
             QAction* entry = nullptr;
             for (QAction* a : titlebar->GetMenu()->actions())
                 if (a->text() == "Create Color Set from Image File")
                     entry = a;
             ASSERT_NE(entry, nullptr);
             entry->trigger();
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.dialog);
        QStringList seen;
        bool shown = false;
        int polls = 0;
        std::unique_ptr<QTimer> look(new QTimer());
        const QString name = QString::fromLatin1(road.dialog);
        const QString dir = folder.path();
        QObject::connect(look.get(), &QTimer::timeout, [&, name, dir] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != name)
                return;
            if (!shown) {
                shown = true;
                dialog->setDirectory(dir);
                return;
            }
            seen = saved_state_test::listed(dialog);
            // The listing is read in the background: done once all pictures are in, or after a while.
            if (std::all_of(pictures.begin(), pictures.end(),
                            [&](const QString& p) { return seen.contains(p); }) ||
                ++polls > 300)
                dialog->reject();
        });
        look->start(30);
        ASSERT_NO_FATAL_FAILURE(road.open());
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        ASSERT_TRUE(shown);
        for (const QString& p : pictures)
            EXPECT_TRUE(seen.contains(p))
                << p.toStdString() << " not listed in: " << seen.join(", ").toStdString();
        EXPECT_FALSE(seen.contains("notes.txt"));
    }
}

// An opened picture is the file it came from: opening another one right after asks nothing.
TEST_F(MainWindowSavedState, OpeningAnotherFileRightAfterAPictureAsksNothing)
{
    // No warm-up stroke: the first open replaces an artwork nothing changed either, and a stroke whose
    // step came in before the open would rightly be asked about.
    ASSERT_NO_FATAL_FAILURE(Start(false));
    QTemporaryDir folder;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString first = QFileInfo(folder.filePath("first.png")).absoluteFilePath();
    const QString second = QFileInfo(folder.filePath("second.jpeg")).absoluteFilePath();
    ASSERT_TRUE(picture.save(first));
    ASSERT_TRUE(picture.save(second));

    bool asked = false;
    std::unique_ptr<QTimer> watch(new QTimer());
    QObject::connect(watch.get(), &QTimer::timeout, [&] {
        if (auto* q = qobject_cast<DialogQuestion*>(question_test::visible_dialog_named("SaveQuestion"))) {
            asked = true;
            q->GetButton(QuestionButton::NO)->click();
        }
    });
    watch->start(30);
    for (const QString& path : {first, second}) {
        SCOPED_TRACE(path.toStdString());
        std::unique_ptr<QTimer> open(main_window_test::answer_file_dialog("FileDialogOpen", path));
        ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_O, Qt::ControlModifier));
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        ASSERT_TRUE(wait_until(
            [&]() {
                return window.windowTitle().contains(QFileInfo(path).fileName()) && !window.IsProcessing();
            },
            60000))
            << window.windowTitle().toStdString();
        ASSERT_TRUE(painter_caught_up(painter));
        EXPECT_FALSE(asked) << "asked to save an artwork that nothing changed";
        EXPECT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
        asked = false;
    }
    // Changed, it asks again. The stroke runs across the small picture: one beside it changes nothing.
    ASSERT_NO_FATAL_FAILURE(
        main_window_test::stroke(window.GetCanvasWidget(), painter, 200.0f, 40.0f, 200.0f, 260.0f));
    ASSERT_TRUE(painter_caught_up(painter));
    ASSERT_TRUE(TitleSaysChanged(true));
    std::unique_ptr<QTimer> open(main_window_test::answer_file_dialog("FileDialogOpen", first));
    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_O, Qt::ControlModifier));
    ASSERT_TRUE(wait_until(
        [&]() { return window.windowTitle().contains("first.png") && !window.IsProcessing(); }, 60000))
        << window.windowTitle().toStdString();
    EXPECT_TRUE(asked) << "the changed picture was replaced without a question";
}

// The Layers panel's opacity stepped from 100 to 99 with the Down key and saved with the focus still in
// its box, then stepped back with the Up key: the two keys are one step, which now changes nothing and
// goes, but a.tav holds 99. The title gets its "*" and Ctrl+Q asks whether to save.
TEST_F(MainWindowSavedState, AValueTypedBackAfterASaveMarksTheArtworkChanged)
{
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // Small, so that the save ends before its progress dialog would show and take the focus (which
    // closes the step: a key after it makes a step of its own).
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000))
        << window.windowTitle().toStdString();
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(SaveAs(folder.filePath("a.tav")));
    ASSERT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
    QSpinBox* box = nullptr;
    for (QSpinBox* candidate : window.findChildren<QSpinBox*>("spinboxOpacity"))
        if (candidate->isVisible())
            box = candidate;
    ASSERT_NE(box, nullptr);
    const auto opacity = [this]() {
        float value = -1.0f;
        in_painter(window,
                   [&value](Painter* p) { value = p->GetLayerManager()->GetCurrentLayer()->GetOpacity(); });
        return value;
    };
    ASSERT_FLOAT_EQ(opacity(), 1.0f);
    const auto step = [&](Qt::Key key, float expected) {
        QTest::keyClick(box, key);
        EXPECT_TRUE(wait_until([&]() { return std::abs(opacity() - expected) < 0.002f; }, 60000))
            << "the layer's opacity is " << opacity() << ", the box shows " << box->value();
        ASSERT_TRUE(painter_caught_up(painter));
    };

    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return box->hasFocus(); }, 60000)) << "the opacity box took no focus";
    ASSERT_NO_FATAL_FAILURE(step(Qt::Key_Down, 0.99f));
    EXPECT_TRUE(TitleSaysChanged(true)) << window.windowTitle().toStdString();
    QElapsedTimer saving;
    saving.start();
    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier));
    ASSERT_NO_FATAL_FAILURE(SaveEnded());
    ASSERT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
    ASSERT_TRUE(box->hasFocus()) << "the save (" << saving.elapsed() << " ms) took the focus from the box";

    ASSERT_NO_FATAL_FAILURE(step(Qt::Key_Up, 1.0f));
    window.grab().save(test_support::output_dir() + "/saved_state_typed_back.png");
    EXPECT_TRUE(TitleSaysChanged(true))
        << "opacity 100 where a.tav holds 99: " << window.windowTitle().toStdString();
    EXPECT_TRUE(QuitAsks(Qt::Key_Q)) << "Ctrl+Q closed the window without asking";
    ASSERT_TRUE(window.isVisible());
}

// A stroke after the save whose step cannot be kept (no memory for it) empties the history and says so:
// that the stroke stays and what can no longer be undone. Its paint stays on the canvas where a.tav has
// none. The title gets its "*" and Ctrl+Q asks.
TEST_F(MainWindowSavedState, AStrokeThatCannotBeRecordedMarksTheArtworkChanged)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    test_support::MessageRecorder messages;
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(Stroke(0));
    ASSERT_NO_FATAL_FAILURE(SaveAs(folder.filePath("a.tav")));
    ASSERT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();

    FluidLayersBuffer::SetAllocationHookForTest([](std::size_t) { throw std::bad_alloc(); });
    ScopedGuard unhook([] { FluidLayersBuffer::SetAllocationHookForTest({}); });
    ASSERT_NO_FATAL_FAILURE(Stroke(1));
    const QString lost =
        "Unable to keep an undo step for this change. The change stays, but it and the changes "
        "before it can no longer be undone.\n\nError: Not enough memory";
    EXPECT_TRUE(wait_until([&]() { return messages.messages.contains(lost); }, 60000))
        << "shown: " << messages.messages.join(" | ").toStdString();
    FluidLayersBuffer::SetAllocationHookForTest({});
    EXPECT_TRUE(Painted(1)) << "the stroke's paint left the canvas";
    EXPECT_TRUE(TitleSaysChanged(true))
        << "a stroke more than a.tav holds: " << window.windowTitle().toStdString();
    EXPECT_TRUE(QuitAsks(Qt::Key_Q)) << "Ctrl+Q closed the window without asking";
    ASSERT_TRUE(window.isVisible());
}

namespace saved_state_test {

// A stroke held on an opened picture, the button not yet released: the brush is still drawing, so its
// step cannot have been recorded (a busy machine's painter records it seconds after the pointer, on a
// large picture). A tool that lays paint marks the picture changed from the moment its paint shows, and
// Ctrl+Q asks; one that changes no pixel (the colour picker) leaves it as opened.
struct HeldCase {
    const char* name;
    ToolId::Enum tool;
    bool paints;
};

class MainWindowHeldStroke : public MainWindowSavedState, public ::testing::WithParamInterface<HeldCase> {
protected:
    static constexpr int kWidth = 3000;
    static constexpr int kHeight = 2000;
    // The picture's paper colour, and the stroke's line across it.
    const QColor paper{245, 240, 225};
    const float y = 1000.0f, x0 = 800.0f, x1 = 2200.0f;

    // Pixels of the current layer near the stroke's line that differ from the picture's paper.
    int PaintedPixels()
    {
        int count = 0;
        in_painter(window, [&](Painter* p) {
            const auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
            ASSERT_NE(layer, nullptr);
            const Image* image = layer->GetImage();
            ASSERT_EQ(image->GetWidth(), kWidth);
            const unsigned char want[4] = {(unsigned char)paper.blue(), (unsigned char)paper.green(),
                                           (unsigned char)paper.red(), 255};
            for (int yy = int(y) - 100; yy <= int(y) + 100; ++yy)
                for (int xx = int(x0); xx <= int(x1); ++xx) {
                    const unsigned char* px = image->GetPixels() + (std::size_t(yy) * kWidth + xx) * 4;
                    int diff = 0;
                    for (int c = 0; c < 4; ++c)
                        diff += std::abs(int(px[c]) - int(want[c]));
                    if (diff > 30)
                        ++count;
                }
        });
        return count;
    }
    int Steps()
    {
        int steps = -1;
        in_painter(window, [&](Painter* p) { steps = p->GetActions()->GetCount(); });
        return steps;
    }
};

} // namespace saved_state_test

using saved_state_test::HeldCase;
using saved_state_test::MainWindowHeldStroke;

TEST_P(MainWindowHeldStroke, AStrokeStillHeldOnAnOpenedPictureMarksItChangedOnceItPaints)
{
    const HeldCase c = GetParam();
    // No warm-up stroke: the open replaces an artwork nothing changed.
    ASSERT_NO_FATAL_FAILURE(Start(false));
    QTemporaryDir folder;
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(paper);
    const QString path = QFileInfo(folder.filePath("large.png")).absoluteFilePath();
    ASSERT_TRUE(picture.save(path));
    std::unique_ptr<QTimer> open(main_window_test::answer_file_dialog("FileDialogOpen", path));
    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_O, Qt::ControlModifier));
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    ASSERT_TRUE(wait_until(
        "the title to name large.png",
        [&]() { return window.windowTitle().contains("large.png") && !window.IsProcessing(); }, 60000))
        << window.windowTitle().toStdString();
    ASSERT_TRUE(main_window_test::ready_to_paint(window, kWidth, kHeight));
    ASSERT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
    ASSERT_EQ(PaintedPixels(), 0) << "the picture is not plain paper";

    QPushButton* button = window.GetBrushesPanel()->GetButton(c.tool);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(wait_until(
        "the tool to be chosen", [&]() { return painter->GetToolManager()->mSelectedToolId == c.tool; },
        60000));
    ASSERT_TRUE(painter_caught_up(painter));
    const int steps = Steps();

    // Press and move with the button held, a pass between moves.
    QWidget* canvas = window.GetCanvasWidget();
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    const auto at = [&](float t) {
        double sx = 0.0, sy = 0.0;
        mapper.forward.Map(x0 + (x1 - x0) * t, y, &sx, &sy);
        return QPointF(sx, sy);
    };
    const auto send = [canvas](QEvent::Type type, QPointF p, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), b, held, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseButtonPress, at(0.0f), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 12; ++i) {
        send(QEvent::MouseMove, at(float(i) / 12.0f), Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(main_window_test::wait_passes(painter, 1));
    }
    if (c.paints) {
        ASSERT_TRUE(wait_until(
            "the stroke's paint to show on the layer, the button still held",
            [&]() { return PaintedPixels() > 200; }, 60000));
    }
    ASSERT_TRUE(painter_caught_up(painter));
    window.grab().save(test_support::output_dir() + "/saved_state_held_" + c.name + ".png");
    ASSERT_EQ(Steps(), steps) << "the held stroke's step was recorded: this test no longer takes its road";
    EXPECT_EQ(Changed(), c.paints) << PaintedPixels() << " pixels painted, the button held: "
                                   << window.windowTitle().toStdString();
    if (c.paints) {
        EXPECT_TRUE(QuitAsks(Qt::Key_Q)) << "Ctrl+Q closed the window over a stroke's paint without asking";
        ASSERT_TRUE(window.isVisible());
    }

    send(QEvent::MouseButtonRelease, at(1.0f), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(painter_caught_up(painter));
    if (!c.paints) {
        EXPECT_EQ(PaintedPixels(), 0);
        EXPECT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
        EXPECT_FALSE(QuitAsks(Qt::Key_Q)) << "Ctrl+Q asked about a picture nothing changed";
        return;
    }
    // Recorded once the brush has ended: still changed, and its undo gives the opened picture back.
    EXPECT_TRUE(wait_until(
        "the stroke's step to be recorded", [&]() { return Steps() == steps + 1; }, 60000))
        << Steps() << " steps";
    EXPECT_TRUE(TitleSaysChanged(true)) << window.windowTitle().toStdString();
    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(wait_until(
        "the undo to take the paint away", [&]() { return PaintedPixels() == 0; }, 60000))
        << PaintedPixels() << " pixels painted";
    EXPECT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tools, MainWindowHeldStroke,
                         ::testing::Values(HeldCase{"Watercolour", ToolId::AQUARELLE_PAINT_WATERCOLOR, true},
                                           HeldCase{"Pencil", ToolId::AQUARELLE_PAINT_PENCIL, true},
                                           HeldCase{"Eraser", ToolId::AQUARELLE_ERASER, true},
                                           HeldCase{"PickColor", ToolId::PICK_COLOR, false}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

namespace saved_state_test {

// Watches the window's modal dialogs: the save question is recorded and answered Cancel; the Open and
// New dialogs that come when no question stands in their way are recorded and closed.
class QuestionWatch {
public:
    QuestionWatch()
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            if (auto* q =
                    qobject_cast<DialogQuestion*>(question_test::visible_dialog_named("SaveQuestion"))) {
                ++asked;
                for (QLabel* label : q->findChildren<QLabel*>())
                    text += label->text();
                q->GetButton(QuestionButton::CANCEL)->click();
                return;
            }
            for (const char* name : {"FileDialogOpen", "DialogNewArtwork"})
                if (QDialog* d = question_test::visible_dialog_named(name)) {
                    reached = name;
                    d->reject();
                }
        });
        mTimer.start(30);
    }
    void Reset()
    {
        asked = 0;
        text.clear();
        reached.clear();
    }

    int asked = 0;
    QString text;
    QString reached;

private:
    QTimer mTimer;
};

// Straight colours of two pictures compared: the largest channel difference, and how many pixels differ
// by more than the tolerance.
struct Difference {
    int worst = 0;
    int pixels = 0;
};

Difference compare(const QImage& a, const QImage& b, int tolerance)
{
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // Clear pixels have no colour.
            const bool clear = qAlpha(p) == 0 && qAlpha(q) == 0;
            const int diff = clear
                                 ? 0
                                 : std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.worst = std::max(d.worst, diff);
            if (diff > tolerance)
                ++d.pixels;
        }
    return d;
}

} // namespace saved_state_test

// A picture opened as an artwork and saved with nothing painted gives its own pixels back, whatever its
// format (PNG, JPEG, BMP, TIFF, a PSD of the program's, a PNG with clear and half-clear pixels): the
// paper's grain is not laid over it a second time. The road of the report first: a stroke, Save As a.png,
// Ctrl+O a.png, Save As re.png.
TEST_F(MainWindowSavedState, APictureOpenedAndSavedAgainGivesItsOwnPixelsBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const auto path = [&](const char* name) { return QFileInfo(folder.filePath(name)).absoluteFilePath(); };
    const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&window));
    const auto open = [&](const QString& file) {
        std::unique_ptr<QTimer> answer(main_window_test::answer_file_dialog("FileDialogOpen", file));
        ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_O, Qt::ControlModifier));
        ASSERT_TRUE(wait_until(
            [&]() {
                return window.windowTitle().contains(QFileInfo(file).fileName()) && !window.IsProcessing();
            },
            60000))
            << window.windowTitle().toStdString();
        ASSERT_TRUE(painter_caught_up(painter));
    };

    ASSERT_NO_FATAL_FAILURE(Stroke(1));
    ASSERT_NO_FATAL_FAILURE(SaveAs(path("a.png")));
    ASSERT_NO_FATAL_FAILURE(open(path("a.png")));
    ASSERT_NO_FATAL_FAILURE(SaveAs(path("re.png")));
    {
        const QImage a(path("a.png")), re(path("re.png"));
        ASSERT_FALSE(a.isNull());
        ASSERT_EQ(re.size(), a.size());
        const saved_state_test::Difference d = saved_state_test::compare(a, re, 1);
        EXPECT_LE(d.worst, 1) << d.pixels << " of " << a.width() * a.height()
                              << " pixels differ from the picture opened";
    }

    // Pictures of every flat format, with colours all over the range.
    QImage opaque(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.setPixel(x, y, qRgb(x * 255 / 319, y * 255 / 239, (x * 7 + y * 3) % 256));
    QImage clear(320, 240, QImage::Format_ARGB32);
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); ++x)
            clear.setPixel(x, y, qRgba(x * 255 / 319, y * 255 / 239, 120, x < 80 ? 0 : x < 160 ? 128 : 255));
    ASSERT_TRUE(opaque.save(path("b.png")));
    ASSERT_TRUE(opaque.save(path("b.jpg"), nullptr, 90));
    ASSERT_TRUE(opaque.save(path("b.bmp")));
    ASSERT_TRUE(opaque.save(path("b.tif")));
    ASSERT_TRUE(clear.save(path("clear.png")));
    struct Row {
        const char* file;
        // Half-clear pixels go through the canvas's premultiplied colour.
        int tolerance;
    };
    const Row rows[] = {{"b.png", 1}, {"b.jpg", 1}, {"b.bmp", 1}, {"b.tif", 1}, {"clear.png", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        ASSERT_NO_FATAL_FAILURE(open(path(row.file)));
        const QString again = path(row.file) + ".again.png";
        ASSERT_NO_FATAL_FAILURE(SaveAs(again));
        const QImage before(path(row.file)), after(again);
        ASSERT_FALSE(before.isNull());
        ASSERT_EQ(after.size(), before.size());
        const saved_state_test::Difference d = saved_state_test::compare(before, after, row.tolerance);
        EXPECT_LE(d.worst, row.tolerance) << d.pixels << " pixels differ from the picture opened";
    }

    // A PSD the program wrote from b.png, opened and saved as a PNG.
    ASSERT_NO_FATAL_FAILURE(open(path("b.png")));
    ASSERT_NO_FATAL_FAILURE(SaveAs(path("b.psd")));
    ASSERT_NO_FATAL_FAILURE(open(path("b.psd")));
    ASSERT_NO_FATAL_FAILURE(SaveAs(path("b.psd.png")));
    {
        const QImage before(path("b.png")), after(path("b.psd.png"));
        ASSERT_EQ(after.size(), before.size());
        const saved_state_test::Difference d = saved_state_test::compare(before, after, 1);
        EXPECT_LE(d.worst, 1) << d.pixels << " pixels of the PSD's picture differ from the picture opened";
    }
}

// A stroke, then Save As a picture of each flat format and a PSD: the title loses its "*", and Ctrl+O,
// Ctrl+N, File > Open Recent and Ctrl+W go on without asking whether to save. Not saved, each asks. Two
// layers saved as a PNG keep the "*" (the layers are not in the file), and Ctrl+W asks, naming the format
// that keeps them.
TEST_F(MainWindowSavedState, APictureJustSavedIsReplacedOrClosedWithoutAQuestion)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    saved_state_test::QuestionWatch watch;
    enum class Road { OPEN, NEW, RECENT };
    struct Row {
        const char* file;
        Road road;
    };
    const Row rows[] = {{"a.bmp", Road::OPEN}, {"a.png", Road::NEW},    {"a.jpg", Road::RECENT},
                        {"a.tif", Road::OPEN}, {"a.psd", Road::RECENT}, {"b.bmp", Road::NEW}};
    const auto take = [&](Road road, const QString& file) {
        watch.Reset();
        switch (road) {
        case Road::OPEN:
            Press(Qt::Key_O, Qt::ControlModifier);
            break;
        case Road::NEW:
            Press(Qt::Key_N, Qt::ControlModifier);
            break;
        case Road::RECENT:
            main_window_test::choose_recent(window, file);
            break;
        }
        const bool ended = wait_until(
            [&]() {
                if (watch.asked > 0 || !watch.reached.isEmpty())
                    return true;
                // Open Recent opens the file again: its title comes back once it is read.
                return road == Road::RECENT && window.windowTitle().contains(QFileInfo(file).fileName()) &&
                       !window.IsProcessing() && painter_caught_up(painter);
            },
            60000);
        EXPECT_TRUE(ended) << "neither a question nor the road's end came";
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        ASSERT_TRUE(painter_caught_up(painter));
    };
    int i = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const QString file = QFileInfo(folder.filePath(row.file)).absoluteFilePath();
        ASSERT_NO_FATAL_FAILURE(Stroke(i++ % 4));
        ASSERT_TRUE(TitleSaysChanged(true));
        // Changed and not saved: the road asks.
        ASSERT_NO_FATAL_FAILURE(take(row.road == Road::RECENT ? Road::OPEN : row.road, file));
        EXPECT_EQ(watch.asked, 1) << "the changed artwork was not asked about";
        ASSERT_NO_FATAL_FAILURE(SaveAs(file));
        ASSERT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
        ASSERT_NO_FATAL_FAILURE(take(row.road, file));
        EXPECT_EQ(watch.asked, 0) << "asked about an artwork the title shows saved: "
                                  << watch.text.toStdString();
        if (row.road != Road::RECENT) {
            EXPECT_FALSE(watch.reached.isEmpty()) << "the road's dialog did not come";
        }
    }
    ASSERT_FALSE(QuitAsks()) << "Ctrl+W asked about a picture just saved";
    EXPECT_FALSE(window.isVisible());
}

// Two layers flattened into a PNG: the file lacks the layers, the title keeps its "*", and Ctrl+W asks,
// with the note that the native format keeps them.
TEST_F(MainWindowSavedState, LayersFlattenedIntoAPictureStayUnsaved)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    QAction* newLayer = main_window_test::menu_action(window, "menuLayers_new_layer");
    ASSERT_NE(newLayer, nullptr);
    newLayer->trigger();
    ASSERT_TRUE(wait_until(
        [&]() {
            int count = 0;
            in_painter(window, [&](Painter* p) { count = p->GetLayerManager()->GetLayerCount(); });
            return count == 2;
        },
        60000));
    ASSERT_NO_FATAL_FAILURE(Stroke(1));
    ASSERT_NO_FATAL_FAILURE(SaveAs(QFileInfo(folder.filePath("flat.png")).absoluteFilePath()));
    EXPECT_TRUE(QFileInfo(folder.filePath("flat.png")).size() > 0);
    EXPECT_TRUE(window.windowTitle().contains("flat.png")) << window.windowTitle().toStdString();
    EXPECT_TRUE(TitleSaysChanged(true)) << window.windowTitle().toStdString();
    saved_state_test::QuestionWatch watch;
    Press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return watch.asked > 0 || !window.isVisible(); }, 60000));
    EXPECT_EQ(watch.asked, 1);
    EXPECT_TRUE(watch.text.contains("Do you want to save changes?")) << watch.text.toStdString();
    EXPECT_TRUE(watch.text.contains("Note: You should save it in .tav format to keep all artwork data."))
        << watch.text.toStdString();
    EXPECT_TRUE(window.isVisible());
}
