/*
 * Checks what a copied layer leaves on the clipboard: the layer's own serialised record under a
 * format chosen by layer kind, plus a PNG of its painted part. Both tests write to the one
 * application clipboard and read it back, so each must write before it reads.
 */
#include "qt/canvas/selection_layer_fluid_helper.h"

#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDataStream>
#include <QMimeData>

#include <cstring>
#include <memory>

namespace {

constexpr int kW = 4, kH = 2;

// A small wet fluid layer painted all over, with pigment and paper structure.
std::shared_ptr<LayerFluid> painted_layer()
{
    auto layer = std::make_shared<LayerFluid>(kW, kH, 7);
    // Four bytes per pixel, 4 x 2 x 4 = 32 in all. No pixel stays blank, so the painted part is
    // the whole layer and the PNG measures 4 x 2.
    std::memset(layer->GetImage()->GetPixels(), 100, std::size_t(kW) * kH * 4);
    for (int i = 0; i < kW * kH; ++i) {
        // Flow runs from 90 to 97 and differs per pixel, so shifted or reordered values would
        // change the record.
        layer->mpFlow[i] = static_cast<std::uint8_t>(90 + i);
        layer->mpMidA[i] = 123.25f + float(i);
        layer->mpStructure[i] = 0.5f;
    }
    return layer;
}

QByteArray record_of(const LayerBitmap& layer)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The stream version affects how Qt types are encoded, and the test compares bytes exactly.
    stream.setVersion(QDataStream::Qt_5_15);
    layer.Save(stream);
    return bytes;
}

} // namespace

TEST(SelectionLayerFluidHelper, ClipboardCarriesTheRecordAndAPngOfThePaintedPart)
{
    std::shared_ptr<LayerFluid> layer = painted_layer();
    SelectionLayerFluidHelper::WriteToClipboard(layer);
    // The clipboard owns this object; the pointer must not be used after setText replaces the
    // contents.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(SelectionLayerFluidHelper::HasClipboardData());
    EXPECT_EQ(data->data(SelectionLayerFluidHelper::kFluidFormat), record_of(*layer));
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data("PNG"), "PNG"));
    EXPECT_EQ(png.size(), QSize(kW, kH));
    EXPECT_EQ(data->data("image/png"), data->data("PNG"));

    // Foreign content is not ours to paste.
    QApplication::clipboard()->setText("some text");
    EXPECT_FALSE(SelectionLayerFluidHelper::HasClipboardData());
}

TEST(SelectionLayerFluidHelper, EmptyLayerGivesAnEmptyPngEntry)
{
    std::shared_ptr<LayerBitmap> layer = std::make_shared<LayerBitmap>(kW, kH, 3);
    SelectionLayerFluidHelper::WriteToClipboard(layer);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(SelectionLayerFluidHelper::kBitmapFormat));
    EXPECT_FALSE(data->hasFormat(SelectionLayerFluidHelper::kFluidFormat));
    EXPECT_TRUE(data->data("PNG").isEmpty());
}
