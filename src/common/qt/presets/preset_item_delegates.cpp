/*
 * Paints the content of list entries, a filled colour swatch in one delegate and a preset's
 * thumbnail in the other. Both take their content size from the icon size of the view that is
 * their parent, asked anew each time, so a changed icon size needs no call here.
 */
#include "qt/presets/preset_item_delegates.h"

#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"

#include <QPainter>

namespace {

// Gives an invalid size when the parent is not an item view; QSize::isEmpty is true for it, so
// BrushPresetsItemDelegate then paints nothing.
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

void PaperColorItemDelegate::PaintContent(const QRectF& rect, QPainter* painter,
                                          const QModelIndex& index) const
{
    // A colours view knows its entries' colours; other models may give the colour as the decoration
    // (a colours model decorates with a pixmap, which would paint black) or the background.
    QColor color;
    const auto* colors = qobject_cast<const ColorsView*>(parent());
    // The row is checked against the view's own model, as the index passed in need not belong to
    // it; past its end the colour comes from the index.
    if (colors && colors->GetModel() && index.row() >= 0 && index.row() < colors->GetModel()->rowCount()) {
        color = colors->GetColor(index.row());
    } else {
        const QVariant decoration = index.data(Qt::DecorationRole);
        color = decoration.userType() == QMetaType::QColor ? decoration.value<QColor>()
                                                           : index.data(Qt::BackgroundRole).value<QColor>();
    }
    painter->save();
    // Width 0 is a cosmetic pen, one device pixel wide at any painter scale. The painter is shared
    // with the rest of the list's painting, hence the save and restore.
    painter->setPen(QPen(color, 0));
    painter->setBrush(QBrush(color, Qt::SolidPattern));
    painter->drawRect(
        QRectF(rect.left() + 0.01, rect.top() + 0.01, rect.width() - 0.02, rect.height() - 0.02));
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

void BrushPresetsItemDelegate::PaintContent(const QRectF& rect, QPainter* painter,
                                            const QModelIndex& index) const
{
    const QSize size = parent_view_icon_size(parent());
    const QVariant value = index.data(Qt::DecorationRole);
    const QIcon icon = value.canConvert<QIcon>() ? value.value<QIcon>() : QIcon();
    // BrushPresetsModel answers an icon without pictures for a preset that has no thumbnail; such
    // an entry stays blank, as does one whose decoration is not an icon.
    if (icon.isNull() || size.isEmpty())
        return;
    const QPixmap pixmap = icon.pixmap(size, QIcon::Normal, QIcon::Off);
    painter->drawPixmap(rect, pixmap, QRectF(0, 0, size.width(), size.height()));
}

QSize BrushPresetsItemDelegate::ContentSize() const
{
    return parent_view_icon_size(parent());
}
