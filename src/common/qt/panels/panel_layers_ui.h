/*
 * Keeps the widgets of the layers panel as public pointers, which setupUi fills and retranslateUi
 * then uses to set the texts. The pointers have no initial value, so nothing here may be used
 * before setupUi has run. The widgets belong to their Qt parents, and this class deletes none of
 * them.
 */
#pragma once

// Pointers need no full types, so files that include this header do not pull in the widget
// headers. Code that calls a member of one must include its header itself.
class ColorButton;
class ComboBoxBase;
class LayerDropButton;
class LayersView;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSliderClickNGo;
class QSpacerItem;
class QVBoxLayout;
class QWidget;
class Spinbox;

// The layers panel's widget tree, written by hand in the way a Designer form is generated: setupUi
// builds it on the panel and connects the on_<object>_<signal> slots by name.
class Ui_PanelLayers {
public:
    // Each widget and layout field has the same name as the object name set in setupUi; keep both
    // equal, because slots are found by the object name.
    QVBoxLayout* verticalLayout;
    QWidget* buttons_28x28;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* buttonShowWet;
    QSpacerItem* horizontalSpacer;
    QPushButton* buttonPlaySimulation;
    QPushButton* buttonWetAll;
    QPushButton* buttonDryAll;
    QPushButton* buttonFastDry;
    QFrame* lineLayer;
    QGridLayout* gridLayout;
    QLabel* label_2;
    ComboBoxBase* comboboxBlending;
    Spinbox* spinboxOpacity;
    QLabel* label;
    QLabel* labelLock;
    QSliderClickNGo* sliderOpacity;
    QHBoxLayout* horizontalLayout_4;
    QPushButton* buttonLock;
    QPushButton* buttonLockAlpha;
    QSpacerItem* horizontalSpacer_2;
    QSpacerItem* verticalSpacer;
    LayersView* tableView;
    QSpacerItem* verticalSpacer_2;
    QWidget* frameBgLayer;
    QHBoxLayout* horizontalLayout_3;
    QPushButton* checkboxBgLayer;
    QPushButton* buttonBgLayer;
    QLabel* label_5;
    QPushButton* buttonSelection_showMask;
    QWidget* frameBgColor;
    QHBoxLayout* horizontalLayout;
    QPushButton* checkboxBgColor;
    ColorButton* buttonBgColor;
    QLabel* label_3;
    QFrame* lineLayer_2;
    QHBoxLayout* layoutButtons;
    LayerDropButton* buttonClean;
    QPushButton* buttonExportToLayeredImage;
    QSpacerItem* horizontalSpacer_3;
    LayerDropButton* buttonNew;
    QPushButton* buttonNewEditable;
    QPushButton* buttonNewCorona;
    LayerDropButton* buttonDuplicate;
    LayerDropButton* buttonCollapse;
    QPushButton* buttonBlendToLayerBelow;
    LayerDropButton* buttonDelete;
    QPushButton* buttonImportImage;

    void setupUi(QWidget* PanelLayers);
    void retranslateUi(QWidget* PanelLayers);
};
