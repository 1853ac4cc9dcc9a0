#pragma once

#include <QPoint>
#include <QSize>

#include <functional>

class QThread;

// What the tool options ask of the canvas's transform overlay: its content's position, size and angle,
// set and read, a mirror operation and a callback after every change of the transformation.
class TransformOverlayInterface {
public:
    virtual ~TransformOverlayInterface() = default;
    virtual void SetContentsX(int x) = 0;
    virtual void SetContentsY(int y) = 0;
    virtual void SetContentsWidth(int width) = 0;
    virtual void SetContentsHeight(int height) = 0;
    virtual void SetContentsRotationAngle(double angle) = 0;
    // 1 mirrors left to right, 2 top to bottom.
    virtual void Flip(int direction) = 0;
    // Runs after every change of the transformation, posted to the thread.
    virtual void AddTransformationCallback(QThread* thread, const std::function<void()>& callback) = 0;
    virtual QPoint GetContentsPosition() const = 0;
    virtual QSize GetContentsSize() const = 0;
    virtual double GetContentsRotationAngle() const = 0;
};

// The shape of the next selection.
struct SelectionShapeType {
    enum Type { RECTANGLE = 1, ELLIPSE = 2, POLYGON = 3, FREE_HAND = 4 };
};

// How the next shape joins the selection.
struct SelectionJoinType {
    enum Type { APPEND = 0, SUBTRACT = 1, NEW = 2 };
};
