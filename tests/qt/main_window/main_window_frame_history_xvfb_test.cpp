// Ctrl+Z and Ctrl+Shift+Z pressed while a transform frame is open, as a painter meets them: a stroke, a
// frame opened by the transform tool, a selection, a paste or File > Import, a drag inside it, then the
// keys. The frame is given up and the history is not stepped: the paint is where it was before the frame
// opened, after the undo and after the redo. Counted by the painted pixels of the layers the canvas shows.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_layer_fluid_helper.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_behaviour.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "support/message_recorder.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeySequence>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using main_window_test::in_painter;
using test_support::wait_until;

namespace {

struct FrameWindow : main_window_test::CanvasWindow {
    FrameWindow() : router(window) { Open(); }

    bool Activate()
    {
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window, 60000))
            return false;
        canvas->setFocus();
        return true;
    }
    // A key as the user types it on the canvas; the painter takes what it started before the next one.
    // The user's keys reach the window that is active. Without a window manager nothing gives the window
    // its activation back after a dialog (File > Import's) closed: Qt may still count it active from the
    // dialog's focus for a while, longer on a busy machine, and then not, and a key sent to an inactive
    // window reaches none of its shortcuts (Ctrl+Z was lost).
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (!window.isActiveWindow() && !Activate()) {
            ADD_FAILURE() << "the window did not become active for the key "
                          << QKeySequence(key | int(modifiers)).toString().toStdString();
            return;
        }
        QTest::keyClick(canvas, key, modifiers);
        for (int i = 0; i < 3; ++i) {
            in_painter(window, [](Painter*) {});
            main_window_test::wait_passes(painter, 1);
            QCoreApplication::processEvents();
        }
    }
    bool FrameOpen() { return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible(); }
    // The frame closed and the tools back: what the keys did is done. A failure names the wait.
    test_support::WaitResult Settled()
    {
        test_support::WaitResult closed = wait_until(
            "the frame to close and the tools to come back",
            [&] { return !FrameOpen() && painter->GetToolManager()->mEnabled.load(); }, 60000,
            [&] {
                return std::string(FrameOpen() ? "the frame open" : "the frame closed") +
                       (painter->GetToolManager()->mEnabled.load() ? ", the tools back"
                                                                   : ", the tools held off");
            });
        if (!closed)
            return closed;
        test_support::WaitResult caught_up = main_window_test::painter_caught_up(painter);
        if (!caught_up)
            return caught_up;
        return main_window_test::wait_passes(painter, 3);
    }
    // Canvas pixels (every second one each way) painted on a layer the canvas shows.
    int Painted()
    {
        int count = 0;
        in_painter(window, [&](Painter* p) {
            LayerManager* layers = p->GetLayerManager();
            if (layers->GetCurrentLayer() && layers->GetCurrentLayer()->GetType() == LayerType::FLUID)
                p->DryFluidToActiveLayer(false);
            std::vector<const Image*> shown;
            for (int i = 0; i < layers->GetLayerCount(); ++i)
                if (auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i)))
                    if (layer->IsVisible() && layer->mDoRender && layer->GetImage())
                        shown.push_back(layer->GetImage());
            if (shown.empty())
                return;
            const int W = shown.front()->GetWidth(), H = shown.front()->GetHeight();
            for (int y = 0; y < H; y += 2)
                for (int x = 0; x < W; x += 2)
                    for (const Image* image : shown)
                        if (image->GetPixels()[(std::size_t(y) * W + x) * 4 + 3] > 0) {
                            ++count;
                            break;
                        }
        });
        return count;
    }
    int LayerCount()
    {
        int n = 0;
        in_painter(window, [&](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    }
    // A watercolour stroke, left to settle, then the simulation held still so that what is counted stays.
    bool PaintStroke()
    {
        SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        if (!wait_until([&]() { return painter->GetToolManager()->mEnabled.load(); }))
            return false;
        main_window_test::stroke(canvas, painter, 500, 600, 1100, 600);
        if (!main_window_test::wait_passes(painter, 20))
            return false;
        in_painter(window, [](Painter* p) {
            p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
            p->GetFluid()->GetParams().mPaused = true;
        });
        return main_window_test::wait_passes(painter, 3) && Painted() > 100;
    }
    // M, a rectangle over the stroke's left part, Return.
    bool SelectLeftPart()
    {
        Key(Qt::Key_M);
        if (!wait_until([&] { return canvas->GetSelectionOverlay()->IsInputEnabled(); }))
            return false;
        Drag(QPointF(500, 550), QPointF(800, 650));
        if (!wait_until("the rectangle's frame", [&] { return FrameOpen(); }))
            return false;
        Key(Qt::Key_Return);
        return wait_until("the selection", [&] { return canvas->GetSelectionOverlay()->HasSelection(); });
    }
    bool OpenTransform()
    {
        Key(Qt::Key_T);
        return wait_until("the transform frame", [&] { return FrameOpen(); });
    }

    main_window_test::KeyRouter router;
    test_support::MessageRecorder messages;
};

// Each road readies what its frame opens on, then opens the frame over the stroke and drags inside it;
// false where a step did not come.
struct Road {
    const char* name;
    bool (*ready)(FrameWindow&, const QString& folder);
    bool (*open)(FrameWindow&, const QString& folder);
    // Edit's Undo entry before the frame opens, and while it is open (the step keeping it would make).
    const char* undoBefore;
    const char* undoInFrame;
};

bool nothing_to_ready(FrameWindow&, const QString&)
{
    return true;
}

bool select_left_part(FrameWindow& w, const QString&)
{
    return w.SelectLeftPart();
}

bool copy_and_paste_left_part(FrameWindow& w, const QString&)
{
    QApplication::clipboard()->clear();
    if (!w.SelectLeftPart())
        return false;
    w.Key(Qt::Key_C, Qt::ControlModifier);
    if (!wait_until("the copy on the clipboard",
                    [] { return SelectionLayerFluidHelper::HasClipboardData(); }))
        return false;
    const int layers = w.LayerCount();
    w.Key(Qt::Key_V, Qt::ControlModifier);
    return wait_until("the pasted layer", [&] { return w.LayerCount() == layers + 1; }) &&
           main_window_test::painter_caught_up(w.painter);
}

bool write_picture(FrameWindow&, const QString& folder)
{
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(QColor(20, 60, 200));
    return picture.save(folder + "/picture.png");
}

bool transform_whole_layer(FrameWindow& w, const QString&)
{
    if (!w.OpenTransform())
        return false;
    w.Drag(QPointF(800, 600), QPointF(800, 800));
    return true;
}

bool transform_left_part(FrameWindow& w, const QString&)
{
    if (!w.OpenTransform())
        return false;
    w.Drag(QPointF(650, 600), QPointF(650, 800));
    return true;
}

bool frame_a_rectangle(FrameWindow& w, const QString&)
{
    w.Key(Qt::Key_M);
    if (!wait_until([&] { return w.canvas->GetSelectionOverlay()->IsInputEnabled(); }))
        return false;
    w.Drag(QPointF(500, 550), QPointF(800, 650));
    if (!wait_until("the rectangle's frame", [&] { return w.FrameOpen(); }))
        return false;
    w.Drag(QPointF(650, 600), QPointF(650, 800));
    return true;
}

bool import_picture(FrameWindow& w, const QString& folder)
{
    QAction* import = main_window_test::menu_action(w.window, "menuFile_import");
    if (!import)
        return false;
    const std::unique_ptr<QTimer> dialog(
        main_window_test::answer_file_dialog("FileDialogImport", folder + "/picture.png"));
    // The dialog runs inside the command, answered there.
    import->trigger();
    if (!wait_until(
            "the picture's frame", [&] { return w.FrameOpen(); }, 60000))
        return false;
    w.Drag(QPointF(1000, 750), QPointF(1000, 950));
    return true;
}

class MainWindowFrameHistory : public ::testing::TestWithParam<Road> {};

} // namespace

// Ctrl+Z gives the frame up, and only that: every painted pixel is back, no layer came or went, and the
// stroke before the frame is still there. Ctrl+Shift+Z then finds nothing the frame left to redo: the paint
// stays as it is, never less.
TEST_P(MainWindowFrameHistory, TheKeysGiveTheFrameUpAndKeepThePaint)
{
    const Road road = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FrameWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(w.Activate());
    ASSERT_TRUE(w.PaintStroke());
    ASSERT_TRUE(road.ready(w, folder.path()));
    const int layers = w.LayerCount();
    const int before = w.Painted();
    w.Shot(QString("frame_history_%1_0_before").arg(road.name));
    QAction* undo = main_window_test::menu_action(w.window, "menuEdit_undo");
    QAction* redo = main_window_test::menu_action(w.window, "menuEdit_redo");
    auto* undoArrow = w.window.findChild<QPushButton*>("buttonUndo");
    auto* redoArrow = w.window.findChild<QPushButton*>("buttonRedo");
    ASSERT_TRUE(undo && redo && undoArrow && redoArrow);
    // What Edit and the arrows' tips say: the step each key takes.
    const auto names = [&](const char* wantUndo, bool redoLit) {
        const QString tip = QString::fromLatin1(wantUndo).remove(QLatin1Char('&'));
        return wait_until(
            wantUndo,
            [&] {
                return undo->text() == QLatin1String(wantUndo) && undoArrow->toolTip() == tip &&
                       undoArrow->isEnabled() && redo->text() == QLatin1String("&Redo") &&
                       redoArrow->isEnabled() == redoLit;
            },
            60000,
            [&] {
                return undo->text().toStdString() + " (tip " + undoArrow->toolTip().toStdString() + ") / " +
                       redo->text().toStdString() + (redoArrow->isEnabled() ? " lit" : " unlit");
            });
    };
    ASSERT_TRUE(names(road.undoBefore, false));

    ASSERT_TRUE(road.open(w, folder.path()));
    ASSERT_TRUE(w.FrameOpen());
    int steps = 0;
    in_painter(w.window, [&](Painter* p) { steps = p->GetActions()->GetCurrentIndex(); });
    w.Shot(QString("frame_history_%1_1_dragged").arg(road.name));
    // With the frame open Ctrl+Z gives up the frame's change, not the step before it.
    EXPECT_TRUE(names(road.undoInFrame, true));

    w.Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(w.Settled());
    w.Shot(QString("frame_history_%1_2_undone").arg(road.name));
    EXPECT_TRUE(names(road.undoBefore, false));
    const int undone = w.Painted();
    int stepsUndone = 0;
    in_painter(w.window, [&](Painter* p) { stepsUndone = p->GetActions()->GetCurrentIndex(); });
    // A paste made before the frame opened is no part of it: its layer stays.
    EXPECT_EQ(w.LayerCount(), layers) << "no layer came or went";
    EXPECT_LE(stepsUndone, steps) << "no step was added";
    EXPECT_GE(stepsUndone, steps - 1) << "no step before the frame's was undone";
    // A watercolour layer's paint given back by its undo step may render a shade more at its faint edges;
    // none is lost.
    EXPECT_GE(undone, before) << "painted pixels before the frame " << before << ", after Ctrl+Z " << undone;
    EXPECT_LE(undone, before + before / 100)
        << "painted pixels before the frame " << before << ", after Ctrl+Z " << undone;

    w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(w.Settled());
    w.Shot(QString("frame_history_%1_3_redone").arg(road.name));
    const int redone = w.Painted();
    EXPECT_GE(redone, undone) << "the redo brought back less paint than the undo left: " << redone << " of "
                              << undone;
    EXPECT_EQ(redone, undone) << "painted pixels after Ctrl+Z " << undone << ", after Ctrl+Shift+Z "
                              << redone;
    EXPECT_EQ(w.LayerCount(), layers);
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, MainWindowFrameHistory,
    ::testing::Values(
        Road{"WholeLayer", nothing_to_ready, transform_whole_layer, "&Undo Stroke", "&Undo Transform"},
        Road{"SelectedPart", select_left_part, transform_left_part, "&Undo Selection", "&Undo Transform"},
        Road{"PastedPiece", copy_and_paste_left_part, transform_left_part, "&Undo Paste", "&Undo Transform"},
        Road{"ImportedPicture", write_picture, import_picture, "&Undo Stroke", "&Undo Import"},
        Road{"SelectionRectangle", nothing_to_ready, frame_a_rectangle, "&Undo Stroke", "&Undo Selection"}),
    [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

namespace {

// The frame's four corners on the canvas widget, where its corner handles sit.
std::vector<QPointF> frame_corners(FrameWindow& w)
{
    std::vector<QPointF> corners;
    TransformOverlayInterface* overlay = w.canvas->GetTransformOverlay();
    if (!overlay || !overlay->GetBehaviour())
        return corners;
    const BoundingBox<int> box = overlay->GetBehaviour()->GetBoundingBox();
    const AffineTransformMapper content = mapper_of(overlay->GetTransform());
    const AffineTransformMapper view = w.painter->GetViewport()->GetMapper();
    for (const QPointF& p : {QPointF(box.x0, box.y0), QPointF(box.x1 + 1.0, box.y0),
                             QPointF(box.x0, box.y1 + 1.0), QPointF(box.x1 + 1.0, box.y1 + 1.0)}) {
        double cx = 0.0, cy = 0.0, vx = 0.0, vy = 0.0;
        content.forward.Map(p.x(), p.y(), &cx, &cy);
        view.forward.Map(cx, cy, &vx, &vy);
        corners.emplace_back(vx, vy);
    }
    return corners;
}

std::string describe_corners(const std::vector<QPointF>& corners, const QWidget* canvas)
{
    std::string text = "corners";
    for (const QPointF& c : corners)
        text += " (" + std::to_string(int(c.x())) + ", " + std::to_string(int(c.y())) + ")";
    return text + " on a canvas widget of " + std::to_string(canvas->width()) + " x " +
           std::to_string(canvas->height());
}

bool new_artwork(FrameWindow& w, int width, int height)
{
    const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&w.window));
    w.window.SetupNewArtwork(float(width), float(height), 72, 0, 0);
    const QString size = QString("%1 x %2").arg(width).arg(height);
    return wait_until("the new artwork's title", [&] { return w.window.windowTitle().contains(size); }) &&
           main_window_test::ready_to_paint(w.window, width, height) && w.Activate();
}

} // namespace

// A piece copied from a 1725 x 1192 artwork and pasted into an 800 x 600 one opens its frame at its own size,
// centred on the canvas, and the view goes out to it: every corner handle lies on the canvas widget, where
// the mouse reaches it.
TEST(MainWindowFramePlacement, APieceFromALargerArtworkShowsItsWholeFrame)
{
    FrameWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(w.Activate());
    ASSERT_TRUE(new_artwork(w, 1725, 1192));
    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_TRUE(wait_until([&]() { return w.painter->GetToolManager()->mEnabled.load(); }));
    main_window_test::stroke(w.canvas, w.painter, 40, 40, 1690, 1150);
    main_window_test::stroke(w.canvas, w.painter, 1690, 40, 40, 1150);
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    QApplication::clipboard()->clear();
    w.Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the copy on the clipboard",
                           [] { return SelectionLayerFluidHelper::HasClipboardData(); }));

    ASSERT_TRUE(new_artwork(w, 800, 600));
    const int layers = w.LayerCount();
    w.Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the pasted piece's frame", [&] { return w.FrameOpen(); }));
    TransformOverlayInterface* overlay = w.canvas->GetTransformOverlay();
    EXPECT_EQ(overlay->GetTransform().GetScaleX(), 1.0) << "the piece keeps its size";
    EXPECT_EQ(overlay->GetTransform().GetScaleY(), 1.0);
    const BoundingBox<int> box = overlay->GetBehaviour()->GetBoundingBox();
    EXPECT_GT(box.Width(), 1500) << "the piece is wider than the artwork";
    const QRectF shown(0, 0, w.canvas->width(), w.canvas->height());
    std::vector<QPointF> corners;
    EXPECT_TRUE(wait_until(
        "every corner handle of the frame on the canvas widget",
        [&] {
            corners = frame_corners(w);
            return corners.size() == 4 && std::all_of(corners.begin(), corners.end(),
                                                      [&](const QPointF& c) { return shown.contains(c); });
        },
        60000, [&] { return describe_corners(corners, w.canvas); }));
    w.Shot("frame_placement_pasted_piece");

    // The handle is where the mouse takes it: a corner dragged inwards scales the piece.
    ASSERT_EQ(corners.size(), 4u);
    const QPoint corner = w.canvas->mapTo(&w.window, corners[3].toPoint() - QPoint(2, 2));
    QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, corner);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(w.Handle(), corner - QPoint(10 * i, 7 * i));
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, corner - QPoint(80, 56));
    EXPECT_TRUE(wait_until("the piece scaled by its corner handle",
                           [&] { return w.FrameOpen() && overlay->GetTransform().GetScaleX() < 0.95; }));
    w.Key(Qt::Key_Return);
    EXPECT_TRUE(
        wait_until("the piece placed", [&] { return !w.FrameOpen() && w.LayerCount() == layers + 1; }));
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

namespace {

// Every layer's pixels, bottom to top, with the engine's state stored into the current one first.
std::vector<std::vector<unsigned char>> layer_pixels(FrameWindow& w)
{
    std::vector<std::vector<unsigned char>> result;
    in_painter(w.window, [&](Painter* p) {
        LayerManager* layers = p->GetLayerManager();
        if (layers->GetCurrentLayer() && layers->GetCurrentLayer()->GetType() == LayerType::FLUID)
            p->DryFluidToActiveLayer(false);
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            if (auto* layer = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i))) {
                const Image* image = layer->GetImage();
                result.emplace_back(image->GetPixels(), image->GetPixels() + image->GetByteCount());
            }
    });
    return result;
}

// Where two sets of layers differ, for the failure message.
std::string pixel_differences(const std::vector<std::vector<unsigned char>>& a,
                              const std::vector<std::vector<unsigned char>>& b, int width)
{
    std::string text = std::to_string(a.size()) + " layers against " + std::to_string(b.size()) + ";";
    for (std::size_t l = 0; l < a.size() && l < b.size(); ++l) {
        if (a[l].size() != b[l].size()) {
            text += " layer " + std::to_string(l) + " changed its size;";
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
            text += " layer " + std::to_string(l) + ": " + std::to_string(count) +
                    " bytes differ, by up to " + std::to_string(largest) + ", the first at (" +
                    std::to_string(first / 4 % std::size_t(width)) + ", " +
                    std::to_string(first / 4 / std::size_t(width)) + ");";
    }
    return text;
}

int history_index(FrameWindow& w)
{
    int index = 0;
    in_painter(w.window, [&](Painter* p) { index = p->GetActions()->GetCurrentIndex(); });
    return index;
}

} // namespace

// Two wet strokes, a rectangle over their middle and an ellipse added to it, Return, Del, Ctrl+Z: the undo
// gives back exactly what was there, inside the selection and outside it. (The clear dries the paint first;
// its undo gave back the dried paint, not the wet paint the user had.)
TEST(MainWindowFrameHistoryExact, DelThenCtrlZGivesBackEveryPixel)
{
    FrameWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(w.Activate());
    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_TRUE(wait_until([&]() { return w.painter->GetToolManager()->mEnabled.load(); }));
    main_window_test::stroke(w.canvas, w.painter, 300, 600, 1700, 600);
    main_window_test::stroke(w.canvas, w.painter, 300, 900, 1700, 900);
    ASSERT_TRUE(main_window_test::wait_passes(w.painter, 10));

    w.Key(Qt::Key_M);
    ASSERT_TRUE(wait_until([&] { return w.canvas->GetSelectionOverlay()->IsInputEnabled(); }));
    auto* rectangle = w.window.findChild<QAbstractButton*>("buttonSelection_rect");
    auto* ellipse = w.window.findChild<QAbstractButton*>("buttonSelection_ellipse");
    auto* add = w.window.findChild<QAbstractButton*>("buttonSelection_add");
    ASSERT_TRUE(rectangle && ellipse && add);
    ASSERT_TRUE(wait_until([&] { return rectangle->isVisible() && add->isVisible() && add->isEnabled(); }));
    QTest::mouseClick(rectangle, Qt::LeftButton);
    w.canvas->setFocus();
    w.Drag(QPointF(800, 500), QPointF(1000, 1000));
    ASSERT_TRUE(wait_until("the rectangle's frame", [&] { return w.FrameOpen(); }));
    w.Key(Qt::Key_Return);
    ASSERT_TRUE(
        wait_until([&] { return !w.FrameOpen() && w.canvas->GetSelectionOverlay()->HasSelection(); }));
    QTest::mouseClick(ellipse, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    w.canvas->setFocus();
    w.Drag(QPointF(900, 500), QPointF(1250, 1000));
    ASSERT_TRUE(wait_until("the ellipse's frame", [&] { return w.FrameOpen(); }));
    w.Key(Qt::Key_Return);
    ASSERT_TRUE(wait_until("the ellipse joined", [&] { return !w.FrameOpen(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    // The paint still wet, held still from here: what is compared stays where it was put.
    in_painter(w.window, [](Painter* p) {
        p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
        p->GetFluid()->GetParams().mPaused = true;
    });
    ASSERT_TRUE(main_window_test::wait_passes(w.painter, 3));
    w.Shot("frame_history_exact_1_selected");

    const auto before = layer_pixels(w);
    const int steps = history_index(w);
    w.Key(Qt::Key_Delete);
    ASSERT_TRUE(wait_until("the clear's step", [&] { return history_index(w) == steps + 1; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    w.Shot("frame_history_exact_2_cleared");
    EXPECT_FALSE(layer_pixels(w) == before) << "Del cleared nothing";

    w.Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the clear undone", [&] { return history_index(w) == steps; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    w.Shot("frame_history_exact_3_undone");
    const auto undone = layer_pixels(w);
    int width = 0;
    in_painter(w.window, [&](Painter* p) { width = p->GetCanvas()->GetWidth(); });
    EXPECT_TRUE(undone == before) << "Ctrl+Z gave back another layer: "
                                  << pixel_differences(before, undone, width);
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

// A layer moved with Ctrl+T and kept with Return is a step the Edit menu names "Transform" on both sides,
// on a watercolour layer and on a bitmap one (Layer > Convert to Bitmap), as on a vector layer; the picture
// follows Ctrl+Z and Ctrl+Shift+Z.
TEST(MainWindowFrameHistoryNames, AKeptLayerTransformIsNamedTransform)
{
    for (const bool bitmap : {false, true}) {
        SCOPED_TRACE(bitmap ? "a bitmap layer" : "a watercolour layer");
        FrameWindow w;
        ASSERT_TRUE(w.ready);
        ASSERT_TRUE(w.Activate());
        if (bitmap) {
            // A plain bitmap layer comes from a vector layer: a stroke on it, then Layer > Convert to Bitmap.
            const int layers = w.LayerCount();
            auto* add = w.window.findChild<QAbstractButton*>("buttonNewEditable");
            ASSERT_NE(add, nullptr);
            QTest::mouseClick(add, Qt::LeftButton);
            ASSERT_TRUE(wait_until("the vector layer", [&] { return w.LayerCount() == layers + 1; }));
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
            w.Drag(QPointF(500, 600), QPointF(1100, 650));
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
            main_window_test::menu_action(w.window, "menuLayers_convert_to_bitmap")->trigger();
            ASSERT_TRUE(wait_until("the bitmap layer", [&] {
                LayerType::Enum type = LayerType::FLUID;
                in_painter(w.window,
                           [&](Painter* p) { type = p->GetLayerManager()->GetCurrentLayer()->GetType(); });
                return type == LayerType::BITMAP;
            }));
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
            ASSERT_TRUE(w.Activate());
            ASSERT_GT(w.Painted(), 100) << "the vector stroke painted nothing";
        } else {
            ASSERT_TRUE(w.PaintStroke());
        }
        QAction* undo = main_window_test::menu_action(w.window, "menuEdit_undo");
        QAction* redo = main_window_test::menu_action(w.window, "menuEdit_redo");
        ASSERT_TRUE(undo && redo);
        const int before = w.Painted();
        ASSERT_TRUE(transform_whole_layer(w, QString()));
        w.Key(Qt::Key_Return);
        ASSERT_TRUE(w.Settled());
        ASSERT_TRUE(wait_until("Edit to name the transform", [&] {
            return undo->text() == "&Undo Transform";
        })) << undo->text().toStdString();
        const int moved = w.Painted();
        w.Shot(QString("frame_history_named_%1_moved").arg(bitmap ? "bitmap" : "watercolour"));
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(w.Settled());
        ASSERT_TRUE(wait_until("Edit to name the transform's redo", [&] {
            return redo->text() == "&Redo Transform";
        })) << redo->text().toStdString();
        // The stroke moved partly off its place and back: its painted pixels come back as they were.
        EXPECT_NEAR(w.Painted(), before, before / 100);
        // A frame opened again: Ctrl+Z would give it up, and Ctrl+Shift+Z too, not redo the transform.
        ASSERT_TRUE(transform_whole_layer(w, QString()));
        EXPECT_TRUE(wait_until("Edit to name the open frame",
                               [&] { return undo->text() == "&Undo Transform" && redo->text() == "&Redo"; }))
            << undo->text().toStdString() << " / " << redo->text().toStdString();
        w.Shot(QString("frame_history_named_%1_frame_open").arg(bitmap ? "bitmap" : "watercolour"));
        w.Key(Qt::Key_Escape);
        ASSERT_TRUE(w.Settled());
        // The step under the transform: the stroke, or the layer's conversion to a bitmap.
        const QString below = bitmap ? "&Undo Convert Layer" : "&Undo Stroke";
        ASSERT_TRUE(wait_until("Edit to name the steps around the frame again",
                               [&] { return undo->text() == below && redo->text() == "&Redo Transform"; }))
            << undo->text().toStdString() << " / " << redo->text().toStdString();
        w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(w.Settled());
        EXPECT_TRUE(wait_until("Edit to name the transform again", [&] {
            return undo->text() == "&Undo Transform";
        })) << undo->text().toStdString();
        EXPECT_NEAR(w.Painted(), moved, moved / 100);
        EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
    }
}

// Ctrl+X of a selected part is a step Edit names "Cut", and a selected part moved with Ctrl+T and kept is
// named "Transform" (its cut is the move's first part), on a watercolour layer and on a bitmap one.
TEST(MainWindowFrameHistoryNames, ACutAndAKeptPartMoveAreNamedByWhatTheyDid)
{
    for (const bool bitmap : {false, true}) {
        SCOPED_TRACE(bitmap ? "a bitmap layer" : "a watercolour layer");
        FrameWindow w;
        ASSERT_TRUE(w.ready);
        ASSERT_TRUE(w.Activate());
        if (bitmap) {
            const int layers = w.LayerCount();
            auto* add = w.window.findChild<QAbstractButton*>("buttonNewEditable");
            ASSERT_NE(add, nullptr);
            QTest::mouseClick(add, Qt::LeftButton);
            ASSERT_TRUE(wait_until("the vector layer", [&] { return w.LayerCount() == layers + 1; }));
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
            w.Drag(QPointF(500, 600), QPointF(1100, 650));
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
            main_window_test::menu_action(w.window, "menuLayers_convert_to_bitmap")->trigger();
            ASSERT_TRUE(wait_until("the bitmap layer", [&] {
                LayerType::Enum type = LayerType::FLUID;
                in_painter(w.window,
                           [&](Painter* p) { type = p->GetLayerManager()->GetCurrentLayer()->GetType(); });
                return type == LayerType::BITMAP;
            }));
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
            ASSERT_TRUE(w.Activate());
        } else {
            ASSERT_TRUE(w.PaintStroke());
        }
        QAction* undo = main_window_test::menu_action(w.window, "menuEdit_undo");
        QAction* redo = main_window_test::menu_action(w.window, "menuEdit_redo");
        ASSERT_TRUE(undo && redo);
        const auto named = [&](const char* what, const char* wantUndo, const char* wantRedo) {
            return wait_until(
                what,
                [&] {
                    return undo->text() == QLatin1String(wantUndo) && redo->text() == QLatin1String(wantRedo);
                },
                60000, [&] { return undo->text().toStdString() + " / " + redo->text().toStdString(); });
        };
        const int before = w.Painted();
        ASSERT_TRUE(w.SelectLeftPart());
        w.Key(Qt::Key_X, Qt::ControlModifier);
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        EXPECT_TRUE(named("Edit to name the cut", "&Undo Cut", "&Redo"));
        EXPECT_LT(w.Painted(), before) << "the cut took nothing away";
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        EXPECT_TRUE(named("Edit to offer the cut's redo", "&Undo Selection", "&Redo Cut"));
        EXPECT_NEAR(w.Painted(), before, before / 100);

        // The selected part moved down and kept with Return.
        ASSERT_TRUE(transform_left_part(w, QString()));
        w.Key(Qt::Key_Return);
        ASSERT_TRUE(w.Settled());
        EXPECT_TRUE(named("Edit to name the part's move", "&Undo Transform", "&Redo"));
        w.Shot(QString("frame_history_named_%1_part_moved").arg(bitmap ? "bitmap" : "watercolour"));
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(w.Settled());
        EXPECT_TRUE(named("Edit to offer the move's redo", "&Undo Selection", "&Redo Transform"));
        EXPECT_NEAR(w.Painted(), before, before / 100);
        EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
    }
}

// A selected part lifted into its frame records its cut at once; given up (Esc, Ctrl+Z), the move leaves the
// history as it was: the stroke undone before it can still be redone.
TEST(MainWindowFrameHistoryNames, AGivenUpPartMoveKeepsTheRedoWaiting)
{
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Esc" : "Ctrl+Z");
        FrameWindow w;
        ASSERT_TRUE(w.ready);
        ASSERT_TRUE(w.Activate());
        ASSERT_TRUE(w.PaintStroke());
        ASSERT_TRUE(w.SelectLeftPart());
        QAction* undo = main_window_test::menu_action(w.window, "menuEdit_undo");
        QAction* redo = main_window_test::menu_action(w.window, "menuEdit_redo");
        ASSERT_TRUE(undo && redo);
        // A second stroke inside the selection, undone: its redo waits.
        w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        ASSERT_TRUE(wait_until([&]() { return w.painter->GetToolManager()->mEnabled.load(); }));
        main_window_test::stroke(w.canvas, w.painter, 520, 580, 780, 620);
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until("the second stroke's step", [&] { return undo->text() == "&Undo Stroke"; }));
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(wait_until("the second stroke's redo", [&] { return redo->text() == "&Redo Stroke"; }));
        const int undone = w.Painted();

        ASSERT_TRUE(transform_left_part(w, QString()));
        ASSERT_TRUE(w.FrameOpen());
        if (byEscape)
            w.Key(Qt::Key_Escape);
        else
            w.Key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(w.Settled());
        EXPECT_TRUE(
            wait_until("Edit to offer the stroke's redo again",
                       [&] { return undo->text() == "&Undo Selection" && redo->text() == "&Redo Stroke"; }))
            << undo->text().toStdString() << " / " << redo->text().toStdString();
        EXPECT_NEAR(w.Painted(), undone, undone / 100) << "the part is back where it was";
        w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(wait_until("the stroke redone",
                               [&] { return undo->text() == "&Undo Stroke" && redo->text() == "&Redo"; }))
            << undo->text().toStdString() << " / " << redo->text().toStdString();
        EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
    }
}

// A selection undone, then a rectangle begun with no selection and given up with Esc: the frame changed
// nothing, so the history is as it was and Ctrl+Shift+Z brings the undone selection back.
TEST(MainWindowFrameHistoryNames, ARectangleGivenUpKeepsTheSelectionToRedo)
{
    FrameWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(w.Activate());
    ASSERT_TRUE(w.PaintStroke());
    QAction* undo = main_window_test::menu_action(w.window, "menuEdit_undo");
    QAction* redo = main_window_test::menu_action(w.window, "menuEdit_redo");
    ASSERT_TRUE(undo && redo);
    ASSERT_TRUE(w.SelectLeftPart());
    ASSERT_TRUE(wait_until("the selection's step", [&] { return undo->text() == "&Undo Selection"; }));
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the selection undone",
                           [&] {
                               return redo->text() == "&Redo Selection" &&
                                      !w.canvas->GetSelectionOverlay()->HasSelection();
                           }))
        << undo->text().toStdString() << " / " << redo->text().toStdString();
    w.Drag(QPointF(900, 450), QPointF(1200, 700));
    ASSERT_TRUE(wait_until("the new rectangle's frame", [&] { return w.FrameOpen(); }));
    w.Key(Qt::Key_Escape);
    ASSERT_TRUE(wait_until("the frame given up", [&] { return !w.FrameOpen(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_TRUE(
        wait_until("Edit to offer the selection's redo", [&] { return redo->text() == "&Redo Selection"; }))
        << undo->text().toStdString() << " / " << redo->text().toStdString();
    w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(
        wait_until("the selection back", [&] { return w.canvas->GetSelectionOverlay()->HasSelection(); }));
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}
