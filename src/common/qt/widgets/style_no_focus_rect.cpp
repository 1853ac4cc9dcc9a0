/*
 * Drops the focus frame and hands every other primitive to the wrapped style, or to QCommonStyle's
 * own drawing when the constructor was given a null one.
 */
#include "qt/widgets/style_no_focus_rect.h"

StyleNoFocusRect::StyleNoFocusRect(QStyle* base) : mBase(base) {}

StyleNoFocusRect::~StyleNoFocusRect() = default;

void StyleNoFocusRect::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    if (element == PE_FrameFocusRect)
        return;
    if (mBase)
        mBase->drawPrimitive(element, option, painter, widget);
    else
        QCommonStyle::drawPrimitive(element, option, painter, widget);
}
