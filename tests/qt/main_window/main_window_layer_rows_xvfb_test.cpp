// Every way a person adds, removes or moves a layer, in the whole program, read back from the Layers panel:
// the list shows as many rows as the document has layers, in the document's order, after the command, its
// undo and its redo. The list's own row count follows only the model's row notifications, so a layer put
// into the stack past the model is a row the panel never shows.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "files/psd_test_support.h"

#include "actions/actions.h"
#include "actions/multi_action.h"
#include "core/exec_in_thread.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/layer.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/picture_import.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/spinbox.h"
#include "support/actions_memory_fakes.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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

// The alpha at canvas point (x, y) of each layer, top first.
std::vector<int> alphas_at(RowsWindow& w, int x, int y)
{
    std::vector<int> out;
    in_painter(w.window, [&](Painter* p) {
        LayerManager* layers = p->GetLayerManager();
        for (int i = 0; i < layers->GetLayerCount(); ++i) {
            auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i));
            const Image* image = layer ? layer->GetImage() : nullptr;
            out.push_back(image ? image->GetColors()[std::size_t(y) * image->GetWidth() + x].a : -1);
        }
    });
    return out;
}

QString write_picture(const QTemporaryDir& dir, const char* name, int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(QColor(40, 90, 200));
    const QString path = dir.filePath(QString::fromLatin1(name));
    return picture.save(path) ? path : QString();
}

} // namespace

// One layer, File > Import of a 300 x 200 picture placed with Return: the list shows both layers, the
// imported one on top; one undo takes the layer with its paint (no empty layer is left), one redo brings
// both back, and the list follows.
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
    EXPECT_EQ(imported.steps, before.steps + 1) << "the layer and its paint are one step";
    w.window.grab().save(test_support::output_dir() + "/layer_rows_imported.png");

    // One Ctrl+Z takes the layer with its paint, one Ctrl+Shift+Z brings both back.
    ASSERT_NO_FATAL_FAILURE(w.Undo());
    ASSERT_TRUE(w.Settle(1));
    const Rows undone = w.Read();
    EXPECT_EQ(undone.stack, before.stack);
    EXPECT_EQ(undone.shown, undone.stack) << "after the undo";
    EXPECT_EQ(undone.steps, before.steps);

    ASSERT_NO_FATAL_FAILURE(w.Redo());
    ASSERT_TRUE(w.Settle(2));
    ASSERT_TRUE(wait_until([&]() { return w.Read().steps == before.steps + 1; }, 60000));
    const Rows redone = w.Read();
    EXPECT_EQ(redone.stack, imported.stack);
    const std::vector<int> alphas = alphas_at(w, 160, 120);
    ASSERT_EQ(alphas.size(), 2u);
    // The simulation may render the picture a shade off its bytes.
    EXPECT_GT(alphas[0], 240) << "the redone layer holds the picture";
    EXPECT_EQ(alphas[1], 0);
    EXPECT_EQ(redone.shown, redone.stack) << "after the second redo";
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

// A picture whose layer is made, then fails (short of memory) before its record, before its paint or after
// it: the layer leaves the document again through the model, whether the history records, does not, or
// has already trimmed older steps over the memory budget; the panel keeps showing the document, no step of
// the import is left, and nothing holds the layer that was deleted: neither the brushes nor the fluid, as
// read by a job the failure queues behind the import's own (before the painter's posted listeners of the
// layer switch run, and before any pass would paint with them).
TEST(MainWindowLayerRows, AnImportThatFailsAfterItsLayerIsMadeLeavesDocumentPanelAndHistoryAsTheyWere)
{
    QTemporaryDir dir;
    const QString path = write_picture(dir, "storm.png", 300, 200);
    ASSERT_FALSE(path.isEmpty());
    using Stage = PictureImport::ConfirmStage;
    enum History { RECORDING, BLOCKED, OVER_BUDGET };
    // What fails: the import itself at the stage, or a listener of the history told of the layer's record
    // once it is stored (its Add throws after the stage of the layer made).
    enum Failure { AT_STAGE, RECORD_LISTENER };
    const struct {
        const char* name;
        Stage stage;
        History history;
        Failure failure;
        // What the history holds of the import when the failure comes: the layer's record and its paint's,
        // and the entries that hold them (one: the import is one step, which a trim over the budget never
        // takes while it is the current one).
        int layerSteps;
        int paintSteps;
        int entries;
    } cases[] = {
        {"painted, recording", Stage::PAINTED, RECORDING, AT_STAGE, 1, 1, 1},
        {"painted, recording blocked", Stage::PAINTED, BLOCKED, AT_STAGE, 0, 0, 0},
        {"painted, over the memory budget", Stage::PAINTED, OVER_BUDGET, AT_STAGE, 1, 1, 1},
        {"made, recording", Stage::LAYER_MADE, RECORDING, AT_STAGE, 0, 0, 0},
        {"made, recording blocked", Stage::LAYER_MADE, BLOCKED, AT_STAGE, 0, 0, 0},
        {"record stored, then its listener fails", Stage::LAYER_MADE, RECORDING, RECORD_LISTENER, 0, 0, 0},
        {"recorded, recording", Stage::LAYER_RECORDED, RECORDING, AT_STAGE, 1, 0, 1},
        {"recorded, over the memory budget", Stage::LAYER_RECORDED, OVER_BUDGET, AT_STAGE, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowsWindow w;
        ASSERT_TRUE(w.Open());
        const Rows before = w.Read();
        int current = -1;
        const auto listenerArmed = std::make_shared<std::atomic<bool>>(c.failure == RECORD_LISTENER);
        in_painter(w.window, [&](Painter* p) {
            current = p->GetLayerManager()->GetCurrentLayerId();
            p->GetActions()->AddActionCallback(kAnyThread, [listenerArmed](ActionType::Enum type) {
                if (type == ActionType::ACTION_NEW_LAYER && listenerArmed->exchange(false))
                    throw std::bad_alloc();
            });
            if (c.history == BLOCKED)
                p->GetActions()->CreateNewActions(false);
            if (c.history == OVER_BUDGET)
                p->GetActions()->SetMemoryStatus(test_support::always_over_budget());
        });
        int layersWhenFailed = 0, layerSteps = -1, paintSteps = -1, entries = -1;
        // What the job queued at the failure finds; images are compared as addresses, never read.
        struct Afterwards {
            std::atomic<bool> done{false};
            int brushesOnGoneImages = -1;
            bool fluidOnGoneImage = true;
            int current = -2;
        };
        const auto afterwards = std::make_shared<Afterwards>();
        PictureImport::SetStageHookForTest([&](Stage stage) {
            if (stage != c.stage)
                return;
            Painter* p = painter_of(w.window);
            layersWhenFailed = p->GetLayerManager()->GetLayerCount();
            layerSteps = paintSteps = entries = 0;
            Actions* actions = p->GetActions();
            for (int i = 0; i < actions->GetCount(); ++i) {
                Action* entry = actions->GetAction(i);
                std::vector<Action*> records{entry};
                if (auto* group = dynamic_cast<MultiAction*>(entry)) {
                    records.clear();
                    for (std::size_t k = 0; k < group->GetCount(); ++k)
                        records.push_back(group->GetAction(k));
                }
                bool ours = false;
                for (Action* record : records) {
                    const ActionType::Enum type = record->GetType();
                    layerSteps += type == ActionType::ACTION_NEW_LAYER;
                    paintSteps += type == ActionType::ACTION_BRUSH_STROKE_FLUID;
                    ours = ours || type == ActionType::ACTION_NEW_LAYER ||
                           type == ActionType::ACTION_BRUSH_STROKE_FLUID;
                }
                entries += ours;
            }
            // Posted from this thread now, so it runs right after the import's job ends.
            exec_in_thread(
                QThread::currentThread(),
                [afterwards, p] {
                    LayerManager* layers = p->GetLayerManager();
                    std::vector<const Image*> images;
                    for (int i = 0; i < layers->GetLayerCount(); ++i)
                        if (auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i)))
                            images.push_back(layer->GetImage());
                    const auto gone = [&images](const Image* image) {
                        return image && std::find(images.begin(), images.end(), image) == images.end();
                    };
                    afterwards->brushesOnGoneImages = 0;
                    for (const auto& tool : p->GetToolManager()->GetTools())
                        if (auto* brush = dynamic_cast<Brush*>(tool.second))
                            afterwards->brushesOnGoneImages += gone(brush->GetLayerImage());
                    afterwards->fluidOnGoneImage = gone(p->GetFluid()->GetTargetImage());
                    afterwards->current = layers->GetCurrentLayerId();
                    afterwards->done.store(true);
                },
                false, "");
            if (c.failure == AT_STAGE)
                throw std::bad_alloc();
        });
        ASSERT_NO_FATAL_FAILURE(w.Import(path));
        ASSERT_TRUE(wait_until([&]() { return !w.messages.messages.isEmpty(); }, 60000));
        ASSERT_TRUE(wait_until([&]() { return afterwards->done.load(); }, 60000))
            << "the queued job did not run";
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(w.window)));
        PictureImport::SetStageHookForTest(nullptr);
        EXPECT_FALSE(listenerArmed->load()) << "the record's listener was never told";
        in_painter(w.window, [&](Painter* p) {
            if (c.history == BLOCKED)
                p->GetActions()->CreateNewActions(true);
            if (c.history == OVER_BUDGET)
                p->GetActions()->SetMemoryStatus(ActionsMemoryStatus::System());
        });
        EXPECT_EQ(layersWhenFailed, int(before.stack.size()) + 1) << "the layer was in the stack";
        EXPECT_EQ(layerSteps, c.layerSteps) << "the layer's own step when the failure came";
        EXPECT_EQ(paintSteps, c.paintSteps) << "the paint's step when the failure came";
        EXPECT_EQ(entries, c.entries) << "the entries holding them";
        EXPECT_EQ(afterwards->brushesOnGoneImages, 0) << "brushes left on the deleted layer's image";
        EXPECT_FALSE(afterwards->fluidOnGoneImage) << "the fluid left on the deleted layer's image";
        EXPECT_EQ(afterwards->current, current) << "the current layer right after the failure";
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

namespace {

struct LayerPixels {
    std::vector<int> ids;
    std::vector<std::vector<ColorAPremul>> pixels;
};

LayerPixels layer_pixels(RowsWindow& w)
{
    LayerPixels out;
    in_painter(w.window, [&out](Painter* p) {
        LayerManager* layers = p->GetLayerManager();
        for (int i = 0; i < layers->GetLayerCount(); ++i) {
            auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i));
            ASSERT_NE(layer, nullptr);
            const Image& image = *layer->GetImage();
            out.ids.push_back(layer->GetId());
            out.pixels.emplace_back(image.GetColors(), image.GetColors() + image.GetPixelCount());
        }
    });
    return out;
}

int worst_difference(const std::vector<ColorAPremul>& a, const std::vector<ColorAPremul>& b)
{
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        worst = std::max({worst, std::abs(a[k].a - b[k].a), std::abs(a[k].r - b[k].r),
                          std::abs(a[k].g - b[k].g), std::abs(a[k].b - b[k].b)});
    return worst;
}

// Answers the Save As dialog with path and its Save button, and its "replace it?" with Yes.
QTimer* answer_save_as(const QString& path)
{
    return main_window_test::answer_file_dialog("FileDialogSaveAs", path);
}

} // namespace

// Two layers with paint, File > Save As p.psd, File > Open p.psd, then Save and Open three times more, as
// a person met it: the panel lists the same two layers each time, with the same paint, and the file
// holds the paper and those two, never a paper picture turned into one more layer.
TEST(MainWindowLayerRows, APsdOpenedAndSavedAgainKeepsItsLayers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.psd");
    RowsWindow w;
    ASSERT_TRUE(w.Open());
    ASSERT_NO_FATAL_FAILURE(paint_current(w));
    ASSERT_NO_FATAL_FAILURE(w.Click("buttonNew"));
    ASSERT_TRUE(w.Settle(2));
    ASSERT_NO_FATAL_FAILURE(paint_current(w));
    const Rows painted = w.Read();
    ASSERT_EQ(painted.stack.size(), 2u);

    const auto save = [&](Qt::KeyboardModifiers modifiers) {
        const QDateTime before = QFileInfo(path).lastModified();
        const std::unique_ptr<QTimer> answer(answer_save_as(path));
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_S, modifiers));
        ASSERT_TRUE(wait_until(
            [&]() {
                QFileInfo file(path);
                file.refresh();
                return file.exists() && file.lastModified() != before && !w.window.IsProcessing();
            },
            60000))
            << "the save did not write " << path.toStdString();
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(w.window)));
    };
    const auto open = [&]() {
        // The open's work ends with the window's processing end, after the new layers are in.
        QSignalSpy ends(&w.window, &MainWindow::ProcessingEnd);
        const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&w.window));
        const std::unique_ptr<QTimer> dialog(main_window_test::answer_file_dialog("FileDialogOpen", path));
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_O, Qt::ControlModifier));
        ASSERT_TRUE(wait_until(
            [&]() {
                return ends.count() > 0 && !w.window.IsProcessing() && !QApplication::activeModalWidget();
            },
            60000))
            << "the open did not end";
        ASSERT_TRUE(main_window_test::ready_to_paint(w.window, 320, 240));
        ASSERT_TRUE(wait_passes(painter_of(w.window), 3));
    };

    ASSERT_NO_FATAL_FAILURE(save(Qt::ControlModifier | Qt::ShiftModifier));
    // The save dried the wet paint into its layer: this is the artwork the file holds.
    const LayerPixels original = layer_pixels(w);
    LayerPixels first;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            ASSERT_NO_FATAL_FAILURE(save(Qt::ControlModifier));
        }
        const QJsonArray inFile = psd_test::psd_tools_read(path)["layers"].toArray();
        ASSERT_EQ(inFile.size(), 3) << "the paper and the two layers";
        EXPECT_EQ(inFile[0].toObject()["name"].toString(), "Canvas");
        EXPECT_EQ(inFile[1].toObject()["name"].toString().toStdString(), painted.stack[1]);
        EXPECT_EQ(inFile[2].toObject()["name"].toString().toStdString(), painted.stack[0]);

        ASSERT_NO_FATAL_FAILURE(open());
        const Rows opened = w.Read();
        EXPECT_EQ(opened.stack, painted.stack);
        EXPECT_EQ(opened.shown, painted.stack) << "the panel's rows";
        const LayerPixels now = layer_pixels(w);
        ASSERT_EQ(now.pixels.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_LE(worst_difference(now.pixels[i], original.pixels[i]), 1) << "layer " << i;
            if (!first.pixels.empty()) {
                EXPECT_EQ(worst_difference(now.pixels[i], first.pixels[i]), 0) << "layer " << i;
            }
        }
        if (first.pixels.empty())
            first = now;
    }
    w.window.grab().save(test_support::output_dir() + "/layer_rows_psd_reopened.png");
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

namespace {

// Dry paint in a box of the layer at that row, as a finished stroke leaves it.
void fill_box(RowsWindow& w, int row, const BoundingBox<int>& box, ColorAPremul colour)
{
    in_painter(w.window, [&](Painter* p) {
        auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetLayerByIndex(row));
        ASSERT_NE(layer, nullptr);
        layer->GetImage()->FillBox(box, colour);
        if (auto* fluid = dynamic_cast<LayerFluid*>(layer)) {
            fluid->UpdateMidAFromImage();
            // The current layer's paint lives in the simulation, which a merge dries back into it.
            if (layer == p->GetLayerManager()->GetCurrentLayer())
                if (FluidEngine* engine = p->GetFluid()->GetEngine())
                    engine->LoadFromLayerFluid(fluid);
        }
        p->GetLayerManager()->RedrawWholeLayer(layer);
    });
}

// A click on a row's eye.
void click_eye(RowsWindow& w, int row)
{
    const QModelIndex index = w.view->model()->index(row, 0);
    const QRect rect = w.view->visualRect(index) & w.view->viewport()->rect();
    ASSERT_FALSE(rect.isEmpty()) << "row " << row << " is not shown";
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

bool layer_visible(RowsWindow& w, int row)
{
    bool visible = false;
    in_painter(w.window,
               [&](Painter* p) { visible = p->GetLayerManager()->GetLayerByIndex(row)->IsVisible(); });
    return visible;
}

bool layer_locked(RowsWindow& w, int row)
{
    bool locked = false;
    in_painter(w.window,
               [&](Painter* p) { locked = p->GetLayerManager()->GetLayerByIndex(row)->IsLocked(); });
    return locked;
}

} // namespace

// Layer > Merge Layers and the panel's merge button never lose a layer's paint: with a hidden or locked
// layer among the two, or the bottom layer alone, the merge is refused and the status line says why, naming
// the layer below when it is that one; two visible
// layers merge into one that holds both. Remove Layer on the only layer says why it stays.
TEST(MainWindowLayerRows, AMergeOrRemoveThatWouldLosePaintIsRefusedWithItsReason)
{
    const BoundingBox<int> left(20, 40, 100, 200), right(200, 40, 300, 200);
    const auto merge_menu = [](RowsWindow& w) { menu_action(w.window, "menuLayers_merge_layer")->trigger(); };
    const auto merge_button = [](RowsWindow& w) { w.Click("buttonCollapse"); };
    const auto remove_menu = [](RowsWindow& w) {
        menu_action(w.window, "menuLayers_delete_layer")->trigger();
    };
    const auto remove_button = [](RowsWindow& w) { w.Click("buttonDelete"); };
    struct Case {
        const char* name;
        int layers;  // 1 or 2; with two, the top has paint on the right, the bottom on the left
        int hidden;  // the row hidden by its eye, -1 for none
        int locked;  // the row locked by the panel's Lock button, -1 for none
        int current; // the row clicked before the command
        std::function<void(RowsWindow&)> act;
        const char* message; // the status line's text, null when the command goes ahead
    };
    const Case cases[] = {
        {"the lower layer hidden, Layer > Merge Layers", 2, 1, -1, 0, merge_menu,
         "The layer below is hidden."},
        {"the lower layer hidden, the merge button", 2, 1, -1, 0, merge_button, "The layer below is hidden."},
        {"the lower layer locked, the merge button", 2, -1, 1, 0, merge_button, "The layer below is locked."},
        {"the lower layer locked, Layer > Merge Layers", 2, -1, 1, 0, merge_menu,
         "The layer below is locked."},
        {"the current layer locked, the merge button", 2, -1, 0, 0, merge_button,
         "A locked layer cannot be merged."},
        {"the current layer hidden, Layer > Merge Layers", 2, 0, -1, 0, merge_menu,
         "A hidden layer cannot be merged."},
        {"the bottom layer alone, the merge button", 2, -1, -1, 1, merge_button,
         "There is no layer below to merge with."},
        {"the only layer, Layer > Remove Layer", 1, -1, -1, 0, remove_menu,
         "The last layer cannot be removed."},
        {"the only layer, the delete button", 1, -1, -1, 0, remove_button,
         "The last layer cannot be removed."},
        {"both visible, Layer > Merge Layers", 2, -1, -1, 0, merge_menu, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsWindow w;
        ASSERT_TRUE(w.Open());
        if (c.layers == 2) {
            ASSERT_NO_FATAL_FAILURE(w.Click("buttonNew"));
            ASSERT_TRUE(w.Settle(2));
            ASSERT_NO_FATAL_FAILURE(fill_box(w, 0, right, ColorAPremul(200, 40, 10, 255)));
            ASSERT_NO_FATAL_FAILURE(fill_box(w, 1, left, ColorAPremul(10, 40, 200, 255)));
        }
        if (c.hidden >= 0) {
            ASSERT_NO_FATAL_FAILURE(click_eye(w, c.hidden));
            ASSERT_TRUE(wait_until([&]() { return !layer_visible(w, c.hidden); }, 60000)) << "the eye";
        }
        if (c.locked >= 0) {
            ASSERT_NO_FATAL_FAILURE(w.ClickRow(c.locked));
            ASSERT_TRUE(
                wait_until([&]() { return w.view->GetSelectedRows() == std::vector<int>{c.locked}; }));
            ASSERT_NO_FATAL_FAILURE(w.Click("buttonLock"));
            ASSERT_TRUE(wait_until([&]() { return layer_locked(w, c.locked); }, 60000)) << "the Lock button";
        }
        ASSERT_NO_FATAL_FAILURE(w.ClickRow(c.current));
        ASSERT_TRUE(wait_until([&]() { return w.view->GetSelectedRows() == std::vector<int>{c.current}; }));
        ASSERT_TRUE(wait_passes(painter_of(w.window), 3));
        const Rows before = w.Read();
        w.window.statusBar()->clearMessage();

        ASSERT_NO_FATAL_FAILURE(c.act(w));
        if (c.message) {
            ASSERT_TRUE(
                wait_until([&]() { return w.window.statusBar()->currentMessage() == c.message; }, 60000))
                << "the status line shows \"" << w.window.statusBar()->currentMessage().toStdString() << "\"";
            ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(w.window)));
            const Rows after = w.Read();
            EXPECT_EQ(after.stack, before.stack);
            EXPECT_EQ(after.shown, before.stack);
            EXPECT_EQ(after.steps, before.steps) << "a refusal is no undo step";
            if (c.layers == 2) {
                EXPECT_EQ(alphas_at(w, 250, 100), (std::vector<int>{255, 0})) << "the top layer's paint";
                EXPECT_EQ(alphas_at(w, 60, 100), (std::vector<int>{0, 255})) << "the bottom layer's paint";
            }
        } else {
            ASSERT_TRUE(w.Settle(1));
            const Rows after = w.Read();
            EXPECT_EQ(after.shown, after.stack);
            EXPECT_EQ(alphas_at(w, 250, 100), (std::vector<int>{255})) << "the top layer's paint";
            EXPECT_EQ(alphas_at(w, 60, 100), (std::vector<int>{255})) << "the bottom layer's paint";
            EXPECT_TRUE(w.window.statusBar()->currentMessage().isEmpty())
                << w.window.statusBar()->currentMessage().toStdString();
        }
        w.window.grab().save(test_support::output_dir() + "/layer_rows_refused_" +
                             QString::number(&c - cases) + ".png");
    }
}

// Duplicate chooses the copy, its undo the original again and its redo the copy: the highlighted row and
// the layer strokes go to follow, by the panel's button and by the Layer menu.
TEST(MainWindowLayerRows, ADuplicateChoosesTheCopyAndItsUndoTheOriginal)
{
    const std::function<void(RowsWindow&)> roads[] = {
        [](RowsWindow& w) { w.Click("buttonDuplicate"); },
        [](RowsWindow& w) { menu_action(w.window, "menuLayers_duplicate_layer")->trigger(); },
    };
    for (const auto& duplicate : roads) {
        SCOPED_TRACE(&duplicate == &roads[0] ? "the panel's button" : "Layer > Duplicate Layer");
        RowsWindow w;
        ASSERT_TRUE(w.Open());
        ASSERT_NO_FATAL_FAILURE(w.Click("buttonNew"));
        ASSERT_TRUE(w.Settle(2));
        // The lower layer picked: a copy comes above it and it moves down a row.
        ASSERT_NO_FATAL_FAILURE(w.ClickRow(1));
        ASSERT_TRUE(wait_until([&]() { return w.view->GetSelectedRows() == std::vector<int>{1}; }));
        ASSERT_TRUE(wait_passes(painter_of(w.window), 3));
        const std::string original = w.Read().stack[1];
        // What the user sees as current: the highlighted rows, and the layer the painter paints on.
        const auto current = [&w]() {
            std::string name;
            in_painter(w.window,
                       [&name](Painter* p) { name = p->GetLayerManager()->GetCurrentLayer()->GetName(); });
            QCoreApplication::processEvents();
            std::vector<std::string> highlighted;
            for (int row : w.view->GetSelectedRows())
                highlighted.push_back(w.view->model()->index(row, 2).data().toString().toStdString());
            return std::make_pair(name, highlighted);
        };
        const std::string copy = original + " copy (1)";
        const auto is_current = [&](const std::string& name) {
            return [&current, name]() {
                return current() == std::make_pair(name, std::vector<std::string>{name});
            };
        };

        ASSERT_NO_FATAL_FAILURE(duplicate(w));
        ASSERT_TRUE(w.Settle(3));
        ASSERT_EQ(w.Read().stack[2], original);
        EXPECT_TRUE(wait_until(is_current(copy), 60000)) << "after the duplicate: " << current().first;

        ASSERT_NO_FATAL_FAILURE(w.Undo());
        ASSERT_TRUE(w.Settle(2));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(w.window)));
        EXPECT_TRUE(wait_until(is_current(original), 60000)) << "after the undo: " << current().first;

        ASSERT_NO_FATAL_FAILURE(w.Redo());
        ASSERT_TRUE(w.Settle(3));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(w.window)));
        EXPECT_TRUE(wait_until(is_current(copy), 60000)) << "after the redo: " << current().first;
        const Rows redone = w.Read();
        EXPECT_EQ(redone.shown, redone.stack);
    }
}

// The Layers panel's opacity box: 40 typed and Return, which gives the keys back to the window; then
// Ctrl+Z and Ctrl+Shift+Z undo and redo the change, as the same keys do anywhere else in the window; and
// Ctrl+Z with the focus in the brush's Size box undoes a stroke.
TEST(MainWindowLayerRows, UndoAndRedoKeysWorkWithTheFocusInAValueBox)
{
    RowsWindow w;
    ASSERT_TRUE(w.Open());
    auto* box = w.panel->findChild<QSpinBox*>("spinboxOpacity");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    const auto opacity = [&w]() {
        float value = -1.0f;
        in_painter(w.window,
                   [&value](Painter* p) { value = p->GetLayerManager()->GetCurrentLayer()->GetOpacity(); });
        return value;
    };
    ASSERT_FLOAT_EQ(opacity(), 1.0f);
    const int steps = w.Read().steps;

    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return box->hasFocus(); }, 60000));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, "40");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(
        wait_until([&]() { return std::abs(opacity() - 0.4f) < 0.006f && w.Read().steps > steps; }, 60000))
        << "the typed opacity did not reach the layer";
    EXPECT_FALSE(box->hasFocus()) << "the box kept the keys after its Return";

    struct Press {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        float opacity;
        int shown;
    };
    for (const Press& press : {Press{"Ctrl+Z", Qt::ControlModifier, 1.0f, 100},
                               Press{"Ctrl+Shift+Z", Qt::ControlModifier | Qt::ShiftModifier, 0.4f, 40}}) {
        SCOPED_TRACE(press.name);
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : static_cast<QWidget*>(&w.window), Qt::Key_Z, press.modifiers);
        EXPECT_TRUE(wait_until(
            [&]() { return std::abs(opacity() - press.opacity) < 0.006f && box->value() == press.shown; },
            60000))
            << "the layer's opacity is " << opacity() << ", the box shows " << box->value();
    }

    ASSERT_NO_FATAL_FAILURE(paint_current(w));
    Spinbox* size = nullptr;
    for (Spinbox* candidate : w.window.findChildren<Spinbox*>("spinboxSize"))
        if (candidate->isVisible())
            size = candidate;
    ASSERT_NE(size, nullptr);
    QTest::mouseClick(size, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return size->hasFocus(); }, 60000));
    const int painted = w.Read().steps;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&]() { return w.Read().steps == painted - 1; }, 60000))
        << "Ctrl+Z in the Size box left the stroke";
}
