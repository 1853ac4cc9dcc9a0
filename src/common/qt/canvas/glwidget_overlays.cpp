// What opens a transform overlay on the canvas: the transform tool, picture import and stencil drops.

#include "qt/canvas/glwidget.h"

#include "core/exec_in_thread.h"
#include "core/parameter_types.h"
#include "core/platform_paths.h"
#include "core/user_messages.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "painter/painter.h"
#include "painter/stencils_manager.h"
#include "qt/canvas/canvas_signs.h"
#include "qt/canvas/import_behaviour.h"
#include "qt/canvas/layer_behaviour.h"
#include "qt/canvas/picture_import.h"
#include "qt/canvas/selection_layer_fluid_helper.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/selection_shapes.h"
#include "qt/canvas/stencil_canvas.h"
#include "qt/canvas/stencil_overlay.h"
#include "qt/canvas/tool_transform.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/canvas/vector_path_editor.h"
#include "view/viewport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

namespace {

// The kinds of layer the transform tool's frame moves: their pixels, or a vector layer's paths.
bool frame_moves(const Layer* layer)
{
    return layer && (layer->GetType() == LayerType::BITMAP || layer->GetType() == LayerType::FLUID ||
                     layer->GetType() == LayerType::EDITABLE);
}

} // namespace

void GLWidget::StartMovingLayer()
{
    Painter* painter = mpPainter;
    if (!painter || !mCoreInitialized)
        return;
    std::weak_ptr<int> alive = mAlive;
    const std::shared_ptr<std::atomic<bool>> chosen = mTransformToolChosen;
    // With a selection only its part moves: the mask and box are taken now, as the user sees them.
    QImage mask;
    QRect box;
    if (mpSelectionOverlay && mpSelectionOverlay->HasSelection()) {
        mask = mpSelectionOverlay->GetSelectionMask();
        box = mpSelectionOverlay->GetSelectionRect();
    }
    QPointer<SelectionOverlay> selection = mpSelectionOverlay.data();
    const std::function<void()> work = [this, alive, painter, chosen, mask, box, selection]() {
        // The user left the transform tool before its turn came: the layer stays as it is, shown and
        // open to the tools.
        if (!chosen->load())
            return;
        LayerManager* layers = painter->GetLayerManager();
        Layer* layer = layers ? layers->GetCurrentLayer() : nullptr;
        const bool movable = frame_moves(layer);
        // A stroke the tool switch came in the middle of ends before the layer is read: the frame
        // moves all of it, and the stroke keeps its own undo step before the move's. On a layer the
        // frame moves, the transform tool's activation, queued before this, may have ended the stroke
        // already, with its step still to be recorded.
        ToolManager* tools = painter->GetToolManager();
        const bool drawing = tools && tools->mActiveBrush && tools->mActiveBrush->IsDrawing();
        if (drawing)
            tools->FinishDrawing();
        if (drawing || movable)
            painter->FinishPendingStrokeAction();
        // The active fluid layer holds the engine's paint before it is moved.
        painter->DryFluidToActiveLayer(false);
        // No overlay opens: the tool chosen before the transform tool comes back.
        const auto refuse = [this, alive]() {
            exec_in_thread(
                thread(),
                [this, alive]() {
                    if (!alive.expired())
                        emit LayerTransformRefused();
                },
                true, "");
        };
        // A corona layer is painted from its fields: it has nothing to move, and the transform tool
        // would be left with no frame. The status line says why, as a brush's refused press does.
        if (!movable) {
            if (layer && layer->GetType() == LayerType::CORONA)
                emit painter->PressRefused(
                    tr("A corona layer is drawn from its fields and cannot be transformed."));
            refuse();
            return;
        }
        // Lock Transparency keeps the layer's transparent parts as the brushes keep them: a frame would move
        // paint there.
        if (layer->IsLocked() || !layer->IsVisible() || holds_transparency(layer)) {
            show_info(refused_transform_text(layer));
            refuse();
            return;
        }
        if (layer->GetType() == LayerType::EDITABLE) {
            // A vector layer's paths are transformed by the path editor, not as pixels.
            exec_in_thread(
                thread(),
                [this, alive]() {
                    if (!alive.expired() && mpPathEditor)
                        mpPathEditor->TakeTransformTool();
                },
                true, "");
            return;
        }
        std::shared_ptr<LayerBehaviour> behaviour;
        if (!mask.isNull()) {
            behaviour = SelectionLayerFluidHelper::StartMovingSelection(
                painter, static_cast<LayerBitmap*>(layer), mask, box, selection);
            if (!behaviour)
                return;
        } else {
            behaviour = std::make_shared<LayerBehaviour>(layer->GetId(), painter);
        }
        layers->RedrawCurrentLayer();
        if (!behaviour->HasContent()) {
            behaviour->Cancel();
            refuse();
            return;
        }
        exec_in_thread(
            thread(),
            [this, alive, behaviour]() {
                if (alive.expired())
                    return;
                // Another tool was chosen while the layer was read: an overlay opened now would hold
                // the layer hidden and the tools off under that tool. The layer is given back.
                if (mOverlayToolId != ToolId::TRANSFORM) {
                    behaviour->Cancel();
                    return;
                }
                OpenOverlay(behaviour, AffineTransform(), 0);
            },
            true, "");
    };
    painter->ExecuteInPainterThread(
        [painter, chosen, work]() {
            if (!chosen->load())
                return;
            // A layer the frame can move is read in the events buffer, after the pointer input already
            // queued: a stroke the switch comes in the middle of is drawn as far as the user took it
            // before it ends. Run ahead of that input, the stroke would end where the painter had got
            // to, on a busy machine before its first dab, and be lost. A refusal (a corona, locked or
            // hidden layer) is told at once; a layer whose transparency is locked takes strokes, and its
            // refusal waits behind them.
            LayerManager* layers = painter->GetLayerManager();
            const Layer* layer = layers ? layers->GetCurrentLayer() : nullptr;
            if (frame_moves(layer) && layer->IsVisible() && !layer->IsLocked())
                painter->PushToEventsBuffer(EventsBuffer::Type::TOOL_SWITCH, work);
            else
                work();
        },
        "");
}

void GLWidget::ChooseStrokeFrame(int mode)
{
    ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr;
    if (!mpPathEditor || !tools)
        return;
    // No vector layer: the mode waits for one, as the other modes do.
    if (mpPathEditor->GetLayerId() < 0) {
        mpPathEditor->SetMode(mode);
        return;
    }
    // A locked or hidden layer is not transformed, whichever road asks: no frame shows on it.
    if (!mpPathEditor->IsLayerOpen()) {
        LayerManager* layers = mpPainter->GetLayerManager();
        emit mpPainter->PressRefused(
            refused_transform_text(layers ? layers->GetLayerById(mpPathEditor->GetLayerId()) : nullptr));
        return;
    }
    // The frame shows at once, as the transform tool's: the tool, chosen next, keeps it, so that the lock,
    // the eye and Esc end it as they end the T key's.
    mpPathEditor->TakeTransformTool(mode);
    if (tools->mSelectedToolId != ToolId::TRANSFORM)
        tools->SelectBrush(ToolId::TRANSFORM);
}

bool GLWidget::EndStrokeFrame()
{
    ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr;
    if (!mpPathEditor || !tools || mpPathEditor->GetLayerId() < 0 || IsTransformOverlayVisible())
        return false;
    const int mode = mpPathEditor->GetMode();
    if (mode != VectorPathEditor::TRANSFORM && mode != VectorPathEditor::TRANSFORM_STRINGS)
        return false;
    // Under the transform tool the tool chosen before it comes back, and leaving the tool gives back the
    // editor's mode; under the Vorle brush the brush draws again.
    if (tools->mSelectedToolId == ToolId::TRANSFORM)
        emit LayerTransformRefused();
    else
        mpPathEditor->SetMode(VectorPathEditor::INITIAL);
    return true;
}

void GLWidget::ImportPicture(const QString& path)
{
    if (!mpPainter || !mCoreInitialized)
        return;
    OpenOverlay(std::make_shared<ImportBehaviour>(path, mpPainter), AffineTransform(), 0, true);
}

void GLWidget::ImportPicture(const QImage& image, const QString& name)
{
    if (!mpPainter || !mCoreInitialized)
        return;
    OpenOverlay(std::make_shared<ImportBehaviour>(image, name, mpPainter), AffineTransform(), 0, true);
}

void GLWidget::ImportPicture(const QImage& image)
{
    ImportPicture(image, QString());
}

// ---- overlays ----------------------------------------------------------------------------------------

TransformOverlayInterface* GLWidget::GetTransformOverlay() const
{
    return mpTransformOverlay.data();
}

bool GLWidget::TakeHistoryStepInFrame(bool undo)
{
    QMutexLocker lock(&mTransformOverlayMutex.mutex);
    TransformOverlayInterface* overlay = mpTransformOverlay.data();
    if (!overlay || !overlay->isVisible() || overlay->mPaintingAllowed) {
        // A selection shape not joined yet is given up the same way: the press of one begun in New mode
        // took the selection away, and that comes back.
        if (!mpSelectionOverlay || !mpSelectionOverlay->GiveUpShapeInHand())
            return false;
        if (mpSigns)
            mpSigns->Flash(undo ? CanvasSigns::Sign::UNDO : CanvasSigns::Sign::REDO);
        return true;
    }
    // The frame's change is the newest one the user made: an undo takes it back, and a redo, which has
    // nothing of the frame's to bring back, closes it the same way before the history moves on. Stepping
    // the history as well would undo a step made before the frame opened, or redo a part of the frame's
    // own work (a cut) without the piece it cut.
    overlay->Cancel();
    mFullRepaintRequested = true;
    update();
    if (mpSigns)
        mpSigns->Flash(undo ? CanvasSigns::Sign::UNDO : CanvasSigns::Sign::REDO);
    return true;
}

int GLWidget::HistoryStepOfOpenFrame()
{
    QMutexLocker lock(&mTransformOverlayMutex.mutex);
    TransformOverlayInterface* overlay = mpTransformOverlay.data();
    if (!overlay || !overlay->isVisible() || overlay->mPaintingAllowed)
        return mpSelectionOverlay && mpSelectionOverlay->HasShapeInHand() ? int(ActionType::ACTION_SELECTION)
                                                                          : -1;
    const std::shared_ptr<TransformBehaviour>& behaviour = overlay->GetBehaviour();
    return behaviour ? behaviour->KeptStepKind() : int(StepName::TRANSFORM);
}

SelectionOverlay* GLWidget::GetSelectionOverlay() const
{
    return mpSelectionOverlay.data();
}

void GLWidget::OpenOverlay(const std::shared_ptr<TransformBehaviour>& behaviour,
                           const AffineTransform& transform, int kind, bool arriving)
{
    if (!behaviour)
        return;
    std::weak_ptr<int> alive = mAlive;
    exec_in_thread(
        thread(),
        [this, alive, behaviour, transform, kind, arriving]() {
            if (alive.expired())
                return;
            QMutexLocker lock(&mTransformOverlayMutex.mutex);
            // An edit still open is applied first: dropping it would leave its layer hidden.
            if (mpTransformOverlay && mpTransformOverlay->isVisible())
                mpTransformOverlay->Confirm();
            if (mpTransformOverlay) {
                mpTransformOverlay->deleteLater();
                mpTransformOverlay = nullptr;
            }
            if (!behaviour->HasContent())
                return;
            Viewport* viewport = GetViewport();
            if (!viewport)
                return;
            TransformOverlayInterface* overlay = nullptr;
            if (kind == 1)
                overlay = new SelectionTransformOverlayRectangle(this);
            else if (kind == 2)
                overlay = new SelectionTransformOverlayEllipse(this);
            else
                overlay = new TransformOverlay(this);
            mpTransformOverlay = overlay;
            mOverlayIsStencil.store(overlay->mPaintingAllowed);
            QPointer<TransformOverlayInterface> guarded(overlay);
            const bool shapeFrame = kind == 1 || kind == 2;
            connect(overlay, &TransformOverlayInterface::Closed, this, [this, guarded, shapeFrame]() {
                mOverlayVisible.store(false);
                if (guarded && guarded == mpTransformOverlay) {
                    mpTransformOverlay = nullptr;
                    guarded->deleteLater();
                }
                // The tools were held off while the shape's frame showed: the painter derives their state
                // again now that it is gone, whichever tool is chosen.
                if (shapeFrame && mpPainter) {
                    Painter* painter = mpPainter;
                    painter->ExecuteInPainterThread([painter]() { painter->UpdateToolsEnabled(); }, "");
                }
                mFullRepaintRequested = true;
                update();
                UpdateCursor();
                emit HistoryFrameChanged();
            });
            // Those who follow the overlay hook to the new one before it opens.
            emit TransformOverlayReset();
            mOverlayVisible.store(true);
            const AffineTransformMapper m = viewport->GetMapper();
            overlay->Open(behaviour, viewport, m, m.Inverted(), transform);
            // Content arriving from elsewhere may open with its handles out of reach: the view goes to
            // it. A frame of what the canvas holds (the transform tool's, a selection shape's, which is
            // where the user just drew it) keeps the zoom the user chose.
            if (arriving && !shapeFrame)
                ShowWholeFrame(overlay, viewport);
            mFullRepaintRequested = true;
            update();
            UpdateCursor();
            emit HistoryFrameChanged();
        },
        true, "");
}

void GLWidget::ShowWholeFrame(TransformOverlayInterface* overlay, Viewport* viewport)
{
    const std::shared_ptr<TransformBehaviour>& behaviour = overlay->GetBehaviour();
    if (!behaviour || !overlay->isVisible())
        return;
    const BoundingBox<int> box = behaviour->GetBoundingBox();
    if (box.IsEmpty())
        return;
    // The frame's corners on the canvas, then on the view.
    const AffineTransformMapper content = mapper_of(overlay->GetTransform());
    const AffineTransformMapper view = viewport->GetMapper();
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    bool inSight = true, first = true;
    for (const QPointF& corner : {QPointF(box.x0, box.y0), QPointF(box.x1 + 1.0, box.y0),
                                  QPointF(box.x0, box.y1 + 1.0), QPointF(box.x1 + 1.0, box.y1 + 1.0)}) {
        double cx = 0.0, cy = 0.0, vx = 0.0, vy = 0.0;
        content.forward.Map(corner.x(), corner.y(), &cx, &cy);
        view.forward.Map(cx, cy, &vx, &vy);
        inSight = inSight && vx >= 0.0 && vy >= 0.0 && vx <= width() && vy <= height();
        x0 = first ? cx : std::min(x0, cx);
        y0 = first ? cy : std::min(y0, cy);
        x1 = first ? cx : std::max(x1, cx);
        y1 = first ? cy : std::max(y1, cy);
        first = false;
    }
    // A frame reaching past the view (a piece pasted from a larger artwork, a layer moved while zoomed in)
    // would keep its handles out of reach: the view goes to the whole frame.
    if (!inSight)
        viewport->ShowCanvasBox(x0, y0, x1, y1);
}

void GLWidget::SetUpOverlays()
{
    if (mpSelectionOverlay || !mpPainter)
        return;
    Painter* painter = mpPainter;
    std::weak_ptr<int> alive = mAlive;
    mpSelectionOverlay = new SelectionOverlay(
        this, [this]() { return GetViewport(); }, [painter]() { return painter->GetActions(); },
        [this](const std::shared_ptr<TransformBehaviour>& behaviour, int kind) {
            OpenOverlay(behaviour, AffineTransform(), kind);
        },
        [this](bool confirm) {
            TransformOverlayInterface* overlay = mpTransformOverlay.data();
            if (!qobject_cast<SelectionTransformOverlayRectangle*>(overlay) &&
                !qobject_cast<SelectionTransformOverlayEllipse*>(overlay))
                return;
            if (confirm)
                overlay->Confirm();
            else
                overlay->Cancel();
        });
    // A shape in hand is what an undo takes meanwhile: the window names the steps again as one comes and
    // goes.
    connect(mpSelectionOverlay, &SelectionOverlay::SelectionStarted, this, &GLWidget::HistoryFrameChanged);
    connect(mpSelectionOverlay, &SelectionOverlay::SelectionFinished, this, &GLWidget::HistoryFrameChanged);
    mpSelectionClipboard = std::make_unique<SelectionLayerFluidHelper>();
    mpSelectionClipboard->Connect(this, painter, mpSelectionOverlay);
    // Strokes paint only inside the selection: the painter keeps a copy of the mask.
    connect(mpSelectionOverlay, &SelectionOverlay::SelectionMaskUpdated, this, [this, painter]() {
        if (mpSelectionOverlay)
            painter->SetSelectionMask(
                mpSelectionOverlay->HasSelection() ? mpSelectionOverlay->GetSelectionMask() : QImage());
        // The fluid keeps its water inside the selection too: the selection is part of the stencils' mask.
        if (mpStencils)
            mpStencils->GetManager()->UpdateLayer();
    });
    // Each new artwork starts without a selection, at its own size.
    connect(painter, &PainterQtInterface::PainterArtworkInitialized, this, [this, alive]() {
        if (alive.expired() || !mpSelectionOverlay)
            return;
        if (Viewport* viewport = GetViewport()) {
            const QSize size = viewport->GetCanvasSize();
            mpSelectionOverlay->Reset(size.width(), size.height());
        }
    });
    if (Viewport* viewport = GetViewport()) {
        const QSize size = viewport->GetCanvasSize();
        if (!size.isEmpty())
            mpSelectionOverlay->Reset(size.width(), size.height());
        std::weak_ptr<int> aliveView = mAlive;
        viewport->AddChangedCallback(
            thread(),
            [this, aliveView]() {
                if (aliveView.expired() || !mpSelectionOverlay)
                    return;
                if (Viewport* v = GetViewport())
                    if (SelectionShapeInterface* shape = mpSelectionOverlay->GetCurrentShape()) {
                        const AffineTransformMapper m = v->GetMapper();
                        shape->SetMappers(m, m.Inverted());
                    }
            },
            false);
    }
    // The stencils: picked by presses, drawn over the view, dropped from the library.
    mpStencils = new StencilCanvas(this);
    connect(this, &GLWidget::StencilDropped, this, [this](QString path, QString hash, QPointF position) {
        if (mpStencils)
            mpStencils->GetManager()->AddStencilFromFile(path, hash, position);
    });
    // The transform and selection tools join the tool set under their ids; the painter owns them, as
    // it owns every tool, so that the tool manager never keeps a freed one.
    QPointer<GLWidget> self(this);
    painter->ExecuteInPainterThread(
        [painter, self]() {
            ToolManager* tools = painter->GetToolManager();
            if (!tools || tools->GetTool(ToolId::TRANSFORM))
                return;
            auto* transform = new ToolTransform(self.data());
            auto* select = new ToolSelection(self.data());
            transform->setParent(painter);
            select->setParent(painter);
            tools->AddTool(ToolId::TRANSFORM, transform);
            tools->AddTool(ToolId::SELECTION, select);
        },
        "");
    if (ToolManager* tools = painter->GetToolManager())
        tools->AddToolSelectedCallback(
            this, [this](ToolId::Enum id) { OnToolSelectedForOverlays(int(id)); }, true);
    emit OverlaysReady();
}

void GLWidget::OnToolSelectedForOverlays(int id)
{
    const int previous = mOverlayToolId;
    mOverlayToolId = id;
    mTransformToolChosen->store(id == ToolId::TRANSFORM);
    if (previous == id)
        return;
    // A rectangle or ellipse still in its frame when another tool is chosen joins the selection, as
    // Return would join it: the frame would otherwise hold the new tool off the canvas.
    if (previous == ToolId::SELECTION && mpSelectionOverlay)
        mpSelectionOverlay->FinishCurrentShape();
    // Leaving the transform or selection tool, and choosing the selection tool, are the tools' own
    // (the tool manager tells them); the transform tool opens its overlay from here.
    if (id == ToolId::TRANSFORM)
        if (ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr)
            if (Tool* transform = tools->GetTool(ToolId::TRANSFORM))
                transform->Activate();
    UpdateCursor();
}

void GLWidget::ClearStencils()
{
    if (mpStencils)
        mpStencils->GetManager()->Clear();
}

void GLWidget::InstallStencilOverlay(TransformOverlayInterface* overlay)
{
    if (!overlay)
        return;
    bool replaced = false;
    {
        QMutexLocker lock(&mTransformOverlayMutex.mutex);
        if (mpTransformOverlay != overlay) {
            // An edit of another kind still open is applied first.
            if (mpTransformOverlay && mpTransformOverlay->isVisible())
                mpTransformOverlay->Confirm();
            if (mpTransformOverlay)
                mpTransformOverlay->deleteLater();
            mpTransformOverlay = overlay;
            replaced = true;
        }
        mOverlayIsStencil.store(overlay->mPaintingAllowed);
        mOverlayVisible.store(true);
    }
    if (replaced) {
        QPointer<TransformOverlayInterface> guarded(overlay);
        connect(overlay, &TransformOverlayInterface::Closed, this, [this, guarded]() {
            if (guarded && guarded == mpTransformOverlay) {
                mOverlayVisible.store(false);
                mOverlayIsStencil.store(false);
                mStencilTouchEnabled = false;
                mpTransformOverlay = nullptr;
                guarded->deleteLater();
            }
            mFullRepaintRequested = true;
            update();
            UpdateCursor();
        });
        // Reported once the overlay lock is released.
        emit TransformOverlayReset();
    }
    mFullRepaintRequested = true;
    update();
    UpdateCursor();
}

void GLWidget::SetRemoveStencilShortcut(const QString& text)
{
    mRemoveStencilShortcut = text;
    if (mpStencils)
        mpStencils->UpdateShortcuts();
}

void GLWidget::PaintOverlays(QPainter* painter, QPaintEvent* event)
{
    if (mpStencils)
        mpStencils->Paint(painter);
    if (mpSelectionOverlay)
        mpSelectionOverlay->Paint(event, painter);
    if (mpTransformOverlay && mpTransformOverlay->isVisible())
        mpTransformOverlay->Paint(event, painter);
}

bool GLWidget::OverlayCursor(int* cursorId, bool* outline, QTransform* cursorTransform)
{
    GLWidgetOverlay* overlay = nullptr;
    if (mpTransformOverlay && mpTransformOverlay->isVisible())
        overlay = mpTransformOverlay.data();
    else if (mpSelectionOverlay && mpSelectionOverlay->IsInputEnabled())
        overlay = mpSelectionOverlay.data();
    if (overlay == mpTransformOverlay.data() && StencilAsideForSelection())
        overlay = mpSelectionOverlay.data();
    if (!overlay)
        return false;
    int id = *cursorId;
    QTransform transform;
    if (overlay->GetCursor(&id, &transform)) {
        *cursorId = id;
        if (cursorTransform)
            *cursorTransform = transform;
    }
    *outline = overlay->ShowsToolCursor();
    return true;
}

bool GLWidget::OverlayTakesTablet() const
{
    return (mpSelectionOverlay && mpSelectionOverlay->IsInputEnabled()) ||
           (mpTransformOverlay && mpTransformOverlay->isVisible());
}

void GLWidget::ViewportMovingStarted()
{
    if (mpSelectionOverlay)
        mpSelectionOverlay->SetInputBlocked(true);
    if (mpTransformOverlay)
        mpTransformOverlay->mViewportMoving = true;
}

void GLWidget::ViewportMovingFinished()
{
    if (mpSelectionOverlay)
        mpSelectionOverlay->SetInputBlocked(false);
    if (mpTransformOverlay)
        mpTransformOverlay->mViewportMoving = false;
}

// ---- the layer-transform guard ----------------------------------------------------------------------

void GLWidget::SetUpLayerTransformGuard()
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!layers)
        return;
    std::weak_ptr<int> alive = mAlive;
    // A layer-list change cancels a layer transform at once; the current-layer change it brings along
    // starts no frame on the new current layer. The list's own "changed" notice ends that span.
    layers->AddLayersAboutToChangeCallback(
        thread(),
        [this, alive]() {
            if (alive.expired())
                return;
            mLayerListChanging = true;
            CancelLayerTransform();
        },
        false);
    layers->AddLayersChangedCallback(
        thread(),
        [this, alive]() {
            if (!alive.expired())
                mLayerListChanging = false;
        },
        false);
    layers->AddCurrentLayerParameterChangedCallback(
        thread(),
        [this, alive](int layerId, Parameter* parameter) {
            if (alive.expired() || !parameter)
                return;
            // Locked with its padlock or hidden with its eye, the layer is no longer what the frame may
            // move: the move is given back. The notice is read by its value, never by what came before it:
            // an open or shown layer (a newly current one's notices among them) leaves the frame as it is,
            // and a locked or hidden one never had a frame started on it (RetargetLayerTransform).
            const int id = parameter->GetId();
            if (id != LayerParameterIds::VISIBLE && id != LayerParameterIds::LOCKED &&
                id != LayerParameterIds::LOCKED_ALPHA)
                return;
            auto* flag = dynamic_cast<ParameterBool*>(parameter);
            if (!flag)
                return;
            if (id == LayerParameterIds::LOCKED_ALPHA) {
                if (flag->GetValue())
                    DropFrameOnLockedTransparency(layerId);
                return;
            }
            const bool closes = id == LayerParameterIds::LOCKED ? flag->GetValue() : !flag->GetValue();
            if (!closes)
                return;
            bool layerFrame = false;
            if (mOverlayToolId == ToolId::TRANSFORM) {
                QMutexLocker lock(&mTransformOverlayMutex.mutex);
                layerFrame = mpTransformOverlay && mpTransformOverlay->isVisible() &&
                             mpTransformOverlay->GetBehaviourType() == 1;
            }
            CancelLayerTransform();
            // A vector stroke's frame under the transform tool ends the same way: the tool chosen before
            // it comes back, as when a layer transform's frame is given back.
            const bool strokeFrame = mOverlayToolId == ToolId::TRANSFORM && mpPathEditor &&
                                     (mpPathEditor->GetMode() == VectorPathEditor::TRANSFORM ||
                                      mpPathEditor->GetMode() == VectorPathEditor::TRANSFORM_STRINGS) &&
                                     !IsTransformOverlayVisible();
            if (strokeFrame)
                emit LayerTransformRefused();
            // A layer's frame holds its move until Return: the move is dropped with the frame, and the status
            // line says so, and why. A vector stroke's frame keeps each move as a step of its own when it is
            // made: only the frame goes.
            const bool locked = id == LayerParameterIds::LOCKED;
            if (layerFrame)
                emit mpPainter->PressRefused(
                    locked
                        ? tr("The layer was locked: its transform frame was closed and the move dropped.")
                        : tr("The layer was hidden: its transform frame was closed and the move dropped."));
            else if (strokeFrame)
                emit mpPainter->PressRefused(
                    locked ? tr("The layer was locked: its transform frame was closed.")
                           : tr("The layer was hidden: its transform frame was closed."));
        },
        false);
    layers->AddCurrentLayerChangedCallback(
        thread(),
        [this, alive](int id) {
            if (alive.expired() || mLayerListChanging)
                return;
            RetargetLayerTransform(id);
        },
        true);
    connect(mpPainter, &PainterQtInterface::LayerCleared, this, [this, alive]() {
        if (!alive.expired())
            CancelLayerTransform();
    });
}

void GLWidget::DropFrameOnLockedTransparency(int layerId)
{
    if (mOverlayToolId != ToolId::TRANSFORM)
        return;
    {
        QMutexLocker lock(&mTransformOverlayMutex.mutex);
        if (!mpTransformOverlay || !mpTransformOverlay->isVisible())
            return;
        // A frame of the layer's paint, as Ctrl+T refuses one on it now: the whole layer, or its selected
        // part (cut out of it, the part goes back). A pasted picture is no part of the layer and stays.
        auto* moved = dynamic_cast<LayerBehaviour*>(mpTransformOverlay->GetBehaviour().get());
        auto* placed = dynamic_cast<LayerPasteBehaviour*>(moved);
        const bool selected = dynamic_cast<LayerSelectionBehaviour*>(moved) != nullptr;
        const bool pasted = placed && placed->GetPendingLayer() && !selected;
        LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
        const int owner =
            selected ? (layers ? layers->GetCurrentLayerId() : -1) : (moved ? moved->GetLayerId() : -1);
        if (!moved || pasted || owner != layerId)
            return;
        mpTransformOverlay->Cancel();
        mFullRepaintRequested = true;
        update();
    }
    if (mpPainter)
        emit mpPainter->PressRefused(
            tr("The layer's transparency was locked: its transform frame was closed and the move dropped."));
}

void GLWidget::CancelLayerTransform()
{
    std::weak_ptr<int> alive = mAlive;
    exec_in_thread(
        thread(),
        [this, alive]() {
            if (alive.expired() || mOverlayToolId != ToolId::TRANSFORM)
                return;
            QMutexLocker lock(&mTransformOverlayMutex.mutex);
            // The overlay shows the copy taken when it opened; the layer has changed since, so what it
            // would confirm is no longer what it shows.
            if (mpTransformOverlay && mpTransformOverlay->isVisible() &&
                mpTransformOverlay->GetBehaviourType() == 1) {
                mpTransformOverlay->Cancel();
                mFullRepaintRequested = true;
                update();
            }
        },
        true, "");
}

void GLWidget::RetargetLayerTransform(int layerId)
{
    if (mOverlayToolId != ToolId::TRANSFORM)
        return;
    {
        QMutexLocker lock(&mTransformOverlayMutex.mutex);
        if (mpTransformOverlay && mpTransformOverlay->isVisible() &&
            mpTransformOverlay->GetBehaviourType() == 1) {
            mRetargeting = true;
            mpTransformOverlay->Cancel();
            mRetargeting = false;
            mFullRepaintRequested = true;
            update();
        }
        if (mpTransformOverlay && mpTransformOverlay->isVisible())
            return;
    }
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    Layer* layer = layers ? layers->GetLayerById(layerId) : nullptr;
    // The transform tool goes on with the layer the user chose, unless it cannot be moved: then the
    // status line says why and the tool chosen before it comes back, as when the tool is chosen there.
    if (layer && !layer->IsLocked() && layer->IsVisible() && !holds_transparency(layer)) {
        StartMovingLayer();
    } else if (layer) {
        emit mpPainter->PressRefused(refused_transform_text(layer));
        emit LayerTransformRefused();
    }
}

// ---- drops -------------------------------------------------------------------------------------------

namespace {

// A drag value as text: up to its first zero byte, UTF-8.
QString drag_text(const QMimeData* data, const QString& format)
{
    QByteArray bytes = data->data(format);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

bool is_stencil_drag(const QMimeData* data)
{
    return data && data->hasFormat(QStringLiteral("stencil_path")) &&
           data->hasFormat(QStringLiteral("stencil_hash"));
}

} // namespace

QString GLWidget::AcceptedStencilPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QString library = QFileInfo(user_data_path() + QStringLiteral("/Stencils")).canonicalFilePath();
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    // Drags from other programs may name anything: devices and pipes would block, others are not ours.
    if (library.isEmpty() || canonical.isEmpty() || !file.isFile())
        return QString();
    if (!canonical.startsWith(library + QLatin1Char('/')))
        return QString();
    return canonical;
}

void GLWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (mCoreInitialized && is_stencil_drag(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    // Everything else is the main window's (files and pictures).
    event->ignore();
}

void GLWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!mCoreInitialized || !is_stencil_drag(data)) {
        event->ignore();
        return;
    }
    const QString given = drag_text(data, QStringLiteral("stencil_path"));
    const QString path = AcceptedStencilPath(given);
    if (path.isEmpty()) {
        event->ignore();
        show_warning(tr("Only stencils of the stencil library can be dropped on the canvas: '%1' is not one.")
                         .arg(given));
        return;
    }
    Viewport* viewport = GetViewport();
    if (!viewport) {
        event->ignore();
        return;
    }
    double x = 0.0, y = 0.0;
    viewport->GetMapper().inverse.Map(event->posF().x(), event->posF().y(), &x, &y);
    event->acceptProposedAction();
    emit StencilDropped(path, drag_text(data, QStringLiteral("stencil_hash")), QPointF(x, y));
}
