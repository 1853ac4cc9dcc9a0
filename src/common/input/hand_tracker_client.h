#pragma once

#include "input/hand_tracker_frame.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUrl>

#include <memory>

class QKeyEvent;
class QWebSocket;

// The pointer as the hand tracker may steer it. The program's own form works on the system cursor
// and the widgets under it; tests give a recording one.
class HandTrackerPointerSink {
public:
    virtual ~HandTrackerPointerSink() = default;
    virtual QPoint CursorPos() const = 0;
    virtual void SetCursorPos(QPoint global) = 0;
    // The geometry of the screen that shows the reference window.
    virtual QRect ScreenGeometry() const = 0;
    virtual QObject* TargetAt(QPoint global) const = 0;
    // A synchronous left-button press or release at the cursor.
    virtual void SendButton(QObject* target, bool press) = 0;
    // A window of this program is the active one.
    virtual bool IsProgramActive() const = 0;
    virtual Qt::KeyboardModifiers KeyboardModifiers() const = 0;
    virtual Qt::MouseButtons MouseButtons() const = 0;
};

// The client of a hand-tracking service on this machine: one WebSocket connection, each text message
// read as one frame, the nearest finger steering the cursor and the Shift key or two fingers holding
// the left button. Any local process can listen on the service's port, so the client is strict:
// off unless the user turned it on (settings group "leap"), a loopback address only, messages of at
// most 1 MiB, coordinates checked and clamped to the reference screen, and the cursor and button are
// touched only while a window of this program is active. No reconnection of its own. GUI thread only.
class HandTrackerClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 1 << 20;

    static QUrl DefaultEndpoint() { return QUrl(QStringLiteral("ws://127.0.0.1:6437/v2.json")); }

    // Reads the settings at once and connects when the user turned the tracker on. An endpoint whose
    // host is not a loopback address is never connected to.
    HandTrackerClient(std::unique_ptr<HandTrackerPointerSink> sink, QObject* parent = nullptr,
                      const QUrl& endpoint = DefaultEndpoint());
    ~HandTrackerClient() override;

    // Applies "enabled" (connects on a change to on, disconnects on a change to off) and "mouse_press".
    void LoadSettings();
    void Connect();
    void Disconnect();

    bool IsEnabled() const { return mEnabled; }
    // 0: Shift is the left button; 1: two or more fingers are.
    int GetPressMode() const { return mPressMode; }
    bool IsPressed() const { return mPressed; }
    const HandTracker::Frame& GetFrame() const { return mFrame; }
    QWebSocket* GetSocket() const { return mpSocket; }

    // The owner's key handling offers the Shift key first; true: the key was used.
    bool OnKeyPress(QKeyEvent* event);
    bool OnKeyRelease(QKeyEvent* event);

signals:
    void FrameReceived(const HandTracker::Frame& frame);

public slots:
    void SimulateMousePress(EventOrigin::Enum origin);
    void SimulateMouseRelease(EventOrigin::Enum origin);
    void SimulateMouseMove(int x, int y);
    // A position in screen units (0..1); nothing when it is not finite.
    void SimulateMouseMove(const HandTracker::Vector& position);
    void OnConnected();
    void OnDisconnected();
    void Heartbeat();
    void OnMessage(const QString& message);

private:
    bool KeyConditions(QKeyEvent* event) const;
    bool IsEndpointAllowed() const;

    std::unique_ptr<HandTrackerPointerSink> mpSink;
    QUrl mEndpoint;
    QWebSocket* mpSocket = nullptr;
    QTimer mHeartbeatTimer;
    bool mPressed = false;
    QPointer<QObject> mpPressTarget;
    HandTracker::Frame mFrame;
    EventOrigin::Enum mPressOrigin = EventOrigin::TRACKER;
    int mPressMode = 0;
    bool mEnabled = false;
};
