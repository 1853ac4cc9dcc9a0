/*
 * Collects the widget and layout pointers of the general preferences page in one plain object, so
 * that page code can reach the controls by member name. The pointers start out null, and the
 * object neither frees the widgets nor watches their lifetime, so it must not be read before the
 * form is built or after the form's widgets are destroyed.
 */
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

// Pointers need no more than these declarations; code that calls methods of the two widgets must
// include their headers itself.
class QSliderClickNGo;
class Spinbox;

// The form of the general preferences page: one column of titled groups (start-up, interface scale,
// canvas, JPEG, spin box sensitivity, brush engine, memory, the hidden grid group, language).
class Ui_DialogPreferencesPageGeneral {
public:
    QGroupBox* groupBoxGeneral = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* verticalLayoutStartup = nullptr;
    QCheckBox* checkboxShowNewArtwork = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QVBoxLayout* verticalLayoutInterface = nullptr;
    QLabel* labelDpi = nullptr;
    QSliderClickNGo* sliderDpi = nullptr;
    QLabel* labelDpiVal = nullptr;
    QFrame* line = nullptr;
    QGroupBox* groupBoxCanvas = nullptr;
    QVBoxLayout* verticalLayoutCanvas = nullptr;
    QCheckBox* checkboxZoomAtCursor = nullptr;
    QGroupBox* groupBox_4 = nullptr;
    QVBoxLayout* verticalLayoutJpeg = nullptr;
    QLabel* labelJpegQuality = nullptr;
    QSliderClickNGo* sliderJpegQuality = nullptr;
    Spinbox* spinboxJpegQuality = nullptr;
    QGroupBox* groupBox_3 = nullptr;
    QVBoxLayout* verticalLayoutEdit = nullptr;
    QLabel* labelMouseMoveSensitivity = nullptr;
    QSliderClickNGo* sliderMouseMoveSensitivity = nullptr;
    Spinbox* spinboxMouseMoveSensitivity = nullptr;
    Spinbox* spinboxTabletMoveSensitivity = nullptr;
    QSliderClickNGo* sliderTabletMoveSensitivity = nullptr;
    QLabel* labelTabletMoveSensitivity = nullptr;
    QGroupBox* groupBoxMemory_2 = nullptr;
    // Qt makes radio buttons exclusive among siblings, so without a button group these two exclude
    // each other just as long as they share a parent widget.
    QRadioButton* radioBrushEngineCPU = nullptr;
    QRadioButton* radioBrushEngineGPU = nullptr;
    QGroupBox* groupBoxMemory = nullptr;
    QVBoxLayout* verticalLayoutMemory = nullptr;
    QSliderClickNGo* sliderMemory = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* labelRamUsed = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* labelRamTotal = nullptr;
    QLabel* labelMemoryMaxUsed = nullptr;
    QLabel* labelRamAvail = nullptr;
    QFrame* line_5 = nullptr;
    QGroupBox* groupBoxGuidelines = nullptr;
    QVBoxLayout* verticalLayoutGrid = nullptr;
    Spinbox* spinboxHorizontalLines = nullptr;
    QLabel* labelVerticalLines = nullptr;
    Spinbox* spinboxVerticalLines = nullptr;
    QLabel* labelHorizontalLines = nullptr;
    QGroupBox* groupBox_6 = nullptr;
    QVBoxLayout* verticalLayoutLanguage = nullptr;
    QComboBox* comboBoxLanguage = nullptr;
    QCheckBox* checkBoxLanguageAutoUpdate = nullptr;
    // The user's e-mail address, for the gallery account and feedback.
    QGroupBox* groupBoxOnline = nullptr;
    QLabel* labelUserEmail = nullptr;
    QLineEdit* editUserEmail = nullptr;

    // By Qt's form convention this builds the widgets on the given form and fills the pointers
    // above, so it comes before any access through them.
    void setupUi(QWidget* form);
    // By the same convention this sets just the visible texts and can run again after a language
    // change; it needs the widgets to exist already.
    void retranslateUi(QWidget* form);
};
