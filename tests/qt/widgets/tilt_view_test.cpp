// The tilt dial: pointer editing, its undo steps, the view's rotation and the accelerometer input, on a
// painter with a real fluid and undo history.

#include "actions/actions.h"
#include "core/parameter_types.h"
#include "input/iio_accelerometer_source.h"
#include "model/fluid/fluid.h"
#include "model/painter_interface.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/tilt_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cmath>

namespace {

// Owns a real fluid and a real undo history. The fluid is declared first and therefore destroyed
// last, after the undo steps.
struct TiltPainter : PainterQtInterface {
    Fluid fluid;
    Actions actions;
    TiltPainter()
    {
        // A fixed zero replaces the reading of physical memory, so the history does not depend on
        // the machine that runs the test.
        ActionsMemoryStatus calm;
        calm.totalPhysical = [] { return std::uint64_t(0); };
        actions.SetMemoryStatus(calm);
    }
    Canvas* GetCanvas() override { return nullptr; }
    Fluid* GetFluid() override { return &fluid; }
    Actions* GetActions() override { return &actions; }
    // Reads the fluid's parameters, not the view, so a check on it shows that the view wrote its
    // value through.
    QVector2D Tilt()
    {
        auto& set = fluid.GetParams().GetParameters();
        return QVector2D(set.GetFloat(FluidParameterIds::tiltSpeedX)->GetValue(),
                         set.GetFloat(FluidParameterIds::tiltSpeedY)->GetValue());
    }
};

// The painter is declared before the view and so outlives it. The view's centre is at (100, 100),
// from which the click distances below are counted.
struct Dial {
    Dial()
    {
        DpiManager::Instance().SetDpi(96.0f);
        view.resize(200, 200);
        view.SetPainter(&painter);
    }
    void Click(QPoint p) { QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, p); }
    TiltPainter painter;
    TiltView view;
};

} // namespace

TEST(TiltView, ADragSetsTheTiltAndEachChangeIsOneUndoStep)
{
    Dial d;
    ASSERT_EQ(d.view.GetRadius(), 96.0f);
    ASSERT_EQ(d.view.GetHandleRadius(), 11.0f);
    QTest::mousePress(&d.view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    // The tilt grows from the handle's rim to the outer radius, over 96 - 11 = 85 pixels. The
    // press is 50 pixels from the centre, 39 past the rim, which gives 39/85 of the maximum 0.005,
    // about 0.0023.
    EXPECT_NEAR(d.painter.Tilt().x(), 0.005 * 39.0 / 85.0, 1e-7);
    EXPECT_EQ(d.painter.Tilt().y(), 0.0f);
    // The pointer leaves the widget: 150 - 11 = 139 exceeds the 85 pixels available, so the length
    // is capped at 0.005. A move event names the held button in its buttons mask, not as the
    // triggering button.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&d.view, &move);
    QTest::mouseRelease(&d.view, Qt::LeftButton, Qt::NoModifier, QPoint(250, 100));
    EXPECT_EQ(d.painter.Tilt(), QVector2D(0.005f, 0.0f));
    EXPECT_EQ(d.painter.actions.GetCount(), 1);
    // A click that puts the same tilt again records nothing.
    d.Click(QPoint(199, 100));
    // 99 - 11 = 88 is also past the limit of 85, so the capped result equals the tilt already set.
    EXPECT_EQ(d.painter.actions.GetCount(), 1);
    // The handle switches the tilt off (one step) and on again (another), keeping the vector.
    d.Click(QPoint(100, 100));
    EXPECT_EQ(d.painter.Tilt(), QVector2D(0.0f, 0.0f));
    EXPECT_FALSE(d.view.IsActive());
    EXPECT_EQ(d.painter.actions.GetCount(), 2);
    d.Click(QPoint(100, 100));
    EXPECT_EQ(d.painter.Tilt(), QVector2D(0.005f, 0.0f));
    EXPECT_EQ(d.painter.actions.GetCount(), 3);
    // Undo walks back step by step; the view follows the parameters.
    d.painter.actions.Undo();
    EXPECT_EQ(d.painter.Tilt(), QVector2D(0.0f, 0.0f));
    EXPECT_EQ(d.view.GetTilt(), QVector2D(0.0f, 0.0f));
    d.painter.actions.Undo();
    EXPECT_EQ(d.painter.Tilt(), QVector2D(0.005f, 0.0f));
    d.painter.actions.Undo();
    EXPECT_EQ(d.painter.Tilt(), QVector2D(0.0f, 0.0f));
    EXPECT_EQ(d.view.GetTilt(), QVector2D(0.0f, 0.0f));
}

TEST(TiltView, WithoutAPainterNothingChangesAndTheRimOfTheHandleIsOutside)
{
    DpiManager::Instance().SetDpi(96.0f);
    TiltView view;
    view.resize(200, 200);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    EXPECT_EQ(view.GetTilt(), QVector2D());
    // The comparison is strict: a distance of 11 equals the handle's radius and is outside, while
    // 10 is inside.
    EXPECT_FALSE(view.IsInsideHandle(QPoint(111, 100)));
    EXPECT_TRUE(view.IsInsideHandle(QPoint(110, 100)));
}

TEST(TiltView, TheScreenModeKeepsTheDirectionOnScreenWhenTheViewTurns)
{
    Dial d;
    d.view.SetTilt(QVector2D(0.005f, 0.0f));
    // The canvas vector is the screen vector taken back through the view's rotation: turned by 90
    // degrees, canvas (0, -1) appears on screen as (1, 0).
    d.view.SetViewTransform(90.0, 1.0, 1.0);
    EXPECT_NEAR(d.painter.Tilt().x(), 0.0f, 1e-9);
    EXPECT_NEAR(d.painter.Tilt().y(), -0.005f, 1e-9);
    // The view is turned back before locking, so the locked vector starts as (0.005, 0) again;
    // with the lock on, a rotation leaves the parameters alone.
    d.view.SetViewTransform(0.0, 1.0, 1.0);
    d.view.SetLockToCanvas(true);
    d.view.SetViewTransform(90.0, 1.0, 1.0);
    EXPECT_NEAR(d.painter.Tilt().x(), 0.005f, 1e-9);
    d.view.SetViewTransform(0.0, 1.0, 1.0);
    d.view.SetLockToCanvas(false);
    d.view.SetViewTransform(0.0, -1.0, 1.0);
    EXPECT_NEAR(d.painter.Tilt().x(), -0.005f, 1e-9);
}

TEST(TiltView, TheAccelerometerTipsTheCanvas)
{
    // The fake sensor: one accelerometer lying face up.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("iio:device0");
    // Raw value times scale is the acceleration: 1024 * 0.009576806640625 = 9.80665 m/s², one g
    // along z and nothing along x and y.
    for (const auto& f :
         {std::make_pair("in_accel_x_raw", "0"), std::make_pair("in_accel_y_raw", "0"),
          std::make_pair("in_accel_z_raw", "1024"), std::make_pair("in_accel_scale", "0.009576806640625")}) {
        QFile file(dir.path() + "/iio:device0/" + f.first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(f.second) + "\n");
    }
    // The root is static and has to be set before the view opens its sensor. It is changed again
    // at the end, since the temporary folder disappears with this test.
    IioAccelerometerSource::SetDefaultRootForTests(dir.path());
    Dial d;
    d.view.SetAccelerometerSensitivity(4.0f);
    d.view.UseAccelerometer(true);
    ASSERT_NE(d.view.GetAccelerometer(), nullptr);
    EXPECT_EQ(d.view.GetMode(), TiltMode::ACCELEROMETER);
    EXPECT_EQ(d.view.GetActiveColor(), QColor("#f7b306"));
    const struct {
        float x, y, z, tx, ty;
    } cases[] = {{0.1f, 0.0f, -0.995f, 0.002f, 0.0f},
                 {0.0f, 0.1f, -0.995f, 0.0f, -0.002f},
                 {0.3f, 0.0f, -0.954f, 0.005f, 0.0f},
                 {0.01f, 0.0f, -1.0f, 0.0f, 0.0f}};
    // Below the cap the tilt is reading * sensitivity * 0.005: 0.1 * 4 * 0.005 = 0.002, with y
    // changing sign. 0.3 * 4 = 1.2 is capped at 1. A reading of 0.01 would give 0.0002, ten times
    // the tolerance, so the expected zero requires a dead zone.
    for (const auto& c : cases) {
        d.view.OnAccelerometerUpdated(c.x, c.y, c.z);
        EXPECT_NEAR(d.painter.Tilt().x(), c.tx, 2e-5) << c.x << "," << c.y;
        EXPECT_NEAR(d.painter.Tilt().y(), c.ty, 2e-5) << c.x << "," << c.y;
    }
    // Held at that angle the canvas is level once centred.
    d.view.OnAccelerometerUpdated(0.1f, 0.0f, -0.995f);
    // Centring takes the last reading as level and updates the tilt at once, without waiting for
    // another reading.
    d.view.CenterAccelerometer();
    EXPECT_EQ(d.painter.Tilt(), QVector2D());
    d.view.OnAccelerometerUpdated(0.1f, 0.0f, -0.995f);
    EXPECT_NEAR(d.painter.Tilt().length(), 0.0f, 1e-6);
    // Portrait turns the device's axes.
    EXPECT_EQ(d.view.OrientationMatrix(Qt::PortraitOrientation).map(QVector3D(0.1f, 0.0f, -0.995f)),
              QVector3D(0.0f, -0.1f, -0.995f));
    d.view.UseAccelerometer(false);
    EXPECT_EQ(d.view.GetMode(), TiltMode::SCREEN);
    EXPECT_EQ(d.view.GetActiveColor(), QColor("#3796df"));
    IioAccelerometerSource::SetDefaultRootForTests(QString());
}

// The handle follows the interface scale once: the scaled DPI already holds the multiplier. A click just
// outside the scaled rim sets the tilt instead of switching it off.
TEST(TiltView, TheHandleScalesOnceWithTheInterfaceScale)
{
    Dial d;
    const struct {
        float multiplier;
        float radius;
    } cases[] = {{1.0f, 11.0f}, {1.5f, 16.5f}, {2.0f, 22.0f}};
    for (const auto& c : cases) {
        DpiManager::Instance().SetMultiplier(c.multiplier);
        EXPECT_FLOAT_EQ(d.view.GetHandleRadius(), c.radius) << c.multiplier;
        // For a radius of 16.5 the rim is 17: 16 pixels out is inside, 18 is outside. If the
        // multiplier were applied twice, the radius would be 24.75 and the click at 18 would hit
        // the handle.
        const int rim = int(std::ceil(c.radius));
        EXPECT_TRUE(d.view.IsInsideHandle(QPoint(100 + rim - 1, 100))) << c.multiplier;
        EXPECT_FALSE(d.view.IsInsideHandle(QPoint(100 + rim + 1, 100))) << c.multiplier;
        d.Click(QPoint(100 + rim + 1, 100));
        EXPECT_TRUE(d.view.IsActive()) << c.multiplier;
        EXPECT_GT(d.painter.Tilt().x(), 0.0f) << c.multiplier;
        // Taking the step back returns the tilt to zero, so the next multiplier starts from the
        // same state.
        d.painter.actions.Undo();
        ASSERT_EQ(d.painter.Tilt(), QVector2D()) << c.multiplier;
    }
    // The multiplier is shared by the whole process, so it is put back for the tests that follow.
    DpiManager::Instance().SetMultiplier(1.0f);
    EXPECT_FLOAT_EQ(d.view.GetHandleRadius(), 11.0f);
}
