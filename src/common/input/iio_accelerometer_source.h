#pragma once

#include "input/accelerometer_source.h"

#include <QString>
#include <QTimer>

#include <array>
#include <map>

// Accelerometers of the kernel's industrial I/O subsystem: each iio:deviceN folder with in_accel_x/y/z
// raw values. Polled 20 times a second on the thread that starts it; a reading is reported when an
// axis moved by 0.01 g or more. A rescan every two seconds finds sensors that came or went. Values
// are turned to the device's gravity in g (face up reads (0, 0, -1)), through the mount matrix when
// the driver gives one.
class IioAccelerometerSource : public AccelerometerSource {
public:
    static constexpr int kPollMs = 50;
    static constexpr int kRescanMs = 2000;
    static constexpr double kChangeG = 0.01;

    explicit IioAccelerometerSource(const QString& root = DefaultRoot());
    ~IioAccelerometerSource() override;

    // The kernel's folder, or the one a test put in its place (empty: the kernel's again).
    static QString DefaultRoot();
    static void SetDefaultRootForTests(const QString& root);
    // Whether the folder holds at least one accelerometer now.
    static bool HasAccelerometer(const QString& root = DefaultRoot());

    void Start(const Callbacks& callbacks) override;
    void Stop() override;

    // One poll and, when due, a rescan; the timers call these, tests may too.
    void Poll();
    void Rescan();

private:
    struct Sensor {
        bool ready = false;
        bool reported = false;
        std::array<double, 3> last{};
    };
    // The reading in g, or false when a value is missing or broken.
    bool Read(const QString& folder, std::array<double, 3>& g) const;

    QString mRoot;
    Callbacks mCallbacks;
    std::map<QString, Sensor> mSensors;
    QTimer mPollTimer;
    QTimer mRescanTimer;
    bool mRunning = false;
};
