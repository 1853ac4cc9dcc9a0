/*
 * Provides a selection model that refuses to end up with nothing selected by a deselect or toggle,
 * and list widgets that hold on to their single selected row. A resize makes the list decide anew
 * whether it needs a vertical scroll bar. The one-column list gives its rows a common cell size
 * and fixes its own width to match.
 */
#include "qt/widgets/list_widgets.h"

#include "qt/widgets/dpi_manager.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>

PaperSelectionModel::PaperSelectionModel(QAbstractItemModel* model) : QItemSelectionModel(model) {}

PaperSelectionModel::~PaperSelectionModel() = default;

void PaperSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // An empty selection is ignored whatever the command, so a bare Clear sent through here leaves
    // the selected rows as they are.
    if (command == QItemSelectionModel::NoUpdate || selection.isEmpty())
        return;
    // A Deselect or Toggle that would leave no row selected while the model has rows is refused too.
    if ((command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) && model() &&
        model()->rowCount() > 0) {
        // The outcome is tried on a copy, starting from nothing when Clear is also set. If only
        // row 2 is selected, toggling row 2 leaves the copy empty and the request is dropped.
        QItemSelection after = (command & QItemSelectionModel::Clear) ? QItemSelection() : this->selection();
        if (command & QItemSelectionModel::Deselect)
            after.merge(selection, QItemSelectionModel::Deselect);
        else
            after.merge(selection, QItemSelectionModel::Toggle);
        if (after.isEmpty())
            return;
    }
    QItemSelectionModel::select(selection, command);
}

void PaperSelectionModel::setCurrentIndex(const QModelIndex& index,
                                          QItemSelectionModel::SelectionFlags command)
{
    QModelIndex target = index;
    if (QAbstractItemModel* m = const_cast<QAbstractItemModel*>(model())) {
        const int n = m->rowCount();
        if (n == 0) {
            target = QModelIndex();
        } else {
            // With 3 rows, row 7 becomes row 2, and an invalid index, whose row is -1, becomes row
            // 0.
            const int row = std::max(std::min(index.row(), n - 1), 0);
            target = m->index(row, 0);
        }
    }
    QItemSelectionModel::setCurrentIndex(target, command);
}

ListWidget::ListWidget(QWidget* parent) : QListWidget(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMovement(QListView::Static);
    connect(this, &QListWidget::itemSelectionChanged, this, &ListWidget::OnItemSelectionChanged);
}

ListWidget::~ListWidget() = default;

void ListWidget::OnItemSelectionChanged()
{
    update();
}

void ListWidget::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (selectionMode() != QAbstractItemView::SingleSelection)
        return;
    // Acts only when a row was deselected and none took its place, as with a Ctrl-click on the
    // selected row. Making it current selects it again; that nested change reports a selected row
    // and so ends here.
    if (!selected.isEmpty() || deselected.isEmpty())
        return;
    const QModelIndexList indexes = deselected.indexes();
    if (!indexes.isEmpty())
        setCurrentItem(item(indexes.first().row()));
}

void ListWidget::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    UpdateScrollBars();
}

void ListWidget::UpdateScrollBars()
{
    // The whole widget size is used, not the viewport, so the answer does not depend on whether
    // the bar is showing now. Item rectangles are in content coordinates, unaffected by scrolling.
    const QRect area(QPoint(0, 0), size());
    bool fits = true;
    if (count() > 0) {
        const QRect first = rectForIndex(model()->index(0, 0));
        const QRect last = rectForIndex(model()->index(count() - 1, 0));
        fits = area.contains(first) && area.contains(last);
    }
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    doItemsLayout();
}

ListWidgetOneColumn::ListWidgetOneColumn(QWidget* parent) : ListWidget(parent) {}

ListWidgetOneColumn::~ListWidgetOneColumn() = default;

void ListWidgetOneColumn::FitWidthToCells(int cellWidth)
{
    // Room for the vertical scroll bar too, whatever its policy now (`UpdateScrollBars` turns it on once
    // the list is shorter than its rows, as at a large interface scale): it covered the right end of the
    // widest label ("Safe boundar").
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int frame = width() - contentsRect().width();
    setMinimumWidth(cellWidth + frame + bar);
    setMaximumWidth(cellWidth + frame + bar);
}

void ListWidgetOneColumn::FitToContents(int baseDpi)
{
    if (baseDpi == 0)
        baseDpi = 96;
    // Grows to the largest width and the largest height separately: 80x20 and 60x30 give 80x30.
    // The result is written back as every row's hint, so a second call would scale it again.
    QSize cell(-1, -1);
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        const QVariant hint = it->data(Qt::SizeHintRole);
        QSize s;
        if (hint.canConvert<QSize>() && hint.toSize().width() >= 0 && hint.toSize().height() >= 0 &&
            hint.isValid()) {
            s = hint.toSize();
            if (s.width() > 0)
                s.setWidth(DpiManager::ScaleFrom(s.width(), baseDpi));
            if (s.height() > 0)
                s.setHeight(DpiManager::ScaleFrom(s.height(), baseDpi));
        } else {
            // A row without a usable hint is measured as laid out, already in screen pixels, so it
            // is not scaled.
            s = visualRect(model()->index(i, 0)).size();
        }
        cell = cell.expandedTo(s);
    }
    for (int i = 0; i < count(); ++i)
        item(i)->setData(Qt::SizeHintRole, cell);
    setGridSize(cell);
    FitWidthToCells(cell.width());
}
