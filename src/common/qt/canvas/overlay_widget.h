#pragma once

#include <QWidget>

class GLWidget;
class QPainter;
class QPaintEvent;
class QTransform;

// A see-through widget glued to its parent: the parent's size, above the parent's other children, and
// watching the parent's events through an event filter (which consumes nothing here).
class OverlayWidget : public QWidget {
    Q_OBJECT
public:
    explicit OverlayWidget(QWidget* parent = nullptr);
    ~OverlayWidget() override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// The base the canvas widget knows: it paints the overlay with its own painter inside its paint event
// and asks it for the pointer cursor.
class GLWidgetOverlay : public OverlayWidget {
    Q_OBJECT
public:
    explicit GLWidgetOverlay(GLWidget* glWidget);
    ~GLWidgetOverlay() override;

    virtual void Paint(QPaintEvent* event, QPainter* painter);
    // True: show that cursor of the canvas cursor set, turned by the transform.
    virtual bool GetCursor(int* cursorId, QTransform* cursorTransform);
    // Whether the current tool's outline is still drawn while this overlay is active.
    virtual bool ShowsToolCursor() const;

    GLWidget* GetGLWidget() const { return mpGLWidget; }

protected:
    // Asks the canvas widget to paint again, which paints this overlay with it.
    void Repaint();
    // Overlays never paint as widgets: the canvas widget paints them in its own pass.
    void paintEvent(QPaintEvent*) override {}

    GLWidget* mpGLWidget;
};
