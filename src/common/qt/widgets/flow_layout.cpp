#include "qt/widgets/flow_layout.h"

#include <QApplication>
#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), mHSpacing(hSpacing), mVSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing) : mHSpacing(hSpacing), mVSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    mItems.append(item);
}
int FlowLayout::count() const
{
    return mItems.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < mItems.size() ? mItems.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return Qt::Orientations();
}
bool FlowLayout::hasHeightForWidth() const
{
    return true;
}
int FlowLayout::heightForWidth(int width) const
{
    return placeItems(QRect(0, 0, width, 0), true);
}

QSize FlowLayout::minimumSize() const
{
    QSize size(-1, -1);
    for (QLayoutItem* item : mItems)
        size = size.expandedTo(item->minimumSize());
    // The contents margins themselves: QLayout::margin() resolves unset margins and is deprecated.
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    placeItems(rect, false);
}

int FlowLayout::horizontalSpacing() const
{
    return mHSpacing >= 0 ? mHSpacing : defaultSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return mVSpacing >= 0 ? mVSpacing : defaultSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::defaultSpacing(QStyle::PixelMetric metric) const
{
    QObject* p = parent();
    if (!p)
        return -1;
    if (p->isWidgetType()) {
        auto* w = static_cast<QWidget*>(p);
        return w->style()->pixelMetric(metric, nullptr, w);
    }
    return static_cast<QLayout*>(p)->spacing();
}

// An item without a widget (a spacer, a nested layout) asks the parent widget's style, else the
// application's.
QStyle* FlowLayout::StyleOf(QLayoutItem* item) const
{
    if (QWidget* w = item->widget())
        return w->style();
    if (QWidget* p = parentWidget())
        return p->style();
    return QApplication::style();
}

int FlowLayout::placeItems(const QRect& rect, bool measureOnly) const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const int areaLeft = rect.x() + left;
    const int areaTop = rect.y() + top;
    const int areaRight = rect.x() + rect.width() - 1 - right;
    int x = areaLeft;
    int y = areaTop;
    int rowHeight = 0;
    for (QLayoutItem* item : mItems) {
        int hs = horizontalSpacing();
        if (hs == -1)
            hs = StyleOf(item)->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                              Qt::Horizontal);
        int vs = verticalSpacing();
        if (vs == -1)
            vs = StyleOf(item)->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = item->isEmpty() ? x : x + hint.width() + hs;
        if (nextX - hs > areaRight && rowHeight > 0) {
            y = y + rowHeight + vs;
            x = areaLeft;
            nextX = x + hint.width() + hs;
            rowHeight = 0;
        }
        if (!measureOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y() + bottom;
}
