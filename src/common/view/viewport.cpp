/*
 * Turns requests to pan, zoom, rotate, mirror and fit the canvas into edits of one view transform,
 * and keeps the mapping and the view image in step with it. An operation goes through Post as a
 * function that locks mMutex when it runs, edits mTransform or mGestureTransform and finishes with
 * CloseChange, which rebuilds mMapper for the operations behind it. Resize skips the queue and
 * works at once under the same lock. Listeners are told later, by FireDeferredCallbacks, from
 * flags gathered under the lock.
 */
#include "view/viewport.h"

#include "core/dbg.h"
#include "core/exec_in_thread.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"

#include <QLineF>
#include <QMutexLocker>
#include <QThread>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A tile of four 10-pixel squares that repeats without a seam: (0,0) is 102, (10,0) is 153 and
// (10,10) is 102 again.
QImage make_checkerboard()
{
    QImage image(20, 20, QImage::Format_ARGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const int v = ((x / 10 + y / 10) % 2) ? 153 : 102;
            image.setPixel(x, y, qRgba(v, v, v, 255));
        }
    return image;
}

// Must stay in ascending order, because ZoomStep counts entries from either end. Entries above 20
// have no effect through ScaleAbout, which caps the scale there: a step up from 20 finds 25, is
// cut back to 20 and changes nothing.
std::vector<float> make_zoom_levels()
{
    return {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0.1f,  0.12f, 0.14f, 0.16f, 0.18f,
            0.2f,  0.25f, 0.3f,  0.35f, 0.4f,  0.45f, 0.5f,  0.6f,  0.7f,  0.8f,  0.9f,  1.0f,  1.25f, 1.5f,
            1.75f, 2.0f,  2.5f,  3.0f,  3.5f,  4.0f,  5.0f,  6.0f,  7.0f,  8.0f,  9.0f,  10.0f, 12.5f, 15.0f,
            17.5f, 20.0f, 25.0f, 30.0f, 35.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f, 100.0f};
}

// The comparisons are exact, so only an untouched or freshly reset transform is sure to pass; a
// negative flip factor means mirrored.
bool is_identity(const AffineTransform& t)
{
    return t.GetTranslationX() == 0.0 && t.GetTranslationY() == 0.0 && t.GetRotation() == 0.0 &&
           t.GetScaleX() == 1.0 && t.GetScaleY() == 1.0 && !(t.GetFlipX() < 0.0) && !(t.GetFlipY() < 0.0);
}

void to_matrix(const QTransform& q, AffineTransformMapper::Matrix* m)
{
    m->m11 = q.m11();
    m->m12 = q.m12();
    m->m21 = q.m21();
    m->m22 = q.m22();
    m->dx = q.dx();
    m->dy = q.dy();
}

} // namespace

// The grid has to exist before PreferencesChanged runs, since that writes the line counts into it.
// The mutex is recursive, so a thread that already holds it can still call the locking getters.
Viewport::Viewport(Canvas* canvas, Renderer* renderer)
    : QObject(nullptr), mpCanvas(canvas), mCheckerboard(make_checkerboard()), mZoomLevels(make_zoom_levels()),
      mMutex(QStringLiteral("ViewportMutex"), QMutex::Recursive), mViewOperationQueue(""),
      mAlive(std::make_shared<int>(0))
{
    (void)renderer;
    mBackgroundColor.r = mBackgroundColor.g = mBackgroundColor.b = 110;
    mBackgroundColor.a = 255;
    mCanvasFillColor.r = mCanvasFillColor.g = mCanvasFillColor.b = mCanvasFillColor.a = 0;
    {
        QMutexLocker lock(&mMutex.mutex);
        mpGrid = std::make_unique<Grid>(this, 10.0f);
        Allocate();
    }
    PreferencesChanged();

    // The callback holds only a weak token, so it doesn't keep the viewport alive. The token is
    // tested before thread() is called on this, and again inside the forwarded call, because the
    // viewport may go away between the two.
    std::weak_ptr<int> alive = mAlive;
    mpCanvas->GetImage()->AddChangedCallback(
        kAnyThread,
        [this, alive](const BoundingBox<int>& box) {
            if (alive.expired())
                return;
            exec_in_thread(
                thread(),
                [this, alive, box]() {
                    if (alive.expired())
                        return;
                    MergeChangedBox(box);
                    Update();
                },
                true, "");
        },
        true);
}

void Viewport::MoveToThread(QThread* thread)
{
    // The thread set here is where the queued Update calls run and where canvas changes are
    // forwarded.
    moveToThread(thread);
}

// ---- posting -----------------------------------------------------------------------------------------

void Viewport::Post(const std::function<void()>& f)
{
    // Always queued: an operation arriving during an update waits for the next one instead of running
    // unlocked in the caller's thread while the render holds the viewport.
    mViewOperationQueue.Queue(f);
    RequestUpdate();
}

void Viewport::AddDelayedEvent(const std::function<void()>& f, bool allow_immediate)
{
    if (allow_immediate)
        mViewOperationQueue.Add(f);
    else
        mViewOperationQueue.Queue(f);
    // Requested even if Add has just run f, so that whatever f changed gets rendered.
    RequestUpdate();
}

void Viewport::RequestUpdate()
{
    // Only the caller that turns the flag from 0 to 1 posts an Update. Ten requests made while it
    // stays 1 share that single event.
    if (mUpdatePending.exchange(1) == 0)
        QMetaObject::invokeMethod(
            this, [this]() { Update(); }, Qt::QueuedConnection);
}

// Called with mMutex held, after the transform has been edited. The mapper comes first because the
// next queued operation reads its scale, angle and inverse from it.
void Viewport::CloseChange(bool invalidate)
{
    UpdateMapper();
    if (invalidate)
        InvalidateAllLocked();
    mPendingChanged = true;
}

void Viewport::FireDeferredCallbacks()
{
    // The flags are copied and cleared under the lock, then the listeners run without it. A change
    // made by a listener sets the flag anew and is not lost.
    bool changed = false, resized = false;
    {
        QMutexLocker lock(&mMutex.mutex);
        changed = mPendingChanged;
        resized = mPendingResized;
        mPendingChanged = mPendingResized = false;
    }
    if (changed)
        mChangedCallbacks.Process("");
    if (resized)
        mResizedCallbacks.Process("");
}

// ---- mapping -----------------------------------------------------------------------------------------

void Viewport::UpdateMapper()
{
    // The mapping includes the running gesture, so code that reads mMapper sees what is on screen,
    // while mTransform alone holds the committed part.
    const AffineTransform e =
        is_identity(mGestureTransform) ? mTransform : mTransform.Combined(mGestureTransform);
    AffineTransformMapper m;
    to_matrix(e.ToQTransform(0), &m.forward);
    to_matrix(e.ToQTransformInverted(0), &m.inverse);
    m.angle = e.GetRotation();
    m.scale_x = e.GetScaleX();
    m.scale_y = e.GetScaleY();
    m.flip_x = e.GetFlipX();
    m.flip_y = e.GetFlipY();
    // A bit set of the parts that differ from identity: a view panned and zoomed to 2 but not
    // turned gives KIND_TRANSLATED | KIND_SCALED, and an untouched one gives 0.
    int kind = 0;
    if (e.GetTranslationX() != 0.0 || e.GetTranslationY() != 0.0)
        kind |= AffineTransformMapper::KIND_TRANSLATED;
    if (e.GetRotation() != 0.0)
        kind |= AffineTransformMapper::KIND_ROTATED;
    if (e.GetScaleX() != 1.0 || e.GetScaleY() != 1.0)
        kind |= AffineTransformMapper::KIND_SCALED;
    if (e.GetFlipX() < 0.0 || e.GetFlipY() < 0.0)
        kind |= AffineTransformMapper::KIND_FLIPPED;
    m.kind = kind;
    mMapper = m;
}

Coord2d<float> Viewport::CanvasPointUnder(Coord2d<float> view_point) const
{
    double x = 0.0, y = 0.0;
    // Uses the mapping of the last UpdateMapper, so edits made to mTransform since then are not
    // seen.
    mMapper.inverse.Map(double(view_point.x), double(view_point.y), &x, &y);
    return Coord2d<float>(float(x), float(y));
}

Coord2d<float> Viewport::ViewCentre() const
{
    return Coord2d<float>(0.5f * float(mViewWidth), 0.5f * float(mViewHeight));
}

// ---- transform operations ----------------------------------------------------------------------------

float Viewport::ZoomStep(const std::vector<float>& levels, float scale, int steps, bool* found)
{
    *found = false;
    // The scale need not be in the table. From 1.1, one step up gives 1.25, two give 1.5 and one
    // step down gives 1.0. Zero steps, or more steps than there are entries left, return the scale
    // itself with found false.
    if (steps > 0) {
        int count = 0;
        for (float level : levels)
            if (level > scale && ++count == steps) {
                *found = true;
                return level;
            }
    } else if (steps < 0) {
        int count = 0;
        for (auto it = levels.rbegin(); it != levels.rend(); ++it)
            if (*it < scale && ++count == -steps) {
                *found = true;
                return *it;
            }
    }
    return scale;
}

void Viewport::ScaleAbout(float s, Coord2d<float> fixed_view_point)
{
    // NaN would pass through both limits below, as every comparison with it is false; infinities
    // are simply clamped.
    if (std::isnan(s))
        return;
    s = std::min(s, 20.0f);
    s = std::max(s, 0.01f);
    if (s == CurrentScale())
        return;
    // Found through the mapping from before the change: this canvas point is the one the new scale
    // is applied around.
    const Coord2d<float> c = CanvasPointUnder(fixed_view_point);
    mTransform.SetScaleAround(s, s, c.x, c.y);
    CloseChange(true);
}

// The angle is absolute and in degrees, not an addition to the present one. A non-finite value is
// dropped here, before it can spoil the transform and each mapping derived from it.
void Viewport::SetRotationBody(float angle, Coord2d<float> view_point)
{
    if (!std::isfinite(angle))
        return;
    const Coord2d<float> c = CanvasPointUnder(view_point);
    mTransform.SetRotationAround(angle, c.x, c.y);
    CloseChange(true);
}

void Viewport::FitToWindowBody()
{
    const Image* image = mpCanvas->GetImageConst();
    mTransform.FitToRect(mViewWidth, mViewHeight, image->GetFullWidth(), image->GetFullHeight(), 4, 4);
    CloseChange(true);
}

void Viewport::FitToWindow()
{
    Post([this]() {
        QMutexLocker lock(&mMutex.mutex);
        FitToWindowBody();
    });
}

void Viewport::FitToCenter()
{
    Post([this]() {
        QMutexLocker lock(&mMutex.mutex);
        mTransform.CenterContent(mViewWidth, mViewHeight, mpCanvas->GetWidth(), mpCanvas->GetHeight());
        CloseChange(true);
    });
}

void Viewport::ShowCanvasBox(double x0, double y0, double x1, double y1)
{
    // NaN has to be refused by isfinite, because the order tests would let it through; an empty or
    // reversed box is ignored.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || x1 <= x0 ||
        y1 <= y0)
        return;
    Post([this, x0, y0, x1, y1]() {
        QMutexLocker lock(&mMutex.mutex);
        // Checked when the work runs, not when it is posted, since the size may change in between;
        // it is zero until the first Resize.
        if (mViewWidth <= 0 || mViewHeight <= 0)
            return;
        // The box's extent on the view at scale 1, turned as the view is turned.
        const double turn = qDegreesToRadians(mTransform.GetRotation());
        const double c = std::fabs(std::cos(turn)), s = std::fabs(std::sin(turn));
        const double w = x1 - x0, h = y1 - y0;
        const double ew = w * c + h * s, eh = w * s + h * c;
        // A 200 x 100 box in a view turned by 90 degrees takes up 100 x 200. In a 1000 x 800 view
        // the fit is min(960 / 100, 768 / 200) = 3.84, so a scale of 5 drops to 3.84 while a scale
        // of 2 is kept.
        const double fit = std::min(0.96 * mViewWidth / ew, 0.96 * mViewHeight / eh);
        if (std::isfinite(fit) && fit > 0.0 && mTransform.GetScaleX() > fit)
            mTransform.SetScale(std::max(fit, 0.01));
        double vx = 0.0, vy = 0.0;
        // Mapped through mTransform rather than mMapper, which still has the old scale until
        // CloseChange. If the box centre lands at x = 700 in a view 1000 wide, the translation
        // moves by 500 - 700 = -200.
        mTransform.MapPoint(0.5 * (x0 + x1), 0.5 * (y0 + y1), &vx, &vy);
        mTransform.SetTranslation(mTransform.GetTranslationX() + 0.5 * mViewWidth - vx,
                                  mTransform.GetTranslationY() + 0.5 * mViewHeight - vy);
        CloseChange(true);
    });
}

void Viewport::MovingStart()
{
    // The flag changes at once, so IsMoving is already true in the caller's thread, while the
    // gesture reset waits its turn behind earlier operations. A gesture not yet committed is
    // discarded.
    mMoving.store(true);
    Post([this]() {
        QMutexLocker lock(&mMutex.mutex);
        mGestureTransform = AffineTransform();
        mGestureActive = false;
        CloseChange(false);
    });
}

void Viewport::MovingEnd()
{
    mMoving.store(false);
    Post([this]() {
        QMutexLocker lock(&mMutex.mutex);
        // MovingStart asked for no redraw; the end of the move invalidates the whole view.
        CloseChange(true);
    });
}

void Viewport::Move(int x, int y, int previous_x, int previous_y)
{
    Move(x - previous_x, y - previous_y);
}

void Viewport::Move(int dx, int dy)
{
    Post([this, dx, dy]() {
        QMutexLocker lock(&mMutex.mutex);
        // Added to the translation found when the work runs, so several queued moves add up.
        mTransform.SetTranslation(mTransform.GetTranslationX() + dx, mTransform.GetTranslationY() + dy);
        CloseChange(true);
    });
}

void Viewport::Flip()
{
    Post([this]() {
        QMutexLocker lock(&mMutex.mutex);
        // The point is taken from the mapping before either change and serves both. A view at 30
        // degrees is first turned to -30 and then mirrored, each around the canvas point at the
        // middle of the view.
        const Coord2d<float> c = CanvasPointUnder(ViewCentre());
        mTransform.SetRotationAround(-mMapper.angle, c.x, c.y);
        mTransform.FlipAround(c.x, c.y, 1);
        CloseChange(true);
    });
}

void Viewport::SetRotation(float angle)
{
    Post([this, angle]() {
        QMutexLocker lock(&mMutex.mutex);
        SetRotationBody(angle, ViewCentre());
    });
}

void Viewport::AddRotation(int steps)
{
    Post([this, steps]() {
        QMutexLocker lock(&mMutex.mutex);
        const float a = CurrentAngle();
        const int i = int(a);
        float angle;
        // Tests whether the whole part of the angle is a multiple of ten. From 30, one step gives
        // 40. From 25, the angle only snaps to the next multiple in the step's direction, 30 up or
        // 20 down, however many steps are asked for.
        if (i - 10 * (i / 10) == 0) {
            angle = a + 10.0f * float(steps);
        } else {
            const float q = a * 0.1f;
            angle = (steps > 0 ? std::ceil(q) : std::floor(q)) * 10.0f;
        }
        SetRotationBody(angle, ViewCentre());
    });
}

void Viewport::AddRotation(float delta, Coord2d<float> position)
{
    Post([this, delta, position]() {
        QMutexLocker lock(&mMutex.mutex);
        // The current angle is read when the work runs, so deltas queued together accumulate
        // instead of overwriting each other.
        SetRotationBody(CurrentAngle() + delta, position);
    });
}

void Viewport::ResetRotation()
{
    SetRotation(0.0f);
}

void Viewport::RotateClockwise()
{
    AddRotation(1);
}

void Viewport::RotateCounterclockwise()
{
    AddRotation(-1);
}

void Viewport::SetScale(float scale)
{
    Post([this, scale]() {
        QMutexLocker lock(&mMutex.mutex);
        ScaleAbout(scale, ViewCentre());
    });
}

void Viewport::SetScale(float scale, Coord2d<float> position)
{
    Post([this, scale, position]() {
        QMutexLocker lock(&mMutex.mutex);
        // With zooming at the centre set, the position given is ignored. The preference is read
        // when the work runs, under the lock that guards it.
        ScaleAbout(scale, mZoomAtCenter ? ViewCentre() : position);
    });
}

void Viewport::AddScale(int steps)
{
    Post([this, steps]() {
        QMutexLocker lock(&mMutex.mutex);
        bool found = false;
        const float s = ZoomStep(mZoomLevels, CurrentScale(), steps, &found);
        if (found)
            ScaleAbout(s, ViewCentre());
    });
}

void Viewport::AddScale(int steps, Coord2d<float> position)
{
    Post([this, steps, position]() {
        QMutexLocker lock(&mMutex.mutex);
        bool found = false;
        const float s = ZoomStep(mZoomLevels, CurrentScale(), steps, &found);
        if (found)
            ScaleAbout(s, mZoomAtCenter ? ViewCentre() : position);
    });
}

void Viewport::AddScale(float factor, Coord2d<float> position)
{
    if (!std::isfinite(factor) || factor <= 0.0f)
        return; // a broken pinch reading must not reach the transform
    Post([this, factor, position]() {
        QMutexLocker lock(&mMutex.mutex);
        // The factor applies around the given position whatever the centre preference says, unlike
        // the stepped zoom.
        ScaleAbout(CurrentScale() * factor, position);
    });
}

void Viewport::ZoomIn()
{
    Post([this]() {
        QMutexLocker lock(&mMutex.mutex);
        bool found = false;
        // The found result can be ignored: without a further entry ZoomStep returns the current
        // scale, and ScaleAbout does nothing when the scale stays the same.
        ScaleAbout(ZoomStep(mZoomLevels, CurrentScale(), 1, &found), ViewCentre());
    });
}

void Viewport::ZoomOut()
{
    Post([this]() {
        QMutexLocker lock(&mMutex.mutex);
        bool found = false;
        ScaleAbout(ZoomStep(mZoomLevels, CurrentScale(), -1, &found), ViewCentre());
    });
}

void Viewport::Zoom100()
{
    SetScale(1.0f);
}

void Viewport::GestureTransform(const GestureState& gesture)
{
    Post([this, gesture]() {
        QMutexLocker lock(&mMutex.mutex);
        if (gesture.start_pending && mGestureActive) {
            // A new segment within one touch: keep what the previous segment did.
            mTransform.Combine(mGestureTransform);
            mGestureTransform = AffineTransform();
        }
        // The committed scale and rotation are passed in along with the limits 0.01 and 20, the
        // same range ScaleAbout keeps to.
        mGestureTransform.ApplyTwoPointDrag(
            QLineF(gesture.start[0], gesture.start[1]), QLineF(gesture.current[0], gesture.current[1]),
            mTransform.GetScaleX(), mTransform.GetScaleY(), mTransform.GetRotation(), 3.0, 0.01, 20.0);
        if (!gesture.finished) {
            mGestureActive = true;
        } else {
            // The gesture is folded into the committed transform and then reset; leaving it set
            // would make UpdateMapper apply it a second time.
            mTransform.Combine(mGestureTransform);
            mGestureTransform = AffineTransform();
            mGestureActive = false;
        }
        CloseChange(true);
    });
}

// ---- size and view image -----------------------------------------------------------------------------

void Viewport::SetRefitPermission(const std::function<bool()>& permission)
{
    QMutexLocker lock(&mMutex.mutex);
    mRefitPermission = permission;
}

void Viewport::Resize(int width, int height, int dx, int dy)
{
    width = std::max(0, width);
    height = std::max(0, height);
    {
        QMutexLocker lock(&mMutex.mutex);
        // Offset, scale and view size are all taken before anything below changes them, because
        // the refit test is about how the image lay in the old view.
        const float ox = float(mMapper.forward.dx);
        const float oy = float(mMapper.forward.dy);
        const float s = CurrentScale();
        const Image* image = mpCanvas->GetImageConst();
        const float cws = float(double(image->GetFullWidth()) * s);
        const float chs = float(double(image->GetFullHeight()) * s);
        const float oldW = float(mViewWidth), oldH = float(mViewHeight);
        // Refits only an unrotated image that had space on all four sides and filled over half of
        // the view in one direction. In a 1000 x 800 view with the offset at (100, 100), an 800 x
        // 600 image at scale 1 qualifies; a 300 x 200 one doesn't and keeps its zoom.
        bool refit = ox > 0.0f && oy > 0.0f && oldW > ox + cws && oldH > oy + chs &&
                     (cws > 0.5f * oldW || chs > 0.5f * oldH) && mTransform.GetRotation() == 0.0;
        // Asked only once the geometry qualifies, and with mMutex held, so the function must not
        // wait for a thread that needs this lock.
        if (refit && mRefitPermission)
            refit = mRefitPermission();

        // Makes up for the widget's own movement: if it moves 20 pixels to the right, dx is -20
        // and the content keeps its place on the screen.
        mTransform.SetTranslation(mTransform.GetTranslationX() + dx, mTransform.GetTranslationY() + dy);
        UpdateMapper();
        mViewWidth = width;
        mViewHeight = height;
        // A smaller view keeps the larger image. After a failed allocation each resize comes back
        // here and tries again.
        if (!mpRenderImage || width > mpRenderImage->GetWidth() || height > mpRenderImage->GetHeight() ||
            mAllocationFailed)
            Allocate();
        // Has to follow the new size and the allocation, since the fit reads mViewWidth and
        // mViewHeight.
        if (refit)
            FitToWindowBody();
        InvalidateAllLocked();
        mPendingChanged = true;
        mPendingResized = true;
    }
    // Called outside the block above, so the listeners run after this function has released its
    // lock.
    FireDeferredCallbacks();
}

void Viewport::Reallocate()
{
    QMutexLocker lock(&mMutex.mutex);
    Allocate();
}

void Viewport::Allocate()
{
    // The image only grows, in blocks of 256 and to at least 1024 each way, so dragging a window
    // edge doesn't allocate at every pixel. A width of 1100 gives (4 + 1) * 256 = 1280; an exact
    // multiple gets one block extra.
    int cw = mpRenderImage ? mpRenderImage->GetWidth() : 0;
    int ch = mpRenderImage ? mpRenderImage->GetHeight() : 0;
    if (mViewWidth > cw)
        cw = (mViewWidth / 256 + 1) * 256;
    if (mViewHeight > ch)
        ch = (mViewHeight / 256 + 1) * 256;
    const int w = std::max(cw, 1024);
    const int h = std::max(ch, 1024);
    if (!mpRenderImage || w > mpRenderImage->GetWidth() || h > mpRenderImage->GetHeight()) {
        std::unique_ptr<Image> image;
        std::string reason = "out of memory";
        bool made = false;
        try {
            // Out of memory, the oldest undo steps are freed and the allocation tried again.
            made = run_guarded([&]() { image = std::make_unique<Image>(w, h); });
        } catch (const std::exception& e) {
            reason = e.what();
        }
        if (!made || !image) {
            // The old image stays; rendering and copying keep to its size.
            mAllocationFailed = true;
            print_warning(std::string("the view image of ") + std::to_string(w) + " x " + std::to_string(h) +
                          " pixels cannot be allocated: " + reason);
            InvalidateAllLocked();
            return;
        }
        mAllocationFailed = false;
        // The new image is filled with the background before it replaces the old one, so the
        // member never points to unfilled pixels.
        image->Fill(premultiplied(mBackgroundColor));
        image->NotifyChanged(BoundingBox<int>(0, 0, w - 1, h - 1));
        mpRenderImage = std::move(image);
    }
    InvalidateAllLocked();
}

void Viewport::InvalidateAll()
{
    QMutexLocker lock(&mMutex.mutex);
    InvalidateAllLocked();
}

void Viewport::InvalidateAllLocked()
{
    // The two opposite corners stretch the changed box over the whole canvas. The flags are set as
    // well because the view also shows area outside the canvas. Called with mMutex held.
    mChangedBox.Add(0, 0);
    mChangedBox.Add(mpCanvas->GetWidth() - 1, mpCanvas->GetHeight() - 1);
    mFullRedraw = true;
    mWholeViewChanged = true;
    RequestUpdate();
}

int Viewport::UsableWidth() const
{
    // After a failed allocation the view can be larger than its image, so the smaller of the two
    // bounds the pixels that exist.
    return mpRenderImage ? std::min(mViewWidth, mpRenderImage->GetWidth()) : 0;
}

int Viewport::UsableHeight() const
{
    return mpRenderImage ? std::min(mViewHeight, mpRenderImage->GetHeight()) : 0;
}

// ---- getters -----------------------------------------------------------------------------------------

AffineTransformMapper Viewport::GetMapper() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mMapper;
}

AffineTransform Viewport::GetTransform() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mTransform;
}

AffineTransform Viewport::GetShownTransform() const
{
    QMutexLocker lock(&mMutex.mutex);
    // Combined in the same way as in UpdateMapper, so this agrees with the mapping, while
    // GetTransform leaves the gesture out.
    return is_identity(mGestureTransform) ? mTransform : mTransform.Combined(mGestureTransform);
}

float Viewport::GetScale() const
{
    QMutexLocker lock(&mMutex.mutex);
    // Comes from the mapping, so unlike the scale in GetTransform it includes a running gesture.
    return CurrentScale();
}

float Viewport::GetAngle() const
{
    QMutexLocker lock(&mMutex.mutex);
    return CurrentAngle();
}

int Viewport::GetViewWidth() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mViewWidth;
}

int Viewport::GetViewHeight() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mViewHeight;
}

QSize Viewport::GetRenderImageSize() const
{
    QMutexLocker lock(&mMutex.mutex);
    // The allocated size, often larger than the view; without an image the result is an invalid
    // QSize.
    return mpRenderImage ? QSize(mpRenderImage->GetWidth(), mpRenderImage->GetHeight()) : QSize();
}

QSize Viewport::GetCanvasSize() const
{
    // Waits for the canvas lock, so by the lock order it must not be called while holding the
    // viewport's own.
    QMutexLocker lock(&mpCanvas->GetMutex().mutex);
    return QSize(mpCanvas->GetWidth(), mpCanvas->GetHeight());
}

QColor Viewport::GetBackgroundColor() const
{
    const ColorAPremul p = premultiplied(mBackgroundColor);
    return QColor(p.r, p.g, p.b, p.a);
}

bool Viewport::IsGestureActive() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mGestureActive;
}

bool Viewport::IsZoomAtCenter() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mZoomAtCenter != 0;
}

QRectF Viewport::GetCanvasViewRect() const
{
    QMutexLocker lock(&mMutex.mutex);
    const Image* image = mpCanvas->GetImageConst();
    const AffineTransformMapper::Matrix& f = mMapper.forward;
    // mapRect returns the upright bounding rectangle, so for a rotated canvas the result also
    // takes in corners outside it.
    return QTransform(f.m11, f.m12, f.m21, f.m22, f.dx, f.dy)
        .mapRect(QRectF(0, 0, image->GetFullWidth(), image->GetFullHeight()));
}

// ---- preferences, safe boundary, callbacks -----------------------------------------------------------

void Viewport::PreferencesChanged()
{
    bool visible = false;
    {
        QMutexLocker lock(&mMutex.mutex);
        Settings settings;
        settings.beginGroup("safe_boundary");
        QColor color;
        color.setNamedColor(settings.ValueString("color", "#666666"));
        bool ok = false;
        // The setting is a percentage and is inverted: 30 becomes 0.3 and then an alpha of 0.7. A
        // missing or unreadable value counts as 0 and gives full alpha; above 100 gives alpha 0,
        // below 0 gives 1.
        float opacity = settings.value("opacity").toFloat(&ok);
        if (!ok || !std::isfinite(opacity))
            opacity = 0.0f;
        opacity *= 0.01f;
        const float alpha = opacity > 1.0f ? 0.0f : (opacity < 0.0f ? 1.0f : 1.0f - opacity);
        color.setAlphaF(alpha);
        mSafeBoundaryColor = color;
        visible = settings.ValueBool("visible", true);
        settings.endGroup();
        settings.beginGroup("general");
        // The setting has the opposite sense to the member: zooming at the cursor turns centre
        // zoom off, and centre zoom is the default.
        mZoomAtCenter = settings.ValueBool("zoom_at_cursor", false) ? 0 : 1;
        settings.endGroup();
        settings.beginGroup("guidelines");
        // A zero or negative count would divide the canvas by nothing.
        mpGrid->mHorizontalCount = std::clamp(settings.ValueInt("horizontal", 3), 0, 99);
        mpGrid->mVerticalCount = std::clamp(settings.ValueInt("vertical", 3), 0, 99);
        settings.endGroup();
    }
    // Applied after the lock's scope has ended. As the mutex is recursive, calling it inside would
    // leave the lock held while the listeners run.
    SetSafeBoundaryVisible(visible);
}

void Viewport::SetSafeBoundaryVisible(bool visible)
{
    {
        QMutexLocker lock(&mMutex.mutex);
        // An unchanged value returns early, so listeners hear only of real changes, and they are
        // called after the lock is released.
        if (visible == mSafeBoundaryVisible)
            return;
        mSafeBoundaryVisible = visible;
    }
    mSafeBoundaryCallbacks.Process("", visible);
}

bool Viewport::IsSafeBoundaryVisible() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mSafeBoundaryVisible;
}

QColor Viewport::GetSafeBoundaryColor() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mSafeBoundaryColor;
}

Viewport::ChangedCallbacks::CallbackWeakPtr
Viewport::AddChangedCallback(QThread* thread, const std::function<void()>& callback, bool call_now)
{
    return mChangedCallbacks.AddAndExecute("", thread, callback, call_now);
}

Viewport::ChangedCallbacks::CallbackWeakPtr
Viewport::AddResizedCallback(QThread* thread, const std::function<void()>& callback, bool call_now)
{
    return mResizedCallbacks.AddAndExecute("", thread, callback, call_now);
}

Viewport::SafeBoundaryCallbacks::CallbackWeakPtr
Viewport::AddSafeBoundaryCallback(QThread* thread, const std::function<void(bool)>& callback, bool call_now)
{
    // Read before registering, to give the immediate call its argument; the getter's lock is
    // released again by then.
    const bool visible = IsSafeBoundaryVisible();
    return mSafeBoundaryCallbacks.AddAndExecute("", thread, callback, call_now, visible);
}

void Viewport::RemoveChangedCallback(const ChangedCallbacks::CallbackWeakPtr& callback)
{
    mChangedCallbacks.Remove(callback.lock());
}

void Viewport::RemoveResizedCallback(const ChangedCallbacks::CallbackWeakPtr& callback)
{
    mResizedCallbacks.Remove(callback.lock());
}
