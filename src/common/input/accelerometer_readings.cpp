/*
 * Averages in two stages: first over the usable sensors at one moment, then per axis over recent
 * samples. AccelerometerUpdateProxy feeds the result of the first into three AxisAverage objects.
 */
#include "input/accelerometer_readings.h"

#include <cmath>

void AccelerometerReadings::SetReading(const QString& id, double x, double y, double z)
{
    Entry& e = mEntries[id];
    e.x = x;
    e.y = y;
    e.z = z;
    // One NaN or infinite axis makes the whole reading unusable, so GetMean skips the sensor until
    // a finite reading replaces it.
    e.valid = std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

void AccelerometerReadings::SetUnusable(const QString& id)
{
    // Also creates an entry for an unknown id, so GetEntryCount includes it.
    mEntries[id] = Entry();
}

bool AccelerometerReadings::Remove(const QString& id)
{
    return mEntries.erase(id) > 0;
}

AccelerometerReadings::Mean AccelerometerReadings::GetMean() const
{
    Mean m;
    for (const auto& [id, e] : mEntries) {
        if (!e.valid)
            continue;
        m.x += e.x;
        m.y += e.y;
        m.z += e.z;
        ++m.count;
    }
    if (m.count > 0) {
        m.x /= m.count;
        m.y /= m.count;
        m.z /= m.count;
    }
    return m;
}

void AxisAverage::Add(double v)
{
    if (!std::isfinite(v))
        return;
    mSamples.push_back(v);
    // The new sample is already in the deque, so the front is the one leaving. After 1 to 10 the
    // sum is 55; adding 11 gives 55 - 1 + 11 = 65 and a mean of 6.5.
    if (mSamples.size() > kWindow) {
        mSum = mSum - mSamples.front() + v;
        mMean = float(mSum / double(kWindow));
        mSamples.pop_front();
    } else {
        mSum += v;
        // While filling, the mean grows from the previous mean and count; mSum is kept alongside
        // because the full window starts from it.
        mMean = float((double(float(mCount) * mMean) + v) / double(mCount + 1));
        ++mCount;
    }
}
