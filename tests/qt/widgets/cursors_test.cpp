/*
 * Checks the cursor table: which ids give standard shapes, which give pictures, and where their
 * hot spots lie. ApplyUnderMouse is tested for both of its effects, setting a widget's cursor when
 * the pointer is over it and turning the scale cursors by the given transform. Each test builds
 * its own Cursors object, so a default widget or a rotation from one test does not reach the next.
 * The last test measures each picture and paints all of them on a sheet for viewing.
 */
#include "qt/widgets/cursors.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

// The share of opaque pixels along the middle row and along the middle column of a cursor's picture.
std::pair<int, int> middle_lines(const QCursor& cursor)
{
    // Converted so that alpha can be read per pixel, whatever format the pixmap had.
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Plain counts of pixels, each comparison adding 0 or 1. Comparing the two is fair only for
    // square pictures. The row count is returned first.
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
    // Relies on the ids running without gaps from 0 to COUNT - 1.
    for (int id = 0; id < CursorId::COUNT; ++id) {
        if (id == CursorId::WAIT || id == CursorId::DEFAULT)
            continue;
        EXPECT_EQ(cursors.Get(id).shape(), Qt::BitmapCursor) << id;
        EXPECT_FALSE(cursors.Get(id).pixmap().isNull()) << id;
    }
    EXPECT_EQ(cursors.Get(CursorId::BRUSH).hotSpot(), QPoint(5, 5));
    // The bottom left of a 32 pixel picture, in its last row.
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
    // The widget is 40 high, so y = 39 is its last row and still inside; y = 40 further down is
    // the first row outside.
    QCursor::setPos(widget.mapToGlobal(QPoint(10, 39)));
    cursors.ApplyUnderMouse(CursorId::CROSS, &widget, QTransform());
    // Compared by hot spot, because all picture cursors report the same bitmap shape.
    EXPECT_EQ(widget.cursor().hotSpot(), QPoint(15, 15));
    QCursor::setPos(widget.mapToGlobal(QPoint(10, 40)));
    cursors.ApplyUnderMouse(CursorId::WAIT, &widget, QTransform());
    EXPECT_NE(widget.cursor().shape(), Qt::WaitCursor);
    // Used in place of the widget when null is passed; before this was set, the null call at the
    // top had nothing to act on.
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
    // Measured before any transform, as the reference for the turned state and for the way back.
    const auto upright = middle_lines(cursors.Get(CursorId::SCALE_VERT));
    EXPECT_GT(upright.second, upright.first); // vertical arrow
    const QImage cross3 = cursors.Get(CursorId::SCALE_CROSS3).pixmap().toImage();
    QWidget widget;
    QTransform quarter;
    quarter.rotate(90);
    // The id asked for is not a scale cursor and the widget is not shown; the call matters for its
    // transform, which redraws the scale cursors in the table.
    cursors.ApplyUnderMouse(CursorId::BASIC, &widget, quarter);
    // Fetched again after the transform, since a cursor taken earlier would keep the old picture.
    const QCursor turned = cursors.Get(CursorId::SCALE_VERT);
    const auto lines = middle_lines(turned);
    EXPECT_GT(lines.first, lines.second); // now horizontal
    EXPECT_EQ(turned.hotSpot(), QPoint(turned.pixmap().width() / 2, turned.pixmap().height() / 2));
    // This one keeps its picture under rotation, unlike the vertical arrow.
    EXPECT_EQ(cursors.Get(CursorId::SCALE_CROSS3).pixmap().toImage(), cross3);

    // Back to the identity (the canvas's leave handling): upright again; a shift alone changes nothing seen.
    cursors.ApplyUnderMouse(CursorId::DEFAULT, nullptr, QTransform());
    EXPECT_EQ(middle_lines(cursors.Get(CursorId::SCALE_VERT)), upright);
    const QImage before = cursors.Get(CursorId::SCALE_HORIZ).pixmap().toImage();
    cursors.ApplyUnderMouse(CursorId::DEFAULT, nullptr, QTransform::fromTranslate(30, 40));
    EXPECT_EQ(cursors.Get(CursorId::SCALE_HORIZ).pixmap().toImage(), before);
}

// Every picture of the set: the size it is made for, a hot spot on the drawn shape, and a light rim
// around a dark body, so that it shows over white paper and black paint. A sheet of all of them on a
// light and a dark ground goes to test-output/ for a person to look at.
TEST(Cursors, PicturesShowOnLightAndDarkGrounds)
{
    struct Expected {
        int id;
        int size;
    };
    const Expected pictures[] = {
        {CursorId::BRUSH, 32},
        {CursorId::BASIC, 32},
        {CursorId::BASIC_DISABLED, 32},
        {CursorId::BASIC_EDIT, 32},
        {CursorId::BASIC_EDIT_SOFT, 32},
        {CursorId::BASIC_ADD_REMOVE, 32},
        {CursorId::BASIC_TRANS_CURVE, 32},
        {CursorId::BASIC_TRANS_STRING, 32},
        {CursorId::BASIC_EDIT1, 32},
        {CursorId::BASIC_EDIT2, 32},
        {CursorId::MOVE, 32},
        {CursorId::ROTATE, 32},
        {CursorId::ROTATE2, 32},
        {CursorId::SCALE_VERT, 32},
        {CursorId::SCALE_HORIZ, 32},
        {CursorId::SCALE_CROSS1, 32},
        {CursorId::SCALE_CROSS2, 32},
        {CursorId::SCALE_CROSS3, 32},
        {CursorId::BASIC_PLUS, 32},
        {CursorId::BASIC_MINUS, 32},
        {CursorId::EYE_INVISIBLE, 32},
        {CursorId::LAYER_LOCKED, 24},
        {CursorId::BUCKET, 24},
        {CursorId::DROPPER, 32},
        {CursorId::COLOR_PICKER, 32},
        {CursorId::COLOR_PICKER_MIX, 32},
        {CursorId::CROSS, 32},
    };
    Cursors cursors;
    // A cell is 108 pixels: a 32 pixel picture grows to 96 and leaves 6 on each side, a 24 pixel
    // one grows to 72 and leaves 18.
    const int zoom = 3, cell = 36 * zoom, columns = 9;
    // Rounds up: 27 pictures in 9 columns give (27 + 8) / 9 = 3 rows. The sheet is twice that
    // high, light ground above dark.
    const int rows = int((std::size(pictures) + columns - 1) / columns);
    QImage sheet(columns * cell, rows * cell * 2, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    // A new QImage holds undefined pixels; these two fills together cover all of it.
    painter.fillRect(0, 0, sheet.width(), rows * cell, QColor(240, 240, 235));
    painter.fillRect(0, rows * cell, sheet.width(), rows * cell, QColor(25, 25, 30));
    int index = 0;
    for (const Expected& e : pictures) {
        const QCursor cursor = cursors.Get(e.id);
        const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(e.size, e.size)) << e.id;
        // Start at the wrong ends, so a picture with no opaque pixel fails both checks below.
        int lightest = 0, darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Soft edge pixels are left out, so the rim and the body are judged by solid
                // pixels alone.
                if (qAlpha(p) < 250)
                    continue;
                lightest = std::max(lightest, qGray(p));
                darkest = std::min(darkest, qGray(p));
            }
        EXPECT_GT(lightest, 200) << "no light rim on cursor " << e.id;
        EXPECT_LT(darkest, 120) << "no dark body in cursor " << e.id;
        // The hot spot lies on the picture (within a pixel), where the user expects the click to land.
        const QPoint hot = cursor.hotSpot();
        // Takes the strongest alpha of the 3 by 3 pixels around the hot spot. The bounds test is
        // needed at the border: for (1, 31) the row below would be 32, outside the picture.
        int covered = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.rect().contains(hot + QPoint(dx, dy)))
                    covered = std::max(covered, qAlpha(image.pixel(hot + QPoint(dx, dy))));
        // (The rings have their hot spot in the open middle.)
        if (e.id != CursorId::ROTATE && e.id != CursorId::ROTATE2 && e.id != CursorId::BRUSH) {
            EXPECT_GT(covered, 128) << "the hot spot of cursor " << e.id << " misses the picture";
        }
        // Fast scaling repeats pixels without blending, so the sheet shows the real pixel edges.
        const QImage big = image.scaled(image.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        for (int ground = 0; ground < 2; ++ground) {
            // Picture 10 sits in column 1, row 1, at (114, 114) on the light ground; on the dark
            // ground its row is 1 + 3 = 4, so y is 438.
            const QPoint at((index % columns) * cell + (cell - big.width()) / 2,
                            (index / columns + ground * rows) * cell + (cell - big.height()) / 2);
            painter.drawImage(at, big);
            // Marks the hot spot: one source pixel is a 3 by 3 block in the enlargement.
            painter.fillRect(QRect(at + hot * zoom, QSize(zoom, zoom)), QColor(255, 0, 200));
        }
        ++index;
    }
    // Painting on the image is finished before it is saved.
    painter.end();
    EXPECT_TRUE(sheet.save(test_support::output_dir() + "/cursors_sheet.png"));
}
