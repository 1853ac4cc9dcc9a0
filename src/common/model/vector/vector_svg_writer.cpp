/*
 * Turns layers of editor strokes into SVG text. WriteFile opens a save file and hands it to Write,
 * which streams the header, then one group per visible layer and one path per stroke that has a
 * usable outline. StrokeRenderer supplies each outline as polygons, which are joined into a single
 * path string. The helpers at the top format numbers, colours, opacities and names so that odd
 * input still gives well-formed attributes.
 */
#include "model/vector/vector_svg_writer.h"

#include "model/vector/stroke_renderer.h"

#include <QObject>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to three decimals and drops what is not needed: 0.5 gives "0.500" and then "0.5", 12
// gives "12". The test for a point keeps the zeros of whole numbers such as 100.
QString svg_number(double v)
{
    if (!std::isfinite(v))
        v = 0.0;
    QString text = QString::number(v, 'f', 3);
    // Trailing zeros carry nothing.
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    // A small negative such as -0.0004 rounds to "-0.000" and is trimmed to "-0", so the sign is
    // dropped here.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Two hex digits per channel, padded with zero: 5, 160, 255 becomes #05a0ff. Alpha is left out,
// since opacity has its own attribute.
QString svg_colour(const ColorA<unsigned char>& c)
{
    return QStringLiteral("#%1%2%3")
        .arg(int(c.r), 2, 16, QLatin1Char('0'))
        .arg(int(c.g), 2, 16, QLatin1Char('0'))
        .arg(int(c.b), 2, 16, QLatin1Char('0'));
}

// Clamps to 0..1; NaN or infinity counts as fully opaque.
float svg_unit(float v)
{
    return std::isfinite(v) ? std::max(0.0f, std::min(v, 1.0f)) : 1.0f;
}

QString svg_text(const QString& text)
{
    // Comments may hold no "--"; names become element text.
    return text.toHtmlEscaped();
}

} // namespace

bool VectorSvgWriter::Write(QIODevice* device, int width, int height, const std::vector<Layer>& layers,
                            const Options& options, QString* error)
{
    QTextStream out(device);
    out.setCodec("UTF-8");
    // A width or height of zero or less becomes 1, because SVG draws nothing for a zero-sized
    // area.
    const int w = std::max(width, 1), h = std::max(height, 1);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    out << "<!-- Created with Tavrine -->\n";
    out << "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
           "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:svg=\"http://www.w3.org/2000/svg\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" version=\"1.1\" width=\""
        << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w << " " << h << "\">\n";
    out << "  <desc>Tavrine vector strokes</desc>\n";
    int layerNumber = 0;
    for (const Layer& layer : layers) {
        // Counted before the visibility test, so ids follow the position in the list: with the
        // first layer hidden, the second is still "layer2".
        ++layerNumber;
        if (!layer.visible)
            continue;
        out << "  <g id=\"layer" << layerNumber << "\" opacity=\"" << svg_number(svg_unit(layer.opacity))
            << "\">\n";
        out << "    <title>" << svg_text(layer.name) << "</title>\n";
        for (const EditorPath& stroke : layer.strokes) {
            const auto outline = StrokeRenderer::BuildOutline(stroke);
            QString d;
            for (const auto& poly : outline) {
                // Every polygon turned the same way: under the non-zero rule their overlaps add up.
                double area = 0.0;
                // Shoelace sum, twice the signed area. (0,0) (1,0) (0,1) gives 1 and keeps its
                // order; the same triangle listed the other way gives -1 and is written from its
                // last point backwards.
                for (std::size_t i = 0; i < poly.size(); ++i) {
                    const auto& a = poly[i];
                    const auto& b = poly[(i + 1) % poly.size()];
                    area += double(a.x) * b.y - double(b.x) * a.y;
                }
                bool finite = poly.size() >= 3;
                // One bad coordinate drops the whole polygon, while the stroke's other polygons
                // are still written.
                for (const auto& p : poly)
                    finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
                if (!finite)
                    continue;
                for (std::size_t k = 0; k < poly.size(); ++k) {
                    const auto& p = area >= 0.0 ? poly[k] : poly[poly.size() - 1 - k];
                    d += (k == 0 ? QStringLiteral("M") : QStringLiteral("L")) + svg_number(p.x) +
                         QLatin1Char(' ') + svg_number(p.y);
                }
                d += QLatin1Char('Z');
            }
            if (d.isEmpty())
                continue;
            const EditorPathPaintParams& paint = stroke.GetPaintParams();
            const float opacity =
                options.constantOpacity ? svg_unit(options.opacity) : svg_unit(paint.opacity);
            out << "    <path fill=\"" << svg_colour(paint.colour) << "\" fill-opacity=\""
                << svg_number(opacity) << "\" fill-rule=\"nonzero\"";
            // The outline takes the fill's colour; a width that is zero, negative or not finite
            // gives no outline.
            if (options.outline && options.outlineWidth > 0.0f && std::isfinite(options.outlineWidth))
                out << " stroke=\"" << svg_colour(paint.colour) << "\" stroke-width=\""
                    << svg_number(options.outlineWidth) << "\" stroke-opacity=\""
                    << svg_number(svg_unit(options.outlineOpacity)) << "\" stroke-linejoin=\"round\"";
            else
                out << " stroke=\"none\"";
            out << " d=\"" << d << "\"/>\n";
        }
        out << "  </g>\n";
    }
    out << "</svg>\n";
    // The stream buffers its text, so a device failure may show only after this flush; the status
    // is read afterwards.
    out.flush();
    if (out.status() != QTextStream::Ok) {
        if (error)
            *error = QObject::tr("The SVG file could not be written: %1").arg(device->errorString());
        return false;
    }
    return true;
}

bool VectorSvgWriter::WriteFile(const QString& path, int width, int height, const std::vector<Layer>& layers,
                                const Options& options, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QObject::tr("The SVG file could not be created: %1").arg(file.errorString());
        return false;
    }
    // Returning before commit leaves an existing target untouched, as QSaveFile then discards its
    // temporary file.
    if (!Write(&file, width, height, layers, options, error))
        return false;
    if (!file.commit()) {
        if (error)
            *error = QObject::tr("The SVG file could not be written: %1").arg(file.errorString());
        return false;
    }
    return true;
}
