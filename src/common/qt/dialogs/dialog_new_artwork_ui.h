/*
 * Declares one form as a flat set of raw pointers to widgets, layouts and spacers, with one call
 * to build them and one for their texts. The pointers have no initialisers, so none may be read
 * before setupUi has given it a value. A dialog then works on the controls directly through these
 * public members; the class adds no checks of its own.
 */
#pragma once

#include "qt/widgets/color_button.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/spinbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The form of the new-artwork and scene-settings dialogs, built in code as a designer form would build
// it. It owns nothing: every widget belongs to the dialog through the parent chain.
class Ui_DialogNewArtworkBase {
public:
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayoutTop;
    QVBoxLayout* verticalLayoutSize;
    QLabel* labelSize;
    QHBoxLayout* horizontalLayoutSizeRow;
    QHBoxLayout* horizontalLayoutFields;
    QGridLayout* gridLayout;
    QLabel* labelUnits_2;
    QLabel* label;
    QLabel* label_2;
    QLabel* labelUnits;
    DoubleSpinbox* spinboxWidth;
    DoubleSpinbox* spinboxHeight;
    QPushButton* switchWidthHeight;
    QFrame* line;
    QVBoxLayout* verticalLayoutDpi;
    QHBoxLayout* horizontalLayoutDpi;
    QLabel* label_5;
    Spinbox* spinboxDpi;
    QFrame* line_2;
    QVBoxLayout* layoutUnits;
    // Radio buttons with the same parent exclude each other by themselves; once they are put in a
    // QButtonGroup, the group decides which of them exclude each other.
    QRadioButton* radiobuttonPx;
    QRadioButton* radiobuttonCm;
    QRadioButton* radiobuttonInch;
    // A QSpacerItem is neither a widget nor a QObject and so has no parent: the layout it is added
    // to owns it and deletes it.
    QSpacerItem* horizontalSpacer;
    QFrame* line_4;
    QVBoxLayout* verticalLayoutInfo;
    QLabel* labelSizeInfo;
    QVBoxLayout* verticalLayoutInfoLabels;
    QLabel* labelSizeInfoPx;
    QLabel* labelSizeInfoCm;
    QLabel* labelSizeInfoInch;
    QFrame* line_3;
    QWidget* frameResize;
    QVBoxLayout* layoutResize;
    QVBoxLayout* verticalLayoutChecks;
    QCheckBox* checkboxKeepAspectRatio;
    QCheckBox* checkboxScaleMagnets;
    QLabel* labelUndoInfo;
    QFrame* lineFrameResize;
    QWidget* framePlayback;
    QVBoxLayout* verticalLayoutPlayback;
    QHBoxLayout* horizontalLayoutPlayback;
    QLabel* label_11;
    ComboBoxBase* comboboxPlayback;
    QLabel* label_12;
    QSpacerItem* horizontalSpacer_2;
    QCheckBox* checkboxLoopAnim;
    QSpacerItem* horizontalSpacer_3;
    QFrame* line_5;
    QWidget* frameSafeBoundary;
    QHBoxLayout* horizontalLayoutSafeBoundary;
    QLabel* label_6;
    Spinbox* spinboxSafeBoundary;
    QLabel* label_9;
    QSpacerItem* horizontalSpacer_4;
    QWidget* frameBgPaper;
    QHBoxLayout* horizontalLayoutBgPaper;
    QVBoxLayout* verticalLayoutPresets;
    QLabel* label_7;
    ListWidget* listWidgetPreset;
    QHBoxLayout* horizontalLayoutPresetButtons;
    QLineEdit* lineEditPreset;
    QPushButton* buttonNewPreset;
    QPushButton* buttonRemovePreset;
    QWidget* frameBgColor;
    QVBoxLayout* verticalLayoutBgColor;
    QLabel* label_3;
    ComboBoxBase* comboboxBgColor;
    ColorButton* buttonBgColor;
    QSpacerItem* verticalSpacer;
    QWidget* framePaperSelect;
    QVBoxLayout* verticalLayoutPaper;
    QLabel* label_10;
    QPushButton* buttonBgPaper;
    QSpacerItem* verticalSpacer_2;
    // A QDialogButtonBox only emits accepted() and rejected(); it closes the dialog only if these
    // are connected to accept() and reject().
    QDialogButtonBox* buttonBox;
    QButtonGroup* buttonGroup;

    void setupUi(QDialog* dialog);
    // Needs the widgets to exist, so it must not run before setupUi.
    void retranslateUi(QDialog* dialog);
};
