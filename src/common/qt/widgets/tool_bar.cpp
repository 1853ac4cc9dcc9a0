/*
 * Lays out a floating bar of action buttons and keeps three things in step: which buttons are
 * shown, the bar's direction and its greatest length. Add creates a button together with a
 * checkable menu entry; until Reload, any change of an entry's check mark shows or hides its
 * button, and afterwards only the user's menu choices do, within limits. Dragging the move handle
 * passes through the event filter to MoveTo, which may turn the bar through SetDirection.
 * Direction and visibility are read in Reload and written in the destructor, both through the
 * widget's settings entry.
 */
#include "qt/widgets/tool_bar.h"

#include "core/settings.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/size_grip.h"
#include "qt/widgets/widget_states.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Upper limit of buttons shown at once; further ones are still added, but hidden and unchecked.
constexpr int kMaxShownButtons = 50;

QPushButton* header_button(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(button->sizePolicy().hasHeightForWidth());
    button->setSizePolicy(policy);
    button->setMaximumSize(24, 24);
    button->setFlat(false);
    return button;
}

} // namespace

ToolBar::ToolBar(QWidget* parent, QWidget* boundary) : QWidget(parent), mBoundaryWidget(boundary)
{
    // The name must be set before the bar is registered below, and a name the owner gave is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ToolBar"));
    resize(106, 266);
    mMainLayout = new QVBoxLayout(this);
    mMainLayout->setObjectName(QStringLiteral("mainLayout"));
    mMainLayout->setContentsMargins(0, 0, 0, 0);
    mButtonsLayout = new QHBoxLayout();
    mButtonsLayout->setObjectName(QStringLiteral("buttonsLayout"));
    mButtonMove = header_button(this, "buttonMove");
    mButtonsLayout->addWidget(mButtonMove);
    // Pushes the move and menu buttons to opposite ends of the header; SetDirection changes the
    // axis it stretches along.
    mHeaderSpacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    mButtonsLayout->addItem(mHeaderSpacer);
    mButtonMenu = header_button(this, "buttonMenu");
    mButtonsLayout->addWidget(mButtonMenu);
    mMainLayout->addLayout(mButtonsLayout);
    mActionsLayout = new QVBoxLayout();
    mActionsLayout->setObjectName(QStringLiteral("actionsLayout"));
    mMainLayout->addLayout(mActionsLayout);
    mMenu = new QMenu(this);
    QMetaObject::connectSlotsByName(this);

    if (auto entry = ApplicationSettings::Instance().AddWidget(this, false))
        entry->mGeometryEnabled = true;
    else
        qWarning().noquote() << "A second tool bar named" << objectName() << "keeps no widget states.";
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The press that closes the menu can also land on the menu button. For 100 ms after hiding,
    // OnMenuButtonPressed therefore ignores presses.
    connect(mMenu, &QMenu::aboutToHide, this, [this] {
        mMenuJustClosed = true;
        QTimer::singleShot(100, this, [this] { mMenuJustClosed = false; });
    });
    connect(mButtonMenu, &QPushButton::pressed, this, &ToolBar::OnMenuButtonPressed);
    mButtonMove->installEventFilter(this);
    DpiManager::Instance().AddCallback(
        this, [this](int, int) { UpdateSizes(); }, true);
    setWindowFlags(Qt::SubWindow);
    auto* grip = new DMSizeGrip(this);
    // The grip must stay the last item of the main layout, because SetDirection reads the last
    // item's width as the grip's.
    mMainLayout->addWidget(grip, 0, Qt::AlignRight | Qt::AlignBottom);
}

ToolBar::~ToolBar()
{
    // The layouts are still alive here: QWidget's destructor deletes the children only after this
    // body has run.
    SaveSettings();
}

// Returns the entry only if it belongs to this very bar, so that a second bar of the same name
// neither reads nor overwrites the first one's state.
std::shared_ptr<WidgetSettings> ToolBar::Entry() const
{
    auto entry = ApplicationSettings::Instance().GetWidgetSettings(const_cast<ToolBar*>(this));
    return entry && entry->GetWidget() == this ? entry : nullptr;
}

// The callbacks that Add registers for the buttons read these fields, so they must be up to date
// before those run.
void ToolBar::UpdateSizes()
{
    mButtonMinimumSize = DpiManager::Scale(24);
    mButtonMaximumSize = mThickness = DpiManager::Scale(48);
}

void ToolBar::Add(const QString& icon, const QString& group, const QString& name,
                  const std::function<void()>& fn)
{
    // Groups are keyed by their untranslated name. Buttons are appended to the row in call order
    // whatever their group, so a group's buttons should be added one after another: with A, B, A
    // the third button stands behind B's, though its menu entry is filed under A.
    auto found = mGroupMenus.find(group);
    if (found == mGroupMenus.end()) {
        // A spacer goes before every group but the first, so the first item of the row is a
        // button, as resizeEvent expects.
        if (!mGroupMenus.empty())
            mActionsLayout->addItem(new QSpacerItem(mButtonMinimumSize / 8, mButtonMinimumSize / 8,
                                                    QSizePolicy::Fixed, QSizePolicy::Fixed));
        auto* submenu = new QMenu(QCoreApplication::translate("ToolBar", group.toUtf8().constData()), this);
        found = mGroupMenus.emplace(group, submenu).first;
        mMenu->addMenu(submenu);
    }
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("button") + name);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mActionsLayout->addWidget(button);
    // The handler holds its own copy of fn; an empty function makes the press do nothing.
    connect(
        button, &QPushButton::pressed, button,
        [fn] {
            if (fn)
                fn();
        },
        Qt::DirectConnection);
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.7);
    button->setGraphicsEffect(effect);
    DpiManager::Instance().AddCallback(
        button,
        [this, button](int, int) {
            button->setMinimumSize(mButtonMinimumSize, mButtonMinimumSize);
            button->setMaximumSize(mButtonMaximumSize, mButtonMaximumSize);
        },
        true);
    button->setIcon(QIcon(QPixmap(icon)));
    // A picture alone can be read more than one way: the button says what it does, as its menu entry.
    const QString text = QCoreApplication::translate("ToolBar", name.toUtf8().constData());
    button->setToolTip(text);
    button->installEventFilter(this);

    QAction* action = found->second->addAction(text);
    // Built from the untranslated names, so it is the same in every language: group "View" and
    // name "Zoom In" give "ViewZoomIn".
    action->setObjectName((group + name).simplified().remove(QLatin1Char(' ')));
    action->setCheckable(true);
    // With 50 buttons shown, 50 > 49 holds and the next one starts hidden.
    if (mVisibleButtonCount > kMaxShownButtons - 1) {
        action->setChecked(false);
        button->hide();
    } else {
        ++mVisibleButtonCount;
        // The toggled handler is connected further down, so this check mark does not count the
        // button a second time.
        action->setChecked(true);
    }
    if (auto entry = Entry())
        entry->AddAction(action, action->isChecked());
    // Handles a choice in the menu; setChecked does not emit triggered, so taking back a refused
    // choice does not come back here.
    connect(
        action, &QAction::triggered, action,
        [this, action, button](bool checked) {
            if (checked == button->isVisible())
                return;
            if (checked) {
                // The limit is reached: the check mark is taken back and the button stays hidden.
                if (mVisibleButtonCount > kMaxShownButtons - 1) {
                    action->setChecked(false);
                    return;
                }
                ++mVisibleButtonCount;
                button->show();
            } else {
                // The last shown button cannot be hidden, so the bar never becomes empty through
                // its menu.
                if (mVisibleButtonCount <= 1) {
                    action->setChecked(true);
                    return;
                }
                --mVisibleButtonCount;
                button->hide();
            }
            // Both read the new state: the spacers depend on which buttons are visible, and
            // SetDirection, called with the unchanged direction, recomputes the greatest length
            // from the new count.
            UpdateGroupSpacers();
            SetDirection(mActionsLayout->direction());
        },
        Qt::DirectConnection);
    // Follows changes made by code as well, without limits. Qt emits toggled only when the state
    // really changes, so setting the same state twice does not shift the count.
    mToggledConnections.push_back(connect(
        action, &QAction::toggled, action,
        [this, button](bool checked) {
            mVisibleButtonCount += checked ? 1 : -1;
            button->setVisible(checked);
        },
        Qt::DirectConnection));
}

void ToolBar::Reload()
{
    // Qt emits toggled before triggered. Were these handlers kept, the button of a shown bar would
    // already have changed when the triggered handler ran, and that handler would return before
    // checking the limits and updating the layout.
    for (const QMetaObject::Connection& c : mToggledConnections)
        disconnect(c);
    mToggledConnections.clear();
    LoadSettings();
}

void ToolBar::SetDirection(QBoxLayout::Direction direction)
{
    mMainLayout->setDirection(direction);
    mActionsLayout->setDirection(direction);
    QLayoutItem* last = mMainLayout->itemAt(mMainLayout->count() - 1);
    const int gripWidth = last && last->widget() ? last->widget()->width() : 0;
    // Header (half a button), shown buttons with the gaps between them, and grip. With spacings of
    // 4, buttons of 48, three shown and a grip of 16: 4 + 24 + 2 * 4 + 3 * 48 + 16 = 196.
    const int length = mMainLayout->spacing() + mButtonMaximumSize / 2 +
                       (mVisibleButtonCount - 1) * mActionsLayout->spacing() +
                       mVisibleButtonCount * mButtonMaximumSize + gripWidth;
    if (direction == QBoxLayout::TopToBottom) {
        setMaximumWidth(mThickness);
        setMaximumHeight(length);
        // The header runs across the bar: side by side on a vertical bar, stacked on a horizontal
        // one.
        mButtonsLayout->setDirection(QBoxLayout::LeftToRight);
        mHeaderSpacer->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    } else {
        setMaximumWidth(length);
        setMaximumHeight(mThickness);
        mButtonsLayout->setDirection(QBoxLayout::TopToBottom);
        mHeaderSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    }
}

// Gives a spacer its size only if shown buttons stand on both sides of it. With A shown, B hidden
// and C shown, the spacer after A waits as pending, the one after B is passed over, and C opens
// the pending one: a single gap, 6 wide for a button of 48. A spacer with nothing shown after it
// stays at zero.
void ToolBar::UpdateGroupSpacers()
{
    QSpacerItem* pending = nullptr;
    bool shownSinceSpacer = false;
    for (int i = 0; i < mActionsLayout->count(); ++i) {
        QLayoutItem* item = mActionsLayout->itemAt(i);
        if (QSpacerItem* spacer = item->spacerItem()) {
            spacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
            if (shownSinceSpacer) {
                pending = spacer;
                shownSinceSpacer = false;
            }
        } else if (QWidget* widget = item->widget()) {
            if (shownSinceSpacer)
                continue;
            shownSinceSpacer = widget->isVisible();
            if (shownSinceSpacer && pending) {
                pending->changeSize(widget->width() / 8, widget->width() / 8, QSizePolicy::Minimum,
                                    QSizePolicy::Minimum);
                pending = nullptr;
            }
        }
    }
    // A layout does not notice changeSize on its spacers until it is invalidated.
    mActionsLayout->invalidate();
}

void ToolBar::OnMenuButtonPressed()
{
    if (mMenuJustClosed)
        return;
    mMenu->exec(mButtonMenu->mapToGlobal(QPoint(0, mButtonMenu->height() - 1)));
}

bool ToolBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mButtonMove) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Kept in bar coordinates, as MoveTo expects. The bar follows the pointer, so each
            // move yields just the step since the last: pressed at x = 10 and now at 15, the bar
            // moves by 5 and the pointer is at 10 again.
            mPressPosition = mButtonMove->mapToParent(static_cast<QMouseEvent*>(event)->pos());
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                MoveTo(mButtonMove->mapToParent(mouse->pos()) - mPressPosition);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    // Only the action buttons get this far; their icon always fills the button.
    if (event->type() == QEvent::Resize)
        if (auto* button = qobject_cast<QPushButton*>(watched))
            button->setIconSize(button->size());
    return QWidget::eventFilter(watched, event);
}

void ToolBar::MoveTo(const QPoint& offset)
{
    if (!mBoundaryWidget)
        return;
    const int t = DpiManager::Scale(30);
    // The shorter side is the bar's thickness in either direction, so the limits hold even if the
    // bar turns below. In a boundary 800 wide, a bar 48 thick has maxX 752; with t at 30, x below
    // 30 or above 722 makes it vertical.
    const int m = std::min(width(), height());
    const int maxX = mBoundaryWidget->width() - m;
    const int maxY = mBoundaryWidget->height() - m;
    // The bar's parent coordinates are taken as the boundary's too, so both must have the same
    // parent.
    const QPoint p = mBoundaryWidget->mapFromParent(mapToParent(offset));
    const int y = std::max(std::min(p.y(), maxY), 0);
    int x = std::min(p.x(), maxX);
    int turn = 0; // 1 vertical, 2 horizontal
    if (x <= 0) {
        x = 0;
        turn = 1;
    } else if (x < t || x > maxX - t) {
        turn = 1;
    } else if (y < t || y > maxY - t) {
        turn = 2;
    }
    const QBoxLayout::Direction wanted = turn == 1 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Away from the edges turn is 0 and the bar keeps its direction. In a corner the side edge is
    // tested first, so the bar turns vertical.
    if (turn && mMainLayout->direction() != wanted) {
        SetDirection(wanted);
        adjustSize();
    }
    move(mBoundaryWidget->mapToParent(QPoint(x, y)));
    update();
}

void ToolBar::OnBoundaryWidgetResized(QSize size)
{
    if (!mBoundaryWidget)
        return;
    const QRect bounds(QPoint(0, 0), size);
    const QRect r(mBoundaryWidget->mapFromParent(pos()), this->size());
    if (bounds.contains(r))
        return;
    // Uses the bar's full size and does not turn it: at x = 380 and 48 wide, a boundary shrunk to
    // 400 moves it to 352. A bar larger than the boundary is put at 0.
    const int x = std::max(std::min(r.x(), size.width() - r.width()), 0);
    const int y = std::max(std::min(r.y(), size.height() - r.height()), 0);
    move(mBoundaryWidget->mapToParent(QPoint(x, y)));
}

void ToolBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QLayoutItem* first = mActionsLayout->itemAt(0);
    QWidget* button = first ? first->widget() : nullptr;
    if (!button)
        return;
    // Half a button, the same share that SetDirection reckons for the header.
    const int s = button->width() / 2;
    for (QPushButton* header : {mButtonMenu, mButtonMove}) {
        header->setFixedSize(s, s);
        header->setIconSize(QSize(s, s));
    }
}

void ToolBar::setVisible(bool visible)
{
    // Remembers what was asked for, since isVisible() is also false whenever a parent is hidden;
    // SaveSettings stores this value.
    mVisibleRequested = visible;
    QWidget::setVisible(visible);
}

bool ToolBar::event(QEvent* event)
{
    // While the bar is hidden isVisible() is false for all its buttons, so the spacers can be
    // worked out only once it is shown.
    if (event->type() == QEvent::Show)
        UpdateGroupSpacers();
    return QWidget::event(event);
}

void ToolBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit VisibilityChanged(true);
}

void ToolBar::hideEvent(QHideEvent* event)
{
    // Also reached when a parent hides, so the signal reports what is on screen and not the stored
    // wish.
    QWidget::hideEvent(event);
    emit VisibilityChanged(false);
}

void ToolBar::LoadSettings()
{
    auto entry = Entry();
    if (!entry)
        return;
    Settings settings;
    settings.beginGroup(entry->PropertiesGroup());
    // Without a stored value the bar is horizontal (0 is LeftToRight) and visible. Read as
    // unsigned, a negative integer becomes a large number and falls to the range check below.
    const unsigned direction = settings.value(QStringLiteral("direction"), 0).toUInt();
    const bool visible = settings.value(QStringLiteral("visible"), true).toBool();
    settings.endGroup();
    // A hand-edited direction outside the four the layout knows is laid out horizontally.
    SetDirection(direction <= QBoxLayout::BottomToTop ? QBoxLayout::Direction(direction)
                                                      : QBoxLayout::LeftToRight);
    setVisible(visible);
}

void ToolBar::SaveSettings()
{
    auto entry = Entry();
    if (!entry)
        return;
    Settings settings;
    settings.beginGroup(entry->PropertiesGroup());
    settings.setValue(QStringLiteral("direction"), int(mMainLayout->direction()));
    settings.setValue(QStringLiteral("visible"), mVisibleRequested);
    settings.endGroup();
}
