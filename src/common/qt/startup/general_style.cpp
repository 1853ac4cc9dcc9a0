#include "qt/startup/general_style.h"

#include <QFocusFrame>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// A copy of a check box's option of its own kind (a view item's check box comes with a view item's), its
// enabled text in the ink given, drawn by `draw`.
template <class Draw> void draw_inked(const QStyleOption* option, const QColor& ink, Draw draw)
{
    const auto inked = [&](auto copy) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            copy.palette.setColor(group, QPalette::Text, ink);
        draw(&copy);
    };
    if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
        inked(QStyleOptionViewItem(*item));
    else if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
        inked(QStyleOptionButton(*button));
    else
        inked(QStyleOption(*option));
}

} // namespace

GeneralStyle::GeneralStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

GeneralStyle::~GeneralStyle() = default;

void GeneralStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (element == PE_FrameFocusRect)
        return;
    // Fusion ticks a check box in the text colour on the box's white ground: the style sheet's light text
    // made a tick that all but vanished. A light text on a light ground ticks in a dark ink instead; a
    // disabled box keeps its dimmed tick.
    if (element == PE_IndicatorCheckBox && option) {
        const QPalette& palette = option->palette;
        if (palette.color(QPalette::Active, QPalette::Text).lightness() > 160 &&
            palette.color(QPalette::Active, QPalette::Base).lightness() > 160) {
            draw_inked(option, QColor(0x24, 0x52, 0x7a), [&](const QStyleOption* inked) {
                QProxyStyle::drawPrimitive(element, inked, painter, widget);
            });
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void GeneralStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element == CE_FocusFrame && qobject_cast<const QFocusFrame*>(widget))
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

QRect GeneralStyle::subElementRect(SubElement element, const QStyleOption* option,
                                   const QWidget* widget) const
{
    switch (element) {
    case SE_CheckBoxLayoutItem:
    case SE_ComboBoxLayoutItem:
    case SE_PushButtonLayoutItem:
    case SE_RadioButtonLayoutItem:
        return option->rect;
    default:
        return QProxyStyle::subElementRect(element, option, widget);
    }
}

int GeneralStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_EtchDisabledText:
    case SH_DitherDisabledText:
        return 0;
    case SH_ToolTip_WakeUpDelay:
        return 400;
    case SH_Menu_FlashTriggeredItem:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
