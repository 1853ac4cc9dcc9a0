#include "qt/main_window/main_window.h"

#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_overlay.h"

#include "qt/dialogs/dialog_question.h"

#include "qt/canvas/glwidget.h"

#include "core/application_info.h"
#include "core/critical_error.h"
#include "core/dbg.h"
#include "core/exec_in_thread.h"
#include "core/platform_paths.h"
#include "core/scoped_guard.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/animation/animation_manager.h"
#include "model/image/qimage_utils.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter.h"
#include "painter/painter_main_loop_lock.h"
#include "qt/main_window/recent_files.h"
#include "qt/panels/timeline_dock.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QRegExp>
#include <QStatusBar>
#include <QThread>

#include <cmath>
#include <new>

namespace {

const char* const kNativeExtension = "tav";

QString pictures_folder()
{
    const QString path = platform_pictures_path();
    return path.isEmpty() ? QDir::homePath() : path;
}

bool in_gui_thread()
{
    return QThread::currentThread() == qApp->thread();
}

// The user asked for the save: the status line says it did not happen.
void say_save_refused_while_replacing(QStatusBar* status)
{
    print_warning(QStringLiteral("A save was asked while another artwork was on its way in: not saved."));
    if (status)
        status->showMessage(QCoreApplication::translate(
                                "MainWindow", "Not saved: an artwork is being set up. Save once it shows."),
                            8000);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Dialogs

void MainWindow::createDialogs()
{
    const QString product = detail::ApplicationInfo::Instance().GetProductName();
    const QString native = QString::fromLatin1(kNativeExtension);
    // Open and Import read the same pictures.
    const QString pictures = picture_file_patterns();
    const QString openFilter = tr("All supported formats") +
                               QString(" (*.%1 %2%3);;").arg(native, QString("*.psd "), pictures) +
                               QString("%1 ").arg(product) + tr("Files") + QString(" (*.%1);;").arg(native) +
                               tr("Image Files") + " (" + pictures + ")";
    const QString importFilter = tr("Image Files") + " (" + pictures + ")";
    const QString saveFilter = QString("%1 ").arg(product) + tr("Files") + QString(" (*.%1);;").arg(native) +
                               tr("Layered PSD Image") + " (*.psd);;" + tr("PNG Image") + " (*.png);;" +
                               tr("JPEG Image") + " (*.jpg *.jpeg);;" + tr("BMP Image") + " (*.bmp);;" +
                               tr("TIFF Image") + " (*.tif *.tiff)";

    createArtworkDialogs();
    createFeatureDialogs();

    // Qt's own dialogs behave the same on every desktop, and a test can drive them.
    auto make = [this](const QString& caption, const QString& filter, QFileDialog::AcceptMode mode) {
        auto* dialog = new QFileDialog(this, caption, pictures_folder(), filter);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setAcceptMode(mode);
        return dialog;
    };
    mpFileDialogOpen = make(tr("Open"), openFilter, QFileDialog::AcceptOpen);
    mpFileDialogOpen->setObjectName("FileDialogOpen");
    mpFileDialogOpen->setDefaultSuffix(native);
    mpFileDialogOpen->setFileMode(QFileDialog::ExistingFile);
    connect(mpFileDialogOpen, &QDialog::accepted, this, &MainWindow::OpenDialogAccepted);

    mpFileDialogImport = make(tr("Import"), importFilter, QFileDialog::AcceptOpen);
    mpFileDialogImport->setObjectName("FileDialogImport");
    mpFileDialogImport->setDefaultSuffix("png");
    mpFileDialogImport->setFileMode(QFileDialog::ExistingFile);
    connect(mpFileDialogImport, &QDialog::accepted, this, &MainWindow::ImportFile);

    mpFileDialogSaveAs = make(tr("Save as"), saveFilter, QFileDialog::AcceptSave);
    mpFileDialogSaveAs->setObjectName("FileDialogSaveAs");
    mpFileDialogSaveAs->selectFile("TavrineArtwork." + native);
    connect(mpFileDialogSaveAs, &QDialog::accepted, this, qOverload<>(&MainWindow::SaveDialogAccepted));

    SetDialogDirsFromSettings();
}

void MainWindow::SetDialogDirsFromSettings()
{
    exec_in_thread(
        qApp->thread(),
        [this]() {
            const QString openSave = RecentFiles::OpenSaveFolder();
            const QString exportPath = RecentFiles::ExportFolder();
            for (QFileDialog* dialog : {mpFileDialogImport, mpFileDialogOpen, mpFileDialogSaveAs}) {
                if (dialog)
                    dialog->setDirectory(openSave);
            }
            for (QFileDialog* dialog : {mpFileDialogExport, mpFileDialogExportSvg}) {
                if (dialog)
                    dialog->setDirectory(exportPath);
            }
        },
        true, "");
}

void MainWindow::SelectNameFilterForSuffix(QFileDialog* dialog, const QString& suffix)
{
    const QRegExp pattern("\\(.*\\*\\." + QRegExp::escape(suffix) + ".*\\)");
    for (const QString& filter : dialog->nameFilters()) {
        if (pattern.indexIn(filter) >= 0) {
            dialog->selectNameFilter(filter);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Current file and title

void MainWindow::SetCurrentFilename(const QString& path)
{
    if (!in_gui_thread()) {
        const QString copy = path;
        exec_in_thread(
            qApp->thread(),
            [self = QPointer<MainWindow>(this), copy]() {
                if (self)
                    self->SetCurrentFilename(copy);
            },
            true, "");
        return;
    }
    mCurrentFilename = path;
    // Another artwork, or the copy saved under a name: the recovered name is no longer the document's.
    mRecoveredFilename.clear();
    if (!path.isEmpty()) {
        RecordRecentFile(path);
        UpdateRecentFiles();
    }
    RefreshCurrentFilename();
}

void MainWindow::RefreshCurrentFilename()
{
    if (!in_gui_thread()) {
        exec_in_thread(
            qApp->thread(),
            [self = QPointer<MainWindow>(this)]() {
                if (self)
                    self->RefreshCurrentFilename();
            },
            true, "");
        return;
    }
    const QString native = QString::fromLatin1(kNativeExtension);
    const QString named = mCurrentFilename.isEmpty() ? mRecoveredFilename : mCurrentFilename;
    // A copy taken while the artwork had a file is saved under that name by the next save.
    AutoSaver::Instance().SetArtworkFile(named);
    const QString shown = named.isEmpty() ? "TavrineArtwork." + native : QFileInfo(named).fileName();
    if (mpFileDialogSaveAs) {
        mpFileDialogSaveAs->selectFile(QFileInfo(shown).fileName());
        SelectNameFilterForSuffix(mpFileDialogSaveAs, QFileInfo(shown).suffix().toLower());
    }
    RefreshTitle();
}

void MainWindow::RefreshTitle()
{
    const QString native = QString::fromLatin1(kNativeExtension);
    const QString named = mCurrentFilename.isEmpty() ? mRecoveredFilename : mCurrentFilename;
    const QString shown = named.isEmpty() ? "TavrineArtwork." + native : QFileInfo(named).fileName();
    QString title = detail::ApplicationInfo::Instance().GetApplicationName();
    if (IsPainterCoreInitialized()) {
        title += " | " + shown;
        if (!IsSaved())
            title += "*";
        const QString size = CanvasSizeText();
        if (!size.isEmpty())
            title += " | " + size;
        if (static_cast<Painter*>(mpPainter)->GetEngineType() == EngineType::OPENGL)
            title += " | " + tr("GPU (experimental)");
    }
    setWindowTitle(title);
}

void MainWindow::OnSavedStateChanged()
{
    RefreshCurrentFilename();
}

QString MainWindow::GetIterativeFilename(const QString& path)
{
    if (!QFile::exists(path))
        return path;
    const QFileInfo info(path);
    const QString ext = info.completeSuffix();
    const QString dir = info.dir().absolutePath();
    QString base = info.baseName();
    QStringList parts = base.split('_', Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.isEmpty())
        return path;
    unsigned n = 1;
    bool ok = false;
    const unsigned last = parts.last().toUInt(&ok, 10);
    if (ok) {
        parts.removeLast();
        base = parts.join('_');
        n = last + 1;
    }
    auto candidate = [&]() { return dir + "/" + base + "_" + QString::number(n) + "." + ext; };
    while (QFile::exists(candidate()))
        ++n;
    return candidate();
}

// ---------------------------------------------------------------------------------------------------------
// Saving

void MainWindow::SaveFile()
{
    SaveToCurrentFile([]() {}, false);
}

void MainWindow::SaveFileIterative()
{
    SaveToCurrentFile([]() {}, true);
}

void MainWindow::SaveFileAs()
{
    SaveFileAs([]() {});
}

void MainWindow::SaveToCurrentFile(std::function<void()> done, bool iterative)
{
    // Until a replacing task has ended, the name read here may be the document's that is going, and the
    // save would run after the task: it would write the new document under the old name.
    if (mReplacingTasks > 0) {
        say_save_refused_while_replacing(statusBar());
        return;
    }
    StopTimelinePlayback();
    const QString suffix = QFileInfo(mCurrentFilename).suffix().toLower();
    if (mCurrentFilename.isEmpty()) {
        SaveFileAs(done);
        return;
    }
    // A single layer loses nothing in any format; several are flattened only when the user asks.
    if (iterative || CanSaveWithoutLoss(suffix) || HasAtMostOneLayer()) {
        SaveFile(mCurrentFilename, done, iterative);
        return;
    }
    SaveFileAs(done);
}

void MainWindow::SaveFileAs(std::function<void()> done)
{
    // The dialog would offer the old document's name for the one coming in.
    if (mReplacingTasks > 0) {
        say_save_refused_while_replacing(statusBar());
        return;
    }
    // The painter rests while the name is chosen; the save the dialog starts runs once it resumes.
    PainterMainLoopLock pause(mpPainter);
    StopTimelinePlayback();
    mAfterSaveAs = done;
    mpFileDialogSaveAs->exec();
}

void MainWindow::SaveDialogAccepted()
{
    // A replacement handed over while the dialog was up (an artwork the desktop handed to the program):
    // the name chosen was for the artwork going.
    if (mReplacingTasks > 0) {
        say_save_refused_while_replacing(statusBar());
        return;
    }
    const QStringList files = mpFileDialogSaveAs->selectedFiles();
    if (files.isEmpty())
        return;
    QString path = files.first();
    if (QFileInfo(path).suffix().isEmpty()) {
        QRegExp pattern("\\(\\*\\.([^\\s\\)]+)", Qt::CaseSensitive, QRegExp::RegExp);
        if (pattern.indexIn(mpFileDialogSaveAs->selectedNameFilter(), 0) >= 0)
            path += "." + pattern.cap(1);
    }
    RecentFiles::SetOpenSaveFolderFromFile(path);
    SetDialogDirsFromSettings();
    SaveFile(path, mAfterSaveAs, false);
}

void MainWindow::SaveFile(const QString& path, std::function<void()> done, bool iterative)
{
    // The current file is read here, in the GUI thread that writes it, and travels with the task.
    const QString current = mCurrentFilename;
    // A flattened save of a rendered animation frame writes that frame, as the user sees it: only while
    // the canvas shows it, since a cached frame outlives strokes on other layers.
    QImage frame;
    const QString suffix = QFileInfo(path).suffix().toLower();
    AnimationManager& animation = AnimationManager::Instance();
    if (suffix != QString::fromLatin1(kNativeExtension) && suffix != "psd" &&
        animation.showCachedFrame.load() && animation.IsFrameCached(-1))
        frame = animation.GetCachedCurrentFrame().toImage();
    RunInPainterThread([this, path, done, iterative, current, frame]() {
        SaveFile_Process(path, done, iterative, current, frame);
    });
}

void MainWindow::SaveFile_Process(const QString& requested, const std::function<void()>& done, bool iterative,
                                  const QString& currentFilename, const QImage& cachedFrame)
{
    // The document is held busy while it is written: the canvas shows the wait cursor.
    BusyScope busy(mpPainter);
    emit ProcessingStart(tr("Saving..."), tr("Saving the artwork..."), tr("Artwork saved."));
    ScopedGuard end([this]() { emit ProcessingEnd(); });

    const QString path = iterative ? GetIterativeFilename(requested) : requested;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QString target = QFileInfo(path).absoluteFilePath();
    try {
        WriteArtwork(path, suffix, cachedFrame);
        const QString native = QString::fromLatin1(kNativeExtension);
        const bool currentIsNative = QFileInfo(currentFilename).suffix().toLower() == native;
        bool keepCurrent = false;
        if (IsSavedState() && !CanSaveWithoutLoss(suffix))
            keepCurrent = true;
        else if (currentIsNative && suffix != native)
            keepCurrent = true;
        // A copy in another format while the title goes on naming the current file leaves the artwork as
        // changed as that file says; the native writer has marked it saved itself. A file that cannot hold
        // the document (several layers flattened) leaves it unsaved: the title keeps its mark, and closing
        // asks, as the mark says.
        if (suffix != native && !keepCurrent)
            SetSaved(FileHoldsArtwork(suffix));
        if (!keepCurrent)
            SetCurrentFilename(path);
    } catch (const std::bad_alloc&) {
        show_error(tr("There is not enough memory for saving the file '%1'.").arg(target));
        return;
    } catch (const std::exception& e) {
        if (QString::fromUtf8(e.what()).isEmpty())
            show_error(tr("Unable to save the file into '%1'.").arg(target));
        else
            show_error(
                tr("Unable to save the file into '%1'.\n\nError: %2").arg(target, exception_message(e)));
        return;
    }
    if (done)
        done();
}

// ---------------------------------------------------------------------------------------------------------
// Closing and replacing the artwork

void MainWindow::CloseArtwork(std::function<void()> then)
{
    // With another artwork on its way in, the one asked about would be the one already going: the
    // question waits for the artwork that comes.
    if (mReplacingTasks > 0) {
        mClosesAfterReplacing.push_back([this, then]() { CloseArtwork(then); });
        return;
    }
    // The painter's passes wait while the user answers. What the continuation hands to the painter (an
    // open, a save) is queued there and runs as the painter's own event, also while paused.
    PainterMainLoopLock pause(mpPainter);
    StopTimelinePlayback();
    // Whatever thread the save ends in, the continuation does its work in the GUI thread.
    auto inGui = [then]() { exec_in_thread(qApp->thread(), then, true, ""); };
    CloseArtwork_Process(inGui);
}

void MainWindow::CloseArtwork_Process(std::function<void()> then)
{
    // A transform still pending belongs to this artwork: it is applied now, before anything can be
    // saved, and not later to whatever layer of the next artwork has the same id. Its result is a change
    // the painter records after this point, so the artwork counts as changed.
    bool pending = false;
    if (TransformOverlayInterface* overlay = GetTransformOverlay())
        if (overlay->isVisible()) {
            // A layer being moved or a picture being placed; a stencil or selection shape is no change
            // of the artwork's layers.
            pending = qobject_cast<TransformOverlay*>(overlay) &&
                      !qobject_cast<SelectionTransformOverlayShape*>(overlay) &&
                      overlay->GetBehaviourType() != 0;
            overlay->Confirm();
        }
    // The question comes exactly when the title shows the artwork changed (or a transform is pending).
    if (IsSaved() && !pending) {
        then();
        return;
    }
    QString text = tr("Do you want to save changes?");
    // Its file is of a format that cannot hold it (layers flattened into a picture): the note names the one
    // that can.
    if (!mCurrentFilename.isEmpty() && !FileHoldsArtwork(QFileInfo(mCurrentFilename).suffix().toLower()))
        text += "\n\n" +
                tr("Note: You should save it in .%1 format to keep all artwork data.").arg(kNativeExtension);
    DialogQuestion question(detail::ApplicationInfo::Instance().GetProductName(), text,
                            QuestionButton::YES | QuestionButton::NO | QuestionButton::CANCEL,
                            QuestionButton::YES, this);
    question.setObjectName("SaveQuestion");
    question.exec();
    // Closed without an answer (Esc, the close button) is Cancel: the artwork stays as it is.
    const int answer = question.GetAnswer();
    if (answer == QuestionButton::YES)
        SaveToCurrentFile(then, false);
    else if (answer == QuestionButton::NO)
        then();
}

void MainWindow::RunReplacingInPainterThread(const std::function<void()>& task)
{
    ++mReplacingTasks;
    // The end is posted after all the task posted, its file name among them: posts from one thread to
    // another arrive in order. It comes also when the task throws or refuses.
    QPointer<MainWindow> self(this);
    RunInPainterThread([self, task]() {
        ScopedGuard ended([self]() {
            exec_in_thread(
                qApp->thread(),
                [self]() {
                    if (self)
                        self->ReplacingTaskEnded();
                },
                true, "");
        });
        task();
    });
}

void MainWindow::ReplacingTaskEnded()
{
    if (mReplacingTasks > 0)
        --mReplacingTasks;
    RunWaitingCloses();
}

void MainWindow::RunWaitingCloses()
{
    if (mReplacingTasks > 0)
        return;
    // A close run here may hand over another replacement: those after it wait again.
    std::vector<std::function<void()>> waiting;
    waiting.swap(mClosesAfterReplacing);
    for (const auto& close : waiting)
        close();
    if (mCloseRequestedWhileProcessing && mProcessingDepth == 0 && mReplacingTasks == 0) {
        mCloseRequestedWhileProcessing = false;
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Opening

void MainWindow::OpenArtwork()
{
    OpenArtwork(QString(), true);
}

void MainWindow::OpenArtwork(const QString& path, bool rememberFolder)
{
    CloseArtwork([this, path, rememberFolder]() {
        if (path.isEmpty()) {
            // After a Yes this runs posted from the save's end, outside the question's hold: the painter
            // waits while the file is chosen, as for a new artwork.
            PainterMainLoopLock pause(mpPainter);
            mpFileDialogOpen->selectFile("");
            mpFileDialogOpen->exec();
            return;
        }
        RunReplacingInPainterThread(
            [this, path, rememberFolder]() { OpenArtwork_Process(path, rememberFolder); });
    });
}

void MainWindow::OpenDialogAccepted()
{
    const QStringList files = mpFileDialogOpen->selectedFiles();
    if (files.isEmpty())
        return;
    const QString path = files.first();
    RunReplacingInPainterThread([this, path]() { OpenArtwork_Process(path, true); });
}

void MainWindow::OpenRecentArtwork()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    CloseArtwork(
        [this, path]() { RunReplacingInPainterThread([this, path]() { OpenArtwork_Process(path, true); }); });
}

void MainWindow::OpenArtwork_Process(const QString& path, bool rememberFolder, bool untitled)
{
    emit ProcessingStart(tr("Open Artwork"), tr("Opening an artwork..."), tr("Done."));
    ScopedGuard end([this]() { emit ProcessingEnd(); });
    // The canvas shows the wait cursor while the file is read; the open may set up a new document.
    BusyScope busy(mpPainter);

    const QFileInfo info(path);
    if (rememberFolder) {
        RecentFiles::SetOpenSaveFolderFromFile(path);
        SetDialogDirsFromSettings();
    }
    const QString suffix = info.suffix().toLower();
    if (!info.exists()) {
        show_error(tr("File does not exist: '%1'.").arg(info.absoluteFilePath()));
        const QString copy = path;
        exec_in_thread(
            qApp->thread(),
            [self = QPointer<MainWindow>(this), copy]() {
                if (self)
                    self->RemoveRecentFile(copy);
            },
            true, "");
        return;
    }
    if (info.isDir()) {
        show_error(tr("Unable to open the file '%1'.").arg(info.absoluteFilePath()));
        return;
    }
    ArtworkRead read = ArtworkRead::REFUSED;
    const unsigned setUps = mSetUpsEntered.load();
    try {
        read = ReadArtwork(path, suffix);
    } catch (const canvas_size_refused& e) {
        // Refused by the set-up before anything changed: the document the user had stays.
        const float w = e.Width(), h = e.Height();
        if (std::isfinite(w) && std::isfinite(h) && w >= 1.0f && h >= 1.0f)
            show_error(picture_too_large::CanvasText(info.absoluteFilePath(), std::llround(double(w)),
                                                     std::llround(double(h))));
        else
            show_error(tr("Unable to open the file '%1'.").arg(info.absoluteFilePath()));
        return;
    } catch (const critical_error&) {
        // Not even the small canvas could be made: the program ends.
        throw;
    } catch (const std::exception& e) {
        show_error(tr("Unable to open the file '%1'.\n\nError: %2")
                       .arg(info.absoluteFilePath(), exception_message(e)));
        // Thrown by the checks before the set-up (short of memory, say): the document the user had stays.
        if (mSetUpsEntered.load() == setUps)
            return;
        // The document is gone and the file was not read: an untitled default artwork takes its place,
        // with the defaults of a new artwork (no dialog is read from this thread).
        const auto size = detail::ApplicationInfo::Instance().GetDefaultCanvasSize();
        SetupNewArtwork_Process(float(size.first), float(size.second), 0, 0, 0, {});
        return;
    }
    switch (read) {
    case ArtworkRead::REFUSED:
        return;
    case ArtworkRead::REPLACED:
        // The small canvas a lack of memory left is untitled; the message said what happened.
        SetCurrentFilename("");
        return;
    case ArtworkRead::PART:
        // Not what the file holds: untitled and unsaved, and the file stays off the recent list.
        SetSaved(false);
        SetSavedState(false);
        SetCurrentFilename("");
        return;
    case ArtworkRead::WHOLE:
    case ArtworkRead::WHOLE_FLAT:
        break;
    }
    // Read whole: only now does the file become the document's.
    if (untitled) {
        // Save must ask for a name: nothing is ever written into the recovery copy itself.
        SetSaved(false);
        SetSavedState(false);
        SetCurrentFilename("");
        exec_in_thread(
            qApp->thread(),
            [self = QPointer<MainWindow>(this)]() {
                if (self)
                    self->ShowRecoveredArtwork();
            },
            true, "");
        return;
    }
    // Until it changes, the document is what the file holds, whatever its format.
    SetSaved(true);
    SetSavedState(read == ArtworkRead::WHOLE);
    SetCurrentFilename(path);
}

void MainWindow::ShowImportDialog()
{
    StopTimelinePlayback();
    if (mpFileDialogImport)
        mpFileDialogImport->exec();
}

void MainWindow::ImportFile()
{
    const QStringList files = mpFileDialogImport ? mpFileDialogImport->selectedFiles() : QStringList();
    if (files.isEmpty())
        return;
    const QFileInfo info(files.first());
    if (!info.exists()) {
        show_error(tr("File does not exist: '%1'.").arg(info.absoluteFilePath()));
        return;
    }
    RecentFiles::SetOpenSaveFolderFromFile(info.filePath());
    SetDialogDirsFromSettings();
    if (auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget))
        canvas->ImportPicture(info.filePath());
}

void MainWindow::StopTimelinePlayback()
{
    if (mpTimelineDock)
        mpTimelineDock->StopPlayback();
}

bool MainWindow::HasAtMostOneLayer() const
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    return !layers || layers->GetLayerCount() <= 1;
}

// ---------------------------------------------------------------------------------------------------------
// Processing indication

void MainWindow::OnProcessingStart(const QString& title, const QString& text, const QString& doneText)
{
    if (mProcessingDepth++ == 0) {
        mCursorShownBeforeProcessing = IsCanvasCursorShown();
        SetCanvasCursorShown(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    mProcessingTitle = title;
    mProcessingText = text;
    mProcessingDoneText = doneText;
    ScheduleProcessingDialog();
}

void MainWindow::OnProcessingEnd()
{
    if (mProcessingDepth == 0)
        return;
    if (--mProcessingDepth == 0) {
        FinishProcessingDialog();
        QApplication::restoreOverrideCursor();
        SetCanvasCursorShown(mCursorShownBeforeProcessing);
        RunWaitingCloses();
    }
}
