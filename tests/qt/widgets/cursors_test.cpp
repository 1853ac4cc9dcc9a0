#include "qt/widgets/cursors.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QWidget>

namespace {

// The share of opaque pixels along the middle row and along the middle column of a cursor's picture.
std::pair<int, int> middle_lines(const QCursor& cursor)
{
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    int row = 0, column = 0;
    for (int i = 0; i < image.width(); ++i)
        row += qAlpha(image.pixel(i, image.height() / 2)) > 128;
    for (int i = 0; i < image.height(); ++i)
        column += qAlpha(image.pixel(image.width() / 2, i)) > 128;
    return {row, column};
}

} // namespace

TEST(Cursors, TableAndStandardShapes)
{
    Cursors cursors;
    EXPECT_EQ(cursors.Get(CursorId::WAIT).shape(), Qt::WaitCursor);
    EXPECT_EQ(cursors.Get(CursorId::DEFAULT).shape(), Qt::ArrowCursor);
    for (int id = 0; id < CursorId::COUNT; ++id) {
        if (id == CursorId::WAIT || id == CursorId::DEFAULT)
            continue;
        EXPECT_EQ(cursors.Get(id).shape(), Qt::BitmapCursor) << id;
        EXPECT_FALSE(cursors.Get(id).pixmap().isNull()) << id;
    }
    EXPECT_EQ(cursors.Get(CursorId::BRUSH).hotSpot(), QPoint(5, 5));
    EXPECT_EQ(cursors.Get(CursorId::DROPPER).hotSpot(), QPoint(1, 31));
    EXPECT_EQ(cursors.Get(CursorId::LAYER_LOCKED).pixmap().size(), QSize(24, 24));
    EXPECT_EQ(&CursorManager::Instance(), &CursorManager::Instance());
}

TEST(Cursors, AppliedOnlyWhileThePointerIsInside)
{
    Cursors cursors;
    cursors.ApplyUnderMouse(CursorId::DEFAULT, nullptr, QTransform()); // no widget at all: nothing
    QWidget widget;
    widget.setGeometry(100, 100, 50, 40);
    widget.show();
    QCursor::setPos(widget.mapToGlobal(QPoint(10, 39)));
    cursors.ApplyUnderMouse(CursorId::CROSS, &widget, QTransform());
    EXPECT_EQ(widget.cursor().hotSpot(), QPoint(15, 15));
    QCursor::setPos(widget.mapToGlobal(QPoint(10, 40)));
    cursors.ApplyUnderMouse(CursorId::WAIT, &widget, QTransform());
    EXPECT_NE(widget.cursor().shape(), Qt::WaitCursor);
    cursors.mDefaultWidget = &widget;
    QCursor::setPos(widget.mapToGlobal(QPoint(0, 0)));
    cursors.ApplyUnderMouse(CursorId::WAIT, nullptr, QTransform());
    EXPECT_EQ(widget.cursor().shape(), Qt::WaitCursor);
    cursors.ApplyUnderMouse(1000, nullptr, QTransform()); // not in the table: nothing
    EXPECT_EQ(widget.cursor().shape(), Qt::WaitCursor);
}

TEST(Cursors, ScaleCursorsFollowTheTransform)
{
    Cursors cursors;
    const auto upright = middle_lines(cursors.Get(CursorId::SCALE_VERT));
    EXPECT_GT(upright.second, upright.first); // vertical arrow
    const QImage cross3 = cursors.Get(CursorId::SCALE_CROSS3).pixmap().toImage();
    QWidget widget;
    QTransform quarter;
    quarter.rotate(90);
    cursors.ApplyUnderMouse(CursorId::BASIC, &widget, quarter);
    const QCursor turned = cursors.Get(CursorId::SCALE_VERT);
    const auto lines = middle_lines(turned);
    EXPECT_GT(lines.first, lines.second); // now horizontal
    EXPECT_EQ(turned.hotSpot(), QPoint(turned.pixmap().width() / 2, turned.pixmap().height() / 2));
    EXPECT_EQ(cursors.Get(CursorId::SCALE_CROSS3).pixmap().toImage(), cross3);

    // Back to the identity (the canvas's leave handling): upright again; a shift alone changes nothing seen.
    cursors.ApplyUnderMouse(CursorId::DEFAULT, nullptr, QTransform());
    EXPECT_EQ(middle_lines(cursors.Get(CursorId::SCALE_VERT)), upright);
    const QImage before = cursors.Get(CursorId::SCALE_HORIZ).pixmap().toImage();
    cursors.ApplyUnderMouse(CursorId::DEFAULT, nullptr, QTransform::fromTranslate(30, 40));
    EXPECT_EQ(cursors.Get(CursorId::SCALE_HORIZ).pixmap().toImage(), before);
}
