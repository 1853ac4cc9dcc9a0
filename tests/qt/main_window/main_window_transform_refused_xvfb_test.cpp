// The transform tool chosen with Ctrl+T on a layer it may not move: the user is told why, no transform
// opens, and the tool chosen before comes back.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/color_a.h"
#include "model/brushes/tool_manager.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/layer_behaviour.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

using main_window_test::in_painter;
using main_window_test::wait_passes;
using test_support::wait_until;

// Drives a real window by keyboard and checks that a refused Ctrl+T leaves nothing behind but its
// message. The two tests refuse it differently: one through the layer's lock and visibility, the
// other through a copy hook that throws. Both settle the earlier tool and the canvas focus first,
// then record messages, press the key, and look at the tool and the overlay twice, the second time
// after more painter passes. Layer state is read and written inside in_painter, while the key
// presses and widget checks stay in the test body.
TEST(MainWindowTransformRefused, TheTransformToolOnALockedOrHiddenLayerGivesTheEarlierToolBack)
{
    const struct {
        const char* name;
        bool locked;
        bool visible;
    } cases[] = {{"locked", true, true}, {"hidden", false, false}, {"locked and hidden", true, false}};
    // Each case builds its own window, so no layer, tool or message carries over from the one
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main_window_test::CanvasWindow w;
        main_window_test::KeyRouter router{w.window};
        w.Open();
        ASSERT_TRUE(w.ready);
        LayersModel* model = w.window.GetLayersModel();
        int id = -1;
        std::vector<unsigned char> before;
        in_painter(w.window, [&](Painter* p) {
            LayerBitmap* layer = model->CreateNewLayer(LayerType::BITMAP, 0, false);
            ASSERT_NE(layer, nullptr);
            // The filled box gives the layer content that a move would shift; on a blank layer the
            // byte comparison at the end could pass even after a transform.
            layer->GetImage()->FillBox(BoundingBox<int>(300, 300, 900, 700), ColorAPremul(40, 80, 200, 255));
            layer->SetLocked(c.locked);
            layer->SetVisible(c.visible);
            p->GetLayerManager()->RedrawCurrentLayer();
            id = layer->GetId();
            const Image* image = layer->GetImage();
            // The bytes are copied out, because a kept pointer would compare the image with itself
            // later.
            before.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        });
        w.SelectTool(ToolId::AQUARELLE_ERASER);
        ToolManager* tools = w.painter->GetToolManager();
        // The eraser must be in place before the key is pressed, or another tool could count as
        // the earlier one.
        ASSERT_TRUE(wait_until([&] { return tools->mSelectedToolId == ToolId::AQUARELLE_ERASER; }));
        ASSERT_TRUE(wait_passes(w.painter, 2));
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
        w.window.FocusCanvas();
        ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.canvas; }));

        test_support::MessageRecorder messages;
        QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&] { return !messages.messages.isEmpty(); })) << "nothing was said";
        // The whole list is compared, so a second message fails too. The helper's second argument
        // is the negated visibility: the "hidden" case passes false, true, true.
        EXPECT_EQ(messages.messages,
                  QStringList({main_window_test::closed_layer_words(c.locked, !c.visible, true)}));
        // This wait can succeed at once, since the eraser was already selected before the key. The
        // check after three more passes and the pending events catches a switch that comes late.
        EXPECT_TRUE(wait_until([&] { return tools->mSelectedToolId == ToolId::AQUARELLE_ERASER; }))
            << "the tool is " << tools->mSelectedToolId;
        ASSERT_TRUE(wait_passes(w.painter, 3));
        QCoreApplication::processEvents();
        EXPECT_EQ(tools->mSelectedToolId, ToolId::AQUARELLE_ERASER);
        EXPECT_EQ(w.canvas->GetTransformOverlay(), nullptr) << "a transform opened";

        in_painter(w.window, [&](Painter* p) {
            Layer* layer = p->GetLayerManager()->GetLayerById(id);
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->IsLocked(), c.locked);
            EXPECT_EQ(layer->IsVisible(), c.visible);
            const Image* image = static_cast<LayerBitmap*>(layer)->GetImage();
            const std::vector<unsigned char> after(image->GetPixels(),
                                                   image->GetPixels() + image->GetByteCount());
            // Compared inside EXPECT_TRUE so that a failure prints this message and not the pixel
            // bytes.
            EXPECT_TRUE(after == before) << "the layer changed";
        });
        EXPECT_EQ(w.canvas->GetTransformOverlay(), nullptr);
        w.Shot(QString("transform_refused_") + (c.locked ? "locked" : "") + (c.visible ? "" : "hidden"));
    }
}

// Short of memory for the copy of the layer's pixels the transform would show, Ctrl+T says so and gives
// the tool chosen before back, so that the next drag paints as that tool does; once memory is there again
// Ctrl+T opens the transform. The failure is a std::bad_alloc thrown where the copy is made.
TEST(MainWindowTransformRefused, ShortOfMemoryTheTransformToolSaysSoAndGivesTheEarlierToolBack)
{
    main_window_test::CanvasWindow w;
    main_window_test::KeyRouter router{w.window};
    w.Open();
    ASSERT_TRUE(w.ready);
    ToolManager* tools = w.painter->GetToolManager();
    const ToolId::Enum before = tools->mSelectedToolId;
    // If the transform tool were the starting tool, its return could not be told from a refusal
    // that failed.
    ASSERT_NE(before, ToolId::TRANSFORM);
    ASSERT_TRUE(wait_passes(w.painter, 2));
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.window.FocusCanvas();
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.canvas; }));

    // Atomic, so the count can be read here whichever thread runs the hook.
    std::atomic<int> copies{0};
    LayerBehaviour::SetCopyHookForTest([&copies] {
        ++copies;
        throw std::bad_alloc();
    });
    test_support::MessageRecorder messages;
    QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
    // The result is kept rather than asserted at once: the hook is set on the class and refers to
    // the local counter, so it has to be cleared before a failed ASSERT can leave the test.
    const bool told = wait_until([&] { return !messages.messages.isEmpty(); });
    LayerBehaviour::SetCopyHookForTest({});
    ASSERT_TRUE(told) << "nothing was said; copies tried " << copies.load();
    EXPECT_EQ(messages.messages, QStringList({"Unable to move the layer.\n\nError: Not enough memory"}));
    EXPECT_TRUE(wait_until([&] { return tools->mSelectedToolId == before; }))
        << "the tool is " << tools->mSelectedToolId;
    ASSERT_TRUE(wait_passes(w.painter, 3));
    QCoreApplication::processEvents();
    EXPECT_EQ(tools->mSelectedToolId, before);
    EXPECT_EQ(w.canvas->GetTransformOverlay(), nullptr) << "a transform opened";

    // The earlier tool is back: a drag across the canvas paints along it.
    const QImage clean = w.canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    w.window.FocusCanvas();
    w.Drag(QPointF(300, 700), QPointF(1500, 700), 24);
    // The sampled row runs from 400 to 1400, inside the drag's 300 to 1500, so the stroke's ends
    // are not counted.
    const QPoint left = w.canvas->mapFrom(&w.window, w.At(400, 700));
    const QPoint right = w.canvas->mapFrom(&w.window, w.At(1400, 700));
    int changed = 0;
    const bool paints = wait_until([&] {
        const QImage now = w.canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Reset on each poll, or the counts of successive grabs would add up.
        changed = 0;
        for (int x = left.x(); x <= right.x(); ++x) {
            const QRgb a = clean.pixel(x, left.y()), b = now.pixel(x, left.y());
            // Adds one when the three channel differences sum to more than 40: white to (240, 240,
            // 240) gives 45 and counts, white to (242, 242, 242) gives 39 and does not.
            changed += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                           std::abs(qBlue(a) - qBlue(b)) >
                       40;
        }
        // Over half the row must change: from x 100 to 300 that means at least 101 of the 201
        // pixels.
        return changed > (right.x() - left.x()) / 2;
    });
    EXPECT_TRUE(paints) << changed << " of " << right.x() - left.x() + 1
                        << " view pixels along the drag changed";
    w.Shot("transform_refused_short_of_memory");

    // With memory again, Ctrl+T opens the transform on the layer.
    messages.messages.clear();
    w.window.FocusCanvas();
    QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&] { return w.canvas->GetTransformOverlay() != nullptr; }))
        << "the transform did not open; said: " << messages.messages.join(" | ").toStdString();
    EXPECT_EQ(tools->mSelectedToolId, ToolId::TRANSFORM);
    // The list was emptied before this second Ctrl+T, so the earlier memory message cannot fail
    // the check.
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();
}
