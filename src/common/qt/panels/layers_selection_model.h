#pragma once

#include <QItemSelectionModel>

#include <utility>
#include <vector>

// The layers view's selection: every requested range becomes whole layer rows from the thumbnail
// column to the last one (the eye column is never selected), and a request with nothing to select is
// ignored. While frozen (the painter repaints strokes) the selection holds: the requests made meanwhile
// are kept and applied in their order when the freeze ends.
class LayersSelectionModel : public QItemSelectionModel {
    Q_OBJECT

public:
    explicit LayersSelectionModel(QAbstractItemModel* model);
    ~LayersSelectionModel() override;

    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    using QItemSelectionModel::select;

    void SetSelectionBlocked(bool blocked);

private:
    QAbstractItemModel* mLayersModel;
    bool mSelectionBlocked = false;
    // The ranges hold persistent indexes: a kept click follows its row when rows move meanwhile.
    std::vector<std::pair<QItemSelection, QItemSelectionModel::SelectionFlags>> mKept;
};
