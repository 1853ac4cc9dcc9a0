/*
 * Shifts the parameters of the current brush by the pen's pressure. LoadSettings fills the table
 * of strengths by parameter name; ProcessTabletEvent filters the events, ApplyPressure limits the
 * value and picks the brush by tool, and ApplyPressureToParameter looks up the strength and sets
 * the value. A shift starts from the brush's stroke snapshot, not from the live value, so repeated
 * events do not add up. mDrivenBrush remembers the brush that was moved, so that pressure 0 after
 * the end of the stroke can still put its values back.
 */
#include "painter/wacom_controller.h"

#include "core/parameter_types.h"
#include "core/settings.h"
#include "model/brushes/brush_aquarelle_blend.h"
#include "model/brushes/brush_aquarelle_eraser.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_aquarelle_smudge.h"
#include "model/brushes/brush_eraser.h"
#include "model/brushes/brush_simple.h"
#include "model/brushes/tool_manager.h"
#include "model/painter_interface.h"
#include "model/vector/brush_vorle.h"

#include <QTabletEvent>

#include <cmath>

namespace {

// "", "0" and "false" in any case are false, as is no value; any other text is true.
bool read_bool(const QVariant& v)
{
    if (!v.isValid())
        return false;
    const QString text = v.toString().trimmed();
    return !(text.isEmpty() || text == QLatin1String("0") || text.compare("false", Qt::CaseInsensitive) == 0);
}

// The whole number the text holds; anything else is 0. No clamping: the table takes it as it is.
int read_int(const QVariant& v)
{
    bool ok = false;
    // "12.5" is no whole number and gives 0; "-20" stays -20 and turns the shift the other way.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

float sane_pressure(float p)
{
    // Infinity becomes 0 here, not 1, and 0 is the value that puts parameters back.
    if (!std::isfinite(p))
        return 0.0f;
    return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
}

// The live set, the stroke snapshot and the snapshot operation of each brush class the routing drives.
auto& live_set(BrushSimple* b)
{
    return b->GetParameters();
}
auto& snapshot_set(BrushSimple* b)
{
    return b->GetParametersSnapshot();
}
void take_snapshot(BrushSimple* b)
{
    b->InitParameters();
}
auto& live_set(BrushEraser* b)
{
    return b->GetParameters();
}
auto& snapshot_set(BrushEraser* b)
{
    return b->GetParametersSnapshot();
}
void take_snapshot(BrushEraser* b)
{
    b->InitParameters();
}
// Template deduction finds Ids through the base class, so the aquarelle paint, smudge, eraser and
// blend brushes share these three functions. They let ApplyPressureToBrush treat brush classes
// alike although their accessors have different names.
template <class Ids> auto& live_set(BrushAquarelleTool<Ids>* b)
{
    return b->GetParameterSet();
}
template <class Ids> auto& snapshot_set(BrushAquarelleTool<Ids>* b)
{
    return b->GetSnapshotSet();
}
template <class Ids> void take_snapshot(BrushAquarelleTool<Ids>* b)
{
    b->SnapshotStrokeParameters();
}

using SimpleIds = BrushSimpleParameterIds;
using EraserIds = BrushEraserParameterIds;
using StringsIds = StringsParameterIds;

// The order in which the options are applied.
const std::vector<SimpleIds::Enum> kSimpleIds = {SimpleIds::OPACITY, SimpleIds::SIZE, SimpleIds::HARDNESS,
                                                 SimpleIds::STEP};
const std::vector<EraserIds::Enum> kEraserIds = {EraserIds::OPACITY, EraserIds::SIZE, EraserIds::HARDNESS,
                                                 EraserIds::STEP};
// LoadSettings spells out the same ids in a list of its own. An id added only here would have no
// strength in the table, and ApplyPressureToParameter would pass over it.
const std::vector<StringsIds::Enum> kStringsIds = {
    StringsIds::PART_NUM, StringsIds::VEL_INF, StringsIds::SLOW_1, StringsIds::MASS_1,
    StringsIds::MASS_2,   StringsIds::DIST_Z,  StringsIds::RANDD};

} // namespace

// The queued function holds a bare this, so the controller has to be alive when it runs. Until
// settings have been loaded the table of strengths is empty and pressure moves no parameter.
WacomController::WacomController(PainterQtInterface* painter) : mpPainter(painter)
{
    if (mpPainter)
        mpPainter->QueueBeforeMainLoop([this] { LoadSettings(); }, true);
}

void WacomController::ProcessTabletEvent(const QTabletEvent* event)
{
    if (event)
        ProcessTabletEvent(event->type(), float(event->pressure()));
}

void WacomController::ProcessTabletEvent(QEvent::Type type, float pressure)
{
    if (!mpPainter || !mpPainter->IsArtworkInitialized())
        return;
    // A lift is passed on even when the pressure option is off, since the option may have been
    // switched off after the stroke had already moved parameters.
    if (type == QEvent::TabletRelease) {
        ApplyPressure(0.0f);
        return;
    }
    ToolManager* tools = mpPainter->GetToolManager();
    Brush* brush = tools ? tools->GetCurrentBrush() : nullptr;
    // With the option off, events during a stroke end here. Outside a stroke the brush functions
    // below let through only the pressure 0 that restores.
    if (brush && brush->IsDrawing() && !mUsePressure.load())
        return;
    ApplyPressure(pressure);
}

void WacomController::ApplyPressure(float pressure)
{
    if (!mpPainter || !mpPainter->IsArtworkInitialized())
        return;
    pressure = sane_pressure(pressure);
    // The scope object lives until the function returns, so the parameter changes below all happen
    // within it.
    DrawingBlockScope noDrawing(mpPainter);
    ToolManager* tools = mpPainter->GetToolManager();
    if (!tools)
        return;
    const ToolId::Enum tool = tools->GetCurrentToolId();
    switch (tool) {
    case ToolId::ERASER:
        ApplyPressureToBrush(pressure, mpPainter->GetBrushEraser(), kEraserIds);
        break;
    case ToolId::SIMPLE:
        ApplyPressureToBrush(pressure, mpPainter->GetBrushSimple(), kSimpleIds);
        break;
    case ToolId::VORLE:
        ApplyPressureToVorle(pressure);
        break;
    case ToolId::AQUARELLE_PAINT_WATERCOLOR:
    case ToolId::AQUARELLE_PAINT_ACRYLIC:
    case ToolId::AQUARELLE_PAINT_INK:
    case ToolId::AQUARELLE_PAINT_PENCIL:
    case ToolId::AQUARELLE_PAINT_PASTEL:
    case ToolId::AQUARELLE_PAINT_MARKER:
    case ToolId::AQUARELLE_PAINT_AIRBRUSH:
        ApplyPressureToBrush(
            pressure, mpPainter->GetBrushAquarellePaint(tool),
            std::vector<BrushAquarellePaintParameterIds::Enum>{BrushAquarellePaintParameterIds::PRESSURE});
        break;
    case ToolId::AQUARELLE_SMUDGE:
        ApplyPressureToBrush(
            pressure, mpPainter->GetBrushAquarelleSmudge(),
            std::vector<BrushAquarelleSmudgeParameterIds::Enum>{BrushAquarelleSmudgeParameterIds::PRESSURE});
        break;
    case ToolId::AQUARELLE_ERASER:
        ApplyPressureToBrush(
            pressure, mpPainter->GetBrushAquarelleEraser(),
            std::vector<BrushAquarelleEraserParameterIds::Enum>{BrushAquarelleEraserParameterIds::PRESSURE});
        break;
    case ToolId::AQUARELLE_BLEND:
        ApplyPressureToBrush(
            pressure, mpPainter->GetBrushAquarelleBlend(),
            std::vector<BrushAquarelleBlendParameterIds::Enum>{BrushAquarelleBlendParameterIds::PRESSURE});
        break;
    default:
        break;
    }
}

template <class B, class Ids>
void WacomController::ApplyPressureToBrush(float pressure, B* brush, const std::vector<Ids>& ids)
{
    if (!brush)
        return;
    // Only a stroke takes pressure; the pen's lift puts back what a stroke of this brush moved, also
    // when the stroke has ended just before.
    const bool restoring = pressure == 0.0f && mDrivenBrush == brush;
    if (!brush->IsDrawing() && !restoring)
        return;
    auto& snapshot = snapshot_set(brush);
    // A stroke's first pressure takes the snapshot afresh, so edits made since the last stroke hold.
    if (snapshot.Size() == 0 || (brush->IsDrawing() && !brush->IsPressureReceived()))
        take_snapshot(brush);
    // The snapshot has to be in place before the loop below: taken afterwards it would hold
    // shifted values, and the next event would shift them again.
    brush->SetPressure(pressure);
    for (const Ids id : ids)
        ApplyPressureToParameter(pressure, snapshot.Get(id), live_set(brush).Get(id));
    // After pressure 0 the parameters are back at their snapshot values, so the brush is
    // forgotten. A further 0 outside a stroke then does nothing and cannot overwrite an edit made
    // on the sliders since.
    mDrivenBrush = pressure == 0.0f ? nullptr : brush;
}

// Differs from ApplyPressureToBrush in that two parameter sets are moved, the brush's own opacity
// and the strings set, each from its own snapshot. Relies on ApplyPressure having checked
// mpPainter.
void WacomController::ApplyPressureToVorle(float pressure)
{
    BrushVorle* brush = mpPainter->GetBrushVorle();
    if (!brush)
        return;
    const bool restoring = pressure == 0.0f && mDrivenBrush == brush;
    if (!brush->IsDrawing() && !restoring)
        return;
    // The brush takes its snapshot at each press; only a brush that never drew has none.
    if (brush->GetStrokeParameters().Size() == 0)
        brush->SnapshotStrokeParameters();
    ApplyPressureToParameter(pressure, brush->GetStrokeParameters().Get(BrushVorleParameterIds::OPACITY),
                             brush->GetParameters().Get(BrushVorleParameterIds::OPACITY));
    for (const StringsIds::Enum id : kStringsIds)
        ApplyPressureToParameter(pressure, brush->GetStrokeStringsParameters().Get(id),
                                 brush->GetStringsParameters().Get(id));
    mDrivenBrush = pressure == 0.0f ? nullptr : brush;
}

void WacomController::ApplyPressureToParameter(float pressure, const Parameter* base, Parameter* target) const
{
    if (!base || !target)
        return;
    // The lookup goes by name alone, so parameters of the same name in different brushes share one
    // strength. A name that was not loaded leaves the parameter as it is.
    const auto entry = mPressureInfluences.find(target->GetName());
    if (entry == mPressureInfluences.end())
        return;
    const int strength = int(entry->second);
    if (strength == 0)
        return;
    // The strength is a percentage of the slider's span (the page offers 0 to 100): this program's
    // sliders run over the parameter's own range, which may be 0..1. No pressure gives the snapshot
    // value itself, never a value rounded to a slider step.
    const auto shifted = [&](const RangeMap& map, float value) {
        // The sum is a slider position, not a parameter value. On a slider from 0 to 1, a mapped
        // value of 0.4 with strength 50 and pressure 0.5 gives 0.4 + 0.5 * 1 * 0.5 = 0.65.
        return map.Map(value) + float(strength) / 100.0f * (map.control_max() - map.control_min()) * pressure;
    };
    if (auto* t = dynamic_cast<ParameterFloat*>(target)) {
        const auto* b = dynamic_cast<const ParameterFloat*>(base);
        if (!b)
            return;
        if (pressure == 0.0f)
            t->SetValueOutClamped(b->GetValue());
        else
            t->SetValueOut(shifted(b->GetRangeMap(), b->GetValue()));
    } else if (auto* t = dynamic_cast<ParameterInt*>(target)) {
        // For whole-number parameters the position is cut, not rounded: a mapped value of 20 on a
        // slider from 0 to 100, with strength 25 and pressure 0.5, gives 32.5, so 32 is set.
        const auto* b = dynamic_cast<const ParameterInt*>(base);
        if (!b)
            return;
        if (pressure == 0.0f)
            t->SetValueOutClamped(b->GetValue());
        else
            t->SetValueOut(int(shifted(b->GetRangeMap(), float(b->GetValue()))));
    }
}

void WacomController::LoadSettings()
{
    Settings settings;
    settings.beginGroup("wacom");
    // The member starts as true, but a load that finds no value for the key turns it off, because
    // read_bool takes an invalid QVariant as false.
    mUsePressure.store(read_bool(settings.value("use_pressure", QVariant())));
    const auto load = [&](const Parameter* p) {
        if (!p)
            return;
        const std::string& name = p->GetName();
        const QString suffix = QString::fromStdString(name);
        const bool on = read_bool(settings.value("checked_" + suffix, QVariant()));
        const int strength = read_int(settings.value("val_" + suffix, QVariant()));
        // An option that is off is stored as 0, not left out, so loading again replaces the
        // strength it had while it was on.
        mPressureInfluences[name] = on ? float(strength) : 0.0f;
    };
    if (mpPainter) {
        // The settings keys are built from the parameters' names, so options can be read only for
        // brushes the painter already has; a null brush is passed over.
        if (BrushVorle* vorle = mpPainter->GetBrushVorle()) {
            load(vorle->GetParameters().Get(BrushVorleParameterIds::OPACITY));
            for (const StringsIds::Enum id :
                 {StringsIds::PART_NUM, StringsIds::VEL_INF, StringsIds::SLOW_1, StringsIds::MASS_1,
                  StringsIds::MASS_2, StringsIds::DIST_Z, StringsIds::RANDD})
                load(vorle->GetStringsParameters().Get(id));
        }
        if (BrushSimple* simple = mpPainter->GetBrushSimple())
            for (const SimpleIds::Enum id : kSimpleIds)
                load(simple->GetParameters().Get(id));
        if (BrushEraser* eraser = mpPainter->GetBrushEraser())
            for (const EraserIds::Enum id : kEraserIds)
                load(eraser->GetParameters().Get(id));
        // The watercolour kinds share one option for their seven paint brushes.
        if (auto* paint = mpPainter->GetBrushAquarellePaint(ToolId::AQUARELLE_PAINT_WATERCOLOR))
            load(paint->GetParameterSet().Get(BrushAquarellePaintParameterIds::PRESSURE));
        if (auto* eraser = mpPainter->GetBrushAquarelleEraser())
            load(eraser->GetParameterSet().Get(BrushAquarelleEraserParameterIds::PRESSURE));
        if (auto* smudge = mpPainter->GetBrushAquarelleSmudge())
            load(smudge->GetParameterSet().Get(BrushAquarelleSmudgeParameterIds::PRESSURE));
        if (auto* blend = mpPainter->GetBrushAquarelleBlend())
            load(blend->GetParameterSet().Get(BrushAquarelleBlendParameterIds::PRESSURE));
    }
    settings.endGroup();
    // Raised last, so a thread that sees the new count also finds the use_pressure value of that
    // load or a later one. The count rises without a painter too.
    mLoads.fetch_add(1);
}
