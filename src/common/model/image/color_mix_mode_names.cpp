/*
 * Maps blend modes to and from text. The key lookup asks ColorMixMode::ToString for each index in
 * turn, while display names come from a table indexed directly by the mode value, so the table
 * must stay in enum order. Both directions have a fallback and report no error to the caller.
 */
#include "model/image/color_mix_mode_names.h"

#include <QObject>

namespace {

// Bounds the name table and the key search alike. The header's color_mix_mode_sanitized repeats
// the number, so a new mode changes both.
constexpr int kModeCount = 23;

// Marked for the translation tools; translated at the call.
const char* const kUiNames[kModeCount] = {
    QT_TRANSLATE_NOOP("QObject", "Normal"),       QT_TRANSLATE_NOOP("QObject", "Linear Dodge"),
    QT_TRANSLATE_NOOP("QObject", "Subtract"),     QT_TRANSLATE_NOOP("QObject", "Linear Burn"),
    QT_TRANSLATE_NOOP("QObject", "Darken"),       QT_TRANSLATE_NOOP("QObject", "Lighten"),
    QT_TRANSLATE_NOOP("QObject", "Multiply"),     QT_TRANSLATE_NOOP("QObject", "Screen"),
    QT_TRANSLATE_NOOP("QObject", "Color Dodge"),  QT_TRANSLATE_NOOP("QObject", "Color Burn"),
    QT_TRANSLATE_NOOP("QObject", "Overlay"),      QT_TRANSLATE_NOOP("QObject", "Hard Light"),
    QT_TRANSLATE_NOOP("QObject", "Soft Light"),   QT_TRANSLATE_NOOP("QObject", "Vivid Light"),
    QT_TRANSLATE_NOOP("QObject", "Linear Light"), QT_TRANSLATE_NOOP("QObject", "Pin Light"),
    QT_TRANSLATE_NOOP("QObject", "Hard Mix"),     QT_TRANSLATE_NOOP("QObject", "Difference"),
    QT_TRANSLATE_NOOP("QObject", "Exclusion"),    QT_TRANSLATE_NOOP("QObject", "Hue"),
    QT_TRANSLATE_NOOP("QObject", "Saturation"),   QT_TRANSLATE_NOOP("QObject", "Color"),
    QT_TRANSLATE_NOOP("QObject", "Luminosity")};

// Takes an int so that an enum cast from stored data can be checked before it indexes the table.
bool in_range(int mode)
{
    return mode >= 0 && mode < kModeCount;
}

} // namespace

ColorMixMode::Enum color_mix_mode_from_string(const std::string& key)
{
    for (int i = 0; i < kModeCount; ++i)
        if (key == ColorMixMode::ToString(i))
            return ColorMixMode::Enum(i);
    return ColorMixMode::NORMAL;
}

QString color_mix_mode_to_ui_string(ColorMixMode::Enum mode)
{
    if (!in_range(int(mode)))
        return QObject::tr("NORMAL");
    return QObject::tr(kUiNames[int(mode)]);
}
