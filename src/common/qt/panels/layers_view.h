#pragma once

#include <QPointer>
#include <QTableView>

#include <memory>
#include <vector>

class LayersModel;
class PainterQtInterface;
class StyleNoFocusRect;

// The list of layers in the layers panel: one row per layer (row 0 is the top of the stack), columns
// eye, thumbnail, name, padlock and opacity. Beside the table view's own behaviour it toggles
// visibility and locks by click and swipe, solos a layer by Alt-click on its eye, keeps its selection
// and the painter's current layer in step, moves the selected layers by keys and reorders them by drag
// and drop, drawing its own drop line.
class LayersView : public QTableView {
    Q_OBJECT

public:
    explicit LayersView(QWidget* parent = nullptr);
    ~LayersView() override;

    void SetModel(LayersModel* model);
    void SetPainter(PainterQtInterface* painter);
    // Sizes the columns, hides the headers and couples the view to the layer manager.
    void PainterInitializationFinished();

    // Makes the first row's layer current unless the current layer is among the rows, then selects them.
    void selectRows(std::vector<int> rows);
    void selectRow(int row, bool keepSelection);

    // The rows with a selected cell, each once, ascending.
    std::vector<int> GetSelectedRows() const;
    bool IsRowSelected(int row) const;
    // The drag image of the cells (painted as selected); rect receives the area it covers, clipped to the
    // viewport. A null pixmap when none of the cells can be seen.
    QPixmap RenderDragPixmap(const QModelIndexList& indexes, QRect* rect, float opacity) const;
    QList<QPair<QRect, QModelIndex>> DraggablePaintPairs(const QModelIndexList& indexes, QRect* rect) const;
    QStyleOptionViewItem DragViewOptions() const;
    // The row before which a drop at the viewport's y would put the dragged rows; -1 for none.
    int DropRowForPos(int y) const;
    int GetDropRow() const { return mDropRow; }
    // A hook after a layer was converted to a bitmap layer; nothing to do in the view.
    void OnLayerConverted() {}

signals:
    void SelectionChanged();

public slots:
    void SelectCurrentLayer(bool keepSelection = false);
    void SelectLayerByPos(int pos, bool keepSelection = false);
    void SelectPreviousLayer();
    void SelectNextLayer();
    void MoveUpSelectedLayers();
    void MoveDownSelectedLayers();
    void UpdateScrollBars();
    void OnDpiChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void PressEye(QMouseEvent* event, const QModelIndex& index);
    void PressLock(QMouseEvent* event, const QModelIndex& index);
    // The solo and its end: the layers of shownIds show, every other one is hidden.
    void ShowOnly(const std::vector<int>& shownIds);
    void SetCurrentLayerAtRow(int row);

    int mDragStartRow = -1;
    LayersModel* mpModel = nullptr;
    int mDropRow = -1;
    bool mLockAlphaMode = false;
    QPoint mPressPos;
    PainterQtInterface* mpPainter = nullptr;
    StyleNoFocusRect* mpStyle = nullptr;
    std::vector<bool> mVisibilitySnapshot;
    std::vector<bool> mLockSnapshot;
    bool mSoloActive = false;
    int mSoloLayerId = -1;
    std::vector<int> mSavedVisibleIds;
    bool mCoupled = false;
};
