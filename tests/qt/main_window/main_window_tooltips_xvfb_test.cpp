// Tool tips as the pointer brings them up over the Tools dock's buttons, with the program's style sheet:
// their text stands out from their ground, whatever the ground of the row the button sits in.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/panel_brushes.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using test_support::wait_until;

namespace {

double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The contrast of a shown tip: its ground (the pixel inside its border, left of the text) against the
// pixel of its text that differs most from the ground, as the usual contrast ratio (1 to 21).
double tip_contrast(QWidget* tip, const std::string& name)
{
    const QImage image = tip->grab().toImage();
    image.save(
        QString::fromStdString(test_support::output_dir().toStdString() + "/tooltip_" + name + ".png"));
    const QRgb ground = image.pixel(2, image.height() / 2);
    const double g = luminance(ground);
    double best = g;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x) {
            const double l = luminance(image.pixel(x, y));
            if (std::abs(l - g) > std::abs(best - g))
                best = l;
        }
    return (std::max(g, best) + 0.05) / (std::min(g, best) + 0.05);
}

QWidget* shown_tip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// The pointer rests on each button of the paint row and on tools beside it: the tip shows, and its text
// reads against its ground (a contrast of at least 4.5, as for body text).
TEST(MainWindowToolTips, TheToolsDocksTipsAreReadable)
{
    test_support::clear_settings();
    StylesheetManager::Instance().Init();
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    auto* brushes = window.findChild<PanelBrushes*>();
    ASSERT_NE(brushes, nullptr);
    brushes->grab().save(test_support::output_dir() + "/tooltip_tools_dock.png");
    for (const char* name : {"buttonPaintWatercolor", "buttonPaintAcrylic", "buttonPaintPencil",
                             "buttonToolEraser", "buttonToolWet", "buttonTransform"}) {
        SCOPED_TRACE(name);
        auto* button = brushes->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        ASSERT_FALSE(button->toolTip().isEmpty());
        // Off the buttons first, so that the tip of the one before goes and this one's comes anew.
        QTest::mouseMove(window.GetCanvasWidget(), window.GetCanvasWidget()->rect().center());
        ASSERT_TRUE(wait_until([] { return shown_tip() == nullptr; }, 60000));
        QTest::mouseMove(button, button->rect().center());
        QWidget* tip = nullptr;
        ASSERT_TRUE(wait_until(
            [&] {
                tip = shown_tip();
                auto* label = qobject_cast<QLabel*>(tip);
                return label && label->text() == button->toolTip();
            },
            60000))
            << "no tip over the button";
        EXPECT_GE(tip_contrast(tip, name), 4.5);
    }
    qApp->setStyleSheet(QString());
}
