/*
 * Exercises drag and drop and in-place editing for an icon list, and a button that takes dropped
 * layer rows. Drop positions are derived from the cells of a laid-out view, while hand-made drop
 * events stand for drags that began outside the program. The delegate tests call
 * updateEditorGeometry directly and compare exact rectangles, so DPI scaling and rounding show to
 * the pixel.
 */
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_view_drop_sort.h"

#include "reorder_test_model.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>

namespace {

void configure(ListViewDropSort& view)
{
    view.setViewMode(QListView::IconMode);
    view.setFlow(QListView::LeftToRight);
    view.setWrapping(true);
    // Five cells of 80 pixels take 400 of the 500 set below, so a five-item model fits in one row
    // and the lower right corner stays empty for the drop test.
    view.setGridSize(QSize(80, 60));
    view.setIconSize(QSize(32, 32));
    view.setMovement(QListView::Snap);
    view.setDragDropMode(QAbstractItemView::InternalMove);
    view.setDefaultDropAction(Qt::MoveAction);
    view.setDropIndicatorShown(false);
    view.resize(500, 200);
}

} // namespace

TEST(ListViewDropSort, InsertionRowByHorizontalHalf)
{
    ListViewDropSort view;
    ReorderTestModel model(5);
    view.setModel(&model);
    configure(view);
    view.show();
    // Lets the shown view handle its pending resize and layout events before cell rectangles are
    // read.
    QCoreApplication::processEvents();
    const QRect second = view.visualRect(model.index(1, 0));
    const int centre = (second.left() + second.right()) / 2;
    // The centre pixel belongs to the right half and inserts after item 1, at row 2; one pixel
    // further left inserts before it, at row 1.
    EXPECT_EQ(view.GetDropRow(QPoint(centre, second.center().y())), 2);
    EXPECT_EQ(view.GetDropRow(QPoint(centre - 1, second.center().y())), 1);
    EXPECT_EQ(view.GetDropRow(QPoint(495, 190)), 5); // nothing there: the end
}

TEST(ListViewDropSort, DropsFromElsewhereAreIgnored)
{
    ListViewDropSort view;
    ReorderTestModel model(5);
    view.setModel(&model);
    configure(view);
    view.show();
    view.setCurrentIndex(model.index(0, 0));
    // The payload is one the model made itself, so the refusal below cannot be blamed on
    // unreadable data.
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0)}));
    // A synthetic drop has no source in this program's drag: it is treated as foreign.
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(model.mDrops, 0);
    EXPECT_EQ(model.mIds, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ListViewDropSort, DelegatesAndSelectionModelsAreDisposedOf)
{
    ListViewDropSort view;
    ReorderTestModel model(3);
    view.setModel(&model);
    // A QPointer turns null when its object is destroyed, so the old objects can be checked after
    // deletion without touching freed memory.
    QPointer<QAbstractItemDelegate> oldDelegate = view.itemDelegate();
    QPointer<QItemSelectionModel> oldSelection = view.selectionModel();
    view.SetItemDelegate(new EditorPositionItemDelegate(&view));
    view.SetSelectionModel(new QItemSelectionModel(&model, &view));
    // Objects released with deleteLater go when deferred deletions are delivered. No event loop
    // runs here, so they are delivered by hand before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldDelegate.isNull());
    EXPECT_TRUE(oldSelection.isNull());
    EXPECT_NE(dynamic_cast<EditorPositionItemDelegate*>(view.itemDelegate()), nullptr);
}

TEST(EditorPositionItemDelegate, EditorCentredBelowTheIcon)
{
    for (float multiplier : {1.0f, 2.0f}) {
        DpiScope dpi(multiplier);
        EditorPositionItemDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(100, 50, 80, 70);
        option.decorationSize = QSize(32, 32);
        // The offset is half the spare width, rounded towards zero: (80 - 61) / 2 gives 9, and (80
        // - 99) / 2 gives -9, so a wide editor sticks out on both sides of the cell.
        for (const auto& c : {std::make_pair(61, 9), std::make_pair(99, -9)}) {
            QLineEdit editor;
            editor.setFixedSize(c.first, 20);
            delegate.updateEditorGeometry(&editor, option, QModelIndex());
            // The gap of 7 scales with the multiplier while the icon's 32 is used as given: the
            // top is 89 at 1.0 and 96 at 2.0.
            EXPECT_EQ(editor.geometry(), QRect(100 + c.second, 50 + 32 + int(7 * multiplier), c.first, 20))
                << multiplier << " " << c.first;
        }
    }
}

// A list cut to a row of thumbnails has no room under the icon: the field is placed inside the list.
TEST(EditorPositionItemDelegate, EditorStaysInsideAShortList)
{
    EditorPositionItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(150, 0, 51, 76);
    option.decorationSize = QSize(49, 49);
    QWidget list;
    list.resize(180, 40);
    QLineEdit editor(&list);
    editor.setFixedSize(43, 18);
    delegate.updateEditorGeometry(&editor, option, QModelIndex());
    // Centred under the icon the field would start at x 154 and end at 197, beyond the list's 180,
    // and would reach below its height of 40. It is moved back to 137, 22 so that it ends exactly
    // at both edges.
    EXPECT_EQ(editor.geometry(), QRect(180 - 43, 40 - 18, 43, 18));
    // Where there is room, the field stays centred under the icon.
    list.resize(400, 200);
    delegate.updateEditorGeometry(&editor, option, QModelIndex());
    EXPECT_EQ(editor.geometry(), QRect(150 + 4, 49 + DpiManager::Scale(7), 43, 18));
}

TEST(LayerDropButton, RowsOfAPayloadAndForeignDrags)
{
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream << qint32(3) << qint32(1);
    }
    EXPECT_EQ(LayerDropButton::ReadRows(payload), (std::vector<int>{3, 1}));
    EXPECT_TRUE(LayerDropButton::ReadRows(QByteArray()).empty());
    // A payload of odd length: the partial integer is not read as row 0.
    EXPECT_EQ(LayerDropButton::ReadRows(payload + QByteArray("\x00\x00", 2)), (std::vector<int>{3, 1}));
    // Fewer than four bytes hold no whole row, so the result is empty and not a row 7.
    EXPECT_EQ(LayerDropButton::ReadRows(QByteArray("\x00\x00\x07", 3)), std::vector<int>());

    // A drag from outside this program (no source) is refused at enter and at drop.
    LayerDropButton button;
    QSignalSpy dropped(&button, &LayerDropButton::LayersDropped);
    QMimeData data;
    // The format and rows are well formed, which leaves the absent drag source as the reason for
    // refusing.
    data.setData(QStringLiteral("application/vnd.layersmodelrowlist"), payload);
    QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &drop);
    EXPECT_EQ(dropped.count(), 0);
}
