/*
 * Checks how a selection mask cuts a fluid layer down and how it sorts the layer's paint into
 * inside and outside. Each test builds the same small wet layer, applies or classifies with a grey
 * mask of 0 to 255, and compares against a snapshot or against expected values. Image, flow,
 * amount and structure have to change together, since they describe the same pixels. The helpers
 * share one fixed size, and a layer or mask of another size does not fit them.
 */
#include "model/fluid/layer_selection_mask.h"

#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int kW = 4, kH = 2;

// Points into the layer's own image, so writes take effect directly. The row length is kW, so it
// is valid only for layers of that width.
unsigned char* pixel(LayerBitmap& layer, int x, int y)
{
    return layer.GetImage()->GetPixels() + (std::size_t(y) * kW + x) * 4;
}

// Stores the bytes in the order blue, green, red, alpha. The colours are taken as already
// premultiplied, so they should not exceed a.
void set_pixel(LayerBitmap& layer, int x, int y, int b, int g, int r, int a)
{
    unsigned char* p = pixel(layer, x, y);
    p[0] = static_cast<unsigned char>(b);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(r);
    p[3] = static_cast<unsigned char>(a);
}

QImage mask_of(int value)
{
    QImage mask(kW, kH, QImage::Format_Grayscale8);
    mask.fill(value);
    return mask;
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
            layer->mpFlow[i] = static_cast<std::uint8_t>(90 + i);
            layer->mpMidA[i] = 123.25f + float(i);
            layer->mpStructure[i] = 0.5f + 0.01f * float(i);
        }
    // Only the image pixel is emptied. Its flow, 90 + 7 = 97, stays, and that is the water the
    // tests look for.
    set_pixel(*layer, 3, 1, 0, 0, 0, 0);
    return layer;
}

// Holds copies of the image and the three maps, so it stays as it was while the layer changes.
// Equality is exact, floats included.
struct Maps {
    explicit Maps(const LayerFluid& l)
        : pixels(l.GetImage()->GetPixels(), l.GetImage()->GetPixels() + kW * kH * 4),
          flow(l.mpFlow.get(), l.mpFlow.get() + kW * kH), midA(l.mpMidA.get(), l.mpMidA.get() + kW * kH),
          structure(l.mpStructure.get(), l.mpStructure.get() + kW * kH)
    {
    }
    bool operator==(const Maps& o) const
    {
        return pixels == o.pixels && flow == o.flow && midA == o.midA && structure == o.structure;
    }
    std::vector<unsigned char> pixels;
    std::vector<std::uint8_t> flow;
    std::vector<float> midA, structure;
};

} // namespace

TEST(LayerSelectionMask, MaskLimitsPixelsAndMapsAndKeepsWhatStaysWhole)
{
    struct Case {
        const char* name;
        int mask;
        bool clearSelected;
        int alpha;      // of pixel (0, 0) afterwards
        bool unchanged; // the whole layer stays exactly as it was
        bool waterKept; // the bare wet pixel keeps its flow
    };
    // A copy limits alpha to the mask value, a cut to 255 minus it. With mask 50, a copy gives
    // min(100, 50) = 50 and a cut gives min(100, 205) = 100. In that cut the painted pixel keeps
    // its alpha, but the layer still counts as changed, because the bare wet pixel loses flow
    // under a partial mask.
    const Case cases[] = {
        {"fully selected copy keeps everything exactly", 255, false, 100, true, true},
        {"edge value 200 above the alpha keeps the pixel", 200, false, 100, false, false},
        {"edge value 50 limits alpha to 50", 50, false, 50, false, false},
        {"cut at value 50 keeps min(100, 205)", 50, true, 100, false, false},
        {"cut of an unselected area changes nothing", 0, true, 100, true, true},
        {"cut of a fully selected area empties it", 255, true, 0, false, false},
        {"copy of an unselected area empties it", 0, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = wet_layer();
        const Maps before(*layer);
        ASSERT_TRUE(apply_selection_mask(layer.get(), mask_of(c.mask), c.clearSelected));
        const Maps after(*layer);
        EXPECT_EQ(after == before, c.unchanged);
        EXPECT_EQ(pixel(*layer, 0, 0)[3], c.alpha);
        EXPECT_EQ(layer->mpFlow[kW + 3] == before.flow[kW + 3], c.waterKept);
        if (c.alpha == 50) {
            // Colour follows the alpha: premultiplied channels scale by 0.5.
            EXPECT_EQ(pixel(*layer, 0, 0)[0], 20);
            EXPECT_EQ(pixel(*layer, 0, 0)[2], 40);
            // The amount is only required to fall, not to halve, because opacity does not grow in
            // proportion to it.
            EXPECT_LT(layer->mpMidA[0], before.midA[0]);
            EXPECT_LT(layer->mpFlow[0], before.flow[0]);
            EXPECT_FLOAT_EQ(layer->mpStructure[0], before.structure[0] * 0.5f);
        }
        if (c.alpha == 0) {
            EXPECT_EQ(layer->mpFlow[0], 0);
            EXPECT_EQ(layer->mpMidA[0], 0.0f);
            EXPECT_EQ(layer->mpStructure[0], 0.0f);
        }
    }
}

TEST(LayerSelectionMask, NullMaskSelectsAllAndAMaskOfAnotherSizeIsRefused)
{
    auto layer = wet_layer();
    const Maps before(*layer);
    EXPECT_TRUE(apply_selection_mask(layer.get(), QImage(), false));
    EXPECT_TRUE(Maps(*layer) == before);
    // One column too wide and all zero: if it were accepted, the copy would empty the layer, so
    // unchanged maps prove the refusal.
    QImage wrong(kW + 1, kH, QImage::Format_Grayscale8);
    wrong.fill(0);
    EXPECT_FALSE(apply_selection_mask(layer.get(), wrong, false));
    EXPECT_TRUE(Maps(*layer) == before);
    EXPECT_EQ(classify_selected_paint(layer.get(), wrong), 0);

    // Without a selection everything is cleared, the water on bare paper too.
    EXPECT_TRUE(apply_selection_mask(layer.get(), QImage(), true));
    for (int i = 0; i < kW * kH; ++i) {
        EXPECT_EQ(layer->mpFlow[i], 0) << i;
        EXPECT_EQ(layer->mpStructure[i], 0.0f) << i;
    }
    EXPECT_TRUE(layer->GetImage()->GetContentBox().IsEmpty());
}

TEST(LayerSelectionMask, FullFlowAtAPartialMaskStaysInRange)
{
    auto layer = wet_layer();
    layer->mpFlow[0] = 255;
    // Starts above the upper limit of 2999 that is checked below, while the mask brings the alpha
    // from 100 down to 60.
    layer->mpMidA[0] = 2999.5f;
    apply_selection_mask(layer.get(), mask_of(60), false);
    EXPECT_LT(layer->mpFlow[0], 255);
    EXPECT_GE(layer->mpMidA[0], 0.0f);
    EXPECT_LE(layer->mpMidA[0], 2999.0f);
}

TEST(LayerSelectionMask, ClassifiesPaintInsideAndOutside)
{
    auto layer = wet_layer();
    QImage left = mask_of(0);
    for (int y = 0; y < kH; ++y)
        left.scanLine(y)[0] = 255;
    EXPECT_EQ(classify_selected_paint(layer.get(), QImage()), 1);
    // The result is made of bits, 1 for paint inside the selection and 2 for paint outside.
    // Selecting just the left column leaves paint on both sides, hence 3.
    EXPECT_EQ(classify_selected_paint(layer.get(), left), 3);
    EXPECT_EQ(classify_selected_paint(layer.get(), mask_of(0)), 2);
    // Only bare paper selected: nothing painted inside.
    QImage bare = mask_of(0);
    // Selects pixel (3, 1), whose alpha is 0. Its water does not count as paint, so bit 1 must
    // stay clear.
    bare.scanLine(1)[3] = 255;
    EXPECT_EQ(classify_selected_paint(layer.get(), bare) & 1, 0);
}
