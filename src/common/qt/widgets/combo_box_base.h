#pragma once

#include <QColor>
#include <QComboBox>
#include <QItemDelegate>
#include <QSize>

// Draws separator rows of a combo box popup as a thin line with insets; other rows are 20 pixels high at
// 96 dpi, scaled.
class ComboBoxDelegate : public QItemDelegate {
public:
    explicit ComboBoxDelegate(QObject* parent = nullptr);
    ~ComboBoxDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static bool IsSeparator(const QModelIndex& index);

    QColor mSeparatorColor = Qt::black;
    QSize mHorizontalPadding = QSize(0, 0);
    QSize mVerticalPadding = QSize(1, 1);
    int mLineWidth = 1;
};

// The forms' combo box: styled separators, DPI-scaled popup rows, and Space left to the parent.
class ComboBoxBase : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QColor separatorColor READ separatorColor WRITE setSeparatorColor)
    Q_PROPERTY(
        QSize separatorHorizontalPadding READ separatorHorizontalPadding WRITE setSeparatorHorizontalPadding)
    Q_PROPERTY(QSize separatorVerticalPadding READ separatorVerticalPadding WRITE setSeparatorVerticalPadding)
    Q_PROPERTY(QSize separatorWidth READ separatorWidth WRITE setSeparatorWidth)
public:
    explicit ComboBoxBase(QWidget* parent = nullptr);
    ~ComboBoxBase() override;

    QColor separatorColor() const;
    void setSeparatorColor(const QColor& colour);
    QSize separatorHorizontalPadding() const;
    void setSeparatorHorizontalPadding(const QSize& padding);
    QSize separatorVerticalPadding() const;
    void setSeparatorVerticalPadding(const QSize& padding);
    QSize separatorWidth() const;
    void setSeparatorWidth(const QSize& width);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    ComboBoxDelegate* Delegate() const;
};
