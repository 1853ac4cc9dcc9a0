#pragma once

#include "qt/colors/swatch_list_view.h"

class ColorsModel;

// A wrapping grid of colour swatches over a ColorsModel: a swatch dragged out carries its colour, a colour
// dropped in is added to the model, a completed click reports its row.
class ColorsView : public SwatchListView {
    Q_OBJECT
public:
    explicit ColorsView(QWidget* parent = nullptr);
    ~ColorsView() override;

    void Init() {}
    void SetModel(ColorsModel* model);
    ColorsModel* GetModel() const { return colorsModel; }
    bool HasSelection() const;
    const QColor& GetColor(int row) const;
    int GetPixmapSize() const;

    bool adjustScrollBarOnResize = true;
    bool dropsDisabled = false;

signals:
    void CurrentIndexChanged(const QModelIndex& current);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool AcceptsColorDrop(const QDropEvent* event) const;
    void StartColorDrag();

    ColorsModel* colorsModel = nullptr;
};
