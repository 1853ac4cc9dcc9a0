#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QTouchEvent>

#include <map>
#include <optional>
#include <vector>

// One finger as a tablet's touch runtime reports it: id, position (screen pixels on a display
// tablet, 0..1 on an opaque pad), whether the runtime trusts it, and its state (1 down, 3 up, any
// other value stays on the surface).
struct TabletFinger {
    int id = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool confident = true;
    int state = 2;
};

// One packet of fingers; frame 1 begins a touch sequence.
struct TabletFingerPacket {
    int frame = 0;
    std::vector<TabletFinger> fingers;
};

// What the runtime tells of a device: type 1 is a display (positions in screen pixels), 0 an opaque
// pad (positions normalised to the pad).
struct TabletDeviceInfo {
    int id = 0;
    int type = 0;
    int maxFingers = 0;
};

// The GUI around the translator: where the cursor is, the screen, who receives a sequence.
class TabletFingerEnvironment {
public:
    virtual ~TabletFingerEnvironment() = default;
    virtual QPoint CursorPos() const = 0;
    // The geometry of the screen showing the first registered receiver, or of the primary screen.
    virtual QRect ScreenRect(const std::vector<QObject*>& receivers) const = 0;
    // The active popup, else the active modal window, else the first receiver whose rectangle holds
    // the cursor; null when none does.
    virtual QObject* ChooseTarget(const std::vector<QObject*>& receivers, QPoint cursor) const = 0;
    virtual QPointF MapFromGlobal(QObject* target, QPointF screen) const = 0;
    virtual Qt::KeyboardModifiers Modifiers() const = 0;
};

// The touch event one packet makes.
struct TabletTouchEvent {
    QEvent::Type type = QEvent::None;
    QObject* target = nullptr;
    Qt::TouchPointStates states;
    // Sorted by id.
    QList<QTouchEvent::TouchPoint> points;
    Qt::KeyboardModifiers modifiers;
};

// Turns a tablet's finger packets into the touch events of Qt, keeping the sequence state: which
// sequence is open, who receives it, each finger's start and last positions and the pad's anchor.
// A pure value on the GUI thread: the runtime's threads hand packets over by copy.
class TabletFingerTranslator {
public:
    // The event of one packet, or none (the sequence is closed, or nobody can receive it yet).
    std::optional<TabletTouchEvent> Translate(const TabletDeviceInfo& device,
                                              const TabletFingerPacket& packet,
                                              const std::vector<QObject*>& receivers,
                                              const TabletFingerEnvironment& env);

    // A sequence has begun and has no receiver yet: key presses belong to the touch.
    bool IsTouchPending() const { return mTouchPending; }
    QObject* GetTarget() const { return mpTarget; }

private:
    struct History {
        QPointF startPos, lastPos, startNormal, lastNormal, startScreen, lastScreen;
    };
    struct Anchor {
        QPoint cursor;
        QPointF finger;
    };

    std::map<int, std::map<int, History>> mHistory;
    std::map<int, Anchor> mAnchors;
    QObject* mpTarget = nullptr;
    bool mTouchPending = false;
    bool mSequenceOpen = true;
};
