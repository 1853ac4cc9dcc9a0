#include "qt/panels/layers_selection_model.h"

LayersSelectionModel::LayersSelectionModel(QAbstractItemModel* model)
    : QItemSelectionModel(model), mLayersModel(model)
{
}

LayersSelectionModel::~LayersSelectionModel() = default;

void LayersSelectionModel::select(const QItemSelection& selection,
                                  QItemSelectionModel::SelectionFlags command)
{
    if (mSelectionBlocked || command == QItemSelectionModel::NoUpdate || selection.isEmpty())
        return;
    QItemSelection rows;
    const int last = mLayersModel->columnCount() - 1;
    for (const QItemSelectionRange& range : selection)
        rows.select(mLayersModel->index(range.top(), 1), mLayersModel->index(range.bottom(), last));
    QItemSelectionModel::select(rows, command);
}
