#pragma once

#include "core/affine_transform.h"
#include "core/affine_transform_mapper.h"
#include "core/bounding_box.h"
#include "core/callbacks.h"
#include "core/color_a.h"
#include "core/coord2d.h"
#include "core/dbg.h"
#include "core/named_mutex.h"
#include "view/view_operation_queue.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Canvas;
class Image;
class QPainter;
class QThread;
class Renderer;

// The view of the canvas: the view transform (zoom, rotation, mirror, pan), the transform of a running
// two-finger gesture, the canvas-to-view mapping derived from both, the view size, the view image into
// which the canvas is rendered, the zoom steps, the guidelines grid and the listeners of view changes.
//
// Nobody changes the view directly: every view operation queues its work and asks for an update, which
// runs in the thread the viewport belongs to (the viewport thread once the canvas widget has moved it
// there), applies the queued work in order and renders.
//
// Lock order: the canvas widget's overlay lock, then "ViewportMutex", then the canvas lock. The canvas
// lock is only ever tried, never waited for, while "ViewportMutex" is held. Change callbacks run and
// Updated is emitted after the viewport's locks are released.
class Viewport : public QObject {
    Q_OBJECT

public:
    class Grid;

    // What a two-finger gesture hands over: its start and current point pairs (view pixels), whether it
    // has ended (finished or cancelled) and whether a new segment starts with this update.
    struct GestureState {
        QPointF start[2];
        QPointF current[2];
        bool finished = false;
        bool start_pending = false;
    };

    using ChangedCallbacks = Callbacks_Impl<CALLBACKS_THREADED>;
    using SafeBoundaryCallbacks = Callbacks_Impl<CALLBACKS_THREADED, bool>;

    // The canvas must outlive the viewport. The renderer is not kept.
    Viewport(Canvas* canvas, Renderer* renderer);
    ~Viewport() override;

    void MoveToThread(QThread* thread);

    // View operations: each is queued and carried out by the next update.
    void FitToWindow();
    void FitToCenter();
    // Brings the box (canvas pixels, x1 and y1 past its last column and row) into view with the margin
    // of FitToWindow: centred on it, zoomed out as far as it needs and never in, the turn kept.
    void ShowCanvasBox(double x0, double y0, double x1, double y1);
    void MovingStart();
    void MovingEnd();
    void Move(int x, int y, int previous_x, int previous_y);
    void Move(int dx, int dy);
    void Flip();
    void SetRotation(float angle);
    void AddRotation(int steps);
    void AddRotation(float delta, Coord2d<float> position);
    void ResetRotation();
    void RotateClockwise();
    void RotateCounterclockwise();
    void SetScale(float scale);
    void SetScale(float scale, Coord2d<float> position);
    void AddScale(int steps);
    void AddScale(int steps, Coord2d<float> position);
    void AddScale(float factor, Coord2d<float> position);
    void ZoomIn();
    void ZoomOut();
    void Zoom100();
    void GestureTransform(const GestureState& gesture);

    // Queues f for the next update. Allow immediate: run at once in the calling thread while the queue
    // is being processed. Without it, f always waits for an update.
    void AddDelayedEvent(const std::function<void()>& f, bool allow_immediate);
    // Schedules one update in the viewport's thread unless one is already pending.
    void RequestUpdate();

    // The canvas widget's size changed (dx, dy: old widget position minus new). Runs at once.
    void Resize(int width, int height, int dx, int dy);
    void Reallocate();
    void InvalidateAll();

    // Renders at once in the calling thread, waiting at most max_wait_ms for the canvas lock (negative:
    // no limit). False when it gave up; the dirty state then stays for a later update.
    bool UpdateNow(int max_wait_ms);

    // Copies of the state, taken under the lock.
    AffineTransformMapper GetMapper() const;
    AffineTransform GetTransform() const;
    // The transform followed by the running gesture's transform: what the view shows.
    AffineTransform GetShownTransform() const;
    float GetScale() const;
    float GetAngle() const;
    int GetViewWidth() const;
    int GetViewHeight() const;
    QSize GetRenderImageSize() const;
    // The canvas image's width and height, read under the canvas lock.
    QSize GetCanvasSize() const;
    QColor GetBackgroundColor() const;
    ColorA<unsigned char> GetBackgroundColorA() const { return mBackgroundColor; }
    bool IsMoving() const { return mMoving.load(); }
    bool IsGestureActive() const;
    bool IsZoomAtCenter() const;
    const std::vector<float>& GetZoomLevels() const { return mZoomLevels; }
    // The grid; read it with the viewport's lock held.
    Grid* GetGrid() const { return mpGrid.get(); }
    NamedMutex& GetMutex() const { return mMutex; }
    Canvas* GetCanvas() const { return mpCanvas; }

    void SetLockOnGuides(bool on) { mLockOnGuides.store(on); }
    bool IsLockOnGuides() const { return mLockOnGuides.load(); }

    // Whether a resize may fit the canvas again (the main window is not rearranging its panels nor
    // restoring a saved layout). Installed by the GUI; without it refits are allowed.
    void SetRefitPermission(const std::function<bool()>& permission);

    // Safe boundary.
    void SetSafeBoundaryVisible(bool visible);
    bool IsSafeBoundaryVisible() const;
    QColor GetSafeBoundaryColor() const;

    // Listeners, called in the given thread after each change of the view transform or size, each
    // resize, or each change of the safe-boundary visibility. Call now: once right after registering.
    // Subscribers that may die before the viewport remove their registration and guard their own
    // posted calls (capture a weak token of their own).
    ChangedCallbacks::CallbackWeakPtr
    AddChangedCallback(QThread* thread, const std::function<void()>& callback, bool call_now);
    ChangedCallbacks::CallbackWeakPtr
    AddResizedCallback(QThread* thread, const std::function<void()>& callback, bool call_now);
    SafeBoundaryCallbacks::CallbackWeakPtr
    AddSafeBoundaryCallback(QThread* thread, const std::function<void(bool)>& callback, bool call_now);
    void RemoveChangedCallback(const ChangedCallbacks::CallbackWeakPtr& callback);
    void RemoveResizedCallback(const ChangedCallbacks::CallbackWeakPtr& callback);
    ChangedCallbacks& GetChangedCallbacks() { return mChangedCallbacks; }
    ChangedCallbacks& GetResizedCallbacks() { return mResizedCallbacks; }
    SafeBoundaryCallbacks& GetSafeBoundaryCallbacks() { return mSafeBoundaryCallbacks; }

    // Drawing into the canvas widget (GUI thread; takes only "ViewportMutex").
    void CopyToWidget(QPainter* painter, const QRectF& area, bool allow_checkerboard);
    void ClearCursorArea(QPainter* painter, const BoundingBox<int>& box, bool allow_checkerboard);
    // The caller holds "ViewportMutex".
    void PaintViewRegion(QPainter* painter, const QRectF& image_area, const QRectF& fill_area,
                         bool allow_checkerboard);
    // Paints the margin tint and the safe-box outline into an image of the view's geometry; the caller
    // holds "ViewportMutex".
    void DrawSafeBoundary(Image* target);
    void DrawDebugRect(const BoundingBox<int>& box);
    void DumpRenderImage(bool force);
    void DumpViewImage(bool force);

    // The view image (premultiplied RGBA, rows of its own width); read under the lock.
    const Image* GetRenderImage() const { return mpRenderImage.get(); }
    // The canvas in view coordinates (forward mapping of the canvas's full size).
    QRectF GetCanvasViewRect() const;

    // Arithmetic of the zoom table, shared with the navigator: the entry steps away from the scale, or
    // the scale itself when the table has no such entry (found false).
    static float ZoomStep(const std::vector<float>& levels, float scale, int steps, bool* found);

signals:
    void Updated(QRectF rect);

public slots:
    void PreferencesChanged();
    void Update();

private:
    void Allocate();
    void UpdateMapper();
    void InvalidateAllLocked();
    // Queues a view operation and requests an update.
    void Post(const std::function<void()>& f);
    // The last of the closing steps of every view operation: the changed callbacks run once the update
    // has released its locks.
    void CloseChange(bool invalidate);
    void FireDeferredCallbacks();

    // Bodies of the operations; called with mMutex held.
    void ScaleAbout(float s, Coord2d<float> fixed_view_point);
    void SetRotationBody(float angle, Coord2d<float> view_point);
    void FitToWindowBody();
    Coord2d<float> CanvasPointUnder(Coord2d<float> view_point) const;
    Coord2d<float> ViewCentre() const;
    float CurrentScale() const { return float(mMapper.scale_x); }
    float CurrentAngle() const { return float(mMapper.angle); }

    void MergeChangedBox(const BoundingBox<int>& box);
    // Renders with both locks held; collects what to emit.
    void RenderLocked(std::vector<QRectF>* updated);
    bool LockBoth(int max_wait_ms);
    int UsableWidth() const;
    int UsableHeight() const;
    QRectF SafeBoxViewRect() const;

    std::unique_ptr<Image> mpRenderImage;
    Canvas* mpCanvas = nullptr;
    std::unique_ptr<Grid> mpGrid;
    int mViewWidth = 0;
    int mViewHeight = 0;
    BoundingBox<int> mChangedBox;
    bool mFullRedraw = false;
    bool mWholeViewChanged = false;
    // The transparency pattern; an image, since the viewport is built outside the GUI thread.
    QImage mCheckerboard;
    bool mGestureActive = false;
    std::atomic<bool> mMoving{false};
    std::atomic<bool> mLockOnGuides{false};
    AffineTransform mTransform;
    AffineTransform mGestureTransform;
    AffineTransformMapper mMapper;
    int mZoomAtCenter = 1;
    std::vector<float> mZoomLevels;
    ChangedCallbacks mChangedCallbacks;
    ChangedCallbacks mResizedCallbacks;
    SafeBoundaryCallbacks mSafeBoundaryCallbacks;
    bool mSafeBoundaryVisible = false;
    QColor mSafeBoundaryColor;
    ColorA<unsigned char> mBackgroundColor;
    ColorA<unsigned char> mCanvasFillColor;
    mutable NamedMutex mMutex;
    ViewOperationQueue mViewOperationQueue;
    std::atomic<int> mUpdatePending{0};

    // Notifications gathered under the lock and delivered after it.
    bool mPendingChanged = false;
    bool mPendingResized = false;
    std::function<bool()> mRefitPermission;
    bool mAllocationFailed = false;
    // Expires with the viewport; posted canvas-change calls check it.
    std::shared_ptr<int> mAlive;
    // The viewport's own timings, printed when it goes; the process-wide table is the painter's to print.
    Statistics mStatistics;
};

// The guidelines grid of the view: equal columns and rows over the canvas, continued over the whole view,
// shown as ticks along the view's edges while the lock on guides is on, and the snapping to them.
// No lock of its own: used under the viewport's lock.
class Viewport::Grid {
public:
    Grid(Viewport* viewport, float min_spacing);

    void SetupPens();
    void Update();
    void Draw(QPainter* painter);

    float SnapToGridX(float x) const;
    float SnapToGridY(float y) const;
    float SnapCanvasToGridX(float x) const;
    float SnapCanvasToGridY(float y) const;
    // Among the coordinates, the one nearest to a guideline within the snapping distance: true with the
    // offset to add in *offset; *index and *value (guideline) written only when found.
    bool SnapCoordsToGridX(const std::vector<float>& coords, int* index, float* value, float* offset) const;
    bool SnapCoordsToGridY(const std::vector<float>& coords, int* index, float* value, float* offset) const;
    bool SnapCanvasCoordsToGridX(const std::vector<float>& coords, int* index, float* value,
                                 float* offset) const;
    bool SnapCanvasCoordsToGridY(const std::vector<float>& coords, int* index, float* value,
                                 float* offset) const;

    Viewport* mpViewport;
    float mMinSpacing;
    float mFirstX = 0.0f, mFirstY = 0.0f;
    float mLastX = 0.0f, mLastY = 0.0f;
    float mStepX = 10.0f, mStepY = 10.0f;
    int mHorizontalCount = 3;
    int mVerticalCount = 3;
    QPen mPen;
    QPen mPenOutside;

private:
    bool SnapList(const std::vector<float>& coords, bool canvas, bool x_axis, int* index, float* value,
                  float* offset) const;
    void CanvasCorners(float* ox, float* oy, float* ex, float* ey) const;
};
