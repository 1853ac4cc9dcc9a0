// The canvas's on-canvas editors as a user meets them: real pointer and key events on the real window
// draw selections, transform layers and place imported pictures; screenshots go to the test output.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_overlay.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using main_window_test::in_painter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// Pointer positions are whole view pixels: at the first artwork's zoom a canvas position is met within
// a few canvas pixels, up to one view pixel at either end of a drag (the docks beside the canvas decide
// its zoom).
double view_pixel = 3.0;

void expect_near_point(QPoint actual, QPoint expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), std::max(3.0, view_pixel)) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), std::max(3.0, view_pixel)) << "y";
}

void expect_near_size(QSize actual, QSize expected)
{
    EXPECT_NEAR(actual.width(), expected.width(), std::max(4.0, 2.0 * view_pixel)) << "width";
    EXPECT_NEAR(actual.height(), expected.height(), std::max(4.0, 2.0 * view_pixel)) << "height";
}

// The window with its first artwork, ready for input.
struct OverlayWindow : main_window_test::CanvasWindow {
    OverlayWindow() { Open(); }
    void Press(double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mousePress(Handle(), Qt::LeftButton, m, At(x, y));
    }
    void Move(double x, double y) { QTest::mouseMove(Handle(), At(x, y)); }
    void Release(double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseRelease(Handle(), Qt::LeftButton, m, At(x, y));
    }
    SelectionOverlay* Selection() const { return canvas->GetSelectionOverlay(); }
    QRectF SelectedBox() const { return Selection()->GetSelectionPath().boundingRect(); }
    // The mask value at a canvas pixel.
    int MaskAt(int x, int y) const { return Selection()->GetSelectionMask().pixelColor(x, y).red(); }
    bool OverlayOpen() const
    {
        return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible();
    }
    // A layer or picture overlay shows its values in the tool options panel: the docks rearrange and
    // the canvas may move; pointer positions are taken once that is over.
    bool OverlaySettled()
    {
        QWidget* frame = window.findChild<QWidget*>("frameTransform");
        if (!OverlayOpen() || !frame || !wait_until([&]() { return frame->isVisible(); }))
            return false;
        QCoreApplication::processEvents();
        if (!wait_passes(painter, 3))
            return false;
        view_pixel = std::ceil(1.0 / painter->GetViewport()->GetMapper().scale_x);
        return true;
    }
};

std::vector<unsigned char> layer_bytes(Painter* painter, int id)
{
    std::vector<unsigned char> bytes;
    auto* layer = dynamic_cast<LayerBitmap*>(painter->GetLayerManager()->GetLayerById(id));
    if (!layer)
        return bytes;
    const Image* image = layer->GetImage();
    bytes.assign(image->GetPixels(),
                 image->GetPixels() + std::size_t(image->GetWidth()) * image->GetHeight() * 4);
    return bytes;
}

int alpha_at(const std::vector<unsigned char>& bytes, int width, int x, int y)
{
    return bytes[(std::size_t(y) * width + x) * 4 + 3];
}

} // namespace

TEST(MainWindowOverlays, SelectionsAreDrawnJoinedCommandedAndUndone)
{
    OverlayWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_NE(w.Selection(), nullptr);
    w.SelectTool(ToolId::SELECTION);
    ASSERT_TRUE(wait_until([&]() { return w.Selection()->IsInputEnabled(); }));
    Actions* actions = w.painter->GetActions();
    const int start = actions->GetCurrentIndex();

    // A rectangle waits in its transform overlay; Return joins it.
    w.Drag(QPointF(200, 200), QPointF(800, 600));
    ASSERT_TRUE(wait_until([&]() { return w.OverlayOpen(); }));
    w.Shot("selection_1_rectangle_in_overlay");
    QTest::keyClick(w.canvas, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&]() { return w.Selection()->HasSelection() && !w.OverlayOpen(); }));
    EXPECT_NEAR(w.SelectedBox().left(), 200, 2);
    EXPECT_NEAR(w.SelectedBox().right(), 800, 2);
    EXPECT_EQ(w.MaskAt(500, 400), 255);
    EXPECT_EQ(w.MaskAt(100, 100), 0);
    // The emptying at the press and the join are one undo step.
    EXPECT_EQ(actions->GetCurrentIndex(), start + 1);

    // Shift held adds an ellipse.
    QTest::keyPress(w.canvas, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(w.Selection()->GetJoinType(), SelectionJoinType::APPEND);
    w.Selection()->CreateSelectionEllipse();
    w.Drag(QPointF(900, 300), QPointF(1300, 700), 8, Qt::ShiftModifier);
    QTest::keyRelease(w.canvas, Qt::Key_Shift, Qt::NoModifier);
    ASSERT_TRUE(wait_until([&]() { return w.OverlayOpen(); }));
    QTest::keyClick(w.canvas, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&]() { return !w.OverlayOpen() && w.SelectedBox().right() > 1290; }));
    EXPECT_EQ(w.MaskAt(1100, 500), 255);
    EXPECT_EQ(w.MaskAt(500, 400), 255);
    EXPECT_EQ(w.MaskAt(905, 305), 0); // the ellipse's corner lies outside it
    EXPECT_EQ(w.Selection()->GetJoinType(), SelectionJoinType::NEW);
    w.Shot("selection_2_rectangle_plus_ellipse");

    // Alt held cuts a polygon out: three clicks, then Return closes it; the closed polygon stays
    // editable until a second Return accepts it.
    QTest::keyPress(w.canvas, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(w.Selection()->GetJoinType(), SelectionJoinType::SUBTRACT);
    w.Selection()->CreateSelectionPolygon();
    for (const QPointF& p : {QPointF(300, 250), QPointF(600, 250), QPointF(450, 550)}) {
        w.Press(p.x(), p.y(), Qt::AltModifier);
        w.Release(p.x(), p.y(), Qt::AltModifier);
    }
    QTest::keyClick(w.canvas, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClick(w.canvas, Qt::Key_Return, Qt::AltModifier);
    QTest::keyRelease(w.canvas, Qt::Key_Alt, Qt::NoModifier);
    ASSERT_TRUE(wait_until([&]() { return w.MaskAt(450, 300) == 0; }));
    EXPECT_EQ(w.MaskAt(250, 550), 255);
    w.Shot("selection_3_polygon_cut_out");

    // A free-hand shape replaces the selection.
    w.Selection()->CreateSelectionFree();
    w.Press(1400, 900);
    for (int i = 1; i <= 24; ++i) {
        const double a = i * 2 * M_PI / 24;
        w.Move(1500 + 100 * std::cos(a + M_PI), 900 + 100 * std::sin(a + M_PI));
    }
    w.Release(1400, 900);
    const bool freeHand = wait_until([&]() { return w.MaskAt(1500, 900) == 255 && w.MaskAt(500, 400) == 0; });
    w.Shot("selection_4_free_hand");
    ASSERT_TRUE(freeHand) << w.MaskAt(1500, 900) << " " << w.MaskAt(500, 400) << " join "
                          << w.Selection()->GetJoinType() << " type " << w.Selection()->GetSelectionType();

    // The menu commands work on the whole canvas.
    menu_action(w.window, "menuEdit_invertSelection")->trigger();
    EXPECT_EQ(w.MaskAt(1500, 900), 0);
    EXPECT_EQ(w.MaskAt(100, 100), 255);
    menu_action(w.window, "menuEdit_selectAll")->trigger();
    EXPECT_TRUE(w.Selection()->HasSelection());
    EXPECT_EQ(w.MaskAt(1500, 900), 255);
    menu_action(w.window, "menuEdit_selectNone")->trigger();
    EXPECT_FALSE(w.Selection()->HasSelection());

    // Undo walks back through every change, redo forward again.
    const int end = actions->GetCurrentIndex();
    EXPECT_EQ(end, start + 7);
    auto undo = [&]() {
        in_painter(w.window, [](Painter* p) { p->Undo(); });
        QTest::qWait(30);
    };
    undo(); // select none
    ASSERT_TRUE(wait_until([&]() { return w.Selection()->HasSelection() && w.MaskAt(1500, 900) == 255; }));
    undo(); // select all
    ASSERT_TRUE(wait_until([&]() { return w.MaskAt(1500, 900) == 0 && w.MaskAt(100, 100) == 255; }));
    undo(); // invert
    ASSERT_TRUE(wait_until([&]() { return w.MaskAt(1500, 900) == 255 && w.MaskAt(100, 100) == 0; }));
    undo(); // free hand
    ASSERT_TRUE(wait_until([&]() { return w.MaskAt(1500, 900) == 0 && w.MaskAt(250, 550) == 255; }));
    undo(); // polygon
    ASSERT_TRUE(wait_until([&]() { return w.MaskAt(450, 300) == 255; }));
    undo(); // ellipse
    ASSERT_TRUE(wait_until([&]() { return w.MaskAt(1100, 500) == 0 && w.MaskAt(500, 400) == 255; }));
    undo(); // rectangle
    ASSERT_TRUE(wait_until([&]() { return !w.Selection()->HasSelection(); }));
    for (int i = 0; i < 4; ++i)
        in_painter(w.window, [](Painter* p) { p->Redo(); });
    ASSERT_TRUE(wait_until([&]() { return w.MaskAt(1500, 900) == 255 && w.MaskAt(500, 400) == 0; }));
    w.Selection()->ShowSelectionMask(true);
    w.Shot("selection_5_redone_with_tint");
}

TEST(MainWindowOverlays, LayersAreMovedScaledTurnedAndMirroredAsOneUndoStep)
{
    OverlayWindow w;
    ASSERT_TRUE(w.ready);
    // A bitmap layer with a blue block at (300, 300)-(699, 499), and the fluid layer with a red block.
    int bitmapId = -1, fluidId = -1;
    in_painter(w.window, [&](Painter* p) {
        LayerManager* lm = p->GetLayerManager();
        auto* fluid = dynamic_cast<LayerFluid*>(lm->GetCurrentLayer());
        ASSERT_NE(fluid, nullptr);
        fluidId = fluid->GetId();
        p->UpdateOldSnapPix();
        fluid->GetImage()->FillBox(BoundingBox<int>(1000, 800, 1399, 1099), ColorAPremul(0, 0, 200, 255));
        fluid->UpdateMidAFromImage();
        p->GetFluid()->GetEngine()->LoadFromLayerFluid(fluid);
        p->GetFluid()->GetEngine()->InvalidateAll();
        p->ActionFluidEnd(0);
        LayerBitmap* bitmap = lm->CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
        ASSERT_NE(bitmap, nullptr);
        bitmap->GetImage()->FillBox(BoundingBox<int>(300, 300, 699, 499), ColorAPremul(200, 0, 0, 255));
        lm->AddLayer(bitmap, 0);
        lm->SetCurrentLayerById(bitmap->GetId(), true);
        bitmapId = bitmap->GetId();
        lm->InvalidateWholeCanvas();
    });
    ASSERT_TRUE(wait_passes(w.painter, 3));
    const int W = 2000;

    // The bitmap layer: move, then cancel; then scale by a corner, an edge, turn, mirror and confirm.
    const std::vector<unsigned char> bitmapBefore = layer_bytes(w.painter, bitmapId);
    w.SelectTool(ToolId::TRANSFORM);
    ASSERT_TRUE(wait_until([&]() { return w.OverlayOpen(); }));
    ASSERT_TRUE(w.OverlaySettled());
    QPointer<TransformOverlay> overlay = qobject_cast<TransformOverlay*>(w.canvas->GetTransformOverlay());
    ASSERT_NE(overlay, nullptr);
    w.Shot("transform_1_bitmap_before");
    w.Drag(QPointF(500, 400), QPointF(700, 500));
    expect_near_point(overlay->GetContentsPosition(), QPoint(500, 400));
    QTest::mouseClick(overlay->GetCancelButton(), Qt::LeftButton);
    ASSERT_TRUE(
        wait_until([&]() { return !w.OverlayOpen() && w.painter->GetToolManager()->mEnabled.load(); }));
    EXPECT_EQ(layer_bytes(w.painter, bitmapId), bitmapBefore);

    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    w.SelectTool(ToolId::TRANSFORM);
    ASSERT_TRUE(wait_until([&]() { return w.OverlayOpen(); }));
    ASSERT_TRUE(w.OverlaySettled());
    overlay = qobject_cast<TransformOverlay*>(w.canvas->GetTransformOverlay());
    const int before = w.painter->GetActions()->GetCurrentIndex();
    w.Drag(QPointF(500, 400), QPointF(600, 450));  // move by (100, 50)
    w.Drag(QPointF(799, 549), QPointF(1000, 650)); // bottom-right corner
    expect_near_size(overlay->GetContentsSize(), QSize(600, 300));
    w.Drag(QPointF(400, 500), QPointF(300, 500)); // left edge, 100 further left
    expect_near_size(overlay->GetContentsSize(), QSize(700, 300));
    overlay->Flip(1);
    // The rotation band, 25 view pixels left of the box (its left edge is at 300 now) and clear of its
    // handles, turned about the centre.
    const double band = 300.0 - 25.0 * view_pixel;
    w.Drag(QPointF(band, 425), QPointF(band, 325), 6);
    EXPECT_NE(overlay->GetContentsRotationAngle(), 0.0);
    w.Shot("transform_2_bitmap_during");
    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR); // leaving the tool applies the transform
    ASSERT_TRUE(wait_until([&]() {
        return !w.OverlayOpen() && w.painter->GetActions()->GetCurrentIndex() == before + 1 &&
               w.painter->GetToolManager()->mEnabled.load();
    }));
    const std::vector<unsigned char> bitmapAfter = layer_bytes(w.painter, bitmapId);
    EXPECT_NE(bitmapAfter, bitmapBefore);
    w.Shot("transform_3_bitmap_after");
    in_painter(w.window, [](Painter* p) { p->Undo(); });
    EXPECT_EQ(layer_bytes(w.painter, bitmapId), bitmapBefore);

    // The fluid layer: a move and a scale, confirmed with Ok; undone to the byte.
    in_painter(w.window, [&](Painter* p) { p->GetLayerManager()->SetCurrentLayerById(fluidId, true); });
    ASSERT_TRUE(wait_passes(w.painter, 3));
    const std::vector<unsigned char> fluidBefore = layer_bytes(w.painter, fluidId);
    w.SelectTool(ToolId::TRANSFORM);
    ASSERT_TRUE(wait_until([&]() { return w.OverlayOpen(); }));
    ASSERT_TRUE(w.OverlaySettled());
    overlay = qobject_cast<TransformOverlay*>(w.canvas->GetTransformOverlay());
    const int fluidSteps = w.painter->GetActions()->GetCurrentIndex();
    w.Drag(QPointF(1200, 950), QPointF(1000, 850));
    w.Drag(QPointF(1199, 999), QPointF(1400, 1300)); // 1.5 x 2 about the top-left corner
    w.Shot("transform_4_fluid_during");
    QTest::mouseClick(overlay->GetOkButton(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() {
        return !w.OverlayOpen() && w.painter->GetActions()->GetCurrentIndex() == fluidSteps + 1 &&
               w.painter->GetToolManager()->mEnabled.load();
    }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    const std::vector<unsigned char> fluidAfter = layer_bytes(w.painter, fluidId);
    // The block now spans (800, 700) to (1400, 1300).
    EXPECT_GT(alpha_at(fluidAfter, W, 1350, 1250), 200);
    EXPECT_GT(alpha_at(fluidAfter, W, 850, 750), 200);
    EXPECT_LT(alpha_at(fluidAfter, W, 1450, 1250), 10);
    EXPECT_LT(alpha_at(fluidAfter, W, 1300, 1350), 10);
    w.Shot("transform_5_fluid_after");
    in_painter(w.window, [](Painter* p) { p->Undo(); });
    EXPECT_TRUE(wait_until([&]() { return layer_bytes(w.painter, fluidId) == fluidBefore; }));
}

TEST(MainWindowOverlays, ImportedPicturesArePlacedThroughTheOverlayOrLeftOut)
{
    OverlayWindow w;
    ASSERT_TRUE(w.ready);
    test_support::MessageRecorder messages;
    LayerManager* layers = w.painter->GetLayerManager();
    QTemporaryDir dir;
    QImage picture(400, 200, QImage::Format_ARGB32);
    picture.fill(QColor(30, 160, 60));
    const QString path = dir.filePath("leaf.png");
    ASSERT_TRUE(picture.save(path));
    const int count = layers->GetLayerCount();
    const int steps = w.painter->GetActions()->GetCurrentIndex();

    // Cancel leaves the document as it was.
    w.canvas->ImportPicture(path);
    ASSERT_TRUE(wait_until([&]() { return w.OverlayOpen(); }));
    QPointer<TransformOverlay> overlay = qobject_cast<TransformOverlay*>(w.canvas->GetTransformOverlay());
    // Fitted and centred: a picture smaller than the canvas keeps its size.
    EXPECT_EQ(overlay->GetContentsPosition(), QPoint(800, 650));
    EXPECT_EQ(overlay->GetContentsSize(), QSize(400, 200));
    QTest::mouseClick(overlay->GetCancelButton(), Qt::LeftButton);
    ASSERT_TRUE(
        wait_until([&]() { return !w.OverlayOpen() && w.painter->GetToolManager()->mEnabled.load(); }));
    EXPECT_EQ(layers->GetLayerCount(), count);
    EXPECT_EQ(w.painter->GetActions()->GetCurrentIndex(), steps);

    // Moved near the canvas corner, the box snaps to the edge; scaled, confirmed: a new layer.
    w.canvas->ImportPicture(path);
    ASSERT_TRUE(wait_until([&]() { return w.OverlayOpen(); }));
    overlay = qobject_cast<TransformOverlay*>(w.canvas->GetTransformOverlay());
    w.Press(1000, 750);
    w.Move(500, 500);
    w.Move(206, 104); // the top-left corner 6 and 4 pixels from the canvas edges
    EXPECT_EQ(overlay->GetContentsPosition(), QPoint(0, 0));
    EXPECT_TRUE(overlay->GetSnapHandler()->IsSnappedX());
    w.Shot("import_1_snapped_to_the_corner");
    w.Release(206, 104);
    w.Drag(QPointF(399, 199), QPointF(800, 400)); // bottom-right corner: twice the size
    expect_near_size(overlay->GetContentsSize(), QSize(800, 400));
    w.Shot("import_2_scaled");
    QTest::mouseClick(overlay->GetOkButton(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return layers->GetLayerCount() == count + 1; }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    std::vector<unsigned char> bytes;
    in_painter(w.window, [&](Painter* p) {
        bytes = layer_bytes(p, p->GetLayerManager()->GetLayerByIndex(0)->GetId());
    });
    EXPECT_GT(alpha_at(bytes, 2000, 700, 350), 240);
    EXPECT_EQ(alpha_at(bytes, 2000, 900, 450), 0);
    EXPECT_EQ(w.painter->GetActions()->GetCurrentIndex(), steps + 1); // the layer with its paint
    w.Shot("import_3_placed");

    // A picture that declares 30000 x 20000 pixels is refused before it is decoded.
    messages.messages.clear();
    QImage huge(30000, 20000, QImage::Format_Mono);
    huge.fill(0);
    const QString hugePath = dir.filePath("huge.png");
    ASSERT_TRUE(huge.save(hugePath));
    huge = QImage();
    w.canvas->ImportPicture(hugePath);
    wait_until([&]() { return !messages.messages.isEmpty(); }, 60000);
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_FALSE(w.OverlayOpen());
    ASSERT_EQ(messages.messages.size(), 1);
    // The file is named once, by the import's own text.
    EXPECT_EQ(messages.messages.first(),
              QString("Unable to import the file '%1'.\n\nError: The picture is too large (30000 x 20000). A "
                      "picture to import has at most 536 million pixels and at most 32768 pixels a side.")
                  .arg(QFileInfo(hugePath).absoluteFilePath()));
    EXPECT_EQ(layers->GetLayerCount(), count + 1);
    EXPECT_TRUE(w.painter->GetToolManager()->mEnabled.load());
}

TEST(MainWindowOverlays, StrokesAcrossTheSelectionEdgeLandOnlyInside)
{
    OverlayWindow w;
    ASSERT_TRUE(w.ready);
    w.SelectTool(ToolId::SELECTION);
    ASSERT_TRUE(wait_until([&]() { return w.Selection()->IsInputEnabled(); }));
    // The left half of the canvas, drawn with the pen: the canvas leaves its events to Qt, which makes
    // mouse events of them for the overlay.
    QTabletEvent penPress(
        QEvent::TabletPress, QPointF(w.At(100, 100) - w.canvas->mapTo(&w.window, QPoint())),
        QPointF(w.canvas->mapToGlobal(w.At(100, 100) - w.canvas->mapTo(&w.window, QPoint()))),
        QTabletEvent::Stylus, QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, 1, Qt::LeftButton,
        Qt::LeftButton);
    QApplication::sendEvent(w.canvas, &penPress);
    EXPECT_FALSE(penPress.isAccepted());
    w.Drag(QPointF(100, 100), QPointF(1000, 1400));
    ASSERT_TRUE(wait_until([&]() { return w.OverlayOpen(); }));
    QTest::keyClick(w.canvas, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&]() { return w.Selection()->HasSelection() && !w.OverlayOpen(); }));
    ASSERT_TRUE(wait_until([&]() { return w.painter->HasSelectionMask(); }));

    // A watercolour stroke from inside to well outside.
    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_TRUE(wait_until([&]() { return w.painter->GetToolManager()->mEnabled.load(); }));
    main_window_test::stroke(w.canvas, w.painter, 600, 700, 1500, 700);
    ASSERT_TRUE(wait_passes(w.painter, 20));
    w.Shot("selection_6_stroke_across_the_edge");
    // Watercolour starts faint and grainy: much of the inside part next to the edge at x 1000 holds paint.
    auto painted = [&](int y, int from, int to) {
        int count = 0;
        in_painter(w.window, [&](Painter* p) {
            FluidEngine* engine = p->GetFluid()->GetEngine();
            for (int x = from; x < to; x += 10)
                count += engine->GetColorAt(x, y).a > 0;
        });
        return count;
    };
    EXPECT_GE(painted(700, 800, 990), 8);
    EXPECT_EQ(painted(700, 1010, 1500), 0);

    // Without a selection the same stroke goes on past the edge.
    QMetaObject::invokeMethod(w.Selection(), "SelectNone");
    ASSERT_TRUE(wait_until([&]() { return !w.painter->HasSelectionMask(); }));
    main_window_test::stroke(w.canvas, w.painter, 600, 1000, 1500, 1000);
    ASSERT_TRUE(wait_passes(w.painter, 20));
    EXPECT_GE(painted(1000, 1010, 1500), 30);
}

TEST(MainWindowOverlays, SelectionsDrawnPastTheCanvasAreCutToIt)
{
    OverlayWindow w;
    ASSERT_TRUE(w.ready);
    w.SelectTool(ToolId::SELECTION);
    ASSERT_TRUE(wait_until([&]() { return w.Selection()->IsInputEnabled(); }));
    auto draw = [&](QPointF from, QPointF to) {
        w.Drag(from, to);
        EXPECT_TRUE(wait_until([&]() { return w.OverlayOpen(); }));
        QTest::keyClick(w.canvas, Qt::Key_Return);
        EXPECT_TRUE(wait_until([&]() { return !w.OverlayOpen(); }));
        QCoreApplication::processEvents();
    };
    // Wholly below the canvas: nothing is selected, every pixel may still be painted.
    draw(QPointF(100, 1560), QPointF(900, 1700));
    EXPECT_FALSE(w.Selection()->HasSelection());
    EXPECT_EQ(w.MaskAt(500, 1499), 255);
    EXPECT_FALSE(w.painter->HasSelectionMask());

    // Over the bottom-right corner: the part on the canvas is selected.
    draw(QPointF(1800, 1300), QPointF(2300, 1700));
    ASSERT_TRUE(w.Selection()->HasSelection());
    const QRectF box = w.SelectedBox();
    EXPECT_NEAR(box.left(), 1800, 3);
    EXPECT_NEAR(box.top(), 1300, 3);
    EXPECT_DOUBLE_EQ(box.right(), 2000);
    EXPECT_DOUBLE_EQ(box.bottom(), 1500);
    EXPECT_EQ(w.MaskAt(1999, 1499), 255);
    EXPECT_EQ(w.MaskAt(1700, 1400), 0);
    w.Shot("selection_7_cut_to_the_canvas");
}

TEST(MainWindowOverlays, PanelButtonsChooseTheShapeTheJoinAndTheTint)
{
    OverlayWindow w;
    ASSERT_TRUE(w.ready);
    w.SelectTool(ToolId::SELECTION);
    ASSERT_TRUE(wait_until([&]() { return w.Selection()->IsInputEnabled(); }));
    auto button = [&](const char* name) {
        auto* b = w.window.findChild<QAbstractButton*>(name);
        EXPECT_NE(b, nullptr) << name;
        return b;
    };
    // Panel to overlay.
    struct Shape {
        const char* button;
        SelectionShapeType::Type type;
    };
    for (const Shape& s : {Shape{"buttonSelection_ellipse", SelectionShapeType::ELLIPSE},
                           Shape{"buttonSelection_poly", SelectionShapeType::POLYGON},
                           Shape{"buttonSelection_free", SelectionShapeType::FREE_HAND},
                           Shape{"buttonSelection_rect", SelectionShapeType::RECTANGLE}}) {
        QAbstractButton* b = button(s.button);
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(w.Selection()->GetSelectionType(), s.type) << s.button;
    }
    QTest::mouseClick(button("buttonSelection_sub"), Qt::LeftButton);
    EXPECT_EQ(w.Selection()->GetJoinType(), SelectionJoinType::SUBTRACT);
    QAbstractButton* mask = button("buttonSelection_showMask");
    ASSERT_TRUE(mask);
    QTest::mouseClick(mask, Qt::LeftButton);
    EXPECT_EQ(w.Selection()->IsMaskShown(), mask->isChecked());
    EXPECT_TRUE(w.Selection()->IsMaskShown());

    // Overlay to panel: a shape chosen elsewhere and the join type Shift sets check the panel's buttons.
    w.Selection()->SetSelectionType(SelectionShapeType::ELLIPSE);
    EXPECT_TRUE(button("buttonSelection_ellipse")->isChecked());
    w.Selection()->SetJoinType(SelectionJoinType::APPEND);
    EXPECT_TRUE(button("buttonSelection_add")->isChecked());
    w.Selection()->ShowSelectionMask(false);
    EXPECT_FALSE(mask->isChecked());
}
