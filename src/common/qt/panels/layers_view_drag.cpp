// The layers view's drag and drop: the drag of the selected rows, the drop row, the drop line and the
// move on drop (one undo step, recorded by the model).
#include "qt/panels/layers_view.h"

#include "painter/layers_model.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

// Gives each visible cell with its rectangle in viewport coordinates and grows rect to cover them.
// rect is united with what it already holds, so pass a null one. It is clipped only at the end,
// and the rectangles in the pairs stay whole.
QList<QPair<QRect, QModelIndex>> LayersView::DraggablePaintPairs(const QModelIndexList& indexes,
                                                                 QRect* rect) const
{
    const QRect viewportRect(QPoint(0, 0), viewport()->size());
    QList<QPair<QRect, QModelIndex>> pairs;
    for (const QModelIndex& index : indexes) {
        const QRect cell = visualRect(index);
        if (!cell.intersects(viewportRect))
            continue;
        pairs.append(qMakePair(cell, index));
        *rect |= cell;
    }
    *rect &= viewportRect;
    return pairs;
}

QStyleOptionViewItem LayersView::DragViewOptions() const
{
    QStyleOptionViewItem option = viewOptions();
    if (wordWrap())
        option.features = QStyleOptionViewItem::WrapText;
    QLocale locale = this->locale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    option.locale = locale;
    option.widget = this;
    return option;
}

QPixmap LayersView::RenderDragPixmap(const QModelIndexList& indexes, QRect* rect, float opacity) const
{
    const QList<QPair<QRect, QModelIndex>> pairs = DraggablePaintPairs(indexes, rect);
    if (pairs.isEmpty())
        return QPixmap();
    QPixmap pixmap(rect->size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(opacity);
    QStyleOptionViewItem option = DragViewOptions();
    option.state |= QStyle::State_Selected;
    for (const auto& pair : pairs) {
        // Moves the cell from viewport to pixmap coordinates. A cell half scrolled out at the top
        // keeps its full height and a negative y here, so the pixmap's edge cuts it where the
        // viewport did.
        option.rect = pair.first.translated(-rect->topLeft());
        itemDelegate(pair.second)->paint(&painter, option, pair.second);
    }
    return pixmap;
}

void LayersView::startDrag(Qt::DropActions supportedActions)
{
    if (!mpModel)
        return;
    const QModelIndex pressed = indexAt(mPressPos);
    // A press on the eye or the padlock starts a swipe over these columns, so it must not turn
    // into a drag of the rows.
    if (pressed.isValid() && (pressed.column() == 0 || pressed.column() == 3))
        return;
    const QModelIndexList indexes = selectionModel()->selection().indexes();
    if (indexes.isEmpty())
        return;
    mDragStartRow = indexes.first().row();
    mDropRow = -1;
    QMimeData* data = mpModel->mimeData(indexes);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QRect rect;
    const QPixmap pixmap = RenderDragPixmap(indexes, &rect, 0.3f);
    drag->setPixmap(pixmap);
    drag->setHotSpot(mPressPos - (rect.topLeft() + QPoint(horizontalOffset(), verticalOffset())));
    // Blocks until the drop, with dropEvent running inside. The result is not used: the view
    // removes no source rows itself, as MoveRow does the whole move.
    drag->exec(supportedActions, Qt::MoveAction);
}

void LayersView::dragEnterEvent(QDragEnterEvent* event)
{
    QTableView::dragEnterEvent(event);
}

void LayersView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class goes first: it scrolls at the edges and may ignore the event, which the
    // accept below then overrides.
    QTableView::dragMoveEvent(event);
    mDropRow = DropRowForPos(int(std::lround(event->posF().y())));
    event->accept();
    viewport()->update();
}

int LayersView::DropRowForPos(int y) const
{
    if (!mpModel)
        return -1;
    const int r = rowAt(y);
    // The half of the row under y decides. With a row 2 from 40 to 59, h is 10: y 45 gives 55,
    // still row 2, so the drop goes before 2; y 52 gives 62, outside it, while 42 is inside, so it
    // goes before 3.
    if (r >= 0) {
        const int h = rowHeight(r) / 2;
        if (rowAt(y + h) == r)
            return r;
        if (rowAt(y - h) == r)
            return r + 1;
        return -1;
    }
    if (y >= 0 && y <= viewport()->contentsRect().height() - 1)
        return mpModel->rowCount();
    return -1;
}

void LayersView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // A drop row equal to the row count is valid and puts the line under the last row.
    if (!mpModel || state() != QAbstractItemView::DraggingState || mDropRow < 0 ||
        mDropRow > mpModel->rowCount())
        return;
    const int rows = mpModel->rowCount();
    int y = 0;
    if (mDropRow < rows)
        y = rowViewportPosition(mDropRow);
    else if (rows > 0)
        y = rowViewportPosition(rows - 1) + rowHeight(rows - 1);
    const int x = columnViewportPosition(0);
    int w = 0;
    for (int c = 0; c < mpModel->columnCount(); ++c)
        w += columnWidth(c) - (showGrid() ? 1 : 0);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(180, 180, 180, 255), 2));
    painter.setBrush(QColor(180, 180, 180, 50));
    painter.drawLine(x, y, x + w, y);
}

void LayersView::dropEvent(QDropEvent* event)
{
    if (!mpModel)
        return;
    QTableView::dropEvent(event);
    // mDropRow is the one from the last drag move. Equal to the first dragged row it would change
    // nothing, so no undo step is made.
    if (mDropRow >= 0 && mDropRow != mDragStartRow)
        mpModel->MoveRow(GetSelectedRows(), mDropRow, true);
}
