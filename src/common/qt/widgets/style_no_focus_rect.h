#pragma once

#include <QCommonStyle>

// A per-view style that never draws the focus rectangle; every other primitive comes from the style the
// view had before (not owned; it must outlive this one).
class StyleNoFocusRect : public QCommonStyle {
public:
    explicit StyleNoFocusRect(QStyle* base);
    ~StyleNoFocusRect() override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    QStyle* mBase;
};
