// The main window's links to the canvas widget and the painter. Everything the window asks of the
// painter thread or the canvas widget passes through the functions of this file.
#include "qt/main_window/main_window.h"
#include "qt/panels/panel_tilt.h"
#include "qt/widgets/widget_states.h"

#include "qt/panels/timeline_dock.h"

#include "qt/dialogs/dialog_question.h"
#include "qt/dialogs/dialog_tutorial.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/panel_stencils.h"

#include "qt/canvas/glwidget.h"
#include "qt/canvas/panel_navigator.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_gradients.h"

#include "actions/action.h"
#include "actions/actions.h"
#include "core/application_info.h"
#include "core/array_limits.h"
#include "core/file_utils.h"
#include "core/instance_lock.h"
#include "core/platform_paths.h"
#include "core/scoped_guard.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "files/archive_text.h"
#include "files/file_format_aquarelle.h"
#include "files/file_format_psd.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/image/picture_file_end.h"
#include "model/image/qimage_utils.h"
#include "model/layers/canvas.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter_aquarelle.h"
#include "painter/painter_main_loop_lock.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "view/viewport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace {

GLWidget* canvas_of(QWidget* widget)
{
    return static_cast<GLWidget*>(widget);
}

Painter* as_painter(PainterQtInterface* painter)
{
    return static_cast<Painter*>(painter);
}

// The status line's words when old undo steps went for memory: how many steps are left to undo.
QString undo_steps_let_go_text(int undoable)
{
    return undoable == 1
               ? QCoreApplication::translate("MainWindow",
                                             "Older undo steps were let go to stay within the memory "
                                             "limit: 1 step can be undone.")
               : QCoreApplication::translate("MainWindow",
                                             "Older undo steps were let go to stay within the memory "
                                             "limit: %1 steps can be undone.")
                     .arg(undoable);
}

} // namespace

QWidget* MainWindow::CreateCanvasWidget()
{
    auto* canvas = new GLWidget(this);
    canvas->setObjectName("CanvasArea");
    mpPainter = canvas->GetPainter();
    return canvas;
}

void MainWindow::ConnectPainter()
{
    if (!mpPainter)
        return;
    connect(mpPainter, &PainterQtInterface::PainterCoreInitialized, this,
            &MainWindow::PainterCoreInitialized);
    connect(mpPainter, &PainterQtInterface::SavedStateChanged, this, &MainWindow::OnSavedStateChanged);
    connect(mpPainter, &PainterQtInterface::HistoryStepsChanged, this, &MainWindow::OnHistoryStepsChanged);
    connect(mpPainter, &PainterQtInterface::UndoStepsLetGo, this, [this](int undoable) {
        statusBar()->showMessage(undo_steps_let_go_text(undoable), 10000);
        mLetGoWordsUndoable = undoable;
    });
}

void MainWindow::ForgetStaleLetGoWords()
{
    // The words name how many steps can be undone: once an undo, a redo or a new step changed that,
    // they would tell a count that no longer holds (the history tells its steps before its relief).
    if (mLetGoWordsUndoable < 0 || mHistorySteps.undoable == mLetGoWordsUndoable)
        return;
    if (statusBar()->currentMessage() == undo_steps_let_go_text(mLetGoWordsUndoable))
        statusBar()->clearMessage();
    mLetGoWordsUndoable = -1;
}

void MainWindow::StopCanvasThreads()
{
    // No autosave may reach the painter once it is gone.
    AutoSaver& saver = AutoSaver::Instance();
    if (mpPainter && saver.GetPainter() == as_painter(mpPainter))
        saver.SetPainter(nullptr);
    if (mpPanelNavigator)
        mpPanelNavigator->ReleasePainter();
    if (mpPanelGradients)
        mpPanelGradients->SetPainter(nullptr);
    if (mpPanelLayers)
        mpPanelLayers->ReleasePainter();
    if (mpPanelColors)
        mpPanelColors->SetPainter(nullptr);
    if (mpPanelStencils)
        mpPanelStencils->SetPainter(nullptr);
    if (mpPanelTilt)
        mpPanelTilt->ReleasePainter();
    if (mpCanvasWidget)
        canvas_of(mpCanvasWidget)->StopPainterThread();
    mpPainter = nullptr;
}

bool MainWindow::IsPainterCoreInitialized() const
{
    return mpPainter != nullptr && mCoreInitialized && as_painter(mpPainter)->IsCoreInitialized();
}

void MainWindow::RunInPainterThread(const std::function<void()>& function)
{
    if (!mpPainter) {
        function();
        return;
    }
    PainterMainLoopLock lock(mpPainter);
    mpPainter->ExecuteInPainterThread(function, "");
}

void MainWindow::QueueBeforeMainLoop(const std::function<void()>& function)
{
    if (mpPainter)
        mpPainter->QueueBeforeMainLoop(function, true);
}

bool MainWindow::IsSaved() const
{
    return !mpPainter || mpPainter->IsSaved();
}

bool MainWindow::IsSavedState() const
{
    return !mpPainter || as_painter(mpPainter)->IsSavedNatively();
}

void MainWindow::SetSaved(bool saved)
{
    if (!mpPainter)
        return;
    if (Actions* actions = mpPainter->GetActions()) {
        if (saved)
            actions->MarkSaved();
        else
            actions->ForgetSaved();
    }
    mpPainter->SetSaved(saved);
    mSavedStepNative.store(saved && IsSavedState());
}

void MainWindow::SetSavedState(bool saved)
{
    if (!mpPainter)
        return;
    as_painter(mpPainter)->SetSavedState(saved);
    mSavedStepNative.store(saved);
}

void MainWindow::FollowSavedStep()
{
    if (!mpPainter)
        return;
    Actions* actions = mpPainter->GetActions();
    const bool atSaved = actions && actions->IsAtSavedStep();
    const bool wasSaved = IsSaved();
    mpPainter->SetSaved(atSaved);
    if (atSaved)
        as_painter(mpPainter)->SetSavedState(mSavedStepNative.load());
    if (wasSaved != atSaved)
        RefreshCurrentFilename();
}

bool MainWindow::PainterSetupNewArtwork(float width, float height, const std::function<void()>& content)
{
    if (!mpPainter)
        return false;
    // The content says it ran to its end: a set-up that gave the canvas another content never does.
    bool whole = false;
    ++mSetUpsEntered;
    const bool made = mpPainter->SetupNewArtwork(
        width, height,
        [&content, &whole]() {
            content();
            whole = true;
        },
        false);
    return made && whole;
}

bool MainWindow::FileHoldsArtwork(const QString& suffix) const
{
    if (suffix == FileFormatAquarelle::GetExtension())
        return true;
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!layers)
        return false;
    // The painter may remove or replace layers meanwhile: count and kinds are read under one hold.
    std::lock_guard<NamedMutex> lock(layers->GetMutex());
    const int count = layers->GetLayerCount();
    if (count < 1 || (count > 1 && suffix != "psd"))
        return false;
    for (int i = 0; i < count; ++i) {
        Layer* layer = layers->GetLayerByIndex(i);
        if (!layer || (layer->GetType() != LayerType::BITMAP && layer->GetType() != LayerType::FLUID))
            return false;
    }
    return true;
}

bool MainWindow::CanSaveWithoutLoss(const QString& suffix) const
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    std::unique_lock<NamedMutex> lock;
    if (layers)
        lock = std::unique_lock<NamedMutex>(layers->GetMutex());
    if (suffix == "png" || suffix == "tga") {
        if (!layers || !canvas || layers->GetLayerCount() != 1 || canvas->mSafeBoundary != 0)
            return false;
        Layer* current = layers->GetCurrentLayer();
        return current && current->GetType() == LayerType::BITMAP;
    }
    if (suffix == "psd") {
        if (!layers || !canvas || canvas->mSafeBoundary != 0)
            return false;
        for (int i = 0; i < layers->GetLayerCount(); ++i) {
            Layer* layer = layers->GetLayerByIndex(i);
            if (!layer || layer->GetType() != LayerType::BITMAP)
                return false;
        }
        return true;
    }
    return suffix == FileFormatAquarelle::GetExtension();
}

void MainWindow::PainterUndo()
{
    RunHistoryStep(true);
}

void MainWindow::PainterRedo()
{
    RunHistoryStep(false);
}

void MainWindow::RunHistoryStep(bool undo)
{
    Painter* painter = mpPainter ? as_painter(mpPainter) : nullptr;
    if (!painter)
        return;
    auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    // An open frame takes the step itself: it is given up, and the history stays where it is.
    if (canvas && canvas->TakeHistoryStepInFrame(undo))
        return;
    const auto step = [painter, undo]() { undo ? painter->Undo() : painter->Redo(); };
    // Values typed into a vector stroke's frame are a step of their own, as a press and a nudge make them:
    // the undo takes only them, and a redo tail stays.
    VectorPathEditor* editor = canvas ? canvas->GetPathEditor() : nullptr;
    if (editor && editor->KeepTypedValues()) {
        // Behind the typed step's record, which is on its way in the painter thread's jobs.
        painter->ExecuteInPainterThread([painter, step]() { painter->QueueBeforeMainLoop(step, true); },
                                        "MainWindow::RunHistoryStep");
        return;
    }
    painter->QueueBeforeMainLoop(step, true);
}

void MainWindow::PausePainterForGood()
{
    if (mpPainter)
        mpPainter->Pause();
}

void MainWindow::ShowProcessingAgain()
{
    ShowProcessingDialogNow();
}

void MainWindow::RequestCanvasFullUpdate()
{
    if (mpCanvasWidget)
        canvas_of(mpCanvasWidget)->RequestFullUpdate();
}

void MainWindow::StartCanvasPeriodicUpdate()
{
    if (mpCanvasWidget)
        canvas_of(mpCanvasWidget)->StartPeriodicUpdate();
}

void MainWindow::ReleaseHeldKeyboardAction()
{
    KeyboardActionManager::Instance().ReleaseHeldAction();
}

bool MainWindow::OfferKeyToShortcuts(QKeyEvent* event, bool press)
{
    // Keyboard actions act on the painter's tools: nothing to act on before its core exists.
    if (!IsPainterCoreInitialized())
        return false;
    return press ? KeyboardActionManager::Instance().KeyPress(event)
                 : KeyboardActionManager::Instance().KeyRelease(event);
}

void MainWindow::CloseCurrentUndoStep()
{
    Actions* actions = IsPainterCoreInitialized() ? mpPainter->GetActions() : nullptr;
    if (actions)
        actions->CloseCurrentAction();
}

void MainWindow::SetCanvasCursorShown(bool shown)
{
    if (mpCanvasWidget)
        canvas_of(mpCanvasWidget)->ShowCursorSet(shown);
}

bool MainWindow::IsCanvasCursorShown() const
{
    return !mpCanvasWidget || canvas_of(mpCanvasWidget)->ShowCursorGet();
}

QString MainWindow::CanvasSizeText() const
{
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    return canvas ? canvas->GetSizeString() : QString();
}

namespace {

// The flat formats the writer stores with an alpha channel.
bool keeps_transparency(const QString& suffix)
{
    return suffix == "png" || suffix == "tif" || suffix == "tiff" || suffix == "webp";
}

// A picture opened as an artwork lies on a plain paper: the grain of the paper a new artwork gets would
// shade every pixel, and a save with nothing painted would write a darker picture than the one opened.
// The user may give it a grain afterwards (the paper dialog).
void lay_on_plain_paper(Fluid* fluid)
{
    if (!fluid)
        return;
    fluid->GetParams()
        .GetParameters()
        .GetFloat(FluidParameterIds::renderPaperMultiplier)
        ->SetValueOutClamped(0.0f);
}

// Whether a picture of 32-bit pixels with alpha (premultiplied or not) has a pixel that is not opaque.
bool has_transparency(const QImage& picture)
{
    if (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return true;
    }
    return false;
}

} // namespace

void MainWindow::WriteArtwork(const QString& path, const QString& suffix, const QImage& cachedFrame)
{
    if (!mpPainter)
        throw std::runtime_error(tr("There is no artwork to save.").toStdString());
    // The last stroke is a step of its own before the file takes the history's position.
    as_painter(mpPainter)->FinishPendingStrokeAction();
    mpPainter->DryFluidToActiveLayer(true);
    if (suffix == FileFormatAquarelle::GetExtension()) {
        FileFormatAquarelle format(mpPainter);
        const ArtworkSaveReport report = format.Save(path, ScratchImagePair::Instance().GetOuterImage());
        SetSaved(true);
        SetSavedState(true);
        // The user has a saved copy now: the recovery copy is no longer needed.
        if (path != AutoSaver::Instance().GetFilePath())
            AutoSaver::Instance().RemoveFiles();
        const QStringList notes = report.Notes();
        if (!notes.isEmpty())
            show_info(notes.join("\n"));
        return;
    }
    if (suffix == "psd") {
        const PsdSaveReport report = FileFormatPsd(mpPainter).Save(path);
        const QStringList notes = report.Notes();
        if (!notes.isEmpty())
            show_info(notes.join("\n"));
        return;
    }

    Canvas* canvas = mpPainter->GetCanvas();
    if (!canvas || !canvas->GetImage())
        throw std::runtime_error(tr("There is no artwork to save.").toStdString());
    // The drawable area only: the safe boundary's margin is not part of the picture. A rendered
    // animation frame, drawn at the sample factor, is written at the canvas's full size.
    QImage image;
    if (!cachedFrame.isNull()) {
        const QSize full(canvas->GetImage()->GetWidth(), canvas->GetImage()->GetHeight());
        image = cachedFrame.convertToFormat(QImage::Format_ARGB32);
        if (image.size() != full)
            image = image.scaled(full, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else {
        // The canvas keeps premultiplied colour: converted, half-transparent paint keeps its colour.
        image = to_qimage_const_box_format(*canvas->GetImage(), QImage::Format_ARGB32_Premultiplied,
                                           canvas->GetSafeBox())
                    .convertToFormat(QImage::Format_ARGB32);
    }
    // A conversion short of memory gives no picture: the save says so (SaveFile_Process).
    if (image.isNull())
        throw std::bad_alloc();
    // A format without transparency would write the hidden paper's clear pixels as black: it gets a white
    // ground, as a sheet behind the paint.
    if (!keeps_transparency(suffix)) {
        QImage ground(image.size(), QImage::Format_RGB32);
        if (ground.isNull())
            throw std::bad_alloc();
        ground.fill(Qt::white);
        QPainter paint(&ground);
        paint.drawImage(0, 0, image);
        paint.end();
        image = ground;
    }
    // Rounded as the archive writes it, so that opening snaps it back to the resolution it was.
    const int dpm = archive_text::dots_per_metre(canvas->mResolution);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);

    const QByteArray format = suffix.toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        throw std::runtime_error(
            tr("The format '%1' cannot be written; the formats that can are .tav, .psd, .png, .jpg, .bmp and "
               ".tif.")
                .arg(suffix.isEmpty() ? QFileInfo(path).fileName() : "." + suffix)
                .toStdString());
    // Encoded in memory first: the TIFF plugin writes through seeks that lose the file's write errors, and
    // a save must never put a cut-off file in place of the old one.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (suffix == "jpg" || suffix == "jpeg") {
            Settings settings;
            settings.beginGroup("general");
            writer.setQuality(settings.ValueInt("jpeg_quality", 99));
            settings.endGroup();
        }
        if (!writer.write(image))
            throw std::runtime_error(std::string());
    }
    QString reason;
    if (!write_whole_file(path, bytes, &reason))
        throw std::runtime_error(reason.toStdString());
}

namespace {

// Whether a picture of that size can be opened as a canvas (canvas_size_usable); otherwise says so with the
// canvas's limits. An unknown size or a side of none passes: the decoder finds out.
bool canvas_takes_picture(const QSize& size, const QString& shown)
{
    if (size.width() < 1 || size.height() < 1 ||
        canvas_size_usable(float(size.width()), float(size.height())))
        return true;
    show_error(picture_too_large::CanvasText(shown, size.width(), size.height()));
    return false;
}

} // namespace

MainWindow::ArtworkRead MainWindow::ReadArtwork(const QString& path, const QString& suffix)
{
    if (!mpPainter)
        return ArtworkRead::REFUSED;
    const QString shown = QFileInfo(path).absoluteFilePath();
    PainterQtInterface* painter = mpPainter;
    if (suffix == FileFormatAquarelle::GetExtension()) {
        auto format = std::make_shared<FileFormatAquarelle>(mpPainter);
        std::pair<float, float> size{0.0f, 0.0f};
        int layerCount = 0, safeBoundary = 0, units = 0;
        float sampling = 1.0f;
        if (!format->CheckFile(path, &size, &layerCount, &safeBoundary, &units, &sampling) ||
            !MemoryTakesArtwork(size.first, size.second, shown, layerCount))
            return ArtworkRead::REFUSED;
        const bool whole =
            PainterSetupNewArtwork(size.first, size.second, [painter, format, path, safeBoundary, units]() {
                if (Canvas* canvas = painter->GetCanvas()) {
                    canvas->mSafeBoundary = safeBoundary;
                    canvas->mUnits = Units::Enum(units);
                }
                // No stroke may start on a half-loaded artwork.
                DrawingBlockScope noDrawing(painter);
                if (!format->Load(path))
                    throw std::runtime_error(tr("Unable to load the artwork.").toStdString());
            });
        return whole ? ArtworkRead::WHOLE : ArtworkRead::REPLACED;
    }
    if (suffix == "psd") {
        // A file that cannot even be pinged, or is larger than a canvas can be, leaves the current artwork
        // as it is.
        QSize size(0, 0);
        bool pinged = false;
        PsdPing layout;
        try {
            pinged = FileFormatPsd(mpPainter).Ping(path, &size, &layout);
        } catch (const picture_too_large& e) {
            show_error(picture_too_large::CanvasText(shown, e.Width(), e.Height()));
            return ArtworkRead::REFUSED;
        } catch (const std::exception& e) {
            show_error(tr("Unable to open the file '%1'.\n\nError: %2").arg(shown, exception_message(e)));
            return ArtworkRead::REFUSED;
        }
        if (!pinged || size.width() <= 0 || size.height() <= 0) {
            show_error(tr("Unable to open the file '%1'.").arg(shown));
            return ArtworkRead::REFUSED;
        }
        if (!canvas_takes_picture(size, shown))
            return ArtworkRead::REFUSED;
        // Before its layers are decoded: all of them, and what the decoding holds beside them.
        if (!MemoryTakesArtwork(float(size.width()), float(size.height()), shown, layout.layers,
                                layout.decodedBytes))
            return ArtworkRead::REFUSED;
        // Every layer is decoded before the document goes: a layer that does not decode leaves it too.
        std::shared_ptr<PsdLayers> layers;
        try {
            layers = FileFormatPsd::Read(path);
        } catch (const std::exception& e) {
            show_error(tr("Unable to open the file '%1'.\n\nError: %2").arg(shown, exception_message(e)));
            return ArtworkRead::REFUSED;
        }
        const bool whole =
            PainterSetupNewArtwork(float(size.width()), float(size.height()), [painter, layers]() {
                // No stroke may start on a half-loaded artwork.
                DrawingBlockScope noDrawing(painter);
                // A load that fails ends like a failed native load, so the file never stays current over an
                // empty canvas that a later Save would write into it.
                // A file of this program's holds its paper; another's picture lies on a plain one.
                if (!FileFormatPsd::HoldsPaper(*layers))
                    lay_on_plain_paper(painter->GetFluid());
                if (!FileFormatPsd(painter).Apply(*layers))
                    throw std::runtime_error(tr("Unable to load the artwork.").toStdString());
                if (LayerManager* manager = painter->GetLayerManager())
                    manager->SetCurrentLayerByIndex(0, true);
            });
        // Opened unchanged, but a PSD does not hold everything an artwork has: not a complete save.
        return whole ? ArtworkRead::WHOLE_FLAT : ArtworkRead::REPLACED;
    }

    // A flat picture becomes one fluid layer; the current artwork stays when it cannot be read.
    QImage picture;
    // Why it did not decode, when the file says: a damaged PNG chunk, or data that do not decode whole.
    QString reason;
    try {
        // A damaged PNG is refused before its reader takes what a chunk declares.
        if (!png_file_chunks_fit(path)) {
            reason = png_chunks_refusal();
        } else {
            QImageReader reader(path);
            // A size no canvas can have is refused with the canvas's limits, before any decoding, and
            // once more for what was decoded (a header may not tell its size). Within them, what
            // painting on it takes decides, before it is decoded too, or once decoded when the header does
            // not tell.
            const QSize declared = reader.size();
            if (!canvas_takes_picture(declared, shown))
                return ArtworkRead::REFUSED;
            if (declared.isValid() &&
                !MemoryTakesArtwork(float(declared.width()), float(declared.height()), shown))
                return ArtworkRead::REFUSED;
            picture = reader.read();
            if (!canvas_takes_picture(picture.size(), shown))
                return ArtworkRead::REFUSED;
            if (!declared.isValid() && !picture.isNull() &&
                !MemoryTakesArtwork(float(picture.width()), float(picture.height()), shown))
                return ArtworkRead::REFUSED;
            // A file whose content is a picture the readers know, and whose data do not decode or end
            // early, is damaged.
            if (picture.isNull() &&
                (reader.error() == QImageReader::InvalidDataError || picture_file_cut_short(path)))
                reason = picture_damaged_reason();
        }
    } catch (const std::bad_alloc&) {
        picture = QImage();
    } catch (const picture_too_large& e) {
        show_error(QString::fromUtf8(e.what()));
        return ArtworkRead::REFUSED;
    } catch (const std::exception& e) {
        show_error(tr("Unable to open the file '%1'.\n\nError: %2").arg(shown, exception_message(e)));
        return ArtworkRead::REFUSED;
    }
    if (picture.isNull()) {
        if (reason.isEmpty())
            show_error(tr("Unable to open the file '%1'.").arg(shown));
        else
            show_error(tr("Unable to open the file '%1'.\n\nError: %2").arg(shown, reason));
        return ArtworkRead::REFUSED;
    }
    // Some readers decode a file cut short without a word, filling what it lacks: it opens with the
    // warning, and untitled, so that a save does not write the filled picture over the file.
    const bool cutShort = picture_file_cut_short(path);
    // Clear pixels stay clear: the paper is hidden under a picture that has them, as a saved picture with
    // the paper hidden has them.
    const bool alpha = picture.hasAlphaChannel();
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool clear = alpha && has_transparency(picture);
    const float dpi = archive_text::dpi_from_dots_per_metre(picture.dotsPerMeterX());
    const bool whole = PainterSetupNewArtwork(
        float(picture.width()), float(picture.height()), [painter, picture, dpi, clear]() {
            Fluid* fluid = painter->GetFluid();
            lay_on_plain_paper(fluid);
            if (clear && fluid)
                fluid->GetParams().GetParameters().GetBool(FluidParameterIds::mPaperVisible)->SetValue(false);
            LayerManager* layers = painter->GetLayerManager();
            LayerFluid* layer = layers->CreateNewLayerFluid(ColorA<unsigned char>(0, 0, 0, 0));
            {
                QImage target = to_qimage(*layer->GetImage());
                QPainter p(&target);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(0, 0, picture);
            }
            // The new layer is already in the stack, on top.
            layers->SetCurrentLayerByIndex(layers->GetLayerCount() - 1, true);
            layer->UpdateMidAFromImage();
            if (FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr)
                engine->LoadFromLayerFluid(layer);
            layers->RedrawWholeLayer(layer);
            layers->InvalidateWholeCanvas();
            if (Canvas* canvas = painter->GetCanvas())
                canvas->mResolution = dpi;
        });
    if (!whole)
        return ArtworkRead::REPLACED;
    if (cutShort) {
        show_warning(picture_cut_short_text(path));
        return ArtworkRead::PART;
    }
    return ArtworkRead::WHOLE_FLAT;
}

void MainWindow::ZoomView(int step)
{
    PainterQtInterface* painter = mpPainter;
    if (!painter)
        return;
    painter->QueueBeforeMainLoop(
        [painter, step]() {
            Viewport* view = painter->GetViewport();
            if (!view)
                return;
            switch (step) {
            case 0:
                view->ZoomIn();
                break;
            case 1:
                view->ZoomOut();
                break;
            case 2:
                view->Zoom100();
                break;
            default:
                view->FitToWindow();
                break;
            }
        },
        true);
}

void MainWindow::ToggleGreyscaleView()
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (layers)
        layers->SetIsGrayscaleView(!layers->IsGrayscaleView());
}

void MainWindow::ImportPictureFile(const QString& path)
{
    if (mpCanvasWidget)
        canvas_of(mpCanvasWidget)->ImportPicture(path);
}

void MainWindow::ImportPictureImage(const QImage& image)
{
    if (mpCanvasWidget)
        canvas_of(mpCanvasWidget)->ImportPicture(image, QString());
}

void MainWindow::PainterCoreInitialized()
{
    if (mCoreInitialized || !mpPainter)
        return;
    mCoreInitialized = true;
    mCoreSetUpRunning = true;
    // A box raised while the panels set themselves up (a stencil library file that does not read) would
    // come over docks not yet laid out: its text waits until they are, below.
    auto held = std::make_shared<std::vector<std::pair<UserMessageKind::Enum, QString>>>();
    auto boxes = std::make_shared<UserMessagePresenter>(set_user_message_presenter(
        [held](UserMessageKind::Enum kind, const QString& text) { held->emplace_back(kind, text); }));
    auto holding = std::make_shared<bool>(true);
    QPointer<MainWindow> window(this);
    const auto tell = [held, boxes, holding, window]() {
        if (!*holding)
            return;
        *holding = false;
        set_user_message_presenter(*boxes);
        // A box closes the first start's tour (a popup) when it opens: the tour comes back after.
        DialogTutorial* tour = window ? window->mpDialogTutorial.get() : nullptr;
        const bool touring = tour && tour->isVisible() && !held->empty();
        for (const auto& [kind, text] : *held)
            if (*boxes)
                (*boxes)(kind, text);
        held->clear();
        if (touring && window && !tour->isVisible())
            tour->Display(true);
    };
    // Also when a step below throws.
    ScopedGuard tellAtLast(tell);
    ParseArgs_InitializationStart(QCoreApplication::arguments());
    // Last of all, also when a step below throws: the replays start after everything else is set up.
    ScopedGuard argumentsEnd([this]() { ParseArgs_InitializationEnd(QCoreApplication::arguments()); });
    // What the panels and the restored widget states change while they set themselves up is no step
    // of the user's; lifted before the requests that waited for the core, which are the user's.
    auto noRecording = std::make_unique<Actions_CreateNewActions_ScopedGuard>(mpPainter->GetActions());
    ToolPanelsPainterReady();
    ConnectPaintingNotifications();
    if (Actions* actions = mpPainter->GetActions()) {
        // The call is posted from the painter thread and may arrive after the window has gone.
        QPointer<MainWindow> self(this);
        actions->AddActionCallback(thread(), [self](ActionType::Enum type) {
            if (self && type != ActionType::ACTION_SELECTION)
                self->FollowSavedStep();
        });
        // Any road of an undo or redo (keys, menu, tool bar, panel) ends in the history.
        actions->AddUndoCallback(thread(), [self]() {
            if (self)
                self->FollowSavedStep();
        });
        actions->AddRedoCallback(thread(), [self]() {
            if (self)
                self->FollowSavedStep();
        });
        // And what moves the saved position with no step of its own: a value typed back to what it was
        // at the save, a history emptied by a stroke that could not be recorded.
        actions->AddSavedCallback(thread(), [self]() {
            if (self)
                self->FollowSavedStep();
        });
    }
    ConnectNavigatorPanel();
    ConnectCoronaFieldEditor();
    // The view's guides and the fields' snapping start as View > Snap to Canvas shows; a file opened
    // below may still set them.
    if (mpActionSnapToCanvas)
        LockOnGuides(mpActionSnapToCanvas->isChecked());
    if (mpTimelineDock) {
        mpTimelineDock->SetPainter(mpPainter);
        ConnectTimelineFields();
        mpTimelineDock->PainterInitializationFinished();
        // The keyboard actions exist by now: the buttons name their shortcuts.
        mpTimelineDock->UpdateTooltips();
    }
    ConnectPanelGradients();
    ConnectDialogsToPainter();
    ConnectPanelLayers();
    ConnectPanelColors();
    ConnectPanelStencils();
    if (mpPanelTilt) {
        mpPanelTilt->mpPainter = mpPainter;
        mpPanelTilt->SetPainter();
        // The remembered entries first (a saved accelerometer switches on), then the dial's vectors.
        if (auto settings = mpPanelTilt->GetWidgetSettings())
            settings->Load();
    }
    CreateDebugPanel();
    SetCurrentFilename("");
    // Every registered widget takes back its saved state, the docks' collapse buttons among them.
    ApplicationSettings::Instance().LoadAll();
    if (!mHasSavedLayout)
        SetDefaultDockSizes();
    // The docks have their sizes: from now on the tool buttons follow their dock's width. Laid out now
    // on every start: the style sheet, applied once the window was built, gave the brush row's buttons
    // the height of any button, and a start on restored docks had nothing else size them again.
    if (mpPanelBrushes) {
        mpPanelBrushes->mLayoutFrozen = false;
        mpPanelBrushes->OnDpiChanged(0);
    }
    // Laid out at their sizes, the docks give way where a large interface scale would hold the window
    // taller than its screen.
    QTimer::singleShot(0, this, [this]() { KeepWindowOnScreen(); });
    tell();
    // The recovery question comes over the window as it is laid out, never over the frozen docks; the
    // copy is opened before an artwork named on the command line, which is then the one left open.
    OfferAutosaveRecovery();
    if (!mStartupFilename.isEmpty()) {
        SetSaved(true);
        SetSavedState(true);
        OpenArtwork(mStartupFilename, true);
    }
    mCoreSetUpRunning = false;
    noRecording.reset();
    // A tenth of a second on, once the set-up's deferred events have run, the whole window is painted
    // once as the restored docks left it.
    QTimer::singleShot(100, this, [this]() { repaint(); });
    std::vector<std::function<void()>> waiting;
    waiting.swap(mWaitingForCore);
    for (const auto& f : waiting)
        f();
}

void MainWindow::OfferAutosaveRecovery()
{
    AutoSaver& saver = AutoSaver::Instance();
    saver.SetPainter(as_painter(mpPainter));
    mAutosavesAtStart = saver.GetSaveCount();
    // One recovery copy serves one running program: while another live instance holds the lock, its
    // copy is not ours to offer or to delete.
    // The start-up's clean-exit guard took the lock already; the window shares it.
    auto lock = std::make_unique<InstanceLock>();
    if (!lock->IsOurs()) {
        print_warning(QString("Another instance of the program is running: its autosave is left alone (%1).")
                          .arg(QDir::toNativeSeparators(InstanceLock::Path())));
        return;
    }
    mpInstanceLock = std::move(lock);
    if (!saver.Exists()) {
        mAutosaveIsOurs = true;
        return;
    }
    // The docks' new sizes take effect before the question's own loop paints the window under it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString product = detail::ApplicationInfo::Instance().GetProductName();
    const QMap<int, QString> captions{{QuestionButton::YES, tr("Open")}, {QuestionButton::NO, tr("Delete")}};
    DialogQuestion question(
        product,
        tr("It seems that %1 crashed unexpectedly or another instance is running.\n\nWould you "
           "like to open the last auto-saved artwork?")
            .arg(product),
        QuestionButton::YES | QuestionButton::NO, QuestionButton::YES, this, captions);
    question.setObjectName("AutosaveQuestion");
    question.exec();
    // Closed without an answer, the copy stays where it is for a later decision.
    if (question.GetAnswer() == QuestionButton::YES) {
        const QString path = saver.GetFilePath();
        // Read now: once the copy is open, a resize would write a new copy and note.
        const AutoSaver::Note note = saver.ReadNote();
        mRecoveryText.clear();
        const QString name = note.file.isEmpty() ? tr("an untitled artwork")
                                                 : QString("'%1'").arg(QFileInfo(note.file).fileName());
        const QString when = QLocale().toString(note.written.toLocalTime(), QLocale::ShortFormat);
        switch (note.occasion) {
        case AutoSaver::Occasion::RESIZE:
            mRecoveryText =
                tr("Recovered %1 as it was auto-saved at %2, before Scene Settings changed its size: "
                   "changes made after that are not in it.")
                    .arg(name, when);
            break;
        case AutoSaver::Occasion::UNEXPECTED_END:
            mRecoveryText =
                tr("Recovered %1 as it was auto-saved at %2, when the program ended unexpectedly.")
                    .arg(name, when);
            break;
        case AutoSaver::Occasion::UNKNOWN:
            mRecoveryText = tr("Recovered %1 as it was auto-saved at %2.").arg(name, when);
            break;
        }
        mRecoveryFile = note.file;
        mArtworkChosenAtStart = true;
        mAutosaveIsOurs = true;
        RunReplacingInPainterThread([this, path]() { OpenArtwork_Process(path, false, true); });
    } else if (question.GetAnswer() == QuestionButton::NO) {
        saver.RemoveFiles();
        mAutosaveIsOurs = true;
    }
}

void MainWindow::ShowRecoveredArtwork()
{
    // The open cleared the name as any untitled artwork's: the copy's own comes back for the title and
    // Save As, which asks before it writes over that file.
    const QString recovered = mRecoveryFile;
    mRecoveredFilename = recovered;
    RefreshCurrentFilename();
    if (mpFileDialogSaveAs && !recovered.isEmpty()) {
        const QFileInfo file(recovered);
        if (file.absoluteDir().exists())
            mpFileDialogSaveAs->setDirectory(file.absolutePath());
        mpFileDialogSaveAs->selectFile(file.fileName());
    }
    if (!mRecoveryText.isEmpty())
        statusBar()->showMessage(mRecoveryText);
}

void MainWindow::MarkNormalEndForAutosave()
{
    AutoSaver& saver = AutoSaver::Instance();
    saver.SetRemoveAtExit(mAutosaveIsOurs);
    // Whether this run wrote over an earlier run's copy is known only once the painter has run the
    // saves queued before the close.
    if (!mAutosaveIsOurs && mAutosavesAtStart >= 0)
        saver.SetRemoveAtExitIfSavedAfter(mAutosavesAtStart);
}

void MainWindow::EndAutosaveRun()
{
    AutoSaver::Instance().EndRun();
}
