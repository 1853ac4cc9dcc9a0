#pragma once

#include <QGesture>
#include <QGestureRecognizer>
#include <QLineF>
#include <QPointF>

class QTouchDevice;

// Two fingers on a touch screen, touch pad or pen tablet as one gesture: the segment between them when
// it (re)started and the segment now. Whoever handles it derives pan, zoom and rotation from the two.
class TwoFingerTransformGesture : public QGesture {
public:
    // Recent positions of one finger; the average smooths them (one position by default).
    struct TouchHistory {
        QPointF points[16];
        int count = 0;
        int next = 0;
        void Add(QPointF p, int size);
        QPointF Average() const;
        void Clear() { count = next = 0; }
    };

    explicit TwoFingerTransformGesture(QObject* parent = nullptr) : QGesture(parent) {}

    QLineF startLine;
    QLineF currentLine;
    QPointF offset;
    float sensitivity = 1.0f;
    // The next two-finger update starts a new segment; a consumer that sees it set keeps what the
    // previous segment did and starts afresh.
    bool startPending = true;
    TouchHistory fingerHistory[2];
    int historySize = 1;
    QTouchDevice* device = nullptr;
};

// Recognises TwoFingerTransformGesture; never consumes the touch events it sees.
class TwoFingerTransformGestureRecognizer : public QGestureRecognizer {
public:
    // Registers the recogniser once per process; later calls keep the first registration.
    static void Register();
    static Qt::GestureType registeredType;

    QGesture* create(QObject* target) override;
    Result recognize(QGesture* gesture, QObject* watched, QEvent* event) override;
    void reset(QGesture* gesture) override;

    // The touch pad's sensitivity factor from the setting (1..100, 30 by default): 0.5 to 2.5.
    static float TrackpadFactor(int setting);
};
