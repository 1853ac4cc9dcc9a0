// Canvas sizes typed as a user types them, in File > New and in the scene settings: no field takes a side
// the canvas cannot have, and a size the painter's set-up refuses is said in words, with the document the
// user had left as it was (layers, pixels, name, undo history and saved state). The program never ends.
#include "qt/main_window/main_window.h"

#include "main_window_document_state.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/memory_status.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_params.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/spinbox.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using main_window_test::in_painter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using test_support::wait_until;

namespace canvas_size_test {

using Document = main_window_test::DocumentState;
using main_window_test::expect_same_document;

Document document_of(MainWindow& window)
{
    return main_window_test::document_state(window);
}

// The text the window gives for a size no canvas can have.
QString refused(int width, int height)
{
    return QString("A canvas of %1 x %2 pixels cannot be made: each side is from 1 to 32768 pixels, and the "
                   "canvas at most 536 million pixels.")
        .arg(width)
        .arg(height);
}

// Replaces the text of a field as a user does: a click into it, Ctrl+A, the keys.
void type_into(QAbstractSpinBox* box, const QString& text)
{
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return box->hasFocus(); }, 60000));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// What to do in the dialog and what it showed before OK.
struct Typed {
    QRadioButton* (*unit)(Ui_DialogNewArtworkBase*) = nullptr;
    QString dpi; // empty: left as it is
    QString width, height;
};

struct Shown {
    double width = 0.0;
    float pixelWidth = 0.0f, pixelHeight = 0.0f;
    QString widthTip, heightTip;
    // After OK: whether the dialog stayed open (a refused size), and the sides it then showed.
    bool openAfterOk = false;
    QString widthAfterOk, heightAfterOk;
    bool done = false;
};

// Fills the size dialog once it shows and presses its OK button with the mouse; the dialog's own loop
// runs this while the command that opened it waits. A dialog that stays open after OK (the size refused)
// is then closed with Cancel.
void fill_when_shown(MainWindow& window, DialogNewArtworkBase* dialog, const Typed& typed,
                     std::shared_ptr<Shown> shown)
{
    test_support::when_shown(
        &window, [dialog]() -> QWidget* { return dialog->isVisible() ? dialog : nullptr; },
        [dialog, typed, shown](QWidget*) {
            Ui_DialogNewArtworkBase* ui = dialog->GetUi();
            if (typed.unit)
                QTest::mouseClick(typed.unit(ui), Qt::LeftButton);
            if (!typed.dpi.isEmpty())
                type_into(ui->spinboxDpi, typed.dpi);
            type_into(ui->spinboxWidth, typed.width);
            // Off the aspect lock of the scene settings, the height is typed too.
            if (!typed.height.isEmpty())
                type_into(ui->spinboxHeight, typed.height);
            shown->width = ui->spinboxWidth->value();
            shown->widthTip = ui->spinboxWidth->toolTip();
            shown->heightTip = ui->spinboxHeight->toolTip();
            shown->pixelWidth = dialog->GetWidth();
            shown->pixelHeight = dialog->GetHeight();
            // A canvas of many millions of pixels would take this machine's memory: cancelled, the case
            // fails on the size shown.
            const bool small = double(shown->pixelWidth) * double(shown->pixelHeight) <= 4.0e6 ||
                               typed.height == "32768" || typed.height.isEmpty();
            QTest::mouseClick(ui->buttonBox->button(small ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
            shown->openAfterOk = dialog->isVisible();
            shown->widthAfterOk = ui->spinboxWidth->text();
            shown->heightAfterOk = ui->spinboxHeight->text();
            if (dialog->isVisible())
                QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            shown->done = true;
        });
}

// The window of a first start, with a stroke on its artwork saved as kept.tav and then one stroke more
// (unsaved), so that the name, the history and the saved state all have something to lose.
class MainWindowCanvasSize : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        no.reset(main_window_test::answer_no_to_questions(&window));
        ASSERT_TRUE(Focus());
        path = QFileInfo(folder.filePath("kept.tav")).absoluteFilePath();
        ASSERT_NO_FATAL_FAILURE(Stroke(200, 200, 900, 700));
        bool saved = false;
        window.SaveFile(
            path, [&saved]() { saved = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return saved && !window.IsProcessing(); }, 60000));
        ASSERT_NO_FATAL_FAILURE(Stroke(300, 900, 1500, 400));
        // A still simulation from here: the pixels compared stay where they were put.
        in_painter(window, [](Painter* p) {
            p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
            p->GetFluid()->GetParams().mPaused = true;
        });
        ASSERT_TRUE(main_window_test::wait_passes(painter_of(window), 3));
        ASSERT_FALSE(painter_of(window)->IsSaved());
        ASSERT_TRUE(window.windowTitle().contains("kept.tav")) << window.windowTitle().toStdString();
    }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }

    bool Focus()
    {
        if (!test_support::wait_for_no_modal_dialog())
            return false;
        window.activateWindow();
        const bool active = QTest::qWaitForWindowActive(&window, 60000);
        window.FocusCanvas();
        return active && wait_until([&] { return QApplication::focusWidget() == window.GetCanvasWidget(); });
    }

    void Stroke(float x0, float y0, float x1, float y1)
    {
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
        const int before = document_of(window).steps;
        main_window_test::stroke(window.GetCanvasWidget(), painter_of(window), x0, y0, x1, y1);
        ASSERT_TRUE(wait_until([&] { return document_of(window).steps == before + 1; }, 60000));
    }

    // Waits until the window has shown something and is idle again.
    void WaitForMessage()
    {
        ASSERT_TRUE(wait_until(
            [&]() {
                return !messages.messages.isEmpty() && !window.IsProcessing() &&
                       QApplication::activeModalWidget() == nullptr;
            },
            60000))
            << messages.messages.join(" | ").toStdString();
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
    }

    // Ctrl+Z takes back the last stroke: the program lives and its history is the one it had.
    void ExpectCtrlZUndoesTheLastStroke(int step)
    {
        ASSERT_TRUE(Focus());
        QTest::keyClick(window.GetCanvasWidget(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(wait_until([&] { return document_of(window).steps == step - 1; }, 60000))
            << "Ctrl+Z did not undo the stroke";
    }

    MainWindow window;
    main_window_test::KeyRouter router{window};
    test_support::MessageRecorder messages;
    std::unique_ptr<QTimer> no;
    QTemporaryDir folder;
    QString path;
};

QRadioButton* pixels(Ui_DialogNewArtworkBase* ui)
{
    return ui->radiobuttonPx;
}
QRadioButton* centimetres(Ui_DialogNewArtworkBase* ui)
{
    return ui->radiobuttonCm;
}
QRadioButton* inches(Ui_DialogNewArtworkBase* ui)
{
    return ui->radiobuttonInch;
}

} // namespace canvas_size_test

using namespace canvas_size_test;

// File > New (Ctrl+N) with 40000 typed as the width, in pixels, in centimetres at 300 DPI and in inches at
// 100 DPI: the field takes no more than the canvas can have and says so where the size is typed; the
// new artwork is as wide as a canvas can be, and the program goes on.
TEST_F(MainWindowCanvasSize, FileNewTakesNoSideBeyondTheCanvasLimit)
{
    struct Case {
        const char* name;
        Typed typed;
        double widthShown; // the field's bound in its unit
        const char* tip;
        int height;
    };
    const Case cases[] = {
        {"pixels", {pixels, "", "40000", "100"}, 32768.0, "A side is at most 32768 pixels.", 100},
        {"centimetres at 300 DPI",
         {centimetres, "300", "40000", "1"},
         277.44,
         "A side is at most 277.44 cm: 32768 pixels at 300 DPI.",
         118},
        // The resolution typed after the unit moves the bound.
        {"inches at 100 DPI",
         {inches, "100", "40000", "1"},
         327.68,
         "A side is at most 327.68 inches: 32768 pixels at 100 DPI.",
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        auto shown = std::make_shared<Shown>();
        fill_when_shown(window, window.GetNewArtworkDialog(), c.typed, shown);
        ASSERT_TRUE(Focus());
        QTest::keyClick(window.GetCanvasWidget(), Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&] { return shown->done; }, 60000));
        EXPECT_DOUBLE_EQ(shown->width, c.widthShown);
        ASSERT_FLOAT_EQ(shown->pixelWidth, 32768.0f);
        ASSERT_NEAR(shown->pixelHeight, float(c.height), 0.5f);
        EXPECT_EQ(shown->widthTip, QString(c.tip));
        EXPECT_EQ(shown->heightTip, QString(c.tip));
        // The title gives the size in the unit chosen: the canvas is read.
        ASSERT_TRUE(wait_until(
            [&] {
                return !window.IsProcessing() && QApplication::activeModalWidget() == nullptr &&
                       document_of(window).size == QSize(32768, c.height);
            },
            60000))
            << window.windowTitle().toStdString() << " | " << messages.messages.join(" | ").toStdString();
        EXPECT_FALSE(shown->openAfterOk);
        const Document made = document_of(window);
        EXPECT_EQ(made.layers, 1);
        EXPECT_EQ(made.file, QString());
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();
    }
    window.grab().save(test_support::output_dir() + "/canvas_size_new_at_the_limit.png");
}

// File > New at 32768 x 32768, each side at the limit and the canvas more than any can be: the size is
// refused in words, the document the user had stays with its name, history and saved state, and Ctrl+Z
// still takes back its last stroke.
TEST_F(MainWindowCanvasSize, FileNewOfACanvasTooLargeKeepsTheDocument)
{
    const Document before = document_of(window);
    auto shown = std::make_shared<Shown>();
    fill_when_shown(window, window.GetNewArtworkDialog(), {pixels, "", "32768", "32768"}, shown);
    // Through the menu this time.
    QAction* action = menu_action(window, "menuFile_new");
    ASSERT_NE(action, nullptr);
    action->trigger();
    ASSERT_TRUE(wait_until([&] { return shown->done; }, 60000));
    ASSERT_NO_FATAL_FAILURE(WaitForMessage());
    EXPECT_EQ(messages.messages, QStringList{refused(32768, 32768)});
    EXPECT_TRUE(shown->openAfterOk) << "the refused dialog closed";
    EXPECT_EQ(shown->widthAfterOk, "32768");
    EXPECT_EQ(shown->heightAfterOk, "32768");
    expect_same_document(before, document_of(window));
    window.grab().save(test_support::output_dir() + "/canvas_size_new_refused.png");
    ASSERT_NO_FATAL_FAILURE(ExpectCtrlZUndoesTheLastStroke(before.steps));
}

// File > Scene Settings with 40000 typed as the width: the aspect lock makes it 32768 x 24576, more than
// any canvas can be. The resize is refused in words and changes nothing: not the size, the pixels, the
// name, the saved state nor the undo history, whose last stroke Ctrl+Z still takes back.
TEST_F(MainWindowCanvasSize, SceneSettingsBeyondTheLimitChangeNothing)
{
    const Document before = document_of(window);
    auto shown = std::make_shared<Shown>();
    fill_when_shown(window, window.GetResizeArtworkDialog(), {nullptr, "", "40000", ""}, shown);
    QAction* action = menu_action(window, "menuFile_scene_settings");
    ASSERT_NE(action, nullptr);
    action->trigger();
    ASSERT_TRUE(wait_until([&] { return shown->done; }, 60000));
    EXPECT_DOUBLE_EQ(shown->width, 32768.0);
    EXPECT_EQ(shown->widthTip, QString("A side is at most 32768 pixels."));
    ASSERT_NO_FATAL_FAILURE(WaitForMessage());
    EXPECT_EQ(messages.messages, QStringList{refused(32768, 24576)});
    EXPECT_TRUE(shown->openAfterOk) << "the refused dialog closed";
    EXPECT_EQ(shown->widthAfterOk, "32768");
    expect_same_document(before, document_of(window));
    ASSERT_NO_FATAL_FAILURE(ExpectCtrlZUndoesTheLastStroke(before.steps));
}

// File > New and File > Scene Settings with a size the canvas may have but this machine has not the
// memory to paint on (given 200 MB above the undo history's free floor): refused at OK in words that say
// so and what it would take; the dialog stays open and the document as it was.
TEST_F(MainWindowCanvasSize, SizesBeyondTheMemoryAreRefusedAtOk)
{
    set_available_physical_memory_for_test(ActionsMemoryStatus::FreeMemoryFloor(get_total_physical_memory()) +
                                           std::uint64_t(200) * 1000 * 1000);
    struct Back {
        ~Back() { set_available_physical_memory_for_test(std::nullopt); }
    } back;
    struct Case {
        const char* menu;
        DialogNewArtworkBase* dialog;
        Typed typed;
        int width, height;
    };
    const Case cases[] = {
        {"menuFile_new", window.GetNewArtworkDialog(), {pixels, "", "2000", "2000"}, 2000, 2000},
        // The aspect lock gives 2300 x 1725.
        {"menuFile_scene_settings", window.GetResizeArtworkDialog(), {nullptr, "", "2300", ""}, 2300, 1725},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        messages.messages.clear();
        const Document before = document_of(window);
        auto shown = std::make_shared<Shown>();
        fill_when_shown(window, c.dialog, c.typed, shown);
        QAction* action = menu_action(window, c.menu);
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_TRUE(wait_until([&] { return shown->done; }, 60000));
        ASSERT_NO_FATAL_FAILURE(WaitForMessage());
        ASSERT_EQ(messages.messages.size(), 1);
        const QString head =
            QString("A canvas of %1 x %2 pixels is too large for the memory of this computer: "
                    "painting on it takes about ")
                .arg(c.width)
                .arg(c.height);
        EXPECT_TRUE(messages.messages.front().startsWith(head)) << messages.messages.front().toStdString();
        EXPECT_TRUE(messages.messages.front().contains(" GB, and only about "))
            << messages.messages.front().toStdString();
        EXPECT_TRUE(shown->openAfterOk) << "the refused dialog closed";
        expect_same_document(before, document_of(window));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectCtrlZUndoesTheLastStroke(document_of(window).steps));
}

// The roads that do not go through a dialog: a new artwork and a resize asked with a side above the limit,
// or with no usable number, are refused in the same words and leave the document.
TEST_F(MainWindowCanvasSize, SizesFromOtherRoadsAreRefusedAlike)
{
    const Document before = document_of(window);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void()> ask;
        QString message;
    };
    const Case cases[] = {
        {"new artwork 40000 x 100", [&] { window.SetupNewArtwork(40000.0f, 100.0f, 72, 0, 0); },
         refused(40000, 100)},
        {"new artwork with its margin beyond", [&] { window.SetupNewArtwork(32700.0f, 100.0f, 72, 0, 40); },
         refused(32780, 180)},
        {"new artwork of no number", [&] { window.SetupNewArtwork(nan, 100.0f, 72, 0, 0); },
         QString("A canvas of nan x 100 pixels cannot be made: each side is from 1 to 32768 pixels, and the "
                 "canvas at most 536 million pixels.")},
        {"resize 40000 x 100", [&] { EXPECT_FALSE(window.ResizeArtwork(40000.0f, 100.0f, 72, 0, 0)); },
         refused(40000, 100)},
        {"resize to nothing", [&] { EXPECT_FALSE(window.ResizeArtwork(0.0f, 100.0f, 72, 0, 0)); },
         refused(0, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        c.ask();
        ASSERT_NO_FATAL_FAILURE(WaitForMessage());
        EXPECT_EQ(messages.messages, QStringList{c.message});
        expect_same_document(before, document_of(window));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectCtrlZUndoesTheLastStroke(before.steps));
}

namespace canvas_size_test {

// Fills nothing: OK pressed with the mouse as soon as the dialog shows, or the given action first.
void ok_when_shown(MainWindow& window, DialogNewArtworkBase* dialog, std::shared_ptr<Shown> shown,
                   std::function<void(Ui_DialogNewArtworkBase*)> before = {})
{
    test_support::when_shown(
        &window, [dialog]() -> QWidget* { return dialog->isVisible() ? dialog : nullptr; },
        [dialog, shown, before](QWidget*) {
            Ui_DialogNewArtworkBase* ui = dialog->GetUi();
            if (before)
                before(ui);
            shown->width = ui->spinboxWidth->value();
            QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
            shown->done = true;
        });
}

// The rows the Layers panel highlights.
std::vector<int> highlighted_rows(MainWindow& window)
{
    std::vector<int> rows;
    auto* view = window.GetLayersPanel() ? window.GetLayersPanel()->findChild<QTableView*>() : nullptr;
    if (view && view->selectionModel())
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
            if (std::find(rows.begin(), rows.end(), index.row()) == rows.end())
                rows.push_back(index.row());
    return rows;
}

int current_layer_row(MainWindow& window)
{
    int row = -1;
    in_painter(window, [&](Painter* p) { row = p->GetLayerManager()->GetCurrentLayerIndex(); });
    return row;
}

} // namespace canvas_size_test

// File > New, centimetres, 72 DPI and 50 x 30 cm typed (a size no whole number of pixels makes), a stroke;
// then File > Scene Settings and OK at once: the title, the canvas, the pixels and the undo history stay
// as they were, and Ctrl+Z still takes back the stroke.
TEST_F(MainWindowCanvasSize, SceneSettingsClosedAtOnceChangeNothing)
{
    auto made = std::make_shared<Shown>();
    fill_when_shown(window, window.GetNewArtworkDialog(), {centimetres, "72", "50", "30"}, made);
    QAction* fileNew = menu_action(window, "menuFile_new");
    ASSERT_NE(fileNew, nullptr);
    fileNew->trigger();
    ASSERT_TRUE(wait_until([&] { return made->done; }, 60000));
    ASSERT_TRUE(wait_until(
        [&] {
            return !window.IsProcessing() && QApplication::activeModalWidget() == nullptr &&
                   window.windowTitle().contains("50 x 30 cm");
        },
        60000))
        << window.windowTitle().toStdString();
    ASSERT_TRUE(Focus());
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 1400, 800));
    const int steps = document_of(window).steps;
    main_window_test::stroke(window.GetCanvasWidget(), painter_of(window), 200, 200, 1200, 700);
    ASSERT_TRUE(wait_until([&] { return document_of(window).steps == steps + 1; }, 60000));
    // A still simulation from here, as in the set-up: the pixels compared stay where they were put.
    in_painter(window, [](Painter* p) {
        p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
        p->GetFluid()->GetParams().mPaused = true;
    });
    ASSERT_TRUE(main_window_test::wait_passes(painter_of(window), 3));
    const Document before = document_of(window);
    ASSERT_TRUE(before.title.contains("* | 50 x 30 cm")) << before.title.toStdString();

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto shown = std::make_shared<Shown>();
        ok_when_shown(window, window.GetResizeArtworkDialog(), shown);
        QAction* action = menu_action(window, "menuFile_scene_settings");
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_TRUE(wait_until([&] { return shown->done; }, 60000));
        ASSERT_TRUE(wait_until(
            [&] { return !window.IsProcessing() && QApplication::activeModalWidget() == nullptr; }, 60000));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
        expect_same_document(before, document_of(window));
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();
    window.grab().save(test_support::output_dir() + "/canvas_size_scene_settings_unchanged.png");
    ASSERT_NO_FATAL_FAILURE(ExpectCtrlZUndoesTheLastStroke(before.steps));
}

// File > New with a width of 0 typed, in pixels and in centimetres: refused in the words a size beyond the
// limit gets, the document stays, and the next File > New offers the size last made, not the 0.
TEST_F(MainWindowCanvasSize, FileNewWithAZeroSideIsRefusedInWords)
{
    const Document before = document_of(window);
    struct Case {
        const char* name;
        Typed typed;
        QString message;
    };
    const Case cases[] = {
        {"pixels", {pixels, "", "0", "100"}, refused(0, 100)},
        {"centimetres", {centimetres, "72", "10", "0"}, refused(283, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        auto shown = std::make_shared<Shown>();
        fill_when_shown(window, window.GetNewArtworkDialog(), c.typed, shown);
        ASSERT_TRUE(Focus());
        QTest::keyClick(window.GetCanvasWidget(), Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&] { return shown->done; }, 60000));
        ASSERT_NO_FATAL_FAILURE(WaitForMessage());
        EXPECT_EQ(messages.messages, QStringList{c.message});
        EXPECT_TRUE(shown->openAfterOk) << "the refused dialog closed";
        EXPECT_DOUBLE_EQ(shown->widthAfterOk.toDouble(), c.typed.width.toDouble());
        EXPECT_DOUBLE_EQ(shown->heightAfterOk.toDouble(), c.typed.height.toDouble());
        expect_same_document(before, document_of(window));
    }
    // The dialog opens again on the size of the artwork made last (the first one, 2000 x 1500 pixels).
    auto shown = std::make_shared<Shown>();
    test_support::when_shown(
        &window,
        [&]() -> QWidget* {
            return window.GetNewArtworkDialog()->isVisible() ? window.GetNewArtworkDialog() : nullptr;
        },
        [&](QWidget*) {
            Ui_DialogNewArtworkBase* ui = window.GetNewArtworkDialog()->GetUi();
            shown->widthTip = ui->labelSizeInfoPx->text();
            QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            shown->done = true;
        });
    ASSERT_TRUE(Focus());
    QTest::keyClick(window.GetCanvasWidget(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return shown->done; }, 60000));
    EXPECT_EQ(shown->widthTip, QString("2000 x 1500 pixels"));
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    expect_same_document(before, document_of(window));
    ASSERT_NO_FATAL_FAILURE(ExpectCtrlZUndoesTheLastStroke(before.steps));
}

// Scene Settings and File > New with a width of 0 typed and Return: the size is refused in words and the
// dialog stays open with the 0 for the user to correct; a width typed then and Return make the picture.
TEST_F(MainWindowCanvasSize, ARefusedSizeKeepsTheDialogOpenForTheUserToCorrect)
{
    struct Case {
        const char* name;
        const char* action;
        DialogNewArtworkBase* dialog;
        Typed typed; // the refused size
        QString message;
        QSize made; // after 1000 is typed as the width
    };
    const Case cases[] = {
        {"Scene Settings",
         "menuFile_scene_settings",
         window.GetResizeArtworkDialog(),
         {nullptr, "", "0", ""},
         refused(0, 0),
         QSize(1000, 750)},
        {"File > New",
         "menuFile_new",
         window.GetNewArtworkDialog(),
         {pixels, "", "0", "600"},
         refused(0, 600),
         QSize(1000, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        auto shown = std::make_shared<Shown>();
        QStringList messagesAtRefusal;
        test_support::when_shown(
            &window, [&c]() -> QWidget* { return c.dialog->isVisible() ? c.dialog : nullptr; },
            [&](QWidget*) {
                Ui_DialogNewArtworkBase* ui = c.dialog->GetUi();
                if (c.typed.unit)
                    QTest::mouseClick(c.typed.unit(ui), Qt::LeftButton);
                if (!c.typed.height.isEmpty())
                    type_into(ui->spinboxHeight, c.typed.height);
                type_into(ui->spinboxWidth, c.typed.width);
                QTest::keyClick(ui->spinboxWidth->findChild<QLineEdit*>(), Qt::Key_Return);
                shown->openAfterOk = c.dialog->isVisible();
                shown->widthAfterOk = ui->spinboxWidth->text();
                messagesAtRefusal = messages.messages;
                c.dialog->grab().save(test_support::output_dir() + "/canvas_size_refused_stays_open.png");
                if (!c.dialog->isVisible()) {
                    shown->done = true;
                    return;
                }
                // Corrected, and Return again.
                type_into(ui->spinboxWidth, "1000");
                QTest::keyClick(ui->spinboxWidth->findChild<QLineEdit*>(), Qt::Key_Return);
                if (c.dialog->isVisible())
                    QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                shown->done = true;
            });
        menu_action(window, c.action)->trigger();
        ASSERT_TRUE(wait_until([&] { return shown->done; }, 60000));
        EXPECT_EQ(messagesAtRefusal, QStringList{c.message});
        EXPECT_TRUE(shown->openAfterOk) << "the dialog closed after its error box";
        EXPECT_EQ(shown->widthAfterOk, "0") << "what was typed is gone";
        EXPECT_TRUE(wait_until(
            [&] {
                return !window.IsProcessing() && QApplication::activeModalWidget() == nullptr &&
                       document_of(window).size == c.made;
            },
            60000))
            << window.windowTitle().toStdString() << " | " << messages.messages.join(" | ").toStdString();
        EXPECT_EQ(messages.messages, QStringList{c.message}) << "the corrected size was refused too";
    }
}

// File > Scene Settings with a new width typed, OK: the picture is resized and the Layers panel highlights
// the current layer's row again, as before the resize.
TEST_F(MainWindowCanvasSize, SceneSettingsKeepTheCurrentLayersRowHighlighted)
{
    ASSERT_TRUE(
        wait_until([&] { return highlighted_rows(window) == std::vector<int>{current_layer_row(window)}; }));
    auto shown = std::make_shared<Shown>();
    fill_when_shown(window, window.GetResizeArtworkDialog(), {pixels, "", "1000", ""}, shown);
    QAction* action = menu_action(window, "menuFile_scene_settings");
    ASSERT_NE(action, nullptr);
    action->trigger();
    ASSERT_TRUE(wait_until([&] { return shown->done; }, 60000));
    ASSERT_TRUE(wait_until(
        [&] {
            return !window.IsProcessing() && QApplication::activeModalWidget() == nullptr &&
                   document_of(window).size == QSize(1000, 750);
        },
        60000))
        << window.windowTitle().toStdString();
    ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(wait_until([&] {
        return highlighted_rows(window) == std::vector<int>{current_layer_row(window)};
    })) << "highlighted rows: "
        << highlighted_rows(window).size();
    window.grab().save(test_support::output_dir() + "/canvas_size_scene_settings_layer_row.png");
}

// File > Scene Settings: a width typed, a preset made and clicked in the list, Cancel. At the next opening
// the dialog shows the picture's own size with no preset highlighted and none named in the name field (the
// preset of the cancelled session stayed chosen and named over a size that was not its own).
TEST_F(MainWindowCanvasSize, SceneSettingsOpensWithNoPresetOfACancelledSession)
{
    DialogNewArtworkBase* dialog = window.GetResizeArtworkDialog();
    ASSERT_NE(dialog, nullptr);
    QAction* action = menu_action(window, "menuFile_scene_settings");
    ASSERT_NE(action, nullptr);
    struct Seen {
        QString width, name;
        int highlighted = -1;
        bool done = false;
    };
    // Opens the dialog from the menu entry; `act` runs on it once it shows, before Cancel.
    auto open = [&](const std::function<void(Ui_DialogNewArtworkBase*)>& act) {
        auto seen = std::make_shared<Seen>();
        test_support::when_shown(
            &window, [dialog]() -> QWidget* { return dialog->isVisible() ? dialog : nullptr; },
            [dialog, seen, act](QWidget*) {
                Ui_DialogNewArtworkBase* ui = dialog->GetUi();
                QApplication::processEvents();
                seen->width = ui->spinboxWidth->text();
                seen->name = ui->lineEditPreset->text();
                seen->highlighted = ui->listWidgetPreset->selectedItems().size();
                dialog->grab().save(test_support::output_dir() + "/canvas_size_scene_settings_preset_" +
                                    QString::number(seen->highlighted) + ".png");
                act(ui);
                QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                seen->done = true;
            });
        action->trigger();
        EXPECT_TRUE(wait_until("the scene settings shown and cancelled", [&] { return seen->done; }));
        return *seen;
    };
    QString chosenName;
    const Seen first = open([&](Ui_DialogNewArtworkBase* ui) {
        type_into(ui->spinboxWidth, "1000");
        QTest::keyClick(ui->spinboxWidth->findChild<QLineEdit*>(), Qt::Key_Tab);
        // A preset of its own made with the name field and "+" (the test's data folder ships none), then
        // clicked in the list.
        QTest::mouseClick(ui->lineEditPreset, Qt::LeftButton);
        QTest::keyClick(ui->lineEditPreset, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ui->lineEditPreset, "Banner");
        QTest::mouseClick(ui->buttonNewPreset, Qt::LeftButton);
        QListWidget* list = ui->listWidgetPreset;
        ASSERT_GE(list->count(), 1);
        list->scrollToItem(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(0)).center());
        chosenName = ui->lineEditPreset->text();
        EXPECT_EQ(list->selectedItems().size(), 1) << "the click chose no preset";
    });
    ASSERT_TRUE(first.done);
    EXPECT_EQ(first.highlighted, 0);
    EXPECT_FALSE(chosenName.isEmpty());
    const Seen again = open([](Ui_DialogNewArtworkBase*) {});
    EXPECT_EQ(again.width, first.width) << "the picture's own width";
    EXPECT_EQ(again.highlighted, 0) << "the cancelled session's preset is still highlighted";
    EXPECT_EQ(again.name, first.name) << "the cancelled session's preset is still named";
}
