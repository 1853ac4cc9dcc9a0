// What a new user sees at the first start, with the program's own style sheet and the tutorial pages
// installed beside the program: the tutorial offer with real pages, the Layers, Color Set, Stencils and
// Navigator docks with a picture on every button, and the paper dialog opened from the Layers dock.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "qt/colors/colors_view.h"
#include "qt/dialogs/dialog_paper_select.h"
#include "qt/dialogs/dialog_paper_select_ui.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_tutorial.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_layers.h"
#include "qt/startup/application.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/item_delegates.h"
#include "qt/widgets/key_sequence_edit.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/size_grip.h"
#include "qt/widgets/tool_bar.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDockWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using test_support::wait_until;

namespace {

QDockWidget* docks_look_dock(MainWindow& window, const char* name)
{
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == name)
            return dock;
    return nullptr;
}

// Every push button of the dock that shows no text shows a picture.
void docks_look_expect_pictures(QDockWidget* dock)
{
    int checked = 0;
    for (QPushButton* b : dock->widget()->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(dock) || !b->text().isEmpty() || qobject_cast<ColorButton*>(b))
            continue;
        ++checked;
        EXPECT_FALSE(b->icon().isNull()) << dock->objectName().toStdString() << ": "
                                         << b->objectName().toStdString() << " shows no picture";
        if (!b->icon().isNull()) {
            EXPECT_FALSE(b->icon().pixmap(b->iconSize()).isNull()) << b->objectName().toStdString();
        }
    }
    EXPECT_GT(checked, 0) << dock->objectName().toStdString();
}

// The window at the size of a small screen, shown and drawn.
bool docks_look_show(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.resize(1280, 960);
    window.show();
    return QTest::qWaitForWindowExposed(&window, 60000);
}

void docks_look_grab(QDockWidget* dock, const char* file)
{
    dock->raise();
    ASSERT_TRUE(wait_until([&]() { return dock->widget()->isVisible(); })) << file;
    QTest::qWait(100);
    QApplication::processEvents();
    dock->grab().save(test_support::output_dir() + "/" + file);
}

} // namespace

TEST(MainWindowDocksLook, FirstStartShowsTheTutorialPagesAndEveryDockButtonItsPicture)
{
    test_support::clear_settings();
    // The program's folder as installed: the shipped tutorial pages lie beside it.
    const QString previous = Application::GetApplicationPath();
    Application::SetApplicationPathForTests(test_support::source_path(QStringLiteral("resources/install")));
    struct Restore {
        QString path;
        ~Restore()
        {
            Application::SetApplicationPathForTests(path);
            qApp->setStyleSheet(QString());
        }
    } restore{previous};
    StylesheetManager::Instance().Init();

    MainWindow window;
    ASSERT_TRUE(docks_look_show(window));

    // The first show offers the tutorial, on its first page of five.
    DialogTutorial* tutorial = window.GetTutorialDialog();
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(wait_until([&]() { return tutorial->isVisible(); }, 60000));
    ASSERT_EQ(tutorial->GetPictures().size(), 5);
    EXPECT_TRUE(tutorial->GetPictures()[0].endsWith("/Tutorial/01_welcome.png"));
    EXPECT_FALSE(tutorial->GetPreviousButton()->isEnabled());
    EXPECT_TRUE(tutorial->GetNextButton()->isEnabled());
    for (QPushButton* b :
         {tutorial->GetPreviousButton(), tutorial->GetNextButton(), tutorial->GetCloseButton()}) {
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    }
    // The page drawn is the installed picture, not the built-in one.
    const QImage first = tutorial->CurrentPicture().toImage();
    const QImage builtIn = QImage(":/images/tutorial_default.png")
                               .scaled(tutorial->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(first.format());
    ASSERT_FALSE(builtIn.isNull());
    EXPECT_NE(first, builtIn);
    tutorial->grab().save(test_support::output_dir() + "/tutorial_first_start_page1.png");
    QTest::mouseClick(tutorial->GetNextButton(), Qt::LeftButton);
    EXPECT_TRUE(tutorial->GetPreviousButton()->isEnabled());
    EXPECT_NE(tutorial->CurrentPicture().toImage(), first);
    tutorial->grab().save(test_support::output_dir() + "/tutorial_first_start_page2.png");
    QTest::mouseClick(tutorial->GetCloseButton(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return !tutorial->isVisible(); }));

    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    QTest::qWait(300);
    QApplication::processEvents();
    window.grab().save(test_support::output_dir() + "/main_window_first_start.png");

    const struct {
        const char* dock;
        const char* file;
        bool pictures; // the navigator's buttons are drawn elsewhere
    } docks[] = {
        {"DockLayers", "dock_layers.png", true},
        {"DockColors", "dock_color_set.png", true},
        {"DockStencils", "dock_stencils.png", true},
        {"DockNavigator", "dock_navigator.png", false},
    };
    for (const auto& d : docks) {
        SCOPED_TRACE(d.dock);
        QDockWidget* dock = docks_look_dock(window, d.dock);
        ASSERT_NE(dock, nullptr);
        ASSERT_NO_FATAL_FAILURE(docks_look_grab(dock, d.file));
        if (d.pictures)
            docks_look_expect_pictures(dock);
    }

    // The paper button of the Layers dock opens Select Canvas, styled as the program draws it.
    QDockWidget* layers = docks_look_dock(window, "DockLayers");
    layers->raise();
    auto* paperButton = window.GetLayersPanel()->findChild<QPushButton*>("buttonBgLayer");
    ASSERT_NE(paperButton, nullptr);
    bool seen = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        auto* dialog = qobject_cast<DialogPaperSelect*>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        seen = true;
        QTest::qWait(200);
        Ui_DialogPaperSelect* ui = dialog->GetUi();
        for (QPushButton* b :
             {ui->buttonAddTexture, ui->buttonRemoveTexture, ui->buttonAddColor, ui->buttonRemoveColor}) {
            EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        }
        // The canvas colours are drawn as the style sheet's "paperSelect" tiles.
        auto* tiles = dynamic_cast<ListViewItemDelegateInterface*>(ui->colorsView->itemDelegate());
        ASSERT_NE(tiles, nullptr);
        EXPECT_EQ(tiles->Properties().mBorderColor, QColor("#1a1a1a"));
        EXPECT_EQ(tiles->Properties().PixelValue(tiles->Properties().mBackgroundMargin),
                  DpiManager::Scale(2));
        dialog->grab().save(test_support::output_dir() + "/paper_dialog_from_layers_dock.png");
        dialog->reject();
    });
    poll.start();
    QTest::mouseClick(paperButton, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return seen && !QApplication::activeModalWidget(); }));
    poll.stop();
}

// The looks the program's style sheet gives: the canvas tool bar's size grip shows its picture at
// 10 x 10, the shortcut field of the Keyboard page turns #484848 while it has the keyboard focus, and a
// floating Layers or Navigator dock keeps a 4-pixel border to grab.
TEST(MainWindowDocksLook, TheStyleSheetDrawsTheGripTheFocusedShortcutFieldAndFloatingDocksBorders)
{
    test_support::clear_settings();
    struct Restore {
        ~Restore() { qApp->setStyleSheet(QString()); }
    } restore;
    DpiManager::Instance().SetDpi(96);
    StylesheetManager::Instance().Init();
    MainWindow window;
    ASSERT_TRUE(docks_look_show(window));
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    const QString out = test_support::output_dir();

    // The grip: the picture's dots in its bottom-right corner, nothing at the opposite one.
    main_window_test::menu_action(window, "menuView_tool_bar")->trigger();
    DMSizeGrip* grip = nullptr;
    for (DMSizeGrip* g : window.findChildren<DMSizeGrip*>())
        if (qobject_cast<ToolBar*>(g->parentWidget()))
            grip = g;
    ASSERT_NE(grip, nullptr);
    ASSERT_TRUE(wait_until([&]() { return grip->isVisible(); }));
    EXPECT_EQ(grip->size(), QSize(10, 10));
    const QImage gripLook = grip->grab().toImage();
    gripLook.scaled(gripLook.size() * 8).save(out + "/canvas_tool_bar_size_grip.png");
    // The picture's grey dots, unlike the tool bar's light ground; its top-left corner stays bare.
    const QRgb bare = gripLook.pixel(0, 0);
    auto dotPixels = [&gripLook](const QRect& part) {
        int n = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                n += std::abs(qGray(gripLook.pixel(x, y)) - 150) < 30;
        return n;
    };
    EXPECT_GT(std::abs(qGray(bare) - 150), 50) << "the ground is not the dots' grey";
    EXPECT_GE(dotPixels(QRect(5, 5, 5, 5)), 3);
    EXPECT_EQ(dotPixels(QRect(0, 0, 3, 3)), 0);

    // The shortcut field, with and without the focus.
    DialogPreferences* preferences = window.GetPreferencesDialog();
    preferences->GetContents()->setCurrentRow(4);
    preferences->show();
    preferences->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preferences, 60000));
    auto* field = preferences->findChild<KeySequenceEdit*>("keySequenceEdit");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(wait_until([&]() { return field->isVisible(); }));
    auto ground = [field]() {
        const QImage look = field->grab().toImage();
        // Inside the border, right of any text.
        return look.pixelColor(look.width() - 4, look.height() / 2);
    };
    preferences->findChild<QWidget*>("tableWidgetShortcuts")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(wait_until([&]() { return !field->hasFocus(); }));
    EXPECT_EQ(ground(), QColor("#2b2b2b"));
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(wait_until([&]() { return field->hasFocus(); }));
    EXPECT_EQ(ground(), QColor("#484848"));
    field->grab().save(out + "/keyboard_page_shortcut_field_focused.png");
    preferences->reject();

    // The floating docks' border: the panel sits 4 pixels inside the floating window.
    for (const char* name : {"DockLayers", "DockNavigator"}) {
        SCOPED_TRACE(name);
        QDockWidget* dock = docks_look_dock(window, name);
        ASSERT_NE(dock, nullptr);
        dock->setFloating(true);
        ASSERT_TRUE(wait_until([&]() { return dock->isFloating() && dock->widget()->isVisible(); }));
        QApplication::processEvents();
        EXPECT_EQ(dock->style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, dock), 4);
        EXPECT_EQ(dock->widget()->geometry().left(), 4);
        dock->grab().save(out + "/floating_" + QString(name) + ".png");
        dock->setFloating(false);
    }
}
