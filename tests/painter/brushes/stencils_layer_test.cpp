// The stencils mask as the fluid engines get it: composed from the stencils' masks, written into each
// CPU engine's Stencils layer at that engine's own canvas origin, and respected by a wet stroke and the
// paint's flow afterwards on both engines.

#include "brush_aquarelle_rig.h"
#include "model/stencils/stencils_layer.h"
#include "painter/stencils_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace stencils_test;

namespace {

constexpr int kW = 96;
constexpr int kH = 48;

int cell(const FluidEngine& e, int x, int y)
{
    return (y + e.mBorder[2]) * e.mGridWidth + x + e.mBorder[0];
}

const unsigned char* stencil_cells(FluidEngine& e)
{
    return static_cast<const unsigned char*>(e.GetLayer(FluidEngine_LayerType::Stencils));
}

QImage black_block(int w, int h)
{
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(0);
    return mask;
}

} // namespace

TEST(StencilsMask, ComposesByMultiplyingEveryPartThroughItsPlacement)
{
    auto half = std::make_shared<const QImage>([] {
        QImage m(10, 10, QImage::Format_Grayscale8);
        m.fill(128);
        return m;
    }());
    const QImage mask = compose_stencils_mask(
        40, 20, {{half, QTransform::fromTranslate(4, 2)}, {half, QTransform::fromTranslate(4, 2)}});
    ASSERT_EQ(mask.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(mask.pixelColor(8, 6).red(), 64); // 128 x 128 / 255, rounded as the multiply does
    EXPECT_EQ(mask.pixelColor(3, 6).red(), 255);
    EXPECT_EQ(mask.pixelColor(14, 6).red(), 255);
    EXPECT_EQ(mask.pixelColor(8, 1).red(), 255);
}

// The plain engine's grid has a border of 4 on every side, the SIMD engine's 16 on the left and 1 on
// top: the same canvas pixel lies in different cells, and the mask must land on the canvas in both.
TEST(StencilsMask, ReachesBothCpuEnginesAtTheirCanvasOrigin)
{
    for (const EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        SCOPED_TRACE(int(type));
        aquarelle_brush_test::Rig rig(kW, kH, type);
        FluidEngine& e = rig.Engine();
        const auto block = std::make_shared<const QImage>(black_block(1, 1));
        const QImage mask = compose_stencils_mask(
            kW, kH,
            {{block, QTransform::fromTranslate(0, 0)}, {block, QTransform::fromTranslate(kW - 1, kH - 1)}});
        ASSERT_TRUE(write_stencils_layer(e, &mask));
        const unsigned char* s = stencil_cells(e);
        EXPECT_EQ(s[cell(e, 0, 0)], 0);
        EXPECT_EQ(s[cell(e, kW - 1, kH - 1)], 0);
        EXPECT_EQ(s[cell(e, 1, 0)], 255);
        EXPECT_EQ(s[cell(e, 0, 1)], 255);
        int blocked = 0;
        for (int i = 0; i < e.mGridWidth * e.mGridHeight; ++i)
            blocked += s[i] != 255;
        EXPECT_EQ(blocked, 2);

        // A mask of another canvas size is refused and changes nothing; a null one frees every cell.
        const QImage other = compose_stencils_mask(kW + 1, kH, {{block, QTransform()}});
        EXPECT_FALSE(write_stencils_layer(e, &other));
        EXPECT_EQ(s[cell(e, 0, 0)], 0);
        ASSERT_TRUE(write_stencils_layer(e, nullptr));
        EXPECT_EQ(s[cell(e, 0, 0)], 255);
    }
}

// A stencil covering the left half of the canvas, placed through the manager, and a wet watercolour
// stroke across the whole width: on both engines the covered cells get no paint and no water, neither
// during the stroke nor while the paint flows afterwards, and both engines' masks agree cell for cell.
TEST(StencilsMask, MaskedWetStrokeLeavesCoveredCellsUntouchedOnBothEngines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Left 40 columns covered; the manager places the picture at the canvas origin.
    const QString picture = write_rect_picture(dir.filePath("half.png"), kW, kH, QRect(0, 0, 40, kH));
    std::vector<std::vector<unsigned char>> masks;
    for (const EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        SCOPED_TRACE(int(type));
        aquarelle_brush_test::Rig rig(kW, kH, type);
        FluidEngine& e = rig.Engine();
        StencilsPainter painter(kW, kH, &rig.fluid);
        auto manager = std::make_shared<StencilsManager>();
        painter.stencils = manager;
        manager->SetPainter(&painter);
        const AffineTransform atOrigin;
        ASSERT_TRUE(manager->AddStencil(picture, QString(), &atOrigin));

        const unsigned char* s = stencil_cells(e);
        std::vector<unsigned char> canvasMask;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                canvasMask.push_back(s[cell(e, x, y)]);
        masks.push_back(canvasMask);
        ASSERT_EQ(s[cell(e, 10, 10)], 0);
        ASSERT_EQ(s[cell(e, 60, 10)], 255);

        using L = FluidEngine_LayerType;
        const std::vector<L::Enum> layers{L::DensA, L::MidA, L::Mass, L::U, L::V};
        auto masked_sum = [&](L::Enum layer) { return rig.Sum(layer, 0, 0, 38, kH - 1); };
        std::vector<double> before;
        for (L::Enum l : layers)
            before.push_back(masked_sum(l));

        BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        rig.ApplyPreset(brush);
        rig.Stroke(brush, aquarelle_brush_test::straight(4, kH / 2.0f, kW - 4, kH / 2.0f, 30, 1.0f));
        for (std::size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ(masked_sum(layers[i]), before[i]) << "after the stroke, layer " << layers[i];
        rig.Steps(60);
        for (std::size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ(masked_sum(layers[i]), before[i]) << "after the flow, layer " << layers[i];
        // The stroke did paint where the canvas is free.
        EXPECT_GT(rig.Sum(L::DensA, 44, 0, kW - 1, kH - 1) + rig.Sum(L::MidA, 44, 0, kW - 1, kH - 1), 0.0);
        rig.Picture().save(test_support::output_dir() + QStringLiteral("/stencils_masked_stroke_%1.png")
                                                            .arg(type == EngineType::CPP
                                                                     ? QStringLiteral("plain")
                                                                     : QStringLiteral("simd")));
    }
    EXPECT_EQ(masks[0], masks[1]);
}

// Every watercolour tool leaves blocked cells as they are, on both engines: wet paint lies under the
// stencil's left half, then each tool strokes across the whole canvas.
TEST(StencilsMask, EveryToolLeavesBlockedCellsAsTheyAreOnBothEngines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = write_rect_picture(dir.filePath("half.png"), kW, kH, QRect(0, 0, 40, kH));
    using L = FluidEngine_LayerType;
    const std::vector<L::Enum> layers{L::DensA, L::DensR, L::MidA, L::MidR, L::Mass, L::U, L::V};
    for (const EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        for (const char* tool : {"wet", "dry", "eraser", "blend", "blow", "smudge"}) {
            SCOPED_TRACE(std::string(tool) + (type == EngineType::CPP ? " plain" : " simd"));
            aquarelle_brush_test::Rig rig(kW, kH, type);
            BrushAquarellePaintInterface& paint = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
            rig.ApplyPreset(paint);
            rig.Stroke(paint, aquarelle_brush_test::straight(4, kH / 2.0f, kW - 4, kH / 2.0f, 30, 1.0f));
            rig.Steps(3);

            StencilsPainter painter(kW, kH, &rig.fluid);
            auto manager = std::make_shared<StencilsManager>();
            manager->SetPainter(&painter);
            const AffineTransform atOrigin;
            ASSERT_TRUE(manager->AddStencil(picture, QString(), &atOrigin));
            auto blocked = [&](L::Enum layer) {
                std::vector<float> cells;
                const EngineFloatLayer l = engine_float_layer(&rig.Engine(), layer, 0);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < 40; ++x)
                        cells.push_back(l[cell(rig.Engine(), x, y)]);
                return cells;
            };
            std::vector<std::vector<float>> before;
            for (L::Enum l : layers)
                before.push_back(blocked(l));
            ASSERT_GT(rig.Sum(L::DensA, 0, 0, 38, kH - 1), 0.0);

            const std::map<std::string, BrushAquarelle*> tools{
                {"wet", rig.wet.get()},     {"dry", rig.dry.get()},   {"eraser", rig.eraser.get()},
                {"blend", rig.blend.get()}, {"blow", rig.blow.get()}, {"smudge", rig.smudge.get()}};
            BrushAquarelle& brush = *tools.at(tool);
            rig.ApplyPreset(brush);
            rig.Stroke(brush,
                       aquarelle_brush_test::straight(4, kH / 2.0f + 2, kW - 4, kH / 2.0f - 2, 30, 1.0f));
            for (std::size_t i = 0; i < layers.size(); ++i) {
                const std::vector<float> after = blocked(layers[i]);
                float worst = 0.0f;
                int where = -1;
                for (std::size_t k = 0; k < after.size(); ++k)
                    if (std::abs(after[k] - before[i][k]) > worst) {
                        worst = std::abs(after[k] - before[i][k]);
                        where = int(k);
                    }
                EXPECT_EQ(worst, 0.0f)
                    << "layer " << layers[i] << " cell " << where % 40 << "," << where / 40;
            }
            manager->SetPainter(nullptr);
        }
    }
}
