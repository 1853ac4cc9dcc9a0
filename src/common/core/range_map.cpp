/*
 * Converts numbers between a value range and a control range. Map goes from value to control and
 * Unmap goes back: each finds the fraction of the way through one range and applies it to the
 * other. The linear map does this on the numbers themselves, the non-linear one on numbers passed
 * through mToCurve, with mFromCurve leading back. clamp_to_range keeps results inside the range
 * even when its ends are reversed.
 */
#include "core/range_map.h"

#include <algorithm>
#include <cmath>

float clamp_to_range(float x, float a, float b)
{
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    // Written as a negation so that NaN, for instance 0/0 from an empty range, also returns the
    // lower end.
    if (!(x >= lo))
        return lo;
    return x < hi ? x : hi;
}

RangeMap::RangeMap(float control_min, float control_max, float value_min, float value_max)
    : mControlMin(control_min), mControlMax(control_max), mValueMin(value_min), mValueMax(value_max)
{
}

RangeMap::~RangeMap() = default;

// Compares the four ends only; maps that differ just in mStep count as equal, although
// CopyRangesFrom copies the step too.
bool RangeMap::RangesDiffer(const RangeMap& o) const
{
    return mControlMin != o.mControlMin || mControlMax != o.mControlMax || mValueMin != o.mValueMin ||
           mValueMax != o.mValueMax;
}

void RangeMap::CopyRangesFrom(const RangeMap& o)
{
    mControlMin = o.mControlMin;
    mControlMax = o.mControlMax;
    mValueMin = o.mValueMin;
    mValueMax = o.mValueMax;
    mStep = o.mStep;
}

std::ostream& operator<<(std::ostream& os, const RangeMap& m)
{
    return os << "in[" << m.mControlMin << ".." << m.mControlMax << "]->out[" << m.mValueMin << ".."
              << m.mValueMax << "]";
}

RangeMapLinear::RangeMapLinear(float control_min, float control_max, float value_min, float value_max)
    : RangeMap(control_min, control_max, value_min, value_max)
{
}

float RangeMapLinear::Map(float x) const
{
    // With values 0..10 and control 0..1, x = 2.5 gives t = 0.25 and position 0.25.
    const double t = (double(x) - mValueMin) / (double(mValueMax) - mValueMin);
    const float y = float(t * (double(mControlMax) - mControlMin) + mControlMin);
    return clamp_to_range(y, mControlMin, mControlMax);
}

float RangeMapLinear::Unmap(float y) const
{
    const double t = (double(y) - mControlMin) / (double(mControlMax) - mControlMin);
    const float x = float(t * (double(mValueMax) - mValueMin) + mValueMin);
    return clamp_to_range(x, mValueMin, mValueMax);
}

// The step is not passed on; a caller that needs it must copy it, as CopyRangesFrom does.
std::unique_ptr<RangeMap> RangeMapLinear::CloneFresh() const
{
    return std::make_unique<RangeMapLinear>(mControlMin, mControlMax, mValueMin, mValueMax);
}

RangeMapNonLinear::RangeMapNonLinear(float control_min, float control_max, float value_min, float value_max,
                                     const Curve& from_curve, const Curve& to_curve)
    : RangeMap(control_min, control_max, value_min, value_max), mFromCurve(from_curve), mToCurve(to_curve)
{
}

float RangeMapNonLinear::Map(float x) const
{
    const double a = mToCurve(mValueMax);
    const double b = mToCurve(mValueMin);
    const double c = mToCurve(x);
    // For a square-root mToCurve, values 0..100 and control 0..1, value 25 becomes 5 between 0 and
    // 10, so position 0.5.
    const float y = float((c - b) / (a - b) * (double(mControlMax) - mControlMin) + mControlMin);
    return clamp_to_range(y, mControlMin, mControlMax);
}

float RangeMapNonLinear::Unmap(float y) const
{
    const float a = mToCurve(mValueMax);
    const float b = mToCurve(mValueMin);
    const float z =
        float((double(y) - mControlMin) / (double(mControlMax) - mControlMin) * (double(a) - b) + b);
    // Clamped before the curve, so mFromCurve never sees input beyond the curved ends.
    return mFromCurve(clamp_to_range(z, a, b));
}

std::unique_ptr<RangeMap> RangeMapNonLinear::CloneFresh() const
{
    return std::make_unique<RangeMapNonLinear>(mControlMin, mControlMax, mValueMin, mValueMax, mFromCurve,
                                               mToCurve);
}

float PowCurve::Apply(float x) const
{
    return float(std::pow(double(x), double(mExponent)) * mScale);
}

// Undoes Apply for x >= 0 only while mInverseScale is 1/mScale and mInverseExponent is
// 1/mExponent.
float PowCurve::ApplyInverse(float y) const
{
    return float(std::pow(double(y) * mInverseScale, double(mInverseExponent)));
}

std::unique_ptr<RangeMapNonLinear> make_pow_range_map(float control_min, float control_max, float value_min,
                                                      float value_max, const PowCurve& curve)
{
    // Both lambdas hold their own copy of the curve, so the map may outlive the caller's.
    return std::make_unique<RangeMapNonLinear>(
        control_min, control_max, value_min, value_max, [curve](float x) { return curve.Apply(x); },
        [curve](float y) { return curve.ApplyInverse(y); });
}
