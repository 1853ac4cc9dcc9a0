#pragma once

// Range maps of the numeric parameters.
//
// A RangeMap relates a parameter's value range [mValueMin, mValueMax] with the range of a control
// [mControlMin, mControlMax] (also spelt control_min, control_max, value_min, value_max
// and step; the accessors below carry both spellings). Either range may run downwards. All conversions
// compute in double, round once to float and then clamp with clamp_to_range, whose rule sends a NaN to
// the smaller bound, so that a range with equal ends yields a bound and never NaN.

#include <functional>
#include <memory>
#include <ostream>

// lo and hi are the smaller and the larger of a and b; the result is lo when x is not >= lo (NaN too),
// else the smaller of x and hi.
float clamp_to_range(float x, float a, float b);

class RangeMap {
public:
    RangeMap(float control_min, float control_max, float value_min, float value_max);
    virtual ~RangeMap();

    // From the value range into the control range, clamped to the control range.
    virtual float Map(float value) const = 0;
    // From the control range into the value range, clamped to the value range.
    virtual float Unmap(float control) const = 0;
    // A new map of the same class with the same four ends (and curves) and step 1.
    virtual std::unique_ptr<RangeMap> CloneFresh() const = 0;

    float GetControlMin() const { return mControlMin; }
    float GetControlMax() const { return mControlMax; }
    float GetValueMin() const { return mValueMin; }
    float GetValueMax() const { return mValueMax; }
    float GetStep() const { return mStep; }
    // Lower-case spellings used by older callers.
    float control_min() const { return mControlMin; }
    float control_max() const { return mControlMax; }
    float value_min() const { return mValueMin; }
    float value_max() const { return mValueMax; }
    float step() const { return mStep; }

    void SetControlRange(float control_min, float control_max)
    {
        mControlMin = control_min;
        mControlMax = control_max;
    }
    void SetValueRange(float value_min, float value_max)
    {
        mValueMin = value_min;
        mValueMax = value_max;
    }
    void SetStep(float step) { mStep = step; }

    // True when any of the four range ends differs (exactly) from the other map's.
    bool RangesDiffer(const RangeMap& other) const;
    // Copies the four ends and the step of the other map; this map keeps its class and its curves.
    void CopyRangesFrom(const RangeMap& other);

    float mControlMin;
    float mControlMax;
    float mValueMin;
    float mValueMax;
    float mStep = 1.0f;
};

// "in[" cmin ".." cmax "]->out[" vmin ".." vmax "]", numbers as the stream writes a double by default.
std::ostream& operator<<(std::ostream& os, const RangeMap& map);

class RangeMapLinear : public RangeMap {
public:
    RangeMapLinear(float control_min, float control_max, float value_min, float value_max);
    float Map(float value) const override;
    float Unmap(float control) const override;
    std::unique_ptr<RangeMap> CloneFresh() const override;
};

// A map along a curve. Constructor arguments 5 and 6:
//   5th: curve space -> value   (`to_value` / `from_curve`, applied last by Unmap)
//   6th: value -> curve space   (`from_value` / `to_curve`, applied by Map)
// The two naming pairs look swapped; the positions and meanings are the same. An empty curve
// makes Map and Unmap throw std::bad_function_call.
class RangeMapNonLinear : public RangeMap {
public:
    using Curve = std::function<float(float)>;

    RangeMapNonLinear(float control_min, float control_max, float value_min, float value_max,
                      const Curve& from_curve, const Curve& to_curve);
    float Map(float value) const override;
    float Unmap(float control) const override;
    std::unique_ptr<RangeMap> CloneFresh() const override;

    const Curve& GetFromCurve() const { return mFromCurve; }
    const Curve& GetToCurve() const { return mToCurve; }
    // Lower-case spellings used by older callers.
    const Curve& to_value() const { return mFromCurve; }
    const Curve& from_value() const { return mToCurve; }

    Curve mFromCurve; // curve space -> value
    Curve mToCurve;   // value -> curve space
};

// A power curve pair: Apply(x) = x^mExponent * mScale (the from-curve), ApplyInverse(y) =
// (y * mInverseScale)^mInverseExponent (the to-curve); the power is taken in double.
struct PowCurve {
    PowCurve(float exponent, float inverse_exponent, float scale, float inverse_scale)
        : mExponent(exponent), mInverseExponent(inverse_exponent), mScale(scale), mInverseScale(inverse_scale)
    {
    }
    float Apply(float x) const;
    float ApplyInverse(float y) const;

    float mExponent;
    float mInverseExponent;
    float mScale;
    float mInverseScale;
};

// A non-linear map over a power curve; the curves hold copies of the curve object (no lifetime to keep).
std::unique_ptr<RangeMapNonLinear> make_pow_range_map(float control_min, float control_max, float value_min,
                                                      float value_max, const PowCurve& curve);
