/*
 * Turns a CoronaArtwork into a zip archive and back: an XML description in artwork.xml, one PNG
 * for each layer that has a picture, and an optional canvas.png preview. Write builds the XML
 * through DescriptionText and then adds the pictures, while Read parses the description first,
 * because the layer count and canvas size it yields are needed to load the pictures. The fields of
 * a corona layer go through write_fields and read_corona_content, which must stay in step, as they
 * share the name tables and element layout. WriteFieldsElements and ReadFieldsElements offer the
 * same pair to callers that embed the elements elsewhere. Unusable content ends in a
 * std::runtime_error carrying a translated message, while many missing or out-of-range values are
 * replaced by defaults or clamped.
 */
#include "files/file_format_corona.h"

#include "core/application_info.h"
#include "core/user_messages.h"
#include "files/archive_layers.h"
#include "files/archive_text.h"
#include "files/archive_zip.h"
#include "files/xml_entities.h"
#include "files/zip_entries.h"
#include "model/image/color_mix_mode_names.h"
#include "model/image/image.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QDomDocument>
#include <QImageReader>
#include <QObject>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Being [[noreturn]], it lets callers go on after a failed check without an else branch or a dummy
// return value.
[[noreturn]] void corona_fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// A value's position in its table is the int kept in memory, while the file holds the name.
// Reordering a table would therefore change which name a stored int is written as, and the first
// entry doubles as the fallback in both directions.
const char* const kTintDirections[] = {"UP", "DOWN", "LEFT", "RIGHT"};
const char* const kVariationTypes[] = {"RANDOM", "UNIFORM"};
const char* const kWaveTypes[] = {"NONE", "CIRCLE1", "SQUARE", "VERTICAL", "HORIZONTAL"};
const char* const kTargetColors[] = {"NONE", "BLACK", "WHITE"};

// An int outside the table is written as the first name, so a bad value in memory still gives a
// readable file. For the wave types, 2 gives SQUARE, while 7 and -1 both give NONE.
template <std::size_t N> const char* enum_name(const char* const (&names)[N], int value)
{
    return (value >= 0 && value < int(N)) ? names[value] : names[0];
}

// Names are matched exactly; any other text is the first value, as the format has always read them.
template <std::size_t N> int enum_value(const char* const (&names)[N], const QString& text)
{
    for (int i = 0; i < int(N); ++i)
        if (text == QLatin1String(names[i]))
            return i;
    return 0;
}

// The field parameters by id, with the number of values each key of theirs holds.
struct FieldParamName {
    // The key of this parameter in the keyframes map of a field.
    int id;
    const char* name;
    std::size_t arity;
};
// The table order is also the order in which the param elements are written. Reading goes by name,
// so there the order does not matter.
const FieldParamName kFieldParams[] = {
    {63, "POS", 2}, {64, "MASS", 1}, {65, "DIST_Z", 1}, {66, "DIST_LENGTH", 1}};

// Returns null for an unknown name, which the reader turns into a refusal of the file. The match
// is exact, including case.
const FieldParamName* field_param_by_name(const QString& name)
{
    for (const FieldParamName& p : kFieldParams)
        if (name == QLatin1String(p.name))
            return &p;
    return nullptr;
}

QString layer_name_text(const QString& name)
{
    return archive_text::escape_name(name);
}

QString f2s(float v)
{
    return archive_text::from_float(v);
}

// The five XML special characters as entities, in one pass.
QString xml_text(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Going character by character keeps the ampersand of a fresh entity from being escaped again:
    // '<' becomes &lt; and never &amp;lt;, which successive replacements could produce if '&' were
    // not handled first.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            // The values are written between single quotes, so an unescaped apostrophe would end
            // the attribute early.
            out += QLatin1String("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Dots per metre of a picture at the canvas resolution (dots per inch), the fraction cut off as the
// format has always written it: 72 dots per inch give 2834.
int dots_per_metre(float dpi)
{
    // Written as a negated condition so that NaN fails it too. The upper bound keeps the result
    // within int: just under 1.0e6 dots per inch gives about 39 million dots per metre. A
    // resolution of 0, which Read uses for "unknown", is written as 72.
    if (!(std::isfinite(dpi) && dpi > 0.0f && dpi < 1.0e6f))
        dpi = 72.0f;
    return int(float(double(dpi) * 39.37007874015748));
}

// Reads the attributes of one element, each a clear refusal when present but unusable.
class AttributeReader {
public:
    // The text in where opens the refusal messages, so it should name the element as a user would
    // know it, such as "Layer 2".
    AttributeReader(const QDomElement& e, QString where) : mE(e), mWhere(std::move(where)) {}

    // A missing attribute gives the missing value as it is, without clamping. A present one must
    // parse to a finite number, or the file is refused, and is then clamped: an opacity of '1.5'
    // with the range 0 to 1 reads as 1.
    float Float(const char* name, float missing, float low, float high) const
    {
        const QString text = mE.attribute(QLatin1String(name));
        if (!mE.hasAttribute(QLatin1String(name)))
            return missing;
        bool ok = false;
        const float v = text.trimmed().toFloat(&ok);
        if (!ok || !std::isfinite(v))
            Refuse(name, text);
        return std::max(low, std::min(v, high));
    }
    // A value that must lie within its bounds (positions, lengths): beyond them the file is refused.
    float BoundedFloat(const char* name, float missing, float bound) const
    {
        // The full float range is passed so that nothing is clamped before the check below. With
        // the bound itself as range, a value too large would be pulled inside and accepted.
        const float v =
            Float(name, missing, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
        if (std::fabs(v) > bound)
            Refuse(name, mE.attribute(QLatin1String(name)));
        return v;
    }
    // By default a number out of range is clamped, while strict refuses it. Use strict where a
    // silently changed value would contradict the rest of the file, as with the canvas size or the
    // field count. Text that is no whole number, such as '3.5', is refused either way.
    int Int(const char* name, int missing, int low, int high, bool strict = false) const
    {
        const QString text = mE.attribute(QLatin1String(name));
        if (!mE.hasAttribute(QLatin1String(name)))
            return missing;
        bool ok = false;
        // Parsed as 64 bits so that a number beyond int can still be clamped: a seed of
        // '3000000000' reads as 2147483647 instead of failing.
        const qlonglong v = text.trimmed().toLongLong(&ok, 10);
        if (!ok || (strict && (v < low || v > high)))
            Refuse(name, text);
        return int(std::max<qlonglong>(low, std::min<qlonglong>(v, high)));
    }
    bool Flag(const char* name) const
    {
        // Any whole number other than 0 counts as set, so '2' and '-1' are true. The text 'true'
        // is refused here, as it is not a number.
        return Int(name, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()) != 0;
    }
    [[noreturn]] void Refuse(const char* name, const QString& text) const
    {
        // The quoted text is cut to 40 characters so that an overlong attribute can not swamp the
        // message shown.
        corona_fail(
            QObject::tr("%1 has an unusable %2: '%3'.").arg(mWhere, QLatin1String(name), text.left(40)));
    }

private:
    // A QDomElement is a handle to a node shared with its document, so holding one here copies no
    // XML.
    QDomElement mE;
    QString mWhere;
};

// Empty or unrecognised text gives the fallback, so a bad colour never refuses a file. The result
// may carry alpha, since Qt also accepts names with an alpha part; callers that need an opaque
// colour must set it themselves.
QColor color_or(const QString& text, const QColor& fallback)
{
    QColor c;
    c.setNamedColor(text);
    return c.isValid() ? c : fallback;
}

// The tiling flag is not written here, because it is an attribute of the enclosing layer element.
// Whatever is added here needs its counterpart in read_corona_content.
void write_fields(QTextStream& out, const CoronaArtworkFields& f, bool exact)
{
    // Nine significant digits read back to the same float.
    const auto f2s = [exact](float v) { return exact ? QString::asprintf("%.9g", double(v)) : ::f2s(v); };
    out << "\t\t\t<fields count='" << f.count << "' opacity='" << f2s(f.opacity) << "' target_iterations='"
        << f.targetIterations << "' do_tint='" << (f.doTint ? 1 : 0) << "' do_glow='" << (f.doGlow ? 1 : 0)
        << "' tint_strength='" << f2s(f.tintStrength) << "' tint_color='" << f.tintColor.name()
        << "' tint_direction='" << enum_name(kTintDirections, f.tintDirection) << "' glow_strength='"
        << f2s(f.glowStrength) << "' glow_radius='" << f2s(f.glowRadius) << "' seed='" << f.seed
        << "' grad_coeff1='" << f2s(f.gradCoeff1) << "' grad_coeff2='" << f2s(f.gradCoeff2)
        << "' grad_norm_max='" << f2s(f.gradNormMax) << "' variations_type='"
        << enum_name(kVariationTypes, f.variationsType) << "' variations_number='" << f.variationsNumber
        << "' variations_scale='" << f2s(f.variationsScale) << "' wave_type='"
        << enum_name(kWaveTypes, f.waveType) << "' wave_length='" << f2s(f.waveLength) << "' wave_amplitude='"
        << f2s(f.waveAmplitude) << "'>\n";
    // All entries of f.fields are written, not just the first f.count, so fields beyond the active
    // ones keep their values across saving and loading.
    for (const CoronaArtworkField& field : f.fields) {
        out << "\t\t\t\t<field x='" << f2s(field.x) << "' y='" << f2s(field.y) << "' mass='"
            << f2s(field.mass) << "' dist_z='" << f2s(field.distZ) << "' dist_leng='" << f2s(field.distLength)
            << "'>\n";
        // 63 is the id of POS. The position keys decide whether the keyframes block is written at
        // all: without them, no keys of the other parameters are written either.
        auto pos = field.keyframes.find(63);
        if (pos != field.keyframes.end() && !pos->second.empty()) {
            out << "\t\t\t\t\t<keyframes>\n";
            for (const FieldParamName& p : kFieldParams) {
                // A parameter without keys still gets an empty param element. The reader accepts
                // it and stores nothing for it.
                out << "\t\t\t\t\t\t<param id='" << p.name << "'>\n";
                auto keys = field.keyframes.find(p.id);
                if (keys != field.keyframes.end())
                    for (const CurveKeyframe& k : keys->second) {
                        out << "\t\t\t\t\t\t\t<keyframe id='" << k.frame << "'>\n\t\t\t\t\t\t\t\t<values>\n";
                        // The values stand in the order of the vector, and the reader counts them:
                        // two for POS, one for the other parameters.
                        for (float v : k.values)
                            out << "\t\t\t\t\t\t\t\t\t<val>" << f2s(v) << "</val>\n";
                        out << "\t\t\t\t\t\t\t\t</values>\n\t\t\t\t\t\t\t</keyframe>\n";
                    }
                out << "\t\t\t\t\t\t</param>\n";
            }
            out << "\t\t\t\t\t</keyframes>\n";
        }
        out << "\t\t\t\t</field>\n";
    }
    out << "\t\t\t</fields>\n";
    const CoronaFieldsPaintParams& paint = f.paint;
    // The type attribute tells the reader which of the following elements it must find: the
    // gradient element for "gradient", the color element otherwise.
    out << "\t\t\t<paint_params>\n\t\t\t\t<palette type='" << (paint.UsesGradient() ? "gradient" : "color")
        << "' target_color='" << enum_name(kTargetColors, paint.GetTargetColor()) << "'>\n";
    const Gradient& g = paint.GetGradient();
    // The timing pair is written too, so that it reads back as it was.
    out << "\t\t\t\t\t<gradient usetime='" << (g.mUseTime ? 1 : 0) << "' timeval='" << f2s(g.mTimeValue)
        << "'>\n";
    // Stops carry no index in the file, so the reader numbers them by order. Disabled stops must
    // be written as well, or the later ones would move up.
    for (int i = 0; i < Gradient::kStopCount; ++i)
        out << "\t\t\t\t\t\t<color active='" << (g.IsStopEnabled(i) ? 1 : 0) << "' val='"
            << g.GetStopColor(i).name() << "'/>\n";
    out << "\t\t\t\t\t</gradient>\n";
    // A single-colour palette also names its colour, without which a reader cannot rebuild it.
    if (!paint.UsesGradient()) {
        // An invalid single colour is replaced by that of gradient stop 4, so a valid colour name
        // is written for the reader, which requires this element.
        const QColor single = paint.GetSingleColor().isValid() ? paint.GetSingleColor() : g.GetStopColor(4);
        out << "\t\t\t\t\t<color val='" << single.name() << "'/>\n";
    }
    out << "\t\t\t\t</palette>\n\t\t\t</paint_params>\n";
}

QDomElement required_child(const QDomElement& parent, const char* tag, const QString& where)
{
    const QDomElement e = parent.firstChildElement(QLatin1String(tag));
    if (e.isNull())
        corona_fail(QObject::tr("%1 lacks its <%2> element.").arg(where, QLatin1String(tag)));
    return e;
}

// Returns the keys of one parameter sorted by frame, or an empty vector when the element has no
// children. One unusable key refuses the whole file; none is skipped. The children are taken by
// position, whatever their tags.
std::vector<CurveKeyframe> read_keys(const QDomElement& param, const FieldParamName& p, const QString& where)
{
    // The map serves both to find a repeated frame and to sort: keys stored at frames 30 and 10
    // come out as 10 and 30.
    std::map<int, CurveKeyframe> keys;
    int n = 0;
    for (QDomElement k = param.firstChildElement(); !k.isNull(); k = k.nextSiblingElement()) {
        if (++n > FileFormatCorona::kMaxKeyframes)
            corona_fail(QObject::tr("%1 holds more than %2 keyframes.")
                            .arg(where)
                            .arg(FileFormatCorona::kMaxKeyframes));
        bool ok = false;
        const int frame = k.attribute(QStringLiteral("id")).toInt(&ok, 10);
        if (!ok || frame < -FileFormatCorona::kMaxFrame || frame > FileFormatCorona::kMaxFrame)
            corona_fail(QObject::tr("%1 has a keyframe at an unusable frame '%2'.")
                            .arg(where, k.attribute(QStringLiteral("id")).left(20)));
        if (keys.count(frame))
            corona_fail(QObject::tr("%1 has two keyframes at frame %2.").arg(where).arg(frame));
        const QDomElement values = required_child(k, "values", where);
        std::vector<float> v;
        for (QDomElement e = values.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            // Checked before the value is parsed and added, so the vector never grows beyond the
            // arity, however many elements the file holds.
            if (v.size() >= p.arity)
                corona_fail(
                    QObject::tr("%1 has a keyframe with more than %2 values.").arg(where).arg(p.arity));
            const float x = e.text().trimmed().toFloat(&ok);
            // Positions and the other parameters have different limits, the same ones the plain
            // attributes of a field are held to.
            const float bound = p.id == 63 ? FileFormatCorona::kMaxPosition : FileFormatCorona::kMaxLength;
            if (!ok || !std::isfinite(x) || std::fabs(x) > bound)
                corona_fail(
                    QObject::tr("%1 has an unusable keyframe value '%2'.").arg(where, e.text().left(40)));
            v.push_back(x);
        }
        // Too many values were refused above, so this catches too few, such as a POS key with only
        // an x.
        if (v.size() != p.arity)
            corona_fail(QObject::tr("%1 has a keyframe with %2 values instead of %3.")
                            .arg(where)
                            .arg(v.size())
                            .arg(p.arity));
        keys.emplace(frame, CurveKeyframe(frame, v));
    }
    std::vector<CurveKeyframe> out;
    for (auto& k : keys)
        out.push_back(std::move(k.second));
    return out;
}

// Fills f step by step and throws at the first unusable part, so f may be half filled after an
// exception and must then be dropped. The layer argument is the parent of the fields and
// paint_params elements and also holds the tiling attribute.
void read_corona_content(const QDomElement& layer, CoronaArtworkFields& f, const QString& where)
{
    f.tiling = archive_text::to_bool(layer.attribute(QStringLiteral("tiling")), false);
    const QDomElement fields = required_child(layer, "fields", where);
    const AttributeReader a(fields, where);
    // Strict, because a clamped count would no longer say what the file claims, and the comparison
    // with the fields found further down relies on it.
    f.count = a.Int("count", 0, 0, FileFormatCorona::kFieldCount, true);
    f.opacity = a.Float("opacity", 0.0f, 0.0f, 1.0f);
    f.targetIterations = a.Int("target_iterations", 1, 1, 999999);
    f.doTint = a.Flag("do_tint");
    f.doGlow = a.Flag("do_glow");
    f.tintStrength = a.Float("tint_strength", 0.0f, 0.0f, 1.0f);
    f.glowStrength = a.Float("glow_strength", 0.0f, 0.0f, 1.0f);
    f.glowRadius = a.Float("glow_radius", 1.0f, 1.0f, 50.0f);
    f.tintDirection = enum_value(kTintDirections, fields.attribute(QStringLiteral("tint_direction")));
    f.tintColor =
        color_or(fields.attribute(QStringLiteral("tint_color"), QStringLiteral("#000000")), QColor(0, 0, 0));
    // The writer stores this colour as red, green and blue only, so an alpha given in the file is
    // dropped here and the colour is always opaque.
    f.tintColor.setAlpha(255);
    f.seed = a.Int("seed", 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    f.gradCoeff1 = a.Float("grad_coeff1", 0.0f, -8.0f, 8.0f);
    f.gradCoeff2 = a.Float("grad_coeff2", 0.0f, -7.0f, 9.0f);
    f.gradNormMax = a.Float("grad_norm_max", 0.0f, 0.0f, 1.0f);
    f.variationsType = enum_value(kVariationTypes, fields.attribute(QStringLiteral("variations_type")));
    f.variationsNumber = a.Int("variations_number", 50, 1, 50);
    f.variationsScale = a.Float("variations_scale", 1.0f, 0.1f, 10.0f);
    f.waveType = enum_value(kWaveTypes, fields.attribute(QStringLiteral("wave_type")));
    f.waveLength = a.Float("wave_length", 0.05f, 0.0f, 0.2f);
    f.waveAmplitude = a.Float("wave_amplitude", 0.2f, 0.0f, 0.2f);

    // After the loop, index is the number of field elements found, which is compared with the
    // active count below.
    int index = 0;
    for (QDomElement e = fields.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++index) {
        if (index >= FileFormatCorona::kFieldCount)
            corona_fail(
                QObject::tr("%1 holds more than %2 fields.").arg(where).arg(FileFormatCorona::kFieldCount));
        // Messages count fields from 1, while the array counts from 0.
        const QString fw = QObject::tr("Field %1 of %2").arg(index + 1).arg(where);
        const AttributeReader r(e, fw);
        CoronaArtworkField& field = f.fields[std::size_t(index)];
        field.x = r.BoundedFloat("x", 0.0f, FileFormatCorona::kMaxPosition);
        field.y = r.BoundedFloat("y", 0.0f, FileFormatCorona::kMaxPosition);
        field.mass = r.BoundedFloat("mass", 0.0f, FileFormatCorona::kMaxLength);
        field.distZ = r.BoundedFloat("dist_z", 0.0f, FileFormatCorona::kMaxLength);
        // The bound is checked first, so a negative length within it is raised to 0, while one
        // beyond it still refuses the file.
        field.distLength = std::max(0.0f, r.BoundedFloat("dist_leng", 0.0f, FileFormatCorona::kMaxLength));
        const QDomElement keyframes = e.firstChildElement(QStringLiteral("keyframes"));
        // Without a keyframes element this is a null element, whose first child is null too, so
        // the loop does not run and the field stays unanimated.
        for (QDomElement param = keyframes.firstChildElement(); !param.isNull();
             param = param.nextSiblingElement()) {
            const QString id = param.attribute(QStringLiteral("id"));
            const FieldParamName* p = field_param_by_name(id);
            if (!p)
                corona_fail(QObject::tr("%1 animates an unknown parameter '%2'.").arg(fw, id.left(40)));
            // Overwriting the first set would lose keys without notice. An empty param is not
            // stored, so it does not count as a first appearance.
            if (field.keyframes.count(p->id))
                corona_fail(QObject::tr("%1 animates %2 twice.").arg(fw, QLatin1String(p->name)));
            std::vector<CurveKeyframe> keys = read_keys(param, *p, fw);
            // Empty lists are left out, so an id present in the map has at least one key when it
            // comes from a file.
            if (!keys.empty())
                field.keyframes[p->id] = std::move(keys);
        }
    }
    // More fields than the count are accepted and kept, as the extra ones are inactive. Fewer are
    // refused: a count of 2 with one element would make a field active that the file never
    // described.
    if (index < f.count)
        corona_fail(
            QObject::tr("%1 names %2 active fields but holds %3.").arg(where).arg(f.count).arg(index));

    const QDomElement params = required_child(layer, "paint_params", where);
    const QDomElement palette = required_child(params, "palette", where);
    // Any type other than "gradient", including a missing one, is read as a single colour and then
    // requires the color element.
    const bool useGradient =
        palette.attribute(QStringLiteral("type")).compare(QLatin1String("gradient"), Qt::CaseInsensitive) ==
        0;
    const int target = enum_value(kTargetColors, palette.attribute(QStringLiteral("target_color")));
    Gradient gradient(QColor(0, 0, 0, 0));
    QColor single;
    const QDomElement g = palette.firstChildElement(QStringLiteral("gradient"));
    if (useGradient && g.isNull())
        corona_fail(QObject::tr("%1 lacks its <gradient> element.").arg(where));
    // The gradient is read for a single-colour palette as well when it is there, so it is not lost
    // while unused.
    if (!g.isNull()) {
        gradient.mUseTime = archive_text::to_bool(g.attribute(QStringLiteral("usetime")), false);
        gradient.mTimeValue = AttributeReader(g, where).Float("timeval", 0.0f, -1.0e6f, 1.0e6f);
        int stop = 0;
        for (QDomElement c = g.firstChildElement(); !c.isNull(); c = c.nextSiblingElement(), ++stop) {
            if (stop >= Gradient::kStopCount)
                corona_fail(QObject::tr("%1 has a gradient of more than %2 stops.")
                                .arg(where)
                                .arg(Gradient::kStopCount));
            // A stop with a missing or unreadable colour becomes white, and one without an active
            // attribute is disabled.
            gradient.SetStopColor(stop, color_or(c.attribute(QStringLiteral("val")), QColor(Qt::white)));
            gradient.SetStopEnabled(stop,
                                    archive_text::to_bool(c.attribute(QStringLiteral("active")), false));
        }
    }
    if (!useGradient) {
        const QDomElement c = required_child(palette, "color", where);
        single = color_or(c.attribute(QStringLiteral("val")), QColor(Qt::white));
    }
    f.paint.Init(gradient, single, useGradient, target);
}

} // namespace

// With exact, floats are written with nine significant digits instead of the archive's usual
// format. The caller has to write the enclosing element, including its tiling attribute if that is
// to survive.
void FileFormatCorona::WriteFieldsElements(QTextStream& out, const CoronaArtworkFields& fields, bool exact)
{
    write_fields(out, fields, exact);
}

// Expects the element that encloses fields and paint_params, not the fields element itself. Throws
// std::runtime_error on unusable content, with where at the head of the message, and so never
// returns a partly read result.
CoronaArtworkFields FileFormatCorona::ReadFieldsElements(const QDomElement& layer, const QString& where)
{
    CoronaArtworkFields f;
    read_corona_content(layer, f, where);
    return f;
}

QString FileFormatCorona::DescriptionText(const CoronaArtwork& art)
{
    QString text;
    QTextStream out(&text);
    const auto& info = detail::ApplicationInfo::Instance();
    const QString version = QString::number(info.GetVersionNumber());
    out << "<?xml version='1.0' encoding='UTF-8'?>\n";
    out << "<corona_artwork version='" << version << "'>\n";
    // A fully transparent background is written as empty text, which ReadDescription turns back
    // into transparent. Any other alpha is not kept: a half transparent red is written as #ff0000
    // and reads back opaque.
    const QString background = art.background.alpha() == 0 ? QString() : art.background.name();
    out << "\t<canvas width='" << art.width << "' height='" << art.height << "' units='" << art.units
        << "' sampling='" << f2s(art.sampling) << "' bg_color='" << background << "' snap_to_grid='"
        << (art.lockOnGuides ? 1 : 0) << "' grid_horizontal='" << art.guidesHorizontal << "' grid_vertical='"
        << art.guidesVertical << "'/>\n";
    out << "\t<layers active_pos='" << art.activePosition << "'>\n";
    for (std::size_t k = 0; k < art.layers.size(); ++k) {
        const CoronaArtworkLayer& l = art.layers[k];
        out << "\t\t<layer corona_version='" << version << "' type='" << (l.corona ? "CORONA" : "BITMAP")
            << "'";
        if (!l.corona) {
            // Taken from whichever of the image and its source the layer has, so the size can be
            // written without a loaded image. ReadDescription does not use these two attributes.
            const QSize size = archive_layers::layer_picture_size(l.image, l.source);
            out << " width='" << size.width() << "' height='" << size.height() << "'";
        }
        out << " opacity='" << f2s(l.opacity) << "' visibility='" << (l.visible ? 1 : 0)
            << "' blending_mode='" << QString::fromStdString(ColorMixMode::ToString(int(l.blendMode))) << "'";
        // The number is the layer's position from 0 and must match the entry name that Write gives
        // the picture. A layer without a picture still names its file here.
        if (!l.corona)
            out << " filename='layer" << k << ".png'";
        out << " name='" << layer_name_text(l.name) << "'";
        if (!l.corona) {
            out << "/>\n";
            continue;
        }
        out << " tiling='" << (l.fields.tiling ? 1 : 0) << "'>\n";
        write_fields(out, l.fields, false);
        out << "\t\t</layer>\n";
    }
    out << "\t</layers>\n";
    WriteTimelineElement(out, art.timeline);
    out << "\t<final_render";
    // Just the values are escaped, so the first part of each pair must already be a valid
    // attribute name.
    for (const auto& a : art.finalRender)
        out << " " << a.first << "='" << xml_text(a.second) << "'";
    out << "/>\n</corona_artwork>\n";
    out.flush();
    return text;
}

// The order is fixed: description, layer pictures, preview, then Commit, with each entry closed
// before the next is opened. A failure at any step throws std::runtime_error before Commit is
// reached.
void FileFormatCorona::Write(const QString& path, const CoronaArtwork& art)
{
    ArchiveSaveFile file(path);
    if (!file.Open())
        corona_fail(with_reason(QObject::tr("Can not create the file."), file.Reason()));
    if (!file.OpenEntry(QStringLiteral("artwork.xml"), -1))
        corona_fail(with_reason(QObject::tr("Can not write xml to the file."), file.Reason()));
    const QByteArray xml = DescriptionText(art).toUtf8();
    // The size compared is that of the UTF-8 bytes, not of the characters, so a short write is
    // noticed even when names hold non-ASCII letters.
    if (file.GetEntry()->write(xml) != xml.size() || !file.CloseEntry())
        corona_fail(with_reason(QObject::tr("Can not write xml to the file."), file.Reason()));
    const int dpm = dots_per_metre(art.resolution);
    QImage scratch;
    for (std::size_t k = 0; k < art.layers.size(); ++k) {
        // Such a layer gets no entry but keeps its number, so the entries may have gaps:
        // layer0.png and layer2.png. Numbering the pictures one after another would attach them to
        // the wrong layers on reading.
        if (art.layers[k].image.isNull() && !art.layers[k].source)
            continue;
        if (!file.OpenEntry(QStringLiteral("layer%1.png").arg(k), -1))
            corona_fail(with_reason(QObject::tr("Can not add new image to the file."), file.Reason()));
        QImage picture = archive_layers::layer_picture_to_write(art.layers[k].image, art.layers[k].source,
                                                                std::move(scratch));
        picture.setDotsPerMeterX(dpm);
        picture.setDotsPerMeterY(dpm);
        if (!picture.save(file.GetEntry(), "PNG"))
            corona_fail(with_reason(QObject::tr("Can not save layer image."), file.Reason()));
        // The picture just saved is handed to the next round, so that its buffer can be used again
        // instead of a new one being allocated for each layer.
        scratch = std::move(picture);
        if (!file.CloseEntry())
            corona_fail(with_reason(QObject::tr("Can not write layer images to the file."), file.Reason()));
    }
    // Lets go of the last layer's pixels before the preview is encoded, which keeps the peak
    // memory lower.
    scratch = QImage();
    if (!art.canvasImage.isNull()) {
        // The preview, for viewers that show an archive by its picture.
        QImage picture = art.canvasImage;
        picture.setDotsPerMeterX(dpm);
        picture.setDotsPerMeterY(dpm);
        if (!file.OpenEntry(QStringLiteral("canvas.png"), -1))
            corona_fail(with_reason(QObject::tr("Can not add new image to the file."), file.Reason()));
        if (!picture.save(file.GetEntry(), "PNG"))
            corona_fail(with_reason(QObject::tr("Can not save canvas image."), file.Reason()));
        if (!file.CloseEntry())
            corona_fail(with_reason(QObject::tr("Can not write layer images to the file."), file.Reason()));
    }
    if (!file.Commit(QStringLiteral("Created in ") +
                     detail::ApplicationInfo::Instance().GetApplicationName()))
        corona_fail(with_reason(QObject::tr("Can not close the file."), file.Reason()));
}

void FileFormatCorona::WriteTimelineElement(QTextStream& out, const CoronaArtworkTimeline& t)
{
    out << "\t<timeline currentFrame='" << t.currentFrame << "' totalMin='" << t.totalMin << "' totalMax='"
        << t.totalMax << "' min='" << t.min << "' max='" << t.max << "' tight='" << f2s(t.tight) << "'/>\n";
}

// Returns false and leaves t untouched when there is no timeline element. Otherwise all of its
// values are set and nothing is refused, so a damaged timeline does not keep the artwork from
// opening.
bool FileFormatCorona::ReadTimelineElement(const QDomElement& root, CoronaArtworkTimeline* t)
{
    const QDomElement timeline = root.firstChildElement(QStringLiteral("timeline"));
    if (timeline.isNull())
        return false;
    // Texts that are no numbers read as 0; missing ones as a new store's values.
    auto number = [&timeline](const char* name, const char* missing) {
        const QString text = timeline.hasAttribute(QLatin1String(name))
                                 ? timeline.attribute(QLatin1String(name))
                                 : QLatin1String(missing);
        bool ok = false;
        const int v = text.toInt(&ok);
        // Readable numbers are clamped to the frame limits on both sides, the same limits the
        // keyframes are held to.
        return ok ? std::clamp(v, -kMaxFrame, kMaxFrame) : 0;
    };
    t->totalMin = number("totalMin", "1");
    t->totalMax = number("totalMax", "200");
    t->min = number("min", "1");
    t->max = number("max", "100");
    // A missing current frame falls back to the start of the range, so min has to be read before
    // this.
    t->currentFrame =
        timeline.hasAttribute(QStringLiteral("currentFrame")) ? number("currentFrame", "1") : t->min;
    bool ok = false;
    const float tight = timeline.hasAttribute(QStringLiteral("tight"))
                            ? timeline.attribute(QStringLiteral("tight")).toFloat(&ok)
                            : 0.45f;
    // A missing tight keeps 0.45, while one that is present but unreadable or not finite becomes
    // 0. The attribute is tested again because ok is also false when it is missing.
    t->tight =
        timeline.hasAttribute(QStringLiteral("tight")) && (!ok || !std::isfinite(tight)) ? 0.0f : tight;
    return true;
}

// Works on the XML alone, so the layers come back without pictures and the resolution is not set;
// Read adds both. Throws std::runtime_error when the description can not be used.
CoronaArtwork FileFormatCorona::ReadDescription(const QByteArray& xml)
{
    QDomDocument doc;
    QString parseError;
    int line = 0;
    if (!doc.setContent(xml, &parseError, &line))
        corona_fail(QObject::tr("The description is damaged (line %1: %2).").arg(line).arg(parseError));
    const QDomElement root = doc.documentElement();
    const QDomElement canvas = root.firstChildElement(QStringLiteral("canvas"));
    const QDomElement layers = root.firstChildElement(QStringLiteral("layers"));
    if (canvas.isNull() || layers.isNull())
        corona_fail(QObject::tr("The description is not a corona artwork."));

    CoronaArtwork art;
    const AttributeReader c(canvas, QObject::tr("The canvas"));
    // The document takes its size from here: without one there is no document to open.
    for (const char* side : {"width", "height"})
        if (!canvas.hasAttribute(QLatin1String(side)))
            corona_fail(QObject::tr("The canvas lacks its %1.").arg(QLatin1String(side)));
    // Strict, because a clamped side would open the document at a size the file does not state.
    // The missing value of 0 is not reached, as absent sides were refused just above.
    art.width = c.Int("width", 0, 1, kMaxSide, true);
    art.height = c.Int("height", 0, 1, kMaxSide, true);
    // Multiplied as 64 bits, since two sides that are each allowed may overflow int together:
    // 50000 x 50000 is 2.5 billion. The cast has to stay on the first factor, before the
    // multiplication.
    if (std::int64_t(art.width) * art.height > Image::kMaxPixelCount)
        corona_fail(QObject::tr("The canvas size %1 x %2 is not usable.").arg(art.width).arg(art.height));
    // The lower limit is below 0 on purpose, so that 0 and negative values survive the clamping
    // and are refused next. '-5' becomes -1 and is refused; with a positive lower limit it would
    // turn into a valid sampling unnoticed.
    art.sampling = c.Float("sampling", 1.0f, -1.0f, 1.0e6f);
    if (!(art.sampling > 0.0f))
        c.Refuse("sampling", canvas.attribute(QStringLiteral("sampling")));
    art.units = std::clamp(archive_text::to_int(canvas.attribute(QStringLiteral("units")), 0), 0, 2);
    const QString background = canvas.attribute(QStringLiteral("bg_color"));
    art.background = QColor(0, 0, 0, 0);
    if (!background.isEmpty()) {
        const QColor named(background);
        // Text that names no colour gives opaque black, not transparent, and an alpha in the text
        // is dropped.
        art.background = named.isValid() ? QColor(named.red(), named.green(), named.blue()) : QColor(0, 0, 0);
    }
    // Tells guides set by the file from the defaults filled in below; all three attributes must be
    // present for it to hold.
    art.hasGuides = canvas.hasAttribute(QStringLiteral("snap_to_grid")) &&
                    canvas.hasAttribute(QStringLiteral("grid_horizontal")) &&
                    canvas.hasAttribute(QStringLiteral("grid_vertical"));
    art.lockOnGuides = archive_text::to_bool(canvas.attribute(QStringLiteral("snap_to_grid")), false);
    art.guidesHorizontal = archive_text::to_int(canvas.attribute(QStringLiteral("grid_horizontal")), 3);
    art.guidesVertical = archive_text::to_int(canvas.attribute(QStringLiteral("grid_vertical")), 3);
    art.hasTimeline = ReadTimelineElement(root, &art.timeline);
    const QDomElement render = root.firstChildElement(QStringLiteral("final_render"));
    const QDomNamedNodeMap attributes = render.attributes();
    // The cap of 64 bounds what a file can put into the list; attributes beyond it are ignored
    // without a message.
    for (int i = 0; !render.isNull() && i < attributes.count() && i < 64; ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        art.finalRender.emplace_back(a.name(), a.value());
    }
    // Every child of "layers" is a layer record, whatever its tag.
    for (QDomElement e = layers.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (int(art.layers.size()) >= kMaxLayers)
            corona_fail(QObject::tr("The artwork has more than %1 layers.").arg(kMaxLayers));
        CoronaArtworkLayer l;
        const QString where = QObject::tr("Layer %1").arg(art.layers.size() + 1);
        const QString type = e.attribute(QStringLiteral("type"));
        // The kind is matched in any case, and a missing or unknown one refuses the file, since
        // there would be no telling which content to expect.
        if (type.compare(QLatin1String("corona"), Qt::CaseInsensitive) == 0)
            l.corona = true;
        else if (type.compare(QLatin1String("bitmap"), Qt::CaseInsensitive) != 0)
            corona_fail(QObject::tr("%1 is of an unknown kind '%2'.").arg(where, type.left(40)));
        // The XML parser has already resolved the entities of the attribute once. This second
        // decoding is for those that remain in the name itself.
        l.name = xml_decode_entities(e.attribute(QStringLiteral("name")));
        l.opacity = AttributeReader(e, where).Float("opacity", 1.0f, 0.0f, 1.0f);
        l.visible = archive_text::to_bool(e.attribute(QStringLiteral("visibility")), true);
        l.blendMode = color_mix_mode_from_string(e.attribute(QStringLiteral("blending_mode")).toStdString());
        if (l.corona)
            read_corona_content(e, l.fields, where);
        art.layers.push_back(std::move(l));
    }
    const int active = archive_text::to_int(layers.attribute(QStringLiteral("active_pos")), 0);
    // A position outside the list falls back to the first layer. It is 0 for an artwork without
    // layers too, so check the list before using it as an index.
    art.activePosition = (active >= 0 && active < int(art.layers.size())) ? active : 0;
    return art;
}

// The entry names are checked before the description is read, and the pictures come last, as they
// need the layer count and the canvas size. Throws when the archive or its description is
// unusable; layers that merely lack a picture end up in the notes.
CoronaArtwork FileFormatCorona::Read(const QString& path)
{
    const QStringList names = archive_layers::checked_entry_names(
        path, QObject::tr("'%1' is not a corona artwork archive.").arg(path));
    CoronaArtwork art = ReadDescription(archive_layers::read_description(path));
    // Any entry naming "layer" and a position is that layer's picture ("old_layer1_copy.png" too).
    int dotsPerMetre = 0;
    for (auto& picture : archive_layers::read_layer_pictures(path, names, int(art.layers.size()), art.width,
                                                             art.height, true, &dotsPerMetre))
        art.layers[std::size_t(picture.first)].image = std::move(picture.second);
    // The picture read last gives the resolution.
    const float dpi = float(double(float(dotsPerMetre)) * 0.0254);
    // 0 stands for an unknown resolution, when no picture gave one or it is out of range. The
    // writer then uses its default.
    art.resolution = dotsPerMetre > 0 && dpi < 1.0e6f ? dpi : 0.0f;
    // A corona layer without its picture is rendered again from its fields; a bitmap layer opens empty,
    // which the user is told.
    QStringList lacking;
    // Has to run after the pictures are assigned, or every bitmap layer would be reported as
    // empty.
    for (std::size_t k = 0; k < art.layers.size(); ++k)
        if (!art.layers[k].corona && art.layers[k].image.isNull())
            lacking << archive_layers::lacking_picture(int(k), art.layers[k].name);
    const QString warning = archive_layers::empty_layers_warning(lacking);
    if (!warning.isEmpty())
        art.notes << warning;
    return art;
}
