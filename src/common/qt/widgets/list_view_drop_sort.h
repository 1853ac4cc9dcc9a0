#pragma once

#include <QListView>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <vector>

#include <QMetaType>

Q_DECLARE_METATYPE(std::vector<int>)

// The library models answer this role with an item's integer id.
constexpr int kItemIdRole = Qt::UserRole + 10;

// The list view of the asset libraries: items are reordered by dragging them inside the list; the view
// draws its own insertion marker, hands the drop to the model with the insertion row and makes the
// dragged item current again. Only drags from this view are taken, and the drop is reported to the drag
// as a copy, so that the toolkit never removes the moved item from the model afterwards.
class ListViewDropSort : public QListView {
    Q_OBJECT
public:
    explicit ListViewDropSort(QWidget* parent = nullptr);
    ~ListViewDropSort() override;

    // Install and dispose of (later) the object replaced.
    void SetItemDelegate(QAbstractItemDelegate* delegate);
    void SetSelectionModel(QItemSelectionModel* model);
    // The insertion row for a position in viewport coordinates: after an item when the position is at or
    // right of its centre, before it otherwise; the row count where no item lies.
    int GetDropRow(const QPoint& position) const;
    int GetCurrentDropRow() const { return mDropRow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPoint mDropPosition;
    int mDropRow = -1;
};

// Places an item's rename editor centred under its icon, inside what the list shows, and as wide as the name
// (also as it is typed) where the style lets it grow.
class EditorPositionItemDelegate : public QStyledItemDelegate {
public:
    explicit EditorPositionItemDelegate(QObject* parent = nullptr);
    ~EditorPositionItemDelegate() override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

// A push button onto which layer rows dragged from this program's layer list are dropped.
class LayerDropButton : public QPushButton {
    Q_OBJECT
public:
    explicit LayerDropButton(QWidget* parent = nullptr);
    ~LayerDropButton() override;

    // The rows of a drag payload (big-endian 32-bit integers); a trailing partial integer is dropped.
    static std::vector<int> ReadRows(const QByteArray& payload);

signals:
    void LayersDropped(std::vector<int> rows);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString mMimeType;
};
