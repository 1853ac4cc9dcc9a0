/*
 * Plays one script of seven strokes through the plain and the SIMD engine sets and saves the two
 * canvases side by side as one picture. Each stroke is cut into dabs, which are stamped into the
 * prerender engine and handed to the tool's engine by a direct Draw call, without a brush or
 * pointer input. The strokes of one column share a fluid engine, so later ones act on the paint
 * that earlier ones left. The assertions only ask that each column holds pigment and that the file
 * is written; the columns are not compared with each other.
 */
#include "painter/brush_manager_rig.h"

#include "support/test_support.h"

#include <QImage>
#include <QPainter>
#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace aquarelle_test;
using Layer = FluidEngine_LayerType;

namespace {

// One scripted line in canvas pixels. It needs at least two points, since dabs come from segments;
// the colour is read for the paint tools only.
struct Stroke {
    ToolId::Enum tool;
    std::vector<QPointF> points;
    float radius;
    std::uint8_t r, g, b;
};

// The brush's road for one stroke, as scripted dabs: paint tools collect up to five dabs per line and
// flush it through their engine at the line origin; the kind tools flush every dab.
void run_stroke(ManagerRig& rig, const Stroke& s)
{
    TestAquarelleTool& tool = rig.Tool(s.tool);
    FluidEngine& fe = *tool.fluidEngine;
    BrushAquarellePrerendEngine& pe = *tool.prerendEngine;
    prepare_prerender(pe, s.radius);
    const bool paint = ToolId::IsAquarellePaint(s.tool);
    std::vector<QPointF> dabs;
    // The floor of one pixel keeps the walk below advancing for very small radii; a radius of 14
    // gives a spacing of 4.9.
    const float spacing = std::max(1.0f, s.radius * 0.35f);
    for (std::size_t i = 0; i + 1 < s.points.size(); ++i) {
        const QPointF a = s.points[i], b = s.points[i + 1];
        const float len = float(std::hypot(b.x() - a.x(), b.y() - a.y()));
        // The end of a segment is left out, so a joint is not stamped twice, and a segment of zero
        // length adds nothing and never divides by zero. The marker line is about 201 pixels long
        // at spacing 2.8, which gives 72 dabs.
        for (float t = 0.0f; t < len; t += spacing)
            dabs.push_back(a + (b - a) * (t / len));
    }
    BrushStrokePoints points;
    int index = 0;
    QPointF origin, prevOrigin;
    bool first = true;
    for (std::size_t i = 0; i < dabs.size(); ++i) {
        // Dabs are stamped in grid coordinates, which include the border, while the points window
        // below stays in canvas coordinates.
        const float gx = float(dabs[i].x() + fe.mBorder[0]), gy = float(dabs[i].y() + fe.mBorder[2]);
        points.push_back(QVector3D(float(dabs[i].x()), float(dabs[i].y()), 0.0f));
        // The window keeps the last four dabs and is not cleared at a flush, so a new line still
        // sees where the stroke came from.
        while (points.size() > 4)
            points.pop_front();
        // The dabs of one line are stamped relative to its first dab. For the kind tools the index
        // stays 0, so each dab is its own origin.
        if (index == 0)
            origin = QPointF(gx, gy);
        stamp_dab(pe, gx, gy, s.radius, index, float(origin.x()), float(origin.y()), paint ? 2 : 0, 0.8f,
                  fe.mpParams->plasterPaintLimit, paint ? 0.3f : 0.0f);
        // The last dab flushes a line that is not full, or its dabs would never reach the canvas:
        // 72 dabs make 14 lines of five and one of two.
        const bool flush = !paint || index == 4 || i + 1 == dabs.size();
        if (!flush) {
            ++index;
            continue;
        }
        if (paint) {
            BrushAquarellePaintEngine::DrawParams p =
                paint_params(pe, fe, int(origin.x()), int(origin.y()), s.radius);
            p.colorR = s.r;
            p.colorG = s.g;
            p.colorB = s.b;
            p.strokeStart = first;
            // The offset from the previous line's origin, about 14 pixels for the marker (five
            // dabs of 2.8). The first line has no predecessor, and prevOrigin would still be (0,
            // 0).
            p.dx = first ? 0.0f : float(origin.x() - prevOrigin.x());
            p.dy = first ? 0.0f : float(origin.y() - prevOrigin.y());
            p.points = &points;
            p.keepRatio = 0.8f;
            p.midRatio = p.midRatioGated = 0.4f;
            p.smudge = 0.2f;
            p.force = 0.05f;
            // Depends on the order of the tool ids: ink and the ids before it run in wet mode.
            p.wetMode = s.tool <= ToolId::AQUARELLE_PAINT_INK ? 1 : 0;
            p.shrinkStructure = p.wetMode == 1;
            // The cast is unchecked, so the branch taken for a tool id must match the engine class
            // bound to that tool.
            static_cast<BrushAquarellePaintEngine*>(tool.engine)->Draw(p);
        } else if (s.tool == ToolId::AQUARELLE_BLEND) {
            static_cast<BrushAquarelleBlendEngine*>(tool.engine)
                ->Draw(int(gx), int(gy), &points, 0.6f, s.radius);
        } else if (s.tool == ToolId::AQUARELLE_ERASER) {
            static_cast<BrushAquarelleEraserEngine*>(tool.engine)
                ->Draw(int(gx), int(gy), &points, 0.2f, s.radius, 1.0f);
        } else if (s.tool == ToolId::AQUARELLE_WET) {
            static_cast<BrushAquarelleWetEngine*>(tool.engine)
                ->Draw(int(gx), int(gy), ColorAPremul(), &points, 0.3f, s.radius);
        }
        prevOrigin = origin;
        first = false;
        index = 0;
    }
}

// Paper white under the wet and the deposited paint, each weighted by its amount.
QImage render(FluidEngine& fe)
{
    QImage image(fe.mWidth, fe.mHeight, QImage::Format_RGB32);
    const EngineFloatLayer dA = engine_float_layer(&fe, Layer::DensA, 0),
                           mA = engine_float_layer(&fe, Layer::MidA, 0);
    const EngineFloatLayer d[3] = {engine_float_layer(&fe, Layer::DensR, 0),
                                   engine_float_layer(&fe, Layer::DensG, 0),
                                   engine_float_layer(&fe, Layer::DensB, 0)};
    const EngineFloatLayer m[3] = {engine_float_layer(&fe, Layer::MidR, 0),
                                   engine_float_layer(&fe, Layer::MidG, 0),
                                   engine_float_layer(&fe, Layer::MidB, 0)};
    for (int y = 0; y < fe.mHeight; ++y)
        for (int x = 0; x < fe.mWidth; ++x) {
            // Skips the border to reach the cell of a canvas pixel: with borders of 2 and a grid
            // 100 wide, pixel (3, 1) is cell 3 * 100 + 5 = 305.
            const std::int64_t c = std::int64_t(y + fe.mBorder[2]) * fe.mGridWidth + x + fe.mBorder[0];
            float rgb[3] = {250.0f, 247.0f, 240.0f};
            const float wm = engine_weight(mA[c]), wd = engine_weight(dA[c]);
            for (int ch = 0; ch < 3; ++ch) {
                // The deposited paint goes on first and the wet paint covers it, so the order
                // matters. With both weights at 0.5, paper 250, deposit 50 and wet 0 give 150 and
                // then 75.
                rgb[ch] = rgb[ch] * (1.0f - wm) + std::max(0.0f, std::min(m[ch][c], 255.0f)) * wm;
                rgb[ch] = rgb[ch] * (1.0f - wd) + std::max(0.0f, std::min(d[ch][c], 255.0f)) * wd;
            }
            image.setPixel(x, y, qRgb(int(rgb[0]), int(rgb[1]), int(rgb[2])));
        }
    return image;
}

} // namespace

TEST(BrushAquarelleEnginePicture, SameScriptedLinesThroughPlainAndSimd)
{
    const int w = 360, h = 240;
    // The wet, blend and eraser strokes come last so that they cross paint already laid; their
    // zero colours are not used.
    const std::vector<Stroke> strokes = {
        {ToolId::AQUARELLE_PAINT_WATERCOLOR, {{30, 50}, {160, 40}, {330, 70}}, 14.0f, 30, 80, 190},
        {ToolId::AQUARELLE_PAINT_ACRYLIC, {{40, 120}, {180, 100}, {320, 140}}, 10.0f, 200, 40, 40},
        {ToolId::AQUARELLE_PAINT_PENCIL, {{60, 200}, {300, 180}}, 4.0f, 40, 40, 40},
        {ToolId::AQUARELLE_PAINT_MARKER, {{100, 20}, {120, 220}}, 8.0f, 240, 180, 20},
        {ToolId::AQUARELLE_WET, {{200, 30}, {220, 160}}, 12.0f, 0, 0, 0},
        {ToolId::AQUARELLE_BLEND, {{250, 30}, {260, 200}}, 12.0f, 0, 0, 0},
        {ToolId::AQUARELLE_ERASER, {{20, 230}, {340, 10}}, 6.0f, 0, 0, 0},
    };
    QImage sheet(2 * w + 10, h, QImage::Format_RGB32);
    sheet.fill(Qt::darkGray);
    QPainter painter(&sheet);
    double painted[2] = {0.0, 0.0};
    int column = 0;
    for (EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        // A new rig for each type gives both columns an empty canvas to start from.
        ManagerRig rig(w, h);
        ASSERT_TRUE(rig.manager.SetEngineType(type, false));
        for (const Stroke& s : strokes)
            run_stroke(rig, s);
        FluidEngine& fe = *rig.fluid.GetEngine();
        painted[column] = canvas_sum(fe, Layer::DensA) + canvas_sum(fe, Layer::MidA);
        painter.drawImage(column * (w + 10), 0, render(fe));
        ++column;
    }
    // The painter has to let go of the sheet before it is saved.
    painter.end();
    EXPECT_GT(painted[0], 1000.0);
    EXPECT_GT(painted[1], 1000.0);
    EXPECT_TRUE(sheet.save(test_support::output_dir() + "/brush_aquarelle_engines_plain_vs_simd.png"));
}
