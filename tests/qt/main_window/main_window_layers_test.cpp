// The Layer menu and the layer keys through the real window, its painter thread and its history: a
// user adds a layer, paints on it, moves, duplicates, merges and removes layers, undoes every step back
// to the start, and gets the layered artwork back from a saved ".tav".
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/settings.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/dialogs/dialog_question.h"
#include "qt/panels/panel_layers.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::stroke;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

struct LayerView {
    std::string name;
    std::vector<unsigned char> pixels;
    bool painted = false;
};

// The stack top first, and the current row, as the painter holds it.
struct Stack {
    std::vector<LayerView> layers;
    int current = -1;
    int steps = 0;

    std::string Names() const
    {
        std::string names;
        for (const LayerView& l : layers)
            names += (names.empty() ? "" : ",") + l.name;
        return names + " @" + std::to_string(current);
    }
};

Stack stack_of(MainWindow& window)
{
    Stack s;
    in_painter(window, [&s](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        for (int i = 0; i < layers->GetLayerCount(); ++i) {
            auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i));
            LayerView v;
            v.name = layer->GetName();
            const Image* image = layer->GetImage();
            v.pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
            for (std::size_t k = 3; k < v.pixels.size() && !v.painted; k += 4)
                v.painted = v.pixels[k] != 0;
            s.layers.push_back(std::move(v));
        }
        s.current = layers->GetCurrentLayerIndex();
        s.steps = painter->GetActions()->GetCurrentIndex() + 1;
    });
    return s;
}

class MainWindowLayers : public ::testing::Test {
protected:
    // The shared start: no new-artwork offer, whose modal dialog no one here answers.
    void SetUp() override { test_support::clear_settings(); }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }
};

} // namespace

// The key waits for no modal dialog in front, which would take it as it does for a user.
static void key_when_free(QWidget* canvas, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    QTest::keyClick(canvas, key, modifiers);
}

TEST_F(MainWindowLayers, LayerCommandsUndoToTheStartAndTheLayersSurviveASavedFile)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    window.FocusCanvas();
    KeyRouter router(window);
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);

    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
    ASSERT_TRUE(wait_passes(painter, 2));
    const Stack start = stack_of(window);
    ASSERT_EQ(start.Names(), "Layer 1 @0");
    ASSERT_EQ(start.steps, 0);

    QAction* newLayer = menu_action(window, "menuLayers_new_layer");
    QAction* duplicate = menu_action(window, "menuLayers_duplicate_layer");
    QAction* merge = menu_action(window, "menuLayers_merge_layer");
    QAction* remove = menu_action(window, "menuLayers_delete_layer");
    ASSERT_TRUE(newLayer && duplicate && merge && remove);

    // Each step: what the user does and the stack it leaves.
    std::vector<Stack> states{start};
    auto step = [&](const char* what, const std::function<void()>& act, const std::string& names) {
        SCOPED_TRACE(what);
        const int before = states.back().steps;
        act();
        EXPECT_TRUE(wait_until(
            [&]() {
                const Stack s = stack_of(window);
                return s.Names() == names && s.steps == before + 1;
            },
            60000))
            << stack_of(window).Names() << " after " << stack_of(window).steps << " steps";
        states.push_back(stack_of(window));
    };

    step(
        "new layer", [&]() { newLayer->trigger(); }, "Layer 2,Layer 1 @0");
    step(
        "paint", [&]() { stroke(canvas, painter, 60, 60, 260, 180); }, "Layer 2,Layer 1 @0");
    // The paint stops flowing, so that what is compared stays put.
    in_painter(window, [](Painter* p) {
        p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
    });
    EXPECT_TRUE(stack_of(window).layers[0].painted);
    window.grab().save(test_support::output_dir() + "/main_window_layers_painted.png");
    step(
        "move down", [&]() { key_when_free(canvas, Qt::Key_BracketRight, Qt::ControlModifier); },
        "Layer 1,Layer 2 @1");
    step(
        "move up", [&]() { key_when_free(canvas, Qt::Key_BracketLeft, Qt::ControlModifier); },
        "Layer 2,Layer 1 @0");
    step(
        "duplicate", [&]() { duplicate->trigger(); }, "Layer 2 copy (1),Layer 2,Layer 1 @0");
    const Stack duplicated = states.back();
    EXPECT_EQ(duplicated.layers[0].pixels, duplicated.layers[1].pixels) << "the copy shows the paint";

    // Saved with three layers.
    QTemporaryDir dir;
    const QString path = dir.filePath("layers.tav");
    std::atomic<bool> saved{false};
    window.SaveFile(path, [&saved]() { saved = true; });
    ASSERT_TRUE(
        wait_until([&]() { return saved.load() && window.windowTitle().contains("layers.tav"); }, 60000));

    // The chosen copy merges down into its original, whose name the result keeps.
    step(
        "merge", [&]() { merge->trigger(); }, "Layer 2,Layer 1 @0");
    EXPECT_TRUE(states.back().layers[0].painted);
    step(
        "remove", [&]() { remove->trigger(); }, "Layer 1 @0");
    window.grab().save(test_support::output_dir() + "/main_window_layers_removed.png");

    // Moving the only layer, or the top layer up, changes nothing and records nothing.
    key_when_free(canvas, Qt::Key_BracketLeft, Qt::ControlModifier);
    key_when_free(canvas, Qt::Key_BracketRight, Qt::ControlModifier);
    remove->trigger();
    EXPECT_EQ(stack_of(window).steps, states.back().steps);
    EXPECT_EQ(stack_of(window).Names(), "Layer 1 @0");

    // Undo, step by step, back to the empty start.
    for (std::size_t k = states.size() - 1; k-- > 0;) {
        SCOPED_TRACE("undo to state " + std::to_string(k));
        key_when_free(canvas, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(wait_until([&]() { return stack_of(window).steps == states[k].steps; }, 60000));
        // An undone stroke puts the cells back at once; the layer shows them after the painter's next pass.
        ASSERT_TRUE(wait_passes(painter, 2));
        const Stack now = stack_of(window);
        ASSERT_EQ(now.layers.size(), states[k].layers.size()) << now.Names();
        for (std::size_t i = 0; i < now.layers.size(); ++i) {
            EXPECT_EQ(now.layers[i].name, states[k].layers[i].name);
            EXPECT_EQ(now.layers[i].painted, states[k].layers[i].painted) << now.layers[i].name;
        }
    }
    const Stack undone = stack_of(window);
    EXPECT_EQ(undone.Names(), "Layer 1 @0");
    EXPECT_EQ(undone.layers[0].pixels, start.layers[0].pixels) << "back to the empty start";
    window.grab().save(test_support::output_dir() + "/main_window_layers_undone.png");
    // And forward again to the new layer.
    key_when_free(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(wait_until([&]() { return stack_of(window).Names() == "Layer 2,Layer 1 @0"; }, 60000));

    // The saved file gives back the three layers and their paint; the changes since are discarded.
    bool asked = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&]() {
        auto* box = qobject_cast<DialogQuestion*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != "SaveQuestion")
            return;
        asked = true;
        answer.stop();
        box->GetButton(QuestionButton::NO)->click();
    });
    answer.start();
    window.OpenArtwork(path);
    EXPECT_TRUE(asked);
    ASSERT_TRUE(wait_until(
        [&]() { return stack_of(window).layers.size() == 3 && stack_of(window).steps == 0; }, 60000))
        << stack_of(window).Names();
    const Stack opened = stack_of(window);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(opened.layers[i].name, duplicated.layers[i].name);
        EXPECT_LE(test_support::largest_byte_difference(opened.layers[i].pixels, duplicated.layers[i].pixels),
                  2);
    }
    window.grab().save(test_support::output_dir() + "/main_window_layers_reopened.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}

// Under a style sheet the layer list asks its model for rows while the window is taken down, after the
// painter thread has ended: the panel lets go of the painter before that.
TEST_F(MainWindowLayers, TheWindowGoesCleanlyUnderAStyleSheet)
{
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet("QTableView { gridline-color: #808080; }");
    {
        MainWindow window;
        test_support::MessageRecorder messages;
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        ASSERT_TRUE(wait_passes(painter_of(window), 2));
    }
    qApp->setStyleSheet(before);
}

namespace {

// The picture the Layers panel shows for the top row.
QImage top_row_thumbnail(LayersModel* model)
{
    return model->data(model->index(0, 1), Qt::DisplayRole).value<QPixmap>().toImage();
}

QColor thumbnail_middle(const QImage& thumbnail)
{
    return thumbnail.isNull() ? QColor()
                              : thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
}

// Near enough: an opened picture becomes a watercolour layer, rendered again.
bool is_near(const QColor& c, const QColor& target)
{
    return c.isValid() && c.alpha() == 255 && std::abs(c.red() - target.red()) < 40 &&
           std::abs(c.green() - target.green()) < 40 && std::abs(c.blue() - target.blue()) < 40;
}

} // namespace

// Layer ids start again at 0 in every artwork: right after File > Open and File > New, when the Layers
// panel reads its rows again, the top row must not show the previous artwork's picture.
TEST_F(MainWindowLayers, ANewOrOpenedArtworkNeverShowsThePreviousArtworksThumbnails)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    LayersModel* model = window.GetLayersPanel()->GetLayersModel();
    ASSERT_NE(model, nullptr);

    // What the top row shows the moment the panel reads the rows again after each reset.
    std::vector<QImage> atReset;
    QObject watching;
    QObject::connect(model, &QAbstractItemModel::modelReset, &watching,
                     [&]() { atReset.push_back(top_row_thumbnail(model)); });
    // A picture opened as a watercolour layer is not kept whole in a picture file: replacing it asks
    // first, and the answer here is not to save it. The new artwork dialog takes 300 x 200 pixels.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&]() {
        if (auto* box = qobject_cast<DialogQuestion*>(QApplication::activeModalWidget())) {
            box->GetButton(QuestionButton::NO)->click();
            return;
        }
        DialogNewArtwork* dialog = window.GetNewArtworkDialog();
        if (!dialog || !dialog->isVisible())
            return;
        Ui_DialogNewArtworkBase* ui = dialog->GetUi();
        ui->radiobuttonPx->click();
        ui->spinboxDpi->setValue(72);
        ui->spinboxWidth->setValue(300);
        ui->spinboxHeight->setValue(200);
        ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    answer.start();

    QTemporaryDir dir;
    auto open = [&](const char* name, const QColor& colour) {
        const QString path = dir.filePath(name);
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(path));
        window.OpenArtwork(path);
        ASSERT_TRUE(wait_until(
            [&]() { return window.GetCurrentFilename() == path && !window.IsProcessing(); }, 60000));
    };
    auto shown = [&]() { return thumbnail_middle(top_row_thumbnail(model)); };

    const QColor red(220, 30, 30), blue(30, 30, 220);
    ASSERT_NO_FATAL_FAILURE(open("red.png", red));
    ASSERT_TRUE(wait_until([&]() { return is_near(shown(), red); }, 60000))
        << shown().name(QColor::HexArgb).toStdString();

    atReset.clear();
    ASSERT_NO_FATAL_FAILURE(open("blue.png", blue));
    ASSERT_TRUE(wait_until([&]() { return is_near(shown(), blue); }, 60000))
        << shown().name(QColor::HexArgb).toStdString();
    ASSERT_FALSE(atReset.empty());
    for (const QImage& reset : atReset)
        EXPECT_FALSE(is_near(thumbnail_middle(reset), red)) << "the opened picture's row showed the last one";

    // The paint engines as a stroke leaves them, holding the paint they picked up: File > New must tell
    // each to refresh, or a brush on "Dirty" loading carries the picture's paint into the new artwork.
    // Whether every paint engine of the running set is dirty, after `f` ran on each in the painter thread.
    const auto paint_engines_dirty = [&](const std::function<void(BrushAquarellePaintEngine*)>& f) {
        bool all = false;
        in_painter(window, [&](Painter* p) {
            BrushManagerAquarelle* brushes = p->GetBrushManager();
            BrushManagerAquarelle::Engines* engines =
                brushes ? brushes->GetEngines(brushes->mEngineType) : nullptr;
            if (!engines)
                return;
            all = true;
            for (BrushAquarellePaintEngine* engine : engines->paintEngines) {
                if (!engine)
                    continue;
                f(engine);
                all = all && engine->mDirty;
            }
        });
        return all;
    };
    const auto as_is = [](BrushAquarellePaintEngine*) {};
    ASSERT_FALSE(paint_engines_dirty([](BrushAquarellePaintEngine* engine) { engine->mDirty = false; }));

    atReset.clear();
    menu_action(window, "menuFile_new")->trigger();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("300 x 200"); }, 60000))
        << window.windowTitle().toStdString();
    EXPECT_TRUE(paint_engines_dirty(as_is)) << "the new artwork's paint engines keep the last one's paint";
    // The new artwork's layer is clear (its paper shows through) once its thumbnail is in.
    ASSERT_TRUE(wait_until([&]() { return shown().isValid() && shown().alpha() == 0; }, 60000))
        << shown().name(QColor::HexArgb).toStdString();
    ASSERT_FALSE(atReset.empty());
    for (const QImage& reset : atReset)
        EXPECT_FALSE(is_near(thumbnail_middle(reset), blue)) << "the new artwork's row showed the picture";
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}
