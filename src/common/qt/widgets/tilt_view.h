#pragma once

#include <QColor>
#include <QMatrix4x4>
#include <QPointF>
#include <QTransform>
#include <QVector2D>
#include <QVector3D>
#include <QWidget>

#include <memory>

class AccelerometerUpdateProxy;
class PainterQtInterface;
class QPainter;
class QPen;

struct TiltMode {
    enum Enum { LOCKED_TO_CANVAS = 0, SCREEN = 1, ACCELEROMETER = 2 };
};

// The tilt dial: shows and edits the canvas tilt, the fluid's two tilt parameters (canvas axes, each
// -0.005..0.005), with the pointer or the device's accelerometer. The parameters are written in the
// painter thread; the view keeps the value it last asked for until the painter has answered, so that
// what it shows and records never lags behind the pointer. Each gesture that changes the tilt is one
// undo step. GUI thread.
class TiltView : public QWidget {
    Q_OBJECT
public:
    static constexpr float kMaxTilt = 0.005f;

    explicit TiltView(QWidget* parent = nullptr);
    ~TiltView() override;

    void SetPainter(PainterQtInterface* painter);
    PainterQtInterface* GetPainter() const { return mpPainter; }

    // The tilt as last set here or reported by the painter; (0, 0) without a painter.
    QVector2D GetTilt() const;
    // Only while active: each component clamped, then handed to the painter thread.
    void SetTilt(const QVector2D& tilt);
    void SetTiltEnabled(bool enable);
    void ResetTilt() { SetTilt(QVector2D()); }
    void SetActiveFlag(bool active) { mActive = active; }
    bool IsActive() const { return mActive; }
    void SetLockToCanvas(bool lock);
    void SetUndocked(bool undocked);
    bool IsUndocked() const { return mUndocked; }
    TiltMode::Enum GetMode() const { return mMode; }

    void SetTiltFromPosition(const QPoint& pos);
    bool IsInsideHandle(const QPoint& pos) const;
    float GetRadius() const;
    QPointF GetCenter() const;
    float GetHandleRadius() const { return mHandleRadius; }
    static bool IsZeroVector(const QVector2D& v) { return v.x() * v.x() + v.y() * v.y() == 0.0f; }

    // The widget-settings store's hooks: screen vectors in the mode SCREEN, else canvas vectors.
    QPointF GetKeptTilt() const;
    QPointF GetCurrentTilt() const;
    void RestoreState(const QPointF& kept, const QPointF& current, bool active);

    // The canvas view's rotation (degrees) and flip factors (1 or -1); the viewport's callback calls it.
    void SetViewTransform(double angle, double flipX, double flipY);

    // The accelerometer input.
    void UseAccelerometer(bool on);
    void CenterAccelerometer();
    void OnAccelerometerUpdated(float x, float y, float z);
    void SetAccelerometerSensitivity(float sensitivity) { mAccelerometerSensitivity = sensitivity; }
    float GetAccelerometerSensitivity() const { return mAccelerometerSensitivity; }
    AccelerometerUpdateProxy* GetAccelerometer() const { return mpAccelerometer.get(); }
    QMatrix4x4 OrientationMatrix(Qt::ScreenOrientation orientation) const;
    QColor GetActiveColor() const { return mColorActive; }

public slots:
    void OnDpiChanged(int dpi);
    void EnableDisable();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Link;
    void DrawTilt(QPainter* painter, const QPen& basePen, const QPointF& centre, float R, float rh);
    // The painter's answer: the parameters' values after a write or any other change.
    void OnTiltReported(QVector2D tilt, bool ownWrite);
    float Scaled(float pixels) const;

    PainterQtInterface* mpPainter = nullptr;
    QVector2D mTilt;
    int mPendingWrites = 0;
    QVector2D mKeptTilt;
    // The tilt at the press of the gesture in progress: the release records a step only against it.
    QVector2D mPressTilt;
    // The pointer has left the handle since the press.
    bool mDragLeftHandle = false;
    float mHandleRadius = 11.0f;
    bool mHover = false;
    bool mUndocked = false;
    bool mActive = true;
    QPoint mLastPointerPos{-10000, -10000};
    QColor mColorActive{"#3796df"};
    QColor mColorAccelerometer{"#f7b306"};
    QColor mColorNormal{"#3796df"};
    QColor mColorInactive{"#a2a2a2"};
    QColor mColorInactiveHover{"#b9b9b9"};
    QColor mColorCircles{"#d0d0d0"};
    QColor mColorUndockedBackground{0, 0, 0, 160};
    TiltMode::Enum mMode = TiltMode::SCREEN;
    QTransform mViewMatrix;
    QTransform mViewMatrixInverted;
    float mAccelerometerSensitivity = 1.0f;
    QMatrix4x4 mCalibration;
    QMatrix4x4 mScreenOrientation;
    QVector3D mGravity{0.0f, 0.0f, -1.0f};
    std::unique_ptr<AccelerometerUpdateProxy> mpAccelerometer;
    std::shared_ptr<Link> mpLink;
};
