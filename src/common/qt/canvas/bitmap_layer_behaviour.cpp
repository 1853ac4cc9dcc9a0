/*
 * Places a picture or a layer's pixels under a transform and writes the result into a fluid layer.
 * InitImage posts the preparation, which fills mImage from one of three sources; Paint then
 * previews it until Confirm or Cancel posts the closing job. The jobs share mImage and mpLayer: a
 * non-null mpLayer means that the layer is hidden and that mImage may look directly into its
 * pixels. Both closing jobs therefore show the layer again and empty mImage.
 */
#include "qt/canvas/bitmap_layer_behaviour.h"

#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/image/qimage_utils.h"
#include "model/image/resampling.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/canvas/picture_import.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QObject>
#include <QPainter>

#include <cstring>
#include <stdexcept>

namespace {

const char* const kDefaultPictureName = "imported picture";

// Off while a picture is placed; back on only as the current layer allows (not locked or hidden).
void bitmap_layer_behaviour_tools(Painter* painter, bool on)
{
    if (!painter)
        return;
    // Switching on asks the painter to work out the state again instead of storing true, which
    // would enable tools on a locked or hidden layer.
    if (on)
        painter->UpdateToolsEnabled();
    else if (ToolManager* tools = painter->GetToolManager())
        tools->mEnabled.store(false);
}

} // namespace

BitmapLayerBehaviour::BitmapLayerBehaviour(LayerBitmap* layer, Painter* painter) : mpPainter(painter)
{
    // Without a layer a picture is handed in through InitImage; reading a file of no name would only
    // report an error.
    if (layer)
        InitImage(QImage(), QString(), layer);
}

void BitmapLayerBehaviour::Paint(QPainter& painter, const AffineTransformMapper& contentToCanvas,
                                 const AffineTransformMapper& canvasToView)
{
    // The canvas rectangle is mapped to the view and intersected with the clip already set. For a
    // turned view mapRect gives the upright rectangle around the turned canvas.
    const Canvas* canvas = mpPainter->GetCanvas();
    painter.save();
    if (canvas)
        painter.setClipRect(
            to_qtransform(canvasToView).mapRect(QRect(0, 0, canvas->GetWidth(), canvas->GetHeight())),
            Qt::IntersectClip);
    BitmapBehaviour::Paint(painter, contentToCanvas, canvasToView);
    painter.restore();
}

BoundingBox<int> BitmapLayerBehaviour::GetBoundingBox() const
{
    // Both corners are inclusive: a 100 x 50 picture gives (0, 0, 99, 49), and a null picture
    // gives the inverted box (0, 0, -1, -1).
    return BoundingBox<int>(0, 0, mImage.width() - 1, mImage.height() - 1);
}

// The posted job holds the bare object and layer pointers, so both have to stay alive until it has
// run.
void BitmapLayerBehaviour::InitImage(const QImage& picture, const QString& name, LayerBitmap* layer)
{
    // The constructor's own call runs before a shared pointer owns the object: it captures the object.
    mpPainter->ExecuteInPainterThread(
        [this, picture, name, layer]() { PrepareInPainterThread(picture, name, layer); }, "");
}

void BitmapLayerBehaviour::SetImage(const QImage& picture, const QString& name)
{
    // Checked before anything is assigned, so a refused picture leaves the layer, name and image
    // as they were.
    if (picture.isNull())
        throw std::runtime_error(QObject::tr("Invalid image").toStdString());
    mpLayer = nullptr;
    mName = name.isEmpty() ? QString::fromLatin1(kDefaultPictureName) : name;
    mImage = picture;
}

void BitmapLayerBehaviour::LoadImage(const QString& path)
{
    mpLayer = nullptr;
    mName = path.isEmpty() ? QString::fromLatin1(kDefaultPictureName) : path;
    QImage loaded;
    load_image(loaded, path);
    if (loaded.isNull())
        throw std::runtime_error(QObject::tr("Unable to load image").toStdString());
    mImage = loaded;
}

// Wraps the layer's own pixel buffer without copying it, with rows of width * 4 bytes (400 for 100
// pixels). The buffer must outlive mImage. Hiding the layer comes last, after the step that can
// refuse it.
void BitmapLayerBehaviour::SetLayer(LayerBitmap* layer)
{
    Image* image = layer ? layer->GetImage() : nullptr;
    if (!image)
        throw std::runtime_error(QObject::tr("Invalid image").toStdString());
    mpLayer = layer;
    mName = QString::fromLatin1(kDefaultPictureName);
    // The preview shares the layer's pixels; the layer is out of the composition meanwhile.
    mImage = QImage(image->GetPixels(), image->GetWidth(), image->GetHeight(),
                    int(std::size_t(image->GetWidth()) * 4), QImage::Format_ARGB32_Premultiplied);
    layer->SetDoRender(false);
}

void BitmapLayerBehaviour::SetImageName(const QImage& picture, const QString& name)
{
    // The picture is only tested here and not stored; the name is all that changes.
    if (picture.isNull())
        throw std::runtime_error(QObject::tr("Invalid image").toStdString());
    mName = name.isEmpty() ? QString::fromLatin1(kDefaultPictureName) : name;
}

QString BitmapLayerBehaviour::GetName() const
{
    // A path such as "pictures/sea.old.png" gives "sea"; the default name has no dot and comes
    // back whole.
    return QFileInfo(mName).baseName();
}

void BitmapLayerBehaviour::PrepareInPainterThread(const QImage& picture, const QString& name,
                                                  LayerBitmap* layer)
{
    try {
        // A picture wins over a layer, and a layer wins over a file name: the name is read as a
        // path only when both others are null.
        if (picture.isNull() && layer)
            SetLayer(layer);
        else if (picture.isNull())
            LoadImage(name);
        else
            SetImage(picture, name);
        bitmap_layer_behaviour_tools(mpPainter, false);
        if (LayerManager* layers = mpPainter->GetLayerManager())
            layers->SetNeedsFullComposite();
    } catch (const std::exception& e) {
        // Undoes a half-finished preparation: the image is dropped before the layer is shown and
        // forgotten, so a later Confirm finds a null image and writes nothing.
        mImage = QImage();
        if (mpLayer)
            mpLayer->SetDoRender(true);
        mpLayer = nullptr;
        bitmap_layer_behaviour_tools(mpPainter, true);
        if (picture.isNull() && layer)
            show_error(QObject::tr("Unable to move the layer.\n\nError: %1").arg(exception_message(e)));
        else
            show_picture_import_failure(picture.isNull() ? picture_failure_reason(e) : exception_message(e),
                                        name, picture.isNull());
    }
}

void BitmapLayerBehaviour::Cancel()
{
    // The job owns a reference, so the object survives until it has run even if the caller lets
    // go. This needs an object already held by a shared pointer.
    std::shared_ptr<BitmapLayerBehaviour> self = shared_from_this();
    mpPainter->ExecuteInPainterThread([self]() { self->CancelInPainterThread(); }, "");
}

void BitmapLayerBehaviour::Confirm(const AffineTransformMapper& contentToCanvas)
{
    std::shared_ptr<BitmapLayerBehaviour> self = shared_from_this();
    // The mapper is captured by value because the caller's reference may be gone when the job
    // runs.
    mpPainter->ExecuteInPainterThread(
        [self, contentToCanvas]() { self->ConfirmInPainterThread(contentToCanvas); }, "");
}

void BitmapLayerBehaviour::CancelInPainterThread()
{
    Painter* painter = mpPainter;
    GUI_PauseResume_ScopedGuard pause(painter);
    LayerManager* layers = painter->GetLayerManager();
    if (mpLayer) {
        mpLayer->SetDoRender(true);
        if (layers) {
            layers->SetNeedsFullComposite();
            layers->RedrawCurrentLayer();
        }
    }
    mImage = QImage();
    painter->UpdateToolsEnabled();
}

void BitmapLayerBehaviour::ConfirmInPainterThread(const AffineTransformMapper& m)
{
    Painter* painter = mpPainter;
    // Created before the restore guard below and so destroyed after it: the layer is back and the
    // tools are updated while the pause still holds.
    GUI_PauseResume_ScopedGuard pause(painter);
    LayerManager* layers = painter->GetLayerManager();
    LayerBitmap* stored = mpLayer;
    // Every end of the placement shows a taken layer again and gives the tools back, and the behaviour
    // lets go of pixels it may share with a layer.
    ScopedGuard restore([this, painter, layers, stored] {
        if (stored)
            stored->SetDoRender(true);
        if (layers)
            layers->SetNeedsFullComposite();
        mImage = QImage();
        painter->UpdateToolsEnabled();
    });
    Fluid* fluid = painter->GetFluid();
    FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr;
    // A null image means that the preparation failed or that the placement has already ended;
    // there is nothing to write, and the guard still tidies up.
    if (mImage.isNull() || !layers || !engine)
        return;
    const QString failure = stored ? QObject::tr("Unable to move the layer.\n\nError: %1")
                                   : QObject::tr("Unable to import the image.\n\nError: %1");
    if (!is_usable_mapper(m)) {
        show_error(failure.arg(QObject::tr("The picture would have no size or an invalid placement.")));
        return;
    }
    try {
        // Only a fluid layer can be rewritten in place. For a taken layer of another type the
        // target stays null and the pixels go into a new layer.
        auto* target =
            stored && stored->GetType() == LayerType::FLUID ? dynamic_cast<LayerFluid*>(stored) : nullptr;
        if (target && layers->GetCurrentLayerId() != target->GetId()) {
            show_error(failure.arg(QObject::tr("The layer is no longer the current layer.")));
            return;
        }
        if (target) {
            // Runs before the pixels and maps are read below, so that what these calls write to
            // the layer is transformed with the rest.
            painter->FinishPendingStrokeAction();
            painter->DryFluidToActiveLayer(false);
        } else {
            auto* model = dynamic_cast<LayersModel*>(painter->GetLayersModel());
            target =
                model ? dynamic_cast<LayerFluid*>(model->CreateNewLayer(LayerType::FLUID, 0, true)) : nullptr;
            if (!target)
                return;
            target->SetName(layers->MakeUniqueLayerName(GetName()).toStdString());
            // The engine and the fluid change over to the new layer before the undo state is taken
            // and the picture is drawn.
            engine->LoadFromLayerFluid(target);
            fluid->SetTarget(target->GetImage(), target->mpStructure.get());
        }
        // The undo step returns to the layer as it was before the placement lands.
        painter->UpdateOldSnapPix();
        Image* image = target->GetImage();
        const int W = image->GetWidth(), H = image->GetHeight();
        const BoundingBox<int> whole(0, 0, W - 1, H - 1);
        if (target == stored) {
            // All arrays are made before any is replaced: a failure leaves the layer whole.
            Image fresh(W, H);
            // Whatever the transformed picture does not cover has to end up transparent. The size
            // is multiplied as size_t: 30000 x 30000 x 4 would overflow an int.
            std::memset(fresh.GetPixels(), 0, std::size_t(W) * H * 4);
            BitmapBehaviour::DrawTransformed(&fresh, mImage, m, true);
            // The maps go through the same matrix as the pixels, which keeps the two aligned.
            const AffineMatrix matrix = {m.forward.m11, m.forward.m12, m.forward.m21,
                                         m.forward.m22, m.forward.dx,  m.forward.dy};
            auto flow = transform_image_zeroed<std::uint8_t>(target->mpFlow.get(), W, H, W, matrix);
            auto midA = transform_image_zeroed<float>(target->mpMidA.get(), W, H, W * 4, matrix);
            // The paper structure moves with the paint, or the two no longer line up.
            auto structure = transform_image_zeroed<float>(target->mpStructure.get(), W, H, W * 4, matrix);
            // Copied, not swapped: the image keeps the layer's opacity and the preview no pixels of its own.
            mImage = QImage();
            // From here on there is one copy and three moves with no allocation between them, so
            // the pixels and maps change together.
            std::memcpy(image->GetPixels(), fresh.GetPixels(), std::size_t(W) * H * 4);
            target->mpFlow = std::move(flow);
            target->mpMidA = std::move(midA);
            target->mpStructure = std::move(structure);
        } else {
            BitmapBehaviour::DrawTransformed(image, mImage, m, true);
            // Pixels without pigment would not be drawn by the engine: the amount follows the alpha.
            target->UpdateMidAFromImage();
        }
        // The engine reloads the changed layer. SetTarget has to follow because mpStructure may
        // have been replaced above, and the pointer the fluid was given earlier would then refer
        // to the old array.
        engine->LoadFromLayerFluid(target);
        fluid->SetTarget(image, target->mpStructure.get());
        engine->InvalidateAll();
        painter->ActionFluidEnd(0);
        // The whole layer is reported as changed, since a transform both clears the old place and
        // fills the new one.
        image->NotifyChanged(whole);
        layers->RedrawBox(whole, nullptr);
    } catch (const std::exception& e) {
        show_error(failure.arg(exception_message(e)));
    }
}
