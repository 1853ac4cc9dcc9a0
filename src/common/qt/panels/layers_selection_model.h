#pragma once

#include <QItemSelectionModel>

// The layers view's selection: every requested range becomes whole layer rows from the thumbnail
// column to the last one (the eye column is never selected), a request with nothing to select is
// ignored, and while frozen (the painter repaints strokes) every request is dropped.
class LayersSelectionModel : public QItemSelectionModel {
    Q_OBJECT

public:
    explicit LayersSelectionModel(QAbstractItemModel* model);
    ~LayersSelectionModel() override;

    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    using QItemSelectionModel::select;

    bool mSelectionBlocked = false;

private:
    QAbstractItemModel* mLayersModel;
};
