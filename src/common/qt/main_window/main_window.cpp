#include "qt/main_window/main_window.h"

#include "core/application_info.h"
#include "core/exec_in_thread.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "qt/main_window/critical_error.h"
#include "qt/main_window/keyboard_action_manager.h"
#include "qt/widget_states.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/message_boxes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopWidget>
#include <QDockWidget>
#include <QMenu>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QRegExp>
#include <QMoveEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace {

std::function<void()>& construction_hook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void MainWindow::SetConstructionHook(std::function<void()> hook) { construction_hook() = std::move(hook); }

MainWindow::MainWindow()
{
    try {
        SetMainWindow(this);
        {
            Settings settings;
            settings.beginGroup("general");
            mShowNewArtworkDialog = settings.ValueBool("show_new_artwork", true);
            settings.endGroup();
            mHasSavedLayout = settings.contains("mainwindow/windowState");
        }

        createDockWindows();
        resize(1270, 690);

        mpCanvasWidget = CreateCanvasWidget();
        if (construction_hook())
            construction_hook()();
        ConnectPainter();

        setCentralWidget(mpCanvasWidget);
        SetCurrentFilename("");
        createDialogs();
        createMenu();
        UpdateRecentFiles();
        if (mpCanvasWidget)
            mpCanvasWidget->setFocus(Qt::OtherFocusReason);
        RestoreWindowState();
        // The shortcut manager reads the menus: they must exist.
        InstallKeyboardHandlers();
        KeyboardActionManager::Instance().Init(mpPainter, mpMenuBar);

        connect(this, &MainWindow::ProcessingStart, this, &MainWindow::OnProcessingStart);
        connect(this, &MainWindow::ProcessingEnd, this, &MainWindow::OnProcessingEnd);

        setAcceptDrops(true);

        // A combo box and its pop-up list are one place for the undo step: moving between them keeps it.
        for (QComboBox* box : findChildren<QComboBox*>())
            RegisterFocusGroup({box, box->view()});

        for (const char* key : {"Left", "Right", "Up", "Down", "PgUp", "PgDown", "Del", "Backspace"})
            mSliderKeys.push_back(QKeySequence(QString::fromLatin1(key)));
        for (const char* key : {"Return", "Enter", "Left", "Right", "Up", "Down", "PgUp", "PgDown", "Del",
                                "Backspace", "+", "-", ".", ","})
            mSpinBoxKeys.push_back(QKeySequence(QString::fromLatin1(key)));
    } catch (const std::exception& e) {
        // The canvas threads must not outlive a window that never finished; destroying a running
        // thread would abort the program before the user is told anything.
        StopCanvasThreads();
        ClearMainWindow();
        throw critical_error(
            tr("Unable to initialize the application.\n\nError: %1").arg(exception_message(e)).toUtf8().toStdString());
    }
}

MainWindow::~MainWindow()
{
    StopCanvasThreads();
    ClearMainWindow();
    // The base destructor hides the docks; by then this is no longer a MainWindow to notify.
    for (QDockWidget* dock : mDocks)
        disconnect(dock, nullptr, this, nullptr);
    delete mpMenuRecent;
}

void MainWindow::RestoreWindowState()
{
    Settings settings;
    settings.beginGroup("mainwindow");
    restoreGeometry(settings.value("geometry").toByteArray());
    restoreState(settings.value("windowState").toByteArray(), 0);
    if (settings.ValueBool("maximized", true)) {
        if (!mHasSavedLayout) {
            resize(1280, 768);
            QScreen* primary = QGuiApplication::primaryScreen();
            const QRect screen = primary ? primary->geometry() : QRect(0, 0, 1280, 768);
            move((screen.width() - geometry().width()) / 2, (screen.height() - geometry().height()) / 2);
        }
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    if (settings.ValueBool("fullscreen", false)) {
        setWindowState(windowState() | Qt::WindowFullScreen);
        if (mpActionFullscreen)
            mpActionFullscreen->setChecked(true);
    }
    settings.endGroup();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (mProcessingDepth > 0) {
        // Asking to save now would wait on a painter that is busy with the running operation; the close
        // comes back once that operation ends.
        mCloseRequestedWhileProcessing = true;
        ShowProcessingAgain();
        event->ignore();
        return;
    }
    if (!mCloseConfirmed) {
        event->ignore();
        CloseArtwork([this]() {
            mCloseConfirmed = true;
            PausePainterForGood();
            QTimer::singleShot(0, this, &MainWindow::close);
        });
        return;
    }

    event->accept();
    {
        Settings settings;
        settings.beginGroup("mainwindow");
        if (mSaveWindowState)
            settings.setValue("windowState", saveState(0));
        if (mSaveMaximized)
            settings.setValue("maximized", windowState().testFlag(Qt::WindowMaximized));
        settings.setValue("fullscreen", windowState().testFlag(Qt::WindowFullScreen));
        settings.endGroup();
    }
    ApplicationSettings::Instance().SaveAll();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Read in the GUI thread; written when the window settles in a normal state only.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        Settings settings;
        settings.beginGroup("mainwindow");
        settings.setValue("geometry", saveGeometry());
        settings.endGroup();
    }
    RequestCanvasFullUpdate();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    const QPoint position = event->pos();
    DpiManager::Instance().UpdateFromScreen(QPoint(position.x() + width() / 2, position.y()));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
}

bool MainWindow::eventFilter(QObject* object, QEvent* event)
{
    (void)object;
    (void)event;
    return false;
}

void MainWindow::OnFocusChanged(QWidget* old, QWidget* now)
{
    if (!isActiveWindow())
        ReleaseHeldKeyboardAction();
    if (old && now && mFocusGroups.contains(old) && mFocusGroups.contains(now) &&
        mFocusGroups.value(old) == mFocusGroups.value(now))
        return;
    CloseCurrentUndoStep();
}

void MainWindow::RegisterFocusGroup(const QList<QWidget*>& widgets)
{
    for (QWidget* w : widgets)
        mFocusGroups.insert(w, mNextFocusGroup);
    ++mNextFocusGroup;
}

void MainWindow::SplashScreenOnClose() { mAfterSplashEvent.Process(); }

void MainWindow::StartPeriodicUpdate() { StartCanvasPeriodicUpdate(); }

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && (data->hasUrls() || data->hasImage()) && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{

    const QMimeData* data = event->mimeData();
    if (!data)
        return;
    QUrl target;
    if (data->hasHtml()) {
        // A picture dragged from a web page names its address in the img tag.
        static const QRegExp img("<\\s*[iI][mM][gG]\\s[^>]*[sS][rR][cC]=['\"]([^'\"]*)", Qt::CaseSensitive);
        if (img.indexIn(data->html()) >= 0 && img.cap(1).contains("://"))
            target = QUrl(img.cap(1), QUrl::TolerantMode);
    }
    if (target.isEmpty() && data->hasUrls() && !data->urls().isEmpty())
        target = data->urls().first();
    if (target.isEmpty()) {
        if (!data->hasImage()) {
            event->ignore();
            return;
        }
        QImage image;
        const bool ok = run_guarded([&]() {
            image = qvariant_cast<QImage>(data->imageData());
            if (image.isNull())
                throw std::bad_alloc();
        });
        if (!ok) {
            show_error(tr("Not enough memory for loading the image."));
            return;
        }
        event->acceptProposedAction();
        ImportPictureImage(image);
        return;
    }
    if (target.isLocalFile()) {
        event->acceptProposedAction();
        const QString path = target.toLocalFile();
        const QFileInfo info(path);
        if (!info.exists() || info.isDir() || info.size() == 0) {
            show_error(tr("Unable to open the file '%1'.").arg(info.absoluteFilePath()));
            return;
        }
        // Artworks open in place of the current one, whatever the letter case of their suffix.
        const QString suffix = info.suffix().toLower();
        if (suffix == "tav" || suffix == "psd")
            OpenArtwork(path, true);
        else
            ImportPictureFile(path);
        return;
    }
    const QString scheme = target.scheme().toLower();
    if (scheme != "http" && scheme != "https") {
        show_error(tr("Only pictures from files or from web addresses (http, https) can be dropped here."));
        return;
    }
    event->acceptProposedAction();
    show_error(tr("Unable to download the image."));
}

void MainWindow::RequirePainterCoreInitialized(const std::function<void()>& function)
{
    exec_in_thread(
        qApp->thread(),
        [this, function]() {
            if (mCoreInitialized)
                function();
            else
                mWaitingForCore.push_back(function);
        },
        true, "");
}
