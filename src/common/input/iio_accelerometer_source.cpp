/*
 * Reads accelerometer values from sysfs text files and reports them through callbacks as gravity
 * in g. Start stores the callbacks, rescans at once and starts two timers. Rescan keeps mSensors
 * in step with the folders present and ends with a Poll; Poll calls Read for each sensor and
 * reports changes of readiness and sufficiently changed readings. Both do nothing unless mRunning
 * is set, and the timers need an event loop on their thread.
 */
#include "input/iio_accelerometer_source.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cmath>

namespace {

constexpr double kIioStandardGravity = 9.80665;

// Sysfs values are one short line; anything longer is not one of them.
bool iio_read_value(const QString& path, QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A failed read gives no bytes, so a driver that refuses to answer looks the same as a missing
    // value.
    text = QString::fromLatin1(f.read(256)).trimmed();
    return !text.isEmpty();
}

// A missing or empty file leaves value untouched, which lets Read pass its defaults in.
bool iio_read_number(const QString& path, double& value)
{
    QString text;
    if (!iio_read_value(path, text))
        return false;
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

QStringList iio_accelerometer_folders(const QString& root)
{
    QStringList found;
    const QDir dir(root);
    for (const QString& name :
         dir.entryList({QStringLiteral("iio:device*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = dir.filePath(name);
        // All three axes are required, which leaves out other kinds of IIO device. The bare folder
        // names returned here serve as sensor ids.
        if (QFile::exists(folder + QStringLiteral("/in_accel_x_raw")) &&
            QFile::exists(folder + QStringLiteral("/in_accel_y_raw")) &&
            QFile::exists(folder + QStringLiteral("/in_accel_z_raw")))
            found.append(name);
    }
    return found;
}

} // namespace

IioAccelerometerSource::IioAccelerometerSource(const QString& root) : mRoot(root)
{
    mPollTimer.setInterval(kPollMs);
    mRescanTimer.setInterval(kRescanMs);
    // This class is not a QObject, so each timer is the context of its own connection, which ends
    // with the timer.
    QObject::connect(&mPollTimer, &QTimer::timeout, &mPollTimer, [this] { Poll(); });
    QObject::connect(&mRescanTimer, &QTimer::timeout, &mRescanTimer, [this] { Rescan(); });
}

IioAccelerometerSource::~IioAccelerometerSource()
{
    Stop();
}

namespace {

QString& iio_root_override()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static QString root;
    return root;
}

} // namespace

QString IioAccelerometerSource::DefaultRoot()
{
    const QString& root = iio_root_override();
    return root.isEmpty() ? QStringLiteral("/sys/bus/iio/devices") : root;
}

void IioAccelerometerSource::SetDefaultRootForTests(const QString& root)
{
    iio_root_override() = root;
}

bool IioAccelerometerSource::HasAccelerometer(const QString& root)
{
    return !iio_accelerometer_folders(root).isEmpty();
}

void IioAccelerometerSource::Start(const Callbacks& callbacks)
{
    // Callbacks and mRunning come before Rescan, which returns at once when not running. The first
    // sensors and readings are therefore reported before Start returns.
    mCallbacks = callbacks;
    mRunning = true;
    Rescan();
    mPollTimer.start();
    mRescanTimer.start();
}

void IioAccelerometerSource::Stop()
{
    // Poll tests this after each reading callback, so a callback may stop the source.
    mRunning = false;
    mPollTimer.stop();
    mRescanTimer.stop();
    mCallbacks = Callbacks();
}

bool IioAccelerometerSource::Read(const QString& name, std::array<double, 3>& g) const
{
    const QString folder = mRoot + QLatin1Char('/') + name + QLatin1Char('/');
    static const char* const kAxes[3] = {"x", "y", "z"};
    double common = 1.0, offset = 0.0;
    const bool hasCommon = iio_read_number(folder + QStringLiteral("in_accel_scale"), common);
    iio_read_number(folder + QStringLiteral("in_accel_offset"), offset);
    std::array<double, 3> a{};
    for (int i = 0; i < 3; ++i) {
        double raw = 0.0, scale = common;
        if (!iio_read_number(folder + QStringLiteral("in_accel_%1_raw").arg(kAxes[i]), raw))
            return false;
        // With neither an axis scale nor a common one, the raw value counts as already scaled.
        if (!iio_read_number(folder + QStringLiteral("in_accel_%1_scale").arg(kAxes[i]), scale) && !hasCommon)
            scale = 1.0;
        // The offset is in raw units, so it is added before scaling, giving m/s². Raw 1000, offset
        // 0 and scale 0.00980665 give 9.80665, which ends as -1 g.
        a[std::size_t(i)] = (raw + offset) * scale;
    }
    // The mount matrix turns the chip's axes into the device's: "a, b, c; d, e, f; g, h, i".
    QString matrixText;
    // The second name is tried only when the first is missing or empty.
    if (iio_read_value(folder + QStringLiteral("mount_matrix"), matrixText) ||
        iio_read_value(folder + QStringLiteral("in_accel_mount_matrix"), matrixText)) {
        const QStringList rows = matrixText.split(QLatin1Char(';'));
        double m[3][3];
        // Anything but three rows of three finite numbers is ignored, and the reading stays in the
        // chip's axes instead of failing.
        bool ok = rows.size() == 3;
        for (int r = 0; ok && r < 3; ++r) {
            const QStringList cols = rows[r].split(QLatin1Char(','));
            ok = cols.size() == 3;
            for (int c = 0; ok && c < 3; ++c) {
                m[r][c] = cols[c].trimmed().toDouble(&ok);
                ok = ok && std::isfinite(m[r][c]);
            }
        }
        if (ok) {
            // Copied because each row needs all three old values while a is overwritten. "0, 1, 0;
            // -1, 0, 0; 0, 0, 1" turns (1, 2, 3) into (2, -1, 3).
            const std::array<double, 3> chip = a;
            for (int r = 0; r < 3; ++r)
                a[std::size_t(r)] = m[r][0] * chip[0] + m[r][1] * chip[1] + m[r][2] * chip[2];
        }
    }
    // The kernel reports the push that holds the device up; the canvas wants the pull of gravity.
    for (int i = 0; i < 3; ++i) {
        g[std::size_t(i)] = -a[std::size_t(i)] / kIioStandardGravity;
        // Finite factors can still overflow when multiplied.
        if (!std::isfinite(g[std::size_t(i)]))
            return false;
    }
    return true;
}

void IioAccelerometerSource::Rescan()
{
    if (!mRunning)
        return;
    const QStringList now = iio_accelerometer_folders(mRoot);
    for (auto it = mSensors.begin(); it != mSensors.end();) {
        if (now.contains(it->first)) {
            ++it;
            continue;
        }
        // Copied first, since erasing destroys the key.
        const QString id = it->first;
        it = mSensors.erase(it);
        if (mCallbacks.left)
            mCallbacks.left(id);
    }
    for (const QString& id : now)
        if (!mSensors.count(id)) {
            mSensors[id] = Sensor();
            if (mCallbacks.appeared)
                mCallbacks.appeared(id);
        }
    // New sensors get their state now instead of at the next timer tick.
    Poll();
}

void IioAccelerometerSource::Poll()
{
    if (!mRunning)
        return;
    for (auto& [id, sensor] : mSensors) {
        std::array<double, 3> g{};
        const bool ok = Read(id, g);
        if (!ok) {
            // A failure is reported once: when a ready sensor is lost, or when a new one fails its
            // first read. Later failures stay silent until it recovers.
            if (sensor.ready || !sensor.reported) {
                sensor.ready = false;
                sensor.reported = true;
                if (mCallbacks.state)
                    mCallbacks.state(id, false);
            }
            continue;
        }
        const bool wasReady = sensor.ready;
        if (!wasReady) {
            sensor.ready = true;
            if (mCallbacks.state)
                mCallbacks.state(id, true);
        }
        // The first reading after a failure is sent even if it equals the last one reported.
        bool changed = !wasReady || !sensor.reported;
        // Compared with the last reported value, not the last one read, so slow drift adds up:
        // from 0, readings of 0.004 and 0.008 are held back and 0.012 is sent.
        for (int i = 0; i < 3; ++i)
            if (std::fabs(g[std::size_t(i)] - sensor.last[std::size_t(i)]) >= kChangeG)
                changed = true;
        if (!changed)
            continue;
        sensor.last = g;
        sensor.reported = true;
        if (mCallbacks.reading)
            mCallbacks.reading(id, g[0], g[1], g[2]);
        if (!mRunning)
            return;
    }
}
