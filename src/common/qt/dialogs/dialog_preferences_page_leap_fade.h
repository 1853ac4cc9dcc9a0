#pragma once

#include "qt/dialogs/dialog_preferences.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QRadioButton;
class Spinbox;

// The hand-tracker page: whether the Leap Motion client is used (the settings' built-in default is
// on) and what stands for the left mouse button. The client is not offered on this platform, so the choices
// are shown but cannot be changed.
class DialogPreferencesPageLeap : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageLeap(QWidget* parent);
    ~DialogPreferencesPageLeap() override;

    void Load() override;
    void Save() override;
    // Opening the dialog again shows what is stored, not edits a Cancel threw away.
    void Refresh() override { Load(); }

    QGroupBox* groupMain = nullptr;
    QFrame* frameLeap = nullptr;
    QCheckBox* checkboxLeapEnable = nullptr;
    QGroupBox* groupLeapMousePress = nullptr;
    QRadioButton* radioLeapShift = nullptr;
    QRadioButton* radioLeapTwoFingers = nullptr;
    QLabel* labelLeapMacAppstore = nullptr;

public slots:
    void on_checkboxLeapEnable_toggled(bool checked);
};

// The "Fade active layer" page: on or off, and the fading speeds of red, green, blue and opacity.
class DialogPreferencesPageFade : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageFade(QWidget* parent);
    ~DialogPreferencesPageFade() override;

    void Load() override;
    void Save() override;
    // Opening the dialog again shows what is stored, not edits a Cancel threw away.
    void Refresh() override { Load(); }

    QCheckBox* checkboxFadeEnable = nullptr;
    QGroupBox* frameFadeParams = nullptr;
    Spinbox* spinboxFadeRed = nullptr;
    Spinbox* spinboxFadeGreen = nullptr;
    Spinbox* spinboxFadeBlue = nullptr;
    Spinbox* spinboxFadeSpeed = nullptr;

public slots:
    void on_checkboxFadeEnable_toggled(bool checked);
};
