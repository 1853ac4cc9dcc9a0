#pragma once

#include <QString>

#include <functional>

// Where accelerometer readings come from. A source reports, on the thread that started it, the
// sensors it sees appear and leave, whether each is ready, and readings along the sensor's axes in
// units of standard gravity (a device lying face up reads about (0, 0, -1)).
class AccelerometerSource {
public:
    struct Callbacks {
        std::function<void(const QString& id)> appeared;
        std::function<void(const QString& id, bool ready)> state;
        std::function<void(const QString& id, double x, double y, double z)> reading;
        std::function<void(const QString& id)> left;
    };

    virtual ~AccelerometerSource() = default;
    virtual void Start(const Callbacks& callbacks) = 0;
    virtual void Stop() = 0;
};
