#pragma once

#include "input/accelerometer_readings.h"
#include "input/accelerometer_source.h"

#include <QObject>

#include <memory>

// The accelerometer as the tilt controls see it: the mean over all usable accelerometers, each axis
// smoothed over its last ten values, emitted after every change. Switched off it drops updates but
// keeps its sensors. GUI thread only.
class AccelerometerUpdateProxy : public QObject {
    Q_OBJECT
public:
    // Without a source, the system's own (the IIO sensors on Linux).
    explicit AccelerometerUpdateProxy(QObject* parent = nullptr,
                                      std::unique_ptr<AccelerometerSource> source = {});
    ~AccelerometerUpdateProxy() override;

    // Whether this system has an accelerometer now; needs no proxy.
    static bool IsAvailable();

    void SetEnabled(bool enabled) { mEnabled = enabled; }
    bool IsEnabled() const { return mEnabled; }
    // False when switched off: nothing is stored or emitted.
    bool UpdateTriple(double x, double y, double z, int sensorCount);

    float GetMeanX() const { return mX.GetMean(); }
    float GetMeanY() const { return mY.GetMean(); }
    float GetMeanZ() const { return mZ.GetMean(); }
    int GetLastSensorCount() const { return mLastSensorCount; }

signals:
    void TripleUpdated(double x, double y, double z, int sensorCount);

private:
    void ReportAverage();

    AxisAverage mX, mY, mZ;
    int mLastSensorCount = 0;
    bool mEnabled = true;
    AccelerometerReadings mReadings;
    std::unique_ptr<AccelerometerSource> mpSource;
};
