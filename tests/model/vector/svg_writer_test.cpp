// The SVG writer of stroke meshes: the exact elements of each mode on small meshes, and every mode's
// document read by independent readers (Python's XML parser, xmllint and rsvg-convert), the filled
// modes' rendering compared with the mesh's cells drawn by Qt.

#include "model/frames/image_one_frame.h"
#include "model/vector/svg_writer.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

const ColorA<unsigned char> kRed(0, 0, 255, 255); // blue, green, red, alpha

// Point (r, c) at canvas (c, r): a grid of unit cells.
std::unique_ptr<SvgMesh> grid_mesh(int rows, int cols, float strength)
{
    // The mesh is handed over to the writer by SetMesh, so every use needs a new one.
    auto mesh = std::make_unique<SvgMesh>(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            SvgMeshPoint& p = mesh->At(r, c);
            p.x = float(c);
            p.y = float(r);
            p.color = kRed;
            p.strength = strength;
        }
    return mesh;
}

// A wavy band, as a stroke's surface: rows across, columns along; the right half in another colour.
std::unique_ptr<SvgMesh> band_mesh(int rows, int cols)
{
    // With 7 rows and 20 columns the band spans x = 20 to 172 and y = 20 to 76 at most, well
    // inside a 200 x 100 canvas. The colour changes at column 10, which later splits each row's
    // curve in two.
    auto mesh = std::make_unique<SvgMesh>(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            SvgMeshPoint& p = mesh->At(r, c);
            p.x = 20.0f + 8.0f * float(c);
            p.y = 30.0f + 10.0f * std::sin(0.3f * float(c)) + 6.0f * float(r);
            p.color = c < cols / 2 ? ColorA<unsigned char>(200, 40, 20, 255)
                                   : ColorA<unsigned char>(20, 160, 40, 255);
            p.strength = 0.8f;
        }
    return mesh;
}

// Writes the document to memory instead of the writer's own file. The text is returned even when
// Write fails, so a test can see how far it got; ok carries the result.
QString write_to_text(SvgWriter& writer, bool* ok)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    *ok = writer.Write(&buffer);
    return QString::fromUtf8(bytes);
}

} // namespace

TEST(SvgWriter, SmallMeshesGiveTheExactElementsOfEachMode)
{
    QTemporaryDir dir;
    // A straight ramp from 0 to 1: an index halfway through the table gives opacity 0.5, which
    // keeps the expected values easy to derive.
    std::vector<float> ramp(std::size_t(ImageOneFrame::kAlphaTableSize), 0.0f);
    for (std::size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = float(k) / float(ramp.size() - 1);

    // The box includes both corners, so 0 to 9 and 0 to 4 must give a width of 10 and a height of
    // 5.
    SvgWriter writer(dir.filePath("x.svg"), 0, 0, 9, 4, nullptr);
    writer.SetOpacityTable(ramp.data());
    writer.SetMesh(grid_mesh(2, 5, 0.0f));
    writer.mElementMode = 1;
    bool ok = false;
    QString text = write_to_text(writer, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(text.contains("<polygon points=\"1.000,0.000 1.000,1.000 2.000,1.000 2.000,0.000 \" "
                              "style=\"fill:rgb(255,0,0);fill-opacity:0.000;stroke:rgb(255,0,0);"
                              "stroke-opacity:1.000;stroke-width:0.500\"/>\n"))
        << text.toStdString();
    // Column 0 is left out: five columns give the cells 1-2, 2-3 and 3-4, and the first polygon
    // starts at x = 1.
    EXPECT_EQ(text.count("<polygon"), 3);
    EXPECT_TRUE(text.contains("\twidth=\"10\"\n\theight=\"5\">\n\t<desc>Tavrine</desc>\n\t<g>\n"));
    EXPECT_TRUE(text.endsWith("\t</g>\n</svg>\n"));

    writer.SetMesh(grid_mesh(2, 5, 0.25f));
    // Curves take the strength as their opacity directly, 0.25 giving 0.250. A row's curve runs
    // from the second column to the last but one, here x = 1 to 3, with control points a third of
    // a cell from each end of a segment because the points are evenly spaced.
    writer.mElementMode = 2;
    text = write_to_text(writer, &ok);
    EXPECT_TRUE(text.contains("<path d=\"M1.000,0.000C1.333,0.000 1.667,0.000 2.000,0.000C2.333,0.000 "
                              "2.667,0.000 3.000,0.000\" style=\"stroke:rgb(255,0,0);stroke-opacity:0.250;"
                              "fill:none\"/>\n"))
        << text.toStdString();
    EXPECT_EQ(text.count("<path"), 2);

    // Counts per mode on 3 rows and 5 columns (q = 1, last row index 2).
    struct Case {
        int mode;
        const char* tag;
        int count;
    } cases[] = {{0, "<circle", 15}, {1, "<polygon", 6}, {2, "<path", 3}, {4, "<path", 4}};
    for (const Case& c : cases) {
        // The same writer is used again and again; SetMesh replaces the mesh of the round before.
        writer.SetMesh(grid_mesh(3, 5, 0.25f));
        writer.mElementMode = c.mode;
        text = write_to_text(writer, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(text.count(c.tag), c.count) << c.mode;
    }
    // The mesh of the last round is still in place, as writing does not use it up. Circles do not
    // show the mesh's colour but the point's place in it: row 2, column 4 becomes rgb(2,4,0).
    writer.mElementMode = 0;
    text = write_to_text(writer, &ok);
    EXPECT_TRUE(text.contains("<circle cx=\"4.000\" cy=\"2.000\" r=\"0.500\" "
                              "style=\"fill:rgb(2,4,0);stroke:rgb(2,4,0)\" />\n"));

    // A colour change splits a row's curve after the segment that starts on the new colour; the next
    // path starts where that one ended.
    auto split = grid_mesh(1, 8, 0.5f);
    // Of the eight columns the curve covers 1 to 6. The segment from 4 to 5 already starts on the
    // new colour but still belongs to the first path, so the second path begins at x = 5.
    for (int c = 4; c < 8; ++c)
        split->At(0, c).color = ColorA<unsigned char>(255, 0, 0, 255);
    writer.SetMesh(std::move(split));
    writer.mElementMode = 2;
    text = write_to_text(writer, &ok);
    EXPECT_EQ(text.count("<path"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("<path d=\"M5.000,0.000C")) << text.toStdString();

    // The surface of one sample row is drawn as curves.
    writer.SetMesh(grid_mesh(1, 6, 0.5f));
    writer.mElementMode = 4;
    text = write_to_text(writer, &ok);
    // A single row has no cells to fill, so the one element must be an unfilled curve.
    EXPECT_EQ(text.count("fill:none"), 1);
}

TEST(SvgWriter, OpacityRules)
{
    QTemporaryDir dir;
    std::vector<float> ramp(std::size_t(ImageOneFrame::kAlphaTableSize), 0.0f);
    for (std::size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = float(k) / float(ramp.size() - 1);
    // A constant opacity wins over the strength: strength 0 still gives a fill of 0.500. Without
    // an outline the border's opacity depends on the fill's and falls off much faster, 0.016 at
    // half opacity but 1.000 at full. With an outline the border takes the width and opacity set
    // for it. A strength past the end of the table, or NaN, ends at full opacity.
    struct Case {
        bool constant, outline;
        float strength;
        const char* style;
    } cases[] = {
        {true, false, 0.0f, "fill-opacity:0.500;stroke:rgb(255,0,0);stroke-opacity:0.016;stroke-width:0.500"},
        {true, true, 0.0f, "fill-opacity:0.500;stroke:rgb(255,0,0);stroke-opacity:0.700;stroke-width:2.000"},
        // Index 65280 s / 3e6 on unit cells: strength 3e6 / 65280 * 50000 gives about half the table.
        {false, false, 2297794.0f, "fill-opacity:0.500;stroke:rgb(255,0,0);stroke-opacity:0.016;"},
        {false, false, 1e12f, "fill-opacity:1.000;stroke:rgb(255,0,0);stroke-opacity:1.000;"},
        {false, false, std::nanf(""), "fill-opacity:1.000;"},
    };
    for (const Case& c : cases) {
        SvgWriter writer(dir.filePath("o.svg"), 0, 0, 9, 9, nullptr);
        writer.SetOpacityTable(ramp.data());
        writer.SetMesh(grid_mesh(2, 5, c.strength));
        writer.mElementMode = 1;
        writer.mUseConstantOpacity = c.constant;
        writer.mConstantOpacity = 0.5f;
        writer.mStrokeEnabled = c.outline;
        writer.mStrokeOpacity = 0.7f;
        writer.mStrokeWidth = 2.0f;
        bool ok = false;
        const QString text = write_to_text(writer, &ok);
        EXPECT_TRUE(text.contains(c.style)) << c.style << "\n" << text.toStdString();
        // A NaN printed into an attribute would not be a valid SVG number, so it must be replaced
        // before the text is written.
        EXPECT_FALSE(text.contains("nan"));
    }
}

TEST(SvgWriter, FailuresLeaveNoBrokenFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.svg");
    {
        // The block closes the file, so its content is on disk before a writer is made for the
        // same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    {
        SvgWriter writer(path, 0, 0, 9, 9, nullptr);
        writer.SetMesh(grid_mesh(3, 5, 0.5f));
        // Mode 5 is not one of the modes 0 to 4 used in these tests. Write gets as far as the
        // opening group before it gives up, so the text ends there without closing tags.
        writer.mElementMode = 5;
        bool ok = true;
        const QString text = write_to_text(writer, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(text.endsWith("\t<g>\n"));
        QString error;
        // The same failure on the real path must name the mode in its message and leave the old
        // file alone.
        EXPECT_FALSE(writer.WriteFile(&error));
        EXPECT_TRUE(error.contains("5"));
    }
    {
        // Dropped before it was written: the old file stays.
        SvgWriter writer(path, 0, 0, 9, 9, nullptr);
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old content"));
    EXPECT_EQ(dir.path(), QFileInfo(path).absolutePath());
    // Only old.svg may remain: neither the failed writer nor the unused one may leave a partly
    // written file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // A target that cannot be opened is reported by the constructor as an exception, not later by
    // WriteFile.
    try {
        SvgWriter writer(dir.filePath("no/such/folder/x.svg"), 0, 0, 1, 1, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Can not open file for writing: '"), std::string::npos);
    }

    // The box's left edge, 5, lies beyond its right edge, 1, which makes it empty. Both width and
    // height are then written as 0, although the vertical range 0 to 9 is not empty by itself.
    SvgWriter empty(dir.filePath("e.svg"), 5, 0, 1, 9, nullptr);
    bool ok = true;
    write_to_text(empty, &ok);
    EXPECT_FALSE(ok); // no mesh
    // A failed write without a mesh does not spoil the writer; it can be given a mesh and used
    // again.
    empty.SetMesh(grid_mesh(2, 5, 0.5f));
    const QString text = write_to_text(empty, &ok);
    EXPECT_TRUE(text.contains("\twidth=\"0\"\n\theight=\"0\">"));
}

TEST(SvgWriter, MeshPrint)
{
    SvgMesh mesh(1, 1);
    // The colour is given blue first but printed red first, each number padded to three places, so
    // (7, 0, 255, 255) reads (255,  0,  7,255).
    mesh.At(0, 0) = SvgMeshPoint{1.5f, 2.0f, ColorA<unsigned char>(7, 0, 255, 255), 0.25f};
    std::ostringstream out;
    mesh.Print(out);
    EXPECT_EQ(out.str(),
              "SvgMesh(mRows=1, mCols=1, mRowsUsed=1, mColsUsed=1)\n[1.5, 2],(255,  0,  7,255),0.25; \n");
}

// Each mode's file goes through three readers: Python checks the structure and counts elements,
// xmllint checks the syntax, and rsvg-convert draws it. The filled modes are then compared with
// cells drawn by Qt; the others only have to leave visible marks.
TEST(SvgWriter, EveryModeIsReadAndRenderedByIndependentReaders)
{
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert is missing (scripts/install-test-deps installs librsvg2-bin)";
    QTemporaryDir dir;
    const int w = 200, h = 100;
    const int rows = 7, cols = 20;
    // With 7 rows and 20 columns there are 7 * 20 = 140 circles and 6 * 18 = 108 polygons. Mode 2
    // has 14 paths, as the colour change at column 10 cuts each of the 7 row curves in two.
    struct Case {
        int mode;
        const char* tag;
        int elements;
    } cases[] = {{0, "circle", rows * cols},
                 {1, "polygon", (rows - 1) * (cols - 2)},
                 {2, "path", rows * 2},
                 {3, "path", (cols - 1) * (rows - 3)},
                 {4, "path", 3 * 6}};
    for (const Case& c : cases) {
        const QString svg = dir.filePath(QString("mode%1.svg").arg(c.mode));
        SvgWriter writer(svg, 0, 0, w - 1, h - 1, nullptr);
        writer.SetMesh(band_mesh(rows, cols));
        writer.mElementMode = c.mode;
        writer.mElementRows = 3;
        writer.mElementCols = 3;
        // No opacity table is set for this writer, so a constant opacity stands in for the lookup
        // by strength.
        writer.mUseConstantOpacity = true;
        writer.mStrokeEnabled = false;
        QString error;
        // The writer is still alive while the programs below read the file, so WriteFile itself
        // has to leave it finished on disk.
        ASSERT_TRUE(writer.WriteFile(&error)) << error.toStdString();

        int code = 0;
        const QString parsed = test_support::run_program(
            "python3",
            {"-c",
             "import sys, xml.dom.minidom as m\n"
             "doc = m.parse(sys.argv[1])\n"
             "d = doc.documentElement\n"
             "c = [n.data for n in doc.childNodes if n.nodeType == n.COMMENT_NODE]\n"
             "print(d.tagName, d.getAttribute('xmlns'), d.getAttribute('width'), d.getAttribute('height'),\n"
             "      len(d.getElementsByTagName(sys.argv[2])), "
             "d.getElementsByTagName('desc')[0].firstChild.data,\n"
             "      'Tavrine' in c[0])",
             svg, c.tag},
            &code);
        // Malformed XML makes the parser raise an error, and Python then exits with a non-zero
        // code.
        ASSERT_EQ(code, 0) << parsed.toStdString();
        // The script prints one line, compared as a whole: root tag, namespace, size, element
        // count, description and whether the first comment before the root names the program.
        EXPECT_EQ(parsed.trimmed(),
                  QString("svg http://www.w3.org/2000/svg 200 100 %1 Tavrine True").arg(c.elements))
            << c.mode;
        const QString lint = test_support::run_program("xmllint", {"--noout", "--nonet", svg}, &code);
        EXPECT_EQ(code, 0) << lint.toStdString();

        const QString png = dir.filePath(QString("mode%1.png").arg(c.mode));
        const QString out = test_support::run_program(rsvg, {"-o", png, svg}, &code);
        ASSERT_EQ(code, 0) << out.toStdString();
        // ARGB32 holds alpha apart from the colours; only that alpha is compared below, so the
        // colours of the band play no part.
        QImage rendered = QImage(png).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(rendered.size(), QSize(w, h));
        rendered.save(test_support::output_dir() + QString("/svg_writer_mode%1.png").arg(c.mode));

        if (c.mode == 1 || c.mode == 4) {
            // The filled modes cover the band between the first and last columns: Qt fills the same
            // cells, and the two coverages agree but for anti-aliased edges.
            auto mesh = band_mesh(rows, cols);
            QImage reference(w, h, QImage::Format_ARGB32);
            reference.fill(Qt::transparent);
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            for (int r = 0; r + 1 < rows; ++r)
                // Polygons reach the last column, the blocks the last but one.
                for (int col = 1; col + (c.mode == 1 ? 1 : 2) < cols; ++col) {
                    QPainterPath cell;
                    cell.moveTo(mesh->At(r, col).x, mesh->At(r, col).y);
                    cell.lineTo(mesh->At(r + 1, col).x, mesh->At(r + 1, col).y);
                    cell.lineTo(mesh->At(r + 1, col + 1).x, mesh->At(r + 1, col + 1).y);
                    cell.lineTo(mesh->At(r, col + 1).x, mesh->At(r, col + 1).y);
                    cell.closeSubpath();
                    painter.drawPath(cell);
                }
            // The painter must be finished before the image's pixels are read.
            painter.end();
            int inside = 0, mismatched = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int a = qAlpha(rendered.pixel(x, y)), b = qAlpha(reference.pixel(x, y));
                    // Only fully covered pixels count as inside. Along edges shared by two cells,
                    // anti-aliasing can leave the alpha just under 255, so the count may fall
                    // below the band's area.
                    inside += b == 255;
                    mismatched += std::abs(a - b) > 64;
                }
            // The band's area is about 144 * 36 = 5184 pixels, so 2000 is easily reached; an empty
            // reference would make the comparison below meaningless.
            EXPECT_GT(inside, 2000);
            // Edge pixels only: the curved blocks bulge a little past the straight cells.
            EXPECT_LT(mismatched, inside / 8) << c.mode;
        } else {
            // Circles and curves cover no closed area that could be compared, so counting pixels
            // with some alpha is enough to show that they were drawn.
            int painted = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    painted += qAlpha(rendered.pixel(x, y)) > 0;
            EXPECT_GT(painted, 100) << c.mode;
        }
    }
}
