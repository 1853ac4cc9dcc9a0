#pragma once

#include <QProxyStyle>

// The application's own style over the toolkit's Fusion style: the place for the program's drawing of
// controls; for now it only keeps tooltips quick and menus without icons' frames.
class GeneralStyle : public QProxyStyle {
    Q_OBJECT

public:
    GeneralStyle();
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
