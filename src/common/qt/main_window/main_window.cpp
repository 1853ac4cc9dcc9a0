#include "qt/main_window/main_window.h"
#include "painter/keyframe_field_editor.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/panel_stencils.h"
#include "qt/panels/timeline_dock.h"

#include "core/application_info.h"
#include "core/exec_in_thread.h"
#include "core/instance_lock.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "files/file_format_corona.h"
#include "model/image/qimage_utils.h"
#include "qt/dialogs/dialog_tutorial.h"
#include "qt/dialogs/unavailable_dialogs.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/main_window/critical_error.h"
#include "qt/online/picture_download.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/message_boxes.h"
#include "qt/widgets/ui_utils.h"
#include "qt/widgets/widget_states.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopWidget>
#include <QDockWidget>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMoveEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegExp>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <stdexcept>

namespace {

std::function<void()>& construction_hook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void MainWindow::SetConstructionHook(std::function<void()> hook)
{
    construction_hook() = std::move(hook);
}

MainWindow::MainWindow()
{
    try {
        SetMainWindow(this);
        // A save that outgrows the user's file-size limit (ulimit -f) must fail and say so; by default
        // the system ends the whole program instead, with the painting unsaved and nothing told.
        std::signal(SIGXFSZ, SIG_IGN);
        {
            Settings settings;
            settings.beginGroup("general");
            mShowNewArtworkDialog = settings.ValueBool("show_new_artwork", true);
            settings.endGroup();
            mHasSavedLayout = settings.contains("mainwindow/windowState");
            mLayoutRestorePending = mHasSavedLayout;
        }

        createDockWindows();
        // The status line is there from the start: made by its first message, it would push the docks and
        // the canvas up under the pointer.
        statusBar();
        resize(1270, 690);

        mpCanvasWidget = CreateCanvasWidget();
        if (construction_hook())
            construction_hook()();
        ConnectPainter();

        setCentralWidget(mpCanvasWidget);
        SetCurrentFilename("");
        createDialogs();
        createMenu();
        StartOnlineServices();
        UpdateRecentFiles();
        if (mpCanvasWidget)
            mpCanvasWidget->setFocus(Qt::OtherFocusReason);
        RestoreWindowState();
        // The shortcut manager reads the menus: they must exist.
        InstallKeyboardHandlers();
        KeyboardActionManager::Instance().Init(mpPainter, mpMenuBar);
        InitToolPanelTooltips();
        CreateCanvasToolBar();

        connect(this, &MainWindow::ProcessingStart, this, &MainWindow::OnProcessingStart);
        connect(this, &MainWindow::ProcessingEnd, this, &MainWindow::OnProcessingEnd);
        // The Layers panel's requests to the window; its import button asks for File > Import's dialog.
        if (mpPanelLayers) {
            connect(mpPanelLayers, &PanelLayers::LayersCountChanged, this, &MainWindow::OnLayersCountChanged);
            connect(mpPanelLayers, &PanelLayers::ImportPicture, this, &MainWindow::ShowImportDialog);
        }

        setAcceptDrops(true);

        // A combo box and its pop-up list are one place for the undo step: moving between them keeps it.
        for (QComboBox* box : findChildren<QComboBox*>())
            RegisterFocusGroup({box, box->view()});

        for (const char* key : {"Left", "Right", "Up", "Down", "PgUp", "PgDown", "Del", "Backspace"})
            mSliderKeys.push_back(QKeySequence(QString::fromLatin1(key)));
        for (const char* key : {"Return", "Enter",     "Left", "Right", "Up", "Down", "PgUp", "PgDown",
                                "Del",    "Backspace", "+",    "-",     ".",  ",",    "0",    "1",
                                "2",      "3",         "4",    "5",     "6",  "7",    "8",    "9"})
            mSpinBoxKeys.push_back(QKeySequence(QString::fromLatin1(key)));
        for (const char* key : {"Up", "Down", "Home", "End", "PgUp", "PgDown"})
            mComboBoxKeys.push_back(QKeySequence(QString::fromLatin1(key)));

        KeepEditorKeysFromShortcuts();
        // Every button dims its icon the same way, whatever the style would do.
        for (QPushButton* button : findChildren<QPushButton*>())
            make_button_icon_states(button);
        // Undo and Redo as the history stands (empty until the painter tells otherwise).
        ShowHistorySteps();
        // The look once more, now that every dock, dialog and menu exists (a program without one set
        // up, such as a test, keeps the plain look it has).
        if (StylesheetManager::Instance().IsInitialized())
            StylesheetManager::Instance().Reload();
    } catch (const std::exception& e) {
        // The canvas threads must not outlive a window that never finished; destroying a running
        // thread would abort the program before the user is told anything.
        StopCanvasThreads();
        ClearMainWindow();
        throw critical_error(tr("Unable to initialize the application.\n\nError: %1")
                                 .arg(exception_message(e))
                                 .toUtf8()
                                 .toStdString());
    }
}

MainWindow::~MainWindow()
{
    // The dock and the canvas's field editor outlive the timeline's field editor held here.
    if (mpTimelineDock)
        mpTimelineDock->SetFieldEditor(nullptr);
    if (mUnlinkTimelineFields)
        mUnlinkTimelineFields();
    if (mUnlinkCoronaFieldEditor)
        mUnlinkCoronaFieldEditor();
    StopCanvasThreads();
    FileFormatCorona::RemoveSnapToCanvasLink(this);
    EndAutosaveRun();
    // Stencils removed from the library were kept for this run's canvas and undo steps only.
    PanelStencils::RemoveTempStencilsFolder();
    // A window that goes in the middle of an operation gives back the wait cursor it set.
    if (mProcessingDepth > 0)
        QApplication::restoreOverrideCursor();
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
    const bool placed = restoreGeometry(settings.value("geometry").toByteArray());
    restoreState(settings.value("windowState").toByteArray(), 0);
    mLayoutRestorePending = false;
    if (settings.ValueBool("maximized", true)) {
        // A window closed maximized stored no size of its own: it opens at the size the first start gave
        // it, which its docks were laid out for, before a window manager maximizes it. At the size of
        // the constructor the restored docks lose what does not fit (the Tools panel's brush row).
        if (!placed) {
            resize(1280, 768);
            // Centred on the primary screen, which need not start at the desktop's origin.
            QScreen* primary = QGuiApplication::primaryScreen();
            const QRect screen = primary ? primary->availableGeometry() : QRect(0, 0, 1280, 768);
            move(screen.left() + (screen.width() - geometry().width()) / 2,
                 screen.top() + (screen.height() - geometry().height()) / 2);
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
    if (mProcessingDepth > 0 || mReplacingTasks > 0) {
        // Asking to save now would wait on a painter that is busy with the running operation, or ask about
        // an artwork already going; the close comes back once that operation ends.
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
    MarkNormalEndForAutosave();
    if (mpGeometryTimer && mpGeometryTimer->isActive()) {
        mpGeometryTimer->stop();
        StoreGeometry();
    }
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
    // A drag of the window's edge resizes it dozens of times a second: the settings file is written
    // once the size has settled, and at the close.
    if (!mpGeometryTimer) {
        mpGeometryTimer = new QTimer(this);
        mpGeometryTimer->setSingleShot(true);
        mpGeometryTimer->setInterval(500);
        connect(mpGeometryTimer, &QTimer::timeout, this, &MainWindow::StoreGeometry);
    }
    mpGeometryTimer->start();
    RequestCanvasFullUpdate();
    ColumnHeightsOnScreen();
    RememberAskedHeights();
}

void MainWindow::StoreGeometry()
{
    // Read in the GUI thread; kept for the normal state only.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    Settings settings;
    settings.beginGroup("mainwindow");
    settings.setValue("geometry", saveGeometry());
    settings.endGroup();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    const QPoint position = event->pos();
    DpiManager::Instance().UpdateFromScreen(QPoint(position.x() + width() / 2, position.y()));
}

bool MainWindow::event(QEvent* event)
{
    // Where the splash screen must be raised again after the window is polished, the start-up listens.
    if (event->type() == QEvent::Polish)
        emit RefreshSplashScreen();
    // A press on the window itself, between the docks, begins a drag of a dock's edge: the heights that
    // follow are the user's own.
    if (event->type() == QEvent::MouseButtonPress)
        mAskedColumns.clear();
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    OfferTutorialOrNewArtwork();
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

void MainWindow::SplashScreenOnClose()
{
    mSplashOpen = false;
    mAfterSplashEvent.Process();
}

void MainWindow::StartPeriodicUpdate()
{
    StartCanvasPeriodicUpdate();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && (data->hasUrls() || data->hasImage()) && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

namespace {

// The address a drag names as its source page, the base of relative picture addresses. Only drags from
// browsers on Windows carry it; elsewhere it is empty.
QString drag_source_address(const QMimeData& data)
{
    static const QString format = "application/x-qt-windows-mime;value=\"msSourceUrl\"";
    if (!data.hasFormat(format))
        return QString();
    const QByteArray bytes = data.data(format);
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    const int end = text.indexOf(QChar(0));
    return end >= 0 ? text.left(end) : text;
}

// The picture the drag carries itself, or a null image; never throws for data that is no picture.
QImage dragged_image(const QMimeData& data)
{
    const QVariant value = data.imageData();
    if (value.canConvert<QImage>())
        return qvariant_cast<QImage>(value);
    if (value.canConvert<QPixmap>())
        return qvariant_cast<QPixmap>(value).toImage();
    return QImage();
}

} // namespace

void MainWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data)
        return;
    const QString source = drag_source_address(*data);
    QUrl target;
    if (data->hasHtml()) {
        // A picture dragged from a web page names its address in the img tag.
        static const QRegExp img("<\\s*[iI][mM][gG]\\s[^>]*[sS][rR][cC]=['\"]([^'\"]*)", Qt::CaseSensitive);
        QRegExp match(img);
        if (match.indexIn(data->html()) >= 0) {
            const QString value = match.cap(1);
            if (value.contains("://"))
                target = QUrl(value, QUrl::TolerantMode);
            else if (!source.isEmpty())
                target = QUrl(source, QUrl::TolerantMode).resolved(QUrl(value, QUrl::TolerantMode));
        }
    }
    // A page's own markup may name any scheme: only web addresses are taken from it, never a local file.
    if (!target.isEmpty() && !PictureDownload::IsAllowedAddress(target)) {
        show_error(tr("Only pictures from files or from web addresses (http, https) can be dropped here."));
        return;
    }
    if (target.isEmpty() && data->hasUrls() && !data->urls().isEmpty())
        target = data->urls().first();
    if (target.isEmpty()) {
        if (!data->hasImage()) {
            event->ignore();
            return;
        }
        // Only a real shortage of memory may cost undo steps; data that is no picture costs nothing.
        QImage image;
        const bool ok = run_guarded([&]() { image = dragged_image(*data); });
        if (!ok) {
            show_error(tr("Not enough memory for loading the image."));
            return;
        }
        if (image.isNull()) {
            show_error(tr("Unable to open the image."));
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
    if (!PictureDownload::IsAllowedAddress(target)) {
        show_error(tr("Only pictures from files or from web addresses (http, https) can be dropped here."));
        return;
    }
    event->acceptProposedAction();
    const QImage fallback = data->hasImage() ? dragged_image(*data) : QImage();
    if (!mpPictureDownload)
        mpPictureDownload = new PictureDownload(this);
    mpPictureDownload->Get(
        target,
        [this, fallback, target](const QByteArray& bytes) {
            if (OfferDownloadToBrushPresets(target.toString(), bytes))
                return;
            if (!fallback.isNull()) {
                ImportPictureImage(fallback);
                return;
            }
            const QImage picture = png_chunks_fit(bytes) ? QImage::fromData(bytes) : QImage();
            if (picture.isNull()) {
                show_error(tr("Unable to open the image."));
                return;
            }
            ImportPictureImage(picture);
        },
        []() { show_error(tr("Unable to download the image.")); });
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
