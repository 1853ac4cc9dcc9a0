// A Vorle gradient stroke keeps its gradient through the strokes' XML: painted live, painted again from
// its path, and from its path as written and read back.

#include "model/vector/vorle_test_support.h"

#include "core/parameter_types.h"
#include "files/vector_strokes_xml.h"
#include "model/colors/gradient.h"
#include "model/colors/palette.h"
#include "support/test_support.h"

#include <QDomDocument>
#include <QImage>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace vorle_test;

// A red-to-blue gradient: timed, the colour runs along the stroke; without timing, across the bundle
// (strand by strand). The stroke keeps the gradient, so it paints the same again from its path and
// from its saved form.
TEST(BrushVorle, GradientColoursRunAlongOrAcrossTheStrokeAndPaintTheSameAgain)
{
    struct Row {
        const char* what;
        bool timing, fill, polygons;
        int mode, parts;
    };
    const Row rows[] = {
        {"timed spans", true, true, false, 0, 100},    {"timed lines", true, false, false, 0, 60},
        {"strands spans", false, true, false, 2, 40},  {"strands polygons", false, true, true, 2, 30},
        {"strands lines", false, false, false, 0, 60},
    };
    Gradient gradient(QColor(0, 0, 0, 0));
    gradient.SetStopColor(0, QColor(230, 20, 20));
    gradient.SetStopColor(8, QColor(20, 40, 230));
    for (int i = 1; i <= 7; ++i)
        gradient.SetStopEnabled(i, false);
    for (const Row& r : rows) {
        VorleFixture f(420, 140);
        f.brush->SetGradientSource(&gradient);
        auto& palette = f.palette.GetParameters();
        static_cast<ParameterBool*>(palette.Get(PaletteParameterIds::USE_GRADIENT))->SetValue(true);
        static_cast<ParameterBool*>(palette.Get(PaletteParameterIds::USE_GRADIENT_TIMING))
            ->SetValue(r.timing);
        // At this speed the timed colour crosses the strip in about 31 updates, 190 pixels of this stroke.
        static_cast<ParameterFloat*>(palette.Get(PaletteParameterIds::GRADIENT_SPEED))->SetValue(17.0f);
        f.palette.ProcessDelayedEvents();
        f.SetStrings(SIds::MOUSE_FOLLOW_MODE, float(r.mode));
        f.SetStrings(SIds::PART_NUM, float(r.parts));
        f.SetBool(BIds::DO_FILL, r.fill);
        f.SetBool(BIds::DO_FILL_POLYGONS, r.polygons);
        f.SetFloat(BIds::OPACITY, 0.8f);
        std::vector<Coord2d<float>> points;
        for (int i = 0; i < 60; ++i)
            points.emplace_back(20.0f + 6.0f * float(i), 70.0f + 10.0f * std::sin(0.2f * float(i)));
        f.Stroke(points);
        ASSERT_EQ(f.layer->GetStrokeCount(), 1) << r.what;
        EditorPath stroke;
        ASSERT_TRUE(f.layer->GetStroke(0, &stroke));
        EXPECT_TRUE(stroke.GetPaintParams().IsGradientUsed()) << r.what;
        EXPECT_EQ(stroke.GetPaintParams().gradientTiming, r.timing) << r.what;
        const Image* image = f.layer->GetImage();
        const std::vector<unsigned char> live = f.Bytes();
        const QString name = QString::fromLatin1(r.what).replace(' ', '_');
        QImage(image->GetPixels(), image->GetWidth(), image->GetHeight(), QImage::Format_ARGB32_Premultiplied)
            .save(test_support::output_dir() + "/vorle_gradient_" + name + ".png");
        if (r.timing) {
            // Red where the stroke began, blue further on.
            const auto [n0, r0, b0] = vorle_mean_colour(image, 20, 70);
            const auto [n1, r1, b1] = vorle_mean_colour(image, 160, 205);
            ASSERT_GT(n0, 50) << r.what;
            ASSERT_GT(n1, 50) << r.what;
            EXPECT_GT(r0 - b0, 60.0) << r.what;
            EXPECT_GT(b1 - r1, 40.0) << r.what;
        } else {
            // Both colours across the bundle along the whole stroke: some pixels reddish, others bluish.
            int reddish = 0, bluish = 0;
            for (int i = 0; i < image->GetPixelCount(); ++i) {
                const auto& c = image->GetColors()[i];
                if (c.a < 40)
                    continue;
                reddish += c.r > c.b + 60 * c.a / 255;
                bluish += c.b > c.r + 60 * c.a / 255;
            }
            EXPECT_GT(reddish, 100) << r.what;
            EXPECT_GT(bluish, 100) << r.what;
        }
        // Painted again from the path, and from the path as saved and read back.
        f.layer->SetNeedsRepaint(true);
        ASSERT_TRUE(f.layer->RenderPending());
        EXPECT_EQ(f.Bytes(), live) << r.what;
        QString text;
        {
            QTextStream out(&text);
            vector_strokes_xml::write_strokes(out, {stroke}, 0);
        }
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent("<layer>" + text + "</layer>")) << r.what;
        const std::vector<EditorPath> read = vector_strokes_xml::read_strokes(doc.documentElement());
        ASSERT_EQ(read.size(), 1u);
        EXPECT_TRUE(read[0].GetPaintParams().IsGradientUsed()) << r.what;
        EXPECT_TRUE(read[0].GetPaintParams().GetGradient().EqualsIgnoringName(gradient)) << r.what;
        EXPECT_EQ(read[0].GetPaintParams().gradientTiming, r.timing) << r.what;
        f.layer->SetStrokes(read);
        f.layer->SetNeedsRepaint(true);
        ASSERT_TRUE(f.layer->RenderPending());
        EXPECT_EQ(f.Bytes(), live) << r.what;
    }
}

// A stroke whose first point was dragged keeps, point by point, where its points were when its strings
// swept them: written and read back it paints the same bent stroke. A stroke never edited writes nothing
// more than before, and a reader that does not know those values (an older one, or a stroke written
// without them) paints the stroke's points swept afresh.
TEST(BrushVorle, ABentStrokeKeepsWhereItsPointsWereSweptThroughItsTextForm)
{
    VorleFixture f(360, 160);
    std::vector<Coord2d<float>> line;
    for (int i = 0; i <= 14; ++i)
        line.emplace_back(30.0f + 20.0f * float(i), 90.0f + 2.0f * float(i));
    f.Stroke(line);
    ASSERT_EQ(f.layer->GetStrokeCount(), 1);
    EditorPath drawn;
    ASSERT_TRUE(f.layer->GetStroke(0, &drawn));
    const std::vector<unsigned char> drawnBytes = f.Bytes();
    auto text_of = [](const EditorPath& stroke, bool exact) {
        QString text;
        QTextStream out(&text);
        vector_strokes_xml::write_strokes(out, {stroke}, 0, exact);
        out.flush();
        return text;
    };
    auto read = [](const QString& text) {
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent("<layer>" + text + "</layer>"));
        return vector_strokes_xml::read_strokes(doc.documentElement());
    };
    auto paint = [&](const EditorPath& stroke) {
        f.layer->SetStrokes({stroke});
        f.layer->SetNeedsRepaint(true);
        EXPECT_TRUE(f.layer->RenderPending());
        return f.Bytes();
    };
    EXPECT_FALSE(text_of(drawn, true).contains("swept"));

    EditorPath bent = drawn;
    EditorPath::Falloff falloff;
    bent.ComputeFalloff(0, falloff, 1.0f);
    bent.MoveWithFalloff(falloff, 0.0f, -35.0f, 0);
    bent.TranslateStringsAndMouse(0.0f, -35.0f);
    bent.ComputeSplinePoints();
    const std::vector<unsigned char> bentBytes = paint(bent);
    ASSERT_NE(bentBytes, drawnBytes);
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact);
        const QString text = text_of(bent, exact);
        EXPECT_TRUE(text.contains("swept_x="));
        const std::vector<EditorPath> back = read(text);
        ASSERT_EQ(back.size(), 1u);
        for (int i = 0; i < bent.GetPointCount(); ++i) {
            EXPECT_NEAR(back[0].GetPoints()[std::size_t(i)].Swept().x, drawn.GetPoints()[std::size_t(i)].x,
                        0.01f);
            EXPECT_NEAR(back[0].GetPoints()[std::size_t(i)].Swept().y, drawn.GetPoints()[std::size_t(i)].y,
                        0.01f);
        }
        if (exact) {
            EXPECT_TRUE(back[0] == bent);
            EXPECT_EQ(paint(back[0]), bentBytes);
        }
    }
    // Without the swept places the bent points are swept afresh, as before.
    QString plain = text_of(bent, true);
    plain.remove(QRegularExpression(" swept_x='[^']*' swept_y='[^']*'"));
    const std::vector<EditorPath> old = read(plain);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_FALSE(old[0].IsBent());
    EXPECT_NE(paint(old[0]), bentBytes);
    // The drag taken back: what was drawn, to the byte, and written as it was.
    EditorPath undone = bent;
    for (int i = 0; i < undone.GetPointCount(); ++i)
        undone.SetPointPosition(
            i, Coord2d<float>(drawn.GetPoints()[std::size_t(i)].x, drawn.GetPoints()[std::size_t(i)].y));
    undone.TranslateStringsAndMouse(0.0f, 35.0f);
    undone.ComputeSplinePoints();
    EXPECT_EQ(text_of(undone, true), text_of(drawn, true));
    EXPECT_EQ(paint(undone), drawnBytes);
}
