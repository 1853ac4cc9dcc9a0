/*
 * Runs HandTrackerClient against a WebSocket server on loopback, with a recording sink in place of
 * the desktop pointer. JSON frames leave through FakeService, the client turns them into cursor
 * moves and button events on RecordingSink, and the tests read these back from a log that both
 * sides share. Messages arrive through the Qt event loop, so a test waits for the connection and
 * for each frame before it looks at the log. The client reads its settings when it is built and
 * again on LoadSettings, so set_tracker has to run before either. The first test needs no client
 * and calls ReadFrame directly.
 */
#include "input/hand_tracker_client.h"
#include "input/hand_tracker_frame.h"

#include "support/test_settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>
#include <memory>
#include <vector>

using test_support::wait_until;

namespace {

// Records what the client does to the pointer; the screen is 800 x 600 at (100, 50).
struct RecordingSink : HandTrackerPointerSink {
    // The client takes ownership of the sink, so the test cannot reach it afterwards. The log is
    // shared instead: a test changes it to play the desktop, reads it to see what the client did,
    // and can still read it after the client is gone.
    struct Log {
        std::vector<QPoint> moves;
        std::vector<std::pair<QObject*, bool>> buttons;
        QPoint cursor{300, 300};
        bool active = true;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons mouseButtons;
        QObject* target = nullptr;
    };
    explicit RecordingSink(std::shared_ptr<Log> l) : log(std::move(l)) {}
    QPoint CursorPos() const override { return log->cursor; }
    void SetCursorPos(QPoint p) override
    {
        // Writing the position back into cursor makes CursorPos agree with the last move, as a
        // real pointer would.
        log->moves.push_back(p);
        log->cursor = p;
    }
    // QRect counts whole pixels, so the last column is 100 + 800 - 1 = 899 and the last row is 50
    // + 600 - 1 = 649. The clamping checks rely on these two numbers.
    QRect ScreenGeometry() const override { return QRect(100, 50, 800, 600); }
    // The point is ignored: whatever the test put into the log is under the cursor everywhere, and
    // null, the default, means that nothing is.
    QObject* TargetAt(QPoint) const override { return log->target; }
    void SendButton(QObject* target, bool press) override { log->buttons.push_back({target, press}); }
    bool IsProgramActive() const override { return log->active; }
    Qt::KeyboardModifiers KeyboardModifiers() const override { return log->modifiers; }
    Qt::MouseButtons MouseButtons() const override { return log->mouseButtons; }
    std::shared_ptr<Log> log;
};

// A service on 127.0.0.1 at a free port, started by the test.
struct FakeService {
    // Port 0 lets the system pick a free port, so Url() gives a usable address only after listen()
    // has succeeded.
    FakeService() : server(QStringLiteral("fake tracker"), QWebSocketServer::NonSecureMode)
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null. The server is the parent of these sockets, which is why plain
            // pointers are kept.
            while (QWebSocket* s = server.nextPendingConnection()) {
                peers.push_back(s);
                QObject::connect(s, &QWebSocket::textMessageReceived,
                                 [this](const QString& m) { received.push_back(m.toStdString()); });
            }
        });
    }
    QUrl Url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/v2.json").arg(server.serverPort())); }
    // Talks to the newest connection only, and returns false when there is none or it is no longer
    // open.
    bool Send(const QString& text)
    {
        if (peers.empty() || peers.back()->state() != QAbstractSocket::ConnectedState)
            return false;
        peers.back()->sendTextMessage(text);
        return true;
    }
    QWebSocketServer server;
    // Closed connections stay in the list, so its size counts the connections ever made, which the
    // reconnection test depends on.
    std::vector<QWebSocket*> peers;
    std::vector<std::string> received;
};

// Stores both values as text in the "leap" group. A client that already exists sees them only
// after LoadSettings.
void set_tracker(const char* enabled, const char* press)
{
    Settings s;
    s.beginGroup("leap");
    s.setValue("enabled", enabled);
    s.setValue("mouse_press", press);
    s.endGroup();
}

// A frame with a unit box at the origin, so that a tip at (x, 1 - y) lands at (x, y) on the screen.
QString tracker_frame(std::vector<std::pair<double, double>> tips)
{
    QString pointables;
    // The z of a tip is its index, so the first tip in the list is the nearest one and steers the
    // cursor. For example, (0.25, 0.75) is written as [-0.25, -0.25, 0], which is a quarter across
    // the box and three quarters down.
    for (std::size_t i = 0; i < tips.size(); ++i)
        pointables += QStringLiteral("%1{\"id\":%2,\"handId\":-1,\"stabilizedTipPosition\":[%3,%4,%5]}")
                          .arg(i ? "," : "")
                          .arg(i)
                          .arg(tips[i].first - 0.5)
                          .arg(0.5 - tips[i].second)
                          .arg(double(i));
    return QStringLiteral("{\"interactionBox\":{\"center\":[0,0,0],\"size\":[1,1,1]},\"pointables\":[%1]}")
        .arg(pointables);
}

// Bundles settings, service and client for one test. The log and the service are members with
// their own initialisation, so both are ready before the constructor body builds the client from
// them.
struct Tracker {
    explicit Tracker(const char* enabled = "1", const char* press = "0")
    {
        test_support::clear_settings();
        set_tracker(enabled, press);
        client =
            std::make_unique<HandTrackerClient>(std::make_unique<RecordingSink>(log), nullptr, service.Url());
    }
    ~Tracker() { test_support::clear_settings(); }
    // Waits for the client's first message rather than for a socket state: once it has arrived,
    // the handshake is over and the server holds a peer to send to.
    bool WaitConnected()
    {
        return wait_until([&] { return !service.received.empty(); }, 60000);
    }
    // Sends a frame and waits until the client has read it.
    bool Frame(const QString& text)
    {
        // A new spy for each call starts its count at zero, so frames that were counted earlier do
        // not satisfy this wait.
        QSignalSpy spy(client.get(), &HandTrackerClient::FrameReceived);
        if (!service.Send(text))
            return false;
        return wait_until([&] { return spy.count() > 0; }, 60000);
    }
    // A hostile message: sent, then a good frame after it, so that the client has surely read both.
    void Hostile(const QString& text)
    {
        // ASSERT_ macros need a function that returns void, and a failure here leaves only this
        // helper. The test is marked as failed but goes on with its next message.
        ASSERT_TRUE(service.Send(text));
        ASSERT_TRUE(Frame(tracker_frame({})));
    }
    std::shared_ptr<RecordingSink::Log> log = std::make_shared<RecordingSink::Log>();
    FakeService service;
    // Declared last so that it is destroyed first, while the service and the log still exist.
    std::unique_ptr<HandTrackerClient> client;
};

} // namespace

TEST(HandTrackerFrame, ReadsPointablesHandsAndTheNearestTip)
{
    HandTracker::Frame f;
    ASSERT_TRUE(
        HandTracker::ReadFrame("{\"interactionBox\":{\"center\":[0,200,0],\"size\":[200,100,50]},"
                               "\"hands\":[{\"id\":7,\"sphereRadius\":40.5},{\"id\":9},{\"id\":7}],"
                               "\"pointables\":[{\"id\":2.9,\"handId\":7,\"stabilizedTipPosition\":[1,2,-5]},"
                               "{\"id\":-2.9,\"handId\":-1,\"stabilizedTipPosition\":[3,4,-5]},"
                               "{\"id\":1e300,\"handId\":9,\"stabilizedTipPosition\":[1],\"length\":1e300}]}",
                               f));
    ASSERT_EQ(f.pointables.size(), 3u);
    // Ids are cut towards zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(f.pointables[0].id, 2);
    EXPECT_EQ(f.pointables[1].id, -2);
    EXPECT_EQ(f.pointables[2].id, 0) << "out of range reads as 0";
    EXPECT_EQ(f.pointables[2].length, 0.0f);
    EXPECT_EQ(f.pointables[2].stabilizedTipPosition, HandTracker::Vector()) << "a short vector reads as zero";
    EXPECT_EQ(f.minZPointable, 0) << "the earlier of two equal tips";
    // Three pointables give 0 here, while the frame with two further down gives 1.
    EXPECT_EQ(f.twoPointables, 0);
    ASSERT_EQ(f.hands.size(), 3u);
    EXPECT_EQ(f.hands[0].pointableCount, 0) << "a later hand with the same id takes its pointables";
    // Both hands[0] and hands[2] carry id 7, and the one pointable with handId 7 is counted on the
    // latter. The pointable with handId -1 belongs to no hand and is counted nowhere.
    EXPECT_EQ(f.hands[2].pointableCount, 1);
    EXPECT_EQ(f.hands[1].pointableCount, 1);
    EXPECT_EQ(f.hands[0].sphereRadius, 40.5f);
    // Box units: y grows downwards from the face of largest y.
    const auto n = f.interactionBox.NormalizedPosition({-100, 250, 0});
    // The box is 200 wide around 0 and 100 high around 200, so it spans x from -100 to 100 and y
    // from 150 to 250. The point (-100, 250) is therefore the top left corner, and y = 150 is the
    // bottom edge.
    EXPECT_FLOAT_EQ(n.x, 0.0f);
    EXPECT_FLOAT_EQ(n.y, 0.0f);
    EXPECT_FLOAT_EQ(f.interactionBox.NormalizedPosition({100, 150, 0}).y, 1.0f);

    ASSERT_TRUE(HandTracker::ReadFrame(tracker_frame({{0.1, 0.1}, {0.2, 0.2}}), f));
    EXPECT_EQ(f.twoPointables, 1);
    // The frame still holds the two tips of the read above, so these checks also show that a
    // failed read clears old data and puts a unit box in place.
    for (const char* bad : {"", "nan", "{\"a\":", "null"}) {
        EXPECT_FALSE(HandTracker::ReadFrame(bad, f)) << bad;
        EXPECT_TRUE(f.pointables.empty());
        EXPECT_EQ(f.interactionBox.size, (HandTracker::Vector{1, 1, 1}));
    }
    // Not an object: an empty frame with a zero box.
    ASSERT_TRUE(HandTracker::ReadFrame("[1,2]", f));
    EXPECT_EQ(f.interactionBox.size, HandTracker::Vector());
}

TEST(HandTrackerClient, OffByDefaultAndNeverConnectsAnywhereButLoopback)
{
    test_support::clear_settings();
    FakeService service;
    auto log = std::make_shared<RecordingSink::Log>();
    {
        HandTrackerClient client(std::make_unique<RecordingSink>(log), nullptr, service.Url());
        EXPECT_FALSE(client.IsEnabled());
        // That nothing happens can only be shown by running the event loop for a while: a
        // connection attempt would reach the server in this time.
        QTest::qWait(300);
        EXPECT_TRUE(service.peers.empty());
        EXPECT_EQ(client.GetSocket()->state(), QAbstractSocket::UnconnectedState);
        // Even a direct call moves nothing while the user has not turned the tracker on.
        client.SimulateMouseMove(400, 300);
        client.SimulateMousePress(EventOrigin::TRACKER);
        EXPECT_TRUE(log->moves.empty());
        EXPECT_TRUE(log->buttons.empty());
    }
    set_tracker("1", "0");
    for (const char* url :
         {"ws://localhost:6437/v2.json", "ws://192.0.2.1:6437/v2.json", "wss://127.0.0.1:1/x"}) {
        // A host name, an outside address and the wss scheme on loopback are each refused.
        // IsEnabled stays true all the same: it reports the setting, not whether there is a
        // connection.
        HandTrackerClient client(std::make_unique<RecordingSink>(log), nullptr, QUrl(url));
        EXPECT_TRUE(client.IsEnabled());
        EXPECT_EQ(client.GetSocket()->state(), QAbstractSocket::UnconnectedState) << url;
    }
    test_support::clear_settings();
}

TEST(HandTrackerClient, ConnectsAsksForGesturesAndSteersTheCursorWithinTheScreen)
{
    Tracker t;
    ASSERT_TRUE(t.WaitConnected());
    EXPECT_EQ(t.service.received.front(), "{\"enableGestures\": true}");

    // x and y are fractions of the box, and the expected point is origin plus fraction times size:
    // (0.5, 0.5) gives 100 + 400 and 50 + 300. A clamped value ends on the last pixel inside the
    // screen, 899 or 649, not on 900 or 650.
    struct Case {
        const char* name;
        double x, y;
        QPoint expected;
    };
    // The screen's origin is added; what lies outside the box is clamped to the screen.
    const Case cases[] = {
        {"middle", 0.5, 0.5, QPoint(500, 350)},        {"top left", 0.0, 0.0, QPoint(100, 50)},
        {"far right", 3.0, 0.5, QPoint(899, 350)},     {"above", 0.5, -2.0, QPoint(500, 50)},
        {"below left", -1e30, 1e30, QPoint(100, 649)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(t.Frame(tracker_frame({{c.x, c.y}}))) << c.name;
        // Must be an ASSERT: back() on an empty vector is undefined.
        ASSERT_FALSE(t.log->moves.empty()) << c.name;
        EXPECT_EQ(t.log->moves.back(), c.expected) << c.name;
    }
    // The frame's nearest tip steers.
    ASSERT_TRUE(t.Frame("{\"interactionBox\":{\"center\":[0,0,0],\"size\":[1,1,1]},\"pointables\":["
                        "{\"stabilizedTipPosition\":[0.4,0,5]},{\"stabilizedTipPosition\":[-0.25,0,-5]}]}"));
    // The tip at z = -5 wins although it is listed second: x is (-0.25 + 0.5) * 800 + 100 = 300.
    // The other tip would have given 820.
    EXPECT_EQ(t.log->moves.back(), QPoint(300, 350));

    // While another program is active the cursor is left alone.
    t.log->active = false;
    const std::size_t moves = t.log->moves.size();
    // The frame is still read and reported while the program is inactive, so the wait succeeds and
    // only the move is missing.
    ASSERT_TRUE(t.Frame(tracker_frame({{0.9, 0.9}})));
    EXPECT_EQ(t.log->moves.size(), moves);
}

TEST(HandTrackerClient, HostileMessagesMoveNothing)
{
    Tracker t;
    ASSERT_TRUE(t.WaitConnected());
    ASSERT_TRUE(t.Frame(tracker_frame({{0.5, 0.5}})));
    const std::size_t moves = t.log->moves.size();
    // A frame with one tip, where %1 is the box size and %2 the tip position, so that each row can
    // spoil one of them.
    const QString box = "{\"interactionBox\":{\"center\":[0,0,0],\"size\":%1},"
                        "\"pointables\":[{\"stabilizedTipPosition\":%2}]}";
    const QString hostile[] = {
        "not json at all",
        "{\"pointables\":[{\"stabilizedTipPosition\":[nan,0,0]}]",
        box.arg("[0,0,0]", "[0.1,0.1,0]"),           // no extent: no division by zero
        box.arg("[1,1,1]", "[1e999,0,0]"),           // too large for a number
        box.arg("[1e-45,1e-45,1]", "[1e38,1e38,0]"), // overflows the float mapping
        box.arg("[1,1,1]", "[\"a\",\"b\",\"c\"]"),   // not numbers
        box.arg("[1,1]", "[0.1,0.1,0]"),             // short box
        QString(100000, '[') + QString(100000, ']'), // nested beyond any frame
        "{\"pointables\":" + QString(50, '[') + "{}" + QString(50, ']') + "}",
    };
    for (const QString& text : hostile)
        t.Hostile(text);
    // The broken frames gave either nothing or a cursor clamped to the screen.
    for (std::size_t i = moves; i < t.log->moves.size(); ++i)
        EXPECT_TRUE(QRect(100, 50, 800, 600).contains(t.log->moves[i]))
            << t.log->moves[i].x() << "," << t.log->moves[i].y();
    EXPECT_TRUE(t.log->buttons.empty());

    // A message above the cap is refused; the client reads on or closes, but never acts on it.
    const std::size_t before = t.log->moves.size();
    QString huge = tracker_frame({{0.9, 0.9}});
    // Inserted just after the opening brace, so the text remains valid JSON and only its size is
    // wrong. The padding alone is as long as the cap, so the whole message is surely above it.
    huge.insert(1, "\"pad\":\"" + QString(int(HandTrackerClient::kMaxMessageBytes), 'x') + "\",");
    t.service.Send(huge);
    // Frame() cannot be used here, since a refused message gives no signal to wait for. The tip at
    // (0.9, 0.9) would move the cursor if the message were acted on.
    QTest::qWait(500);
    EXPECT_EQ(t.log->moves.size(), before);
}

TEST(HandTrackerClient, AMessageSplitIntoFramesIsReadWhole)
{
    Tracker t;
    ASSERT_TRUE(t.WaitConnected());
    // With at most 16 bytes to a WebSocket frame, the JSON text is spread over many frames, and
    // the client must not parse any piece of it alone.
    t.service.peers.back()->setOutgoingFrameSize(16);
    ASSERT_TRUE(t.Frame(tracker_frame({{0.25, 0.75}})));
    EXPECT_EQ(t.log->moves.back(), QPoint(300, 500));
    EXPECT_EQ(t.client->GetFrame().pointables.size(), 1u);
}

TEST(HandTrackerClient, TwoFingersHoldTheButtonInPressModeOne)
{
    Tracker t("1", "1");
    ASSERT_TRUE(t.WaitConnected());
    QObject target;
    t.log->target = &target;
    ASSERT_TRUE(t.Frame(tracker_frame({{0.5, 0.5}})));
    EXPECT_TRUE(t.log->buttons.empty());
    ASSERT_TRUE(t.Frame(tracker_frame({{0.25, 0.25}, {0.3, 0.3}})));
    ASSERT_EQ(t.log->buttons.size(), 1u);
    EXPECT_TRUE(t.log->buttons[0].second);
    // The first tip steers: 0.25 * 800 + 100 = 300 and 0.25 * 600 + 50 = 200. The cursor has to
    // move before the button goes down, or the press would land at the old place.
    EXPECT_EQ(t.log->moves.back(), QPoint(300, 200)) << "the press lands where the cursor was just put";
    ASSERT_TRUE(t.Frame(tracker_frame({{0.25, 0.25}, {0.3, 0.3}, {0.4, 0.4}})));
    // A third finger neither ends the press nor starts another one.
    EXPECT_EQ(t.log->buttons.size(), 1u) << "no second press";
    // Shift alone keeps the press through a one-finger frame; without it the press ends.
    t.log->modifiers = Qt::ShiftModifier;
    // The modifiers come from the sink at the time of the frame, not from a key event.
    ASSERT_TRUE(t.Frame(tracker_frame({{0.25, 0.25}})));
    EXPECT_TRUE(t.client->IsPressed());
    t.log->modifiers = Qt::NoModifier;
    ASSERT_TRUE(t.Frame(tracker_frame({{0.25, 0.25}})));
    EXPECT_FALSE(t.client->IsPressed());
    ASSERT_EQ(t.log->buttons.size(), 2u);
    EXPECT_FALSE(t.log->buttons[1].second);
    // Shift does nothing in this mode.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(t.client->OnKeyPress(&shift));

    // Another program active: two fingers press nothing.
    t.log->active = false;
    ASSERT_TRUE(t.Frame(tracker_frame({{0.25, 0.25}, {0.3, 0.3}})));
    EXPECT_EQ(t.log->buttons.size(), 2u);
}

TEST(HandTrackerClient, ShiftHoldsTheButtonInPressModeZero)
{
    Tracker t("1", "0");
    ASSERT_TRUE(t.WaitConnected());
    QObject target;
    t.log->target = &target;
    // The key events are handed straight to the client, so no window or keyboard focus is needed.
    // The last argument of the third one marks it as an auto-repeat, which must not start a press.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), true);
    EXPECT_FALSE(t.client->OnKeyPress(&press)) << "no pointables yet";
    ASSERT_TRUE(t.Frame(tracker_frame({{0.5, 0.5}, {0.6, 0.6}})));
    EXPECT_TRUE(t.log->buttons.empty()) << "two fingers press nothing in this mode";
    EXPECT_FALSE(t.client->OnKeyPress(&repeat));
    t.log->mouseButtons = Qt::LeftButton;
    EXPECT_FALSE(t.client->OnKeyPress(&press)) << "the real button is held";
    t.log->mouseButtons = Qt::NoButton;
    EXPECT_TRUE(t.client->OnKeyPress(&press));
    EXPECT_TRUE(t.client->IsPressed());
    // While the press is held, a second key press still returns true but sends nothing, so the log
    // stays at one entry.
    EXPECT_TRUE(t.client->OnKeyPress(&press));
    EXPECT_EQ(t.log->buttons.size(), 1u);
    // The press target goes away: the release goes to whatever is under the cursor.
    QObject other;
    t.log->target = &other;
    EXPECT_TRUE(t.client->OnKeyRelease(&release));
    ASSERT_EQ(t.log->buttons.size(), 2u);
    // The release goes to the object that got the press, although TargetAt now answers with the
    // other one, so press and release stay paired.
    EXPECT_EQ(t.log->buttons[1].first, &target);
    EXPECT_FALSE(t.log->buttons[1].second);
}

TEST(HandTrackerClient, TurningOffClosesAndReleasesAndTurningOnReconnectsOnce)
{
    Tracker t("1", "1");
    ASSERT_TRUE(t.WaitConnected());
    QObject target;
    t.log->target = &target;
    ASSERT_TRUE(t.Frame(tracker_frame({{0.25, 0.25}, {0.3, 0.3}})));
    ASSERT_TRUE(t.client->IsPressed());

    set_tracker("0", "1");
    t.client->LoadSettings();
    EXPECT_FALSE(t.client->IsEnabled());
    // Checked before the event loop runs again: LoadSettings releases the button itself and does
    // not leave it to the socket's closing.
    EXPECT_FALSE(t.client->IsPressed()) << "no button stays held by a closed connection";
    ASSERT_TRUE(wait_until([&] { return t.service.peers.back()->state() != QAbstractSocket::ConnectedState; },
                           60000));
    const std::size_t moves = t.log->moves.size();
    // Called directly because the connection is gone. It shows that OnMessage itself respects the
    // setting.
    t.client->OnMessage(tracker_frame({{0.9, 0.9}}));
    EXPECT_EQ(t.log->moves.size(), moves) << "off: a message moves nothing";

    set_tracker("1", "0");
    t.client->LoadSettings();
    EXPECT_EQ(t.client->GetPressMode(), 0);
    // The list spans both connections, so two entries mean one request from each.
    ASSERT_TRUE(wait_until([&] { return t.service.received.size() == 2; }, 60000));
    EXPECT_EQ(t.service.peers.size(), 2u);
    // Unchanged "enabled" leaves the connection alone but takes the press mode.
    set_tracker("1", "1");
    t.client->LoadSettings();
    EXPECT_EQ(t.client->GetPressMode(), 1);
    // Leaves time for an unwanted reconnect to show up in the counts below.
    QTest::qWait(200);
    EXPECT_EQ(t.service.peers.size(), 2u);
    EXPECT_EQ(t.service.received.size(), 2u) << "one gestures request per connection";
}

TEST(HandTrackerClient, DestroyedBeforeAnyFrameReleasesItsSocketAndCallsNothing)
{
    test_support::clear_settings();
    // Turned on, towards a port where nothing listens: the socket is still trying when the client goes.
    set_tracker("1", "0");
    auto log = std::make_shared<RecordingSink::Log>();
    auto client = std::make_unique<HandTrackerClient>(std::make_unique<RecordingSink>(log), nullptr,
                                                      QUrl("ws://127.0.0.1:9/v2.json"));
    // QPointer becomes null when its object is destroyed, so it tells whether the socket went away
    // together with the client.
    QPointer<QWebSocket> socket = client->GetSocket();
    // Without this check, a client that never made a socket would pass the test below.
    ASSERT_FALSE(socket.isNull());
    client.reset();
    EXPECT_TRUE(socket.isNull());
    // Runs the event loop once the client is gone, so that a late socket event would have its
    // chance to reach the sink.
    QTest::qWait(50);
    EXPECT_TRUE(log->moves.empty());
    EXPECT_TRUE(log->buttons.empty());
    test_support::clear_settings();
}
