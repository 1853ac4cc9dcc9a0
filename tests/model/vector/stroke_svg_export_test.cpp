// The SVG export of vector layers: strokes become meshes written by the SVG writer, read back by
// rsvg-convert and compared with the canvas render of the same strokes.

#include "core/settings.h"
#include "model/image/image.h"
#include "model/vector/stroke_renderer.h"
#include "model/vector/stroke_svg_export.h"
#include "support/picture_compare.h"
#include "support/test_support.h"
#include "svg_test_strokes.h"

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A file that cannot be opened reads as empty text, so the checks for expected content fail rather
// than crash.
QString read_all(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

// The same strokes take two routes to a picture: through the SVG file and rsvg-convert, and
// through StrokeRenderer directly. Both end over white, so translucent pixels compare as plain
// opaque colours.
TEST(StrokeSvgExport, RenderedDocumentMatchesTheCanvas)
{
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert is missing (scripts/install-test-deps installs librsvg2-bin)";
    // The size the test strokes are laid out for; both pictures must have it, since they are
    // compared pixel by pixel.
    const int w = 320, h = 150;
    VectorSvgWriter::Layer layer;
    layer.strokes = svg_test_strokes();
    QTemporaryDir dir;
    const QString svg = dir.filePath("layers.svg");
    QString error;
    ASSERT_TRUE(write_strokes_svg(svg, w, h, {layer}, StrokeSvgExportOptions(), &error))
        << error.toStdString();
    const QString text = read_all(svg);
    EXPECT_TRUE(text.contains("<!-- Created with Tavrine"));
    EXPECT_TRUE(text.contains("<desc>Tavrine</desc>"));

    const QString png = dir.filePath("layers.png");
    QString output;
    const QImage rendered = test_support::rsvg_picture_over_white(rsvg, svg, png, &output);
    ASSERT_FALSE(rendered.isNull()) << output.toStdString();
    ASSERT_EQ(rendered.size(), QSize(w, h));

    const QImage ours = svg_test_canvas_picture(layer.strokes, w, h);
    rendered.save(test_support::output_dir() + "/stroke_svg_export_rendered.png");
    ours.save(test_support::output_dir() + "/stroke_svg_export_canvas.png");

    // The mesh's cells are curved, the canvas's straight: the two differ on edges; inside translucent
    // strokes the elements' anti-aliased borders leave faint seams. Tolerance: a mean difference under
    // 3.5 of 255 per pixel, under 3 % of the pixels beyond 64.
    const test_support::PictureDifference d = test_support::picture_difference(rendered, ours, 64);
    std::printf("SVG mesh export against the canvas: mean %.3f, %d of %d pixels beyond 64\n", d.mean,
                d.beyond, w * h);
    EXPECT_LT(d.mean, 3.5);
    // The limit is computed in integers: 320 * 150 * 3 / 100 = 1440 pixels.
    EXPECT_LT(d.beyond, w * h * 3 / 100);
}

// One stroke is written with each set of options, and the number of path elements shows how the
// mesh was cut. Nine rows of points bound eight bands, and n columns bound n - 1 slices, so
// squares give 8 * (n - 1) paths, horizontal slices 8 and vertical slices n - 1. Without fill
// there is one line per row of points, so nine.
TEST(StrokeSvgExport, DialogChoicesShapeTheElements)
{
    VectorSvgWriter::Layer layer;
    layer.strokes = {svg_test_stroke(0.0f, ColorA<unsigned char>(0, 0, 255, 255), 20.0f, 0.6f)};
    // The ribbon's samples and four columns of each end's cap.
    const int samples = int(StrokeRenderer::BuildEdges(layer.strokes[0]).left.size()) + 8;
    const int rows = stroke_svg_rows(1);
    ASSERT_EQ(rows, 9);
    struct Case {
        const char* name;
        StrokeSvgExportOptions options;
        int paths;
        const char* contains;
    };
    // Each variable changes only what its case is about and keeps the defaults for the rest;
    // square is the default itself.
    StrokeSvgExportOptions square, lengthwise, across, constant, lines, outline;
    lengthwise.shape = StrokeSvgExportOptions::HORIZONTAL_SLICES;
    across.shape = StrokeSvgExportOptions::VERTICAL_SLICES;
    constant.constantOpacity = true;
    // Replaces the stroke's own opacity of 0.6, so the fill must read 0.250 and no longer 0.600.
    constant.opacity = 0.25f;
    lines.fill = false;
    outline.outline = true;
    outline.outlineWidth = 1.5f;
    outline.outlineOpacity = 0.5f;
    // The stroke colour is stored blue first, so (0, 0, 255) must come out as rgb(255,0,0).
    const Case cases[] = {
        {"square", square, (rows - 1) * (samples - 1), "fill-opacity:0.600"},
        {"horizontal slices", lengthwise, rows - 1, "fill-opacity:0.600"},
        {"vertical slices", across, samples - 1, "fill-opacity:0.600"},
        {"constant", constant, (rows - 1) * (samples - 1),
         "fill-opacity:0.250;stroke:rgb(255,0,0);stroke-opacity:0.000"},
        {"lines", lines, rows, "stroke-opacity:0.600;fill:none"},
        {"outline", outline, (rows - 1) * (samples - 1), "stroke-opacity:0.500;stroke-width:1.500"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // Every case overwrites the same file, and the document of the last one, outline, is what
        // the failure check after the loop starts from.
        const QString svg = dir.filePath("shape.svg");
        QString error;
        ASSERT_TRUE(write_strokes_svg(svg, 300, 150, {layer}, c.options, &error)) << error.toStdString();
        const QString text = read_all(svg);
        EXPECT_EQ(text.count("<path"), c.paths) << c.name;
        EXPECT_TRUE(text.contains(c.contains)) << c.name;
    }

    // Nothing visible to write: an error, and the file already there stays as it was.
    const QString old = dir.filePath("shape.svg");
    const QString before = read_all(old);
    // A hidden layer leaves no strokes to write. The call must fail before it touches the target,
    // otherwise the earlier document would be lost or cut short.
    layer.visible = false;
    QString error;
    EXPECT_FALSE(write_strokes_svg(old, 300, 150, {layer}, square, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read_all(old), before);
    // Visible again, so that the missing folder is the only reason left for the next call to fail.
    layer.visible = true;
    EXPECT_FALSE(write_strokes_svg(dir.filePath("no/folder/x.svg"), 300, 150, {layer}, square, &error));
    EXPECT_TRUE(error.contains("Can not open file for writing")) << error.toStdString();
}

// The comment names the product page of the settings' site, and no address while no site is set.
TEST(StrokeSvgExport, TheCommentNamesOnlyTheConfiguredSite)
{
    VectorSvgWriter::Layer layer;
    layer.strokes = svg_test_strokes();
    QTemporaryDir dir;
    const struct {
        const char* site;
        const char* comment;
    } cases[] = {{"", "<!-- Created with Tavrine -->\n"},
                 {"https://paint.example/",
                  "<!-- Created with Tavrine (https://paint.example/products/tavrine) -->\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        {
            // The Settings object and its open group end with this block, before the export runs.
            // The value has to outlive the object, because the export is given no settings and
            // must find the site by itself.
            Settings settings;
            settings.beginGroup("online");
            settings.setValue("site", QString::fromLatin1(c.site));
        }
        const QString svg = dir.filePath("comment.svg");
        QString error;
        ASSERT_TRUE(write_strokes_svg(svg, 320, 150, {layer}, StrokeSvgExportOptions(), &error))
            << error.toStdString();
        const QString text = read_all(svg);
        // The configured site ends in a slash, and the comment must join it to the product path
        // with one slash, not two.
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.comment))) << text.left(300).toStdString();
        EXPECT_FALSE(text.contains("tavrine.org"));
    }
    // The site is stored outside this test, so the key is removed again to keep the example site
    // from reaching tests that run later.
    Settings settings;
    settings.beginGroup("online");
    settings.remove("site");
}
