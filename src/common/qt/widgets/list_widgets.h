#pragma once

#include <QItemSelectionModel>
#include <QListWidget>

// The selection model of the library lists: it never lets the selection become empty while the model
// has rows, and always moves the current index onto an existing row.
class PaperSelectionModel : public QItemSelectionModel {
public:
    explicit PaperSelectionModel(QAbstractItemModel* model);
    ~PaperSelectionModel() override;
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    using QItemSelectionModel::select;
};

class ColorSetSelectionModel : public PaperSelectionModel {
public:
    using PaperSelectionModel::PaperSelectionModel;
};

class BrushPresetAquarelleSelectionModel : public PaperSelectionModel {
public:
    using PaperSelectionModel::PaperSelectionModel;
};

// A list widget with a vertical scroll bar only when its items do not fit, never a horizontal one, whose
// single selection the user cannot remove.
class ListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ListWidget(QWidget* parent = nullptr);
    ~ListWidget() override;
    void UpdateScrollBars();

public slots:
    void OnItemSelectionChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
};

// All items of one size, the largest, and exactly one column wide.
class ListWidgetOneColumn : public ListWidget {
    Q_OBJECT
public:
    explicit ListWidgetOneColumn(QWidget* parent = nullptr);
    ~ListWidgetOneColumn() override;
    // Scales the item size hints from the base DPI (0: 96) to the current one and fits the width.
    void FitToContents(int baseDpi);

private:
    // As wide as one cell, its frame and room for the vertical scroll bar.
    void FitWidthToCells(int cellWidth);
};
