#pragma once

#include "qt/colors/swatch_list_view.h"

#include <QItemDelegate>
#include <QPixmap>

class GradientsModel;

// The gradient library as a wrapping field of preview icons; reports a completed click as a row.
class GradientsView : public SwatchListView {
    Q_OBJECT
public:
    explicit GradientsView(QWidget* parent = nullptr);
    ~GradientsView() override;

    // The model renders its previews at the view's icon size.
    void SetModel(GradientsModel* model);
    QPixmap GetPixmap(const QModelIndex& index) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    GradientsModel* mModel = nullptr;
};

// Draws a gradient's preview in a thin frame that shows selection and hover; every item has the view's
// icon size.
class PaletteGradientItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit PaletteGradientItemDelegate(QObject* parent = nullptr) : QItemDelegate(parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
