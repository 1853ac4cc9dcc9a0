// A new user's way through vector strokes, in the real window under Xvfb with real X pointer events
// (xdotool): add a vector layer, draw three strokes with the Vorle brush, pick one with Ctrl+click, drag
// one of its nodes, undo and redo the drag, save, reopen, find the strokes still editable, and export
// them as SVG.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/tool.h"
#include "model/vector/layer_editable.h"
#include "painter/auto_saver.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/stroke_box_editor.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/dialogs/dialog_export_svg.h"
#include "qt/dialogs/dialog_polygon_filler.h"
#include "qt/panels/panel_controls.h"
#include "qt/widgets/help_hint_widget.h"
#include "support/message_recorder.h"
#include "support/picture_compare.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// xdotool is started with posix_spawn rather than QProcess's fork: a fork copies the page tables of this
// process, well over a gigabyte under AddressSanitizer, and the drags here start it hundreds of times.
bool vector_xdotool(const QStringList& args)
{
    std::vector<std::string> strings{"xdotool"};
    for (const QString& a : args)
        strings.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return false;
        if (clock.elapsed() > 20000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lets the window take the X events in: a few turns of the event loop.
void vector_settle(int ms = 60)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The mouse events the program has taken in from the display, counted as they reach it: xdotool's events
// come through the X server, and a step waits until the program has them rather than for a fixed time.
struct VectorInputSeen : QObject {
    int presses = 0, releases = 0, moves = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        presses += e->type() == QEvent::MouseButtonPress;
        releases += e->type() == QEvent::MouseButtonRelease;
        moves += e->type() == QEvent::MouseMove;
        return false;
    }
};

VectorInputSeen& vector_input_seen()
{
    static VectorInputSeen* seen = [] {
        auto* s = new VectorInputSeen;
        s->setParent(qApp);
        qApp->installEventFilter(s);
        return s;
    }();
    return *seen;
}

// Sends a button's xdotool command and waits until the program has taken the press or the release in.
bool vector_button(const char* command)
{
    VectorInputSeen& seen = vector_input_seen();
    const int presses = seen.presses, releases = seen.releases;
    const QString c = QString::fromLatin1(command);
    if (!vector_xdotool({c, "1"}))
        return false;
    return wait_until([&] {
        return (c == "mouseup" || seen.presses > presses) && (c == "mousedown" || seen.releases > releases);
    });
}

// Moves the pointer over a widget's point through the X server, once the widget's window is exposed where
// the program thinks it is, and waits until the program has taken the move in with that widget under the
// pointer. On a loaded display each of those can lag; none of them is a matter of a fixed time. A move the
// program never sees (its window not yet where the display put it, so the point lay outside it) is made
// again from the geometry known by then, until a minute has gone by.
bool vector_pointer_to(QWidget* widget, QPointF local)
{
    QWindow* handle = widget->window()->windowHandle();
    if (!handle || !QTest::qWaitForWindowExposed(handle, 60000) ||
        !wait_until([&] { return widget->isVisible(); }))
        return false;
    VectorInputSeen& seen = vector_input_seen();
    auto under = [&] { return widget->rect().contains(widget->mapFromGlobal(QCursor::pos())); };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        const QPoint g = widget->mapToGlobal(local.toPoint());
        const int moves = seen.moves;
        const bool moved = QCursor::pos() != g;
        if (!vector_xdotool({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y())}))
            return false;
        if (wait_until([&] { return (!moved || seen.moves > moves) && under(); }, 5000))
            return true;
    }
    return false;
}

// A drag with the left button along canvas points, through real X events; each step waits for a painter
// pass unless the painter is held.
void vector_drag(QWidget* canvas, Painter* painter, const std::vector<QPointF>& canvasPoints,
                 bool painterPasses = true)
{
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    auto view = [&](QPointF c) {
        double x = 0, y = 0;
        mapper.forward.Map(c.x(), c.y(), &x, &y);
        return QPointF(x, y);
    };
    ASSERT_TRUE(vector_pointer_to(canvas, view(canvasPoints.front())));
    ASSERT_TRUE(vector_button("mousedown"));
    for (std::size_t i = 1; i < canvasPoints.size(); ++i) {
        ASSERT_TRUE(vector_pointer_to(canvas, view(canvasPoints[i])));
        if (painterPasses) {
            ASSERT_TRUE(wait_passes(painter, 1));
        }
    }
    ASSERT_TRUE(vector_button("mouseup"));
    if (painterPasses) {
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
}

struct VectorState {
    int layerId = -1;
    ToolId::Enum selectedTool = ToolId::NONE;
    int selected = -1;
    int steps = 0;
    bool vorle = false;
    std::vector<EditorPath> strokes;
};

VectorState vector_state(MainWindow& window)
{
    VectorState s;
    in_painter(window, [&s](Painter* painter) {
        auto* layer = dynamic_cast<LayerEditable*>(painter->GetLayerManager()->GetCurrentLayer());
        s.vorle = painter->GetToolManager()->mActiveToolId == ToolId::VORLE;
        s.selectedTool = painter->GetToolManager()->mSelectedToolId;
        s.steps = painter->GetActions()->GetCurrentIndex() + 1;
        if (!layer)
            return;
        s.layerId = layer->GetId();
        s.selected = layer->GetSelectedStroke();
        s.strokes = layer->GetStrokes();
    });
    return s;
}

std::vector<QPointF> vector_wave(float y, float amplitude)
{
    std::vector<QPointF> points;
    for (int i = 0; i <= 14; ++i)
        points.emplace_back(60.0 + 24.0 * i, y + amplitude * std::sin(i * 0.55));
    return points;
}

void vector_screenshot(MainWindow& window, const char* name)
{
    vector_settle(300);
    window.grab().save(test_support::output_dir() + "/" + name);
}

// The window, shown, on a new 480 x 320 artwork that is ready to paint.
void vector_open_window(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    window.SetupNewArtwork(480, 320, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("480 x 320"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 480, 320));
}

// The layer panel's button for a vector layer, clicked with the pointer; the Vorle brush becomes the tool.
void vector_add_layer(MainWindow& window, double width = 480, double height = 320)
{
    QAbstractButton* addVector = window.findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    ASSERT_TRUE(addVector->isVisible());
    // A window just shown may take its first press as its activation: the click is repeated until the
    // layer is there.
    bool added = false;
    for (int attempt = 0; attempt < 3 && !added; ++attempt) {
        ASSERT_TRUE(
            vector_pointer_to(addVector, QPointF(addVector->width() / 2.0, addVector->height() / 2.0)));
        ASSERT_TRUE(vector_xdotool({"click", "1"}));
        added = wait_until([&]() { return vector_state(window).layerId >= 0; }, 5000);
    }
    ASSERT_TRUE(added);
    EXPECT_TRUE(wait_until([&]() { return vector_state(window).vorle; }));
    ASSERT_TRUE(ready_to_paint(window, width, height));
}

// A new user's start: the window on a new artwork, a vector layer added with the pointer, three wavy
// strokes drawn across it.
void vector_three_strokes_on_a_new_layer(MainWindow& window, QWidget* canvas, Painter* painter)
{
    ASSERT_NO_FATAL_FAILURE(vector_open_window(window));
    ASSERT_NO_FATAL_FAILURE(vector_add_layer(window));
    const float rows[3] = {80.0f, 160.0f, 240.0f};
    for (float y : rows)
        vector_drag(canvas, painter, vector_wave(y, 25.0f));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes.size() == 3; }))
        << vector_state(window).strokes.size();
}

// Saved as path and opened again (declining to save the open artwork), until the view stays put.
void vector_save_and_reopen(MainWindow& window, Painter* painter, const QString& path)
{
    ASSERT_NO_FATAL_FAILURE(main_window_test::save_and_open_again(window, path, [&]() {
        const VectorState s = vector_state(window);
        return s.steps == 0 && s.strokes.size() == 3;
    }));
    ASSERT_TRUE(ready_to_paint(window, 480, 320));
    // The opened artwork is fitted into the view: the picking waits until the view stays put.
    auto settled = [&] {
        const AffineTransformMapper a = painter->GetViewport()->GetMapper();
        vector_settle(400);
        const AffineTransformMapper b = painter->GetViewport()->GetMapper();
        return a.forward.dx == b.forward.dx && a.forward.dy == b.forward.dy && a.scale_x == b.scale_x;
    };
    ASSERT_TRUE(wait_until(settled));
}

// Ctrl+Z back to before, then Ctrl+Shift+Z on to after, for stroke i; a screenshot of the undone state.
void vector_undo_redo(MainWindow& window, std::size_t i, const EditorPath& before, const EditorPath& after,
                      const char* shot)
{
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[i] == before; }));
    vector_screenshot(window, shot);
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+shift+z"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[i] == after; }));
}

// Chooses a mode of Layer > Path Editor (the menu entry's action).
void vector_choose_mode(MainWindow& window, const char* id)
{
    QAction* chosen = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->property("id").toString() == QLatin1String(id))
            chosen = action;
    ASSERT_NE(chosen, nullptr) << id;
    chosen->trigger();
    EXPECT_TRUE(chosen->isChecked());
}

QPointF vector_view(Painter* painter, float x, float y)
{
    double vx = 0, vy = 0;
    painter->GetViewport()->GetMapper().forward.Map(x, y, &vx, &vy);
    return QPointF(vx, vy);
}

// A real click at a canvas position.
void vector_click(QWidget* canvas, Painter* painter, float x, float y)
{
    ASSERT_TRUE(vector_pointer_to(canvas, vector_view(painter, x, y)));
    ASSERT_TRUE(vector_button("click"));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
}

// The middle inner point of a stroke (not an end), preferring a plain one.
int vector_inner_point(const EditorPath& stroke)
{
    const int n = stroke.GetPointCount();
    for (int d = 0; d < n / 2; ++d)
        for (int i : {n / 2 - d, n / 2 + d})
            if (i > 0 && i < n - 1 && !stroke.GetPoints()[std::size_t(i)].isSnap)
                return i;
    return n > 2 ? n / 2 : -1;
}

// Layer > Path Editor > Edit Points, then a click on the middle stroke's curve, a third along it, picks
// that stroke.
void vector_pick_middle_stroke(MainWindow& window, QWidget* canvas, Painter* painter,
                               const EditorPath& middle)
{
    vector_choose_mode(window, "menuLayers_path_edit");
    const Coord2d<float> onCurve = middle.GetCurve()[middle.GetCurve().size() / 3];
    vector_click(canvas, painter, onCurve.x, onCurve.y);
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).selected == 1; }))
        << vector_state(window).selected;
}

} // namespace

TEST(MainWindowVector, DrawEditUndoSaveAndReopenVectorStrokes)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(vector_three_strokes_on_a_new_layer(window, canvas, painter));
    const VectorState drawn = vector_state(window);
    EXPECT_EQ(drawn.steps, 4); // the new layer and three strokes
    for (const EditorPath& s : drawn.strokes)
        EXPECT_GE(s.GetPointCount(), 8);
    vector_screenshot(window, "vector_1_three_strokes.png");

    // Ctrl+click on the middle stroke picks it.
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    double vx = 0, vy = 0;
    const PathPoint& onMiddle = drawn.strokes[1].GetPoints()[drawn.strokes[1].GetPointCount() / 3];
    mapper.forward.Map(onMiddle.x, onMiddle.y, &vx, &vy);
    ASSERT_TRUE(vector_pointer_to(canvas, QPointF(vx, vy)));
    ASSERT_TRUE(vector_xdotool({"keydown", "ctrl"}));
    ASSERT_TRUE(vector_xdotool({"click", "1"}));
    ASSERT_TRUE(vector_xdotool({"keyup", "ctrl"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).selected == 1; }))
        << vector_state(window).selected;
    vector_screenshot(window, "vector_2_selected.png");

    // Drag an inner node of it 40 canvas pixels down.
    const EditorPath before = drawn.strokes[1];
    int node = -1;
    for (int i = before.GetPointCount() / 3; i < before.GetPointCount() - 1 && node < 0; ++i)
        if (before.GetPoints()[i].isSnap)
            node = i;
    ASSERT_GE(node, 0) << "no inner node";
    const QPointF from(before.GetPoints()[node].x, before.GetPoints()[node].y);
    vector_drag(canvas, painter, {from, from + QPointF(0, 10), from + QPointF(0, 25), from + QPointF(0, 40)});
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).steps == drawn.steps + 1; }));
    const VectorState edited = vector_state(window);
    ASSERT_EQ(edited.strokes.size(), 3u);
    EXPECT_NEAR(edited.strokes[1].GetPoints()[node].y, from.y() + 40.0, 1.5);
    EXPECT_NEAR(edited.strokes[1].GetPoints()[node].x, from.x(), 1.5);
    EXPECT_EQ(edited.strokes[0], drawn.strokes[0]);
    EXPECT_EQ(edited.strokes[2], drawn.strokes[2]);
    vector_screenshot(window, "vector_3_node_dragged.png");

    // Undo and redo with the keys.
    ASSERT_NO_FATAL_FAILURE(vector_undo_redo(window, 1, before, edited.strokes[1], "vector_4_undone.png"));

    // Saved as .tav and opened again: the same strokes, still editable.
    QTemporaryDir dir;
    const VectorState kept = vector_state(window);
    ASSERT_NO_FATAL_FAILURE(vector_save_and_reopen(window, painter, dir.filePath("vector.tav")));
    const VectorState reopened = vector_state(window);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(reopened.strokes[i], kept.strokes[i]) << i;
    // The brush and the tool panel agree on the Vorle brush.
    auto* controls = window.findChild<PanelControls*>();
    ASSERT_NE(controls, nullptr);
    auto vorleEverywhere = [&]() {
        const VectorState s = vector_state(window);
        return s.vorle && s.selectedTool == ToolId::VORLE && controls->GetCurrentToolId() == ToolId::VORLE;
    };
    EXPECT_TRUE(wait_until(vorleEverywhere))
        << vector_state(window).vorle << " " << int(vector_state(window).selectedTool) << " "
        << int(controls->GetCurrentToolId());
    // Editable after reopening: Ctrl+click picks the last stroke again.
    const PathPoint& onLast = reopened.strokes[2].GetPoints()[reopened.strokes[2].GetPointCount() / 2];
    bool picked = false;
    for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
        const AffineTransformMapper again = painter->GetViewport()->GetMapper();
        again.forward.Map(onLast.x, onLast.y, &vx, &vy);
        // On a loaded machine the opened artwork's fit can land after the view seemed settled: a point
        // of the old view may lie off the window, where the program sees no move. Map it again.
        if (!vector_pointer_to(canvas, QPointF(vx, vy)))
            continue;
        ASSERT_TRUE(vector_xdotool({"keydown", "ctrl"}));
        ASSERT_TRUE(vector_xdotool({"click", "1"}));
        ASSERT_TRUE(vector_xdotool({"keyup", "ctrl"}));
        picked = wait_until([&]() { return vector_state(window).selected == 2; }, 4000);
    }
    EXPECT_TRUE(picked) << vector_state(window).selected;
    vector_screenshot(window, "vector_5_reopened.png");

    // File > Export SVG through its two dialogs: an outside renderer draws what the vector layer holds.
    QAction* exportSvg = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == "Export &SVG...")
            exportSvg = action;
    ASSERT_NE(exportSvg, nullptr);
    exportSvg->trigger();
    auto* options = window.findChild<DialogExportSvg*>();
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(wait_until([&] { return options->isVisible(); }));
    vector_screenshot(window, "vector_5a_export_options.png");
    // A click on a question mark opens its hint beside it; a click elsewhere in the dialog closes it.
    auto* hint = options->findChild<HelpHintWidget*>("hintSurfaceShape");
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->GetPopup()->isVisible());
    QTest::mouseClick(hint, Qt::LeftButton, Qt::NoModifier, hint->rect().center());
    ASSERT_TRUE(wait_until([&] { return hint->GetPopup()->isVisible(); }));
    EXPECT_EQ(hint->GetPopup()->pos(), hint->mapToGlobal(QPoint(hint->width(), hint->height() / 2)));
    EXPECT_TRUE(hint->GetPopup()->text().contains("<tt>Square</tt>"));
    hint->GetPopup()->grab().save(test_support::output_dir() + "/vector_5b_export_hint.png");
    auto* label = options->findChild<QWidget*>("label_5");
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    EXPECT_TRUE(wait_until([&] { return !hint->GetPopup()->isVisible(); }));
    options->accept();
    QFileDialog* files = nullptr;
    ASSERT_TRUE(wait_until([&] {
        files = window.findChild<QFileDialog*>("fileDialogExportSvg");
        return files && files->isVisible();
    }));
    const QString svg = dir.filePath("strokes.svg");
    files->selectFile(svg);
    // Accept as its button does (the slot is protected).
    QMetaObject::invokeMethod(files, "accept");
    ASSERT_TRUE(wait_until([&] { return QFileInfo(svg).size() > 0; }));
    int w = 0, h = 0;
    std::vector<unsigned char> layerPixels;
    in_painter(window, [&](Painter* p) {
        auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        const Image* image = layer->GetImage();
        w = image->GetWidth();
        h = image->GetHeight();
        layerPixels.assign(image->GetPixels(), image->GetPixels() + std::size_t(w) * std::size_t(h) * 4);
    });
    ASSERT_EQ(w, 480);
    int code = 0;
    const QString parsed =
        test_support::run_program("python3",
                                  {"-c",
                                   "import sys, xml.dom.minidom as m\n"
                                   "d = m.parse(sys.argv[1]).documentElement\n"
                                   "print(d.getAttribute('width'), d.getAttribute('height'), "
                                   "d.getElementsByTagName('desc')[0].firstChild.data,\n"
                                   "      len(d.getElementsByTagName('path')) > 0)",
                                   svg},
                                  &code);
    ASSERT_EQ(code, 0) << parsed.toStdString();
    EXPECT_EQ(parsed.trimmed(), QString("%1 %2 Tavrine True").arg(w).arg(h));
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (!rsvg.isEmpty()) {
        const QString png = dir.filePath("strokes.png");
        const QString out = test_support::run_program(rsvg, {"-o", png, svg}, &code);
        ASSERT_EQ(code, 0) << out.toStdString();
        const QImage rendered = test_support::over_white(QImage(png).convertToFormat(QImage::Format_ARGB32));
        const QImage ours = test_support::over_white(
            QImage(layerPixels.data(), w, h, w * 4, QImage::Format_ARGB32_Premultiplied).copy());
        ASSERT_EQ(rendered.size(), ours.size());
        rendered.save(test_support::output_dir() + "/vector_5b_exported_svg.png");
        // The brush's capture of its strokes against the layer's 2x2 splats: edges about a pixel apart and
        // seams between translucent cells. Quiet runs measured a mean of 2.4 to 2.9 of 255, one of twenty
        // beside twelve other window tests 3.6 (the strokes' events come at the painter's pace); 5 leaves
        // room for that, far below the 30 of a wrong export.
        const test_support::PictureDifference d = test_support::picture_difference(rendered, ours, 64);
        EXPECT_LT(d.mean, 5.0);
        EXPECT_LT(d.beyond, w * h * 3 / 100);
    }

    // Layer > HiRes Render: the layer is rendered supersampled and its thumbnail gets the HiRes marker in
    // the top-right corner (an amber dot).
    QAction* hires = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == "&HiRes Render")
            hires = action;
    ASSERT_NE(hires, nullptr);
    hires->trigger();
    // It asks for the polygon detail first.
    auto* detail = window.findChild<DialogPolygonFiller*>();
    ASSERT_NE(detail, nullptr);
    // The command reads the layer in the painter thread first.
    ASSERT_TRUE(wait_until([&] { return detail->isVisible(); }));
    detail->accept();
    auto marked = [&]() {
        bool ok = false;
        in_painter(window, [&ok](Painter* painter) {
            auto* layer = dynamic_cast<LayerEditable*>(painter->GetLayerManager()->GetCurrentLayer());
            const Image* thumb = layer ? layer->GetThumbnail() : nullptr;
            if (!layer || !layer->IsHiRes() || !thumb || thumb->GetWidth() < 8 || thumb->GetHeight() < 8)
                return;
            const unsigned char* c =
                thumb->GetPixels() + (std::size_t(3) * thumb->GetWidth() + thumb->GetWidth() - 4) * 4;
            ok = c[1] == 196 && c[3] == 255 && std::max(c[0], c[2]) == 255 && std::min(c[0], c[2]) == 0;
        });
        return ok;
    };
    EXPECT_TRUE(wait_until(marked));
    EXPECT_EQ(vector_state(window).strokes.size(), 3u);
    vector_screenshot(window, "vector_6_hires.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// The path editor's point modes as a new user finds them: Layer > Path Editor > Edit Points, a click
// picks a stroke, a point dragged with the pointer bends the curve, undo and redo, points removed and
// added, and after saving and reopening the strokes are still edited the same way.
TEST(MainWindowVector, PathEditorPointModesEditTheStrokesBeforeAndAfterReopening)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(vector_three_strokes_on_a_new_layer(window, canvas, painter));
    const VectorState drawn = vector_state(window);

    // Edit Points; a click on the middle stroke's curve picks it, and nothing is painted.
    const EditorPath& middle = drawn.strokes[1];
    ASSERT_NO_FATAL_FAILURE(vector_pick_middle_stroke(window, canvas, painter, middle));
    VectorPathEditor* editor = canvas->GetPathEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetMode(), VectorPathEditor::EDIT);
    EXPECT_EQ(vector_state(window).strokes.size(), 3u);
    EXPECT_EQ(vector_state(window).steps, drawn.steps);
    vector_screenshot(window, "path_modes_1_edit_picked.png");

    // Drag an inner point 30 canvas pixels down: the curve bends up to the nodes around it.
    const int point = vector_inner_point(middle);
    ASSERT_GT(point, 0);
    const bool wasPlain = !middle.GetPoints()[std::size_t(point)].isSnap;
    const QPointF from(middle.GetPoints()[std::size_t(point)].x, middle.GetPoints()[std::size_t(point)].y);
    vector_drag(canvas, painter, {from, from + QPointF(0, 10), from + QPointF(0, 20), from + QPointF(0, 30)});
    // A plain point first becomes a node (its own step), then the move.
    const int dragSteps = wasPlain ? 2 : 1;
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).steps == drawn.steps + dragSteps; }))
        << vector_state(window).steps;
    const VectorState dragged = vector_state(window);
    const PathPoint& moved = dragged.strokes[1].GetPoints()[std::size_t(point)];
    EXPECT_NEAR(moved.y, from.y() + 30.0, 1.5);
    EXPECT_NEAR(moved.x, from.x(), 1.5);
    EXPECT_TRUE(moved.isSnap);
    EXPECT_EQ(dragged.strokes[0], drawn.strokes[0]);
    EXPECT_EQ(dragged.strokes[2], drawn.strokes[2]);
    vector_screenshot(window, "path_modes_2_point_dragged.png");

    // Undo the move, redo it, with the keys.
    ASSERT_NO_FATAL_FAILURE(
        vector_undo_redo(window, 1, middle, dragged.strokes[1], "path_modes_3_undone.png"));

    // Add or Remove Points: a click on a point removes it, a click on the curve adds one.
    vector_choose_mode(window, "menuLayers_path_add_remove");
    const int count = dragged.strokes[1].GetPointCount();
    vector_click(canvas, painter, moved.x, moved.y);
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[1].GetPointCount() == count - 1; }));
    vector_screenshot(window, "path_modes_4_point_removed.png");
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[1] == dragged.strokes[1]; }));
    // A whole pixel on the curve, where the editor's on-curve test holds.
    const EditorPath& edited = dragged.strokes[1];
    QPointF insertAt(-1, -1);
    for (std::size_t s = 1; s + 1 < edited.GetCurve().size() && insertAt.x() < 0; ++s) {
        const QPointF v = vector_view(painter, edited.GetCurve()[s].x, edited.GetCurve()[s].y);
        const QPointF pixel(std::round(v.x()), std::round(v.y()));
        if (editor->FindCurveSampleUnder(pixel, edited.GetCurve()) >= 0 &&
            editor->FindNearestControlPoint(pixel, VectorPathEditor::kPointRadius, false,
                                            edited.GetPoints()) < 0)
            insertAt = pixel;
    }
    ASSERT_GE(insertAt.x(), 0.0);
    ASSERT_TRUE(vector_pointer_to(canvas, insertAt));
    ASSERT_TRUE(vector_xdotool({"click", "1"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[1].GetPointCount() == count + 1; }));
    vector_screenshot(window, "path_modes_5_point_added.png");

    // Transform Stroke: a drag inside the picked stroke's frame moves the whole stroke; undo and redo.
    vector_choose_mode(window, "menuLayers_path_transform");
    const EditorPath beforeMove = vector_state(window).strokes[1];
    const BoundingBox<float> box = beforeMove.GetPaintedBox();
    const QPointF centre((box.x0 + box.x1) / 2.0, (box.y0 + box.y1) / 2.0);
    vector_drag(canvas, painter, {centre, centre + QPointF(8, 5), centre + QPointF(15, 10)});
    auto movedBy = [&](const EditorPath& s, double dx, double dy) {
        for (int i = 0; i < s.GetPointCount(); ++i)
            if (std::abs(s.GetPoints()[i].x - (beforeMove.GetPoints()[i].x + dx)) > 1.5 ||
                std::abs(s.GetPoints()[i].y - (beforeMove.GetPoints()[i].y + dy)) > 1.5)
                return false;
        return s.GetPointCount() == beforeMove.GetPointCount();
    };
    ASSERT_TRUE(wait_until([&]() { return movedBy(vector_state(window).strokes[1], 15, 10); }));
    vector_screenshot(window, "path_modes_5a_stroke_moved.png");
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[1] == beforeMove; }));
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+shift+z"}));
    ASSERT_TRUE(wait_until([&]() { return movedBy(vector_state(window).strokes[1], 15, 10); }));
    const VectorState edits = vector_state(window);

    // Saved and opened again: the same strokes, and Edit Points still bends them.
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(vector_save_and_reopen(window, painter, dir.filePath("points.tav")));
    const VectorState reopened = vector_state(window);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(reopened.strokes[i], edits.strokes[i]) << i;
    vector_choose_mode(window, "menuLayers_path_edit");
    const EditorPath& last = reopened.strokes[2];
    const Coord2d<float> onLast = last.GetCurve()[last.GetCurve().size() / 3];
    // A click before the reopened layer reaches the editor picks nothing; the user clicks again.
    bool picked = false;
    for (int attempt = 0; attempt < 5 && !picked; ++attempt) {
        vector_click(canvas, painter, onLast.x, onLast.y);
        picked = wait_until([&]() { return vector_state(window).selected == 2; }, 3000);
    }
    ASSERT_TRUE(picked) << vector_state(window).selected;
    const int lastPoint = vector_inner_point(last);
    ASSERT_GT(lastPoint, 0);
    const QPointF lastFrom(last.GetPoints()[std::size_t(lastPoint)].x,
                           last.GetPoints()[std::size_t(lastPoint)].y);
    vector_drag(canvas, painter, {lastFrom, lastFrom + QPointF(0, -12), lastFrom + QPointF(0, -25)});
    ASSERT_TRUE(wait_until([&]() {
        const VectorState s = vector_state(window);
        return s.strokes.size() == 3 &&
               std::abs(s.strokes[2].GetPoints()[std::size_t(lastPoint)].y - (lastFrom.y() - 25.0)) < 1.5;
    }));
    EXPECT_EQ(vector_state(window).strokes[1], edits.strokes[1]);
    vector_screenshot(window, "path_modes_6_reopened_edited.png");
    vector_choose_mode(window, "menuLayers_path_draw");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// What an arrow key found, for a wait that did not see its nudge: the stroke's move, the steps, the tool
// chosen and the one the options show, the editor's mode and frame, and whether the editor takes keys.
std::string vector_nudge_seen(MainWindow& window, GLWidget* canvas, const EditorPath& from)
{
    const VectorState s = vector_state(window);
    std::string seen = "steps " + std::to_string(s.steps) + ", tool " +
                       Tool::GetToolName(s.selectedTool).toStdString() + " (" +
                       std::to_string(int(s.selectedTool)) + ")";
    if (s.strokes.size() > 1 && s.strokes[1].GetPointCount() > 0 && from.GetPointCount() > 0)
        seen += ", stroke 1 moved by " +
                std::to_string(s.strokes[1].GetPoints()[0].x - from.GetPoints()[0].x) + ", " +
                std::to_string(s.strokes[1].GetPoints()[0].y - from.GetPoints()[0].y);
    if (PanelControls* controls = window.GetControlsPanel())
        seen += ", options of tool " + std::to_string(int(controls->GetCurrentToolId()));
    if (VectorPathEditor* editor = canvas->GetPathEditor()) {
        StrokeBoxEditor* frame = editor->GetFrame();
        seen +=
            ", editor mode " + std::to_string(editor->GetMode()) + ", frame " +
            (frame && frame->IsBound() ? "bound to stroke " + std::to_string(frame->GetStroke()) : "unbound");
    }
    seen += canvas->PathEditorTakesInput() ? ", editor takes keys" : ", editor refuses keys";
    return seen;
}

} // namespace

// Transform Stroke: the arrow keys move the picked stroke by a canvas pixel, ten with Shift, Control or
// Alt, each press one undo step.
TEST(MainWindowVector, ArrowKeysNudgeThePickedStrokeInTheTransformMode)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    // Keys reach the main window before delivery, as the application object hands them over.
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_three_strokes_on_a_new_layer(window, canvas, painter));
    const VectorState drawn = vector_state(window);

    // Pick the middle stroke with Edit Points, then frame it.
    const EditorPath& middle = drawn.strokes[1];
    ASSERT_NO_FATAL_FAILURE(vector_pick_middle_stroke(window, canvas, painter, middle));
    vector_choose_mode(window, "menuLayers_path_transform");
    ASSERT_TRUE(vector_pointer_to(canvas, QPointF(5, 5)));

    auto movedBy = [&](const EditorPath& s, double dx, double dy) {
        if (s.GetPointCount() != middle.GetPointCount())
            return false;
        for (int i = 0; i < s.GetPointCount(); ++i)
            if (std::abs(s.GetPoints()[i].x - (middle.GetPoints()[i].x + dx)) > 0.01 ||
                std::abs(s.GetPoints()[i].y - (middle.GetPoints()[i].y + dy)) > 0.01)
                return false;
        return true;
    };
    const struct {
        const char* keys;
        double dx, dy;
    } presses[] = {{"Right", 1, 0},       {"Down", 1, 1},    {"shift+Down", 1, 11},
                   {"ctrl+Left", -9, 11}, {"alt+Up", -9, 1}, {"Left", -10, 1}};
    int steps = drawn.steps;
    for (const auto& press : presses) {
        ASSERT_TRUE(vector_xdotool({"key", press.keys}));
        ++steps;
        ASSERT_TRUE(wait_until([&]() {
            const VectorState s = vector_state(window);
            return s.steps == steps && movedBy(s.strokes[1], press.dx, press.dy);
        })) << press.keys
            << " (wanted steps " << steps << ", moved by " << press.dx << ", " << press.dy
            << "): " << vector_nudge_seen(window, canvas, middle);
        EXPECT_EQ(vector_state(window).strokes[0], drawn.strokes[0]) << press.keys;
    }
    vector_screenshot(window, "vector_arrow_nudged.png");
    // The last press is undone alone.
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(wait_until([&]() { return movedBy(vector_state(window).strokes[1], -9, 1); }));
    vector_choose_mode(window, "menuLayers_path_draw");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// The box of the first count particles of a stroke's strings.
BoundingBox<float> vector_strings_box(const EditorPath& stroke)
{
    BoundingBox<float> box;
    const StringVec& s = stroke.GetStrings();
    for (int i = 0; i < s.mCount; ++i)
        box.Add(s.mX[i], s.mY[i]);
    return box;
}

std::vector<unsigned char> vector_layer_pixels(MainWindow& window)
{
    std::vector<unsigned char> pixels;
    in_painter(window, [&pixels](Painter* painter) {
        auto* layer = dynamic_cast<LayerEditable*>(painter->GetLayerManager()->GetCurrentLayer());
        if (layer && layer->GetImage() && layer->GetImage()->GetPixels())
            pixels.assign(layer->GetImage()->GetPixels(),
                          layer->GetImage()->GetPixels() + layer->GetImage()->GetByteCount());
    });
    return pixels;
}

} // namespace

// Transform Stroke Strings: the picked stroke's particle strings get a frame of their own; a drag inside
// it moves them, a corner drag scales and turns them, an arrow key nudges them. The stroke's points stay,
// it is painted again from the changed strings, and each gesture is one undo step.
TEST(MainWindowVector, StringsFrameMovesScalesAndTurnsTheStringsAStrokeStartsFrom)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_three_strokes_on_a_new_layer(window, canvas, painter));
    VectorPathEditor* editor = canvas->GetPathEditor();
    ASSERT_NE(editor, nullptr);
    const VectorState drawn = vector_state(window);
    ASSERT_TRUE(drawn.strokes[1].HasStrings());

    const EditorPath& middle = drawn.strokes[1];
    ASSERT_NO_FATAL_FAILURE(vector_pick_middle_stroke(window, canvas, painter, middle));
    vector_choose_mode(window, "menuLayers_path_transform_strings");
    ASSERT_NE(editor->GetStringsFrame(), nullptr);
    ASSERT_TRUE(editor->GetStringsFrame()->IsBound());
    ASSERT_EQ(editor->GetStringsFrame()->GetStroke(), 1);

    // A stroke drawn here starts its strings gathered on its first point: the frame still has room to
    // take hold of, and a drag from its middle moves them.
    const BoundingBox<float> gathered = vector_strings_box(middle);
    const QPointF start((gathered.x0 + gathered.x1) / 2.0, (gathered.y0 + gathered.y1) / 2.0);
    const std::vector<unsigned char> pixelsBefore = vector_layer_pixels(window);
    auto stringsMovedBy = [&](const EditorPath& s, double dx, double dy) {
        const BoundingBox<float> b = vector_strings_box(s);
        return std::abs(b.x0 - (gathered.x0 + dx)) < 1.5 && std::abs(b.y0 - (gathered.y0 + dy)) < 1.5 &&
               std::abs(b.x1 - (gathered.x1 + dx)) < 1.5 && std::abs(b.y1 - (gathered.y1 + dy)) < 1.5;
    };
    auto samePoints = [&](const EditorPath& s) {
        if (s.GetPointCount() != middle.GetPointCount())
            return false;
        for (int i = 0; i < s.GetPointCount(); ++i)
            if (s.GetPoints()[i].x != middle.GetPoints()[i].x ||
                s.GetPoints()[i].y != middle.GetPoints()[i].y)
                return false;
        return true;
    };
    vector_drag(canvas, painter, {start, start + QPointF(10, 6), start + QPointF(20, 12)});
    ASSERT_TRUE(wait_until([&]() {
        const VectorState s = vector_state(window);
        return s.steps == drawn.steps + 1 && stringsMovedBy(s.strokes[1], 20, 12);
    })) << vector_state(window).steps;
    EXPECT_TRUE(samePoints(vector_state(window).strokes[1]));
    EXPECT_EQ(vector_state(window).strokes[0], drawn.strokes[0]);
    // The stroke sets off from its moved strings: its pixels change.
    ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) != pixelsBefore; }));
    vector_screenshot(window, "vector_strings_moved.png");
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[1] == middle; }));
    ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == pixelsBefore; }));
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+shift+z"}));
    ASSERT_TRUE(wait_until([&]() { return stringsMovedBy(vector_state(window).strokes[1], 20, 12); }));

    // The arrow keys nudge the strings, ten pixels with Shift.
    ASSERT_TRUE(vector_pointer_to(canvas, QPointF(5, 5)));
    ASSERT_TRUE(vector_xdotool({"key", "shift+Right"}));
    ASSERT_TRUE(wait_until([&]() {
        const VectorState s = vector_state(window);
        return s.steps == drawn.steps + 2 && stringsMovedBy(s.strokes[1], 30, 12);
    }));

    // Strings spread along a line, as a file of the other program keeps them: a corner drag away from
    // the middle doubles them, one around the middle turns them upright.
    in_painter(window, [](Painter* p) {
        auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
        EditorPath stroke;
        ASSERT_TRUE(layer && layer->GetStroke(1, &stroke));
        StringVec spread = stroke.GetStrings();
        const float x0 = spread.mX[0], y0 = spread.mY[0];
        for (int i = 0; i < spread.mCount; ++i) {
            spread.mX[i] = x0 - 20.0f + 40.0f * float(i) / float(std::max(1, spread.mCount - 1));
            spread.mY[i] = y0;
        }
        stroke.SetStrings(spread);
        layer->ReplaceStroke(1, stroke);
    });
    vector_choose_mode(window, "menuLayers_path_transform_strings");
    const VectorState spread = vector_state(window);
    const BoundingBox<float> line = vector_strings_box(spread.strokes[1]);
    ASSERT_NEAR(line.x1 - line.x0, 40.0f, 0.01f);
    const std::vector<Coord2d<float>> handles = editor->GetStringsFrame()->GetFrame().mHandles;
    ASSERT_GE(handles.size(), 5u);
    const QPointF pivot(handles[4].x, handles[4].y), corner(handles[3].x, handles[3].y);
    vector_drag(canvas, painter, {corner, pivot + (corner - pivot) * 1.5, pivot + (corner - pivot) * 2.0});
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).steps == spread.steps + 1; }));
    const EditorPath scaled = vector_state(window).strokes[1];
    const BoundingBox<float> doubled = vector_strings_box(scaled);
    EXPECT_NEAR(doubled.x1 - doubled.x0, 80.0f, 6.0f);
    EXPECT_LT(doubled.y1 - doubled.y0, 4.0f);
    EXPECT_TRUE(samePoints(scaled));

    const std::vector<Coord2d<float>> after = editor->GetStringsFrame()->GetFrame().mHandles;
    const QPointF centre(after[4].x, after[4].y), from(after[3].x, after[3].y);
    const QPointF arm = from - centre;
    std::vector<QPointF> arc;
    for (int k = 0; k <= 6; ++k) {
        const double a = k * M_PI / 12.0;
        arc.push_back(centre + QPointF(arm.x() * std::cos(a) - arm.y() * std::sin(a),
                                       arm.x() * std::sin(a) + arm.y() * std::cos(a)));
    }
    vector_drag(canvas, painter, arc);
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).steps == spread.steps + 2; }));
    const EditorPath turned = vector_state(window).strokes[1];
    const BoundingBox<float> upright = vector_strings_box(turned);
    EXPECT_LT(upright.x1 - upright.x0, 8.0f);
    EXPECT_NEAR(upright.y1 - upright.y0, doubled.x1 - doubled.x0, 4.0f);
    EXPECT_TRUE(samePoints(turned));
    vector_screenshot(window, "vector_strings_turned.png");

    // Each drag is undone alone, back to the strings before it.
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[1] == scaled; }));
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[1] == spread.strokes[1]; }));
    vector_choose_mode(window, "menuLayers_path_draw");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// Keeps the painter thread in a job until released, so that whatever the window sends meanwhile waits
// behind it. It lets go by itself after a minute, which the test reports.
class VectorPainterHold {
public:
    explicit VectorPainterHold(Painter* painter)
    {
        auto held = mHeld, release = mRelease, ended = mEnded, timedOut = mTimedOut;
        painter->ExecuteInPainterThread(
            [held, release, ended, timedOut] {
                held->store(true);
                QElapsedTimer t;
                t.start();
                while (!release->load() && t.elapsed() < 60000)
                    QThread::msleep(2);
                timedOut->store(!release->load());
                ended->store(true);
            },
            "VectorPainterHold");
    }
    ~VectorPainterHold() { mRelease->store(true); }
    // Lets go without waiting, for a caller that must not take events in.
    void LetGo() const { mRelease->store(true); }
    bool WaitHeld() const
    {
        return wait_until([&]() { return mHeld->load(); }, 60000);
    }
    // True when the test released it in time.
    bool Release() const
    {
        mRelease->store(true);
        return wait_until([&]() { return mEnded->load(); }, 60000) && !mTimedOut->load();
    }

private:
    using Flag = std::shared_ptr<std::atomic<bool>>;
    Flag mHeld = std::make_shared<std::atomic<bool>>(false);
    Flag mRelease = std::make_shared<std::atomic<bool>>(false);
    Flag mEnded = std::make_shared<std::atomic<bool>>(false);
    Flag mTimedOut = std::make_shared<std::atomic<bool>>(false);
};

bool vector_near(float a, double b)
{
    return std::abs(double(a) - b) < 1.5;
}

} // namespace

// A press that comes before the painter thread has applied the last drag (the painter is held busy
// meanwhile) starts from the stroke as that drag left it, for the stroke's frame, its strings' frame and a
// point drag: both drags reach the stroke, each is one undo step, and the first undo goes back to where
// the first drag ended.
TEST(MainWindowVector, APressBeforeThePainterCaughtUpStartsWhereTheLastDragEnded)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_three_strokes_on_a_new_layer(window, canvas, painter));
    VectorPathEditor* editor = canvas->GetPathEditor();
    ASSERT_NE(editor, nullptr);
    vector_choose_mode(window, "menuLayers_path_edit");
    {
        const EditorPath middle = vector_state(window).strokes[1];
        const Coord2d<float> onCurve = middle.GetCurve()[middle.GetCurve().size() / 3];
        vector_click(canvas, painter, onCurve.x, onCurve.y);
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).selected == 1; }));
    }

    enum Grip { FRAME, STRINGS, LAST_POINT };
    const struct {
        const char* mode;
        Grip grip;
    } cases[] = {{"menuLayers_path_transform", FRAME},
                 {"menuLayers_path_transform_strings", STRINGS},
                 {"menuLayers_path_edit", LAST_POINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        vector_choose_mode(window, c.mode);
        const VectorState before = vector_state(window);
        const EditorPath original = before.strokes[1];
        ASSERT_TRUE(original.HasStrings());
        const int last = original.GetPointCount() - 1;
        QPointF grip;
        if (c.grip == LAST_POINT) {
            grip = QPointF(original.GetPoints()[last].x, original.GetPoints()[last].y);
        } else {
            StrokeBoxEditor* frame = c.grip == FRAME ? editor->GetFrame() : editor->GetStringsFrame();
            ASSERT_TRUE(frame && frame->IsBound() && frame->GetStroke() == 1);
            ASSERT_GE(frame->GetFrame().mHandles.size(), 5u);
            grip = QPointF(frame->GetFrame().mHandles[4].x, frame->GetFrame().mHandles[4].y);
        }
        // What each kind of drag moves by d, and only that.
        const BoundingBox<float> strings = vector_strings_box(original);
        auto movedBy = [&](const EditorPath& s, QPointF d) {
            if (s.GetPointCount() != original.GetPointCount())
                return false;
            const auto& p = s.GetPoints();
            const auto& o = original.GetPoints();
            if (c.grip == LAST_POINT)
                return vector_near(p[last].x, o[last].x + d.x()) &&
                       vector_near(p[last].y, o[last].y + d.y()) && p[0].x == o[0].x && p[0].y == o[0].y;
            if (c.grip == FRAME) {
                for (int i = 0; i <= last; ++i)
                    if (!vector_near(p[i].x, o[i].x + d.x()) || !vector_near(p[i].y, o[i].y + d.y()))
                        return false;
                return true;
            }
            const BoundingBox<float> b = vector_strings_box(s);
            return vector_near(b.x0, strings.x0 + d.x()) && vector_near(b.y0, strings.y0 + d.y()) &&
                   vector_near(b.x1, strings.x1 + d.x()) && vector_near(b.y1, strings.y1 + d.y()) &&
                   p[last].x == o[last].x && p[last].y == o[last].y;
        };

        const QPointF d1(20, 12), d2(12, -8);
        {
            VectorPainterHold hold(painter);
            ASSERT_TRUE(hold.WaitHeld());
            ASSERT_NO_FATAL_FAILURE(vector_drag(canvas, painter, {grip, grip + d1 / 2, grip + d1}, false));
            // The second press lands where the user sees the first drag's end, before the painter has it.
            ASSERT_NO_FATAL_FAILURE(
                vector_drag(canvas, painter, {grip + d1, grip + d1 + d2 / 2, grip + d1 + d2}, false));
            ASSERT_TRUE(hold.Release()) << "the painter let go before both drags were made";
        }
        VectorState after;
        ASSERT_TRUE(wait_until([&]() {
            after = vector_state(window);
            return after.steps == before.steps + 2 && movedBy(after.strokes[1], d1 + d2);
        })) << "steps "
            << after.steps - before.steps << ", moved by d1 alone " << movedBy(after.strokes[1], d1)
            << ", by d2 alone " << movedBy(after.strokes[1], d2) << "; first point moved by "
            << after.strokes[1].GetPoints()[0].x - original.GetPoints()[0].x << ", "
            << after.strokes[1].GetPoints()[0].y - original.GetPoints()[0].y << ", last by "
            << after.strokes[1].GetPoints()[last].x - original.GetPoints()[last].x << ", "
            << after.strokes[1].GetPoints()[last].y - original.GetPoints()[last].y;
        EXPECT_EQ(after.strokes[0], before.strokes[0]);
        ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(wait_until([&]() { return movedBy(vector_state(window).strokes[1], d1); }));
        ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[1] == original; }));
    }
    vector_choose_mode(window, "menuLayers_path_draw");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// Shift held lends the Blow tool until its release, and the tool options follow each choice in the window.
// A release that reaches the painter while the options are still being arranged for the Blow tool (the
// painter is held until that moment) still gives back the transform tool Transform Stroke chose: its options
// show, and the next arrow key nudges the picked stroke.
TEST(MainWindowVector, TheToolAHoldKeyLentComesBackWhileTheOptionsFollowIt)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_three_strokes_on_a_new_layer(window, canvas, painter));
    const VectorState drawn = vector_state(window);
    const EditorPath& middle = drawn.strokes[1];
    ASSERT_NO_FATAL_FAILURE(vector_pick_middle_stroke(window, canvas, painter, middle));
    vector_choose_mode(window, "menuLayers_path_transform");
    ASSERT_TRUE(vector_pointer_to(canvas, QPointF(5, 5)));
    PanelControls* controls = window.GetControlsPanel();
    ASSERT_NE(controls, nullptr);
    ASSERT_TRUE(wait_until([&]() { return controls->GetCurrentToolId() == ToolId::TRANSFORM; }));

    // Sees the Shift key come in, and runs a step once while the options are arranged for the Blow tool.
    struct ShiftAndOptions : QObject {
        PanelControls* controls = nullptr;
        int presses = 0, releases = 0;
        std::function<void()> whileArranging;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
                auto* key = static_cast<QKeyEvent*>(e);
                if (key->key() == Qt::Key_Shift && !key->isAutoRepeat())
                    ++(e->type() == QEvent::KeyPress ? presses : releases);
            }
            if (whileArranging && controls->GetCurrentToolId() == ToolId::AQUARELLE_BLOW) {
                const std::function<void()> step = std::move(whileArranging);
                whileArranging = nullptr;
                step();
            }
            return false;
        }
    } seen;
    seen.controls = controls;
    // After the key router: filters installed later see the events first.
    qApp->installEventFilter(&seen);

    bool arranged = false, restoredMeanwhile = false;
    {
        // The press's choice waits behind one hold, the release's behind a second.
        VectorPainterHold first(painter);
        ASSERT_TRUE(first.WaitHeld());
        ASSERT_TRUE(vector_xdotool({"keydown", "shift"}));
        ASSERT_TRUE(wait_until([&]() { return seen.presses >= 1; })) << "Shift presses seen " << seen.presses;
        VectorPainterHold second(painter);
        ASSERT_TRUE(vector_xdotool({"keyup", "shift"}));
        ASSERT_TRUE(wait_until([&]() { return seen.releases >= 1; }))
            << "Shift releases seen " << seen.releases;
        auto restored = std::make_shared<std::atomic<bool>>(false);
        painter->ExecuteInPainterThread([restored] { restored->store(true); }, "restored");
        // The painter takes the release while the window arranges the Blow tool's options: the window
        // waits here, taking no events, until the painter has it.
        seen.whileArranging = [&]() {
            arranged = true;
            second.LetGo();
            QElapsedTimer t;
            t.start();
            while (!restored->load() && t.elapsed() < 30000)
                QThread::msleep(1);
            restoredMeanwhile = restored->load();
        };
        ASSERT_TRUE(first.Release()) << "the painter let go of the Shift press by itself";
        ASSERT_TRUE(wait_until([&]() { return arranged; }))
            << "the options were not arranged for the Blow tool: "
            << vector_nudge_seen(window, canvas, middle);
        ASSERT_TRUE(restoredMeanwhile)
            << "the painter did not take the release while the options were arranged";
    }
    qApp->removeEventFilter(&seen);

    // The transform tool is back, its options show, and an arrow key nudges the stroke again.
    ASSERT_TRUE(wait_until([&]() {
        return vector_state(window).selectedTool == ToolId::TRANSFORM &&
               controls->GetCurrentToolId() == ToolId::TRANSFORM;
    })) << vector_nudge_seen(window, canvas, middle);
    QWidget* options = controls->GetFrame(ToolId::TRANSFORM);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(wait_until([&]() { return options->isVisible(); }));
    ASSERT_TRUE(vector_xdotool({"key", "Left"}));
    ASSERT_TRUE(wait_until([&]() {
        const VectorState s = vector_state(window);
        return s.steps == drawn.steps + 1 && s.strokes.size() == 3 &&
               s.strokes[1].GetPointCount() == middle.GetPointCount() &&
               std::abs(s.strokes[1].GetPoints()[0].x - (middle.GetPoints()[0].x - 1.0f)) < 0.01f &&
               s.strokes[1].GetPoints()[0].y == middle.GetPoints()[0].y;
    })) << "Left (wanted steps "
        << drawn.steps + 1 << ", moved by -1, 0): " << vector_nudge_seen(window, canvas, middle);
    vector_choose_mode(window, "menuLayers_path_draw");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

struct VectorCoverage {
    int painted = 0;
    // Painted rows of one column, from the first to the last.
    int columnExtent = 0;
};

VectorCoverage vector_coverage(const std::vector<unsigned char>& pixels, int width, int column)
{
    VectorCoverage c;
    int first = -1, last = -1;
    const int height = width > 0 ? int(pixels.size() / 4) / width : 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (pixels[std::size_t(4 * (y * width + x) + 3)] < 8)
                continue;
            ++c.painted;
            if (x == column) {
                first = first < 0 ? y : first;
                last = y;
            }
        }
    c.columnExtent = first < 0 ? 0 : last - first + 1;
    return c;
}

// The window on a new artwork with a vector layer and one short wavy stroke across its middle, picked.
void vector_one_picked_stroke(MainWindow& window, QWidget* canvas, Painter* painter)
{
    ASSERT_NO_FATAL_FAILURE(vector_open_window(window));
    ASSERT_NO_FATAL_FAILURE(vector_add_layer(window));
    std::vector<QPointF> wave;
    for (int i = 0; i <= 6; ++i)
        wave.emplace_back(190.0 + 17.0 * i, 160.0 + 8.0 * std::sin(i * 0.9));
    vector_drag(canvas, painter, wave);
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes.size() == 1; }));
    if (vector_state(window).selected != 0) {
        // Picked as a user would, with Ctrl+click on it.
        const EditorPath stroke = vector_state(window).strokes[0];
        const Coord2d<float> onCurve = stroke.GetCurve()[stroke.GetCurve().size() / 3];
        ASSERT_TRUE(vector_pointer_to(canvas, vector_view(painter, onCurve.x, onCurve.y)));
        ASSERT_TRUE(vector_xdotool({"keydown", "ctrl"}));
        ASSERT_TRUE(vector_xdotool({"click", "1"}));
        ASSERT_TRUE(vector_xdotool({"keyup", "ctrl"}));
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).selected == 0; }));
    }
}

} // namespace

// Layer > Path Editor > Transform Stroke: a corner of the stroke's frame dragged to twice its distance
// from the middle doubles the stroke, and it repaints with its bundle twice as wide, not only twice as
// long: four times the painted area, twice the thickness across its middle.
TEST(MainWindowVector, TransformStrokeScaledByTwoRepaintsABundleTwiceAsWide)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_one_picked_stroke(window, canvas, painter));
    vector_choose_mode(window, "menuLayers_path_transform");
    const VectorState drawn = vector_state(window);
    const EditorPath original = drawn.strokes[0];
    VectorPathEditor* editor = canvas->GetPathEditor();
    ASSERT_TRUE(editor && editor->GetFrame() && editor->GetFrame()->IsBound());
    const std::vector<Coord2d<float>> handles = editor->GetFrame()->GetFrame().mHandles;
    ASSERT_GE(handles.size(), 5u);
    const QPointF pivot(handles[4].x, handles[4].y), corner(handles[3].x, handles[3].y);
    const std::vector<unsigned char> before = vector_layer_pixels(window);
    const int column = int(std::lround(pivot.x()));
    const VectorCoverage was = vector_coverage(before, 480, column);
    ASSERT_GT(was.painted, 200);
    ASSERT_GT(was.columnExtent, 2);

    vector_drag(canvas, painter, {corner, pivot + (corner - pivot) * 1.5, pivot + (corner - pivot) * 2.0});
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).steps == drawn.steps + 1; }));
    const EditorPath scaled = vector_state(window).strokes[0];
    EXPECT_NEAR(scaled.GetSurfaceScale(), 2.0f, 0.05f);
    const float length = original.GetPoints().back().x - original.GetPoints().front().x;
    EXPECT_NEAR(scaled.GetPoints().back().x - scaled.GetPoints().front().x, 2.0f * length, 2.0f);
    VectorCoverage now;
    ASSERT_TRUE(wait_until([&]() {
        now = vector_coverage(vector_layer_pixels(window), 480, column);
        return now.painted > 3 * was.painted;
    })) << was.painted
        << " -> " << now.painted;
    vector_screenshot(window, "vector_scaled_by_two.png");
    const double area = double(now.painted) / double(was.painted);
    EXPECT_GT(area, 3.2) << was.painted << " -> " << now.painted;
    EXPECT_LT(area, 4.8) << was.painted << " -> " << now.painted;
    EXPECT_NEAR(double(now.columnExtent) / double(was.columnExtent), 2.0, 0.5)
        << was.columnExtent << " -> " << now.columnExtent;

    // One undo step: back to the stroke and the pixels it had.
    ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[0] == original; }));
    ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == before; }));
    vector_choose_mode(window, "menuLayers_path_draw");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// Layer > Path Editor > Transform Stroke and Transform Stroke Strings: a frame dragged to 3 canvas pixels
// from the canvas's left edge lands on the edge, as every frame on the canvas does, and takes the stroke
// (or its strings) with it there; the drag is one undo step.
TEST(MainWindowVector, AStrokeFrameDraggedNearTheCanvasEdgeLandsOnIt)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_one_picked_stroke(window, canvas, painter));
    VectorPathEditor* editor = canvas->GetPathEditor();
    ASSERT_NE(editor, nullptr);

    enum Side { FRAME, STRINGS };
    const struct {
        const char* mode;
        Side side;
    } cases[] = {{"menuLayers_path_transform", FRAME}, {"menuLayers_path_transform_strings", STRINGS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        vector_choose_mode(window, c.mode);
        const VectorState before = vector_state(window);
        const EditorPath original = before.strokes[0];
        StrokeBoxEditor* frame = c.side == FRAME ? editor->GetFrame() : editor->GetStringsFrame();
        ASSERT_TRUE(frame && frame->IsBound() && frame->GetStroke() == 0);
        const std::vector<Coord2d<float>> handles = frame->GetFrame().mHandles;
        ASSERT_GE(handles.size(), 5u);
        // The unturned frame's left edge, and a drag from its middle that leaves it 3 pixels right of the
        // canvas's edge.
        const float left = handles[0].x;
        ASSERT_GT(left, 40.0f);
        const QPointF grip(handles[4].x, handles[4].y);
        const QPointF by(3.0 - left, 0.0);
        ASSERT_NO_FATAL_FAILURE(vector_drag(canvas, painter, {grip, grip + by / 2, grip + by}));
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).steps == before.steps + 1; }))
            << vector_state(window).steps - before.steps;
        vector_screenshot(window, c.side == FRAME ? "vector_frame_snapped_to_the_edge.png"
                                                  : "vector_strings_frame_snapped_to_the_edge.png");
        EXPECT_NEAR(frame->GetFrame().mHandles[0].x, 0.0f, 0.01f);
        EXPECT_NEAR(frame->GetFrame().mHandles[0].y, handles[0].y, 0.6f);
        // What the frame holds moved with it, by the same amount.
        const float moved = frame->GetFrame().mHandles[0].x - left;
        const EditorPath now = vector_state(window).strokes[0];
        ASSERT_EQ(now.GetPointCount(), original.GetPointCount());
        if (c.side == FRAME) {
            for (int i = 0; i < now.GetPointCount(); ++i)
                EXPECT_NEAR(now.GetPoints()[i].x, original.GetPoints()[i].x + moved, 0.01f) << i;
        } else {
            EXPECT_NEAR(vector_strings_box(now).x0, vector_strings_box(original).x0 + moved, 0.01f);
            EXPECT_EQ(now.GetPoints()[0].x, original.GetPoints()[0].x);
        }
        // Back to the stroke as it was, for the other frame.
        ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[0] == original; }));
    }
    vector_choose_mode(window, "menuLayers_path_draw");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// The layer's ink as the eye finds it: the pixels of some cover, and the box they lie in.
struct VectorInk {
    int count = 0;
    BoundingBox<int> box;
};

VectorInk vector_ink(const std::vector<unsigned char>& pixels, int width)
{
    VectorInk ink;
    for (std::size_t i = 0; i * 4 + 3 < pixels.size(); ++i)
        if (pixels[i * 4 + 3] >= 8) {
            ++ink.count;
            ink.box.Add(int(i % std::size_t(width)), int(i / std::size_t(width)));
        }
    return ink;
}

// The first artwork as a new user meets it, with a vector layer added through the Layers panel's button.
void vector_first_artwork_with_a_layer(MainWindow& window)
{
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_NO_FATAL_FAILURE(vector_add_layer(window, 2000, 1500));
}

// A straight Vorle stroke across the canvas in eight moves, as a hand drags it.
void vector_line(QWidget* canvas, Painter* painter, QPointF from, QPointF to)
{
    std::vector<QPointF> line;
    for (int i = 0; i <= 8; ++i)
        line.push_back(from + (to - from) * (i / 8.0));
    vector_drag(canvas, painter, line);
}

// The first artwork with a vector layer and one Vorle stroke from (500,300) to (900,350) on it, painted.
void vector_one_line_on_a_new_layer(MainWindow& window, QWidget* canvas, Painter* painter)
{
    ASSERT_NO_FATAL_FAILURE(vector_first_artwork_with_a_layer(window));
    vector_line(canvas, painter, QPointF(500, 300), QPointF(900, 350));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes.size() == 1; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
}

// Layer > Path Editor's `mode`, and the first point of the stroke as drawn dragged `by` in three moves:
// one undo step more than the drawn state had.
void vector_drag_first_point(MainWindow& window, QWidget* canvas, Painter* painter, const VectorState& drawn,
                             const char* mode, QPointF by)
{
    vector_choose_mode(window, mode);
    const EditorPath& first = drawn.strokes[0];
    const QPointF from(first.GetPoints()[0].x, first.GetPoints()[0].y);
    vector_drag(canvas, painter, {from, from + by / 3, from + by * (2.0 / 3), from + by});
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).steps == drawn.steps + 1; }))
        << vector_state(window).steps - drawn.steps;
}

// The text of a number box of the tool options, as the user reads it.
int vector_field(MainWindow& window, const char* name)
{
    auto* box = window.findChild<QAbstractSpinBox*>(name);
    return box ? box->text().toInt() : -99999;
}

} // namespace

// An undo of the last stroke leaves the stroke before it picked, as it was before that stroke was drawn (so
// does the undo of Del, and a reopened artwork frames its topmost stroke): T then frames it (the tool options
// show its place and size), Transform Stroke Strings frames its strings, and a drag in either frame moves it,
// one undo step that gives the stroke and its pixels back exactly.
TEST(MainWindowVector, AfterTheLastStrokeIsUndoneTheFramesHoldTheStrokeLeft)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_one_line_on_a_new_layer(window, canvas, painter));
    VectorPathEditor* editor = canvas->GetPathEditor();
    ASSERT_NE(editor, nullptr);
    const EditorPath first = vector_state(window).strokes[0];
    const std::vector<unsigned char> firstPixels = vector_layer_pixels(window);
    const VectorInk firstInk = vector_ink(firstPixels, 2000);
    ASSERT_GT(firstInk.count, 300);

    QTemporaryDir dir;
    enum Road { TRANSFORM_KEY, STRINGS_MENU, CLEARED, REOPENED };
    const char* names[] = {"T", "Transform Stroke Strings", "Del undone", "reopened"};
    for (Road road : {TRANSFORM_KEY, STRINGS_MENU, CLEARED, REOPENED}) {
        SCOPED_TRACE(names[road]);
        if (road == CLEARED) {
            // Del empties the layer; Ctrl+Z brings the stroke back, picked as it was.
            ASSERT_TRUE(vector_pointer_to(canvas, QPointF(5, 5)));
            ASSERT_TRUE(vector_xdotool({"key", "Delete"}));
            ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes.empty(); }));
            ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
            ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes.size() == 1; }));
            ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == firstPixels; }));
            EXPECT_EQ(vector_state(window).selected, 0);
        } else if (road == REOPENED) {
            // Saved and opened again: the stroke is there, none picked yet.
            ASSERT_NO_FATAL_FAILURE(
                main_window_test::save_and_open_again(window, dir.filePath("one.tav"), [&]() {
                    const VectorState s = vector_state(window);
                    return s.steps == 0 && s.strokes.size() == 1;
                }));
            ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
            ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == firstPixels; }));
        } else {
            // A second stroke, taken back with Ctrl+Z.
            vector_line(canvas, painter, QPointF(500, 700), QPointF(900, 750));
            ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes.size() == 2; }));
            const int steps = vector_state(window).steps;
            ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
            ASSERT_TRUE(wait_until([&]() {
                const VectorState s = vector_state(window);
                return s.steps == steps - 1 && s.strokes.size() == 1;
            }));
            ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == firstPixels; }));
            EXPECT_EQ(vector_state(window).selected, 0);
        }

        StrokeBoxEditor* frame = nullptr;
        QPointF grip;
        if (road != STRINGS_MENU) {
            ASSERT_TRUE(vector_pointer_to(canvas, QPointF(5, 5)));
            ASSERT_TRUE(vector_xdotool({"key", "t"}));
            ASSERT_TRUE(wait_until([&]() { return vector_state(window).selectedTool == ToolId::TRANSFORM; }));
            ASSERT_TRUE(wait_until([&]() {
                frame = editor->GetFrame();
                return frame && frame->IsBound();
            }));
            // The tool options show the stroke's frame: where its points lie and how far they reach.
            BoundingBox<float> points;
            for (const PathPoint& p : first.GetPoints())
                points.Add(p.x, p.y);
            QCoreApplication::processEvents();
            EXPECT_NEAR(vector_field(window, "spinboxPosX"), points.x0, 3.0);
            EXPECT_NEAR(vector_field(window, "spinboxPosY"), points.y0, 3.0);
            EXPECT_NEAR(vector_field(window, "spinboxWidth"), points.x1 - points.x0, 3.0);
            EXPECT_NEAR(vector_field(window, "spinboxHeight"), points.y1 - points.y0, 3.0);
            grip = QPointF((points.x0 + points.x1) / 2.0, (points.y0 + points.y1) / 2.0);
        } else {
            vector_choose_mode(window, "menuLayers_path_transform_strings");
            frame = editor->GetStringsFrame();
            ASSERT_TRUE(frame && frame->IsBound());
            // The strings a stroke drawn here starts from lie on its first point.
            grip = QPointF(first.GetStrings().mX[0], first.GetStrings().mY[0]);
        }
        const char* shots[] = {"vector_undone_then_t.png", "vector_undone_then_strings_frame.png",
                               "vector_cleared_undone_then_t.png", "vector_reopened_then_t.png"};
        vector_screenshot(window, shots[road]);
        const int before = vector_state(window).steps;
        vector_drag(canvas, painter, {grip, grip + QPointF(50, 40), grip + QPointF(100, 80)});
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).steps == before + 1; }))
            << vector_state(window).steps - before;
        const EditorPath moved = vector_state(window).strokes[0];
        ASSERT_EQ(vector_state(window).strokes.size(), 1u);
        if (road != STRINGS_MENU) {
            EXPECT_NEAR(moved.GetPoints()[0].x - first.GetPoints()[0].x, 100.0, 3.0);
            EXPECT_NEAR(moved.GetPoints()[0].y - first.GetPoints()[0].y, 80.0, 3.0);
        } else {
            EXPECT_EQ(moved.GetPoints()[0].x, first.GetPoints()[0].x);
            EXPECT_NEAR(moved.GetStrings().mX[0] - first.GetStrings().mX[0], 100.0, 3.0);
            EXPECT_NEAR(moved.GetStrings().mY[0] - first.GetStrings().mY[0], 80.0, 3.0);
        }
        // The ink follows: the whole stroke moves, or its bundle sets off from the moved strings.
        VectorInk now;
        ASSERT_TRUE(wait_until([&]() {
            now = vector_ink(vector_layer_pixels(window), 2000);
            return now.box.x0 != firstInk.box.x0 || now.box.y0 != firstInk.box.y0 ||
                   now.box.y1 != firstInk.box.y1;
        }));
        if (road != STRINGS_MENU) {
            EXPECT_NEAR(now.box.x0 - firstInk.box.x0, 100, 4);
            EXPECT_NEAR(now.box.y0 - firstInk.box.y0, 80, 4);
            EXPECT_NEAR(now.count, firstInk.count, firstInk.count / 10);
        } else {
            // The bundle sets off 80 pixels below the stroke's start, where its strings are now.
            EXPECT_NEAR(now.box.y1, grip.y() + 80.0, 8.0);
            EXPECT_LT(firstInk.box.y1, grip.y() + 60.0);
        }
        const char* movedShots[] = {
            "vector_undone_then_t_dragged.png", "vector_undone_then_strings_dragged.png",
            "vector_cleared_undone_then_t_dragged.png", "vector_reopened_then_t_dragged.png"};
        vector_screenshot(window, movedShots[road]);
        // Ctrl+Z takes back the drag, not a stroke: the stroke and its pixels as they were.
        ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).steps == before; }));
        EXPECT_EQ(vector_state(window).strokes.size(), 1u);
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[0] == first; }));
        ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == firstPixels; }));
        vector_choose_mode(window, "menuLayers_path_draw");
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).selectedTool == ToolId::VORLE; }));
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// Layer > Path Editor > Edit Points, then Soft Edit Points, on the first artwork: the stroke's first point
// dragged 70 pixels up repaints the stroke from its own kept values, bent there: its ink starts where the
// point went and still reaches the stroke's end. Each drag is one step, and Ctrl+Z and Ctrl+Shift+Z give
// back exactly the stroke and the pixels before and after it.
TEST(MainWindowVector, EditPointsBendsTheStrokeWhereThePointMoved)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_one_line_on_a_new_layer(window, canvas, painter));
    const VectorState drawn = vector_state(window);
    const EditorPath first = drawn.strokes[0];
    const std::vector<unsigned char> firstPixels = vector_layer_pixels(window);
    const VectorInk firstInk = vector_ink(firstPixels, 2000);
    ASSERT_GT(firstInk.count, 300);
    ASSERT_NEAR(firstInk.box.y0, 300, 4);

    const struct {
        const char* mode;
        QPointF by;
    } edits[] = {{"menuLayers_path_edit", QPointF(0, -70)}, {"menuLayers_path_soft_edit", QPointF(0, 60)}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.mode);
        ASSERT_NO_FATAL_FAILURE(vector_drag_first_point(window, canvas, painter, drawn, e.mode, e.by));
        const EditorPath bent = vector_state(window).strokes[0];
        EXPECT_NEAR(bent.GetPoints()[0].y - first.GetPoints()[0].y, e.by.y(), 2.0);
        EXPECT_EQ(bent.GetPoints().back().y, first.GetPoints().back().y);
        // Its own values, as it was drawn with.
        EXPECT_EQ(bent.GetPaintParams().vorleBrush, first.GetPaintParams().vorleBrush);
        EXPECT_EQ(bent.GetPaintParams().vorleStrings, first.GetPaintParams().vorleStrings);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        const std::vector<unsigned char> bentPixels = vector_layer_pixels(window);
        const VectorInk ink = vector_ink(bentPixels, 2000);
        vector_screenshot(window,
                          e.by.y() < 0 ? "vector_first_point_up.png" : "vector_first_point_soft_down.png");
        // The ink starts where the point went and reaches the stroke's end as before: it reaches as far
        // up or down as the bent curve does (the curve through the moved points may dip past the point).
        float top = bent.GetPoints()[0].y, bottom = top;
        for (const Coord2d<float>& c : bent.GetCurve()) {
            top = std::min(top, c.y);
            bottom = std::max(bottom, c.y);
        }
        if (e.by.y() < 0) {
            EXPECT_NEAR(ink.box.y0, bent.GetPoints()[0].y, 4);
            EXPECT_NEAR(ink.box.y0, top, 4);
        } else {
            EXPECT_NEAR(ink.box.y1, bent.GetPoints()[0].y, 8);
            EXPECT_NEAR(ink.box.y1, bottom, 4);
        }
        EXPECT_NEAR(ink.box.x0, firstInk.box.x0, 4);
        EXPECT_NEAR(ink.box.x1, firstInk.box.x1, 8);
        EXPECT_GT(ink.count, firstInk.count / 2);
        // Back and forth, exactly.
        ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[0] == first; }));
        ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == firstPixels; }));
        ASSERT_TRUE(vector_xdotool({"key", "ctrl+shift+z"}));
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[0] == bent; }));
        ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == bentPixels; }));
        ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == firstPixels; }));
    }
    vector_choose_mode(window, "menuLayers_path_draw");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// The ink of a thin stroke across the layer's columns: the rows its ink spans in each column, and the
// length of the line through their middles, so that its width is its ink over that length.
struct VectorLine {
    int count = 0;
    double length = 0.0;
    std::vector<int> top, bottom;
    double Width() const { return length > 0.0 ? count / length : 0.0; }
    double Middle(int x) const
    {
        return bottom[std::size_t(x)] < 0 ? -1.0 : 0.5 * (top[std::size_t(x)] + bottom[std::size_t(x)]);
    }
};

VectorLine vector_line_ink(const std::vector<unsigned char>& pixels, int width)
{
    VectorLine line;
    const int height = int(pixels.size() / 4 / std::size_t(width));
    line.top.assign(std::size_t(width), height);
    line.bottom.assign(std::size_t(width), -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 3] >= 8) {
                ++line.count;
                line.top[std::size_t(x)] = std::min(line.top[std::size_t(x)], y);
                line.bottom[std::size_t(x)] = y;
            }
    double previous = -1.0;
    for (int x = 0; x < width; ++x) {
        const double m = line.Middle(x);
        if (m >= 0.0 && previous >= 0.0)
            line.length += std::hypot(1.0, m - previous);
        previous = m;
    }
    return line;
}

// The layer's pixels around the stroke, over white, twice as large, for the eye.
void vector_save_stroke_area(const std::vector<unsigned char>& pixels, int width, const char* name)
{
    const QRect area(440, 180, 520, 220);
    QImage layer(pixels.data(), width, int(pixels.size() / 4 / std::size_t(width)),
                 QImage::Format_ARGB32_Premultiplied);
    QImage shown(area.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::white);
    QPainter painter(&shown);
    painter.drawImage(QPoint(0, 0), layer, area);
    painter.end();
    shown.scaled(area.size() * 2).save(test_support::output_dir() + "/" + name);
}

} // namespace

// The steps a new user took: Add Vector Layer, a Vorle stroke (500,300)->(900,350), Layer > Path Editor >
// Edit Points (or Soft Edit Points), the first point dragged 70 pixels up. The same thin line comes back bent
// where the point went: as much ink, as wide, its start at the new place and nothing left along the first
// part as drawn; saved and opened again it paints the same.
TEST(MainWindowVector, EditPointsKeepsTheStrokesLookBentWhereThePointMoved)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_one_line_on_a_new_layer(window, canvas, painter));
    const VectorState drawn = vector_state(window);
    const EditorPath first = drawn.strokes[0];
    const std::vector<unsigned char> firstPixels = vector_layer_pixels(window);
    const VectorLine before = vector_line_ink(firstPixels, 2000);
    ASSERT_GT(before.count, 300);
    vector_screenshot(window, "vector_look_drawn.png");
    vector_save_stroke_area(firstPixels, 2000, "vector_look_drawn_layer.png");

    const char* modes[] = {"menuLayers_path_edit", "menuLayers_path_soft_edit"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(
            vector_drag_first_point(window, canvas, painter, drawn, mode, QPointF(0, -70)));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        const EditorPath bent = vector_state(window).strokes[0];
        ASSERT_NEAR(bent.GetPoints()[0].y - first.GetPoints()[0].y, -70.0, 2.0);
        const std::vector<unsigned char> bentPixels = vector_layer_pixels(window);
        const VectorLine after = vector_line_ink(bentPixels, 2000);
        vector_screenshot(window,
                          mode == modes[0] ? "vector_look_edit_up.png" : "vector_look_soft_edit_up.png");
        vector_save_stroke_area(bentPixels, 2000,
                                mode == modes[0] ? "vector_look_edit_up_layer.png"
                                                 : "vector_look_soft_edit_up_layer.png");
        // The same line: as much ink, as wide.
        EXPECT_NEAR(after.count, before.count, before.count * 0.15);
        EXPECT_NEAR(after.Width(), before.Width(), before.Width() * 0.15);
        // Its start where the point went; nothing left along the first part where it was drawn.
        const int x0 = int(first.GetPoints()[0].x) + 3;
        EXPECT_NEAR(after.Middle(x0), bent.GetPoints()[0].y, 6.0);
        for (int x = x0; x < x0 + 80; ++x) {
            const double was = before.Middle(x);
            ASSERT_GE(was, 0.0) << x;
            for (int y = int(was) - 2; y <= int(was) + 2; ++y)
                ASSERT_LT(bentPixels[(std::size_t(y) * 2000 + std::size_t(x)) * 4 + 3], 8) << x << "," << y;
        }
        // The end as drawn.
        EXPECT_NEAR(after.Middle(880), before.Middle(880), 1.0);
        if (mode == modes[1]) {
            // Saved and opened again, the bent stroke paints the same.
            QTemporaryDir dir;
            ASSERT_NO_FATAL_FAILURE(
                main_window_test::save_and_open_again(window, dir.filePath("bent.tav"), [&]() {
                    const VectorState s = vector_state(window);
                    return s.steps == 0 && s.strokes.size() == 1;
                }));
            ASSERT_TRUE(main_window_test::painter_caught_up(painter));
            EXPECT_EQ(vector_state(window).strokes[0], bent);
            ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == bentPixels; }));
            break;
        }
        ASSERT_TRUE(vector_xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes[0] == first; }));
        ASSERT_TRUE(wait_until([&]() { return vector_layer_pixels(window) == firstPixels; }));
    }
    vector_choose_mode(window, "menuLayers_path_draw");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// In Draw Strokes a press paints, also on a node of the stroke just drawn (which is selected): a line begun
// there is a new stroke, and the last one keeps its shape. Only a stroke picked with Ctrl+click offers its
// nodes to a drag there.
TEST(MainWindowVector, DrawStrokesBegunOnANodeOfTheLastStrokeDrawsANewStroke)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(vector_first_artwork_with_a_layer(window));
    vector_choose_mode(window, "menuLayers_path_draw");
    // A line with a corner: the corner is one of its nodes.
    std::vector<QPointF> vee;
    for (int k = 0; k <= 8; ++k)
        vee.emplace_back(500.0 + 50.0 * k, 300.0 + 150.0 * (1.0 - std::fabs(k - 4) / 4.0));
    vector_drag(canvas, painter, vee);
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes.size() == 1; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    const EditorPath first = vector_state(window).strokes[0];
    const VectorInk firstInk = vector_ink(vector_layer_pixels(window), 2000);
    ASSERT_GT(firstInk.count, 300);
    // The second line starts on a node of the first one and goes down.
    QPointF node(-1, -1);
    for (const PathPoint& p : first.GetPoints())
        if (p.isSnap && node.x() < 0)
            node = QPointF(p.x, p.y);
    ASSERT_GE(node.x(), 0) << "the stroke has no node";
    vector_line(canvas, painter, node, node + QPointF(0, 300));
    ASSERT_TRUE(wait_until([&]() { return vector_state(window).strokes.size() == 2; }))
        << "the press on the stroke's node drew no stroke (strokes: " << vector_state(window).strokes.size()
        << ")";
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_EQ(vector_state(window).strokes[0], first) << "the first stroke changed";
    const VectorInk ink = vector_ink(vector_layer_pixels(window), 2000);
    vector_screenshot(window, "vector_draw_from_the_last_end.png");
    // The first line's ink is still all there, and the new one reaches 300 pixels below the node.
    EXPECT_NEAR(ink.box.y0, firstInk.box.y0, 4);
    EXPECT_NEAR(ink.box.x0, firstInk.box.x0, 4);
    EXPECT_NEAR(ink.box.x1, firstInk.box.x1, 4);
    // A Vorle stroke's strings reach a little past its path.
    EXPECT_GE(ink.box.y1, node.y() + 290);
    EXPECT_LE(ink.box.y1, node.y() + 360);
    EXPECT_GT(ink.count, firstInk.count + 200);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}
