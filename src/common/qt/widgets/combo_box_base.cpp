/*
 * Provides a combo box with styled separator rows that leaves Space, and the wheel where a
 * scrolled panel should have it, to its parent. The box holds no separator settings of its own:
 * its properties read and write the fields of the delegate installed in the constructor. Being Qt
 * properties, they can also be set from a style sheet. The delegate uses the same padding for a
 * separator's height and for the line's position.
 */
#include "qt/widgets/combo_box_base.h"

#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/ui_utils.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

ComboBoxDelegate::ComboBoxDelegate(QObject* parent) : QItemDelegate(parent) {}

ComboBoxDelegate::~ComboBoxDelegate() = default;

bool ComboBoxDelegate::IsSeparator(const QModelIndex& index)
{
    // QComboBox::insertSeparator marks its rows with this text in this role.
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

void ComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    if (!IsSeparator(index)) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    QPen pen(mSeparatorColor);
    pen.setWidth(mLineWidth);
    painter->setPen(pen);
    // Each padding is a pair, not a size: width is the inset above or left, height the one below
    // or right. Horizontal padding (4, 6) in a row from 0 to 99 draws from 4 to 93.
    const int y = option.rect.top() + mVerticalPadding.width();
    painter->drawLine(option.rect.left() + mHorizontalPadding.width(), y,
                      option.rect.right() - mHorizontalPadding.height(), y);
}

QSize ComboBoxDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The height is the two vertical paddings alone, 2 pixels by default; the line width is not
    // added.
    if (IsSeparator(index))
        return QSize(0, mVerticalPadding.width() + mVerticalPadding.height());
    const int s = DpiManager::Scale(20);
    return QSize(s, s);
}

ComboBoxBase::ComboBoxBase(QWidget* parent) : QComboBox(parent)
{
    // As the spin boxes: no focus by the wheel, which would let a wheel passing over the box on its way
    // through a scrolled panel choose an item.
    setFocusPolicy(Qt::StrongFocus);
    setItemDelegate(new ComboBoxDelegate(this));
    // The 20 pixels are given at 96 dpi: the first DPI call below scales them, once.
    view()->setMinimumHeight(view()->minimumHeight() + 20);
    DpiManager::Instance().AddCallback(
        this,
        [this](int oldDpi, int) {
            int h = view()->minimumHeight();
            // The present minimum already fits oldDpi, so it is converted from there; starting
            // from 96 each time would scale it repeatedly.
            if (h != 0)
                h = DpiManager::ScaleFrom(h, oldDpi);
            view()->setMinimumHeight(h);
        },
        true);
}

ComboBoxBase::~ComboBoxBase() = default;

ComboBoxDelegate* ComboBoxBase::Delegate() const
{
    // The cast is unchecked: replacing the delegate by one of another type would break every
    // separator property.
    return static_cast<ComboBoxDelegate*>(itemDelegate());
}

QColor ComboBoxBase::separatorColor() const
{
    return Delegate()->mSeparatorColor;
}
void ComboBoxBase::setSeparatorColor(const QColor& c)
{
    Delegate()->mSeparatorColor = c;
}
QSize ComboBoxBase::separatorHorizontalPadding() const
{
    return Delegate()->mHorizontalPadding;
}
void ComboBoxBase::setSeparatorHorizontalPadding(const QSize& p)
{
    Delegate()->mHorizontalPadding = p;
}
QSize ComboBoxBase::separatorVerticalPadding() const
{
    return Delegate()->mVerticalPadding;
}
void ComboBoxBase::setSeparatorVerticalPadding(const QSize& p)
{
    Delegate()->mVerticalPadding = p;
}
QSize ComboBoxBase::separatorWidth() const
{
    return QSize(Delegate()->mLineWidth, Delegate()->mLineWidth);
}
void ComboBoxBase::setSeparatorWidth(const QSize& w)
{
    // Only the width counts: setting (3, 7) reads back as (3, 3).
    Delegate()->mLineWidth = w.width();
}

void ComboBoxBase::keyPressEvent(QKeyEvent* event)
{
    // The base class would open the popup on Space; ignoring the event passes it to the parent
    // widget.
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// Unfocused in a panel that scrolls, the wheel goes on to the panel (see wheel_belongs_to_scroll_area).
void ComboBoxBase::wheelEvent(QWheelEvent* event)
{
    if (wheel_belongs_to_scroll_area(this)) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
