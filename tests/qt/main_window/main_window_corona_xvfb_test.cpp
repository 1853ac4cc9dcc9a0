// Corona layers in the real window under Xvfb: a user adds one from the Layers dock, the corona brush
// becomes the tool and renders the fields, and a press on the canvas renders them again; a field is
// picked and dragged on the canvas, undone and redone from the menu, and the artwork saved and opened.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "painter/auto_saver.h"
#include "painter/corona/corona_fields.h"
#include "qt/canvas/glwidget.h"
#include "painter/animation/animation_manager.h"
#include "qt/overlays/corona_field_source.h"
#include "qt/panels/timeline_dock.h"
#include "qt/overlays/corona_field_editor.h"
#include "painter/corona/brush_corona.h"
#include "painter/corona/layer_corona.h"
#include "painter/image/image.h"
#include "painter/layers/canvas.h"
#include "painter/layers/layer_manager.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cmath>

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

} // namespace

TEST(MainWindowCorona, AddACoronaLayerAndPaintWithTheCoronaBrush)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    QWidget* canvas = window.GetCanvasWidget();
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));

    const int paperDepth = corona_window_state(window).canvasDepth;
    use_colour_ramp(window);

    auto* addCorona = window.findChild<QAbstractButton*>("buttonNewCorona");
    ASSERT_NE(addCorona, nullptr);
    EXPECT_FALSE(addCorona->toolTip().isEmpty());
    QTest::mouseClick(addCorona, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).corona; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).coronaTool; }, 10000));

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
    ASSERT_TRUE(
        wait_until([&]() { return corona_window_state(window).canvasDepth > paperDepth + 40; }, 10000));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_1_new_layer.png");

    // A press held on the canvas beside the fields (a press on one would pick it) renders the fields
    // from a fresh cloud of points until the release.
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    const QPoint at = beside_the_fields(window, painter);
    QWindow* handle = window.windowHandle();
    QTest::mouseMove(handle, at);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).drawing; }, 10000));
    ASSERT_TRUE(wait_passes(painter, 45));
    const CoronaWindowState held = corona_window_state(window);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&]() { return !corona_window_state(window).drawing; }, 10000));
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
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
    use_colour_ramp(window);
    auto* addCorona = window.findChild<QAbstractButton*>("buttonNewCorona");
    ASSERT_NE(addCorona, nullptr);
    QTest::mouseClick(addCorona, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).coronaTool; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).iterations > 0; }, 60000));
    ASSERT_TRUE(render_finished(window));

    // The canvas widget made the field editor, handed it to the painter and bound it to the new layer.
    CoronaFieldEditor* editor = canvas->GetCoronaFieldEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(painter->GetCoronaFieldEditor(), editor);
    ASSERT_TRUE(wait_until([&]() { return editor->GetCoronaFields() != nullptr; }, 10000));
    QWindow* handle = window.windowHandle();

    // Painted with the corona brush: a press beside the fields renders until the release.
    const QPoint paintAt = beside_the_fields(window, painter);
    QTest::mouseMove(handle, paintAt);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, paintAt);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).drawing; }, 10000));
    ASSERT_TRUE(wait_passes(painter, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, paintAt);
    ASSERT_TRUE(render_finished(window));
    EXPECT_TRUE(editor->GetSelectedFields().empty());
    ASSERT_GT(fields_state(window).count, 0);

    // The first field whose position lies well inside the canvas (field units times the sample factor).
    FieldsState made = fields_state(window);
    const float factor = painter->GetCanvas()->GetSampleFactor();
    int picked = -1;
    for (int i = 0; i < made.count && picked < 0; ++i) {
        const Coord2d<float> c(made.positions[std::size_t(i)].x * factor,
                               made.positions[std::size_t(i)].y * factor);
        if (c.x > 60 && c.x < 260 && c.y > 60 && c.y < 180)
            picked = i;
    }
    if (picked < 0) {
        // A random layout with no field inside: the first one is set at the centre.
        in_painter(window, [factor](Painter* p) {
            auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
            layer->GetCoronaFields()->FieldAt(0)->Pos()->SetValue(Coord2d<float>(160 / factor, 120 / factor));
        });
        ASSERT_TRUE(render_finished(window));
        made = fields_state(window);
        picked = 0;
    }
    const Coord2d<float> start(made.positions[std::size_t(picked)].x * factor,
                               made.positions[std::size_t(picked)].y * factor);
    const QPoint on = window_point(window, painter, start.x, start.y);

    // A click on the field selects it and shows its handles; a drag from there moves it.
    QTest::mouseMove(handle, on);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, on);
    ASSERT_TRUE(wait_until([&]() { return editor->IsFieldSelected(picked); }, 10000));
    const QPoint to = on + QPoint(40, 25);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, on);
    for (int i = 1; i <= 8; ++i) {
        QTest::mouseMove(handle, on + (to - on) * i / 8);
        QTest::qWait(20);
    }
    // The moves reach the window through the X server: on a loaded machine the release could overtake
    // them. The field follows the pointer while it is dragged, so the test waits for that first.
    wait_until([&]() { return !(fields_state(window) == made); }, 5000);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(wait_until([&]() { return !(fields_state(window) == made); }, 10000));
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
    ASSERT_TRUE(wait_until([&]() { return fields_state(window) == made; }, 10000));
    ASSERT_TRUE(render_finished(window));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_4_undone.png");
    redo->trigger();
    ASSERT_TRUE(wait_until([&]() { return fields_state(window) == dragged; }, 10000));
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
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).corona; }, 10000));
    const CoronaWindowState reopened = corona_window_state(window);
    EXPECT_EQ(reopened.pixels, saved.pixels);
    // The fields came back with it: the moved field is where the drag left it.
    EXPECT_TRUE(fields_state(window) == dragged);
    EXPECT_TRUE(wait_until([&]() { return editor->GetCoronaFields() != nullptr; }, 10000));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_5_reopened.png");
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
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    Painter* painter = painter_of(window);
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
    CoronaFieldSource* source = window.GetCoronaFieldSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->FieldCount(), 0);

    auto* addCorona = window.findChild<QAbstractButton*>("buttonNewCorona");
    ASSERT_NE(addCorona, nullptr);
    QTest::mouseClick(addCorona, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).coronaTool; }, 10000));
    ASSERT_TRUE(render_finished(window));
    ASSERT_TRUE(wait_until([&]() { return source->FieldCount() > 0; }, 10000));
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
    ASSERT_TRUE(wait_until([&]() { return !AnimationManager::Instance().GetKeys(pos).isEmpty(); }, 10000));
    EXPECT_EQ(AnimationManager::Instance().GetKeys(pos).first()->values,
              (std::vector<float>{made.positions[0].x, made.positions[0].y}));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_6_timeline_key.png");

    // The layer deleted from the Layers dock: the timeline's source has no fields any more.
    auto* remove = window.findChild<QAbstractButton*>("buttonDelete");
    ASSERT_NE(remove, nullptr);
    QTimer* no = main_window_test::answer_no_to_questions(&window);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return !corona_window_state(window).corona; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return source->FieldCount() == 0; }, 10000));
    no->stop();
    for (int f = 0; f < CoronaFields::kFieldCount; ++f)
        EXPECT_EQ(source->GetFieldParameter(f, AnimatedFieldParameterIds::FIELD_MASS), nullptr);
    dock->repaint();
    QTest::qWait(100);
    (void)painter;
    AutoSaver::Instance().RemoveFiles();
}
