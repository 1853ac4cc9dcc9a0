#pragma once

#include "qt/widgets/item_delegates.h"

#include <QAbstractItemView>

// The canvas colours of the paper dialog as plain swatches in the library tile. The parent is the view
// it paints for; a swatch's colour is the row's Qt::DecorationRole colour (or Qt::BackgroundRole).
class PaperColorItemDelegate : public ListViewItemDelegateInterface {
    Q_OBJECT
public:
    PaperColorItemDelegate(QAbstractItemView* parent, const QString& name);
    ~PaperColorItemDelegate() override;
    void PaintContent(const QRectF& rect, QPainter* painter, const QModelIndex& index) const override;
    QSize ContentSize() const override;
};

// Brush presets shown as their icons inside the library tile; the parent is the list it paints for.
class BrushPresetsItemDelegate : public ListViewItemDelegateInterface {
    Q_OBJECT
public:
    BrushPresetsItemDelegate(QAbstractItemView* parent, const QString& name);
    ~BrushPresetsItemDelegate() override;
    void PaintContent(const QRectF& rect, QPainter* painter, const QModelIndex& index) const override;
    QSize ContentSize() const override;
};
