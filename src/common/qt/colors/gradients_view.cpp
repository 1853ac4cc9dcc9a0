/*
 * Shows gradient previews in a swatch list and paints each cell. The model renders an icon at the
 * view's icon size, GetPixmap turns it into a pixmap, and the delegate, which finds the view
 * through its parent, draws it. Mouse and resize events run Qt's own handling first, then the
 * helpers inherited from SwatchListView.
 */
#include "qt/colors/gradients_view.h"

#include "qt/colors/gradients_model.h"
#include "qt/widgets/dpi_manager.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

GradientsView::GradientsView(QWidget* parent) : SwatchListView(parent)
{
    setIconSize(QSize(40, 14));
}

GradientsView::~GradientsView() = default;

// The icon size is handed over only here, so a later setIconSize reaches the model only with
// another SetModel. Null detaches the model, and GetPixmap then returns a null pixmap.
void GradientsView::SetModel(GradientsModel* model)
{
    setModel(model);
    mModel = model;
    if (mModel)
        mModel->iconSize = iconSize();
}

QPixmap GradientsView::GetPixmap(const QModelIndex& index) const
{
    if (!mModel)
        return QPixmap();
    const QIcon icon = qvariant_cast<QIcon>(mModel->data(index, Qt::DecorationRole));
    return icon.pixmap(mModel->iconSize, QIcon::Normal, QIcon::Off);
}

void GradientsView::mousePressEvent(QMouseEvent* event)
{
    QAbstractItemView::mousePressEvent(event);
    RememberPress(event);
}

void GradientsView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    ReportClick(event);
}

void GradientsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    UpdateScrollBarPolicy();
}

void PaletteGradientItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    painter->save();
    const auto* view = qobject_cast<const GradientsView*>(parent());
    QColor frame;
    if (option.state & QStyle::State_Selected)
        frame = QColor("#d0d0d0");
    else if (option.state & QStyle::State_MouseOver)
        frame = QColor("#808080");
    else
        frame = view ? view->palette().brush(QPalette::Current, QPalette::Base).color()
                     : option.palette.base().color();
    painter->setPen(QPen(frame, 1));
    painter->setBrush(Qt::NoBrush);
    const int s = std::max(1, DpiManager::Scale(1));
    QRect rect = option.rect;
    // A one-pixel pen draws a rectangle one pixel wider and taller than its QRect. At scale 1 a
    // cell over columns 0 to 39 gets right edge 38, so the line lands on 39 and the picture fills
    // 1 to 38.
    rect.setRight(rect.right() - s);
    rect.setBottom(rect.bottom() - s);
    painter->drawRects(&rect, 1);
    if (view) {
        const QPixmap picture = view->GetPixmap(index);
        if (!picture.isNull()) {
            const QRect target(QPoint(option.rect.left() + 1, option.rect.top() + 1), rect.bottomRight());
            painter->drawPixmap(target, picture, picture.rect());
        }
    }
    painter->restore();
}

QSize PaletteGradientItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    const auto* view = qobject_cast<const GradientsView*>(parent());
    return view ? view->iconSize() : QItemDelegate::sizeHint(option, index);
}
