#pragma once

#include "model/stencils/stencil_overlay_host.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <unordered_map>

class GLWidget;
class QMouseEvent;
class QTabletEvent;
class QTouchEvent;
class QPainter;
class StencilContent;
class StencilOverlay;
class StencilsManager;

// The canvas side of the stencils: the widget's stencils manager, the overlay of the opened stencil,
// picking stencils under presses and drawing the other stencils over the canvas view. GUI thread.
class StencilCanvas : public QObject, public StencilOverlayHost {
    Q_OBJECT
public:
    explicit StencilCanvas(GLWidget* canvas);
    ~StencilCanvas() override;

    const std::shared_ptr<StencilsManager>& GetManager() const { return mManager; }
    StencilOverlay* GetOverlay() const;

    // StencilOverlayHost.
    void OpenStencilOverlay(const std::shared_ptr<StencilContent>& content,
                            const AffineTransform& placement) override;
    void CloseStencilOverlay() override;
    void SetStencilOverlayTransform(const AffineTransform& placement) override;
    std::shared_ptr<const QImage> GetSelectionMask() override;
    void RepaintStencils() override;

    // A canvas press no overlay took: true when it picked a stencil and must not paint. A plain left
    // press paints; "move_canvas" held or another button picks.
    bool HandleMousePress(QMouseEvent* event, bool moveCanvasHeld);
    // The same for a pen: the tip paints, the side button or "move_canvas" picks; the pen press itself
    // is not handed to the overlay.
    bool HandleTabletPress(QTabletEvent* event, bool moveCanvasHeld);
    // The start of a one-finger touch no overlay took: a touch on a stencil picks it whatever the keys,
    // and the overlay goes on with the same touch.
    bool HandleTouchBegin(QTouchEvent* event);
    // Remembers the stencil under the view point for OpenPickedStencil; true on a hit.
    bool PickStencilAt(QPointF viewPoint);
    // Opens the remembered stencil when no overlay is open (a gesture that began on it).
    void OpenPickedStencil();
    // The shortcut of "remove_opened_stencil" changed: the open menu shows the new one.
    void UpdateShortcuts();
    // The id of the topmost stencil whose pixels lie under the view point, or -1.
    int GetStencilAt(QPointF viewPoint, int skipId = -1);
    // Closes the overlay when a press outside left it deselected.
    void CloseOverlayIfDeselected();
    // Draws the stencils that are not opened (from a view-sized cache).
    void Paint(QPainter* painter);
    void MarkViewDirty() { mCacheDirty = true; }
    // The stencil colour or opacity of the preferences changed.
    void UpdateStencilsColor();

private:
    void ConnectOverlayFollowUps();
    void OnOverlayOutsidePressed(QPoint viewPoint);

    GLWidget* mpCanvas;
    std::shared_ptr<StencilsManager> mManager;
    QPointer<StencilOverlay> mpOverlay;
    // The manager closes or replaces the overlay itself: no report back then.
    bool mQuiet = false;
    QImage mCache;
    bool mCacheDirty = true;
    int mPickedId = -1;
    // The pictures the deselected stencils show, made once per mask and look (views change far more
    // often than stencils do).
    struct Shown {
        std::shared_ptr<const QImage> mask;
        QColor color;
        float opacity = 0.0f;
        QImage image;
    };
    std::unordered_map<const StencilContent*, Shown> mShown;
};
