/*
 * Takes a dock panel through its states: docked or floating, expanded or collapsed, locked or
 * free. The title bar's button and SetCollapsed both end in Collapse or Expand, which fold the
 * content by its height limits, while the dock area decides whether the content or the placeholder
 * is shown. A tear-off runs through event(), which records the press, then Undock, which resizes
 * the dock and works out the drag anchor, and then event() again, which moves the window by that
 * anchor. The kinds at the end differ only in their default size.
 */
#include "qt/widgets/dock_widget.h"

#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/titlebar_widget.h"
#include "qt/widgets/widget_states.h"

#include <QBoxLayout>
#include <QDebug>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSizeGrip>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// The dock's widget-state entry; a dock whose name was filed twice, or renamed, has none and does
// nothing with it (once warned).
std::shared_ptr<WidgetSettings> entry_of(const DockWidget* dock)
{
    auto entry = ApplicationSettings::Instance().GetWidgetSettings(const_cast<DockWidget*>(dock));
    if (!entry || entry->GetWidget() != dock) {
        // One flag serves all docks, so only the first dock without an entry is named in the log.
        static bool warned = false;
        if (!warned)
            qWarning().noquote() << "Dock" << dock->objectName() << "has no widget-state entry of its own.";
        warned = true;
        return nullptr;
    }
    return entry;
}

} // namespace

DockWidget::DockWidget(const QString& name, const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags), mPlaceholder(new QWidget)
{
    // The name has to be set before AddWidget below, because the entry is filed under it.
    setObjectName(name);
    setWindowFlags(windowFlags() | Qt::SubWindow);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    connect(this, &QDockWidget::dockLocationChanged, this, &DockWidget::OnLocationChanged);
    connect(this, &QDockWidget::topLevelChanged, this, &DockWidget::Undock);
    ApplicationSettings::Instance().AddWidget(this, false);
}

// The placeholder is made without a parent and may never be put into the dock, so it is deleted
// here and not left to Qt's parent ownership.
DockWidget::~DockWidget()
{
    // The placeholder may be the dock's widget at this moment: take it out before deleting it.
    if (widget() == mPlaceholder)
        setWidget(nullptr);
    delete mPlaceholder;
}

QSize DockWidget::DefaultSize() const
{
    return QSize(DpiManager::Scale(200), DpiManager::Scale(300));
}

void DockWidget::SetTitlebar(TitlebarWidget* titlebar)
{
    mTitlebar = titlebar;
    setTitleBarWidget(titlebar);
    if (titlebar) {
        QPushButton* button = titlebar->GetCollapseButton();
        // Both signals are needed: a press folds at once, while a toggle that no press preceded,
        // such as a setChecked in code, arrives only through the second.
        connect(button, &QPushButton::pressed, this, &DockWidget::OnTitlebarCollapsePressed);
        connect(button, &QPushButton::toggled, this, &DockWidget::OnTitlebarCollapseToggled);
        if (auto entry = entry_of(this))
            entry->AddButton(button, false);
    }
    emit TitlebarReset();
}

QDockWidget* DockWidget::Around(const QWidget* panel)
{
    // The search starts at the parent, so a dock passed in is not its own answer.
    for (QWidget* w = panel ? panel->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w))
            return dock;
    return nullptr;
}

void DockWidget::SetWidget(QWidget* content, bool sizeGrip)
{
    // Kept apart from widget(), which is the placeholder while a dock in the top or bottom area is
    // collapsed.
    mContent = content;
    setWidget(content);
    if (!sizeGrip || !content)
        return;
    // A tall panel sits in a scroll area of its own: the grip goes at the end of the panel.
    QWidget* host = content;
    if (auto* scroll = qobject_cast<QScrollArea*>(content); scroll && scroll->widget())
        host = scroll->widget();
    auto* box = qobject_cast<QBoxLayout*>(host->layout());
    if (!box) {
        qWarning().noquote() << "Dock" << objectName() << ": a size grip needs a box layout in the content.";
        return;
    }
    mSizeGrip = new QSizeGrip(this);
    box->addWidget(mSizeGrip, 0, Qt::AlignBottom | Qt::AlignRight);
    // A QDockWidget is a window only while it floats, and the grip is shown only then.
    mSizeGrip->setVisible(isWindow());
}

void DockWidget::UpdateSizeGrip()
{
    if (mSizeGrip)
        mSizeGrip->setVisible(isWindow());
}

void DockWidget::LockLayout()
{
    // A second lock would save the restricted values as the ones to restore.
    if (mLocked)
        return;
    // A floating dock is kept from docking by allowing it no area; a docked one is kept in place
    // by losing the movable and floatable features.
    if (isWindow()) {
        mSavedAllowedAreas = allowedAreas();
        setAllowedAreas(Qt::NoDockWidgetArea);
    } else {
        mSavedFeatures = features();
        setFeatures(QDockWidget::DockWidgetClosable);
    }
    mLocked = true;
}

void DockWidget::UnlockLayout()
{
    if (!mLocked)
        return;
    if (isWindow())
        setAllowedAreas(mSavedAllowedAreas);
    else
        setFeatures(mSavedFeatures);
    mLocked = false;
}

void DockWidget::DisableStateSaving(bool disable)
{
    if (auto entry = entry_of(this))
        entry->mSaveEnabled = !disable;
}

void DockWidget::ResetSavedState()
{
    if (auto entry = entry_of(this))
        entry->RemoveSaved();
}

bool DockWidget::InTopOrBottomArea() const
{
    return !isWindow() && (mDockArea == Qt::TopDockWidgetArea || mDockArea == Qt::BottomDockWidgetArea);
}

// Needs content that is expanded at the moment. The limits are saved first because setFixedHeight
// overwrites both the minimum and the maximum.
void DockWidget::Collapse()
{
    mSavedHeight = mContent->height();
    mSavedMinimumHeight = mContent->minimumHeight();
    mSavedMaximumHeight = mContent->maximumHeight();
    mContent->setFixedHeight(0);
    if (InTopOrBottomArea())
        ShowPlaceholder();
}

// Fixing the old height first brings the content back to its size; restoring the limits then lets
// it be resized again. Content 240 high with limits 100 and 16777215 is fixed at 0 by Collapse,
// then at 240 here, and ends with its limits of 100 and 16777215.
void DockWidget::Expand()
{
    mContent->hide();
    mContent->setFixedHeight(mSavedHeight);
    mContent->show();
    mContent->setMinimumHeight(mSavedMinimumHeight);
    mContent->setMaximumHeight(mSavedMaximumHeight);
    if (InTopOrBottomArea())
        ShowContent();
}

bool DockWidget::SetCollapsed(bool collapse)
{
    if (!mContent)
        return false;
    // Collapsing twice would remember a height of 0 and expand to nothing.
    if (collapse != mExpanded)
        return true;
    if (collapse)
        Collapse();
    else
        Expand();
    // Sent before mExpanded changes, here and in the two button slots: a listener must use the
    // argument, as IsExpanded() still gives the old state.
    emit PanelCollapsed(collapse);
    mExpanded = !collapse;
    return true;
}

void DockWidget::ShowContent()
{
    setWidget(mContent);
}
void DockWidget::ShowPlaceholder()
{
    setWidget(mPlaceholder);
}

void DockWidget::SetCollapseButtonChecked(bool checked)
{
    if (!mTitlebar)
        return;
    QPushButton* button = mTitlebar->GetCollapseButton();
    // Without the blocker setChecked would emit toggled and fold or unfold the dock once more. A
    // checked button stands for a collapsed dock.
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

// Acts on the press and leaves a mark for the toggle that the button makes itself on release. From
// expanded: the press collapses the dock and silently checks the button, the release unchecks it
// and emits toggled, and OnTitlebarCollapseToggled checks it again and clears the mark.
void DockWidget::OnTitlebarCollapsePressed()
{
    // Set even without content, so that the toggle that follows is undone and the button stays in
    // line with mExpanded.
    mCollapsePressed = true;
    if (!mContent)
        return;
    const bool wasExpanded = mExpanded;
    if (wasExpanded)
        Collapse();
    else
        Expand();
    emit PanelCollapsed(wasExpanded);
    mExpanded = !wasExpanded;
    SetCollapseButtonChecked(!mExpanded);
}

void DockWidget::OnTitlebarCollapseToggled(bool)
{
    if (mCollapsePressed) {
        // The button's own toggle after a press already handled: put its state back in line.
        SetCollapseButtonChecked(!mExpanded);
        mCollapsePressed = false;
        return;
    }
    // No press came before this toggle, so the fold happens here; its direction comes from
    // mExpanded, not from the argument.
    if (mContent) {
        const bool wasExpanded = mExpanded;
        if (wasExpanded)
            Collapse();
        else
            Expand();
        emit PanelCollapsed(wasExpanded);
        mExpanded = !wasExpanded;
    }
    mCollapsePressed = false;
}

void DockWidget::OnLocationChanged(Qt::DockWidgetArea area)
{
    mDockArea = area;
    // An expanded dock shows its content in every area. A collapsed one changes between
    // placeholder and content as it moves between the horizontal and the vertical areas.
    if (mExpanded || !mContent)
        return;
    if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
        ShowPlaceholder();
    else if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
        ShowContent();
}

QPoint DockWidget::CorrectedPressPosition(int oldWidth, int newWidth, QPointF press, double m)
{
    if (oldWidth > newWidth) {
        // From 400 to 200 wide with a margin of 30: a press at 300 gives 150, one at 390 gives 195
        // and is held at 170, and one at 10 gives 5 and is raised to 30.
        double x = press.x() / oldWidth * newWidth;
        x = x < m ? m : std::min(x, newWidth - m);
        return QPoint(qRound(x), qRound(press.y()));
    }
    if (press.x() < m)
        return QPoint(qRound(m), qRound(press.y()));
    return QPoint(qRound(press.x()), qRound(press.y()));
}

void DockWidget::Undock(bool floating)
{
    if (!floating) {
        mDragAnchorActive = false;
        UpdateSizeGrip();
        return;
    }
    mDockArea = Qt::NoDockWidgetArea;
    // Read before the resize below, since the grab point is scaled from the docked width to the
    // floating one.
    const int oldWidth = width();
    const QPointF press(mPressPosition);
    if (mExpanded) {
        resize(DefaultSize());
    } else {
        // A floating dock does not use the placeholder. The content is still fixed at height 0, so
        // the window is only as high as its title bar.
        ShowContent();
        resize(DefaultSize().width(), mTitlebar ? mTitlebar->height() : height());
    }
    // 30 pixels at 96 dpi, which is 45 at 144.
    const double margin = 30.0 * DpiManager::Instance().GetDpi() / 96.0;
    mDragAnchor = CorrectedPressPosition(oldWidth, width(), press, margin);
    mDragAnchorActive = (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    UpdateSizeGrip();
    // A dock being dragged goes where the pointer takes it; one floated otherwise is kept on the screen.
    if (!mDragAnchorActive)
        KeepFloatingOnScreen();
}

void DockWidget::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    KeepFloatingOnScreen();
}

void DockWidget::KeepFloatingOnScreen()
{
    if (!isFloating() || !isVisible() || isMinimized())
        return;
    // The window's own screen counts only if the frame overlaps it; next comes the screen under
    // the frame's centre, then the primary one.
    QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen || !screen->availableGeometry().intersects(frameGeometry()))
        screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // As wide and high as its content needs (a panel laid out anew at another scale may need more than
    // the size it was given), within the screen: the frame's borders and title stay around the size.
    const QSize border = frameGeometry().size() - geometry().size();
    const QSize room = (area.size() - border).expandedTo(QSize(1, 1));
    // The bound to the screen comes last, so it wins over the content's minimum. An area of 1920 x
    // 1040 with a border of 2 x 32 leaves room for 1918 x 1008.
    const QSize wanted = size().expandedTo(minimumSizeHint()).boundedTo(room);
    if (wanted != size())
        resize(wanted);
    if (area.contains(frameGeometry()))
        return;
    // Read again, because the resize above may have changed it.
    const QRect frame = frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. In an area from 0 to 1919, a frame 300
    // wide at 1800 moves to 1620. The outer max lets the left and top edges win if the frame is
    // larger than the area, which keeps the title bar in view.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (QPoint(x, y) != frame.topLeft())
        move(x, y);
}

bool DockWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() == Qt::LeftButton)
            mPressPosition = mouse->pos();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        // The base class goes first: it may tear the dock off during this call, which runs Undock
        // and sets the anchor, and it moves the window itself, so the move below has to be the
        // last.
        const bool result = QDockWidget::event(e);
        if (mDragAnchorActive && isWindow() && (mouse->buttons() & Qt::LeftButton)) {
            QPoint frame;
            if (QWindow* handle = windowHandle())
                frame = QPoint(handle->frameMargins().left(), handle->frameMargins().top());
            // move() places the frame while the anchor is measured inside it, so the margins are
            // taken off too. Pointer (800, 500), anchor (150, 10) and margins (1, 30) give (649,
            // 460).
            move(mouse->globalPos() - mDragAnchor - frame);
        }
        return result;
    }
    case QEvent::MouseButtonRelease:
        mDragAnchorActive = false;
        break;
    default:
        break;
    }
    return QDockWidget::event(e);
}

// ----------------------------------------------------------------------------------------- the kinds

DockWidgetLayers::~DockWidgetLayers() = default;
QSize DockWidgetLayers::DefaultSize() const
{
    return QSize(DpiManager::Scale(200), DpiManager::Scale(400));
}

DockWidgetNavigator::~DockWidgetNavigator() = default;
QSize DockWidgetNavigator::DefaultSize() const
{
    QWidget* bar = titleBarWidget();
    // The height depends on the title bar, so without one the general default is used. With a bar
    // 36 high at 144 dpi the result is 300 x 336.
    if (!bar)
        return DockWidget::DefaultSize();
    return QSize(DpiManager::Scale(200), bar->geometry().height() + DpiManager::Scale(200));
}

DockWidgetGradients::~DockWidgetGradients() = default;
QSize DockWidgetGradients::DefaultSize() const
{
    QWidget* bar = titleBarWidget();
    if (!bar)
        return DockWidget::DefaultSize();
    return QSize(DpiManager::Scale(200), bar->height() + DpiManager::Scale(200));
}

DockWidgetTilt::~DockWidgetTilt() = default;
QSize DockWidgetTilt::DefaultSize() const
{
    QWidget* bar = titleBarWidget();
    if (!bar)
        return DockWidget::DefaultSize();
    // Square below the title bar as well, but smaller: a bar 24 high at 96 dpi gives 140 x 164.
    return QSize(DpiManager::Scale(140), bar->height() + DpiManager::Scale(140));
}

DockWidgetBrushEditor::~DockWidgetBrushEditor() = default;
QSize DockWidgetBrushEditor::DefaultSize() const
{
    return QSize(DpiManager::Scale(290), DpiManager::Scale(550));
}
