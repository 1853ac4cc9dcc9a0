/*
 * Averages stroke angles across the 0/360 seam. Add compares each angle with the mean left by the
 * last Average call, so how the two calls alternate decides when the window restarts.
 */
#include "model/brush_engines/angle_window.h"

#include <algorithm>
#include <cmath>

void AngleWindow::Add(float angle)
{
    if (mFresh) {
        mFresh = false;
        // The first angle becomes the mean, so it can't count as a jump.
        mAverage = angle;
    }
    const float a = std::fmod(angle, 360.0f);
    const float b = std::fmod(mAverage, 360.0f);
    const float d = std::fabs(a - b);
    // Both terms as computed: a negative second term keeps the samples.
    if (std::min(d, 360.0f - d) > 90.0f)
        mSamples.clear();
    mSamples.push_back(angle);
    if (int(mSamples.size()) > kMaxSamples)
        mSamples.pop_front();
}

float AngleWindow::Average(float factor)
{
    if (mSamples.empty())
        return mAverage;
    int n = int(factor * float(kMaxSamples));
    if (n < 1)
        n = 1;
    const int count = std::min<int>(n, int(mSamples.size()));
    const std::size_t first = mSamples.size() - std::size_t(count);
    float sum = mSamples[first];
    float prev = sum;
    for (std::size_t i = first + 1; i < mSamples.size(); ++i) {
        float s = mSamples[i];
        // Samples 350 and 10 differ by 340, so 10 counts as 370 and the mean is 360, not 180.
        const float d = prev - s;
        if (d > 180.0f)
            s += 360.0f;
        else if (d < -180.0f)
            s -= 360.0f;
        sum += s;
        prev = s;
    }
    mAverage = sum / float(count);
    return mAverage;
}
