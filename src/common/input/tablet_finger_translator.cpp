/*
 * Makes at most one touch event from a packet: it settles the event type from the sequence state,
 * fixes the anchor, finds the receiver, then builds one touch point per finger. The receiver stays
 * until a TouchEnd, so a sequence keeps going to one object even when the cursor leaves it.
 * Packets must come in order, since each one builds on the state the last one left.
 */
#include "input/tablet_finger_translator.h"

#include <algorithm>

std::optional<TabletTouchEvent> TabletFingerTranslator::Translate(const TabletDeviceInfo& device,
                                                                  const TabletFingerPacket& packet,
                                                                  const std::vector<QObject*>& receivers,
                                                                  const TabletFingerEnvironment& env)
{
    const QRect screen = env.ScreenRect(receivers);
    // An empty rectangle would otherwise lead to a division by zero below.
    const double width = std::max(1, screen.width());
    const double height = std::max(1, screen.height());
    const bool first = packet.frame == 1;

    // The sequence is decided once per packet, whoever receives it.
    if (first)
        mSequenceOpen = true;
    bool closing = false;
    // One finger the runtime does not trust closes the whole sequence, which then stays closed
    // until a packet with frame 1. If such a finger is in the frame 1 packet itself, no event is
    // made.
    for (const TabletFinger& f : packet.fingers)
        if (!f.confident && mSequenceOpen) {
            mSequenceOpen = false;
            closing = true;
            break;
        }
    QEvent::Type type = QEvent::None;
    if (first) {
        if (!mSequenceOpen)
            return std::nullopt;
        type = QEvent::TouchBegin;
        mTouchPending = true;
    } else if (closing) {
        type = QEvent::TouchEnd;
        mTouchPending = false;
    } else if (mSequenceOpen) {
        const bool allUp = std::all_of(packet.fingers.begin(), packet.fingers.end(),
                                       [](const TabletFinger& f) { return f.state == 3; });
        if (packet.fingers.empty() || allUp) {
            type = QEvent::TouchEnd;
            mTouchPending = false;
        } else {
            type = QEvent::TouchUpdate;
        }
    } else {
        return std::nullopt;
    }

    // While a single finger is down, the anchor follows it and the cursor. Once more fingers land
    // it stays put, so all of them are measured from the same spot.
    const QPoint cursor = env.CursorPos();
    // A packet without fingers has nothing to anchor to.
    if ((first || packet.fingers.size() == 1) && !packet.fingers.empty())
        mAnchors[device.id] = Anchor{cursor, QPointF(packet.fingers.front().x, packet.fingers.front().y)};
    const Anchor anchor = mAnchors[device.id];

    // Without a receiver the call ends with mTouchPending as set above, and the next packet of the
    // open sequence tries again.
    if (!mpTarget) {
        mpTarget = env.ChooseTarget(receivers, cursor);
        if (!mpTarget)
            return std::nullopt;
        mTouchPending = false;
        // A receiver chosen mid-sequence still sees the sequence begin.
        if (type == QEvent::TouchUpdate)
            type = QEvent::TouchBegin;
    }

    TabletTouchEvent event;
    event.type = type;
    event.target = mpTarget;
    event.modifiers = env.Modifiers();
    for (const TabletFinger& f : packet.fingers) {
        QTouchEvent::TouchPoint p(f.id);
        const Qt::TouchPointState state = f.state == 1   ? Qt::TouchPointPressed
                                          : f.state == 3 ? Qt::TouchPointReleased
                                                         : Qt::TouchPointMoved;
        p.setState(state);
        event.states |= state;
        QPointF normal, screenPos;
        if (device.type == 1) {
            // On a screen that starts at x 1920 and is 1920 wide, a finger at x 2880 gives 0.5.
            normal = QPointF((f.x - float(screen.left())) * (1.0f / float(width)),
                             (f.y - float(screen.top())) * (1.0f / float(height)));
            screenPos = QPointF(f.x, f.y);
        } else if (device.type == 0) {
            normal = QPointF(f.x, f.y);
            // With the cursor at x 500, the anchor finger at 0.40, this finger at 0.50 and a
            // screen 1920 wide, x is 500 + 0.10 * 1920 = 692.
            screenPos = QPointF(anchor.cursor.x() + (double(f.x) - anchor.finger.x()) * width,
                                anchor.cursor.y() + (double(f.y) - anchor.finger.y()) * height);
        }
        const QPointF pos = QPointF(env.MapFromGlobal(mpTarget, screenPos).toPoint());
        p.setPos(pos);
        p.setScreenPos(screenPos);
        p.setScenePos(screenPos);
        p.setNormalizedPos(normal);
        History& h = mHistory[device.id][f.id];
        if (f.state == 1) {
            h.startPos = pos;
            h.startNormal = normal;
            h.startScreen = screenPos;
        }
        p.setStartPos(h.startPos);
        p.setStartScenePos(h.startScreen);
        p.setStartScreenPos(h.startScreen);
        p.setStartNormalizedPos(h.startNormal);
        // Read before h is overwritten below; the other way round, last and current position would
        // be equal in every event.
        p.setLastPos(h.lastPos);
        p.setLastScenePos(h.lastScreen);
        p.setLastScreenPos(h.lastScreen);
        p.setLastNormalizedPos(h.lastNormal);
        h.lastPos = pos;
        h.lastNormal = normal;
        h.lastScreen = screenPos;
        event.points.append(p);
    }
    std::sort(
        event.points.begin(), event.points.end(),
        [](const QTouchEvent::TouchPoint& a, const QTouchEvent::TouchPoint& b) { return a.id() < b.id(); });
    // The event holds its own pointer to the receiver; clearing this one makes the next sequence
    // choose afresh.
    if (type == QEvent::TouchEnd)
        mpTarget = nullptr;
    return event;
}
