// Where the canvas's chosen cursor goes: the canvas itself, its overlays, or a child under the pointer.
#include "qt/canvas/glwidget.h"

#include "qt/canvas/gui_new_brush_icon.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/stencil_overlay.h"
#include "qt/canvas/transform_behaviour.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "qt/widgets/cursors.h"

#include <QTransform>

// The id is recorded before either early return, so GetCursorId reports the chosen cursor even
// when a child keeps its own. Once an overlay exists, a child under the pointer ends the work here
// only during a capture.
void GLWidget::ApplyCursor(int id, const QTransform& overlayTransform)
{
    mCursorId = id;
    Cursors& cursors = CursorManager::Instance();
    QWidget* child = childAt(QPoint(int(mMouseGui.pos.x), int(mMouseGui.pos.y)));
    const bool overlays = mpSelectionOverlay || mpTransformOverlay;
    const bool capturing = mpNewBrushIcon && mpNewBrushIcon->IsActive();
    if (child && (!overlays || capturing)) {
        // A sign or the tool bar keeps its own cursor; only the wait state reaches it.
        if (id == CursorId::WAIT)
            child->setCursor(cursors.Get(CursorId::WAIT));
        else if (child->cursor().shape() == Qt::WaitCursor)
            child->unsetCursor();
        return;
    }
    if (!child && capturing)
        return;
    // The canvas gets an identity transform; only the overlays' cursors are turned or scaled by
    // the overlay's transform.
    cursors.ApplyUnderMouse(id, this, QTransform());
    if (mpSelectionOverlay)
        cursors.ApplyUnderMouse(id, mpSelectionOverlay.data(), overlayTransform);
    if (mpTransformOverlay)
        cursors.ApplyUnderMouse(id, mpTransformOverlay.data(), overlayTransform);
}

// True only during a handle drag; a locked behaviour that is merely open gives false, as does an
// overlay without a behaviour.
bool GLWidget::DraggingLockedStencil() const
{
    if (!mpTransformOverlay || !mpTransformOverlay->IsHandleDragged())
        return false;
    const auto& behaviour = mpTransformOverlay->GetBehaviour();
    return behaviour && behaviour->mLocked;
}

bool GLWidget::StencilAsideForSelection() const
{
    // The cast yields null for no overlay as well as for one of another kind, so both leave here
    // with false.
    auto* stencil = qobject_cast<StencilOverlay*>(mpTransformOverlay.data());
    if (!stencil || stencil->IsHandleDragged() || !mpSelectionOverlay ||
        !mpSelectionOverlay->IsInputEnabled())
        return false;
    return stencil->HitTestAt(QPointF(mMouseGui.pos.x, mMouseGui.pos.y)) == TransformHandleKind::None;
}
