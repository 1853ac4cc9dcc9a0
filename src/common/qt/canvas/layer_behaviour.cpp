/*
 * Moves, pastes and places layers or selected parts of them through a preview that the overlay
 * transforms. A constructor prepares the preview and turns the tools off; Cancel or Confirm then
 * queues the real work to the painter thread, where the tools are given back on every way out. An
 * existing layer is found by its id and transformed in place, while a pending layer is resampled
 * to the canvas size and added as a new one. The selection variant builds on both paths and
 * reports the outcome through callbacks.
 */
#include "qt/canvas/layer_behaviour.h"

#include "actions/action_new_layer.h"
#include "actions/actions.h"
#include "core/color_a.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/image/resampling.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Gives null for a missing painter or layer manager, an unknown id, or a layer that is neither
// bitmap nor fluid. The queued work looks the layer up again by id instead of keeping a pointer,
// since the layer may have been removed in the meantime.
LayerBitmap* layer_behaviour_pixels_layer(Painter* painter, int id)
{
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    Layer* layer = layers ? layers->GetLayerById(id) : nullptr;
    if (!layer || (layer->GetType() != LayerType::BITMAP && layer->GetType() != LayerType::FLUID))
        return nullptr;
    return dynamic_cast<LayerBitmap*>(layer);
}

// Whether a layer of the stack has that name, as the copy names are compared: regardless of case.
bool layer_behaviour_name_taken(LayerManager* layers, const QString& name)
{
    const int n = layers->GetLayerCount();
    for (int i = 0; i < n; ++i)
        if (Layer* layer = layers->GetLayerByIndex(i))
            if (QString::fromStdString(layer->GetName()).compare(name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// Shared by all behaviours and empty unless SetCopyHookForTest fills it. It is called inside the
// try block that guards the preview copy, so a hook that throws std::bad_alloc takes the same path
// as a real shortage of memory.
std::function<void()>& layer_behaviour_copy_hook()
{
    static std::function<void()> hook;
    return hook;
}

// Shows the layer again and gives the tools back, whatever happened before.
void layer_behaviour_restore(Painter* painter, int id)
{
    LayerManager* layers = painter->GetLayerManager();
    // The layer may no longer exist; the composite and the tools are still brought up to date in
    // that case.
    if (LayerBitmap* layer = layer_behaviour_pixels_layer(painter, id))
        layer->SetDoRender(true);
    if (layers) {
        layers->SetNeedsFullComposite();
        layers->RedrawCurrentLayer();
    }
    painter->UpdateToolsEnabled();
}

} // namespace

// For a layer that is not in the document: nothing is looked up, hidden or copied here, and the
// derived class sets the preview itself.
LayerBehaviour::LayerBehaviour(Painter* painter) : mpPainter(painter) {}

void LayerBehaviour::SetCopyHookForTest(std::function<void()> hook)
{
    layer_behaviour_copy_hook() = std::move(hook);
}

// Every early return comes before the layer is hidden and the tools are turned off, so a behaviour
// that ends up without a preview has nothing to restore.
LayerBehaviour::LayerBehaviour(int layerId, Painter* painter) : mLayerId(layerId), mpPainter(painter)
{
    LayerBitmap* layer = layer_behaviour_pixels_layer(painter, layerId);
    if (!layer || !layer->GetImage())
        return;
    Image* image = layer->GetImage();
    mContentBox = image->GetContentBox();
    // The preview is a copy: the simulation may keep writing into the layer while the overlay is open.
    try {
        if (layer_behaviour_copy_hook())
            layer_behaviour_copy_hook()();
        // This QImage constructor only wraps the layer's buffer; copy() makes the pixels
        // independent of it. The stride is given in bytes: a layer 1000 pixels wide has rows of
        // 4000 bytes. copy() can also return a null image when memory runs out, so the check below
        // covers that as well as the exception.
        mImage = QImage(image->GetPixels(), image->GetWidth(), image->GetHeight(),
                        int(std::size_t(image->GetWidth()) * 4), QImage::Format_ARGB32_Premultiplied)
                     .copy();
    } catch (const std::bad_alloc&) {
        mImage = QImage();
    }
    // A copy that cannot be made is short of memory: nothing opens, and the user is told why.
    if (mImage.isNull()) {
        show_error(
            QObject::tr("Unable to move the layer.\n\nError: %1").arg(exception_message(std::bad_alloc())));
        return;
    }
    ClipToDocumentOf(painter);
    // The original is hidden while the overlay shows the copy, or the picture would appear twice.
    // layer_behaviour_restore undoes both this and the disabled tools.
    layer->SetDoRender(false);
    if (ToolManager* tools = painter->GetToolManager())
        tools->mEnabled.store(false);
    if (LayerManager* layers = painter->GetLayerManager())
        layers->SetNeedsFullComposite();
}

void LayerBehaviour::Cancel()
{
    // The queued work holds a shared pointer, so the behaviour outlives an overlay that drops it
    // right after the call. This needs the object to be owned by a std::shared_ptr already.
    std::shared_ptr<LayerBehaviour> self = shared_from_this();
    mpPainter->ExecuteInPainterThread([self]() { self->CancelInPainterThread(); }, "");
}

void LayerBehaviour::Confirm(const AffineTransformMapper& contentToCanvas)
{
    std::shared_ptr<LayerBehaviour> self = shared_from_this();
    mpPainter->ExecuteInPainterThread(
        [self, contentToCanvas]() { self->ConfirmInPainterThread(contentToCanvas); }, "");
}

void LayerBehaviour::CancelInPainterThread()
{
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    layer_behaviour_restore(mpPainter, mLayerId);
}

void LayerBehaviour::ConfirmInPainterThread(const AffineTransformMapper& m)
{
    Painter* painter = mpPainter;
    GUI_PauseResume_ScopedGuard pause(painter);
    const int id = mLayerId;
    // Guards are destroyed in reverse order, so the layer and tools are restored while the pause
    // guard still holds. Declared before the first return, this one also covers the refusals, the
    // unchanged case and exceptions.
    ScopedGuard restore([painter, id] { layer_behaviour_restore(painter, id); });
    LayerManager* layers = painter->GetLayerManager();
    LayerBitmap* layer = layer_behaviour_pixels_layer(painter, id);
    if (!layers || !layer || !layer->GetImage())
        return;
    if (!is_usable_mapper(m)) {
        show_error(QObject::tr("Unable to move the layer.\n\nError: %1")
                       .arg(QObject::tr("The layer would have no size or an invalid placement.")));
        return;
    }
    // The order is m11, m12, m21, m22, dx, dy. A plain move by 10 pixels to the right is {1, 0, 0,
    // 1, 10, 0}; only an exact identity takes the early return below, so a shift of half a pixel
    // is still applied.
    const AffineMatrix matrix = {m.forward.m11, m.forward.m12, m.forward.m21,
                                 m.forward.m22, m.forward.dx,  m.forward.dy};
    // Nothing moved: no undo step and no resampling blur.
    if (matrix == AffineMatrix{1, 0, 0, 1, 0, 0})
        return;
    try {
        Image* image = layer->GetImage();
        const int W = image->GetWidth(), H = image->GetHeight();
        const BoundingBox<int> whole(0, 0, W - 1, H - 1);
        using Pixel = ColorA<unsigned char>;
        if (layer->GetType() == LayerType::FLUID) {
            auto* fluidLayer = static_cast<LayerFluid*>(layer);
            Fluid* fluid = painter->GetFluid();
            FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr;
            // Only the current fluid layer is in the engine and its undo. The canvas cancels a layer
            // transform when the current layer changes; should one still come here, the user is told
            // the move was not made rather than losing it without a word.
            if (!engine || layers->GetCurrentLayerId() != id ||
                fluidLayer->GetMapSize() != std::int64_t(W) * H) {
                show_error(QObject::tr("Unable to move the layer.\n\nError: %1")
                               .arg(QObject::tr(
                                   "The layer is no longer the current layer; it was left as it was.")));
                return;
            }
            // The open stroke and the fluid are settled first, because the snapshot and the four
            // maps below must start from the layer's final content.
            painter->FinishPendingStrokeAction();
            painter->DryFluidToActiveLayer(true);
            // The undo step returns to the layer as the user saw it when confirming.
            painter->UpdateOldSnapPix();
            // All four maps are made before any is replaced: a failure leaves the layer whole.
            auto pixels = transform_image_new<Pixel>(reinterpret_cast<const Pixel*>(image->GetPixels()), W, H,
                                                     W * 4, matrix);
            // Strides are in bytes: W for the one-byte flow map, W * 4 for the float maps. With W
            // = 1000 that is 1000 and 4000. All maps take the same matrix, so they stay aligned
            // with the pixels.
            auto flow = transform_image_zeroed<std::uint8_t>(fluidLayer->mpFlow.get(), W, H, W, matrix);
            auto midA = transform_image_zeroed<float>(fluidLayer->mpMidA.get(), W, H, W * 4, matrix);
            auto structure =
                transform_image_zeroed<float>(fluidLayer->mpStructure.get(), W, H, W * 4, matrix);
            // The pixels are copied into the image's existing buffer, while the three maps replace
            // the layer's old ones, which are freed here. Nothing from here to the last move
            // allocates, so pixels and maps change together.
            std::memcpy(image->GetPixels(), pixels.get(), std::size_t(W) * H * 4);
            fluidLayer->mpFlow = std::move(flow);
            fluidLayer->mpMidA = std::move(midA);
            fluidLayer->mpStructure = std::move(structure);
            // The engine still holds the state from before the move and is loaded again from the
            // layer. The fluid also needs the new structure pointer, as the map it was given
            // earlier no longer exists.
            engine->LoadFromLayerFluid(fluidLayer);
            fluid->SetTarget(image, fluidLayer->mpStructure.get());
            engine->InvalidateAll();
            painter->ActionFluidEnd(0, StepName::TRANSFORM);
        } else {
            // The change is passed as a function so that it runs as part of the recording. It
            // captures matrix by reference and must therefore run before this method returns. The
            // new pixels are complete before the memcpy, so a failed allocation leaves the layer's
            // pixels as they were.
            painter->RecordBitmapLayerChange(
                id,
                [image, W, H, &matrix]() {
                    auto pixels = transform_image_new<Pixel>(
                        reinterpret_cast<const Pixel*>(image->GetPixels()), W, H, W * 4, matrix);
                    std::memcpy(image->GetPixels(), pixels.get(), std::size_t(W) * H * 4);
                },
                StepName::TRANSFORM);
        }
        image->NotifyChanged(whole);
        layers->RedrawBox(whole, nullptr);
    } catch (const std::exception& e) {
        show_error(QObject::tr("Unable to move the layer.\n\nError: %1").arg(exception_message(e)));
    }
}

// ---- a layer not in the document yet -------------------------------------------------------------------

LayerPasteBehaviour::LayerPasteBehaviour(std::unique_ptr<LayerBitmap> layer, Painter* painter)
    : LayerBehaviour(painter), mpPending(std::move(layer))
{
    Image* image = mpPending ? mpPending->GetImage() : nullptr;
    if (!image)
        return;
    mContentBox = image->GetContentBox();
    // The pending layer lives as long as the behaviour and nothing else writes to it: the preview shares
    // its pixels.
    mImage = QImage(image->GetPixels(), image->GetWidth(), image->GetHeight(),
                    int(std::size_t(image->GetWidth()) * 4), QImage::Format_ARGB32_Premultiplied);
    // A layer with no visible content has nothing to place. The null preview marks this, and the
    // tools then stay on.
    if (mContentBox.IsEmpty())
        mImage = QImage();
    if (mImage.isNull())
        return;
    ClipToDocumentOf(painter);
    if (ToolManager* tools = painter->GetToolManager())
        tools->mEnabled.store(false);
}

// mpPending stays null here, which makes Cancel, Confirm and KeptStepKind fall back to the
// handling of a layer already in the document.
LayerPasteBehaviour::LayerPasteBehaviour(int layerId, Painter* painter) : LayerBehaviour(layerId, painter) {}

LayerPasteBehaviour::~LayerPasteBehaviour() = default;

void LayerPasteBehaviour::Cancel()
{
    if (!mpPending) {
        LayerBehaviour::Cancel();
        return;
    }
    // shared_from_this yields a pointer to the base class; the cast gives access to the paste
    // methods and shares the same ownership.
    auto self = std::static_pointer_cast<LayerPasteBehaviour>(shared_from_this());
    mpPainter->ExecuteInPainterThread([self]() { self->CancelPasteInPainterThread(); }, "");
}

// Only a pending layer counts as a paste; a layer already in the document keeps the base class's
// kind.
int LayerPasteBehaviour::KeptStepKind() const
{
    return mpPending ? int(StepName::PASTE) : TransformBehaviour::KeptStepKind();
}

void LayerPasteBehaviour::Confirm(const AffineTransformMapper& contentToCanvas)
{
    if (!mpPending) {
        LayerBehaviour::Confirm(contentToCanvas);
        return;
    }
    auto self = std::static_pointer_cast<LayerPasteBehaviour>(shared_from_this());
    mpPainter->ExecuteInPainterThread(
        [self, contentToCanvas]() { self->ConfirmPasteInPainterThread(contentToCanvas); }, "");
}

// The document was never changed, so only the tools need to come back. The pending layer goes away
// with the behaviour.
void LayerPasteBehaviour::CancelPasteInPainterThread()
{
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    mpPainter->UpdateToolsEnabled();
}

void LayerPasteBehaviour::ConfirmPasteInPainterThread(const AffineTransformMapper& m)
{
    Painter* painter = mpPainter;
    GUI_PauseResume_ScopedGuard pause(painter);
    ScopedGuard tools([painter] { painter->UpdateToolsEnabled(); });
    if (!mpPending)
        return;
    if (!is_usable_mapper(m)) {
        show_error(QObject::tr("Unable to paste the layer.\n\nError: %1")
                       .arg(QObject::tr("The layer would have no size or an invalid placement.")));
        return;
    }
    try {
        // The pending layer is only read, never handed over. If no target layer could be made, the
        // result is null and AddNewLayer refuses it without touching the document.
        AddNewLayer(painter, ResampledToCanvas(painter, *mpPending, m));
    } catch (const std::exception& e) {
        show_error(QObject::tr("Unable to paste the layer.\n\nError: %1").arg(exception_message(e)));
    }
}

// Builds a layer of the source's type at the document's size and draws the transformed source into
// it. Source and target may differ in size: a 400 x 300 layer pasted into a 1920 x 1080 document
// is read with rows of 1600 bytes and written with rows of 7680. The source stays unchanged, so it
// can be pasted again.
std::unique_ptr<LayerBitmap> LayerPasteBehaviour::ResampledToCanvas(Painter* painter,
                                                                    const LayerBitmap& source,
                                                                    const AffineTransformMapper& m)
{
    LayerManager* layers = painter->GetLayerManager();
    if (!layers || !source.GetImage())
        return nullptr;
    std::unique_ptr<Layer> made(layers->CreateNewLayer(source.GetType(), ColorA<unsigned char>(0, 0, 0, 0)));
    auto* target = dynamic_cast<LayerBitmap*>(made.get());
    if (!target)
        return nullptr;
    // Ownership passes from the base pointer to the typed one. Until this point a failed cast lets
    // made delete the layer.
    made.release();
    std::unique_ptr<LayerBitmap> result(target);
    // The qualified call runs Layer's own version, even where a subclass overrides it. Pixels and
    // fluid maps are filled separately below, because they have to be resampled to the target's
    // size.
    result->Layer::CopyFrom(&source);
    result->UpdateTargetVars();
    const AffineMatrix matrix = {m.forward.m11, m.forward.m12, m.forward.m21,
                                 m.forward.m22, m.forward.dx,  m.forward.dy};
    const Image* from = source.GetImage();
    Image* to = result->GetImage();
    const int w = from->GetWidth(), h = from->GetHeight();
    const int W = to->GetWidth(), H = to->GetHeight();
    using Pixel = ColorA<unsigned char>;
    transform_image<Pixel>(reinterpret_cast<Pixel*>(to->GetPixels()), W, H, W * 4,
                           reinterpret_cast<const Pixel*>(from->GetPixels()), unsigned(w), unsigned(h), w * 4,
                           matrix);
    const auto* fluidFrom = dynamic_cast<const LayerFluid*>(&source);
    auto* fluidTo = dynamic_cast<LayerFluid*>(result.get());
    // The maps are read and written by the dimensions of the images, so both layers must have maps
    // of exactly that size; otherwise only the pixels are carried over. The 64-bit product keeps
    // the comparison right for large layers: 50000 x 50000 does not fit in 32 bits.
    if (fluidFrom && fluidTo && fluidFrom->GetMapSize() == std::int64_t(w) * h &&
        fluidTo->GetMapSize() == std::int64_t(W) * H) {
        transform_image<std::uint8_t>(fluidTo->mpFlow.get(), W, H, W, fluidFrom->mpFlow.get(), unsigned(w),
                                      unsigned(h), w, matrix);
        transform_image<float>(fluidTo->mpMidA.get(), W, H, W * 4, fluidFrom->mpMidA.get(), unsigned(w),
                               unsigned(h), w * 4, matrix);
        transform_image<float>(fluidTo->mpStructure.get(), W, H, W * 4, fluidFrom->mpStructure.get(),
                               unsigned(w), unsigned(h), w * 4, matrix);
    }
    result->NotifyWholeChanged();
    return result;
}

// Takes ownership of the layer. On false the layer has been deleted and is not in the document; on
// true the model holds it and it is the current layer.
bool LayerPasteBehaviour::AddNewLayer(Painter* painter, std::unique_ptr<LayerBitmap> layer)
{
    LayerManager* layers = painter->GetLayerManager();
    auto* model = dynamic_cast<LayersModel*>(painter->GetLayersModel());
    if (!layers || !model || !layer)
        return false;
    // A stroke still open belongs to the layer below; it is recorded before the new layer's step.
    painter->FinishPendingStrokeAction();
    layer->SetDoRender(true);
    // The clipboard keeps the name its copy got when it was made: pasted again, each layer still gets a
    // name of its own, the next copy number.
    const QString name = QString::fromStdString(layer->GetName());
    if (layer_behaviour_name_taken(layers, name))
        layer->SetName(model->MakeDuplicateName(name).toStdString());
    // A negative index, as when no layer is current, becomes position 0; an index of 3 stays 3.
    const int position = std::max(0, layers->GetCurrentLayerIndex());
    LayerBitmap* added = layer.get();
    // The unique_ptr lets go only after the model has accepted the layer, so a refused layer is
    // deleted instead of leaking.
    if (!model->AddLayer(added, position))
        return false;
    layer.release();
    const int id = added->GetId();
    // The layer is added even when recording is blocked; only the undo step is left out.
    if (Actions* actions = painter->GetActions())
        if (!actions->IsRecordingBlocked())
            actions->Add([&] {
                auto* step = new ActionNewLayer(id, layers, model);
                step->SetStepNameKind(StepName::PASTE);
                return step;
            }());
    layers->SetCurrentLayerById(id, true);
    layers->SetNeedsFullComposite();
    const BoundingBox<int> whole(0, 0, added->GetImage()->GetWidth() - 1, added->GetImage()->GetHeight() - 1);
    added->GetImage()->NotifyChanged(whole);
    layers->RedrawBox(whole, nullptr);
    return true;
}

// ---- the selected part of a layer ------------------------------------------------------------------------

LayerSelectionBehaviour::LayerSelectionBehaviour(std::unique_ptr<LayerBitmap> cutPart, Painter* painter,
                                                 ConfirmCallback onConfirm, CancelCallback onCancel,
                                                 const QRect& box)
    : LayerPasteBehaviour(std::move(cutPart), painter), mOnConfirm(std::move(onConfirm)),
      mOnCancel(std::move(onCancel))
{
    SetBox(box);
}

LayerSelectionBehaviour::LayerSelectionBehaviour(int layerId, Painter* painter, ConfirmCallback onConfirm,
                                                 CancelCallback onCancel, const QRect& box)
    : LayerPasteBehaviour(layerId, painter), mOnConfirm(std::move(onConfirm)), mOnCancel(std::move(onCancel))
{
    SetBox(box);
}

// Covers an overlay that is dropped without an answer: the owner still hears of a cancel. After
// Cancel or Confirm mFinished is set, so the callback is not called a second time.
LayerSelectionBehaviour::~LayerSelectionBehaviour()
{
    if (!mFinished && mOnCancel)
        mOnCancel();
}

void LayerSelectionBehaviour::SetBox(const QRect& box)
{
    // Without a box or a preview, the content box found by the base constructor stays in place.
    if (box.isNull() || mImage.isNull())
        return;
    // The selection's rectangle reaches one past the last column and row it covers.
    const QRect clipped = box.intersected(mImage.rect());
    if (!clipped.isEmpty())
        mContentBox =
            BoundingBox<int>(clipped.left(), clipped.top(), clipped.right() - 1, clipped.bottom() - 1);
}

void LayerSelectionBehaviour::Cancel()
{
    // Set before anything else so that the destructor stays quiet. The base call only hands its
    // work to the painter thread, so the callback must not count on that work being done.
    mFinished = true;
    LayerPasteBehaviour::Cancel();
    if (mOnCancel)
        mOnCancel();
}

void LayerSelectionBehaviour::Confirm(const AffineTransformMapper& contentToCanvas)
{
    mFinished = true;
    // The callback receives this copy, so it learns the placement that was passed on even when the
    // requested one was replaced. For a layer already in the document an unusable placement is not
    // replaced here; ConfirmInPainterThread refuses it and reports the error.
    AffineTransformMapper where = contentToCanvas;
    // A cut part that cannot be placed as asked lands where it was cut from: nothing is lost.
    if (GetPendingLayer() && !is_usable_mapper(where)) {
        show_error(QObject::tr("Unable to move the selection.\n\nError: %1")
                       .arg(QObject::tr("The selection would have no size or an invalid placement.")));
        where = AffineTransformMapper();
    }
    LayerPasteBehaviour::Confirm(where);
    if (mOnConfirm)
        mOnConfirm(where);
}
