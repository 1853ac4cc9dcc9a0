#pragma once

#include <QColor>
#include <QItemDelegate>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QWidget>

// A hidden widget whose properties the application style sheet sets ("ListViewItemProperties#<name>"):
// the look of the tiles a ListViewItemDelegateInterface draws. Lengths are style-sheet texts ("2px").
class ListViewItemProperties : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString margin MEMBER mMargin)
    Q_PROPERTY(QColor borderColor MEMBER mBorderColor)
    Q_PROPERTY(QColor borderColorSelected MEMBER mBorderColorSelected)
    Q_PROPERTY(QColor backgroundColor MEMBER mBackgroundColor)
    Q_PROPERTY(QColor backgroundColorHover MEMBER mBackgroundColorHover)
    Q_PROPERTY(QString borderWidth MEMBER mBorderWidth)
    Q_PROPERTY(QString borderXRadius MEMBER mBorderXRadius)
    Q_PROPERTY(QString borderYRadius MEMBER mBorderYRadius)
    Q_PROPERTY(QString backgroundMargin MEMBER mBackgroundMargin)
public:
    ListViewItemProperties();
    ~ListViewItemProperties() override;
    // "3px" or "3" gives 3; anything else 0.
    int PixelValue(const QString& length) const;

    QString mMargin = QStringLiteral("1px");
    QColor mBorderColor = QColor(QStringLiteral("#101010"));
    QColor mBorderColorSelected = QColor(QStringLiteral("#338acd"));
    QColor mBackgroundColor = QColor(QStringLiteral("#404040"));
    QColor mBackgroundColorHover = QColor(QStringLiteral("#606060"));
    QString mBorderWidth = QStringLiteral("1px");
    QString mBorderXRadius = QStringLiteral("2px");
    QString mBorderYRadius = QStringLiteral("2px");
    QString mBackgroundMargin = QStringLiteral("1px");
    bool mTightMargin = true;
};

// Moves rectangle edges that lie within 0.01 of a half pixel off it, so content lines stay crisp.
QRectF nudge_half_pixel_edges(QRectF rect);

// Draws each item as a rounded tile (frame for selection, fill for hover) and leaves the content to a
// subclass.
class ListViewItemDelegateInterface : public QItemDelegate {
    Q_OBJECT
public:
    ListViewItemDelegateInterface(QObject* parent, const QString& propertiesName);
    ~ListViewItemDelegateInterface() override;
    void SetPropertiesName(const QString& name);
    ListViewItemProperties& Properties() { return mProperties; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    virtual void PaintContent(const QRectF& rect, QPainter* painter, const QModelIndex& index) const = 0;
    virtual QSize ContentSize() const = 0;
    // Where paint puts the frame and the content for an item rectangle (for subclasses and tests).
    QRectF FrameRect(const QRect& itemRect) const;
    QRectF ContentRect(const QRect& itemRect) const;

protected:
    ListViewItemProperties mProperties;
};

// Draws a cell whose display data is a picture: the standard cell, then the pixmap centred (grey when
// disabled). Every cell is 32 x 32.
class ItemViewDelegatePixmap : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ItemViewDelegatePixmap(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The pixmap's top-left corner in the cell.
    static QPoint PixmapPosition(const QRect& cell, const QSize& pixmap);
};
