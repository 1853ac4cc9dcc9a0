/*
 * Checks what copying a layer puts on the clipboard: the layer's own serialized record under a
 * format chosen by layer type, plus a PNG under two names. The helpers build a small layer with
 * known contents and serialize it independently, so the clipboard bytes can be compared with a
 * direct save. Both tests go through the application-wide clipboard, so each writes its own
 * content before reading.
 */
#include "qt/overlays/selection_layer_fluid_helper.h"

#include "painter/image/image.h"
#include "painter/layers/layer_fluid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDataStream>
#include <QMimeData>

#include <memory>

namespace {

constexpr int kW = 4, kH = 2;

// Rows are taken as tightly packed, four bytes per pixel: (3, 1) is at (1 * 4 + 3) * 4 = byte 28.
// Coordinates are not range-checked.
unsigned char* pixel(LayerBitmap& layer, int x, int y)
{
    return layer.GetImage()->GetPixels() + (std::size_t(y) * kW + x) * 4;
}

void set_pixel(LayerBitmap& layer, int x, int y, int b, int g, int r, int a)
{
    unsigned char* p = pixel(layer, x, y);
    p[0] = static_cast<unsigned char>(b);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(r);
    p[3] = static_cast<unsigned char>(a);
}

// A small fluid layer: every pixel painted with alpha 100, wet, with pigment in the mid layer and paper
// structure, except pixel (3, 1), which holds only water on bare paper.
std::unique_ptr<LayerFluid> wet_layer()
{
    auto layer = std::make_unique<LayerFluid>(kW, kH, 7);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t(y) * kW + x;
            set_pixel(*layer, x, y, 40, 60, 80, 100);
            // Index i runs from 0 to 7, so flow goes from 90 to 97 and no two pixels share a
            // value.
            layer->mpFlow[i] = static_cast<std::uint8_t>(90 + i);
            layer->mpMidA[i] = 123.25f + float(i);
            layer->mpStructure[i] = 0.5f + 0.01f * float(i);
        }
    set_pixel(*layer, 3, 1, 0, 0, 0, 0);
    return layer;
}

QByteArray record_of(const LayerBitmap& layer)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // QDataStream encodes some types differently by version, so it is pinned to keep the bytes
    // comparable.
    stream.setVersion(QDataStream::Qt_5_15);
    layer.Save(stream);
    return bytes;
}

} // namespace

TEST(SelectionLayerFluidHelper, ClipboardCarriesTheRecordAndAPngOfThePaintedPart)
{
    std::shared_ptr<LayerFluid> layer = wet_layer();
    SelectionLayerFluidHelper::WriteToClipboard(layer);
    // The clipboard owns this object; the setText call below replaces it, so data must not be used
    // after that.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(SelectionLayerFluidHelper::HasClipboardData());
    EXPECT_EQ(data->data(SelectionLayerFluidHelper::kFluidFormat), record_of(*layer));
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data("PNG"), "PNG"));
    // Clearing (3, 1) trims nothing, since (3, 0) still holds the last column and (0, 1) the last
    // row.
    EXPECT_EQ(png.size(), QSize(kW, kH));
    EXPECT_EQ(data->data("image/png"), data->data("PNG"));

    // Foreign content is not ours to paste.
    QApplication::clipboard()->setText("some text");
    EXPECT_FALSE(SelectionLayerFluidHelper::HasClipboardData());
}

TEST(SelectionLayerFluidHelper, EmptyLayerGivesAnEmptyPngEntry)
{
    // Nothing is painted here, yet the layer record is still offered, under the plain bitmap
    // format.
    std::shared_ptr<LayerBitmap> layer = std::make_shared<LayerBitmap>(kW, kH, 3);
    SelectionLayerFluidHelper::WriteToClipboard(layer);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(SelectionLayerFluidHelper::kBitmapFormat));
    EXPECT_FALSE(data->hasFormat(SelectionLayerFluidHelper::kFluidFormat));
    EXPECT_TRUE(data->data("PNG").isEmpty());
}
