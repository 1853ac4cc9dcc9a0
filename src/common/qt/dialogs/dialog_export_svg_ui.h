/*
 * Declares the widgets and layouts of the SVG export dialog as public pointers, so that the dialog
 * and its callers can reach them directly. setupUi creates and connects them, calling
 * retranslateUi for the texts on its way.
 */
#pragma once

#include "qt/widgets/help_hint_widget.h"
#include "qt/widgets/spinbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

// The form of the SVG export dialog, built in code as a designer form would build it.
class Ui_DialogExportSvg {
public:
    // None of these pointers is usable before setupUi. They do not own what they point to: the
    // widgets, layouts and button groups go with the dialog.
    QVBoxLayout* verticalLayout_3;
    QGridLayout* gridLayout_4;
    QGridLayout* gridLayout_3;
    QRadioButton* rbVorleOpacity;
    QRadioButton* rbConstantOpacity;
    QSlider* sliderOpacityConstant;
    QSpinBox* sbOpacityConstant;
    QVBoxLayout* layoutSurfaceShapeHeader;
    QFrame* line;
    QLabel* label_Bezier_Surfaces;
    Spinbox* sbDetail;
    QSlider* sliderDetail;
    QLabel* label_5;
    QVBoxLayout* layoutStrokeHeader;
    QFrame* line_3;
    QLabel* label_Stroke;
    HelpHintWidget* hintSurfaceShape;
    QCheckBox* cbStrokeEnabled;
    QVBoxLayout* layoutOpacityHeader;
    QFrame* line_2;
    QLabel* label_Opacity;
    QLabel* labelStrokeWidth;
    QSlider* sliderStrokeWidth;
    DoubleSpinbox* sbStrokeWidth;
    QLabel* labelStrokeOpacity;
    QSlider* sliderStrokeOpacity;
    Spinbox* sbStrokeOpacity;
    HelpHintWidget* hintStroke;
    HelpHintWidget* hintOpacity;
    HelpHintWidget* hintDetail;
    QVBoxLayout* layoutDetailHeader;
    QLabel* label_Detail;
    QGridLayout* gridLayout_2;
    QRadioButton* rbShapeLength;
    QRadioButton* rbShapeSquare;
    QRadioButton* rbShapeWidth;
    QDialogButtonBox* buttonBox;
    // Keeps the two opacity choices exclusive; buttonGroup does so for the three shapes.
    QButtonGroup* buttonGroup_2;
    QButtonGroup* buttonGroup;

    void setupUi(QDialog* dialog);
    // Needs the widgets that setupUi creates.
    void retranslateUi(QDialog* dialog);
};
