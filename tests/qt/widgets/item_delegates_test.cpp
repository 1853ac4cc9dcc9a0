/*
 * Checks the geometry and painting of two kinds of item delegate, the click-and-drag behaviour of
 * a slider, and a set of small widget helpers. The delegates are called directly with hand-made
 * options and draw into a QImage, so no view is needed and single pixels can be compared. The list
 * delegate takes its margins, border and colours from a properties object, which a test may change
 * in place or fill through the application's style sheet. The slider test records signals in one
 * shared list, because their order matters as much as the values.
 */
#include "qt/widgets/item_delegates.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/ui_utils.h"

#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// A delegate that paints nothing and only records the rectangle it was given, so the background
// drawn by the base class stays visible. No style rule has its name, so the properties keep their
// defaults. mLast is mutable because PaintContent is const.
class SwatchDelegate : public ListViewItemDelegateInterface {
public:
    SwatchDelegate() : ListViewItemDelegateInterface(nullptr, QStringLiteral("noSuchRule")) {}
    void PaintContent(const QRectF& rect, QPainter*, const QModelIndex&) const override { mLast = rect; }
    QSize ContentSize() const override { return QSize(64, 64); }
    mutable QRectF mLast;
};

} // namespace

TEST(ListViewItemDelegate, FrameContentAndSizeFromTheProperties)
{
    SwatchDelegate d;
    // 64 + 2 * 2: each side adds two pixels, one of them the default background margin.
    EXPECT_EQ(d.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(68, 68));
    EXPECT_EQ(d.Properties().PixelValue(QStringLiteral("3px")), 3);
    for (const char* bad : {"2pt", "2PX", ""})
        EXPECT_EQ(d.Properties().PixelValue(QString::fromLatin1(bad)), 0) << bad;
    const QRect cell(10, 20, 40, 30);
    d.Properties().mMargin = QStringLiteral("0px");
    EXPECT_EQ(d.FrameRect(cell), QRectF(10, 20, 40, 30));
    d.Properties().mMargin = QStringLiteral("1px");
    // The tight margin only shifts the frame by half a pixel and keeps its size.
    EXPECT_EQ(d.FrameRect(cell), QRectF(10.5, 20.5, 40, 30));
    d.Properties().mTightMargin = false;
    // Without the tight margin the 1px margin is taken off each side as well: the left goes from
    // 10 to 11.5 and the width from 40 to 38.
    EXPECT_EQ(d.FrameRect(cell), QRectF(11.5, 21.5, 38, 28));
    d.Properties().mBorderWidth = QStringLiteral("0px");
    const QRectF content = d.ContentRect(cell); // inset by the background margin alone, nudged off .5
    EXPECT_NEAR(content.left(), 12.51, 1e-9);
    // The tolerance leaves room for the 0.01 by which an edge lying on .5 may be moved.
    EXPECT_NEAR(content.right(), 12.5 + 36, 0.011);
    EXPECT_EQ(nudge_half_pixel_edges(QRectF(10.3, 0, 5, 5)), QRectF(10.3, 0, 5, 5));
    // Only the left edge lies on .5, so it alone moves, to 10.51. The right edge stays at 10.5 +
    // 5.2 = 15.7, which makes the rectangle slightly narrower.
    const QRectF nudged = nudge_half_pixel_edges(QRectF(10.5, 0, 5.2, 5));
    EXPECT_NEAR(nudged.left(), 10.51, 1e-9);
    EXPECT_NEAR(nudged.right(), 15.7, 1e-9);

    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 60);
    option.state = QStyle::State_Selected | QStyle::State_MouseOver;
    d.paint(&painter, option, QModelIndex());
    painter.end();
    // The painted content must use the same rectangle that ContentRect reports.
    EXPECT_EQ(d.mLast, d.ContentRect(option.rect));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(QStringLiteral("#606060"))); // the hover fill
}

TEST(ItemViewDelegatePixmap, CentredGreyWhenDisabled)
{
    // (32 - 16) / 2 = 8 and (40 - 16) / 2 = 12.
    EXPECT_EQ(ItemViewDelegatePixmap::PixmapPosition(QRect(0, 0, 32, 40), QSize(16, 16)), QPoint(8, 12));
    // A pixmap wider than its cell would start at (32 - 48) / 2 = -8; it is held at 0 so that its
    // left edge stays inside the cell.
    EXPECT_EQ(ItemViewDelegatePixmap::PixmapPosition(QRect(0, 0, 32, 40), QSize(48, 20)), QPoint(0, 10));
    ItemViewDelegatePixmap delegate;
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(32, 32));
    QStandardItemModel model(1, 1);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    model.setData(model.index(0, 0), red, Qt::DisplayRole);
    QImage image(32, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 32, 40);
        option.state = QStyle::State_None; // disabled
        delegate.paint(&painter, option, model.index(0, 0));
    }
    // (16, 20) lies inside the centred pixmap, which covers 8 to 23 across and 12 to 27 down,
    // while (2, 2) lies outside it and must stay white. Equal channels show that the red has lost
    // its colour.
    const QColor grey = image.pixelColor(16, 20);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
}

TEST(QSliderClickNGo, TrackClickCentresTheHandleAndSignalsInOrder)
{
    // A fixed style keeps the handle's size the same whatever the desktop uses.
    use_fusion_style();
    QSliderClickNGo slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(220, 24);
    slider.show();
    QStringList order;
    QObject::connect(&slider, &QSliderClickNGo::MovingStarted, [&order] { order << "start"; });
    QObject::connect(&slider, &QSliderClickNGo::MousePressed, [&order] { order << "pressed"; });
    QObject::connect(&slider, &QSliderClickNGo::MovingFinished, [&order] { order << "finished"; });
    QObject::connect(&slider, &QSliderClickNGo::MouseReleased, [&order] { order << "released"; });
    QObject::connect(&slider, &QSlider::sliderMoved, [&order] { order << "moved"; });
    QObject::connect(&slider, &QSlider::sliderPressed, [&order] { order << "sliderPressed"; });
    const QRect handle = slider.HandleRect();
    // The distance from the handle's left edge to its middle. Positions map to values by that left
    // edge, so the click is moved back by this much to put the middle under the pointer.
    const int offset = handle.center().x() - handle.left() + 1;
    const int click = 150;
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(click, 12));
    EXPECT_EQ(slider.value(), slider.PixelPosToRangeValue(click - offset));
    const QRect moved = slider.HandleRect();
    // 100 steps share less than 220 pixels, so a step is about 2 pixels wide and the handle cannot
    // always meet the click exactly.
    EXPECT_LE(std::abs(moved.center().x() - click), 2); // within one value step
    // The event names no changed button but the left one as held, which is what marks it as a
    // drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(click + 20, 12), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&slider, &drag);
    EXPECT_LE(std::abs(slider.HandleRect().center().x() - (click + 20)), 2); // no jump by half a handle
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(click + 20, 12));
    // The start is sent before the click's own jump, so a listener can save the old state first;
    // the second move is the drag.
    EXPECT_EQ(order.join(QLatin1Char(' ')).toStdString(),
              "start moved sliderPressed pressed moved finished released");

    order.clear();
    QTest::mousePress(&slider, Qt::RightButton, Qt::NoModifier, QPoint(20, 12));
    EXPECT_TRUE(order.isEmpty());
    QTest::mouseRelease(&slider, Qt::RightButton, Qt::NoModifier, QPoint(20, 12));
    const int before = slider.value();
    // A move with no button held must not drag the handle, even after an earlier press and
    // release.
    QMouseEvent idle(QEvent::MouseMove, QPointF(30, 12), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &idle);
    EXPECT_EQ(slider.value(), before);
}

TEST(UiUtils, IconStatesTextPixmapElisionAndLayouts)
{
    QPushButton button;
    make_button_icon_states(&button); // no icon: untouched
    EXPECT_TRUE(button.icon().isNull());
    QIcon icon;
    QPixmap small(16, 16), large(32, 32);
    small.fill(Qt::blue);
    large.fill(Qt::red);
    icon.addPixmap(small);
    icon.addPixmap(large);
    button.setIcon(icon);
    make_button_icon_states(&button);
    // Read back as plain ARGB32, whose colour channels are not multiplied by alpha.
    const QImage disabled =
        button.icon().pixmap(QSize(32, 32), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    // The icon holds a 16 and a 32 pixel pixmap; the states are made at the larger size.
    EXPECT_EQ(disabled.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(disabled.pixel(5, 5)), 191);
    EXPECT_EQ(qRed(disabled.pixel(5, 5)), 63);
    const QImage selected =
        button.icon().pixmap(QSize(32, 32), QIcon::Selected).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qRed(selected.pixel(5, 5)), 42);
    EXPECT_EQ(qAlpha(selected.pixel(5, 5)), 127);

    // With no text the pixmap still has the requested size and is transparent in the middle.
    const QImage empty = make_text_pixmap(20, 10, Qt::AlignCenter, QString(), Qt::black).toImage();
    EXPECT_EQ(empty.size(), QSize(20, 10));
    EXPECT_EQ(qAlpha(empty.pixel(10, 5)), 0);
    EXPECT_NE(make_text_pixmap(40, 20, Qt::AlignCenter, QStringLiteral("Ab"), Qt::black).toImage(), empty);

    QLineEdit field;
    const QString path = QStringLiteral("C:/a/b/c/d/e/f.mp4");
    const QFontMetrics metrics(field.font());
    // Widths are measured with the field's own font, so the cases hold for any font: first the
    // full path fits, then just the shortened form.
    field.resize(metrics.horizontalAdvance(path) + 5, 20);
    EXPECT_EQ(elide_path(&field, path), path);
    field.resize(metrics.horizontalAdvance(QStringLiteral("C:/a/.../e/f.mp4")), 20);
    // Folders are dropped from the middle, keeping the start of the path, the last folder and the
    // file name.
    EXPECT_EQ(elide_path(&field, path), QStringLiteral("C:/a/.../e/f.mp4"));
    field.resize(2, 20);
    EXPECT_EQ(elide_path(&field, path), QStringLiteral("..."));
    // The field is still 2 pixels wide, yet a path with no folder to drop comes back whole.
    EXPECT_EQ(elide_path(&field, QStringLiteral("C:/video.mp4")), QStringLiteral("C:/video.mp4"));

    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    QPushButton* kept[3];
    for (auto& b : kept) {
        b = new QPushButton(&host);
        layout->addWidget(b);
    }
    // Child widgets count as hidden until they are first shown, so without this the isHidden check
    // would prove nothing.
    host.show();
    clear_layout(layout);
    EXPECT_EQ(layout->count(), 0);
    for (auto* b : kept) {
        EXPECT_TRUE(b->isHidden());
        // The buttons leave the layout but keep their parent, so the host still owns and deletes
        // them.
        EXPECT_EQ(b->parent(), &host);
    }
}

TEST(ListViewItemDelegate, TheStyleSheetSetsTheLookByName)
{
    // Set before the delegate is built, so that its properties object, matched by the name after
    // the #, can pick the values up.
    qApp->setStyleSheet(QStringLiteral("ListViewItemProperties#paperSelect { qproperty-backgroundMargin: 2px;"
                                       " qproperty-borderColor: #1a1a1a; }"));
    class Paper : public ListViewItemDelegateInterface {
    public:
        Paper() : ListViewItemDelegateInterface(nullptr, QStringLiteral("paperSelect")) {}
        void PaintContent(const QRectF&, QPainter*, const QModelIndex&) const override {}
        QSize ContentSize() const override { return QSize(32, 32); }
    } paper;
    EXPECT_EQ(paper.Properties().mBackgroundMargin, QStringLiteral("2px"));
    EXPECT_EQ(paper.Properties().mBorderColor, QColor(QStringLiteral("#1a1a1a")));
    // 32 + 2 * 3: the 2px background margin adds one pixel more per side than in the default look.
    EXPECT_EQ(paper.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(38, 38));
    // The style sheet belongs to the whole application, so it is cleared to keep it out of later
    // tests.
    qApp->setStyleSheet(QString());
}
