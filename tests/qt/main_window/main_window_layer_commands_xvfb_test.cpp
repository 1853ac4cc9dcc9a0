// The Layer menu, the layer keys and the colour swatches in the whole program, as a person uses them:
// rows picked in the Layers list with the mouse, then a key or a menu command acts on every picked row,
// and undo takes the whole command back as one step.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/parameter_types.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_gradients.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/spinbox_line_edit.h"
#include "support/item_view_click.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

struct LayerRows {
    std::vector<int> ids;
    std::vector<bool> visible;
    int steps = 0;
    int current = -1;
};

LayerRows layer_command_rows(MainWindow& window)
{
    LayerRows r;
    in_painter(window, [&r](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        for (int i = 0; i < layers->GetLayerCount(); ++i) {
            r.ids.push_back(layers->GetLayerByIndex(i)->GetId());
            r.visible.push_back(layers->GetLayerByIndex(i)->IsVisible());
        }
        r.current = layers->GetCurrentLayerIndex();
        r.steps = painter->GetActions()->GetCurrentIndex() + 1;
    });
    return r;
}

// The window on a small new artwork, ready for strokes, with the Layers dock in front.
void layer_commands_open(MainWindow& window)
{
    test_support::clear_settings();
    window.StartPeriodicUpdate();
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
    ASSERT_TRUE(window.GetLayersPanel() && window.GetLayersPanel()->GetLayersModel());
}

// A click on the name cell of a row, with the modifiers a person holds to add rows to the selection.
void layer_commands_click_row(LayersView* view, int row, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex index = view->model()->index(row, 2);
    view->scrollTo(index);
    const QRect rect = view->visualRect(index) & view->viewport()->rect();
    ASSERT_FALSE(rect.isEmpty()) << row;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

void layer_commands_select(LayersView* view, const std::vector<int>& rows)
{
    ASSERT_NO_FATAL_FAILURE(layer_commands_click_row(view, rows.front(), Qt::NoModifier));
    for (std::size_t i = 1; i < rows.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(layer_commands_click_row(view, rows[i], Qt::ControlModifier));
    ASSERT_TRUE(wait_until([&]() { return view->GetSelectedRows() == rows; }));
}

std::vector<int> layer_commands_pick(const std::vector<int>& ids, const std::vector<int>& order)
{
    std::vector<int> out;
    for (int i : order)
        out.push_back(ids[std::size_t(i)]);
    return out;
}

} // namespace

TEST(MainWindowLayerCommands, KeysAndShowLayerActOnEverySelectedRowAndUndoAsOneStep)
{
    MainWindow window;
    KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(layer_commands_open(window));
    PanelLayers* panel = window.GetLayersPanel();
    auto* view = panel->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    // Four more layers from the dock's own button: five in all.
    auto* buttonNew = panel->findChild<QAbstractButton*>("buttonNew");
    ASSERT_NE(buttonNew, nullptr);
    for (int n = 2; n <= 5; ++n) {
        QTest::mouseClick(buttonNew, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&]() { return layer_command_rows(window).ids.size() == std::size_t(n); }));
    }
    ASSERT_TRUE(wait_until([&]() { return view->model()->rowCount() == 5; }));
    const LayerRows start = layer_command_rows(window);

    // Rows 2, 3 and 4 go up together with the key, past row 1, as one step.
    ASSERT_NO_FATAL_FAILURE(layer_commands_select(view, {2, 3, 4}));
    QWidget* canvas = window.GetCanvasWidget();
    // Shortcuts reach only the active window: under load the display's answer comes late.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    // A modal window in front takes the keys, as it would a person's: on a loaded machine the painter's
    // processing window of the new layers can still show when the key comes.
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
        ASSERT_TRUE(wait_until([] { return QApplication::activeModalWidget() == nullptr; }, 60000))
            << "a modal window stays in front";
        QTest::keyClick(canvas, k, modifiers);
    };
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_BracketLeft, Qt::ControlModifier));
    const std::vector<int> movedUp = layer_commands_pick(start.ids, {0, 2, 3, 4, 1});
    ASSERT_TRUE(wait_until([&]() { return layer_command_rows(window).ids == movedUp; }))
        << "selected " << ::testing::PrintToString(view->GetSelectedRows()) << " ids "
        << ::testing::PrintToString(layer_command_rows(window).ids) << " start "
        << ::testing::PrintToString(start.ids) << " steps " << layer_command_rows(window).steps << "/"
        << start.steps << " active " << (QApplication::activeWindow() == &window) << " focus "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(layer_command_rows(window).steps, start.steps + 1);
    EXPECT_EQ(view->GetSelectedRows(), (std::vector<int>{1, 2, 3})) << "the moved rows stay selected";
    // Once more: they reach the top; then they are the top block and the key leaves them be.
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_BracketLeft, Qt::ControlModifier));
    const std::vector<int> atTop = layer_commands_pick(start.ids, {2, 3, 4, 0, 1});
    ASSERT_TRUE(wait_until([&]() { return layer_command_rows(window).ids == atTop; }));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_BracketLeft, Qt::ControlModifier));
    main_window_test::wait_passes(painter_of(window), 3);
    EXPECT_EQ(layer_command_rows(window).ids, atTop);
    EXPECT_EQ(layer_command_rows(window).steps, start.steps + 2);
    // Each undo takes one whole move back.
    menu_action(window, "menuEdit_undo")->trigger();
    ASSERT_TRUE(wait_until([&]() { return layer_command_rows(window).ids == movedUp; }));
    menu_action(window, "menuEdit_undo")->trigger();
    ASSERT_TRUE(wait_until([&]() { return layer_command_rows(window).ids == start.ids; }));

    // The next-layer key steps from the first selected row and leaves that row alone selected.
    ASSERT_NO_FATAL_FAILURE(layer_commands_select(view, {1, 3, 4}));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_BracketRight, Qt::AltModifier));
    EXPECT_TRUE(wait_until([&]() { return view->GetSelectedRows() == std::vector<int>{2}; }));
    EXPECT_TRUE(wait_until([&]() { return layer_command_rows(window).current == 2; }));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_BracketLeft, Qt::AltModifier));
    EXPECT_TRUE(wait_until([&]() { return layer_command_rows(window).current == 1; }));

    // Show Layer flips each selected row; the others keep theirs.
    QAction* showLayer = menu_action(window, "menuLayers_show_layer");
    ASSERT_NE(showLayer, nullptr);
    ASSERT_NO_FATAL_FAILURE(layer_commands_select(view, {0, 3}));
    const int steps = layer_command_rows(window).steps;
    showLayer->trigger();
    const std::vector<bool> hidden{false, true, true, false, true};
    EXPECT_TRUE(wait_until([&]() { return layer_command_rows(window).visible == hidden; }));
    showLayer->trigger();
    EXPECT_TRUE(
        wait_until([&]() { return layer_command_rows(window).visible == std::vector<bool>(5, true); }));
    EXPECT_EQ(layer_command_rows(window).steps, steps) << "showing a layer keeps no undo step";
    window.grab().save(test_support::output_dir() + "/main_window_layer_keys.png");
}

TEST(MainWindowLayerCommands, ConvertToBitmapKeepsTheVectorLayersPixelsAndUndoes)
{
    MainWindow window;
    KeyRouter router(window);
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(layer_commands_open(window));
    Painter* painter = painter_of(window);
    QAction* convert = menu_action(window, "menuLayers_convert_to_bitmap");
    ASSERT_NE(convert, nullptr);
    ASSERT_TRUE(convert->isEnabled());

    // On the first artwork's fluid layer the command says what it converts.
    convert->trigger();
    EXPECT_EQ(messages.messages, QStringList{"Only vector layers can be converted to bitmap layers."});

    // A vector layer from the dock's button, a stroke on it with the mouse.
    auto* buttonVector = window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(buttonVector, nullptr);
    QTest::mouseClick(buttonVector, Qt::LeftButton);
    auto strokes = [&]() {
        std::size_t n = 0;
        in_painter(window, [&n](Painter* p) {
            if (auto* l = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer()))
                n = l->GetStrokes().size() + 1;
        });
        return n;
    };
    ASSERT_TRUE(wait_until([&]() { return strokes() == 1; })) << "no vector layer";
    ASSERT_TRUE(wait_until([&]() { return painter->GetToolManager()->mActiveToolId == ToolId::VORLE; }));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
    main_window_test::stroke(window.GetCanvasWidget(), painter, 40.0f, 60.0f, 280.0f, 180.0f);
    ASSERT_TRUE(wait_until([&]() { return strokes() == 2; }));
    main_window_test::wait_passes(painter, 5);

    struct Current {
        int id = -1, type = -1, steps = 0, count = 0;
        std::vector<unsigned char> pixels;
    };
    auto current = [&]() {
        Current c;
        in_painter(window, [&c](Painter* p) {
            auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
            c.steps = p->GetActions()->GetCurrentIndex() + 1;
            c.count = p->GetLayerManager()->GetLayerCount();
            if (!layer)
                return;
            c.id = layer->GetId();
            c.type = int(layer->GetType());
            const Image* image = layer->GetImage();
            c.pixels.assign(image->GetPixels(), image->GetPixels() + std::size_t(image->GetPixelCount()) * 4);
        });
        return c;
    };
    const Current vector = current();
    ASSERT_EQ(vector.type, int(LayerType::EDITABLE));
    std::size_t painted = 0;
    for (std::size_t i = 3; i < vector.pixels.size(); i += 4)
        painted += vector.pixels[i] != 0;
    ASSERT_GT(painted, 100u) << "the stroke left no pixels on the vector layer";

    convert->trigger();
    ASSERT_TRUE(wait_until([&]() { return current().type == int(LayerType::BITMAP); }));
    const Current bitmap = current();
    EXPECT_NE(bitmap.id, vector.id);
    EXPECT_EQ(bitmap.count, vector.count);
    EXPECT_EQ(bitmap.steps, vector.steps + 1);
    EXPECT_TRUE(bitmap.pixels == vector.pixels) << "the bitmap layer does not show the vector layer's pixels";
    EXPECT_EQ(messages.messages.size(), 1);

    // One undo brings the vector layer back with its stroke.
    menu_action(window, "menuEdit_undo")->trigger();
    ASSERT_TRUE(wait_until([&]() { return current().type == int(LayerType::EDITABLE); }));
    EXPECT_EQ(current().id, vector.id);
    EXPECT_EQ(strokes(), 2u);
    EXPECT_EQ(current().count, vector.count);

    // With the keys: redo, delete the bitmap layer in the Layers panel, and walk both steps back and
    // forth. Every redo gives back the layer the later steps recorded.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    QWidget* canvas = window.GetCanvasWidget();
    auto key = [&](Qt::KeyboardModifiers modifiers, int steps) {
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        QTest::keyClick(canvas, Qt::Key_Z, modifiers);
        ASSERT_TRUE(wait_until([&]() { return current().steps == steps; }))
            << "steps " << current().steps << ", expected " << steps;
    };
    const Qt::KeyboardModifiers undo = Qt::ControlModifier, redo = Qt::ControlModifier | Qt::ShiftModifier;
    auto isBitmap = [&](const Current& c) {
        return c.id == bitmap.id && c.type == int(LayerType::BITMAP) && c.count == vector.count &&
               c.pixels == vector.pixels;
    };
    ASSERT_NO_FATAL_FAILURE(key(redo, bitmap.steps));
    EXPECT_TRUE(isBitmap(current())) << "the redo puts the conversion's own bitmap layer back";

    auto* view = window.GetLayersPanel()->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    int row = -1;
    in_painter(window, [&row](Painter* p) { row = p->GetLayerManager()->GetCurrentLayerIndex(); });
    ASSERT_NO_FATAL_FAILURE(layer_commands_select(view, {row}));
    auto* buttonDelete = window.GetLayersPanel()->findChild<QAbstractButton*>("buttonDelete");
    ASSERT_NE(buttonDelete, nullptr);
    QTest::mouseClick(buttonDelete, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return current().steps == bitmap.steps + 1; }));
    EXPECT_EQ(current().count, vector.count - 1);

    ASSERT_NO_FATAL_FAILURE(key(undo, bitmap.steps));
    EXPECT_TRUE(isBitmap(current()));
    ASSERT_NO_FATAL_FAILURE(key(undo, vector.steps));
    EXPECT_EQ(current().id, vector.id);
    EXPECT_EQ(current().type, int(LayerType::EDITABLE));
    ASSERT_NO_FATAL_FAILURE(key(redo, bitmap.steps));
    EXPECT_TRUE(isBitmap(current()));
    ASSERT_NO_FATAL_FAILURE(key(redo, bitmap.steps + 1));
    EXPECT_EQ(current().count, vector.count - 1);
    ASSERT_NO_FATAL_FAILURE(key(undo, bitmap.steps));
    EXPECT_TRUE(isBitmap(current())) << "the deleted layer comes back as it was";
    EXPECT_EQ(messages.messages.size(), 1);
}

namespace {

struct LayerValues {
    std::vector<long> opacity; // in percent
    std::vector<int> blend;
    int count = 0;
    int steps = 0;

    bool operator==(const LayerValues& o) const
    {
        return opacity == o.opacity && blend == o.blend && count == o.count && steps == o.steps;
    }
};

std::ostream& operator<<(std::ostream& out, const LayerValues& v)
{
    return out << "opacity " << ::testing::PrintToString(v.opacity) << " blend "
               << ::testing::PrintToString(v.blend) << " layers " << v.count << " steps " << v.steps;
}

LayerValues layer_values(MainWindow& window)
{
    LayerValues v;
    in_painter(window, [&v](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        v.count = layers->GetLayerCount();
        for (int i = 0; i < v.count; ++i) {
            Layer* layer = layers->GetLayerByIndex(i);
            v.opacity.push_back(std::lround(layer->GetOpacity() * 100.0f));
            v.blend.push_back(int(layer->GetBlendingMode()));
        }
        v.steps = painter->GetActions()->GetCurrentIndex() + 1;
    });
    return v;
}

} // namespace

// Three rows picked in the Layers list, the middle one already at the value the panel's control then
// gives: the other two change, Ctrl+Z gives all three back in one step, and the step before (the new
// layer) stays.
TEST(MainWindowLayerCommands, AChangeOfSelectedLayersWhereOneHadTheValueIsOneUndoStep)
{
    MainWindow window;
    KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(layer_commands_open(window));
    PanelLayers* panel = window.GetLayersPanel();
    auto* view = panel->findChild<LayersView*>();
    auto* buttonNew = panel->findChild<QAbstractButton*>("buttonNew");
    auto* spin = panel->findChild<Spinbox*>("spinboxOpacity");
    auto* blend = panel->findChild<ComboBoxBase*>("comboboxBlending");
    ASSERT_TRUE(view && buttonNew && spin && blend);
    for (int n = 2; n <= 3; ++n) {
        QTest::mouseClick(buttonNew, Qt::LeftButton);
        ASSERT_TRUE(
            wait_until([&]() { return layer_command_rows(window).ids.size() == std::size_t(n); }, 60000));
    }
    ASSERT_TRUE(wait_until([&]() { return view->model()->rowCount() == 3; }, 60000));
    const int normal = int(ColorMixMode::NORMAL), multiply = int(ColorMixMode::MULTIPLY);

    // A click on the spin box's text selects it for typing; the arrow keys step it.
    const auto clickSpin = [&] {
        QLineEdit* edit = spin->GetLineEdit();
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        ASSERT_TRUE(wait_until([&]() { return spin->hasFocus() || edit->hasFocus(); }, 60000));
    };
    struct Case {
        const char* what;
        long opacity;  // the middle row's opacity before, and everyone's after
        int blendMode; // the same for the blend mode
        std::function<void()> change;
        long middleOpacity = -1; // the middle row's opacity before, when not the one after
    };
    const Case cases[] = {
        {"the opacity's down key, the middle row at 99", 99, normal,
         [&] {
             ASSERT_NO_FATAL_FAILURE(clickSpin());
             QTest::keyClick(spin, Qt::Key_Down);
         }},
        // Each keystroke changes the layers, and the keystrokes merge into one step in which the middle
        // row ends where it began.
        {"40 typed, the middle row at 40", 40, normal,
         [&] {
             ASSERT_NO_FATAL_FAILURE(clickSpin());
             QTest::keyClicks(spin, "40");
         }},
        // The first keystroke leaves the middle row out (it had that value), the second takes it in.
        {"40 typed, the middle row at 4", 40, normal,
         [&] {
             ASSERT_NO_FATAL_FAILURE(clickSpin());
             QTest::keyClicks(spin, "40");
         },
         4},
        {"Multiply picked in the blend list, the middle row at Multiply", 100, multiply,
         [&] {
             QTest::mouseClick(blend, Qt::LeftButton);
             QAbstractItemView* list = blend->view();
             ASSERT_TRUE(wait_until([&]() { return list->isVisible(); }, 60000)) << "the list does not open";
             // The list takes no release within a double click's time of opening (that would be the
             // opening click's own); a person's second click comes later.
             QTest::qWait(QApplication::doubleClickInterval() + 100);
             test_support::click_item(list, blend->model()->index(panel->BlendModeToIndex(multiply), 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row at full opacity and Normal, the middle one already at the value to come, with no step.
        in_painter(window, [&c](Painter* painter) {
            LayerManager* layers = painter->GetLayerManager();
            for (int i = 0; i < 3; ++i) {
                Layer* layer = layers->GetLayerByIndex(i);
                layer->mParameters.GetFloat(LayerParameterIds::OPACITY)
                    ->SetValueOut(float(i != 1                 ? 100
                                        : c.middleOpacity >= 0 ? c.middleOpacity
                                                               : c.opacity));
                layer->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)
                    ->SetValue(i == 1 ? c.blendMode : int(ColorMixMode::NORMAL));
            }
        });
        const LayerValues before = layer_values(window);
        ASSERT_EQ(before.count, 3);
        // The first row alone shows its values in the controls; then all three are picked.
        ASSERT_NO_FATAL_FAILURE(layer_commands_select(view, {0, 1, 2}));
        ASSERT_TRUE(wait_until([&]() { return spin->value() == 100 && blend->currentIndex() == 0; }, 60000));

        ASSERT_NO_FATAL_FAILURE(c.change());
        LayerValues changed = before;
        changed.opacity.assign(3, c.opacity);
        changed.blend.assign(3, c.blendMode);
        changed.steps = before.steps + 1;
        ASSERT_TRUE(wait_until([&]() { return layer_values(window) == changed; }, 60000))
            << layer_values(window) << ", expected " << changed;

        // The keys of a focused text field are its own: a click in the list first, as a person makes it.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        ASSERT_NO_FATAL_FAILURE(layer_commands_select(view, {0}));
        ASSERT_TRUE(wait_until([&]() { return QApplication::focusWidget() == view; }, 60000));
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(wait_until([&]() { return layer_values(window) == before; }, 60000))
            << layer_values(window) << ", expected " << before;
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
        EXPECT_EQ(layer_values(window), before) << "one Ctrl+Z takes back the change and nothing older";
    }
    window.grab().save(test_support::output_dir() + "/main_window_layer_group_change.png");
}

namespace {

// The Colors dock raised, its swatches laid out where a click finds them.
void raise_swatches(MainWindow& window, PanelColors** panel, ColorsView** view, ColorsModel** colors)
{
    *panel = window.GetColorsPanel();
    ASSERT_NE(*panel, nullptr);
    for (QDockWidget* d : window.GetDocks())
        if (d->objectName() == "DockColors")
            d->raise();
    ASSERT_TRUE(wait_until([&]() { return (*panel)->GetColorsView()->isVisible(); }));
    *colors = (*panel)->GetColorsModel();
    ASSERT_GE((*colors)->rowCount(), 3);
    // The raised dock lays its swatches out once more before they stay where a click finds them.
    *view = (*panel)->GetColorsView();
    ASSERT_TRUE(wait_until([&]() {
        const QRect before = (*view)->visualRect((*colors)->index(2, 0));
        QTest::qWait(50);
        return !before.isEmpty() && (*view)->visualRect((*colors)->index(2, 0)) == before;
    }));
}

} // namespace

TEST(MainWindowLayerCommands, ASwatchClickGivesItsColourOnce)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(layer_commands_open(window));
    PanelColors* panel = nullptr;
    ColorsView* view = nullptr;
    ColorsModel* colors = nullptr;
    ASSERT_NO_FATAL_FAILURE(raise_swatches(window, &panel, &view, &colors));

    for (int row : {2, 0, 1}) {
        SCOPED_TRACE(row);
        QSignalSpy clicked(panel, &PanelColors::ColorsViewClicked);
        QSignalSpy chosen(panel, &PanelColors::SelectedColorRecentChanged);
        ASSERT_NO_FATAL_FAILURE(test_support::click_item(view, colors->index(row, 0)));
        QApplication::processEvents();
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked.first().at(0).value<QColor>(), colors->GetColor(row));
        EXPECT_EQ(chosen.count(), 0) << "a click is no colour chosen otherwise";
        EXPECT_EQ(view->currentIndex().row(), row);
    }
}

// Two swatches clicked while the painter is busy: when it catches up, the second stays the colour and the
// selected swatch. (The painter once announced every stored colour back as if picked, and the first
// colour's announcement, arriving after the second click, took the colour back and the selection away.)
TEST(MainWindowLayerCommands, SwatchesClickedWhileThePainterIsBusyKeepTheLastOne)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(layer_commands_open(window));
    PanelColors* panel = nullptr;
    ColorsView* view = nullptr;
    ColorsModel* colors = nullptr;
    ASSERT_NO_FATAL_FAILURE(raise_swatches(window, &panel, &view, &colors));
    ASSERT_NE(colors->GetColor(2).rgb(), colors->GetColor(0).rgb());

    Painter* painter = painter_of(window);
    auto busy = std::make_shared<std::atomic<bool>>(true);
    auto held = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        painter,
        [busy, held] {
            held->store(true);
            while (busy->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(wait_until([&]() { return held->load(); }, 60000));
    for (int row : {2, 0})
        ASSERT_NO_FATAL_FAILURE(test_support::click_item(view, colors->index(row, 0)));
    ASSERT_EQ(view->currentIndex().row(), 0);
    busy->store(false);

    const QColor last = colors->GetColor(0);
    const auto stored = [&]() {
        QColor c;
        in_painter(window, [&c](Painter* p) {
            const ColorA<unsigned char> b = p->GetColors().GetBasicColor();
            c = QColor(b.r, b.g, b.b);
        });
        return c;
    };
    ASSERT_TRUE(wait_until([&]() { return stored().rgb() == last.rgb(); }, 60000));
    // Whatever the painter still had queued for this thread arrives now.
    in_painter(window, [](Painter*) {});
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_EQ(view->currentIndex().row(), 0);
    EXPECT_EQ(window.GetGradientsPanel()->GetBasicColor().rgb(), last.rgb());
    EXPECT_EQ(stored().rgb(), last.rgb());
}
