#pragma once

#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/slider_click_n_go.h"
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
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

// The form of the final render dialog, built in code as a designer form would build it: the output path
// and name, the image-sequence and video settings, the frame range, the render steps, Render and the
// Apply/Cancel box. It owns nothing: the widgets belong to the dialog (those of the advanced settings to
// frameAdvanced), the spacers to their layouts.
class Ui_DialogFinalRender {
public:
    QVBoxLayout* verticalLayout_2;
    QVBoxLayout* verticalLayout;
    // The settings above the Render button, scrolled where the screen is too short for them.
    QScrollArea* scrollAreaSettings;
    QWidget* scrollAreaSettingsContents;
    QLabel* labelFile;
    QGridLayout* gridLayout;
    QLineEdit* lineEditPath;
    QLabel* labelFilename;
    QLabel* labelRenderPath;
    QLineEdit* lineEditFilename;
    QLabel* labelPathFinal;
    QPushButton* buttonChangePath;
    ComboBoxBase* comboBoxFormat;
    QFrame* line_3;
    QLabel* labelVideo;
    QGridLayout* gridLayout_4;
    QLabel* labelFps;
    QLabel* labelExt;
    Spinbox* spinboxPadding;
    QLabel* labelCodec;
    ComboBoxBase* comboBoxExt;
    QRadioButton* radioButtonBasic;
    QLabel* labelPadding;
    QHBoxLayout* horizontalLayout_2;
    Spinbox* spinboxCrf;
    QLabel* labelQuality;
    QSpacerItem* verticalSpacer_codec;
    QLineEdit* lineEditFps;
    QLabel* labelFps_2;
    ComboBoxBase* comboBoxCodec;
    QSpacerItem* verticalSpacer_fps;
    QRadioButton* radioButtonAdvanced;
    QFrame* frameAdvanced;
    QGridLayout* gridLayout_3;
    QSpacerItem* verticalSpacer_profile;
    QLabel* labelBitrateMax;
    ComboBoxBase* comboBoxLevel;
    QLabel* label_4;
    ComboBoxBase* comboBoxBitrateType;
    Spinbox* spinboxKeyframes;
    QLabel* labelProfile;
    QSpacerItem* horizontalSpacer_indent;
    QLabel* labelLevel;
    QCheckBox* checkBox;
    QLabel* label_3;
    QSpacerItem* verticalSpacer_bitrate;
    Spinbox* spinboxBitrateMax;
    QSliderClickNGo* sliderBitrateTarget;
    Spinbox* spinboxBitrateTarget;
    QSliderClickNGo* sliderBitrateMax;
    QCheckBox* checkBoxLossless;
    ComboBoxBase* comboBoxProfile;
    QFrame* line_2;
    QLabel* labelFrames;
    QGridLayout* gridLayout_2;
    QLabel* labelStart;
    Spinbox* spinboxSeqStart;
    QLabel* labelEnd;
    Spinbox* spinboxSeqEnd;
    QFrame* line;
    QLabel* labelRenderSettings;
    QHBoxLayout* horizontalLayout;
    QLabel* labelIterations;
    Spinbox* spinBoxIterations;
    QSpacerItem* verticalSpacer_end;
    QHBoxLayout* horizontalLayout_3;
    QSpacerItem* horizontalSpacer_left;
    QPushButton* buttonRender;
    QSpacerItem* horizontalSpacer_right;
    QFrame* line_4;
    QDialogButtonBox* buttonBox;
    QButtonGroup* buttonGroupSettings;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
