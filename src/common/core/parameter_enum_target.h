#pragma once

// Enumeration-bound parameters: a ParameterEnum (an int value,
// a Callbacks<ParameterEnum*> typed list) bound to an outside variable of the enumeration type E.
//
// No value is checked against the named values of E: any int reaches the target unchanged. The target is
// read and written through its underlying integer (no load of an out-of-range enumeration value here);
// owners that may meet such values should declare E with a fixed underlying type (enum Enum : int).

#include "core/parameter_types.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <typeinfo>

template <class E> class ParameterEnumTarget : public ParameterEnum {
    static_assert(std::is_enum<E>::value, "ParameterEnumTarget needs an enumeration type");

public:
    using EnumType = E;

    // Writes value into *target at once, without notification. A null target is refused.
    ParameterEnumTarget(E* target, int id, std::string name, E value)
        : ParameterEnum(id, name, static_cast<int>(value)), mpTargetVar(target)
    {
        if (!mpTargetVar)
            throw std::invalid_argument("ParameterEnumTarget: null target variable for " + mName);
        *mpTargetVar = value;
    }
    ~ParameterEnumTarget() override { Kill(); }

    ParameterEnumTarget& operator=(const ParameterEnumTarget&) = delete;

    // A member-wise copy: same id, name, value, mValueOnChange and target (not written); both callback lists
    // copied with their registrations shared, unblocked, with new locks.
    Parameter* Clone() const override { return new ParameterEnumTarget(*this); }

    bool Changed() const override { return ReadTarget() != mValue; }

    bool UpdateTargetVar() override
    {
        const bool changed = Changed();
        if (changed)
            WriteTarget(mValue);
        return changed;
    }

    void ResetOnChange() override { mValueOnChange = ReadTarget(); }

    std::ostream& Print(std::ostream& out) const override
    {
        return Parameter::Print(out) << " val:" << mValue << " val:" << mValue
                                     << " mpTargetVar:" << static_cast<const void*>(mpTargetVar)
                                     << " *mpTargetVar:" << ReadTarget()
                                     << " mValueOnChange:" << mValueOnChange;
    }

    bool IsEnum(const std::type_info& e) const override { return e == typeid(E); }

    E* GetTargetVar() const { return mpTargetVar; }

    // The target's value as an int.
    int ReadTarget() const
    {
        Underlying u;
        std::memcpy(&u, mpTargetVar, sizeof(Underlying));
        return static_cast<int>(u);
    }

protected:
    using Underlying = std::underlying_type_t<E>;

    ParameterEnumTarget(const ParameterEnumTarget& other) = default;

    void WriteTarget(int v)
    {
        const Underlying u = static_cast<Underlying>(v);
        std::memcpy(mpTargetVar, &u, sizeof(Underlying));
    }

    E* mpTargetVar;
};
