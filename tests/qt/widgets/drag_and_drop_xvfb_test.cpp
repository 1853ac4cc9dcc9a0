/*
 * Runs whole drags between widgets in a shown window, then reads a colour back from the screen.
 * Each drag test lays out its widgets, waits until the window is exposed so that item and button
 * positions are final, and turns those positions into window coordinates for real_drag. That
 * helper returns after the release, so the checks that follow see the finished drop in the models,
 * signals and colours. The waits allow up to a minute, since they depend on the window system.
 */
#include "qt/widgets/list_view_drop_sort.h"

#include "reorder_test_model.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

void configure(QListView& view)
{
    view.setViewMode(QListView::IconMode);
    view.setFlow(QListView::LeftToRight);
    view.setWrapping(true);
    view.setGridSize(QSize(80, 60));
    view.setMovement(QListView::Snap);
    // Set after the movement, because setMovement also switches dragging and the acceptance of
    // drops on or off.
    view.setDragDropMode(QAbstractItemView::InternalMove);
    view.setDefaultDropAction(Qt::MoveAction);
    view.setDropIndicatorShown(false);
}

// Drags with the real pointer machinery of the window system: press on the source point, then, while
// the drag runs its own loop, moves to the target and releases there. Points are in window coordinates.
void real_drag(QWindow* window, QPoint from, QPoint to)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    int step = 0;
    QTimer timer;
    // The moves come from a timer because the drag does not return to the caller until it ends;
    // only events fired inside its loop can carry it on.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++step;
        if (step <= 10) {
            // Ten equal steps: for a distance of 200 pixels, step 3 is 60 pixels along, and step
            // 10 lands exactly on the target.
            const QPoint p = from + (to - from) * step / 10;
            QTest::mouseMove(window, p);
        } else if (step == 12) {
            // Tick 11 does nothing, which leaves the target one more interval to handle the last
            // move before the button goes up. Stopping the timer here is also the sign that
            // real_drag waits for.
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
            timer.stop();
        }
    });
    // Must run before the moves below, as the second of them may not return until the timer has
    // released the button.
    timer.start(30);
    // The first moves leave the start distance: the view starts its drag and blocks in it until the release.
    QTest::mouseMove(window, from + QPoint(3, 0));
    QTest::mouseMove(window, from + QPoint(QApplication::startDragDistance() + 4, 0));
    test_support::wait_until([&] { return !timer.isActive(); }, 60000);
    // Handles what the release left in the queue, so that callers can check results at once.
    QCoreApplication::processEvents();
}

QPoint in_window(QWidget* window, QWidget* widget, QPoint p)
{
    // The widget must lie inside the window. For item positions callers pass the viewport, not the
    // view, because visualRect counts from the viewport and the view's frame would shift the
    // point.
    return widget->mapTo(window, p);
}

} // namespace

TEST(ListViewDropSortDrag, ReorderMovesTheItemAndNeverRemovesIt)
{
    QWidget window;
    auto* view = new ListViewDropSort(&window);
    ReorderTestModel model(5);
    view->setModel(&model);
    configure(*view);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(view);
    window.resize(600, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    view->setCurrentIndex(model.index(0, 0));

    const QPoint from = view->visualRect(model.index(0, 0)).center();
    const QRect fourth = view->visualRect(model.index(3, 0));
    const QPoint to(fourth.left() + 3, fourth.center().y()); // left half of item 3: insert before it
    real_drag(window.windowHandle(), in_window(&window, view->viewport(), from),
              in_window(&window, view->viewport(), to));

    EXPECT_EQ(model.mDrops, 1);
    // After a drag that ends as a move, a Qt item view removes the dragged rows from its model.
    // Here the drop itself has already reordered the item, so such a removal would lose it.
    EXPECT_EQ(model.mRemoveCalls, 0);
    EXPECT_EQ(model.mIds, (std::vector<int>{1, 2, 0, 3, 4}));
    // The current index follows the moved item: id 0 now sits in row 2 and is still current.
    EXPECT_EQ(view->model()->data(view->currentIndex(), kItemIdRole).toInt(), 0);
}

TEST(ListViewDropSortDrag, AnotherListsDragIsRefused)
{
    QWidget window;
    auto* source = new ListViewDropSort(&window);
    auto* target = new ListViewDropSort(&window);
    ReorderTestModel sourceModel(3), targetModel(3);
    source->setModel(&sourceModel);
    target->setModel(&targetModel);
    configure(*source);
    configure(*target);
    // Replaces the InternalMove from configure, under which QListView itself turns away drags from
    // other widgets. With DragDrop the refusal has to come from ListViewDropSort.
    source->setDragDropMode(QAbstractItemView::DragDrop);
    target->setDragDropMode(QAbstractItemView::DragDrop);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(source);
    layout->addWidget(target);
    window.resize(700, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    source->setCurrentIndex(sourceModel.index(0, 0));
    target->setCurrentIndex(targetModel.index(0, 0));

    const QPoint from = source->visualRect(sourceModel.index(0, 0)).center();
    const QPoint to = target->visualRect(targetModel.index(1, 0)).center();
    real_drag(window.windowHandle(), in_window(&window, source->viewport(), from),
              in_window(&window, target->viewport(), to));

    EXPECT_EQ(targetModel.mDrops, 0);
    // The default action is a move, so a drop wrongly accepted could also cost the source its row.
    EXPECT_EQ(sourceModel.mRemoveCalls, 0);
    EXPECT_EQ(sourceModel.mIds, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(targetModel.mIds, (std::vector<int>{0, 1, 2}));
}

TEST(LayerDropButtonDrag, RowsDraggedFromThisProgramArrive)
{
    QWidget window;
    auto* layers = new QListView(&window);
    ReorderTestModel model(5, QStringLiteral("application/vnd.layersmodelrowlist"));
    layers->setModel(&model);
    layers->setDragDropMode(QAbstractItemView::DragOnly);
    layers->setDefaultDropAction(Qt::MoveAction);
    auto* button = new LayerDropButton(&window);
    button->setText(QStringLiteral("Delete"));
    button->setMinimumSize(120, 80);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(layers);
    layout->addWidget(button);
    window.resize(500, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    // The spy must exist before the drag, since it records only signals sent after its creation.
    QSignalSpy dropped(button, &LayerDropButton::LayersDropped);

    const QPoint from = layers->visualRect(model.index(3, 0)).center();
    real_drag(window.windowHandle(), in_window(&window, layers->viewport(), from),
              in_window(&window, button, button->rect().center()));
    ASSERT_EQ(dropped.count(), 1);
    // The signal carries the dragged rows as a vector of row numbers, here the single row 3.
    EXPECT_EQ(qvariant_cast<std::vector<int>>(dropped.at(0).at(0)), std::vector<int>{3});
}

#include "qt/widgets/color_button.h"
#include "qt/widgets/ui_utils.h"

TEST(ColorButtonDrag, AColourDraggedOntoAnotherButtonArrives)
{
    QWidget window;
    auto* source = new ColorButton(&window);
    auto* target = new ColorButton(&window);
    source->SetColor(QColor(200, 30, 40));
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(source);
    layout->addWidget(target);
    window.resize(300, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    QSignalSpy dropped(target, &ColorButton::ColorDropped);
    QSignalSpy started(source, &ColorButton::DragStarted);
    real_drag(window.windowHandle(), source->mapTo(&window, source->rect().center()),
              target->mapTo(&window, target->rect().center()));
    ASSERT_EQ(dropped.count(), 1);
    // The target takes over the colour as well as reporting the drop.
    EXPECT_EQ(target->GetColor(), QColor(200, 30, 40));
    EXPECT_EQ(started.count(), 1);
}

TEST(ScreenColour, PickedFromTheScreen)
{
    QWidget swatch;
    swatch.setAutoFillBackground(true);
    QPalette palette = swatch.palette();
    palette.setColor(QPalette::Window, QColor(12, 150, 90));
    swatch.setPalette(palette);
    // Without a frame the coloured area is the whole window, so no title bar can cover the sampled
    // point.
    swatch.setWindowFlags(Qt::FramelessWindowHint);
    swatch.setGeometry(200, 200, 80, 80);
    swatch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&swatch, 60000));
    // The display shows the swatch once its paint has reached it.
    const QPoint middle = swatch.mapToGlobal(QPoint(40, 40));
    test_support::wait_until([&]() { return pick_screen_color(middle) == QColor(12, 150, 90); }, 60000);
    // Picked once more so that, if the wait ran out, the failure shows the colour really found.
    const QColor picked = pick_screen_color(middle);
    EXPECT_EQ(picked, QColor(12, 150, 90));
}
