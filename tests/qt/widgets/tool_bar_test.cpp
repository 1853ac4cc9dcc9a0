/*
 * Drives a real tool bar over a canvas widget and checks its buttons, its menu entries, dragging,
 * and the state it leaves in the settings. The fixture builds a window with four buttons in two
 * groups; the tests find buttons and entries by object name, then trigger them or send mouse
 * events. Reload is called once the fixture's buttons exist and before an entry is triggered. The
 * scale and the stored settings are shared state: a DpiScope is created before the fixture it
 * applies to, and the fixture clears the settings when it ends.
 */
#include "qt/widgets/tool_bar.h"

#include "core/settings.h"
#include "qt/widgets/widget_states.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The window owns the canvas and the bar as child widgets, so the plain pointers are valid only
// until the window is reset. Both children share that parent, and with the canvas at (0, 0) the
// bar's position is also its position on the canvas.
struct ToolBarFixture {
    ToolBarFixture()
    {
        use_fusion_style();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        canvas = new QWidget(window.get());
        canvas->setGeometry(0, 0, 800, 600);
        bar = new ToolBar(window.get(), canvas);
        // The callback captures the fixture's address to count presses, so the fixture must stay
        // where it was built.
        bar->Add(QString(), QStringLiteral("File"), QStringLiteral("New"), [this] { ++pressed; });
        bar->Add(QString(), QStringLiteral("File"), QStringLiteral("Save"), [] {});
        bar->Add(QString(), QStringLiteral("Edit"), QStringLiteral("Undo"), [] {});
        bar->Add(QString(), QStringLiteral("Edit"), QStringLiteral("Redo"), [] {});
        window->show();
    }
    ~ToolBarFixture()
    {
        // The window goes first because the bar saves state while it is destroyed; removing the
        // settings before that would leave entries behind for the next test.
        window.reset();
        Settings().remove(QStringLiteral("app_settings"));
    }
    // An entry is named by group and name without blanks, as in "FileNew"; a button is "button"
    // plus its name with blanks kept. An unknown name gives null.
    QAction* Action(const char* name) const { return bar->findChild<QAction*>(QString::fromLatin1(name)); }
    QPushButton* Button(const char* name) const
    {
        return bar->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    std::unique_ptr<QWidget> window;
    QWidget* canvas;
    ToolBar* bar;
    int pressed = 0;
};

// Sends press, move and release straight to the handle. Only one move is sent, before the bar has
// shifted, so the offset in handle coordinates equals the offset in the parent. The buttons
// argument sets the held buttons of press and move, while the press still names the left button as
// its trigger.
void drag_handle(ToolBar* bar, QPoint byInParent, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QPushButton* handle = bar->GetMoveButton();
    const QPoint start(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, start, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, start + byInParent, Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, start + byInParent, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

} // namespace

TEST(ToolBar, ButtonsMenuEntriesAndLimits)
{
    DpiScope dpi;
    ToolBarFixture f;
    EXPECT_EQ(f.bar->objectName(), QStringLiteral("ToolBar"));
    ASSERT_NE(f.Button("buttonNew"), nullptr);
    ASSERT_NE(f.Action("FileNew"), nullptr);
    EXPECT_EQ(f.bar->GetVisibleButtonCount(), 4);
    EXPECT_EQ(f.Button("buttonNew")->minimumSize(), QSize(24, 24));
    EXPECT_EQ(f.Button("buttonNew")->maximumSize(), QSize(48, 48));
    QTest::mousePress(f.Button("buttonNew"), Qt::LeftButton);
    EXPECT_EQ(f.pressed, 1); // at the press
    QTest::mouseRelease(f.Button("buttonNew"), Qt::LeftButton);
    EXPECT_EQ(f.pressed, 1);
    f.bar->Reload();

    // Hiding the whole first group closes the gap before "Undo"; the last shown button stays.
    f.Action("FileNew")->trigger();
    // Triggering an entry flips it, so the same call hides a button and later shows it again.
    // Hidden buttons stay in the layout, which keeps the gap at index 2, after the two "File"
    // buttons.
    f.Action("FileSave")->trigger();
    EXPECT_FALSE(f.Button("buttonNew")->isVisible());
    EXPECT_EQ(f.bar->GetVisibleButtonCount(), 2);
    QSpacerItem* gap = f.bar->GetActionsLayout()->itemAt(2)->spacerItem();
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->sizeHint(), QSize(0, 0));
    f.Action("FileSave")->trigger();
    // With one button of the group back, the gap is an eighth of a button's width: 3 pixels for a
    // width of 24, 6 for 48.
    EXPECT_EQ(gap->sizeHint().width(), f.Button("buttonUndo")->width() / 8);
    f.Action("FileSave")->trigger();
    f.Action("EditUndo")->trigger();
    f.Action("EditRedo")->trigger();
    // A checkable action flips by itself when triggered, so the bar has to check the entry again
    // after refusing to hide the last button.
    EXPECT_TRUE(f.Action("EditRedo")->isChecked());
    EXPECT_TRUE(f.Button("buttonRedo")->isVisible());
    EXPECT_EQ(f.bar->GetVisibleButtonCount(), 1);
}

TEST(ToolBar, AFiftyFirstButtonStartsHiddenAndCannotBeShown)
{
    ToolBarFixture g;
    // The fixture's 4 buttons and these 46 fill the limit of 50 exactly.
    for (int i = 0; i < 46; ++i)
        g.bar->Add(QString(), QStringLiteral("More"), QStringLiteral("B %1").arg(i), [] {});
    EXPECT_EQ(g.bar->GetVisibleButtonCount(), 50);
    // Blanks inside the group or the name are dropped from the entry's object name.
    ASSERT_NE(g.Action("MoreB45"), nullptr);
    EXPECT_TRUE(g.Action("MoreB45")->isChecked());
    EXPECT_NE(g.Button("buttonB 45"), nullptr);
    g.bar->Add(QString(), QStringLiteral("More"), QStringLiteral("Last"), [] {});
    EXPECT_FALSE(g.Action("MoreLast")->isChecked());
    EXPECT_FALSE(g.Button("buttonLast")->isVisible());
    g.bar->Reload();
    g.Action("MoreLast")->trigger();
    EXPECT_FALSE(g.Action("MoreLast")->isChecked());
    EXPECT_EQ(g.bar->GetVisibleButtonCount(), 50);
}

TEST(ToolBar, DraggedByItsHandleAndTurnedAtTheEdges)
{
    DpiScope dpi;
    ToolBarFixture f;
    f.bar->Reload();
    f.bar->SetDirection(QBoxLayout::LeftToRight);
    // The bar is not placed by a layout, so it takes its new size only when asked to.
    f.bar->adjustSize();
    f.bar->move(300, 300);
    drag_handle(f.bar, QPoint(20, 10));
    EXPECT_EQ(f.bar->pos(), QPoint(320, 310));
    EXPECT_EQ(f.bar->GetDirection(), QBoxLayout::LeftToRight); // the middle keeps the orientation
    // Only the held buttons differ from the drag before, so the refusal rests on them.
    drag_handle(f.bar, QPoint(20, 10), Qt::RightButton);
    EXPECT_EQ(f.bar->pos(), QPoint(320, 310));
    // The bar goes from x = 320 to 20, close enough to the edge to turn upright. The limit of 48
    // then applies to its width, and to its height once it lies flat again.
    drag_handle(f.bar, QPoint(-300, 0)); // near the left edge
    EXPECT_EQ(f.bar->GetDirection(), QBoxLayout::TopToBottom);
    EXPECT_EQ(f.bar->maximumWidth(), 48);
    f.bar->move(300, 300);
    drag_handle(f.bar, QPoint(0, -290)); // along the top
    EXPECT_EQ(f.bar->GetDirection(), QBoxLayout::LeftToRight);
    EXPECT_EQ(f.bar->maximumHeight(), 48);
    EXPECT_GE(f.bar->pos().y(), 0);

    // A shrinking canvas pushes it back inside; one fully inside stays.
    f.bar->move(10, 10);
    f.bar->OnBoundaryWidgetResized(QSize(800, 600));
    EXPECT_EQ(f.bar->pos(), QPoint(10, 10));
    f.bar->move(700, 500);
    f.canvas->resize(400, 300);
    f.bar->OnBoundaryWidgetResized(QSize(400, 300));
    // QRect::right() is left + width - 1, so 399 is the last column of a canvas 400 wide.
    EXPECT_LE(f.bar->geometry().right(), 399);
    EXPECT_LE(f.bar->geometry().bottom(), 299);
}

TEST(ToolBar, SizesFollowTheDpiAndStateIsRemembered)
{
    {
        // The sizes are the base values times 1.5: 24 becomes 36 and 48 becomes 72. The inner
        // block ends this scale before the next one is set.
        DpiScope wide(1.5f);
        ToolBarFixture f;
        EXPECT_EQ(f.Button("buttonUndo")->minimumSize(), QSize(36, 36));
        EXPECT_EQ(f.Button("buttonUndo")->maximumSize(), QSize(72, 72));
        f.bar->Reload();
        f.bar->SetDirection(QBoxLayout::TopToBottom);
        EXPECT_EQ(f.bar->maximumWidth(), 72);
    }
    DpiScope dpi;
    {
        ToolBarFixture f;
        f.bar->Reload();
        f.Action("EditUndo")->trigger();
        f.bar->SetDirection(QBoxLayout::TopToBottom);
        QSignalSpy visibility(f.bar, &ToolBar::VisibilityChanged);
        f.bar->hide();
        EXPECT_EQ(visibility.count(), 1);
        EXPECT_FALSE(visibility.at(0).at(0).toBool());
        ApplicationSettings::Instance().SaveAll();
        f.window.reset(); // saves "direction" and "visible"
        // Read inside the block, because the fixture's destructor removes these keys. The window
        // is already gone by then, so its second reset does nothing.
        Settings settings;
        EXPECT_EQ(settings.value("app_settings/widgets/ToolBar/properties/direction").toInt(),
                  int(QBoxLayout::TopToBottom));
        EXPECT_FALSE(settings.value("app_settings/widgets/ToolBar/properties/visible").toBool());
        EXPECT_FALSE(settings.value("app_settings/widgets/ToolBar/actions/EditUndo").toBool());
        EXPECT_TRUE(settings.contains("app_settings/widgets/ToolBar/geometry"));
    }
}
