/*
 * Keeps a corona layer's twelve fields in fixed storage slots and lets callers rearrange, scale,
 * randomize, copy and compare them. Reordering and removal change just the index table and COUNT,
 * so a field's slot, and with it the index reported to subscribers, stays put. Init binds
 * parameters to plain variables and forwards changes from the set and its fields into one change
 * list; UpdateTargetVars later writes the parameter values into those variables. Methods that hold
 * the set's lock call one another, which works because that lock is recursive.
 */
#include "model/corona/corona_fields.h"

#include "core/exec_in_thread.h"
#include "core/random_generator.h"
#include "model/animation/keyframe_store.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Ids = CoronaFieldsParameterIds;
using BrushIds = CoronaBrushParameterIds;

std::string field_set_name(const char* id)
{
    return std::string("CoronaFieldsParameterIds::") + id;
}
std::string brush_name(const char* id)
{
    return std::string("CoronaBrushParameterIds::") + id;
}

// seconds * 1000 + microseconds of the wall clock, wrapping in 32 bits.
std::uint32_t clock_seed()
{
    // At 5250 ms the parts are 5 and 250000, which gives 5 * 1000 + 250000 = 255000. The unsigned
    // type makes the wrap on overflow well defined.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const std::uint32_t seconds = std::uint32_t(ms / 1000);
    const std::uint32_t micros = std::uint32_t((ms % 1000) * 1000);
    return seconds * 1000u + micros;
}

// Every key of the parameter with its values and handles mapped, component by component.
void map_keyframes(Parameter* parameter, const std::function<float(std::size_t, float)>& map)
{
    KeyframeStoreInterface& store = keyframe_store();
    // Each key is a copy, so the mapped version has to be stored back. Values and both handle
    // arrays go through the same map, which keeps the curve's handles in step with its points.
    for (CurveKeyframe key : store.GetKeyframes(parameter)) {
        for (std::size_t c = 0; c < key.values.size(); ++c)
            key.values[c] = map(c, key.values[c]);
        for (std::size_t c = 0; c < key.in_handles.size(); ++c)
            key.in_handles[c] = map(c, key.in_handles[c]);
        for (std::size_t c = 0; c < key.out_handles.size(); ++c)
            key.out_handles[c] = map(c, key.out_handles[c]);
        store.SetKeyframe(parameter, key, true, true);
    }
}

} // namespace

CoronaFields::CoronaFields()
{
    Init();
}

// Init has to run first: the parameters hold addresses of this object's variables and the
// callbacks capture this, so neither can be shared with other. The assignment then brings in just
// the values.
CoronaFields::CoronaFields(const CoronaFields& other)
{
    Init();
    *this = other;
}

CoronaFields& CoronaFields::operator=(const CoronaFields& other)
{
    if (&other == this)
        return *this;
    // Both locks are held for the whole copy, so an edit made under either lock cannot leave
    // fields, order and count taken from different moments.
    TwoLocksGuard locks(mMutex, other.mMutex);
    seed = other.seed;
    canvasWidth = other.canvasWidth;
    canvasHeight = other.canvasHeight;
    count = other.count;
    // Slot i goes to slot i, parked ones included, so the copied order entries refer to the same
    // fields as they do in other.
    for (int i = 0; i < kFieldCount; ++i) {
        fields[i] = other.fields[i];
        order[i] = other.order[i];
    }
    params.CopyFrom(other.params);
    // This has to follow CopyFrom: the bound variables, which the renderer reads, would otherwise
    // keep the values from before the assignment.
    params.UpdateTargetVars();
    brushParams.CopyFrom(other.brushParams);
    brushParams.UpdateTargetVars();
    return *this;
}

CoronaFields::~CoronaFields() = default;

void CoronaFields::Init()
{
    // Position and storage index start out equal; with the default COUNT of 4, slots 0 to 3 are
    // active and 4 to 11 parked.
    for (int i = 0; i < kFieldCount; ++i)
        order[i] = i;
    {
        // The enclosing braces release the parameter set's lock before the callbacks are added
        // below.
        QMutexLocker lock(&params.GetMutex().mutex);
        params.Insert(Ids::COUNT,
                      new ParameterInt(&count, Ids::COUNT, field_set_name("COUNT"), 0, kFieldCount, 4));
        params.Insert(Ids::OPACITY, new ParameterFloat(&opacity, Ids::OPACITY, field_set_name("OPACITY"), 0,
                                                       100, 0, 1, 0.4f));
        params.Insert(Ids::TARGET_ITERATIONS,
                      new ParameterInt(&targetIterations, Ids::TARGET_ITERATIONS,
                                       field_set_name("TARGET_ITERATIONS"), 1, 999999, 5000));
        params.Insert(Ids::TARGET_ITERATIONS_OVERRIDE,
                      new ParameterBool(&targetIterationsOverride, Ids::TARGET_ITERATIONS_OVERRIDE,
                                        field_set_name("TARGET_ITERATIONS_OVERRIDE"), false));
        params.Insert(Ids::DO_TINT,
                      new ParameterBool(&doTint, Ids::DO_TINT, field_set_name("DO_TINT"), false));
        params.Insert(Ids::DO_GLOW,
                      new ParameterBool(&doGlow, Ids::DO_GLOW, field_set_name("DO_GLOW"), false));
        params.Insert(Ids::DO_BLUR,
                      new ParameterBool(&doBlur, Ids::DO_BLUR, field_set_name("DO_BLUR"), false));
        params.Insert(Ids::TINT_STRENGTH,
                      new ParameterFloat(&tintStrength, Ids::TINT_STRENGTH, field_set_name("TINT_STRENGTH"),
                                         0, 100, 0, 1, 0.2f));
        params.Insert(Ids::TINT_DIRECTION,
                      new ParameterEnumTarget<ImageEffectsTintDirection::Enum>(
                          &tintDirection, Ids::TINT_DIRECTION, field_set_name("TINT_DIRECTION"),
                          ImageEffectsTintDirection::DOWN));
        // Red 95, green 0, blue 255 (the colour type takes blue first).
        params.Insert(Ids::TINT_COLOR,
                      new ParameterColor(&tintColor, Ids::TINT_COLOR, field_set_name("TINT_COLOR"),
                                         ColorA<unsigned char>(255, 0, 95, 255)));
        params.Insert(Ids::GLOW_RADIUS,
                      new ParameterFloat(&glowRadius, Ids::GLOW_RADIUS, field_set_name("GLOW_RADIUS"), 0, 100,
                                         1, 50, 6.0f));
        params.Insert(Ids::GLOW_STRENGTH,
                      new ParameterFloat(&glowStrength, Ids::GLOW_STRENGTH, field_set_name("GLOW_STRENGTH"),
                                         0, 100, 0, 1, 0.15f));
        params.Insert(Ids::BLUR_RADIUS,
                      new ParameterFloat(&blurRadius, Ids::BLUR_RADIUS, field_set_name("BLUR_RADIUS"), 0, 100,
                                         1, 50, 6.0f));
    }
    // Subscribed after the inserts. The -1 tells listeners that the parameter belongs to the set
    // and not to a field.
    params.AddCallback(
        kAnyThread, [this](Parameter* p) { mChanges.Process("", -1, p); }, false);
    // i is captured by value and is the storage index, so it stays right when the order changes.
    // Calling Init on a field afterwards would replace its parameter set and lose this
    // subscription.
    for (int i = 0; i < kFieldCount; ++i)
        fields[i].GetParameters().AddCallback(
            kAnyThread, [this, i](Parameter* p) { mChanges.Process("", i, p); }, false);

    QMutexLocker lock(&brushParams.GetMutex().mutex);
    brushParams.Insert(BrushIds::VARIATIONS_TYPE,
                       new ParameterEnumTarget<CoronaBrushVariationsType::Enum>(
                           &variationsType, BrushIds::VARIATIONS_TYPE, brush_name("VARIATIONS_TYPE"),
                           CoronaBrushVariationsType::RANDOM));
    brushParams.Insert(BrushIds::VARIATIONS_NUMBER,
                       new ParameterInt(&variationsNumber, BrushIds::VARIATIONS_NUMBER,
                                        brush_name("VARIATIONS_NUMBER"), 1, 50, 50));
    brushParams.Insert(BrushIds::VARIATIONS_SCALE,
                       new ParameterFloat(&variationsScale, BrushIds::VARIATIONS_SCALE,
                                          brush_name("VARIATIONS_SCALE"), 1, 100, 0.1f, 10, 1.0f));
    brushParams.Insert(BrushIds::WAVE_TYPE, new ParameterEnumTarget<CoronaBrushWaveType::Enum>(
                                                &waveType, BrushIds::WAVE_TYPE, brush_name("WAVE_TYPE"),
                                                CoronaBrushWaveType::NONE));
    brushParams.Insert(BrushIds::WAVE_LENGTH,
                       new ParameterFloat(&waveLength, BrushIds::WAVE_LENGTH, brush_name("WAVE_LENGTH"), 0,
                                          100, 0, 0.2f, 0.08f));
    brushParams.Insert(BrushIds::WAVE_AMPLITUDE,
                       new ParameterFloat(&waveAmplitude, BrushIds::WAVE_AMPLITUDE,
                                          brush_name("WAVE_AMPLITUDE"), 0, 100, 0, 0.2f, 0.04f));
}

void CoronaFields::Randomize(int width, int height)
{
    Randomize(width, height, clock_seed());
}

void CoronaFields::Randomize(int width, int height, std::uint32_t seed_value)
{
    QMutexLocker lock(&mMutex.mutex);
    RandomGenerator random(seed_value);
    // One variant is drawn for the whole arrangement, so the twelve fields share a class of
    // values. The draws follow a fixed sequence from the seed; adding or moving one changes what a
    // given seed produces.
    const int variant = random.Next() % 10;
    // The product is taken in 64 bits because 50000 by 50000 is already beyond a 32-bit int; a
    // negative product counts as zero.
    const float area = float(std::max<qint64>(0, qint64(width) * qint64(height)));
    // The scale grows with the square root of the area: 800 by 500 gives 400000 * 0.0000025 = 1,
    // and doubling both sides gives 2.
    const float scale = float(std::sqrt(double(area * 0.0000025f)));
    float sum = 0.0f;
    for (int i = 0; i < kFieldCount;) {
        const float m = fields[i].Randomize(width, height, variant, scale, i, random);
        // A field that would pull the running mean mass below zero is drawn again for the same
        // slot, overwriting the rejected values. With sum 2, a mass of -3 is rejected and -1.5
        // accepted, leaving 0.5. The total therefore never ends negative, and slot 0 cannot have a
        // negative mass.
        if ((sum + m) / float(i + 1) < 0.0f)
            continue;
        sum += m;
        ++i;
    }
    canvasWidth = width;
    canvasHeight = height;
}

void CoronaFields::ScaleFields(int old_width, int old_height, int new_width, int new_height, bool scale)
{
    QMutexLocker lock(&mMutex.mutex);
    canvasWidth = new_width;
    canvasHeight = new_height;
    if (scale) {
        // The smaller ratio keeps the arrangement within the new proportions: 1000 by 800 to 2000
        // by 1200 gives min(2, 1.5) = 1.5, so a position of (100, 200) becomes (150, 300).
        float f = std::min(float(new_width) / float(old_width), float(new_height) / float(old_height));
        // An empty old size gives no usable ratio: keep the fields as they are.
        if (!std::isfinite(f) || f <= 0.0f)
            f = 1.0f;
        // Mass and the two distances follow the area, not the side: with f = 1.5 they are
        // multiplied by 2.25.
        const float g = f * f;
        // Goes over the whole pool, so parked fields are adapted too and fit the canvas if COUNT
        // is raised later.
        for (CoronaField& field : fields) {
            ParameterCoord2f* pos = field.Pos();
            const Coord2d<float> p = pos->GetValue();
            pos->SetValue(Coord2d<float>(p.x * f, p.y * f));
            // Keyframes need the same factor as the live value, or playback would bring back
            // positions for the old canvas. A factor of 1 leaves the keys untouched.
            if (f != 1.0f)
                map_keyframes(pos, [f](std::size_t, float v) { return v * f; });
            for (ParameterFloat* length : {field.Mass(), field.DistZ(), field.DistLength()}) {
                length->SetValueOutClamped(length->GetValue() * g);
                if (g != 1.0f)
                    map_keyframes(length, [g](std::size_t, float v) { return v * g; });
            }
        }
    } else {
        // Half the size change keeps each field's offset from the canvas centre. Going from 1000
        // by 800 to 1200 by 600 gives dx = 100 and dy = -100, with mass and distances unchanged.
        const float dx = (float(new_width) - float(old_width)) * 0.5f;
        const float dy = (float(new_height) - float(old_height)) * 0.5f;
        if (!std::isfinite(dx) || !std::isfinite(dy))
            return;
        for (CoronaField& field : fields) {
            ParameterCoord2f* pos = field.Pos();
            const Coord2d<float> p = pos->GetValue();
            pos->SetValue(Coord2d<float>(p.x + dx, p.y + dy));
            if (dx != 0.0f || dy != 0.0f)
                map_keyframes(pos, [dx, dy](std::size_t c, float v) {
                    return c == 0 ? v + dx : (c == 1 ? v + dy : v);
                });
        }
    }
}

Coord2d<float> CoronaFields::GetCentroid() const
{
    QMutexLocker lock(&mMutex.mutex);
    const int n = ActiveCount();
    if (n <= 0)
        return Coord2d<float>(0.0f, 0.0f);
    float x = 0.0f;
    float y = 0.0f;
    // Goes through the order to reach the active fields and reads the live parameters, so an edit
    // counts even before the pos members are updated.
    for (int p = 0; p < n; ++p) {
        const Coord2d<float> v = fields[order[p]].Pos()->GetValue();
        x += v.x;
        y += v.y;
    }
    return Coord2d<float>(x / float(n), y / float(n));
}

void CoronaFields::UpdateTargetVars()
{
    // Held across all three groups, so a copy taken under the lock never sees some variables
    // updated and others not.
    QMutexLocker lock(&mMutex.mutex);
    params.UpdateTargetVars();
    brushParams.UpdateTargetVars();
    for (CoronaField& field : fields)
        field.UpdateTargetVars();
}

bool CoronaFields::SwapFields(int a, int b)
{
    QMutexLocker lock(&mMutex.mutex);
    const int n = ActiveCount();
    // Both positions must be active and there must be at least two active fields; otherwise
    // nothing changes. Equal valid positions count as success.
    if (a < 0 || b < 0 || n <= 1 || a >= n || b >= n)
        return false;
    if (a != b)
        std::swap(order[a], order[b]);
    return true;
}

void CoronaFields::MoveFieldToEnd(int position)
{
    QMutexLocker lock(&mMutex.mutex);
    const int n = ActiveCount();
    // The last active position is already at the end, so it returns early like an inactive one.
    if (position < 0 || n <= 1 || position >= n - 1)
        return;
    // The entries behind it close up by one, keeping their relative order: with four active, 4 7 2
    // 9 and position 1 become 4 2 9 7. Parked entries beyond n are not touched.
    const int entry = order[position];
    for (int p = position; p < n - 1; ++p)
        order[p] = order[p + 1];
    order[n - 1] = entry;
}

void CoronaFields::SetCount(int value)
{
    QMutexLocker lock(&mMutex.mutex);
    ParameterInt* parameter = CountParameter();
    parameter->SetValueOutClamped(value);
    count = parameter->GetValue();
}

void CoronaFields::RemoveField(int position)
{
    QMutexLocker lock(&mMutex.mutex);
    const int n = ActiveCount();
    if (n <= 0)
        return;
    // Moving first and lowering COUNT second parks the chosen field just behind the active range,
    // with its data intact. For the last active position, the lower COUNT alone is enough.
    MoveFieldToEnd(position);
    SetCount(n - 1);
}

void CoronaFields::RemoveFields(const std::unordered_set<int>& positions)
{
    QMutexLocker lock(&mMutex.mutex);
    const int n = ActiveCount();
    std::vector<int> removed;
    for (int e : positions)
        if (e >= 0 && e < n)
            removed.push_back(e);
    if (removed.empty())
        return;
    // Ascending, so that the same selection always parks its fields in the same order.
    std::sort(removed.begin(), removed.end());
    // The order is rewritten in place, so the removed entries must be read from a copy. With five
    // active fields listed as 0 1 2 3 4 and positions 1 and 3 removed, the kept ones fill 0 2 4,
    // the removed ones follow as 1 3, and COUNT becomes 3.
    int copy[kFieldCount];
    std::copy(order, order + kFieldCount, copy);
    int slot = 0;
    // binary_search relies on the sort above.
    for (int p = 0; p < n; ++p)
        if (!std::binary_search(removed.begin(), removed.end(), p))
            order[slot++] = copy[p];
    for (int e : removed)
        order[slot++] = copy[e];
    SetCount(n - int(removed.size()));
}

void CoronaFields::CopyFieldDataFrom(const CoronaFields& other)
{
    if (&other == this)
        return;
    TwoLocksGuard locks(mMutex, other.mMutex);
    for (int i = 0; i < kFieldCount; ++i) {
        fields[i] = other.fields[i];
        order[i] = other.order[i];
    }
}

bool CoronaFields::HasSameFields(const CoronaFields& other) const
{
    if (&other == this)
        return true;
    TwoLocksGuard locks(mMutex, other.mMutex);
    // Parked fields and their order count as well, so two sets that show the same active fields
    // can still differ. Parameter values are compared, not the members.
    for (int i = 0; i < kFieldCount; ++i)
        if (!(fields[i].GetParameters() == other.fields[i].GetParameters()) || order[i] != other.order[i])
            return false;
    return true;
}

bool CoronaFields::operator==(const CoronaFields& other) const
{
    if (&other == this)
        return true;
    TwoLocksGuard locks(mMutex, other.mMutex);
    // HasSameFields takes both locks again, which the recursive mutex allows. The canvas size and
    // the palette record take no part in equality.
    return seed == other.seed && count == other.count && HasSameFields(other) && params == other.params &&
           brushParams == other.brushParams;
}

CoronaFields::ChangeList::CallbackWeakPtr
CoronaFields::AddCallback(QThread* thread, const std::function<void(int, Parameter*)>& fn, bool call_now)
{
    auto result = mChanges.Add(thread, fn);
    if (!call_now)
        return result;
    // The pointers are gathered first, so that fn is started after the iteration over the
    // parameters has ended. The set's own parameters are reported before those of the fields,
    // which come in storage order.
    std::vector<Parameter*> own;
    params.ForEach([&](Ids::Enum, Parameter* p) { own.push_back(p); });
    for (Parameter* p : own)
        mChanges.Execute("", thread, fn, -1, p);
    for (int i = 0; i < kFieldCount; ++i) {
        std::vector<Parameter*> of_field;
        fields[i].GetParameters().ForEach([&](Ids::Enum, Parameter* p) { of_field.push_back(p); });
        for (Parameter* p : of_field)
            mChanges.Execute("", thread, fn, i, p);
    }
    return result;
}

CoronaField* CoronaFields::FieldAt(int position)
{
    // The limit is the pool size, not COUNT: with COUNT 4, position 11 still gives a parked field.
    return position >= 0 && position < kFieldCount ? &fields[order[position]] : nullptr;
}

const CoronaField* CoronaFields::FieldAt(int position) const
{
    return position >= 0 && position < kFieldCount ? &fields[order[position]] : nullptr;
}

int CoronaFields::GetCountValue() const
{
    return CountParameter()->GetValue();
}

int CoronaFields::ActiveCount() const
{
    return std::clamp(GetCountValue(), 0, int(kFieldCount));
}

std::ostream& operator<<(std::ostream& out, const CoronaFields& fields)
{
    QMutexLocker lock(&fields.GetMutex().mutex);
    const int n = fields.ActiveCount();
    // ActiveCount is at most twelve, so FieldAt cannot return null here.
    for (int p = 0; p < n; ++p)
        out << "field#" << p << ": " << *fields.FieldAt(p) << std::endl;
    return out;
}
