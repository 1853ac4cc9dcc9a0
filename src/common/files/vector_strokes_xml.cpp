/*
 * Turns editable strokes into XML path elements and back. write_strokes streams the text directly,
 * while read_strokes walks a parsed DOM and rebuilds each EditorPath in the same order: scales,
 * first-frame string, pointer, seed, points, paint. Optional attributes have fallbacks; a missing
 * required element or an unusable number ends the read through vsx_fail, so no partial list is
 * returned. The name tables tie both directions together, as a parameter's position in its table
 * is its index in the stroke's value vector. Angles and spline points are not stored but computed
 * once the points are in.
 */
#include "files/vector_strokes_xml.h"

#include "model/colors/gradient.h"

#include <QObject>

#include <cmath>
#include <iterator>
#include <stdexcept>

namespace vector_strokes_xml {

namespace {

QString vsx_tabs(int depth)
{
    return QString(depth, QLatin1Char('\t'));
}

// Two zero-padded hex digits per channel, red first: red 255, green 8, blue 0 gives #ff0800. Alpha
// is not written, and vsx_read_colour sets it to 255.
QString vsx_colour(const ColorA<unsigned char>& c)
{
    return QStringLiteral("#%1%2%3")
        .arg(int(c.r), 2, 16, QLatin1Char('0'))
        .arg(int(c.g), 2, 16, QLatin1Char('0'))
        .arg(int(c.b), 2, 16, QLatin1Char('0'));
}

// Marked noreturn so that callers can use it as the end of a failed check and go on below it with
// a valid value.
[[noreturn]] void vsx_fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Takes the first child with the tag; later ones of the same name are ignored.
QDomElement vsx_child(const QDomElement& parent, const QString& tag)
{
    const QDomElement e = parent.firstChildElement(tag);
    if (e.isNull())
        vsx_fail(QObject::tr("error: missing <%1> tag").arg(tag));
    return e;
}

// The first frame's two records say where the read stopped.
QDomElement vsx_first_frame_child(const QDomElement& parent, const QString& tag)
{
    const QDomElement e = parent.firstChildElement(tag);
    if (e.isNull())
        vsx_fail(QObject::tr("Load(): error: missing <%1> tag").arg(tag));
    return e;
}

// Only a missing attribute yields the fallback. One that is present but empty, not a number,
// infinite, NaN or beyond the limit in either direction throws; the limit itself is still
// accepted.
float vsx_real(const QDomElement& e, const QString& name, float fallback, float limit)
{
    if (!e.hasAttribute(name))
        return fallback;
    bool ok = false;
    const double v = e.attribute(name).toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > double(limit))
        vsx_fail(QObject::tr("The strokes are damaged: the value '%1' of %2 is not a usable number.")
                     .arg(e.attribute(name).left(40), name));
    return float(v);
}

// As with vsx_real, the fallback stands in for a missing attribute alone. Text such as 1.0 is not
// a whole number here and throws.
int vsx_int(const QDomElement& e, const QString& name, int fallback)
{
    if (!e.hasAttribute(name))
        return fallback;
    bool ok = false;
    const int v = e.attribute(name).toInt(&ok);
    if (!ok)
        vsx_fail(QObject::tr("The strokes are damaged: the value '%1' of %2 is not a whole number.")
                     .arg(e.attribute(name).left(40), name));
    return v;
}

ColorA<unsigned char> vsx_read_colour(const QString& text)
{
    // Seven characters are the hash and six digits. A missing attribute arrives as empty text and
    // is refused here too.
    if (text.size() != 7 || !text.startsWith(QLatin1Char('#')))
        vsx_fail(QObject::tr("The strokes are damaged: '%1' is not a colour.").arg(text.left(40)));
    bool ok = false;
    const uint v = text.midRef(1).toUInt(&ok, 16);
    if (!ok)
        vsx_fail(QObject::tr("The strokes are damaged: '%1' is not a colour.").arg(text.left(40)));
    // The constructor takes blue, green, red, alpha, so the lowest byte goes first: #ff0800 gives
    // blue 0, green 8 and red 255, the reverse of vsx_colour.
    return ColorA<unsigned char>((unsigned char)(v & 0xff), (unsigned char)((v >> 8) & 0xff),
                                 (unsigned char)((v >> 16) & 0xff), 255);
}

// A point's rest is kept up to this many brush updates (a damaged file cannot ask for endless ones).
constexpr int kMaxPointUpdates = 10000;

// The Vorle brush's parameter names by id, as its strokes store them, and the brush's defaults.
const char* const kVsxBrushNames[] = {
    "DO_FILL", "DO_FILL_POLYGONS",  "FILL_POLYGONS_DETAIL", "FADE",        "DETAIL", "OPACITY", "USE_SPLINES",
    "STEP",    "USE_ANTI_ALIASING", "BLENDING_MODE",        "DRAW_STRINGS"};
// Runs parallel to kVsxBrushNames: entry 5 is the default of OPACITY, 0.3. A new name needs a
// default at the same position, and moving an entry also changes the meaning of the fixed ids in
// read_strokes.
const float kVsxBrushDefaults[] = {1, 0, 1, 1, 1, 0.3f, 1, 1, 1, 0, 0};
const char* const kVsxStringsNames[] = {
    "MOUSE_FOLLOW_MODE", "PART_NUM", "MASS_1", "MASS_2", "RANDD", "SLOW_1", "NORM_LEN", "VEL_INF", "DIST_Z"};
// Runs parallel to kVsxStringsNames in the same way; read_strokes relies on entry 1 being
// PART_NUM, whose default is 100.
const float kVsxStringsDefaults[] = {0, 100, 50, 1, 0, 0.9f, 1, 0.2f, 90};

// A parameter's value: a number within the limit (a missing value gives the fallback); a refused one
// names the value and the parameter.
float vsx_param_real(const QDomElement& e, float fallback, float limit)
{
    if (!e.hasAttribute(QStringLiteral("value")))
        return fallback;
    const QString text = e.attribute(QStringLiteral("value"));
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Applies the same test as vsx_real, but the error names the parameter, since the attribute is
    // called value for each of them.
    if (!ok || !std::isfinite(v) || std::fabs(v) > double(limit))
        vsx_fail(QObject::tr("invalid value '%1' for parameter '%2'")
                     .arg(text.left(40), e.attribute(QStringLiteral("name")).left(80)));
    return float(v);
}

// A value of a Vorle parameter: a number, or true / false.
float vsx_vorle_value(const QDomElement& e)
{
    // The words are matched in lower case after trimming. A parameter without a value attribute
    // ends up as 0, not as the default from its table.
    const QString text = e.attribute(QStringLiteral("value")).trimmed();
    if (text == QLatin1String("true"))
        return 1.0f;
    if (text == QLatin1String("false"))
        return 0.0f;
    return vsx_param_real(e, 0.0f, 1.0e6f);
}

} // namespace

// Drops digits past the sixth: 1234567 becomes 1.23457e+06, and the float 0.3 becomes 0.3 instead
// of 0.300000012.
QString real_text(double value)
{
    return QString::asprintf("%g", value);
}

void write_strokes(QTextStream& out, const std::vector<EditorPath>& strokes, int depth, bool exact)
{
    // Hides the namespace function of the same name, so the body has to call that one by its
    // qualified name. With exact set, the float 0.3 is written as 0.300000012, which reads back to
    // the same bits.
    const auto real_text = [exact](double v) {
        return exact ? QString::asprintf("%.9g", v) : vector_strokes_xml::real_text(v);
    };
    const QString t0 = vsx_tabs(depth), t1 = vsx_tabs(depth + 1), t2 = vsx_tabs(depth + 2),
                  t3 = vsx_tabs(depth + 3);
    for (const EditorPath& path : strokes) {
        // A stroke without points leaves no element, so fewer strokes may come back than went in.
        // The use of front() further down depends on this check.
        if (path.GetPointCount() == 0)
            continue;
        out << t0 << "<path viewport_scale='" << real_text(path.GetViewportScale()) << "'";
        // Left out at 1, the value the reader falls back to.
        if (path.GetSurfaceScale() != 1.0f)
            out << " surface_scale='" << real_text(path.GetSurfaceScale()) << "'";
        out << ">\n";
        // The strings the stroke starts from, all slots, every digit (a replay must start from the very
        // state); a stroke without them writes empty slots.
        out << t1 << "<first_frame_string>\n" << t2;
        const StringVec& strings = path.GetStrings();
        // Always writes kStringSlots elements, whatever the stroke holds, since the reader matches
        // elements to slots by position. The capacity test keeps the index inside the arrays of
        // StringVec.
        for (int k = 0; k < kStringSlots; ++k) {
            if (!path.HasStrings() || k >= StringVec::kCapacity) {
                out << "<p x='0' y='0' vx='0' vy='0' m='0'/>";
                continue;
            }
            const auto full = [](float v) { return QString::asprintf("%.9g", double(v)); };
            out << "<p x='" << full(strings.mX[k]) << "' y='" << full(strings.mY[k]) << "' vx='"
                << full(strings.mVx[k]) << "' vy='" << full(strings.mVy[k]) << "' m='"
                << full(strings.mMass[k]) << "'/>";
        }
        out << "\n" << t1 << "</first_frame_string>\n";
        const PathPoint& first = path.GetPoints().front();
        const Mouse& mouse = path.GetMouse();
        // Without strings the stored pointer is not used: the file gets a pointer that has not
        // moved, button 1, and all four positions on the first control point.
        const bool ownMouse = path.HasStrings();
        out << t1 << "<first_frame_mouse moved='" << (ownMouse && mouse.moved ? 1 : 0) << "' button_pressed='"
            << (ownMouse ? int(mouse.button_pressed) : 1) << "'>\n";
        const Coord2d<float> at(first.x, first.y);
        const Coord2d<float> positions[4] = {ownMouse ? mouse.pos : at, ownMouse ? mouse.pos_prev : at,
                                             ownMouse ? mouse.pos_press : at,
                                             ownMouse ? mouse.pos_release : at};
        const char* tags[4] = {"pos", "pos_prev", "pos_press", "pos_release"};
        for (int k = 0; k < 4; ++k)
            out << t2 << "<" << tags[k] << " x='" << real_text(positions[k].x) << "' y='"
                << real_text(positions[k].y) << "'/>\n";
        out << t1 << "</first_frame_mouse>\n";
        out << t1 << "<string_seed>" << path.GetStringSeed() << "</string_seed>\n";
        out << t1 << "<points>\n" << t2;
        // The updates attribute is left out at 1, again the reader's fallback, which keeps
        // ordinary points short.
        for (const PathPoint& p : path.GetPoints())
            out << "<p x='" << real_text(p.x) << "' y='" << real_text(p.y) << "' pressure='"
                << real_text(p.pressure) << "' type='" << p.type << "' is_snap='" << (p.isSnap ? 1 : 0)
                << "' is_helper='" << (p.isHelper ? 1 : 0) << "' mbut='" << p.mouseButton << "'"
                << (p.updates != 1 ? QStringLiteral(" updates='%1'").arg(p.updates) : QString())
                // Only a point moved since the strings swept past it says where that was.
                << (p.Swept() != Coord2d<float>(p.x, p.y) ? QStringLiteral(" swept_x='%1' swept_y='%2'")
                                                                .arg(real_text(p.sweptX), real_text(p.sweptY))
                                                          : QString())
                << "/>";
        out << "\n" << t1 << "</points>\n";
        const EditorPathPaintParams& paint = path.GetPaintParams();
        out << t1 << "<paint_params>\n";
        out << t2 << "<brush>\n";
        // Here OPACITY and BLENDING_MODE come out of vorleBrush like the other values, not out of
        // paint.opacity and paint.drawMode.
        if (paint.IsVorle()) {
            // Every value the brush painted with, so that the stroke paints the same again.
            for (std::size_t id = 0; id < paint.vorleBrush.size() && id < std::size(kVsxBrushNames); ++id)
                out << t3 << "<param name='BrushVorleParameterIds::" << kVsxBrushNames[id] << "' value='"
                    << real_text(paint.vorleBrush[id]) << "'/>\n";
        } else {
            // Just these two table parameters are written for other brushes. The reader does not
            // take them as a sign of a Vorle stroke, so writing a third one here would change the
            // kind of stroke that is read back.
            out << t3 << "<param name='BrushVorleParameterIds::OPACITY' value='" << real_text(paint.opacity)
                << "'/>\n";
            out << t3 << "<param name='BrushVorleParameterIds::BLENDING_MODE' value='" << paint.drawMode
                << "'/>\n";
        }
        // Written for both kinds of brush. The name is not in kVsxBrushNames, so the reader's
        // first pass over the brush skips it and the second picks it up.
        out << t3 << "<param name='Tavrine::STROKE_WIDTH' value='" << real_text(paint.width) << "'/>\n";
        out << t2 << "</brush>\n";
        out << t2 << "<strings>\n";
        // Bounded by the vector as well as the table, so a stroke with an empty vector writes an
        // empty strings element.
        for (std::size_t id = 0; id < paint.vorleStrings.size() && id < std::size(kVsxStringsNames); ++id)
            out << t3 << "<param name='StringsParameterIds::" << kVsxStringsNames[id] << "' value='"
                << real_text(paint.vorleStrings[id]) << "'/>\n";
        out << t2 << "</strings>\n";
        if (paint.IsGradientUsed()) {
            // The stops, and how the stroke read them (timed or strand by strand, at which speed).
            const Gradient& g = paint.GetGradient();
            out << t2 << "<palette type='gradient' timing='" << (paint.gradientTiming ? 1 : 0) << "' speed='"
                << real_text(paint.gradientSpeed) << "'>\n";
            out << t3 << "<gradient usetime='" << (g.mUseTime ? 1 : 0) << "' timeval='"
                << real_text(g.mTimeValue) << "'>\n";
            // Disabled stops are written too, because the reader assigns colours to stops by their
            // order alone.
            for (int i = 0; i < Gradient::kStopCount; ++i) {
                const QColor c = g.GetStopColor(i);
                // The channels are handed over blue first, as the ColorA constructor expects;
                // vsx_colour then prints them red first.
                out << t3 << "\t<color active='" << (g.IsStopEnabled(i) ? 1 : 0) << "' val='"
                    << vsx_colour(ColorA<unsigned char>((unsigned char)c.blue(), (unsigned char)c.green(),
                                                        (unsigned char)c.red(), 255))
                    << "'/>\n";
            }
            out << t3 << "</gradient>\n";
        } else {
            // The plain colour is stored in this branch alone. For a gradient the reader derives
            // it from the first active stop.
            out << t2 << "<palette type='color'>\n";
            out << t3 << "<color val='" << vsx_colour(paint.colour) << "'/>\n";
        }
        out << t2 << "</palette>\n";
        out << t1 << "</paint_params>\n";
        out << t0 << "</path>\n";
    }
}

// Builds each stroke completely before adding it to the list. The list is local, so an exception
// at any stroke discards those read before it. An element without path children gives an empty
// list.
std::vector<EditorPath> read_strokes(const QDomElement& parent)
{
    std::vector<EditorPath> strokes;
    for (QDomElement e = parent.firstChildElement(QStringLiteral("path")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("path"))) {
        // Checked before the next stroke is parsed: exactly kMaxStrokes are accepted, and one more
        // throws.
        if (int(strokes.size()) >= kMaxStrokes)
            vsx_fail(QObject::tr("The layer holds more than %1 strokes.").arg(kMaxStrokes));
        EditorPath path;
        const float scale = vsx_real(e, QStringLiteral("viewport_scale"), 1.0f, 1.0e6f);
        // A stored scale of 0 or less is replaced by 1 instead of failing the read.
        path.SetViewportScale(scale > 0.0f ? scale : 1.0f);
        path.SetSurfaceScale(vsx_real(e, QStringLiteral("surface_scale"), 1.0f, 1.0e6f));

        // The particle slots of the first frame, element k for slot k; slots the file leaves out stay
        // empty and elements past the last slot are not read.
        const QDomElement string = vsx_first_frame_child(e, QStringLiteral("first_frame_string"));
        StringVec strings;
        bool anyParticle = false;
        int particles = 0;
        // Elements count by position, whatever their tag. Both bounds are needed: one is the
        // number of slots in the format, the other the size of the arrays being filled.
        for (QDomElement p = string.firstChildElement();
             !p.isNull() && particles < kStringSlots && particles < StringVec::kCapacity;
             p = p.nextSiblingElement(), ++particles) {
            strings.mX[particles] = vsx_real(p, QStringLiteral("x"), 0.0f, kMaxCoordinate);
            strings.mY[particles] = vsx_real(p, QStringLiteral("y"), 0.0f, kMaxCoordinate);
            strings.mVx[particles] = vsx_real(p, QStringLiteral("vx"), 0.0f, kMaxCoordinate);
            strings.mVy[particles] = vsx_real(p, QStringLiteral("vy"), 0.0f, kMaxCoordinate);
            strings.mMass[particles] = vsx_real(p, QStringLiteral("m"), 0.0f, kMaxCoordinate);
            // Position and mass decide whether a slot counts as filled; a velocity alone does not.
            // The flag is checked at the end of the stroke, where it decides whether the strings
            // are attached at all.
            anyParticle = anyParticle || strings.mX[particles] != 0.0f || strings.mY[particles] != 0.0f ||
                          strings.mMass[particles] != 0.0f;
        }
        // The pointer as the file kept it: moved from pos_prev to pos, pressed at pos_press.
        const QDomElement mouseElement = vsx_first_frame_child(e, QStringLiteral("first_frame_mouse"));
        {
            // The position element itself must exist, while a missing x or y in it counts as 0.
            auto position = [&](const char* tag) {
                const QDomElement p = vsx_child(mouseElement, QLatin1String(tag));
                return Coord2d<float>(vsx_real(p, QStringLiteral("x"), 0.0f, kMaxCoordinate),
                                      vsx_real(p, QStringLiteral("y"), 0.0f, kMaxCoordinate));
            };
            const Coord2d<float> previous = position("pos_prev"), now = position("pos"),
                                 press = position("pos_press"), release = position("pos_release");
            Mouse mouse;
            const int button = vsx_int(mouseElement, QStringLiteral("button_pressed"), 1);
            // The number is brought into 0 to 3 before the cast to the enum, so 7 becomes 3 and -1
            // becomes 0.
            mouse.SetButton(Mouse::EButton(std::max(0, std::min(button, 3))));
            // The order matters: the first move sets the old position and the second makes it the
            // previous one. The moved attribute of the file is not read; the state comes from
            // these calls.
            mouse.Move(previous);
            mouse.Move(now);
            mouse.Press(press);
            mouse.SetPosRelease(release);
            path.SetMouse(mouse);
        }

        bool seedOk = false;
        // Unlike most numbers here the seed is element text, so surrounding line breaks and spaces
        // are trimmed. There is no fallback: an empty element throws.
        const int seed = vsx_child(e, QStringLiteral("string_seed")).text().trimmed().toInt(&seedOk);
        if (!seedOk)
            vsx_fail(QObject::tr("The strokes are damaged: the string seed is not a whole number."));
        path.SetStringSeed(seed);

        const QDomElement points = vsx_child(e, QStringLiteral("points"));
        // Every child is a point, whatever its tag.
        for (QDomElement p = points.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
            // Tested before the append, so a stroke can hold kMaxPoints points but not one more.
            if (path.GetPointCount() >= kMaxPoints)
                vsx_fail(QObject::tr("A stroke holds more than %1 points.").arg(kMaxPoints));
            PathPoint point;
            point.x = vsx_real(p, QStringLiteral("x"), 0.0f, kMaxCoordinate);
            point.y = vsx_real(p, QStringLiteral("y"), 0.0f, kMaxCoordinate);
            // Pressure is clamped to 0 to 1 instead of refused: 1.7 becomes 1 and -0.2 becomes 0.
            // Beyond a million in size it still throws, as vsx_real checks first.
            point.pressure =
                std::max(0.0f, std::min(vsx_real(p, QStringLiteral("pressure"), 0.0f, 1.0e6f), 1.0f));
            point.isSnap = vsx_int(p, QStringLiteral("is_snap"), 1) != 0;
            point.isHelper = vsx_int(p, QStringLiteral("is_helper"), 0) != 0;
            point.mouseButton = vsx_int(p, QStringLiteral("mbut"), 2);
            point.type = vsx_int(p, QStringLiteral("type"), 2);
            // Clamped on both sides: 25000 becomes 10000 and a negative number 0. A stored 0 is
            // kept as it is.
            point.updates = std::max(0, std::min(vsx_int(p, QStringLiteral("updates"), 1), kMaxPointUpdates));
            // Both attributes must be there; one without the other is ignored and the swept
            // position is not set here.
            if (p.hasAttribute(QStringLiteral("swept_x")) && p.hasAttribute(QStringLiteral("swept_y"))) {
                point.sweptX = vsx_real(p, QStringLiteral("swept_x"), point.x, kMaxCoordinate);
                point.sweptY = vsx_real(p, QStringLiteral("swept_y"), point.y, kMaxCoordinate);
            }
            path.AppendPoint(point);
        }

        EditorPathPaintParams paint;
        const QDomElement params = vsx_child(e, QStringLiteral("paint_params"));
        const QDomElement brush = vsx_child(params, QStringLiteral("brush"));
        const QDomElement stringsParams = vsx_child(params, QStringLiteral("strings"));
        // A stroke of the Vorle brush names more of its values than opacity and blending mode.
        std::vector<float> vorleBrush(std::begin(kVsxBrushDefaults), std::end(kVsxBrushDefaults));
        // Both vectors start from the defaults, so a file that names a few parameters still gives
        // complete sets.
        std::vector<float> vorleStrings(std::begin(kVsxStringsDefaults), std::end(kVsxStringsDefaults));
        // Set as soon as a parameter shows up that only a Vorle stroke has; until then the two
        // vectors are just candidates.
        bool vorle = false;
        for (QDomElement p = brush.firstChildElement(QStringLiteral("param")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("param")))
            for (std::size_t id = 0; id < std::size(kVsxBrushNames); ++id)
                if (p.attribute(QStringLiteral("name")) ==
                    QLatin1String("BrushVorleParameterIds::") + QLatin1String(kVsxBrushNames[id])) {
                    // The search does not stop at a match and a repeated parameter overwrites the
                    // earlier one, so the last in the file counts. Brush names that are not in the
                    // table are passed over without an error.
                    vorleBrush[id] = vsx_vorle_value(p);
                    // Ids 5 and 9 are OPACITY and BLENDING_MODE, which write_strokes stores for
                    // other brushes as well. Counting them would turn each of those strokes into a
                    // Vorle stroke.
                    if (id != 5 && id != 9)
                        vorle = true;
                }
        // The strings' set is the stroke's own: a name it does not have is a damaged stroke.
        for (QDomElement p = stringsParams.firstChildElement(QStringLiteral("param")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("param"))) {
            bool known = false;
            for (std::size_t id = 0; id < std::size(kVsxStringsNames); ++id)
                if (p.attribute(QStringLiteral("name")) ==
                    QLatin1String("StringsParameterIds::") + QLatin1String(kVsxStringsNames[id])) {
                    vorleStrings[id] = vsx_vorle_value(p);
                    // One strings parameter is enough: the stroke then gets a full brush set as
                    // well, with defaults for what the file does not name.
                    vorle = true;
                    known = true;
                }
            if (!known)
                vsx_fail(QObject::tr("parameter with name '%1' not found")
                             .arg(p.attribute(QStringLiteral("name")).left(80)));
        }
        // Both vectors are handed over together or not at all.
        if (vorle) {
            paint.vorleBrush = std::move(vorleBrush);
            paint.vorleStrings = std::move(vorleStrings);
        }
        // Second pass over the same parameters, for the fields that both kinds of brush share.
        // Opacity is clamped to 0 to 1, the drawing mode is cut to a whole number from 0 to 2 (1.9
        // gives 1, 7 gives 2), and the width is at least 0.5. A width above kMaxWidth throws, and
        // a parameter the file lacks leaves the field as EditorPathPaintParams set it.
        for (QDomElement p = brush.firstChildElement(QStringLiteral("param")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("param"))) {
            const QString name = p.attribute(QStringLiteral("name"));
            if (name == QLatin1String("BrushVorleParameterIds::OPACITY"))
                paint.opacity = std::max(0.0f, std::min(vsx_param_real(p, 1.0f, 1.0e6f), 1.0f));
            else if (name == QLatin1String("BrushVorleParameterIds::BLENDING_MODE"))
                paint.drawMode = std::max(0, std::min(int(vsx_param_real(p, 0.0f, 1.0e6f)), 2));
            else if (name == QLatin1String("Tavrine::STROKE_WIDTH"))
                paint.width = std::max(0.5f, vsx_param_real(p, 12.0f, kMaxWidth));
        }
        const QDomElement palette = vsx_child(params, QStringLiteral("palette"));
        // Any other type, or none, is read as a plain colour.
        if (palette.attribute(QStringLiteral("type"))
                .compare(QLatin1String("gradient"), Qt::CaseInsensitive) == 0) {
            // The stops in order (those the file leaves out keep their defaults); the first active one
            // is also the stroke's basic colour.
            const QDomElement gradient = vsx_child(palette, QStringLiteral("gradient"));
            Gradient g(QColor(0, 0, 0, 0));
            g.mUseTime = vsx_int(gradient, QStringLiteral("usetime"), 0) != 0;
            g.mTimeValue = vsx_real(gradient, QStringLiteral("timeval"), 0.0f, 1.0e6f);
            bool basic = false;
            int stop = 0;
            // Children are stops by position, whatever their tag, and those past kStopCount are
            // ignored.
            for (QDomElement c = gradient.firstChildElement(); !c.isNull() && stop < Gradient::kStopCount;
                 c = c.nextSiblingElement(), ++stop) {
                const ColorA<unsigned char> colour = vsx_read_colour(c.attribute(QStringLiteral("val")));
                const bool active = vsx_int(c, QStringLiteral("active"), 0) != 0;
                g.SetStopColor(stop, QColor(colour.r, colour.g, colour.b));
                g.SetStopEnabled(stop, active);
                // Only the first active stop sets the basic colour. If no stop is active,
                // paint.colour keeps its initial value.
                if (active && !basic) {
                    paint.colour = colour;
                    basic = true;
                }
            }
            paint.gradientTiming = vsx_int(palette, QStringLiteral("timing"), 1) != 0;
            // The speed is kept within 2 to 50, so 1 becomes 2 and 80 becomes 50; 17 is used when
            // the file gives none.
            paint.gradientSpeed =
                std::max(2.0f, std::min(vsx_real(palette, QStringLiteral("speed"), 17.0f, 1.0e6f), 50.0f));
            paint.SetGradient(g, true);
        } else {
            // The colour is required: a missing element fails in vsx_child, a missing val in
            // vsx_read_colour.
            paint.colour =
                vsx_read_colour(vsx_child(palette, QStringLiteral("color")).attribute(QStringLiteral("val")));
        }
        path.SetPaintParams(paint);
        // Empty slots everywhere (as files without strings have them): the stroke starts on its first
        // point. The string has as many particles as its settings say.
        if (anyParticle) {
            // Entry 1 is PART_NUM. The vector is empty for a stroke that is not a Vorle one, and
            // 100 is then the same number the defaults table holds.
            const float parts = paint.vorleStrings.size() > 1 ? paint.vorleStrings[1] : 100.0f;
            // The clamp keeps the count within the arrays whatever the file says. It may exceed
            // the number of slots the file filled; the rest are the empty ones.
            strings.mCount = std::max(0, std::min(int(parts), StringVec::kCapacity));
            path.SetStrings(strings);
        }
        // The file keeps no angles: they come from the points, as the nodes' detection finds them.
        path.ComputePointAngles();
        path.ComputeSmoothedPointAngles();
        path.ComputeSplinePoints();
        // The path is moved, not copied, as it may own up to a million points; it must not be used
        // after this.
        strokes.push_back(std::move(path));
    }
    return strokes;
}

} // namespace vector_strokes_xml
