// Layer commands undone and redone as a person does it: strokes, a paste, a new layer, a merge, a clear in a
// selection and the panel's opacity, all by the window's keys and the Layers panel's buttons; after every
// undo and every redo the canvas, the Layers list and a saved picture are the ones that step gave first.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "core/platform_paths.h"
#include "gl/gl_surface_provider.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_params.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/dialogs/dialog_paper_select.h"
#include "qt/dialogs/dialog_paper_select_ui.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"
#include "qt/presets/paper_list_model.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "support/file_dialog_answer.h"
#include "support/item_view_click.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

struct HistoryWindow : main_window_test::CanvasWindow {
    HistoryWindow() : router(window) {}

    bool Open(int width, int height)
    {
        test_support::clear_settings();
        window.StartPeriodicUpdate();
        window.resize(1200, 900);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 60000))
            return false;
        if (!main_window_test::wait_for_first_title(window))
            return false;
        window.SetupNewArtwork(width, height, 72, 0, 0);
        const QString size = QString("%1 x %2").arg(width).arg(height);
        if (!wait_until([&]() { return window.windowTitle().contains(size); }, 60000))
            return false;
        if (!main_window_test::ready_to_paint(window, width, height))
            return false;
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        painter = painter_of(window);
        panel = window.GetLayersPanel();
        view = panel ? panel->findChild<LayersView*>() : nullptr;
        return canvas && view && Activate();
    }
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
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    void Click(const char* name)
    {
        auto* b = panel->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    void ClickTool(ToolId::Enum id)
    {
        QPushButton* b = window.GetBrushesPanel() ? window.GetBrushesPanel()->GetButton(id) : nullptr;
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    // The row of the Layers list that shows that name, -1 when none does.
    int RowNamed(const QString& name) const
    {
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (view->model()->index(row, 2).data(Qt::DisplayRole).toString() == name)
                return row;
        return -1;
    }
    // A click on a row's name, as a person picks a layer.
    void ClickRow(int row)
    {
        ASSERT_GE(row, 0);
        const QModelIndex index = view->model()->index(row, 2);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << "row " << row << " is not shown";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        ASSERT_TRUE(wait_until([&] { return view->GetSelectedRows() == std::vector<int>{row}; }, 60000));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    // The Layers panel's opacity box: a click, the old value selected, the number typed and Return;
    // then the painter's catching up, unless caughtUp is false.
    void TypeOpacity(const char* value, bool caughtUp = true)
    {
        auto* box = panel->findChild<QSpinBox*>("spinboxOpacity");
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&]() { return box->hasFocus(); }, 60000));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, value);
        QTest::keyClick(box, Qt::Key_Return);
        if (caughtUp) {
            ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        }
    }
    // A mode picked from the panel's blend list with the mouse (caughtUp as for TypeOpacity).
    void PickBlendMode(ColorMixMode::Enum mode, bool caughtUp = true)
    {
        auto* blend = panel->findChild<ComboBoxBase*>("comboboxBlending");
        ASSERT_NE(blend, nullptr);
        QTest::mouseClick(blend, Qt::LeftButton);
        QAbstractItemView* list = blend->view();
        ASSERT_TRUE(wait_until([&]() { return list->isVisible(); }, 60000)) << "the list does not open";
        // The list takes no release within a double click's time of opening (that would be the opening
        // click's own); a person's second click comes later.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        test_support::click_item(list, blend->model()->index(panel->BlendModeToIndex(int(mode)), 0));
        ASSERT_TRUE(wait_until([&]() { return !list->isVisible(); }, 60000));
        if (caughtUp) {
            ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        }
    }
    // A rectangle drawn with the selection tool (M) and confirmed with Return.
    void SelectRectangle(QPointF from, QPointF to)
    {
        ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_M));
        ASSERT_TRUE(wait_until([&] { return canvas->GetSelectionOverlay()->IsInputEnabled(); }, 60000));
        Drag(from, to, 8);
        ASSERT_TRUE(wait_until(
            [&] { return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible(); },
            60000))
            << "the rectangle waits for no confirmation";
        ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Return));
        ASSERT_TRUE(wait_until([&] { return canvas->GetSelectionOverlay()->HasSelection(); }, 60000));
    }
    // File > Save As by its keys, the path typed into the dialog.
    void SaveAs(const QString& path)
    {
        const std::unique_ptr<QTimer> answer(test_support::answer_file_dialog("FileDialogSaveAs", path));
        ASSERT_TRUE(Activate());
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(wait_until([&]() { return QFileInfo::exists(path) && !window.IsProcessing(); }, 60000))
            << "Save As wrote no " << path.toStdString();
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }

    // What the user has in front of them after a step: the canvas's pixels, and the Layers list's rows as
    // "name opacity", top first.
    struct State {
        std::vector<unsigned char> canvas;
        std::vector<std::string> rows;
        int steps = 0;
    };
    State Read()
    {
        main_window_test::wait_passes(painter, 3);
        QCoreApplication::processEvents();
        State s;
        in_painter(window, [&s](Painter* p) {
            const Image* image = p->GetCanvas()->GetImage();
            s.canvas.assign(image->GetPixels(),
                            image->GetPixels() + std::size_t(image->GetWidth()) * image->GetHeight() * 4);
            s.steps = p->GetActions()->GetCurrentIndex() + 1;
        });
        // The rows the list lays out: its header knows only the rows the model announced.
        const int shown = view->verticalHeader()->count();
        for (int row = 0; row < shown; ++row)
            s.rows.push_back(view->model()->index(row, 2).data(Qt::DisplayRole).toString().toStdString() +
                             " " +
                             view->model()->index(row, 4).data(Qt::DisplayRole).toString().toStdString());
        return s;
    }

    main_window_test::KeyRouter router;
    PanelLayers* panel = nullptr;
    LayersView* view = nullptr;
    test_support::MessageRecorder messages;
};

} // namespace

namespace {

using State = HistoryWindow::State;

// How two canvases differ, for a failure's message: the pixels that differ and the largest difference.
std::string canvas_difference(const State& a, const State& b)
{
    if (a.canvas.size() != b.canvas.size())
        return "canvases of " + std::to_string(a.canvas.size()) + " and " + std::to_string(b.canvas.size()) +
               " bytes";
    std::size_t pixels = 0;
    int largest = 0;
    for (std::size_t i = 0; i < a.canvas.size(); i += 4) {
        int worst = 0;
        for (std::size_t k = 0; k < 4; ++k)
            worst = std::max(worst, std::abs(int(a.canvas[i + k]) - int(b.canvas[i + k])));
        pixels += worst > 0;
        largest = std::max(largest, worst);
    }
    return std::to_string(pixels) + " canvas pixels differ, by up to " + std::to_string(largest);
}

int largest_difference(const State& a, const State& b)
{
    if (a.canvas.size() != b.canvas.size())
        return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.canvas.size(); ++i)
        largest = std::max(largest, std::abs(int(a.canvas[i]) - int(b.canvas[i])));
    return largest;
}

// The same picture, list and history position as the step gave the first time.
void expect_same(const State& first, const State& now, const std::string& when)
{
    EXPECT_TRUE(first.canvas == now.canvas) << when << ": " << canvas_difference(first, now);
    EXPECT_EQ(now.rows, first.rows) << when << ": the Layers list";
    EXPECT_EQ(now.steps, first.steps) << when << ": the history's position";
}

int differing_pixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

// A watercolour stroke left to flow, the diffusion paused (the panel's button), a rectangle selected (M) and
// a stroke inside it, Ctrl+Z: the first stroke's paint outside the rectangle stays as it flowed when the
// second stroke begins, and the undo gives back the canvas as the second stroke found it. The second stroke's
// step took the first one's flow: it snapped back outside the rectangle at the press, and the undo rolled it
// back.
TEST(MainWindowLayerHistory, AStrokeInANewSelectionLeavesTheFlowBeforeItAlone)
{
    HistoryWindow w;
    ASSERT_TRUE(w.Open(400, 300));
    ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 60, 60, 340, 60));
    const State recorded = w.Read();
    // The wet paint goes on flowing after its step, then stands still.
    ASSERT_TRUE(main_window_test::wait_passes(w.painter, 60));
    auto* pause = w.panel->findChild<QAbstractButton*>("buttonPlaySimulation");
    ASSERT_NE(pause, nullptr);
    if (!pause->isChecked()) {
        ASSERT_NO_FATAL_FAILURE(w.Click("buttonPlaySimulation"));
    }
    ASSERT_TRUE(pause->isChecked()) << "the diffusion is not paused";
    const State flowed = w.Read();
    ASSERT_GT(largest_difference(flowed, recorded), 0) << "the paint did not flow on";
    int width = 0;
    in_painter(w.window, [&width](Painter* p) { width = p->GetCanvas()->GetImage()->GetWidth(); });
    ASSERT_GT(width, 0);
    // The first stroke's rows, far above the rectangle.
    const std::size_t band = std::size_t(width) * 130 * 4;
    ASSERT_LE(band, flowed.canvas.size());
    const auto first_band = [band](const State& s) {
        return std::vector<unsigned char>(s.canvas.begin(), s.canvas.begin() + std::ptrdiff_t(band));
    };

    ASSERT_NO_FATAL_FAILURE(w.SelectRectangle(QPointF(20, 160), QPointF(380, 280)));
    ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    const int steps = w.painter->GetActions()->GetCurrentIndex();
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 60, 220, 340, 220));
    ASSERT_TRUE(wait_until("the second stroke's step",
                           [&] { return w.painter->GetActions()->GetCurrentIndex() == steps + 1; }));
    const State painted = w.Read();
    ASSERT_GT(largest_difference(painted, flowed), 0) << "the second stroke painted nothing";
    EXPECT_TRUE(first_band(painted) == first_band(flowed))
        << "the first stroke's paint outside the rectangle changed as the second began";

    ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
    ASSERT_TRUE(wait_until("the undo", [&] { return w.painter->GetActions()->GetCurrentIndex() == steps; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    const State undone = w.Read();
    w.Shot("selection_stroke_undone");
    EXPECT_EQ(largest_difference(undone, flowed), 0)
        << "the undo did not give back the canvas as the stroke found it: "
        << canvas_difference(undone, flowed);
}

// Every layer command in one chain, each by its own road: Acrylic strokes, Select All, Copy and two pastes,
// Deselect, the panel's New Layer, Merge (a painted layer onto a pasted one), a rectangle and Del, the
// opacity box, the blend list, Duplicate, Move Layers Down, the panel's Delete, a vector layer with a stroke
// converted to a bitmap layer. Then Ctrl+Z back to the start and Ctrl+Shift+Z to the end: after each, the
// canvas, the Layers list and the history are as that step left them the first time, and a picture saved on
// the way is the one saved there the first time. A redo of the merge used to leave the layers it had merged
// on the canvas, however the merged layer was cut and faded.
TEST(MainWindowLayerHistory, EveryRedoGivesThePictureTheListAndTheFileOfTheFirstTime)
{
    HistoryWindow w;
    ASSERT_TRUE(w.Open(400, 300));
    // Still paint: what is compared stays where the brush put it.
    {
        auto* pause = w.panel->findChild<QAbstractButton*>("buttonPlaySimulation");
        ASSERT_NE(pause, nullptr);
        if (!pause->isChecked()) {
            ASSERT_NO_FATAL_FAILURE(w.Click("buttonPlaySimulation"));
        }
        ASSERT_TRUE(pause->isChecked()) << "the diffusion is not paused";
    }
    ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::AQUARELLE_PAINT_ACRYLIC));

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step chain[] = {
        {"a stroke on Layer 1",
         [&] { ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 60, 80, 340, 80)); }},
        {"Ctrl+A", [&] { ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_A, Qt::ControlModifier)); }},
        {"Ctrl+C, Ctrl+V",
         [&] {
             ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_C, Qt::ControlModifier));
             ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_V, Qt::ControlModifier));
         }},
        {"Ctrl+V again", [&] { ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_V, Qt::ControlModifier)); }},
        {"Ctrl+D", [&] { ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_D, Qt::ControlModifier)); }},
        {"the panel's New Layer", [&] { ASSERT_NO_FATAL_FAILURE(w.Click("buttonNew")); }},
        {"a stroke on the new layer",
         [&] { ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 60, 200, 340, 200)); }},
        {"the panel's Merge onto the second paste",
         [&] { ASSERT_NO_FATAL_FAILURE(w.Click("buttonCollapse")); }},
        {"a rectangle across both strokes",
         [&] { ASSERT_NO_FATAL_FAILURE(w.SelectRectangle(QPointF(150, 40), QPointF(250, 260))); }},
        {"Del", [&] { ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Delete)); }},
        {"Ctrl+D after the clear", [&] { ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_D, Qt::ControlModifier)); }},
        {"the opacity box at 50", [&] { ASSERT_NO_FATAL_FAILURE(w.TypeOpacity("50")); }},
        {"Multiply from the blend list",
         [&] { ASSERT_NO_FATAL_FAILURE(w.PickBlendMode(ColorMixMode::MULTIPLY)); }},
        {"the panel's Duplicate", [&] { ASSERT_NO_FATAL_FAILURE(w.Click("buttonDuplicate")); }},
        {"the merged layer picked, Ctrl+]",
         [&] {
             ASSERT_NO_FATAL_FAILURE(w.ClickRow(w.RowNamed("Layer 1 copy (2)")));
             ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_BracketRight, Qt::ControlModifier));
         }},
        {"the first paste picked, the panel's Delete",
         [&] {
             ASSERT_NO_FATAL_FAILURE(w.ClickRow(w.RowNamed("Layer 1 copy (1)")));
             ASSERT_NO_FATAL_FAILURE(w.Click("buttonDelete"));
         }},
        {"the panel's Add Vector Layer",
         [&] {
             ASSERT_NO_FATAL_FAILURE(w.Click("buttonNewEditable"));
             ASSERT_TRUE(wait_until(
                 [&] { return w.painter->GetToolManager()->mActiveToolId == ToolId::VORLE; }, 60000));
         }},
        {"a vector stroke",
         [&] { ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 60, 140, 340, 260)); }},
        // Its undo puts the vector layer back above its bitmap and then takes the bitmap out from below it.
        {"Layer > Convert to Bitmap",
         [&] {
             QAction* convert = main_window_test::menu_action(w.window, "menuLayers_convert_to_bitmap");
             ASSERT_NE(convert, nullptr);
             convert->trigger();
             ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
         }},
    };
    const auto index_of = [&](const char* name) {
        std::size_t i = 0;
        while (i < sizeof(chain) / sizeof(chain[0]) && std::string(chain[i].name) != name)
            ++i;
        // The state a step leaves is first[its index + 1].
        return i + 1;
    };
    const std::size_t n = sizeof(chain) / sizeof(chain[0]);

    // Pictures are saved where the last blend change and the last command have been made, in both runs.
    const std::size_t blended = index_of("Multiply from the blend list");
    ASSERT_LE(blended, n);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto file = [&dir](const char* run, std::size_t step) {
        return dir.filePath(QString("%1-%2.png").arg(run).arg(step));
    };

    std::vector<State> first{w.Read()};
    for (std::size_t i = 1; i <= n; ++i) {
        SCOPED_TRACE(chain[i - 1].name);
        ASSERT_NO_FATAL_FAILURE(chain[i - 1].act());
        first.push_back(w.Read());
        ASSERT_EQ(first[i].steps, first[i - 1].steps + 1) << "one undo step";
        if (i == blended || i == n) {
            ASSERT_NO_FATAL_FAILURE(w.SaveAs(file("first", i)));
            expect_same(first[i], w.Read(), "after the save");
        }
    }
    // Each paste is a layer of its own name; the merge went down into the second and kept its name; the
    // move and the delete did what their names say.
    EXPECT_EQ(first[index_of("Ctrl+V again")].rows,
              (std::vector<std::string>{"Layer 1 copy (2) 100", "Layer 1 copy (1) 100", "Layer 1 100"}));
    EXPECT_EQ(first[index_of("the panel's Merge onto the second paste")].rows,
              (std::vector<std::string>{"Layer 1 copy (2) 100", "Layer 1 copy (1) 100", "Layer 1 100"}));
    EXPECT_EQ(first[index_of("the first paste picked, the panel's Delete")].rows,
              (std::vector<std::string>{"Layer 1 copy (3) 50", "Layer 1 copy (2) 50", "Layer 1 100"}));
    w.Shot("layer_history_1_first_time");

    for (std::size_t i = n; i-- > 0;) {
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
        expect_same(first[i], w.Read(), std::string("undone back to before ") + chain[i].name);
    }
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string when = std::string("redone: ") + chain[i - 1].name;
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
        expect_same(first[i], w.Read(), when);
        if (i == blended || i == n) {
            if (i == blended)
                w.Shot("layer_history_2_redone_to_the_blend");
            ASSERT_NO_FATAL_FAILURE(w.SaveAs(file("redone", i)));
            const QImage a(file("first", i)), b(file("redone", i));
            ASSERT_FALSE(a.isNull());
            ASSERT_FALSE(b.isNull());
            EXPECT_EQ(differing_pixels(a, b), 0) << when << ": the saved file holds another picture";
        }
    }
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

namespace {

// The painter's thread held busy where the test puts Work (as main_window_test::PainterHold holds it in a
// job of its own), until Release, at most 20 s.
struct HoldInside {
    std::shared_ptr<std::atomic<int>> state = std::make_shared<std::atomic<int>>(0);

    // blocked: the work records nothing meanwhile, as an undo, a redo or a dry does.
    std::function<void()> Work(Painter* painter, bool blocked) const
    {
        return [painter, blocked, held = state] {
            Actions_CreateNewActions_ScopedGuard quiet(blocked ? painter->GetActions() : nullptr);
            held->store(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (held->load() == 1 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    }
    test_support::WaitResult WaitHeld(const char* what) const
    {
        const std::shared_ptr<std::atomic<int>> held = state;
        return wait_until(what, [held] { return held->load() == 1; });
    }
    void Release() const { state->store(2); }
    ~HoldInside() { Release(); }
};

} // namespace

// The user's road of a merge lost from the history: a stroke, Ctrl+Z, Ctrl+Shift+Z, the panel's New Layer
// clicked while the painter still redoes, and Merge clicked as soon as the list shows the new row chosen,
// while the painter is inside other work that records nothing. Both commands are steps: each Ctrl+Z gives
// back the list and the canvas from before one command, and each Ctrl+Shift+Z those from after it. (A
// command took along the recording block the painter held at the click and left no step; the next Ctrl+Z
// then undid the new layer the merge had taken away.)
TEST(MainWindowLayerHistory, CommandsHandedOverWhileThePainterRecordsNothingAreSteps)
{
    HistoryWindow w;
    ASSERT_TRUE(w.Open(400, 300));
    {
        auto* pause = w.panel->findChild<QAbstractButton*>("buttonPlaySimulation");
        ASSERT_NE(pause, nullptr);
        if (!pause->isChecked()) {
            ASSERT_NO_FATAL_FAILURE(w.Click("buttonPlaySimulation"));
        }
        ASSERT_TRUE(pause->isChecked()) << "the diffusion is not paused";
    }
    ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::AQUARELLE_PAINT_ACRYLIC));

    const State blank = w.Read();
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 60, 80, 340, 80));
    const State stroked = w.Read();
    ASSERT_EQ(stroked.steps, 1);
    ASSERT_FALSE(stroked.canvas == blank.canvas) << "the stroke left no paint";
    ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
    expect_same(blank, w.Read(), "the stroke undone");

    // The redo is held busy in its own course, with recording blocked as every redo has it.
    const HoldInside inRedo;
    auto armed = std::make_shared<std::atomic<bool>>(true);
    const std::function<void()> holdRedo = inRedo.Work(w.painter, false);
    w.painter->GetActions()->AddRedoCallback(kAnyThread, [armed, holdRedo] {
        if (armed->exchange(false))
            holdRedo();
    });
    ASSERT_TRUE(w.Activate());
    w.canvas->setFocus();
    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(inRedo.WaitHeld("the painter held in the redo"));
    auto* newLayer = w.panel->findChild<QAbstractButton*>("buttonNew");
    auto* merge = w.panel->findChild<QAbstractButton*>("buttonCollapse");
    ASSERT_NE(newLayer, nullptr);
    ASSERT_NE(merge, nullptr);
    QTest::mouseClick(newLayer, Qt::LeftButton);
    inRedo.Release();

    ASSERT_TRUE(wait_until("the list's new row chosen", [&] {
        return w.view->verticalHeader()->count() == 2 && w.view->GetSelectedRows() == std::vector<int>{0};
    }));
    const HoldInside inUnrecorded;
    QMetaObject::invokeMethod(w.painter, inUnrecorded.Work(w.painter, true), Qt::QueuedConnection);
    ASSERT_TRUE(inUnrecorded.WaitHeld("the painter held in work that records nothing"));
    QTest::mouseClick(merge, Qt::LeftButton);
    inUnrecorded.Release();
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));

    // Before the merge: the new empty layer above the stroke's.
    State added = stroked;
    added.rows = {"Layer 2 100", "Layer 1 100"};
    added.steps = 2;
    const State merged = w.Read();
    EXPECT_EQ(merged.rows, std::vector<std::string>{"Layer 1 100"});
    // The merge composes the two layers anew: its rounding may move a channel by one.
    EXPECT_LE(largest_difference(stroked, merged), 1) << canvas_difference(stroked, merged);
    ASSERT_EQ(merged.steps, 3) << "the stroke, the new layer and the merge are the history";
    w.Shot("layer_history_3_merged_after_held_painter");

    const State* before[] = {&added, &stroked, &blank};
    const char* undone[] = {"the merge undone", "the new layer undone", "the stroke undone again"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
        expect_same(*before[i], w.Read(), undone[i]);
    }
    const State* after[] = {&stroked, &added, &merged};
    const char* redone[] = {"the stroke redone", "the new layer redone", "the merge redone"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
        expect_same(*after[i], w.Read(), redone[i]);
    }
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

// The panel's changes that the window itself records, made while the painter is inside work that records
// nothing: the opacity typed into its box, a mode picked from the blend list and the paper's check box
// are each a step, and Ctrl+Z gives back the list, the canvas and the panel as they were before each.
// (Recorded in the window's thread, they were dropped while the painter held its block.)
TEST(MainWindowLayerHistory, PanelValuesChangedWhileThePainterRecordsNothingAreSteps)
{
    HistoryWindow w;
    ASSERT_TRUE(w.Open(400, 300));
    struct Road {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> rows;
    };
    auto* blend = w.panel->findChild<ComboBoxBase*>("comboboxBlending");
    ASSERT_NE(blend, nullptr);
    auto* paper = w.panel->findChild<QAbstractButton*>("checkboxBgLayer");
    ASSERT_NE(paper, nullptr);
    ASSERT_TRUE(paper->isVisible());
    const Road roads[] = {
        {"the opacity box at 50",
         [&] { ASSERT_NO_FATAL_FAILURE(w.TypeOpacity("50", false)); },
         {"Layer 1 50"}},
        {"Multiply from the blend list",
         [&] { ASSERT_NO_FATAL_FAILURE(w.PickBlendMode(ColorMixMode::MULTIPLY, false)); },
         {"Layer 1 50"}},
        {"the paper's check box",
         [&] { QTest::mouseClick(paper, Qt::LeftButton, Qt::NoModifier, QPoint(8, paper->height() / 2)); },
         {"Layer 1 50"}},
    };
    const auto look = [&] { return std::make_pair(blend->currentIndex(), paper->isChecked()); };
    std::vector<State> states{w.Read()};
    std::vector<std::pair<int, bool>> looks{look()};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const HoldInside hold;
        QMetaObject::invokeMethod(w.painter, hold.Work(w.painter, true), Qt::QueuedConnection);
        ASSERT_TRUE(hold.WaitHeld("the painter held in work that records nothing"));
        ASSERT_NO_FATAL_FAILURE(road.act());
        hold.Release();
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        states.push_back(w.Read());
        looks.push_back(look());
        EXPECT_EQ(states.back().rows, road.rows);
        ASSERT_EQ(states.back().steps, states[states.size() - 2].steps + 1) << "one undo step";
    }
    ASSERT_NE(looks[2].first, looks[1].first) << "the blend list shows no other mode";
    ASSERT_NE(looks[3].second, looks[2].second) << "the paper's check box did not change";
    for (std::size_t i = states.size() - 1; i-- > 0;) {
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
        const State now = w.Read();
        expect_same(states[i], now, std::string("undone: ") + roads[i].name);
        EXPECT_EQ(look(), looks[i]) << "undone: " << roads[i].name << ": the blend list and the paper's box";
    }
}

namespace {

// The roads by which a user gives the artwork another paper.
enum class PaperRoad { SCENE_SETTINGS, LAYERS_PAPER_BUTTON };

// The paper dialog shown by the road: "Rough" clicked in its list, OK (and the scene settings' OK).
void choose_rough_paper(HistoryWindow& w, PaperRoad road)
{
    DialogPaperSelect* paperDialog = w.window.GetPaperSelectDialog();
    ASSERT_NE(paperDialog, nullptr);
    auto chosen = std::make_shared<bool>(false);
    test_support::when_shown(
        &w.window, [paperDialog]() -> QWidget* { return paperDialog->isVisible() ? paperDialog : nullptr; },
        [paperDialog, chosen](QWidget*) {
            const PaperListModel* model = paperDialog->GetPapersModel();
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->index(row).data().toString() == QLatin1String("Rough"))
                    test_support::click_item(paperDialog->GetUi()->papers, model->index(row));
            *chosen = paperDialog->GetPaperFileName().endsWith(QLatin1String("/Rough.png"));
            QTest::mouseClick(paperDialog->GetUi()->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
        },
        60000, "the paper dialog");
    ASSERT_TRUE(w.Activate());
    if (road == PaperRoad::LAYERS_PAPER_BUTTON) {
        auto* button = w.panel->findChild<QPushButton*>(QStringLiteral("buttonBgLayer"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        DialogResizeArtwork* scene = w.window.GetResizeArtworkDialog();
        ASSERT_NE(scene, nullptr);
        auto accepted = std::make_shared<bool>(false);
        test_support::when_shown(
            &w.window,
            [scene]() -> QWidget* { return QApplication::activeModalWidget() == scene ? scene : nullptr; },
            [scene, accepted](QWidget*) {
                QTest::mouseClick(scene->GetUi()->buttonBgPaper, Qt::LeftButton);
                QTest::mouseClick(scene->GetUi()->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
                *accepted = true;
            },
            60000, "the scene settings");
        QMenuBar* bar = w.window.menuBar();
        QMenu* file = nullptr;
        for (QAction* top : bar->actions())
            if (top->text() == QLatin1String("&File"))
                file = top->menu();
        ASSERT_NE(file, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                          bar->actionGeometry(file->menuAction()).center());
        ASSERT_TRUE(wait_until("the File menu open", [&] { return file->isVisible(); }));
        QAction* entry = nullptr;
        for (QAction* a : file->actions())
            if (a->property("id").toString() == QLatin1String("menuFile_scene_settings"))
                entry = a;
        ASSERT_NE(entry, nullptr);
        const QPoint at = file->actionGeometry(entry).center();
        QTest::mouseMove(file, at);
        QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(wait_until("the scene settings accepted", [&] { return *accepted; }));
    }
    ASSERT_TRUE(wait_until("the paper dialog closed", [&] { return *chosen || !paperDialog->isVisible(); }));
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    EXPECT_TRUE(*chosen) << "Rough is not the paper chosen";
}

QString paper_file(HistoryWindow& w)
{
    QString file;
    in_painter(w.window, [&file](Painter* p) {
        file = QString::fromStdString(p->GetFluid()
                                          ->GetParams()
                                          .GetParameters()
                                          .GetString(FluidParameterIds::mPaperFilename)
                                          ->GetValue());
    });
    return file;
}

} // namespace

// A watercolour stroke left to flow, the diffusion paused; another paper ("Rough") by File > Scene Settings,
// its paper swatch and OK and OK, or by the Layers panel's paper button; a second stroke elsewhere and
// Ctrl+Z: the canvas is the one the second stroke found, the first stroke on the rough paper as it lay, on
// each engine. After the scene settings the first stroke used to turn soft along its whole length at the undo
// (its flow went into the second stroke's step, which rolled it back).
TEST(MainWindowLayerHistory, AStrokesUndoAfterAnotherPaperLeavesTheStrokeBeforeAlone)
{
    // The shipped rough paper in the papers folder, where the program's first start puts it.
    const QString papers = user_data_path() + QStringLiteral("/Papers");
    ASSERT_TRUE(QDir().mkpath(papers));
    const QString rough = papers + QStringLiteral("/Rough.png");
    const bool copied = !QFileInfo::exists(rough);
    if (copied) {
        ASSERT_TRUE(QFile::copy(test_support::source_path("resources/install/Papers/Rough.png"), rough));
    }
    struct Remove {
        QString path;
        ~Remove()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } remove{copied ? rough : QString()};
    if (GLSurfaceProvider::Instance().Count() == 0)
        GLSurfaceProvider::Instance().CreateSurfaces(1);

    struct Case {
        const char* name;
        PaperRoad road;
        const char* engine;
        int engineType;
        bool paperUndoneAndRedone; // Ctrl+Z and Ctrl+Shift+Z of the paper's step before the second stroke
    };
    const Case cases[] = {
        {"Scene Settings, plain engine", PaperRoad::SCENE_SETTINGS, "cpp", 1, false},
        {"Scene Settings, SIMD engine", PaperRoad::SCENE_SETTINGS, "simdmp", 3, false},
        {"Scene Settings, OpenGL engine", PaperRoad::SCENE_SETTINGS, "opengl", 4, false},
        {"Scene Settings, its step undone and redone", PaperRoad::SCENE_SETTINGS, "cpp", 1, true},
        {"the Layers panel's paper button, plain engine", PaperRoad::LAYERS_PAPER_BUTTON, "cpp", 1, false},
        {"the Layers panel's paper button, OpenGL engine", PaperRoad::LAYERS_PAPER_BUTTON, "opengl", 4,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryWindow w;
        ASSERT_TRUE(w.Open(400, 300));
        w.painter->SwitchEngine(QString::fromLatin1(c.engine));
        ASSERT_TRUE(
            wait_until("the engine switched", [&] { return w.painter->GetEngineType() == c.engineType; }));
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 60, 60, 340, 60));
        ASSERT_TRUE(main_window_test::wait_passes(w.painter, 20));
        auto* pause = w.panel->findChild<QAbstractButton*>("buttonPlaySimulation");
        ASSERT_NE(pause, nullptr);
        if (!pause->isChecked()) {
            ASSERT_NO_FATAL_FAILURE(w.Click("buttonPlaySimulation"));
        }
        ASSERT_TRUE(pause->isChecked()) << "the diffusion is not paused";
        ASSERT_NE(paper_file(w), rough) << "the artwork is on the rough paper already";

        ASSERT_NO_FATAL_FAILURE(choose_rough_paper(w, c.road));
        ASSERT_TRUE(wait_until("the rough paper on the artwork", [&] { return paper_file(w) == rough; }));
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        // Either road gives the paper's own step, as the Tools dock's Undo arrow names it.
        auto* undo = w.window.GetBrushesPanel()->findChild<QPushButton*>(QStringLiteral("buttonUndo"));
        ASSERT_NE(undo, nullptr);
        EXPECT_TRUE(wait_until(
            "the Undo arrow to name the paper",
            [&] { return undo->toolTip() == QLatin1String("Undo Paper"); }, 60000,
            [&] { return undo->toolTip().toStdString(); }));
        if (c.paperUndoneAndRedone) {
            ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
            ASSERT_TRUE(wait_until("the paper undone", [&] { return paper_file(w) != rough; }));
            ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
            ASSERT_TRUE(wait_until("the paper redone", [&] { return paper_file(w) == rough; }));
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        }
        const State before = w.Read();
        w.Shot(QString("paper_stroke_before_%1_%2").arg(int(c.road)).arg(c.engine));

        const int steps = w.painter->GetActions()->GetCurrentIndex();
        ASSERT_TRUE(w.Activate());
        ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 60, 220, 340, 220));
        ASSERT_TRUE(wait_until("the second stroke's step",
                               [&] { return w.painter->GetActions()->GetCurrentIndex() == steps + 1; }));
        const State painted = w.Read();
        ASSERT_GT(largest_difference(painted, before), 0) << "the second stroke painted nothing";

        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
        ASSERT_TRUE(
            wait_until("the undo", [&] { return w.painter->GetActions()->GetCurrentIndex() == steps; }));
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        const State undone = w.Read();
        w.Shot(QString("paper_stroke_undone_%1_%2").arg(int(c.road)).arg(c.engine));
        EXPECT_EQ(largest_difference(undone, before), 0)
            << "the undo did not give back the canvas as the second stroke found it: "
            << canvas_difference(undone, before);
        EXPECT_EQ(paper_file(w), rough) << "the undo took the paper back too";
    }
}
