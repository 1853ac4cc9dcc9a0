/*
 * Checks the selection rules, scroll bars and item sizes of the list widgets and the separators of
 * the combo box. The first tests try to empty a selection in several ways and expect the last row
 * to stay selected. The sizing tests change the DPI multiplier and expect sizes that were scaled
 * once from their base value. Separators are checked twice, through the delegate's size hint and
 * by painting one into a small image and reading single pixels.
 */
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/list_widgets.h"

#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QStyle>
#include <QTest>

TEST(PaperSelectionModel, SelectionNeverEmptiesAndCurrentStaysOnARow)
{
    QStringListModel model({"a", "b", "c", "d", "e"});
    PaperSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(2, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(selection.isSelected(model.index(2, 0)));
    // Four ways to end with nothing selected: clearing, selecting an invalid index, deselecting
    // the row and toggling it. Row 2 must survive each of them.
    selection.clearSelection();
    selection.select(QModelIndex(), QItemSelectionModel::ClearAndSelect);
    selection.select(model.index(2, 0), QItemSelectionModel::Deselect);
    selection.select(model.index(2, 0), QItemSelectionModel::Toggle);
    EXPECT_TRUE(selection.isSelected(model.index(2, 0)));
    // Replacing the selection is allowed, because a row remains selected.
    selection.select(model.index(3, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(selection.isSelected(model.index(3, 0)));
    EXPECT_FALSE(selection.isSelected(model.index(2, 0)));

    QStringListModel other({"x", "y", "z", "w", "v", "u", "t", "s", "r", "q", "p", "o", "n"});
    // Row 12 does not exist in the five-row model, so the current index settles on the last row,
    // 4.
    selection.setCurrentIndex(other.index(12, 0), QItemSelectionModel::NoUpdate); // a foreign, stale index
    EXPECT_EQ(selection.currentIndex().row(), 4);
    // An invalid index falls back to row 0 and does not clear the current index.
    selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(selection.currentIndex().row(), 0);
    QStringListModel empty;
    PaperSelectionModel none(&empty);
    // Without rows there is nothing to fall back to, so an invalid current index is allowed here.
    none.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    EXPECT_FALSE(none.currentIndex().isValid());
}

TEST(ListWidget, SingleSelectionStaysAndScrollBarsFollowTheItems)
{
    ListWidget list;
    list.addItems({"one", "two", "three"});
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.resize(200, 300);
    list.show();
    list.setCurrentRow(1);
    // In Qt's single selection a click with Ctrl on the selected item would normally deselect it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list.visualItemRect(list.item(1)).center());
    EXPECT_TRUE(list.item(1)->isSelected());
    EXPECT_EQ(list.currentRow(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualItemRect(list.item(2)).center());
    EXPECT_TRUE(list.item(2)->isSelected());
    // Three short rows fit into 300 pixels, so no bar is needed. With 43 rows in 100 pixels the
    // policy must change.
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < 40; ++i)
        list.addItem(QStringLiteral("more %1").arg(i));
    list.resize(200, 100);
    // Lets the resize and layout take effect before the policy is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    ListWidget multi;
    multi.addItems({"one", "two"});
    multi.setSelectionMode(QAbstractItemView::MultiSelection);
    multi.item(0)->setSelected(true);
    // The rule that something stays selected belongs to single selection; a multi-selection list
    // may be emptied.
    multi.clearSelection();
    EXPECT_TRUE(multi.selectedItems().isEmpty());
}

TEST(ListWidgetOneColumn, ItemsTakeTheLargestScaledSize)
{
    DpiScope dpi(1.25f);
    ListWidgetOneColumn list;
    auto* a = new QListWidgetItem(QStringLiteral("a"), &list);
    a->setSizeHint(QSize(40, 40));
    // The argument is the DPI the hints were made for: 40 at 96 becomes 40 * 1.25 = 50.
    list.FitToContents(96);
    EXPECT_EQ(a->sizeHint(), QSize(50, 50));
    EXPECT_EQ(list.gridSize(), QSize(50, 50));
    // The cell, the frame and room for the scroll bar, which shows once the rows are taller than the list.
    const int bar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list.verticalScrollBar());
    EXPECT_EQ(list.minimumWidth(), 50 + list.width() - list.contentsRect().width() + bar);
    // Equal limits fix the width, so a layout cannot stretch or squeeze the column.
    EXPECT_EQ(list.maximumWidth(), list.minimumWidth());
    DpiManager::Instance().SetMultiplier(1.0f);
    a->setSizeHint(QSize(100, 20));
    // Hints made for 120 DPI shrink at multiplier 1: 100 * 96 / 120 = 80 and 20 * 96 / 120 = 16.
    list.FitToContents(120);
    EXPECT_EQ(a->sizeHint(), QSize(80, 16));
}

TEST(ComboBoxBase, SeparatorsRowsAndSpace)
{
    {
        DpiScope dpi(1.5f);
        ComboBoxBase box;
        EXPECT_EQ(box.view()->minimumHeight(), 30); // 20 at 96 dpi, scaled once
        box.addItem(QStringLiteral("Normal"));
        // The row grows with the multiplier too: 20 * 1.5 = 30. Scaling it twice would give 45.
        EXPECT_EQ(box.itemDelegate()->sizeHint(QStyleOptionViewItem(), box.model()->index(0, 0)),
                  QSize(30, 30));
    }
    DpiScope dpi;
    ComboBoxBase box;
    box.addItems({"Normal", "Multiply"});
    box.insertSeparator(1);
    QStandardItemModel* model = qobject_cast<QStandardItemModel*>(box.model());
    ASSERT_NE(model, nullptr);
    const QModelIndex separator = model->index(1, 0);
    ASSERT_TRUE(ComboBoxDelegate::IsSeparator(separator));
    EXPECT_EQ(box.itemDelegate()->sizeHint(QStyleOptionViewItem(), separator), QSize(0, 2));
    // Qt marks its separators with the lower-case word "separator" in this role. The comparison is
    // exact, so an ordinary row with a capital S stays an ordinary row.
    model->setData(model->index(0, 0), QStringLiteral("Separator"), Qt::AccessibleDescriptionRole);
    EXPECT_FALSE(ComboBoxDelegate::IsSeparator(model->index(0, 0)));
    box.setSeparatorWidth(QSize(3, 7));
    // The first number is used for both directions; the 7 is dropped.
    EXPECT_EQ(box.separatorWidth(), QSize(3, 3));
    box.setSeparatorVerticalPadding(QSize(2, 2));
    box.setSeparatorHorizontalPadding(QSize(2, 2));
    box.setSeparatorColor(QColor(QStringLiteral("#606060")));
    // The height is the two vertical paddings, 2 + 2; the separator width of 3 is not added.
    EXPECT_EQ(box.itemDelegate()->sizeHint(QStyleOptionViewItem(), separator), QSize(0, 4));

    // The line: #606060, two pixels below the top, inset two pixels at both ends.
    QImage image(20, 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 20, 4);
        // Back to one pixel, so the line fills row 2 alone and row 1 must stay white.
        box.setSeparatorWidth(QSize(1, 1));
        box.itemDelegate()->paint(&painter, option, separator);
    }
    EXPECT_EQ(image.pixel(5, 2), QColor(QStringLiteral("#606060")).rgb());
    // x 0 lies within the two-pixel inset, while x 5 above is on the line.
    EXPECT_EQ(image.pixel(0, 2), QColor(Qt::white).rgb());
    EXPECT_EQ(image.pixel(5, 1), QColor(Qt::white).rgb());

    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier);
    QApplication::sendEvent(&box, &space);
    // Key events start out accepted, so a false here means that the box turned Space down, leaving
    // it to a parent or shortcut.
    EXPECT_FALSE(space.isAccepted());
}
