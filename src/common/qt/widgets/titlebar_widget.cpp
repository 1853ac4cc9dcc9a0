#include "qt/widgets/titlebar_widget.h"

#include "qt/widgets/dpi_manager.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

TitlebarWidget::TitlebarWidget(QWidget* parent) : QWidget(parent)
{
    mMenu = new QMenu(this);
    mTitleLabel = new QLabel(QString(), this);
    mTitleLabel->setMinimumWidth(DpiManager::Scale(34));
    mTitleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    mTitleLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    mTitleLabel->setObjectName(QStringLiteral("title"));
    mTitle = parent ? parent->windowTitle() : QString();
    repaint();
    mSwitchButton = new QPushButton(QString(), this);
    mSwitchButton->setObjectName(QStringLiteral("float-button"));
    mCollapseButton = new QPushButton(QString(), this);
    mCollapseButton->setCheckable(true);
    mCollapseButton->setChecked(false);
    mCollapseButton->setObjectName(QStringLiteral("collapse-button"));
    mMenuButton = new QPushButton(QString(), this);
    mMenuButton->setObjectName(QStringLiteral("menu-button"));
    mLayout = new QHBoxLayout(this);
    mLayout->setSpacing(2);
    mLayout->setContentsMargins(2, 1, 2, 1);
    mLayout->addWidget(mCollapseButton);
    mLayout->addWidget(mTitleLabel);
    mLayout->addWidget(mSwitchButton);
    mLayout->addWidget(mMenuButton);
    mSwitchButton->hide();
    // Small flat buttons with the style's title-bar glyphs; the style sheet may restyle them by name.
    const struct {
        QPushButton* button;
        QStyle::StandardPixmap glyph;
    } glyphs[] = {{mCollapseButton, QStyle::SP_TitleBarShadeButton},
                  {mSwitchButton, QStyle::SP_TitleBarNormalButton},
                  {mMenuButton, QStyle::SP_ToolBarVerticalExtensionButton}};
    for (const auto& g : glyphs) {
        g.button->setIcon(style()->standardIcon(g.glyph, nullptr, this));
        g.button->setFlat(true);
        g.button->setIconSize(QSize(DpiManager::Scale(12), DpiManager::Scale(12)));
        g.button->setFixedHeight(DpiManager::Scale(16));
        g.button->setFocusPolicy(Qt::NoFocus);
    }
    connect(mCollapseButton, &QPushButton::toggled, this, [this](bool collapsed) {
        mCollapseButton->setIcon(style()->standardIcon(
            collapsed ? QStyle::SP_TitleBarUnshadeButton : QStyle::SP_TitleBarShadeButton, nullptr, this));
    });
    connect(mSwitchButton, &QPushButton::clicked, this, &TitlebarWidget::ButtonSwitchClicked);
    connect(mMenu, &QMenu::aboutToHide, this, [this] {
        mMenuHideTimer.start();
        mMenuHideTimerStarted = true;
    });
    connect(mMenuButton, &QPushButton::pressed, this, [this, parent] { OnMenuButtonPressed(parent); });
}

TitlebarWidget::~TitlebarWidget() = default;

void TitlebarWidget::SetTitle(const QString& title)
{
    mTitle = title;
    repaint();
}

void TitlebarWidget::SetContentsMargins(int left, int top, int right, int bottom)
{
    mLayout->setContentsMargins(left, top, right, bottom);
}

void TitlebarWidget::HideSwitchButton(bool hide)
{
    mSwitchButton->setVisible(!hide);
}
void TitlebarWidget::HideCollapseButton(bool hide)
{
    mCollapseButton->setVisible(!hide);
}
void TitlebarWidget::ButtonSwitchClicked()
{
    emit SwitchLayoutClicked();
}

void TitlebarWidget::OnMenuButtonPressed(QWidget* owner)
{
    if (!mMenuPopulated) {
        if (!mMenu->actions().isEmpty())
            mMenu->addSeparator();
        QAction* close = mMenu->addAction(tr("Close"));
        if (owner)
            connect(close, &QAction::triggered, owner, &QWidget::close);
        mMenuPopulated = true;
    }
    // The press that closed the open menu must not open it again.
    if (mMenuHideTimerStarted && float(mMenuHideTimer.nsecsElapsed()) * 1e-9f < 0.1f)
        return;
    mMenu->exec(mMenuButton->mapToGlobal(QPoint(0, mMenuButton->height() - 1)));
}

void TitlebarWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void TitlebarWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (mTitleLabel)
        mTitleLabel->setText(painter.fontMetrics().elidedText(mTitle, Qt::ElideRight, mTitleLabel->width()));
}

void TitlebarWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mTitleLabel->setMinimumWidth(DpiManager::Scale(34));
    mCollapseButton->setVisible(width() >= DpiManager::Scale(100));
}
