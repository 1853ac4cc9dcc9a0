#pragma once

#include "qt/widgets/color_button.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The form of the colour panel, built in code as a designer form would build it: the selector row on
// top (empty; the panel puts its selector there), below it the colour button column beside the grid of
// three label, slider and spin box rows. The form owns nothing: widgets belong to their parents, layouts
// to what holds them, spacers to their layouts.
class Ui_PanelGradients {
public:
    QVBoxLayout* verticalLayout;
    QWidget* panelBasicColor;
    QVBoxLayout* verticalLayout_2;
    QVBoxLayout* verticalLayout_3;
    QHBoxLayout* layoutColorSelectorC;
    QVBoxLayout* verticalLayout_16;
    QHBoxLayout* horizontalLayoutSliders;
    QVBoxLayout* verticalLayoutColorButtons;
    QWidget* widgetColorButtons;
    QVBoxLayout* verticalLayout_12;
    ColorButton* color;
    ColorButton* colorBg;
    QSpacerItem* verticalSpacerColorButtons;
    QWidget* frameSliders;
    QGridLayout* gridLayout_2;
    QLabel* labelSatGreen;
    Spinbox* spinboxSatGreen;
    Spinbox* spinboxLumBlue;
    QSliderClickNGo* sliderLumBlue;
    QSliderClickNGo* sliderHueRed;
    QLabel* labelHueRed;
    QLabel* labelLumBlue;
    QSliderClickNGo* sliderSatGreen;
    Spinbox* spinboxHueRed;
    QWidget* spacerWidget;
    QGridLayout* gridLayout_5;
    QSpacerItem* verticalSpacerSliders;

    void setupUi(QWidget* host);
    void retranslateUi(QWidget* host);
};
