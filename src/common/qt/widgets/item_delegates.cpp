#include "qt/widgets/item_delegates.h"

#include "model/image/qimage_utils.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

ListViewItemProperties::ListViewItemProperties() : QWidget(nullptr) {}
ListViewItemProperties::~ListViewItemProperties() = default;

int ListViewItemProperties::PixelValue(const QString& length) const
{
    QString text = length;
    if (text.endsWith(QLatin1String("px")))
        text.chop(2);
    return text.toInt();
}

namespace {

bool near_half(double v)
{
    const double fraction = v - std::trunc(v);
    return fraction > 0.49 && fraction < 0.51;
}

} // namespace

QRectF nudge_half_pixel_edges(QRectF r)
{
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (near_half(y)) {
        y += 0.01;
        h -= 0.01;
    }
    if (near_half(x)) {
        x += 0.01;
        w -= 0.01;
    }
    if (near_half(y + h))
        h = y + h - 0.01 - y;
    if (near_half(x + w))
        w = x + w - 0.01 - x;
    return QRectF(x, y, w, h);
}

ListViewItemDelegateInterface::ListViewItemDelegateInterface(QObject* parent, const QString& propertiesName)
    : QItemDelegate(parent)
{
    mProperties.setObjectName(propertiesName);
    // The style sheet reaches the properties when the widget is polished.
    mProperties.ensurePolished();
}

ListViewItemDelegateInterface::~ListViewItemDelegateInterface() = default;

void ListViewItemDelegateInterface::SetPropertiesName(const QString& name)
{
    mProperties.setObjectName(name);
    mProperties.setStyleSheet(QString()); // re-polishes under the new name
}

QSize ListViewItemDelegateInterface::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    const int grow = 2 * (mProperties.PixelValue(mProperties.mBorderWidth) +
                          mProperties.PixelValue(mProperties.mBackgroundMargin));
    return ContentSize() + QSize(grow, grow);
}

QRectF ListViewItemDelegateInterface::FrameRect(const QRect& item) const
{
    const int m = mProperties.PixelValue(mProperties.mMargin) + (mProperties.mTightMargin ? 0 : 2);
    const int h = m / 2;
    const QRect inner = item.adjusted(h, h, -h, -h);
    QRectF frame(inner.left(), inner.top(), inner.width(), inner.height());
    if (m % 2 != 0)
        frame.translate(0.5, 0.5);
    return frame;
}

QRectF ListViewItemDelegateInterface::ContentRect(const QRect& item) const
{
    const double inset = mProperties.PixelValue(mProperties.mBorderWidth) +
                         mProperties.PixelValue(mProperties.mBackgroundMargin);
    return nudge_half_pixel_edges(FrameRect(item).adjusted(inset, inset, -inset, -inset));
}

void ListViewItemDelegateInterface::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    painter->save();
    QPen pen((option.state & QStyle::State_Selected) ? mProperties.mBorderColorSelected
                                                     : mProperties.mBorderColor);
    pen.setWidth(mProperties.PixelValue(mProperties.mBorderWidth));
    painter->setPen(pen);
    painter->setBrush((option.state & QStyle::State_MouseOver) ? mProperties.mBackgroundColorHover
                                                               : mProperties.mBackgroundColor);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->drawRoundedRect(FrameRect(option.rect), mProperties.PixelValue(mProperties.mBorderXRadius),
                             mProperties.PixelValue(mProperties.mBorderYRadius), Qt::AbsoluteSize);
    painter->setRenderHint(QPainter::Antialiasing, false);
    PaintContent(ContentRect(option.rect), painter, index);
    painter->restore();
}

ItemViewDelegatePixmap::ItemViewDelegatePixmap(QObject* parent) : QStyledItemDelegate(parent) {}

QSize ItemViewDelegatePixmap::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(32, 32);
}

QPoint ItemViewDelegatePixmap::PixmapPosition(const QRect& cell, const QSize& pixmap)
{
    const int x = pixmap.width() < cell.width() ? cell.x() + (cell.width() - pixmap.width()) / 2 : cell.x();
    const int y =
        pixmap.height() < cell.height() ? cell.y() + (cell.height() - pixmap.height()) / 2 : cell.y();
    return QPoint(x, y);
}

void ItemViewDelegatePixmap::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QVariant data = index.model() ? index.model()->data(index, Qt::DisplayRole) : QVariant();
    QPixmap pixmap = data.canConvert<QPixmap>() && data.userType() != QMetaType::QString
                         ? data.value<QPixmap>()
                         : QPixmap();
    if (!pixmap.isNull() && !(option.state & QStyle::State_Enabled)) {
        QImage image = pixmap.toImage();
        if (image.depth() != 32)
            image = image.convertToFormat(QImage::Format_ARGB32);
        fade_to_grayscale(image, image, 0.75f);
        pixmap = QPixmap::fromImage(image);
    }
    if (!pixmap.isNull())
        painter->drawPixmap(PixmapPosition(option.rect, pixmap.size()), pixmap);
    painter->restore();
}
