#pragma once

#include <QListView>
#include <QPoint>

class ColorsModel;
class StyleNoFocusRect;

// A wrapping grid of colour swatches over a ColorsModel: a swatch dragged out carries its colour, a colour
// dropped in is added to the model, a completed click reports its row.
class ColorsView : public QListView {
    Q_OBJECT
public:
    explicit ColorsView(QWidget* parent = nullptr);
    ~ColorsView() override;

    void Init() {}
    void SetModel(ColorsModel* model);
    ColorsModel* GetModel() const { return colorsModel; }
    bool HasSelection() const;
    int GetSelectedRow() const;
    const QColor& GetColor(int row) const;
    int GetPixmapSize() const;
    // Vertical scroll bar off when the last swatch fits, as needed otherwise.
    void UpdateScrollBarPolicy();

    bool adjustScrollBarOnResize = true;
    bool dropsDisabled = false;

signals:
    void SelectionChanged(int row);
    void CurrentIndexChanged(const QModelIndex& current);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool AcceptsColorDrop(const QDropEvent* event) const;
    void StartColorDrag();

    ColorsModel* colorsModel = nullptr;
    StyleNoFocusRect* noFocusStyle = nullptr;
    QPoint pressPosition;
};
