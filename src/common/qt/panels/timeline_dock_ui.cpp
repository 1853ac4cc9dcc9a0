#include "qt/panels/timeline_dock_ui.h"

#include "qt/panels/timeline_widget.h"
#include "qt/widgets/dpi_manager.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QIcon>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

QPushButton* dock_button(QWidget* parent, const char* name, int width, Qt::FocusPolicy focus,
                         const char* image = nullptr)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(QSize(width, 28));
    button->setMaximumSize(QSize(width, 28));
    button->setFocusPolicy(focus);
    if (image) {
        QIcon icon;
        icon.addFile(QString::fromLatin1(image), QSize(), QIcon::Normal, QIcon::Off);
        button->setIcon(icon);
    }
    return button;
}

// Keeps a labelled button as wide as its label in the font it has: the style sheet brings the font and the
// padding of each interface scale, and a width left from another scale cut the label at both ends.
class LabelWidthFitter : public QObject {
public:
    explicit LabelWidthFitter(QPushButton* button) : QObject(button), mButton(button)
    {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            if (watched == mButton)
                Fit();
            break;
        default:
            break;
        }
        return false;
    }

    void Fit()
    {
        // The style sheet's side padding (6 pixels at 96 dpi) and border on both sides, and a little air.
        const int frame = 2 * DpiManager::Scale(6) + 2 * DpiManager::Scale(1) + DpiManager::Scale(4);
        const int text = mButton->fontMetrics().horizontalAdvance(mButton->text());
        mButton->setFixedWidth(std::max(DpiManager::Scale(60), text + frame));
    }

private:
    QPushButton* mButton;
};

// The dock's contents as wide as they are where the dock has the room, else narrow with a scroll bar
// below: their width at a large interface scale made the timeline wider than the canvas's column, which
// squeezed the side columns until the Tools panel's brushes stood in one column and the window grew taller
// than the screen.
class SidewaysScrollArea : public QScrollArea {
public:
    explicit SidewaysScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        // The scroll bar's height comes on top of the contents' while it shows.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this]() { updateGeometry(); });
    }

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const QSize contents = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
        return QSize(contents.width(), contents.height() + BarHeight());
    }
    QSize minimumSizeHint() const override
    {
        if (!widget())
            return QScrollArea::minimumSizeHint();
        const QSize contents = widget()->minimumSizeHint();
        return QSize(std::min(contents.width(), 3 * DpiManager::Scale(28)), contents.height() + BarHeight());
    }

protected:
    // The contents' least height changes with the scale's font, which comes after the change: the dock
    // takes it only once told, else it stays at the old height and cuts the rows where no scroll bar
    // comes or goes to tell it.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(object, event);
    }
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::viewportEvent(event);
    }

private:
    int BarHeight() const
    {
        const QScrollBar* bar = horizontalScrollBar();
        return bar->maximum() > bar->minimum() ? bar->sizeHint().height() : 0;
    }
};

} // namespace

void Ui_TimelineDock::setupUi(QDockWidget* dock)
{
    if (dock->objectName().isEmpty())
        dock->setObjectName(QString::fromUtf8("TimelineDock"));
    dock->resize(652, 91);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    dock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    dockWidgetContents = new QWidget();
    dockWidgetContents->setObjectName(QString::fromUtf8("dockWidgetContents"));
    horizontalLayout = new QHBoxLayout(dockWidgetContents);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    timelineWidget = new TimelineWidget(dockWidgetContents);
    timelineWidget->setObjectName(QString::fromUtf8("timelineWidget"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(timelineWidget->sizePolicy().hasHeightForWidth());
    timelineWidget->setSizePolicy(policy);
    horizontalLayout->addWidget(timelineWidget);
    line = new QFrame(dockWidgetContents);
    line->setObjectName(QString::fromUtf8("line"));
    line->setLineWidth(1);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    horizontalLayout->addWidget(line);

    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(2);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
    verticalLayout->setContentsMargins(-1, 0, -1, -1);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
    QWidget* c = dockWidgetContents;
    buttonStartPos =
        dock_button(c, "buttonStartPos", 28, Qt::ClickFocus, ":/icons/final/hires/timeline-start.png");
    horizontalLayout_2->addWidget(buttonStartPos);
    buttonPrevKf = dock_button(c, "buttonPrevKf", 28, Qt::ClickFocus,
                               ":/icons/final/hires/timeline-previous-keyframe.png");
    horizontalLayout_2->addWidget(buttonPrevKf);
    buttonPrev =
        dock_button(c, "buttonPrev", 28, Qt::ClickFocus, ":/icons/final/hires/timeline-previous-frame.png");
    horizontalLayout_2->addWidget(buttonPrev);
    buttonPlay = dock_button(c, "buttonPlay", 28, Qt::NoFocus);
    {
        // The face shows play while unchecked and stop while playing.
        QIcon icon;
        icon.addFile(QString::fromUtf8(":/icons/final/hires/timeline-play.png"), QSize(), QIcon::Normal,
                     QIcon::Off);
        icon.addFile(QString::fromUtf8(":/icons/final/hires/timeline-stop.png"), QSize(), QIcon::Normal,
                     QIcon::On);
        buttonPlay->setIcon(icon);
    }
    buttonPlay->setCheckable(true);
    horizontalLayout_2->addWidget(buttonPlay);
    buttonNext =
        dock_button(c, "buttonNext", 28, Qt::ClickFocus, ":/icons/final/hires/timeline-next-frame.png");
    horizontalLayout_2->addWidget(buttonNext);
    buttonNextKf =
        dock_button(c, "buttonNextKf", 28, Qt::ClickFocus, ":/icons/final/hires/timeline-next-keyframe.png");
    horizontalLayout_2->addWidget(buttonNextKf);
    buttonEndPos = dock_button(c, "buttonEndPos", 28, Qt::ClickFocus, ":/icons/final/hires/timeline-end.png");
    horizontalLayout_2->addWidget(buttonEndPos);
    verticalLayout->addLayout(horizontalLayout_2);

    line_2 = new QFrame(dockWidgetContents);
    line_2->setObjectName(QString::fromUtf8("line_2"));
    line_2->setFrameShape(QFrame::HLine);
    line_2->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line_2);

    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
    buttonAddKeyframe =
        dock_button(c, "buttonAddKeyframe", 28, Qt::ClickFocus, ":/icons/final/hires/timeline-key-add.png");
    horizontalLayout_3->addWidget(buttonAddKeyframe);
    buttonRemoveKeyframe = dock_button(c, "buttonRemoveKeyframe", 28, Qt::ClickFocus,
                                       ":/icons/final/hires/timeline-key-remove.png");
    horizontalLayout_3->addWidget(buttonRemoveKeyframe);
    buttonAutoKeyFrame = dock_button(c, "buttonAutoKeyFrame", 60, Qt::ClickFocus);
    buttonAutoKeyFrame->setCheckable(true);
    buttonAutoKeyFrame->setChecked(true);
    horizontalLayout_3->addWidget(buttonAutoKeyFrame);
    buttonAllFields = dock_button(c, "buttonAllFields", 60, Qt::ClickFocus);
    buttonAllFields->setCheckable(true);
    horizontalLayout_3->addWidget(buttonAllFields);
    // The two labelled buttons are 60 pixels wide at the least and as wide as their labels need in the
    // program's font and padding at each interface scale, which cut "Auto Key" to "uto Ke" at 60.
    for (QPushButton* labelled : {buttonAutoKeyFrame, buttonAllFields}) {
        labelled->setMaximumWidth(QWIDGETSIZE_MAX);
        labelled->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        new LabelWidthFitter(labelled);
    }
    buttonOpenSettings =
        dock_button(c, "buttonOpenSettings", 28, Qt::ClickFocus, ":/icons/final/hires/timeline-settings.png");
    horizontalLayout_3->addWidget(buttonOpenSettings);
    verticalLayout->addLayout(horizontalLayout_3);
    horizontalLayout->addLayout(verticalLayout);

    contentsScroll = new SidewaysScrollArea(dock);
    contentsScroll->setObjectName(QString::fromUtf8("contentsScroll"));
    contentsScroll->setFrameShape(QFrame::NoFrame);
    contentsScroll->setWidgetResizable(true);
    contentsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    contentsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contentsScroll->setWidget(dockWidgetContents);
    // The contents keep the dock's ground.
    dockWidgetContents->setAutoFillBackground(false);
    contentsScroll->viewport()->setAutoFillBackground(false);
    dock->setWidget(contentsScroll);
    QWidget::setTabOrder(buttonPrev, buttonNext);
    QWidget::setTabOrder(buttonNext, buttonNextKf);
    retranslateUi(dock);
    QMetaObject::connectSlotsByName(dock);
}

void Ui_TimelineDock::retranslateUi(QDockWidget* dock)
{
    dock->setWindowTitle(QCoreApplication::translate("TimelineDock", "Timeline"));
    const struct {
        QPushButton* button;
        const char* tip;
        const char* text;
    } rows[] = {
        {buttonStartPos, QT_TRANSLATE_NOOP("TimelineDock", "Go to Start"), ""},
        {buttonPrevKf, QT_TRANSLATE_NOOP("TimelineDock", "Previous Key"), ""},
        {buttonPrev, QT_TRANSLATE_NOOP("TimelineDock", "Previous Frame"), ""},
        {buttonPlay, QT_TRANSLATE_NOOP("TimelineDock", "Play Animation"), ""},
        {buttonNext, QT_TRANSLATE_NOOP("TimelineDock", "Next Frame"), ""},
        {buttonNextKf, QT_TRANSLATE_NOOP("TimelineDock", "Next Key"), ""},
        {buttonEndPos, QT_TRANSLATE_NOOP("TimelineDock", "Go to End"), ""},
        {buttonAddKeyframe, QT_TRANSLATE_NOOP("TimelineDock", "Set Key"), ""},
        {buttonRemoveKeyframe, QT_TRANSLATE_NOOP("TimelineDock", "Remove Keys"), ""},
        {buttonAutoKeyFrame, QT_TRANSLATE_NOOP("TimelineDock", "Auto-Keyframe"),
         QT_TRANSLATE_NOOP("TimelineDock", "Auto Key")},
        {buttonAllFields, QT_TRANSLATE_NOOP("TimelineDock", "Keyframe All Fields"),
         QT_TRANSLATE_NOOP("TimelineDock", "All Fields")},
        {buttonOpenSettings, QT_TRANSLATE_NOOP("TimelineDock", "Open Scene Settings"), ""},
    };
    for (const auto& row : rows) {
        row.button->setToolTip(QCoreApplication::translate("TimelineDock", row.tip));
        row.button->setText(*row.text ? QCoreApplication::translate("TimelineDock", row.text) : QString());
        // A new label needs its own width.
        for (QObject* child : row.button->children())
            if (auto* fitter = dynamic_cast<LabelWidthFitter*>(child))
                fitter->Fit();
    }
}
