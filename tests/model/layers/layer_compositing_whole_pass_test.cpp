// A compositing pass done in one go, row by row (the fluid engine's whole-pass compositor), must leave
// the canvas bytes and the structure sum that the pass drawn step by step through the draw callback
// leaves: on both engines, at one and at several threads, through a run of full, cached, partial and
// pixel-list passes, with the structure sum's saved copy and reloads.
#include "layer_test_support.h"

#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_params.h"
#include "model/image/color_mix_mode.h"

#include <omp.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The canvas of a run: 108000 pixels; the whole canvas and most partial boxes are above the size from
// which a box is composed in one go and its rows go to all threads.
struct Size {
    int W, H;
};
constexpr Size kLarge{360, 300};

struct Threads {
    const int before = omp_get_max_threads();
    explicit Threads(int n) { omp_set_num_threads(n); }
    ~Threads() { omp_set_num_threads(before); }
};

struct LayerSetup {
    bool fluid;
    bool visible;
    float opacity;
    ColorMixMode::Enum mode;
};

struct Scene {
    const char* name;
    std::vector<LayerSetup> layers; // top first (position 0)
    int current;                    // position of the current layer
    bool paper;
    bool simd;
    bool takesWholePasses; // whether the compositor takes any pass of the run
};

// A document with a fluid and its engine; whole says whether the draw callback comes with the engine's
// whole-pass compositor (as the painter registers it) or alone.
struct Rig {
    const int W, H;
    layer_test::FakePainter painter{W, H};
    LayerManager manager{&painter};
    Fluid fluid;
    std::unique_ptr<FluidEngine> engine;
    Image target{W, H};
    std::vector<float> structure = std::vector<float>(std::size_t(W) * H, 0.0f);
    std::vector<LayerBitmap*> layers;
    int wholePasses = 0;

    Rig(const Scene& scene, bool whole, Size size) : W(size.W), H(size.H)
    {
        if (scene.simd)
            engine.reset(new FluidEngineSimdMP(W, H, &fluid.GetParams()));
        else
            engine.reset(new FluidEngineCPP(W, H, &fluid.GetParams()));
        fluid.AttachEngine(engine.get());
        fluid.SetTarget(&target, structure.data());
        manager.SetReverseOrder(true);
        manager.CreateTempCanvas();
        manager.Clear();
        fluid.SetLayerManager(&manager);
        FluidEngine* e = engine.get();
        const auto draw = [this, e](Image* image, int position, const BoundingBox<int>& box,
                                    const ImageOneFrame_PixelsIndicesIterator* pixels) {
            e->DrawLayerOnCanvasCallbackSync(image, position, manager.GetLayerCount(), box, pixels);
        };
        if (whole)
            manager.AddDrawLayerCallback(draw, [this, e](Image* image, const Image* base,
                                                         const BoundingBox<int>& box,
                                                         const std::vector<LayerCompositeStep>& steps) {
                const bool taken = e->ComposeWholePass(image, base, box, steps);
                wholePasses += taken ? 1 : 0;
                return taken;
            });
        else
            manager.AddDrawLayerCallback(draw);

        FluidParams& p = fluid.GetParams();
        p.GetParameters()
            .GetColor(FluidParameterIds::mPaperColor)
            ->SetValue(ColorA<unsigned char>(200, 230, 240, 255));
        p.GetParameters().GetBool(FluidParameterIds::mPaperVisible)->SetValue(scene.paper);
        p.CommitChanges();
        // A paper relief of whole values, in whatever cells the engine keeps it.
        void* paper = e->GetLayer(FluidEngine_LayerType::Paper);
        const bool bytes = e->GetLayerCellType(FluidEngine_LayerType::Paper) == FluidEngine_CellType::Int8;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::int64_t c = std::int64_t(y + e->mBorder[2]) * e->mGridWidth + x + e->mBorder[0];
                const int v = (x * 7 + y * 13) % 61 - 30;
                if (bytes)
                    static_cast<std::int8_t*>(paper)[c] = std::int8_t(v);
                else
                    static_cast<float*>(paper)[c] = float(v);
            }

        // Added bottom first, each at the top.
        for (int i = int(scene.layers.size()) - 1; i >= 0; --i) {
            const LayerSetup& l = scene.layers[std::size_t(i)];
            LayerBitmap* layer = l.fluid ? new LayerFluid(W, H, 100 + i) : new LayerBitmap(W, H, 100 + i);
            layer->SetOpacity(l.opacity);
            layer->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(int(l.mode));
            layer->SetVisible(l.visible);
            manager.AddLayer(layer, 0);
            layers.insert(layers.begin(), layer);
        }
        manager.SetCurrentLayerById(100 + scene.current, true);
        for (std::size_t i = 0; i < layers.size(); ++i)
            Paint(int(i), int(i), BoundingBox<int>(0, 0, W - 1, H - 1));
    }

    // Colours, partial alphas and, on fluid layers, ridges of thick paint (the relief of a pixel reads
    // its neighbours' structure); they differ with the seed.
    void Paint(int position, int seed, const BoundingBox<int>& box)
    {
        LayerBitmap* layer = layers[std::size_t(position)];
        ColorAPremul* px = layer->GetImage()->GetColors();
        auto* fluidLayer = dynamic_cast<LayerFluid*>(layer);
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) {
                const std::size_t i = std::size_t(y) * W + x;
                const int v = (x * 3 + y * 5 + seed * 11) % 97;
                const unsigned char a = (unsigned char)(v * 2 + (seed % 3) * 30);
                px[i] = ColorAPremul((unsigned char)(a * 3 / 4), (unsigned char)(a / 2),
                                     (unsigned char)(a / (2 + seed % 5)), a);
                if (fluidLayer)
                    fluidLayer->mpStructure[i] =
                        (x / 20 + y / 15 + seed) % 3 == 0 ? 0.5f + float((x * y + seed) % 89) * 30.0f : 0.0f;
            }
    }

    std::vector<ColorAPremul> CanvasBytes()
    {
        const ColorAPremul* px = painter.mCanvas.GetImage()->GetColors();
        return std::vector<ColorAPremul>(px, px + std::size_t(W) * H);
    }
    std::vector<float> Sum() const
    {
        return std::vector<float>(engine->mpStructureSum.get(),
                                  engine->mpStructureSum.get() + std::size_t(W) * H);
    }
};

// The same run on both rigs: after each pass the two canvases and sums must be equal.
void run(const Scene& scene, Size size)
{
    Rig whole(scene, true, size), steps(scene, false, size);
    const int W = size.W, H = size.H;
    const int cur = scene.current;
    int passes = 0;
    const auto both = [&](const std::function<void(Rig&)>& pass) {
        pass(whole);
        pass(steps);
        ++passes;
        ASSERT_TRUE(whole.CanvasBytes() == steps.CanvasBytes()) << scene.name << ", pass " << passes;
        ASSERT_TRUE(whole.Sum() == steps.Sum()) << scene.name << ", pass " << passes;
    };
    const auto wholeCanvas = [](Rig& r) {
        r.manager.SetNeedsFullComposite();
        r.manager.InvalidateWholeCanvas();
        r.manager.Update(true);
    };
    both(wholeCanvas);
    // The relief's edges cut through the ridges of the structure.
    const BoundingBox<int> a(W / 8, H / 12, W - W / 16, H - H / 8), b(5, H / 3, W - 1, H - 1),
        c(W / 3, 0, W * 2 / 3, H - 1);
    both([&](Rig& r) {
        r.Paint(cur, 7, a);
        r.manager.RedrawBox(a, nullptr);
    });
    // A brush frame's pixels only, after a pass whose box the working image may still lag.
    std::vector<int> indices{0};
    for (int i = 0; i < 300; ++i)
        indices.push_back(((i * 7919) % (W * H)));
    const ImageOneFrame_PixelsIndicesIterator list(nullptr, indices.data(), int(indices.size()), W, H);
    both([&](Rig& r) {
        r.Paint(cur, 9, BoundingBox<int>(0, 0, W - 1, H - 1));
        r.manager.RedrawBox(BoundingBox<int>(0, 0, W - 1, H - 1), &list);
    });
    // The whole canvas again, over a working image that still lags the last pass's box.
    both(wholeCanvas);
    both([&](Rig& r) {
        r.Paint(cur, 11, b);
        r.manager.RedrawBox(b, nullptr);
    });
    both([&](Rig& r) {
        r.engine->RequestStructureReload();
        r.manager.RedrawBox(c, nullptr);
    });
    both(wholeCanvas);
    if (scene.takesWholePasses)
        EXPECT_GT(whole.wholePasses, 0) << scene.name;
    else
        EXPECT_EQ(whole.wholePasses, 0) << scene.name;
    EXPECT_EQ(steps.wholePasses, 0);
}

const std::vector<Scene>& scenes()
{
    using M = ColorMixMode;
    static const std::vector<Scene> all = {
        {"one fluid layer", {{true, true, 1.0f, M::NORMAL}}, 0, true, false, true},
        {"one fluid layer, SIMD engine", {{true, true, 1.0f, M::NORMAL}}, 0, true, true, true},
        {"fluid over a bitmap, painting on top",
         {{true, true, 1.0f, M::NORMAL}, {false, true, 1.0f, M::NORMAL}},
         0,
         true,
         false,
         true},
        {"two fluid layers, the top multiplied, no paper, painting at the bottom",
         {{true, true, 0.6f, M::MULTIPLY}, {true, true, 1.0f, M::NORMAL}},
         1,
         false,
         false,
         true},
        {"a hidden bitmap over fluid layers, painting in the middle, SIMD engine",
         {{false, false, 1.0f, M::NORMAL}, {true, true, 0.7f, M::NORMAL}, {true, true, 1.0f, M::SCREEN}},
         1,
         true,
         true,
         true},
        // A hidden top layer that nothing summed under zeroes the whole sum: drawn step by step.
        {"one hidden fluid layer", {{true, false, 1.0f, M::NORMAL}}, 0, true, false, false},
    };
    return all;
}

} // namespace

TEST(LayerCompositingWholePass, GivesTheBytesOfTheStepByStepPassOnOneThread)
{
    Threads use(1);
    for (const Scene& scene : scenes())
        run(scene, kLarge);
}

TEST(LayerCompositingWholePass, GivesTheBytesOfTheStepByStepPassOnSeveralThreads)
{
    Threads use(4);
    for (const Scene& scene : scenes())
        run(scene, kLarge);
}
