#include "qt/startup/general_style.h"

GeneralStyle::GeneralStyle() : QProxyStyle(static_cast<QStyle*>(nullptr)) {}

int GeneralStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        return 400;
    case SH_Menu_FlashTriggeredItem:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
