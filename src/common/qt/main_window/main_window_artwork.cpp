// New artwork, scene settings (resize) and crop: the dialogs, and the tasks they hand to the painter.
#include "qt/main_window/main_window.h"

#include "actions/action_change_paper.h"
#include "actions/actions.h"
#include "core/application_info.h"
#include "core/array_limits.h"
#include "core/dbg.h"
#include "core/exec_in_thread.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image_qt_conversions.h"
#include "model/image/to_qcolor.h"
#include "model/layers/canvas.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "painter/artwork_memory.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "painter/painter_main_loop_lock.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_paper_select.h"
#include "qt/main_window/critical_error.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

#include <cmath>
#include <stdexcept>

namespace {

// The paper a new artwork gets, copied from the dialog in the GUI thread.
struct PaperChoice {
    QString filename;
    QColor color;
    float textureStrength = 0.5f;
    float scale = 1.0f;
    float structureStrength = 0.0015f;
};

PaperChoice paper_of(const DialogNewArtworkBase* dialog)
{
    PaperChoice paper;
    if (!dialog)
        return paper;
    paper.filename = dialog->GetPaperFilename();
    paper.color = dialog->GetPaperColor();
    paper.textureStrength = dialog->GetPaperTextureStrength();
    paper.scale = dialog->GetPaperScale();
    paper.structureStrength = dialog->GetPaintStructureStrength();
    return paper;
}

PaperChoice paper_of(Fluid* fluid)
{
    PaperChoice paper;
    FluidParams::Set& set = fluid->GetParams().GetParameters();
    paper.filename = QString::fromStdString(set.GetString(FluidParameterIds::mPaperFilename)->GetValue());
    paper.color = to_qcolor(set.GetColor(FluidParameterIds::mPaperColor)->GetValue());
    paper.textureStrength = set.GetFloat(FluidParameterIds::renderPaperMultiplier)->GetValue();
    paper.scale = set.GetFloat(FluidParameterIds::mPaperScale)->GetValue();
    paper.structureStrength = set.GetFloat(FluidParameterIds::plasterShiness)->GetValue();
    return paper;
}

void apply_paper(Fluid* fluid, const PaperChoice& paper)
{
    if (!fluid)
        return;
    FluidParams::Set& set = fluid->GetParams().GetParameters();
    ParameterString* name = set.GetString(FluidParameterIds::mPaperFilename);
    const std::string utf8 = paper.filename.toUtf8().toStdString();
    if (name->GetValue() != utf8)
        name->SetValue(utf8);
    if (paper.color.isValid())
        set.GetColor(FluidParameterIds::mPaperColor)->SetValue(to_color(paper.color));
    set.GetFloat(FluidParameterIds::renderPaperMultiplier)->SetValueOutClamped(paper.textureStrength);
    set.GetFloat(FluidParameterIds::mPaperScale)->SetValueOutClamped(paper.scale);
    set.GetFloat(FluidParameterIds::plasterShiness)->SetValueOutClamped(paper.structureStrength);
}

// The margin a dialog's percentage gives, limited to what this product allows around a canvas.
int margin_of(int percent, float widthPlusHeight)
{
    const int margin = int(float(percent) * widthPlusHeight * 0.005f);
    return std::min(margin, detail::ApplicationInfo::Instance().GetMaxSafeBoundary());
}

// A size in pixels as the user typed it, whole; what is no number is shown as it is.
QString shown_side(float v)
{
    return std::isfinite(v) && std::fabs(v) < 1.0e15f ? QString::number(std::llround(double(v)))
                                                      : QString::number(double(v));
}

// Why a canvas of that size is not made: the set-up refuses it (canvas_size_usable), not memory.
QString size_refused_text(float width, float height)
{
    return QCoreApplication::translate("MainWindow",
                                       "A canvas of %1 x %2 pixels cannot be made: each side is from 1 to %3 "
                                       "pixels, and the canvas at most %4 million pixels.")
        .arg(shown_side(width), shown_side(height))
        .arg(kMaxCanvasSide)
        .arg(qlonglong(kMaxArrayLength / 1000000));
}

// Whether the new-artwork set-up makes a canvas of that size with the margin on both sides; otherwise
// says why. A side of less than a pixel is refused too, which the margin would otherwise hide.
bool new_size_taken(float width, float height, int margin)
{
    const float fullWidth = width + 2.0f * float(margin), fullHeight = height + 2.0f * float(margin);
    if (!(width >= 1.0f && height >= 1.0f)) {
        show_error(size_refused_text(width, height));
        return false;
    }
    if (!canvas_size_usable(fullWidth, fullHeight)) {
        show_error(size_refused_text(fullWidth, fullHeight));
        return false;
    }
    return true;
}

// The same for a resize, which truncates the sides as ResizeArtworkNow does.
bool resize_taken(float width, float height, int margin)
{
    const float fullWidth = width + 2.0f * float(margin), fullHeight = height + 2.0f * float(margin);
    // A side of less than a pixel is no size, also where the margin would make one.
    if (std::isfinite(width) && std::isfinite(height) && !(width >= 1.0f && height >= 1.0f)) {
        show_error(size_refused_text(width, height));
        return false;
    }
    if (!std::isfinite(fullWidth) || !std::isfinite(fullHeight) ||
        !canvas_size_usable(std::trunc(fullWidth), std::trunc(fullHeight))) {
        show_error(size_refused_text(fullWidth, fullHeight));
        return false;
    }
    return true;
}

// The margin the dialog's percentage gives for its size, as its owner computes it at OK.
int new_margin(const DialogNewArtworkBase& dialog)
{
    return margin_of(dialog.GetSafeBoundary(),
                     float(std::lround(dialog.GetWidth()) + std::lround(dialog.GetHeight())));
}

int resize_margin(const DialogNewArtworkBase& dialog)
{
    return margin_of(dialog.GetSafeBoundary(), dialog.GetWidth() + dialog.GetHeight());
}

QString fatal_memory_text()
{
    return QCoreApplication::translate("MainWindow",
                                       "Could not allocate enough memory for a new canvas.\n\nTry to "
                                       "close other applications and run %1 again.")
        .arg(detail::ApplicationInfo::Instance().GetProductName());
}

// The job that gives the artwork the paper in the painter thread, recorded as the paper's own step, as
// the Layers panel's paper controls record it: the next stroke's press then passes it (a paper leaves the
// fluid cells alone), and the flow since the stroke before stays that stroke's. Kept as a group of
// parameter records, it stopped the press there, and undoing the next stroke rolled that flow back.
std::function<void()> paper_step(PainterQtInterface* painter, Fluid* fluid, const PaperChoice& after)
{
    return [painter, fluid, after]() {
        if (!painter || !fluid)
            return;
        auto action = std::make_unique<ActionChangePaper>(painter);
        action->StoreBefore();
        apply_paper(fluid, after);
        action->StoreAfter();
        // One step for each choice; one that changed nothing keeps none.
        if (Actions* actions = painter->GetActions(); actions && actions->Add(action.release()))
            actions->CloseCurrentAction();
        if (LayerManager* layers = painter->GetLayerManager())
            layers->InvalidateWholeCanvas();
    };
}

} // namespace

void MainWindow::createArtworkDialogs()
{
    mpDialogNewArtwork = new DialogNewArtwork(this);
    mpDialogPaperSelect = new DialogPaperSelect(this);
    mpDialogNewArtwork->SetDialogPaperSelect(mpDialogPaperSelect);
    mpDialogResizeArtwork = new DialogResizeArtwork(this);
    mpDialogResizeArtwork->SetDialogPaperSelect(mpDialogPaperSelect);
    // A size the set-up refuses is refused at OK, in words, and the dialog stays open with what was
    // typed for the user to correct; it closes only with a size the set-up takes.
    mpDialogNewArtwork->SetAcceptCheck([this](const DialogNewArtworkBase& dialog) {
        const int margin = new_margin(dialog);
        return new_size_taken(dialog.GetWidth(), dialog.GetHeight(), margin) &&
               MemoryTakesArtwork(dialog.GetWidth() + 2.0f * float(margin),
                                  dialog.GetHeight() + 2.0f * float(margin), QString());
    });
    mpDialogResizeArtwork->SetAcceptCheck([this](const DialogNewArtworkBase& dialog) {
        const int margin = resize_margin(dialog);
        return dialog.IsAsOpened() ||
               (resize_taken(dialog.GetWidth(), dialog.GetHeight(), margin) &&
                MemoryTakesArtwork(std::trunc(dialog.GetWidth() + 2.0f * float(margin)),
                                   std::trunc(dialog.GetHeight() + 2.0f * float(margin)), QString()));
    });
    connect(mpDialogNewArtwork, SIGNAL(accepted()), this, SLOT(DialogNewArtworkAccepted()));
    connect(mpDialogResizeArtwork, SIGNAL(accepted()), this, SLOT(DialogResizeArtworkAccepted()));
}

// ---------------------------------------------------------------------------------------------------------
// Paper of the open artwork

bool MainWindow::ChooseArtworkPaper()
{
    PainterQtInterface* painter = mpPainter;
    Fluid* fluid = painter ? painter->GetFluid() : nullptr;
    if (!mpDialogPaperSelect || !fluid)
        return false;
    PaperChoice before;
    {
        PainterMainLoopLock pause(painter);
        before = paper_of(fluid);
    }
    DialogPaperSelect* dialog = mpDialogPaperSelect;
    dialog->SetPaperTexture(before.filename);
    dialog->SetCanvasColor(before.color);
    dialog->SetTextureStrength(before.textureStrength);
    dialog->SetPaperScale(before.scale);
    dialog->SetPaintStructureStrength(before.structureStrength);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    PaperChoice after;
    after.filename = dialog->GetPaperFileName();
    // With no texture listed the artwork keeps the one it has.
    if (after.filename.isEmpty())
        after.filename = before.filename;
    after.color = dialog->GetPaperColor();
    after.textureStrength = dialog->GetTextureStrength();
    after.scale = dialog->GetPaperScale();
    after.structureStrength = dialog->GetPaintStructureStrength();
    RunInPainterThread(paper_step(painter, fluid, after));
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// New artwork

void MainWindow::CreateNewArtwork()
{
    CloseArtwork([this]() {
        // The painter waits while the user decides; the chosen artwork is made once the dialog is closed.
        PainterMainLoopLock pause(mpPainter);
        if (mpDialogNewArtwork)
            mpDialogNewArtwork->exec();
    });
}

void MainWindow::DialogNewArtworkAccepted()
{
    const float width = mpDialogNewArtwork->GetWidth();
    const float height = mpDialogNewArtwork->GetHeight();
    // A refused size is not the next dialog's default.
    if (!SetupNewArtwork(width, height, mpDialogNewArtwork->GetDpi(), int(mpDialogNewArtwork->GetUnits()),
                         new_margin(*mpDialogNewArtwork)))
        mpDialogNewArtwork->RestoreStoredSize();
}

bool MainWindow::SetupNewArtwork(float width, float height, int dpi, int units, int safeBoundary)
{
    // Refused here too, before anything changes: not every caller comes through the dialog's OK.
    if (!new_size_taken(width, height, safeBoundary) ||
        !MemoryTakesArtwork(width + 2.0f * float(safeBoundary), height + 2.0f * float(safeBoundary),
                            QString()))
        return false;
    // The dialog's widgets are read here, in the GUI thread; the painter thread gets a copy.
    const PaperChoice paper = paper_of(mpDialogNewArtwork);
    RunReplacingInPainterThread([this, width, height, dpi, units, safeBoundary, paper]() {
        SetupNewArtwork_Process(width, height, dpi, units, safeBoundary,
                                [paper](Fluid* fluid) { apply_paper(fluid, paper); });
    });
    return true;
}

bool MainWindow::MemoryTakesArtwork(float width, float height, const QString& shownFile, int layers,
                                    std::uint64_t readingBytes) const
{
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    if (!canvas)
        return true;
    const int engine = static_cast<Painter*>(mpPainter)->GetEngineType();
    const std::int64_t w = std::llround(double(width)), h = std::llround(double(height));
    // The first layer is part of the open working state.
    const std::uint64_t need = ArtworkMemory::PaintingBytes(w, h, engine) +
                               std::uint64_t(std::max(layers - 1, 0)) * ArtworkMemory::LayerBytes(w, h) +
                               readingBytes;
    const std::uint64_t room = ArtworkMemory::Room(canvas->GetWidth(), canvas->GetHeight(), engine);
    if (need <= room)
        return true;
    const auto gb = [](std::uint64_t tenths) { return QString("%1.%2").arg(tenths / 10).arg(tenths % 10); };
    const QString shownNeed = gb(ArtworkMemory::NeedTenthsOfGb(need));
    const QString shownRoom = gb(ArtworkMemory::FreeTenthsOfGb(room));
    if (shownFile.isEmpty())
        show_error(
            tr("A canvas of %1 x %2 pixels is too large for the memory of this computer: painting on it "
               "takes about %3 GB, and only about %4 GB are free.")
                .arg(w)
                .arg(h)
                .arg(shownNeed, shownRoom));
    else if (layers <= 1)
        show_error(
            tr("The picture in '%1' is too large for the memory of this computer: painting on its %2 x %3 "
               "pixels takes about %4 GB, and only about %5 GB are free.")
                .arg(shownFile)
                .arg(w)
                .arg(h)
                .arg(shownNeed, shownRoom));
    else
        show_error(tr("The artwork in '%1' is too large for the memory of this computer: painting on its %2 "
                      "layers of %3 x %4 pixels takes about %5 GB, and only about %6 GB are free.")
                       .arg(shownFile)
                       .arg(layers)
                       .arg(w)
                       .arg(h)
                       .arg(shownNeed, shownRoom));
    return false;
}

void MainWindow::SetupNewArtwork_Process(float width, float height, int dpi, int units, int safeBoundary,
                                         const std::function<void(Fluid*)>& paper)
{
    emit ProcessingStart(tr("New Artwork"), tr("Creating a new artwork..."), tr("Done."));
    ScopedGuard end([this]() { emit ProcessingEnd(); });
    PainterQtInterface* painter = mpPainter;
    const float margin = float(safeBoundary);
    const auto content = [painter, safeBoundary, paper]() {
        if (!painter)
            return;
        if (Canvas* canvas = painter->GetCanvas())
            canvas->mSafeBoundary = safeBoundary;
        LayerManager* layers = painter->GetLayerManager();
        if (!layers)
            return;
        layers->CreateNewLayerFluid(ColorA<unsigned char>(0, 0, 0, 0));
        if (paper)
            paper(painter->GetFluid());
        layers->SetCurrentLayerByIndex(0, true);
        layers->RedrawLayerAtIndex(0);
    };
    try {
        PainterSetupNewArtwork(width + 2.0f * margin, height + 2.0f * margin, content);
    } catch (const canvas_size_refused& e) {
        // Refused before anything changed: the document the user had stays, with its name and history.
        show_error(size_refused_text(e.Width(), e.Height()));
        return;
    }
    if (Canvas* canvas = painter ? painter->GetCanvas() : nullptr) {
        if (dpi > 0)
            canvas->mResolution = float(dpi);
        canvas->mUnits = Units::Enum(units >= 0 && units <= 2 ? units : 0);
    }
    SetCurrentFilename("");
    SetSaved(true);
    SetSavedState(true);
}

// ---------------------------------------------------------------------------------------------------------
// Scene settings

void MainWindow::ResizeArtwork()
{
    // As close, save-as and import do: the frames played would be of the size left behind.
    StopTimelinePlayback();
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    if (!canvas || !mpDialogResizeArtwork)
        return;
    PainterMainLoopLock pause(mpPainter);
    const int safe = canvas->mSafeBoundary;
    const float f = canvas->GetSampleFactor();
    const float width = f * canvas->mDocumentWidth - 2.0f * float(safe);
    const float height = f * canvas->mDocumentHeight - 2.0f * float(safe);
    mpDialogResizeArtwork->SetValues(width, height, canvas->mUnits, safe);
    mpDialogResizeArtwork->SetDpi(canvas->mResolution);
    if (Fluid* fluid = mpPainter->GetFluid()) {
        const PaperChoice paper = paper_of(fluid);
        mpDialogResizeArtwork->SetPaper(paper.filename, paper.color, paper.textureStrength, paper.scale,
                                        paper.structureStrength);
    }
    mpDialogResizeArtwork->exec();
}

void MainWindow::DialogResizeArtworkAccepted()
{
    if (!mpPainter || !mpPainter->GetCanvas())
        return;
    const float width = mpDialogResizeArtwork->GetWidth();
    const float height = mpDialogResizeArtwork->GetHeight();
    // Closed with what it opened with: no resize, whose set-up would redo the canvas and empty the undo
    // history for nothing.
    if (!mpDialogResizeArtwork->IsAsOpened() &&
        !ResizeArtwork(width, height, mpDialogResizeArtwork->GetDpi(), int(mpDialogResizeArtwork->GetUnits()),
                       resize_margin(*mpDialogResizeArtwork))) {
        // A refused size is not the next dialog's default.
        mpDialogResizeArtwork->RestoreStoredSize();
        return;
    }
    // The dialog showed the artwork's paper; one chosen there follows the resize (nothing when unchanged).
    const PaperChoice paper = paper_of(mpDialogResizeArtwork);
    if (!paper.filename.isEmpty())
        RunInPainterThread(paper_step(mpPainter, mpPainter->GetFluid(), paper));
}

bool MainWindow::ResizeArtwork(float width, float height, int dpi, int units, int safeBoundary)
{
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    if (!canvas)
        return false;
    // A size the set-up refuses changes nothing: not the wet paint, the autosave copy, the undo history
    // nor the saved state.
    if (!resize_taken(width, height, safeBoundary) ||
        !MemoryTakesArtwork(std::trunc(width + 2.0f * float(safeBoundary)),
                            std::trunc(height + 2.0f * float(safeBoundary)), QString()))
        return false;
    const double previousWidth = canvas->GetWidth();
    const double previousHeight = canvas->GetHeight();
    const int previousMargin = canvas->mSafeBoundary;
    // Corona fields keep their pixel places unless the dialog's "Scale fields" asks otherwise.
    const bool scaleFields = !mpDialogResizeArtwork || mpDialogResizeArtwork->IsScaleMagnets();
    RunInPainterThread([=]() {
        // The wet paint goes into its layer first: the layers are what is resized.
        mpPainter->DryFluidToActiveLayer(true);
        const int oldMargin = mpPainter->GetCanvas()->mSafeBoundary;
        try {
            AutoSaver::Instance().Save(AutoSaver::Occasion::RESIZE);
            ResizeArtworkNow(width, height, dpi, units, safeBoundary, oldMargin, scaleFields);
            return;
        } catch (const canvas_size_refused& e) {
            // Checked above with the same numbers: nothing was resized, there is nothing to go back to.
            show_error(size_refused_text(e.Width(), e.Height()));
            return;
        } catch (const std::exception& e) {
            print_error(QString("Resize to %1 x %2 failed: %3")
                            .arg(double(width))
                            .arg(double(height))
                            .arg(exception_message(e)));
        }
        // The fallbacks neither fall back again nor take another autosave: the copy taken before the
        // failed resize is the good one.
        try {
            ResizeArtworkNow(float(previousWidth - 2.0 * previousMargin),
                             float(previousHeight - 2.0 * previousMargin), dpi, units, previousMargin,
                             previousMargin);
            show_error(tr("Could not allocate enough memory for a new canvas (%1 x %2 pixels), reverting to "
                          "previous "
                          "size (%3 x %4 pixels).")
                           .arg(double(width))
                           .arg(double(height))
                           .arg(previousWidth)
                           .arg(previousHeight));
            return;
        } catch (const std::exception&) {
        }
        const auto small = detail::ApplicationInfo::Instance().GetSmallSize();
        if (double(small.first) * double(small.second) >= double(width) * double(height))
            throw critical_error(fatal_memory_text().toUtf8().toStdString());
        try {
            ResizeArtworkNow(float(small.first), float(small.second), dpi, units, 0, previousMargin);
        } catch (const std::exception&) {
            throw critical_error(fatal_memory_text().toUtf8().toStdString());
        }
        show_error(
            tr("Could not allocate enough memory for a new canvas (%1 x %2 pixels), changing to default "
               "settings.")
                .arg(double(width))
                .arg(double(height)));
    });
    return true;
}

void MainWindow::ResizeArtworkNow(float width, float height, int dpi, int units, int margin, int oldMargin,
                                  bool scaleFields)
{
    PainterQtInterface* painter = mpPainter;
    Fluid* fluid = painter->GetFluid();
    // The set-up resets the fluid's parameters: the artwork keeps its paper.
    const PaperChoice paper = fluid ? paper_of(fluid) : PaperChoice();
    const int newWidth = int(width + 2.0f * float(margin));
    const int newHeight = int(height + 2.0f * float(margin));
    painter->SetupNewArtwork(
        float(newWidth), float(newHeight),
        [this, painter, fluid, paper, width, height, dpi, units, margin, oldMargin, scaleFields]() {
            LayerManager* layers = painter->GetLayerManager();
            Canvas* canvas = painter->GetCanvas();
            // The simulation works on the last fluid layer also while another kind is current: that
            // layer's buffers are replaced below, so the engine must load it again.
            LayerFluid* followed = dynamic_cast<LayerFluid*>(layers->GetCurrentLayer());
            for (int i = 0; !followed && fluid && i < layers->GetLayerCount(); ++i)
                if (auto* l = dynamic_cast<LayerFluid*>(layers->GetLayerByIndex(i)))
                    if (l->GetImage() == fluid->GetTargetImage())
                        followed = l;
            for (int i = 0; i < layers->GetLayerCount(); ++i) {
                if (Layer* layer = layers->GetLayerByIndex(i))
                    layer->Resize(int(width), int(height),
                                  layer->GetType() == LayerType::CORONA ? scaleFields : true, oldMargin,
                                  margin);
            }
            layers->OnArtworkResized();
            canvas->mResolution = float(dpi);
            canvas->mUnits = Units::Enum(units >= 0 && units <= 2 ? units : 0);
            SetSaved(false);
            SetSavedState(false);
            canvas->mSafeBoundary = margin;
            apply_paper(fluid, paper);
            // The simulation starts from its resized layer, whose buffers are new.
            if (followed) {
                if (FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr)
                    engine->LoadFromLayerFluid(followed);
                if (fluid)
                    fluid->SetTarget(followed->GetImage(), followed->mpStructure.get());
            }
            painter->QueueBeforeMainLoop(
                [this, painter]() {
                    exec_in_thread(
                        qApp->thread(),
                        [self = QPointer<MainWindow>(this)]() {
                            if (self)
                                self->RefreshCurrentFilename();
                        },
                        true, "");
                    if (LayerManager* l = painter->GetLayerManager()) {
                        l->InvalidateWholeCanvas();
                        l->RedrawCurrentLayer();
                    }
                },
                true);
            layers->SetCurrentLayerByIndex(0, true);
            // The set-up rebuilt the Layers panel's rows, which drops the highlight: told even when the
            // current row did not change, the panel highlights it again.
            layers->NotifyCurrentLayerIndex(layers->GetCurrentLayerIndex());
            layers->InvalidateWholeCanvas();
            // Vector strokes are painted again at the new size, behind the processing display.
            if (auto* full = dynamic_cast<Painter*>(painter))
                full->RepaintAllEditableLayers();
        },
        true);
}
