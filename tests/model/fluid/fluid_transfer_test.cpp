/*
 * Checks that paint survives the way from a fluid engine into a LayerFluid or a second engine and
 * back. A canvas gets drops, runs until dry, is stored or copied, and is then drawn again, so that
 * pictures, structure maps and amounts can be compared. Loading and copying fill the engine's
 * state, and a further step has to run before the target image shows it. Other tests cover layers
 * of the wrong size, the type ids of the engine's planes, and wet paint that goes on flowing after
 * a copy.
 */
#include "fluid_test_util.h"

#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/layer_fluid.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using fluid_test::FluidCanvas;

namespace {

// The painter renders into the current fluid layer's own image and structure map.
void render_into_layer(FluidCanvas& c, LayerFluid& layer)
{
    // Both copies take their length from the canvas, so the layer must have been created with the
    // canvas's width and height.
    std::memcpy(layer.GetImage()->GetPixels(), c.image.GetPixels(), c.image.GetByteCount());
    std::memcpy(layer.mpStructure.get(), c.structure.data(), c.structure.size() * sizeof(float));
}

} // namespace

TEST(FluidTransfer, StoredLayerLoadsBackToTheSamePicture)
{
    FluidCanvas c(48, 40);
    c.PlaceDrop(16, 15, 8, 0.6f, 300.0f, FluidCellRGB{200, 40, 30}, 20.0f);
    c.PlaceDrop(32, 24, 7, 0.6f, 900.0f, FluidCellRGB{20, 60, 220}, 20.0f);
    c.Run(300);
    ASSERT_TRUE(c.engine->IsDry());
    LayerFluid layer(48, 40, 1);
    render_into_layer(c, layer);
    ASSERT_TRUE(c.engine->StoreToLayerFluid(&layer));

    FluidCanvas d(48, 40);
    ASSERT_TRUE(d.engine->LoadFromLayerFluid(&layer));
    // Loading marks the full grid for drawing, so the single step below draws the complete picture
    // and not just a changed part.
    EXPECT_EQ(d.engine->mRenderBox, d.engine->mFullBox);
    d.Run(1);
    const unsigned char* a = c.image.GetPixels();
    const unsigned char* b = d.image.GetPixels();
    int painted = 0;
    for (int i = 0; i < c.image.GetPixelCount(); ++i) {
        // Alpha must match exactly, but a colour byte may be off by one, because colour passes
        // through the layer's premultiplied bytes and is rounded on the way.
        ASSERT_EQ(a[i * 4 + 3], b[i * 4 + 3]) << "pixel " << i;
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(std::abs(int(a[i * 4 + k]) - int(b[i * 4 + k])), 1) << "pixel " << i;
        painted += a[i * 4 + 3] != 0 ? 1 : 0;
    }
    // Two blank canvases would pass the loop above; more than 200 painted pixels show that there
    // was a picture to compare.
    EXPECT_GT(painted, 200);
    for (std::size_t i = 0; i < c.structure.size(); ++i)
        ASSERT_EQ(c.structure[i], d.structure[i]);

    // Stored again straight after loading: the same flow and amounts.
    LayerFluid again(48, 40, 2);
    ASSERT_TRUE(d.engine->StoreToLayerFluid(&again));
    EXPECT_EQ(std::memcmp(again.mpFlow.get(), layer.mpFlow.get(), 48 * 40), 0);
    EXPECT_EQ(std::memcmp(again.mpMidA.get(), layer.mpMidA.get(), 48 * 40 * sizeof(float)), 0);
}

// Every alpha with colours over its whole range, its amount derived from the alpha as for a placed picture,
// and amounts near it: loaded into an engine and drawn again, each pixel whose amount draws its own alpha
// comes back byte for byte, with either engine, whatever the threads.
TEST(FluidTransfer, APixelDrawnBackFromItsOwnAmountKeepsItsBytes)
{
    const int w = 256, h = 255;
    LayerFluid layer(w, h, 1);
    ColorAPremul* px = layer.GetImage()->GetColors();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Row y holds alpha y + 1, so the rows cover 1 to 255, and each colour is scaled by a
            // / 255 so that it stays within its alpha. At x = 100, y = 127 the alpha is 128 and
            // the three colours are 188 * 128 / 255 = 94, 155 * 128 / 255 = 77 and 100 * 128 / 255
            // = 50.
            const int a = y + 1;
            px[y * w + x] =
                ColorAPremul(static_cast<unsigned char>((x * 7 % 256) * a / 255),
                             static_cast<unsigned char>((255 - x) * a / 255),
                             static_cast<unsigned char>(x * a / 255), static_cast<unsigned char>(a));
        }
    // Has to run before the loop below, which adds 0 to 1.48 to the amounts derived here.
    layer.UpdateMidAFromImage();
    // Every fourth row holds an amount a little off the derived one, as painted paint does.
    for (int y = 3; y < h; y += 4)
        for (int x = 0; x < w; ++x)
            layer.mpMidA[y * w + x] += float(x % 5) * 0.37f;

    const auto check = [&](const Image& drawn, const char* engine) {
        int kept = 0;
        for (int i = 0; i < w * h; ++i) {
            // A pixel whose amount rounds to another alpha cannot come back with its old bytes and
            // is skipped. An opacity of 0.5 gives int(127.5 + 0.5) = 128, so that pixel is
            // compared only if its alpha is 128.
            const float opacity = LayerFluid::AmountOpacity(layer.mpMidA[i]);
            if (int(opacity * 255.0f + 0.5f) != px[i].a)
                continue;
            ++kept;
            const ColorAPremul d = drawn.GetColors()[i];
            // A failed ASSERT leaves only this lambda, so the remaining engines and thread counts
            // are still tried.
            ASSERT_TRUE(d.r == px[i].r && d.g == px[i].g && d.b == px[i].b && d.a == px[i].a)
                << engine << " pixel " << i % w << "," << i / w << " alpha " << int(px[i].a);
        }
        // Keeps the skip above from hiding a failure: more than 48960 of the 65280 pixels must
        // have been compared.
        EXPECT_GT(kept, w * h * 3 / 4) << engine;
    };
    // The thread count outlives the test, so it is put back at the end for the tests that follow.
    const int savedThreads = omp_get_max_threads();
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        FluidCanvas plain(w, h);
        ASSERT_TRUE(plain.engine->LoadFromLayerFluid(&layer));
        plain.Run(1, FluidStepMode::RenderOnly);
        check(plain.image, "plain");

        Fluid fluid;
        FluidEngineSimdMP simd(w, h, &fluid.GetParams());
        Image image(w, h);
        std::vector<float> structure(std::size_t(w) * h, 0.0f);
        fluid.AttachEngine(&simd);
        fluid.SetTarget(&image, structure.data());
        ASSERT_TRUE(simd.LoadFromLayerFluid(&layer));
        fluid.UpdateAndRender(FluidStepMode::RenderOnly);
        check(image, "SIMD");
        // simd is declared after fluid and therefore destroyed first; detaching it keeps fluid
        // from holding a pointer to a dead engine.
        fluid.AttachEngine(nullptr);
    }
    omp_set_num_threads(savedThreads);
}

TEST(FluidTransfer, CarriedPigmentIsStoredWithTheSettledPigment)
{
    FluidCanvas c(10, 8);
    FluidEngineCPP& e = *c.engine;
    // The grid has a border of 4 cells around the canvas, so layer pixel (3, 2) is grid cell (7,
    // 6).
    const std::int64_t cell = c.Index(3 + 4, 2 + 4);
    e.mDensA.Current()[cell] = 120.0f; // no water: the drying never settles it
    e.mMidA.Current()[cell] = 30.0f;
    // A negative density must not reach the layer: pixel (5, 2) is expected to be stored as 0.
    e.mDensA.Current()[c.Index(5 + 4, 2 + 4)] = -4.0f;
    LayerFluid layer(10, 8, 1);
    ASSERT_TRUE(e.StoreToLayerFluid(&layer));
    // Carried and settled pigment are added: 120 + 30 = 150.
    EXPECT_EQ(layer.mpMidA[2 * 10 + 3], 150.0f);
    EXPECT_EQ(layer.mpMidA[2 * 10 + 5], 0.0f);
    EXPECT_EQ(e.mDensA.Current()[cell], 120.0f) << "storing leaves the engine as it was";
}

TEST(FluidTransfer, LayersOfAnotherSizeAreRefused)
{
    FluidCanvas c(10, 8);
    c.engine->mMidA.Current()[c.Index(6, 6)] = 5.0f;
    LayerFluid small(9, 8, 1);
    // A marker value: a store that wrote anything before checking the size would overwrite it, as
    // a load would overwrite the 5 in the engine.
    small.mpMidA[0] = 7.0f;
    EXPECT_FALSE(c.engine->StoreToLayerFluid(&small));
    EXPECT_EQ(small.mpMidA[0], 7.0f);
    EXPECT_FALSE(c.engine->LoadFromLayerFluid(&small));
    EXPECT_EQ(c.engine->mMidA.Current()[c.Index(6, 6)], 5.0f);
    EXPECT_FALSE(c.engine->StoreToLayerFluid(nullptr));
}

TEST(FluidTransfer, LayerTypeIdsAndTheirOrder)
{
    // Indexed by layer type. Types 2 and 17 have id 3, types 14 and 18 have id 2, and the rest
    // have id 0.
    const int expected[FluidEngine_LayerType::kCount] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 2, 0, 0, 3, 2};
    std::vector<int> visited;
    FluidEngine::ForEachLayerType([&](FluidEngine_LayerType::Enum type) {
        visited.push_back(type);
        EXPECT_EQ(FluidEngine::Layer_GetTypeId(type), expected[type]) << type;
    });
    ASSERT_EQ(visited.size(), std::size_t(FluidEngine_LayerType::kCount));
    for (int i = 0; i < FluidEngine_LayerType::kCount; ++i)
        EXPECT_EQ(visited[std::size_t(i)], i);
    // 19 is the first value past the table, so it catches a bounds check that is off by one.
    for (const int bad : {19, -1, 1000}) {
        try {
            FluidEngine::Layer_GetTypeId(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "FluidEngine::Layer_GetTypeId(): invalid fluid layer type:" + std::to_string(bad));
        }
    }
}

// Settled paint goes plain -> SIMD -> plain through the engine base and paints the same canvas.
TEST(FluidTransfer, SettledPaintThroughTheOtherEngineGivesTheSameCanvas)
{
    FluidCanvas c(40, 30);
    c.PlaceDrop(14, 12, 7, 0.6f, 500.0f, FluidCellRGB{200, 60, 30}, 30.0f);
    c.PlaceDrop(27, 18, 6, 0.6f, 1500.0f, FluidCellRGB{30, 90, 210}, 30.0f);
    c.Run(300);
    ASSERT_TRUE(c.engine->IsDry());
    c.engine->mpStencils[c.Index(10, 10)] = 40;
    c.engine->mpPaper[c.Index(12, 10)] = -77;
    // The stencil and paper cells were written directly, so the whole canvas has to be drawn again
    // before its image can serve as the reference.
    c.engine->InvalidateAll();
    c.Run(1);

    Fluid fluid;
    // Created at 6 x 5 on purpose: the copy has to bring the engine to the source's 40 x 30.
    FluidEngineSimdMP simd(6, 5, &fluid.GetParams());
    FluidEngine& base = simd;
    ASSERT_TRUE(base.CopyStateFrom(c.engine.get()));
    EXPECT_EQ(simd.mWidth, 40);
    EXPECT_EQ(simd.mHeight, 30);

    FluidCanvas back(40, 30);
    ASSERT_TRUE(back.engine->CopyStateFrom(simd));
    back.Run(1);

    FluidCanvasState a, b;
    ASSERT_TRUE(c.engine->ExportCanvasState(a));
    ASSERT_TRUE(back.engine->ExportCanvasState(b));
    FluidEngine::ForEachLayerType([&](FluidEngine_LayerType::Enum type) {
        EXPECT_EQ(a.planes[type], b.planes[type]) << FluidEngine::LayerTypeName(type);
    });
    EXPECT_EQ(back.engine->mpPaper[c.Index(12, 10)], -77);
    EXPECT_EQ(back.engine->mpStencils[c.Index(10, 10)], 40);
    ASSERT_EQ(back.image.GetByteCount(), c.image.GetByteCount());
    EXPECT_EQ(std::memcmp(back.image.GetPixels(), c.image.GetPixels(), c.image.GetByteCount()), 0);
    EXPECT_EQ(back.structure, c.structure);

    // From itself: nothing happens.
    EXPECT_TRUE(back.engine->CopyStateFrom(back.engine.get()));
}

TEST(FluidTransfer, WetPaintKeepsFlowingAfterACopy)
{
    // Drying that only takes a trace of water, so that both engines keep almost all of it.
    const auto slow_drying = [](FluidParams& p) {
        p.drymeSub = 1.0f;
        p.drymeEdge = 0.0f;
        p.drymeStruct = 0.0f;
    };
    FluidCanvas c(40, 40);
    slow_drying(c.fluid.GetParams());
    c.PlaceDrop(20, 20, 6, 1.0f, 400.0f, FluidCellRGB{40, 60, 200});
    c.Run(4);
    const double water = c.Sum(c.engine->mMass.Current());
    const double pigment = c.Sum(c.engine->mDensA.Current());
    const int wet = c.WetCells();

    FluidCanvas d(40, 40);
    // Each canvas has its own parameters, so d needs the slow drying too, or the two would lose
    // water at different rates.
    slow_drying(d.fluid.GetParams());
    ASSERT_TRUE(d.engine->CopyStateFrom(c.engine.get()));
    // Exact equality is right here, as the same floats are summed in the same order before either
    // canvas moves on.
    EXPECT_EQ(d.Sum(d.engine->mMass.Current()), water);
    EXPECT_EQ(d.Sum(d.engine->mDensA.Current()), pigment);
    // Both go on alike: the copy carries what the simulation needs.
    c.Run(20);
    d.Run(20);
    const double cw = c.Sum(c.engine->mMass.Current()), cp = c.Sum(c.engine->mDensA.Current());
    EXPECT_NEAR(d.Sum(d.engine->mMass.Current()), cw, cw * 0.01);
    EXPECT_NEAR(d.Sum(d.engine->mDensA.Current()), cp, cp * 0.01);
    EXPECT_GT(cw, water * 0.9);
    // More wet cells than at the time of the copy show that the copied water still spreads and
    // does not merely stay in place.
    EXPECT_GT(d.WetCells(), wet);
}
