/*
 * Declares the form behind the tool options panel as a plain class of public pointers, filled by
 * setupUi and given texts by retranslateUi. It is not a widget itself: it builds its content on
 * the panel passed in. The pointers own nothing and are not reset when the panel is destroyed, so
 * they must not be used after that.
 */
#pragma once

#include <QCoreApplication>

// Forward declarations are enough for pointers; code that calls into these widgets has to include
// their own headers.
class DoubleSpinbox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
class Spinbox;

// The form of the tool options panel: the container of the option frames with the ready-made frames of
// the pick-colour, transform and selection tools, and the version label. Widgets are owned by their
// parents, layouts by their widgets, spacers by their layouts.
class Ui_PanelControls {
    // Gives the class a tr() whose translation context is "PanelControls". Changing that string
    // would detach the existing translations.
    Q_DECLARE_TR_FUNCTIONS(PanelControls)
public:
    QWidget* frameToolSettings = nullptr;
    QVBoxLayout* layout_frameToolSettings = nullptr;

    QWidget* framePickColor = nullptr;
    QVBoxLayout* verticalLayoutMain = nullptr;
    QVBoxLayout* verticalLayout_0 = nullptr;
    QHBoxLayout* horizontalLayout_0 = nullptr;
    QLabel* labelMixColor = nullptr;
    QPushButton* buttonMixColor = nullptr;
    QHBoxLayout* horizontalLayout_1 = nullptr;
    QLabel* labelSample = nullptr;
    QPushButton* buttonPickColorLayer = nullptr;
    QPushButton* buttonPickColorAllLayers = nullptr;
    QPushButton* buttonPickColorCanvas = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QVBoxLayout* verticalLayoutSampleSize = nullptr;
    QLabel* labelSampleSize = nullptr;
    // Mutually exclusive because they share framePickColor as parent.
    QRadioButton* radioButton1x1 = nullptr;
    QRadioButton* radioButton3x3 = nullptr;
    QRadioButton* radioButton5x5 = nullptr;

    QWidget* frameTransform = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QVBoxLayout* verticalLayoutTransform = nullptr;
    QVBoxLayout* vertLayoutTransform_0 = nullptr;
    QHBoxLayout* horizLayout_0 = nullptr;
    QLabel* labelX = nullptr;
    Spinbox* spinboxPosX = nullptr;
    QHBoxLayout* horizLayout_1 = nullptr;
    QLabel* labelY = nullptr;
    Spinbox* spinboxPosY = nullptr;
    QVBoxLayout* vertLayoutTransform_1 = nullptr;
    QHBoxLayout* horizLayout_2 = nullptr;
    QLabel* labelWidth = nullptr;
    Spinbox* spinboxWidth = nullptr;
    QHBoxLayout* horizLayout_3 = nullptr;
    QLabel* labelHeight = nullptr;
    Spinbox* spinboxHeight = nullptr;
    QVBoxLayout* vertLayoutTransform_2 = nullptr;
    QHBoxLayout* horizLayout_4 = nullptr;
    QLabel* labelAngle = nullptr;
    // The one field that takes fractions; position and size are whole numbers.
    DoubleSpinbox* spinboxAngle = nullptr;
    QHBoxLayout* horizLayout_5 = nullptr;
    QPushButton* buttonFlipVertical = nullptr;
    QPushButton* buttonFlipHorizontal = nullptr;

    QWidget* frameSelection = nullptr;
    QVBoxLayout* layoutSelection = nullptr;
    QVBoxLayout* layoutSelection_G0 = nullptr;
    QHBoxLayout* layoutSelection_G1 = nullptr;
    QHBoxLayout* layoutSelection_G1_1 = nullptr;
    QPushButton* buttonSelection_rect = nullptr;
    QPushButton* buttonSelection_ellipse = nullptr;
    QHBoxLayout* layoutSelection_G1_2 = nullptr;
    QPushButton* buttonSelection_poly = nullptr;
    QPushButton* buttonSelection_free = nullptr;
    QHBoxLayout* layoutSelection_G2 = nullptr;
    QHBoxLayout* layoutSelection_G2_1 = nullptr;
    // New, add and subtract are checkable, while invert is a plain push button.
    QPushButton* buttonSelection_new = nullptr;
    QPushButton* buttonSelection_add = nullptr;
    QHBoxLayout* layoutSelection_G2_2 = nullptr;
    QPushButton* buttonSelection_sub = nullptr;
    QPushButton* buttonSelection_invert = nullptr;

    QLabel* labelVersion = nullptr;

    // Must run before any member is used.
    void setupUi(QWidget* panel);
    // May be repeated after setupUi, for instance when the language changes.
    void retranslateUi(QWidget* panel);
};
