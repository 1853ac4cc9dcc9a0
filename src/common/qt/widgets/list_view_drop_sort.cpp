#include "qt/widgets/list_view_drop_sort.h"

#include "qt/widgets/dpi_manager.h"

#include <QDataStream>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

ListViewDropSort::ListViewDropSort(QWidget* parent) : QListView(parent) {}

ListViewDropSort::~ListViewDropSort() = default;

void ListViewDropSort::SetItemDelegate(QAbstractItemDelegate* delegate)
{
    if (QAbstractItemDelegate* old = itemDelegate())
        if (old != delegate)
            old->deleteLater();
    setItemDelegate(delegate);
}

void ListViewDropSort::SetSelectionModel(QItemSelectionModel* model)
{
    if (QItemSelectionModel* old = selectionModel())
        if (old != model)
            old->deleteLater();
    setSelectionModel(model);
}

int ListViewDropSort::GetDropRow(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (index.isValid()) {
        const QRect rect = visualRect(index);
        const int centre = (rect.left() + rect.right()) / 2;
        return centre <= position.x() ? index.row() + 1 : index.row();
    }
    return model() ? model()->rowCount() : 0;
}

void ListViewDropSort::dragMoveEvent(QDragMoveEvent* event)
{
    QListView::dragMoveEvent(event);
    mDropPosition = event->pos();
    mDropRow = GetDropRow(mDropPosition);
    update();
}

void ListViewDropSort::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (state() != DraggingState || !model())
        return;
    QModelIndex index = indexAt(mDropPosition);
    if (!index.isValid())
        index = model()->index(model()->rowCount() - 1, modelColumn());
    const QRect rect = visualRect(index);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().text().color(), 2));
    const int x = index.isValid() && mDropRow <= index.row() ? rect.left() + 1 : rect.right() + 2;
    painter.drawLine(x, rect.top(), x, rect.bottom());
}

void ListViewDropSort::dropEvent(QDropEvent* event)
{
    // A drag from another list (another library shares the row format) or another program would make
    // the model reorder by foreign rows.
    if (event->source() != this || !model()) {
        event->ignore();
        return;
    }
    const int row = mDropRow;
    bool ok = false;
    const int id = model()->data(currentIndex(), kItemIdRole).toInt(&ok);
    if (!ok || !currentIndex().isValid()) {
        event->ignore();
        return;
    }
    if (!model()->dropMimeData(event->mimeData(), event->dropAction(), row, 0, QModelIndex())) {
        event->ignore();
        return;
    }
    for (int r = 0; r < model()->rowCount(); ++r) {
        const QModelIndex index = model()->index(r, 0, QModelIndex());
        bool found = false;
        if (model()->data(index, kItemIdRole).toInt(&found) == id && found) {
            setCurrentIndex(index);
            break;
        }
    }
    // Reported as a copy: a move would make the drag's source remove the (already moved) item.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

EditorPositionItemDelegate::EditorPositionItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

EditorPositionItemDelegate::~EditorPositionItemDelegate() = default;

void EditorPositionItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (!editor)
        return;
    int w = editor->width();
    int h = editor->height();
    int left = option.rect.left() + int((option.rect.width() - w) / 2.0);
    int top = option.rect.top() + option.decorationSize.height() + DpiManager::Scale(7);
    // A list cut to a row of thumbnails (the colour sets in a short dock) has no room under the icon:
    // the field stays inside what the list shows, over the icon if need be, so that it is seen.
    if (const QWidget* shown = editor->parentWidget()) {
        w = std::min(w, shown->width());
        h = std::min(h, shown->height());
        left = std::max(0, std::min(left, shown->width() - w));
        top = std::max(0, std::min(top, shown->height() - h));
    }
    editor->setGeometry(left, top, w, h);
}

LayerDropButton::LayerDropButton(QWidget* parent)
    : QPushButton(parent), mMimeType(QStringLiteral("application/vnd.layersmodelrowlist"))
{
    setAcceptDrops(true);
}

LayerDropButton::~LayerDropButton() = default;

std::vector<int> LayerDropButton::ReadRows(const QByteArray& payload)
{
    std::vector<int> rows;
    QDataStream stream(payload);
    while (!stream.atEnd()) {
        qint32 row = 0;
        stream >> row;
        // A short read would report row 0, which nobody dragged.
        if (stream.status() != QDataStream::Ok)
            break;
        rows.push_back(row);
    }
    return rows;
}

void LayerDropButton::dragEnterEvent(QDragEnterEvent* event)
{
    // Rows of another program's document mean nothing here.
    if (event->mimeData()->hasFormat(mMimeType) && event->source())
        event->acceptProposedAction();
    else
        event->ignore();
}

void LayerDropButton::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(mMimeType) || !event->source()) {
        event->ignore();
        return;
    }
    emit LayersDropped(ReadRows(event->mimeData()->data(mMimeType)));
    event->acceptProposedAction();
}
