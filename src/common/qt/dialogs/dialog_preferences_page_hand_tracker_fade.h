#pragma once

#include "qt/dialogs/dialog_preferences.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QRadioButton;
class Spinbox;

// The hand-tracker page: whether the hand tracker is used (off until the user turns it on) and what stands
// for the left mouse button. The choices are shown but cannot be changed here. Stored in the group "leap",
// which settings files already use.
class DialogPreferencesPageHandTracker : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageHandTracker(QWidget* parent);
    ~DialogPreferencesPageHandTracker() override;

    void Load() override;
    void Save() override;

    QGroupBox* groupMain = nullptr;
    QFrame* frameHandTracker = nullptr;
    QCheckBox* checkboxHandTrackerEnable = nullptr;
    QGroupBox* groupHandTrackerMousePress = nullptr;
    QRadioButton* radioHandTrackerShift = nullptr;
    QRadioButton* radioHandTrackerTwoFingers = nullptr;
    QLabel* labelHandTrackerNote = nullptr;

public slots:
    void on_checkboxHandTrackerEnable_toggled(bool checked);
};

// The "Fade active layer" page: on or off, and the fading speeds of red, green, blue and opacity.
class DialogPreferencesPageFade : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageFade(QWidget* parent);
    ~DialogPreferencesPageFade() override;

    void Load() override;
    void Save() override;

    QCheckBox* checkboxFadeEnable = nullptr;
    QGroupBox* frameFadeParams = nullptr;
    Spinbox* spinboxFadeRed = nullptr;
    Spinbox* spinboxFadeGreen = nullptr;
    Spinbox* spinboxFadeBlue = nullptr;
    Spinbox* spinboxFadeSpeed = nullptr;

public slots:
    void on_checkboxFadeEnable_toggled(bool checked);
};
