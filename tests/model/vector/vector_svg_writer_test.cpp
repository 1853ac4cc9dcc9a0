// SVG export of vector strokes, checked by independent readers: Python's XML parser and an SVG renderer
// (rsvg-convert, or ImageMagick where that is missing), whose picture is compared with the canvas render.

#include "model/image/image.h"
#include "model/vector/stroke_renderer.h"
#include "model/vector/vector_svg_writer.h"
#include "support/picture_compare.h"
#include "support/test_support.h"
#include "svg_test_strokes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

} // namespace

TEST(VectorSvgWriter, IndependentReadersParseAndRenderWhatTheCanvasShows)
{
    const int w = 320, h = 150;
    QTemporaryDir dir;
    const QString svg = dir.filePath("strokes.svg");
    VectorSvgWriter::Layer layer;
    layer.name = "Ink <one> & \"two\"";
    layer.strokes = svg_test_strokes();
    // ImageMagick's SVG reader ignores fill-opacity: without rsvg-convert only the shapes and colours
    // are compared by picture (the opacities still by the XML check below).
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (rsvg.isEmpty())
        for (EditorPath& stroke : layer.strokes)
            stroke.PaintParams().opacity = 1.0f;
    QString error;
    ASSERT_TRUE(VectorSvgWriter::WriteFile(svg, w, h, {layer}, {}, &error)) << error.toStdString();

    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("<!-- Created with Tavrine -->"));
    EXPECT_FALSE(text.contains("nan") || text.contains("inf"));

    int code = 0;
    const QString parsed = test_support::run_program(
        "python3",
        {"-c",
         "import sys, xml.dom.minidom as m\n"
         "d = m.parse(sys.argv[1]).documentElement\n"
         "print(d.tagName, d.getAttribute('width'), d.getAttribute('height'),\n"
         "      ' '.join(p.getAttribute('fill-opacity') for p in d.getElementsByTagName('path')),\n"
         "      d.getElementsByTagName('desc')[0].firstChild.data)",
         svg},
        &code);
    ASSERT_EQ(code, 0) << parsed.toStdString();
    EXPECT_EQ(parsed.trimmed(), rsvg.isEmpty() ? "svg 320 150 1 1 1 Tavrine vector strokes"
                                               : "svg 320 150 1 0.6 0.8 Tavrine vector strokes");

    const QString png = dir.filePath("strokes.png");
    const QString output =
        rsvg.isEmpty()
            ? test_support::run_program("convert", {"-background", "none", svg, "PNG32:" + png}, &code)
            : test_support::run_program(rsvg, {"-o", png, svg}, &code);
    ASSERT_EQ(code, 0) << output.toStdString();
    const QImage rendered = test_support::over_white(QImage(png).convertToFormat(QImage::Format_ARGB32));
    ASSERT_EQ(rendered.size(), QSize(w, h));

    const QImage ours = svg_test_canvas_picture(layer.strokes, w, h);
    rendered.save(test_support::output_dir() + "/vector_svg_rendered.png");
    ours.save(test_support::output_dir() + "/vector_svg_canvas.png");

    // Both are anti-aliased renders of the same outlines: they differ on edge pixels only. Away from the
    // edges (no edge within a pixel) they must agree closely; on the edges within the renderer's own
    // anti-aliasing. ImageMagick draws fills about half a pixel wider to the right and below (a plain
    // rectangle ending at x = 15.5 covers pixel 15 fully and 16 by a quarter), so it gets wider edges.
    auto edge = [&](int x, int y) {
        const QRgb c = ours.pixel(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = std::min(std::max(x + dx, 0), w - 1),
                          ny = std::min(std::max(y + dy, 0), h - 1);
                if (ours.pixel(nx, ny) != c)
                    return true;
            }
        return false;
    };
    double sum = 0.0;
    int off = 0, worstInside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = rendered.pixel(x, y), b = ours.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            sum += d;
            off += d > 24;
            if (!edge(x, y))
                worstInside = std::max(worstInside, d);
        }
    const double mean = sum / double(w * h);
    std::printf(
        "SVG render against the canvas: mean %.3f, %d of %d pixels beyond 24, away from edges at most %d "
        "(%s)\n",
        mean, off, w * h, worstInside, rsvg.isEmpty() ? "ImageMagick" : "rsvg-convert");
    EXPECT_LE(worstInside, 8);
    if (rsvg.isEmpty()) {
        EXPECT_LT(mean, 6.0);
        EXPECT_LT(off, w * h * 6 / 100);
    } else {
        EXPECT_LT(mean, 1.0);
        EXPECT_LT(off, w * h / 100);
    }
}

TEST(VectorSvgWriter, ADeviceThatFailsIsReported)
{
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    VectorSvgWriter::Layer layer;
    layer.strokes = svg_test_strokes();
    QString error;
    EXPECT_FALSE(VectorSvgWriter::Write(&readOnly, 100, 100, {layer}, {}, &error));
    EXPECT_FALSE(error.isEmpty());

    QTemporaryDir dir;
    EXPECT_FALSE(
        VectorSvgWriter::WriteFile(dir.filePath("missing/folder/x.svg"), 100, 100, {layer}, {}, &error));
}

TEST(VectorSvgWriter, HostileStrokesWriteOnlyFiniteNumbers)
{
    EditorPath bad;
    bad.AppendPoint(10, 10, 1, 2, 1);
    bad.AppendPoint(std::nanf(""), 20, 1, 2, 1);
    bad.AppendPoint(1e38f, 3e38f, 1, 2, 1);
    bad.ComputeSplinePoints();
    VectorSvgWriter::Layer layer;
    layer.strokes = {bad, svg_test_strokes()[0]};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QString error;
    ASSERT_TRUE(VectorSvgWriter::Write(&buffer, -5, 0, {layer}, {}, &error));
    const QString text = QString::fromUtf8(bytes).toLower();
    EXPECT_FALSE(text.contains("nan"));
    EXPECT_FALSE(text.contains("inf"));
    EXPECT_TRUE(text.contains("width=\"1\" height=\"1\""));
}
