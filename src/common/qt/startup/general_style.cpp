#include "qt/startup/general_style.h"

#include <QFocusFrame>
#include <QStyleFactory>
#include <QStyleOption>

GeneralStyle::GeneralStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

GeneralStyle::~GeneralStyle() = default;

void GeneralStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (element == PE_FrameFocusRect)
        return;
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
