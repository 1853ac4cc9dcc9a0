#pragma once

#include "painter/canvas_widget_interface.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

class PainterAquarelle;
class PainterThread;

// The middle of the main window until the program's canvas widget takes its place: it starts the
// painter thread, sets up the painter core when it is first shown, shows the canvas fitted into itself
// and turns the left mouse button into strokes of the current brush.
class MainWindowCanvas : public QWidget, public CanvasWidgetInterface {
public:
    explicit MainWindowCanvas(QWidget* parent);
    ~MainWindowCanvas() override;

    PainterAquarelle* GetPainter() const { return mPainter; }
    // Ends the painter thread and waits for it; safe to call more than once.
    void Stop();
    void StartPeriodicUpdate();
    void SetCursorShown(bool shown) { mCursorShown = shown; }
    bool IsCursorShown() const { return mCursorShown; }
    // The canvas as last shown (for tests and screenshots).
    QImage GetShownImage() const { return mShown; }
    // The area of the widget the canvas is drawn into.
    QRectF GetCanvasRect() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RequestFrame();
    QPointF ToCanvas(const QPointF& position) const;

    PainterThread* mThread = nullptr;
    PainterAquarelle* mPainter = nullptr;
    std::unique_ptr<QObject> mParkReceiver;
    QTimer mFrameTimer;
    QImage mShown;
    bool mFramePending = false;
    bool mCoreStarted = false;
    bool mPressed = false;
    bool mCursorShown = true;
};
