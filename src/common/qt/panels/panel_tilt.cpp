/*
 * Builds the tilt dial inside two margin-free layouts, hangs its menu entries on the dock's title
 * bar and passes painter, docking state and sensitivity on to the dial. Construction runs in a
 * fixed order: the dial first, then the menu, then the settings, since each later step uses
 * objects made before it. The action pointers stay null when the parent has no suitable title bar
 * menu.
 */
#include "qt/panels/panel_tilt.h"

#include "core/settings.h"
#include "input/accelerometer_update_proxy.h"
#include "qt/widgets/tilt_view.h"
#include "qt/widgets/titlebar_widget.h"
#include "qt/widgets/widget_states.h"

#include <QAction>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QMenu>

PanelTilt::PanelTilt(bool undocked, QWidget* parent) : QWidget(parent), mUndocked(undocked)
{
    if (objectName().isEmpty())
        setObjectName("PanelTilt");
    resize(220, 200);
    setMinimumSize(50, 50);
    setWindowTitle(tr("Form"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName("horizontalLayout_2");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName("frameTilt");
    outer->addWidget(frame);
    auto* inner = new QHBoxLayout(frame);
    inner->setObjectName("horizontalLayout");
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    mpTiltView = new TiltView(frame);
    mpTiltView->setObjectName("tiltView");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A fresh QSizePolicy has this flag cleared and setSizePolicy replaces the whole policy, so
    // the dial's own flag is carried over first.
    policy.setHeightForWidth(mpTiltView->sizePolicy().hasHeightForWidth());
    mpTiltView->setSizePolicy(policy);
    inner->addWidget(mpTiltView);
    setAttribute(Qt::WA_TranslucentBackground);
    frame->setAttribute(Qt::WA_TranslucentBackground);
    SetupTitlebarMenu(parent);
    LoadSettings();
    RegisterWidgetSettings();
}

PanelTilt::~PanelTilt() = default;

void PanelTilt::SetupTitlebarMenu(QWidget* dock)
{
    auto* dockWidget = qobject_cast<QDockWidget*>(dock);
    auto* titlebar = dockWidget ? qobject_cast<TitlebarWidget*>(dockWidget->titleBarWidget()) : nullptr;
    // Returning here leaves all three actions null, which is why RegisterWidgetSettings tests
    // them. OnUseAccelerometer needs no test, as it is connected only once they exist.
    if (!titlebar || !titlebar->GetMenu())
        return;
    QMenu* menu = titlebar->GetMenu();
    mpActionLockToCanvas = menu->addAction(tr("Lock tilt to canvas"));
    mpActionLockToCanvas->setObjectName("actionLockToCanvas");
    mpActionLockToCanvas->setCheckable(true);
    menu->addSeparator();
    mpActionUseAccelerometer = menu->addAction(tr("Use accelerometer"));
    mpActionUseAccelerometer->setObjectName("actionUseAccelerometer");
    mpActionUseAccelerometer->setCheckable(true);
    mpActionCenterAccelerometer = menu->addAction(tr("Center accelerometer"));
    // Stays disabled until OnUseAccelerometer switches the accelerometer on.
    mpActionCenterAccelerometer->setEnabled(false);
    connect(mpActionLockToCanvas, &QAction::toggled, this,
            [this](bool c) { mpTiltView->SetLockToCanvas(c); });
    if (AccelerometerUpdateProxy::IsAvailable()) {
        connect(mpActionUseAccelerometer, &QAction::toggled, this, &PanelTilt::OnUseAccelerometer);
        connect(mpActionCenterAccelerometer, &QAction::triggered, this,
                [this] { mpTiltView->CenterAccelerometer(); });
    } else {
        mpActionUseAccelerometer->setEnabled(false);
    }
}

void PanelTilt::OnUseAccelerometer(bool on)
{
    // The lock and the accelerometer exclude each other: the lock's own handler sets the mode SCREEN.
    mpActionLockToCanvas->setChecked(false);
    // Must follow the unchecking: a checked lock emits toggled at once, and its handler would
    // otherwise replace the mode set here. The lock entry is then disabled for as long as the
    // accelerometer is on.
    mpTiltView->UseAccelerometer(on);
    mpActionLockToCanvas->setEnabled(!on);
    mpActionCenterAccelerometer->setEnabled(on);
}

void PanelTilt::LoadSettings()
{
    Settings settings;
    settings.beginGroup("tools");
    mpTiltView->SetAccelerometerSensitivity(float(settings.ValueInt("accelerometer_sensitivity", 4)));
    settings.endGroup();
}

void PanelTilt::RegisterWidgetSettings()
{
    mpWidgetSettings = ApplicationSettings::Instance().AddWidget(this, false);
    // Without a settings object the panel still works, but nothing is registered to be remembered.
    if (!mpWidgetSettings)
        return;
    if (mpActionLockToCanvas)
        mpWidgetSettings->AddAction(mpActionLockToCanvas, mpActionLockToCanvas->isChecked());
    if (mpActionUseAccelerometer)
        mpWidgetSettings->AddAction(mpActionUseAccelerometer, mpActionUseAccelerometer->isChecked());
    mpWidgetSettings->SetTiltView(mpTiltView);
}

void PanelTilt::SetPainter()
{
    mpTiltView->SetPainter(mpPainter);
    // Taken before the margins are cleared for a floating panel, so that Undock(false) can put
    // them back.
    mSavedMargins = contentsMargins();
    setContentsMargins(mUndocked ? QMargins() : mSavedMargins);
    mpTiltView->SetUndocked(mUndocked);
}

void PanelTilt::ReleasePainter()
{
    // Cleared here and in the dial, so neither keeps a pointer to the released painter.
    mpPainter = nullptr;
    mpTiltView->SetPainter(nullptr);
}

void PanelTilt::Undock(bool undocked)
{
    mUndocked = undocked;
    setContentsMargins(undocked ? QMargins() : mSavedMargins);
    mpTiltView->SetUndocked(undocked);
}
