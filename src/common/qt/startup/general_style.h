#pragma once

#include <QProxyStyle>

// The application's own style over the toolkit's Fusion style: no focus rectangles or focus frames,
// layouts place buttons, check boxes and combo boxes by their own rectangles, disabled text is neither
// etched nor dithered, tooltips are quick and menus do not flash the chosen item.
class GeneralStyle : public QProxyStyle {
    Q_OBJECT

public:
    GeneralStyle();
    ~GeneralStyle() override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
