#pragma once

#include <QString>

#include <cstddef>
#include <deque>
#include <map>

// The latest reading of each accelerometer and their mean. A sensor that is not ready, or whose
// reading lacks an axis, stays listed but takes no part: one failing sensor must not tilt the
// canvas, and one missing value must not disable tilt.
class AccelerometerReadings {
public:
    struct Mean {
        double x = 0.0, y = 0.0, z = 0.0;
        // The sensors behind the mean; 0 gives (0, 0, 0).
        int count = 0;
    };

    void SetReading(const QString& id, double x, double y, double z);
    // Not ready: the sensor keeps its entry without a usable value.
    void SetUnusable(const QString& id);
    // True when the sensor had an entry.
    bool Remove(const QString& id);
    Mean GetMean() const;
    std::size_t GetEntryCount() const { return mEntries.size(); }

private:
    struct Entry {
        double x = -1.0, y = -1.0, z = -1.0;
        bool valid = false;
    };
    std::map<QString, Entry> mEntries;
};

// The moving mean of one axis over its last ten samples; while the window fills, over all so far.
// Samples that are not finite are left out: the mean stays as it was.
class AxisAverage {
public:
    static constexpr unsigned kWindow = 10;

    void Add(double v);
    float GetMean() const { return mMean; }

private:
    double mSum = 0.0;
    float mMean = 0.0f;
    unsigned mCount = 0;
    std::deque<double> mSamples;
};
