// The tilt panel in a real tilt dock with its title bar: the three menu entries and how they steer the
// dial, the accelerometer with the fake IIO sensor, the margins while floating, the remembered state.

#include "qt/panels/panel_tilt.h"

#include "core/settings.h"
#include "input/iio_accelerometer_source.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/tilt_view.h"
#include "qt/widgets/titlebar_widget.h"
#include "qt/widgets/widget_states.h"
#include "support/test_settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// Builds the panel over a temporary folder that takes the place of the system's IIO devices. The
// panel is a child of the dock, so the raw pointer is good only while dock lives.
struct TiltDock {
    explicit TiltDock(bool withSensor)
    {
        if (withSensor) {
            QDir(sensor.path()).mkpath("iio:device0");
            // One raw reading per axis: x and y are 0 and z is 1024, which the scale below turns
            // into 1024 * 0.009576806640625 = 9.80665, gravity straight along z.
            for (const char* axis : {"x", "y", "z"}) {
                QFile f(sensor.path() + "/iio:device0/in_accel_" + axis + "_raw");
                f.open(QIODevice::WriteOnly);
                f.write(axis[0] == 'z' ? "1024\n" : "0\n");
            }
            QFile scale(sensor.path() + "/iio:device0/in_accel_scale");
            scale.open(QIODevice::WriteOnly);
            scale.write("0.009576806640625\n");
        }
        // Set before the panel is built, with or without a sensor: in the second case the root is
        // an empty folder, so the result does not hang on the hardware of the machine.
        IioAccelerometerSource::SetDefaultRootForTests(sensor.path());
        dock = std::make_unique<DockWidgetTilt>("DockTilt", "Tilt");
        dock->SetTitlebar(new TitlebarWidget(dock.get()));
        panel = new PanelTilt(false, dock.get());
        dock->setWidget(panel);
    }
    ~TiltDock()
    {
        // The dock and its panel go while the root still points at the sensor folder, which is
        // removed after this body with the other members.
        dock.reset();
        IioAccelerometerSource::SetDefaultRootForTests(QString());
    }
    QTemporaryDir sensor;
    std::unique_ptr<DockWidgetTilt> dock;
    PanelTilt* panel = nullptr;
};

} // namespace

TEST(PanelTilt, MenuEntriesSteerTheDialAndTheAccelerometerExcludesTheLock)
{
    test_support::clear_settings();
    TiltDock d(true);
    TiltView* dial = d.panel->GetTiltView();
    QAction* lock = d.panel->GetActionLockToCanvas();
    QAction* use = d.panel->GetActionUseAccelerometer();
    QAction* centre = d.panel->GetActionCenterAccelerometer();
    ASSERT_TRUE(lock && use && centre);
    // Counted from the end, so entries in front of the panel's own do not matter: of the last
    // four, the lock is at size - 4 and the separator at size - 3.
    const QList<QAction*> entries =
        qobject_cast<TitlebarWidget*>(d.dock->titleBarWidget())->GetMenu()->actions();
    ASSERT_GE(entries.size(), 4);
    EXPECT_EQ(entries.at(entries.size() - 4), lock);
    EXPECT_TRUE(entries.at(entries.size() - 3)->isSeparator());
    EXPECT_TRUE(use->isEnabled());
    EXPECT_FALSE(centre->isEnabled());
    EXPECT_EQ(dial->GetAccelerometerSensitivity(), 4.0f);

    lock->setChecked(true);
    EXPECT_EQ(dial->GetMode(), TiltMode::LOCKED_TO_CANVAS);
    use->setChecked(true);
    EXPECT_FALSE(lock->isChecked());
    EXPECT_FALSE(lock->isEnabled());
    EXPECT_TRUE(centre->isEnabled());
    EXPECT_EQ(dial->GetMode(), TiltMode::ACCELEROMETER);
    ASSERT_NE(dial->GetAccelerometer(), nullptr);
    // Switching off enables the lock again but does not bring back its earlier check mark, so the
    // dial ends in SCREEN and not in LOCKED_TO_CANVAS.
    use->setChecked(false);
    EXPECT_TRUE(lock->isEnabled());
    EXPECT_FALSE(lock->isChecked());
    EXPECT_FALSE(centre->isEnabled());
    EXPECT_EQ(dial->GetMode(), TiltMode::SCREEN);

    // The sensitivity comes from the tools settings when the preferences are accepted.
    {
        Settings s;
        s.setValue("tools/accelerometer_sensitivity", 7);
    }
    d.panel->LoadSettings();
    EXPECT_EQ(dial->GetAccelerometerSensitivity(), 7.0f);

    // Floating: no margins and the dark background; docked again: the margins taken at the hand-over.
    d.panel->setContentsMargins(3, 4, 5, 6);
    // The margins must be on the panel before this call: 3, 4, 5, 6 is what docking brings back
    // after floating has set them to zero.
    d.panel->SetPainter();
    d.panel->Undock(true);
    EXPECT_EQ(d.panel->contentsMargins(), QMargins());
    EXPECT_TRUE(dial->IsUndocked());
    d.panel->Undock(false);
    EXPECT_EQ(d.panel->contentsMargins(), QMargins(3, 4, 5, 6));
    EXPECT_FALSE(dial->IsUndocked());

    // The entries are remembered under the panel's group.
    use->setChecked(true);
    d.panel->GetWidgetSettings()->Save();
    Settings s;
    EXPECT_TRUE(s.value("app_settings/widgets/PanelTilt/actions/actionUseAccelerometer").toBool());
    EXPECT_FALSE(s.value("app_settings/widgets/PanelTilt/actions/actionLockToCanvas").toBool());
    test_support::clear_settings();
}

TEST(PanelTilt, WithoutAnAccelerometerTheLockStaysAndUseIsGreyedOut)
{
    test_support::clear_settings();
    TiltDock d(false);
    EXPECT_FALSE(d.panel->GetActionUseAccelerometer()->isEnabled());
    EXPECT_FALSE(d.panel->GetActionCenterAccelerometer()->isEnabled());
    // A remembered check mark switches nothing on.
    d.panel->GetActionUseAccelerometer()->setChecked(true);
    // A disabled QAction still takes setChecked, so the check mark alone must not be read as a
    // working sensor.
    EXPECT_EQ(d.panel->GetTiltView()->GetMode(), TiltMode::SCREEN);
    EXPECT_TRUE(d.panel->GetActionLockToCanvas()->isEnabled());
}

TEST(PanelTilt, AParentThatIsNoTiltDockGivesAPanelWithoutEntries)
{
    QWidget parent;
    // Declared after parent and so destroyed first, which takes it off the parent's children
    // before parent deletes those.
    PanelTilt panel(false, &parent);
    EXPECT_EQ(panel.GetActionLockToCanvas(), nullptr);
    EXPECT_EQ(panel.objectName(), "PanelTilt");
    EXPECT_NE(panel.GetTiltView(), nullptr);
}
