#pragma once
// Small builders the preferences pages share.

#include <QColor>
#include <functional>

class ColorButton;
class QGridLayout;
class QLabel;
class QSlider;
class QWidget;
class Spinbox;
class QSliderClickNGo;

// One row of a page: label, slider and spin box, linked over min..max.
void preferences_slider_row(QGridLayout* grid, int row, const QString& text, QSliderClickNGo*& slider,
                            Spinbox*& spinbox, int min, int max, int value, QWidget* parent,
                            int labelWidth = 60, const char* labelName = nullptr);
// The colour dialogs of the pages; tests replace the picker so that no modal dialog blocks them.
using PreferencesColorPicker = std::function<QColor(const QColor& initial)>;
PreferencesColorPicker set_preferences_color_picker(PreferencesColorPicker picker);
// Lets the user pick the colour of the button; a cancelled choice keeps its colour.
void preferences_pick_color(ColorButton* button);
