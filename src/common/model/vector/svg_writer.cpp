/*
 * Writes queued meshes of coloured points as an SVG document, to an open device through Write or
 * to a file through WriteFile, which calls Write and then commits. Sampling thins each mesh by its
 * row and column steps, and the element mode chooses between circles, polygons, curves and filled
 * paths. Opacity comes from the mesh, from a constant or from a table looked up by area and
 * strength, depending on mode and settings. Coordinates are written relative to the upper left
 * corner of the box.
 */
#include "model/vector/svg_writer.h"

#include "core/application_info.h"
#include "core/geometry.h"
#include "model/frames/image_one_frame.h"

#include <QObject>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <stdexcept>

namespace {

// Fixed, three decimals; nothing that is not a finite number reaches the file.
QString num(double v)
{
    return QString::number(std::isfinite(v) ? v : 0.0, 'f', 3);
}

float unit(float v)
{
    return std::isfinite(v) ? std::max(0.0f, std::min(v, 1.0f)) : 1.0f;
}

bool same_colour(const ColorA<unsigned char>& a, const ColorA<unsigned char>& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

SvgMesh::SvgMesh(int rows, int cols)
    : mpData(new SvgMeshPoint[std::size_t(std::max(rows, 0)) * std::size_t(std::max(cols, 0))]),
      mRows(std::max(rows, 0)), mCols(std::max(cols, 0)), mRowsUsed(mRows), mColsUsed(mCols)
{
}

std::ostream& SvgMesh::Print(std::ostream& stream) const
{
    stream << "SvgMesh(mRows=" << mRows << ", mCols=" << mCols << ", mRowsUsed=" << mRowsUsed
           << ", mColsUsed=" << mColsUsed << ")\n";
    for (int r = 0; r < mRows; ++r) {
        for (int c = 0; c < mCols; ++c) {
            const SvgMeshPoint& p = At(r, c);
            stream << "[" << p.x << ", " << p.y << "],(" << std::setw(3) << int(p.color.r) << ","
                   << std::setw(3) << int(p.color.g) << "," << std::setw(3) << int(p.color.b) << ","
                   << std::setw(3) << int(p.color.a) << ")," << p.strength << "; ";
        }
        stream << "\n";
    }
    return stream;
}

// The sampled view of one mesh: sample rows and columns and their mesh rows and columns.
struct SvgWriter::Sampling {
    // Samples number 0 to q + 3 across the columns: two columns at each end are kept whatever the
    // step, and the span between them is thinned. q and lastRow use the clamped members, so these
    // must stay declared before them.
    Sampling(const SvgMesh& m, int rowStep, int colStep)
        : mesh(m), rows(std::min(m.mRowsUsed, m.mRows)), cols(std::min(m.mColsUsed, m.mCols)),
          rowStep(std::max(rowStep, 1)), colStep(std::max(colStep, 1)), q((cols - 4) / this->colStep),
          lastRow((rows - 1) / this->rowStep)
    {
    }
    // The last sample is pinned to the last mesh row: 10 rows at step 4 give lastRow = 2 and mesh
    // rows 0, 4 and 9, not 8.
    int MeshRow(int i) const
    {
        if (i == 0)
            return 0;
        if (i == lastRow)
            return rows - 1;
        return i * rowStep;
    }
    // With 14 columns and step 3, q = 10 / 3 = 3 and samples 0 to 6 stand on mesh columns 0, 1, 4,
    // 7, 10, 12 and 13; the last inner step is the shorter one.
    int MeshCol(int j) const
    {
        if (j == 0)
            return 0;
        if (j == 1)
            return 1;
        if (j == q + 3)
            return cols - 1;
        if (j == q + 2)
            return cols - 2;
        return (j - 1) * colStep + 1;
    }
    // Indices the limits of each mode keep inside the mesh; clamped all the same.
    const SvgMeshPoint& P(int i, int j) const
    {
        const int r = std::max(0, std::min(MeshRow(i), rows - 1));
        const int c = std::max(0, std::min(MeshCol(j), cols - 1));
        return mesh.At(r, c);
    }

    const SvgMesh& mesh;
    int rows, cols, rowStep, colStep, q, lastRow;
};

// Opens the file at once and throws std::runtime_error if that fails, so callers must be ready to
// catch. Without a frame there is no opacity table, and TableOpacity gives 1 until one is set.
SvgWriter::SvgWriter(const QString& path, int x0, int y0, int x1, int y1, const ImageOneFrame* frame)
    : mBoxX0(x0), mBoxY0(y0), mBoxX1(x1), mBoxY1(y1), mpFile(new QSaveFile(path)), mPath(path),
      mpOpacityTable(frame ? frame->GetAlphaTable() : nullptr)
{
    if (!mpFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error(
            QObject::tr("Can not open file for writing: '%1'").arg(path).toUtf8().toStdString());
}

SvgWriter::SvgWriter(int x0, int y0, int x1, int y1, const ImageOneFrame* frame)
    : mBoxX0(x0), mBoxY0(y0), mBoxX1(x1), mBoxY1(y1), mpOpacityTable(frame ? frame->GetAlphaTable() : nullptr)
{
}

SvgWriter::~SvgWriter()
{
    // An uncommitted file leaves the target as it was.
    if (mpFile && mpFile->isOpen())
        mpFile->cancelWriting();
}

void SvgWriter::SetMesh(std::unique_ptr<SvgMesh> mesh)
{
    mMeshes.clear();
    if (mesh)
        mMeshes.push_back(std::move(mesh));
}

std::unique_ptr<SvgMesh> SvgWriter::TakeMesh()
{
    if (mMeshes.empty())
        return nullptr;
    std::unique_ptr<SvgMesh> mesh = std::move(mMeshes.front());
    mMeshes.erase(mMeshes.begin());
    return mesh;
}

void SvgWriter::AddMesh(std::unique_ptr<SvgMesh> mesh)
{
    if (mesh)
        mMeshes.push_back(std::move(mesh));
}

// Meshes go out in queue order, so later ones lie over earlier ones. A closed device or an empty
// queue fails before a byte is written.
bool SvgWriter::Write(QIODevice* device)
{
    if (!device || !device->isOpen() || mMeshes.empty())
        return false;
    const bool box = mBoxX0 <= mBoxX1 && mBoxY0 <= mBoxY1;
    // Both ends of the box count: 0 to 99 is 100 wide. Widening to 64 bits first keeps the
    // difference from overflowing, and an inverted box gives 0.
    const qint64 width = box ? qint64(mBoxX1) - mBoxX0 + 1 : 0;
    const qint64 height = box ? qint64(mBoxY1) - mBoxY0 + 1 : 0;
    QTextStream out(device);
    // The XML header names no encoding, so readers take UTF-8; the stream has to be told before
    // its first output.
    out.setCodec("UTF-8");
    out << "<?xml version=\"1.0\" standalone=\"no\"?>\n";
    out << "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
           "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    // The product page comes from the settings; none is named while it is empty. No "--" may stand in
    // a comment.
    QString site = detail::ApplicationInfo::Instance().GetProductUrl();
    // One pass can leave a new pair, so it repeats: four dashes become two, then one.
    while (site.contains(QLatin1String("--")))
        site.replace(QLatin1String("--"), QLatin1String("-"));
    if (site.isEmpty())
        out << "<!-- Created with Tavrine -->\n";
    else
        out << "<!-- Created with Tavrine (" << site << ") -->\n";
    out << "<svg\n";
    out << "\txmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
    out << "\txmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n";
    out << "\txmlns:svg=\"http://www.w3.org/2000/svg\"\n";
    out << "\txmlns=\"http://www.w3.org/2000/svg\"\n";
    out << "\tversion=\"1.1\"\n";
    out << "\twidth=\"" << width << "\"\n";
    out << "\theight=\"" << height << "\">\n";
    out << "\t<desc>Tavrine</desc>\n";
    out << "\t<g>\n";
    for (const auto& mesh : mMeshes)
        if (!WriteMesh(out, *mesh)) {
            out.flush();
            return false;
        }
    out << "\t</g>\n";
    out << "</svg>\n";
    out.flush();
    return out.status() == QTextStream::Ok;
}

bool SvgWriter::WriteFile(QString* error)
{
    // Cancelling also bars a later commit, so a failed writer cannot be tried again. The message
    // is put together before this runs and so still carries the file's own error.
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        if (mpFile)
            mpFile->cancelWriting();
        return false;
    };
    if (!mpFile)
        return fail(QObject::tr("The SVG writer has no file to write."));
    if (!mpFile->isOpen())
        return fail(QObject::tr("The SVG file '%1' was written already.").arg(mPath));
    if (mMeshes.empty())
        return fail(QObject::tr("There is nothing to write into the SVG file '%1'.").arg(mPath));
    // Modes are checked before the first byte, as WriteMesh would find an unknown one with part of
    // the document already out.
    for (const auto& mesh : mMeshes) {
        const int mode = mesh->mElementMode >= 0 ? mesh->mElementMode : mElementMode;
        if (mode < 0 || mode > 4)
            return fail(QObject::tr("Unknown SVG element mode %1.").arg(mode));
    }
    if (!Write(mpFile.get()) || mpFile->error() != QFileDevice::NoError)
        return fail(
            QObject::tr("The SVG file '%1' could not be written: %2").arg(mPath, mpFile->errorString()));
    if (!mpFile->commit())
        return fail(
            QObject::tr("The SVG file '%1' could not be written: %2").arg(mPath, mpFile->errorString()));
    return true;
}

bool SvgWriter::WriteMesh(QTextStream& out, const SvgMesh& mesh)
{
    // A mesh's own steps and mode go before the writer's; a step of 0 or less, or a negative mode,
    // means it has none.
    const Sampling s(mesh, mesh.mRowStep > 0 ? mesh.mRowStep : mRowStep,
                     mesh.mColStep > 0 ? mesh.mColStep : mColStep);
    switch (mesh.mElementMode >= 0 ? mesh.mElementMode : mElementMode) {
    case 0:
        WriteCircles(out, s);
        return true;
    case 1:
        WriteQuads(out, s);
        return true;
    case 2:
        WriteCurves(out, s, 1);
        return true;
    case 3:
        WriteCurvedCells(out, s);
        return true;
    case 4:
        WriteSurface(out, s, mElementRows, mElementCols);
        return true;
    default:
        return false;
    }
}

namespace {

QString pt(const SvgMeshPoint& p, int x0, int y0)
{
    return num(double(p.x) - x0) + QLatin1Char(',') + num(double(p.y) - y0);
}

// The Bezier form of the Catmull-Rom segment p1 -> p2 between the neighbours p0 and p3.
QString segment(const SvgMeshPoint& p0, const SvgMeshPoint& p1, const SvgMeshPoint& p2,
                const SvgMeshPoint& p3, int x0, int y0)
{
    // Each handle lies a sixth of the distance between the neighbours away from its point: for 0,
    // 6, 12, 18 the handles are 8 and 10. The text has no start point, so the path must already
    // stand at p1. Passing p1 as p0 and p2 as p3 gives a straight line.
    const float k = 0.16666667f;
    SvgMeshPoint c1, c2;
    c1.x = (6.0f * p1.x + p2.x - p0.x) * k;
    c1.y = (6.0f * p1.y + p2.y - p0.y) * k;
    c2.x = (6.0f * p2.x + p1.x - p3.x) * k;
    c2.y = (6.0f * p2.y + p1.y - p3.y) * k;
    return QLatin1Char('C') + pt(c1, x0, y0) + QLatin1Char(' ') + pt(c2, x0, y0) + QLatin1Char(' ') +
           pt(p2, x0, y0);
}

} // namespace

float SvgWriter::TableOpacity(float area, float strength) const
{
    // The smaller the quad, the higher the index: strength 0.5 over an area of 128 gives 0.5 * 510
    // = 255 before the scale, over 64 it gives 510. A zero area yields infinity or NaN and so ends
    // as opaque.
    const float quotient = strength * (65280.0f / area) / float(mStrengthScale);
    // Truncated toward zero; anything outside the table (or not a number) is fully opaque.
    if (!(quotient > -1.0f && quotient < float(ImageOneFrame::kAlphaTableSize)))
        return 1.0f;
    const int k = int(quotient);
    return mpOpacityTable ? mpOpacityTable[k] : 1.0f;
}

// Must run after the fill is known, since it replaces the stroke opacity derived from it. With the
// outline off, that opacity stays and just the width is set.
void SvgWriter::Outline(Style* style) const
{
    if (mStrokeEnabled) {
        style->stroke = mStrokeOpacity;
        style->width = mStrokeWidth;
    } else {
        style->width = 0.5f;
    }
}

// The opacity is chosen in a fixed order: the mesh's own, where 0 counts and a negative value
// means none, then the constant, then the table by area. Colour and strength come from p, which
// need not be a corner.
SvgWriter::Style SvgWriter::FilledStyle(const Sampling& s, const SvgMeshPoint& a, const SvgMeshPoint& b,
                                        const SvgMeshPoint& c, const SvgMeshPoint& d,
                                        const SvgMeshPoint& p) const
{
    Style style{p.color, 1.0f, 1.0f, 0.5f};
    if (s.mesh.mOwnOpacity >= 0.0f) {
        style.fill = s.mesh.mOwnOpacity;
        style.stroke = std::pow(style.fill, 6.0f);
    } else if (mUseConstantOpacity) {
        style.fill = mConstantOpacity;
        style.stroke = std::pow(style.fill, 6.0f);
    } else {
        const Coord2d<float> corners[4] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}};
        const float area = std::fabs(polygon_area(corners, 4));
        // The mesh's opacity factor counts here and not for an own or constant opacity. The sixth
        // power makes the border much fainter than the fill: 0.8 gives 0.26, and a quad of area
        // 0.25 brings that down to 0.07.
        style.fill = TableOpacity(area, p.strength) * s.mesh.mOpacityFactor;
        style.stroke = std::pow(style.fill, 6.0f);
        if (area < 1.0f)
            style.stroke *= area;
    }
    Outline(&style);
    return style;
}

// Starts with the quote that closes the caller's points or path data and ends the element, so
// callers leave that attribute open.
void SvgWriter::WriteStyle(QTextStream& out, const Style& st)
{
    const QString rgb =
        QStringLiteral("rgb(%1,%2,%3)").arg(int(st.color.r)).arg(int(st.color.g)).arg(int(st.color.b));
    out << "\" style=\"fill:" << rgb << ";fill-opacity:" << num(unit(st.fill)) << ";stroke:" << rgb
        << ";stroke-opacity:" << num(unit(st.stroke))
        << ";stroke-width:" << num(std::isfinite(st.width) ? std::max(st.width, 0.0f) : 0.5f) << "\"/>\n";
}

void SvgWriter::WriteCircles(QTextStream& out, const Sampling& s)
{
    if (s.lastRow < 0 || s.q < -3)
        return;
    for (int i = 0; i <= s.lastRow; ++i)
        for (int j = 0; j <= s.q + 3; ++j) {
            const SvgMeshPoint& p = s.P(i, j);
            out << "<circle cx=\"" << num(double(p.x) - mBoxX0) << "\" cy=\"" << num(double(p.y) - mBoxY0)
                << "\" r=\"0.500\" style=\"fill:rgb(" << i << "," << j << ",0);stroke:rgb(" << i << "," << j
                << ",0)\" />\n";
        }
}

void SvgWriter::WriteQuads(QTextStream& out, const Sampling& s)
{
    if (s.q < -1 || s.lastRow <= 0)
        return;
    for (int j = 1; j <= s.q + 2; ++j)
        for (int i = 0; i <= s.lastRow - 1; ++i) {
            const SvgMeshPoint &a = s.P(i, j), &b = s.P(i + 1, j), &c = s.P(i + 1, j + 1), &d = s.P(i, j + 1);
            out << "<polygon points=\"" << pt(a, mBoxX0, mBoxY0) << ' ' << pt(b, mBoxX0, mBoxY0) << ' '
                << pt(c, mBoxX0, mBoxY0) << ' ' << pt(d, mBoxX0, mBoxY0) << ' ';
            WriteStyle(out, FilledStyle(s, a, b, c, d, a));
        }
}

// Draws each row as curves between sample columns 1 and q + 2, with the outer columns as
// neighbours. Opacity is the strength itself; neither the table nor a constant opacity is used
// here.
void SvgWriter::WriteCurves(QTextStream& out, const Sampling& s, int increment)
{
    const int end = s.q + 4;
    if (end <= 2 || s.lastRow < 0)
        return;
    // An increment of 0 would repeat one row forever.
    increment = std::max(increment, 1);
    for (int i = 0; i <= s.lastRow; i += increment) {
        ColorA<unsigned char> colour = s.P(i, 0).color;
        float strength = s.P(i, 0).strength;
        int j = 3;
        for (;;) {
            out << "<path d=\"M" << pt(s.P(i, j - 2), mBoxX0, mBoxY0);
            while (j < end) {
                out << segment(s.P(i, j - 3), s.P(i, j - 2), s.P(i, j - 1), s.P(i, j), mBoxX0, mBoxY0);
                // The path ends after the first segment that starts in another colour, and that
                // segment still has the old one. The next path starts at column j - 1, where this
                // one stopped, and takes its colour and strength from column j.
                if (!same_colour(s.P(i, j - 2).color, colour))
                    break;
                ++j;
                if (j - 3 == s.q + 1)
                    break;
            }
            const QString rgb =
                QStringLiteral("rgb(%1,%2,%3)").arg(int(colour.r)).arg(int(colour.g)).arg(int(colour.b));
            out << "\" style=\"stroke:" << rgb << ";stroke-opacity:" << num(unit(strength))
                << ";fill:none\"/>\n";
            if (j >= end)
                break;
            colour = s.P(i, j).color;
            strength = s.P(i, j).strength;
            ++j;
            if (j >= end)
                break;
        }
    }
}

void SvgWriter::WriteCurvedCells(QTextStream& out, const Sampling& s)
{
    // With lastRow = 5 the cells lie between rows 1-2, 2-3 and 3-4; rows 0 and 5 serve as
    // neighbours.
    if (s.q < -2 || s.lastRow < 3)
        return;
    // Rows up to the last but two: the farthest neighbour a cell takes is two rows below it.
    for (int j = 1; j <= s.q + 3; ++j)
        for (int i = 1; i + 2 <= s.lastRow; ++i)
            WriteCurvedCell(out, s, i, j);
}

// Goes round the cell: curved down column j - 1, straight across, curved back up column j,
// straight to the start. The way up passes its neighbours in reverse order.
void SvgWriter::WriteCurvedCell(QTextStream& out, const Sampling& s, int i, int j)
{
    const SvgMeshPoint &a = s.P(i, j - 1), &b = s.P(i + 1, j - 1), &c = s.P(i + 1, j), &d = s.P(i, j);
    out << "<path d=\"M" << pt(a, mBoxX0, mBoxY0);
    out << segment(s.P(i - 1, j - 1), a, b, s.P(i + 2, j - 1), mBoxX0, mBoxY0);
    out << segment(b, b, c, c, mBoxX0, mBoxY0);
    out << segment(s.P(i + 2, j), c, d, s.P(i - 1, j), mBoxX0, mBoxY0);
    out << segment(d, d, a, a, mBoxX0, mBoxY0);
    WriteStyle(out, FilledStyle(s, a, b, c, d, s.P(i + 2, j)));
}

// The rows argument counts samples and cols counts steps, so 2 and 1 give one cell a block.
// Neighbouring blocks share their border samples. A single row has no surface and is drawn as a
// curve.
void SvgWriter::WriteSurface(QTextStream& out, const Sampling& s, int rows, int cols)
{
    const int n = s.lastRow + 1;
    if (n < 2) {
        WriteCurves(out, s, 1);
        return;
    }
    if (s.q < 0)
        return;
    // Fewer than 2 rows would make the step a - 1 zero and the row loop endless.
    const int a = std::max(rows, 2);
    const int b = std::max(cols, 1);
    for (int j0 = 1; j0 - 1 <= s.q; j0 += b) {
        const int span = std::min(b, s.q + 2 - j0);
        const int j1 = j0 + span;
        for (int i0 = 0; i0 < n; i0 += a - 1) {
            // With n = 5 and a = 3 the blocks start at rows 0, 2 and 4; the last has a single row,
            // which WriteSurfaceElement skips.
            const int r = std::min(a, n - i0);
            const int i1 = i0 + r - 1;
            Style style{s.P(i0, j0).color, 1.0f, 1.0f, 0.5f};
            if (s.mesh.mOwnOpacity >= 0.0f || mUseConstantOpacity) {
                style.fill = s.mesh.mOwnOpacity >= 0.0f ? s.mesh.mOwnOpacity : mConstantOpacity;
                style.stroke = std::pow(style.fill, 6.0f);
            } else {
                ComputeBlockOpacity(s, j0, span + 1, i0, r, &style.fill, &style.stroke);
            }
            Outline(&style);
            WriteSurfaceElement(out, s, style, j0, span + 1, i0, r, s.P(i0, j1 + 1), s.P(i1, j1 + 1),
                                s.P(i1, j0 - 1), s.P(i0, j0 - 1));
        }
    }
}

// Takes the mean of the opacities of the block's mesh cells, including those the sampling steps
// over; each counts the same whatever its area. A block without cells gets 0, as there is nothing
// to divide by.
void SvgWriter::ComputeBlockOpacity(const Sampling& s, int j0, int cols, int i0, int rows, float* fill,
                                    float* stroke) const
{
    const int R0 = s.MeshRow(i0), R1 = s.MeshRow(i0 + rows - 1);
    const int C0 = s.MeshCol(j0), C1 = s.MeshCol(j0 + cols - 1);
    if (R1 - R0 <= 0 || C1 - C0 <= 0) {
        *fill = *stroke = 0.0f;
        return;
    }
    const SvgMesh& m = s.mesh;
    auto at = [&](int r, int c) -> const SvgMeshPoint& {
        return m.At(std::max(0, std::min(r, s.rows - 1)), std::max(0, std::min(c, s.cols - 1)));
    };
    double sum = 0.0, areas = 0.0;
    for (int rr = R0 + 1; rr <= R1; ++rr)
        for (int cc = C0 + 1; cc <= C1; ++cc) {
            const SvgMeshPoint &p0 = at(rr - 1, cc - 1), &p1 = at(rr, cc - 1), &p2 = at(rr, cc),
                               &p3 = at(rr - 1, cc);
            const Coord2d<float> corners[4] = {{p0.x, p0.y}, {p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}};
            const float area = std::fabs(polygon_area(corners, 4));
            areas += area;
            sum += TableOpacity(area, p2.strength);
        }
    *fill = float(sum / (double(R1 - R0) * double(C1 - C0))) * m.mOpacityFactor;
    *stroke = std::pow(*fill, 6.0f);
    if (areas < 1.0)
        *stroke *= float(areas);
}

// Traces the border once round from the block's upper right corner and ends where it began, so no
// close command is needed. Side borders repeat their end samples as neighbours, while upper and
// lower ones take e1 to e4 from the columns outside; a shared border thus gets the same curve from
// both blocks.
void SvgWriter::WriteSurfaceElement(QTextStream& out, const Sampling& s, const Style& style, int j0, int cols,
                                    int i0, int rows, const SvgMeshPoint& e1, const SvgMeshPoint& e2,
                                    const SvgMeshPoint& e3, const SvgMeshPoint& e4)
{
    if (rows < 2 || cols < 2)
        return;
    const int j1 = j0 + cols - 1, i1 = i0 + rows - 1;
    const int x0 = mBoxX0, y0 = mBoxY0;
    out << "<path d=\"M" << pt(s.P(i0, j1), x0, y0);
    // Right border, down.
    for (int i = i0; i < i1; ++i)
        out << segment(i > i0 ? s.P(i - 1, j1) : s.P(i, j1), s.P(i, j1), s.P(i + 1, j1),
                       i + 1 < i1 ? s.P(i + 2, j1) : s.P(i + 1, j1), x0, y0);
    // Bottom border, right to left.
    for (int c = j1; c > j0; --c)
        out << segment(c < j1 ? s.P(i1, c + 1) : e2, s.P(i1, c), s.P(i1, c - 1),
                       c - 1 > j0 ? s.P(i1, c - 2) : e3, x0, y0);
    // Left border, up.
    for (int i = i1; i > i0; --i)
        out << segment(i < i1 ? s.P(i + 1, j0) : s.P(i, j0), s.P(i, j0), s.P(i - 1, j0),
                       i - 1 > i0 ? s.P(i - 2, j0) : s.P(i - 1, j0), x0, y0);
    // Top border, left to right.
    for (int c = j0; c < j1; ++c)
        out << segment(c > j0 ? s.P(i0, c - 1) : e4, s.P(i0, c), s.P(i0, c + 1),
                       c + 1 < j1 ? s.P(i0, c + 2) : e1, x0, y0);
    WriteStyle(out, style);
}
