#pragma once

#include <QItemDelegate>
#include <QSize>

// Draws one swatch of a colours view in a one-pixel frame that marks selection and hover, with the colour's
// name beside it unless icons only; sizes the cells and places the name editor.
class PaletteColorItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit PaletteColorItemDelegate(QObject* parent = nullptr) : QItemDelegate(parent) {}

    void SetIconsOnly(bool on) { iconsOnly = on ? 1 : 0; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    static int swatch_text_gap();

    int iconsOnly = 1;
    QSize swatchSize{-1, -1};
    int textWidth = 0;
};
