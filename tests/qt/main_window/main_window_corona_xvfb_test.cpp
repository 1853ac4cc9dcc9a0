// Corona layers in the real window under Xvfb: a user adds one from the Layers dock, the corona brush
// becomes the tool and renders the fields, and a press on the canvas renders them again; a field is
// picked and dragged on the canvas, undone and redone from the menu, and the artwork saved and opened;
// a field's motion path is keyed on the timeline and reshaped on the canvas.
#include "qt/main_window/main_window.h"

#include "actions/actions.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"
#include "question_test_support.h"

#include "model/animation/animation_manager.h"
#include "model/animation/keyframe_store.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/corona_field_source.h"
#include "qt/canvas/curve_editor.h"
#include "qt/canvas/glwidget.h"
#include "qt/dialogs/dialog_final_render.h"
#include "qt/panels/final_render_run.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/timeline_widget.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMutexLocker>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

struct CoronaWindowState {
    bool corona = false;
    bool coronaTool = false;
    bool drawing = false;
    int iterations = 0;
    std::vector<unsigned char> pixels;
    BoundingBox<int> content;
    // How far the composed canvas is from the white paper at its darkest (red channel).
    int canvasDepth = 0;
};

CoronaWindowState corona_window_state(MainWindow& window)
{
    CoronaWindowState s;
    in_painter(window, [&s](Painter* painter) {
        s.coronaTool = painter->GetToolManager()->mActiveToolId == ToolId::CORONA;
        s.drawing = painter->GetBrushCorona() && painter->GetBrushCorona()->IsDrawing();
        auto* layer = dynamic_cast<LayerCorona*>(painter->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        s.corona = true;
        s.iterations = layer->iterations;
        const Image* image = layer->GetImage();
        s.pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        s.content = image->GetContentBox();
        const Image* canvas = painter->GetCanvas()->GetImage();
        for (int i = 0; i < canvas->GetWidth() * canvas->GetHeight(); ++i)
            s.canvasDepth = std::max(s.canvasDepth, 255 - int(canvas->GetColors()[i].r));
    });
    return s;
}

// The current corona layer's field positions (field units) and COUNT.
struct FieldsState {
    std::vector<Coord2d<float>> positions;
    int count = -1;
    bool operator==(const FieldsState& o) const
    {
        if (count != o.count || positions.size() != o.positions.size())
            return false;
        for (std::size_t i = 0; i < positions.size(); ++i)
            if (positions[i].x != o.positions[i].x || positions[i].y != o.positions[i].y)
                return false;
        return true;
    }
};

FieldsState fields_state(MainWindow& window)
{
    FieldsState s;
    in_painter(window, [&s](Painter* painter) {
        auto* layer = dynamic_cast<LayerCorona*>(painter->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        CoronaFields* f = layer->GetCoronaFields();
        s.count = f->GetCountValue();
        for (int i = 0; i < s.count; ++i)
            s.positions.push_back(f->FieldAt(i)->Pos()->GetValue());
    });
    return s;
}

// The window point over a canvas point.
QPoint window_point(MainWindow& window, Painter* painter, double x, double y)
{
    double vx = 0, vy = 0;
    painter->GetViewport()->GetMapper().forward.Map(x, y, &vx, &vy);
    QWidget* canvas = window.GetCanvasWidget();
    return canvas->mapTo(canvas->window(), QPoint(int(std::lround(vx)), int(std::lround(vy))));
}

// The corona takes its colours from the palette: a deep ramp, as a user's gradient would give.
void use_colour_ramp(MainWindow& window)
{
    in_painter(window, [](Painter* p) {
        std::vector<ColorA<unsigned char>> strip(3200);
        for (int i = 0; i < 3200; ++i)
            strip[std::size_t(i)] = ColorA<unsigned char>(200, (unsigned char)(i * 60 / 3200), 20, 255);
        p->GetColors().SetColorStrip(strip);
    });
}

// The first artwork replaced by a new one of the given size, ready to paint with the colour ramp: 800 x 600
// makes a render last many passes, so that a step or a click lands while it runs.
void open_artwork_with_colour_ramp(MainWindow& window, int width, int height)
{
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    window.SetupNewArtwork(width, height, 72, 0, 0);
    const QString size = QString("%1 x %2").arg(width).arg(height);
    ASSERT_TRUE(wait_until("the new artwork", [&]() { return window.windowTitle().contains(size); }));
    ASSERT_TRUE(ready_to_paint(window, width, height));
    use_colour_ramp(window);
}

// A window point over the canvas where the field editor finds no field part.
QPoint beside_the_fields(MainWindow& window, Painter* painter)
{
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    CoronaFieldEditor* editor = canvas ? canvas->GetCoronaFieldEditor() : nullptr;
    for (int y = 120; y < 240; y += 17)
        for (int x = 160; x < 320; x += 13) {
            const QPoint at = window_point(window, painter, x, y);
            Mouse m;
            m.pos = Coord2d<float>(canvas->mapFrom(canvas->window(), at).x(),
                                   canvas->mapFrom(canvas->window(), at).y());
            m.pos_prev = m.pos;
            if (!editor || editor->GetFieldPartAt(m).index < 0)
                return at;
        }
    return window_point(window, painter, 160, 120);
}

bool render_finished(MainWindow& window)
{
    return wait_until([&]() { return !corona_window_state(window).drawing; }, 60000);
}

// A fresh window on a new 320 x 240 artwork that takes strokes.
void new_small_artwork(MainWindow& window)
{
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
}

// A fresh window on a new 320 x 240 artwork, coloured by a deep ramp.
void open_small_artwork(MainWindow& window)
{
    ASSERT_NO_FATAL_FAILURE(new_small_artwork(window));
    use_colour_ramp(window);
}

// "Add Corona Layer" clicked in the Layers dock: the corona tool is chosen and the first render ends.
void add_corona_layer(MainWindow& window)
{
    auto* addCorona = window.findChild<QAbstractButton*>("buttonNewCorona");
    ASSERT_NE(addCorona, nullptr);
    QTest::mouseClick(addCorona, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).coronaTool; }));
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).iterations > 0; }, 60000));
    ASSERT_TRUE(render_finished(window));
    // The timeline renders a frame to the layer's own target; 40 iterations, as a file could hold,
    // keep the frames quick.
    in_painter(window, [](Painter* p) {
        if (auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer())) {
            int n = 40;
            layer->GetCoronaFields()
                ->GetParameters()
                .GetInt(CoronaFieldsParameterIds::TARGET_ITERATIONS)
                ->SetValueOutClamped(n);
        }
    });
}

// The Timeline shown from the Window menu; the canvas settles into the room left beside it.
void show_timeline(MainWindow& window, TimelineDock** dock)
{
    *dock = window.GetTimelineDock();
    ASSERT_NE(*dock, nullptr);
    if (!(*dock)->isVisible())
        (*dock)->toggleViewAction()->trigger();
    ASSERT_TRUE(wait_until([&]() { return (*dock)->isVisible(); }));
    QTest::qWait(300);
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
}

// The start of the tests on the fields: a fresh window on a small artwork coloured by a deep ramp (with
// the Timeline shown first when `dock` is given), a corona layer added from the Layers dock, and the
// canvas's field editor, bound to the layer's fields.
void open_corona_layer(MainWindow& window, CoronaFieldEditor** editor, TimelineDock** dock = nullptr)
{
    ASSERT_NO_FATAL_FAILURE(open_small_artwork(window));
    if (dock) {
        ASSERT_NO_FATAL_FAILURE(show_timeline(window, dock));
    }
    ASSERT_NO_FATAL_FAILURE(add_corona_layer(window));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    *editor = canvas->GetCoronaFieldEditor();
    ASSERT_NE(*editor, nullptr);
    ASSERT_TRUE(wait_until([&]() { return (*editor)->GetCoronaFields() != nullptr; }));
}

// Painted with the corona brush: a press beside the fields renders until the release.
void paint_beside_the_fields(MainWindow& window, Painter* painter)
{
    QWindow* handle = window.windowHandle();
    const QPoint paintAt = beside_the_fields(window, painter);
    QTest::mouseMove(handle, paintAt);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, paintAt);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).drawing; }));
    ASSERT_TRUE(wait_passes(painter, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, paintAt);
    ASSERT_TRUE(render_finished(window));
}

// The keys of every active field's position, in field order.
std::vector<std::vector<CurveKeyframe>> position_keys(MainWindow& window)
{
    std::vector<std::vector<CurveKeyframe>> keys;
    in_painter(window, [&keys](Painter* painter) {
        auto* layer = dynamic_cast<LayerCorona*>(painter->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        CoronaFields* f = layer->GetCoronaFields();
        for (int i = 0; i < f->GetCountValue(); ++i)
            keys.push_back(keyframe_store().GetKeyframes(f->FieldAt(i)->Pos()));
    });
    return keys;
}

// The keys of one field's position; none when there is no such field.
std::vector<CurveKeyframe> field_keys(MainWindow& window, int field)
{
    const std::vector<std::vector<CurveKeyframe>> keys = position_keys(window);
    return field >= 0 && std::size_t(field) < keys.size() ? keys[std::size_t(field)]
                                                          : std::vector<CurveKeyframe>();
}

// The pointer record the canvas hands the field editor for a window point (canvas widget pixels).
Mouse canvas_mouse(MainWindow& window, QPoint at)
{
    QWidget* canvas = window.GetCanvasWidget();
    const QPoint local = canvas->mapFrom(canvas->window(), at);
    Mouse m;
    m.pos = Coord2d<float>(float(local.x()), float(local.y()));
    m.pos_prev = m.pos;
    return m;
}

// A window point near the field's position where the position is the only field part under the
// pointer: a press there drags the field (its own handles, which win on a second press, and other
// fields lie elsewhere). A null point when there is none, or when another field covers the position.
QPoint position_only_point(MainWindow& window, Painter* painter, int field)
{
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    CoronaFieldEditor* editor = canvas->GetCoronaFieldEditor();
    const FieldsState s = fields_state(window);
    const float factor = painter->GetCanvas()->GetSampleFactor();
    const Coord2d<float> p = s.positions[std::size_t(field)];
    const QPoint centre = window_point(window, painter, p.x * factor, p.y * factor);
    // Nor does another field's part lie over the position itself, where the field's first key sits.
    editor->CollectFieldPartsAt(canvas_mouse(window, centre));
    for (const CoronaFieldEditor::Pick& part : editor->GetPartsUnderPointer())
        if (part.index != field)
            return QPoint();
    for (const QPoint offset : {QPoint(0, 0), QPoint(-3, -3), QPoint(3, -3), QPoint(-3, 3), QPoint(3, 3),
                                QPoint(-4, -2), QPoint(-2, -4), QPoint(4, -2), QPoint(-2, 4)}) {
        editor->CollectFieldPartsAt(canvas_mouse(window, centre + offset));
        const std::vector<CoronaFieldEditor::Pick>& parts = editor->GetPartsUnderPointer();
        if (parts.size() == 1 && parts[0].index == field &&
            parts[0].part == CoronaFieldEditor_SnapType::POSITION)
            return centre + offset;
    }
    return QPoint();
}

// A field well inside the canvas with a point that presses its position alone; a random layout
// without one gets its first field set at the first such spot. -1 when there is none.
int field_inside_the_canvas(MainWindow& window, Painter* painter)
{
    const FieldsState made = fields_state(window);
    const float factor = painter->GetCanvas()->GetSampleFactor();
    for (int i = 0; i < made.count; ++i) {
        const Coord2d<float> c(made.positions[std::size_t(i)].x * factor,
                               made.positions[std::size_t(i)].y * factor);
        if (c.x > 60 && c.x < 260 && c.y > 60 && c.y < 180 &&
            !position_only_point(window, painter, i).isNull())
            return i;
    }
    for (int y = 70; y < 180; y += 20)
        for (int x = 70; x < 260; x += 20) {
            in_painter(window, [factor, x, y](Painter* p) {
                auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
                layer->GetCoronaFields()->FieldAt(0)->Pos()->SetValue(Coord2d<float>(x / factor, y / factor));
            });
            if (!position_only_point(window, painter, 0).isNull())
                return render_finished(window) ? 0 : -1;
        }
    return -1;
}

// A drag with the left button through real pointer events, in eight steps; waits until the moves
// have changed what moved says before the release (the X server could let the release overtake them).
void drag(QWindow* handle, QPoint from, QPoint to, const std::function<bool()>& moved)
{
    QTest::mouseMove(handle, from);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i) {
        QTest::mouseMove(handle, from + (to - from) * i / 8);
        QTest::qWait(20);
    }
    wait_until(moved, 60000);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
}

void screenshot(MainWindow& window, const char* name)
{
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/" + name + ".png");
}

} // namespace

TEST(MainWindowCorona, AddACoronaLayerAndPaintWithTheCoronaBrush)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(new_small_artwork(window));
    ASSERT_NE(window.GetCanvasWidget(), nullptr);
    Painter* painter = painter_of(window);

    const int paperDepth = corona_window_state(window).canvasDepth;
    use_colour_ramp(window);

    auto* addCorona = window.findChild<QAbstractButton*>("buttonNewCorona");
    ASSERT_NE(addCorona, nullptr);
    EXPECT_FALSE(addCorona->toolTip().isEmpty());
    QTest::mouseClick(addCorona, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).corona; }));
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).coronaTool; }));

    // A new layer asks for its first render: the fields appear without a press, and the render ends.
    ASSERT_TRUE(wait_until(
        [&]() {
            const CoronaWindowState s = corona_window_state(window);
            return s.iterations > 0 && !s.drawing;
        },
        60000));
    const CoronaWindowState first = corona_window_state(window);
    ASSERT_FALSE(first.content.IsEmpty());
    // It shows on the canvas over the paper.
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).canvasDepth > paperDepth + 40; }));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_1_new_layer.png");

    // A press held on the canvas beside the fields (a press on one would pick it) renders the fields
    // from a fresh cloud of points until the release.
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    const QPoint at = beside_the_fields(window, painter);
    QWindow* handle = window.windowHandle();
    QTest::mouseMove(handle, at);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).drawing; }));
    ASSERT_TRUE(wait_passes(painter, 45));
    const CoronaWindowState held = corona_window_state(window);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&]() { return !corona_window_state(window).drawing; }));
    const CoronaWindowState painted = corona_window_state(window);
    EXPECT_GE(held.iterations, first.iterations + 40);
    EXPECT_FALSE(painted.content.IsEmpty());
    // The press rendered again: 45 more passes of landings change the picture.
    EXPECT_NE(painted.pixels, first.pixels);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_2_painted.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

TEST(MainWindowCorona, DragAFieldUndoRedoSaveAndReopen)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    // The canvas widget made the field editor, handed it to the painter and bound it to the new layer.
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    EXPECT_EQ(painter->GetCoronaFieldEditor(), editor);
    QWindow* handle = window.windowHandle();

    ASSERT_NO_FATAL_FAILURE(paint_beside_the_fields(window, painter));
    EXPECT_TRUE(editor->GetSelectedFields().empty());
    ASSERT_GT(fields_state(window).count, 0);

    const float factor = painter->GetCanvas()->GetSampleFactor();
    const int picked = field_inside_the_canvas(window, painter);
    ASSERT_GE(picked, 0);
    const FieldsState made = fields_state(window);
    const Coord2d<float> start(made.positions[std::size_t(picked)].x * factor,
                               made.positions[std::size_t(picked)].y * factor);
    const QPoint on = position_only_point(window, painter, picked);
    ASSERT_FALSE(on.isNull());

    // A click on the field selects it and shows its handles; a drag from there moves it.
    QTest::mouseMove(handle, on);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, on);
    ASSERT_TRUE(wait_until([&]() { return editor->IsFieldSelected(picked); }));
    const QPoint to = on + QPoint(40, 25);
    // The field follows the pointer while it is dragged.
    drag(handle, on, to, [&]() { return !(fields_state(window) == made); });
    ASSERT_TRUE(wait_until([&]() { return !(fields_state(window) == made); }));
    const FieldsState dragged = fields_state(window);
    const Coord2d<float> moved = dragged.positions[std::size_t(picked)];
    EXPECT_GT(moved.x * factor, start.x + 10.0f);
    EXPECT_GT(moved.y * factor, start.y + 5.0f);
    for (int i = 0; i < made.count; ++i) {
        if (i != picked) {
            EXPECT_EQ(dragged.positions[std::size_t(i)].x, made.positions[std::size_t(i)].x) << i;
        }
    }
    // The release renders the moved field.
    ASSERT_TRUE(wait_passes(painter, 5));
    ASSERT_TRUE(render_finished(window));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_3_field_dragged.png");

    // Undo and redo from the Edit menu, one step each.
    QAction* undo = main_window_test::menu_action(window, "menuEdit_undo");
    QAction* redo = main_window_test::menu_action(window, "menuEdit_redo");
    ASSERT_TRUE(undo && redo);
    undo->trigger();
    ASSERT_TRUE(wait_until([&]() { return fields_state(window) == made; }));
    ASSERT_TRUE(render_finished(window));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_4_undone.png");
    redo->trigger();
    ASSERT_TRUE(wait_until([&]() { return fields_state(window) == dragged; }));
    // The redo's render starts in a later pass: its picture is the one saved.
    ASSERT_TRUE(wait_passes(painter, 5));
    ASSERT_TRUE(render_finished(window));

    // Saved as .tav and opened again: the same picture on a corona layer.
    QTemporaryDir dir;
    const QString path = dir.filePath("corona.tav");
    const CoronaWindowState saved = corona_window_state(window);
    bool done = false;
    window.SaveFile(path, [&done]() { done = true; });
    ASSERT_TRUE(wait_until([&]() { return done; }, 60000));
    QTimer* no = main_window_test::answer_no_to_questions(&window);
    window.OpenArtwork(path);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("corona.tav"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
    no->stop();
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).corona; }));
    ASSERT_TRUE(render_finished(window));
    const CoronaWindowState reopened = corona_window_state(window);
    EXPECT_EQ(reopened.pixels, saved.pixels);
    // The fields came back with it: the moved field is where the drag left it.
    EXPECT_TRUE(fields_state(window) == dragged);
    EXPECT_TRUE(wait_until([&]() { return editor->GetCoronaFields() != nullptr; }));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_5_reopened.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// A field moved on the canvas renders the corona layer again; a click on the other layer's row in the
// Layers dock right after the release, while that render runs, makes the other layer current, and a click
// on the corona row makes the corona layer current again.
TEST(MainWindowCorona, AClickOnAnotherLayerRightAfterAFieldMoveSelectsIt)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    QWindow* handle = window.windowHandle();
    PanelLayers* panel = window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    auto* view = panel->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 2);
    auto click_row = [&](int row) {
        const QModelIndex index = view->model()->index(row, 2);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << row;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    };
    const int coronaRow = view->GetSelectedRows().empty() ? -1 : view->GetSelectedRows().front();
    ASSERT_GE(coronaRow, 0);

    // A field to drag; a layout that crowds every field gets a new one from Layer > Corona Fields.
    int picked = field_inside_the_canvas(window, painter);
    for (int attempt = 0; picked < 0 && attempt < 5; ++attempt) {
        main_window_test::menu_action(window, "menuLayers_randomize_fields")->trigger();
        ASSERT_TRUE(render_finished(window));
        picked = field_inside_the_canvas(window, painter);
    }
    ASSERT_GE(picked, 0);
    const FieldsState made = fields_state(window);
    const QPoint on = position_only_point(window, painter, picked);
    ASSERT_FALSE(on.isNull());
    drag(handle, on, on + QPoint(30, 20), [&]() { return !(fields_state(window) == made); });
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).drawing; }))
        << "the moved field did not render";
    ASSERT_NO_FATAL_FAILURE(click_row(1 - coronaRow));
    EXPECT_TRUE(wait_until([&]() { return !corona_window_state(window).corona; }))
        << "the click on the other layer changed nothing";
    EXPECT_EQ(view->GetSelectedRows(), std::vector<int>{1 - coronaRow});
    screenshot(window, "corona_window_other_layer_clicked");
    ASSERT_NO_FATAL_FAILURE(click_row(coronaRow));
    EXPECT_TRUE(wait_until([&]() { return corona_window_state(window).corona; }));
    EXPECT_TRUE(render_finished(window));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// The timeline animates the current corona layer's fields: a key added from its button lands on the
// layer's field parameters in the one animation store, and once the layer is deleted the timeline has
// no fields left (a stale set would be read here under AddressSanitizer).
TEST(MainWindowCorona, TheTimelineFollowsTheCurrentCoronaLayer)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(new_small_artwork(window));
    Painter* painter = painter_of(window);
    CoronaFieldSource* source = window.GetCoronaFieldSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->FieldCount(), 0);

    ASSERT_NO_FATAL_FAILURE(add_corona_layer(window));
    ASSERT_TRUE(wait_until([&]() { return source->FieldCount() > 0; }));
    const FieldsState made = fields_state(window);
    EXPECT_EQ(source->FieldCount(), made.count);
    Parameter* pos = nullptr;
    in_painter(window, [&pos](Painter* p) {
        auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
        pos = layer->GetCoronaFields()->FieldAt(0)->Pos();
    });
    EXPECT_EQ(source->GetFieldParameter(0, AnimatedFieldParameterIds::FIELD_POS), pos);
    EXPECT_EQ(source->GetFieldParameter(made.count, AnimatedFieldParameterIds::FIELD_POS), nullptr);

    TimelineDock* dock = window.GetTimelineDock();
    ASSERT_NE(dock, nullptr);
    dock->show();
    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    ASSERT_NE(addKey, nullptr);
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return !AnimationManager::Instance().GetKeys(pos).isEmpty(); }));
    EXPECT_EQ(AnimationManager::Instance().GetKeys(pos).first()->values,
              (std::vector<float>{made.positions[0].x, made.positions[0].y}));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_6_timeline_key.png");

    // With All Fields off, Add Keyframe keys only the field selected on the canvas.
    auto* allFields = dock->findChild<QAbstractButton*>("buttonAllFields");
    auto* lastFrame = dock->findChild<QAbstractButton*>("buttonEndPos");
    ASSERT_TRUE(allFields && lastFrame);
    ASSERT_TRUE(allFields->isChecked());
    QTest::mouseClick(allFields, Qt::LeftButton);
    ASSERT_FALSE(AnimationManager::Instance().allFields);
    QTest::mouseClick(lastFrame, Qt::LeftButton);
    ASSERT_TRUE(wait_passes(painter, 3));
    ASSERT_TRUE(render_finished(window));
    const int picked = field_inside_the_canvas(window, painter);
    ASSERT_GE(picked, 0);
    const FieldsState now = fields_state(window);
    const float factor = painter->GetCanvas()->GetSampleFactor();
    const QPoint on = window_point(window, painter, now.positions[std::size_t(picked)].x * factor,
                                   now.positions[std::size_t(picked)].y * factor);
    QTest::mouseMove(window.windowHandle(), on);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, on);
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_TRUE(wait_until([&]() { return canvas->GetCoronaFieldEditor()->IsFieldSelected(picked); }));
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, picked).size() == 2; }));
    for (int f = 0; f < now.count; ++f)
        EXPECT_EQ(field_keys(window, f).size(), f == picked ? 2u : 1u) << f;
    QTest::mouseClick(allFields, Qt::LeftButton);
    EXPECT_TRUE(AnimationManager::Instance().allFields);

    // The layer deleted from the Layers dock: the timeline's source has no fields any more.
    auto* remove = window.findChild<QAbstractButton*>("buttonDelete");
    ASSERT_NE(remove, nullptr);
    QTimer* no = main_window_test::answer_no_to_questions(&window);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return !corona_window_state(window).corona; }));
    ASSERT_TRUE(wait_until([&]() { return source->FieldCount() == 0; }));
    no->stop();
    for (int f = 0; f < CoronaFields::kFieldCount; ++f)
        EXPECT_EQ(source->GetFieldParameter(f, AnimatedFieldParameterIds::FIELD_MASS), nullptr);
    dock->repaint();
    QTest::qWait(100);
    (void)painter;
    AutoSaver::Instance().RemoveFiles();
}

// A new user's way through a corona layer, every step with the mouse on the real widgets: the layer
// added from the Layers dock, painted with the corona brush, a field keyed at two frames on the timeline
// so that its motion path shows, a key of that path dragged on the canvas, the drag undone and redone
// from the Edit menu, the artwork saved through the Save As dialog, a new artwork made and the saved
// one opened again from the recent list: the same layer pixels, field positions and keys.
TEST(MainWindowCorona, ANewUserReshapesAFieldsPathUndoesItAndOpensTheSamePictureAgain)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    TimelineDock* dock = nullptr;
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    QWindow* handle = window.windowHandle();
    // Snap to Canvas off, as a user who places keys by hand has it: a dragged key lands under the pointer,
    // not on the guide beside it.
    QAction* snap = main_window_test::menu_action(window, "menuView_snap_to_canvas");
    ASSERT_NE(snap, nullptr);
    ASSERT_TRUE(snap->isChecked());
    snap->trigger();
    ASSERT_FALSE(editor->IsLockOnGuides());
    screenshot(window, "corona_user_1_new_layer");

    const CoronaWindowState unpainted = corona_window_state(window);
    ASSERT_NO_FATAL_FAILURE(paint_beside_the_fields(window, painter));
    EXPECT_NE(corona_window_state(window).pixels, unpainted.pixels);
    screenshot(window, "corona_user_2_painted");

    // A click selects a field; the timeline keys every field at the first frame, and the field dragged
    // at the last frame is keyed there: the selected field's path runs between the two.
    const float factor = painter->GetCanvas()->GetSampleFactor();
    const int picked = field_inside_the_canvas(window, painter);
    ASSERT_GE(picked, 0);
    const FieldsState made = fields_state(window);
    const QPoint on = position_only_point(window, painter, picked);
    ASSERT_FALSE(on.isNull());
    QTest::mouseMove(handle, on);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, on);
    ASSERT_TRUE(wait_until([&]() { return editor->IsFieldSelected(picked); }));

    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    auto* firstFrameButton = dock->findChild<QAbstractButton*>("buttonStartPos");
    auto* lastFrame = dock->findChild<QAbstractButton*>("buttonEndPos");
    ASSERT_TRUE(addKey && firstFrameButton && lastFrame);
    AnimationManager& animation = AnimationManager::Instance();
    // The store outlives the windows of this process: an earlier test may have left it at another frame.
    QTest::mouseClick(firstFrameButton, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == animation.min; }));
    const int firstFrame = animation.currentFrame;
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, picked).size() == 1; }));
    QTest::mouseClick(lastFrame, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == animation.max; }));
    // The last frame is shown and rendered before the drag.
    ASSERT_TRUE(wait_passes(painter, 3));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(fields_state(window) == made);
    const int keyedFrame = animation.currentFrame;
    ASSERT_GT(keyedFrame, firstFrame);
    const QPoint there = on + QPoint(90, 60);
    // Auto Key is on, as a new user finds it: the drag keys the fields at this frame.
    bool followed = false;
    drag(handle, on, there, [&]() { return followed = !(fields_state(window) == made); });
    ASSERT_TRUE(wait_until([&]() { return !(fields_state(window) == made); }))
        << "followed the pointer: " << followed << ", keys: " << field_keys(window, picked).size()
        << ", selected: " << editor->GetFirstSelectedField();
    ASSERT_TRUE(render_finished(window));
    const FieldsState moved = fields_state(window);
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, picked).size() == 2; }));
    const std::vector<std::vector<CurveKeyframe>> keyed = position_keys(window);
    const std::vector<CurveKeyframe>& path = keyed[std::size_t(picked)];
    ASSERT_EQ(path[0].frame, firstFrame);
    ASSERT_EQ(path[1].frame, keyedFrame);
    EXPECT_EQ(path[0].values, (std::vector<float>{made.positions[std::size_t(picked)].x,
                                                  made.positions[std::size_t(picked)].y}));
    EXPECT_EQ(path[1].values, (std::vector<float>{moved.positions[std::size_t(picked)].x,
                                                  moved.positions[std::size_t(picked)].y}));
    EXPECT_TRUE(fields_state(window) == moved);
    screenshot(window, "corona_user_3_path_keyed");

    // The first key's point lies where the field was; a drag there takes the key, not a field.
    const QPoint key = window_point(window, painter, path[0].values[0] * factor, path[0].values[1] * factor);
    EXPECT_LT(editor->GetFieldPartAt(canvas_mouse(window, key)).index, 0);
    const QPoint keyTo = key + QPoint(-50, 45);
    drag(handle, key, keyTo, [&]() { return field_keys(window, picked) != path; });
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, picked) != path; }));
    const std::vector<std::vector<CurveKeyframe>> reshaped = position_keys(window);
    const CurveKeyframe& dragged = reshaped[std::size_t(picked)][0];
    // The key lands under the pointer: the release point in field units (float mapping of whole view
    // pixels, hence the small tolerance).
    double cx = 0, cy = 0;
    const Mouse release = canvas_mouse(window, keyTo);
    painter->GetViewport()->GetMapper().inverse.Map(release.pos.x, release.pos.y, &cx, &cy);
    EXPECT_NEAR(dragged.values[0], cx / factor, 1e-3);
    EXPECT_NEAR(dragged.values[1], cy / factor, 1e-3);
    EXPECT_EQ(dragged.frame, firstFrame);
    // Its handles moved with it; the other key and the fields at the shown frame stay.
    EXPECT_FLOAT_EQ(dragged.out_handles[0] - path[0].out_handles[0], dragged.values[0] - path[0].values[0]);
    EXPECT_FLOAT_EQ(dragged.out_handles[1] - path[0].out_handles[1], dragged.values[1] - path[0].values[1]);
    EXPECT_EQ(reshaped[std::size_t(picked)][1].values, path[1].values);
    EXPECT_TRUE(fields_state(window) == moved);
    for (std::size_t i = 0; i < keyed.size(); ++i)
        if (int(i) != picked) {
            EXPECT_EQ(reshaped[i], keyed[i]) << i;
        }
    screenshot(window, "corona_user_4_path_reshaped");

    // Edit > Undo puts the key back exactly; Edit > Redo brings the drag back exactly.
    QAction* undo = main_window_test::menu_action(window, "menuEdit_undo");
    QAction* redo = main_window_test::menu_action(window, "menuEdit_redo");
    ASSERT_TRUE(undo && redo);
    undo->trigger();
    ASSERT_TRUE(wait_until([&]() { return position_keys(window) == keyed; }));
    EXPECT_TRUE(fields_state(window) == moved);
    screenshot(window, "corona_user_5_undone");
    redo->trigger();
    ASSERT_TRUE(wait_until([&]() { return position_keys(window) == reshaped; }));
    ASSERT_TRUE(render_finished(window));
    screenshot(window, "corona_user_6_redone");

    // Saved through File > Save As: the name put into the dialog, Save clicked.
    QTemporaryDir dir;
    const QString file = dir.filePath("keyed_corona.tav");
    const CoronaWindowState saved = corona_window_state(window);
    const FieldsState savedFields = fields_state(window);
    const std::unique_ptr<QTimer> answer(main_window_test::answer_file_dialog("FileDialogSaveAs", file));
    QAction* saveAs = main_window_test::menu_action(window, "menuFile_save_as");
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();
    ASSERT_TRUE(wait_until(
        [&]() { return window.windowTitle().contains("keyed_corona.tav") && !window.IsProcessing(); },
        60000));
    ASSERT_TRUE(QFile::exists(file));

    // A new artwork in between, so that what comes back comes from the file.
    QTimer* no = main_window_test::answer_no_to_questions(&window);
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return !corona_window_state(window).corona; }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
    EXPECT_TRUE(animation.AnimatedParameters().isEmpty());

    // File > Open Recent, its first entry.
    QMenu* recent = nullptr;
    for (QMenu* menu : window.findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->menu() && a->menu()->title() == "Open &Recent")
                recent = a->menu();
    ASSERT_NE(recent, nullptr);
    QAction* entry = recent->actions().first();
    ASSERT_EQ(entry->data().toString(), file);
    entry->trigger();
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).corona; }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
    no->stop();
    ASSERT_TRUE(render_finished(window));
    // The same picture: the stored layer pixels come back byte for byte, with the fields where the
    // drag left them and every field's keys, the reshaped one among them.
    EXPECT_EQ(corona_window_state(window).pixels, saved.pixels);
    EXPECT_TRUE(fields_state(window) == savedFields);
    EXPECT_TRUE(position_keys(window) == reshaped);
    screenshot(window, "corona_user_7_opened_again");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// The composed canvas's red, green and blue, three bytes a pixel.
std::vector<int> canvas_colours(MainWindow& window)
{
    std::vector<int> colours;
    in_painter(window, [&colours](Painter* painter) {
        const Image* canvas = painter->GetCanvas()->GetImage();
        const int n = canvas->GetWidth() * canvas->GetHeight();
        colours.reserve(std::size_t(n) * 3);
        for (int i = 0; i < n; ++i) {
            colours.push_back(canvas->GetColors()[i].r);
            colours.push_back(canvas->GetColors()[i].g);
            colours.push_back(canvas->GetColors()[i].b);
        }
    });
    return colours;
}

// The share of pixels that differ from the other picture by more than `levels` in some colour channel.
double changed_share(const std::vector<int>& a, const std::vector<int>& b, int levels)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i + 2 < a.size(); i += 3)
        if (std::abs(a[i] - b[i]) > levels || std::abs(a[i + 1] - b[i + 1]) > levels ||
            std::abs(a[i + 2] - b[i + 2]) > levels)
            ++changed;
    return double(changed) / double(a.size() / 3);
}

} // namespace

// A new user on the first artwork (2000 x 1500, white paper) adds a corona layer and holds the corona
// brush down for two seconds: with the program's own palette the corona shows plainly on the paper.
TEST(MainWindowCorona, TheFirstCoronaStrokeOfANewUserShowsOnTheDefaultPaper)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    Painter* painter = painter_of(window);
    const std::vector<int> paper = canvas_colours(window);
    ASSERT_EQ(paper.size(), std::size_t(2000 * 1500 * 3));

    ASSERT_NO_FATAL_FAILURE(add_corona_layer(window));
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    QWindow* handle = window.windowHandle();
    const QPoint at = beside_the_fields(window, painter);
    QTest::mouseMove(handle, at);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).drawing; }));
    // The user holds the button for two seconds.
    QTest::qWait(2000);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(wait_passes(painter, 3));
    const double share = changed_share(canvas_colours(window), paper, 8);
    screenshot(window, "corona_first_stroke_default_paper");
    EXPECT_GE(share, 0.02) << "changed share of the canvas: " << share;
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// A new user animates a corona layer: its field handles show at once, a field is dragged, the timeline
// plays (the fields take no presses meanwhile), a preview render fills the frame cache from the Layer
// menu's key, a second pass over the same frames renders none of them again (the painter reports every
// corona render it starts), and a field edit keyed at the last frame makes its cached frames render again.
TEST(MainWindowCorona, APreviewRendersEachFrameOnceUntilAFieldEditMakesItStale)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    // The handles show as soon as the layer is there, before any press.
    TimelineDock* dock = nullptr;
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    QWindow* handle = window.windowHandle();
    EXPECT_TRUE(editor->IsDragging());
    screenshot(window, "corona_animation_1_handles_at_once");

    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    auto* first = dock->findChild<QAbstractButton*>("buttonStartPos");
    auto* next = dock->findChild<QAbstractButton*>("buttonNext");
    auto* play = dock->findChild<QAbstractButton*>("buttonPlay");
    ASSERT_TRUE(addKey && first && next && play);
    AnimationManager& animation = AnimationManager::Instance();
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == animation.min; }));
    const int firstFrame = animation.currentFrame;
    // A field to drag; a layout that crowds every field gets a new one from Layer > Corona Fields.
    int picked = field_inside_the_canvas(window, painter);
    for (int attempt = 0; picked < 0 && attempt < 5; ++attempt) {
        main_window_test::menu_action(window, "menuLayers_randomize_fields")->trigger();
        ASSERT_TRUE(render_finished(window));
        picked = field_inside_the_canvas(window, painter);
    }
    ASSERT_GE(picked, 0);
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, picked).size() == 1; }));
    // Five frames on, the field dragged: Auto Key keys it there.
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == firstFrame + 5; }));
    ASSERT_TRUE(render_finished(window));
    const FieldsState made = fields_state(window);
    const QPoint on = position_only_point(window, painter, picked);
    ASSERT_FALSE(on.isNull());
    drag(handle, on, on + QPoint(40, 25), [&]() { return !(fields_state(window) == made); });
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, picked).size() == 2; }));
    ASSERT_TRUE(render_finished(window));
    screenshot(window, "corona_animation_2_field_dragged");

    // While the timeline plays, a press on a field selects nothing and moves nothing.
    editor->ClearSelection();
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return !editor->IsEnabled(); }));
    const QPoint again = position_only_point(window, painter, picked);
    if (!again.isNull()) {
        QTest::mouseMove(handle, again);
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, again);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        EXPECT_TRUE(editor->GetSelectedFields().empty());
    }
    EXPECT_EQ(field_keys(window, picked).size(), 2u);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return editor->IsEnabled(); }));
    ASSERT_TRUE(render_finished(window));
    // That press only hid the handles; a click beside the fields shows them again.
    if (!again.isNull()) {
        EXPECT_FALSE(editor->IsDragging());
        const QPoint beside = beside_the_fields(window, painter);
        QTest::mouseMove(handle, beside);
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, beside);
        ASSERT_TRUE(wait_until([&]() { return editor->IsDragging(); }));
        ASSERT_TRUE(render_finished(window));
    }

    // Layer > Corona Fields > Render Animation Preview by its key: every keyed frame renders once.
    QSignalSpy renders(painter, &PainterQtInterface::CoronaRenderStarted);
    QSignalSpy modes(dock, &TimelineDock::RenderModeChanged);
    const int keyed = 6;
    // Keys reach the window's shortcuts while it is the active window.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.isActiveWindow(); }));
    auto preview = [&]() {
        renders.clear();
        modes.clear();
        QTest::keyClick(handle, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
        // Started and ended (at once, when every frame is cached).
        EXPECT_TRUE(wait_until([&]() { return modes.count() >= 2 && !animation.renderMode; }, 120000))
            << "the preview did not run: " << modes.count();
        EXPECT_TRUE(main_window_test::painter_caught_up(painter));
        return renders.count();
    };
    const int firstPass = preview();
    // Every keyed frame renders; the first may go on with the render still running when it starts.
    EXPECT_GE(firstPass, keyed - 1);
    EXPECT_EQ(animation.frameCache.Frames().size(), keyed);
    // The same frames again: all cached, none rendered.
    EXPECT_EQ(preview(), 0);
    // Stepped through by hand, cached frames are shown, not rendered.
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == firstFrame; }));
    renders.clear();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == firstFrame + 3; }));
    ASSERT_TRUE(wait_passes(painter, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(renders.count(), 0);
    EXPECT_TRUE(animation.showCachedFrame.load());
    screenshot(window, "corona_animation_3_cached_frame_shown");

    // The field dragged again at the last keyed frame: the frames its changed key reaches render again.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == firstFrame + 5; }));
    ASSERT_TRUE(render_finished(window));
    // Any field whose position can be pressed alone (the dragged one may lie under another by now).
    int moving = -1;
    QPoint last;
    for (int f = 0; f < fields_state(window).count && moving < 0; ++f) {
        last = position_only_point(window, painter, f);
        if (!last.isNull())
            moving = f;
    }
    ASSERT_GE(moving, 0);
    const std::vector<CurveKeyframe> before = field_keys(window, moving);
    drag(handle, last, last + QPoint(-30, 20), [&]() { return field_keys(window, moving) != before; });
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, moving) != before; }));
    ASSERT_TRUE(render_finished(window));
    EXPECT_LT(animation.frameCache.Frames().size(), keyed);
    const int stale = keyed - animation.frameCache.Frames().size();
    const int thirdPass = preview();
    EXPECT_GE(thirdPass, stale - 1);
    EXPECT_GT(thirdPass, 0);
    EXPECT_LT(thirdPass, firstPass + stale);
    EXPECT_EQ(animation.frameCache.Frames().size(), keyed);
    screenshot(window, "corona_animation_4_rendered_again");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// While the timeline plays, a press on empty canvas paints nothing with the corona brush: each press
// only hides or shows the field handles, and its release changes nothing. Stopped, the press paints again.
TEST(MainWindowCorona, WhileTheTimelinePlaysAPressOnEmptyCanvasOnlyTogglesTheHandles)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    TimelineDock* dock = nullptr;
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    QWindow* handle = window.windowHandle();
    auto* play = dock->findChild<QAbstractButton*>("buttonPlay");
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(editor->IsDragging());
    ASSERT_TRUE(editor->GetSelectedFields().empty());
    const QPoint beside = beside_the_fields(window, painter);
    QSignalSpy strokes(canvas, &GLWidget::PaintingStarted);

    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return !editor->IsEnabled(); }));
    // It plays: the frames go on by themselves.
    AnimationManager& animation = AnimationManager::Instance();
    const int shownFirst = animation.currentFrame;
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame != shownFirst; }));
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown again" : "hidden");
        QTest::mouseMove(handle, beside);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, beside);
        QTest::mouseMove(handle, beside + QPoint(6, 4));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        EXPECT_EQ(editor->IsDragging(), shown);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, beside + QPoint(6, 4));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        EXPECT_EQ(editor->IsDragging(), shown);
        EXPECT_EQ(strokes.count(), 0);
        ASSERT_FALSE(editor->IsEnabled()) << "the timeline stopped playing";
    }
    screenshot(window, "corona_press_while_playing");

    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return editor->IsEnabled(); }));
    ASSERT_TRUE(render_finished(window));
    ASSERT_NO_FATAL_FAILURE(paint_beside_the_fields(window, painter));
    EXPECT_EQ(strokes.count(), 1);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// The ruler scrubbed over keyed frames, through the window's own field source: while the button is held
// the corona renders its frames with one-cell deposits, and after the release the deposit is bilinear
// again and the layer renders once more, at full quality, for the frame shown.
TEST(MainWindowCorona, AScrubPreviewsTheFramesAndTheReleaseRendersTheShownOneAgain)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    TimelineDock* dock = nullptr;
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    ASSERT_NE(window.GetCoronaFieldSource(), nullptr);
    BrushCorona* brush = painter->GetBrushCorona();
    ASSERT_NE(brush, nullptr);
    ASSERT_EQ(painter->GetCanvas()->GetSampleFactor(), 1.0f);
    EXPECT_TRUE(brush->IsBilinear());

    // The fields keyed at the first frame and, moved, ten frames on: the frames between differ.
    AnimationManager& animation = AnimationManager::Instance();
    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    auto* first = dock->findChild<QAbstractButton*>("buttonStartPos");
    ASSERT_TRUE(addKey && first);
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == animation.min; }));
    const int start = animation.currentFrame;
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, 0).size() == 1; }));
    TimelineWidget* timeline = dock->GetTimelineWidget();
    QWidget* ruler = timeline->GetRuler();
    auto at_frame = [&](int frame) {
        const double p = double(ruler->width()) / double(animation.max - animation.min + 1);
        return QPoint(int((frame - animation.min + 0.5) * p), ruler->height() / 4);
    };
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(start + 10));
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == start + 10; }));
    in_painter(window, [](Painter* p) {
        auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
        ParameterCoord2f* pos = layer->GetCoronaFields()->FieldAt(0)->Pos();
        pos->SetValue(pos->GetValue() + Coord2d<float>(40.0f, 25.0f));
    });
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, 0).size() == 2; }));
    // A frame is done when the layer has reached the fields' target (40, set above) and the brush rests.
    auto frame_done = [&]() {
        return wait_until(
            [&]() {
                const CoronaWindowState now = corona_window_state(window);
                return now.iterations >= 40 && !now.drawing;
            },
            60000);
    };
    ASSERT_TRUE(frame_done());
    const FieldsState keyed = fields_state(window);
    const CoronaWindowState before = corona_window_state(window);

    // Scrubbed back with the button held: the frames render with the one-cell deposit.
    QSignalSpy renders(painter, &PainterQtInterface::CoronaRenderStarted);
    QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(start + 10));
    bool previewed = true;
    for (int f = start + 9; f >= start + 4; --f) {
        const QPoint to = at_frame(f);
        QMouseEvent move(QEvent::MouseMove, to, ruler->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(ruler, &move);
        ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == f; })) << f;
        previewed = previewed && !brush->IsBilinear();
        ASSERT_TRUE(wait_passes(painter, 2));
    }
    // Held still on the last frame until it has rendered.
    ASSERT_TRUE(frame_done());
    EXPECT_TRUE(previewed && !brush->IsBilinear()) << "a scrubbed frame rendered with the bilinear deposit";
    EXPECT_FALSE(fields_state(window) == keyed) << "the fields did not follow the frames";
    const CoronaWindowState held = corona_window_state(window);
    EXPECT_TRUE(held.pixels != before.pixels) << "the layer does not show the scrubbed frame";
    screenshot(window, "corona_scrub_1_held");

    // The release: the bilinear deposit again, and the shown frame renders once more.
    const int beforeRelease = renders.count();
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(start + 4));
    EXPECT_TRUE(wait_until([&]() { return brush->IsBilinear(); })) << "the deposit stayed one-cell";
    EXPECT_TRUE(wait_until([&]() { return renders.count() > beforeRelease; }))
        << "the shown frame was not rendered again";
    ASSERT_TRUE(frame_done());
    EXPECT_TRUE(brush->IsBilinear());
    EXPECT_TRUE(corona_window_state(window).pixels != held.pixels) << "the layer kept the preview's picture";
    EXPECT_EQ(animation.currentFrame, start + 4);
    screenshot(window, "corona_scrub_2_released");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// Layer > Corona Fields > Crop Fields by its key: the field editor's crop mode comes on with the menu's
// check mark, a band dragged on the canvas fits the layout to it, and that one crop ends crop mode (the
// check mark goes with it): the next drag moves the field under it and crops nothing. View > Snap to
// Canvas switches the fields' snapping with it.
TEST(MainWindowCorona, CropFieldsAndSnappingFromTheMenus)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.isActiveWindow(); }));
    QWindow* handle = window.windowHandle();
    QAction* crop = main_window_test::menu_action(window, "menuLayers_crop_fields");
    ASSERT_NE(crop, nullptr);

    QTest::keyClick(handle, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(wait_until([&]() { return editor->IsCropMode(); }));
    EXPECT_TRUE(crop->isChecked());
    const FieldsState before = fields_state(window);
    const QPoint from = window_point(window, painter, 80, 60);
    const QPoint to = window_point(window, painter, 240, 180);
    drag(handle, from, to, [&]() { return editor->IsRubberBandActive(); });
    ASSERT_TRUE(wait_until([&]() { return !(fields_state(window) == before); }));
    ASSERT_TRUE(render_finished(window));
    screenshot(window, "corona_crop_fields");
    EXPECT_TRUE(wait_until([&]() { return !editor->IsCropMode() && !crop->isChecked(); }))
        << "crop mode " << editor->IsCropMode() << ", checked " << crop->isChecked();

    // A plain drag from a field's position now moves that field alone.
    const int picked = field_inside_the_canvas(window, painter);
    ASSERT_GE(picked, 0);
    const FieldsState cropped = fields_state(window);
    const QPoint onField = position_only_point(window, painter, picked);
    ASSERT_FALSE(onField.isNull());
    drag(handle, onField, onField + QPoint(30, 20), [&]() { return !(fields_state(window) == cropped); });
    ASSERT_TRUE(wait_until([&]() { return !(fields_state(window) == cropped); }));
    ASSERT_TRUE(render_finished(window));
    const FieldsState dragged = fields_state(window);
    ASSERT_EQ(dragged.count, cropped.count);
    for (int i = 0; i < cropped.count; ++i) {
        SCOPED_TRACE(i);
        const Coord2d<float> was = cropped.positions[std::size_t(i)], now = dragged.positions[std::size_t(i)];
        if (i == picked) {
            EXPECT_NE(now.x, was.x);
        } else {
            EXPECT_EQ(now.x, was.x);
            EXPECT_EQ(now.y, was.y);
        }
    }
    EXPECT_FALSE(editor->IsCropMode());

    QAction* snap = main_window_test::menu_action(window, "menuView_snap_to_canvas");
    ASSERT_NE(snap, nullptr);
    const bool on = snap->isChecked();
    snap->trigger();
    EXPECT_EQ(editor->IsLockOnGuides(), !on);
    snap->trigger();
    EXPECT_EQ(editor->IsLockOnGuides(), on);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// View > Snap to Canvas is on from a first start, with nothing chosen: the view lays its guides out, and a
// field dragged to a few pixels beside a guide crossing lands on it, not near the view's top-left edge.
// Chosen in the menu with the pointer, it turns the guides and the fields' snapping off.
TEST(MainWindowCorona, SnapToCanvasLandsADraggedFieldOnTheGuides)
{
    // A first start: nothing stored, the window built afterwards.
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.isActiveWindow(); }));
    QWindow* handle = window.windowHandle();
    Viewport* viewport = painter->GetViewport();
    QAction* snap = main_window_test::menu_action(window, "menuView_snap_to_canvas");
    ASSERT_NE(snap, nullptr);
    auto choose_snap = [&]() {
        QMenuBar* bar = window.menuBar();
        QMenu* view = nullptr;
        for (QAction* top : bar->actions())
            if (top->text() == "&View")
                view = top->menu();
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                          bar->actionGeometry(view->menuAction()).center());
        ASSERT_TRUE(wait_until([&]() { return view->isVisible(); }));
        const QPoint at = view->actionGeometry(snap).center();
        QTest::mouseMove(view, at);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(wait_until([&]() { return !view->isVisible(); }));
    };
    // Checked from the start, and what it drives follows the mark without a toggle.
    ASSERT_TRUE(snap->isChecked());
    EXPECT_TRUE(viewport->IsLockOnGuides());
    EXPECT_TRUE(editor->IsLockOnGuides());

    const int picked = field_inside_the_canvas(window, painter);
    ASSERT_GE(picked, 0);
    // The other fields gather in a corner far from every guide (the new layer places them at random), so
    // that the guides, not another field's row or column, are nearest to the dragged one.
    in_painter(window, [picked](Painter* p) {
        auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
        CoronaFields* fields = layer->GetCoronaFields();
        const float f = p->GetCanvas()->GetSampleFactor();
        for (int i = 0; i < fields->GetCountValue(); ++i)
            if (i != picked)
                fields->FieldAt(i)->Pos()->SetValue(
                    Coord2d<float>((10.0f + 2.0f * i) / f, (228.0f - 2.0f * i) / f));
    });
    ASSERT_TRUE(render_finished(window));
    const QPoint from = position_only_point(window, painter, picked);
    ASSERT_FALSE(from.isNull());
    const FieldsState before = fields_state(window);
    const Coord2d<float> start = before.positions[std::size_t(picked)];
    const float scale = viewport->GetScale();
    ASSERT_GT(scale, 0.0f);
    // The three guides of each axis quarter the 320 x 240 canvas. A crossing no other field lines up
    // with, so that no field's row or column is nearer than the guides.
    auto clear_of_fields = [&](float guide, bool xAxis) {
        for (int i = 0; i < before.count; ++i) {
            const Coord2d<float> p = before.positions[std::size_t(i)];
            if (i != picked && std::fabs((xAxis ? p.x : p.y) - guide) * scale < 30.0f)
                return false;
        }
        return true;
    };
    float gx = -1.0f, gy = -1.0f;
    for (const float x : {160.0f, 80.0f, 240.0f})
        if (gx < 0.0f && clear_of_fields(x, true))
            gx = x;
    for (const float y : {120.0f, 60.0f, 180.0f})
        if (gy < 0.0f && clear_of_fields(y, false))
            gy = y;
    ASSERT_GE(gx, 0.0f);
    ASSERT_GE(gy, 0.0f);
    // Four view pixels beside the crossing, well inside the snapping distance.
    const float beside = 4.0f / scale;
    const QPoint move(int(std::lround((gx + beside - start.x) * scale)),
                      int(std::lround((gy + beside - start.y) * scale)));
    drag(handle, from, from + move, [&]() { return !(fields_state(window) == before); });
    ASSERT_TRUE(wait_until([&]() { return !(fields_state(window) == before); }));
    ASSERT_TRUE(render_finished(window));
    const Coord2d<float> landed = fields_state(window).positions[std::size_t(picked)];
    EXPECT_NEAR(landed.x, gx, 0.05f);
    EXPECT_NEAR(landed.y, gy, 0.05f);
    screenshot(window, "corona_snap_to_guides");

    // Unchecked in the menu, the guides go and the fields no longer snap.
    ASSERT_NO_FATAL_FAILURE(choose_snap());
    EXPECT_FALSE(snap->isChecked());
    EXPECT_FALSE(viewport->IsLockOnGuides());
    EXPECT_FALSE(editor->IsLockOnGuides());
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// The right button pans the view over the field handles too; with Shift held it edits them instead,
// toggling the field under it as a Shift press of the left button does.
TEST(MainWindowCorona, TheRightButtonPansUnlessShiftHoldsItOnTheFields)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    ASSERT_TRUE(editor->IsDragging());
    const int picked = field_inside_the_canvas(window, painter);
    ASSERT_GE(picked, 0);
    const QPoint on = position_only_point(window, painter, picked);
    ASSERT_FALSE(on.isNull());
    QWindow* handle = window.windowHandle();
    Viewport* viewport = painter->GetViewport();

    struct Press {
        Qt::KeyboardModifiers modifiers;
        bool pans;
        bool selectedAfter;
    };
    const Press presses[] = {
        {Qt::NoModifier, true, false},
        {Qt::ShiftModifier, false, true},
        {Qt::NoModifier, true, true},
        {Qt::ShiftModifier, false, false},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(int(p.modifiers) + int(p.selectedAfter));
        QTest::mouseMove(handle, on);
        QTest::mousePress(handle, Qt::RightButton, p.modifiers, on);
        if (p.pans) {
            ASSERT_TRUE(wait_until([&]() { return viewport->IsMoving(); }));
        }
        QTest::mouseRelease(handle, Qt::RightButton, p.modifiers, on);
        ASSERT_TRUE(wait_until([&]() { return editor->IsFieldSelected(picked) == p.selectedAfter; }));
        ASSERT_TRUE(wait_until([&]() { return !viewport->IsMoving(); }));
        // The handles stay shown after either kind of press.
        EXPECT_TRUE(editor->IsDragging());
        ASSERT_TRUE(render_finished(window));
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// Clicks an entry of Layer > Corona Fields (or of its submenu `submenu`) with the pointer, opening each
// menu on the way with a click as a user does.
void choose_corona_entry(MainWindow& window, const char* submenu, const char* id)
{
    QMenuBar* bar = window.menuBar();
    QMenu* layer = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == "&Layer")
            layer = top->menu();
    ASSERT_NE(layer, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(layer->menuAction()).center());
    ASSERT_TRUE(wait_until([&]() { return layer->isVisible(); }));
    auto open = [](QMenu* parent, QMenu* child) {
        const QPoint at = parent->actionGeometry(child->menuAction()).center();
        QTest::mouseMove(parent, at);
        QTest::mouseClick(parent, Qt::LeftButton, Qt::NoModifier, at);
        return wait_until([&]() { return child->isVisible(); });
    };
    QMenu* menu = layer->findChild<QMenu*>("menuLayers_corona_fields");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(open(layer, menu));
    if (submenu) {
        QMenu* sub = menu->findChild<QMenu*>(submenu);
        ASSERT_NE(sub, nullptr);
        ASSERT_TRUE(open(menu, sub));
        menu = sub;
    }
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->property("id").toString() == QLatin1String(id))
            entry = a;
    ASSERT_NE(entry, nullptr) << id;
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&]() { return !layer->isVisible(); }));
}

float field_mass(MainWindow& window, int field)
{
    float mass = 0.0f;
    in_painter(window, [&mass, field](Painter* painter) {
        auto* layer = dynamic_cast<LayerCorona*>(painter->GetLayerManager()->GetCurrentLayer());
        if (layer)
            mass = layer->GetCoronaFields()->FieldAt(field)->Mass()->GetValue();
    });
    return mass;
}

} // namespace

// Layer > Corona Fields > Edit Field Path puts the canvas into editing the path of one field (the first
// of a selection of several) and takes it out again; Reset Tangents gives the field's keys their
// automatic handles back as one undo step, which Ctrl+Z takes back exactly.
TEST(MainWindowCorona, EditFieldPathAndResetTangentsFromTheMenuWithUndo)
{
    MainWindow window;
    main_window_test::KeyRouter router{window};
    test_support::MessageRecorder messages;
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    ASSERT_GE(fields_state(window).count, 2);
    ASSERT_TRUE(render_finished(window));
    AnimationManager& animation = AnimationManager::Instance();
    const int first = animation.min, last = std::max(animation.max, animation.min + 10);
    // Field 0 keyed at two frames, the first key with handles the user had drawn.
    in_painter(window, [&](Painter* p) {
        auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
        ParameterCoord2f* pos = layer->GetCoronaFields()->FieldAt(0)->Pos();
        const Coord2d<float> at = pos->GetValue();
        CurveKeyframe drawn(first, {at.x, at.y});
        drawn.manual_handles = true;
        drawn.in_handles = {at.x - 30.0f, at.y + 25.0f};
        drawn.out_handles = {at.x + 30.0f, at.y - 25.0f};
        keyframe_store().SetKeyframe(pos, drawn, true, true);
        keyframe_store().SetKeyframe(pos, CurveKeyframe(last, {at.x + 40.0f, at.y + 30.0f}), true, false);
    });
    const std::vector<CurveKeyframe> drawn = field_keys(window, 0);
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_TRUE(drawn[0].manual_handles);
    editor->SetSelection({0, 1});
    CurveEditor* curve = editor->GetCurveEditor();
    ASSERT_FALSE(curve->IsEditMode());

    ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_edit_field_path"));
    ASSERT_TRUE(wait_until([&]() { return curve->IsEditMode(); }, 60000)) << "Edit Field Path";
    EXPECT_EQ(editor->GetSelectedFields(), (std::unordered_set<int>{0})) << "the path of one field";
    EXPECT_TRUE(main_window_test::menu_action(window, "menuLayers_edit_field_path")->isChecked());
    screenshot(window, "corona_edit_field_path");

    ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_reset_tangents"));
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, 0) != drawn; }, 60000)) << "Reset Tangents";
    const std::vector<CurveKeyframe> reset = field_keys(window, 0);
    ASSERT_EQ(reset.size(), 2u);
    EXPECT_FALSE(reset[0].manual_handles);
    EXPECT_NE(reset[0].out_handles, drawn[0].out_handles);
    EXPECT_EQ(reset[0].values, drawn[0].values) << "the keys stay where they are";
    EXPECT_EQ(reset[1].values, drawn[1].values);
    ASSERT_TRUE(render_finished(window));

    // Ctrl+Z on the canvas: the drawn handles come back exactly.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    window.FocusCanvas();
    ASSERT_TRUE(wait_until([&]() { return QApplication::focusWidget() == window.GetCanvasWidget(); }, 60000));
    QTest::keyClick(window.GetCanvasWidget(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, 0) == drawn; }, 60000)) << "Ctrl+Z";
    ASSERT_TRUE(render_finished(window));

    // Chosen again, Edit Field Path ends the path editing.
    ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_edit_field_path"));
    ASSERT_TRUE(wait_until([&]() { return !curve->IsEditMode(); }, 60000));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// The number of fields is chosen from Layer > Corona Fields > Field Count as one undo step; the settings
// of one field are copied onto another from the same menu.
TEST(MainWindowCorona, FieldCountAndFieldSettingsFromTheMenu)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    const int made = fields_state(window).count;
    const int wanted = made == 3 ? 5 : 3;

    ASSERT_NO_FATAL_FAILURE(
        choose_corona_entry(window, "menuLayers_field_count",
                            ("menuLayers_field_count_" + QByteArray::number(wanted)).constData()));
    ASSERT_TRUE(wait_until([&]() { return fields_state(window).count == wanted; }));
    ASSERT_TRUE(render_finished(window));
    QAction* undo = main_window_test::menu_action(window, "menuEdit_undo");
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    ASSERT_TRUE(wait_until([&]() { return fields_state(window).count == made; }));
    ASSERT_TRUE(render_finished(window));
    ASSERT_NO_FATAL_FAILURE(
        choose_corona_entry(window, "menuLayers_field_count", "menuLayers_field_count_3"));
    ASSERT_TRUE(wait_until([&]() { return fields_state(window).count == 3; }));
    ASSERT_TRUE(render_finished(window));

    // Two fields apart from each other, of different strength.
    const float factor = painter->GetCanvas()->GetSampleFactor();
    in_painter(window, [factor](Painter* p) {
        auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
        CoronaFields* f = layer->GetCoronaFields();
        // Handles of modest size (the lengths are stored squared), clear of each other.
        const float places[3][2] = {{80, 120}, {240, 120}, {160, 40}};
        for (int i = 0; i < 3; ++i) {
            CoronaField* field = f->FieldAt(i);
            field->Pos()->SetValue(Coord2d<float>(places[i][0] / factor, places[i][1] / factor));
            field->Mass()->SetValueOutClamped(i == 0 ? 900.0f : 1600.0f);
            field->DistZ()->SetValueOutClamped(i == 1 ? 225.0f : 100.0f);
            field->DistLength()->SetValueOutClamped(i == 1 ? 625.0f : 400.0f);
        }
    });
    // Position, mass and both distances of one field.
    auto settings = [&window](int field) {
        std::array<float, 5> v{};
        in_painter(window, [&v, field](Painter* p) {
            auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
            if (!layer)
                return;
            const CoronaField* f = layer->GetCoronaFields()->FieldAt(field);
            const Coord2d<float> pos = f->Pos()->GetValue();
            v = {pos.x, pos.y, f->Mass()->GetValue(), f->DistZ()->GetValue(), f->DistLength()->GetValue()};
        });
        return v;
    };
    ASSERT_TRUE(render_finished(window));
    const float source = field_mass(window, 0);
    ASSERT_NE(source, field_mass(window, 1));
    const std::array<float, 5> before = settings(1);
    const QPoint first = position_only_point(window, painter, 0);
    const QPoint second = position_only_point(window, painter, 1);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    QWindow* handle = window.windowHandle();
    QTest::mouseMove(handle, first);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, first);
    ASSERT_TRUE(wait_until([&]() { return editor->IsFieldSelected(0); }));
    ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_copy_field_settings"));
    QTest::mouseMove(handle, second);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, second);
    ASSERT_TRUE(wait_until([&]() { return editor->IsFieldSelected(1) && !editor->IsFieldSelected(0); }));
    ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_paste_field_settings"));
    ASSERT_TRUE(wait_until([&]() { return field_mass(window, 1) == source; }));
    ASSERT_TRUE(render_finished(window));
    // Mass and both distances come over; the field stays where it was.
    const std::array<float, 5> from = settings(0), pasted = settings(1);
    EXPECT_EQ(pasted[0], before[0]);
    EXPECT_EQ(pasted[1], before[1]);
    for (int k = 2; k < 5; ++k)
        EXPECT_EQ(pasted[std::size_t(k)], from[std::size_t(k)]) << k;
    screenshot(window, "corona_field_settings_pasted");
    // One undo step gives the field its own settings back.
    undo->trigger();
    ASSERT_TRUE(wait_until([&]() { return settings(1) == before; }));
    ASSERT_TRUE(render_finished(window));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// A bitmap layer chosen in the Layers dock while Render Animation Preview runs: the corona layer the
// preview rendered is no longer the current one, so the preview ends there and gives the timeline's
// controls and the field editor back, rather than waiting for frames nobody renders.
TEST(MainWindowCorona, ChoosingABitmapLayerDuringAPreviewEndsIt)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    TimelineDock* dock = nullptr;
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    auto* first = dock->findChild<QAbstractButton*>("buttonStartPos");
    auto* last = dock->findChild<QAbstractButton*>("buttonEndPos");
    auto* next = dock->findChild<QAbstractButton*>("buttonNext");
    auto* play = dock->findChild<QAbstractButton*>("buttonPlay");
    ASSERT_TRUE(addKey && first && last && next && play);
    AnimationManager& animation = AnimationManager::Instance();
    // Keys at the first and the last frame: a preview long enough to be caught while it renders.
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == animation.min; }));
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, 0).size() == 1; }));
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return animation.currentFrame == animation.max; }));
    ASSERT_TRUE(render_finished(window));
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return field_keys(window, 0).size() == 2; }));
    ASSERT_TRUE(render_finished(window));

    PanelLayers* panel = window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    auto* view = panel->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 2);
    ASSERT_FALSE(view->GetSelectedRows().empty());
    const int bitmapRow = 1 - view->GetSelectedRows().front();

    QSignalSpy renders(painter_of(window), &PainterQtInterface::CoronaRenderStarted);
    ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_render_preview"));
    ASSERT_TRUE(wait_until([&]() { return animation.renderMode && renders.count() > 0; }))
        << "the preview did not start";
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(editor->IsEnabled());

    const QModelIndex index = view->model()->index(bitmapRow, 2);
    view->scrollTo(index);
    const QRect rect = view->visualRect(index) & view->viewport()->rect();
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    ASSERT_TRUE(wait_until([&]() { return !corona_window_state(window).corona; }))
        << "the click on the bitmap layer changed nothing";
    EXPECT_TRUE(wait_until([&]() { return !animation.renderMode; })) << "the timeline stayed in render mode";
    for (QAbstractButton* button : {addKey, first, last, next, play})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(play->isChecked());
    EXPECT_TRUE(dock->GetTimelineWidget()->isEnabled());
    EXPECT_TRUE(editor->IsEnabled()) << "the field editor stayed off";
    screenshot(window, "corona_preview_left_for_a_bitmap_layer");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// A render replaces the layer's picture: Layer > Corona Fields > Randomize Fields renders the new
// fields alone, Ctrl+Z gives back the old picture to the byte and Ctrl+Shift+Z the new one, also while
// the render before is still running; so does Ctrl+Z after a field drag, and a save after the undo
// holds the old picture.
TEST(MainWindowCorona, UndoingRandomizedFieldsGivesBackTheirPictureAndTheSaveHoldsIt)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    QSignalSpy renders(painter, &PainterQtInterface::CoronaRenderStarted);
    QAction* randomize = main_window_test::menu_action(window, "menuLayers_randomize_fields");
    ASSERT_NE(randomize, nullptr);
    // A render asked for by `start` has begun and ended.
    const auto rendered = [&](const std::function<void()>& start) {
        const int before = renders.count();
        start();
        ASSERT_TRUE(wait_until([&] { return renders.count() > before; }, 60000));
        ASSERT_TRUE(render_finished(window));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    };
    // Keys reach the window's shortcuts while it is the active window.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.isActiveWindow(); }));
    QWindow* handle = window.windowHandle();
    const auto key = [handle](Qt::KeyboardModifiers modifiers) {
        return [handle, modifiers] { QTest::keyClick(handle, Qt::Key_Z, modifiers); };
    };
    // A: the fields' own picture, rendered once more from scratch after its first render.
    ASSERT_NO_FATAL_FAILURE(rendered([&] { randomize->trigger(); }));
    const FieldsState fieldsA = fields_state(window);
    const CoronaWindowState a = corona_window_state(window);
    ASSERT_FALSE(a.content.IsEmpty());
    screenshot(window, "corona_undo_1_a");

    ASSERT_NO_FATAL_FAILURE(rendered([&] { randomize->trigger(); }));
    const FieldsState fieldsB = fields_state(window);
    ASSERT_FALSE(fieldsB == fieldsA);
    const CoronaWindowState b = corona_window_state(window);
    ASSERT_NE(b.pixels, a.pixels);
    screenshot(window, "corona_undo_2_b");

    struct Step {
        const char* what;
        Qt::KeyboardModifiers modifiers;
        const FieldsState* fields;
        const CoronaWindowState* picture;
    };
    const Step steps[] = {{"undo to A", Qt::ControlModifier, &fieldsA, &a},
                          {"redo to B", Qt::ControlModifier | Qt::ShiftModifier, &fieldsB, &b},
                          {"undo to A again", Qt::ControlModifier, &fieldsA, &a}};
    // An undo puts the picture from before the step back; a redo renders the step's fields again.
    const auto settled = [&](const std::function<void()>& start, const CoronaWindowState& picture) {
        start();
        ASSERT_TRUE(wait_until("the step's picture",
                               [&] { return corona_window_state(window).pixels == picture.pixels; }));
        ASSERT_TRUE(render_finished(window));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_NO_FATAL_FAILURE(settled(key(step.modifiers), *step.picture));
        EXPECT_TRUE(fields_state(window) == *step.fields);
        const CoronaWindowState now = corona_window_state(window);
        EXPECT_TRUE(now.pixels == step.picture->pixels);
    }
    screenshot(window, "corona_undo_3_undone");

    // Keys that come faster than the renders: the undo lands while the redo's render runs.
    const int before = renders.count();
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&] { return renders.count() > before && corona_window_state(window).drawing; }));
    ASSERT_NO_FATAL_FAILURE(settled(key(Qt::ControlModifier), a));
    EXPECT_TRUE(fields_state(window) == fieldsA);
    EXPECT_TRUE(corona_window_state(window).pixels == a.pixels);

    // A field dragged on the canvas, then Ctrl+Z: the picture before the drag, to the byte. The field
    // to drag may first be set where a press takes it alone, which renders a new picture before.
    const int picked = field_inside_the_canvas(window, painter);
    ASSERT_GE(picked, 0);
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    const FieldsState beforeDrag = fields_state(window);
    const CoronaWindowState undragged = corona_window_state(window);
    const QPoint on = position_only_point(window, painter, picked);
    ASSERT_FALSE(on.isNull());
    QTest::mouseMove(handle, on);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, on);
    ASSERT_TRUE(wait_until([&]() { return editor->IsFieldSelected(picked); }));
    ASSERT_NO_FATAL_FAILURE(rendered([&] {
        drag(handle, on, on + QPoint(40, 25), [&]() { return !(fields_state(window) == beforeDrag); });
    }));
    const FieldsState dragged = fields_state(window);
    ASSERT_FALSE(dragged == beforeDrag);
    const CoronaWindowState draggedPicture = corona_window_state(window);
    EXPECT_NE(draggedPicture.pixels, undragged.pixels);
    screenshot(window, "corona_undo_4_dragged");
    ASSERT_NO_FATAL_FAILURE(settled(key(Qt::ControlModifier), undragged));
    EXPECT_TRUE(fields_state(window) == beforeDrag);
    EXPECT_TRUE(corona_window_state(window).pixels == undragged.pixels);
    ASSERT_NO_FATAL_FAILURE(rendered(key(Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_TRUE(fields_state(window) == dragged);
    EXPECT_TRUE(corona_window_state(window).pixels == draggedPicture.pixels);
    ASSERT_NO_FATAL_FAILURE(settled(key(Qt::ControlModifier), undragged));
    ASSERT_TRUE(fields_state(window) == beforeDrag);

    // Saved after the undo and opened again: the picture before the drag.
    QTemporaryDir dir;
    const QString path = dir.filePath("undone.tav");
    bool done = false;
    window.SaveFile(path, [&done]() { done = true; });
    ASSERT_TRUE(wait_until([&]() { return done; }, 60000));
    QTimer* no = main_window_test::answer_no_to_questions(&window);
    window.OpenArtwork(path);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("undone.tav"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
    no->stop();
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).corona; }));
    ASSERT_TRUE(render_finished(window));
    EXPECT_TRUE(corona_window_state(window).pixels == undragged.pixels);
    EXPECT_TRUE(fields_state(window) == beforeDrag);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// A layer's picture by id, whether or not it is current; empty when it is no corona layer.
std::vector<unsigned char> corona_picture(MainWindow& window, int id, int* iterations = nullptr)
{
    std::vector<unsigned char> pixels;
    in_painter(window, [&](Painter* p) {
        if (auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetLayerById(id))) {
            const Image* image = layer->GetImage();
            pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
            if (iterations)
                *iterations = layer->iterations;
        }
    });
    return pixels;
}

std::size_t differing_bytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    std::size_t n = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i];
    return n;
}

int current_layer_id(MainWindow& window)
{
    int id = -1;
    in_painter(window, [&id](Painter* p) { id = p->GetLayerManager()->GetCurrentLayerId(); });
    return id;
}

} // namespace

// Two corona layers: Layer > Corona Fields > Randomize Fields on the upper one and, while its render
// runs, a click on the lower one's row. The lower layer keeps its picture to the byte, and the upper
// one shows its new fields as they render alone (the picture that an undo and a redo render afresh).
TEST(MainWindowCorona, AClickOnAnotherCoronaLayerDuringARenderLeavesEachItsOwnPicture)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    // Large enough that a render lasts many passes, so that the click lands while it runs.
    constexpr int kWidth = 800, kHeight = 600;
    ASSERT_NO_FATAL_FAILURE(open_artwork_with_colour_ramp(window, kWidth, kHeight));

    PanelLayers* panel = window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    auto* view = panel->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    auto* addCorona = window.findChild<QAbstractButton*>("buttonNewCorona");
    ASSERT_NE(addCorona, nullptr);
    // "Add Corona Layer" in the Layers dock; the new layer is current and its first render has ended.
    const auto add = [&](int* id) {
        const int rows = view->model()->rowCount();
        const int before = current_layer_id(window);
        QTest::mouseClick(addCorona, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&]() { return view->model()->rowCount() == rows + 1; })) << "no row added";
        ASSERT_TRUE(wait_until([&]() {
            const CoronaWindowState s = corona_window_state(window);
            return s.corona && s.coronaTool && current_layer_id(window) != before;
        })) << "the new corona layer did not become current";
        *id = current_layer_id(window);
        ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).iterations > 0; }, 60000));
        ASSERT_TRUE(render_finished(window));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ASSERT_TRUE(render_finished(window));
    };
    // The Layers panel's rows are the layer manager's indices, the top of the stack first.
    const auto row_of = [&](int id) {
        int row = -1;
        in_painter(window, [&](Painter* p) {
            for (int i = 0; i < p->GetLayerManager()->GetLayerCount(); ++i)
                if (p->GetLayerManager()->GetLayerByIndex(i)->GetId() == id)
                    row = i;
        });
        return row;
    };
    const auto click_row = [&](int row) {
        const QModelIndex index = view->model()->index(row, 2);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << row;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    };
    int lower = -1, upper = -1;
    ASSERT_NO_FATAL_FAILURE(add(&lower));
    ASSERT_NO_FATAL_FAILURE(add(&upper));
    ASSERT_NE(lower, upper);
    const std::vector<unsigned char> lowerPicture = corona_picture(window, lower);
    ASSERT_FALSE(lowerPicture.empty());
    const int lowerRow = row_of(lower);
    const int upperRow = row_of(upper);
    ASSERT_TRUE(lowerRow >= 0 && upperRow >= 0);
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    ASSERT_EQ(current_layer_id(window), upper);
    ASSERT_EQ(differing_bytes(corona_picture(window, lower), lowerPicture), 0u) << "choosing rows rendered";

    QSignalSpy renders(painter, &PainterQtInterface::CoronaRenderStarted);
    ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_randomize_fields"));
    int left = 0;
    ASSERT_TRUE(wait_until([&]() {
        in_painter(window, [&left](Painter* p) { left = p->GetBrushCorona()->GetUpdatesLeft(); });
        return renders.count() > 0 && left > 0;
    })) << "the new fields' render was not seen running";
    ASSERT_NO_FATAL_FAILURE(click_row(lowerRow));
    ASSERT_TRUE(wait_until([&]() { return current_layer_id(window) == lower; }))
        << "the click on the other corona layer did not choose it";
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(wait_passes(painter, 5));
    screenshot(window, "corona_switch_during_render_lower");
    EXPECT_EQ(differing_bytes(corona_picture(window, lower), lowerPicture), 0u)
        << "the lower layer's picture changed; the click came with " << left << " updates of the render left";
    int iterations = 0;
    const std::vector<unsigned char> upperAfterClick = corona_picture(window, upper, &iterations);
    EXPECT_EQ(iterations, BrushCorona::kRequestedRenderUpdates)
        << "the upper layer's render was left unfinished (" << left << " updates left at the click)";

    // The upper layer again; Ctrl+Z gives the picture from before the randomizing back, and
    // Ctrl+Shift+Z renders the randomized fields afresh, alone.
    ASSERT_NO_FATAL_FAILURE(click_row(upperRow));
    ASSERT_TRUE(wait_until([&]() { return current_layer_id(window) == upper; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.isActiveWindow(); }));
    QWindow* handle = window.windowHandle();
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("Ctrl+Z to give the picture before the randomizing",
                           [&] { return corona_picture(window, upper) != upperAfterClick; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    const int before = renders.count();
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&] { return renders.count() > before; }, 60000)) << "no render after the key";
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    screenshot(window, "corona_switch_during_render_upper_alone");
    EXPECT_EQ(differing_bytes(corona_picture(window, upper), upperAfterClick), 0u)
        << "the upper layer's picture after the click differs from its fields rendered alone";
    EXPECT_EQ(differing_bytes(corona_picture(window, lower), lowerPicture), 0u);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// The frames whose key marks the ruler shows on the screen (not a fresh paint of the widget, which would
// read the keys afresh): the columns of the marks' colours in the ruler's lower half.
std::set<int> ruler_key_frames(TimelineWidget* timeline)
{
    QWidget* ruler = timeline->GetRuler();
    const QPoint origin = ruler->mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, origin.x(), origin.y(), ruler->width(), ruler->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    const AnimationManager& store = AnimationManager::Instance();
    const double p = double(ruler->width()) / double(store.max - store.min + 1);
    std::set<int> frames;
    for (int y = shot.height() / 2; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y) & 0xffffff;
            if (c == 0xcc8b1c || c == 0xe15f2b)
                frames.insert(store.min + int(double(x) / p));
        }
    return frames;
}

std::string frames_text(const std::set<int>& frames)
{
    std::string text;
    for (int f : frames)
        text += std::to_string(f) + " ";
    return text.empty() ? "none" : text;
}

} // namespace

// Two corona layers keyed at different frames, then the other one chosen with a click on its row in the
// Layers list: the ruler shows that layer's keys at once, with no press on the ruler; a vector layer
// added (no keys) leaves the ruler without marks.
TEST(MainWindowCorona, AnotherLayerChosenInTheListShowsItsOwnKeysOnTheRuler)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    CoronaFieldEditor* editor = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    Painter* painter = painter_of(window);
    TimelineWidget* timeline = dock->GetTimelineWidget();
    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    auto* lastFrame = dock->findChild<QAbstractButton*>("buttonEndPos");
    auto* firstFrame = dock->findChild<QAbstractButton*>("buttonStartPos");
    ASSERT_TRUE(addKey && lastFrame && firstFrame);
    const AnimationManager& store = AnimationManager::Instance();
    QTest::mouseClick(firstFrame, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the first frame", [&] { return store.currentFrame == store.min; }));
    const int first = store.currentFrame;
    const auto current_name = [&] {
        QString name;
        in_painter(window, [&](Painter* p) {
            name = QString::fromStdString(p->GetLayerManager()->GetCurrentLayer()->GetName());
        });
        return name;
    };

    // The first layer keyed where the timeline stands, the second at the last frame.
    const QString firstLayer = current_name();
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the first layer's key on the ruler", [&] {
        return ruler_key_frames(timeline) == std::set<int>{first};
    })) << frames_text(ruler_key_frames(timeline));
    ASSERT_NO_FATAL_FAILURE(add_corona_layer(window));
    ASSERT_NE(current_name(), firstLayer);
    QTest::mouseClick(lastFrame, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the last frame", [&] { return store.currentFrame == store.max; }));
    const int last = store.currentFrame;
    ASSERT_NE(last, first);
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the second layer's key on the ruler", [&] {
        return ruler_key_frames(timeline) == std::set<int>{last};
    })) << frames_text(ruler_key_frames(timeline));

    // The first layer's row clicked in the Layers list.
    LayersView* view = window.GetLayersPanel()->GetLayersView();
    int row = -1;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 2).data(Qt::DisplayRole).toString() == firstLayer)
            row = r;
    ASSERT_GE(row, 0);
    const QRect cell = view->visualRect(view->model()->index(row, 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_TRUE(wait_until("the first layer to be current", [&] { return current_name() == firstLayer; }));
    ASSERT_TRUE(wait_passes(painter, 3));
    EXPECT_TRUE(wait_until("the first layer's keys on the ruler",
                           [&] { return ruler_key_frames(timeline) == std::set<int>{first}; }))
        << "the ruler shows keys at " << frames_text(ruler_key_frames(timeline));

    // A vector layer has no keys: the ruler shows none.
    auto* addVector = window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the vector layer", [&] { return editor->GetCoronaFields() == nullptr; }));
    ASSERT_TRUE(wait_passes(painter, 3));
    EXPECT_TRUE(wait_until("no keys on the ruler", [&] { return ruler_key_frames(timeline).empty(); }))
        << "the ruler shows keys at " << frames_text(ruler_key_frames(timeline));
    screenshot(window, "ruler_of_a_vector_layer");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// Render Animation Preview by its key over 21 keyed frames: the status line counts the frames done of the
// frames to do while it runs, Esc stops it (the frames done stay cached, the timeline's controls come back)
// and says after how many; the key again renders only the frames left.
TEST(MainWindowCorona, APreviewCountsItsFramesAndEscStopsIt)
{
    MainWindow window;
    // The window's keys as the program routes them (Esc among them).
    main_window_test::KeyRouter router(window);
    test_support::MessageRecorder messages;
    CoronaFieldEditor* editor = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    Painter* painter = painter_of(window);
    QWindow* handle = window.windowHandle();
    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    auto* firstFrame = dock->findChild<QAbstractButton*>("buttonStartPos");
    auto* next = dock->findChild<QAbstractButton*>("buttonNext");
    auto* play = dock->findChild<QAbstractButton*>("buttonPlay");
    ASSERT_TRUE(addKey && firstFrame && next && play);
    AnimationManager& animation = AnimationManager::Instance();
    animation.frameCache.Clear(true);
    QTest::mouseClick(firstFrame, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the first frame", [&] { return animation.currentFrame == animation.min; }));
    QTest::mouseClick(addKey, Qt::LeftButton);
    const int from = animation.currentFrame;
    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the 21st frame", [&] { return animation.currentFrame == from + 20; }));
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until("two keys", [&] { return field_keys(window, 0).size() == 2; }));
    ASSERT_TRUE(render_finished(window));
    const int toDo = 21;

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the active window", [&] { return window.isActiveWindow(); }));
    QStatusBar* status = window.statusBar();
    const QRegularExpression counting("^Rendering the animation preview: (\\d+) of (\\d+) frames done\\. Esc "
                                      "stops it\\.$");
    // The frames done as the status line shows them now; -1 while it shows no count.
    const auto shown_done = [&]() {
        const QRegularExpressionMatch m = counting.match(status->currentMessage());
        if (!m.hasMatch() || m.captured(2).toInt() != toDo)
            return -1;
        return m.captured(1).toInt();
    };
    QTest::keyClick(handle, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(wait_until("the preview to start", [&] { return animation.renderMode; }));
    ASSERT_TRUE(wait_until("a frame counted in the status line", [&] { return shown_done() >= 1; }))
        << "the status line said: " << status->currentMessage().toStdString();
    EXPECT_FALSE(play->isEnabled()) << "Play works while the preview renders";
    // No wait here: the frames go on rendering.
    window.grab().save(test_support::output_dir() + "/corona_preview_counting.png");

    QTest::keyClick(handle, Qt::Key_Escape);
    ASSERT_TRUE(wait_until("Esc to stop the preview", [&] { return !animation.renderMode; }))
        << "the preview goes on after Esc";
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    const int done = animation.frameCache.Frames().size();
    EXPECT_GE(done, 1);
    EXPECT_LT(done, toDo);
    EXPECT_EQ(status->currentMessage().toStdString(),
              "The animation preview was stopped after " + std::to_string(done) + " of " +
                  std::to_string(toDo) + " frames; the frames done are kept.");
    EXPECT_TRUE(play->isEnabled()) << "the timeline's controls stay off after Esc";
    screenshot(window, "corona_preview_stopped");

    // Again: only the frames left are counted and rendered.
    QTest::keyClick(handle, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    const std::string rendered = "The animation preview is rendered: " + std::to_string(toDo - done) +
                                 " of " + std::to_string(toDo - done) + " frames.";
    EXPECT_TRUE(wait_until(
        "the preview to end",
        [&] { return !animation.renderMode && status->currentMessage().toStdString() == rendered; }, 300000))
        << "the status line said: " << status->currentMessage().toStdString();
    EXPECT_EQ(animation.frameCache.Frames().size(), toDo);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// The fields' own steps a frame, as a file could hold them: many keep a frame rendering for seconds.
void set_frame_steps(MainWindow& window, int steps)
{
    in_painter(window, [steps](Painter* p) {
        if (auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer())) {
            int n = steps;
            layer->GetCoronaFields()
                ->GetParameters()
                .GetInt(CoronaFieldsParameterIds::TARGET_ITERATIONS)
                ->SetValueOutClamped(n);
        }
    });
}

// Keys at the first frame and `span` frames on, set from the timeline's buttons; then the user steps
// back to `at` frames after the first. Returns the first frame.
int key_span_and_step_back(MainWindow& window, TimelineDock* dock, int span, int at)
{
    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    auto* firstFrame = dock->findChild<QAbstractButton*>("buttonStartPos");
    auto* next = dock->findChild<QAbstractButton*>("buttonNext");
    auto* prev = dock->findChild<QAbstractButton*>("buttonPrev");
    EXPECT_TRUE(addKey && firstFrame && next && prev);
    if (!addKey || !firstFrame || !next || !prev)
        return -1;
    AnimationManager& animation = AnimationManager::Instance();
    animation.frameCache.Clear(true);
    QTest::mouseClick(firstFrame, Qt::LeftButton);
    EXPECT_TRUE(wait_until("the first frame", [&] { return animation.currentFrame == animation.min; }));
    const int from = animation.currentFrame;
    QTest::mouseClick(addKey, Qt::LeftButton);
    for (int i = 0; i < span; ++i)
        QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(wait_until("the last keyed frame", [&] { return animation.currentFrame == from + span; }));
    QTest::mouseClick(addKey, Qt::LeftButton);
    EXPECT_TRUE(wait_until("two keys", [&] { return field_keys(window, 0).size() == 2; }));
    for (int i = span; i > at; --i)
        QTest::mouseClick(prev, Qt::LeftButton);
    EXPECT_TRUE(wait_until("the user's frame", [&] { return animation.currentFrame == from + at; }));
    EXPECT_TRUE(render_finished(window));
    return from;
}

// The frame the timeline's box shows, as the user reads it.
int shown_frame(TimelineDock* dock)
{
    auto* box = dock->findChild<QAbstractSpinBox*>("spinboxCurrentFrame");
    return box ? box->text().toInt() : -1;
}

// The Layer menu opened with a click on the menu bar, the pointer over its first entries (their tips
// reach the status line), and closed with Esc, as a user glances into it.
void glance_into_layer_menu(MainWindow& window)
{
    QMenuBar* bar = window.menuBar();
    QMenu* layer = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == "&Layer")
            layer = top->menu();
    ASSERT_NE(layer, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(layer->menuAction()).center());
    ASSERT_TRUE(wait_until("the Layer menu", [&] { return layer->isVisible(); }));
    int hovered = 0;
    for (QAction* a : layer->actions()) {
        if (a->isSeparator() || !a->isVisible() || hovered == 3)
            continue;
        QTest::mouseMove(layer, layer->actionGeometry(a).center());
        ++hovered;
    }
    QTest::keyClick(layer, Qt::Key_Escape);
    ASSERT_TRUE(wait_until("the Layer menu to close", [&] { return !layer->isVisible(); }));
    QCoreApplication::processEvents();
}

const QRegularExpression
    kPreviewCount("^Rendering the animation preview: (\\d+) of (\\d+) frames done\\. Esc "
                  "stops it\\.$");

} // namespace

// A glance into a menu while the preview renders leaves its count in the status line, and the preview's
// end, by Esc or at its last frame, gives back the frame the user was at: the timeline's box shows it.
TEST(MainWindowCorona, APreviewKeepsItsCountOverAMenuAndGivesTheUserFrameBack)
{
    MainWindow window;
    main_window_test::KeyRouter router(window);
    test_support::MessageRecorder messages;
    CoronaFieldEditor* editor = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    Painter* painter = painter_of(window);
    QWindow* handle = window.windowHandle();
    AnimationManager& animation = AnimationManager::Instance();
    const int from = key_span_and_step_back(window, dock, 8, 3);
    ASSERT_GE(from, 0);
    const int userFrame = from + 3;
    ASSERT_EQ(shown_frame(dock), userFrame);
    // Frames of many steps: none ends while the menu is open.
    set_frame_steps(window, 20000);

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the active window", [&] { return window.isActiveWindow(); }));
    QStatusBar* status = window.statusBar();
    QTest::keyClick(handle, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(wait_until(
        "the preview's count",
        [&] { return animation.renderMode && kPreviewCount.match(status->currentMessage()).hasMatch(); }))
        << "the status line said: " << status->currentMessage().toStdString();
    const int cachedBefore = animation.frameCache.Frames().size();
    ASSERT_NO_FATAL_FAILURE(glance_into_layer_menu(window));
    const QString afterMenu = status->currentMessage();
    const bool sameFrame = animation.frameCache.Frames().size() == cachedBefore && animation.renderMode;
    window.grab().save(test_support::output_dir() + "/corona_preview_count_after_menu.png");
    ASSERT_TRUE(sameFrame) << "a frame ended while the menu was open: the test shows nothing";
    EXPECT_TRUE(kPreviewCount.match(afterMenu).hasMatch())
        << "after the menu the status line said: \"" << afterMenu.toStdString() << "\"";

    // Esc stops it: the user's frame is back, in the box and in the layers.
    QTest::keyClick(handle, Qt::Key_Escape);
    ASSERT_TRUE(wait_until("Esc to stop the preview", [&] { return !animation.renderMode; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_EQ(animation.currentFrame, userFrame);
    EXPECT_EQ(shown_frame(dock), userFrame);

    // Run to its end with quick frames: the user's frame again.
    set_frame_steps(window, 40);
    QTest::keyClick(handle, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(wait_until(
        "the preview to end",
        [&] {
            return !animation.renderMode &&
                   status->currentMessage().startsWith("The animation preview is rendered: ");
        },
        300000))
        << "the status line said: " << status->currentMessage().toStdString();
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_EQ(animation.frameCache.Frames().size(), 9);
    EXPECT_EQ(animation.currentFrame, userFrame);
    EXPECT_EQ(shown_frame(dock), userFrame);
    // Shown from the cache, as a frame the user steps to.
    EXPECT_TRUE(animation.showCachedFrame.load());
    screenshot(window, "corona_preview_user_frame_back");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// File > Final Render while a preview renders: the preview ends and says so (its frames are kept), the
// render writes its frames, and the frame the user was at comes back after it.
TEST(MainWindowCorona, AFinalRenderStartedDuringAPreviewSaysThePreviewStopped)
{
    MainWindow window;
    main_window_test::KeyRouter router(window);
    test_support::MessageRecorder messages;
    CoronaFieldEditor* editor = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    QWindow* handle = window.windowHandle();
    AnimationManager& animation = AnimationManager::Instance();
    const int from = key_span_and_step_back(window, dock, 5, 2);
    ASSERT_GE(from, 0);
    const int userFrame = from + 2;
    set_frame_steps(window, 20000);

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the active window", [&] { return window.isActiveWindow(); }));
    QStatusBar* status = window.statusBar();
    QStringList said;
    QObject::connect(status, &QStatusBar::messageChanged, status, [&](const QString& text) {
        if (!text.isEmpty())
            said << text;
    });
    QTest::keyClick(handle, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(wait_until("the preview's count", [&] {
        return animation.renderMode && kPreviewCount.match(status->currentMessage()).hasMatch();
    }));

    QTemporaryDir out;
    const QString pictures = out.filePath("during");
    bool handled = false;
    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(wait_until("the Final Render dialog", [&]() {
            return window.GetFinalRenderDialog() && window.GetFinalRenderDialog()->isVisible();
        }));
        DialogFinalRender* dialog = window.GetFinalRenderDialog();
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return pictures; });
        dialog->findChild<QLineEdit*>("lineEditFilename")->setText("during");
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("png");
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        dialog->findChild<QSpinBox*>("spinboxSeqStart")->setValue(from);
        dialog->findChild<QSpinBox*>("spinboxSeqEnd")->setValue(from + 3);
        dialog->findChild<QAbstractSpinBox*>("spinBoxIterations")->setProperty("value", 3);
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonRender"), Qt::LeftButton);
        handled = true;
        if (dialog->isVisible())
            dialog->reject();
    });
    main_window_test::menu_action(window, "menuFile_final_render")->trigger();
    ASSERT_TRUE(handled);
    ASSERT_TRUE(wait_until("the final render", [&]() { return window.GetFinalRenderRun() != nullptr; }));
    ASSERT_TRUE(wait_until(
        "the final render to end",
        [&]() { return !window.GetFinalRenderRun()->IsRunning() && !animation.renderMode; }, 300000));
    const QRegularExpression stopped("^The animation preview was stopped after \\d+ of 6 frames; the frames "
                                     "done are kept\\.$");
    EXPECT_TRUE(!said.filter(stopped).isEmpty())
        << "the status line said: " << said.join(" | ").toStdString();
    EXPECT_EQ(QDir(pictures).entryList({"during.*.png"}, QDir::Files).size(), 4);
    EXPECT_EQ(animation.currentFrame, userFrame);
    EXPECT_EQ(shown_frame(dock), userFrame);
    screenshot(window, "corona_final_render_after_preview");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// A click on the eye of the current layer's row in the Layers list, as the user hides or shows it.
void click_current_layer_eye(MainWindow& window, Painter* painter)
{
    LayersView* view = window.GetLayersPanel()->GetLayersView();
    QString name;
    in_painter(window, [&](Painter* p) {
        name = QString::fromStdString(p->GetLayerManager()->GetCurrentLayer()->GetName());
    });
    int row = -1;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 2).data(Qt::DisplayRole).toString() == name)
            row = r;
    ASSERT_GE(row, 0);
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
}

bool current_layer_shown(MainWindow& window)
{
    bool visible = false;
    in_painter(window, [&](Painter* p) { visible = p->GetLayerManager()->GetCurrentLayer()->IsVisible(); });
    return visible;
}

} // namespace

// Clear Layer on a corona layer draws its fields again at once, so the canvas looks as before: by its key,
// the Layer menu and the Layers dock's button the status line says why, and no undo step is made.
TEST(MainWindowCorona, ClearingACoronaLayerSaysItsFieldsAreDrawnAgain)
{
    MainWindow window;
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    Painter* painter = painter_of(window);
    ASSERT_TRUE(render_finished(window));
    const QString said = "A corona layer is drawn from its fields: clearing it draws them again.";
    struct Road {
        const char* name;
        std::function<void()> take;
    };
    const Road roads[] = {
        {"Del", [&] { QTest::keyClick(window.GetCanvasWidget(), Qt::Key_Delete); }},
        {"Layer > Clear Layer",
         [&] { main_window_test::menu_action(window, "menuLayers_clear_layer")->trigger(); }},
        {"the Layers dock's button",
         [&] {
             QTest::mouseClick(window.GetLayersPanel()->findChild<QAbstractButton*>("buttonClean"),
                               Qt::LeftButton);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const int steps = painter->GetActions()->GetCurrentIndex();
        window.statusBar()->clearMessage();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        window.GetCanvasWidget()->setFocus();
        road.take();
        EXPECT_TRUE(wait_until(road.name, [&] { return window.statusBar()->currentMessage() == said; }))
            << "the status line said: " << window.statusBar()->currentMessage().toStdString();
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        EXPECT_EQ(painter->GetActions()->GetCurrentIndex(), steps) << "an undo step was made";
    }
    AutoSaver::Instance().RemoveFiles();
}

// A corona layer hidden with its row's eye in the Layers list shows nothing of itself on the canvas: its
// fields' handles (the dark marks at the fields' positions) go with its picture, and come back with the eye.
TEST(MainWindowCorona, AHiddenCoronaLayerShowsNoFieldHandles)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    Painter* painter = painter_of(window);
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(editor->IsDragging());
    const FieldsState fields = fields_state(window);
    ASSERT_GT(fields.count, 0);
    const float factor = painter->GetCanvas()->GetSampleFactor();
    // The near-black pixels the screen shows around the fields' positions.
    const auto dark_marks = [&] {
        int dark = 0;
        for (const auto& p : fields.positions) {
            const QPoint at = window.mapToGlobal(window_point(window, painter, p.x * factor, p.y * factor));
            const QImage shot =
                QGuiApplication::primaryScreen()->grabWindow(0, at.x() - 6, at.y() - 6, 13, 13).toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    dark += qGray(shot.pixel(x, y)) < 40 ? 1 : 0;
        }
        return dark;
    };
    ASSERT_TRUE(wait_until("the handles on the screen", [&] { return dark_marks() > 0; }));

    const auto click_eye = [&] { ASSERT_NO_FATAL_FAILURE(click_current_layer_eye(window, painter)); };
    const auto shown = [&] { return current_layer_shown(window); };
    ASSERT_NO_FATAL_FAILURE(click_eye());
    ASSERT_TRUE(wait_until("the layer hidden", [&] { return !shown(); }));
    EXPECT_TRUE(wait_until("no handles on the screen", [&] { return dark_marks() == 0; }))
        << dark_marks() << " dark pixels at the hidden layer's fields";
    screenshot(window, "corona_hidden_no_handles");
    ASSERT_NO_FATAL_FAILURE(click_eye());
    ASSERT_TRUE(wait_until("the layer shown", [&] { return shown(); }));
    EXPECT_TRUE(wait_until("the handles back", [&] { return dark_marks() > 0; }));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// The handles of a corona layer's field on the paper's edge reach past the paper onto the grey around it:
// hidden with the row's eye, the layer takes them all away, there too (the repaint of the canvas's changes
// covers the paper only), and the eye brings them back. Judged on the screen's pixels around the paper.
TEST(MainWindowCorona, AHiddenCoronaLayerLeavesNoHandleArcsAroundThePaper)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    Painter* painter = painter_of(window);
    ASSERT_TRUE(render_finished(window));
    QWidget* canvas = window.GetCanvasWidget();
    // A new layer's fields lie where its random start put them, often all well inside the paper: the
    // first one goes to the paper's top left corner, where its disc reaches past the paper.
    in_painter(window, [](Painter* p) {
        auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
        ASSERT_NE(layer, nullptr);
        layer->GetCoronaFields()->FieldAt(0)->Pos()->SetValue(Coord2d<float>(0.0f, 0.0f));
    });
    ASSERT_TRUE(render_finished(window));
    canvas->update();
    const Canvas* artwork = painter->GetCanvas();
    // The paper on the screen, and a margin of 3 pixels for its edge.
    const QPoint paperTopLeft =
        canvas->mapToGlobal(canvas->mapFrom(&window, window_point(window, painter, 0.0, 0.0)));
    const QPoint paperBottomRight = canvas->mapToGlobal(canvas->mapFrom(
        &window, window_point(window, painter, double(artwork->GetWidth()), double(artwork->GetHeight()))));
    const QRect paper = QRect(paperTopLeft, paperBottomRight).normalized().adjusted(-3, -3, 3, 3);
    const QRect view(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
    ASSERT_TRUE(view.contains(paper)) << "the paper does not sit inside the view";
    const QColor surround = painter->GetViewport()->GetBackgroundColor();
    // The pixels of the view around the paper that are not the surround's grey, but for a band along the
    // view's edges, where the guides' ticks stand.
    const QRect inner = view.adjusted(24, 24, -24, -24);
    const auto marks_around = [&] {
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, view.x(), view.y(), view.width(), view.height())
                                .toImage();
        int marks = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QPoint at = view.topLeft() + QPoint(x, y);
                if (paper.contains(at) || !inner.contains(at))
                    continue;
                const QColor c(shot.pixel(x, y));
                marks += std::abs(c.red() - surround.red()) + std::abs(c.green() - surround.green()) +
                                     std::abs(c.blue() - surround.blue()) >
                                 24
                             ? 1
                             : 0;
            }
        return marks;
    };
    ASSERT_TRUE(wait_until("the handles' arcs around the paper", [&] { return marks_around() > 20; }))
        << marks_around() << " pixels around the paper are not the surround's grey";

    const auto click_eye = [&] { ASSERT_NO_FATAL_FAILURE(click_current_layer_eye(window, painter)); };
    const auto shown = [&] { return current_layer_shown(window); };
    ASSERT_NO_FATAL_FAILURE(click_eye());
    ASSERT_TRUE(wait_until("the layer hidden", [&] { return !shown(); }));
    EXPECT_TRUE(wait_until("no arcs around the paper", [&] { return marks_around() == 0; }))
        << marks_around() << " pixels around the paper still show the hidden layer's handles";
    QGuiApplication::primaryScreen()
        ->grabWindow(0, view.x(), view.y(), view.width(), view.height())
        .save(test_support::output_dir() + "/corona_hidden_no_arcs.png");
    ASSERT_NO_FATAL_FAILURE(click_eye());
    ASSERT_TRUE(wait_until("the layer shown", [&] { return shown(); }));
    EXPECT_TRUE(wait_until("the arcs back", [&] { return marks_around() > 20; }));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// Render Animation Preview by its key where it has nothing to render says why it does not start, not that
// somebody stopped it after 0 frames: on a corona layer without keys, and with a vector layer chosen over a
// keyed corona layer (it renders corona layers only). The timeline's controls stay on, no frame is cached.
TEST(MainWindowCorona, APreviewWithNothingToRenderSaysWhyItDoesNotStart)
{
    MainWindow window;
    main_window_test::KeyRouter router(window);
    test_support::MessageRecorder messages;
    CoronaFieldEditor* editor = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor, &dock));
    Painter* painter = painter_of(window);
    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    auto* lastFrame = dock->findChild<QAbstractButton*>("buttonEndPos");
    auto* firstFrame = dock->findChild<QAbstractButton*>("buttonStartPos");
    auto* play = dock->findChild<QAbstractButton*>("buttonPlay");
    ASSERT_TRUE(addKey && lastFrame && firstFrame && play);
    AnimationManager& animation = AnimationManager::Instance();
    animation.frameCache.Clear(true);
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the active window", [&] { return window.isActiveWindow(); }));
    QStatusBar* status = window.statusBar();
    const auto preview_says = [&](const std::string& expected) {
        QTest::keyClick(window.windowHandle(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(wait_until("the status line's answer",
                               [&] { return status->currentMessage().toStdString() == expected; }))
            << "the status line said: " << status->currentMessage().toStdString();
        ASSERT_TRUE(wait_passes(painter, 3));
        EXPECT_EQ(status->currentMessage().toStdString(), expected);
        EXPECT_FALSE(animation.renderMode);
        EXPECT_TRUE(play->isEnabled()) << "the timeline's controls went off";
        EXPECT_TRUE(animation.frameCache.Frames().isEmpty());
    };

    // The corona layer without keys: nothing to render, and the status line says so.
    preview_says("Nothing was rendered: the artwork has no animated fields or no keyframe in the range.");

    QTest::mouseClick(firstFrame, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the first frame", [&] { return animation.currentFrame == animation.min; }));
    QTest::mouseClick(addKey, Qt::LeftButton);
    QTest::mouseClick(lastFrame, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the last frame", [&] { return animation.currentFrame == animation.max; }));
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until("two keys", [&] { return field_keys(window, 0).size() == 2; }));
    ASSERT_TRUE(render_finished(window));

    auto* addVector = window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the vector layer", [&] { return editor->GetCoronaFields() == nullptr; }));
    ASSERT_TRUE(wait_passes(painter, 3));
    window.activateWindow();
    ASSERT_TRUE(wait_until("the active window", [&] { return window.isActiveWindow(); }));
    preview_says("The animation preview renders corona layers only.");
    screenshot(window, "corona_preview_on_a_vector_layer");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// What the Edit menu says of Undo and Redo, read with the menu opened from the menu bar.
struct EditTexts {
    std::string undo;
    std::string redo;
};

EditTexts open_edit_menu(MainWindow& window)
{
    EditTexts shown;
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
        if (id == QLatin1String("menuEdit_undo"))
            shown.undo = a->text().toStdString();
        else if (id == QLatin1String("menuEdit_redo"))
            shown.redo = a->text().toStdString();
    }
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(wait_until("the Edit menu closed", [&] { return !edit->isVisible(); }));
    if (edit->isVisible())
        edit->hide();
    return shown;
}

// The composed canvas as the user sees it, with the current corona layer's own picture.
struct ShownPicture {
    std::vector<unsigned char> layer;
    std::vector<unsigned char> canvas;
};

ShownPicture shown_picture(MainWindow& window)
{
    ShownPicture s;
    in_painter(window, [&s](Painter* painter) {
        if (auto* layer = dynamic_cast<LayerCorona*>(painter->GetLayerManager()->GetCurrentLayer())) {
            const Image* image = layer->GetImage();
            s.layer.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        }
        const Image* canvas = painter->GetCanvas()->GetImage();
        s.canvas.assign(canvas->GetPixels(), canvas->GetPixels() + canvas->GetByteCount());
    });
    return s;
}

} // namespace

// A stroke of the corona brush on a new corona layer is an undo step of its own: the Edit menu names it,
// Ctrl+Z gives the layer's picture from before the press back (the new layer's first render) and leaves
// the new layer as the step to undo, and Ctrl+Shift+Z gives the stroke's picture back.
TEST(MainWindowCorona, ACoronaStrokeIsAStepOfItsOwnAfterTheNewLayer)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(open_small_artwork(window));
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(add_corona_layer(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    EXPECT_EQ(open_edit_menu(window).undo, "&Undo New Layer");
    const ShownPicture made = shown_picture(window);
    ASSERT_FALSE(made.layer.empty());
    screenshot(window, "corona_stroke_step_1_new_layer");

    ASSERT_NO_FATAL_FAILURE(paint_beside_the_fields(window, painter));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    const ShownPicture painted = shown_picture(window);
    ASSERT_NE(painted.layer, made.layer) << "the stroke rendered nothing";
    screenshot(window, "corona_stroke_step_2_painted");
    EditTexts e = open_edit_menu(window);
    EXPECT_EQ(e.undo, "&Undo Stroke");
    EXPECT_EQ(e.redo, "&Redo");

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the window active for its keys", [&]() { return window.isActiveWindow(); }));
    QWindow* handle = window.windowHandle();
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(wait_until("Ctrl+Z to give the new layer's picture back",
                           [&] { return shown_picture(window).layer == made.layer; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_TRUE(wait_until("the canvas to show the picture before the stroke",
                           [&] { return shown_picture(window).canvas == made.canvas; }));
    screenshot(window, "corona_stroke_step_3_undone");
    e = open_edit_menu(window);
    EXPECT_EQ(e.undo, "&Undo New Layer");
    EXPECT_EQ(e.redo, "&Redo Stroke");

    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(wait_until("Ctrl+Shift+Z to give the stroke's picture back",
                           [&] { return shown_picture(window).layer == painted.layer; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_TRUE(wait_until("the canvas to show the stroke again",
                           [&] { return shown_picture(window).canvas == painted.canvas; }));
    screenshot(window, "corona_stroke_step_4_redone");
    e = open_edit_menu(window);
    EXPECT_EQ(e.undo, "&Undo Stroke");
    EXPECT_EQ(e.redo, "&Redo");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// The fields render the layer again between a stroke and its undo (Randomize Fields, and its own undo):
// the stroke's undo still gives the picture from before the press, and its redo the stroke's picture,
// whatever the layer showed meanwhile.
TEST(MainWindowCorona, AStrokeUndoneAfterTheFieldsRenderedAgainGivesThePictureBeforeIt)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    QSignalSpy renders(painter, &PainterQtInterface::CoronaRenderStarted);
    // A render asked for by `start` has begun and ended.
    const auto rendered = [&](const std::function<void()>& start) {
        const int before = renders.count();
        start();
        ASSERT_TRUE(wait_until("a render of the fields to start", [&] { return renders.count() > before; }));
        ASSERT_TRUE(render_finished(window));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    };
    const ShownPicture made = shown_picture(window);
    ASSERT_NO_FATAL_FAILURE(paint_beside_the_fields(window, painter));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    const ShownPicture painted = shown_picture(window);
    ASSERT_NE(painted.layer, made.layer);
    QAction* randomize = main_window_test::menu_action(window, "menuLayers_randomize_fields");
    ASSERT_NE(randomize, nullptr);
    ASSERT_NO_FATAL_FAILURE(rendered([&] { randomize->trigger(); }));
    ASSERT_NE(shown_picture(window).layer, painted.layer);

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the window active for its keys", [&]() { return window.isActiveWindow(); }));
    QWindow* handle = window.windowHandle();
    // The fields back as the stroke left them, and the picture the randomizing replaced: the stroke's.
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(wait_until("Ctrl+Z to give the stroke's picture back",
                           [&] { return shown_picture(window).layer == painted.layer; }));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(shown_picture(window).layer == painted.layer) << "a render of the old fields replaced it";
    EXPECT_EQ(open_edit_menu(window).undo, "&Undo Stroke");
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(wait_until("Ctrl+Z to give the picture from before the stroke",
                           [&] { return shown_picture(window).layer == made.layer; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_TRUE(shown_picture(window).layer == made.layer) << "a render replaced the picture put back";
    screenshot(window, "corona_stroke_after_render_undone");
    EditTexts e = open_edit_menu(window);
    EXPECT_EQ(e.undo, "&Undo New Layer");
    EXPECT_EQ(e.redo, "&Redo Stroke");
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(wait_until("Ctrl+Shift+Z to give the stroke's picture",
                           [&] { return shown_picture(window).layer == painted.layer; }));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// Two strokes, Randomize Fields, then Ctrl+Z twice faster than the renders: the undone randomizing asks for
// a render of the fields, and the undone stroke puts its picture back over it; the render asked for before
// does not replace that picture with one of the fields alone, without the first stroke.
TEST(MainWindowCorona, TwoQuickUndosAfterAFieldEditGiveThePictureBeforeTheLastStroke)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_NO_FATAL_FAILURE(paint_beside_the_fields(window, painter));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    const ShownPicture first = shown_picture(window);
    ASSERT_NO_FATAL_FAILURE(paint_beside_the_fields(window, painter));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_NE(shown_picture(window).layer, first.layer);
    QAction* randomize = main_window_test::menu_action(window, "menuLayers_randomize_fields");
    ASSERT_NE(randomize, nullptr);
    QAction* undo = main_window_test::menu_action(window, "menuEdit_undo");
    ASSERT_NE(undo, nullptr);
    randomize->trigger();
    ASSERT_TRUE(wait_until("Undo to name the randomized fields",
                           [&] { return undo->text() == QLatin1String("&Undo Corona Fields"); }));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the window active for its keys", [&]() { return window.isActiveWindow(); }));
    QWindow* handle = window.windowHandle();
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("Undo to name the first stroke", [&] {
        return undo->text() == QLatin1String("&Undo Stroke") && shown_picture(window).layer == first.layer;
    }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_TRUE(shown_picture(window).layer == first.layer) << "a render replaced the picture put back";
    EXPECT_TRUE(shown_picture(window).canvas == first.canvas);
    screenshot(window, "corona_two_quick_undos");
    EXPECT_EQ(open_edit_menu(window).undo, "&Undo Stroke");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// Window points over the canvas where the field editor finds no field part, at least `apart` window
// pixels from each other; as many as there are, up to `wanted`.
std::vector<QPoint> places_beside_the_fields(MainWindow& window, Painter* painter, std::size_t wanted,
                                             int apart)
{
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    CoronaFieldEditor* editor = canvas ? canvas->GetCoronaFieldEditor() : nullptr;
    std::vector<QPoint> found;
    for (int y = 30; y < 220 && found.size() < wanted; y += 17)
        for (int x = 30; x < 300 && found.size() < wanted; x += 13) {
            const QPoint at = window_point(window, painter, x, y);
            if (editor && editor->GetFieldPartAt(canvas_mouse(window, at)).index >= 0)
                continue;
            bool far = true;
            for (const QPoint& other : found)
                far = far && (other - at).manhattanLength() >= apart;
            if (far)
                found.push_back(at);
        }
    return found;
}

// Where the history stands, read in the painter thread that moves it.
int history_place(MainWindow& window)
{
    int n = 0;
    in_painter(window, [&n](Painter* p) { n = p->GetActions()->GetCurrentIndex(); });
    return n;
}

// A corona stroke as a user makes one: a press, thirty small moves while the brush renders, a release.
void corona_stroke(MainWindow& window, Painter* painter, QPoint at)
{
    QWindow* handle = window.windowHandle();
    QTest::mouseMove(handle, at);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until("the press to render", [&]() { return corona_window_state(window).drawing; }));
    for (int i = 1; i <= 30; ++i) {
        QTest::mouseMove(handle, at + QPoint(i % 2, i / 2 % 2));
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
}

} // namespace

// Two corona strokes, each undone and redone, then a field dragged on the canvas and Ctrl+Z: the layer
// shows the picture it had just before the drag, both strokes in it, not the new layer's first render.
// The pictures the strokes' steps put back are what the later renders start from.
TEST(MainWindowCorona, UndoingAFieldDragAfterTheStrokesWereUndoneAndRedoneGivesThePictureBeforeIt)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    // The field to drag, set first (if need be) where a press takes its position alone.
    const int picked = field_inside_the_canvas(window, painter);
    ASSERT_GE(picked, 0);
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    const ShownPicture made = shown_picture(window);
    const std::vector<QPoint> places = places_beside_the_fields(window, painter, 2, 60);
    ASSERT_EQ(places.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(corona_stroke(window, painter, places[0]));
    const ShownPicture first = shown_picture(window);
    ASSERT_NE(first.layer, made.layer) << "the first stroke rendered nothing";
    ASSERT_NO_FATAL_FAILURE(corona_stroke(window, painter, places[1]));
    const ShownPicture second = shown_picture(window);
    ASSERT_NE(second.layer, first.layer) << "the second stroke rendered nothing";
    screenshot(window, "corona_field_undo_after_round_1_strokes");

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the window active for its keys", [&]() { return window.isActiveWindow(); }));
    QWindow* handle = window.windowHandle();
    QAction* undo = main_window_test::menu_action(window, "menuEdit_undo");
    ASSERT_NE(undo, nullptr);
    struct Key {
        const char* what;
        Qt::KeyboardModifiers modifiers;
        const ShownPicture* picture;
        const char* undoText;
    };
    // The strokes undone and redone; the New Layer too, as the user did.
    const Key round[] = {
        {"undo stroke 2", Qt::ControlModifier, &first, "&Undo Stroke"},
        {"undo stroke 1", Qt::ControlModifier, &made, "&Undo New Layer"},
        {"undo the new layer", Qt::ControlModifier, nullptr, "&Undo"},
        {"redo the new layer", Qt::ControlModifier | Qt::ShiftModifier, &made, "&Undo New Layer"},
        {"redo stroke 1", Qt::ControlModifier | Qt::ShiftModifier, &first, "&Undo Stroke"},
        {"redo stroke 2", Qt::ControlModifier | Qt::ShiftModifier, &second, "&Undo Stroke"}};
    for (const Key& key : round) {
        SCOPED_TRACE(key.what);
        // Two keys leave Edit naming a stroke on both sides: the history's place tells that the key's step
        // was taken.
        const int place = history_place(window);
        const int wanted = place + (key.modifiers & Qt::ShiftModifier ? 1 : -1);
        ASSERT_TRUE(wait_until("the window active for the key", [&]() { return window.isActiveWindow(); }));
        QTest::keyClick(handle, Qt::Key_Z, key.modifiers);
        ASSERT_TRUE(wait_until(
            "the key's step taken", [&] { return history_place(window) == wanted; }, 60000,
            [&] { return "the history at " + std::to_string(history_place(window)); }));
        ASSERT_TRUE(wait_until("Edit to name the step left to undo",
                               [&] { return undo->text() == QLatin1String(key.undoText); }));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ASSERT_TRUE(render_finished(window));
        if (key.picture) {
            ASSERT_TRUE(wait_until("the layer to show the step's picture",
                                   [&] { return shown_picture(window).layer == key.picture->layer; }));
        }
    }
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    const ShownPicture beforeDrag = shown_picture(window);
    ASSERT_TRUE(beforeDrag.layer == second.layer);
    const FieldsState fieldsBefore = fields_state(window);

    // The field's centre pressed and dragged; its render ends.
    const QPoint on = position_only_point(window, painter, picked);
    ASSERT_FALSE(on.isNull());
    drag(handle, on, on + QPoint(48, 64), [&]() { return !(fields_state(window) == fieldsBefore); });
    ASSERT_TRUE(wait_until("Edit to name the field drag",
                           [&] { return undo->text() == QLatin1String("&Undo Corona Fields"); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_NE(shown_picture(window).layer, beforeDrag.layer) << "the drag rendered nothing";
    screenshot(window, "corona_field_undo_after_round_2_dragged");

    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("Edit to name the second stroke",
                           [&] { return undo->text() == QLatin1String("&Undo Stroke"); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_TRUE(fields_state(window) == fieldsBefore);
    const ShownPicture undone = shown_picture(window);
    screenshot(window, "corona_field_undo_after_round_3_undone");
    EXPECT_FALSE(undone.layer == made.layer)
        << "the undo gave the new layer's first render, without the strokes";
    EXPECT_EQ(differing_bytes(undone.layer, beforeDrag.layer), 0u);
    EXPECT_TRUE(undone.canvas == beforeDrag.canvas);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// The painter's thread held between two updates of a render of the fields with at least `least` updates
// still to go, as a loaded machine holds it: what the user does meanwhile waits behind it, and the render
// goes on after it. held says whether such a moment came before the render ended.
struct MidRenderHold {
    MidRenderHold(Painter* painter, int least) : state(std::make_shared<std::atomic<int>>(0))
    {
        bool seenRunning = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            // 0 asked, 1 held, 2 let go, 3 not mid-render.
            state->store(0);
            auto left = std::make_shared<std::atomic<int>>(-1);
            const std::shared_ptr<std::atomic<int>> s = state;
            painter->ExecuteInPainterThread(
                [s, left, painter, least] {
                    const int n = painter->GetBrushCorona()->GetUpdatesLeft();
                    left->store(n);
                    if (n < least) {
                        s->store(3);
                        return;
                    }
                    s->store(1);
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (s->load() == 1 && std::chrono::steady_clock::now() < end)
                        QThread::msleep(5);
                },
                "");
            if (!wait_until("the painter to look at the render", [&] { return state->load() != 0; }))
                return;
            if (state->load() == 1) {
                held = true;
                updatesLeft = left->load();
                return;
            }
            // Ended once it was seen running (or never to be seen): no moment left in this render.
            if (left->load() > 0)
                seenRunning = true;
            else if (seenRunning)
                return;
            QCoreApplication::processEvents();
        }
    }
    ~MidRenderHold() { Release(); }
    MidRenderHold(const MidRenderHold&) = delete;
    MidRenderHold& operator=(const MidRenderHold&) = delete;
    void Release() { state->store(2); }

    std::shared_ptr<std::atomic<int>> state;
    bool held = false;
    int updatesLeft = 0;
};

// The editor's field positions and COUNT as the GUI thread edits them (the painter may be held).
FieldsState editor_fields(CoronaFieldEditor* editor)
{
    FieldsState s;
    CoronaFields* f = editor->GetCoronaFields();
    if (!f)
        return s;
    QMutexLocker lock(&f->GetMutex().mutex);
    s.count = f->GetCountValue();
    for (int i = 0; i < s.count; ++i)
        s.positions.push_back(f->FieldAt(i)->Pos()->GetValue());
    return s;
}

// A window point that presses one field's position alone, found from the editor's own fields: a field
// well inside the view and the point; -1 when there is none.
int field_to_press(MainWindow& window, Painter* painter, CoronaFieldEditor* editor, QPoint* at)
{
    const std::vector<Coord2d<float>> positions = editor_fields(editor).positions;
    const float factor = painter->GetCanvas()->GetSampleFactor();
    const int width = painter->GetCanvas()->GetWidth(), height = painter->GetCanvas()->GetHeight();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double x = positions[i].x * factor, y = positions[i].y * factor;
        if (x < width * 0.2 || x > width * 0.8 || y < height * 0.2 || y > height * 0.8)
            continue;
        const QPoint centre = window_point(window, painter, x, y);
        for (const QPoint offset :
             {QPoint(0, 0), QPoint(-3, -3), QPoint(3, -3), QPoint(-3, 3), QPoint(3, 3)}) {
            editor->CollectFieldPartsAt(canvas_mouse(window, centre + offset));
            const std::vector<CoronaFieldEditor::Pick>& parts = editor->GetPartsUnderPointer();
            if (parts.size() == 1 && parts[0].index == int(i) &&
                parts[0].part == CoronaFieldEditor_SnapType::POSITION) {
                *at = centre + offset;
                return int(i);
            }
        }
    }
    return -1;
}

// What the user does while the randomized fields render (a corona stroke pressed before their render
// began, or in the middle of it); or a field drag on their finished picture released and undone at once
// while the painter is busy, before the drag's own render begins.
enum class EditDuringRender {
    DRAG_A_FIELD,
    RANDOMIZE_AGAIN,
    CORONA_STROKE,
    CORONA_STROKE_MID_RENDER,
    DRAG_UNDONE_BEFORE_ITS_RENDER
};

// Layer > Corona Fields > Randomize Fields on a layer large enough that its render lasts many passes; while
// it renders (the painter held between two of its updates, as on a loaded machine), or for a stroke before
// it has begun, the user makes another step, and at once Ctrl+Z. The layer shows the randomized fields'
// finished picture, the one Ctrl+Z and Ctrl+Shift+Z over the randomizing render afresh; the step's redo and a
// second undo give their own pictures again.
void undo_a_step_made_while_the_fields_render(EditDuringRender edit)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    constexpr int kWidth = 800, kHeight = 600;
    ASSERT_NO_FATAL_FAILURE(open_artwork_with_colour_ramp(window, kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(add_corona_layer(window));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    CoronaFieldEditor* editor = canvas->GetCoronaFieldEditor();
    ASSERT_TRUE(wait_until("the editor on the layer's fields", [&] { return editor->GetCoronaFields(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the window active for its keys", [&]() { return window.isActiveWindow(); }));
    QWindow* handle = window.windowHandle();
    QAction* undo = main_window_test::menu_action(window, "menuEdit_undo");
    QAction* redo = main_window_test::menu_action(window, "menuEdit_redo");
    ASSERT_TRUE(undo && redo);
    const auto settle = [&] {
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ASSERT_TRUE(render_finished(window));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    };
    const bool settled = edit == EditDuringRender::DRAG_UNDONE_BEFORE_ITS_RENDER;
    const bool drag = edit == EditDuringRender::DRAG_A_FIELD || settled;
    const bool midStroke = edit == EditDuringRender::CORONA_STROKE_MID_RENDER;
    const QString step = edit == EditDuringRender::CORONA_STROKE || midStroke ? "Stroke" : "Corona Fields";
    // Where the history stands: the Edit menu may name the same steps on both sides of a key (two
    // randomized fields in a row), the history's place tells the key's step.
    const auto place = [painter] { return painter->GetActions()->GetCurrentIndex(); };
    int randomizedPlace = -1;
    QString belowRandomized;
    // A key, then the history at the place wanted and the Edit menu naming the steps on both sides.
    const auto key = [&](Qt::KeyboardModifiers modifiers, int wanted, const QString& undoText,
                         const QString& redoText) {
        QTest::keyClick(handle, Qt::Key_Z, modifiers);
        ASSERT_TRUE(wait_until(
            "the history at its place and Edit to name the steps on both sides",
            [&] { return place() == wanted && undo->text() == undoText && redo->text() == redoText; }, 60000,
            [&] {
                // Where the key may have gone, and what the painter was at.
                QWidget* focus = QApplication::focusWidget();
                return std::string("focus ") + (focus ? focus->metaObject()->className() : "none") + " '" +
                       (focus ? focus->objectName().toStdString() : "") + "'; history at " +
                       std::to_string(place()) + " for " + std::to_string(wanted) + "; " +
                       main_window_test::describe_painter(painter);
            }))
            << undo->text().toStdString() << " / " << redo->text().toStdString();
        ASSERT_NO_FATAL_FAILURE(settle());
    };

    // Randomized until a render is caught with ten updates to go and (for the drag) a field to press.
    std::unique_ptr<MidRenderHold> hold;
    QPoint on;
    int field = -1;
    const bool stroke = edit == EditDuringRender::CORONA_STROKE;
    bool ready = false;
    for (int attempt = 0; attempt < 5 && !ready; ++attempt) {
        // This stroke is pressed before the render begins, its request still on its way to the painter.
        std::unique_ptr<MidRenderHold> caught;
        if (stroke)
            caught = std::make_unique<MidRenderHold>(painter, 0);
        // An attempt that catches nothing leaves its randomized fields as a step under the next one.
        belowRandomized = undo->text();
        randomizedPlace = place() + 1;
        ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_randomize_fields"));
        if (settled)
            ASSERT_NO_FATAL_FAILURE(settle());
        else if (!stroke)
            caught = std::make_unique<MidRenderHold>(painter, 10);
        ready = (settled || caught->held) &&
                (!drag || (field = field_to_press(window, painter, editor, &on)) >= 0);
        if (ready) {
            hold = std::move(caught);
        } else {
            caught.reset();
            ASSERT_NO_FATAL_FAILURE(settle());
        }
    }
    ASSERT_TRUE(ready) << "no render of the randomized fields was caught with a field to press";
    const FieldsState randomized = editor_fields(editor);

    switch (edit) {
    case EditDuringRender::DRAG_A_FIELD:
        QTest::mouseMove(handle, on);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, on);
        ASSERT_TRUE(
            wait_until("the press to take the field", [&] { return editor->IsFieldSelected(field); }));
        // The render goes on under the pressed field, then the drag.
        hold->Release();
        ASSERT_TRUE(wait_passes(painter, 2));
        for (int i = 1; i <= 8; ++i) {
            QTest::mouseMove(handle, on + QPoint(60, 40) * i / 8);
            QTest::qWait(20);
        }
        ASSERT_TRUE(
            wait_until("the drag to move the field", [&] { return !(editor_fields(editor) == randomized); }));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, on + QPoint(60, 40));
        break;
    case EditDuringRender::RANDOMIZE_AGAIN:
        ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_randomize_fields"));
        ASSERT_FALSE(editor_fields(editor) == randomized);
        hold->Release();
        ASSERT_TRUE(wait_passes(painter, 2));
        break;
    case EditDuringRender::DRAG_UNDONE_BEFORE_ITS_RENDER:
        QTest::mouseMove(handle, on);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, on);
        for (int i = 1; i <= 8; ++i) {
            QTest::mouseMove(handle, on + QPoint(60, 40) * i / 8);
            QTest::qWait(20);
        }
        ASSERT_TRUE(
            wait_until("the drag to move the field", [&] { return !(fields_state(window) == randomized); }));
        ASSERT_TRUE(wait_passes(painter, 2));
        // The release asks for the drag's render and the undo follows, both behind a busy painter.
        hold = std::make_unique<MidRenderHold>(painter, 0);
        ASSERT_TRUE(hold->held);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, on + QPoint(60, 40));
        // The window takes the release before the key, as the user gave them.
        QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
        hold->Release();
        break;
    case EditDuringRender::CORONA_STROKE:
    case EditDuringRender::CORONA_STROKE_MID_RENDER: {
        on = beside_the_fields(window, painter);
        QTest::mouseMove(handle, on);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, on);
        hold->Release();
        ASSERT_TRUE(wait_until("the press to paint", [&]() { return corona_window_state(window).drawing; }));
        for (int i = 1; i <= 10; ++i) {
            QTest::mouseMove(handle, on + QPoint(i % 2, i / 2 % 2));
            ASSERT_TRUE(wait_passes(painter, 1));
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, on);
        ASSERT_TRUE(wait_until("the stroke's step", [&] { return undo->text() == "&Undo " + step; }))
            << undo->text().toStdString();
        break;
    }
    }
    if (settled) {
        ASSERT_TRUE(wait_until("the undo", [&] { return redo->text() == "&Redo " + step; }));
        ASSERT_NO_FATAL_FAILURE(settle());
    } else {
        ASSERT_NO_FATAL_FAILURE(
            key(Qt::ControlModifier, randomizedPlace, "&Undo Corona Fields", "&Redo " + step));
    }
    EXPECT_TRUE(fields_state(window) == randomized);
    const std::vector<unsigned char> undone = shown_picture(window).layer;
    screenshot(window, drag ? "corona_drag_during_render_undone"
                            : (edit == EditDuringRender::RANDOMIZE_AGAIN
                                   ? "corona_randomize_during_render_undone"
                                   : (midStroke ? "corona_stroke_mid_render_undone"
                                                : "corona_stroke_during_render_undone")));

    // The randomized fields' finished picture: their step undone and redone renders them alone.
    ASSERT_EQ(place(), randomizedPlace);
    ASSERT_NO_FATAL_FAILURE(
        key(Qt::ControlModifier, randomizedPlace - 1, belowRandomized, "&Redo Corona Fields"));
    ASSERT_NO_FATAL_FAILURE(key(Qt::ControlModifier | Qt::ShiftModifier, randomizedPlace,
                                "&Undo Corona Fields", "&Redo " + step));
    ASSERT_TRUE(fields_state(window) == randomized);
    const std::vector<unsigned char> finished = shown_picture(window).layer;
    EXPECT_EQ(differing_bytes(undone, finished), 0u)
        << "the undo did not give the randomized fields' finished picture (the painter was held with "
        << hold->updatesLeft << " updates of its render to go)";

    // The step's redo and a second undo.
    ASSERT_NO_FATAL_FAILURE(
        key(Qt::ControlModifier | Qt::ShiftModifier, randomizedPlace + 1, "&Undo " + step, "&Redo"));
    const std::vector<unsigned char> redone = shown_picture(window).layer;
    EXPECT_NE(differing_bytes(redone, finished), 0u) << "the step rendered nothing";
    ASSERT_NO_FATAL_FAILURE(
        key(Qt::ControlModifier, randomizedPlace, "&Undo Corona Fields", "&Redo " + step));
    EXPECT_EQ(differing_bytes(shown_picture(window).layer, finished), 0u) << "the second undo";
    ASSERT_NO_FATAL_FAILURE(
        key(Qt::ControlModifier | Qt::ShiftModifier, randomizedPlace + 1, "&Undo " + step, "&Redo"));
    EXPECT_EQ(differing_bytes(shown_picture(window).layer, redone), 0u) << "the second redo";
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

} // namespace

TEST(MainWindowCorona, AFieldDragDuringTheRenderOfRandomizedFieldsUndoesToTheirFinishedPicture)
{
    undo_a_step_made_while_the_fields_render(EditDuringRender::DRAG_A_FIELD);
}

TEST(MainWindowCorona, RandomizeFieldsDuringTheRenderOfTheLastUndoesToItsFinishedPicture)
{
    undo_a_step_made_while_the_fields_render(EditDuringRender::RANDOMIZE_AGAIN);
}

TEST(MainWindowCorona, ACoronaStrokeDuringTheRenderOfRandomizedFieldsUndoesToTheirFinishedPicture)
{
    undo_a_step_made_while_the_fields_render(EditDuringRender::CORONA_STROKE);
}

// The stroke pressed while the randomized fields' render runs, ten updates of it still to go: the press
// begins a stroke of its own rather than going on with the render.
TEST(MainWindowCorona, ACoronaStrokePressedMidRenderIsAStepOfItsOwnOverTheFinishedPicture)
{
    undo_a_step_made_while_the_fields_render(EditDuringRender::CORONA_STROKE_MID_RENDER);
}

TEST(MainWindowCorona, AFieldDragUndoneBeforeItsRenderBeganGivesThePictureBeforeIt)
{
    undo_a_step_made_while_the_fields_render(EditDuringRender::DRAG_UNDONE_BEFORE_ITS_RENDER);
}

// A corona stroke, then Layer > Corona Fields > Field Count, then Ctrl+Z: the picture with the stroke comes
// back and stays; the count written back after it renders nothing over it.
TEST(MainWindowCorona, UndoingAFieldCountChangeKeepsTheStrokeBeforeIt)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    CoronaFieldEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_corona_layer(window, &editor));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    const ShownPicture made = shown_picture(window);
    ASSERT_NO_FATAL_FAILURE(paint_beside_the_fields(window, painter));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    const ShownPicture painted = shown_picture(window);
    ASSERT_NE(painted.layer, made.layer) << "the stroke rendered nothing";
    const FieldsState before = fields_state(window);
    const int wanted = before.count == 3 ? 5 : 3;
    ASSERT_NO_FATAL_FAILURE(
        choose_corona_entry(window, "menuLayers_field_count",
                            ("menuLayers_field_count_" + QByteArray::number(wanted)).constData()));
    ASSERT_TRUE(wait_until("the new count", [&]() { return fields_state(window).count == wanted; }));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_NE(shown_picture(window).layer, painted.layer) << "the new count rendered nothing";

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until("the window active for its keys", [&]() { return window.isActiveWindow(); }));
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("Ctrl+Z to give the count back", [&] { return fields_state(window) == before; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    screenshot(window, "corona_count_undone");
    EXPECT_EQ(differing_bytes(shown_picture(window).layer, painted.layer), 0u)
        << "a render of the fields replaced the picture with the stroke";
    EXPECT_TRUE(shown_picture(window).canvas == painted.canvas);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// Two corona layers: Randomize Fields on the upper one and, while its render runs, a click on the lower
// one's row and at once a corona stroke on it (the painter still finishing the upper layer's render). The
// stroke paints the lower layer as a step of its own, which Ctrl+Z takes away to the byte, and the upper
// layer's render ran to its end.
TEST(MainWindowCorona, AStrokeOnALayerChosenDuringAnothersRenderIsAStepOfItsOwn)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    Painter* painter = painter_of(window);
    constexpr int kWidth = 800, kHeight = 600;
    ASSERT_NO_FATAL_FAILURE(open_artwork_with_colour_ramp(window, kWidth, kHeight));
    auto* view = window.GetLayersPanel()->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    int lower = -1, upper = -1;
    ASSERT_NO_FATAL_FAILURE(add_corona_layer(window));
    lower = current_layer_id(window);
    ASSERT_NO_FATAL_FAILURE(add_corona_layer(window));
    upper = current_layer_id(window);
    ASSERT_NE(lower, upper);
    const auto settle = [&] {
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ASSERT_TRUE(render_finished(window));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    };
    ASSERT_NO_FATAL_FAILURE(settle());
    const auto click_row_of = [&](int id) {
        int row = -1;
        in_painter(window, [&](Painter* p) {
            for (int i = 0; i < p->GetLayerManager()->GetLayerCount(); ++i)
                if (p->GetLayerManager()->GetLayerByIndex(i)->GetId() == id)
                    row = i;
        });
        ASSERT_GE(row, 0);
        const QModelIndex index = view->model()->index(row, 2);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << row;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        ASSERT_TRUE(
            wait_until("the click to choose the layer", [&] { return current_layer_id(window) == id; }));
    };
    const std::vector<unsigned char> lowerPicture = corona_picture(window, lower);
    ASSERT_FALSE(lowerPicture.empty());
    QAction* undo = main_window_test::menu_action(window, "menuEdit_undo");
    ASSERT_NE(undo, nullptr);

    // Randomized until the lower layer is chosen with the upper one's render still some updates from its end.
    std::unique_ptr<MidRenderHold> hold;
    for (int attempt = 0; attempt < 5 && !hold; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(choose_corona_entry(window, nullptr, "menuLayers_randomize_fields"));
        auto caught = std::make_unique<MidRenderHold>(painter, 15);
        if (caught->held) {
            // The click's layer change reaches the painter once it is let go; held again at once after it.
            caught->Release();
            ASSERT_NO_FATAL_FAILURE(click_row_of(lower));
            caught = std::make_unique<MidRenderHold>(painter, 5);
            if (caught->held) {
                hold = std::move(caught);
                break;
            }
        }
        caught.reset();
        ASSERT_NO_FATAL_FAILURE(settle());
        if (current_layer_id(window) != upper) {
            ASSERT_NO_FATAL_FAILURE(click_row_of(upper));
        }
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    ASSERT_TRUE(hold) << "the lower layer was never chosen during the upper one's render";
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QWindow* handle = window.windowHandle();
    const QPoint on = beside_the_fields(window, painter);
    QTest::mouseMove(handle, on);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, on);
    hold->Release();
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(handle, on + QPoint(i % 2, i / 2 % 2));
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, on);
    ASSERT_TRUE(wait_until("the stroke's step", [&] { return undo->text() == "&Undo Stroke"; }))
        << undo->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(settle());
    screenshot(window, "corona_stroke_on_layer_chosen_mid_render");
    EXPECT_EQ(current_layer_id(window), lower);
    EXPECT_NE(differing_bytes(corona_picture(window, lower), lowerPicture), 0u)
        << "the stroke painted nothing";
    int iterations = 0;
    corona_picture(window, upper, &iterations);
    EXPECT_EQ(iterations, BrushCorona::kRequestedRenderUpdates) << "the upper layer's render was cut short";

    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("Ctrl+Z to take the stroke away", [&] {
        return undo->text() == "&Undo Corona Fields";
    })) << undo->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(differing_bytes(corona_picture(window, lower), lowerPicture), 0u) << "the undo";
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}
