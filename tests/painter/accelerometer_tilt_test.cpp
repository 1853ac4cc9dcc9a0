#include "model/fluid/fluid_test_util.h"

#include "input/accelerometer_source.h"
#include "input/accelerometer_update_proxy.h"

#include "support/test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

using fluid_test::FluidCanvas;

namespace {

struct TiltFakeSource : AccelerometerSource {
    void Start(const Callbacks& c) override { callbacks = c; }
    void Stop() override { callbacks = Callbacks(); }
    Callbacks callbacks;
};

QImage tilt_over_white(const Image& image)
{
    QImage out(image.GetWidth(), image.GetHeight(), QImage::Format_RGB32);
    const unsigned char* p = image.GetPixels();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char* px = p + (std::int64_t(y) * image.GetWidth() + x) * 4;
            const int a = px[3];
            out.setPixel(x, y, qRgb(px[2] + 255 - a, px[1] + 255 - a, px[0] + 255 - a));
        }
    return out;
}

QPointF tilt_centre_of_water(const FluidCanvas& c)
{
    const FluidEngineCPP& e = *c.engine;
    double sum = 0.0, sx = 0.0, sy = 0.0;
    for (int y = 0; y < e.mGridHeight; ++y)
        for (int x = 0; x < e.mGridWidth; ++x) {
            const float m = e.mMass.Current()[c.Index(x, y)];
            sum += m;
            sx += double(m) * x;
            sy += double(m) * y;
        }
    return QPointF(sx / sum, sy / sum);
}

} // namespace

// The device is tilted with its right edge down: gravity pulls along its +x axis, and the wet drop runs
// that way. The link from the smoothed reading to the canvas tilt stands for the tilt view's: half a g
// across the screen is the steepest tilt.
TEST(AccelerometerTilt, WetPaintRunsDownhill)
{
    FluidCanvas c(180, 120);
    auto* source = new TiltFakeSource;
    AccelerometerUpdateProxy proxy(nullptr, std::unique_ptr<AccelerometerSource>(source));
    auto& params = c.fluid.GetParams().GetParameters();
    QObject::connect(&proxy, &AccelerometerUpdateProxy::TripleUpdated, [&](double x, double y, double, int) {
        const auto tilt = [](double g) { return float(std::clamp(g / 0.5, -1.0, 1.0) * 0.005); };
        // Screen y grows downwards; the device's y axis points to its top edge.
        params.GetFloat(FluidParameterIds::tiltSpeedX)->SetValueOutClamped(tilt(x));
        params.GetFloat(FluidParameterIds::tiltSpeedY)->SetValueOutClamped(tilt(-y));
    });

    // Level first: the drop stays.
    source->callbacks.appeared("iio:device0");
    source->callbacks.state("iio:device0", true);
    source->callbacks.reading("iio:device0", 0.0, 0.0, -1.0);
    c.PlaceDrop(60, 60, 16, 3.0f, 300.0f, FluidCellRGB{30.0f, 60.0f, 200.0f}, 10.0f);
    c.Run(2);
    const QImage before = tilt_over_white(c.image);
    const QPointF start = tilt_centre_of_water(c);
    EXPECT_EQ(params.GetFloat(FluidParameterIds::tiltSpeedX)->GetValue(), 0.0f);

    // Right edge down by 30 degrees, then a broken sample that must not undo the tilt.
    for (int i = 0; i < 12; ++i)
        source->callbacks.reading("iio:device0", 0.5, 0.0, -0.866);
    source->callbacks.reading("iio:device0", std::nan(""), 0.0, -0.866);
    source->callbacks.reading("iio:device0", 0.5, 0.0, -0.866);
    EXPECT_GT(params.GetFloat(FluidParameterIds::tiltSpeedX)->GetValue(), 0.004f);
    EXPECT_NEAR(params.GetFloat(FluidParameterIds::tiltSpeedY)->GetValue(), 0.0f, 1e-6f);
    c.Run(120);
    EXPECT_GT(c.fluid.GetParams().tiltSpeedX, 0.004f) << "the simulation took the tilt over";
    ASSERT_FALSE(c.engine->IsDry());
    const QImage after = tilt_over_white(c.image);
    const QPointF end = tilt_centre_of_water(c);
    EXPECT_GT(end.x() - start.x(), 2.0) << "the water runs to the lowered edge";
    EXPECT_NEAR(end.y(), start.y(), 0.5);

    QImage both(before.width() * 2 + 4, before.height(), QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    QPainter p(&both);
    p.drawImage(0, 0, before);
    p.drawImage(before.width() + 4, 0, after);
    p.end();
    const QString dir = test_support::output_dir();
    EXPECT_TRUE(both.save(dir + "/accelerometer_tilt_before_after.png"));
}
