// The Vorle brush in the real window under Xvfb, driven by QTest mouse and key events: strokes in two
// follow modes on a vector layer, their strings' sweep on the canvas, undo and redo of a stroke.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/colors/gradient.h"
#include "model/colors/palette.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/layer_editable.h"
#include "painter/auto_saver.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/stroke_box_editor.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/panels/layers_view.h"
#include "qt/widgets/spinbox.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

struct VorleWindowState {
    int strokes = -1;
    bool vorle = false;
    std::vector<unsigned char> pixels;
    BoundingBox<int> content;
};

VorleWindowState vorle_window_state(MainWindow& window)
{
    VorleWindowState s;
    in_painter(window, [&s](Painter* painter) {
        s.vorle = painter->GetToolManager()->mActiveToolId == ToolId::VORLE;
        auto* layer = dynamic_cast<LayerEditable*>(painter->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        s.strokes = layer->GetStrokeCount();
        const Image* image = layer->GetImage();
        s.pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        s.content = image->GetContentBox();
    });
    return s;
}

// A wave drawn with QTest's mouse on the canvas, a painter pass between moves. The events go through
// the window, as the system's would: QTest's widget form moves the real cursor, without the button.
void vorle_qtest_stroke(QWidget* canvas, Painter* painter, float y)
{
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    QWindow* window = canvas->window()->windowHandle();
    // The window's input goes to a modal dialog in front, as a user's does.
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    auto view = [&](float cx, float cy) {
        double x = 0, y = 0;
        mapper.forward.Map(cx, cy, &x, &y);
        return canvas->mapTo(canvas->window(), QPoint(int(std::lround(x)), int(std::lround(y))));
    };
    QTest::mouseMove(window, view(40, y));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, view(40, y));
    ASSERT_TRUE(wait_passes(painter, 1));
    for (int i = 1; i <= 12; ++i) {
        QTest::mouseMove(window, view(40.0f + 20.0f * float(i), y + 18.0f * std::sin(0.6f * float(i))));
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, view(280, y + 18.0f * std::sin(7.2f)));
}

// The window shown and active on a new artwork (320 x 240 unless given), a vector layer added from the
// Layers dock and the Vorle brush chosen with it.
void vorle_open_vector_layer(MainWindow& window, int width = 320, int height = 240)
{
    window.StartPeriodicUpdate();
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    window.SetupNewArtwork(float(width), float(height), 72, 0, 0);
    const QString size = QStringLiteral("%1 x %2").arg(width).arg(height);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains(size); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, width, height));

    auto* addVector = window.findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 0; }));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).vorle; }));
    ASSERT_TRUE(ready_to_paint(window, width, height));
}

} // namespace

TEST(MainWindowVorle, StrokesOfTwoFollowModesPaintUndoAndRedo)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(vorle_open_vector_layer(window));
    QWidget* canvas = window.GetCanvasWidget();
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);

    // Follow mode 0 (free strings, filled spans), then mode 2 (the head on the pointer), as a preset
    // would set them.
    const struct {
        int mode;
        float y;
        const char* shot;
    } rows[] = {{0, 80, "vorle_window_1_free.png"}, {2, 170, "vorle_window_2_head.png"}};
    std::vector<unsigned char> afterFirst;
    for (const auto& r : rows) {
        in_painter(window, [&r](Painter* p) {
            p->GetBrushVorle()
                ->GetStringsParameters()
                .GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE)
                ->SetValue(r.mode);
            p->GetBrushVorle()
                ->GetParameters()
                .GetFloat(BrushVorleParameterIds::OPACITY)
                ->SetValueOutClamped(0.7f);
        });
        const int before = vorle_window_state(window).strokes;
        vorle_qtest_stroke(canvas, painter, r.y);
        ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == before + 1; }, 60000))
            << r.mode;
        const VorleWindowState s = vorle_window_state(window);
        // The sweep lies around the stroke's row and spreads along it.
        ASSERT_FALSE(s.content.IsEmpty()) << r.mode;
        EXPECT_GT(s.content.Width(), 120) << r.mode;
        EXPECT_LT(s.content.y0, int(r.y) + 10) << r.mode;
        if (afterFirst.empty())
            afterFirst = s.pixels;
        QTest::qWait(300);
        window.grab().save(test_support::output_dir() + "/" + r.shot);
    }
    const VorleWindowState both = vorle_window_state(window);
    EXPECT_NE(both.pixels, afterFirst);

    // Ctrl+Z takes the second stroke off the canvas, Ctrl+Shift+Z brings the same pixels back.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == afterFirst; }));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_window_3_undone.png");
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 2; }));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == both.pixels; }));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {
// Pixels of the vector layer whose colour leans clearly to red, and to blue.
std::pair<int, int> vorle_red_and_blue(const std::vector<unsigned char>& pixels)
{
    int red = 0, blue = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const int b = pixels[i], r = pixels[i + 2], a = pixels[i + 3];
        if (a < 40)
            continue;
        red += r > b + 60 * a / 255;
        blue += b > r + 60 * a / 255;
    }
    return {red, blue};
}
} // namespace

// A stroke painted with a red-to-blue gradient on a vector layer (each strand its own colour) shows
// both colours, and the layer paints it the same after undo and redo, in both colours after an edit and
// the same after its undo, after saving and reopening, and after a resize of the artwork paints the vector
// layers again.
TEST(MainWindowVorle, GradientStrokeKeepsItsColoursThroughUndoReopeningAndResize)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(vorle_open_vector_layer(window));
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);

    // The painter's gradient, switched on, strand by strand across free strings.
    in_painter(window, [](Painter* p) {
        Gradient g(QColor(0, 0, 0, 0));
        g.SetStopColor(0, QColor(230, 20, 20));
        g.SetStopColor(8, QColor(20, 40, 230));
        for (int i = 1; i <= 7; ++i)
            g.SetStopEnabled(i, false);
        p->SetGradient(g);
        auto& palette = p->GetColors().GetParameters();
        static_cast<ParameterBool*>(palette.Get(PaletteParameterIds::USE_GRADIENT_TIMING))->SetValue(false);
        p->GetColors().SetGradientUsed(true);
        p->GetBrushVorle()
            ->GetStringsParameters()
            .GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE)
            ->SetValue(0);
    });
    // A change of follow mode takes up that mode's values: the bundle's own values come after it.
    ASSERT_TRUE(wait_passes(painter, 2));
    in_painter(window, [](Painter* p) {
        p->GetBrushVorle()
            ->GetStringsParameters()
            .GetInt(StringsParameterIds::PART_NUM)
            ->SetValueOutClamped(100);
        p->GetBrushVorle()
            ->GetParameters()
            .GetFloat(BrushVorleParameterIds::OPACITY)
            ->SetValueOutClamped(0.8f);
    });
    // The palette's settings reach the brush at the next pass.
    ASSERT_TRUE(wait_passes(painter, 2));
    vorle_qtest_stroke(canvas, painter, 120);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }, 60000));
    const VorleWindowState drawn = vorle_window_state(window);
    in_painter(window, [](Painter* p) {
        auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
        EditorPath stroke;
        ASSERT_TRUE(layer && layer->GetStroke(0, &stroke));
        EXPECT_TRUE(stroke.GetPaintParams().IsGradientUsed());
        EXPECT_FALSE(stroke.GetPaintParams().gradientTiming);
    });
    const auto [red, blue] = vorle_red_and_blue(drawn.pixels);
    EXPECT_GT(red, 150);
    EXPECT_GT(blue, 150);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_gradient_window_1_drawn.png");

    // Undone and redone with the keys: painted again from the kept stroke, the same bytes; the redo
    // hands the stroke's settings back to the brush, its gradient with them.
    in_painter(window, [](Painter* p) {
        p->GetColors().SetGradientUsed(false);
        p->GetBrushVorle()
            ->GetParameters()
            .GetFloat(BrushVorleParameterIds::OPACITY)
            ->SetValueOutClamped(0.2f);
    });
    QApplication::setActiveWindow(&window);
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 0; }));
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == drawn.pixels; }));
    in_painter(window, [](Painter* p) {
        EXPECT_TRUE(p->GetColors().IsGradientUsed());
        EXPECT_FLOAT_EQ(
            p->GetBrushVorle()->GetParameters().GetFloat(BrushVorleParameterIds::OPACITY)->GetValue(), 0.8f);
        EXPECT_TRUE(p->GetToolManager()->mEnabled.load());
    });

    // An edit through Layer > Path Editor > Transform Stroke: the stroke's frame dragged 30 pixels down
    // paints it anew in both colours; Ctrl+Z paints the same bytes as before.
    auto* glCanvas = qobject_cast<GLWidget*>(canvas);
    ASSERT_TRUE(glCanvas && glCanvas->GetPathEditor());
    QWindow* handle = window.windowHandle();
    auto toWindow = [&](float cx, float cy) {
        double x = 0, y = 0;
        painter->GetViewport()->GetMapper().forward.Map(cx, cy, &x, &y);
        return canvas->mapTo(&window, QPoint(int(std::lround(x)), int(std::lround(y))));
    };
    auto chooseMode = [&](const char* id) {
        for (QAction* action : window.findChildren<QAction*>())
            if (action->property("id").toString() == QLatin1String(id))
                action->trigger();
    };
    chooseMode("menuLayers_path_transform");
    StrokeBoxEditor* frame = glCanvas->GetPathEditor()->GetFrame();
    if (!frame || !frame->IsBound()) {
        // Picked first, with Ctrl+click on its curve.
        chooseMode("menuLayers_path_draw");
        EditorPath stroke;
        in_painter(window, [&stroke](Painter* p) {
            auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
            ASSERT_TRUE(layer && layer->GetStroke(0, &stroke));
        });
        const Coord2d<float> on = stroke.GetCurve()[stroke.GetCurve().size() / 3];
        QTest::mouseClick(handle, Qt::LeftButton, Qt::ControlModifier, toWindow(on.x, on.y));
        chooseMode("menuLayers_path_transform");
        frame = glCanvas->GetPathEditor()->GetFrame();
    }
    ASSERT_TRUE(frame && frame->IsBound());
    ASSERT_GE(frame->GetFrame().mHandles.size(), 5u);
    const Coord2d<float> centre = frame->GetFrame().mHandles[4];
    QTest::mouseMove(handle, toWindow(centre.x, centre.y));
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, toWindow(centre.x, centre.y));
    for (int k = 1; k <= 3; ++k)
        QTest::mouseMove(handle, toWindow(centre.x, centre.y + 10.0f * float(k)));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, toWindow(centre.x, centre.y + 30.0f));
    std::vector<unsigned char> edited;
    ASSERT_TRUE(wait_until([&]() {
        edited = vorle_window_state(window).pixels;
        return edited != drawn.pixels && edited.size() == drawn.pixels.size();
    }));
    ASSERT_TRUE(wait_passes(painter, 2));
    edited = vorle_window_state(window).pixels;
    const auto [editedRed, editedBlue] = vorle_red_and_blue(edited);
    EXPECT_GT(editedRed, 150);
    EXPECT_GT(editedBlue, 150);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_gradient_window_1b_edited.png");
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == drawn.pixels; }));
    chooseMode("menuLayers_path_draw");

    // Saved and opened again (the open artwork not saved again).
    QTemporaryDir dir;
    const QString path = dir.filePath("gradient.tav");
    ASSERT_NO_FATAL_FAILURE(main_window_test::save_and_open_again(window, path, [&]() {
        const VorleWindowState s = vorle_window_state(window);
        return s.strokes == 1 && s.pixels == drawn.pixels;
    }));
    // Painted from the reopened stroke, not only read from its picture.
    std::vector<unsigned char> repainted;
    in_painter(window, [&repainted](Painter* p) {
        auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
        ASSERT_NE(layer, nullptr);
        layer->SetNeedsRepaint(true);
        layer->RenderPending();
        repainted.assign(layer->GetImage()->GetPixels(),
                         layer->GetImage()->GetPixels() + layer->GetImage()->GetByteCount());
    });
    EXPECT_EQ(repainted, drawn.pixels);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_gradient_window_2_reopened.png");

    // The scene settings make it 400 x 300: the vector layer is painted again at the new size, in
    // both colours still.
    auto* dialog = window.GetResizeArtworkDialog();
    ASSERT_NE(dialog, nullptr);
    QTimer accept;
    accept.setInterval(20);
    QObject::connect(&accept, &QTimer::timeout, [&]() {
        if (!dialog->isVisible())
            return;
        accept.stop();
        Ui_DialogNewArtworkBase* ui = dialog->GetUi();
        ui->checkboxKeepAspectRatio->setChecked(false);
        ui->spinboxWidth->setValue(400);
        ui->spinboxHeight->setValue(300);
        ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    accept.start();
    window.ResizeArtwork();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("400 x 300"); }, 60000))
        << window.windowTitle().toStdString();
    ASSERT_TRUE(ready_to_paint(window, 400, 300));
    ASSERT_TRUE(wait_until(
        [&]() {
            const VorleWindowState s = vorle_window_state(window);
            const auto colours = vorle_red_and_blue(s.pixels);
            return s.strokes == 1 && s.pixels.size() == 400u * 300u * 4u && colours.first > 150 &&
                   colours.second > 150;
        },
        60000));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_gradient_window_3_resized.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

namespace {

// A slightly bent line drawn with QTest's mouse from a to b, a painter pass between moves.
void vorle_qtest_line(QWidget* canvas, Painter* painter, Coord2d<float> a, Coord2d<float> b)
{
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    QWindow* window = canvas->window()->windowHandle();
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    auto view = [&](float t) {
        const float bend = 12.0f * std::sin(3.1415927f * t);
        double x = 0, y = 0;
        mapper.forward.Map(a.x + (b.x - a.x) * t + bend, a.y + (b.y - a.y) * t, &x, &y);
        return canvas->mapTo(canvas->window(), QPoint(int(std::lround(x)), int(std::lround(y))));
    };
    QTest::mouseMove(window, view(0.0f));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, view(0.0f));
    ASSERT_TRUE(wait_passes(painter, 1));
    for (int i = 1; i <= 14; ++i) {
        QTest::mouseMove(window, view(float(i) / 14.0f));
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, view(1.0f));
}

// A short bundle, so that where it lies tells where it set off.
void vorle_short_bundle(MainWindow& window, Painter* painter)
{
    in_painter(window, [](Painter* p) {
        p->GetBrushVorle()
            ->GetStringsParameters()
            .GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE)
            ->SetValue(0);
    });
    ASSERT_TRUE(wait_passes(painter, 2));
    in_painter(window, [](Painter* p) {
        p->GetBrushVorle()
            ->GetStringsParameters()
            .GetInt(StringsParameterIds::PART_NUM)
            ->SetValueOutClamped(20);
        p->GetBrushVorle()
            ->GetParameters()
            .GetFloat(BrushVorleParameterIds::OPACITY)
            ->SetValueOutClamped(0.8f);
    });
    ASSERT_TRUE(wait_passes(painter, 2));
}

EditorPath vorle_first_stroke(MainWindow& window)
{
    EditorPath stroke;
    in_painter(window, [&stroke](Painter* p) {
        auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
        if (layer)
            layer->GetStroke(0, &stroke);
    });
    return stroke;
}

// The current vector layer painted again from its strokes, as the program does after opening or resizing.
std::vector<unsigned char> vorle_repainted(MainWindow& window)
{
    std::vector<unsigned char> pixels;
    in_painter(window, [&pixels](Painter* p) {
        auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
        ASSERT_NE(layer, nullptr);
        layer->SetNeedsRepaint(true);
        layer->RenderPending();
        pixels.assign(layer->GetImage()->GetPixels(),
                      layer->GetImage()->GetPixels() + layer->GetImage()->GetByteCount());
    });
    return pixels;
}

// Where a stroke's painted pixels lie: how many, how many farther than reach from the box of its
// points, the farthest, and how many within radius of a point.
struct VorleBundlePlace {
    int painted = 0;
    int outside = 0;
    float farthest = 0.0f;
    int nearPoint = 0;
};

VorleBundlePlace vorle_bundle_place(const std::vector<unsigned char>& pixels, int width,
                                    const EditorPath& stroke, float reach, Coord2d<float> point, float radius)
{
    BoundingBox<float> box;
    for (const PathPoint& p : stroke.GetPoints())
        box.Add(p.x, p.y);
    VorleBundlePlace place;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (pixels[i + 3] == 0)
            continue;
        const float x = float((i / 4) % std::size_t(width)) + 0.5f,
                    y = float((i / 4) / std::size_t(width)) + 0.5f;
        ++place.painted;
        const float dx = std::max({box.x0 - x, x - box.x1, 0.0f}),
                    dy = std::max({box.y0 - y, y - box.y1, 0.0f});
        const float away = std::hypot(dx, dy);
        place.farthest = std::max(place.farthest, away);
        if (away > reach)
            ++place.outside;
        if (std::hypot(x - point.x, y - point.y) < radius)
            ++place.nearPoint;
    }
    return place;
}

// Every particle of the strings a stroke starts from, and its first pointer, on its first point.
void vorle_expect_strings_on_first_point(const EditorPath& stroke, const char* when)
{
    SCOPED_TRACE(when);
    ASSERT_TRUE(stroke.HasStrings());
    ASSERT_GT(stroke.GetPointCount(), 0);
    const PathPoint& first = stroke.GetPoints().front();
    for (int i = 0; i < stroke.GetStrings().mCount; ++i) {
        ASSERT_NEAR(stroke.GetStrings().mX[i], first.x, 1.5f) << i;
        ASSERT_NEAR(stroke.GetStrings().mY[i], first.y, 1.5f) << i;
    }
    // The pointer keeps its fraction of a pixel, which the first point drops: within a pixel as drawn,
    // two once the stroke is twice as large.
    EXPECT_NEAR(stroke.GetMouse().pos.x, first.x, 2.05f);
    EXPECT_NEAR(stroke.GetMouse().pos.y, first.y, 2.05f);
}

void vorle_choose_mode(MainWindow& window, const char* id)
{
    QAction* chosen = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->property("id").toString() == QLatin1String(id))
            chosen = action;
    ASSERT_NE(chosen, nullptr) << id;
    chosen->trigger();
}

// Layer > Path Editor > Transform Stroke with the first stroke framed (picked with Ctrl+click when the
// frame has none).
StrokeBoxEditor* vorle_transform_frame(MainWindow& window, Painter* painter)
{
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    if (!canvas || !canvas->GetPathEditor())
        return nullptr;
    vorle_choose_mode(window, "menuLayers_path_transform");
    StrokeBoxEditor* frame = canvas->GetPathEditor()->GetFrame();
    if (frame && frame->IsBound())
        return frame;
    vorle_choose_mode(window, "menuLayers_path_draw");
    const EditorPath stroke = vorle_first_stroke(window);
    if (stroke.GetCurve().empty())
        return nullptr;
    const Coord2d<float> on = stroke.GetCurve()[stroke.GetCurve().size() / 3];
    double x = 0, y = 0;
    painter->GetViewport()->GetMapper().forward.Map(on.x, on.y, &x, &y);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::ControlModifier,
                      canvas->mapTo(&window, QPoint(int(std::lround(x)), int(std::lround(y)))));
    vorle_choose_mode(window, "menuLayers_path_transform");
    frame = canvas->GetPathEditor()->GetFrame();
    return frame && frame->IsBound() ? frame : nullptr;
}

// A drag with QTest's mouse from canvas point a to b in five steps.
void vorle_qtest_drag(MainWindow& window, Painter* painter, Coord2d<float> a, Coord2d<float> b)
{
    QWidget* canvas = window.GetCanvasWidget();
    QWindow* handle = window.windowHandle();
    auto toWindow = [&](Coord2d<float> c) {
        double x = 0, y = 0;
        painter->GetViewport()->GetMapper().forward.Map(c.x, c.y, &x, &y);
        return canvas->mapTo(&window, QPoint(int(std::lround(x)), int(std::lround(y))));
    };
    QTest::mouseMove(handle, toWindow(a));
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, toWindow(a));
    for (int k = 1; k <= 5; ++k) {
        const float t = float(k) / 5.0f;
        QTest::mouseMove(handle, toWindow(Coord2d<float>(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t)));
        QTest::qWait(20);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, toWindow(b));
}

int vorle_undo_steps(MainWindow& window)
{
    int steps = -1;
    in_painter(window, [&steps](Painter* p) { steps = p->GetActions()->GetCurrentIndex() + 1; });
    return steps;
}

} // namespace

// Transform Stroke: the right edge of a Vorle stroke's frame dragged to twice its distance from the
// middle makes the stroke twice as wide. Its bundle is painted again along the widened path, from the
// stroke's new first point, not from where the stroke started before; so it is after saving and
// reopening. Ctrl+Z puts the points and the strings back together, and the pixels with them.
TEST(MainWindowVorle, EdgeScaledStrokePaintsItsBundleOnItsPathThroughUndoAndReopening)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(vorle_open_vector_layer(window, 480, 360));
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(vorle_short_bundle(window, painter));
    ASSERT_NO_FATAL_FAILURE(vorle_qtest_line(canvas, painter, {140, 80}, {320, 280}));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }, 60000));
    ASSERT_TRUE(wait_passes(painter, 2));
    const EditorPath original = vorle_first_stroke(window);
    ASSERT_NO_FATAL_FAILURE(vorle_expect_strings_on_first_point(original, "drawn"));
    const std::vector<unsigned char> drawn = vorle_window_state(window).pixels;
    const Coord2d<float> oldStart(original.GetPoints().front().x, original.GetPoints().front().y);
    // How far the bundle reaches past its points as drawn (its fade-out runs on past the last one): the
    // brush's size on this canvas.
    const float reach = vorle_bundle_place(drawn, 480, original, 0.0f, oldStart, 0.0f).farthest;
    const VorleBundlePlace asDrawn = vorle_bundle_place(drawn, 480, original, reach, oldStart, 6.0f);
    ASSERT_GT(asDrawn.painted, 500);
    ASSERT_GT(asDrawn.nearPoint, 0);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_edge_1_drawn.png");

    StrokeBoxEditor* frame = vorle_transform_frame(window, painter);
    ASSERT_NE(frame, nullptr);
    ASSERT_GE(frame->GetFrame().mHandles.size(), 9u);
    const Coord2d<float> centre = frame->GetFrame().mHandles[4], edge = frame->GetFrame().mHandles[6];
    const int steps = vorle_undo_steps(window);
    ASSERT_NO_FATAL_FAILURE(vorle_qtest_drag(window, painter, edge,
                                             Coord2d<float>(centre.x + 2.0f * (edge.x - centre.x), edge.y)));
    ASSERT_TRUE(wait_until([&]() { return vorle_undo_steps(window) == steps + 1; }));
    const EditorPath widened = vorle_first_stroke(window);
    const float width0 = original.GetPoints().back().x - original.GetPoints().front().x;
    EXPECT_NEAR(widened.GetPoints().back().x - widened.GetPoints().front().x, 2.0f * width0, 3.0f);
    EXPECT_NEAR(widened.GetPoints().back().y - widened.GetPoints().front().y,
                original.GetPoints().back().y - original.GetPoints().front().y, 1.0f);
    // The mean of the two axes' scales, taken step by step along the drag.
    EXPECT_GT(widened.GetSurfaceScale(), 1.35f);
    EXPECT_LT(widened.GetSurfaceScale(), 1.55f);
    ASSERT_NO_FATAL_FAILURE(vorle_expect_strings_on_first_point(widened, "widened"));
    // The first point has left its old place, which is now well off the path.
    ASSERT_GT(oldStart.x - widened.GetPoints().front().x, 50.0f);
    std::vector<unsigned char> edited;
    ASSERT_TRUE(wait_until([&]() {
        edited = vorle_window_state(window).pixels;
        return edited != drawn;
    }));
    ASSERT_TRUE(wait_passes(painter, 3));
    edited = vorle_window_state(window).pixels;
    // The brush's size grows with the stroke: at most by the frame's larger scale.
    const float grownReach = reach * 2.0f;
    const VorleBundlePlace onPath = vorle_bundle_place(edited, 480, widened, grownReach, oldStart, 6.0f);
    EXPECT_GT(onPath.painted, asDrawn.painted);
    EXPECT_EQ(onPath.outside, 0) << onPath.farthest << " past the box, the drawn bundle " << reach;
    EXPECT_EQ(onPath.nearPoint, 0);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_edge_2_widened.png");

    // Undone: the stroke as drawn, its strings with its points, the same pixels; redone: widened again.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_first_stroke(window) == original; }));
    ASSERT_NO_FATAL_FAILURE(vorle_expect_strings_on_first_point(vorle_first_stroke(window), "undone"));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == drawn; }));
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_first_stroke(window) == widened; }));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == edited; }));
    vorle_choose_mode(window, "menuLayers_path_draw");

    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(main_window_test::save_and_open_again(window, dir.filePath("widened.tav"), [&]() {
        const VorleWindowState s = vorle_window_state(window);
        return s.strokes == 1 && s.pixels == edited;
    }));
    const EditorPath reopened = vorle_first_stroke(window);
    EXPECT_EQ(reopened, widened);
    ASSERT_NO_FATAL_FAILURE(vorle_expect_strings_on_first_point(reopened, "reopened"));
    const std::vector<unsigned char> replayed = vorle_repainted(window);
    EXPECT_EQ(replayed, edited);
    const VorleBundlePlace reopenedPlace =
        vorle_bundle_place(replayed, 480, reopened, grownReach, oldStart, 6.0f);
    EXPECT_EQ(reopenedPlace.outside, 0);
    EXPECT_EQ(reopenedPlace.nearPoint, 0);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_edge_3_reopened.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// File > Scene Settings makes a 320 x 240 artwork with a Vorle stroke 640 x 480: the stroke is painted
// again twice as large along its doubled path, from its new first point; a Transform Stroke move and its
// Ctrl+Z keep the strings with the points; saved and reopened, the replayed bundle lies on the path.
TEST(MainWindowVorle, ResizedArtworkPaintsItsVorleBundleOnTheScaledPath)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(vorle_open_vector_layer(window));
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(vorle_short_bundle(window, painter));
    ASSERT_NO_FATAL_FAILURE(vorle_qtest_line(canvas, painter, {50, 50}, {200, 180}));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }, 60000));
    ASSERT_TRUE(wait_passes(painter, 2));
    const EditorPath original = vorle_first_stroke(window);
    const std::vector<unsigned char> drawn = vorle_window_state(window).pixels;
    const Coord2d<float> oldStart(original.GetPoints().front().x, original.GetPoints().front().y);
    const float reach = vorle_bundle_place(drawn, 320, original, 0.0f, oldStart, 0.0f).farthest;
    const VorleBundlePlace asDrawn = vorle_bundle_place(drawn, 320, original, reach, oldStart, 6.0f);
    const BoundingBox<int> drawnBox = vorle_window_state(window).content;
    ASSERT_GT(asDrawn.painted, 300);
    ASSERT_GT(asDrawn.nearPoint, 0);

    auto* dialog = window.GetResizeArtworkDialog();
    ASSERT_NE(dialog, nullptr);
    QTimer accept;
    accept.setInterval(20);
    QObject::connect(&accept, &QTimer::timeout, [&]() {
        if (!dialog->isVisible())
            return;
        accept.stop();
        Ui_DialogNewArtworkBase* ui = dialog->GetUi();
        ui->checkboxKeepAspectRatio->setChecked(false);
        ui->spinboxWidth->setValue(640);
        ui->spinboxHeight->setValue(480);
        QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    accept.start();
    QAction* sceneSettings = menu_action(window, "menuFile_scene_settings");
    ASSERT_NE(sceneSettings, nullptr);
    sceneSettings->trigger();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("640 x 480"); }, 60000))
        << window.windowTitle().toStdString();
    ASSERT_TRUE(ready_to_paint(window, 640, 480));
    ASSERT_TRUE(wait_until(
        [&]() {
            const VorleWindowState s = vorle_window_state(window);
            return s.strokes == 1 && s.pixels.size() == 640u * 480u * 4u && !s.content.IsEmpty();
        },
        60000));
    ASSERT_TRUE(wait_passes(painter, 3));
    const EditorPath resized = vorle_first_stroke(window);
    ASSERT_EQ(resized.GetPointCount(), original.GetPointCount());
    for (int i = 0; i < resized.GetPointCount(); ++i) {
        EXPECT_FLOAT_EQ(resized.GetPoints()[i].x, 2.0f * original.GetPoints()[i].x) << i;
        EXPECT_FLOAT_EQ(resized.GetPoints()[i].y, 2.0f * original.GetPoints()[i].y) << i;
    }
    EXPECT_FLOAT_EQ(resized.GetSurfaceScale(), 2.0f * original.GetSurfaceScale());
    ASSERT_NO_FATAL_FAILURE(vorle_expect_strings_on_first_point(resized, "resized"));
    const VorleWindowState after = vorle_window_state(window);
    const std::vector<unsigned char> large = after.pixels;
    const VorleBundlePlace onPath = vorle_bundle_place(large, 640, resized, 2.0f * reach, oldStart, 6.0f);
    // At its size: the painted area spans twice as far both ways.
    EXPECT_GT(onPath.painted, asDrawn.painted / 2);
    EXPECT_NEAR(double(after.content.Width()) / double(drawnBox.Width()), 2.0, 0.2);
    EXPECT_NEAR(double(after.content.Height()) / double(drawnBox.Height()), 2.0, 0.2);
    EXPECT_EQ(onPath.outside, 0) << onPath.farthest << " past the box, the drawn bundle " << reach;
    EXPECT_EQ(onPath.nearPoint, 0);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_resize_1_resized.png");

    // Moved 40 pixels down with the frame's middle, then Ctrl+Z: the resized stroke, strings and all.
    StrokeBoxEditor* frame = vorle_transform_frame(window, painter);
    ASSERT_NE(frame, nullptr);
    const Coord2d<float> centre = frame->GetFrame().mHandles[4];
    const int steps = vorle_undo_steps(window);
    ASSERT_NO_FATAL_FAILURE(
        vorle_qtest_drag(window, painter, centre, Coord2d<float>(centre.x, centre.y + 40.0f)));
    ASSERT_TRUE(wait_until([&]() { return vorle_undo_steps(window) == steps + 1; }));
    ASSERT_NO_FATAL_FAILURE(vorle_expect_strings_on_first_point(vorle_first_stroke(window), "moved"));
    QApplication::setActiveWindow(&window);
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_first_stroke(window) == resized; }));
    ASSERT_NO_FATAL_FAILURE(vorle_expect_strings_on_first_point(vorle_first_stroke(window), "undone"));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == large; }));
    vorle_choose_mode(window, "menuLayers_path_draw");

    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(main_window_test::save_and_open_again(window, dir.filePath("resized.tav"), [&]() {
        const VorleWindowState s = vorle_window_state(window);
        return s.strokes == 1 && s.pixels == large;
    }));
    const EditorPath reopened = vorle_first_stroke(window);
    EXPECT_EQ(reopened, resized);
    const std::vector<unsigned char> replayed = vorle_repainted(window);
    EXPECT_EQ(replayed, large);
    const VorleBundlePlace reopenedPlace =
        vorle_bundle_place(replayed, 640, reopened, 2.0f * reach, oldStart, 6.0f);
    EXPECT_EQ(reopenedPlace.outside, 0);
    EXPECT_EQ(reopenedPlace.nearPoint, 0);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_resize_2_reopened.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// A Vorle stroke drawn on a vector layer, then the watercolour layer clicked in the Layers panel: Ctrl+Z
// takes the stroke off and makes its vector layer current again, its row selected in the panel; so does
// Ctrl+Shift+Z.
TEST(MainWindowVorle, UndoOfAVectorStrokeMakesItsLayerCurrentInTheLayersPanel)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(vorle_open_vector_layer(window));
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    vorle_qtest_stroke(canvas, painter, 100);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }, 60000));
    auto* view = window.findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    int vectorId = -1, vectorRow = -1, otherRow = -1;
    in_painter(window, [&](Painter* p) {
        LayerManager* layers = p->GetLayerManager();
        vectorId = layers->GetCurrentLayer()->GetId();
        vectorRow = layers->GetCurrentLayerIndex();
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            if (layers->GetLayerByIndex(i)->GetType() != LayerType::EDITABLE)
                otherRow = i;
    });
    ASSERT_GE(otherRow, 0);
    ASSERT_NE(otherRow, vectorRow);
    auto currentId = [&]() {
        int id = -1;
        in_painter(window, [&id](Painter* p) { id = p->GetLayerManager()->GetCurrentLayer()->GetId(); });
        return id;
    };
    auto pickOther = [&]() {
        const QRect cell = view->visualRect(view->model()->index(otherRow, 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        ASSERT_TRUE(wait_until([&]() { return currentId() != vectorId; }));
        ASSERT_TRUE(wait_until([&]() { return view->GetSelectedRows() == std::vector<int>{otherRow}; }));
    };
    ASSERT_NO_FATAL_FAILURE(pickOther());
    QApplication::setActiveWindow(&window);
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 0; }));
    EXPECT_TRUE(wait_until([&]() { return currentId() == vectorId; }));
    EXPECT_TRUE(wait_until([&]() { return view->GetSelectedRows() == std::vector<int>{vectorRow}; }));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_undo_layer_current.png");

    ASSERT_NO_FATAL_FAILURE(pickOther());
    QApplication::setActiveWindow(&window);
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }));
    EXPECT_TRUE(wait_until([&]() { return currentId() == vectorId; }));
    EXPECT_TRUE(wait_until([&]() { return view->GetSelectedRows() == std::vector<int>{vectorRow}; }));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}

// Two strokes, Edit Points with the first picked, Fill unticked in the Vorle options: the options say
// that they are for the next stroke, and the picked stroke keeps its look with no step of its own; the
// next stroke is the next step, and Ctrl+Z takes that one away, not an earlier one.
TEST(MainWindowVorle, TheOptionsSayTheyAreForTheNextStrokeAndLeaveThePickedOne)
{
    test_support::clear_settings();
    MainWindow window;
    main_window_test::KeyRouter router(window);
    test_support::MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(vorle_open_vector_layer(window));
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    ASSERT_NO_FATAL_FAILURE(vorle_qtest_stroke(canvas, painter, 80.0f));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }));
    ASSERT_NO_FATAL_FAILURE(vorle_qtest_stroke(canvas, painter, 170.0f));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 2; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));

    // The first stroke picked with Ctrl+click, then Layer > Path Editor > Edit Points.
    const EditorPath first = vorle_first_stroke(window);
    ASSERT_FALSE(first.GetCurve().empty());
    const Coord2d<float> on = first.GetCurve()[first.GetCurve().size() / 3];
    double x = 0, y = 0;
    painter->GetViewport()->GetMapper().forward.Map(on.x, on.y, &x, &y);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::ControlModifier,
                      canvas->mapTo(&window, QPoint(int(std::lround(x)), int(std::lround(y)))));
    vorle_choose_mode(window, "menuLayers_path_edit");
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(wait_passes(painter, 3));
    const VorleWindowState picked = vorle_window_state(window);
    const int steps = vorle_undo_steps(window);

    auto* fill = window.findChild<QCheckBox*>("checkboxVorleFill");
    auto* note = window.findChild<QLabel*>("labelVorleNextStroke");
    ASSERT_TRUE(fill && note);
    ASSERT_TRUE(fill->isVisible());
    EXPECT_TRUE(note->isVisible()) << "the options do not say whose settings they are";
    EXPECT_EQ(note->text().toStdString(),
              "These settings are for the next stroke: the strokes drawn keep their own.");
    // Shown whole in its dock, below the box it speaks of.
    const QRect shown = note->visibleRegion().boundingRect();
    EXPECT_EQ(shown.size(), note->size()) << "the note is cut off";
    // Wrapped to the dock's width, not a word a line, and as high as its lines.
    EXPECT_GE(note->width(), note->fontMetrics().horizontalAdvance(QStringLiteral("These settings are for")))
        << "the note is squeezed to " << note->width() << " px";
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note's last lines are cut off";
    EXPECT_GT(note->mapTo(&window, QPoint(0, 0)).y(), fill->mapTo(&window, QPoint(0, 0)).y());
    ASSERT_TRUE(fill->isChecked());
    QTest::mouseClick(fill, Qt::LeftButton);
    ASSERT_FALSE(fill->isChecked());
    ASSERT_TRUE(wait_passes(painter, 5));
    window.grab().save(test_support::output_dir() + "/vorle_options_for_the_next_stroke.png");
    const VorleWindowState after = vorle_window_state(window);
    EXPECT_TRUE(after.pixels == picked.pixels) << "the untick changed the strokes drawn";
    EXPECT_EQ(vorle_undo_steps(window), steps) << "the untick made a step";

    // The next stroke is the next step; Ctrl+Z takes it away and leaves both strokes before it.
    vorle_choose_mode(window, "menuLayers_path_draw");
    ASSERT_NO_FATAL_FAILURE(vorle_qtest_stroke(canvas, painter, 125.0f));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 3; }));
    ASSERT_TRUE(wait_until([&]() { return vorle_undo_steps(window) == steps + 1; }));
    window.FocusCanvas();
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_undo_steps(window) == steps; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(wait_passes(painter, 5));
    EXPECT_EQ(vorle_window_state(window).strokes, 2);
    EXPECT_TRUE(vorle_window_state(window).pixels == picked.pixels);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}
