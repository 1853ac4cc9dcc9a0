/*
 * Drives the colour view with synthetic mouse, key and drop events and checks what reaches its
 * model and its signals. Events go to the viewport, except for the key, which goes to the view
 * itself. The view needs its model, delegate and size before the swatch positions are read,
 * because the clicks aim at the centres of those rectangles.
 */
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/colors/palette_color_item_delegate.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

bool colors_view_drop(ColorsView& view, const QVariant& color)
{
    QMimeData mime;
    mime.setColorData(color);
    // The application delivers a drop only to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

TEST(ColorsView, ClicksDropsAndKeys)
{
    ColorsModelPalette model;
    for (int i = 0; i < 4; ++i)
        model.AddColor(QColor::fromHsv(i * 60, 200, 200));
    ColorsView view;
    view.SetModel(&model);
    auto* delegate = new PaletteColorItemDelegate(&view);
    delegate->swatchSize = QSize(16, 16);
    model.pixmapSize = 14;
    view.setItemDelegate(delegate);
    view.resize(200, 60);
    view.show();
    view.UpdateScrollBarPolicy();
    // Four swatches of 16 pixels fit into a view 200 pixels wide, so no scroll bar is needed.
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QSignalSpy clicks(&view, &ColorsView::SelectionChanged);
    QSignalSpy pressed(&view, &QAbstractItemView::pressed);
    const QPoint first = view.visualRect(model.index(0)).center();
    const QPoint second = view.visualRect(model.index(1)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(pressed.count(), 1) << "one press, one pressed()";
    EXPECT_EQ(view.GetSelectedRow(), 1);
    // Pressing on one swatch and releasing on another is not a click: no selection is announced,
    // but the press alone already makes row 0 current.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, first);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(view.currentIndex().row(), 0);
    // The arrow key must not move the current row.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.currentIndex().row(), 0);

    QSignalSpy changed(&model, &ColorsModelPalette::ColorsChanged);
    EXPECT_TRUE(colors_view_drop(view, QColor(1, 2, 3)));
    EXPECT_EQ(model.rowCount(), 5);
    // A drop counts as a user change and is announced once; the four colours added earlier came
    // before this spy.
    EXPECT_EQ(changed.count(), 1);
    // A colour that does not decode is refused, never stored as black.
    EXPECT_FALSE(colors_view_drop(view, QVariant(QStringLiteral("no colour"))));
    EXPECT_EQ(model.rowCount(), 5);
    view.dropsDisabled = true;
    EXPECT_FALSE(colors_view_drop(view, QColor(9, 9, 9)));
    EXPECT_EQ(model.rowCount(), 5);

    ColorsModel empty;
    ColorsView emptyView;
    emptyView.SetModel(&empty);
    emptyView.UpdateScrollBarPolicy();
    EXPECT_EQ(emptyView.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    PaletteColorItemDelegate sizes;
    // Until a swatch size is set the hint is an invalid size.
    EXPECT_EQ(sizes.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(-1, -1));
    sizes.swatchSize = QSize(16, 16);
    sizes.textWidth = 64;
    sizes.SetIconsOnly(false);
    // With text shown, the text width is added to the swatch, 16 + 64 = 80, and the height stays
    // that of the swatch.
    EXPECT_EQ(sizes.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(80, 16));
}
