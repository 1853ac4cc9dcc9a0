#pragma once

#include <deque>

// A rolling window of recent stroke directions in degrees; its unwrapped mean turns dabs with the
// stroke.
class AngleWindow {
public:
    static constexpr int kMaxSamples = 20;

    // Appends an angle; a jump of more than 90 degrees from the last mean starts the window afresh.
    void Add(float angle);
    // The unwrapped mean of the newest factor x 20 samples (at least one); not reduced to any range.
    float Average(float factor);

    const std::deque<float>& Samples() const { return mSamples; }

private:
    std::deque<float> mSamples;
    float mAverage = 0.0f;
    bool mFresh = true;
};
