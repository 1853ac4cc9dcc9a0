// The Vorle brush: its parameters and per-mode sets, the counts of its passes, its fade, and what its
// strokes lay on a vector layer, painted live and again from their paths.

#include "model/vector/vorle_test_support.h"

#include "core/parameter_types.h"
#include "model/colors/gradient.h"
#include "model/colors/palette.h"
#include "model/document/document_layer_maker.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/editor_path_box_object.h"
#include "model/vector/layer_editable.h"
#include "model/vector/stroke_svg_export.h"
#include "model/vector/svg_writer.h"
#include "support/picture_compare.h"
#include "support/test_support.h"

#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

using namespace brush_test;
using namespace vorle_test;

namespace {

float brush_value(BrushVorle& b, BIds::Enum id)
{
    Parameter* p = b.GetParameters().Get(id);
    if (auto* x = dynamic_cast<ParameterBool*>(p))
        return x->GetValue() ? 1.0f : 0.0f;
    if (auto* x = dynamic_cast<ParameterInt*>(p))
        return float(x->GetValue());
    if (auto* x = dynamic_cast<ParameterFloat*>(p))
        return x->GetValue();
    return float(dynamic_cast<ParameterEnum*>(p)->GetValue());
}

float strings_value(const BrushVorle::StringsSet& s, SIds::Enum id)
{
    Parameter* p = s.Get(id);
    if (auto* x = dynamic_cast<ParameterInt*>(p))
        return float(x->GetValue());
    if (auto* x = dynamic_cast<ParameterFloat*>(p))
        return x->GetValue();
    return float(dynamic_cast<ParameterEnum*>(p)->GetValue());
}

// The stroke as Edit Points leaves it with its first point dragged `by` down: its neighbours follow up to
// the next node (the falloff's last point), the strings and the pointer the stroke starts from go with it.
EditorPath first_point_dragged(const EditorPath& drawn, float by, EditorPath::Falloff* falloff)
{
    EditorPath edited = drawn;
    edited.ComputeFalloff(0, *falloff, 1.0f);
    edited.MoveWithFalloff(*falloff, 0.0f, by, 0);
    edited.TranslateStringsAndMouse(0.0f, by);
    edited.ComputeSplinePoints();
    return edited;
}

// The layer's strokes exported as the dialog's defaults export them (detail 3 of 5), and rsvg-convert's
// picture of the document beside the layer's own, both over white; each saved for the eye as
// `shot`_rendered.png and `shot`_layer.png.
void export_beside_layer(const QString& rsvg, VorleFixture& f, int w, int h, const char* shot,
                         QImage* rendered, QImage* ours)
{
    VectorSvgWriter::Layer layer;
    layer.strokes = f.layer->GetStrokes();
    QTemporaryDir dir;
    const QString svg = dir.filePath("vorle.svg"), png = dir.filePath("vorle.png");
    StrokeSvgExportOptions options;
    options.detailLevel = 1;
    options.columnsDetailLevel = 0;
    QString error;
    ASSERT_TRUE(write_strokes_svg(svg, w, h, {layer}, options, &error)) << error.toStdString();
    QString output;
    *rendered = test_support::rsvg_picture_over_white(rsvg, svg, png, &output);
    ASSERT_FALSE(rendered->isNull()) << output.toStdString();
    const Image* image = f.layer->GetImage();
    *ours = test_support::over_white(
        QImage(image->GetPixels(), w, h, w * 4, QImage::Format_ARGB32_Premultiplied).copy());
    ASSERT_EQ(rendered->size(), ours->size());
    rendered->save(test_support::output_dir() + "/" + shot + "_rendered.png");
    ours->save(test_support::output_dir() + "/" + shot + "_layer.png");
}

} // namespace

TEST(BrushVorle, NewBrushHasTheDefaultValuesUnderTheirNames)
{
    Mouse mouse;
    BrushVorle b(&mouse, 50, 40, nullptr, nullptr);
    const struct {
        BIds::Enum id;
        const char* name;
        float value;
    } rows[] = {
        {BIds::DO_FILL, "DO_FILL", 1},
        {BIds::DO_FILL_POLYGONS, "DO_FILL_POLYGONS", 0},
        {BIds::FILL_POLYGONS_DETAIL, "FILL_POLYGONS_DETAIL", 1},
        {BIds::FADE, "FADE", 1},
        {BIds::DETAIL, "DETAIL", 1},
        {BIds::OPACITY, "OPACITY", 0.3f},
        {BIds::USE_SPLINES, "USE_SPLINES", 1},
        {BIds::STEP, "STEP", 1},
        {BIds::USE_ANTI_ALIASING, "USE_ANTI_ALIASING", 1},
        {BIds::BLENDING_MODE, "BLENDING_MODE", 0},
        {BIds::DRAW_STRINGS, "DRAW_STRINGS", 0},
    };
    EXPECT_EQ(b.GetParameters().Size(), std::size(rows));
    for (const auto& r : rows) {
        ASSERT_NE(b.GetParameters().Get(r.id), nullptr) << r.name;
        EXPECT_EQ(b.GetParameters().Get(r.id)->GetName(), std::string("BrushVorleParameterIds::") + r.name);
        EXPECT_FLOAT_EQ(brush_value(b, r.id), r.value) << r.name;
    }
    // FADE 1 gives the working fade 10.
    EXPECT_FLOAT_EQ(b.GetFadeFactor(), 10.0f);
    EXPECT_EQ(b.GetParameters().PlaceholderCount(), 0u);
}

TEST(BrushVorle, EachFollowModeKeepsItsOwnValuesButOpacityAndBlendingAreShared)
{
    struct Expect {
        SIds::Enum id;
        float value;
    };
    const struct {
        int mode;
        std::vector<Expect> strings;
        float doFill;
        float detail;
    } rows[] = {
        {1,
         {{SIds::PART_NUM, 50},
          {SIds::NORM_LEN, 2.5f},
          {SIds::VEL_INF, 0.05f},
          {SIds::SLOW_1, 0.4f},
          {SIds::MASS_1, 75},
          {SIds::MASS_2, 0.001f},
          {SIds::DIST_Z, 90},
          {SIds::RANDD, 100}},
         0,
         1},
        {2,
         {{SIds::PART_NUM, 20},
          {SIds::SLOW_1, 0.93f},
          {SIds::MASS_1, 0},
          {SIds::MASS_2, 0.001f},
          {SIds::DIST_Z, 300},
          {SIds::RANDD, 0},
          {SIds::NORM_LEN, 1},
          {SIds::VEL_INF, 0.2f}},
         1,
         2},
    };
    for (const auto& r : rows) {
        Mouse mouse;
        BrushVorle b(&mouse, 50, 40, nullptr, nullptr);
        auto& live = b.GetStringsParameters();
        live.GetEnum(SIds::MOUSE_FOLLOW_MODE)->SetValue(r.mode);
        for (const Expect& e : r.strings)
            EXPECT_FLOAT_EQ(strings_value(live, e.id), e.value) << "mode " << r.mode << " id " << e.id;
        EXPECT_FLOAT_EQ(brush_value(b, BIds::DO_FILL), r.doFill) << r.mode;
        EXPECT_FLOAT_EQ(brush_value(b, BIds::DETAIL), r.detail) << r.mode;
        EXPECT_FLOAT_EQ(brush_value(b, BIds::FADE), 1.0f) << r.mode;
        EXPECT_EQ(b.GetModeStringsParameters(0)->GetEnum(SIds::MOUSE_FOLLOW_MODE)->GetValue(), 0);
    }

    Mouse mouse;
    BrushVorle b(&mouse, 50, 40, nullptr, nullptr);
    auto& follow = *b.GetStringsParameters().GetEnum(SIds::MOUSE_FOLLOW_MODE);
    b.GetParameters().GetFloat(BIds::OPACITY)->SetValueOutClamped(0.8f);
    b.GetParameters().GetEnum(BIds::BLENDING_MODE)->SetValue(1);
    follow.SetValue(1);
    b.GetParameters().GetFloat(BIds::FADE)->SetValueOutClamped(5.0f);
    b.GetStringsParameters().GetInt(SIds::PART_NUM)->SetValueOutClamped(33);
    follow.SetValue(2);
    EXPECT_FLOAT_EQ(brush_value(b, BIds::FADE), 1.0f);
    EXPECT_FLOAT_EQ(brush_value(b, BIds::OPACITY), 0.8f);
    EXPECT_FLOAT_EQ(brush_value(b, BIds::BLENDING_MODE), 1.0f);
    follow.SetValue(1);
    EXPECT_FLOAT_EQ(brush_value(b, BIds::FADE), 5.0f);
    EXPECT_FLOAT_EQ(strings_value(b.GetStringsParameters(), SIds::PART_NUM), 33.0f);
    follow.SetValue(0);
    EXPECT_FLOAT_EQ(strings_value(b.GetStringsParameters(), SIds::PART_NUM), 100.0f);
    EXPECT_EQ(b.GetModeStringsParameters(1)->GetEnum(SIds::MOUSE_FOLLOW_MODE)->GetValue(), 1);
    EXPECT_FLOAT_EQ(strings_value(*b.GetModeStringsParameters(1), SIds::PART_NUM), 33.0f);

    // The same mode again, and a mode that has no sets, change nothing.
    const float fade = brush_value(b, BIds::FADE);
    follow.SetValue(0);
    follow.SetValue(7);
    EXPECT_FLOAT_EQ(brush_value(b, BIds::FADE), fade);
    EXPECT_EQ(b.GetModeBrushParameters(7), nullptr);
    EXPECT_FLOAT_EQ(strings_value(b.GetStringsParameters(), SIds::PART_NUM), 100.0f);
    // Kept sets notify nobody: the live set's listener never hears a change of a kept value.
    int heard = 0;
    b.GetParameters().AddCallback(
        kAnyThread, [&](Parameter*) { ++heard; }, false);
    const_cast<BrushVorle::BrushSet*>(b.GetModeBrushParameters(2))
        ->GetFloat(BIds::FADE)
        ->SetValueOutClamped(7);
    EXPECT_EQ(heard, 0);
}

TEST(BrushVorle, PassCountsAlphaAndPolygonCountFollowTheSettings)
{
    const struct {
        bool fill, polygons;
        int detail, polyDetail;
        float L;
        int M;
        int polygonsPerPass; // at FILL_POLYGONS_DETAIL with PART_NUM 100
    } rows[] = {
        {false, false, 1, 1, 100, 10, 400},
        {true, false, 1, 1, 100, 10, 400},
        {true, false, 4, 1, 400, 25, 400},
        {true, false, 2, 3, 200, 15, 6400},
        {true, true, 1, 1, 4, 1, 400},
        {true, true, 1, 3, 16, 4, 6400},
        {true, true, 1, 10, 2048, 512, int(100.0f * 512.0f * 2048.0f)},
        {false, true, 1, 1, 100, 10, 400},
    };
    for (const auto& r : rows) {
        Mouse mouse;
        BrushVorle b(&mouse, 50, 40, nullptr, nullptr);
        b.GetParameters().GetBool(BIds::DO_FILL)->SetValue(r.fill);
        b.GetParameters().GetBool(BIds::DO_FILL_POLYGONS)->SetValue(r.polygons);
        b.GetParameters().GetInt(BIds::DETAIL)->SetValueOutClamped(r.detail);
        b.GetParameters().GetInt(BIds::FILL_POLYGONS_DETAIL)->SetValueOutClamped(r.polyDetail);
        b.UpdateParameterTargets();
        float L = 0;
        int M = 0;
        b.GetIterationCounts(&L, &M);
        EXPECT_FLOAT_EQ(L, r.L) << r.fill << r.polygons << r.detail << r.polyDetail;
        EXPECT_EQ(M, r.M) << r.fill << r.polygons << r.detail << r.polyDetail;
        const int parts = b.GetStringsParameters().GetInt(SIds::PART_NUM)->GetValue();
        EXPECT_EQ(BrushVorle::PolygonsPerPass(
                      b.GetParameters().GetInt(BIds::FILL_POLYGONS_DETAIL)->GetValue(), parts, 0),
                  r.polygonsPerPass);
        // A new stroke fades in: passes of a tenth of the sub-steps. Without a fade, one pass.
        EXPECT_EQ(b.GetPassIterations(L), std::max(int(L * 0.1f), 1));
        b.GetParameters().GetFloat(BIds::FADE)->SetValueOutClamped(0.0f);
        b.UpdateParameterTargets();
        EXPECT_EQ(b.GetPassIterations(L), std::max(int(L), 1));
    }
    Mouse mouse;
    BrushVorle b(&mouse, 50, 40, nullptr, nullptr);
    EXPECT_EQ(BrushVorle::PolygonsPerPass(1, b.GetStringsParameters().GetInt(SIds::PART_NUM)->GetValue(), 0),
              400);
    b.GetStringsParameters().GetEnum(SIds::MOUSE_FOLLOW_MODE)->SetValue(2); // PART_NUM 20 there
    EXPECT_EQ(BrushVorle::PolygonsPerPass(1, b.GetStringsParameters().GetInt(SIds::PART_NUM)->GetValue(), 2),
              80);
    // OPACITY 0.3, no fade, lines, scale 1: 870 x 100 x 100 / 1000.
    b.GetParameters().GetFloat(BIds::FADE)->SetValueOutClamped(0.0f);
    b.UpdateParameterTargets();
    EXPECT_NEAR(b.ComputeFrameAlpha(100, 10, 1), 8700.0f, 0.01f);
    // A zoom of 2 (inverse scale 0.5) makes the weight 8 / 3 as strong.
    EXPECT_NEAR(b.ComputeFrameAlpha(100, 10, 0.5f), 8700.0f * 8.0f / 3.0f, 0.05f);
}

TEST(BrushVorle, FadeRisesAlongTheSmoothCurveAndEveryStrokeEnds)
{
    {
        Mouse mouse;
        BrushVorle b(&mouse, 50, 40, nullptr, nullptr);
        b.UpdateParameterTargets();
        b.StartDrawing();
        const float expected[] = {0.104f, 0.352f, 0.648f, 0.896f, 1.0f, 1.0f};
        for (float e : expected) {
            b.FadePrerender(0.2f);
            EXPECT_NEAR(b.GetFadeValue(), e, 1e-5f);
        }
        EXPECT_EQ(b.GetFadeStepCount(), 5);
    }
    // Fades whose curve used to run below 0 and never let the stroke end, and the tiniest fade.
    const float fades[] = {0.0f, 0.00005f, 1.0f, 2.0f, 5.0f, 9.0f, 10.0f};
    for (float fade : fades) {
        VorleFixture f(120, 80);
        f.SetFloat(BIds::FADE, fade);
        // Held until the strings stand on the last point: the release's tail is the fade-out alone.
        const int tail = f.Stroke(wave(20, 40, 6), 200, true);
        EXPECT_FALSE(f.brush->IsDrawing()) << "FADE " << fade;
        EXPECT_LE(tail, fade == 0.0f ? 1 : 60) << "FADE " << fade;
        EXPECT_EQ(f.layer->GetStrokeCount(), 1) << "FADE " << fade;
    }
}

TEST(BrushVorle, SizeChangesStepThePartNumberWithinItsRange)
{
    Mouse mouse;
    BrushVorle b(&mouse, 50, 40, nullptr, nullptr);
    auto* parts = b.GetStringsParameters().GetInt(SIds::PART_NUM);
    b.IncreaseSize();
    EXPECT_EQ(parts->GetValue(), 111);
    parts->SetValueOutClamped(100);
    b.DecreaseSize();
    EXPECT_EQ(parts->GetValue(), 89);
    parts->SetValueOutClamped(1);
    b.DecreaseSize();
    EXPECT_EQ(parts->GetValue(), 1);
    parts->SetValueOutClamped(300);
    b.IncreaseSize();
    EXPECT_EQ(parts->GetValue(), 300);
}

// What a stroke lays, for the paths of the sweep, and that the layer paints the same bytes again from
// the stroke's path, with one thread and with several.
TEST(BrushVorle, StrokesLayTheirSweepAndPaintTheSameAgainFromTheirPath)
{
    struct Row {
        const char* what;
        bool fill, polygons, antiAliasing;
        int mode, parts, drawMode, step;
        int minPainted;
    };
    const Row rows[] = {
        {"filled spans", true, false, true, 0, 100, 0, 1, 150},
        {"spans without anti-aliasing", true, false, false, 0, 60, 0, 1, 100},
        {"lines, every 3rd strand", false, false, true, 0, 60, 0, 3, 80},
        {"polygons", true, true, true, 0, 40, 0, 1, 150},
        {"centroid mode lines", false, false, true, 1, 50, 1, 1, 80},
        {"head mode spans, paint mode", true, false, true, 2, 20, 2, 1, 80},
        {"one strand: lines although filled", true, false, true, 0, 1, 0, 1, 8},
    };
    const int threads = omp_get_max_threads();
    for (const Row& r : rows) {
        std::vector<unsigned char> reference;
        for (int team : {1, std::max(threads, 2)}) {
            omp_set_num_threads(team);
            VorleFixture f(160, 100);
            f.SetStrings(SIds::MOUSE_FOLLOW_MODE, float(r.mode));
            f.SetStrings(SIds::PART_NUM, float(r.parts));
            f.SetBool(BIds::DO_FILL, r.fill);
            f.SetBool(BIds::DO_FILL_POLYGONS, r.polygons);
            f.SetBool(BIds::USE_ANTI_ALIASING, r.antiAliasing);
            f.SetInt(BIds::STEP, r.step);
            f.SetFloat(BIds::OPACITY, 0.6f);
            f.brush->GetParameters().GetEnum(BIds::BLENDING_MODE)->SetValue(r.drawMode);
            f.Stroke(wave(20, 50, 14));
            ASSERT_EQ(f.layer->GetStrokeCount(), 1) << r.what;
            EXPECT_TRUE(f.brush->GetParameters().GetBool(BIds::DO_FILL)->GetValue() == r.fill) << r.what;
            const std::vector<unsigned char> live = f.Bytes();
            const int painted = f.Painted();
            EXPECT_GE(painted, r.minPainted) << r.what;
            // Everything painted lies inside the box the layer reckons for the stroke.
            EditorPath stroke;
            ASSERT_TRUE(f.layer->GetStroke(0, &stroke));
            EXPECT_TRUE(stroke.GetPaintParams().IsVorle());
            EXPECT_EQ(stroke.GetPoints().front().x, 20.0f);
            const BoundingBox<int> reach = BrushVorle::MeasurePath(stroke, 160, 100);
            const Image* image = f.layer->GetImage();
            for (int y = 0; y < image->GetHeight(); ++y)
                for (int x = 0; x < image->GetWidth(); ++x) {
                    if (image->GetColors()[y * image->GetWidth() + x].a != 0) {
                        ASSERT_TRUE(reach.Contains(x, y)) << r.what << " at " << x << "," << y;
                    }
                }
            // Painted again from the path, from a cleared layer.
            f.layer->SetNeedsRepaint(true);
            ASSERT_TRUE(f.layer->RenderPending());
            EXPECT_EQ(f.Bytes(), live) << r.what;
            if (reference.empty()) {
                reference = live;
                const Image* img = f.layer->GetImage();
                QImage picture(img->GetPixels(), img->GetWidth(), img->GetHeight(),
                               QImage::Format_ARGB32_Premultiplied);
                picture.save(test_support::output_dir() +
                             QStringLiteral("/vorle_%1.png")
                                 .arg(QString::fromLatin1(r.what).replace(' ', '_').remove(',').remove(':')));
            } else {
                EXPECT_EQ(live, reference) << r.what << " with " << team << " threads";
            }
        }
    }
    omp_set_num_threads(threads);
}

// A quick stroke, one jump of the pointer and the release: the strings are far behind it then. The
// stroke goes on at the release point until they are there, and its path keeps those updates, so that
// the layer paints it again the same. In each follow mode, with the fade-out and without. The strings
// lie about a still pointer, some of them past it: a quick stroke paints no further past its release
// point than one whose button was held there until the strings came to rest.
TEST(BrushVorle, AQuickStrokePaintsOnToItsReleasePointAndTheSameAgainFromItsPath)
{
    for (const int mode : {0, 1, 2})
        for (const float fade : {1.0f, 0.0f}) {
            SCOPED_TRACE("follow mode " + std::to_string(mode) + ", fade " + std::to_string(fade));
            const auto reach_of = [](const VorleFixture& f) {
                int reach = -1;
                const Image* image = f.layer->GetImage();
                for (int y = 0; y < image->GetHeight(); ++y)
                    for (int x = 0; x < image->GetWidth(); ++x)
                        if (image->GetColors()[y * image->GetWidth() + x].a > 8)
                            reach = std::max(reach, x);
                return reach;
            };
            VorleFixture still(720, 100);
            still.SetStrings(SIds::MOUSE_FOLLOW_MODE, float(mode));
            still.SetFloat(BIds::FADE, fade);
            still.Stroke({{20.0f, 50.0f}, {320.0f, 50.0f}}, 200, true);
            ASSERT_FALSE(still.brush->IsDrawing());
            const int heldReach = reach_of(still);
            VorleFixture f(720, 100);
            f.SetStrings(SIds::MOUSE_FOLLOW_MODE, float(mode));
            f.SetFloat(BIds::FADE, fade);
            const int tail = f.Stroke({{20.0f, 50.0f}, {320.0f, 50.0f}});
            ASSERT_FALSE(f.brush->IsDrawing());
            EXPECT_LE(tail, BrushVorle::kMaxReachUpdates + 60);
            ASSERT_EQ(f.layer->GetStrokeCount(), 1);
            const int reach = reach_of(f);
            EXPECT_GE(reach, 320 - 12) << "the paint ends at " << reach;
            EXPECT_LE(reach, std::max(heldReach, 320) + 12)
                << "the paint runs on to " << reach << ", held there it reaches " << heldReach;
            const std::vector<unsigned char> live = f.Bytes();
            f.layer->SetNeedsRepaint(true);
            ASSERT_TRUE(f.layer->RenderPending());
            EXPECT_EQ(f.Bytes(), live);
        }
}

TEST(BrushVorle, PressOnANonVectorLayerOrWithAHostilePathPaintsNothing)
{
    VorleFixture f(80, 60);
    auto* bitmap = new LayerBitmap(80, 60, 9);
    f.layers->AddLayer(bitmap, -1);
    f.layers->SetCurrentLayerById(9, true);
    f.brush->SetLayerImage(bitmap->GetImage());
    f.Stroke(wave(10, 30, 5));
    EXPECT_EQ(f.layer->GetStrokeCount(), 0);
    EXPECT_TRUE(bitmap->GetImage()->GetContentBox().IsEmpty());

    // A path from a damaged file: far-off and huge points paint nothing and end.
    EditorPath path;
    EditorPathPaintParams paint;
    paint.vorleBrush.assign(11, 0.0f);
    paint.vorleBrush[BIds::FADE] = 1;
    paint.vorleBrush[BIds::DETAIL] = 1;
    paint.vorleBrush[BIds::OPACITY] = 1;
    paint.vorleStrings = {0, 100, 50, 1, 0, 0.9f, 1, 0.2f, 90};
    path.SetPaintParams(paint);
    for (float v : {1.0e6f, -1.0e6f, 9.0e6f})
        path.AppendPoint(v, v, 1, 2, 1);
    Image image(80, 60);
    EXPECT_TRUE(BrushVorle::RenderPath(path, &image, BoundingBox<int>(0, 0, 79, 59)).IsEmpty());
    EXPECT_TRUE(image.GetContentBox().IsEmpty());
}

// A stroke whose first point the path editor drags paints its first sweep again, bent along the moves
// of its points, with the stroke's own values and strings whatever the brush holds by then: as much ink
// of the same width as drawn, none left where the first part was, further on the very pixels drawn, and
// the moves taken back the very bytes drawn. A brush drawing along the edited points would swing its
// strings past the steeper part and paint a broad ribbon there.
TEST(BrushVorle, AnEditedStrokeKeepsItsFirstLookBentWhereItsPointsMoved)
{
    std::vector<Coord2d<float>> line;
    for (int i = 0; i <= 16; ++i)
        line.emplace_back(30.0f + 20.0f * float(i), 100.0f + 2.5f * float(i));
    const int width = 420, height = 200;
    for (const bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "spans" : "lines");
        VorleFixture f(width, height);
        f.SetBool(BIds::DO_FILL, fill);
        f.Stroke(line);
        ASSERT_EQ(f.layer->GetStrokeCount(), 1);
        EditorPath first;
        ASSERT_TRUE(f.layer->GetStroke(0, &first));
        const std::vector<unsigned char> drawn = f.Bytes();
        // The ink of a picture: its count, the thickest column and the columns' rows.
        struct Ink {
            int count = 0, thickest = 0;
            std::vector<int> top, bottom;
        };
        auto ink = [&](const std::vector<unsigned char>& bytes) {
            Ink k;
            k.top.assign(std::size_t(width), height);
            k.bottom.assign(std::size_t(width), -1);
            for (int x = 0; x < width; ++x) {
                int column = 0;
                for (int y = 0; y < height; ++y)
                    if (bytes[(std::size_t(y) * width + x) * 4 + 3] > 24) {
                        ++k.count;
                        ++column;
                        k.top[std::size_t(x)] = std::min(k.top[std::size_t(x)], y);
                        k.bottom[std::size_t(x)] = y;
                    }
                k.thickest = std::max(k.thickest, column);
            }
            return k;
        };
        const Ink before = ink(drawn);
        ASSERT_GT(before.count, 200);

        for (const float by : {-40.0f, 30.0f}) {
            SCOPED_TRACE(by);
            EditorPath::Falloff falloff;
            const EditorPath edited = first_point_dragged(first, by, &falloff);
            ASSERT_GE(falloff.size(), 3u);
            const int node = falloff.back().first;
            ASSERT_LT(node, edited.GetPointCount() - 3);
            // The brush is set otherwise meanwhile, as the panel's ticks and sliders would set it.
            VorleFixture g(width, height);
            g.SetBool(BIds::DO_FILL, false);
            g.SetBool(BIds::USE_ANTI_ALIASING, false);
            g.SetFloat(BIds::OPACITY, 1.0f);
            g.SetStrings(SIds::PART_NUM, 30.0f);
            g.layer->AppendStroke(edited);
            ASSERT_TRUE(g.layer->RenderPending());
            const std::vector<unsigned char> bent = g.Bytes();
            const Ink after = ink(bent);
            // Everything it paints lies inside the box the layer reckons for it.
            const BoundingBox<int> reach = BrushVorle::MeasurePath(edited, width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (bent[(std::size_t(y) * width + x) * 4 + 3] != 0) {
                        ASSERT_TRUE(reach.Contains(x, y)) << x << "," << y;
                    }
            EXPECT_NEAR(after.count, before.count, before.count * 0.15);
            EXPECT_LE(after.thickest, before.thickest * 1.3 + 2);
            // Its ink starts where the first point went, and none is left along the first part as drawn.
            const int x0 = int(line.front().x) + 2;
            const float moved = edited.GetPoints().front().y;
            EXPECT_NEAR(after.top[std::size_t(x0)] * 0.5 + after.bottom[std::size_t(x0)] * 0.5, moved, 6.0);
            for (int x = x0; x < x0 + 20; ++x)
                EXPECT_GT(std::abs(after.top[std::size_t(x)] - before.top[std::size_t(x)]), 10) << x;
            // Past the node the strings swept as they did: the same pixels, once the spans that reach back
            // over it are passed.
            const int past = int(edited.GetPoints()[std::size_t(node)].x) + 60;
            int differing = 0;
            for (int y = 0; y < height; ++y)
                for (int x = past; x < width; ++x)
                    differing += std::memcmp(&bent[(std::size_t(y) * width + x) * 4],
                                             &drawn[(std::size_t(y) * width + x) * 4], 4) != 0;
            EXPECT_EQ(differing, 0);
            const Image* img = g.layer->GetImage();
            QImage(img->GetPixels(), img->GetWidth(), img->GetHeight(), QImage::Format_ARGB32_Premultiplied)
                .save(test_support::output_dir() +
                      QStringLiteral("/vorle_bent_%1_%2.png")
                          .arg(fill ? "spans" : "lines", by < 0 ? "up" : "down"));
            // The moves taken back, the stroke is what it was, to the byte.
            EditorPath back = edited;
            for (int i = 0; i < back.GetPointCount(); ++i)
                back.SetPointPosition(i, first.GetPoints()[std::size_t(i)].Swept());
            back.TranslateStringsAndMouse(0.0f, -by);
            back.ComputeSplinePoints();
            EXPECT_TRUE(back == first);
            ASSERT_TRUE(g.layer->ReplaceStroke(0, back));
            ASSERT_TRUE(g.layer->RenderPending());
            EXPECT_EQ(g.Bytes(), drawn);
        }
        const Image* img = f.layer->GetImage();
        QImage(img->GetPixels(), img->GetWidth(), img->GetHeight(), QImage::Format_ARGB32_Premultiplied)
            .save(test_support::output_dir() +
                  QStringLiteral("/vorle_bent_drawn_%1.png").arg(fill ? "spans" : "lines"));
    }
}

// A stroke replayed into an SVG document: the mesh takes its shape, xmllint reads the file, and the
// polygon count for export follows the exponents.
TEST(BrushVorle, StrokeReplayedIntoAnSvgDocumentThatXmllintReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool fill : {true, false}) {
        VorleFixture f(160, 100);
        f.SetBool(BIds::DO_FILL, fill);
        f.SetStrings(SIds::PART_NUM, 30);
        f.Stroke(wave(20, 50, 10));
        EditorPath stroke;
        ASSERT_TRUE(f.layer->GetStroke(0, &stroke));
        const QString file = dir.filePath(fill ? "filled.svg" : "lines.svg");
        QString error;
        ASSERT_TRUE(BrushVorle::ExportPathToSvg(stroke, file, BoundingBox<int>(0, 0, 159, 99), 1, 1, &error))
            << error.toStdString();
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(in.readAll());
        EXPECT_TRUE(text.contains("Tavrine"));
        EXPECT_GT(text.count(QStringLiteral("<path")), 10) << fill;
        EXPECT_FALSE(text.contains("nan") || text.contains("inf")) << fill;
        int code = -1;
        const QString lint = test_support::run_program("xmllint", {"--noout", "--nonet", file}, &code);
        EXPECT_EQ(code, 0) << lint.toStdString();
    }

    Mouse mouse;
    BrushVorle b(&mouse, 50, 40, nullptr, nullptr);
    SvgWriter* writer = b.BeginSvgOutput(dir.filePath("steps.svg"), 0, 0, 49, 39, 10, -2, 1);
    ASSERT_NE(writer, nullptr);
    float L = 0;
    int M = 0;
    b.GetIterationCounts(&L, &M);
    EXPECT_EQ(M, 1);
    EXPECT_FLOAT_EQ(L, 2.0f);
    EXPECT_EQ(writer->mRowStep, 4);
    EXPECT_EQ(writer->mElementMode, 4);
    // (100 - 1) x 1 + 1 strand samples, (10 + 999) x 2 + 3 time columns.
    EXPECT_EQ(writer->GetMesh()->mRows, 100);
    EXPECT_EQ(writer->GetMesh()->mCols, 2021);
    // Without a writer the first and last columns change nothing.
    EXPECT_NE(b.EndSvgOutput(), nullptr);
    b.WriteSvgFirstRow();
    b.WriteSvgLastRow();
    EXPECT_EQ(b.GetSvgWriter(), nullptr);
    // A mesh past the record limit is refused before anything is attached.
    EXPECT_THROW(b.BeginSvgOutput(dir.filePath("huge.svg"), 0, 0, 49, 39, 100000, 8, 8),
                 std::bad_array_new_length);
    EXPECT_EQ(b.GetSvgWriter(), nullptr);
}

// The export of a layer of Vorle strokes writes each through the brush's own capture: rsvg-convert's
// picture of the document lies on the layer's pixels, ends included, with the dialog's defaults.
TEST(BrushVorle, ExportedDocumentOfVorleStrokesMatchesTheLayer)
{
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert is missing (scripts/install-test-deps installs librsvg2-bin)";
    const int w = 200, h = 120;
    VorleFixture f(w, h);
    f.SetStrings(SIds::PART_NUM, 40);
    f.Stroke(wave(20, 40, 24));
    f.Stroke(wave(30, 80, 20));
    ASSERT_EQ(f.layer->GetStrokeCount(), 2);
    QImage rendered, ours;
    ASSERT_NO_FATAL_FAILURE(export_beside_layer(rsvg, f, w, h, "vorle_svg_export", &rendered, &ours));
    // The layer splats every sample over a 2 x 2 pixel kernel, so its thin starts are a pixel wider
    // than the captured outline, and every element's anti-aliased border leaves a faint seam. The
    // strokes cover a fifth of this small picture: a mean under 4.5 of 255 (ribbons along the paths
    // give about ten times that) and 3 % of the pixels beyond 64.
    const test_support::PictureDifference d = test_support::picture_difference(rendered, ours, 64);
    std::printf("Vorle SVG export against the layer: mean %.3f, %d of %d pixels beyond 64\n", d.mean,
                d.beyond, w * h);
    EXPECT_LT(d.mean, 4.5);
    EXPECT_LT(d.beyond, w * h * 3 / 100);
}

// A stroke bent by a point edit exports as the layer paints it: the SVG document takes the same bent
// sweep, not the stroke as drawn nor its points swept afresh.
TEST(BrushVorle, ExportedBentStrokeMatchesTheLayer)
{
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert is missing (scripts/install-test-deps installs librsvg2-bin)";
    const int w = 240, h = 140;
    VorleFixture f(w, h);
    f.SetStrings(SIds::PART_NUM, 40);
    std::vector<Coord2d<float>> line;
    for (int i = 0; i <= 10; ++i)
        line.emplace_back(20.0f + 20.0f * float(i), 90.0f + 2.0f * float(i));
    f.Stroke(line);
    ASSERT_EQ(f.layer->GetStrokeCount(), 1);
    EditorPath drawn;
    ASSERT_TRUE(f.layer->GetStroke(0, &drawn));
    EditorPath::Falloff falloff;
    ASSERT_TRUE(f.layer->ReplaceStroke(0, first_point_dragged(drawn, -50.0f, &falloff)));
    ASSERT_TRUE(f.layer->RenderPending());
    QImage rendered, ours;
    ASSERT_NO_FATAL_FAILURE(export_beside_layer(rsvg, f, w, h, "vorle_svg_export_bent", &rendered, &ours));
    // As the unbent export above: the kernel's wider starts and the elements' seams only.
    const test_support::PictureDifference d = test_support::picture_difference(rendered, ours, 64);
    EXPECT_LT(d.mean, 4.5);
    EXPECT_LT(d.beyond, w * h * 3 / 100);
    // The bent part is in the document where the layer has it: above the line as drawn (a straight
    // line's sweep has no area, so its document shows little; the bent one's does).
    auto inked = [](const QImage& picture) {
        int n = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += qGray(picture.pixel(x, y)) < 235;
        return n;
    };
    EXPECT_GT(inked(ours), 100);
    EXPECT_GT(inked(rendered), inked(ours) / 4);
}

// The cursor shows the strings while a stroke runs, mapped into the view, and nothing between strokes. The
// GUI's update step takes the strings the outline shows and their box; a paint before its next step draws
// those, even when a pass has moved the strings meanwhile, so the outline stays inside the box asked for.
TEST(BrushVorle, CursorOutlineIsTheStringsInViewPixelsDuringAStroke)
{
    VorleFixture f(120, 80);
    f.SetStrings(SIds::PART_NUM, 25);
    const std::vector<Coord2d<float>> points = wave(20, 40, 6);
    f.mouse.Press(points.front());
    f.brush->StartDrawing();
    f.brush->MousePress(f.mouse);
    for (std::size_t i = 1; i < points.size(); ++i) {
        f.mouse.Move(points[i]);
        f.brush->Update(AffineTransformMapper());
    }
    const AffineTransformMapper view = AffineTransformMapper::ScaleShift(2.0, 10.0, 5.0);
    const BoundingBox<int> box = f.brush->GetBoundingBox(0, 0, view);
    const std::vector<Coord2d<float>> outline = f.brush->GetCursorOutline();
    ASSERT_EQ(outline.size(), 25u);
    const StringPoints h1 = f.brush->GetStrings().GetPoints(4);
    for (std::size_t j = 0; j < outline.size(); ++j) {
        EXPECT_FLOAT_EQ(outline[j].x, 2.0f * h1[j].x + 10.0f);
        EXPECT_FLOAT_EQ(outline[j].y, 2.0f * h1[j].y + 5.0f);
    }
    // A pass moves the strings; the paint's outline is still the one whose box was asked for.
    f.mouse.Move(Coord2d<float>(points.back().x + 30.0f, points.back().y + 20.0f));
    f.brush->Update(AffineTransformMapper());
    ASSERT_NE(f.brush->GetStrings().GetPoints(4)[0].x, h1[0].x) << "the pass did not move the strings";
    f.brush->UpdateCursorOutline(0, 0, view);
    const std::vector<Coord2d<float>> drawn = f.brush->GetCursorOutline();
    ASSERT_EQ(drawn.size(), outline.size());
    for (std::size_t j = 0; j < drawn.size(); ++j) {
        EXPECT_EQ(drawn[j].x, outline[j].x) << j;
        EXPECT_EQ(drawn[j].y, outline[j].y) << j;
        EXPECT_TRUE(drawn[j].x >= box.x0 && drawn[j].x <= box.x1 && drawn[j].y >= box.y0 &&
                    drawn[j].y <= box.y1)
            << j;
    }
    f.mouse.SetPosRelease(points.back());
    f.brush->MouseRelease();
    // The strings go on to the last point, then fade out.
    for (int i = 0; i < BrushVorle::kMaxReachUpdates + 60 && f.brush->IsDrawing(); ++i)
        f.brush->Update(AffineTransformMapper());
    ASSERT_FALSE(f.brush->IsDrawing());
    EXPECT_TRUE(f.brush->GetBoundingBox(0, 0, view).IsEmpty());
    EXPECT_TRUE(f.brush->GetCursorOutline().empty());
}

namespace {
// Mean colour of the painted pixels in the columns [x0, x1) of the layer, un-premultiplied: (count, r, b).
int vorle_column_extent(const Image* image, int x)
{
    int first = -1, last = -1;
    for (int y = 0; y < image->GetHeight(); ++y)
        if (image->GetColors()[y * image->GetWidth() + x].a > 8) {
            if (first < 0)
                first = y;
            last = y;
        }
    return first < 0 ? 0 : last - first + 1;
}
} // namespace

// A stroke scaled by 2 about its first point (as Transform Stroke's box scales it) repaints with the
// strings' bundle twice as wide: its painted area grows four times (twice, were only its path longer).
TEST(BrushVorle, AStrokeScaledByTwoRepaintsWithABundleTwiceAsWide)
{
    VorleFixture f(420, 200);
    f.SetFloat(BIds::OPACITY, 0.8f);
    f.Stroke(wave(20, 70, 30));
    EditorPath stroke;
    ASSERT_TRUE(f.layer->GetStroke(0, &stroke));
    const int drawn = f.Painted();
    const int across = vorle_column_extent(f.layer->GetImage(), 80);
    ASSERT_GT(drawn, 300);

    EditorPath scaled = stroke;
    EditorPathBoxObject(&scaled).ScaleRotate(0.5f, 0.0f, 20.0f, 70.0f);
    EXPECT_FLOAT_EQ(scaled.GetSurfaceScale(), 2.0f);
    EXPECT_NEAR(scaled.GetPoints().back().x, 20.0f + 2.0f * (stroke.GetPoints().back().x - 20.0f), 0.01f);
    f.layer->SetStrokes({scaled});
    f.layer->SetNeedsRepaint(true);
    ASSERT_TRUE(f.layer->RenderPending());
    const Image* image = f.layer->GetImage();
    QImage(image->GetPixels(), image->GetWidth(), image->GetHeight(), QImage::Format_ARGB32_Premultiplied)
        .save(test_support::output_dir() + "/vorle_scaled_by_two.png");
    const double ratio = double(f.Painted()) / double(drawn);
    EXPECT_GT(ratio, 3.2) << drawn << " " << f.Painted();
    EXPECT_LT(ratio, 4.8) << drawn << " " << f.Painted();
    // The same place along the stroke, twice as far from its start, is about twice as wide.
    const int wider = vorle_column_extent(image, 20 + 2 * 60);
    EXPECT_NEAR(double(wider) / double(std::max(across, 1)), 2.0, 0.5) << across << " " << wider;
    // Scaled back, its scale is 1 again.
    EditorPathBoxObject(&scaled).ScaleRotate(2.0f, 0.0f, 20.0f, 70.0f);
    EXPECT_FLOAT_EQ(scaled.GetSurfaceScale(), 1.0f);
}

// A stroke drawn at the view's zoom (the first artwork opens at about a third) is painted again from its
// path exactly as the pointer painted it: the zoom it was drawn at goes with it into every repaint.
TEST(BrushVorle, AStrokeDrawnZoomedOutRepaintsAsItWasDrawn)
{
    for (double zoom : {1.0, 0.36096}) {
        SCOPED_TRACE(zoom);
        VorleFixture f(600, 200);
        AffineTransformMapper view;
        view.scale_x = view.scale_y = zoom;
        // As a hand drags it: one update every 50 pixels.
        std::vector<Coord2d<float>> line;
        for (int i = 0; i <= 8; ++i)
            line.emplace_back(100.0f + 50.0f * float(i), 40.0f + 6.25f * float(i));
        f.mouse.Press(line.front());
        f.brush->StartDrawing();
        f.brush->MousePress(f.mouse);
        for (std::size_t i = 1; i < line.size(); ++i) {
            f.mouse.Move(line[i]);
            f.brush->Update(view);
        }
        f.mouse.SetPosRelease(line.back());
        f.brush->MouseRelease();
        for (int t = 0; f.brush->IsDrawing() && t < 200; ++t)
            f.brush->Update(view);
        ASSERT_EQ(f.layer->GetStrokeCount(), 1);
        EditorPath stroke;
        ASSERT_TRUE(f.layer->GetStroke(0, &stroke));
        EXPECT_FLOAT_EQ(stroke.GetViewportScale(), float(zoom));
        const std::vector<unsigned char> live = f.Bytes();
        EXPECT_GT(f.Painted(), 500);
        f.layer->SetNeedsRepaint(true);
        ASSERT_TRUE(f.layer->RenderPending());
        EXPECT_EQ(f.Bytes(), live);
    }
}
