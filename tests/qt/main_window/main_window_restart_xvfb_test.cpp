// The main window after Ctrl+Q and a new start with the same settings, as a user meets it: the same size,
// the Tools panel's row of brushes whole, the Layers panel's buttons whole and where they were.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using main_window_test::painter_of;
using test_support::wait_until;

namespace {

// What one start shows: the window's size and, in window coordinates, the part of each watched widget that
// is on screen (empty when it is hidden or clipped away).
struct StartLook {
    QSize window;
    std::map<std::string, QRect> whole; // the widget's own rectangle
    std::map<std::string, QRect> shown; // the part of it that shows
};

std::string text(const QRect& r)
{
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           ", " + std::to_string(r.y());
}

void look_at(MainWindow& window, QWidget* widget, const std::string& name, StartLook* look)
{
    if (!widget)
        return;
    const QPoint at = widget->mapTo(&window, QPoint(0, 0));
    look->whole[name] = widget->rect().translated(at);
    look->shown[name] = widget->isVisible() ? widget->visibleRegion().boundingRect().translated(at) : QRect();
}

// The program started as main() starts it, its look read once the window has painted, then Ctrl+Q.
void start_look_and_quit(const char* shot, StartLook* look)
{
    MainWindow window;
    main_window_test::KeyRouter router(window);
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
    // The set-up repaints the window a tenth of a second on, as the restored docks left it.
    QTest::qWait(200);
    QCoreApplication::processEvents();

    look->window = window.size();
    auto* brushes = window.findChild<PanelBrushes*>();
    ASSERT_NE(brushes, nullptr);
    look_at(window, brushes->findChild<QWidget*>("framePaintModes"), "the Tools panel's brush row", look);
    PanelLayers* layers = window.GetLayersPanel();
    ASSERT_NE(layers, nullptr);
    for (const char* name : {"buttonNew", "buttonNewEditable", "buttonNewCorona", "buttonDuplicate",
                             "buttonCollapse", "buttonDelete"})
        look_at(window, layers->findChild<QAbstractButton*>(name), std::string("the Layers panel's ") + name,
                look);
    window.grab().save(test_support::output_dir() + "/" + shot);

    const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000))
        << "Ctrl+Q did not close the window";
}

} // namespace

// A first start, Ctrl+Q, a second start: the second has the first's size and shows the brush row and the
// Layers panel's buttons as the first did, the brush row whole.
TEST(MainWindowRestart, AfterCtrlQTheNextStartComesBackWhole)
{
    test_support::clear_settings();
    // The program's own look, whose sizes decide what the docks hold.
    StylesheetManager::Instance().Init();
    struct PlainLookAfter {
        ~PlainLookAfter() { qApp->setStyleSheet(QString()); }
    } plain;
    StartLook first, second;
    ASSERT_NO_FATAL_FAILURE(start_look_and_quit("restart_first_start.png", &first));
    ASSERT_NO_FATAL_FAILURE(start_look_and_quit("restart_second_start.png", &second));

    EXPECT_EQ(second.window, first.window)
        << "first " << first.window.width() << " x " << first.window.height() << ", then "
        << second.window.width() << " x " << second.window.height();
    ASSERT_FALSE(first.whole.empty());
    for (const auto& [name, whole] : first.whole) {
        SCOPED_TRACE(name);
        EXPECT_EQ(second.whole[name], whole) << text(second.whole[name]) << ", was " << text(whole);
        EXPECT_EQ(second.shown[name], first.shown[name])
            << "the second start shows " << text(second.shown[name]) << " of it, the first "
            << text(first.shown[name]);
    }
    const std::string row = "the Tools panel's brush row";
    EXPECT_EQ(first.shown[row], first.whole[row]) << "the first start shows " << text(first.shown[row]);
    EXPECT_EQ(second.shown[row], second.whole[row]) << "the second start shows " << text(second.shown[row]);
}
