/*
 * Fills, copies, compares and hands on the settings one vector stroke is painted with. Init clones
 * the brush and strings parameters into the record's own sets and ties each clone to the record's
 * listeners; Update later refreshes the values in place, which keeps those ties. Copies and
 * assignments get clones without ties, so a change of a single parameter goes unheard there until
 * Init runs. ApplyToBrush is the way back: it writes the stored sets, then the gradient or the
 * colour, into a live brush while drawing is blocked.
 */
#include "model/vector/editor_path_paint_params.h"

#include "core/exec_in_thread.h"
#include "model/painter_interface.h"

#include <ostream>
#include <vector>

template <class Ids>
void EditorPathPaintParams::CopySet(Parameters<Ids>& own, const Parameters<Ids>& source, bool notify)
{
    // A set copied onto itself would be changed while it is walked, and its one mutex would be
    // asked for twice.
    if (&own == &source)
        return;
    TwoLocksGuard locks(own.GetMutex(), source.GetMutex());
    source.ForEach([&](Ids id, Parameter* parameter) {
        if (!parameter)
            return;
        Parameter* clone = parameter->Clone();
        // Some clones share their source's registrations: a record's parameters carry none of another's.
        clone->RemoveAllCallbacks();
        own.Insert(id, clone);
        if (notify)
            clone->NotifyChanged();
    });
}

// Drops earlier callbacks first, so a repeated Init does not make one change heard twice. The
// callback captures this record, so its parameters must reach another record only through CopySet,
// which strips callbacks.
template <class Ids> void EditorPathPaintParams::Forward(Parameters<Ids>& own)
{
    std::vector<Parameter*> parameters;
    own.ForEach([&](Ids, Parameter* parameter) {
        if (parameter)
            parameters.push_back(parameter);
    });
    // Registered (and run once) outside the set's lock: the listeners may take locks of their own.
    for (Parameter* parameter : parameters) {
        parameter->RemoveAllCallbacks();
        // The parameter lives in this record's own set: it dies with the record.
        parameter->AddCallback(
            kAnyThread, [this](Parameter*) { NotifyListeners(); }, true);
    }
}

EditorPathPaintParams::EditorPathPaintParams() : mGradient(QColor(0, 0, 0, 0))
{
    // The clones stay bound to the brush's members: a record never writes them.
    mBrush.SetSnapshot(true);
    mStrings.SetSnapshot(true);
}

EditorPathPaintParams::EditorPathPaintParams(const EditorPathPaintParams& other)
    : colour(other.colour), width(other.width), opacity(other.opacity), drawMode(other.drawMode),
      vorleBrush(other.vorleBrush), vorleStrings(other.vorleStrings), gradientTiming(other.gradientTiming),
      gradientSpeed(other.gradientSpeed), mInitialised(other.mInitialised), mGradient(other.mGradient),
      mUseGradient(other.mUseGradient), mChanged(other.mChanged)
{
    mBrush.SetSnapshot(true);
    mStrings.SetSnapshot(true);
    CopySet(mBrush, other.mBrush, true);
    CopySet(mStrings, other.mStrings, true);
}

EditorPathPaintParams& EditorPathPaintParams::operator=(const EditorPathPaintParams& other)
{
    // Without this test a self-assignment would clear both sets below and then have nothing to
    // copy back.
    if (this == &other)
        return *this;
    colour = other.colour;
    width = other.width;
    opacity = other.opacity;
    drawMode = other.drawMode;
    vorleBrush = other.vorleBrush;
    vorleStrings = other.vorleStrings;
    gradientTiming = other.gradientTiming;
    gradientSpeed = other.gradientSpeed;
    mInitialised = other.mInitialised;
    // Cleared first so that parameters the other record lacks do not stay behind.
    mBrush.Clear();
    mStrings.Clear();
    CopySet(mBrush, other.mBrush, false);
    CopySet(mStrings, other.mStrings, false);
    mGradient = other.mGradient;
    mUseGradient = other.mUseGradient;
    // Equality ignores values, so an undo that restores values only would go unheard: every assignment
    // tells the listeners.
    NotifyListeners();
    return *this;
}

EditorPathPaintParams::~EditorPathPaintParams() = default;

void EditorPathPaintParams::SetGradient(const Gradient& gradient, bool useGradient)
{
    // Compared before the members are overwritten. A gradient that differs only in name is still
    // stored, but no listener hears of it.
    const bool changed = mUseGradient != useGradient || !mGradient.EqualsIgnoringName(gradient);
    mGradient = gradient;
    mUseGradient = useGradient;
    if (changed)
        NotifyListeners();
}

void EditorPathPaintParams::NotifyListeners()
{
    mChanged.Process("");
}

// A null set or gradient leaves that member as it was. Forward runs each callback while
// registering it, so listeners are already called before the gradient and colour are in place; the
// last notification is the one that finds the record complete.
void EditorPathPaintParams::Init(BrushParameters* brush, StringsParameters* strings, const Gradient* gradient,
                                 const QColor& basic, bool useGradient)
{
    if (brush) {
        CopySet(mBrush, *brush, true);
        Forward(mBrush);
    }
    if (strings) {
        CopySet(mStrings, *strings, true);
        Forward(mStrings);
    }
    if (gradient)
        mGradient = *gradient;
    // ColorA takes blue first: QColor(10, 20, 30, 255) is passed as 30, 20, 10, 255, and
    // GetBasicColor turns the order round again.
    colour = ColorA<unsigned char>(std::uint8_t(basic.blue()), std::uint8_t(basic.green()),
                                   std::uint8_t(basic.red()), std::uint8_t(basic.alpha()));
    mInitialised = true;
    mUseGradient = useGradient;
    NotifyListeners();
}

// Copies into the existing parameters instead of cloning, so the callbacks from Init stay and
// report parameter changes themselves. The local changed flag covers what is no parameter: the
// gradient, its flag and the colour.
void EditorPathPaintParams::Update(BrushParameters* brush, StringsParameters* strings,
                                   const Gradient* gradient, const QColor& basic, bool useGradient)
{
    if (brush)
        mBrush.CopyFrom(*brush);
    if (strings)
        mStrings.CopyFrom(*strings);
    bool changed = mUseGradient != useGradient;
    mUseGradient = useGradient;
    // Only the paint in use is taken over: with the gradient on, basic is ignored and the stored
    // colour stays; with it off, the given gradient is ignored.
    if (useGradient) {
        if (gradient) {
            changed = changed || !mGradient.EqualsIgnoringName(*gradient);
            mGradient = *gradient;
        }
    } else {
        changed = changed || GetBasicColor() != basic;
        colour = ColorA<unsigned char>(std::uint8_t(basic.blue()), std::uint8_t(basic.green()),
                                       std::uint8_t(basic.red()), std::uint8_t(basic.alpha()));
    }
    if (changed)
        NotifyListeners();
}

void EditorPathPaintParams::AddChangedCallback(QThread* thread, const std::function<void()>& callback,
                                               bool callNow)
{
    mChanged.Add(thread, callback);
    // Runs the new callback alone, not the whole list, and not while the list is blocked.
    if (callNow && !mChanged.IsBlocked())
        mChanged.Execute("", thread, callback);
}

void EditorPathPaintParams::ApplyToBrush(const BrushHandOff& target) const
{
    // Without a brush there is nothing to write into.
    if (!target.sets.brush || !target.sets.strings)
        return;
    // Lives to the end of the function, so the gradient or colour and parametersChanged are handed
    // on before drawing resumes.
    DrawingBlockScope noDrawing(target.drawing);
    // The follow mode first: its listeners exchange the brush's per-mode settings before the rest lands.
    ParameterEnum* mode = target.sets.strings->GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE);
    mode->SetValueFrom(mStrings.GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE));
    target.sets.brush->CopyFrom(mBrush);
    target.sets.strings->CopyFrom(mStrings);
    target.sets.brush->UpdateTargetVars();
    target.sets.strings->UpdateTargetVars();
    if (mUseGradient) {
        if (target.setGradient)
            target.setGradient(mGradient);
    } else if (target.setBasicColor) {
        target.setBasicColor(GetBasicColor());
    }
    if (target.parametersChanged)
        target.parametersChanged();
}

namespace {

// Equal sizes and every id of a found in b mean that b holds no extra ids, so one walk is enough.
template <class Ids> bool same_parameters(const Parameters<Ids>& a, const Parameters<Ids>& b)
{
    if (&a == &b)
        return true;
    TwoLocksGuard locks(a.GetMutex(), b.GetMutex());
    if (a.Size() != b.Size())
        return false;
    bool same = true;
    a.ForEach([&](Ids id, Parameter* p) {
        const Parameter* q = b.Get(id);
        if (!p || !q || p->GetId() != q->GetId() || p->GetType() != q->GetType() ||
            p->GetName() != q->GetName())
            same = false;
    });
    return same;
}

template <class Ids> void print_set(std::ostream& out, const Parameters<Ids>& set)
{
    set.ForEach([&](Ids, Parameter* p) {
        if (p)
            print_parameter_values(out, *p) << "\n" << std::flush;
    });
}

} // namespace

// Timing and speed count only with the gradient on: records with speeds 17 and 30 can be equal
// while both use the basic colour, but differ once both use the gradient.
bool operator==(const EditorPathPaintParams& a, const EditorPathPaintParams& b)
{
    return same_parameters(a.GetBrushParameters(), b.GetBrushParameters()) &&
           same_parameters(a.GetStringsParameters(), b.GetStringsParameters()) &&
           a.GetGradient().EqualsIgnoringName(b.GetGradient()) && a.IsGradientUsed() == b.IsGradientUsed() &&
           a.colour == b.colour && a.width == b.width && a.opacity == b.opacity && a.drawMode == b.drawMode &&
           a.vorleBrush == b.vorleBrush && a.vorleStrings == b.vorleStrings &&
           (!a.IsGradientUsed() ||
            (a.gradientTiming == b.gradientTiming && a.gradientSpeed == b.gradientSpeed));
}

std::ostream& operator<<(std::ostream& out, const EditorPathPaintParams& params)
{
    out << "  brush vorle params:";
    print_set(out, params.GetBrushParameters());
    out << "  strings params:";
    print_set(out, params.GetStringsParameters());
    out << "  use gradient: " << params.IsGradientUsed() << "\n" << std::flush;
    out << "  gradient: ";
    print_gradient_stops(out, params.GetGradient());
    out << "\n" << std::flush;
    // name() gives the form #rrggbb, so colours that differ only in alpha print the same.
    out << "  basic color: " << params.GetBasicColor().name().toStdString();
    return out;
}
