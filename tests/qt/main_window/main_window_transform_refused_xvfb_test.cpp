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
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using main_window_test::in_painter;
using main_window_test::wait_passes;
using test_support::wait_until;

TEST(MainWindowTransformRefused, TheTransformToolOnALockedOrHiddenLayerGivesTheEarlierToolBack)
{
    const struct {
        const char* name;
        bool locked;
        bool visible;
    } cases[] = {{"locked", true, true}, {"hidden", false, false}, {"locked and hidden", true, false}};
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
            layer->GetImage()->FillBox(BoundingBox<int>(300, 300, 900, 700), ColorAPremul(40, 80, 200, 255));
            layer->SetLocked(c.locked);
            layer->SetVisible(c.visible);
            p->GetLayerManager()->RedrawCurrentLayer();
            id = layer->GetId();
            const Image* image = layer->GetImage();
            before.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        });
        w.SelectTool(ToolId::AQUARELLE_ERASER);
        ToolManager* tools = w.painter->GetToolManager();
        ASSERT_TRUE(wait_until([&] { return tools->mSelectedToolId == ToolId::AQUARELLE_ERASER; }));
        ASSERT_TRUE(wait_passes(w.painter, 2));
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
        w.window.FocusCanvas();
        ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.canvas; }));

        test_support::MessageRecorder messages;
        QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&] { return !messages.messages.isEmpty(); })) << "nothing was said";
        EXPECT_EQ(messages.messages,
                  QStringList({"The current layer is locked or hidden and cannot be transformed."}));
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
            EXPECT_TRUE(after == before) << "the layer changed";
        });
        EXPECT_EQ(w.canvas->GetTransformOverlay(), nullptr);
        w.Shot(QString("transform_refused_") + (c.locked ? "locked" : "") + (c.visible ? "" : "hidden"));
    }
}
