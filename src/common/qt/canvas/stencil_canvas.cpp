/*
 * Connects the stencils of a canvas to the widget: it draws those that are not opened, finds the
 * one under a press and runs the overlay in which one stencil is edited. A press goes through
 * GetStencilAt to the manager's OpenStencil, and the overlay it needs is set up in
 * OpenStencilOverlay; the overlay's signals then carry transforms and closing back to the manager.
 * Paint leaves out the opened stencil and keeps the others in a view-sized cache, which
 * mCacheDirty marks as stale. mQuiet separates closings made here from those the manager must hear
 * about.
 */
#include "qt/canvas/stencil_canvas.h"

#include "model/stencils/stencil_content.h"
#include "painter/painter.h"
#include "painter/stencils_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/stencil_behaviour.h"
#include "qt/canvas/stencil_overlay.h"
#include "qt/canvas/transform_behaviour.h"
#include "view/viewport.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTimer>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

StencilCanvas::StencilCanvas(GLWidget* canvas)
    : QObject(canvas), mpCanvas(canvas), mManager(std::make_shared<StencilsManager>())
{
    mManager->SetOverlayHost(this);
    if (Painter* painter = canvas->GetPainter()) {
        mManager->SetPainter(painter);
        painter->SetStencilsManager(mManager);
        // Any change of the view moves the stencils on screen.
        if (Viewport* viewport = painter->GetViewport()) {
            // The destructor does not remove this callback, so it holds a guarded pointer and does
            // nothing once the object is gone. It only marks the cache; the next Paint rebuilds
            // it.
            QPointer<StencilCanvas> self(this);
            viewport->AddChangedCallback(
                thread(),
                [self]() {
                    if (self)
                        self->mCacheDirty = true;
                },
                false);
        }
    }
    ConnectOverlayFollowUps();
}

void StencilCanvas::ConnectOverlayFollowUps()
{
    // A selection started over the opened stencil leaves it; the end of that press closes its overlay.
    if (SelectionOverlay* selection = mpCanvas->GetSelectionOverlay())
        connect(selection, &SelectionOverlay::SelectionStarted, this, [this]() {
            if (mpOverlay && mpOverlay->isVisible())
                mpOverlay->Deselect();
        });
    // A layer transform moves the pixels whose alpha a locked layer blocks paint with.
    connect(mpCanvas, &GLWidget::TransformOverlayReset, this, [this]() {
        // Looked up when the signal arrives, since the overlay in use changes over time. A stencil
        // overlay is passed over because moving a stencil does not change layer pixels.
        TransformOverlayInterface* overlay = mpCanvas->GetTransformOverlay();
        if (!overlay || qobject_cast<StencilOverlay*>(overlay))
            return;
        std::weak_ptr<StencilsManager> weak = mManager;
        connect(overlay, &TransformOverlayInterface::Closed, this, [weak]() {
            if (auto m = weak.lock())
                m->UpdateLayerAlphaMask();
        });
    });
}

// Recolours the opened stencil through its behaviour, with the inactive colour if it is already
// deselected. The others need no work here: Paint notices that their cached colour or opacity
// differs.
void StencilCanvas::UpdateStencilsColor()
{
    if (mpOverlay && mpOverlay->isVisible())
        if (StencilBehaviour* b = mpOverlay->GetStencilBehaviour())
            b->SetColorAndOpacity(mpOverlay->IsDeselected() ? StencilsManager::GetInactiveColor()
                                                            : StencilsManager::GetStencilsColor(),
                                  StencilsManager::GetStencilsOpacity());
    RepaintStencils();
}

// The painter shares ownership of the manager, which can therefore outlive this object; clearing
// both links keeps it from calling into a destroyed host or painter.
StencilCanvas::~StencilCanvas()
{
    mManager->SetOverlayHost(nullptr);
    mManager->SetPainter(nullptr);
}

StencilOverlay* StencilCanvas::GetOverlay() const
{
    return mpOverlay.data();
}

// Shows the content in the overlay at the given placement. An overlay that is visible and not
// deselected is reused with its connections; otherwise a new one is built and wired up. Without
// content, viewport or a usable picture nothing changes.
void StencilCanvas::OpenStencilOverlay(const std::shared_ptr<StencilContent>& content,
                                       const AffineTransform& placement)
{
    Viewport* viewport = mpCanvas->GetViewport();
    if (!content || !viewport)
        return;
    auto behaviour = std::make_shared<StencilBehaviour>(content, StencilsManager::GetStencilsColor(),
                                                        StencilsManager::GetStencilsOpacity());
    if (!behaviour->HasContent())
        return;
    // A stencil overlay still active is reused for the next stencil.
    if (!mpOverlay || mpOverlay->IsDeselected() || !mpOverlay->isVisible()) {
        // A visible overlay that gets here is a deselected one. It is closed quietly, because
        // reporting it to the manager now would look like the end of the stencil being opened.
        if (mpOverlay && mpOverlay->isVisible()) {
            mQuiet = true;
            mpOverlay->Close();
            mQuiet = false;
        }
        // The hooks live in the overlay and hold the manager weakly, so they neither keep it alive
        // nor call it after it is gone.
        std::weak_ptr<StencilsManager> weak = mManager;
        StencilOverlay::Hooks hooks;
        GLWidget* canvas = mpCanvas;
        hooks.moveCanvasHeld = [canvas]() { return canvas->IsMoveCanvasHeld(); };
        hooks.removeShortcut = [canvas]() { return canvas->GetRemoveStencilShortcut(); };
        hooks.canvasTouch = [canvas](bool on) { canvas->SetStencilTouchEnabled(on); };
        hooks.handTouchBack = [canvas]() { canvas->HandTouchBack(); };
        hooks.invert = [weak]() {
            if (auto m = weak.lock())
                m->InvertOpenedStencil();
        };
        hooks.flip = [weak](bool horizontal) {
            if (auto m = weak.lock())
                m->FlipOpenedStencil(horizontal);
        };
        hooks.remove = [weak]() {
            if (auto m = weak.lock())
                m->RemoveOpenedStencil();
        };
        auto* overlay = new StencilOverlay(mpCanvas, hooks);
        mpOverlay = overlay;
        // The handlers read the transform from the overlay that sent the signal and not from
        // mpOverlay, which may already point to a newer one.
        QPointer<StencilOverlay> guarded(overlay);
        connect(overlay, &TransformOverlayInterface::TransformationFinished, this, [this, guarded]() {
            if (guarded)
                mManager->OnTransformationFinished(guarded->GetTransform());
        });
        connect(overlay, &TransformOverlayInterface::TransformationChanged, this, [this, guarded]() {
            if (guarded)
                mManager->OnOverlayTransformChanged(guarded->GetTransform());
        });
        connect(overlay, &TransformOverlayInterface::Opened, this, [this]() { RepaintStencils(); });
        // The manager hears only of closings that were not made quietly, but the repaint happens
        // in both cases, because the stencil has to reappear among the painted ones.
        connect(overlay, &TransformOverlayInterface::Closed, this, [this, guarded]() {
            if (!mQuiet)
                mManager->OnOverlayClosed();
            RepaintStencils();
        });
        connect(overlay, &StencilOverlay::StencilOutsidePressed, this,
                &StencilCanvas::OnOverlayOutsidePressed);
        // Closed at the end of the press, once the canvas has handled its release.
        connect(overlay, &StencilOverlay::CanvasReleased, this, &StencilCanvas::CloseOverlayIfDeselected,
                Qt::QueuedConnection);
        connect(mManager.get(), &StencilsManager::Inverted, overlay, &StencilOverlay::SetCheckedMenuActions);
        connect(mManager.get(), &StencilsManager::FlippedHorizontally, overlay,
                &StencilOverlay::SetCheckedMenuActions);
        connect(mManager.get(), &StencilsManager::FlippedVertically, overlay,
                &StencilOverlay::SetCheckedMenuActions);
    }
    mpCanvas->InstallStencilOverlay(mpOverlay.data());
    // Taken once, so that the mapper and the inverse handed to the overlay belong to the same
    // state of the view.
    const AffineTransformMapper m = viewport->GetMapper();
    mpOverlay->Open(behaviour, viewport, m, m.Inverted(), placement);
    // The cache may still contain the stencil that the overlay now draws, and it would show twice.
    mCacheDirty = true;
}

// Closes without telling the manager. The flag covers only the call itself, so this relies on
// Closed being emitted before Close returns.
void StencilCanvas::CloseStencilOverlay()
{
    if (!mpOverlay)
        return;
    mQuiet = true;
    mpOverlay->Close();
    mQuiet = false;
}

void StencilCanvas::SetStencilOverlayTransform(const AffineTransform& placement)
{
    if (mpOverlay && mpOverlay->isVisible())
        mpOverlay->SetContentTransform(placement);
}

std::shared_ptr<const QImage> StencilCanvas::GetSelectionMask()
{
    SelectionOverlay* selection = mpCanvas->GetSelectionOverlay();
    if (!selection || !selection->HasSelection())
        return nullptr;
    QImage mask = selection->GetSelectionMask();
    if (mask.isNull())
        return nullptr;
    // Converted to one byte per pixel. A null result stands for no selection, as opposed to a
    // selection with an empty mask.
    return std::make_shared<const QImage>(mask.convertToFormat(QImage::Format_Grayscale8));
}

void StencilCanvas::RepaintStencils()
{
    mCacheDirty = true;
    mpCanvas->update();
}

// Returns the id of the topmost stencil with coverage under a view point, or -1. The list is
// searched from the front and Paint draws it from the back, so the first hit is the one seen on
// top. At view scale 2 the point (200, 100) is (100, 50) on the canvas, and for a stencil placed
// by a shift of (40, 10) it is picture pixel (60, 40).
int StencilCanvas::GetStencilAt(QPointF viewPoint, int skipId)
{
    Viewport* viewport = mpCanvas->GetViewport();
    if (!viewport || mManager->IsHidden())
        return -1;
    double cx = 0.0, cy = 0.0;
    viewport->GetMapper().inverse.Map(viewPoint.x(), viewPoint.y(), &cx, &cy);
    for (const StencilsManager::Stencil& s : mManager->GetStencils()) {
        if (s.id == skipId || !s.content || !s.content->GetMask())
            continue;
        const AffineTransformMapper m = mapper_of(s.transform);
        double ix = 0.0, iy = 0.0;
        m.inverse.Map(cx, cy, &ix, &iy);
        // A placement that cannot be inverted may yield infinity or NaN, which must not reach the
        // conversion to int below.
        if (!std::isfinite(ix) || !std::isfinite(iy))
            continue;
        const QPoint p(qRound(ix), qRound(iy));
        const QImage& mask = *s.content->GetMask();
        // The bounds test has to come first, since the scan line is then read directly. Uncovered
        // pixels let the search go on to the stencils beneath.
        if (mask.rect().contains(p) && mask.constScanLine(p.y())[p.x()] != 255)
            return s.id;
    }
    return -1;
}

// Returns whether the press was used up. A plain left press is left to the canvas; other buttons,
// or the left one with the move key held, may open a stencil. The press is forwarded so that the
// same gesture can go on in the new overlay.
bool StencilCanvas::HandleMousePress(QMouseEvent* event, bool moveCanvasHeld)
{
    if (!event || (mpOverlay && mpOverlay->isVisible()) || mpCanvas->IsTransformOverlayVisible())
        return false;
    if (!moveCanvasHeld && event->button() == Qt::LeftButton)
        return false;
    const int id = GetStencilAt(QPointF(event->localPos().toPoint()));
    if (id < 0 || !mManager->OpenStencil(id) || !mpOverlay)
        return false;
    mpOverlay->ForwardCanvasPress(event);
    StencilBehaviour* b = mpOverlay->GetStencilBehaviour();
    // A locked stencil is opened too, but the press is reported as not used up.
    return !(b && b->mLocked);
}

// Looks only at the first touch point. Unlike a mouse press, the touch counts as used up even on a
// locked stencil, and the id is remembered for OpenPickedStencil.
bool StencilCanvas::HandleTouchBegin(QTouchEvent* event)
{
    if (!event || event->touchPoints().isEmpty() || (mpOverlay && mpOverlay->isVisible()) ||
        mpCanvas->IsTransformOverlayVisible())
        return false;
    const int id = GetStencilAt(event->touchPoints().first().pos());
    if (id < 0 || !mManager->OpenStencil(id) || !mpOverlay)
        return false;
    mPickedId = id;
    mpOverlay->ForwardCanvasTouch(event);
    return true;
}

// Only remembers the hit, for OpenPickedStencil to open later. A miss leaves the earlier pick in
// place, so the return value has to be checked.
bool StencilCanvas::PickStencilAt(QPointF viewPoint)
{
    if ((mpOverlay && mpOverlay->isVisible()) || mpCanvas->IsTransformOverlayVisible())
        return false;
    const int id = GetStencilAt(viewPoint);
    if (id >= 0)
        mPickedId = id;
    return id >= 0;
}

// The conditions are tested again because an overlay may have appeared, or the stencils been
// hidden, since the pick.
void StencilCanvas::OpenPickedStencil()
{
    if ((mpOverlay && mpOverlay->isVisible()) || mpCanvas->IsTransformOverlayVisible() || mPickedId < 0 ||
        mManager->IsHidden())
        return;
    mManager->OpenStencil(mPickedId);
}

void StencilCanvas::UpdateShortcuts()
{
    if (mpOverlay)
        mpOverlay->UpdateShortcuts();
}

// Follows the rules of the mouse press, but tests the set of held buttons and does not forward the
// event to the overlay.
bool StencilCanvas::HandleTabletPress(QTabletEvent* event, bool moveCanvasHeld)
{
    if (!event || (mpOverlay && mpOverlay->isVisible()) || mpCanvas->IsTransformOverlayVisible())
        return false;
    if (!moveCanvasHeld && (event->buttons() & Qt::LeftButton))
        return false;
    const int id = GetStencilAt(QPointF(event->posF().toPoint()));
    if (id < 0 || !mManager->OpenStencil(id) || !mpOverlay)
        return false;
    StencilBehaviour* b = mpOverlay->GetStencilBehaviour();
    return !(b && b->mLocked);
}

// The opened stencil is skipped in the search, so one lying beneath it can be reached. If another
// is hit, it is opened and the running press goes on as its move. Otherwise the overlay is only
// deselected here, and CloseOverlayIfDeselected ends it after the release.
void StencilCanvas::OnOverlayOutsidePressed(QPoint viewPoint)
{
    const int opened = mManager->GetOpenedId();
    const int target = GetStencilAt(QPointF(viewPoint), opened);
    if (target >= 0 && mManager->OpenStencil(target)) {
        if (mpOverlay)
            mpOverlay->ContinuePressAsMove();
        return;
    }
    if (mpOverlay)
        mpOverlay->Deselect();
}

// Runs through a queued connection, so the overlay may have been closed or selected again in the
// meantime. This closing is not quiet: the manager is told.
void StencilCanvas::CloseOverlayIfDeselected()
{
    if (mpOverlay && mpOverlay->isVisible() && mpOverlay->IsDeselected())
        mpOverlay->Close();
}

// Works with two caches: mShown holds a coloured picture for each stencil content, and mCache the
// finished view. Panning redraws only the second one from the first; a repaint with nothing
// changed just copies mCache.
void StencilCanvas::Paint(QPainter* painter)
{
    Viewport* viewport = mpCanvas->GetViewport();
    if (!painter || !viewport || mManager->IsHidden())
        return;
    const int opened = mManager->GetOpenedId();
    const std::vector<StencilsManager::Stencil> stencils = mManager->GetStencils();
    const bool others = std::any_of(stencils.begin(), stencils.end(),
                                    [opened](const StencilsManager::Stencil& s) { return s.id != opened; });
    if (!others) {
        // Frees the view-sized image. A null image also fails the size test below, so the cache is
        // rebuilt once there are stencils to show again.
        mCache = QImage();
        mShown.clear();
        return;
    }
    const QSize size = mpCanvas->size();
    if (mCacheDirty || mCache.size() != size) {
        mCache = QImage(size, QImage::Format_ARGB32);
        mCache.fill(Qt::transparent);
        QPainter p(&mCache);
        p.setRenderHints(QPainter::RenderHints(0xff), false);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const AffineTransformMapper view = viewport->GetMapper();
        const QColor colour = StencilsManager::GetInactiveColor();
        const float opacity = StencilsManager::GetStencilsOpacity();
        std::unordered_map<const StencilContent*, Shown> shown;
        // The first of the collection (inserted or deselected last) ends on top.
        for (auto it = stencils.rbegin(); it != stencils.rend(); ++it) {
            if (it->id == opened || !it->content)
                continue;
            const std::shared_ptr<const QImage> mask = it->content->GetMask();
            Shown entry;
            auto old = mShown.find(it->content.get());
            // The masks are compared by pointer, so a content that hands out a new image is
            // coloured again. The entry shares ownership of its mask, which keeps the old address
            // from being reused by a different one.
            if (old != mShown.end() && old->second.mask == mask && old->second.color == colour &&
                old->second.opacity == opacity)
                entry = old->second;
            else if (mask)
                entry = {mask, colour, opacity, StencilBehaviour::MakeDisplayImage(*mask, colour, opacity)};
            // Without a mask the entry's picture is null, and PaintImage then draws nothing.
            StencilBehaviour::PaintImage(p, entry.image, mapper_of(it->transform), view);
            shown[it->content.get()] = entry;
        }
        // Only the pictures of stencils still shown are kept.
        mShown.swap(shown);
        mCacheDirty = false;
    }
    painter->save();
    painter->setRenderHints(QPainter::RenderHints(0xff), false);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The cache is already in view pixels, so it is copied one to one from the widget's origin.
    painter->drawImage(QRect(QPoint(0, 0), mCache.size()), mCache, mCache.rect());
    painter->restore();
}
