#pragma once

// The parameter kinds. Kind numbers 0 to 7:
// ParameterInt, ParameterFloat, ParameterBool, ParameterEnum, ParameterString, ParameterColor,
// ParameterCoord2i, ParameterCoord2f. ParameterEnum is used through ParameterEnumTarget<E>
// (core/parameter_enum_target.h).

#include "core/parameter.h"

#include <memory>
#include <string>
#include <typeinfo>

// ----------------------------------------------------------------------------------------- numbers

class ParameterInt : public Parameter_Impl_Target_Number<ParameterInt, int, ParameterType::ParameterInt> {
    using Base = Parameter_Impl_Target_Number<ParameterInt, int, ParameterType::ParameterInt>;

public:
    // Control range and value range both min..max; the value is not clamped.
    ParameterInt(int* target, int id, std::string name, int min, int max, int value);
    ParameterInt(const ParameterInt& src, ParameterCloneTag tag);
    ParameterInt(const ParameterInt&) = delete;
    ~ParameterInt() override;

    // The stepped control value rounded to the nearest int (halves away from zero).
    int GetSteppedValueOut() const override;
    // The value becomes Unmap(position) rounded to the nearest int (halves away from zero).
    void SetValueOut(const int& position) override;
    // The store of SetValueOut alone (see the number layer's).
    void StoreValueOut(const int& position);
    void SetValueOutClamped(const int& value) override;
};

class ParameterFloat
    : public Parameter_Impl_Target_Number<ParameterFloat, float, ParameterType::ParameterFloat> {
    using Base = Parameter_Impl_Target_Number<ParameterFloat, float, ParameterType::ParameterFloat>;

public:
    // Value 0; both ranges 0..1.
    ParameterFloat(float* target, int id, std::string name);
    // Both ranges min..max.
    ParameterFloat(float* target, int id, std::string name, float min, float max, float value);
    ParameterFloat(float* target, int id, std::string name, float control_min, float control_max,
                   float value_min, float value_max, float value);
    // Takes over the map (linear or not).
    ParameterFloat(float* target, int id, std::string name, std::unique_ptr<RangeMap> range_map, float value);
    ParameterFloat(const ParameterFloat& src, ParameterCloneTag tag);
    ParameterFloat(const ParameterFloat&) = delete;
    ~ParameterFloat() override;

    // The stepped control value rescaled to low..high (clamped).
    float GetValueInRange(float low, float high) const;
    // value in low..high rescaled to the control range (clamped), then SetValueOut.
    void SetValueInRange(float value, float low, float high);
};

// ------------------------------------------------------------------------ flag, choice, text, colour

class ParameterBool : public Parameter_Impl_Target<ParameterBool, bool, ParameterType::ParameterBool> {
    using Base = Parameter_Impl_Target<ParameterBool, bool, ParameterType::ParameterBool>;

public:
    ParameterBool(bool* target, int id, std::string name, bool value);
    ParameterBool(const ParameterBool& src, ParameterCloneTag tag);
    ParameterBool(const ParameterBool&) = delete;
    ~ParameterBool() override;
};

// A choice: an int with no range of its own and no target. Made only as the base of ParameterEnumTarget<E>,
// which supplies Clone, Changed, UpdateTargetVar, ResetOnChange, Print and IsEnum.
class ParameterEnum : public Parameter_Impl<ParameterEnum, int, ParameterType::ParameterEnum> {
    using Base = Parameter_Impl<ParameterEnum, int, ParameterType::ParameterEnum>;

public:
    ParameterEnum(int id, std::string name, int value);
    ParameterEnum(const ParameterEnum& src, ParameterCloneTag tag);
    ~ParameterEnum() override;

    Parameter* Clone() const override;
    bool Changed() const override;
    bool UpdateTargetVar() override;
    std::ostream& Print(std::ostream& out) const override;
    virtual bool IsEnum(const std::type_info& e) const;

protected:
    // Member-wise copy: shares the source's registrations (ParameterEnumTarget<E>::Clone).
    ParameterEnum(const ParameterEnum& other) = default;
};

// Text. Its text form is the whole text, unchanged (white space and the empty text included).
class ParameterString
    : public Parameter_Impl_Target<ParameterString, std::string, ParameterType::ParameterString> {
    using Base = Parameter_Impl_Target<ParameterString, std::string, ParameterType::ParameterString>;

public:
    ParameterString(std::string* target, int id, std::string name, std::string value);
    ParameterString(const ParameterString& src, ParameterCloneTag tag);
    ParameterString(const ParameterString&) = delete;
    ~ParameterString() override;

    std::string ValueToString() const override;
    bool ValueFromString(const std::string& text) override;
};

// Colour: straight red, green, blue, alpha; text "(rrr,ggg,bbb,aaa)" with each channel right-aligned in 3
// characters. Reading needs the "(" and four channels in 0..255; anything else fails.
class ParameterColor
    : public Parameter_Impl_Target<ParameterColor, ColorA<unsigned char>, ParameterType::ParameterColor> {
    using Base = Parameter_Impl_Target<ParameterColor, ColorA<unsigned char>, ParameterType::ParameterColor>;

public:
    ParameterColor(ColorA<unsigned char>* target, int id, std::string name, ColorA<unsigned char> value);
    ParameterColor(const ParameterColor& src, ParameterCloneTag tag);
    ParameterColor(const ParameterColor&) = delete;
    ~ParameterColor() override;
};

// ------------------------------------------------------------------------------------------ points

// Points: written "[x, y]"; read as "x y" or as the written form "[x, y]".
class ParameterCoord2i
    : public Parameter_Impl_Target<ParameterCoord2i, Coord2d<int>, ParameterType::ParameterCoord2i> {
    using Base = Parameter_Impl_Target<ParameterCoord2i, Coord2d<int>, ParameterType::ParameterCoord2i>;

public:
    ParameterCoord2i(Coord2d<int>* target, int id, std::string name, Coord2d<int> value);
    ParameterCoord2i(const ParameterCoord2i& src, ParameterCloneTag tag);
    ParameterCoord2i(const ParameterCoord2i&) = delete;
    ~ParameterCoord2i() override;
};

class ParameterCoord2f
    : public Parameter_Impl_Target<ParameterCoord2f, Coord2d<float>, ParameterType::ParameterCoord2f> {
    using Base = Parameter_Impl_Target<ParameterCoord2f, Coord2d<float>, ParameterType::ParameterCoord2f>;

public:
    ParameterCoord2f(Coord2d<float>* target, int id, std::string name, Coord2d<float> value);
    ParameterCoord2f(const ParameterCoord2f& src, ParameterCloneTag tag);
    ParameterCoord2f(const ParameterCoord2f&) = delete;
    ~ParameterCoord2f() override;
};
