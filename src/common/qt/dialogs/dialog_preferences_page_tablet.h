#pragma once

#include "qt/dialogs/dialog_preferences.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;
class QSliderClickNGo;
class QVBoxLayout;

// The "Tablet" page: pen or mouse position, the tablet interface (read at start), multi-touch, the
// touchpad gesture sensitivity and the pen pressure response.
class DialogPreferencesPageTablet : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageTablet(QWidget* parent);
    ~DialogPreferencesPageTablet() override;

    void Load() override;
    void Save() override;

    QRadioButton* radiobuttonUseMouse = nullptr;
    QRadioButton* radiobuttonUsePen = nullptr;
    QRadioButton* radiobuttonWintab = nullptr;
    QRadioButton* radiobuttonInk = nullptr;
    QCheckBox* checkboxMultitouch = nullptr;
    QSliderClickNGo* sliderTrackpadSensitivity = nullptr;
    QLabel* labelTrackpadSensitivityVal = nullptr;
    QSlider* sliderPenPressureSensitivity = nullptr;
    QVBoxLayout* verticalLayoutTablet = nullptr;
    QVBoxLayout* groupBoxLayout = nullptr;

public slots:
    void on_sliderTrackpadSensitivity_valueChanged(int value);

private:
    void OnDpiChanged();
};
