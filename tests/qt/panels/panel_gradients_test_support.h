#pragma once
// The colour panel as the program builds it: inside the "Color" dock with the program's title bar (or
// without one), optionally joined to a real painter running in its own thread.
#include "painter/painter_test_support.h"

#include "core/settings.h"
#include "painter/painter.h"
#include "qt/colors/color_selector.h"
#include "qt/panels/panel_gradients.h"
#include "qt/panels/panel_gradients_ui.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/test_settings.h"

#include <QAction>
#include <QColor>

#include <memory>

namespace gradients_test {

struct GradientsDock {
    std::unique_ptr<DockWidgetGradients> dock;
    PanelGradients* panel = nullptr;

    explicit GradientsDock(bool withTitlebar = true, QSize size = QSize(260, 360))
    {
        dock =
            std::make_unique<DockWidgetGradients>(QStringLiteral("DockGradients"), QStringLiteral("Color"));
        if (withTitlebar)
            dock->SetTitlebar(new TitlebarWidget(dock.get()));
        panel = new PanelGradients(dock.get());
        dock->SetWidget(panel, false);
        dock->resize(size);
        dock->show();
        QCoreApplication::processEvents();
    }
    ~GradientsDock() = default;

    // Gives the panel that width through its dock, as a user dragging the dock's edge does.
    void SetPanelWidth(int width)
    {
        const int extra = dock->width() - panel->width();
        dock->resize(width + extra, dock->height());
        QCoreApplication::processEvents();
    }

    Ui_PanelGradients* ui() const { return panel->GetUi(); }
    QColor colour() const { return panel->GetBasicColor(); }
    // The three rows' spin boxes.
    std::array<int, 3> rows() const
    {
        return {ui()->spinboxHueRed->value(), ui()->spinboxSatGreen->value(), ui()->spinboxLumBlue->value()};
    }
    std::array<int, 3> sliders() const
    {
        return {ui()->sliderHueRed->value(), ui()->sliderSatGreen->value(), ui()->sliderLumBlue->value()};
    }
};

inline void store_palette_setting(const char* key, const QVariant& value)
{
    Settings settings;
    settings.beginGroup("palette");
    settings.setValue(key, value);
    settings.endGroup();
}

inline QVariant palette_setting(const char* key)
{
    Settings settings;
    settings.beginGroup("palette");
    const QVariant v = settings.value(key);
    settings.endGroup();
    return v;
}

inline QColor palette_colour(Painter* painter)
{
    const ColorA<unsigned char> c = painter->GetColors().GetBasicColor();
    return QColor(c.r, c.g, c.b, c.a);
}

// The selector's kind by class (the classic kinds share one meta-object).
inline QString selector_kind_name(ColorSelectorInterface* s)
{
    if (dynamic_cast<ColorSelectorSquareH*>(s))
        return "ColorSelectorSquareH";
    if (dynamic_cast<ColorSelectorClassicH*>(s))
        return "ColorSelectorClassicH";
    if (dynamic_cast<ColorSelectorClassicS*>(s))
        return "ColorSelectorClassicS";
    if (dynamic_cast<ColorSelectorClassicV*>(s))
        return "ColorSelectorClassicV";
    if (dynamic_cast<ColorSelectorClassicR*>(s))
        return "ColorSelectorClassicR";
    if (dynamic_cast<ColorSelectorClassicG*>(s))
        return "ColorSelectorClassicG";
    if (dynamic_cast<ColorSelectorClassicB*>(s))
        return "ColorSelectorClassicB";
    return s ? "other" : "none";
}

} // namespace gradients_test
