// A widget that grabs the swipe gets it from real touch events in a real window: three fingers
// moving together swipe, and a sequence the system cancels leaves nothing behind for the next one.
#include "qt/canvas/swipe_gesture.h"

#include "qt/widgets/dpi_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGestureEvent>
#include <QTouchEvent>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace {

// Drives a recogniser with synthetic touch sequences and checks which gesture states and
// directions a widget is given. SwipeWindow prepares the DPI and the recogniser, then shows a
// SwipeTarget; Swipe() plays a touch sequence on it and flushes the event loop. Gesture events
// that come back are appended to the target's seen list, which the tests read from both ends: the
// front for how a swipe began, the back for how it stands now. The list keeps growing until a test
// clears it.
struct Seen {
    Qt::GestureState state;
    int horizontal, vertical;
};

class SwipeTarget : public QWidget {
public:
    SwipeTarget()
    {
        // Without this attribute Qt does not deliver touch events to a widget.
        setAttribute(Qt::WA_AcceptTouchEvents);
        grabGesture(SwipeGestureRecognizer::registeredType);
    }
    std::vector<Seen> seen;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Gesture) {
            auto* ge = static_cast<QGestureEvent*>(e);
            // gesture() gives null when the event carries no gesture of this type; such an event
            // is consumed without a record.
            if (auto* g = static_cast<SwipeGesture*>(ge->gesture(SwipeGestureRecognizer::registeredType)))
                seen.push_back({g->state(), g->horizontal, g->vertical});
            return true;
        }
        if (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate ||
            e->type() == QEvent::TouchEnd || e->type() == QEvent::TouchCancel) {
            // The begin has to be accepted: Qt sends no further updates of a touch sequence whose
            // TouchBegin was ignored.
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
};

struct SwipeWindow {
    SwipeWindow()
    {
        DpiManager::Instance().SetDpi(96.0f);
        DpiManager::Instance().SetMultiplier(1.0f);
        // Must come before the target is made, because the target's constructor grabs whatever
        // registeredType holds at that moment.
        SwipeGestureRecognizer::Register();
        target = std::make_unique<SwipeTarget>();
        target->setGeometry(100, 100, 600, 500);
        target->show();
        // Waits up to 60 seconds. A constructor cannot use ASSERT_TRUE, so the result is kept for
        // each test to check before it sends any touch.
        shown = QTest::qWaitForWindowExposed(target.get(), 60000);
        device = QTest::createTouchDevice();
    }
    // Three fingers side by side at y, moved in steps of (dx, dy); released unless told otherwise.
    void Swipe(int y, int dx, int dy, int steps, bool release = true)
    {
        const QPoint start[3] = {QPoint(200, y), QPoint(250, y), QPoint(300, y)};
        // The temporary sends its points when the statement ends, so the three presses arrive as
        // one event. Positions are in the target's own coordinates.
        QTest::touchEvent(target.get(), device)
            .press(0, start[0], target.get())
            .press(1, start[1], target.get())
            .press(2, start[2], target.get());
        for (int i = 1; i <= steps; ++i) {
            // Offsets count from the start points, not from the previous step: with dx 10 and 12
            // steps the first finger goes 210, 220 and so on to 320.
            const QPoint d(dx * i, dy * i);
            QTest::touchEvent(target.get(), device)
                .move(0, start[0] + d, target.get())
                .move(1, start[1] + d, target.get())
                .move(2, start[2] + d, target.get());
        }
        // With release false the fingers stay down, and the caller has to lift ids 0 to 2 before
        // the next Swipe().
        if (release) {
            const QPoint d(dx * steps, dy * steps);
            QTest::touchEvent(target.get(), device)
                .release(0, start[0] + d, target.get())
                .release(1, start[1] + d, target.get())
                .release(2, start[2] + d, target.get());
        }
        // Delivers what is still queued, so seen is complete when the caller reads it.
        QApplication::processEvents();
    }
    std::unique_ptr<SwipeTarget> target;
    QTouchDevice* device = nullptr;
    bool shown = false;
};

} // namespace

TEST(SwipeWindow, ThreeFingersSwipeInTheDirectionTheyMove)
{
    SwipeWindow w;
    ASSERT_TRUE(w.shown);
    // The first row has no vertical movement and still expects UP, so UP alone does not show that
    // the fingers rose. The second row ends 120 left and 144 down, with the fingers still inside
    // the 600 by 500 window.
    const struct {
        const char* name;
        int dx, dy, horizontal, vertical;
    } rows[] = {
        {"right", 10, 0, SwipeGesture::RIGHT, SwipeGesture::UP},
        {"left and down", -10, 12, SwipeGesture::LEFT, SwipeGesture::DOWN},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows share one window; without this, front() would still be the first row's start.
        w.target->seen.clear();
        w.Swipe(250, row.dx, row.dy, 12);
        // Has to stop the test here, since front() and back() on an empty vector are undefined.
        ASSERT_FALSE(w.target->seen.empty()) << "the widget got the swipe";
        EXPECT_EQ(w.target->seen.front().state, Qt::GestureStarted);
        EXPECT_EQ(w.target->seen.back().state, Qt::GestureFinished);
        EXPECT_EQ(w.target->seen.back().horizontal, row.horizontal);
        EXPECT_EQ(w.target->seen.back().vertical, row.vertical);
    }

    // Two fingers moving together are a pan: no swipe at all.
    w.target->seen.clear();
    QTest::touchEvent(w.target.get(), w.device)
        .press(0, QPoint(200, 250), w.target.get())
        .press(1, QPoint(250, 250), w.target.get());
    for (int i = 1; i <= 12; ++i)
        QTest::touchEvent(w.target.get(), w.device)
            .move(0, QPoint(200 + 10 * i, 250), w.target.get())
            .move(1, QPoint(250 + 10 * i, 250), w.target.get());
    QTest::touchEvent(w.target.get(), w.device)
        .release(0, QPoint(320, 250), w.target.get())
        .release(1, QPoint(370, 250), w.target.get());
    QApplication::processEvents();
    EXPECT_TRUE(w.target->seen.empty());
}

TEST(SwipeWindow, ACancelledSwipeEndsAtOnceAndTheNextStartsAfresh)
{
    SwipeWindow w;
    ASSERT_TRUE(w.shown);
    w.Swipe(250, 10, 0, 12, false);
    ASSERT_FALSE(w.target->seen.empty());
    // Shows that the swipe is still running, so the cancel below has something to end.
    ASSERT_EQ(w.target->seen.back().state, Qt::GestureUpdated);

    // Carries no touch points and goes straight to the widget, unlike the other steps, which go
    // through QTest's touch sequence.
    QTouchEvent cancel(QEvent::TouchCancel, w.device, Qt::NoModifier, Qt::TouchPointStates(), {});
    QApplication::sendEvent(w.target.get(), &cancel);
    QApplication::processEvents();
    EXPECT_EQ(w.target->seen.back().state, Qt::GestureCanceled);
    // The fingers the test still holds are lifted; that ends nothing more.
    const size_t events = w.target->seen.size();
    // These are the points where Swipe() left the fingers: 200, 250 and 300, each plus 12 steps of
    // 10.
    QTest::touchEvent(w.target.get(), w.device)
        .release(0, QPoint(320, 250), w.target.get())
        .release(1, QPoint(370, 250), w.target.get())
        .release(2, QPoint(420, 250), w.target.get());
    QApplication::processEvents();
    EXPECT_EQ(w.target->seen.size(), events);

    // The next swipe, the other way, is a new one: no direction kept from the cancelled one.
    w.target->seen.clear();
    w.Swipe(300, -10, 0, 12);
    ASSERT_FALSE(w.target->seen.empty());
    EXPECT_EQ(w.target->seen.front().state, Qt::GestureStarted);
    EXPECT_EQ(w.target->seen.back().state, Qt::GestureFinished);
    // The cancelled swipe went right, so a direction carried over from it would show here.
    EXPECT_EQ(w.target->seen.back().horizontal, SwipeGesture::LEFT);
}
