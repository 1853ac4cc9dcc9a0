#pragma once

#include "input/hand_tracker_client.h"

#include <QPointer>

class QWidget;

// The hand tracker on the real pointer: the system cursor, the widget under it, and the screen that
// shows the reference widget.
class WidgetHandTrackerPointerSink : public HandTrackerPointerSink {
public:
    explicit WidgetHandTrackerPointerSink(QWidget* reference);

    QPoint CursorPos() const override;
    void SetCursorPos(QPoint global) override;
    QRect ScreenGeometry() const override;
    QObject* TargetAt(QPoint global) const override;
    void SendButton(QObject* target, bool press) override;
    bool IsProgramActive() const override;
    Qt::KeyboardModifiers KeyboardModifiers() const override;
    Qt::MouseButtons MouseButtons() const override;

private:
    QPointer<QWidget> mpReference;
};

// Offers every key press and release of the program to the hand tracker first (the Shift key as the
// left button); a key it uses goes no further. A child of the client: it goes with it.
class HandTrackerKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit HandTrackerKeyFilter(HandTrackerClient* client);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HandTrackerClient* mpClient;
};

// The program's hand tracker: made when the user has turned it on (settings group "leap") and told of
// later changes; none is made while it is off. Returns the client, or null.
HandTrackerClient* apply_hand_tracker_settings(HandTrackerClient* existing, QWidget* window,
                                               const QUrl& endpoint = HandTrackerClient::DefaultEndpoint());
