/*
 * Paints drops on a small canvas, lets them dry, moves the engine's state to a fluid layer and
 * back, and compares the pictures and the stored maps. A stored layer must load to the same
 * picture, and storing it again straight after loading must give the same flow and amounts. Both
 * directions return false and write nothing when the layer's size differs from the engine's.
 */
#include "fluid_test_util.h"

#include "painter/layer_fluid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using fluid_test::Canvas;

namespace {

// The painter renders into the current fluid layer's own image and structure map.
void render_into_layer(Canvas& c, LayerFluid& layer)
{
    std::memcpy(layer.GetImage()->GetPixels(), c.image.GetPixels(), c.image.GetByteCount());
    std::memcpy(layer.mpStructure.get(), c.structure.data(), c.structure.size() * sizeof(float));
}

} // namespace

TEST(FluidTransfer, StoredLayerLoadsBackToTheSamePicture)
{
    Canvas c(48, 40);
    c.PlaceDrop(16, 15, 8, 0.6f, 300.0f, FluidCellRGB{200, 40, 30}, 20.0f);
    c.PlaceDrop(32, 24, 7, 0.6f, 900.0f, FluidCellRGB{20, 60, 220}, 20.0f);
    c.Run(300);
    // Wet paint would go on changing after the store, so the pictures can only be compared once
    // the engine is dry.
    ASSERT_TRUE(c.engine->IsDry());
    LayerFluid layer(48, 40, 1);
    render_into_layer(c, layer);
    ASSERT_TRUE(c.engine->StoreToLayerFluid(&layer));

    Canvas d(48, 40);
    ASSERT_TRUE(d.engine->LoadFromLayerFluid(&layer));
    EXPECT_EQ(d.engine->mRenderBox, d.engine->mFullBox);
    d.Run(1);
    const unsigned char* a = c.image.GetPixels();
    const unsigned char* b = d.image.GetPixels();
    int painted = 0;
    for (int i = 0; i < c.image.GetPixelCount(); ++i) {
        // Alpha must match exactly; a colour channel may differ by one step out of 255.
        ASSERT_EQ(a[i * 4 + 3], b[i * 4 + 3]) << "pixel " << i;
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(std::abs(int(a[i * 4 + k]) - int(b[i * 4 + k])), 1) << "pixel " << i;
        painted += a[i * 4 + 3] != 0 ? 1 : 0;
    }
    // Keeps two empty pictures from passing the comparison.
    EXPECT_GT(painted, 200);
    for (std::size_t i = 0; i < c.structure.size(); ++i)
        ASSERT_EQ(c.structure[i], d.structure[i]);

    // Stored again straight after loading: the same flow and amounts.
    LayerFluid again(48, 40, 2);
    ASSERT_TRUE(d.engine->StoreToLayerFluid(&again));
    EXPECT_EQ(std::memcmp(again.mpFlow.get(), layer.mpFlow.get(), 48 * 40), 0);
    EXPECT_EQ(std::memcmp(again.mpMidA.get(), layer.mpMidA.get(), 48 * 40 * sizeof(float)), 0);
}

TEST(FluidTransfer, CarriedPigmentIsStoredWithTheSettledPigment)
{
    Canvas c(10, 8);
    FluidEngineCPP& e = *c.engine;
    // Engine cells lie 4 further in x and y than layer pixels: pixel (3, 2), index 2 * 10 + 3, is
    // cell (7, 6).
    const std::int64_t cell = c.Index(3 + 4, 2 + 4);
    e.mDensA.Current()[cell] = 120.0f; // no water: the drying never settles it
    e.mMidA.Current()[cell] = 30.0f;
    e.mDensA.Current()[c.Index(5 + 4, 2 + 4)] = -4.0f;
    LayerFluid layer(10, 8, 1);
    ASSERT_TRUE(e.StoreToLayerFluid(&layer));
    EXPECT_EQ(layer.mpMidA[2 * 10 + 3], 150.0f);
    // The amount of -4 is stored as 0, so it does not reach the layer as negative pigment.
    EXPECT_EQ(layer.mpMidA[2 * 10 + 5], 0.0f);
    EXPECT_EQ(e.mDensA.Current()[cell], 120.0f) << "storing leaves the engine as it was";
}

TEST(FluidTransfer, LayersOfAnotherSizeAreRefused)
{
    Canvas c(10, 8);
    c.engine->mMidA.Current()[c.Index(6, 6)] = 5.0f;
    LayerFluid small(9, 8, 1);
    // The 7 here and the 5 in the engine are marks: a refused transfer must leave both in place.
    small.mpMidA[0] = 7.0f;
    EXPECT_FALSE(c.engine->StoreToLayerFluid(&small));
    EXPECT_EQ(small.mpMidA[0], 7.0f);
    EXPECT_FALSE(c.engine->LoadFromLayerFluid(&small));
    EXPECT_EQ(c.engine->mMidA.Current()[c.Index(6, 6)], 5.0f);
    EXPECT_FALSE(c.engine->StoreToLayerFluid(nullptr));
}
