/*
 * Connects a sensor source to the tilt controls. Source callbacks update the readings table, then
 * ReportAverage takes the mean over the sensors and UpdateTriple smooths and emits it. The source
 * runs from the end of the constructor until the destructor stops it.
 */
#include "input/accelerometer_update_proxy.h"

#include "input/iio_accelerometer_source.h"

AccelerometerUpdateProxy::AccelerometerUpdateProxy(QObject* parent,
                                                   std::unique_ptr<AccelerometerSource> source)
    : QObject(parent), mpSource(source ? std::move(source) : std::make_unique<IioAccelerometerSource>())
{
    AccelerometerSource::Callbacks callbacks;
    callbacks.appeared = [](const QString&) {};
    callbacks.state = [this](const QString& id, bool ready) {
        // A sensor that becomes ready reports its reading next; until then it has none.
        if (!ready) {
            mReadings.SetUnusable(id);
            ReportAverage();
        }
    };
    callbacks.reading = [this](const QString& id, double x, double y, double z) {
        mReadings.SetReading(id, x, y, z);
        ReportAverage();
    };
    callbacks.left = [this](const QString& id) {
        // A sensor that appeared but never reported has no entry. Its leaving changes no mean, and
        // reporting it would only push a repeated sample into the windows.
        if (mReadings.Remove(id))
            ReportAverage();
    };
    // Comes last because the callbacks use this: a source that reports during Start finds every
    // member built.
    mpSource->Start(callbacks);
}

AccelerometerUpdateProxy::~AccelerometerUpdateProxy()
{
    // No callback may reach a half-destroyed proxy.
    mpSource->Stop();
}

bool AccelerometerUpdateProxy::IsAvailable()
{
    return IioAccelerometerSource::HasAccelerometer();
}

void AccelerometerUpdateProxy::ReportAverage()
{
    const AccelerometerReadings::Mean m = mReadings.GetMean();
    // With no usable sensor the mean is (0, 0, 0) with count 0, and it enters the windows like any
    // other sample: ten z values of -1 followed by one such report give -0.9.
    UpdateTriple(m.x, m.y, m.z, m.count);
}

bool AccelerometerUpdateProxy::UpdateTriple(double x, double y, double z, int sensorCount)
{
    // The callbacks have already updated mReadings by now, so the first report after switching on
    // again uses current sensor values, while the windows still hold their older samples.
    if (!mEnabled)
        return false;
    mX.Add(x);
    mY.Add(y);
    mZ.Add(z);
    mLastSensorCount = sensorCount;
    emit TripleUpdated(double(mX.GetMean()), double(mY.GetMean()), double(mZ.GetMean()), sensorCount);
    return true;
}
