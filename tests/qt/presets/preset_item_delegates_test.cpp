/*
 * Paints single tiles with the item delegates onto transparent images in memory and reads back the
 * centre pixel, so no view has to be shown. The view supplies the icon size and the model the
 * colour or icon, while the delegate adds border and margin around them. The painter lives in an
 * inner block because it must have ended before the image is read.
 */
#include "qt/presets/preset_item_delegates.h"

#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

TEST(PresetItemDelegates, SwatchesFillTheTileInTheRowsColourAndSizesFollowTheView)
{
    QListView view;
    view.setIconSize(QSize(32, 32));
    QStandardItemModel model;
    auto* item = new QStandardItem;
    item->setData(QColor(200, 30, 40), Qt::DecorationRole);
    model.appendRow(item);
    view.setModel(&model);
    PaperColorItemDelegate delegate(&view, QStringLiteral("paperSelect"));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 36, 36);
    // The base's defaults: one pixel of border and of background margin on every side.
    EXPECT_EQ(delegate.sizeHint(option, model.index(0, 0)), QSize(36, 36));
    // The tile is the icon plus border and margin on both sides: 32 + 2 * (1 + 1) = 36 before, 32
    // + 2 * (1 + 2) = 38 now.
    delegate.Properties().mBackgroundMargin = QStringLiteral("2px");
    EXPECT_EQ(delegate.sizeHint(option, model.index(0, 0)), QSize(38, 38));
    QImage image(38, 38, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        option.rect = QRect(0, 0, 38, 38);
        // Selected on purpose: the highlight must not tint the swatch, whose centre is compared
        // exactly.
        option.state |= QStyle::State_Selected;
        delegate.paint(&painter, option, model.index(0, 0));
    }
    EXPECT_EQ(image.pixelColor(19, 19), QColor(200, 30, 40));
    view.setIconSize(QSize(20, 20));
    // The size is read from the view when asked, so a later change of icon size needs no new
    // delegate.
    EXPECT_EQ(delegate.ContentSize(), QSize(20, 20));
}

TEST(PresetItemDelegates, PresetTilesShowTheIconAndNothingWithoutOne)
{
    QListWidget list;
    list.setIconSize(QSize(16, 16));
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::green);
    // The list takes ownership of its items. The first has an icon, the second only text.
    list.addItem(new QListWidgetItem(QIcon(pixmap), QStringLiteral("a")));
    list.addItem(new QListWidgetItem(QStringLiteral("b")));
    BrushPresetsItemDelegate delegate(&list, QStringLiteral("brushPresets"));
    for (int row = 0; row < 2; ++row) {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 20, 20);
            delegate.paint(&painter, option, list.model()->index(row, 0));
        }
        // Green must appear on row 0 and must not on row 1, where text alone gives the tile no
        // icon to draw.
        EXPECT_EQ(image.pixelColor(10, 10) == QColor(Qt::green), row == 0) << row;
    }
}

TEST(PresetItemDelegates, CanvasColoursOfAColoursViewShowTheirOwnColour)
{
    // A colours model decorates its rows with pixmaps: the swatch must still show the entry's colour.
    ColorsView view;
    view.setIconSize(QSize(20, 20));
    ColorsModel model;
    model.AddColor(QColor(245, 238, 220));
    view.SetModel(&model);
    PaperColorItemDelegate delegate(&view, QStringLiteral("paperSelect"));
    // 24 is the 20 pixel icon plus 2 pixels of border and margin on each side, which puts (12, 12)
    // well inside the swatch.
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 24, 24);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    EXPECT_EQ(image.pixelColor(12, 12), QColor(245, 238, 220));
}
