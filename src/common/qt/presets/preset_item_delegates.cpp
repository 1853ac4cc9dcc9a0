#include "qt/presets/preset_item_delegates.h"

#include <QPainter>

namespace {

QSize parent_view_icon_size(const QObject* parent)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(parent);
    return view ? view->iconSize() : QSize();
}

} // namespace

PaperColorItemDelegate::PaperColorItemDelegate(QAbstractItemView* parent, const QString& name)
    : ListViewItemDelegateInterface(parent, name)
{
    // The swatches sit one pixel further inside their frame.
    mProperties.mTightMargin = false;
}

PaperColorItemDelegate::~PaperColorItemDelegate() = default;

void PaperColorItemDelegate::PaintContent(const QRectF& rect, QPainter* painter, const QModelIndex& index) const
{
    QVariant value = index.data(Qt::DecorationRole);
    if (!value.canConvert<QColor>())
        value = index.data(Qt::BackgroundRole);
    const QColor color = value.value<QColor>();
    painter->save();
    painter->setPen(QPen(color, 0));
    painter->setBrush(QBrush(color, Qt::SolidPattern));
    painter->drawRect(QRectF(rect.left() + 0.01, rect.top() + 0.01, rect.width() - 0.02, rect.height() - 0.02));
    painter->restore();
}

QSize PaperColorItemDelegate::ContentSize() const
{
    return parent_view_icon_size(parent());
}

BrushPresetsItemDelegate::BrushPresetsItemDelegate(QAbstractItemView* parent, const QString& name)
    : ListViewItemDelegateInterface(parent, name)
{
}

BrushPresetsItemDelegate::~BrushPresetsItemDelegate() = default;

void BrushPresetsItemDelegate::PaintContent(const QRectF& rect, QPainter* painter, const QModelIndex& index) const
{
    const QSize size = parent_view_icon_size(parent());
    const QVariant value = index.data(Qt::DecorationRole);
    const QIcon icon = value.canConvert<QIcon>() ? value.value<QIcon>() : QIcon();
    if (icon.isNull() || size.isEmpty())
        return;
    const QPixmap pixmap = icon.pixmap(size, QIcon::Normal, QIcon::Off);
    painter->drawPixmap(rect, pixmap, QRectF(0, 0, size.width(), size.height()));
}

QSize BrushPresetsItemDelegate::ContentSize() const
{
    return parent_view_icon_size(parent());
}
