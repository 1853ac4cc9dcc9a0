// The render-only read-back of the OpenGL engine: what the GPU painted reaches the fluid layer's image
// and structure map one call later, without a simulation step, with the bytes the CPU renderer gives.

#include "brush_aquarelle_rig.h"
#include "gl/fluid_engine_opengl.h"
#include "gl/gl_brush_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace aquarelle_brush_test;
using Layer = FluidEngine_LayerType;

namespace {

bool opengl_available(Rig& rig)
{
    return rig.manager->mEngineType.load() == EngineType::OPENGL;
}

// Paint, water and height of every kind the renderer meets in the cells of a grid box, on the CPU.
void fill_cells(FluidEngine& fe, const BoundingBox<int>& grid, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> colour(0.0f, 255.0f), amount(0.0f, 2500.0f), unit(0.0f, 1.0f);
    const Layer::Enum colours[] = {Layer::DensR, Layer::DensG, Layer::DensB,
                                   Layer::MidR,  Layer::MidG,  Layer::MidB};
    for (int y = grid.y0; y <= grid.y1; ++y)
        for (int x = grid.x0; x <= grid.x1; ++x) {
            const std::int64_t c = std::int64_t(y) * fe.mGridWidth + x;
            for (Layer::Enum l : colours)
                engine_float_layer(&fe, l, 2)[c] = colour(random);
            engine_float_layer(&fe, Layer::DensA, 2)[c] = amount(random);
            engine_float_layer(&fe, Layer::MidA, 2)[c] = (x + y) % 3 == 0 ? 0.0f : amount(random);
            engine_float_layer(&fe, Layer::Mass, 2)[c] = unit(random);
            engine_float_layer(&fe, Layer::DensS, 2)[c] = unit(random) - 0.5f;
            engine_float_layer(&fe, Layer::MidS, 2)[c] = unit(random);
            engine_byte_layer(&fe, Layer::Flow, 2).Set(c, float(random() % 256));
        }
}

struct Layer2 {
    std::vector<unsigned char> pixels;
    std::vector<float> structure;
};

Layer2 snapshot(const Rig& rig)
{
    const unsigned char* p = rig.rendered.GetPixels();
    return {std::vector<unsigned char>(p, p + std::size_t(rig.width) * rig.height * 4), rig.structure};
}

// The CPU renderer's bytes and heights of the whole canvas from the engine's arrays. Leaves the rig's
// layer as it found it.
Layer2 cpu_render(Rig& rig)
{
    const Layer2 before = snapshot(rig);
    auto& fe = static_cast<FluidEngineCPP&>(rig.Engine());
    fe.FlushPendingPaint();
    Image image(rig.width, rig.height);
    std::memset(image.GetPixels(), 0, std::size_t(rig.width) * rig.height * 4);
    fe.mChangedBox = fe.GetFullBox();
    fe.RenderBlendAll(&image);
    Layer2 out{std::vector<unsigned char>(image.GetPixels(),
                                          image.GetPixels() + std::size_t(rig.width) * rig.height * 4),
               rig.structure};
    rig.structure = before.structure;
    return out;
}

// Whether every pixel and height of a canvas box equals between two layers.
bool box_equal(const Rig& rig, const Layer2& a, const Layer2& b, const BoundingBox<int>& canvas)
{
    for (int y = canvas.y0; y <= canvas.y1; ++y)
        for (int x = canvas.x0; x <= canvas.x1; ++x) {
            const std::size_t i = std::size_t(y) * rig.width + x;
            if (std::memcmp(&a.pixels[i * 4], &b.pixels[i * 4], 4) != 0 || a.structure[i] != b.structure[i])
                return false;
        }
    return true;
}

class RenderOnly : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!opengl_available(rig))
            GTEST_SKIP() << "no OpenGL context here";
        fe = static_cast<FluidEngineOpenGL*>(&rig.Engine());
        renderer = fe->GetRenderer();
        // Two painted areas of the canvas, A and B, in grid coordinates.
        fill_cells(*fe, a, 1);
        fill_cells(*fe, b, 2);
        renderer->PaintTexturesSendToGpu(Coord2d<int>{32, 24}, true);
        ASSERT_TRUE(renderer->IsTileValid());
    }
    // Marks a grid box as painted on the GPU.
    void Painted(const BoundingBox<int>& grid)
    {
        const BoundingBox<int> t = renderer->TileBox();
        renderer->AddChangedBox(grid.x0 - t.x0, grid.y0 - t.y0, grid.x1 - t.x0, grid.y1 - t.y0);
    }
    static BoundingBox<int> Canvas(const BoundingBox<int>& grid)
    {
        return BoundingBox<int>(grid.x0 - 4, grid.y0 - 4, grid.x1 - 4, grid.y1 - 4);
    }

    Rig rig{64, 48, EngineType::OPENGL};
    FluidEngineOpenGL* fe = nullptr;
    GLBrushRenderer* renderer = nullptr;
    const BoundingBox<int> a{10, 8, 30, 20};
    const BoundingBox<int> b{40, 30, 50, 44};
};

// The GPU program follows the CPU renderer's arithmetic step for step (see the RenderBlend test), and
// the transfer copies bytes and floats unchanged: the layer must match the CPU to the byte.
TEST_F(RenderOnly, LayerFollowsOneCallBehindWithTheCpuRenderersBytes)
{
    const Layer2 empty = snapshot(rig);
    const Layer2 cpu = cpu_render(rig);
    ASSERT_FALSE(box_equal(rig, empty, cpu, Canvas(a)));

    Painted(a);
    const int count = renderer->ReadBackCount();
    renderer->ProcessPaintFramebufferOnCpu_RenderOnly(false);
    // The first call starts the transfer of A and has nothing to unpack yet.
    EXPECT_EQ(renderer->ReadBackCount(), count + 1);
    EXPECT_TRUE(renderer->RenderBox().IsEmpty());
    EXPECT_EQ(snapshot(rig).pixels, empty.pixels);

    rig.rendered.ResetChangedBox();
    Painted(b);
    renderer->ProcessPaintFramebufferOnCpu_RenderOnly(true);
    const Layer2 after = snapshot(rig);
    EXPECT_TRUE(box_equal(rig, after, cpu, Canvas(a)));
    EXPECT_TRUE(box_equal(rig, after, empty, Canvas(b))) << "B is the transfer now pending";
    EXPECT_EQ(rig.rendered.GetChangedBox(), Canvas(a));

    // An empty render box: no call goes through, B stays pending.
    renderer->ProcessPaintFramebufferOnCpu_RenderOnly(true);
    EXPECT_EQ(renderer->ReadBackCount(), count + 2);
    EXPECT_TRUE(box_equal(rig, snapshot(rig), empty, Canvas(b)));

    // Without force a call may wait for the GPU: the area stays in the render box until one goes through.
    Painted(BoundingBox<int>(4, 4, 4, 4));
    for (int i = 0; i < 1000 && !renderer->RenderBox().IsEmpty(); ++i)
        renderer->ProcessPaintFramebufferOnCpu_RenderOnly(false);
    EXPECT_TRUE(box_equal(rig, snapshot(rig), cpu, Canvas(b)));
}

// What ends a pending transfer without unpacking it: a painted area wholly outside the canvas (its
// fences are gone), a new stroke's upload, a step that rendered the arrays itself.
TEST_F(RenderOnly, PendingTransferIsDroppedWhereItWouldBeStale)
{
    const Layer2 empty = snapshot(rig);
    const Layer2 cpu = cpu_render(rig);
    enum How { OutsideCanvas, RestartUpload, Dropped };
    for (How how : {OutsideCanvas, RestartUpload, Dropped}) {
        SCOPED_TRACE(int(how));
        rig.structure = empty.structure;
        std::memset(rig.rendered.GetPixels(), 0, empty.pixels.size());
        Painted(a);
        renderer->ProcessPaintFramebufferOnCpu_RenderOnly(true);
        const int count = renderer->ReadBackCount();
        if (how == OutsideCanvas) {
            Painted(BoundingBox<int>(1, 1, 3, 3)); // the grid's border
            renderer->ProcessPaintFramebufferOnCpu_RenderOnly(true);
            EXPECT_EQ(renderer->ReadBackCount(), count);
            EXPECT_TRUE(renderer->RenderBox().IsEmpty());
        } else if (how == RestartUpload) {
            renderer->PaintTexturesSendToGpu(Coord2d<int>{32, 24}, true);
        } else {
            renderer->DropRenderOnlyTransfers();
        }
        Painted(b);
        renderer->ProcessPaintFramebufferOnCpu_RenderOnly(true);
        EXPECT_TRUE(box_equal(rig, snapshot(rig), empty, Canvas(a)));
        // The next area still goes the normal way.
        Painted(BoundingBox<int>(4, 4, 4, 4));
        renderer->ProcessPaintFramebufferOnCpu_RenderOnly(true);
        EXPECT_TRUE(box_equal(rig, snapshot(rig), cpu, Canvas(b)));
    }
}

// A layer image smaller than the canvas takes the rows that fit and says so for the others.
TEST_F(RenderOnly, AnImageSmallerThanTheCanvasTakesTheRowsThatFit)
{
    const Layer2 cpu = cpu_render(rig);
    Image small(64, 12);
    std::memset(small.GetPixels(), 0, 64 * 12 * 4);
    rig.fluid.SetTarget(&small, rig.structure.data());
    Painted(a); // canvas rows 4 to 16
    renderer->ProcessPaintFramebufferOnCpu_RenderOnly(true);
    testing::internal::CaptureStderr();
    Painted(b);
    renderer->ProcessPaintFramebufferOnCpu_RenderOnly(true);
    const std::string err = testing::internal::GetCapturedStderr();
    rig.fluid.SetTarget(&rig.rendered, rig.structure.data());
    EXPECT_NE(err.find("ASSERT FAILED! topleft_canvas:[6, 4] y:8 img_width:64 img_height:12"),
              std::string::npos)
        << err;
    for (int y = 4; y < 12; ++y)
        EXPECT_EQ(std::memcmp(small.GetPixels() + (y * 64 + 6) * 4, &cpu.pixels[std::size_t(y * 64 + 6) * 4],
                              21 * 4),
                  0)
            << y;
}

// A stroke painted on the GPU shows on the layer while it is painted, before any simulation step, as the
// CPU renders the same arrays; the step then renders it from the CPU.
TEST(RenderOnlyStroke, StrokeOnTheGpuReachesTheLayerWithoutAStep)
{
    Rig rig(96, 64, EngineType::OPENGL);
    if (!opengl_available(rig))
        GTEST_SKIP() << "no OpenGL context here";
    auto* fe = static_cast<FluidEngineOpenGL*>(&rig.Engine());
    BrushAquarelle& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    rig.ApplyPreset(brush);
    rig.Steps(1);
    const int before = fe->GetRenderer()->ReadBackCount();
    std::vector<PointerSample> samples;
    for (int i = 0; i < 16; ++i)
        samples.push_back({10.0f + 5.0f * i, 30.0f + float(i % 3), -1.0f, 16 * i});
    rig.Stroke(brush, samples);
    EXPECT_GT(fe->GetRenderer()->ReadBackCount(), before + 1);
    const Layer2 shown = snapshot(rig);
    int painted = 0;
    for (std::size_t i = 3; i < shown.pixels.size(); i += 4)
        painted += shown.pixels[i] != 0;
    EXPECT_GT(painted, 200);
    // The last pass's transfer is unpacked by the next call that goes through.
    GLBrushRenderer* r = fe->GetRenderer();
    r->AddChangedBox(4 - r->TileBox().x0, 4 - r->TileBox().y0, 4 - r->TileBox().x0, 4 - r->TileBox().y0);
    r->ProcessPaintFramebufferOnCpu_RenderOnly(true);
    const Layer2 cpu = cpu_render(rig);
    EXPECT_TRUE(box_equal(rig, snapshot(rig), cpu, BoundingBox<int>(0, 0, rig.width - 1, rig.height - 1)));
}

} // namespace
