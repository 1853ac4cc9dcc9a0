// Every way a person adds, removes or moves a layer, in the whole program, read back from the Layers panel:
// the list shows as many rows as the document has layers, in the document's order, after the command, its
// undo and its redo. The list's own row count follows only the model's row notifications, so a layer put
// into the stack past the model is a row the panel never shows.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/picture_import.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "support/actions_memory_fakes.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// What the document holds, top row first, and what the panel's list shows of it.
struct Rows {
    std::vector<std::string> stack;
    std::vector<std::string> shown;
    int steps = 0;
};

// The window on a small new artwork, active and ready for strokes, the Layers dock in front.
struct RowsWindow {
    RowsWindow() : router(window) {}

    bool Open()
    {
        test_support::clear_settings();
        window.StartPeriodicUpdate();
        window.resize(1200, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 60000))
            return false;
        if (!wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000))
            return false;
        window.SetupNewArtwork(320, 240, 72, 0, 0);
        if (!wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000))
            return false;
        if (!main_window_test::ready_to_paint(window, 320, 240))
            return false;
        panel = window.GetLayersPanel();
        view = panel ? panel->findChild<LayersView*>() : nullptr;
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        return view && canvas && Activate();
    }
    // Shortcuts reach only the active window, with no modal window in front.
    bool Activate()
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window, 60000))
            return false;
        return wait_until([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_TRUE(Activate());
        canvas->setFocus();
        QTest::keyClick(canvas, key, modifiers);
    }
    void Undo() { Key(Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    void Click(const char* button)
    {
        auto* b = panel->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->isVisible()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A click on a row's name, with Ctrl to add it to the picked rows.
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QModelIndex index = view->model()->index(row, 2);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << "row " << row << " is not shown";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    Rows Read()
    {
        QCoreApplication::processEvents();
        Rows r;
        in_painter(window, [&r](Painter* p) {
            LayerManager* layers = p->GetLayerManager();
            for (int i = 0; i < layers->GetLayerCount(); ++i)
                r.stack.push_back(layers->GetLayerByIndex(i)->GetName());
            r.steps = p->GetActions()->GetCurrentIndex() + 1;
        });
        // The rows the list lays out: its header knows only the rows the model announced, more or fewer
        // than the document holds when a layer went past the model.
        const int shown = view->verticalHeader()->count();
        for (int row = 0; row < shown; ++row) {
            const QModelIndex index = view->model()->index(row, 2);
            r.shown.push_back(index.isValid() ? index.data(Qt::DisplayRole).toString().toStdString()
                                              : std::string("(a row without a layer)"));
        }
        return r;
    }
    int LayerCount()
    {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    }
    // Waits for the document to hold count layers and the painter to have run past the change.
    bool Settle(int count)
    {
        return wait_until([&]() { return LayerCount() == count; }, 60000) &&
               wait_passes(painter_of(window), 3);
    }
    bool OverlayOpen() const
    {
        return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible();
    }
    // File > Import by its keys, the path typed into the dialog, the picture placed with Return.
    void Import(const QString& path)
    {
        ASSERT_TRUE(Activate());
        {
            const std::unique_ptr<QTimer> dialog(
                main_window_test::answer_file_dialog("FileDialogImport", path));
            canvas->setFocus();
            QTest::keyClick(canvas, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(wait_until([&]() { return OverlayOpen(); }, 60000)) << "no overlay for the picture";
        }
        ASSERT_TRUE(wait_until([] { return QApplication::activeModalWidget() == nullptr; }, 60000));
        ASSERT_TRUE(wait_passes(painter_of(window), 3));
        ASSERT_TRUE(Activate());
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_Return);
        ASSERT_TRUE(wait_until([&]() { return !OverlayOpen(); }, 60000)) << "Return left the overlay open";
    }

    MainWindow window;
    KeyRouter router;
    PanelLayers* panel = nullptr;
    LayersView* view = nullptr;
    GLWidget* canvas = nullptr;
    test_support::MessageRecorder messages;
};

QString write_picture(const QTemporaryDir& dir, const char* name, int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(QColor(40, 90, 200));
    const QString path = dir.filePath(QString::fromLatin1(name));
    return picture.save(path) ? path : QString();
}

} // namespace

// One layer, File > Import of a 300 x 200 picture placed with Return: the list shows both layers, the
// imported one on top; undo takes the paint and then the layer, redo brings both back, and the list follows.
TEST(MainWindowLayerRows, AnImportedPictureIsARowOfTheLayersPanelAndUndoAndRedoKeepItOne)
{
    RowsWindow w;
    ASSERT_TRUE(w.Open());
    QTemporaryDir dir;
    const QString path = write_picture(dir, "meadow.png", 300, 200);
    ASSERT_FALSE(path.isEmpty());
    const Rows before = w.Read();
    ASSERT_EQ(before.stack.size(), 1u);
    ASSERT_EQ(before.shown, before.stack);

    ASSERT_NO_FATAL_FAILURE(w.Import(path));
    ASSERT_TRUE(w.Settle(2));
    const Rows imported = w.Read();
    ASSERT_EQ(imported.stack.size(), 2u);
    EXPECT_EQ(imported.stack[0], "meadow");
    EXPECT_EQ(imported.stack[1], before.stack[0]);
    EXPECT_EQ(imported.shown, imported.stack) << "the panel lists other rows than the document holds";
    EXPECT_EQ(imported.steps, before.steps + 2) << "the layer, then its paint";
    w.window.grab().save(test_support::output_dir() + "/layer_rows_imported.png");

    // The paint, then the layer.
    ASSERT_NO_FATAL_FAILURE(w.Undo());
    ASSERT_TRUE(wait_until([&]() { return w.Read().steps == before.steps + 1; }, 60000));
    EXPECT_EQ(w.Read().shown, imported.stack);
    ASSERT_NO_FATAL_FAILURE(w.Undo());
    ASSERT_TRUE(w.Settle(1));
    const Rows undone = w.Read();
    EXPECT_EQ(undone.stack, before.stack);
    EXPECT_EQ(undone.shown, undone.stack) << "after the undo";

    ASSERT_NO_FATAL_FAILURE(w.Redo());
    ASSERT_TRUE(w.Settle(2));
    EXPECT_EQ(w.Read().shown, imported.stack) << "after the redo";
    ASSERT_NO_FATAL_FAILURE(w.Redo());
    ASSERT_TRUE(wait_until([&]() { return w.Read().steps == before.steps + 2; }, 60000));
    const Rows redone = w.Read();
    EXPECT_EQ(redone.stack, imported.stack);
    EXPECT_EQ(redone.shown, redone.stack) << "after the second redo";
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

// A picture whose layer is made and painted, then fails (short of memory): the layer leaves the document
// again through the model, whether the history records, does not, or has already trimmed the layer's own
// step over the memory budget; the panel keeps showing the document and no step of the import is left.
TEST(MainWindowLayerRows, AnImportThatFailsAfterItsLayerIsMadeLeavesDocumentPanelAndHistoryAsTheyWere)
{
    QTemporaryDir dir;
    const QString path = write_picture(dir, "storm.png", 300, 200);
    ASSERT_FALSE(path.isEmpty());
    enum History { RECORDING, BLOCKED, OVER_BUDGET };
    const struct {
        const char* name;
        History history;
        // Import steps in the history when the failure comes: the layer's own and its paint.
        int layerSteps;
        int paintSteps;
    } cases[] = {{"recording", RECORDING, 1, 1},
                 {"recording blocked", BLOCKED, 0, 0},
                 {"over the memory budget", OVER_BUDGET, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowsWindow w;
        ASSERT_TRUE(w.Open());
        const Rows before = w.Read();
        int current = -1;
        in_painter(w.window, [&](Painter* p) {
            current = p->GetLayerManager()->GetCurrentLayerId();
            if (c.history == BLOCKED)
                p->GetActions()->CreateNewActions(false);
            if (c.history == OVER_BUDGET)
                p->GetActions()->SetMemoryStatus(test_support::always_over_budget());
        });
        int layersWhenPainted = 0, layerSteps = -1, paintSteps = -1;
        PictureImport::SetPaintHookForTest([&] {
            Painter* p = painter_of(w.window);
            layersWhenPainted = p->GetLayerManager()->GetLayerCount();
            layerSteps = paintSteps = 0;
            Actions* actions = p->GetActions();
            for (int i = 0; i < actions->GetCount(); ++i) {
                const ActionType::Enum type = actions->GetAction(i)->GetType();
                layerSteps += type == ActionType::ACTION_NEW_LAYER;
                paintSteps += type == ActionType::ACTION_BRUSH_STROKE_FLUID;
            }
            throw std::bad_alloc();
        });
        ASSERT_NO_FATAL_FAILURE(w.Import(path));
        ASSERT_TRUE(wait_until([&]() { return !w.messages.messages.isEmpty(); }, 60000));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(w.window)));
        PictureImport::SetPaintHookForTest(nullptr);
        in_painter(w.window, [&](Painter* p) {
            if (c.history == BLOCKED)
                p->GetActions()->CreateNewActions(true);
            if (c.history == OVER_BUDGET)
                p->GetActions()->SetMemoryStatus(ActionsMemoryStatus::System());
        });
        EXPECT_EQ(layersWhenPainted, int(before.stack.size()) + 1) << "the layer was in the stack";
        EXPECT_EQ(layerSteps, c.layerSteps) << "the layer's own step when the failure came";
        EXPECT_EQ(paintSteps, c.paintSteps) << "the paint's step when the failure came";
        ASSERT_EQ(w.messages.messages.size(), 1);
        EXPECT_TRUE(w.messages.messages[0].startsWith("Unable to import the image.\n\nError: "))
            << w.messages.messages[0].toStdString();
        const Rows after = w.Read();
        EXPECT_EQ(after.stack, before.stack);
        EXPECT_EQ(after.shown, after.stack);
        // Over the budget the trim may take older steps too; none of the import's stays.
        if (c.history == OVER_BUDGET)
            EXPECT_LE(after.steps, before.steps);
        else
            EXPECT_EQ(after.steps, before.steps) << "no step left behind, none to redo";
        int currentAfter = -2, importSteps = -1;
        bool redo = true;
        in_painter(w.window, [&](Painter* p) {
            currentAfter = p->GetLayerManager()->GetCurrentLayerId();
            redo = p->GetActions()->CanRedo();
            importSteps = 0;
            for (int i = 0; i < p->GetActions()->GetCount(); ++i)
                importSteps += p->GetActions()->GetAction(i)->GetType() == ActionType::ACTION_NEW_LAYER;
        });
        EXPECT_EQ(currentAfter, current);
        EXPECT_FALSE(redo);
        EXPECT_EQ(importSteps, 0);
        EXPECT_TRUE(painter_of(w.window)->GetToolManager()->mEnabled.load()) << "the tools are back on";
    }
}

namespace {

struct Road {
    const char* name;
    // Puts the document where the road starts (rows picked, paint on the layer); may be empty.
    std::function<void(RowsWindow&)> prepare;
    std::function<void(RowsWindow&)> act;
    // Layers the road adds (negative: removes).
    int change;
};

// A stroke across the current layer, so that it has something to copy, merge or duplicate.
void paint_current(RowsWindow& w)
{
    w.window.activateWindow();
    in_painter(w.window,
               [](Painter* p) { p->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR); });
    ASSERT_TRUE(main_window_test::ready_to_paint(w.window, 320, 240));
    const int steps = w.Read().steps;
    main_window_test::stroke(w.canvas, painter_of(w.window), 40.0f, 60.0f, 280.0f, 180.0f);
    ASSERT_TRUE(wait_until([&]() { return w.Read().steps > steps; }, 60000)) << "the stroke left no step";
}

// Two layers, both picked in the list.
void two_layers_picked(RowsWindow& w)
{
    const int count = w.LayerCount();
    ASSERT_NO_FATAL_FAILURE(w.Click("buttonNew"));
    ASSERT_TRUE(w.Settle(count + 1));
    ASSERT_NO_FATAL_FAILURE(w.ClickRow(0));
    ASSERT_NO_FATAL_FAILURE(w.ClickRow(1, Qt::ControlModifier));
    ASSERT_TRUE(wait_until([&]() { return w.view->GetSelectedRows() == std::vector<int>{0, 1}; }));
}

// A second layer, the top one picked alone.
void top_of_two_picked(RowsWindow& w)
{
    const int count = w.LayerCount();
    ASSERT_NO_FATAL_FAILURE(w.Click("buttonNew"));
    ASSERT_TRUE(w.Settle(count + 1));
    ASSERT_NO_FATAL_FAILURE(w.ClickRow(0));
    ASSERT_TRUE(wait_until([&]() { return w.view->GetSelectedRows() == std::vector<int>{0}; }));
}

} // namespace

// Each road that changes the stack, then its undo and its redo: the list shows the document's layers in
// the document's order every time.
TEST(MainWindowLayerRows, EveryRoadThatAddsRemovesOrMovesALayerKeepsThePanelsRowsTrue)
{
    QTemporaryDir dir;
    const QString picture = write_picture(dir, "pond.png", 300, 200);
    ASSERT_FALSE(picture.isEmpty());
    const std::vector<Road> roads = {
        {"new watercolour layer (panel button)", nullptr, [](RowsWindow& w) { w.Click("buttonNew"); }, 1},
        {"new vector layer (panel button)", nullptr, [](RowsWindow& w) { w.Click("buttonNewEditable"); }, 1},
        {"new corona layer (panel button)", nullptr, [](RowsWindow& w) { w.Click("buttonNewCorona"); }, 1},
        {"new layer (Layer menu)", nullptr,
         [](RowsWindow& w) { menu_action(w.window, "menuLayers_new_layer")->trigger(); }, 1},
        {"duplicate (panel button)", paint_current, [](RowsWindow& w) { w.Click("buttonDuplicate"); }, 1},
        {"merge (panel button)", two_layers_picked, [](RowsWindow& w) { w.Click("buttonCollapse"); }, -1},
        {"delete (panel button)", top_of_two_picked, [](RowsWindow& w) { w.Click("buttonDelete"); }, -1},
        {"move down (key)", top_of_two_picked,
         [](RowsWindow& w) { w.Key(Qt::Key_BracketRight, Qt::ControlModifier); }, 0},
        {"convert to bitmap (Layer menu)",
         [](RowsWindow& w) {
             const int count = w.LayerCount();
             w.Click("buttonNewEditable");
             ASSERT_TRUE(w.Settle(count + 1));
         },
         [](RowsWindow& w) { menu_action(w.window, "menuLayers_convert_to_bitmap")->trigger(); }, 0},
        {"paste as a new layer (Ctrl+C, Ctrl+V)", paint_current,
         [](RowsWindow& w) {
             const int count = w.LayerCount();
             w.Key(Qt::Key_C, Qt::ControlModifier);
             ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(w.window)));
             QCoreApplication::processEvents();
             ASSERT_EQ(w.LayerCount(), count) << "a copy adds no layer";
             w.Key(Qt::Key_V, Qt::ControlModifier);
         },
         1},
        {"import (File > Import, Return)", nullptr, [picture](RowsWindow& w) { w.Import(picture); }, 1},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        RowsWindow w;
        ASSERT_TRUE(w.Open());
        if (road.prepare) {
            ASSERT_NO_FATAL_FAILURE(road.prepare(w));
        }
        ASSERT_TRUE(wait_passes(painter_of(w.window), 3));
        const Rows before = w.Read();
        ASSERT_EQ(before.shown, before.stack) << "before the road";
        const int count = int(before.stack.size());

        ASSERT_NO_FATAL_FAILURE(road.act(w));
        ASSERT_TRUE(wait_until(
            [&]() {
                const Rows r = w.Read();
                return r.stack != before.stack || r.steps != before.steps;
            },
            60000))
            << "nothing changed";
        ASSERT_TRUE(w.Settle(count + road.change));
        const Rows after = w.Read();
        EXPECT_EQ(after.shown, after.stack) << "after the road";
        EXPECT_GT(after.steps, before.steps) << "no undo step";

        // Undone to where it started, step by step.
        while (w.Read().steps > before.steps) {
            const int steps = w.Read().steps;
            ASSERT_NO_FATAL_FAILURE(w.Undo());
            ASSERT_TRUE(wait_until([&]() { return w.Read().steps < steps; }, 60000))
                << "the undo did nothing";
            ASSERT_TRUE(wait_passes(painter_of(w.window), 2));
            const Rows r = w.Read();
            EXPECT_EQ(r.shown, r.stack) << "after an undo";
        }
        EXPECT_EQ(w.Read().stack, before.stack);
        // And forward again.
        while (w.Read().steps < after.steps) {
            const int steps = w.Read().steps;
            ASSERT_NO_FATAL_FAILURE(w.Redo());
            ASSERT_TRUE(wait_until([&]() { return w.Read().steps > steps; }, 60000))
                << "the redo did nothing";
            ASSERT_TRUE(wait_passes(painter_of(w.window), 2));
            const Rows r = w.Read();
            EXPECT_EQ(r.shown, r.stack) << "after a redo";
        }
        EXPECT_EQ(w.Read().stack, after.stack);
    }
}

// The Layers panel's requests reach the window: its import button (hidden in the panel's form, shown here
// as a person would meet it) opens File > Import's dialog; the rows a new layer adds are reported to the
// window, which is connected to hear them.
TEST(MainWindowLayerRows, ThePanelsImportButtonOpensTheImportDialogAndTheWindowHearsTheRowCount)
{
    RowsWindow w;
    ASSERT_TRUE(w.Open());
    auto* button = w.panel->findChild<QAbstractButton*>("buttonImportImage");
    ASSERT_NE(button, nullptr);
    button->show();
    ASSERT_TRUE(wait_until([&]() { return button->isVisible() && !button->rect().isEmpty(); }));
    QWidget* shown = nullptr;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = dialog;
            dialog->reject();
        }
    });
    closer.start(50);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return shown != nullptr; }, 60000)) << "no dialog came";
    EXPECT_EQ(shown->objectName(), "FileDialogImport");
    closer.stop();
    EXPECT_EQ(w.LayerCount(), 1) << "a dialog given up imports nothing";

    QSignalSpy counted(w.panel, &PanelLayers::LayersCountChanged);
    ASSERT_NO_FATAL_FAILURE(w.Click("buttonNew"));
    ASSERT_TRUE(w.Settle(2));
    EXPECT_TRUE(wait_until([&]() { return counted.count() > 0; }));
    // Connected once, to the window's slot: taking it away finds it.
    EXPECT_TRUE(QObject::disconnect(w.panel, &PanelLayers::LayersCountChanged, &w.window,
                                    &MainWindow::OnLayersCountChanged));
    EXPECT_FALSE(QObject::disconnect(w.panel, &PanelLayers::LayersCountChanged, &w.window,
                                     &MainWindow::OnLayersCountChanged));
}
