#pragma once

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

class QDockWidget;
class QScrollArea;
class TimelineWidget;

// The form of the timeline dock, built in code as a designer form would build it: the timeline strip on
// the left, then the transport row and the keying row of small buttons. It owns nothing: the widgets
// belong to dockWidgetContents, which the dock takes over in contentsScroll, where it scrolls sideways in a
// dock narrower than it is (at a large interface scale on a small screen).
class Ui_TimelineDock {
public:
    QScrollArea* contentsScroll;
    QWidget* dockWidgetContents;
    QHBoxLayout* horizontalLayout;
    TimelineWidget* timelineWidget;
    QFrame* line;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* buttonStartPos;
    QPushButton* buttonPrevKf;
    QPushButton* buttonPrev;
    QPushButton* buttonPlay;
    QPushButton* buttonNext;
    QPushButton* buttonNextKf;
    QPushButton* buttonEndPos;
    QFrame* line_2;
    QHBoxLayout* horizontalLayout_3;
    QPushButton* buttonAddKeyframe;
    QPushButton* buttonRemoveKeyframe;
    QPushButton* buttonAutoKeyFrame;
    QPushButton* buttonAllFields;
    QPushButton* buttonOpenSettings;

    void setupUi(QDockWidget* dock);
    void retranslateUi(QDockWidget* dock);
};
