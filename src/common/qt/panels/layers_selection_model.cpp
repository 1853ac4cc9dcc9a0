/*
 * Widens requested ranges to whole rows before the base class sees them, and queues requests while
 * blocked. Unblocking replays the queue through the same select, so widening happens at replay.
 */
#include "qt/panels/layers_selection_model.h"

LayersSelectionModel::LayersSelectionModel(QAbstractItemModel* model)
    : QItemSelectionModel(model), mLayersModel(model)
{
}

LayersSelectionModel::~LayersSelectionModel() = default;

void LayersSelectionModel::select(const QItemSelection& selection,
                                  QItemSelectionModel::SelectionFlags command)
{
    if (command == QItemSelectionModel::NoUpdate || selection.isEmpty())
        return;
    if (mSelectionBlocked) {
        mKept.emplace_back(selection, command);
        return;
    }
    QItemSelection rows;
    const int last = mLayersModel->columnCount() - 1;
    // With five columns, a click on row 2, column 3 selects row 2, columns 1 to 4.
    for (const QItemSelectionRange& range : selection)
        if (range.isValid())
            rows.select(mLayersModel->index(range.top(), 1), mLayersModel->index(range.bottom(), last));
    if (!rows.isEmpty())
        QItemSelectionModel::select(rows, command);
}

void LayersSelectionModel::SetSelectionBlocked(bool blocked)
{
    mSelectionBlocked = blocked;
    if (blocked)
        return;
    std::vector<std::pair<QItemSelection, QItemSelectionModel::SelectionFlags>> kept;
    // Taken out first: a handler that blocks again during the replay appends to mKept, not to the
    // list being walked.
    kept.swap(mKept);
    // A row removed meanwhile leaves its range invalid: that part of the request is gone with it.
    for (const auto& request : kept)
        select(request.first, request.second);
}
