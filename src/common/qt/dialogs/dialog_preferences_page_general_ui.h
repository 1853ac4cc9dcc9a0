#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class QSliderClickNGo;
class Spinbox;

// The form of the general preferences page: one column of titled groups (start-up, interface scale,
// canvas, JPEG, spin box sensitivity, brush engine, memory, the hidden grid group, language).
class Ui_DialogPreferencesPageGeneral {
public:
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QGroupBox* groupBoxGeneral = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* verticalLayoutStartup = nullptr;
    QVBoxLayout* verticalLayout_1 = nullptr;
    QCheckBox* checkboxShowNewArtwork = nullptr;
    QFrame* line_7 = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QVBoxLayout* verticalLayoutInterface = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* labelDpi = nullptr;
    QSliderClickNGo* sliderDpi = nullptr;
    QLabel* labelDpiVal = nullptr;
    QSpacerItem* horizontalSpacerDpi = nullptr;
    QFrame* line = nullptr;
    QGroupBox* groupBoxCanvas = nullptr;
    QVBoxLayout* verticalLayoutCanvas = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QCheckBox* checkboxZoomAtCursor = nullptr;
    QFrame* line_2 = nullptr;
    QGroupBox* groupBox_4 = nullptr;
    QVBoxLayout* verticalLayoutJpeg = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* labelJpegQuality = nullptr;
    QSliderClickNGo* sliderJpegQuality = nullptr;
    Spinbox* spinboxJpegQuality = nullptr;
    QSpacerItem* horizontalSpacerJpeg1 = nullptr;
    QSpacerItem* horizontalSpacerJpeg2 = nullptr;
    QFrame* line_4 = nullptr;
    QGroupBox* groupBox_3 = nullptr;
    QVBoxLayout* verticalLayoutEdit = nullptr;
    QVBoxLayout* verticalLayout_21 = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* labelMouseMoveSensitivity = nullptr;
    QSliderClickNGo* sliderMouseMoveSensitivity = nullptr;
    Spinbox* spinboxMouseMoveSensitivity = nullptr;
    QSpacerItem* horizontalSpacerEdit1 = nullptr;
    QSpacerItem* horizontalSpacerEdit2 = nullptr;
    Spinbox* spinboxTabletMoveSensitivity = nullptr;
    QSliderClickNGo* sliderTabletMoveSensitivity = nullptr;
    QLabel* labelTabletMoveSensitivity = nullptr;
    QFrame* line_memory_2 = nullptr;
    QGroupBox* groupBoxMemory_2 = nullptr;
    QVBoxLayout* verticalLayoutMemory_2 = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    QRadioButton* radioBrushEngineCPU = nullptr;
    QSpacerItem* horizontalSpacerEngine = nullptr;
    QRadioButton* radioBrushEngineGPU = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* line_memory = nullptr;
    QGroupBox* groupBoxMemory = nullptr;
    QVBoxLayout* verticalLayoutMemory = nullptr;
    QGridLayout* gridLayout = nullptr;
    QSliderClickNGo* sliderMemory = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* labelRamUsed = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* labelRamTotal = nullptr;
    QLabel* labelMemoryMaxUsed = nullptr;
    QLabel* labelRamAvail = nullptr;
    QSpacerItem* horizontalSpacerMemory = nullptr;
    QFrame* line_5 = nullptr;
    QGroupBox* groupBoxGuidelines = nullptr;
    QVBoxLayout* verticalLayoutGrid = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    Spinbox* spinboxHorizontalLines = nullptr;
    QLabel* labelVerticalLines = nullptr;
    Spinbox* spinboxVerticalLines = nullptr;
    QLabel* labelHorizontalLines = nullptr;
    QSpacerItem* horizontalSpacerGrid = nullptr;
    QFrame* line_6 = nullptr;
    QGroupBox* groupBox_6 = nullptr;
    QVBoxLayout* verticalLayoutLanguage = nullptr;
    QVBoxLayout* verticalLayout_11 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QComboBox* comboBoxLanguage = nullptr;
    QSpacerItem* horizontalSpacerLanguage = nullptr;
    QCheckBox* checkBoxLanguageAutoUpdate = nullptr;
    // The user's e-mail address, for the gallery account and feedback.
    QFrame* lineOnline = nullptr;
    QGroupBox* groupBoxOnline = nullptr;
    QVBoxLayout* verticalLayoutOnline = nullptr;
    QHBoxLayout* horizontalLayoutEmail = nullptr;
    QLabel* labelUserEmail = nullptr;
    QLineEdit* editUserEmail = nullptr;
    QSpacerItem* verticalSpacer = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
