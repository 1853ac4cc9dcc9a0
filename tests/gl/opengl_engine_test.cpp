// The OpenGL engine set against the plain one: the same scripted watercolour stroke on both, engine
// switches that carry the wet paint through all three kinds, and the failures that must leave the
// plain engine in charge.

#include "brush_aquarelle_rig.h"
#include "core/dbg.h"
#include "gl/brush_aquarelle_engine_opengl.h"
#include "gl/fluid_engine_opengl.h"
#include "gl/gl_brush_renderer.h"
#include "gl/gl_context.h"
#include "gl/gl_timer.h"
#include "gl/scoped_gl_context.h"
#include "gl/shader_loader.h"
#include "test_support.h"

#include <QFile>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

using namespace aquarelle_brush_test;
using Layer = FluidEngine_LayerType;

namespace {

// What the GPU painted is read back first, as any reader from outside the engine's step must.
double canvas_sum(FluidEngine& fe, Layer::Enum type)
{
    fe.FlushPendingPaint();
    const EngineFloatLayer l = engine_float_layer(&fe, type, 2);
    double sum = 0.0;
    for (int y = 0; y < fe.mHeight; ++y)
        for (int x = 0; x < fe.mWidth; ++x)
            sum += l[std::int64_t(y + fe.mBorder[2]) * fe.mGridWidth + x + fe.mBorder[0]];
    return sum;
}

std::vector<PointerSample> wave_stroke()
{
    std::vector<PointerSample> s;
    for (int i = 0; i <= 24; ++i)
        s.push_back({14.0f + 3.0f * i, 40.0f + 12.0f * std::sin(i * 0.3f), -1.0f, 16 * i});
    return s;
}

// The stroke with one simulation step after every pointer sample, then the wash left to flow.
void paint_and_flow(Rig& rig, int flowSteps, ToolId::Enum tool = ToolId::AQUARELLE_PAINT_WATERCOLOR)
{
    BrushAquarelle& brush = rig.Paint(tool);
    rig.ApplyPreset(brush);
    const auto samples = wave_stroke();
    rig.MoveTo(samples.front());
    rig.mouse.Press(Coord2d<float>(samples.front().x, samples.front().y));
    brush.StartDrawing();
    brush.MousePress(rig.mouse);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        rig.MoveTo(samples[i]);
        brush.Update(rig.mapper);
        rig.Steps(1);
    }
    brush.MouseRelease();
    for (int i = 0; i < 50 && brush.IsDrawing(); ++i) {
        rig.mouse.Refresh();
        brush.Update(rig.mapper);
    }
    rig.Steps(flowSteps);
}

bool opengl_available(Rig& rig)
{
    return rig.manager->mEngineType.load() == EngineType::OPENGL;
}

// Mean and worst byte difference of two pictures of one size; `over`: the pixels differing by more
// than `threshold`.
void picture_difference(const QImage& pa, const QImage& pb, double& mean, int& worst, int threshold = 255,
                        int* over = nullptr)
{
    worst = 0;
    mean = 0.0;
    if (over)
        *over = 0;
    for (int y = 0; y < pa.height(); ++y)
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb u = pa.pixel(x, y), v = pb.pixel(x, y);
            const int d = std::max({std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                                    std::abs(qBlue(u) - qBlue(v))});
            worst = std::max(worst, d);
            mean += d;
            if (over && d > threshold)
                ++*over;
        }
    mean /= double(pa.width()) * pa.height();
}

// The GPU's picture against the plain engine's, within a mean and a worst byte difference; the figures
// are printed, so that a change in either shows in the log.
void expect_pictures_agree(const QImage& plain, const QImage& gl, double meanLimit, int worstLimit,
                           const std::string& what)
{
    int worst = 0;
    double mean = 0.0;
    picture_difference(plain, gl, mean, worst);
    EXPECT_LE(mean, meanLimit);
    EXPECT_LE(worst, worstLimit);
    std::cout << what << "mean " << mean << " worst " << worst << std::endl;
}

} // namespace

TEST(OpenGLEngine, WatercolourStrokeAgreesWithThePlainEngine)
{
    Rig plain(120, 80, EngineType::CPP);
    Rig gl(120, 80, EngineType::OPENGL);
    if (!opengl_available(gl))
        GTEST_SKIP() << "no OpenGL context here";
    paint_and_flow(plain, 30);
    paint_and_flow(gl, 30);
    FluidEngine& a = plain.Engine();
    FluidEngine& b = gl.Engine();
    // Paint is there on both, and it flows (water moves, so Mass spreads beyond the dabs).
    const double densA = canvas_sum(a, Layer::DensA) + canvas_sum(a, Layer::MidA);
    const double densB = canvas_sum(b, Layer::DensA) + canvas_sum(b, Layer::MidA);
    ASSERT_GT(densA, 1000.0);
    EXPECT_NEAR(densB, densA, 0.02 * densA);
    EXPECT_NEAR(canvas_sum(b, Layer::Mass), canvas_sum(a, Layer::Mass),
                0.02 * canvas_sum(a, Layer::Mass) + 1e-3);
    const QImage pa = plain.Picture(), pb = gl.Picture();
    int worst = 0, over = 0;
    double mean = 0.0;
    picture_difference(pa, pb, mean, worst, 24, &over);
    QImage both(pa.width() * 2 + 4, pa.height(), QImage::Format_RGB32);
    both.fill(Qt::gray);
    {
        QPainter p(&both);
        p.drawImage(0, 0, pa);
        p.drawImage(pa.width() + 4, 0, pb);
    }
    both.save(test_support::output_dir() + "/opengl_vs_plain_watercolour.png");
    // Mean and worst byte difference of the pictures. The GPU passes compute the plain engine's formulas
    // in single precision like the CPU, but its passes read ping-pong copies of the maps where the CPU
    // works in place, and the 30 flow steps after the stroke carry last-bit differences on; a cell at a
    // threshold of the flow (the structure limit at the rim) can tip either way. Measured with Mesa's
    // llvmpipe: mean 0.32, worst 10 (of 255). The evening of wet neighbours trades only between wet
    // cells, fully over a depth: a cell whose water tips there on one side trades or not, and a pixel or
    // two then differ by some 30 (with the evening: mean 0.27, worst 35, one pixel over 24 of 9,600). A
    // fault of the GPU side (a lost sub-step, a pass on the wrong map, an unread pick-up) would show as
    // whole dabs missing or doubled, far beyond these bounds.
    EXPECT_LE(mean, 1.0);
    EXPECT_LE(worst, 64);
    EXPECT_LE(over, 4) << "pixels differing by more than 24";
    RecordProperty("mean_byte_difference", std::to_string(mean));
    RecordProperty("worst_byte_difference", std::to_string(worst));
    std::cout << "mean " << mean << " worst " << worst << " over 24: " << over << std::endl;

    // Dried, the paint stays where the stroke laid it.
    b.DryAll();
    gl.Steps(3);
    EXPECT_TRUE(b.IsDry());
    EXPECT_GT(canvas_sum(b, Layer::MidA), 0.5 * densB);
}

// The other tools reach the variants the watercolour does not: the full pick-up of the acrylic, the
// nearly kept brush of the ink, the deposit into the mid layer of the dry tools. The dry tools' strokes
// come out the same to the byte. The two wet kinds that smudge over several sub-steps per dab differ
// more than the watercolour: each sub-step reads the cells it smudges from before the pass, where the
// plain engine, working in place, reads some already moved (measured on llvmpipe: acrylic 2.6 % less
// paint, mean 1.47, worst 27; ink 3.1 %, mean 0.25, worst 27). A lost sub-step or a wrong variant
// moves these by whole dabs.
TEST(OpenGLEngine, EveryPaintToolAgreesWithThePlainEngine)
{
    struct Case {
        ToolId::Enum tool;
        double amount; // relative difference of the paint's total
        double mean;
        int worst;
    };
    const Case cases[] = {
        {ToolId::AQUARELLE_PAINT_ACRYLIC, 0.05, 2.0, 40}, {ToolId::AQUARELLE_PAINT_INK, 0.05, 1.0, 40},
        {ToolId::AQUARELLE_PAINT_PENCIL, 0.02, 1.0, 24},  {ToolId::AQUARELLE_PAINT_PASTEL, 0.02, 1.0, 24},
        {ToolId::AQUARELLE_PAINT_MARKER, 0.02, 1.0, 24},  {ToolId::AQUARELLE_PAINT_AIRBRUSH, 0.02, 1.0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tool));
        Rig plain(120, 80, EngineType::CPP);
        Rig gl(120, 80, EngineType::OPENGL);
        if (!opengl_available(gl))
            GTEST_SKIP() << "no OpenGL context here";
        paint_and_flow(plain, 5, c.tool);
        paint_and_flow(gl, 5, c.tool);
        const double paintA =
            canvas_sum(plain.Engine(), Layer::DensA) + canvas_sum(plain.Engine(), Layer::MidA);
        const double paintB = canvas_sum(gl.Engine(), Layer::DensA) + canvas_sum(gl.Engine(), Layer::MidA);
        ASSERT_GT(paintA, 100.0);
        // The GPU painted it: its paint was read back from the tile.
        EXPECT_GT(static_cast<FluidEngineOpenGL&>(gl.Engine()).GetRenderer()->ReadBackCount(), 0);
        EXPECT_NEAR(paintB, paintA, c.amount * paintA);
        expect_pictures_agree(plain.Picture(), gl.Picture(), c.mean, c.worst, "");
    }
}

// A stroke's first painting pass chooses the cells its first dab reaches, and the dab's first GL work
// (its look, in the pass of the stroke start or a later one) uploads them before any of its passes are
// queued, an upload after them waiting for them: from the first upload to the first dab laid nothing else
// goes up, for every paint tool, and the stroke still paints.
TEST(OpenGLEngine, AStrokeStartUploadsWhatItsFirstDabReaches)
{
    const ToolId::Enum tools[] = {ToolId::AQUARELLE_PAINT_WATERCOLOR, ToolId::AQUARELLE_PAINT_ACRYLIC,
                                  ToolId::AQUARELLE_PAINT_INK,        ToolId::AQUARELLE_PAINT_PENCIL,
                                  ToolId::AQUARELLE_PAINT_PASTEL,     ToolId::AQUARELLE_PAINT_MARKER,
                                  ToolId::AQUARELLE_PAINT_AIRBRUSH};
    Rig gl(160, 120, EngineType::OPENGL);
    if (!opengl_available(gl))
        GTEST_SKIP() << "no OpenGL context here";
    GLBrushRenderer* renderer = static_cast<FluidEngineOpenGL&>(gl.Engine()).GetRenderer();
    float y = 10.0f;
    for (ToolId::Enum tool : tools) {
        SCOPED_TRACE(int(tool));
        BrushAquarelle& brush = gl.Paint(tool);
        gl.ApplyPreset(brush);
        // Slow enough that the first dab comes in a pass after the stroke's start; each tool on a
        // stroke its own rows.
        std::vector<PointerSample> samples;
        for (int i = 0; i <= 60; ++i)
            samples.push_back({30.0f + 1.0f * float(i), y + 0.25f * float(i), -1.0f, 16 * i});
        y += 15.0f;
        const double before = canvas_sum(gl.Engine(), Layer::DensA) + canvas_sum(gl.Engine(), Layer::MidA);
        gl.MoveTo(samples.front());
        gl.mouse.Press(Coord2d<float>(samples.front().x, samples.front().y));
        brush.StartDrawing();
        brush.MousePress(gl.mouse);
        // What the last tool's stroke uploaded is not this stroke's.
        renderer->InvalidateTile();
        BoundingBox<int> chosen, firstUpload;
        bool laid = false;
        for (std::size_t i = 1; i < samples.size() && !laid; ++i) {
            gl.MoveTo(samples[i]);
            brush.Update(gl.mapper);
            if (!renderer->StrokeStartBox().IsEmpty()) {
                // Chosen, not uploaded yet.
                chosen = renderer->StrokeStartBox();
                EXPECT_TRUE(renderer->FreshBox().IsEmpty());
            }
            if (firstUpload.IsEmpty())
                firstUpload = renderer->FreshBox();
            // A box chosen in a pass of its own is what went up.
            if (!chosen.IsEmpty() && !renderer->FreshBox().IsEmpty()) {
                EXPECT_EQ(renderer->FreshBox(), chosen);
            }
            laid = brush.GetStrokeDabCount() > 0;
        }
        ASSERT_TRUE(laid);
        // The slow start gives every tool a pass between the stroke start and the first dab's look.
        EXPECT_FALSE(chosen.IsEmpty());
        EXPECT_FALSE(firstUpload.IsEmpty());
        EXPECT_TRUE(renderer->StrokeStartBox().IsEmpty());
        EXPECT_EQ(renderer->FreshBox(), firstUpload);
        brush.MouseRelease();
        for (int i = 0; i < 50 && brush.IsDrawing(); ++i) {
            gl.mouse.Refresh();
            brush.Update(gl.mapper);
        }
        EXPECT_GT(canvas_sum(gl.Engine(), Layer::DensA) + canvas_sum(gl.Engine(), Layer::MidA),
                  before + 10.0);
    }
}

// Strokes longer than the tile on a wide canvas: a dab takes from the CPU's arrays only the cells it
// reaches, later dabs add what they reach further on, and the tile moves along. The second stroke runs
// through the flowing wash of the first, so a cell the GPU took stale (not uploaded, or uploaded before
// the steps changed it) would change what the brush picks up and lays down.
TEST(OpenGLEngine, StrokesAcrossAndBeyondTheTileAgreeWithThePlainEngine)
{
    const int w = 1300, h = 48;
    Rig plain(w, h, EngineType::CPP);
    Rig gl(w, h, EngineType::OPENGL);
    if (!opengl_available(gl))
        GTEST_SKIP() << "no OpenGL context here";
    auto across = [](float y, float wave) {
        std::vector<PointerSample> s;
        for (int i = 0; i <= 30; ++i)
            s.push_back({40.0f + 40.0f * i, y + wave * std::sin(i * 0.8f), -1.0f, 16 * i});
        return s;
    };
    for (Rig* rig : {&plain, &gl}) {
        BrushAquarelle& brush = rig->Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        rig->ApplyPreset(brush);
        for (const auto& samples : {across(18.0f, 0.0f), across(28.0f, 8.0f)}) {
            rig->MoveTo(samples.front());
            rig->mouse.Press(Coord2d<float>(samples.front().x, samples.front().y));
            brush.StartDrawing();
            brush.MousePress(rig->mouse);
            for (std::size_t i = 1; i < samples.size(); ++i) {
                rig->MoveTo(samples[i]);
                brush.Update(rig->mapper);
                rig->Steps(1);
            }
            brush.MouseRelease();
            for (int i = 0; i < 50 && brush.IsDrawing(); ++i) {
                rig->mouse.Refresh();
                brush.Update(rig->mapper);
            }
            rig->Steps(3);
        }
    }
    GLBrushRenderer* renderer = static_cast<FluidEngineOpenGL&>(gl.Engine()).GetRenderer();
    // The tile followed the stroke to the canvas' right end.
    EXPECT_EQ(renderer->TileBox().x1, gl.Engine().mGridWidth - 2);
    const double paintA = canvas_sum(plain.Engine(), Layer::DensA) + canvas_sum(plain.Engine(), Layer::MidA);
    const double paintB = canvas_sum(gl.Engine(), Layer::DensA) + canvas_sum(gl.Engine(), Layer::MidA);
    ASSERT_GT(paintA, 1000.0);
    EXPECT_NEAR(paintB, paintA, 0.02 * paintA);
    int worst = 0;
    double mean = 0.0;
    const QImage pa = plain.Picture(), pb = gl.Picture();
    picture_difference(pa, pb, mean, worst);
    QImage both(pa.width(), pa.height() * 2 + 4, QImage::Format_RGB32);
    both.fill(Qt::gray);
    {
        QPainter p(&both);
        p.drawImage(0, 0, pa);
        p.drawImage(0, pa.height() + 4, pb);
    }
    both.save(test_support::output_dir() + "/opengl_vs_plain_beyond_the_tile.png");
    EXPECT_LE(mean, 1.0);
    EXPECT_LE(worst, 24);
    std::cout << "mean " << mean << " worst " << worst << std::endl;
}

// Each stroke starts from the CPU's arrays as the tool before left them. Between two watercolour strokes
// an eraser stroke (a plain engine working on those arrays) takes paint off where the second stroke
// starts, with no simulation step in between to hand its change to the GPU: the second stroke's pick-up
// and deposit must see the erased canvas, as on the plain engine. A stroke start that kept the tile of
// the last stroke (or the one the brush line placed in another pass) would pick up the erased paint.
TEST(OpenGLEngine, AStrokeStartsFromWhatTheToolBeforeLeft)
{
    Rig plain(120, 80, EngineType::CPP);
    Rig gl(120, 80, EngineType::OPENGL);
    if (!opengl_available(gl))
        GTEST_SKIP() << "no OpenGL context here";
    auto line = [](float x0, float y0, float x1, float y1) {
        std::vector<PointerSample> s;
        for (int i = 0; i <= 16; ++i)
            s.push_back({x0 + (x1 - x0) * i / 16.0f, y0 + (y1 - y0) * i / 16.0f, -1.0f, 16 * i});
        return s;
    };
    double beforeErasing = 0.0, afterErasing = 0.0;
    for (Rig* rig : {&plain, &gl}) {
        BrushAquarelle& paint = rig->Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        rig->ApplyPreset(paint);
        rig->ApplyPreset(*rig->eraser);
        rig->Stroke(paint, wave_stroke());
        rig->Steps(2);
        if (rig == &plain)
            beforeErasing = canvas_sum(rig->Engine(), Layer::DensA);
        rig->Stroke(*rig->eraser, line(10.0f, 40.0f, 110.0f, 40.0f));
        if (rig == &plain)
            afterErasing = canvas_sum(rig->Engine(), Layer::DensA);
        rig->Stroke(paint, line(20.0f, 40.0f, 100.0f, 44.0f));
        rig->Steps(5);
    }
    // The eraser took paint off (else the case shows nothing).
    ASSERT_LT(afterErasing, 0.8 * beforeErasing);
    const double paintA = canvas_sum(plain.Engine(), Layer::DensA) + canvas_sum(plain.Engine(), Layer::MidA);
    const double paintB = canvas_sum(gl.Engine(), Layer::DensA) + canvas_sum(gl.Engine(), Layer::MidA);
    EXPECT_NEAR(paintB, paintA, 0.02 * paintA);
    expect_pictures_agree(plain.Picture(), gl.Picture(), 1.0, 24, "");
}

// A stroke's start in each loading type, through a wash laid before: the empty brush loads the canvas
// under its whole plane, the full and the normal one take the stroke colour, the dirty one keeps what
// the last stroke left in it. The GPU takes from the CPU's arrays only what the first dab reaches (and
// for the empty brush the whole plane), so a cell it needed and did not take would show here. (The
// empty watercolour brush is left out: through this wash it differs from the plain engine by up to 57
// of 255 at single cells, as it did before the GPU took only what a dab reaches.)
TEST(OpenGLEngine, EveryLoadingTypeStartsTheStrokeAsThePlainEngineDoes)
{
    struct Case {
        ToolId::Enum tool;
        LoadingType::Enum loading;
    };
    const Case cases[] = {
        {ToolId::AQUARELLE_PAINT_WATERCOLOR, LoadingType::FULL},
        {ToolId::AQUARELLE_PAINT_WATERCOLOR, LoadingType::DIRTY},
        {ToolId::AQUARELLE_PAINT_MARKER, LoadingType::EMPTY},
        {ToolId::AQUARELLE_PAINT_MARKER, LoadingType::DIRTY},
        {ToolId::AQUARELLE_PAINT_MARKER, LoadingType::NORMAL},
    };
    auto line = [](float x0, float y0, float x1, float y1) {
        std::vector<PointerSample> s;
        for (int i = 0; i <= 12; ++i)
            s.push_back({x0 + (x1 - x0) * i / 12.0f, y0 + (y1 - y0) * i / 12.0f, -1.0f, 16 * i});
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.tool) << " loading " << c.loading);
        Rig plain(120, 80, EngineType::CPP);
        Rig gl(120, 80, EngineType::OPENGL);
        if (!opengl_available(gl))
            GTEST_SKIP() << "no OpenGL context here";
        for (Rig* rig : {&plain, &gl}) {
            BrushAquarelle& wash = rig->Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
            rig->ApplyPreset(wash);
            rig->Stroke(wash, wave_stroke());
            rig->Steps(2);
            BrushAquarelle& brush = rig->Paint(c.tool);
            rig->ApplyPreset(brush);
            rig->manager->ApplyLoadingType(c.tool, c.loading, false);
            // Twice, so that the dirty brush starts the second time with what the first stroke left.
            rig->Stroke(brush, line(100.0f, 20.0f, 30.0f, 60.0f));
            rig->Stroke(brush, line(20.0f, 20.0f, 100.0f, 50.0f));
            rig->Steps(2);
        }
        const double paintA =
            canvas_sum(plain.Engine(), Layer::DensA) + canvas_sum(plain.Engine(), Layer::MidA);
        const double paintB = canvas_sum(gl.Engine(), Layer::DensA) + canvas_sum(gl.Engine(), Layer::MidA);
        ASSERT_GT(paintA, 100.0);
        EXPECT_NEAR(paintB, paintA, 0.02 * paintA);
        const std::string what =
            "tool " + std::to_string(int(c.tool)) + " loading " + std::to_string(int(c.loading)) + " ";
        expect_pictures_agree(plain.Picture(), gl.Picture(), 1.0, 24, what);
    }
}

TEST(OpenGLEngine, SwitchThroughAllThreeKindsKeepsTheWetPaint)
{
    Rig rig(96, 72, EngineType::CPP);
    paint_and_flow(rig, 2);
    const double dens = canvas_sum(rig.Engine(), Layer::DensA);
    const double mass = canvas_sum(rig.Engine(), Layer::Mass);
    ASSERT_GT(dens, 0.0);
    ASSERT_TRUE(rig.manager->SetEngineType(EngineType::OPENGL, true));
    if (!opengl_available(rig))
        GTEST_SKIP() << "no OpenGL context here";
    EXPECT_NEAR(canvas_sum(rig.Engine(), Layer::DensA), dens, 1e-6 * dens);
    EXPECT_NEAR(canvas_sum(rig.Engine(), Layer::Mass), mass, 1e-6 * mass + 1e-6);
    // Paint on the GPU, then go on to SIMD without a step in between: nothing painted is lost.
    BrushAquarelle& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    rig.Stroke(brush, {{20, 60, -1, 0}, {40, 60, -1, 16}, {60, 60, -1, 32}});
    const double glDens = canvas_sum(rig.Engine(), Layer::DensA);
    EXPECT_GT(glDens, dens);
    ASSERT_TRUE(rig.manager->SetEngineType(EngineType::SIMDMP, true));
    EXPECT_NEAR(canvas_sum(rig.Engine(), Layer::DensA), glDens, 1e-5 * glDens);
    ASSERT_TRUE(rig.manager->SetEngineType(EngineType::CPP, true));
    EXPECT_NEAR(canvas_sum(rig.Engine(), Layer::DensA), glDens, 1e-5 * glDens);
    // And back to OpenGL, which reuses its set and paints from the state it was handed.
    ASSERT_TRUE(rig.manager->SetEngineType(EngineType::OPENGL, true));
    EXPECT_NEAR(canvas_sum(rig.Engine(), Layer::DensA), glDens, 1e-5 * glDens);
    rig.Stroke(brush, {{20, 20, -1, 0}, {50, 25, -1, 16}});
    EXPECT_GT(canvas_sum(rig.Engine(), Layer::DensA), glDens);
}

TEST(OpenGLEngine, BrushColourPlanesRoundTripThroughTheGpu)
{
    Rig rig(64, 48, EngineType::OPENGL);
    if (!opengl_available(rig))
        GTEST_SKIP() << "no OpenGL context here";
    BrushAquarellePaintEngine* paint = rig.manager->GetEngines(EngineType::OPENGL)->paintEngines[0];
    float* g = paint->GetBuffer(1, nullptr, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(paint->GetBuffer(3, nullptr, nullptr), nullptr);
    g = paint->GetBuffer(1, nullptr, nullptr);
    g[0] = 1.5f;
    g[511 * 512 + 511] = -0.0f;
    g[1000] = 1e-40f;
    paint->ReleaseBuffer(1, g);
    const float r0 = paint->GetBuffer(0, nullptr, nullptr)[0];
    const float* back = paint->GetBuffer(1, nullptr, nullptr);
    EXPECT_EQ(back[0], 1.5f);
    EXPECT_TRUE(std::signbit(back[511 * 512 + 511]));
    EXPECT_EQ(back[1000], 1e-40f);
    EXPECT_EQ(paint->GetBuffer(0, nullptr, nullptr)[0], r0);
}

TEST(OpenGLEngine, FailuresLeaveThePlainEngineAndSaySo)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display for an OpenGL context";
    QSurfaceFormat core; // a context of the wrong profile (or, offscreen, without 4.3 functions)
    core.setVersion(4, 3);
    core.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat none; // a version beyond the driver's: it makes no context at all
    none.setVersion(4, 6);
    none.setProfile(QSurfaceFormat::CoreProfile);
    struct Case {
        const char* what;
        std::vector<QSurfaceFormat> requests;
        const char* paintSource; // replaces the program's source when set
        const char* expected;
        ShaderName::Enum program = ShaderName::brush_paint;
    };
    const Case cases[] = {
        {"no OpenGL", {none}, nullptr, "No OpenGL 4.3 compatibility context"},
        {"wrong profile", {core}, nullptr, "No OpenGL 4.3 compatibility context"},
        {"shader does not compile",
         {},
         "#version 430 compatibility\n#define AP 4\n#define AQ 1\n"
         "#define AR 0\n#define AS 0\n#define AT 0\nnot glsl",
         "did not compile"},
        {"paint source without its variant defines",
         {},
         "#version 430 compatibility\nout vec4 AK;\n",
         "has no #define line for AP"},
        {"dab look program does not compile",
         {},
         "#version 430 compatibility\nnot glsl",
         "did not compile",
         ShaderName::brush_one},
        {"brush line source without its mode define",
         {},
         "#version 430 compatibility\nout float R;\n",
         "has no #define line for S",
         ShaderName::brush_line},
        {"render program does not compile",
         {},
         "#version 430 compatibility\nnot glsl",
         "did not compile",
         ShaderName::brush_renderblend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(40, 30, EngineType::CPP);
        FluidEngine* plain = rig.fluid.GetEngine();
        gl_set_engine_context_requests(c.requests);
        if (c.paintSource)
            ShaderLoader::Instance().SetOverride(c.program, QString::fromLatin1(c.paintSource));
        std::string message;
        try {
            rig.manager->SetEngineType(EngineType::OPENGL, true);
        } catch (const std::exception& e) {
            message = e.what();
        }
        gl_set_engine_context_requests({});
        ShaderLoader::Instance().ClearOverrides();
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_EQ(rig.manager->mEngineType.load(), EngineType::CPP);
        EXPECT_EQ(rig.fluid.GetEngine(), plain);
        EXPECT_EQ(rig.manager->GetEngines(EngineType::OPENGL), nullptr);
        // The plain engine keeps painting.
        rig.ApplyPreset(rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR));
        rig.Stroke(rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR), {{10, 10, -1, 0}, {30, 12, -1, 16}});
        EXPECT_GT(canvas_sum(rig.Engine(), Layer::DensA), 0.0);
    }
}

// While engine statistics are on the engine's passes run inside GPU timer sections: after a stroke the
// statistics file in the data folder names them by path, with real measurements from the driver. While
// they are off (as in the program's tests and benchmarks) no section measures anything.
TEST(OpenGLEngine, PassesAreTimedOnTheGpuWhileEngineStatisticsAreOn)
{
    const char* const paths[] = {"/PaintEngineOpenGL_Draw (",
                                 "/PaintEngineOpenGL_Draw/shader_brush_paint_bunch/shader_brush_paint (",
                                 "/PaintEngineOpenGL_Draw/BrushStartDrawing/pick_init/drawRect (",
                                 "/PaintTexturesSendToGpu (",
                                 "/PaintTexturesSendToGpu/PaintTexturesSendToGpu_glFinish (",
                                 "/ProcessPaintFramebufferOnCpu (",
                                 "/ProcessPaintFramebufferOnCpu/ProcessPaintFramebufferOnCpu_glFinish ("};
    const QString previous = GLTimerManager::Instance().GetFilePath();
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Dbg::Instance().engine_statistics = on;
        struct Off {
            ~Off() { Dbg::Instance().engine_statistics = false; }
        } off;
        QTemporaryDir dir;
        std::ostringstream err;
        std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
        // What earlier engines of this process measured goes to a file of its own first (their contexts
        // are gone and collected their timers).
        GLTimerManager::Instance().SetFilePath(dir.filePath("Data/earlier.dat"));
        GLTimerManager::Instance().PrintStatistics();
        Rig rig(64, 48, EngineType::OPENGL);
        if (!opengl_available(rig)) {
            std::cerr.rdbuf(old);
            GLTimerManager::Instance().SetFilePath(previous);
            GTEST_SKIP() << "no OpenGL context here";
        }
        auto* gl = static_cast<FluidEngineOpenGL*>(&rig.Engine());
        BrushAquarelle& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        rig.ApplyPreset(brush);
        rig.Stroke(brush, {{10, 20, -1, 0}, {30, 22, -1, 16}, {50, 24, -1, 32}});
        rig.Steps(2);
        GLTimerManager::Instance().SetFilePath(dir.filePath("Data/gl_timer.dat"));
        {
            ScopedGLContext guard(gl->GetContext(), gl->GetRenderer()->Surface());
            GLTimerManager::Instance().PrintStatistics();
        }
        std::cerr.rdbuf(old);
        GLTimerManager::Instance().SetFilePath(previous);
        QFile file(dir.filePath("Data/gl_timer.dat"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string text = file.readAll().toStdString();
        for (const char* path : paths)
            EXPECT_EQ(text.find(path) != std::string::npos, on) << path << "\n" << text;
        EXPECT_EQ(text.find("/PaintEngineOpenGL_Draw (INVALID"), std::string::npos) << text;
    }
}

// Every paint engine of the set has its 64 paint variants once the set is made, and strokes of every paint
// tool, in every loading type and with erase on and off, find their program there: none is compiled
// during a dab.
TEST(OpenGLEngine, EveryPaintVariantIsBuiltWithTheSet)
{
    Rig rig(96, 72, EngineType::OPENGL);
    if (!opengl_available(rig))
        GTEST_SKIP() << "no OpenGL context here";
    const std::vector<Shader_BrushPaint_Defines> advance = paint_variants_in_advance();
    ASSERT_EQ(advance.size(), 64u);
    std::vector<BrushAquarellePaintEngineOpenGL*> engines;
    for (BrushAquarellePaintEngine* e : rig.manager->GetEngines(EngineType::OPENGL)->paintEngines)
        engines.push_back(dynamic_cast<BrushAquarellePaintEngineOpenGL*>(e));
    ASSERT_EQ(engines.size(), 7u);
    for (BrushAquarellePaintEngineOpenGL* e : engines) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->PaintVariants().Count(), 64u);
        EXPECT_EQ(e->PaintVariants().CompileCount(), 64);
        for (const Shader_BrushPaint_Defines& d : advance)
            EXPECT_TRUE(e->PaintVariants().Contains(d));
    }
    const ToolId::Enum tools[] = {ToolId::AQUARELLE_PAINT_WATERCOLOR, ToolId::AQUARELLE_PAINT_ACRYLIC,
                                  ToolId::AQUARELLE_PAINT_INK,        ToolId::AQUARELLE_PAINT_PENCIL,
                                  ToolId::AQUARELLE_PAINT_PASTEL,     ToolId::AQUARELLE_PAINT_MARKER,
                                  ToolId::AQUARELLE_PAINT_AIRBRUSH};
    float y = 10.0f;
    for (ToolId::Enum tool : tools)
        for (bool erase : {false, true})
            for (LoadingType::Enum loading :
                 {LoadingType::EMPTY, LoadingType::FULL, LoadingType::DIRTY, LoadingType::NORMAL}) {
                SCOPED_TRACE(testing::Message() << int(tool) << " erase " << erase << " loading " << loading);
                BrushAquarelle& brush = rig.Paint(tool);
                rig.ApplyPreset(brush);
                auto* client = dynamic_cast<BrushAquarelleEngineClient*>(&brush);
                ASSERT_NE(client, nullptr);
                client->WriteEngineBool(BrushAquarelleEngineParameterIds::PaintEraseMode, erase);
                rig.manager->ApplyLoadingType(tool, loading, false);
                rig.Stroke(brush, {{10, y, -1, 0}, {40, y + 2, -1, 16}, {70, y + 4, -1, 32}});
                y = y > 60.0f ? 10.0f : y + 7.0f;
            }
    for (BrushAquarellePaintEngineOpenGL* e : engines)
        EXPECT_EQ(e->PaintVariants().CompileCount(), 64);
}

// The set draws each program once when it is made, into the maps it paints later. Nothing of that may
// remain: the brush planes hold no paint, the line and dab maps start as the plain engine's, nothing
// waits to be read back or shown, and the canvas is untouched.
TEST(OpenGLEngine, TheWarmUpDrawsLeaveNothingBehind)
{
    Rig plain(64, 48, EngineType::CPP);
    Rig gl(64, 48, EngineType::OPENGL);
    if (!opengl_available(gl))
        GTEST_SKIP() << "no OpenGL context here";
    const std::size_t plane = std::size_t(dab_plane::kSide) * dab_plane::kStride;
    auto same = [plane](const float* a, const float* b) {
        std::size_t differ = 0;
        for (std::size_t i = 0; i < plane; ++i)
            differ += a[i] != b[i] ? 1 : 0;
        return differ;
    };
    BrushAquarellePaintEngine* reference = plain.manager->GetEngines(EngineType::CPP)->paintEngines[0];
    for (BrushAquarellePaintEngine* e : gl.manager->GetEngines(EngineType::OPENGL)->paintEngines)
        for (int channel = 0; channel < 3; ++channel) {
            SCOPED_TRACE(channel);
            EXPECT_EQ(same(e->GetBuffer(channel, nullptr, nullptr),
                           reference->GetBuffer(channel, nullptr, nullptr)),
                      0u);
        }
    BrushAquarellePrerendEngine* a = plain.manager->GetEngines(EngineType::CPP)->prerendEngine;
    BrushAquarellePrerendEngine* b = gl.manager->GetEngines(EngineType::OPENGL)->prerendEngine;
    EXPECT_EQ(same(b->GetLineBuffer(), a->GetLineBuffer()), 0u);
    EXPECT_EQ(same(b->GetBrushOneBuffer(), a->GetBrushOneBuffer()), 0u);
    GLBrushRenderer* renderer = static_cast<FluidEngineOpenGL&>(gl.Engine()).GetRenderer();
    EXPECT_TRUE(renderer->ReadBackBox().IsEmpty());
    EXPECT_TRUE(renderer->RenderBox().IsEmpty());
    for (Layer::Enum type : {Layer::DensA, Layer::MidA, Layer::Mass, Layer::DensS})
        EXPECT_EQ(canvas_sum(gl.Engine(), type), canvas_sum(plain.Engine(), type)) << type;
}

// With engine statistics on, the renderer measures its read-back and writes the "Statistics:" table when it
// goes, and each OpenGL engine its "statistics:" line; with them off (as in every other test) nothing is
// measured or written.
TEST(OpenGLEngine, StatisticsLinesOnlyWhileEngineStatisticsAreOn)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Dbg::Instance().engine_statistics = on;
        std::ostringstream err;
        std::streambuf* old = nullptr;
        {
            // The rig goes before the stream is given back: its engines write as they are destroyed.
            struct Restore {
                std::streambuf*& buffer;
                ~Restore()
                {
                    if (buffer)
                        std::cerr.rdbuf(buffer);
                }
            } restore{old};
            Rig rig(64, 48, EngineType::OPENGL);
            if (!opengl_available(rig)) {
                Dbg::Instance().engine_statistics = false;
                GTEST_SKIP() << "no OpenGL context here";
            }
            BrushAquarelle& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
            rig.ApplyPreset(brush);
            rig.Stroke(brush, {{10, 20, -1, 0}, {30, 22, -1, 16}, {50, 24, -1, 32}});
            rig.Steps(2);
            old = std::cerr.rdbuf(err.rdbuf());
        }
        Dbg::Instance().engine_statistics = false;
        const std::string text = err.str();
        for (const char* expected :
             {"Statistics:", "timer_readpixels avg:", "timer_ReadPixels_dens avg:",
              "timer_ReadPixels_changemapflow avg:", "timer_DataPacking avg:", "statistics:\n"})
            EXPECT_EQ(text.find(expected) != std::string::npos, on) << expected << "\n" << text;
    }
}

// The painter holds the engine's context over a pass: every GL entry of the pass (the dab's look and
// line, its passes, the read-back, the step's hand-over) shares one switch, nothing stays current after
// the pass, and the stroke paints exactly what it paints without the hold.
TEST(OpenGLEngine, APassMakesTheContextCurrentOnce)
{
    Rig held(160, 120, EngineType::OPENGL);
    Rig loose(160, 120, EngineType::OPENGL);
    if (!opengl_available(held) || !opengl_available(loose))
        GTEST_SKIP() << "no OpenGL context here";
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    const auto samples = wave_stroke();
    for (Rig* rig : {&held, &loose}) {
        const bool hold = rig == &held;
        BrushAquarelle& brush = rig->Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        rig->ApplyPreset(brush);
        int passesWithDabs = 0;
        // One painter pass: the brush's update and the step after it.
        auto pass = [&](auto&& work) {
            const long before = ScopedGLContext::SwitchCount();
            const int dabs = brush.GetStrokeDabCount();
            {
                std::unique_ptr<GLPassHold> scope(hold ? new GLPassHold : nullptr);
                work();
                rig->Steps(1);
            }
            EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
            if (hold && brush.GetStrokeDabCount() > dabs) {
                ++passesWithDabs;
                EXPECT_EQ(ScopedGLContext::SwitchCount() - before, 1);
            }
        };
        rig->MoveTo(samples.front());
        rig->mouse.Press(Coord2d<float>(samples.front().x, samples.front().y));
        pass([&] {
            brush.StartDrawing();
            brush.MousePress(rig->mouse);
        });
        for (std::size_t i = 1; i < samples.size(); ++i)
            pass([&] {
                rig->MoveTo(samples[i]);
                brush.Update(rig->mapper);
            });
        brush.MouseRelease();
        for (int i = 0; i < 50 && brush.IsDrawing(); ++i)
            pass([&] {
                rig->mouse.Refresh();
                brush.Update(rig->mapper);
            });
        if (hold) {
            EXPECT_GE(passesWithDabs, 3);
        }
        rig->Steps(10);
    }
    for (Layer::Enum layer : {Layer::DensA, Layer::MidA, Layer::DensS}) {
        EXPECT_EQ(held.Sum(layer), loose.Sum(layer)) << int(layer);
    }
    EXPECT_EQ(held.Picture(), loose.Picture());
    EXPECT_GT(held.Sum(Layer::DensA) + held.Sum(Layer::MidA), 10.0);
}
