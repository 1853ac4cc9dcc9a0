// Layer transforms, the brush-size drag and the keys around them, as a user meets them: real pointer
// and key events on the real window, keys through the window's own key router; screenshots go to the
// test output.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/layer_behaviour.h"
#include "qt/canvas/navigator_widget.h"
#include "qt/canvas/panel_navigator.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/stroke_box_editor.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_preferences_page_tools.h"
#include "qt/dialogs/dialog_question.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/pointer_sensitivity.h"
#include "qt/widgets/slider_click_n_go.h"
#include "support/item_view_click.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// The window with its first artwork and the application's key routing, ready for input.
struct GuardWindow : main_window_test::CanvasWindow {
    GuardWindow()
    {
        Open();
        window.activateWindow();
        canvas->setFocus();
    }
    ToolId::Enum Tool() const { return painter->GetToolManager()->mSelectedToolId; }
    TransformOverlay* Overlay() const
    {
        auto* overlay = qobject_cast<TransformOverlay*>(canvas->GetTransformOverlay());
        return overlay && overlay->isVisible() ? overlay : nullptr;
    }
    int Steps() const { return painter->GetActions()->GetCurrentIndex(); }
    // Whether the chosen brush still reports a stroke under way.
    bool Drawing() const
    {
        Brush* brush = painter->GetToolManager()->mSelectedBrush.load();
        return brush && brush->IsDrawing();
    }
    // A bitmap layer above the fluid layer, current, with an opaque block.
    int AddBitmapLayer(const BoundingBox<int>& block)
    {
        int id = -1;
        in_painter(window, [&](Painter* p) {
            LayerManager* lm = p->GetLayerManager();
            LayerBitmap* bitmap = lm->CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
            ASSERT_NE(bitmap, nullptr);
            bitmap->GetImage()->FillBox(block, ColorAPremul(0, 0, 220, 255));
            lm->AddLayer(bitmap, 0);
            lm->SetCurrentLayerById(bitmap->GetId(), true);
            id = bitmap->GetId();
            lm->InvalidateWholeCanvas();
        });
        EXPECT_TRUE(wait_passes(painter, 3));
        return id;
    }
    std::vector<unsigned char> Bytes(int id)
    {
        std::vector<unsigned char> bytes;
        in_painter(window, [&](Painter* p) {
            auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetLayerById(id));
            if (!layer)
                return;
            const Image* image = layer->GetImage();
            bytes.assign(image->GetPixels(),
                         image->GetPixels() + std::size_t(image->GetWidth()) * image->GetHeight() * 4);
        });
        return bytes;
    }
    // Opens the transform tool's overlay on the current layer.
    TransformOverlay* OpenLayerTransform()
    {
        SelectTool(ToolId::TRANSFORM);
        EXPECT_TRUE(wait_until([&]() { return Overlay() != nullptr; }));
        return Overlay();
    }

    KeyRouter router{window};
};

float brush_size(Painter* painter)
{
    Brush* brush = painter->GetToolManager()->GetCurrentBrush();
    ParameterFloat* size = brush ? brush->GetSizeParameter() : nullptr;
    return size ? size->GetValueOut() : -1.0f;
}

// Clicks the button of the question in front, once it shows.
QTimer* answer_questions(QWidget* parent, int button)
{
    auto* timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, [button] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* q = qobject_cast<DialogQuestion*>(w); q && q->isVisible() && q->GetButton(button))
                q->GetButton(button)->click();
    });
    timer->start(30);
    return timer;
}

} // namespace

TEST(MainWindowTransformGuard, ResizeBrushKeyAndADragStepTheSizeAndPaintNothing)
{
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    // The drag steps one size unit per this many pixels along its axis, right or up growing it.
    const int pixelsPerStep = PointerSensitivity().ReadSettings();
    struct Row {
        const char* name;
        int dx;
    };
    for (const Row& row : {Row{"right grows", 4}, Row{"left shrinks", -4}}) {
        SCOPED_TRACE(row.name);
        in_painter(w.window, [](Painter* p) {
            p->GetToolManager()->GetCurrentBrush()->GetSizeParameter()->SetValueOut(30.0f);
        });
        const float before = brush_size(w.painter);
        const int layer = w.painter->GetLayerManager()->GetCurrentLayerId();
        const std::vector<unsigned char> pixels = w.Bytes(layer);
        QSignalSpy painting(w.canvas, &GLWidget::PaintingStarted);

        QTest::keyPress(w.Handle(), Qt::Key_Control, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&]() { return w.painter->GetToolManager()->mResizingBrush.load(); }));
        const QPoint start = w.canvas->mapTo(&w.window, w.canvas->rect().center());
        QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::ControlModifier, start);
        // The first move leaves the dead zone and fixes the axis; each further one adds its length.
        const int moves = 30;
        for (int i = 1; i <= moves; ++i)
            QTest::mouseMove(w.Handle(), start + QPoint(row.dx * i, 0));
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::ControlModifier,
                            start + QPoint(row.dx * moves, 0));
        QTest::keyRelease(w.Handle(), Qt::Key_Control, Qt::NoModifier);
        ASSERT_TRUE(wait_until([&]() { return !w.painter->GetToolManager()->mResizingBrush.load(); }));
        ASSERT_TRUE(wait_passes(w.painter, 3));

        const int steps = (moves - 1) * row.dx / pixelsPerStep;
        ASSERT_NE(steps, 0);
        EXPECT_FLOAT_EQ(brush_size(w.painter), before + float(steps));
        EXPECT_EQ(painting.count(), 0);
        EXPECT_EQ(w.Bytes(layer), pixels) << "the drag painted";
    }
}

// "Resize Brush" pressed with the button already down ends the stroke there; the rest of the drag sizes
// the brush, and once the key is let go the drag goes on painting nothing and sizing nothing.
TEST(MainWindowTransformGuard, ResizeBrushKeyDuringAStrokeEndsItAndTheRestOfTheDragSizesTheBrush)
{
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    const int pixelsPerStep = PointerSensitivity().ReadSettings();
    in_painter(w.window, [](Painter* p) {
        p->GetToolManager()->GetCurrentBrush()->GetSizeParameter()->SetValueOut(30.0f);
    });
    QSignalSpy painting(w.canvas, &GLWidget::PaintingStarted);
    QSignalSpy paintingMoves(w.canvas, &GLWidget::PointerPaintingSignal);
    const QPoint start = w.canvas->mapTo(&w.window, w.canvas->rect().center());
    QPoint at = start;
    auto moveBy = [&](int n, QPoint step) {
        for (int i = 0; i < n; ++i)
            QTest::mouseMove(w.Handle(), at += step);
    };
    QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, start);
    moveBy(10, QPoint(4, 0));
    ASSERT_EQ(painting.count(), 1);
    ASSERT_GT(paintingMoves.count(), 0) << "the drag must be painting before the key";

    QTest::keyPress(w.Handle(), Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return w.painter->GetToolManager()->mResizingBrush.load(); }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_TRUE(wait_until([&]() { return !w.canvas->IsPainting(); })) << "the key left the stroke open";
    paintingMoves.clear();
    const float before = brush_size(w.painter);
    const int steps = w.Steps();
    // The first move leaves the dead zone; each further one adds its length.
    const int moves = 30;
    moveBy(moves, QPoint(4, 0));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    const int expected = (moves - 1) * 4 / pixelsPerStep;
    ASSERT_NE(expected, 0);
    EXPECT_FLOAT_EQ(brush_size(w.painter), before + float(expected));

    QTest::keyRelease(w.Handle(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_TRUE(wait_until([&]() { return !w.painter->GetToolManager()->mResizingBrush.load(); }));
    moveBy(moves, QPoint(-4, 0));
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_FLOAT_EQ(brush_size(w.painter), before + float(expected)) << "sized after the key was let go";
    EXPECT_EQ(painting.count(), 1) << "a second stroke started";
    EXPECT_EQ(paintingMoves.count(), 0) << "the drag painted after the key";
    EXPECT_EQ(w.Steps(), steps) << "something was painted after the key";
    EXPECT_FALSE(w.canvas->IsPainting());
}

// Ctrl+Z with the frame open gives the move up and steps nothing: the step before the frame stays. The next
// Ctrl+Z, with the frame gone, undoes that step as usual.
TEST(MainWindowTransformGuard, UndoDuringALayerTransformGivesTheMoveUpAndKeepsTheStepBeforeIt)
{
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    const int id = w.AddBitmapLayer(BoundingBox<int>(300, 300, 699, 499));
    const std::vector<unsigned char> blockOnly = w.Bytes(id);
    // A second block as an undo step of its own.
    in_painter(w.window, [id](Painter* p) {
        auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetLayerById(id));
        ASSERT_TRUE(p->RecordBitmapLayerChange(id, [layer]() {
            layer->GetImage()->FillBox(BoundingBox<int>(1000, 800, 1299, 999), ColorAPremul(0, 180, 0, 255));
        }));
    });
    ASSERT_TRUE(wait_passes(w.painter, 3));
    const int steps = w.Steps();
    const std::vector<unsigned char> bothBlocks = w.Bytes(id);

    TransformOverlay* overlay = w.OpenLayerTransform();
    ASSERT_NE(overlay, nullptr);
    w.Drag(QPointF(500, 400), QPointF(700, 500));
    w.Shot("guard_1_moved_before_undo");
    QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(
        wait_until([&]() { return w.Overlay() == nullptr && w.painter->GetToolManager()->mEnabled.load(); }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    // The layer is back where it was, both blocks: the move shown before was not applied, and the step
    // before the frame was not undone.
    EXPECT_EQ(w.Steps(), steps);
    EXPECT_EQ(w.Bytes(id), bothBlocks);
    w.Shot("guard_2_after_undo");

    QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return w.Steps() == steps - 1; }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_EQ(w.Bytes(id), blockOnly);
    // Nothing of the cancelled transform comes back later.
    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_EQ(w.Bytes(id), blockOnly);
    EXPECT_EQ(w.Steps(), steps - 1);
}

// Show Wet, by its key and by the Layers dock's button, while a layer transform's frame is up: the frame
// stays with the transform tool, and Return applies the move made before.
TEST(MainWindowTransformGuard, ShowWetDuringALayerTransformKeepsTheFrameAndTheMove)
{
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "the H key" : "the Layers dock's Show Wet button");
        GuardWindow w;
        ASSERT_TRUE(w.ready);
        const int id = w.AddBitmapLayer(BoundingBox<int>(300, 300, 699, 499));
        // The block's alpha at a canvas point.
        const auto alphaAt = [&](int x, int y) {
            int alpha = -1;
            in_painter(w.window, [&](Painter* p) {
                auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetLayerById(id));
                if (layer)
                    alpha = layer->GetImage()
                                ->GetPixels()[(std::size_t(y) * layer->GetImage()->GetWidth() + x) * 4 + 3];
            });
            return alpha;
        };
        const ToolId::Enum before = w.Tool();
        QTest::keyClick(w.Handle(), Qt::Key_T);
        ASSERT_TRUE(wait_until("the transform's frame", [&]() { return w.Overlay() != nullptr; }));
        w.Drag(QPointF(500, 400), QPointF(500, 600));
        const bool shown = w.painter->IsWaterShown();
        if (byKey) {
            QTest::keyClick(w.Handle(), Qt::Key_H);
        } else {
            auto* button = w.window.findChild<QAbstractButton*>("buttonShowWet");
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        ASSERT_TRUE(wait_until("the water shown", [&]() { return w.painter->IsWaterShown() != shown; }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        QCoreApplication::processEvents();
        w.Shot(QString("guard_show_wet_") + (byKey ? "key" : "button"));
        ASSERT_NE(w.Overlay(), nullptr) << "the frame closed";
        EXPECT_EQ(w.Tool(), ToolId::TRANSFORM);

        w.window.activateWindow();
        w.Overlay()->setFocus();
        QTest::keyClick(w.Handle(), Qt::Key_Return);
        ASSERT_TRUE(wait_until("the frame applied", [&]() {
            return w.Overlay() == nullptr && w.painter->GetToolManager()->mEnabled.load();
        }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        EXPECT_EQ(alphaAt(500, 400), 0) << "the block did not leave its place";
        EXPECT_EQ(alphaAt(500, 650), 255) << "the block is not where it was dragged";
        EXPECT_EQ(w.Tool(), before);
    }
}

TEST(MainWindowTransformGuard, ALayerDraggedHalfOffTheCanvasShowsNothingBeyondItsEdge)
{
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    w.AddBitmapLayer(BoundingBox<int>(1500, 1000, 1899, 1399));
    // Wheel notches out until the view shows space right of the canvas.
    auto beyond = [&]() { return w.canvas->mapFrom(&w.window, w.At(2080, 1200)); };
    for (int notch = 0; notch < 8 && !w.canvas->rect().contains(beyond()); ++notch) {
        const double zoom = w.painter->GetViewport()->GetMapper().forward.m11;
        const QPointF middle = w.canvas->rect().center();
        QWheelEvent wheel(middle, QPointF(w.canvas->mapToGlobal(middle.toPoint())), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.canvas, &wheel);
        ASSERT_TRUE(wait_until([&]() { return w.painter->GetViewport()->GetMapper().forward.m11 < zoom; }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
    }
    // Beyond the canvas's right edge, and inside the block once it has moved 300 to the right.
    ASSERT_TRUE(w.canvas->rect().contains(beyond()));
    const QPoint inside = w.canvas->mapFrom(&w.window, w.At(1950, 1200));
    const QImage empty = w.canvas->grab().toImage();

    TransformOverlay* overlay = w.OpenLayerTransform();
    ASSERT_NE(overlay, nullptr);
    QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(1700, 1200));
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(w.Handle(), w.At(1700 + 300.0 * i / 8, 1200));
    // Still held: the layer is being placed.
    w.Shot("guard_3_half_off_canvas");
    const QImage placing = w.canvas->grab().toImage();
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(2000, 1200));
    EXPECT_EQ(placing.pixelColor(beyond()), empty.pixelColor(beyond())) << "paint shown beyond the canvas";
    const QColor block = placing.pixelColor(inside);
    EXPECT_GT(block.red(), 150) << "the moved block is not shown inside the canvas";
    EXPECT_LT(block.blue(), 80);
    overlay->Cancel();
}

TEST(MainWindowTransformGuard, ShiftInALayerTransformTurnsInTheLockingStepsAndConfirmsNothing)
{
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    w.AddBitmapLayer(BoundingBox<int>(300, 300, 1099, 899));
    TransformOverlay* overlay = w.OpenLayerTransform();
    ASSERT_NE(overlay, nullptr);
    const int steps = w.Steps();

    // Shift alone: the overlay keeps it, the hold-tool shortcut on Shift does not take the tool away.
    QTest::keyPress(w.Handle(), Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyRelease(w.Handle(), Qt::Key_Shift, Qt::NoModifier);
    ASSERT_TRUE(wait_passes(w.painter, 3));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Overlay(), overlay);
    EXPECT_EQ(w.Tool(), ToolId::TRANSFORM);
    EXPECT_EQ(w.Steps(), steps);

    // The Tools page's locking angle set to 15 degrees reaches the overlay that is open.
    DialogPreferences* dialog = w.window.GetPreferencesDialog();
    QTimer::singleShot(0, dialog, [dialog]() {
        for (int i = 0; i < dialog->GetPageCount(); ++i)
            if (auto* tools = qobject_cast<DialogPreferencesPageTools*>(dialog->GetPage(i)))
                tools->sliderRotationLockingAngle->setValue(5);
        QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    menu_action(w.window, "menuFile_preferences")->trigger();
    ASSERT_EQ(DialogPreferencesPageTools::GetLockingAngle(), 15);
    ASSERT_EQ(w.Overlay(), overlay);

    // A turn of about 33 degrees about the centre, from the rotation band 25 view pixels left of the
    // box and clear of its handles, with Shift held.
    const double viewPixel = 1.0 / w.painter->GetViewport()->GetMapper().scale_x;
    const QPointF centre(700, 600), from(300 - 25 * viewPixel, 450);
    const double a = 33.0 * M_PI / 180.0, vx = from.x() - centre.x(), vy = from.y() - centre.y();
    const QPointF to(centre.x() + vx * std::cos(a) - vy * std::sin(a),
                     centre.y() + vx * std::sin(a) + vy * std::cos(a));
    QTest::keyPress(w.Handle(), Qt::Key_Shift, Qt::ShiftModifier);
    w.Drag(from, to, 8, Qt::ShiftModifier);
    QTest::keyRelease(w.Handle(), Qt::Key_Shift, Qt::NoModifier);
    const double angle = overlay->GetContentsRotationAngle();
    w.Shot("guard_4_turned_in_15_degree_steps");
    EXPECT_NEAR(std::fabs(std::remainder(angle, 15.0)), 0.0, 1e-6) << angle;
    EXPECT_NEAR(std::fabs(angle), 30.0, 1e-6) << angle;
    EXPECT_EQ(w.Steps(), steps);
    overlay->Cancel();
}

TEST(MainWindowTransformGuard, ShiftWithTheSelectionToolAddsAShape)
{
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    SelectionOverlay* selection = w.canvas->GetSelectionOverlay();
    ASSERT_NE(selection, nullptr);
    w.SelectTool(ToolId::SELECTION);
    ASSERT_TRUE(wait_until([&]() { return selection->IsInputEnabled(); }));
    w.Drag(QPointF(200, 200), QPointF(600, 500));
    ASSERT_TRUE(wait_until([&]() { return w.canvas->GetTransformOverlay() != nullptr; }));
    QTest::keyClick(w.Handle(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&]() { return selection->HasSelection() && !w.canvas->GetTransformOverlay(); }));

    QTest::keyPress(w.Handle(), Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(wait_passes(w.painter, 3));
    QCoreApplication::processEvents();
    EXPECT_EQ(selection->GetJoinType(), SelectionJoinType::APPEND);
    EXPECT_EQ(w.Tool(), ToolId::SELECTION) << "Shift reached the hold-tool shortcut";
    w.Drag(QPointF(1000, 700), QPointF(1400, 1000), 8, Qt::ShiftModifier);
    QTest::keyRelease(w.Handle(), Qt::Key_Shift, Qt::NoModifier);
    ASSERT_TRUE(wait_until([&]() { return w.canvas->GetTransformOverlay() != nullptr; }));
    QTest::keyClick(w.Handle(), Qt::Key_Return);
    auto mask = [&](int x, int y) { return selection->GetSelectionMask().pixelColor(x, y).red(); };
    ASSERT_TRUE(wait_until([&]() { return !w.canvas->GetTransformOverlay() && mask(1200, 850) == 255; }));
    EXPECT_EQ(mask(400, 350), 255) << "the first shape was replaced, not added to";
    EXPECT_EQ(mask(800, 600), 0);
    EXPECT_EQ(w.Tool(), ToolId::SELECTION);
    w.Shot("guard_5_shift_added_a_shape");
}

TEST(MainWindowTransformGuard, OpeningAFileWithAPendingLayerTransformAppliesItFirst)
{
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    test_support::MessageRecorder messages;
    const int id = w.AddBitmapLayer(BoundingBox<int>(300, 300, 699, 499));
    const std::vector<unsigned char> before = w.Bytes(id);
    const int steps = w.Steps();
    ASSERT_NE(w.OpenLayerTransform(), nullptr);
    w.Drag(QPointF(500, 400), QPointF(600, 450));

    // File > Open (Ctrl+O) applies the pending move before anything else and asks to save it; Cancel
    // there keeps the artwork, with the move applied to it, so nothing is left over for the next one.
    {
        std::unique_ptr<QTimer> cancel(answer_questions(nullptr, QuestionButton::CANCEL));
        QTest::keyClick(w.Handle(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&]() { return w.Overlay() == nullptr && w.Steps() == steps + 1; }));
    }
    ASSERT_TRUE(wait_passes(w.painter, 3));
    const std::vector<unsigned char> moved = w.Bytes(id);
    EXPECT_NE(moved, before);
    EXPECT_EQ(moved[(std::size_t(430) * 2000 + 750) * 4 + 3], 255) << "the block did not move by (100, 50)";

    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();
    w.Shot("guard_6_pending_move_applied_before_open");
}

// The artwork opened while a layer of the old one is being moved comes as its file holds it: the pending
// move went to the old artwork (which therefore asks to be saved) and nothing of it reaches a layer of the
// new one, although that layer has the same id. By the Open dialog (Ctrl+O) and by File > Open Recent.
TEST(MainWindowTransformGuard, AFileOpenedWithALayerTransformPendingComesAsItsFileHoldsIt)
{
    struct Road {
        const char* name;
        bool dialog;
    };
    for (const Road& road : {Road{"Ctrl+O and the Open dialog", true}, Road{"File > Open Recent", false}}) {
        SCOPED_TRACE(road.name);
        GuardWindow w;
        ASSERT_TRUE(w.ready);
        QTemporaryDir folder;
        const QString path = folder.path() + "/pending.tav";
        const int id = w.AddBitmapLayer(BoundingBox<int>(300, 300, 699, 499));
        const std::vector<unsigned char> stored = w.Bytes(id);
        bool saved = false;
        w.window.SaveFile(
            path, [&saved]() { saved = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return saved && !w.window.IsProcessing(); }));
        ASSERT_TRUE(w.window.windowTitle().contains("pending.tav"));
        // The processing display shows "Artwork saved." for a moment and takes the keys meanwhile.
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        // Shortcuts reach only the active window, which the display may give back late.
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));

        // From here on nothing is reported: the save's note on the converted layer came before.
        test_support::MessageRecorder messages;
        ASSERT_NE(w.OpenLayerTransform(), nullptr);
        w.Drag(QPointF(500, 400), QPointF(600, 450));
        const int steps = w.Steps();
        bool asked = false;
        std::unique_ptr<QTimer> no(new QTimer());
        QObject::connect(no.get(), &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* q = qobject_cast<DialogQuestion*>(widget); q && q->isVisible()) {
                    // Asked only because the move was applied: the file was saved before it.
                    asked = w.Overlay() == nullptr && w.Steps() == steps + 1;
                    q->GetButton(QuestionButton::NO)->click();
                }
        });
        no->start(30);
        std::unique_ptr<QTimer> open;
        if (road.dialog) {
            open.reset(main_window_test::answer_file_dialog("FileDialogOpen", path));
            QTest::keyClick(w.Handle(), Qt::Key_O, Qt::ControlModifier);
        } else {
            QMenu* recent = nullptr;
            for (QMenu* menu : w.window.findChildren<QMenu*>())
                for (QAction* a : menu->actions())
                    if (a->menu() && a->menu()->title() == "Open &Recent")
                        recent = a->menu();
            ASSERT_NE(recent, nullptr);
            QAction* entry = recent->actions().first();
            ASSERT_EQ(entry->data().toString(), path);
            entry->trigger();
        }
        // The opened artwork starts a history of its own.
        ASSERT_TRUE(wait_until([&]() {
            return !w.window.IsProcessing() && w.Steps() <= 0 &&
                   w.painter->GetToolManager()->mEnabled.load() &&
                   QApplication::activeModalWidget() == nullptr;
        }));
        no->stop();
        EXPECT_TRUE(asked) << "no question, or asked before the pending move was applied";
        ASSERT_TRUE(wait_passes(w.painter, 5));
        QCoreApplication::processEvents();
        // The file keeps the block's layer on top, as a watercolour layer, and the opened artwork numbers
        // its layers afresh: the old id now names the bottom layer, which a late move would reach.
        std::vector<unsigned char> top, sameId;
        in_painter(w.window, [&](Painter* p) {
            LayerManager* lm = p->GetLayerManager();
            auto bytes = [](Layer* layer) {
                const Image* image = static_cast<LayerBitmap*>(layer)->GetImage();
                return std::vector<unsigned char>(image->GetPixels(),
                                                  image->GetPixels() + std::size_t(image->GetWidth()) *
                                                                           image->GetHeight() * 4);
            };
            ASSERT_EQ(lm->GetLayerCount(), 2);
            top = bytes(lm->GetLayerByIndex(0));
            if (Layer* layer = lm->GetLayerById(id))
                sameId = bytes(layer);
        });
        EXPECT_EQ(test_support::largest_byte_difference(top, stored), 0)
            << "the block is not as the file holds it";
        ASSERT_EQ(sameId.size(), stored.size()) << "no layer of the opened artwork has the moved layer's id";
        EXPECT_TRUE(std::all_of(sameId.begin(), sameId.end(), [](unsigned char b) { return b == 0; }))
            << "the pending move reached the opened artwork's layer " << id;
        EXPECT_EQ(w.Overlay(), nullptr);
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();
        w.Shot(QString("guard_7_opened_untouched_") + (road.dialog ? "dialog" : "recent"));
    }
}

namespace {

// The box of a stroke's control points, in canvas pixels.
QRectF stroke_box(const EditorPath& stroke)
{
    const std::vector<PathPoint>& points = stroke.GetPoints();
    if (points.empty())
        return QRectF();
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const PathPoint& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// The window with a vector layer added by the Layers panel's button and one wavy stroke of the Vorle
// brush across it.
struct VectorWindow : GuardWindow {
    VectorWindow()
    {
        if (!ready)
            return;
        auto* add = window.findChild<QAbstractButton*>("buttonNewEditable");
        ready = add && add->isVisible();
        if (!ready)
            return;
        QTest::mouseClick(add, Qt::LeftButton);
        ready = wait_until([&] { return Editor()->GetLayerId() >= 0 && Tool() == ToolId::VORLE; }) &&
                wait_passes(painter, 3);
        layer = Editor()->GetLayerId();
        window.activateWindow();
        ready = ready && QTest::qWaitForWindowActive(&window, 60000);
        if (!ready)
            return;
        canvas->setFocus();
        // Wide and tall enough that the frame has room to be dragged beyond its turning ring.
        const QPointF wave[] = {{400, 500}, {600, 900}, {800, 600}, {1000, 1000}, {1300, 700}, {1600, 560}};
        QTest::mousePress(Handle(), Qt::LeftButton, Qt::NoModifier, At(wave[0].x(), wave[0].y()));
        for (std::size_t i = 1; i < std::size(wave); ++i)
            for (int k = 1; k <= 4; ++k) {
                const QPointF a = wave[i - 1], b = wave[i];
                QTest::mouseMove(Handle(),
                                 At(a.x() + (b.x() - a.x()) * k / 4, a.y() + (b.y() - a.y()) * k / 4));
                wait_passes(painter, 1);
            }
        QTest::mouseRelease(Handle(), Qt::LeftButton, Qt::NoModifier, At(1600, 560));
        ready = wait_until([&] { return Strokes().size() == 1; }) && wait_passes(painter, 5);
    }
    VectorPathEditor* Editor() const { return canvas->GetPathEditor(); }
    std::vector<EditorPath> Strokes()
    {
        std::vector<EditorPath> strokes;
        in_painter(window, [&](Painter* p) {
            if (auto* l = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetLayerById(layer)))
                strokes = l->GetStrokes();
        });
        return strokes;
    }
    QRectF Box()
    {
        const std::vector<EditorPath> strokes = Strokes();
        return strokes.size() == 1 ? stroke_box(strokes[0]) : QRectF();
    }
    QRectF FirstBox()
    {
        const std::vector<EditorPath> strokes = Strokes();
        return strokes.empty() ? QRectF() : stroke_box(strokes[0]);
    }
    // The box of what the layer shows: its pixels with some paint.
    QRect Painted()
    {
        QRect box;
        in_painter(window, [&](Painter* p) {
            auto* l = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetLayerById(layer));
            if (!l)
                return;
            const Image* image = l->GetImage();
            const unsigned char* px = image->GetPixels();
            for (int y = 0; y < image->GetHeight(); y += 2)
                for (int x = 0; x < image->GetWidth(); x += 2)
                    if (px[(std::size_t(y) * image->GetWidth() + x) * 4 + 3] > 40)
                        box |= QRect(x, y, 1, 1);
        });
        return box;
    }
    // The box of the paint once the layer has finished rendering it: the same over a few passes.
    QRect SettledPainted()
    {
        QRect now = Painted(), was;
        const bool settled = wait_until([&] {
            was = now;
            wait_passes(painter, 3);
            now = Painted();
            return now == was;
        });
        EXPECT_TRUE(settled) << "the paint kept changing: last over (" << now.left() << ", " << now.top()
                             << ") " << now.width() << " x " << now.height();
        return now;
    }
    // The stroke's box has moved by (dx, dy) from from, to a pixel, and the paint went with it.
    bool MovedBy(const QRectF& from, const QRect& paintedFrom, double dx, double dy)
    {
        const auto near = [](double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; };
        // A drag moves by whole view pixels: up to one and a half of them off, in canvas pixels.
        const double scale = painter->GetViewport()->GetMapper().scale_x;
        const double slack = 1.5 / (scale > 0.0 ? std::min(scale, 1.0) : 1.0);
        QRectF b;
        QRect p;
        const bool moved = wait_until([&] {
            b = Box();
            p = Painted();
            return near(b.left() - from.left(), dx, slack) && near(b.top() - from.top(), dy, slack) &&
                   near(b.width(), from.width(), 1.5) && near(b.height(), from.height(), 1.5) &&
                   near(p.left() - paintedFrom.left(), dx, slack + 4) &&
                   near(p.top() - paintedFrom.top(), dy, slack + 4);
        });
        if (!moved)
            ADD_FAILURE() << "the stroke's box went from (" << from.left() << ", " << from.top() << ") "
                          << from.width() << " x " << from.height() << " to (" << b.left() << ", " << b.top()
                          << ") " << b.width() << " x " << b.height() << ", its paint from ("
                          << paintedFrom.left() << ", " << paintedFrom.top() << ") to (" << p.left() << ", "
                          << p.top() << ")";
        return moved;
    }
    // The editor's frame of the stroke, bound, under the transform tool.
    bool Framed()
    {
        return wait_until([&] {
            return Tool() == ToolId::TRANSFORM && Editor()->GetMode() == VectorPathEditor::TRANSFORM &&
                   Editor()->GetModeFrame() != nullptr;
        });
    }
    // A point inside the frame of the stroke's box, away from its handles and its turning ring.
    static QPointF InsideTheFrame(const QRectF& box)
    {
        return QPointF(box.left() + box.width() * 0.12, box.top() + box.height() * 0.4);
    }
    QAbstractSpinBox* Field(const char* name) { return window.findChild<QAbstractSpinBox*>(name); }
    int Value(const char* name)
    {
        auto* box = qobject_cast<QSpinBox*>(Field(name));
        return box ? box->value() : -1;
    }
    // A value typed into the tool options' field and completed with Return there (or Tab, which goes on
    // to the next field).
    void Type(const char* name, int value, Qt::Key end = Qt::Key_Return)
    {
        QAbstractSpinBox* box = Field(name);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible()) << name;
        QLineEdit* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::number(value));
        QTest::keyClick(edit, end);
        QCoreApplication::processEvents();
    }
    void KeyOnCanvas(int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        window.FocusCanvas();
        QTest::keyClick(canvas, Qt::Key(key), m);
        QCoreApplication::processEvents();
    }
    int layer = -1;
};

} // namespace

// The transform tool on a vector layer frames its stroke: a drag inside the frame, a corner handle and the
// arrow keys move and scale the stroke, its paint goes with it, and the tool options show the frame and
// move it by typed values (Return there applies one, Return on the canvas keeps them as one undo step,
// Esc gives them back).
TEST(MainWindowTransformGuard, TheTransformToolOnAVectorLayerTransformsItsPaths)
{
    VectorWindow w;
    ASSERT_TRUE(w.ready);
    const QRectF start = w.Box();
    const QRect painted = w.Painted();
    ASSERT_GT(start.width(), 1000);
    ASSERT_GT(start.height(), 300);
    ASSERT_FALSE(painted.isEmpty());

    w.KeyOnCanvas(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(w.Framed());
    ASSERT_TRUE(wait_passes(w.painter, 3));
    QCoreApplication::processEvents();
    // The paths are the editor's to transform: no pixel overlay hides the layer.
    EXPECT_EQ(w.canvas->GetTransformOverlay(), nullptr);
    // The options show the frame where it is.
    EXPECT_NEAR(w.Value("spinboxPosX"), start.left(), 3);
    EXPECT_NEAR(w.Value("spinboxPosY"), start.top(), 3);
    EXPECT_NEAR(w.Value("spinboxWidth"), start.width(), 6);
    EXPECT_NEAR(w.Value("spinboxHeight"), start.height(), 6);
    w.Shot("guard_vector_1_framed");

    // A drag inside the frame moves the stroke, as one undo step.
    int steps = w.Steps();
    const QPointF grab = w.InsideTheFrame(start);
    w.Drag(grab, grab + QPointF(120, 80), 10);
    ASSERT_TRUE(w.MovedBy(start, painted, 120, 80)) << "the drag inside the frame moved nothing";
    EXPECT_TRUE(wait_until([&] { return w.Steps() == steps + 1; }));
    EXPECT_NEAR(w.Value("spinboxPosX"), start.left() + 120, 3);
    w.Shot("guard_vector_2_dragged");

    // The arrow keys: a pixel, ten with Shift.
    QRectF before = w.Box();
    QRect paintedBefore = w.Painted();
    for (int i = 0; i < 3; ++i)
        w.KeyOnCanvas(Qt::Key_Right);
    w.KeyOnCanvas(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(w.MovedBy(before, paintedBefore, 3, 10)) << "the arrow keys moved nothing";

    // The bottom right corner dragged out along the diagonal scales the stroke about the centre.
    before = w.Box();
    StrokeBoxEditor* frame = w.Editor()->GetModeFrame();
    ASSERT_NE(frame, nullptr);
    const Coord2d<float> corner = frame->GetFrame().mHandles.at(3);
    const QPointF c(corner.x, corner.y);
    const QPointF centre = before.center();
    w.Drag(c, centre + (c - centre) * 1.2, 10);
    ASSERT_TRUE(wait_until([&] {
        const QRectF b = w.Box();
        return b.width() > before.width() * 1.12 && b.height() > before.height() * 1.12 &&
               std::abs(b.center().x() - centre.x()) < 4 && std::abs(b.center().y() - centre.y()) < 4;
    })) << "the corner handle did not scale the stroke";
    w.Shot("guard_vector_3_scaled");

    // Typed values move and size the frame; Return on the canvas keeps them as one step.
    ASSERT_TRUE(wait_passes(w.painter, 3));
    before = w.Box();
    paintedBefore = w.Painted();
    steps = w.Steps();
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxPosX", w.Value("spinboxPosX") + 200));
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxPosY", w.Value("spinboxPosY") + 100));
    ASSERT_TRUE(w.MovedBy(before, paintedBefore, 200, 100)) << "the typed position moved nothing";
    const int width = w.Value("spinboxWidth");
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxWidth", width / 2));
    ASSERT_TRUE(wait_until([&] { return std::abs(w.Box().width() - before.width() / 2) < 3; }))
        << w.Box().width() << " after a width of " << width / 2 << " was typed";
    EXPECT_NEAR(w.Value("spinboxWidth"), width / 2, 1);
    w.KeyOnCanvas(Qt::Key_Return);
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_EQ(w.Steps(), steps + 1) << "the typed values are one undo step";
    const QRectF typed = w.Box();
    w.Shot("guard_vector_4_typed");

    // Esc gives typed values back and records nothing.
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxPosX", w.Value("spinboxPosX") - 300));
    ASSERT_TRUE(wait_until([&] { return std::abs(w.Box().left() - typed.left() + 300) < 1.5; }));
    w.KeyOnCanvas(Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return std::abs(w.Box().left() - typed.left()) < 0.01; }))
        << "Esc left the stroke at " << w.Box().left();
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_EQ(w.Steps(), steps + 1);
    EXPECT_EQ(w.Tool(), ToolId::TRANSFORM);

    // Ctrl+Z takes the typed values back in one.
    w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&] {
        const QRectF b = w.Box();
        return std::abs(b.left() - before.left()) < 0.5 && std::abs(b.top() - before.top()) < 0.5 &&
               std::abs(b.width() - before.width()) < 0.5;
    })) << "the undo did not give back the stroke as it was before the typed values";

    // Typed again with that step to redo: until they are kept, the Edit menu names the typed values as the
    // step Undo takes and no redo (the values are kept before a redo, which cuts the step after them);
    // Esc gives them back and the redo is named again.
    QAction* undo = menu_action(w.window, "menuEdit_undo");
    QAction* redo = menu_action(w.window, "menuEdit_redo");
    ASSERT_TRUE(undo && redo);
    ASSERT_TRUE(wait_until("the typed values' step to redo", [&] {
        return redo->text() == "&Redo Transform";
    })) << redo->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxPosX", w.Value("spinboxPosX") + 150));
    EXPECT_TRUE(wait_until("Edit to name the typed values",
                           [&] { return undo->text() == "&Undo Transform" && redo->text() == "&Redo"; }))
        << undo->text().toStdString() << " / " << redo->text().toStdString();
    w.KeyOnCanvas(Qt::Key_Escape);
    EXPECT_TRUE(wait_until("Edit to name the redo again", [&] { return redo->text() == "&Redo Transform"; }))
        << undo->text().toStdString() << " / " << redo->text().toStdString();
}

// Every road into the transform tool frames the vector stroke so that a drag inside moves it.
TEST(MainWindowTransformGuard, EveryRoadIntoTheTransformToolMovesAVectorStroke)
{
    struct Road {
        const char* name;
        std::function<void(VectorWindow&)> take;
    };
    const Road roads[] = {
        {"Ctrl+T", [](VectorWindow& w) { w.KeyOnCanvas(Qt::Key_T, Qt::ControlModifier); }},
        {"the T key", [](VectorWindow& w) { w.KeyOnCanvas(Qt::Key_T); }},
        {"Layer > Transform Layer",
         [](VectorWindow& w) {
             QAction* action = menu_action(w.window, "menuLayers_move");
             ASSERT_NE(action, nullptr);
             ASSERT_TRUE(action->isEnabled());
             action->trigger();
         }},
        {"the Tools panel's Transform button",
         [](VectorWindow& w) {
             auto* button = w.window.findChild<QAbstractButton*>("buttonTransform");
             ASSERT_NE(button, nullptr);
             ASSERT_TRUE(button->isVisible());
             QTest::mouseClick(button, Qt::LeftButton);
             w.window.FocusCanvas();
         }},
    };
    VectorWindow w;
    ASSERT_TRUE(w.ready);
    // Back and forth, so that the stroke stays clear of the canvas edges its frame snaps to.
    double dx = 60, dy = 40;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        dx = -dx;
        dy = -dy;
        // The Vorle brush draws again, the frame goes.
        w.SelectTool(ToolId::VORLE);
        w.Editor()->SetMode(VectorPathEditor::INITIAL);
        ASSERT_TRUE(wait_until([&] { return w.Tool() == ToolId::VORLE; }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        const QRectF before = w.Box();
        const QRect painted = w.Painted();
        ASSERT_NO_FATAL_FAILURE(road.take(w));
        ASSERT_TRUE(w.Framed());
        EXPECT_NEAR(w.Value("spinboxPosX"), before.left(), 3);
        const QPointF grab = w.InsideTheFrame(before);
        w.Drag(grab, grab + QPointF(dx, dy), 8);
        EXPECT_TRUE(w.MovedBy(before, painted, dx, dy)) << "the drag inside the frame moved nothing";
        EXPECT_EQ(w.Strokes().size(), 1u) << "the drag painted a stroke";
    }
}

// The path editor takes nothing on a hidden or locked vector layer, nor while a new brush's icon is drawn:
// a drag inside the stroke's frame and the arrow keys leave the stroke where it is. The transform tool
// says why it opens nothing on such a layer and gives the Vorle brush back. Under the transform tool (Ctrl+T
// before the layer closed) the lock or the eye ends the frame and gives the Vorle brush back; a value typed
// before the layer closed is kept as its own step, which Ctrl+Z still takes back.
TEST(MainWindowTransformGuard, AHiddenOrLockedVectorLayerOrAnIconBeingDrawnKeepsTheStroke)
{
    enum class Closed { Hidden, Locked, IconCapture };
    struct Case {
        const char* name;
        Closed closed;
        // The colour picker held (Alt): the only tool the tools let work on a locked layer.
        bool pickerHeld;
        // The transform tool chose the frame, and a value is typed into its options.
        bool typed;
    };
    for (const Case& c :
         {Case{"hidden", Closed::Hidden, false, false}, Case{"locked", Closed::Locked, false, false},
          Case{"locked, the colour picker held", Closed::Locked, true, false},
          Case{"icon being drawn", Closed::IconCapture, false, false},
          Case{"locked, a value typed into the transform tool's options", Closed::Locked, false, true},
          Case{"hidden, a value typed into the transform tool's options", Closed::Hidden, false, true}}) {
        SCOPED_TRACE(c.name);
        VectorWindow w;
        ASSERT_TRUE(w.ready);
        test_support::MessageRecorder messages;
        if (c.typed) {
            w.KeyOnCanvas(Qt::Key_T, Qt::ControlModifier);
            ASSERT_TRUE(w.Framed());
        } else {
            // The frame from the Vorle brush's own menu: Layer > Path Editor > Transform Stroke.
            QAction* mode = menu_action(w.window, "menuLayers_path_transform");
            ASSERT_NE(mode, nullptr);
            mode->trigger();
            ASSERT_TRUE(wait_until([&] { return w.Editor()->GetModeFrame() != nullptr; }));
        }
        const QRectF before = w.Box();
        // The road is open before the layer closes: a first nudge moves the stroke.
        w.KeyOnCanvas(Qt::Key_Left);
        ASSERT_TRUE(wait_until([&] { return std::abs(w.Box().left() - (before.left() - 1)) < 0.01; }));
        const int stepsOpen = w.Steps();
        if (c.typed) {
            // Typed, not yet kept (no Return on the canvas) when the layer closes.
            ASSERT_NO_FATAL_FAILURE(w.Type("spinboxPosX", w.Value("spinboxPosX") + 40));
            ASSERT_TRUE(wait_until([&] { return std::abs(w.Box().left() - (before.left() + 39)) < 1.5; }))
                << "the typed X moved the stroke to " << w.Box().left();
            ASSERT_TRUE(wait_passes(w.painter, 3));
            ASSERT_EQ(w.Steps(), stepsOpen) << "the typed value was a step before it was kept";
        }
        const QRectF open = w.Box();
        w.window.statusBar()->clearMessage();
        QSignalSpy shown(w.window.statusBar(), &QStatusBar::messageChanged);
        if (c.closed == Closed::IconCapture) {
            w.painter->SetIsDrawingBrushIcon(true);
            ASSERT_TRUE(wait_until([&] { return w.painter->IsNewBrushCaptureActive(); }));
        } else {
            in_painter(w.window, [&](Painter* p) {
                Layer* layer = p->GetLayerManager()->GetLayerById(w.layer);
                ASSERT_NE(layer, nullptr);
                if (c.closed == Closed::Hidden)
                    layer->SetVisible(false);
                else
                    layer->SetLocked(true);
            });
        }
        ASSERT_TRUE(wait_passes(w.painter, 3));
        if (c.typed) {
            // The transform tool's frame closes with the layer, and the status line says why.
            const QString why = QString("The layer was %1: its transform frame was closed.")
                                    .arg(c.closed == Closed::Hidden ? "hidden" : "locked");
            EXPECT_TRUE(wait_until([&] {
                for (const QList<QVariant>& m : shown)
                    if (m.value(0).toString() == why)
                        return true;
                return false;
            })) << "the status line did not say: "
                << why.toStdString();
            EXPECT_TRUE(wait_until([&] { return w.Steps() == stepsOpen + 1; }))
                << "the value typed before the layer closed is no step of its own: " << w.Steps() << " after "
                << stepsOpen;
        }
        const int steps = w.Steps();
        const QPointF grab = w.InsideTheFrame(open);
        const Qt::KeyboardModifiers held = c.pickerHeld ? Qt::AltModifier : Qt::NoModifier;
        if (c.pickerHeld) {
            w.window.FocusCanvas();
            QTest::keyPress(w.canvas, Qt::Key_Alt);
            ASSERT_TRUE(wait_until([&] { return w.painter->GetToolManager()->IsTemporaryToolActive(); }));
            ASSERT_TRUE(wait_passes(w.painter, 3));
        }
        w.Drag(grab, grab + QPointF(150, 100), 8, held);
        w.KeyOnCanvas(Qt::Key_Right, held);
        if (c.pickerHeld) {
            QTest::keyRelease(w.canvas, Qt::Key_Alt);
            ASSERT_TRUE(wait_until([&] { return !w.painter->GetToolManager()->IsTemporaryToolActive(); }));
        }
        ASSERT_TRUE(wait_passes(w.painter, 5));
        QCoreApplication::processEvents();
        const QRectF after = w.FirstBox();
        EXPECT_EQ(after.left(), open.left()) << "the stroke moved";
        EXPECT_EQ(after.top(), open.top()) << "the stroke moved";
        if (c.closed == Closed::IconCapture) {
            // The capture owns the canvas: the Vorle brush's drag painted into the icon, not a stroke.
            EXPECT_EQ(w.Strokes().size(), 1u) << "the drag added a stroke to the layer";
            w.KeyOnCanvas(Qt::Key_Escape);
            ASSERT_TRUE(wait_until([&] { return !w.painter->IsNewBrushCaptureActive(); }));
            continue;
        }
        if (c.typed) {
            // The lock or the eye ended the transform tool's frame, as it ends a layer transform's: the
            // Vorle brush is back, and its options show instead of the frame's fields, so nothing more can
            // be typed for the closed layer. Return and Esc on the canvas find nothing to keep or give back.
            EXPECT_TRUE(wait_until([&] { return w.Tool() == ToolId::VORLE; })) << "the tool is " << w.Tool();
            EXPECT_TRUE(wait_until([&] { return !w.Field("spinboxPosX")->isVisible(); }))
                << "the frame's fields still show";
            w.KeyOnCanvas(Qt::Key_Return);
            w.KeyOnCanvas(Qt::Key_Escape);
            ASSERT_TRUE(wait_passes(w.painter, 5));
            QCoreApplication::processEvents();
            const QRectF typedAfter = w.FirstBox();
            EXPECT_EQ(typedAfter.left(), open.left()) << "the stroke moved after the layer closed";
            EXPECT_EQ(typedAfter.top(), open.top()) << "the stroke moved after the layer closed";
        }
        EXPECT_EQ(w.Steps(), steps);
        EXPECT_EQ(w.Strokes().size(), 1u);
        if (c.typed) {
            // The step kept at the lock undoes as any step before it does.
            w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_TRUE(wait_until([&] {
                return std::abs(w.FirstBox().left() - (before.left() - 1)) < 0.01;
            })) << "Ctrl+Z left the stroke at "
                << w.FirstBox().left() << ", not at " << before.left() - 1;
            continue;
        }
        // Ctrl+T on the closed layer: the message, no frame under the transform tool, the brush back.
        w.KeyOnCanvas(Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&] { return !messages.messages.isEmpty(); }));
        EXPECT_TRUE(messages.messages.contains(main_window_test::closed_layer_words(
            c.closed == Closed::Locked, c.closed == Closed::Hidden, true)))
            << messages.messages.join(" | ").toStdString();
        EXPECT_TRUE(wait_until([&] { return w.Tool() == ToolId::VORLE; })) << "the tool is " << w.Tool();
    }
}

namespace {

// The control points of a stroke agree with those of another to a hundredth of a pixel.
bool same_points(const EditorPath& a, const EditorPath& b)
{
    if (a.GetPointCount() != b.GetPointCount())
        return false;
    for (int i = 0; i < a.GetPointCount(); ++i) {
        const PathPoint &p = a.GetPoints()[std::size_t(i)], &q = b.GetPoints()[std::size_t(i)];
        if (std::abs(p.x - q.x) > 0.01f || std::abs(p.y - q.y) > 0.01f)
            return false;
    }
    return true;
}

// The layer's one stroke has these points, its paint covers about this box, and the frame under the
// transform tool lies on the stroke's box at this turn; what differs is told.
::testing::AssertionResult stroke_and_frame_are(VectorWindow& w, const EditorPath& stroke,
                                                const QRect& painted, double angle)
{
    std::string why;
    const bool ok = wait_until([&] {
        const std::vector<EditorPath> strokes = w.Strokes();
        const QRect p = w.Painted();
        StrokeBoxEditor* frame = w.Editor()->GetModeFrame();
        std::ostringstream out;
        if (strokes.size() != 1 || !same_points(strokes[0], stroke))
            out << strokes.size() << " stroke(s), not at the points expected; ";
        // The bundle's render may differ by a few pixels at its frayed edges.
        if (std::abs(p.left() - painted.left()) > 10 || std::abs(p.top() - painted.top()) > 10 ||
            std::abs(p.width() - painted.width()) > 20 || std::abs(p.height() - painted.height()) > 20)
            out << "paint over (" << p.left() << ", " << p.top() << ") " << p.width() << " x " << p.height()
                << ", not (" << painted.left() << ", " << painted.top() << ") " << painted.width() << " x "
                << painted.height() << "; ";
        if (!frame)
            out << "no frame; ";
        else if (std::abs(frame->GetField(StrokeBoxEditor::FIELD_ANGLE) - angle) > 0.05 ||
                 std::abs(w.Value("spinboxWidth") - frame->GetField(StrokeBoxEditor::FIELD_WIDTH)) > 1.0 ||
                 !frame->GetFrame().Contains(
                     Coord2d<float>(stroke.GetPoints()[0].x, stroke.GetPoints()[0].y)))
            out << "the frame at " << frame->GetField(StrokeBoxEditor::FIELD_ANGLE) << " degrees, "
                << frame->GetField(StrokeBoxEditor::FIELD_WIDTH) << " wide, the field "
                << w.Value("spinboxWidth") << "; ";
        why = out.str();
        return why.empty();
    });
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

} // namespace

// Values typed into the transform tool's options on a vector stroke are one step, and Ctrl+Z takes only
// them: Width with Tab, Angle with Return in its field, then Ctrl+Z, Ctrl+Shift+Z, two Ctrl+Z and a redo.
// After each the stroke's points and paint are those of that place in the history, and the frame lies
// on the stroke (unturned before the typed values, turned after); with the stroke undone the frame goes.
TEST(MainWindowTransformGuard, TypedFrameValuesUndoAsOneStepAndTheFrameFollowsTheStroke)
{
    VectorWindow w;
    ASSERT_TRUE(w.ready);
    const EditorPath drawn = w.Strokes().at(0);
    const QRect paintedDrawn = w.SettledPainted();
    const int drawnStep = w.Steps();
    w.KeyOnCanvas(Qt::Key_T);
    ASSERT_TRUE(w.Framed());
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxWidth", 700, Qt::Key_Tab));
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxAngle", 30));
    ASSERT_TRUE(wait_until([&] {
        StrokeBoxEditor* frame = w.Editor()->GetModeFrame();
        return frame && std::abs(frame->GetField(StrokeBoxEditor::FIELD_ANGLE) - 30.0) < 0.05 &&
               std::abs(frame->GetField(StrokeBoxEditor::FIELD_WIDTH) - 700.0) < 1.5;
    })) << "the typed width and angle did not reach the frame";
    ASSERT_TRUE(wait_passes(w.painter, 5));
    const EditorPath typed = w.Strokes().at(0);
    ASSERT_FALSE(same_points(typed, drawn)) << "the typed values left the stroke as drawn";
    ASSERT_TRUE(wait_until([&] { return w.Painted().width() < paintedDrawn.width() - 100; }))
        << "the paint did not follow the typed width: " << w.Painted().width();
    const QRect paintedTyped = w.SettledPainted();
    w.Shot("guard_typed_1_typed");
    EXPECT_EQ(w.Steps(), drawnStep) << "the typed values were recorded before Ctrl+Z";

    w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(stroke_and_frame_are(w, drawn, paintedDrawn, 0.0)) << "after Ctrl+Z";
    w.Shot("guard_typed_2_undone");
    w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(stroke_and_frame_are(w, typed, paintedTyped, 30.0)) << "after Ctrl+Shift+Z";
    w.Shot("guard_typed_3_redone");

    // Two undos: the typed values, then the stroke itself, and its frame goes with it.
    w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(stroke_and_frame_are(w, drawn, paintedDrawn, 0.0)) << "after the first of two Ctrl+Z";
    w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&] {
        return w.Strokes().empty() && w.Painted().isEmpty() && w.Editor()->GetModeFrame() == nullptr;
    })) << w.Strokes().size()
        << " stroke(s), paint " << w.Painted().width() << " wide, a frame "
        << (w.Editor()->GetModeFrame() ? "still bound" : "gone");
    w.Shot("guard_typed_4_stroke_undone");
    w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(stroke_and_frame_are(w, drawn, paintedDrawn, 0.0)) << "after the redo of the stroke";
    w.Shot("guard_typed_5_stroke_redone");
}

// A hold key lends its tool only while it is held: Shift (the Blow tool, and part of Ctrl+Shift+Z) and
// Alt (the colour picker) pressed and let go with the transform tool on a turned and sized stroke frame give
// the transform tool back with the frame as it was, not fitted anew around the turned stroke.
TEST(MainWindowTransformGuard, AHoldKeyLetGoGivesBackTheStrokeFrameAsItWas)
{
    VectorWindow w;
    ASSERT_TRUE(w.ready);
    w.KeyOnCanvas(Qt::Key_T);
    ASSERT_TRUE(w.Framed());
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxWidth", 700, Qt::Key_Tab));
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxAngle", 30));
    const auto frame_text = [&]() {
        StrokeBoxEditor* frame = w.Editor()->GetModeFrame();
        if (!frame)
            return std::string("no frame, tool ") + std::to_string(int(w.Tool()));
        return "tool " + std::to_string(int(w.Tool())) + ", the frame at " +
               std::to_string(frame->GetField(StrokeBoxEditor::FIELD_ANGLE)) + " degrees, " +
               std::to_string(frame->GetField(StrokeBoxEditor::FIELD_WIDTH)) + " wide";
    };
    const auto turned = [&]() {
        StrokeBoxEditor* frame = w.Editor()->GetModeFrame();
        return w.Tool() == ToolId::TRANSFORM && frame &&
               std::abs(frame->GetField(StrokeBoxEditor::FIELD_ANGLE) - 30.0) < 0.05 &&
               std::abs(frame->GetField(StrokeBoxEditor::FIELD_WIDTH) - 700.0) < 1.5;
    };
    ASSERT_TRUE(wait_until("the typed width and angle on the frame", turned, 60000, frame_text));
    const std::vector<EditorPath> typed = w.Strokes();
    const struct {
        Qt::Key key;
        ToolId::Enum lent;
    } holds[] = {{Qt::Key_Shift, ToolId::AQUARELLE_BLOW}, {Qt::Key_Alt, ToolId::PICK_COLOR}};
    for (const auto& hold : holds) {
        w.window.FocusCanvas();
        QTest::keyPress(w.canvas, hold.key);
        ASSERT_TRUE(wait_until(
            "the held key's tool", [&] { return w.Tool() == hold.lent; }, 60000, frame_text))
            << hold.key;
        ASSERT_TRUE(painter_caught_up(w.painter));
        QTest::keyRelease(w.canvas, hold.key);
        ASSERT_TRUE(painter_caught_up(w.painter));
        EXPECT_TRUE(
            wait_until("the transform tool back with the frame turned and sized", turned, 60000, frame_text))
            << hold.key;
        EXPECT_EQ(w.Strokes().size(), typed.size()) << hold.key;
        if (w.Strokes().size() == typed.size()) {
            EXPECT_TRUE(same_points(w.Strokes().at(0), typed.at(0))) << hold.key << ": the stroke moved";
        }
    }
    w.Shot("guard_hold_key_frame");
}

// The Properties dock's flip buttons on a stroke's frame mirror the stroke about the frame's centre as one
// step each; a width typed before a flip is a step of its own. Ctrl+Z takes the flip, then the width, and
// the redos give both back: the stroke's points and its paint are those of each place.
TEST(MainWindowTransformGuard, TheFlipButtonsMirrorAFramedStrokeAsOneStepEach)
{
    VectorWindow w;
    ASSERT_TRUE(w.ready);
    const EditorPath drawn = w.Strokes().at(0);
    const QRect paintedDrawn = w.SettledPainted();
    w.KeyOnCanvas(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(w.Framed());
    const int start = w.Steps();
    ASSERT_NO_FATAL_FAILURE(w.Type("spinboxWidth", w.Value("spinboxWidth") - 200));
    ASSERT_TRUE(wait_until([&] { return w.Box().width() < stroke_box(drawn).width() - 150; }));
    ASSERT_TRUE(wait_passes(w.painter, 5));
    const EditorPath narrower = w.Strokes().at(0);
    const QRect paintedNarrower = w.SettledPainted();
    struct Flip {
        const char* button;
        // Mirrored left to right, or top to bottom.
        bool horizontal;
    };
    std::vector<EditorPath> places{narrower};
    std::vector<QRect> paints{paintedNarrower};
    for (const Flip& f : {Flip{"buttonFlipHorizontal", true}, Flip{"buttonFlipVertical", false}}) {
        SCOPED_TRACE(f.button);
        auto* button = w.window.findChild<QAbstractButton*>(f.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        const EditorPath from = w.Strokes().at(0);
        const QRectF box = stroke_box(from);
        QTest::mouseClick(button, Qt::LeftButton);
        // The first point goes to its mirror image across the box's middle; the box stays.
        const PathPoint first = from.GetPoints()[0];
        const double wantX = f.horizontal ? box.left() + box.right() - first.x : first.x;
        const double wantY = f.horizontal ? first.y : box.top() + box.bottom() - first.y;
        ASSERT_TRUE(wait_until([&] {
            const EditorPath now = w.Strokes().at(0);
            const QRectF b = stroke_box(now);
            return std::abs(now.GetPoints()[0].x - wantX) < 0.5 &&
                   std::abs(now.GetPoints()[0].y - wantY) < 0.5 && std::abs(b.left() - box.left()) < 0.5 &&
                   std::abs(b.width() - box.width()) < 0.5 && std::abs(b.height() - box.height()) < 0.5;
        })) << "the first point is at ("
            << w.Strokes().at(0).GetPoints()[0].x << ", " << w.Strokes().at(0).GetPoints()[0].y << "), not ("
            << wantX << ", " << wantY << ")";
        ASSERT_TRUE(wait_passes(w.painter, 5));
        places.push_back(w.Strokes().at(0));
        paints.push_back(w.SettledPainted());
        // The paint is the stroke's, mirrored: as wide and as tall as before, no filled ribbon.
        EXPECT_NEAR(paints.back().width(), paints[paints.size() - 2].width(), 20);
        EXPECT_NEAR(paints.back().height(), paints[paints.size() - 2].height(), 20);
        EXPECT_TRUE(wait_until([&] { return w.Steps() == start + int(places.size()); }))
            << w.Steps() << " steps after " << start;
        w.Shot(QString("guard_flip_") + f.button);
    }
    // Back through the flips and the width, then forward again.
    auto at = [&](const EditorPath& stroke, const QRect& paint) {
        return wait_until([&] {
            const std::vector<EditorPath> s = w.Strokes();
            const QRect p = w.Painted();
            return s.size() == 1 && same_points(s[0], stroke) && std::abs(p.left() - paint.left()) <= 10 &&
                   std::abs(p.top() - paint.top()) <= 10 && std::abs(p.width() - paint.width()) <= 20 &&
                   std::abs(p.height() - paint.height()) <= 20;
        });
    };
    for (int i = int(places.size()) - 2; i >= 0; --i) {
        w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(at(places[std::size_t(i)], paints[std::size_t(i)])) << "after undo to place " << i;
    }
    w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(at(drawn, paintedDrawn)) << "the width's undo";
    for (std::size_t i = 0; i < places.size(); ++i) {
        w.KeyOnCanvas(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(at(places[i], paints[i])) << "after redo to place " << i;
    }
}

// After the transform tool moved a vector stroke, each road back to the Vorle brush keeps the move and
// the brush works again: Layer > Path Editor > Edit Points drags a point of the stroke, Draw Strokes and
// the Vorle brush chosen again paint a new stroke; the Properties dock leaves the transform options.
TEST(MainWindowTransformGuard, AfterATransformThePathEditorAndTheVorleBrushWorkAgain)
{
    enum class Road { EditPoints, DrawStrokes, VorleBrush };
    struct Case {
        const char* name;
        Road road;
    };
    for (const Case& c : {Case{"Layer > Path Editor > Edit Points", Road::EditPoints},
                          Case{"Layer > Path Editor > Draw Strokes", Road::DrawStrokes},
                          Case{"the Vorle brush chosen", Road::VorleBrush}}) {
        SCOPED_TRACE(c.name);
        VectorWindow w;
        ASSERT_TRUE(w.ready);
        w.KeyOnCanvas(Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(w.Framed());
        const QRectF before = w.Box();
        const QRect painted = w.Painted();
        const QPointF grab = w.InsideTheFrame(before);
        w.Drag(grab, grab + QPointF(60, -40), 8);
        ASSERT_TRUE(w.MovedBy(before, painted, 60, -40));
        ASSERT_TRUE(wait_passes(w.painter, 5));
        const EditorPath moved = w.Strokes().at(0);
        const int steps = w.Steps();
        if (c.road == Road::VorleBrush) {
            w.SelectTool(ToolId::VORLE);
        } else {
            QAction* mode = menu_action(w.window, c.road == Road::EditPoints ? "menuLayers_path_edit"
                                                                             : "menuLayers_path_draw");
            ASSERT_NE(mode, nullptr);
            mode->trigger();
        }
        ASSERT_TRUE(wait_until([&] { return w.Tool() == ToolId::VORLE; })) << "the tool is " << w.Tool();
        ASSERT_TRUE(wait_passes(w.painter, 5));
        QCoreApplication::processEvents();
        PanelControls* controls = w.window.GetControlsPanel();
        ASSERT_NE(controls, nullptr);
        QWidget* options = controls->GetFrame(ToolId::TRANSFORM);
        EXPECT_TRUE(options && !options->isVisible()) << "the transform options still show";
        EXPECT_TRUE(same_points(w.Strokes().at(0), moved)) << "the move was lost";
        EXPECT_EQ(w.Steps(), steps);
        if (c.road == Road::EditPoints) {
            // A point in the stroke's middle dragged down 80 pixels: it goes there, and so does its paint.
            const int index = moved.GetPointCount() / 2;
            const PathPoint p = moved.GetPoints()[std::size_t(index)];
            const std::vector<unsigned char> layerBefore = w.Bytes(w.layer);
            w.Drag(QPointF(p.x, p.y), QPointF(p.x, p.y + 80), 8);
            EXPECT_TRUE(wait_until([&] {
                const std::vector<EditorPath> s = w.Strokes();
                return s.size() == 1 && s[0].GetPointCount() > index &&
                       std::abs(s[0].GetPoints()[std::size_t(index)].y - (p.y + 80)) < 2.0f;
            })) << "the dragged point did not move";
            EXPECT_TRUE(wait_until([&] { return w.Bytes(w.layer) != layerBefore; })) << "the paint stayed";
            w.Shot("guard_after_transform_edit_points");
            continue;
        }
        // A new stroke above the moved one, where nothing is painted yet.
        const QRect paintedMoved = w.Painted();
        const double y = paintedMoved.top() - 160;
        ASSERT_GT(y, 60);
        w.Drag(QPointF(500, y), QPointF(1100, y + 60), 16);
        EXPECT_TRUE(wait_until([&] { return w.Strokes().size() == 2; }))
            << w.Strokes().size() << " stroke(s)";
        EXPECT_TRUE(wait_until([&] { return w.Painted().top() < paintedMoved.top() - 60; }))
            << "no paint above " << paintedMoved.top() << ": " << w.Painted().top();
        EXPECT_TRUE(same_points(w.Strokes().at(0), moved)) << "the new stroke moved the first one";
        w.Shot(c.road == Road::DrawStrokes ? "guard_after_transform_draw" : "guard_after_transform_vorle");
    }
}

// A corona layer is painted from its fields and has nothing for the transform tool to move: Ctrl+T and the
// T key open no frame, leave its picture as it is, and the corona brush and its options stay.
TEST(MainWindowTransformGuard, TheTransformToolOnACoronaLayerLeavesNoDeadFrame)
{
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    auto* add = w.window.findChild<QAbstractButton*>("buttonNewCorona");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return w.Tool() == ToolId::CORONA; }));
    ASSERT_TRUE(wait_passes(w.painter, 5));
    int layer = -1;
    in_painter(w.window, [&](Painter* p) { layer = p->GetLayerManager()->GetCurrentLayerId(); });
    // The new layer's first render has ended.
    std::vector<unsigned char> picture = w.Bytes(layer);
    ASSERT_TRUE(wait_until([&] {
        wait_passes(w.painter, 3);
        const std::vector<unsigned char> now = w.Bytes(layer);
        const bool same = now == picture;
        picture = now;
        return same;
    }));
    ASSERT_FALSE(picture.empty());
    PanelControls* controls = w.window.GetControlsPanel();
    ASSERT_NE(controls, nullptr);
    test_support::MessageRecorder messages;
    struct Road {
        const char* name;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Road& road : {Road{"Ctrl+T", Qt::ControlModifier}, Road{"the T key", Qt::NoModifier}}) {
        SCOPED_TRACE(road.name);
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
        w.window.FocusCanvas();
        QTest::keyClick(w.canvas, Qt::Key_T, road.modifiers);
        // The tool went to the transform tool and came back, or never left.
        ASSERT_TRUE(wait_passes(w.painter, 5));
        QCoreApplication::processEvents();
        EXPECT_TRUE(wait_until([&] { return w.Tool() == ToolId::CORONA; })) << "the tool is " << w.Tool();
        ASSERT_TRUE(wait_passes(w.painter, 3));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.canvas->GetTransformOverlay(), nullptr);
        EXPECT_EQ(controls->GetCurrentToolId(), ToolId::CORONA);
        QWidget* frame = controls->GetFrame(ToolId::TRANSFORM);
        EXPECT_TRUE(frame && !frame->isVisible()) << "the transform tool's options show with nothing to move";
        EXPECT_EQ(w.Bytes(layer), picture);
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();
    w.Shot("guard_corona_no_frame");
}

// Another layer picked in the Layers list while a layer is being transformed: the transform leaves the
// layer it was on and goes on with the picked one, the transform tool still chosen.
// The switch between watercolour layers dries the layer left (a fluid action of kind 4), whose cancel
// once closed the transform before the current-layer change could move it, and the transform tool went.
TEST(MainWindowTransformGuard, PickingAnotherLayerInTheListMovesTheOpenTransformToIt)
{
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    PanelLayers* panel = w.window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    LayersView* view = panel->GetLayersView();
    auto* buttonNew = panel->findChild<QAbstractButton*>("buttonNew");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(buttonNew, nullptr);
    auto layerIds = [&]() {
        std::vector<int> ids;
        in_painter(w.window, [&](Painter* p) {
            LayerManager* lm = p->GetLayerManager();
            for (int i = 0; i < lm->GetLayerCount(); ++i)
                ids.push_back(lm->GetLayerByIndex(i)->GetId());
        });
        return ids;
    };
    auto currentId = [&]() {
        int id = -1;
        in_painter(w.window, [&](Painter* p) { id = p->GetLayerManager()->GetCurrentLayerId(); });
        return id;
    };
    // The name cell of the layer's row, as a person picks a layer.
    auto pick = [&](int id) {
        const std::vector<int> ids = layerIds();
        const auto at = std::find(ids.begin(), ids.end(), id);
        ASSERT_NE(at, ids.end());
        ASSERT_NO_FATAL_FAILURE(
            test_support::click_item(view, view->model()->index(int(at - ids.begin()), 2)));
        ASSERT_TRUE(wait_until([&]() { return currentId() == id; }));
    };

    // Two layers from the dock's own button, each with a stroke of its own: an empty layer has nothing
    // to transform.
    std::vector<int> added;
    for (int n = 0; n < 2; ++n) {
        const std::vector<int> before = layerIds();
        QTest::mouseClick(buttonNew, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&]() {
            return layerIds().size() == before.size() + 1 &&
                   view->model()->rowCount() == int(before.size()) + 1;
        }));
        for (int id : layerIds())
            if (std::find(before.begin(), before.end(), id) == before.end())
                added.push_back(id);
        ASSERT_EQ(added.size(), std::size_t(n + 1));
        ASSERT_NO_FATAL_FAILURE(pick(added.back()));
        w.Drag(QPointF(400, 400 + 400 * n), QPointF(900, 400 + 400 * n), 12);
        ASSERT_TRUE(wait_passes(w.painter, 5));
    }
    const int a = added[0], b = added[1];
    auto overlayLayer = [&]() {
        TransformOverlay* overlay = w.Overlay();
        auto behaviour =
            overlay ? std::dynamic_pointer_cast<LayerBehaviour>(overlay->GetBehaviour()) : nullptr;
        return behaviour ? behaviour->GetLayerId() : -1;
    };

    // Ctrl+T on B.
    ASSERT_NO_FATAL_FAILURE(pick(b));
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.window.FocusCanvas();
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.canvas; }));
    QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return overlayLayer() == b; })) << "no transform opened on the layer";
    w.Shot("guard_8_transform_on_b");

    // A's row picked: the transform is A's now.
    ASSERT_NO_FATAL_FAILURE(pick(a));
    EXPECT_TRUE(wait_until([&]() { return overlayLayer() == a; }))
        << "the transform is on layer " << overlayLayer() << ", not on the picked layer " << a;
    ASSERT_TRUE(wait_passes(w.painter, 3));
    QCoreApplication::processEvents();
    EXPECT_EQ(overlayLayer(), a);
    EXPECT_EQ(w.Tool(), ToolId::TRANSFORM);
    w.Shot("guard_9_transform_moved_to_a");
    if (TransformOverlay* overlay = w.Overlay())
        overlay->Cancel();
}

// T or Ctrl+T with the button still held in an Acrylic stroke, then the button let go on the frame or
// after it, and Esc: the stroke ends as one undo step, as far as the pointer went before the switch, the
// Navigator shows it without waiting for another stroke, and the next stroke paints. The frame turned the
// tools off before the tool switch could end the stroke, and the release on the frame reached no brush:
// the stroke stayed drawing and held the Navigator's picture back. The painter's thread is held busy while
// the drag and the switch come in, as by a long fluid step: the switch (and for Ctrl+T the resize key's
// Ctrl) ran ahead of the drag's queued moves and ended the stroke at its first dab, or before it, losing
// the stroke.
TEST(MainWindowTransformGuard, TheTransformKeyMidStrokeThenEscEndsTheStroke)
{
    struct Road {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool releaseOnFrame;
        bool toolButton;
    };
    for (const Road& road : {Road{"the T key, let go on the frame", Qt::NoModifier, true, false},
                             Road{"the T key, let go after Esc", Qt::NoModifier, false, false},
                             Road{"Ctrl+T, let go on the frame", Qt::ControlModifier, true, false},
                             Road{"Ctrl+T, let go after Esc", Qt::ControlModifier, false, false},
                             Road{"the Tools dock's button, let go on the frame", {}, true, true}}) {
        SCOPED_TRACE(road.name);
        GuardWindow w;
        ASSERT_TRUE(w.ready);
        NavigatorWidget* navigator = w.window.GetNavigatorPanel()->GetNavigatorWidget();
        ASSERT_NE(navigator, nullptr);
        ASSERT_TRUE(wait_until("the navigator shown", [&] { return navigator->isVisible(); }));
        w.SelectTool(ToolId::AQUARELLE_PAINT_ACRYLIC);
        ASSERT_TRUE(wait_until("the Acrylic brush active", [&] {
            return w.painter->GetToolManager()->mActiveToolId == ToolId::AQUARELLE_PAINT_ACRYLIC;
        }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        QCoreApplication::processEvents();
        const QImage blank = navigator->grab().toImage();
        const QImage blankCanvas = w.canvas->grab().toImage();
        const int steps = w.Steps();

        const QPointF from(400, 500), to(1000, 500);
        ASSERT_TRUE(w.PressStroke(from));
        main_window_test::PainterHold hold(w.painter);
        ASSERT_TRUE(hold.started);
        w.MoveHeld(from, to);
        if (road.toolButton) {
            // A second pointer (a pen on the canvas, the mouse on the dock) reaches the button meanwhile.
            QPushButton* button = w.window.GetBrushesPanel()->GetButton(ToolId::TRANSFORM);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::keyClick(w.Handle(), Qt::Key_T, road.modifiers);
        }
        QCoreApplication::processEvents();
        hold.Release();
        ASSERT_TRUE(wait_until("the transform's frame", [&] { return w.Overlay() != nullptr; }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        w.Shot(QString("guard_mid_stroke_frame_") + (road.toolButton  ? "button"
                                                     : road.modifiers ? "ctrl_t"
                                                                      : "t"));
        const auto release = [&] {
            QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(to.x(), to.y()));
        };
        if (road.releaseOnFrame) {
            release();
            ASSERT_TRUE(wait_passes(w.painter, 3));
        }
        ASSERT_NE(w.Overlay(), nullptr);
        w.Overlay()->setFocus();
        QTest::keyClick(w.Handle(), Qt::Key_Escape);
        ASSERT_TRUE(wait_until("the frame closed", [&] {
            return w.Overlay() == nullptr && w.painter->GetToolManager()->mEnabled.load();
        }));
        if (!road.releaseOnFrame)
            release();
        ASSERT_TRUE(wait_passes(w.painter, 5));
        EXPECT_EQ(w.Tool(), ToolId::AQUARELLE_PAINT_ACRYLIC);

        // The Navigator shows the stroke, which is one undo step.
        QImage shown;
        EXPECT_TRUE(wait_until(
            "the stroke in the navigator",
            [&] {
                shown = navigator->grab().toImage();
                return shown != blank;
            },
            20000));
        w.Shot(QString("guard_mid_stroke_after_esc_") +
               (road.toolButton  ? "button"
                : road.modifiers ? "ctrl_t"
                                 : "t") +
               (road.releaseOnFrame ? "_on_frame" : "_after"));
        // Painted along the drag made before the switch, not only where it began.
        EXPECT_EQ(w.UnpaintedAlong(blankCanvas, from, to), "");
        EXPECT_TRUE(wait_until(
            "the stroke's undo step", [&] { return w.Steps() == steps + 1; }, 20000))
            << "steps " << w.Steps() - steps;

        // The next stroke paints, a step of its own, and the Navigator shows it.
        w.Drag(QPointF(400, 900), QPointF(1000, 900), 8);
        ASSERT_TRUE(wait_passes(w.painter, 5));
        EXPECT_TRUE(wait_until("the second stroke's undo step", [&] { return w.Steps() == steps + 2; }))
            << "steps " << w.Steps() - steps;
        EXPECT_TRUE(wait_until("the second stroke in the navigator",
                               [&] { return navigator->grab().toImage() != shown; }));
        EXPECT_FALSE(w.Drawing());
    }
}

namespace {

struct FrameScreen {
    int width;
    int height;
    float scale;
};

std::string frame_screen_name(const testing::TestParamInfo<FrameScreen>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class TransformFrameOnScreen : public testing::TestWithParam<FrameScreen> {};

} // namespace

// Ctrl+T on a painted layer in the window filling a small screen (and a larger one at 150 %): the frame's
// Ok and Cancel show whole inside the canvas, and a click on Ok applies the move dragged before.
TEST_P(TransformFrameOnScreen, OkAndCancelShowWholeInsideTheCanvas)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->size(), QSize(GetParam().width, GetParam().height))
        << "runs on a screen of its size (tests/support/own_display.sh gives it one by the test's name)";
    DpiManager::Instance().SetMultiplier(GetParam().scale);
    StylesheetManager::Instance().Init();
    struct PlainLookAfter {
        ~PlainLookAfter()
        {
            DpiManager::Instance().SetMultiplier(1.0f);
            qApp->setStyleSheet(QString());
        }
    } plainLookAfter;
    GuardWindow w;
    ASSERT_TRUE(w.ready);
    w.window.setGeometry(screen->availableGeometry());
    ASSERT_TRUE(wait_until("the window on the screen", [&] {
        return screen->availableGeometry().contains(w.window.frameGeometry()) ||
               w.window.height() <= screen->availableGeometry().height();
    }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    const int id = w.AddBitmapLayer(BoundingBox<int>(300, 300, 699, 499));
    const auto alphaAt = [&](int x, int y) {
        int alpha = -1;
        in_painter(w.window, [&](Painter* p) {
            auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetLayerById(id));
            if (layer)
                alpha = layer->GetImage()
                            ->GetPixels()[(std::size_t(y) * layer->GetImage()->GetWidth() + x) * 4 + 3];
        });
        return alpha;
    };
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.window.FocusCanvas();
    ASSERT_TRUE(wait_until("the canvas focused", [&] { return QApplication::focusWidget() == w.canvas; }));
    QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the transform's frame", [&] { return w.Overlay() != nullptr; }));
    TransformOverlay* overlay = w.Overlay();
    QPushButton* ok = overlay->GetOkButton();
    QPushButton* cancel = overlay->GetCancelButton();
    ASSERT_TRUE(ok && cancel);
    ASSERT_TRUE(
        wait_until("the frame's buttons shown", [&] { return ok->isVisible() && cancel->isVisible(); }));
    QCoreApplication::processEvents();
    const std::string size = frame_screen_name(testing::TestParamInfo<FrameScreen>(GetParam(), 0));
    w.Shot(QString::fromStdString("guard_frame_buttons_" + size));

    // The part of the canvas the user sees: the widget clipped by the window and the screen.
    const QRect seen =
        w.canvas->visibleRegion().boundingRect() &
        QRect(w.canvas->mapFromGlobal(screen->geometry().topLeft()), screen->geometry().size());
    for (QPushButton* button : {ok, cancel}) {
        SCOPED_TRACE(button->text().toStdString());
        const QRect box(button->mapTo(w.canvas, QPoint(0, 0)), button->size());
        EXPECT_TRUE(seen.contains(box))
            << "the button at (" << box.x() << ", " << box.y() << ") " << box.width() << " x " << box.height()
            << " leaves the canvas's seen part, " << seen.width() << " x " << seen.height() << " at ("
            << seen.x() << ", " << seen.y() << ")";
        EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << "the button is cut";
        EXPECT_GE(button->height(), button->sizeHint().height()) << "the button is cut";
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
    }

    // A drag inside the frame, then a click on Ok.
    w.Drag(QPointF(500, 400), QPointF(500, 600));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    ASSERT_NE(w.Overlay(), nullptr);
    QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    ASSERT_TRUE(wait_until("the frame applied", [&] {
        return w.Overlay() == nullptr && w.painter->GetToolManager()->mEnabled.load();
    }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_EQ(alphaAt(500, 400), 0) << "the block did not leave its place";
    EXPECT_EQ(alphaAt(500, 650), 255) << "the block is not where it was dragged";
}

INSTANTIATE_TEST_SUITE_P(Screens, TransformFrameOnScreen,
                         testing::Values(FrameScreen{1280, 768, 1.0f}, FrameScreen{1600, 1000, 1.5f}),
                         frame_screen_name);

// Zoomed in from the View menu, then T or Ctrl+T on what the canvas holds (a small block, a watercolour
// stroke, a block larger than the zoomed view): the view keeps its zoom and place, the zoom the user chose.
// Only content arriving from elsewhere (a paste from a larger artwork) brings the view to its whole frame.
TEST(MainWindowTransformGuard, TheTransformKeysKeepTheZoomTheUserChose)
{
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool large;
        bool stroke; // a watercolour stroke on the first layer in place of a bitmap layer's block
    } rows[] = {{"Ctrl+T, a small block", Qt::ControlModifier, false, false},
                {"T, a small block", Qt::NoModifier, false, false},
                {"Ctrl+T, a watercolour stroke", Qt::ControlModifier, false, true},
                {"T, a watercolour stroke", Qt::NoModifier, false, true},
                {"Ctrl+T, a block past the view", Qt::ControlModifier, true, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        GuardWindow w;
        ASSERT_TRUE(w.ready);
        int width = 0, height = 0;
        in_painter(w.window, [&](Painter* p) {
            width = p->GetCanvas()->GetWidth();
            height = p->GetCanvas()->GetHeight();
        });
        const int cx = width / 2, cy = height / 2;
        const int half = r.large ? std::min(width, height) / 2 - 20 : std::min(width, height) / 16;
        if (r.stroke) {
            w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
            w.Drag(QPointF(cx - half, cy), QPointF(cx + half, cy));
            ASSERT_TRUE(painter_caught_up(w.painter));
            ASSERT_TRUE(wait_passes(w.painter, 10));
        } else {
            w.AddBitmapLayer(BoundingBox<int>(cx - half, cy - half, cx + half, cy + half));
        }
        // The view centred on the block, then zoomed in from the View menu.
        QAction* fit = main_window_test::menu_action(w.window, "menuView_zoom_fit");
        QAction* zoomIn = main_window_test::menu_action(w.window, "menuView_zoom_in");
        ASSERT_TRUE(fit && zoomIn);
        fit->trigger();
        ASSERT_TRUE(wait_passes(w.painter, 3));
        for (int i = 0; i < (r.large ? 5 : 2); ++i) {
            const double before = w.painter->GetViewport()->GetMapper().scale_x;
            zoomIn->trigger();
            ASSERT_TRUE(wait_until("the zoom in", [&] {
                return w.painter->GetViewport()->GetMapper().scale_x > before * 1.01;
            }));
        }
        ASSERT_TRUE(wait_passes(w.painter, 3));
        const auto in_view = [&](QPoint p) {
            const QPoint local = w.canvas->mapFrom(&w.window, p);
            return w.canvas->rect().contains(local);
        };
        const bool blockInView =
            in_view(w.At(cx - half, cy - half)) && in_view(w.At(cx + half + 1, cy + half + 1));
        ASSERT_EQ(blockInView, !r.large)
            << "the zoom left the block " << (r.large ? "in" : "out of") << " view";
        const AffineTransformMapper viewBefore = w.painter->GetViewport()->GetMapper();
        w.window.FocusCanvas();
        ASSERT_TRUE(
            wait_until("the canvas focused", [&] { return QApplication::focusWidget() == w.canvas; }));
        QTest::keyClick(w.canvas, Qt::Key_T, r.modifiers);
        ASSERT_TRUE(wait_until("the transform's frame", [&] { return w.Overlay() != nullptr; }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        QCoreApplication::processEvents();
        const AffineTransformMapper viewAfter = w.painter->GetViewport()->GetMapper();
        EXPECT_DOUBLE_EQ(viewAfter.scale_x, viewBefore.scale_x) << "the view zoomed out";
        EXPECT_NEAR(viewAfter.forward.dx, viewBefore.forward.dx, 0.5) << "the view moved";
        EXPECT_NEAR(viewAfter.forward.dy, viewBefore.forward.dy, 0.5) << "the view moved";
        w.Shot(QString("guard_zoomed_frame_") + (r.large ? "large" : r.stroke ? "stroke" : "small"));
        QTest::keyClick(w.canvas, Qt::Key_Escape);
    }
}
