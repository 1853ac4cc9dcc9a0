#include "qt/colors/gradients_view.h"

#include "qt/colors/gradients_model.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/style_no_focus_rect.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

GradientsView::GradientsView(QWidget* parent) : QListView(parent)
{
    setDragEnabled(true);
    setDragDropOverwriteMode(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setViewMode(QListView::IconMode);
    setSpacing(0);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mStyle = new StyleNoFocusRect(style());
    setStyle(mStyle);
    setIconSize(QSize(40, 14));
}

GradientsView::~GradientsView()
{
    delete mStyle;
}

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

int GradientsView::GetSelectedRow() const
{
    const QModelIndexList selected = selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void GradientsView::UpdateScrollBarPolicy()
{
    if (!model())
        return;
    const QModelIndex last = model()->index(model()->rowCount() - 1, 0);
    const QRect rect = last.isValid() ? rectForIndex(last) : QRect();
    const bool fits = !rect.isEmpty() && QRect(0, 0, width(), height()).contains(rect);
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    doItemsLayout();
}

void GradientsView::mousePressEvent(QMouseEvent* event)
{
    QAbstractItemView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        mPressPosition = event->pos();
}

void GradientsView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int pressed = indexAt(mPressPosition).row();
    const int released = indexAt(event->pos()).row();
    if (pressed == released && pressed >= 0)
        emit SelectionChanged(pressed);
}

void GradientsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() >= Qt::Key_Home && event->key() <= Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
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
        frame = view ? view->palette().brush(QPalette::Current, QPalette::Base).color() : option.palette.base().color();
    painter->setPen(QPen(frame, 1));
    painter->setBrush(Qt::NoBrush);
    const int s = std::max(1, DpiManager::Scale(1));
    QRect rect = option.rect;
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

QSize PaletteGradientItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* view = qobject_cast<const GradientsView*>(parent());
    return view ? view->iconSize() : QItemDelegate::sizeHint(option, index);
}
