#pragma once

class ColorsView;
class ListViewDropSort;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSliderClickNGo;
class QVBoxLayout;
class Spinbox;

// The form of the paper dialog, built in code as a designer form would build it: the texture list with
// import and delete buttons, the canvas colours with add and remove buttons, three slider and spin-box
// rows, OK and Cancel.
class Ui_DialogPaperSelect {
public:
    QVBoxLayout* verticalLayout;
    QGridLayout* gridLayout;
    QVBoxLayout* verticalLayout_2;
    QLabel* label;
    ListViewDropSort* papers;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* buttonAddTexture;
    QPushButton* buttonRemoveTexture;
    QVBoxLayout* verticalLayout_3;
    QLabel* label_2;
    ColorsView* colorsView;
    QHBoxLayout* horizontalLayout_3;
    QPushButton* buttonAddColor;
    QPushButton* buttonRemoveColor;
    QGridLayout* gridLayout_2;
    Spinbox* spinboxTextureStrength;
    QSliderClickNGo* sliderTextureStrength;
    Spinbox* spinboxPaintStructureStrength;
    QSliderClickNGo* sliderPaintStructureStrength;
    QLabel* labelTextureStrength;
    QSliderClickNGo* sliderPaperScale;
    Spinbox* spinboxPaperScale;
    QLabel* labelPaperScale;
    QLabel* labelPaintStructure;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
