/*
 * Checks the plain CPU engine piece by piece: the amount and opacity tables, grid geometry,
 * allocation, stencils, the boundary ring, paper loading, parameters, the developer views and the
 * memory that steps touch. Most tests write straight into the engine's planes, call one method and
 * read the planes back, so they depend on the cell layout. The grid is the canvas with four extra
 * cells on each side: canvas pixel (x, y) is cell (x + 4, y + 4), stored row by row. Boxes include
 * both of their corners.
 */
#include "fluid_test_util.h"

#include "model/fluid/fluid_exception.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <stdexcept>

using fluid_test::FluidCanvas;

namespace {

using Box = BoundingBox<int>;

} // namespace

// The law is opacity = 1 - 0.998^amount, so amount 1 gives 0.002 and amount 2 gives 1 - 0.996004 =
// 0.003996. The second table goes the other way, indexed by opacity in 3000ths.
TEST(FluidAmountTables, FollowTheAbsorptionLawAndInvertIt)
{
    FluidParams params;
    // The tables are globals, so the engine's size is irrelevant here; it only has to be
    // constructed before they are read.
    FluidEngineCPP engine(4, 4, &params); // builds the tables
    EXPECT_FLOAT_EQ(gAmountToOpacity[0], 0.0f);
    EXPECT_FLOAT_EQ(gAmountToOpacity[1], 0.002f);
    EXPECT_NEAR(gAmountToOpacity[2], 0.003996f, 1e-7);
    EXPECT_NEAR(gAmountToOpacity[1000], 0.86494f, 1e-5);
    EXPECT_NEAR(gAmountToOpacity[2998], 0.99753f, 1e-5);
    // The law alone would still give about 0.9975 here. The table jumps to exactly 1 so that a
    // thick layer becomes fully opaque.
    EXPECT_EQ(gAmountToOpacity[2999], 1.0f);
    EXPECT_EQ(gAmountToOpacity[3000], 1.0f);

    // Amount 1 has opacity 0.002, which is 6 of 3000, so the slots below 6 have no whole amount to
    // name and give 0.
    for (int j = 1; j <= 5; ++j)
        EXPECT_EQ(gOpacityToAmount[j], 0.0f) << j;
    EXPECT_EQ(gOpacityToAmount[6], 1.0f);
    // Between two amounts the lower one is kept: 5 has opacity 0.00996 (29.9 of 3000) and 6 has
    // 0.01194 (35.8), so slot 30 gives 5.
    EXPECT_EQ(gOpacityToAmount[30], 5.0f);
    EXPECT_EQ(gOpacityToAmount[300], 52.0f);
    EXPECT_EQ(gOpacityToAmount[1500], 346.0f);
    // Amount 2960 comes to 2991.99 of 3000 and 2961 to 2992.01, so 2960 is the last amount that
    // falls in slot 2991. From slot 2992 on the table gives the full 3000.
    EXPECT_EQ(gOpacityToAmount[2991], 2960.0f);
    for (int j = 2992; j <= 3000; ++j)
        EXPECT_EQ(gOpacityToAmount[j], 3000.0f) << j;
    // Going up in opacity must never lower the amount, also across the slots that no amount hits
    // exactly.
    for (int j = 1; j <= 3000; ++j)
        ASSERT_GE(gOpacityToAmount[j], gOpacityToAmount[j - 1]) << j;

    // The lookup has to be total: negative and NaN amounts count as nothing, fractions below 1 are
    // not interpolated, and amounts past the table's end are opaque.
    EXPECT_EQ(fluid_opacity(-1.0f), 0.0f);
    EXPECT_EQ(fluid_opacity(std::nanf("")), 0.0f);
    EXPECT_EQ(fluid_opacity(0.5f), 0.0f);
    EXPECT_EQ(fluid_opacity(5000.0f), 1.0f);
}

TEST(FluidEngineBase, GridGeometryAndBoxes)
{
    FluidParams params;
    FluidEngineCPP tiny(1, 1, &params);
    // One canvas cell plus four on either side makes 9. The canvas is then the single cell 4, and
    // the full box, 1 to 7, leaves out the outermost ring.
    EXPECT_EQ(tiny.mGridWidth, 9);
    EXPECT_EQ(tiny.mGridHeight, 9);
    EXPECT_EQ(tiny.mCanvasBox, Box(4, 4, 4, 4));
    EXPECT_EQ(tiny.mFullBox, Box(1, 1, 7, 7));
    EXPECT_EQ(tiny.GetTypeName(), "CPP");

    FluidEngineCPP e(100, 100, &params);
    // The empty box is the full box turned inside out, its low corner at 106 and its high corner
    // at 1. Growing it by minimum and maximum therefore yields exactly the first box added.
    EXPECT_EQ(e.mChangedBox, Box(106, 106, 1, 1));
    EXPECT_TRUE(e.mChangedBox.IsEmpty());
    e.AddChangedBox(10, 12, 10, 12);
    EXPECT_EQ(e.mChangedBox, Box(10, 12, 10, 12));

    e.mActiveBox = Box(20, 20, 30, 30);
    e.mChangedBox = Box(50, 60, 55, 65);
    e.AddChangedBoxToActiveBox();
    EXPECT_EQ(e.mActiveBox, Box(20, 20, 55, 65));
    // Merging an empty changed box must leave the active box alone, or a step without changes
    // would enlarge the area to be worked on.
    e.mChangedBox = Box(106, 106, 1, 1);
    e.AddChangedBoxToActiveBox();
    EXPECT_EQ(e.mActiveBox, Box(20, 20, 55, 65));

    // The box is clipped to the full box of the 108 x 108 grid. The next call shows that a new box
    // replaces the pending one; the two are not united.
    e.InvalidateBox(0, 0, 10000, 10000);
    EXPECT_EQ(e.mRenderBox, Box(1, 1, 106, 106));
    e.InvalidateBox(5, 6, 7, 8);
    EXPECT_EQ(e.mRenderBox, Box(5, 6, 7, 8));
    EXPECT_TRUE(e.mRenderPending);

    // Moving by the border gives (-6, -6, 9, 9), and clipping to the grid makes the low corner 0.
    // The way back subtracts 4 and clips to the canvas, 0 to 99.
    EXPECT_EQ(e.CanvasToEngineBox(Box(-10, -10, 5, 5)), Box(0, 0, 9, 9));
    EXPECT_EQ(e.EngineToCanvasBox(Box(0, 0, 200, 200)), Box(0, 0, 99, 99));
    // Empty boxes pass through without overflowing.
    EXPECT_TRUE(e.CanvasToEngineBox(Box()).IsEmpty());
    EXPECT_TRUE(e.EngineToCanvasBox(Box()).IsEmpty());
    EXPECT_EQ(FluidEngine::LayerTypeName(16), "LayerNone");
    EXPECT_EQ(FluidEngine::LayerTypeName(14), "LayerChangeMap");
    EXPECT_EQ(FluidEngine::LayerTypeName(18), "LayerPaper");
}

TEST(FluidEngineBase, RefusedSizesLeaveTheEngineUsable)
{
    FluidParams params;
    FluidEngineCPP e(20, 10, &params);
    // Both refusals must come before any member changes: the width, the grid width of 20 + 8 = 28
    // and the planes are checked to be those of the old size.
    EXPECT_THROW(e.Resize(-1, 10), std::invalid_argument);
    EXPECT_THROW(e.Resize(40000, 40000), std::bad_array_new_length);
    EXPECT_EQ(e.mWidth, 20);
    EXPECT_EQ(e.mGridWidth, 28);
    EXPECT_TRUE(e.IsUsable());
    EXPECT_NE(e.GetLayer(FluidEngine_LayerType::Mass), nullptr);

    // A resize without the reallocation that must follow leaves nothing to step or draw on.
    e.Resize(30, 30);
    EXPECT_FALSE(e.IsUsable());
    EXPECT_EQ(e.GetLayer(FluidEngine_LayerType::Mass), nullptr);
    Image image(30, 30);
    EXPECT_FALSE(e.Step(0, &image, FluidStepMode::Normal));
    ASSERT_TRUE(e.Allocate());
    EXPECT_TRUE(e.IsUsable());
    EXPECT_TRUE(e.Step(0, &image, FluidStepMode::Normal));
}

TEST(FluidEngineBuffers, LayersStencilsAndDryness)
{
    FluidParams params;
    FluidEngineCPP e(16, 12, &params);
    using T = FluidEngine_LayerType;
    // U and V are interleaved in one plane, as are the colour channels, so their layers share a
    // pointer and GetLayerChannel tells them apart. Carried and settled colour are separate
    // planes.
    EXPECT_EQ(e.GetLayer(T::U), e.GetLayer(T::V));
    EXPECT_EQ(e.GetLayer(T::DensR), e.GetLayer(T::DensB));
    EXPECT_EQ(e.GetLayer(T::MidR), e.GetLayer(T::MidG));
    EXPECT_NE(e.GetLayer(T::DensR), e.GetLayer(T::MidR));
    EXPECT_EQ(e.GetLayer(FluidEngine_LayerType::Enum(19)), nullptr);
    EXPECT_EQ(e.GetLayerCellType(T::Paper), FluidEngine_CellType::Int8);
    EXPECT_EQ(e.GetLayerChannel(T::V), 1);

    auto* stencils = static_cast<unsigned char*>(e.GetLayer(T::Stencils));
    for (std::int64_t i = 0; i < e.mCellCount; ++i)
        ASSERT_EQ(stencils[i], 255);
    EXPECT_TRUE(e.IsDry());
    static_cast<float*>(e.GetLayer(T::Mass))[1] = 0.5f; // border cell
    static_cast<unsigned char*>(e.GetLayer(T::Flow))[7] = 9;
    static_cast<float*>(e.GetLayer(T::MidA))[40] = 3.0f;
    EXPECT_FALSE(e.IsDry());
    // The qualified name calls the base class's own Clear even if a derived class overrides it. It
    // empties the paint but leaves the stencils open at 255.
    e.FluidEngine::Clear();
    EXPECT_TRUE(e.IsDry());
    EXPECT_EQ(static_cast<unsigned char*>(e.GetLayer(T::Flow))[7], 0);
    EXPECT_EQ(static_cast<float*>(e.GetLayer(T::MidA))[40], 0.0f);
    EXPECT_EQ(stencils[0], 255);
}

TEST(FluidEngineBuffers, WetAndDryAllFollowTheStencils)
{
    FluidCanvas c(10, 10);
    FluidEngineCPP& e = *c.engine;
    // Three neighbouring cells cover the cases: a stencil of 255 is open, 0 is closed and 100 lets
    // part through.
    const std::int64_t open = c.Index(5, 5), closed = c.Index(6, 5), half = c.Index(7, 5);
    e.mpStencils[closed] = 0;
    e.mpStencils[half] = 100;
    e.mpFlow[closed] = 20;
    e.WetAll();
    EXPECT_EQ(e.mpFlow[open], 255);
    // A closed cell keeps the flow it had; wetting does not reset it to the stencil's 0.
    EXPECT_EQ(e.mpFlow[closed], 20);
    EXPECT_EQ(e.mpFlow[half], 100);
    e.mpFlow[half] = 255;
    e.mpFlow[open] = 50;
    e.mpStencils[open] = 100;
    e.mUV.Current()[open] = FluidCellUV{0.3f, 0.2f};
    e.DryAll();
    // Drying subtracts the stencil from the flow, 255 - 100 = 155. The open cell would reach 50 -
    // 100 = -50 and stops at 0, and its velocity is cleared as well.
    EXPECT_EQ(e.mpFlow[half], 155);
    EXPECT_EQ(e.mpFlow[open], 0);
    EXPECT_EQ(e.mUV.Current()[open].u, 0.0f);
}

TEST(FluidEngineBuffers, ColorAtMixesCarriedOverSettledPigment)
{
    FluidCanvas c(8, 8);
    FluidEngineCPP& e = *c.engine;
    EXPECT_EQ(e.GetColorAt(3, 3), ColorAPremul(0, 0, 0, 0));
    EXPECT_EQ(e.GetColorAt(-1, 3), ColorAPremul(0, 0, 0, 0));
    EXPECT_EQ(e.GetColorAt(8, 0), ColorAPremul(0, 0, 0, 0));
    // GetColorAt takes canvas coordinates, the planes take grid ones, hence the border of 4 added
    // to each.
    const std::int64_t i = c.Index(3 + 4, 3 + 4);
    e.mMidA.Current()[i] = 5000.0f;
    e.mMidRGB.Current()[i] = FluidCellRGB{200.0f, 100.0f, 50.0f};
    // ColorAPremul takes blue first, so the cell's red 200, green 100, blue 50 appears in reverse
    // order. An amount of 5000 is past the table's end and counts as opaque.
    EXPECT_EQ(e.GetColorAt(3, 3), ColorAPremul(50, 100, 200, 255));
    e.mDensA.Current()[i] = 3000.0f; // opaque carried pigment hides the settled one
    e.mDensRGB.Current()[i] = FluidCellRGB{10.0f, 20.0f, 30.0f};
    EXPECT_EQ(e.GetColorAt(3, 3), ColorAPremul(30, 20, 10, 255));
    // Out-of-range channels come out clamped, never above alpha.
    e.mDensA.Current()[i] = 300.0f;
    e.mMidA.Current()[i] = 0.0f;
    e.mDensRGB.Current()[i] = FluidCellRGB{900.0f, -5.0f, std::nanf("")};
    const ColorAPremul p = e.GetColorAt(3, 3);
    // 1 - 0.998^300 is about 0.4515, which times 255 gives 115. Red is cut to that alpha because a
    // premultiplied channel may not exceed it; the negative and the NaN channel become 0.
    EXPECT_EQ(p.a, 115);
    EXPECT_EQ(p.r, p.a);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 0);
}

TEST(FluidEngineBoundary, FillsTheOuterTwoCellRing)
{
    FluidParams params;
    FluidEngineCPP e(12, 10, &params);
    const int W = e.mGridWidth, H = e.mGridHeight;
    // A plane filled with 7 shows which cells the boundary writes: two at each edge, while cells 2
    // and 3, still inside the four-cell border, keep their value.
    FluidCellUV* uv = e.mUV.Next();
    for (std::int64_t i = 0; i < e.mCellCount; ++i)
        uv[i] = FluidCellUV{7.0f, 7.0f};
    e.SetBoundaryUV(uv);
    auto at = [&](int x, int y) { return uv[std::int64_t(y) * W + x]; };
    // The rows are set after the columns, so a corner ends with the row's values: u is 0 here
    // although the left column has -0.1. The velocities point out of the grid on every side.
    EXPECT_EQ(at(0, 0).u, 0.0f);
    EXPECT_EQ(at(0, 0).v, -0.1f);
    EXPECT_EQ(at(0, H / 2).u, -0.1f);
    EXPECT_EQ(at(W - 1, H / 2).u, 0.1f);
    EXPECT_EQ(at(W - 1, H - 1).v, 0.1f);
    EXPECT_EQ(at(2, H / 2).u, 7.0f);
    EXPECT_EQ(at(3, H / 2).u, 7.0f);
    EXPECT_EQ(at(W / 2, 2).v, 7.0f);

    // An allowed interrupt stops after the column pass.
    for (std::int64_t i = 0; i < e.mCellCount; ++i)
        e.mpFlow[i] = 9;
    e.SetInterruptible(true);
    e.RequestInterrupt();
    e.SetBoundaryOne(e.mpFlow.get());
    // The left column already holds the boundary value while the middle of the top row still has
    // its 9, which proves that the row pass was skipped.
    EXPECT_EQ(e.mpFlow[std::int64_t(H / 2) * W], 1);
    EXPECT_EQ(e.mpFlow[W / 2], 9);
    // Not allowed: both passes run.
    e.SetInterruptible(false);
    e.SetBoundaryOne(e.mpFlow.get());
    for (int x = 0; x < W; ++x)
        for (int y : {0, 1, H - 2, H - 1})
            ASSERT_EQ(e.mpFlow[std::int64_t(y) * W + x], 1);
}

namespace {

// Writes a grey picture into the test's temporary directory, which must outlive its use. The
// name's ending picks the format; the callers use PNG, which is lossless, so the greys come back
// exactly.
QString write_paper(const QTemporaryDir& dir, const QString& name, int w, int h,
                    const std::function<int(int, int)>& grey)
{
    QImage picture(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = grey(x, y);
            picture.setPixel(x, y, qRgba(g, g, g, 255));
        }
    const QString path = dir.path() + "/" + name;
    // ASSERT_TRUE cannot be used here, since it returns without a value and this function returns
    // the path.
    EXPECT_TRUE(picture.save(path));
    return path;
}

} // namespace

TEST(FluidPaper, ReliefIsStretchedOrTiled)
{
    QTemporaryDir dir;
    FluidCanvas c(30, 20);
    FluidEngineCPP& e = *c.engine;
    FluidParams& p = c.fluid.GetParams();
    // Taken once and read after every load, so LoadPaper has to refill this plane in place and not
    // replace it.
    const std::int8_t* paper = e.mpPaper.get();

    // A picture without contrast has no range to stretch and gives -1 everywhere, whatever its
    // grey. Emptying the render box first shows that the load itself asks for a full redraw.
    p.mPaperFilename = write_paper(dir, "flat.png", 7, 5, [](int, int) { return 90; }).toStdString();
    e.mRenderBox = Box();
    e.LoadPaper();
    for (std::int64_t i = 0; i < e.mCellCount; ++i)
        ASSERT_EQ(paper[i], -1);
    EXPECT_EQ(e.mRenderBox, e.mFullBox);

    p.mPaperFilename =
        write_paper(dir, "ramp.png", 20, 10, [](int x, int) { return x < 10 ? 0 : 255; }).toStdString();
    p.mPaperTile = true;
    p.mPaperScale = 0.5f;
    e.LoadPaper();
    int lo = 127, hi = -128;
    for (int y = 0; y < e.mGridHeight; ++y)
        for (int x = 0; x < e.mGridWidth; ++x) {
            const int v = paper[c.Index(x, y)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // Scaled by 0.5 the 20 x 10 picture becomes a 10 x 5 tile, repeated from the grid's
            // first cell, not from the canvas's corner.
            ASSERT_EQ(v, paper[c.Index(x % 10, y % 5)]) << x << "," << y;
        }
    EXPECT_EQ(lo, -128);
    EXPECT_EQ(hi, 127);

    // A missing file changes nothing; an unreadable one is an error that changes nothing.
    std::vector<std::int8_t> before(paper, paper + e.mCellCount);
    p.mPaperFilename = "";
    e.LoadPaper();
    p.mPaperFilename = (dir.path() + "/none.png").toStdString();
    e.LoadPaper();
    QFile bad(dir.path() + "/bad.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image");
    bad.close();
    p.mPaperFilename = bad.fileName().toStdString();
    try {
        e.LoadPaper();
        ADD_FAILURE() << "no error for an unreadable paper";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Unable to load the image '"), std::string::npos);
    }
    EXPECT_EQ(std::vector<std::int8_t>(paper, paper + e.mCellCount), before);
}

TEST(FluidParams, DefaultsAndCadence)
{
    FluidParams p;
    EXPECT_EQ(p.drymeSub, 0.995f);
    EXPECT_EQ(p.maxLimitUV, 0.6f);
    EXPECT_EQ(p.mFrameSteps, 4.0f);
    EXPECT_EQ(p.dryme, 0.001f);
    // The period changes at once; dryme and wetme through their parameters, at the commit.
    p.UpdateFrameSteps(0.2000001f);
    EXPECT_EQ(p.mFrameSteps, 1.0f);
    EXPECT_EQ(p.dryme, 0.001f);
    p.CommitChanges();
    EXPECT_EQ(p.dryme, 0.00025f);
    EXPECT_FLOAT_EQ(p.wetme, 0.000025f);
    p.UpdateFrameSteps(0.19f);
    EXPECT_EQ(p.mFrameSteps, 4.0f);
    // NaN ends up with the long intervals, at a period of 1.
    p.UpdateFrameSteps(std::nanf(""));
    EXPECT_EQ(p.mFrameSteps, 1.0f);
    p.tiltSpeedY = 0.004f;
    // With false the tilt survives the reset; only true clears it too.
    p.ResetToDefaults(false);
    p.CommitChanges();
    EXPECT_EQ(p.tiltSpeedY, 0.004f);
    p.ResetToDefaults(true);
    p.CommitChanges();
    EXPECT_EQ(p.tiltSpeedY, 0.0f);
    EXPECT_EQ(FluidParameterIds::ToString(FluidParameterIds::drymeSub), "FluidParameterIds::drymeSub");
    int count = 0;
    for (int id = 0; id < FluidParameterIds::kCount; ++id)
        count += FluidParameterIds::IsParameter(id) ? 1 : 0;
    // Adding or removing a parameter changes this number, which counts the ids that IsParameter
    // accepts, not the whole id range.
    EXPECT_EQ(count, 49);
}

TEST(FluidDeveloperViews, ShownLayerPaintsOneEngineLayer)
{
    fluid_test::FluidCanvas c(12, 8);
    c.image.Fill(ColorAPremul(9, 9, 9, 9));
    // The change map of a fresh engine: black, nothing counted.
    c.fluid.mShownLayer = FluidEngine_LayerType::ChangeMap;
    c.Run(1);
    EXPECT_EQ(c.fluid.mLastUpdateResult, 0);
    for (int i = 0; i < c.image.GetPixelCount(); ++i)
        ASSERT_EQ(c.image.GetColors()[i], ColorAPremul(0, 0, 0, 255));
    EXPECT_EQ(c.engine->mRenderBox, c.engine->mFullBox);

    // A float layer: the low 8 bits of v * 255, pixel (x, y) showing cell (x + 1, y + 1).
    c.engine->mMidA.Current()[c.Index(3, 2)] = 1.0f;
    c.engine->mMidA.Current()[c.Index(5, 5)] = 2.0f;
    // The result counts the pixels that are not black. 2.0 * 255 = 510 keeps its low 8 bits, 254,
    // so values above 1 wrap around and do not saturate.
    EXPECT_EQ(c.engine->DrawShownLayer(&c.image, FluidEngine_LayerType::MidA), 2);
    EXPECT_EQ(c.image.GetColors()[1 * 12 + 2], ColorAPremul(255, 255, 255, 255));
    EXPECT_EQ(c.image.GetColors()[4 * 12 + 4], ColorAPremul(254, 254, 254, 255));
    // Byte layers: white where set. Stencils are all open.
    EXPECT_EQ(c.engine->DrawShownLayer(&c.image, FluidEngine_LayerType::Stencils), 12 * 8);
    EXPECT_EQ(c.engine->DrawShownLayer(&c.image, 20), 0);
}

TEST(FluidDeveloperViews, LayerDumpsAreNamedByLayerAndSuffix)
{
    fluid_test::FluidCanvas c(6, 5);
    c.engine->FillDeveloperTestPattern();
    EXPECT_EQ(c.engine->mRenderBox, c.engine->mFullBox);
    EXPECT_GT(c.engine->mMass.Current()[c.Index(6, 6)], 0.0f);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two dumps into the same directory must produce two files per layer, so the second may not
    // overwrite the first.
    c.engine->DumpLayersTo(dir.path(), "pre");
    c.engine->DumpLayers(dir.path(), "");
    const QStringList pre = QDir(dir.path() + "/LayerMass").entryList({"*_pre_LayerMass.bmp"}, QDir::Files);
    const QStringList all = QDir(dir.path() + "/LayerMass").entryList({"*.bmp"}, QDir::Files);
    ASSERT_EQ(pre.size(), 1);
    EXPECT_EQ(all.size(), 2);
    for (int t = 0; t <= FluidEngine_LayerType::ChangeMap; ++t) {
        const QString name = QString::fromStdString(FluidEngine::LayerTypeName(t));
        EXPECT_EQ(QDir(dir.path() + "/" + name).entryList({"*.bmp"}, QDir::Files).size(), 2) << t;
    }
    EXPECT_FALSE(QDir(dir.path() + "/LayerStencils").exists());
    const QImage mass(dir.path() + "/LayerMass/" + pre[0]);
    // A dump shows the whole grid with its border, 14 x 13 for this 6 x 5 canvas.
    EXPECT_EQ(mass.width(), c.engine->mGridWidth);
    EXPECT_EQ(mass.height(), c.engine->mGridHeight);
}

TEST(FluidDeveloperViews, OverlayModes)
{
    fluid_test::FluidCanvas c(10, 10);
    QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
    // Returns how many pixels the overlay touched. The target is made transparent before each
    // drawing, so each count stands for one mode alone.
    const auto draw = [&](int mode, double zoom) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        c.engine->DrawDebugOverlay(&painter, QTransform::fromScale(zoom, zoom), zoom, 5.0, 5.0, mode);
        painter.end();
        int touched = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                touched += qAlpha(target.pixel(x, y)) != 0 ? 1 : 0;
        return touched;
    };
    EXPECT_EQ(draw(0, 1.0), 0);
    EXPECT_GT(draw(3, 4.0), 0);
    // The mouse at the left edge picked its row.
    EXPECT_EQ(c.engine->mOverlayRow, 5);
    EXPECT_GT(draw(4, 1.0), 0);
}

// Two drops at opposite corners: the active box spans the whole grid, the paint only the corners. The
// planes start as pages never written, which cost no memory; a step that stored the zeros of the dry
// paper into them would take all of those pages at once (a diagonal stroke on a large picture spans half
// of it), so the steps may write only the pages near the paint and the grid's frame.
TEST(FluidEngineMemory, StepsLeaveTheDryPaperOfTheBoxUnwritten)
{
    const int width = 2400, height = 1600;
    FluidCanvas canvas(width, height);
    // The planes as a large artwork's are made, pages never written: blocks this size may come from memory
    // the allocator had handed out before (and then clears), where the program's come from the system.
    canvas.engine->Clear();
    zero_large_block(canvas.engine->mpRatio.get(), std::size_t(canvas.engine->mCellCount) * sizeof(float));
    canvas.PlaceDrop(30.0f, 30.0f, 12.0f, 3.0f, 150.0f, FluidCellRGB{0.2f, 0.4f, 0.8f});
    canvas.PlaceDrop(float(width - 30), float(height - 30), 12.0f, 3.0f, 150.0f,
                     FluidCellRGB{0.8f, 0.3f, 0.1f});
    // Every kind of step: the full and the light diffusion, the projection, the evening and the drying.
    canvas.Run(12);
    const FluidEngineCPP& e = *canvas.engine;
    // Without these checks a box that missed one of the drops would let the test pass without
    // testing anything.
    EXPECT_LE(e.mActiveBox.x0, e.mBorder[0] + 30);
    EXPECT_GE(e.mActiveBox.x1, e.mBorder[0] + width - 30) << "the box spans the canvas";
    EXPECT_GT(canvas.WetCells(), 0);

    const std::size_t n = std::size_t(e.mCellCount);
    struct Plane {
        const char* name;
        const void* cells;
        std::size_t bytes;
    };
    // Both buffers of each pair are listed because the steps alternate between them, and a stray
    // write could be in either.
    const std::vector<Plane> planes = {
        {"velocity 0", e.mUV.mpBuffer[0].get(), n * sizeof(FluidCellUV)},
        {"velocity 1", e.mUV.mpBuffer[1].get(), n * sizeof(FluidCellUV)},
        {"water 0", e.mMass.mpBuffer[0].get(), n * sizeof(float)},
        {"water 1", e.mMass.mpBuffer[1].get(), n * sizeof(float)},
        {"pigment 0", e.mDensA.mpBuffer[0].get(), n * sizeof(float)},
        {"pigment 1", e.mDensA.mpBuffer[1].get(), n * sizeof(float)},
        {"structure 0", e.mDensS.mpBuffer[0].get(), n * sizeof(float)},
        {"structure 1", e.mDensS.mpBuffer[1].get(), n * sizeof(float)},
        {"colour 0", e.mDensRGB.mpBuffer[0].get(), n * sizeof(FluidCellRGB)},
        {"colour 1", e.mDensRGB.mpBuffer[1].get(), n * sizeof(FluidCellRGB)},
        {"settled 0", e.mMidA.mpBuffer[0].get(), n * sizeof(float)},
        {"settled 1", e.mMidA.mpBuffer[1].get(), n * sizeof(float)},
        {"settled colour 0", e.mMidRGB.mpBuffer[0].get(), n * sizeof(FluidCellRGB)},
        {"settled colour 1", e.mMidRGB.mpBuffer[1].get(), n * sizeof(FluidCellRGB)},
        {"diffused velocity", e.mpVelocityTemp.get(), n * sizeof(FluidCellUV)},
        {"ratio sums", e.mpRatioSum.get(), n * sizeof(std::int64_t)},
        {"ratios", e.mpRatio.get(), n * sizeof(float)},
    };
    for (const Plane& plane : planes) {
        const std::int64_t written = fluid_test::written_bytes(plane.cells, plane.bytes);
        // The skip leaves the whole test, so the remaining planes are not checked either.
        if (written < 0)
            GTEST_SKIP() << "the page map cannot be read here";
        // The paint's pages, and the frame's where the velocity is not zero: the end of a row and the
        // start of the next share a page.
        const double frame = double(e.mGridHeight) * double(sysconf(_SC_PAGESIZE));
        EXPECT_LT(double(written), frame + 0.1 * double(plane.bytes))
            << plane.name << ": " << written / 1024 << " of " << plane.bytes / 1024 << " KiB written";
    }
}
