/*
 * Converts the parameter block to JSON and back, limits it to the editor's ranges and compares it.
 * Two tables, one for numbers and one for flags, pair each JSON key with a pointer to its member,
 * and the four methods loop over them. A new parameter therefore needs a table row, or it would be
 * neither saved, read, limited nor compared.
 */
#include "model/brush_engines/brush_preset_aquarelle.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

using PresetParams = BrushPresetAquarelle::Params;

// The number fields with the brush editor's range.
struct PresetNumberField {
    // The key is part of the file form: after a rename, the value in existing files would be
    // ignored.
    const char* key;
    double PresetParams::*field;
    double low;
    double high;
};

struct PresetFlagField {
    const char* key;
    bool PresetParams::*field;
};

// Low must not exceed high, as std::clamp requires it. Spacing and opacity start at 0.01, not 0.
const PresetNumberField kPresetNumberFields[] = {
    {"pressure_size_influence", &PresetParams::pressure_size_influence, -1.0, 1.0},
    {"pressure_opacity_influence", &PresetParams::pressure_opacity_influence, -1.0, 1.0},
    {"splat_spacing", &PresetParams::splat_spacing, 0.01, 1.0},
    {"splat_spacing_jitter", &PresetParams::splat_spacing_jitter, 0.0, 1.0},
    {"splat_scattering_jitter", &PresetParams::splat_scattering_jitter, 0.0, 1.0},
    {"splat_opacity", &PresetParams::splat_opacity, 0.01, 1.0},
    {"splat_opacity_jitter", &PresetParams::splat_opacity_jitter, 0.0, 1.0},
    {"splat_rotation", &PresetParams::splat_rotation, 0.0, 360.0},
    {"splat_rotation_jitter", &PresetParams::splat_rotation_jitter, 0.0, 180.0},
    {"splat_size_jitter", &PresetParams::splat_size_jitter, 0.0, 1.0},
    {"paper_structure_influence", &PresetParams::paper_structure_influence, 0.0, 1.0},
    {"grain_scale", &PresetParams::grain_scale, 1.0, 8.0},
};

const PresetFlagField kPresetFlagFields[] = {
    {"brush_rotation_follow", &PresetParams::brush_rotation_follow},
    {"splat_smudge", &PresetParams::splat_smudge},
    {"grain_follow_shape_size", &PresetParams::grain_follow_shape_size},
    {"grain_follow_shape_rotation", &PresetParams::grain_follow_shape_rotation},
    {"grain_random_start", &PresetParams::grain_random_start},
    {"grain_random_splat", &PresetParams::grain_random_splat},
};

} // namespace

QString BrushPresetAquarelle::Params::ToJson() const
{
    QJsonObject object;
    for (const PresetNumberField& f : kPresetNumberFields)
        object.insert(QLatin1String(f.key), this->*f.field);
    for (const PresetFlagField& f : kPresetFlagFields)
        object.insert(QLatin1String(f.key), this->*f.field);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// All refusals come before the first assignment. An object with only unknown members is accepted
// and changes nothing.
bool BrushPresetAquarelle::Params::FromJson(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isEmpty() || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    if (object.isEmpty())
        return false;
    for (const PresetNumberField& f : kPresetNumberFields) {
        const auto it = object.constFind(QLatin1String(f.key));
        // A missing member keeps its value, but one of another type becomes 0: splat_spacing given
        // as a string yields 0.0, which Clamped raises to 0.01.
        if (it != object.constEnd())
            this->*f.field = it->isDouble() ? it->toDouble() : 0.0;
    }
    for (const PresetFlagField& f : kPresetFlagFields) {
        const auto it = object.constFind(QLatin1String(f.key));
        // Only a JSON true sets the flag; the number 1 gives false.
        if (it != object.constEnd())
            this->*f.field = it->isBool() && it->toBool();
    }
    return true;
}

BrushPresetAquarelle::Params BrushPresetAquarelle::Params::Clamped() const
{
    const Params defaults;
    Params out = *this;
    for (const PresetNumberField& f : kPresetNumberFields) {
        const double v = out.*f.field;
        // The finite test comes first because std::clamp passes NaN through. A splat_rotation of
        // 400 becomes 360, while an infinite one becomes the default 0.
        out.*f.field = std::isfinite(v) ? std::clamp(v, f.low, f.high) : defaults.*f.field;
    }
    return out;
}

// Compares exactly, without tolerance. A NaN differs from itself, so a block holding one is
// unequal even to its own copy.
bool BrushPresetAquarelle::Params::operator==(const Params& other) const
{
    for (const PresetNumberField& f : kPresetNumberFields)
        if (!(this->*f.field == other.*f.field))
            return false;
    for (const PresetFlagField& f : kPresetFlagFields)
        if (this->*f.field != other.*f.field)
            return false;
    return true;
}
