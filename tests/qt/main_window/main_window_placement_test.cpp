// Pictures and layers placed through the bitmap layer behaviour on the real window's painter: written into
// a fluid layer in place or into a new one, cancelled, refused, and undone.
#include "qt/main_window/main_window.h"

#include "main_window_still_window.h"

#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/canvas/bitmap_layer_behaviour.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

using PlacementWindow = main_window_test::StillPainterWindow;

// The tests pass whole numbers, so a source pixel lands on one target pixel and values can be
// compared cell by cell.
AffineTransformMapper moved_by(double dx, double dy)
{
    AffineTransform t;
    t.SetTranslation(dx, dy);
    return mapper_of(t);
}

// The fill colour is opaque, so each pixel starts with alpha 255 and any alpha found on the target
// shows that the picture covers that spot.
QImage red_picture(int w, int h)
{
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 30, 20));
    return picture;
}

} // namespace

TEST(MainWindowPlacement, PictureLandsInANewFluidLayerOrLeavesNothingWhenCancelled)
{
    PlacementWindow w;
    ASSERT_TRUE(w.ready);
    // Counted once for both cases, which is why the cancelled one runs first: after a confirmed
    // run the extra layer would make its "+ 0" check fail.
    const int layers = w.LayerCount();
    struct Case {
        const char* name;
        bool confirm;
    };
    for (const Case& c : {Case{"cancelled", false}, Case{"confirmed", true}}) {
        SCOPED_TRACE(c.name);
        auto behaviour = std::make_shared<BitmapLayerBehaviour>(nullptr, w.painter);
        // With no source layer, the content comes from the image given here; the path stays empty
        // because nothing has to be loaded.
        behaviour->InitImage(red_picture(50, 40), QString(), nullptr);
        w.Settle();
        ASSERT_TRUE(behaviour->HasContent());
        EXPECT_FALSE(w.ToolsOn()) << "no brush paints while the picture is placed";
        // The bounds include their last pixel: a picture 50 wide and 40 high ends at 49, 39.
        EXPECT_EQ(behaviour->GetBoundingBox(), BoundingBox<int>(0, 0, 49, 39));
        // Shown cut to the canvas: a picture hanging over its right edge is drawn up to it.
        QImage view(2100, 100, QImage::Format_ARGB32_Premultiplied);
        // A new QImage of a given size holds undefined pixels, so the alpha checks below mean
        // something only after this fill.
        view.fill(Qt::transparent);
        {
            QPainter p(&view);
            // Shifted by 1980, the 50 pixel wide picture spans x 1980 to 2029. Both probes, 1995
            // and 2005, fall inside that span and inside the view, so only the cut at the canvas
            // edge can make the second one transparent.
            behaviour->Paint(p, moved_by(1980, 0), AffineTransformMapper());
        }
        EXPECT_GT(qAlpha(view.pixel(1995, 10)), 0);
        EXPECT_EQ(qAlpha(view.pixel(2005, 10)), 0);
        if (c.confirm)
            behaviour->Confirm(moved_by(100, 200));
        else
            behaviour->Cancel();
        w.Settle();
        EXPECT_TRUE(w.ToolsOn());
        EXPECT_EQ(w.LayerCount(), layers + (c.confirm ? 1 : 0));
    }
    // The confirmed case ran last, so the current layer is the one it created.
    const main_window_test::LayerData placed = w.Current();
    EXPECT_EQ(placed.name, "imported picture");
    // Placed at 100, 200, the picture covers x 100 to 149 and y 200 to 239. The four probes are
    // two opposite corners and the pixels just outside them on the left and right.
    EXPECT_GT(placed.Alpha(100, 200), 0);
    EXPECT_GT(placed.Alpha(149, 239), 0);
    EXPECT_EQ(placed.Alpha(99, 200), 0);
    EXPECT_EQ(placed.Alpha(150, 239), 0);
    // The maps are stored row by row, one value per cell: this is x 120, y 220, well inside the
    // picture.
    EXPECT_GT(placed.midA[std::size_t(220) * placed.width + 120], 0.0f) << "the pigment follows the alpha";
    // Two undo steps: the paint, then the new layer.
    w.Trigger("menuEdit_undo");
    // The first undo takes back only the paint, so the new layer is still counted until the
    // second.
    EXPECT_EQ(w.LayerCount(), layers + 1);
    w.Trigger("menuEdit_undo");
    EXPECT_EQ(w.LayerCount(), layers);
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

TEST(MainWindowPlacement, FluidLayerMovesInPlaceWithItsMapsAndUndoesToTheByte)
{
    PlacementWindow w;
    ASSERT_TRUE(w.ready);
    LayerFluid* layer = nullptr;
    in_painter(w.window, [&](Painter* p) {
        layer = dynamic_cast<LayerFluid*>(p->GetLayerManager()->GetCurrentLayer());
    });
    ASSERT_TRUE(layer);
    w.PaintSquare(QRect(100, 100, 60, 40), 255);
    const main_window_test::LayerData before = w.Current();
    const int layers = w.LayerCount();

    // Given an existing layer, the behaviour takes its content from there, with no InitImage call.
    auto behaviour = std::make_shared<BitmapLayerBehaviour>(layer, w.painter);
    w.Settle();
    ASSERT_TRUE(behaviour->HasContent());
    EXPECT_FALSE(layer->mDoRender) << "the taken layer leaves the composition";
    behaviour->Confirm(moved_by(10, 0));
    w.Settle();
    EXPECT_TRUE(layer->mDoRender);
    EXPECT_TRUE(w.ToolsOn());
    EXPECT_EQ(w.LayerCount(), layers) << "written in place";
    const main_window_test::LayerData moved = w.Current();
    // Both indices are in row 120: x 100 is the square's first column and x 110 is where a shift
    // of 10 puts it.
    const std::size_t from = std::size_t(120) * before.width + 100, to = from + 10;
    EXPECT_EQ(moved.flow[to], before.flow[from]);
    EXPECT_EQ(moved.midA[to], before.midA[from]);
    EXPECT_EQ(moved.structure[to], before.structure[from]) << "the paper structure moves too";
    EXPECT_EQ(moved.flow[from], 0) << "uncovered on the left";
    // The square moved from x 100 to 159 onto x 110 to 169, so 165 was empty before the move and
    // 105 is empty after it.
    EXPECT_GT(moved.Alpha(165, 120), 0);
    EXPECT_EQ(moved.Alpha(105, 120), 0);

    w.Trigger("menuEdit_undo");
    const main_window_test::LayerData undone = w.Current();
    // A single undo has to restore the pixels and the maps together, as the move counts as one
    // step.
    EXPECT_TRUE(undone.pixels == before.pixels && undone.flow == before.flow && undone.midA == before.midA &&
                undone.structure == before.structure);
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

TEST(MainWindowPlacement, BitmapLayerIsCopiedIntoANewFluidLayerAndBadFilesSaySo)
{
    PlacementWindow w;
    ASSERT_TRUE(w.ready);
    LayerBitmap* bitmap = nullptr;
    in_painter(w.window, [&](Painter* p) {
        bitmap = dynamic_cast<LayersModel*>(p->GetLayersModel())->CreateNewLayer(LayerType::BITMAP, 0, false);
    });
    ASSERT_TRUE(bitmap);
    w.PaintSquare(QRect(300, 300, 30, 20), 255);
    w.Settle();
    std::vector<unsigned char> bitmapBefore;
    in_painter(w.window, [&](Painter*) {
        const Image* image = bitmap->GetImage();
        // Copied at four bytes a pixel, on the painter's thread, so the later comparison does not
        // depend on the layer's own buffer.
        bitmapBefore.assign(image->GetPixels(), image->GetPixels() + image->GetPixelCount() * 4);
    });
    const int layers = w.LayerCount();
    auto behaviour = std::make_shared<BitmapLayerBehaviour>(bitmap, w.painter);
    w.Settle();
    // With no shift the copy keeps its coordinates, so 310, 310 lies inside the painted square in
    // both layers.
    behaviour->Confirm(moved_by(0, 0));
    w.Settle();
    EXPECT_EQ(w.LayerCount(), layers + 1);
    const main_window_test::LayerData copy = w.Current();
    // Stops the test before the probes below index into empty buffers.
    ASSERT_FALSE(copy.pixels.empty()) << "the new current layer is a fluid layer";
    EXPECT_GT(copy.Alpha(310, 310), 0);
    EXPECT_GT(copy.midA[std::size_t(310) * copy.width + 310], 0.0f);
    in_painter(w.window, [&](Painter*) {
        const Image* image = bitmap->GetImage();
        EXPECT_TRUE(std::equal(bitmapBefore.begin(), bitmapBefore.end(), image->GetPixels()))
            << "the bitmap layer stays as it was";
        EXPECT_TRUE(bitmap->mDoRender);
    });

    QTemporaryDir folder;
    struct Case {
        const char* name;
        QString path;
        const char* message;
    };
    // Only the start of each message is compared; the first one breaks off at the quote that opens
    // the file name.
    const Case cases[] = {
        {"missing file", folder.path() + "/none.png", "Unable to import the file '"},
        {"damaged PSD", folder.path() + "/broken.PSD", "PSD file can not be imported as a single layer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing file must not be created, so only the PSD case writes one. It is closed at
        // the end of this block, before the import reads it.
        if (c.path.endsWith(".PSD")) {
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a psd");
        }
        // Without this the second case would find the first one's message still in the list.
        w.messages.messages.clear();
        auto failed = std::make_shared<BitmapLayerBehaviour>(nullptr, w.painter);
        // A null image together with a path makes the behaviour load the picture from the file.
        failed->InitImage(QImage(), c.path, nullptr);
        w.Settle();
        ASSERT_TRUE(wait_until([&] { return !w.messages.messages.isEmpty(); }));
        EXPECT_TRUE(w.messages.messages.first().startsWith(c.message))
            << w.messages.messages.first().toStdString();
        EXPECT_FALSE(failed->HasContent());
        // Neither Confirm nor Cancel was called: a failed import has to give the tools back by
        // itself.
        EXPECT_TRUE(w.ToolsOn());
    }
}
