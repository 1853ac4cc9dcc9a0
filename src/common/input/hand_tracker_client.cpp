/*
 * Turns a hand-tracking service's WebSocket messages into cursor moves and a simulated left
 * button. LoadSettings opens or closes the connection; OnMessage then parses each message into
 * mFrame, steers the cursor by the nearest finger and, in press mode 1, presses or releases by
 * finger count. In mode 0 the owner's Shift events press through OnKeyPress and OnKeyRelease,
 * which consult the same mFrame. Both ways share mPressed, mPressOrigin and mpPressTarget, so one
 * button is held at a time and released under the origin that pressed it.
 */
#include "input/hand_tracker_client.h"

#include "core/settings.h"

#include <QHostAddress>
#include <QKeyEvent>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

HandTrackerClient::HandTrackerClient(std::unique_ptr<HandTrackerPointerSink> sink, QObject* parent,
                                     const QUrl& endpoint)
    : QObject(parent), mpSink(std::move(sink)), mEndpoint(endpoint),
      mpSocket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    mpSocket->setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
    mpSocket->setMaxAllowedIncomingFrameSize(quint64(kMaxMessageBytes));
    mFrame.Clear();
    // Last, because it may call Connect, which needs the socket. mEnabled starts false, so a
    // stored true counts as a change and connects.
    LoadSettings();
}

HandTrackerClient::~HandTrackerClient()
{
    // The socket, a child, would otherwise report its closing to a half-destroyed client.
    mpSocket->disconnect(this);
}

bool HandTrackerClient::IsEndpointAllowed() const
{
    // A literal loopback address: a host name could be made to resolve elsewhere.
    const QHostAddress host(mEndpoint.host());
    return mEndpoint.scheme() == QLatin1String("ws") && !host.isNull() && host.isLoopback();
}

void HandTrackerClient::LoadSettings()
{
    Settings settings;
    settings.beginGroup("leap");
    const bool enabled = settings.value("enabled", false).toBool();
    if (enabled != mEnabled) {
        mEnabled = enabled;
        if (enabled)
            Connect();
        else
            Disconnect();
    }
    mPressMode = settings.value("mouse_press", "0").toString() == QLatin1String("1") ? 1 : 0;
    settings.endGroup();
}

void HandTrackerClient::Connect()
{
    if (!IsEndpointAllowed())
        return;
    // Never doubled: a reconnection starts from no connection at all.
    mpSocket->disconnect(this);
    mHeartbeatTimer.disconnect(this);
    connect(mpSocket, &QWebSocket::connected, this, &HandTrackerClient::OnConnected);
    connect(mpSocket, &QWebSocket::disconnected, this, &HandTrackerClient::OnDisconnected);
    // Whole messages: the service may split one frame's text over several WebSocket frames.
    connect(mpSocket, &QWebSocket::textMessageReceived, this, &HandTrackerClient::OnMessage);
    connect(&mHeartbeatTimer, &QTimer::timeout, this, &HandTrackerClient::Heartbeat);
    mpSocket->open(mEndpoint);
}

void HandTrackerClient::Disconnect()
{
    // The signal links go before the close, so neither a late message nor OnDisconnected runs for
    // a connection ended here.
    mpSocket->disconnect(this);
    mHeartbeatTimer.disconnect(this);
    mHeartbeatTimer.stop();
    mpSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    // A button held by the tracker must not outlive the connection.
    if (mPressed)
        SimulateMouseRelease(mPressOrigin);
}

void HandTrackerClient::OnConnected()
{
    mpSocket->sendTextMessage(QStringLiteral("{\"enableGestures\": true}"));
}

void HandTrackerClient::OnDisconnected()
{
    mHeartbeatTimer.stop();
}

void HandTrackerClient::Heartbeat()
{
    mpSocket->sendTextMessage(QStringLiteral("{\"heartbeat\": true}"));
}

void HandTrackerClient::OnMessage(const QString& message)
{
    // The socket's limits do not cover direct calls of this slot. Clearing mFrame keeps
    // KeyConditions from acting on fingers of an earlier message.
    if (!mEnabled || message.size() > kMaxMessageBytes) {
        mFrame.Clear();
        return;
    }
    if (!HandTracker::ReadFrame(message, mFrame))
        return;
    // The cursor moves before the button is considered, so a press in the same frame lands on the
    // target under the new position.
    if (!mFrame.pointables.empty()) {
        const HandTracker::Pointable& p = mFrame.pointables[std::size_t(mFrame.minZPointable)];
        SimulateMouseMove(mFrame.interactionBox.NormalizedPosition(p.stabilizedTipPosition));
    }
    // Each frame with two fingers asks for a press, but SimulateMousePress ignores a button
    // already held. Shift alone keeps the button down with fewer fingers; Shift with another
    // modifier does not, as the whole set is compared.
    if (mPressMode == 1) {
        if (mFrame.pointables.size() >= 2)
            SimulateMousePress(EventOrigin::TRACKER);
        else if (mPressed && mpSink->KeyboardModifiers() != Qt::ShiftModifier)
            SimulateMouseRelease(EventOrigin::TRACKER);
    }
    emit FrameReceived(mFrame);
}

void HandTrackerClient::SimulateMouseMove(const HandTracker::Vector& position)
{
    const QRect screen = mpSink->ScreenGeometry();
    const float fx = position.x * float(screen.width());
    const float fy = position.y * float(screen.height());
    // A box without extent, or hostile numbers: the cursor stays.
    if (!std::isfinite(fx) || !std::isfinite(fy) || screen.isEmpty())
        return;
    // On a 1920-pixel width 0.75 gives 1440, and 1.2 gives 2304, held to 1919. Clamping precedes
    // the conversion because a float outside int's range has no defined integer value.
    const float maxX = float(screen.width() - 1), maxY = float(screen.height() - 1);
    const int x = int(std::clamp(fx, 0.0f, maxX));
    const int y = int(std::clamp(fy, 0.0f, maxY));
    SimulateMouseMove(screen.left() + x, screen.top() + y);
}

void HandTrackerClient::SimulateMouseMove(int x, int y)
{
    if (!mEnabled || !mpSink->IsProgramActive())
        return;
    const QRect screen = mpSink->ScreenGeometry();
    if (screen.isEmpty())
        return;
    mpSink->SetCursorPos(
        QPoint(std::clamp(x, screen.left(), screen.right()), std::clamp(y, screen.top(), screen.bottom())));
}

void HandTrackerClient::SimulateMousePress(EventOrigin::Enum origin)
{
    if (mPressed || !mEnabled || !mpSink->IsProgramActive())
        return;
    // Kept so that the release reaches the same object after the cursor has moved on. Without a
    // target mPressed stays false, and a later call can try again.
    QObject* target = mpSink->TargetAt(mpSink->CursorPos());
    mpPressTarget = target;
    if (!target)
        return;
    mpSink->SendButton(target, true);
    mPressed = true;
    mPressOrigin = origin;
}

// Unlike the press, this checks neither mEnabled nor the active window: LoadSettings clears
// mEnabled before Disconnect, and the held button must still come up.
void HandTrackerClient::SimulateMouseRelease(EventOrigin::Enum origin)
{
    if (!mPressed || origin != mPressOrigin)
        return;
    // mpPressTarget turns null by itself when its object is destroyed; the release then goes to
    // whatever lies under the cursor.
    QObject* target = mpPressTarget ? mpPressTarget.data() : mpSink->TargetAt(mpSink->CursorPos());
    if (!target) {
        mpPressTarget = nullptr;
        return;
    }
    mpSink->SendButton(target, false);
    mPressed = false;
    mpPressTarget = nullptr;
}

bool HandTrackerClient::KeyConditions(QKeyEvent* event) const
{
    // With no finger in the last frame, Shift keeps its usual meaning. Auto-repeats are left out,
    // so holding the key is one press.
    return mEnabled && mPressMode == 0 && event->key() == Qt::Key_Shift && !mFrame.pointables.empty() &&
           !event->isAutoRepeat() && !(mpSink->MouseButtons() & Qt::LeftButton);
}

bool HandTrackerClient::OnKeyPress(QKeyEvent* event)
{
    if (!KeyConditions(event))
        return false;
    if (mPressed)
        return true;
    mpPressTarget = mpSink->TargetAt(mpSink->CursorPos());
    if (!mpPressTarget)
        return true;
    mpSink->SendButton(mpPressTarget, true);
    mPressed = true;
    mPressOrigin = EventOrigin::KEYBOARD;
    return true;
}

bool HandTrackerClient::OnKeyRelease(QKeyEvent* event)
{
    if (!KeyConditions(event))
        return false;
    if (!mPressed || mPressOrigin != EventOrigin::KEYBOARD)
        return true;
    SimulateMouseRelease(EventOrigin::KEYBOARD);
    return true;
}
