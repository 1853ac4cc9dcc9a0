// The main window's links to the canvas widget and the painter. Everything the window asks of the
// painter thread or the canvas widget passes through the functions of this file.
#include "qt/main_window/main_window.h"

#include "core/application_info.h"
#include "core/user_messages.h"
#include "painter/painter_interface.h"
#include "view/viewport.h"
#include "qt/main_window/keyboard_action_manager.h"

#include <QVariant>
#include <QWidget>

#include <stdexcept>

QWidget* MainWindow::CreateCanvasWidget()
{
    // Until the canvas widget exists the middle of the window is an empty area that takes the focus.
    auto* canvas = new QWidget(this);
    canvas->setObjectName("CanvasArea");
    canvas->setFocusPolicy(Qt::ClickFocus);
    canvas->setMinimumSize(64, 64);
    return canvas;
}

void MainWindow::ConnectPainter() {}

void MainWindow::StopCanvasThreads() {}

bool MainWindow::IsPainterCoreInitialized() const { return mpPainter != nullptr && mCoreInitialized; }

void MainWindow::RunInPainterThread(const std::function<void()>& function)
{
    if (mpPainter)
        mpPainter->ExecuteInPainterThread(function, "");
    else
        function();
}

void MainWindow::QueueBeforeMainLoop(const std::function<void()>& function) { RunInPainterThread(function); }

bool MainWindow::IsSaved() const { return true; }

bool MainWindow::IsSavedState() const { return true; }

void MainWindow::SetSaved(bool saved) { (void)saved; }

void MainWindow::SetSavedState(bool saved) { (void)saved; }

void MainWindow::PainterSetupNewArtwork(float width, float height, const std::function<void()>& content)
{
    (void)width;
    (void)height;
    (void)content;
}

bool MainWindow::IsSimpleArtwork() const { return false; }

void MainWindow::PainterUndo() {}

void MainWindow::PainterRedo() {}

void MainWindow::PausePainterForGood() {}

void MainWindow::ShowProcessingAgain() {}

void MainWindow::RequestCanvasFullUpdate()
{
    if (mpCanvasWidget)
        mpCanvasWidget->update();
}

void MainWindow::StartCanvasPeriodicUpdate() {}

void MainWindow::ReleaseHeldKeyboardAction() { KeyboardActionManager::Instance().ReleaseHeldAction(); }

bool MainWindow::OfferKeyToShortcuts(QKeyEvent* event, bool press)
{
    return press ? KeyboardActionManager::Instance().KeyPress(event) : KeyboardActionManager::Instance().KeyRelease(event);
}

void MainWindow::CloseCurrentUndoStep() {}

void MainWindow::SetCanvasCursorShown(bool shown)
{
    if (mpCanvasWidget)
        mpCanvasWidget->setProperty("showCursor", shown);
}

bool MainWindow::IsCanvasCursorShown() const
{
    return !mpCanvasWidget || mpCanvasWidget->property("showCursor").toBool() ||
           !mpCanvasWidget->property("showCursor").isValid();
}

QString MainWindow::CanvasSizeText() const { return QString(); }

void MainWindow::WriteArtwork(const QString& path, const QString& suffix)
{
    (void)path;
    (void)suffix;
    throw std::runtime_error(tr("There is no artwork to save.").toStdString());
}

bool MainWindow::ReadArtwork(const QString& path, const QString& suffix)
{
    (void)suffix;
    show_error(tr("Unable to open the file '%1'.").arg(path));
    return false;
}

void MainWindow::ZoomView(int step)
{
    PainterQtInterface* painter = mpPainter;
    if (!painter)
        return;
    painter->ExecuteInPainterThread(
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
        "");
}

void MainWindow::ToggleGreyscaleView() {}

void MainWindow::PainterCoreInitialized()
{
    mCoreInitialized = true;
    SetCurrentFilename("");
    if (!mHasSavedLayout)
        SetDefaultDockSizes();
    std::vector<std::function<void()>> waiting;
    waiting.swap(mWaitingForCore);
    for (const auto& f : waiting)
        f();
}

bool MainWindow::CanSaveWithoutLoss(const QString& suffix) const { return suffix == "tav"; }

void MainWindow::ImportPictureFile(const QString& path) { OpenArtwork(path, true); }

void MainWindow::ImportPictureImage(const QImage& image)
{
    (void)image;
    show_info(tr("Placing a picture on the canvas is not available in this version of %1.")
                  .arg(detail::ApplicationInfo::Instance().GetProductName()));
}
