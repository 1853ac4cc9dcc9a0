// The OpenGL pre-render engine against the plain one: the dab's look and the brush line computed by the
// GPU passes, read back, beside the same computed on the CPU from the same images and records.

#include "brush_aquarelle_rig.h"
#include "gl/brush_aquarelle_engine_opengl.h"
#include "gl/fluid_engine_opengl.h"
#include "gl/gl_brush_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace aquarelle_brush_test;
using Layer = FluidEngine_LayerType;

namespace {

struct Difference {
    double mean = 0.0;
    float worst = 0.0f;
    double sum[2] = {0.0, 0.0};
};

Difference compare(const float* a, const float* b)
{
    Difference d;
    for (int i = 0; i < 512 * 512; ++i) {
        const float e = std::fabs(a[i] - b[i]);
        d.worst = std::max(d.worst, e);
        d.mean += e;
        d.sum[0] += a[i];
        d.sum[1] += b[i];
    }
    d.mean /= 512.0 * 512.0;
    return d;
}

class PrerendOpenGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (rig.manager->mEngineType.load() != EngineType::OPENGL)
            GTEST_SKIP() << "no OpenGL context here";
        fe = static_cast<FluidEngineOpenGL*>(&rig.Engine());
        gpu = static_cast<BrushAquarellePrerendEngineOpenGL*>(
            rig.manager->GetEngines(EngineType::OPENGL)->prerendEngine);
        cpu = std::make_unique<BrushAquarellePrerendEngineCPP>(fe);
        // Paper grain and a height that crosses the limit, so the line's paper term has work.
        const EngineByteLayer paper = engine_byte_layer(fe, Layer::Paper, 0);
        const EngineFloatLayer densS = engine_float_layer(fe, Layer::DensS, 2);
        for (int y = 0; y < fe->mGridHeight; ++y)
            for (int x = 0; x < fe->mGridWidth; ++x) {
                const std::int64_t c = std::int64_t(y) * fe->mGridWidth + x;
                paper.Set(c, float((x * 37 + y * 91) % 256 - 128));
                densS[c] = float(x % 40) * 50.0f;
            }
        fe->GetRenderer()->PaintTexturesSendToGpu(Coord2d<int>{60, 40}, true);
        for (BrushAquarellePrerendEngine* e : Both()) {
            e->SetShapeImage(soft_disc_shape(), 90);
            e->SetTextureImage(even_texture(), 90, 1.0f, false);
        }
    }

    std::vector<BrushAquarellePrerendEngine*> Both() { return {gpu, cpu.get()}; }

    void Dab(float size, float rotation, float opacity, int grainX = 0)
    {
        BrushAquarellePrerendEngine::ComputeMask_Parameters mask;
        mask.size = size;
        mask.rotation = rotation;
        const float a = float(std::fmod(rotation, 90.0f)) * 3.14159265f / 180.0f;
        mask.extent = (std::sin(a) + std::cos(a)) * size;
        BrushAquarellePrerendEngine::ComputeLook_Parameters look;
        look.extent = mask.extent;
        look.opacity = opacity;
        look.toolId = int(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        for (BrushAquarellePrerendEngine* e : Both()) {
            e->mGrainOffsetX = grainX;
            e->ComputeBrushOne(true, true, mask, look, BrushPresetAquarelle::Params());
        }
    }

    // Dab i of a short line of mode 2 over the paper, on both engines.
    void LineDab(int i)
    {
        BrushAquarellePrerendEngine::BrushLine_Parameters p;
        p.mode = 2;
        p.extent = 17.0f;
        p.index = i;
        p.x = 40.5f + 3.5f * float(i);
        p.y = 30.25f + 1.25f * float(i);
        p.offsetX = 40 - int(p.x);
        p.offsetY = 30 - int(p.y);
        p.stepX = i == 0 ? 0 : int(p.x) - 40;
        p.stepY = i == 0 ? 0 : int(p.y) - 30;
        p.paintLimit = 1500.0f;
        p.paperInfluence = 0.4f;
        gpu->BrushLine(p);
        cpu->BrushLine(p);
    }

    Rig rig{120, 80, EngineType::OPENGL};
    FluidEngineOpenGL* fe = nullptr;
    BrushAquarellePrerendEngineOpenGL* gpu = nullptr;
    std::unique_ptr<BrushAquarellePrerendEngineCPP> cpu;
};

// Both engines take the shape scaled to the shape size by Qt and then turn and scale it to the dab with
// bilinear sampling; Qt's painter and the GPU place and weigh the four texels of a sample a little
// differently. Measured on llvmpipe: at most 0.009 (of 1) in a texel, the dab's total within 0.4 %. A dab
// off by a pixel, turned the wrong way or of another size differs by 0.05 and more at the rim.
TEST_F(PrerendOpenGL, DabLookMatchesThePlainEngine)
{
    struct Case {
        float size, rotation, opacity;
        int grainX;
    };
    const Case cases[] = {
        {20.0f, 0.0f, 1.0f, 0}, {12.5f, 30.0f, 0.6f, 0}, {60.0f, 75.0f, 0.9f, 7}, {3.0f, 10.0f, 1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Dab(c.size, c.rotation, c.opacity, c.grainX);
        const Difference d = compare(gpu->GetBrushOneBuffer(), cpu->GetBrushOneBuffer());
        EXPECT_NEAR(d.sum[0], d.sum[1], 0.01 * d.sum[1]);
        EXPECT_LE(d.worst, 0.03f);
    }
    // With neither part asked for, the pass still renders the stored look.
    const std::vector<float> dab(gpu->GetBrushOneBuffer(), gpu->GetBrushOneBuffer() + 512 * 512);
    const std::vector<float> zeros(std::size_t(512) * 512, 0.0f);
    gpu->SetBrushOneBuffer(zeros.data());
    gpu->ComputeBrushOne(false, false, {}, {}, BrushPresetAquarelle::Params());
    EXPECT_EQ(compare(gpu->GetBrushOneBuffer(), dab.data()).worst, 0.0f);
}

// A line start redraws what the map it writes may hold of an older line: nothing after a clear or an
// uploaded empty line (only the dab's windows are drawn), an uploaded line's cells wherever they lie.
// The GPU line must then equal the plain engine's drawn from an empty line.
TEST_F(PrerendOpenGL, ALineStartClearsWhatTheMapItWritesHolds)
{
    Dab(14.0f, 20.0f, 0.8f);
    gpu->SetBrushOneBuffer(cpu->GetBrushOneBuffer());
    const BoundingBox<int> patch(400, 300, 420, 310);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        std::vector<float> uploaded(std::size_t(512) * 512, 0.0f);
        if (held)
            for (int y = patch.y0; y <= patch.y1; ++y)
                for (int x = patch.x0; x <= patch.x1; ++x)
                    uploaded[std::size_t(y) * 512 + std::size_t(x)] = 0.5f;
        const std::vector<float> empty(std::size_t(512) * 512, 0.0f);
        // Into the map the line start reads, which the second dab of the line writes.
        gpu->SetLineBuffer(uploaded.data());
        cpu->SetLineBuffer(empty.data());
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            LineDab(i);
            BoundingBox<int> windows = gpu->mDabBox;
            windows.Add(gpu->mPrevDabBox);
            BoundingBox<int> expected = windows;
            if (held && i == 1)
                expected.Add(patch);
            EXPECT_EQ(gpu->LastLineRect(), expected);
            const Difference d = compare(gpu->GetLineBuffer(), cpu->GetLineBuffer());
            ASSERT_GT(d.sum[1], 1.0);
            EXPECT_LE(d.worst, 1e-5f);
        }
    }
}

// Lines of dabs, of both modes the brushes use, over paper and a height that crosses the limit, from the
// plain engine's dab: the pass does the plain engine's single-precision arithmetic, so the lines agree to
// rounding. Each line starts from an empty line wherever the one before lay.
TEST_F(PrerendOpenGL, BrushLineMatchesThePlainEngine)
{
    Dab(14.0f, 20.0f, 0.8f);
    gpu->SetBrushOneBuffer(cpu->GetBrushOneBuffer());
    struct Line {
        int mode;
        float x0, y0, dx, dy;
        int dabs;
    };
    const Line lines[] = {{2, 40.5f, 30.25f, 3.5f, 1.25f, 6},
                          {0, 90.0f, 50.0f, -2.0f, 2.5f, 5},
                          {258, 70.0f, 20.0f, 0.0f, 4.0f, 3}};
    bool first = true;
    for (const Line& l : lines) {
        int lastX = 0, lastY = 0;
        for (int i = 0; i < l.dabs; ++i) {
            SCOPED_TRACE(l.mode * 100 + i);
            BrushAquarellePrerendEngine::BrushLine_Parameters p;
            p.mode = l.mode;
            p.extent = 17.0f;
            p.index = i;
            p.x = l.x0 + l.dx * float(i);
            p.y = l.y0 + l.dy * float(i);
            p.offsetX = int(l.x0) - int(p.x);
            p.offsetY = int(l.y0) - int(p.y);
            p.stepX = i == 0 ? 0 : int(p.x) - lastX;
            p.stepY = i == 0 ? 0 : int(p.y) - lastY;
            lastX = int(p.x);
            lastY = int(p.y);
            p.paintLimit = 1500.0f;
            p.paperInfluence = 0.4f;
            // The CPU keeps modes other than 0 and 2 out; 258 is mode 2 in its low byte.
            BrushAquarellePrerendEngine::BrushLine_Parameters q = p;
            q.mode = p.mode & 0xff;
            const int index = gpu->LineIndex();
            gpu->BrushLine(p);
            cpu->BrushLine(q);
            EXPECT_EQ(gpu->LineIndex(), 1 - index);
            // The maps start zero: the first line start has nothing of an older line to clear.
            if (first || i == 2) {
                BoundingBox<int> both = gpu->mDabBox;
                both.Add(gpu->mPrevDabBox);
                EXPECT_EQ(gpu->LastLineRect(), both);
            }
            first = false;
            const Difference d = compare(gpu->GetLineBuffer(), cpu->GetLineBuffer());
            ASSERT_GT(d.sum[1], 1.0);
            EXPECT_LE(d.worst, 1e-5f);
        }
    }
    // A dab painted alone leaves the line and its maps.
    BrushAquarellePrerendEngine::BrushLine_Parameters alone;
    alone.mode = 2;
    alone.x = 30.0f;
    alone.y = 30.0f;
    alone.extent = 10.0f;
    alone.flag = true;
    const std::vector<float> line(gpu->GetLineBuffer(), gpu->GetLineBuffer() + 512 * 512);
    const int index = gpu->LineIndex();
    gpu->BrushLine(alone);
    EXPECT_EQ(gpu->LineIndex(), index);
    EXPECT_EQ(compare(gpu->GetLineBuffer(), line.data()).worst, 0.0f);
}

} // namespace
