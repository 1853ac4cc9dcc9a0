/*
 * Tests docks together with their title bars inside a real main window: titles, menus, collapsing,
 * floating, default sizes, locking and saved state. The fixture builds the window, dock, bar and
 * content; a test then acts on them and lets Qt process events before reading sizes that depend on
 * layout. Collapse state travels from the bar's button to the dock, and through
 * ApplicationSettings to keys built from the dock's object name. These settings are shared by all
 * docks, so the fixture clears them when it ends.
 */
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/titlebar_widget.h"

#include "core/settings.h"
#include "qt/panels/dock_widget_tools.h"
#include "qt/panels/panel_brushes.h"
#include "qt/widgets/widget_states.h"
#include "support/test_support.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

namespace {

// A main window with one dock on the left, its title bar and a content panel of fixed sizes.
template <class D = DockWidget> struct DockFixture {
    // The title bar is set before the content, and the dock joins the window last. The name is the
    // key under which its state is saved, so tests that need two docks, or a dock in two sessions,
    // choose it with care.
    explicit DockFixture(const QString& name = QStringLiteral("DockProperties"), bool grip = true)
    {
        use_fusion_style();
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        window->resize(800, 600);
        dock = new D(name, QStringLiteral("Properties"), window.get(), Qt::WindowFlags());
        titlebar = new TitlebarWidget(dock);
        dock->SetTitlebar(titlebar);
        content = new QWidget(dock);
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("content"), content));
        // Two odd limits that collapsing overrides; expanding must bring back exactly 40 and 900.
        content->setMinimumHeight(40);
        content->setMaximumHeight(900);
        dock->SetWidget(content, grip);
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        window->show();
        // Lets the first layout run, so that heights read by a test are real ones.
        QCoreApplication::processEvents();
    }
    // The window goes first, so whatever is stored while the docks die is removed too. Tests may
    // have reset it already; a second reset does nothing.
    ~DockFixture()
    {
        window.reset();
        Settings settings;
        settings.remove(QStringLiteral("app_settings"));
    }
    QPushButton* Collapse() const { return titlebar->GetCollapseButton(); }

    // Owns the dock, and through it the bar and the content. The three pointers below are invalid
    // once it is reset.
    std::unique_ptr<QMainWindow> window;
    D* dock;
    TitlebarWidget* titlebar;
    QWidget* content;
};

// Closes the next popup menu once it shows, and says whether one showed.
void close_next_menu(bool* shown)
{
    // Must be called before the menu opens: the press returns only after the menu has closed, and
    // the timer fires from the menu's own event loop. The flag is written through a pointer, so it
    // must still exist 50 ms later.
    QTimer::singleShot(50, [shown] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            *shown = true;
            popup->close();
        }
    });
}

} // namespace

TEST(TitlebarWidget, TitleCollapseButtonAndSwitch)
{
    DpiScope dpi;
    DockFixture<> f;
    EXPECT_EQ(f.titlebar->GetTitle(), QStringLiteral("Properties"));
    EXPECT_EQ(f.titlebar->GetCollapseButton()->objectName(), QStringLiteral("collapse-button"));
    EXPECT_EQ(f.titlebar->GetTitleLabel()->objectName(), QStringLiteral("title"));
    EXPECT_TRUE(f.titlebar->GetSwitchButton()->isHidden());

    const QString longTitle = QStringLiteral("A very long title that cannot possibly fit into the bar");
    f.titlebar->SetTitle(longTitle);
    f.titlebar->resize(120, f.titlebar->height());
    // Paints at once instead of in a later event, so the label is read in its new state.
    f.titlebar->repaint();
    const QString shown = f.titlebar->GetTitleLabel()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The label shows the same text that Qt's elision gives for the label's own width.
    EXPECT_EQ(shown, f.titlebar->fontMetrics().elidedText(longTitle, Qt::ElideRight,
                                                          f.titlebar->GetTitleLabel()->width()));
    f.titlebar->SetTitle(QString());
    f.titlebar->repaint();
    EXPECT_TRUE(f.titlebar->GetTitleLabel()->text().isEmpty());

    // The dock lays its title bar out at its own width, so it gets room for the wider bar first.
    f.dock->setMinimumWidth(DpiManager::Scale(100) + 10);
    QCoreApplication::processEvents();
    // One pixel below the scaled 100 hides the button.
    f.titlebar->resize(DpiManager::Scale(100) - 1, 20);
    EXPECT_TRUE(f.titlebar->GetCollapseButton()->isHidden());
    f.titlebar->HideCollapseButton(true);
    // Widening the bar past the limit shows the button again, even after HideCollapseButton(true).
    f.titlebar->resize(DpiManager::Scale(100) + 10, 20);
    EXPECT_FALSE(f.titlebar->GetCollapseButton()->isHidden());

    QSignalSpy switched(f.titlebar, &TitlebarWidget::SwitchLayoutClicked);
    f.titlebar->HideSwitchButton(false);
    EXPECT_FALSE(f.titlebar->GetSwitchButton()->isHidden());
    QTest::mouseClick(f.titlebar->GetSwitchButton(), Qt::LeftButton);
    EXPECT_EQ(switched.count(), 1);
}

// The glyphs take the title's text colour, so they show on the dark bar of the program's style sheet too.
TEST(TitlebarWidget, GlyphsAreDrawnInTheTitlesTextColour)
{
    DockFixture<> f;
    // The colour is given to labels only, so a glyph in this colour must have taken it from the
    // title.
    f.titlebar->setStyleSheet(QStringLiteral("QLabel { color: #ff2000; }"));
    QCoreApplication::processEvents();
    for (QPushButton* button : {f.titlebar->GetCollapseButton(), f.titlebar->GetMenuButton()}) {
        const QImage glyph = button->icon().pixmap(button->iconSize()).toImage();
        ASSERT_FALSE(glyph.isNull()) << button->objectName().toStdString();
        // Counts the pixels that were checked; without it an empty glyph would pass the colour
        // test.
        int inked = 0;
        for (int y = 0; y < glyph.height(); ++y) {
            for (int x = 0; x < glyph.width(); ++x) {
                const QColor c = glyph.pixelColor(x, y);
                if (c.alpha() < 128)
                    continue;
                ++inked;
                // Up to the rounding of semi-transparent edge pixels.
                EXPECT_LE(std::abs(c.red() - 0xff) + std::abs(c.green() - 0x20) + c.blue(), 6)
                    << button->objectName().toStdString() << " " << c.name().toStdString();
            }
        }
        EXPECT_GT(inked, 0) << button->objectName().toStdString() << " shows no glyph";
    }
    // The collapsed state keeps the colour.
    f.titlebar->GetCollapseButton()->setChecked(true);
    // Checking the button exchanges its icon, so the picture is fetched anew at a fixed size.
    const QImage collapsed = f.titlebar->GetCollapseButton()->icon().pixmap(12, 12).toImage();
    // One nearly opaque pixel with strong red and almost no blue is enough here.
    bool any = false;
    for (int y = 0; y < collapsed.height(); ++y)
        for (int x = 0; x < collapsed.width(); ++x)
            any = any || (collapsed.pixelColor(x, y).alpha() >= 250 &&
                          collapsed.pixelColor(x, y).red() > 0xf0 && collapsed.pixelColor(x, y).blue() < 8);
    EXPECT_TRUE(any);
}

TEST(TitlebarWidget, MenuGetsCloseOnceAndAPressRightAfterHidingDoesNotReopen)
{
    DockFixture<> f;
    f.titlebar->GetMenu()->addAction(QStringLiteral("Other"));
    bool shown = false;
    close_next_menu(&shown);
    emit f.titlebar->GetMenuButton()->pressed();
    EXPECT_TRUE(shown);
    QList<QAction*> actions = f.titlebar->GetMenu()->actions();
    // The added entry, a separator and Close. The count is still 3 after the next opening, so
    // Close is not appended a second time.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Close"));

    // Right after the menu hid, a press does not open it again.
    shown = false;
    close_next_menu(&shown);
    emit f.titlebar->GetMenuButton()->pressed();
    // Had the press opened the menu, its event loop would have run the timer and set the flag
    // before returning.
    EXPECT_FALSE(shown);
    // Outlasts the pause after hiding, and lets the timer left over from the refused press run out
    // with no popup to close.
    QTest::qWait(150);
    close_next_menu(&shown);
    emit f.titlebar->GetMenuButton()->pressed();
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.titlebar->GetMenu()->actions().size(), 3);

    actions[2]->trigger();
    EXPECT_FALSE(f.dock->isVisible());
}

TEST(DockWidget, CollapseButtonFoldsAtThePressAndRestoresTheHeights)
{
    DockFixture<> f;
    const int height = f.content->height();
    QSignalSpy collapsed(f.dock, &DockWidget::PanelCollapsed);
    // A click is a press and a release. The dock folds at the press and the release only checks
    // the button, so one signal comes, not two.
    QTest::mouseClick(f.Collapse(), Qt::LeftButton);
    ASSERT_EQ(collapsed.count(), 1);
    EXPECT_TRUE(collapsed.at(0).at(0).toBool());
    EXPECT_TRUE(f.Collapse()->isChecked());
    EXPECT_FALSE(f.dock->IsExpanded());
    EXPECT_EQ(f.content->maximumHeight(), 0);

    QTest::mouseClick(f.Collapse(), Qt::LeftButton);
    ASSERT_EQ(collapsed.count(), 2);
    EXPECT_FALSE(collapsed.at(1).at(0).toBool());
    EXPECT_FALSE(f.Collapse()->isChecked());
    EXPECT_EQ(f.content->minimumHeight(), 40);
    EXPECT_EQ(f.content->maximumHeight(), 900);
    // The height itself returns too, not just the limits.
    EXPECT_EQ(f.content->height(), height);

    // A press without its release: the next toggle only puts the button in line.
    QTest::mousePress(f.Collapse(), Qt::LeftButton);
    EXPECT_FALSE(f.dock->IsExpanded());
    // Lifts the button without a click, so it does not toggle by itself.
    f.Collapse()->setDown(false);
    // The button becomes checked to match the folded dock. Treating this toggle as a new request
    // would unfold the dock and emit a fourth signal.
    f.Collapse()->toggle();
    EXPECT_FALSE(f.dock->IsExpanded());
    EXPECT_TRUE(f.Collapse()->isChecked());
    EXPECT_EQ(collapsed.count(), 3);

    // SetCollapsed for the state the dock has changes nothing.
    EXPECT_TRUE(f.dock->SetCollapsed(true));
    EXPECT_EQ(collapsed.count(), 3);
    EXPECT_TRUE(f.dock->SetCollapsed(false));
    EXPECT_EQ(f.content->height(), height);
}

TEST(DockWidget, SavedCollapseStateComesBackAtLoad)
{
    {
        DockFixture<> f(QStringLiteral("DockColors"));
        QTest::mouseClick(f.Collapse(), Qt::LeftButton);
        ApplicationSettings::Instance().SaveAll();
        Settings settings;
        EXPECT_TRUE(settings.value("app_settings/widgets/DockColors/buttons/collapse-button").toBool());
        f.window.reset();
    }
    {
        // The first fixture's destructor has removed the saved group, so the key is written again
        // by hand for the second dock.
        Settings settings;
        settings.setValue("app_settings/widgets/DockColors/buttons/collapse-button", true);
    }
    DockFixture<> g(QStringLiteral("DockColors"));
    QSignalSpy collapsed(g.dock, &DockWidget::PanelCollapsed);
    // The new dock starts expanded; loading the stored true folds it and sends the signal once, as
    // a click would.
    ApplicationSettings::Instance().LoadAll();
    EXPECT_EQ(collapsed.count(), 1);
    EXPECT_FALSE(g.dock->IsExpanded());

    // Disabled saving writes nothing; the reset removes what was saved.
    g.dock->ResetSavedState();
    g.dock->DisableStateSaving(true);
    ApplicationSettings::Instance().SaveAll();
    EXPECT_FALSE(Settings().contains("app_settings/widgets/DockColors/buttons/collapse-button"));
}

TEST(DockWidget, ADuplicateNameHasNoEntryAndDoesNothingWithIt)
{
    DockFixture<> f(QStringLiteral("DockStencils"));
    // Built while the first dock is alive, so its name is taken and it gets no settings entry.
    DockFixture<> twin(QStringLiteral("DockStencils"));
    twin.dock->DisableStateSaving(true); // the first dock's entry is not touched
    twin.dock->ResetSavedState();
    QTest::mouseClick(twin.Collapse(), Qt::LeftButton);
    ApplicationSettings::Instance().SaveAll();
    // Only the twin was collapsed. The key stands for the first dock, which is expanded, so it
    // must not read true.
    EXPECT_FALSE(Settings().value("app_settings/widgets/DockStencils/buttons/collapse-button").toBool());
    // Destroying the twin must leave the first dock's entry in place.
    twin.window.reset();
    EXPECT_TRUE(ApplicationSettings::Instance().GetWidgetSettings(f.dock));
}

TEST(DockWidget, CollapsedDockSwapsInThePlaceholderInTopAndBottomAreas)
{
    DockFixture<> f;
    // The swap needs both a collapsed dock and a top or bottom area. The right area brings the
    // content back, and an expanded dock keeps its content even at the top.
    f.dock->SetCollapsed(true);
    f.window->addDockWidget(Qt::BottomDockWidgetArea, f.dock);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.dock->GetDockArea(), Qt::BottomDockWidgetArea);
    EXPECT_EQ(f.dock->widget(), f.dock->GetPlaceholder());
    f.window->addDockWidget(Qt::RightDockWidgetArea, f.dock);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.dock->widget(), f.content);
    f.dock->SetCollapsed(false);
    f.window->addDockWidget(Qt::TopDockWidgetArea, f.dock);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.dock->widget(), f.content);
}

TEST(DockWidget, TornOffDocksTakeTheirDefaultSizeAndStayUnderThePointer)
{
    // The press keeps its relative place when the width goes from 500 to 200: 400 becomes 400 *
    // 200 / 500 = 160. The result stays 30 from either end, so 10 gives 4 and is raised to 30, and
    // 490 gives 196 and is lowered to 170. The height of the press is kept.
    const struct {
        int press;
        int held;
    } cases[] = {{400, 160}, {10, 30}, {190, 76}, {490, 170}};
    for (const auto& c : cases)
        EXPECT_EQ(DockWidget::CorrectedPressPosition(500, 200, QPointF(c.press, 7), 30.0), QPoint(c.held, 7))
            << c.press;
    // A dock narrower than the new width is not scaled: 100 stays 100, where scaling would give
    // 133. The margin of 30 still applies.
    EXPECT_EQ(DockWidget::CorrectedPressPosition(150, 200, QPointF(10, 3), 30.0), QPoint(30, 3));
    EXPECT_EQ(DockWidget::CorrectedPressPosition(150, 200, QPointF(100, 3), 30.0), QPoint(100, 3));

    DpiScope dpi;
    DockFixture<> f;
    EXPECT_TRUE(f.dock->GetSizeGrip()->isHidden());
    f.dock->setFloating(true);
    QCoreApplication::processEvents();
    // The default size at scale 1; it replaces the size the dock had in the window.
    EXPECT_EQ(f.dock->size(), QSize(200, 300));
    EXPECT_FALSE(f.dock->GetSizeGrip()->isHidden());
    f.dock->setFloating(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.dock->GetSizeGrip()->isHidden());

    // A collapsed dock torn off is as wide as its default size and as high as its title bar.
    f.dock->SetCollapsed(true);
    f.dock->setFloating(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.dock->width(), 200);
    // The toolkit keeps the dock's frame around the title bar.
    EXPECT_GE(f.dock->height(), f.titlebar->height());
    EXPECT_LT(f.dock->height(), f.titlebar->height() + 8);
    EXPECT_EQ(f.content->height(), 0);
}

TEST(DockWidget, KindsAndTheirDefaultSizes)
{
    {
        DpiScope wide(1.5f);
        DockFixture<DockWidgetLayers> layers(QStringLiteral("DockLayers"));
        // Sizes grow with the scale: at 1.5 this is 200 by 400 made larger.
        EXPECT_EQ(layers.dock->DefaultSize(), QSize(300, 600));
        layers.dock->setFloating(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(layers.dock->size(), QSize(300, 600));
        DockFixture<DockWidgetNavigator> navigator(QStringLiteral("DockNavigator"));
        // The title bar's height is added to a square as high as the dock is wide.
        EXPECT_EQ(navigator.dock->DefaultSize(), QSize(300, navigator.titlebar->geometry().height() + 300));
    }
    DpiScope dpi;
    // Without a title bar this kind falls back to the plain 200 by 300.
    DockWidgetNavigator bare(QStringLiteral("DockNavigatorBare"), QStringLiteral("Navigator"));
    EXPECT_EQ(bare.DefaultSize(), QSize(200, 300));
    DockWidgetGradients gradients(QStringLiteral("DockGradients"), QStringLiteral("Color"));
    EXPECT_EQ(gradients.DefaultSize(), QSize(200, 300));
    DockWidgetBrushEditor editor(QStringLiteral("DockBrushEditor"), QStringLiteral("Brush Creator"));
    EXPECT_EQ(editor.DefaultSize(), QSize(290, 550));
    DockFixture<DockWidgetTilt> tilt(QStringLiteral("DockTilt"));
    // Again a square below the title bar, 140 on each side.
    EXPECT_EQ(tilt.dock->DefaultSize(), QSize(140, tilt.titlebar->height() + 140));

    DockFixture<DockWidgetTools> tools(QStringLiteral("DockTools"));
    EXPECT_EQ(tools.dock->DefaultSize(), QSize(200, 300)); // not a brushes panel
    auto* panel = new PanelBrushes(tools.dock);
    // The size rule looks at the current content, so the brushes panel has to replace the
    // fixture's plain widget first.
    tools.dock->setWidget(panel);
    // Each arrangement of the panel has its own size; a value outside the known ones, here 7,
    // gives 0 by 0.
    const std::pair<int, QSize> sizes[] = {
        {0, QSize(404, 100)}, {1, QSize(67, 380)}, {2, QSize(212, 162)}, {7, QSize(0, 0)}};
    for (const auto& s : sizes) {
        // Set directly, so DefaultSize is tested without laying the panel out.
        panel->mOrientation = s.first;
        EXPECT_EQ(tools.dock->DefaultSize(), s.second) << s.first;
    }

    // Holding the docked dock's title bar freezes the panel's arrangement until the release.
    QTest::mousePress(tools.titlebar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 5));
    EXPECT_TRUE(panel->mLayoutFrozen);
    QTest::mouseRelease(tools.titlebar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 5));
    EXPECT_FALSE(panel->mLayoutFrozen);
}

TEST(DockWidget, LayoutLock)
{
    DockFixture<> f;
    f.dock->LockLayout();
    EXPECT_EQ(f.dock->features(), QDockWidget::DockWidgetFeatures(QDockWidget::DockWidgetClosable));
    // Locks are not counted: after two of them a single unlock gives moving and floating back, and
    // a further unlock changes nothing.
    f.dock->LockLayout();
    f.dock->UnlockLayout();
    EXPECT_EQ(f.dock->features(), QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                      QDockWidget::DockWidgetFloatable);
    f.dock->UnlockLayout();
    EXPECT_FALSE(f.dock->IsLocked());

    f.dock->setFloating(true);
    // Set before locking, because these are the areas the unlock must restore.
    f.dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    f.dock->LockLayout();
    // With no area allowed, a locked floating dock cannot be docked by dragging.
    EXPECT_EQ(f.dock->allowedAreas(), Qt::DockWidgetAreas(Qt::NoDockWidgetArea));
    f.dock->UnlockLayout();
    EXPECT_EQ(f.dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
}
