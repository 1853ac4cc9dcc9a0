/*
 * Checks the SIMD aquarelle paint engine against itself on different thread counts and against
 * scalar formulas written out here. A rig fills a fluid engine with repeatable patterns, stamps a
 * two-dab line and hands out draw parameters, so two rigs of the same size start from the same
 * bytes. A dab passes through five stages in a fixed order: colour fill, refill, pick-up, deposit
 * and velocity push. The colour planes and the fluid layers carry state from stage to stage and
 * from dab to dab. The tests call the stages one by one or call Draw, then compare layers or whole
 * snapshots, mostly bit for bit.
 */
#include "brush_aquarelle_engine_test_support.h"

#include "model/brush_engines/brush_aquarelle_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_params.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace aquarelle_test;
using Layer = FluidEngine_LayerType;

namespace {

// The seeding pattern depends on each layer's enum value, and Snapshot copies the layers in this
// order. Flow and ChangeMap are copied apart, with their own cell size.
const Layer::Enum kFloatLayers[] = {Layer::U,     Layer::V,     Layer::Mass,  Layer::DensR,
                                    Layer::DensG, Layer::DensB, Layer::DensA, Layer::MidR,
                                    Layer::MidG,  Layer::MidB,  Layer::MidA};

// The paper influence of the rig's line: the paper's relief in the deposit's paper term.
constexpr float kLinePaperInfluence = 0.4f;

// A SIMD fluid with paint, water and paper of its own pattern, a stamped line and a bound paint tool.
struct SimdPaintRig {
    // Declared first because the fluid engine is built with a pointer to this object's parameters.
    // Members are constructed in declaration order, which also puts the engine and the prerender
    // before the paint engine that takes both.
    Fluid fluid;
    std::unique_ptr<FluidEngineSimdMP> engine;
    std::unique_ptr<BrushAquarellePrerendEngineSimdMP> prerend;
    std::unique_ptr<BrushAquarellePaintEngineSimdMP> paint;
    TestAquarelleTool tool{ToolId::AQUARELLE_PAINT_WATERCOLOR};
    BrushStrokePoints points;

    SimdPaintRig(int w, int h, float radius)
        : engine(std::make_unique<FluidEngineSimdMP>(w, h, &fluid.GetParams())),
          prerend(std::make_unique<BrushAquarellePrerendEngineSimdMP>()),
          paint(std::make_unique<BrushAquarellePaintEngineSimdMP>(engine.get(), prerend.get()))
    {
        fluid.AttachEngine(engine.get());
        paint->mpBrush = &tool;
        FluidEngine& fe = *engine;
        const std::int64_t n = std::int64_t(fe.mGridWidth) * fe.mGridHeight;
        for (Layer::Enum type : kFloatLayers) {
            EngineFloatLayer l = engine_float_layer(&fe, type, 0);
            // The remainder gives a repeatable 0 to 999. Colours and water become 0 to 249.75,
            // velocities 0 to 0.999 and paint amounts 0 to 899.1. Each third cell has amount 0 in
            // both amount layers, so the branches for an empty cell are reached as well as those
            // for a painted one.
            for (std::int64_t i = 0; i < n; ++i)
                l[i] = float((i * 7919 + int(type) * 104729) % 1000) *
                       (type == Layer::DensA || type == Layer::MidA
                            ? (i % 3 == 0 ? 0.0f : 0.9f)
                            : (type == Layer::U || type == Layer::V ? 0.001f : 0.25f));
        }
        EngineByteLayer paper = engine_byte_layer(&fe, Layer::Paper, 0);
        // 31 shares no factor with 256, so 256 consecutive cells take each height from -128 to 127
        // once.
        for (std::int64_t i = 0; i < n; ++i)
            paper.Set(i, float(int((i * 31) % 256) - 128));
        prepare_prerender(*prerend, radius);
        // Layers are addressed in grid cells, so the left and top borders are added to the canvas
        // centre.
        const float cx = float(w / 2 + fe.mBorder[0]), cy = float(h / 2 + fe.mBorder[2]);
        stamp_dab(*prerend, cx, cy, radius, 0, cx, cy, 2, 0.8f, 1500.0f, kLinePaperInfluence);
        // The second dab is shifted but keeps the first one's origin, which stretches the line's
        // box past the brush radius. The scalar test asserts that this happens.
        stamp_dab(*prerend, cx + 9.0f, cy + 4.0f, radius, 1, cx, cy, 2, 0.8f, 1500.0f, kLinePaperInfluence);
        // Each point lies 4 right of and 1 below the one before, so the stroke has a direction for
        // the velocity stage.
        for (int i = 0; i < 4; ++i)
            points.push_back(QVector3D(float(w / 2 - 12 + 4 * i), float(h / 2 - 3 + i), 0.0f));
    }
    // Members are destroyed in reverse order, so the engine dies before the fluid; it is detached
    // first so that the fluid never holds a deleted engine.
    ~SimdPaintRig() { fluid.AttachEngine(nullptr); }

    // The size may differ from the radius the line was stamped with; one test uses this to ask for
    // a huge brush. The result points into this rig's stroke points, so it must not outlive the
    // rig.
    BrushAquarellePaintEngine::DrawParams Params(float size) const
    {
        BrushAquarellePaintEngine::DrawParams p =
            paint_params(*prerend, *engine, engine->mWidth / 2 + engine->mBorder[0],
                         engine->mHeight / 2 + engine->mBorder[2], size);
        p.strokeStart = true;
        p.keepRatio = 0.4f;
        p.refill = 0.3f;
        p.midRatioGated = 0.4f;
        p.force = 0.2f;
        p.spread = 0.1f;
        p.points = &points;
        return p;
    }

    // Every byte the engine can change: fluid layers, flow, change map and the colour planes.
    std::vector<unsigned char> Snapshot() const
    {
        FluidEngine& fe = *engine;
        const std::int64_t n = std::int64_t(fe.mGridWidth) * fe.mGridHeight;
        std::vector<unsigned char> bytes;
        auto append = [&](const void* p, std::size_t size) {
            const auto* b = static_cast<const unsigned char*>(p);
            bytes.insert(bytes.end(), b, b + size);
        };
        for (Layer::Enum type : kFloatLayers)
            append(fe.GetLayer(type), std::size_t(n) * sizeof(float));
        for (Layer::Enum type : {Layer::Flow, Layer::ChangeMap})
            append(fe.GetLayer(type), std::size_t(n) * FluidEngine_CellType::Size(fe.GetLayerCellType(type)));
        // The whole allocation is copied, including the slack after the 512 by 512 plane, so a
        // stray write there shows up too.
        for (int layer = 0; layer < 3; ++layer)
            append(paint->GetBuffer(layer, nullptr, nullptr), dab_plane::kAllocCount * sizeof(float));
        return bytes;
    }
};

} // namespace

// The single-thread run comes first and becomes the reference for the other counts. Each count
// gets a fresh rig, because a dab builds on the paint and colours left by the one before.
TEST(BrushAquarelleEngineSimd, IdenticalBytesForOneTwoAndEightThreads)
{
    const int saved = omp_get_max_threads();
    for (float size : {60.0f, 5.0f, 130.0f}) {
        std::vector<unsigned char> reference;
        for (int threads : {1, 2, 3, 5, 7, 8, 11, 15}) {
            omp_set_num_threads(threads);
            SimdPaintRig rig(320, 300, size);
            rig.paint->mTeamLimit = threads; // the thread count asked for, whatever the processors
            for (int dab = 0; dab < 3; ++dab) {
                BrushAquarellePaintEngine::DrawParams p = rig.Params(size);
                // Only the first dab starts the stroke. The middle one adds no water, which sends
                // paint to the settled layer where a cell holds no wet paint; the other two take
                // the wet path.
                p.strokeStart = dab == 0;
                p.addWater = dab == 1 ? 0.0f : 0.3f;
                rig.paint->Draw(p);
            }
            const std::vector<unsigned char> bytes = rig.Snapshot();
            if (threads == 1)
                reference = bytes;
            else
                EXPECT_TRUE(bytes == reference) << "size " << size << ", " << threads << " threads";
        }
    }
    // The OpenMP setting outlives the test, so the count found at the start is put back.
    omp_set_num_threads(saved);
}

// Follows one dab stage by stage. Before each stage that rewrites its input the test copies that
// input, computes the expected result from the copy and only then compares. The stages must run in
// this order, since each comparison starts from the state the previous one left.
TEST(BrushAquarelleEngineSimd, AgreesWithScalarReferenceOfItsFormulas)
{
    const float size = 40.0f;
    SimdPaintRig rig(200, 180, size);
    FluidEngine& fe = *rig.engine;
    BrushAquarellePaintEngine::DrawParams p = rig.Params(size);
    BrushAquarellePaintEngineSimdMP& e = *rig.paint;
    const int r = int(size);
    // The footprint: the brush-size square and the line's box around the line origin, clamped.
    const BoundingBox<int>& lineBox = rig.prerend->mLineBox;
    // The line box is in plane coordinates with the origin at 256, so 256 is taken off to get
    // offsets. With r = 40 and a box starting at 200, the left edge is min(-40, -56) = -56.
    int x0 = p.x + std::min(-r, lineBox.x0 - 256), y0 = p.y + std::min(-r, lineBox.y0 - 256);
    int x1 = p.x + std::max(r, lineBox.x1 - 256), y1 = p.y + std::max(r, lineBox.y1 - 256);
    engine_clamp_to_layer(fe, x0, y0, x1, y1);
    // Taken after the clamp, so the offsets describe the part of the footprint that lies on the
    // layer.
    const int bx0 = x0 - p.x, by0 = y0 - p.y, bx1 = x1 - p.x, by1 = y1 - p.y;
    ASSERT_GT(bx1, r) << "the line reaches beyond the brush size";
    // The deposit works in groups of four aligned to the grid, so its first column is rounded
    // down: grid column 103 becomes 100. Up to three columns left of the footprint are therefore
    // deposited on too.
    const int depositX0 = ((p.x + bx0) & ~3) - p.x;
    // The pick-up aligns to the plane offset instead and rounds up: -49 becomes -48, leaving up to
    // three columns at the left without pick-up.
    const int pickX0 = (bx0 + 3) & ~3;
    // The last group is completed past the right edge. With pickX0 = -48 and bx1 = 50 the last
    // group starts at 48 and ends at 51.
    const int pickX1 = ((bx1 - pickX0) / 4) * 4 + pickX0 + 3;
    float* X[3] = {e.GetBuffer(0, nullptr, nullptr), e.GetBuffer(1, nullptr, nullptr),
                   e.GetBuffer(2, nullptr, nullptr)};
    const float C[3] = {float(p.colorR), float(p.colorG), float(p.colorB)};

    // Stage 1: the whole plane carries the brush colour, the slack stays 0.
    e.StrokeStartFill(p);
    for (int ch = 0; ch < 3; ++ch)
        for (std::size_t i = 0; i < dab_plane::kAllocCount; ++i)
            ASSERT_EQ(X[ch][i], i < std::size_t(512 * 512) ? C[ch] : 0.0f) << i;
    // Stage 2 over every column the later stages read, bitwise.
    for (int ch = 0; ch < 3; ++ch) {
        // Marker values show how far the refill reaches: the first two cells must be blended, the
        // third must keep its 30.
        X[ch][dab_plane::Index(pickX1, by1)] = 10.0f;    // last column of the pick-up groups
        X[ch][dab_plane::Index(depositX0, by0)] = 20.0f; // first column of the deposit
        X[ch][dab_plane::Index(pickX1 + 1, 0)] = 30.0f;  // beyond what any stage reads
    }
    e.Refill(p);
    // Refill moves a colour toward the brush colour by the refill share. At 0.3 a plane value of
    // 10 becomes 7 + 0.3 * C.
    const float k = 1.0f - p.refill;
    EXPECT_EQ(X[0][dab_plane::Index(pickX1, by1)], 10.0f * k + C[0] * p.refill);
    EXPECT_EQ(X[1][dab_plane::Index(depositX0, by0)], 20.0f * k + C[1] * p.refill);
    EXPECT_EQ(X[2][dab_plane::Index(pickX1 + 1, 0)], 30.0f);
    // Written as a blend even though both colours are equal, because the float sum need not round
    // back to exactly C[0].
    EXPECT_EQ(X[0][dab_plane::Index(0, 0)], C[0] * k + C[0] * p.refill);

    // Stage 3 against a true division: the hardware estimate plus one refinement is within 1e-3
    // on colours 0..255.
    std::vector<float> before[3];
    // Pick-up overwrites the planes in place, so the old colours are kept for the formula below.
    for (int ch = 0; ch < 3; ++ch)
        before[ch].assign(X[ch], X[ch] + dab_plane::kAllocCount);
    e.PickUp(p);
    const EngineFloatLayer dens[3] = {engine_float_layer(&fe, Layer::DensR, 0),
                                      engine_float_layer(&fe, Layer::DensG, 0),
                                      engine_float_layer(&fe, Layer::DensB, 0)};
    const EngineFloatLayer mid[3] = {engine_float_layer(&fe, Layer::MidR, 0),
                                     engine_float_layer(&fe, Layer::MidG, 0),
                                     engine_float_layer(&fe, Layer::MidB, 0)};
    const EngineFloatLayer densA = engine_float_layer(&fe, Layer::DensA, 0),
                           midA = engine_float_layer(&fe, Layer::MidA, 0);
    const int start = pickX0;
    int mixed = 0;
    for (int by = -256; by < 256; ++by)
        for (int bx = -256; bx < 256; ++bx) {
            const std::int64_t q = dab_plane::Index(bx, by);
            const bool in = by >= by0 && by <= by1 && bx >= start && bx <= pickX1;
            for (int ch = 0; ch < 3; ++ch) {
                float expected = before[ch][q];
                if (in) {
                    const std::int64_t c = std::int64_t(p.y + by) * fe.mGridWidth + p.x + bx;
                    const float wm = engine_weight(midA[c]) * p.midRatioGated;
                    const float wd = engine_weight(densA[c]);
                    // The small constant keeps the division finite in a cell without paint. There
                    // s is about 0.000001, f is almost 1 and the brush keeps its colour.
                    const float s = wd + 0.000001f + wm;
                    // The share of its own colour the brush keeps falls from 1 over bare cells to
                    // keepRatio once s reaches 1. With keepRatio 0.4 and s = 0.5 it is 0.6 * 0.5 +
                    // 0.4 = 0.7, so 30 percent comes from the paint.
                    const float f = (1.0f - p.keepRatio) * (1.0f - std::min(s, 1.0f)) + p.keepRatio;
                    expected =
                        f * before[ch][q] + (1.0f - f) * (1.0f / s) * (wm * mid[ch][c] + wd * dens[ch][c]);
                    mixed += ch == 0;
                }
                ASSERT_NEAR(X[ch][q], expected, 1e-3) << bx << "," << by;
            }
        }
    // Guards against a footprint so small that the comparison would prove nothing.
    EXPECT_GT(mixed, 1000);

    // Stage 4, bitwise, on copies of the layers.
    const std::int64_t n = std::int64_t(fe.mGridWidth) * fe.mGridHeight;
    std::vector<float> rA(densA.p, densA.p + n), rM(midA.p, midA.p + n);
    std::vector<float> rMass(n), rD[3], rMid[3], rFlow(n), rChange(n, 0.0f);
    const EngineFloatLayer mass = engine_float_layer(&fe, Layer::Mass, 0);
    EngineByteLayer flow = engine_byte_layer(&fe, Layer::Flow, 0);
    const EngineByteLayer paper = engine_byte_layer(&fe, Layer::Paper, 0);
    const EngineByteLayer change = engine_byte_layer(&fe, Layer::ChangeMap, 0);
    for (std::int64_t i = 0; i < n; ++i) {
        rMass[i] = mass[i];
        // Alternating 0 and 1 gives the flow rules below both starting states. The value is read
        // back so that the reference begins with what the layer really stores.
        flow.Set(i, float(i % 2));
        rFlow[i] = flow.Get(i);
    }
    for (int ch = 0; ch < 3; ++ch) {
        rD[ch].assign(dens[ch].p, dens[ch].p + n);
        rMid[ch].assign(mid[ch].p, mid[ch].p + n);
    }
    const FluidParams& fp = *fe.mpParams;
    const float* line = rig.prerend->GetLineBuffer();
    // Lays paint of weight v on the settled layer. An empty cell takes the brush colour outright,
    // even at v = 0. Otherwise amounts add up and colours mix by weight: v = 0.25 on a paint
    // weight of 0.5 gives 0.25 against 0.375, so 40 percent brush colour. The old weight must be
    // read before the amount grows.
    auto dryRef = [&](std::int64_t c, std::int64_t q, float v) {
        if (rM[c] <= 0.0f) {
            rM[c] = engine_amount_of_fraction(v);
            for (int ch = 0; ch < 3; ++ch)
                rMid[ch][c] = X[ch][q];
        } else {
            const float wm = engine_weight(rM[c]) * (1.0f - v);
            rM[c] += engine_amount_of_fraction(v);
            if (v + wm > 0.0f)
                for (int ch = 0; ch < 3; ++ch)
                    rMid[ch][c] = (X[ch][q] * v + rMid[ch][c] * wm) / (v + wm);
        }
    };
    for (int by = by0; by <= by1; ++by)
        for (int bx = depositX0; bx <= bx1; ++bx) {
            const std::int64_t c = std::int64_t(p.y + by) * fe.mGridWidth + p.x + bx;
            const std::int64_t q = dab_plane::Index(bx, by);
            // Each cell of the deposit's range is marked, even one that receives no paint.
            rChange[c] = 1.0f;
            // Thin paint lets the paper relief through, scaled from -128..127 to 0..1. Above the
            // limit the paper counts as flat, 0.5.
            const float pp = rA[c] + rM[c] < fp.plasterLimit * 0.1f ? (paper.Get(c) + 128.0f) / 255.0f : 0.5f;
            // The line must exceed a threshold that rises with the paper: from 0.5 * structToBrush
            // - 0.4 at pp = 0 to the same plus 0.8 at pp = 1.
            const float raw =
                line[q] - ((0.5f * fp.structToBrush - kLinePaperInfluence) + 2.0f * kLinePaperInfluence * pp);
            if (raw > 0.0f) {
                const float v = std::min(raw, 1.0f) * p.opacity;
                // Paint goes into the water if the dab brings water or the cell already holds wet
                // paint; otherwise it settles directly.
                if (p.addWater > 0.0f || rA[c] > 0.0f) {
                    if (v > 0.0f) {
                        if (rA[c] <= 0.0f) {
                            rA[c] = engine_amount_of_fraction(v);
                            for (int ch = 0; ch < 3; ++ch)
                                rD[ch][c] = X[ch][q];
                        } else {
                            const float wd = engine_weight(rA[c]) * (1.0f - v);
                            rA[c] += engine_amount_of_fraction(v);
                            for (int ch = 0; ch < 3; ++ch)
                                rD[ch][c] = (X[ch][q] * v + rD[ch][c] * wd) / (v + wd);
                        }
                        // Kept because the rules below overwrite the flow, while the last one
                        // builds on the old value: from 0, a weight of 0.2 gives at least 0.5, and
                        // 0.4 or more gives 1.
                        const float flowBefore = rFlow[c];
                        rMass[c] = std::min(rMass[c] + line[q] * p.addWater, fp.massMax);
                        // Computed in double and truncated, which the exact comparison depends on.
                        // Mass 20 with pp 0.5 gives 2.9, hence 2, which is then reset to 1.
                        const double t = double(rMass[c]) * 0.1 + 1.0 - double(pp) * 0.2;
                        if (t > double(rFlow[c]))
                            rFlow[c] = float(int(t));
                        float h = rFlow[c];
                        if (h >= 2.0f)
                            rFlow[c] = h = 1.0f;
                        if (pp > h)
                            rFlow[c] = float(int(pp));
                        // The paint's own weight wets the cell as well.
                        rFlow[c] = std::max(rFlow[c], std::min(1.0f, flowBefore + v * 2.5f));
                    }
                } else {
                    dryRef(c, q, v);
                }
            } else if (p.addWater <= 0.0f && rA[c] <= 0.0f) {
                // Where the line is too weak to deposit, a dry dab still gives the brush colour to
                // cells without settled paint.
                dryRef(c, q, 0.0f);
            }
        }
    e.Deposit(p);
    int deposited = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_EQ(densA[i], rA[i]) << i;
        ASSERT_EQ(midA[i], rM[i]) << i;
        ASSERT_EQ(mass[i], rMass[i]) << i;
        ASSERT_EQ(flow.Get(i), rFlow[i]) << i;
        ASSERT_EQ(change.Get(i) != 0.0f, rChange[i] != 0.0f) << i;
        for (int ch = 0; ch < 3; ++ch) {
            ASSERT_EQ(dens[ch][i], rD[ch][i]) << i;
            ASSERT_EQ(mid[ch][i], rMid[ch][i]) << i;
        }
        deposited += rChange[i] != 0.0f;
    }
    EXPECT_GT(deposited, 3000);

    // Stage 5, bitwise: velocity pushed where the line carries weight, over the same footprint.
    const EngineFloatLayer u = engine_float_layer(&fe, Layer::U, 0), v = engine_float_layer(&fe, Layer::V, 0);
    std::vector<float> rU(u.p, u.p + n), rV(v.p, v.p + n);
    int sx = 0, sy = 0;
    engine_stroke_direction(fe, p.points, sx, sy);
    ASSERT_TRUE(sx != 0 || sy != 0);
    const float len = std::max(std::sqrt(float(sx * sx + sy * sy)), 0.00001f);
    int pushed = 0;
    for (int by = by0; by <= by1; ++by)
        for (int bx = bx0; bx <= bx1; ++bx) {
            if (!(line[dab_plane::Index(bx, by)] > 0.0f))
                continue;
            const std::int64_t c = std::int64_t(p.y + by) * fe.mGridWidth + p.x + bx;
            // The lower bound avoids 0/0 at the centre, where the outward push is then 0. At
            // offset (3, 4) the length is 5, and a spread of 0.1 adds 0.06 to U and 0.08 to V.
            const float rr = std::max(std::sqrt(float(bx * bx + by * by)), 0.00001f);
            rU[c] += float(bx) / rr * p.spread + float(sx) / len * p.force;
            rV[c] += float(sy) / len * p.force + float(by) / rr * p.spread;
            ++pushed;
        }
    e.PushVelocity(p);
    for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_EQ(u[i], rU[i]) << i;
        ASSERT_EQ(v[i], rV[i]) << i;
    }
    EXPECT_GT(pushed, 3000);
}

// Draw runs the stages row by row in one pass (on threads for large footprints); the bytes must be
// those of the five stages run one after the other on one thread.
TEST(BrushAquarelleEngineSimd, DrawEqualsTheStagesOneAfterTheOther)
{
    const int saved = omp_get_max_threads();
    for (float size : {5.0f, 60.0f}) {
        // Both rigs start from equal bytes and receive the same parameters, so a difference can
        // come only from how the stages are run.
        SimdPaintRig staged(260, 220, size), drawn(260, 220, size);
        for (int dab = 0; dab < 3; ++dab) {
            BrushAquarellePaintEngine::DrawParams p = staged.Params(size);
            p.strokeStart = dab == 0;
            p.addWater = dab == 1 ? 0.0f : 0.3f;
            // The thread count is switched within each dab: one for the separate stages, four for
            // Draw.
            omp_set_num_threads(1);
            BrushAquarellePaintEngineSimdMP& e = *staged.paint;
            e.StrokeStartFill(p);
            e.Refill(p);
            e.PickUp(p);
            e.Deposit(p);
            e.PushVelocity(p);
            omp_set_num_threads(4);
            drawn.paint->mTeamLimit = 4;
            drawn.paint->Draw(p);
        }
        EXPECT_TRUE(staged.Snapshot() == drawn.Snapshot()) << "size " << size;
    }
    omp_set_num_threads(saved);
}

TEST(BrushAquarelleEngineSimd, UnboundEngineAndOversizedFootprint)
{
    SimdPaintRig rig(120, 100, 20.0f);
    // Without a bound tool Draw must leave the layers and the planes untouched.
    rig.paint->mpBrush = nullptr;
    const std::vector<unsigned char> before = rig.Snapshot();
    rig.paint->Draw(rig.Params(20.0f));
    EXPECT_TRUE(rig.Snapshot() == before);
    // A size far beyond the plane's reach is clamped: no write outside a plane or the grid.
    rig.paint->mpBrush = &rig.tool;
    BrushAquarellePaintEngine::DrawParams p = rig.Params(1e6f);
    rig.paint->Draw(p);
    // A NaN size fails ordinary comparisons, so it could slip past a plain clamp; here Draw only
    // has to return.
    p.size = std::nanf("");
    rig.paint->Draw(p);
    // Colour planes exist for indices 0 to 2, and the next index yields null.
    EXPECT_EQ(rig.paint->GetBuffer(3, nullptr, nullptr), nullptr);
}
