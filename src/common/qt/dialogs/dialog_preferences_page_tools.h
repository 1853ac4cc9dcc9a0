#pragma once

#include "qt/dialogs/dialog_preferences.h"

class ColorButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QSliderClickNGo;
class Spinbox;

// The "Tools" page: the group "tools" of the settings (brush selection after a palette pick, the wet
// layer with the Water and Dry tools, lazy mouse, accelerometer, resize circle colour, rotation lock).
class DialogPreferencesPageTools : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageTools(QWidget* parent);
    ~DialogPreferencesPageTools() override;

    // The locking angles in degrees, index 0 to 8.
    static const int kLockingAngles[9];
    // The rotation lock step of the transform overlays; a stored index outside 0 to 8 counts as the
    // nearest end, as the page shows it.
    static int GetLockingAngle();
    static int LockingAngleForIndex(int index);

    void Load() override;
    void Save() override;

    QCheckBox* checkboxAutomaticBrushSelection = nullptr;
    QCheckBox* checkboxAutoShowWater = nullptr;
    QSliderClickNGo* sliderLazyMouseStrength = nullptr;
    Spinbox* spinboxLazyMouseStrength = nullptr;
    QGroupBox* groupBox_accelerometer = nullptr;
    QSliderClickNGo* sliderAccelerometerSensitivity = nullptr;
    Spinbox* spinboxAccelerometerSensitivity = nullptr;
    ColorButton* buttonResizeColor = nullptr;
    QSliderClickNGo* sliderRotationLockingAngle = nullptr;
    QLabel* labelRotationLockingAngleValue = nullptr;

public slots:
    void OnColorButtonPressed();
    void on_sliderRotationLockingAngle_valueChanged(int index);
};
