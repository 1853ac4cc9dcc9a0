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

#include <memory>

namespace {

// What the style paints for one primitive into a white 40 x 20 picture.
QImage painted(const QStyle& style, QStyle::PrimitiveElement element, const QStyleOption& option)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    style.drawPrimitive(element, &option, &painter, nullptr);
    return image;
}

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
    focus.state = QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    EXPECT_NE(painted(*fusion, QStyle::PE_FrameFocusRect, focus), blank()); // the base would draw one
    EXPECT_EQ(painted(style, QStyle::PE_FrameFocusRect, focus), blank());

    QWidget host;
    QFocusFrame frame(&host);
    QStyleOption option;
    option.rect = QRect(0, 0, 40, 20);
    QImage image = blank();
    {
        QPainter painter(&image);
        style.drawControl(QStyle::CE_FocusFrame, &option, &painter, &frame);
    }
    EXPECT_EQ(image, blank());

    QCheckBox box(QStringLiteral("Check"));
    QStyleOptionButton button;
    button.initFrom(&box);
    button.rect = QRect(3, 4, 50, 20);
    for (QStyle::SubElement e : {QStyle::SE_CheckBoxLayoutItem, QStyle::SE_ComboBoxLayoutItem,
                                 QStyle::SE_PushButtonLayoutItem, QStyle::SE_RadioButtonLayoutItem})
        EXPECT_EQ(style.subElementRect(e, &button, &box), QRect(3, 4, 50, 20)) << int(e);
    EXPECT_EQ(style.styleHint(QStyle::SH_EtchDisabledText), 0);
    EXPECT_EQ(style.styleHint(QStyle::SH_DitherDisabledText), 0);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 400);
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
    item.state = QStyle::State_Selected | QStyle::State_Enabled | QStyle::State_Active;
    item.showDecorationSelected = true;
    const QImage selected = painted(style, QStyle::PE_PanelItemViewItem, item);
    EXPECT_NE(selected, blank());
    EXPECT_EQ(selected, painted(*fusion, QStyle::PE_PanelItemViewItem, item));
}
