// The plain engine's results held to the byte: a wet canvas flowing for 200 steps, a stroke of every
// watercolour tool and an advection with far-reaching traces hash to the digests the engine gave when
// they were written down. The engine's loops may be reshaped for speed (fused, blocked, vectorised) but
// never change a result; a change of a brush's deposit changes the stroke digests, and whoever makes it
// writes the new ones here. Each runs with both builds of the row loops: AVX2 (where the processor has
// it) and SSE4.1.
#include "model/fluid/fluid_test_util.h"

#include "brush_aquarelle_rig.h"
#include "support/test_support.h"

#include "model/fluid/fluid_engine_cpp_rows.h"
#include "model/image/image_blend.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// FNV-1a, 64 bits.
struct Digest {
    std::uint64_t h = 14695981039346656037ull;
    void Add(const void* p, std::size_t bytes)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < bytes; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    std::string Text() const
    {
        char text[24];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
        return text;
    }
};

// What a step leaves for the next one and for the picture: the current array of every layer, the
// flow, the rendered pixels and the structure map.
std::string engine_digest(FluidEngineCPP& e, const Image& picture, const std::vector<float>& structure)
{
    Digest d;
    const auto bytes = fluid_test::engine_bytes(e, true);
    d.Add(bytes.data(), bytes.size());
    d.Add(picture.GetPixels(), std::size_t(picture.GetByteCount()));
    d.Add(structure.data(), structure.size() * sizeof(float));
    return d.Text();
}

// The benchmarks' wet canvas: water with pigment in every cell, a little uneven so that it moves.
void wet_everywhere(FluidEngineCPP& e)
{
    for (int y = 0; y < e.mHeight; ++y)
        for (int x = 0; x < e.mWidth; ++x) {
            const float water = 1.5f * (1.0f + 0.3f * float((x * 7 + y * 13) % 17) / 17.0f);
            const std::int64_t c = std::int64_t(y + e.mBorder[2]) * e.mGridWidth + x + e.mBorder[0];
            e.mMass.Current()[c] = water;
            e.mDensA.Current()[c] = 200.0f;
            e.mDensS.Current()[c] = 20.0f;
            e.mDensRGB.Current()[c] = FluidCellRGB{40.0f, 80.0f, 200.0f};
            e.mpFlow[c] = 255;
        }
    e.AddChangedBox(e.mBorder[0], e.mBorder[2], e.mBorder[0] + e.mWidth - 1, e.mBorder[2] + e.mHeight - 1);
    e.AddChangedBoxToActiveBox();
    e.InvalidateAll();
}

// The engine's row loops of at most this many lanes while it lives: 16 as the program runs (AVX2 where
// the processor has it), 4 the SSE4.1 build. The blends and the canvas drawing take the same cap, and
// give the same bytes at every width.
struct RowLanes {
    explicit RowLanes(int lanes) { set_blend_kernel_lanes_limit(lanes); }
    ~RowLanes() { set_blend_kernel_lanes_limit(16); }
};

constexpr int kRowLanes[] = {16, 4};

} // namespace

TEST(FluidEngineDigest, WetCanvasAfter200Steps)
{
    for (const int lanes : kRowLanes) {
        SCOPED_TRACE(testing::Message() << "row loops of " << lanes << " lanes");
        const RowLanes cap(lanes);
        const FluidCppRows* expectedRows = lanes < 8 || !__builtin_cpu_supports("avx2")
                                               ? &fluid_cpp_rows_sse41::kRows
                                               : &fluid_cpp_rows_avx2::kRows;
        ASSERT_EQ(&fluid_cpp_rows(), expectedRows);
        // The benchmarks' size: the row bands and the team's split are those the program runs.
        fluid_test::FluidCanvas c(2000, 1500);
        c.fluid.GetParams().mPaperFilename =
            test_support::source_path("resources/install/Papers/Aquarelle.png").toStdString();
        c.engine->LoadPaper();
        wet_everywhere(*c.engine);
        c.Run(200);
        EXPECT_GT(c.engine->mMaxVelocity, 0.0f);
        EXPECT_EQ(engine_digest(*c.engine, c.image, c.structure), "2a33a1bccce9d6fa");
    }
}

// One density advection on stale ratio sums, with a fast trace every few cells: those reaching beyond
// half a chunk's rows are added after the chunks, on taps that near traces share. The pulled layers
// and the ratios, on one thread and on a team.
TEST(FluidEngineDigest, AdvectionWithTracesBeyondAChunk)
{
    const int threads = omp_get_max_threads();
    for (const int lanes : kRowLanes)
        for (const int team : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "row loops of " << lanes << " lanes, " << team << " threads");
            const RowLanes cap(lanes);
            omp_set_num_threads(team);
            fluid_test::FluidCanvas c(320, 260);
            FluidEngineCPP& e = *c.engine;
            std::uint32_t state = 7;
            const auto next = [&state] {
                state = state * 1664525u + 1013904223u;
                return float(state >> 8) / float(1u << 24);
            };
            const BoundingBox<int> A(4, 4, e.mGridWidth - 5, e.mGridHeight - 5);
            e.mActiveBox = A;
            for (int y = 0; y < e.mGridHeight; ++y)
                for (int x = 0; x < e.mGridWidth; ++x) {
                    const std::int64_t i = c.Index(x, y);
                    e.mpRatioSum[i] = std::int64_t(next() * 3.0f * FluidEngineCPP::kRatioOne);
                    if (!A.Contains(x, y))
                        continue;
                    e.mMass.Current()[i] = next() * 2.0f;
                    e.mDensA.Current()[i] = next() * 300.0f;
                    e.mDensS.Current()[i] = next() * 20.0f;
                    e.mDensRGB.Current()[i] = FluidCellRGB{next() * 255.0f, next() * 255.0f, next() * 255.0f};
                    const float speed = (x * 3 + y * 5) % 7 == 0 ? 12.0f : 0.8f;
                    e.mUV.Next()[i] =
                        FluidCellUV{(next() * 2.0f - 1.0f) * speed, (next() * 2.0f - 1.0f) * speed};
                    e.mpChangeMap[i] = (x + 2 * y) % 5 == 0 ? 0 : 1;
                }
            e.AddVectDensity(e.mpFlow.get(), e.mpRatioSum.get(), e.mMass.Next(), e.mDensRGB.Next(),
                             e.mDensA.Next(), e.mDensS.Next(), e.mMass.Current(), e.mDensRGB.Current(),
                             e.mDensA.Current(), e.mDensS.Current(), e.mUV.Next(), e.mpChangeMap.get());
            Digest d;
            const std::size_t cells = std::size_t(e.mCellCount);
            d.Add(e.mMass.Next(), cells * sizeof(float));
            d.Add(e.mDensA.Next(), cells * sizeof(float));
            d.Add(e.mDensS.Next(), cells * sizeof(float));
            d.Add(e.mDensRGB.Next(), cells * sizeof(FluidCellRGB));
            d.Add(e.mpRatio.get(), cells * sizeof(float));
            EXPECT_EQ(d.Text(), "bd1d5ecb5df0f385");
        }
    omp_set_num_threads(threads);
}

TEST(FluidEngineDigest, StrokeOfEveryTool)
{
    using namespace aquarelle_brush_test;
    set_sampler_settings(0);
    // Each tool over a wet band of watercolour, across it; its digest a few steps later.
    const std::map<ToolId::Enum, const char*> expected{
        {ToolId::AQUARELLE_SMUDGE, "70564a6a056f41cc"},
        {ToolId::AQUARELLE_PAINT_WATERCOLOR, "083aa5a46601f8a3"},
        {ToolId::AQUARELLE_PAINT_ACRYLIC, "118d0ffc7fdb0986"},
        {ToolId::AQUARELLE_PAINT_INK, "b456f5aee507e868"},
        {ToolId::AQUARELLE_PAINT_PENCIL, "0f16c6f7de8344e8"},
        {ToolId::AQUARELLE_PAINT_PASTEL, "13f035b8b123076c"},
        {ToolId::AQUARELLE_PAINT_MARKER, "f4d7e17d42b769cc"},
        {ToolId::AQUARELLE_PAINT_AIRBRUSH, "c5781b5716b4e639"},
        {ToolId::AQUARELLE_ERASER, "eff0c481a556edc0"},
        {ToolId::AQUARELLE_BLEND, "868ccaa7253af66f"},
        {ToolId::AQUARELLE_BLOW, "9a150853077c8fcc"},
        {ToolId::AQUARELLE_WET, "db4af957f1e24dfd"},
        {ToolId::AQUARELLE_DRY, "887aa48f6628cfba"},
    };
    for (const int lanes : kRowLanes) {
        SCOPED_TRACE(testing::Message() << "row loops of " << lanes << " lanes");
        const RowLanes cap(lanes);
        std::size_t tools = 0;
        for (std::size_t k = 0;; ++k) {
            Rig rig(320, 280);
            const std::vector<BrushAquarelle*> all = rig.All();
            if (k >= all.size())
                break;
            BrushAquarelle& band = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
            rig.ApplyPreset(band);
            rig.Stroke(band, straight(30.0f, 140.0f, 290.0f, 140.0f, 30, 1.0f));
            rig.Steps(2);
            BrushAquarelle& tool = *all[k];
            rig.ApplyPreset(tool);
            rig.Stroke(tool, straight(160.0f, 30.0f, 170.0f, 250.0f, 24, 0.8f));
            rig.Steps(6);
            auto* e = dynamic_cast<FluidEngineCPP*>(&rig.Engine());
            ASSERT_NE(e, nullptr);
            const auto it = expected.find(tool.GetToolId());
            ASSERT_NE(it, expected.end()) << "a tool without a digest: " << int(tool.GetToolId());
            EXPECT_EQ(engine_digest(*e, rig.rendered, rig.structure), it->second)
                << "tool " << int(tool.GetToolId());
            ++tools;
        }
        EXPECT_EQ(tools, expected.size());
    }
}
