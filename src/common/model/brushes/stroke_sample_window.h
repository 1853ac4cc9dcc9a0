#pragma once

#include "model/mouse.h"

#include <deque>

// The last pointer samples of a bitmap brush, oldest first; the stroke curve is evaluated from them.
struct StrokeSampleWindow {
    std::deque<Mouse::Sample> samples;
    int capacity = 4;

    StrokeSampleWindow() : samples(4, Mouse::Sample()) {}

    // Every sample becomes (x, y, 0).
    void Fill(float x, float y) { samples.assign(std::size_t(capacity), Mouse::Sample(x, y, 0.0f)); }
    // Appends (x, y, 0) and drops samples from the front while more than capacity are held.
    void Push(float x, float y)
    {
        samples.emplace_back(x, y, 0.0f);
        while (samples.size() > std::size_t(capacity))
            samples.pop_front();
    }
};

// One point of the uniform Catmull-Rom segment from p1 (t = 0) to p2 (t = 1), single precision.
inline float catmull_rom(float p0, float p1, float p2, float p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (((2.0f * p1 + (p2 - p0) * t) + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2) +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}
