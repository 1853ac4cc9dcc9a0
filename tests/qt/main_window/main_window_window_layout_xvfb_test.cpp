// The window as a new user sees it with the program's own style sheet: a command that cannot be chosen reads
// dimmed, a status message moves nothing under the pointer, the Window menu brings a closed dock back in
// front, and at the screen sizes of small and common laptops the timeline's labels, the Layers list's names
// and the window itself (at every interface scale) fit.
#include "qt/main_window/main_window.h"

#include "core/application_info.h"

#include "main_window_painter_support.h"
#include "model/animation/animation_manager.h"

#include "main_window_look_support.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/navigator_widget.h"
#include "qt/canvas/panel_navigator.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_preferences_page_general_ui.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_brush_editor.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_gradients.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/timeline_dock.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "support/wheel_notch.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using main_window_test::painter_of;
using test_support::user_wheel_notch;
using test_support::wait_until;

using main_window_test::ground_of;
using main_window_test::ProgramLook;
using main_window_test::text_contrast;

namespace {

QMenu* menu_of_bar(MainWindow& window, const char* title)
{
    for (QAction* top : window.menuBar()->actions())
        if (top->text() == title)
            return top->menu();
    return nullptr;
}

// Opens a menu of the menu bar with the mouse.
void open_menu(MainWindow& window, QMenu* menu)
{
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(wait_until("the menu to open", [&] { return menu->isVisible(); }));
}

// Chooses an entry of an open menu with the mouse and waits until the menu has closed.
void choose(QMenu* menu, QAction* entry)
{
    const QPoint at = menu->actionGeometry(entry).center();
    ASSERT_FALSE(at.isNull());
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until("the menu to close", [&] { return !menu->isVisible(); }));
}

bool show_window(MainWindow& window, const QRect& geometry)
{
    window.StartPeriodicUpdate();
    window.setGeometry(geometry);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 60000))
        return false;
    if (!main_window_test::wait_for_first_title(window))
        return false;
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window, 60000);
}

QDockWidget* dock_named(MainWindow& window, const QString& name)
{
    for (QDockWidget* dock : window.findChildren<QDockWidget*>())
        if (dock->objectName() == name)
            return dock;
    return nullptr;
}

// The title of the front tab of the tab group that holds the dock; empty when it is in none.
QString front_tab(MainWindow& window, QDockWidget* dock)
{
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        if (!bar->isVisible())
            continue;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == dock->windowTitle())
                return bar->tabText(bar->currentIndex());
    }
    return QString();
}

void shot(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    widget->grab().save(test_support::output_dir() + "/" + name + ".png");
}

} // namespace

// On a locked corona layer the Corona Fields entries that would change the fields read dimmed beside the
// entries that can be chosen, and every kind of control reads dimmed when disabled.
TEST(MainWindowDisabledLook, ACommandThatCannotBeChosenReadsDimmerThanOneThatCan)
{
    ProgramLook look;
    MainWindow window;
    ASSERT_TRUE(show_window(window, QRect(0, 0, 1200, 900)));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    Painter* painter = painter_of(window);
    PanelLayers* panel = window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    auto layers = [&] {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    };
    const int before = layers();
    auto* corona = panel->findChild<QPushButton*>("buttonNewCorona");
    ASSERT_NE(corona, nullptr);
    QTest::mouseClick(corona, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the corona layer", [&] { return layers() == before + 1; }));
    ASSERT_TRUE(painter_caught_up(painter));
    auto* lock = panel->findChild<QPushButton*>("buttonLock");
    ASSERT_NE(lock, nullptr);
    QTest::mouseClick(lock, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the layer locked", [&] {
        bool locked = false;
        in_painter(window, [&](Painter* p) { locked = p->GetLayerManager()->GetCurrentLayer()->IsLocked(); });
        return locked;
    }));
    ASSERT_TRUE(painter_caught_up(painter));

    // Layer > Corona Fields, with the mouse.
    QMenu* layer = menu_of_bar(window, "&Layer");
    ASSERT_NE(layer, nullptr);
    QMenu* fields = window.findChild<QMenu*>("menuLayers_corona_fields");
    ASSERT_NE(fields, nullptr);
    ASSERT_NO_FATAL_FAILURE(open_menu(window, layer));
    const QPoint at = layer->actionGeometry(fields->menuAction()).center();
    QTest::mouseMove(layer, at);
    QTest::mouseClick(layer, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until("the Corona Fields menu", [&] { return fields->isVisible(); }));
    QTest::qWait(100);
    QApplication::processEvents();
    const QImage layerPicture = layer->grab().toImage();
    const QImage fieldsPicture = fields->grab().toImage();
    layerPicture.save(test_support::output_dir() + "/disabled_look_layer_menu.png");
    fieldsPicture.save(test_support::output_dir() + "/disabled_look_corona_fields_menu.png");

    QAction* newLayer = main_window_test::menu_action(window, "menuLayers_new_layer");
    QAction* randomize = main_window_test::menu_action(window, "menuLayers_randomize_fields");
    QAction* copy = main_window_test::menu_action(window, "menuLayers_copy_field_settings");
    ASSERT_NE(randomize, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(randomize->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    const int dimmed = text_contrast(fieldsPicture, fields->actionGeometry(randomize));
    const int bright = text_contrast(fieldsPicture, fields->actionGeometry(copy));
    EXPECT_GT(bright - dimmed, 40) << "Randomize Fields " << dimmed << ", Copy Field Settings " << bright;
    if (newLayer && newLayer->isEnabled()) {
        const int newLayerText = text_contrast(layerPicture, layer->actionGeometry(newLayer));
        EXPECT_GT(newLayerText - dimmed, 40)
            << "Randomize Fields " << dimmed << ", New Layer " << newLayerText;
    }
    fields->hide();
    layer->hide();
    ASSERT_TRUE(wait_until("the menus to close", [&] { return !layer->isVisible(); }));

    // Each kind of control, enabled and disabled, in a dialog of the program's look.
    QDialog dialog(&window);
    auto* row = new QHBoxLayout(&dialog);
    struct Kind {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Kind kinds[] = {
        {"label", [] { return new QLabel("Shape"); }},
        {"push button", [] { return new QPushButton("Apply"); }},
        {"tool button",
         [] {
             auto* b = new QToolButton;
             b->setText("Tool");
             return b;
         }},
        {"check box", [] { return new QCheckBox("Fill"); }},
        {"radio button", [] { return new QRadioButton("Dry"); }},
        {"spin box",
         [] {
             auto* s = new QSpinBox;
             s->setRange(0, 99999);
             s->setValue(88888);
             return s;
         }},
        {"line edit", [] { return new QLineEdit("Name"); }},
        {"combo box",
         [] {
             auto* c = new QComboBox;
             c->addItem("Normal");
             return c;
         }},
        {"group box", [] { return new QGroupBox("Grain"); }},
    };
    std::vector<std::pair<QWidget*, QWidget*>> pairs;
    for (const Kind& kind : kinds) {
        QWidget* on = kind.make();
        QWidget* off = kind.make();
        off->setEnabled(false);
        on->setMinimumSize(70, 30);
        off->setMinimumSize(70, 30);
        row->addWidget(on);
        row->addWidget(off);
        pairs.emplace_back(on, off);
    }
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
    QApplication::processEvents();
    const QImage controls = dialog.grab().toImage();
    controls.save(test_support::output_dir() + "/disabled_look_controls.png");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        // The label's part of a check box or radio button, without its indicator.
        const auto textPart = [](QWidget* w) {
            QRect r = w->geometry();
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
                r.setLeft(r.left() + w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                          w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w));
            return r;
        };
        const int enabledText = text_contrast(controls, textPart(pairs[i].first));
        const int disabledText = text_contrast(controls, textPart(pairs[i].second));
        // Readable when enabled, and plainly dimmer when not.
        EXPECT_GT(enabledText, 100) << "the enabled control's text hardly stands out";
        EXPECT_GT(enabledText - disabledText, 40)
            << "enabled " << enabledText << ", disabled " << disabledText;
    }
    dialog.hide();
}

// A message in the status line (the Layers panel's Delete on the last layer says why it does nothing) moves
// neither the Layers panel's buttons nor the canvas.
TEST(MainWindowStatusLine, AMessageMovesNeitherThePanelsButtonsNorTheCanvas)
{
    ProgramLook look;
    MainWindow window;
    ASSERT_TRUE(show_window(window, QRect(0, 0, 1280, 1000)));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    PanelLayers* panel = window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    auto* remove = panel->findChild<QPushButton*>("buttonDelete");
    auto* add = panel->findChild<QPushButton*>("buttonNew");
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(add, nullptr);
    QWidget* canvas = window.GetCanvasWidget();
    QTest::qWait(200);
    QApplication::processEvents();
    const QPoint buttonBefore = add->mapToGlobal(QPoint(0, 0));
    const QRect canvasBefore(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
    shot(&window, "status_line_before_message");

    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(
        wait_until("the status message", [&] { return !window.statusBar()->currentMessage().isEmpty(); }));
    EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), "The last layer cannot be removed.");
    QTest::qWait(200);
    QApplication::processEvents();
    shot(&window, "status_line_with_message");
    EXPECT_EQ(add->mapToGlobal(QPoint(0, 0)), buttonBefore);
    EXPECT_EQ(QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()), canvasBefore);
    // The status line was there before: its own place did not change either.
    EXPECT_TRUE(window.statusBar()->isVisible());
    // And its words can be read: light on the bar's ground, as every text of the look. Taken from the
    // window, which paints the ground the bar lies on.
    QStatusBar* status = window.statusBar();
    const QImage bar = window.grab(QRect(status->mapTo(&window, QPoint(0, 0)), status->size())).toImage();
    const QRect words(0, 0, std::min(bar.width(), 400), bar.height());
    EXPECT_GE(main_window_test::rendered_text_ratio(bar, words), 4.5)
        << "the status message stands at " << main_window_test::rendered_text_ratio(bar, words)
        << " to 1 on its ground";
}

// File > Save As: the "Files of type" list reads as the box it opens from, not as disabled entries.
TEST(MainWindowStatusLine, SaveAsFileTypesReadOnTheirGround)
{
    ProgramLook look;
    MainWindow window;
    ASSERT_TRUE(show_window(window, QRect(0, 0, 1280, 1000)));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    std::vector<std::pair<std::string, double>> entries;
    bool seen = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        seen = true;
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (types && types->count() > 1) {
            types->showPopup();
            QAbstractItemView* view = types->view();
            wait_until(
                "the list of file types open", [&] { return view->isVisible(); }, 10000);
            QApplication::processEvents();
            const QImage shown = view->grab().toImage();
            shown.save(test_support::output_dir() + "/save_as_file_types.png");
            for (int row = 0; row < types->count(); ++row) {
                const QModelIndex index = view->model()->index(row, 0);
                if (index == view->currentIndex())
                    continue; // the chosen row carries the selection's colours
                const QRect rect = view->visualRect(index);
                if (rect.isEmpty() || !shown.rect().intersects(rect))
                    continue;
                entries.emplace_back(types->itemText(row).toStdString(),
                                     main_window_test::rendered_text_ratio(shown, rect));
            }
            types->hidePopup();
        }
        dialog->reject();
    });
    poll.start();
    QAction* saveAs = main_window_test::menu_action(window, "menuFile_save_as");
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();
    poll.stop();
    ASSERT_TRUE(seen) << "no Save As dialog";
    ASSERT_FALSE(entries.empty()) << "no file types to read";
    for (const auto& [text, ratio] : entries)
        EXPECT_GE(ratio, 4.5) << "'" << text << "' stands at " << ratio << " to 1 on its ground";
}

// File > Preferences, the Pen pressure page: its check boxes read as the enabled controls they are.
TEST(MainWindowStatusLine, PenPressureCheckBoxesReadOnTheirGround)
{
    ProgramLook look;
    MainWindow window;
    ASSERT_TRUE(show_window(window, QRect(0, 0, 1280, 1000)));
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    std::vector<std::pair<std::string, double>> boxes;
    bool shown = false;
    QTimer::singleShot(0, dialog, [&] {
        shown = dialog->isVisible();
        ListWidgetOneColumn* list = dialog->GetContents();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text() == QLatin1String("Pen pressure"))
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualItemRect(list->item(row)).center());
        QApplication::processEvents();
        QWidget* page = nullptr;
        for (auto* tabs : dialog->findChildren<QTabWidget*>(QStringLiteral("tabwidgetPressure")))
            if (tabs->isVisible())
                page = tabs->currentWidget();
        if (page) {
            const QImage picture = dialog->grab().toImage();
            picture.save(test_support::output_dir() + "/preferences_pen_pressure_look.png");
            for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
                if (!box->isVisible() || !box->isEnabled())
                    continue;
                QStyleOptionButton option;
                option.initFrom(box);
                option.text = box->text();
                const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
                const QRect at(box->mapTo(dialog, text.topLeft()), text.size());
                boxes.emplace_back(box->text().toStdString(),
                                   main_window_test::rendered_text_ratio(picture, at));
            }
        }
        QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    main_window_test::menu_action(window, "menuFile_preferences")->trigger();
    ASSERT_TRUE(shown);
    ASSERT_FALSE(boxes.empty()) << "no enabled check box on the Pen pressure page";
    for (const auto& [text, ratio] : boxes)
        EXPECT_GE(ratio, 4.5) << "'" << text << "' stands at " << ratio << " to 1 on its ground";
}

// Window > a dock's entry, after the dock was closed, brings it back as the front tab of its group: every
// dock of the Window menu, each put in a tab group first and closed with the same entry.
TEST(MainWindowWindowMenu, EachDockEntryBringsItsClosedDockBackInFront)
{
    ProgramLook look;
    MainWindow window;
    ASSERT_TRUE(show_window(window, QRect(0, 0, 1280, 1000)));
    QMenu* menu = menu_of_bar(window, "&Window");
    ASSERT_NE(menu, nullptr);
    std::vector<QAction*> entries;
    for (QAction* a : menu->actions())
        for (QDockWidget* dock : window.findChildren<QDockWidget*>())
            if (dock->toggleViewAction() == a)
                entries.push_back(a);
    ASSERT_GE(entries.size(), 9u);
    QDockWidget* partnerOfAll = dock_named(window, "DockStencils");
    QDockWidget* layersDock = dock_named(window, "DockLayers");
    ASSERT_NE(partnerOfAll, nullptr);
    ASSERT_NE(layersDock, nullptr);
    for (QAction* entry : entries) {
        QDockWidget* dock = nullptr;
        for (QDockWidget* d : window.findChildren<QDockWidget*>())
            if (d->toggleViewAction() == entry)
                dock = d;
        ASSERT_NE(dock, nullptr);
        SCOPED_TRACE(dock->objectName().toStdString());
        QDockWidget* partner = dock == partnerOfAll ? layersDock : partnerOfAll;
        // The dock in the partner's tab group, shown, and the partner in front.
        if (!partner->isVisible())
            partner->toggleViewAction()->trigger();
        if (!dock->isVisible())
            dock->toggleViewAction()->trigger();
        if (dock->isFloating())
            dock->setFloating(false);
        // (The timeline keeps to the top and bottom: it comes back alone.)
        const bool grouped = dock->isAreaAllowed(window.dockWidgetArea(partner));
        if (grouped && !window.tabifiedDockWidgets(partner).contains(dock))
            window.tabifyDockWidget(partner, dock);
        partner->raise();
        ASSERT_TRUE(wait_until("the partner in front", [&] { return !partner->visibleRegion().isEmpty(); }));
        // Closed through its entry, then brought back through it.
        ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
        ASSERT_NO_FATAL_FAILURE(choose(menu, entry));
        ASSERT_TRUE(wait_until("the dock closed", [&] { return !dock->isVisible(); }));
        ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
        ASSERT_NO_FATAL_FAILURE(choose(menu, entry));
        ASSERT_TRUE(wait_until("the dock open again", [&] { return dock->isVisible(); }));
        QApplication::processEvents();
        if (grouped) {
            EXPECT_EQ(front_tab(window, dock).toStdString(), dock->windowTitle().toStdString());
        }
        EXPECT_FALSE(dock->visibleRegion().isEmpty()) << "hidden behind its tab group";
    }
    shot(&window, "window_menu_docks_back");
}

// Window > Brush Creator: its labels (Shape, Grain, Pressure, the sliders' names) read light on the window's
// dark ground, as on the tool panels.
TEST(MainWindowDisabledLook, TheBrushCreatorsLabelsStandOutFromTheirGround)
{
    ProgramLook look;
    MainWindow window;
    ASSERT_TRUE(show_window(window, QRect(0, 0, 1280, 1000)));
    QMenu* menu = menu_of_bar(window, "&Window");
    ASSERT_NE(menu, nullptr);
    QAction* entry = main_window_test::menu_action(window, "menuWindow_panel_brush_editor");
    ASSERT_NE(entry, nullptr);
    ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
    ASSERT_NO_FATAL_FAILURE(choose(menu, entry));
    QWidget* panel = window.GetBrushEditorPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(wait_until("the Brush Creator", [&] { return panel->isVisible(); }));
    QTest::qWait(200);
    QApplication::processEvents();
    const QImage picture = panel->grab().toImage();
    picture.save(test_support::output_dir() + "/brush_creator_look.png");
    int checked = 0;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        // The labels shown whole (the lower ones lie below the panel's scrolled part).
        if (!label->isVisible() || label->text().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull() ||
            label->visibleRegion().boundingRect() != label->rect())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        ++checked;
        // Judged over the text's own box: a heading across the panel's width is mostly ground.
        const QRect text =
            QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                label->fontMetrics().size(0, label->text()), label->contentsRect());
        const QRect part(label->mapTo(panel, text.topLeft()), text.size());
        EXPECT_GT(text_contrast(picture, part), 100) << "the label reads pale on its ground";
    }
    EXPECT_GE(checked, 6);
}

// ---- the window at the screen sizes of small and common laptops ------------------------------------------

namespace {

struct ScreenCase {
    int width;
    int height;
    // The Layers list's whole rows at the least with six layers, at the first start at 100 %.
    int leastWholeRows;
    // The largest interface scale at which every panel fits the screen's height whole: above it the
    // navigator, the tool options or the colour selector give up some of their height and scroll.
    int wholeUpToPercent;
};

std::string screen_name(const testing::TestParamInfo<ScreenCase>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// The interface scale the window is built at (as a start with that scale kept from the last session).
struct StartScale {
    explicit StartScale(float multiplier) { DpiManager::Instance().SetMultiplier(multiplier); }
};

template <int StartPercent> class OnScreenAt : public testing::TestWithParam<ScreenCase> {
protected:
    // The window as a maximized one: the whole available area of the screen (the test display has no
    // window manager to maximize it).
    void Open()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->size(), QSize(this->GetParam().width, this->GetParam().height))
            << "runs on a screen of its size (tests/support/own_display.sh gives it one by the test's name)";
        area = screen->availableGeometry();
        ASSERT_TRUE(show_window(window, area));
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    }
    QString Name(const char* what) const
    {
        return QString("%1_%2x%3").arg(what).arg(this->GetParam().width).arg(this->GetParam().height);
    }
    // Whether the window's frame and each docked dock shown lie on the screen.
    bool Within() const
    {
        if (!area.contains(window.frameGeometry()))
            return false;
        for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
            if (!dock->isVisible() || dock->isFloating() || dock->visibleRegion().isEmpty())
                continue;
            const QRect onScreen(dock->mapToGlobal(QPoint(0, 0)), dock->size());
            if (onScreen.bottom() > area.bottom() || onScreen.right() > area.right())
                return false;
        }
        return true;
    }
    // What the user sees of the window's arrangement: its frame, each dock shown with its place and size,
    // and the panels that show a scroll bar.
    QString Arrangement() const
    {
        const QRect frame = window.frameGeometry();
        QString seen = QString("window %1,%2 %3x%4")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height());
        for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
            if (!dock->isVisible())
                continue;
            const QRect r = dock->geometry();
            seen += QString("; %1 %2,%3 %4x%5")
                        .arg(dock->objectName())
                        .arg(r.x())
                        .arg(r.y())
                        .arg(r.width())
                        .arg(r.height());
            if (auto* scroll = qobject_cast<QScrollArea*>(dock->widget());
                scroll && scroll->verticalScrollBar()->isVisible())
                seen += " scrolls";
        }
        return seen;
    }
    // The window's place and size as the X server shows it: the program's requests reach the server, and
    // its answers come back, in their own time.
    QRect ShownByTheServer() const
    {
        xcb_connection_t* server = xcb_connect(nullptr, nullptr);
        QRect shown;
        if (!xcb_connection_has_error(server)) {
            if (xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(
                    server, xcb_get_geometry(server, xcb_drawable_t(window.winId())), nullptr)) {
                shown = QRect(reply->x, reply->y, reply->width, reply->height);
                std::free(reply);
            }
        }
        xcb_disconnect(server);
        return shown;
    }
    // A change of scale is laid out over several passes of the event loop (the columns, the Tools panel's
    // rows, then the check against the screen that lets panels give way or take back their height), and on
    // a busy machine the window may show a passing arrangement for a while. The window has settled once it
    // lies within the screen, the X server shows it where the program placed it, and what the user sees
    // stays the same over five passes of the event loop.
    testing::AssertionResult WaitUntilSettled()
    {
        QString last;
        int same = 0;
        return wait_until(
            "the window laid out within the screen, shown so by the X server and unchanged over five passes",
            [&] {
                QTest::qWait(20);
                const QString now = Arrangement();
                if (now != last || !Within() || ShownByTheServer() != window.geometry()) {
                    last = now;
                    same = 0;
                    return false;
                }
                return ++same >= 5;
            },
            60000, [&] { return last.toStdString(); });
    }
    // Everything the user needs of the window lies on the screen: its frame, and each docked dock shown.
    void ExpectWithinTheScreen(const std::string& when)
    {
        SCOPED_TRACE(when);
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << "the window " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " on a screen area of " << area.width() << "x" << area.height();
        for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
            if (!dock->isVisible() || dock->isFloating() || dock->visibleRegion().isEmpty())
                continue;
            const QRect onScreen(dock->mapToGlobal(QPoint(0, 0)), dock->size());
            EXPECT_LE(onScreen.bottom(), area.bottom()) << dock->objectName().toStdString() << " runs off";
            EXPECT_LE(onScreen.right(), area.right()) << dock->objectName().toStdString() << " runs off";
        }
    }

    // Where the screen has room, no docked panel but the lists that scroll in themselves hides part of
    // itself behind a scroll bar: each shows whole.
    void ExpectPanelsWhole()
    {
        for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
            auto* scroll = qobject_cast<QScrollArea*>(dock->widget());
            if (!scroll || !dock->isVisible() || dock->isFloating() || dock->visibleRegion().isEmpty() ||
                dock->objectName() == "DockLayers")
                continue;
            SCOPED_TRACE(dock->objectName().toStdString());
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the panel scrolls";
            EXPECT_GE(scroll->viewport()->height(), scroll->widget()->minimumSizeHint().height())
                << "the panel is cut";
        }
    }

    // The Layers list's rows that the user sees whole on the screen: inside the list, and not scrolled
    // out of sight in the dock (the list's visible part, clipped by the dock's scroll area).
    int WholeLayerRows() const
    {
        auto* view = window.GetLayersPanel()->findChild<LayersView*>();
        if (!view || !view->isVisible())
            return 0;
        const QRegion seen = view->viewport()->visibleRegion();
        int whole = 0;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QRect r = view->visualRect(view->model()->index(row, 2));
            const QRect across(view->viewport()->rect().left(), r.top(), view->viewport()->width(),
                               r.height());
            if (!r.isEmpty() && seen.intersected(across) == QRegion(across))
                ++whole;
        }
        return whole;
    }

    // The Layers panel's opacity box shows its "100" whole, not "10" with the last figure cut.
    void ExpectOpacityReadsWhole()
    {
        auto* box = window.GetLayersPanel()->findChild<QSpinBox*>("spinboxOpacity");
        ASSERT_NE(box, nullptr);
        auto* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "100");
        edit->setCursorPosition(0);
        const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        EXPECT_LE(start + edit->fontMetrics().horizontalAdvance(edit->text()), edit->contentsRect().right())
            << "a box of " << box->width() << " pixels";
    }

    ProgramLook look;
    StartScale start{float(StartPercent) / 100.0f};
    MainWindow window;
    QRect area;
};

using MainWindowOnScreen = OnScreenAt<100>;
// Started at the largest scale the slider offers.
class MainWindowStartsLargeOnScreen : public OnScreenAt<200> {};

// The value a box shows reads whole: its text from the first figure to the last lies inside the box.
void expect_box_reads_whole(QAbstractSpinBox* box)
{
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    ASSERT_FALSE(edit->text().isEmpty());
    SCOPED_TRACE(box->objectName().toStdString() + " showing " + edit->text().toStdString());
    const int start = edit->cursorPosition();
    edit->setCursorPosition(0);
    const int left = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    edit->setCursorPosition(start);
    EXPECT_LE(left + edit->fontMetrics().horizontalAdvance(edit->text()), edit->contentsRect().right())
        << "a box of " << box->width() << "x" << box->height();
    EXPECT_GE(box->height(), box->minimumSizeHint().height()) << "the box is cut in height";
}

// The widgets a user reads or works on a page: labels, sliders, value boxes, check and radio buttons, lists.
std::vector<QWidget*> rows_of(QWidget* page)
{
    std::vector<QWidget*> rows;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
            qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractSlider*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w))
            rows.push_back(w);
    }
    return rows;
}

// Started at an interface scale kept from the last session, on a small or a common laptop screen.
template <int StartPercent> class DialogsOnScreenAt : public OnScreenAt<StartPercent> {
public:
    using OnScreenAt<StartPercent>::Open;
    using OnScreenAt<StartPercent>::Name;
    using OnScreenAt<StartPercent>::window;
    using OnScreenAt<StartPercent>::area;
};
class DialogsOnScreenAt100 : public DialogsOnScreenAt<100> {};
class DialogsOnScreenAt150 : public DialogsOnScreenAt<150> {};
class DialogsOnScreenAt200 : public DialogsOnScreenAt<200> {};

// Ctrl+comma: the Preferences dialog lies within the screen; on its General page the Interface Scale
// slider can be reached (scrolled to where the page is taller than the dialog) and shows whole, and no
// row of the page is squashed below its height or drawn over another. Ctrl+N: the New Artwork dialog lies
// within the screen with OK and Cancel on it, its size boxes showing their values whole; so does Scene
// Settings from the File menu, even over a window larger than the screen.
template <class Fixture> void expect_dialogs_fit(Fixture& f)
{
    ASSERT_NO_FATAL_FAILURE(f.Open());
    MainWindow& window = f.window;
    const QRect area = f.area;
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
    ASSERT_NE(general, nullptr);
    bool shown = false;
    test_support::when_shown(
        &window, [dialog]() -> QWidget* { return dialog->isVisible() ? dialog : nullptr; },
        [&](QWidget*) {
            shown = true;
            QApplication::processEvents();
            {
                SCOPED_TRACE("Preferences");
                const QRect frame = dialog->frameGeometry();
                EXPECT_TRUE(area.contains(frame)) << "the dialog " << frame.x() << "," << frame.y() << " "
                                                  << frame.width() << "x" << frame.height();
                dialog->GetContents()->setCurrentRow(0);
                QSlider* slider = general->ui->sliderDpi;
                // Scrolled into view as the user would, with the page's scroll bar, where there is one.
                QScrollArea* scroll = nullptr;
                for (QWidget* p = slider->parentWidget(); p && p != dialog; p = p->parentWidget()) {
                    if (auto* s = qobject_cast<QScrollArea*>(p))
                        scroll = s;
                }
                if (scroll)
                    scroll->ensureWidgetVisible(slider);
                QApplication::processEvents();
                dialog->grab().save(test_support::output_dir() + "/" + f.Name("preferences_at_scale") +
                                    ".png");
                EXPECT_EQ(slider->visibleRegion().boundingRect(), slider->rect())
                    << "the slider is hidden or cut";
                const QRect sliderOnScreen(slider->mapToGlobal(QPoint(0, 0)), slider->size());
                EXPECT_TRUE(area.contains(sliderOnScreen)) << "the slider lies off the screen";
                EXPECT_GE(slider->height(), slider->minimumSizeHint().height()) << "the slider is squashed";
                const std::vector<QWidget*> rows = rows_of(general);
                EXPECT_GT(rows.size(), 10u);
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    QWidget* a = rows[i];
                    const QRect ra(a->mapTo(general, QPoint(0, 0)), a->size());
                    EXPECT_GE(a->height(), a->minimumSizeHint().height())
                        << a->objectName().toStdString() << " is squashed";
                    for (std::size_t j = i + 1; j < rows.size(); ++j) {
                        QWidget* b = rows[j];
                        if (a->isAncestorOf(b) || b->isAncestorOf(a))
                            continue;
                        const QRect rb(b->mapTo(general, QPoint(0, 0)), b->size());
                        EXPECT_FALSE(ra.intersects(rb))
                            << a->objectName().toStdString() << " and " << b->objectName().toStdString()
                            << " are drawn over each other";
                    }
                }
                // Every page's value boxes read whole, each scrolled into view.
                for (int row = 0; row < dialog->GetPageCount(); ++row) {
                    dialog->GetContents()->setCurrentRow(row);
                    QApplication::processEvents();
                    QWidget* page = dialog->GetPage(row);
                    ASSERT_NE(page, nullptr);
                    SCOPED_TRACE("page " + std::to_string(row));
                    auto* pageScroll = qobject_cast<QScrollArea*>(dialog->GetPages()->currentWidget());
                    for (QAbstractSpinBox* box : page->findChildren<QAbstractSpinBox*>()) {
                        if (!box->isVisibleTo(page))
                            continue;
                        if (pageScroll)
                            pageScroll->ensureWidgetVisible(box);
                        expect_box_reads_whole(box);
                    }
                }
            }
            QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        },
        60000, "the Preferences dialog");
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    window.FocusCanvas();
    QTest::keyClick(window.GetCanvasWidget(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the Preferences dialog shown and closed",
                           [&] { return shown && QApplication::activeModalWidget() == nullptr; }));

    // New Artwork by Ctrl+N, Scene Settings (the same form) through the File menu.
    struct SizeDialog {
        const char* name;
        DialogNewArtworkBase* dialog;
        bool byKey;
    };
    const SizeDialog sizeDialogs[] = {{"new_artwork", window.GetNewArtworkDialog(), true},
                                      {"scene_settings", window.GetResizeArtworkDialog(), false}};
    // Over the window as it opened, and over a window taller than the screen (as one brought back from a
    // session on a taller screen), dragged half off the screen's lower right.
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "the window taller than the screen, to the lower right"
                             : "the window as opened");
        if (dragged) {
            const QRect past(area.x() + area.width() / 2, area.y() + area.height() / 3, area.width(),
                             area.height() * 3 / 2);
            window.setGeometry(past);
            ASSERT_TRUE(wait_until("the window moved", [&] { return window.geometry() == past; }));
        }
        for (const SizeDialog& d : sizeDialogs) {
            SCOPED_TRACE(d.name);
            DialogNewArtworkBase* create = d.dialog;
            ASSERT_NE(create, nullptr);
            bool created = false;
            test_support::when_shown(
                &window, [create]() -> QWidget* { return create->isVisible() ? create : nullptr; },
                [&](QWidget*) {
                    created = true;
                    QApplication::processEvents();
                    const std::string name =
                        std::string(d.name) + (dragged ? "_over_moved_window" : "_at_scale");
                    create->grab().save(test_support::output_dir() + "/" + f.Name(name.c_str()) + ".png");
                    const QRect frame = create->frameGeometry();
                    EXPECT_TRUE(area.contains(frame)) << "the dialog " << frame.x() << "," << frame.y() << " "
                                                      << frame.width() << "x" << frame.height();
                    Ui_DialogNewArtworkBase* ui = create->GetUi();
                    for (auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
                        QPushButton* button = ui->buttonBox->button(which);
                        ASSERT_NE(button, nullptr);
                        EXPECT_TRUE(button->isVisible());
                        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
                        EXPECT_TRUE(area.contains(onScreen))
                            << button->text().toStdString() << " lies off the screen";
                    }
                    for (QAbstractSpinBox* box : create->findChildren<QAbstractSpinBox*>()) {
                        if (box->isVisibleTo(create))
                            expect_box_reads_whole(box);
                    }
                    for (QLabel* unit : {ui->labelUnits, ui->labelUnits_2})
                        EXPECT_GE(unit->width(), unit->sizeHint().width()) << "the unit is cut";
                    QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                },
                60000, d.name);
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
            window.FocusCanvas();
            if (d.byKey) {
                QTest::keyClick(window.GetCanvasWidget(), Qt::Key_N, Qt::ControlModifier);
            } else {
                QMenu* menu = menu_of_bar(window, "&File");
                ASSERT_NE(menu, nullptr);
                ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
                ASSERT_NO_FATAL_FAILURE(
                    choose(menu, main_window_test::menu_action(window, "menuFile_scene_settings")));
            }
            ASSERT_TRUE(wait_until("the dialog shown and closed",
                                   [&] { return created && QApplication::activeModalWidget() == nullptr; }));
        }
    }
}

// Whether the widget lies whole on the screen's area, in view in its window.
testing::AssertionResult whole_on_screen(QWidget* widget, const QRect& area)
{
    if (!widget->isVisible())
        return testing::AssertionFailure() << widget->objectName().toStdString() << " is not shown";
    const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    if (!area.contains(onScreen))
        return testing::AssertionFailure()
               << widget->objectName().toStdString() << " at " << onScreen.x() << "," << onScreen.y() << " "
               << onScreen.width() << "x" << onScreen.height() << " lies off the screen";
    const QRect seen = widget->visibleRegion().boundingRect();
    if (seen != widget->rect())
        return testing::AssertionFailure()
               << widget->objectName().toStdString() << " is cut: " << seen.width() << "x" << seen.height()
               << " seen of " << widget->width() << "x" << widget->height();
    return testing::AssertionSuccess();
}

// Scrolls the widget whole into view, as the user would with the scroll bars, where it lies in a scroll
// area of its dialog (ensureWidgetVisible would bring only a value box's text cursor into view).
void scroll_into_view(QWidget* widget, QWidget* dialog)
{
    QScrollArea* scroll = nullptr;
    for (QWidget* p = widget->parentWidget(); p && p != dialog; p = p->parentWidget())
        if (auto* s = qobject_cast<QScrollArea*>(p))
            scroll = s;
    if (!scroll)
        return;
    const QPoint centre = widget->mapTo(scroll->widget(), widget->rect().center());
    scroll->ensureVisible(centre.x(), centre.y(), widget->width() / 2 + 2, widget->height() / 2 + 2);
    QApplication::processEvents();
}

// File > Final Render: the dialog lies within the screen with Render, Cancel and Apply on it, and every
// number box shows its value whole (scrolled into view where the settings scroll), for an image sequence
// and for a video, whose settings are taller. Help > Intro Tutorial: the tour lies within the screen with
// its cross and its arrows; the cross closes it. Help > About Tavrine: the box lies within the screen and
// shows the program's name and version in words and a button that closes it.
template <class Fixture> void expect_render_tutorial_and_about_fit(Fixture& f)
{
    ASSERT_NO_FATAL_FAILURE(f.Open());
    MainWindow& window = f.window;
    const QRect area = f.area;
    const std::string percent =
        "_" + std::to_string(int(DpiManager::Instance().GetMultiplier() * 100.0f + 0.5f)) + "pc";
    auto openFromMenu = [&](const char* menuTitle, const char* action) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        QMenu* menu = menu_of_bar(window, menuTitle);
        ASSERT_NE(menu, nullptr);
        ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
        ASSERT_NO_FATAL_FAILURE(choose(menu, main_window_test::menu_action(window, action)));
    };
    auto modalNamed = [](const char* name) {
        return [name]() -> QWidget* {
            QWidget* modal = QApplication::activeModalWidget();
            return modal && modal->objectName() == name && modal->isVisible() ? modal : nullptr;
        };
    };

    bool rendered = false;
    test_support::when_shown(
        &window, modalNamed("DialogFinalRender"),
        [&](QWidget* dialog) {
            rendered = true;
            QApplication::processEvents();
            auto* format = dialog->findChild<QComboBox*>("comboBoxFormat");
            ASSERT_NE(format, nullptr);
            for (const char* kind : {"png", "mov"}) {
                SCOPED_TRACE(kind);
                format->setCurrentText(kind);
                QApplication::processEvents();
                const QRect frame = dialog->frameGeometry();
                EXPECT_TRUE(area.contains(frame)) << "the dialog " << frame.x() << "," << frame.y() << " "
                                                  << frame.width() << "x" << frame.height();
                dialog->grab().save(test_support::output_dir() + "/" +
                                    f.Name((std::string("final_render_") + kind + percent).c_str()) + ".png");
                auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
                ASSERT_NE(box, nullptr);
                QWidget* buttons[] = {dialog->findChild<QPushButton*>("buttonRender"),
                                      box->button(QDialogButtonBox::Cancel),
                                      box->button(QDialogButtonBox::Apply)};
                for (QWidget* button : buttons) {
                    ASSERT_NE(button, nullptr);
                    EXPECT_TRUE(whole_on_screen(button, area));
                }
                int boxes = 0;
                for (QAbstractSpinBox* number : dialog->findChildren<QAbstractSpinBox*>()) {
                    if (!number->isVisibleTo(dialog))
                        continue;
                    ++boxes;
                    scroll_into_view(number, dialog);
                    EXPECT_TRUE(whole_on_screen(number, area));
                    expect_box_reads_whole(number);
                }
                EXPECT_GE(boxes, 4);
                // The folder button beside the path shows whole, as high as the path, clear of the format.
                auto* folder = dialog->findChild<QPushButton*>("buttonChangePath");
                auto* path = dialog->findChild<QLineEdit*>("lineEditPath");
                ASSERT_TRUE(folder && path);
                scroll_into_view(folder, dialog);
                EXPECT_TRUE(whole_on_screen(folder, area));
                EXPECT_GE(folder->height(), path->height()) << "the folder button is lower than the path";
                const QRect folderOnScreen(folder->mapToGlobal(QPoint(0, 0)), folder->size());
                const QRect formatOnScreen(format->mapToGlobal(QPoint(0, 0)), format->size());
                EXPECT_FALSE(folderOnScreen.intersects(formatOnScreen)) << "the format box covers the folder";
            }
            auto* end = dialog->findChild<QSpinBox*>("spinboxSeqEnd");
            auto* steps = dialog->findChild<QSpinBox*>("spinBoxIterations");
            ASSERT_TRUE(end && steps);
            EXPECT_EQ(end->text(), QString::number(end->value()));
            EXPECT_EQ(steps->text(), "5000");
            QTest::mouseClick(
                dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
                Qt::LeftButton);
        },
        60000, "the Final Render dialog");
    ASSERT_NO_FATAL_FAILURE(openFromMenu("&File", "menuFile_final_render"));
    ASSERT_TRUE(wait_until("the Final Render dialog shown and closed",
                           [&] { return rendered && QApplication::activeModalWidget() == nullptr; }));

    // The tour is a window of its own, not modal.
    ASSERT_NO_FATAL_FAILURE(openFromMenu("&Help", "menuHelp_tutorial"));
    QWidget* tour = nullptr;
    ASSERT_TRUE(wait_until("the tutorial shown", [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "DialogTutorial" && top->isVisible())
                tour = top;
        return tour != nullptr && QTest::qWaitForWindowExposed(tour, 20);
    }));
    {
        SCOPED_TRACE("Intro Tutorial");
        QApplication::processEvents();
        const QRect frame = tour->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << "the tour " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        tour->grab().save(test_support::output_dir() + "/" + f.Name(("tutorial" + percent).c_str()) + ".png");
        for (const char* name : {"buttonPrevious", "buttonNext", "buttonClose"}) {
            auto* button = tour->findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(whole_on_screen(button, area));
        }
        QTest::mouseClick(tour->findChild<QPushButton*>("buttonClose"), Qt::LeftButton);
        EXPECT_TRUE(wait_until("the cross closes the tour", [&] { return !tour->isVisible(); }));
    }

    bool about = false;
    test_support::when_shown(
        &window, modalNamed("DialogAbout"),
        [&](QWidget* dialog) {
            about = true;
            QApplication::processEvents();
            SCOPED_TRACE("About");
            const QRect frame = dialog->frameGeometry();
            EXPECT_TRUE(area.contains(frame)) << "the box " << frame.x() << "," << frame.y() << " "
                                              << frame.width() << "x" << frame.height();
            const QImage picture = dialog->grab().toImage();
            picture.save(test_support::output_dir() + "/" + f.Name(("about" + percent).c_str()) + ".png");
            const auto& info = detail::ApplicationInfo::Instance();
            QLabel* words = nullptr;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(info.GetApplicationName()) &&
                    label->text().contains(info.GetVersionText()))
                    words = label;
            ASSERT_NE(words, nullptr) << "no text names the program and its version";
            EXPECT_TRUE(whole_on_screen(words, area));
            // The text's own box, centred in the label, as it is drawn.
            QRect inked = words->fontMetrics().boundingRect(QRect(), Qt::AlignCenter, words->text());
            inked.moveCenter(words->contentsRect().center());
            const QRect part(words->mapTo(dialog, inked.topLeft()), inked.size());
            EXPECT_GT(text_contrast(picture, part), 100) << "the text does not stand out";
            EXPECT_GE(words->width(), words->sizeHint().width()) << "the text is cut";
            QPushButton* close = nullptr;
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->isVisible() && !button->text().isEmpty())
                    close = button;
            ASSERT_NE(close, nullptr) << "no button to close the box";
            EXPECT_TRUE(whole_on_screen(close, area));
            EXPECT_GE(close->width(), close->sizeHint().width()) << "the button is cut";
            QTest::mouseClick(close, Qt::LeftButton);
        },
        60000, "the About box");
    ASSERT_NO_FATAL_FAILURE(openFromMenu("&Help", "menuHelp_about"));
    ASSERT_TRUE(wait_until("the About box shown and closed by its button",
                           [&] { return about && QApplication::activeModalWidget() == nullptr; }));
}

} // namespace

// Six layers added with the Layers panel's button: at the first start the list shows four whole rows, even on
// the short screen, with the navigator's picture and the colour wheel above it in view. The Timeline dock
// opened from the Window menu: its buttons show their whole labels, and the Layers list keeps its rows and
// its names whole on one line each (beside its scroll bar on the short screen).
TEST_P(MainWindowOnScreen, TheTimelinesLabelsAndTheLayersNamesFit)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Painter* painter = painter_of(window);
    PanelLayers* panel = window.GetLayersPanel();
    auto* add = panel->findChild<QPushButton*>("buttonNew");
    ASSERT_NE(add, nullptr);
    auto count = [&] {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    };
    while (count() < 6) {
        const int before = count();
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(wait_until("a new layer", [&] { return count() == before + 1; }));
        ASSERT_TRUE(painter_caught_up(painter));
    }
    auto* view = panel->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    auto wholeRows = [&] { return WholeLayerRows(); };
    QTest::qWait(200);
    QApplication::processEvents();
    const int wholeBefore = wholeRows();
    const int nameWidthBefore = view->columnWidth(2);
    // As the window came up: the list's rows with their names readable, and above the list the
    // navigator's picture of the canvas and the colour wheel with the current colour, each whole in view.
    {
        const QImage picture = window.grab().toImage();
        picture.save(test_support::output_dir() + "/" + Name("layout_six_layers_first_start") + ".png");
        EXPECT_GE(wholeBefore, GetParam().leastWholeRows)
            << "a list of " << view->viewport()->height() << " pixels, rows of " << view->rowHeight(0);
        const QRegion seen = view->viewport()->visibleRegion();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QRect r = view->visualRect(view->model()->index(row, 2));
            if (seen.intersected(r) != QRegion(r))
                continue;
            SCOPED_TRACE(view->model()->index(row, 2).data().toString().toStdString());
            const QRect name(view->viewport()->mapTo(&window, r.topLeft()), r.size());
            EXPECT_GT(text_contrast(picture, name), 100) << "the name does not read";
        }
        auto inView = [&](QWidget* w) {
            const QRect onWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
            return w->isVisible() && w->visibleRegion() == QRegion(w->rect()) &&
                   onWindow.bottom() < window.height();
        };
        // The picture: the paper's light thumbnail, at least a strip of it, on the dock's dark ground.
        QWidget* navigator = window.GetNavigatorPanel()->GetNavigatorWidget();
        ASSERT_NE(navigator, nullptr);
        EXPECT_TRUE(inView(navigator)) << "the navigator's picture is out of sight";
        const QRect thumb(navigator->mapTo(&window, QPoint(0, 0)), navigator->size());
        int paperRows = 0;
        for (int y = thumb.top(); y <= thumb.bottom(); ++y) {
            int light = 0;
            for (int x = thumb.left(); x <= thumb.right(); ++x)
                light += qGray(picture.pixel(x, y)) > 200 ? 1 : 0;
            paperRows += light >= 30 ? 1 : 0;
        }
        EXPECT_GE(paperRows, DpiManager::Scale(24)) << "the canvas's picture is hardly to be seen";
        // The wheel: its hues all around, and the current colour beside it.
        QWidget* wheel = window.GetGradientsPanel()->findChild<QWidget*>("colorSelectorC");
        ASSERT_NE(wheel, nullptr);
        EXPECT_TRUE(inView(wheel)) << "the colour wheel is out of sight or cut";
        EXPECT_GE(wheel->height(), DpiManager::Scale(140)) << "the colour wheel is squeezed";
        const QRect wheelOnWindow(wheel->mapTo(&window, QPoint(0, 0)), wheel->size());
        const QColor current = window.GetGradientsPanel()->GetBasicColor();
        bool hues[6] = {};
        int currentPixels = 0;
        for (int y = wheelOnWindow.top(); y <= wheelOnWindow.bottom(); ++y)
            for (int x = wheelOnWindow.left(); x <= wheelOnWindow.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.hsvSaturation() > 200 && c.value() > 200)
                    hues[std::min(5, std::max(0, c.hsvHue()) / 60)] = true;
                if (std::abs(c.red() - current.red()) + std::abs(c.green() - current.green()) +
                        std::abs(c.blue() - current.blue()) <
                    12)
                    ++currentPixels;
            }
        for (int h = 0; h < 6; ++h)
            EXPECT_TRUE(hues[h]) << "no hue of " << h * 60 << " degrees on the wheel";
        EXPECT_GE(currentPixels, DpiManager::Scale(20) * DpiManager::Scale(20))
            << "the current colour is not shown";
    }
    // Window > Timeline.
    TimelineDock* timeline = window.GetTimelineDock();
    ASSERT_NE(timeline, nullptr);
    QMenu* menu = menu_of_bar(window, "&Window");
    ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
    ASSERT_NO_FATAL_FAILURE(choose(menu, timeline->toggleViewAction()));
    ASSERT_TRUE(wait_until("the timeline", [&] { return timeline->isVisible(); }));
    QTest::qWait(300);
    QApplication::processEvents();
    shot(&window, Name("layout_timeline_and_six_layers"));
    shot(timeline, Name("layout_timeline_dock"));
    shot(panel, Name("layout_layers_panel"));

    for (QPushButton* b : timeline->findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        SCOPED_TRACE(b->objectName().toStdString());
        const int text = b->fontMetrics().horizontalAdvance(b->text());
        EXPECT_GE(b->width(), b->sizeHint().width())
            << "the label \"" << b->text().toStdString() << "\" is cut";
        EXPECT_GT(b->contentsRect().width(), text);
    }
    const int rows = view->model()->rowCount();
    ASSERT_EQ(rows, 6);
    // The timeline takes no room from the side column: the list keeps its rows and its names' width.
    EXPECT_EQ(wholeRows(), wholeBefore) << "the timeline took rows from the Layers list";
    EXPECT_EQ(view->columnWidth(2), nameWidthBefore);
    EXPECT_GE(wholeRows(), GetParam().leastWholeRows)
        << "a list of " << view->viewport()->height() << " pixels, rows of " << view->rowHeight(0)
        << " with the timeline open";
    for (int row = 0; row < rows; ++row) {
        const QModelIndex name = view->model()->index(row, 2);
        const QString text = name.data(Qt::DisplayRole).toString();
        SCOPED_TRACE(text.toStdString());
        // One line of the row's height: no name wraps onto a second line.
        EXPECT_LE(view->rowHeight(row), DpiManager::Scale(30));
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.text = text;
        option.features |= QStyleOptionViewItem::HasDisplay;
        const int needed =
            view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width();
        EXPECT_GE(view->columnWidth(2), needed) << "the name is cut";
    }
    const QRect panelOnScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
    EXPECT_TRUE(area.contains(panelOnScreen));
}

// The Layers dock dragged by its title bar out over the canvas floats: the column above no longer makes room
// for its rows, and the navigator's picture takes back its whole height; the window stays on the screen.
TEST_P(MainWindowOnScreen, TheNavigatorsPictureComesBackWhenTheLayersDockFloats)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(WaitUntilSettled());
    QWidget* picture = window.GetNavigatorPanel()->GetNavigatorWidget();
    QDockWidget* layers = dock_named(window, "DockLayers");
    ASSERT_NE(layers, nullptr);
    QWidget* bar = layers->titleBarWidget();
    ASSERT_NE(bar, nullptr);
    const int docked = picture->height();
    shot(&window, Name("layers_docked"));
    // Pressed beside the title, dragged in steps as a hand does, released over the canvas.
    const QPoint from(bar->width() / 3, bar->height() / 2);
    QWidget* canvas = window.GetCanvasWidget();
    const QPoint to = bar->mapFromGlobal(canvas->mapToGlobal(canvas->rect().center()));
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 10; ++i) {
        const QPoint at = from + (to - from) * i / 10;
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&move);
        QApplication::sendEvent(layers->isFloating() ? static_cast<QWidget*>(layers) : bar, &move);
        QTest::qWait(20);
    }
    QTest::mouseRelease(layers->isFloating() ? static_cast<QWidget*>(layers) : bar, Qt::LeftButton,
                        Qt::NoModifier,
                        layers->isFloating() ? layers->mapFromGlobal(bar->mapToGlobal(to)) : to);
    ASSERT_TRUE(wait_until("the Layers dock floating", [&] { return layers->isFloating(); }));
    EXPECT_TRUE(WaitUntilSettled());
    shot(&window, Name("layers_floating"));
    EXPECT_GE(picture->height(), DpiManager::Scale(64))
        << "the picture stayed a strip of " << picture->height();
    EXPECT_GE(picture->height(), docked);
    // The navigator's rows below the picture in view, not under the Color tabs.
    PanelNavigator* navigator = window.GetNavigatorPanel();
    for (const char* row : {"panelZoom", "panelRotation"}) {
        SCOPED_TRACE(row);
        QWidget* w = navigator->findChild<QWidget*>(row);
        ASSERT_NE(w, nullptr);
        const QRect onWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_EQ(w->visibleRegion(), QRegion(w->rect())) << "cut";
        for (QTabBar* tabs : window.findChildren<QTabBar*>()) {
            if (!tabs->isVisible() || tabs->window() != &window)
                continue;
            const QRect tabsOnWindow(tabs->mapTo(&window, QPoint(0, 0)), tabs->size());
            EXPECT_FALSE(tabsOnWindow.intersects(onWindow))
                << "under the tabs of " << tabs->tabText(tabs->currentIndex()).toStdString();
        }
    }
    ExpectWithinTheScreen("the Layers dock floating");
}

// At each interface scale the General page's slider offers (chosen with its keys and OK) the Preferences
// dialog opens within the screen, and so do the window and its docks: the docked columns widen with the
// scale (the Tools panel keeps its rows of brushes), the window keeps to the screen's available area, and
// where the panels are together taller than the screen some of them scroll. Up to the scale where all of
// them fit whole, none scrolls.
TEST_P(MainWindowOnScreen, EveryInterfaceScaleKeepsTheWindowOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
    ASSERT_NE(general, nullptr);
    QSlider* slider = general->ui->sliderDpi;
    const int steps = slider->maximum() - slider->minimum();
    ASSERT_GT(steps, 0);
    for (int step = 0; step <= steps; ++step) {
        const QString label = QString::number(70 + 10 * step) + "%";
        SCOPED_TRACE(label.toStdString());
        bool shown = false;
        QString labelShown;
        QRect dialogOnScreen;
        QTimer::singleShot(0, dialog, [&]() {
            shown = dialog->isVisible();
            dialogOnScreen = dialog->frameGeometry();
            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_Home);
            for (int i = 0; i < step; ++i)
                QTest::keyClick(slider, Qt::Key_Right);
            labelShown = general->ui->labelDpiVal->text();
            QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        main_window_test::menu_action(window, "menuFile_preferences")->trigger();
        ASSERT_TRUE(shown);
        EXPECT_EQ(labelShown, label);
        EXPECT_TRUE(area.contains(dialogOnScreen)) << "the Preferences dialog runs off the screen";
        ASSERT_TRUE(wait_until("the new scale", [&] {
            return std::abs(DpiManager::Instance().GetMultiplier() - (0.7f + 0.1f * float(step))) < 0.001f;
        }));
        // The columns and the window are laid out again in later events: on a slow machine well after
        // the scale is in force. Judged once the window has settled, not in a passing arrangement.
        EXPECT_TRUE(WaitUntilSettled());
        ExpectWithinTheScreen(label.toStdString());
        if (70 + 10 * step <= GetParam().wholeUpToPercent)
            ExpectPanelsWhole();
        ExpectOpacityReadsWhole();
        if (step % 4 == 0 || step == steps)
            shot(&window, Name(("scale_" + std::to_string(70 + 10 * step)).c_str()));
    }
}

// The timeline's five frame boxes (the play range, the current frame, the animation's start and end) show
// their values whole at 100 % and at 150 % chosen in Preferences, where the boxes kept the width of 100 %
// and read "10" and "20" for 100 and 200; an end of 5000 typed into its box reads whole at both scales too.
TEST_P(MainWindowOnScreen, TheTimelinesFrameBoxesReadTheirValuesWholeAtEveryScale)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TimelineDock* timeline = window.GetTimelineDock();
    ASSERT_NE(timeline, nullptr);
    QMenu* menu = menu_of_bar(window, "&Window");
    ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
    ASSERT_NO_FATAL_FAILURE(choose(menu, timeline->toggleViewAction()));
    ASSERT_TRUE(wait_until("the timeline", [&] { return timeline->isVisible(); }));
    const char* const names[] = {"spinboxMinFrames", "spinboxCurrentFrame", "spinboxMaxFrames",
                                 "spinboxMinTotal", "spinboxMaxTotal"};
    // The room a box's text has and the room its text takes, as the user sees it.
    auto cut = [&](const char* name) -> std::string {
        auto* box = timeline->findChild<QSpinBox*>(name);
        if (!box || !box->isVisible())
            return std::string(name) + " is not shown";
        auto* edit = box->findChild<QLineEdit*>();
        edit->setCursorPosition(0);
        const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        const int end = start + edit->fontMetrics().horizontalAdvance(edit->text());
        if (end <= edit->contentsRect().right())
            return std::string();
        return std::string(name) + " \"" + edit->text().toStdString() + "\" needs " + std::to_string(end) +
               " pixels, has " + std::to_string(edit->contentsRect().right()) + " in a box of " +
               std::to_string(box->width());
    };
    auto allWhole = [&](std::string* why) {
        why->clear();
        for (const char* name : names)
            *why += cut(name);
        return why->empty();
    };
    auto choosePercent = [&](int percent) {
        DialogPreferences* dialog = window.GetPreferencesDialog();
        ASSERT_NE(dialog, nullptr);
        auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
        ASSERT_NE(general, nullptr);
        QSlider* slider = general->ui->sliderDpi;
        QTimer::singleShot(0, dialog, [&]() {
            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_Home);
            for (int i = 0; i < (percent - 70) / 10; ++i)
                QTest::keyClick(slider, Qt::Key_Right);
            QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        main_window_test::menu_action(window, "menuFile_preferences")->trigger();
        ASSERT_TRUE(wait_until("the new scale", [&] {
            return std::abs(DpiManager::Instance().GetMultiplier() - float(percent) / 100.0f) < 0.001f;
        }));
    };
    auto* end = timeline->findChild<QSpinBox*>("spinboxMaxTotal");
    ASSERT_NE(end, nullptr);
    for (int percent : {100, 150}) {
        SCOPED_TRACE(std::to_string(percent) + "%");
        ASSERT_NO_FATAL_FAILURE(choosePercent(percent));
        std::string why;
        // The style sheet and the font of the scale come in later events: on a busy machine well after.
        EXPECT_TRUE(wait_until("the frame boxes read whole", [&] { return allWhole(&why); })) << why;
        EXPECT_EQ(end->text(), "200");
        shot(timeline, Name(("timeline_frame_boxes_" + std::to_string(percent)).c_str()));
    }
    // Typed as a user types it: the box chosen, its text replaced, Return.
    auto* edit = end->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, "5000");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(wait_until("the end taken", [&] { return AnimationManager::Instance().totalMax == 5000; }));
    for (int percent : {150, 100}) {
        SCOPED_TRACE(std::to_string(percent) + "% with an end of 5000");
        ASSERT_NO_FATAL_FAILURE(choosePercent(percent));
        std::string why;
        EXPECT_TRUE(wait_until("the frame boxes read whole", [&] { return allWhole(&why); })) << why;
        EXPECT_EQ(end->text(), "5000");
        shot(timeline, Name(("timeline_frame_boxes_5000_" + std::to_string(percent)).c_str()));
    }
}

namespace {

// Chooses the interface scale as a user does: Preferences by its menu entry, the General page's Scale
// slider by its keys, OK.
void choose_scale_in_preferences(MainWindow& window, int percent)
{
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
    ASSERT_NE(general, nullptr);
    QSlider* slider = general->ui->sliderDpi;
    bool shown = false;
    QTimer::singleShot(0, dialog, [&]() {
        shown = dialog->isVisible();
        dialog->GetContents()->setCurrentRow(0);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Home);
        for (int i = 0; i < (percent - 70) / 10; ++i)
            QTest::keyClick(slider, Qt::Key_Right);
        QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    main_window_test::menu_action(window, "menuFile_preferences")->trigger();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(wait_until("the new scale", [&] {
        return std::abs(DpiManager::Instance().GetMultiplier() - float(percent) / 100.0f) < 0.001f;
    }));
}

// What the user sees of a button's label: empty when its ink spans the whole text, else why not. The ink
// is what differs from the button's ground (its most common colour) inside its frame.
std::string label_cut(QPushButton* button)
{
    if (!button->visibleRegion().boundingRect().contains(button->rect()))
        return "the button is hidden in part";
    const QImage picture = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    const QRgb ground = ground_of(picture);
    const QRect inside = QRect(QPoint(0, 0), picture.size()).adjusted(3, 3, -3, -3);
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = picture.pixel(x, y);
            const int d = std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) +
                          std::abs(qBlue(c) - qBlue(ground));
            if (d < 150)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    const QRect text = button->fontMetrics().tightBoundingRect(button->text());
    const int inkWidth = right < left ? 0 : int((right - left + 1) / ratio);
    const int inkHeight = bottom < top ? 0 : int((bottom - top + 1) / ratio);
    // The ink lies inside the frame, so a label as wide as the frame or wider is cut at its ends.
    const bool cutAtTheSides = left <= inside.left() || right >= inside.right();
    const bool cutAtTheTop = top <= inside.top() || bottom >= inside.bottom();
    // The faint edges of the letters' smoothing may fall short of the ink's threshold.
    const int slack = std::max(4, text.width() / 12);
    if (inkWidth + slack >= text.width() && inkHeight + slack >= text.height() && !cutAtTheSides &&
        !cutAtTheTop)
        return std::string();
    return "\"" + button->text().toStdString() + "\" shows ink of " + std::to_string(inkWidth) + "x" +
           std::to_string(inkHeight) + " for a text of " + std::to_string(text.width()) + "x" +
           std::to_string(text.height()) + " in a button of " + std::to_string(button->width()) + "x" +
           std::to_string(button->height()) + (cutAtTheSides ? ", cut at its sides" : "") +
           (cutAtTheTop ? ", cut at its top or bottom" : "");
}

} // namespace

// At 100, 150 and 200 % chosen in Preferences, with the Timeline then opened from the Window menu, every
// button of the dock shows whole on the screen (scrolled into view where its row scrolls), and the labelled
// ones ("Auto Key", "All Fields") their whole labels: at 150 % they read "uto Ke" and "ll Fielc", at 200 %
// one stroke of each, and the window opened with the dock grew past the screen's bottom.
TEST_P(MainWindowOnScreen, TheTimelinesButtonsShowWholeAtEveryScale)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TimelineDock* timeline = window.GetTimelineDock();
    ASSERT_NE(timeline, nullptr);
    auto allWhole = [&](std::string* why) {
        why->clear();
        int labelled = 0;
        for (QPushButton* b : timeline->widget()->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(timeline)) {
                *why += b->objectName().toStdString() + " is not shown; ";
                continue;
            }
            // Where the rows scroll sideways, the user scrolls the button into view first.
            for (QWidget* w = b->parentWidget(); w && w != timeline; w = w->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                    scroll->ensureWidgetVisible(b, 0, 0);
                    QApplication::processEvents();
                    break;
                }
            const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
            if (!area.contains(onScreen))
                *why += b->objectName().toStdString() + " lies off the screen; ";
            if (b->text().isEmpty()) {
                if (!b->visibleRegion().boundingRect().contains(b->rect()) ||
                    b->width() < b->iconSize().width() || b->height() < b->iconSize().height())
                    *why += b->objectName().toStdString() + " is cut; ";
                continue;
            }
            ++labelled;
            const std::string cut = label_cut(b);
            if (!cut.empty())
                *why += b->objectName().toStdString() + ": " + cut + "; ";
        }
        if (labelled != 2)
            *why += std::to_string(labelled) + " labelled buttons";
        // Where the contents scroll sideways they still show their whole height.
        if (auto* scroll = qobject_cast<QScrollArea*>(timeline->widget());
            scroll && scroll->widget() &&
            scroll->viewport()->height() < scroll->widget()->minimumSizeHint().height())
            *why += "the rows are cut at the top or bottom: " + std::to_string(scroll->viewport()->height()) +
                    " of " + std::to_string(scroll->widget()->minimumSizeHint().height()) + " pixels shown; ";
        return why->empty();
    };
    // Each scale chosen with the dock closed, the dock then opened (as Final Render opens it) and closed.
    for (int percent : {100, 150, 200}) {
        SCOPED_TRACE(std::to_string(percent) + "%");
        ASSERT_NO_FATAL_FAILURE(choose_scale_in_preferences(window, percent));
        QMenu* menu = menu_of_bar(window, "&Window");
        ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
        ASSERT_NO_FATAL_FAILURE(choose(menu, timeline->toggleViewAction()));
        ASSERT_TRUE(wait_until("the timeline", [&] { return timeline->isVisible(); }));
        EXPECT_TRUE(WaitUntilSettled());
        std::string why;
        // The style sheet's font of the scale comes in later events.
        EXPECT_TRUE(wait_until(
            "every timeline button whole", [&] { return allWhole(&why); }, 30000))
            << why;
        shot(timeline, Name(("timeline_buttons_" + std::to_string(percent)).c_str()));
        shot(&window, Name(("timeline_window_" + std::to_string(percent)).c_str()));
        ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
        ASSERT_NO_FATAL_FAILURE(choose(menu, timeline->toggleViewAction()));
        ASSERT_TRUE(wait_until("the timeline closed", [&] { return !timeline->isVisible(); }));
    }
}

// Preferences opened at 100 %, at 200 % (cut to the screen) and at 100 % again, each scale chosen in the
// dialog with OK: back at 100 % it opens near the size it had at the start, not halved to 636 x 367
// with both panes scrolling (the size cut to the screen at 200 % was scaled back down).
TEST_P(MainWindowOnScreen, PreferencesKeepsItsSizeAfterARoundTripThroughALargeScale)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    // Opened from the File menu, measured as shown and closed with Cancel.
    auto shownSize = [&](const char* name) {
        QSize seen;
        QTimer::singleShot(0, dialog, [&]() {
            QApplication::processEvents();
            seen = dialog->frameGeometry().size();
            dialog->grab().save(test_support::output_dir() + "/" + Name(name) + ".png");
            QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        main_window_test::menu_action(window, "menuFile_preferences")->trigger();
        return seen;
    };
    const QSize first = shownSize("preferences_at_100");
    ASSERT_TRUE(first.isValid());
    ASSERT_NO_FATAL_FAILURE(choose_scale_in_preferences(window, 200));
    EXPECT_TRUE(WaitUntilSettled());
    const QSize large = shownSize("preferences_at_200");
    EXPECT_LE(large.height(), area.height());
    ASSERT_NO_FATAL_FAILURE(choose_scale_in_preferences(window, 100));
    EXPECT_TRUE(WaitUntilSettled());
    const QSize back = shownSize("preferences_back_at_100");
    // Near it: the pages' own sizes come back from the trip a little different (their rounding), never
    // half of it.
    const std::string sizes = "at 100 % first " + std::to_string(first.width()) + "x" +
                              std::to_string(first.height()) + ", at 200 % " + std::to_string(large.width()) +
                              "x" + std::to_string(large.height()) + ", back at 100 % " +
                              std::to_string(back.width()) + "x" + std::to_string(back.height());
    EXPECT_GE(back.width(), first.width() * 85 / 100) << sizes;
    EXPECT_GE(back.height(), first.height() * 85 / 100) << sizes;
    EXPECT_LE(back.width(), first.width() * 105 / 100) << sizes;
    EXPECT_LE(back.height(), first.height() * 105 / 100) << sizes;
}

// 150 % chosen in Preferences with OK, then Preferences opened again from the File menu: every label of its
// page list reads whole in its cell ("Safe boundary" was cut to "Safe boundar" until a restart).
TEST_P(MainWindowOnScreen, PreferencesPageListLabelsReadWholeAfterAScaleChange)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose_scale_in_preferences(window, 150));
    EXPECT_TRUE(WaitUntilSettled());
    std::vector<std::string> cut;
    bool shown = false;
    QTimer::singleShot(0, dialog, [&]() {
        shown = true;
        QApplication::processEvents();
        QListWidget* list = dialog->GetContents();
        list->grab().save(test_support::output_dir() + "/" + Name("preferences_page_list_150") + ".png");
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const QRect cell = list->visualItemRect(item);
            const int text = list->fontMetrics().horizontalAdvance(item->text());
            // The label stands centred in its cell, which the list's view (beside its scroll bar) may cut.
            const int textRight = cell.center().x() + (text + 1) / 2;
            if (cell.width() < text + 2 || textRight > list->viewport()->width())
                cut.push_back(item->text().toStdString() + " needs " + std::to_string(text) +
                              " of a cell of " + std::to_string(cell.width()) + " ending at " +
                              std::to_string(textRight) + " in a view of " +
                              std::to_string(list->viewport()->width()) + " of a list of " +
                              std::to_string(list->width()));
        }
        QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    main_window_test::menu_action(window, "menuFile_preferences")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(cut.empty()) << (cut.empty() ? std::string() : cut.front());
}

// 200 % chosen in Preferences with OK, Preferences opened again: the Scale slider's handle, at its end,
// keeps a gap before the text "200%" beside it (it touched it).
TEST_P(MainWindowOnScreen, TheScaleSlidersHandleKeepsAGapBeforeItsValue)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose_scale_in_preferences(window, 200));
    EXPECT_TRUE(WaitUntilSettled());
    auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
    ASSERT_NE(general, nullptr);
    int gap = -1000;
    QString shownValue;
    QTimer::singleShot(0, dialog, [&]() {
        dialog->GetContents()->setCurrentRow(0);
        QApplication::processEvents();
        QSlider* slider = general->ui->sliderDpi;
        QLabel* value = general->ui->labelDpiVal;
        shownValue = value->text();
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_SliderHandle;
        const QRect handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        const int handleRight = slider->mapToGlobal(handle.topRight()).x();
        // Where the label's text starts: its contents, less the indent it is given.
        const QRect text = value->style()->itemTextRect(
            value->fontMetrics(), value->contentsRect().adjusted(std::max(0, value->indent()), 0, 0, 0),
            int(value->alignment()), true, value->text());
        gap = value->mapToGlobal(text.topLeft()).x() - handleRight;
        general->grab().save(test_support::output_dir() + "/" + Name("preferences_scale_at_200") + ".png");
        QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    main_window_test::menu_action(window, "menuFile_preferences")->trigger();
    EXPECT_EQ(shownValue, "200%");
    EXPECT_GE(gap, DpiManager::Scale(4)) << "the handle ends " << gap << " pixels before the text";
}

namespace {

// What the user sees of the left column: the Tools dock's empty height under its lowest button, and the
// length of each slider of the tool options shown.
struct LeftColumnLook {
    int toolsGap = -1;
    int toolsHeight = 0;
    std::vector<int> sliders;
    std::string Text() const
    {
        std::string text = "Tools dock " + std::to_string(toolsHeight) + " high, " +
                           std::to_string(toolsGap) + " px empty under its buttons; sliders";
        for (int length : sliders)
            text += " " + std::to_string(length);
        return text;
    }
};

LeftColumnLook left_column_look(MainWindow& window)
{
    LeftColumnLook look;
    QApplication::processEvents();
    QWidget* brushes = window.GetBrushesPanel();
    QDockWidget* tools = window.findChild<QDockWidget*>("DockTools");
    if (brushes && tools && tools->isVisible()) {
        int lowest = -1;
        for (QAbstractButton* button : brushes->findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->visibleRegion().isEmpty())
                lowest = std::max(lowest, button->mapTo(tools, QPoint(0, button->height())).y());
        look.toolsHeight = tools->height();
        look.toolsGap = lowest < 0 ? -1 : tools->height() - lowest;
    }
    if (QWidget* controls = window.GetControlsPanel()) {
        for (QAbstractSlider* slider : controls->findChildren<QAbstractSlider*>("sliderParameter"))
            if (slider->isVisible() && !slider->visibleRegion().isEmpty())
                look.sliders.push_back(slider->width());
    }
    return look;
}

// What the user sees of the columns' widths: the right column's (Navigator, colour wheel, Layers), the
// left column's, and the canvas's between them.
struct ColumnWidths {
    int right = 0;
    int left = 0;
    int canvas = 0;
    std::string Text() const
    {
        return "right column " + std::to_string(right) + ", left column " + std::to_string(left) +
               ", canvas " + std::to_string(canvas);
    }
};

ColumnWidths column_widths(MainWindow& window)
{
    ColumnWidths widths;
    QApplication::processEvents();
    if (QDockWidget* layers = window.findChild<QDockWidget*>("DockLayers"))
        widths.right = layers->width();
    if (QDockWidget* tools = window.findChild<QDockWidget*>("DockTools"))
        widths.left = tools->width();
    if (QWidget* canvas = window.GetCanvasWidget())
        widths.canvas = canvas->width();
    return widths;
}

// Started at the scale a trip through other ones comes back to.
template <int StartPercent> class ScaleTripOnScreenAt : public OnScreenAt<StartPercent> {
public:
    using OnScreenAt<StartPercent>::Open;
    using OnScreenAt<StartPercent>::Name;
    using OnScreenAt<StartPercent>::WaitUntilSettled;
    using OnScreenAt<StartPercent>::window;
};
class MainWindowScaleTripOnScreen : public ScaleTripOnScreenAt<100> {};
// The smallest scale the slider offers but one.
class MainWindowScaleTripFromSmallOnScreen : public ScaleTripOnScreenAt<80> {};
// The largest scale the slider offers.
class MainWindowScaleTripFromLargeOnScreen : public ScaleTripOnScreenAt<200> {};

} // namespace

// The interface scale changed in Preferences with OK to each of `others` and back: back at the scale of
// the start the left column is laid out as at the start. After a larger scale the Tools dock kept the
// height of its larger buttons, a tall empty area under the small ones, and the tool options' labels the
// width of their larger font, which squeezed the sliders beside them to their handles, until a restart.
// At each scale the columns have the widths a start at that scale gives them (their width at the start
// in the scale's proportion, as the default layout sizes them), and back at the first scale its widths:
// the right column took the width of a dock behind a tab, sized before the first layout, and kept it
// (about 550 pixels at 200 % beside a strip of canvas, half as wide again as at the start back at 100 %).
template <class Fixture>
void expect_left_column_as_at_the_start(Fixture& f, int startPercent, std::initializer_list<int> others)
{
    ASSERT_NO_FATAL_FAILURE(f.Open());
    MainWindow& window = f.window;
    EXPECT_TRUE(f.WaitUntilSettled());
    const LeftColumnLook start = left_column_look(window);
    shot(&window, f.Name(("left_column_start_" + std::to_string(startPercent)).c_str()));
    ASSERT_GE(start.toolsGap, 0) << start.Text();
    ASSERT_GE(start.sliders.size(), 2u) << start.Text();
    const ColumnWidths startWidths = column_widths(window);
    // What of the window's width is neither column nor canvas (the separators, the frames).
    const int between = window.width() - startWidths.left - startWidths.right - startWidths.canvas;
    for (int other : others) {
        const std::string trip = std::to_string(startPercent) + " % after " + std::to_string(other) + " %";
        SCOPED_TRACE(trip);
        ASSERT_NO_FATAL_FAILURE(choose_scale_in_preferences(window, other));
        EXPECT_TRUE(f.WaitUntilSettled());
        {
            const ColumnWidths now = column_widths(window);
            shot(&window,
                 f.Name(("columns_at_" + std::to_string(other) + "_from_" + std::to_string(startPercent))
                            .c_str()));
            const auto atOther = [&](int width) {
                return int(std::lround(double(width) * other / startPercent));
            };
            const std::string seen =
                "at the start: " + startWidths.Text() + "; at " + std::to_string(other) + " %: " + now.Text();
            EXPECT_NEAR(now.right, atOther(startWidths.right), DpiManager::Scale(4)) << seen;
            EXPECT_NEAR(now.left, atOther(startWidths.left), DpiManager::Scale(4)) << seen;
            EXPECT_GE(now.canvas, window.width() - atOther(startWidths.left) - atOther(startWidths.right) -
                                      between - DpiManager::Scale(4))
                << seen;
        }
        ASSERT_NO_FATAL_FAILURE(choose_scale_in_preferences(window, startPercent));
        EXPECT_TRUE(f.WaitUntilSettled());
        const ColumnWidths backWidths = column_widths(window);
        const std::string widthsSeen = "at the start: " + startWidths.Text() + "; now: " + backWidths.Text();
        EXPECT_NEAR(backWidths.right, startWidths.right, DpiManager::Scale(4)) << widthsSeen;
        EXPECT_NEAR(backWidths.left, startWidths.left, DpiManager::Scale(4)) << widthsSeen;
        EXPECT_NEAR(backWidths.canvas, startWidths.canvas, DpiManager::Scale(4)) << widthsSeen;
        const LeftColumnLook back = left_column_look(window);
        const std::string name =
            "left_column_" + std::to_string(startPercent) + "_after_" + std::to_string(other);
        shot(&window, f.Name(name.c_str()));
        const std::string seen = "at the start: " + start.Text() + "; now: " + back.Text();
        EXPECT_LE(back.toolsGap, start.toolsGap + DpiManager::Scale(4)) << seen;
        ASSERT_EQ(back.sliders.size(), start.sliders.size()) << seen;
        for (std::size_t i = 0; i < start.sliders.size(); ++i)
            EXPECT_GE(back.sliders[i], start.sliders[i] - DpiManager::Scale(4))
                << "slider " << i << "; " << seen;
    }
}

TEST_P(MainWindowScaleTripOnScreen, TheLeftColumnIsLaidOutAsAtTheStartAfterAnotherScale)
{
    expect_left_column_as_at_the_start(*this, 100, {200, 150, 80});
}

TEST_P(MainWindowScaleTripFromSmallOnScreen, TheLeftColumnIsLaidOutAsAtTheStartAfterAnotherScale)
{
    expect_left_column_as_at_the_start(*this, 80, {200, 100});
}

// The Tools dock dragged taller by its lower edge (the separator above the tool options), then the
// largest scale at which the panels fit the screen whole chosen in Preferences and 100 % again, then the
// largest scale the slider offers, where the column cannot hold the heights, and 100 % again: each time
// the dock comes back at the height the user dragged it to, not fitted to its buttons, and the tool
// options below at theirs. After 200 % the Tools dock came back about two and a half times as tall, the
// tool options squeezed to their least: the height the larger scale could not hold was kept as the
// user's, and the column's rest went to the taller of the two.
TEST_P(MainWindowScaleTripOnScreen, AToolsDockHeightTheUserDraggedComesBackFromALargerScale)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(WaitUntilSettled());
    auto* tools = window.findChild<QDockWidget*>("DockTools");
    auto* properties = window.findChild<QDockWidget*>("DockProperties");
    ASSERT_TRUE(tools && properties);
    const int before = tools->height();
    const QPoint edge(tools->geometry().center().x(),
                      (tools->geometry().bottom() + properties->geometry().top() + 1) / 2);
    // About the hundred pixels of a user's drag: at 200 % the column cannot hold the dragged height.
    const int drag = DpiManager::Scale(100);
    // Pressed on the edge, dragged down in steps as a hand does.
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, edge);
    for (int step = 1; step <= 6; ++step) {
        const QPoint at = edge + QPoint(0, drag * step / 6);
        QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&move);
        QApplication::sendEvent(&window, &move);
        QTest::qWait(20);
    }
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, edge + QPoint(0, drag));
    ASSERT_TRUE(wait_until("the Tools dock dragged taller",
                           [&] {
                               QApplication::processEvents();
                               return tools->height() >= before + drag - 2;
                           }))
        << "from " << before << " to " << tools->height();
    EXPECT_TRUE(WaitUntilSettled());
    const int dragged = tools->height();
    const int options = properties->height();
    shot(&window, Name("tools_dragged_at_100"));
    for (int larger : {GetParam().wholeUpToPercent, 200}) {
        ASSERT_NO_FATAL_FAILURE(choose_scale_in_preferences(window, larger));
        EXPECT_TRUE(WaitUntilSettled());
        ASSERT_NO_FATAL_FAILURE(choose_scale_in_preferences(window, 100));
        EXPECT_TRUE(WaitUntilSettled());
        shot(&window, Name(("tools_dragged_back_after_" + std::to_string(larger)).c_str()));
        EXPECT_NEAR(tools->height(), dragged, DpiManager::Scale(4))
            << "dragged from " << before << " to " << dragged << ", after " << larger << " %";
        EXPECT_NEAR(properties->height(), options, DpiManager::Scale(4))
            << "the tool options, " << options << " high after the drag, after " << larger << " %";
    }
}

// Down and up again: a dock fitted to its panel is fitted again at the larger scale too.
TEST_P(MainWindowScaleTripFromLargeOnScreen, TheLeftColumnIsLaidOutAsAtTheStartAfterAnotherScale)
{
    expect_left_column_as_at_the_start(*this, 200, {80, 150});
}

// A start at the largest scale the slider offers (kept from the last session): the window comes up within
// the screen, its panels giving way as after a change of scale.
TEST_P(MainWindowStartsLargeOnScreen, TheWindowComesUpWithinTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(WaitUntilSettled());
    ExpectWithinTheScreen("a start at 200%");
    ExpectOpacityReadsWhole();
    shot(&window, Name("start_at_200"));
}

// At 200 % the Layers list stays in view: the user sees the current layer's row whole without scrolling the
// dock (on a 1280 x 768 screen the dock's fields and buttons took all its height and the list lay below).
TEST_P(MainWindowStartsLargeOnScreen, TheLayersListShowsItsRows)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(WaitUntilSettled());
    shot(&window, Name("layers_list_at_200"));
    EXPECT_GE(WholeLayerRows(), 1) << "the Layers list is out of view";
}

namespace {

// The docked panel's scroll area around the widget.
QScrollArea* dock_scroll_area_of(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (area && qobject_cast<QDockWidget*>(area->parentWidget()))
            return area;
    }
    return nullptr;
}

// What the value widget shows: the box's text, or the slider's position.
QString shown_value(QWidget* widget)
{
    if (auto* slider = qobject_cast<QSlider*>(widget))
        return QString::number(slider->value());
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    auto* edit = widget->findChild<QLineEdit*>();
    return edit ? edit->text() : QString();
}

} // namespace

// At 200 % the docked panels scroll. The wheel over a value box or slider of a scrolled panel scrolls the
// panel and leaves the value as it was (nor is the artwork marked changed); once the user has clicked the
// box or slider, the wheel changes its value.
TEST_P(MainWindowStartsLargeOnScreen, TheWheelScrollsAPanelPastItsValuesUntilOneIsClicked)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The user scrolls a laid-out window: the passes that lay it out move the panels' own scrolls.
    EXPECT_TRUE(WaitUntilSettled());
    struct Case {
        const char* what;
        const char* name; // of the value widget
        bool clickable;   // a click puts it in focus and nothing else (a combo box's click opens its list)
        bool artwork;     // its value is the artwork's: a change of it marks the title
    };
    const Case cases[] = {
        {"the Layers panel's Opacity box", "spinboxOpacity", true, true},
        {"the Layers panel's Opacity slider", "sliderOpacity", true, true},
        {"the Layers panel's blending mode", "comboboxBlending", false, true},
        {"the tool options' Size box", "spinboxSize", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* value = nullptr;
        for (QWidget* candidate : window.findChildren<QWidget*>(c.name))
            if (candidate->isVisible() && dock_scroll_area_of(candidate))
                value = candidate;
        ASSERT_NE(value, nullptr);
        QScrollArea* area = dock_scroll_area_of(value);
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), bar->minimum()) << "the panel does not scroll at this scale";
        // The widget brought to the top of the panel's view, with more of the panel below it.
        bar->setValue(bar->minimum());
        QApplication::processEvents();
        bar->setValue(value->mapTo(area->viewport(), QPoint(0, 0)).y() - 2);
        QApplication::processEvents();
        ASSERT_LT(bar->value(), bar->maximum()) << "nothing below the widget to scroll to";
        const QRect seen = QRect(value->mapTo(area->viewport(), QPoint(0, 0)), value->size())
                               .intersected(area->viewport()->rect());
        ASSERT_FALSE(seen.isEmpty()) << "the widget is not in the panel's view";
        const QPoint pointer = area->viewport()->mapToGlobal(seen.center());
        ASSERT_EQ(QApplication::widgetAt(pointer)->window(), &window);
        const QString before = shown_value(value);
        const QString title = window.windowTitle();
        const int scrolledFrom = bar->value();

        for (int notch = 0; notch < 3; ++notch)
            ASSERT_NO_FATAL_FAILURE(user_wheel_notch(pointer, -120));
        EXPECT_GT(bar->value(), scrolledFrom) << "the panel did not scroll";
        EXPECT_EQ(shown_value(value), before) << "the wheel changed the value";
        EXPECT_EQ(window.windowTitle(), title);
        EXPECT_FALSE(value->hasFocus()) << "the wheel put the widget in focus";
        shot(&window, Name((std::string("wheel_scrolls_past_") + c.name).c_str()));
        if (!c.clickable)
            continue;

        // Clicked, the widget takes the wheel (and the panel stays where it is).
        bar->setValue(scrolledFrom);
        QApplication::processEvents();
        QWidget* clicked = value->findChild<QLineEdit*>();
        if (!clicked)
            clicked = value;
        auto* slider = qobject_cast<QSlider*>(value);
        // On the slider's handle, so that the click itself moves nothing.
        const QPoint on =
            slider ? static_cast<QSliderClickNGo*>(slider)->HandleRect().center() : clicked->rect().center();
        QTest::mouseClick(clicked, Qt::LeftButton, Qt::NoModifier, on);
        ASSERT_TRUE(wait_until("the clicked widget in focus", [&] { return value->hasFocus(); }));
        ASSERT_EQ(shown_value(value), before);
        ASSERT_NO_FATAL_FAILURE(user_wheel_notch(value->mapToGlobal(on), -120));
        EXPECT_NE(shown_value(value), before) << "the focused widget did not take the wheel";
        EXPECT_EQ(bar->value(), scrolledFrom) << "the panel scrolled under a focused widget";
        // The change reaches the title once the painter has taken it: the next case's wheel must not
        // see it arrive.
        if (c.artwork) {
            ASSERT_TRUE(wait_until("the wheel's change marked in the title",
                                   [&] { return window.windowTitle().contains(QLatin1Char('*')); }));
        }
        window.FocusCanvas();
    }
}

// Where the panel does not scroll (the tool options at 100 %), the wheel over a value box changes it as
// before, without a click first.
TEST_P(MainWindowOnScreen, TheWheelChangesAValueOfAPanelThatDoesNotScroll)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Spinbox* size = nullptr;
    for (Spinbox* candidate : window.findChildren<Spinbox*>("spinboxSize"))
        if (candidate->isVisible() && dock_scroll_area_of(candidate))
            size = candidate;
    ASSERT_NE(size, nullptr);
    QScrollBar* bar = dock_scroll_area_of(size)->verticalScrollBar();
    ASSERT_EQ(bar->maximum(), bar->minimum()) << "the tool options scroll at 100 %";
    ASSERT_FALSE(size->hasFocus());
    const QString before = shown_value(size);
    ASSERT_NO_FATAL_FAILURE(user_wheel_notch(size->mapToGlobal(size->rect().center()), -120));
    EXPECT_NE(shown_value(size), before) << "the wheel left the value as it was";
}

namespace {

// The zoom the Navigator shows, once the painter has answered the wheel.
QString shown_zoom(MainWindow& window)
{
    EXPECT_TRUE(painter_caught_up(painter_of(window)));
    QCoreApplication::processEvents();
    return window.GetNavigatorPanel()->spinboxZoom->text();
}

// A point of the Navigator's picture that the user sees in its panel, as on the screen.
QPoint on_the_navigators_picture(MainWindow& window)
{
    QWidget* picture = window.GetNavigatorPanel()->GetNavigatorWidget();
    const QRect seen = picture->visibleRegion().boundingRect();
    EXPECT_FALSE(seen.isEmpty()) << "the picture is out of sight";
    const QPoint global = picture->mapToGlobal(seen.center());
    EXPECT_EQ(QApplication::widgetAt(global), picture) << "the picture is not under the pointer";
    return global;
}

} // namespace

// Started at 200 % on a short screen, the Navigator's panel scrolls: one wheel notch over its picture
// scrolls the panel and does nothing else, the zoom stays as it was. On a common screen the panel shows
// whole, and the notch zooms.
TEST_P(MainWindowStartsLargeOnScreen, OneNotchOverTheNavigatorsPictureScrollsItsPanelOrZooms)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(WaitUntilSettled());
    QScrollArea* area = dock_scroll_area_of(window.GetNavigatorPanel());
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    const bool scrolls = GetParam().height < 800;
    ASSERT_EQ(bar->maximum() > bar->minimum(), scrolls)
        << (scrolls ? "the Navigator's panel does not scroll: " : "the Navigator's panel scrolls: ")
        << Arrangement().toStdString();
    bar->setValue(bar->minimum());
    QApplication::processEvents();
    const QPoint pointer = on_the_navigators_picture(window);
    const QString zoom = shown_zoom(window);
    ASSERT_NO_FATAL_FAILURE(user_wheel_notch(pointer, -120));
    if (scrolls) {
        EXPECT_GT(bar->value(), bar->minimum()) << "the panel did not scroll";
        EXPECT_EQ(shown_zoom(window).toStdString(), zoom.toStdString())
            << "the notch that scrolled the panel zoomed the canvas too";
    } else {
        EXPECT_TRUE(wait_until("the zoom shown to change", [&] { return shown_zoom(window) != zoom; }))
            << "still " << zoom.toStdString();
    }
    shot(&window, Name("navigator_wheel_200"));
}

// Where the Navigator's panel does not scroll (100 %), the wheel over its picture zooms the canvas as
// before, one step a notch.
TEST_P(MainWindowOnScreen, TheWheelOverTheNavigatorsPictureZoomsWhereItsPanelDoesNotScroll)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(WaitUntilSettled());
    QScrollArea* area = dock_scroll_area_of(window.GetNavigatorPanel());
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_EQ(bar->maximum(), bar->minimum()) << "the Navigator's panel scrolls at 100 %";
    const QPoint pointer = on_the_navigators_picture(window);
    const QString zoom = shown_zoom(window);
    ASSERT_NO_FATAL_FAILURE(user_wheel_notch(pointer, 120));
    EXPECT_TRUE(wait_until("the zoom shown to change", [&] { return shown_zoom(window) != zoom; }))
        << "still " << zoom.toStdString();
}

// Every button of the Layers panel grows with the interface scale (chosen on the General page, then OK):
// its picture and its size follow the scale, and the button stays larger than its picture, so each shows
// whole. A button the style sheet leaves out kept its 100 % size, or was squeezed to a sliver.
TEST_P(MainWindowOnScreen, EveryLayersPanelButtonGrowsWithTheScale)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    PanelLayers* panel = window.GetLayersPanel();
    struct Seen {
        QAbstractButton* button;
        QSize size;
        QSize icon;
    };
    std::vector<Seen> at100;
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(panel) && !button->icon().isNull() && !button->objectName().isEmpty())
            at100.push_back({button, button->size(), button->iconSize()});
    ASSERT_GE(at100.size(), 10u);
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
    ASSERT_NE(general, nullptr);
    QSlider* slider = general->ui->sliderDpi;
    for (int percent : {150, 200}) {
        SCOPED_TRACE(std::to_string(percent) + "%");
        QTimer::singleShot(0, dialog, [&]() {
            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_Home);
            for (int i = 0; i < (percent - 70) / 10; ++i)
                QTest::keyClick(slider, Qt::Key_Right);
            QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        main_window_test::menu_action(window, "menuFile_preferences")->trigger();
        ASSERT_TRUE(wait_until("the new scale", [&] {
            return std::abs(DpiManager::Instance().GetMultiplier() - float(percent) / 100.0f) < 0.001f;
        }));
        auto grown = [&](int n) { return (n * percent + 50) / 100; };
        ASSERT_TRUE(wait_until("the panel laid out at the new scale", [&] {
            QCoreApplication::processEvents();
            auto* add = panel->findChild<QAbstractButton*>("buttonNew");
            return add && add->iconSize().width() >= grown(16) - 1 && add->width() >= grown(22) - 1;
        }));
        for (const Seen& seen : at100) {
            SCOPED_TRACE(seen.button->objectName().toStdString());
            const QSize icon = seen.button->iconSize();
            const QSize size = seen.button->size();
            // At least as the scale (the canvas's thumbnail fills its button, a little more).
            EXPECT_GE(icon.width(), grown(seen.icon.width()) - 1) << "the picture keeps its size";
            EXPECT_GE(icon.height(), grown(seen.icon.height()) - 1) << "the picture keeps its size";
            EXPECT_NEAR(size.width(), grown(seen.size.width()), 2) << "the button keeps its size";
            EXPECT_NEAR(size.height(), grown(seen.size.height()), 2) << "the button keeps its size";
            EXPECT_GE(size.width(), icon.width()) << "the button is narrower than its picture";
            EXPECT_GE(size.height(), icon.height()) << "the button is lower than its picture";
        }
        shot(panel, Name(("layers_buttons_" + std::to_string(percent)).c_str()));
    }
}

// Window > Brush Creator at the start's scale: the floating panel lies within the screen with its title
// bar (where it is moved and closed), and each of its labels reads whole, none cut at the panel's edge.
template <class Fixture> void expect_brush_creator_fits(Fixture& f)
{
    ASSERT_NO_FATAL_FAILURE(f.Open());
    MainWindow& window = f.window;
    const QRect area = f.area;
    QMenu* menu = menu_of_bar(window, "&Window");
    ASSERT_NE(menu, nullptr);
    QAction* entry = main_window_test::menu_action(window, "menuWindow_panel_brush_editor");
    ASSERT_NE(entry, nullptr);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
    ASSERT_NO_FATAL_FAILURE(choose(menu, entry));
    QDockWidget* dock = dock_named(window, "DockBrushEditor");
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(wait_until("the Brush Creator", [&] { return dock->isVisible(); }));
    // Shown once its place and size have settled over a few passes.
    QRect last;
    int same = 0;
    ASSERT_TRUE(wait_until("the Brush Creator in place", [&] {
        QTest::qWait(20);
        const QRect now = dock->frameGeometry();
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 5;
    }));
    const std::string percent =
        std::to_string(int(DpiManager::Instance().GetMultiplier() * 100.0f + 0.5f)) + "pc";
    dock->grab().save(test_support::output_dir() + "/" + f.Name(("brush_creator_" + percent).c_str()) +
                      ".png");
    ASSERT_TRUE(dock->isFloating());
    const QRect frame = dock->frameGeometry();
    EXPECT_TRUE(area.contains(frame))
        << "the Brush Creator " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " on a screen area of " << area.width() << "x" << area.height();
    QWidget* panel = window.GetBrushEditorPanel();
    ASSERT_NE(panel, nullptr);
    int checked = 0;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || label->wordWrap() ||
            !label->pixmap(Qt::ReturnByValue).isNull())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        ++checked;
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
            << "the label is cut";
        // Its width lies inside the panel's view (a tall panel scrolls up and down, never sideways).
        const QRect seen = label->visibleRegion().boundingRect();
        if (!seen.isEmpty()) {
            EXPECT_EQ(seen.width(), label->width()) << "the label runs past the panel's edge";
        }
    }
    EXPECT_GE(checked, 6);
}

TEST_P(DialogsOnScreenAt100, PreferencesNewArtworkAndSceneSettingsFitTheScreen)
{
    expect_dialogs_fit(*this);
}

TEST_P(DialogsOnScreenAt150, PreferencesNewArtworkAndSceneSettingsFitTheScreen)
{
    expect_dialogs_fit(*this);
}

TEST_P(DialogsOnScreenAt200, PreferencesNewArtworkAndSceneSettingsFitTheScreen)
{
    expect_dialogs_fit(*this);
}

TEST_P(DialogsOnScreenAt100, TheBrushCreatorFitsTheScreen)
{
    expect_brush_creator_fits(*this);
}

TEST_P(DialogsOnScreenAt150, TheBrushCreatorFitsTheScreen)
{
    expect_brush_creator_fits(*this);
}

TEST_P(DialogsOnScreenAt200, TheBrushCreatorFitsTheScreen)
{
    expect_brush_creator_fits(*this);
}

TEST_P(DialogsOnScreenAt100, FinalRenderTheTutorialAndAboutFitTheScreen)
{
    expect_render_tutorial_and_about_fit(*this);
}

TEST_P(DialogsOnScreenAt150, FinalRenderTheTutorialAndAboutFitTheScreen)
{
    expect_render_tutorial_and_about_fit(*this);
}

TEST_P(DialogsOnScreenAt200, FinalRenderTheTutorialAndAboutFitTheScreen)
{
    expect_render_tutorial_and_about_fit(*this);
}

// Started at 200 %, Scene Settings from the File menu grows with the scale (within the screen): its Presets
// list has room for three rows or more (a row and a half at the form's 500 pixels), and with a DPI of 1
// typed the size info reads whole ("3810.00 cm" was cut at the dialog's edge) in a column that stays where
// it stood at 72 DPI.
TEST_P(DialogsOnScreenAt200, SceneSettingsGrowsWithTheScaleAndShowsItsSizeInfoWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    DialogNewArtworkBase* dialog = window.GetResizeArtworkDialog();
    ASSERT_NE(dialog, nullptr);
    bool done = false;
    test_support::when_shown(
        &window, [dialog]() -> QWidget* { return dialog->isVisible() ? dialog : nullptr; },
        [&](QWidget*) {
            Ui_DialogNewArtworkBase* ui = dialog->GetUi();
            QApplication::processEvents();
            const QRect frame = dialog->frameGeometry();
            EXPECT_TRUE(area.contains(frame));
            QListWidget* list = ui->listWidgetPreset;
            const int row = list->fontMetrics().height() + 2;
            EXPECT_GE(list->viewport()->height(), 3 * row)
                << "a list of " << list->viewport()->height() << " pixels in a dialog of " << frame.width()
                << "x" << frame.height();
            const int infoAt = ui->labelSizeInfoCm->mapTo(dialog, QPoint(0, 0)).x();
            // The DPI typed as a user types it.
            auto* edit = ui->spinboxDpi->findChild<QLineEdit*>();
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, "1");
            QTest::keyClick(edit, Qt::Key_Tab);
            QApplication::processEvents();
            dialog->grab().save(test_support::output_dir() + "/" + Name("scene_settings_at_200_dpi_1") +
                                ".png");
            for (QLabel* info : {ui->labelSizeInfoPx, ui->labelSizeInfoCm, ui->labelSizeInfoInch}) {
                SCOPED_TRACE(info->text().toStdString());
                const int right = info->mapTo(dialog, QPoint(0, 0)).x() + info->contentsRect().left() +
                                  info->fontMetrics().horizontalAdvance(info->text());
                EXPECT_LE(right, info->mapTo(dialog, QPoint(0, 0)).x() + info->width()) << "cut by its box";
                EXPECT_LE(right, dialog->width()) << "cut at the dialog's edge";
            }
            EXPECT_EQ(ui->labelSizeInfoCm->mapTo(dialog, QPoint(0, 0)).x(), infoAt)
                << "the info column moved sideways";
            QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            done = true;
        },
        60000, "the scene settings");
    QMenu* menu = menu_of_bar(window, "&File");
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
    ASSERT_NO_FATAL_FAILURE(choose(menu, main_window_test::menu_action(window, "menuFile_scene_settings")));
    ASSERT_TRUE(wait_until("the scene settings shown and cancelled",
                           [&] { return done && QApplication::activeModalWidget() == nullptr; }));
}

namespace {

// How the user closes a dialog that was opened again.
enum class Closing { Escape, Return, Ok };

const char* closing_name(Closing closing)
{
    switch (closing) {
    case Closing::Escape:
        return "Esc";
    case Closing::Return:
        return "Return";
    case Closing::Ok:
        return "OK";
    }
    return "";
}

// Closes the modal dialog shown as the user would: Esc or Return typed where the focus is, or a click on
// its OK (or its only) button.
void close_dialog(QWidget* dialog, Closing closing)
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus && dialog->isAncestorOf(focus) ? focus : dialog;
    if (closing == Closing::Escape) {
        QTest::keyClick(target, Qt::Key_Escape);
    } else if (closing == Closing::Return) {
        QTest::keyClick(target, Qt::Key_Return);
    } else {
        QPushButton* ok = nullptr;
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            ok = box->button(QDialogButtonBox::Ok);
        if (!ok) {
            const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
            for (QPushButton* button : buttons)
                if (button->isVisible() && !ok)
                    ok = button;
        }
        ASSERT_NE(ok, nullptr) << "no OK button";
        QTest::mouseClick(ok, Qt::LeftButton);
    }
}

// The size of a dialog as shown, with its frame and without.
struct SeenDialog {
    QSize frame;
    QSize size;
};

std::string sizes_text(const std::vector<SeenDialog>& seen)
{
    std::string text;
    for (const SeenDialog& s : seen)
        text += (text.empty() ? "" : ", ") + std::to_string(s.size.width()) + "x" +
                std::to_string(s.size.height());
    return text;
}

// Three openings, each within a few pixels of the first one's size.
void expect_one_size(const std::vector<SeenDialog>& seen)
{
    ASSERT_EQ(seen.size(), 3u);
    for (const SeenDialog& s : seen) {
        EXPECT_LE(std::abs(s.frame.width() - seen.front().frame.width()), 4) << sizes_text(seen);
        EXPECT_LE(std::abs(s.frame.height() - seen.front().frame.height()), 4) << sizes_text(seen);
    }
}

} // namespace

// Ctrl+comma, three times, closed with Esc, then Return (a box ticked), then OK: Preferences opens as large
// the second and the third time as the first, its General page whole, without scroll bars and with its last
// group ("Online") in view (the second opening fell back to 580 x 720 with the page cut on the right and at
// the bottom).
template <class Fixture> void expect_preferences_whole_each_time(Fixture& f)
{
    ASSERT_NO_FATAL_FAILURE(f.Open());
    MainWindow& window = f.window;
    const QRect area = f.area;
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    auto* general = qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0));
    ASSERT_NE(general, nullptr);
    auto* scroll = qobject_cast<QScrollArea*>(dialog->GetPages()->widget(0));
    ASSERT_NE(scroll, nullptr);
    const std::string percent =
        std::to_string(int(DpiManager::Instance().GetMultiplier() * 100.0f + 0.5f)) + "pc";
    std::vector<SeenDialog> seen;
    for (const Closing closing : {Closing::Escape, Closing::Return, Closing::Ok}) {
        SCOPED_TRACE(std::string("opening ") + std::to_string(seen.size() + 1) + ", then " +
                     closing_name(closing));
        bool shown = false;
        test_support::when_shown(
            &window, [dialog]() -> QWidget* { return dialog->isVisible() ? dialog : nullptr; },
            [&](QWidget*) {
                shown = true;
                QApplication::processEvents();
                seen.push_back({dialog->frameGeometry().size(), dialog->size()});
                dialog->grab().save(
                    test_support::output_dir() + "/" +
                    f.Name(("preferences_opening_" + std::to_string(seen.size()) + "_" + percent).c_str()) +
                    ".png");
                const QRect frame = dialog->frameGeometry();
                EXPECT_TRUE(area.contains(frame)) << "the dialog " << frame.x() << "," << frame.y() << " "
                                                  << frame.width() << "x" << frame.height();
                EXPECT_EQ(dialog->GetPages()->currentWidget(), scroll) << "not the General page";
                // Whole where the screen has room for the page: the page is shorter than the screen here.
                if (general->minimumSizeHint().height() + 120 < area.height()) {
                    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the General page scrolls";
                    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
                        << "the General page is cut on the right";
                    QGroupBox* online = general->ui->groupBoxOnline;
                    EXPECT_EQ(online->visibleRegion().boundingRect(), online->rect())
                        << "the Online group is out of view";
                }
                // Return closes it with a change made, Esc and OK without.
                if (closing == Closing::Return)
                    QTest::mouseClick(general->ui->checkboxZoomAtCursor, Qt::LeftButton);
                close_dialog(dialog, closing);
            },
            60000, "the Preferences dialog");
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        window.FocusCanvas();
        QTest::keyClick(window.GetCanvasWidget(), Qt::Key_Comma, Qt::ControlModifier);
        ASSERT_TRUE(wait_until("the Preferences dialog shown and closed",
                               [&] { return shown && QApplication::activeModalWidget() == nullptr; }));
    }
    ASSERT_NO_FATAL_FAILURE(expect_one_size(seen));
}

TEST_P(DialogsOnScreenAt100, PreferencesOpensWholeAgainAfterEscReturnAndOk)
{
    expect_preferences_whole_each_time(*this);
}

TEST_P(DialogsOnScreenAt150, PreferencesOpensWholeAgainAfterEscReturnAndOk)
{
    expect_preferences_whole_each_time(*this);
}

TEST_P(DialogsOnScreenAt200, PreferencesOpensWholeAgainAfterEscReturnAndOk)
{
    expect_preferences_whole_each_time(*this);
}

// Resizes the window on the X server as a window manager does when the user drags the window's edge (the
// test display has none), and waits until the program has taken the new size.
testing::AssertionResult drag_to_size(QWidget* window, const QSize& size)
{
    xcb_connection_t* server = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(server)) {
        xcb_disconnect(server);
        return testing::AssertionFailure() << "no connection to the X server";
    }
    const std::uint32_t values[] = {std::uint32_t(size.width()), std::uint32_t(size.height())};
    xcb_configure_window(server, xcb_window_t(window->winId()),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(server);
    // The connection stays open until the program has the new size: closed at once, the request was lost.
    const testing::AssertionResult resized =
        wait_until("the dialog resized by its edge", [&] { return window->size() == size; });
    xcb_disconnect(server);
    return resized;
}

// Ctrl+comma, the dialog's edge dragged (to a size larger than it opened at, and to one smaller, above its
// least size), Esc, Ctrl+comma again: it opens with the size the user gave it, within the screen.
TEST_P(DialogsOnScreenAt100, PreferencesKeepsTheSizeTheUserDraggedItTo)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    auto openAndClose = [&](const std::function<void()>& whileShown) {
        bool shown = false;
        test_support::when_shown(
            &window, [dialog]() -> QWidget* { return dialog->isVisible() ? dialog : nullptr; },
            [&](QWidget*) {
                shown = true;
                QApplication::processEvents();
                whileShown();
                close_dialog(dialog, Closing::Escape);
            },
            60000, "the Preferences dialog");
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        window.FocusCanvas();
        QTest::keyClick(window.GetCanvasWidget(), Qt::Key_Comma, Qt::ControlModifier);
        ASSERT_TRUE(wait_until("the Preferences dialog shown and closed",
                               [&] { return shown && QApplication::activeModalWidget() == nullptr; }));
    };
    QSize opened;
    QSize least;
    ASSERT_NO_FATAL_FAILURE(openAndClose([&] {
        opened = dialog->size();
        least = dialog->minimumSize();
    }));
    const QSize border(8, 34);
    const QSize room = area.size() - border;
    const QSize larger = (opened + QSize(60, 40)).boundedTo(room);
    const QSize smaller = QSize((opened.width() + least.width()) / 2, (opened.height() + least.height()) / 2);
    for (const QSize& dragged : {larger, smaller}) {
        SCOPED_TRACE("dragged to " + std::to_string(dragged.width()) + "x" +
                     std::to_string(dragged.height()) + " from " + std::to_string(opened.width()) + "x" +
                     std::to_string(opened.height()));
        ASSERT_NE(dragged, opened);
        ASSERT_NO_FATAL_FAILURE(openAndClose([&] { EXPECT_TRUE(drag_to_size(dialog, dragged)); }));
        QSize reopened;
        QRect frame;
        ASSERT_NO_FATAL_FAILURE(openAndClose([&] {
            reopened = dialog->size();
            frame = dialog->frameGeometry();
        }));
        EXPECT_EQ(reopened, dragged);
        EXPECT_TRUE(area.contains(frame)) << "the dialog " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
    }
}

// Each dialog sized to the screen on opening, opened three times from its menu entry and closed with Esc
// between: the same size each time, never below what its layout needs, within the screen.
template <class Fixture> void expect_menu_dialogs_same_each_time(Fixture& f)
{
    ASSERT_NO_FATAL_FAILURE(f.Open());
    MainWindow& window = f.window;
    const QRect area = f.area;
    struct Row {
        const char* menu;
        const char* action;
        const char* name;
    };
    const Row rows[] = {{"&File", "menuFile_new", "new_artwork"},
                        {"&File", "menuFile_scene_settings", "scene_settings"},
                        {"&File", "menuFile_final_render", "final_render"},
                        {"&File", "menuFile_preferences", "preferences"},
                        {"&Help", "menuHelp_about", "about"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<SeenDialog> seen;
        for (int opening = 1; opening <= 3; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening));
            bool shown = false;
            test_support::when_shown(
                &window,
                []() -> QWidget* {
                    QWidget* modal = QApplication::activeModalWidget();
                    return modal && modal->isVisible() ? modal : nullptr;
                },
                [&](QWidget* dialog) {
                    shown = true;
                    QApplication::processEvents();
                    seen.push_back({dialog->frameGeometry().size(), dialog->size()});
                    dialog->grab().save(
                        test_support::output_dir() + "/" +
                        f.Name((std::string(row.name) + "_opening_" + std::to_string(opening)).c_str()) +
                        ".png");
                    const QRect frame = dialog->frameGeometry();
                    EXPECT_TRUE(area.contains(frame)) << "the dialog " << frame.x() << "," << frame.y() << " "
                                                      << frame.width() << "x" << frame.height();
                    if (QLayout* layout = dialog->layout()) {
                        const QSize least = layout->totalMinimumSize();
                        EXPECT_GE(dialog->width(), least.width()) << "cut on the right";
                        EXPECT_GE(dialog->height(), least.height()) << "cut at the bottom";
                    }
                    close_dialog(dialog, Closing::Escape);
                },
                60000, row.name);
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
            QMenu* menu = menu_of_bar(window, row.menu);
            ASSERT_NE(menu, nullptr);
            ASSERT_NO_FATAL_FAILURE(open_menu(window, menu));
            ASSERT_NO_FATAL_FAILURE(choose(menu, main_window_test::menu_action(window, row.action)));
            ASSERT_TRUE(wait_until("the dialog shown and closed",
                                   [&] { return shown && QApplication::activeModalWidget() == nullptr; }));
        }
        ASSERT_NO_FATAL_FAILURE(expect_one_size(seen));
    }
}

TEST_P(DialogsOnScreenAt100, EveryFittedDialogOpensAsLargeEachTimeFromItsMenu)
{
    expect_menu_dialogs_same_each_time(*this);
}

TEST_P(DialogsOnScreenAt200, EveryFittedDialogOpensAsLargeEachTimeFromItsMenu)
{
    expect_menu_dialogs_same_each_time(*this);
}

INSTANTIATE_TEST_SUITE_P(Screens, MainWindowOnScreen,
                         testing::Values(ScreenCase{1280, 768, 4, 110}, ScreenCase{1600, 1000, 4, 150}),
                         screen_name);
INSTANTIATE_TEST_SUITE_P(Screens, MainWindowScaleTripOnScreen,
                         testing::Values(ScreenCase{1280, 768, 4, 110}, ScreenCase{1600, 1000, 4, 150}),
                         screen_name);
INSTANTIATE_TEST_SUITE_P(Screens, MainWindowScaleTripFromLargeOnScreen,
                         testing::Values(ScreenCase{1280, 768, 4, 110}, ScreenCase{1600, 1000, 4, 150}),
                         screen_name);
INSTANTIATE_TEST_SUITE_P(Screens, MainWindowScaleTripFromSmallOnScreen,
                         testing::Values(ScreenCase{1280, 768, 4, 110}, ScreenCase{1600, 1000, 4, 150}),
                         screen_name);
INSTANTIATE_TEST_SUITE_P(Screens, MainWindowStartsLargeOnScreen,
                         testing::Values(ScreenCase{1280, 768, 4, 110}, ScreenCase{1600, 1000, 4, 150}),
                         screen_name);
INSTANTIATE_TEST_SUITE_P(Screens, DialogsOnScreenAt100,
                         testing::Values(ScreenCase{1280, 768, 4, 110}, ScreenCase{1600, 1000, 4, 150}),
                         screen_name);
INSTANTIATE_TEST_SUITE_P(Screens, DialogsOnScreenAt150,
                         testing::Values(ScreenCase{1280, 768, 4, 110}, ScreenCase{1600, 1000, 4, 150}),
                         screen_name);
INSTANTIATE_TEST_SUITE_P(Screens, DialogsOnScreenAt200,
                         testing::Values(ScreenCase{1280, 768, 4, 110}, ScreenCase{1600, 1000, 4, 150}),
                         screen_name);
