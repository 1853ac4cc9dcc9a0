/*
 * Exercises the accelerometer path from sysfs files to the smoothed signal. A source reports
 * sensors through four callbacks (appeared, state, reading, left), the readings are averaged over
 * the usable sensors, and the proxy smooths that mean and emits it. The proxy is driven here by a
 * hand-operated source, while the sysfs source runs on a temporary folder and is polled
 * explicitly, so no test waits for a timer. Start has to come before the callbacks can deliver
 * anything, and after Stop the tests expect silence.
 */
#include "input/accelerometer_readings.h"
#include "input/accelerometer_update_proxy.h"
#include "input/iio_accelerometer_source.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Stands for a missing axis. NaN compares unequal even to itself, so results are checked with
// isfinite or through the sensor count.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A source the test drives by hand.
struct FakeAccelerometerSource : AccelerometerSource {
    // The proxy test fires these callbacks right after building the proxy, so it relies on the
    // proxy's constructor having called Start.
    void Start(const Callbacks& c) override { callbacks = c; }
    void Stop() override
    {
        callbacks = Callbacks();
        *stopped = true;
    }
    Callbacks callbacks;
    // Shared so that the test can still read the flag after the proxy has destroyed the source it
    // owns.
    std::shared_ptr<bool> stopped = std::make_shared<bool>(false);
};

} // namespace

// The window holds ten samples. 1 to 10 sum to 55, mean 5.5; adding 21 pushes out the 1, giving 75
// / 10 = 7.5; adding 22 pushes out the 2, giving 95 / 10 = 9.5.
TEST(AxisAverage, MeanOverAFillingThenASlidingWindow)
{
    struct Case {
        std::vector<double> samples;
        float mean;
    };
    std::vector<double> ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back(i);
    auto with = [&](std::vector<double> tail) {
        std::vector<double> s = ten;
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };
    // In the last row infinity must not take a slot either: if it pushed out the 1 and 21 then
    // pushed out the 2, the finite rest would be 73 over nine samples, not 7.5.
    const Case cases[] = {
        {{0.5}, 0.5f},
        {{0.5, 0.25}, 0.375f},
        {ten, 5.5f},
        {with({21}), 7.5f},
        {with({21, 22}), 9.5f},
        // Broken samples are left out, wherever they come.
        {{kNaN}, 0.0f},
        {{0.5, kNaN, 0.25}, 0.375f},
        {with({std::numeric_limits<double>::infinity(), 21}), 7.5f},
    };
    for (const Case& c : cases) {
        AxisAverage a;
        for (double v : c.samples)
            a.Add(v);
        EXPECT_FLOAT_EQ(a.GetMean(), c.mean) << c.samples.size() << " samples";
    }
}

TEST(AccelerometerReadings, MeanRunsOverUsableSensorsOnly)
{
    AccelerometerReadings r;
    r.SetReading("a", 0.0, 0.0, -1.0);
    r.SetReading("b", 0.5, 0.0, -1.0);
    auto m = r.GetMean();
    EXPECT_DOUBLE_EQ(m.x, 0.25);
    EXPECT_DOUBLE_EQ(m.z, -1.0);
    EXPECT_EQ(m.count, 2);
    // A sensor that loses its data, or reports without an axis, no longer pulls the mean aside.
    r.SetUnusable("b");
    m = r.GetMean();
    EXPECT_DOUBLE_EQ(m.x, 0.0);
    EXPECT_DOUBLE_EQ(m.y, 0.0);
    EXPECT_EQ(m.count, 1);
    // One bad axis drops the whole sensor, finite x and y included: the count is 1, yet "b"
    // remains a known entry, so the entry count is still 2.
    r.SetReading("b", 0.2, 0.3, kNaN);
    m = r.GetMean();
    EXPECT_TRUE(std::isfinite(m.z));
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(r.GetEntryCount(), 2u);
    // A new reading overwrites; the count stays.
    r.SetReading("a", 0.1, -0.2, -0.98);
    m = r.GetMean();
    EXPECT_DOUBLE_EQ(m.x, 0.1);
    EXPECT_DOUBLE_EQ(m.y, -0.2);
    EXPECT_EQ(m.count, 1);
    // Nothing usable: rest.
    EXPECT_TRUE(r.Remove("a"));
    // The second Remove finds no such id and says so. "b" is still stored but unusable, which is
    // why the mean below counts no sensor.
    EXPECT_FALSE(r.Remove("a"));
    m = r.GetMean();
    EXPECT_EQ(m.count, 0);
    // These would fail on NaN, so they also show that the mean of no sensors is not computed as 0
    // / 0.
    EXPECT_EQ(m.x, 0.0);
    EXPECT_EQ(m.z, 0.0);
}

TEST(AccelerometerUpdateProxy, SmoothsEmitsAndStaysQuietWhenOff)
{
    // The proxy takes ownership below, so this pointer is valid only while the proxy lives; the
    // flag is copied out first for the check after the block.
    auto* source = new FakeAccelerometerSource;
    auto stopped = source->stopped;
    {
        AccelerometerUpdateProxy proxy(nullptr, std::unique_ptr<AccelerometerSource>(source));
        QSignalSpy spy(&proxy, &AccelerometerUpdateProxy::TripleUpdated);
        source->callbacks.appeared("s1");
        source->callbacks.state("s1", true);
        source->callbacks.reading("s1", 0.5, 0.0, -1.0);
        source->callbacks.reading("s1", 0.25, 0.0, -1.0);
        // Two signals for two readings: announcing the sensor and marking it ready emit nothing of
        // their own. The smoothed x is (0.5 + 0.25) / 2 = 0.375, and argument 3 carries the sensor
        // count.
        ASSERT_EQ(spy.count(), 2);
        EXPECT_DOUBLE_EQ(spy.last().at(0).toDouble(), 0.375);
        EXPECT_EQ(spy.last().at(3).toInt(), 1);

        // A reading with a missing axis never poisons the smoothing.
        source->callbacks.reading("s1", kNaN, 0.0, -1.0);
        EXPECT_TRUE(std::isfinite(proxy.GetMeanX()));
        EXPECT_EQ(proxy.GetLastSensorCount(), 0) << "the broken sensor is left out";
        // A whole reading is enough to bring the sensor back; no new state call is needed.
        source->callbacks.reading("s1", 0.375, 0.0, -1.0);
        EXPECT_TRUE(std::isfinite(proxy.GetMeanX()));
        EXPECT_EQ(proxy.GetLastSensorCount(), 1);

        // Off: refused, nothing kept or emitted.
        proxy.SetEnabled(false);
        const int before = spy.count();
        const float mean = proxy.GetMeanX();
        EXPECT_FALSE(proxy.UpdateTriple(1.0, 1.0, 1.0, 3));
        source->callbacks.reading("s1", 0.9, 0.0, -1.0);
        EXPECT_EQ(spy.count(), before);
        // Exact equality is meant: while off, neither the direct update nor the source's reading
        // may enter the average.
        EXPECT_EQ(proxy.GetMeanX(), mean);
        EXPECT_EQ(proxy.GetLastSensorCount(), 1);
        proxy.SetEnabled(true);

        // The last sensor leaves: (0, 0, 0) with no sensor, averaged like any other update.
        source->callbacks.left("s1");
        EXPECT_EQ(spy.last().at(3).toInt(), 0);
        EXPECT_EQ(proxy.GetLastSensorCount(), 0);
    }
    EXPECT_TRUE(*stopped);
}

namespace {

// A sysfs tree of IIO devices in a temporary folder.
struct IioTree {
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    IioTree() { EXPECT_TRUE(dir.isValid()); }
    void Write(const QString& device, const QString& file, const QByteArray& text)
    {
        // Folders are made on demand and files are truncated, so a test changes a sensor value by
        // writing it again. The file closes on return, which flushes it before the next Poll.
        QDir(dir.path()).mkpath(device);
        QFile f(dir.path() + "/" + device + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text + "\n");
    }
    // Leaves mount_matrix alone, so a matrix written earlier stays in force for that device.
    void Accel(const QString& device, int x, int y, int z, const QByteArray& scale = "0.0095768")
    {
        Write(device, "in_accel_x_raw", QByteArray::number(x));
        Write(device, "in_accel_y_raw", QByteArray::number(y));
        Write(device, "in_accel_z_raw", QByteArray::number(z));
        Write(device, "in_accel_scale", scale);
    }
    QTemporaryDir dir;
};

// The callbacks capture this, so a log must stay in place and outlive the source; the tests
// declare it before the source for that reason.
struct IioLog {
    AccelerometerSource::Callbacks Callbacks()
    {
        AccelerometerSource::Callbacks c;
        c.appeared = [this](const QString& id) { events.push_back("appeared " + id.toStdString()); };
        c.state = [this](const QString& id, bool ready) {
            events.push_back((ready ? "ready " : "not ready ") + id.toStdString());
        };
        c.reading = [this](const QString& id, double x, double y, double z) {
            events.push_back("reading " + id.toStdString());
            last = {x, y, z};
        };
        c.left = [this](const QString& id) { events.push_back("left " + id.toStdString()); };
        return c;
    }
    std::vector<std::string> events;
    std::array<double, 3> last{};
};

} // namespace

TEST(IioAccelerometerSource, ReadsSysfsAsGravityInG)
{
    IioTree tree;
    tree.Write("iio:device0", "name", "als"); // a light sensor: no accelerometer axes
    tree.Write("iio:device0", "in_illuminance_raw", "12");
    EXPECT_FALSE(IioAccelerometerSource::HasAccelerometer(tree.dir.path()));
    // Lying face up: the kernel reports 1 g upwards (1024 raw at 9.80665/1024 per unit).
    tree.Accel("iio:device1", 0, 0, 1024, "0.009576806640625");
    EXPECT_TRUE(IioAccelerometerSource::HasAccelerometer(tree.dir.path()));

    IioLog log;
    IioAccelerometerSource source(tree.dir.path());
    // Start alone scans and takes a first reading: the three events arrive in this order before
    // any Poll.
    source.Start(log.Callbacks());
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"appeared iio:device1", "ready iio:device1", "reading iio:device1"}));
    EXPECT_NEAR(log.last[0], 0.0, 1e-9);
    // 1024 * 0.009576806640625 = 9.80665 m/s², which is 1 g; the sign is flipped so that the
    // vector points along gravity, hence -1.
    EXPECT_NEAR(log.last[2], -1.0, 1e-9);

    // Below the change threshold nothing is reported; at it, a reading.
    tree.Accel("iio:device1", 5, 0, 1024, "0.009576806640625");
    // 5 raw units are about 0.005 g, too small a change to report.
    source.Poll();
    EXPECT_EQ(log.events.size(), 3u);
    // 512 / 1024 = 0.5 and 887 / 1024 is about 0.866, so the vector keeps a length of about 1 g,
    // as for a device tilted by 30 degrees.
    tree.Accel("iio:device1", 512, 0, 887, "0.009576806640625");
    source.Poll();
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_NEAR(log.last[0], -0.5, 1e-9);

    // A mount matrix that swaps x and y and turns z over.
    tree.Write("iio:device1", "mount_matrix", "0, 1, 0; 1, 0, 0; 0, 0, -1");
    // The matrix takes effect on a plain Poll, without a Rescan. New x is the old y (0), new y is
    // the old x (-0.5), and z changes from about -0.866 to +0.866.
    source.Poll();
    EXPECT_NEAR(log.last[0], 0.0, 1e-9);
    EXPECT_NEAR(log.last[1], -0.5, 1e-9);
    EXPECT_NEAR(log.last[2], 887 * 0.009576806640625 / 9.80665, 1e-9);

    // A broken value makes the sensor not ready, once; a good one makes it ready again.
    tree.Write("iio:device1", "in_accel_y_raw", "nan");
    source.Poll();
    source.Poll();
    EXPECT_EQ(log.events.back(), "not ready iio:device1");
    // The current size is the index of the next event, so the check below sees the first thing
    // reported after recovery: ready comes before any reading.
    const std::size_t notReady = log.events.size();
    tree.Write("iio:device1", "in_accel_y_raw", "0");
    source.Poll();
    EXPECT_EQ(log.events[notReady], "ready iio:device1");

    // Sensors come and go with the rescan.
    tree.Accel("iio:device2", 0, 0, 1024);
    QDir(tree.dir.path() + "/iio:device1").removeRecursively();
    source.Rescan();
    EXPECT_NE(std::find(log.events.begin(), log.events.end(), "left iio:device1"), log.events.end());
    EXPECT_NE(std::find(log.events.begin(), log.events.end(), "appeared iio:device2"), log.events.end());

    // Stopped: silent.
    source.Stop();
    // 900 raw on x is far above the change threshold, so silence below can only come from the
    // stop.
    const std::size_t count = log.events.size();
    tree.Accel("iio:device2", 900, 0, 0);
    source.Poll();
    source.Rescan();
    EXPECT_EQ(log.events.size(), count);
}

TEST(IioAccelerometerSource, NoFolderMeansNoAccelerometer)
{
    EXPECT_FALSE(IioAccelerometerSource::HasAccelerometer("/nonexistent/iio"));
    IioLog log;
    IioAccelerometerSource source("/nonexistent/iio");
    source.Start(log.Callbacks());
    source.Poll();
    EXPECT_TRUE(log.events.empty());
}
