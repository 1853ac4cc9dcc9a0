// The layers view's selection model over a plain five-column model: whole rows from the thumbnail
// column on, empty requests ignored, nothing taken while frozen.
#include "qt/panels/layers_selection_model.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <set>

namespace {

std::set<std::pair<int, int>> selected_cells(const QItemSelectionModel& selection)
{
    std::set<std::pair<int, int>> cells;
    for (const QModelIndex& index : selection.selectedIndexes())
        cells.insert({index.row(), index.column()});
    return cells;
}

} // namespace

TEST(LayersSelectionModel, SelectsWholeRowsButTheEyeIgnoresEmptyRequestsAndHoldsWhileFrozen)
{
    QStandardItemModel model(4, 5);
    LayersSelectionModel selection(&model);
    const std::set<std::pair<int, int>> row1 = {{1, 1}, {1, 2}, {1, 3}, {1, 4}};

    // A click on any cell, the eye's too, selects the row from the thumbnail to the opacity.
    for (int column : {0, 2, 4}) {
        SCOPED_TRACE(column);
        selection.select(model.index(1, column), QItemSelectionModel::ClearAndSelect);
        EXPECT_EQ(selected_cells(selection), row1);
    }
    // A range of rows becomes the same columns of each.
    selection.select(QItemSelection(model.index(2, 0), model.index(3, 0)), QItemSelectionModel::Select);
    EXPECT_EQ(selected_cells(selection).size(), 12u);

    selection.select(model.index(1, 2), QItemSelectionModel::ClearAndSelect);
    // Nothing to select, no flags: the selection stays.
    selection.select(QItemSelection(), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selected_cells(selection), row1);
    selection.select(QModelIndex(), QItemSelectionModel::Clear);
    EXPECT_EQ(selected_cells(selection), row1);
    selection.select(model.index(3, 2), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(selected_cells(selection), row1);

    // Frozen: the selection holds, and the requests made meanwhile are kept and applied in their order
    // when the freeze ends.
    selection.SetSelectionBlocked(true);
    selection.select(model.index(2, 2), QItemSelectionModel::ClearAndSelect);
    selection.select(model.index(3, 2), QItemSelectionModel::Select);
    selection.select(QItemSelection(), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selected_cells(selection), row1);
    selection.SetSelectionBlocked(false);
    EXPECT_EQ(
        selected_cells(selection),
        (std::set<std::pair<int, int>>{{2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}));
    // A kept request follows its row when rows go meanwhile, and is applied once.
    selection.SetSelectionBlocked(true);
    selection.select(model.index(3, 2), QItemSelectionModel::ClearAndSelect);
    model.removeRow(1);
    selection.SetSelectionBlocked(false);
    EXPECT_EQ(selected_cells(selection), (std::set<std::pair<int, int>>{{2, 1}, {2, 2}, {2, 3}, {2, 4}}));
    selection.select(model.index(0, 2), QItemSelectionModel::ClearAndSelect);
    selection.SetSelectionBlocked(true);
    selection.SetSelectionBlocked(false);
    EXPECT_EQ(selected_cells(selection), (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {0, 4}}));
}
