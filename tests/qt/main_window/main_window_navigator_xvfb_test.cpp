// The navigator panel of the real window: its buttons, title-bar menu and sliders under real clicks.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "painter/painter.h"
#include "qt/canvas/panel_navigator.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QDockWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using main_window_test::painter_of;
using test_support::wait_until;

// The buttons show pictures and name their shortcuts; the title-bar menu offers the greyscale view.
TEST(MainWindowNavigator, ButtonsShowPicturesAndShortcutsAndTheMenuTheGreyscaleView)
{
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    PanelNavigator* panel = window.GetNavigatorPanel();
    ASSERT_NE(panel, nullptr);
    const struct {
        const char* name;
        const char* tooltip;
    } rows[] = {
        {"buttonZoomOut", "Zoom out (-)"},
        {"buttonZoomIn", "Zoom in (+)"},
        {"buttonZoomReset", "Reset Zoom to 100%"},
        {"buttonZoomToFit", "Fit to Screen"},
        {"buttonRotationAngleDec", "Rotate Counterclockwise"},
        {"buttonRotationAngleInc", "Rotate Clockwise"},
        {"buttonRotationAngleReset", "Reset Rotation"},
        {"buttonFlip", "Flip"},
    };
    for (const auto& row : rows) {
        auto* button = panel->findChild<QPushButton*>(row.name);
        ASSERT_NE(button, nullptr) << row.name;
        EXPECT_TRUE(button->text().isEmpty()) << row.name;
        EXPECT_FALSE(button->icon().isNull()) << row.name;
        EXPECT_TRUE(button->toolTip().startsWith(row.tooltip))
            << row.name << ": " << button->toolTip().toStdString();
    }
    // A shortcut reaches the tooltip as "(key)".
    EXPECT_EQ(panel->findChild<QPushButton*>("buttonZoomIn")->toolTip(), "Zoom in (+)");
    panel->grab().save(test_support::output_dir() + "/navigator_panel.png");
    // The pictures are drawn for the program's dark panels.
    panel->setStyleSheet("QWidget { background: #3c3c3c; color: #d0d0d0; }");
    panel->grab().scaled(panel->size() * 2).save(test_support::output_dir() + "/navigator_panel_dark.png");
    panel->setStyleSheet(QString());

    // Docked, the panel sits in a scroll area inside its dock.
    QDockWidget* dock = DockWidget::Around(panel);
    ASSERT_NE(dock, nullptr);
    auto* titlebar = qobject_cast<TitlebarWidget*>(dock->titleBarWidget());
    ASSERT_NE(titlebar, nullptr);
    QAction* greyscale = nullptr;
    for (QAction* a : titlebar->GetMenu()->actions())
        if (a->property("id").toString() == "menuView_greyscale_view")
            greyscale = a;
    ASSERT_NE(greyscale, nullptr);
    EXPECT_TRUE(greyscale->isCheckable());
}

// A click on the zoom slider's track puts the handle under the pointer at once and zooms to the scale of
// that place; a plain slider would only step by a page.
TEST(MainWindowNavigator, AClickOnTheZoomSliderZoomsToThatPlace)
{
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    Painter* painter = painter_of(window);
    PanelNavigator* panel = window.GetNavigatorPanel();
    auto* slider = panel->findChild<QSliderClickNGo*>("sliderZoom");
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(wait_until([&]() { return slider->isVisible() && slider->maximum() == 400; }));
    const int before = slider->value();
    for (double share : {0.8, 0.25}) {
        const int x = int(slider->width() * share);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
        EXPECT_NEAR(slider->HandleRect().center().x(), x, 2);
        EXPECT_GT(std::abs(slider->value() - before), slider->pageStep() + 2);
        const float wanted = panel->ScaleFromSlider(float(slider->value()));
        EXPECT_TRUE(wait_until([&]() {
            return std::fabs(painter->GetViewport()->GetMapper().scale_x - wanted) < wanted * 0.02f;
        })) << "scale "
            << painter->GetViewport()->GetMapper().scale_x << ", wanted " << wanted;
    }
}
