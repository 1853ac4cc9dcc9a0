/*
 * Converts single values between a document and the attribute texts of its description, in both
 * directions. The readers never fail: text that does not parse gives the caller's default, or
 * opaque black for a colour. The functions keep no state and can be called in any order.
 */
#include "files/archive_text.h"

#include "files/xml_entities.h"

#include <QColor>
#include <QTextStream>

#include <cmath>

namespace archive_text {

QString escape_attribute(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    // One pass over the source characters, so an ampersand written by a replacement is not escaped
    // again: "<" becomes "&lt;", not "&amp;lt;".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '\t':
            out += QLatin1String("&#9;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString escape_name(const QString& text)
{
    // The inner level leaves tab and line feed as they are; the outer one protects them.
    return escape_attribute(xml_encode_entities(text));
}

bool to_bool(const QString& text, bool default_value)
{
    const QString t = text.toLower();
    if (t == QLatin1String("1") || t == QLatin1String("t") || t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("f") || t == QLatin1String("false"))
        return false;
    return default_value;
}

int to_int(const QString& text, int default_value)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : default_value;
}

// Reads the C locale whatever the system's is, so "1.5" is read and "1,5" gives the default.
float to_float(const QString& text, float default_value)
{
    bool ok = false;
    const float v = text.toFloat(&ok);
    return ok ? v : default_value;
}

// Digits past the sixth are lost: 0.1234567 is written as 0.123457.
QString from_float(float value)
{
    QString out;
    QTextStream stream(&out);
    stream << value;
    stream.flush();
    return out;
}

// Alpha comes first: red 255, green 128, blue 0, alpha 64 give "#40ff8000".
QString from_color(ColorA<unsigned char> color)
{
    return QColor(color.r, color.g, color.b, color.a).name(QColor::HexArgb);
}

ColorA<unsigned char> to_color(const QString& text)
{
    QColor c;
    c.setNamedColor(text);
    if (!c.isValid())
        c = QColor(0, 0, 0, 255);
    ColorA<unsigned char> out;
    out.r = static_cast<unsigned char>(c.red());
    out.g = static_cast<unsigned char>(c.green());
    out.b = static_cast<unsigned char>(c.blue());
    out.a = static_cast<unsigned char>(c.alpha());
    return out;
}

int dots_per_metre(float dpi)
{
    const double dpm = std::round(double(dpi) * 39.37007874015748);
    // Written as a negated comparison so that NaN also lands here. The fallback is 72 dpi: 72 *
    // 39.37 = 2834.6, rounded to 2835.
    if (!(dpm > 0.0) || dpm > 2147483647.0)
        return 2835;
    return int(dpm);
}

float dpi_from_dots_per_metre(int dots_per_metre)
{
    if (dots_per_metre <= 0)
        return 72.0f;
    const double dpi = double(dots_per_metre) * 0.0254;
    // 300 dpi is stored as 11811 dots, which come back as 299.9994 and snap to 300.
    const double whole = std::round(dpi);
    // Half a dot per metre is 0.0127 dpi.
    if (std::fabs(dpi - whole) <= 0.0127)
        return float(whole);
    return float(dpi);
}

} // namespace archive_text
