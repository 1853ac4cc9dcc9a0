/*
 * Builds the title row of a dock and keeps its text and icons matched to the current width, style
 * and palette. The full title lives in mTitle, and each paint writes a shortened copy of it into
 * the label, so setting the title only stores it and asks for a repaint. The button icons are
 * rebuilt when the collapse button toggles, when the style or palette changes and at each show.
 * The menu opens from the button's press, and a timer started as it hides keeps that same press
 * from opening it again.
 */
#include "qt/widgets/titlebar_widget.h"

#include <QApplication>

#include <QDockWidget>

#include "qt/widgets/dpi_manager.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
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
    // Hidden explicitly, so that showing the bar does not bring the button along;
    // HideSwitchButton(false) reveals it.
    mSwitchButton->hide();
    // Small flat buttons with the style's title-bar glyphs; the style sheet may restyle them by name.
    for (QPushButton* button : {mCollapseButton, mSwitchButton, mMenuButton}) {
        button->setFlat(true);
        button->setIconSize(QSize(DpiManager::Scale(12), DpiManager::Scale(12)));
        button->setFixedHeight(DpiManager::Scale(16));
        button->setFocusPolicy(Qt::NoFocus);
    }
    // Needs the three buttons and the label, so it runs only after all of them exist.
    UpdateGlyphs();
    connect(mCollapseButton, &QPushButton::toggled, this, [this](bool) { UpdateGlyphs(); });
    connect(mSwitchButton, &QPushButton::clicked, this, &TitlebarWidget::ButtonSwitchClicked);
    // The flag records that the timer has been started at least once; before that its elapsed time
    // means nothing.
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

// Changes the margins of the button row, replacing the 2, 1, 2, 1 of the constructor; the widget's
// own margins stay as they are.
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
    // Close is added at the first press rather than in the constructor, so that entries put in
    // through GetMenu() before then stand above it, behind a separator.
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
    // Blocks until the menu closes. The menu's top edge lies on the button's last pixel row,
    // leaving no gap between them.
    mMenu->exec(mMenuButton->mapToGlobal(QPoint(0, mMenuButton->height() - 1)));
}

void TitlebarWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // An accepted event does not travel on to the dock, which would otherwise float or dock itself
    // at a double click.
    event->accept();
}

void TitlebarWidget::paintEvent(QPaintEvent*)
{
    // A plain QWidget subclass gets its style sheet background only when it draws PE_Widget
    // itself.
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
    // The width alone decides here: below the scaled 100 the collapse button gives its room to the
    // title.
    mCollapseButton->setVisible(width() >= DpiManager::Scale(100));
}

void TitlebarWidget::UpdateGlyphs()
{
    // The program's style sheet draws the buttons' own pictures; the style's glyphs are for a window
    // without it.
    if (qApp->styleSheet().contains(QLatin1String("panel-menu-button"))) {
        // Empty icons leave the style sheet's pictures uncovered.
        for (QPushButton* button : {mCollapseButton, mSwitchButton, mMenuButton})
            button->setIcon(QIcon());
        return;
    }
    // Before polishing, the label's palette may not yet hold the colour its style gives it.
    mTitleLabel->ensurePolished();
    const QColor ink = mTitleLabel->palette().color(mTitleLabel->foregroundRole());
    const int side = DpiManager::Scale(12);
    const struct {
        QPushButton* button;
        QStyle::StandardPixmap glyph;
    } glyphs[] = {{mCollapseButton, mCollapseButton->isChecked() ? QStyle::SP_TitleBarUnshadeButton
                                                                 : QStyle::SP_TitleBarShadeButton},
                  {mSwitchButton, QStyle::SP_TitleBarNormalButton},
                  {mMenuButton, QStyle::SP_ToolBarVerticalExtensionButton}};
    for (const auto& g : glyphs) {
        QPixmap pixmap = style()->standardIcon(g.glyph, nullptr, this).pixmap(side, side);
        if (!pixmap.isNull()) {
            // Keep the glyph's shape (its alpha), paint it in the text colour.
            QPainter painter(&pixmap);
            // SourceIn keeps the source colour in proportion to the alpha already there: with an
            // opaque ink, a glyph pixel of alpha 128 becomes ink at alpha 128, and a clear pixel
            // stays clear.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), ink);
        }
        // The painter has ended with its block, so the pixmap is free to be copied; a null pixmap
        // leaves the button without an icon.
        g.button->setIcon(QIcon(pixmap));
    }
}

void TitlebarWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        UpdateGlyphs();
}

void TitlebarWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateGlyphs();
}

TitlebarWidget* TitlebarWidget::OfDockAround(QWidget* widget)
{
    QDockWidget* dock = nullptr;
    // The search starts at the widget itself and stops at the nearest dock, so an inner dock wins
    // over an outer one. A null widget ends it at once.
    for (QWidget* w = widget; w && !dock; w = w->parentWidget())
        dock = qobject_cast<QDockWidget*>(w);
    return dock ? qobject_cast<TitlebarWidget*>(dock->titleBarWidget()) : nullptr;
}
