/*
 * Checks, mostly by pixels, how two styles differ from Fusion. The helpers paint one primitive
 * through a style into a small white picture; a test then compares it with an untouched white
 * picture, with Fusion's own result, or by the contrast of its darkest pixel. Painting through
 * Fusion as well shows that the same option does draw something there, or gives the picture to
 * match. Layout rectangles and style hints are read from the style directly.
 */
#include "qt/startup/general_style.h"
#include "qt/widgets/style_no_focus_rect.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFocusFrame>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// What the style paints for one primitive into a white 40 x 20 picture.
QImage painted(const QStyle& style, QStyle::PrimitiveElement element, const QStyleOption& option)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so without this fill two pictures could differ where
    // nothing was drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    style.drawPrimitive(element, &option, &painter, nullptr);
    return image;
}

// Size and format must stay the same as in painted(), or the comparisons with its result stop
// telling whether something was drawn.
QImage blank()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST(GeneralStyle, NoFocusDecorationsAndPlainLayoutRects)
{
    GeneralStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOptionFocusRect focus;
    focus.rect = QRect(2, 2, 36, 16);
    focus.palette = fusion->standardPalette();
    // Fusion draws the focus rectangle only when State_KeyboardFocusChange is set; without it the
    // control check below would fail.
    focus.state = QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    EXPECT_NE(painted(*fusion, QStyle::PE_FrameFocusRect, focus), blank()); // the base would draw one
    EXPECT_EQ(painted(style, QStyle::PE_FrameFocusRect, focus), blank());

    QWidget host;
    QFocusFrame frame(&host);
    QStyleOption option;
    option.rect = QRect(0, 0, 40, 20);
    QImage image = blank();
    {
        // The inner scope ends the painter before the picture is compared.
        QPainter painter(&image);
        style.drawControl(QStyle::CE_FocusFrame, &option, &painter, &frame);
    }
    EXPECT_EQ(image, blank());

    QCheckBox box(QStringLiteral("Check"));
    QStyleOptionButton button;
    button.initFrom(&box);
    // Set after initFrom(), which overwrites the rect with the widget's own. The origin is off
    // zero so that a shifted or shrunken layout rect shows up.
    button.rect = QRect(3, 4, 50, 20);
    for (QStyle::SubElement e : {QStyle::SE_CheckBoxLayoutItem, QStyle::SE_ComboBoxLayoutItem,
                                 QStyle::SE_PushButtonLayoutItem, QStyle::SE_RadioButtonLayoutItem})
        EXPECT_EQ(style.subElementRect(e, &button, &box), QRect(3, 4, 50, 20)) << int(e);
    EXPECT_EQ(style.styleHint(QStyle::SH_EtchDisabledText), 0);
    EXPECT_EQ(style.styleHint(QStyle::SH_DitherDisabledText), 0);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 400);
}

// A ticked check box in the program's look: the style sheet's light text (#e0e0e0) on the box's white
// ground. Fusion ticks it in that text colour, near 1.9 to 1; the program's style ticks it dark enough to
// read as a text does. A disabled box keeps Fusion's dimmed tick.
TEST(GeneralStyle, ATickedCheckBoxShowsItsTickOnTheWhiteBox)
{
    GeneralStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // Contrast ratio from relative luminance, the same in either order of colours: 1 for equal
    // colours, (1 + 0.05) / (0 + 0.05) = 21 for black on white.
    const auto contrast = [](const QColor& a, const QColor& b) {
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) {
                v /= 255.0;
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
        };
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // The darkest pixel inside the box, away from its frame, against the box's white.
    const auto tick = [&](const QStyle& s, bool enabled) {
        QStyleOptionButton option;
        option.palette = fusion->standardPalette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            option.palette.setColor(group, QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
        // The light text goes into the Active and Inactive groups only, so choosing Disabled here
        // leaves the standard dimmed colour in use.
        option.palette.setCurrentColorGroup(enabled ? QPalette::Active : QPalette::Disabled);
        option.rect = QRect(3, 3, 14, 14);
        option.state = QStyle::State_On | (enabled ? QStyle::State_Enabled : QStyle::State_None);
        const QImage image = painted(s, QStyle::PE_IndicatorCheckBox, option);
        QColor darkest = Qt::white;
        // The box covers pixels 3 to 16, so scanning 6 to 13 skips three on each side. With no
        // tick drawn, darkest stays white and the contrast is 1.
        for (int y = 6; y < 14; ++y)
            for (int x = 6; x < 14; ++x)
                if (qGray(image.pixel(x, y)) < qGray(darkest.rgb()))
                    darkest = QColor(image.pixel(x, y));
        return contrast(darkest, Qt::white);
    };
    EXPECT_LT(tick(*fusion, true), 3.0) << "Fusion's own tick reads here; the case shows nothing";
    EXPECT_GE(tick(style, true), 4.5);
    EXPECT_NEAR(tick(style, false), tick(*fusion, false), 0.01) << "the disabled tick changed";
}

TEST(StyleNoFocusRect, OnlyTheFocusRectangleIsLeftOut)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    StyleNoFocusRect style(fusion.get());
    QStyleOptionFocusRect focus;
    focus.rect = QRect(2, 2, 36, 16);
    focus.palette = fusion->standardPalette();
    focus.state = QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    EXPECT_EQ(painted(style, QStyle::PE_FrameFocusRect, focus), blank());

    QStyleOptionViewItem item;
    item.rect = QRect(0, 0, 40, 20);
    item.palette = fusion->standardPalette();
    // A selected item gives the panel a highlight to paint, so the equality below compares more
    // than two white pictures.
    item.state = QStyle::State_Selected | QStyle::State_Enabled | QStyle::State_Active;
    item.showDecorationSelected = true;
    const QImage selected = painted(style, QStyle::PE_PanelItemViewItem, item);
    EXPECT_NE(selected, blank());
    EXPECT_EQ(selected, painted(*fusion, QStyle::PE_PanelItemViewItem, item));
}
