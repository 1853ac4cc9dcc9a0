#include "debug/array_dump.h"
#include "model/fluid/fluid_layer_dump.h"

#include "actions/fluid_undo_layout.h"
#include "brush_aquarelle_rig.h"
#include "debug/dump_test_support.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_layer_cells.h"
#include "model/fluid/layer_fluid.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LT = FluidEngine_LayerType;

// The one picture in a dump folder's sub-folder; null when there is not exactly one.
QImage only_picture(const QString& folder, const QString& name)
{
    const QDir dir(folder + "/" + name);
    const QStringList files = dir.entryList({"*.bmp"}, QDir::Files);
    if (files.size() != 1)
        return QImage();
    return QImage(dir.filePath(files[0]));
}

// The part of a layer picture that shows the canvas.
QImage canvas_part(const QImage& picture, const FluidEngine& e)
{
    return picture.copy(e.mBorder[0], e.mBorder[2], e.mWidth, e.mHeight);
}

int distinct_levels(const QImage& picture)
{
    QSet<QRgb> seen;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            seen.insert(picture.pixel(x, y));
    return seen.size();
}

bool all_white(const QImage& picture)
{
    return !picture.isNull() && distinct_levels(picture) == 1 && picture.pixel(0, 0) == qRgb(255, 255, 255);
}

// The grid beyond the canvas holds each engine's own boundary values: set to 0 in both engines, so that
// the two grids hold the same state.
void clear_border(FluidEngine& e)
{
    for (int t = 0; t <= LT::ChangeMap; ++t) {
        const FluidLayerCells cells(e, LT::Enum(t));
        if (!cells.p)
            continue;
        for (int y = 0; y < e.mGridHeight; ++y)
            for (int x = 0; x < e.mGridWidth; ++x) {
                const int cx = x - e.mBorder[0], cy = y - e.mBorder[2];
                if (cx < 0 || cy < 0 || cx >= e.mWidth || cy >= e.mHeight)
                    cells.Set(std::int64_t(y) * e.mGridWidth + x, 0.0f);
            }
    }
}

// The same marks in the change map of any engine: a checker of 7 x 5 cells over the canvas.
void mark_changes(FluidEngine& e)
{
    const FluidLayerCells marks(e, LT::ChangeMap);
    ASSERT_TRUE(marks.p);
    for (std::int64_t i = 0; i < e.mCellCount; ++i)
        marks.Set(i, 0.0f);
    for (int y = 0; y < e.mHeight; ++y)
        for (int x = 0; x < e.mWidth; ++x)
            marks.Set(std::int64_t(y + e.mBorder[2]) * e.mGridWidth + x + e.mBorder[0],
                      float((x / 7 + y / 5) % 2));
}

} // namespace

// A real watercolour stroke on the plain engine, its state taken over by the SIMD engine: every layer
// picture shows the same canvas in both, each engine read by its own layout (interleaved cells and
// byte maps against one float plane per channel, Flow as 0..1 and an integer change map).
TEST(FluidLayerDump, BothCpuEnginesDumpTheSamePicturesOfOneState)
{
    using namespace aquarelle_brush_test;
    const int w = 96, h = 64;
    Rig rig(w, h, EngineType::CPP);
    BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    rig.ApplyPreset(brush);
    brush.GetSizeParameter()->SetValue(14.0f);
    rig.Stroke(brush, ramp_curve(12.0f, 24.0f, 70.0f, 20.0f, 0.3f, 1.0f, 30));
    rig.Steps(8);
    FluidEngine& plain = rig.Engine();
    ASSERT_EQ(plain.GetTypeName(), "CPP");

    Fluid fluid;
    FluidEngineSimdMP simd(w, h, &fluid.GetParams());
    ASSERT_TRUE(simd.CopyStateFrom(&plain));
    for (FluidEngine* e : {&plain, static_cast<FluidEngine*>(&simd)}) {
        clear_border(*e);
        mark_changes(*e);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainDir = dir.filePath("plain"), simdDir = dir.filePath("simd");
    plain.DumpLayers(plainDir, "stroke");
    simd.DumpLayers(simdDir, "stroke");

    for (int t = 0; t <= LT::ChangeMap; ++t) {
        const QString name = QString::fromStdString(FluidEngine::LayerTypeName(t));
        SCOPED_TRACE(name.toStdString());
        const QImage a = only_picture(plainDir, name), b = only_picture(simdDir, name);
        ASSERT_FALSE(a.isNull());
        ASSERT_FALSE(b.isNull());
        EXPECT_EQ(a.size(), QSize(plain.mGridWidth, plain.mGridHeight));
        EXPECT_EQ(b.size(), QSize(simd.mGridWidth, simd.mGridHeight));
        const QImage ca = canvas_part(a, plain), cb = canvas_part(b, simd);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += ca.pixel(x, y) != cb.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
    // The stroke shows: the pictures are not blank, and V is not U.
    const QImage u = canvas_part(only_picture(plainDir, "LayerU"), plain);
    const QImage v = canvas_part(only_picture(plainDir, "LayerV"), plain);
    for (const char* name : {"LayerU", "LayerV", "LayerFlow", "LayerMass", "LayerDensA", "LayerDensR",
                             "LayerDensB", "LayerChangeMap"})
        EXPECT_GT(distinct_levels(canvas_part(only_picture(plainDir, name), plain)), 1) << name;
    EXPECT_NE(u, v);
    only_picture(plainDir, "LayerMass").save(test_support::output_dir() + "/fluid_layer_dump_mass.png");
    only_picture(simdDir, "LayerU").save(test_support::output_dir() + "/fluid_layer_dump_simd_u.png");
    only_picture(plainDir, "LayerDensA").save(test_support::output_dir() + "/fluid_layer_dump_densa.png");
    const QImage colour = only_picture(plainDir, "DensRGB_prev");
    EXPECT_GT(distinct_levels(colour), 2);
    colour.save(test_support::output_dir() + "/fluid_layer_dump_dens_rgb_prev.png");
}

// A fresh engine's layers are constant: every picture is opaque white.
TEST(FluidLayerDump, ConstantLayersDumpWhite)
{
    Fluid fluid;
    FluidEngineCPP plain(9, 7, &fluid.GetParams());
    FluidEngineSimdMP simd(9, 7, &fluid.GetParams());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    plain.DumpLayers(dir.filePath("plain"), "");
    simd.DumpLayers(dir.filePath("simd"), "");
    for (int t = 0; t <= LT::ChangeMap; ++t) {
        const QString name = QString::fromStdString(FluidEngine::LayerTypeName(t));
        EXPECT_TRUE(all_white(only_picture(dir.filePath("plain"), name))) << name.toStdString();
        // The SIMD grid's border frame holds full flow around an empty canvas.
        if (t != LT::Flow) {
            EXPECT_TRUE(all_white(only_picture(dir.filePath("simd"), name))) << name.toStdString();
        }
    }
}

// The plain engine also dumps the arrays that its last step read; the SIMD engine has no such arrays.
TEST(FluidLayerDump, PlainEngineDumpsItsPreviousArrays)
{
    Fluid fluid;
    FluidEngineCPP plain(6, 4, &fluid.GetParams());
    const std::int64_t n = plain.mCellCount;
    for (std::int64_t i = 0; i < n; ++i) {
        plain.mMass.Next()[i] = float(i % 5) * 60.0f; // 0..240: on the fixed scale 0..255
        plain.mDensA.Next()[i] = float(i) * 1000.0f;  // beyond 255: its own range
        plain.mDensRGB.Next()[i] = FluidCellRGB{float(i % 3) * 100.0f, 20.0f, 30.0f};
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    plain.DumpLayers(dir.path(), "x");

    const QImage mass = only_picture(dir.path(), "Mass_prev");
    ASSERT_FALSE(mass.isNull());
    EXPECT_EQ(mass.size(), QSize(plain.mGridWidth, plain.mGridHeight));
    const QImage densA = only_picture(dir.path(), "DensA_prev");
    const QImage rgb = only_picture(dir.path(), "DensRGB_prev");
    ASSERT_FALSE(rgb.isNull());
    for (std::int64_t i = 0; i < n; ++i) {
        const int x = int(i % plain.mGridWidth), y = int(i / plain.mGridWidth);
        ASSERT_EQ(qRed(mass.pixel(x, y)), int(i % 5) * 60) << i;
        ASSERT_EQ(qRed(densA.pixel(x, y)),
                  dump_test::expected_level(double(i) * 1000.0, 0.0, double(n - 1) * 1000.0))
            << i;
        ASSERT_EQ(rgb.pixel(x, y), qRgb(int(i % 3) * 100, 20, 30)) << i;
    }
    // The current mass is still all zero.
    EXPECT_TRUE(all_white(only_picture(dir.path(), "LayerMass")));
    for (const char* name : {"DensRGB_prev", "DensA_prev", "Mass_prev"}) {
        const QStringList files = QDir(dir.filePath(name)).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1) << name;
        EXPECT_TRUE(files[0].endsWith(QStringLiteral("_x_%1.bmp").arg(name))) << files[0].toStdString();
    }

    FluidEngineSimdMP simd(6, 4, &fluid.GetParams());
    simd.DumpLayers(dir.filePath("simd"), "");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("simd/Mass_prev")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("simd/LayerMass")));
}

// Without a folder of their own, the dumps land in the data folder's Debug folder.
TEST(FluidLayerDump, RelativeFoldersLandInTheDebugFolder)
{
    Fluid fluid;
    FluidEngineCPP plain(5, 5, &fluid.GetParams());
    LayerFluid layer(4, 3, 0);
    const QString debug = debug_dump_folder();
    QDir(debug).removeRecursively();
    plain.DumpLayers("", "");
    plain.DumpLayers("session", "");
    layer.DumpMaps("maps", "wash");
    EXPECT_EQ(QDir(debug + "/LayerU").entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QDir(debug + "/session/Mass_prev").entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QDir(debug + "/maps").entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("LayerU")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("maps")));
    QDir(debug).removeRecursively();
}

// The fluid layer's maps follow the range rule: flow bytes keep their levels, the amounts stretch.
TEST(FluidLayerDump, FluidLayerMapsKeepTheirLevels)
{
    const int w = 6, h = 4;
    LayerFluid layer(w, h, 0);
    for (std::int64_t i = 0; i < layer.GetMapSize(); ++i) {
        layer.mpFlow[i] = std::uint8_t((i * 13) % 256);
        layer.mpMidA[i] = float(i) * 100.0f;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    layer.DumpMaps(dir.path(), "");
    const QStringList flowFiles = QDir(dir.path()).entryList({"*_mpFlow.bmp"}, QDir::Files);
    const QStringList midFiles = QDir(dir.path()).entryList({"*_mpMidA.bmp"}, QDir::Files);
    ASSERT_EQ(flowFiles.size(), 1);
    ASSERT_EQ(midFiles.size(), 1);
    const QImage flow(dir.filePath(flowFiles[0])), mid(dir.filePath(midFiles[0]));
    ASSERT_EQ(flow.size(), QSize(w, h));
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(qRed(flow.pixel(i % w, i / w)), (i * 13) % 256) << i;
        EXPECT_EQ(qRed(mid.pixel(i % w, i / w)),
                  dump_test::expected_level(i * 100.0, 0.0, (w * h - 1) * 100.0))
            << i;
    }
}

// The undo buffer's mid planes are read from their packed cells (MidR the first of three floats), and
// go to the Debug folder under a name the tag cannot turn into a folder.
TEST(FluidLayerDump, UndoBufferMidPlanesGoToTheDebugFolder)
{
    FluidLayersBuffer buffer;
    buffer.Allocate(4, 3);
    ASSERT_EQ(buffer.CellBytes(6), 12);
    ASSERT_EQ(buffer.CellBytes(7), 4);
    for (int i = 0; i < 12; ++i) {
        const FluidCellRGB cell{float(i) * 20.0f, 250.0f, 1.0f};
        std::memcpy(buffer.Array(6) + i * 12, &cell, sizeof cell);
        const float a = float(i) / 11.0f;
        std::memcpy(buffer.Array(7) + i * 4, &a, sizeof a);
    }
    const QString debug = debug_dump_folder();
    QDir(debug).removeRecursively();
    buffer.DumpMidImages("stroke/../3");
    const QStringList files = QDir(debug).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(files.filter("_stroke_.._3_LayerMidA.png").size() == 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files.filter("_stroke_.._3_LayerMidR.png").size() == 1) << files.join(' ').toStdString();
    const QImage red(debug + "/" + files.filter("LayerMidR")[0]);
    const QImage amount(debug + "/" + files.filter("LayerMidA")[0]);
    ASSERT_EQ(red.size(), QSize(4, 3));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(qRed(red.pixel(i % 4, i / 4)), i * 20) << i;
        EXPECT_EQ(qRed(amount.pixel(i % 4, i / 4)),
                  dump_test::expected_level(double(float(i) / 11.0f), 0.0, 1.0))
            << i;
    }
    QDir(debug).removeRecursively();
}
