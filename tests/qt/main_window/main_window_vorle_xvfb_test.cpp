// The Vorle brush in the real window under Xvfb, driven by QTest mouse and key events: strokes in two
// follow modes on a vector layer, their strings' sweep on the canvas, undo and redo of a stroke.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "painter/auto_saver.h"
#include "painter/colors/gradient.h"
#include "painter/colors/palette.h"
#include "painter/image/image.h"
#include "painter/layers/layer_manager.h"
#include "painter/vector/brush_vorle.h"
#include "painter/vector/layer_editable.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/stroke_box_editor.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "support/message_recorder.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/widgets/spinbox.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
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

// The window shown and active on a new 320 x 240 artwork, a vector layer added from the Layers dock and
// the Vorle brush chosen with it.
void vorle_open_vector_layer(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));

    auto* addVector = window.findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 0; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).vorle; }, 10000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));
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
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == afterFirst; }, 10000));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_window_3_undone.png");
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 2; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == both.pixels; }, 10000));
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
        p->GetBrushVorle()->GetStringsParameters().GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE)->SetValue(0);
    });
    // A change of follow mode takes up that mode's values: the bundle's own values come after it.
    ASSERT_TRUE(wait_passes(painter, 2));
    in_painter(window, [](Painter* p) {
        p->GetBrushVorle()->GetStringsParameters().GetInt(StringsParameterIds::PART_NUM)->SetValueOutClamped(100);
        p->GetBrushVorle()->GetParameters().GetFloat(BrushVorleParameterIds::OPACITY)->SetValueOutClamped(0.8f);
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
        p->GetBrushVorle()->GetParameters().GetFloat(BrushVorleParameterIds::OPACITY)->SetValueOutClamped(0.2f);
    });
    QApplication::setActiveWindow(&window);
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 0; }, 10000));
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == drawn.pixels; }, 10000));
    in_painter(window, [](Painter* p) {
        EXPECT_TRUE(p->GetColors().IsGradientUsed());
        EXPECT_FLOAT_EQ(p->GetBrushVorle()->GetParameters().GetFloat(BrushVorleParameterIds::OPACITY)->GetValue(),
                        0.8f);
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
    ASSERT_TRUE(wait_until(
        [&]() {
            edited = vorle_window_state(window).pixels;
            return edited != drawn.pixels && edited.size() == drawn.pixels.size();
        },
        20000));
    ASSERT_TRUE(wait_passes(painter, 2));
    edited = vorle_window_state(window).pixels;
    const auto [editedRed, editedBlue] = vorle_red_and_blue(edited);
    EXPECT_GT(editedRed, 150);
    EXPECT_GT(editedBlue, 150);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_gradient_window_1b_edited.png");
    QTest::keyClick(handle, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == drawn.pixels; }, 10000));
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
