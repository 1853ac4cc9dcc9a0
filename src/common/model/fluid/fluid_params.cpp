/*
 * Builds the parameter set that stands beside the simulation's plain fields and carries changes
 * between the two. Construction fills the set from fixed defaults and the settings group "fluid";
 * later resets reuse the same parameters. A binding per id remembers the value of the last commit,
 * so a commit can tell whether the parameter or the field moved, and so which way to copy. Moves
 * are collected under the set's lock, and field values are handed to parameters after it is
 * released. The destructor saves the persisted paper values and then tears down bindings before
 * parameters.
 */
#include "model/fluid/fluid_params.h"

#include "core/dbg.h"
#include "core/settings.h"

#include <QColor>
#include <QMetaObject>
#include <QMutexLocker>
#include <QString>
#include <QThread>

#include <cstring>
#include <vector>

namespace {

// An id without a case yields null, which ToString turns into an empty text and IsParameter into
// false. A new id therefore needs a case here as well as an enum entry.
const char* parameter_name(int id)
{
    switch (id) {
    case FluidParameterIds::mPaperFilename:
        return "mPaperFilename";
    case FluidParameterIds::mPaperTile:
        return "mPaperTile";
    case FluidParameterIds::mPaperVisible:
        return "mPaperVisible";
    case FluidParameterIds::mPaperColor:
        return "mPaperColor";
    case FluidParameterIds::mPaperScale:
        return "mPaperScale";
    case FluidParameterIds::mPaused:
        return "mPaused";
    case FluidParameterIds::dryme:
        return "dryme";
    case FluidParameterIds::drymeSub:
        return "drymeSub";
    case FluidParameterIds::drymeEdge:
        return "drymeEdge";
    case FluidParameterIds::drymeStruct:
        return "drymeStruct";
    case FluidParameterIds::wetme:
        return "wetme";
    case FluidParameterIds::wetWater:
        return "wetWater";
    case FluidParameterIds::dryTotal:
        return "dryTotal";
    case FluidParameterIds::force:
        return "force";
    case FluidParameterIds::smoothCycles:
        return "smoothCycles";
    case FluidParameterIds::diffuseUV:
        return "diffuseUV";
    case FluidParameterIds::flowStart:
        return "flowStart";
    case FluidParameterIds::flowDry:
        return "flowDry";
    case FluidParameterIds::flowMax:
        return "flowMax";
    case FluidParameterIds::massMax:
        return "massMax";
    case FluidParameterIds::projectCycles:
        return "projectCycles";
    case FluidParameterIds::projectForce:
        return "projectForce";
    case FluidParameterIds::paperStruct:
        return "paperStruct";
    case FluidParameterIds::paintStruct:
        return "paintStruct";
    case FluidParameterIds::paintStructLimit:
        return "paintStructLimit";
    case FluidParameterIds::plaster:
        return "plaster";
    case FluidParameterIds::plasterBlendSpeed:
        return "plasterBlendSpeed";
    case FluidParameterIds::plasterLimit:
        return "plasterLimit";
    case FluidParameterIds::plasterPaintLimit:
        return "plasterPaintLimit";
    case FluidParameterIds::plasterFlowLimit:
        return "plasterFlowLimit";
    case FluidParameterIds::plasterShiness:
        return "plasterShiness";
    case FluidParameterIds::plasterContrastLimit:
        return "plasterContrastLimit";
    case FluidParameterIds::renderPaintContrast:
        return "renderPaintContrast";
    case FluidParameterIds::renderPaintLightness:
        return "renderPaintLightness";
    case FluidParameterIds::renderPaperContrast:
        return "renderPaperContrast";
    case FluidParameterIds::renderPaperLightness:
        return "renderPaperLightness";
    case FluidParameterIds::renderPaperMultiplier:
        return "renderPaperMultiplier";
    case FluidParameterIds::massLimit:
        return "massLimit";
    case FluidParameterIds::massLimit2:
        return "massLimit2";
    case FluidParameterIds::maxDiffuseUV:
        return "maxDiffuseUV";
    case FluidParameterIds::maxLimitUV:
        return "maxLimitUV";
    case FluidParameterIds::paintStepMax:
        return "paintStepMax";
    case FluidParameterIds::structToBrush:
        return "structToBrush";
    case FluidParameterIds::blendMidRatio:
        return "blendMidRatio";
    case FluidParameterIds::showWater:
        return "showWater";
    case FluidParameterIds::tiltSpeedX:
        return "tiltSpeedX";
    case FluidParameterIds::tiltSpeedY:
        return "tiltSpeedY";
    case FluidParameterIds::waterSpeed:
        return "waterSpeed";
    case FluidParameterIds::flowColor:
        return "flowColor";
    default:
        return nullptr;
    }
}

} // namespace

// Id 7 gives "FluidParameterIds::drymeSub"; id 16, a gap in the enum, gives an empty string.
std::string FluidParameterIds::ToString(int id)
{
    const char* name = parameter_name(id);
    return name ? std::string("FluidParameterIds::") + name : std::string();
}

const char* const FluidParams::kDefaultPaperFilename = ":images/tavrine/Aquarelle.png";

// Hides the parameter's value type, so that CommitChanges and SyncParametersFromFields can treat
// floats, ints, bools, strings and colours through one pointer.
struct FluidParams::Binding {
    virtual ~Binding() = default;
    virtual Parameter* Param() const = 0;
    // The value differs from the one of the last commit: it was changed through the set.
    virtual bool ValueMoved() const = 0;
    // The field differs from the value of the last commit: it was written directly.
    virtual bool FieldMoved() const = 0;
    virtual void Commit() = 0;
    // The parameter takes the field's value; with commit, that value counts as committed.
    virtual void Adopt(bool notify, bool commit) = 0;
};

namespace {

// Serves the value types other than float; for two floats overload resolution prefers the plain
// function below.
template <class V> bool same(const V& a, const V& b)
{
    return a == b;
}
// Bitwise, so that a NaN field counts as unchanged once it has been taken.
bool same(float a, float b)
{
    // The first test makes 0.0 and -0.0 equal although their bits differ; the second makes a NaN
    // equal to itself. Without it a NaN would count as moved at every commit.
    return a == b || std::memcmp(&a, &b, sizeof(float)) == 0;
}

template <class P> struct BindingOf : FluidParams::Binding {
    using V = typename P::ValueType;
    // Not owned: the binding must go before the parameter does, and BindingFor replaces it when
    // the id gets another parameter.
    P* p;
    V committed;

    // The baseline comes from the field, not from the parameter. If the two differ at this moment,
    // the next commit sees the parameter's value as moved and writes it into the field.
    explicit BindingOf(P* parameter) : p(parameter), committed(*parameter->GetTargetVar()) {}
    Parameter* Param() const override { return p; }
    bool ValueMoved() const override { return !same(p->GetValue(), committed); }
    bool FieldMoved() const override { return !same(*p->GetTargetVar(), committed); }
    void Commit() override
    {
        p->UpdateTargetVar();
        committed = p->GetValue();
    }
    // Carries a directly written field back into its parameter; the field itself is only read.
    void Adopt(bool notify, bool commit) override
    {
        const V field = *p->GetTargetVar();
        // Without commit the old baseline stays, so the parameter now differs from it and the next
        // CommitChanges reports the id. With commit, a value that an observer sets in response
        // still differs from the baseline and reaches the field at the next commit.
        if (commit)
            committed = field;
        if (notify) {
            p->SetValue(field);
            return;
        }
        // Callbacks that the caller had already blocked stay blocked afterwards; only a block made
        // here is lifted again.
        const bool blocked = p->IsBlocked();
        if (!blocked)
            p->BlockCallbacks(true);
        p->SetValue(field);
        p->ResetOnChange();
        if (!blocked)
            p->BlockCallbacks(false);
    }
};

// Null means that the parameter is of another type, which lets BindingFor try one type after the
// other.
template <class P> std::unique_ptr<FluidParams::Binding> make_binding(Parameter* parameter)
{
    if (auto* typed = dynamic_cast<P*>(parameter))
        return std::make_unique<BindingOf<P>>(typed);
    return nullptr;
}

// The constructor's arguments go blue, green, red, alpha, so the channels must be passed in that
// order. Swapping the first and third would exchange red and blue in every stored colour.
ColorA<unsigned char> to_color(const QColor& c)
{
    return ColorA<unsigned char>((unsigned char)c.blue(), (unsigned char)c.green(), (unsigned char)c.red(),
                                 (unsigned char)c.alpha());
}

// QString::number writes a decimal point whatever the system's locale, and QString::toFloat in
// ResetToDefaults reads it the same way. 0.0015 becomes "0.001500"; anything finer than six
// decimals is lost on saving.
QString fixed6(float v)
{
    return QString::number(double(v), 'f', 6);
}

} // namespace

FluidParams::FluidParams() : mpParameters(std::make_unique<Set>())
{
    mPaperFilename.clear();
    mPaperColor = ColorA<unsigned char>(0, 0, 0, 0);
    flowColor = ColorA<unsigned char>(0, 0, 0, 0);
    // The set must exist by now, as this call inserts into it. Passing true matters here: with
    // false the two tilt parameters would not be created.
    ResetToDefaults(true);
    // The fields from here on have no parameter, so a later ResetToDefaults leaves them as they
    // are.
    mDryAllRequested = false;
    dryEnabled = true;
    brushEngineSwitch = true;
    // With the offset below, a height of 128/255 gives 2 + 256/255 - 3 * 128/255, about 1.498.
    // That equals 2 - 128/255, the factor for scale 1 and no offset.
    paperDryScale = 3.0f;
    paperDryOffset = -256.0f / 255.0f;
    paintStructMax = 0.0f;
    massSpreadRadius = 0;
    massSpreadForce = 0.0f;
    plasterHeightMax = 0.0f;
    plasterSmoothing = 0.0f;
}

FluidParams::~FluidParams()
{
    // An exception leaving a destructor would end the program, so a failed write becomes a
    // warning.
    try {
        WriteSettings();
    } catch (const std::exception& e) {
        print_warning(std::string("fluid settings not written: ") + e.what());
    }
    // The bindings hold plain pointers into the set, so they go first.
    for (auto& b : mBindings)
        b.reset();
    // The parameters point at fields declared after mpParameters, which the implicit member
    // destruction would destroy before the set. The explicit reset destroys the parameters while
    // those fields still exist.
    mpParameters.reset();
}

// Reads the parameters and not the fields: a field written directly is missing from the settings
// until a commit or SyncParametersFromFields has passed it on. The five parameters must be in the
// set, as the lookups are dereferenced unchecked.
void FluidParams::WriteSettings() const
{
    using I = FluidParameterIds;
    Settings settings;
    settings.beginGroup("fluid");
    settings.setValue("bg_paper_filename",
                      QString::fromStdString(mpParameters->GetString(I::mPaperFilename)->GetValue()));
    const ColorA<unsigned char> c = mpParameters->GetColor(I::mPaperColor)->GetValue();
    // HexArgb keeps the alpha, which the default name() would drop. Half-transparent red (alpha
    // 128) becomes "#80ff0000", a form that QColor parses again in ResetToDefaults.
    settings.setValue("bg_paper_color", QColor(c.r, c.g, c.b, c.a).name(QColor::HexArgb));
    settings.setValue("paper_texture_strength",
                      fixed6(mpParameters->GetFloat(I::renderPaperMultiplier)->GetValue()));
    // The key differs from the parameter's name. ResetToDefaults reads plasterShiness under this
    // same key, so the two places must change together.
    settings.setValue("paint_structure_strength",
                      fixed6(mpParameters->GetFloat(I::plasterShiness)->GetValue()));
    settings.setValue("paper_scale", fixed6(mpParameters->GetFloat(I::mPaperScale)->GetValue()));
    settings.endGroup();
}

// The id indexes mBindings unchecked; both callers skip ids outside 0 to kCount - 1 first.
FluidParams::Binding* FluidParams::BindingFor(int id, Parameter* parameter)
{
    std::unique_ptr<Binding>& slot = mBindings[id];
    // The cached binding holds only for the very parameter it was made for; another object under
    // the same id gets a new one.
    if (slot && slot->Param() == parameter)
        return slot.get();
    // A parameter this object did not make (or a replaced one): bind what it is bound to.
    slot = make_binding<ParameterFloat>(parameter);
    if (!slot)
        slot = make_binding<ParameterInt>(parameter);
    if (!slot)
        slot = make_binding<ParameterBool>(parameter);
    if (!slot)
        slot = make_binding<ParameterString>(parameter);
    if (!slot)
        slot = make_binding<ParameterColor>(parameter);
    // Null when the parameter is none of the five types; the slot stays empty and the next call
    // tries again.
    return slot.get();
}

// Creates the parameter on the first call and afterwards only sets its value, clamped into its
// range. On later calls min and max are ignored, and the field keeps its old value until the next
// commit. A missing entry or one of another type leads to creation.
void FluidParams::EnsureFloat(FluidParameterIds::Enum id, float& field, float min, float max, float value)
{
    if (auto* p = dynamic_cast<ParameterFloat*>(mpParameters->Get(id))) {
        p->SetValueOutClamped(value);
        return;
    }
    auto* p = new ParameterFloat(&field, id, FluidParameterIds::ToString(id), min, max, value);
    mpParameters->Insert(id, p);
    // Made right away because the type is known here; BindingFor would otherwise have to find it
    // by casts during the first commit.
    mBindings[id] = std::make_unique<BindingOf<ParameterFloat>>(p);
}

// The integer form of EnsureFloat, with the same split between creating and resetting.
void FluidParams::EnsureInt(FluidParameterIds::Enum id, int& field, int min, int max, int value)
{
    if (auto* p = dynamic_cast<ParameterInt*>(mpParameters->Get(id))) {
        p->SetValueOutClamped(value);
        return;
    }
    auto* p = new ParameterInt(&field, id, FluidParameterIds::ToString(id), min, max, value);
    mpParameters->Insert(id, p);
    mBindings[id] = std::make_unique<BindingOf<ParameterInt>>(p);
}

// A bool has no range, so an existing parameter takes the value as it is.
void FluidParams::EnsureBool(FluidParameterIds::Enum id, bool& field, bool value)
{
    if (auto* p = dynamic_cast<ParameterBool*>(mpParameters->Get(id))) {
        p->SetValue(value);
        return;
    }
    auto* p = new ParameterBool(&field, id, FluidParameterIds::ToString(id), value);
    mpParameters->Insert(id, p);
    mBindings[id] = std::make_unique<BindingOf<ParameterBool>>(p);
}

void FluidParams::EnsureString(FluidParameterIds::Enum id, std::string& field, const std::string& value)
{
    if (auto* p = dynamic_cast<ParameterString*>(mpParameters->Get(id))) {
        p->SetValue(value);
        return;
    }
    auto* p = new ParameterString(&field, id, FluidParameterIds::ToString(id), value);
    mpParameters->Insert(id, p);
    mBindings[id] = std::make_unique<BindingOf<ParameterString>>(p);
    // Registered only on creation, so repeated resets do not stack callbacks. The value set inside
    // is not empty, so a callback that this triggers finds nothing left to do and the recursion
    // ends.
    if (id == FluidParameterIds::mPaperFilename) {
        // An empty paper name falls back to the built-in paper.
        p->AddCallback(
            thread(),
            [](Parameter* q) {
                auto* s = static_cast<ParameterString*>(q);
                if (s->GetValue().empty())
                    s->SetValue(kDefaultPaperFilename);
            },
            false);
    }
}

void FluidParams::EnsureColor(FluidParameterIds::Enum id, ColorA<unsigned char>& field,
                              ColorA<unsigned char> value)
{
    if (auto* p = dynamic_cast<ParameterColor*>(mpParameters->Get(id))) {
        p->SetValue(value);
        return;
    }
    auto* p = new ParameterColor(&field, id, FluidParameterIds::ToString(id), value);
    mpParameters->Insert(id, p);
    mBindings[id] = std::make_unique<BindingOf<ParameterColor>>(p);
}

// The callback is added after the parameter has received its first value, so an empty name from
// the settings would slip past it. This check catches that case. With callbacks blocked the empty
// name stays.
void FluidParams::CheckPaperFilename()
{
    auto* p = dynamic_cast<ParameterString*>(mpParameters->Get(FluidParameterIds::mPaperFilename));
    if (!p || p->IsBlocked())
        return;
    if (p->GetValue().empty())
        p->SetValue(kDefaultPaperFilename);
}

void FluidParams::ResetToDefaults(bool resetTilt)
{
    using I = FluidParameterIds;
    mFrameSteps = 4.0f;
    velocityStepInterval = 4.0f;
    // Zero velocity selects the slow cadence and sets dryme and wetme, which is why these two are
    // absent from the list below.
    UpdateFrameSteps(0.0f);

    Settings settings;
    settings.beginGroup("fluid");
    EnsureFloat(I::drymeSub, drymeSub, 0.0f, 1.0f, 0.995f);
    EnsureFloat(I::drymeEdge, drymeEdge, 0.0f, 100.0f, 40.0f);
    EnsureFloat(I::drymeStruct, drymeStruct, 0.0f, 3.0f, 2.0f);
    EnsureFloat(I::wetWater, wetWater, 0.0f, 100.0f, 50.0f);
    EnsureFloat(I::waterSpeed, waterSpeed, 0.0f, 10.0f, 1.5f);
    EnsureFloat(I::massLimit, massLimit, 0.0f, 1.0f, 0.2f);
    EnsureFloat(I::massLimit2, massLimit2, 0.0f, 1.0f, 0.05f);
    EnsureFloat(I::maxDiffuseUV, maxDiffuseUV, 0.0f, 1.0f, 0.2f);
    EnsureFloat(I::maxLimitUV, maxLimitUV, 0.0f, 1.0f, 0.6f);
    EnsureFloat(I::flowStart, flowStart, 0.0f, 1.0f, 1.0f);
    EnsureFloat(I::flowDry, flowDry, 0.0f, 1.0f, 1.0f);
    EnsureInt(I::flowMax, flowMax, 0, 255, 255);
    EnsureFloat(I::massMax, massMax, 0.0f, 20.0f, 8.0f);
    EnsureFloat(I::diffuseUV, diffuseUV, 0.0f, 4.0f, 0.5f);
    EnsureInt(I::projectCycles, projectCycles, 0, 1, 1);
    EnsureFloat(I::projectForce, projectForce, 0.0f, 1.0f, 0.7f);
    EnsureFloat(I::paperStruct, paperStruct, 0.0f, 5.0f, 0.4f);
    EnsureFloat(I::paintStruct, paintStruct, 0.0f, 0.01f, 0.001f);
    EnsureFloat(I::paintStructLimit, paintStructLimit, 0.0f, 1.0f, 0.01f);
    EnsureBool(I::plaster, plaster, true);
    EnsureFloat(I::plasterBlendSpeed, plasterBlendSpeed, 0.0f, 0.002f, 0.0005f);
    EnsureFloat(I::plasterLimit, plasterLimit, 0.0f, 10000.0f, 1000.0f);
    EnsureFloat(I::plasterPaintLimit, plasterPaintLimit, 0.0f, 10000.0f, 1500.0f);
    EnsureFloat(I::plasterFlowLimit, plasterFlowLimit, 0.0f, 10000.0f, 2000.0f);
    // toFloat gives 0 for text that is not a number, and 0 lies within this range. For mPaperScale
    // further down, whose range starts at 0.5, a reset of the existing parameter would clamp that
    // 0 to 0.5.
    EnsureFloat(I::plasterShiness, plasterShiness, 0.0f, 1.0f,
                settings.value("paint_structure_strength").toString().toFloat());
    EnsureFloat(I::plasterContrastLimit, plasterContrastLimit, 0.0f, 100.0f, 45.0f);
    EnsureFloat(I::renderPaintContrast, renderPaintContrast, 0.0f, 100.0f, 25.0f);
    EnsureFloat(I::renderPaintLightness, renderPaintLightness, 0.0f, 100.0f, 0.0f);
    EnsureFloat(I::renderPaperContrast, renderPaperContrast, 0.0f, 100.0f, 50.0f);
    EnsureFloat(I::renderPaperLightness, renderPaperLightness, 0.0f, 100.0f, 20.0f);
    EnsureFloat(I::renderPaperMultiplier, renderPaperMultiplier, 0.0f, 1.0f,
                settings.value("paper_texture_strength").toString().toFloat());
    EnsureInt(I::paintStepMax, paintStepMax, 1, 10, 10);
    EnsureFloat(I::structToBrush, structToBrush, 0.0f, 1.0f, 1.0f);
    EnsureFloat(I::blendMidRatio, blendMidRatio, 0.0f, 1.0f, 0.4f);
    EnsureString(I::mPaperFilename, mPaperFilename,
                 settings.value("bg_paper_filename").toString().toStdString());
    // The check belongs to this object's thread, the one the paper name's callback is registered
    // with. From another thread it is queued, so the name may still be empty when this method
    // returns; Qt drops the queued call if the object is destroyed first.
    if (QThread::currentThread() == thread())
        CheckPaperFilename();
    else
        QMetaObject::invokeMethod(
            this, [this] { CheckPaperFilename(); }, Qt::QueuedConnection);
    EnsureBool(I::mPaperTile, mPaperTile, true);
    EnsureBool(I::mPaperVisible, mPaperVisible, true);
    EnsureColor(I::mPaperColor, mPaperColor, to_color(QColor(settings.value("bg_paper_color").toString())));
    EnsureFloat(I::mPaperScale, mPaperScale, 0.5f, 4.0f, settings.value("paper_scale").toString().toFloat());
    EnsureBool(I::mPaused, mPaused, false);
    EnsureBool(I::showWater, showWater, false);
    EnsureColor(I::flowColor, flowColor, to_color(QColor(settings.value("flow_color").toString())));
    // With false, a tilt set earlier survives the reset.
    if (resetTilt) {
        EnsureFloat(I::tiltSpeedX, tiltSpeedX, -0.005f, 0.005f, 0.0f);
        EnsureFloat(I::tiltSpeedY, tiltSpeedY, -0.005f, 0.005f, 0.0f);
    }
    EnsureFloat(I::dryTotal, dryTotal, 0.0f, 1.0f, 0.3f);
    EnsureFloat(I::force, force, 0.0f, 1.0f, 1.0f);
    EnsureFloat(I::smoothCycles, smoothCycles, 0.0f, 1.0f, 0.0f);
    settings.endGroup();
}

// The comparison is done in double: 0.2f is slightly above 0.2 and already takes the fast branch.
// The amounts keep the ratio of the periods, as 0.001 every 4 steps equals 0.00025 every step, and
// wetme goes from 0.0001 to 0.000025 likewise. Until the next commit the fields dryme and wetme
// still hold the amounts of the previous cadence.
void FluidParams::UpdateFrameSteps(float maxVelocity)
{
    using I = FluidParameterIds;
    // NaN fails the comparison and takes the fast cadence.
    if (double(maxVelocity) <= 0.2) {
        mFrameSteps = 4.0f;
        EnsureFloat(I::dryme, dryme, 0.0f, 0.001f, 0.001f);
        EnsureFloat(I::wetme, wetme, 0.0f, 0.0001f, 2.0f * 0.00005f);
    } else {
        mFrameSteps = 1.0f;
        EnsureFloat(I::dryme, dryme, 0.0f, 0.001f, 0.00025f);
        EnsureFloat(I::wetme, wetme, 0.0f, 0.0001f, 0.5f * 0.00005f);
    }
}

// When both sides moved, the parameter wins. With 0.3 committed, 0.5 in the parameter and 0.4 in
// the field, the field becomes 0.5 and the 0.4 is lost.
FluidParams::ChangedSet FluidParams::CommitChanges()
{
    ChangedSet changed;
    // Adopt calls SetValue, which may run observers, so these bindings wait until the lock is
    // gone. Their pointers hold only as long as nothing rebinds the ids in between.
    std::vector<Binding*> adopt;
    {
        QMutexLocker lock(&mpParameters->GetMutex().mutex);
        for (const auto& entry : mpParameters->GetParameters()) {
            const int id = entry.first;
            Parameter* p = entry.second;
            // The id indexes both mBindings and the bit set, so one outside their size must not
            // get through.
            if (!p || id < 0 || id >= FluidParameterIds::kCount)
                continue;
            Binding* b = BindingFor(id, p);
            // Without a binding there is no baseline to compare with; the result of
            // UpdateTargetVar is the only sign of a change, and a directly written field goes
            // unnoticed.
            if (!b) {
                if (p->UpdateTargetVar())
                    changed.set(std::size_t(id));
            } else if (b->ValueMoved()) {
                b->Commit();
                changed.set(std::size_t(id));
            } else if (b->FieldMoved()) {
                // The field already holds the new value, so only its parameter has to follow, but
                // the id still counts as changed for the caller.
                adopt.push_back(b);
                changed.set(std::size_t(id));
            }
        }
    }
    // Observers run without the set's lock.
    for (Binding* b : adopt)
        b->Adopt(true, true);
    return changed;
}

// Example: a field goes from a committed 0.3 to 0.6. Its parameter becomes 0.6 while the baseline
// stays 0.3, so the next CommitChanges sees the parameter as moved and returns the id. A second
// call before that commit skips it and does not count it again.
int FluidParams::SyncParametersFromFields()
{
    std::vector<Binding*> adopt;
    {
        QMutexLocker lock(&mpParameters->GetMutex().mutex);
        for (const auto& entry : mpParameters->GetParameters()) {
            if (!entry.second || entry.first < 0 || entry.first >= FluidParameterIds::kCount)
                continue;
            Binding* b = BindingFor(entry.first, entry.second);
            // A parameter that moved as well is left alone, since its value wins at the next
            // commit and must not be overwritten here.
            if (b && !b->ValueMoved() && b->FieldMoved())
                adopt.push_back(b);
        }
    }
    // The next commit still reports these as changed.
    for (Binding* b : adopt)
        b->Adopt(true, false);
    return int(adopt.size());
}
