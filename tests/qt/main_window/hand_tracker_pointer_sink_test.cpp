// The hand tracker in the program: made only once the user turns it on, and the Shift key held as the
// left button on the widget under the cursor, the key itself going no further.
#include "qt/main_window/hand_tracker_pointer_sink.h"

#include "core/settings.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QHostAddress>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWebSocketServer>
#include <QWidget>

#include <vector>

namespace {

struct ButtonWidget : QWidget {
    void mousePressEvent(QMouseEvent* e) override { events.push_back("press " + std::to_string(e->x())); }
    void mouseReleaseEvent(QMouseEvent*) override { events.push_back("release"); }
    void keyPressEvent(QKeyEvent* e) override { events.push_back("key " + std::to_string(e->key())); }
    void keyReleaseEvent(QKeyEvent*) override { events.push_back("key release"); }
    std::vector<std::string> events;
};

void hand_tracker_setting(bool on)
{
    Settings s;
    s.setValue("leap/enabled", on ? "1" : "0");
    s.setValue("leap/mouse_press", "0");
}

} // namespace

TEST(HandTrackerInTheProgram, MadeOnlyWhenTurnedOnAndShiftHoldsTheButton)
{
    test_support::clear_settings();
    // A local stand-in for the service, so that no real one on its usual port is reached.
    QWebSocketServer service("test tracker", QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost, 0));
    const QUrl endpoint(QStringLiteral("ws://127.0.0.1:%1/v2.json").arg(service.serverPort()));

    ButtonWidget window;
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    EXPECT_EQ(apply_hand_tracker_settings(nullptr, &window, endpoint), nullptr) << "off: nothing is made";

    hand_tracker_setting(true);
    HandTrackerClient* client = apply_hand_tracker_settings(nullptr, &window, endpoint);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->parent(), &window);
    EXPECT_TRUE(client->IsEnabled());

    // A frame with one finger over the middle of the screen puts the cursor there.
    const QRect screen = window.screen()->geometry();
    const QPoint middle = window.mapToGlobal(QPoint(200, 150));
    const double nx = double(middle.x() - screen.left()) / screen.width();
    const double ny = double(middle.y() - screen.top()) / screen.height();
    client->OnMessage(QStringLiteral("{\"interactionBox\":{\"center\":[0.5,0.5,0],\"size\":[1,1,1]},"
                                     "\"pointables\":[{\"stabilizedTipPosition\":[%1,%2,0]}]}")
                          .arg(nx, 0, 'f', 9)
                          .arg(1.0 - ny, 0, 'f', 9));
    EXPECT_LE((QCursor::pos() - middle).manhattanLength(), 2);

    QTest::keyPress(&window, Qt::Key_Shift);
    QTest::keyRelease(&window, Qt::Key_Shift);
    ASSERT_EQ(window.events.size(), 2u);
    EXPECT_EQ(window.events[0].rfind("press ", 0), 0u) << window.events[0];
    EXPECT_EQ(window.events[1], "release");
    // Another key goes to the widget as usual.
    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_EQ(window.events.back(), "key release");

    // Turned off: the same client is told, and Shift is a plain key again.
    hand_tracker_setting(false);
    EXPECT_EQ(apply_hand_tracker_settings(client, &window, endpoint), client);
    EXPECT_FALSE(client->IsEnabled());
    window.events.clear();
    QTest::keyPress(&window, Qt::Key_Shift);
    ASSERT_FALSE(window.events.empty());
    EXPECT_EQ(window.events[0], "key " + std::to_string(int(Qt::Key_Shift)));
    test_support::clear_settings();
}
