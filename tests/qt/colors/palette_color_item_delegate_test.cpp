/*
 * Paints the colour item delegate into a small image and reads single pixels back, since the
 * drawing has no other result to inspect. The fixture supplies one item with a swatch and a long
 * name, and a palette whose roles can be told apart by colour. Two tests look at the frame and at
 * the name; the last one asks the delegate to place a line editor and checks the rectangle.
 */
#include "qt/colors/palette_color_item_delegate.h"
#include "qt/widgets/dpi_manager.h"

#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

struct PaletteColorDelegate : ::testing::Test {
    QStandardItemModel model;
    QModelIndex index;
    QStyleOptionViewItem option;
    void SetUp() override
    {
        // The DPI manager is one shared instance, so the scale is fixed before each test; the
        // pixel positions below hold at this scale only.
        DpiManager::Instance().SetDpi(96.0f);
        DpiManager::Instance().SetMultiplier(1.0f);
        QPixmap swatch(14, 14);
        swatch.fill(QColor(200, 30, 30));
        auto* item = new QStandardItem(QStringLiteral("A rather long colour name indeed"));
        item->setData(swatch, Qt::DecorationRole);
        // appendRow hands the item over to the model, which deletes it.
        model.appendRow(item);
        index = model.index(0, 0);
        option.rect = QRect(0, 0, 80, 16);
        // Each role gets a colour of its own, so a frame pixel shows which role was used.
        option.palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
        option.palette.setColor(QPalette::HighlightedText, QColor(0, 255, 0));
        option.palette.setColor(QPalette::Base, QColor(255, 255, 255));
        option.palette.setColor(QPalette::Text, QColor(0, 0, 0));
        option.textElideMode = Qt::ElideRight;
    }
    // Works on a copy of the option, so the state of one call does not carry over to the next. The
    // image starts as mid grey, which no palette role uses: a pixel still at 128 was not painted.
    QImage Paint(PaletteColorItemDelegate& delegate, QStyle::State state)
    {
        QImage image(80, 16, QImage::Format_ARGB32);
        image.fill(QColor(128, 128, 128));
        QPainter painter(&image);
        QStyleOptionViewItem o = option;
        o.state = state;
        delegate.paint(&painter, o, index);
        return image;
    }
};

} // namespace

TEST_F(PaletteColorDelegate, FrameShowsSelectionThenHoverThenNothing)
{
    PaletteColorItemDelegate delegate;
    delegate.swatchSize = QSize(16, 16);
    // The first case sets both flags, so its blue frame shows that selection wins over hover.
    // Without either flag the frame takes the Base colour.
    const struct {
        QStyle::State state;
        QRgb frame;
    } cases[] = {
        {QStyle::State_Selected | QStyle::State_MouseOver, qRgb(0, 0, 255)},
        {QStyle::State_MouseOver, qRgb(0, 255, 0)},
        {QStyle::State_None, qRgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
        const QImage image = Paint(delegate, c.state);
        EXPECT_EQ(image.pixel(0, 0), c.frame);
        EXPECT_EQ(image.pixel(15, 8), c.frame) << "right edge of the 16-pixel cell";
        EXPECT_EQ(image.pixel(5, 5), qRgb(200, 30, 30));
        EXPECT_EQ(image.pixel(40, 8), qRgb(128, 128, 128)) << "icons only: no name";
    }
}

TEST_F(PaletteColorDelegate, NameIsDrawnBesideTheSwatchAndElided)
{
    PaletteColorItemDelegate delegate;
    delegate.swatchSize = QSize(16, 16);
    delegate.textWidth = 64;
    delegate.SetIconsOnly(false);
    const QImage image = Paint(delegate, QStyle::State_None);
    // Counts pixels darker than 80. The background is 128 and the frame is white, so right of the
    // 16-pixel cell only the black text can add to the count.
    int dark = 0;
    for (int x = 19; x < 80; ++x)
        for (int y = 0; y < 16; ++y)
            dark += qGray(image.pixel(x, y)) < 80;
    EXPECT_GT(dark, 0);
    // Elided text never runs into the gap at the right edge.
    for (int x = 77; x < 80; ++x)
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(image.pixel(x, y), qRgb(128, 128, 128));
}

TEST_F(PaletteColorDelegate, EditorGrowsEvenlyToFitTheFont)
{
    PaletteColorItemDelegate delegate;
    delegate.swatchSize = QSize(16, 16);
    QFont font;
    int pixelSize = 6;
    for (; pixelSize < 20; ++pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).height() == 13)
            break;
    }
    // Measured again because the loop can also end without a match, leaving the last size tried in
    // the font.
    if (QFontMetrics(font).height() != 13)
        GTEST_SKIP() << "no font 13 pixels high here";
    option.fontMetrics = QFontMetrics(font);
    QLineEdit editor;
    delegate.updateEditorGeometry(&editor, option, index);
    // The editor needs 18 pixels in a row of 16, so one goes above and one below, which puts the
    // top at -1. Across, 19 + 61 reaches the row's right edge at 80.
    EXPECT_EQ(editor.geometry(), QRect(19, -1, 61, 18));
    option.rect = QRect(0, 0, 80, 30);
    delegate.updateEditorGeometry(&editor, option, index);
    EXPECT_EQ(editor.geometry(), QRect(19, 0, 61, 30)) << "tall rows stay as they are";
}
