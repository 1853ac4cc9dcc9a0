#include "qt/canvas/selection_layer_fluid_helper.h"

#include "actions/actions.h"
#include "core/affine_transform.h"
#include "core/exec_in_thread.h"
#include "core/user_messages.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/fluid/layer_selection_mask.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "painter/selection_move_cancel.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/layer_behaviour.h"
#include "qt/canvas/selection_overlay.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDataStream>
#include <QMimeData>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const SelectionLayerFluidHelper::kFluidFormat = "tavrine/layer_fluid";
const char* const SelectionLayerFluidHelper::kBitmapFormat = "tavrine/layer_bitmap";

namespace {

// The stream settings of both ends: a later Qt default must not change what an older build reads.
constexpr QDataStream::Version kClipboardStreamVersion = QDataStream::Qt_5_15;

bool is_pixel_layer(const Layer* layer)
{
    return layer && (layer->GetType() == LayerType::BITMAP || layer->GetType() == LayerType::FLUID) &&
           dynamic_cast<const LayerBitmap*>(layer);
}

QString paste_error_text(const QString& reason)
{
    return QObject::tr("Unable to paste the layer.\n\nError: %1").arg(reason);
}

QString nothing_painted_text()
{
    return QObject::tr("The clipboard's layer has nothing painted, so there is nothing to paste.");
}

} // namespace

void SelectionLayerFluidHelper::Connect(GLWidget* canvas, Painter* painter, SelectionOverlay* selection)
{
    mpCanvas = canvas;
    mpPainter = painter;
    mpSelection = selection;
}

QImage SelectionLayerFluidHelper::CurrentMask() const
{
    // Without a selection everything is selected.
    if (!mpSelection || !mpSelection->HasSelection())
        return QImage();
    return mpSelection->GetSelectionMask();
}

void SelectionLayerFluidHelper::CutToClipboard()
{
    DoCopyToClipboard(true);
}

void SelectionLayerFluidHelper::CopyToClipboard()
{
    DoCopyToClipboard(false);
}

void SelectionLayerFluidHelper::DoCopyToClipboard(bool cut)
{
    if (!mpPainter || !TakeShapeInHand())
        return;
    // The mask is taken here, as the user sees it now: the painter reads this copy, never the overlay's.
    const QImage mask = CurrentMask();
    Painter* painter = mpPainter;
    QPointer<GLWidget> canvas = mpCanvas;
    std::shared_ptr<CopyOrder> order = mpCopyOrder;
    const std::uint64_t serial = ++order->asked;
    painter->ExecuteInPainterThread(
        [painter, canvas, mask, cut, order, serial]() {
            CopyInPainterThread(painter, canvas, mask, cut, order, serial);
        },
        "");
}

void SelectionLayerFluidHelper::ClearCurrentLayer()
{
    if (!mpPainter || !TakeShapeInHand())
        return;
    // As for a cut: the selection the user sees now, not the painter's copy a pass later.
    mpPainter->ClearCurrentLayerInside(CurrentMask());
}

bool SelectionLayerFluidHelper::TakeShapeInHand()
{
    return !mpSelection || mpSelection->TakeShapeInHand();
}

bool SelectionLayerFluidHelper::HasClipboardData()
{
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data &&
           (data->hasFormat(QLatin1String(kFluidFormat)) || data->hasFormat(QLatin1String(kBitmapFormat)));
}

void SelectionLayerFluidHelper::PasteFromClipboard()
{
    if (!mpPainter)
        return;
    // The clipboard as it is now, with every copy that reached it; a copy still on its way is taken in the
    // painter thread, where the paste runs after it.
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    bool fluid = data && data->hasFormat(QLatin1String(kFluidFormat));
    const bool bitmap = data && data->hasFormat(QLatin1String(kBitmapFormat));
    QByteArray bytes;
    if (fluid || bitmap)
        bytes = data->data(QLatin1String(fluid ? kFluidFormat : kBitmapFormat));
    const bool held = fluid || bitmap;
    Painter* painter = mpPainter;
    QPointer<GLWidget> canvas = mpCanvas;
    std::shared_ptr<CopyOrder> order = mpCopyOrder;
    const std::uint64_t written = order->written;
    painter->ExecuteInPainterThread(
        [painter, canvas, bytes, fluid, held, order, written]() mutable {
            // A stroke still queued goes into its own layer before the paste's layer comes above it.
            painter->FinishDrawing();
            bool pastable = held;
            if (order->made > written) {
                bytes = order->record;
                fluid = order->fluid;
                pastable = true;
            }
            if (!pastable) {
                show_info(
                    QObject::tr("The clipboard holds no layer content cut or copied in this program, so "
                                "there is nothing to paste. Select a part of a layer and cut or copy it "
                                "first."));
                return;
            }
            PasteInPainterThread(painter, canvas, bytes, fluid);
        },
        "");
}

bool SelectionLayerFluidHelper::ClearSelected(Painter* painter, LayerBitmap* layer, const QImage& mask,
                                              int stepName)
{
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    if (!layers || !layer)
        return false;
    Image* image = layer->GetImage();
    const BoundingBox<int> whole(0, 0, image->GetWidth() - 1, image->GetHeight() - 1);
    bool applied = false;
    if (auto* fluid = dynamic_cast<LayerFluid*>(layer)) {
        Fluid* fluidSim = painter->GetFluid();
        FluidEngine* engine = fluidSim ? fluidSim->GetEngine() : nullptr;
        const bool current = layers->GetCurrentLayerId() == layer->GetId();
        if (current && engine) {
            // The undo step returns to the layer as it was before the clearing.
            painter->FinishPendingStrokeAction();
            painter->DryFluidToActiveLayer(false);
            painter->UpdateOldSnapPix();
        }
        applied = apply_selection_mask(fluid, mask, true);
        if (applied && current && engine) {
            engine->LoadFromLayerFluid(fluid);
            fluidSim->SetTarget(image, fluid->mpStructure.get());
            engine->InvalidateAll();
            painter->ActionFluidEnd(0, stepName);
        }
    } else {
        const bool recorded = painter->RecordBitmapLayerChange(
            layer->GetId(), [&]() { applied = apply_selection_mask(layer, mask, true); }, stepName);
        if (!recorded)
            applied = apply_selection_mask(layer, mask, true);
    }
    if (!applied)
        return false;
    image->NotifyChanged(whole);
    layers->RedrawBox(whole, nullptr);
    return true;
}

// ---- clipboard --------------------------------------------------------------------------------------------

namespace {

QByteArray layer_record(LayerBitmap* layer)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    stream.setVersion(kClipboardStreamVersion);
    layer->Save(stream);
    return record;
}

} // namespace

void SelectionLayerFluidHelper::WriteToClipboard(const std::shared_ptr<LayerBitmap>& layer, QByteArray record)
{
    if (!layer || !layer->GetImage())
        return;
    if (record.isEmpty())
        record = layer_record(layer.get());
    auto* data = new QMimeData;
    const bool fluid = layer->GetType() == LayerType::FLUID;
    data->setData(QLatin1String(fluid ? kFluidFormat : kBitmapFormat), record);
    // Other programs get the painted part as a picture: "PNG" as on Windows, image/png on X11.
    const Image* image = layer->GetImage();
    const BoundingBox<int> box = image->GetContentBox();
    QByteArray png;
    if (!box.IsEmpty()) {
        const QImage whole(image->GetPixels(), image->GetWidth(), image->GetHeight(),
                           int(std::size_t(image->GetWidth()) * 4), QImage::Format_ARGB32_Premultiplied);
        const QImage part = whole.copy(box.x0, box.y0, int(box.Width()), int(box.Height()));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        part.save(&buffer, "PNG", 100);
    }
    data->setData(QStringLiteral("PNG"), png);
    if (!png.isEmpty())
        data->setData(QStringLiteral("image/png"), png);
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

std::unique_ptr<LayerBitmap> SelectionLayerFluidHelper::ReadLayerRecord(Painter* painter,
                                                                        const QByteArray& bytes, bool fluid,
                                                                        QString* error)
{
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    if (!layers)
        return nullptr;
    std::unique_ptr<Layer> made(layers->CreateNewLayer(fluid ? LayerType::FLUID : LayerType::BITMAP,
                                                       ColorA<unsigned char>(0, 0, 0, 0)));
    std::unique_ptr<LayerBitmap> layer(dynamic_cast<LayerBitmap*>(made.get()));
    if (!layer)
        return nullptr;
    made.release();
    QDataStream stream(bytes);
    stream.setVersion(kClipboardStreamVersion);
    if (!layer->Load(stream, error))
        return nullptr;
    if (layer->GetType() != (fluid ? LayerType::FLUID : LayerType::BITMAP)) {
        if (error)
            *error = QObject::tr("The clipboard's layer is of another kind than it claims.");
        return nullptr;
    }
    // Any program may have written this: values that the amount tables cannot take are made safe.
    if (auto* f = dynamic_cast<LayerFluid*>(layer.get())) {
        for (std::int64_t i = 0; i < f->GetMapSize(); ++i) {
            float& m = f->mpMidA[i];
            m = std::isfinite(m) ? std::min(std::max(m, 0.0f), 2999.0f) : 0.0f;
            if (!std::isfinite(f->mpStructure[i]))
                f->mpStructure[i] = 0.0f;
        }
    }
    // A record saved while a layer was being placed says it is not drawn; a pasted layer is. It is shown
    // and open too: the copy of a hidden or locked layer's part is new paint the user asked for.
    layer->SetDoRender(true);
    layer->SetVisible(true);
    layer->SetLocked(false);
    layer->UpdateTargetVars();
    return layer;
}

void SelectionLayerFluidHelper::CopyInPainterThread(Painter* painter, QPointer<GLWidget> canvas,
                                                    const QImage& mask, bool cut,
                                                    const std::shared_ptr<CopyOrder>& order,
                                                    std::uint64_t serial)
{
    // The stroke the user made before the keys comes first: on a busy machine its moves may still be
    // queued, and the copy would take the layer without them (as Undo and the layer commands, it ends
    // the drawing).
    painter->FinishDrawing();
    LayerManager* layers = painter->GetLayerManager();
    if (!layers)
        return;
    Layer* current = layers->GetCurrentLayer();
    if (!is_pixel_layer(current)) {
        show_info(
            QObject::tr("Only a part of a watercolour or bitmap layer can be cut or copied; the current "
                        "layer is neither."));
        return;
    }
    // A cut changes the layer: a locked or hidden one keeps its paint (a copy only reads it).
    if (cut && refuses_edits(painter, current))
        return;
    auto* layer = static_cast<LayerBitmap*>(current);
    // The copy takes what is painted now, wet paint included, without drying it.
    if (layer->GetType() == LayerType::FLUID)
        painter->DryFluidToActiveLayer(false);
    if (!mask.isNull() &&
        mask.size() != QSize(layer->GetImage()->GetWidth(), layer->GetImage()->GetHeight())) {
        show_error(QObject::tr("The selection does not match the layer's size; nothing was cut or copied."));
        return;
    }
    if (!(classify_selected_paint(layer, mask) & 1)) {
        show_info(
            QObject::tr("Nothing is painted inside the selection on the current layer, so the clipboard "
                        "was left as it was."));
        return;
    }
    auto* model = dynamic_cast<LayersModel*>(painter->GetLayersModel());
    if (!model)
        return;
    std::shared_ptr<LayerBitmap> copy(
        dynamic_cast<LayerBitmap*>(model->DuplicateLayer(layers->GetCurrentLayerIndex(), false)));
    if (!copy)
        return;
    // The record is written from the members, which follow the parameters only in the main loop.
    copy->UpdateTargetVars();
    apply_selection_mask(copy.get(), mask, false);
    const QByteArray record = layer_record(copy.get());
    // A paste asked for before the record reaches the clipboard, queued after this job, takes it here.
    order->made = serial;
    order->record = record;
    order->fluid = copy->GetType() == LayerType::FLUID;
    if (QThread* gui = qApp ? qApp->thread() : nullptr)
        exec_in_thread(
            gui,
            [copy, record, order, serial, canvas]() {
                WriteToClipboard(copy, record);
                order->written = serial;
                // Pastes asked for from now on read it from the clipboard: the painter lets go of its own,
                // after the pastes asked for before.
                SelectionLayerFluidHelper* helper = canvas ? canvas->GetSelectionLayerFluidHelper() : nullptr;
                if (!helper || !helper->mpPainter)
                    return;
                helper->mpPainter->ExecuteInPainterThread(
                    [order, serial]() {
                        if (order->made == serial)
                            order->record = QByteArray();
                    },
                    "");
            },
            true, "");
    if (cut)
        ClearSelected(painter, layer, mask, StepName::CUT);
}

void SelectionLayerFluidHelper::PasteInPainterThread(Painter* painter, QPointer<GLWidget> canvas,
                                                     const QByteArray& bytes, bool fluid)
{
    QString error;
    std::unique_ptr<LayerBitmap> layer = ReadLayerRecord(painter, bytes, fluid, &error);
    if (!layer) {
        show_error(paste_error_text(error.isEmpty() ? QObject::tr("The clipboard's layer could not be read.")
                                                    : error));
        return;
    }
    Canvas* doc = painter->GetCanvas();
    if (!doc)
        return;
    const int W = doc->GetWidth(), H = doc->GetHeight();
    const Image* image = layer->GetImage();
    if (image->GetWidth() == W && image->GetHeight() == H) {
        if (image->GetContentBox().IsEmpty()) {
            show_info(nothing_painted_text());
            return;
        }
        // From this canvas size: in place, as one undo step.
        if (!LayerPasteBehaviour::AddNewLayer(painter, std::move(layer)))
            show_error(paste_error_text(QObject::tr("The layer could not be added to the artwork.")));
        return;
    }
    // From another canvas size: the user places it first, centred on the canvas.
    auto behaviour = std::make_shared<LayerPasteBehaviour>(std::move(layer), painter);
    if (!behaviour->HasContent()) {
        show_info(nothing_painted_text());
        painter->UpdateToolsEnabled();
        return;
    }
    const BoundingBox<int> box = behaviour->GetBoundingBox();
    AffineTransform placement;
    placement.SetTranslation(std::floor(W / 2.0 - (box.x0 + box.x1) / 2.0),
                             std::floor(H / 2.0 - (box.y0 + box.y1) / 2.0));
    if (QThread* gui = qApp ? qApp->thread() : nullptr)
        exec_in_thread(
            gui,
            [canvas, behaviour, placement]() {
                if (canvas)
                    canvas->OpenOverlay(behaviour, placement, 0, true);
                else
                    behaviour->Cancel();
            },
            true, "");
}

std::unique_ptr<LayerBitmap>
SelectionLayerFluidHelper::CutSelectionToNewLayer(Painter* painter, LayerBitmap* layer, const QImage& mask)
{
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    auto* model = painter ? dynamic_cast<LayersModel*>(painter->GetLayersModel()) : nullptr;
    if (!layers || !model || !layer)
        return nullptr;
    std::unique_ptr<LayerBitmap> part(
        dynamic_cast<LayerBitmap*>(model->DuplicateLayer(layers->GetLayerIndexById(layer->GetId()), false)));
    if (!part)
        return nullptr;
    // The record and the resampling read the members, which follow the parameters only in the main loop.
    part->UpdateTargetVars();
    apply_selection_mask(part.get(), mask, false);
    // The cut opens the move's group, which is named by its first step.
    ClearSelected(painter, layer, mask, StepName::TRANSFORM);
    return part;
}

std::shared_ptr<LayerBehaviour>
SelectionLayerFluidHelper::StartMovingSelection(Painter* painter, LayerBitmap* layer, const QImage& mask,
                                                const QRect& box, QPointer<SelectionOverlay> selection)
{
    if (!painter->GetLayerManager() || !dynamic_cast<LayersModel*>(painter->GetLayersModel()) || !layer)
        return nullptr;
    const int flags = classify_selected_paint(layer, mask);
    if (!(flags & 1)) {
        show_info(QObject::tr("Nothing is painted inside the selection on the current layer, so there is "
                              "nothing to move."));
        return nullptr;
    }
    const bool cut = (flags & 2) != 0;
    Actions* actions = painter->GetActions();
    // The cut is recorded now, but the move may yet be given up: the redo steps wait aside till it ends.
    if (actions && cut)
        actions->SetRedoAside();
    if (actions)
        actions->BeginMultiAction();
    std::unique_ptr<LayerBitmap> part;
    if (cut) {
        part = CutSelectionToNewLayer(painter, layer, mask);
        if (!part) {
            if (actions) {
                actions->EndMultiAction();
                actions->RestoreRedoAside();
            }
            return nullptr;
        }
    }
    // The history entry the cut was recorded in: only that one is undone when the move is given up, and
    // not at all once the history has moved on (another artwork, say).
    const std::uint64_t cutEntry = cut && actions ? actions->GetCurrentSerial() : 0;
    // Confirmed: the selection follows the content, and the group closes behind the posted move.
    auto onConfirm = [painter, selection](const AffineTransformMapper& m) {
        if (selection)
            selection->TransformSelection(to_qtransform(m));
        painter->ExecuteInPainterThread(
            [painter]() {
                if (Actions* a = painter->GetActions()) {
                    a->EndMultiAction();
                    a->DropRedoAside();
                }
            },
            "");
    };
    // Given up, or dropped with its overlay: a cut is undone, which puts the part back where it was.
    auto onCancel = selection_move_cancel(painter, cutEntry, layer->GetId());
    if (!part)
        return std::make_shared<LayerSelectionBehaviour>(layer->GetId(), painter, onConfirm, onCancel, box);
    return std::make_shared<LayerSelectionBehaviour>(std::move(part), painter, onConfirm, onCancel, box);
}
