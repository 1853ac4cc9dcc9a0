/*
 * Builds the child widgets of the timeline strip and fills in their texts. setupUi creates the
 * spin boxes, two plain widgets, the slider and the layouts that place them, stores the pointers
 * in public members, and near its end calls retranslateUi, which reads those pointers. The members
 * hold no usable value until setupUi has run, so it must come before any other use. Two file-local
 * helpers give the spin boxes one look and put together the size policies.
 */
#include "qt/panels/timeline_widget_ui.h"

#include "qt/widgets/span_slider.h"
#include "qt/widgets/spinbox.h"

#include <QCoreApplication>

namespace {

// The five frame boxes: 40 pixels wide, no step buttons, a typed value taken on Enter or on leaving.
Spinbox* frame_box(QWidget* form, const char* name, int maximum)
{
    auto* box = new Spinbox(form);
    box->setObjectName(QString::fromLatin1(name));
    // Equal minimum and maximum widths pin the box at 40 pixels, while the heights 0 and 16777215,
    // Qt's upper limit for a widget, leave the height to the layout.
    box->setMinimumSize(QSize(40, 0));
    box->setMaximumSize(QSize(40, 16777215));
    box->setFocusPolicy(Qt::StrongFocus);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // With tracking on, typing 120 would report 1, 12 and 120 in turn; with it off, listeners get
    // the finished 120 and do not act on half-typed frames.
    box->setKeyboardTracking(false);
    box->setMinimum(1);
    box->setMaximum(maximum);
    return box;
}

// Makes a whole new policy, because setSizePolicy replaces the old one at once. The
// height-for-width flag is copied from the widget's current policy, as it would otherwise be reset
// to false.
QSizePolicy policy(QSizePolicy::Policy h, QSizePolicy::Policy v, QWidget* w, int hStretch = 0)
{
    QSizePolicy p(h, v);
    p.setHorizontalStretch(hStretch);
    p.setVerticalStretch(0);
    p.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
    return p;
}

} // namespace

// Expects a form that has no layout yet and runs once per form: a second run would create all the
// children again, and Qt refuses a second top-level layout on the same widget.
void Ui_TimelineWidget::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QString::fromUtf8("TimelineWidget"));
    form->resize(505, 103);
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
    // A margin of -1 selects Qt's default, which is 0 for a layout nested inside another.
    verticalLayout->setContentsMargins(-1, 0, -1, -1);
    verticalSpacer_top = new QSpacerItem(20, 1, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout->addItem(verticalSpacer_top);

    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
    // Takes the spare height and so pushes the box below it to the bottom. The right column starts
    // with the same kind of spacer, which keeps the play range start and end boxes level.
    verticalSpacer_start = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer_start);
    spinboxMinFrames = frame_box(form, "spinboxMinFrames", 250);
    verticalLayout_2->addWidget(spinboxMinFrames);
    horizontalLayout_3->addLayout(verticalLayout_2);
    horizontalSpacer_left = new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_left);

    verticalLayout_4 = new QVBoxLayout();
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setObjectName(QString::fromUtf8("verticalLayout_4"));
    verticalLayout_4->setContentsMargins(-1, 0, -1, -1);
    curveWidget = new QWidget(form);
    curveWidget->setObjectName(QString::fromUtf8("curveWidget"));
    // The Expanding width lets the middle column take the spare width, since its neighbours are
    // 40-pixel boxes and fixed 4-pixel gaps.
    curveWidget->setSizePolicy(policy(QSizePolicy::Expanding, QSizePolicy::Preferred, curveWidget));
    verticalLayout_4->addWidget(curveWidget);
    timeline = new QWidget(form);
    timeline->setObjectName(QString::fromUtf8("timeline"));
    timeline->setSizePolicy(policy(QSizePolicy::Expanding, QSizePolicy::Preferred, timeline, 1));
    timeline->setFocusPolicy(Qt::ClickFocus);
    verticalLayout_4->addWidget(timeline);
    horizontalLayout_3->addLayout(verticalLayout_4);
    horizontalSpacer_right = new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_right);

    verticalLayout_5 = new QVBoxLayout();
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setObjectName(QString::fromUtf8("verticalLayout_5"));
    verticalSpacer_current = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_5->addItem(verticalSpacer_current);
    spinboxCurrentFrame = frame_box(form, "spinboxCurrentFrame", 250);
    verticalLayout_5->addWidget(spinboxCurrentFrame);
    verticalSpacer_between = new QSpacerItem(20, 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_5->addItem(verticalSpacer_between);
    spinboxMaxFrames = frame_box(form, "spinboxMaxFrames", 250);
    verticalLayout_5->addWidget(spinboxMaxFrames);
    horizontalLayout_3->addLayout(verticalLayout_5);
    verticalLayout->addLayout(horizontalLayout_3);

    verticalSpacer_bottom = new QSpacerItem(20, 1, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout->addItem(verticalSpacer_bottom);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, -1, 0, -1);
    spinboxMinTotal = frame_box(form, "spinboxMinTotal", 1000000);
    horizontalLayout_2->addWidget(spinboxMinTotal);
    horizontalSpacer_sliderLeft = new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_sliderLeft);
    slider = new SpanSlider(form);
    slider->setObjectName(QString::fromUtf8("slider"));
    slider->setSizePolicy(policy(QSizePolicy::Expanding, QSizePolicy::Minimum, slider));
    slider->setMaximumSize(QSize(16777215, 16777215));
    slider->setFocusPolicy(Qt::ClickFocus);
    slider->setOrientation(Qt::Horizontal);
    horizontalLayout_2->addWidget(slider);
    horizontalSpacer_sliderRight = new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_sliderRight);
    spinboxMaxTotal = frame_box(form, "spinboxMaxTotal", 1000000);
    horizontalLayout_2->addWidget(spinboxMaxTotal);
    verticalLayout->addLayout(horizontalLayout_2);
    horizontalLayout->addLayout(verticalLayout);

    // Each call puts its second box right after its first, so the calls must run as a chain. Tab
    // then goes from the current frame to the play range and on to the animation range, instead of
    // following the order of creation.
    QWidget::setTabOrder(spinboxCurrentFrame, spinboxMinFrames);
    QWidget::setTabOrder(spinboxMinFrames, spinboxMaxFrames);
    QWidget::setTabOrder(spinboxMaxFrames, spinboxMinTotal);
    QWidget::setTabOrder(spinboxMinTotal, spinboxMaxTotal);
    retranslateUi(form);
    // Connects slots of the form named on_<object name>_<signal>. It finds children by object
    // name, so it has to follow their creation and naming.
    QMetaObject::connectSlotsByName(form);
}

// Can be called again after a language change, as it only sets texts. The context "TimelineWidget"
// and the English texts are the lookup keys: changing one loses its translation, and the source
// text is then shown.
void Ui_TimelineWidget::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("TimelineWidget", "Form"));
    spinboxMinFrames->setToolTip(QCoreApplication::translate("TimelineWidget", "Playback Range Start Time"));
    spinboxCurrentFrame->setToolTip(QCoreApplication::translate("TimelineWidget", "Current Time"));
    spinboxMaxFrames->setToolTip(QCoreApplication::translate("TimelineWidget", "Playback Range End Time"));
    spinboxMinTotal->setToolTip(QCoreApplication::translate("TimelineWidget", "Animation Start Time"));
    spinboxMaxTotal->setToolTip(QCoreApplication::translate("TimelineWidget", "Animation End Time"));
}
