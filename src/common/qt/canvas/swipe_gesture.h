#pragma once

#include <QElapsedTimer>
#include <QGesture>
#include <QGestureRecognizer>
#include <QPoint>

// Three fingers moving together as one swipe: its direction on each axis, the first finger's angle and
// a smoothed speed. Nothing grabs it yet; the recogniser is ready for whoever does.
class SwipeGesture : public QGesture {
public:
    enum Direction { NONE = 0, LEFT = 1, RIGHT = 2, UP = 3, DOWN = 4 };

    explicit SwipeGesture(QObject* parent = nullptr) : QGesture(parent) {}

    int horizontal = NONE;
    int vertical = NONE;
    // Degrees, as QLineF::angle gives them.
    double angle = 0.0;
    // Screen positions from which the fingers' next step is measured.
    QPoint anchors[3];
    // 0 no gesture, 1 started, 2 three fingers seen.
    int phase = 0;
    // Pixels per millisecond, smoothed.
    double velocity = 0.0;
    QElapsedTimer clock;
};

// Recognises SwipeGesture from screen positions; never consumes the touch events it sees.
class SwipeGestureRecognizer : public QGestureRecognizer {
public:
    // Registers the recogniser once per process; later calls keep the first registration.
    static void Register();
    static Qt::GestureType registeredType;

    QGesture* create(QObject* target) override;
    Result recognize(QGesture* gesture, QObject* watched, QEvent* event) override;
    void reset(QGesture* gesture) override;

    // How far the fingers must travel together before the swipe counts: 30 pixels at 96 dpi, scaled
    // with the interface.
    static int Threshold();
    // The smallest average step on an axis that moves the swipe on.
    static constexpr int kMoveStep = 40;
    // A turn against a set direction of more than this cancels the swipe.
    static constexpr int kTurnTolerance = 15;
};
