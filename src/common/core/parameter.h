#pragma once

// The parameter model.
//
// Four layers, each a base of the next:
//   Parameter                               id, kind, name, untyped callback list (Callbacks<Parameter*>)
//   Parameter_Impl<P, V, T>                 value, mValueOnChange, typed list (Callbacks<P*>)
//   Parameter_Impl_Target<P, V, T>          mpTargetVar, the owner's variable (written only at
//                                           construction and by UpdateTargetVar)
//   Parameter_Impl_Target_Number<P, V, T>   mpRangeMap, the owned RangeMap
// The leaves are in core/parameter_types.h, ParameterEnumTarget<E> in core/parameter_enum_target.h.
//
// Values carry no lock. Notifications: NotifyChanged reports when the value differs from mValueOnChange
// (floats: a NaN counts as equal, so it never notifies), to the untyped list and then to the typed list.
// Observers registered for another thread receive a posted call carrying the parameter pointer; every
// parameter owns a liveness token and its posted calls are skipped when the parameter has died before
// they run. (Cross-thread destruction while such a call is running is still the owners' business.)
//
// Text forms are written and read in the classic locale; a text that does not parse changes nothing and
// gives false.

#include "core/callbacks.h"
#include "core/color_a.h"
#include "core/coord2d.h"
#include "core/range_map.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace ParameterType {
// A fixed underlying type: a kind value outside 0..7 (printed "!!!UNKNOWN_TYPE!!!") is well-defined.
enum Enum : int {
    ParameterInt = 0,
    ParameterFloat = 1,
    ParameterBool = 2,
    ParameterEnum = 3,
    ParameterString = 4,
    ParameterColor = 5,
    ParameterCoord2i = 6,
    ParameterCoord2f = 7,
};
// "INT", "FLOAT", "BOOL", "ENUM", "STRING", "COLOR", "COORD2I", "COORD2F"; else "!!!UNKNOWN_TYPE!!!".
const char* PrintName(int type);
} // namespace ParameterType

// Writes one "WARNING: " line on the standard error stream (print_warning of core/dbg.h).
void parameter_warning(const std::string& text);

// Marks the generic clone constructors (same id, name, value and target; fresh, empty callback lists;
// mValueOnChange equal to the value; the target is not written).
struct ParameterCloneTag {};

class Parameter {
public:
    Parameter(ParameterType::Enum type, int id, const std::string& name);
    virtual ~Parameter();

    Parameter& operator=(const Parameter&) = delete;

    // Keep this virtual slot order: subclasses and bindings rely on it.
    virtual Parameter* Clone() const = 0;
    virtual bool Changed() const;
    virtual bool UpdateTargetVar();
    virtual void CopyValueFrom(Parameter* other);
    virtual void RemoveAllCallbacks();
    virtual void NotifyChanged();
    virtual void ResetOnChange();
    virtual void SetValueFrom(Parameter* other);
    virtual bool HasSameValueAs(Parameter* other) const;
    virtual bool IsEqualTo(Parameter* other) const; // one version for all kinds
    virtual std::string ValueToString() const;
    virtual bool ValueFromString(const std::string& text);
    virtual void BlockCallbacks(bool block);
    virtual std::ostream& Print(std::ostream& out) const;

    int GetId() const { return mId; }
    ParameterType::Enum GetType() const { return mType; }
    const std::string& GetName() const { return mName; }
    Callbacks<Parameter*>& GetCallbacks() { return mCallbacks; }
    bool IsBlocked() const { return mCallbacks.IsBlocked(); }

    // Expires when the parameter dies; posted notifications test it before they run.
    std::weak_ptr<void> GetAliveToken() const { return mAlive; }

    // Registers on the untyped list; with call_now the function first receives the parameter (a posted
    // first call is skipped if the parameter has died by then).
    Callbacks<Parameter*>::CallbackWeakPtr
    AddCallback(QThread* thread, const std::function<void(Parameter*)>& function, bool call_now = false);

protected:
    // Member-wise copy: the untyped list shares the source's registrations (as an enum-target clone does); a
    // new liveness token.
    Parameter(const Parameter& other);

    // Ends the liveness token early (called first by the layers' destructors).
    void Kill() { mAlive.reset(); }

    int mId;
    ParameterType::Enum mType;
    std::string mName;
    Callbacks<Parameter*> mCallbacks;
    std::shared_ptr<void> mAlive;
};

// Writes what the parameter's Print writes.
std::ostream& print_parameter_values(std::ostream& out, const Parameter& parameter);
std::ostream& operator<<(std::ostream& out, const Parameter& parameter);

// Value helpers of the kinds: exact equality, the notification equality (floats: NaN counts as equal),
// the print forms and the text forms (classic locale).
namespace parameter_values {

template <class V> bool exactly_equal(const V& a, const V& b)
{
    return a == b;
}

inline bool same_for_notify(float a, float b)
{
    return !(a < b) && !(b < a);
}
inline bool same_for_notify(const Coord2d<float>& a, const Coord2d<float>& b)
{
    return same_for_notify(a.x, b.x) && same_for_notify(a.y, b.y);
}
template <class V> bool same_for_notify(const V& a, const V& b)
{
    return a == b;
}

std::ostream& print(std::ostream& os, int v);
std::ostream& print(std::ostream& os, float v);
std::ostream& print(std::ostream& os, bool v);
std::ostream& print(std::ostream& os, const std::string& v);
std::ostream& print(std::ostream& os, const ColorA<unsigned char>& v);
std::ostream& print(std::ostream& os, const Coord2d<int>& v);
std::ostream& print(std::ostream& os, const Coord2d<float>& v);

std::string to_text(int v);
std::string to_text(float v);
std::string to_text(bool v);
std::string to_text(const std::string& v);
std::string to_text(const ColorA<unsigned char>& v);
std::string to_text(const Coord2d<int>& v);
std::string to_text(const Coord2d<float>& v);

// Each returns false and leaves v unchanged when the text does not parse.
bool from_text(const std::string& text, int& v);
bool from_text(const std::string& text, float& v);
bool from_text(const std::string& text, bool& v);
bool from_text(const std::string& text, std::string& v);
bool from_text(const std::string& text, ColorA<unsigned char>& v);
bool from_text(const std::string& text, Coord2d<int>& v);
bool from_text(const std::string& text, Coord2d<float>& v);

// Float to int: truncation toward zero, saturating at the int range, NaN -> 0.
int float_to_int_trunc(double x);
// Float to int: nearest, halves away from zero, saturating, NaN -> 0.
int float_to_int_round(double x);

} // namespace parameter_values

// The implementation layer: value, value at the last notification, typed callback list.
template <class P, class V, ParameterType::Enum T> class Parameter_Impl : public Parameter {
public:
    using ValueType = V;
    using TypedCallbacks = Callbacks<P*>;
    static constexpr ParameterType::Enum kType = T;

    Parameter_Impl(int id, const std::string& name, const V& value)
        : Parameter(T, id, name), mValue(value), mValueOnChange(value)
    {
    }
    // The generic clone: fresh, empty lists; mValueOnChange = the source's value.
    Parameter_Impl(const Parameter_Impl& src, ParameterCloneTag)
        : Parameter(src.mType, src.mId, src.mName), mValue(src.mValue), mValueOnChange(src.mValue)
    {
    }
    ~Parameter_Impl() override { Kill(); }

    Parameter* Clone() const override { return new P(static_cast<const P&>(*this), ParameterCloneTag()); }

    bool Changed() const override
    {
        throw std::runtime_error("Parameter_Impl::Changed() should be overriden by a derived class!");
    }
    bool UpdateTargetVar() override
    {
        throw std::runtime_error("Parameter_Impl::UpdateTargetVar() should be overriden by a derived class!");
    }
    void ResetOnChange() override
    {
        throw std::runtime_error("Parameter_Impl::ResetOnChange() should be overriden by a derived class!");
    }

    void CopyValueFrom(Parameter* other) override
    {
        // `other` is meant to be the same kind; a tested cast costs little and keeps a wrong kind harmless.
        auto* o = Cast(other, "CopyValueFrom");
        if (!o)
            return;
        mValue = o->mValue;
        NotifyChanged();
    }

    void SetValueFrom(Parameter* other) override
    {
        auto* o = Cast(other, "SetValueFrom");
        if (!o)
            return;
        mValue = o->mValue;
        NotifyChanged();
    }

    bool HasSameValueAs(Parameter* other) const override
    {
        auto* o = dynamic_cast<const Parameter_Impl*>(other);
        return o && parameter_values::exactly_equal(mValue, o->mValue);
    }

    void RemoveAllCallbacks() override
    {
        mCallbacks.Clear();
        mTypedCallbacks.Clear();
    }

    void NotifyChanged() override
    {
        if (TakeChange())
            TellChange();
    }
    // NotifyChanged in its two halves, for a writer that stores the value under the lock another thread
    // reads it under. TakeChange, still under that lock, compares the value stored there with the one
    // last told and takes it as told; true when there is a change to tell. TellChange, once the lock is
    // let go, calls the observers (who may wait for that thread). Compared after the lock, the value
    // could be another writer's, and the value last told could fall behind the value the parameter holds.
    bool TakeChange()
    {
        if (mCallbacks.IsBlocked())
            return false;
        if (parameter_values::same_for_notify(mValue, mValueOnChange))
            return false;
        mValueOnChange = mValue;
        return true;
    }
    void TellChange()
    {
        // A local copy of the token: a direct observer may destroy this parameter.
        const std::weak_ptr<void> alive = mAlive;
        mCallbacks.ProcessGuarded(alive, "", this);
        if (alive.expired())
            return;
        mTypedCallbacks.ProcessGuarded(alive, "", static_cast<P*>(this));
    }

    void BlockCallbacks(bool block) override
    {
        mCallbacks.SetBlocked(block);
        mTypedCallbacks.SetBlocked(block);
    }

    std::string ValueToString() const override { return parameter_values::to_text(mValue); }

    bool ValueFromString(const std::string& text) override
    {
        V v = mValue;
        if (!parameter_values::from_text(text, v))
            return false;
        mValue = v;
        NotifyChanged();
        return true;
    }

    std::ostream& Print(std::ostream& out) const override
    {
        Parameter::Print(out) << " val:";
        return parameter_values::print(out, mValue);
    }

    const V& GetValue() const { return mValue; }
    // Stores the value, then NotifyChanged through the virtual table; the target is not written.
    void SetValue(const V& value)
    {
        StoreValue(value);
        NotifyChanged();
    }
    // SetValue's store alone, for a writer that stores under the lock another thread reads the value
    // under, takes the change there (TakeChange) and tells it once it has let go of it (TellChange).
    void StoreValue(const V& value) { mValue = value; }
    const V& GetValueOnChange() const { return mValueOnChange; }

    TypedCallbacks& GetTypedCallbacks() { return mTypedCallbacks; }

    // Registers on the typed list; with call_now the function first receives the parameter.
    typename TypedCallbacks::CallbackWeakPtr
    AddTypedCallback(QThread* thread, const std::function<void(P*)>& function, bool call_now = false)
    {
        return mTypedCallbacks.AddAndExecuteGuarded(mAlive, "", thread, function, call_now,
                                                    static_cast<P*>(this));
    }

protected:
    // Member-wise copy: both lists share the source's registrations (used by ParameterEnumTarget::Clone).
    Parameter_Impl(const Parameter_Impl& other) = default;

    const Parameter_Impl* Cast(Parameter* other, const char* operation) const
    {
        auto* o = dynamic_cast<const Parameter_Impl*>(other);
        if (!o)
            parameter_warning(std::string(operation) + " of " + mName + " with " +
                              (other ? "a parameter of another kind (" + other->GetName() + ")" : "null") +
                              " ignored");
        return o;
    }

    V mValue;
    V mValueOnChange;
    TypedCallbacks mTypedCallbacks;
};

// The binding layer: the owner's target variable.
template <class P, class V, ParameterType::Enum T>
class Parameter_Impl_Target : public Parameter_Impl<P, V, T> {
    using Base = Parameter_Impl<P, V, T>;

public:
    // Writes value into *target at once, without notification. A null target is refused.
    Parameter_Impl_Target(V* target, int id, const std::string& name, const V& value)
        : Base(id, name, value), mpTargetVar(target)
    {
        if (!mpTargetVar)
            throw std::invalid_argument("Parameter_Impl_Target: null target variable for " + name);
        *mpTargetVar = value;
    }
    Parameter_Impl_Target(const Parameter_Impl_Target& src, ParameterCloneTag tag)
        : Base(src, tag), mpTargetVar(src.mpTargetVar)
    {
    }
    Parameter_Impl_Target(const Parameter_Impl_Target&) = delete;
    ~Parameter_Impl_Target() override { this->Kill(); }

    bool Changed() const override { return !parameter_values::exactly_equal(*mpTargetVar, this->mValue); }

    bool UpdateTargetVar() override
    {
        const bool changed = this->Changed();
        if (changed)
            *mpTargetVar = this->mValue;
        return changed;
    }

    void ResetOnChange() override { this->mValueOnChange = *mpTargetVar; }

    std::ostream& Print(std::ostream& out) const override
    {
        Parameter::Print(out) << " val:";
        parameter_values::print(out, this->mValue) << " target_var:";
        return parameter_values::print(out, *mpTargetVar);
    }

    V* GetTargetVar() const { return mpTargetVar; }

protected:
    V* mpTargetVar;
};

// The number layer: the owned range map and the range-mapped operations ("Out" = the control range).
template <class P, class V, ParameterType::Enum T>
class Parameter_Impl_Target_Number : public Parameter_Impl_Target<P, V, T> {
    using Base = Parameter_Impl_Target<P, V, T>;

public:
    Parameter_Impl_Target_Number(V* target, int id, const std::string& name,
                                 std::unique_ptr<RangeMap> range_map, const V& value)
        : Base(target, id, name, value), mpRangeMap(std::move(range_map))
    {
        if (!mpRangeMap)
            throw std::invalid_argument("Parameter_Impl_Target_Number: null range map for " + name);
    }
    // Clone: a fresh map of the same class, same ends (and curves), step 1.
    Parameter_Impl_Target_Number(const Parameter_Impl_Target_Number& src, ParameterCloneTag tag)
        : Base(src, tag), mpRangeMap(src.mpRangeMap->CloneFresh())
    {
    }
    ~Parameter_Impl_Target_Number() override { this->Kill(); }

    virtual V GetSteppedValueOut() const { return FromFloat(SteppedControl()); }
    virtual V GetValueOut() const { return FromFloat(mpRangeMap->Map(float(this->mValue))); }

    virtual void SetValueOut(const V& position)
    {
        StoreValueOut(position);
        this->NotifyChanged();
    }
    // SetValueOut's store alone, for a writer that stores under the lock another thread reads the value
    // under, takes the change there and tells it once it has let go of it (TakeChange, TellChange).
    void StoreValueOut(const V& position) { this->mValue = FromFloat(mpRangeMap->Unmap(float(position))); }

    virtual void SetValueOutClamped(const V& value)
    {
        StoreValueClamped(value);
        this->NotifyChanged();
    }
    // SetValueOutClamped's store alone, for a writer that stores under the lock another thread reads the
    // value under, takes the change there and tells it once it has let go of it (TakeChange, TellChange).
    void StoreValueClamped(const V& value)
    {
        this->mValue = FromFloat(clamp_to_range(float(value), mpRangeMap->mValueMin, mpRangeMap->mValueMax));
    }

    void SetValueFrom(Parameter* other) override
    {
        auto* o = dynamic_cast<Parameter_Impl_Target_Number*>(other);
        if (!o) {
            parameter_warning("SetValueFrom of " + this->mName + " with " +
                              (other ? "a parameter of another kind (" + other->GetName() + ")" : "null") +
                              " ignored");
            return;
        }
        if (mpRangeMap->RangesDiffer(*o->mpRangeMap))
            mpRangeMap->CopyRangesFrom(*o->mpRangeMap);
        SetValueOutClamped(o->mValue);
    }

    void CopyValueFrom(Parameter* other) override
    {
        auto* o = dynamic_cast<Parameter_Impl_Target_Number*>(other);
        if (!o) {
            parameter_warning("CopyValueFrom of " + this->mName + " with " +
                              (other ? "a parameter of another kind (" + other->GetName() + ")" : "null") +
                              " ignored");
            return;
        }
        SetValueOutClamped(o->mValue);
    }

    // Sets the control range; when an end changes, both lists are told (the value is unchanged and
    // mValueOnChange is not touched).
    void SetControlRange(V min, V max)
    {
        if (float(min) == mpRangeMap->mControlMin && float(max) == mpRangeMap->mControlMax)
            return;
        mpRangeMap->SetControlRange(float(min), float(max));
        const std::weak_ptr<void> alive = this->mAlive;
        this->mCallbacks.ProcessGuarded(alive, "", this);
        if (alive.expired())
            return;
        this->mTypedCallbacks.ProcessGuarded(alive, "", static_cast<P*>(this));
    }

    void SetStep(float step) { mpRangeMap->SetStep(step); }

    RangeMap& GetRangeMap() { return *mpRangeMap; }
    const RangeMap& GetRangeMap() const { return *mpRangeMap; }
    // Replaces (and destroys) the range map.
    void SetRangeMap(std::unique_ptr<RangeMap> map)
    {
        if (map)
            mpRangeMap = std::move(map);
    }

    std::ostream& Print(std::ostream& out) const override
    {
        Parameter::Print(out) << " val:";
        parameter_values::print(out, this->mValue) << " target_var:";
        parameter_values::print(out, *this->mpTargetVar) << " val_in:";
        parameter_values::print(out, GetSteppedValueOut()) << " val_out:";
        parameter_values::print(out, this->mValue) << " RangeMap:" << *mpRangeMap << " target_var:";
        parameter_values::print(out, *this->mpTargetVar) << " mValueOnChange:";
        return parameter_values::print(out, this->mValueOnChange);
    }

protected:
    // m = Map(value); q = m / step rounded, halves away from zero; the result q * step, in float.
    float SteppedControl() const
    {
        const float m = mpRangeMap->Map(float(this->mValue));
        const float s = mpRangeMap->mStep;
        const float q = std::round(m / s);
        return q * s;
    }

    static V FromFloat(float x)
    {
        if constexpr (std::is_same<V, int>::value)
            return parameter_values::float_to_int_trunc(x);
        else
            return V(x);
    }

    std::unique_ptr<RangeMap> mpRangeMap;
};
