/*
 * Sets up a wrapping icon list with single selection and supplies what its subclasses share: click
 * detection, the scroll bar policy and the minimum height. A subclass calls RememberPress and
 * ReportClick from its mouse handlers, in that order.
 */
#include "qt/colors/swatch_list_view.h"

#include "qt/widgets/style_no_focus_rect.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

SwatchListView::SwatchListView(QWidget* parent) : QListView(parent)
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
    // The least height is one row of icons.
    connect(this, &QAbstractItemView::iconSizeChanged, this, [this]() { updateGeometry(); });
}

SwatchListView::~SwatchListView()
{
    // setStyle leaves ownership with the caller, so the view deletes the style itself.
    delete mStyle;
}

QSize SwatchListView::minimumSizeHint() const
{
    return QSize(QListView::minimumSizeHint().width(), std::max(0, iconSize().height()) + 2 * frameWidth());
}

int SwatchListView::GetSelectedRow() const
{
    const QModelIndexList selected = selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void SwatchListView::UpdateScrollBarPolicy()
{
    if (!model())
        return;
    // Items flow in rows, so if the last one lies inside the widget, the others do too. An empty
    // model has no last item and gets ScrollBarAsNeeded.
    const QModelIndex last = model()->index(model()->rowCount() - 1, 0);
    const QRect rect = last.isValid() ? rectForIndex(last) : QRect();
    const bool fits = !rect.isNull() && QRect(0, 0, width(), height()).contains(rect);
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    doItemsLayout();
}

void SwatchListView::keyPressEvent(QKeyEvent* event)
{
    // The range covers Home, End, the four arrows and both page keys. Ignoring them leaves the
    // selection alone and passes the event to the parent widget.
    if (event->key() >= Qt::Key_Home && event->key() <= Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void SwatchListView::RememberPress(const QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mPressPosition = event->pos();
}

void SwatchListView::ReportClick(const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Press and release must hit the same row, so a drag to another item reports nothing. Empty
    // space gives -1 for both and is excluded. Clicking the row already selected is reported
    // again.
    const int pressed = indexAt(mPressPosition).row();
    if (pressed >= 0 && pressed == indexAt(event->pos()).row())
        emit SelectionChanged(pressed);
}
