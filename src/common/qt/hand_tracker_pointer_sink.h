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
