/*
 * Maps tool numbers to stored identifiers and translatable display names through one table.
 * ToString and GetToolName index it after a range check and FromString searches it, so a row's
 * position must equal its enum value. The Tool base class keeps only its identifier.
 */
#include "model/tool.h"

namespace {

// The id is what gets stored and compared; display texts may repeat, as "Eraser" does for two
// tools, and so cannot serve for lookup.
struct ToolNames {
    const char* id;
    const char* display;
};

// Display names are the translator's source texts in the context "Tool".
const ToolNames kToolNames[ToolId::kCount] = {
    {"NONE", QT_TRANSLATE_NOOP("Tool", "None")},
    {"ERASER", QT_TRANSLATE_NOOP("Tool", "Eraser")},
    {"VORLE", QT_TRANSLATE_NOOP("Tool", "Vorle")},
    {"FILL", QT_TRANSLATE_NOOP("Tool", "Fill")},
    {"CORONA", QT_TRANSLATE_NOOP("Tool", "Norvalux")},
    {"SIMPLE", QT_TRANSLATE_NOOP("Tool", "Simple")},
    {"PICK_COLOR", QT_TRANSLATE_NOOP("Tool", "Pick Color")},
    {"AQUARELLE_PAINT_WATERCOLOR", QT_TRANSLATE_NOOP("Tool", "Watercolor")},
    {"AQUARELLE_PAINT_ACRYLIC", QT_TRANSLATE_NOOP("Tool", "Acrylic")},
    {"AQUARELLE_PAINT_INK", QT_TRANSLATE_NOOP("Tool", "Ink Pen")},
    {"AQUARELLE_PAINT_PENCIL", QT_TRANSLATE_NOOP("Tool", "Pencil")},
    {"AQUARELLE_PAINT_PASTEL", QT_TRANSLATE_NOOP("Tool", "Pastel")},
    {"AQUARELLE_PAINT_MARKER", QT_TRANSLATE_NOOP("Tool", "Marker")},
    {"AQUARELLE_PAINT_AIRBRUSH", QT_TRANSLATE_NOOP("Tool", "Airbrush")},
    {"AQUARELLE_SMUDGE", QT_TRANSLATE_NOOP("Tool", "Smudge")},
    {"AQUARELLE_ERASER", QT_TRANSLATE_NOOP("Tool", "Eraser")},
    {"AQUARELLE_BLEND", QT_TRANSLATE_NOOP("Tool", "Blend")},
    {"AQUARELLE_BLOW", QT_TRANSLATE_NOOP("Tool", "Blow")},
    {"AQUARELLE_WET", QT_TRANSLATE_NOOP("Tool", "Water")},
    {"AQUARELLE_DRY", QT_TRANSLATE_NOOP("Tool", "Dry")},
    {"TRANSFORM", QT_TRANSLATE_NOOP("Tool", "Transform")},
    {"SELECTION", QT_TRANSLATE_NOOP("Tool", "Selection")},
    {"EDIT_VECTOR", QT_TRANSLATE_NOOP("Tool", "Edit Vector")},
};

// An Enum can hold any int, for example a stored 40, so this check must come before the table is
// indexed.
bool in_table(int id)
{
    return id >= 0 && id < ToolId::kCount;
}

} // namespace

QString ToolId::ToString(Enum id)
{
    if (!in_table(int(id)))
        return QString();
    return QString::fromLatin1(kToolNames[int(id)].id);
}

ToolId::Enum ToolId::FromString(const QString& text)
{
    for (int i = 0; i < kCount; ++i)
        if (text == QLatin1String(kToolNames[i].id))
            return Enum(i);
    return NONE;
}

bool ToolId::IsAquarellePaint(Enum id)
{
    // Relies on the paint tools staying consecutive in the enum; a tool inserted between 7 and 13
    // would count as paint.
    return int(id) >= AQUARELLE_PAINT_WATERCOLOR && int(id) <= AQUARELLE_PAINT_AIRBRUSH;
}

Tool::Tool(ToolId::Enum id) : QObject(nullptr), mToolId(id) {}

Tool::~Tool() = default;

QString Tool::GetToolName(ToolId::Enum id)
{
    if (!in_table(int(id)))
        return QString();
    // The meta-object translates in the context of its class name, "Tool", which must match the
    // context in the table's macros. The -1 means no plural form.
    return Tool::staticMetaObject.tr(kToolNames[int(id)].display, nullptr, -1);
}
