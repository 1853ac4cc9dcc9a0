#pragma once

#include "qt/dialogs/dialog_preferences.h"

class ColorButton;
class QRadioButton;
class QSliderClickNGo;
class Spinbox;

// The slider position of a stored mix-mode sensitivity and back, for a slider of minimum..maximum. A
// sensitivity outside 2..100 shows at the nearest end, NaN at the lower.
int palette_mixmode_to_slider(double sensitivity, int minimum, int maximum);
int palette_slider_to_mixmode(int position, int minimum, int maximum);

// The "Color" page: tracing sample size, mix-mode and shortcut sensitivity, the wet paint colour and
// the stencils' colour and opacity.
class DialogPreferencesPagePalette : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPagePalette(QWidget* parent);
    ~DialogPreferencesPagePalette() override;

    void Load() override;
    void Save() override;

    QRadioButton* radioButton1x1 = nullptr;
    QRadioButton* radioButton3x3 = nullptr;
    QRadioButton* radioButton5x5 = nullptr;
    QSliderClickNGo* sliderMixmodeSensitivity = nullptr;
    Spinbox* spinboxMixmodeSensitivity = nullptr;
    QSliderClickNGo* sliderChangeColorsByKey = nullptr;
    Spinbox* spinboxChangeColorsByKey = nullptr;
    ColorButton* buttonShowWetColor = nullptr;
    ColorButton* buttonStencilColor = nullptr;
    QSliderClickNGo* sliderStencilOpacity = nullptr;
    Spinbox* spinboxStencilOpacity = nullptr;

public slots:
    void OnColorButtonPressed();
};
