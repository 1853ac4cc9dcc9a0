#pragma once

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class SpanSlider;
class Spinbox;

// The form of the timeline strip, built in code as a designer form would build it. The upper row holds
// the play range start, the strip and the current frame above the play range end; the lower row the
// animation start, the span slider and the animation end. The spin box ranges are placeholders that the
// widget replaces from the animation store. It owns nothing: widgets belong to the form widget, spacers
// to their layouts.
class Ui_TimelineWidget {
public:
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout;
    QSpacerItem* verticalSpacer_top;
    QHBoxLayout* horizontalLayout_3;
    QVBoxLayout* verticalLayout_2;
    QSpacerItem* verticalSpacer_start;
    Spinbox* spinboxMinFrames;
    QSpacerItem* horizontalSpacer_left;
    QVBoxLayout* verticalLayout_4;
    QWidget* curveWidget;
    QWidget* timeline;
    QSpacerItem* horizontalSpacer_right;
    QVBoxLayout* verticalLayout_5;
    QSpacerItem* verticalSpacer_current;
    Spinbox* spinboxCurrentFrame;
    QSpacerItem* verticalSpacer_between;
    Spinbox* spinboxMaxFrames;
    QSpacerItem* verticalSpacer_bottom;
    QHBoxLayout* horizontalLayout_2;
    Spinbox* spinboxMinTotal;
    QSpacerItem* horizontalSpacer_sliderLeft;
    SpanSlider* slider;
    QSpacerItem* horizontalSpacer_sliderRight;
    Spinbox* spinboxMaxTotal;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
