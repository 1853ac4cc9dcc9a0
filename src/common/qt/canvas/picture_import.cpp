#include "qt/canvas/picture_import.h"

#include "actions/action_new_layer.h"
#include "actions/actions.h"
#include "core/array_limits.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/image/picture_file_end.h"
#include "model/image/qimage_utils.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/artwork_memory.h"
#include "painter/layers_model.h"
#include "painter/painter.h"

#include <QFileInfo>
#include <QImageReader>
#include <QObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The creation of an imported layer, as the model's new layers are recorded; its undo also makes the layer
// that was current before the import current again.
class ActionImportedLayer : public ActionNewLayer {
public:
    ActionImportedLayer(int layerId, LayerManager* layers, LayersModel* model, int previousCurrentId)
        : ActionNewLayer(layerId, layers, model), mPreviousCurrentId(previousCurrentId)
    {
    }
    void Undo() override
    {
        ActionNewLayer::Undo();
        if (mpLayerManager && mpLayerManager->HasLayerId(mPreviousCurrentId))
            mpLayerManager->SetCurrentLayerById(mPreviousCurrentId, true);
    }

private:
    int mPreviousCurrentId;
};

// Where the history holds the step of that serial number, -1 when it is not there (trimmed, say).
int history_index_of(Actions* actions, std::uint64_t step)
{
    for (int i = actions->GetCount() - 1; i >= 0 && step != 0; --i)
        if (actions->GetSerialAt(i) == step)
            return i;
    return -1;
}

// Set by tests only, while no import is confirmed; read in the painter thread.
std::function<void(PictureImport::ConfirmStage)>& picture_import_stage_hook()
{
    static std::function<void(PictureImport::ConfirmStage)> hook;
    return hook;
}

void reach_stage(PictureImport::ConfirmStage stage)
{
    if (picture_import_stage_hook())
        picture_import_stage_hook()(stage);
}

// A picture's pixels are held by the same rule as a canvas's: no side above kMaxCanvasSide, and no more
// pixels than an array of the program may hold. File > Open states the same limits.
const std::int64_t kImportPixelLimit = std::int64_t(kMaxArrayLength);

// Whether placing a picture of that size on the open artwork fits in the memory free now; otherwise throws
// the reason with what it would take.
void check_import_memory(Painter* painter, const QSize& size)
{
    Canvas* canvas = painter ? painter->GetCanvas() : nullptr;
    if (!canvas || !size.isValid())
        return;
    const int engine = painter->GetEngineType();
    const std::uint64_t need = ArtworkMemory::ImportBytes(size.width(), size.height(), canvas->GetWidth(),
                                                          canvas->GetHeight(), engine);
    const std::uint64_t room = ArtworkMemory::Room(0, 0, engine);
    if (need <= room)
        return;
    const auto gb = [](std::uint64_t tenths) { return QString("%1.%2").arg(tenths / 10).arg(tenths % 10); };
    throw std::runtime_error(
        QObject::tr("The picture is too large for the memory of this computer: placing its "
                    "%1 x %2 pixels takes about %3 GB, and only about %4 GB are free.")
            .arg(size.width())
            .arg(size.height())
            .arg(gb(ArtworkMemory::NeedTenthsOfGb(need)), gb(ArtworkMemory::FreeTenthsOfGb(room)))
            .toStdString());
}

void set_tools_enabled(Painter* painter, bool on)
{
    if (ToolManager* tools = painter ? painter->GetToolManager() : nullptr)
        tools->mEnabled.store(on);
}

} // namespace

void PictureImport::SetStageHookForTest(std::function<void(ConfirmStage)> hook)
{
    picture_import_stage_hook() = std::move(hook);
}

AffineTransform PlacementBehaviour::InitialPlacement(int, int) const
{
    return AffineTransform();
}

PictureImport::PictureImport(const QString& path, Painter* painter) : mpPainter(painter)
{
    Take(QImage(), path, true);
}

PictureImport::PictureImport(const QImage& image, const QString& name, Painter* painter) : mpPainter(painter)
{
    // A picture from memory that is null is an invalid picture, not the name of a file to read.
    Take(image, name, false);
}

void PictureImport::Take(const QImage& image, const QString& name, bool fromFile)
{
    try {
        if (fromFile) {
            // The declared size is read first: a small file may claim more pixels than memory holds. Even
            // the header's read takes what a damaged chunk declares: such a file is refused before.
            if (!png_file_chunks_fit(name))
                throw picture_unreadable(name, png_chunks_refusal());
            QImageReader reader(name);
            reader.setDecideFormatFromContent(true);
            // Unnamed: the message around the refusal names the file already.
            const QSize declared = reader.size();
            check_picture_size(declared, QString(), kImportPixelLimit);
            check_import_memory(mpPainter, declared);
            QImage loaded;
            bool cutShort = false;
            load_image(loaded, name, kImportPixelLimit, &cutShort);
            // A header that did not tell its size: weighed once decoded.
            if (!declared.isValid())
                check_import_memory(mpPainter, loaded.size());
            mImage = loaded;
            // What decoded of a file cut short is placed; the user is told the rest is missing.
            if (cutShort && !mImage.isNull())
                show_warning(picture_cut_short_text(name));
        } else {
            check_picture_size(image.size(), QString(), kImportPixelLimit);
            check_import_memory(mpPainter, image.size());
            mImage = image;
        }
        if (mImage.isNull())
            throw std::runtime_error(QObject::tr("Invalid image").toStdString());
        mName = name.isEmpty() ? QStringLiteral("imported picture") : name;
        // No brush may paint while the picture is being placed.
        set_tools_enabled(mpPainter, false);
    } catch (const std::exception& e) {
        // Nothing was turned off yet: the tools stay as the layer allows them.
        mImage = QImage();
        // The message names the file: a picture that does not decode adds its decoder's reason alone;
        // one too large, the limits it passes.
        QString reason = fromFile ? picture_failure_reason(e) : exception_message(e);
        if (dynamic_cast<const picture_too_large*>(&e))
            reason += QLatin1Char(' ') + picture_too_large::ImportLimitText();
        show_picture_import_failure(reason, name, fromFile);
    }
}

void show_picture_import_failure(const QString& reason, const QString& name, bool fromFile)
{
    if (!fromFile)
        show_error(QObject::tr("Unable to import the image.\n\nError: %1").arg(reason));
    else if (QFileInfo(name).suffix().toLower() == QLatin1String("psd"))
        show_info(QObject::tr("PSD file can not be imported as a single layer.\nPlease use \"File -> "
                              "Open...\" instead."));
    else
        show_error(QObject::tr("Unable to import the file '%1'.\n\nError: %2")
                       .arg(QFileInfo(name).absoluteFilePath(), reason));
}

QString PictureImport::BaseName(const QString& name)
{
    const QString base = QFileInfo(name).baseName();
    return base.isEmpty() ? QStringLiteral("imported picture") : base;
}

AffineTransform PictureImport::InitialPlacement(int canvasWidth, int canvasHeight) const
{
    AffineTransform t;
    if (mImage.isNull() || canvasWidth <= 0 || canvasHeight <= 0)
        return t;
    const double s =
        std::min({1.0, double(canvasWidth) / mImage.width(), double(canvasHeight) / mImage.height()});
    t.SetScale(s);
    t.CenterContent(canvasWidth, canvasHeight, mImage.width(), mImage.height());
    // A picture at its own size lands on whole pixels and keeps them sharp.
    if (s == 1.0)
        t.SetTranslation(std::floor(t.GetTranslationX()), std::floor(t.GetTranslationY()));
    return t;
}

void PictureImport::Cancel()
{
    std::shared_ptr<PlacementBehaviour> self = shared_from_this();
    Painter* painter = mpPainter;
    painter->ExecuteInPainterThread(
        [self, painter]() {
            GUI_PauseResume_ScopedGuard pause(painter);
            // As the current layer allows: a locked or hidden one stays closed to the brushes.
            painter->UpdateToolsEnabled();
        },
        "");
}

void PictureImport::Confirm(const QTransform& contentToCanvas)
{
    std::shared_ptr<PlacementBehaviour> self = shared_from_this();
    mpPainter->ExecuteInPainterThread(
        [self, contentToCanvas]() {
            static_cast<PictureImport*>(self.get())->ConfirmInPainterThread(contentToCanvas);
        },
        "");
}

void PictureImport::ConfirmInPainterThread(const QTransform& contentToCanvas)
{
    Painter* painter = mpPainter;
    GUI_PauseResume_ScopedGuard pause(painter);
    ScopedGuard tools([painter] { painter->UpdateToolsEnabled(); });
    LayerManager* layers = painter->GetLayerManager();
    // Through the model: the Layers panel's rows follow only what the model tells them.
    auto* model = dynamic_cast<LayersModel*>(painter->GetLayersModel());
    Fluid* fluid = painter->GetFluid();
    FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr;
    if (!layers || !model || !engine)
        return;
    const int previous = layers->GetCurrentLayerId();
    LayerFluid* layer = nullptr;
    // The serial numbers of the entry holding the layer's record and of the one holding the paint's, 0 when
    // none was recorded (both are the import's group entry once the layer's record went in).
    std::uint64_t creation = 0;
    std::uint64_t painted = 0;
    Actions* actions = painter->GetActions();
    // A stroke still open belongs to the layer below: its own step, recorded before the import's.
    painter->FinishPendingStrokeAction();
    // The layer and the picture's paint are one step: an undo that took the paint alone would leave an
    // empty layer the user never made. Both are recorded here, in this thread, with the GUI held.
    if (actions)
        actions->BeginMultiAction();
    ScopedGuard group([actions] {
        if (actions)
            actions->EndMultiAction();
    });
    try {
        const QImage picture = mImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull())
            throw std::bad_alloc();
        // Named among the layers there are, before the new one joins them.
        const QString name = layers->MakeUniqueLayerName(BaseName(mName));
        layer = dynamic_cast<LayerFluid*>(model->CreateNewLayer(LayerType::FLUID, 0, false));
        if (!layer)
            return;
        layer->SetName(name.toStdString());
        reach_stage(ConfirmStage::LAYER_MADE);
        if (actions && !actions->IsRecordingBlocked()) {
            const std::uint64_t below = actions->GetCurrentSerial();
            auto* step = new ActionImportedLayer(layer->GetId(), layers, model, previous);
            step->SetStepNameKind(StepName::IMPORT);
            // Noted also when Add throws once the record is stored (a listener told of it, say): that entry
            // holds the layer then, and only its undo may take the layer out.
            ScopedGuard noted([&] {
                if (const std::uint64_t top = actions->GetCurrentSerial(); top != below)
                    creation = top;
            });
            actions->Add(step);
        }
        reach_stage(ConfirmStage::LAYER_RECORDED);
        engine->LoadFromLayerFluid(layer);
        fluid->SetTarget(layer->GetImage(), layer->mpStructure.get());
        // Before the picture is drawn, so that the paint's undo step finds the empty layer.
        painter->UpdateOldSnapPix();

        Image* image = layer->GetImage();
        {
            QImage target(image->GetPixels(), image->GetWidth(), image->GetHeight(),
                          int(std::size_t(image->GetWidth()) * 4), QImage::Format_ARGB32_Premultiplied);
            QPainter p(&target);
            p.setWorldTransform(contentToCanvas, false);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.setBrush(Qt::NoBrush);
            p.setPen(Qt::NoPen);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPointF(0, 0), picture);
        }
        layer->UpdateMidAFromImage();
        engine->LoadFromLayerFluid(layer);
        engine->InvalidateAll();
        const std::uint64_t beforePaint = actions ? actions->GetCurrentSerial() : 0;
        painter->ActionFluidEnd(0);
        if (const std::uint64_t top = actions ? actions->GetCurrentSerial() : 0; top && top != beforePaint)
            painted = top;
        reach_stage(ConfirmStage::PAINTED);
        const BoundingBox<int> box(0, 0, image->GetWidth() - 1, image->GetHeight() - 1);
        image->NotifyChanged(box);
        layers->RedrawBox(box, nullptr);
    } catch (const std::exception& e) {
        // The document goes back to what it was: the half-made layer leaves the stack, through the model.
        // The GUI thread waits meanwhile, so every step above the layer's own was recorded here.
        const int id = layer ? layer->GetId() : -1;
        const int recorded = creation ? history_index_of(actions, creation) : -1;
        bool undone = false;
        if (recorded >= 0) {
            // Undone newest first back to before the layer (its paint first, when that was recorded),
            // each only while it is the current step; the layer's undo takes it out and deletes it.
            std::vector<std::uint64_t> ours;
            for (int i = actions->GetCurrentIndex(); i >= recorded; --i)
                ours.push_back(actions->GetSerialAt(i));
            for (const std::uint64_t step : ours) {
                if (!actions->UndoIfCurrent(step))
                    break;
                undone = step == creation;
            }
        } else if (painted && actions) {
            // No entry holds the layer's record (it had no changes to record): its paint goes, the layer
            // below.
            actions->UndoIfCurrent(painted);
        }
        // No step holds the layer (none recorded, or trimmed while done): out through the model, unrecorded.
        if (!undone && recorded < 0 && id >= 0 && layers->HasLayerId(id)) {
            {
                Actions_CreateNewActions_ScopedGuard unrecorded(actions);
                model->RemoveLayerAtPos(layers->GetLayerIndexById(id));
            }
            if (layers->HasLayerId(previous))
                layers->SetCurrentLayerById(previous, true);
            // It is ours to delete once it is out.
            if (!layers->HasLayerId(id))
                delete layer;
        }
        show_error(QObject::tr("Unable to import the image.\n\nError: %1").arg(exception_message(e)));
    }
}
