// Ctrl+Z on a wet watercolour stroke, as a user takes it back while the paint still flows: the exchange
// marks and renders only the part it wrote, and the canvas still shows the paper again everywhere the
// stroke and its flow had reached, also once the flow after the undo has run; Ctrl+Shift+Z brings the
// paint back.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "support/test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using main_window_test::CanvasWindow;
using main_window_test::KeyRouter;
using test_support::wait_until;

namespace {

// The current layer's rendered pixels, read in the painter thread between two passes.
std::vector<unsigned char> layer_pixels(MainWindow& window)
{
    std::vector<unsigned char> pixels;
    main_window_test::in_painter(window, [&pixels](Painter* painter) {
        auto* layer = dynamic_cast<LayerBitmap*>(painter->GetLayerManager()->GetCurrentLayer());
        if (layer && layer->GetImage())
            pixels.assign(layer->GetImage()->GetPixels(),
                          layer->GetImage()->GetPixels() + layer->GetImage()->GetByteCount());
    });
    return pixels;
}

std::size_t bytes_differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

} // namespace

TEST(MainWindowWetUndo, CtrlZOfAFlowingStrokeGivesThePaperBackAndCtrlShiftZThePaint)
{
    CanvasWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ASSERT_TRUE(w.ready);
    KeyRouter router{w.window};
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    const std::vector<unsigned char> paper = layer_pixels(w.window);
    ASSERT_FALSE(paper.empty());

    // A diagonal stroke over the upper left of the canvas, left to flow for some passes.
    w.Drag({200, 200}, {900, 700}, 12);
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    ASSERT_TRUE(main_window_test::wait_passes(w.painter, 10));
    const std::vector<unsigned char> wet = layer_pixels(w.window);
    ASSERT_GT(bytes_differing(wet, paper), 1000u) << "the stroke painted nothing";

    // Taken back while it flows: the paper again, and still after the flow's next passes.
    w.window.FocusCanvas();
    QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until(
        "the undo to give the paper back",
        [&] { return bytes_differing(layer_pixels(w.window), paper) == 0; }, 60000,
        [&] {
            return std::to_string(bytes_differing(layer_pixels(w.window), paper)) +
                   " bytes of the layer differ from the paper";
        }));
    ASSERT_TRUE(main_window_test::wait_passes(w.painter, 10));
    EXPECT_EQ(bytes_differing(layer_pixels(w.window), paper), 0u) << "the flow after the undo painted";
    w.Shot("wet_undo_paper_back");

    // Ctrl+Shift+Z: the paint is back where the stroke had put it.
    w.window.FocusCanvas();
    QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until("the redo to bring the paint back",
                           [&] { return bytes_differing(layer_pixels(w.window), paper) > 1000; }));
    w.Shot("wet_undo_redone");
}
