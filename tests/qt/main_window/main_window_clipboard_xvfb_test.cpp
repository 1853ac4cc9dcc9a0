// Cut, copy and paste as a user does it: a stroke painted with the mouse, a rectangle drawn with the
// selection tool, then Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+Z on the real window; screenshots to the test output.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "painter/painter_main_loop_lock.h"
#include "painter/stencils_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_layer_fluid_helper.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/stencil_canvas.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/panel_stencils.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "support/titlebar_menu.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

struct Window : main_window_test::CanvasWindow {
    Window() { Open(); }
    // Its own drag: a painter pass after each move.
    void Drag(QPointF from, QPointF to, int steps = 12)
    {
        QWindow* handle = window.windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, At(from.x(), from.y()));
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(handle, At(from.x() + (to.x() - from.x()) * i / steps,
                                        from.y() + (to.y() - from.y()) * i / steps));
            main_window_test::wait_passes(painter, 1);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, At(to.x(), to.y()));
    }
    void Key(Qt::Key key)
    {
        QTest::keyClick(canvas, key, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i) {
            in_painter(window, [](Painter*) {});
            main_window_test::wait_passes(painter, 1);
            QCoreApplication::processEvents();
        }
    }
    void Shot(const QString& name)
    {
        QCoreApplication::processEvents();
        QTest::qWait(80);
        window.grab().save(test_support::output_dir() + "/" + name + ".png");
    }
    // How many sampled pixels of the current layer hold paint in the canvas box (watercolour is grainy).
    int Painted(int x0, int x1, int y0, int y1)
    {
        int count = 0;
        in_painter(window, [&](Painter* p) {
            auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
            if (!layer)
                return;
            const Image* image = layer->GetImage();
            for (int y = y0; y <= y1; y += 2)
                for (int x = x0; x <= x1; x += 4)
                    count += image->GetPixels()[(std::size_t(y) * image->GetWidth() + x) * 4 + 3] > 0;
        });
        return count;
    }
    // Inside the selection, away from its edge; and a stretch of the stroke left of it.
    int PaintedInside() { return Painted(900, 1100, 700, 800); }
    int PaintedOutside() { return Painted(350, 700, 700, 800); }
    // Active, as for a user (keys reach the menu's shortcuts only there), with a stroke across the canvas.
    bool ActivateAndPaintStroke()
    {
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window, 60000))
            return false;
        canvas->setFocus();
        SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        if (!wait_until([&]() { return painter->GetToolManager()->mEnabled.load(); }))
            return false;
        main_window_test::stroke(canvas, painter, 300, 750, 1700, 750);
        return wait_until([&] { return PaintedInside() > 10 && PaintedOutside() > 10; });
    }
    // A rectangle drawn with the selection tool over the middle of the stroke, confirmed with Return.
    bool SelectMiddle()
    {
        SelectTool(ToolId::SELECTION);
        if (!wait_until([&] { return canvas->GetSelectionOverlay()->IsInputEnabled(); }))
            return false;
        Drag(QPointF(800, 450), QPointF(1200, 1050), 8);
        if (!wait_until(
                [&] { return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible(); }))
            return false;
        QTest::keyClick(canvas, Qt::Key_Return);
        return wait_until([&] { return canvas->GetSelectionOverlay()->HasSelection(); });
    }
    int LayerCount()
    {
        int n = 0;
        in_painter(window, [&](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    }

    test_support::MessageRecorder messages;
};

} // namespace

TEST(MainWindowClipboard, KeysCutCopyAndPasteTheSelectedPartOfAStroke)
{
    Window w;
    ASSERT_TRUE(w.ready);
    QApplication::clipboard()->clear();
    ASSERT_TRUE(w.ActivateAndPaintStroke());

    // Ctrl+V with nothing of ours on the clipboard says so.
    w.Key(Qt::Key_V);
    ASSERT_TRUE(wait_until([&] { return !w.messages.messages.isEmpty(); }));
    EXPECT_TRUE(w.messages.messages.first().startsWith("The clipboard holds no layer content"));
    w.messages.messages.clear();

    ASSERT_TRUE(w.SelectMiddle());
    w.Shot("clipboard_1_stroke_and_selection");

    const int layers = w.LayerCount();
    w.Key(Qt::Key_C);
    ASSERT_TRUE(wait_until([] { return SelectionLayerFluidHelper::HasClipboardData(); }));
    QImage png;
    ASSERT_TRUE(png.loadFromData(QApplication::clipboard()->mimeData()->data("image/png"), "PNG"));
    // Other programs get the painted part inside the selection.
    EXPECT_LE(png.width(), 410);
    EXPECT_GT(png.width(), 300);
    EXPECT_GT(w.PaintedInside(), 10) << "copy leaves the layer";

    w.Key(Qt::Key_X);
    ASSERT_TRUE(wait_until([&] { return w.PaintedInside() == 0; }));
    EXPECT_GT(w.PaintedOutside(), 10) << "paint outside the selection stays";
    w.Shot("clipboard_2_after_cut");

    w.Key(Qt::Key_V);
    ASSERT_TRUE(wait_until([&] { return w.LayerCount() == layers + 1; }));
    EXPECT_GT(w.PaintedInside(), 10) << "the pasted layer holds the cut part in place";
    EXPECT_EQ(w.PaintedOutside(), 0) << "and nothing outside it";
    w.Shot("clipboard_3_after_paste");

    w.Key(Qt::Key_Z);
    ASSERT_TRUE(wait_until([&] { return w.LayerCount() == layers; }));
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

namespace {

// Every layer's pixels, top to bottom, with the engine's state stored into the current one first.
std::vector<std::vector<unsigned char>> all_layer_pixels(Window& w)
{
    std::vector<std::vector<unsigned char>> result;
    in_painter(w.window, [&](Painter* p) {
        LayerManager* layers = p->GetLayerManager();
        if (layers->GetCurrentLayer() && layers->GetCurrentLayer()->GetType() == LayerType::FLUID)
            p->DryFluidToActiveLayer(false);
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            if (auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i))) {
                const Image* image = layer->GetImage();
                result.emplace_back(image->GetPixels(), image->GetPixels() + std::size_t(image->GetWidth()) *
                                                                                 image->GetHeight() * 4);
            }
    });
    return result;
}

// Where two sets of layers differ, for the failure message: per layer, how many bytes and by how much.
std::string layer_differences(const std::vector<std::vector<unsigned char>>& a,
                              const std::vector<std::vector<unsigned char>>& b)
{
    std::ostringstream text;
    text << a.size() << " layers against " << b.size() << ";";
    for (std::size_t l = 0; l < a.size() && l < b.size(); ++l) {
        if (a[l].size() != b[l].size()) {
            text << " layer " << l << ": size " << a[l].size() << " against " << b[l].size() << ";";
            continue;
        }
        std::size_t count = 0, first = 0;
        int largest = 0;
        for (std::size_t k = 0; k < a[l].size(); ++k)
            if (a[l][k] != b[l][k]) {
                if (count++ == 0)
                    first = k;
                largest = std::max(largest, std::abs(int(a[l][k]) - int(b[l][k])));
            }
        if (count > 0)
            text << " layer " << l << ": " << count << " bytes differ, by up to " << largest
                 << ", the first at pixel " << first / 4 << " channel " << first % 4 << ";";
    }
    return text.str();
}

} // namespace

TEST(MainWindowClipboard, TheTransformToolMovesTheSelectedPartOfAStrokeToANewLayer)
{
    Window w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(w.ActivateAndPaintStroke());
    // A still simulation from here: what is compared stays where it was put.
    in_painter(w.window, [](Painter* p) {
        p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
        p->GetFluid()->GetParams().mPaused = true;
    });
    main_window_test::wait_passes(w.painter, 3);

    ASSERT_TRUE(w.SelectMiddle());
    main_window_test::wait_passes(w.painter, 2);
    const int layers = w.LayerCount();
    const auto before = all_layer_pixels(w);

    w.SelectTool(ToolId::TRANSFORM);
    ASSERT_TRUE(wait_until([&] {
        return qobject_cast<TransformOverlay*>(w.canvas->GetTransformOverlay()) &&
               w.canvas->GetTransformOverlay()->isVisible();
    }));
    QPointer<TransformOverlay> overlay = qobject_cast<TransformOverlay*>(w.canvas->GetTransformOverlay());
    EXPECT_EQ(w.PaintedInside(), 0) << "the part left its layer while it is placed";
    w.Drag(QPointF(1000, 750), QPointF(1000, 1050), 8);
    w.Shot("clipboard_4_selection_moving");
    QTest::mouseClick(overlay->GetOkButton(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] {
        return w.LayerCount() == layers + 1 && !w.canvas->GetTransformOverlay() &&
               w.painter->GetToolManager()->mEnabled.load();
    }));
    main_window_test::wait_passes(w.painter, 2);
    // The new layer, current, holds the part 300 pixels lower and nothing else.
    EXPECT_GT(w.Painted(900, 1100, 1000, 1100), 10);
    EXPECT_EQ(w.PaintedInside(), 0);
    EXPECT_EQ(w.PaintedOutside(), 0);
    EXPECT_NEAR(w.canvas->GetSelectionOverlay()->GetSelectionRect().top(), 750, 4) << "the selection follows";
    w.Shot("clipboard_5_selection_moved");
    const auto confirmed = all_layer_pixels(w);

    w.Key(Qt::Key_Z);
    ASSERT_TRUE(wait_until([&] { return w.LayerCount() == layers; }));
    main_window_test::wait_passes(w.painter, 2);
    const auto undone = all_layer_pixels(w);
    EXPECT_TRUE(undone == before) << "one undo step restores every layer: "
                                  << layer_differences(before, undone);
    EXPECT_GT(w.PaintedInside(), 10);
    in_painter(w.window, [](Painter* p) { p->Redo(); });
    ASSERT_TRUE(wait_until([&] { return w.LayerCount() == layers + 1; }));
    main_window_test::wait_passes(w.painter, 2);
    const auto redone = all_layer_pixels(w);
    EXPECT_TRUE(redone == confirmed) << "redo gives the confirmed layers: "
                                     << layer_differences(confirmed, redone);
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

// A rectangle just dragged waits in its overlay for a confirmation. Del clears the layer through it:
// the press that began the rectangle had emptied the selection, so a clear that did not take the
// waiting rectangle first would empty the whole layer.
TEST(MainWindowClipboard, DelWithARectangleStillBeingPlacedClearsOnlyInsideIt)
{
    Window w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(w.ActivateAndPaintStroke());
    w.SelectTool(ToolId::SELECTION);
    ASSERT_TRUE(wait_until([&] { return w.canvas->GetSelectionOverlay()->IsInputEnabled(); }));
    w.Drag(QPointF(800, 450), QPointF(1200, 1050), 8);
    ASSERT_TRUE(wait_until(
        [&] { return w.canvas->GetTransformOverlay() && w.canvas->GetTransformOverlay()->isVisible(); }));
    ASSERT_FALSE(w.canvas->GetSelectionOverlay()->HasSelection()) << "the rectangle is not confirmed yet";

    QTest::keyClick(w.canvas, Qt::Key_Delete);
    ASSERT_TRUE(wait_until([&] { return w.PaintedInside() == 0; }));
    EXPECT_GT(w.PaintedOutside(), 10) << "paint outside the rectangle stays";
    // The rectangle became the selection, as a click away would have made it.
    EXPECT_TRUE(w.canvas->GetSelectionOverlay()->HasSelection());
    EXPECT_NEAR(w.canvas->GetSelectionOverlay()->GetSelectionRect().left(), 800, 4);
    EXPECT_FALSE(w.canvas->GetTransformOverlay() && w.canvas->GetTransformOverlay()->isVisible());
    w.Shot("clipboard_6_cleared_through_a_placed_rectangle");
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

namespace {

// A shape in hand when a command that reads the selection comes: still being drawn (the ellipse with the
// button held, a polygon not yet closed), or finished and waiting to be confirmed (a rectangle in its
// overlay, a closed polygon whose vertices can still be dragged). Every shape spans canvas (800, 450) to
// (1200, 1050), over the middle of the stroke.
enum class InHand { EllipseDragged, PolygonDrawn, PolygonEdited, RectangleWaiting };
// Every command that reads the selection, each by its own road: keys, a panel's button, a dock's menu.
enum class Command {
    Del,
    LayersPanelClear,
    Cut,
    Copy,
    StencilFromSelection,
    InvertKey,
    InvertButton,
    SelectAllKey,
    DeselectKey,
    TransformKey,
    TransformButton,
};

bool transforms(Command c)
{
    return c == Command::TransformKey || c == Command::TransformButton;
}

struct InHandCase {
    const char* name;
    InHand shape;
    Command command;
};

bool still_drawn(InHand shape)
{
    return shape == InHand::EllipseDragged || shape == InHand::PolygonDrawn;
}

struct ShapeWindow : Window {
    SelectionOverlay* Selection() { return canvas->GetSelectionOverlay(); }
    bool OverlayShown()
    {
        return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible();
    }
    // The shape chosen on the panel and begun with the mouse.
    bool Begin(InHand shape)
    {
        SelectTool(ToolId::SELECTION);
        if (!wait_until([&] { return Selection()->IsInputEnabled(); }))
            return false;
        const char* name = shape == InHand::EllipseDragged     ? "buttonSelection_ellipse"
                           : shape == InHand::RectangleWaiting ? "buttonSelection_rect"
                                                               : "buttonSelection_poly";
        auto* button = window.findChild<QAbstractButton*>(name);
        if (!button || !button->isVisible())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        canvas->setFocus();
        switch (shape) {
        case InHand::EllipseDragged:
            QTest::mousePress(Handle(), Qt::LeftButton, Qt::NoModifier, At(800, 450));
            for (int i = 1; i <= 4; ++i)
                QTest::mouseMove(Handle(), At(800 + 50 * i, 450 + 75 * i));
            // The canvas may hold the press until the selection tool's turn has come from the painter.
            return wait_until("the ellipse being drawn", [&] { return Selection()->IsShapeBeingDrawn(); });
        case InHand::RectangleWaiting:
            Drag(QPointF(800, 450), QPointF(1200, 1050), 8);
            return wait_until([&] { return OverlayShown(); });
        case InHand::PolygonDrawn:
        case InHand::PolygonEdited:
            for (const QPointF& p :
                 {QPointF(800, 450), QPointF(1200, 450), QPointF(1200, 1050), QPointF(800, 1050)})
                QTest::mouseClick(Handle(), Qt::LeftButton, Qt::NoModifier, At(p.x(), p.y()));
            if (shape == InHand::PolygonEdited)
                QTest::keyClick(canvas, Qt::Key_Return);
            // Closed by the Return, the polygon's corners are open to editing; otherwise it is still drawn.
            return wait_until("the polygon in hand", [&] {
                return Selection()->GetCurrentShape() && !Selection()->HasSelection() &&
                       Selection()->IsShapeBeingDrawn() == (shape == InHand::PolygonDrawn);
            });
        }
        return false;
    }
    // A shape left being drawn finished and confirmed, as the user goes on.
    bool FinishDrawing(InHand shape)
    {
        if (shape == InHand::EllipseDragged) {
            for (int i = 5; i <= 8; ++i)
                QTest::mouseMove(Handle(), At(800 + 50 * i, 450 + 75 * i));
            QTest::mouseRelease(Handle(), Qt::LeftButton, Qt::NoModifier, At(1200, 1050));
            if (!wait_until([&] { return OverlayShown(); }))
                return false;
            QTest::keyClick(canvas, Qt::Key_Return);
        } else {
            // Return closes the polygon, a second one accepts it.
            QTest::keyClick(canvas, Qt::Key_Return);
            QTest::keyClick(canvas, Qt::Key_Return);
        }
        return wait_until([&] { return Selection()->HasSelection(); });
    }
    void Run(Command command)
    {
        switch (command) {
        case Command::Del:
            QTest::keyClick(canvas, Qt::Key_Delete);
            break;
        case Command::LayersPanelClear:
            QTest::mouseClick(window.GetLayersPanel()->findChild<QAbstractButton*>("buttonClean"),
                              Qt::LeftButton);
            canvas->setFocus();
            break;
        case Command::Cut:
            QTest::keyClick(canvas, Qt::Key_X, Qt::ControlModifier);
            break;
        case Command::Copy:
            QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
            break;
        case Command::StencilFromSelection:
            // A menu that did not open is opened again; one that ran its entry is not.
            wait_until([&] {
                return test_support::choose_titlebar_entry(StencilsBar(),
                                                           QStringLiteral("Create Stencil from Selection"));
            });
            canvas->setFocus();
            break;
        case Command::InvertKey:
            QTest::keyClick(canvas, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case Command::InvertButton:
            QTest::mouseClick(window.findChild<QAbstractButton*>("buttonSelection_invert"), Qt::LeftButton);
            canvas->setFocus();
            break;
        case Command::SelectAllKey:
            QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
            break;
        case Command::DeselectKey:
            QTest::keyClick(canvas, Qt::Key_D, Qt::ControlModifier);
            break;
        case Command::TransformKey:
            QTest::keyClick(canvas, Qt::Key_T, Qt::ControlModifier);
            break;
        case Command::TransformButton:
            QTest::mousePress(window.findChild<QAbstractButton*>("buttonTransform"), Qt::LeftButton);
            QTest::mouseRelease(window.findChild<QAbstractButton*>("buttonTransform"), Qt::LeftButton);
            canvas->setFocus();
            break;
        }
        // The command's work in the painter thread, and what it hands back, have run.
        for (int i = 0; i < 3; ++i) {
            main_window_test::painter_caught_up(painter);
            QCoreApplication::processEvents();
        }
    }
    // The button or menu of a command, there for the user to reach.
    bool Reachable(Command command)
    {
        if (command == Command::StencilFromSelection)
            return StencilsBar() && StencilsBar()->isVisible();
        QAbstractButton* button = nullptr;
        if (command == Command::LayersPanelClear)
            button = window.GetLayersPanel()->findChild<QAbstractButton*>("buttonClean");
        else if (command == Command::InvertButton)
            button = window.findChild<QAbstractButton*>("buttonSelection_invert");
        else if (command == Command::TransformButton)
            button = window.findChild<QAbstractButton*>("buttonTransform");
        else
            return true;
        return button && button->isVisible();
    }
    TitlebarWidget* StencilsBar()
    {
        return window.GetStencilsPanel() ? TitlebarWidget::OfDockAround(window.GetStencilsPanel()) : nullptr;
    }
    StencilsManager* Stencils()
    {
        return canvas->GetStencilCanvas() ? canvas->GetStencilCanvas()->GetManager().get() : nullptr;
    }
    // The selection mask at a canvas point: 255 selected, 0 not.
    int MaskAt(int x, int y)
    {
        const QImage mask = Selection()->GetSelectionMask();
        return mask.valid(x, y) ? mask.constScanLine(y)[x] : -1;
    }
    // A rectangle or ellipse waiting in its overlay.
    bool ShapeOverlayShown()
    {
        auto* overlay = qobject_cast<SelectionTransformOverlayShape*>(canvas->GetTransformOverlay());
        return overlay && overlay->isVisible();
    }
    // The transform overlay of a layer (not of a selection shape) open.
    bool LayerOverlayShown()
    {
        auto* overlay = qobject_cast<TransformOverlay*>(canvas->GetTransformOverlay());
        return overlay && overlay->isVisible() && !qobject_cast<SelectionTransformOverlayShape*>(overlay);
    }
    ToolId::Enum Tool() { return painter->GetToolManager()->mSelectedToolId; }
    // The width of the picture other programs get from the clipboard; 0 without one of ours.
    int ClipboardPictureWidth()
    {
        if (!SelectionLayerFluidHelper::HasClipboardData())
            return 0;
        QImage png;
        png.loadFromData(QApplication::clipboard()->mimeData()->data("image/png"), "PNG");
        return png.width();
    }
};

class MainWindowClipboardShapeInHand : public ::testing::TestWithParam<InHandCase> {};

} // namespace

// The press that began the shape emptied the selection (join type new). A shape still being drawn is no
// selection yet: the command leaves the layer, the clipboard, the stencils, the selection and the tool
// alone, and acts once the shape is done. A shape waiting to be confirmed is taken in first. Either way
// the command acts on the shape, never on the whole canvas.
TEST_P(MainWindowClipboardShapeInHand, TheCommandTakesOnlyWhatTheShapeHolds)
{
    const InHandCase c = GetParam();
    ShapeWindow w;
    ASSERT_TRUE(w.ready);
    QApplication::clipboard()->clear();
    ASSERT_TRUE(w.ActivateAndPaintStroke());
    StencilsManager* stencils = w.Stencils();
    ASSERT_NE(stencils, nullptr);
    ASSERT_EQ(stencils->GetCount(), 0);
    ASSERT_TRUE(w.Begin(c.shape));
    // The selection tool's own buttons show with the tool.
    ASSERT_TRUE(w.Reachable(c.command));
    ASSERT_FALSE(w.Selection()->HasSelection());
    w.Shot(QString("clipboard_in_hand_%1_1_begun").arg(c.name));

    w.Run(c.command);
    if (still_drawn(c.shape)) {
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        EXPECT_GT(w.PaintedInside(), 10) << "nothing cleared while the shape is drawn";
        EXPECT_GT(w.PaintedOutside(), 10);
        EXPECT_EQ(w.ClipboardPictureWidth(), 0) << "nothing on the clipboard while the shape is drawn";
        EXPECT_EQ(stencils->GetCount(), 0) << "no stencil while the shape is drawn";
        EXPECT_FALSE(w.Selection()->HasSelection()) << "the selection waits for the shape";
        EXPECT_EQ(w.Tool(), ToolId::SELECTION) << "the selection tool stays";
        // The Tools panel shows the tool that stays.
        auto* selectionButton = w.window.findChild<QAbstractButton*>("buttonSelection");
        auto* transformButton = w.window.findChild<QAbstractButton*>("buttonTransform");
        ASSERT_TRUE(selectionButton && transformButton);
        EXPECT_TRUE(selectionButton->isChecked()) << "the Tools panel does not show the selection tool";
        EXPECT_FALSE(transformButton->isChecked()) << "the Tools panel shows the transform tool";
        EXPECT_FALSE(w.LayerOverlayShown()) << "no layer is moved while the shape is drawn";
        ASSERT_TRUE(w.Selection()->IsShapeBeingDrawn()) << "the shape is still in hand";
        ASSERT_TRUE(w.FinishDrawing(c.shape));
        w.Run(c.command);
    }

    if (c.command == Command::Cut || c.command == Command::Copy) {
        ASSERT_TRUE(wait_until([&] { return w.ClipboardPictureWidth() > 0; }));
        // The painted part inside the shape, not the whole stroke (1400 wide).
        EXPECT_LE(w.ClipboardPictureWidth(), 410);
        EXPECT_GT(w.ClipboardPictureWidth(), 300);
    }
    if (c.command == Command::Del || c.command == Command::LayersPanelClear || c.command == Command::Cut) {
        ASSERT_TRUE(wait_until([&] { return w.PaintedInside() == 0; }));
    } else if (transforms(c.command)) {
        // The part inside the shape left its layer to be placed; the rest of the stroke stays.
        ASSERT_TRUE(wait_until([&] { return w.LayerOverlayShown(); }));
        EXPECT_EQ(w.Tool(), ToolId::TRANSFORM);
        ASSERT_TRUE(wait_until([&] { return w.PaintedInside() == 0; }));
    } else {
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        EXPECT_GT(w.PaintedInside(), 10) << "the layer stays as it was";
    }
    EXPECT_GT(w.PaintedOutside(), 10) << "paint outside the shape stays";
    if (c.command == Command::StencilFromSelection) {
        ASSERT_TRUE(wait_until([&] { return stencils->GetCount() == 1; }));
        const std::vector<StencilsManager::Stencil> made = stencils->GetStencils();
        ASSERT_EQ(made.size(), 1u);
        ASSERT_TRUE(made[0].content && made[0].content->GetMask());
        // The shape's 400 x 600 and a margin round it, not the canvas.
        const QSize size = made[0].content->GetMask()->size();
        EXPECT_GT(size.width(), 398);
        EXPECT_LT(size.width(), 560);
        EXPECT_GT(size.height(), 598);
        EXPECT_LT(size.height(), 760);
    } else {
        EXPECT_EQ(stencils->GetCount(), 0);
    }
    // The selection after the command: the shape, or what the command made of it.
    const bool inverted = c.command == Command::InvertKey || c.command == Command::InvertButton;
    if (c.command == Command::DeselectKey) {
        EXPECT_FALSE(w.Selection()->HasSelection());
    } else {
        EXPECT_TRUE(w.Selection()->HasSelection());
        const bool all = c.command == Command::SelectAllKey;
        EXPECT_EQ(w.MaskAt(1000, 750), inverted ? 0 : 255) << "inside the shape";
        EXPECT_EQ(w.MaskAt(400, 750), inverted || all ? 255 : 0) << "outside the shape";
        if (!inverted && !all) {
            EXPECT_NEAR(w.Selection()->GetSelectionRect().left(), 800, 4);
        }
    }
    EXPECT_FALSE(w.Selection()->GetCurrentShape());
    EXPECT_FALSE(w.ShapeOverlayShown());
    w.Shot(QString("clipboard_in_hand_%1_2_done").arg(c.name));
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
    if (transforms(c.command)) {
        // Given up: the part goes back where it was.
        QTest::keyClick(w.canvas, Qt::Key_Escape);
        ASSERT_TRUE(wait_until([&] { return !w.LayerOverlayShown() && w.PaintedInside() > 10; }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowClipboardShapeInHand,
    ::testing::Values(
        InHandCase{"EllipseDuringItsDragDel", InHand::EllipseDragged, Command::Del},
        InHandCase{"PolygonBeingDrawnDel", InHand::PolygonDrawn, Command::Del},
        InHandCase{"PolygonUnderVertexEditingDel", InHand::PolygonEdited, Command::Del},
        InHandCase{"RectangleWaitingLayersPanelClear", InHand::RectangleWaiting, Command::LayersPanelClear},
        InHandCase{"PolygonBeingDrawnLayersPanelClear", InHand::PolygonDrawn, Command::LayersPanelClear},
        InHandCase{"RectangleWaitingCut", InHand::RectangleWaiting, Command::Cut},
        InHandCase{"RectangleWaitingCopy", InHand::RectangleWaiting, Command::Copy},
        InHandCase{"EllipseDuringItsDragCut", InHand::EllipseDragged, Command::Cut},
        InHandCase{"PolygonBeingDrawnCopy", InHand::PolygonDrawn, Command::Copy},
        InHandCase{"PolygonBeingDrawnStencil", InHand::PolygonDrawn, Command::StencilFromSelection},
        InHandCase{"RectangleWaitingStencil", InHand::RectangleWaiting, Command::StencilFromSelection},
        InHandCase{"PolygonUnderVertexEditingStencil", InHand::PolygonEdited, Command::StencilFromSelection},
        InHandCase{"EllipseDuringItsDragInvertKey", InHand::EllipseDragged, Command::InvertKey},
        InHandCase{"PolygonBeingDrawnInvertButton", InHand::PolygonDrawn, Command::InvertButton},
        InHandCase{"RectangleWaitingInvertKey", InHand::RectangleWaiting, Command::InvertKey},
        InHandCase{"PolygonBeingDrawnSelectAll", InHand::PolygonDrawn, Command::SelectAllKey},
        InHandCase{"RectangleWaitingSelectAll", InHand::RectangleWaiting, Command::SelectAllKey},
        InHandCase{"EllipseDuringItsDragDeselect", InHand::EllipseDragged, Command::DeselectKey},
        InHandCase{"PolygonUnderVertexEditingDeselect", InHand::PolygonEdited, Command::DeselectKey},
        InHandCase{"PolygonBeingDrawnTransformKey", InHand::PolygonDrawn, Command::TransformKey},
        InHandCase{"EllipseDuringItsDragTransformKey", InHand::EllipseDragged, Command::TransformKey},
        InHandCase{"PolygonBeingDrawnTransformButton", InHand::PolygonDrawn, Command::TransformButton},
        InHandCase{"RectangleWaitingTransformButton", InHand::RectangleWaiting, Command::TransformButton}),
    [](const ::testing::TestParamInfo<InHandCase>& info) { return std::string(info.param.name); });

namespace {

enum class GiveUp { Escape, CtrlZ };
struct GiveUpCase {
    const char* name;
    InHand shape;
    GiveUp road;
};
class MainWindowShapeGivenUp : public ::testing::TestWithParam<GiveUpCase> {};

} // namespace

// A selection kept at the left, then a shape begun in New mode over the middle and given up (Esc, or Ctrl+Z
// while it is in hand): the kept selection is back and the history is as it was, so one Ctrl+Z takes the
// kept selection's own step and Ctrl+Shift+Z gives it back. A click beside it still deselects, as a step.
TEST_P(MainWindowShapeGivenUp, TheSelectionItWouldHaveReplacedStays)
{
    const GiveUpCase c = GetParam();
    ShapeWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(w.ActivateAndPaintStroke());
    w.SelectTool(ToolId::SELECTION);
    ASSERT_TRUE(wait_until([&] { return w.Selection()->IsInputEnabled(); }));
    w.Drag(QPointF(300, 450), QPointF(600, 1050), 8);
    ASSERT_TRUE(wait_until("the kept rectangle's frame", [&] { return w.OverlayShown(); }));
    QTest::keyClick(w.canvas, Qt::Key_Return);
    QAction* undo = main_window_test::menu_action(w.window, "menuEdit_undo");
    QAction* redo = main_window_test::menu_action(w.window, "menuEdit_redo");
    ASSERT_TRUE(undo && redo);
    const auto kept = [&] { return w.MaskAt(450, 750) == 255 && w.MaskAt(1000, 750) == 0; };
    ASSERT_TRUE(
        wait_until("the kept selection", [&] { return kept() && undo->text() == "&Undo Selection"; }));
    const auto place = [&] {
        int n = 0;
        in_painter(w.window, [&](Painter* p) { n = p->GetActions()->GetCurrentIndex(); });
        return n;
    };
    const int keptPlace = place();

    ASSERT_TRUE(w.Begin(c.shape));
    EXPECT_TRUE(wait_until("Edit to name the shape in hand",
                           [&] { return undo->text() == "&Undo Selection" && redo->text() == "&Redo"; }))
        << undo->text().toStdString() << " / " << redo->text().toStdString();
    if (c.road == GiveUp::Escape)
        QTest::keyClick(w.canvas, Qt::Key_Escape);
    else
        w.Key(Qt::Key_Z);
    if (c.shape == InHand::EllipseDragged)
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(1000, 750));
    EXPECT_TRUE(wait_until("the kept selection back and no shape in hand",
                           [&] { return kept() && !w.Selection()->GetCurrentShape() && !w.OverlayShown(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_EQ(place(), keptPlace) << "the shape given up left a step or took one";
    w.Shot(QString("clipboard_shape_given_up_") + c.name);

    w.Key(Qt::Key_Z);
    EXPECT_TRUE(
        wait_until("the kept selection's step undone",
                   [&] { return !w.Selection()->HasSelection() && redo->text() == "&Redo Selection"; }))
        << undo->text().toStdString() << " / " << redo->text().toStdString();
    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(wait_until("the kept selection redone", kept));

    // A click of the rectangle tool away from it deselects, and Ctrl+Z brings the selection back.
    auto* rectangle = w.window.findChild<QAbstractButton*>("buttonSelection_rect");
    ASSERT_NE(rectangle, nullptr);
    QTest::mouseClick(rectangle, Qt::LeftButton);
    w.canvas->setFocus();
    QTest::mouseClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(1500, 300));
    EXPECT_TRUE(wait_until("the click's deselection", [&] {
        return !w.Selection()->HasSelection() && undo->text() == "&Undo Selection";
    }));
    w.Key(Qt::Key_Z);
    EXPECT_TRUE(wait_until("the selection back from the click", kept));

    // With the click's step to redo, the shape begun and given up again keeps that redo.
    ASSERT_TRUE(w.Begin(c.shape));
    if (c.road == GiveUp::Escape)
        QTest::keyClick(w.canvas, Qt::Key_Escape);
    else
        w.Key(Qt::Key_Z);
    if (c.shape == InHand::EllipseDragged)
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(1000, 750));
    EXPECT_TRUE(wait_until(
        "the kept selection and the click's redo",
        [&] { return kept() && !w.Selection()->GetCurrentShape() && redo->text() == "&Redo Selection"; }))
        << undo->text().toStdString() << " / " << redo->text().toStdString();
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowShapeGivenUp,
    ::testing::Values(GiveUpCase{"RectangleWaitingEscape", InHand::RectangleWaiting, GiveUp::Escape},
                      GiveUpCase{"RectangleWaitingCtrlZ", InHand::RectangleWaiting, GiveUp::CtrlZ},
                      GiveUpCase{"EllipseDuringItsDragEscape", InHand::EllipseDragged, GiveUp::Escape},
                      GiveUpCase{"EllipseDuringItsDragCtrlZ", InHand::EllipseDragged, GiveUp::CtrlZ},
                      GiveUpCase{"PolygonBeingDrawnEscape", InHand::PolygonDrawn, GiveUp::Escape},
                      GiveUpCase{"PolygonBeingDrawnCtrlZ", InHand::PolygonDrawn, GiveUp::CtrlZ},
                      GiveUpCase{"PolygonUnderVertexEditingEscape", InHand::PolygonEdited, GiveUp::Escape},
                      GiveUpCase{"PolygonUnderVertexEditingCtrlZ", InHand::PolygonEdited, GiveUp::CtrlZ}),
    [](const ::testing::TestParamInfo<GiveUpCase>& info) { return std::string(info.param.name); });

namespace {

// The painter thread held in a job of its own until released: what the window queues for it meanwhile
// waits, as it does behind a long pass on a slow machine.
class PainterHold {
public:
    explicit PainterHold(Painter* painter)
    {
        auto started = std::make_shared<std::atomic<bool>>(false);
        std::shared_future<void> gate = mRelease.get_future().share();
        {
            PainterMainLoopLock pause(painter);
            painter->ExecuteInPainterThread(
                [started, gate]() {
                    started->store(true);
                    gate.wait();
                },
                "");
        }
        held = wait_until([&]() { return started->load(); }, 60000);
    }
    ~PainterHold() { Release(); }
    void Release()
    {
        if (!mReleased) {
            mReleased = true;
            mRelease.set_value();
        }
    }
    bool held = false;

private:
    std::promise<void> mRelease;
    bool mReleased = false;
};

enum class ClearRoad { DelKey, LayerMenu, LayersPanelButton };

std::string clear_road_name(ClearRoad road)
{
    switch (road) {
    case ClearRoad::DelKey:
        return "DelKey";
    case ClearRoad::LayerMenu:
        return "LayerMenu";
    case ClearRoad::LayersPanelButton:
        return "LayersPanelButton";
    }
    return "";
}

class MainWindowClearAsAsked : public ::testing::TestWithParam<ClearRoad> {};

} // namespace

// A confirmed selection over the middle of a stroke, the clear asked by one of its roads, and a click on the
// canvas away from the selection before the painter gets to the clear (the click empties the selection):
// the clear takes the selection the user had when asking, so the stroke outside it stays.
TEST_P(MainWindowClearAsAsked, TheClearTakesTheSelectionOfTheMomentItWasAsked)
{
    ShapeWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(w.ActivateAndPaintStroke());
    ASSERT_TRUE(w.SelectMiddle());
    ASSERT_EQ(w.MaskAt(1000, 750), 255);
    {
        PainterHold hold(w.painter);
        ASSERT_TRUE(hold.held);
        switch (GetParam()) {
        case ClearRoad::DelKey:
            QTest::keyClick(w.canvas, Qt::Key_Delete);
            break;
        case ClearRoad::LayerMenu: {
            QAction* clear = main_window_test::menu_action(w.window, "menuLayers_clear_layer");
            ASSERT_NE(clear, nullptr);
            clear->trigger();
            break;
        }
        case ClearRoad::LayersPanelButton:
            QTest::mouseClick(w.window.GetLayersPanel()->findChild<QAbstractButton*>("buttonClean"),
                              Qt::LeftButton);
            w.canvas->setFocus();
            break;
        }
        // A click away from the selection, with the selection tool still chosen.
        QTest::mouseClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(400, 1250));
        QCoreApplication::processEvents();
        ASSERT_FALSE(w.Selection()->HasSelection()) << "the click did not empty the selection";
        ASSERT_FALSE(w.painter->HasSelectionMask());
    }
    ASSERT_TRUE(wait_until([&] { return w.PaintedInside() == 0; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_GT(w.PaintedOutside(), 10) << "paint outside the selection the user had stays";
    w.Shot(QString::fromStdString("clipboard_clear_as_asked_" + clear_road_name(GetParam())));
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
    // The clear is one step: Ctrl+Z gives the paint back.
    w.Key(Qt::Key_Z);
    EXPECT_TRUE(wait_until([&] { return w.PaintedInside() > 10; }));
}

INSTANTIATE_TEST_SUITE_P(Roads, MainWindowClearAsAsked,
                         ::testing::Values(ClearRoad::DelKey, ClearRoad::LayerMenu,
                                           ClearRoad::LayersPanelButton),
                         [](const ::testing::TestParamInfo<ClearRoad>& info) {
                             return clear_road_name(info.param);
                         });

namespace {

// Each shape the selection tool frames (a rectangle or an ellipse waiting in its overlay), and the key of
// each tool that takes over from it.
struct FramedCase {
    const char* name;
    const char* shapeButton;
    Qt::Key toolKey;
};

class MainWindowFramedShapeThenTool : public ::testing::TestWithParam<FramedCase> {};

} // namespace

// M, a shape dragged (its frame still showing), then a tool's key and a stroke across the canvas: the tool
// paints, inside the shape only, the shape having become the selection, and it is one undo step.
TEST_P(MainWindowFramedShapeThenTool, TheToolAfterAFramedShapePaintsInsideIt)
{
    const FramedCase c = GetParam();
    ShapeWindow w;
    ASSERT_TRUE(w.ready);
    // The tool keys reach the window as the application object hands them over in the program.
    main_window_test::KeyRouter router{w.window};
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.canvas->setFocus();
    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_TRUE(wait_until([&]() { return w.painter->GetToolManager()->mEnabled.load(); }));
    QTest::keyClick(w.canvas, Qt::Key_M);
    ASSERT_TRUE(wait_until([&] { return w.Tool() == ToolId::SELECTION && w.Selection()->IsInputEnabled(); }));
    QTest::mouseClick(w.window.findChild<QAbstractButton*>(c.shapeButton), Qt::LeftButton);
    w.canvas->setFocus();
    w.Drag(QPointF(800, 450), QPointF(1200, 1050), 8);
    ASSERT_TRUE(wait_until([&] { return w.ShapeOverlayShown(); }));
    w.Shot(QString("framed_%1_1_framed").arg(c.name));

    QTest::keyClick(w.canvas, c.toolKey);
    ASSERT_TRUE(wait_until([&] { return w.Tool() != ToolId::SELECTION; }));
    ASSERT_TRUE(wait_until([&]() { return w.painter->GetToolManager()->mEnabled.load(); }));
    EXPECT_TRUE(wait_until([&] { return !w.ShapeOverlayShown(); })) << "the frame left with the tool";
    EXPECT_TRUE(w.Selection()->HasSelection()) << "the shape became the selection";
    EXPECT_EQ(w.MaskAt(1000, 750), 255);
    EXPECT_EQ(w.MaskAt(400, 750), 0);
    int steps = 0;
    in_painter(w.window, [&](Painter* p) { steps = p->GetActions()->GetCurrentIndex(); });

    main_window_test::stroke(w.canvas, w.painter, 300, 750, 1700, 750);
    EXPECT_TRUE(wait_until([&] { return w.PaintedInside() > 10; })) << "the tool paints inside the shape";
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_EQ(w.PaintedOutside(), 0) << "and only there";
    int after = 0;
    in_painter(w.window, [&](Painter* p) { after = p->GetActions()->GetCurrentIndex(); });
    EXPECT_EQ(after, steps + 1) << "the stroke is an undo step";
    EXPECT_TRUE(w.window.windowTitle().contains("*")) << w.window.windowTitle().toStdString();
    w.Shot(QString("framed_%1_2_painted").arg(c.name));
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowFramedShapeThenTool,
    ::testing::Values(FramedCase{"RectangleThenLastBrush", "buttonSelection_rect", Qt::Key_B},
                      FramedCase{"EllipseThenLastBrush", "buttonSelection_ellipse", Qt::Key_B}),
    [](const ::testing::TestParamInfo<FramedCase>& info) { return std::string(info.param.name); });

// Add chosen on the panel, a rectangle dragged and left in its frame, a second rectangle dragged beside it
// and Return: the selection is both shapes, as it is when the first was confirmed with Return first.
TEST(MainWindowClipboard, AddWithTheFirstShapeStillFramedSelectsBoth)
{
    ShapeWindow w;
    ASSERT_TRUE(w.ready);
    main_window_test::KeyRouter router{w.window};
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.canvas->setFocus();
    QTest::keyClick(w.canvas, Qt::Key_M);
    ASSERT_TRUE(wait_until([&] { return w.Tool() == ToolId::SELECTION && w.Selection()->IsInputEnabled(); }));
    QTest::mouseClick(w.window.findChild<QAbstractButton*>("buttonSelection_rect"), Qt::LeftButton);
    auto* add = w.window.findChild<QAbstractButton*>("buttonSelection_add");
    ASSERT_NE(add, nullptr);
    // The tool's options show its Add button once the painter has taken the selection tool.
    ASSERT_TRUE(wait_until([&] { return add->isVisible() && add->isEnabled(); }));
    QTest::mouseClick(add, Qt::LeftButton);
    w.canvas->setFocus();
    w.Drag(QPointF(300, 300), QPointF(700, 700), 8);
    ASSERT_TRUE(wait_until([&] { return w.ShapeOverlayShown(); }));

    w.Drag(QPointF(1100, 800), QPointF(1500, 1200), 8);
    ASSERT_TRUE(wait_until([&] { return w.ShapeOverlayShown(); })) << "the second shape is framed";
    QTest::keyClick(w.canvas, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return !w.ShapeOverlayShown() && w.Selection()->HasSelection(); }));
    EXPECT_EQ(w.MaskAt(500, 500), 255) << "the first shape";
    EXPECT_EQ(w.MaskAt(1300, 1000), 255) << "the second shape";
    EXPECT_EQ(w.MaskAt(900, 750), 0) << "between them";
    w.Shot("clipboard_add_with_first_shape_framed");
}

namespace {

// A second shape begun outside the frame of the first, still open: the painter's way to go on.
struct NextShapeCase {
    const char* name;
    const char* shapeButton;
    // Held through the second shape's drag, pressed and let go as a painter does; Key_unknown for none.
    Qt::Key held;
    QRectF first;
    // The second shape's drag; a click where both ends are one point.
    QPointF from, to;
    // Whether Del clears the stroke's stretch within x 450..650, 780..920 and 1080..1250.
    bool cleared[3];
    // Held through the first shape's drag and let go while its frame is open; Key_unknown for none.
    Qt::Key firstHeld = Qt::Key_unknown;
};

} // namespace

class MainWindowNextShape : public ::testing::TestWithParam<NextShapeCase> {};

// A rectangle or ellipse dragged over a stroke and left in its frame, then a press outside the frame:
// the frame joins its shape as Return would, and the press begins the next shape there. A drag makes a
// new selection of it, or adds it with Shift held, or takes it away with Alt; a click only ends the
// frame. What Del then clears of the stroke shows the selection (the second drag was ignored: Del
// cleared nothing, the first shape's frame still open, or the first shape alone).
TEST_P(MainWindowNextShape, APressOutsideTheFrameJoinsTheShapeAndBeginsTheNext)
{
    const NextShapeCase c = GetParam();
    ShapeWindow w;
    ASSERT_TRUE(w.ready);
    main_window_test::KeyRouter router{w.window};
    ASSERT_TRUE(w.ActivateAndPaintStroke());
    // The simulation held still from here: what Del leaves stays as it was.
    ASSERT_TRUE(main_window_test::wait_passes(w.painter, 10));
    in_painter(w.window, [](Painter* p) {
        p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
        p->GetFluid()->GetParams().mPaused = true;
    });
    ASSERT_TRUE(main_window_test::wait_passes(w.painter, 3));
    QTest::keyClick(w.canvas, Qt::Key_M);
    ASSERT_TRUE(wait_until([&] { return w.Tool() == ToolId::SELECTION && w.Selection()->IsInputEnabled(); }));
    auto* shape = w.window.findChild<QAbstractButton*>(c.shapeButton);
    ASSERT_TRUE(shape);
    ASSERT_TRUE(wait_until("the selection tool's options", [&] { return shape->isVisible(); }));
    QTest::mouseClick(shape, Qt::LeftButton);
    w.canvas->setFocus();
    const auto modifiers_of = [](Qt::Key key) {
        return key == Qt::Key_Shift ? Qt::ShiftModifier
               : key == Qt::Key_Alt ? Qt::AltModifier
                                    : Qt::NoModifier;
    };
    if (c.firstHeld != Qt::Key_unknown) {
        QTest::keyPress(w.canvas, c.firstHeld, modifiers_of(c.firstHeld));
        w.CanvasWindow::Drag(c.first.topLeft(), c.first.bottomRight(), 8, modifiers_of(c.firstHeld));
    } else {
        w.Drag(c.first.topLeft(), c.first.bottomRight(), 8);
    }
    ASSERT_TRUE(wait_until("the first shape's frame", [&] { return w.ShapeOverlayShown(); }));
    if (c.firstHeld != Qt::Key_unknown)
        QTest::keyRelease(w.canvas, c.firstHeld, Qt::NoModifier);

    const Qt::KeyboardModifiers modifiers = modifiers_of(c.held);
    if (c.held != Qt::Key_unknown)
        QTest::keyPress(w.canvas, c.held, modifiers);
    w.CanvasWindow::Drag(c.from, c.to, c.from == c.to ? 0 : 8, modifiers);
    if (c.held != Qt::Key_unknown)
        QTest::keyRelease(w.canvas, c.held, Qt::NoModifier);
    if (c.from != c.to) {
        ASSERT_TRUE(wait_until("the second shape's frame", [&] {
            return w.ShapeOverlayShown() && w.canvas->GetTransformOverlay()->GetBehaviour() &&
                   w.canvas->GetTransformOverlay()->GetBehaviour()->GetBoundingBox().x0 >
                       c.first.left() + 100;
        }));
        QTest::keyClick(w.canvas, Qt::Key_Return);
    }
    ASSERT_TRUE(wait_until("the selection joined",
                           [&] { return !w.ShapeOverlayShown() && w.Selection()->HasSelection(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    w.Shot(QString("next_shape_%1_selected").arg(c.name));

    const int stretches[3][2] = {{450, 650}, {780, 920}, {1080, 1250}};
    int before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = w.Painted(stretches[i][0], stretches[i][1], 700, 800);
    w.Run(Command::Del);
    ASSERT_TRUE(wait_until("Del to clear", [&] {
        for (int i = 0; i < 3; ++i)
            if (c.cleared[i] && w.Painted(stretches[i][0], stretches[i][1], 700, 800) != 0)
                return false;
        return true;
    }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    w.Shot(QString("next_shape_%1_cleared").arg(c.name));
    for (int i = 0; i < 3; ++i) {
        const int after = w.Painted(stretches[i][0], stretches[i][1], 700, 800);
        ASSERT_GT(before[i], 10) << "the stroke crosses x " << stretches[i][0];
        // Del dries the layer first: a stretch it keeps may lose a grain at its faint edges.
        if (c.cleared[i])
            EXPECT_EQ(after, 0) << "Del left paint in x " << stretches[i][0] << ".." << stretches[i][1];
        else
            EXPECT_GE(after, before[i] - before[i] / 20)
                << "Del cleared paint in x " << stretches[i][0] << ".." << stretches[i][1] << ": " << after
                << " of " << before[i] << " sampled pixels left";
    }
}

INSTANTIATE_TEST_SUITE_P(Joins, MainWindowNextShape,
                         ::testing::Values(NextShapeCase{"RectangleThenANewOne",
                                                         "buttonSelection_rect",
                                                         Qt::Key_unknown,
                                                         QRectF(400, 600, 300, 300),
                                                         QPointF(1000, 600),
                                                         QPointF(1300, 900),
                                                         {false, false, true}},
                                           NextShapeCase{"EllipseThenANewOne",
                                                         "buttonSelection_ellipse",
                                                         Qt::Key_unknown,
                                                         QRectF(400, 600, 300, 300),
                                                         QPointF(1000, 600),
                                                         QPointF(1300, 900),
                                                         {false, false, true}},
                                           NextShapeCase{"RectangleThenAClick",
                                                         "buttonSelection_rect",
                                                         Qt::Key_unknown,
                                                         QRectF(400, 600, 300, 300),
                                                         QPointF(1150, 750),
                                                         QPointF(1150, 750),
                                                         {true, false, false}},
                                           NextShapeCase{"RectangleThenOneAddedWithShift",
                                                         "buttonSelection_rect",
                                                         Qt::Key_Shift,
                                                         QRectF(400, 600, 300, 300),
                                                         QPointF(1000, 600),
                                                         QPointF(1300, 900),
                                                         {true, false, true}},
                                           NextShapeCase{"RectangleThenOneTakenAwayWithAlt",
                                                         "buttonSelection_rect",
                                                         Qt::Key_Alt,
                                                         QRectF(400, 600, 900, 300),
                                                         QPointF(1500, 650),
                                                         QPointF(1050, 900),
                                                         {true, true, false}},
                                           // Shift's release while the added shape is framed must not
                                           // leave the next press's Alt choosing nothing.
                                           NextShapeCase{"OneAddedWithShiftThenOneTakenAwayWithAlt",
                                                         "buttonSelection_rect",
                                                         Qt::Key_Alt,
                                                         QRectF(400, 600, 900, 300),
                                                         QPointF(1500, 650),
                                                         QPointF(1050, 900),
                                                         {true, true, false},
                                                         Qt::Key_Shift}),
                         [](const ::testing::TestParamInfo<NextShapeCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// The Layers list's names, top to bottom.
QStringList layer_rows(Window& w)
{
    QStringList rows;
    auto* view = w.window.GetLayersPanel() ? w.window.GetLayersPanel()->findChild<LayersView*>() : nullptr;
    if (!view)
        return rows;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        rows << view->model()->index(row, 2).data(Qt::DisplayRole).toString();
    return rows;
}

// Sampled painted pixels of the named layer over the whole stroke; -1 when no pixel layer has the name.
int painted_on(Window& w, const QString& name)
{
    int count = -1;
    in_painter(w.window, [&](Painter* p) {
        LayerManager* layers = p->GetLayerManager();
        if (layers->GetCurrentLayer() && layers->GetCurrentLayer()->GetType() == LayerType::FLUID)
            p->DryFluidToActiveLayer(false);
        for (int i = 0; i < layers->GetLayerCount(); ++i) {
            auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i));
            if (!layer || QString::fromStdString(layer->GetName()) != name)
                continue;
            const Image* image = layer->GetImage();
            count = 0;
            for (int y = 700; y <= 800; y += 2)
                for (int x = 300; x <= 1700; x += 4)
                    count += image->GetPixels()[(std::size_t(y) * image->GetWidth() + x) * 4 + 3] > 0;
        }
    });
    return count;
}

struct QuickKeys {
    const char* name;
    bool selectAll;
    Qt::Key key;
};

// The keys as a user sends them at once, the painter still busy with earlier work: every key is handled by
// the window before the painter runs what the copy or cut asked of it. The paste still takes that copy.
void paste_right_after(const QuickKeys& c)
{
    SCOPED_TRACE(c.name);
    Window w;
    ASSERT_TRUE(w.ready);
    QApplication::clipboard()->clear();
    ASSERT_TRUE(w.ActivateAndPaintStroke());
    QString source;
    in_painter(w.window, [&](Painter* p) {
        source = QString::fromStdString(p->GetLayerManager()->GetCurrentLayer()->GetName());
    });
    const int painted = painted_on(w, source);
    ASSERT_GT(painted, 50);
    const QString pasted = source + " copy (1)";
    ASSERT_FALSE(layer_rows(w).contains(pasted));
    {
        main_window_test::PainterHold hold(w.painter);
        ASSERT_TRUE(hold.started);
        if (c.selectAll)
            QTest::keyClick(w.canvas, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.canvas, c.key, Qt::ControlModifier);
        QTest::keyClick(w.canvas, Qt::Key_V, Qt::ControlModifier);
    }
    // Once the painter has run the keys' work, and the window what came back, the paste is in the list.
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    ASSERT_TRUE(wait_until("the clipboard to hold the copy",
                           [] { return SelectionLayerFluidHelper::HasClipboardData(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    const QStringList rows = layer_rows(w);
    EXPECT_TRUE(rows.contains(pasted)) << rows.join(", ").toStdString();
    EXPECT_FALSE(rows.contains(source + " copy (2)")) << "one paste, one layer";
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
    w.Shot(QString("clipboard_quick_keys_%1").arg(c.name));
    // The pasted layer holds the whole stroke, in place; a cut took it off its layer. Wet paint goes on
    // spreading on the current layer: at least what was painted before the keys.
    EXPECT_GE(painted_on(w, pasted), painted * 9 / 10);
    if (c.key == Qt::Key_X)
        EXPECT_EQ(painted_on(w, source), 0);
    else
        EXPECT_GE(painted_on(w, source), painted * 9 / 10);
}

} // namespace

TEST(MainWindowClipboard, CtrlASelectAllCtrlCCtrlVAtOnceWhileThePainterIsBusyPastesTheCopy)
{
    paste_right_after({"select_all_copy", true, Qt::Key_C});
}

TEST(MainWindowClipboard, CtrlACtrlXCtrlVAtOnceWhileThePainterIsBusyPastesTheCut)
{
    paste_right_after({"select_all_cut", true, Qt::Key_X});
}

TEST(MainWindowClipboard, CtrlCCtrlVWithoutASelectionAtOnceWhileThePainterIsBusyPastesTheCopy)
{
    paste_right_after({"copy_without_selection", false, Qt::Key_C});
}

// A stroke and the keys right after it, all sent while the painter is busy: the copy waits for the stroke the
// user made first, as Undo and the layer commands do, and takes all of it.
TEST(MainWindowClipboard, AStrokeThenCtrlACtrlCCtrlVAtOnceWhileThePainterIsBusyPastesTheWholeStroke)
{
    Window w;
    ASSERT_TRUE(w.ready);
    QApplication::clipboard()->clear();
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.canvas->setFocus();
    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_TRUE(
        wait_until("the brush enabled", [&] { return w.painter->GetToolManager()->mEnabled.load(); }));
    QString source;
    in_painter(w.window, [&](Painter* p) {
        source = QString::fromStdString(p->GetLayerManager()->GetCurrentLayer()->GetName());
    });
    ASSERT_EQ(painted_on(w, source), 0);
    {
        main_window_test::PainterHold hold(w.painter);
        ASSERT_TRUE(hold.started);
        w.CanvasWindow::Drag(QPointF(300, 750), QPointF(1700, 750), 8);
        QTest::keyClick(w.canvas, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.canvas, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(w.canvas, Qt::Key_V, Qt::ControlModifier);
    }
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_TRUE(wait_until("the clipboard to hold the copy",
                           [] { return SelectionLayerFluidHelper::HasClipboardData(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    const QString pasted = source + " copy (1)";
    const QStringList rows = layer_rows(w);
    EXPECT_TRUE(rows.contains(pasted)) << rows.join(", ").toStdString();
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
    w.Shot("clipboard_stroke_then_quick_keys");
    // Both ends of the stroke came along: the copy did not run before the painter drew the drag.
    int left = 0, right = 0;
    in_painter(w.window, [&](Painter* p) {
        LayerManager* layers = p->GetLayerManager();
        for (int i = 0; i < layers->GetLayerCount(); ++i) {
            auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i));
            if (!layer || QString::fromStdString(layer->GetName()) != pasted)
                continue;
            const Image* image = layer->GetImage();
            for (int y = 700; y <= 800; y += 2)
                for (int x = 300; x <= 1700; x += 4)
                    if (image->GetPixels()[(std::size_t(y) * image->GetWidth() + x) * 4 + 3] > 0) {
                        left += x < 700;
                        right += x > 1300;
                    }
        }
    });
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
}
