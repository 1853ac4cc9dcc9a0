#include "qt/colors/colors_view.h"

#include "qt/colors/colors_model.h"
#include "qt/widgets/style_no_focus_rect.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>

ColorsView::ColorsView(QWidget* parent) : QListView(parent)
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
    noFocusStyle = new StyleNoFocusRect(style());
    setStyle(noFocusStyle);
}

ColorsView::~ColorsView()
{
    delete noFocusStyle;
}

void ColorsView::SetModel(ColorsModel* model)
{
    setModel(model);
    colorsModel = model;
}

bool ColorsView::HasSelection() const
{
    return !selectedIndexes().isEmpty();
}

int ColorsView::GetSelectedRow() const
{
    const QModelIndexList selected = selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

const QColor& ColorsView::GetColor(int row) const
{
    return colorsModel->GetColor(row);
}

int ColorsView::GetPixmapSize() const
{
    return colorsModel ? colorsModel->pixmapSize : 0;
}

void ColorsView::UpdateScrollBarPolicy()
{
    if (!model())
        return;
    const QModelIndex last = model()->index(model()->rowCount() - 1, 0);
    const QRect rect = last.isValid() ? rectForIndex(last) : QRect();
    const bool fits = !rect.isNull() && QRect(0, 0, width(), height()).contains(rect);
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    doItemsLayout();
}

void ColorsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressPosition = event->pos();
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            // pressed() comes before the swatch turns current, so that the owner takes the change for a
            // click and not for a colour chosen otherwise. The base handling would send pressed() again
            // and report one click twice; its selection work is all it is wanted for here.
            emit pressed(index);
            setCurrentIndex(index);
            const QSignalBlocker once(this);
            QAbstractItemView::mousePressEvent(event);
            return;
        }
    }
    QAbstractItemView::mousePressEvent(event);
}

void ColorsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int pressedRow = indexAt(pressPosition).row();
        const int releasedRow = indexAt(event->pos()).row();
        if (pressedRow == releasedRow && pressedRow != -1)
            emit SelectionChanged(pressedRow);
    }
    QListView::mouseReleaseEvent(event);
}

void ColorsView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if ((event->pos() - pressPosition).manhattanLength() >= QApplication::startDragDistance())
        StartColorDrag();
}

void ColorsView::StartColorDrag()
{
    const int row = GetSelectedRow();
    if (row == -1 || !colorsModel)
        return;
    auto* mime = new QMimeData;
    mime->setColorData(colorsModel->GetColor(row));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const QPixmap image(QStringLiteral(":/images/drag.png"));
    if (!image.isNull())
        drag->setPixmap(image);
    drag->exec(Qt::CopyAction);
}

void ColorsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() >= Qt::Key_Home && event->key() <= Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void ColorsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    if (adjustScrollBarOnResize && model())
        UpdateScrollBarPolicy();
}

bool ColorsView::AcceptsColorDrop(const QDropEvent* event) const
{
    // A colour from another program that does not decode is no colour: never stored as black.
    return !dropsDisabled && event->mimeData() && event->mimeData()->hasColor() && event->source() != this &&
           qvariant_cast<QColor>(event->mimeData()->colorData()).isValid();
}

void ColorsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (AcceptsColorDrop(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ColorsView::dropEvent(QDropEvent* event)
{
    if (!AcceptsColorDrop(event) || !colorsModel) {
        event->ignore();
        return;
    }
    const QColor color = qvariant_cast<QColor>(event->mimeData()->colorData());
    const int row = colorsModel->AddColor(color);
    setCurrentIndex(colorsModel->index(row, 0));
    event->acceptProposedAction();
}

void ColorsView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    emit CurrentIndexChanged(current);
}
