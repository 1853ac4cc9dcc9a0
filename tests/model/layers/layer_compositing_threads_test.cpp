// A large box of the compositing (paper, the layers, the fluid layer's relief) has its rows shared among
// the threads: the bytes must be those of one thread, and a pass over part of the canvas must leave the
// rest as it was and give what a whole recomposite gives.
#include "layer_test_support.h"
#include "model/fluid/fluid_test_util.h"

#include "model/fluid/layer_fluid.h"

#include <omp.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// 120000 pixels, well above the size from which the rows go to all threads.
constexpr int W = 400, H = 300;

struct Scene {
    layer_test::Document doc{W, H};
    fluid_test::FluidCanvas canvas{W, H};
    LayerBitmap* bitmap = new LayerBitmap(W, H, 100);
    LayerFluid* fluid = new LayerFluid(W, H, 101);

    Scene()
    {
        canvas.fluid.SetLayerManager(&doc.manager);
        canvas.fluid.RegisterDrawLayerCallback();
        FluidParams& p = canvas.fluid.GetParams();
        p.GetParameters()
            .GetColor(FluidParameterIds::mPaperColor)
            ->SetValue(ColorA<unsigned char>(200, 230, 240, 255));
        p.CommitChanges();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                canvas.engine->mpPaper[canvas.Index(x + 4, y + 4)] = std::int8_t((x * 7 + y * 13) % 61 - 30);
        doc.manager.AddLayer(bitmap, -1);
        doc.manager.AddLayer(fluid, 0);
        doc.manager.SetCurrentLayerById(101, true);
        Paint(0);
    }

    // Colours and partial alphas that differ with the seed, over ridges of thick paint that do not (the
    // relief of a pixel reads its neighbours' paint).
    void Paint(int seed, const BoundingBox<int>& box = BoundingBox<int>(0, 0, W - 1, H - 1))
    {
        ColorAPremul* b = bitmap->GetImage()->GetColors();
        ColorAPremul* f = fluid->GetImage()->GetColors();
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) {
                const std::size_t i = std::size_t(y) * W + x;
                const int v = (x * 3 + y * 5 + seed * 11) % 97;
                b[i] = x % 50 < 25 ? ColorAPremul(20, 40, 160, 255) : ColorAPremul(0, 0, 0, 0);
                const unsigned char a = (unsigned char)(v * 2);
                f[i] = ColorAPremul((unsigned char)(a * 3 / 4), (unsigned char)(a / 2),
                                    (unsigned char)(a / 8), a);
                fluid->mpStructure[i] =
                    (x / 20 + y / 15) % 3 == 0 ? 600.0f + float((x * y) % 89) * 30.0f : 0.0f;
            }
    }

    std::vector<ColorAPremul> CompositeWhole()
    {
        doc.manager.SetNeedsFullComposite();
        doc.manager.InvalidateWholeCanvas();
        doc.manager.Update(true);
        const ColorAPremul* px = doc.CanvasImage().GetColors();
        return std::vector<ColorAPremul>(px, px + std::size_t(W) * H);
    }
};

struct Threads {
    const int before = omp_get_max_threads();
    explicit Threads(int n) { omp_set_num_threads(n); }
    ~Threads() { omp_set_num_threads(before); }
};

} // namespace

TEST(LayerCompositingThreads, LargeBoxesGiveTheBytesOfOneThread)
{
    std::vector<std::vector<ColorAPremul>> results;
    for (int threads : {1, 4, 5, 7, 11, 15}) {
        Threads use(threads);
        Scene scene;
        results.push_back(scene.CompositeWhole());
    }
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_TRUE(results[0] == results[i]) << i;
    // The scene shows paper, relief and paint: not one flat colour.
    int differing = 0;
    for (std::size_t i = 1; i < results[0].size(); ++i)
        differing += results[0][i] == results[0][i - 1] ? 0 : 1;
    EXPECT_GT(differing, W * H / 4);
}

TEST(LayerCompositingThreads, APartialPassKeepsTheRestAndMatchesAWholeRecomposite)
{
    Threads use(4);
    Scene scene;
    const std::vector<ColorAPremul> before = scene.CompositeWhole();

    // The box is large enough for the threads, and its edges cut through relief.
    const BoundingBox<int> box(37, 21, 352, 268);
    scene.Paint(5, box);
    scene.doc.manager.RedrawBox(box, nullptr);
    const ColorAPremul* px = scene.doc.CanvasImage().GetColors();
    const std::vector<ColorAPremul> partial(px, px + std::size_t(W) * H);

    int changedInside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            if (box.Contains(x, y))
                changedInside += partial[i] == before[i] ? 0 : 1;
            else
                ASSERT_EQ(partial[i], before[i]) << x << "," << y;
        }
    EXPECT_GT(changedInside, 1000);
    EXPECT_TRUE(partial == scene.CompositeWhole());
}
