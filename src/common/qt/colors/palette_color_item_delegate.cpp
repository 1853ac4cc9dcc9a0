/*
 * Paints colour swatches with an optional name, and sizes their cells and name editors. All three
 * steps build on swatchSize, which starts invalid, so the owner has to set it before the view asks
 * for a layout.
 */
#include "qt/colors/palette_color_item_delegate.h"

#include "qt/widgets/dpi_manager.h"

#include <QPainter>
#include <QPixmap>
#include <QTextOption>

// Shared by paint and updateEditorGeometry, so that the editor opens exactly where the name is
// drawn.
int PaletteColorItemDelegate::swatch_text_gap()
{
    return DpiManager::Scale(3);
}

void PaletteColorItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    painter->save();
    QPalette::ColorRole role = QPalette::Base;
    if (option.state & QStyle::State_Selected)
        role = QPalette::Highlight;
    else if (option.state & QStyle::State_MouseOver)
        role = QPalette::HighlightedText;
    painter->setPen(QPen(option.palette.color(QPalette::Current, role), 1));
    const QPixmap pixmap = qvariant_cast<QPixmap>(index.data(Qt::DecorationRole));
    painter->drawPixmap(option.rect.left() + 1, option.rect.top() + 1, pixmap);
    const int s1 = DpiManager::Scale(1);
    // The pen adds one pixel to each extent: at scale 1 a 16-pixel swatch gets a frame of width
    // 17, with lines on columns 0 and 17 around the swatch on 1 to 16.
    const QRect frame(option.rect.left(), option.rect.top(), pixmap.width() + 2 - s1,
                      pixmap.height() + 2 - s1);
    painter->drawRects(&frame, 1);
    if (iconsOnly) {
        painter->restore();
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const int s3 = swatch_text_gap();
    QRect textRect = option.rect;
    textRect.setRight(textRect.right() - s3);
    textRect.setLeft(textRect.left() + swatchSize.width() + s3);
    painter->setPen(option.palette.color(QPalette::Current, QPalette::Text));
    const QString elided = option.fontMetrics.elidedText(text, option.textElideMode, textRect.width());
    painter->drawText(QRectF(textRect), elided, QTextOption(Qt::AlignVCenter));
    painter->restore();
}

QSize PaletteColorItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    if (iconsOnly)
        return swatchSize;
    // textWidth includes the gap on both sides: with 60 and a gap of 3, the name has 54 pixels
    // before it is elided.
    return QSize(swatchSize.width() + textWidth, swatchSize.height());
}

void PaletteColorItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex&) const
{
    QRect r = option.rect;
    r.setLeft(r.left() + swatchSize.width() + swatch_text_gap());
    const int need = option.fontMetrics.height() + 2 * DpiManager::Scale(2);
    if (need > r.height()) {
        // Rounds half the shortfall up, so an odd one is covered too: 21 needed in a 16-pixel row
        // gives k = 3 and a height of 22, still centred on the row.
        const int k = (need - r.height() + 1) / 2;
        r.setTop(r.top() - k);
        r.setBottom(r.bottom() + k);
    }
    editor->setGeometry(r);
}
