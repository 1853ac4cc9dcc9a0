#pragma once

#include <QMargins>
#include <QWidget>

#include <memory>

class PainterQtInterface;
class QAction;
class QHBoxLayout;
class TiltView;
class WidgetSettings;

// The tilt dock's content: the tilt dial, its three entries in the dock title bar's menu ("Lock tilt to
// canvas", "Use accelerometer", "Center accelerometer"), the accelerometer sensitivity from the settings
// and the remembered state of the entries and the dial. GUI thread.
class PanelTilt : public QWidget {
    Q_OBJECT
public:
    // parent is the dock; undocked whether it floats now.
    PanelTilt(bool undocked, QWidget* parent);
    ~PanelTilt() override;

    void SetupTitlebarMenu(QWidget* dock);
    // "accelerometer_sensitivity" of the group "tools" (default 4) to the dial.
    void LoadSettings();
    void RegisterWidgetSettings();
    // Hands mpPainter to the dial; the main window stores it first.
    void SetPainter();
    void ReleasePainter();
    void UpdateShortcutTooltips() {}

    TiltView* GetTiltView() const { return mpTiltView; }
    QAction* GetActionLockToCanvas() const { return mpActionLockToCanvas; }
    QAction* GetActionUseAccelerometer() const { return mpActionUseAccelerometer; }
    QAction* GetActionCenterAccelerometer() const { return mpActionCenterAccelerometer; }
    std::shared_ptr<WidgetSettings> GetWidgetSettings() const { return mpWidgetSettings; }

    PainterQtInterface* mpPainter = nullptr;

public slots:
    void Undock(bool undocked);

private:
    void OnUseAccelerometer(bool on);

    TiltView* mpTiltView = nullptr;
    QAction* mpActionLockToCanvas = nullptr;
    QAction* mpActionUseAccelerometer = nullptr;
    QAction* mpActionCenterAccelerometer = nullptr;
    QMargins mSavedMargins;
    bool mUndocked;
    std::shared_ptr<WidgetSettings> mpWidgetSettings;
};
