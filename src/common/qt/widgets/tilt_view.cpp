/*
 * Tilts the fluid from a round dial, by pointer or accelerometer, and draws the tilt's direction
 * and strength. Tilt vectors are held in canvas coordinates: mViewMatrix turns them to the screen
 * for drawing, and its inverse brings pointer and sensor input back. SetTilt keeps the new value
 * at once and writes the two parameters in the painter thread; the stored pair returns through
 * Link to OnTiltReported. While mActive is false SetTilt does nothing, and mKeptTilt holds the
 * vector that the next EnableDisable sends. SetPainter has to come first: without a painter
 * SetTilt, the pointer handlers and painting do nothing.
 */
#include "qt/widgets/tilt_view.h"

#include "actions/action_tilt.h"
#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "core/named_mutex.h"
#include "core/parameter_types.h"
#include "input/accelerometer_update_proxy.h"
#include "model/fluid/fluid.h"
#include "model/painter_interface.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/message_boxes.h"
#include "view/viewport.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>

// The painter thread's way back to the view: cleared when the view goes, so a report that is on its
// way when the view is destroyed is dropped.
struct TiltView::Link {
    NamedMutex mutex{"TiltViewLink_mutex"};
    TiltView* view = nullptr;

    // The lock is held until the call is posted, so the view cannot be destroyed between the null
    // test and invokeMethod. With the view as context object the call runs in the view's thread.
    void Report(QVector2D tilt, bool ownWrite)
    {
        QMutexLocker lock(&mutex.mutex);
        if (!view)
            return;
        TiltView* target = view;
        QMetaObject::invokeMethod(target,
                                  [target, tilt, ownWrite] { target->OnTiltReported(tilt, ownWrite); });
    }
};

namespace {

ParameterFloat* tilt_parameter(Fluid* fluid, FluidParameterIds::Enum id)
{
    return fluid ? fluid->GetParams().GetParameters().GetFloat(id) : nullptr;
}

// As the parameters' clamped setter stores it: within the range, not a number at the lower end.
float clamp_tilt(float v)
{
    // NaN would pass through the line below: comparisons with it are false, so std::max and
    // std::min both return their first argument.
    if (std::isnan(v))
        return -TiltView::kMaxTilt;
    return std::min(std::max(v, -TiltView::kMaxTilt), TiltView::kMaxTilt);
}

QVector2D map_vector(const QTransform& m, const QVector2D& v)
{
    // A point map would also add a translation; the view matrices hold only a rotation and flips,
    // so directions come out right.
    const QPointF p = m.map(QPointF(double(v.x()), double(v.y())));
    return QVector2D(float(p.x()), float(p.y()));
}

} // namespace

TiltView::TiltView(QWidget* parent) : QWidget(parent), mpLink(std::make_shared<Link>())
{
    mpLink->view = this;
    // Hover needs move events while no button is down.
    setMouseTracking(true);
    DpiManager::Instance().AddCallback(
        this, [this](int, int) { OnDpiChanged(0); }, true);
    OnDpiChanged(0);
    QScreen* screen = nullptr;
    if (QWidget* window = GetMainWindow(nullptr))
        screen = QGuiApplication::screenAt(window->mapToGlobal(QPoint(0, 0)));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Qt emits orientationChanged only for orientations in this mask, which is empty by
        // default.
        screen->setOrientationUpdateMask(Qt::PortraitOrientation | Qt::LandscapeOrientation |
                                         Qt::InvertedPortraitOrientation | Qt::InvertedLandscapeOrientation);
        connect(screen, &QScreen::orientationChanged, this,
                [this](Qt::ScreenOrientation o) { mScreenOrientation = OrientationMatrix(o); });
        // The signal tells of changes only, so the orientation at the start is read here.
        mScreenOrientation = OrientationMatrix(screen->orientation());
    }
}

TiltView::~TiltView()
{
    // Waits for a Report that is under way; a later one finds the null pointer.
    QMutexLocker lock(&mpLink->mutex.mutex);
    mpLink->view = nullptr;
}

float TiltView::Scaled(float pixels) const
{
    // The scaled DPI already holds the user's multiplier.
    return pixels * float(DpiManager::Instance().GetDpi()) / 96.0f;
}

void TiltView::OnDpiChanged(int)
{
    mHandleRadius = Scaled(11.0f);
}

void TiltView::SetPainter(PainterQtInterface* painter)
{
    mpPainter = painter;
    if (!painter)
        return;
    Fluid* fluid = painter->GetFluid();
    ParameterFloat* x = tilt_parameter(fluid, FluidParameterIds::tiltSpeedX);
    ParameterFloat* y = tilt_parameter(fluid, FluidParameterIds::tiltSpeedY);
    if (x && y) {
        // Runs in the writing thread (the painter's), which reads the pair and reports it back.
        const std::weak_ptr<Link> link = mpLink;
        // The link is held weakly, so a callback still registered after the view has gone finds
        // nothing to lock.
        const auto report = [link, x, y](Parameter*) {
            if (auto l = link.lock())
                l->Report(QVector2D(x->GetValue(), y->GetValue()), false);
        };
        x->AddCallback(kAnyThread, report);
        y->AddCallback(kAnyThread, report);
        mTilt = QVector2D(x->GetValue(), y->GetValue());
    }
    if (Viewport* viewport = painter->GetViewport()) {
        // Posted calls may arrive after the view or its painter has gone: both are asked for again.
        const QPointer<TiltView> self(this);
        viewport->AddChangedCallback(
            thread(),
            [self] {
                Viewport* v = self && self->mpPainter ? self->mpPainter->GetViewport() : nullptr;
                if (!v)
                    return;
                const AffineTransform t = v->GetTransform();
                self->SetViewTransform(t.GetRotation(), t.GetFlipX(), t.GetFlipY());
            },
            true);
    }
    connect(painter, &PainterQtInterface::TiltEnableDisable, this, &TiltView::EnableDisable);
    update();
}

QVector2D TiltView::GetTilt() const
{
    return mpPainter ? mTilt : QVector2D();
}

// Ignored while the tilt is off, so code that switches it on sets mActive first. Each component is
// clamped by itself, so a diagonal vector can be longer than kMaxTilt.
void TiltView::SetTilt(const QVector2D& tilt)
{
    if (!mActive || !mpPainter)
        return;
    const QVector2D t(clamp_tilt(tilt.x()), clamp_tilt(tilt.y()));
    mTilt = t;
    ++mPendingWrites;
    Fluid* fluid = mpPainter->GetFluid();
    // The task may run after the view has gone, so it captures the weak link and never this.
    const std::weak_ptr<Link> link = mpLink;
    mpPainter->ExecuteInPainterThread(
        [fluid, t, link] {
            ParameterFloat* x = tilt_parameter(fluid, FluidParameterIds::tiltSpeedX);
            ParameterFloat* y = tilt_parameter(fluid, FluidParameterIds::tiltSpeedY);
            if (!x || !y)
                return;
            // x first: its listeners hear of it before y changes.
            x->SetValueOutClamped(t.x());
            y->SetValueOutClamped(t.y());
            if (auto l = link.lock())
                l->Report(QVector2D(x->GetValue(), y->GetValue()), true);
        },
        "TiltView::SetTilt");
}

// Takes over a reported pair only when no write of this view is pending. Two quick SetTilt calls
// make the count 2: the first own report lowers it to 1 and its older value is ignored, the second
// reaches 0 and is stored. Parameter callbacks set off by those writes arrive before the own
// report and are passed over too, including the one with x new and y old.
void TiltView::OnTiltReported(QVector2D tilt, bool ownWrite)
{
    if (ownWrite && mPendingWrites > 0)
        --mPendingWrites;
    // While writes of this view are on their way, the value it asked for is the newer one.
    if (mPendingWrites == 0) {
        mTilt = tilt;
        // Only an undo or redo writes the tilt besides this view: a tilt it brings back is in effect,
        // and the dial shows it so.
        if (!ownWrite && !mActive && !IsZeroVector(tilt))
            mActive = true;
        // Zero written while a vector is kept takes back a switch-on by the handle (or redoes a
        // switch-off): the tilt is off again with the vector still kept, as before the click. A gesture
        // outside the handle keeps the tilt it started from, so undoing one from a level canvas stays on.
        else if (!ownWrite && mActive && IsZeroVector(tilt) && !IsZeroVector(mKeptTilt))
            mActive = false;
    }
    update();
}

// The order differs by branch because SetTilt works only while mActive is true: switching off
// sends zero before clearing the flag, switching on sets the flag before sending the kept vector.
// The kept vector must be saved before the zero replaces it.
void TiltView::EnableDisable()
{
    if (mActive) {
        mKeptTilt = GetTilt();
        SetTilt(QVector2D());
        mActive = false;
    } else {
        mActive = true;
        SetTilt(mKeptTilt);
    }
}

void TiltView::SetTiltEnabled(bool enable)
{
    if (enable != mActive)
        EnableDisable();
}

void TiltView::SetLockToCanvas(bool lock)
{
    mMode = lock ? TiltMode::LOCKED_TO_CANVAS : TiltMode::SCREEN;
}

void TiltView::SetUndocked(bool undocked)
{
    mUndocked = undocked;
    update();
}

// Can fall below the handle radius, even below zero, in a tiny widget; SetTiltFromPosition and the
// strength line in DrawTilt allow for that.
float TiltView::GetRadius() const
{
    return float(std::min(width(), height())) / 2.0f - float(DpiManager::Scale(4));
}

QPointF TiltView::GetCenter() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

bool TiltView::IsInsideHandle(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) - GetCenter();
    return float(std::hypot(d.x(), d.y())) < mHandleRadius;
}

// Direction comes from the pointer's angle, strength from its distance: zero at the handle's edge,
// rising evenly to kMaxTilt at the rim. With a handle of 11 and a radius of 61, a distance of 36
// gives 25 / 50, half strength; 80 is cut to 61 and gives full strength.
void TiltView::SetTiltFromPosition(const QPoint& pos)
{
    const QPointF c = GetCenter();
    const QVector2D d =
        map_vector(mViewMatrixInverted, QVector2D(float(pos.x() - c.x()), float(pos.y() - c.y())));
    const float l = d.length();
    const float rh = mHandleRadius;
    const float R = GetRadius();
    QVector2D v;
    if (l > rh) {
        // When R equals rh this is 0 / 0, which is why NaN is tested next.
        double q = (double(std::min(l, R)) - rh) / (double(R) - rh);
        float sigma = std::isnan(q) ? kMaxTilt : float(q * double(kMaxTilt));
        sigma = std::min(std::max(sigma, 0.0f), kMaxTilt);
        // A dial too small for its handle gives full strength everywhere outside the handle.
        if (R <= rh)
            sigma = kMaxTilt;
        // Dividing by l is possible only here; within the handle v keeps its default, zero.
        v = d / l * sigma;
    }
    // DrawTilt aims its guide line at this position while the tilt is zero.
    mLastPointerPos = pos;
    SetTilt(v);
}

QPointF TiltView::GetKeptTilt() const
{
    // Screen direction in SCREEN mode, canvas direction in the other modes.
    const QVector2D v = mMode == TiltMode::SCREEN ? map_vector(mViewMatrix, mKeptTilt) : mKeptTilt;
    return QPointF(double(v.x()), double(v.y()));
}

QPointF TiltView::GetCurrentTilt() const
{
    const QVector2D t = GetTilt();
    const QVector2D v = mMode == TiltMode::SCREEN ? map_vector(mViewMatrix, t) : t;
    return QPointF(double(v.x()), double(v.y()));
}

void TiltView::RestoreState(const QPointF& kept, const QPointF& current, bool active)
{
    // The switch comes first because EnableDisable overwrites mKeptTilt when turning off and sends
    // the old one when turning on. If active is false, the SetTilt below does nothing and current
    // is unused.
    if (active != mActive)
        EnableDisable();
    mKeptTilt = QVector2D(float(kept.x()), float(kept.y()));
    SetTilt(QVector2D(float(current.x()), float(current.y())));
}

// Unless locked to the canvas, the tilt keeps its direction on the screen. Both vectors must go
// through the old matrix before it is replaced, then back through the new inverse: a tilt (t, 0)
// in an unturned view becomes (0, -t) after a turn of 90 degrees, and is still drawn pointing
// right.
void TiltView::SetViewTransform(double angle, double flipX, double flipY)
{
    const bool follow = mMode != TiltMode::LOCKED_TO_CANVAS;
    const QVector2D screenTilt = map_vector(mViewMatrix, GetTilt());
    const QVector2D screenKept = map_vector(mViewMatrix, mKeptTilt);
    QTransform m;
    // QTransform applies the later call to the points first: they are flipped, then rotated.
    m.rotate(angle);
    m.scale(flipX, flipY);
    mViewMatrix = m;
    mViewMatrixInverted = m.inverted();
    if (follow) {
        SetTilt(map_vector(mViewMatrixInverted, screenTilt));
        mKeptTilt = map_vector(mViewMatrixInverted, screenKept);
    }
    update();
}

// ---- pointer ------------------------------------------------------------------------------------------

void TiltView::mousePressEvent(QMouseEvent* event)
{
    if (!mpPainter)
        return;
    // Taken before the handle's toggle changes the tilt, so that mouseReleaseEvent can compare and
    // record the undo step.
    mPressTilt = GetTilt();
    mDragLeftHandle = false;
    const QPoint p = event->localPos().toPoint();
    if (IsInsideHandle(p)) {
        EnableDisable();
        return;
    }
    if (mMode == TiltMode::ACCELEROMETER)
        return;
    mActive = true;
    // From a dial that was off this is zero, and the vector kept until now is given up.
    mKeptTilt = GetTilt();
    if (event->buttons() == Qt::LeftButton)
        SetTiltFromPosition(p);
}

void TiltView::mouseMoveEvent(QMouseEvent* event)
{
    if (!mpPainter)
        return;
    const QPoint p = event->localPos().toPoint();
    if (event->buttons() == Qt::LeftButton) {
        if (mMode == TiltMode::ACCELEROMETER)
            return;
        if (IsInsideHandle(p)) {
            // Brought back to the middle, the canvas lies flat; a click's own jitter changes nothing.
            if (mDragLeftHandle && mActive)
                SetTiltFromPosition(p);
            update();
            return;
        }
        // A drag that starts on the handle pulls the tilt out of it: the press's switch-off must not
        // leave the drag without effect while the dial draws the pointer's direction.
        mActive = true;
        mDragLeftHandle = true;
        SetTiltFromPosition(p);
        update();
        return;
    }
    mHover = IsInsideHandle(p);
    update();
}

void TiltView::mouseReleaseEvent(QMouseEvent*)
{
    if (!mpPainter)
        return;
    // One undo step for a gesture that changed the tilt; a click that changed nothing records none.
    const QVector2D after = GetTilt();
    Actions* actions = mpPainter->GetActions();
    if (actions && after != mPressTilt)
        actions->Add(new ActionTilt(Coord2d<float>(mPressTilt.x(), mPressTilt.y()),
                                    Coord2d<float>(after.x(), after.y()), mpPainter->GetFluid()));
    // A further release without a new press then compares with this tilt and does not record the
    // same change twice.
    mPressTilt = after;
    update();
}

// ---- painting -----------------------------------------------------------------------------------------

void TiltView::paintEvent(QPaintEvent*)
{
    if (!mpPainter)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPen basePen = painter.pen();
    const float R = GetRadius();
    const float rh = mHandleRadius;
    const QPointF c = GetCenter();
    if (mUndocked) {
        const QBrush brush = painter.brush();
        painter.setPen(Qt::NoPen);
        painter.setBrush(mColorUndockedBackground);
        painter.drawRect(rect());
        painter.setBrush(brush);
    }
    DrawTilt(&painter, basePen, c, R, rh);
    const QColor state = mActive ? mColorActive : (mHover ? mColorInactiveHover : mColorInactive);
    QPen dotPen = basePen;
    dotPen.setColor(state);
    painter.setPen(dotPen);
    painter.setBrush(state);
    // Leaves a gap of three scaled pixels between the dot and the handle's circle.
    const qreal dot = qreal(rh - Scaled(1.0f) * 3.0f);
    painter.drawEllipse(c, dot, dot);
}

void TiltView::DrawTilt(QPainter* painter, const QPen& basePen, const QPointF& c, float R, float rh)
{
    // While off, the dial shows the vector that switching on would bring back.
    const QVector2D v = mActive ? GetTilt() : mKeptTilt;
    const QVector2D s = map_vector(mViewMatrix, v);
    const float len = s.length();
    QPen guide = basePen;
    guide.setWidthF(double(Scaled(1.0f)));
    guide.setColor(mColorInactive);
    guide.setCapStyle(Qt::FlatCap);
    painter->setPen(guide);
    if (len * len > 0.0f) {
        const QPointF u(double(s.x() / len), double(s.y() / len));
        painter->drawLine(c + u * double(rh), c + u * double(R));
        QPen strength = basePen;
        strength.setWidthF(double(Scaled(4.0f)));
        strength.setCapStyle(Qt::FlatCap);
        strength.setColor(mActive ? mColorActive : (mHover ? mColorInactiveHover : mColorInactive));
        // The reverse of SetTiltFromPosition: with 11 and 61, half strength ends at 11 + 25 = 36,
        // where the pointer was.
        float L = float(double(rh) + (double(R) - rh) * double(len) / double(kMaxTilt));
        // The limits are sorted because R may be smaller than rh; the upper one also holds back
        // vectors longer than kMaxTilt.
        L = std::min(std::max(L, std::min(rh, R)), std::max(rh, R));
        painter->setPen(strength);
        painter->drawLine(c + u * double(rh), c + u * double(L));
    } else if (mLastPointerPos != QPoint(-10000, -10000)) {
        const QPointF e = QPointF(mLastPointerPos) - c;
        const double el = std::hypot(e.x(), e.y());
        // At the very centre there is no direction, and the division would fail.
        if (el > 0.001)
            painter->drawLine(c + e / el * double(rh), c + e / el * double(R));
    }
    QPen circles = basePen;
    circles.setColor(mColorCircles);
    circles.setWidthF(double(Scaled(1.5f)));
    painter->setPen(circles);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(c, double(R), double(R));
    painter->drawEllipse(c, double(rh), double(rh));
}

// ---- accelerometer ------------------------------------------------------------------------------------

QMatrix4x4 TiltView::OrientationMatrix(Qt::ScreenOrientation orientation) const
{
    // Turns a reading from the device's axes to the screen's. The constructor takes its values row
    // by row: in portrait (1, 2, 3) becomes (2, -1, 3).
    switch (orientation) {
    case Qt::PortraitOrientation: // (y, -x, z)
        return QMatrix4x4(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    case Qt::InvertedPortraitOrientation: // (-y, x, z)
        return QMatrix4x4(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    case Qt::InvertedLandscapeOrientation: // (-x, -y, z)
        return QMatrix4x4(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    default:
        return QMatrix4x4();
    }
}

void TiltView::UseAccelerometer(bool on)
{
    if (!on) {
        mColorActive = mColorNormal;
        if (mpAccelerometer)
            mpAccelerometer->SetEnabled(false);
        mMode = TiltMode::SCREEN;
        update();
        return;
    }
    mColorActive = mColorAccelerometer;
    // Made at the first use and then kept, so the signal is connected only once.
    if (!mpAccelerometer) {
        mpAccelerometer = std::make_unique<AccelerometerUpdateProxy>();
        connect(mpAccelerometer.get(), &AccelerometerUpdateProxy::TripleUpdated, this,
                [this](double x, double y, double z, int) {
                    OnAccelerometerUpdated(float(x), float(y), float(z));
                });
    }
    mpAccelerometer->SetEnabled(true);
    mMode = TiltMode::ACCELEROMETER;
    // Uses the last reading without waiting for the next. It must precede the switch-on below:
    // with the tilt off it lands in mKeptTilt, which is then sent.
    if (mpAccelerometer->GetLastSensorCount() > 0)
        OnAccelerometerUpdated(mpAccelerometer->GetMeanX(), mpAccelerometer->GetMeanY(),
                               mpAccelerometer->GetMeanZ());
    if (!mActive) {
        mActive = true;
        SetTilt(mKeptTilt);
    }
    update();
}

void TiltView::OnAccelerometerUpdated(float x, float y, float z)
{
    const QVector3D r = mScreenOrientation.map(QVector3D(x, y, z));
    const QVector3D g = r.normalized();
    // Stored before calibration, so that CenterAccelerometer measures from the uncalibrated
    // direction each time.
    mGravity = g;
    const QVector3D k = mCalibration.map(g);
    QVector2D s = QVector2D(k.x(), k.y()) * mAccelerometerSensitivity;
    const float lambda = s.length();
    QVector2D v;
    // Up to 0.05 counts as level and leaves v at zero; beyond 1 the vector is shortened to 1. So
    // 0.6 gives 0.6 of kMaxTilt and 1.2 gives all of it.
    if (lambda > 0.05f) {
        if (lambda > 1.0f)
            s /= lambda;
        s *= kMaxTilt;
        v = map_vector(mViewMatrixInverted, QVector2D(s.x(), -s.y()));
    }
    // While off, readings update only the kept vector, so switching on starts from the present
    // position.
    if (mActive) {
        SetTilt(v);
    } else {
        mKeptTilt = v;
        update();
    }
}

// Makes the present position the level one, by the rotation that takes the reversed gravity a onto
// Z; gravity then has no x or y part. For gravity (0, -0.6, -0.8), a is (0, 0.6, 0.8) and the turn
// is about 36.9 degrees around x.
void TiltView::CenterAccelerometer()
{
    if (mMode != TiltMode::ACCELEROMETER || mGravity.isNull())
        return;
    const QVector3D n = mGravity.normalized();
    // rotate multiplies onto the matrix, so an earlier calibration would otherwise add up with
    // this one.
    mCalibration.setToIdentity();
    const QVector3D a = -n;
    const QVector3D Z(0.0f, 0.0f, 1.0f);
    // In degrees, as rotate expects. A dot product rounded to just above 1 makes acos return NaN,
    // which fails the test below and leaves the identity.
    const double angle = std::acos(double(QVector3D::dotProduct(a, Z))) * 57.29577951308232;
    const QVector3D axis = QVector3D::crossProduct(a, Z);
    // Exactly upside down has no axis to turn about: the calibration stays the identity.
    if (angle > 1.0 && !axis.isNull())
        mCalibration.rotate(float(angle), axis.normalized());
    // Levels the tilt at once, ahead of the next reading.
    if (mActive) {
        SetTilt(QVector2D());
    } else {
        mKeptTilt = QVector2D();
        update();
    }
}
