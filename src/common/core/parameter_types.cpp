/*
 * Gives each parameter kind its constructors and the few methods that differ from its base
 * template. Number kinds work through a RangeMap: a position arrives in control units, Unmap turns
 * it into the stored value, and reading goes back to the stepped control value.
 * ParameterInt::SetValueOut and ParameterString::ValueFromString store first and call
 * NotifyChanged afterwards. ParameterEnum serves as a base whose type-dependent methods throw
 * until a derived class replaces them.
 */
#include "core/parameter_types.h"

#include <cmath>
#include <utility>

// ------------------------------------------------------------------------------------- ParameterInt

ParameterInt::ParameterInt(int* target, int id, std::string name, int min, int max, int value)
    : Base(target, id, name, std::make_unique<RangeMapLinear>(float(min), float(max), float(min), float(max)),
           value)
{
}

// The tag is what makes cloning possible here, since the plain copy constructor is deleted.
ParameterInt::ParameterInt(const ParameterInt& src, ParameterCloneTag tag) : Base(src, tag) {}

ParameterInt::~ParameterInt()
{
    // Called from this destructor while the object is still a ParameterInt; once the base
    // destructor runs, virtual calls no longer reach this class's overrides.
    Kill();
}

int ParameterInt::GetSteppedValueOut() const
{
    return parameter_values::float_to_int_round(double(SteppedControl()));
}

void ParameterInt::SetValueOut(const int& position)
{
    // The store comes first, so whatever reacts to the notification reads the new value.
    StoreValueOut(position);
    NotifyChanged();
}

void ParameterInt::StoreValueOut(const int& position)
{
    // Unmap clamps to the value range before rounding: with 0..10, position 15 stores 10.
    mValue = parameter_values::float_to_int_round(double(mpRangeMap->Unmap(float(position))));
}

void ParameterInt::SetValueOutClamped(const int& value)
{
    Base::SetValueOutClamped(value);
}

// ----------------------------------------------------------------------------------- ParameterFloat

ParameterFloat::ParameterFloat(float* target, int id, std::string name)
    : Base(target, id, name, std::make_unique<RangeMapLinear>(0.0f, 1.0f, 0.0f, 1.0f), 0.0f)
{
}

ParameterFloat::ParameterFloat(float* target, int id, std::string name, float min, float max, float value)
    : Base(target, id, name, std::make_unique<RangeMapLinear>(min, max, min, max), value)
{
}

// The two ranges may differ: with control 0..100 and value 0..1, position 25 stands for value
// 0.25.
ParameterFloat::ParameterFloat(float* target, int id, std::string name, float control_min, float control_max,
                               float value_min, float value_max, float value)
    : Base(target, id, name, std::make_unique<RangeMapLinear>(control_min, control_max, value_min, value_max),
           value)
{
}

// The map must not be null, because the range methods below read its control ends without a check.
ParameterFloat::ParameterFloat(float* target, int id, std::string name, std::unique_ptr<RangeMap> range_map,
                               float value)
    : Base(target, id, name, std::move(range_map), value)
{
}

ParameterFloat::ParameterFloat(const ParameterFloat& src, ParameterCloneTag tag) : Base(src, tag) {}

ParameterFloat::~ParameterFloat()
{
    Kill();
}

float ParameterFloat::GetValueInRange(float low, float high) const
{
    const double s = GetSteppedValueOut();
    const double cmin = mpRangeMap->mControlMin;
    const double cmax = mpRangeMap->mControlMax;
    // With control 0..1, a stepped value of 0.25 and a target of 10..20 this gives 12.5. Low may
    // exceed high, as the clamp sorts its ends.
    const float r = float((s - cmin) / (cmax - cmin) * (double(high) - low) + low);
    return clamp_to_range(r, low, high);
}

void ParameterFloat::SetValueInRange(float value, float low, float high)
{
    const double cmin = mpRangeMap->mControlMin;
    const double cmax = mpRangeMap->mControlMax;
    // The inverse of GetValueInRange: 15 within 10..20 is halfway, so control 0..4 gives position
    // 2. If value, low and high are all equal, 0/0 is NaN and the clamp returns the lower control
    // end.
    const float r = float((double(value) - low) / (double(high) - low) * (cmax - cmin) + cmin);
    SetValueOut(clamp_to_range(r, mpRangeMap->mControlMin, mpRangeMap->mControlMax));
}

// ------------------------------------------------------------------------------------ ParameterBool

ParameterBool::ParameterBool(bool* target, int id, std::string name, bool value)
    : Base(target, id, name, value)
{
}
ParameterBool::ParameterBool(const ParameterBool& src, ParameterCloneTag tag) : Base(src, tag) {}
ParameterBool::~ParameterBool()
{
    Kill();
}

// ------------------------------------------------------------------------------------ ParameterEnum

ParameterEnum::ParameterEnum(int id, std::string name, int value) : Base(id, name, value) {}
ParameterEnum::ParameterEnum(const ParameterEnum& src, ParameterCloneTag tag) : Base(src, tag) {}
ParameterEnum::~ParameterEnum()
{
    // The derived part is already destroyed here, so virtual calls land on this class's own
    // versions, including the throwing ones below.
    Kill();
}

// Not pure virtual, so a derived class that forgets the override still compiles and fails only
// when this is called.
Parameter* ParameterEnum::Clone() const
{
    throw std::runtime_error("ParameterEnum::Clone() should be overriden by a derived class!");
}

bool ParameterEnum::Changed() const
{
    throw std::runtime_error("ParameterEnum::Changed() should be overriden by a derived class!");
}

bool ParameterEnum::UpdateTargetVar()
{
    throw std::runtime_error("ParameterEnum::UpdateTargetVar() should be overriden by a derived class!");
}

// The argument has no name because this level knows no enumeration type to compare it with.
bool ParameterEnum::IsEnum(const std::type_info&) const
{
    throw std::runtime_error("ParameterEnum::IsEnum(e) should be overriden by a derived class!");
}

// Does not throw, unlike the methods above, and returns the stream so that a derived Print can
// continue the line.
std::ostream& ParameterEnum::Print(std::ostream& out) const
{
    return Parameter::Print(out) << " val:" << mValue << " val:" << mValue
                                 << " mValueOnChange:" << mValueOnChange;
}

// ---------------------------------------------------------------------------------- ParameterString

ParameterString::ParameterString(std::string* target, int id, std::string name, std::string value)
    : Base(target, id, name, value)
{
}
ParameterString::ParameterString(const ParameterString& src, ParameterCloneTag tag) : Base(src, tag) {}
ParameterString::~ParameterString()
{
    Kill();
}

std::string ParameterString::ValueToString() const
{
    return mValue;
}

bool ParameterString::ValueFromString(const std::string& text)
{
    mValue = text;
    // Called even when the new text equals the old one.
    NotifyChanged();
    // No text can be rejected, so the result is never false.
    return true;
}

// ----------------------------------------------------------------------------------- ParameterColor

ParameterColor::ParameterColor(ColorA<unsigned char>* target, int id, std::string name,
                               ColorA<unsigned char> value)
    : Base(target, id, name, value)
{
}
ParameterColor::ParameterColor(const ParameterColor& src, ParameterCloneTag tag) : Base(src, tag) {}
ParameterColor::~ParameterColor()
{
    Kill();
}

// ----------------------------------------------------------------------------------------- points

ParameterCoord2i::ParameterCoord2i(Coord2d<int>* target, int id, std::string name, Coord2d<int> value)
    : Base(target, id, name, value)
{
}
ParameterCoord2i::ParameterCoord2i(const ParameterCoord2i& src, ParameterCloneTag tag) : Base(src, tag) {}
ParameterCoord2i::~ParameterCoord2i()
{
    Kill();
}

ParameterCoord2f::ParameterCoord2f(Coord2d<float>* target, int id, std::string name, Coord2d<float> value)
    : Base(target, id, name, value)
{
}
ParameterCoord2f::ParameterCoord2f(const ParameterCoord2f& src, ParameterCloneTag tag) : Base(src, tag) {}
// Parameters deletes through Parameter*; the virtual destructor brings that delete here before the
// base parts go.
ParameterCoord2f::~ParameterCoord2f()
{
    Kill();
}
