/*
 * Turns mouse and drag events on a swatch grid into signals and changes of the tied model. A left
 * press on a swatch sends pressed() and makes it current, moving on with the button held starts a
 * colour drag, and the release is handed to ReportClick. Dropped colours pass one acceptance test
 * on entering and again on dropping, then go into the model, and the resulting row becomes
 * current.
 */
#include "qt/colors/colors_view.h"

#include "qt/colors/colors_model.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>

ColorsView::ColorsView(QWidget* parent) : SwatchListView(parent) {}

ColorsView::~ColorsView() = default;

void ColorsView::SetModel(ColorsModel* model)
{
    // Both pointers must name the same model; plain setModel would leave colorsModel on the old
    // one.
    setModel(model);
    colorsModel = model;
}

bool ColorsView::HasSelection() const
{
    return !selectedIndexes().isEmpty();
}

// Needs a model and an existing row; neither is checked here. The reference points into the
// model's list and must not be kept once its rows change.
const QColor& ColorsView::GetColor(int row) const
{
    return colorsModel->GetColor(row);
}

int ColorsView::GetPixmapSize() const
{
    return colorsModel ? colorsModel->pixmapSize : 0;
}

void ColorsView::mousePressEvent(QMouseEvent* event)
{
    RememberPress(event);
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            // pressed() comes before the swatch turns current, so that the owner takes the change for a
            // click and not for a colour chosen otherwise. The base handling would send pressed() again
            // and report one click twice; its selection work is all it is wanted for here.
            emit pressed(index);
            setCurrentIndex(index);
            // Blocks every signal of this view until the return. setCurrentIndex has to stay above
            // it, or CurrentIndexChanged would be lost.
            const QSignalBlocker once(this);
            QAbstractItemView::mousePressEvent(event);
            return;
        }
    }
    QAbstractItemView::mousePressEvent(event);
}

void ColorsView::mouseReleaseEvent(QMouseEvent* event)
{
    ReportClick(event);
    QListView::mouseReleaseEvent(event);
}

void ColorsView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if ((event->pos() - GetPressPosition()).manhattanLength() >= QApplication::startDragDistance())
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
    // The drag takes ownership of the mime data, and Qt deletes the drag itself afterwards, so
    // nothing is freed here.
    drag->setMimeData(mime);
    const QPixmap image(QStringLiteral(":/images/drag.png"));
    if (!image.isNull())
        drag->setPixmap(image);
    drag->exec(Qt::CopyAction);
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
    // A colour already in the list adds no second row; the row returned is then made current.
    const int row = colorsModel->AddColor(color);
    setCurrentIndex(colorsModel->index(row, 0));
    event->acceptProposedAction();
}

void ColorsView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    // Sent after the base handling, so receivers find the view already updated.
    emit CurrentIndexChanged(current);
}
