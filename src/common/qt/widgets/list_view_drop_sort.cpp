#include "qt/widgets/list_view_drop_sort.h"

#include "qt/widgets/dpi_manager.h"

#include <QDataStream>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyle>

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

namespace {

// A name field is as wide as its whole name where the style leaves it free to grow (and the list has the
// room): narrower, it shows a part of the name only.
int name_field_width(const QLineEdit* field, int width)
{
    const QFontMetrics metrics = field->fontMetrics();
    const int frame = 2 * (field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) + 2);
    const int needed = metrics.horizontalAdvance(field->text()) +
                       metrics.horizontalAdvance(QStringLiteral("MM")) + frame + field->textMargins().left() +
                       field->textMargins().right();
    return std::min(std::max(width, needed), field->maximumWidth());
}

// The field's place, centred on the span [left, left + span): inside what the list shows.
QRect name_field_place(const QWidget* editor, int left, int span, int top, int w, int h)
{
    left += int((span - w) / 2.0);
    // A list cut to a row of thumbnails (the colour sets in a short dock) has no room under the icon:
    // the field stays inside what the list shows, over the icon if need be, so that it is seen.
    if (const QWidget* shown = editor->parentWidget()) {
        w = std::min(w, shown->width());
        h = std::min(h, shown->height());
        left = std::max(0, std::min(left, shown->width() - w));
        top = std::max(0, std::min(top, shown->height() - h));
    }
    return QRect(left, top, w, h);
}

} // namespace

EditorPositionItemDelegate::EditorPositionItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

EditorPositionItemDelegate::~EditorPositionItemDelegate() = default;

QWidget* EditorPositionItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        // A longer name typed widens the field about its middle.
        connect(field, &QLineEdit::textEdited, field, [field]() {
            const QRect was = field->geometry();
            const int w = name_field_width(field, was.width());
            if (w > was.width())
                field->setGeometry(
                    name_field_place(field, was.left(), was.width(), was.top(), w, was.height()));
        });
    }
    return editor;
}

void EditorPositionItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (!editor)
        return;
    int w = editor->width();
    if (const auto* field = qobject_cast<const QLineEdit*>(editor))
        w = name_field_width(field, w);
    const int top = option.rect.top() + option.decorationSize.height() + DpiManager::Scale(7);
    editor->setGeometry(
        name_field_place(editor, option.rect.left(), option.rect.width(), top, w, editor->height()));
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
