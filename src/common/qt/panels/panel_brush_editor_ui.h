/*
 * Gathers the layouts, labels, check boxes, sliders and spin boxes of the brush editor under fixed
 * names, so that panel code can reach each one directly. Numeric settings come as pairs, a slider
 * and a spin box that share the ending of their names, such as slider_splatSpacing and
 * spinBox_splatSpacing. The class holds plain pointers and two methods, one to build the form for
 * a panel and one for its texts. The form has to be built before a pointer is used.
 */
#pragma once

#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The form of the brush editor, built in code as a designer form would build it. It owns nothing:
// every widget belongs to the panel through the parent chain, every spacer to its layout.
class Ui_PanelBrushEditor {
public:
    // These members have no initialisers, so an object made with a plain new holds indeterminate
    // pointers until setupUi has run; a null test does not tell whether the form was built.
    QVBoxLayout* verticalLayout_2;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout_7;
    QLabel* label_nameCenter;
    QLabel* label_brushName;
    QLabel* label_brushChanged;
    QHBoxLayout* horizontalLayout_5;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_brushStroke;
    QFrame* line_3;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* verticalLayout_8;
    QVBoxLayout* verticalLayout_6;
    QVBoxLayout* verticalLayout_5;
    QVBoxLayout* verticalLayout_7;
    QHBoxLayout* horizontalLayout;
    // A spacer is no QWidget and no QObject: findChild cannot find it, and this pointer is the
    // direct way to resize it later. It dangles once its layout has deleted the item.
    QSpacerItem* horizontalSpacer;
    QVBoxLayout* verticalLayout_brushShape;
    QLabel* label;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_brushShape;
    QSpacerItem* horizontalSpacer_3;
    QVBoxLayout* verticalLayout_brushTexture;
    QLabel* label_2;
    QHBoxLayout* horizontalLayout_4;
    QLabel* label_brushTexture;
    QSpacerItem* horizontalSpacer_2;
    QGridLayout* gridLayout_2;
    QHBoxLayout* horizontalLayout_6;
    QCheckBox* checkBox_rotationByStroke;
    QCheckBox* checkBox_splatSmudge;
    QSpacerItem* verticalSpacer_5;
    // Each slider here has a spin box of the same ending, and the other way round. A setting added
    // to the form needs both to keep that pairing.
    QSliderClickNGo* slider_splatRotationJitter;
    Spinbox* spinBox_grainScale;
    QLabel* label_13;
    QSliderClickNGo* slider_splatSizeJitter;
    Spinbox* spinBox_splatSizeJitter;
    QLabel* label_12;
    QSliderClickNGo* slider_splatRotation;
    QSliderClickNGo* slider_grainScale;
    QLabel* label_6;
    QVBoxLayout* verticalLayout_4;
    QFrame* line_4;
    QLabel* label_canvas;
    QLabel* label_7;
    Spinbox* spinBox_paperStructureInfluence;
    QSliderClickNGo* slider_paperStructureInfluence;
    Spinbox* spinBox_splatOpacity;
    Spinbox* spinBox_splatOpacityJitter;
    Spinbox* spinBox_brushPressureOpacity;
    Spinbox* spinBox_splatRotationJitter;
    QLabel* label_3;
    Spinbox* spinBox_splatRotation;
    QLabel* label_4;
    QGridLayout* gridLayout_3;
    QCheckBox* checkBox_grainFollowShapeRotation;
    QCheckBox* checkBox_grainFollowShapeSize;
    QCheckBox* checkBox_grainRandomStart;
    QCheckBox* checkBox_grainRandomSplat;
    Spinbox* spinBox_brushPressureSize;
    QLabel* label_14;
    Spinbox* spinBox_splatScatterJitter;
    QLabel* label_8;
    QLabel* label_11;
    Spinbox* spinBox_splatSpacingJitter;
    QVBoxLayout* verticalLayout_11;
    QFrame* line;
    QLabel* label_shape;
    QSpacerItem* verticalSpacer_3;
    QSpacerItem* verticalSpacer_4;
    QSpacerItem* verticalSpacer_2;
    QSliderClickNGo* slider_splatSpacingJitter;
    QVBoxLayout* verticalLayout_3;
    QFrame* line_5;
    QLabel* label_pressure;
    QSliderClickNGo* slider_brushPressureSize;
    QSliderClickNGo* slider_splatScatterJitter;
    QSliderClickNGo* slider_splatOpacity;
    QVBoxLayout* verticalLayout_12;
    QFrame* line_2;
    QLabel* label_grain;
    QLabel* label_5;
    QLabel* label_10;
    Spinbox* spinBox_splatSpacing;
    QSpacerItem* verticalSpacer_6;
    QSliderClickNGo* slider_splatSpacing;
    QSliderClickNGo* slider_splatOpacityJitter;
    QLabel* label_9;
    QSliderClickNGo* slider_brushPressureOpacity;
    QSpacerItem* verticalSpacer;

    // Comes before any other use of the object, retranslateUi included.
    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);
};
