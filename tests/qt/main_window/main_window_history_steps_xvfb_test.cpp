// Undo and Redo as the history stands: with nothing to take back the Edit menu's entries and the Tools
// dock's arrows look disabled; with a step they name it ("Undo Stroke", "Redo Merge Layers"), after a
// stroke, an undo and a redo by their keys, a new layer and a merge from the Layers panel.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "qt/canvas/glwidget.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using main_window_test::CanvasWindow;
using main_window_test::KeyRouter;
using test_support::wait_until;

namespace {

// What the Edit menu shows of Undo and Redo, read with the menu open as the user opens it.
struct EditEntries {
    std::string undo;
    bool undoEnabled = false;
    std::string redo;
    bool redoEnabled = false;
};

EditEntries open_edit_menu(MainWindow& window)
{
    EditEntries shown;
    QMenuBar* bar = window.menuBar();
    QMenu* edit = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == QLatin1String("&Edit"))
            edit = top->menu();
    if (!edit) {
        ADD_FAILURE() << "no Edit menu";
        return shown;
    }
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit->menuAction()).center());
    EXPECT_TRUE(wait_until("the Edit menu open", [&] { return edit->isVisible(); }));
    for (QAction* a : edit->actions()) {
        const QString id = a->property("id").toString();
        if (id == QLatin1String("menuEdit_undo")) {
            shown.undo = a->text().toStdString();
            shown.undoEnabled = a->isEnabled();
        } else if (id == QLatin1String("menuEdit_redo")) {
            shown.redo = a->text().toStdString();
            shown.redoEnabled = a->isEnabled();
        }
    }
    edit->grab().save(test_support::output_dir() + "/history_steps_edit_menu.png");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(wait_until("the Edit menu closed", [&] { return !edit->isVisible(); }));
    if (edit->isVisible())
        edit->hide();
    return shown;
}

QPushButton* arrow(MainWindow& window, const char* name)
{
    auto* panel = window.findChild<PanelBrushes*>();
    return panel ? panel->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

QImage look_of(QPushButton* button)
{
    return button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(MainWindowHistorySteps, UndoAndRedoFollowTheHistoryAndNameTheirStep)
{
    CanvasWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ASSERT_TRUE(w.ready);
    KeyRouter router{w.window};
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QPushButton* undoArrow = arrow(w.window, "buttonUndo");
    QPushButton* redoArrow = arrow(w.window, "buttonRedo");
    ASSERT_NE(undoArrow, nullptr);
    ASSERT_NE(redoArrow, nullptr);
    ASSERT_TRUE(undoArrow->isVisible());

    // Nothing done yet: both entries and both arrows disabled, plainly named.
    EditEntries e = open_edit_menu(w.window);
    EXPECT_EQ(e.undo, "&Undo");
    EXPECT_FALSE(e.undoEnabled);
    EXPECT_EQ(e.redo, "&Redo");
    EXPECT_FALSE(e.redoEnabled);
    EXPECT_FALSE(undoArrow->isEnabled());
    EXPECT_FALSE(redoArrow->isEnabled());
    const QImage undoOff = look_of(undoArrow);
    const QImage redoOff = look_of(redoArrow);

    // The Layers panel: a new layer, then Merge.
    PanelLayers* layers = w.window.GetLayersPanel();
    ASSERT_NE(layers, nullptr);
    auto* add = layers->findChild<QPushButton*>(QStringLiteral("buttonNew"));
    auto* merge = layers->findChild<QPushButton*>(QStringLiteral("buttonCollapse"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(merge, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(wait_until(
        "Undo to name the new layer", [&] { return undoArrow->toolTip() == QLatin1String("Undo New Layer"); },
        60000, [&] { return undoArrow->toolTip().toStdString(); }));
    // The list shows the new layer chosen before Merge is pressed, as the user sees it.
    LayersView* view = layers->GetLayersView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(wait_until("the Layers list to show the new layer chosen", [&] {
        return view->model() && view->model()->rowCount() == 2 &&
               view->GetSelectedRows() == std::vector<int>{0};
    }));
    QTest::mouseClick(merge, Qt::LeftButton);
    ASSERT_TRUE(wait_until(
        "Undo to name the merge", [&] { return undoArrow->toolTip() == QLatin1String("Undo Merge Layers"); },
        60000,
        [&] {
            return undoArrow->toolTip().toStdString() + ", " + std::to_string(view->model()->rowCount()) +
                   " rows, status '" + w.window.statusBar()->currentMessage().toStdString() + "'";
        }));
    w.window.FocusCanvas();
    QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(
        wait_until("the Redo arrow enabled by the undone merge", [&] { return redoArrow->isEnabled(); }));
    e = open_edit_menu(w.window);
    EXPECT_EQ(e.redo, "&Redo Merge Layers");
    EXPECT_TRUE(e.redoEnabled);
    EXPECT_EQ(e.undo, "&Undo New Layer");
    // The new layer undone too: nothing is left to undo before the stroke below.
    QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the Undo arrow disabled by the undone new layer",
                           [&] { return !undoArrow->isEnabled(); }));

    // A stroke: Undo names it, Redo has nothing.
    w.SelectTool(ToolId::AQUARELLE_PAINT_ACRYLIC);
    w.Drag({400, 500}, {1100, 500});
    ASSERT_TRUE(wait_until("the Undo arrow enabled by the stroke", [&] { return undoArrow->isEnabled(); }));
    e = open_edit_menu(w.window);
    EXPECT_EQ(e.undo, "&Undo Stroke");
    EXPECT_TRUE(e.undoEnabled);
    EXPECT_EQ(e.redo, "&Redo");
    EXPECT_FALSE(e.redoEnabled);
    EXPECT_FALSE(redoArrow->isEnabled());
    EXPECT_EQ(undoArrow->toolTip().toStdString(), "Undo Stroke");
    EXPECT_NE(look_of(undoArrow), undoOff) << "the enabled Undo arrow looks as the disabled one";

    // Ctrl+Z: the stroke is the step to redo, and nothing is left to undo.
    w.window.FocusCanvas();
    QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the Redo arrow enabled by the undo", [&] { return redoArrow->isEnabled(); }));
    e = open_edit_menu(w.window);
    EXPECT_EQ(e.undo, "&Undo");
    EXPECT_FALSE(e.undoEnabled);
    EXPECT_EQ(e.redo, "&Redo Stroke");
    EXPECT_TRUE(e.redoEnabled);
    EXPECT_FALSE(undoArrow->isEnabled());
    EXPECT_NE(look_of(redoArrow), redoOff) << "the enabled Redo arrow looks as the disabled one";

    // Ctrl+Shift+Z gives it back.
    w.window.FocusCanvas();
    QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until("the Redo arrow disabled by the redo", [&] { return !redoArrow->isEnabled(); }));
    e = open_edit_menu(w.window);
    EXPECT_EQ(e.undo, "&Undo Stroke");
    EXPECT_FALSE(e.redoEnabled);

    w.Shot("history_steps");
}

// The watercolour layer's own commands in the Layers panel are named by their buttons: Undo after Dry the
// Layer is "Undo Dry the Layer", not "Undo Stroke".
TEST(MainWindowHistorySteps, TheLayersCommandsAreNamedByTheirButtons)
{
    CanvasWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ASSERT_TRUE(w.ready);
    KeyRouter router{w.window};
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QPushButton* undoArrow = arrow(w.window, "buttonUndo");
    ASSERT_NE(undoArrow, nullptr);
    PanelLayers* layers = w.window.GetLayersPanel();
    ASSERT_NE(layers, nullptr);
    const auto button = [&](const char* name) {
        auto* b = layers->findChild<QAbstractButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    };
    const auto undoNames = [&](const char* step) {
        const QString want = QStringLiteral("Undo ") + QString::fromLatin1(step);
        return wait_until(
            step, [&] { return undoArrow->toolTip() == want; }, 60000,
            [&] { return undoArrow->toolTip().toStdString(); });
    };
    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    w.Drag({400, 500}, {1100, 500});
    ASSERT_TRUE(undoNames("Stroke"));
    struct Road {
        const char* button;
        const char* step;
    };
    for (const Road& road : {Road{"buttonWetAll", "Wet the Layer"}, Road{"buttonDryAll", "Dry the Layer"},
                             Road{"buttonClean", "Clear Layer"}}) {
        SCOPED_TRACE(road.button);
        QAbstractButton* b = button(road.button);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(undoNames(road.step));
        EditEntries e = open_edit_menu(w.window);
        EXPECT_EQ(e.undo, std::string("&Undo ") + road.step);
    }
    // A vector layer's clear too, whose record is of its strokes' own kind.
    QAbstractButton* addVector = button("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    ASSERT_TRUE(undoNames("New Layer"));
    ASSERT_TRUE(wait_until("the Vorle brush",
                           [&] { return w.painter->GetToolManager()->mActiveToolId == ToolId::VORLE; }));
    w.Drag({400, 700}, {1100, 700});
    ASSERT_TRUE(undoNames("Stroke"));
    QTest::mouseClick(button("buttonClean"), Qt::LeftButton);
    EXPECT_TRUE(undoNames("Clear Layer"));
    EXPECT_EQ(open_edit_menu(w.window).undo, "&Undo Clear Layer");
}

// A layer made by Paste or by File > Import is named by that command ("Undo Paste", "Undo Import"), not as
// the new layer button's step.
TEST(MainWindowHistorySteps, APastedOrImportedLayerIsNamedByItsCommand)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(120, 80, QImage::Format_ARGB32);
    picture.fill(QColor(30, 90, 200));
    ASSERT_TRUE(picture.save(folder.path() + "/picture.png"));
    CanvasWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ASSERT_TRUE(w.ready);
    KeyRouter router{w.window};
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QPushButton* undoArrow = arrow(w.window, "buttonUndo");
    ASSERT_NE(undoArrow, nullptr);
    const auto undoNames = [&](const char* step) {
        const QString want = QStringLiteral("Undo ") + QString::fromLatin1(step);
        return wait_until(
            step, [&] { return undoArrow->toolTip() == want; }, 60000,
            [&] { return undoArrow->toolTip().toStdString(); });
    };
    w.SelectTool(ToolId::AQUARELLE_PAINT_ACRYLIC);
    w.Drag({400, 500}, {1100, 500});
    ASSERT_TRUE(undoNames("Stroke"));

    QTest::keyClick(w.Handle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.Handle(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(w.Handle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(undoNames("Paste"));
    EXPECT_EQ(open_edit_menu(w.window).undo, "&Undo Paste");
    QTest::keyClick(w.Handle(), Qt::Key_Return);
    QTest::keyClick(w.Handle(), Qt::Key_D, Qt::ControlModifier);

    QAction* import = main_window_test::menu_action(w.window, "menuFile_import");
    ASSERT_NE(import, nullptr);
    const std::unique_ptr<QTimer> dialog(
        main_window_test::answer_file_dialog("FileDialogImport", folder.path() + "/picture.png"));
    import->trigger();
    // The picture comes in a frame; Return places it.
    ASSERT_TRUE(wait_until("the import's frame", [&] {
        return qobject_cast<GLWidget*>(w.window.GetCanvasWidget())->IsTransformOverlayVisible();
    }));
    QTest::keyClick(w.Handle(), Qt::Key_Return);
    EXPECT_TRUE(undoNames("Import"));
    EXPECT_EQ(open_edit_menu(w.window).undo, "&Undo Import");
    w.Shot("history_steps_paste_import");
}
