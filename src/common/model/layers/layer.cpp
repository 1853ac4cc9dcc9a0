/*
 * Holds a layer's settings as parameters bound to plain fields, passes on their changes, and
 * writes and reads the layer's record. Getters and setters work on the parameters; Update carries
 * the values over into the bound fields, and those are what Save writes. A change runs from the
 * parameter to the parameter callbacks and from there to the changed callbacks. Load collects the
 * stream into a LayerRecord first and hands it to ApplyRecord, which sets parameters and fields
 * alike, once reading has succeeded.
 */
#include "model/layers/layer.h"

#include "core/parameter_enum_target.h"
#include "core/parameter_types.h"
#include "model/image/color_mix_mode_names.h"
#include "model/layers/layer_record.h"

#include <QDataStream>
#include <QMutexLocker>
#include <QVariant>

#include <new>
#include <utility>

namespace {

// The lock covers just the lookup; the pointer is used after it is released, so a parameter must
// stay in the set as long as the layer is in use. The cast is unchecked: P has to be the class the
// constructor inserted under that id. Callers dereference the result at once, so the id must be
// present.
template <class P> P* find_parameter(Parameters<LayerParameterIds::Enum>& set, LayerParameterIds::Enum id)
{
    QMutexLocker lock(&set.GetMutex().mutex);
    return static_cast<P*>(set.Get(id));
}

using BlendParameter = ParameterEnumTarget<ColorMixMode::Enum>;

} // namespace

Layer::Layer(LayerType::Enum type, int id) : QObject(nullptr), mType(type), mId(id)
{
    using Ids = LayerParameterIds;
    {
        // The inner block releases the mutex before find_parameter and GetParameterList below take
        // it again.
        QMutexLocker lock(&mParameters.GetMutex().mutex);
        mParameters.Insert(Ids::OPACITY,
                           new ParameterFloat(&mOpacity, Ids::OPACITY, "LayerParameterIds::OPACITY", 0.0f,
                                              1.0f, 0.0f, 1.0f, 1.0f));
        mParameters.Insert(Ids::VISIBLE,
                           new ParameterBool(&mVisible, Ids::VISIBLE, "LayerParameterIds::VISIBLE", true));
        mParameters.Insert(Ids::LOCKED,
                           new ParameterBool(&mLocked, Ids::LOCKED, "LayerParameterIds::LOCKED", false));
        mParameters.Insert(Ids::LOCKED_ALPHA, new ParameterBool(&mLockedAlpha, Ids::LOCKED_ALPHA,
                                                                "LayerParameterIds::LOCKED_ALPHA", false));
        mParameters.Insert(Ids::BLENDING_MODE,
                           new BlendParameter(&mBlendingMode, Ids::BLENDING_MODE,
                                              "LayerParameterIds::BLENDING_MODE", ColorMixMode::NORMAL));
        // Ids count from 0 and names from 1: id 0 is called "Layer 1".
        mParameters.Insert(Ids::NAME, new ParameterString(&mName, Ids::NAME, "LayerParameterIds::NAME",
                                                          "Layer " + std::to_string(id + 1)));
        mParameters.Insert(Ids::IS_REFERENTIAL,
                           new ParameterBool(&mIsReferential, Ids::IS_REFERENTIAL,
                                             "LayerParameterIds::IS_REFERENTIAL", false));
    }
    // Sliders show the opacity as 0..100; nobody listens yet.
    find_parameter<ParameterFloat>(mParameters, Ids::OPACITY)->SetControlRange(0.0f, 100.0f);

    // Each parameter change reaches the parameter list, and that one the changed list, in the changing
    // thread.
    for (Parameter* p : GetParameterList())
        p->AddCallback(kAnyThread,
                       [this](Parameter* changed) { mParameterChangedCallbacks.Process("", changed); });
    mParameterChangedCallbacks.Add(kAnyThread, [this](Parameter*) { mChangedCallbacks.Process(""); });
    // Comes last because it reads the parameters. It sets the starting point, so
    // TakeComposedLookChange reports just what changes after construction.
    mComposedLook = CurrentComposedLook();
}

Layer::~Layer()
{
    // The parameters go before the members they are bound to.
    QMutexLocker lock(&mParameters.GetMutex().mutex);
    mParameters.Clear();
}

void Layer::Update()
{
    UpdateTargetVars();
}

// The visitor runs with the set locked, so it must not wait for another thread that needs the same
// set. Code that calls listeners goes through GetParameterList instead.
void Layer::ForEachParameter(const std::function<void(Parameter*)>& visit) const
{
    QMutexLocker lock(&mParameters.GetMutex().mutex);
    mParameters.ForEach([&](LayerParameterIds::Enum, Parameter* p) { visit(p); });
}

// Copies the pointers under the lock, so that the caller can walk them and run callbacks without
// holding it. The parameters still belong to the set.
std::vector<Parameter*> Layer::GetParameterList() const
{
    std::vector<Parameter*> list;
    ForEachParameter([&](Parameter* p) { list.push_back(p); });
    return list;
}

// Visits every parameter without stopping at the first change, because each one has its own field
// to bring up to date.
bool Layer::UpdateTargetVars()
{
    bool changed = false;
    ForEachParameter([&](Parameter* p) {
        if (p->UpdateTargetVar())
            changed = true;
    });
    return changed;
}

// Copies parameter values alone; the type, the id and the render flag stay this layer's own. A
// null source or the layer itself is ignored.
void Layer::CopyFrom(const Layer* other)
{
    if (!other || other == this)
        return;
    // Both sets stay locked for the whole copy, so neither gains or loses a parameter halfway.
    TwoLocksGuard locks(mParameters.GetMutex(), other->mParameters.GetMutex());
    other->mParameters.ForEach([&](LayerParameterIds::Enum id, Parameter* p) {
        if (Parameter* mine = mParameters.Get(LayerParameterIds::Enum(id))) {
            // Takes over the value and keeps this layer's own parameter object, with the callbacks
            // registered on it.
            mine->SetValueFrom(p);
        } else {
            Parameter* clone = p->Clone();
            // Callbacks brought along by the clone would report to the other layer, whose
            // constructor bound them to its own this.
            clone->RemoveAllCallbacks();
            mParameters.Insert(id, clone);
        }
    });
}

// Gathers the settings by which TakeComposedLookChange judges a change. Name, locks and the
// referential flag are left out, so changing them does not count as a new look.
Layer::ComposedLook Layer::CurrentComposedLook() const
{
    ComposedLook look;
    look.visible = IsVisible();
    look.opacity = GetOpacity();
    look.blend = int(GetBlendingMode());
    return look;
}

// Answers whether the look differs from the one last taken, and takes the new one in the same
// step. After the opacity goes from 1 to 0.5 the first call returns true and the next false; a
// change undone between two calls goes unreported.
bool Layer::TakeComposedLookChange()
{
    const ComposedLook now = CurrentComposedLook();
    // Comparing and storing under one lock lets just one of several calling threads receive a
    // given change.
    std::lock_guard<std::mutex> lock(mComposedLookMutex);
    if (now == mComposedLook)
        return false;
    mComposedLook = now;
    return true;
}

// Like the getters below, this reads the parameter and not the bound field, so a value just set is
// seen before the next Update.
float Layer::GetOpacity() const
{
    return find_parameter<ParameterFloat>(mParameters, LayerParameterIds::OPACITY)->GetValue();
}

bool Layer::IsVisible() const
{
    return find_parameter<ParameterBool>(mParameters, LayerParameterIds::VISIBLE)->GetValue();
}

bool Layer::IsLocked() const
{
    return find_parameter<ParameterBool>(mParameters, LayerParameterIds::LOCKED)->GetValue();
}

bool Layer::IsLockedAlpha() const
{
    return find_parameter<ParameterBool>(mParameters, LayerParameterIds::LOCKED_ALPHA)->GetValue();
}

bool Layer::IsReferential() const
{
    return find_parameter<ParameterBool>(mParameters, LayerParameterIds::IS_REFERENTIAL)->GetValue();
}

ColorMixMode::Enum Layer::GetBlendingMode() const
{
    // The number may lie outside the named modes, since ApplyRecord passes on whatever the record
    // held.
    return ColorMixMode::Enum(
        find_parameter<BlendParameter>(mParameters, LayerParameterIds::BLENDING_MODE)->GetValue());
}

std::string Layer::GetName() const
{
    return find_parameter<ParameterString>(mParameters, LayerParameterIds::NAME)->GetValue();
}

void Layer::SetOpacity(float opacity)
{
    find_parameter<ParameterFloat>(mParameters, LayerParameterIds::OPACITY)->SetValueOutClamped(opacity);
}

void Layer::SetVisible(bool visible)
{
    find_parameter<ParameterBool>(mParameters, LayerParameterIds::VISIBLE)->SetValue(visible);
}

void Layer::SetLocked(bool locked)
{
    find_parameter<ParameterBool>(mParameters, LayerParameterIds::LOCKED)->SetValue(locked);
}

void Layer::SetLockedAlpha(bool locked)
{
    find_parameter<ParameterBool>(mParameters, LayerParameterIds::LOCKED_ALPHA)->SetValue(locked);
}

void Layer::SetName(const std::string& name)
{
    find_parameter<ParameterString>(mParameters, LayerParameterIds::NAME)->SetValue(name);
}

void Layer::AddParametersCallback(QThread* thread, const std::function<void(Parameter*)>& function,
                                  bool call_now)
{
    // Registered before the first run below, so a change made in between is not missed, though the
    // function may then see that parameter twice.
    mParameterChangedCallbacks.Add(thread, function);
    if (!call_now)
        return;
    // Brings the new listener up to date with one call for each parameter; the listeners
    // registered earlier are not called again.
    for (Parameter* p : GetParameterList())
        mParameterChangedCallbacks.Execute("", thread, function, p);
}

void Layer::AddChangedCallback(QThread* thread, const std::function<void()>& function, bool call_now)
{
    mChangedCallbacks.AddAndExecute("", thread, function, call_now);
}

// ------------------------------------------------------------------------------------------- records

void Layer::Save(QDataStream& stream) const
{
    // Each entry is a key followed by a variant. The keys and the variant types have to match what
    // ReadRecord accepts, so a change here needs the same change there. The values come from the
    // bound fields, so a setting changed since the last Update is not in the record yet.
    stream << QStringLiteral("layer_type") << QVariant(int(mType));
    // The variant has to hold a float: ReadRecord compares the exact type and would refuse a
    // double.
    stream << QStringLiteral("opacity") << QVariant::fromValue<float>(mOpacity);
    stream << QStringLiteral("visible") << QVariant(mVisible);
    stream << QStringLiteral("locked") << QVariant(mLocked);
    stream << QStringLiteral("locked_alpha") << QVariant(mLockedAlpha);
    stream << QStringLiteral("mix_mode") << QVariant(int(mBlendingMode));
    stream << QStringLiteral("name") << QVariant(QString::fromStdString(mName));
    stream << QStringLiteral("is_referential") << QVariant(mIsReferential);
    stream << QStringLiteral("do_render") << QVariant(mDoRender);
    // The end marker stands alone, without a value.
    stream << QStringLiteral("layer_end");
}

bool Layer::Load(QDataStream& stream, QString* error)
{
    try {
        // Reading goes into a separate record, so a stream that turns out to be damaged halfway
        // leaves the layer as it was.
        LayerRecord record;
        if (!ReadRecord(stream, record, error))
            return false;
        ApplyRecord(record);
        return true;
    } catch (const std::bad_alloc&) {
        // Running out of memory, for instance over a very long name, becomes an ordinary failure
        // with a text instead of an exception for the caller.
        layer_record::set_error(error, QStringLiteral("Not enough memory"));
        return false;
    }
}

bool Layer::ReadRecord(QDataStream& stream, LayerRecord& record, QString* error) const
{
    // Returns false itself, so that a failed type check can report and leave in one statement.
    const auto wrong = [error](const QString& key) {
        layer_record::set_error(
            error, QStringLiteral("The layer record has a value of the wrong type for \"%1\".").arg(key));
        return false;
    };
    const auto take = [&](const QString& key, const QVariant& v, QString*) {
        // The stored type is compared before any conversion, because QVariant converts quietly:
        // the text "abc" would come out of toInt as 0.
        const int t = v.userType();
        if (key == QLatin1String("layer_type") || key == QLatin1String("mix_mode")) {
            if (t != QMetaType::Int)
                return wrong(key);
            const int value = v.toInt();
            if (key == QLatin1String("mix_mode")) {
                // Kept as stored so that files round-trip; the blends treat an unknown mode as NORMAL.
                record.mixMode = value;
            } else if (value == LayerType::BITMAP || value == LayerType::EDITABLE ||
                       value == LayerType::CORONA || value == LayerType::FLUID) {
                record.type = value;
            } else {
                // An unknown kind ends the load, while an unknown blending mode is kept.
                layer_record::set_error(
                    error, QStringLiteral("The layer record names no layer kind (%1).").arg(value));
                return false;
            }
        } else if (key == QLatin1String("opacity")) {
            if (t != QMetaType::Float)
                return wrong(key);
            record.opacity = v.value<float>();
        } else if (key == QLatin1String("name")) {
            if (t != QMetaType::QString)
                return wrong(key);
            record.name = v.toString().toStdString();
        } else {
            // Every key not named above lands here and is taken for a flag, and the last else
            // stores it as doRender. A key added to the list below therefore needs its own branch,
            // whatever its type.
            if (t != QMetaType::Bool)
                return wrong(key);
            const bool b = v.toBool();
            if (key == QLatin1String("visible"))
                record.visible = b;
            else if (key == QLatin1String("locked"))
                record.locked = b;
            else if (key == QLatin1String("locked_alpha"))
                record.lockedAlpha = b;
            else if (key == QLatin1String("is_referential"))
                record.isReferential = b;
            else
                record.doRender = b;
        }
        return true;
    };
    // The same nine names that Save writes; static, so the list is built once and shared by later
    // calls.
    static const std::vector<QString> keys = {
        QStringLiteral("layer_type"), QStringLiteral("opacity"),        QStringLiteral("visible"),
        QStringLiteral("locked"),     QStringLiteral("locked_alpha"),   QStringLiteral("mix_mode"),
        QStringLiteral("name"),       QStringLiteral("is_referential"), QStringLiteral("do_render")};
    return layer_record::read_keyed_block(stream, keys, QStringLiteral("layer_end"), take, error);
}

// Sets the parameters first and the bound fields after them. The setters may run callbacks in the
// calling thread, so a listener can be called while part of the record is still to be applied.
void Layer::ApplyRecord(LayerRecord& record)
{
    using Ids = LayerParameterIds;
    mType = LayerType::Enum(record.type);
    mDoRender = record.doRender;
    // The parameters take the record's values too, so that the next commit keeps them. The mode is kept as
    // stored; the kernel lookup treats values outside the table as NORMAL.
    SetOpacity(record.opacity);
    SetVisible(record.visible);
    SetLocked(record.locked);
    SetLockedAlpha(record.lockedAlpha);
    find_parameter<BlendParameter>(mParameters, Ids::BLENDING_MODE)->SetValue(record.mixMode);
    SetName(record.name);
    find_parameter<ParameterBool>(mParameters, Ids::IS_REFERENTIAL)->SetValue(record.isReferential);
    // Referential layers are locked by their own callback; the record's own lock flag is kept.
    SetLocked(record.locked);
    // The fields are written directly as well, so a Save that follows at once writes the loaded
    // values without an Update in between.
    mOpacity = record.opacity;
    mVisible = record.visible;
    mLocked = record.locked;
    mLockedAlpha = record.lockedAlpha;
    mBlendingMode = ColorMixMode::Enum(record.mixMode);
    mName = record.name;
    mIsReferential = record.isReferential;
}
