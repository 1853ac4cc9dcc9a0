/*
 * Reads the program's INI settings over a table of built-in defaults that is filled on the first
 * read and shared by the whole process. A read takes the stored value, then the table's entry for
 * the current group and key, then the caller's default. The typed reads go through one template
 * that also passes over stored values which do not convert. Callers open a group first, because
 * the table is keyed by group and key together. Destroying the object writes pending changes and
 * warns when that fails.
 */
#include "core/settings.h"

#include "core/application_info.h"
#include "core/dbg.h"
#include "core/memory_status.h"
#include "core/platform_paths.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// The table is not rebuilt later, so the memory budget, canvas size and pictures path in it stay
// as they were at the first read.
const DefaultSettings& default_settings()
{
    // Thread-safe one-time initialisation: concurrent first readers wait for one builder.
    static const DefaultSettings table = build_default_settings();
    return table;
}

// QSettings keeps keys without a group under [General] in an INI file and would write a group of
// that very name under an escaped one, so "general" has to mean the root.
bool maps_general_to_root(const QSettings& settings)
{
    return detail::ApplicationInfo::Instance().GetPlatform() == ApplicationInfoBase::Platform::LINUX ||
           settings.format() == QSettings::IniFormat;
}

} // namespace

// Works in units of 1e9 bytes: about 77 percent of what lies above 4, plus 3.2. For 16e9 bytes
// that is 12 * 0.7667 + 3.2 = 12.4, so about 12.4e9; for 8e9 it is about 6.27e9. Below 4 the first
// term turns negative and pulls the result under 3.2.
std::uint64_t default_memory_budget(std::uint64_t available_bytes)
{
    // Single precision throughout, as the budgets have always been computed.
    float gb = float(available_bytes) * 1e-9f;
    gb = gb - 4.0f;
    gb = gb * 0.76666665f;
    gb = gb + 3.2f;
    const float bytes = gb * 1e9f;
    if (!(bytes > 0.0f))
        return 0;
    return std::uint64_t(std::llround(double(bytes)));
}

DefaultSettings build_default_settings()
{
    // One measurement serves both general/memory and animation/memory, so the two defaults agree.
    const QVariant memory = QVariant(qulonglong(default_memory_budget(get_available_physical_memory())));
    const std::pair<int, int> canvas = detail::ApplicationInfo::Instance().GetDefaultCanvasSize();
    const QString pictures = platform_pictures_path();

    DefaultSettings t;
    // The key has the same form that find_default_setting builds; a key put twice keeps the later
    // value. Apart from the memory budget and two colours the values are text, which the typed
    // reads convert just like text from the file.
    auto put = [&t](const char* group, const QString& key, const QVariant& value) {
        t[(QString(group) + "/" + key).toUtf8().toStdString()] = value;
    };

    put("general", "dpi_multiplier", "1");
    put("general", "zoom_at_cursor", "0");
    put("general", "show_new_artwork", "1");
    put("general", "jpeg_quality", "99");
    put("general", "spinbox_mouse_sensitivity", "82");
    put("general", "spinbox_tablet_sensitivity", "89");
    put("general", "languages_auto_update", "1");
    put("general", "memory", memory);

    put("new", "canvas_width", QString::number(canvas.first));
    put("new", "canvas_height", QString::number(canvas.second));
    put("new", "dpi", "72");
    put("new", "units", "0");
    put("new", "custom_bg_color", "#ff9900");
    put("new", "background_index", "0");
    put("new", "bg_paper_filename", ":images/tavrine/Aquarelle.png");
    put("new", "bg_paper_color", "#FFFFFF");
    put("new", "paper_texture_strength", "0.50");
    put("new", "paint_structure_strength", "0.00150");
    put("new", "paper_scale", "1.0");

    put("tools", "automatic_brush_selection", "1");
    put("tools", "auto_show_water", "1");
    put("tools", "lazy_mouse_strength", "1");
    put("tools", "selected_tool_id", "7"); // AQUARELLE_PAINT_WATERCOLOR
    put("tools", "resize_color", QColor(200, 0, 0, 255));
    put("tools", "locking_angle_idx", "5");

    put("palette", "tracing_size", "1");
    put("palette", "mixmode_sensitivity", "31");
    put("palette", "button_color_order", "0");
    put("palette", "radio_button_mode", "0");
    put("palette", "picture_file_path", pictures);
    put("palette", "adjust_color_sensitivity", "5");

    put("safe_boundary", "size_percent", "10");
    put("safe_boundary", "visible", "1");
    put("safe_boundary", "color", "#666666");
    put("safe_boundary", "opacity", "20");

    // Off: any local process could pose as the hand-tracking service and steer the pointer.
    put("leap", "enabled", "0");
    put("leap", "mouse_press", "0");

    put("wacom", "use_pressure", "1");
    // Each row becomes two entries: the row of BrushSimpleParameterIds::SIZE gives
    // wacom/checked_BrushSimpleParameterIds::SIZE = "1" and
    // wacom/val_BrushSimpleParameterIds::SIZE = "100".
    const std::pair<const char*, const char*> pressure[] = {
        {"BrushVorleParameterIds::OPACITY", "100"},
        {"StringsParameterIds::PART_NUM", "0"},
        {"StringsParameterIds::VEL_INF", "0"},
        {"StringsParameterIds::SLOW_1", "0"},
        {"StringsParameterIds::MASS_1", "70"},
        {"StringsParameterIds::MASS_2", "70"},
        {"StringsParameterIds::DIST_Z", "100"},
        {"StringsParameterIds::RANDD", "100"},
        {"BrushSimpleParameterIds::OPACITY", "0"},
        {"BrushSimpleParameterIds::SIZE", "100"},
        {"BrushSimpleParameterIds::HARDNESS", "0"},
        {"BrushSimpleParameterIds::STEP", "0"},
        {"BrushEraserParameterIds::OPACITY", "0"},
        {"BrushEraserParameterIds::SIZE", "100"},
        {"BrushEraserParameterIds::HARDNESS", "0"},
        {"BrushEraserParameterIds::STEP", "0"},
        {"BrushAquarellePaintParameterIds::PRESSURE", "100"},
        {"BrushAquarelleEraserParameterIds::PRESSURE", "100"},
        {"BrushAquarelleSmudgeParameterIds::PRESSURE", "100"},
        {"BrushAquarelleBlendParameterIds::PRESSURE", "100"},
    };
    for (const auto& p : pressure) {
        put("wacom", QString("checked_") + p.first, "1");
        put("wacom", QString("val_") + p.first, p.second);
    }

    put("dialog_info", "show_dialog_id_0", "1");

    put("shortcut", "filename", "active");

    put("fluid", "bg_paper_filename", ":images/tavrine/Aquarelle.png");
    put("fluid", "bg_paper_color", "#FFFFFF");
    put("fluid", "paper_texture_strength", "0.50");
    put("fluid", "paint_structure_strength", "0.00150");
    put("fluid", "paper_scale", "1.0");
    put("fluid", "flow_color", "#00e6ff");

    put("animation", "memory", memory);

    put("guidelines", "horizontal", "3");
    put("guidelines", "vertical", "3");

    put("final_render", "ext", "name.#.format");
    put("final_render", "filename", "anim");
    put("final_render", "format", "png");
    put("final_render", "iterations", "5000");
    put("final_render", "padding", "5");
    put("final_render", "path", pictures + "/anim");
    put("final_render", "tmp_dir", "temp-norvalux-c86f16ad3");
    // The video encoder: a name looked up on the program search path, or a full path.
    put("final_render", "ffmpeg", "ffmpeg");

    put("stencils", "current_stencils", "");
    put("stencils", "import_path", pictures);
    put("stencils", "color", QColor(245, 40, 0, 255));
    put("stencils", "opacity", "50");

    put("tablet", "trackpad_sensitivity", "30");
    put("tablet", "pen_pressure_sensitivity_idx", "4");
    return t;
}

// The match is exact, letter case included: group "tools" with key "resize_color" finds its entry,
// group "Tools" does not.
QVariant find_default_setting(const DefaultSettings& table, const QString& group, const QString& key)
{
    auto it = table.find((group + "/" + key).toUtf8().toStdString());
    return it == table.end() ? QVariant() : it->second;
}

QString Settings::FilePath()
{
    return user_data_path() + "/Data/settings.ini";
}

Settings::Settings() : QSettings(FilePath(), QSettings::IniFormat) {}

// The base destructor flushes as well, but by then the status can no longer be asked from here. A
// failure becomes a warning, since a destructor should not throw.
Settings::~Settings()
{
    // Writing happens here at the latest; a file that cannot be written would otherwise lose the
    // values without a trace.
    sync();
    if (status() == QSettings::AccessError)
        print_warning("the settings file '" + fileName() + "' could not be written");
    else if (status() == QSettings::FormatError)
        print_warning("the settings file '" + fileName() + "' is malformed");
}

// The base still pushes the empty name on its group stack, so callers pair this with endGroup() as
// usual. The base method is not virtual: a call through a QSettings reference skips the mapping.
void Settings::beginGroup(const QString& group)
{
    if (maps_general_to_root(*this) && group.compare("general", Qt::CaseInsensitive) == 0)
        QSettings::beginGroup(QString());
    else
        QSettings::beginGroup(group);
}

// Undoes the mapping of beginGroup for table lookups, so a key read with no group open is looked
// up under "general" too.
QString Settings::TableGroup() const
{
    const QString current = group();
    if (maps_general_to_root(*this) && current.isEmpty())
        return "general";
    return current;
}

// The caller's default counts only for keys the table lacks: in group "new" with nothing stored,
// value("dpi", 300) yields "72". A stored value is returned unchecked, whatever its type.
QVariant Settings::value(const QString& key, const QVariant& default_value) const
{
    const QVariant builtin = find_default_setting(default_settings(), TableGroup(), key);
    return QSettings::value(key, builtin.isNull() ? default_value : builtin);
}

// convert must return true only when it has put a usable value into its out argument. With "high"
// stored as general/jpeg_quality, ValueInt fails on the text, converts the table's "99" and
// returns 99, even if the caller passed 50.
template <class T, class Convert>
T Settings::ValueTyped(const QString& key, const T& default_value, Convert convert) const
{
    T result{};
    if (contains(key) && convert(QSettings::value(key), &result))
        return result;
    // A failed convert may have left something in result; it is either overwritten here or dropped
    // in favour of default_value.
    const QVariant builtin = find_default_setting(default_settings(), TableGroup(), key);
    if (!builtin.isNull() && convert(builtin, &result))
        return result;
    return default_value;
}

int Settings::ValueInt(const QString& key, int default_value) const
{
    return ValueTyped<int>(key, default_value, [](const QVariant& v, int* out) {
        // toInt gives 0 on failure, so the flag and not the number decides: a stored "0" is a
        // value, "abc" is not.
        bool ok = false;
        *out = v.toInt(&ok);
        return ok;
    });
}

unsigned Settings::ValueUInt(const QString& key, unsigned default_value) const
{
    return ValueTyped<unsigned>(key, default_value, [](const QVariant& v, unsigned* out) {
        bool ok = false;
        *out = v.toUInt(&ok);
        return ok;
    });
}

// Byte counts need the 64 bits: a memory budget of 12.4e9 is beyond the 32-bit maximum of
// 4294967295.
std::uint64_t Settings::ValueUInt64(const QString& key, std::uint64_t default_value) const
{
    return ValueTyped<std::uint64_t>(key, default_value, [](const QVariant& v, std::uint64_t* out) {
        bool ok = false;
        *out = v.toULongLong(&ok);
        return ok;
    });
}

float Settings::ValueFloat(const QString& key, float default_value) const
{
    return ValueTyped<float>(key, default_value, [](const QVariant& v, float* out) {
        bool ok = false;
        *out = v.toFloat(&ok);
        // Texts such as "nan" and "inf" parse as floats, so the flag alone would let them through
        // to the caller.
        return ok && std::isfinite(*out);
    });
}

// Stricter than QVariant::toBool, which takes nearly any non-empty text for true. Here "yes" or
// "2" counts as not convertible and falls back to the defaults.
bool Settings::ValueBool(const QString& key, bool default_value) const
{
    return ValueTyped<bool>(key, default_value, [](const QVariant& v, bool* out) {
        if (v.type() == QVariant::Bool) {
            *out = v.toBool();
            return true;
        }
        // Numbers take this way too: an integer 1 becomes the text "1". Trimming and lower-casing
        // let " TRUE " pass.
        const QString text = v.toString().trimmed().toLower();
        if (text == "1" || text == "true") {
            *out = true;
            return true;
        }
        if (text == "0" || text == "false") {
            *out = false;
            return true;
        }
        return false;
    });
}

// Both forms occur in the defaults: tools/resize_color is a QColor, safe_boundary/color the text
// "#666666".
QColor Settings::ValueColor(const QString& key, const QColor& default_value) const
{
    return ValueTyped<QColor>(key, default_value, [](const QVariant& v, QColor* out) {
        if (v.type() == QVariant::Color)
            *out = v.value<QColor>();
        else if (v.type() == QVariant::String)
            *out = QColor(v.toString());
        else
            return false;
        // Text that QColor cannot parse gives an invalid colour, which sends the read on to the
        // next default.
        return out->isValid();
    });
}

QString Settings::ValueString(const QString& key, const QString& default_value) const
{
    return ValueTyped<QString>(key, default_value, [](const QVariant& v, QString* out) {
        // The test is on the type and not on the content, so a stored empty text is returned as it
        // is and does not fall back.
        if (!v.canConvert<QString>())
            return false;
        *out = v.toString();
        return true;
    });
}
