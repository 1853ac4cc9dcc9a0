#include "brush_aquarelle_engine_test_support.h"

#include "model/brush_engines/brush_aquarelle_engine_cpp.h"
#include "model/fluid/fluid_engine_cpp.h"

#include <gtest/gtest.h>

#include <memory>

using namespace aquarelle_test;
using Layer = FluidEngine_LayerType;

namespace {

// The plain paint engine on a plain fluid engine, with a one-dab line of weight 1 at the centre.
struct PaintRig {
    Fluid fluid;
    std::unique_ptr<FluidEngineCPP> engine;
    std::unique_ptr<BrushAquarellePrerendEngineCPP> prerend;
    std::unique_ptr<BrushAquarellePaintEngineCPP> paint;
    TestAquarelleTool tool{ToolId::AQUARELLE_PAINT_WATERCOLOR};
    int cx = 40, cy = 30;

    PaintRig()
        : engine(std::make_unique<FluidEngineCPP>(80, 60, &fluid.GetParams())),
          prerend(std::make_unique<BrushAquarellePrerendEngineCPP>(engine.get())),
          paint(std::make_unique<BrushAquarellePaintEngineCPP>(engine.get(), prerend.get()))
    {
        fluid.AttachEngine(engine.get());
        paint->mpBrush = &tool;
        prerend->GetLineBuffer()[dab_plane::Index(0, 0)] = 1.0f;
        prerend->mLineBox = BoundingBox<int>(256, 256, 256, 256);
    }
    ~PaintRig()
    {
        fluid.AttachEngine(nullptr);
        testing::internal::CaptureStderr();
        paint.reset();
        testing::internal::GetCapturedStderr();
    }
    std::int64_t Cell(int x, int y) const { return std::int64_t(y) * engine->mGridWidth + x; }
    float& F(Layer::Enum type, int x, int y) const
    {
        return engine_float_layer(engine.get(), type, 0)[Cell(x, y)];
    }
    int Byte(Layer::Enum type, int x, int y) const
    {
        return engine_byte_layer(engine.get(), type, 0).GetInt(Cell(x, y));
    }
    BrushAquarellePaintEngine::DrawParams Params() const
    {
        BrushAquarellePaintEngine::DrawParams p = paint_params(*prerend, *engine, cx, cy, 1.0f);
        p.strokeStart = true;
        p.opacity = 1.0f;
        return p;
    }
};

} // namespace

TEST(BrushAquarelleEnginePaint, FreshEngineAndBuffers)
{
    PaintRig rig;
    EXPECT_TRUE(rig.paint->mDirty);
    EXPECT_EQ(rig.paint->mColorR, 0.0f);
    int x = 5, y = 5;
    EXPECT_EQ(rig.paint->GetBuffer(4, &x, &y), nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(rig.paint->GetBuffer(-1, nullptr, nullptr), nullptr);
    EXPECT_EQ(rig.paint->GetBuffer(0, nullptr, nullptr)[1000], -1.0f);
    EXPECT_EQ(rig.paint->GetBuffer(3, nullptr, nullptr)[1000], 0.0f);
    // Unbound: nothing changes.
    rig.paint->mpBrush = nullptr;
    rig.paint->Draw(rig.Params());
    EXPECT_EQ(rig.F(Layer::DensA, rig.cx, rig.cy), 0.0f);
    // Bound to a tool that is no paint tool: nothing either.
    TestAquarelleTool wet(ToolId::AQUARELLE_WET);
    rig.paint->mpBrush = &wet;
    rig.paint->Draw(rig.Params());
    EXPECT_EQ(rig.F(Layer::DensA, rig.cx, rig.cy), 0.0f);
}

TEST(BrushAquarelleEnginePaint, NormalWetDepositAndDragFromTheSubStepStart)
{
    PaintRig rig;
    // The previous centre lies 10 cells to the left; one sub-step paints at the centre and drags from there.
    rig.F(Layer::DensA, rig.cx - 10, rig.cy) = 600.0f;
    BrushAquarellePaintEngine::DrawParams p = rig.Params();
    p.dx = 10.0f;
    p.smudge = 0.5f;
    rig.paint->Draw(p);
    const float A = 3000.0f;
    const float w = 1.0f;
    EXPECT_EQ(rig.Byte(Layer::ChangeMap, rig.cx, rig.cy), 1);
    EXPECT_FLOAT_EQ(rig.F(Layer::DensA, rig.cx, rig.cy), 600.0f * 0.5f + A * 0.5f);
    EXPECT_FLOAT_EQ(rig.F(Layer::DensR, rig.cx, rig.cy), 200.0f);
    EXPECT_EQ(rig.Byte(Layer::Flow, rig.cx, rig.cy), 255);
    EXPECT_FLOAT_EQ(rig.F(Layer::Mass, rig.cx, rig.cy), std::max(1.0f * p.water * 0.5f, 0.00001f));
    (void)w;
    EXPECT_EQ(rig.paint->mDirty, false);
    EXPECT_EQ(rig.paint->mColorR, 200.0f);
    EXPECT_LE(rig.engine->mChangedBox.x0, rig.cx);
}

TEST(BrushAquarelleEnginePaint, StencilProtectsAndErasingClears)
{
    PaintRig rig;
    unsigned char* stencils = static_cast<unsigned char*>(rig.engine->GetLayer(Layer::Stencils));
    stencils[rig.Cell(rig.cx, rig.cy)] = 0;
    rig.paint->Draw(rig.Params());
    EXPECT_EQ(rig.F(Layer::DensA, rig.cx, rig.cy), 0.0f);
    EXPECT_EQ(rig.Byte(Layer::ChangeMap, rig.cx, rig.cy), 0);
    stencils[rig.Cell(rig.cx, rig.cy)] = 255;
    rig.F(Layer::DensA, rig.cx, rig.cy) = 800.0f;
    rig.F(Layer::MidS, rig.cx, rig.cy) = 50.0f;
    rig.F(Layer::Mass, rig.cx, rig.cy) = 0.005f;
    engine_byte_layer(rig.engine.get(), Layer::Flow, 0).Set(rig.Cell(rig.cx, rig.cy), 200.0f);
    BrushAquarellePaintEngine::DrawParams p = rig.Params();
    p.erase = true;
    p.loadingType = LoadingType::FULL;
    rig.paint->GetBuffer(0, nullptr, nullptr)[0] = -1.0f;
    rig.paint->Draw(p);
    // Full strength: amounts, structure and flow gone, the water at its floor; the planes untouched.
    EXPECT_EQ(rig.F(Layer::DensA, rig.cx, rig.cy), 0.0f);
    EXPECT_EQ(rig.F(Layer::MidS, rig.cx, rig.cy), 0.0f);
    EXPECT_FLOAT_EQ(rig.F(Layer::Mass, rig.cx, rig.cy), 0.00001f);
    EXPECT_EQ(rig.Byte(Layer::Flow, rig.cx, rig.cy), 0);
    EXPECT_EQ(rig.paint->GetBuffer(0, nullptr, nullptr)[0], -1.0f);
    EXPECT_FALSE(rig.paint->mDirty);
}

TEST(BrushAquarelleEnginePaint, LoadingTypesAndPickUp)
{
    struct Case {
        int loading;
        bool dirty;
        float expectedRed;
    };
    // DIRTY keeps last stroke's paint unless the colour changed or the engine is dirty.
    const Case cases[] = {{LoadingType::FULL, false, 200.0f}, {LoadingType::NORMAL, false, 200.0f},
                          {LoadingType::DIRTY, false, 55.0f}, {LoadingType::DIRTY, true, 200.0f},
                          {LoadingType::EMPTY, false, -1.0f}, {0, false, 200.0f}};
    for (const Case& c : cases) {
        PaintRig rig;
        rig.paint->mColorR = 200.0f;
        rig.paint->mColorG = 40.0f;
        rig.paint->mColorB = 30.0f;
        rig.paint->mDirty = c.dirty;
        float* R = rig.paint->GetBuffer(0, nullptr, nullptr);
        R[dab_plane::Index(3, 3)] = 55.0f;
        BrushAquarellePaintEngine::DrawParams p = rig.Params();
        p.loadingType = c.loading;
        p.opacity = 0.0f;
        rig.paint->Draw(p);
        EXPECT_EQ(R[dab_plane::Index(3, 3)], c.expectedRed) << c.loading << " " << c.dirty;
    }
    // EMPTY picks the canvas under the footprint; pick-up later mixes toward the canvas colour.
    PaintRig rig;
    rig.F(Layer::DensA, rig.cx + 2, rig.cy) = 1500.0f;
    rig.F(Layer::DensG, rig.cx + 2, rig.cy) = 111.0f;
    BrushAquarellePaintEngine::DrawParams p = rig.Params();
    p.loadingType = LoadingType::EMPTY;
    p.opacity = 0.0f;
    rig.paint->Draw(p);
    EXPECT_EQ(rig.paint->GetBuffer(1, nullptr, nullptr)[dab_plane::Index(2, 0)], 111.0f);
    EXPECT_EQ(rig.paint->GetBuffer(0, nullptr, nullptr)[dab_plane::Index(5, 0)], -1.0f);
    // A negative amount on the canvas never indexes before the table.
    rig.F(Layer::DensA, rig.cx, rig.cy) = -50.0f;
    rig.F(Layer::MidA, rig.cx, rig.cy) = -1e30f;
    p.strokeStart = false;
    p.keepRatio = 0.2f;
    p.clipX0 = p.clipY0 = -3;
    p.clipX1 = p.clipY1 = 3;
    p.loadingType = LoadingType::NORMAL;
    rig.paint->GetBuffer(0, nullptr, nullptr)[dab_plane::Index(0, 0)] = 100.0f;
    rig.paint->Draw(p);
    SUCCEED();
}

// Loading EMPTY: the stroke carries the paint it picked up at the press. With an opacity above 0 it lays
// that paint down again, weighted by the opacity, over whatever the canvas holds by then; where it
// picked none it lays no paint, only water.
TEST(BrushAquarelleEnginePaint, EmptyLoadingLaysThePickedPaintByItsOpacity)
{
    struct Case {
        bool paintUnder;
        float opacity;
    } cases[] = {{true, 1.0f}, {true, 0.25f}, {true, 0.0f}, {false, 1.0f}};
    float redAtFullOpacity = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.paintUnder) + " opacity " + std::to_string(c.opacity));
        PaintRig rig;
        if (c.paintUnder) {
            rig.F(Layer::DensA, rig.cx, rig.cy) = 1500.0f;
            rig.F(Layer::DensR, rig.cx, rig.cy) = 120.0f;
            rig.F(Layer::DensG, rig.cx, rig.cy) = 80.0f;
            rig.F(Layer::DensB, rig.cx, rig.cy) = 40.0f;
        }
        // The press picks the canvas under the dab and lays nothing.
        BrushAquarellePaintEngine::DrawParams p = rig.Params();
        p.loadingType = LoadingType::EMPTY;
        p.opacity = 0.0f;
        rig.paint->Draw(p);
        ASSERT_EQ(rig.paint->GetBuffer(0, nullptr, nullptr)[dab_plane::Index(0, 0)],
                  c.paintUnder ? 120.0f : -1.0f);
        // Meanwhile the canvas there took another red; the next dab lays the picked paint over it.
        const float amountBefore = rig.F(Layer::DensA, rig.cx, rig.cy);
        if (c.paintUnder)
            rig.F(Layer::DensR, rig.cx, rig.cy) = 20.0f;
        p.strokeStart = false;
        p.opacity = c.opacity;
        rig.paint->Draw(p);
        const float red = rig.F(Layer::DensR, rig.cx, rig.cy);
        const float amount = rig.F(Layer::DensA, rig.cx, rig.cy);
        // Each of the two dabs brings its water, paint or not; the first one's has dried a little.
        const float water = p.subStepShare * p.water;
        EXPECT_FLOAT_EQ(rig.F(Layer::Mass, rig.cx, rig.cy), water + water * 0.98f);
        if (!c.paintUnder) {
            EXPECT_EQ(amount, 0.0f);
            EXPECT_EQ(red, 0.0f);
            continue;
        }
        if (c.opacity == 0.0f) {
            EXPECT_EQ(amount, amountBefore);
            EXPECT_EQ(red, 20.0f);
            continue;
        }
        // The picked paint joins by the weights of the two amounts: the dab's is the opacity's share of a
        // full load, on a cell without middle layer paint.
        const float A = c.opacity * 3000.0f * p.subStepShare;
        const float w = engine_weight(A), wd = engine_weight(amountBefore);
        EXPECT_FLOAT_EQ(red, (20.0f * wd + 120.0f * w) / (wd + w));
        EXPECT_FLOAT_EQ(rig.F(Layer::DensG, rig.cx, rig.cy), 80.0f);
        EXPECT_FLOAT_EQ(amount, amountBefore + (engine_weight(0.0f) + 1.0f) * A * 0.5f);
        EXPECT_GT(red, 20.0f);
        EXPECT_LT(red, 120.0f);
        if (c.opacity == 1.0f)
            redAtFullOpacity = red;
        else
            EXPECT_LT(red, redAtFullOpacity) << "less opacity, less of the picked paint";
    }
}

TEST(BrushAquarellePrerendEngine, SourceImagesAreComposedOnBlack)
{
    BrushAquarellePrerendEngineSimdMP pe;
    QImage shape(100, 50, QImage::Format_ARGB32);
    shape.fill(Qt::white);
    pe.SetShapeImage(shape, 10);
    ASSERT_EQ(pe.mShape.size(), QSize(512, 512));
    EXPECT_EQ(pe.mShape.pixel(256, 127), qRgba(0, 0, 0, 255));
    EXPECT_EQ(pe.mShape.pixel(256, 128), qRgba(255, 255, 255, 255));
    EXPECT_EQ(pe.mShape.pixel(256, 383), qRgba(255, 255, 255, 255));
    EXPECT_EQ(pe.mShape.pixel(256, 384), qRgba(0, 0, 0, 255));
    EXPECT_EQ(pe.mShape.pixel(0, 200), qRgba(0, 0, 0, 1));
    EXPECT_EQ(pe.mShape.pixel(300, 511), qRgba(0, 0, 0, 1));
    pe.SetShapeImage(QImage(), 10); // a preset without shape: black with its ring
    EXPECT_EQ(pe.mShape.pixel(256, 256), qRgba(0, 0, 0, 255));
    struct Case {
        QSize size;
        QPoint at;
        QSize placed;
    };
    const Case cases[] = {{{300, 200}, {106, 156}, {300, 200}},
                          {{1024, 512}, {0, 128}, {512, 256}},
                          {{512, 600}, {38, 0}, {436, 512}}};
    for (const Case& c : cases) {
        QImage texture(c.size, QImage::Format_ARGB32);
        texture.fill(Qt::white);
        pe.SetTextureImage(texture, 10, 1.0f, false);
        EXPECT_EQ(pe.mTexture.pixel(c.at), qRgba(255, 255, 255, 255)) << c.size.width();
        const QPoint last = c.at + QPoint(c.placed.width() - 1, c.placed.height() - 1);
        EXPECT_EQ(pe.mTexture.pixel(last), qRgba(255, 255, 255, 255)) << c.size.width();
        if (c.at.x() > 0) {
            EXPECT_EQ(pe.mTexture.pixel(c.at - QPoint(1, 0)), qRgba(0, 0, 0, 255));
        }
        if (c.at.y() > 0) {
            EXPECT_EQ(pe.mTexture.pixel(c.at - QPoint(0, 1)), qRgba(0, 0, 0, 255));
        }
    }
}

TEST(BrushAquarelleEnginePaint, DabBoxComesFromTheBrushLine)
{
    PaintRig rig;
    float* line = rig.prerend->GetLineBuffer();
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            line[dab_plane::Index(dx, dy)] = 1.0f;
    rig.prerend->mLineBox = BoundingBox<int>(254, 254, 258, 258);
    BrushAquarellePaintEngine::DrawParams p = rig.Params();
    // The brush's extent after a flush: a single cell.
    p.boxX0 = p.boxY0 = p.boxX1 = p.boxY1 = 0;
    p.clipX0 = p.clipY0 = p.clipX1 = p.clipY1 = 0;
    rig.paint->Draw(p);
    EXPECT_EQ(count_nonzero(*rig.engine, Layer::ChangeMap), 25);
    EXPECT_EQ(rig.engine->mChangedBox, BoundingBox<int>(rig.cx - 2, rig.cy - 2, rig.cx + 2, rig.cy + 2));
}
