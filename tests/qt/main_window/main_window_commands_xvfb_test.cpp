// Commands as a user reaches them on the real window: menu entries clicked in the opened menus, keys
// through the window's key router, the canvas tool bar's buttons pressed.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/color_a.h"
#include "core/settings.h"
#include "model/animation/animation_manager.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/brushes/tool_manager.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/dialogs/dialog_effects.h"
#include "qt/dialogs/dialog_export_svg.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_gradients.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/ui_panel_brushes.h"
#include "qt/startup/language_manager.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/tool_bar.h"
#include "support/local_service_server.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace commands_test {

using Pixels = std::vector<unsigned char>;

// The window shown with its first artwork, active, its canvas focused, keys routed as in the program.
struct CommandWindow {
    CommandWindow()
    {
        ready = main_window_test::show_first_artwork(window);
        window.activateWindow();
        ready = ready && QTest::qWaitForWindowActive(&window, 60000);
        window.FocusCanvas();
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        painter = painter_of(window);
    }
    // Menus and dialogs take the activation for a moment: keys reach the shortcuts once it is back.
    bool Focus()
    {
        window.activateWindow();
        const bool active = QTest::qWaitForWindowActive(&window, 60000);
        window.FocusCanvas();
        return active && wait_until([&] { return QApplication::focusWidget() == canvas; });
    }
    MainWindow window;
    main_window_test::KeyRouter router{window};
    GLWidget* canvas = nullptr;
    Painter* painter = nullptr;
    bool ready = false;
};

QMenu* top_menu(MainWindow& window, const QString& title)
{
    for (QAction* top : window.menuBar()->actions())
        if (top->text() == title)
            return top->menu();
    return nullptr;
}

// Clicks the entry of an open menu, as the pointer does; `entry` may open a submenu.
void click_entry(QMenu* menu, QAction* entry)
{
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
}

// Opens a menu of the menu bar with a click on its title and clicks one of its entries, found by id
// (or by text, for entries without one). Whatever the entry opens modally runs inside this call.
void choose(MainWindow& window, const QString& title, const std::function<bool(QAction*)>& which)
{
    QMenuBar* bar = window.menuBar();
    QMenu* menu = top_menu(window, title);
    ASSERT_NE(menu, nullptr) << title.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(wait_until([&] { return menu->isVisible(); })) << title.toStdString();
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (which(a))
            entry = a;
    ASSERT_NE(entry, nullptr);
    click_entry(menu, entry);
}

void choose_id(MainWindow& window, const QString& title, const char* id)
{
    choose(window, title, [id](QAction* a) { return a->property("id").toString() == id; });
}

// Runs `user` once a modal dialog is up (that one, when given) and sets `seen`.
void when_modal(QObject* context, const std::function<void(QWidget*)>& user, bool* seen,
                QWidget* only = nullptr)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, user, seen, only]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && (!only || modal == only)) {
            timer->stop();
            timer->deleteLater();
            *seen = true;
            user(modal);
        }
    });
    timer->start(20);
}

// A bitmap layer on top, current, with bars of colour, recorded as one step.
void add_bitmap_layer(MainWindow& window, ColorAPremul color)
{
    LayersModel* model = window.GetLayersModel();
    in_painter(window, [model, color](Painter* painter) {
        LayerBitmap* layer = model->CreateNewLayer(LayerType::BITMAP, 0, false);
        ASSERT_NE(layer, nullptr);
        for (int y = 200; y < 1300; y += 80)
            layer->GetImage()->FillBox(BoundingBox<int>(200, y, 1800, y + 40), color);
        painter->GetLayerManager()->RedrawCurrentLayer();
        painter->AddBitmapAction();
    });
}

Pixels current_pixels(MainWindow& window)
{
    Pixels pixels;
    in_painter(window, [&pixels](Painter* painter) {
        auto* layer = dynamic_cast<LayerBitmap*>(painter->GetLayerManager()->GetCurrentLayer());
        ASSERT_NE(layer, nullptr);
        const Image* image = layer->GetImage();
        pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    });
    return pixels;
}

int history_steps(MainWindow& window)
{
    int steps = 0;
    in_painter(window, [&steps](Painter* painter) { steps = painter->GetActions()->GetCurrentIndex() + 1; });
    return steps;
}

QPoint view_point(Painter* painter, double x, double y)
{
    double vx = 0.0, vy = 0.0;
    painter->GetViewport()->GetMapper().forward.Map(x, y, &vx, &vy);
    return QPoint(int(std::lround(vx)), int(std::lround(vy)));
}

void screenshot(QWidget& window, const char* name)
{
    window.grab().save(test_support::output_dir() + "/" + name + ".png");
}

} // namespace commands_test

using namespace commands_test;

// View > Snap to Canvas, on from a first start: the guide ticks stand on the screen along the canvas's
// border, also where the pointer passed over them; unchecked in the menu they leave the screen at once, and
// checked again they come back.
TEST(MainWindowCommands, SnapToCanvasShowsItsGuideTicksOnTheScreen)
{
    test_support::clear_settings();
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    QAction* snap = menu_action(w.window, "menuView_snap_to_canvas");
    ASSERT_NE(snap, nullptr);
    ASSERT_TRUE(snap->isChecked());
    // The tick of the artwork's right edge on the canvas's bottom border, in the view's background and away
    // from the opened menu: what the screen shows there, not what a fresh paint of the widget would.
    const QPoint edge(view_point(w.painter, 2000, 1500).x(), w.canvas->height() - 6);
    auto tick_on_screen = [&]() {
        const QPoint at = w.canvas->mapToGlobal(edge - QPoint(3, 0));
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 7, 6).toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 180)
                    return true;
        return false;
    };
    ASSERT_LT(view_point(w.painter, 2000, 1500).y(), w.canvas->height() - 20)
        << "the artwork reaches the canvas's bottom border";
    EXPECT_TRUE(wait_until(tick_on_screen)) << "no tick at the start";
    // The pointer crosses the tick: the repaints behind it draw the tick again.
    QWindow* handle = w.window.windowHandle();
    for (int dx = -30; dx <= 30; dx += 5)
        QTest::mouseMove(handle, w.canvas->mapTo(&w.window, edge + QPoint(dx, 2)));
    QTest::mouseMove(handle, w.canvas->mapTo(&w.window, view_point(w.painter, 1000, 750)));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_TRUE(tick_on_screen()) << "the pointer's repaint left the tick out";

    ASSERT_NO_FATAL_FAILURE(choose_id(w.window, "&View", "menuView_snap_to_canvas"));
    ASSERT_FALSE(snap->isChecked());
    EXPECT_TRUE(wait_until([&] { return !tick_on_screen(); })) << "the ticks stayed";
    ASSERT_NO_FATAL_FAILURE(choose_id(w.window, "&View", "menuView_snap_to_canvas"));
    ASSERT_TRUE(snap->isChecked());
    EXPECT_TRUE(wait_until(tick_on_screen)) << "the ticks did not come back";
    screenshot(w.window, "snap_to_canvas_ticks");
}

// Layer > Blur... and Layer > Glow...: the dialog opens from the menu, previews, and OK leaves the
// filtered layer as one undo step, named by the filter, that Ctrl+Z takes back to the byte.
TEST(MainWindowCommands, BlurAndGlowOpenFromTheLayerMenuAndOkIsOneUndoStep)
{
    const struct {
        const char* id;
        bool glow;
    } cases[] = {{"menuLayers_effect_blur", false}, {"menuLayers_effect_glow", true}};
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    add_bitmap_layer(w.window, ColorAPremul(60, 30, 200, 255));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Pixels source = current_pixels(w.window);
        const int steps = history_steps(w.window);
        DialogEffect* expected = c.glow ? static_cast<DialogEffect*>(w.window.GetGlowDialog())
                                        : static_cast<DialogEffect*>(w.window.GetBlurDialog());
        bool seen = false, previewed = false;
        QWidget* shown = nullptr;
        when_modal(
            &w.window,
            [&](QWidget* modal) {
                shown = modal;
                previewed = wait_until([&] { return current_pixels(w.window) != source; }, 60000);
                screenshot(w.window, c.glow ? "commands_glow_preview" : "commands_blur_preview");
                expected->buttonBox->button(QDialogButtonBox::Ok)->click();
            },
            &seen);
        choose_id(w.window, "&Layer", c.id);
        ASSERT_TRUE(wait_until([&] { return seen && !expected->isVisible(); }));
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(previewed);
        const Pixels filtered = current_pixels(w.window);
        EXPECT_NE(filtered, source);
        EXPECT_EQ(history_steps(w.window), steps + 1);
        // Named by the filter in the Edit menu, not as a stroke.
        QAction* undo = main_window_test::menu_action(w.window, "menuEdit_undo");
        ASSERT_NE(undo, nullptr);
        const QString named = QString("&Undo ") + (c.glow ? "Glow" : "Blur");
        EXPECT_TRUE(wait_until("the step's name", [&] { return undo->text() == named; }))
            << undo->text().toStdString();

        ASSERT_TRUE(w.Focus());
        QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(wait_until([&] { return current_pixels(w.window) == source; })) << "one step back";
        EXPECT_EQ(history_steps(w.window), steps);
        // And forward again, for the next case to start from the filtered layer as the user left it.
        QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(wait_until([&] { return current_pixels(w.window) == filtered; }));
    }
}

// Ctrl+T through the key router selects the transform tool, whatever tool was in use.
TEST(MainWindowCommands, CtrlTSelectsTheTransformTool)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    ToolManager* tools = w.painter->GetToolManager();
    tools->SelectBrush(ToolId::AQUARELLE_ERASER);
    ASSERT_EQ(tools->mSelectedToolId, ToolId::AQUARELLE_ERASER);
    ASSERT_TRUE(w.Focus());
    QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&] { return tools->mSelectedToolId == ToolId::TRANSFORM; }));
    ASSERT_TRUE(wait_passes(w.painter, 2));
    screenshot(w.window, "commands_ctrl_t_transform");
}

// Layer > Use Color Tracing on: a press on the canvas takes the colour of the tracing layer under the
// pointer as the colour to paint with, in the painter and in the colour panel; off, a press leaves it.
TEST(MainWindowCommands, UseColorTracingTakesTheTracedColourAtAPress)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    // Bars of orange on a bitmap layer, made the tracing layer from the Layer menu.
    add_bitmap_layer(w.window, ColorAPremul(30, 120, 240, 255));
    choose_id(w.window, "&Layer", "menuLayers_do_render_structure");
    ASSERT_TRUE(wait_until([&] {
        LayerManager* layers = w.painter->GetLayerManager();
        return layers->GetReferentialLayer() != nullptr;
    }));
    // The colour in use, in the painter and in the colour panel.
    in_painter(w.window, [](Painter* painter) { painter->SetCurrentColor(QColor(20, 200, 10)); });
    ASSERT_TRUE(
        wait_until([&] { return w.window.GetGradientsPanel()->GetBasicColor() == QColor(20, 200, 10); }));

    const struct {
        bool tracing;
        QPoint canvasPoint;
        QColor expected;
    } cases[] = {
        {false, QPoint(1000, 220), QColor(20, 200, 10)}, // off: the colour stays
        {true, QPoint(1000, 220), QColor(240, 120, 30)}, // on a bar: the bar's colour
        {true, QPoint(1000, 260), QColor(240, 120, 30)}, // between bars nothing is traced: kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.canvasPoint.y());
        if (menu_action(w.window, "menuLayers_enable_color_tracing")->isChecked() != c.tracing)
            choose_id(w.window, "&Layer", "menuLayers_enable_color_tracing");
        ASSERT_EQ(menu_action(w.window, "menuLayers_enable_color_tracing")->isChecked(), c.tracing);
        w.painter->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        ASSERT_TRUE(wait_passes(w.painter, 2));
        const QPoint at = view_point(w.painter, c.canvasPoint.x(), c.canvasPoint.y());
        QTest::mousePress(w.canvas, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(w.canvas, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(wait_passes(w.painter, 3));
        QColor inPainter;
        in_painter(w.window, [&inPainter](Painter* painter) {
            const ColorA<unsigned char> c = painter->GetColors().GetBasicColor();
            inPainter = QColor(c.r, c.g, c.b, c.a);
        });
        EXPECT_EQ(inPainter, c.expected);
        EXPECT_TRUE(wait_until([&] { return w.window.GetGradientsPanel()->GetBasicColor() == c.expected; }))
            << "the colour panel shows "
            << w.window.GetGradientsPanel()->GetBasicColor().name().toStdString();
    }
}

// The pick-colour button: the picker shows the colour in use from the start (its cursor disc is not
// empty); choosing another tool leaves it.
TEST(MainWindowCommands, ThePickerStartsFromThePalettesColour)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    in_painter(w.window, [](Painter* painter) {
        painter->GetColors().SetCurrentColor(ColorA<unsigned char>(30, 60, 90, 128));
    });
    QPushButton* pick = w.window.GetBrushesPanel()->findChild<QPushButton*>("buttonToolPickColor");
    ASSERT_NE(pick, nullptr);
    QTest::mouseClick(pick, Qt::LeftButton);
    ASSERT_TRUE(
        wait_until([&] { return w.painter->GetToolManager()->GetCurrentToolId() == ToolId::PICK_COLOR; }));
    QColor basic;
    in_painter(w.window,
               [&basic](Painter* painter) { basic = painter->GetBrushPickColorTriple()->mBasicColor; });
    EXPECT_EQ(basic, QColor(90, 60, 30, 128));

    in_painter(w.window, [](Painter* painter) {
        painter->GetColors().SetCurrentColor(ColorA<unsigned char>(1, 2, 3, 255));
    });
    QPushButton* eraser = w.window.GetBrushesPanel()->findChild<QPushButton*>("buttonToolEraser");
    ASSERT_NE(eraser, nullptr);
    QTest::mouseClick(eraser, Qt::LeftButton);
    ASSERT_TRUE(wait_until(
        [&] { return w.painter->GetToolManager()->GetCurrentToolId() == ToolId::AQUARELLE_ERASER; }));
    in_painter(w.window,
               [&basic](Painter* painter) { basic = painter->GetBrushPickColorTriple()->mBasicColor; });
    EXPECT_EQ(basic, QColor(90, 60, 30, 128)) << "only choosing the picker seeds it";
}

// File > Scene Settings... opens the resize dialog from the menu with the artwork's size; OK resizes.
TEST(MainWindowCommands, SceneSettingsOpenFromTheFileMenuAndResize)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    DialogResizeArtwork* dialog = w.window.GetResizeArtworkDialog();
    ASSERT_NE(dialog, nullptr);
    bool seen = false;
    float shownWidth = 0.0f, shownHeight = 0.0f;
    when_modal(
        &w.window,
        [&](QWidget* modal) {
            ASSERT_EQ(modal, dialog);
            shownWidth = dialog->GetWidth();
            shownHeight = dialog->GetHeight();
            dialog->SetValues(1200.0f, 900.0f, dialog->GetUnits(), 0);
            dialog->accept();
        },
        &seen);
    choose_id(w.window, "&File", "menuFile_scene_settings");
    ASSERT_TRUE(seen);
    EXPECT_FLOAT_EQ(shownWidth, 2000.0f);
    EXPECT_FLOAT_EQ(shownHeight, 1500.0f);
    EXPECT_TRUE(wait_until(
        [&] {
            Canvas* canvas = w.painter->GetCanvas();
            return canvas && canvas->GetWidth() == 1200 && canvas->GetHeight() == 900;
        },
        60000));
}

// The timeline dock's scene-settings button opens the same dialog with the artwork's size; a new size
// chosen there and confirmed with OK resizes the artwork.
TEST(MainWindowCommands, TheTimelinesSceneSettingsButtonOpensTheDialogAndItsChangeApplies)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    TimelineDock* dock = w.window.GetTimelineDock();
    ASSERT_NE(dock, nullptr);
    if (!dock->isVisible())
        dock->toggleViewAction()->trigger();
    ASSERT_TRUE(wait_until([&] { return dock->isVisible(); }, 60000));
    auto* button = dock->findChild<QAbstractButton*>("buttonOpenSettings");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(wait_until([&] { return button->isVisible() && button->isEnabled(); }, 60000));
    DialogResizeArtwork* dialog = w.window.GetResizeArtworkDialog();
    ASSERT_NE(dialog, nullptr);
    bool seen = false;
    float shownWidth = 0.0f, shownHeight = 0.0f;
    when_modal(
        &w.window,
        [&](QWidget* modal) {
            ASSERT_EQ(modal, dialog);
            shownWidth = dialog->GetWidth();
            shownHeight = dialog->GetHeight();
            dialog->SetValues(1000.0f, 700.0f, dialog->GetUnits(), 0);
            screenshot(*dialog, "commands_timeline_scene_settings");
            auto* box = dialog->findChild<QDialogButtonBox*>();
            QPushButton* ok = box ? box->button(QDialogButtonBox::Ok) : nullptr;
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                dialog->accept();
        },
        &seen);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return seen && !QApplication::activeModalWidget(); }, 60000))
        << "no scene settings from the timeline's button";
    EXPECT_FLOAT_EQ(shownWidth, 2000.0f);
    EXPECT_FLOAT_EQ(shownHeight, 1500.0f);
    EXPECT_TRUE(wait_until(
        [&] {
            Canvas* canvas = w.painter->GetCanvas();
            return canvas && canvas->GetWidth() == 1000 && canvas->GetHeight() == 700;
        },
        60000));
}

// File > Export SVG and File > Publish stop a running playback first, as saving does: they take the
// frame on the canvas, not one the timeline moves on from while they work.
TEST(MainWindowCommands, ExportSvgAndPublishStopThePlaybackFirst)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    test_support::MessageRecorder messages;
    TimelineDock* dock = w.window.GetTimelineDock();
    ASSERT_NE(dock, nullptr);
    if (!dock->isVisible())
        dock->toggleViewAction()->trigger();
    ASSERT_TRUE(wait_until([&] { return dock->isVisible(); }));
    auto* play = dock->findChild<QAbstractButton*>("buttonPlay");
    ASSERT_NE(play, nullptr);
    AnimationManager& animation = AnimationManager::Instance();
    auto start_playing = [&]() {
        if (!play->isChecked())
            QTest::mouseClick(play, Qt::LeftButton);
        ASSERT_TRUE(play->isChecked());
        const int from = animation.currentFrame;
        ASSERT_TRUE(wait_until([&] { return animation.currentFrame != from; })) << "nothing plays";
    };

    ASSERT_NO_FATAL_FAILURE(start_playing());
    // Publishing (with an online site: a listener of this machine) asks for the account first; the
    // playback has stopped by the time it asks.
    test_support::LocalServiceServer site;
    {
        Settings settings;
        settings.beginGroup("online");
        settings.setValue("site", site.Base());
        settings.endGroup();
    }
    bool seen = false;
    bool playingThen = true;
    when_modal(
        &w.window,
        [&](QWidget* modal) {
            playingThen = play->isChecked();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        },
        &seen);
    choose_id(w.window, "&File", "menuFile_publish");
    ASSERT_TRUE(seen);
    EXPECT_FALSE(playingThen) << "Publish opened while the timeline played";
    EXPECT_FALSE(play->isChecked());
    {
        Settings settings;
        settings.beginGroup("online");
        settings.remove("site");
        settings.endGroup();
    }

    ASSERT_TRUE(w.Focus());
    ASSERT_NO_FATAL_FAILURE(start_playing());
    choose_id(w.window, "&File", "menuFile_export_svg");
    EXPECT_FALSE(play->isChecked()) << "Export SVG left the timeline playing";
    // Without strokes the export says so and opens nothing.
    EXPECT_TRUE(wait_until([&] { return !messages.messages.isEmpty(); }));
    EXPECT_EQ(messages.messages,
              QStringList{"There are no vector strokes to export. Draw with the Vorle brush "
                          "on a vector layer first."});
}

// File > Export SVG, through its options, proposes "VorleArtwork.svg" for an artwork never saved and the
// artwork's own name as a drawing once it is saved: "forest.tav" gives "forest.svg", never the artwork's
// own file.
TEST(MainWindowCommands, TheSvgExportProposesTheArtworksNameAsADrawing)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    test_support::MessageRecorder messages;
    std::atomic<bool> made{false};
    in_painter(w.window, [&made](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        Layer* layer = layers->CreateNewLayer(LayerType::EDITABLE, ColorA<unsigned char>(0, 0, 0, 0));
        layers->AddLayer(layer, layers->GetLayerCount());
        layers->SetCurrentLayerById(layer->GetId(), true);
        EditorPath stroke;
        for (int i = 0; i < 6; ++i)
            stroke.AppendPoint(160.0f + 60.0f * float(i), 300.0f + 20.0f * float(i % 2), 1.0f, 2, 2);
        stroke.ComputeSplinePoints();
        static_cast<LayerEditable*>(layer)->SetStrokes({stroke});
        made = true;
    });
    ASSERT_TRUE(made);
    // The name the file dialog proposes once the options are taken with their OK button; the file dialog
    // is then cancelled with its own button.
    auto proposed = [&]() {
        choose_id(w.window, "&File", "menuFile_export_svg");
        auto* options = w.window.findChild<DialogExportSvg*>();
        EXPECT_NE(options, nullptr);
        if (!options || !wait_until([&] { return options->isVisible(); }))
            return QString("no options dialog: ") + messages.messages.join(" ");
        QTest::mouseClick(options->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        QFileDialog* files = nullptr;
        if (!wait_until([&] {
                files = w.window.findChild<QFileDialog*>("fileDialogExportSvg");
                return files && files->isVisible();
            }))
            return QString("no file dialog");
        const QString name = files->findChild<QLineEdit*>("fileNameEdit")->text();
        QTest::mouseClick(files->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
        EXPECT_TRUE(wait_until([&] { return !files->isVisible(); }));
        return name;
    };
    EXPECT_EQ(proposed().toStdString(), "VorleArtwork.svg");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString artwork = dir.filePath("forest.tav");
    bool saved = false;
    w.window.SaveFile(artwork, [&saved]() { saved = true; });
    ASSERT_TRUE(wait_until([&] { return saved && w.window.windowTitle().contains("forest.tav"); }));
    ASSERT_TRUE(w.Focus());
    EXPECT_EQ(proposed().toStdString(), "forest.svg");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}

// View > Tool Bar shows the tool bar over the canvas; its buttons name themselves in tool tips, its Undo
// and Redo buttons step the history, New asks for the new artwork's size and Save (an artwork never
// saved) for a file name.
TEST(MainWindowCommands, TheCanvasToolBarShowsFromTheViewMenuAndItsButtonsAct)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    ToolBar* bar = w.window.findChild<ToolBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "hidden at start";
    choose_id(w.window, "&View", "menuView_tool_bar");
    ASSERT_TRUE(wait_until([&] { return bar->isVisible(); }));
    EXPECT_TRUE(menu_action(w.window, "menuView_tool_bar")->isChecked());
    const QRect inCanvas(w.canvas->mapTo(&w.window, QPoint(0, 0)), w.canvas->size());
    EXPECT_TRUE(inCanvas.contains(bar->geometry())) << "the tool bar lies over the canvas";
    screenshot(w.window, "commands_tool_bar");

    auto button = [&](const char* name) { return bar->findChild<QPushButton*>(name); };
    for (const char* name : {"buttonNew", "buttonSave", "buttonUndo", "buttonRedo"}) {
        ASSERT_NE(button(name), nullptr) << name;
        // Each says what it does.
        EXPECT_EQ(button(name)->toolTip(), QString::fromLatin1(name + 6)) << name;
    }
    // Save shows a diskette, not the folder that reads as Open.
    const auto picture = [](const QIcon& icon) {
        return icon.pixmap(64, QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage save = picture(button("buttonSave")->icon());
    EXPECT_EQ(save, picture(QIcon(QPixmap(":/icons/final/hires/save.png"))));
    EXPECT_NE(save, picture(QIcon(QPixmap(":/icons/final/hires/folder.png"))));

    // Undo and Redo act at the press.
    add_bitmap_layer(w.window, ColorAPremul(60, 30, 200, 255));
    const int steps = history_steps(w.window);
    ASSERT_GE(steps, 1);
    // A button is clicked once the user sees it lit: the history's news reaches the window after the
    // painter's own count.
    ASSERT_TRUE(wait_until("the Undo button lit", [&] { return button("buttonUndo")->isEnabled(); }));
    QTest::mouseClick(button("buttonUndo"), Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return history_steps(w.window) == steps - 1; }));
    ASSERT_TRUE(wait_until("the Redo button lit", [&] { return button("buttonRedo")->isEnabled(); }));
    QTest::mouseClick(button("buttonRedo"), Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return history_steps(w.window) == steps; }));

    // New and Save open their dialogs; cancelled, nothing changes.
    const struct {
        const char* button;
        QWidget* dialog;
    } opens[] = {{"buttonNew", w.window.GetNewArtworkDialog()}, {"buttonSave", w.window.GetSaveAsDialog()}};
    QTimer* no = main_window_test::answer_no_to_questions(&w.window);
    for (const auto& o : opens) {
        SCOPED_TRACE(o.button);
        bool seen = false;
        QWidget* shown = nullptr;
        when_modal(
            &w.window,
            [&](QWidget* modal) {
                shown = modal;
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
            },
            &seen, o.dialog);
        QTest::mouseClick(button(o.button), Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return seen && !o.dialog->isVisible(); }));
        EXPECT_EQ(shown, o.dialog);
    }
    no->stop();
    EXPECT_EQ(history_steps(w.window), steps);

    choose_id(w.window, "&View", "menuView_tool_bar");
    EXPECT_TRUE(wait_until([&] { return !bar->isVisible(); }));
    EXPECT_FALSE(menu_action(w.window, "menuView_tool_bar")->isChecked());
}

namespace commands_test {

// A compiled catalogue (lrelease) of one language that translates the Layer menu's title.
QByteArray layer_catalogue(const QString& code, const QString& nativeName, const QString& layerTitle)
{
    QTemporaryDir dir;
    const QString ts =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
        "<context><name>QObject</name>\n"
        "<message><source>language_code</source><translation>" +
        code +
        "</translation></message>\n"
        "<message><source>language_native_name</source><translation>" +
        nativeName +
        "</translation></message>\n"
        "<message><source>language_file_version</source><translation>1.0</translation></message>\n"
        "</context>\n<context><name>MainWindow</name>\n"
        "<message><source>&amp;Layer</source><translation>" +
        layerTitle.toHtmlEscaped() + "</translation></message>\n</context>\n</TS>\n";
    QFile source(dir.path() + "/l.ts");
    if (!source.open(QIODevice::WriteOnly))
        return QByteArray();
    source.write(ts.toUtf8());
    source.close();
    QProcess lrelease;
    lrelease.start("lrelease", {"-silent", dir.path() + "/l.ts", "-qm", dir.path() + "/l.qm"});
    if (!lrelease.waitForFinished(60000) || lrelease.exitCode() != 0)
        return QByteArray();
    QFile compiled(dir.path() + "/l.qm");
    if (!compiled.open(QIODevice::ReadOnly))
        return QByteArray();
    return compiled.readAll();
}

// The installed catalogues for one test; the list and the choice go back to English afterwards.
struct InstalledLanguages {
    InstalledLanguages()
    {
        QDir(LanguageManager::LanguagesFolder()).removeRecursively();
        QDir().mkpath(LanguageManager::LanguagesFolder());
    }
    ~InstalledLanguages()
    {
        QDir(LanguageManager::LanguagesFolder()).removeRecursively();
        Settings().remove("language");
        LanguageManager::Instance().Reload();
    }
    bool Put(const QString& name, const QByteArray& bytes)
    {
        QFile file(LanguageManager::LanguagesFolder() + "/" + name);
        return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
};

QStringList entry_texts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    return texts;
}

} // namespace commands_test

// Help > Language lists the installed languages, the current one checked; choosing one stores it and
// says it applies at the next start, where the menus come up in that language. New catalogues that
// arrive while the program runs appear in the list.
TEST(MainWindowCommands, HelpLanguageListsTheLanguagesAndTheChoiceTranslatesTheMenus)
{
    InstalledLanguages installed;
    ASSERT_TRUE(installed.Put("de.lang", layer_catalogue("de", "Deutsch", "&Ebene")));
    LanguageManager::Instance().Reload();
    QString notice;
    {
        CommandWindow w;
        ASSERT_TRUE(w.ready);
        QMenu* help = top_menu(w.window, "&Help");
        ASSERT_NE(help, nullptr);
        QMenu* language = nullptr;
        for (QAction* a : help->actions())
            if (a->menu() && a->text() == "Language")
                language = a->menu();
        ASSERT_NE(language, nullptr);

        // Open Help, then Language: English checked, Deutsch offered.
        choose(w.window, "&Help", [language](QAction* a) { return a->menu() == language; });
        ASSERT_TRUE(wait_until([&] { return language->isVisible(); }));
        EXPECT_EQ(entry_texts(language), (QStringList{"English", "Deutsch"}));
        ASSERT_EQ(language->actions().size(), 2);
        EXPECT_TRUE(language->actions()[0]->isChecked());
        EXPECT_FALSE(language->actions()[1]->isChecked());
        // The menus are windows of their own: the screen shows them over the window (once painted).
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(test_support::output_dir() +
                                                             "/commands_language_menu.png");

        bool seen = false;
        when_modal(
            &w.window,
            [&](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    notice = box->text();
                    box->accept();
                }
            },
            &seen);
        click_entry(language, language->actions()[1]);
        ASSERT_TRUE(wait_until([&] { return seen; }));
        EXPECT_EQ(LanguageManager::Instance().GetCurrentIndex(), 1);
        EXPECT_EQ(Settings().value("language").toString(), "de");
        EXPECT_EQ(top_menu(w.window, "&Layer") != nullptr, true) << "this run keeps its language";

        // A catalogue installed meanwhile (as the online update does) shows up in the menu.
        ASSERT_TRUE(LanguageManager::Instance().InstallLanguageFile(
            layer_catalogue("fr", "Français", "&Calque"), {"Français", "fr.lang", "1.0", "fr"}));
        bool announced = false;
        when_modal(
            &w.window,
            [](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal))
                    box->accept();
            },
            &announced);
        LanguageManager::Instance().NotifyLanguagesUpdated();
        EXPECT_TRUE(announced) << "the update is announced";
        ASSERT_TRUE(wait_until([&] { return language->actions().size() == 3; }));
        EXPECT_EQ(entry_texts(language), (QStringList{"English", "Deutsch", QString::fromUtf8("Français")}));
        choose(w.window, "&Help", [language](QAction* a) { return a->menu() == language; });
        ASSERT_TRUE(wait_until([&] { return language->isVisible(); }));
        EXPECT_TRUE(language->actions()[1]->isChecked()) << "the stored choice is checked";
        language->close();
        top_menu(w.window, "&Help")->close();
    }
    EXPECT_EQ(notice, "The new language will be applied after restarting the application.");

    // The next start loads the chosen catalogue before the window is built.
    QTranslator translator;
    ASSERT_TRUE(LanguageManager::Instance().LoadTranslation(&translator, -1));
    QCoreApplication::installTranslator(&translator);
    {
        MainWindow again;
        EXPECT_NE(top_menu(again, "&Ebene"), nullptr) << "the menus speak the chosen language";
        EXPECT_EQ(top_menu(again, "&Layer"), nullptr);
    }
    QCoreApplication::removeTranslator(&translator);
}

// Digits typed into a focused spin box stay there, keypad digits too; the same key on the canvas, or
// with Ctrl, is the zoom shortcut.
TEST(MainWindowCommands, DigitsGoToAFocusedSpinBoxAndOtherwiseToTheShortcuts)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    QAbstractSpinBox* spin = nullptr;
    for (QAbstractSpinBox* s : w.window.findChildren<QAbstractSpinBox*>())
        if (!spin && s->isVisible() && s->isEnabled() && !s->isReadOnly())
            spin = s;
    ASSERT_NE(spin, nullptr) << "no spin box shown in the panels";
    QAction* zoom100 = menu_action(w.window, "menuView_zoom_100");
    ASSERT_NE(zoom100, nullptr);
    QSignalSpy zooms(zoom100, &QAction::triggered);

    const struct {
        bool spinFocused;
        Qt::KeyboardModifiers modifiers;
        int zoomsExpected;
    } cases[] = {
        {true, Qt::NoModifier, 0},
        {true, Qt::KeypadModifier, 0},
        {true, Qt::ControlModifier, 1},
        {false, Qt::NoModifier, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spinFocused) + " " + std::to_string(int(c.modifiers)));
        QWidget* target = c.spinFocused ? static_cast<QWidget*>(spin) : w.canvas;
        ASSERT_TRUE(w.Focus());
        target->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == target; }));
        zooms.clear();
        QTest::keyClick(target, Qt::Key_0, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(zooms.count(), c.zoomsExpected);
    }
}

// A colour picked with the pick key held (Alt) returns to the last paint brush when the key is let go,
// also when the eraser was in use before: one picks a colour to paint with it.
TEST(MainWindowCommands, APickWithTheHeldPickKeyReturnsToTheLastPaintBrush)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    ToolManager* tools = w.painter->GetToolManager();
    in_painter(w.window, [](Painter* painter) {
        painter->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_INK);
        painter->GetToolManager()->SelectBrush(ToolId::AQUARELLE_ERASER);
    });
    ASSERT_TRUE(wait_until([&] { return tools->GetCurrentToolId() == ToolId::AQUARELLE_ERASER; }));
    ASSERT_TRUE(w.Focus());

    QTest::keyPress(w.canvas, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(wait_until([&] { return tools->GetCurrentToolId() == ToolId::PICK_COLOR; }));
    const QPoint at = view_point(w.painter, 1000, 750);
    QTest::mousePress(w.canvas, Qt::LeftButton, Qt::AltModifier, at);
    ASSERT_TRUE(wait_passes(w.painter, 3));
    QTest::mouseRelease(w.canvas, Qt::LeftButton, Qt::AltModifier, at);
    ASSERT_TRUE(wait_passes(w.painter, 2));
    QTest::keyRelease(w.canvas, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(wait_until([&] { return tools->GetCurrentToolId() == ToolId::AQUARELLE_PAINT_INK; }))
        << "the tool in use is " << int(tools->GetCurrentToolId());
}

// The scene settings' "Scale fields": checked, a resize scales a corona layer's fields with the canvas;
// unchecked, they keep their size and stay put around the centre.
TEST(MainWindowCommands, SceneSettingsScaleFieldsDecidesWhereCoronaFieldsGo)
{
    CommandWindow w;
    ASSERT_TRUE(w.ready);
    LayersModel* model = w.window.GetLayersModel();
    in_painter(w.window, [model](Painter*) {
        auto* corona = dynamic_cast<LayerCorona*>(model->CreateNewLayer(LayerType::CORONA, 0, false));
        ASSERT_NE(corona, nullptr);
        corona->GetCoronaFields()->fields[0].Pos()->SetValue(Coord2d<float>(500.0f, 400.0f));
    });
    auto field = [&w]() {
        Coord2d<float> p;
        in_painter(w.window, [&p](Painter* painter) {
            auto* corona = dynamic_cast<LayerCorona*>(painter->GetLayerManager()->GetLayerByIndex(0));
            for (int i = 0; !corona && i < painter->GetLayerManager()->GetLayerCount(); ++i)
                corona = dynamic_cast<LayerCorona*>(painter->GetLayerManager()->GetLayerByIndex(i));
            ASSERT_NE(corona, nullptr);
            p = corona->GetCoronaFields()->fields[0].Pos()->GetValue();
        });
        return QPointF(p.x, p.y);
    };
    ASSERT_EQ(field(), QPointF(500, 400));

    const struct {
        bool scale;
        int width, height;
        QPointF expected;
    } cases[] = {
        {true, 1000, 750, QPointF(250, 200)},   // halved with the canvas
        {false, 2000, 1500, QPointF(750, 575)}, // moved by half the growth, kept in size
    };
    DialogResizeArtwork* dialog = w.window.GetResizeArtworkDialog();
    auto* scaleFields = dialog->findChild<QCheckBox*>("checkboxScaleMagnets");
    ASSERT_NE(scaleFields, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        bool seen = false;
        when_modal(
            &w.window,
            [&](QWidget*) {
                if (scaleFields->isChecked() != c.scale)
                    QTest::mouseClick(scaleFields, Qt::LeftButton, Qt::NoModifier,
                                      QPoint(6, scaleFields->height() / 2));
                EXPECT_EQ(scaleFields->isChecked(), c.scale);
                dialog->SetValues(float(c.width), float(c.height), dialog->GetUnits(), 0);
                dialog->accept();
            },
            &seen, dialog);
        choose_id(w.window, "&File", "menuFile_scene_settings");
        ASSERT_TRUE(seen);
        ASSERT_TRUE(wait_until(
            [&] {
                Canvas* canvas = w.painter->GetCanvas();
                return canvas && canvas->GetWidth() == c.width && canvas->GetHeight() == c.height;
            },
            60000));
        ASSERT_TRUE(wait_passes(w.painter, 2));
        EXPECT_EQ(field(), c.expected);
    }
}
